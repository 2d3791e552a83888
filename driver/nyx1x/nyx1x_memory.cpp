// nyx1x_memory: classes of NYX12/NYX14 device memory and the range options.
#include "nyx1x_memory.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "alert.h"
#include "chipinfo.h"
#include "codegen.h"
#include "driver.h"
#include "freecache.h"
#include "lists.h"
#include "stringcache.h"
#include "vector.h"
#include "target.h"
#include "zeldebug.h"

/* Class flags: program, configuration, ID and EEPROM memory. */
enum : uint64_t { CLASS_ROM = 0x400000 };
// Bits of co.stack; target_trim_classes tests them to see whether the software stack can be in
// use.
enum : uint64_t { STACK_HYBRID = 2, STACK_SOFTWARE = 4 };

// The debug lists own their nodes: target_debug_range_key allocates them and nyx1xmem_reset frees
// them. codeStart only moves upwards between resets.
static struct {
  int memoryReserved, codeOffsetSet;
  uint64_t codeStart;
  DiscreteRange *debug[DEBUG_LISTS];
} gMem;

void nyx1xmem_reset(void) {
  // The lists must be freed before the memset wipes their heads. Pointers handed out earlier by
  // nyx1xmem_debugRanges are dead after this.
  for (DiscreteRange *l : gMem.debug) free_discrete_ranges(l);
  memset(&gMem, 0, sizeof gMem);
}

int nyx1xmem_memoryReserved(void) { return gMem.memoryReserved; }
int nyx1xmem_codeOffsetSet(void) { return gMem.codeOffsetSet; }
uint64_t nyx1xmem_codeStart(void) { return gMem.codeStart; }
// The list stays owned by this module. Null means either an index out of range or a list with no
// entries.
const DiscreteRange *nyx1xmem_debugRanges(uint32_t which) { return which < DEBUG_LISTS ? gMem.debug[which] : nullptr; }

int nyx1x_family(void) {
  // With no device or no architecture record the code becomes 0, which matches no case and ends in
  // the assertion below.
  uint32_t bits = co.chip && co.chip->c_arch ? co.chip->c_arch->bits : 0;
  switch (bits) {
    case ARCH_NYX12: case ARCH_NYX12E: case ARCH_NYX12IE: return FAMILY_BASELINE;
    case ARCH_NYX14: return FAMILY_MIDRANGE;
    case ARCH_NYX14E: case ARCH_NYX14EX: return FAMILY_EMIDRANGE;
  }
  DB_ASSERT(!"unknown architecture code");
  // Reached if the assertion lets the run go on; the model builder and target_add_range_option
  // then stop early on FAMILY_NONE.
  return FAMILY_NONE;
}

/* ---------------------------------------------------------------- spaces and classes */

static MemorySpace *space(const char *name, uint32_t number, const char *description) {
  // An existing space is returned unchanged, and number and description are then ignored, so
  // repeated calls are harmless.
  MemorySpace *s = find_memory_space(co.spaces, name);
  if (s) return s;
  MemorySpace tmpl = {name, number, description, nullptr, 2, nullptr, 0, 0, {0, 0}};
  return add_memory_space(&co.spaces, &tmpl);
}

MemorySpace *nyx1xmem_stackSpace(void) { return space("stack", 2, "Data stack space"); }

// The model builder looks this space up without making it, and adds no EEDATA class when it is
// missing, so the space has to exist before the model is built.
void target_add_spaces(void) { space("eedata", 3, "EEPROM space"); }

/* The class of the space, made when missing (an existing one is kept as it is). */
static MemoryClass *cls(const char *spaceName, const char *name, uint32_t unit, uint32_t repeat, uint64_t flags) {
  // Only the class is made on demand, not its space: with the space missing the result is null.
  MemorySpace *s = find_memory_space(co.spaces, spaceName);
  if (s == nullptr) return nullptr;
  return add_class(s, stringcache_add(name), unit, 0, repeat, flags);
}

