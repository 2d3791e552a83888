// nyx1x_macros: the predefined macros of the NYX12/NYX14 front-end runs
// (preq, tool 1, and the C99 front end, tool 12).  Every macro goes through
// arglist_addMacro, so that --info=defines lists it; the -U, -S and include
// words are plain arguments.
#include "target.h"

#include <initializer_list>

#include "arglist.h"
#include "chipinfo.h"
#include "driver.h"
#include "nyx1x_memory.h"
#include "nyx1x_setup.h"
#include "registry.h"
#include "stringcache.h"
#include "vector.h"

// The shared builder compares its tool number with TOOL_PREQ alone: that tool also gets the -SP
// and -S size words and, in QCL mode, --cmode=qcl. TOOL_CLANG, like any other number, takes the
// plain path.
enum : uint32_t { TOOL_PREQ = 1, TOOL_CLANG = 12 };
/* FLASHTYPE indexes: READ, and the value of a device without the key. */
enum : uint32_t { FLASH_READ = 0, FLASH_ABSENT = 240 };
/* EEPROMINT codes. */
enum : uint32_t { EEPROMINT_NONE = 0, EEPROMINT_EEREG = 1, EEPROMINT_NVMREG = 2 };

static void addNumber(ArgList *args, const char *name, unsigned long value) {
  arglist_addMacro(args, name, stringcache_printf("%lu", value));
}

// Three spellings are defined for one name, so a device called ABC gives _ABC, __ABC and __ABC__,
// each passed with no value.
static void addNameMacros(ArgList *args, const char *name) {
  for (const char *format : {"_%s", "__%s", "__%s__"}) arglist_addMacro(args, stringcache_printf(format, name), nullptr);
}

/* The bits that number n things: 0 for one or none, 1 for two, 2 for three
** or four, above that the binary logarithm rounded down. */
static const char *countBits(uint32_t n) {
  if (n <= 1) return "0";
  if (n == 2) return "1";
  // Three things need two bits, so 3 is rounded up here, while the loop below rounds down.
  if (n <= 4) return "2";
  // The loop stops at the highest set bit: for n = 6, 6 >> 2 is 1 and 6 >> 3 is 0, which leaves
  // bits at 2; n = 32 gives 5.
  uint32_t bits = 0;
  while ((n >> (bits + 1)) != 0) bits++;
  return stringcache_printf("%u", bits);
}

// Defines the macros that depend on the architecture code. hasFlashtype is false for a device
// without the FLASHTYPE key, and then _PROGMEM_ is left out, because d.flashtype holds only the
// absent marker.
static void familyMacros(ArgList *args, int hasFlashtype) {
  const ChipData &d = co.chip->c_chip;
  uint32_t bits = co.chip->c_arch ? co.chip->c_arch->bits : 0;
  int progmem = 0;
  switch (bits) {
    case ARCH_NYX12: arglist_addMacro(args, "_NYX12", nullptr); break;
    case ARCH_NYX12E:
      // The wider baseline cores also define the names of the narrower ones, so source that tests
      // _NYX12 matches all three baseline codes.
      for (const char *m : {"_NYX12E", "_NYX12IE", "_NYX12"}) arglist_addMacro(args, m, nullptr);
      break;
    case ARCH_NYX12IE:
      for (const char *m : {"_NYX12IE", "_NYX12"}) arglist_addMacro(args, m, nullptr);
      break;
    case ARCH_NYX14:
      arglist_addMacro(args, "_NYX14", nullptr);
      if (hasFlashtype && (co.opt & OPT1X_SPACE)) arglist_addMacro(args, "_PROGMEM_", stringcache_printf("%d", (int)d.flashtype));
      if (d.osccal != 0) arglist_addMacro(args, "_HAS_OSCVAL_", "1");
      break;
    case ARCH_NYX14E: arglist_addMacro(args, "_NYX14E", nullptr); progmem = 1; break;
    case ARCH_NYX14EX: arglist_addMacro(args, "_NYX14EX", nullptr); progmem = 1; break;
    // Called only for its assertion on an unknown code; the returned family is not used, and no
    // architecture macro is added.
    default: nyx1x_family(); /* the internal check */
  }
  if (progmem && hasFlashtype && (co.opt & OPT1X_SPACE))
    arglist_addMacro(args, "_PROGMEM_", stringcache_printf("%d", (int)d.flashtype));
}

