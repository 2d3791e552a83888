// The device model: family decoding, derived layout, queries and the register table.
#include "chip.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "chipinfo.h"
#include "freecache.h"
#include "osdep.h"
#include "registry.h"
#include "skiplist.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

/* Cached answers for the last record asked about; reset whenever a record's decoded
** part changes or goes away. */
static const ChipInfo *gChipCacheFor;
// These three values belong to the record in gChipCacheFor and mean nothing while that pointer is
// null. fillCache computes them together, and cachedAnswer hands them out.
static uint32_t gChipCommonTop, gChipGprSize, gChipBank0Lo;
// Holds the last base that chip_ivtBaseDefault computed. A record with an IVTBASE replaces it, and
// a record without one gets it back unchanged, so it is 0 until the first such record is asked
// about.
static uint32_t gChipIvtBaseLast;

/* Alias devices loaded for their register tables (kept for the run), and the
** names of the devices whose aliases are being followed. */
static Vector *gChipAliasDevices;
static Vector *gChipAliasChain;
/* The table being built, held here so that a report ending the run leaves it reachable. */
static SfrTable *gChipSfrBuilding;

/* ---- Helpers ---- */

static uint32_t archBits(const ChipInfo *ci) { return ci && ci->c_arch ? ci->c_arch->bits : 0; }
/* The NYX18 family: bits 128 to 1024 read as a number; NYX12/NYX14: 1 to 64. */
static int isNYX18(const ChipInfo *ci) { return archBits(ci) >= 128 && archBits(ci) <= 1024; }
// The range test expects one family bit per device. A null record or an unset architecture reads
// as 0 and belongs to neither family, so callers that branch on both tests do nothing for it.
static int isNYX(const ChipInfo *ci) { return archBits(ci) >= 1 && archBits(ci) <= 64; }
static int hasBits(const ChipInfo *ci, uint32_t mask) { return (archBits(ci) & mask) != 0; }

// Shifting a 64-bit value by 64 or more is undefined in C++, so such exponents give 0. Callers
// that subtract 1 then get all ones, and deriveGprBanks treats the 0 as a full address space.
static uint64_t pow2(uint64_t n) { return n < 64 ? (uint64_t)1 << n : 0; }

// A range of 0 to 0 is how a zeroed record says "not given", so a range covering just address 0
// cannot be told from a missing one.
static int rangeSet(const DiscreteRange *r) { return r->lo != 0 || r->hi != 0; }
// Both ends belong to the range, as everywhere in this file: 0x20 to 0x6F holds 0x50 addresses.
static int inRange(const DiscreteRange *r, uint32_t addr) { return r->lo <= addr && addr <= r->hi; }

static DiscreteRange *rangeAt(const Vector *v, uint32_t i) {
  return i < vec_size(v) ? (DiscreteRange *)vec_elementAt(v, i) : nullptr;
}

// Creates the list on first use, which is why the vector is passed by address. Each range is a
// heap block of its own that the vector owns until freeWithItems releases it.
static void appendRange(Vector **v, uint32_t lo, uint32_t hi) {
  if (*v == nullptr) *v = vec_new();
  DiscreteRange *r = (DiscreteRange *)mem_alloc(sizeof(DiscreteRange));
  r->lo = lo;
  r->hi = hi;
  vec_add(*v, r);
}

// For ranges embedded in the record or held in a vector. They are not part of a linked list, so
// next is cleared.
static void setRange(DiscreteRange *r, uint32_t lo, uint32_t hi) {
  r->lo = lo;
  r->hi = hi;
  r->next = nullptr;
}

/* Frees a vector together with the heap blocks it holds. */
static void freeWithItems(Vector *v) {
  for (uint32_t i = 0; i < vec_size(v); i++) free(vec_elementAt(v, i));
  vec_destroy(v);
}

// The reader's current position, used in the reports below. An empty string stands in when no file
// is open, so that the text can be formatted.
static const char *fileName(void) { return gChipinfoFile ? gChipinfoFile : ""; }
static int lineNumber(void) { return (int)gChipinfoLine; }

// Strict parse of a whole field: null, empty text, signs, blanks and trailing characters all fail,
// and *out is written only on success. With base 16 both "F8" and "0xF8" give 248.
static int parseNumber(const char *s, int base, uint32_t *out) {
  if (s == nullptr) return 0;
  // The prefix is skipped only when a hexadecimal digit follows it. A bare "0x" therefore stays
  // whole and fails below at the 'x'.
  if (base == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && isxdigit((unsigned char)s[2])) s += 2;
  if (*s == '\0') return 0;
  uint64_t v = 0;
  for (; *s; s++) {
    int c = (unsigned char)*s;
    int d = isdigit(c) ? c - '0' : (base == 16 && isxdigit(c)) ? tolower(c) - 'a' + 10 : -1;
    if (d < 0) return 0;
    v = v * (uint64_t)base + (uint64_t)d;
    // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication and the
    // 64-bit product cannot overflow, however long the text is.
    if (v > 0xFFFFFFFFu) return 0;
  }
  *out = (uint32_t)v;
  return 1;
}

/* The comma-separated fields of a value, kept as they are (empty ones included). */
static Vector *commaFields(const char *value) {
  // "a,,b" gives three fields and an empty value gives one empty field, so a caller can tell a
  // missing field from an empty one by the count. The texts come from the string cache, so callers
  // destroy just the vector.
  Vector *v = vec_new();
  const char *p = value;
  for (;;) {
    const char *c = strchr(p, ',');
    size_t n = c ? (size_t)(c - p) : strlen(p);
    vec_add(v, stringcache_prefix(p, (uint32_t)n));
    if (c == nullptr) return v;
    p = c + 1;
  }
}

/* ---- Stores ---- */

void chip_setNumberKey(ChipInfo *ci, uint32_t index, uint64_t value) {
  DB_ASSERT(ci != nullptr);
  DB_ASSERT(index < CHIPNUM_COUNT);
  if (ci == nullptr) return;
  ChipData *c = &ci->c_chip;
  uint32_t v32 = (uint32_t)value;
  // The two families keep the same key in different members, and a key that a family does not have
  // is dropped without a report. Values are narrowed here, so chip_numberLimit has to be applied
  // by whoever calls this with text from a file.
  if (isNYX18(ci)) {
    switch (index) {
    case CHIPNUM_RAMSIZE: c->ramsize = v32; break;
    // NYX18 keeps the last address rather than the size: a ROMSIZE of 0x10000 becomes 0xFFFF. The
    // test for 0 keeps the subtraction from wrapping. chip_deriveMemory replaces this value later.
    case CHIPNUM_ROMSIZE: c->romtop = value ? (uint32_t)(value - 1) : 0; break;
    case CHIPNUM_STACKDEPTH: c->stackdepth = v32; break;
    case CHIPNUM_PCBITS: c->pcbits = v32; break;
    case CHIPNUM_EEADRBITS: c->eeadrbits = v32; break;
    case CHIPNUM_BSRBITS: c->bsrbits = v32; break;
    default: break;
    }
  } else if (isNYX(ci)) {
    switch (index) {
    // Kept in 64 bits because a size of 0x100000000 is allowed and would become 0 in 32 bits.
    case CHIPNUM_ROMSIZE: c->romsize = value; break;
    case CHIPNUM_BANKS: c->banks = (uint8_t)value; break;
    case CHIPNUM_DATABANK: c->databank = value; break;
    case CHIPNUM_SPAREBIT: c->sparebit = (uint8_t)value; break;
    case CHIPNUM_OSCCAL: c->osccal = value; break;
    case CHIPNUM_OSCCON: c->osccon = value; break;
    case CHIPNUM_FLASH_READ: c->flash_read = v32; break;
    case CHIPNUM_FLASH_WRITE:
      c->flash_write = v32;
      // The write size serves as the erase size until one is given. The order of the two keys does
      // not matter: an earlier non-zero FLASH_ERASE is kept here, and a later one overwrites this
      // value.
      if (c->flash_erase == 0) c->flash_erase = v32;
      break;
    case CHIPNUM_FLASH_ERASE: c->flash_erase = v32; break;
    case CHIPNUM_STACKDEPTH: c->stackdepth = v32; break;
    case CHIPNUM_PAGESIZE: c->pagesize = v32; break;
    case CHIPNUM_BANKSIZE: c->banksize = v32; break;
    case CHIPNUM_LINEARBASE: c->linearbase = value; break;
    case CHIPNUM_PCBITS: c->pcbits = v32; break;
    case CHIPNUM_EEADRBITS: c->eeadrbits = v32; break;
    case CHIPNUM_BANKSELBITS: c->bankselbits = v32; break;
    default: break;
    }
  }
}

