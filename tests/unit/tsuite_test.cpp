// The test-suite framework: the count of cases, the progress display of the
// three display modes, the XML report as XML readers and JUnit readers take
// it, the text report, and the reports' files.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testutil.h"
#include "tsuite.h"
#include "vector.h"

extern char **environ;

namespace {

std::string gOut;  // what the runner handed its output function
void capture(const char *text) { gOut += text; }

int passes(TestCase *) { return 0; }
int fails(TestCase *tc) {
  tsuite_addTestFail(tc, "check", "wrong", "the output");
  return 0;
}
int failsTwice(TestCase *tc) {
  tsuite_addTestFail(tc, "first type", "first message", "first output");
  tsuite_addTestFail(tc, "second type", "second message", "second output");
  tsuite_addTestDetail(tc, "first detail");
  tsuite_addTestDetail(tc, "second detail");
  return 1;
}
int sleeps50ms(TestCase *) {
  struct timespec nap = {0, 50 * 1000 * 1000};
  nanosleep(&nap, nullptr);
  return 0;
}

// Runs argv (found on PATH) with stdin from /dev/null; its exit status and stdout.
struct Tool {
  int status;
  std::string out;
};
Tool runTool(const std::vector<std::string> &args, const std::string &dir) {
  std::string outPath = dir + "/tool.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  Tool t{-1, ""};
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0 && waitpid(pid, &t.status, 0) == pid)
    t.status = testutil::exitCode(t.status);
  posix_spawn_file_actions_destroy(&fa);
  t.out = testutil::readFile(outPath);
  unlink(outPath.c_str());
  return t;
}

class TsuiteTest : public testutil::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    tsuite_reset();
    gOut.clear();
  }
  // A suite of cases given as group, name, function.
  struct Spec {
    const char *group, *name;
    TestFunction fn;
  };
  static TestSuite *suiteOf(const std::vector<Spec> &specs, const char *name = "S") {
    TestSuite *s = tsuite_new(name);
    for (const Spec &c : specs) tsuite_addtest(s, tsuite_newtest(c.group, c.name, c.fn, nullptr));
    return s;
  }
  static TestCase *at(TestSuite *s, uint32_t i) { return (TestCase *)vec_elementAt(s->tests, i); }
  std::string heading() const {
    return testutil::strprintf("%-15s %-70s %-7s %s\n", "GROUP", "TEST NAME", "RESULT", "TIME");
  }
};

TEST_F(TsuiteTest, EmptySuite) {
  TestSuite *s = tsuite_new("S");
  tsuite_setDisplayMode(4);
  EXPECT_EQ(-1, tsuite_run(s, capture));
  EXPECT_EQ("", gOut);
  EXPECT_EQ(-1, tsuite_writeJUnit(s, path("r.xml").c_str()));
  EXPECT_EQ("<missing>", read("r.xml"));
  EXPECT_EQ(0, tsuite_failDetails(s, path("r.txt").c_str()));
  EXPECT_EQ("Test suite S results. Total tests: 0; 0 failed\n\n" + heading(), read("r.txt"));
}

TEST_F(TsuiteTest, NullArguments) {
  TestSuite *s = tsuite_new("S");
  TestCase *tc = tsuite_newtest("g", "n", passes, nullptr);
  EXPECT_EQ(-1, tsuite_addtest(nullptr, tc));
  EXPECT_EQ(-1, tsuite_addtest(s, nullptr));
  TestSuite bare{};
  EXPECT_EQ(-1, tsuite_addtest(&bare, tc));
  EXPECT_EQ(0u, vec_size(s->tests));
  EXPECT_EQ(-1, tsuite_run(nullptr, capture));
  EXPECT_EQ(-1, tsuite_run(&bare, capture));
  EXPECT_EQ(1, tsuite_addtest(s, tc));
  EXPECT_EQ(-1, tsuite_writeJUnit(nullptr, path("r.xml").c_str()));
  EXPECT_EQ(-1, tsuite_writeJUnit(s, nullptr));
  EXPECT_EQ(-1, tsuite_writeJUnit(&bare, path("r.xml").c_str()));
  EXPECT_EQ(0, tsuite_failDetails(nullptr, path("r.txt").c_str()));
  EXPECT_EQ("<missing>", read("r.xml"));
  EXPECT_EQ("<missing>", read("r.txt"));
  tsuite_addTestFail(nullptr, "t", "m", "o");
  tsuite_addTestDetail(nullptr, "d");
  EXPECT_EQ(nullptr, makeTokenType(nullptr));
  EXPECT_EQ("", gOut);
}

