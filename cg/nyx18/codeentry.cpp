/*
** codeentry: the NYX18 function prologue and epilogue and the frame rules
** the stack models read.
**
** A function's entry writes the frame notes the assembler reads
** (";incstack", "callstack"), the run-time dispatch of a function copied per
** interrupt level, the software-stack frame of a reentrant function and,
** for an interrupt function, the vector code, the context save and the
** interrupt stack.  Its exit restores the context in the reverse order of
** the save table, releases the frame and returns.  The counters live from
** one entry to the matching exit.
*/
#include <cstdio>
#include <cstring>

#include "alert.h"
#include "banking.h"
#include "bitset.h"
#include "cgen.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "codecall.h"
#include "frame.h"
#include "interrupts.h"
#include "intspec.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "reg.h"
#include "space.h"
#include "stackmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

EntryState gEntry;

enum { MSG_FRAME_TOO_BIG = 1465, MSG_HW_STACK_OVERFLOW = 1393 };

/* Qualifier and mark bits the entry reads. */
enum : uint64_t {
  Q_LOWPRIORITY = 0x2000,
  SF_ROOT = 0x40000,     /* the root function main, entered by a jump */
  ST_SHAREDFRAME = 0x8000000,
  ST_FRAMEPARAM = 0x20,
  ST_STRINGTABLE = 0x10000000
};
enum : uint32_t { MODE_LFSROK = 0x800 };

/* Register numbers of the register model (regs.def) that the save table
** and the entry name. */
enum : uint32_t {
  R_WREG = 1, R_FSR0L = 2, R_FSR0H = 3, R_FSR1L = 4, R_FSR1H = 5, R_FSR2L = 8, R_FSR2H = 9,
  R_PCLATH = 12, R_BTEMP = 13, R_TBLPTRL = 47, R_TBLPTRH = 48, R_TBLPTRU = 49, R_TABLAT = 50,
  R_PRODL = 51, R_PRODH = 52, R_BSR = 53, R_STATUS = 56, R_TBLPTR = 61
};

void entry_reset(void) {
  bitset_destroy(gEntry.saveSet);
  gEntry = EntryState{};
}

/* ---- Small answers ---- */

/* main is entered by a jump from the start-up code whether or not the
** main-exit mark was given: it has no return address to go back to, so it
** always ends by jumping to the runtime's start. */
static int en_isRoot(const Symbol *fn) {
  return (fn->s_flags & SF_ROOT) != 0 ||
         (fn->s_level == 0 && fn->s_basename != nullptr && strcmp(fn->s_basename, "_main") == 0);
}
static int en_isReentrant(const Symbol *fn) { return (fn->s_track & ST_REENTRANT) != 0; }
static int en_compiled(void) { return (data_stack_model & (STACK_HYBRID | STACK_REENTRANT)) == 0; }
static int en_hasTable(void) { return chip_supportsIVT(gCg.chip); }
static int en_errataNop(void) { return (gCodeErrata & 0x4001) != 0; }
static int en_shadowRefresh(void) { return (gCodeErrata & 2) != 0; }
static int en_flp(void) { return (gCg.runtime & target.runtimeFlp) != 0; }
static uint64_t en_quals(const Symbol *fn) { return fn->s_type != nullptr ? typeQuals(fn->s_type) : 0; }
static int en_lowPriority(const Symbol *fn) { return (en_quals(fn) & Q_LOWPRIORITY) != 0; }
static int en_specHigh(const Symbol *fn) {
  return fn->s_intspec != nullptr && ((IntSpec *)fn->s_intspec)->isp_highPriority != 0;
}

static int en_varargs(Symbol *fn) { return typeIsVarargFunction(fn->s_type); }

static void en_errataPad(void) {
  if (en_errataNop()) asmPrintf("\tdw\t0FFFFh; errata NOP\n");
}

/* ---- Frame rules ---- */