/* Limits of the number keys by family (keep in step with chip_setNumberKey).
** A bit count is bounded by what its derived size needs: a NYX18 ROM top of
** 2^(PCBITS+1) - 1 and a RAM of 2^BSRBITS pages of 256 bytes (BSR is one
** byte) within 32 bits; NYX12/NYX14 keep the bank count 2^BANKSELBITS in a
** byte and the ROM size 2^PCBITS within 32 bits; an EEPROM of 2^EEADRBITS
** bytes fits the address space. */
uint64_t chip_numberLimit(const ChipInfo *ci, uint32_t index) {
  if (isNYX18(ci)) {
    switch (index) {
    case CHIPNUM_RAMSIZE: case CHIPNUM_STACKDEPTH: return 0xFFFFFFFFu;
    // One more than a 32-bit value holds, since what gets stored is the size minus 1.
    case CHIPNUM_ROMSIZE: return 0x100000000ull;
    case CHIPNUM_PCBITS: return 31;
    case CHIPNUM_EEADRBITS: return 31;
    case CHIPNUM_BSRBITS: return 8;
    // No limit: the key either does not belong to the family or is kept at full width.
    default: return UINT64_MAX;
    }
  }
  if (isNYX(ci)) {
    switch (index) {
    case CHIPNUM_ROMSIZE: return 0x100000000ull;
    case CHIPNUM_BANKS: case CHIPNUM_SPAREBIT: return 0xFF;
    case CHIPNUM_FLASH_READ: case CHIPNUM_FLASH_WRITE: case CHIPNUM_FLASH_ERASE: case CHIPNUM_STACKDEPTH:
    case CHIPNUM_PAGESIZE: case CHIPNUM_BANKSIZE: case CHIPNUM_LINEARBASE:
      return 0xFFFFFFFFu;
    case CHIPNUM_PCBITS: return 32;
    case CHIPNUM_EEADRBITS: return 31;
    // 2^7 is 128 banks, which fits the one-byte count. 2^8 would be stored as 0.
    case CHIPNUM_BANKSELBITS: return 7;
    default: return UINT64_MAX;
    }
  }
  return UINT64_MAX;
}

/* The EEPROM derived from its start and EEADRBITS must end inside the
** address space, or its range would wrap below its start. */
static void checkEeprom(ChipInfo *ci) {
  const ChipData *c = &ci->c_chip;
  // The sum is made in 64 bits so that an overrun shows. A start of 0xFFFFFF00 with 8 address bits
  // ends at 0xFFFFFFFF and passes, while 9 bits give 0x1000000FF and fail. The condition on lo and
  // hi matches deriveEeprom, which later relies on this check for its 32-bit result.
  if (c->eeprom.lo != 0 && c->eeprom.hi != 0 && (uint64_t)c->eeprom.lo + pow2(c->eeadrbits) - 1 > 0xFFFFFFFFu)
    chipinfo_fail(ci, stringcache_printf("EEADRBITS value %X out of range", c->eeadrbits));
}

/* A single range that may be given once only; text names the 919 report. */
static void setOnce(ChipInfo *ci, DiscreteRange *r, uint32_t lo, uint32_t hi, const char *twice) {
  if (rangeSet(r)) chipinfo_fail(ci, twice);
  setRange(r, lo, hi);
}

// Stores one parsed range. The kind of member decides what a repeated key does: lists grow, plain
// single ranges take the last value, and the ones tested with rangeSet or setOnce report the
// repetition.
void chip_setRangeKey(ChipInfo *ci, uint32_t index, uint32_t lo, uint32_t hi) {
  DB_ASSERT(ci != nullptr);
  DB_ASSERT(index < CHIPRANGE_COUNT);
  if (ci == nullptr) return;
  ChipData *c = &ci->c_chip;
  // Shared by both families, so it is handled before the family switches. Volatile ranges collect
  // in a linked list, unlike the vectors that appendRange fills, and chip_clearDecoded has to free
  // them differently.
  if (index == CHIPRANGE_VOLSFRS && (isNYX18(ci) || isNYX(ci))) {
    add_discrete_range(&c->volsfrs, lo, hi, 1);
    return;
  }
  // The end given here matters mainly as a sign that there is an EEPROM; deriveEeprom recomputes
  // it from the start and EEADRBITS.
  if (index == CHIPRANGE_EEPROM && (isNYX18(ci) || isNYX(ci))) {
    setRange(&c->eeprom, lo, hi);
    return;
  }
  if (isNYX18(ci)) {
    switch (index) {
    case CHIPRANGE_COMMON:
      // NYX18 has a single common range, while NYX12/NYX14 collect one per bank in common_list.
      // Code asking about common RAM must therefore pick the member by family, as chip_hasCommon
      // does.
      if (rangeSet(&c->common)) chipinfo_fail(ci, "Too many COMMON RAM ranges defined");
      if (lo > hi) chipinfo_fail(ci, "Invalid COMMON limits");
      setRange(&c->common, lo, hi);
      break;
    case CHIPRANGE_PYLON2RAM: appendRange(&c->debugger_ram, lo, hi); break;
    case CHIPRANGE_PYLON2ROM: appendRange(&c->debugger_rom, lo, hi); break;
    case CHIPRANGE_FROSTLINEROM: appendRange(&c->emulator_rom, lo, hi); break;
    case CHIPRANGE_FROSTLINERAM: appendRange(&c->emulator_ram, lo, hi); break;
    case CHIPRANGE_GPRBANKS: appendRange(&c->gprbanks, lo, hi); break;
    case CHIPRANGE_SFRBANKS: appendRange(&c->sfrbanks, lo, hi); break;
    // Counts as present only when lo is below hi. It then decides the ROM top in both
    // chip_deriveMemory and chip_romTop.
    case CHIPRANGE_EXTMEM: setRange(&c->extmem, lo, hi); break;
    case CHIPRANGE_CFGMEM: setRange(&c->cfgmem, lo, hi); break;
    case CHIPRANGE_USERIDMEM: setRange(&c->useridmem, lo, hi); break;
    case CHIPRANGE_DEVIDMEM: setRange(&c->devidmem, lo, hi); break;
    case CHIPRANGE_SFRCOMMON:
      if (rangeSet(&c->sfrcommon)) chipinfo_fail(ci, "Too many SFRCOMMON RAM ranges defined");
      if (lo > hi) chipinfo_fail(ci, "Invalid SFRCOMMON limits");
      setRange(&c->sfrcommon, lo, hi);
      break;
    default: break;
    }
  } else if (isNYX(ci)) {
    switch (index) {
    case CHIPRANGE_RAMBANK:
      appendRange(&c->rambank_list, lo, hi);
      // Counts the ranges given in the description. The banks that chip_fillBanks appends to the
      // same list later do not change this count.
      c->rambank_count = (uint8_t)vec_size(c->rambank_list);
      break;
    case CHIPRANGE_COMMON: appendRange(&c->common_list, lo, hi); break;
    case CHIPRANGE_FLASHDATA: setRange(&c->flashdata, lo, hi); break;
    case CHIPRANGE_CONFIG: setOnce(ci, &c->config, lo, hi, "Too many CONFIG ranges defined"); break;
    case CHIPRANGE_IDLOC: setOnce(ci, &c->idloc, lo, hi, "Too many IDLOC ranges defined"); break;
    default: break;
    }
  }
}

// The cache is matched by the record's address alone, so it must be dropped whenever that record's
// decoded part changes. Otherwise a changed record, or a new one at the same address, would get
// old answers.
static void resetCaches(const ChipInfo *ci) {
  if (gChipCacheFor == ci) gChipCacheFor = nullptr;
}

// Releases what the decoded part owns and zeroes it, leaving the rest of the record, such as its
// name and alias, untouched. The list members differ in kind: vectors own their ranges, volsfrs is
// a linked list, and the interrupt tables are single blocks.
void chip_clearDecoded(ChipInfo *ci) {
  if (ci == nullptr) return;
  ChipData *c = &ci->c_chip;
  freeWithItems(c->debugger_ram);
  freeWithItems(c->debugger_rom);
  freeWithItems(c->emulator_ram);
  freeWithItems(c->emulator_rom);
  freeWithItems(c->gprbanks);
  freeWithItems(c->sfrbanks);
  freeWithItems(c->rambank_list);
  freeWithItems(c->common_list);
  free_discrete_ranges(c->volsfrs);
  // The sources are separate heap blocks inside the vector, so they go first, then the vector,
  // then the table that points to it.
  if (c->nyx1x.intsrcs != nullptr) {
    freeWithItems(c->nyx1x.intsrcs->int_srcs);
    free(c->nyx1x.intsrcs);
  }
  free(c->nyx1x.ivtbase);
  free(c->nyx1x.intstat);
  free(c->nyx1x.ivtenable);
  // A borrowed table belongs to an alias device in gChipAliasDevices. Freeing it here would leave
  // that device, and other records sharing it, with a dangling pointer.
  if (!c->sfrtab_borrowed) sfrtab_free(c->sfrtab);
  // Also clears sfrtab_borrowed and sets the pointers to null, so the record can be decoded again
  // without freeing anything twice.
  memset(c, 0, sizeof *c);
  resetCaches(ci);
}

/* ---- Family decoding ---- */

/* Index of text among names (case counts), or -1; null text gives absent. */
static int choice(const char *text, const char *const *names, int count) {
  // strcmp needs a text, so the callers test for a missing key before they come here.
  for (int i = 0; i < count; i++)
    if (strcmp(text, names[i]) == 0) return i;
  return -1;
}

