// cgeninc: writes the register definitions of every device of a device
// description file.
//
//   cgeninc [-s INCDIR] OUTDIR INI...
//
// For each device of each description file, OUTDIR/<name>.cgen.inc holds one "name equ 0xADDR" line
// for each of its registers (and each further name of one), in the
// register order of the device model; <name> is the device's alias, or its
// own name, in lower case, and so are the register names, as the code
// generator's templates write them; a NYX12/NYX14 device's file adds pc
// (PCL's address) and, without FSR0L, fsr0 (FSR's address), the names
// that code generator writes, and leaves out fsr0 and fsr1 on the enhanced
// mid-range cores, whose assembler reserves them (the assembly include
// leaves them out too).  Devices that share an alias share a
// file (their registers are the alias device's).  A register address above
// the device's data memory is written as the device gives it; the assembler
// takes the low bits it encodes.
//
// Beside it, OUTDIR/<name>.h declares the registers for C programs (each
// an absolute volatile object of its width, a bit-field structure
// <REG>bits over each register whose fields the description names, and
// the masks _<REG>_<FIELD>_MASK) and OUTDIR/<name>.inc gives the same
// registers and masks to assembly.  With -s, INCDIR/zel.h and
// INCDIR/zel.inc pick, among the devices of every description file given,
// the file of the device the driver names with its macro __<DEVICE>.  Status 1 when an error was reported or a file could
// not be written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "alert.h"
#include "chip.h"
#include "chipinfo.h"
#include "skiplist.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

void cleanExit(int status) {
  static int exiting;
  if (exiting) exit(status);
  exiting = 1;
  zeldebug_packageFinish();
  exit(status);
}

static const char *gIni, *gOutDir, *gIncDir;
/* Each device and the file stem of its registers, in description order. */
static std::vector<std::pair<std::string, std::string>> gDevices;
static int gFailed;

static std::string lower(const char *s) {
  std::string r(s);
  for (char &c : r) c = (char)tolower((unsigned char)c);
  return r;
}

static void writeLine(FILE *fp, const char *name, uint32_t addr) {
  fprintf(fp, "%s equ 0x%X\n", lower(name).c_str(), (unsigned)addr);
}

static FILE *openOut(const std::string &path) {
  FILE *fp = fopen(path.c_str(), "w");
  if (fp == nullptr) {
    fprintf(stderr, "cgeninc: cannot write %s\n", path.c_str());
    gFailed = 1;
  }
  return fp;
}

static void closeOut(FILE *fp) {
  if (ferror(fp)) gFailed = 1;
  if (fclose(fp) != 0) gFailed = 1;
}

static const char *cType(uint32_t width) {
  return width <= 8 ? "unsigned char" : width <= 16 ? "unsigned int" : width <= 24 ? "__uint24" : "unsigned long";
}

/* The fields of a register by position; a field that overlaps one before it
** (another name for the same bits) is left out of the structure. */
static std::vector<const ChipSfrField *> fieldsOf(const ChipSfr *s) {
  std::vector<const ChipSfrField *> out;
  if (s->sfr_fields == nullptr) return out;
  Vector *v = skiplist_values(s->sfr_fields);
  for (uint32_t i = 0; i < vec_size(v); i++) out.push_back((const ChipSfrField *)vec_elementAt(v, i));
  vec_destroy(v);
  std::stable_sort(out.begin(), out.end(),
                   [](const ChipSfrField *a, const ChipSfrField *b) { return a->fld_position < b->fld_position; });
  return out;
}

/* On the enhanced mid-range cores fsr0 and fsr1 are the assembler's own
** FSR operands (addfsr, moviw, movwi), which no equate may redefine; the
** keyword already stands for the register pair. */
static int isAssemblerKeyword(const ChipInfo *ci, const char *name) {
  return chip_isEMidrange(ci) && (strcasecmp(name, "FSR0") == 0 || strcasecmp(name, "FSR1") == 0);
}