/* The parameters of a reentrant function lie below its frame base: -1 for
** a variadic one, whose caller pushes the count of the pushed bytes on
** top (0 for a value wider than 4 bytes, which the caller removes
** itself), else 0. */
int32_t mach_frameBase(Symbol *fn) {
  Type *ft = typeUnqual(fn->s_type);
  if ((fn->s_track & 0x4000) && ft != nullptr && ft->t_item == T_FTN && (ft->t_attr & TA_VARARG)) return -1;
  return 0;
}

int32_t func_reentNoBigReturn(Symbol *fn) {
  return en_isReentrant(fn) && en_varargs(fn) && func_bigReturnSize(fn) == 0 ? -1 : 0;
}

/* The call-level count is s_hwused and the extra parameter-save bytes are
** s_incstack2, which the compiled frame adds to its size.  The functions a
** pointer call may reach share one parameter block (s_aliases) and so its
** marks and sizes. */
void func_frameExtras(Symbol *fn) {
  fn->s_hwused = 0;
  fn->s_incstack2 = 0;
  if (en_isRoot(fn)) return;
  Vector *set = fn->s_aliases != nullptr ? ptrset_vector(fn->s_aliases) : nullptr;
  for (uint32_t i = 0; set != nullptr && i < vec_size(set); i++)
    fn->s_track |= ((Symbol *)vec_elementAt(set, i))->s_track & ST_SHAREDFRAME;
  fn->s_hwused = 1;
  if (!en_isReentrant(fn) && !(fn->s_track & ST_FRAMEPARAM) && !sym_ptrToByteNonReent(fn)) {
    int64_t s = (int64_t)fn->s_parsize + fn->s_autosize + fn->s_tempsize + fn->s_incstack2;
    Vector *params = fn->s_paramlist;
    for (uint32_t i = 0; params != nullptr && i < vec_size(params); i++) {
      Symbol *p = (Symbol *)vec_elementAt(params, i);
      if (param_inWreg(fn, i, p->s_type)) s -= typeSize(p->s_type);
    }
    if (s < 0) s = 0;
    uint32_t big = func_bigReturnSize(fn);
    if ((uint64_t)s < big) fn->s_incstack2 += big - (uint32_t)s;
  }
  for (uint32_t i = 0; set != nullptr && i < vec_size(set); i++) {
    Symbol *c = (Symbol *)vec_elementAt(set, i);
    c->s_track |= fn->s_track & ST_SHAREDFRAME;
    c->s_incstack2 = fn->s_incstack2;
    c->s_hwused = fn->s_hwused;
  }
  vec_destroy(set);
}

uint32_t call_retAreaPad(Node *call) {
  Symbol *fn = callTargetSymbol(call != nullptr ? call->t_left : nullptr);
  if (fn == nullptr || !en_isReentrant(fn)) return 0;
  uint32_t big = en_varargs(fn) ? func_bigReturnSize(fn) : 0;
  /* The lowered call holds its argument stores in its argument node's
  ** sequence, after the room already reserved (when it is counted again). */
  uint32_t args = 0;
  Node *ca = call->t_right;
  if (ca != nullptr && ca->t_op == O_CALLARGS && ca->t_seq != nullptr) {
    for (uint32_t i = 0; i < vec_size(ca->t_seq); i++) {
      Node *a = (Node *)vec_elementAt(ca->t_seq, i);
      if (a != nullptr && a->t_op != O_PUSHSP && a->t_type != nullptr) args += typeSize(a->t_type);
    }
  } else if (ca != nullptr && ca->t_type != nullptr) {
    args = typeSize(ca->t_type);
  }
  if (big == 0) return call_valuePad(fn, args);
  return big > args ? big - args : 0;
}

/* ---- Stack adjustment and probes ---- */

