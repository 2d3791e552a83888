/*
** chip: the device model.
**
** Turns the keys of a device description (chipinfo) into the decoded part
** c_chip of a ChipInfo record: the numbers and ranges of each family
** (NYX12/NYX14 or NYX18), the interrupt sources and vector table, the
** derived memory layout, the special-function-register table (built on its
** first lookup, from the device's own SFR and SFRFLD keys or from those of
** its ALIAS device), and the queries the tools ask of a device.  It also
** finds the description file of a device name in the data directory.
**
** Module state: the cached answers of chip_commonTop, chip_bankGprSize and
** chip_bank0Lo (for the last record asked about), the last result of
** chip_ivtBaseDefault, the alias devices loaded for register tables (kept
** for the run) and the chain of aliases being followed.  Single-threaded.
*/
#ifndef ORVIK_C_COMMON_PRO_CHIP_H
#define ORVIK_C_COMMON_PRO_CHIP_H

#include <cstdint>

#include "lists.h"

struct Vector;
struct Skiplist;
struct ChipInfo;

/* One interrupt source of INTSRC. */
struct ChipIntSrc {
  const char *isrc_name;         /* interned */
  uint32_t isrc_number;
  const char *isrc_description;  /* interned, or null */
};

/* The interrupt-source table: int_srcs is indexed by source number (holes are null). */
struct ChipIntSrcs {
  uint32_t int_max;   /* highest source number stored */
  Vector *int_srcs;
};

/* IVTBASE: the three vector-table base registers and their reset values. */
struct ChipIvtBase {
  uint32_t ivt_lo, ivt_hi, ivt_up;
  uint32_t ivt_loReset, ivt_hiReset, ivt_upReset;
};

/* INTSTAT: the interrupt-status register and its two numbers in key order. */
struct ChipIntStat {
  uint32_t ist_address;
  uint32_t ist_m;
  uint32_t ist_n;
};

/* IVTENABLE: the configuration setting that enables the vector table, and its value. */
struct ChipIvtEnable {
  const char *ive_name;  /* interned */
  uint32_t ive_bit;
};

struct ChipNyx1x {
  ChipIntSrcs *intsrcs;
  ChipIvtBase *ivtbase;
  ChipIntStat *intstat;
  ChipIvtEnable *ivtenable;
};

struct SfrTable {
  Skiplist *sfrsNameTab;   /* register name and alias names (case ignored) -> ChipSfr */
  Skiplist *sfrsAddrTab;   /* address -> ChipSfr (a wide register hides its first part) */
  Skiplist *fldsNameTab;   /* field name (case counts) -> Vector of ChipSfrField */
  Vector *sfrsList;        /* every register in SFR order; the table owns them */
};

struct ChipSfrField;

struct ChipSfr {
  const char *sfr_name;     /* interned */
  uint32_t sfr_address;
  uint32_t sfr_width;       /* bits */
  Vector *sfr_aliases;      /* interned further names, or null */
  Vector *sfr_kids;         /* the byte registers of a wide register, in order, or null */
  Skiplist *sfr_fields;     /* field name (case counts) -> ChipSfrField, made on the first field */
  ChipSfr *sfr_parent;      /* the wide register this one is part of, or null */
};

struct ChipSfrField {
  ChipSfr *fld_owner;
  const char *fld_name;     /* interned */
  uint32_t fld_position;
  uint32_t fld_width;
  uint32_t fld_address;
  uint32_t fld_mask;        /* ((1 << width) - 1) << position */
};

/* The decoded device (c_chip).  A single range is an embedded DiscreteRange
** with no successor, set when lo or hi is non-zero; a range list is a Vector
** of DiscreteRange records in the order given.  Texts are interned. */
struct ChipData {
  const char *procid;
  const char *errata;
  const char *family;
  uint32_t ramsize;
  uint32_t romtop;
  DiscreteRange extmem;
  DiscreteRange common;
  DiscreteRange sfrcommon;
  DiscreteRange cfgmem;
  DiscreteRange useridmem;
  DiscreteRange devidmem;
  DiscreteRange eeprom;
  Vector *debugger_ram, *debugger_rom;
  Vector *emulator_ram, *emulator_rom;
  Vector *gprbanks;
  Vector *sfrbanks;
  DiscreteRange *volsfrs;   /* joined range list */
  uint32_t flash_read, flash_write, flash_erase;
  uint32_t stackdepth;
  int plib;
  uint32_t pcbits;
  uint32_t eeadrbits;
  uint32_t bsrbits;
  uint32_t flashtype;       /* 0-3, 240 absent, 255 unknown */
  uint8_t banks;
  uint8_t rambank_count;
  uint64_t romsize;
  uint64_t databank;
  uint8_t sparebit;
  uint64_t osccal, osccon;
  uint32_t oschow;          /* 0 absent, 1 RETLW, 2 CALWORD */
  uint64_t linearbase;
  uint32_t banksize, pagesize;
  uint32_t eepromint;       /* 0 absent, 1 EEREG_INT, 2 NVMREG_INT */
  uint32_t bankselbits;
  Vector *rambank_list;
  Vector *common_list;
  DiscreteRange config;
  DiscreteRange idloc;
  DiscreteRange flashdata;
  ChipNyx1x nyx1x;
  SfrTable *sfrtab;         /* built on first use */
  int sfrtab_borrowed;      /* sfrtab belongs to the alias device */
};

