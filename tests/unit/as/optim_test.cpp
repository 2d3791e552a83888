// The optimizer's instruction predicates: bank and select-bit tests by
// device, sameInsn on the nodes it must never match, branch targets, which
// instructions an instruction may move across, the page splitter's
// candidate order, the page-selection cost tables, the abstraction test
// and the builders; skips seen through the conditional directives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "optim.h"
#include "parser.h"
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

TEST(AsOptim, IndependentOf) {
  device("NYX16ZQ01");  // enhanced mid-range: INDF0/1 at 0/1, FSRs at 4 to 7, WREG at 9
  auto op = [](uint32_t type, uint16_t sub, int64_t file, int64_t bit = -1, uint32_t dest = 0) {
    OpNode n = node(type, sub, file, bit);
    n.op_dest = dest;
    return n;
  };
  auto fsrOp = [](uint32_t type, int64_t fsr) {
    OpNode n = node(type, 0);
    OpOperand &o = type == TK_ADDFSR ? n.op_1 : n.op_2;
    o.kind = OK_LITERAL;
    expr_setConst(&o.value, fsr);
    if (type == TK_ADDFSR) {
      n.op_2.kind = OK_LITERAL;
      expr_setConst(&n.op_2.value, 1);
    }
    return n;
  };
  const OpNode carry = op(TK_BTFSC, 6, 3, 0), zero = op(TK_BTFSC, 6, 3, 2), reg = op(TK_BTFSC, 6, 0x20, 1),
               indf0 = op(TK_BTFSC, 6, 0, 0), fsr0 = op(TK_BTFSC, 6, 4, 0), wreg = op(TK_BTFSC, 6, 9, 0);
  struct {
    const char *what;
    const OpNode &a;
    OpNode b;
    int want;
  } cases[] = {
      {"addwf writes the carry", carry, op(TK_ADDWF, 14, 0x20, -1, TK_F), 0},
      {"rrf writes the carry", carry, op(TK_RRF, 24, 0x20, -1, TK_W), 0},
      {"movf to w leaves the carry", carry, op(TK_MOVF, 16, 0x20, -1, TK_W), 1},
      {"movf writes zero", zero, op(TK_MOVF, 16, 0x20, -1, TK_W), 0},
      {"andlw writes zero", zero, op(TK_LITOP, 9, -1), 0},
      {"andlw leaves a register", reg, op(TK_LITOP, 9, -1), 1},
      {"bcf of the tested bit", reg, op(TK_BCF, 4, 0x20, 1), 0},
      {"bcf of another register", reg, op(TK_BCF, 4, 0x21, 1), 1},
      {"another status bit", carry, op(TK_BCF, 5, 3, 2), 1},
      {"the same status bit", carry, op(TK_BCF, 5, 3, 0), 0},
      {"incf of the register", reg, op(TK_DECF, 20, 0x20, -1, TK_F), 0},
      {"incf of it to w", reg, op(TK_DECF, 20, 0x20, -1, TK_W), 1},
      {"movlb before a banked register", reg, op(TK_MOVLB, 15, -1), 0},
      {"movlb before a core register", carry, op(TK_MOVLB, 15, -1), 1},
      {"a pointer write under INDF0", indf0, op(TK_MOVWF, 1, 4), 0},
      {"a plain write under INDF0", indf0, op(TK_MOVWF, 1, 0x20), 1},
      {"a write through INDF0 itself", indf0, op(TK_BCF, 4, 0, 0), 0},
      {"incf of the pointer under INDF0", indf0, op(TK_DECF, 20, 4, -1, TK_F), 0},
      {"incf of the pointer to w", indf0, op(TK_DECF, 20, 4, -1, TK_W), 1},
      {"addfsr of its pointer", indf0, fsrOp(TK_ADDFSR, 0), 0},
      {"addfsr of the other pointer", indf0, fsrOp(TK_ADDFSR, 1), 1},
      {"addfsr of the tested FSR", fsr0, fsrOp(TK_ADDFSR, 0), 0},
      {"movwi through the other pointer", fsr0, fsrOp(TK_MOVWI, 1), 1},
      {"movlw writes WREG", wreg, op(TK_MOVLW, 11, -1), 0},
      {"movf to w writes WREG", wreg, op(TK_MOVF, 16, 0x20, -1, TK_W), 0},
      {"movf to f leaves WREG", wreg, op(TK_MOVF, 16, 0x20, -1, TK_F), 1},
      {"moviw writes WREG", wreg, fsrOp(TK_MOVIW, 1), 0},
      {"a jump", reg, op(TK_GOTO, 0, -1), 0},
      {"a call", reg, op(TK_CALL, 2304, -1), 0},
      {"nop", zero, op(TK_NOOPER, 2, -1), 0},
      {"retlw", zero, op(TK_RETLW, 13, -1), 1},
  };
  for (auto &c : cases) EXPECT_EQ(independentOf(&c.a, &c.b), c.want) << c.what;
}

