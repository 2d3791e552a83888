// nyx18_passes: the options only the NYX18 target gives the passes, appended
// to each pass's argument list in a fixed order.
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "arglist.h"
#include "chipinfo.h"
#include "driver.h"
#include "feature.h"
#include "lists.h"
#include "nyx18_memory.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "target.h"
#include "util.h"
#include "vector.h"

/* --opt, --errata, --runtime, --debugger and --output bits read here. */
enum : uint64_t {
  OPT_ASM = 0x1, OPT_SPEED = 0x20000, OPT_SPACE = 0x40000, OPT_LOCAL = 0x200000,
  ERRATA_4000 = 0x1, ERRATA_LFSR = 0x4, ERRATA_BSR15 = 0x20, ERRATA_BSR63 = 0x80000,
  RT_DOWNLOAD = 0x40000, RT_PLIB = 0x400000, DEBUGGER_FROSTLINE = 64, OUT_BIN = 0x20, OUT_COFF = 0x1000, EMI_WORDWRITE = 4
};

// Either of two bits, 0x2 or 0x100, selects the 32-bit format; a setting with neither means 24
// bits. target.cpp keeps its own copy of this test, and the two must agree, or the size macros and
// the library names would describe different formats.
static int is32(uint64_t setting) { return (setting & 0x102) != 0; }

// Needs co.chip to be set. After the fixed switches comes one --irq option for each named
// interrupt source of the device, in table order; sources without a name are skipped, and a device
// without a source table gets none.
void target_parser_options(ArgList *args) {
  for (const char *o : {"-Gstrings,const", "-M", "-B", "-Y", "-r", "-J"}) arglist_add(args, o);
  if (co.debugger == DEBUGGER_FROSTLINE) arglist_add(args, "-RI");
  const ChipIntSrcs *srcs = co.chip->c_chip.nyx1x.intsrcs;
  for (uint32_t i = 0; srcs && srcs->int_srcs && i < vec_size(srcs->int_srcs); i++) {
    const ChipIntSrc *s = (const ChipIntSrc *)vec_elementAt(srcs->int_srcs, i);
    if (s && s->isrc_name) arglist_addf(args, "--irq=%u,%s", s->isrc_number, s->isrc_name);
  }
  if (chip_supportsIVT(co.chip)) arglist_addf(args, "--ivtbase=%u", chip_ivtBaseDefault(co.chip));
}

void target_codegen_options(ArgList *args) {
  if (!(co.errata & ERRATA_LFSR)) arglist_add(args, "-MLFSROK");
  // Called before the two size tests because it may change co.floatSize and co.doubleSize for a
  // kvg program.
  target_kvg_sizes();
  if (is32(co.doubleSize)) arglist_add(args, "-MIEEE_DBL");
  if (is32(co.floatSize)) arglist_add(args, "-MIEEE_FLT");
  // Speed wins when both bits are set; with neither, no option is passed.
  if (co.opt & OPT_SPEED)
    arglist_add(args, "-MSPEEDOPT");
  else if (co.opt & OPT_SPACE)
    arglist_add(args, "-MSPACEOPT");
  if (co.emi == EMI_WORDWRITE) arglist_add(args, "-MEMI_WORD");
  if (co.debugger == DEBUGGER_FROSTLINE) arglist_add(args, "-PFROSTLINE=257");
  // Setting 1 gives 2 and every other value gives 3. target_configure turns the automatic setting
  // 4 into 1 or 2, so it has to run before this.
  arglist_addf(args, "-Pcp=%u", co.cp == 1 ? 2u : 3u);
  arglist_addf(args, "-Perrata=0x%lX", (unsigned long)co.errata);
  MemoryClass *abs1 = nyx18mem_findClass("ABS1"), *code = nyx18mem_findClass("CODE");
  // The sizes are passed only where the memory model differs from the device record, for instance
  // after a range option. A class that is not found adds nothing.
  if (abs1 && class_top(abs1) != co.chip->c_chip.ramsize) arglist_addf(args, "-Pramsize=0x%lX", (unsigned long)class_top(abs1));
  if (code && class_top(code) != co.chip->c_chip.romtop) arglist_addf(args, "-Promsize=0x%lX", (unsigned long)class_top(code));
  if (co.ptr) arglist_add(args, "-Pptr");
}

// Returns a new vector, empty without the RT_PLIB bit. target_configure clears that bit when the
// library cannot be used, so it has to run first.
Vector *target_codegen_libraries(void) {
  Vector *v = vec_new();
  if (co.runtime & RT_PLIB) vec_add(v, target_plib_library());
  return v;
}

Vector *target_codegen_extra_inputs(void) { return nullptr; }

void target_assembler_options(ArgList *args, int first, int startup) {
  arglist_addf(args, "-mcpu=%s", co.chip->c_name);
  arglist_addf(args, "--errata=%lu", (unsigned long)co.errata);
  // The --opt choice depends on OPT_ASM, while -no_pa below follows OPT_SPEED alone.
  if (co.opt & OPT_ASM) {
    if (co.opt & OPT_SPEED)
      arglist_add(args, "--opt=speed");
    else if (co.opt & OPT_SPACE)
      arglist_add(args, "--opt=space");
  }
  if (co.opt & OPT_SPEED) arglist_add(args, "-no_pa");
  if (co.isa == 1) arglist_add(args, "--xinst");
}

