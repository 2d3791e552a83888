/*
** codespecial: the extraspecial emitters a template's E<n> escape calls.
**
** The numbers are those of emitters.def, which the rule-table generator also
** reads, so a template can name only an emitter that exists here.  Every
** emitter returns the part offset it was given.  The instruction sequences
** of comparisons, pointer moves, shifts, constant loads and delays are
** written by their own modules; until those exist their numbers print
** nothing.
*/
#include <cstdarg>
#include <cstdio>

#include "outfile.h"

#include "alert.h"
#include "banking.h"
#include "bitset.h"
#include "chip.h"
#include "code.h"
#include "codeptr.h"
#include "frame.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

// Turns the emitter number of a template escape into assembler text or a change of state.
// emitSpecial first rejects numbers that emitters.def does not list, then switches on the rest,
// working on the current node and its match or passing them to emitters in other modules. Calls
// are linked through gSpecial, which carries the bank-select switch, the wreg flag, the bit
// iterator and the banks recorded for labels from one escape to the next. Order therefore matters:
// an iterator must be started before it is stepped, and a label's bank must be saved before it can
// be selected. special_reset releases what has built up and clears that state.
enum SpecialId : uint32_t {
#define SPECIAL(n, name) SP_##name = n,
#include "emitters.def"
#undef SPECIAL
};

enum { MSG_UNKNOWN_SPECIAL = 679, MSG_DELAY_NOTCONST = 1387, SPECIAL_MAX = 126 };

SpecialState gSpecial;

/* The numbers emitters.def lists. */
static int sp_known(uint32_t n) {
  // The case labels come from the same list as the enum, so a new entry is recognised here without
  // an edit, and a duplicate number fails to compile.
  switch (n) {
#define SPECIAL(n, name) case n:
#include "emitters.def"
#undef SPECIAL
    // A listed number above 126 still counts as unknown.
    return n <= SPECIAL_MAX;
  default: return 0;
  }
}

struct LabelBank {
  int64_t label;
  Node *node;     /* the first label reference that recorded a state */
  int32_t bank;   /* the bank the tracker knew there (BANK_UNKNOWN: none) */
};

/* The label number as "%ld", folded h = 2h + c. */
static uint32_t sp_labelHash(const void *key) {
  char text[32];
  snprintf(text, sizeof text, "%ld", (long)*(const int64_t *)key);
  uint32_t h = 0;
  for (const char *p = text; *p != 0; p++) h = 2 * h + (uint32_t)(unsigned char)*p;
  return h;
}
// Tells equal from unequal but gives no order, so it cannot serve for sorting.
static int sp_labelCompare(const void *a, const void *b) {
  return *(const int64_t *)a == *(const int64_t *)b ? 0 : 1;
}

void special_reset(void) {
  if (gSpecial.labelBanks != nullptr) {
    // The table's keys point into the LabelBank records, so the table goes before the records are
    // deleted.
    hash_destroy(gSpecial.labelBanks);
    for (uint32_t i = 0; i < vec_size(gSpecial.labelRecords); i++)
      delete (LabelBank *)vec_elementAt(gSpecial.labelRecords, i);
    vec_destroy(gSpecial.labelRecords);
  }
  if (gSpecial.bitIter != nullptr) bitset_destroy(gSpecial.bitIter);
  gSpecial = SpecialState{};
}

static int sp_reentrant(const Symbol *f) { return f != nullptr && (f->s_track & ST_REENTRANT); }
static int sp_minkvgFunc(void) {
  return gLex.curFunc != nullptr && gLex.curFunc->s_type != nullptr && (typeQuals(gLex.curFunc->s_type) & Q_MINKVG);
}

/* Written to the stream itself, ahead of the line buffer. */
static void sp_direct(const char *text) {
  if (!suppress_output && gCg.out != nullptr) fputs(text, gCg.out->fp);
}

/* The type descriptor byte of the run-time type tables. */
static uint32_t sp_typeDescriptor(const Type *t) {
  // The low bits hold the size less one, so sizes 1 to 8 stay below the 0x08 flag. A two-byte type
  // of arithmetic class 2 gives 0x01 | 0x10 = 0x11; a three-byte pointer gives 0x20 | 0x02 | 0x10
  // = 0x32. Class 4 returns early, without size bits.
  uint32_t arith = typeArith(t);
  uint32_t d = typeIs(t, T_PTR) ? 0x20 : 0;
  if (arith == 4) return d;
  d |= typeSize(t) - 1;
  if (arith == 2 || typeIs(t, T_PTR)) d |= 0x10;
  else if (arith == 3) d |= 0x08;
  return d;
}

