/*
** codeescape: the extraspecial emitters a template's E<n> escape calls.
**
** The numbers are those of emitters.def, which the rule-table generator also
** reads, so a template can name only an emitter that exists here.  Every
** emitter returns the part offset it was given.  The instruction sequences
** of comparisons, pointer moves, shifts, constant loads and delays are
** written by their own modules; until those exist their numbers print
** nothing.  The interrupt context save and the PRODH save that the
** function entry calls are here too, beside the register table they walk.
*/
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "outfile.h"

#include "alert.h"
#include "banking.h"
#include "bitset.h"
#include "cgen.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "codecall.h"
#include "codecmp.h"
#include "codedelay.h"
#include "codeptr.h"
#include "frame.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "nyx18_rules.h"
#include "reg.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

enum SpecialId : uint32_t {
#define SPECIAL(n, name) SP_##name = n,
#include "emitters.def"
#undef SPECIAL
};

enum { MSG_UNKNOWN_SPECIAL = 679, MSG_DELAY_NOTCONST = 1387, MSG_BAD_FUNCPTR = 1410, SPECIAL_MAX = 126 };

/* Register numbers by their rule-source ids (regs.def). */
enum : uint32_t {
#define REG_BYTE(n, id, text, cost) R_##id = n,
#define REG_COMP(n, id, text, extra, ...) R_##id = n,
#define REG_CLASS(n, id, ...)
#include "regs.def"
#undef REG_BYTE
#undef REG_COMP
#undef REG_CLASS
};

enum : uint64_t {
  Q_LOWPRIORITY = 0x2000,
  SF_CALLEE_FAKE = 0x480,     /* both bits: a call through a fake parameter block */
  TF_RESULT_USED = 0x200000,  /* t_flag of a call whose large result is kept */
  MODE_EMI_WORD = 1u << 20
};

SpecialState gSpecial;

