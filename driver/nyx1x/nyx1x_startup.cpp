// nyx1x_startup: the NYX12/NYX14 start-up module's bank selections, stack
// split and configuration words.
#include "nyx1x_startup.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "alert.h"
#include "chipinfo.h"
#include "config.h"
#include "driver.h"
#include "lists.h"
#include "nyx1x_setup.h"
#include "target.h"
#include "zeldebug.h"

enum { BANK_UNKNOWN = -1 };

static struct StartupState {
  int bank;        /* the bank last selected, BANK_UNKNOWN before any */
  int s5, s6, s7;  /* the states the bank register's bits 5, 6 and 7 were left in */
} gStartup = {BANK_UNKNOWN, 0, 0, 0};

void nyx1xstartup_reset(void) { gStartup = {BANK_UNKNOWN, 0, 0, 0}; }

/* ---------------------------------------------------------------- bank selection */

static void bitLine(FILE *f, const char *op, const char *reg, int bit, int bank) {
  fprintf(f, "\t%s\t%s,%d\t\t;select bank %d\n", op, reg, bit, bank);
}

void write_bank_select(FILE *f, int bank, int force) {
  /* The baseline cores page their banks through FSR's high bits. */
  const char *reg = co.chip && co.chip->c_arch && co.chip->c_arch->bits == ARCH_NYX12 ? "FSR" : "STATUS";
  StartupState &s = gStartup;
  switch (bank) {
  case 0:
    if (force || s.bank == BANK_UNKNOWN) {
      fprintf(f, "\tclrf\t%s\t\t;select bank %d\n", reg, 0);
    } else {
      if (s.s5) bitLine(f, "bcf", reg, 5, 0);
      if (s.s6) bitLine(f, "bcf", reg, 6, 0);
    }
    s.s5 = s.s6 = 0;
    break;
  case 1:
    if (force || !s.s5) bitLine(f, "bsf", reg, 5, 1);
    if (force || s.s6) bitLine(f, "bcf", reg, 6, 1);
    s.s5 = 1, s.s6 = 0;
    break;
  case 2:
    if (force || s.s5) bitLine(f, "bcf", reg, 5, 2);
    if (force || !s.s6) bitLine(f, "bsf", reg, 6, 2);
    s.s5 = 0, s.s6 = 1;
    break;
  case 3:
    if (force || !s.s5) bitLine(f, "bsf", reg, 5, 3);
    if (force || !s.s6) bitLine(f, "bsf", reg, 6, 3);
    s.s5 = s.s6 = 1;
    break;
  case 240:
  case 241:
    if (force || s.s7) fprintf(f, "\tbcf\t%s,7\t\t;select indirect bank 0/1\n", reg);
    s.s7 = 0;
    break;
  case 242:
  case 243:
    if (force || !s.s7) fprintf(f, "\tbsf\t%s,7\t\t;select indirect bank 2/3\n", reg);
    s.s7 = 1;
    break;
  default: break;
  }
  s.bank = bank;
}

static uint32_t archCode(void) { return co.chip && co.chip->c_arch ? co.chip->c_arch->bits : 0; }

/* NYX12E, NYX12IE and the enhanced mid-range cores have movlb. */
static int hasMovlb(void) { return (archCode() & (ARCH_NYX12E | ARCH_NYX12IE | ARCH_NYX14E | ARCH_NYX14EX)) != 0; }

void nyx1xstartup_selectBank0(FILE *f, int force) {
  if (!hasMovlb()) {
    write_bank_select(f, 0, force);
    return;
  }
  if (force || gStartup.bank != 0) fprintf(f, "\tmovlb\t%d\t\t;select bank %d\n", 0, 0);
  gStartup.bank = 0;
}

