/*
** banking: bank queries, select_bank and the small bank texts (see
** banking.h).  The family writers live in nyx12.cpp, nyx12e.cpp, nyx14.cpp
** and nyx14e.cpp.
*/
#include "banking.h"

#include <cstdarg>

#include "alert.h"
#include "cgen.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "frame.h"
#include "lex.h"
#include "main.h"
#include "optimfunc.h"
#include "ptrflags.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "zeldebug.h"

/* The bank qualifiers: bank n is QB_BANK0 << n. */
enum : uint64_t { QB_BANK0 = 0x10000 };
/* Register numbers: 78 is fsr0 as an operand; 100 up are classes and
** temporaries held in the frame. */
enum : uint32_t { REG_FSR0 = 78, REG_CLASSES = 100 };
/* Pointer-target flag ids of this target (tables.cpp). */
enum : uint32_t { PTR_ANYBANK = 1, PTR_NULL = 5, PTR_COMMON = 12 };
/* The INDF address, never selected. */
enum : uint64_t { ADDR_INDF_ALIAS = 11 };

// The starting last owner is NYX1X_OWN_NONE, which bk_sameOwner refuses to match, so the first
// selection of a __minkvg function cannot pass for a repeat.
Nyx1xBankState gNyx1xBank = {NYX1X_BANK_UNKNOWN, {NYX1X_OWN_NONE, nullptr}, nullptr, 0, 0};

void nyx1x_bankingReset(void) {
  gNyx1xBank = Nyx1xBankState{NYX1X_BANK_UNKNOWN, {NYX1X_OWN_NONE, nullptr}, nullptr, 0, 0};
}

// Leaves ebRemembered and maskBank as they are; nyx1x_bankingReset clears those too. Of the
// tracker, only the banksel record is dropped here, not the bank bits.
void bank_reset(void) {
  gNyx1xBank.lastBank = NYX1X_BANK_UNKNOWN;
  gNyx1xBank.lastOwner = Nyx1xOwner{NYX1X_OWN_NONE, nullptr};
  gNyx1xBank.bankselSym = nullptr;
  bankState_forget(NYX1X_BS_BANKSEL);
}

uint32_t nyx1x_bankCount(void) { return gCg.chip != nullptr ? gCg.chip->c_chip.banks : 0; }

void nyx1x_bankLine(const char *fmt, ...) {
  // Only the text is held back: callers go on to update the tracker, so the known state moves the
  // same way with or without output.
  if (suppress_output) return;
  va_list ap;
  va_start(ap, fmt);
  /* An operand may ask for its bank while its instruction is half
  ** written: the selection goes first. */
  cgen_vprintfBefore(fmt, ap);
  va_end(ap);
}

/* ---- Queries ---- */

static uint32_t bk_bankSize(void) { return gCg.chip != nullptr ? chip_bankBase(gCg.chip, 1) : 0; }

/* A structure member whose parent object has a fixed address: its bank is
** that of the parent. */
static int bk_memberOfAbsolute(const Symbol *s) {
  return (s->s_flags & SF_MEMBERSYM) && s->s_owner != nullptr && (s->s_owner->s_flags & ABSADDR);
}

/* The byte address of a symbol reached along its owner chain (bit objects
** count bits). */
static uint64_t bk_ownerAddress(Symbol *s) {
  while (bk_memberOfAbsolute(s)) s = s->s_owner;
  // For a bit object at bit address 0x83 the result is byte 0x10.
  return s->s_type != nullptr && typeIsBit(s->s_type) ? s->s_addr >> 3 : s->s_addr;
}

// Goes up to the outermost fixed-address parent first, since a member has to share the bank of the
// object it lies in.
int32_t bankPtrOwnerBank(Symbol *symbol) {
  if (gCg.chip == nullptr) return NYX1X_BANK_UNKNOWN;
  return (int32_t)chip_bankOf(gCg.chip, (uint32_t)bk_ownerAddress(symbol));
}

