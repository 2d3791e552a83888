// Configuration database: reading (good and bad lines), lookups, the
// programming rules with their messages, warning rules, the #pragma config
// splitter, and the installed configuration-data and macro-map files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "alert.h"
#include "cfgdata.h"
#include "testmsgs.h"
#include "vector.h"

// This program's own built-in table: the texts the module must report.
#define TEST_DB                                                                                  \
  "# cfgdata test messages\n"                                                                    \
  "1\tM\ttoo many errors (%u)\n"                                                                 \
  "141\tF\tcan't open %s file \"%s\": %m\n"                                                      \
  "1234\t0\trule one fired\n"                                                                    \
  "1235\t0\trule two fired%s%s\n"                                                                \
  "1361\tE\tsyntax error in configuration argument\n"                                            \
  "1363\tE\tunknown configuration setting/register (%s = %s) used\n"                             \
  "1386\t0\tunable to determine the semantics of the configuration setting \"%s\" for register \"%s\"\n" \
  "1388\t0\tconfiguration setting/register of \"%s\" with 0x%lX will be truncated by 0x%lX\n"    \
  "1389\tE\tattempt to reprogram configuration %s \"%s\" with %s (is %s)\n"                      \
  "2258\tE\tSyntax error in \"%s\" line %u\n" \
  "2259\tE\tCMSG record (at %s:%u) references undefined CSETTING (%s)\n" \
  "2260\tE\tCMSG record (at %s:%u) references undefined CVALUE (%s)\n" \
  "4321\t0\trule from the bad file fired\n"
// Loads configuration data from small fixture files and from the staged installation, programs
// settings and registers by name, number or whole value, and compares the resulting state and
// messages with exact expected texts. Messages arrive through an output hook that fills a shared
// list; take() empties that list, so a check sees what was reported since the last one. The
// database is shared state as well: a test names a data file first and then queries or programs
// it. Runs that must end the process, or that switch the module off, happen in death-test
// children. The last two tests check the staged files against their own macro maps and against the
// device descriptions.
ORVIK_TEST_MSG_TABLE(TEST_DB);

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = ORVIK_SOURCE_DIR "/tests/fixtures/cfgdata/";
const std::string kEdge = kFixtures + "edge.cfgdata";

// Shared by the hook and by take(). Text left here by one step shows up in the next comparison,
// which is why even silent steps are followed by an EXPECT_EQ on take().
std::vector<std::string> gLines;
void capture(const char *line) { gLines.push_back(line); }
uint32_t gLine = 0;

// Joins the captured pieces and empties the list, so two calls in a row give the text and then an
// empty string. Call it once per step and compare the whole result.
std::string take() {
  std::string all;
  for (auto &l : gLines) all += l;
  gLines.clear();
  return all;
}

// A fresh position for each case, so once-per-position messages show again.
void nextPosition() {
  gLines.clear();
  // The new number makes the position differ from the one before. at() reads the same variable, so
  // the expected texts follow without a change.
  gLine++;
  alert_setOutputHook(capture);
  alert_setErrorLimit(1000000);
  alert_setPosition("t.c", &gLine, nullptr, nullptr);
}

// Uses gLine as it is now: with gLine at 7 the text starts "t.c: 7: ". Build the expected text
// after the last nextPosition() or SetUp(), and give the message its own newline.
std::string at(const std::string &text) { return "t.c: " + std::to_string(gLine) + ": " + text; }

// Tests with case tables call SetUp() by hand between cases to get an unprogrammed database, a
// fresh position and an empty message list. R, Q and S are fetched again on each such load, so a
// pointer copied from them earlier should not be used afterwards.
class Cfg : public ::testing::Test {
 protected:
  void SetUp() override {
    nextPosition();
    // Warning rules are off by default here, otherwise rule 1234 would add its line wherever a
    // test sets S to B. Tests of the rules switch them on after SetUp().
    cfg_set_ignore_cmsgs(1);
    cfg_set_filename(kEdge.c_str());
    ASSERT_TRUE(cfg_is_ready());
    ASSERT_EQ(take(), "");
    R = cfg_find_reg_by_name("R");
    Q = cfg_find_reg_by_name("Q");
    S = cfg_find_setting("S");
    ASSERT_TRUE(R && Q && S);
  }
  CfgRegister *R, *Q;
  CfgSetting *S;
};

