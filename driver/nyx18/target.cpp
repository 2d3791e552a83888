// target: the NYX18 family module of the classic driver (nyxc18).
#include "target.h"

#include "driver.h"
#include "chipinfo.h"
#include "lists.h"
#include "mropt.h"
#include "nyx18_memory.h"
#include "stringcache.h"
#include "vector.h"

static KeywordRecord kwCcmode[] = {
    {2, "vorn", nullptr, nullptr, 0},
    {4, "vorne", nullptr, nullptr, 0},
    {1, "mrb", "Mirabel C", nullptr, KW_DEFAULT},
    {64, "qcl", "QCL compliant C", nullptr, 0},
    {128, "iar", "IAR compatible C", nullptr, 0},
    {0, nullptr, nullptr, nullptr, 0}};

static KeywordRecord kwRuntime[] = {
    {0x1, "init", "Initialize global variables", nullptr, KW_DEFAULT},
    {0x2, "clear", "Clear uninitialized global variables", nullptr, KW_DEFAULT},
    {0x4, "clib", "Link in the C library", nullptr, KW_DEFAULT},
    {0x400, "c90lib", "Link in the C90 library", nullptr, 0},
    {0x200, "cinc", "Include the C library headers", nullptr, KW_DEFAULT},
    {0x800, "clink", "Link in the C library objects", nullptr, KW_DEFAULT},
    {0x1000, "cmacros", "Define the compiler macros", nullptr, KW_DEFAULT},
    {0x80, "config", "Program the default configuration words", nullptr, KW_DEFAULT},
    {0x100, "flp", "Floating-point library", nullptr, 0},
    {0x10, "keep", "Keep the generated start-up module", nullptr, KW_DEFAULT},
    {0x20, "no_startup", "Do not link the start-up module", nullptr, 0},
    {0x10000, "osccal", "Calibrate the oscillator", nullptr, 0},
    {0x20000, "resetbits", "Preserve the reset status bits", nullptr, 0},
    {0x40000, "download", "Condition the HEX file for a boot loader", nullptr, 0},
    {0x100000, "stackcall", "Calls through a table when the stack overflows", nullptr, 0},
    {0x200000, "oscval", "Oscillator calibration value", nullptr, 0},
    {0x400000, "plib", "Link in the peripheral library", nullptr, 0},
    {0x80000, "stackwarn", "Warn of stack overflow", nullptr, 0},
    {0x1000000, "ivt", "Interrupt vector table base", nullptr, 0},
    {0x800000, "ramtest", "Test RAM at start-up", nullptr, 0},
    {0, nullptr, nullptr, nullptr, 0}};

/* An NYX18 address unit is one byte: a checksum or serial number reserves
** its bytes themselves, two hexadecimal digits to a byte. */
const TargetInfo target_info = {{"cgnyx18", "asnyx18"}, kwCcmode, kwRuntime, "1", "1", 2, 1, 1, 0};

const char *target_version_string(void) { return "2.31"; }

void target_option_defaults(int c99) {
  OptionRecord *t = driver_options;
  option_setValue(option_findById(t, 56), 0x4000);  /* --output=elf:multilocs */
  co.elfflags |= 1;
  option_setValue(option_findById(t, 54), 0xFFFFFFFFFF08FA5Full);
  option_setValue(option_findById(t, 65), 1);       /* --debugger=none */
  option_setValue(option_findById(t, 79), 1);       /* --stack=compiled */
  option_setValue(option_findById(t, 78), 2);       /* --pragmaconfig=as */
  if (c99) {
    option_setValue(option_findById(t, 60), FP_32);
    option_setValue(option_findById(t, 59), FP_32);
  } else {
    option_setValue(option_findById(t, 60), FP_24);
    option_setValue(option_findById(t, 59), FP_24);
    option_setValue(option_findById(t, 100), STD_C90);
  }
}

const char *target_fill_value(void) { return "0xFFFF"; }

void target_add_spaces(void) { nyx18mem_addConfigSpace(); }
void target_build_memory_model(OptionRecord *record) { nyx18mem_build(); }

static void addChipRanges(Vector *ranges) {
  for (uint32_t i = 0; ranges && i < vec_size(ranges); i++)
    nyx18mem_addDeviceRange(1, (const DiscreteRange *)vec_elementAt(ranges, i));
}

static int hasRange(const DiscreteRange &r) { return r.lo != 0 || r.hi != 0; }

