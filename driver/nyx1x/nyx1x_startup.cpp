// nyx1x_startup: the body of the NYX12/NYX14 runtime start-up module (the
// three family writers), its bank selections, stack split and configuration
// words.
#include "nyx1x_startup.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "alert.h"
#include "chipinfo.h"
#include "config.h"
#include "codegen.h"
#include "driver.h"
#include "link.h"
#include "lists.h"
#include "nyx1x_link.h"
#include "nyx1x_memory.h"
#include "nyx1x_passes.h"
#include "nyx1x_setup.h"
#include "sym_table.h"
#include "target.h"
#include "zeldebug.h"

// Writes the assembler text of the start-up module. target_write_startup_body emits a head common
// to the families, hands over to the writer that fits the core and closes with the jump into the C
// initialization. The writers lay out the reset code, the oscillator calibration and the code at
// start, and they learn from psect sizes whether an interrupt or a power-up routine exists.
// gStartup records which bank the text written so far has selected, so emission order matters: an
// unforced selection is shortened or dropped when the record shows it is not needed. The stack
// split and the configuration words are separate services.
enum { BANK_UNKNOWN = -1 };

// The record follows emitted text, not execution, so code reached by another path must force its
// selection. The movlb paths update bank alone; s5, s6 and s7 are kept by write_bank_select for
// the cores that switch single bits.
static struct StartupState {
  int bank;        /* the bank last selected, BANK_UNKNOWN before any */
  int s5, s6, s7;  /* the states the bank register's bits 5, 6 and 7 were left in */
} gStartup = {BANK_UNKNOWN, 0, 0, 0};

// The record outlives a written module: target_write_startup_body does not clear it, so without
// this call the next body starts from the state the last one left.
void nyx1xstartup_reset(void) { gStartup = {BANK_UNKNOWN, 0, 0, 0}; }

/* ---------------------------------------------------------------- bank selection */

static void bitLine(FILE *f, const char *op, const char *reg, int bit, int bank) {
  fprintf(f, "\t%s\t%s,%d\t\t;select bank %d\n", op, reg, bit, bank);
}