// Checks the records as read, before anything is programmed. Alternative names such as RALT, SALT
// and BALT must lead to the very same records as the main names, hence the pointer comparisons.
TEST_F(Cfg, ReadAndLookedUp) {
  EXPECT_EQ(cfg_num_regs(), 3u);
  EXPECT_EQ(cfg_find_reg_by_name("RALT"), R);
  EXPECT_EQ(cfg_find_reg_by_addr(0x10), Q);
  EXPECT_EQ(cfg_find_reg_by_addr(0x11), nullptr);
  EXPECT_EQ(cfg_find_reg_by_name("r"), nullptr);  // case counts
  EXPECT_EQ(R->address, 1u);
  EXPECT_EQ(R->mask, 0xFFu);
  EXPECT_EQ(Q->defvalue, 0u);
  EXPECT_EQ(R->cr_state, (uint32_t)CFG_UNPROGRAMMED);
  EXPECT_EQ(cfg_find_setting("SALT"), S);
  EXPECT_EQ(cfg_reg_num_settings(R), 1u);
  EXPECT_EQ(cfg_reg_num_settings(Q), 0u);
  EXPECT_EQ(cfg_setting_num_values(S), 2u);
  EXPECT_STREQ(S->cs_description, "Setting S");
  CfgValue *B = cfg_find_value(S, "BALT");
  ASSERT_NE(B, nullptr);
  EXPECT_STREQ(B->cv_description, "Value B");
  // The number is the field's own value, not its place in the register: B is field 2, stored in R
  // as 08h.
  EXPECT_EQ(cfg_find_value_by_field(S, 2), B);
  EXPECT_EQ(cfg_find_value_by_field(S, 3), nullptr);
  EXPECT_STREQ(cfg_get_value_name(B), "B");
  // Nothing is programmed yet, so this is the field taken from the default of R: FFh has both bits
  // of S set, giving 3, a number that no value of S has.
  EXPECT_EQ(cfg_get_setting_value(S), 3u);
  // S covers bits 2 and 3 of R (mask 0Ch). Going down shifts right by two, 08h to 2, and going up
  // reverses it. The mask call limits 0Fh to the two bits the field has, 3.
  EXPECT_EQ(cfg_field_down(S, 0x08), 2u);
  EXPECT_EQ(cfg_field_up(S, 2), 0x08u);
  EXPECT_EQ(cfg_field_mask(S, 0x0F), 3u);

  std::vector<uint64_t> order;
  cfg_sort_regs();
  // cfg_next_reg() continues from a stored place and gives null at the end, so a walk has to start
  // with a rewind.
  cfg_rewind_regs();
  for (CfgRegister *r; (r = cfg_next_reg()) != nullptr;) order.push_back(r->address);
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 0x10, 0x20}));

  uint64_t n = 0;
  // The prefix picks the base: 0x is hex, a leading 0 is octal (017 is 15). The text must begin
  // with a digit, so a sign or a blank is refused, while trailing letters are ignored (9z gives
  // 9). The last text exceeds 64 bits and is refused instead of wrapping.
  struct Num {
    const char *text;
    bool ok;
    uint64_t value;
  } nums[] = {{"12", true, 12},  {"0x1F", true, 0x1F}, {"017", true, 15},   {"9z", true, 9},
              {"Z", false, 0},   {"-1", false, 0},     {" 1", false, 0},    {"99999999999999999999", false, 0}};
  for (auto &c : nums) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(cfg_parse_number(c.text, &n), c.ok);
    // n is shared by the cases and may still hold an earlier number after a refusal, so it is
    // compared on success alone.
    if (c.ok) {
      EXPECT_EQ(n, c.value);
    }
  }
}

