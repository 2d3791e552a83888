// Message lookup, per-message states, layouts, templates and limits, seen
// through the output hook; exits are checked in child processes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "alert.h"
#include "vector.h"
#include "testmsgs.h"
#include "testutil.h"
#include "zeldebug.h"

// This program's own built-in table (it takes the place of the generated
// one), so that the expectations below do not depend on the English texts.
#define TEST_DB                                                 \
  "# Test message database\n"                                   \
  "1\tM\ttoo many errors (%u)\n"                                \
  "3\tM\tmalformed error information on line * in file *\n"    \
  "100\tE\tbad thing %s at %d\n"                                \
  "101\t0\tplain warning %s\n"                                  \
  "102\t-1\tquiet warning\n"                                    \
  "103\tM\tnote %s\n"                                           \
  "104\tF\tfatal %s\n"                                          \
  "105\t3\tlevel three warning\n"                               \
  "106\tE\terrno says %m here\n"                                \
  "107\tE\tno args\n"                                           \
  "200\tE\tbase %s\n"                                           \
  "201\t0\tbase warning\n"                                      \
  "202\tE\tbase %d and %s\n"                                    \
  "203\tE\tbase plain\n"                                        \
  "204\tE\tbase %s\n"                                           \
  "205\tE\tbase %ld\n"                                          \
  "296\tF\tout of memory\n"
ORVIK_TEST_MSG_TABLE(TEST_DB);

namespace {

const char kNoDesc[] = "An error, warning or message was generated, but no description is available";

std::vector<std::string> gLines;
void capture(const char *line) { gLines.push_back(line); }

using testutil::readFile;
using testutil::writeFile;

// Every process (death-test children included) works in a fresh, empty
// directory of its own, so no stray en_msgs.txt is found there; it goes at
// exit, which is also how the children end.
char gDir[] = "/tmp/alert_testXXXXXX";
void removeWorkDir() {
  std::error_code ec;
  std::filesystem::remove_all(gDir, ec);
}

class WorkDir : public ::testing::Environment {
 public:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_NE(mkdtemp(gDir), nullptr);
    atexit(removeWorkDir);
    dir_ = gDir;
    ASSERT_EQ(chdir(gDir), 0);
  }
  std::string dir_;
};
WorkDir *gWorkDir = static_cast<WorkDir *>(::testing::AddGlobalTestEnvironment(new WorkDir));

class Alert : public ::testing::Test {
 protected:
  void SetUp() override {
    alert_setOutputHook(capture);
    alert_setErrorLimit(1000000);  // the errors of all tests of one process stay below it
    alert_setPosition(nullptr, nullptr, nullptr, nullptr);
    alert_setFormatMode(0);
    alert_setWarnLevel(0);
    alert_setState(0, 5);  // each test's states are popped again
    gLines.clear();
  }
  void TearDown() override {
    alert_setState(0, 6);
    alert_setPreReportHook(nullptr);
    alert_setOutputHook(nullptr);
  }
  std::string take() {
    std::string all;
    for (auto &l : gLines) all += l;
    gLines.clear();
    return all;
  }
};

TEST_F(Alert, FixedLayout) {
  uint32_t line = 12;
  struct Case {
    const char *file;
    const uint32_t *line;
    std::function<int()> report;
    const char *want;
  } cases[] = {
      {"a.c", &line, [] { return alert_msg(100, "x", 5); }, "a.c: 12: (100) bad thing x at 5\n"},
      {"a.c", &line, [] { return alert_msg(101, "w"); }, "a.c: 12: (101) plain warning w (warning)\n"},
      {"a.c", &line, [] { return alert_msg(103, "n"); }, "a.c: 12: note n\n"},
      {"a.c", &line, [] { return alert_assertMsg(100, "x", 5); }, "Non line specific message: (100) bad thing x at 5\n"},
      {"a.c", &line, [] { return alert_msg(999); }, "a.c: 12: (999) An error, warning or message was generated, but no description is available\n"},
      {"", &line, [] { return alert_msg(100, "x", 5); }, "12: (100) bad thing x at 5\n"},
      {nullptr, nullptr, [] { return alert_msg(101, "w"); }, "(101) plain warning w (warning)\n"},
      {nullptr, &line, [] { return alert_assertMsg(103, "n"); }, "note n\n"},
  };
  for (auto &c : cases) {
    alert_setPosition(c.file, c.line, nullptr, nullptr);
    EXPECT_EQ(c.report(), 1) << c.want;
    EXPECT_EQ(take(), c.want);
  }
}