/* The core registers every bank shares: 2-4 on NYX14, 2-11 on the
** enhanced mid-range cores. */
static int bk_coreRegAddress(uint64_t a) {
  uint32_t arch = nyx1x_arch();
  // At globopt 0 or 1 the core registers count as ordinary banked addresses, so they get a
  // selection like any other.
  if (gCg.globopt <= 1) return 0;
  if (arch == ARCH_NYX14) return a >= 2 && a <= 4;
  if (arch == ARCH_NYX14E || arch == ARCH_NYX14EX) return a >= 2 && a <= 11;
  return 0;
}

// Follows left operands only, so an offset added by O_PLUS is ignored and the answer is for the
// base object.
static Node *bk_skipConversions(Node *n) {
  while (n != nullptr && n->t_left != nullptr &&
         (n->t_op == O_ADDR || n->t_op == O_BITFIELD || n->t_op == O_STAR || n->t_op == O_PLUS))
    n = n->t_left;
  return n;
}

int nyx1x_inCoreRegs(Node *node) {
  Node *n = bk_skipConversions(node);
  if (n == nullptr || n->t_op != O_ID || n->t_sym == nullptr || !(n->t_sym->s_flags & ABSADDR)) return 0;
  Symbol *s = n->t_sym;
  return bk_coreRegAddress(s->s_type != nullptr && typeIsBit(s->s_type) ? s->s_addr >> 3 : s->s_addr);
}

// Q_NEAR wins over the bank qualifiers, and with several bank bits set the lowest bank is taken.
static int32_t bk_qualifierBank(const Symbol *s) {
  uint64_t q = s->s_type != nullptr ? typeQuals(s->s_type) : 0;
  if (q & Q_NEAR) return NYX1X_BANK_NONE;
  for (int32_t b = 0; b < 4; b++)
    if (q & (QB_BANK0 << b)) return b;
  return NYX1X_BANK_UNKNOWN;
}

int32_t bank_ofOperand(Node *tree, Nyx1xOwner *owner) {
  Nyx1xOwner o{NYX1X_OWN_NONE, nullptr};
  int32_t bank = NYX1X_BANK_UNKNOWN;
  Node *n = bk_skipConversions(tree);
  // The operand of a call is the callee's parameter block, so its bank is the bank of that block's
  // space. A call that does not name its function directly stays unknown.
  if (n != nullptr && n->t_op == O_CALL) {
    Node *callee = n->t_left;
    Symbol *fn = callee != nullptr && callee->t_op == O_ID ? callee->t_sym : nullptr;
    Symbol *pb = fn != nullptr ? symParamBlock(fn) : nullptr;
    if (pb != nullptr) {
      o = Nyx1xOwner{NYX1X_OWN_SYMBOL, pb};
      bank = pb->s_space != nullptr ? pb->s_space->v_bank : NYX1X_BANK_UNKNOWN;
    }
  } else if (n != nullptr && n->t_op == O_ID && n->t_sym != nullptr) {
    Symbol *s = n->t_sym;
    o = Nyx1xOwner{NYX1X_OWN_SYMBOL, s};
    int undefined = (s->s_flags & SF_REFERENCED) && (s->s_flags & SF_DECLONLY);
    // Both bits must be set; one alone falls through to the address and space tests.
    if ((s->s_track & 0x6) == 0x6) {
      bank = NYX1X_BANK_NONE;
    } else if (s->s_flags & ABSADDR) {
      uint64_t a = s->s_type != nullptr && typeIsBit(s->s_type) ? s->s_addr >> 3 : s->s_addr;
      // These addresses are marked NYX1X_OWN_INDIRECT as well as bankless, so that bk_minkvgForce
      // neither forces a selection for them nor overwrites its memory.
      if (a == ADDR_INDF_ALIAS || bk_coreRegAddress(a)) {
        bank = NYX1X_BANK_NONE;
        o = Nyx1xOwner{NYX1X_OWN_INDIRECT, nullptr};
      } else {
        bank = bankPtrOwnerBank(s);
      }
    } else if (undefined) {
      // A symbol that is referenced but only declared is judged by its qualifiers, before its
      // space is looked at.
      bank = bk_qualifierBank(s);
    } else if (s->s_space != nullptr) {
      bank = s->s_space->v_bank;
    }
  }
  if (owner != nullptr) *owner = o;
  return bank;
}

