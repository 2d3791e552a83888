// chipprobe: a test program that loads a device description and prints what
// the device model made of it, so scripts can check the reader, the decoding,
// the queries and the register table from outside.
//
//   chipprobe [-d] [-H] [-r] [-a ADDR]... [-b BANK]... [-i N]... [-f NAME]...
//             [-L ADDR,SIZE]... NAME [PATH]
//       loads NAME (from PATH when given) with chip_load and prints its fields
//       and query answers; -d derives the memory layout first, -H prints each
//       call of the decoding hooks, -r lists the register table; -a, -b, -i,
//       -f and -L ask the address, bank, interrupt-source, register-name and
//       linear-block queries (numbers in hexadecimal, N decimal).
//   chipprobe -l [PATH]
//       lists every device of PATH (default: the data directory), one line each.
//
// Exit status 1 when an error was reported (fatal messages end it at once, a
// failed write of the answers is fatal 413), else 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "alert.h"
#include "chipinfo.h"
#include "registry.h"
#include "skiplist.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

/* The answers go to stdout; a write that failed there, or its close, is the
** write error fatal 413 the passes give, so a test cannot pass on lost
** output.  A fatal report ends up here again: the second call just exits. */
void cleanExit(int status) {
  static int exiting;
  if (exiting) exit(status);
  exiting = 1;
  zeldebug_packageFinish();
  // The order matters: fflush pushes out what is still buffered, ferror catches a write that
  // failed earlier in the run even when this last flush succeeds, and fclose comes last because
  // the stream cannot be tested after it.
  if (fflush(stdout) != 0 || ferror(stdout) || fclose(stdout) != 0) alert_msg(413, "stdout");
  exit(status);
}

// Ends the run through exit directly, not through cleanExit, so a usage error has status 2 and
// skips the write check on stdout.
static void usage(void) {
  fprintf(stderr, "usage: chipprobe [-d] [-H] [-r] [-a ADDR] [-b BANK] [-i N] [-f NAME] [-L ADDR,SIZE] NAME [PATH]\n"
                  "       chipprobe -l [PATH]\n");
  exit(2);
}

// Optional strings of a device may be null, which printf's %s must not be given.
static const char *orNone(const char *s) { return s ? s : "(none)"; }

// A range with both ends 0 counts as absent, so a range holding just address 0 also prints as
// "(none)". A range from 0 to F has a nonzero end and prints as "0-F".
static void printRange(const char *label, const DiscreteRange *r) {
  if (r->lo == 0 && r->hi == 0)
    printf("%s: (none)\n", label);
  else
    printf("%s: %X-%X\n", label, r->lo, r->hi);
}

// Prints the ranges of a vector on one line, in the vector's order; an empty vector gives "label:
// (none)". It leaves the ranges alone, so a caller that owns them can free them afterwards.
static void printList(const char *label, const Vector *v) {
  printf("%s:", label);
  if (vec_size(v) == 0) printf(" (none)");
  for (uint32_t i = 0; i < vec_size(v); i++) {
    const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(v, i);
    printf(" %X-%X", r->lo, r->hi);
  }
  printf("\n");
}

// The counterpart of printList for ranges linked through their next field, where a null head is
// the empty chain.
static void printChain(const char *label, const DiscreteRange *r) {
  printf("%s:", label);
  if (r == nullptr) printf(" (none)");
  for (; r; r = r->next) printf(" %X-%X", r->lo, r->hi);
  printf("\n");
}

// Installed only around chip_load. The value is 64 bits wide, so it is cast to match %llX.
static void numberHook(ChipInfo *ci, uint32_t index, uint64_t value) {
  printf("number-hook %u %llX\n", index, (unsigned long long)value);
}

static void rangeHook(ChipInfo *ci, uint32_t index, uint32_t lo, uint32_t hi) {
  printf("range-hook %u %X-%X\n", index, lo, hi);
}

