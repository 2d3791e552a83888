// Psect layout: sizes of data, the start bound, label values, the transfer
// lists and far-transfer counts, the coverage-label operations, the
// locality of jumps, far-jump sharing, and rounds that settle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "code.h"
#include "emobj.h"
#include "optim.h"
#include "vector.h"

namespace {

// Parses the source and lays out every psect; the named psect.
AsmSymbol *layout(const std::string &source, const char *psect = "text0", const char *device = "NYX14ZQ01",
                  int optimize = 0) {
  astest::parseText(source + "\n", device);
  code_reset();
  gCode.optimize = optimize;
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr) size_psect(l->pl_psect);
  }
  return sym_lookup(psect, SYM_PSECT);
}

OpNode *labelOp(const char *name) { return sym_lookup(name, SYM_ORDINARY)->s_label; }

const char *kCode = "psect text0,class=CODE,delta=2\n";
const char *kFar = "psect far,class=CODE,delta=2\nFX: return\n";

}  // namespace

TEST(AsLayout, DataSizesAndStartBound) {
  struct {
    const char *source;
    uint64_t top, bound;
  } cases[] = {
      // Every DB value takes a whole word in program memory.
      {"psect d,class=CODE,delta=2\ndb 1,2,3", 6, 0},
      {"psect d,class=DATA,delta=1\ndb 1,2,3\ndw 4", 5, 0},
      {"psect d,class=CODE,delta=2\ndw 1,2\nddw 3", 8, 0},
      // The first ORG sets the bound; code lowers it to where it is placed,
      // a later ORG does not.
      {"psect d,class=CODE,delta=2\norg 0x10\nnop", 0x22, 0x20},
      {"psect d,class=CODE,delta=2\nnop\norg 0x10\nnop", 0x22, 0},
      {"psect d,class=CODE,delta=2\norg 0x10\nnop\norg 4\nnop", 0x0A, 8},
      {"psect d,class=CODE,delta=2\norg 0x10\norg 4", 8, 0x20},
  };
  for (const auto &c : cases) {
    AsmSymbol *p = layout(c.source, "d");
    EXPECT_EQ(p->s_psect.p_top, c.top) << c.source;
    EXPECT_EQ(p->s_psect.p_bound, c.bound) << c.source;
    EXPECT_TRUE(astest::numbers().empty()) << c.source;
  }
}

TEST(AsLayout, LabelsTransfersAndFarCounts) {
  AsmSymbol *p = layout(std::string(kFar) + kCode +
                        "L: goto FX\nbtfsc 3,0\nbtfss 3,1\ngoto FX\nM: lcall FX\ngoto L\nreturn\nretlw 0");
  AsmSymbol *far = sym_lookup("far", SYM_PSECT);
  CodeLayout *l = code_layout(p);
  EXPECT_EQ(vec_size(l->cl_jumps), 3u);
  EXPECT_EQ(vec_size(l->cl_returns), 2u);
  EXPECT_EQ(vec_size(l->cl_calls), 1u);
  // The first skip of a chain guards the transfer after it.
  OpNode *g = (OpNode *)vec_elementAt(l->cl_jumps, 1);
  OpNode *first = g->op_prev->op_prev;
  EXPECT_TRUE(first->op_flags & OP_GUARD);
  EXPECT_EQ(first->op_cjump, g);
  EXPECT_FALSE(g->op_prev->op_flags & OP_GUARD);
  EXPECT_TRUE(g->op_flags & OP_CJMP);
  // goto FX: 3 words; btfsc with the selection: 3; btfss; goto FX: 1 (+ the
  // restore, since the page register may be read later: 2); lcall: 5.
  AsmValue *m = &sym_lookup("M", SYM_ORDINARY)->s_value;
  EXPECT_EQ(m->v_rtype, AV_PSECT);
  EXPECT_EQ(m->v_base, p);
  EXPECT_EQ(m->v_offs, 3 + 3 + 1 + 1 + 2);
  // Two jumps, the skip's selection not counted, one restore... each
  // selection of a far transfer counts: 1 + 1 + 2 for the call.
  EXPECT_EQ(code_farCount(p, far), 4u);
  EXPECT_EQ(code_farCount(p, p), 0u);
  EXPECT_EQ(labelOp("L")->op_address, 0u);
}

TEST(AsLayout, RoundsSettle) {
  // 200 far jumps each grow by a selection in the first round; the second
  // confirms the addresses.
  std::string src = std::string(kFar) + kCode;
  for (int i = 0; i < 200; i++) src += "goto FX\nL" + std::to_string(i) + ": btfsc 3,0\ngoto L0\n";
  AsmSymbol *p = layout(src);
  for (OpNode *n = list_first(p->s_psect.p_node); n != nullptr; n = op_nextReal(n)) n->op_address = 0;
  gCode.rounds = 0;
  size_psect(p);
  EXPECT_EQ(gCode.rounds, 2u);
  EXPECT_EQ(p->s_psect.p_top, 200u * (3 + 1 + 1) * 2);
  EXPECT_TRUE(astest::numbers().empty());
}

TEST(AsLayout, CoverageLabelKinds) {
  struct {
    const char *name;
    int kind;
  } cases[] = {
      {"__end_of_f", 4}, {"__ccov1_start_blk2", 1}, {"__ccov12_end_blk0", 2}, {"__ccov_start_blk1", 0},
      {"__ccov1_start_blk", 0}, {"__ccov1_end_blk2x", 0}, {"__ccov1_mid_blk2", 0}, {"_main", 0},
  };
  for (const auto &c : cases) {
    AsmSymbol s{};
    s.s_name = c.name;
    EXPECT_EQ(ccov_labelKind(&s), c.kind) << c.name;
  }
  EXPECT_EQ(ccov_labelKind(nullptr), 8);
  AsmSymbol unnamed{};
  EXPECT_EQ(ccov_labelKind(&unnamed), 8);
}