TEST_F(TsuiteTest, CountIsTheNumberOfCases) {
  TestSuite *s = tsuite_new("S"), *other = tsuite_new("T");
  TestCase *a = tsuite_newtest("g", "a", passes, nullptr), *b = tsuite_newtest("g", "b", passes, nullptr);
  EXPECT_EQ(1, tsuite_addtest(s, a));
  EXPECT_EQ(1, tsuite_addtest(s, a));
  EXPECT_EQ(2, tsuite_addtest(s, b));
  EXPECT_EQ(2, tsuite_addtest(s, a));  // already there: the count stays
  EXPECT_EQ(2u, s->test_count);
  // A case may belong to a second suite, once.
  EXPECT_EQ(1, tsuite_addtest(other, b));
  EXPECT_EQ(2, tsuite_addtest(other, a));
  EXPECT_EQ(2, tsuite_addtest(other, b));
  EXPECT_EQ(2, tsuite_addtest(s, b));
  EXPECT_EQ((std::vector<uintptr_t>{(uintptr_t)a, (uintptr_t)b}), testutil::vecItems(s->tests));
  EXPECT_EQ((std::vector<uintptr_t>{(uintptr_t)b, (uintptr_t)a}), testutil::vecItems(other->tests));
}

TEST_F(TsuiteTest, LastFailureStays) {
  TestSuite *s = suiteOf({{"g", "twice", failsTwice}});
  EXPECT_EQ(1, tsuite_run(s, nullptr));
  TestCase *tc = at(s, 0);
  EXPECT_STREQ("second type", tc->failure_type);
  EXPECT_STREQ("second message", tc->failure_message);
  EXPECT_STREQ("second output", tc->failure_output);
  EXPECT_STREQ("second detail", tc->detail);
  EXPECT_EQ(1u, s->failure_count);
}

// What a terminal shows of text: a backspace moves back one column, every
// other character but a line feed overwrites the column it is written in.
// Trailing blanks are dropped.  (col -b cannot stand in: it takes a blank
// for a cursor movement, so a blanked character stays.)
std::string terminalView(const std::string &text) {
  std::string shown, line;
  size_t col = 0;
  for (char c : text) {
    if (c == '\n') {
      shown += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
      line.clear();
      col = 0;
    } else if (c == '\b') {
      col -= col > 0;
    } else {
      if (col == line.size()) line += c;
      else line[col] = c;
      col++;
    }
  }
  return shown + line;
}

// Mode 4 rewrites one line per group in place.  A tab in a name is erased as
// the four blanks it was shown as.
TEST_F(TsuiteTest, Mode4LeavesOneLinePerGroup) {
  TestSuite *s = suiteOf({{"docs", "first", passes}, {"docs", "sec\tond", passes}, {"docs", "third", passes}});
  tsuite_setDisplayMode(4);
  EXPECT_EQ(0, tsuite_run(s, capture));
  EXPECT_EQ(std::string::npos, gOut.find('\t'));
  EXPECT_TRUE(std::regex_search(gOut, std::regex("\bsec    ond - 33\\.33% complete, ETA 0hrs 0mins [0-9]+secs\b")));
  EXPECT_TRUE(std::regex_search(gOut, std::regex("\bthird - 66\\.67% complete, ETA 0hrs 0mins [0-9]+secs\b")));
  EXPECT_EQ("Starting test suite: S, 3 test(s):\n[           docs] pass\nComplete. Total tests: 3; 0 failed\n",
            terminalView(gOut));
}