// Decodes the text keys of a NYX12/NYX14 device, then checks how often each key occurs. Range and
// number keys must already have been stored, since checkEeprom at the end reads them.
void chip_decodeNyx1x(ChipInfo *ci) {
  ChipData *c = &ci->c_chip;
  const char *v = chip_keyValue(ci, "PROCID");
  c->procid = v ? stringcache_add(v) : nullptr;

  static const char *const flashTypes[] = {"READ", "READWRITE_1", "READWRITE_A", "READWRITE_B"};
  v = chip_keyValue(ci, "FLASHTYPE");
  // Three outcomes share this member: 240 when the key is missing or empty, 0 to 3 for the
  // position in flashTypes, and 255 set before the report of an unknown text.
  if (v == nullptr || *v == '\0') {
    c->flashtype = 240;
  } else {
    int i = choice(v, flashTypes, 4);
    c->flashtype = i < 0 ? 255 : (uint32_t)i;
    if (i < 0) chipinfo_fail(ci, "Unknown FLASHTYPE");
  }
  static const char *const oscHow[] = {"RETLW", "CALWORD"};
  v = chip_keyValue(ci, "OSCHOW");
  if (v != nullptr) {
    int i = choice(v, oscHow, 2);
    if (i < 0) chipinfo_fail(ci, "Unknown OSCHOW");
    // Stored as the position plus 1, so that 0 in the zeroed record keeps meaning "not given":
    // RETLW is 1 and CALWORD is 2. The order of the names in the array is therefore part of the
    // encoding.
    c->oschow = (uint32_t)i + 1;
  }
  static const char *const eeInts[] = {"EEREG_INT", "NVMREG_INT"};
  v = chip_keyValue(ci, "EEPROMINT");
  if (v != nullptr) {
    int i = choice(v, eeInts, 2);
    if (i < 0) chipinfo_fail(ci, "Unknown register interface");
    // Encoded like OSCHOW: EEREG_INT is 1, NVMREG_INT is 2, and 0 means the key is missing.
    c->eepromint = (uint32_t)i + 1;
  }

  static const char *const required[] = {"ROMSIZE", "BANKS", "BANKSIZE", "PAGESIZE", "STACKDEPTH", "PCBITS",
                                         "BANKSELBITS"};
  // The two numbers are the least and the greatest count of occurrences, and the null pointer ends
  // the list of key names.
  for (const char *k : required) chip_checkKeys(ci, 1, 1, k, (const char *)nullptr);
  // One RAMBANK is enough, since chip_fillBanks repeats the pattern for the other banks.
  chip_checkKeys(ci, 1, CHIP_ANY_COUNT, "RAMBANK", (const char *)nullptr);
  static const char *const optional[] = {"COMMON", "EEPROM", "DATABANK", "SPAREBIT", "OSCCAL", "OSCCON",
                                         "EEADRBITS", "FLASH_READ", "FLASH_WRITE", "FLASH_ERASE", "FLASHDATA"};
  for (const char *k : optional) chip_checkKeys(ci, 0, 1, k, (const char *)nullptr);
  // The linear base is mandatory for the families whose addresses chip_linearToBanked converts,
  // and forbidden for the others.
  if (hasBits(ci, ARCH_NYX14E | ARCH_NYX14EX))
    chip_checkKeys(ci, 1, 1, "LINEARBASE", (const char *)nullptr);
  else
    chip_checkKeys(ci, 0, 0, "LINEARBASE", (const char *)nullptr);
  checkEeprom(ci);
}

// The NYX18 counterpart of chip_decodeNyx1x. It also expects the range and number keys to be in
// place, because the EEPROM range decides below whether EEADRBITS is required.
void chip_decodeNyx18(ChipInfo *ci) {
  ChipData *c = &ci->c_chip;
  const char *v = chip_keyValue(ci, "PROCID");
  c->procid = v ? stringcache_add(v) : nullptr;
  v = chip_keyValue(ci, "ERRATA");
  c->errata = v ? stringcache_add(v) : nullptr;
  v = chip_keyValue(ci, "FAMILY");
  c->family = v ? stringcache_add(v) : nullptr;
  v = chip_keyValue(ci, "PLIB");
  // A number rather than a yes or no text: "1" turns it on, while "0" and text without a leading
  // number leave it off.
  c->plib = v != nullptr && strtol(v, nullptr, 10) != 0;

  c->flash_write = 0;
  c->flash_erase = 0;
  // The erase size comes first and the write size second, both hexadecimal: "40,20" means 64 to
  // erase and 32 to write. Further fields are ignored.
  v = chip_keyValue(ci, "FLASH_EW");
  if (v != nullptr) {
    Vector *f = commaFields(v);
    uint32_t erase, write;
    // The && chain stops at the first failure, so erase and write may be unset when ok is 0. They
    // are read only after the report below has ruled that out.
    int ok = vec_size(f) >= 2 && parseNumber((const char *)vec_elementAt(f, 0), 16, &erase) &&
             parseNumber((const char *)vec_elementAt(f, 1), 16, &write);
    vec_destroy(f);
    if (!ok) chipinfo_fatal(1016, "s", "FLASH_EW", fileName(), lineNumber());
    c->flash_erase = erase;
    c->flash_write = write;
  }

  static const char *const required[] = {"RAMSIZE", "ROMSIZE", "COMMON", "SFRCOMMON", "GPRBANKS", "SFRBANKS",
                                         "CFGMEM", "PCBITS", "BSRBITS"};
  for (const char *k : required) chip_checkKeys(ci, 1, 1, k, (const char *)nullptr);
  static const char *const optional[] = {"USERIDMEM", "DEVIDMEM", "EEPROM", "EXTMEM"};
  for (const char *k : optional) chip_checkKeys(ci, 0, 1, k, (const char *)nullptr);
  // The condition serves as the minimum count: with an EEPROM range the key is required once,
  // without one it may be left out. deriveEeprom could not compute the end of the range without
  // it.
  chip_checkKeys(ci, c->eeprom.lo != 0 && c->eeprom.hi != 0, 1, "EEADRBITS", (const char *)nullptr);

  // Devices that give no STACKDEPTH, or give 0, get 31 levels.
  if (c->stackdepth == 0) c->stackdepth = 31;
  checkEeprom(ci);
}

// Reads INTSRC values of the form "name,number" or "name,number,description" into a vector indexed
// by the interrupt number. Numbers that no row names stay as gaps, which intSrc reports as null.
static void decodeIntSrcs(ChipInfo *ci) {
  Vector *values = chip_keyValues(ci, "INTSRC");
  if (vec_size(values) == 0) {
    // A missing table ends the run only for devices with vectored interrupts. For others intsrcs
    // stays null and chip_maxIntSrc answers 0xFFFFFFFF.
    if (hasBits(ci, ARCH_NYX18V)) chipinfo_fatal(1015, "INTSRC", fileName(), lineNumber());
    return;
  }
  // int_max and isrc_description are not initialised in this function, so it depends on mem_alloc
  // handing out zeroed blocks.
  ChipIntSrcs *t = (ChipIntSrcs *)mem_alloc(sizeof(ChipIntSrcs));
  t->int_srcs = vec_new();
  // Attached to the record before the rows are read, so that a report in the middle of the loop
  // leaves the table reachable from the device.
  ci->c_chip.nyx1x.intsrcs = t;
  for (uint32_t i = 0; i < vec_size(values); i++) {
    const char *value = (const char *)vec_elementAt(values, i);
    const char *c1 = strchr(value, ',');
    if (c1 == nullptr) chipinfo_fatal(1016, "(s)", "INTSRC", fileName(), lineNumber());
    const char *c2 = strchr(c1 + 1, ',');
    // Without a second comma the number runs to the end of the value; with one it is cut there so
    // that the description does not reach parseNumber.
    const char *numText = c2 ? stringcache_prefix(c1 + 1, (uint32_t)(c2 - c1 - 1)) : stringcache_add(c1 + 1);
    uint32_t number;
    /* Sources index a vector, so a number must be a plausible table index. */
    if (!parseNumber(numText, 10, &number) || number > 0xFFFF)
      chipinfo_fatal(1021, "INTSRC", fileName(), lineNumber());
    ChipIntSrc *src = (ChipIntSrc *)mem_alloc(sizeof(ChipIntSrc));
    src->isrc_name = stringcache_prefix(value, (uint32_t)(c1 - value));
    src->isrc_number = number;
    // Descriptions are written with '*' in place of blanks, so "a*b" is stored as "a b". An empty
    // description is treated like a missing one.
    if (c2 != nullptr && c2[1] != '\0') src->isrc_description = stringcache_translate(c2 + 1, "*", " ");
    // If the number was already taken, the earlier source is released and the later row takes its
    // slot. Dropping this line would leak the first block.
    free(vec_elementAt(t->int_srcs, number));
    vec_setAt(t->int_srcs, src, number);
    if (number > t->int_max) t->int_max = number;
    DB_TRACEF("%s %u %s", src->isrc_name, number, src->isrc_description ? src->isrc_description : "<n/a>");
  }
}

