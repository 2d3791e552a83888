// nyx1x_passes: the NYX12/NYX14 options of every pass but the linker's.
#include "nyx1x_passes.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <cstdlib>
#include <strings.h>

#include "alert.h"
#include "arglist.h"
#include "chipinfo.h"
#include "driver.h"
#include "codegen.h"
#include "lists.h"
#include "nyx1x_memory.h"
#include "nyx1x_setup.h"
#include "stringcache.h"
#include "target.h"
#include "vector.h"

/* --opt, --errata, --output and --runtime bits read here. */
enum : uint64_t {
  OPT_ASM = 0x1, OPT_ASMFILE = 0x2, OPT_SPEED = 0x20000, ERRATA_BRANCH = 0x10000, OUT_BIN = 0x20, OUT_CCOF = 0x1000,
  RT_DOWNLOAD = 0x40000
};
/* The OSCHOW of a device whose calibration word is no instruction. */
enum { OSCHOW_CALWORD = 2 };
/* The number of the "eedata" space, which the debug converter reads as EEPROM. */
enum { EEDATA_SPACE = 3 };

static struct {
  uint32_t oscval;
  int oscvalRead;
} gPasses;

void nyx1xpasses_reset(void) { memset(&gPasses, 0, sizeof gPasses); }

/* Read once, by the code generator's options or, in a build without a C
** source, by the start-up module. */
uint32_t nyx1xpasses_oscval(void) {
  if (gPasses.oscvalRead || !(co.runtime & RT1X_OSCVAL) || co.chip->c_chip.oschow == OSCHOW_CALWORD) return gPasses.oscval;
  const char *text = co.oscval ? co.oscval : "";
  unsigned value = 0;
  char rest;
  /* The whole text is the value: "20x" would otherwise calibrate with 0x20. */
  if (sscanf(text, "%X%c", &value, &rest) != 1) {
    alert_msg(1236, "--runtime", text);
    finish_and_exit(1);
  }
  gPasses.oscval = value;
  gPasses.oscvalRead = 1;
  return value;
}

/* The fill word of the family: all bits of a program word set. */
static const char *familyFill(void) { return nyx1x_family() == FAMILY_BASELINE ? "0x0FFF" : "0x3FFF"; }

/* A device whose calibration value is read from a RETLW at the top of its program memory. */
static int hasOsccal(void) { return co.chip->c_chip.osccal != 0 && co.chip->c_chip.oschow != OSCHOW_CALWORD; }

/* Every C99 compile's list. */
void target_source_hook(ArgList *args) {
  arglist_add(args, "-Xclang");
  arglist_add(args, "--constauto");
}

void target_parser_options(ArgList *args) {
  for (const char *o : {"-Gstrings,const", "-M", "-B", "-J", "-Y", "-r", "-RI", "--constauto"}) arglist_add(args, o);
}

static int is32(uint64_t size) { return (size & FP_32) != 0; }

void target_codegen_options(ArgList *args) {
  /* The minimal whole-program mode does not serve baseline cores. */
  if (nyx1x_family() == FAMILY_BASELINE) target_set_kvg(0);
  target_kvg_sizes();
  if (is32(co.doubleSize)) arglist_add(args, "-MIEEE_DBL");
  if (is32(co.floatSize)) arglist_add(args, "-MIEEE_FLT");
  nyx1xpasses_oscval();
  if (co.runtime & RT1X_STACKCALL) arglist_add(args, "--runtime=stackcall");
}

Vector *target_codegen_libraries(void) { return vec_new(); }
Vector *target_codegen_extra_inputs(void) { return nullptr; }

void target_assembler_options(ArgList *args, int first, int startup) {
  arglist_addf(args, "-mcpu=%s", co.chip->c_name);
  arglist_addf(args, "-R%lX", (unsigned long)co.chip->c_chip.romsize);
  if (co.debugger != DBG1X_NONE) arglist_add(args, "-pylon");
  arglist_add(args, "-I");
  if (!(nyx1xsetup_asmSplit() & 0xFF)) arglist_add(args, "-no_split");
  if (co.errata & ERRATA_BRANCH) arglist_add(args, "-no_bra");
  arglist_add(args, "-no_bankop");
  if (co.opt & OPT_SPEED) arglist_add(args, "-no_pa");
  if (first && !startup)
    arglist_add(args, "-no_gotobits");
  else if (!first && nyx1x_family() == FAMILY_EMIDRANGE &&
           (gFeatures.reentrant || (co.stack & (STACK1X_HYBRID | STACK1X_SOFTWARE))))
    arglist_add(args, "-InfiniStack");
  MemoryClass *code = find_class_in_spaces(co.spaces, "CODE");
  const char *prog = code ? format_class_ranges(code, "--prog", "") : nullptr;
  if (prog && *prog) arglist_add(args, prog);
}

/* The hex digits of a --fill's first constant, after an optional "wN:"
** width and an optional "0x": romgen reads the fill as hexadecimal digits. */
static const char *fillDigits(const char *fill) {
  const char *p = fill;
  if (p[0] == 'w' || p[0] == 'W') {
    const char *q = p + 1;
    while (isdigit((unsigned char)*q)) q++;
    if (*q == ':' && q > p + 1) p = q + 1;
  }
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  size_t n = 0;
  while (isxdigit((unsigned char)p[n])) n++;
  return stringcache_prefix(p, (uint32_t)n);
}

uint64_t target_fill_word(const char *fill) { return strtoull(fillDigits(fill), nullptr, 16); }

void target_romgen_options(ArgList *args, uint64_t formats) {
  if (!(formats & OUT_BIN)) return;
  if (co.fill == nullptr)
    arglist_addf(args, "-F0%sh", familyFill() + 2);
  else if (strcasecmp(co.fill, "off") != 0)
    arglist_addf(args, "-F0%sh", fillDigits(co.fill));
}

void target_hextool_options(ArgList *args) {
  if (co.fill == nullptr && (co.runtime & RT_DOWNLOAD)) {
    /* The calibration word at the top keeps the value the device came with. */
    uint64_t end = co.chip->c_chip.romsize - (hasOsccal() ? 2 : 1);
    arglist_addf(args, "-FILL=%s@0:0x%lX,data", familyFill(), (unsigned long)end);
  }
  if (nyx1xsetup_idlocBreak()) arglist_addf(args, "-break=%X", (unsigned)nyx1xsetup_idlocBreak());
  if (nyx1xsetup_configBreak()) arglist_addf(args, "-break=%X", (unsigned)nyx1xsetup_configBreak());
}

/* The high byte of the core's RETLW: each checksum byte is stored as an
** instruction that returns it.  The enhanced mid-range core reads its
** program memory and stores the bytes plain. */
int target_checksum_code(void) {
  if (co.chip == nullptr) return 0;
  switch (nyx1x_family()) {
    case FAMILY_BASELINE: return 0x08;
    case FAMILY_MIDRANGE: return 0x34;
    default: return 0;
  }
}

const char *target_fill_value(void) { return co.chip ? familyFill() : "0x3FFF"; }

void target_debug_converter_options(ArgList *args, uint64_t format) {
  /* Put in front of the list in the order given: the last prepended comes first. */
  arglist_prepend(args, stringcache_printf("--eeprom-spaces=%d", (int)EEDATA_SPACE));
  if (format & OUT_CCOF) arglist_prepend(args, "-k");
  if (format & OUT_ELF) arglist_prepend(args, "--dwarf-addr-size=2");
}
