// nyx18_memory: spaces, classes and physical pieces of NYX18 device memory.
#include "nyx18_memory.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "driver.h"
#include "freecache.h"
#include "hash.h"
#include "lists.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Models the device's memory as spaces whose classes overlay the same addresses, and keeps a map
// from each physical kind to the classes that cover it. An address range is split into pieces by
// kind, and each piece is then added to the total or used list of every class mapped to its kind.
// nyx18mem_build must come first, since it creates the classes and the map; the range and code
// offset options do nothing before it. nyx18mem_prune belongs after the ranges are added, as it
// drops classes that have no total. All of this state lives in gMem until nyx18mem_reset.
static struct {
  HashTable *classTab;      /* class name -> MemoryClass, 37 buckets */
  Vector *phy2class;        /* kind -> Vector of MemoryClass, in class-table order */
  DiscreteRange romRange;   /* the ROM range of kind 3; absent (0, 0) until a code offset */
  // Lowest program address not yet reserved by a code offset: 0 at first, then the last accepted
  // offset, capped at romtop.
  uint32_t romLow;
  uint64_t codeOffset;
  // Build and prune may each run once between resets; the assertions in them check these marks.
  int built, pruned;
} gMem;

void nyx18mem_reset(void) {
  if (gMem.classTab) hash_destroy(gMem.classTab);
  if (gMem.phy2class) {
    // Kinds that no class covers are null slots in the map.
    for (uint32_t i = 0; i < vec_size(gMem.phy2class); i++)
      if (vec_elementAt(gMem.phy2class, i)) vec_destroy((Vector *)vec_elementAt(gMem.phy2class, i));
    vec_destroy(gMem.phy2class);
  }
  memset(&gMem, 0, sizeof gMem);
}

uint32_t nyx18mem_romLow(void) { return gMem.romLow; }
uint64_t nyx18mem_codeOffset(void) { return gMem.codeOffset; }

// An existing space is returned unchanged, so nyx18mem_addConfigSpace may run before
// nyx18mem_build without a second config space being made.
static MemorySpace *space(const char *name, uint32_t number, uint32_t unit, const char *description) {
  MemorySpace *s = find_memory_space(co.spaces, name);
  if (s) return s;
  MemorySpace tmpl = {name, number, description, nullptr, unit, nullptr, 0, 0, {0, 0}};
  return add_memory_space(&co.spaces, &tmpl);
}

void nyx18mem_addConfigSpace(void) { space("config", 4, 3, "Configuration bits"); }

// The kind is the index, so the vector is first padded with nulls: mapping kind 5 in an empty map
// creates slots 0 to 5 and fills only the last.
static void mapKind(uint32_t kind, MemoryClass *c) {
  while (vec_size(gMem.phy2class) <= kind) vec_add(gMem.phy2class, nullptr);
  Vector *v = (Vector *)vec_elementAt(gMem.phy2class, kind);
  if (!v) {
    v = vec_new();
    vec_setAt(gMem.phy2class, v, kind);
  }
  vec_add(v, c);
}

static MemoryClass *newClass(MemorySpace *s, const char *name, uint64_t attribute, uint32_t boundary) {
  MemoryClass *c = add_class(s, stringcache_add(name), UNIT_BYTE, 0, 0, attribute);
  // The boundary is kept in period, from where nyx18mem_applyRanges passes it on with each range.
  c->period = boundary;
  hash_insert(gMem.classTab, c->name, c);
  return c;
}

static uint32_t bankCount(void) { return 1u << co.chip->c_chip.bsrbits; }

static void mapBanks(MemoryClass *c) {
  for (uint32_t n = 0; n < bankCount(); n++) mapKind(PHYS_BANK + n, c);
}

