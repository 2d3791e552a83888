/*
** chipinfo: device description files.
**
** A description file is a text of KEY=value lines: a global part that
** applies to every device of the file, then one section per device opened by
** a line [NAME].  This module finds the file of a device, reads the global
** part and the device's section into a ChipInfo record, checks every key
** against the table of 68 known keys, checks the number and range values,
** and hands the record to the device model (chip) for the per-family
** decoding.  Key, section and architecture names compare with case ignored;
** numbers are hexadecimal.  A second entry point reads every device of a
** file, or of every description file of a directory, and calls back once
** per device.
**
** Module state: the file and line being read (every message names them),
** the unknown-key memory (key and line pairs already warned about, kept for
** the run) and the two decoding hooks.  Single-threaded: one description
** file is read at a time.
*/
#ifndef ORVIK_C_COMMON_CHIPINFO_H
#define ORVIK_C_COMMON_CHIPINFO_H

#include <cstdint>

#include "chip.h"

struct HashTable;
struct Vector;

/* Architecture bits. */
enum {
  ARCH_NYX12 = 1,
  ARCH_NYX12E = 2,
  ARCH_NYX12IE = 4,
  ARCH_NYX14 = 8,
  ARCH_NYX14E = 16,
  ARCH_NYX14EX = 32,
  ARCH_NYX18 = 128,
  ARCH_NYX18X = 256,
  ARCH_NYX18V = 512,
  ARCH_NYX18XV = 768
};
#define ARCH_ANY 0xFFFFFFFFu

/* Number-key indexes (the order of the store operations and the number hook). */
enum {
  CHIPNUM_RAMSIZE, CHIPNUM_ROMSIZE, CHIPNUM_BANKS, CHIPNUM_DATABANK, CHIPNUM_SPAREBIT, CHIPNUM_OSCCAL,
  CHIPNUM_OSCCON, CHIPNUM_FLASH_READ, CHIPNUM_FLASH_WRITE, CHIPNUM_FLASH_ERASE, CHIPNUM_STACKDEPTH,
  CHIPNUM_PAGESIZE, CHIPNUM_BANKSIZE, CHIPNUM_LINEARBASE, CHIPNUM_PCBITS, CHIPNUM_EEADRBITS,
  CHIPNUM_BANKSELBITS, CHIPNUM_BSRBITS, CHIPNUM_COUNT
};

/* Range-key indexes (the order of the store operations and the range hook). */
enum {
  CHIPRANGE_RAMBANK, CHIPRANGE_COMMON, CHIPRANGE_PYLON1RAM, CHIPRANGE_PYLON1ROM, CHIPRANGE_PYLON2RAM,
  CHIPRANGE_PYLON2ROM, CHIPRANGE_PYLON3RAM, CHIPRANGE_PYLON3ROM, CHIPRANGE_FROSTLINEROM,
  CHIPRANGE_FROSTLINERAM, CHIPRANGE_FLASHDATA, CHIPRANGE_VOLSFRS, CHIPRANGE_EEPROM, CHIPRANGE_CONFIG,
  CHIPRANGE_IDLOC, CHIPRANGE_GPRBANKS, CHIPRANGE_SFRBANKS, CHIPRANGE_EXTMEM, CHIPRANGE_CFGMEM,
  CHIPRANGE_USERIDMEM, CHIPRANGE_DEVIDMEM, CHIPRANGE_SFRCOMMON, CHIPRANGE_COUNT
};

/* Any number of values, for chip_checkKeys. */
#define CHIP_ANY_COUNT 0xFFFFFFFFu

/* One row of the architecture table. */
struct ChipArch {
  uint32_t bits;
  const char *name;
};

/* One device read from a description file. */
struct ChipInfo {
  char *c_name;            /* the section name as written; owned */
  const char *c_alias;     /* interned ALIAS value of the section, or null */
  const char *c_file;      /* interned path of the description file */
  const char *c_make;      /* interned MAKE value of the section, or null */
  const ChipArch *c_arch;
  HashTable *c_globals;    /* global keys: key -> Vector of value texts */
  HashTable *c_keys;       /* the device's keys: key -> Vector of value texts */
  ChipData c_chip;
};

typedef int (*ChipinfoCallback)(void *user, ChipInfo *ci);
typedef void (*ChipinfoNumberHook)(ChipInfo *ci, uint32_t index, uint64_t value);
typedef void (*ChipinfoRangeHook)(ChipInfo *ci, uint32_t index, uint32_t lo, uint32_t hi);
typedef void (*ChipRangeFunc)(void *context, uint32_t lo, uint32_t hi);

/* Called after each number key or range is stored, when set; unset by default. */
extern ChipinfoNumberHook chipinfo_numberHook;
extern ChipinfoRangeHook chipinfo_rangeHook;

/* The file and line being read, or where the reading of the last file stopped. */
extern const char *gChipinfoFile;
extern uint32_t gChipinfoLine;

/* Finds the description file and reads the device; null when there is none.  An empty
** name selects the first device; with a directory it checks the first device of every file. */
ChipInfo *chipinfo_load(const char *path, const char *name);
/* chipinfo_load; fatal 922 when it finds no device. */
ChipInfo *chip_load(const char *path, const char *name);
/* chipinfo_load without the message. */
ChipInfo *chip_find(const char *path, const char *name);
/* Reads the global part and the selected section of one file; null when none is selected. */
ChipInfo *chipinfo_readChip(const char *path, const char *name);
/* With a callback: every device of the file in file order (the record is reused); null.
** Without: as chipinfo_readChip. */
ChipInfo *chipinfo_read(const char *path, const char *name, void *user, ChipinfoCallback callback);
/* A file, or every "*ini" file of a directory in byte order of the names. */
void chipinfo_forEach(const char *path, void *user, ChipinfoCallback callback);

/* The device's values of a key (section, else global part), or null. */
Vector *chip_keyValues(const ChipInfo *ci, const char *key);
Vector *chip_globalKeyValues(const ChipInfo *ci, const char *key);
/* The first of chip_keyValues, or null when the key is absent or has no value. */
const char *chip_keyValue(const ChipInfo *ci, const char *key);
/* Checks a group of alternative keys (names end with a null); fatal 1015-1019 on a breach. */
void chip_checkKeys(const ChipInfo *ci, int required, uint32_t expected, ...);

int chip_hasArch(const ChipInfo *ci, uint32_t mask);
/* The table name for exactly these bits ("ANY" for all bits), else null. */
const char *chipinfo_archName(uint32_t bits);
int chip_isTestDevice(const ChipInfo *ci);
void chip_free(ChipInfo *ci);

/* Signed range list "[+|-]lo-hi,...": add or remove per item; 1, or 0 at the first syntax error. */
int parse_range_spec(const char *text, void *context, ChipRangeFunc add, ChipRangeFunc remove);

/* A device name that may be formed into a file name: letters, digits, '_', '+', '-'. */
int chipinfo_isSafeName(const char *name);
/* The device reader's name for alert_fatal (kept for the callers in the chip model). */
[[noreturn]] void chipinfo_fatal(uint32_t number, ...);
/* Fatal 919: text (with " for chip NAME" when the record has a name), current file and line. */
[[noreturn]] void chipinfo_fail(const ChipInfo *ci, const char *text);

#endif