/* ---- Decoding (called by the description-file reader) ---- */
/* Stores a number key (chipinfo's number index 0-17) by family. */
void chip_setNumberKey(ChipInfo *ci, uint32_t index, uint64_t value);
/* The largest value of a number key the family's field holds with its
** derived sizes intact (UINT64_MAX for a key the family does not store);
** the reader reports a larger one as 919. */
uint64_t chip_numberLimit(const ChipInfo *ci, uint32_t index);
/* Stores one range of a range key (chipinfo's range index 0-21) by family. */
void chip_setRangeKey(ChipInfo *ci, uint32_t index, uint32_t lo, uint32_t hi);
/* Family decoding, key checks and the interrupt keys, after a device has been read. */
void nyx1x_chip_post(ChipInfo *ci);
void chip_decodeNyx1x(ChipInfo *ci);
void chip_decodeNyx18(ChipInfo *ci);
/* The derived layout: program size, EEPROM top, full bank lists, general-purpose banks. */
void chip_deriveMemory(ChipInfo *ci);
/* Appends the missing banks' ranges to a bank list, repeating its in-bank chunk. */
void chip_fillBanks(Vector *list, uint32_t bankCount, uint32_t banksize);
/* Frees and zeroes the decoded part (the register table unless it is borrowed). */
void chip_clearDecoded(ChipInfo *ci);

/* ---- Finding description files ---- */
/* The description file of the device in the data directory (dat/ini, dat, family file), or null. */
const char *chip_iniPath(const char *name);
/* The description file of the device's alias, or null (also when it has none). */
const char *chip_alias_INI_path(ChipInfo *ci);

/* ---- Family tests ---- */
int chip_isNYX12(const ChipInfo *ci);
int chip_isNYX12E(const ChipInfo *ci);
int chip_isNYX12IE(const ChipInfo *ci);
int chip_isNYX14(const ChipInfo *ci);
int chip_isNYX14E(const ChipInfo *ci);
int chip_isNYX14EX(const ChipInfo *ci);
int chip_isBaseline(const ChipInfo *ci);
int chip_isEBaseline(const ChipInfo *ci);
int chip_isMidrange(const ChipInfo *ci);
int chip_isEMidrange(const ChipInfo *ci);
int chip_isNyx18OrEMidrange(const ChipInfo *ci);
int chip_supportsIVT(const ChipInfo *ci);
int chip_hasInterrupts(const ChipInfo *ci);

/* ---- Memory queries ---- */
uint32_t chip_romTop(const ChipInfo *ci);
int chip_hasExtMem(const ChipInfo *ci);
int chip_hasEeprom(const ChipInfo *ci);
int chip_inEeprom(const ChipInfo *ci, uint32_t addr);
uint32_t chip_eepromSize(const ChipInfo *ci);
int chip_hasCommon(const ChipInfo *ci);
int chip_hasIdLocs(const ChipInfo *ci);
int chip_inIdLocs(const ChipInfo *ci, uint32_t addr);
int chip_hasConfigRange(const ChipInfo *ci);
int chip_inConfigRange(const ChipInfo *ci, uint32_t addr);
int chip_inCommon(const ChipInfo *ci, uint32_t addr);
int chip_inSfrCommon(const ChipInfo *ci, uint32_t addr);
int chip_inFirstSfrCommon(const ChipInfo *ci, uint32_t addr);
int chip_inAccessRam(const ChipInfo *ci, uint32_t addr);
uint32_t chip_commonBank(const ChipInfo *ci);
uint32_t chip_sfrCommonBank(const ChipInfo *ci);
int chip_nameHasJ(const ChipInfo *ci);

/* ---- Banks and linear memory (NYX12/NYX14 devices only) ---- */
uint32_t chip_bankOf(const ChipInfo *ci, uint32_t addr);
uint32_t chip_bankBase(const ChipInfo *ci, uint32_t n);
uint32_t chip_bankBaseOf(const ChipInfo *ci, uint32_t addr);
uint32_t chip_bankLo(const ChipInfo *ci, uint32_t n);
uint32_t chip_bankGprTop(const ChipInfo *ci, uint32_t n);
uint32_t chip_commonTop(const ChipInfo *ci);
uint32_t chip_commonTopBank(const ChipInfo *ci);
uint32_t chip_bankSelectMask(const ChipInfo *ci);
uint32_t chip_bankGprSize(const ChipInfo *ci);
uint32_t chip_bank0Lo(const ChipInfo *ci);
uint32_t chip_linearToBanked(const ChipInfo *ci, uint32_t addr);
uint32_t chip_bankedToLinear(const ChipInfo *ci, uint32_t addr);
/* New Vector of DiscreteRange records (caller frees them) covering size bytes of linear memory. */
Vector *chip_linearRanges(const ChipInfo *ci, uint32_t addr, int32_t size);

/* ---- Interrupts ---- */
uint32_t chip_maxIntSrc(const ChipInfo *ci);
int chip_hasIntSrc(const ChipInfo *ci, uint32_t n);
const char *chip_intSrcName(const ChipInfo *ci, uint32_t n);
uint32_t chip_intVectorBase(const ChipInfo *ci);
uint32_t chip_ivtBaseDefault(const ChipInfo *ci);
uint32_t chip_vectorKind(const ChipInfo *ci, uint32_t kind);

/* ---- Special-function registers ---- */
SfrTable *make_sfrtab(ChipInfo *ci);
ChipSfr *chip_findSfr(ChipInfo *ci, const char *name);
Vector *chip_findFields(ChipInfo *ci, const char *name);
ChipSfrField *chip_findField(ChipInfo *ci, const char *name);
ChipSfrField *sfr_findField(const ChipSfr *sfr, const char *name);
int sfr_isJoined(const ChipSfr *sfr);
int sfr_isJoinedChild(const ChipSfr *sfr);
int sfr_sameJoin(const ChipSfr *a, const ChipSfr *b);
void sfrtab_add(SfrTable *tab, ChipSfr *sfr);
void sfrtab_free(SfrTable *tab);

#endif