static void sp_labelSave(Node *node) {
  if (gSpecial.labelBanks == nullptr) {
    gSpecial.labelBanks = hash_new(127, sp_labelHash, sp_labelCompare);
    gSpecial.labelRecords = vec_new();
  }
  LabelBank *r = (LabelBank *)hash_lookup(gSpecial.labelBanks, &node->t_val);
  if (r == nullptr) {
    r = new LabelBank{node->t_val, node, BANK_UNKNOWN};
    vec_add(gSpecial.labelRecords, r);
    // The key is the address inside the heap record, not the node's field, so it stays valid until
    // special_reset whatever happens to the node.
    hash_put(gSpecial.labelBanks, &r->label, r);
  }
  // The first node to name a label owns its record. If node A saves bank 2 and node B later
  // reaches the same label in bank 3, the record stays at 2; emitting A again refreshes it.
  if (r->node == node) r->bank = currentTrackedBank();
}

static void sp_labelSelect(Node *node, uint32_t match) {
  int32_t c = currentTrackedBank();
  LabelBank *r = gSpecial.labelBanks != nullptr ? (LabelBank *)hash_lookup(gSpecial.labelBanks, &node->t_val) : nullptr;
  // An unknown current bank differs from a recorded one, so a select is still requested then. A
  // label never saved, or saved with no known bank, requests nothing.
  if (r != nullptr && r->bank != BANK_UNKNOWN && r->bank != c) emitBankSelect(r->bank, node, match);
}

static Symbol *sp_callee(Node *call) {
  DB_ASSERT(call->t_op == O_CALL);
  Node *c = call->t_left;
  // A call through anything but a plain identifier has no known callee, and the parameter bank
  // select then writes nothing.
  return c != nullptr && c->t_op == O_ID ? c->t_sym : nullptr;
}

