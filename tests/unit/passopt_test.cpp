// Pass start-up: words from stdin, an @file or argv; the common option rows,
// a pass's own rows before them, and words left to the pass.  Anything that
// ends the process or changes stderr runs in a child.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "alert.h"
#include "passopt.h"
#include "testutil.h"

namespace {

using testutil::ChildRun;
using V = std::vector<std::string>;

V wordsOf(int n, char **w) {
  V r;
  for (int i = 0; i < n; i++) r.push_back(w[i]);
  EXPECT_EQ(nullptr, w[n]);
  return r;
}

class PassoptTest : public testutil::ScratchTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
    passopt_reset();
    passopt.progName = "tpass";
  }
};

std::string gFile;

TEST_F(PassoptTest, WordsFromCommandFileStdinOrArgv) {
  std::string cmd = put("args.cmd", "-a \"two words\"\nin.c\n");
  std::string at = "@" + cmd;
  char *one[] = {(char *)"prog", at.data(), nullptr};
  char **w;
  EXPECT_EQ(4, passopt_readWords(2, one, &w));
  EXPECT_EQ((V{"tpass", "-a", "two words", "in.c"}), wordsOf(4, w));
  EXPECT_EQ(cmd, passopt.commandFile);

  // No arguments: stdin (not a terminal here, so no prompt).
  ASSERT_NE(nullptr, freopen(put("stdin.txt", "x y\n").c_str(), "r", stdin));
  char *none[] = {(char *)"prog", nullptr};
  EXPECT_EQ(3, passopt_readWords(1, none, &w));
  EXPECT_EQ((V{"tpass", "x", "y"}), wordsOf(3, w));

  // Anything else is argv itself, also a lone word without "@" and two "@" words.
  char *plain[] = {(char *)"prog", (char *)"in.c", nullptr};
  EXPECT_EQ(2, passopt_readWords(2, plain, &w));
  EXPECT_EQ(plain, w);
  char *twoAt[] = {(char *)"prog", at.data(), at.data(), nullptr};
  EXPECT_EQ(3, passopt_readWords(3, twoAt, &w));
  EXPECT_EQ(twoAt, w);
}

TEST_F(PassoptTest, MissingCommandFileIsFatal) {
  gFile = "@" + path("missing.cmd");
  ChildRun r = testutil::runInChild([] {
    char *argv[] = {(char *)"prog", gFile.data(), nullptr};
    char **w;
    passopt_readWords(2, argv, &w);
  });
  EXPECT_EQ(1, testutil::exitCode(r.status));
  EXPECT_NE(std::string::npos, r.err.find("(141)")) << r.err;
  EXPECT_NE(std::string::npos, r.err.find("missing.cmd")) << r.err;
}

// Every common row, seen through the state it leaves and the alert module.
TEST_F(PassoptTest, CommonRows) {
  struct Case {
    const char *word;
    bool (*check)();
  } cases[] = {
      {"--emax=3", [] { return passopt.errorLimit == 3 && passopt.errorLimitGiven; }},
      {"-W2", [] { return passopt.warnLevel == 2; }},
      {"-w-1", [] { return passopt.warnLevel == -1; }},
      {"-W!3", [] { return passopt.warnLevel == 0; }},
      {"-E3", [] { return passopt.formatMode == 3; }},
      {"-e0", [] { return passopt.formatMode == 0; }},
      {"-E", [] { return passopt.formatMode == -1; }},  // no effect unless the pass gives a mode
      {"--disl=104", [] { return alert_getState(104) == 1; }},
      {"--msgdisable=105:off", [] { return alert_getState(105) == 4; }},
      {"--zeldebug=assert:fatal", [] { return passopt.zeldebugSeen == 1; }},
  };
  for (const Case &c : cases) {
    passopt_reset();
    EXPECT_EQ(1, passopt_apply(nullptr, c.word)) << c.word;
    EXPECT_TRUE(c.check()) << c.word;
  }
  passopt.emptyEMode = 1;
  passopt_apply(nullptr, "-E");
  EXPECT_EQ(1, passopt.formatMode);

  // Words no common row takes are left to the pass.
  for (const char *w : {"--ver2", "--emax", "-Q", "--edfx=1", "--verbose", "in.c", "-"})
    EXPECT_EQ(0, passopt_apply(nullptr, w)) << w;
}

