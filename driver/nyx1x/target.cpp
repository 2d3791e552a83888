// target: the NYX12/NYX14 family module of the classic driver (nyxc): the
// option tables' rows, the defaults and the hooks that answer plainly.
#include "target.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "driver.h"
#include "mropt.h"
#include "nyx1x_link.h"
#include "nyx1x_memory.h"
#include "nyx1x_passes.h"
#include "nyx1x_runtime.h"
#include "nyx1x_setup.h"
#include "nyx1x_startup.h"
#include "runtime_rows.h"
#include "stringcache.h"
#include "vector.h"

static KeywordRecord kwCcmode[] = {
    {1, "mrb", "Mirabel C", nullptr, KW_DEFAULT},
    {64, "qcl", "Quorum C Layer", nullptr, 0},
    {128, "iar", "IAR ARM Compiler", nullptr, 0},
    {0, nullptr, nullptr, nullptr, 0}};

enum : uint64_t { RT_CLIB = 0x4, RT_STACK_CHECK = 0x40 };

/* stack_check is listed by --help with no text (a null text is not listed). */
static KeywordRecord kwRuntime[] = {
    DRIVER_RUNTIME_HEAD(DRIVER_RUNTIME_ROW){RT_STACK_CHECK, "stack_check", "", nullptr, 0},
    DRIVER_RUNTIME_TAIL(DRIVER_RUNTIME_ROW){0, nullptr, nullptr, nullptr, 0}};

/* A program word holds two bytes of the hex image: a checksum or serial
** number reserves words, four hexadecimal digits (a part word counts
** whole) or two checksum bytes to a word; the check of the code
** generator's stack is its -Og letter k. */
const TargetInfo target_info = {{"cgnyx", "asnyx"}, kwCcmode, kwRuntime, "2", "2", 4, 3, 2, 2, 'k', "NYX12/NYX14",
                                ARCH_NYX12 | ARCH_NYX12E | ARCH_NYX12IE | ARCH_NYX14 | ARCH_NYX14E | ARCH_NYX14EX,
                                "nyxc.ini", "nyx-intlib", "nyx-stdlib"};

const char *target_version_string(void) { return "2.31"; }

void target_option_defaults(int c99) {
  OptionRecord *t = driver_options;
  option_setValue(option_findById(t, 54), 0xFFFFFFFFFF09FA1Full);  /* --runtime */
  option_setValue(option_findById(t, 57), 2);                      /* --summary=mem */
  option_setValue(option_findById(t, 79), 1);                      /* --stack=compiled */
  driver_standardDefaults(c99);
  option_setValue(option_findById(t, 56), OUT_ELF);                /* --output=elf */
  co.elfflags |= 1;                                                /* DWARF range lists */
  option_setValue(option_findById(t, 65), 1);                      /* --debugger=none */
  option_setValue(option_findById(t, 78), 2);                      /* --pragmaconfig=as */
}

void target_check_c99_library(void) {
  if ((co.runtime & RT_C90LIB) || !(co.runtime & RT_CLIB) || co.std != STD_C99 || co.chip == nullptr) return;
  int family = nyx1x_family();
  if (family == FAMILY_BASELINE || family == FAMILY_MIDRANGE) {
    co.runtime |= RT_C90LIB;
    alert_msg(2049);
  }
}


/* ---------------------------------------------------------------- hooks with nothing to add yet */

const char *target_parser_output_suffix(void) { return "parn"; }
/* No Vorn dialect for these devices. */
int target_is_vorn_mode(void) { return 0; }
int target_feature_row_applies(const FeatureRow *row) { return 1; }
void target_start_hook(const char *file) {}
void target_main_hook(void) {}
void target_help_hook(void) {}

void target_reset(void) {
  nyx1xmem_reset();
  nyx1xsetup_reset();
  nyx1xpasses_reset();
  nyx1xlink_reset();
  nyx1xstartup_reset();
  nyx1xruntime_reset();
}
void target_cleanup(int status) {}
