/*
** rgopt: romgen's command line: the option table, the number syntax the
** linker shares, the file names and the combination rules, and the text of
** a checksum list.
**
** Each option is one row of the table in rgopt.cpp (a letter, matched in
** either case unless the row says otherwise, and a handler); "-<digits>"
** is the record length and "-8" alone the CP/M-86 format.  Words that do
** not start with "-" are the object and the output; a third is 529.  An
** unknown letter is 168 followed by 529.
**
** Module state: rgopt (RgOptState), everything the words set; rgopt_reset
** gives the defaults.
*/
#ifndef ORVIK_HEX_RGOPT_H
#define ORVIK_HEX_RGOPT_H

#include <cstdint>

/* One entry of the checksum list: summed range, destination, initial value
** (all inclusive, unsigned 32-bit). */
struct RgChecksum {
  uint32_t first, last, dfirst, dlast, init;
};

/* The list holds this many entries; one more is 427. */
#define RGOPT_CHECKSUMS 256

struct RgOptState {
  const char *objName;   /* ["l.obj"] */
  const char *outName;   /* ["l.hex", "l.com" after -B] */
  int outNameGiven;
  /* Record cutting. */
  uint32_t maxLen;       /* -<n>; 0 when none was given (each format has its default) */
  uint32_t rounding;     /* -<n>,<r>; 0 or 1: none */
  /* Formats and their switches. */
  int intelLinear;       /* -I */
  int motorola, motorolaSyms;  /* -M, -MA */
  int tek, tekExt;       /* -T, -TE */
  int binary, binBaseGiven;    /* -B or -D; -B<base> */
  uint32_t binBase;
  int fillGiven, fillEndGiven; /* -F[<fill>[,<end>]] */
  uint32_t fill, fillEnd;
  int exe;               /* -E or -E<n> */
  int exeMemGiven;
  uint32_t exeMem;
  int cpm;               /* -8 */
  int segExe;            /* -A */
  uint32_t segExeValue;
  int segTable;          /* -A, -x, -g */
  int xout;              /* -x */
  const char *xoutCpu;
  int p68k, p68kGiven;   /* -P[<n>] (and -N) */
  uint32_t p68kValue;
  int n64, n64Given;     /* -N[<n>] */
  uint32_t n64Value;
  int coff, coffMagicGiven, coffUT;  /* -U, -U<n>, -UT */
  uint32_t coffMagic;
  int ubrof;             /* -UB */
  int reverse;           /* -V */
  int reloc, large;      /* -R[<sym>], -L[<sym>] */
  const char *relocSym;  /* ["__Lbss"] */
  const char *symFile;   /* -S<file> */
  int symIncluded;       /* -S after -P without -N */
  int checksumGiven;     /* -C */
  const char *checksumFile;  /* null: stdin */
};

extern RgOptState rgopt;

void rgopt_reset(void);
/* The linker's number syntax over text[0..len): an optional "0x" prefix,
** digits, an optional suffix H, O, Q or D (either case).  1 with *value
** set, or 0 when the text is empty, has a digit outside its base, or does
** not fit 32 bits. */
int rgopt_number(const char *text, uint32_t len, uint32_t *value);
/* Applies the words after the program name (options, then up to two file
** names); fatal on a bad option, 529 on a third name. */
void rgopt_parse(int count, char **words);
/* The 410 rules, and what one option implies for another. */
void rgopt_checkCombinations(void);
/* Parses a checksum list; returns the entry count, fatal 427 on a syntax
** error or an entry past RGOPT_CHECKSUMS. */
uint32_t rgopt_parseChecksums(const char *text, RgChecksum *list);

#endif
