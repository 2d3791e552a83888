// nyx18_link: the NYX18 linker options, the software stack and the psect
// descriptions of the memory summary.
#include "nyx18_link.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "codegen.h"
#include "link.h"
#include "driver.h"
#include "lists.h"
#include "nyx18_memory.h"
#include "stringcache.h"
#include "sym_table.h"
#include "target.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

// Builds the NYX18 options in the linker's option list and prepares the classes they name.
// Placement draws on the spaces and classes reached through co, on the chip data, and on symbols
// and psects read from the symbol table. target_param_psect_options starts with everything
// target_linker_options adds and then places the parameters; target_absolute_psect_options adds
// nothing on its first call after a reset and handles the stack and the absolute psects from the
// second on. The interrupt flags must be set before target_linker_options runs under RT_CLINK,
// since they choose the vector layout.
enum : uint64_t { PRAGMACONFIG_DRIVER = 1, ERRATA_RESETRAM = 0x2000, STACK_MODEL_COMPILED = 1 };

// Flags of 0, the state after a reset, select the layout without fixed interrupt addresses.
// Clearing linksSeen makes the next link count as the first again.
static struct Nyx18Link {
  uint32_t intFlags;
  int linksSeen;  /* target_absolute_psect_options calls so far */
} gLink18;

void nyx18link_reset(void) { memset(&gLink18, 0, sizeof gLink18); }
uint32_t nyx18link_intFlags(void) { return gLink18.intFlags; }
void nyx18link_setIntFlags(uint32_t flags) { gLink18.intFlags = flags; }

/* ---------------------------------------------------------------- psect classes */

/* The psect descriptions of the memory summary; each belongs to every psect
** whose name begins with its own.  Unit 2: bytes, 1: bits.  Keep the order. */
#define NYX18_PSECTS(X)                                                                \
  X("STACK", "stack", 2, "Data stack space")                                           \
  X("COMRAM", "rdata", 2, "Near RAM initialized data")                                 \
  X("CODE", "irdata", 2, "Near RAM initialized data (ROM image)")                      \
  X("COMRAM", "rbss", 2, "Near RAM variables")                                         \
  X("RAM", "bss", 2, "RAM variables")                                                  \
  X("CODE", "idata", 2, "RAM initialized data (ROM image)")                            \
  X("RAM", "data", 2, "RAM initialized data")                                          \
  X("COMRAM", "rbit", 1, "Bit variables")                                              \
  X("CODE", "text", 2, "Program and library code")                                     \
  X("CODE", "ftext0", 2, "Arithmetic routine code")                                    \
  X("CODE", "init", 2, "Initialization code")                                          \
  X("CODE", "intentry", 2, "Interrupt context entry code")                             \
  X("CODE", "intcode", 2, "Interrupt service routine")                                 \
  X("CODE", "intcode_body", 2, "Interrupt service routine")                            \
  X("CODE", "intret", 2, "Interrupt context return code")                              \
  X("CODE", "ctext", 2, "Program and library code")                                    \
  X("CODE", "powerup", 2, "Power on reset code")                                       \
  X("CODE", "vectors", 2, "Rest vector")                                               \
  X("CODE", "clrtext", 2, "Memory clearing code")                                      \
  X("CONST", "const", 2, "Strings and constant data")                                  \
  X("COMRAM", "struct", 2, "Structure return area")                                    \
  X("BIGRAM", "intsave_r", 2, "Registers saved on interrupt")                          \
  X("COMRAM", "temp", 2, "Temporary RAM data")                                         \
  X("EEDATA", "eeprom_da", 2, "User-programmed EEPROM data")                           \
  X("CONFIG", "config", 2, "Device configuration words")                               \
  X("IDLOC", "idloc", 2, "User ID registers")                                          \
  X("COMRAM", "nvbit", 1, "Persistent bit variables")                                  \
  X("COMRAM", "bitnvCOMRAM", 1, "Persistent bit variables")                            \
  X("COMRAM", "bitbssCOMRAM", 1, "Bit variables")                                      \
  X("COMRAM", "nvrram", 2, "Persistent Near RAM variables")                            \
  X("BIGRAM", "bigbss", 2, "Large RAM variables")                                      \
  X("BIGRAM", "bigdata", 2, "Large initialized RAM variables")                         \
  X("CODE", "ibigdata", 2, "Large initialized RAM variables (ROM image)")              \
  X("CODE", "ifardata", 2, "Off-chip initialized variables (ROM image)")               \
  X("FARRAM", "farbss", 2, "Off-chip variables")                                       \
  X("FARRAM", "fardata", 2, "Off-chip initialized variables")