static int listDevice(void *user, ChipInfo *ci) {
  printf("%s %s", ci->c_name, ci->c_arch->name);
  if (ci->c_alias) printf(" alias=%s", ci->c_alias);
  if (ci->c_make) printf(" make=%s", ci->c_make);
  printf("\n");
  return 0;
}

// Prints the stored fields as they stand, without running the derivation, so the output depends on
// whether main called chip_deriveMemory before. The architecture's bits value picks which group of
// fields is shown; the fields outside both groups are printed for every device.
static void printFields(const ChipInfo *ci) {
  const ChipData *c = &ci->c_chip;
  printf("name: %s\n", ci->c_name);
  printf("alias: %s\n", orNone(ci->c_alias));
  printf("make: %s\n", orNone(ci->c_make));
  printf("file: %s\n", ci->c_file);
  printf("arch: %s %X\n", ci->c_arch->name, ci->c_arch->bits);
  printf("test: %d\n", chip_isTestDevice(ci));
  printf("procid: %s\n", orNone(c->procid));
  // The two groups cannot overlap: 64 selects the second, 128 and 1024 the first, and a value such
  // as 2048 selects neither and leaves only the shared fields.
  int n18 = ci->c_arch->bits >= 128 && ci->c_arch->bits <= 1024;
  int n1x = ci->c_arch->bits <= 64;
  if (n18) {
    printf("errata: %s\nfamily: %s\n", orNone(c->errata), orNone(c->family));
    printf("ramsize: %X\nromtop: %X\n", c->ramsize, c->romtop);
    printRange("extmem", &c->extmem);
    printRange("common", &c->common);
    printRange("sfrcommon", &c->sfrcommon);
    printRange("cfgmem", &c->cfgmem);
    printRange("useridmem", &c->useridmem);
    printRange("devidmem", &c->devidmem);
    printList("debugger_ram", c->debugger_ram);
    printList("debugger_rom", c->debugger_rom);
    printList("emulator_ram", c->emulator_ram);
    printList("emulator_rom", c->emulator_rom);
    printList("gprbanks", c->gprbanks);
    printList("sfrbanks", c->sfrbanks);
    printf("plib: %d\nbsrbits: %X\n", c->plib, c->bsrbits);
  }
  if (n1x) {
    printf("flashtype: %u\nbanks: %u\nrambank_count: %u\n", c->flashtype, c->banks, c->rambank_count);
    printf("romsize: %llX\ndatabank: %llX\nsparebit: %u\n", (unsigned long long)c->romsize,
           (unsigned long long)c->databank, c->sparebit);
    printf("osccal: %llX\nosccon: %llX\noschow: %u\n", (unsigned long long)c->osccal, (unsigned long long)c->osccon,
           c->oschow);
    printf("linearbase: %llX\nbanksize: %X\npagesize: %X\n", (unsigned long long)c->linearbase, c->banksize,
           c->pagesize);
    printf("eepromint: %u\nbankselbits: %X\n", c->eepromint, c->bankselbits);
    printList("rambank_list", c->rambank_list);
    printList("common_list", c->common_list);
    printRange("config", &c->config);
    printRange("idloc", &c->idloc);
    printRange("flashdata", &c->flashdata);
  }
  printRange("eeprom", &c->eeprom);
  printChain("volsfrs", c->volsfrs);
  printf("flash_read: %X\nflash_write: %X\nflash_erase: %X\n", c->flash_read, c->flash_write, c->flash_erase);
  printf("stackdepth: %u\npcbits: %X\neeadrbits: %X\n", c->stackdepth, c->pcbits, c->eeadrbits);
  // The interrupt data hangs on optional pointers, each tested before use, so a device lacking one
  // of them has no line for it.
  const ChipIntSrcs *t = c->nyx1x.intsrcs;
  if (t != nullptr) {
    printf("int_max: %u\n", t->int_max);
    for (uint32_t i = 0; i < vec_size(t->int_srcs); i++) {
      const ChipIntSrc *s = (const ChipIntSrc *)vec_elementAt(t->int_srcs, i);
      // Entries of the source vector can be null and are skipped, so the lines printed can be
      // fewer than the vector's size. The number comes from the entry itself, not from its index.
      if (s) printf("intsrc: %u %s %s\n", s->isrc_number, s->isrc_name, s->isrc_description ? s->isrc_description : "<n/a>");
    }
  }
  if (c->nyx1x.intstat)
    printf("intstat: %X %u %u\n", c->nyx1x.intstat->ist_address, c->nyx1x.intstat->ist_m, c->nyx1x.intstat->ist_n);
  if (c->nyx1x.ivtbase) {
    const ChipIvtBase *b = c->nyx1x.ivtbase;
    printf("ivtbase: %X=%X %X=%X %X=%X\n", b->ivt_lo, b->ivt_loReset, b->ivt_hi, b->ivt_hiReset, b->ivt_up,
           b->ivt_upReset);
  }
  if (c->nyx1x.ivtenable) printf("ivtenable: %s %u\n", c->nyx1x.ivtenable->ive_name, c->nyx1x.ivtenable->ive_bit);
}