TEST(AsOptim, InsnCostOrder) {
  device("NYX14ZQ01");
  OpNode *first = op_alloc(), *second = op_alloc();
  InsnCost v[] = {{5, second}, {2, second}, {5, first}, {2, first}};
  qsort(v, 4, sizeof v[0], insnCostCompare);
  const InsnCost want[] = {{2, first}, {2, second}, {5, first}, {5, second}};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(v[i].ic_key, want[i].ic_key) << i;
    EXPECT_EQ(v[i].ic_node, want[i].ic_node) << i;
  }
}

namespace {

// Parses text on the device into the current psect; its nodes in order.
std::vector<OpNode *> parse(const std::string &text, const char *dev = "NYX14ZQ01") {
  device(dev);
  parse_reset();
  gLex.fsrKeywords = dev_isEMidrange();
  char path[] = "/tmp/asoptimXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  EXPECT_TRUE(scan_include(path));
  unlink(path);
  yyparse();
  std::vector<OpNode *> out;
  for (OpNode *n = list_first(gSym.current->s_psect.p_node); n != nullptr; n = op_nextReal(n)) out.push_back(n);
  return out;
}

// nxtuse of the resource after the first node, which asks.
int afterFirst(uint32_t res, const std::string &text, const char *dev = "NYX14ZQ01") {
  auto n = parse(text, dev);
  EXPECT_GE(n.size(), 2u) << text;
  if (n.size() < 2) return -1;
  EXPECT_TRUE(astest::numbers().empty()) << text;
  return nxtuse(res, n[1], n[0]);
}

std::string repeat(const char *line, int times) {
  std::string s;
  for (int i = 0; i < times; i++) s += line;
  return s;
}

}  // namespace

