// Interrupt levels: the roots of each level, the used levels, the level
// suffix of names, and the vector options.
#include "interrupts.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

// Turns level masks into level numbers and name suffixes, and records which functions start the
// call graph of which level. A mask has one bit per level and bit 0 is main-line code, so the
// value 1 in intlevel also means that no interrupt level has been chosen yet. int_addFunc is the
// writer of the level records: it settles the mask for a function, creates the record on demand
// and appends the function, and the getters read those records back. The option setters store a
// row index or a base that their getters translate. Everything is held in gInt except the
// indirect-call flag, and int_reset must run before a new program.
IntState gInt;

struct UndefRow {
  uint32_t kind;
  const char *keyword;
  const char *text;
};
static const UndefRow kUndefRows[] = {
#define X(e, k, d) {e, k, d},
    INT_UNDEF_ROWS
#undef X
};
enum { INT_UNDEF_COUNT = sizeof kUndefRows / sizeof kUndefRows[0] };

void int_reset(void) {
  gInt = IntState{};
  gInt.ivtbaseInit = IVTBASE_UNKNOWN;
}

/* Qualifier bits of interrupt functions: interrupt or __irq, and __fiq. */
enum : uint64_t { INT_QUAL_IRQ = 0x10, INT_QUAL_FIQ = 0x200 };

// A function counts through its type qualifiers, an interrupt specification on the symbol or a
// local symbol "__interrupt". Null and non-function symbols give 0 before their other fields are
// looked at.
int int_isISR(Symbol *sym) {
  if (sym == nullptr || !typeIs(sym->s_type, T_FTN)) return 0;
  if (typeQuals(sym->s_type) & (INT_QUAL_IRQ | INT_QUAL_FIQ)) return 1;
  return sym->s_intspec != nullptr || symLookupLocal(sym, "__interrupt") != nullptr;
}

int int_isMainFunc(Symbol *sym) {
  return sym != nullptr && typeIs(sym->s_type, T_FTN) && symNameIs(sym, "_main");
}

// Subtracting 1 and masking removes the lowest set bit: 6 & 5 leaves 4, so 6 has several bits,
// while 4 & 3 leaves 0. A mask of 0 also gives 0.
int int_isMultiBit(uint32_t mask) { return (mask & (mask - 1)) != 0; }

uint32_t int_maskToLevel(uint32_t mask) {
  // A zero mask would keep the shift loop below running for ever. For 0x4 two shifts bring the bit
  // down, giving level 2.
  ZASSERT(mask != 0);
  uint32_t n = 0;
  while (!(mask & 1)) mask >>= 1, n++;
  return n;
}

const char *int_maskSuffix(uint32_t mask) {
  ZASSERT(mask != 0);
  if (mask & 1) return stringcache_add("");
  return stringcache_printf("i%u", int_maskToLevel(mask));
}

/* Names called from assembly (-B and inline assembly) are not copied per
** level, and a reentrant function is one copy on the stack: both keep the
** plain names. */
const char *int_curLevelSuffix(void) {
  Symbol *fn = gLex.curFunc;
  if (fn != nullptr && (fn->s_track & ST_REENTRANT)) return stringcache_add("");
  if (fn != nullptr && gCg.asmCalled != nullptr && hash_haskey(gCg.asmCalled, fn->s_basename)) return stringcache_add("");
  // Zero has to be caught here because int_maskToLevel asserts on it. A mask that includes
  // main-line code takes the plain name whatever other bits it has.
  if (gInt.intlevel == 0 || (gInt.intlevel & 1)) return stringcache_add("");
  return stringcache_printf("i%u", int_maskToLevel(gInt.intlevel));
}

uint32_t int_lowestLevel(Symbol *fn) {
  uint32_t n = mach_int_numLevels();
  for (uint32_t b = 0; b <= n; b++)
    if (fn->s_ointlevel & (1u << b)) return 1u << b;
  // One bit above the highest real level, so a caller can tell "no level" from a real result.
  return 1u << (n + 1);
}

uint32_t int_highestLevel(Symbol *fn) {
  for (uint32_t b = mach_int_numLevels() + 1; b-- > 0;)
    if (fn->s_ointlevel & (1u << b)) return 1u << b;
  ZASSERT(!"function reached from no level");
  return 1;
}

