// The NYX12/NYX14 pattern table: its format, the rows whose content the
// format fixes, the transition lookup, and the generator's build for this
// target refusing bad sources.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cgen.h"
#include "nyx1x_rules.h"
#include "trees.h"

extern char **environ;

namespace {

const RuleTable *T() { return &nyx1x_ruleTable; }

// The rows offered for a state and operator, in the order the matcher meets them. matchTransition
// gives the start, or 0 for a missing pair, and cgen_nextCandidate advances the position until it
// returns 0, so a missing pair gives an empty list.
std::vector<uint32_t> candidates(const RuleTable *t, uint32_t state, uint32_t op) {
  std::vector<uint32_t> out;
  int32_t at = matchTransition(t, state, op);
  for (uint32_t r; (r = cgen_nextCandidate(t, &at)) != 0;) out.push_back(r);
  return out;
}

// Any number but 88 passes; 88 is the entry of the register model whose set is empty.
int validReg(uint32_t r) { return r == 0 || (r >= 1 && r <= 99 && r != 88) || r >= 100; }

TEST(Nyx1xRules, Format) {
  const RuleTable *t = T();
  EXPECT_EQ(t->stmtGoal, 97u);
  EXPECT_EQ(t->rewriteGoal, 370u);
  EXPECT_EQ(t->rowStateBase, 382u);
  EXPECT_EQ(t->goalLow, 97u);
  EXPECT_EQ(t->goalHigh, 381u);
  EXPECT_EQ(t->nslots, 13237u);
  EXPECT_EQ(t->predWords, 4u);
  ASSERT_GT(t->nrows, 1u);
  // Row 0 is a blank entry, so that 0 can mean "no row" in candidate lists; the walk below
  // therefore starts at 1.
  const PatternRow &zero = t->rows[0];
  EXPECT_EQ(zero.pr_goal, 0u);
  EXPECT_EQ(zero.pr_code, nullptr);
  for (uint32_t i = 1; i < t->nrows; i++) {
    const PatternRow &p = t->rows[i];
    // Predicates are packed from the front: the first zero ends the list and the slots after it
    // must be zero too. PRED_NUMBER cuts the number out of the word before the range test.
    for (uint32_t k = 0; k < 4; k++) {
      uint32_t n = p.pr_pred[k] & PRED_NUMBER;
      if (p.pr_pred[k] == 0) {
        for (uint32_t j = k; j < 4; j++) EXPECT_EQ(p.pr_pred[j], 0u) << i;
        break;
      }
      EXPECT_TRUE(n >= 1 && n <= 225) << i;
    }
    for (uint32_t r : {p.pr_leftReg, p.pr_rightReg, p.pr_result, p.pr_second}) EXPECT_TRUE(validReg(r)) << i;
    // Results 1 to 100 count as being in a register, the first temporary included; 0 and numbers
    // from 101 on do not.
    EXPECT_EQ(p.pr_inReg, p.pr_result >= 1 && p.pr_result <= 100 ? 1u : 0u) << i;
    EXPECT_TRUE(p.pr_goal >= 1 && (p.pr_goal <= 96 || (p.pr_goal >= 97 && p.pr_goal <= 381))) << i;
    // A child state is 0 for none, a goal from 97 to 381, or 382 plus a row number: 387 means row
    // 5.
    for (uint32_t s : {p.pr_left, p.pr_right})
      EXPECT_TRUE(s == 0 || (s >= 97 && s <= 381) || (s >= 382 && s - 382 < t->nrows)) << i;
  }
  // Every run ends negated; every used slot names a state of the range.
  for (uint32_t s = 0; s < t->nslots; s++) {
    const PairSlot &ps = t->slots[s];
    if (ps.ps_next == 0) continue;
    EXPECT_TRUE(ps.ps_state >= 97 && ps.ps_state <= 381) << s;
    EXPECT_TRUE(ps.ps_op >= 1 && ps.ps_op <= 95) << s;
    // Looking the pair up again by its state and operator shows that the probe reaches it from its
    // home slot.
    EXPECT_FALSE(candidates(t, (uint32_t)ps.ps_state, (uint32_t)ps.ps_op).empty()) << s;
  }
  EXPECT_STREQ(t->predicateNames[1], "ISBYTE");
  EXPECT_STREQ(t->predicateNames[32], "OPTIM_3S_OR_REENT");
  EXPECT_STREQ(t->predicateNames[77], "STACKID");
  EXPECT_STREQ(t->predicateNames[151], "USE_SWAPF");
  EXPECT_STREQ(t->predicateNames[225], "IS_BOOL_OP");
  EXPECT_STREQ(t->predicateNames[226], "");
  EXPECT_STREQ(t->predicateNames[227], "");
  // Mode names follow from index 228, one per bit: bit 8 is the 0x100 that the NYX12 rows carry,
  // and 18 bits bring the table to 228 + 18 = 246.
  EXPECT_STREQ(t->predicateNames[228 + 8], "NYX12");
  EXPECT_STREQ(t->predicateNames[228 + 17], "NYX12COM");
  EXPECT_EQ(t->npredicateNames, 246u);
}

// The rows the format names, found by content.
TEST(Nyx1xRules, NamedRows) {
  const RuleTable *t = T();
  struct Want {
    uint32_t state, op, modes, result;
    const char *code, *text;
    uint32_t left, right;  // 0: any; 1: a row state (checked below)
  } cases[] = {
      {97, O_CBRANCH, 0, 0, "btfsc status,2\ngoto R", "", 103, 104},
      {98, O_PLUS, 0x100, 1, "movlw R\nONwf L,w", "XN", 100, 125},
      {98, O_PLUS, 0x200, 0, "addlw L", "E50L;GR", 145, 98},
      {98, O_PLUS, 0, 0, "addwf L,w", "E50L;GR", 135, 98},
      {98, O_PLUS, 0, 1, "incf L,w", "XN", 135, 1},
  };
  for (const Want &w : cases) {
    const PatternRow *found = nullptr;
    for (uint32_t r : candidates(t, w.state, w.op)) {
      const PatternRow &p = t->rows[r];
      if (p.pr_code != nullptr && strcmp(p.pr_code, w.code) == 0) found = &p;
    }
    ASSERT_NE(found, nullptr) << w.code;
    EXPECT_EQ(found->pr_modes, w.modes) << w.code;
    EXPECT_EQ(found->pr_result, w.result) << w.code;
    EXPECT_EQ(found->pr_pred[0], w.op == O_CBRANCH ? 0u : 1u) << w.code;
    EXPECT_EQ(found->pr_pred[1], 0u) << w.code;
    ASSERT_EQ(found->pr_ntexts, 1u) << w.code;
    EXPECT_STREQ(found->pr_texts[0], w.text) << w.code;
    EXPECT_EQ(found->pr_left, w.left) << w.code;
    if (w.right != 1) {
      EXPECT_EQ(found->pr_right, w.right) << w.code;
      continue;
    }
    // incf: its right state is the constant row of 1 to 1.
    ASSERT_GE(found->pr_right, 382u);
    // Taking off the row state base of 382 gives the row index; a range of 1 to 1 restricts the
    // increment to the literal 1.
    const PatternRow &c = t->rows[found->pr_right - 382];
    EXPECT_EQ(c.pr_goal, (uint32_t)O_CONST);
    EXPECT_TRUE(c.pr_rules & RULE_CONST);
    EXPECT_EQ(c.pr_low, 1);
    EXPECT_EQ(c.pr_high, 1);
  }
}

// A row state answers its own row for its operator (any symbol for a chain
// row) without the hash; a missing pair ends at an empty slot, also past
// the last slot.
TEST(Nyx1xRules, Transitions) {
  const RuleTable *t = T();
  uint32_t chain = 0, leaf = 0;
  for (uint32_t r = 1; r < t->nrows && (!chain || !leaf); r++) {
    if (t->rows[r].pr_goal > 96 && !chain) chain = r;
    if (t->rows[r].pr_goal == O_ID && !leaf) leaf = r;
  }
  ASSERT_TRUE(chain && leaf);
  // A negated row number says that the row is the last of its run, so a row that stands alone
  // comes back negated.
  EXPECT_EQ(matchTransition(t, 382 + leaf, O_ID), -(int32_t)leaf);
  EXPECT_EQ(matchTransition(t, 382 + leaf, O_CONST), 0);
  for (uint32_t op : {O_ID, O_CONST, O_PLUS}) EXPECT_EQ(matchTransition(t, 382 + chain, op), -(int32_t)chain);
  EXPECT_EQ(matchTransition(t, 370, O_CBRANCH), 0);

  // A hand-made hash of the same size: from a pair's home slot near the
  // end to slot 1 every slot holds another pair, so that the probe wraps
  // and ends at the hole in slot 2.
  uint32_t state = 0, op = 0, home = 0;
  // The home slot is state * operator % 13237. A remainder of 13230 or more leaves at most seven
  // slots before the end, so the filled stretch stays short.
  for (uint32_t st = 97; st <= 381 && !state; st++)
    for (uint32_t c = 1; c <= 95 && !state; c++)
      if ((uint64_t)st * c % 13237 >= 13230) state = st, op = c, home = st * c % 13237;
  ASSERT_NE(state, 0u);
  std::vector<PairSlot> slots(13237, PairSlot{0, 0, 0});
  std::vector<PatternRow> rows(2);
  // The filler has state 96, below the searched range of 97 to 381, so it cannot match the pair;
  // slot 2 stays empty and ends the probe.
  for (uint32_t s = home; s != 2; s = (s + 1) % 13237) slots[s] = PairSlot{96, 1, -1};
  RuleTable small = *t;
  small.rows = rows.data();
  small.nrows = 2;
  small.slots = slots.data();
  EXPECT_EQ(matchTransition(&small, state, op), 0);
  // With the pair in slot 1, past the wrap, the same probe now finds row 1. The table copy points
  // into this vector, so the change is seen at once.
  slots[1] = PairSlot{(int16_t)state, (int16_t)op, -1};
  EXPECT_EQ(matchTransition(&small, state, op), -1);
}

std::string slurp(const std::string &p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the rule generator directly, without a shell, and puts its error output in err. Returns the
// exit status, or -1 if it could not be started or did not exit normally. The arguments are the
// definition file, the output prefix, the directory and then the sources.
int run(const std::vector<std::string> &sources, const std::string &dir, const std::string &prefix, std::string *err) {
  std::string errPath = dir + "/stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args{ORVIK_CGRULES1X, ORVIK_SOURCE_DIR "/cg/nyx1x/rules/target.def", prefix, dir};
  args.insert(args.end(), sources.begin(), sources.end());
  // argv borrows the strings of args, so args must be complete before the pointers are taken; the
  // list has to end in a null.
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, ORVIK_CGRULES1X, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  *err = slurp(errPath);
  // Removed so that the rmdir at the end of the test finds the directory empty.
  unlink(errPath.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Nyx1xRules, Generator) {
  // mkdtemp writes the real name over the X's, so this must be an array and not a pointer to a
  // literal.
  char tmpl[] = "/tmp/nyx1x_rules_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // The same sources give the bytes the build generated.
  std::vector<std::string> sources;
  std::stringstream list(ORVIK_NYX1X_RULES);
  for (std::string s; std::getline(list, s, ':');) sources.push_back(s);
  std::string err;
  ASSERT_EQ(run(sources, dir, "nyx1x", &err), 0) << err;
  EXPECT_EQ(slurp(dir + "/nyx1x_rules.cpp"), slurp(ORVIK_GENERATED "/nyx1x_rules.cpp"));
  for (const char *ext : {"cpp", "h", "lst"}) unlink((dir + "/nyx1x_rules." + ext).c_str());

  // The completeness check: without the general negation of a byte the
  // table fails, naming the combination; this target owes no rows for
  // 3- and 4-byte values.
  std::vector<std::string> holed;
  for (const std::string &s : sources) {
    if (s.find("general.rules") == std::string::npos) {
      holed.push_back(s);
      continue;
    }
    std::string text = slurp(s), row = "rule wval: '-U'(tbyte)";
    size_t at = text.find(row);
    ASSERT_NE(at, std::string::npos);
    // Turning the negation row into a complement row keeps the file well formed but leaves -U of a
    // byte without a derivation.
    text.replace(at, row.size(), "rule wval: '~'(tbyte)");
    holed.push_back(dir + "/general.rules");
    std::ofstream(holed.back()) << text;
  }
  EXPECT_EQ(run(holed, dir, "holed", &err), 1);
  EXPECT_NE(err.find("no derivation: wval -U of 1u (1u)"), std::string::npos) << err;
  EXPECT_NE(err.find("no derivation: wval -U of 1s (1s)"), std::string::npos) << err;
  EXPECT_EQ(err.find("of 3"), std::string::npos) << err;
  EXPECT_EQ(err.find("values of"), std::string::npos) << err;
  EXPECT_NE(access((dir + "/holed_rules.cpp").c_str(), F_OK), 0);
  unlink((dir + "/general.rules").c_str());

  // Bad sources name their line, exit 1 and write nothing.  The keys of
  // the other build are unknown here; clrw is no error.
  const char *head = "%goal stmt 97\n%goal rewrite 370\nrule rewrite: ID ret=texts\n  text \"\"\n";
  struct { const char *row, *text; } cases[] = {
      {"rule stmt: ID pred=NOSUCH ret=none", "unknown predicate \"NOSUCH\""},
      {"rule stmt: ID pred=TRANSBANK_ID ret=none", "unknown predicate \"TRANSBANK_ID\""},
      {"rule stmt: ID mode=LFSROK ret=none", "unknown mode \"LFSROK\""},
      {"rule stmt: ID fixed=wreg,nosuch ret=none", "unknown register \"nosuch\""},
      {"rule stmt: ID clobber=wreg ret=none", "unknown key \"clobber\""},
      {"rule stmt: ID second=wreg ret=none", "unknown key \"second\""},
      {"rule stmt: ID ret=second", "ret=second without scratch="},
  };
  for (auto &c : cases) {
    std::string src = dir + "/bad.rules";
    std::ofstream(src) << head << c.row << "\n";
    EXPECT_EQ(run({src}, dir, "bad", &err), 1) << c.row;
    EXPECT_NE(err.find(src + ":5:"), std::string::npos) << c.row << ": " << err;
    EXPECT_NE(err.find(c.text), std::string::npos) << c.row << ": " << err;
    EXPECT_NE(access((dir + "/bad_rules.cpp").c_str(), F_OK), 0) << c.row;
    unlink(src.c_str());
  }
  std::string src = dir + "/good.rules";
  std::ofstream(src) << head << "rule stmt: ID scratch=btemp0 fixed=status ret=none\n  code \"clrw\"\n  text \"\"\n";
  ASSERT_EQ(run({src}, dir, "good", &err), 0) << err;
  std::string lst = slurp(dir + "/good_rules.lst");
  // btemp0 is register 11. The fixed status register covers 9 and 10, which by the rule of bit n -
  // 1 are bits 8 and 9: 0x100 + 0x200 = 0x300.
  EXPECT_NE(lst.find("second 11"), std::string::npos) << lst;
  EXPECT_NE(lst.find("clobber 0x300"), std::string::npos) << lst;
  unlink(src.c_str());
  for (const char *ext : {"cpp", "h", "lst"}) unlink((dir + "/good_rules." + ext).c_str());
  rmdir(dir.c_str());
}

}  // namespace
