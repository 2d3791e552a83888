// target: the NYX18 family module of the classic driver (nyxc18).
#include "target.h"

#include "driver.h"
#include "mropt.h"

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

/* The memory model (and with it the reserved ranges, the code offset and
** the configuration space) is not built yet: the hooks below give no ranges. */
void target_range_option(uint64_t lo, uint64_t hi) {}
void target_codeoffset_option(OptionRecord *record, uint64_t value) {}
void target_add_spaces(void) {}
void target_memory_model(OptionRecord *record) {}
void target_configure(void) {}
void target_cleanup(int status) {}
