// NYX18 extraspecials: unknown numbers, the local-bank mask, the constant
// base, type descriptors, bit iteration, the W-register comment, label bank
// memory before jumps, the one-time delay report, the table-pointer
// conditions, names and flags, the software-stack push count around calls,
// the operand forms, and the interrupt context and PRODH saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "banking.h"
#include "bitset.h"
#include "cg18test.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "code.h"
#include "lex.h"
#include "main.h"
#include "cgen.h"
#include "frame.h"
#include "interrupts.h"
#include "nyx18_rules.h"
#include "outfile.h"
#include "reg.h"
#include "regmodel.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "tracker.h"
#include "trees.h"
#include "types.h"

// The function entry's stack adjustment and large-result size, recorded.
std::string gAdjusts;
uint32_t gBigReturn;
void emitStackAdjust(int32_t bytes) { gAdjusts += std::to_string(bytes) + ";"; }
uint32_t func_bigReturnSize(Symbol *function) { return (void)function, gBigReturn; }

namespace {

using cg18test::gMsgs;

class Nyx18Specials : public cg18test::CodeTest {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    space_reset();
    code_reset();
    psect_reset();
    special_reset();
    gAlloc = AllocState{};
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    madeUpDevice(true, true);
    openOutput();
    tracker::gKnown = tracker::gOnes = 0;
    bank_reset();
    gLocalBank = BANK_UNKNOWN;
    cg18test::captureMessages();
  }
  void TearDown() override {
    closeOutput();
    gLex.curFunc = nullptr;
  }
  Node *node(uint32_t op, Type *t = nullptr, int64_t val = 0) {
    Node *n = new Node{};
    n->t_op = op;
    n->t_type = t;
    n->t_val = val;
    n->t_nmatch = 1;
    return n;
  }
  std::string special(uint32_t n, Node *nd = nullptr) {
    if (nd == nullptr) nd = node(O_CONST, gTypes.tInt);
    EXPECT_EQ(emitSpecial(nd, n, 7, 0), 7u) << n;
    return text();
  }
  void inFunction(uint64_t track) {
    Symbol *fn = new Symbol{};
    fn->s_basename = fn->s_lexname = "_f";
    fn->s_type = typeDerive(gTypes.tVoid, T_FTN);
    fn->s_track = track;
    gLex.curFunc = fn;
  }
};

TEST_F(Nyx18Specials, UnknownNumbersAreReported) {
  for (uint32_t n : {0u, 7u, 127u, 200u}) {
    gMsgs.clear();
    EXPECT_EQ(special(n), "") << n;
    EXPECT_NE(gMsgs.find("(679)"), std::string::npos) << gMsgs;
    EXPECT_NE(gMsgs.find("unknown extraspecial: " + std::to_string(n)), std::string::npos) << gMsgs;
  }
  gMsgs.clear();
  special(62);
  special(126);
  EXPECT_EQ(gMsgs, "");
}

TEST_F(Nyx18Specials, LocalBankMask) {
  inFunction(ST_REENTRANT);
  gLocalBank = 2;
  EXPECT_EQ(special(4), "^00h,c");
  inFunction(0);
  EXPECT_EQ(special(4), "&0ffh");
  gLocalBank = BANK_ACCESS;
  EXPECT_EQ(special(4), "^00h,c");
  suppress_output = 1;
  EXPECT_EQ(special(4), "");
  suppress_output = 0;
}

TEST_F(Nyx18Specials, ConstantBase) {
  struct {
    uint32_t bytes, ramsize;
    const char *text;
  } rows[] = {{253, 0x1000, "__smallconst"}, {254, 0x1000, "__mediumconst"}, {254, 65400, "__pconst"},
              {0, 0x1000, "__pconst"}};
  for (auto &r : rows) {
    psect_reset();
    gPsect.constLowAddr = 0x200;
    gAlloc.constBytes = r.bytes;
    chip.c_chip.ramsize = r.ramsize;
    EXPECT_EQ(special(22), r.text) << r.bytes;
  }
  EXPECT_EQ(special(40) + special(41), "global __smallconst\nglobal __mediumconst\n");
}