void emitStackAdjust(int32_t n) {
  if (n < -128 || n > 127) {
    Symbol *fn = gLex.curFunc;
    alert_msg(MSG_FRAME_TOO_BIG, fn != nullptr ? symName(fn) : "", (long long)(n < 0 ? -(int64_t)n : n),
              n < 0 ? 128 : 127);
  }
  if (n == 0) return;
  if (n > 4 || n < -4) {
    asmPrintf("movlw low(%d)\naddwf fsr1l,f\nmovlw high(%d)\naddwfc fsr1h,f\n", (int)n, (int)n);
    return;
  }
  for (int32_t k = n < 0 ? -n : n; k > 0; k--) asmPrintf("movf post%s1,f\n", n > 0 ? "inc" : "dec");
}

/* The probe calls the profiler with interrupts held off: below the
** high-priority level INTCON is kept in PRODH (low priority) or PRODL. */
void emitFlpProbe(Symbol *fn, int entry) {
  if (!en_flp() || !symCheckLimit(fn, entry) || suppress_output) return;
  asmPrintf("asmopt push\n");
  asmPrintf("asmopt off\n");
  const char *keep = nullptr;
  if (gInt.intlevel != 4) {
    keep = gInt.intlevel == 2 ? "prodh" : "prodl";
    asmPrintf("movff\tintcon, %s\n", keep);
    asmPrintf("bcf\tintcon & 0xff, 7, c\n");
    if (gInt.intlevel != 2) asmPrintf("bcf\tintcon & 0xff, 6, c\n");
  }
  const char *side = entry ? "entry" : "exit";
  asmPrintf("global ___flp_send_%s\ncall ___flp_send_%s\n", side, side);
  if (keep != nullptr) asmPrintf("movff\t%s, intcon\n", keep);
  asmPrintf("asmopt pop\n");
}

void func_setEntryState(Symbol *fn) {
  int32_t bank = BANK_UNKNOWN;
  Symbol *autos = fn->s_autoblock;
  if (autos != nullptr && autos->s_space != nullptr) bank = autos->s_space->v_bank;
  if (en_isReentrant(fn)) bank = BANK_ACCESS;
  gBank.localBank = bank;
  gEnd.paramBank = bank;
}

/* ---- Entry ---- */

/* The running code tests each higher level's flag and jumps to that
** level's copy of the function while it is set. */
static void en_levelDispatch(Symbol *fn) {
  const char *name = symCallName(fn);
  uint32_t mask = fn->s_ointlevel, levels = mach_int_numLevels();
  uint32_t lowest = int_lowestLevel(fn), prev = 0;
  for (uint32_t m = 1u << levels; m != 0; m >>= 1) {
    if (!(mask & m)) continue;
    if (prev != 0) {
      char t[256];
      snprintf(t, sizeof t, "%s$intlevel%u", name, (unsigned)int_maskToLevel(m));
      asmPrintf("global %s\n", t);
      asmPrintf("\tgoto %s\n", t);
      asmPrintf("\tljmp %s%s\n", int_maskSuffix(prev), name);
      asmPrintf("%s:\n", t);
    }
    if (m != lowest) {
      asmPrintf(";Skip over the trampoline to the duplicate function for level %u\n", (unsigned)int_maskToLevel(m));
      asmPrintf("\t%s\n", mach_intStatOperand(0, int_flagBit(m)));
    }
    prev = m;
  }
}

static void en_callStack(Symbol *fn) {
  int64_t depth = gCg.chip != nullptr ? gCg.chip->c_chip.stackdepth : 0;
  /* The hardware base already holds the deepest chain of calls below the
  ** function on top of the levels the interrupt roots take (the running
  ** base); the levels below are the same chain again, so they are not
  ** added to it. */
  int64_t used = (int64_t)fn->s_hwbase;
  if (en_isRoot(fn) && !suppress_output && used > depth) alert_msgOnce(MSG_HW_STACK_OVERFLOW, (unsigned)used);
  int64_t d = depth - used;
  if (d == 0 && (fn->s_track & ST_STRINGTABLE)) {
    asmPrintf(";; using string table level\n");
    d = 1;
  } else if (d < 0) {
    asmPrintf(";; hardware stack exceeded\n");
    d = 0;
  }
  asmPrintf("\tcallstack %d\n", (int)d);
}

