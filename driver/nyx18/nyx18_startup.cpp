// nyx18_startup: the body of the NYX18 runtime start-up module, the split
// of the software stack between main line and interrupt levels, and the
// configuration and ID words the module places.
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cfgdata.h"
#include "chipinfo.h"
#include "codegen.h"
#include "config.h"
#include "driver.h"
#include "lists.h"
#include "link.h"
#include "nyx18_link.h"
#include "nyx18_memory.h"
#include "registry.h"
#include "stringcache.h"
#include "sym_table.h"
#include "target.h"
#include "zeldebug.h"

enum : uint64_t { RT_FLP = 0x100, RT_DOWNLOAD = 0x40000, ERRATA_LFSR = 0x4, ERRATA_RESET = 0x10, DEBUGGER_NONE = 1 };

/* Whether an interrupt level (INTF_LOW or INTF_HIGH) is used: by the
** interrupt flags or, failing those, by the feature list. */
static int levelUsed(uint32_t flag) {
  uint32_t flags = nyx18link_intFlags();
  if (flags & flag) return 1;
  // The feature list has its own numbering, 1 for low and 2 for high, so the INTF flag is
  // translated before the test.
  uint32_t feature = flag == INTF_LOW ? 1 : 2;
  return (gFeatures.interrupts & feature) != 0;
}

// Splits total bytes into sizes[0] for main line, sizes[1] for low and sizes[2] for high priority,
// from a text such as "100:auto:50". While parsing, -1 marks a slot still to be shared out, sum
// holds the bytes asked for and automatic counts the open slots. With total 256 that text leaves
// 106 for the low level.
void stack_split_sizes(const char *sizeList, int total, int sizes[3]) {
  int automatic = 3, sum = 0, allAuto = 1;
  sizes[0] = sizes[1] = sizes[2] = -1;
  // strtok_r writes into its input, so it works on a copy. A null list becomes an empty one, which
  // leaves all three slots automatic.
  char *copy = strdup(sizeList ? sizeList : ""), *save = nullptr;
  int slot = 0;
  for (char *tok = strtok_r(copy, ":", &save); tok; tok = strtok_r(nullptr, ":", &save), slot++) {
    if (slot >= 3) {
      alert_msg(1456);
      continue;
    }
    if (strcmp(tok, "auto") == 0) continue;
    char *end = nullptr;
    long n = strtol(tok, &end, 10);
    // A token without digits, or with text after them, is reported and its slot stays automatic.
    // Clearing allAuto still counts it as an attempt at a split, so main line does not take the
    // whole stack below.
    if (end == tok || *end) {
      alert_msg(1455, tok, sizeList);
      allAuto = 0;
      continue;
    }
    sizes[slot] = (int)n;
    sum += (int)n;
    automatic--;
    allAuto = 0;
    // Only a message: the size given for an unused level is still reserved.
    if (slot == 1 && !levelUsed(INTF_LOW)) alert_msg(1453, "low priority");
    if (slot == 2 && !levelUsed(INTF_HIGH)) alert_msg(1453, "high priority");
  }
  free(copy);
  // Requests beyond the stack are dropped as a whole, not trimmed. allAuto stays 0, so the stack
  // is then divided three ways even when no interrupt is in use.
  if (sum > total) {
    alert_msg(1454, sum, total);
    sizes[0] = sizes[1] = sizes[2] = -1;
    sum = 0;
    automatic = 3;
  }
  // With nothing requested and no interrupt flags set, main line gets everything. Only the flags
  // are tested here, not the feature list that levelUsed falls back on.
  if (allAuto && nyx18link_intFlags() == 0) {
    sizes[0] = total;
    sizes[1] = sizes[2] = 0;
    return;
  }
  int firstAuto = -1;
  for (int i = 0; i < 3; i++)
    if (sizes[i] < 0) {
      // sum and automatic stay fixed during the loop, so each open slot gets the same share.
      sizes[i] = (total - sum) / automatic;
      if (firstAuto < 0) firstAuto = i;
    }
  if (firstAuto >= 0) {
    // Integer division can leave a few bytes over, and the first automatic slot takes them: 256
    // split three ways gives 85 each, then 86, 85 and 85.
    int rest = total - sizes[0] - sizes[1] - sizes[2];
    if (rest > 0) sizes[firstAuto] += rest;
  }
}

