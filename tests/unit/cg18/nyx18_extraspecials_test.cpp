// NYX18 extraspecials: unknown numbers, the local-bank mask, the constant
// base, type descriptors, bit iteration, the W-register comment, label bank
// memory before jumps, and the one-time delay report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "banking.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "code.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "tracker.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gMsgs;
void capture(const char *line) { gMsgs += line; }

class Nyx18Specials : public ::testing::Test {
 protected:
  ChipArch arch{128, "NYX18"};
  ChipInfo chip{};
  OutFile out{};
  char *buf = nullptr;
  size_t len = 0, mark = 0;
  void SetUp() override {
    cgtest::freshModules();
    space_reset();
    code_reset();
    psect_reset();
    special_reset();
    gAlloc = AllocState{};
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    chip.c_arch = &arch;
    chip.c_chip.common = {0x0, 0x5F};
    chip.c_chip.sfrcommon = {0xF60, 0xFFF};
    chip.c_chip.ramsize = 0x1000;
    gCg.chip = &chip;
    out.fp = open_memstream(&buf, &len);
    gCg.out = &out;
    tracker::gKnown = tracker::gOnes = 0;
    bank_reset();
    gLocalBank = BANK_UNKNOWN;
    suppress_output = 0;
    gMsgs.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    fclose(out.fp);
    free(buf);
    gCg.out = nullptr;
    gCg.chip = nullptr;
    gLex.curFunc = nullptr;
  }
  std::string text() {
    fflush(out.fp);
    std::string s(buf + mark, len - mark);
    mark = len;
    return s;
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

}  // namespace