/* The value of a key that devices with vectored interrupts must have; null
** (for other devices only) when it is missing. */
static const char *vectoredKey(ChipInfo *ci, const char *key) {
  // The test on ARCH_NYX18V makes one key mandatory for one group and optional for the rest, so
  // the three decoders below just return on null.
  const char *v = chip_keyValue(ci, key);
  if (v == nullptr && hasBits(ci, ARCH_NYX18V)) chipinfo_fatal(1015, key, fileName(), lineNumber());
  return v;
}

static void decodeIntStat(ChipInfo *ci) {
  const char *v = vectoredKey(ci, "INTSTAT");
  if (v == nullptr) return;
  Vector *f = commaFields(v);
  ChipIntStat st;
  // The fields are address (hexadecimal), m and n (both decimal), and there must be exactly three.
  // They are parsed into a local first, so nothing is allocated when the value is malformed.
  int ok = vec_size(f) == 3 && parseNumber((const char *)vec_elementAt(f, 0), 16, &st.ist_address) &&
           parseNumber((const char *)vec_elementAt(f, 1), 10, &st.ist_m) &&
           parseNumber((const char *)vec_elementAt(f, 2), 10, &st.ist_n);
  vec_destroy(f);
  if (!ok) chipinfo_fatal(1016, "(s)", "INTSTAT", fileName(), lineNumber());
  ChipIntStat *p = (ChipIntStat *)mem_alloc(sizeof(ChipIntStat));
  *p = st;
  ci->c_chip.nyx1x.intstat = p;
  DB_TRACEF("INTSTAT %X<%u,%u>", p->ist_address, p->ist_n, p->ist_m);
}

static void decodeIvtBase(ChipInfo *ci) {
  const char *v = vectoredKey(ci, "IVTBASE");
  if (v == nullptr) return;
  Vector *f = commaFields(v);
  uint32_t n[6];
  int ok = 1;
  // Reads three pairs of address and reset value, low, high and upper, all hexadecimal. The loop
  // stops at the first missing or malformed field, and fields after the sixth are ignored.
  for (uint32_t i = 0; ok && i < 6; i++) ok = i < vec_size(f) && parseNumber((const char *)vec_elementAt(f, i), 16, &n[i]);
  vec_destroy(f);
  if (!ok) chipinfo_fatal(1016, "(s)", "IVTBASE", fileName(), lineNumber());
  ChipIvtBase *b = (ChipIvtBase *)mem_alloc(sizeof(ChipIvtBase));
  b->ivt_lo = n[0];
  b->ivt_loReset = n[1];
  b->ivt_hi = n[2];
  b->ivt_hiReset = n[3];
  b->ivt_up = n[4];
  b->ivt_upReset = n[5];
  // Must come before the trace line, because chip_ivtBaseDefault reads the reset values through
  // the record.
  ci->c_chip.nyx1x.ivtbase = b;
  DB_TRACEF("IVTBASE %X,%X,%X (%X)", b->ivt_lo, b->ivt_hi, b->ivt_up, chip_ivtBaseDefault(ci));
}

static void decodeIvtEnable(ChipInfo *ci) {
  const char *v = vectoredKey(ci, "IVTENABLE");
  if (v == nullptr) return;
  // The value is "name,bit" with a decimal bit number. A missing comma, an empty second field and
  // a non-numeric one get separate reports.
  const char *comma = strchr(v, ',');
  if (comma == nullptr) chipinfo_fatal(1016, "(s)", "IVTENABLE", fileName(), lineNumber());
  if (comma[1] == '\0') chipinfo_fatal(1016, "", "IVTENABLE", fileName(), lineNumber());
  uint32_t bit;
  if (!parseNumber(comma + 1, 10, &bit)) chipinfo_fatal(1021, "IVTENABLE", fileName(), lineNumber());
  ChipIvtEnable *e = (ChipIvtEnable *)mem_alloc(sizeof(ChipIvtEnable));
  e->ive_name = stringcache_prefix(v, (uint32_t)(comma - v));
  e->ive_bit = bit;
  ci->c_chip.nyx1x.ivtenable = e;
  DB_TRACEF("IVTENABLE %s = %u", e->ive_name, e->ive_bit);
}

// Entry point after a device's keys have been read: it decodes and checks the family's keys, then
// the interrupt keys common to all devices. The architecture must already be set, since the family
// tests depend on it, and layout derivation is left to chip_deriveMemory.
void nyx1x_chip_post(ChipInfo *ci) {
  DB_ASSERT(ci != nullptr);
  if (ci == nullptr) return;
  DB_TRACEF("nyx1x_chip_post: %s", ci->c_name ? ci->c_name : "");
  if (isNYX(ci))
    chip_decodeNyx1x(ci);
  else if (isNYX18(ci))
    chip_decodeNyx18(ci);
  decodeIntSrcs(ci);
  decodeIntStat(ci);
  decodeIvtBase(ci);
  decodeIvtEnable(ci);
  resetCaches(ci);
}

/* ---- Derived layout ---- */

void chip_fillBanks(Vector *list, uint32_t bankCount, uint32_t banksize) {
  // Extends a list to bankCount banks by repeating the pattern of the given ranges. With a bank
  // size of 0x80, the single range 0x20 to 0x6F and four banks, it appends 0xA0 to 0xEF, 0x120 to
  // 0x16F and 0x1A0 to 0x1EF.
  uint32_t n = vec_size(list);
  // Returning on an empty list does more than avoid work: list is a local copy of the pointer, so
  // a vector newly created by appendRange would be lost to the caller.
  if (n == 0 || banksize == 0) return;
  uint32_t listed = n, chunkLo = 0xFFFFFFFFu, chunkHi = 0;
  for (uint32_t i = 0; i < n; i++) {
    const DiscreteRange *r = rangeAt(list, i);
    uint32_t bank = r->lo / banksize;
    // Filling starts after the highest bank that any range mentions, or after as many banks as
    // there are ranges, whichever is greater. Given banks are thus not overwritten or added twice.
    if (bank + 1 > listed) listed = bank + 1;
    // Offsets within the bank where the range starts. The smallest and the largest offset over all
    // ranges form the pattern for the added banks.
    uint32_t lo = r->lo - bank * banksize, hi = r->hi - bank * banksize;
    if (lo < chunkLo) chunkLo = lo;
    if (hi > chunkHi) chunkHi = hi;
  }
  // A 64-bit counter keeps both the product with banksize and the comparison with a bank count
  // near 2^32 from wrapping.
  for (uint64_t b = listed; b < bankCount; b++) {
    uint64_t base = b * banksize;
    appendRange(&list, (uint32_t)(base + chunkLo), (uint32_t)(base + chunkHi));
  }
}

static void deriveEeprom(ChipData *c) {
  // A start of 0xF000 with 8 address bits gives an end of 0xF0FF. The end from the description is
  // replaced, and a device without an EEPROM is left alone.
  if (c->eeprom.lo != 0 && c->eeprom.hi != 0) c->eeprom.hi = (uint32_t)(c->eeprom.lo + pow2(c->eeadrbits) - 1);
}

/* The general-purpose banks: every 256-byte page of the data space, less the
** common RAM, the common SFRs and the banked SFRs. */
static void deriveGprBanks(ChipData *c) {
  // With BSRBITS 4 the data space is 16 pages, 4096 bytes. A product of 0 or one beyond 32 bits is
  // taken as the full 4 GB space, so that top - 1 below remains a valid last address.
  uint64_t top = pow2(c->bsrbits) * 256;
  if (top == 0 || top > 0x100000000ull) top = 0x100000000ull;
  DiscreteRange *all = nullptr, *cut = nullptr;
  // Cutting both the whole space and the excluded ranges at 256-byte boundaries keeps each
  // remaining piece within one page, that is, within one bank.
  add_discrete_range_split(&all, 0, (uint32_t)(top - 1), 256, 0);
  if (rangeSet(&c->common)) add_discrete_range_split(&cut, c->common.lo, c->common.hi, 256, 0);
  if (rangeSet(&c->sfrcommon)) add_discrete_range_split(&cut, c->sfrcommon.lo, c->sfrcommon.hi, 256, 0);
  for (uint32_t i = 0; i < vec_size(c->sfrbanks); i++) {
    const DiscreteRange *r = rangeAt(c->sfrbanks, i);
    add_discrete_range_split(&cut, r->lo, r->hi, 256, 0);
  }
  DiscreteRange *pieces = subtract_discrete_ranges(all, cut);
  uint32_t i = 0;
  for (const DiscreteRange *p = pieces; p; p = p->next, i++) {
    // Ranges already given as GPRBANKS are overwritten in place with the computed pieces, and
    // further pieces are appended. With common RAM at 0 to 0x5F, the first entry becomes 0x60 to
    // 0xFF.
    DiscreteRange *r = rangeAt(c->gprbanks, i);
    if (r != nullptr)
      setRange(r, p->lo, p->hi);
    else
      appendRange(&c->gprbanks, p->lo, p->hi);
  }
  // The bounds have been copied into gprbanks, so the three working lists can go.
  free_discrete_ranges(all);
  free_discrete_ranges(cut);
  free_discrete_ranges(pieces);
}

