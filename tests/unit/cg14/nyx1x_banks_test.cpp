// The NYX12/NYX14 bank selection: each row a device, a tracker state, a
// request and the exact lines; the __minkvg memory, the banksel path, the
// indirect-access and suffix texts.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "banking.h"
#include "cgen.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "escapes.h"
#include "lex.h"
#include "main.h"
#include "optimfunc.h"
#include "psects.h"
#include "ptrflags.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gText;
void captureText(const char *text, uint32_t length) { gText.append(text, length); }

const char *const kTestIni = ORVIK_SOURCE_DIR "/tests/fixtures/cg14/nyx12banks.ini";

class Nyx1xBanks : public ::testing::Test {
 protected:
  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    cgen_outReset();
    gOut.write = captureText;
    gText.clear();
    nyx1x_bankingReset();
    nyx1x_escapesReset();
    bankState_forget(~0ull);
    gCg.globopt = 9;
  }
  void TearDown() override {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
    gLex.curFunc = nullptr;
    suppress_output = 0;
    bankState_forget(~0ull);
  }
  void device(const char *name) {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    std::string n = name;
    const char *ini = n == "NYX12ZQ2T"                ? ORVIK_SOURCE_DIR "/tests/fixtures/cg14/nyx12zq6t.ini"
                      : n.back() == 'T'               ? kTestIni
                                                      : ORVIK_SOURCE_DIR "/data/dat/nyxc.ini";
    gCg.chip = chip_find(ini, name);
    ASSERT_NE(gCg.chip, nullptr) << name;
    nyx1x_setupBanks();
  }
  std::deque<Node> nodes_;
  std::deque<VarSpace> spaces_;
  Symbol *object(const char *name, int32_t bank, Type *t = nullptr) {
    Symbol *s = symAlloc();
    s->s_class = VAR;
    s->s_basename = s->s_lexname = name;
    s->s_type = t != nullptr ? t : gTypes.tUchar;
    s->s_storage = GLOBVAR;
    VarSpace *v = &spaces_.emplace_back();
    v->v_bank = bank;
    s->s_space = v;
    return s;
  }
  Node *id(Symbol *s) {
    Node *n = &nodes_.emplace_back();
    n->t_op = O_ID;
    n->t_sym = s;
    n->t_type = s->s_type;
    return n;
  }
  // What was written; a line still being built ends first.
  std::string take() {
    if (gOut.len > 0) asmEndLine();
    std::string t = gText;
    gText.clear();
    return t;
  }
};

TEST_F(Nyx1xBanks, FamilyWritersFromUnknownAndAgain) {
  // {device, bank, first lines, the tracked bank after them}; a second
  // request for the bank writes nothing.  The FSR and RP cores answer the
  // tracked bank from bits 0 and 1 only, so two banks leave it unknown.
  struct {
    const char *device;
    int32_t bank;
    const char *lines;
    int32_t current;
  } rows[] = {
      {"NYX12ZQ4T", 2, "\tbcf\tfsr,5\t;FSR5=0, select bank2\n\tbsf\tfsr,6\t;FSR6=1, select bank2\n", 2},
      {"NYX12ZQ8T", 2,
       "\tbcf\tfsr,5\t;FSR5=0, select bank2\n\tbsf\tfsr,6\t;FSR6=1, select bank2\n\tbcf\tfsr,7\t;FSR7=0, select bank2\n", 2},
      {"NYX12ZQ2T", 1, "\tbsf\tfsr,5\t;FSR5=1, select bank1\n", -3},
      {"NYX12ZQ01", 0, "", -3},  // one bank: never a selection
      {"NYX14ZQ01", 3, "\tbsf\tstatus, 5\t;RP0=1, select bank3\n\tbsf\tstatus, 6\t;RP1=1, select bank3\n", 3},
      {"NYX16ZQ01", 5, "\tmovlb 5\t; select bank5\n", 5},
      {"NYX12ZQ02", 1, "\tmovlb 1\t; select bank1\n", 1},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.device);
    device(r.device);
    bankState_forget(~0ull);
    select_bank(nullptr, 0, r.bank);
    EXPECT_EQ(take(), r.lines);
    select_bank(nullptr, 0, r.bank);
    EXPECT_EQ(take(), "");
    EXPECT_EQ(currentBank(), r.current);
    // No bank needed: nothing on every family but the enhanced baseline.
    if (nyx1x_arch() != ARCH_NYX12E) {
      select_bank(nullptr, 0, NYX1X_BANK_NONE);
      EXPECT_EQ(take(), "");
    }
  }
}