TEST_F(Nyx18Specials, TypeDescriptors) {
  Type *ptr3 = typeDerive(gTypes.tUchar, T_PTR);
  ptr3->t_size = 3;
  Type *f4 = typeNew(T_BASIC);  // a 4-byte float
  f4->t_size = 4;
  f4->t_arith = 3;
  struct {
    Type *t;
    const char *text;
  } rows[] = {{typeFindBasic(2, 2), "011h"}, {gTypes.tInt, "01h"}, {ptr3, "032h"}, {f4, "0Bh"},
              {gTypes.tBit, "00h"}, {gTypes.tUchar, "010h"}};
  for (auto &r : rows) {
    Node *n = node(O_CONV, r.t);
    n->t_left = node(O_ID, r.t);
    EXPECT_EQ(special(23, n), r.text) << r.text;
  }
}

TEST_F(Nyx18Specials, BitIterationAndComments) {
  EXPECT_EQ(special(72, node(O_CONST, gTypes.tInt, 0x0A)), "");
  EXPECT_EQ(special(73), "1");
  EXPECT_EQ(special(73), "3");
  EXPECT_EQ(special(74), "\t;indir");
  EXPECT_EQ(special(51), "\t;wreg free");
  special(50);
  EXPECT_EQ(special(51), "");
  EXPECT_EQ(special(51), "");
  special(8);
  EXPECT_EQ(special(51), "\t;wreg free");
  EXPECT_EQ(special(9) + special(80) + special(52, node(O_CONST, gTypes.tInt, 42)), ",c\t;indir42");
}

TEST_F(Nyx18Specials, JumpsReselectTheBankOfTheLabel) {
  Node *ref = node(O_CONST, gTypes.tInt, 5);  // the label reference
  Node *jump = node(O_CONST, gTypes.tInt, 5);
  bankState_set(63, 2);
  special(38, ref);
  bankState_set(63, 3);
  EXPECT_EQ(special(39, jump), "\tmovlb\t2\t; () banked\n");
  EXPECT_EQ(special(39, jump), "");  // bank 2 is known now
  // A later reference of the same label does not replace the first.
  bankState_set(63, 4);
  special(38, node(O_CONST, gTypes.tInt, 5));
  EXPECT_EQ(special(39, jump), "\tmovlb\t2\t; () banked\n");
  // A label never referred to, or referred to with no known bank: nothing.
  EXPECT_EQ(special(39, node(O_CONST, gTypes.tInt, 9)), "");
  bankState_forget(63);
  special(38, node(O_CONST, gTypes.tInt, 11));
  bankState_set(63, 1);
  EXPECT_EQ(special(39, node(O_CONST, gTypes.tInt, 11)), "");
}

TEST_F(Nyx18Specials, BankSelectionCanBeSwitchedOff) {
  Symbol *x = new Symbol{};
  x->s_basename = x->s_lexname = "_x";
  x->s_type = gTypes.tUchar;
  VarSpace *b2 = varspaceMake("BANK2", 8, nullptr, 1, 0);
  b2->v_bank = 2;
  x->s_space = b2;
  Node *id = node(O_ID, gTypes.tUchar);
  id->t_sym = x;
  special(5);
  EXPECT_EQ(special(1, id), "");
  special(6);
  EXPECT_EQ(special(1, id), "\tmovlb\t2\t; () banked\n");
  EXPECT_EQ(special(2, id), "&0ffh");
  EXPECT_EQ(special(11, id), "_x");
  // E34 selects and then forgets: the next E1 selects again.
  bank_reset();
  bankState_forget(63);
  EXPECT_EQ(special(34, id), "\tmovlb\t2\t; () banked\n");
  EXPECT_EQ(currentTrackedBank(), BANK_UNKNOWN);
}

TEST_F(Nyx18Specials, DelayArgumentReportedOnce) {
  special(117);
  special(117);
  EXPECT_NE(gMsgs.find("(1387)"), std::string::npos) << gMsgs;
  EXPECT_EQ(gMsgs.find("(1387)"), gMsgs.rfind("(1387)")) << gMsgs;
}