/* The C header and the assembly include of one register set. */
static void writeHeaders(const std::string &file, const ChipInfo *ci, const char *dev, SfrTable *tab) {
  std::string upper = file;
  for (char &c : upper) c = (char)toupper((unsigned char)c);
  FILE *h = openOut(std::string(gOutDir) + "/" + file + ".h");
  FILE *a = openOut(std::string(gOutDir) + "/" + file + ".inc");
  if (h == nullptr || a == nullptr) {
    if (h) fclose(h);
    if (a) fclose(a);
    return;
  }
  fprintf(h, "/* %s.h: the registers of %s, generated from its device description.\n"
             "** Included through <zel.h>. */\n#ifndef _%s_H_\n#define _%s_H_\n", file.c_str(), dev, upper.c_str(),
          upper.c_str());
  fprintf(a, "; %s.inc: the registers of %s, generated from its device\n; description.  Included through <zel.inc>.\n",
          file.c_str(), dev);
  for (uint32_t i = 0; i < vec_size(tab->sfrsList); i++) {
    const ChipSfr *s = (const ChipSfr *)vec_elementAt(tab->sfrsList, i);
    fprintf(h, "\nvolatile %s %s @ 0x%X;\n", cType(s->sfr_width), s->sfr_name, (unsigned)s->sfr_address);
    if (!isAssemblerKeyword(ci, s->sfr_name)) fprintf(a, "%s equ 0%Xh\n", s->sfr_name, (unsigned)s->sfr_address);
    for (uint32_t k = 0; s->sfr_aliases != nullptr && k < vec_size(s->sfr_aliases); k++) {
      const char *alias = (const char *)vec_elementAt(s->sfr_aliases, k);
      fprintf(h, "volatile %s %s @ 0x%X;\n", cType(s->sfr_width), alias, (unsigned)s->sfr_address);
      if (!isAssemblerKeyword(ci, alias)) fprintf(a, "%s equ 0%Xh\n", alias, (unsigned)s->sfr_address);
    }
    std::vector<const ChipSfrField *> fields = fieldsOf(s);
    if (fields.empty()) continue;
    fprintf(h, "typedef struct {\n");
    uint32_t at = 0;
    for (const ChipSfrField *f : fields) {
      if (f->fld_position < at) continue;
      if (f->fld_position > at) fprintf(h, "    unsigned :%u;\n", (unsigned)(f->fld_position - at));
      fprintf(h, "    unsigned %s:%u;\n", f->fld_name, (unsigned)f->fld_width);
      at = f->fld_position + f->fld_width;
    }
    if (at < s->sfr_width) fprintf(h, "    unsigned :%u;\n", (unsigned)(s->sfr_width - at));
    fprintf(h, "} __%sbits_t;\nvolatile __%sbits_t %sbits @ 0x%X;\n", s->sfr_name, s->sfr_name, s->sfr_name,
            (unsigned)s->sfr_address);
    for (const ChipSfrField *f : fields) {
      fprintf(h, "#define _%s_%s_MASK 0x%X\n", s->sfr_name, f->fld_name, (unsigned)f->fld_mask);
      fprintf(a, "%s_%s_POSN equ %u\n%s_%s_MASK equ 0%Xh\n", s->sfr_name, f->fld_name, (unsigned)f->fld_position,
              s->sfr_name, f->fld_name, (unsigned)f->fld_mask);
    }
  }
  fprintf(h, "\n#endif\n");
  closeOut(h);
  closeOut(a);
}

/* zel.h and zel.inc: the register file of the device being built for.
** Every C compile and every preprocessed assembly has the macro
** __<DEVICE> of its device. */
static void writeSelectors(void) {
  FILE *h = openOut(std::string(gIncDir) + "/zel.h");
  FILE *a = openOut(std::string(gIncDir) + "/zel.inc");
  if (h == nullptr || a == nullptr) {
    if (h) fclose(h);
    if (a) fclose(a);
    return;
  }
  fprintf(h, "/* zel.h: the registers of the device being built for, and the functions\n"
             "** the code generator writes in place (generated from the device\n"
             "** descriptions). */\n#ifndef _ZEL_H_\n#define _ZEL_H_\n\n");
  fprintf(a, "; zel.inc: the registers of the device being assembled for (generated\n"
             "; from the device descriptions); assemble with -P.\n");
  for (FILE *fp : {h, a}) {
    for (size_t i = 0; i < gDevices.size(); i++)
      fprintf(fp, "#%s defined(__%s)\n#include <proc/%s.%s>\n", i == 0 ? "if" : "elif", gDevices[i].first.c_str(),
              gDevices[i].second.c_str(), fp == h ? "h" : "inc");
    fprintf(fp, "#else\n#error \"%s: the device being built for has no register file in this installation\"\n#endif\n",
            fp == h ? "zel.h" : "zel.inc");
  }
  fprintf(h, "\n/* Written in place by the code generator: a delay of n instruction\n"
             "** cycles (n a constant), the same clearing the watchdog, and no\n"
             "** operation. */\n#pragma intrinsic(_delay)\nvoid _delay(unsigned long n);\n"
             "#pragma intrinsic(_delaywdt)\nvoid _delaywdt(unsigned long n);\n"
             "#pragma intrinsic(__nop)\nvoid __nop(void);\n\n#endif\n");
  closeOut(h);
  closeOut(a);
}