static const struct {
  const char *cls, *psect;
  uint32_t unit;
  const char *description;
} psectRows[] = {
#define ROW(c, p, u, d) {c, p, u, d},
    NYX18_PSECTS(ROW)
#undef ROW
};

// Run this once the classes exist: a row whose class is found in no space is passed over silently.
// STACK is added only if the stack space lacks it, while the psects are added on each call.
void define_psect_classes(void) {
  MemorySpace *stack = find_memory_space(co.spaces, "stack");
  if (stack && find_class(stack, "STACK") == nullptr) {
    /* In bytes, the unit of its stack psect and of the range the final
    ** link gives it: a class in bits would count each byte eight times. */
    MemoryClass *c = add_class(stack, "STACK", UNIT_BYTE, 0, 0, 0);
    add_class_range_exact(c, 0, 0, 0);
  }
  // With a vectored table the prefix "int" drops intentry, intcode, intcode_body and intret. The
  // init psect stays because it begins with "ini", and intsave_r is excepted by name.
  int vectored = co.chip && chip_supportsIVT(co.chip);
  for (const auto &r : psectRows) {
    /* The interrupt entry and return psects exist only without a vectored table. */
    if (vectored && strncmp(r.psect, "int", 3) == 0 && strcmp(r.psect, "intsave_r") != 0) continue;
    MemoryClass *c = find_class_in_spaces(co.spaces, r.cls);
    if (c) add_psect(c, r.psect, r.unit, r.description, 0, 0, 0);
  }
}

void target_trim_classes(void) {
  MemorySpace *data = find_memory_space(co.spaces, "data");
  MemoryClass *sfr = data ? find_class(data, "SFR") : nullptr;
  // SFR leaves the space's class list, so a later walk over that list, such as the one in
  // target_reserve_absolute, no longer reaches it.
  if (sfr) space_unlink_class(data, sfr);
  /* A compiled stack without reentrant functions never uses the software stack. */
  MemorySpace *stack = find_memory_space(co.spaces, "stack");
  if (stack && co.stack == STACK_MODEL_COMPILED && !gFeatures.reentrant) stack->flags[0] = 1;
}

// Returns 0 only when the class is unknown. A size of 0 has to return before the loop, as address
// + size - 1 would then fall below address.
int target_reserve_absolute(const char *cls, uint32_t address, uint32_t size) {
  MemoryClass *c = find_class_in_spaces(co.spaces, cls);
  if (c == nullptr) return 0;
  if (size == 0) return 1;
  // Classes of one space overlay the same addresses (a bank belongs to RAM, BIGRAM, ABS1 and its
  // own BANKn), so the range is marked in all of them; otherwise another class could still offer
  // it. Address 0x100 with size 0x10 marks 0x100 to 0x10F.
  for (MemoryClass *k = c->space ? c->space->classes : c; k; k = k->next) add_class_range(k, 1, address, address + size - 1, 0);
  return 1;
}

/* ---------------------------------------------------------------- stack */

void nyx18link_unusedBankRange(const char *cls, uint64_t lo, uint64_t hi, uint32_t delta) {
  MemoryClass *stack = find_class_in_spaces(co.spaces, "STACK");
  // Only the BANKn classes count here: RAM, BIGRAM and ABS1 cover the same banks and would bring
  // in the same bytes again.
  if (stack && strncmp(cls, "BANK", 4) == 0) add_class_range(stack, 0, (uint32_t)lo, (uint32_t)hi, 0);
}

/* ---------------------------------------------------------------- linker options */

static const char *endsWith(const char *name, const char *tail) {
  // The comparison starts at the last underscore, so tail must begin with its only underscore. The
  // result points into name, which lets the caller take the length of the part before it by
  // subtraction.
  const char *u = strrchr(name, '_');
  return u && strcmp(u, tail) == 0 ? u : nullptr;
}