int32_t operandBank(Node *node, uint32_t index, Nyx1xOwner *owner) {
  // Looks through conversions whose result is not in the frame. t_nmatch counts from one, with 0
  // for no match, so it is lowered to index the child's t_ret.
  while (node->t_op == O_CONV && node->t_left != nullptr && node->t_ret[index] < REG_CLASSES) {
    node = node->t_left;
    index = node->t_nmatch != 0 ? node->t_nmatch - 1 : 0;
  }
  uint32_t r = node->t_ret[index];
  if (r >= REG_CLASSES) {
    if (owner != nullptr) *owner = Nyx1xOwner{NYX1X_OWN_FRAME, nullptr};
    return gNyx1x.frameBank;
  }
  // A value already in a register needs no bank. Bit-fields and calls are excepted and go on to
  // the symbol they are based on.
  if (r != 0 && node->t_op != O_BITFIELD && node->t_op != O_CALL) {
    if (owner != nullptr) *owner = Nyx1xOwner{NYX1X_OWN_NONE, nullptr};
    return NYX1X_BANK_NONE;
  }
  return bank_ofOperand(node, owner);
}

int32_t bank_ofPointerOperand(Node *node) {
  Node *n = node;
  while (n != nullptr && n->t_left != nullptr && (n->t_op == O_PLUS || n->t_op == O_BITFIELD)) n = n->t_left;
  if (n == nullptr) return NYX1X_BANK_UNKNOWN;
  // Constant addresses are cut into banks of 128 bytes: 0x120 is 288, and 288 / 128 gives bank 2.
  if (n->t_op == O_CONST) return (int32_t)(n->t_val / 128);
  if (n->t_op == O_ADDR) return bank_ofOperand(n, nullptr);
  if (PointNode *p = n->t_point) {
    if (!ptr_hasAnyBank(p) && ptr_hasFlag(p, PTR_COMMON)) return NYX1X_BANK_NONE;
    // One bank is an answer only when the pointer's targets agree on it; with two or more the
    // result falls through to the tests below.
    if (ptr_bankCount(p) == 1 && !ptr_hasFlag(p, PTR_ANYBANK)) {
      for (uint32_t b = 0; b < nyx1x_bankCount(); b++)
        if (ptr_hasBankFlag(p, b)) return (int32_t)b;
    }
    if (ptr_hasFlag(p, PTR_NULL)) return 0;
  }
  if (n->t_op != O_ID || n->t_sym == nullptr) return NYX1X_BANK_UNKNOWN;
  Symbol *s = n->t_sym;
  if (s->s_storage == AUTOVAR || s->s_storage == PARVAR ||
      (s->s_owner != nullptr && s->s_owner->s_parblock == s))
    return gNyx1x.frameBank;
  Type *t = s->s_type != nullptr ? typeUnqual(s->s_type) : nullptr;
  // A structure or array stands for its own storage, so its space gives the bank reached. For
  // other identifiers the variable's own bank says nothing of where its value points, and the
  // result is unknown.
  if (t != nullptr && (t->t_item == T_STRUCT || t->t_item == T_ARRAY) && s->s_space != nullptr) {
    if (s->s_space->v_bank == NYX1X_BANK_NONE) return NYX1X_BANK_NONE;
    if (s->s_space->v_bank >= 0 && (uint32_t)s->s_space->v_bank < nyx1x_bankCount()) return s->s_space->v_bank;
  }
  return NYX1X_BANK_UNKNOWN;
}

int32_t currentBank(void) {
  switch (nyx1x_arch()) {
  case ARCH_NYX12: case ARCH_NYX14:
    if (!bankState_isKnown(NYX1X_BS_BIT0 | NYX1X_BS_BIT1)) return NYX1X_BANK_UNKNOWN;
    // The bank number sits in tracker bits 8 and 9, so a known 0x200 is bank 2.
    return (int32_t)(bankState_knownOnes(NYX1X_BS_BIT0 | NYX1X_BS_BIT1) >> 8);
  case ARCH_NYX12E: case ARCH_NYX12IE: case ARCH_NYX14E: case ARCH_NYX14EX:
    if (!bankState_isKnown(gNyx1x.bsrBits)) return NYX1X_BANK_UNKNOWN;
    // On the enhanced cores the bank number is kept from bit 0 up and needs no shift.
    return (int32_t)bankState_knownOnes(gNyx1x.bsrBits);
  default: return NYX1X_BANK_UNKNOWN;
  }
}