void nyx18mem_build(void) {
  DB_ASSERT(!gMem.built);
  gMem.built = 1;
  gMem.classTab = hash_new(37, hash_string, hash_stringCompare);
  gMem.phy2class = vec_new();
  MemorySpace *code = space("code", 0, 2, "Program space"), *data = space("data", 1, 2, "Data space");
  const char *progClasses[] = {"CODE", "CONST", "SMALLCONST", "MEDIUMCONST"};
  // In the order of progClasses; CODE gets the 0x4000 boundary only on devices with errata bit 0
  // set.
  const uint32_t progBoundary[] = {(co.errata & 1) ? 0x4000u : 0u, 0, 0x100, 0x10000};
  for (int i = 0; i < 4; i++) {
    MemoryClass *c = newClass(code, progClasses[i], 0, progBoundary[i]);
    mapKind(PHYS_ROM, c);
    mapKind(PHYS_EXTROM, c);
  }
  // FARRAM is a class of the code space, yet its pieces come from data ranges: nyx18mem_splitRange
  // yields this kind only for space 1.
  mapKind(PHYS_FARRAM, newClass(code, "FARRAM", 4, 0));
  mapKind(PHYS_COMMON, newClass(data, "COMRAM", 8, 0));
  MemoryClass *c = newClass(data, "ABS1", 0, 0);
  mapBanks(c);
  mapKind(PHYS_COMMON, c);
  c = newClass(data, "BIGRAM", 0, 0);
  mapKind(PHYS_COMMON, c);
  mapBanks(c);
  mapBanks(newClass(data, "RAM", 0, 0x100));
  static const uint64_t bankAttr[] = {0x8000, 0x10000, 0x20000, 0x40000};
  // Each bank is a kind of its own, so a piece in bank 2 reaches ABS1, BIGRAM, RAM and BANK2. Only
  // the first four banks carry an attribute.
  for (uint32_t n = 0; n < bankCount(); n++)
    mapKind(PHYS_BANK + n, newClass(data, stringcache_printf("BANK%u", n), n < 4 ? bankAttr[n] : 0, 0x100));
  mapKind(PHYS_SFR, newClass(data, "SFR", 0, 0x100));
  MemorySpace *eedata = space("eedata", 3, 2, "EEPROM space");
  MemorySpace *idloc = space("idloc", 5, 2, "ID Location space");
  MemorySpace *config = space("config", 4, 3, "Configuration bits");
  mapKind(PHYS_CONFIG, newClass(config, "CONFIG", 0, 0));
  mapKind(PHYS_IDLOC, newClass(idloc, "IDLOC", 0, 0));
  mapKind(PHYS_EEPROM, newClass(eedata, "EEDATA", 0, 0));
}

// Searches the name table and not the spaces; nyx18mem_prune takes no entries out of that table.
MemoryClass *nyx18mem_findClass(const char *name) {
  DB_ASSERT(gMem.classTab != nullptr);
  return gMem.classTab ? (MemoryClass *)hash_lookup(gMem.classTab, name) : nullptr;
}

/* Moves the part of *remaining inside the device range into a piece of kind.
** The absent ROM range of kind 3 takes everything that remains. */
static void carve(Vector *pieces, DiscreteRange **remaining, uint32_t kind, const DiscreteRange *device) {
  if (!*remaining) return;
  if (device->lo == 0 && device->hi == 0) {
    if (kind != PHYS_ROM) return;
    RangePiece *p = (RangePiece *)mem_alloc(sizeof *p);
    *p = {kind, (*remaining)->lo, (*remaining)->hi};
    vec_add(pieces, p);
    free_discrete_ranges(*remaining);
    *remaining = nullptr;
    return;
  }
  DiscreteRange dev = {device->lo, device->hi, nullptr};
  DiscreteRange *in = intersect_discrete_ranges(*remaining, &dev);
  if (!in) return;
  RangePiece *p = (RangePiece *)mem_alloc(sizeof *p);
  *p = {kind, in->lo, in->hi};
  vec_add(pieces, p);
  // The rest is computed before the two lists it is made from are freed. Later carves see only
  // this rest, so an address goes to the first kind that claims it.
  DiscreteRange *rest = subtract_discrete_ranges(*remaining, in);
  free_discrete_ranges(*remaining);
  free_discrete_ranges(in);
  *remaining = rest;
}

static void carveList(Vector *pieces, DiscreteRange **remaining, Vector *ranges, int banks) {
  for (uint32_t i = 0; ranges && i < vec_size(ranges); i++) {
    const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(ranges, i);
    // The bank number is the start address divided by 0x100, so a bank 0 range that begins at
    // 0x60, above the common RAM, still counts as bank 0.
    carve(pieces, remaining, banks ? (uint32_t)(PHYS_BANK + (r->lo >> 8)) : (uint32_t)PHYS_SFR, r);
  }
}