TEST_F(Nyx18Specials, TablePointerConditions) {
  // E112-E115 by minkvg mode, the active table-pointer bytes (none here)
  // and the program memory size.
  struct {
    uint32_t minkvg;
    uint64_t rom;
    const char *texts[4];
  } rows[] = {
      {0, 0x8000,
       {"0\t;There is only one active tblptr byte", "0\t;tblptru may be non-zero", "0\t;tblptru may be non-zero",
        "0\t;There are less than 3 active tblptr bytes"}},
      {1, 0x8000,
       {"1\t;There is more than 1 active tblptr byte", "1\t;Program memory is < 0x10000, tblptru is always zero",
        "0\t;tblptru may be non-zero", "1\t;There are 3 active tblptr bytes"}},
      {2, 0x20000,
       {"1\t;There is more than 1 active tblptr byte", "0\t;tblptru may be non-zero",
        "1\t;Program memory is > 0xFFFF, there are 3 active tblptr bytes", "1\t;There are 3 active tblptr bytes"}},
  };
  for (auto &r : rows) {
    gCg.minkvg = r.minkvg;
    chip.c_chip.romtop = (uint32_t)(r.rom - 1);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(special(112 + k), r.texts[k]) << r.minkvg << " E" << 112 + k;
  }
  gCg.minkvg = 0;
}

TEST_F(Nyx18Specials, NamesFlagsAndErrataLines) {
  inFunction(0);
  gLex.curFunc->s_argsize = 3;
  EXPECT_EQ(special(14), "?_f+3");
  // E15: the width of the bit-field under the node.
  Symbol *member = new Symbol{};
  member->s_bitwidth = 5;
  Node *bf = node(O_BITFIELD, gTypes.tUchar);
  bf->t_member = member;
  Node *conv = node(O_CONV, gTypes.tInt);
  conv->t_left = bf;
  EXPECT_EQ(special(15, conv), "5");
  EXPECT_EQ(special(18), "");  // main line: no level suffix
  // E12: a volatile operand leaves its comment for the line end.
  gExpand.comment = nullptr;
  special(12, node(O_ID, typeNewQual(gTypes.tUchar, Q_VOLATILE)));
  EXPECT_STREQ(gExpand.comment, "volatile");
  gExpand.comment = nullptr;
  special(12, node(O_ID, gTypes.tUchar));
  EXPECT_EQ(gExpand.comment, nullptr);
  // The table-read flags.
  gStartup.tblReadUsed = gStartup.tblRead16 = gStartup.tblReadFar = 0;
  special(10);
  EXPECT_EQ(gStartup.tblReadUsed + gStartup.tblRead16 + gStartup.tblReadFar, 1);
  special(45);
  EXPECT_EQ(gStartup.tblRead16 + gStartup.tblReadFar, 1);
  special(46);
  EXPECT_EQ(gStartup.tblRead16 + gStartup.tblReadFar, 2);
  // E98 and E99 with and without the errata NOP, E98 only for word writes.
  gCodeErrata = 0;
  EXPECT_EQ(special(98) + special(99), "");
  gCg.mode = 1u << 20;
  EXPECT_EQ(special(98), "\ttblrd+*\n\ttblwt*-");
  gCodeErrata = 0x4000;
  EXPECT_EQ(special(98), "\ttblrd+*\n\tdw\t0FFFFh; errata NOP\n\ttblwt*-");
  EXPECT_EQ(special(99), "\tdw\t0FFFFh; errata NOP\n");
  gCodeErrata = 0;
  gCg.mode = 0;
}

class Nyx18Calls : public Nyx18Specials {
 protected:
  Symbol *callee = nullptr;
  Node *call = nullptr;
  void SetUp() override {
    Nyx18Specials::SetUp();
    callee = new Symbol{};
    callee->s_basename = callee->s_lexname = "_g";
    callee->s_type = typeDerive(gTypes.tVoid, T_FTN);
    Node *id = node(O_ID, callee->s_type);
    id->t_sym = callee;
    call = node(O_CALL, gTypes.tInt);
    call->t_left = id;
    gExpand.pushOffset = 10;
    gAdjusts.clear();
    gBigReturn = 0;
  }
  void TearDown() override {
    gExpand.pushOffset = 0;
    Nyx18Specials::TearDown();
  }
};

