/*
** codeivt: NYX18 interrupt priorities, vector tables and the compiler
** interrupt flags.
**
** Older devices have two fixed vectors, high priority at the vector base
** and low priority 16 bytes above it; newer ones have a table of word
** entries, one per interrupt source, at a base the program selects at
** start-up.  Classification settles each interrupt function's priority and
** table from its qualifiers and specifier at declaration; binding puts the
** functions into the tables at the start of the whole-program pass; the
** tables are written at the end of the output and the base set-up with the
** start-up code.
*/
#include <cstdio>
#include <cstring>

#include "alert.h"
#include "cfgdata.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "config.h"
#include "hash.h"
#include "interrupts.h"
#include "intspec.h"
#include "lex.h"
#include "main.h"
#include "numset.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"
#include "zeldebug.h"

// Turns interrupt declarations into assembler text, with gIvt as the state shared between the
// steps. int_classifyISR leaves the priority and table bases in the function's type and specifier;
// ivt_assignHandlers reads them back and fills the tables kept by base address in gIvt;
// ivt_emitTables and ivt_emitBaseInit write from those tables, so they must run after binding. The
// cached answer of ivt_enabled selects between one handler per source and a high/low pair, and
// binding and output both rely on getting the same answer. The flag functions at the end depend on
// the stack model and the device's status register, not on the tables.
IvtState gIvt;
// Compared by identity in isr_useFastReturn and in sp_saveRow of the context save; ivt_reset sets
// both back to null.
Symbol *gHighIsr, *gLowIsr;

enum {
  MSG_BAD_QUAL_COMBINATION = 1206,
  MSG_QUAL_IGNORED = 1324,
  MSG_ARG_IGNORED = 1421,
  MSG_SPECIFIER_IGNORED = 1469,
  MSG_NO_INTERRUPTS = 1505,
  MSG_SAME_LEVEL = 1506,
  MSG_DEFAULT_TAKEN = 2014,
  MSG_IRQ_TAKEN = 2015,
  MSG_NO_SOURCES = 2016,
  MSG_MULTIVECTOR_OFF = 2017,
  MSG_LEVEL_TAKEN = 2018,
  MSG_VECTOR_UNASSIGNED = 2019,
  MSG_IRQ_UNASSIGNED = 2020,
  MSG_IVT_SELECTED = 2023,
  MSG_IVT_UNDEFINED = 2024
};

/* Qualifier bits of function types. */
enum : uint64_t {
  Q_INTERRUPT = 0x10,
  Q_FIQ = 0x200,
  Q_LOWPRIORITY = 0x2000,
  Q_HIGHPRIORITY = 0x4000,
  // Unlike the bits above, this one is tested in a symbol's s_flags, not in its type qualifiers.
  SF_EXTERNAL = 0x10000
};

// The two levels are masks, 1 << level: level 1 gives 2 and level 2 gives 4. They are not
// interchangeable with the level numbers that int_noteISR and iv_assignOne take.
enum { IVT_BUCKETS = 7, LEVEL_LOW = 2, LEVEL_HIGH = 4 };

// Each table owns its handlers vector but not the functions in it, so the vectors are destroyed
// and the symbols left alone.
void ivt_reset(void) {
  if (gIvt.tables != nullptr) {
    Vector *all = hash_values(gIvt.tables);
    for (uint32_t i = 0; i < vec_size(all); i++) {
      IvtTable *t = (IvtTable *)vec_elementAt(all, i);
      vec_destroy(t->handlers);
      delete t;
    }
    // The vector from hash_values is a separate list that must be destroyed as well as the hash
    // itself.
    vec_destroy(all);
    hash_destroy(gIvt.tables);
  }
  gIvt = IvtState{};
  gHighIsr = gLowIsr = nullptr;
}

static IntSpec *iv_spec(Symbol *fn) { return (IntSpec *)fn->s_intspec; }
static uint64_t iv_quals(Symbol *fn) { return fn->s_type != nullptr ? typeQuals(fn->s_type) : 0; }
static void iv_dropQual(Symbol *fn, uint64_t bits) { fn->s_type = typeRemoveQual(fn->s_type, bits); }
static int iv_compiled(void) { return (data_stack_model & (STACK_HYBRID | STACK_REENTRANT)) == 0; }

uint32_t mach_int_numLevels(void) { return 2; }

