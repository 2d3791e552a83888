// Operating-system layer: paths, temporary files removed at exit (also after a
// fatal signal), child programs, sorting and the argument reader.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "osdep.h"
#include "testutil.h"
#include "vector.h"

namespace {

// Uses lstat, not stat, so a symbolic link counts as present even when its target is gone. Any
// lstat failure reads as absent.
bool exists(const std::string &p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0;
}

// ASSERT_NE needs a void function and returns only from this one, so after a failed open the
// caller carries on.
void touch(const std::string &p) {
  FILE *f = fopen(p.c_str(), "w");
  ASSERT_NE(nullptr, f) << p;
  fputs("x\n", f);
  fclose(f);
}

// Takes ownership of s and frees it. A null result becomes the text "<null>", which lets the
// tables below expect null in the same column as ordinary strings.
std::string take(char *s) {
  std::string r = s ? s : "<null>";
  free(s);
  return r;
}

using testutil::ChildRun;

// Runs body in a forked child with stderr captured; body must end the process itself.
ChildRun inChild(void (*body)()) { return testutil::runInChild(body, 99); }

// Lines "T <path>" the child wrote to stderr.
std::vector<std::string> reportedTemps(const std::string &err) {
  // Paths come back in the order they were written, and the tests index into the result on that
  // basis.
  std::vector<std::string> v;
  std::regex re("T ([^\n]*)\n");
  for (std::sregex_iterator it(err.begin(), err.end(), re), end; it != end; ++it) v.push_back((*it)[1]);
  return v;
}

// Global because the bodies passed to inChild are plain function pointers and cannot capture. The
// fork gives the child its own copy of the value.
std::string gOutside;  // a directory outside every temporary tree

// Runs in the child. It makes two plain temporaries and a directory tree two levels deep, so that
// removing the directory has to recurse, and then reports the three top-level paths to the parent.
void makeTemps() {
  char *f1 = osdep_tempFile();
  char *f2 = osdep_tempFileSuffix(".cmd");
  char *d = osdep_tempDir();
  // _exit skips the exit handlers, and 98 differs from the statuses the tests expect.
  if (!f1 || !f2 || !d) _exit(98);
  std::string dir = d;
  mkdir((dir + "/sub").c_str(), 0700);
  mkdir((dir + "/sub/deeper").c_str(), 0700);
  touch(dir + "/top.txt");
  touch(dir + "/sub/deeper/leaf.txt");
  // A link to a directory elsewhere: removing the tree must not follow it.
  symlink(gOutside.c_str(), (dir + "/sub/link").c_str());
  // dprintf writes straight to descriptor 2 with no stdio buffer, so the lines are out before a
  // signal ends the process.
  dprintf(2, "T %s\nT %s\nT %s\n", f1, f2, d);
  // The strings are freed while the files still exist, and the tests still expect the files to go
  // at exit. The cleanup therefore cannot depend on the caller's copies of the names.
  free(f1);
  free(f2);
  free(d);
}

class OsdepTemp : public testutil::ScratchTest {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns only from that function; this wrapper stops here
    // too, before dir is used.
    ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
    gOutside = dir;
    // The witness file: makeTemps links to its directory, so a tree removal that followed the link
    // would delete it.
    touch(gOutside + "/keepme");
  }
};

TEST_F(OsdepTemp, NamesFollowTheTemplateAndDiffer) {
  char *a = osdep_tempFile();
  char *b = osdep_tempFile();
  char *c = osdep_tempFileSuffix(".cmd");
  ASSERT_TRUE(a && b && c);
  std::regex plain("/tmp/zelX[A-Za-z0-9]{6}");
  EXPECT_TRUE(std::regex_match(a, plain)) << a;
  EXPECT_TRUE(std::regex_match(c, std::regex("/tmp/zelX[A-Za-z0-9]{6}\\.cmd"))) << c;
  EXPECT_STRNE(a, b);
  EXPECT_TRUE(exists(a) && exists(b) && exists(c));
  struct stat st;
  ASSERT_EQ(0, stat(a, &st));
  // 077 selects the group and other permission bits, all of which must be clear.
  EXPECT_EQ(0u, st.st_mode & 077u);  // owner-only
  free(a);
  free(b);
  free(c);
}