TEST_F(Nyx1xBanks, OnlyTheBitsThatDifferAndUnderSuppression) {
  device("NYX14ZQ01");
  select_bank(nullptr, 0, 1);
  take();
  select_bank(nullptr, 0, 3);
  EXPECT_EQ(take(), "\tbsf\tstatus, 6\t;RP1=1, select bank3\n");
  // RP0 known 1, RP1 unknown: level 9 writes RP1 alone; level 1 writes
  // RP0 again, since the known ones (bank 1) are not the wanted bank.
  bankState_forget(NYX1X_BS_BIT1);
  select_bank(nullptr, 0, 3);
  EXPECT_EQ(take(), "\tbsf\tstatus, 6\t;RP1=1, select bank3\n");
  gCg.globopt = 1;
  bankState_forget(NYX1X_BS_BIT1);
  select_bank(nullptr, 0, 3);
  EXPECT_EQ(take(), "\tbsf\tstatus, 5\t;RP0=1, select bank3\n\tbsf\tstatus, 6\t;RP1=1, select bank3\n");
  select_bank(nullptr, 0, 3);
  EXPECT_EQ(take(), "");
  // Suppressed: no text, but the tracker moves.
  gCg.globopt = 9;
  suppress_output = 1;
  select_bank(nullptr, 0, 2);
  suppress_output = 0;
  EXPECT_EQ(take(), "");
  EXPECT_EQ(currentBank(), 2);
  select_bank(nullptr, 0, NYX1X_BANK_ZERO);
  EXPECT_EQ(take(), "\tbcf\tstatus, 6\t;RP1=0, select bank0\n");
}

TEST_F(Nyx1xBanks, CoreRegistersNeedNoSelection) {
  // {device, level, address, selects}
  struct {
    const char *device;
    uint8_t level;
    uint64_t address;
    int selects;
  } rows[] = {
      {"NYX14ZQ01", 9, 3, 0}, {"NYX14ZQ01", 9, 5, 1}, {"NYX14ZQ01", 1, 3, 1},
      {"NYX16ZQ01", 9, 11, 0}, {"NYX16ZQ01", 9, 12, 1},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.address);
    device(r.device);
    bankState_forget(~0ull);
    gCg.globopt = r.level;
    Symbol *s = object("_STATUS", 1);
    s->s_flags |= ABSADDR;
    s->s_addr = r.address;
    select_bank(id(s), 0, 1);
    EXPECT_EQ(!take().empty(), r.selects != 0);
  }
}

TEST_F(Nyx1xBanks, OperandRequestByTheSymbolsBank) {
  device("NYX14ZQ01");
  Node *n = id(object("_x", 2));
  select_bank(n, 0, NYX1X_BANK_OPERAND);
  EXPECT_EQ(take(), "\tbcf\tstatus, 5\t;RP0=0, select bank2\n\tbsf\tstatus, 6\t;RP1=1, select bank2\n");
  // An absolute object's bank comes from its address; 11 is reached indirectly.
  Symbol *a = object("_a", -3);
  a->s_flags |= ABSADDR;
  a->s_addr = 0x1A0;
  EXPECT_EQ(bank_ofOperand(id(a), nullptr), 3);
  a->s_addr = 11;
  Nyx1xOwner o;
  EXPECT_EQ(bank_ofOperand(id(a), &o), NYX1X_BANK_NONE);
  EXPECT_EQ(o.kind, NYX1X_OWN_INDIRECT);
  // A referenced undefined object by its bank qualifier.
  Symbol *u = object("_u", -3, typeNewQual(gTypes.tUchar, 0x40000));
  u->s_space = nullptr;
  u->s_flags |= SF_REFERENCED | SF_DECLONLY;
  EXPECT_EQ(bank_ofOperand(id(u), nullptr), 2);
}