TEST_F(Cfg, SettingsByNameAndNumber) {
  EXPECT_EQ(cfg_set_by_names("S", "B"), S);
  // The default FFh with the field 0Ch replaced by B's 08h: F3h | 08h = FBh.
  EXPECT_EQ(R->cr_value, 0xFBu);
  EXPECT_EQ(S->cs_state, (uint32_t)CFG_NAME);
  EXPECT_EQ(R->cr_state, (uint32_t)CFG_NAME);  // programmed through a setting
  EXPECT_EQ(cfg_set_by_names("S", "B"), S);
  EXPECT_EQ(take(), "");
  // The first value wins: a different one is reported, and both the register and the current value
  // stay at B. Repeating the same value, as above, is silent.
  cfg_set_by_names("S", "A");
  EXPECT_EQ(take(), at("(1389) attempt to reprogram configuration setting \"S\" with A (is B)\n"));
  EXPECT_EQ(R->cr_value, 0xFBu);
  EXPECT_STREQ(cfg_get_value_name(S->cs_current), "B");

  // Numbers are tried against the field values. 3 matches none, so it stays a literal, and the
  // register keeps FFh because 3 is also the default field. 5 is cut to 5 & 3 = 1, which is value
  // A, so the state is by name and the register becomes FFh with 04h in the field, F7h. Z is
  // neither a name nor a number and changes nothing.
  struct Case {
    const char *text;
    const char *lines;
    uint32_t state;
    uint64_t reg;
  } cases[] = {
      {"3", "(1386) unable to determine the semantics of the configuration setting \"S\" for register \"R\" (warning)\n",
       CFG_LITERAL, 0xFF},
      {"5", "(1388) configuration setting/register of \"S\" with 0x5 will be truncated by 0x3 (warning)\n", CFG_NAME,
       0xF7},
      {"Z", "(1363) unknown configuration setting/register (S = Z) used\n", CFG_UNPROGRAMMED, 0xFF},
      {"A", "", CFG_NAME, 0xF7},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    // Without the reload, the value of the case before would turn this one into a reprogramming
    // and give 1389 instead.
    SetUp();
    cfg_set_by_names("S", c.text);
    // An expected text of "" means no message; at("") would still give the bare position prefix.
    EXPECT_EQ(take(), c.lines[0] ? at(c.lines) : "");
    EXPECT_EQ(S->cs_state, c.state);
    EXPECT_EQ(R->cr_value, c.reg);
  }

  SetUp();
  EXPECT_EQ(cfg_set_by_names("T", "A"), nullptr);
  EXPECT_EQ(take(), at("(1363) unknown configuration setting/register (T = A) used\n"));
  cfg_set_by_names("SALT", "BALT");
  // The setting remembers the name it was last addressed by, and messages use that spelling. The
  // next call shows it, with the literal printed in hex and the current value under its
  // alternative name.
  EXPECT_STREQ(cfg_get_setting_name(S), "SALT");
  cfg_set_by_names("SALT", "3");
  EXPECT_EQ(take(), at("(1389) attempt to reprogram configuration setting \"SALT\" with 0x3 (is BALT)\n"));
}