// Prints what the query functions answer, as opposed to the raw fields of printFields, so a script
// can compare the two.
static void printQueries(const ChipInfo *ci) {
  printf("isNYX12: %d\nisNYX12E: %d\nisNYX12IE: %d\nisNYX14: %d\nisNYX14E: %d\nisNYX14EX: %d\n", chip_isNYX12(ci),
         chip_isNYX12E(ci), chip_isNYX12IE(ci), chip_isNYX14(ci), chip_isNYX14E(ci), chip_isNYX14EX(ci));
  printf("isBaseline: %d\nisEBaseline: %d\nisMidrange: %d\nisEMidrange: %d\nisNyx18OrEMidrange: %d\n",
         chip_isBaseline(ci), chip_isEBaseline(ci), chip_isMidrange(ci), chip_isEMidrange(ci),
         chip_isNyx18OrEMidrange(ci));
  printf("supportsIVT: %d\nhasInterrupts: %d\n", chip_supportsIVT(ci), chip_hasInterrupts(ci));
  printf("romTop: %X\nhasExtMem: %d\nhasEeprom: %d\neepromSize: %X\n", chip_romTop(ci), chip_hasExtMem(ci),
         chip_hasEeprom(ci), chip_eepromSize(ci));
  printf("hasCommon: %d\nhasIdLocs: %d\nhasConfigRange: %d\n", chip_hasCommon(ci), chip_hasIdLocs(ci),
         chip_hasConfigRange(ci));
  printf("commonBank: %X\nsfrCommonBank: %X\nnameHasJ: %d\n", chip_commonBank(ci), chip_sfrCommonBank(ci),
         chip_nameHasJ(ci));
  // The bank queries are asked only for architectures up to 64, the limit printFields uses for its
  // bank fields.
  if (ci->c_arch->bits <= 64) {
    printf("commonTop: %X\ncommonTopBank: %X\nbankSelectMask: %X\nbankGprSize: %X\nbank0Lo: %X\n", chip_commonTop(ci),
           chip_commonTopBank(ci), chip_bankSelectMask(ci), chip_bankGprSize(ci), chip_bank0Lo(ci));
  }
  printf("maxIntSrc: %X\nintVectorBase: %X\nivtBaseDefault: %X\n", chip_maxIntSrc(ci), chip_intVectorBase(ci),
         chip_ivtBaseDefault(ci));
  printf("vectorKind:");
  // Asks for the kinds 0 to 4 inclusive, so the line has five answers.
  for (uint32_t k = 0; k <= 4; k++) printf(" %u", chip_vectorKind(ci, k));
  printf("\n");
}