// Mode 1 gives the group line, each further case and the result a line each;
// a skipped case shows nothing and counts neither as done nor as failed.
TEST_F(TsuiteTest, Mode1OneLinePerCase) {
  TestSuite *s = suiteOf({{"docs", "a", passes},
                          {"docs", "b", fails},
                          {"docs", "gone", nullptr},
                          {"build", "c", passes},
                          {"build", "d", passes}});
  tsuite_setDisplayMode(1);
  EXPECT_EQ(1, tsuite_run(s, capture));
  EXPECT_EQ(
      "Starting test suite: S, 5 test(s):\n"
      "[           docs] a\nb\nfail\n"
      "[          build] c\nd\npass\n"
      "Complete. Total tests: 5; 1 failed\n",
      gOut);
  EXPECT_EQ(nullptr, at(s, 2)->timer);
}

// Quiet, and any mode that is not 1 or 4: only the two direct texts.
TEST_F(TsuiteTest, OtherModesOnlyStartAndEnd) {
  for (int mode : {0, 2, 7}) {
    gOut.clear();
    TestSuite *s = suiteOf({{"docs", "a", passes}, {"build", "b", fails}});
    tsuite_setDisplayMode(mode);
    EXPECT_EQ(1, tsuite_run(s, capture));
    EXPECT_EQ("Starting test suite: S, 2 test(s):\nComplete. Total tests: 2; 1 failed\n", gOut) << mode;
  }
}

TEST_F(TsuiteTest, MakeTokenType) {
  struct {
    const char *in, *want;
  } cases[] = {
    {"a &amp; &lt; &gt; & <", "a &amp; &lt; &amp;gt; &amp; &lt;"},
    {"plain > \"quoted\" 'text'", "plain > \"quoted\" 'text'"},
    {"&lt &amp &", "&amp;lt &amp;amp &amp;"},
    {"<<&&", "&lt;&lt;&amp;&amp;"},
    {"", ""},
  };
  for (const auto &c : cases) EXPECT_STREQ(c.want, makeTokenType(c.in)) << c.in;
}

