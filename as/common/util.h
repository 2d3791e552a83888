/*
** util: the assembler's view of the selected device, the absolute-memory
** reservations of DABS and DLABS, and the library-mode path rewriting.
**
** Every device query reads the selected device; with none selected it
** reports message 814 "processor type not defined" and answers false or 0.
** The page-select and budget arithmetic also read two driver settings kept
** here: the -R minimum program size and the -pylon reservation, and the
** --prog class.
**
** Module state (UtilState): the device and the user description path, the
** reservation list, the library-mode flag and installation directory, the
** cached file-register width and the driver settings named above;
** util_reset.
*/
#ifndef ORVIK_AS_UTIL_H
#define ORVIK_AS_UTIL_H

#include <cstdint>

struct ChipInfo;
struct AsmSymbol;
struct MemoryClass;
struct Vector;

struct DabsEntry {
  int32_t da_space;
  uint64_t da_address;
  uint64_t da_size;       /* address units; 0 for the labelled entry */
  const char *da_name;    /* label name, or "" */
};

struct UtilState {
  ChipInfo *chip;
  const char *userPath;
  Vector *dabs;
  int libMode;
  const char *instDir;    /* found on first use */
  uint32_t instLen;
  uint32_t fileAddrBits;  /* 0 until computed */
  uint64_t minRom;        /* -R, words */
  int pylon;              /* -pylon */
  MemoryClass *progClass; /* --prog */
};
extern UtilState gUtil;

void util_reset(void);

void set_user_chipinfo_path(const char *path);
/* Loads and selects the device; message 922 (fatal) when the database lacks it. */
ChipInfo *util_findChip(const char *name);

int dev_isNYX12(void);
int dev_isNYX12E(void);
int dev_isNYX12IE(void);
int dev_isNYX14(void);
int dev_isBaseline(void);
int dev_isMidrange(void);
int dev_isEMidrange(void);
int code_keywordAllowed(uint32_t family);
int is_useridmem(uint64_t address);
int is_configmem(uint64_t address);
/* The NYX18 access bank: its special-function-register part (SFRCOMMON),
** and the whole of it (COMMON or SFRCOMMON). */
int is_sfrcommon(uint64_t address);
int is_accessram(uint64_t address);
uint32_t dev_arch(void);
const char *dev_name(void);
uint32_t dev_wordMask(void);
uint32_t dev_pageMask(void);
uint32_t dev_pageSelBits(void);
uint32_t dev_fileAddrBits(void);
uint32_t dev_bankCount(void);
uint32_t dev_codeBudget(void);

void dabs_add(int32_t space, uint64_t address, uint64_t size, AsmSymbol *label);
void dabs_addLinear(int32_t space, uint64_t address, uint64_t size, AsmSymbol *label);

void util_setLibMode(int flag);
int util_isLibMode(void);
const char *util_libRelPath(const char *path);

#endif