void target_absolute_psect_options(Vector *list) {
  // The first link has no addresses to offer yet, so it is only counted.
  if (gLink18.linksSeen++ == 0) return;
  add_stack_psect_options(list, nyx18link_unusedBankRange);
  // The iterator keeps its position between calls: 0 restarts it, and 1 gives the next name until
  // null. It is restarted after the walk as well, so that no position is left over.
  symt_iterSymbols(0);
  for (const char *s; (s = symt_iterSymbols(1)) != nullptr;) {
    const char *u;
    // The symbol's value becomes the address of the psect named after its stem: _foo_absaddr with
    // value 0x2000 gives -p_foo_text=2000h, and _foo_absconstaddr would place _foo_const.
    if ((u = endsWith(s, "_absaddr")) != nullptr)
      add_link_option_f(list, "-p%s_text=%lXh", stringcache_prefix(s, (uint32_t)(u - s)), (unsigned long)symt_symbolValue(s));
    else if ((u = endsWith(s, "_absconstaddr")) != nullptr)
      add_link_option_f(list, "-p%s_const=%lXh", stringcache_prefix(s, (uint32_t)(u - s)), (unsigned long)symt_symbolValue(s));
  }
  symt_iterSymbols(0);
}

static void spaceClassOptions(Vector *list, const char *space) {
  add_class_options(find_memory_space(co.spaces, space), list);
}

// A class that does not exist counts as having no free memory, so callers need no check of their
// own.
static int hasFreeMemory(const char *cls) {
  MemoryClass *c = nyx18mem_findClass(cls);
  return c && class_free_size(c) != 0;
}

/* The reset and interrupt vector placement of the interrupt flags, at code offset o. */
static void vectorOptions(Vector *list, unsigned long o) {
  // The high-priority code goes 8 and the low-priority code 0x18 above the offset. With both flags
  // and o = 0x1000 the option is -preset_vec=01000h,intcode=01008h,intcodelo=01018h,powerup,init.
  // A vectored table fixes only reset_vec and leaves powerup and init to the CODE class; that flag
  // together with another one reaches the assertion.
  switch (gLink18.intFlags) {
  case 0: add_link_option_f(list, "-preset_vec=0%lXh,intcode,intcodelo,powerup,init", o); break;
  case INTF_LOW: add_link_option_f(list, "-preset_vec=0%lXh,intcode,intcodelo=0%lxh,powerup,init", o, o + 0x18); break;
  case INTF_HIGH: add_link_option_f(list, "-preset_vec=0%lXh,intcode=0%lXh,intcodelo,powerup,init", o, o + 8); break;
  case INTF_LOW | INTF_HIGH:
    add_link_option_f(list, "-preset_vec=0%lXh,intcode=0%lXh,intcodelo=0%lxh,powerup,init", o, o + 8, o + 0x18);
    break;
  case INTF_VECTORED:
    add_link_option_f(list, "-preset_vec=0%lXh", o);
    add_link_option_copy(list, "-ppowerup=CODE,init");
    break;
  default: DB_ASSERT(!"unknown interrupt flags"); break;
  }
}

