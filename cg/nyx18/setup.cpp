/*
** setup: the NYX18 code generator's set-up.  setupTarget installs the
** register model, the pattern table with the matcher's and the expander's
** hooks and the predicate table (cgutils_installTarget), and registers the
** device's interrupt sources.  The target keys of
** -P, the register reservations of the stack models, the errata record of
** the intermediate code, the setjmp marks and the target lines of the
** summary pre-pass are here too.  The auto block name of compiled-stack
** functions comes with the frame output.
**
** Module state: gMach (the target settings); mach_reset.
*/
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bitset.h"
#include "alert.h"
#include "cgen.h"
#include "cgutils.h"
#include "chipinfo.h"
#include "config.h"
#include "intspec.h"
#include "lex.h"
#include "banking.h"
#include "code.h"
#include "codecmp.h"
#include "main.h"
#include "matchhooks.h"
#include "nyx18_rules.h"
#include "outfile.h"
#include "pred.h"
#include "ptrsize.h"
#include "predicate.h"
#include "reg.h"
#include "regmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "vector.h"
#include "vorn.h"
#include "zeldebug.h"

const MatchHooks nyx18_matchHooks = {nyx18_evalPredicate, nyx18_calleeRegs};

/* E<n> of a template: the extraspecial emitters. */
static uint32_t expandSpecial(uint32_t n, Node *node, uint32_t match, uint32_t offset) {
  return emitSpecial(node, n, offset, match);
}

/* A stack-based variable is addressed through the software stack pointer. */
static uint32_t framePtrReg(void) { return NYX18_FSR1; }

static const ExpandHooks kExpandHooks = {
    tmplTypeCode, tmplOpText, tmplRegText, tmplAutoBlock, expandSpecial, fltConstBits, byteSelectorText,
    reportBadPushreg, reportBadPushregPair, func_stackFrameOffset, checkStackOffset, constMaskByteIndex,
    nullptr, nullptr, nullptr, nullptr, framePtrReg,
};

MachSettings gMach = {2, 0, 0, 0, nullptr, 0, 0, 1};

void mach_reset(void) {
  gMach = MachSettings{};
  gCodeErrata = 0;
  gMach.cpSize = 2;
  gMach.setjmpAllExtern = 1;
}

void target_resetAll(void) {
  mach_reset();
  bank_reset();
  cmp_reset();
  code_reset();
  end_reset();
  entry_reset();
  ivt_reset();
  psect_reset();
  special_reset();
  startup_reset();
  ptrsize_reset();
  nyx18_predReset();
}

static const CgTargetRecords kRecords = {
    &nyx18_regModel, &nyx18_predicateTable, &nyx18_ruleTable, &nyx18_matchHooks, &kExpandHooks, code_ensurePsect,
};

void setupTarget(void) {
  cgutils_installTarget(&kRecords);
  gNyx18Pred.modeMask = gCg.mode;
  vornInit();
  ChipInfo *ci = gCg.chip;
  if (ci != nullptr) {
    /* A device without an interrupt-source table answers all ones. */
    uint32_t top = chip_maxIntSrc(ci);
    for (uint32_t n = 0; top != 0xFFFFFFFFu && n <= top; n++)
      if (chip_hasIntSrc(ci, n)) isp_addINTSRC(n, chip_intSrcName(ci, n));
    if (chip_supportsIVT(ci)) isp_setDefaultBase(chip_ivtBaseDefault(ci));
  }
}

/* A C integer: decimal, 0x hexadecimal or 0 octal; false when the text is
** not one whole number. */
static int mach_number(const char *text, uint64_t *value) {
  if (*text == 0) return 0;
  char *end;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 0);
  if (errno != 0 || *end != 0) return 0;
  *value = v;
  return 1;
}

/* A key that sets a number of the device model needs the device. */
static void mach_chipNumber(const char *key, const char *text, uint32_t index) {
  uint64_t v;
  if (!mach_number(text, &v)) {
    alert_msg(680, key);
    return;
  }
  DB_ASSERT(gCg.chip != nullptr);
  if (gCg.chip == nullptr) return;
  chip_setNumberKey(gCg.chip, index, v);
}

void parseTargetOptions(Vector *words) {
  for (uint32_t i = 0; words != nullptr && i < vec_size(words); i++) {
    const char *key = (const char *)vec_elementAt(words, i);
    uint64_t v;
    if (strncmp(key, "cp=", 3) == 0) {
      if (!mach_number(key + 3, &v) || (v != 2 && v != 3)) alert_fatal(680, key);
      gMach.cpSize = (uint32_t)v;
    } else if (strncmp(key, "sec=", 4) == 0) {
      /* "sec=SECTION,SPACE": the Vorn section's objects go to the space
      ** of that name (a memory class the driver describes).  Without a
      ** comma there is no space part: the key is malformed. */
      const char *comma = strchr(key + 4, ',');
      if (comma == nullptr) {
        alert_msg(680, key);
        continue;
      }
      vornSectionMapSpace(stringcache_printf("%.*s", (int)(comma - key - 4), key + 4), comma + 1);
    } else if (strncmp(key, "FROSTLINE=", 10) == 0) {
      gMach.emulator = 1;
      gMach.emulatorValue = (uint32_t)strtoul(key + 10, nullptr, 10);
    } else if (strncmp(key, "errata=", 7) == 0) {
      if (!mach_number(key + 7, &v)) {
        alert_msg(680, key);
        continue;
      }
      DB_ASSERT(gCg.chip != nullptr);
      gCodeErrata = v;
    } else if (strncmp(key, "ramsize=", 8) == 0) {
      mach_chipNumber(key, key + 8, CHIPNUM_RAMSIZE);
    } else if (strncmp(key, "romsize=", 8) == 0) {
      mach_chipNumber(key, key + 8, CHIPNUM_ROMSIZE);
    } else if (strcmp(key, "ptr") == 0) {
      gMach.plainPtr = 1;
    } else {
      alert_msg(680, key);
    }
  }
}