TEST_F(OsdepTemp, RemovedAtNormalExitUnlessKept) {
  // The child must leave through exit, not _exit, because only exit runs the registered cleanup.
  ChildRun r = inChild([] {
    makeTemps();
    exit(0);
  });
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.err;
  std::vector<std::string> t = reportedTemps(r.err);
  ASSERT_EQ(3u, t.size());
  for (auto &p : t) EXPECT_FALSE(exists(p)) << p;
  EXPECT_TRUE(exists(gOutside + "/keepme"));

  // The keep setting is made in the child, so it ends with that process and does not affect this
  // one or later tests.
  r = inChild([] {
    osdep_setKeepTemps(1);
    makeTemps();
    exit(0);
  });
  t = reportedTemps(r.err);
  ASSERT_EQ(3u, t.size());
  for (auto &p : t) {
    EXPECT_TRUE(exists(p)) << p;
    // The kept entries are now the test's to delete. The directory still holds the link to
    // gOutside, so the check after the loop also covers osdep_removeTree not following links.
    if (osdep_isDir(p.c_str()))
      EXPECT_EQ(0, osdep_removeTree(p.c_str()));
    else
      unlink(p.c_str());
  }
  EXPECT_TRUE(exists(gOutside + "/keepme"));
}

TEST_F(OsdepTemp, ForkedChildLeavesParentsFiles) {
  char *mine = osdep_tempFile();
  ASSERT_NE(nullptr, mine);
  // The child inherits the parent's memory, including any record of this temporary, yet its normal
  // exit must not delete a file that the parent made.
  ChildRun r = inChild([] { exit(0); });
  EXPECT_TRUE(WIFEXITED(r.status));
  EXPECT_TRUE(exists(mine));
  free(mine);
}

