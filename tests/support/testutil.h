// Helpers shared by the unit tests: whole-file reads and writes, printf-style
// strings, memory-stream output, scratch directories and temporary files, forked children whose
// status and stderr come back to the parent, and vectors as std::vector.
// Everything is inline; the only state is what the callers hold.
#ifndef ORVIK_TESTUTIL_H
#define ORVIK_TESTUTIL_H

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vector.h"

namespace testutil {

// The whole content of the file at path; ifMissing when it cannot be opened.
inline std::string readFile(const std::string &path, const std::string &ifMissing = "") {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return ifMissing;
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// Replaces the file at path by text; a failure is a test failure.
inline bool writeFile(const std::string &path, const std::string &text) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) {
    ADD_FAILURE() << "cannot write " << path;
    return false;
  }
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  if (!ok) ADD_FAILURE() << "short write to " << path;
  return ok;
}

// printf into a std::string of whatever length the result needs.
inline std::string strprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string strprintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string s(n > 0 ? (size_t)n : 0, '\0');
  if (n > 0) vsnprintf(s.data(), s.size() + 1, fmt, again);
  va_end(again);
  return s;
}

inline int removeOne(const char *path, const struct stat *, int, struct FTW *) { return remove(path) == 0 ? 0 : -1; }

// What write puts on a memory stream, as a string.
inline std::string memOutput(const std::function<void(FILE *)> &write) {
  char *buf = nullptr;
  size_t n = 0;
  FILE *fp = open_memstream(&buf, &n);
  if (fp == nullptr) {
    ADD_FAILURE() << "open_memstream failed";
    return "";
  }
  write(fp);
  fclose(fp);
  std::string s(buf, n);
  free(buf);
  return s;
}

// Removes path and, for a directory, all below it, never following links.
// A path that is not there counts as removed; 0 on success, -1 otherwise.
inline int removeTree(const std::string &path) {
  struct stat st;
  if (path.empty() || (lstat(path.c_str(), &st) != 0 && errno == ENOENT)) return 0;
  return nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS) == 0 ? 0 : -1;
}

// Removes the entries of dir whose names end in one of suffixes (all of
// them when none is given); dir itself stays.
inline void clearDir(const std::string &dir, const std::vector<std::string> &suffixes = {}) {
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> doomed;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool match = suffixes.empty();
    for (const std::string &s : suffixes)
      match = match || (name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0);
    if (match) doomed.push_back(dir + "/" + name);
  }
  closedir(d);
  for (const std::string &p : doomed) removeTree(p);
}

// A new private directory below /tmp; "" when none could be made.
inline std::string makeScratchDir(const std::string &name = "orvik_test") {
  std::string tmpl = "/tmp/" + name + "XXXXXX";
  return mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
}

// A new private file below /tmp holding content; "" when none could be made.
inline std::string makeTempFile(const std::string &content = "", const std::string &name = "orvik_test") {
  std::string tmpl = "/tmp/" + name + "XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return "";
  bool ok = write(fd, content.data(), content.size()) == (ssize_t)content.size();
  close(fd);
  if (!ok) {
    unlink(tmpl.c_str());
    return "";
  }
  return tmpl;
}

// Each test gets an empty scratch directory, removed with its content after it.
class ScratchTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override { EXPECT_EQ(removeTree(dir), 0) << dir; }
  std::string path(const std::string &name) const { return dir + "/" + name; }
  // Writes a file below the scratch directory and returns its path.
  std::string put(const std::string &name, const std::string &content) {
    std::string p = path(name);
    writeFile(p, content);
    return p;
  }
  // A file's content ("<missing>" when absent); relative names are below the scratch directory.
  std::string read(const std::string &p) const { return readFile(!p.empty() && p[0] == '/' ? p : path(p), "<missing>"); }
};

// A scratch directory that is also the working directory while the test
// runs; the earlier working directory comes back at the end.
class ScratchDirTest : public ScratchTest {
 protected:
  std::string savedCwd;
  void SetUp() override {
    ScratchTest::SetUp();
    char *cwd = getcwd(nullptr, 0);
    ASSERT_NE(cwd, nullptr);
    savedCwd = cwd;
    free(cwd);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(savedCwd.c_str()), 0);
    ScratchTest::TearDown();
  }
};

// What a forked child did: its wait status and all it wrote to stderr.
struct ChildRun {
  int status;
  std::string err;
};

// Runs body in a forked child whose stderr goes to a pipe the parent drains.
// A body that returns ends the child with exit(endStatus), so the exit-time
// removal of the temporaries the child made (the message table's copy
// among them) runs as in a program.
inline ChildRun runInChild(const std::function<void()> &body, int endStatus = 0) {
  ChildRun r{-1, ""};
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return r;
  }
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    body();
    exit(endStatus);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    ADD_FAILURE() << "fork failed";
    return r;
  }
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, (size_t)n);
  close(fds[0]);
  waitpid(pid, &r.status, 0);
  return r;
}

// What a forked child wrote to stdout and stderr, and its exit code (-1 when
// it did not exit).
struct ChildOutput {
  int status = -1;
  std::string out, err;
};

inline std::string readRewound(FILE *fp) {
  std::string r;
  rewind(fp);
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, fp)) > 0;) r.append(buf, n);
  fclose(fp);
  return r;
}

// Runs body in a forked child whose stdout and stderr go to temporary files;
// the body is expected to end the process itself (99 when it returns).
inline ChildOutput runCaptured(const std::function<void()> &body) {
  ChildOutput r;
  fflush(nullptr);
  FILE *out = tmpfile(), *err = tmpfile();
  if (out == nullptr || err == nullptr) {
    if (out) fclose(out);
    if (err) fclose(err);
    ADD_FAILURE() << "tmpfile failed";
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    body();
    fflush(stdout);
    _exit(99);
  }
  int ws = 0;
  if (pid > 0) waitpid(pid, &ws, 0);
  else ADD_FAILURE() << "fork failed";
  r.status = pid > 0 && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  r.out = readRewound(out);
  r.err = readRewound(err);
  return r;
}

// A wait status as a shell reports it: the exit code, or 128 plus the signal.
inline int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The elements of v in order as values of type T (an integer or pointer type).
template <class T = uintptr_t>
std::vector<T> vecItems(const Vector *v) {
  std::vector<T> r;
  for (uint32_t i = 0; i < vec_size(v); i++) r.push_back((T)(uintptr_t)vec_elementAt(v, i));
  return r;
}

// The same, and v is destroyed.
template <class T = uintptr_t>
std::vector<T> takeVecItems(Vector *v) {
  std::vector<T> r = vecItems<T>(v);
  vec_destroy(v);
  return r;
}

}  // namespace testutil

#endif