/* Register numbers of the model (regs.def). */
enum { MACH_FSR1L = 4, MACH_FSR1H = 5, MACH_BTEMP = 13, MACH_LLTEMP1 = 82, MACH_LLTEMP3 = 84, MACH_CLASS_FIRST = 91,
       MACH_CLASS_LAST = 96 };

/* The registers code selection may use, and those the last failed
** selection lacked. */
Bitset *regsAll;
Bitset *regsWanted;

/* Equal register sets share one copy. */
Bitset *regSetIntern(Bitset *set) { return regSetCanon(set); }

void mach_initRegs(void) {
  Bitset *reserved = nullptr;
  if (data_stack_model & (STACK_HYBRID | STACK_REENTRANT)) {
    /* FSR1 is the software stack pointer. */
    regSetAddReg(&reserved, MACH_FSR1L);
    regSetAddReg(&reserved, MACH_FSR1H);
    for (uint32_t c = MACH_CLASS_FIRST; c <= MACH_CLASS_LAST; c++) regClassDropTemp(c);
    if (!longlong_enabled())
      for (uint32_t r = MACH_LLTEMP1; r <= MACH_LLTEMP3; r++) regClassRemove(MACH_CLASS_LAST, r);
  } else {
    /* The compiled model's scratch area ends at btemp+7: the byte, word,
    ** three-byte, long and long long temporaries past it leave their
    ** classes. */
    static const uint8_t kBeyond[][2] = {{91, 21}, {91, 22}, {91, 23}, {91, 24}, {91, 25}, {92, 68}, {92, 69},
                                         {93, 68}, {93, 69}, {94, 73}, {94, 74}, {94, 77}, {95, 80}, {96, 82},
                                         {96, 83}, {96, 84}};
    for (const auto &cr : kBeyond) regClassRemove(cr[0], cr[1]);
    /* With compiler interrupt flags, btemp holds them. */
    if (int_flagsNeeded()) regSetAddReg(&reserved, MACH_BTEMP);
  }
  /* The reader asks again at every function: the set is made again only
  ** when the reservation changed (a set once handed out stays valid). */
  static Bitset *made;
  Bitset *all = bitset_clone(regSet(NYX18_ALLREG));
  DB_ASSERT(all != nullptr);
  if (reserved != nullptr) {
    bitset_difference(&all, reserved);
    bitset_destroy(reserved);
  }
  if (made != nullptr && bitset_queryEqual(made, all)) bitset_destroy(all);
  else made = all;
  gStmt.allRegs = regSetIntern(made);
  if (regsAll == nullptr || !bitset_queryEqual(regsAll, made)) {
    if (regsAll != nullptr) bitset_destroy(regsAll);
    regsAll = bitset_clone(made);
  }
}

/* One BANK flag per bank: 2 ** BSRBITS. */
uint32_t mach_numBanks(void) { return gCg.chip != nullptr ? 1u << gCg.chip->c_chip.bsrbits : 1; }

void readErrataRecord(IcodeReader *reader) {
  const char *t = lexWord(reader);
  if (strncmp(t, "errata=", 7) == 0) gMach.errataText = stringcache_add(t + 7);
}

void noteSetjmp(Symbol *symbol) {
  const char *name = symbol->s_basename;
  /* The simplifier asks this for every identifier it meets: the first two
  ** letters settle nearly all of them. */
  if (name == nullptr || name[0] != '_' || (name[1] != 's' && name[1] != 'l') ||
      (strcmp(name, "_setjmp") != 0 && strcmp(name, "_longjmp") != 0))
    return;
  gMach.setjmpReferenced = 1;
  if (!gMach.setjmpLocalSeen) {
    gMach.setjmpAllExtern = (symbol->s_flags & SF_DECLONLY) != 0;
    if (!gMach.setjmpAllExtern) gMach.setjmpLocalSeen = 1;
  }
}

/* A use of a function, as its declaration does. */
void sym_noteSpecialUse(Symbol *symbol) { noteSetjmp(symbol); }

void pfDumpTarget(void) {
  if (gMach.errataText != nullptr) pfPrintf("any_errata___ %s", gMach.errataText);
  pfPrintf("any_setjmp___ %d", gMach.setjmpReferenced && gMach.setjmpAllExtern ? 1 : 0);
}