void target_hextool_options(ArgList *args) {
  uint32_t top = co.chip->c_chip.romtop;
  MemoryClass *code = nyx18mem_findClass("CODE");
  uint64_t freeTop = code ? class_free_top(code) : LIST_NO_ADDRESS;
  // The searched and filled range ends at the device's romtop unless free CODE memory reaches
  // beyond the address just after it. With romtop 0x1FFFF, a free top of 0x2FFFF moves the end to
  // 0x2FFFF, while 0x20000 leaves it at 0x1FFFF. The addition is done in 64 bits so that it cannot
  // wrap.
  unsigned long end = freeTop != LIST_NO_ADDRESS && freeTop > (uint64_t)top + 1 ? (unsigned long)freeTop : top;
  // Both searches may be given in one run. Their errata bits can also come from markers read by
  // target_feature_marker, so those must be read before this.
  if (co.errata & ERRATA_BSR15) arglist_addf(args, "-find=010F@0-0x%lX/2wtMOVLB#15", end);
  if (co.errata & ERRATA_BSR63) arglist_addf(args, "-find=013F@0-0x%lX/2wtMOVLB#63", end);
  if (co.runtime & RT_DOWNLOAD) arglist_addf(args, "-FILL=0xFF@0:0x%lX,data", end);
  if (strchr(co.chip->c_name, 'J'))
    arglist_addf(args, "-break=%X", top + 1);
  else
    arglist_add(args, "-break=300000");
}

/* The fill word of a --fill expression: its first constant, in the C
** notation the hex tool reads ("0xFF", "255", "017"), after any "wN:" width
** prefix; the constant ends at '@', ',', '+' or '-'.  romgen takes it as
** hexadecimal digits, so the binary image gets the same fill as the HEX file. */
uint64_t target_fill_word(const char *fill) {
  const char *p = fill;
  if ((p[0] == 'w' || p[0] == 'W') && strchr(p, ':')) {
    const char *q = p + 1;
    while (*q >= '0' && *q <= '9') q++;
    // The prefix is dropped only when digits stand between the w and the colon. For "w4:0xFF@0" p
    // moves on to "0xFF@0".
    if (*q == ':' && q > p + 1) p = q + 1;
  }
  // Base 0 lets the prefix choose the notation, so "017" gives 15, and parsing stops at the first
  // character that is not a digit. Text without a leading number gives 0.
  return strtoull(p, nullptr, 0);
}

void target_romgen_options(ArgList *args, uint64_t formats) {
  if (!(formats & OUT_BIN)) return;
  if (co.fill)
    arglist_addf(args, "-F0%llXh", (unsigned long long)target_fill_word(co.fill));
  else
    arglist_add(args, "-F0FFFFh");
}

void target_debug_converter_options(ArgList *args, uint64_t format) {
  // Options are put in front of those already there. With both bits set, the DWARF option is added
  // last and so ends up first.
  if (format & OUT_COFF) arglist_prepend(args, "-k");
  if (format & OUT_ELF) arglist_prepend(args, "--dwarf-addr-size=3");
}

const char *target_parser_output_suffix(void) { return "parn"; }
int target_is_vorn_mode(void) { return co.ccmode == CCMODE_VORN || co.ccmode == CCMODE_VORNE; }

/* Of the two eeprom rows, the one with a feature bit serves devices with
** EEPROM and the other (which warns of its use) devices without. */
int target_feature_row_applies(const FeatureRow *row) {
  if (row->kind != 'E') return 1;
  const DiscreteRange &e = co.chip->c_chip.eeprom;
  // A range of 0 to 0 stands for a device without EEPROM.
  int hasEeprom = e.lo != 0 || e.hi != 0;
  return row->featureBit ? hasEeprom : !hasEeprom;
}

/* ---------------------------------------------------------------- library names */

static int isFloat32(void) { return is32(co.floatSize); }
static int isDouble32(void) { return is32(co.doubleSize); }

const char *target_plib_library(void) {
  const char *device = stringcache_lower(co.chip->c_alias ? co.chip->c_alias : co.chip->c_name);
  const char *dir = reg_instdir(REG_LIB);
  const char *lpp = stringcache_printf("%s/nyx18-plib-%s-%s.lpp", dir ? dir : ".", "mrb", device);
  const char *a = stringcache_printf("%s/nyx18-plib-%s-%s.a", dir ? dir : ".", "mrb", device);
  // The .a file is chosen only when the .lpp is unreadable and the .a is readable. If neither can
  // be read, the .lpp path is still returned, so a caller must test it, as target_configure does.
  if (!osdep_isReadable(lpp) && osdep_isReadable(a)) return a;
  return lpp;
}

const char *target_runtime_library_name(const char *name) {
  // The digit is 2 without the LFSR erratum, plus 4 with the 4000 erratum, so it is 0, 2, 4 or 6.
  // No errata and a 32-bit double give "nyx82ld".
  int digit = 2 * !(co.errata & ERRATA_LFSR) + 4 * !!(co.errata & ERRATA_4000);
  char marker = isDouble32() ? 'd' : (co.doubleSize & 0x100) ? 'f' : '-';
  return util_prefixLibraryName(stringcache_printf("nyx8%cl%c", '0' + digit, marker), name);
}

const char *target_library_variant(const char *name) {
  // Sizes must be settled before they are spelled into the name. A 32-bit double, 24-bit float and
  // no speed option turn nyx18-stdlib into nyx18-stdlib-mrb-d32-f24-sz.
  target_kvg_sizes();
  if (strcmp(name, "nyx18-stdlib") == 0 || strcmp(name, "nyx18-intlib") == 0)
    return stringcache_printf("%s-mrb%s%s%s", name, isDouble32() ? "-d32" : "-d24", isFloat32() ? "-f32" : "-f24",
                              (co.opt & OPT_SPEED) ? "-sp" : "-sz");
  return target_runtime_library_name(name);
}