// Program classes count in words and carry CLASS_ROM; the data classes below count in bytes with
// no flags.
static MemoryClass *codeClass(const char *name, uint32_t repeat) { return cls("code", name, UNIT_WORD, repeat, CLASS_ROM); }
static MemoryClass *dataClass(const char *name) { return cls("data", name, UNIT_BYTE, 0, 0); }

// Looks in all the spaces and makes nothing, unlike codeClass and dataClass. Reservations use it
// so that they don't create a class.
static MemoryClass *found(const char *name) { return find_class_in_spaces(co.spaces, name); }

static uint32_t bankCount(void) { return co.chip->c_chip.banks; }
static const char *bankName(uint32_t b) { return stringcache_printf("BANK%u", b); }

/* Whether [lo, hi] lies inside one free block of COMMON. */
static int inCommon(uint32_t lo, uint32_t hi) {
  // A one-node list on the stack, needed only for the duration of the call.
  DiscreteRange r = {lo, hi, nullptr};
  return class_fits_range(&r, found("COMMON"));
}

/* The bank whose last address is the first not below hi; bankCount() when none. */
static uint32_t bankHolding(uint32_t hi) {
  // The 64-bit size keeps (b + 1) * size from wrapping. With 0x80-byte banks, hi = 0x7F gives bank
  // 0 and hi = 0x80 gives bank 1. The low end plays no part, so a range that crosses a boundary
  // counts for its upper bank.
  uint64_t size = co.chip->c_chip.banksize;
  uint32_t b = 0;
  while (b < bankCount() && (b + 1) * size - 1 < hi) b++;
  return b;
}

// Converts the two ends separately, so a banked range should stay within one bank for the linear
// range between them to match it. A null class is skipped, which lets callers pass the result of a
// failed lookup.
static void addLinear(MemoryClass *c, int list, uint32_t lo, uint32_t hi) {
  if (c) add_class_range(c, list, chip_bankedToLinear(co.chip, lo), chip_bankedToLinear(co.chip, hi), 0);
}

/* An enhanced mid-range RAM range is also linear memory, outside COMMON. */
static void bigRamRange(uint32_t lo, uint32_t hi) {
  DiscreteRange one = {lo, hi, nullptr};
  MemoryClass *common = found("COMMON");
  // Both branches give a list that this function owns and frees below. With COMMON at 0x70 to
  // 0x7F, a range 0x20 to 0x7F leaves 0x20 to 0x6F; a range wholly within COMMON leaves nothing to
  // add.
  DiscreteRange *rest = common ? subtract_discrete_ranges(&one, common->total) : copy_discrete_ranges(&one);
  if (rest && !inCommon(rest->lo, rest->hi)) addLinear(dataClass("BIGRAM"), LIST_TOTAL, rest->lo, rest->hi);
  free_discrete_ranges(rest);
}