TEST_F(Nyx1xBanks, MinkvgForcesOnceForEachSymbol) {
  device("NYX16ZQ01");
  select_bank(nullptr, 0, 5);
  take();
  Symbol *fn = symAlloc();
  fn->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), Q_MINKVG);
  gLex.curFunc = fn;
  const std::string forced = "asmopt push\nasmopt off\n\tmovlb 5\t; force select bank5\nasmopt pop\n";
  Node *x = id(object("_x", 5)), *y = id(object("_y", 5));
  select_bank(x, 0, NYX1X_BANK_OPERAND);
  EXPECT_EQ(take(), forced);
  select_bank(x, 0, NYX1X_BANK_OPERAND);
  EXPECT_EQ(take(), "");
  select_bank(y, 0, NYX1X_BANK_OPERAND);
  EXPECT_EQ(take(), forced);
  // A label forgets the memory: the same symbol is forced again.
  bank_reset();
  select_bank(y, 0, NYX1X_BANK_OPERAND);
  EXPECT_EQ(take(), forced);
  // Outside such a function: never forced.
  gLex.curFunc = nullptr;
  select_bank(x, 0, NYX1X_BANK_OPERAND);
  EXPECT_EQ(take(), "");
}

TEST_F(Nyx1xBanks, BankselOnceUntilTheBankIsForgotten) {
  device("NYX14ZQ01");
  Symbol *g = object("_g", -3);
  Node *n = id(g);
  select_bank(n, 0, NYX1X_BANK_UNKNOWN);
  EXPECT_EQ(take(), "\tbanksel\t_g\n");
  select_bank(n, 0, NYX1X_BANK_UNKNOWN);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(currentBank(), NYX1X_BANK_UNKNOWN);
  // Another symbol whose number shares the record's 12 bits is not taken for it.
  Symbol *h = object("_h", -3);
  h->s_serial = g->s_serial + 0x1000;
  select_bank(id(h), 0, NYX1X_BANK_UNKNOWN);
  EXPECT_EQ(take(), "\tbanksel\t_h\n");
  bank_reset();
  select_bank(n, 0, NYX1X_BANK_UNKNOWN);
  EXPECT_EQ(take(), "\tbanksel\t_g\n");
  // A selected bank forgets the record.
  select_bank(nullptr, 0, 1);
  take();
  select_bank(n, 0, NYX1X_BANK_UNKNOWN);
  EXPECT_EQ(take(), "\tbanksel\t_g\n");
  Symbol *b = object("_b", -3, gTypes.tBit);
  select_bank(id(b), 0, NYX1X_BANK_UNKNOWN);
  EXPECT_EQ(take(), "\tbanksel\t(_b/8)&07fh\n");
  // Without an identifier an unknown bank selects nothing.
  select_bank(nullptr, 0, NYX1X_BANK_UNKNOWN);
  EXPECT_EQ(take(), "");
}

TEST_F(Nyx1xBanks, EnhancedBaselineRemembersItsLowBank) {
  // NYX12ZQ02: COMMON lies in bank 0, so bank 0 is remembered and bank 1 not.
  device("NYX12ZQ02");
  ASSERT_EQ(chip_commonTopBank(gCg.chip), 0u);
  select_bank(nullptr, 0, 0);
  EXPECT_EQ(take(), "\tmovlb 0\t; select bank0\n");
  select_bank(nullptr, 0, 1);
  EXPECT_EQ(take(), "\tmovlb 1\t; select bank1\n");
  select_bank(nullptr, 0, NYX1X_BANK_REMEMBERED);
  EXPECT_EQ(take(), "\tmovlb 0\t; select bank0\n");
  // No bank needed: the remembered bank, as the device has a bank above it.
  select_bank(nullptr, 0, 1);
  take();
  select_bank(nullptr, 0, NYX1X_BANK_NONE);
  EXPECT_EQ(take(), "\tmovlb 0\t; select bank0\n");
  // It lives across bank_reset.
  bank_reset();
  bankState_forget(~0ull);
  select_bank(nullptr, 0, NYX1X_BANK_REMEMBERED);
  EXPECT_EQ(take(), "\tmovlb 0\t; select bank0\n");
}

