// The tree pattern matcher on a table generated from a small source, over
// the NYX18 register model, with trees built here.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "alert.h"
#include "bitset.h"
#include "cgen.h"
#include "fixmatch_rules.h"
#include "matchhooks.h"
#include "regmodel.h"
#include "sym.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

// The type queries the register module links to; no test here asks them.
uint32_t typeSize(const Type *) { return 1; }
int32_t typeAlignment(const Type *) { return 0; }
int32_t basicTableMax(uint32_t) { return 0; }
// The front end's answer for a call through a pointer.
Bitset *gPointRegs;
Bitset *pointCallRegs(PointNode *) { return gPointRegs; }

namespace {

std::vector<std::string> gLines;
void collect(const char *line) { gLines.push_back(line); }
int countMsg(const char *number) {
  int k = 0;
  for (auto &l : gLines)
    if (l.find(number) != std::string::npos) k++;
  return k;
}

// Predicates: those a test sets on a node hold; every evaluation is counted.
std::set<std::pair<const Node *, uint32_t>> gTrue;
int gPredCalls;
int evalPred(Node *n, uint32_t number) {
  gPredCalls++;
  return gTrue.count({n, number}) != 0;
}
const MatchHooks kHooks = {evalPred, nullptr};

uint32_t predNumber(const char *name) {
  const RuleTable *t = &fixmatch_ruleTable;
  for (uint32_t i = 1; i < t->npredicateNames; i++)
    if (strcmp(t->predicateNames[i], name) == 0) return i;
  return 0;
}

uint64_t gSerial;
std::vector<Node *> gNodes;
Node *node(uint32_t op, Node *left = nullptr, Node *right = nullptr) {
  Node *n = new Node{};
  n->t_op = op;
  n->t_left = left;
  n->t_right = right;
  n->t_serial = ++gSerial;
  gNodes.push_back(n);
  return n;
}

Bitset *setOf(std::vector<uint64_t> v) {
  Bitset *s = bitset_new();
  for (uint64_t x : v) bitset_add(&s, x);
  return s;
}
// Every byte register but the ones listed.
Bitset *allBut(std::vector<uint64_t> v) {
  Bitset *s = bitset_clone(regSet(NYX18_ALLREG));
  for (uint64_t x : v) bitset_remove(&s, x);
  return s;
}
std::vector<uint64_t> members(const Bitset *s) {
  std::vector<uint64_t> out;
  for (uint64_t v = 0; v < 128; v++)
    if (bitset_contains(s, v)) out.push_back(v);
  return out;
}
const char *firstText(const Node *n) {
  const PatternRow &r = fixmatch_ruleTable.rows[n->t_rows[n->t_nmatch - 1]];
  return r.pr_ntexts ? r.pr_texts[0] : "";
}

class Matcher : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_setModel(&nyx18_regModel);
    gLines.clear();
    gTrue.clear();
    gPredCalls = 0;
    alert_setOutputHook(collect);
    cgen_matchBegin(&fixmatch_ruleTable, &kHooks, 0);
  }
  void TearDown() override {
    cgen_matchEnd();
    alert_setOutputHook(nullptr);
    for (Node *n : gNodes) {
      bitset_destroy(n->t_used);
      bitset_destroy(n->t_value);
      bitset_destroy(n->t_keep);
      bitset_destroy(n->t_regvars);
      if (n->t_seq) vec_destroy(n->t_seq);
      delete n;
    }
    gNodes.clear();
  }
};

TEST_F(Matcher, FailuresAreMemoised) {
  // No transition for the operator: 1, and the same call again is a memo hit.
  Node *minus = node(O_MINUS, node(O_ID), node(O_ID));
  Bitset *all = allBut({});
  EXPECT_EQ(matchPatterns(minus, fixmatch_GOAL_stmt, all, nullptr, nullptr), 1);
  EXPECT_EQ(gMatch.memoHits, 0u);
  EXPECT_EQ(matchPatterns(minus, fixmatch_GOAL_stmt, all, nullptr, nullptr), 1);
  EXPECT_EQ(gMatch.memoHits, 1u);
  // A failure after a predicate: the second call tries no row and asks no
  // predicate, and still names the missing registers.
  Node *id = node(O_ID);
  Bitset *noStatus = allBut({10, 11});
  EXPECT_EQ(matchPatterns(id, fixmatch_GOAL_mix1, noStatus, nullptr, nullptr), 2);
  int preds = gPredCalls;
  uint64_t rows = gMatch.rowsTried;
  EXPECT_GT(preds, 0);
  bitset_empty(&gReg.missingRegs);
  EXPECT_EQ(matchPatterns(id, fixmatch_GOAL_mix1, noStatus, nullptr, nullptr), 2);
  EXPECT_EQ(gPredCalls, preds);
  EXPECT_EQ(gMatch.rowsTried, rows);
  EXPECT_EQ(members(gReg.missingRegs), (std::vector<uint64_t>{10, 11}));
  // Other constraints are another key.
  EXPECT_EQ(matchPatterns(id, fixmatch_GOAL_mix1, all, nullptr, nullptr), 0);
  bitset_destroy(all);
  bitset_destroy(noStatus);
}