TEST_F(Cfg, WholeRegisters) {
  // Too wide a value is a warning and not a refusal: 1FFh & FFh = FFh is stored and the call
  // returns 1. Giving FFh afterwards therefore counts as the same value, while FEh is refused with
  // 0.
  EXPECT_EQ(cfg_set_reg_value(Q, 0x1FF), 1);
  EXPECT_EQ(take(), at("(1388) configuration setting/register of \"Q\" with 0x1FF will be truncated by 0xFF (warning)\n"));
  EXPECT_EQ(Q->cr_value, 0xFFu);
  EXPECT_EQ(Q->cr_state, (uint32_t)CFG_LITERAL);
  EXPECT_EQ(cfg_set_reg_value(Q, 0xFF), 1);
  EXPECT_EQ(cfg_set_reg_value(Q, 0xFE), 0);
  EXPECT_EQ(take(), at("(1389) attempt to reprogram configuration register \"Q\" with 0xFE (is 0xFF)\n"));
  EXPECT_EQ(Q->cr_value, 0xFFu);

  // A whole value for R is also split into its settings. F7h & 0Ch = 04h is value A, so S is set
  // by name; F3h & 0Ch = 0 belongs to no value, so S becomes a literal. The register itself is a
  // literal in each case.
  struct Case {
    uint64_t value;
    uint32_t state;
    const char *lines;
  } cases[] = {
      {0xF7, CFG_NAME, ""},           // field 04h is value A
      {0xFF, CFG_UNPROGRAMMED, ""},   // field 0Ch is the default's field
      {0xF3, CFG_LITERAL,
       "(1386) unable to determine the semantics of the configuration setting \"S\" for register \"R\" (warning)\n"},
  };
  for (auto &c : cases) {
    SetUp();
    EXPECT_EQ(cfg_set_reg_value(R, c.value), 1);
    EXPECT_EQ(take(), c.lines[0] ? at(c.lines) : "");
    EXPECT_EQ(S->cs_state, c.state) << c.value;
    EXPECT_EQ(R->cr_value, c.value);
    EXPECT_EQ(R->cr_state, (uint32_t)CFG_LITERAL);
  }
  // Still the state of the last case, F3h, whose field is 0. Reordering the table would change
  // what this line sees.
  EXPECT_EQ(S->cs_literal, 0u);

  SetUp();
  EXPECT_EQ(cfg_set_reg_string(Q, "0x12"), 1);
  EXPECT_EQ(Q->cr_value, 0x12u);
  // A register takes numbers alone. The refused text is reported with the register's name in the
  // setting's place.
  EXPECT_EQ(cfg_set_reg_string(R, "high"), 0);
  EXPECT_EQ(take(), at("(1363) unknown configuration setting/register (R = high) used\n"));
  // A register with settings takes the new value and reports each contradicting setting.
  cfg_set_by_names("S", "B");
  EXPECT_EQ(cfg_set_reg_value(R, 0xF7), 1);
  EXPECT_EQ(take(), at("(1389) attempt to reprogram configuration setting \"S\" with A (is B)\n"));
  EXPECT_EQ(R->cr_value, 0xF7u);
}

// A literal stays inside its field: the other bits of the register keep their values.
TEST_F(Cfg, LiteralKeepsToItsField) {
  CfgRegister *W = cfg_find_reg_by_name("W");
  CfgSetting *F = cfg_find_setting("F");
  ASSERT_TRUE(W && F);
  // F is five bits wide starting at bit 1: FFh is cut to 1Fh and stored as 1Fh << 1 = 3Eh. No 1388
  // comes from this entry point, unlike from cfg_set_by_names(), as the empty take() at the end
  // shows.
  EXPECT_EQ(cfg_set_setting_literal(F, 0xFF), 1);
  EXPECT_EQ(W->cr_value, 0x3Eu);
  EXPECT_EQ(F->cs_literal, 0x1Fu);
  EXPECT_EQ(cfg_set_setting_literal(F, 0x1F), 1);  // the same literal again
  // An unknown value name gives 0 and no message here; the 1363 line seen in other tests comes
  // with cfg_set_by_names().
  EXPECT_EQ(cfg_set_setting_by_name(S, "NONE"), 0);
  EXPECT_EQ(cfg_set_setting_by_name(S, "A"), 1);
  EXPECT_EQ(take(), "");
}