// One passing and one failing case, with texts XML cannot take as they
// stand: the report is well-formed and JUnit readers get back the texts.
TEST_F(TsuiteTest, JUnitReport) {
  static const char kMessage[] = "said \"x < y & z\"";
  static const char kOutput[] = "line ]]> end\x1b[0m\nnext";
  struct Local {
    static int fail(TestCase *tc) {
      tsuite_addTestFail(tc, "type <&>\"\tx", kMessage, kOutput);
      return 0;
    }
  };
  TestSuite *s = suiteOf({{"g", "ok", passes}, {"g", "bad \"one\" <&amp;>\xff \xc3\xa9", Local::fail}},
                         "S & \"co\"");
  EXPECT_EQ(1, tsuite_run(s, nullptr));
  std::string xml = path("r.xml");
  EXPECT_EQ(2, tsuite_writeJUnit(s, xml.c_str()));
  std::string text = read(xml);

  EXPECT_EQ(0, runTool({"xmllint", "--noout", xml}, dir).status) << text;
  EXPECT_EQ(0u, text.find("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<testsuite name=\"S &amp; &quot;co&quot;\" timestamp=\""));
  EXPECT_TRUE(std::regex_search(text, std::regex("timestamp=\"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z\" hostname=\"")));
  EXPECT_NE(std::string::npos, text.find("\" errors=\"0\" tests=\"2\" failures=\"1\" time=\""));
  // Text that needs no escaping is written as it stands.
  EXPECT_NE(std::string::npos, text.find(testutil::strprintf("\n\t<testcase time=\"%s\" name=\"ok\">\n\t</testcase>\n",
                                                             osd_timer_elapsedString(at(s, 0)->timer))));
  EXPECT_NE(std::string::npos, text.find("name=\"bad &quot;one&quot; &lt;&amp;>\xef\xbf\xbd \xc3\xa9\">"));
  EXPECT_NE(std::string::npos, text.find("<![CDATA[\nline ]]]]><![CDATA[> end\xef\xbf\xbd[0m\nnext]]></failure>\n\t</testcase>\n</testsuite>\n"));

  // Python's own reader, the one CI servers' JUnit plug-ins follow.
  std::string script = put("read.py",
                           "import json, sys\n"
                           "from junitparser import JUnitXml\n"
                           "s = JUnitXml.fromfile(sys.argv[1])\n"
                           "print(s.tests, s.failures, s.errors)\n"
                           "for c in s:\n"
                           "  for r in c.result:\n"
                           "    print(json.dumps([c.name, r._tag, r.type, r.message, r.text]))\n");
  Tool t = runTool({"/usr/bin/python3", script, xml}, dir);
  EXPECT_EQ(0, t.status) << t.out;
  EXPECT_EQ(
      "2 1 0\n"
      "[\"bad \\\"one\\\" <&>\\ufffd \\u00e9\", \"failure\", \"type <&>\\\"\\tx\", \"said \\\"x < y & z\\\"\", "
      "\"\\nline ]]> end\\ufffd[0m\\nnext\"]\n",
      t.out);
}

TEST_F(TsuiteTest, TextReport) {
  TestSuite *s = suiteOf({{"G", "N", nullptr}, {"docs", "ok", passes}, {"build", "gone", nullptr}});
  TestCase *tc = at(s, 0);
  tc->function = [](TestCase *c) {
    tsuite_addTestFail(c, "T", "M", "line 1\nline 2\n");
    tsuite_addTestDetail(c, "D");
    return 0;
  };
  EXPECT_EQ(1, tsuite_run(s, nullptr));
  EXPECT_EQ(1, tsuite_failDetails(s, path("r.txt").c_str()));
  auto secs = [&](uint32_t i) { return osd_timer_elapsedString(at(s, i)->timer); };
  EXPECT_EQ(nullptr, at(s, 2)->timer);
  EXPECT_EQ("Test suite S results. Total tests: 3; 1 failed\n\n" + heading() +
                testutil::strprintf("%-15s %-70s %-7s (%s)\n", "G", "N", "fail", secs(0)) +
                "----------G:N----------\n"
                "==> type: T\n"
                "==> message: M\n"
                "==> details: D\n"
                "<------Output-Start------>\n"
                "line 1\nline 2\n"
                "\n"
                "<------Output-End-------->\n"
                "\n" +
                testutil::strprintf("%-15s %-70s %-7s (%s)\n", "docs", "ok", "pass", secs(1)) +
                testutil::strprintf("%-15s %-70s %-7s (0.00)\n", "build", "gone", "skip"),
            read("r.txt"));
  // The skipped case is one in the XML report too.
  EXPECT_EQ(3, tsuite_writeJUnit(s, path("r.xml").c_str()));
  EXPECT_NE(std::string::npos,
            read("r.xml").find("\n\t<testcase time=\"0.00\" name=\"gone\">\n\t\t<skipped/>\n\t</testcase>\n"));
  EXPECT_EQ(0, runTool({"xmllint", "--noout", path("r.xml")}, dir).status);
  // Without message, detail and output only the type is listed.
  tsuite_addTestFail(tc, "T", nullptr, nullptr);
  tc->detail = nullptr;
  tsuite_failDetails(s, path("r.txt").c_str());
  EXPECT_NE(std::string::npos, read("r.txt").find("----------G:N----------\n==> type: T\n\n"));
}