TEST(AsOptim, NxtuseWalk) {
  struct {
    uint32_t res;
    std::string text;
    int want;
  } cases[] = {
      {NXT_W, "movf 0x20,w\nmovlw 3\n", 0},
      // Under a pending skip the movlw may not run.
      {NXT_W, "movf 0x20,w\nbtfsc 3,2\nmovlw 3\nreturn\n", 1},
      {NXT_W, "movf 0x20,w\nreturn ;W free\n", 0},
      // A retlw that may be skipped proves nothing about what follows it.
      {NXT_W, "movf 0x20,w\nbtfsc 3,0\nretlw 1\nmovwf 0x30\n", 1},
      {NXT_W, "movf 0x20,w\nreturn\n", 1},
      // 41 nodes are examined; a 42nd is not.
      {NXT_W, "movf 0x20,w\n" + repeat("nop\n", 40) + "movlw 3\n", 0},
      {NXT_W, "movf 0x20,w\n" + repeat("nop\n", 41) + "movlw 3\n", 1},
      {NXT_W, "movf 0x20,w\n" + repeat("l: ", 0) + "l1: l2: nop\n" + repeat("nop\n", 37) + "movlw 3\n", 0},
      {NXT_W, "movf 0x20,w\nl1: l2: nop\n" + repeat("nop\n", 38) + "movlw 3\n", 1},
      // Back to the asking instruction: nothing read on the way.
      {NXT_W, "l: movf 0x20,w\ngoto l\n", 0},
      {NXT_W, "movf 0x20,w\nl: movwf 0x30\n", 1},
      {NXT_ZERO, "movf 0x20,f\nreturn\n", 0},
      {NXT_ZERO, "movf 0x20,f ;volatile\nreturn\n", 1},
      {NXT_ZERO, "movf 0x20,f\nbtfsc 3,2\nreturn\n", 1},
      {NXT_ZERO, "movf 0x20,f\nbtfss 0x21,0\nreturn\nnop\n", 1},
      {NXT_CARRY, "addwf 0x20,f\nsubwf 0x21,f\n", 0},
      {NXT_CARRY, "addwf 0x20,f\naddlw 1\n", 0},
      {NXT_CARRY, "addwf 0x20,f\nandlw 1\nreturn\n", 1},
      {NXT_CARRY, "addwf 0x20,f\nrrf 0x21,f\n", 1},
      {NXT_CARRY, "addwf 0x20,f\nclrf 3\n", 0},
      {NXT_DC, "addwf 0x20,f\nclrf 3\n", 0},
      {NXT_CARRY, "addwf 0x20,f\nbcf 3,0\n", 0},
      // Select bit 0 (bit 5 of the status register): a banked operand reads it.
      {NXT_SELECT0, "nop\nmovf 0x20,w\n", 1},
      {NXT_SELECT0, "nop\nmovf 3,w\nbcf 3,5\n", 0},
      {NXT_SELECT0 + 1, "nop\nbtfss 3,6\n", 1},
      {NXT_PAGEREG, "nop\nmovwf 2\n", 1},
      {NXT_PAGEREG, "nop\nmovwf 10\n", 0},
      {NXT_PAGEREG, "nop\npagesel 0\n", 0},
      {NXT_PAGEREG, "nop\nreturn\n", 0},
      // A skipped jump: both ways are walked.
      {NXT_W, "movf 0x20,w\nbtfsc 3,0\ngoto l\nmovwf 0x30\nl: movlw 1\n", 1},
      {NXT_W, "movf 0x20,w\nbtfsc 3,0\ngoto l\nmovlw 2\nl: movlw 1\n", 0},
      {NXT_W, "movf 0x20,w\ngoto start\nstart: movwf 0x30\n", 0},
      {NXT_W, "movf 0x20,w\ngoto 0x100\n", 1},
      {NXT_ZERO, "movf 0x20,f\ngoto 0x100\n", 0},
      // Calls: the callee is asked, then what follows the call.
      {NXT_W, "movf 0x20,w\ncall fn\nmovlw 1\nfn: movwf 0x30\nreturn\n", 1},
      {NXT_W, "movf 0x20,w\ncall fn\nmovlw 1\nfn: movlw 0\nreturn\n", 0},
      {NXT_PAGEREG, "nop\ncall fn\nfn: return\n", 1},
      {NXT_SELECT0, "nop\nfcall fn\nfn: return\n", 1},
  };
  for (auto &c : cases) EXPECT_EQ(afterFirst(c.res, c.text), c.want) << c.res << ": " << c.text;
}

