// The NYX18 optimizer on node lists built by the parser: nxtuse's answers,
// reachability marks, the pass driver's guards and selections, and the
// stage's bound on label pruning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as18test.h"
#include "code.h"
#include "optim18.h"
#include "vector.h"
#include "sfr.h"

namespace {

// Every test goes through parse(), which resets the register table, the code state and the
// optimizer state after the nodes are built. Settings in gOptim18 therefore have to be made after
// parse().
class Optim18 : public ::testing::Test {
 protected:
  // The directive in front makes no node, so index 0 is the body's first label or instruction.
  std::vector<OpNode *> parse(const std::string &body) {
    std::vector<OpNode *> n = as18test::parse("psect text,class=CODE,reloc=2\n" + body);
    sfr_reset();
    sfr_init(gUtil.chip);
    code_reset();
    optim18_reset();
    return n;
  }
  AsmSymbol *text() { return sym_lookup("text", SYM_PSECT); }
};

std::string nops(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "nop\n";
  return s;
}

TEST_F(Optim18, NxtuseAnswers) {
  struct Case {
    const char *name;
    std::string source;
    // A label counts as a node of its own: in "L: nop" index 0 is the label.
    size_t from;  // index of the start node
    uint32_t what;
    // 1 is also the answer when the scan cannot tell. After 41 nops the movlw would overwrite W,
    // but the scan has given up by then and W counts as used; after 40 it still sees the movlw and
    // answers 0.
    int used;
  } cases[] = {
      {"movlw overwrites W", "movlw 5\n", 0, TK_KW_W, 0},
      {"a skipped movlw cannot overwrite", "btfsc 0x20,0,c\nmovlw 5\nmovwf 0x21,c\n", 0, TK_KW_W, 1},
      {"goto start", "goto start\n", 0, TK_KW_W, 0},
      {"computed goto, W", "goto 0x100\n", 0, TK_KW_W, 1},
      {"computed goto, Z", "goto 0x100\n", 0, NXT18_Z, 0},
      {"Z at a ;funcret return", "return ;funcret\n", 0, NXT18_Z, 0},
      {"Z at another return", "return ;done\n", 0, NXT18_Z, 1},
      {"N at a return", "return\n", 0, NXT18_N, 0},
      {"back to the start node", "L: nop\ngoto L\n", 0, TK_KW_W, 0},
      {"41 neutral nodes", nops(41) + "movlw 5\n", 0, TK_KW_W, 1},
      {"40 neutral nodes", nops(40) + "movlw 5\n", 0, TK_KW_W, 0},
      {"a rotate through carry reads C", "rlcf 0x20,f,c\naddlw 1\n", 0, NXT18_C, 1},
      {"addlw overwrites C", "addlw 1\n", 0, NXT18_C, 0},
      {"setf leaves Z", "setf 0x20,c\nbz L\nL: andlw 1\n", 0, NXT18_Z, 1},
      {"clrf overwrites Z", "clrf 0x20,c\nbz L\nL: andlw 1\n", 0, NXT18_Z, 0},
      {"banked access reads BSR", "movwf 0x20,b\nmovlb 2\n", 0, NXT18_BSR, 1},
      {"access-bank operand leaves BSR", "movwf 0x20,c\nmovlb 2\n", 0, NXT18_BSR, 0},
      {"both ways of a branch", "bnz L\nmovlw 1\nreturn\nL: movlw 2\nreturn\n", 0, TK_KW_W, 0},
      {"one way of a branch reads", "bnz L\nmovlw 1\nreturn\nL: return\n", 0, TK_KW_W, 1},
      {"into a callee that overwrites W", "call g1\nreturn\ng1: movlw 1\nreturn\n", 0, TK_KW_W, 0},
      {"a kept IF ends the scan", "extrn ext\nif ext\nmovlw 5\n", 0, TK_KW_W, 1},
  };
  for (const Case &c : cases) {
    std::vector<OpNode *> n = parse(c.source);
    ASSERT_GT(n.size(), c.from) << c.name;
    // The start node itself is examined: a lone "addlw 1" at index 0 already answers 0 for C.
    EXPECT_EQ(nxtuse(c.what, n[c.from], n[c.from], nullptr), c.used) << c.name;
    EXPECT_EQ(as18test::numbers(), std::vector<int>{}) << c.name;
  }
}

TEST_F(Optim18, MarksFollowCallsAndGlobals) {
  // h is reached only through the call, and _g only by being global, as the return before it stops
  // any fall-through. The goto cuts off u, which nothing refers to.
  std::vector<OpNode *> n = parse("global _g\n_f: call h\ngoto _f\nu: nop\nh: return\n_g: return\n");
  optim_markFromSymbols(text());
  auto marked = [&](const char *label) {
    for (OpNode *x : n)
      if (x->op_type == OPT_LABEL && strcmp(x->op_label->s_name, label) == 0) return (x->op_flags & OP_REACHED) != 0;
    // A misspelt or lost label has to fail here, because the false returned below would satisfy
    // the EXPECT_FALSE for u.
    ADD_FAILURE() << label;
    return false;
  };
  EXPECT_TRUE(marked("h"));
  EXPECT_TRUE(marked("_g"));
  EXPECT_FALSE(marked("u"));
}

TEST_F(Optim18, EmptyPsectIsLeftAlone) {
  parse("");
  // False means nothing was changed; the run must cope with a list that has no first node.
  EXPECT_FALSE(optim18_run(text()));
  EXPECT_TRUE(list_isEmpty(text()->s_psect.p_node));
}

TEST_F(Optim18, BranchConversionOnlyWhenEnabled) {
  // The goto runs when the tested bit is clear, so the conditional branch that replaces the pair
  // must be taken in that same state.
  const char *src = "btfss 0xFD8,2,c\ngoto L\nincf 0x20,f,c\nincf 0x21,f,c\nL: return\n";
  for (int on : {0, 1}) {
    parse(src);
    gOptim18.branchConversion = on;
    psect_buildUsers(text());
    // The run happens in both rounds, but its result only counts with conversion on; with it off,
    // either answer passes.
    EXPECT_TRUE(optim18_run(text()) || !on);
    // The nodes are read again because the run may have replaced those parse() returned.
    std::vector<OpNode *> n = as18test::nodesOf(text());
    ASSERT_FALSE(n.empty());
    if (on) {
      EXPECT_EQ(n[0]->op_type, (uint32_t)TK_BCOND);
      EXPECT_EQ(n[0]->op_subop, 0xE100);
    } else {
      EXPECT_EQ(n[0]->op_type, (uint32_t)TK_BITSKIP);
      EXPECT_EQ(n[1]->op_type, (uint32_t)TK_GOTO);
    }
  }
}

uint64_t gStubCalls;
// Reporting a change on every call means the list never settles, so only the driver's own guards
// can end the run.
int alwaysChanges(AsmSymbol *) {
  gStubCalls++;
  return 1;
}

TEST_F(Optim18, PassGuardStopsAfterTheEleventhPass) {
  parse("incf 0x20,f,c\nreturn\n");
  gOptim18.walk = alwaysChanges;
  gStubCalls = 0;
  EXPECT_TRUE(optim18_run(text()));
  // The count ends one above the limit, so the pass that exceeds it is still counted.
  EXPECT_EQ(gOptim18.passesRun, OPTIM18_PASS_LIMIT + 1);
  // Each pass repeats the walk until the step guard passes its limit.
  EXPECT_EQ(gStubCalls, (uint64_t)(OPTIM18_PASS_LIMIT + 1) * (OPTIM18_STEP_LIMIT + 1));
}

// A walk that deletes the first node once: what follows it was reached
// only through it, so the list then starts with an unmarked node.
int gDropped;
// Only the first call deletes; later ones return 0 so that the driver can settle. A test must set
// gDropped to 0 before its run.
int dropsTheFirstNode(AsmSymbol *psect) {
  if (gDropped++) return 0;
  optim18_delete(list_first(psect->s_psect.p_node));
  return 1;
}

TEST_F(Optim18, UnreachableHeadEndsAtANodeItMayNotDelete) {
  // The goto jumps over the nop, which is therefore never marked as reached. Once the goto is
  // deleted the nop heads the list, and its ";#" marker forbids deleting it.
  parse("goto L\nnop ;#\nL: return\n");
  gOptim18.walk = dropsTheFirstNode;
  gDropped = 0;
  psect_buildUsers(text());
  EXPECT_TRUE(optim18_run(text()));
  std::vector<OpNode *> n = as18test::nodesOf(text());
  ASSERT_FALSE(n.empty());
  EXPECT_EQ(n[0]->op_type, (uint32_t)TK_INHERENT);
  EXPECT_TRUE(n[0]->op_flags & OP_CLINE);
  // The head is still unmarked, so clearing unreached nodes from the front must stop at a node it
  // may not delete rather than wait for a marked one.
  EXPECT_FALSE(n[0]->op_flags & OP_REACHED);
  EXPECT_EQ(n.back()->op_type, (uint32_t)TK_RETURN);
}

TEST_F(Optim18, SelectionsChooseThePhases) {
  // peep only: the dead code after the goto stays; jump only: it goes and
  // the goto becomes the return it reaches, but no retlw.
  const char *src = "movlw 7\ngoto L\nincf 0x20,f,c\nL: return\n";
  struct {
    uint32_t optim;
    size_t nodes;
  } rows[] = {{PSO_GIVEN | PSO_PEEP, 5}, {PSO_GIVEN | PSO_JUMP, 4}, {PSO_GIVEN, 5}};
  // The source makes five nodes, the label included. Turning the goto into a return keeps the
  // count, so the 4 comes from losing the incf alone. PSO_GIVEN by itself selects neither phase,
  // and all five stay.
  for (auto r : rows) {
    parse(src);
    text()->s_psect.p_optim = r.optim;
    psect_buildUsers(text());
    optim18_run(text());
    EXPECT_EQ(as18test::nodesOf(text()).size(), r.nodes) << r.optim;
  }
}

TEST_F(Optim18, StageEndsWithAKeptEndLabel) {
  // Nothing refers to the last label and no instruction follows it, so it survives only if the
  // stage's pruning spares it.
  parse("global _f\n_f: incf 0x20,f,c\nreturn\n__end_of_f:\n");
  Vector *code = vec_new();
  vec_add(code, text());
  optim18_stage(code, nullptr);
  vec_destroy(code);
  std::vector<OpNode *> n = as18test::nodesOf(text());
  ASSERT_FALSE(n.empty());
  EXPECT_STREQ(n.back()->op_label->s_name, "__end_of_f");
}

}  // namespace