// The caller owns the vector and its pieces. Addresses that match no device range are dropped
// without a message as long as at least one piece was found.
Vector *nyx18mem_splitRange(uint32_t spaceNumber, uint32_t lo, uint32_t hi) {
  DB_ASSERT(spaceNumber <= 1);
  const ChipData &d = co.chip->c_chip;
  Vector *pieces = vec_new();
  DiscreteRange *remaining = nullptr;
  add_discrete_range(&remaining, lo, hi, 0);
  if (spaceNumber == 0) {
    carve(pieces, &remaining, PHYS_CONFIG, &d.cfgmem);
    carve(pieces, &remaining, PHYS_IDLOC, &d.useridmem);
    carve(pieces, &remaining, PHYS_EEPROM, &d.eeprom);
    // No class is mapped to this kind, so the piece is later ignored; carving it keeps the device
    // ID words from being counted as ROM.
    carve(pieces, &remaining, PHYS_DEVID, &d.devidmem);
    // While romRange is absent this takes what is left and the external ROM gets nothing. Once a
    // code offset has set it, addresses above romtop remain for the next carve.
    carve(pieces, &remaining, PHYS_ROM, &gMem.romRange);
    carve(pieces, &remaining, PHYS_EXTROM, &d.extmem);
  } else {
    carve(pieces, &remaining, PHYS_COMMON, &d.common);
    carveList(pieces, &remaining, d.gprbanks, 1);
    carveList(pieces, &remaining, d.sfrbanks, 0);
    carve(pieces, &remaining, PHYS_FARRAM, &d.extmem);
  }
  if (remaining && vec_size(pieces) == 0) {
    if (spaceNumber == 0)
      alert_msg(1411);
    else
      alert_fatal(1054);
  }
  free_discrete_ranges(remaining);
  return pieces;
}

void nyx18mem_applyRanges(Vector *pieces, int list) {
  DB_ASSERT(gMem.phy2class != nullptr);
  for (uint32_t i = 0; i < vec_size(pieces); i++) {
    const RangePiece *p = (const RangePiece *)vec_elementAt(pieces, i);
    Vector *classes = p->kind < vec_size(gMem.phy2class) ? (Vector *)vec_elementAt(gMem.phy2class, p->kind) : nullptr;
    for (uint32_t k = 0; classes && k < vec_size(classes); k++) {
      MemoryClass *c = (MemoryClass *)vec_elementAt(classes, k);
      add_class_range(c, list, p->lo, p->hi, c->period);
    }
  }
}

static void splitApplyFree(uint32_t spaceNumber, uint32_t lo, uint32_t hi, int list) {
  Vector *pieces = nyx18mem_splitRange(spaceNumber, lo, hi);
  nyx18mem_applyRanges(pieces, list);
  // The pieces can go at once, because only their numbers were passed to the classes.
  for (uint32_t i = 0; i < vec_size(pieces); i++) free(vec_elementAt(pieces, i));
  vec_destroy(pieces);
}

void nyx18mem_addRange(uint32_t s, uint32_t lo, uint32_t hi) { splitApplyFree(s, lo, hi, LIST_TOTAL); }
void nyx18mem_reserveRange(uint32_t s, uint32_t lo, uint32_t hi) { splitApplyFree(s, lo, hi, LIST_USED); }
void nyx18mem_addDeviceRange(uint32_t s, const DiscreteRange *r) { nyx18mem_addRange(s, r->lo, r->hi); }

