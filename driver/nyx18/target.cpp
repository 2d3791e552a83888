// target: the NYX18 family module of the classic driver (nyxc18).
#include "target.h"

#include "driver.h"
#include <cstring>
#include <initializer_list>

#include "arglist.h"
#include "backend.h"
#include "alert.h"
#include "chipinfo.h"
#include "compinfo.h"
#include "freecache.h"
#include "registry.h"
#include "runtime_rows.h"
#include "osdep.h"
#include "lists.h"
#include "mropt.h"
#include "nyx18_link.h"
#include "nyx18_memory.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// The row with a null name ends the table. mrb is the mode flagged as default.
static KeywordRecord kwCcmode[] = {
    {2, "vorn", nullptr, nullptr, 0},
    {4, "vorne", nullptr, nullptr, 0},
    {1, "mrb", "Mirabel C", nullptr, KW_DEFAULT},
    {64, "qcl", "QCL compliant C", nullptr, 0},
    {128, "iar", "IAR compatible C", nullptr, 0},
    {0, nullptr, nullptr, nullptr, 0}};

// The rows come from macros shared with the driver, expanded in this place; the null row must stay
// last to end the table.
static KeywordRecord kwRuntime[] = {
    DRIVER_RUNTIME_HEAD(DRIVER_RUNTIME_ROW) DRIVER_RUNTIME_TAIL(DRIVER_RUNTIME_ROW){0, nullptr, nullptr, nullptr, 0}};

/* An NYX18 address unit is one byte: a checksum or serial number reserves
** its bytes themselves, two hexadecimal digits to a byte. */
const TargetInfo target_info = {{"cgnyx18", "asnyx18"}, kwCcmode, kwRuntime, "1", "1", 2, 0, 1, 1, 0, "NYX18",
                                 ARCH_NYX18 | ARCH_NYX18X | ARCH_NYX18V, nullptr, "nyx18-intlib",
                                 "nyx18-stdlib"};

const char *target_version_string(void) { return "2.31"; }

// Sets the family's own values by option number first, then hands over to the driver's standard
// defaults for the chosen language standard.
void target_option_defaults(int c99) {
  OptionRecord *t = driver_options;
  option_setValue(option_findById(t, 56), 0x4000);  /* --output=elf:multilocs */
  co.elfflags |= 1;
  option_setValue(option_findById(t, 54), 0xFFFFFFFFFF08FA5Full);
  option_setValue(option_findById(t, 65), 1);       /* --debugger=none */
  option_setValue(option_findById(t, 79), 1);       /* --stack=compiled */
  option_setValue(option_findById(t, 78), 2);       /* --pragmaconfig=as */
  driver_standardDefaults(c99);
}

const char *target_fill_value(void) { return "0xFFFF"; }
int target_checksum_code(void) { return 0; }

void target_add_spaces(void) { nyx18mem_addConfigSpace(); }
void target_build_memory_model(OptionRecord *record) { nyx18mem_build(); }

// Space 1 is data. A device record without the vector adds nothing.
static void addChipRanges(Vector *ranges) {
  for (uint32_t i = 0; ranges && i < vec_size(ranges); i++)
    nyx18mem_addDeviceRange(1, (const DiscreteRange *)vec_elementAt(ranges, i));
}

// Both ends 0 mean that the device lacks the range; one that starts at 0 but has a non-zero end
// counts as present.
static int hasRange(const DiscreteRange &r) { return r.lo != 0 || r.hi != 0; }

// A space that does not exist and one with no free memory give the same answer, 0.
static int hasFree(const char *spaceName) {
  MemorySpace *s = find_memory_space(co.spaces, spaceName);
  return s && space_free_size(s) != 0;
}