/* ---- select_bank ---- */

static int bk_sameOwner(const Nyx1xOwner &a, const Nyx1xOwner &b) {
  return a.kind != NYX1X_OWN_NONE && a.kind == b.kind && a.sym == b.sym;
}

static int bk_minkvgFunction(void) {
  return gLex.curFunc != nullptr && gLex.curFunc->s_type != nullptr && (typeQuals(gLex.curFunc->s_type) & Q_MINKVG);
}

static uint64_t bk_bankBitsMask(void) {
  uint32_t arch = nyx1x_arch();
  return arch == ARCH_NYX12 || arch == ARCH_NYX14 ? NYX1X_BS_BIT0 | NYX1X_BS_BIT1 | NYX1X_BS_BIT2 : gNyx1x.bsrBits;
}

/* The run-time selection of a symbol whose bank is not known here.  The
** tracker record keeps only 12 bits of the symbol's number, so the symbol
** itself is kept beside it: two symbols sharing those bits must not pass
** for one. */
static void bk_banksel(Symbol *s) {
  uint64_t record = (uint64_t)(s->s_serial & 0xFFF) << 20;
  if (gNyx1xBank.bankselSym == s && bankState_isKnown(NYX1X_BS_BANKSEL) &&
      bankState_knownOnes(NYX1X_BS_BANKSEL) == record)
    return;
  if (s->s_type != nullptr && typeIsBit(s->s_type)) nyx1x_bankLine("\tbanksel\t(%s/8)&07fh\n", symName(s));
  else nyx1x_bankLine("\tbanksel\t%s\n", symName(s));
  // The assembler chooses the bank for banksel, so whatever was known of the bank bits no longer
  // holds.
  bankState_forget(bk_bankBitsMask());
  bankState_set(NYX1X_BS_BANKSEL, record);
  gNyx1xBank.bankselSym = s;
}

/* A __minkvg function keeps every selection the assembler's optimizer
** might drop: each selection is forced unless it repeats the last one for
** the same symbol or marker.  1 when the selection is to be forced. */
static int bk_minkvgForce(int32_t *bank, const Nyx1xOwner &owner) {
  if (bk_sameOwner(owner, gNyx1xBank.lastOwner) && *bank == gNyx1xBank.lastBank && *bank != NYX1X_BANK_UNKNOWN)
    return 0;
  /* Nothing reached directly: neither remembered nor forced. */
  if (owner.kind == NYX1X_OWN_INDIRECT) return 0;
  if (*bank == NYX1X_BANK_REMEMBERED) {
    gNyx1xBank.lastBank = NYX1X_BANK_UNKNOWN;
    gNyx1xBank.lastOwner = Nyx1xOwner{NYX1X_OWN_NONE, nullptr};
  } else {
    gNyx1xBank.lastBank = *bank;
    gNyx1xBank.lastOwner = owner;
  }
  // The memory above keeps the -1, not this 0, so a second request for the same owner still
  // compares equal and is not forced.
  if (*bank == NYX1X_BANK_NONE) *bank = 0;
  return 1;
}