// Fills the total lists, from which later reservations take away through the used lists. Program
// memory comes first, then EEPROM, COMMON and the banked RAM; the RAM step depends on COMMON being
// there already.
void target_build_memory_model(OptionRecord *record) {
  if (co.chip == nullptr) return;
  /* The description gives one range per bank only once derived. */
  chip_deriveMemory(co.chip);
  int family = nyx1x_family();
  if (family == FAMILY_NONE) return;
  const ChipData &d = co.chip->c_chip;
  // A device without program memory is skipped, because romsize - 1 would wrap. Otherwise top is
  // the last word: a romsize of 0x2000 gives 0x1FFF.
  if (d.romsize != 0) {
    uint32_t top = (uint32_t)(d.romsize - 1);
    add_class_range(codeClass("CODE", 0), LIST_TOTAL, 0, top, d.pagesize);
    add_class_range(codeClass("STRCODE", 0), LIST_TOTAL, 0, top, 0);
    add_class_range(codeClass("STRING", 0), LIST_TOTAL, 0, top, 0x100);
    // Baseline cores get no CONST class, which is why reserve_rom_range leaves CONST out for them.
    if (family == FAMILY_BASELINE) {
      add_class_range(codeClass("ENTRY", 0x100), LIST_TOTAL, 0, top, 0x200);
    } else {
      add_class_range(codeClass("CONST", 0), LIST_TOTAL, 0, top, 0x100);
      add_class_range(codeClass("ENTRY", 0), LIST_TOTAL, 0, top, 0x100);
    }
  }
  // Both ends are inclusive: 0xF000 to 0xF0FF gives 0x100 bytes. The class range below then runs
  // from 0 to 0xFF, and the device address 0xF000 goes to add_class separately.
  uint32_t eeprom = chip_hasEeprom(co.chip) ? d.eeprom.hi + 1 - d.eeprom.lo : 0;
  if (eeprom != 0 && family != FAMILY_BASELINE) {
    MemorySpace *s = find_memory_space(co.spaces, "eedata");
    MemoryClass *c = s ? add_class(s, "EEDATA", UNIT_BYTE, d.eeprom.lo, 0, CLASS_ROM) : nullptr;
    add_class_range(c, LIST_TOTAL, 0, eeprom - 1, 0);
  }
  // Has to come before the RAM loop: bigRamRange looks COMMON up to keep its bytes out of BIGRAM,
  // and would find nothing to subtract if it were added later.
  if (vec_size(d.common_list) != 0) {
    const DiscreteRange *first = (const DiscreteRange *)vec_elementAt(d.common_list, 0);
    add_class_range(dataClass("COMMON"), LIST_TOTAL, first->lo, first->hi, 0);
  }
  if (vec_size(d.rambank_list) == 0) return;
  // Makes a class for each bank up front, so a bank without any RAM range still has its BANKn
  // class.
  for (uint32_t b = 0; b < bankCount(); b++) dataClass(bankName(b));
  for (uint32_t i = 0; i < vec_size(d.rambank_list); i++) {
    const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(d.rambank_list, i);
    if (family == FAMILY_EMIDRANGE) bigRamRange(r->lo, r->hi);
    add_class_range(dataClass("RAM"), LIST_TOTAL, r->lo, r->hi, d.banksize);
    add_class_range(dataClass("ABS1"), LIST_TOTAL, r->lo, r->hi, 0);
    uint32_t b = bankHolding(r->hi);
    // bankHolding returns bankCount() for a range above the last bank. With two 0x80-byte banks,
    // hi = 0x17F gives 2, and the range gets a message instead of a bank class, though it has
    // already joined RAM and ABS1.
    if (b < bankCount())
      add_class_range(dataClass(bankName(b)), LIST_TOTAL, r->lo, r->hi, 0);
    else
      alert_msg(1055, (unsigned long)r->hi);
  }
}

/* ---------------------------------------------------------------- range options */