// A run storing many failures keeps every one of them as its memo widens,
// and the next run sees none of them.
TEST_F(Matcher, MemoWidensWithinARunAndEmptiesForTheNext) {
  Bitset *all = allBut({});
  std::vector<Node *> minus;
  for (int i = 0; i < 300; i++) minus.push_back(node(O_MINUS, node(O_ID), node(O_ID)));
  for (Node *n : minus) EXPECT_EQ(matchPatterns(n, fixmatch_GOAL_stmt, all, nullptr, nullptr), 1);
  EXPECT_EQ(gMatch.memoHits, 0u);
  for (Node *n : minus) EXPECT_EQ(matchPatterns(n, fixmatch_GOAL_stmt, all, nullptr, nullptr), 1);
  EXPECT_EQ(gMatch.memoHits, 300u);
  cgen_matchEnd();
  cgen_matchBegin(&fixmatch_ruleTable, &kHooks, 0);
  for (Node *n : minus) EXPECT_EQ(matchPatterns(n, fixmatch_GOAL_stmt, all, nullptr, nullptr), 1);
  EXPECT_EQ(gMatch.memoHits, 0u);
}

TEST_F(Matcher, UnavailableTargetAndFirstFit) {
  Node *id = node(O_ID);
  gTrue.insert({id, predNumber("ISBYTE")});
  // Only wreg wanted, and wreg neither available nor a register variable.
  Bitset *noW = allBut({1});
  Bitset *wreg = setOf({1});
  EXPECT_EQ(matchPatterns(id, fixmatch_GOAL_two, noW, nullptr, wreg), 2);
  EXPECT_EQ(members(gReg.missingRegs), (std::vector<uint64_t>{1}));
  EXPECT_EQ(gMatch.rowsTried, 0u);
  // Both rows fit; the first listed is taken.
  Bitset *all = allBut({});
  ASSERT_EQ(matchPatterns(id, fixmatch_GOAL_two, all, nullptr, nullptr), 0);
  ASSERT_EQ(id->t_nmatch, 1u);
  EXPECT_STREQ(firstText(id), "first");
  gTrue.clear();
  ASSERT_EQ(matchPatterns(node(O_ID), fixmatch_GOAL_two, all, nullptr, nullptr), 0);
  EXPECT_STREQ(firstText(gNodes.back()), "second");
  bitset_destroy(noW);
  bitset_destroy(wreg);
  bitset_destroy(all);
}

TEST_F(Matcher, ChainRowsStackMatches) {
  // The rewrite goal reaches an ID through its chain rows in source order:
  // "two" first, whose first row fits; match 0 is that row and match 1 the
  // chain row above it.
  Node *id = node(O_ID);
  gTrue.insert({id, predNumber("ISBYTE")});
  Bitset *all = allBut({});
  ASSERT_EQ(matchPatterns(id, fixmatch_GOAL_rewrite, all, nullptr, nullptr), 0);
  ASSERT_EQ(id->t_nmatch, 2u);
  const RuleTable *t = &fixmatch_ruleTable;
  EXPECT_EQ(t->rows[id->t_rows[0]].pr_goal, (uint32_t)O_ID);
  EXPECT_STREQ(t->rows[id->t_rows[0]].pr_texts[0], "first");
  EXPECT_EQ(t->rows[id->t_rows[1]].pr_goal, (uint32_t)fixmatch_GOAL_two);
  // Matched again for another goal, the node's matches are its own again.
  ASSERT_EQ(matchPatterns(id, fixmatch_GOAL_two, all, nullptr, nullptr), 0);
  EXPECT_EQ(id->t_nmatch, 1u);
  bitset_destroy(all);
}

