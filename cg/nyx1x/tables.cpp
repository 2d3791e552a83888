/*
** tables: the NYX12/NYX14 target's tables that the front end reads at
** start-up: the basic types (letters, sizes and arithmetic classes, in the
** order lookups by size and class rely on), the qualifier keywords, the -M
** mode names, the --runtime keywords and the pointer-target flag names,
** with the constants of the target parameter record.
*/
#include "target.h"

/* Basic types: BASIC(letters, size, arithmetic class); every row byte aligned. */
#define NYX1X_BASIC_ROWS                                                                              \
  BASIC("i", 2, 1) BASIC("s", 2, 1) BASIC("c", 1, 1) BASIC("l", 4, 1) BASIC("o", 8, 1)              \
  BASIC("ui", 2, 2) BASIC("us", 2, 2) BASIC("uc", 1, 2) BASIC("ul", 4, 2) BASIC("uo", 8, 2)         \
  BASIC("f", 3, 3) BASIC("d", 3, 3) BASIC("x", 2, 1) BASIC("ux", 2, 2) BASIC("nx", 1, 1)            \
  BASIC("unx", 1, 2) BASIC("a", 1, 4) BASIC("b", 0, 4) BASIC("v", 1, 0) BASIC("m", 3, 1)            \
  BASIC("um", 3, 2)

static const TargetBasicRow kBasic[] = {
#define BASIC(name, size, arith) {name, size, 0, arith},
    NYX1X_BASIC_ROWS
#undef BASIC
};

#define ALL 0xFFFFFFFFu
/* Architecture codes: the baseline cores (NYX12, NYX12E, NYX12IE), those
** and NYX14, the enhanced mid-range cores (NYX14E, NYX14EX). */
#define BASELINE 0x7u
#define NOTENH 0xFu
#define ENHANCED 0x30u
/* Qualifiers: QUAL(keyword, letter, bits, architectures, dialect mask).  A
** letter stands for the bits of its first row that has any. */
#define NYX1X_QUAL_ROWS                                   \
  QUAL("const", 'D', 0x400000, ALL, ALL)                \
  QUAL("volatile", 'V', 0x2, ALL, ALL)                  \
  QUAL("far", 'F', 0x4, ALL, ALL)                       \
  QUAL("near", 'N', 0x8, ALL, ALL)                      \
  QUAL("interrupt", 'I', 0x10, ALL, ALL)                \
  QUAL("__irq", 'I', 0x10, ALL, 0x80)                   \
  QUAL("__fiq", 'K', 0x200, ALL, 0x80)                  \
  QUAL("persistent", 'S', 0x20, ALL, ALL)               \
  QUAL("__no_init", 'S', 0x20, ALL, 0x80)               \
  QUAL("inline", 'T', 0x100, ALL, ALL)                  \
  QUAL("__pack", 'Q', 0x800000, ALL, 0x41)              \
  QUAL("__big_endian", '0', 0, ALL, 0x80)               \
  QUAL("nonreentrant", 'J', 0x400, ALL, ALL)            \
  QUAL("compiled", 'J', 0x400, ALL, ALL)                \
  QUAL("__discrete", 'U', 0x800, ALL, ALL)              \
  QUAL("eeprom", 'E', 0, ALL, ALL)                      \
  QUAL("eeprom", 'E', 0x200002, ALL, ALL)               \
  QUAL("low_priority", 'L', 0x2000, ALL, ALL)           \
  QUAL("high_priority", 'H', 0x4000, ALL, ALL)          \
  QUAL("__minkvg", 'A', 0x1000, ALL, ALL)               \
  QUAL("__invariant", '0', 0, ALL, ALL)                 \
  QUAL("__stable", '0', 0, ALL, ALL)                    \
  QUAL("restrict", '0', 0, ALL, 0x41)                   \
  QUAL("control", 'W', 0x8000, BASELINE, ALL)           \
  QUAL("bank0", 'P', 0x10000, ALL, ALL)                 \
  QUAL("bank1", 'X', 0x20000, ALL, ALL)                 \
  QUAL("bank2", 'Y', 0x40000, ALL, ALL)                 \
  QUAL("bank3", 'Z', 0x80000, ALL, ALL)                 \
  QUAL("fastcall", 'T', 0x100000, BASELINE, ALL)        \
  QUAL("const", 'C', 0x400000, ALL, ALL)                \
  QUAL("reentrant", 'R', 0x40, ENHANCED, ALL)           \
  QUAL("reentrant", 'R', 0, NOTENH, ALL)                \
  QUAL("__rom", 'B', 0x1000000, ALL, 0x41)              \
  QUAL("__ram", 'M', 0x2000000, ALL, 0x41)

static const TargetQualRow kQuals[] = {
#define QUAL(kw, letter, bits, archs, dialects) {kw, letter, bits, archs, dialects, "", 0, 0},
    NYX1X_QUAL_ROWS
#undef QUAL
    {nullptr, 0, 0, 0, 0, nullptr, 0, 0}};

/* -M names by bit number; bits 0 and 1 have none.  The architecture bits
** (8-12, 15-17) are the ones the target adds for the device. */
static const char *const kModes[] = {nullptr,      nullptr,      "FULLOPT",  "GLOBOPT",  "AUTOSTATIC", "IEEE_DBL",
                                     "IEEE_FLT",   "FORCEBANK",  "NYX12",    "NYX14",    "NYX14E",     "NYXREGULAR",
                                     "NYXMID",     "SPEEDOPT",   "SPACEOPT", "NYX12E",   "NYX12IE",    "NYX12COM"};

static const TargetWord kRuntime[] = {{"keep", 1},    {"init", 2},       {"clear", 4}, {"flp", 8},
                                      {"config", 16}, {"stackcall", 32}, {nullptr, 0}};

/* The pointer-target flags of the NYX12/NYX14 build, ids 1 to 15. */
static const char *const kPtrFlags[] = {
    "ANYBANK", "CODEM", "EEPROM",  "WARNED", "NULL",   "ABSCONST",  "SECCONST", "STACKVAR",
    "INSTRINVAR", "FUNC", "FAR", "COMMON", "LINEAR", "ROMTARGET", "RAMTARGET",
};

const TargetParams target = {
    "CGNYX",                                      /* prompt */
    kModes, sizeof kModes / sizeof kModes[0],
    0x4, 0x8, 0x10, 0x2000, 0x4000,               /* FULLOPT GLOBOPT AUTOSTATIC SPEEDOPT SPACEOPT */
    kRuntime, 8,
    kBasic, sizeof kBasic / sizeof kBasic[0],
    kQuals, 0x400000, 0x200002,
    87,                                           /* allreg */
    100,                                          /* first temporary */
    97,                                           /* statement start state */
    kPtrFlags, sizeof kPtrFlags / sizeof kPtrFlags[0],
    2,                                            /* one BANK flag per bank pair */
    23,                                           /* space psect kinds 23-27 */
    0,                                            /* no Vorn steps */
};
