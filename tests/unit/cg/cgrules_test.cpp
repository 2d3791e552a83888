// The pattern-table generator: candidate lists, runs and slots of small
// rule sources, the rows of the NYX18 source, and the checks that refuse a
// source.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "cgen.h"
#include "fixcgnyx_rules.h"
#include "fixsmall_rules.h"
#include "nyx18_rules.h"
#include "nyx18base_rules.h"

extern char **environ;

namespace {

std::vector<uint32_t> candidates(const RuleTable *t, uint32_t state, uint32_t op) {
  std::vector<uint32_t> out;
  int32_t at = matchTransition(t, state, op);
  while (uint32_t r = cgen_nextCandidate(t, &at)) out.push_back(r);
  return out;
}

// The source line of each row, from the listing: "row N  file:line ...".
std::vector<int> rowLines(const char *prefix) {
  std::ifstream in(std::string(ORVIK_GENERATED) + "/" + prefix + "_rules.lst");
  std::vector<int> lines{0};
  std::string l;
  while (std::getline(in, l))
    if (l.rfind("row ", 0) == 0) lines.push_back(std::stoi(l.substr(l.find(':', l.find("  ") + 2) + 1)));
  return lines;
}

const uint32_t OP_ASSIGN = 42, OP_MUL = 19, OP_PLUS = 21, OP_MINUS = 25, OP_DIV = 31, OP_EQ = 50, OP_NE = 2,
               OP_ID = 81, OP_CONST = 82, OP_CALLRESULT = 89, OP_JUMP = 6, OP_LABEL = 34, OP_FORCE = 18,
               OP_PLUSEQ = 46, OP_CALL = 12, OP_INITOP = 58;

TEST(Cgrules, CandidatesInSourceOrder) {
  const RuleTable *t = &fixsmall_ruleTable;
  std::vector<int> line = rowLines("fixsmall");
  auto lines = [&](uint32_t s, uint32_t op) {
    std::vector<int> out;
    for (uint32_t r : candidates(t, s, op)) out.push_back(line[r]);
    return out;
  };
  // Both '=' rows of stmt, first fit first; a goal and operator without rows: none.
  EXPECT_EQ(lines(fixsmall_GOAL_stmt, OP_ASSIGN), (std::vector<int>{9, 10}));
  EXPECT_TRUE(candidates(t, fixsmall_GOAL_stmt, OP_PLUS).empty());
  EXPECT_TRUE(candidates(t, fixsmall_GOAL_leaf, OP_CONST).empty());
  // One row under four operators; val's chain row to leaf adds ID only.
  for (uint32_t op : {OP_MUL, OP_PLUS, OP_MINUS, OP_DIV}) EXPECT_EQ(lines(fixsmall_GOAL_val, op), (std::vector<int>{22})) << op;
  EXPECT_EQ(lines(fixsmall_GOAL_val, OP_ID), (std::vector<int>{23}));
  // The rewrite goal's chain row reaches every operator of val's closure, before
  // the '==' rows of the loop, which keep their order.
  for (uint32_t op : {OP_MUL, OP_PLUS, OP_MINUS, OP_DIV, OP_ID}) EXPECT_EQ(lines(fixsmall_GOAL_rewrite, op), (std::vector<int>{26})) << op;
  EXPECT_EQ(lines(fixsmall_GOAL_rewrite, OP_EQ), (std::vector<int>{28, 28}));
  std::vector<uint32_t> eq = candidates(t, fixsmall_GOAL_rewrite, OP_EQ);
  ASSERT_EQ(eq.size(), 2u);
  auto range = [&](uint32_t r) { return t->rows[t->rows[r].pr_right - t->rowStateBase]; };
  EXPECT_EQ(range(eq[0]).pr_low, 1);
  EXPECT_EQ(range(eq[0]).pr_high, 7);
  EXPECT_STREQ(t->rows[eq[0]].pr_texts[0], "b");
  EXPECT_EQ(range(eq[1]).pr_low, 2);
  EXPECT_EQ(range(eq[1]).pr_high, 15);
  EXPECT_STREQ(t->rows[eq[1]].pr_texts[0], "w");
  // A run of several rows ends negated; entry 0 is 0.
  EXPECT_EQ(t->runs[0], 0);
  int32_t v = matchTransition(t, fixsmall_GOAL_rewrite, OP_EQ);
  ASSERT_GT(v, 0);
  EXPECT_GT(t->runs[v], 0);
  EXPECT_LT(t->runs[v + 1], 0);
  EXPECT_EQ(t->rows[0].pr_goal, 0u);
}

TEST(Cgrules, ProbeWrapsToSlotZero) {
  const RuleTable *t = &fixsmall_ruleTable;
  EXPECT_EQ(fixsmall_GOAL_a, 155);
  EXPECT_EQ(fixsmall_GOAL_b, 445);
  EXPECT_EQ(155u * 89u % 13796u, 13795u);
  EXPECT_EQ(t->slots[13795].ps_state, 155);
  EXPECT_EQ(t->slots[13795].ps_op, (int16_t)OP_CALLRESULT);
  EXPECT_EQ(t->slots[0].ps_state, 445);
  EXPECT_EQ(t->slots[0].ps_op, (int16_t)OP_DIV);
  EXPECT_EQ(candidates(t, 445, OP_DIV).size(), 1u);
  EXPECT_EQ(candidates(t, 155, OP_CALLRESULT).size(), 1u);
}

TEST(Cgrules, RowFieldsAndRowStates) {
  const RuleTable *t = &fixsmall_ruleTable;
  std::vector<uint32_t> b = candidates(t, 445, OP_DIV);
  ASSERT_EQ(b.size(), 1u);
  const PatternRow &r = t->rows[b[0]];
  EXPECT_EQ(r.pr_goal, OP_DIV);
  EXPECT_EQ(r.pr_rules, 3u | 0x10 | 0x20000);
  EXPECT_EQ(r.pr_result, 91u);
  EXPECT_EQ(r.pr_second, 103u);
  EXPECT_EQ(r.pr_leftReg, 1u);
  EXPECT_EQ(r.pr_rightReg, 97u);
  EXPECT_EQ(r.pr_clobber, 0x601u);
  EXPECT_EQ(r.pr_modes, 1u << 11);
  EXPECT_STREQ(r.pr_code, "a\tb\\\nE1L");
  EXPECT_STREQ(r.pr_after, "x");
  ASSERT_EQ(r.pr_ntexts, 2u);
  EXPECT_STREQ(r.pr_texts[0], "L");
  EXPECT_STREQ(r.pr_texts[1], "");
  // The right operand names the labelled constant row by its row state.
  ASSERT_GE(r.pr_right, t->rowStateBase);
  const PatternRow &k = t->rows[r.pr_right - t->rowStateBase];
  EXPECT_EQ(k.pr_rules, 4u | 0x10000);
  EXPECT_EQ(k.pr_ntexts, 0u);
  EXPECT_EQ(k.pr_low, 1);
  // A row state answers only for its own operator; a chain row for any.
  EXPECT_LT(matchTransition(t, r.pr_right, OP_CONST), 0);
  EXPECT_EQ(matchTransition(t, r.pr_right, OP_ID), 0);
  // Predicate words: plain, must be false, on the left operand.
  std::vector<uint32_t> s = candidates(t, fixsmall_GOAL_stmt, OP_ASSIGN);
  const PatternRow &p = t->rows[s[1]];
  EXPECT_EQ(p.pr_pred[0], 1u);
  EXPECT_EQ(p.pr_pred[1], 2u | 0x2000);
  EXPECT_EQ(p.pr_pred[2], 1u | 0x4000);
  EXPECT_EQ(p.pr_right, 0u);
  EXPECT_STREQ(t->predicateNames[1], "ISBYTE");
  EXPECT_STREQ(t->predicateNames[291], "IS_BOOL_OP");
  EXPECT_STREQ(t->predicateNames[292 + 11], "LFSROK");
  EXPECT_EQ(t->npredicateNames, 313u);
  EXPECT_EQ(fixsmall_nforms, 1u);
  EXPECT_STREQ(fixsmall_forms[0].rf_name, "stack");
  EXPECT_EQ(fixsmall_forms[0].rf_goal, (uint32_t)fixsmall_GOAL_leaf);
}

// The second code generator's description: its goal range, row states and
// slot count.
TEST(Cgrules, SecondDescription) {
  const RuleTable *t = &fixcgnyx_ruleTable;
  EXPECT_EQ(t->nslots, 13237u);
  EXPECT_EQ(t->predWords, 4u);
  std::vector<uint32_t> s = candidates(t, 97, OP_ASSIGN);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(t->rows[s[0]].pr_pred[3], 29u);
  // A state from 382 is a row: its own operator only, any for a chain row.
  uint32_t chain = 0, id = 0;
  for (uint32_t r = 1; r < t->nrows; r++) {
    if (t->rows[r].pr_goal >= t->goalLow) chain = r;
    if (t->rows[r].pr_goal == OP_ID) id = r;
  }
  ASSERT_TRUE(chain && id);
  EXPECT_EQ(matchTransition(t, 382 + chain, OP_CONST), -(int32_t)chain);
  EXPECT_EQ(matchTransition(t, 382 + id, OP_ID), -(int32_t)id);
  EXPECT_EQ(matchTransition(t, 382 + id, OP_CONST), 0);
  EXPECT_EQ(matchTransition(t, 370, OP_ID), -(int32_t)candidates(t, 370, OP_ID)[0]);
  EXPECT_EQ(matchTransition(t, 97, OP_ID), 0);
}

// The rows of the statement, label, return-value, store and rewrite source.
TEST(Cgrules, Nyx18Rows) {
  const RuleTable *t = &nyx18base_ruleTable;
  auto one = [&](uint32_t state, uint32_t op) -> const PatternRow & {
    std::vector<uint32_t> c = candidates(t, state, op);
    EXPECT_EQ(c.size(), 1u) << state << " " << op;
    return t->rows[c.empty() ? 0 : c[0]];
  };
  const PatternRow &jump = one(96, OP_JUMP);
  EXPECT_STREQ(jump.pr_code, "E39Ngoto L");
  const PatternRow &label = one(96, OP_LABEL);
  EXPECT_STREQ(label.pr_code, "E30N\n\bL:E31N");
  for (const PatternRow *r : {&jump, &label}) {
    ASSERT_EQ(r->pr_ntexts, 1u);
    EXPECT_STREQ(r->pr_texts[0], "");
    EXPECT_EQ(r->pr_rules, 6u);
  }
  const PatternRow &ret = one(96, OP_FORCE);
  EXPECT_EQ(ret.pr_pred[0], 7u);
  EXPECT_EQ(ret.pr_modes, 1u << 11);
  EXPECT_EQ(ret.pr_result, 57u);
  EXPECT_STREQ(ret.pr_code, "lfsr ~XN,L");
  EXPECT_EQ(ret.pr_rules, 6u);
  ASSERT_GE(ret.pr_left, t->rowStateBase);
  const PatternRow &chain = t->rows[ret.pr_left - t->rowStateBase];
  EXPECT_GE(chain.pr_goal, 96u);
  EXPECT_EQ(chain.pr_pred[0], 8u | 0x2000);
  EXPECT_STREQ(chain.pr_texts[0], "L");
  EXPECT_EQ(chain.pr_rules, 1u | 0x200);

  std::vector<uint32_t> assigns = candidates(t, 96, OP_ASSIGN);
  ASSERT_EQ(assigns.size(), 4u);
  const PatternRow &inc = one(96, OP_PLUSEQ);
  EXPECT_EQ(inc.pr_pred[0], 1u);
  EXPECT_EQ(inc.pr_clobber, 0x601u);
  EXPECT_STREQ(inc.pr_code, "movlw L\nincf plusw~GL,f");
  EXPECT_STREQ(inc.pr_texts[0], "L");
  EXPECT_EQ(inc.pr_rules, 1u | 0x200);
  const PatternRow &k = t->rows[inc.pr_right - t->rowStateBase];
  EXPECT_EQ(k.pr_rules, 4u | 0x10000);
  EXPECT_EQ(k.pr_ntexts, 0u);
  EXPECT_EQ(k.pr_low, 1);
  EXPECT_EQ(k.pr_high, 1);
  const PatternRow &clr = t->rows[assigns[0]];
  EXPECT_STREQ(clr.pr_code, "movlw L\nclrf plusw~GLE9N");
  EXPECT_EQ(clr.pr_clobber, 0x201u);
  EXPECT_EQ(clr.pr_left, inc.pr_left);
  EXPECT_EQ(nyx18base_forms[0].rf_goal, inc.pr_left);
  const PatternRow &tbl = t->rows[assigns[1]];
  EXPECT_STREQ(tbl.pr_code, "movlw R\nmovwf tablat\ntblwt*\nE98N");
  EXPECT_EQ(tbl.pr_result, 1u);
  EXPECT_STREQ(t->rows[assigns[2]].pr_code, "E1Lbcf (L)E2L,CL");
  // The byte store prints its operands by their symbol texts.
  const PatternRow &store = t->rows[assigns[3]];
  EXPECT_STREQ(store.pr_code, "movlw R\nE1Lmovwf LE2L");
  for (uint32_t side : {store.pr_left, store.pr_right}) {
    const PatternRow &leaf = one(side, side == store.pr_left ? OP_ID : OP_CONST);
    ASSERT_EQ(leaf.pr_ntexts, 1u);
    EXPECT_STREQ(leaf.pr_texts[0], "SN");
  }
  // The left goal reaches '+' through a chain row.
  const PatternRow &via = one(tbl.pr_left, OP_PLUS);
  EXPECT_GE(via.pr_goal, 96u);
  EXPECT_EQ(via.pr_ntexts, 0u);
  const PatternRow &sum = one(via.pr_goal, OP_PLUS);
  EXPECT_STREQ(sum.pr_texts[0], "L+R;GL:GL");
  EXPECT_EQ(sum.pr_rules, 1u | 0x800);

  std::vector<uint32_t> arith;
  for (uint32_t op : {OP_MUL, OP_PLUS, OP_MINUS, OP_DIV}) arith.push_back(candidates(t, 290, op).at(0));
  for (uint32_t r : arith) EXPECT_EQ(r, arith[0]);
  const PatternRow &fl = t->rows[arith[0]];
  EXPECT_EQ(fl.pr_left, 96u);
  EXPECT_EQ(fl.pr_right, 96u);
  EXPECT_STREQ(t->predicateNames[fl.pr_pred[0]], "ISFLOAT");
  EXPECT_STREQ(fl.pr_texts[0], "( ___ANWNON (2 , L R ]");
  EXPECT_EQ(fl.pr_rules, 4u | 0x200 | 0x400);
  const PatternRow &ne = one(290, OP_NE);
  EXPECT_STREQ(t->predicateNames[ne.pr_pred[0]], "LISDOUBLE");
  EXPECT_STREQ(ne.pr_texts[0], "! ( ___fleq (2 , L R ]");
  EXPECT_EQ(ne.pr_rules, 4u | 0x200 | 0x400);
}

// The code generator's table: the rows of stores.rules follow those of
// nyx18.rules, so a store tries the earlier rows first; initial values are
// bytes by size; a call calls its callee by name.  The
// files read after stores.rules add rows of their own; the assignment
// candidates counted here are those of the two files, which end with the
// word initialiser.
TEST(Cgrules, Nyx18StoreRows) {
  const RuleTable *t = &nyx18_ruleTable;
  uint32_t lastStoreRow = 0;
  for (uint32_t i = 1; i < t->nrows && lastStoreRow == 0; i++)
    if (t->rows[i].pr_code != nullptr && strcmp(t->rows[i].pr_code, "db\tlow(L)\ndb\thigh(L)") == 0) lastStoreRow = i;
  ASSERT_NE(lastStoreRow, 0u);
  std::vector<uint32_t> assigns;
  for (uint32_t r : candidates(t, 96, OP_ASSIGN))
    if (r < lastStoreRow) assigns.push_back(r);
  ASSERT_EQ(assigns.size(), 7u);
  EXPECT_STREQ(t->rows[assigns[3]].pr_code, "movlw R\nE1Lmovwf LE2L");
  struct Row {
    uint32_t row;
    const char *code;
  } stores[] = {
      {assigns[4], "movff R,L"},
      {assigns[5], "movlw low(R)\nE1Lmovwf LE2L\nmovlw high(R)\nE1Lmovwf L+1E2L"},
      {assigns[6], "movff R,L\nmovff R+1,L+1"},
  };
  for (const Row &r : stores) {
    EXPECT_STREQ(t->rows[r.row].pr_code, r.code);
    EXPECT_EQ(t->rows[r.row].pr_rules, 1u | 0x200) << r.code;
  }
  // The variable store reads both sides through the byte-variable goal.
  EXPECT_EQ(t->rows[assigns[4]].pr_left, t->rows[assigns[3]].pr_left);
  EXPECT_EQ(t->rows[assigns[4]].pr_right, t->rows[assigns[3]].pr_left);
  std::vector<uint32_t> inits;
  for (uint32_t r : candidates(t, 96, OP_INITOP))
    if (r <= lastStoreRow) inits.push_back(r);
  ASSERT_EQ(inits.size(), 2u);
  EXPECT_STREQ(t->rows[inits[0]].pr_code, "db\tL");
  EXPECT_STREQ(t->rows[inits[1]].pr_code, "db\tlow(L)\ndb\thigh(L)");
  // The statement rows that call a callee by name (the delay builtins
  // expand in place, a pointer call goes through the pointer).
  std::vector<uint32_t> calls;
  for (uint32_t r : candidates(t, 96, OP_CALL))
    if ((t->rows[r].pr_rules & 0x10) && t->rows[r].pr_left == nyx18_GOAL_callee) calls.push_back(r);
  ASSERT_EQ(calls.size(), 1u);
  const PatternRow &call = t->rows[calls[0]];
  EXPECT_STREQ(call.pr_code, "call\tL");
  EXPECT_EQ(call.pr_rules, 6u | 0x10);
}

// Runs cgrules on one source into a fresh directory: exit status, stderr.
int runCgrules(const std::string &targetDef, const std::vector<std::string> &sources, const std::string &dir, std::string *err) {
  std::string errPath = dir + "/stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args{ORVIK_CGRULES, targetDef, "bad", dir};
  args.insert(args.end(), sources.begin(), sources.end());
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawn(&pid, ORVIK_CGRULES, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(errPath);
  std::stringstream ss;
  ss << in.rdbuf();
  *err = ss.str();
  unlink(errPath.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runCgrules(const std::string &targetDef, const std::string &source, const std::string &dir, std::string *err) {
  return runCgrules(targetDef, std::vector<std::string>{source}, dir, err);
}

TEST(Cgrules, BadSourcesAreRefused) {
  const std::string fx = std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/rules/";
  struct { const char *file; const char *text; } cases[] = {
      {"unknown_op", "unknown operator \"~~\""},
      {"unknown_reg", "unknown register \"nosuch\""},
      {"unknown_pred", "unknown predicate \"NOSUCH\""},
      {"unknown_mode", "unknown mode \"NOSUCH\""},
      {"undefined_goal", "goal g used but undefined"},
      {"unreachable_goal", "goal g unreachable"},
      {"goal_range", "goal g out of range"},
      {"label_missing", "label @nosuch missing"},
      {"label_twice", "label @x defined twice"},
      {"too_many_preds", "too many predicates"},
      {"low_high", "constant range low above high"},
      {"chain_cycle", "chain cycle"},
      {"alloc_no_result", "ret=alloc without result="},
      {"second_no_second", "ret=second without second="},
      {"shadowed", "row never reached"},
      {"form_no_goal", "form stack without a goal"},
      {"form_twice", "goal stmt in two forms"},
      {"clrw", "template uses clrw"},
      {"form_unknown", "unknown access form \"remote\""},
      {"runtime", "call to ___nosuch, not a runtime routine"},
      {"escape", "escape Q without a selector"},
      {"emitter", "unknown extraspecial \"127\""},
      {"jpath", "J path J00N leaves the pattern"},
      {"zsave", "Z+ saves more than 99 characters"},
  };
  char tmpl[] = "/tmp/cgrules_test.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  for (auto &c : cases) {
    std::string err, src = fx + "bad/" + c.file + ".rules";
    EXPECT_EQ(runCgrules(fx + "target.def", src, dir, &err), 1) << c.file;
    EXPECT_NE(err.find(src + ":"), std::string::npos) << c.file << ": " << err;
    EXPECT_NE(err.find(c.text), std::string::npos) << c.file << ": " << err;
    EXPECT_NE(access((dir + "/bad_rules.cpp").c_str(), F_OK), 0) << c.file;
  }
  // More pairs than half the slots.
  std::string err;
  EXPECT_EQ(runCgrules(fx + "tiny.def", fx + "small.rules", dir, &err), 1);
  EXPECT_NE(err.find("more used slots than half the slots"), std::string::npos) << err;
  // A good source writes its three files and nothing else; a second run
  // gives the same bytes.
  auto slurp = [](const std::string &p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  EXPECT_EQ(runCgrules(fx + "target.def", fx + "small.rules", dir, &err), 0) << err;
  std::string first = slurp(dir + "/bad_rules.cpp");
  EXPECT_EQ(runCgrules(fx + "target.def", fx + "small.rules", dir, &err), 0) << err;
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(slurp(dir + "/bad_rules.cpp"), first);
  for (const char *ext : {"cpp", "h", "lst"}) {
    std::string p = dir + "/bad_rules." + ext;
    EXPECT_EQ(access(p.c_str(), F_OK), 0) << p;
    unlink(p.c_str());
  }
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

// The completeness check over the NYX18 rule source: the source passes;
// a copy without one general row fails, naming each combination that row
// alone derived (both signednesses), and the table is not written.
TEST(Cgrules, CompletenessNamesTheHoles) {
  std::vector<std::string> sources;
  std::string list = ORVIK_NYX18_RULES;
  for (size_t at = 0; at <= list.size();) {
    size_t e = list.find(':', at);
    if (e == std::string::npos) e = list.size();
    sources.push_back(list.substr(at, e - at));
    at = e + 1;
  }
  ASSERT_GT(sources.size(), 1u);
  const std::string def = std::string(ORVIK_SOURCE_DIR) + "/cg/nyx18/rules/target.def";
  char tmpl[] = "/tmp/cgrules_cover.XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl, err;
  EXPECT_EQ(runCgrules(def, sources, dir, &err), 0) << err;
  for (const char *ext : {"cpp", "h", "lst"}) unlink((dir + "/bad_rules." + ext).c_str());
  struct {
    const char *row;                 /* the head of the row taken out */
    std::vector<const char *> holes; /* what the check must name */
  } cases[] = {
      {"rule val3: '-'(val3, val3)", {"no derivation: val3 - of 3u (3u, 3u)", "no derivation: val3 - of 3s (3s, 3s)"}},
      {"rule cmp: '=='(cbyte, wval)", {"no derivation: cmp == of (1u, 1u)", "no derivation: cmp == of (1s, 1s)"}},
  };
  std::string cover;
  for (const std::string &s : sources)
    if (s.size() > 12 && s.compare(s.size() - 12, 12, "/cover.rules") == 0) cover = s;
  ASSERT_FALSE(cover.empty());
  for (auto &c : cases) {
    std::ifstream in(cover);
    std::string copy = dir + "/cover.rules", line, text;
    int dropped = 0, inRow = 0;
    while (std::getline(in, line)) {
      if (line.rfind("rule ", 0) == 0 || line.rfind("@", 0) == 0 || line.rfind("%", 0) == 0) inRow = line.rfind(c.row, 0) == 0;
      if (inRow) dropped++;
      else text += line + "\n";
    }
    ASSERT_GT(dropped, 0) << c.row;
    std::ofstream(copy) << text;
    std::vector<std::string> with = sources;
    for (std::string &s : with)
      if (s == cover) s = copy;
    EXPECT_EQ(runCgrules(def, with, dir, &err), 1) << c.row;
    EXPECT_NE(err.find(copy + ":"), std::string::npos) << err;
    for (const char *h : c.holes) EXPECT_NE(err.find(h), std::string::npos) << c.row << ": " << err;
    EXPECT_NE(access((dir + "/bad_rules.cpp").c_str(), F_OK), 0) << c.row;
    unlink(copy.c_str());
  }
  EXPECT_EQ(rmdir(dir.c_str()), 0);
}

}  // namespace