void target_add_range_option(OptionRecord *record, uint64_t lo64, uint64_t hi64) {
  if (co.chip == nullptr) return;
  uint32_t lo = (uint32_t)lo64, hi = (uint32_t)hi64;
  const ChipData &d = co.chip->c_chip;
  int family = nyx1x_family();
  if (family == FAMILY_NONE) return;
  // Id 66 adds program memory and id 67 adds data memory; target_range_option uses the same two
  // ids for removal.
  if (record->o_id == 66) {
    // The length is computed in 64 bits, so 0 to 0xFFFFFFFF counts as 2^32 words and not 0. An
    // overlong range draws a message, and the code still goes on to add it.
    if ((uint64_t)hi - lo + 1 > d.pagesize) alert_msg(1394, (unsigned long)lo, (unsigned long)hi, (unsigned long)d.pagesize);
    if (family == FAMILY_BASELINE) {
      add_class_range(codeClass("ENTRY", 0x100), LIST_TOTAL, lo, hi, 0x200);
      add_class_range(codeClass("STRING", 0), LIST_TOTAL, lo, hi, 0x200);
    } else {
      for (const char *name : {"CONST", "STRING", "ENTRY"}) add_class_range(codeClass(name, 0), LIST_TOTAL, lo, hi, 0x100);
    }
    add_class_range(codeClass("CODE", 0), LIST_TOTAL, lo, hi, d.pagesize);
    add_class_range(codeClass("STRCODE", 0), LIST_TOTAL, lo, hi, 0);
  } else if (record->o_id == 67) {
    uint32_t most = d.banksize ? d.banksize - 1 : 0;
    // The subtraction is unsigned, so a range with hi below lo wraps to a large number and is
    // refused too. With 0x80-byte banks the largest accepted difference is 0x7F.
    if (hi - lo > most) alert_fatal(1053);
    if (family == FAMILY_EMIDRANGE && !inCommon(lo, hi)) addLinear(dataClass("BIGRAM"), LIST_TOTAL, lo, hi);
    add_class_range(dataClass("RAM"), LIST_TOTAL, lo, hi, family == FAMILY_BASELINE ? 32 : 128);
    add_class_range(dataClass("ABS1"), LIST_TOTAL, lo, hi, 0);
    uint32_t b = bankHolding(hi);
    // Must stop here: dataClass makes missing classes, so going on would create a BANKn for a bank
    // the device doesn't have.
    if (b >= bankCount()) alert_fatal(1054);
    add_class_range(dataClass(bankName(b)), LIST_TOTAL, lo, hi, 0);
  }
}

// A class that is missing, or was never made for this family, is skipped. The range goes on the
// used list and leaves the total alone.
static void markUsed(const char *name, uint32_t lo, uint32_t hi) {
  MemoryClass *c = found(name);
  if (c) add_class_range(c, LIST_USED, lo, hi, 0);
}

void reserve_rom_range(uint32_t lo, uint32_t hi) {
  // The program classes describe the same words, so a range marked in only one of them could still
  // be handed out through another.
  for (const char *name : {"CODE", "STRCODE", "ENTRY", "STRING"}) markUsed(name, lo, hi);
  if (nyx1x_family() != FAMILY_BASELINE) markUsed("CONST", lo, hi);
}

static MemoryClass *stackClass(void) { return add_class(nyx1xmem_stackSpace(), "STACK", UNIT_BYTE, 0, 0, 0); }

void reserve_ram_range(uint32_t lo, uint32_t hi) {
  nyx1xmem_stackSpace();
  gMem.memoryReserved = 1;
  markUsed("RAM", lo, hi);
  // On these cores banked RAM can also be reached by linear address, so the same bytes are taken
  // out of BIGRAM and STACK under their linear numbers. COMMON has no part in linear memory and is
  // left out.
  if (nyx1x_family() == FAMILY_EMIDRANGE && !inCommon(lo, hi)) {
    addLinear(found("BIGRAM"), LIST_USED, lo, hi);
    addLinear(stackClass(), LIST_USED, lo, hi);
  }
  markUsed("COMMON", lo, hi);
  // Each bank class receives the whole range without a bank lookup, so a range that spans several
  // banks is covered as well.
  for (uint32_t b = 0; co.chip && b < bankCount(); b++) markUsed(bankName(b), lo, hi);
}

void target_range_option(OptionRecord *record, uint64_t lo, uint64_t hi) {
  if (co.chip == nullptr) return;
  switch (record->o_id) {
    case 66:
      gMem.memoryReserved = 1;
      reserve_rom_range((uint32_t)lo, (uint32_t)hi);
      break;
    case 67: reserve_ram_range((uint32_t)lo, (uint32_t)hi); break;
    // These two ids reserve program words just as 66 does but leave memoryReserved alone.
    case 69: case 70: reserve_rom_range((uint32_t)lo, (uint32_t)hi); break;
  }
}