TEST_F(OsdepTemp, FatalSignalRestoresAndCleansUp) {
  ChildRun r = inChild([] {
    osdep_installSignals();
    makeTemps();
    raise(SIGTERM);
  });
  // The signal does not kill the child outright: it exits normally with the signal number as its
  // status, so WIFEXITED holds and WIFSIGNALED would not.
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(SIGTERM, WEXITSTATUS(r.status));
  std::vector<std::string> t = reportedTemps(r.err);
  ASSERT_EQ(3u, t.size());
  for (auto &p : t) EXPECT_FALSE(exists(p)) << p;
  EXPECT_TRUE(exists(gOutside + "/keepme"));
  // SIGTERM ends the run quietly; the message is expected for SIGSEGV below.
  EXPECT_EQ(std::string::npos, r.err.find("unexpected problem"));

  r = inChild([] {
    osdep_installSignals();
    makeTemps();
    raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFEXITED(r.status));
  EXPECT_EQ(SIGSEGV, WEXITSTATUS(r.status));
  EXPECT_NE(std::string::npos,
            r.err.find("\n\nAn unexpected problem has been encountered and the program must quit; contact "
                       "Corvane support with details\n\n"));
  for (auto &p : reportedTemps(r.err)) EXPECT_FALSE(exists(p)) << p;
}

// osdep_tempOpen in a given directory: an open close-on-exec descriptor on a
// new owner-only file; a removed entry goes at once, a forgotten one outlives
// the exit (normal or by signal) and the rest are removed.
TEST_F(OsdepTemp, OpenInDirectoryRemoveAndForget) {
  for (int bySignal = 0; bySignal < 2; bySignal++) {
    // Static, because a lambda without captures can read a static local but not the loop variable.
    // It is set before the fork, so the child sees the current pass.
    static int sSignal;
    sSignal = bySignal;
    ChildRun r = inChild([] {
      if (sSignal) osdep_installSignals();
      char *kept, *gone, *forgot;
      int a = osdep_tempOpen(gOutside.c_str(), ".o", &kept);
      int b = osdep_tempOpen(gOutside.c_str(), nullptr, &gone);
      int c = osdep_tempOpen(nullptr, nullptr, &forgot);
      // Each check has its own exit status, so a failure in the parent's status comparison tells
      // which one stopped the child.
      if (a < 0 || b < 0 || c < 0) _exit(98);
      struct stat st;
      if (fstat(a, &st) != 0 || (st.st_mode & 077) != 0) _exit(97);
      // Without the close-on-exec flag, a program started later would inherit the open descriptor.
      if ((fcntl(a, F_GETFD) & FD_CLOEXEC) == 0) _exit(96);
      osdep_tempRemove(gone);
      osdep_tempForget(forgot);
      // All three names are read after the remove and forget calls, so neither call may free the
      // string it is given.
      dprintf(2, "T %s\nT %s\nT %s\n", kept, gone, forgot);
      if (sSignal) raise(SIGTERM);
      exit(0);
    });
    ASSERT_TRUE(WIFEXITED(r.status)) << r.err;
    EXPECT_EQ(bySignal ? SIGTERM : 0, WEXITSTATUS(r.status)) << r.err;
    std::vector<std::string> t = reportedTemps(r.err);
    ASSERT_EQ(3u, t.size());
    EXPECT_TRUE(std::regex_match(t[0], std::regex(gOutside + "/zelX[A-Za-z0-9]{6}\\.o"))) << t[0];
    EXPECT_FALSE(exists(t[0]));
    EXPECT_FALSE(exists(t[1]));
    EXPECT_TRUE(exists(t[2]));
    // The forgotten file is no longer removed by the cleanup, so the test deletes it.
    unlink(t[2].c_str());
  }
}

TEST(OsdepPath, TextOperations) {
  struct Case {
    // The splitting functions work on the raw text, not the normalized path. The extension runs
    // from the last dot anywhere, so "dir.x/file" gives ".x/file". The stem drops the last dot of
    // the base name and what follows, while stemDot keeps that dot if there is one: "file.c" gives
    // "file" and "file.", but a plain "file" gives "file" twice.
    const char *in, *normalized, *stem, *stemDot, *ext, *dir, *base;
  } cases[] = {
      {"a//b/./c/../d/", "a/b/d", "", "", "./d/", "a//b/./c/../d", ""},
      {"/", "/", "", "", "", "", ""},
      {"c:/", "c:/", "", "", "", "c:", ""},
      {"dir.x/file", "dir.x/file", "file", "file", ".x/file", "dir.x", "file"},
      {"file.c", "file.c", "file", "file.", ".c", "<null>", "file.c"},
      {"/a/b.tar.gz", "/a/b.tar.gz", "b.tar", "b.tar.", ".gz", "/a", "b.tar.gz"},
      {"/usr/../..", "/", ".", "..", ".", "/usr/..", ".."},
      {"a/b/.", "a/b", "", ".", ".", "a/b", "."},
      {"../../x", "../../x", "x", "x", "./x", "../..", "x"},
      {"a/../../x", "../x", "x", "x", "./x", "a/../..", "x"},
      {"/./a///b/", "/a/b", "", "", "./a///b/", "/./a///b", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(c.normalized, take(osdep_pathNormalize(c.in)));
    EXPECT_EQ(c.stem, take(osdep_stem(c.in)));
    EXPECT_EQ(c.stemDot, take(osdep_stemWithDot(c.in)));
    // Compared without take: the extension and base name are not strings for the caller to free,
    // unlike the other four results.
    EXPECT_STREQ(c.ext, osdep_extension(c.in));
    EXPECT_EQ(c.dir, take(osdep_dirname(c.in)));
    EXPECT_STREQ(c.base, osdep_basename(c.in));
  }
  // One slash at the seam is absorbed from each side, but no more: "a/" and "/b" give "a/b", while
  // "a//" and "b" keep both slashes. An empty first part gives null.
  EXPECT_EQ("a/b", take(osdep_pathJoin("a/", "/b")));
  EXPECT_EQ("a//b", take(osdep_pathJoin("a//", "b")));
  EXPECT_EQ("<null>", take(osdep_pathJoin("", "b")));
  EXPECT_EQ("a\\b", take(osdep_pathJoinHost(OSDEP_HOST_BACKSLASH, "a\\", "b")));
  EXPECT_TRUE(osdep_isAbsPath("/x"));
  EXPECT_FALSE(osdep_isAbsPath("x") || osdep_isAbsPath(nullptr));
}

TEST_F(OsdepTemp, WorkingDirectoryRelativePaths) {
  char *old = osdep_getcwd();
  ASSERT_NE(nullptr, old);
  std::string wd = gOutside + "/work";
  ASSERT_EQ(0, osdep_mkdirs((wd + "/sub/deep").c_str()));
  ASSERT_EQ(0, chdir(wd.c_str()));
  // The scratch path may contain symbolic links, so the expected values are built from what
  // osdep_getcwd reports and not from wd.
  char *cwd = osdep_getcwd();  // resolved form of wd
  std::string w = cwd;
  free(cwd);
  EXPECT_EQ(w + "/sub/file", take(osdep_absPath("sub/./file")));
  EXPECT_EQ(w, take(osdep_absPath("")));
  EXPECT_EQ("sub/file", take(osdep_relPath("sub/file")));
  EXPECT_EQ(".", take(osdep_relPath(".")));
  EXPECT_EQ(".", take(osdep_relPath(w.c_str())));
  EXPECT_EQ(w + "2/x", take(osdep_relPath((w + "2/x").c_str())));  // sibling sharing the prefix
  EXPECT_EQ("/etc", take(osdep_relPath("/etc")));

  // mkdirs: all parents made; an existing file answers 1; a parent that is a file fails.
  EXPECT_EQ(0, osdep_mkdirs("a/b/c"));
  EXPECT_TRUE(osdep_isDir("a/b/c"));
  EXPECT_EQ(0, osdep_mkdirs("a/b/c/"));
  touch("plain");
  EXPECT_EQ(1, osdep_mkdirs("plain"));
  // Nothing can be made below a regular file. The answer is 1, the same as for the file itself; -1
  // is the answer for a null path.
  EXPECT_EQ(1, osdep_mkdirs("plain/x/y"));
  EXPECT_EQ(-1, osdep_mkdirs(nullptr));
  EXPECT_TRUE(osdep_isReadable("plain"));
  EXPECT_FALSE(osdep_fileExists("missing") || osdep_isReadable("missing") || osdep_isDir("plain"));
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  ASSERT_EQ(0, chdir(old));
  free(old);
}

TEST(OsdepHost, Information) {
  uint32_t flags = 0;
  const char *desc = osdep_hostInfo(&flags);
  EXPECT_EQ(0x80000u, flags);
  EXPECT_EQ(0, strncmp(desc, "Linux ", 6)) << desc;
  EXPECT_EQ(65535u, osdep_maxCmdLine());
  char *exe = osdep_exePath();
  ASSERT_NE(nullptr, exe);
  EXPECT_TRUE(osdep_isAbsPath(exe));
  // Holds only while the test program is built under this name.
  EXPECT_STREQ("osdep_test", osdep_basename(exe));
  free(exe);
  EXPECT_EQ(0, osdep_setenv(nullptr, "x"));
  // The value contains an equals sign and must come back whole.
  EXPECT_EQ(0, osdep_setenv("OSDEP_TEST_VAR", "v=1"));
  EXPECT_STREQ("v=1", getenv("OSDEP_TEST_VAR"));
}

TEST(OsdepText, CaseAndWideStrings) {
  // The byte 0xc4 lies outside ASCII and must survive both conversions. Both work in place, so the
  // second starts from the lowercased text.
  char s[] = "Ab-Z\xc4z";
  EXPECT_STREQ("ab-z\xc4z", osdep_strlwr(s));
  EXPECT_STREQ("AB-Z\xc4Z", osdep_strupr(s));
  const int32_t a[] = {'A', 'b', 0x1F600, 0};
  const int32_t neg[] = {'A', 'b', -5, 0};
  int32_t *d = osdep_wcsdup(a);
  EXPECT_EQ(3u, osdep_wcslen(d));
  EXPECT_EQ(0, osdep_wcscmp(a, d));
  // The third units decide: 0x1F600 is greater than -5 as signed values, but compared as unsigned
  // the -5 would be the larger and the result would flip.
  EXPECT_EQ(1, osdep_wcscmp(a, neg));  // units compare as signed values
  EXPECT_EQ(-1, osdep_wcscmp(neg, a));
  osdep_wcslwr(d);
  EXPECT_EQ('a', d[0]);
  int32_t buf[4];
  osdep_wcscpy(buf, neg);
  EXPECT_EQ(0, osdep_wcscmp(buf, neg));
  free(d);
}

// ---------------------------------------------------------------------------
// Child programs.

TEST(OsdepRun, ExitStatusSignalAndStartFailure) {
  const char *three[] = {"/bin/sh", "-c", "exit 3", nullptr};
  EXPECT_EQ(3, osdep_runCommand("/bin/sh", three));
  // $$ is the shell's own process id, so the shell itself dies by the signal. The result is -1, as
  // for a program that cannot be started, but here a line on stderr names the signal.
  const char *killed[] = {"/bin/sh", "-c", "kill -9 $$", nullptr};
  testing::internal::CaptureStderr();
  EXPECT_EQ(-1, osdep_runCommand("/bin/sh", killed));
  EXPECT_EQ("/bin/sh: signal 9 \n", testing::internal::GetCapturedStderr());
  const char *missing[] = {"/nonexistent/prog", nullptr};
  EXPECT_EQ(-1, osdep_runCommand("/nonexistent/prog", missing));
}

TEST(OsdepRun, CapturedOutput) {
  testing::internal::CaptureStdout();
  printf("before\n");
  // The text "before" may still sit in the stdio buffer when the child starts. It must reach the
  // caller's output once and never the captured stream, which carries the child's stdout and
  // stderr together in the order written.
  FILE *fp = osdep_popen_command("/bin/sh", "-c", "echo out; echo err >&2; echo out2; exit 5", nullptr);
  printf("after\n");
  fflush(stdout);
  std::string mine = testing::internal::GetCapturedStdout();
  ASSERT_NE(nullptr, fp);
  EXPECT_EQ("before\nafter\n", mine);  // the caller's output is not captured
  std::string got;
  char *line;
  // Each line is a fresh allocation that the caller frees. At the end of input the call returns
  // null and also sets line to null.
  while (osdep_readLineCopy(&line, fp) != nullptr) {
    got += line;
    free(line);
  }
  EXPECT_EQ(nullptr, line);
  EXPECT_EQ("out\nerr\nout2\n", got);
  EXPECT_EQ(5, osdep_pclose(fp));
  EXPECT_EQ(-1, osdep_pclose(nullptr));
  // A stream that osdep_popen_command did not open is refused with -1.
  EXPECT_EQ(-1, osdep_pclose(stdin));

  EXPECT_EQ(nullptr, osdep_popen_command("/nonexistent/prog", nullptr));
  Vector *empty = vec_new();
  EXPECT_EQ(nullptr, osdep_popen_vecCommand(empty));
  testing::internal::CaptureStderr();
  // The open call itself returns null and reports the signal, so it must wait for the program to
  // end before returning.
  EXPECT_EQ(nullptr, osdep_popen_command("/bin/sh", "-c", "kill -9 $$", nullptr));
  EXPECT_EQ("/bin/sh: signal 9 \n", testing::internal::GetCapturedStderr());
}

// ---------------------------------------------------------------------------
// Sorting and searching.

struct Rec {
  int key;
  // Marks the record's original place, so the order of equal keys can be seen after sorting.
  int id;
};

int byKey(const void *a, const void *b) {
  int x = ((const Rec *)a)->key, y = ((const Rec *)b)->key;
  // Comparing instead of subtracting avoids signed overflow for keys far apart.
  return x < y ? -1 : x > y;
}

TEST(OsdepSort, EqualElementsEndInTheAlgorithmsOrder) {
  Rec r[] = {{1, 'A'}, {0, 'B'}, {1, 'C'}, {0, 'D'}, {1, 'E'}};
  osdep_qsort(r, 5, sizeof(Rec), byKey);
  std::string ids;
  for (Rec &x : r) ids += (char)x.id;
  // The sort is not stable, and this pins its exact result: key 0 comes out as D, B and key 1 as
  // E, A, C. A stable sort would give BDACE.
  EXPECT_EQ("DBEAC", ids);
}

TEST(OsdepSort, LargeArraysNeedADeepRangeStack) {
  // All-equal keys split every range in the middle, the deepest case.
  for (int distinct : {1, 3, 1000}) {
    std::vector<Rec> v(300000);
    // A distinct value of 1 makes every key 0. With 1000, the multiplier shares no factor with it,
    // so each key from 0 to 999 occurs 300 times in a scattered order.
    for (size_t i = 0; i < v.size(); i++) v[i] = {(int)((i * 7919) % distinct), (int)i};
    osdep_qsort(v.data(), v.size(), sizeof(Rec), byKey);
    for (size_t i = 1; i < v.size(); i++) ASSERT_LE(v[i - 1].key, v[i].key) << distinct << " at " << i;
  }
}

// Inputs that defeat the middle pivot (organ pipes) are finished by a heap
// sort past 2 * log2(n) levels: n log n comparisons, not n^2 / 4.  Inputs that
// never go that deep keep their exact order of equal keys (the fingerprint of
// the id order below is the one the partitioning alone gives).
size_t gCompares;
int byKeyCounted(const void *a, const void *b) {
  gCompares++;
  return byKey(a, b);
}

TEST(OsdepSort, DepthIsBoundedAndOrdinaryResultsStay) {
  const size_t n = 300000;
  // The organ pipe climbs from 0 to 149999 and falls back to 0, so each key occurs twice. The
  // second shape climbs the same way, then restarts at 0 and rises in steps of 2.
  struct Shape {
    const char *name;
    std::function<int(size_t)> key;
  } shapes[] = {
      {"organ pipe", [&](size_t i) { return (int)(i < n / 2 ? i : n - 1 - i); }},
      {"pipe and ramp", [&](size_t i) { return (int)(i < n / 2 ? i : (i - n / 2) * 2); }},
      {"ascending", [](size_t i) { return (int)i; }},
      {"descending", [&](size_t i) { return (int)(n - i); }},
  };
  for (auto &sh : shapes) {
    std::vector<Rec> v(n);
    for (size_t i = 0; i < n; i++) v[i] = {sh.key(i), (int)i};
    gCompares = 0;
    osdep_qsort(v.data(), n, sizeof(Rec), byKeyCounted);
    for (size_t i = 1; i < n; i++) ASSERT_LE(v[i - 1].key, v[i].key) << sh.name << " at " << i;
    // log2 of 300000 is about 18.2, rounded up to 19, so the limit is 22.8 million comparisons.
    // Quadratic behaviour at n^2 / 4 would need 22.5 billion.
    EXPECT_LT(gCompares, 4 * n * 19) << sh.name;
  }

  std::vector<Rec> v(5000);
  uint32_t x = 12345;
  for (size_t i = 0; i < v.size(); i++) {
    // A fixed seed and 32-bit wraparound give the same keys on every run. Only 97 key values for
    // 5000 records means many ties, which is what the fingerprint is about.
    x = x * 1103515245u + 12345u;
    v[i] = {(int)((x >> 16) % 97), (int)i};
  }
  osdep_qsort(v.data(), v.size(), sizeof(Rec), byKey);
  uint64_t h = 1469598103934665603ull;
  // Each id is mixed into the running 64-bit value in turn, so the result depends on their order
  // and not just on which ids are present. Reordering records with equal keys is enough to change
  // it.
  for (Rec &r : v) h = (h ^ (uint64_t)r.id) * 1099511628211ull;
  EXPECT_EQ(h, 9554235221810636605ull);
}

TEST(OsdepSort, WideElementsAndEdgeCounts) {
  // 1024 bytes per element, far wider than a machine word. The padding repeats the key, so
  // checking its last byte shows that whole elements were moved.
  struct Wide {
    int key;
    char pad[1020];
  };
  std::vector<Wide> w(40);
  for (int i = 0; i < 40; i++) {
    w[i].key = 40 - i;
    memset(w[i].pad, 40 - i, sizeof w[i].pad);
  }
  osdep_qsort(w.data(), w.size(), sizeof(Wide), [](const void *a, const void *b) {
    return ((const Wide *)a)->key - ((const Wide *)b)->key;
  });
  for (int i = 0; i < 40; i++) {
    EXPECT_EQ(i + 1, w[i].key);
    EXPECT_EQ(i + 1, w[i].pad[1019]);
  }
  osdep_qsort(nullptr, 1, 4, byKey);  // fewer than two: nothing touched
}

TEST(OsdepSort, BinarySearch) {
  static const int v[] = {2, 4, 6, 8, 10};
  // Static so that the comparison lambda can store into it without a capture and still convert to
  // a plain function pointer.
  static size_t lastIndex;
  auto cmp = [](const void *k, const void *e, size_t idx) {
    lastIndex = idx;
    return *(const int *)k - *(const int *)e;
  };
  for (int i = 0; i < 5; i++) {
    int key = v[i];
    EXPECT_EQ(&v[i], osdep_bsearch(&key, v, 5, sizeof(int), cmp));
    // The search passes the comparison each probed element's index and stops at the match, so the
    // last index seen is the one found.
    EXPECT_EQ((size_t)i, lastIndex);
  }
  // Absent keys below the first element, between two elements and above the last.
  for (int key : {1, 5, 11}) EXPECT_EQ(nullptr, osdep_bsearch(&key, v, 5, sizeof(int), cmp));
  int key = 2;
  EXPECT_EQ(nullptr, osdep_bsearch(&key, v, 0, sizeof(int), cmp));
}

// ---------------------------------------------------------------------------
// Argument reading.

std::vector<std::string> readArgsFrom(const std::string &text, int oneLine, std::string *rest = nullptr) {
  const std::string tmpl = testutil::makeTempFile(text);
  EXPECT_FALSE(tmpl.empty());
  EXPECT_NE(nullptr, freopen(tmpl.c_str(), "r", stdin));
  // The open stream keeps the file's contents readable after its name is gone, so nothing is left
  // behind even if a later check fails.
  unlink(tmpl.c_str());
  char **av = osdep_readArgs(oneLine, "prog");
  std::vector<std::string> r;
  for (int i = 0; av[i] != nullptr; i++) {
    r.push_back(av[i]);
    free(av[i]);  // the entries belong to the caller
  }
  // osdep_argc counts the program name at index 0 as well, but not the closing null.
  EXPECT_EQ((size_t)osdep_argc, r.size());
  if (rest) {
    char buf[256];
    *rest = fgets(buf, sizeof buf, stdin) ? buf : "";
  }
  return r;
}

TEST(OsdepArgs, QuotingEscapesAndWordEnds) {
  using V = std::vector<std::string>;
  // Each single blank ends a word, so two in a row produce an empty word between them. A blank
  // before the newline leaves an empty last word, but a blank at the end of input does not: "a \n"
  // gives two words and "last " gives one.
  struct Case {
    const char *text;
    V words;
  } cases[] = {
      {"one \"two words\" three\n", {"one", "two words", "three"}},
      {"'say \"hi\"' \"it's\"\n", {"say \"hi\"", "it's"}},
      {"a\\\"b c\\\\d e\\ f g\\xh\n", {"a\"b", "c\\d", "e f", "g\\xh"}},
      {"\"a\tb c d\n", {"a", "b c d"}},   // tab ends the word; the quote stays open
      {"\\\tb\n", {"", "\\b"}},            // so does a pending escape
      {"\n", {""}},
      {"a  b\n", {"a", "", "b"}},
      {"a \n", {"a", ""}},
      {"x\t\ny\n", {"x", "", "y"}},
      {"first\nlast", {"first", "last"}},
      {"last ", {"last"}},
      {"", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // The program name passed to osdep_readArgs comes first in the result, so the table lists only
    // the words read.
    V want{"prog"};
    want.insert(want.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(want, readArgsFrom(c.text, 0));
  }
}

TEST(OsdepArgs, OverlongWordIsCutAndRestOfLineSkipped) {
  std::string longWord(3000, 'x');
  testing::internal::CaptureStderr();
  std::vector<std::string> got = readArgsFrom("a " + longWord + " skipped\nnext\n", 0);
  std::string err = testing::internal::GetCapturedStderr();
  // The four entries are the program name, "a", the cut word and "next". The word "skipped" is
  // lost with the rest of its line, and reading resumes on the following line.
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ("a", got[1]);
  EXPECT_EQ(std::string(2047, 'x'), got[2]);
  EXPECT_EQ("next", got[3]);
  EXPECT_NE(std::string::npos, err.find("917")) << err;
  // A word of exactly 2047 characters is fine.
  got = readArgsFrom(std::string(2047, 'y') + "\n", 0);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(2047u, got[1].size());
}

TEST(OsdepArgs, GrowthAndOneLine) {
  std::string line;
  for (int i = 0; i < 2500; i++) line += "w" + std::to_string(i) + " ";
  // Overwrites the trailing blank. A newline appended after it would yield one more, empty word
  // and 2502 entries instead of 2501.
  line.back() = '\n';
  std::vector<std::string> got = readArgsFrom(line, 0);
  ASSERT_EQ(2501u, got.size());
  for (int i = 0; i < 2500; i++) ASSERT_EQ("w" + std::to_string(i), got[i + 1]);

  std::string rest;
  got = readArgsFrom("a b\nc d\n", 1, &rest);
  EXPECT_EQ((std::vector<std::string>{"prog", "a", "b"}), got);
  EXPECT_EQ("c d\n", rest);  // text after the first line is left unread
}

}  // namespace