TEST_F(Nyx18Calls, PushCountAroundCalls) {
  // {vararg, big return R, argfudge, parmin, pushed A (t_val), emitter,
  //  printed text, push offset after, stack adjustments}
  struct {
    int vararg;
    uint32_t r, fudge;
    int32_t parmin;
    int64_t a;
    uint32_t n;
    const char *text;
    int push;
    const char *adjusts;
  } rows[] = {
      {0, 0, 0, 0, 3, 69, "movlw 3\n\tpushw\n", 10, ""},
      {0, 6, 0, 0, 3, 69, "movlw 0\n\tpushw\n", 10, ""},
      {0, 0, 2, 0, 0, 81, "", 12, ""},
      {0, 0, 2, 0, 0, 82, "", 8, ""},
      {1, 6, 2, 0, 4, 82, "", 8, ""},
      {1, 3, 2, 0, 4, 82, "", 10, ""},
      {0, 6, 0, 8, 0, 83, "", 10, "-2;"},
      {0, 0, 0, 8, 0, 83, "", 10, ""},
      {1, 2, 0, 0, 5, 83, ";remove extra space pushed: -3\n", 10, "-3;"},
      {0, 6, 2, 8, 1, 85, "", 9, "-8;"},
      {1, 6, 0, 0, 2, 85, "", 8, "-6;"},
      {1, 2, 0, 0, 4, 85, "", 14, "-4;"},
      {0, 0, 2, 0, 3, 89, "", 11, "-2;"},
  };
  for (auto &r : rows) {
    callee->s_vastart = (uint8_t)r.vararg;
    callee->s_retext = r.fudge;
    callee->s_parmin = r.parmin;
    gBigReturn = r.r;
    call->t_val = r.a;
    gExpand.pushOffset = 10;
    gAdjusts.clear();
    EXPECT_EQ(special(r.n, call), r.text) << "E" << r.n;
    EXPECT_EQ(gExpand.pushOffset, r.push) << "E" << r.n;
    EXPECT_EQ(gAdjusts, r.adjusts) << "E" << r.n;
  }
  // E85 on a call whose large value is dropped says so; E89 finds the call
  // under the address and offset nodes.
  call->t_type = typeFindBasic(8, 1);
  call->t_val = 0;
  callee->s_vastart = 0;
  gBigReturn = 0;
  EXPECT_EQ(special(85, call), ";remove unused return value\n");
  Node *addr = node(O_ADDR, gTypes.tInt);
  addr->t_left = call;
  gAdjusts.clear();
  special(89, addr);
  EXPECT_EQ(gAdjusts, "-8;");
  // E84 adjusts by a push-stack node's count.
  gAdjusts.clear();
  gExpand.pushOffset = 1;
  special(84, node(O_PUSHSP, gTypes.tInt, 4));
  EXPECT_EQ(gExpand.pushOffset, 5);
  EXPECT_EQ(gAdjusts, "4;");
}

TEST_F(Nyx18Calls, ParameterBlockName) {
  Symbol *pb = symParamBlock(callee);
  ASSERT_NE(pb, nullptr);
  EXPECT_EQ(special(65, call), std::string(symName(pb)));
  // A fake block of a function at a fixed address names the address; at
  // address 0 it is reported once per position and prints nothing.
  pb->s_basename = pb->s_lexname = "?Fake";
  callee->s_flags |= 0x480;
  gSym.pointGraphCompleted = 1;
  callee->s_addr = 0x1234;
  EXPECT_EQ(special(65, call), "?0x1234");
  callee->s_addr = 0;
  EXPECT_EQ(special(65, call) + special(65, call), "");
  EXPECT_NE(gMsgs.find("(1410)"), std::string::npos) << gMsgs;
  EXPECT_EQ(gMsgs.find("(1410)"), gMsgs.rfind("(1410)")) << gMsgs;
  gSym.pointGraphCompleted = 0;
}

TEST_F(Nyx18Specials, OperandFormsAndShiftOperands) {
  special(16);
  EXPECT_STREQ(gShiftOperand, "(L)E2L");
  special(26);
  EXPECT_STREQ(gShiftOperand, "indf~GL");
  // The stack form by the goal the operand was matched for; another goal
  // is form 0 with the free-text report.
  Node *n = node(O_ID, gTypes.tUchar);
  n->t_rows[0] = 1;
  n->t_goal = nyx18_forms[0].rf_goal;
  EXPECT_EQ(special_operandForm(n, 0), SF_STACK);
  EXPECT_EQ(gMsgs, "");
  n->t_goal = nyx18_GOAL_lab;  // a goal no access form names
  EXPECT_EQ(special_operandForm(n, 0), SF_UNKNOWN);
  EXPECT_NE(gMsgs.find("Use of comparison extraspecials with unknown templates"), std::string::npos) << gMsgs;
}