TEST_F(PassoptTest, CommonRowsThatPrintOrEnd) {
  // A message file that cannot be loaded is noted and the run goes on.
  gFile = path("none_msgs.txt");
  ChildRun r = testutil::runInChild([] { passopt_apply(nullptr, ("--edf=" + gFile).c_str()); }, 7);
  EXPECT_EQ(7, testutil::exitCode(r.status));
  EXPECT_EQ(0u, r.err.find("Could not open error description file " + gFile + "\n")) << r.err;

  // --ver ends the run through the pass's exit routine: 0, or 1 after an error.
  r = testutil::runInChild([] {
    passopt.exitFn = [](int status) { exit(40 + status); };
    passopt_apply(nullptr, "--ver");
  });
  EXPECT_EQ(40, testutil::exitCode(r.status));
  r = testutil::runInChild([] {
    passopt.exitFn = [](int status) { exit(40 + status); };
    alert_msg(168, "-Q");
    passopt_apply(nullptr, "--ver");
  });
  EXPECT_EQ(41, testutil::exitCode(r.status)) << r.err;

  // -E with a file name: stderr goes there, appended to.
  gFile = put("err.txt", "before\n");
  r = testutil::runInChild([] {
    passopt_apply(nullptr, ("-E" + gFile).c_str());
    fputs("after\n", stderr);
  });
  EXPECT_EQ("before\nafter\n", read(gFile));
  EXPECT_EQ("", r.err);

  // A file that cannot be opened: stderr stays, and it is fatal when required.
  gFile = path("no/dir/err.txt");
  r = testutil::runInChild([] {
    passopt_apply(nullptr, ("-E" + gFile).c_str());
    fputs("still here\n", stderr);
  });
  EXPECT_EQ("still here\n", r.err);
  r = testutil::runInChild([] {
    passopt.errorFileRequired = 1;
    passopt_apply(nullptr, ("-E" + gFile).c_str());
  });
  EXPECT_EQ(1, testutil::exitCode(r.status));
  EXPECT_NE(std::string::npos, r.err.find("(141)")) << r.err;
}

std::string gSeen;
void onLetter(const char *value, const char *word) { gSeen = std::string("own ") + value; }

// A pass's own table comes first: its rows override common ones, a row with
// no handler removes an option, and letter case counts only where asked.
TEST_F(PassoptTest, PassRowsComeFirst) {
  static const PassOptRow rows[] = {
      {"-W", PASSOPT_VALUE, passopt_onWarnAfterBang},
      {"--disl=", PASSOPT_VALUE, passopt_onDisableNumbers},
      {"--emax=", PASSOPT_VALUE, nullptr},
      {"-P", PASSOPT_CASE, onLetter},
      {"-dM", PASSOPT_WORD, onLetter},
      {nullptr, 0, nullptr},
  };
  auto both = [](const char *w) { return passopt_apply(rows, w) == 1; };
  EXPECT_TRUE(both("-W!3"));
  EXPECT_EQ(3, passopt.warnLevel);
  EXPECT_TRUE(both("--disl=110,x,,0,111"));
  EXPECT_EQ(1u, alert_getState(110));
  EXPECT_EQ(1u, alert_getState(111));
  EXPECT_FALSE(both("--emax=4"));
  EXPECT_EQ(10u, passopt.errorLimit);
  EXPECT_TRUE(both("-Pfile"));
  EXPECT_EQ("own file", gSeen);
  EXPECT_FALSE(both("-pfile"));
  EXPECT_TRUE(both("-dM"));
  EXPECT_EQ("own ", gSeen);
  EXPECT_FALSE(both("-dMx"));
}

}  // namespace
