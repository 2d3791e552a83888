// The option engine on a small table: word sources, input separation, the
// help shortcut, priorities, matching and the keyword parse.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "alert.h"
#include "htopt.h"
#include "mropt.h"
#include "testutil.h"

using testutil::runInChild;

namespace {

std::string gLog;
uint64_t gOpt, gStd;
int32_t gErrors, gFlagX;
const char *gElfArg;
uint32_t gPseudoRuns;

void onChip(OptionRecord *, const char *a) { gLog += std::string("chip(") + (a ? a : "") + ") "; }
void onDefine(OptionRecord *, const char *a) { gLog += std::string("D(") + (a ? a : "") + ") "; }
void onStop(OptionRecord *, const char *) { gLog += "stop "; }
void onPseudo(OptionRecord *) { gPseudoRuns++; }
void onValue(OptionRecord *, uint64_t v) { gLog += testutil::strprintf("value(%llx) ", (unsigned long long)v); }
void onFile(const char *name) { gLog += std::string("file(") + name + ") "; }
void onHelp(OptionRecord *, const char *text) { gLog += std::string("help(") + text + ") "; }

KeywordRecord optKeywords[] = {
    {0x101, "1", "level 1", nullptr, 0},
    {0x10201, "2", "level 2", nullptr, KW_DEFAULT},
    {0x1, "asm", nullptr, nullptr, 0},
    {0x2, "asmfile", nullptr, nullptr, 0},
    {0x4000, "elf", nullptr, &gElfArg, 0},
    {0, nullptr, nullptr, nullptr, 0}};
KeywordRecord stdKeywords[] = {{1, "c89;c90", nullptr, nullptr, KW_DEFAULT}, {2, "c99", nullptr, nullptr, 0},
                               {0, nullptr, nullptr, nullptr, 0}};

// Priorities: -1 runs first; the pseudo-option sits between chip and D.
OptionRecord gTable[] = {
    {1, "D", 1000, OPT_ARG_REQUIRED, OPT_HANDLER, (void *)onDefine, nullptr, nullptr, 0},
    {2, "opt", -1, OPT_ARG_OPTIONAL, OPT_KEYWORDS, &gOpt, optKeywords, nullptr, 0},
    {3, "std", -3, OPT_ARG_OPTIONAL, OPT_CHOICE, &gStd, stdKeywords, nullptr, 0},
    {4, "chip", 1990, OPT_ARG_REQUIRED, OPT_HANDLER, (void *)onChip, nullptr, nullptr, 0},
    {5, nullptr, 1985, 0, OPT_HANDLER, (void *)onPseudo, nullptr, nullptr, 0},
    {6, "errors", 1980, OPT_ARG_REQUIRED, OPT_NUMBER, &gErrors, nullptr, nullptr, 0},
    {7, "x", 1000, 0, OPT_FLAG, &gFlagX, nullptr, nullptr, 0},
    {8, "codeoffset", 1000, OPT_ARG_REQUIRED, OPT_VALUE, (void *)onValue, nullptr, nullptr, 0},
    {9, "stop", 2000, 0, OPT_HANDLER, (void *)onStop, nullptr, nullptr, 0},
    {10, "old", 1000, OPT_DEFUNCT, OPT_FLAG, &gFlagX, nullptr, nullptr, 0},
    {11, "halt", 1000, OPT_TERMINAL, OPT_HANDLER, (void *)onStop, nullptr, nullptr, 0},
    {0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0}};

std::string msgNumbers(const std::string &err) {
  std::string r;
  std::regex re("\\((\\d+)\\) ");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), re); it != std::sregex_iterator(); ++it)
    r += (r.empty() ? "" : " ") + (*it)[1].str();
  return r;
}

// Runs the table over the words in a child; "<trace> | <message numbers> | <exit code>".
std::string run(const std::vector<std::string> &args) {
  testutil::ChildRun r = runInChild([&] {
    for (OptionRecord *o = gTable; o->o_priority; o++) option_applyDefaults(o);
    htopt_setHelpHook(onHelp);
    std::vector<char *> argv{const_cast<char *>("prog")};
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int rc = process_option_table(gTable, (int)argv.size() - 1, argv.data(), onFile, "ORVIK");
    fprintf(stderr, "@@%sopt=%llx std=%llx errors=%d x=%d elf=%s pseudo=%u rc=%d@@", gLog.c_str(),
            (unsigned long long)gOpt, (unsigned long long)gStd, gErrors, gFlagX, gElfArg ? gElfArg : "-",
            gPseudoRuns, rc);
    fflush(stderr);
    exit(alert_errorsOccurred() ? 1 : 0);
  });
  std::smatch m;
  std::string trace = std::regex_search(r.err, m, std::regex("@@(.*)@@")) ? m[1].str() : "";
  return trace + " | " + msgNumbers(r.err) + " | " + std::to_string(testutil::exitCode(r.status));
}