// Puts all answers for one address on one line; the bank and linear conversions are added only
// where bits is at most 64, so scripts must expect lines of two lengths.
static void printAddr(const ChipInfo *ci, uint32_t a) {
  printf("addr %X: inEeprom=%d inIdLocs=%d inConfigRange=%d inCommon=%d inSfrCommon=%d inFirstSfrCommon=%d"
         " inAccessRam=%d",
         a, chip_inEeprom(ci, a), chip_inIdLocs(ci, a), chip_inConfigRange(ci, a), chip_inCommon(ci, a),
         chip_inSfrCommon(ci, a), chip_inFirstSfrCommon(ci, a), chip_inAccessRam(ci, a));
  if (ci->c_arch->bits <= 64)
    printf(" bankOf=%X bankBaseOf=%X linearToBanked=%X bankedToLinear=%X", chip_bankOf(ci, a), chip_bankBaseOf(ci, a),
           chip_linearToBanked(ci, a), chip_bankedToLinear(ci, a));
  printf("\n");
}

// The label is printed with the first element and a comma before each later one, so two aliases A
// and B give " aliases=A,B" and an empty list prints nothing at all. The same holds for the parts.
static void printSfr(const ChipSfr *s) {
  printf("sfr %s %X %u", s->sfr_name, s->sfr_address, s->sfr_width);
  for (uint32_t i = 0; i < vec_size(s->sfr_aliases); i++)
    printf("%s%s", i ? "," : " aliases=", (const char *)vec_elementAt(s->sfr_aliases, i));
  for (uint32_t i = 0; i < vec_size(s->sfr_kids); i++)
    printf("%s%s", i ? "," : " parts=", ((const ChipSfr *)vec_elementAt(s->sfr_kids, i))->sfr_name);
  if (s->sfr_parent) printf(" part-of=%s", s->sfr_parent->sfr_name);
  printf("\n");
}

// Takes the register's name from the field's owner, so a field line can be understood apart from
// the register line it follows.
static void printField(const ChipSfrField *f) {
  printf("field %s %s %X %u %u %X\n", f->fld_name, f->fld_owner->sfr_name, f->fld_address, f->fld_position,
         f->fld_width, f->fld_mask);
}

// Adapts printField to the callback form of skiplist_walk. The context is null here and the key is
// not needed, as the value carries the field's name.
static int printFieldEntry(void *ctx, void *key, void *value) {
  printField((const ChipSfrField *)value);
  return 0;
}

static void printTable(ChipInfo *ci) {
  // The answer of this lookup is dropped; it is made for its effect on the device and has to stay
  // ahead of the read of sfrtab.
  chip_findSfr(ci, "");
  const SfrTable *t = ci->c_chip.sfrtab;
  for (uint32_t i = 0; i < vec_size(t->sfrsList); i++) {
    const ChipSfr *s = (const ChipSfr *)vec_elementAt(t->sfrsList, i);
    printSfr(s);
    // A register without fields has a null list, which is not walked.
    if (s->sfr_fields) skiplist_walk(s->sfr_fields, nullptr, printFieldEntry);
  }
}

// Asks for the name both as a register and as a field. The two answers are independent: a name
// that belongs only to fields prints "(none)" and then one line for each field found.
static void printFind(ChipInfo *ci, const char *name) {
  const ChipSfr *s = chip_findSfr(ci, name);
  printf("find %s: ", name);
  if (s)
    printSfr(s);
  else
    printf("(none)\n");
  Vector *v = chip_findFields(ci, name);
  for (uint32_t i = 0; i < vec_size(v); i++) printField((const ChipSfrField *)vec_elementAt(v, i));
}

/* The queries asked for on the command line, kept until the end of the run. */
static Vector *addrs, *banks, *srcs, *finds, *linear;

