// The developer trace facility.  Its state is process-wide and the option is
// read once per process, so every scenario runs in a forked child inside its
// own scratch directory; the parent then checks the files the child left
// (log, package, stderr, results written by the child).
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include "alert.h"
#include "hash.h"
#include "html.h"
#include "osdep.h"
#include "stringcache.h"
#include "testutil.h"
#include "vector.h"
#include "zeldebug.h"

namespace {

// Filled in by the fixture's SetUp. The helpers below build absolute paths from it, so they work
// whatever directory a child has moved to, but not before SetUp has run.
std::string gScratch;  // one scratch directory per test, below /tmp

// The placeholder lets a check tell a file that was never written from one that is empty, which
// would read as "".
std::string readFile(const std::string &path) { return testutil::readFile(path, "(missing)"); }

using testutil::writeFile;

// True for a directory as well as for a plain file, since just the stat result counts.
bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Runs body in a child process in dir (the scratch directory unless given),
// with stderr in <scratch>/stderr.txt; returns the child's exit status.
int inChild(const char *traceName, const std::function<void()> &body, const std::string &dir = "") {
  // The body runs in another process: variables it changes through its captures stay unchanged in
  // the parent, so whatever a test wants to check has to come back through a file or the exit
  // status.
  testutil::ChildRun r = testutil::runInChild([&] {
    // 99 is a status no test here expects, so a failed chdir shows up as a failure and cannot be
    // mistaken for a fatal report, which exits with 1.
    if (chdir((dir.empty() ? gScratch : dir).c_str()) != 0) _exit(99);
    // O_APPEND lets several children of one test add to the same file. A test that needs the
    // messages of a single child has to unlink the file first.
    int fd = open((gScratch + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(fd, 2);
    close(fd);
    // The name has to be set before the body parses an option, because the default log is called
    // after it: "parser" gives parser-1.out.
    zeldebug_setTraceName(traceName);
    body();
  });
  return testutil::exitCode(r.status);
}

// A trace line's position column at the default width.
std::string prefix(const std::string &pos) { return pos + std::string(20 - pos.size(), ' ') + "> "; }

// Holds the messages of all children since the file was last removed, not just those of the latest
// one.
std::string errText() { return readFile(gScratch + "/stderr.txt"); }

// Lines handed back by a child, one per call.
void result(const char *text) {
  // Opened and closed on each call, so a line is on disk even if the child then ends through _exit
  // or a signal. Appending also keeps the lines of earlier children, which the expected strings
  // have to include.
  FILE *f = fopen((gScratch + "/result.txt").c_str(), "a");
  fprintf(f, "%s\n", text ? text : "(none)");
  fclose(f);
}
// Yields "(missing)" when no child called result(). The fatal tests use this to show that control
// did not come back from the failing call.
std::string results() { return readFile(gScratch + "/result.txt"); }

struct ZipEntry {
  std::string name, comment;
  uint16_t method;
};

// An archive that can't be opened gives an empty list, the same as one without entries. The
// entries come in archive order.
std::vector<ZipEntry> zipEntries(const std::string &path) {
  std::vector<ZipEntry> out;
  int err = 0;
  zip_t *za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); i++) {
    zip_stat_t st;
    zip_stat_index(za, (zip_uint64_t)i, 0, &st);
    zip_uint32_t len = 0;
    const char *c = zip_file_get_comment(za, (zip_uint64_t)i, &len, 0);
    // The name and the comment belong to libzip and end with the archive handle, so both are
    // copied here, before the discard. The comment is taken by its length, and a null one becomes
    // "".
    out.push_back({st.name, c ? std::string(c, len) : "", st.comp_method});
  }
  // Discarding closes the archive without writing anything back, so that looking at a package
  // can't change it.
  zip_discard(za);
  return out;
}

// As a set, the names compare without regard to the order of packing; two entries of the same name
// would count as one.
std::set<std::string> zipNames(const std::string &path) {
  std::set<std::string> s;
  for (const auto &e : zipEntries(path)) s.insert(e.name);
  return s;
}

// The two placeholders keep three outcomes apart: no readable archive, no such entry, and an entry
// that is there but empty.
std::string zipRead(const std::string &path, const std::string &entry) {
  int err = 0;
  zip_t *za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!za) return "(no archive)";
  std::string s = "(no entry)";
  if (zip_file_t *zf = zip_fopen(za, entry.c_str(), 0)) {
    // The placeholder has to go before the first read, or it would be left in front of the data
    // and an empty entry would read as "(no entry)".
    s.clear();
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(zf, buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
    zip_fclose(zf);
  }
  zip_discard(za);
  return s;
}

// A second opinion from a program other than the library used above: unzip -t reads the entries
// and checks their checksums. Without unzip on the path the child exits with 127 and the answer is
// false.
bool unzipAccepts(const std::string &path) {
  testutil::ChildRun r = testutil::runInChild([&] {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    // Comes back just when the program could not be started. The _exit after it then keeps the
    // child from going on as a second copy of the test run.
    execlp("unzip", "unzip", "-tq", path.c_str(), (char *)nullptr);
    _exit(127);
  });
  return testutil::exitCode(r.status) == 0;
}

class Zeldebug : public testutil::ScratchTest {
 protected:
  void SetUp() override {
    // A fatal assertion leaves the function it stands in and no more, so without this wrapper a
    // failure in the base SetUp would not stop this one.
    ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
    gScratch = dir;
    // A separate working directory lets a test clear what the children wrote without losing
    // stderr.txt and result.txt one level up. It also gives "../" paths something to point to.
    ASSERT_EQ(0, mkdir((gScratch + "/work").c_str(), 0755));
  }
  std::string work() const { return gScratch + "/work"; }
};

TEST_F(Zeldebug, LogNamedAfterTheToolAndNumbered) {
  // One row is an option, the log file it must lead to and the warning it must cause; a null
  // warning means stderr must stay empty. A bad number falls back to 1, while "num:4:5" keeps its
  // first argument and so logs to number 4.
  struct Case {
    const char *option, *log, *warning;
  } cases[] = {
      {"--zeldebug=on", "code generator-1.out", nullptr},
      {"--zeldebug=ontrace,num:3", "code generator-3.out", nullptr},
      {"--zeldebug=num:7,sdb", "code generator-7.out", nullptr},
      {"--zeldebug=on,num:0", "code generator-1.out", "\"num\" option must be a decimal integer > 0, using \"1\""},
      {"--zeldebug=on,num:x", "code generator-1.out", "\"num\" option must be a decimal integer > 0, using \"1\""},
      {"--zeldebug=on,num:4:5", "code generator-4.out", "ignoring extraneous arguments with \"num\" option, using \"4\""},
      {"--zeldebug=on,num", "code generator-1.out", "option \"num\", must have an argument"},
      {"--zeldebug=on,bogus", "code generator-1.out", "unknown option \"bogus\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option);
    // Several rows share "code generator-1.out", and the comparison below covers the whole file,
    // so a log left by the row before must be gone.
    testutil::clearDir(work());
    // stderr is appended to; a warning from an earlier row would otherwise satisfy the search or
    // break the check for silence.
    unlink((gScratch + "/stderr.txt").c_str());
    ASSERT_EQ(0, inChild("code generator", [&] {
                const char *argv[] = {"cgnyx18", c.option, "x.parn"};
                zeldebug_parseOptions(c.option);
                zeldebug_logArgv(3, (char **)argv);
                zeldebug_logArgv(0, (char **)argv);
              }, work()));
    // The heading shows the trace name in capitals. The second zeldebug_logArgv call, with a count
    // of 0, accounts for "ARGS: None" even though it is given a filled array.
    EXPECT_EQ(std::string("\nAPP: CODE GENERATOR\nARGS: cgnyx18 ") + c.option + " x.parn\nARGS: None\n",
              readFile(work() + "/" + c.log));
    if (c.warning)
      EXPECT_NE(std::string::npos, errText().find(std::string("ZELDEBUG (warning): ") + c.warning)) << errText();
    else
      EXPECT_EQ("", errText());
  }
}

TEST_F(Zeldebug, AssertAloneOpensNoLogAndSecondOptionIsIgnored) {
  ASSERT_EQ(0, inChild("parser", [] {
              zeldebug_parseOptions("--zeldebug=assert:FATAL");
              result(zeldebug_assertMode == ZDB_ASSERT_FATAL ? "fatal" : "not fatal");
              // Had this second option been obeyed, "on" would have opened parser-1.out; the check
              // for that file below depends on it.
              zeldebug_parseOptions("--zeldebug=on");
              zeldebug_packageFinish();
            }));
  EXPECT_EQ("fatal\n", results());
  EXPECT_FALSE(exists(gScratch + "/parser-1.out"));
  EXPECT_NE(std::string::npos, errText().find("ZELDEBUG (warning): Ignoring extra --zeldebug options"));

  // A new child is needed because the option counts once per process. The result file is kept, so
  // the next expected string starts with the "fatal" of the first child.
  ASSERT_EQ(0, inChild("parser", [] {
              // An argument that merely begins with a known word is refused, and the mode stays at
              // ignore.
              zeldebug_parseOptions("--zeldebug=assert:fatality");
              result(zeldebug_assertMode == ZDB_ASSERT_IGNORE ? "ignore" : "changed");
            }));
  EXPECT_EQ("fatal\nignore\n", results());
  EXPECT_NE(std::string::npos, errText().find("unknown argument (fatality) given to assert option"));
}

TEST_F(Zeldebug, OptionStringForChildren) {
  // The string handed to a child is rebuilt, not copied. A plain "zip" becomes
  // "zip:+orvik_package.zip", so that the child adds to the package instead of overwriting it. The
  // number rises from 1 to 2 when the same child is asked for twice and is 1 again for another
  // one, which keeps the default log names apart.
  ASSERT_EQ(0, inChild("orvik", [] {
              result(zeldebug_optionString(DBC_ORVIK, "driver"));  // nothing given
              zeldebug_parseOptions("--zeldebug=on,zip,assert:error");
              result(zeldebug_optionString(DBC_ORVIK, "driver"));
              result(zeldebug_optionString(DBC_ORVIK, "driver"));
              result(zeldebug_optionString(DBC_DRIVER, "parser"));
            }));
  EXPECT_EQ("(none)\n"
            "--zeldebug=default,on,zip:+orvik_package.zip,assert:error,num:1\n"
            "--zeldebug=default,on,zip:+orvik_package.zip,assert:error,num:2\n"
            "--zeldebug=default,on,zip:+orvik_package.zip,assert:error,num:1\n",
            results());

  // The comparison that follows is exact, so the lines of the first child must not be in the file.
  unlink((gScratch + "/result.txt").c_str());
  // The options come out in a fixed order, whatever order they were given in. The debug entry
  // reaches the driver with cgnyx18 alone and is left out of the string for the code generator,
  // while out, dwarf, alerts and adt go to both.
  ASSERT_EQ(0, inChild("orvik", [] {
              zeldebug_parseOptions("--zeldebug=out:+shared.log,debug:cgnyx18:NYXC18,alerts,adt,dwarf");
              result(zeldebug_optionString(DBC_ORVIK, "driver"));
              result(zeldebug_optionString(DBC_DRIVER, "code generator"));
            }));
  EXPECT_EQ("--zeldebug=out:+shared.log,dwarf,alerts,debug:cgnyx18,adt,num:1\n"
            "--zeldebug=out:+shared.log,dwarf,alerts,adt,num:1\n",
            results());
}

// Appending children: a child given out:+shared.log adds to the same log.
TEST_F(Zeldebug, OutAppendsToANamedLog) {
  writeFile(gScratch + "/shared.log", "parent line\n");
  ASSERT_EQ(0, inChild("linker", [] {
              zeldebug_parseOptions("--zeldebug=on,out:+shared.log");
              zeldebug_puts("child line");
            }));
  EXPECT_EQ("parent line\nchild line\n", readFile(gScratch + "/shared.log"));
  EXPECT_FALSE(exists(gScratch + "/linker-1.out"));
}

// Being static data, the array has the same address in the forked child as in the parent, so the
// parent can format the %p values the child printed. The byte 0x01 is not printable and has to
// appear as a dot in the text column.
const unsigned char gBytes[] = {'a', 'b', 0x01, 'c', 'd'};

// Callback for zeldebug_alertf. The format itself is the first item of the argument list and its
// values follow, so it must be fetched before the list goes to vsnprintf. The number takes at most
// 13 characters, as in "(4294967295) ", so the space left in the buffer can't wrap below zero.
int echoAlert(uint32_t number, va_list ap) {
  char text[200];
  int n = snprintf(text, sizeof text, "(%u) ", number);
  vsnprintf(text + n, sizeof text - (size_t)n, va_arg(ap, const char *), ap);
  zeldebug_alert(text);
  return 1;
}

TEST_F(Zeldebug, TraceLineLayout) {
  ASSERT_EQ(0, inChild("parser", [] {
              zeldebug_parseOptions("--zeldebug=on");
              zeldebug_tracef("src/dir/lex.c", 12, "a=%d\nb=%d\n\n", 1, 2);
              // An entry line is written before the level rises and an exit line after it falls,
              // so the two line up and what lies between is indented. A null format gives empty
              // parentheses on entry and no "->" part on exit.
              zeldebug_enter("lex.c", 20, "f", "x=%d", 5);
              zeldebug_trace("lex.c", 21, "inside");
              zeldebug_enter("lex.c", 22, "g", nullptr);
              zeldebug_exit("lex.c", 23, "g", nullptr);
              zeldebug_exit("lex.c", 24, "f", "%d", 7);
              zeldebug_exit("lex.c", 25, "h", nullptr);  // at level 0
              result(std::to_string(zeldebug_indentWidth()).c_str());
              // The two numbers after the address are the byte count and the bytes per row, and
              // the flag after them turns the text column on. Five bytes at four per row wrap, so
              // the second row starts at gBytes + 4 and its hex part is padded to keep the columns
              // in line. A dump that fits one row goes on the heading line, and zero bytes give a
              // note instead of rows.
              zeldebug_hexdump("wrap", gBytes, 5, 4, 1, "lex.c", 30);
              zeldebug_hexdump("one", gBytes, 3, 4, 1, "lex.c", 31);
              zeldebug_hexdump("plain", gBytes, 5, 2, 0, "lex.c", 32);
              zeldebug_hexdump("none", gBytes, 0, 4, 1, "lex.c", 33);
              zeldebug_printf("# %s %d", "dump", 3);
              // The alerts before and after the zeldebug_alertf call check that its position
              // column replaces the "ALERT> " mark just for the text its callback sends, and that
              // the mark then returns. The position shows expr.c without its directory.
              zeldebug_alert("loose\n");
              zeldebug_alertf(echoAlert, "sub/expr.c", 40, 7, "text %s\n", "here");
              zeldebug_alert("after\n");
              // An empty text writes nothing to the log and is reported on stderr instead.
              zeldebug_trace("lex.c", 50, "");
              // A width below the default draws a warning but still takes effect. "lex.c:51" is
              // longer than 3 characters, so it is neither cut nor padded and the "> " follows
              // directly.
              zeldebug_setTraceWidth(3);
              zeldebug_trace("lex.c", 51, "narrow");
            }));
  const void *b = gBytes;
  char wrapped[400], other[400];
  snprintf(wrapped, sizeof wrapped,
           "lex.c:30            > Hexdump: wrap (%p)\n"
           "lex.c:30            > %p | 61 62 01 63 | a b . c\n"
           "lex.c:30            > %p | 64          | d\n",
           b, b, (const void *)(gBytes + 4));
  snprintf(other, sizeof other,
           "lex.c:31            > Hexdump: one (%p) | 61 62 01 | a b .\n"
           "lex.c:32            > Hexdump: plain (%p)\n"
           "lex.c:32            > %p | 61 62\n"
           "lex.c:32            > %p | 01 63\n"
           "lex.c:32            > %p | 64\n"
           "lex.c:33            > Hexdump: none (%p) zero bytes\n",
           b, b, b, (const void *)(gBytes + 2), (const void *)(gBytes + 4), b);
  EXPECT_EQ(std::string("lex.c:12            > a=1\n"
                        "lex.c:12            > b=%d\n"
                        "lex.c:20            > ENTER f(x=5)\n"
                        "lex.c:21            >     inside\n"
                        "lex.c:22            >     ENTER g()\n"
                        "lex.c:23            >     EXIT g()\n"
                        "lex.c:24            > EXIT f() -> 7\n"
                        "lex.c:25            > EXIT h()\n") +
                wrapped + other +
                "# dump 3\n"
                "ALERT> loose\n"
                "expr.c:40           > (7) text here\n"
                "ALERT> after\n"
                "lex.c:51> narrow\n",
            readFile(gScratch + "/parser-1.out"));
  EXPECT_EQ("0\n", results());
  const std::string err = errText();
  EXPECT_NE(std::string::npos, err.find("ZELDEBUG (warning): min debug-out indent level reached"));
  EXPECT_NE(std::string::npos, err.find("ZELDEBUG (warning): trace (at lex.c:50) contains no lines"));
  EXPECT_NE(std::string::npos, err.find("ZELDEBUG (warning): desired trace width (3) is < default (20)"));
}

TEST_F(Zeldebug, IndentationSaturates) {
  ASSERT_EQ(0, inChild("parser", [] {
              // The width is the step times the level: 3 * 2 gives the 6 in the first result.
              zeldebug_setIndentStep(3);
              zeldebug_setIndent(2);
              result(std::to_string(zeldebug_indentWidth()).c_str());
              // At the largest 32-bit level one more step in must stay at 4294967295; wrapping
              // round to 0 would lose all indentation. The attempt is reported on stderr.
              zeldebug_setIndent(UINT32_MAX);
              result(std::to_string(zeldebug_indentIn()).c_str());
              result(std::to_string(zeldebug_indentLevel()).c_str());
              zeldebug_setIndent(1);
              result(std::to_string(zeldebug_indentOut()).c_str());
            }));
  EXPECT_EQ("6\n4294967295\n4294967295\n0\n", results());
  EXPECT_NE(std::string::npos, errText().find("max debug-out indent level readched"));
}

// Tells whether message 1 has its expected text; the tests that depend on message numbers or
// severities are skipped if not. It runs in the test process itself, so children forked later
// start with the table already read.
bool haveMessageTable() {
  alert_setErrorLimit(20);  // reads the built-in table
  MessageRecord *first = alert_lookup(1);
  // Compared before the free, because the text is reached through the record, which the caller has
  // to release.
  const bool have = strcmp(first->text, "too many errors (%u)") == 0;
  free(first);
  return have;
}

TEST_F(Zeldebug, LogThatCannotBeOpenedIsFatal) {
  if (!haveMessageTable()) GTEST_SKIP() << "the built-in message table is not in this build";
  // A directory can't be opened for writing, so this makes the default log fail without depending
  // on permissions, which would not hold back a run as root.
  ASSERT_EQ(0, mkdir((gScratch + "/parser-1.out").c_str(), 0755));  // the default log name is taken
  struct Case {
    const char *option, *name;
  } cases[] = {{"--zeldebug=out:no/such/dir/x.log", "no/such/dir/x.log"}, {"--zeldebug=on", "parser-1.out"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option);
    unlink((gScratch + "/stderr.txt").c_str());
    EXPECT_EQ(1, inChild("parser", [&] {
                zeldebug_parseOptions(c.option);
                result("returned");
              }));
    EXPECT_NE(std::string::npos, errText().find(std::string("(141) can't open debug-out file \"") + c.name + "\"")) << errText();
  }
  // The result file is not removed between the rows, so this one check shows that neither option
  // let zeldebug_parseOptions return.
  EXPECT_EQ("(missing)", results());
}

// Counts inside the child. The parent never calls countedFalse, so each forked child starts from 0
// and the value it reports is its own.
int gEvaluated;
bool countedFalse() {
  gEvaluated++;
  return false;
}

// Internal checks report by mode; in the default mode the condition is not evaluated.
TEST_F(Zeldebug, InternalChecksBySeverity) {
  // The severities are the types of 1501-1503 in the built-in message table.
  if (!haveMessageTable()) GTEST_SKIP() << "the built-in message table is not in this build";
  // One row is an option, the exit status, the message number expected in the report (null for no
  // report) and whether an error must be on record afterwards. Just the fatal rows end the
  // process, and just the error row sets the error state.
  struct Case {
    const char *option;
    int status;
    const char *number;
    int errors;
  } cases[] = {
      {"--zeldebug=sdb", 0, nullptr, 0},
      {"--zeldebug=assert:warning", 0, "(1501) ", 0},
      {"--zeldebug=assert:error", 0, "(1502) ", 1},
      {"--zeldebug=assert:fatal", 1, "(1503) ", 0},
      {"--zeldebug=on,zip:z.zip,assert:fatal", 1, "(1503) ", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.option);
    // Results and stderr are both appended to, so lines from an earlier row would upset the exact
    // comparisons below.
    testutil::clearDir(gScratch, {".txt", ".zip"});
    int status = inChild("parser", [&] {
      zeldebug_parseOptions(c.option);
      DB_ASSERT(countedFalse());
      result(std::to_string(gEvaluated).c_str());
      result(alert_errorsOccurred() ? "errors" : "no errors");
    });
    EXPECT_EQ(c.status, status);
    if (!c.number) {
      // The 0 is the point of this row: the condition would have raised the counter had it been
      // evaluated.
      EXPECT_EQ("0\nno errors\n", results());
      EXPECT_EQ(std::string::npos, errText().find("assertion failure")) << errText();
      continue;
    }
    const std::string err = errText();
    EXPECT_NE(std::string::npos, err.find(std::string(c.number) + "assertion failure: countedFalse() (")) << err;
    EXPECT_NE(std::string::npos, err.find("zeldebug_test.cpp:")) << err;
    if (c.status == 1) {
      // With a fatal check neither result() call is reached, so the file does not exist.
      EXPECT_EQ("(missing)", results());
      // The fatal check still finishes the package.
      if (strstr(c.option, "zip")) {
        EXPECT_TRUE(unzipAccepts(gScratch + "/z.zip"));
      }
    }
    if (c.status == 0) {
      EXPECT_EQ(std::string("1\n") + (c.errors ? "errors\n" : "no errors\n"), results());
    }
  }
}

TEST_F(Zeldebug, PackageEntryNamesStayBelowTheRoot) {
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  // The names are worked out in the test process, so the expected ones depend on its own
  // directory. In /a/b the parent is /a, and "../up.c" must become "SYSTEM_ROOT/a/up.c".
  std::string parent = std::string(cwd).substr(0, std::string(cwd).rfind('/'));
  // A path that stays below the current directory keeps its relative form, cleaned of ".", doubled
  // slashes and backslashes. An absolute path, or one that climbs out of the current directory,
  // goes under SYSTEM_ROOT. Surplus ".." steps stop at the root, so "/a/../../b" gives
  // "SYSTEM_ROOT/b".
  struct Case {
    std::string path, entry;
  } cases[] = {
      {"/tmp/a.c", "SYSTEM_ROOT/tmp/a.c"},
      {"rel/b.c", "rel/b.c"},
      {"win\\dir\\c.c", "win/dir/c.c"},
      {"./x//./y.c", "x/y.c"},
      {"x/../y.c", "y.c"},
      {"/../../etc/p", "SYSTEM_ROOT/etc/p"},
      {"/a/../../b", "SYSTEM_ROOT/b"},
      {"../up.c", "SYSTEM_ROOT" + parent + "/up.c"},
      {"a/../../up.c", "SYSTEM_ROOT" + parent + "/up.c"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.entry, zeldebug_packageEntryName(c.path.c_str())) << c.path;
}

TEST_F(Zeldebug, PackageLayoutAndComments) {
  const std::string big(3000, 'x');
  writeFile(gScratch + "/abs.c", big);
  ASSERT_EQ(0, mkdir((work() + "/sub").c_str(), 0755));
  writeFile(work() + "/sub/in.c", "int in;\n");
  writeFile(gScratch + "/outside.c", "int out;\n");
  // Not a zip file at all: a plain "zip" has to replace it with a new archive, whereas the "+"
  // form would try to append to it.
  writeFile(work() + "/orvik_package.zip", "stale");
  // The child runs in work, so "sub/../sub/in.c" stays inside and is stored as sub/in.c, while
  // "../outside.c" lies in the scratch directory and gets the SYSTEM_ROOT form.
  ASSERT_EQ(0, inChild("driver", [] {
              zeldebug_setPackageName("driver");
              zeldebug_parseOptions("--zeldebug=on,zip");
              zeldebug_packageAddWithComment((gScratch + "/abs.c").c_str(), "PARSER");
              zeldebug_packageAdd("sub/../sub/in.c");
              zeldebug_packageAdd("../outside.c");
              zeldebug_packageAdd("missing.c");  // not there: nothing happens
              zeldebug_packageAdd("sub");        // a directory is not packed
              zeldebug_tracef("drv.c", 1, "last line");
              // There is no zeldebug_packageFinish call here: leaving through cleanExit has to
              // complete the archive by itself.
              cleanExit(0);
            }, work()));
  const std::string zip = work() + "/orvik_package.zip";
  EXPECT_TRUE(unzipAccepts(zip));
  EXPECT_NE(std::string::npos, errText().find("Package zip \"orvik_package.zip\" already exists and will be over-written"));
  EXPECT_NE(std::string::npos, errText().find("Unable to add archive \"sub\" (from \"sub\") to package zip (orvik_package.zip)"));
  auto entries = zipEntries(zip);
  std::set<std::string> names;
  for (const auto &e : entries) {
    names.insert(e.name);
    EXPECT_EQ(ZIP_CM_DEFLATE, e.method) << e.name;
    EXPECT_NE('/', e.name[0]) << e.name;
    // The slashes added at both ends let one search find a ".." part at the start, in the middle
    // or at the end of the name, without tripping over a name that merely contains two dots.
    EXPECT_EQ(std::string::npos, ("/" + e.name + "/").find("/../")) << e.name;
    EXPECT_EQ(e.name.find("abs.c") != std::string::npos ? "PARSER" : "", e.comment) << e.name;
  }
  EXPECT_EQ((std::set<std::string>{"SYSTEM_ROOT" + gScratch + "/abs.c", "sub/in.c", "SYSTEM_ROOT" + gScratch + "/outside.c",
                                   "driver-1.out"}),
            names);
  EXPECT_EQ(big, zipRead(zip, "SYSTEM_ROOT" + gScratch + "/abs.c"));
  // The line traced just before the exit must be in the packed copy, so the log has to be written
  // out completely before it is packed.
  EXPECT_NE(std::string::npos, zipRead(zip, "driver-1.out").find(prefix("drv.c:1") + "last line\n"));
}

// zip alone opens no log, so nothing is packed; zip:+ adds to what is there.
TEST_F(Zeldebug, PackageAppendAndOwnership) {
  // Both files exist before any child runs; the archive then grows from child to child, and each
  // expected set is the one before plus what that child may add.
  writeFile(gScratch + "/a.c", "a\n");
  writeFile(gScratch + "/b.c", "b\n");
  ASSERT_EQ(0, inChild("orvik", [] {
              zeldebug_parseOptions("--zeldebug=zip:p.zip");
              zeldebug_packageAdd("a.c");
              zeldebug_packageFinish();
            }));
  EXPECT_EQ((std::set<std::string>{"a.c"}), zipNames(gScratch + "/p.zip"));

  // A pass sharing the parent's named log does not pack it; its own default log it packs.
  ASSERT_EQ(0, inChild("parser", [] {
              zeldebug_parseOptions("--zeldebug=on,out:+shared.log,zip:+p.zip");
              zeldebug_packageAdd("b.c");
              zeldebug_puts("from parser");
              zeldebug_packageFinish();
              zeldebug_packageFinish();  // second call does nothing
            }));
  EXPECT_EQ((std::set<std::string>{"a.c", "b.c"}), zipNames(gScratch + "/p.zip"));
  // "sdb" is enough to open a default log, and "num:2" gives it the name assembler-2.out, which
  // this pass packs as its own.
  ASSERT_EQ(0, inChild("assembler", [] {
              zeldebug_parseOptions("--zeldebug=sdb,num:2,zip:+p.zip");
              zeldebug_packageFinish();
            }));
  EXPECT_EQ((std::set<std::string>{"a.c", "b.c", "assembler-2.out"}), zipNames(gScratch + "/p.zip"));
  // The owner (trace name equal to the package name, "orvik" by default) packs the shared log.
  ASSERT_EQ(0, inChild("orvik", [] {
              zeldebug_parseOptions("--zeldebug=on,out:+shared.log,zip:+p.zip");
              zeldebug_packageFinish();
            }));
  EXPECT_EQ((std::set<std::string>{"a.c", "b.c", "assembler-2.out", "shared.log"}), zipNames(gScratch + "/p.zip"));
  // The owner traced nothing itself, so the packed log holds just the line the parser appended.
  EXPECT_EQ("from parser\n", zipRead(gScratch + "/p.zip", "shared.log"));
  EXPECT_TRUE(unzipAccepts(gScratch + "/p.zip"));

  // Appending to something that is not an archive must leave it byte for byte as it was. The child
  // still exits with 0, so the failure is a message and not fatal.
  writeFile(gScratch + "/notzip.zip", "not an archive");
  ASSERT_EQ(0, inChild("orvik", [] {
              zeldebug_parseOptions("--zeldebug=zip:+notzip.zip");
              zeldebug_packageAdd("a.c");
            }));
  EXPECT_EQ("not an archive", readFile(gScratch + "/notzip.zip"));
  EXPECT_NE(std::string::npos, errText().find("Unable to open package zip file (notzip.zip) for reading to append \"a.c\""));
}

// A fatal report ends the program through cleanExit, which still packs the log.
TEST_F(Zeldebug, FatalReportStillFinishesThePackage) {
  int status = inChild("parser", [] {
    zeldebug_parseOptions("--zeldebug=on,alerts,zip:pkg.zip");
    zeldebug_tracef("p.c", 3, "before the report");
    // The type "F" makes the report fatal, and "alerts" copies its text into the log. The packed
    // log must therefore hold both the earlier trace line and the report, in spite of the sudden
    // end.
    alert_typed(999, "F", "stop here");
    result("returned");
  });
  EXPECT_EQ(1, status);
  EXPECT_EQ("(missing)", results());
  const std::string zip = gScratch + "/pkg.zip";
  EXPECT_TRUE(unzipAccepts(zip));
  const std::string log = zipRead(zip, "parser-1.out");
  EXPECT_NE(std::string::npos, log.find(prefix("p.c:3") + "before the report\n")) << log;
  EXPECT_NE(std::string::npos, log.find("ALERT> ")) << log;
  EXPECT_NE(std::string::npos, log.find("stop here")) << log;
}

TEST_F(Zeldebug, MasterListsWrittenBeforeTheLogIsPacked) {
  ASSERT_EQ(0, inChild("romgen", [] {
              zeldebug_parseOptions("--zeldebug=adt,zip:m.zip");
              // The vector and the hash table are left alive on purpose, so that the master lists
              // have something to show when the package is finished.
              Vector *v = vec_new();
              vec_add(v, "x");
              hash_new(5, hash_string, hash_stringCompare);
              zeldebug_packageFinish();
            }));
  const std::string log = zipRead(gScratch + "/m.zip", "romgen-1.out");
  size_t h = log.find("# Hash Table Master List:"), s = log.find("# Skiplist Master List:"),
         v = log.find("# Living Vector Master List:");
  EXPECT_NE(std::string::npos, h) << log;
  EXPECT_NE(std::string::npos, v) << log;
  EXPECT_LT(h, v);
  // The skiplist section may be absent; if it is there, it must stand between the other two.
  if (s != std::string::npos) {
    EXPECT_LT(h, s);
    EXPECT_LT(s, v);
  }
  // The packed copy equals the file on disk, so nothing was added to the log after it had been
  // packed.
  EXPECT_EQ(readFile(gScratch + "/romgen-1.out"), log);
}

// The debugger is replaced by a stand-in that records its arguments and command
// file and then runs the program given after "--".
TEST_F(Zeldebug, LaunchUnderTheDebugger) {
  const std::string fake = std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/zeldebug/fake-lldb";
  setenv("ZDB_FAKE_LLDB_LOG", (gScratch + "/lldb").c_str(), 1);
  ASSERT_EQ(0, inChild("driver", [&] {
              zeldebug_setDebuggerPath(fake.c_str());
              // The set names SH and the program is /bin/sh, so the match ignores case and the
              // directory.
              zeldebug_parseOptions("--zeldebug=debug:SH:other");
              Vector *argv = vec_new();
              vec_add(argv, "sh");
              vec_add(argv, "-c");
              vec_add(argv, "exit 3");
              result(std::to_string(zeldebug_launchDebugger("/bin/sh", argv, 0)).c_str());
              // The size is reported to show that the launch leaves the caller's vector with its
              // three arguments.
              result(std::to_string(vec_size(argv)).c_str());
              vec_destroy(argv);
              // Not in the set: started directly.
              result(std::to_string(zeldebug_launchDebugger("/bin/true", nullptr, 0)).c_str());
            }));
  EXPECT_EQ("3\n3\n0\n", results());
  const std::string args = readFile(gScratch + "/lldb.args");
  // The first line is "-s" and its newline, three characters, so the file name starts at 3 and
  // ends before the next newline. In "-s\n/tmp/zelXab\n" that newline is at 14, and 14 - 3 gives
  // the 11 characters of the name.
  const std::string cmdFile = args.substr(3, args.find('\n', 3) - 3);
  // The program's full path takes the place of the first argument "sh"; the others follow
  // unchanged.
  EXPECT_EQ("-s\n" + cmdFile + "\n--\n/bin/sh\n-c\nexit 3\n", args);
  EXPECT_EQ(0u, cmdFile.rfind("/tmp/zelX", 0)) << cmdFile;
  EXPECT_FALSE(exists(cmdFile));  // removed after the run
  EXPECT_EQ("break set --name db_assert\nbreak set --name main\nbreak command add 2\nexpr gInDebugger=1\nDONE\nrun",
            readFile(gScratch + "/lldb.cmds"));
  // A single call is on record for two launches, which shows that /bin/true went past the
  // debugger.
  EXPECT_EQ("call\n", readFile(gScratch + "/lldb.calls"));

  // The force flag needs no debugger set; a missing debugger is reported once and the child runs directly.
  unlink((gScratch + "/lldb.args").c_str());
  unlink((gScratch + "/result.txt").c_str());
  ASSERT_EQ(0, inChild("driver", [&] {
              zeldebug_setDebuggerPath(fake.c_str());
              // No option has been parsed yet, so the last argument alone brings in the debugger.
              // The 1 in the results is the exit status of /bin/false, passed on through it.
              result(std::to_string(zeldebug_launchDebugger("/bin/false", nullptr, 1)).c_str());
              zeldebug_setDebuggerPath((gScratch + "/no-lldb").c_str());
              zeldebug_parseOptions("--zeldebug=debug:true");
              result(std::to_string(zeldebug_launchDebugger("/bin/true", nullptr, 0)).c_str());
              result(std::to_string(zeldebug_launchDebugger("/bin/true", nullptr, 0)).c_str());
            }));
  EXPECT_EQ("1\n0\n0\n", results());
  EXPECT_EQ("-s\n", readFile(gScratch + "/lldb.args").substr(0, 3));
  EXPECT_NE(std::string::npos, readFile(gScratch + "/lldb.args").find("\n--\n/bin/false\n"));
  const std::string err = errText();
  const std::string warn = "Debugger \"" + gScratch + "/no-lldb\" is not available";
  ASSERT_NE(std::string::npos, err.find(warn)) << err;
  // Searching again from just after the first match shows that the second launch did not repeat
  // the warning.
  EXPECT_EQ(std::string::npos, err.find(warn, err.find(warn) + 1)) << err;
}

// Files the library opens are close-on-exec: a child program sees neither the
// trace log nor an HTML page.  The debugger command file is a registered
// temporary file, so a terminate signal during the run removes it.
TEST_F(Zeldebug, ChildrenInheritNoStreamsAndSignalsRemoveTheCommandFile) {
  const std::string fake = std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/zeldebug/fake-lldb";
  setenv("ZDB_FAKE_LLDB_LOG", (gScratch + "/lldb").c_str(), 1);
  unlink((gScratch + "/lldb.args").c_str());
  int status = inChild("driver", [&] {
    zeldebug_setDebuggerPath(fake.c_str());
    zeldebug_parseOptions("--zeldebug=on,debug:SH");
    // The page is left open on purpose, like the trace log, so that the listing made by the next
    // program would show it if it were inherited.
    HTML_open((gScratch + "/page.html").c_str(), "t", "", nullptr);
    const char *ls[] = {"/bin/sh", "-c", "ls -l /proc/$$/fd >fds.txt", nullptr};
    osdep_runCommand("/bin/sh", ls);
    // Has to come before the launch: without the handlers the signal would simply end the process
    // and the command file would remain.
    osdep_installSignals();
    Vector *argv = vec_new();
    vec_add(argv, "sh");
    vec_add(argv, "-c");
    vec_add(argv, "kill -TERM $PPID");
    zeldebug_launchDebugger("/bin/sh", argv, 0);
    // Not reached when the signal works. If it did nothing, the status would be 0 and the check
    // for 15 would fail.
    _exit(0);
  });
  EXPECT_EQ(15, status);
  const std::string fds = readFile(gScratch + "/fds.txt");
  // The shell's own output file must be in the listing. This shows that the listing worked,
  // without which the two searches that must find nothing would prove nothing.
  EXPECT_NE(std::string::npos, fds.find("fds.txt")) << fds;
  EXPECT_EQ(std::string::npos, fds.find("page.html")) << fds;
  EXPECT_EQ(std::string::npos, fds.find(".out")) << fds;
  const std::string args = readFile(gScratch + "/lldb.args");
  // Checked before the name is cut out, because the offset 3 below relies on this first line.
  ASSERT_EQ(0u, args.rfind("-s\n", 0)) << args;
  const std::string cmdFile = args.substr(3, args.find('\n', 3) - 3);
  EXPECT_EQ(0u, cmdFile.rfind("/tmp/zelX", 0)) << cmdFile;
  EXPECT_FALSE(exists(cmdFile));
}

}  // namespace
