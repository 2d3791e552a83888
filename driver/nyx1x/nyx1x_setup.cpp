// nyx1x_setup: device set-up after the options, for the NYX12/NYX14 families.
#include "nyx1x_setup.h"

#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "codegen.h"
#include "compinfo.h"
#include "driver.h"
#include "lists.h"
#include "nyx1x_memory.h"
#include "stringcache.h"
#include "target.h"
#include "vector.h"

/* Class flags: program, configuration, ID and EEPROM memory; the pseudo common class. */
enum : uint64_t { CLASS_ROM = 0x400000, CLASS_PSEUDO_COMMON = 8 };

static struct {
  uint32_t longlong;  /* bit 0: long long is 64 bits wide */
  int kvg;
  uint64_t configBreak, idlocBreak, resetbits;
  int resetbitsReserved;
  uint32_t asmSplit;
} gSetup;

void nyx1xsetup_reset(void) { memset(&gSetup, 0, sizeof gSetup); }
int nyx1xsetup_longLong64(void) { return (gSetup.longlong & 1) != 0; }
int nyx1xsetup_kvg(void) { return gSetup.kvg; }
uint64_t nyx1xsetup_configBreak(void) { return gSetup.configBreak; }
uint64_t nyx1xsetup_idlocBreak(void) { return gSetup.idlocBreak; }
uint64_t nyx1xsetup_resetbitsAddress(void) { return gSetup.resetbits; }
uint32_t nyx1xsetup_asmSplit(void) { return gSetup.asmSplit; }

void target_set_kvg(int on) { gSetup.kvg = on; }

void target_kvg_sizes(void) { driver_kvgSizes(gSetup.kvg); }

/* ---------------------------------------------------------------- memory helpers */

static MemoryClass *found(const char *name) { return find_class_in_spaces(co.spaces, name); }
static const char *bankName(uint32_t b) { return stringcache_printf("BANK%u", b); }
static uint32_t bankCount(void) { return co.chip->c_chip.banks; }

static void markUsed(const char *name, uint32_t lo, uint32_t hi) {
  MemoryClass *c = found(name);
  if (c) add_class_range(c, LIST_USED, lo, hi, 0);
}

static void markUsedInBanks(uint32_t lo, uint32_t hi) {
  for (uint32_t b = 0; b < bankCount(); b++) markUsed(bankName(b), lo, hi);
}

/* ---------------------------------------------------------------- the steps */

static void debuggerMacro(const char *name) {
  vec_add(co.ppExtra, stringcache_printf("-D%s=1", name));
  info_recordMacro(name, "1");
}

static void debugger(void) {
  if (co.debugger == 0) co.debugger = DBG1X_NONE;
  switch (co.debugger) {
    case DBG1X_PYLON2: debuggerMacro("__Tessaly_PYLON2__"); break;
    case DBG1X_PYLON3: debuggerMacro("__Tessaly_PYLON3__"); break;
    case DBG1X_NYXKIT2: debuggerMacro("__Tessaly_NYXKIT2__"); break;
    case DBG1X_NYXKIT3: debuggerMacro("__Tessaly_NYXKIT3__"); break;
    case DBG1X_FROSTLINE: debuggerMacro("__Tessaly_FROSTLINE__"); break;
  }
  /* The sub-option has no effect on these devices; the bit is left as given. */
  if (co.runtime & RT1X_RAMTEST) alert_msg(1420, "ramtest");
}

static int stackedData(void) { return gFeatures.reentrant || (co.stack & (STACK1X_HYBRID | STACK1X_SOFTWARE)); }

static void runtimeFeatures(int family) {
  if (co.runtime & RT1X_FLP) {
    if (family != FAMILY_EMIDRANGE) {
      alert_msgOnce(1460);
      co.runtime &= ~RT1X_FLP;
    }
    if (stackedData()) alert_typedText("W", "Function-level profiling not supported in reentrant functions");
  }
  if (co.chip->c_chip.oschow == 2) {  /* CALWORD: the calibration word is not a retlw */
    static const struct {
      uint64_t bit;
      const char *name;
    } kCalword[] = {{RT1X_OSCVAL, "oscval"}, {RT1X_OSCCAL, "osccal"}};
    for (const auto &k : kCalword)
      if (co.runtime & k.bit) {
        co.runtime &= ~k.bit;
        alert_msg(1491, k.name);
      }
  }
  if (family != FAMILY_EMIDRANGE && (co.opt & OPT1X_LOCAL)) {
    co.opt &= ~OPT1X_LOCAL;
    gSetup.kvg = 0;
    gFeatures.minkvg = 0;
    alert_fatal(1515);
  }
}