void write_resetbits_save(FILE *f) {
  fputs("\n\t; Save the TO, PD bit states before they are cleared by clrwdt instruction\n"
        "\tglobal\t___resetbits\n\tglobal\t___powerdown\n\tglobal\t___timeout\n",
        f);
  fprintf(f, "\t___resetbits\tequ\t%lu\n", (unsigned long)nyx1xsetup_resetbitsAddress());
  const uint32_t known = ARCH_NYX12 | ARCH_NYX12E | ARCH_NYX12IE | ARCH_NYX14 | ARCH_NYX14E | ARCH_NYX14EX;
  uint32_t code = archCode();
  if (code == 0 || (code & ~known) || (code & (code - 1))) {
    DB_ASSERT(!"unknown architecture code");
    return;
  }
  fputs("\t___powerdown\tequ\t(___resetbits*8)+3\n\t___timeout\tequ\t(___resetbits*8)+4\n", f);
  nyx1xstartup_selectBank0(f, 1);
  fputs("\tmovf STATUS,w\n\tmovwf ___resetbits\n", f);
}

/* ---------------------------------------------------------------- software stack */

/* Slot 0 is the main line's, slot 1 the interrupt's; -1 is automatic. */
StackSizes split_stack_sizes(const char *text, int total, int interrupt) {
  int slots[2] = {-1, -1}, automatic = 2, sum = 0, allAuto = 1;
  const char *whole = text ? text : "";
  std::string list = whole;
  size_t at = 0;
  for (int i = 0; text && at <= list.size(); i++) {
    size_t end = list.find(':', at);
    if (end == std::string::npos) end = list.size();
    std::string spec = list.substr(at, end - at);
    at = end + 1;
    if (i >= 2) {
      if (i == 2) alert_msg(1456);
      continue;
    }
    if (strcasecmp(spec.c_str(), "auto") == 0) continue;
    allAuto = 0;
    if (spec.empty() || spec.find_first_not_of("0123456789") != std::string::npos) {
      alert_msg(1455, spec.c_str(), whole);
      continue;
    }
    /* A size past any stack stays past it, so that 1454 reports it. */
    long n = spec.size() > 9 ? 999999999L : strtol(spec.c_str(), nullptr, 10);
    slots[i] = (int)n;
    sum += (int)n;
    automatic--;
    if (!interrupt && i != 0) alert_msg(1453, "");
  }
  StackSizes r = {0, 0};
  if (sum > total) {
    /* Only a number makes a sum: the sizes were not all automatic. */
    alert_msg(1454, sum, total);
    return {total - total / 2, total / 2};
  }
  if (allAuto && !interrupt) return {total, 0};
  if (slots[0] < 0) {
    r.main = (total - sum) / automatic;
    r.interrupt = slots[1] >= 0 ? slots[1] : r.main;
    int rest = total - (r.main + r.interrupt);
    if (rest > 0) r.main += rest;
  } else {
    r.main = slots[0];
    if (slots[1] >= 0) {
      r.interrupt = slots[1];
    } else {
      r.interrupt = (total - sum) / automatic;
      int rest = total - (r.main + r.interrupt);
      if (rest > 0) r.interrupt += rest;
    }
  }
  return r;
}

/* ---------------------------------------------------------------- configuration words */

/* The class set-up gave the words: the device's range or its family's. */
static DiscreteRange classRange(const char *name) {
  MemoryClass *c = find_class_in_spaces(co.spaces, name);
  if (c && c->total) return {c->total->lo, c->total->hi, nullptr};
  return {0, 0, nullptr};
}

void target_write_config_word(FILE *f, uint64_t address, uint64_t mask, uint64_t value) {
  (void)mask;  /* every word is written whole */
  const char *psect = nullptr;
  uint64_t base = 0;
  if (!config_wordPsect(classRange("CONFIG"), classRange("IDLOC"), address, &psect, &base)) {
    DB_ASSERT(!"configuration address outside the configuration and ID memory");
    return;
  }
  fprintf(f, "\tpsect\t%s\n\t\torg 0x%lX\n\t\tdw 0x%lX\n", psect, (unsigned long)(address - base), (unsigned long)value);
}

/* These families program whole words: the listing never asks for filler. */
void target_write_config_filler(FILE *f, uint64_t address) {
  (void)f, (void)address;
  DB_ASSERT(!"configuration filler asked for a NYX12/NYX14 device");
}

void target_config_layout(const CfgRegister *creg) { (void)creg; }