// Written unchanged for every device. The labels intlevel0 to intlevel3 follow the text psect with
// nothing between them, so they share one address there.
static const char kPsectBlock[] =
    "\tpsect\tconst,class=CONST,delta=1,reloc=2,noexec\n\tpsect\tsmallconst,class=SMALLCONST,delta=1,reloc=2,noexec\n"
    "\tpsect\tmediumconst,class=MEDIUMCONST,delta=1,reloc=2,noexec\n\tpsect\trbss,class=COMRAM,space=1,noexec\n"
    "\tpsect\tbss,class=RAM,space=1,noexec\n\tpsect\trdata,class=COMRAM,space=1,noexec\n"
    "\tpsect\tirdata,class=CODE,space=0,reloc=2,noexec\n\tpsect\tbss,class=RAM,space=1,noexec\n"
    "\tpsect\tdata,class=RAM,space=1,noexec\n\tpsect\tidata,class=CODE,space=0,reloc=2,noexec\n"
    "\tpsect\tnvrram,class=COMRAM,space=1,noexec\n\tpsect\tnvbit,class=COMRAM,bit,space=1,noexec\n"
    "\tpsect\ttemp,ovrld,class=COMRAM,space=1,noexec\n\tpsect\tstruct,ovrld,class=COMRAM,space=1,noexec\n"
    "\tpsect\trbit,class=COMRAM,bit,space=1,noexec\n\tpsect\tbigbss,class=BIGRAM,space=1,noexec\n"
    "\tpsect\tbigdata,class=BIGRAM,space=1,noexec\n\tpsect\tibigdata,class=CODE,space=0,reloc=2,noexec\n"
    "\tpsect\tfarbss,class=FARRAM,space=0,reloc=2,delta=1,noexec\n\tpsect\tnvFARRAM,class=FARRAM,space=0,reloc=2,delta=1,noexec\n"
    "\tpsect\tfardata,class=FARRAM,space=0,reloc=2,delta=1,noexec\n\tpsect\tifardata,class=CODE,space=0,reloc=2,delta=1,noexec\n\n"
    "\tpsect\treset_vec,class=CODE,delta=1,reloc=2\n\tpsect\tpowerup,class=CODE,delta=1,reloc=2\n"
    "\tpsect\tinit,class=CODE,delta=1,reloc=2\n\tpsect\ttext,class=CODE,delta=1,reloc=2\n"
    "GLOBAL\tintlevel0,intlevel1,intlevel2\nintlevel0:\nintlevel1:\nintlevel2:\nGLOBAL\tintlevel3\nintlevel3:\n"
    "\tpsect\tclrtext,class=CODE,delta=1,reloc=2\n\n";

// Written whether or not there is a stack, so each path in target_write_startup_body must define
// the three labels declared global here.
static const char kStackPsect[] = "\n\tpsect\tstack,class=STACK,space=2,noexec\n\tglobal ___sp,___inthi_sp,___intlo_sp\n";

// Without a ds directive no space is taken, so the label written before this call has the same
// address as whatever follows it.
static void stackLevel(FILE *f, int size, const char *level) {
  if (size >= 1)
    fprintf(f, "\nds %d\n\n", size);
  else
    fprintf(f, "\n; No data stack was needed for the %s interrupt function\n\n", level);
}