TEST_F(Cfg, WarningRules) {
  cfg_set_ignore_cmsgs(0);
  cfg_set_by_names("S", "B");
  EXPECT_EQ(take(), at("(1234) rule one fired (warning)\n"));
  cfg_set_by_names("S", "B");
  // At a new position the silence below cannot come from the once-per-position filter, so it shows
  // that the rule itself has been used up. The call also clears the list, leaving just the next
  // set to be judged.
  nextPosition();
  cfg_set_by_names("S", "B");
  EXPECT_EQ(take(), "");  // reported once

  SetUp();  // the ignore flag is on again
  cfg_set_by_names("S", "B");
  EXPECT_EQ(take(), "");
  // A set made while rules are ignored does not use the rule up: the same value given again after
  // switching them on still fires it.
  cfg_set_ignore_cmsgs(0);
  cfg_set_by_names("S", "B");
  EXPECT_EQ(take(), at("(1234) rule one fired (warning)\n"));

  // F=X holds for X's field (2) given as a number, never for a literal that
  // only equals X's value as stored in the register (4).
  SetUp();
  cfg_set_ignore_cmsgs(0);
  cfg_set_by_names("F", "4");
  EXPECT_EQ(take(), at("(1386) unable to determine the semantics of the configuration setting \"F\" for register \"W\" (warning)\n"));
  SetUp();
  cfg_set_ignore_cmsgs(0);
  cfg_set_by_names("F", "2");  // the rule text's placeholders read empty texts
  EXPECT_EQ(take(), at("(1235) rule two fired (warning)\n"));
}

std::vector<std::pair<std::string, std::string>> gPairs;
// Makes std::string copies, so the pairs stay valid after the token vector is destroyed.
void onPair(const char *name, const char *value) { gPairs.emplace_back(name, value); }

TEST(PragmaConfig, SplitsIntoPairs) {
  nextPosition();
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // errors counts the 1361 lines. Tokens may split anywhere around "=", and a comma belongs to the
  // value. Two words without "=" give two errors, one for each word, and a name with "=" but no
  // value gives one error and no pair.
  struct Case {
    std::vector<const char *> tokens;
    Pairs pairs;
    int errors;
  } cases[] = {
      {{"S", "=", "B", "S2", "=", "OFF"}, {{"S", "B"}, {"S2", "OFF"}}, 0},
      {{"S", "B"}, {}, 2},
      {{"S=B"}, {{"S", "B"}}, 0},
      {{"S=", "B"}, {{"S", "B"}}, 0},
      {{"S", "=B,T=C"}, {{"S", "B,T"}}, 2},  // "=" where a name was expected; C left without "="
      {{"=S", "=", "B"}, {{"S", "B"}}, 1},
      {{"S==B"}, {{"S", "B"}}, 1},
      {{"S", "="}, {}, 1},
      {{}, {}, 0},
  };
  for (auto &c : cases) {
    Vector *v = vec_new();
    std::string shown;
    for (const char *t : c.tokens) {
      vec_add(v, t);
      shown += std::string(t) + " ";
    }
    SCOPED_TRACE(shown);
    gPairs.clear();
    cfg_parse_pragma(v, onPair);
    vec_destroy(v);
    EXPECT_EQ(gPairs, c.pairs);
    std::string want;
    // The cases run at one position, so two errors must give the same line twice: this error is
    // not subject to the once-per-position filter.
    for (int i = 0; i < c.errors; i++) want += at("(1361) syntax error in configuration argument\n");
    EXPECT_EQ(take(), want);
  }
}

TEST(CfgFile, BadLinesAreReportedAndSkipped) {
  nextPosition();
  std::string bad = kFixtures + "bad.cfgdata";
  cfg_set_filename(bad.c_str());
  EXPECT_EQ(cfg_num_regs(), 2u);
  std::string want;
  // These are line numbers in bad.cfgdata, in reading order. Adding or removing a line in that
  // fixture means changing this list and the 13 and 14 below.
  for (int line : {2, 3, 7, 8, 9, 10, 11}) want += at("(2258) Syntax error in \"" + bad + "\" line " + std::to_string(line) + "\n");
  want += at("(2259) CMSG record (at " + bad + ":13) references undefined CSETTING (T)\n");
  want += at("(2260) CMSG record (at " + bad + ":14) references undefined CVALUE (OFF)\n");
  EXPECT_EQ(take(), want);
  // LAST being present shows that reading went on past the rejected lines.
  ASSERT_NE(cfg_find_reg_by_name("LAST"), nullptr);
  EXPECT_EQ(cfg_find_reg_by_addr(2), nullptr);
  cfg_set_ignore_cmsgs(0);
  cfg_set_by_names("S", "ON");  // only the rule whose names were all found is kept
  EXPECT_EQ(take(), at("(4321) rule from the bad file fired (warning)\n"));
  // The flag outlives the test, so it is put back to the setting SetUp() uses.
  cfg_set_ignore_cmsgs(1);
}