TEST(AsOptim, NxtuseShiftsAndNesting) {
  // The shifts write the carry; rrf and rlf also read it.  An operand of
  // WREG reads W, movf's too.
  EXPECT_EQ(afterFirst(NXT_CARRY, "addwf 0x20,f\nlsrf 0x21,f\n", "NYX16ZQ01"), 0);
  EXPECT_EQ(afterFirst(NXT_CARRY, "addwf 0x20,f\nasrf 0x21,f\n", "NYX16ZQ01"), 0);
  EXPECT_EQ(afterFirst(NXT_CARRY, "addwf 0x20,f\nrlf 0x21,f\n", "NYX16ZQ01"), 1);
  EXPECT_EQ(afterFirst(NXT_CARRY, "addwf 0x20,f\nbtfss 0x22,0\nlslf 0x21,f\nreturn\n", "NYX16ZQ01"), 1);
  EXPECT_EQ(afterFirst(NXT_W, "movf 0x20,w\nlslf 9,f\n", "NYX16ZQ01"), 1);
  EXPECT_EQ(afterFirst(NXT_W, "movf 0x20,w\nmovf 9,f\nmovlw 3\n", "NYX16ZQ01"), 1);

  // Callees are followed three levels deep; past that nothing is proved.
  auto chain = [](int levels) {
    std::string s = "movf 0x20,f\ncall f1\nreturn\n";
    for (int i = 1; i < levels; i++) s += "f" + std::to_string(i) + ": call f" + std::to_string(i + 1) + "\nreturn\n";
    return s + "f" + std::to_string(levels) + ": nop\nreturn\n";
  };
  EXPECT_EQ(afterFirst(NXT_ZERO, chain(3)), 0);
  EXPECT_EQ(afterFirst(NXT_ZERO, chain(4)), 1);
  EXPECT_EQ(gOptim.depth, 0u);
}

TEST(AsOptim, NxtuseDirectivesAndUnknownOps) {
  // A conditional directive answers 1 for every resource: the other branch
  // may read what this one writes.
  for (uint32_t type : {TK_IF, TK_ELSIF, TK_ELSE, TK_ENDIF}) {
    auto n = parse("movf 0x20,w\nmovlw 3\n");
    OpNode *d = op_alloc();
    d->op_type = type;
    op_link(n[0], d);
    for (uint32_t res : {NXT_W, NXT_ZERO, NXT_CARRY, NXT_PAGEREG}) EXPECT_EQ(nxtuse(res, d, n[0]), 1) << type;
  }
  // Data and org end a pending skip.
  EXPECT_EQ(afterFirst(NXT_W, "movf 0x20,w\nbtfsc 3,0\ndb 1\nmovlw 3\n"), 0);

  // An op the query does not know: 982, and the walk goes on.
  auto n = parse("movf 0x20,w\nmovlw 3\n");
  OpNode *odd = op_alloc();
  odd->op_type = TK_PYLON_IRQ;
  odd->op_subop = 2;
  op_link(n[0], odd);
  EXPECT_EQ(nxtuse(NXT_W, odd, n[0]), 0);
  EXPECT_EQ(astest::numbers(), std::vector<int>({982}));
  EXPECT_NE(astest::gLines.back().find("unknown op \"pylon_irq\" in nxtuse()"), std::string::npos);
}