TEST_F(Alert, WarningThresholdHidesOnlyWarnings) {
  EXPECT_EQ(alert_msg(102), 0);  // level -1 below the default 0
  EXPECT_EQ(take(), "");
  alert_setWarnLevel(-9);
  EXPECT_EQ(alert_msg(102), 1);
  EXPECT_EQ(take(), "(102) quiet warning (warning)\n");

  alert_setWarnLevel(4);
  EXPECT_EQ(alert_msg(105), 0);
  EXPECT_EQ(alert_setWarnLevel(3), 4);
  EXPECT_EQ(alert_msg(105), 1);
  EXPECT_EQ(take(), "(105) level three warning (warning)\n");

  alert_setWarnLevel(100);
  EXPECT_EQ(alert_msg(103, "m"), 1);
  EXPECT_EQ(alert_msg(107), 1);
  EXPECT_EQ(alert_typed(9, "E", "typed error"), 1);
  EXPECT_EQ(alert_typed(9, "M", "typed message"), 1);
  EXPECT_EQ(alert_typed(9, "99", "typed warning"), 0);
  EXPECT_EQ(take(), "note m\n(107) no args\n(9) typed error\ntyped message\n");
}

TEST_F(Alert, TemplatesExpandEveryPlaceholder) {
  unsetenv("MRB_ERR_FORMAT");
  unsetenv("MRB_WARN_FORMAT");
  unsetenv("MRB_MSG_FORMAT");
  zeldebug_setTraceName("alert test");
  uint32_t line = 7;
  uint64_t start = 100, cur = 104;
  alert_setPosition("t.c", &line, &start, &cur);
  alert_setFormats("[%a|%f|%l|%c|%n|%s|%m|%%|%q]%", "W<%n:%s>", nullptr);
  alert_setFormatMode(1);

  errno = ENOENT;
  alert_msg(100, "x", 5);
  alert_msg(101, "w");
  alert_msg(103, "n");
  errno = 0;
  alert_assertMsg(107);
  EXPECT_EQ(take(),
            "[alert test|t.c|7|4|100|bad thing x at 5|No such file or directory|%|q]\n"
            "W<101:plain warning w>\n"
            "t.c: 7: note n\n"
            "[alert test|Non line specific message||4|107|no args|Success|%|q]\n");

  // The environment wins over the program's templates; no position and no
  // file still names the position in %f.
  setenv("MRB_WARN_FORMAT", "env %s", 1);
  alert_setFormats(nullptr, "W<%s>", nullptr);
  alert_setPosition(nullptr, nullptr, nullptr, nullptr);
  alert_msg(101, "w");
  alert_msgOnceNoLine(103, "q");
  unsetenv("MRB_WARN_FORMAT");
  alert_setFormats(nullptr, nullptr, nullptr);
  alert_setPosition("t.c", &line, nullptr, nullptr);
  alert_msg(100, "x", 5);
  alert_msg(101, "w");
  EXPECT_EQ(take(),
            "env plain warning w\n"
            "Non line specific message: : note q\n"
            "t.c: 7: (100) bad thing x at 5 (error)\n"
            "t.c: 7: (101) plain warning w (warning)\n");
  alert_setFormatMode(0);
}

TEST_F(Alert, SystemErrorTextInMessages) {
  errno = EACCES;
  alert_msg(106);
  EXPECT_EQ(errno, EACCES);
  errno = 0;
  alert_msg(106);
  EXPECT_EQ(take(), "(106) errno says Permission denied here\n(106) errno says  here\n");
}

TEST_F(Alert, StateListsSuppressByKind) {
  struct Case {
    const char *list;
    int printed100, printed101, printed103, printed105;
  } cases[] = {
      {"101,100:off", 0, 0, 1, 1},
      {"100", 1, 1, 1, 1},  // state 1 leaves errors alone
      {"103,105", 1, 1, 0, 0},
      {"0", 1, 0, 0, 0},    // every warning and plain message
      {"0,100:off", 1, 0, 0, 0},
      {"", 1, 1, 1, 1},
  };
  for (auto &c : cases) {
    alert_setState(0, 5);
    alert_parseStateList(c.list);
    EXPECT_EQ(alert_msg(100, "x", 1), c.printed100) << c.list;
    EXPECT_EQ(alert_msg(101, "w"), c.printed101) << c.list;
    EXPECT_EQ(alert_msg(103, "n"), c.printed103) << c.list;
    EXPECT_EQ(alert_msg(105), c.printed105) << c.list;
    alert_setState(0, 6);
  }
}