TEST_F(Nyx1xBanks, IndirectAndSuffixTexts) {
  device("NYX14ZQ01");
  irp_select(2);
  EXPECT_EQ(take(), "\tbsf\tstatus, 7\t;select IRP bank2\n");
  irp_select(3);
  irp_select(NYX1X_BANK_UNKNOWN);
  EXPECT_EQ(take(), "");
  irp_select(1);
  EXPECT_EQ(take(), "\tbcf\tstatus, 7\t;select IRP bank1\n");
  // {bank, low byte only, text}
  struct {
    int32_t bank;
    int low;
    const char *text;
  } rows[] = {{2, 0, "^0100h"}, {3, 1, "^080h"}, {2, 1, "^00h"}, {-3, 0, "&07fh"}, {0, 0, ""}, {-1, 0, ""}};
  for (const auto &r : rows) {
    EXPECT_STREQ(bankMaskText(r.bank, r.low), r.text) << r.bank;
    EXPECT_EQ(gNyx1xBank.maskBank, r.bank);
  }
  device("NYX16ZQ01");
  fsrHighLoad(5);
  EXPECT_EQ(take(), "\tmovlw 2\t; select bank5/6\n");
  fsrHighLoad(1);
  EXPECT_EQ(take(), "");
  Node n{};
  n.t_ret[0] = 78;
  fsrHighSelect(&n, 0, 5);
  fsrHighSelect(&n, 0, 1);
  n.t_ret[0] = 79;
  fsrHighSelect(&n, 0, NYX1X_BANK_NONE);
  EXPECT_EQ(take(), "\tmovwf fsr0h\t\n\tclrf fsr0h\t\n\tclrf fsr1h\t\n");
}

TEST_F(Nyx1xBanks, OperandAndPointerQueries) {
  device("NYX14ZQ01");
  gNyx1x.frameBank = 1;
  Node *x = id(object("_x", 2));
  // {register number of operand 0, bank}: a class or temporary is in the
  // frame, a register needs no bank, memory is the symbol's.
  struct {
    uint32_t reg;
    int32_t bank;
  } rows[] = {{0, 2}, {5, NYX1X_BANK_NONE}, {100, 1}, {140, 1}};
  for (const auto &r : rows) {
    x->t_ret[0] = r.reg;
    EXPECT_EQ(operandBank(x, 0, nullptr), r.bank) << r.reg;
  }
  x->t_ret[0] = 0;
  // Through an address-of and an addition to the identifier.
  Node &addr = nodes_.emplace_back();
  addr.t_op = O_ADDR;
  addr.t_left = x;
  Node &plus = nodes_.emplace_back();
  plus.t_op = O_PLUS;
  plus.t_left = &addr;
  EXPECT_EQ(bank_ofOperand(&plus, nullptr), 2);
  EXPECT_EQ(bank_ofPointerOperand(&plus), 2);
  // A register-held variable needs no bank.
  x->t_sym->s_track |= 0x6;
  EXPECT_EQ(bank_ofOperand(x, nullptr), NYX1X_BANK_NONE);
  // A member of a fixed-address structure: its parent's address.
  Symbol *parent = object("_st", -3);
  parent->s_flags |= ABSADDR;
  parent->s_addr = 0x120;
  Symbol *member = object("_st_m", -3);
  member->s_flags |= SF_MEMBERSYM;
  member->s_owner = parent;
  member->s_addr = 0x20;
  EXPECT_EQ(bankPtrOwnerBank(member), 2);
  // A constant address answers by 128; a common-only pointer -1; one bank
  // pair its first bank; NULL alone bank 0.
  Node &k = nodes_.emplace_back();
  k.t_op = O_CONST;
  k.t_val = 0x1A0;
  EXPECT_EQ(bank_ofPointerOperand(&k), 3);
  ptrflags_reset();
  ptrflags_initCount(4);
  Symbol *p = object("_p", 0, typeDerive(gTypes.tUchar, T_PTR));
  Node *pn = id(p);
  pn->t_point = pointNodeNew();
  ptr_addFlag(pn->t_point, 12);  // COMMON
  EXPECT_EQ(bank_ofPointerOperand(pn), NYX1X_BANK_NONE);
  pn->t_point = pointNodeNew();
  ptr_addBankFlag(pn->t_point, 3);
  EXPECT_EQ(bank_ofPointerOperand(pn), 2);
  pn->t_point = pointNodeNew();
  ptr_addFlag(pn->t_point, 5);  // NULL
  EXPECT_EQ(bank_ofPointerOperand(pn), 0);
  ptrflags_reset();
}