// Turns the request into a bank number and an owner, lets the __minkvg rule adjust them, then
// takes one of three ways: banksel for an unknown symbol, nothing for an unresolved bank, or the
// family writer. NYX1X_BANK_NONE is passed on to the writer too.
void select_bank(Node *node, uint32_t index, int32_t request) {
  int32_t bank = request;
  Nyx1xOwner owner{NYX1X_OWN_NONE, nullptr};
  if (request == NYX1X_BANK_ZERO) {
    // The owner stays NYX1X_OWN_NONE, so in a __minkvg function this request never counts as a
    // repeat.
    bank = 0;
  } else if (request == NYX1X_BANK_FRAME) {
    bank = gNyx1x.frameBank;
    owner = Nyx1xOwner{NYX1X_OWN_FRAME, nullptr};
  } else if (request == NYX1X_BANK_OPERAND) {
    if (node == nullptr) {
      DB_ASSERT(node != nullptr);
      return;
    }
    bank = operandBank(node, index, &owner);
  }
  // Has to run before the tests below, because it may change bank from -1 to 0.
  int force = bk_minkvgFunction() ? bk_minkvgForce(&bank, owner) : 0;
  // Only a plain identifier can be named in a banksel line; any other node with an unknown bank
  // leaves at the next test with nothing written.
  if (bank == NYX1X_BANK_UNKNOWN && node != nullptr && node->t_op == O_ID && node->t_sym != nullptr) {
    bk_banksel(node->t_sym);
    return;
  }
  if (bank < NYX1X_BANK_NONE && bank != NYX1X_BANK_REMEMBERED) return;
  // A selection by number replaces the run-time one, so the record must go, or a later bk_banksel
  // for the same symbol would wrongly skip its line.
  bankState_forget(NYX1X_BS_BANKSEL);
  gNyx1xBank.bankselSym = nullptr;
  switch (nyx1x_arch()) {
  case ARCH_NYX12: nyx12_select_bank(bank); break;
  case ARCH_NYX12E: case ARCH_NYX12IE: nyx12e_select_bank(bank); break;
  case ARCH_NYX14: nyx14_select_bank(bank, node); break;
  case ARCH_NYX14E: case ARCH_NYX14EX: nyx14e_select_bank(bank, force, node); break;
  default: DB_ASSERT(!"architecture code outside the six"); break;
  }
}

/* ---- Indirect access and texts ---- */

void irp_select(int32_t bank) {
  if (nyx1x_bankCount() <= 1 || bank < 0) return;
  // IRP picks a pair of banks: 0 and 1 want it clear, 2 and 3 want it set. Bank 3 & 2 is nonzero,
  // which gives "bsf".
  uint64_t want = ((uint64_t)bank & 2) ? (uint64_t)NYX1X_BS_IRP : 0;
  if (!bankState_isKnown(NYX1X_BS_IRP) || bankState_knownOnes(NYX1X_BS_IRP) != want)
    nyx1x_bankLine("\tb%cf\tstatus, 7\t;select IRP bank%d\n", want ? 's' : 'c', bank);
  bankState_set(NYX1X_BS_IRP, want);
}

// Loads W for the "movwf" of fsrHighSelect; bank 3 loads 1. Both functions must keep the same
// condition: below bank 2 nothing is loaded here, and fsrHighSelect clears the register without
// using W.
void fsrHighLoad(int32_t bank) {
  if (bank >= 2 && nyx1x_bankCount() > 1) nyx1x_bankLine("\tmovlw %d\t; select bank%d/%d\n", bank / 2, bank, bank + 1);
}

void fsrHighSelect(Node *node, uint32_t index, int32_t bank) {
  // Anything but fsr0, a null node included, means fsr1.
  const char *fsr = node != nullptr && node->t_ret[index] == REG_FSR0 ? "fsr0h" : "fsr1h";
  if (bank >= 2 && nyx1x_bankCount() > 1) nyx1x_bankLine("\tmovwf %s\t\n", fsr);
  else nyx1x_bankLine("\tclrf %s\t\n", fsr);
}

const char *bankMaskText(int32_t bank, int lowByte) {
  gNyx1xBank.maskBank = bank;
  uint32_t size = bk_bankSize();
  // With an unknown bank the suffix masks the address down to its offset: a bank size of 0x80
  // gives "&07fh".
  if (bank < NYX1X_BANK_NONE) return stringcache_printf("&0%xh", size - 1);
  if (bank <= 0) return "";
  // The XOR cancels the bank part of the address. Bank 3 with size 0x80 has base 0x180, giving
  // "^0180h", or "^080h" when only the low byte is wanted.
  uint32_t base = (uint32_t)bank * size;
  return stringcache_printf("^0%Xh", lowByte ? base & 0xFF : base);
}