static int hasFree(const char *spaceName) {
  MemorySpace *s = find_memory_space(co.spaces, spaceName);
  return s && space_free_size(s) != 0;
}

/* The device's default ranges, except in a space the user replaced. */
static void deviceDefaults(void) {
  const ChipData &d = co.chip->c_chip;
  MemorySpace *data = find_memory_space(co.spaces, "data"), *code = find_memory_space(co.spaces, "code");
  int dataReplaced = data == nullptr || memopt_replaced(data), codeReplaced = code == nullptr || memopt_replaced(code);
  if (!dataReplaced) {
    if (hasRange(d.common)) nyx18mem_addDeviceRange(1, &d.common);
    addChipRanges(d.gprbanks);
    addChipRanges(d.sfrbanks);
  }
  if (!codeReplaced) {
    if (nyx18mem_romLow() != d.romtop) nyx18mem_addRange(0, nyx18mem_romLow(), d.romtop);
    if (hasRange(d.cfgmem)) nyx18mem_addDeviceRange(0, &d.cfgmem);
  } else if (hasRange(d.cfgmem) && !hasFree("config")) {
    nyx18mem_addDeviceRange(0, &d.cfgmem);
  }
  if (hasRange(d.useridmem) && !(codeReplaced && hasFree("idloc"))) nyx18mem_addDeviceRange(0, &d.useridmem);
  if (hasRange(d.eeprom) && !(codeReplaced && hasFree("eedata"))) nyx18mem_addDeviceRange(0, &d.eeprom);
}

static void markUsed(const char *cls, uint32_t lo, uint32_t hi) {
  MemoryClass *c = nyx18mem_findClass(cls);
  if (c) add_class_range(c, LIST_USED, lo, hi, c->period);
}

/* The extended instruction set takes the first 0x60 bytes of common RAM
** and gives the rest to the banked classes. */
static void extendedSet(void) {
  const DiscreteRange &common = co.chip->c_chip.common;
  uint32_t lo = common.lo, hi = common.hi;
  const char *bank = stringcache_printf("BANK%u", lo >> 8);
  MemoryClass *b = nyx18mem_findClass(bank), *ram = nyx18mem_findClass("RAM");
  if (b && b->total && b->total->lo > 0) {
    uint32_t f = b->total->lo;
    if (ram) add_class_range(ram, LIST_TOTAL, 0, f - 1, ram->period);
    add_class_range(b, LIST_TOTAL, 0, f - 1, b->period);
  }
  if (hi > lo + 0x60) {
    markUsed("RAM", lo + 0x60, hi);
    markUsed(bank, lo + 0x60, hi);
  }
  markUsed("COMRAM", lo, lo + 0x5F);
}

/* Constant data is read through addresses that must not alias RAM: the
** pages below the top of BIGRAM are kept out of SMALLCONST and, in every
** 64 KB segment, out of MEDIUMCONST. */
static void constRestriction(void) {
  MemoryClass *big = nyx18mem_findClass("BIGRAM");
  if (!big || !big->total) return;
  uint32_t e = ((class_top(big) + 0xFF) & ~0xFFu) - 1;
  MemoryClass *medium = nyx18mem_findClass("MEDIUMCONST"), *small = nyx18mem_findClass("SMALLCONST");
  if (medium && medium->total) {
    uint32_t top = class_top(medium);
    for (uint64_t seg = 0; seg <= top; seg += 0x10000) add_class_range(medium, LIST_USED, (uint32_t)seg, (uint32_t)seg + e, 0);
  }
  if (small && small->total) add_class_range(small, LIST_USED, 0, e, 0x100);
}

void target_configure(void) {
  if (co.chip == nullptr) return;
  static const MemorySpace kStack = {"stack", 2, "Data stack space", nullptr, 2, nullptr, 0, 0, {0, 0}};
  if (!find_memory_space(co.spaces, "stack")) add_memory_space(&co.spaces, &kStack);
  deviceDefaults();
  if ((co.runtime & 0x800) && hasRange(co.chip->c_chip.common)) {
    markUsed("COMRAM", co.chip->c_chip.common.lo, co.chip->c_chip.common.lo);
    markUsed("BIGRAM", co.chip->c_chip.common.lo, co.chip->c_chip.common.lo);
  }
  if (co.isa == 1 && hasRange(co.chip->c_chip.common)) extendedSet();
  constRestriction();
  nyx18mem_prune();
}

void target_reset(void) { nyx18mem_reset(); }
void target_cleanup(int status) {}
