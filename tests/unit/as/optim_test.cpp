// The optimizer's instruction predicates: bank and select-bit tests by
// device, sameInsn on the nodes it must never match, branch targets, and
// the page-selection cost tables, the abstraction test and the builders.
#include <gtest/gtest.h>

#include "astarget.h"
#include "astest.h"
#include "optim.h"
#include "vector.h"

namespace {

OpNode node(uint32_t type, uint16_t sub, int64_t file = -1, int64_t bit = -1) {
  OpNode n{};
  n.op_type = type;
  n.op_subop = sub;
  if (file >= 0) {
    n.op_1.kind = OK_FILE;
    expr_setConst(&n.op_1.value, file);
  }
  if (bit >= 0) {
    n.op_2.kind = OK_BIT;
    expr_setConst(&n.op_2.value, bit);
  }
  return n;
}

void device(const char *name) {
  astest::start(name);
  optim_reset();
}

}  // namespace

TEST(AsOptim, BankAndSelectBits) {
  device("NYX12ZQ02");  // NYX12E: no bank register
  for (uint64_t a = 0; a < 64; a++) EXPECT_FALSE(isBankReg(a)) << a;
  OpNode movlb = node(TK_MOVLB, 15);
  EXPECT_TRUE(isBankSel(&movlb));
  OpNode clrf4 = node(TK_CLRF, 0, 4);
  clrf4.op_dest = TK_F;
  EXPECT_FALSE(isBankSel(&clrf4));

  device("NYX12ZQ01");  // one page: no bit instruction selects a page
  OpNode bsf = node(TK_BCF, 5, 4, 5);
  EXPECT_FALSE(isSelectBit(&bsf, 0));
  OpNode pagesel = node(TK_PAGESEL, 0);
  EXPECT_TRUE(writesPageReg(&pagesel));
  EXPECT_FALSE(writesPageRegIfPaged(&pagesel));

  device("NYX12ZQ03");  // two select bits
  EXPECT_TRUE(isSelectBit(&bsf, 0));
  OpNode bsf6 = node(TK_BCF, 5, 4, 6);
  EXPECT_TRUE(isSelectBit(&bsf6, 1));
  EXPECT_FALSE(isSelectBit(&bsf6, 0));
  EXPECT_TRUE(writesPageRegIfPaged(&pagesel));
}

TEST(AsOptim, SameInsnAndBranchTarget) {
  device("NYX14ZQ01");
  OpNode a = node(TK_MOVF, 8, 0x20), b = node(TK_MOVF, 8, 0x20), c = node(TK_MOVF, 8, 0x21);
  a.op_dest = b.op_dest = c.op_dest = TK_W;
  EXPECT_TRUE(sameInsn(&a, &b));
  EXPECT_FALSE(sameInsn(&a, &c));
  a.op_flags = b.op_flags = OP_SWITCH;  // two nodes of a switch table
  EXPECT_FALSE(sameInsn(&a, &b));
  const uint32_t never[] = {OPT_LABEL, TK_IF, TK_ELSIF, TK_ELSE, TK_ENDIF, TK_ORG, TK_DB};
  for (uint32_t t : never) {
    OpNode x = node(t, 0), y = node(t, 0);
    EXPECT_FALSE(sameInsn(&x, &y)) << t;
  }
  EXPECT_FALSE(sameInsn(nullptr, &c));

  // goto l, skip, nop, l: ... : the jump's target is the label node, the
  // skip's the node after the one it skips.
  AsmSymbol *l = sym_lookup("text0", SYM_PSECT);
  AsmSymbol *lab = sym_lookup("l", SYM_ORDINARY);
  OpNode *jump = op_alloc(), *skip = op_alloc(), *nop = op_alloc(), *label = op_alloc(), *after = op_alloc();
  jump->op_type = TK_GOTO;
  expr_setSymbol(&jump->op_1.value, lab, 0);
  *skip = node(TK_BTFSC, 6, 3, 2);
  nop->op_type = TK_NOOPER;
  label->op_type = OPT_LABEL;
  label->op_label = lab;
  lab->s_label = label;
  after->op_type = TK_NOOPER;
  for (OpNode *n : {jump, skip, nop, label, after}) op_append(l, n);
  EXPECT_EQ(branchTarget(jump), label);
  EXPECT_EQ(branchTarget(skip), after);
  EXPECT_EQ(branchTarget(nop), nullptr);
  EXPECT_TRUE(followsSkip(nop));
  EXPECT_EQ(nextInsn(label), after);
  EXPECT_TRUE(sameTarget(jump, after));
  EXPECT_FALSE(sameTarget(jump, nop));
  EXPECT_TRUE(isSkipTargetLabel(nop));
  EXPECT_TRUE(isSkipTargetLabel(label));  // its symbol is not yet marked seen
}

