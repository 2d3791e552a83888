// nyx1x_link: the NYX12/NYX14 linker options.
#include "nyx1x_link.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "chiplist.h"
#include "chipinfo.h"
#include "driver.h"
#include "link.h"
#include "lists.h"
#include "nyx1x_memory.h"
#include "stringcache.h"
#include "sym_table.h"
#include "target.h"
#include "util.h"
#include "vector.h"

enum : uint64_t { PRAGMACONFIG_DRIVER = 1, RT_DOWNLOAD = 0x40000 };
/* The OSCHOW of a device whose calibration word is no instruction. */
enum { OSCHOW_CALWORD = 2 };

static struct {
  int linksSeen;  /* target_absolute_psect_options calls so far */
  int interrupt;
} gLink1x;

void nyx1xlink_reset(void) { memset(&gLink1x, 0, sizeof gLink1x); }
int nyx1xlink_interrupt(void) { return gLink1x.interrupt; }
void nyx1xlink_setInterrupt(int on) { gLink1x.interrupt = on; }

void target_absolute_psect_options(Vector *list) {
  if (gLink1x.linksSeen++ == 0) return;
  add_stack_psect_options(list, add_unused_bank_to_stack);
  symt_iterSymbols(0);
  for (const char *s; (s = symt_iterSymbols(1)) != nullptr;) {
    const char *u = strrchr(s, '_');
    if (u && strcmp(u, "_absaddr") == 0)
      add_link_option_f(list, "-p%s_text=%lXh", stringcache_prefix(s, (uint32_t)(u - s)), (unsigned long)symt_symbolValue(s));
  }
  symt_iterSymbols(0);
}

static void spaceClasses(Vector *list, const char *space, const char *key) {
  add_class_options(find_memory_space(co.spaces, space), list);
  add_link_option_f(list, "-D%s=2", key);
}

/* The reset vector: at the top of a baseline core's program memory, whose
** reset wraps to 0; elsewhere at the code start with the interrupt entry 4
** words above it when there is one (or a boot loader may bring one). */
static void resetVector(Vector *list) {
  const ChipData &d = co.chip->c_chip;
  unsigned long top = (unsigned long)(d.romsize - 1), start = (unsigned long)nyx1xmem_codeStart();
  if (nyx1x_family() == FAMILY_BASELINE) {
    if (co.chip->c_arch->bits != ARCH_NYX12IE)
      add_link_option_f(list, "-preset_vec=0%lxh,reset_wrap=0h,init,end_init,cinit,clrtext", top);
    else if (gLink1x.interrupt)
      add_link_option_f(list, "-preset_vec=0%lxh,reset_wrap=0h,intentry=0%lxh,init,end_init,cinit,clrtext", top, start + 4);
    else
      add_link_option_f(list, "-preset_vec=0%lxh,reset_wrap=0h,intentry,init,end_init,cinit,clrtext", top);
    reserve_rom_range((uint32_t)top, (uint32_t)top);
  } else if (gLink1x.interrupt || (co.runtime & RT_DOWNLOAD)) {
    add_link_option_f(list, "-preset_vec=0%lXh,intentry=0%lXh,init,end_init", start, start + 4);
  } else {
    add_link_option_f(list, "-preset_vec=0%lXh,intentry,init,end_init", start);
  }
}

/* The prelink's and the final link's options alike (the final link of a
** build without a start-up module is its only one). */
static void linkOptions(Vector *list) {
  const ChipData &d = co.chip->c_chip;
  int family = nyx1x_family();
  spaceClasses(list, "config", "CONFIG");
  spaceClasses(list, "idloc", "IDLOC");
  if (co.pragmaconfig & PRAGMACONFIG_DRIVER) {
    add_link_option_copy(list, "-pconfig=CONFIG");
    add_link_option_copy(list, "-pidloc=IDLOC");
  }
  if (d.eeprom.lo != 0 || d.eeprom.hi != 0) {
    add_class_options(find_memory_space(co.spaces, "eedata"), list);
    if (co.runtime & RT_CLINK) add_link_option_copy(list, "-peeprom_data=EEDATA");
    add_link_option_copy(list, "-DEEDATA=2");
  }
  for (const char *key : {"CODE", "STRCODE", "STRING", "CONST", "ENTRY"}) add_link_option_f(list, "-D%s=2", key);
  if (!(co.runtime & RT_CLINK)) return;
  if (co.checksum) add_link_option_f(list, "-pchecksum=0%lXh", (unsigned long)co.ck.dest);
  if (co.serial) {
    const char *at = strchr(co.serial, '@');
    if (at) add_link_option_f(list, "-pserial=0%lXh", strtoul(at + 1, nullptr, 16));
  }
  resetVector(list);
  add_link_option_copy(list, "-ppowerup=CODE");
  if (family != FAMILY_BASELINE) add_link_option_copy(list, "-pcinit=CODE");
  add_link_option_copy(list, "-pfunctab=ENTRY");
  if (family == FAMILY_MIDRANGE && d.osccal != 0 && d.oschow != OSCHOW_CALWORD) {
    /* The calibration RETLW is the last word of the last 256-word block. */
    unsigned long x = (unsigned long)((d.romsize - 1) | 0xFF);
    add_link_option_f(list, "-posccal=0%lXh", x);
    reserve_rom_range((uint32_t)x, (uint32_t)x);
  }
  if (family == FAMILY_BASELINE) add_link_option_copy(list, "-pstrings=-STRING");
  if (chiplist_htmlActive()) {
    add_link_option_f(list, "--MS=%s,%lX,%lX,%X", "program", 0ul, (unsigned long)d.romsize, (unsigned)d.pagesize);
    add_link_option_f(list, "--MS=%s,%lX,%X,%X", "data", 0ul, (unsigned)(d.banks * d.banksize), (unsigned)d.banksize);
  }
  add_link_option_copy(list, "-k");
}

void target_linker_options(Vector *list) { linkOptions(list); }
void target_param_psect_options(Vector *list) { linkOptions(list); }