/* Low priority is level 1 (mask 2); every other function runs at level 2
** when it is an interrupt function and is a level-1 root otherwise. */
uint32_t int_levelMaskOf(Symbol *fn) {
  // A function that is no interrupt function shares the mask of the low-priority ones. An
  // interrupt function without the low-priority bit counts as high, even if it was never marked
  // high.
  if (!int_isISR(fn)) return LEVEL_LOW;
  return (iv_quals(fn) & Q_LOWPRIORITY) ? LEVEL_LOW : LEVEL_HIGH;
}

/* ---- Classification at declaration ---- */

static void iv_dropReentrant(Symbol *fn) {
  // The qualifier and its tracking bit are cleared together, because the stack handling may
  // consult either one. Without the qualifier nothing is reported.
  if (!(iv_quals(fn) & Q_REENTRANT)) return;
  symMessage(MSG_SPECIFIER_IGNORED, fn, "reentrant/software", symName(fn));
  iv_dropQual(fn, Q_REENTRANT);
  fn->s_track &= ~(uint64_t)0x4000;
}

/* A function that cannot have a priority: the first priority found is
** reported as ignored (a specifier's argument is also cleared). */
static void iv_priorityIgnored(Symbol *fn, int lo, int hi, IntSpec *spec) {
  // The order is low qualifier, low argument, high qualifier, high argument, and one message at
  // most is given. Qualifiers are only reported here, not removed; a caller that wants them gone
  // strips them itself.
  int sLo = spec != nullptr && spec->isp_lowPriority, sHi = spec != nullptr && spec->isp_highPriority;
  if (lo) symMessage(MSG_QUAL_IGNORED, fn, "low_priority");
  else if (sLo) spec->isp_lowPriority = 0, symMessage(MSG_ARG_IGNORED, fn, "low_priority", "__interrupt");
  else if (hi) symMessage(MSG_QUAL_IGNORED, fn, "high_priority");
  else if (sHi) spec->isp_highPriority = 0, symMessage(MSG_ARG_IGNORED, fn, "high_priority", "__interrupt");
}

void int_classifyISR(Symbol *fn) {
  // External declarations get no specifier here, which is why ivt_assignHandlers skips them too.
  if (fn == nullptr || (fn->s_flags & SF_EXTERNAL) || !typeIs(fn->s_type, T_FTN)) return;
  if (iv_quals(fn) & Q_MINKVG) gCg.minkvg |= 1;
  // The FIQ qualifier is rewritten as an ordinary high-priority interrupt. This has to come before
  // q is read, so that the tests below see the new bits.
  if (iv_quals(fn) & Q_FIQ) {
    iv_dropQual(fn, Q_FIQ);
    fn->s_type = typeAddQual(fn->s_type, Q_INTERRUPT | Q_HIGHPRIORITY);
  }
  // Done ahead of the interrupt test, since a main function that is no interrupt function returns
  // there.
  if (int_isMainFunc(fn)) iv_dropReentrant(fn);
  // Read again after the rewrites above; an earlier copy of the qualifiers would be stale.
  uint64_t q = iv_quals(fn);
  int lo = (q & Q_LOWPRIORITY) != 0, hi = (q & Q_HIGHPRIORITY) != 0;
  IntSpec *spec = iv_spec(fn);
  int sLo = spec != nullptr && spec->isp_lowPriority, sHi = spec != nullptr && spec->isp_highPriority;
  if (!int_isISR(fn)) {
    iv_priorityIgnored(fn, lo, hi, spec);
    return;
  }
  if (gCg.chip != nullptr && !chip_hasInterrupts(gCg.chip)) {
    /* No vector to bind it to: the function is compiled as an ordinary one.
    ** The specifier is only unhooked; the declaration may still share it. */
    iv_priorityIgnored(fn, lo, hi, spec);
    symMessage(MSG_NO_INTERRUPTS, fn);
    // With the interrupt bit gone, later calls of int_isISR should no longer pick the function up
    // for a vector.
    iv_dropQual(fn, Q_INTERRUPT | Q_LOWPRIORITY | Q_HIGHPRIORITY);
    fn->s_intspec = nullptr;
    return;
  }
  if (lo && (hi || sLo || sHi)) {
    symMessageOnce(MSG_BAD_QUAL_COMBINATION, fn, symName(fn));
    symMessage(MSG_QUAL_IGNORED, fn, "low_priority");
    iv_dropQual(fn, Q_LOWPRIORITY);
    if (sLo) spec->isp_lowPriority = 0, symMessage(MSG_ARG_IGNORED, fn, "low_priority", "__interrupt");
    else if (hi) symMessage(MSG_QUAL_IGNORED, fn, "high_priority");
    else if (sHi) spec->isp_highPriority = 0, symMessage(MSG_ARG_IGNORED, fn, "high_priority", "__interrupt");
    return;
  }
  // With neither qualifier given, both priority fields stay 0 and the type gains no priority bit.
  // Such a function still ends up high, because int_levelMaskOf and iv_assignOne look for the low
  // bit alone.
  if (spec == nullptr) {
    spec = isp_new();
    spec->isp_lowPriority = (uint8_t)lo;
    spec->isp_highPriority = (uint8_t)hi;
    fn->s_intspec = spec;
  } else if (lo) {
    // Reached only when the specifier names no priority of its own, as the conflict test above has
    // returned otherwise.
    spec->isp_lowPriority = 1;
  } else if (!spec->isp_lowPriority) {
    spec->isp_highPriority = 1;
  }
  // A function that names no base goes to the device's default one. iv_assignOne asserts that the
  // set is not empty.
  if (numset_isEmpty(spec->isp_bases)) {
    uint32_t base = chip_intVectorBase(gCg.chip);
    ZASSERT(base != 0);
    numset_add(spec->isp_bases, base);
  }
  // The settled priority is copied back into the type, so that later code can ask the qualifiers
  // without looking at the specifier.
  uint64_t add = Q_INTERRUPT;
  if (spec->isp_lowPriority) add |= Q_LOWPRIORITY;
  if (spec->isp_highPriority) add |= Q_HIGHPRIORITY;
  fn->s_type = typeAddQual(fn->s_type, add);
  iv_dropReentrant(fn);
}