/* The profiler's INTCON keeping takes PRODH or PRODL below the high level. */
static void en_probeRegs(Symbol *fn) {
  if (en_hasTable() || !en_flp() || gInt.intlevel == 4 || !symCheckLimit(fn, 0)) return;
  regSetAddReg(&fn->s_regsused, gInt.intlevel == 2 ? R_PRODH : R_PRODL);
  if (fn == gLowIsr) gSaveCount++;
}

static void en_pop(void) {
  if (en_shadowRefresh() && !ivt_enabled())
    asmPrintf("\n\tpop\t; remove dummy address from shadow register refresh\n");
}

/* Under the software-stack models an interrupt runs on its own stack. */
static void en_stack(const char *name) {
  if (en_compiled()) return;
  asmPrintf("global %s\n", name);
  if (gCg.mode & MODE_LFSROK) asmPrintf("\tlfsr\t1,%s\n", name);
  else asmPrintf("\tmovlw low(%s)\n\tmovwf fsr1l\n\tmovlw high(%s)\n\tmovwf fsr1h\n", name, name);
}

static void en_save(Symbol *fn) {
  if (!en_hasTable()) emitProdhSave(fn, 1);
  emitFlpProbe(fn, 1);
  emitIsrContextSave();
}

static void en_jumpTo(const char *name, int refresh) {
  asmPrintf("\tglobal\t%s\n", name);
  if (refresh) asmPrintf("\tcall\t%s,f\t;refresh shadow registers\n", name);
  else asmPrintf("\tgoto\t%s\n", name);
}

/* An interrupt function's fixed vector or body psect, chosen for the
** function: a body psect of a function that names a section takes the
** section's name, the fixed vectors keep theirs. */
static void en_psect(Symbol *fn, uint32_t kind) {
  emitObjectPsect(fn, psect_descriptor(kind), 0);
  code_ensurePsect(0);
}

static void en_isrEntry(Symbol *fn) {
  regSetAddReg(&gSaveSet, R_BSR);
  if (en_hasTable()) {
    static const uint32_t regs[] = {R_STATUS, R_WREG, R_BSR, R_PCLATH, R_FSR0L, R_FSR0H,
                                    R_FSR1L, R_FSR1H, R_FSR2L, R_FSR2H, R_PRODL, R_PRODH};
    for (uint32_t r : regs) regSetAddReg(&gSaveSet, r);
    if (en_specHigh(fn)) en_pop();
    en_save(fn);
    en_stack(en_specHigh(fn) ? "___inthi_sp" : "___intlo_sp");
    return;
  }
  int high = fn == gHighIsr;
  if (fn->s_section == nullptr && !high) {
    en_save(fn);
    en_stack("___intlo_sp");
    return;
  }
  if (fn->s_section == nullptr) {
    /* The fixed vector jumps to the body, which starts after it. */
    if (gLowIsr != nullptr || en_shadowRefresh()) {
      fn->s_callname = stringcache_add("int_func");
      en_jumpTo("int_func", en_shadowRefresh());
      en_psect(fn, 22);
      if (gCg.coverage) {
        symSetPos(fn);
        emitFileLine((int32_t)fn->s_line, fn->s_filename, 1);
      }
      asmPrintf("%s:\n", "int_func");
      en_errataPad();
      en_pop();
    }
    emitFlpProbe(fn, 1);
    emitIsrContextSave();
    en_stack("___inthi_sp");
    return;
  }
  /* A function in a section of its own: the fixed vector code jumps into it. */
  if (high) en_pop();
  en_save(fn);
  en_stack(high ? "___inthi_sp" : "___intlo_sp");
  en_psect(fn, high ? 21 : 23);
  en_errataPad();
  en_jumpTo(symCallName(fn), high && en_shadowRefresh());
  en_psect(fn, high ? 22 : 24);
}

