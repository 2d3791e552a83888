/*
** main (NYX18): the asnyx18 driver.  Starts through the shared pass
** start-up (passopt: command words from argv, stdin with the "ASNYX18> "
** prompt, or an @file, and the common options), reads its own options,
** selects the device, parses the whole input, resolves conditional
** assembly, sorts out the code psects, rewrites the Vorn dialects' ";#"
** nodes and runs the passes (-O: the optimizer's sequence of optim18.h
** with in-lining and procedural abstraction between its steps; the errata
** NOPs); then writes the program as assembly text (-A, emasm.h) or lays
** out every psect and writes the object module.
**
** Every file it writes is made beside its target and renamed over it only
** when every write and the close succeeded (outfile), so that a failed or
** fatal run leaves no cut-off file; a device or other special file is
** written in place and its failure reported (804).  An open output is
** dropped by the exit routine, so a fatal message mid-output leaves the
** target as it was.
**
** Module state (Asnyx18Settings): the settings the options set and the
** open outputs; asnyx18_reset.
*/
#ifndef ORVIK_AS_NYX18_MAIN_H
#define ORVIK_AS_NYX18_MAIN_H

struct Vector;

struct Asnyx18Settings {
  const char *device;        /* -mcpu= or a device word (upper case); the first one given */
  const char *outputName;    /* -O with a name */
  const char *versionText;   /* -ver=, then "%s build %s " with the build stamp */
  int asmOutput;             /* -A */
  int listing;               /* -L */
  const char *listName;      /* -L with a name */
  int crossReference;        /* -C alone */
  int formLength;            /* -F */
  int pageWidth;             /* -T */
  int hexConstants;          /* -H */
  int autoInline, noPa, noInline, maxinyx, xinst;
  int goalDebug, goalSpeed, goalSpace;
  const char *udfName;       /* --udf= */
  Vector *keep;              /* -B names */
};
extern Asnyx18Settings gAsnyx18;

void asnyx18_reset(void);
/* Applies one option word (a leading "-"). */
void asnyx18_option(const char *arg);
int asnyx18_main(int argc, char **argv);
/* Every module back to its state before a run (the start of a run does it). */
void asnyx18_resetAll(void);
void asnyx18_exitRoutine(void);

#endif