// The escapes of calls: the callee's argument block selected (E5), named
// (E6) and its bank bits written (E7); a store of the call's value stands
// for the call, and a reentrant callee's block is on the stack.
TEST_F(Nyx1xBanks, CallEscapesOfTheArgumentBlock) {
  device("NYX14ZQ01");
  Type *ft = typeDerive(gTypes.tUchar, T_FTN);
  struct {
    int32_t bank;
    int reentrant;
    const char *select, *suffix;
  } rows[] = {
      {2, 0, "\tbcf\tstatus, 5\t;RP0=0, select bank2\n\tbsf\tstatus, 6\t;RP1=1, select bank2\n", "^0100h"},
      {1, 0, "\tbsf\tstatus, 5\t;RP0=1, select bank1\n\tbcf\tstatus, 6\t;RP1=0, select bank1\n", "^080h"},
      {0, 0, "\tbcf\tstatus, 5\t;RP0=0, select bank0\n\tbcf\tstatus, 6\t;RP1=0, select bank0\n", ""},
      {2, 1, "", ""},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.bank * 10 + r.reentrant);
    bankState_forget(~0ull);
    nyx1x_bankingReset();
    Symbol *f = object("_f", -3, ft);
    f->s_parblock = object("?_f", r.bank);
    if (r.reentrant) f->s_track |= ST_REENTRANT;
    Node &call = nodes_.emplace_back();
    call.t_op = O_CALL;
    call.t_left = id(f);
    Node &store = nodes_.emplace_back();
    store.t_op = O_STORECALL;
    store.t_right = &call;
    for (Node *n : {&call, &store}) {
      bankState_forget(~0ull);
      nyx1x_bankingReset();
      nyx1x_special(5, n, 0, 0);
      EXPECT_EQ(take(), r.select);
      nyx1x_special(6, n, 0, 0);
      EXPECT_EQ(take(), "?_f\n");
      nyx1x_special(7, n, 0, 0);
      EXPECT_EQ(take(), *r.suffix ? std::string(r.suffix) + "\n" : "");
    }
  }
  // No block: nothing.
  Node &none = nodes_.emplace_back();
  none.t_op = O_CONST;
  for (uint32_t e : {5u, 6u, 7u}) nyx1x_special(e, &none, 0, 0);
  EXPECT_EQ(take(), "");
}

// The label facts: a label records the tracker's facts where it is placed
// (E8, forgetting them for what follows), and a jump to it (E9) selects the
// bank they give when it is known and not the current one.  A label not
// yet placed, or placed with the bank unknown, selects nothing; nothing is
// recorded while output is suppressed.
TEST_F(Nyx1xBanks, LabelFactsSelectTheLabelsBank) {
  device("NYX16ZQ01");
  auto label = [&](int64_t number) {
    Node &n = nodes_.emplace_back();
    n.t_op = O_CONST;
    n.t_val = number;
    return &n;
  };
  Node *l7 = label(7), *l8 = label(8), *l9 = label(9), *l10 = label(10);
  select_bank(nullptr, 0, 2);
  take();
  nyx1x_special(8, l7, 0, 0);  // placed in bank 2
  EXPECT_EQ(currentBank(), NYX1X_BANK_UNKNOWN);
  nyx1x_special(8, l9, 0, 0);  // placed with the bank unknown
  select_bank(nullptr, 0, 0);
  EXPECT_EQ(take(), "\tmovlb 0\t; select bank0\n");
  nyx1x_special(9, l7, 0, 0);
  EXPECT_EQ(take(), "\tmovlb 2\t; select bank2\n");
  nyx1x_special(9, l7, 0, 0);  // bank 2 is current now
  nyx1x_special(9, l8, 0, 0);  // forward: not placed
  nyx1x_special(9, l9, 0, 0);
  EXPECT_EQ(take(), "");
  EXPECT_EQ(currentBank(), 2);
  // A label statement names its label; suppressed, nothing is kept.
  select_bank(nullptr, 0, 3);
  take();
  Node &stmt = nodes_.emplace_back();
  stmt.t_op = O_LABEL;
  stmt.t_left = l10;
  gOut.suppress = 1;
  nyx1x_special(8, &stmt, 0, 0);
  gOut.suppress = 0;
  select_bank(nullptr, 0, 1);
  take();
  nyx1x_special(9, l10, 0, 0);
  EXPECT_EQ(take(), "");
  nyx1x_special(8, &stmt, 0, 0);
  select_bank(nullptr, 0, 0);
  take();
  nyx1x_special(9, l10, 0, 0);
  EXPECT_EQ(take(), "\tmovlb 1\t; select bank1\n");
}

// E97 marks the temporaries used, for the program end.
TEST_F(Nyx1xBanks, TemporariesUsedMark) {
  gNyx1xPsect.btempUsed = 0;
  nyx1x_special(97, nullptr, 0, 0);
  EXPECT_EQ(gNyx1xPsect.btempUsed, 1);
  EXPECT_EQ(take(), "");
}

}  // namespace