// Computes sizes and complete bank lists from the bit counts, replacing sizes given directly. It
// needs the stored keys, and the checks of nyx1x_chip_post should have passed, because the
// arithmetic here relies on those limits.
void chip_deriveMemory(ChipInfo *ci) {
  DB_ASSERT(ci != nullptr);
  if (ci == nullptr) return;
  ChipData *c = &ci->c_chip;
  if (isNYX(ci)) {
    // PCBITS decides, whatever ROMSIZE said: 12 bits give 4096. On baseline devices a
    // configuration range inside that space lowers the size further, so with the range starting at
    // 0xFFF it becomes 0xFFE.
    c->romsize = pow2(c->pcbits);
    if (chip_isBaseline(ci) && c->config.lo != 0 && (uint64_t)c->config.lo - 1 < c->romsize)
      c->romsize = (uint64_t)c->config.lo - 1;
    deriveEeprom(c);
    uint64_t count = pow2(c->bankselbits);
    if (count > 0xFFFFFFFFu) count = 0xFFFFFFFFu;
    // For these two families the common ranges are kept as given. For the others they are repeated
    // per bank, which lets chip_bankGprTop and chip_linearRanges look them up by bank number.
    if (!chip_isNYX12E(ci) && !chip_isNYX12IE(ci)) chip_fillBanks(c->common_list, (uint32_t)count, c->banksize);
    chip_fillBanks(c->rambank_list, (uint32_t)count, c->banksize);
    // Fits the byte as long as BANKSELBITS respects the limit of 7 from chip_numberLimit. This
    // value replaces a BANKS key.
    c->banks = (uint8_t)count;
  } else if (isNYX18(ci)) {
    /* The top is the last address, as a given ROMSIZE makes it. */
    c->romtop = c->extmem.lo < c->extmem.hi ? c->extmem.hi : (uint32_t)(pow2((uint64_t)c->pcbits + 1) - 1);
    deriveEeprom(c);
    // The size of the same space that deriveGprBanks carves up: BSRBITS 4 gives 4096, replacing a
    // given RAMSIZE.
    c->ramsize = (uint32_t)(pow2(c->bsrbits) * 256);
    deriveGprBanks(c);
  }
  resetCaches(ci);
}

/* ---- Finding description files ---- */

const char *chip_iniPath(const char *name) {
  // The name becomes part of a path, so it is checked before anything is built from it. The search
  // then goes from a file of the device's own, under ini and directly in the data directory, to a
  // shared file for the family.
  if (name == nullptr || !chipinfo_isSafeName(name)) return nullptr;
  const char *dat = reg_instdir(REG_DAT);
  if (dat == nullptr) return nullptr;
  const char *file = stringcache_printf("%s.ini", stringcache_lower(name));
  const char *p = stringcache_printf("%s/ini/%s", dat, file);
  if (osdep_fileExists(p)) return p;
  p = stringcache_printf("%s/%s", dat, file);
  if (osdep_fileExists(p)) return p;
  // An optional "nyx" in either case is skipped, so "NYX18X" and "18X" both lead to nyxc-18.ini,
  // and a name that does not continue with "18" leads to nyxc.ini.
  const char *tail = strncasecmp(name, "nyx", 3) == 0 ? name + 3 : name;
  p = stringcache_printf("%s/%s", dat, strncmp(tail, "18", 2) == 0 ? "nyxc-18.ini" : "nyxc.ini");
  return osdep_fileExists(p) ? p : nullptr;
}

const char *chip_alias_INI_path(ChipInfo *ci) {
  if (ci == nullptr || ci->c_alias == nullptr) {
    DB_TRACEF("chip_alias_INI_path: %s has no alias", ci && ci->c_name ? ci->c_name : "");
    return nullptr;
  }
  /* The file the device came from first: a device file named by path may
  ** hold its alias itself; then the installed files, then a file beside it. */
  const char *p = nullptr;
  if (ci->c_file != nullptr && chipinfo_isSafeName(ci->c_alias) && osdep_fileExists(ci->c_file)) {
    /* The reader's position names the device's own lines in later reports. */
    const char *file = gChipinfoFile;
    uint32_t line = gChipinfoLine;
    // Read just to learn whether this file describes the alias too. The result is dropped again,
    // and aliasTable loads the device properly from the path returned here.
    ChipInfo *a = chipinfo_readChip(ci->c_file, ci->c_alias);
    if (a != nullptr) p = ci->c_file;
    chip_free(a);
    gChipinfoFile = file;
    gChipinfoLine = line;
  }
  if (p == nullptr) p = chip_iniPath(ci->c_alias);
  if (p == nullptr && chipinfo_isSafeName(ci->c_alias)) {
    // The last resort is a file named after the alias in the device file's own directory, with the
    // current directory standing in when there is none.
    const char *dir = stringcache_dirname(ci->c_file);
    if (dir == nullptr) dir = ".";
    p = stringcache_printf("%s/%s.ini", dir, stringcache_lower(ci->c_alias));
    if (!osdep_fileExists(p)) p = nullptr;
  }
  if (p != nullptr)
    DB_TRACEF("chip_alias_INI_path: %s", p);
  else
    DB_TRACEF("chip_alias_INI_path: cannot find %s", ci->c_alias);
  return p;
}

/* ---- Family tests ---- */

int chip_isNYX12(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX12); }
int chip_isNYX12E(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX12E); }
int chip_isNYX12IE(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX12IE); }
int chip_isNYX14(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX14); }
int chip_isNYX14E(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX14E); }
int chip_isNYX14EX(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX14EX); }
int chip_isBaseline(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX12 | ARCH_NYX12E | ARCH_NYX12IE); }
// The narrower tests matter because related families differ in layout and interrupts. A null
// record answers 0 in each of these functions, through archBits.
int chip_isEBaseline(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX12E | ARCH_NYX12IE); }
int chip_isMidrange(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX14 | ARCH_NYX14E | ARCH_NYX14EX); }
int chip_isEMidrange(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX14E | ARCH_NYX14EX); }
int chip_isNyx18OrEMidrange(const ChipInfo *ci) { return isNYX18(ci) || chip_isEMidrange(ci); }
int chip_supportsIVT(const ChipInfo *ci) { return hasBits(ci, ARCH_NYX18V); }
// The mask holds every bit except the two baseline families without interrupts, so NYX12IE counts
// as having them although chip_isBaseline includes it.
int chip_hasInterrupts(const ChipInfo *ci) { return isNYX18(ci) || hasBits(ci, ~(uint32_t)(ARCH_NYX12 | ARCH_NYX12E)); }

/* ---- Memory queries ---- */

uint32_t chip_romTop(const ChipInfo *ci) {
  DB_ASSERT(ci != nullptr);
  if (ci == nullptr) return 0;
  const ChipData *c = &ci->c_chip;
  // romsize is a 64-bit size, so a full 2^32 space gives 0xFFFFFFFF here.
  if (isNYX(ci)) return (uint32_t)(c->romsize - 1);
  // Makes the same choice as chip_deriveMemory, so a device with external memory gets the same
  // answer before and after derivation.
  return c->extmem.lo < c->extmem.hi ? c->extmem.hi : c->romtop;
}

int chip_hasExtMem(const ChipInfo *ci) { return isNYX18(ci) && ci->c_chip.extmem.lo < ci->c_chip.extmem.hi; }
// Both ends must be non-zero, which is the same condition under which deriveEeprom and checkEeprom
// act on the range.
int chip_hasEeprom(const ChipInfo *ci) { return ci != nullptr && ci->c_chip.eeprom.lo != 0 && ci->c_chip.eeprom.hi != 0; }
int chip_inEeprom(const ChipInfo *ci, uint32_t addr) { return chip_hasEeprom(ci) && inRange(&ci->c_chip.eeprom, addr); }

uint32_t chip_eepromSize(const ChipInfo *ci) {
  // The end is inclusive, hence the 1: 0xF000 to 0xF0FF is 0x100 bytes.
  return chip_hasEeprom(ci) ? ci->c_chip.eeprom.hi + 1 - ci->c_chip.eeprom.lo : 0;
}

int chip_hasCommon(const ChipInfo *ci) {
  if (isNYX(ci)) return vec_size(ci->c_chip.common_list) > 0;
  if (isNYX18(ci)) return rangeSet(&ci->c_chip.common);
  return 0;
}

int chip_hasIdLocs(const ChipInfo *ci) {
  if (isNYX18(ci)) return rangeSet(&ci->c_chip.useridmem);
  if (isNYX(ci)) return rangeSet(&ci->c_chip.idloc);
  return 0;
}

int chip_inIdLocs(const ChipInfo *ci, uint32_t addr) {
  // Also rules out a null record and an unknown family, so the choice in the next line can take
  // "not NYX18" to mean NYX12/NYX14.
  if (!chip_hasIdLocs(ci)) return 0;
  return inRange(isNYX18(ci) ? &ci->c_chip.useridmem : &ci->c_chip.idloc, addr);
}

int chip_hasConfigRange(const ChipInfo *ci) {
  // NYX18 needs a range of more than one address, while NYX12/NYX14 accept a single configuration
  // word with lo equal to hi.
  if (isNYX18(ci)) return ci->c_chip.cfgmem.lo < ci->c_chip.cfgmem.hi;
  if (isNYX(ci)) return rangeSet(&ci->c_chip.config);
  return 0;
}