// Collects the options first, loads the device once and then prints fields, queries and the
// requested answers. The order of the output is fixed by the code, not by the command line: with
// "-f X -a 10" the address line still comes before the find line.
int main(int argc, char **argv) {
  int derive = 0, hooks = 0, table = 0, list = 0;
  addrs = vec_new();
  banks = vec_new();
  srcs = vec_new();
  finds = vec_new();
  linear = vec_new();
  int opt;
  while ((opt = getopt(argc, argv, "dHrla:b:i:f:L:")) != -1) {
    switch (opt) {
    case 'd': derive = 1; break;
    case 'H': hooks = 1; break;
    case 'r': table = 1; break;
    case 'l': list = 1; break;
    // Only the pointer is stored. optarg points into argv, which lives as long as the process, and
    // the text is converted to a number when its query is run.
    case 'a': vec_add(addrs, optarg); break;
    case 'b': vec_add(banks, optarg); break;
    case 'i': vec_add(srcs, optarg); break;
    case 'f': vec_add(finds, optarg); break;
    case 'L': vec_add(linear, optarg); break;
    default: usage();
    }
  }
  // The listing wins over the other options: cleanExit does not return, so no single device is
  // loaded in this mode.
  if (list) {
    if (argc - optind > 1) usage();
    const char *path = optind < argc ? argv[optind] : reg_instdir(REG_DAT);
    chipinfo_forEach(path, nullptr, listDevice);
    cleanExit(alert_errorsOccurred());
  }
  // One NAME is required and one PATH may follow it.
  if (argc - optind < 1 || argc - optind > 2) usage();
  // The hooks are set just before the load and cleared right after it, so the derivation and the
  // queries below print no hook lines.
  if (hooks) {
    chipinfo_numberHook = numberHook;
    chipinfo_rangeHook = rangeHook;
  }
  // The operands are NAME then PATH, while chip_load takes the path first; it gets null when no
  // PATH was given.
  ChipInfo *ci = chip_load(optind + 1 < argc ? argv[optind + 1] : nullptr, argv[optind]);
  chipinfo_numberHook = nullptr;
  chipinfo_rangeHook = nullptr;
  // Has to run before the printing for the fields and queries to show the derived layout.
  if (derive) chip_deriveMemory(ci);
  printFields(ci);
  printQueries(ci);
  for (uint32_t i = 0; i < vec_size(addrs); i++)
    printAddr(ci, (uint32_t)strtoul((const char *)vec_elementAt(addrs, i), nullptr, 16));
  for (uint32_t i = 0; i < vec_size(banks); i++) {
    uint32_t b = (uint32_t)strtoul((const char *)vec_elementAt(banks, i), nullptr, 16);
    printf("bank %X: bankLo=%X bankGprTop=%X bankBase=%X\n", b, chip_bankLo(ci, b), chip_bankGprTop(ci, b),
           chip_bankBase(ci, b));
  }
  for (uint32_t i = 0; i < vec_size(srcs); i++) {
    uint32_t n = (uint32_t)strtoul((const char *)vec_elementAt(srcs, i), nullptr, 10);
    printf("intsrc %u: has=%d name=%s\n", n, chip_hasIntSrc(ci, n), orNone(chip_intSrcName(ci, n)));
  }
  for (uint32_t i = 0; i < vec_size(linear); i++) {
    const char *arg = (const char *)vec_elementAt(linear, i);
    char *comma;
    uint32_t a = (uint32_t)strtoul(arg, &comma, 16);
    // strtoul leaves comma at the first character it did not take: for "20F0,50" the address is
    // 20F0 and the size after the comma is 0x50 or 80. Arguments are checked only here, so a
    // missing comma ends the run with status 2 after the earlier answers were printed.
    if (*comma != ',') usage();
    int32_t size = (int32_t)strtol(comma + 1, nullptr, 16);
    Vector *v = chip_linearRanges(ci, a, size);
    printList(stringcache_printf("linear %X,%X", a, (uint32_t)size), v);
    // The result belongs to the caller: each range is freed first, then the vector that holds
    // them.
    for (uint32_t k = 0; k < vec_size(v); k++) free(vec_elementAt(v, k));
    vec_destroy(v);
  }
  for (uint32_t i = 0; i < vec_size(finds); i++) printFind(ci, (const char *)vec_elementAt(finds, i));
  if (table) printTable(ci);
  chip_free(ci);
  cleanExit(alert_errorsOccurred());
}
