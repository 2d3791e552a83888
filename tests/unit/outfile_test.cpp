// Output files: the target changes only on a successful commit; an abort, a
// failed write, a fatal message or a signal leaves it as it was and leaves no
// temporary in its directory.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "osdep.h"
#include "outfile.h"
#include "testutil.h"

namespace {

using testutil::ChildRun;

class OutfileTest : public testutil::ScratchTest {
 protected:
  // Names in the scratch directory other than the ones the test made.
  std::string strays() const {
    std::string r;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = d ? readdir(d) : nullptr) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n != "out.txt") r += n + " ";
    }
    if (d) closedir(d);
    return r;
  }
};

std::string gTarget;

TEST_F(OutfileTest, CommitReplacesAbortKeeps) {
  std::string target = put("out.txt", "old\n");
  OutFile *of = outfile_open(target.c_str());
  ASSERT_NE(nullptr, of);
  fputs("dropped\n", of->fp);
  EXPECT_EQ("old\n", read(target));
  outfile_abort(of);
  EXPECT_EQ("old\n", read(target));
  EXPECT_EQ("", strays());

  of = outfile_open(target.c_str());
  ASSERT_NE(nullptr, of);
  fputs("new\n", of->fp);
  EXPECT_EQ("old\n", read(target));  // nothing shows before the commit
  EXPECT_EQ(0, outfile_commit(of));
  EXPECT_EQ("new\n", read(target));
  EXPECT_EQ("", strays());
  struct stat st;
  ASSERT_EQ(0, stat(target.c_str(), &st));
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(0666u & ~mask, st.st_mode & 0777u);

  // A target that does not exist yet; one in a directory that does not exist.
  unlink(target.c_str());
  of = outfile_open(target.c_str());
  ASSERT_NE(nullptr, of);
  fputs("fresh", of->fp);
  EXPECT_EQ(0, outfile_commit(of));
  EXPECT_EQ("fresh", read(target));
  EXPECT_EQ(nullptr, outfile_open(path("no/such/dir.txt").c_str()));
}

TEST_F(OutfileTest, RelativeNameStaysInItsDirectory) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(dir.c_str()));
  OutFile *of = outfile_open("out.txt");
  ASSERT_NE(nullptr, of);
  EXPECT_EQ(0, strncmp(of->temp, "./zelX", 6)) << of->temp;
  fputs("rel", of->fp);
  EXPECT_EQ(0, outfile_commit(of));
  ASSERT_EQ(0, chdir(cwd));
  EXPECT_EQ("rel", read("out.txt"));
  EXPECT_EQ("", strays());
}

// A write that fails (the file-size limit stops it, also for root): the
// commit reports it, the target keeps its old content, the temporary goes.
TEST_F(OutfileTest, FailedWriteIsReportedAndChangesNothing) {
  gTarget = put("out.txt", "old\n");
  ChildRun r = testutil::runInChild([] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {16, 16};
    setrlimit(RLIMIT_FSIZE, &lim);
    OutFile *of = outfile_open(gTarget.c_str());
    if (of == nullptr) _exit(98);
    for (int i = 0; i < 100; i++) fputs("more than sixteen bytes\n", of->fp);
    _exit(outfile_commit(of) == 0 ? 0 : 3);
  });
  EXPECT_EQ(3, testutil::exitCode(r.status)) << r.err;
  EXPECT_EQ("old\n", read(gTarget));
  EXPECT_EQ("", strays());
}

// A device is written in place: renaming a file over /dev/null would put a
// regular file where the device was (when run with the rights to do so),
// and /dev/full reports its failed writes at the commit.
TEST_F(OutfileTest, DevicesAreWrittenInPlace) {
  OutFile *of = outfile_open("/dev/null");
  ASSERT_NE(nullptr, of);
  fputs("gone\n", of->fp);
  EXPECT_EQ(0, outfile_commit(of));
  struct stat st;
  ASSERT_EQ(0, stat("/dev/null", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  of = outfile_open("/dev/full");
  ASSERT_NE(nullptr, of);
  for (int i = 0; i < 10000; i++) fputs("more than a buffer\n", of->fp);
  EXPECT_EQ(-1, outfile_commit(of));
  EXPECT_EQ(ENOSPC, errno);
}

// A fatal message or a fatal signal before the commit ends the run; the exit
// routine or the handler removes the temporary.
TEST_F(OutfileTest, FatalEndLeavesNoTemporary) {
  gTarget = put("out.txt", "old\n");
  ChildRun r = testutil::runInChild([] {
    OutFile *of = outfile_open(gTarget.c_str());
    if (of == nullptr) _exit(98);
    fputs("half", of->fp);
    fflush(of->fp);
    alert_fatal(296);
  });
  EXPECT_EQ(1, testutil::exitCode(r.status)) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("(296)")) << r.err;
  EXPECT_EQ("old\n", read(gTarget));
  EXPECT_EQ("", strays());

  r = testutil::runInChild([] {
    osdep_installSignals();
    OutFile *of = outfile_open(gTarget.c_str());
    if (of == nullptr) _exit(98);
    fputs("half", of->fp);
    fflush(of->fp);
    raise(SIGTERM);
  });
  EXPECT_EQ(SIGTERM, testutil::exitCode(r.status)) << r.err;
  EXPECT_EQ("old\n", read(gTarget));
  EXPECT_EQ("", strays());
}

// "-" and no name are stdout itself; a failed write there is reported too.
TEST_F(OutfileTest, StdoutPassesThrough) {
  gTarget = path("captured");
  ChildRun r = testutil::runInChild([] {
    if (freopen(gTarget.c_str(), "w", stdout) == nullptr) _exit(98);
    OutFile *a = outfile_open("-");
    OutFile *b = outfile_open(nullptr);
    if (a == nullptr || b == nullptr || a->fp != stdout || b->fp != stdout || a->temp != nullptr) _exit(97);
    fputs("one ", a->fp);
    if (outfile_commit(a) != 0) _exit(96);
    fputs("two", b->fp);
    _exit(outfile_commit(b) == 0 ? 0 : 95);
  });
  EXPECT_EQ(0, testutil::exitCode(r.status)) << r.err;
  EXPECT_EQ("one two", read(gTarget));
  unlink(gTarget.c_str());

  r = testutil::runInChild([] {
    if (freopen("/dev/full", "w", stdout) == nullptr) _exit(98);
    OutFile *of = outfile_open("-");
    fputs("lost", of->fp);
    _exit(outfile_commit(of) == 0 ? 0 : 3);
  });
  EXPECT_EQ(3, testutil::exitCode(r.status)) << r.err;
}

}  // namespace