int chip_inConfigRange(const ChipInfo *ci, uint32_t addr) {
  if (!chip_hasConfigRange(ci)) return 0;
  return inRange(isNYX18(ci) ? &ci->c_chip.cfgmem : &ci->c_chip.config, addr);
}

int chip_inCommon(const ChipInfo *ci, uint32_t addr) {
  // The rangeSet test keeps address 0 from matching a range that was not given and is still 0 to
  // 0.
  return isNYX18(ci) && rangeSet(&ci->c_chip.common) && inRange(&ci->c_chip.common, addr);
}

int chip_inSfrCommon(const ChipInfo *ci, uint32_t addr) {
  return isNYX18(ci) && rangeSet(&ci->c_chip.sfrcommon) && inRange(&ci->c_chip.sfrcommon, addr);
}

int chip_inFirstSfrCommon(const ChipInfo *ci, uint32_t addr) { return isNYX18(ci) && inRange(&ci->c_chip.sfrcommon, addr); }
int chip_inAccessRam(const ChipInfo *ci, uint32_t addr) { return chip_inCommon(ci, addr) || chip_inSfrCommon(ci, addr); }
// NYX18 banks are 256 bytes, so the bank is the address without its low byte: 0xF60 lies in bank
// 0xF.
uint32_t chip_commonBank(const ChipInfo *ci) { return ci ? ci->c_chip.common.lo >> 8 : 0; }
uint32_t chip_sfrCommonBank(const ChipInfo *ci) { return ci ? ci->c_chip.sfrcommon.lo >> 8 : 0; }

int chip_nameHasJ(const ChipInfo *ci) {
  return isNYX18(ci) && ci->c_name != nullptr && strchr(ci->c_name, 'J') != nullptr;
}

/* ---- Banks and linear memory ---- */

static uint32_t bankSize(const ChipInfo *ci) { return ci ? ci->c_chip.banksize : 0; }

// With a bank size of 0x80, address 0x1A5 is in bank 3, and chip_bankBaseOf gives 0x180 for it.
// Without a bank size the answer is 0 rather than a division by zero.
uint32_t chip_bankOf(const ChipInfo *ci, uint32_t addr) { return bankSize(ci) ? addr / bankSize(ci) : 0; }
uint32_t chip_bankBase(const ChipInfo *ci, uint32_t n) { return bankSize(ci) * n; }
uint32_t chip_bankBaseOf(const ChipInfo *ci, uint32_t addr) { return bankSize(ci) * chip_bankOf(ci, addr); }

// The position in the list serves as the bank number, which holds while the list has one range per
// bank in ascending order.
uint32_t chip_bankLo(const ChipInfo *ci, uint32_t n) {
  const DiscreteRange *r = ci ? rangeAt(ci->c_chip.rambank_list, n) : nullptr;
  return r ? r->lo : 0;
}

// The last general-purpose address of a bank is the one just below its common range, so common RAM
// at 0x70 gives 0x6F. A bank without an entry in common_list gives 0.
uint32_t chip_bankGprTop(const ChipInfo *ci, uint32_t n) {
  const DiscreteRange *r = ci ? rangeAt(ci->c_chip.common_list, n) : nullptr;
  return r ? r->lo - 1 : 0;
}

static void fillCache(const ChipInfo *ci) {
  // Only the pointer is compared, not the contents, so any new code that changes rambank_list or
  // common_list must call resetCaches.
  if (ci == gChipCacheFor) return;
  const ChipData *c = &ci->c_chip;
  gChipCommonTop = 0;
  for (uint32_t i = 0; i < vec_size(c->common_list); i++)
    if (rangeAt(c->common_list, i)->hi > gChipCommonTop) gChipCommonTop = rangeAt(c->common_list, i)->hi;
  const DiscreteRange *bank0 = rangeAt(c->rambank_list, 0), *common0 = rangeAt(c->common_list, 0);
  int emid = chip_isEMidrange(ci);
  gChipBank0Lo = emid && bank0 ? bank0->lo : 0;
  // The distance from the start of bank 0 to its common range is what linear memory takes from
  // each bank: 0x20 and 0x70 give 0x50 bytes. It stays 0 outside the enhanced midrange families,
  // which chip_linearToBanked tests before dividing.
  gChipGprSize = emid && bank0 && common0 ? common0->lo - bank0->lo : 0;
  gChipCacheFor = ci;
}

/* One of the cached answers for ci (0 without a record). */
static uint32_t cachedAnswer(const ChipInfo *ci, const uint32_t *answer) {
  // Takes the address of the cached variable, not its value: the caller's argument is evaluated
  // before fillCache runs, so passing the value would return the previous record's answer.
  DB_ASSERT(ci != nullptr);
  if (ci == nullptr) return 0;
  fillCache(ci);
  return *answer;
}

uint32_t chip_commonTop(const ChipInfo *ci) { return cachedAnswer(ci, &gChipCommonTop); }

uint32_t chip_commonTopBank(const ChipInfo *ci) { return chip_bankOf(ci, chip_commonTop(ci)); }

uint32_t chip_bankSelectMask(const ChipInfo *ci) {
  if (!hasBits(ci, ARCH_NYX12E | ARCH_NYX12IE | ARCH_NYX14E | ARCH_NYX14EX)) return 0;
  uint32_t mask = 0;
  // Collects every bit that occurs in a valid bank number: 32 banks give 0x1F, and 3 banks give 3.
  for (uint32_t b = 0; b < ci->c_chip.banks; b++) mask |= b;
  return mask;
}

uint32_t chip_bankGprSize(const ChipInfo *ci) { return cachedAnswer(ci, &gChipGprSize); }
uint32_t chip_bank0Lo(const ChipInfo *ci) { return cachedAnswer(ci, &gChipBank0Lo); }

uint32_t chip_linearToBanked(const ChipInfo *ci, uint32_t addr) {
  if (!chip_isEMidrange(ci)) return addr;
  uint32_t g = chip_bankGprSize(ci), b0 = chip_bank0Lo(ci);
  if (g == 0) return addr;
  /* Below the linear base an address is not a linear one: it stays as it is. */
  if (addr < ci->c_chip.linearbase) return addr;
  uint32_t off = addr - (uint32_t)ci->c_chip.linearbase;
  // The quotient is the bank and the remainder the offset above its first general-purpose byte.
  // With a linear base of 0x2000, 0x50 bytes per bank, a bank size of 0x80 and a bank start of
  // 0x20, address 0x2055 has offset 0x55 and becomes 0x80 + 5 + 0x20 = 0xA5.
  return (off / g) * ci->c_chip.banksize + off % g + b0;
}

uint32_t chip_bankedToLinear(const ChipInfo *ci, uint32_t addr) {
  if (!chip_isEMidrange(ci)) return addr;
  uint32_t s = ci->c_chip.banksize, g = chip_bankGprSize(ci), b0 = chip_bank0Lo(ci);
  uint32_t k = s ? addr / s : 0;
  // The inverse for general-purpose addresses: with the same layout 0xA5 is in bank 1 and gives
  // 0xA5 + 0x2000 + 0x50 - 0x20 - 0x80 = 0x2055. Unsigned arithmetic lets the order of additions
  // and subtractions pass through wrapped values without harm.
  return addr + (uint32_t)ci->c_chip.linearbase + g * k - b0 - k * s;
}

// Splits an object in linear memory into its banked pieces. The vector is returned even when it is
// empty, and both it and the ranges in it belong to the caller. With the layout above, 0x20 bytes
// at 0x2040 give 0x60 to 0x6F and 0xA0 to 0xAF.
Vector *chip_linearRanges(const ChipInfo *ci, uint32_t addr, int32_t size) {
  Vector *v = vec_new();
  if (ci == nullptr || size <= 0 || ci->c_chip.banksize == 0) return v;
  const ChipData *c = &ci->c_chip;
  if (addr >= c->linearbase) addr = chip_linearToBanked(ci, addr);
  uint32_t left = (uint32_t)size;
  /* Each step moves to the next bank's list entry, so the walk ends with the list. */
  for (uint32_t steps = 0; left > 0 && steps <= vec_size(c->rambank_list); steps++) {
    uint32_t k = addr / c->banksize;
    const DiscreteRange *common = rangeAt(c->common_list, k);
    // Usable memory ends where the bank's common range begins, or at the end of the bank when it
    // has none. The value is 64 bits wide so that the end of the last bank can lie just past the
    // address space.
    uint64_t end = common ? common->lo : (uint64_t)(k + 1) * c->banksize;
    // An address already inside the common range has no room, so nothing is added for it and the
    // walk goes on at the next bank.
    uint32_t room = end > addr ? (uint32_t)(end - addr) : 0;
    uint32_t taken = room < left ? room : left;
    if (taken > 0) {
      appendRange(&v, addr, addr + taken - 1);
      left -= taken;
    }
    const DiscreteRange *next = rangeAt(c->rambank_list, k + 1);
    // There are no more banks: the result then covers less than size, and a caller that needs it
    // all must add up the pieces.
    if (next == nullptr) break;
    addr = next->lo;
  }
  return v;
}