// Emits just the bit changes between the recorded bank and the wanted one; force writes them
// whatever the record says. Going from bank 1 to bank 2 clears bit 5 and sets bit 6, while going
// from 1 to 3 only sets bit 6.
void write_bank_select(FILE *f, int bank, int force) {
  /* The baseline cores page their banks through FSR's high bits. */
  const char *reg = co.chip && co.chip->c_arch && co.chip->c_arch->bits == ARCH_NYX12 ? "FSR" : "STATUS";
  StartupState &s = gStartup;
  switch (bank) {
  case 0:
    // With no known bank one clrf settles both bits at once; otherwise just the bits recorded as
    // set are cleared, and from bank 0 nothing is written.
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
  // Numbers from 240 stand for the bank pair of indirect accesses. They touch bit 7 alone, so the
  // direct bank in bits 5 and 6 stays selected.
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
  // Set for the indirect numbers and for a number without a case too. For case 0 it matters only
  // that the value is no longer BANK_UNKNOWN, after which the bit states decide.
  s.bank = bank;
}

// Gives 0 without a chip or an architecture. That makes hasMovlb false, and the code that needs a
// real core asserts on it.
static uint32_t archCode(void) { return co.chip && co.chip->c_arch ? co.chip->c_arch->bits : 0; }

/* NYX12E, NYX12IE and the enhanced mid-range cores have movlb. */
static int hasMovlb(void) { return (archCode() & (ARCH_NYX12E | ARCH_NYX12IE | ARCH_NYX14E | ARCH_NYX14EX)) != 0; }

// On movlb cores an unforced call writes nothing while the record says bank 0. Pass force wherever
// code outside this module may have run since the last recorded selection.
void nyx1xstartup_selectBank0(FILE *f, int force) {
  if (!hasMovlb()) {
    write_bank_select(f, 0, force);
    return;
  }
  if (force || gStartup.bank != 0) fprintf(f, "\tmovlb\t%d\t\t;select bank %d\n", 0, 0);
  gStartup.bank = 0;
}

// Copies STATUS into the reserved byte. This must come before anything that executes clrwdt, which
// changes the two bits being kept.
void write_resetbits_save(FILE *f) {
  fputs("\n\t; Save the TO, PD bit states before they are cleared by clrwdt instruction\n"
        "\tglobal\t___resetbits\n\tglobal\t___powerdown\n\tglobal\t___timeout\n",
        f);
  fprintf(f, "\t___resetbits\tequ\t%lu\n", (unsigned long)nyx1xsetup_resetbitsAddress());
  const uint32_t known = ARCH_NYX12 | ARCH_NYX12E | ARCH_NYX12IE | ARCH_NYX14 | ARCH_NYX14E | ARCH_NYX14EX;
  uint32_t code = archCode();
  // Exactly one known bit must be set. code & (code - 1) removes the lowest set bit, so 0x4 leaves
  // 0 and passes, while 0x6 leaves 0x4 and is refused.
  if (code == 0 || (code & ~known) || (code & (code - 1))) {
    DB_ASSERT(!"unknown architecture code");
    return;
  }
  // These are bit addresses, the byte address times 8 plus the bit number. With the byte at 0x25
  // they are 0x12B and 0x12C, bits 3 and 4 of the saved copy, the same places they have in STATUS.
  fputs("\t___powerdown\tequ\t(___resetbits*8)+3\n\t___timeout\tequ\t(___resetbits*8)+4\n", f);
  // The byte was reserved in BANK0, so the movwf below reaches it only with that bank selected.
  // The selection is forced because a power-up routine may have run first.
  nyx1xstartup_selectBank0(f, 1);
  fputs("\tmovf STATUS,w\n\tmovwf ___resetbits\n", f);
}

/* ---------------------------------------------------------------- software stack */

/* Slot 0 is the main line's, slot 1 the interrupt's; -1 is automatic. */
StackSizes split_stack_sizes(const char *text, int total, int interrupt) {
  // automatic counts the slots without a number and is later the divisor. It is at least 1
  // whenever a slot is still -1, so neither division below can be by zero.
  int slots[2] = {-1, -1}, automatic = 2, sum = 0, allAuto = 1;
  const char *whole = text ? text : "";
  std::string list = whole;
  size_t at = 0;
  // The test is <= so that a trailing colon yields one more, empty part: "30:" reaches it with at
  // equal to the size 3 and reports 1455. Without a trailing colon, at ends one past the size and
  // the loop stops.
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
    // Cleared before the check, so a malformed part also ends the all-automatic case: its slot
    // stays automatic, but the interrupt then gets a share even if no interrupt function exists.
    allAuto = 0;
    if (spec.empty() || spec.find_first_not_of("0123456789") != std::string::npos) {
      alert_msg(1455, spec.c_str(), whole);
      continue;
    }
    /* A size past any stack stays past it, so that 1454 reports it. */
    long n = spec.size() > 9 ? 999999999L : strtol(spec.c_str(), nullptr, 10);
    slots[i] = (int)n;
    // Two capped sizes add up to 1999999998, which still fits a 32-bit int.
    sum += (int)n;
    automatic--;
    // The message does not discard the number: the interrupt slot keeps its size and the main line
    // gets what remains.
    if (!interrupt && i != 0) alert_msg(1453, "");
  }
  StackSizes r = {0, 0};
  if (sum > total) {
    /* Only a number makes a sum: the sizes were not all automatic. */
    alert_msg(1454, sum, total);
    // The requested sizes are dropped for an even split, with an odd byte going to the main line:
    // 101 becomes 51 and 50.
    return {total - total / 2, total / 2};
  }
  if (allAuto && !interrupt) return {total, 0};
  if (slots[0] < 0) {
    // With both slots automatic each gets half, and the byte lost by the division goes back to the
    // main line through rest: 101 gives 50 and 50, then 51 and 50.
    r.main = (total - sum) / automatic;
    r.interrupt = slots[1] >= 0 ? slots[1] : r.main;
    int rest = total - (r.main + r.interrupt);
    if (rest > 0) r.main += rest;
  } else {
    r.main = slots[0];
    if (slots[1] >= 0) {
      r.interrupt = slots[1];
    } else {
      // The main line has a number here, so automatic is 1 and the interrupt takes everything that
      // is left.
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
  // Only the first range of the class counts. A class that is absent or has no range gives 0 to 0.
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
  // The org is relative to the psect, so the base found with it is subtracted: address 0x2002 over
  // a base of 0x2000 becomes org 0x2.
  fprintf(f, "\tpsect\t%s\n\t\torg 0x%lX\n\t\tdw 0x%lX\n", psect, (unsigned long)(address - base), (unsigned long)value);
}

/* These families program whole words: the listing never asks for filler. */
void target_write_config_filler(FILE *f, uint64_t address) {
  (void)f, (void)address;
  DB_ASSERT(!"configuration filler asked for a NYX12/NYX14 device");
}

// There is nothing to prepare, as target_write_config_word places each word with an org of its
// own.
void target_config_layout(const CfgRegister *creg) { (void)creg; }

/* ---------------------------------------------------------------- module body */

enum : uint64_t { PRAGMACONFIG_DRIVER = 1, RT1X_DOWNLOAD = 0x40000, ERRATA1X_CLOCKSW = 0x8000 };
// nyx1x_passes.cpp has the same value in an enum of its own, and runtimeFeatures in the set-up
// compares with a plain 2; the three must agree.
enum { OSCHOW_CALWORD = 2 };

// For the writers without a software stack: both stack labels share one address and no byte is
// reserved. The enhanced writer uses stackPointer instead.
static const char kStackNone[] =
    "\tglobal ___stacklo, ___stackhi\n\t___stacklo\tequ\t0\n\t___stackhi\tequ\t0\n\n\n"
    "\tpsect\tstack,class=STACK,space=2,noexec\n\tglobal ___sp,___int_sp\n\t___sp:\n\t___int_sp:\n";

// All six labels get the same address, in whichever psect is current when the text is written.
static const char kIntLevels[] =
    "\tglobal\tintlevel0,intlevel1,intlevel2, intlevel3, intlevel4, intlevel5\n"
    "intlevel0:\nintlevel1:\nintlevel2:\nintlevel3:\nintlevel4:\nintlevel5:\n";

static const char kPowerupJump[] =
    "\tglobal powerup\n\n; Power-up routine detected. Jumping to powerup - assumes powerup will jump back to start\n";
static const char kStartJump[] = "\tglobal start\n\n; jump to start\n";
static const char kNoInterrupt[] = "\t; No interrupt routine\n";
static const char kStart[] = "\n\n\tpsect\tinit\nstart:\n";

// A register at 0x90 with banks of 0x80 bytes lies in bank 1. A bank size of 0 gives bank 0
// instead of a division by zero.
static unsigned long bankOf(uint64_t address) {
  uint32_t size = co.chip->c_chip.banksize;
  return size ? (unsigned long)(address / size) : 0;
}

/* A debugger that keeps the reset vector's first word, or memory kept back
** for one, moves the reset code one word on. */
static void debuggerNop(FILE *f) {
  const uint64_t keeping = DBG1X_PYLON2 | DBG1X_PYLON3 | DBG1X_NYXKIT2 | DBG1X_NYXKIT3 | DBG1X_FROSTLINE;
  // The writers call this directly after the reset label. An instruction emitted in between would
  // take the first word in place of the nop.
  if (nyx1xmem_memoryReserved() || (co.debugger & keeping)) fputs("\tnop\t; NOP inserted due to debugger requirements\n\n", f);
}

/* The prelink's symbol file gave the sizes; the prelink itself reads 0. */
static int interruptFromIntentry(void) {
  int on = symt_psectSize("intentry") != 0;
  // A result of 0 is passed on as well, so the linker module's flag follows the latest sizes.
  nyx1xlink_setInterrupt(on);
  return on;
}

/* The code at start: the reset bits are saved; else a power-up routine or
** a code offset may have left another bank selected. */
static void resetbitsOrBank0(FILE *f) {
  // write_resetbits_save forces bank 0 itself, so one branch is enough. With neither a power-up
  // routine nor a code offset, the recorded bank is still right and nothing is written.
  if (co.runtime & RT1X_RESETBITS)
    write_resetbits_save(f);
  else if (symt_psectSize("powerup") || nyx1xmem_codeOffsetSet())
    nyx1xstartup_selectBank0(f, 1);
}

void nyxc_write_startup_baseline(FILE *f, int prelink) {
  (void)prelink;
  const ChipData &d = co.chip->c_chip;
  int enhanced = archCode() != ARCH_NYX12, interrupts = archCode() == ARCH_NYX12IE;
  fprintf(f, "\tSTATUS\tequ\t3\n\tFSR\tequ\t4\nOSCCAL\tequ\t0x%lX\n\n", (unsigned long)d.osccal);
  fputs("\tpsect\treset_wrap,class=ENTRY,delta=2\n\tpsect\ttext,class=CODE,delta=2\n\tpsect\tfunctab,class=ENTRY,delta=2\n"
        "\tpsect\tinit,class=ENTRY,delta=2\n\tpsect\tcinit,class=ENTRY,delta=2\n\tpsect\tend_init,class=ENTRY,delta=2\n"
        "\tpsect\tclrtext,class=ENTRY,delta=2\n\tpsect\tjmp_tab,class=ENTRY,delta=2\n\tpsect\tstrings,class=STRING,delta=2\n",
        f);
  if (enhanced) {
    fputs("\tpsect\tintentry,class=ENTRY,delta=2\n", f);
    fputs(kIntLevels, f);
  }
  fputc('\n', f);
  fputs(kStackNone, f);
  /* The reset vector is the last program word, where the calibration
  ** value sits; the program counter then wraps to reset_wrap at 0. */
  fputs("\tpsect\treset_vec,class=CODE,delta=2\nreset_vec:\n", f);
  // Either way W holds the calibration value when execution reaches reset_wrap: the movlw loads
  // the user's value, while ds 1 only reserves the word so that the device's own instruction there
  // remains.
  if (co.runtime & RT1X_OSCVAL)
    fprintf(f, "\tmovlw 0%Xh\t;user defined oscillator calibration value\n", nyx1xpasses_oscval());
  else if (d.oschow != OSCHOW_CALWORD)
    fputs("\tds 1\t;oscillator constant would be pre-programmed here\n", f);
  fputs("\tpsect\treset_wrap\nreset_wrap:\n", f);
  debuggerNop(f);
  /* The other baseline cores have no interrupt: their flag stays as it was. */
  int interrupt = interrupts ? interruptFromIntentry() : nyx1xlink_interrupt();
  // The target combines the label's low nine bits with the page of reset_wrap, so the label must
  // lie in that 512-word page. The text moves on to the init psect, and the calibration below is
  // then placed at prestart.
  if (interrupt) fputs("\tglobal prestart\n\n; jump around ISR\n\tgoto\tprestart & 0x1FF | (reset_wrap & not 0x1FF)\n\n\tpsect\tinit\nprestart:\n", f);
  if (co.runtime & RT1X_OSCCAL) {
    unsigned long bank = bankOf(d.osccal);
    if (hasMovlb()) {
      fprintf(f, "\tmovlb\t%lu\t\t;select bank %lu\n", bank, bank);
      gStartup.bank = (int)bank;
    } else {
      write_bank_select(f, (int)bank, 1);
    }
    // W still carries the value from the reset vector, so nothing emitted before this line may
    // change it; the nop, the goto and the bank selections do not.
    fprintf(f, "\tmovwf\t%ld\t\t;calibrate oscillator\n", (long)d.osccal);
    // If OSCCAL lies in bank 0, the record already says so and no instruction is added.
    nyx1xstartup_selectBank0(f, 0);
  }
  if (symt_psectSize("powerup")) {
    fputs(kPowerupJump, f);
    fputs("\tgoto\tpowerup & 0x1FF | (reset_wrap & not 0x1FF)\n", f);
    if (interrupts && !interrupt) fputs(kNoInterrupt, f);
  } else {
    fputs("\t; No powerup routine\n", f);
    // Only an interrupt needs the goto. Otherwise no jump is written and control runs on into
    // start, which relies on init being linked directly behind.
    if (interrupts && interrupt) {
      fputs(kStartJump, f);
      fputs("\tgoto\tstart & 0x1FF | (reset_wrap & not 0x1FF)\n\n", f);
    } else if (interrupts) {
      fputs(kNoInterrupt, f);
    }
  }
  fputs(kStart, f);
  resetbitsOrBank0(f);
  // The psect left current here matters: the caller's closing ljmp goes into it. The other two
  // writers end the same way.
  fputs("\tpsect\tend_init\n", f);
  nyx1xstartup_selectBank0(f, 0);
}

void nyxc_write_startup_midrange(FILE *f, int prelink) {
  (void)prelink;
  const ChipData &d = co.chip->c_chip;
  // ___osccal_val labels a retlw, either written here with the user's value or already in the
  // device, in which case the label stands without code. The calibration at the end of this writer
  // calls it.
  if (d.osccal != 0) {
    fprintf(f, "\tOSCCAL\tequ\t0x%lX\n", (unsigned long)d.osccal);
    const char *head = "\tpsect\tosccal,class=CODE,delta=2\nglobal ___osccal_val\n___osccal_val:\n";
    if (co.runtime & RT1X_OSCVAL)
      fprintf(f, "%s\tretlw\t0x%X\t;user defined oscillator constant\n", head, nyx1xpasses_oscval());
    else if (d.oschow != OSCHOW_CALWORD)
      fprintf(f, "%s\t;oscillator constant would be pre-programmed here\n", head);
  }
  fputs("\tSTATUS\tequ\t3\n\tPCLATH\tequ\t0Ah\n\n", f);
  fputs("\tpsect\teeprom_data,class=EEDATA,delta=2,space=3,noexec\n\tpsect\tintentry,class=CODE,delta=2\n"
        "\tpsect\tfunctab,class=ENTRY,delta=2\n",
        f);
  fputs(kIntLevels, f);
  fputs("\tpsect\tinit,class=CODE,delta=2\n\tpsect\tcinit,class=CODE,delta=2\n\tpsect\ttext,class=CODE,delta=2\n"
        "\tpsect\tend_init,class=CODE,delta=2\n\tpsect\tclrtext,class=CODE,delta=2\n\tFSR\tset\t4\n"
        "\tpsect\tstrings,class=CODE,delta=2,reloc=256\n\n",
        f);
  fputs(kStackNone, f);
  fputs("\tpsect\treset_vec\nreset_vec:\n", f);
  debuggerNop(f);
  int interrupt = interruptFromIntentry();
  if (symt_psectSize("powerup")) {
    fputs(kPowerupJump, f);
    // Eleven low bits come from the label and the page from reset_vec, so both must share a
    // 2048-word page: powerup at 0x9F0 with reset_vec at 0x800 gives 0x1F0 | 0x800 = 0x9F0.
    fputs("\tgoto\tpowerup & 0x7FF | (reset_vec & not 0x7FF)\n\n", f);
    if (!interrupt) fputs(kNoInterrupt, f);
  } else {
    fputs("\t; No powerup routine\n", f);
    /* A boot loader's code may bring an interrupt entry: skip past it. */
    if (interrupt || (co.runtime & RT1X_DOWNLOAD)) {
      fputs(kStartJump, f);
      fputs("\tgoto\tstart & 0x7FF | (reset_vec & not 0x7FF)\n\n", f);
    }
    if (!interrupt) fputs(kNoInterrupt, f);
  }
  fputs(kStart, f);
  resetbitsOrBank0(f);
  fputs("\tpsect\tend_init\n", f);
  // Devices with a calibration word never get here with the option on, as target_configure clears
  // it; their ___osccal_val was not written, and the call would have no target.
  if (archCode() == ARCH_NYX14 && d.osccal != 0 && (co.runtime & RT1X_OSCCAL)) {
    unsigned long bank = bankOf(d.osccal);
    write_bank_select(f, (int)bank, 0);
    // The fcall returns the value in W, so the movwf must follow at once, and the bank is selected
    // before the call. The exclusive-or strips the bank from the address: 0x90 in bank 1 of 0x80
    // bytes becomes 0x10.
    fprintf(f, "\tfcall\t___osccal_val\nmovwf\t0x%lX ^ 0x%lX\n", (unsigned long)d.osccal, bank * d.banksize);
  }
  nyx1xstartup_selectBank0(f, 0);
}

/* The software stack: FSR1 is the stack pointer, the range the final link
** chose is split between the main line and the interrupt. */
static void stackPointer(FILE *f, int interrupt) {
  static const char kHead[] = "\n\tpsect\tstack,class=STACK,space=2,noexec\n\tglobal ___sp,___int_sp\n\t___sp:\n";
  uint32_t lo = 0, hi = 0;
  // Without a chosen range the symbols are still defined, as 0 and as empty labels, so that
  // references to them resolve.
  if (!link_stackRange(&lo, &hi)) {
    fputs("\tfsr1l\tequ\t6\n\tfsr1h\tequ\t7\n\tglobal ___stacklo, ___stackhi\n\t___stacklo\tequ\t0\n\t___stackhi\tequ\t0\n\n", f);
    fprintf(f, "%s\t___int_sp:\n", kHead);
    return;
  }
  // hi is the last byte of the stack, not the one after it: 0x2000 to 0x204F is 80 bytes.
  int total = (int)(hi + 1 - lo);
  // Called even when the program is not reentrant and the sizes go unused, so a wrong size text is
  // reported in both cases.
  StackSizes sizes = split_stack_sizes(link_stackSizeText(), total, interrupt);
  fprintf(f,
          "\n;Initialize the stack pointer (FSR1)\n;Stack space: 0%Xh-0%Xh (%d bytes)\n\n\tfsr1l\tequ\t6\n\tfsr1h\tequ\t7\n"
          "\tglobal ___stacklo, ___stackhi\n\t___stacklo\tequ\t0%Xh\n\t___stackhi\tequ\t0%Xh\n\n",
          lo, hi, total, lo, hi);
  // Without reentrant functions both labels stay at the start of the stack and no space is
  // reserved.
  if (!gFeatures.reentrant) {
    fprintf(f, "%s\t___int_sp:\n\n", kHead);
    return;
  }
  // The ds puts ___int_sp exactly sizes.main bytes above ___sp, so the interrupt's part begins
  // where the main line's ends.
  fprintf(f, "%s\tds %d\n\n\t___int_sp:\n", kHead, sizes.main);
  if (sizes.interrupt < 1)
    fputs("\t;No data stack will be allocated for the interrupt as no interrupt function was detected\n\n", f);
  else
    fprintf(f, "\tds %d\n\n", sizes.interrupt);
}

void nyxc_write_startup_enhanced(FILE *f, int prelink) {
  (void)prelink;
  const ChipData &d = co.chip->c_chip;
  fputs("\tSTATUS\tequ\t3\n\tBSR\tequ\t8\n\tPCLATH\tequ\t0Ah\n", f);
  if (co.runtime & RT1X_FLP) fputs("\tGLOBAL\t_HAS_FUNCTIONLEVELPROF_\n\t_HAS_FUNCTIONLEVELPROF_\tequ\t1\n", f);
  fputs("\tpsect\teeprom_data,class=EEDATA,delta=2,space=3,noexec\n\tpsect\tstrings,class=CODE,delta=2,reloc=256\n"
        "\tpsect\tintentry,class=CODE,delta=2\n\tpsect\tfunctab,class=ENTRY,delta=2\n",
        f);
  fputs(kIntLevels, f);
  fputs("\tpsect\tinit,class=CODE,delta=2\n\tpsect\tcinit,class=CODE,delta=2\n\tpsect\ttext,class=CODE,delta=2\n"
        "\tpsect\tend_init,class=CODE,delta=2\n\tpsect\tclrtext,class=CODE,delta=2\n\tINDF0\tset\t0\n\tINDF1\tset\t1\n"
        "\tPCL\tset\t2\n\tSTATUS\tset\t3\n\tFSR0L\tset\t4\n\tFSR0H\tset\t5\n\tFSR1L\tset\t6\n\tFSR1H\tset\t7\n"
        "\tBSR\tset\t8\n\tWREG\tset\t9\n\tPCLATH\tset\t10\n\tINTCON\tset\t11\n\n",
        f);
  fputs("\tpsect\treset_vec\nreset_vec:\n", f);
  debuggerNop(f);
  if (co.errata & ERRATA1X_CLOCKSW) {
    /* Setting OSCCON's bit 6 keeps the clock from switching under a BRA or BRW. */
    unsigned long bank = bankOf(d.osccon);
    fputs("\t; CLOCKSW errata - PC becomes invalid when restoring from an interrupt during a BRA or BRW instruction\n", f);
    fprintf(f, "\tmovlb\t%lu\t\t;select bank %lu\n", bank, bank);
    // Recorded by hand because the movlb was written directly. Unless bank 0 is forced at start,
    // the unforced selection at the end relies on this to switch back.
    gStartup.bank = (int)bank;
    // The mask removes the bank from the address, which movlb has already selected: 0x99 becomes
    // 0x19.
    fprintf(f, "\tOSCCON\tequ\t0%lXh\n\tbsf\t(OSCCON)&07Fh,6\n\n", (unsigned long)d.osccon);
  }
  int interrupt = interruptFromIntentry();
  if (symt_psectSize("powerup")) {
    fputs(kPowerupJump, f);
    fputs("\tljmp\tpowerup\n\n", f);
  } else {
    fputs("\t; No powerup routine\n", f);
    // The jump is written with or without an interrupt, so start need not follow the reset code.
    fputs(kStartJump, f);
    fputs("\tljmp\tstart\n", f);
  }
  if (!interrupt) fputs(kNoInterrupt, f);
  fputs(kStart, f);
  resetbitsOrBank0(f);
  stackPointer(f, interrupt);
  // stackPointer leaves the stack psect current, which is data space. Without this switch the bank
  // selection and the closing ljmp would be placed there.
  fputs("\tpsect\tend_init\n", f);
  nyx1xstartup_selectBank0(f, 0);
}

void target_write_startup_body(FILE *f, int prelink) {
  fprintf(f, "\tprocessor\t%s\n\n", co.chip->c_name);
  // The attributes of reset_vec are given here once; the mid-range and enhanced writers reopen it
  // by bare name and depend on this declaration coming first.
  fputs("\tglobal\t_main,start,reset_vec\n\tfnroot\t_main\n\tpsect\tcode,class=CODE,delta=2\n\tpsect\tpowerup,class=CODE,delta=2\n"
        "\tpsect\treset_vec,class=CODE,delta=2\n\tpsect\tmaintext,class=CODE,delta=2\n\tC\tset\t0\n\tZ\tset\t2\n"
        "\tPCL\tset\t2\n\tINDF\tset\t0\n\n",
        f);
  // The space numbers must match those configSpaces gives the "config" and "idloc" spaces.
  if (co.pragmaconfig & PRAGMACONFIG_DRIVER)
    fprintf(f, "\tpsect\tconfig,class=CONFIG,delta=2,space=%d,noexec\n\tpsect\tidloc,class=IDLOC,delta=2,space=%d,noexec\n", 4, 5);
  // Only the psect and its label are written, with no data and no reserved space; the serial psect
  // below is treated alike.
  if (co.checksum) fputs("\tPSECT\tchecksum,class=CODE,space=0,noexec\n\tGLOBAL\t__checksum0\n__checksum0:\n\n", f);
  if (co.serial) fputs("\tPSECT\tserial,class=CODE,space=0,noexec\n\tGLOBAL\t__serial0\n__serial0:\n\n", f);
  switch (archCode()) {
  case ARCH_NYX14E:
  case ARCH_NYX14EX: nyxc_write_startup_enhanced(f, prelink); break;
  case ARCH_NYX12:
  case ARCH_NYX12E:
  case ARCH_NYX12IE: nyxc_write_startup_baseline(f, prelink); break;
  case ARCH_NYX14: nyxc_write_startup_midrange(f, prelink); break;
  default: DB_ASSERT(!"unknown architecture code"); break;
  }
  fputs("\tglobal start_initialization\n\tljmp start_initialization\t;jump to C runtime clear & initialization\n", f);
}