TEST(AsLayout, CanSplit) {
  // Without coverage: the labels after the cut stay with the first piece up
  // to an "__end_of_" label.
  layout(std::string(kCode) + "R: return\nA: \nB: nop\nX: lcall R\nY: nop\n__end_of_x:\nnop");
  OpNode *out = nullptr;
  EXPECT_TRUE(ccov_canSplit(labelOp("R")->op_next, &out));
  EXPECT_EQ(out, labelOp("B")->op_next);
  // After a call the cut falls after the call.
  EXPECT_TRUE(ccov_canSplit(labelOp("Y")->op_next, &out));
  EXPECT_EQ(out, labelOp("__end_of_x"));

  // A coverage psect: an end-block label must follow first.
  const char *cov = "psect c,class=CODE,delta=2,codecov\n";
  layout(std::string(cov) + "return\n__ccov1_end_blk1:\nP:\n__ccov1_start_blk2:\nnop\nreturn\nQ:\nnop", "c");
  OpNode *ret = labelOp("__ccov1_end_blk1")->op_prev;
  EXPECT_TRUE(ccov_canSplit(ret, &out));
  EXPECT_EQ(out, labelOp("__ccov1_end_blk1"));
  OpNode *ret2 = labelOp("Q")->op_prev;
  EXPECT_FALSE(ccov_canSplit(ret2, &out));
  EXPECT_EQ(out, labelOp("Q"));
}

TEST(AsLayout, CoverageLabelsMoveAfterTheEndBlock) {
  AsmSymbol *p = layout(
      "psect c,class=CODE,delta=2,codecov\nnop\nA:\nB:\n__ccov1_end_blk1:\nnop", "c");
  std::vector<std::string> order;
  for (OpNode *n = list_first(p->s_psect.p_node); n != nullptr; n = op_nextReal(n))
    if (n->op_type == OPT_LABEL) order.push_back(n->op_label->s_name);
  EXPECT_EQ(order, (std::vector<std::string>{"__ccov1_end_blk1", "A", "B"}));
  EXPECT_TRUE(code_layout(p)->cl_coverage);
}

TEST(AsLayout, JumpLocality) {
  layout(std::string(kFar) + kCode + "L: goto L\ngoto FX\npsect fpp_x,class=CODE,delta=2\nK: goto K\n"
                                     "psect a_text,class=CODE,delta=2\nJ: goto J");
  OpNode *self = labelOp("L")->op_next, *far = self->op_next;
  EXPECT_TRUE(jump_isLocal(self));
  EXPECT_FALSE(jump_isLocal(far));
  EXPECT_FALSE(jump_isLocal(labelOp("K")->op_next));
  OpNode *j = labelOp("J")->op_next;
  EXPECT_TRUE(jump_isLocal(j));
  gCode.optimize = 1;
  EXPECT_FALSE(jump_isLocal(j));
  j->op_flags |= OP_NOOPTLINE;
  EXPECT_TRUE(jump_isLocal(j));
  self->op_flags |= OP_PAGEKEEP;
  EXPECT_FALSE(jump_isLocal(self));
  // On one page every jump is local.
  layout(std::string(kFar) + kCode + "goto FX", "text0", "NYX12ZQ01");
  EXPECT_TRUE(jump_isLocal(list_first(sym_lookup("text0", SYM_PSECT)->s_psect.p_node)));
}

TEST(AsLayout, FarJumpsShareOneLjmp) {
  AsmSymbol *p = layout(std::string(kFar) + kCode + "A: goto FX\nnop\ngoto FX\nbtfsc 3,0\ngoto FX\nreturn");
  split_shareFarJumps(p);
  std::vector<OpNode *> jumps;
  for (OpNode *n = list_first(p->s_psect.p_node); n != nullptr; n = op_nextReal(n))
    if (isJumpOp(n)) jumps.push_back(n);
  // The first jump (after a label) is the representative; the second jumps
  // to it, and so does the conditional one: no LJMP is added.
  ASSERT_EQ(jumps.size(), 3u);
  OpNode *rep = jumps[0];
  EXPECT_EQ(jumps[1]->op_1.value.v_base->s_label->op_next, rep);
  EXPECT_EQ(jumps[2]->op_1.value.v_base->s_label->op_next, rep);
  EXPECT_EQ(rep->op_1.value.v_base, sym_lookup("FX", SYM_ORDINARY));
  // Now one word each but the representative.
  EXPECT_EQ(p->s_psect.p_top, (3 + 1 + 1 + 1 + 1 + 1) * 2u);

  // Only conditional jumps: an LJMP at the end becomes their representative.
  p = layout(std::string(kFar) + kCode + "btfsc 3,0\ngoto FX\nbtfss 3,0\ngoto FX\nreturn");
  split_shareFarJumps(p);
  jumps.clear();
  for (OpNode *n = list_first(p->s_psect.p_node); n != nullptr; n = op_nextReal(n))
    if (isJumpOp(n)) jumps.push_back(n);
  ASSERT_EQ(jumps.size(), 3u);
  EXPECT_EQ(jumps[2]->op_type, (uint32_t)TK_LJMP);
  EXPECT_EQ(jumps[2]->op_1.value.v_base, sym_lookup("FX", SYM_ORDINARY));
  EXPECT_EQ(jumps[0]->op_1.value.v_base->s_label->op_next, jumps[2]);
  EXPECT_EQ(jumps[1]->op_1.value.v_base->s_label->op_next, jumps[2]);
}
