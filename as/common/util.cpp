// util: device queries, reservations and paths (see util.h).
#include "util.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "chipinfo.h"
#include "freecache.h"
#include "lists.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"
#include "zelinstdir.h"

// Holds the selected device and answers questions about it, records absolute-memory reservations,
// and shortens paths that lie inside the installation directory. util_findChip stores the device
// in gUtil; the queries reach it through device(), which reports message 814 when there is none,
// so a query made too early costs a message as well as a zero answer. Reservations gather in one
// vector, which asm_write_psect prints as dabs lines and util_reset frees.
UtilState gUtil;

void util_reset(void) {
  // The entries are freed before the vector that points to them. The fresh UtilState then clears
  // every setting, the device included, so a device must be selected again before the next query.
  if (gUtil.dabs != nullptr) {
    for (uint32_t i = 0; i < vec_size(gUtil.dabs); i++) free(vec_elementAt(gUtil.dabs, i));
    vec_destroy(gUtil.dabs);
  }
  gUtil = UtilState{};
}

void set_user_chipinfo_path(const char *path) {
  if (path != nullptr) gUtil.userPath = stringcache_add(path);
}

ChipInfo *util_findChip(const char *name) {
  ChipInfo *ci = chip_load(gUtil.userPath, name);
  gUtil.chip = ci;
  // The cached width belongs to the device selected before; 0 makes dev_fileAddrBits compute it
  // again.
  gUtil.fileAddrBits = 0;
  // A description lists the banked ranges of the first banks only; the
  // linear-memory split walks every bank, so the lists are completed to the
  // device's bank count, repeating each bank's chunk as the layout does.
  if (ci != nullptr && ci->c_chip.banks > 0) {
    if (!chip_isNYX12E(ci) && !chip_isNYX12IE(ci) && ci->c_chip.common_list != nullptr)
      chip_fillBanks(ci->c_chip.common_list, ci->c_chip.banks, ci->c_chip.banksize);
    if (ci->c_chip.rambank_list != nullptr) chip_fillBanks(ci->c_chip.rambank_list, ci->c_chip.banks, ci->c_chip.banksize);
  }
  return ci;
}

/* The selected device, or null after message 814. */
static ChipInfo *device(void) {
  if (gUtil.chip == nullptr) alert_msg(814);
  return gUtil.chip;
}

static int hasArch(uint32_t mask) {
  ChipInfo *ci = device();
  // One matching bit is enough, so a mask that joins several families asks whether the device
  // belongs to at least one of them.
  return ci != nullptr && ci->c_arch != nullptr && (ci->c_arch->bits & mask) != 0;
}

int dev_isNYX12(void) { return hasArch(ARCH_NYX12); }
int dev_isNYX12E(void) { return hasArch(ARCH_NYX12E); }
int dev_isNYX12IE(void) { return hasArch(ARCH_NYX12IE); }
int dev_isNYX14(void) { return hasArch(ARCH_NYX14); }
int dev_isBaseline(void) { return hasArch(ARCH_NYX12 | ARCH_NYX12E | ARCH_NYX12IE); }
int dev_isMidrange(void) { return hasArch(ARCH_NYX14 | ARCH_NYX14E | ARCH_NYX14EX); }
int dev_isEMidrange(void) { return hasArch(ARCH_NYX14E | ARCH_NYX14EX); }
int code_keywordAllowed(uint32_t family) { return hasArch(family); }

int is_useridmem(uint64_t address) {
  ChipInfo *ci = device();
  return ci != nullptr && chip_inIdLocs(ci, (uint32_t)address);
}

int is_sfrcommon(uint64_t address) {
  ChipInfo *ci = device();
  return ci != nullptr && chip_inSfrCommon(ci, (uint32_t)address);
}

int is_accessram(uint64_t address) {
  ChipInfo *ci = device();
  return ci != nullptr && chip_inAccessRam(ci, (uint32_t)address);
}

int is_configmem(uint64_t address) {
  ChipInfo *ci = device();
  return ci != nullptr && chip_inConfigRange(ci, (uint32_t)address);
}

uint32_t dev_arch(void) {
  ChipInfo *ci = device();
  return ci != nullptr && ci->c_arch != nullptr ? ci->c_arch->bits : 0;
}

const char *dev_name(void) {
  ChipInfo *ci = device();
  return ci != nullptr ? ci->c_name : "none";
}

uint32_t dev_wordMask(void) {
  ChipInfo *ci = device();
  if (ci == nullptr) return 0;
  return chip_isMidrange(ci) ? 16383 : 4095;
}

uint32_t dev_pageMask(void) {
  ChipInfo *ci = device();
  // Size minus one works as a mask for a power of two: 2048 gives 2047, the low eleven bits.
  return ci != nullptr && ci->c_chip.pagesize != 0 ? ci->c_chip.pagesize - 1 : 0;
}

static uint32_t bitLength(uint64_t q) {
  uint32_t n = 0;
  for (; q != 0; q >>= 1) n++;
  return n;
}