/* ---- Interrupts ---- */

static ChipIntSrc *intSrc(const ChipInfo *ci, uint32_t n) {
  const ChipIntSrcs *t = ci ? ci->c_chip.nyx1x.intsrcs : nullptr;
  // Null covers a device without a table, a number past its end and a gap between numbers alike.
  return t && n < vec_size(t->int_srcs) ? (ChipIntSrc *)vec_elementAt(t->int_srcs, n) : nullptr;
}

uint32_t chip_maxIntSrc(const ChipInfo *ci) {
  const ChipIntSrcs *t = ci ? ci->c_chip.nyx1x.intsrcs : nullptr;
  // Without a table the answer is the largest 32-bit value, not 0, because 0 is a valid highest
  // number. A loop up to the result must rule this case out first.
  return t ? t->int_max : 0xFFFFFFFFu;
}

int chip_hasIntSrc(const ChipInfo *ci, uint32_t n) { return intSrc(ci, n) != nullptr; }

const char *chip_intSrcName(const ChipInfo *ci, uint32_t n) {
  const ChipIntSrc *s = intSrc(ci, n);
  return s ? s->isrc_name : nullptr;
}

uint32_t chip_ivtBaseDefault(const ChipInfo *ci) {
  const ChipIvtBase *b = ci ? ci->c_chip.nyx1x.ivtbase : nullptr;
  // Joins the low bytes of the three reset values: 0x08, 0x10 and 0x02 for low, high and upper
  // give 0x021008.
  if (b != nullptr) gChipIvtBaseLast = (b->ivt_loReset & 0xFF) | (b->ivt_hiReset & 0xFF) << 8 | (b->ivt_upReset & 0xFF) << 16;
  return gChipIvtBaseLast;
}

uint32_t chip_intVectorBase(const ChipInfo *ci) {
  // Devices without a vector table use fixed addresses: 8 for NYX18, 0 for NYX12 and NYX12E, and 4
  // for whatever remains, NYX12IE included.
  if (isNYX18(ci)) return chip_supportsIVT(ci) ? chip_ivtBaseDefault(ci) : 8;
  return hasBits(ci, ARCH_NYX12 | ARCH_NYX12E) ? 0 : 4;
}

uint32_t chip_vectorKind(const ChipInfo *ci, uint32_t kind) {
  // NYX18 gives 2 whatever the kind. Otherwise kind 0 gives 3, kinds 1 to 3 give 2, and anything
  // above gives 0.
  if (isNYX18(ci)) return 2;
  if (kind == 0) return 3;
  return kind <= 3 ? 2 : 0;
}

/* ---- Special-function registers ---- */

static uint32_t nameHashNoCase(const void *key) {
  uint32_t h = 0;
  const char *p = (const char *)key;
  // Lowercasing makes names that nameCompareNoCase calls equal hash alike, which a lookup needs.
  // The loop also takes in the terminating zero, doubling the sum once more: "ab" goes 97, 292,
  // 584.
  do h = 2 * h + (uint32_t)(signed char)tolower((unsigned char)*p); while (*p++);
  return h;
}

static int nameCompareNoCase(const void *a, const void *b) { return strcasecmp((const char *)a, (const char *)b); }
static int nameCompare(const void *a, const void *b) { return strcmp((const char *)a, (const char *)b); }
static const char *nameText(const void *key) { return (const char *)key; }
// The number itself is the key, carried in a pointer that must not be dereferenced. The address
// table is therefore created without hash, compare and text functions.
static const void *addrKey(uint32_t addr) { return (const void *)(uintptr_t)addr; }

// A register enters two indexes and the list. The list is the owner, and sfrtab_free releases
// registers through it, so a register must be added here once; further names go into sfrsNameTab
// alone.
void sfrtab_add(SfrTable *tab, ChipSfr *sfr) {
  skiplist_insert(tab->sfrsNameTab, sfr->sfr_name, sfr);
  skiplist_insert(tab->sfrsAddrTab, addrKey(sfr->sfr_address), sfr);
  vec_add(tab->sfrsList, sfr);
}

static int freeFieldVector(void *ctx, void *key, void *value) {
  freeWithItems((Vector *)value);
  return 0;
}

// Each object has one owner: registers belong to sfrsList, and fields to the per-name vectors in
// fldsNameTab. Aliases, kids and a register's own field index merely refer to things, so just
// their containers are destroyed.
void sfrtab_free(SfrTable *tab) {
  if (tab == nullptr) return;
  for (uint32_t i = 0; i < vec_size(tab->sfrsList); i++) {
    ChipSfr *s = (ChipSfr *)vec_elementAt(tab->sfrsList, i);
    vec_destroy(s->sfr_aliases);
    vec_destroy(s->sfr_kids);
    if (s->sfr_fields) skiplist_destroy(s->sfr_fields);
    free(s);
  }
  // Has to come before fldsNameTab is destroyed, since the fields are reachable only through it by
  // now.
  skiplist_walk(tab->fldsNameTab, nullptr, freeFieldVector);
  skiplist_destroy(tab->sfrsNameTab);
  skiplist_destroy(tab->sfrsAddrTab);
  skiplist_destroy(tab->fldsNameTab);
  vec_destroy(tab->sfrsList);
  free(tab);
}

static SfrTable *newSfrTable(void) {
  SfrTable *t = (SfrTable *)mem_alloc(sizeof(SfrTable));
  // Register names are looked up without regard to case, while field names must match exactly.
  // Each hash function has to stay paired with its comparison.
  t->sfrsNameTab = skiplist_new(nameHashNoCase, nameCompareNoCase, nameText);
  t->sfrsAddrTab = skiplist_new(nullptr, nullptr, nullptr);
  t->fldsNameTab = skiplist_new(skiplist_hashString, nameCompare, nameText);
  t->sfrsList = vec_new();
  return t;
}

// Builds the registers from "name,address,width" rows with a hexadecimal address and a decimal
// width. Row order carries meaning: a row is compared with the one before it to find aliases and
// joined registers.
static void addRegisters(ChipInfo *ci, SfrTable *t, Vector *values) {
  ChipSfr *prev = nullptr, *wide = nullptr;
  uint32_t joined = 0;
  DB_TRACEF("Process SFRs");
  for (uint32_t i = 0; i < vec_size(values); i++) {
    const char *value = (const char *)vec_elementAt(values, i);
    DB_TRACEF("%s", value);
    Vector *f = stringcache_split(value, ",");
    uint32_t count = vec_size(f);
    const char *name = (const char *)vec_elementAt(f, 0);
    const char *addrText = (const char *)vec_elementAt(f, 1), *widthText = (const char *)vec_elementAt(f, 2);
    // The field texts outlive the vector, because they come from the string cache. Destroying it
    // before the checks means a report leaves nothing behind.
    vec_destroy(f);
    if (count < 3) chipinfo_fatal(1016, "(s)", "SFR", fileName(), lineNumber());
    uint32_t addr, width;
    if (!parseNumber(addrText, 16, &addr))
      chipinfo_fatal(1021, stringcache_printf("SFR (%s) address (%s)", name, addrText), fileName(), lineNumber());
    if (!parseNumber(widthText, 10, &width))
      chipinfo_fatal(1021, stringcache_printf("SFR (%s) bit-width (%s)", name, widthText), fileName(), lineNumber());
    // The same address and width as the previous row make this another name for that register. No
    // new object is made, and looking up either name gives the same ChipSfr.
    if (prev != nullptr && addr == prev->sfr_address && width == prev->sfr_width) {
      if (prev->sfr_aliases == nullptr) prev->sfr_aliases = vec_new();
      vec_add(prev->sfr_aliases, name);
      skiplist_insert(t->sfrsNameTab, name, prev);
      continue;
    }
    ChipSfr *s = (ChipSfr *)mem_alloc(sizeof(ChipSfr));
    s->sfr_name = name;
    s->sfr_address = addr;
    s->sfr_width = width;
    // A narrower register at the address of a wider one starts a join. The rows W,4,16 then L,4,8
    // then H,5,8 make L and H the kids of W, with joined going from 8 to 16.
    if (prev != nullptr && addr == prev->sfr_address && prev->sfr_width > width) {
      wide = prev;
      wide->sfr_kids = vec_new();
      vec_add(wide->sfr_kids, s);
      s->sfr_parent = wide;
      joined = width;
    } else if (wide != nullptr) {
      // Following rows keep joining while their bits still fit. Once the wide register is full,
      // the next row ends the join and stands alone.
      if (joined + width <= wide->sfr_width) {
        vec_add(wide->sfr_kids, s);
        s->sfr_parent = wide;
        joined += width;
      } else {
        wide = nullptr;
      }
    }
    // Kids are added like other registers, so both the wide register and its first kid are entered
    // under the same address.
    sfrtab_add(t, s);
    prev = s;
  }
}