uint32_t emitSpecial(Node *node, uint32_t n, uint32_t partOffset, uint32_t match) {
  if (!sp_known(n)) {
    alert_msg(MSG_UNKNOWN_SPECIAL, (int)n);
    return partOffset;
  }
  Symbol *fn = gLex.curFunc;
  switch ((SpecialId)n) {
  case SP_BANKSEL:
    if (!gSpecial.noBankSelect) emitBankSelect(bankOfOperand(node, match, 0), node, match);
    break;
  case SP_ACCESSSUFFIX:
    if (!suppress_output) emitAccessSuffix(node, match);
    break;
  case SP_LOCALBANKSEL:
    if (!sp_reentrant(fn) && !gSpecial.noBankSelect) emitBankSelect(gLocalBank, nullptr, 0);
    break;
  case SP_LOCALBANKMASK:
    if (suppress_output) break;
    // A banked operand keeps its low eight address bits. Otherwise the common bank's high bits are
    // cancelled by exclusive-or: common bank 15 prints "^0f00h,c".
    if (!sp_reentrant(fn) && gLocalBank != BANK_ACCESS) asmPrintf("&0ffh");
    else asmPrintf("^0%xh,c", chip_commonBank(gCg.chip) << 8);
    break;
  case SP_NOBANKSEL_ON: gSpecial.noBankSelect = 1; break;
  case SP_NOBANKSEL_OFF: gSpecial.noBankSelect = 0; break;
  case SP_COMMONSUFFIX: asmPrintf(",c"); break;
  case SP_MULTIBANK:
    if (!suppress_output && node->t_op == O_ID && node->t_sym != nullptr) {
      sp_direct("\t\t\t; multi bank\n");
      asmPrintf("\tmovlb\t(%s) >> 8\n", symName(node->t_sym));
    }
    break;
  case SP_BSRCOMMENT:
    if (bankState_isKnown(63)) asmPrintf("; BSR set to: %lu\n", (unsigned long)bankState_knownOnes(63));
    break;
  case SP_BSRFORGET:
    bankState_forget(63);
    bank_reset();
    break;
  case SP_BANKSELFORGET:
    // The tracked state is dropped only if emitBankSelect returns nonzero. While selection is
    // switched off the call is not made and the state stays.
    if (!gSpecial.noBankSelect && emitBankSelect(bankOfOperand(node, match, 0), node, match)) {
      bankState_forget(63);
      bank_reset();
    }
    break;
  case SP_LABELBANKSAVE:
    if (!suppress_output) sp_labelSave(node);
    break;
  case SP_LABELBANKSEL:
    if (!suppress_output) sp_labelSelect(node, match);
    break;
  case SP_BANKRESET: bank_reset(); break;
  case SP_PARAMBANKSEL: {
    Symbol *callee = sp_callee(node);
    Symbol *pb = callee != nullptr ? symParamBlock(callee) : nullptr;
    if (pb != nullptr && pb->s_space != nullptr && !sp_reentrant(callee) && !gSpecial.noBankSelect)
      emitBankSelect(pb->s_space->v_bank, node, match);
    break;
  }
  case SP_ACCESSPREFIX:
    if (!sp_minkvgFunc() && !suppress_output && bankOfOperand(node, 0, 0) == BANK_ACCESS) asmPrintf("c:");
    break;
  case SP_SYMNAME:
    if (node->t_sym != nullptr) asmPrintf("%s", symName(node->t_sym));
    break;
  case SP_CONSTBASE:
    if (suppress_output) break;
    asmPrintf("%s", smallconstFits() ? "__smallconst" : mediumconstFits() ? "__mediumconst" : "__pconst");
    break;
  case SP_TYPEDESC:
    // The leading zero keeps the assembler from reading a hex number that starts with a letter as
    // a name.
    if (!suppress_output && node->t_left != nullptr) asmPrintf("0%Xh", sp_typeDescriptor(node->t_left->t_type));
    break;
  case SP_ORG: {
    Node *l = node->t_left;
    // The address is printed only for a named object flagged as absolute, and not when the node's
    // own type is a function.
    if (l != nullptr && l->t_op == O_ID && l->t_sym != nullptr && (l->t_sym->s_flags & (ABSADDR | DYNABSADDR)) &&
        !(node->t_type != nullptr && typeIs(node->t_type, T_FTN)))
      asmPrintf("\tORG %lu", (unsigned long)l->t_sym->s_addr);
    break;
  }
  case SP_GLOBALSMALLCONST: asmPrintf("global __smallconst\n"); break;
  case SP_GLOBALMEDIUMCONST: asmPrintf("global __mediumconst\n"); break;
  case SP_NODEVALUE: asmPrintf("%lu", (unsigned long)node->t_val); break;
  case SP_ABSADDR:
    if (node->t_sym != nullptr) asmPrintf("0%lXh", (unsigned long)node->t_sym->s_addr);
    break;
  case SP_WREGFREE: gSpecial.wregBusy = 0; break;
  case SP_WREGBUSY: gSpecial.wregBusy = 1; break;
  case SP_WREGFREECOMMENT:
    if (!gSpecial.wregBusy) asmPrintf("\t;wreg free");
    break;
  case SP_BITITERSTART:
    // The end escape leaves the set allocated, so a new start must release the previous one.
    if (gSpecial.bitIter != nullptr) bitset_destroy(gSpecial.bitIter);
    gSpecial.bitIter = bitset_new();
    bitset_addMask(&gSpecial.bitIter, (uint64_t)node->t_val);
    bitset_iterReset(gSpecial.bitIter);
    break;
  case SP_BITITERNEXT:
    DB_ASSERT(gSpecial.bitIter != nullptr && bitset_iterHasNext(gSpecial.bitIter));
    // Repeats the asserted condition so that a missing or exhausted set prints nothing.
    if (gSpecial.bitIter != nullptr && bitset_iterHasNext(gSpecial.bitIter))
      asmPrintf("%lu", (unsigned long)bitset_iterNext(gSpecial.bitIter));
    break;
  case SP_BITITEREND:
    if (gSpecial.bitIter != nullptr) bitset_iterDone(gSpecial.bitIter, 0);
    asmPrintf("\t;indir");
    break;
  case SP_INDIRCOMMENT: asmPrintf("\t;indir"); break;
  case SP_DELAYNOTCONST: alert_msgOnce(MSG_DELAY_NOTCONST); break;
  // The direct and indirect shifts share one emitter and differ only in the operand template they
  // pass.
  case SP_SHIFTDIRECT: emitByteShift(node, match, "(L)E2L"); break;
  case SP_SHIFTINDIRECT: emitByteShift(node, match, "indf~GL"); break;
  case SP_PTRASSIGN: emitPtrAssign(node, match, 0); break;
  case SP_PTRASSIGNCONST: emitPtrAssign(node, match, 1); break;
  case SP_PTRSTORESTACK: emitPtrStore(node, match, 0); break;
  case SP_PTRSTOREREG: emitPtrStore(node, match, 1); break;
  case SP_CONSTLOAD: emitConstLoad(node, match); break;
  case SP_ROTATESTACK: emitRotateStack(node, match); break;
  // A listed number without a case ends here silently, whereas an unlisted one has already raised
  // the alert above.
  default: break;  /* markers, and the numbers whose modules come later */
  }
  return partOffset;
}
