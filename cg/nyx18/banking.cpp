/*
** banking: bank of each operand, "movlb" selection and operand suffixes.
**
** Register numbers of the operands a match leaves (t_ret): 13-24 and 64-84
** are compiler temporaries in the common bank, 47, 48, 51, 52, 62 and 63 the
** SFRs the templates name (table pointer and product), 55 the compiled
** stack, anything above 100 a register class or temporary number, whose
** storage is the function's auto block.  Keep in step with regs.def.
*/
#include <cstdarg>
#include <cstdio>

#include "alert.h"
#include "banking.h"
#include "frame.h"
#include "lex.h"
#include "main.h"
#include "chip.h"
#include "outfile.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "zeldebug.h"

BankState gBank = {BANK_FORGOTTEN, {OWNER_NONE_SET, nullptr}, BANK_UNKNOWN};

enum { REG_CSTACK = 55, REG_CLASSES = 100 };

static int bk_isTemp(uint32_t r) { return (r >= 13 && r <= 24) || (r >= 64 && r <= 84); }
static int bk_isSfrReg(uint32_t r) { return r == 47 || r == 48 || r == 51 || r == 52 || r == 62 || r == 63; }

static BankOwner bk_owner(BankOwnerKind k, Symbol *s = nullptr) { return BankOwner{k, s}; }
static int bk_sameOwner(const BankOwner &a, const BankOwner &b) {
  return a.kind != OWNER_NONE_SET && a.kind == b.kind && a.sym == b.sym;
}

void bank_reset(void) {
  gBank.curBank = BANK_FORGOTTEN;
  gBank.curOwner = bk_owner(OWNER_NONE_SET);
}

/* Forgets every known BSR bit and the current bank. */
static void bk_forgetAll(void) {
  bankState_forget(63);
  bank_reset();
}