TEST(AsOptim, Tracking) {
  device("NYX16ZQ01");
  OpOperand lit{OK_LITERAL, {}}, reg{OK_FILE, {}}, other{OK_FILE, {}}, status{OK_FILE, {}};
  expr_setConst(&lit.value, 0x12);
  expr_setConst(&reg.value, 0x20);
  expr_setConst(&other.value, 0x21);
  expr_setConst(&status.value, 3);
  int64_t w = 0;
  optim_setW(&lit, 0);
  ASSERT_TRUE(optim_wConstant(&w));
  EXPECT_EQ(w, 0x12);
  optim_setW(&reg, 0);  // movwf: W still 0x12 and equal to the register
  EXPECT_TRUE(optim_wConstant(nullptr));
  EXPECT_EQ(gOptim.mKind, 2u);
  optim_noteWrite(&other);
  EXPECT_EQ(gOptim.mKind, 2u);
  optim_noteWrite(&reg);
  EXPECT_EQ(gOptim.mKind, 0u);
  optim_setW(&reg, 1);  // movf: the content is gone
  EXPECT_FALSE(optim_wConstant(nullptr));
  gOptim.bank[0] = gOptim.bank[1] = BANK_CLEAR;
  optim_noteWrite(&status);
  EXPECT_EQ(gOptim.bank[0], (uint32_t)BANK_UNKNOWN);
  EXPECT_EQ(gOptim.mKind, 0u);

  // Indirect-address registers: increments, clears and pointer moves; a
  // store to an untracked register changes none of them.
  auto op = [](uint32_t type, uint16_t sub, int64_t file, uint32_t dest) {
    OpNode n = node(type, sub, file);
    n.op_dest = dest;
    return n;
  };
  OpOperand fsr0l{OK_FILE, {}}, fsr0h{OK_FILE, {}};
  expr_setConst(&fsr0l.value, 4);
  expr_setConst(&fsr0h.value, 5);
  OpNode clr = op(TK_CLRF, 3, 4, TK_F), inc = op(TK_DECF, 20, 4, TK_F), dec = op(TK_DECF, 6, 4, TK_F);
  optim_fsrNote(&clr, 0);
  optim_fsrNote(&dec, 0);
  ASSERT_TRUE(optim_fsrKnown(&fsr0l));
  EXPECT_EQ(optim_fsrValue(&fsr0l), 0xFF);
  optim_fsrNote(&inc, 0);
  optim_fsrNote(&inc, 0);
  EXPECT_EQ(optim_fsrValue(&fsr0l), 1);
  optim_fsrSet(&reg, 0x77);
  EXPECT_EQ(optim_fsrValue(&fsr0l), 1);
  optim_fsrSet(&fsr0h, 0x20);
  OpNode add = node(TK_ADDFSR, 27);
  add.op_1.kind = add.op_2.kind = OK_LITERAL;
  expr_setConst(&add.op_1.value, 0);
  expr_setConst(&add.op_2.value, -2);
  optim_fsrNote(&add, 0);  // 1 - 2 borrows from the high byte
  EXPECT_EQ(optim_fsrValue(&fsr0l), 0xFF);
  EXPECT_FALSE(optim_fsrKnown(&fsr0h));
  optim_fsrNote(&inc, 1);  // may not run
  EXPECT_FALSE(optim_fsrKnown(&fsr0l));
  optim_fsrSet(&fsr0l, 9);
  OpNode mov = op(TK_MOVWF, 1, 4, 0);
  optim_setW(&lit, 0);
  optim_fsrNote(&mov, 0);
  EXPECT_EQ(optim_fsrValue(&fsr0l), 0x12);
  optim_fsrForget(0xF);
  EXPECT_FALSE(optim_fsrKnown(&fsr0l));
  optim_fsrSet(&fsr0l, 3);
  optim_fsrNote(&inc, 0);
  OpNode incUnknown = op(TK_DECF, 20, 6, TK_F);
  optim_fsrNote(&incUnknown, 0);  // an unknown register incremented: all four forgotten
  EXPECT_FALSE(optim_fsrKnown(&fsr0l));

  OpNode stored{};
  gOptim.bank[0] = BANK_CLEAR;
  optim_storeBankState(&stored);
  EXPECT_EQ(stored.op_bank[0], (uint32_t)BANK_CLEAR);
  optim_forgetAll();
  EXPECT_EQ(gOptim.bank[0], (uint32_t)BANK_UNKNOWN);
}

TEST(AsOptim, FollowsSkipThroughConditionals) {
  // The conditional directives are not instructions: after one, the next
  // instruction may follow the one before the IF or the last of a branch.
  struct Case {
    const char *text;
    bool want;  // the last node follows a skip
  };
  const Case cases[] = {
      {"btfsc 3,2\nif 1\nnop\n", true},
      {"btfsc 3,2\nl:\nif 1\nnop\n", true},
      {"btfsc 3,2\nif 1\nmovlw 1\nelse\nnop\n", true},
      {"nop\nif 1\nbtfsc 3,2\nelse\nmovlw 1\nendif\nnop\n", true},
      {"nop\nif 1\nmovlw 1\nelse\nmovlw 2\nendif\nnop\n", false},
      {"nop\nif 1\nif 1\nbtfsc 3,2\nendif\nmovlw 1\nendif\nnop\n", true},
      {"btfsc 3,2\nmovlw 1\nif 1\nnop\n", false},
  };
  for (const Case &c : cases) {
    auto n = parse(c.text);
    ASSERT_FALSE(n.empty()) << c.text;
    EXPECT_EQ(followsSkip(n.back()) != 0, c.want) << c.text;
  }
}