void nyx18mem_prune(void) {
  DB_ASSERT(!gMem.pruned);
  DB_ASSERT(gMem.classTab != nullptr);
  gMem.pruned = 1;
  if (!gMem.classTab) return;
  Vector *classes = hash_values(gMem.classTab);
  for (uint32_t i = 0; i < vec_size(classes); i++) {
    MemoryClass *c = (MemoryClass *)vec_elementAt(classes, i);
    // The lookup skips a class that is no longer linked in its space, such as SFR after
    // target_trim_classes.
    if (c->total == nullptr && c->space && find_class(c->space, c->name) == c) space_unlink_class(c->space, c);
  }
  vec_destroy(classes);
  // Spaces are checked after the classes, since one can go only when its class list is empty. The
  // stack space is not named here and stays.
  const char *names[] = {"code", "data", "config", "idloc", "eedata"};
  for (const char *n : names) {
    MemorySpace *s = find_memory_space(co.spaces, n);
    if (s && s->classes == nullptr) space_list_remove(&co.spaces, s);
  }
}

/* ---------------------------------------------------------------- option hooks */

/* The range options do nothing but say so while a linker script places the
** program in the Vorn dialect. */
static int scriptInUse(const char *message) {
  if (!gMem.built) return 1;  /* no device model yet: nothing to place */
  if (!linker_script_given() || co.ccmode != CCMODE_VORN) return 0;
  if (message) alert_printf("%s", message);
  return 1;
}

void target_add_range_option(OptionRecord *record, uint64_t lo, uint64_t hi) {
  if (scriptInUse("RAM/ROM option ignored, linker script in use")) return;
  // Id 66 adds to program space and 67 to data space; target_range_option reserves in the same
  // spaces for these ids.
  if (record->o_id == 66) nyx18mem_addRange(0, (uint32_t)lo, (uint32_t)hi);
  else if (record->o_id == 67) nyx18mem_addRange(1, (uint32_t)lo, (uint32_t)hi);
}

void target_range_option(OptionRecord *record, uint64_t lo, uint64_t hi) {
  if (scriptInUse("RAM/ROM/serial/checksum option ignored, linker script in use")) return;
  uint32_t id = record->o_id;
  if (id == 67) {
    nyx18mem_reserveRange(1, (uint32_t)lo, (uint32_t)hi);
    return;
  }
  if (id != 66 && id != 69 && id != 70 && id != 1024) return;
  const ChipData &d = co.chip->c_chip;
  DiscreteRange *rest = nullptr;
  add_discrete_range(&rest, (uint32_t)lo, (uint32_t)hi, 0);
  // A reserved program range must not use up the configuration, user ID or device ID words, so
  // they are cut out first. That can split it: 0 to 0xFFF without 0x800 to 0x80F leaves 0 to 0x7FF
  // and 0x810 to 0xFFF, each reserved by its own call.
  const DiscreteRange *outside[] = {&d.cfgmem, &d.useridmem, &d.devidmem};
  for (const DiscreteRange *o : outside) {
    // A range of 0 to 0 means the device has none; subtracting it would wrongly free address 0
    // from the reservation.
    if (o->lo == 0 && o->hi == 0) continue;
    DiscreteRange one = {o->lo, o->hi, nullptr};
    DiscreteRange *next = subtract_discrete_ranges(rest, &one);
    free_discrete_ranges(rest);
    rest = next;
  }
  for (DiscreteRange *r = rest; r; r = r->next) nyx18mem_reserveRange(0, r->lo, r->hi);
  free_discrete_ranges(rest);
}

void target_codeoffset_option(OptionRecord *record, uint64_t value) {
  if (record->o_id != 1024 || !gMem.built) return;
  if (linker_script_given() && co.ccmode == CCMODE_VORN) {
    alert_msg(1472, "linker script in use");
    return;
  }
  uint32_t top = co.chip->c_chip.romtop;
  // Set even when the offset is then ignored, and before the reservation below, which splits its
  // range by it.
  gMem.romRange = {0, top, nullptr};
  /* An ignored offset keeps the vectors where the words below them are
  ** reserved: moving them lower would place the reset vector in reserved words. */
  if (value == 0 || value <= gMem.romLow) {
    alert_msg(1472, "duplicate or conflicting option");
    return;
  }
  // Reserves only the words added since the last offset: 0x800 reserves 0 to 0x7FF, and a
  // following 0x1000 reserves 0x800 to 0xFFF. A value of 0 was refused above, so value - 1 cannot
  // wrap.
  target_range_option(record, gMem.romLow, value - 1);
  gMem.codeOffset = value;
  gMem.romLow = value < top ? (uint32_t)value : top;
}
