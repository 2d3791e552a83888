/*
** tables: the NYX18 target's tables that the front end reads at start-up:
** the basic types (letters, sizes and arithmetic classes, in the order
** lookups by size and class rely on), the qualifier keywords, the -M mode
** names, the --runtime keywords and the pointer-target flag names, with
** the constants of the target parameter record.
*/
#include "target.h"

/* Basic types: BASIC(letters, size, arithmetic class); every row byte aligned. */
#define NYX18_BASIC_ROWS                                                                              \
  BASIC("i", 2, 1) BASIC("s", 2, 1) BASIC("c", 1, 1) BASIC("l", 4, 1) BASIC("o", 8, 1)              \
  BASIC("ui", 2, 2) BASIC("us", 2, 2) BASIC("uc", 1, 2) BASIC("ul", 4, 2) BASIC("uo", 8, 2)         \
  BASIC("f", 3, 3) BASIC("d", 3, 3) BASIC("tx", 3, 1) BASIC("utx", 3, 2) BASIC("x", 2, 1)           \
  BASIC("ux", 2, 2) BASIC("nx", 1, 1) BASIC("unx", 1, 2) BASIC("a", 1, 4) BASIC("b", 0, 4)          \
  BASIC("v", 1, 0) BASIC("m", 3, 1) BASIC("um", 3, 2)

static const TargetBasicRow kBasic[] = {
#define BASIC(name, size, arith) {name, size, 0, arith},
    NYX18_BASIC_ROWS
#undef BASIC
};

#define ALL 0xFFFFFFFFu
/* Qualifiers: QUAL(keyword, letter, bits, dialect mask, attributes, flags, message). */
#define NYX18_QUAL_ROWS                                                \
  QUAL("__big_endian", '0', 0, 0x80, "0", 0, 1440)                   \
  QUAL("const", 'C', 0x200000, ALL, "u", 0, 0)                       \
  QUAL("volatile", 'V', 0x2, ALL, "", 0x100, 0)                      \
  QUAL("near", 'N', 0x8, ALL, "_", 1, 0)                             \
  QUAL("interrupt", 'I', 0x10, ALL, "_", 0, 0)                       \
  QUAL("__irq", 'I', 0x10, 0x80, "", 0, 0)                           \
  QUAL("__fiq", 'K', 0x200, 0x80, "", 0, 0)                          \
  QUAL("persistent", 'S', 0x20, ALL, "_", 0, 0)                      \
  QUAL("__no_init", 'S', 0x20, 0x80, "", 0, 0)                       \
  QUAL("inline", 'T', 0x100, ALL, "_", 0, 0)                         \
  QUAL("__pack", 'Q', 0x2000000, 0x41, "", 0, 0)                     \
  QUAL("reentrant", 'R', 0x40, ALL, "_", 0, 0)                       \
  QUAL("software", 'R', 0x40, ALL, "_", 0, 0)                        \
  QUAL("nonreentrant", 'J', 0x400, ALL, "_", 0, 0)                   \
  QUAL("compiled", 'J', 0x400, ALL, "_", 0, 0)                       \
  QUAL("__discrete", 'U', 0x800, ALL, "", 0, 0)                      \
  QUAL("__minkvg", 'A', 0x1000, ALL, "x", 0, 0)                      \
  QUAL("eeprom", 'E', 0, ALL, "_0", 0, 1479)                         \
  QUAL("eeprom", 'E', 0x4000002, ALL, "_", 0, 0)                     \
  QUAL("low_priority", 'L', 0x2000, ALL, "_", 0, 0)                  \
  QUAL("high_priority", 'H', 0x4000, ALL, "_", 0, 0)                 \
  QUAL("__invariant", '0', 0, ALL, "0", 0, 1512)                     \
  QUAL("__stable", '0', 0, ALL, "0", 0, 1512)                        \
  QUAL("restrict", '0', 0, 0x41, "0", 0, 0)                          \
  QUAL("bank0", 'W', 0x8000, ALL, "_s", 1, 0)                        \
  QUAL("bank1", 'X', 0x10000, ALL, "_s", 1, 0)                       \
  QUAL("bank2", 'Y', 0x20000, ALL, "_s", 1, 0)                       \
  QUAL("bank3", 'Z', 0x40000, ALL, "_s", 1, 0)                       \
  QUAL("bdata", 'B', 0x100000, 0x1, "_", 1, 0)                       \
  QUAL("far", 'F', 0x4, ALL, "u_", 0, 0)                             \
  QUAL("rom", 'P', 0x400000, 0x6, "u", 1, 0)                         \
  QUAL("ram", 'M', 0x800000, 0x6, "u", 1, 0)                         \
  QUAL("__rom", 'P', 0x400000, 0x41, "u", 0, 0)                      \
  QUAL("__ram", 'M', 0x800000, 0x41, "u", 0, 0)                      \
  QUAL("overlay", 'O', 0x1000000, 0x6, "", 0, 0)

static const TargetQualRow kQuals[] = {
#define QUAL(kw, letter, bits, dialects, attrs, flags, msg) {kw, letter, bits, ALL, dialects, attrs, flags, msg},
    NYX18_QUAL_ROWS
#undef QUAL
    {nullptr, 0, 0, 0, 0, nullptr, 0, 0}};

/* -M names by bit number; bits 0 and 1 have none. */
static const char *const kModes[] = {nullptr, nullptr, "FULLOPT", "AVOCET", "NOTREGPAR", "HARDFLOAT", "GLOBOPT",
                                     "AUTOSTATIC", "FAST_DBL", "IEEE_FLT", "IEEE_DBL", "LFSROK", "ERRATA_QRVA_B3",
                                     "ERRATA_QRVB_B4", "ERRATA_4000_BOUNDARY", "FAST_INTS", "FORCEBANK", "SPEEDOPT",
                                     "SPACEOPT", "EMI_BYTE", "EMI_WORD"};

static const TargetWord kRuntime[] = {{"keep", 1}, {"init", 2}, {"clear", 4}, {"flp", 8}, {"config", 16}, {nullptr, 0}};

/* The pointer-target flags of the NYX18 build, ids 1 to 14. */
static const char *const kPtrFlags[] = {
    "ANYBANK", "CODEM", "EEPROM", "WARNED", "NULL", "ABSCONST", "SECCONST",
    "STACKVAR", "INSTRINVAR", "FUNC", "FAR", "ACCESS", "ROMTARGET", "RAMTARGET",
};

const TargetParams target = {
    "CGNYX18",                                    /* prompt */
    kModes, sizeof kModes / sizeof kModes[0],
    0x4, 0x40, 0x80, 0x20000, 0x40000,            /* FULLOPT GLOBOPT AUTOSTATIC SPEEDOPT SPACEOPT */
    kRuntime, 8,
    kBasic, sizeof kBasic / sizeof kBasic[0],
    kQuals, 0x200000, 0x4000002,
    89,                                           /* allreg */
    101,                                          /* first temporary */
    96,                                           /* statement start state */
    kPtrFlags, sizeof kPtrFlags / sizeof kPtrFlags[0],
    1,                                            /* one BANK flag per bank */
    34,                                           /* space psect kinds 34-38 */
    1,                                            /* Vorn steps */
};