// Either bit of the mask is enough: 0x002 or 0x100 selects the 4-byte format, and a setting with
// neither bit gives 3 bytes.
static int is32(uint64_t setting) { return (setting & 0x102) != 0; }

static void compilerMacros(ArgList *args, int floatSize, int doubleSize) {
  for (const char *m : {"__NYXCPRO__", "__NYXC__", "_ZOR_", "__ZEL", "__ORVIK", "_HAS_INT24"}) arglist_addMacro(args, m, nullptr);
  // Paired by index with values[] below. A new entry needs its value at the same position and a
  // higher loop bound, which is written out as 11.
  static const char *const kSizes[] = {"__SIZEOF_CHAR__", "__SIZEOF_SHORT__", "__SIZEOF_INT__", "__SIZEOF_SHORT_LONG__",
                                       "__SIZEOF_INT24__", "__SIZEOF___INT24__", "__SIZEOF_LONG__", "__SIZEOF_LONG_LONG__",
                                       "__SIZEOF_FLOAT__", "__SIZEOF_DOUBLE__", "__SIZEOF_LONG_DOUBLE__"};
  /* The front end's own definitions give way to the device's. */
  if (co.std == STD_C99) {
    static const char *const kUndefined[] = {"__SIZEOF_CHAR__", "__SIZEOF_SHORT__", "__SIZEOF_INT__", "__SIZEOF_SHORT_LONG__",
                                             "__SIZEOF__INT24__", "__SIZEOF___INT24__", "__SIZEOF_LONG__", "__SIZEOF_LONG_LONG__",
                                             "__SIZEOF_FLOAT__", "__SIZEOF_DOUBLE__", "__SIZEOF_LONG_DOUBLE__"};
    // These words enter the list ahead of the definitions added below; a -U that came after a
    // definition of the same name would cancel it.
    for (const char *s : kUndefined) arglist_addf(args, "-U%s", s);
  }
  // Long double has no setting of its own and follows double: a 3-byte float with a 4-byte double
  // ends the list 3, 4, 4.
  const int values[] = {1, 2, 2, 3, 3, 3, 4, nyx1xsetup_longLong64() ? 8 : 4, floatSize, doubleSize, doubleSize};
  for (int i = 0; i < 11; i++) arglist_addMacro(args, kSizes[i], stringcache_printf("%d", values[i]));
}