/* Levels without a table hold one interrupt function each. */
void int_noteISR(Symbol *fn, uint32_t level) {
  // Devices with a vector table allow many functions per level, so the check is for the fixed
  // vectors alone.
  if (!int_isISR(fn) || chip_supportsIVT(gCg.chip)) return;
  // Bit 0 is common to both levels; level 2 adds bit 2 (0x5) and level 1 adds bit 1 (0x3). A
  // program using both ends with 0x7.
  gIntUsage |= level == 2 ? 0x5u : 0x3u;
  Vector *funcs = int_getLevelFuncs(level);
  for (uint32_t i = 0; funcs != nullptr && i < vec_size(funcs); i++) {
    Symbol *other = (Symbol *)vec_elementAt(funcs, i);
    // fn may already be in the list, so it is not reported against itself.
    if (other != fn && int_isISR(other)) alert_msgOnce(MSG_SAME_LEVEL, symName(other), symName(fn), (int)level);
  }
}

/* ---- Tables ---- */

static uint32_t iv_hashBase(const void *key) { return (uint32_t)(uintptr_t)key; }
// Returns 0 for equal keys, as a comparison does. The base address is itself the key pointer and
// is never dereferenced.
static int iv_sameBase(const void *a, const void *b) { return a != b; }

// Finds the table of a base or creates it on first use. Base 0x1000 gives the psect ivt0x1000 and
// the labels ivt0x1000_base and ivt0x1000_undefint.
IvtTable *ivt_table(uint32_t base) {
  if (gIvt.tables == nullptr) gIvt.tables = hash_new(IVT_BUCKETS, iv_hashBase, iv_sameBase);
  const void *key = (const void *)(uintptr_t)base;
  IvtTable *t = (IvtTable *)hash_lookup(gIvt.tables, key);
  if (t != nullptr) return t;
  t = new IvtTable{};
  t->base = base;
  char name[64];
  snprintf(name, sizeof name, "ivt0x%X", (unsigned)base);
  t->psect = stringcache_add(name);
  snprintf(name, sizeof name, "ivt0x%X_base", (unsigned)base);
  t->label = stringcache_add(name);
  snprintf(name, sizeof name, "ivt0x%X_undefint", (unsigned)base);
  t->undefLabel = stringcache_add(name);
  t->lowOffset = ivt_entrySize;
  t->handlers = vec_new();
  // The shift turns a handler's address into its table entry: with a shift of 2, address 0x1200 is
  // stored as 0x480.
  t->shift = chip_vectorKind(gCg.chip, 0) == 3 ? 1 : 2;
  hash_put(gIvt.tables, key, t);
  // haveBase tells the first table from later ones, since the initial lowestBase is no real
  // minimum to compare with.
  if (!gIvt.haveBase || base < gIvt.lowestBase) gIvt.lowestBase = base;
  gIvt.haveBase = 1;
  return t;
}