TEST_F(Matcher, CausesCombine) {
  // mix1: a predicate fails (1), then a clobber (2).  mix: a second
  // register outside avail and target (4), then the clobber (2).
  struct {
    uint32_t goal;
    std::vector<uint64_t> preserve, target;
    int result;
  } cases[] = {
      {fixmatch_GOAL_mix1, {}, {}, 2},
      {fixmatch_GOAL_mix, {13}, {1}, 6},
      {fixmatch_GOAL_mix, {}, {1}, 2},
  };
  Bitset *noStatus = allBut({10, 11});
  for (auto &c : cases) {
    Bitset *pres = setOf(c.preserve), *target = setOf(c.target);
    bitset_empty(&gReg.missingRegs);
    EXPECT_EQ(matchPatterns(node(O_ID), c.goal, noStatus, pres, target), c.result) << c.goal;
    // The clobbered registers outside avail are named.
    EXPECT_TRUE(bitset_contains(gReg.missingRegs, 10) && bitset_contains(gReg.missingRegs, 11)) << c.goal;
    bitset_destroy(pres);
    bitset_destroy(target);
  }
  // A clobber alone: exactly the registers lacking.
  bitset_empty(&gReg.missingRegs);
  Bitset *noZ = allBut({10});
  Node *id = node(O_ID);
  gTrue.insert({id, predNumber("WORD")});
  EXPECT_EQ(matchPatterns(id, fixmatch_GOAL_mix, noZ, nullptr, nullptr), 2);
  EXPECT_EQ(members(gReg.missingRegs), (std::vector<uint64_t>{10}));
  bitset_destroy(noStatus);
  bitset_destroy(noZ);
}

TEST_F(Matcher, SequenceElementsExchanged) {
  // The first element leaves its value in wreg, the second destroys wreg:
  // matched in the other order both fit.
  Node *holds = node(O_ID), *destroys = node(O_CONST);
  destroys->t_val = 5;
  Node *seq = node(O_CALLARGS);
  seq->t_seq = vec_new();
  vec_add(seq->t_seq, holds);
  vec_add(seq->t_seq, destroys);
  Bitset *all = allBut({});
  ASSERT_EQ(matchPatterns(seq, fixmatch_GOAL_stmt, all, nullptr, nullptr), 0);
  EXPECT_EQ(vec_elementAt(seq->t_seq, 0), destroys);
  EXPECT_EQ(vec_elementAt(seq->t_seq, 1), holds);
  EXPECT_EQ(members(holds->t_value), (std::vector<uint64_t>{1}));
  EXPECT_TRUE(bitset_contains(seq->t_used, 1));
  // Without wreg at all nothing helps: 2, naming it.
  Node *seq2 = node(O_CALLARGS);
  seq2->t_seq = vec_new();
  vec_add(seq2->t_seq, node(O_ID));
  Bitset *noW = allBut({1});
  EXPECT_EQ(matchPatterns(seq2, fixmatch_GOAL_stmt, noW, nullptr, nullptr), 2);
  EXPECT_TRUE(bitset_contains(gReg.missingRegs, 1));
  EXPECT_EQ(seq2->t_goal, (uint32_t)fixmatch_GOAL_stmt);
  bitset_destroy(all);
  bitset_destroy(noW);
}

TEST_F(Matcher, OperandsAndResultTakeSeparateRegisters) {
  // The result's register is set aside first, then the right operand is
  // matched and the left under what it leaves; with two byte temporaries
  // the left operand takes the one set aside and the result a temporary.
  struct {
    std::vector<uint64_t> avail;
    uint32_t right, left, result;
  } cases[] = {
      {{13, 14, 15, 16}, 14, 15, 13},
      {{13, 14}, 14, 13, NYX18_TEMPREG + 1},
  };
  for (auto &c : cases) {
    Node *l = node(O_ID), *r = node(O_ID), *sum = node(O_PLUS, l, r);
    Bitset *avail = setOf(c.avail);
    ASSERT_EQ(matchPatterns(sum, fixmatch_GOAL_sum, avail, nullptr, nullptr), 0);
    EXPECT_EQ(r->t_alloc[0], c.right);
    EXPECT_EQ(l->t_alloc[0], c.left);
    EXPECT_EQ(sum->t_alloc[0], c.result);
    EXPECT_EQ(sum->t_ret[0], c.result);
    EXPECT_FALSE(sum->t_flag & MATCH_LEFTFIRST);
    EXPECT_TRUE(bitset_contains(sum->t_used, 13) && bitset_contains(sum->t_used, 14));
    bitset_destroy(avail);
  }
}