void emitFunctionEntry(Symbol *fn) {
  if (fn == nullptr) return;
  bank_reset();
  if (gCg.minkvg || (en_quals(fn) & Q_MINKVG)) bank_forgetAll();
  if (!suppress_output && (fn->s_track & ST_ADDRTAKEN) && int_isMultiBit(fn->s_ointlevel) &&
      fn->s_levelcopies != nullptr && vec_size(fn->s_levelcopies) != 0 && int_lowestLevel(fn) == gInt.intlevel)
    en_levelDispatch(fn);
  if (en_isReentrant(fn)) {
    bank_forgetAll();
    uint32_t big = func_bigReturnSize(fn);
    asmPrintf("; autosize = %d, savesize = %d, parsavesize = %d, tempsize = %d parsize = %d, argsize = %d "
              "vargsize = %d, retsize = %d argfudge = %d\n",
              (int)fn->s_autosize, (int)fn->s_savesize, (int)fn->s_incstack2, (int)fn->s_tempsize,
              (int)fn->s_parsize, (int)fn->s_argsize, 0, (int)big, (int)fn->s_retext);
    DB_TRACEF("%s: pass %u autosize %u tempsize %u parsize %d argsize %u", symName(fn), (unsigned)suppress_output,
              (unsigned)fn->s_autosize, (unsigned)fn->s_tempsize, (int)fn->s_parsize, (unsigned)fn->s_argsize);
    emitStackAdjust((int32_t)func_frameSize(fn, 0));
  }
  asmPrintf(";incstack = %d\n", (int)gIncStack);
  en_callStack(fn);
  int isr = int_isISR(fn);
  if ((fn->s_flags & ABSADDR) && !isr)
    asmPrintf("\tglobal %s_absaddr\n\t%s_absaddr equ 0x%lX\n", symName(fn), symName(fn),
              (unsigned long)(fn->s_addr & ~(uint64_t)1));
  func_setEntryState(fn);
  if ((fn->s_track & ST_ADDRTAKEN) && !suppress_output) end_noteAddrTaken(fn);
  if (isr) {
    bank_forgetAll();
    if (int_flagsNeeded()) int_emitFlagOp(int_levelMaskOf(fn), 1);
  }
  gIncStack = 0;
  gSaveCount = 0;
  en_probeRegs(fn);
  bitset_copy(&gSaveSet, fn->s_regsused);
  if (fn->s_regsused != nullptr && regSet_meetsReg(fn->s_regsused, R_TBLPTR)) regSetAddReg(&gSaveSet, R_TABLAT);
  fn->s_hwused = 1;
  if (en_isRoot(fn)) {
    fn->s_hwused = 0;
    bank_forgetAll();
  }
  if (!isr) emitFlpProbe(fn, 1);
  else en_isrEntry(fn);
  fn->s_savesize = gSaveCount;
  gSaveOffset = gSaveCount;
}

/* ---- Exit ---- */

static void en_restore(Symbol *fn) {
  const char *autos = symName(symAutoBlock(fn));
  uint32_t base = fn->s_autosize + fn->s_tempsize;
  /* The save's rows (the extraspecials' context save), walked backwards. */
  uint32_t rows = isr_contextRowCount();
  int table = en_hasTable(), low = en_lowPriority(fn);
  for (uint32_t i = rows; i-- > 0;) {
    const IsrContextRow &row = isrContextTable[i];
    int use = gSaveSet != nullptr && regSet_meetsReg(gSaveSet, row.reg);
    if (!table) {
      if (!en_compiled() && (row.reg == R_FSR1L || row.reg == R_FSR1H)) use = 1;
      if (row.reg == R_PRODH && en_flp() && (en_compiled() ? fn == gLowIsr : fn != gHighIsr)) use = 0;
    }
    if (!use) continue;
    if (!low && (row.reg == R_WREG || row.reg == R_BSR || row.reg == R_STATUS)) continue;
    for (uint32_t b = row.bytes; b-- > 0;) {
      gSaveOffset--;
      asmPrintf("\tmovff\t%s+%d,%s+%d\n", autos, (int)(base + gSaveOffset), regText(row.reg), (int)b);
      gSaveCount++;
    }
  }
}