/* Without a configuration database, or one that does not know the
** setting, the table stays as the device comes out of reset: enabled. */
int ivt_enabled(void) {
  // A negative value means not yet decided. The first call fixes the answer until ivt_reset, so
  // the configuration settings must be known by then.
  if (gIvt.enabled >= 0) return gIvt.enabled;
  int on = chip_supportsIVT(gCg.chip);
  const ChipIvtEnable *e = gCg.chip != nullptr ? gCg.chip->c_chip.nyx1x.ivtenable : nullptr;
  if (on && e != nullptr && gConfig.dbGiven && cfg_enabled()) {
    CfgSetting *s = cfg_find_setting(e->ive_name);
    if (s != nullptr) on = cfg_get_setting_value(s) == e->ive_bit;
  }
  gIvt.enabled = (int8_t)on;
  return on;
}

// An interrupt number past the end of the vector reads the same as an empty slot.
static Symbol *iv_handler(IvtTable *t, uint32_t irq) {
  return irq < vec_size(t->handlers) ? (Symbol *)vec_elementAt(t->handlers, irq) : nullptr;
}
// The vector grows with null entries until irq is a valid index: binding 5 in an empty vector
// makes six slots and fills the last.
static void iv_bind(IvtTable *t, uint32_t irq, Symbol *fn) {
  while (vec_size(t->handlers) <= irq) vec_add(t->handlers, nullptr);
  vec_setAt(t->handlers, fn, irq);
}

static void iv_assignOne(Symbol *fn, uint32_t level) {
  IntSpec *spec = iv_spec(fn);
  ZASSERT(spec != nullptr);
  if (spec == nullptr) return;
  ZASSERT(!numset_isEmpty(spec->isp_bases));
  int enabled = ivt_enabled();
  numset_iterReset(spec->isp_bases);
  while (numset_iterHasNext(spec->isp_bases)) {
    uint32_t base = (uint32_t)numset_iterNext(spec->isp_bases);
    IvtTable *t = ivt_table(base);
    if (enabled) {
      // The table has already been created at this point, so it is written even if no source of
      // this function is bound in it.
      if (numset_isEmpty(spec->isp_irqs) && !spec->isp_default) alert_msg(MSG_NO_SOURCES, symName(fn));
      if (spec->isp_default) {
        // The first function to claim the default keeps it; a later one is reported and not bound.
        if (t->defaultFn != nullptr && t->defaultFn != fn)
          alert_msg(MSG_DEFAULT_TAKEN, (unsigned)base, symName(t->defaultFn));
        else t->defaultFn = fn;
      }
      numset_iterReset(spec->isp_irqs);
      while (numset_iterHasNext(spec->isp_irqs)) {
        uint32_t q = (uint32_t)numset_iterNext(spec->isp_irqs);
        ZASSERT(q != 0xFFFFFFFFu);
        Symbol *had = iv_handler(t, q);
        if (had != nullptr && had != fn) {
          const char *src = chip_intSrcName(gCg.chip, q);
          alert_msg(MSG_IRQ_TAKEN, (unsigned)base, symName(had), (unsigned)q, src != nullptr ? src : "");
        } else {
          iv_bind(t, q, fn);
        }
      }
      continue;
    }
    // The sources are cleared from the specifier itself, so a function with several bases gets
    // this message for the first base only.
    if (!numset_isEmpty(spec->isp_irqs) || spec->isp_default) {
      alert_msg(MSG_MULTIVECTOR_OFF);
      numset_empty(spec->isp_irqs);
      spec->isp_default = 0;
    }
    // Without per-source entries a table has one slot per priority, and the first function in a
    // slot stays there.
    Symbol **slot = (iv_quals(fn) & Q_LOWPRIORITY) ? &t->lowFn : &t->highFn;
    if (*slot != nullptr && *slot != fn) alert_msg(MSG_LEVEL_TAKEN, (unsigned)base, symName(*slot), symName(fn), (int)level);
    else *slot = fn;
  }
}