// A push with numbers set, as a push and one call per number give it: the
// same list pushed again over changed states, or a changed list, is made anew.
TEST_F(Alert, PushStatesSetsTheListOverTheCurrentStates) {
  Vector *list = vec_new();
  vec_add(list, (void *)(uintptr_t)100);
  vec_add(list, (void *)(uintptr_t)2500);
  alert_setState(105, 1);
  for (int round = 0; round < 2; round++) {
    alert_pushStates(list, 4);
    EXPECT_EQ(alert_getState(100), 4u);
    EXPECT_EQ(alert_getState(2500), 4u);
    EXPECT_EQ(alert_getState(105), 1u);
    EXPECT_EQ(alert_getState(101), 0u);
    EXPECT_EQ(alert_msg(100, "x", 1), 0);
    alert_setState(0, 6);
    EXPECT_EQ(alert_getState(100), 0u);
    EXPECT_EQ(alert_getState(2500), 0u);
  }
  alert_setState(105, 0);
  alert_setState(101, 2);
  alert_pushStates(list, 4);
  EXPECT_EQ(alert_getState(105), 0u);
  EXPECT_EQ(alert_getState(101), 2u);
  alert_setState(0, 6);
  vec_removeAll(list);
  vec_add(list, (void *)(uintptr_t)101);
  alert_pushStates(list, 3);
  EXPECT_EQ(alert_getState(100), 0u);
  EXPECT_EQ(alert_getState(101), 3u);
  alert_setState(0, 6);
  EXPECT_EQ(alert_getState(101), 2u);
  vec_destroy(list);
}

TEST_F(Alert, StateStackAndConversions) {
  alert_setState(100, 4);
  alert_setState(0, 5);
  EXPECT_EQ(alert_getState(100), 4u);
  alert_setState(100, 0);
  EXPECT_EQ(alert_msg(100, "x", 1), 1);
  alert_setState(0, 6);
  EXPECT_EQ(alert_getState(100), 4u);
  EXPECT_EQ(alert_msg(100, "x", 1), 0);
  alert_setState(100, 9);  // ignored
  EXPECT_EQ(alert_getState(100), 4u);

  // A cleared table keeps no old states in slots that are used again.
  alert_setState(50, 4);
  alert_setState(0, 8);
  alert_setState(60, 1);
  EXPECT_EQ(alert_getState(50), 0u);
  EXPECT_EQ(alert_getState(60), 1u);
  take();

  // Demoted error: a warning at the current threshold; promoted warning: an error.
  alert_setWarnLevel(5);
  alert_setState(100, 2);
  alert_setState(101, 3);
  EXPECT_EQ(alert_msg(100, "x", 1), 1);
  EXPECT_EQ(alert_msg(101, "w"), 1);
  EXPECT_EQ(take(), "(100) bad thing x at 1 (warning)\n(101) plain warning w\n");

  MessageRecord *r = alert_lookup(100);
  EXPECT_EQ(r->type, (uint32_t)ALERT_WARNING);
  EXPECT_EQ(r->level, 5);
  EXPECT_STREQ(r->text, "bad thing %s at %d");
  free(r);
}

TEST_F(Alert, OnceReportsPerPosition) {
  uint32_t line = 5;
  alert_setPosition("once.c", &line, nullptr, nullptr);
  EXPECT_EQ(alert_msgOnce(101, "a"), 1);
  EXPECT_EQ(alert_msgOnce(101, "a"), 0);
  EXPECT_EQ(alert_msgOnce(103, "b"), 1);  // another number
  line = 6;
  EXPECT_EQ(alert_msgOnce(101, "a"), 1);
  alert_setPosition("other.c", &line, nullptr, nullptr);
  EXPECT_EQ(alert_msgOnce(101, "a"), 1);
  EXPECT_EQ(alert_msgOnceNoLine(103, "c"), 1);
  EXPECT_EQ(alert_msgOnceNoLine(103, "c"), 0);
  EXPECT_EQ(take(),
            "once.c: 5: (101) plain warning a (warning)\n"
            "once.c: 5: note b\n"
            "once.c: 6: (101) plain warning a (warning)\n"
            "other.c: 6: (101) plain warning a (warning)\n"
            "Non line specific message: note c\n");

  // Hidden by the threshold, so not recorded: it prints once it is lowered.
  line = 9;
  alert_setWarnLevel(1);
  EXPECT_EQ(alert_msgOnce(101, "d"), 0);
  alert_setWarnLevel(0);
  EXPECT_EQ(alert_msgOnce(101, "d"), 1);
  EXPECT_EQ(alert_msgOnce(101, "d"), 0);
  EXPECT_EQ(take(), "other.c: 9: (101) plain warning d (warning)\n");
}

