// cgeninc: writes the register definitions of every NYX18 device of a
// device description file.
//
//   cgeninc INI OUTDIR
//
// For each device, OUTDIR/<name>.cgen.inc holds one "name equ 0xADDR" line
// for each of its registers (and each further name of one), in the
// register order of the device model; <name> is the device's alias, or its
// own name, in lower case, and so are the register names, as the code
// generator's templates write them.  Devices that share an alias share a
// file (their registers are the alias device's).  A register address above
// the device's data memory is written as the device gives it; the assembler
// takes the low bits it encodes.  Status 1 when an error was reported or a
// file could not be written.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alert.h"
#include "chipinfo.h"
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

static const char *gIni, *gOutDir;
static int gFailed;

static std::string lower(const char *s) {
  std::string r(s);
  for (char &c : r) c = (char)tolower((unsigned char)c);
  return r;
}

static void writeLine(FILE *fp, const char *name, uint32_t addr) {
  fprintf(fp, "%s equ 0x%X\n", lower(name).c_str(), (unsigned)addr);
}

static int writeDevice(void *user, ChipInfo *listed) {
  (void)user;
  if (strncmp(listed->c_name, "NYX18", 5) != 0) return 0;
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
  for (uint32_t i = 0; i < vec_size(tab->sfrsList); i++) {
    const ChipSfr *s = (const ChipSfr *)vec_elementAt(tab->sfrsList, i);
    writeLine(fp, s->sfr_name, s->sfr_address);
    for (uint32_t k = 0; s->sfr_aliases != nullptr && k < vec_size(s->sfr_aliases); k++)
      writeLine(fp, (const char *)vec_elementAt(s->sfr_aliases, k), s->sfr_address);
  }
  if (ferror(fp)) gFailed = 1;
  if (fclose(fp) != 0) gFailed = 1;
  chip_free(ci);
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: cgeninc INI OUTDIR\n");
    return 2;
  }
  gIni = argv[1];
  gOutDir = argv[2];
  chipinfo_forEach(gIni, nullptr, writeDevice);
  cleanExit(gFailed || alert_errorsOccurred());
}