/* The numbers emitters.def lists. */
static int sp_known(uint32_t n) {
  switch (n) {
#define SPECIAL(n, name) case n:
#include "emitters.def"
#undef SPECIAL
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
static int sp_labelCompare(const void *a, const void *b) {
  return *(const int64_t *)a == *(const int64_t *)b ? 0 : 1;
}

void special_reset(void) {
  if (gSpecial.labelBanks != nullptr) {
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
    hash_put(gSpecial.labelBanks, &r->label, r);
  }
  if (r->node == node) r->bank = currentTrackedBank();
}

static void sp_labelSelect(Node *node, uint32_t match) {
  int32_t c = currentTrackedBank();
  LabelBank *r = gSpecial.labelBanks != nullptr ? (LabelBank *)hash_lookup(gSpecial.labelBanks, &node->t_val) : nullptr;
  if (r != nullptr && r->bank != BANK_UNKNOWN && r->bank != c) emitBankSelect(r->bank, node, match);
}

static Symbol *sp_callee(Node *call) {
  DB_ASSERT(call->t_op == O_CALL);
  return call->t_op == O_CALL && call->t_left != nullptr ? callTargetSymbol(call->t_left) : nullptr;
}

/* The goal an operand's row was chosen for is the one its parent asked it
** in (t_goal); a chain row's own pr_goal names the goal it chains from. */
SpecialForm special_operandForm(Node *node, uint32_t match) {
  int matched = node != nullptr && match < NODE_MATCHES && match < node->t_nmatch && node->t_rows[match] > 0;
  static const struct {
    const char *name;
    SpecialForm form;
  } kForms[] = {{"direct", SF_DIRECT}, {"stack", SF_STACK}, {"indirect", SF_INDIRECT}, {"progmem", SF_PROGMEM}};
  for (uint32_t i = 0; matched && i < nyx18_nforms; i++) {
    if (nyx18_forms[i].rf_goal != node->t_goal) continue;
    for (auto &f : kForms)
      if (strcmp(f.name, nyx18_forms[i].rf_name) == 0) return f.form;
  }
  alert_printf("Use of comparison extraspecials with unknown templates");
  return SF_UNKNOWN;
}

/* ---- The interrupt context ---- */

/* ISR_CONTEXT(register, bytes), in save order; the scratch bytes btemp to
** btemp+31 follow the first ISR_CONTEXT_COMPILED rows. */
#define ISR_CONTEXT_ROWS_LIST                                                                      \
  ISR_CONTEXT(status, 1) ISR_CONTEXT(wreg, 1) ISR_CONTEXT(bsr, 1) ISR_CONTEXT(pclath, 2)            \
  ISR_CONTEXT(fsr0l, 1) ISR_CONTEXT(fsr0h, 1) ISR_CONTEXT(fsr1l, 1) ISR_CONTEXT(fsr1h, 1)           \
  ISR_CONTEXT(fsr2l, 1) ISR_CONTEXT(fsr2h, 1) ISR_CONTEXT(prodl, 1) ISR_CONTEXT(prodh, 1)           \
  ISR_CONTEXT(tblptrl, 1) ISR_CONTEXT(tblptrh, 1) ISR_CONTEXT(tblptru, 1) ISR_CONTEXT(tablat, 1)    \
  ISR_CONTEXT(btemp, 1) ISR_CONTEXT(btemp1, 1) ISR_CONTEXT(btemp2, 1) ISR_CONTEXT(btemp3, 1)        \
  ISR_CONTEXT(btemp4, 1) ISR_CONTEXT(btemp5, 1) ISR_CONTEXT(btemp6, 1) ISR_CONTEXT(btemp7, 1)       \
  ISR_CONTEXT(btemp8, 1) ISR_CONTEXT(btemp9, 1) ISR_CONTEXT(btemp10, 1) ISR_CONTEXT(btemp11, 1)     \
  ISR_CONTEXT(btemp12, 1) ISR_CONTEXT(btemp13, 1) ISR_CONTEXT(btemp14, 1) ISR_CONTEXT(btemp15, 1)   \
  ISR_CONTEXT(btemp16, 1) ISR_CONTEXT(btemp17, 1) ISR_CONTEXT(btemp18, 1) ISR_CONTEXT(btemp19, 1)   \
  ISR_CONTEXT(btemp20, 1) ISR_CONTEXT(btemp21, 1) ISR_CONTEXT(btemp22, 1) ISR_CONTEXT(btemp23, 1)   \
  ISR_CONTEXT(btemp24, 1) ISR_CONTEXT(btemp25, 1) ISR_CONTEXT(btemp26, 1) ISR_CONTEXT(btemp27, 1)   \
  ISR_CONTEXT(btemp28, 1) ISR_CONTEXT(btemp29, 1) ISR_CONTEXT(btemp30, 1) ISR_CONTEXT(btemp31, 1)

const IsrContextRow isrContextTable[ISR_CONTEXT_ROWS] = {
#define ISR_CONTEXT(reg, bytes) {R_##reg, bytes},
    ISR_CONTEXT_ROWS_LIST
#undef ISR_CONTEXT
};

static int sp_compiledModel(void) { return !(data_stack_model & (STACK_HYBRID | STACK_REENTRANT)); }
static int sp_flp(void) { return (gCg.runtime & target.runtimeFlp) != 0; }

/* The compiled model's code uses the scratch bytes of its area too (an
** interrupt function's as well as the main line's), so those rows are
** walked as well. */
uint32_t isr_contextRowCount(void) {
  if (!sp_compiledModel()) return ISR_CONTEXT_ROWS;
  uint32_t scratch = gCode.btempSize < ISR_CONTEXT_ROWS - ISR_CONTEXT_COMPILED ? gCode.btempSize
                                                                             : ISR_CONTEXT_ROWS - ISR_CONTEXT_COMPILED;
  return ISR_CONTEXT_COMPILED + scratch;
}

/* Whether the entry of f saves a row: the rows it uses, and on a device
** without a vector table the software stack pointer under the stacked
** models; PRODH that the PRODH save keeps is left out. */
static int sp_saveRow(const Symbol *f, const IsrContextRow &row) {
  int used = gSaveSet != nullptr && regSet_intersects(regSet(row.reg), gSaveSet);
  if (chip_supportsIVT(gCg.chip)) return used;
  if (!sp_compiledModel()) {
    if (row.reg == R_fsr1l || row.reg == R_fsr1h) return 1;
    if (row.reg == R_prodh) return used && (!sp_flp() || f == gHighIsr);
    return used;
  }
  if (row.reg == R_prodh && f == gLowIsr && sp_flp()) return 0;
  return used;
}

void emitIsrContextSave(void) {
  Symbol *f = gLex.curFunc;
  if (f == nullptr) return;
  Symbol *block = symAutoBlock(f);
  const char *blockName = block != nullptr ? symName(block) : "";
  int lowPriority = f->s_type != nullptr && (typeQuals(f->s_type) & Q_LOWPRIORITY) != 0;
  uint32_t rows = isr_contextRowCount();
  for (uint32_t i = 0; i < rows; i++) {
    const IsrContextRow &row = isrContextTable[i];
    if (!sp_saveRow(f, row)) continue;
    /* A high-priority function returns through the fast register stack,
    ** which restores W, BSR and STATUS itself. */
    if ((row.reg == R_wreg || row.reg == R_bsr || row.reg == R_status) && !lowPriority) continue;
    for (uint32_t b = 0; b < row.bytes; b++) {
      asmPrintf("\tmovff\t%s+%u,%s+%u\n", regText(row.reg), b, blockName,
                f->s_autosize + f->s_tempsize + gSaveCount);
      gSaveCount++;
    }
  }
}

/* PRODH of the low-priority function goes to the first byte of its save
** area, the byte the entry reserves for it ahead of the context save. */
void emitProdhSave(Symbol *f, int save) {
  if (f == nullptr || chip_supportsIVT(gCg.chip) || f != gLowIsr || !symCheckLimit(f, 0) || suppress_output) return;
  Symbol *block = symAutoBlock(f);
  char slot[256];
  snprintf(slot, sizeof slot, "%s+%u", block != nullptr ? symName(block) : "", f->s_autosize + f->s_tempsize);
  if (save) asmPrintf("movff\t%s,%s\n", "prodh", slot);
  else asmPrintf("movff\t%s,%s\n", slot, "prodh");
}

static int sp_minkvgMode(void) { return (gCg.minkvg & 3) != 0; }
/* From the device's top address: the record's size field is the other
** families' and stays 0 for the NYX18 devices. */
static uint64_t sp_romSize(void) { return gCg.chip != nullptr ? (uint64_t)chip_romTop(gCg.chip) + 1 : 0; }

/* E65: the callee's parameter block; a call through a fake block of a
** function at a fixed address names that address instead. */
static void sp_paramBlockName(Node *call) {
  Symbol *f = sp_callee(call);
  Symbol *pb = f != nullptr ? symParamBlock(f) : nullptr;
  if (pb == nullptr) return;
  if ((f->s_flags & SF_CALLEE_FAKE) == SF_CALLEE_FAKE && gSym.pointGraphCompleted && !suppress_output &&
      strcmp(symName(pb), "?Fake") == 0) {
    if (f->s_addr != 0) asmPrintf("?0x%lX", (unsigned long)f->s_addr);
    else alert_msgOnce(MSG_BAD_FUNCPTR);
    return;
  }
  asmPrintf("%s", symName(pb));
}

/* The software-stack push count around a call (gPushOffset): what the
** caller pushed for the arguments (A), the callee's large returned object
** (R) and the bytes its frame adds for the return area (argfudge). */
static void sp_pushCount(SpecialId n, Node *node) {
  int16_t &push = gExpand.pushOffset;
  if (n == SP_PUSHSP) {
    if (node->t_op == O_PUSHSP && node->t_val != 0) {
      push = (int16_t)(push + node->t_val);
      emitStackAdjust((int32_t)node->t_val);
    }
    return;
  }
  Node *call = node;
  if (n == SP_POPRESULT)
    while (call != nullptr && (call->t_op == O_PLUS || call->t_op == O_ADDR)) call = call->t_left;
  if (call == nullptr) return;
  Symbol *f = sp_callee(call);
  int32_t a = (int32_t)(call->t_val < 0 ? -call->t_val : call->t_val);
  int32_t r = f != nullptr ? (int32_t)func_bigReturnSize(f) : 0;
  int v = f != nullptr && f->s_vastart != 0;
  int32_t fudge = f != nullptr ? (int32_t)f->s_retext : 0;
  switch (n) {
  case SP_PUSHARGSIZE:
    if (!suppress_output) asmPrintf("movlw %d\n\tpushw\n", r != 0 ? 0 : (int)a);
    break;
  case SP_PUSHFUDGE:
    if (f != nullptr) push = (int16_t)(push + fudge);
    break;
  case SP_POPFUDGE:
    if (f == nullptr) break;
    if (v) {
      if (r > a) push = (int16_t)(push + a - r);
    } else {
      push = (int16_t)(push - fudge);
    }
    break;
  case SP_STACKFIX:
    if (f == nullptr) break;
    if (!v) {
      if (r != 0 && f->s_parmin > r) emitStackAdjust(r - f->s_parmin);
    } else if (r < a) {
      asmPrintf(";remove extra space pushed: %d\n", (int)(r - a));
      emitStackAdjust(r - a);
    }
    break;
  case SP_DROPRESULT: {
    if (nodeSize(call) >= 5 && !(call->t_flag & TF_RESULT_USED)) asmPrintf(";remove unused return value\n");
    if (f == nullptr) break;
    int32_t base;
    if (v) {
      int32_t d = r - a;
      if (d < 1) {
        r = a;
        base = push;
      } else {
        base = push - d;
      }
    } else {
      if (r != 0 && f->s_parmin > r) r = f->s_parmin;
      base = (int16_t)(push - fudge);
    }
    push = (int16_t)(base + call->t_val);
    emitStackAdjust(-r);
    break;
  }
  case SP_POPRESULT:
    push = (int16_t)(push + call->t_val);
    if (f != nullptr) {
      if (v && r > a) push = (int16_t)(push + a - r);
      else if (!v) push = (int16_t)(push - fudge);
    }
    emitStackAdjust(-(int32_t)nodeSize(call));
    break;
  default: break;
  }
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
    if (!suppress_output && node->t_left != nullptr) asmPrintf("0%Xh", sp_typeDescriptor(node->t_left->t_type));
    break;
  case SP_ORG: {
    Node *l = node->t_left;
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
    if (gSpecial.bitIter != nullptr) bitset_destroy(gSpecial.bitIter);
    gSpecial.bitIter = bitset_new();
    bitset_addMask(&gSpecial.bitIter, (uint64_t)node->t_val);
    bitset_iterReset(gSpecial.bitIter);
    break;
  case SP_BITITERNEXT:
    DB_ASSERT(gSpecial.bitIter != nullptr && bitset_iterHasNext(gSpecial.bitIter));
    if (gSpecial.bitIter != nullptr && bitset_iterHasNext(gSpecial.bitIter))
      asmPrintf("%lu", (unsigned long)bitset_iterNext(gSpecial.bitIter));
    break;
  case SP_BITITEREND:
    if (gSpecial.bitIter != nullptr) bitset_iterDone(gSpecial.bitIter, 0);
    asmPrintf("\t;indir");
    break;
  case SP_INDIRCOMMENT: asmPrintf("\t;indir"); break;
  case SP_DELAYNOTCONST: alert_msgOnce(MSG_DELAY_NOTCONST); break;
  case SP_EQUALCONST: cmp_equalConstOf(node, match); break;
  case SP_EQUALADDR: emitEqualAddr(node, match); break;
  case SP_RELCONST: cmp_relConstOf(node, match); break;
  case SP_RELVAR: emitRelVar(node, match); break;
  case SP_EQUALVAR: emitEqualVar(node, match); break;
  case SP_DELAY: emitDelay(node, match, 0); break;
  case SP_DELAYWDT: emitDelay(node, match, 1); break;
  case SP_ARGEND:
    if (fn != nullptr) asmPrintf("?%s+%d", symName(fn), (int)fn->s_argsize);
    break;
  case SP_BITFIELDWIDTH: {
    Node *b = node;
    while (b != nullptr && b->t_op != O_BITFIELD) b = b->t_left;
    if (b != nullptr && b->t_member != nullptr) asmPrintf("%d", (int)b->t_member->s_bitwidth);
    break;
  }
  case SP_LEVELSUFFIX: asmPrintf("%s", int_curLevelSuffix()); break;
  case SP_PARAMBLOCK: sp_paramBlockName(node); break;
  case SP_TBLPTR2:
    asmPrintf(sp_minkvgMode() || activeTblptrWidth() >= 2 ? "1\t;There is more than 1 active tblptr byte"
                                                          : "0\t;There is only one active tblptr byte");
    break;
  case SP_TBLPTRU_ZERO:
    asmPrintf(sp_romSize() < 0x10000 && (sp_minkvgMode() || activeTblptrWidth() == 3)
                  ? "1\t;Program memory is < 0x10000, tblptru is always zero"
                  : "0\t;tblptru may be non-zero");
    break;
  case SP_TBLPTR3_BIG:
    asmPrintf(sp_romSize() > 0xFFFF && (sp_minkvgMode() || activeTblptrWidth() == 3)
                  ? "1\t;Program memory is > 0xFFFF, there are 3 active tblptr bytes"
                  : "0\t;tblptru may be non-zero");
    break;
  case SP_TBLPTR3:
    asmPrintf(sp_minkvgMode() || activeTblptrWidth() == 3 ? "1\t;There are 3 active tblptr bytes"
                                                          : "0\t;There are less than 3 active tblptr bytes");
    break;
  case SP_TBLREADUSED: gStartup.tblReadUsed = 1; break;
  case SP_VOLATILECOMMENT:
    if (isVolatileSfrAccess(node)) gExpand.comment = "volsfr";
    else if (node->t_type != nullptr && (typeQuals(node->t_type) & Q_VOLATILE)) gExpand.comment = "volatile";
    break;
  case SP_TBLREAD16: gStartup.tblRead16 = 1; break;
  case SP_TBLREADFAR: gStartup.tblRead16 = gStartup.tblReadFar = 1; break;
  case SP_EMIWORD:
    if (gCg.mode & MODE_EMI_WORD) {
      asmPrintf("\ttblrd+*\n");
      if (gCodeErrata & ERRATA_NOPWORD) asmPrintf("\tdw\t0FFFFh; errata NOP\n");
      asmPrintf("\ttblwt*-");
    }
    break;
  case SP_ERRATANOP:
    if (gCodeErrata & ERRATA_NOPWORD) asmPrintf("\tdw\t0FFFFh; errata NOP\n");
    break;
  case SP_PUSHARGSIZE:
  case SP_PUSHFUDGE:
  case SP_POPFUDGE:
  case SP_STACKFIX:
  case SP_PUSHSP:
  case SP_DROPRESULT:
  case SP_POPRESULT: sp_pushCount((SpecialId)n, node); break;
  case SP_CALLDROPARGS: call_dropArgs(node); break;
  case SP_CALLRESULTOFFSET: call_resultOffset(node); break;
  case SP_CALLDONE: call_afterCall(node); break;
  case SP_STACKCOPY: call_stackCopy(node); break;
  case SP_PUSHRESULT: call_pushResult(node); break;
  case SP_PTRCALLCOUNT: call_ptrCallCount(node); break;
  case SP_SHIFTDIRECT:
    gShiftOperand = "(L)E2L";
    emitByteShift(node, match, gShiftOperand);
    break;
  case SP_SHIFTINDIRECT:
    gShiftOperand = "indf~GL";
    emitByteShift(node, match, gShiftOperand);
    break;
  case SP_PTRASSIGN: emitPtrAssign(node, match, 0); break;
  case SP_PTRASSIGNCONST: emitPtrAssign(node, match, 1); break;
  case SP_PTRSTORESTACK: emitPtrStore(node, match, 0); break;
  case SP_PTRSTOREREG: emitPtrStore(node, match, 1); break;
  case SP_CONSTLOAD: emitConstLoad(node, match); break;
  case SP_PTRPUSH: emitPtrPush(node, match); break;
  case SP_ROTATESTACK: emitRotateStack(node, match); break;
  default: break;  /* markers, and the sequences whose modules come later */
  }
  return partOffset;
}