/* Selection lines go to the stream itself, not the line buffer, so they
** come out ahead of a template line being built. */
static void bk_direct(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void bk_direct(const char *fmt, ...) {
  if (suppress_output || gCg.out == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(gCg.out->fp, fmt, ap);
  va_end(ap);
}

static int bk_curReentrant(void) { return gLex.curFunc != nullptr && (gLex.curFunc->s_track & ST_REENTRANT); }
static int bk_forcedMode(void) {
  return gLex.curFunc != nullptr && gLex.curFunc->s_type != nullptr && (typeQuals(gLex.curFunc->s_type) & Q_MINKVG) &&
         !gCg.tests[CGTEST_oldbanking].on;
}
static int bk_regParam(const Symbol *s) { return (s->s_track & 0x6) == 0x6; }

/* An absolute object's byte address and last byte; a bit object's address
** counts bits, and it occupies one byte. */
static void bk_absRange(const Symbol *s, uint64_t *a, uint64_t *last) {
  if (s->s_type != nullptr && typeIsBit(s->s_type)) {
    *a = s->s_addr >> 3;
    *last = *a;
  } else {
    uint32_t n = s->s_type != nullptr ? typeSize(s->s_type) : 1;
    *a = s->s_addr;
    *last = s->s_addr + (n != 0 ? n : 1) - 1;
  }
}

static int bk_access(uint64_t a, uint64_t last) {
  return (chip_inCommon(gCg.chip, (uint32_t)a) && chip_inCommon(gCg.chip, (uint32_t)last)) ||
         chip_inSfrCommon(gCg.chip, (uint32_t)a);
}

int32_t bank_ofRange(uint64_t a, uint32_t n) {
  uint64_t last = a + (n != 0 ? n : 1) - 1;
  if ((a >> 8) != (last >> 8)) return MULTI_BANK;
  if (bk_access(a, last)) return BANK_ACCESS;
  return (int32_t)(a >> 8);
}

int32_t bankOfNode(Node *n, BankOwner *owner) {
  BankOwner o = bk_owner(OWNER_NONE_SET);
  int32_t bank = BANK_UNKNOWN;
  while (n != nullptr && n->t_op != O_ID && n->t_op != O_CALL && n->t_op != O_CONST) n = n->t_left;
  if (n == nullptr || n->t_op == O_CONST) {
  } else if (n->t_op == O_CALL) {
    Node *callee = n->t_left;
    Symbol *fn = callee != nullptr && callee->t_op == O_ID ? callee->t_sym : nullptr;
    Symbol *pb = fn != nullptr ? symParamBlock(fn) : nullptr;
    if (pb != nullptr) {
      o = bk_owner(OWNER_SYMBOL, pb);
      bank = pb->s_space != nullptr ? pb->s_space->v_bank : BANK_UNKNOWN;
    }
  } else if (n->t_sym == nullptr) {
  } else if (bk_regParam(n->t_sym)) {
    o = bk_owner(OWNER_SFR);
    bank = BANK_ACCESS;
  } else if (n->t_sym->s_flags & ABSADDR) {
    uint64_t a, last;
    bk_absRange(n->t_sym, &a, &last);
    o = bk_owner(OWNER_SYMBOL, n->t_sym);
    if ((a >> 8) != (last >> 8)) bank = MULTI_BANK;
    else if (bk_access(a, last)) {
      bank = BANK_ACCESS;
      if (chip_inSfrCommon(gCg.chip, (uint32_t)a)) o = bk_owner(OWNER_SFR);
    } else bank = (int32_t)(a >> 8);
  } else {
    o = bk_owner(OWNER_SYMBOL, n->t_sym);
    bank = n->t_sym->s_space != nullptr ? n->t_sym->s_space->v_bank : BANK_UNKNOWN;
  }
  if (owner != nullptr) *owner = o;
  return bank;
}

/* Automatic or parameter of a reentrant function: on the software stack. */
static int bk_stackLocal(const Node *n) {
  if (n == nullptr || n->t_op != O_ID || n->t_sym == nullptr) return 0;
  const Symbol *s = n->t_sym;
  if (s->s_storage != AUTOVAR && s->s_storage != PARVAR) return 0;
  const Symbol *fn = s->s_owner != nullptr ? s->s_owner : gLex.curFunc;
  return fn != nullptr && (fn->s_track & ST_REENTRANT);
}

/* The register test of an operand: held in a register, not in memory. */
static int bk_inRegister(const Node *n, uint32_t i) {
  if (n->t_ret[i] == 0 || n->t_alloc[i] == REG_CSTACK || n->t_op == O_CALL) return 0;
  if (n->t_op == O_ID && n->t_sym != nullptr && ((n->t_sym->s_track & 0x1) || (n->t_sym->s_flags & 0x480) == 0x480))
    return 0;
  return 1;
}

static int32_t bk_stackBank(Node *n, BankOwner *owner) {
  int32_t b = bankOfNode(n, owner);
  if (b == BANK_UNKNOWN && !bk_curReentrant()) b = gBank.localBank;
  return b;
}

/* Kinds of an operand by its match: what bankOfOperand, emitBankSelect and
** emitAccessSuffix each make of it. */
enum OperandKind { OK_TEMP, OK_SFR, OK_STACK, OK_CLASS, OK_REG, OK_STACKLOCAL, OK_OBJECT };

static OperandKind bk_classify(Node **np, uint32_t *ip, int skip) {
  Node *n = *np;
  uint32_t i = *ip;
  if (skip) {
    while (n->t_op == O_CONV && n->t_left != nullptr) n = n->t_left;
  } else {
    for (;;) {
      uint32_t r = n->t_ret[i];
      if (bk_isTemp(r)) return *np = n, OK_TEMP;
      if (bk_isSfrReg(r)) return *np = n, OK_SFR;
      if (r == REG_CSTACK) return *np = n, OK_STACK;
      if (r > REG_CLASSES) return *np = n, OK_CLASS;
      if (n->t_op != O_CONV || n->t_left == nullptr) break;
      n = n->t_left;
      i = n->t_nmatch != 0 ? n->t_nmatch - 1 : 0;
    }
    if (bk_inRegister(n, i)) return *np = n, *ip = i, OK_REG;
  }
  *np = n;
  *ip = i;
  return bk_stackLocal(n) ? OK_STACKLOCAL : OK_OBJECT;
}

int32_t bankOfOperand(Node *n, uint32_t i, int skip) {
  if (n == nullptr) return gBank.localBank;
  switch (bk_classify(&n, &i, skip)) {
  case OK_TEMP: case OK_SFR: case OK_REG: return BANK_ACCESS;
  case OK_STACK: return bk_stackBank(n, nullptr);
  case OK_CLASS: return gBank.localBank;
  case OK_STACKLOCAL: return BANK_FORGOTTEN;
  case OK_OBJECT: break;
  }
  return bankOfNode(n, nullptr);
}

int32_t currentTrackedBank(void) {
  return bankState_isKnown(63) ? (int32_t)bankState_knownOnes(63) : BANK_UNKNOWN;
}

static int bk_trackerHas(int32_t b) { return bankState_isKnown(63) && (int32_t)bankState_knownOnes(63) == b; }

static const char *const kForcePre = "asmopt push\nasmopt off\n";
static const char *const kForcePost = "asmopt pop\n";

/* The run-time selection of an object whose bank the compiler does not know. */
static int bk_selectUnknown(Node *n, int forced) {
  const char *p = forced ? kForcePre : "", *w = forced ? " force" : "", *s = forced ? kForcePost : "";
  if (suppress_output || n == nullptr || n->t_op != O_ID || n->t_sym == nullptr) {
    bk_forgetAll();
    return 1;
  }
  Symbol *sym = n->t_sym;
  if (!(sym->s_flags & ABSADDR) || sym->s_addr == 0) {
    bk_direct("%s\tmovlb\t%s>>8\t;%s (%s) unknown bank\n%s", p, symName(sym), w, "", s);
    bk_forgetAll();
    return 1;
  }
  uint64_t a, last;
  bk_absRange(sym, &a, &last);
  if (bk_access(a, last)) return 0;
  /* The access starts at the first byte: select its bank. */
  int32_t absbank = (a >> 8) != (last >> 8) ? MULTI_BANK : (int32_t)(a >> 8);
  DB_ASSERT(absbank != MULTI_BANK);
  int32_t b = (int32_t)(a >> 8);
  if (forced || !bk_trackerHas(b)) bk_direct("%s\tmovlb\t%d;%s\n%s", p, b, w, s);
  bankState_set(63, (uint32_t)b);
  return 1;
}

static BankOwner bk_selectOwner(Node *n, uint32_t i) {
  if (n == nullptr) return bk_owner(OWNER_NONE);
  switch (bk_classify(&n, &i, 0)) {
  case OK_TEMP: return bk_owner(OWNER_TEMP);
  case OK_SFR: case OK_REG: return bk_owner(OWNER_SFR);
  case OK_STACK: return bk_owner(OWNER_STACK);
  case OK_CLASS: return bk_owner(OWNER_NONE);
  case OK_STACKLOCAL: return bk_owner(OWNER_NONE_SET);
  case OK_OBJECT: break;
  }
  BankOwner o;
  bankOfNode(n, &o);
  return o;
}

int emitBankSelect(int32_t b, Node *n, uint32_t i) {
  /* The first byte of an object across banks, an identifier of its own:
  ** one byte lies in one bank, that of its address. */
  if (b == MULTI_BANK && n != nullptr && n->t_op == O_ID && n->t_sym != nullptr && nodeSize(n) == 1) {
    if (!(n->t_sym->s_flags & ABSADDR)) return bk_selectUnknown(n, bk_forcedMode());
    uint64_t a, last;
    bk_absRange(n->t_sym, &a, &last);
    b = (int32_t)(a >> 8);
  }
  if (bk_forcedMode()) {
    BankOwner k = bk_selectOwner(n, i);
    int drop = k.kind == OWNER_TEMP || k.kind == OWNER_SFR ||
               (bk_sameOwner(k, gBank.curOwner) && gBank.curBank == b && b != BANK_FORGOTTEN);
    if (!drop) {
      gBank.curOwner = k;
      gBank.curBank = b;
      if (b == BANK_UNKNOWN) return bk_selectUnknown(n, 1);
      if (b == MULTI_BANK || b == BANK_FORGOTTEN) return 0;
      if (b == BANK_ACCESS) b = (int32_t)chip_commonBank(gCg.chip);
      bk_direct("%s\tmovlb\t%d\t;%s (%s) banked\n%s", kForcePre, b, " force", "", kForcePost);
      bankState_set(63, (uint32_t)b);
      return 1;
    }
  }
  if (b == BANK_UNKNOWN) return bk_selectUnknown(n, 0);
  if (b == BANK_ACCESS || b == MULTI_BANK || b == BANK_FORGOTTEN) return 0;
  if (!bk_trackerHas(b)) bk_direct("%s\tmovlb\t%d\t;%s (%s) banked\n%s", "", b, "", "", "");
  bankState_set(63, (uint32_t)b);
  return 1;
}

static void bk_suffixA(uint32_t bank) { asmPrintf("^0%xh,c", bank << 8); }
static void bk_suffixB(void) { asmPrintf("&0ffh"); }

void emitAccessSuffix(Node *n, uint32_t i) {
  int32_t bank;
  BankOwner o;
  if (n == nullptr) {
    bank = gBank.localBank;
    o = bk_owner(OWNER_NONE);
  } else {
    switch (bk_classify(&n, &i, 0)) {
    case OK_TEMP: return bk_suffixA(chip_commonBank(gCg.chip));
    case OK_SFR: case OK_REG: return bk_suffixA(chip_sfrCommonBank(gCg.chip));
    case OK_STACKLOCAL: return bk_suffixB();
    case OK_STACK:
      bank = bk_stackBank(n, nullptr);
      o = bk_owner(OWNER_STACK);
      break;
    case OK_CLASS:
      bank = gBank.localBank;
      o = bk_owner(OWNER_NONE);
      break;
    default: bank = bankOfNode(n, &o); break;
    }
  }
  if (bank != BANK_ACCESS) return bk_suffixB();
  if (o.kind == OWNER_SFR) return bk_suffixA(chip_sfrCommonBank(gCg.chip));
  /* Forced mode selects the common bank explicitly for common objects. */
  if (bk_forcedMode() && o.kind != OWNER_TEMP) return bk_suffixB();
  bk_suffixA(chip_commonBank(gCg.chip));
}