uint32_t dev_pageSelBits(void) {
  ChipInfo *ci = device();
  if (ci == nullptr || ci->c_chip.pagesize == 0) return 0;
  uint64_t p = ci->c_chip.romsize > gUtil.minRom ? ci->c_chip.romsize : gUtil.minRom;
  if (p == 0) return 0;
  // The highest page number decides: a size of 8192 with pages of 2048 gives 8191 / 2048 = 3, so
  // two bits. A program that fits one page needs none.
  return bitLength((p - 1) / ci->c_chip.pagesize);
}

uint32_t dev_fileAddrBits(void) {
  if (gUtil.fileAddrBits != 0) return gUtil.fileAddrBits;
  ChipInfo *ci = device();
  if (ci == nullptr || ci->c_chip.banksize == 0) return 0;
  // The highest offset in a bank decides: a bank size of 128 gives 127 and so 7 bits.
  gUtil.fileAddrBits = bitLength(ci->c_chip.banksize - 1);
  return gUtil.fileAddrBits;
}

uint32_t dev_bankCount(void) {
  ChipInfo *ci = device();
  return ci != nullptr ? ci->c_chip.banks : 0;
}

uint32_t dev_codeBudget(void) {
  ChipInfo *ci = device();
  uint32_t a = ci != nullptr ? ci->c_chip.pagesize * 2 : 2;
  uint32_t b = a < 512 ? a : 512;
  uint32_t m = gUtil.pylon ? 512 : 0;
  uint32_t r = 0;
  if (gUtil.progClass != nullptr && gUtil.progClass->total != nullptr)
    r = (gUtil.progClass->total->hi - gUtil.progClass->total->lo + 1) * 2;
  // With a page size of 2048, no class and the 512 reservation, a is 4096 and r becomes 3584. With
  // a page size of 64, a is 128 and 128 - 512 wraps to a huge number, which the minimum below
  // turns back into 128.
  if (r < b) r = a - (r > m ? r : m);  // wraps when the reservation exceeds the page
  return r < a ? r : a;
}

void dabs_add(int32_t space, uint64_t address, uint64_t size, AsmSymbol *label) {
  DabsEntry *e = (DabsEntry *)mem_alloc(sizeof(DabsEntry));
  e->da_space = (int8_t)space;
  e->da_address = address;
  e->da_size = size;
  e->da_name = "";
  if (label != nullptr) {
    // The label becomes a defined global constant at the reserved address, and the entry borrows
    // the label's name string instead of copying it.
    expr_setConst(&label->s_value, (int64_t)address);
    label->s_flags |= SF_GLOBAL | ASM_DABS_FLAG;
    label->s_flags &= ~(uint64_t)SF_UNDEFINED;
    label->s_refcount++;
    e->da_name = label->s_name;
  }
  if (gUtil.dabs == nullptr) gUtil.dabs = vec_new();
  vec_add(gUtil.dabs, e);
}

void dabs_addLinear(int32_t space, uint64_t address, uint64_t size, AsmSymbol *label) {
  ChipInfo *ci = device();
  if (ci == nullptr) return;
  if (!chip_isEMidrange(ci)) {
    alert_msg(849);
    return;
  }
  Vector *pieces = chip_linearRanges(ci, (uint32_t)address, (int32_t)size);
  for (uint32_t i = 0; i < vec_size(pieces); i++) {
    DiscreteRange *r = (DiscreteRange *)vec_elementAt(pieces, i);
    // Pieces are reserved without a label. The upper bound is inclusive, hence the + 1: 0x20 to
    // 0x6F is 80 units.
    dabs_add(space, r->lo, (uint64_t)r->hi - r->lo + 1, nullptr);
    free(r);
  }
  vec_destroy(pieces);
  uint64_t at = address >= ci->c_chip.linearbase ? address : chip_bankedToLinear(ci, (uint32_t)address);
  // The label gets one entry of size 0 at the linear address, so its value is set and its
  // reference counted once, however many pieces there are.
  if (label != nullptr) dabs_add(space, at, 0, label);
}

void util_setLibMode(int flag) { gUtil.libMode = flag; }
int util_isLibMode(void) { return gUtil.libMode; }

const char *util_libRelPath(const char *path) {
  if (!gUtil.libMode || path == nullptr || path[0] != '/') return path;
  if (gUtil.instDir == nullptr) {
    const char *d = zelinstdir(ZELINSTDIR_ORVIK);
    // A failed search is not remembered, so the next call asks again.
    if (d == nullptr) return path;
    size_t n = strlen(d);
    while (n > 1 && d[n - 1] == '/') n--;  // "/x/" and "/x" name the same directory
    gUtil.instDir = stringcache_prefix(d, (uint32_t)n);
    gUtil.instLen = (uint32_t)n;
  }
  // The directory must end at a component boundary: "<inst>/v10" is not
  // inside "<inst>/v1".
  if (strncmp(path, gUtil.instDir, gUtil.instLen) != 0) return path;
  const char *rest = path + gUtil.instLen;
  // The root directory is exempt from the boundary test: its single character is the slash itself,
  // so rest already stands on a name.
  if (*rest != '/' && *rest != 0 && !(gUtil.instLen == 1 && gUtil.instDir[0] == '/')) return path;
  while (*rest == '/') rest++;
  // With "/opt/v1" as the directory, "/opt/v1/inc/a.h" becomes "inc/a.h". The result points into
  // the caller's path, so it lives no longer than that.
  return rest;
}