TEST(AsOptim, PageSelectionCosts) {
  struct {
    const char *device;
    int32_t cost, words;
  } cases[] = {{"NYX14ZQ01", 10, 6}, {"NYX12ZQ03", 10, 6}, {"NYX16ZQ01", 8, 4}, {"NYX12ZQ02", 8, 4}};
  for (auto &c : cases) {
    device(c.device);
    EXPECT_EQ(pageSelCost(), c.cost) << c.device;
    EXPECT_EQ(pageSelWords(), c.words) << c.device;
  }
}

TEST(AsOptim, AbstractionCandidates) {
  device("NYX14ZQ01");
  AsmSymbol *ps = sym_lookup("text_f", SYM_PSECT);
  ps->s_psect.p_class = sym_lookup("CODE", SYM_CLASS);
  ps->s_psect.p_merge = 1;
  ASSERT_TRUE(psect_isFuncCode(ps));
  const uint32_t types[] = {TK_MOVF, TK_IF, TK_ELSIF, TK_ELSE, TK_ENDIF, TK_CALL};
  const int may[] = {1, 0, 0, 0, 0, 0};
  for (size_t i = 0; i < sizeof types / sizeof types[0]; i++) {
    OpNode *n = op_alloc();
    *n = node(types[i], 8, 0x20);
    n->op_callstack = 8;
    op_append(ps, n);
    OpNode *after = op_alloc();
    after->op_type = TK_MOVLW;
    op_append(ps, after);
    EXPECT_EQ(paMayAbstract(n), may[i]) << types[i];
  }
  EXPECT_TRUE(psect_isMergeable(ps));
  // Not in a function code psect: never.
  ps->s_psect.p_merge = 0;
  ps->s_psect.p_split = 2;
  EXPECT_FALSE(psect_isFuncCode(ps));
  EXPECT_FALSE(psect_isMergeable(ps));
}

TEST(AsOptim, Builders) {
  device("NYX14ZQ01");
  OpNode *pl = makePLLabel(), *pl2 = makePLLabel();
  EXPECT_STREQ(pl->op_label->s_name, "PL0");
  EXPECT_STREQ(pl2->op_label->s_name, "PL1");
  EXPECT_EQ(pl->op_label->s_refcount, SYM_KEEP_COUNT);
  EXPECT_EQ(pl->op_label->s_flags & (SF_GLOBAL | SF_LABELSEEN | SF_UNDEFINED), SF_GLOBAL | SF_LABELSEEN);
  OpNode *j = makeLjmp(pl), *c = makeFcall(pl);
  EXPECT_EQ(branchTarget(j), pl);
  EXPECT_EQ(c->op_subop, 0x900);
  ASSERT_NE(pl->op_users, nullptr);
  EXPECT_EQ(vec_size(pl->op_users), 2u);
  EXPECT_EQ(pl->op_label->s_refcount, SYM_KEEP_COUNT + 2);
  EXPECT_TRUE(makeReturn()->op_flags & OP_REACHED);

  OpNode src = node(TK_DB, 1);
  OpData d2{}, d1{};
  expr_setConst(&d1.value, 7);
  expr_setConst(&d2.value, 9);
  d1.next = &d2;
  src.op_data = &d1;
  OpNode dst{};
  makeDeepCopy(&dst, &src);
  ASSERT_NE(dst.op_data, nullptr);
  EXPECT_NE(dst.op_data, &d1);
  EXPECT_EQ(dst.op_data->value.v_offs, 7);
  ASSERT_NE(dst.op_data->next, nullptr);
  EXPECT_EQ(dst.op_data->next->value.v_offs, 9);
  EXPECT_EQ(dst.op_type, (uint32_t)TK_DB);
}