static void stackModel(int family) {
  nyx1xmem_stackSpace();
  if ((co.runtime & RT1X_STACKCALL) && stackedData()) {
    alert_msg(1462);
    co.runtime &= ~RT1X_STACKCALL;
  }
  if (family != FAMILY_EMIDRANGE && (co.stack & (STACK1X_HYBRID | STACK1X_SOFTWARE))) {
    if (co.stack & STACK1X_SOFTWARE) alert_msg(1463);
    co.stack = (co.stack & ~(STACK1X_HYBRID | STACK1X_SOFTWARE)) | STACK1X_COMPILED;
  }
}

/* Memory seen in every bank: the device's COMMON ranges, or else the top of
** bank 0 taken for it. */
static void commonMemory(int family) {
  const ChipData &d = co.chip->c_chip;
  uint32_t n = bankCount();
  if (vec_size(d.common_list) != 0) {
    /* An enhanced baseline device with banks above the common block gives
    ** the code generator only the first four bytes of it. */
    int fourBytes = chip_isEBaseline(co.chip) && n > chip_commonTopBank(co.chip) + 1;
    for (uint32_t b = 0; b < n && b < vec_size(d.common_list); b++) {
      const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(d.common_list, b);
      markUsed(bankName(b), r->lo, r->hi);
      markUsed("RAM", r->lo, r->hi);
      if (fourBytes && r->hi - r->lo + 1 >= 5) markUsed("COMMON", r->lo + 4, r->hi);
    }
    return;
  }
  uint32_t top = class_free_top(found("BANK0"));
  if (top == 0) return;
  int baseline = family == FAMILY_BASELINE;
  if (top > (baseline ? 3u : 1u)) {
    MemorySpace *data = find_memory_space(co.spaces, "data");
    MemoryClass *common = data ? add_class(data, "COMMON", UNIT_BYTE, 0, 0, CLASS_PSEUDO_COMMON) : nullptr;
    add_class_range(common, LIST_TOTAL, top - (baseline ? 3 : 1), top, 0);
  }
  for (uint32_t b = 0; b < n; b++) {
    if (found(bankName(b)) == nullptr) continue;
    uint32_t at = b * d.banksize + top;
    markUsed(bankName(b), at - 1, at);
    markUsed("RAM", at - 1, at);
  }
}

static void debuggerReservations(void) {
  uint32_t ram, rom;
  switch (co.debugger) {
    case DBG1X_PYLON2: case DBG1X_NYXKIT2: ram = DEBUG_PYLON2RAM, rom = DEBUG_PYLON2ROM; break;
    case DBG1X_PYLON3: case DBG1X_NYXKIT3: case DBG1X_FROSTLINE: ram = DEBUG_PYLON3RAM, rom = DEBUG_PYLON3ROM; break;
    default: return;
  }
  for (const DiscreteRange *r = nyx1xmem_debugRanges(ram); r; r = r->next) {
    markUsed("RAM", r->lo, r->hi);
    markUsed("COMMON", r->lo, r->hi);
    markUsedInBanks(r->lo, r->hi);
  }
  for (const DiscreteRange *r = nyx1xmem_debugRanges(rom); r; r = r->next) reserve_rom_range(r->lo, r->hi);
}

static MemorySpace *newSpace(const char *name, uint32_t number, const char *description, uint32_t kind) {
  MemorySpace tmpl = {name, number, description, nullptr, kind, nullptr, 0, 0, {0, 0}};
  return add_memory_space(&co.spaces, &tmpl);
}

static int rangeSet(const DiscreteRange &r) { return r.lo != 0 || r.hi != 0; }