void ivt_assignHandlers(void) {
  if (!chip_supportsIVT(gCg.chip) || gCg.summary) return;
  if (ivt_enabled()) gIntUsage |= 0x20;
  /* The table is built after every input is read: each message names the
  ** place of the interrupt function it is about, not the last line read. */
  for (uint32_t level = mach_int_numLevels(); level >= 1; level--) {
    Vector *funcs = int_getLevelFuncs(level);
    for (uint32_t i = 0; funcs != nullptr && i < vec_size(funcs); i++) {
      Symbol *fn = (Symbol *)vec_elementAt(funcs, i);
      if (fn->s_flags & SF_EXTERNAL) continue;
      if (!int_isISR(fn)) continue;
      if (fn->s_filename != nullptr) alert_setPosition(fn->s_filename, &fn->s_line, nullptr, nullptr);
      iv_assignOne(fn, level);
      lex_bindPosition();
    }
  }
}

/* ---- Output ---- */

/* Chosen once, by the --undefints handling. */
const char *undefIntInstruction(void) {
  if (gIvt.undefInsn != nullptr) return gIvt.undefInsn;
  uint32_t how = int_getUndefHandling();
  DB_ASSERT(how != UNDEFINTS_UNKNOWN);
  // Also the result for a reset or trap request on a device that fails the chip test below.
  const char *insn = "goto $";
  if (how == UNDEFINTS_RESET && chip_isNyx18OrEMidrange(gCg.chip)) insn = "reset";
  else if (how == UNDEFINTS_SWBP && chip_isNyx18OrEMidrange(gCg.chip)) insn = "trap";
  else if (how == UNDEFINTS_IGNORE) insn = "";
  gIvt.undefInsn = insn;
  return insn;
}

static int iv_ignoring(void) { return int_getUndefHandling() == UNDEFINTS_IGNORE; }

void ivt_emitEntry(Symbol *fn) {
  const char *name = symCallName(fn);
  IntSpec *spec = iv_spec(fn);
  asmPrintf("\tglobal\t%s\n", name);
  // The test reads the specifier, not the type, so a function marked high by neither qualifier nor
  // argument gets the plain goto.
  if (spec != nullptr && spec->isp_highPriority && (gCodeErrata & 2))
    asmPrintf("\tcall\t%s,f\t;refresh shadow registers\n", name);
  else
    asmPrintf("\tgoto\t%s\n", name);
}

static void iv_fixedVector(IvtTable *t, Symbol *fn, const char *which) {
  if (fn != nullptr) {
    ivt_emitEntry(fn);
  } else if (!iv_ignoring()) {
    // The warning and the filler instruction go together; when undefined interrupts are ignored
    // the vector is left without either.
    alert_msg(MSG_VECTOR_UNASSIGNED, which, (unsigned)t->base, int_getUndefHandlingText());
    asmPrintf("\t%s\n", undefIntInstruction());
  }
}

void emitVectorTable(IvtTable *t) {
  asmPrintf(";\n; Interrupt Vector Table @ 0x%X\n;\n", (unsigned)t->base);
  emitVectorPsect(t->psect);
  int enabled = ivt_enabled(), ignore = iv_ignoring();
  // Declared under the same condition as the label's definition at the end of the table; the two
  // must change together.
  if (enabled && !ignore) asmPrintf("global\t%s\n", t->undefLabel);
  asmPrintf("global\t%s\n%s:\n", t->label, t->label);
  if (!enabled) {
    asmPrintf("; high-priority vector\n");
    iv_fixedVector(t, t->highFn, "high-priority ");
    asmPrintf("org 0x%x\n", (unsigned)t->lowOffset);
    asmPrintf("; low-priority vector\n");
    iv_fixedVector(t, t->lowFn, "low-priority ");
    return;
  }
  uint32_t max = chip_maxIntSrc(gCg.chip);
  // 0xFFFFFFFF stands for no sources. Without the test the loop would not end, as an unsigned q
  // can never exceed it.
  for (uint32_t q = 0; max != 0xFFFFFFFFu && q <= max; q++) {
    // Numbers the device does not define still take an entry, because an entry's position is its
    // interrupt number.
    int defined = chip_hasIntSrc(gCg.chip, q);
    if (defined) asmPrintf("; Vector %d : %s\n", (int)q, chip_intSrcName(gCg.chip, q));
    else asmPrintf("; Vector %d : Undefined\n", (int)q);
    Symbol *h = iv_handler(t, q);
    // The default function fills every entry without a handler of its own, undefined numbers
    // included, and so silences the unassigned warning below.
    if (h == nullptr) h = t->defaultFn;
    if (h != nullptr) {
      asmPrintf("\tdw %s >> %u\n", symCallName(h), (unsigned)t->shift);
    } else if (ignore) {
      asmPrintf("\tds %u\n", (unsigned)t->shift);
    } else {
      asmPrintf("\tdw %s >> %u\n", t->undefLabel, (unsigned)t->shift);
      // Only sources the device really has are worth a warning; gaps in the numbering are filled
      // silently.
      if (defined)
        alert_msg(MSG_IRQ_UNASSIGNED, (unsigned)q, chip_intSrcName(gCg.chip, q), (unsigned)t->base,
                  int_getUndefHandlingText());
    }
  }
  if (!ignore) asmPrintf("%s:\n\t%s\n", t->undefLabel, undefIntInstruction());
}