/* The names the NYX12/NYX14 code generator writes that no description
** gives: pc for PCL (computed jumps write to it), and fsr0 for FSR on a
** core whose only pointer register is FSR (the interrupt context save
** names it so on every core). */
static void writeCoreNames(FILE *fp, ChipInfo *ci) {
  if (!chip_isBaseline(ci) && !chip_isMidrange(ci)) return;
  if (const ChipSfr *pcl = chip_findSfr(ci, "PCL")) writeLine(fp, "pc", pcl->sfr_address);
  const ChipSfr *fsr = chip_findSfr(ci, "FSR");
  if (fsr != nullptr && chip_findSfr(ci, "FSR0L") == nullptr) writeLine(fp, "fsr0", fsr->sfr_address);
}

static int writeDevice(void *user, ChipInfo *listed) {
  (void)user;
  ChipInfo *ci = chip_load(gIni, listed->c_name);
  std::string file = lower(ci->c_alias ? ci->c_alias : ci->c_name);
  std::string path = std::string(gOutDir) + "/" + file + ".cgen.inc";
  FILE *fp = fopen(path.c_str(), "w");
  if (fp == nullptr) {
    fprintf(stderr, "cgeninc: cannot write %s\n", path.c_str());
    gFailed = 1;
    chip_free(ci);
    return 0;
  }
  fprintf(fp, "; %s.cgen.inc: the registers of %s, named as the\n"
              "; code generator's output names them.\n",
          file.c_str(), ci->c_alias ? ci->c_alias : ci->c_name);
  chip_findSfr(ci, "WREG");  /* builds the register table (the alias device's for an alias) */
  SfrTable *tab = ci->c_chip.sfrtab;
  gDevices.emplace_back(listed->c_name, file);
  writeHeaders(file, ci, ci->c_alias ? ci->c_alias : ci->c_name, tab);
  for (uint32_t i = 0; i < vec_size(tab->sfrsList); i++) {
    const ChipSfr *s = (const ChipSfr *)vec_elementAt(tab->sfrsList, i);
    if (!isAssemblerKeyword(ci, s->sfr_name)) writeLine(fp, s->sfr_name, s->sfr_address);
    for (uint32_t k = 0; s->sfr_aliases != nullptr && k < vec_size(s->sfr_aliases); k++)
      if (!isAssemblerKeyword(ci, (const char *)vec_elementAt(s->sfr_aliases, k)))
        writeLine(fp, (const char *)vec_elementAt(s->sfr_aliases, k), s->sfr_address);
  }
  writeCoreNames(fp, ci);
  if (ferror(fp)) gFailed = 1;
  if (fclose(fp) != 0) gFailed = 1;
  chip_free(ci);
  return 0;
}

int main(int argc, char **argv) {
  int i = 1;
  if (argc > 2 && strcmp(argv[1], "-s") == 0) {
    gIncDir = argv[2];
    i = 3;
  }
  if (argc - i < 2) {
    fprintf(stderr, "usage: cgeninc [-s INCDIR] OUTDIR INI...\n");
    return 2;
  }
  gOutDir = argv[i++];
  for (; i < argc; i++) {
    gIni = argv[i];
    chipinfo_forEach(gIni, nullptr, writeDevice);
  }
  if (gIncDir != nullptr) writeSelectors();
  cleanExit(gFailed || alert_errorsOccurred());
}