class Nyx18IsrSave : public Nyx18Specials {
 protected:
  Symbol *isr = nullptr;
  void SetUp() override {
    Nyx18Specials::SetUp();
    reg_setModel(&nyx18_regModel);
    isr = new Symbol{};
    isr->s_basename = isr->s_lexname = "_isr";
    isr->s_type = typeDerive(gTypes.tVoid, T_FTN);
    isr->s_autosize = 2;
    isr->s_tempsize = 1;
    gLex.curFunc = isr;
    gSaveCount = 0;
    gSaveSet = nullptr;
    gLowIsr = gHighIsr = nullptr;
  }
  void TearDown() override {
    gSaveSet = nullptr;
    gLowIsr = gHighIsr = nullptr;
    gCg.stackModel = 0;
    gCg.runtime = 0;
    Nyx18Specials::TearDown();
  }
  // The saved registers, one "movff" per byte.
  std::string save(std::initializer_list<uint32_t> regs) {
    Bitset *set = bitset_new();
    for (uint32_t r : regs) bitset_union(&set, regSet(r));
    gSaveSet = set;
    gSaveCount = 0;
    emitIsrContextSave();
    gSaveSet = nullptr;
    bitset_destroy(set);
    return text();
  }
};

TEST_F(Nyx18IsrSave, VectorTableDevice) {
  arch.bits = 128 | 512;
  std::string block = symName(symAutoBlock(isr));
  EXPECT_EQ(block, "??_isr");
  // wreg 1, bsr 53, status 56, fsr0 57, prodl 51.
  isr->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), 0x2000);  // low_priority
  EXPECT_EQ(save({1, 53, 56, 51}), "\tmovff\tstatus+0," + block + "+3\n\tmovff\twreg+0," + block +
                                       "+4\n\tmovff\tbsr+0," + block + "+5\n\tmovff\tprodl+0," + block +
                                       "+6\n");
  EXPECT_EQ(gSaveCount, 4u);
  // A high-priority function leaves W, BSR and STATUS to the fast return.
  isr->s_type = typeDerive(gTypes.tVoid, T_FTN);
  EXPECT_EQ(save({1, 53, 56, 51}), "\tmovff\tprodl+0," + block + "+3\n");
  EXPECT_EQ(gSaveCount, 1u);
}

TEST_F(Nyx18IsrSave, RowsByStackModel) {
  std::string block = symName(symAutoBlock(isr));
  // pclath takes two bytes; the scratch bytes only outside the compiled model.
  gCg.stackModel = STACK_COMPILED;
  EXPECT_EQ(save({12, 13}), "\tmovff\tpclath+0," + block + "+3\n\tmovff\tpclath+1," + block + "+4\n");
  EXPECT_EQ(isr_contextRowCount(), 16u);
  // Without a vector table the stacked models always save FSR1.
  gCg.stackModel = STACK_REENTRANT;
  EXPECT_EQ(isr_contextRowCount(), 48u);
  EXPECT_EQ(save({13}), "\tmovff\tfsr1l+0," + block + "+3\n\tmovff\tfsr1h+0," + block + "+4\n\tmovff\tbtemp+0," +
                            block + "+5\n");
  // With profiling, PRODH is saved only for the high-priority function.
  gCg.runtime = target.runtimeFlp;
  gHighIsr = isr;
  EXPECT_NE(save({52}).find("prodh+0"), std::string::npos);
  gHighIsr = nullptr;
  gLowIsr = isr;
  EXPECT_EQ(save({52}).find("prodh"), std::string::npos);
  // Under the compiled model the low-priority function's PRODH is the
  // PRODH save's.
  gCg.stackModel = STACK_COMPILED;
  EXPECT_EQ(save({52}), "");
  gCg.runtime = 0;
  EXPECT_EQ(save({52}), "\tmovff\tprodh+0," + block + "+3\n");
}

TEST_F(Nyx18IsrSave, ProdhSaveOfTheLowPriorityFunction) {
  std::string block = symName(symAutoBlock(isr));
  gLowIsr = isr;
  gCg.runtime = target.runtimeFlp;
  chip.c_chip.stackdepth = 31;
  emitProdhSave(isr, 1);
  emitProdhSave(isr, 0);
  EXPECT_EQ(text(), "movff\tprodh," + block + "+3\nmovff\t" + block + "+3,prodh\n");
  // Not for another function, not on a vector-table device, not while
  // output is suppressed.
  emitProdhSave(new Symbol{}, 1);
  suppress_output = 1;
  emitProdhSave(isr, 1);
  suppress_output = 0;
  arch.bits = 128 | 512;
  emitProdhSave(isr, 1);
  EXPECT_EQ(text(), "");
}

}  // namespace