/* The device's default ranges, except in a space the user replaced. */
static void deviceDefaults(void) {
  const ChipData &d = co.chip->c_chip;
  MemorySpace *data = find_memory_space(co.spaces, "data"), *code = find_memory_space(co.spaces, "code");
  // A missing space is treated like a replaced one, so no default ranges are added to it.
  int dataReplaced = data == nullptr || memopt_replaced(data), codeReplaced = code == nullptr || memopt_replaced(code);
  if (!dataReplaced) {
    if (hasRange(d.common)) nyx18mem_addDeviceRange(1, &d.common);
    addChipRanges(d.gprbanks);
    addChipRanges(d.sfrbanks);
  }
  if (!codeReplaced) {
    // The program range starts at the lowest ROM address rather than 0, which keeps memory below
    // --codeoffset out of the model.
    if (nyx18mem_romLow() != d.romtop) nyx18mem_addRange(0, nyx18mem_romLow(), d.romtop);
    if (hasRange(d.cfgmem)) nyx18mem_addDeviceRange(0, &d.cfgmem);
  } else if (hasRange(d.cfgmem) && !hasFree("config")) {
    nyx18mem_addDeviceRange(0, &d.cfgmem);
  }
  if (hasRange(d.useridmem) && !(codeReplaced && hasFree("idloc"))) nyx18mem_addDeviceRange(0, &d.useridmem);
  if (hasRange(d.eeprom) && !(codeReplaced && hasFree("eedata"))) nyx18mem_addDeviceRange(0, &d.eeprom);
}

// Keeps the range out of later allocation in one class. A class that is not found is passed over,
// and the class's own period is handed on.
static void markUsed(const char *cls, uint32_t lo, uint32_t hi) {
  MemoryClass *c = nyx18mem_findClass(cls);
  if (c) add_class_range(c, LIST_USED, lo, hi, c->period);
}

