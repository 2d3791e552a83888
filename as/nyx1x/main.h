/*
** main (NYX12/NYX14): the asnyx driver.  Starts through the shared pass
** start-up (passopt: command words from argv, stdin or an @file, and the
** common options), reads its own options from one table of rows, selects
** the device, parses the whole input and builds the psect lists; then
** writes either the program as assembly text (-A) or, after resolving the
** conditional directives and laying out every psect, the relocatable
** listing and listing (-L) and the object module.
**
** Every file it writes is made beside its target and renamed over it only
** when every write and the close succeeded (outfile), so that a failed run
** leaves no cut-off file; a device or other special file is written in
** place.
**
** Module state (AsnyxSettings): the settings the options set and the psect
** lists; asnyx_reset.
*/
#ifndef ORVIK_AS_NYX1X_MAIN_H
#define ORVIK_AS_NYX1X_MAIN_H

struct AsmSymbol;
struct Vector;

/* Optimization goals of --opt=. */
enum { ASNYX_GOAL_NONE = 0, ASNYX_GOAL_DEBUG, ASNYX_GOAL_SPEED, ASNYX_GOAL_SPACE };

struct AsnyxSettings {
  const char *device;        /* -mcpu=, --chip= (upper case) */
  const char *outputName;    /* -O with a name */
  int crossReference;        /* -C alone */
  const char *versionText;   /* -ver=, then "%s build %s " with the build stamp */
  int asmOutput;             /* -A */
  int listing;               /* -L */
  const char *listName;      /* -L with a name */
  int listForced;            /* -I: NOCOND, NOEXPAND and NOLIST leave the listing on */
  int infiniStack;           /* -InfiniStack */
  int autoInline;            /* -auto_inline */
  int noMerge, noBankop, noInline, noPa, noSplit;
  int goal;                  /* ASNYX_GOAL_* */
  int maxinyx;               /* --maxinyx */
  const char *udfName;       /* --udf= */
  Vector *keep;              /* -B names kept by the optimizer */
  /* Psect lists built after the parse. */
  Vector *codePsects;        /* code psects without the note flag */
  Vector *paPsects;          /* psects procedural abstraction may work on */
  Vector *groups;            /* minkvg code psects by group number (Vector each, or null) */
};
extern AsnyxSettings gAsnyx;

void asnyx_reset(void);
/* Applies one option word (a leading "-"). */
void asnyx_option(const char *arg);
int asnyx_main(int argc, char **argv);
/* Every module back to its state before a run (the start of a run does it). */
void asnyx_resetAll(void);
/* A code psect: its name holds "text" (or is "intentry" on NYX14E and
** NYX14EX) and begins with neither "swtext" nor "string". */
int asnyx_isCodePsect(const AsmSymbol *psect);
/* Fills the three psect lists (the coverage note psects are noted too). */
void asnyx_buildPsectLists(void);
void asnyx_exitRoutine(void);

#endif