void ivt_emitTables(void) {
  if (gIvt.tables == nullptr) return;
  Vector *all = hash_values(gIvt.tables);
  for (uint32_t i = 0; i < vec_size(all); i++) emitVectorTable((IvtTable *)vec_elementAt(all, i));
  vec_destroy(all);
}

void ivt_emitBaseInit(void) {
  if (gIvt.tables == nullptr || hash_count(gIvt.tables) == 0) return;
  int32_t want = int_getIvtInit();
  // The base registers are left untouched when the option asks for none or is not known.
  if (want == IVTBASE_UNKNOWN || want == IVTBASE_NONE) return;
  IvtTable *t;
  // With tables at 0x1000 and 0x2000 the default is 0x1000, and a message names the choice since
  // there was more than one.
  if (want == IVTBASE_DEFAULT) {
    t = (IvtTable *)hash_lookup(gIvt.tables, (const void *)(uintptr_t)gIvt.lowestBase);
    if (hash_count(gIvt.tables) > 1) alert_msg(MSG_IVT_SELECTED, (unsigned)gIvt.lowestBase);
  } else {
    t = (IvtTable *)hash_lookup(gIvt.tables, (const void *)(uintptr_t)(uint32_t)want);
    // A base that no interrupt function named has no table or label to point at, so no set-up is
    // written.
    if (t == nullptr) {
      alert_msg(MSG_IVT_UNDEFINED, (unsigned)want);
      return;
    }
  }
  if (t != nullptr) ivt_emitBaseSetup(t->label);
}

/* The three base registers get the label's bytes, low first. */
void ivt_emitBaseSetup(const char *label) {
  const ChipIvtBase *b = gCg.chip != nullptr ? gCg.chip->c_chip.nyx1x.ivtbase : nullptr;
  if (b == nullptr) return;
  asmPrintf(";\n; Setup IVTBASE\n;\n");
  selectPsect(psect_descriptor(14));
  code_ensurePsect(0);
  asmPrintf("global  IVTBASEL, IVTBASEH, IVTBASEU\n");
  static const char letters[3] = {'L', 'H', 'U'};
  const uint32_t addrs[3] = {b->ivt_lo, b->ivt_hi, b->ivt_up};
  for (uint32_t i = 0; i < 3; i++) asmPrintf("IVTBASE%c equ 0x%X\n", letters[i], (unsigned)addrs[i]);
  // -1 matches no bank, so the first register outside access RAM gets its movlb.
  int64_t lastBank = -1;
  for (uint32_t i = 0; i < 3; i++) {
    int access = chip_inAccessRam(gCg.chip, addrs[i]);
    // The bank is selected only when it changes; registers in access RAM neither need it nor
    // disturb lastBank. Three registers at 0x4D5 to 0x4D7 would take a single movlb 4.
    if (!access && (int64_t)(addrs[i] >> 8) != lastBank) {
      lastBank = addrs[i] >> 8;
      asmPrintf("\tmovlb\t%u\n", (unsigned)lastBank);
    }
    // The shifts are 0, 8 and 16: a label at 0x012345 gives 0x45, 0x23 and 0x01.
    asmPrintf("\tmovlw\t(%s >> %u) & 0xff\n", label, (unsigned)(8 * i));
    asmPrintf("\tmovwf\t(IVTBASE%c & 0xff)%s\n", letters[i], access ? ",c" : "");
  }
}

