// The child process runner: whole streams, statuses, failures, the wait
// limit on a child that holds its error stream, and what the child inherits.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "pa/PAException.h"
#include "pa/PARunner.h"

using namespace pa;

namespace {

struct Result {
  int status = -1;
  std::string out, err;   /* without the final NUL */
  size_t outSize = 0, errSize = 0;
  std::string error, function;
};

Result runSh(const std::string &script, unsigned waitLimit = 30) {
  PARunner r;
  r.waitLimit = waitLimit;
  std::vector<char> out{'x'}, err{'y'};
  Result res;
  try {
    res.status = r.Run({"/bin/sh", "-c", script}, out, err);
    res.outSize = out.size();
    res.errSize = err.size();
    EXPECT_EQ(out.back(), '\0');
    EXPECT_EQ(err.back(), '\0');
    res.out.assign(out.begin(), out.end() - 1);
    res.err.assign(err.begin(), err.end() - 1);
  } catch (const PAException &e) {
    res.error = e.what();
    res.function = e.function();
  }
  return res;
}

std::set<std::string> inheritableFds() {
  std::set<std::string> fds;
  DIR *d = opendir("/proc/self/fd");
  int self = dirfd(d);
  while (dirent *e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd == self) continue;
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.insert(e->d_name);
  }
  closedir(d);
  return fds;
}

}  // namespace

TEST(PaRunner, Streams) {
  /* Far more than a pipe holds, on both streams at once. */
  Result big = runSh("yes a | head -c 10000000 & yes b | head -c 10000000 >&2; wait");
  EXPECT_EQ(big.status, 0);
  EXPECT_EQ(big.out.size(), 10000000u);
  EXPECT_EQ(big.err.size(), 10000000u);
  EXPECT_EQ(big.out.find_first_not_of("a\n"), std::string::npos);
  EXPECT_EQ(big.err.find_first_not_of("b\n"), std::string::npos);

  struct { const char *script; int status; std::string out, err; } cases[] = {
    {":", 0, "", ""},
    {"exit 3", 3, "", ""},
    {"printf 'o\\n'; printf e >&2; exit 255", 255, "o\n", "e"},
    {"printf 'a\\0b'", 0, std::string("a\0b", 3), ""},  /* an embedded NUL is kept */
  };
  for (auto &c : cases) {
    Result r = runSh(c.script);
    EXPECT_EQ(r.error, "") << c.script;
    EXPECT_EQ(r.status, c.status) << c.script;
    EXPECT_EQ(r.out, c.out) << c.script;
    EXPECT_EQ(r.err, c.err) << c.script;
  }
  /* A silent child: one NUL on each stream. */
  EXPECT_EQ(runSh(":").outSize, 1u);
  EXPECT_EQ(runSh(":").errSize, 1u);
}

TEST(PaRunner, Failures) {
  Result killed = runSh("kill -9 $$");
  EXPECT_EQ(killed.error, "_cwait() failed");
  EXPECT_EQ(killed.function, "Wait");

  PARunner r;
  std::vector<char> out, err;
  EXPECT_EQ(r.Run({"/no/such/program", "x"}, out, err), 1);
  std::string text(out.data());
  /* The program and the function, never a source file of the build. */
  EXPECT_EQ(text, "tamb-pa: _pa_spawnvp: execvp() failed\n");

  /* A child that closes its output but keeps its error stream open is
  ** ended at the limit instead of holding the run. */
  for (const char *script : {"exec >&-; exec sleep 60",
                             /* the child is gone, a process it left holds the stream */
                             "exec >&-; sleep 5 & exit 0"}) {
    auto t0 = std::chrono::steady_clock::now();
    Result held = runSh(script, 1);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(held.error, "Reading stderr of child process failed") << script;
    EXPECT_EQ(held.function, "Read");
    EXPECT_LT(took, 4.0) << script;
  }
}

TEST(PaRunner, ChildInheritsOnlyItsStreams) {
  /* fds 1 and 2 are the pipes; the saved duplicates and read ends stay
  ** behind, so the child sees exactly what the parent would pass on. */
  std::set<std::string> want;
  for (const std::string &fd : inheritableFds())
    if (fd.size() == 1 && fd[0] >= '3') want.insert(fd);
  /* fds 3 to 9 probed by redirection, which opens nothing in that range. */
  Result r = runSh("for n in 3 4 5 6 7 8 9; do { : >&$n; } 2>/dev/null && echo $n; done");
  std::set<std::string> got;
  size_t from = 0;
  for (size_t nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1) got.insert(r.out.substr(from, nl - from));
  EXPECT_EQ(got, want);
  /* The process's own streams are back in place afterwards. */
  std::set<std::string> after;
  for (const std::string &fd : inheritableFds())
    if (fd.size() == 1 && fd[0] >= '3') after.insert(fd);
  EXPECT_EQ(after, want);
}
