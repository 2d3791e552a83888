// NYX18 bank selection: the banks of objects, one "movlb" per change of
// bank, forced selection in minkvg functions, run-time selection of unknown
// banks and the operand suffixes, over a recording output and tracker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "banking.h"
#include "cg18test.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "code.h"
#include "main.h"
#include "outfile.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

#include "tracker.h"

using tracker::gKnown;
using tracker::gOnes;

namespace {

class Nyx18Bank : public cg18test::CodeTest {
 protected:
  // The modules are reset before spacesInit() and the made-up device are put on top. The tracker
  // starts with no known bits and the local bank is unknown, so the first access in a test has
  // nothing to rely on.
  void SetUp() override {
    cgtest::freshModules();
    space_reset();
    code_reset();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    madeUpDevice(true, false);
    openOutput();
    gKnown = gOnes = 0;
    bank_reset();
    gLocalBank = BANK_UNKNOWN;
  }
  void TearDown() override {
    closeOutput();
    gLex.curFunc = nullptr;
    // One test turns this switch on, and it lives in the global settings. curFunc is cleared as
    // well, or the next test would start inside this test's function.
    gCg.tests[CGTEST_oldbanking].on = 0;
  }
  // Each call makes a new space under the same name; the tests depend on v_bank alone.
  VarSpace *bankSpace(int32_t bank) {
    VarSpace *v = varspaceMake("BANKx", 8, nullptr, 1, 0);
    v->v_bank = bank;
    return v;
  }
  Symbol *object(const char *name, Type *t, VarSpace *space, uint64_t flags = 0, uint64_t addr = 0) {
    Symbol *s = new Symbol{};
    s->s_basename = s->s_lexname = name;
    s->s_type = t;
    s->s_space = space;
    s->s_flags = flags;
    s->s_addr = addr;
    s->s_storage = GLOBVAR;
    return s;
  }
  Node *id(Symbol *s, uint32_t ret = 0) {
    Node *n = new Node{};
    n->t_op = O_ID;
    n->t_sym = s;
    n->t_type = s->s_type;
    n->t_nmatch = 1;
    // The result register of match 0. The default 0 leaves a plain memory operand; the minkvg test
    // passes 14 to get a temporary.
    n->t_ret[0] = ret;
    return n;
  }
  // text() hands over what was written since the last call, so a test has to check the selection
  // text before it asks for the suffix.
  std::string suffix(Node *n) {
    emitAccessSuffix(n, 0);
    return text();
  }
  void inFunction(uint64_t quals, uint64_t track = 0) { gLex.curFunc = madeFunction("_f", quals, track); }
};

TEST_F(Nyx18Bank, OneSelectionForTwoAccesses) {
  Node *x = id(object("_x", gTypes.tUchar, bankSpace(2)));
  // Both calls answer 1, since the operand is banked either way. The second prints nothing because
  // the tracker already holds bank 2.
  for (int k = 0; k < 2; k++) EXPECT_EQ(emitBankSelect(bankOfOperand(x, 0, 0), x, 0), 1);
  EXPECT_EQ(text(), "\tmovlb\t2\t; () banked\n");
  EXPECT_EQ(currentTrackedBank(), 2);
  EXPECT_EQ(suffix(x), "&0ffh");
}

TEST_F(Nyx18Bank, CommonAndSfrObjects) {
  Node *c = id(object("_c", gTypes.tUchar, bankSpace(BANK_ACCESS)));
  Node *sfr = id(object("_PORTA", gTypes.tUchar, nullptr, ABSADDR, 0xF80));
  for (Node *n : {c, sfr}) EXPECT_EQ(emitBankSelect(bankOfOperand(n, 0, 0), n, 0), 0);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(suffix(c), "^00h,c");
  // The suffix carries the upper part of the address: 0xF80 lies in 0xF00 to 0xFFF, hence ^0f00h,
  // while the common object has ^00h.
  EXPECT_EQ(suffix(sfr), "^0f00h,c");
  BankOwner o;
  EXPECT_EQ(bankOfNode(sfr, &o), BANK_ACCESS);
  EXPECT_EQ(o.kind, OWNER_SFR);
}

TEST_F(Nyx18Bank, MinkvgFunctionForcesTheCommonBank) {
  inFunction(Q_MINKVG);
  Node *c = id(object("_c", gTypes.tUchar, bankSpace(BANK_ACCESS)));
  EXPECT_EQ(emitBankSelect(bankOfOperand(c, 0, 0), c, 0), 1);
  EXPECT_EQ(text(), "asmopt push\nasmopt off\n\tmovlb\t0\t; force () banked\nasmopt pop\n");
  EXPECT_EQ(suffix(c), "&0ffh");
  // The same owner and bank again: nothing forced, nothing printed.
  EXPECT_EQ(emitBankSelect(bankOfOperand(c, 0, 0), c, 0), 0);
  EXPECT_EQ(text(), "");
  // A temporary: common suffix, no selection.
  Node *t = id(object("_t", gTypes.tUchar, nullptr), 14);
  EXPECT_EQ(emitBankSelect(bankOfOperand(t, 0, 0), t, 0), 0);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(suffix(t), "^00h,c");
  // With oldbanking the function is treated as any other.
  gCg.tests[CGTEST_oldbanking].on = 1;
  // The forced selection above is still remembered. It is dropped here so that the result depends
  // on the oldbanking switch alone.
  bank_reset();
  EXPECT_EQ(emitBankSelect(bankOfOperand(c, 0, 0), c, 0), 0);
  EXPECT_EQ(suffix(c), "^00h,c");
}

TEST_F(Nyx18Bank, UnknownBankIsSelectedAtRunTime) {
  // Starts from a set bank state, so that the checks below show the run-time selection wiping it
  // out: after it no bank can be assumed.
  bankState_set(63, 3);
  Node *x = id(object("_x", gTypes.tUchar, nullptr));
  EXPECT_EQ(emitBankSelect(bankOfOperand(x, 0, 0), x, 0), 1);
  EXPECT_EQ(text(), "\tmovlb\t_x>>8\t; () unknown bank\n");
  EXPECT_EQ(gCurBank, BANK_FORGOTTEN);
  EXPECT_EQ(gKnown, 0u);
  EXPECT_EQ(currentTrackedBank(), BANK_UNKNOWN);
}

TEST_F(Nyx18Bank, SuppressedSelectionStillTracks) {
  Node *x = id(object("_x", gTypes.tUchar, bankSpace(4)));
  // Suppression silences the text but not the tracking, so bank 4 counts as selected. The flag is
  // global and is put back before text() is read.
  suppress_output = 1;
  EXPECT_EQ(emitBankSelect(4, x, 0), 1);
  suppress_output = 0;
  EXPECT_EQ(text(), "");
  EXPECT_EQ(currentTrackedBank(), 4);
}

TEST_F(Nyx18Bank, BanksOfAddresses) {
  BankOwner o;
  chip.c_chip.common = {0x60, 0x7F};  // keep byte 0x3F out of the access range
  // Bit objects have bit addresses: 0x1F8 / 8 = 0x3F.
  Symbol *bit = object("_b", gTypes.tBit, nullptr, ABSADDR, 0x1F8);
  EXPECT_EQ(bankOfNode(id(bit), &o), 0);  // byte 0x3F of bank 0
  EXPECT_EQ(o.sym, bit);
  chip.c_chip.common = {0x0, 0x5F};
  // A range that crosses a 256-byte border is MULTI_BANK, as 0x1FF with 2 bytes. 0x5F with 2 bytes
  // stays in bank 0 but runs past the end of the access range at 0x5F, so it needs bank 0
  // selected; 0x10 with 4 bytes fits inside it.
  struct {
    uint64_t a;
    uint32_t n;
    int32_t bank;
  } rows[] = {{0x1FF, 2, MULTI_BANK}, {0x200, 1, 2}, {0x10, 4, BANK_ACCESS},
              {0x5F, 2, 0},           {0xF80, 1, BANK_ACCESS}, {0x160, 0x20, 1}};
  for (auto &r : rows) EXPECT_EQ(bank_ofRange(r.a, r.n), r.bank) << std::hex << r.a;
  // Four bytes from 0x2FE end at 0x301 and so lie in banks 2 and 3.
  Node *multi = id(object("_m", typeArrayOf(gTypes.tUchar, 4), nullptr, ABSADDR, 0x2FE));
  EXPECT_EQ(bankOfNode(multi, &o), MULTI_BANK);
  Node *k = new Node{};
  k->t_op = O_CONST;
  EXPECT_EQ(bankOfNode(k, &o), BANK_UNKNOWN);
  EXPECT_EQ(o.kind, OWNER_NONE_SET);
}

TEST_F(Nyx18Bank, ReentrantLocalsAndAbsoluteRunTimeSelection) {
  inFunction(0, ST_REENTRANT);
  Symbol *l = object("_l", gTypes.tUchar, nullptr);
  l->s_storage = AUTOVAR;
  Node *ln = id(l);
  // The bank of a reentrant local is not fixed, so no selection is printed, yet the operand keeps
  // the banked suffix.
  EXPECT_EQ(bankOfOperand(ln, 0, 0), BANK_FORGOTTEN);
  EXPECT_EQ(emitBankSelect(bankOfOperand(ln, 0, 0), ln, 0), 0);
  EXPECT_EQ(suffix(ln), "&0ffh");
  // An absolute object reached through the unknown-bank path selects the
  // bank of its address, once while the tracker knows it.
  Node *a = id(object("_a", gTypes.tUchar, nullptr, ABSADDR, 0x345));
  // 0x345 >> 8 is 3. Both calls answer 1, and the second finds bank 3 in the tracker and prints
  // nothing.
  for (int k = 0; k < 2; k++) EXPECT_EQ(emitBankSelect(BANK_UNKNOWN, a, 0), 1);
  EXPECT_EQ(text(), "\tmovlb\t3;\n");
}

}  // namespace