class Htopt : public testutil::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    unsetenv("ORVIK_OPTIONS");
  }
  void TearDown() override {
    unsetenv("ORVIK_OPTIONS");
    ScratchDirTest::TearDown();
  }
};

const char *kDefaults = "opt=10201 std=1 errors=0 x=0 elf=- pseudo=1 rc=0";

struct Case {
  const char *env;   // ORVIK_OPTIONS, or null
  std::vector<std::string> args;
  std::string want;  // trace | messages | exit code
};

}  // namespace

TEST_F(Htopt, Table) {
  const std::string d = kDefaults;
  const Case cases[] = {
      // Two occurrences of a keyword set: the second extends the first.
      {nullptr, {"--opt=2", "--opt=+asm"}, "opt=10201 std=1 errors=0 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"--opt=asmfile"}, "opt=2 std=1 errors=0 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"--opt=+asmfile"}, "opt=10203 std=1 errors=0 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"--opt=all,-asm"}, "opt=fffffffffffffffe std=1 errors=0 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"--opt=none,default"}, "opt=10201 std=1 errors=0 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"--opt"}, "opt=0 std=1 errors=0 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"--OPT=elf:multilocs"}, "opt=4000 std=1 errors=0 x=0 elf=multilocs pseudo=1 rc=0 |  | 0"},
      // A sub-argument to a keyword without a buffer: warning 1313, keyword still taken.
      {nullptr, {"--opt=asm:x"}, "opt=1 std=1 errors=0 x=0 elf=- pseudo=1 rc=0 | 1313 | 0"},
      // A choice takes its first token only.
      {nullptr, {"--std=c99,c89"}, "opt=10201 std=2 errors=0 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"--std=c90"}, "opt=10201 std=1 errors=0 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      // Environment first, then the command line: Y wins.
      {"--chip=X", {"--chip=Y"}, "chip(X) chip(Y) " + d + " |  | 0"},
      {"'--chip=A B'", {}, "chip(A B) " + d + " |  | 0"},
      // Letter case of a one-letter name; options apply by priority, not in order.
      {nullptr, {"-dA=1", "--chip=C", "-DB"}, "chip(C) D(A=1) D(B) " + d + " |  | 0"},
      {nullptr, {"--x"}, d + " | 168 | 1"},
      {nullptr, {"-x"}, "opt=10201 std=1 errors=0 x=1 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"-chip"}, d + " | 168 | 1"},
      // An empty text after "=" is no argument.
      {nullptr, {"--errors="}, " | 924 | 1"},
      {nullptr, {"--errors=7"}, "opt=10201 std=1 errors=7 x=0 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"-", "--", "-x"}, "opt=10201 std=1 errors=0 x=1 elf=- pseudo=1 rc=0 |  | 0"},
      // Help shortcut: first word only; anywhere else an ordinary keyword parse.
      {nullptr, {"--opt=help", "--chip=Z"}, "help(--opt) opt=10201 std=1 errors=0 x=0 elf=- pseudo=0 rc=1 |  | 0"},
      {nullptr, {"-x", "--opt=help"}, " | 923 | 1"},
      // Inputs: taken out in order, handed over after the options; 1296 on a clash.
      {nullptr, {"a.c", "-x", "a.xml"}, "file(a.c) file(a.xml) opt=10201 std=1 errors=0 x=1 elf=- pseudo=1 rc=0 |  | 0"},
      {nullptr, {"a.c", "b/a.c"}, " | 1296 | 1"},
      {nullptr, {"a.c", "a.as"}, " | 1296 | 1"},
      {nullptr, {"a.c", "d/a.as"}, "file(a.c) file(d/a.as) " + d + " |  | 0"},
      {nullptr, {"d/a.parn", "d/a.parn"}, " | 1296 | 1"},
      {nullptr, {"d/a.parn", "e/a.parn"}, "file(d/a.parn) file(e/a.parn) " + d + " |  | 0"},
      // Argument rules and the other kinds.
      {nullptr, {"--chip"}, " | 924 | 1"},
      {nullptr, {"-xyz"}, " | 925 | 1"},
      {nullptr, {"--opt=zz"}, " | 923 | 1"},
      {nullptr, {"--codeoffset=1F00"}, "value(1f00) " + d + " |  | 0"},
      {nullptr, {"--codeoffset=zz"}, " | 928 | 1"},
      {nullptr, {"--old"}, "opt=10201 std=1 errors=0 x=1 elf=- pseudo=1 rc=0 | 1414 | 0"},
      // A terminal row stops the run: no later row, no unknown word, no file.
      {nullptr, {"--halt", "a.c", "--bogus"}, "stop opt=10201 std=1 errors=0 x=0 elf=- pseudo=1 rc=1 |  | 0"},
      {nullptr, {"@"}, " | 931 | 1"},
      {nullptr, {"@missing"}, " | 141 | 1"},
  };
  for (const Case &c : cases) {
    const std::string &want = c.want;
    if (c.env)
      setenv("ORVIK_OPTIONS", c.env, 1);
    else
      unsetenv("ORVIK_OPTIONS");
    std::string args;
    for (const std::string &a : c.args) args += a + " ";
    EXPECT_EQ(run(c.args), want) << "args: " << args;
  }
}

// A command file replaces the whole command line; its words are not expanded further.
TEST_F(Htopt, CommandFile) {
  put("cmd", "--chip=F  @other\n-x --bogus\n");
  EXPECT_EQ(run({"--chip=ignored", "@cmd"}),
            "chip(F) file(@other) opt=10201 std=1 errors=0 x=1 elf=- pseudo=1 rc=0 | 168 | 1");
}

// The options file applies only when it is ours and nobody else may write it.
TEST_F(Htopt, OptionsFileOwnership) {
  const struct {
    mode_t mode;
    std::string want;
  } cases[] = {
      {0644, "chip(F) chip(C) " + std::string(kDefaults) + " |  | 0"},
      {0664, "chip(C) " + std::string(kDefaults) + " | 915 | 0"},
      {0646, "chip(C) " + std::string(kDefaults) + " | 915 | 0"},
  };
  for (const auto &c : cases) {
    std::string p = put(".ORVIK_OPTIONS", "--chip=F\r\n");
    ASSERT_EQ(chmod(p.c_str(), c.mode), 0);
    EXPECT_EQ(run({"--chip=C"}), c.want) << std::oct << c.mode;
  }
  unlink(path(".ORVIK_OPTIONS").c_str());
  ASSERT_EQ(symlink("elsewhere", path(".ORVIK_OPTIONS").c_str()), 0);
  EXPECT_EQ(run({"--chip=C"}), "chip(C) " + std::string(kDefaults) + " | 915 | 0");
}

// option_setValue makes single-bit keywords the defaults that "default" stands for.
TEST(Mropt, SetValueAndHelpers) {
  KeywordRecord kw[] = {{1, "a", nullptr, nullptr, KW_DEFAULT}, {2, "b", nullptr, nullptr, 0},
                        {3, "ab", nullptr, nullptr, 0}, {0, nullptr, nullptr, nullptr, 0}};
  uint64_t var = 0;
  OptionRecord rows[] = {{1, "k", 5, OPT_ARG_OPTIONAL, OPT_KEYWORDS, &var, kw, nullptr, 0},
                         {2, "long", 5, 0, OPT_FLAG, &var, nullptr, nullptr, 0},
                         {0, nullptr, 0, 0, 0, nullptr, nullptr, nullptr, 0}};
  option_setValue(&rows[0], 2);
  EXPECT_EQ(var, 2u);
  EXPECT_EQ(kw[0].k_flags, 0u);
  EXPECT_EQ(kw[1].k_flags, (uint64_t)KW_DEFAULT);
  EXPECT_EQ(kw[2].k_flags, 0u);
  var = 0;
  option_applyDefaults(&rows[0]);
  EXPECT_EQ(var, 2u);
  EXPECT_STREQ(option_displayName(&rows[0]), "-k");
  EXPECT_STREQ(option_displayName(&rows[1]), "--long");
  EXPECT_EQ(option_findByName(rows, "LONG"), &rows[1]);
  EXPECT_EQ(option_findById(rows, 2), &rows[1]);
  EXPECT_EQ(keyword_findByValue(kw, 3), &kw[2]);
  EXPECT_EQ(option_tableSize(rows), 2u);
}