/* The configuration words and the ID locations, each in a space of its own.
** A device without the key gets its family's place; the break address then
** tells the hex tool where the family's words begin. */
static void configSpaces(int family) {
  const ChipData &d = co.chip->c_chip;
  if (find_memory_space(co.spaces, "config") == nullptr) {
    MemoryClass *c = add_class(newSpace("config", 4, "Configuration bits", 3), "CONFIG", UNIT_WORD, 0, 0, CLASS_ROM);
    if (rangeSet(d.config)) {
      add_class_range(c, LIST_TOTAL, d.config.lo, d.config.hi, 0);
    } else if (family == FAMILY_EMIDRANGE) {
      add_class_range(c, LIST_TOTAL, 0x8007, 0x8008, 0);
      gSetup.configBreak = 0x8007;
    } else if (family == FAMILY_BASELINE) {
      add_class_range(c, LIST_TOTAL, 0xFFF, 0xFFF, 0);
    } else if (family == FAMILY_MIDRANGE) {
      add_class_range(c, LIST_TOTAL, 0x2007, 0x2007, 0);
      gSetup.configBreak = 0x2007;
    }
  }
  if (find_memory_space(co.spaces, "idloc") == nullptr) {
    MemoryClass *c = add_class(newSpace("idloc", 5, "ID Location space", 2), "IDLOC", UNIT_BYTE, 0, 0, CLASS_ROM);
    if (rangeSet(d.idloc)) {
      add_class_range(c, LIST_TOTAL, d.idloc.lo, d.idloc.hi, 0);
    } else if (family == FAMILY_EMIDRANGE) {
      add_class_range(c, LIST_TOTAL, 0x8000, 0x8003, 0);
      gSetup.idlocBreak = 0x8000;
    } else if (family == FAMILY_BASELINE) {
      /* The ID words follow the program memory, at the next 512-word page. */
      uint32_t x = (uint32_t)((d.romsize + 0x1FF) & ~(uint64_t)0x1FF);
      add_class_range(c, LIST_TOTAL, x, x + 3, 0);
    } else if (family == FAMILY_MIDRANGE) {
      add_class_range(c, LIST_TOTAL, 0x2000, 0x2003, 0);
      gSetup.idlocBreak = 0x2000;
    }
  }
}

/* The byte is reserved once a run; a later set-up keeps its address, which
** must name the reserved byte (the next free one is not reserved).  Without
** a free byte the build fails: address 0 would have the start-up code store
** the status register through the indirect register, into any byte. */
void nyx1xsetup_reserveResetBits(void) {
  if (gSetup.resetbitsReserved) return;
  uint32_t at = class_free_bottom(found("BANK0"));
  gSetup.resetbitsReserved = 1;
  if (at == LIST_NO_ADDRESS) {
    alert_msg(2620);
    return;
  }
  gSetup.resetbits = at;
  reserve_ram_range(at, at);
}

static void resetBits(void) {
  if (co.runtime & RT1X_RESETBITS) nyx1xsetup_reserveResetBits();
}

/* Each bank's special-function registers lie below its first free byte. */
static void sfrClasses(void) {
  const ChipData &d = co.chip->c_chip;
  MemorySpace *data = find_memory_space(co.spaces, "data");
  if (data == nullptr) return;
  MemoryClass *common = found("COMMON");
  for (uint32_t b = 0; b < bankCount(); b++) {
    uint32_t lo = b * d.banksize, hi;
    MemoryClass *bank = found(bankName(b));
    if (bank && class_free_size(bank) != 0) {
      uint32_t f = class_free_bottom(bank);
      hi = f > lo ? f - 1 : lo;
    } else if (common && class_free_size(common) != 0) {
      hi = class_free_bottom(common) + lo - 1;
    } else {
      hi = (b + 1) * d.banksize - 1;
    }
    add_class_range(add_class(data, stringcache_printf("SFR%u", b), UNIT_BYTE, 0, 0, 0), LIST_TOTAL, lo, hi, 0);
  }
}

void target_configure(void) {
  if (co.cp == 4) co.cp = 1;  /* --cp=auto: 16-bit code pointers */
  target_kvg_sizes();
  debugger();
  if (co.chip == nullptr) return;
  int family = nyx1x_family();
  if (family == FAMILY_EMIDRANGE && co.std == STD_C99) gSetup.longlong |= 1;
  runtimeFeatures(family);
  stackModel(family);
  commonMemory(family);
  debuggerReservations();
  if (family == FAMILY_BASELINE) add_class_range_repeat(found("STRING"), LIST_USED, 0x100, 0x1FF, 0x200);
  configSpaces(family);
  resetBits();
  MemoryClass *ram = found("RAM");
  if (ram) ram->hidden = 1;
  MemoryClass *eedata = found("EEDATA");
  if (eedata) eedata->load_offset = co.chip->c_chip.eeprom.lo;
  sfrClasses();
  gSetup.asmSplit = (uint32_t)co.opt;
}
