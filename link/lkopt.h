/*
** lkopt: linkra's command line.
**
** Option words start with "-"; the letter after it picks a row of one
** table and is matched in either case.  A row's handler gets the text after
** the letter and returns where parsing goes on in the same word: flag
** options return the next character (so "-FI" sets both), value options
** null (they take the rest of the word).  Long options ("--") end their
** word and go through the shared pass options.  The first word that does
** not start with "-" ends the options.
**
** parse_number is the number syntax of every placement option.
**
** Module state: lkopt (LkOptions), set once while the command line is read
** and read-only afterwards.
*/
#ifndef ORVIK_LINK_LKOPT_H
#define ORVIK_LINK_LKOPT_H

#include <cstdint>

#include "vector.h"

struct LkOptions {
  const char *outName;
  int binary;             /* -C<base>: a raw binary image */
  uint32_t binBase;
  int cgForm;             /* -Cs 0, -Cn 1, -Cf 2, -Cc 3 */
  Vector *psectClass;     /* -C<psect>=<class>: name, class, name, class ... */
  int mapOn;
  const char *mapName;
  int symOn, symDetailed, symPlus;
  const char *symName;
  const char *qdbName;
  const char *udfName;
  Vector *spaces;         /* --ms= texts */
  uint32_t pageWidth;
  int debug;
  int reloc, keepReloc, keepSeg;  /* -R, -L, -LM */
  int symOnly, undefWarn, noCallGraph;
  int noSyms, noLocals, noLabels; /* -S, -X, -Z */
  const char *selector;   /* -G */
  int selOffset;          /* -8 */
  int mapByValue, mapLayout;
  const char *machine;    /* -Q */
  const char *keyFile, *verText;
  uint32_t acfsm;
  int norlf;
  Vector *pspecs;         /* -P texts in order */
  Vector *aspecs, *dspecs, *sspecs;  /* -A, -D<class>=, -S<class>= texts */
  int deltasGiven;
  Vector *usyms;          /* -U names */
};

extern LkOptions lkopt;

void lkopt_reset(void);
/* Parses words[1..n-1]; returns the index of the first input word. */
int lkopt_parse(int n, char **words);
/* Enters the classes of -A, -S<class>= and -D<class>= with their ranges,
** limits and deltas (after the symbol table is set up). */
void lkopt_applyClasses(void);
/* One number at *cursor ("0x" hex, or digits with an H/O/Q/D suffix);
** advances the cursor; 0 when no number can be read. */
int parse_number(const char **cursor, uint32_t *out);

#endif