void target_linker_options(Vector *list) {
  spaceClassOptions(list, "config");
  if (co.pragmaconfig & PRAGMACONFIG_DRIVER) add_link_option_copy(list, "-pconfig=CONFIG");
  if (find_memory_space(co.spaces, "idloc")) {
    spaceClassOptions(list, "idloc");
    if (co.pragmaconfig & PRAGMACONFIG_DRIVER) add_link_option_copy(list, "-pidloc=IDLOC");
  }
  if (find_memory_space(co.spaces, "eedata")) {
    MemoryClass *ee = nyx18mem_findClass("EEDATA");
    const char *text = ee ? format_class_ranges(ee, "-A", "EEDATA") : nullptr;
    if (text && *text) add_link_option(list, text);
    if (co.runtime & RT_CLINK) add_link_option_copy(list, "-peeprom_data=EEDATA");
  }
  // Without RT_CLINK the list ends with the config, idloc and eedata options; everything below
  // places runtime psects.
  if (!(co.runtime & RT_CLINK)) return;
  MemoryClass *bigram = nyx18mem_findClass("BIGRAM");
  // Rounds the free top up to a multiple of 0x100. Taking one off first keeps an exact multiple as
  // it is: 0xE80 becomes 0xF00, and 0xF00 stays 0xF00.
  if (bigram) add_link_option_f(list, "-pramtop=0%lXh", (unsigned long)(((class_free_top(bigram) - 1) | 0xFF) + 1));
  vectorOptions(list, (unsigned long)nyx18mem_codeOffset());
  // These two psects are named only when their class has room, whereas const is placed
  // unconditionally.
  if (hasFreeMemory("SMALLCONST")) add_link_option_copy(list, "-psmallconst=SMALLCONST");
  if (hasFreeMemory("MEDIUMCONST")) add_link_option_copy(list, "-pmediumconst=MEDIUMCONST");
  add_link_option_copy(list, "-pconst=CONST");
  if (nyx18mem_findClass("FARRAM") == nullptr) add_link_option_copy(list, "-AFARRAM=00h-00h");
  // The buffer starts two flash_erase units below romtop + 9: a romtop of 0x1FFF7 and a
  // flash_erase of 0x400 give 0x20000 - 0x800 = 0x1F800.
  if (strchr(co.chip->c_name, 'J'))
    add_link_option_f(list, "-pjflash_buffer=0%Xh", co.chip->c_chip.romtop + 9 - 2 * co.chip->c_chip.flash_erase);
  add_link_option_copy(list, "-prdata=COMRAM,nvrram=COMRAM,nvbit=COMRAM,rbss=COMRAM,rbit=COMRAM");
  add_link_option_copy(list, "-pfarbss=FARRAM,fardata=FARRAM,nvFARRAM=FARRAM");
  add_link_option_copy(list, "-pintsave_regs=BIGRAM,bigbss=BIGRAM,bigdata=BIGRAM");
  // __Odata holds a bank number and is used only if the device has that bank: with bsrbits 4,
  // values 0 to 15 give an option and 16 gives none. The separate presence test tells a missing
  // symbol from bank 0.
  uint64_t banks = 1ull << co.chip->c_chip.bsrbits;
  if (symt_hasSymbol("__Odata") && symt_symbolValue("__Odata") < banks)
    add_link_option_f(list, "-pdata=BANK%u", (unsigned)symt_symbolValue("__Odata"));
  add_link_option_copy(list, "-pbss=RAM");
  add_link_option_copy(list, "-pidata=CODE,irdata=CODE,ibigdata=CODE,ifardata=CODE");
  if (co.checksum) add_link_option_f(list, "-pchecksum=0%lXh", (unsigned long)co.ck.dest);
  if (co.serial) {
    // The address is the hexadecimal number after the '@': a text ending in @200 gives
    // -pserial=0200h. Without an '@' the psect gets no option here.
    const char *at = strchr(co.serial, '@');
    if (at) add_link_option_f(list, "-pserial=0%lXh", strtoul(at + 1, nullptr, 16));
  }
}

/* Persistent data (the prelink's nvram and nvbit psects) is at risk from an
** asynchronous reset on a device with the resetram errata. */
static void asyncResetCheck(void) {
  if (!(co.errata & ERRATA_RESETRAM)) return;
  // Sizes are summed so that empty psects raise no message and several filled ones raise just one.
  uint64_t total = 0;
  symt_iterPsects(0);
  for (SymtPsectInfo *p; (p = symt_iterPsects(1)) != nullptr;)
    if (strncmp(p->name, "nvram", 5) == 0 || strncmp(p->name, "nvbit", 5) == 0) total += p->size;
  symt_iterPsects(0);
  if (total) alert_msg(1232);
}

// The list already contains what target_linker_options adds. The parameter part reads symbols and
// psects, so the symbol table must be loaded before this runs.
void target_param_psect_options(Vector *list) {
  target_linker_options(list);
  if (!(co.runtime & RT_CLINK)) return;
  asyncResetCheck();
  // A nonzero value puts the parameters in COMRAM, and no bank is then looked up.
  if (symt_symbolValue("___rparam_used") != 0) {
    add_link_option_copy(list, "-prparam=COMRAM");
    return;
  }
  // The number goes into both the psect and the class name, so bank 3 gives -pparam3=BANK3; it
  // must be below the device's bank count.
  unsigned long bank = (unsigned long)symt_symbolValue("___param_bank");
  DB_ASSERT(bank < (1ul << co.chip->c_chip.bsrbits));
  add_link_option_f(list, "-pparam%lu=BANK%lu", bank, bank);
}