// Both front ends share this builder through the two wrappers at the end. Without a selected
// device it returns with args untouched, since nearly all the values come from the device
// description.
void target_predefined_macros(const char *file, ArgList *args, uint32_t tool) {
  if (co.chip == nullptr) return;
  const ChipData &d = co.chip->c_chip;
  int hasFlashtype = d.flashtype != FLASH_ABSENT;
  addNameMacros(args, co.chip->c_name);
  if (co.chip->c_alias) addNameMacros(args, co.chip->c_alias);
  familyMacros(args, hasFlashtype);
  target_kvg_sizes();
  // Worked out once and used for both the -S word and the __SIZEOF macros, so that the
  // preprocessor's arithmetic and the macros agree on the sizes.
  int floatSize = is32(co.floatSize) ? 4 : 3, doubleSize = is32(co.doubleSize) ? 4 : 3;
  if (tool == TOOL_PREQ) {
    arglist_add(args, "-SP2,2,2,2,2,2,2,2");
    // The last two numbers are float and double: a 3-byte float and a 4-byte double give
    // -S1,2,2,3,4,3,4.
    arglist_addf(args, "-S1,2,2,3,4,%d,%d", floatSize, doubleSize);
  }
  if (co.runtime & RT_CMACROS) compilerMacros(args, floatSize, doubleSize);
  if (co.debugger == DBG1X_PYLON2) arglist_addMacro(args, "Tessaly_PYLON", "2");
  if (co.debugger == DBG1X_PYLON3) arglist_addMacro(args, "Tessaly_PYLON", "3");
  int common = chip_hasCommon(co.chip);
  arglist_addMacro(args, "_COMMON_", common ? "1" : "0");
  if (common) {
    // Only the first common range is published. The macros have no form for a second one.
    const DiscreteRange *first = (const DiscreteRange *)vec_elementAt(d.common_list, 0);
    arglist_addMacro(args, "_COMMON_ADDR_", stringcache_printf("%u", first->lo));
    // hi is inclusive, hence the + 1: a range 0x70 to 0x7F gives 127 + 1 - 112 = 16.
    arglist_addMacro(args, "_COMMON_SIZE_", stringcache_printf("%u", first->hi + 1 - first->lo));
  }
  addNumber(args, "_BANKCOUNT_", d.banks);
  arglist_addMacro(args, "_BANKBITS_", countBits(d.banks));
  /* The ranges as the description gives them, before one per bank was derived. */
  addNumber(args, "_GPRCOUNT_", d.rambank_count);
  arglist_addMacro(args, "_GPRBITS_", countBits(d.rambank_count));
  // An EEREG device gets the macro whatever its flash type. One with code NONE gets it unless its
  // flash type is READ, and the absent marker 240 counts as not READ. An NVMREG device never gets
  // it.
  if (d.eepromint == EEPROMINT_EEREG || (d.eepromint == EEPROMINT_NONE && d.flashtype != FLASH_READ))
    addNumber(args, "__DATABANK", (unsigned long)d.databank);
  if (hasFlashtype) addNumber(args, "__FLASHTYPE", d.flashtype);
  if (co.runtime & RT_CMACROS) {
    // The three codes are published by name so that source can compare _EEPROM_INT with them
    // instead of with bare numbers.
    addNumber(args, "_NVMREG_INT", EEPROMINT_NVMREG);
    addNumber(args, "_EEREG_INT", EEPROMINT_EEREG);
    addNumber(args, "_NOREG_INT", EEPROMINT_NONE);
    addNumber(args, "_EEPROM_INT", d.eepromint);
    if (co.runtime & RT1X_RESETBITS) addNumber(args, "__RESETBITS_ADDR", (unsigned long)nyx1xsetup_resetbitsAddress());
  }
  addNumber(args, "_ROMSIZE", (unsigned long)d.romsize);
  addNumber(args, "_EEPROMSIZE", chip_eepromSize(co.chip));
  addNumber(args, "EEPROM_SIZE", chip_eepromSize(co.chip));
  addNumber(args, "_FLASH_ERASE_SIZE", d.flash_erase);
  addNumber(args, "_FLASH_WRITE_SIZE", d.flash_write);
  if (tool == TOOL_PREQ && (co.ccmode & CCMODE_QCL)) arglist_add(args, "--cmode=qcl");
  const char *include = reg_instdir(REG_INCLUDE);
  // C99 gets the legacy directory as a system include and C90 as an ordinary one. With no include
  // directory, or another standard, nothing is added.
  if (include && co.std == STD_C99)
    arglist_addf(args, "-isystem%s/legacy", include);
  else if (include && co.std == STD_C90)
    arglist_addf(args, "-I%s/legacy", include);
}

void target_preq_macros(const char *file, ArgList *args) { target_predefined_macros(file, args, TOOL_PREQ); }
void target_clang_macros(const char *file, ArgList *args) { target_predefined_macros(file, args, TOOL_CLANG); }