void emitFunctionExit(Symbol *fn) {
  if (fn == nullptr) return;
  gSaveCount = 0;
  en_probeRegs(fn);
  emitObjectPsect(fn, target_codePsect(), 0);
  if (!int_isISR(fn)) {
    code_ensurePsect(0);
    if (en_isRoot(fn)) {
      emitFlpProbe(fn, 0);
      asmPrintf("\tglobal\tstart\n\tgoto\tstart\n");
    } else {
      if (en_isReentrant(fn)) {
        asmPrintf("; %s: autosize = %d, savesize = %d, parsavesize = %d, tempsize = %d parsize = %d, argsize = %d, "
                  "vargsize = %d\n",
                  symName(fn), (int)fn->s_autosize, (int)fn->s_savesize, (int)fn->s_incstack2, (int)fn->s_tempsize,
                  (int)fn->s_parsize, (int)fn->s_argsize, 0);
        /* A byte value is in W, and the long form of the frame's release
        ** goes through W: the value waits in btemp meanwhile, as after a
        ** call.  A returned pointer has the size the pointer sizes gave
        ** the value (its callers read one byte from W), not the declared
        ** one. */
        Type *ft = typeUnqual(fn->s_type), *rt = ft != nullptr && typeIs(ft, T_FTN) ? typeSub(ft) : nullptr;
        Symbol *rv = fn->s_retsym;
        Type *vt = rt != nullptr && typeIs(rt, T_PTR) && rv != nullptr && rv->s_type != nullptr ? rv->s_type : rt;
        int byteValue = rt != nullptr && typeUnqual(rt) != typeUnqual(gTypes.tVoid) && typeSize(vt) == 1;
        int32_t frame = (int32_t)func_frameSize(fn, 1);
        int keepW = byteValue && frame > 4;
        if (keepW) asmPrintf("\tmovwf\tbtemp,c\n");
        emitStackAdjust(-frame);
        if (keepW) asmPrintf("\tmovf\tbtemp,w,c\n");
        if (en_varargs(fn)) {
          /* Dropping the count and the bytes it counts goes through W,
          ** which holds a byte value: it waits in btemp meanwhile.  A value
          ** wider than 4 bytes came with a count of 0: the caller drops the
          ** rest after reading it. */
          if (byteValue) asmPrintf("\tmovwf\tbtemp,c\n");
          asmPrintf("\tpopw\n\tsubwf fsr1l,f\n\tmovlw 0\n\tsubwfb fsr1h,f\n");
          if (byteValue) asmPrintf("\tmovf\tbtemp,w,c\n");
        }
      }
      emitFlpProbe(fn, 0);
      asmPrintf("\treturn\t;funcret\n");
      en_errataPad();
    }
  } else {
    int table = en_hasTable();
    if (!table) {
      if (fn == gHighIsr && (gLowIsr != nullptr || en_shadowRefresh() || fn->s_section != nullptr)) en_psect(fn, 22);
      else if (fn == gLowIsr && fn->s_section != nullptr) en_psect(fn, 24);
    }
    en_restore(fn);
    if (suppress_output) {
      DB_ASSERT(!en_compiled() || fn->s_savesize == gSaveCount);
      fn->s_savesize = gSaveCount;
    }
    emitFlpProbe(fn, 0);
    if (!table) emitProdhSave(fn, 0);
    int_emitFlagClear(fn);
    /* Only the high-priority entry loads the shadow registers, so a
    ** low-priority function, which has restored W, STATUS and BSR itself,
    ** returns without them (with a vector table too: a fast return there
    ** would reload what the last high-priority entry saw). */
    asmPrintf(en_lowPriority(fn) ? "\tretfie\n" : "\tretfie f\n");
    en_errataPad();
  }
  asmPrintf("\tcallstack 0\n");
  if (!suppress_output) gPsect.newTextPending = 1;
  /* The developer trace gets the matcher's sums so far at each function's
  ** end: the last line holds the program's. */
  if (!suppress_output) cgen_traceMatchSums();
}