TEST(CfgFile, MissingFileIsFatal) {
  // The threadsafe style starts the test binary anew for the child, so the database loaded by
  // earlier tests in this process plays no part.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child removes the hook first: EXPECT_EXIT matches what is written to stderr, and captured
  // text would not get there.
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        cfg_set_filename("/nonexistent/none.cfgdata");
        cfg_find_setting("S");
      },
      ::testing::ExitedWithCode(1),
      "\\(141\\) can't open configuration registers data file \"/nonexistent/none.cfgdata\": No such file or directory");
}

TEST(CfgFile, DisabledReadsNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Opening the missing file would end the run with fatal 141, so leaving with code 0 proves it
  // was not touched. Naming a good file afterwards must not switch the module on again. The
  // disabling happens in the child and does not reach the other tests.
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        cfg_set_filename("/nonexistent/none.cfgdata");
        cfg_disable();
        bool ok = !cfg_enabled() && !cfg_is_ready() && cfg_find_setting("S") == nullptr && cfg_num_regs() == 0 &&
                  cfg_find_reg_by_addr(1) == nullptr && cfg_next_reg() == nullptr;
        cfg_set_filename(kEdge.c_str());
        ok = ok && cfg_find_reg_by_name("R") == nullptr;
        fputs(ok ? "quiet\n" : "found something\n", stderr);
        exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "quiet");
}

// ---- the installed files ------------------------------------------------

const std::string kDat = ORVIK_STAGE "/nyx/dat/";

