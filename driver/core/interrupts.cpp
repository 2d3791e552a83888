// interrupts: --undefints, the ivt run-time sub-option and the table placements.
#include "interrupts.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "arglist.h"
#include "chipinfo.h"
#include "driver.h"
#include "stringcache.h"
#include "sym_table.h"
#include "zeldebug.h"

// A null text means not built yet. Once built, a text no longer follows changes to co or base
// until ivt_reset, so ivt_checkOptions has to run before either option text is asked for.
static struct {
  uint64_t base;                    /* 0: the device's default */
  const char *undefints, *ivtinit;  /* cached option texts */
} gIvt;

void ivt_reset(void) { memset(&gIvt, 0, sizeof gIvt); }
uint64_t ivt_baseAddress(void) { return gIvt.base; }

static const char *undefintsWord(uint64_t v) {
  switch (v) {
    case UNDEFINTS_IGNORE: return "ignore";
    case UNDEFINTS_RESET: return "reset";
    case UNDEFINTS_SWBP: return "swbp";
    case UNDEFINTS_SELFJMP: return "selfjmp";
  }
  return nullptr;
}

void ivt_checkOptions(void) {
  ChipInfo *ci = co.chip;
  if (ci == nullptr) return;
  if (chip_hasInterrupts(ci)) {
    int plain = !chip_isNyx18OrEMidrange(ci);
    // Zero means that no choice was made, and the default depends on the device. On a plain device
    // RESET and SWBP both become SELFJMP, while an explicit IGNORE is kept.
    if (co.undefints == 0)
      co.undefints = chip_supportsIVT(ci) ? (plain ? UNDEFINTS_SELFJMP : UNDEFINTS_RESET) : UNDEFINTS_IGNORE;
    else if ((co.undefints == UNDEFINTS_RESET || co.undefints == UNDEFINTS_SWBP) && plain)
      co.undefints = UNDEFINTS_SELFJMP;
  } else {
    // Only a choice that asks for some action is reported; zero and IGNORE become IGNORE silently.
    if (co.undefints == UNDEFINTS_RESET || co.undefints == UNDEFINTS_SWBP || co.undefints == UNDEFINTS_SELFJMP)
      alert_msg(1313, "undefints", undefintsWord(co.undefints));
    co.undefints = UNDEFINTS_IGNORE;
  }
  if (!(co.runtime & RT_IVT)) return;
  const char *arg = co.ivtAddress;
  if (!chip_supportsIVT(ci)) {
    if (arg && *arg) alert_msg(1309, "ivt", arg);
    // Clearing the bit also decides the later option text: ivt_ivtinitOption then answers "none".
    co.runtime &= ~RT_IVT;
    return;
  }
  if (arg && *arg) {
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    unsigned long long v = strtoull(arg, &end, 0);
    // Refuses overflow, text without digits and trailing characters, as in "0x800z". The minus is
    // tested separately because strtoull accepts it and wraps the value into a large positive
    // number.
    if (errno || end == arg || *end || arg[0] == '-') {
      alert_msg(2021, "ivt", arg);
      co.runtime &= ~RT_IVT;
    } else if (v < chip_ivtBaseDefault(ci)) {
      alert_msg(2022, (unsigned long)v);
      // Unlike a malformed address, one below the device's minimum keeps the ivt bit set, so the
      // table goes to the default address.
      gIvt.base = 0;
    } else {
      gIvt.base = v;
    }
  }
}

const char *ivt_undefintsOption(void) {
  if (!gIvt.undefints) {
    const char *w = undefintsWord(co.undefints);
    DB_ASSERT(w != nullptr);
    gIvt.undefints = stringcache_printf("--undefints=%s", w ? w : "ignore");
  }
  return gIvt.undefints;
}

const char *ivt_ivtinitOption(void) {
  if (!gIvt.ivtinit) {
    if (!(co.runtime & RT_IVT))
      gIvt.ivtinit = "--ivtinit=none";
    else if (gIvt.base)
      gIvt.ivtinit = stringcache_printf("--ivtinit=%lX", (unsigned long)gIvt.base);
    else
      gIvt.ivtinit = "--ivtinit=default";
  }
  return gIvt.ivtinit;
}

// Looks at the two ends of the name only; write_ivt_options parses the digits between them.
int ivt_isBaseSymbol(const char *name) {
  return name && strncmp(name, "ivt0x", 5) == 0 && stringcache_hasSuffix(name, "_base");
}

static int baseSymbolFilter(const char *name) { return ivt_isBaseSymbol(name); }

void write_ivt_options(ArgList *linkArgs) {
  DB_ASSERT(chip_supportsIVT(co.chip));
  // The symbol filter is shared state of the symbol table, so the caller's filter is saved here
  // and put back after the walk.
  SymtFilter saved = symt_getSymbolFilter();
  symt_setSymbolFilter(baseSymbolFilter);
  symt_iterSymbols(0);
  for (const char *name; (name = symt_iterSymbols(1)) != nullptr;) {
    unsigned int address;
    char tail[8];
    // %X stops at the underscore and %7s leaves room for the terminator in tail. For
    // "ivt0x1008_base" the address is 0x1008, the tail is "_base", and the option becomes
    // "-pivt0x1008=01008h".
    int ok = sscanf(name, "ivt0x%X%7s", &address, tail) == 2 && strcmp(tail, "_base") == 0;
    DB_ASSERT(ok);
    if (ok) arglist_addf(linkArgs, "-pivt0x%X=0%Xh", address, address);
  }
  symt_iterSymbols(0);
  symt_setSymbolFilter(saved);
}