/* The extended instruction set takes the first 0x60 bytes of common RAM
** and gives the rest to the banked classes. */
static void extendedSet(void) {
  // Divides common RAM at offset 0x60 so that no byte is offered twice. With common RAM 0 to 0x7F,
  // COMRAM has 0 to 0x5F marked used and keeps 0x60 to 0x7F, while RAM and the bank class have
  // 0x60 to 0x7F marked used and keep the part below. Runs after deviceDefaults, which fills the
  // lists changed here.
  const DiscreteRange &common = co.chip->c_chip.common;
  uint32_t lo = common.lo, hi = common.hi;
  const char *bank = stringcache_printf("BANK%u", lo >> 8);
  MemoryClass *b = nyx18mem_findClass(bank), *ram = nyx18mem_findClass("RAM");
  if (b && b->total && b->total->lo > 0) {
    // The bank's list may start above common RAM, say at 0x80; 0 to 0x7F is then added to the
    // totals of RAM and the bank before part of it is marked used. The start is held in f because
    // adding to the bank's list can change its first entry.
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
  // Depends on the final extent of BIGRAM, so it runs after the device ranges are in. Without
  // BIGRAM there is nothing to keep clear of.
  MemoryClass *big = nyx18mem_findClass("BIGRAM");
  if (!big || !big->total) return;
  // Rounds the top up to a 256-byte page and takes the last address before it: 0xF5F gives 0x1000,
  // so e is 0xFFF.
  uint32_t e = ((class_top(big) + 0xFF) & ~0xFFu) - 1;
  MemoryClass *medium = nyx18mem_findClass("MEDIUMCONST"), *small = nyx18mem_findClass("SMALLCONST");
  if (medium && medium->total) {
    uint32_t top = class_top(medium);
    // With e at 0xFFF and a class top of 0x1FFFF, this marks 0 to 0xFFF and 0x10000 to 0x10FFF.
    // The 64-bit counter lets the loop end even when top lies in the last segment of the 32-bit
    // range.
    for (uint64_t seg = 0; seg <= top; seg += 0x10000) add_class_range(medium, LIST_USED, (uint32_t)seg, (uint32_t)seg + e, 0);
  }
  if (small && small->total) add_class_range(small, LIST_USED, 0, e, 0x100);
}

/* --runtime bits and the --debugger value read here. */
enum : uint64_t { RT_CLIB = 0x4, RT_FLP = 0x100, RT_RAMTEST = 0x800000, RT_PLIB = 0x400000, DEBUGGER_FROSTLINE = 64 };

/* Markers of the program, from the code generator's feature list, and the
** long-long word (bit 0 C99, bit 1 long long used). */
static struct {
  // kvg is set by target_set_kvg and setjmp by target_feature_marker, while target_configure sets
  // bit 0 of longlong. target_reset clears them all between runs.
  int kvg, reentrant, setjmp;
  uint32_t longlong;
  /* Debugger reservations read from the device: pylon2 and frostline ROM and RAM. */
  DiscreteRange *pylon2Rom, *pylon2Ram, *frostRom, *frostRam;
} gTarget;

// Called with ranges as the device is read, so it must be finished before target_configure
// reserves them. The four lists are owned here and freed in target_reset. Keys kept by the device
// model are accepted without action, and an unknown key asserts.
void target_debug_range_key(ChipInfo *ci, uint32_t key, uint32_t lo, uint32_t hi) {
  switch (key) {
    case CHIPRANGE_PYLON2RAM: add_discrete_range(&gTarget.pylon2Ram, lo, hi, 0); break;
    case CHIPRANGE_PYLON2ROM: add_discrete_range(&gTarget.pylon2Rom, lo, hi, 0); break;
    case CHIPRANGE_FROSTLINEROM: add_discrete_range(&gTarget.frostRom, lo, hi, 0); break;
    case CHIPRANGE_FROSTLINERAM: add_discrete_range(&gTarget.frostRam, lo, hi, 0); break;
    case CHIPRANGE_COMMON: case CHIPRANGE_VOLSFRS: case CHIPRANGE_EEPROM: case CHIPRANGE_GPRBANKS:
    case CHIPRANGE_SFRBANKS: case CHIPRANGE_EXTMEM: case CHIPRANGE_CFGMEM: case CHIPRANGE_USERIDMEM:
    case CHIPRANGE_DEVIDMEM: case CHIPRANGE_SFRCOMMON:
      break;  /* the device model keeps these */
    default:
      DB_ASSERT(!"unexpected range key");
  }
}

void target_number_key(ChipInfo *ci, uint32_t key, uint64_t value) {}

/* Marks every range of list used in all classes of the space. */
static void reserveDebugRanges(const char *spaceName, const DiscreteRange *list) {
  // A missing space or an empty list leaves the model as it is.
  MemorySpace *s = find_memory_space(co.spaces, spaceName);
  for (; s && list; list = list->next) space_add_range(s, LIST_USED, list->lo, list->hi, 0);
}

// Errata bits are only added here, never cleared. 0x20 and 0x80000 are the bits that
// target_hextool_options tests for its MOVLB searches. For setjmp, every value other than "0"
// counts as used, and the last marker read decides.
void target_feature_marker(const char *name, const char *value) {
  if (name == nullptr || value == nullptr) return;
  if (strcmp(name, "any_errata___") == 0) {
    if (strcmp(value, "bsr15") == 0) co.errata |= 0x20;
    if (strcmp(value, "bsr63") == 0) co.errata |= 0x80000;
  } else if (strcmp(name, "any_setjmp___") == 0) {
    gTarget.setjmp = strcmp(value, "0") != 0;
  }
}

// Has to match the test of the same name in nyx18_passes.cpp, which selects code generator options
// and libraries from the same settings.
static int is32(uint64_t setting) { return (setting & 0x102) != 0; }

/* Not C99: a kvg program or --opt=local keeps float at 24 bits and double at 32. */
void target_set_kvg(int on) { gTarget.kvg = on; }

void target_kvg_sizes(void) { driver_kvgSizes(gTarget.kvg); }

// Defines three spellings of one name: X gives __X, __X__ and _X.
static void addNameMacros(ArgList *args, const char *name) {
  arglist_addMacro(args, stringcache_printf("__%s", name), nullptr);
  arglist_addMacro(args, stringcache_printf("__%s__", name), nullptr);
  arglist_addMacro(args, stringcache_printf("_%s", name), nullptr);
}

// Builds the macro list for one tool, 1 from target_preq_macros and 12 from target_clang_macros;
// the -S size options and --cmode=qcl go to tool 1 alone. It reads co.chip throughout, and the
// long long size relies on target_configure having run.
void target_predefined_macros(const char *file, ArgList *args, uint32_t tool) {
  const ChipData &d = co.chip->c_chip;
  int c99 = co.std == STD_C99;
  addNameMacros(args, co.chip->c_name);
  if (co.chip->c_alias) addNameMacros(args, co.chip->c_alias);
  if (d.extmem.lo || d.extmem.hi) arglist_addMacro(args, "__EXTMEM", stringcache_printf("%u", d.extmem.hi + 1 - d.extmem.lo));
  // Must come before the sizes are read, since it may change them for a kvg program.
  target_kvg_sizes();
  int floatSize = is32(co.floatSize) ? 4 : 3, doubleSize = is32(co.doubleSize) ? 4 : 3;
  if (tool == 1) {
    arglist_add(args, "-SP3,3,3,3,3,3,3");
    // The last two fields follow the float and double settings, 3 or 4 bytes each.
    arglist_addf(args, "-S1,2,2,3,4,%d,%d", floatSize, doubleSize);
  }
  if (co.runtime & RT_CMACROS) {
    arglist_addMacro(args, "__ZEL", nullptr);
    arglist_addMacro(args, "__ORVIK", nullptr);
    arglist_addMacro(args, "_HAS_INT24", nullptr);
    /* keep in step with the definitions below */
    static const char *const sizes[] = {"__SIZEOF_CHAR__", "__SIZEOF_SHORT__", "__SIZEOF_INT__", "__SIZEOF_SHORT_LONG__",
                                        "__SIZEOF_INT24__", "__SIZEOF___INT24__", "__SIZEOF_LONG__", "__SIZEOF_LONG_LONG__",
                                        "__SIZEOF_FLOAT__", "__SIZEOF_DOUBLE__", "__SIZEOF_LONG_DOUBLE__"};
    // Under C99 each name is undefined first, so that a value the compiler already has does not
    // clash with the definition below.
    if (c99)
      for (const char *s : sizes) arglist_addf(args, "-U%s", s);
    // Matched to sizes by position, so an entry added to one table needs its partner in the other
    // and a new loop count. long long is 8 bytes once the C99 bit is set and 4 otherwise; long
    // double has the size of double.
    const int values[] = {1, 2, 2, 3, 3, 3, 4, (gTarget.longlong & 1) ? 8 : 4, floatSize, doubleSize, doubleSize};
    for (int i = 0; i < 11; i++) arglist_addMacro(args, sizes[i], stringcache_printf("%d", values[i]));
  }
  // romtop is the last address, so the size is one more: 0x1FFFF gives 131072.
  arglist_addMacro(args, "_ROMSIZE", stringcache_printf("%u", d.romtop + 1));
  arglist_addMacro(args, "_RAMSIZE", stringcache_printf("%u", d.ramsize));
  uint64_t eeprom = (d.eeprom.lo || d.eeprom.hi) ? d.eeprom.hi + 1 - d.eeprom.lo : 0;
  arglist_addMacro(args, "_EEPROMSIZE", stringcache_printf("%lu", (unsigned long)eeprom));
  arglist_addMacro(args, "_FLASH_ERASE_SIZE", stringcache_printf("%d", (int)d.flash_erase));
  arglist_addMacro(args, "_FLASH_WRITE_SIZE", stringcache_printf("%d", (int)d.flash_write));
  int common = d.common.lo != 0 || d.common.hi != 0;
  arglist_addMacro(args, "_COMMON_", common ? "1" : "0");
  if (common) {
    // With the extended instruction set only common RAM above the first 0x60 bytes is reported,
    // the same split as in extendedSet. Common RAM 0 to 0x7F gives address 96 and size 32; if
    // nothing is left, the size is 0 and no address is defined.
    uint32_t base = co.isa == 1 ? d.common.lo + 0x60 : d.common.lo, size = 0;
    if (base < d.common.hi) {
      arglist_addMacro(args, "_COMMON_ADDR_", stringcache_printf("%u", base));
      size = d.common.hi + 1 - base;
    }
    arglist_addMacro(args, "_COMMON_SIZE_", stringcache_printf("%u", size));
  }
  if (co.errata & 1) arglist_addMacro(args, "ERRATA_4000_BOUNDARY", nullptr);
  arglist_addMacro(args, "_ERRATA_TYPES", stringcache_printf("%lu", (unsigned long)co.errata));
  if (d.family) arglist_addMacro(args, stringcache_printf("_%s_FAMILY_", stringcache_upper(d.family)), nullptr);
  if (strchr(co.chip->c_name, 'J')) arglist_addMacro(args, "__J_PART", nullptr);
  arglist_addMacro(args, co.isa == 1 ? "__EXTENDED18__" : "__TRADITIONAL18__", "1");
  arglist_addMacro(args, "_NYX18", nullptr);
  if (co.runtime & RT_CMACROS) {
    arglist_addMacro(args, "__NYXC18__", nullptr);
    arglist_addMacro(args, "_RIR_", nullptr);
    if (co.chip->c_arch && co.chip->c_arch->bits != ARCH_NYX18)
      arglist_addMacro(args, stringcache_printf("_%s", co.chip->c_arch->name), nullptr);
    if (tool == 1 && co.ccmode == CCMODE_QCL) arglist_add(args, "--cmode=qcl");
  }
}

void target_preq_macros(const char *file, ArgList *args) { target_predefined_macros(file, args, 1); }
void target_clang_macros(const char *file, ArgList *args) { target_predefined_macros(file, args, 12); }

// Each macro goes two ways, into the extra preprocessor options and into the recorded build
// information.
static void debuggerMacro(const char *name, const char *value) {
  vec_add(co.ppExtra, stringcache_printf("-D%s=%s", name, value));
  info_recordMacro(name, value);
}

// Settles the options that need no device first, then completes the memory model in a fixed order:
// default ranges, debugger and runtime reservations, the extended set, the constant restriction
// and finally pruning. Each step works on what the earlier ones put in the lists.
void target_configure(void) {
  if (co.std == STD_C99) gTarget.longlong |= 1;
  if ((co.runtime & RT_FLP) && (gTarget.reentrant || (co.stack & (2 | 4))))
    alert_typedText("0", "Function-level profiling not supported in reentrant functions");
  if (co.runtime & RT_RAMTEST) alert_msg(1420, "ramtest");
  // In C99 the peripheral library is switched off, with a single message. Clearing the bit also
  // keeps target_codegen_libraries from adding it later.
  if (co.std != STD_C99) {
    target_kvg_sizes();
  } else if (co.runtime & RT_PLIB) {
    co.runtime &= ~RT_PLIB;
    alert_msgOnce(1517);
  }
  switch (co.debugger) {
    case 4: debuggerMacro("__TESSALY_PYLON2__", "1"); break;
    case 8: debuggerMacro("__TESSALY_PYLON3__", "1"); break;
    case 16: debuggerMacro("__TESSALY_NYXKIT2__", "1"); break;
    case 32: debuggerMacro("__TESSALY_NYXKIT3__", "1"); break;
    case 64:
      debuggerMacro("__TESSALY_FROSTLINE__", "1");
      debuggerMacro("__IT", "0x101");
      break;
  }
  // Everything below reads the device record, so without a chip only the option checks and the
  // debugger macros take effect.
  if (co.chip == nullptr) return;
  static const MemorySpace kStack = {"stack", 2, "Data stack space", nullptr, 2, nullptr, 0, 0, {0, 0}};
  // An existing stack space is left alone.
  if (!find_memory_space(co.spaces, "stack")) add_memory_space(&co.spaces, &kStack);
  // A romtop of 0xFFFF chooses 1 and 0x1FFFF chooses 2. The result must be in place before
  // target_codegen_options reads co.cp.
  if (co.cp == 4) co.cp = co.chip->c_chip.romtop >= 0x10001 ? 2 : 1;  /* --cp=auto */
  deviceDefaults();
  if (co.runtime & RT_PLIB) {
    // A device without the library and a library file that cannot be read have separate messages,
    // but both clear the bit, so later steps need to test only that.
    if (!co.chip->c_chip.plib) {
      co.runtime &= ~RT_PLIB;
      alert_msgOnce(1370, co.chip->c_name);
    } else if (!osdep_isReadable(target_plib_library())) {
      co.runtime &= ~RT_PLIB;
      alert_msg(1459, co.chip->c_name);
    }
  }
  if (co.debugger & (8 | 32 | 64)) {  /* pylon3, nyxkit3, frostline */
    reserveDebugRanges("data", gTarget.frostRam);
    reserveDebugRanges("code", gTarget.frostRom);
  } else if (co.debugger & (4 | 16)) {  /* pylon2, nyxkit2 */
    reserveDebugRanges("data", gTarget.pylon2Ram);
    reserveDebugRanges("code", gTarget.pylon2Rom);
  }
  // Takes a single byte, the first of common RAM, out of both classes that are marked here.
  if ((co.runtime & 0x800) && hasRange(co.chip->c_chip.common)) {
    markUsed("COMRAM", co.chip->c_chip.common.lo, co.chip->c_chip.common.lo);
    markUsed("BIGRAM", co.chip->c_chip.common.lo, co.chip->c_chip.common.lo);
  }
  if (co.isa == 1 && hasRange(co.chip->c_chip.common)) extendedSet();
  // Comes after all RAM ranges are added, because it measures the top of BIGRAM.
  constRestriction();
  // Must stay last, since the model is pruned only once and is read from then on.
  nyx18mem_prune();
}

/* ---------------------------------------------------------------- runtime sources */

Vector *target_runtime_sources(uint32_t stage) {
  // Returns a new vector that may be empty. In stage 0 the profiling sources take precedence over
  // the frostline ones, so the two sets are never added together; both include .as files and turn
  // on co.ppAsm. Stage 1 depends on the setjmp marker, which must have been read by then.
  Vector *v = vec_new();
  if (stage == 0) {
    if (co.runtime & RT_FLP) {
      co.ppAsm = 1;
      for (const char *s : {"nyx18/profile/__flp_nyx18_data.c", "nyx18/profile/__flp_nyx18_send_entry.as",
                            "nyx18/profile/__flp_nyx18_send_exit.as"})
        add_runtime_source(v, s);
    } else if (co.debugger == DEBUGGER_FROSTLINE && co.chip && co.chip->c_arch && co.chip->c_arch->bits == ARCH_NYX18) {
      co.ppAsm = 1;
      for (const char *s : {"nyx18/frostline/__mraintpri.as", "nyx18/frostline/__mrdata.c", "nyx18/frostline/__mrdvorn.c"})
        add_runtime_source(v, s);
    }
  } else if (stage == 1) {
    if (gTarget.setjmp && (co.runtime & ((uint64_t)RT_CLIB | RT_C90LIB))) add_runtime_source(v, "nyx18/__setjmp.c");
  } else {
    DB_ASSERT(!"runtime sources of an unknown stage");
  }
  return v;
}

void target_reset(void) {
  nyx18mem_reset();
  nyx18link_reset();
  // The lists are freed before the memset wipes the only pointers to them. Zeroing the struct also
  // lets the next run start with empty lists.
  for (DiscreteRange *l : {gTarget.pylon2Rom, gTarget.pylon2Ram, gTarget.frostRom, gTarget.frostRam}) free_discrete_ranges(l);
  memset(&gTarget, 0, sizeof gTarget);
}
void target_cleanup(int status) {}
/* Every NYX18 device has its C99 library. */
void target_check_c99_library(void) {}
void target_source_hook(ArgList *args) {}
void target_start_hook(const char *file) {}
void target_main_hook(void) {}
void target_help_hook(void) {}
