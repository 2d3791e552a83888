/*
** interrupts: the interrupt priority levels of a program.
**
** Main-line code and each interrupt level form their own call graphs.  A
** level is written as a mask with one bit per level: bit 0 main-line code,
** bit n level n.  This module keeps which functions are the roots of which
** level, the union of the levels the program uses, the name suffix that
** keeps the per-level copies of code and temporaries apart, whether the
** program calls through function pointers, and the settings of the options
** that choose how unassigned vectors are filled and how start-up selects the
** vector table.  It decides nothing about code.
**
** Module state: gInt (the current level mask intlevel, the level mask the
** function being read declares, the used-levels mask, the level records,
** the two option settings); int_reset.  The
** indirect-call flag is the settings' gCg.indirCalls, which tree building
** also sets.
*/
#ifndef ORVIK_PRO_INTERRUPTS_H
#define ORVIK_PRO_INTERRUPTS_H

#include <cstdint>

struct Symbol;
struct Vector;

/* One level that has functions; made on its first registration, never freed. */
struct IntLevel {
  Vector *i_funcs;       /* function symbols in registration order (repeats kept) */
  uint32_t i_level;
  const char *i_suffix;  /* "i%u", or "" for level 0 */
  uint32_t i_total1, i_total2, i_total3;  /* the level's stack totals */
};

/* Handlings of unassigned vectors: X(enumerator, keyword, description). */
#define INT_UNDEF_ROWS                                               \
  X(UNDEFINTS_UNKNOWN, "unknown", "unknown")                         \
  X(UNDEFINTS_IGNORE, "ignore", "ignored")                           \
  X(UNDEFINTS_RESET, "reset", "RESET instruction")                   \
  X(UNDEFINTS_SWBP, "swbp", "software breakpoint instruction")       \
  X(UNDEFINTS_SELFJMP, "selfjmp", "jump-to-self instruction")

enum {
#define X(e, k, d) e,
  INT_UNDEF_ROWS
#undef X
};

/* Vector-table selection of start-up; a non-negative value is the base. */
enum { IVTBASE_UNKNOWN = -3, IVTBASE_NONE = -2, IVTBASE_DEFAULT = -1 };

struct IntState {
  uint32_t intlevel;      /* the level mask being walked now; 0 before the first walk,
                          ** 1 while the intermediate code is read */
  uint16_t declLevels;    /* the level mask the code declares for the function being read */
  uint32_t levelMask;     /* levels of the interrupt functions met and of --interrupts= (never bit 0) */
  Vector *levels;         /* IntLevel by level number; null until the first registration */
  uint32_t undefIdx;      /* row of INT_UNDEF_ROWS in force */
  int32_t ivtbaseInit;
};
extern IntState gInt;

void int_reset(void);

int int_isISR(Symbol *sym);
int int_isMainFunc(Symbol *sym);

int int_isMultiBit(uint32_t mask);
/* Index of the lowest set bit; the mask must not be 0. */
uint32_t int_maskToLevel(uint32_t mask);
/* "" when bit 0 is set, else "i%u" with the lowest set bit. */
const char *int_maskSuffix(uint32_t mask);
/* The label and temporary prefix of the code being generated now. */
const char *int_curLevelSuffix(void);
/* The lowest (highest) bit of s_ointlevel among the levels as a mask; the
** lowest is 1 << (levels + 1) when none is set. */
uint32_t int_lowestLevel(Symbol *fn);
uint32_t int_highestLevel(Symbol *fn);

/* Registers the function at the level of intlevel, which it may change
** (and leaves changed: callers that must keep it save and restore it). */
void int_addFunc(Symbol *fn);
IntLevel *int_getLevel(uint32_t level);
Vector *int_getLevelFuncs(uint32_t level);
/* The highest level whose functions hold fn; 0 for none. */
uint32_t int_getFuncLevel(Symbol *fn);
/* Every registered function, levels ascending; the caller frees the vector. */
Vector *int_getAllLevelFuncs(void);

/* At the start of each input and each function end: intlevel and the
** declared level mask return to main-line code (1). */
void int_readerReset(void);
void int_addLevelMask(uint32_t bits);
uint32_t int_getLevelMask(void);
void int_setIndirCalls(void);
int int_anyIndirCalls(void);

/* The option values: an exact keyword of INT_UNDEF_ROWS (another changes
** nothing; the kind in force is returned); "none", "default" or a
** hexadecimal base read up to its first non-digit. */
uint32_t int_setUndefHandling(const char *keyword);
void int_setIvtInit(const char *value);
uint32_t int_getUndefHandling(void);
const char *int_getUndefHandlingName(void);
const char *int_getUndefHandlingText(void);
int32_t int_getIvtInit(void);

#endif