int isr_useFastReturn(Symbol *fn) {
  // The null test matters when there is no high-priority function: a null fn would otherwise equal
  // gHighIsr.
  return gCg.coverage && fn != nullptr && fn == gHighIsr && fn->s_section == nullptr &&
         (gLowIsr != nullptr || (gCodeErrata & 2));
}

/* ---- Compiler interrupt flags ---- */

int mach_intFlagsEnabled(void) { return 1; }

int mach_hasIntStat(void) {
  const ChipIntStat *s = gCg.chip != nullptr ? gCg.chip->c_chip.nyx1x.intstat : nullptr;
  // The status register counts only if it lies in access RAM, because the flag operands are
  // written with ",c" and without a bank select.
  return s != nullptr && chip_inAccessRam(gCg.chip, s->ist_address);
}

/* Defined in the output the first time it is named. */
const char *mach_intStatSymbol(void) {
  static const char *const kName = "INTSTAT_ADDR";
  // While output is suppressed the definition is not marked as done, so it still appears at the
  // first use that is really written. Call this only when mach_hasIntStat holds, as intstat is not
  // checked here.
  if (!gIvt.intStatDefined && !suppress_output) {
    asmPrintf("global %s\n%s equ (0x%x & 0xff)\n", kName, kName, (unsigned)gCg.chip->c_chip.nyx1x.intstat->ist_address);
    gIvt.intStatDefined = 1;
  }
  return kName;
}

/* The device lists the high-priority bit first and the low-priority second. */
uint32_t mach_intStatBit(uint32_t mask) {
  const ChipIntStat *s = gCg.chip->c_chip.nyx1x.intstat;
  // Any mask other than LEVEL_HIGH gets the low-priority bit.
  return mask == LEVEL_HIGH ? s->ist_m : s->ist_n;
}

int int_flagsNeeded(void) {
  // Flags in software are kept only for the compiled stack model, with some interrupt level in use
  // and no usable status register in the device.
  return iv_compiled() && gInt.levelMask != 0 && mach_intFlagsEnabled() && !mach_hasIntStat();
}

const char *int_flagSymbol(void) { return mach_hasIntStat() ? mach_intStatSymbol() : "int$flags"; }

uint32_t int_flagBit(uint32_t mask) {
  if (mach_hasIntStat()) return mach_intStatBit(mask);
  // The software flags are packed from bit 0: mask 2 is level 1 and uses bit 0, mask 4 is level 2
  // and uses bit 1.
  return int_maskToLevel(mask) - 1;
}

// op indexes kOps, so 3 with bit 1 gives "bsf int$flags,1" on a device without the status
// register. The text goes through the string cache because the local buffer ends with the call.
const char *int_flagOperand(uint32_t op, uint32_t bit) {
  static const char *const kOps[4] = {"btfss", "btfsc", "bcf", "bsf"};
  ZASSERT(op < 4 && bit < 8);
  char text[64];
  snprintf(text, sizeof text, "%s %s,%u", kOps[op & 3], int_flagSymbol(), (unsigned)bit);
  return stringcache_add(text);
}

const char *mach_intStatOperand(uint32_t op, uint32_t bit) {
  char text[80];
  // Adds the access-bank suffix, as in "bcf int$flags,0,c"; the buffer is larger than the one
  // above, so the suffix always fits.
  snprintf(text, sizeof text, "%s,c", int_flagOperand(op, bit));
  return stringcache_add(text);
}

void int_emitFlagOp(uint32_t mask, int set) {
  // The mask must name exactly one level and not bit 0, since level 0 has no flag and int_flagBit
  // would subtract below zero.
  ZASSERT(mask > 1 && !int_isMultiBit(mask));
  uint32_t level = int_maskToLevel(mask);
  asmPrintf("\t%s ;%s compiler interrupt flag (level %u)\n", mach_intStatOperand(set ? 3 : 2, int_flagBit(mask)),
            set ? "set" : "clear", (unsigned)level);
}

void int_emitFlagClear(Symbol *fn) {
  if (suppress_output || !int_flagsNeeded()) return;
  // Clears only the flag of fn's own level; for an ordinary function that is the low one.
  int_emitFlagOp(int_levelMaskOf(fn), 0);
}

void int_emitFlagInit(void) {
  if (suppress_output || !int_flagsNeeded()) return;
  // Both flags are cleared whichever levels are in use, so neither starts with a leftover value.
  int_emitFlagOp(LEVEL_LOW, 0);
  int_emitFlagOp(LEVEL_HIGH, 0);
}