// A case under a millisecond shows its CPU time, one that sleeps its wall
// time (50 ms and what a loaded machine adds), and the report the same.
TEST_F(TsuiteTest, CaseTimes) {
  TestSuite *s = suiteOf({{"t", "quick", passes}, {"t", "nap", sleeps50ms}});
  EXPECT_EQ(0, tsuite_run(s, nullptr));
  long double quick = osd_timer_elapsed(at(s, 0)->timer), nap = osd_timer_elapsed(at(s, 1)->timer);
  EXPECT_GT(quick, 0.0L);
  EXPECT_LT(quick, 0.5L);
  EXPECT_GE(nap, 0.05L);
  EXPECT_LT(nap, 0.5L);
  EXPECT_NEAR((double)(quick + nap), (double)s->total_time, 1e-12);
  tsuite_failDetails(s, path("r.txt").c_str());
  std::string r = read("r.txt");
  for (uint32_t i = 0; i < 2; i++)
    EXPECT_NE(std::string::npos, r.find(testutil::strprintf(" pass    (%s)\n", osd_timer_elapsedString(at(s, i)->timer))));
}

TEST_F(TsuiteTest, ReportPaths) {
  TestSuite *s = suiteOf({{"g", "ok", passes}});
  tsuite_run(s, nullptr);
  // A directory that does not exist: the text report goes to stderr.
  std::string nowhere = path("no/such/dir/r.txt");
  testutil::ChildRun run = testutil::runInChild([&] { exit(tsuite_failDetails(s, nowhere.c_str())); });
  EXPECT_EQ(0, testutil::exitCode(run.status));
  EXPECT_EQ(0u, run.err.find("Test suite S results. Total tests: 1; 0 failed\n\n" + heading()));
  EXPECT_EQ(-1, tsuite_writeJUnit(s, path("no/such/dir/r.xml").c_str()));

  // A symbolic link at the report's name is replaced, its target left alone.
  std::string victim = put("victim", "keep\n");
  for (const char *name : {"test_report.xml", "test_report.txt"}) {
    ASSERT_EQ(0, symlink(victim.c_str(), path(name).c_str()));
    if (std::string(name).ends_with(".xml"))
      EXPECT_EQ(1, tsuite_writeJUnit(s, path(name).c_str()));
    else
      EXPECT_EQ(0, tsuite_failDetails(s, path(name).c_str()));
    struct stat st;
    ASSERT_EQ(0, lstat(path(name).c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ("keep\n", read(victim));
    EXPECT_NE(std::string::npos, read(name).find("ok")) << name;
  }
}

// A write that fails (the file-size limit) leaves both old reports and no
// temporary; the text report then goes to stderr.
TEST_F(TsuiteTest, FailedWriteKeepsTheOldReports) {
  TestSuite *s = suiteOf({{"g", "ok", passes}});
  tsuite_run(s, nullptr);
  std::string xml = put("r.xml", "old\n"), txt = put("r.txt", "old\n");
  testutil::ChildRun run = testutil::runInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {16, 16};
    setrlimit(RLIMIT_FSIZE, &lim);
    _exit(tsuite_writeJUnit(s, xml.c_str()) == -1 && tsuite_failDetails(s, txt.c_str()) == 0 ? 0 : 3);
  });
  EXPECT_EQ(0, testutil::exitCode(run.status)) << run.err;
  EXPECT_EQ(0u, run.err.find("Test suite S results. Total tests: 1; 0 failed\n"));
  EXPECT_EQ("old\n", read(xml));
  EXPECT_EQ("old\n", read(txt));
  std::vector<std::string> names;
  DIR *d = opendir(dir.c_str());
  while (struct dirent *e = d ? readdir(d) : nullptr) names.push_back(e->d_name);
  if (d) closedir(d);
  EXPECT_EQ(4u, names.size());  // ".", "..", r.xml, r.txt
}

}  // namespace