int gHookCalls;
TEST_F(Alert, HooksAndTypedReports) {
  gHookCalls = 0;
  alert_setPreReportHook([] { gHookCalls++; });
  EXPECT_NE(alert_getPreReportHook(), nullptr);
  alert_msg(103, "n");
  EXPECT_EQ(gHookCalls, 1);
  alert_msg(102);  // hidden: no hook call
  EXPECT_EQ(gHookCalls, 1);
  alert_typed(7, "e", "bad %s", "q");
  EXPECT_EQ(gHookCalls, 1);
  alert_typedText("M", "free %d", 3);
  EXPECT_EQ(gHookCalls, 2);
  EXPECT_EQ(alert_typed(8, "-3", "low"), 0);
  alert_typed(8, "2", "mid");
  alert_typed(8, "W", "other kind");
  EXPECT_EQ(take(), "note n\n(7) bad q\nfree 3\n(8) mid (warning)\n(8) other kind (warning)\n");
}

TEST_F(Alert, FreeTextContinuationAndLengthLimits) {
  alert_printf("hello %d", 1);
  alert_appendf(0, "a%d", 1);
  EXPECT_EQ(take(), "hello 1\n");
  alert_appendf(0, "b");
  alert_appendf(1, "c");
  alert_appendf(1, "d");
  EXPECT_EQ(take(), "\ta1bc\n\td\n");

  alert_printf("%s", std::string(9000, 'x').c_str());
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_EQ(gLines[0].size(), 8191u);
  EXPECT_EQ(gLines[0], std::string(8190, 'x') + "\n");
  take();

  // The text part holds 510 characters, number included.
  alert_msg(101, std::string(600, 'y').c_str());
  std::string text = "(101) plain warning ";
  text += std::string(510 - text.size(), 'y');
  EXPECT_EQ(take(), text + " (warning)\n");
}

TEST_F(Alert, OverrideFileSuppliesCheckedTexts) {
  std::string path = gWorkDir->dir_ + "/over.txt";
  writeFile(path,
            "# user texts\n"
            "200\tE\tover %s\n"
            "201 E   over warning\n"   // blanks after the first delimiter stay in the text
            "202\tM\tover %d only\n"   // fewer conversions: accepted; the type stays
            "203\tE\tover %s\n"        // more conversions than the built-in text
            "204\tE\tover %d\n"        // a different conversion
            "205\tE\tover %n\n"
            "206\tE\tonly in override\n"
            "200\tE\t\n"               // no text: dropped, the earlier 200 stays
            "\n"
            "20001\tE\ttoo big\n"
            "205\tZ\tbad kind %ld\n");  // unknown type: reported, text still used
  EXPECT_EQ(alert_loadMsgFile(path.c_str()), 1);
  std::string m;
  for (int n : {5, 6, 7, 9, 10, 11, 12})
    m += "Malformed error information on line " + std::to_string(n) + ", in file " + path + "\n\n";
  EXPECT_EQ(take(), m);
  EXPECT_STREQ(alert_msgFileName(), path.c_str());
  EXPECT_TRUE(alert_isValidMsgNum(205));
  EXPECT_FALSE(alert_isValidMsgNum(206));

  alert_msg(200, "x");
  alert_msg(201);
  alert_msg(202, 7, "unused");
  alert_msg(203);
  alert_msg(204, "x");
  alert_msg(205, 5L);
  alert_msg(206);
  EXPECT_EQ(take(),
            "(200) over x\n"
            "(201)   over warning (warning)\n"
            "(202) over 7 only\n"
            "(203) base plain\n"
            "(204) base x\n"
            "(205) bad kind 5\n"
            "(206) " + std::string(kNoDesc) + "\n");

  // The same file again is not read again; a missing one changes nothing.
  EXPECT_EQ(alert_loadMsgFile(path.c_str()), 1);
  EXPECT_EQ(alert_loadMsgFile((gWorkDir->dir_ + "/missing.txt").c_str()), 0);
  EXPECT_EQ(alert_loadMsgFile(nullptr), 0);
  EXPECT_EQ(take(), "");
  EXPECT_STREQ(alert_msgFileName(), path.c_str());

  // A newer override replaces the older one; a final blank line makes the
  // highest number 0.
  std::string second = gWorkDir->dir_ + "/second.txt";
  writeFile(second, "200\tE\tagain %s\n\n");
  EXPECT_EQ(alert_loadMsgFile(second.c_str()), 1);
  take();
  EXPECT_FALSE(alert_isValidMsgNum(1));
  alert_msg(200, "x");
  alert_msg(201);
  EXPECT_EQ(take(), "(200) again x\n(201) base warning (warning)\n");
}