TEST_F(Matcher, ResultRegisterFromTheTexts) {
  // "L+R;GL:GL": the last register named after a ';' with a ':' later;
  // "X0N": the low byte of the allocated pair; "L": a set naming no single
  // register; "XNGL": the allocated register, which the texts name whole,
  // over the last one named.
  enum { LEFT = -1, ALLOC = -2, ALLOCLOW = -3 };
  struct {
    uint32_t op;
    int ret;
  } cases[] = {{O_PLUS, LEFT}, {O_MINUS, ALLOCLOW}, {O_MUL, 0}, {O_AND, ALLOC}};
  Bitset *all = allBut({});
  for (auto &c : cases) {
    Node *l = node(O_ID), *r = node(O_ID), *n = node(c.op, l, r);
    ASSERT_EQ(matchPatterns(n, fixmatch_GOAL_txt, all, nullptr, nullptr), 0) << c.op;
    uint32_t want = c.ret == LEFT ? l->t_ret[0] : c.ret == ALLOC ? n->t_alloc[0] : c.ret == ALLOCLOW ? gReg.comp[n->t_alloc[0]][0] : 0;
    EXPECT_NE(l->t_ret[0], 0u);
    EXPECT_NE(l->t_ret[0], n->t_alloc[0]);
    EXPECT_EQ(n->t_ret[0], want) << c.op;
  }
  bitset_destroy(all);
}

TEST_F(Matcher, CallRowsWantTheCalleesRegisters) {
  // The callee's registers: a named function's set, through a pointer the
  // set of what it may reach, else every register.
  const MatchHooks hooks = {evalPred, nyx18_calleeRegs};
  Symbol named{}, unknown{};
  named.s_regsused = setOf({1, 2});
  gPointRegs = setOf({8, 9});
  int point = 0;
  Node *viaPtr = node(O_ID);
  viaPtr->t_point = (PointNode *)&point;
  struct {
    Node *callee;
    std::vector<uint64_t> lacking;
    int result;
  } cases[] = {
      {node(O_ID), {13}, 0}, {node(O_ID), {2}, 2},          {node(O_ID), {}, 0},
      {node(O_ID), {13}, 2}, {node(O_STAR, viaPtr), {2}, 0}, {node(O_STAR, viaPtr), {9}, 2},
  };
  cases[0].callee->t_sym = cases[1].callee->t_sym = &named;
  cases[2].callee->t_sym = cases[3].callee->t_sym = &unknown;
  for (auto &c : cases) {
    cgen_matchEnd();
    cgen_matchBegin(&fixmatch_ruleTable, &hooks, 0);
    Node *call = node(O_CALL, c.callee, node(O_CALLARGS));
    Bitset *avail = allBut(c.lacking);
    int r = matchPatterns(call, fixmatch_GOAL_call, avail, nullptr, nullptr);
    EXPECT_EQ(r, c.result) << (&c - cases);
    const Bitset *want = c.callee->t_op == O_STAR ? gPointRegs : c.callee->t_sym->s_regsused ? named.s_regsused : regSet(NYX18_ALLREG);
    if (r == 0) {
      EXPECT_TRUE(bitset_querySubset(call->t_used, want));
      EXPECT_EQ(gMatch.callFlag, 0);
    } else {
      // The callee's whole set is named.
      EXPECT_EQ(members(gReg.missingRegs), members(want));
      EXPECT_EQ(gMatch.callFlag, 1);
      EXPECT_EQ(call->t_goal, (uint32_t)fixmatch_GOAL_call);
    }
    bitset_destroy(avail);
  }
  bitset_destroy(named.s_regsused);
  bitset_destroy(gPointRegs);
}

// A chain of negations over a leaf, matched on a thread with room for the
// deepest attempt.
struct Deep {
  uint32_t depth;
  int result;
};
void *runDeep(void *arg) {
  Deep *d = (Deep *)arg;
  Node *n = node(O_ID);
  for (uint32_t i = 1; i < d->depth; i++) n = node(O_NEG, n);
  Bitset *all = allBut({});
  d->result = matchPatterns(n, fixmatch_GOAL_val, all, nullptr, nullptr);
  bitset_destroy(all);
  return nullptr;
}
int matchDeep(uint32_t depth) {
  Deep d{depth, -1};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, (size_t)1 << 30);
  pthread_t th;
  if (pthread_create(&th, &attr, runDeep, &d) != 0) return -2;
  pthread_join(th, nullptr);
  pthread_attr_destroy(&attr);
  return d.result;
}

TEST_F(Matcher, NestingDepth) {
  alert_setErrorLimit(1u << 30);
  // Nodes 0 to 1004 from the root: the calls at depths 1001 to 1004 report 701.
  EXPECT_EQ(matchDeep(1005), 0);
  EXPECT_EQ(countMsg("701"), 4);
  EXPECT_EQ(gMatch.depth, 0u);
  // Past the limit the attempt fails with 1 instead of running out of stack.
  gLines.clear();
  EXPECT_EQ(matchDeep(MATCH_DEPTHLIMIT + 50), 1);
  EXPECT_EQ(gMatch.depth, 0u);
  EXPECT_GT(countMsg("701"), MATCH_DEPTHLIMIT - MATCH_DEPTHWARN - 1);
}

}  // namespace