/* An ignored offset leaves the code start where the words below it are
** reserved: moving it lower would put the reset vector in reserved words. */
void target_codeoffset_option(OptionRecord *record, uint64_t value) {
  if (record->o_id != 1024) return;
  // Set before the value is checked, so an ignored offset still counts as given.
  gMem.codeOffsetSet = 1;
  if (value == 0 || value <= gMem.codeStart) {
    alert_msg(1472, "duplicate or conflicting option");
    return;
  }
  // Reserves only the words between the old start and the new one. A first offset of 0x200
  // reserves 0 to 0x1FF, a later 0x400 adds 0x200 to 0x3FF, and a repeated 0x400 is turned away by
  // the test above.
  reserve_rom_range((uint32_t)gMem.codeStart, (uint32_t)(value - 1));
  gMem.codeStart = value;
}

/* ---------------------------------------------------------------- device ranges */

void target_debug_range_key(ChipInfo *ci, uint32_t key, uint32_t lo, uint32_t hi) {
  // The index below is the key minus the first key, so the four keys must be consecutive and in
  // the order of the DEBUG_ enum.
  if (key < CHIPRANGE_PYLON2RAM || key > CHIPRANGE_PYLON3ROM) return;
  /* Appended, neither sorted nor joined: the file's order is kept. */
  DiscreteRange **tail = &gMem.debug[key - CHIPRANGE_PYLON2RAM];
  while (*tail) tail = &(*tail)->next;
  *tail = (DiscreteRange *)mem_alloc(sizeof **tail);
  (*tail)->lo = lo;
  (*tail)->hi = hi;
}

void target_number_key(ChipInfo *ci, uint32_t key, uint64_t value) {}

/* ---------------------------------------------------------------- objects and link */

int target_reserve_absolute(const char *name, uint32_t address, uint32_t size) {
  // Returns 0 when the name is not a known class or belongs to program memory, which is not
  // reserved here, and 1 when the request is dealt with.
  MemoryClass *c = found(name);
  if (c == nullptr || c->space == nullptr || strcmp(c->space->name, "code") == 0) return 0;
  // An empty object takes no room, and address + size - 1 would fall below its own address.
  if (size == 0) return 1;
  for (MemoryClass *k = c->space->classes; k; k = k->next) add_class_range(k, LIST_USED, address, address + size - 1, 0);
  return 1;
}

// Drops classes by unlinking them. Later lookups of BIGRAM then find nothing, so RAM reservations
// that should reach it have to be made before this.
void target_trim_classes(void) {
  MemorySpace *data = find_memory_space(co.spaces, "data");
  for (uint32_t b = 0; data && co.chip && b < bankCount(); b++) {
    MemoryClass *sfr = find_class(data, stringcache_printf("SFR%u", b));
    if (sfr) space_unlink_class(data, sfr);
  }
  MemoryClass *big = data ? find_class(data, "BIGRAM") : nullptr;
  if (big) space_unlink_class(data, big);
  /* A compiled stack without reentrant functions never uses the software stack. */
  MemorySpace *stack = find_memory_space(co.spaces, "stack");
  if (stack && !gFeatures.reentrant && !(co.stack & (STACK_HYBRID | STACK_SOFTWARE))) stack->flags[0] = 1;
}

void add_unused_bank_to_stack(const char *name, uint64_t lo, uint64_t hi, uint32_t delta) {
  if (strncmp(name, "BANK", 4) != 0) return;
  // The STACK class is made even if the range turns out to lie in COMMON. Only BANK names get this
  // far, since RAM and ABS1 describe the same bytes and would add them again.
  MemoryClass *stack = stackClass();
  if (!inCommon((uint32_t)lo, (uint32_t)hi)) addLinear(stack, LIST_TOTAL, (uint32_t)lo, (uint32_t)hi);
}