// Adds the "name,address,position,width" rows. Registers must all be in the table by now, since
// each field finds its owner by address.
static void addFields(ChipInfo *ci, SfrTable *t, Vector *values) {
  DB_TRACEF("Process SFRFLDs");
  for (uint32_t i = 0; i < vec_size(values); i++) {
    const char *value = (const char *)vec_elementAt(values, i);
    DB_TRACEF("%s", value);
    Vector *f = stringcache_split(value, ",");
    uint32_t count = vec_size(f);
    const char *name = (const char *)vec_elementAt(f, 0);
    const char *texts[3] = {(const char *)vec_elementAt(f, 1), (const char *)vec_elementAt(f, 2),
                            (const char *)vec_elementAt(f, 3)};
    vec_destroy(f);
    if (count < 4) chipinfo_fatal(1016, "(s)", "SFRFLD", fileName(), lineNumber());
    static const char *const what[3] = {"address", "bit-position", "bit-width"};
    uint32_t n[3];
    for (int k = 0; k < 3; k++)
      if (!parseNumber(texts[k], k == 0 ? 16 : 10, &n[k]))
        chipinfo_fatal(1021, stringcache_printf("SFRFLD (%s) %s (%s)", name, what[k], texts[k]), fileName(),
                       lineNumber());
    uint32_t addr = n[0], pos = n[1], width = n[2];
    ChipSfr *owner = (ChipSfr *)skiplist_lookup(t->sfrsAddrTab, addrKey(addr));
    if (owner == nullptr)
      chipinfo_fail(ci, stringcache_printf("SFRFLD (%s) at address %X outside every SFR", name, addr));
    // The code from here on uses owner, so it counts on the report above not returning. In a
    // joined register the first kid has the same address as the whole, and the field is given to
    // that kid.
    if (vec_size(owner->sfr_kids) > 0) owner = (ChipSfr *)vec_elementAt(owner->sfr_kids, 0);
    // A width of 3 at position 4 gives 7 << 4 = 0x70. Widths and positions of 64 or more are
    // handled apart to avoid undefined shifts, and bits above 31 are cut off.
    uint64_t bits = width >= 64 ? ~(uint64_t)0 : pow2(width) - 1;
    uint32_t mask = (uint32_t)(pos >= 64 ? 0 : bits << pos);
    ChipSfrField *old = owner->sfr_fields ? (ChipSfrField *)skiplist_lookup(owner->sfr_fields, name) : nullptr;
    // An exact repetition of a row is skipped. The same name in the same register with another
    // position or width ends the run, whereas equal names in different registers are fine.
    if (old != nullptr) {
      if (old->fld_address == addr && old->fld_owner == owner && old->fld_position == pos && old->fld_width == width &&
          strcmp(old->fld_name, name) == 0)
        continue;
      chipinfo_fatal(919, stringcache_printf("invalid duplicate SFRFLD (%s)", name), fileName(), lineNumber());
    }
    ChipSfrField *fld = (ChipSfrField *)mem_alloc(sizeof(ChipSfrField));
    fld->fld_owner = owner;
    fld->fld_name = name;
    fld->fld_position = pos;
    fld->fld_width = width;
    fld->fld_address = addr;
    fld->fld_mask = mask;
    if (owner->sfr_fields == nullptr) owner->sfr_fields = skiplist_new(skiplist_hashString, nameCompare, nameText);
    skiplist_insert(owner->sfr_fields, name, fld);
    // Fields of the same name in different registers share one vector, in row order. That vector
    // owns them, while sfr_fields above just indexes them.
    Vector *same = (Vector *)skiplist_lookup(t->fldsNameTab, name);
    if (same == nullptr) {
      same = vec_new();
      skiplist_insert(t->fldsNameTab, name, same);
    }
    vec_add(same, fld);
  }
}

static int inAliasChain(const char *name) {
  for (uint32_t i = 0; i < vec_size(gChipAliasChain); i++)
    if (strcasecmp((const char *)vec_elementAt(gChipAliasChain, i), name) == 0) return 1;
  return 0;
}

/* The table of the alias device, which is loaded and kept for the run. */
static SfrTable *aliasTable(ChipInfo *ci, const char *path) {
  if (gChipAliasChain == nullptr) gChipAliasChain = vec_new();
  if (gChipAliasDevices == nullptr) gChipAliasDevices = vec_new();
  // Pushed before the alias is loaded and popped after its table is complete, so the chain holds
  // exactly the devices whose aliases are being followed.
  vec_add(gChipAliasChain, stringcache_add(ci->c_name ? ci->c_name : ""));
  ChipInfo *a = chip_load(path, ci->c_alias);
  // Recorded before the circularity test, so the device remains reachable if the report below ends
  // the run.
  vec_add(gChipAliasDevices, a);
  if (inAliasChain(a->c_name)) {
    /* An alias that leads back to a device on the way would be followed forever. */
    const char *chain = nullptr;
    for (uint32_t i = 0; i < vec_size(gChipAliasChain); i++) {
      const char *n = (const char *)vec_elementAt(gChipAliasChain, i);
      chain = chain ? stringcache_printf("%s -> %s", chain, n) : n;
    }
    chipinfo_fatal(919, stringcache_printf("circular ALIAS (%s -> %s)", chain, a->c_name), fileName(), lineNumber());
  }
  // May come back to this function when the alias has an alias of its own, which is what the chain
  // guards against. A table that is already there is reused.
  if (a->c_chip.sfrtab == nullptr) a->c_chip.sfrtab = make_sfrtab(a);
  vec_pop(gChipAliasChain);
  return a->c_chip.sfrtab;
}

// Returns the table without storing it; callers put it into c_chip.sfrtab. With an alias that can
// be found the alias's table is used and the device's own rows are not read. An alias whose file
// is not found falls through to those rows.
SfrTable *make_sfrtab(ChipInfo *ci) {
  DB_ASSERT(ci != nullptr);
  if (ci->c_alias != nullptr) {
    if (!chipinfo_isSafeName(ci->c_alias)) chipinfo_fatal(922, ci->c_alias, ci->c_file ? ci->c_file : "");
    const char *path = chip_alias_INI_path(ci);
    if (path != nullptr) {
      SfrTable *t = aliasTable(ci, path);
      // Tells chip_clearDecoded that the table has another owner. It must be set wherever a table
      // from aliasTable ends up in a record.
      ci->c_chip.sfrtab_borrowed = 1;
      return t;
    }
  }
  Vector *sfrs = chip_keyValues(ci, "SFR"), *flds = chip_keyValues(ci, "SFRFLD");
  if (vec_size(sfrs) == 0) chipinfo_fatal(1015, "SFR", fileName(), lineNumber());
  if (vec_size(flds) == 0) chipinfo_fatal(1015, "SFRFLD", fileName(), lineNumber());
  SfrTable *t = newSfrTable();
  gChipSfrBuilding = t;
  // Registers go first, because addFields looks up owners by address and treats an unknown address
  // as an error.
  addRegisters(ci, t, sfrs);
  addFields(ci, t, flds);
  gChipSfrBuilding = nullptr;
  return t;
}

static SfrTable *sfrTable(ChipInfo *ci) {
  DB_ASSERT(ci != nullptr);
  if (ci == nullptr) return nullptr;
  // Built on the first question and kept, so a device whose registers nobody asks about needs no
  // SFR rows. A malformed row is consequently reported at the first lookup.
  if (ci->c_chip.sfrtab == nullptr) ci->c_chip.sfrtab = make_sfrtab(ci);
  return ci->c_chip.sfrtab;
}

ChipSfr *chip_findSfr(ChipInfo *ci, const char *name) {
  SfrTable *t = sfrTable(ci);
  return t && name ? (ChipSfr *)skiplist_lookup(t->sfrsNameTab, name) : nullptr;
}

// The vector belongs to the table and must not be freed or changed by the caller. Null means that
// no register has a field of that name.
Vector *chip_findFields(ChipInfo *ci, const char *name) {
  SfrTable *t = sfrTable(ci);
  return t && name ? (Vector *)skiplist_lookup(t->fldsNameTab, name) : nullptr;
}

ChipSfrField *chip_findField(ChipInfo *ci, const char *name) {
  Vector *v = chip_findFields(ci, name);
  // With several registers sharing the name, this is the field from the earliest row. Callers who
  // care which register is meant should use sfr_findField.
  return vec_size(v) > 0 ? (ChipSfrField *)vec_elementAt(v, 0) : nullptr;
}

ChipSfrField *sfr_findField(const ChipSfr *sfr, const char *name) {
  if (sfr == nullptr || sfr->sfr_fields == nullptr || name == nullptr) return nullptr;
  return (ChipSfrField *)skiplist_lookup(sfr->sfr_fields, name);
}

// The wide register of a join has kids, and each part points back through sfr_parent, so these two
// tests tell the roles apart. An ordinary register answers 0 to both.
int sfr_isJoined(const ChipSfr *sfr) { return sfr != nullptr && sfr->sfr_kids != nullptr; }
int sfr_isJoinedChild(const ChipSfr *sfr) { return sfr != nullptr && sfr->sfr_parent != nullptr; }

int sfr_sameJoin(const ChipSfr *a, const ChipSfr *b) {
  return a == b || a == nullptr || b == nullptr || a->sfr_kids == b->sfr_kids;
}