std::vector<fs::path> filesIn(const std::string &dir, const std::string &ext) {
  std::vector<fs::path> out;
  // With an error code a missing directory gives an empty list and no exception; the callers
  // decide whether that is a failure or a skip. Sorting is needed because directory order is
  // unspecified.
  std::error_code ec;
  for (auto &e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ext) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string lower(std::string s) {
  // tolower() is undefined for negative values, which a plain char can hold, hence the cast.
  for (auto &c : s) c = (char)tolower((unsigned char)c);
  return s;
}

TEST(InstalledFiles, LoadWithNoMessage) {
  std::vector<fs::path> files = filesIn(kDat + "cfgdata", ".cfgdata");
  ASSERT_FALSE(files.empty()) << "nothing staged in " << kDat << "cfgdata";
  for (auto &f : files) {
    SCOPED_TRACE(f.string());
    nextPosition();
    cfg_set_filename(f.c_str());
    ASSERT_TRUE(cfg_is_ready());
    EXPECT_EQ(take(), "");
    EXPECT_GT(cfg_num_regs(), 0u);
    cfg_rewind_regs();
    for (CfgRegister *r; (r = cfg_next_reg()) != nullptr;) {
      const char *rname = cfg_get_reg_name(r);
      ASSERT_NE(rname, nullptr);
      EXPECT_EQ(r->defvalue & ~r->mask, 0u) << rname;
      // Fails when two registers share an address, since the lookup can return just one of them.
      EXPECT_EQ(cfg_find_reg_by_addr(r->address), r) << rname;
      // Collects the masks of the settings seen so far: 03h then 0Ch is fine, but 06h after 03h
      // would share bit 02h and fail.
      uint64_t used = 0;
      for (uint32_t i = 0; i < cfg_reg_num_settings(r); i++) {
        CfgSetting *s = (CfgSetting *)vec_elementAt(cfg_reg_settings(r), i);
        const char *sname = cfg_get_setting_name(s);
        EXPECT_EQ(s->mask & ~r->mask, 0u) << sname;
        EXPECT_EQ(s->mask & used, 0u) << sname;  // settings do not overlap
        used |= s->mask;
        EXPECT_EQ(cfg_find_setting(sname), s) << sname << " is shadowed by an earlier setting";
        EXPECT_GT(cfg_setting_num_values(s), 0u) << sname;
        for (uint32_t j = 0; j < cfg_setting_num_values(s); j++) {
          CfgValue *v = (CfgValue *)vec_elementAt(s->cs_values, j);
          // Values are kept in register position, so they are compared with the setting's mask
          // directly, without shifting.
          EXPECT_EQ(v->value & ~s->mask, 0u) << sname << "=" << cfg_get_value_name(v);
        }
      }
    }

    // Every pair of the device's macro map names a setting and one of its values.
    fs::path map = fs::path(kDat) / "cfgmap" / f.filename().replace_extension(".cfgmap");
    std::ifstream in(map);
    ASSERT_TRUE(in) << map;
    std::string line;
    int pairs = 0;
    while (std::getline(in, line)) {
      size_t b = line.find_first_not_of(" \t\r");
      if (b == std::string::npos || line[b] == '#') continue;
      size_t colon = line.find(':'), eq = line.find('=');
      if (colon == std::string::npos) continue;  // a macro without settings
      ASSERT_NE(eq, std::string::npos) << line;
      // The part between ":" and "=" is taken as it stands, so blanks there would make the lookup
      // fail. The value loses its trailing white space, which includes the "\r" of files with DOS
      // line ends.
      std::string sname = line.substr(colon + 1, eq - colon - 1);
      std::string vname = line.substr(eq + 1);
      while (!vname.empty() && isspace((unsigned char)vname.back())) vname.pop_back();
      CfgSetting *s = cfg_find_setting(sname.c_str());
      ASSERT_NE(s, nullptr) << map << ": " << line;
      EXPECT_NE(cfg_find_value(s, vname.c_str()), nullptr) << map << ": " << line;
      pairs++;
    }
    // Guards against a map that is empty or in another form, where the loop above would check
    // nothing and pass.
    EXPECT_GT(pairs, 0) << map;
  }
}

// The devices of the installed description files: every device with
// configuration data has its pair of files (an alias device uses its alias's),
// every register lies in the device's configuration or ID range, and a
// vectored device has the setting its IVTENABLE key names.
struct Device {
  std::string name, alias, make;
  std::map<std::string, std::vector<std::string>> keys;  // upper-case key -> values
};

// Lines before the first "[name]" fill globals, and each device starts with a copy of them as they
// stand at its header. Keys are stored in upper case, and repeated keys collect their values in
// order.
std::vector<Device> readDevices(const fs::path &ini) {
  std::vector<Device> out;
  std::map<std::string, std::vector<std::string>> globals;
  std::ifstream in(ini);
  std::string line;
  Device *cur = nullptr;
  while (std::getline(in, line)) {
    size_t b = line.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string::npos || line[b] == '#') continue;
    line = line.substr(b);
    if (line[0] == '[') {
      out.push_back(Device{line.substr(1, line.find_first_of("[]", 1) - 1), "", "", globals});
      // Points into the vector, whose growth can move the devices. That is fine because the
      // pointer is taken anew right after each push_back.
      cur = &out.back();
      continue;
    }
    // A colon ends the key before the first section but not inside one. For "CONFIG = 10-1F" the
    // key is CONFIG and the value 10-1F; the value stops at the next blank, "=" or ":".
    size_t k = line.find_first_of(cur ? "= \t" : "=: \t");
    std::string key = lower(line.substr(0, k));
    for (auto &c : key) c = (char)toupper((unsigned char)c);
    std::string rest = k == std::string::npos ? "" : line.substr(k);
    size_t vb = rest.find_first_not_of("=: \t");
    std::string value = vb == std::string::npos ? "" : rest.substr(vb, rest.find_first_of(":= \t\n\r", vb) - vb);
    auto &table = cur ? cur->keys : globals;
    if (cur && key == "ALIAS") cur->alias = value;
    if (cur && key == "MAKE") cur->make = value;
    // A device's own value replaces the inherited list, and further ones add to it: with a global
    // K of a, device lines K=b and K=c leave b, c. The inherited list is recognised by being equal
    // to the global one.
    if (cur && table.count(key) && globals.count(key) && table[key] == globals[key]) table[key].clear();
    table[key].push_back(value);
  }
  return out;
}