// Emits the module as text from top to bottom: declarations, reset vector, stack layout, then the
// start code. The interrupt flags are worked out and stored midway, because stack_split_sizes
// reads them back through nyx18link_intFlags; moving the stack part ahead of that would split it
// by old flags.
void target_write_startup_body(FILE *f, int prelink) {
  (void)prelink;  /* the prelink has no symbol file: every psect size reads 0 */
  const ChipInfo *chip = co.chip;
  fprintf(f, "\tprocessor\t%s\n", chip->c_name);
  const char *inc = reg_instdir(REG_INCLUDE);
  fprintf(f, "\tinclude \"%s/proc/%s.cgen.inc\"\n\n", inc ? inc : ".",
          stringcache_lower(chip->c_alias ? chip->c_alias : chip->c_name));
  const DiscreteRange &ext = chip->c_chip.extmem;
  if (ext.lo || ext.hi) fprintf(f, "GLOBAL ___extmem_base\n___extmem_base EQU %lu\n\n", (unsigned long)ext.lo);
  if (co.runtime & RT_FLP) fputs("\tGLOBAL\t_HAS_FUNCTIONLEVELPROF_\n\t_HAS_FUNCTIONLEVELPROF_\tequ\t1\n", f);
  if (co.checksum) fputs("\tPSECT\tchecksum,class=CODE,space=0,noexec\n\tGLOBAL\t__checksum0\n__checksum0:\n\n", f);
  if (co.serial) fputs("\tPSECT\tserial,class=CODE,space=0,noexec\n\tGLOBAL\t__serial0\n__serial0:\n\n", f);
  fputs("\tGLOBAL\t_main,start\n\tFNROOT\t_main\n\n\tnyx18cxx\tequ\t1\n\n", f);
  if (co.doubleSize & 0x100) fputs("\tpsect\tfstlkup,class=CODE,reloc=2,limit=0ffffh\n", f);
  if (strchr(chip->c_name, 'J')) fputs("\tpsect\tjflash_buffer,class=CODE,space=0,noexec\n", f);
  fputs(kPsectBlock, f);
  fprintf(f, "\tpsect\tconfig,class=CONFIG,delta=1,space=%d,noexec\n\tpsect\tidloc,class=IDLOC,delta=1,space=%d,noexec\n", 4, 5);
  int vectored = chip_supportsIVT(chip);
  // The fixed interrupt psects exist only on devices without a vector table; the flags below make
  // the same distinction.
  if (!vectored)
    fputs("\tpsect\tintcode,class=CODE,delta=1,reloc=2\n\tpsect\tintcode_body,class=CODE,delta=1,reloc=2\n"
          "\tpsect\tintcodelo,class=CODE,delta=1,reloc=2\n\tpsect\tintret,class=CODE,delta=1,reloc=2\n"
          "\tpsect\tintentry,class=CODE,delta=1,reloc=2\n\tpsect\tintsave_regs,class=BIGRAM,space=1\n\n",
          f);
  if (find_memory_space(co.spaces, "eedata")) fputs("\tpsect\teeprom_data,class=EEDATA,delta=1,noexec\n", f);
  MemoryClass *small = nyx18mem_findClass("SMALLCONST"), *medium = nyx18mem_findClass("MEDIUMCONST");
  if (small && class_free_top(small) != 0) fputs("\tpsect\tsmallconst\n\tGLOBAL\t__smallconst\n__smallconst:\n", f);
  if (medium && class_free_top(medium) != 0) fputs("\tpsect\tmediumconst\n\tGLOBAL\t__mediumconst\n__mediumconst:\n", f);
  fputs("\tPSECT\tramtop,class=RAM,noexec\n\tGLOBAL\t__S1\t\t\t; top of RAM usage\n\tGLOBAL\t__ramtop\n\tGLOBAL\t__LRAM,__HRAM\n__ramtop:\n\n", f);

  uint32_t flags = 0;
  if (vectored)
    flags = INTF_VECTORED;
  else {
    // A psect with a size means that interrupt code was linked for the level. In the prelink both
    // read 0, so levelUsed then relies on the feature list.
    if (symt_psectSize("intcode")) flags |= INTF_HIGH;
    if (symt_psectSize("intcodelo")) flags |= INTF_LOW;
  }
  // Has to come before stack_split_sizes is called further down.
  nyx18link_setIntFlags(flags);

  fputs("\tpsect\treset_vec\nreset_vec:\n", f);
  // At most one nop is written, even when both the debugger and the erratum ask for it. Debugger
  // values 0 and DEBUGGER_NONE count as no debugger.
  if (co.debugger && co.debugger != DEBUGGER_NONE)
    fputs("\tnop\t; NOP inserted due to debugger requirements\n\n", f);
  else if (co.errata & ERRATA_RESET)
    fputs("\tnop\t; NOP for reset vector (precedes GOTO instruction)\n", f);
  if (symt_psectSize("powerup")) {
    fputs("\tglobal powerup\n\n; Power-up routine detected. Jumping to powerup - assumes powerup will jump back to start\n", f);
    fputs("\tgoto\tpowerup\n", f);
    if (flags == 0) fputs("\t; No interrupt routine\n", f);
  } else {
    fputs("\t; No powerup routine\n", f);
    // An explicit jump is written when there is interrupt code or the download bit is set.
    // Otherwise no instruction is written here and execution runs on from the reset vector.
    if (flags || (co.runtime & RT_DOWNLOAD)) fputs("\tglobal start\n\n; jump to start\n\tgoto start\n", f);
    if (flags == 0) fputs("\t; No interrupt routine\n", f);
  }
  MemoryClass *comram = nyx18mem_findClass("COMRAM");
  // The symbol is the first address past common RAM: a COMRAM top of 0x5F gives 96. Without the
  // class it is 0.
  fprintf(f, "\tGLOBAL __accesstop\n__accesstop EQU %u\n", comram ? class_top(comram) + 1 : 0u);

  uint32_t lo = 0, hi = 0;
  int haveStack = link_stackRange(&lo, &hi);
  if (haveStack) {
    int sizes[3];
    // The range includes both ends, so 0x500 to 0x5FF gives a total of 256 bytes.
    stack_split_sizes(link_stackSizeText(), (int)(hi + 1 - lo), sizes);
    fprintf(f, "\n;Initialize the stack pointer (FSR1)\n\tglobal stacklo, stackhi\n\tstacklo\tequ\t0%Xh\n\tstackhi\tequ\t0%Xh\n\n", lo, hi);
    fputs(kStackPsect, f);
    if (gFeatures.reentrant) {
      // In memory the order is main, high, low, which differs from the main, low, high order of
      // sizes. With 86, 85 and 85 bytes and the psect placed at 0x500, ___inthi_sp is at 0x556 and
      // ___intlo_sp at 0x5AB.
      fprintf(f, "___sp:\n\nds %d\n\n___inthi_sp:\n", sizes[0]);
      stackLevel(f, sizes[2], "high");
      fputs("___intlo_sp:\n", f);
      stackLevel(f, sizes[1], "low");
    } else {
      // Without reentrant functions nothing is reserved, and the three labels share one address.
      fputs("___sp:\n___inthi_sp:\n___intlo_sp:\n\n", f);
    }
  } else {
    // The stack symbols are still defined, as 0, so references to them resolve.
    fputs("\n;Initialize the stack pointer (FSR1)\n\tglobal stacklo, stackhi\n\tstacklo\tequ\t0\n\tstackhi\tequ\t0\n\n", f);
    fputs(kStackPsect, f);
    fputs("___sp:\n___inthi_sp:\n___intlo_sp:\n", f);
  }
  fputs("\n\n\tpsect\tinit\nstart:\n", f);
  if (haveStack && gFeatures.reentrant) {
    // With the erratum, FSR1 is loaded a byte at a time through W instead of with lfsr; for 0x500
    // the low byte is 0 and the high byte 5.
    if (co.errata & ERRATA_LFSR)
      fprintf(f, "\tmovlw\tlow(%lu)\n\tmovwf\tfsr%dl\n\tmovlw\thigh(%lu)\n\tmovwf\tfsr%dh\n", (unsigned long)lo, 1,
              (unsigned long)lo, 1);
    else
      fprintf(f, "\tlfsr\t%d,%lu\n", 1, (unsigned long)lo);
  }
  fputs("\tglobal start_initialization\n\tgoto start_initialization\t;jump to C runtime clear & initialization\n", f);
}