void int_addFunc(Symbol *fn) {
  if (int_isISR(fn)) {
    // A mask of 1 is the reader's default, so the function's own level mask replaces it; a mask
    // set by a caller is kept. Bit 0 is then cleared, which keeps main-line code out of levelMask.
    if (gInt.intlevel == 1) gInt.intlevel = int_levelMaskOf(fn);
    gInt.intlevel &= ~1u;
    gInt.levelMask |= gInt.intlevel;
  } else if (gInt.intlevel == 1) {
    gInt.intlevel = int_levelMaskOf(fn);
  }
  // With several bits set the lowest one decides: 0x6 registers at level 1, and message 692
  // reports it.
  uint32_t level = gInt.intlevel != 0 ? int_maskToLevel(gInt.intlevel) : 0;
  if (int_isMultiBit(gInt.intlevel)) alert_msg(692, symName(fn));
  if (level > mach_int_numLevels()) alert_msg(1179, symName(fn), (int)mach_int_numLevels());
  if (gInt.levels == nullptr) gInt.levels = vec_new();
  IntLevel *rec = (IntLevel *)vec_elementAt(gInt.levels, level);
  if (rec == nullptr) {
    rec = (IntLevel *)calloc(1, sizeof *rec);
    if (rec == nullptr) alert_fatal(296);
    rec->i_level = level;
    rec->i_funcs = vec_new();
    rec->i_suffix = int_maskSuffix(1u << level);
    while (vec_size(gInt.levels) <= level) vec_add(gInt.levels, nullptr);
    // The padding above gives levels without functions a null slot. Registering level 2 first
    // makes slots 0 to 2 and fills the last.
    vec_setAt(gInt.levels, rec, level);
  }
  vec_add(rec->i_funcs, fn);
  fn->s_refcount++;
  int_noteISR(fn, level);
}

void int_readerReset(void) {
  gInt.intlevel = 1;
  gInt.declLevels = 1;
}

IntLevel *int_getLevel(uint32_t level) {
  if (gInt.levels == nullptr) return nullptr;
  return (IntLevel *)vec_elementAt(gInt.levels, level);
}

Vector *int_getLevelFuncs(uint32_t level) {
  IntLevel *rec = int_getLevel(level);
  return rec != nullptr ? rec->i_funcs : nullptr;
}

uint32_t int_getFuncLevel(Symbol *fn) {
  // Level 0 is not searched, so a result of 0 also covers a function registered there. An index
  // not below the vector's size means not found.
  for (uint32_t level = mach_int_numLevels(); level >= 1; level--) {
    Vector *funcs = int_getLevelFuncs(level);
    if (funcs != nullptr && vec_indexOf(funcs, fn) < vec_size(funcs)) return level;
  }
  return 0;
}

Vector *int_getAllLevelFuncs(void) {
  Vector *all = vec_new();
  // Starts at 1, so level 0 functions are left out; one registered at two levels appears twice.
  for (uint32_t level = 1; level <= mach_int_numLevels(); level++) {
    Vector *funcs = int_getLevelFuncs(level);
    if (funcs != nullptr) vec_addAll(all, funcs);
  }
  return all;
}

void int_addLevelMask(uint32_t bits) {
  ZASSERT(!(bits & 1));
  gInt.levelMask |= bits;
}
uint32_t int_getLevelMask(void) { return gInt.levelMask; }
void int_setIndirCalls(void) { gCg.indirCalls = 1; }
int int_anyIndirCalls(void) { return gCg.indirCalls; }

uint32_t int_setUndefHandling(const char *keyword) {
  for (uint32_t i = 0; i < INT_UNDEF_COUNT; i++)
    if (strcmp(keyword, kUndefRows[i].keyword) == 0) gInt.undefIdx = i;
  return kUndefRows[gInt.undefIdx].kind;
}

void int_setIvtInit(const char *value) {
  if (strcmp(value, "none") == 0) gInt.ivtbaseInit = IVTBASE_NONE;
  else if (strcmp(value, "default") == 0) gInt.ivtbaseInit = IVTBASE_DEFAULT;
  else {
    // Digits accumulate from the left: "1F" gives 1 * 16 + 15 = 31. A value with no leading
    // hexadecimal digit gives 0.
    uint32_t v = 0;
    for (; isxdigit((unsigned char)*value); value++)
      v = v * 16 + (uint32_t)(isdigit((unsigned char)*value) ? *value - '0' : (tolower((unsigned char)*value) - 'a' + 10));
    gInt.ivtbaseInit = (int32_t)v;
  }
}

uint32_t int_getUndefHandling(void) { return kUndefRows[gInt.undefIdx].kind; }
const char *int_getUndefHandlingName(void) { return kUndefRows[gInt.undefIdx].keyword; }
const char *int_getUndefHandlingText(void) { return kUndefRows[gInt.undefIdx].text; }
int32_t int_getIvtInit(void) { return gInt.ivtbaseInit; }