std::vector<std::pair<uint64_t, uint64_t>> ranges(const Device &d, const char *key) {
  std::vector<std::pair<uint64_t, uint64_t>> out;
  auto it = d.keys.find(key);
  if (it == d.keys.end()) return out;
  for (auto &v : it->second) {
    std::string s = v;
    // Turning both separators into blanks leaves pairs of hex numbers: "10-1F,30-3F" gives 10h to
    // 1Fh and 30h to 3Fh. Both ends belong to the range, and a missing key gives no ranges.
    for (auto &c : s)
      if (c == ',' || c == '-') c = ' ';
    std::istringstream in(s);
    std::string lo, hi;
    while (in >> lo >> hi) out.emplace_back(std::stoull(lo, nullptr, 16), std::stoull(hi, nullptr, 16));
  }
  return out;
}

TEST(InstalledFiles, MatchTheDevices) {
  std::vector<fs::path> inis = filesIn(kDat, ".ini");
  if (inis.empty()) GTEST_SKIP() << "no device description files staged in " << kDat;
  std::vector<std::string> expected;
  for (auto &ini : inis) {
    for (const Device &d : readDevices(ini)) {
      SCOPED_TRACE(d.name);
      if (lower(d.make) == "test") {
        EXPECT_FALSE(fs::exists(kDat + "cfgdata/" + lower(d.name) + ".cfgdata"));
        continue;
      }
      if (!d.alias.empty()) {
        EXPECT_FALSE(fs::exists(kDat + "cfgdata/" + lower(d.name) + ".cfgdata")) << "an alias device uses its alias's file";
        continue;
      }
      std::string file = kDat + "cfgdata/" + lower(d.name) + ".cfgdata";
      // Reached just by devices that need a file of their own; test devices and aliases have left
      // the loop by now, after checking that no file bears their name.
      expected.push_back(lower(d.name));
      ASSERT_TRUE(fs::exists(file)) << file;
      auto allowed = ranges(d, "CONFIG");
      for (const char *k : {"IDLOC", "CFGMEM", "USERIDMEM"})
        for (auto &r : ranges(d, k)) allowed.push_back(r);
      ASSERT_FALSE(allowed.empty());
      nextPosition();
      cfg_set_filename(file.c_str());
      cfg_rewind_regs();
      for (CfgRegister *r; (r = cfg_next_reg()) != nullptr;) {
        bool inside = std::any_of(allowed.begin(), allowed.end(),
                                  [r](auto &a) { return r->address >= a.first && r->address <= a.second; });
        EXPECT_TRUE(inside) << cfg_get_reg_name(r) << " at 0x" << std::hex << r->address;
      }
      auto ivt = d.keys.find("IVTENABLE");
      if (ivt != d.keys.end() && !ivt->second.empty()) {
        // The setting's name is the text before the first comma, or the whole value if there is
        // none.
        std::string name = ivt->second[0].substr(0, ivt->second[0].find(','));
        EXPECT_NE(cfg_find_setting(name.c_str()), nullptr) << "IVTENABLE names " << name;
      }
      EXPECT_EQ(take(), "");
    }
  }
  std::vector<std::string> present;
  for (auto &f : filesIn(kDat + "cfgdata", ".cfgdata")) present.push_back(f.stem().string());
  std::sort(expected.begin(), expected.end());
  // Finds stray files as well as missing ones. Duplicates are kept in expected, so a device
  // described twice fails here too.
  EXPECT_EQ(present, expected) << "one file per device with configuration data";
}

}  // namespace