/* ---------------------------------------------------------------- configuration words */

static void configData(FILE *f, uint64_t address, char size, uint64_t value) {
  const char *psect = nullptr;
  uint64_t base = 0;
  const ChipData &d = co.chip->c_chip;
  // Finds the psect that holds the address and the address at which that psect begins. The org
  // operand is relative to that base: base 0x300000 and address 0x300006 give org 0x6. An address
  // in neither range asserts and writes nothing.
  if (!config_wordPsect(d.cfgmem, d.useridmem, address, &psect, &base)) {
    DB_ASSERT(!"configuration address outside the configuration and ID memory");
    return;
  }
  fprintf(f, "\tpsect %s\t\n\t\torg 0x%lX\n\t\td%c 0x%lX\n", psect, (unsigned long)(address - base), size, (unsigned long)value);
}

void target_write_config_word(FILE *f, uint64_t address, uint64_t mask, uint64_t value) {
  // The mask, not the value, decides the width: 0xFF gives a db and 0x1FF a dw, even if the value
  // itself would fit in a byte.
  configData(f, address, mask > 255 ? 'w' : 'b', value);
}

void target_write_config_filler(FILE *f, uint64_t address) { configData(f, address, 'b', 0xFF); }

/* Configuration words go in pairs of bytes; an ID location alone, or as a
** word when it is wider than a byte. */
void target_config_layout(const CfgRegister *creg) {
  // The mask matters only inside the ID range; any address outside it takes the pair layout.
  if (!config_holds(co.chip->c_chip.useridmem, creg->address))
    config_setLayout(2, 1, 2);
  else if (creg->mask < 256)
    config_setLayout(1, 1, 1);
  else
    config_setLayout(1, 2, 2);
}
