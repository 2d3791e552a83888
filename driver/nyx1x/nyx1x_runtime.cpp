// nyx1x_runtime: library names, feature lines and runtime sources of the NYX12/NYX14 families.
#include "nyx1x_runtime.h"

#include <cstring>

#include "alert.h"
#include "backend.h"
#include "chipinfo.h"
#include "driver.h"
#include "nyx1x_memory.h"
#include "nyx1x_setup.h"
#include "stringcache.h"
#include "target.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

enum : uint64_t { OPT_SPEED = 0x20000 };

static struct {
  int eepromRead, eepromWrite;
} gRuntime;

void nyx1xruntime_reset(void) { memset(&gRuntime, 0, sizeof gRuntime); }

/* ---------------------------------------------------------------- library names */

/* The sizes are settled first: a kvg program or --opt=local outside C99
** changes --double, and with it every name below. */
static const char *doublePrefix(void) {
  target_kvg_sizes();
  return co.doubleSize == FP_32 ? "mrnyx-d" : "mrnyx--";
}

const char *target_library_variant(const char *name) {
  const char *prefix = doublePrefix();
  if (strcmp(name, "nyx-stdlib") == 0 || strcmp(name, "nyx-intlib") == 0)
    return stringcache_printf("%s%s%s", name, co.doubleSize == FP_32 ? "-d32" : "-d24", (co.opt & OPT_SPEED) ? "-sp" : "-sz");
  return util_prefixLibraryName(prefix, name);
}

/* Interned like every library name the core joins to the library
** directory: the core keeps no ownership of the answer. */
const char *target_runtime_library_name(const char *name) { return util_prefixLibraryName(doublePrefix(), name); }

/* No device of these families has a peripheral library. */
const char *target_plib_library(void) { return ""; }

/* ---------------------------------------------------------------- feature lines */

void target_feature_marker(const char *name, const char *value) {
  if (name == nullptr || value == nullptr) return;
  int on = value[0] != '0';
  if (strcmp(name, "any_resetbits___") == 0) {
    if (!on) return;
    co.runtime |= RT1X_RESETBITS;
    nyx1xsetup_reserveResetBits();
  } else if (strcmp(name, "any_stackcall___") == 0) {
    if (on)
      co.runtime |= RT1X_STACKCALL;
    else
      co.runtime &= ~(uint64_t)RT1X_STACKCALL;
  } else if (strcmp(name, "any_eeprom_read___") == 0) {
    gRuntime.eepromRead = on;
  } else if (strcmp(name, "any_eeprom_write___") == 0) {
    gRuntime.eepromWrite = on;
  }
}

/* ---------------------------------------------------------------- runtime sources */

Vector *target_runtime_sources(uint32_t stage) {
  Vector *v = vec_new();
  if (stage == 0) {
    int enhanced = co.chip != nullptr && nyx1x_family() == FAMILY_EMIDRANGE;
    if (co.chip != nullptr && chip_hasEeprom(co.chip)) add_runtime_source(v, "nyx/__eeprom.c");
    if (enhanced && co.debugger == DBG1X_FROSTLINE && !(co.runtime & RT1X_FLP)) {
      add_runtime_source(v, "nyx/frostline/__dc16.c");
      add_runtime_source(v, "nyx/frostline/__spi16.c");
    }
    if (co.runtime & RT1X_FLP) {
      co.ppAsm = 1;  /* the profiling sources are preprocessed */
      add_runtime_source(v, "nyx/profile/__flp_nyx14e_send_entry.as");
      add_runtime_source(v, "nyx/profile/__flp_nyx14e_send_exit.as");
    }
    if (enhanced) add_runtime_source(v, "nyx/compiler_support.c");
  } else if (stage == 1) {
    if (gRuntime.eepromRead) add_runtime_source(v, "nyx/__eeread.c");
    if (gRuntime.eepromWrite) add_runtime_source(v, "nyx/__eewrite.c");
  } else {
    DB_ASSERT(!"runtime sources of an unknown stage");
  }
  return v;
}