TEST_F(Alert, BuiltinTableGoesToAPrivateTemporaryFile) {
  auto check = [](const char *p) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p).rfind("/tmp/zelX", 0), 0u) << p;
    struct stat st;
    ASSERT_EQ(lstat(p, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(readFile(p), TEST_DB);
  };
  std::string first = alert_findMsgFile();
  check(first.c_str());
  EXPECT_EQ(alert_findMsgFile(), first);  // reused while it is there

  ASSERT_EQ(unlink(first.c_str()), 0);
  std::string second = alert_findMsgFile();
  EXPECT_NE(second, first);  // gone: a new file under a new name
  check(second.c_str());

  // Something else in its place (here a link) is not reused or written through.
  const std::string other = testutil::makeTempFile();
  ASSERT_FALSE(other.empty());
  ASSERT_EQ(unlink(second.c_str()), 0);
  ASSERT_EQ(symlink(other.c_str(), second.c_str()), 0);
  std::string third = alert_findMsgFile();
  EXPECT_NE(third, second);
  check(third.c_str());
  EXPECT_EQ(readFile(other), "");
  unlink(second.c_str());
  unlink(other.c_str());
}

// ---- Exits and counts, each in a fresh process ----

class AlertDeathTest : public ::testing::Test {};

TEST_F(AlertDeathTest, ErrorLimit) {
  EXPECT_EXIT(
      {
        alert_setErrorLimit(20);
        for (int i = 0; i < 21; i++) alert_msg(107);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "^(\\(107\\) no args\n){20}too many errors \\(21\\)\n$");
  EXPECT_EXIT(
      {
        alert_setErrorLimit(0);
        alert_msg(107);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "^too many errors \\(1\\)\n$");
  EXPECT_EXIT(
      {
        alert_setErrorLimit(1);
        alert_typed(5, "E", "typed");
        alert_msg(107);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "^\\(5\\) typed\ntoo many errors \\(2\\)\n$");
}

TEST_F(AlertDeathTest, FatalEndsTheProgramWhateverTheThreshold) {
  EXPECT_EXIT(
      {
        alert_msg(104, "boom");
        exit(0);
      },
      ::testing::ExitedWithCode(1), "^\\(104\\) fatal boom\n$");
  EXPECT_EXIT(
      {
        alert_setWarnLevel(11);
        alert_typed(5, "F", "dead %s", "x");
        exit(0);
      },
      ::testing::ExitedWithCode(1), "^\\(5\\) dead x\n$");
  EXPECT_EXIT(
      {
        alert_setWarnLevel(11);
        alert_typed(6, "E", "err");
        exit(alert_errorsOccurred() ? 3 : 0);
      },
      ::testing::ExitedWithCode(3), "^\\(6\\) err\n$");
}

// alert_fatal ends the run whatever type the number has and whether or not
// it is shown: an error, a warning below the threshold, a disabled message.
TEST_F(AlertDeathTest, AlertFatalAlwaysEnds) {
  EXPECT_EXIT(
      {
        alert_fatal(104, "boom");
      },
      ::testing::ExitedWithCode(1), "^\\(104\\) fatal boom\n$");
  EXPECT_EXIT(
      {
        alert_fatal(100, "x", 7);
      },
      ::testing::ExitedWithCode(1), "^\\(100\\) bad thing x at 7\n$");
  EXPECT_EXIT(
      {
        alert_setWarnLevel(11);
        alert_fatal(101, "low");
      },
      ::testing::ExitedWithCode(1), "^$");
  EXPECT_EXIT(
      {
        alert_parseStateList("103");
        alert_fatal(103, "off");
      },
      ::testing::ExitedWithCode(1), "^$");
}

TEST_F(AlertDeathTest, ExitStatusRules) {
  struct Case {
    std::function<void()> run;
    int status;
    const char *output;
  } cases[] = {
      {[] { alert_msg(101, "w"); }, 0, "^\\(101\\) plain warning w \\(warning\\)\n$"},
      {[] { alert_setWarningsAsErrors(1); alert_msg(101, "w"); }, 3, "warning w"},
      {[] { alert_setWarningsAsErrors(1); alert_msg(102); }, 0, "^$"},  // hidden: not counted
      {[] { alert_setState(100, 2); alert_msg(100, "x", 1); }, 0, "^\\(100\\) bad thing x at 1 \\(warning\\)\n$"},
      {[] { alert_setState(101, 3); alert_msg(101, "w"); }, 3, "^\\(101\\) plain warning w\n$"},
      {[] { alert_parseStateList("100:off"); alert_msg(100, "x", 1); }, 0, "^$"},
      {[] { alert_msg(103, "n"); alert_printf("text"); }, 0, "^note n\ntext\n$"},
  };
  for (auto &c : cases) {
    EXPECT_EXIT(
        {
          c.run();
          exit(alert_errorsOccurred() ? 3 : 0);
        },
        ::testing::ExitedWithCode(c.status), c.output);
  }
}

// A database in the working directory is the primary table; its texts are
// used only where their conversions fit the built-in ones.
TEST_F(AlertDeathTest, WorkingDirectoryDatabase) {
  const char *db =
      "100\tE\tcwd %s at %d\n"
      "103\tM\tcwd note %d\n"
      "150\tQ\todd kind\n"
      "107\tE\t%s%s%s\n"
      "210\tE\tnew %s\n"
      "211\tE\tnew plain\n";
  EXPECT_EXIT(
      {
        writeFile("en_msgs.txt", db);
        alert_setWarnLevel(100);
        alert_msg(100, "x", 5);
        alert_msg(103, "n");
        alert_msg(150);
        alert_msg(107);
        alert_msg(210, "y");
        alert_msg(211);
        exit(0);
      },
      ::testing::ExitedWithCode(0),
      "^Malformed error information on line 2, in file en_msgs.txt\n\n"
      "Malformed error information on line 3, in file en_msgs.txt\n\n"
      "Malformed error information on line 4, in file en_msgs.txt\n\n"
      "Malformed error information on line 5, in file en_msgs.txt\n\n"
      "\\(100\\) cwd x at 5\n"
      "note n\n"
      "\\(150\\) odd kind \\(warning\\)\n"
      "\\(107\\) no args\n"
      "\\(210\\) An error, warning or message was generated, but no description is available\n"
      "\\(211\\) new plain\n$");
  // A record of unknown type is shown like a warning but never counted.
  EXPECT_EXIT(
      {
        writeFile("en_msgs.txt", db);
        alert_setWarningsAsErrors(1);
        alert_setOutputHook([](const char *) {});
        alert_msg(150);
        exit(alert_errorsOccurred() ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A database file read at run time changes texts only: the numbers of the
// built-in table keep its types and levels, so a fatal still ends the run and
// a warning stays a warning of its own level.
TEST_F(AlertDeathTest, FileCannotChangeTypes) {
  const char *db =
      "104\tM\tcwd fatal %s\n"
      "101\tE\tcwd warning %s\n"
      "105\t-5\tcwd level three\n";
  EXPECT_EXIT(
      {
        writeFile("en_msgs.txt", db);
        alert_setWarnLevel(1);
        alert_msg(105);
        alert_msg(101, "w");
        alert_msg(104, "x");
        exit(alert_errorsOccurred() ? 3 : 0);
      },
      ::testing::ExitedWithCode(1), "^\\(105\\) cwd level three \\(warning\\)\n\\(104\\) cwd fatal x\n$");
  EXPECT_EXIT(
      {
        std::string path = gWorkDir->dir_ + "/types.txt";
        writeFile(path, db);
        alert_loadMsgFile(path.c_str());
        alert_msg(101, "w");
        exit(alert_errorsOccurred() ? 3 : 0);
      },
      ::testing::ExitedWithCode(0), "^\\(101\\) cwd warning w \\(warning\\)\n$");
}

}  // namespace
