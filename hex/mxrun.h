/*
** mxrun: the hex tool's command line and the order of its work.
**
** The words (from argv, stdin or an "@" file, through passopt) are read in
** three passes: every --EDF= first, then every -ADDRESSING= and
** --ZELDEBUG= (so the addressing unit applies to every option, those
** before it too), then all words in order.  A word that starts with "+" is
** taken without it and what it stores is forced; a word that does not start
** with "-" is an input file.  Option names are matched without regard to
** case: mergix's rows, then the common rows of passopt.
**
** Then: the inputs, the log header, the searches, serials and strings (each
** from the last given), the checksum reservations, the fills, the
** checksums, the output, the -SIZE line, the memory report.
**
** Module state: mxrun (MxRunState): the program name, the forced flag of
** the word being applied, the -W level, the addressing count and whether
** the run is ending normally; mxrun_reset resets every hex module.
*/
#ifndef ORVIK_HEX_MXRUN_H
#define ORVIK_HEX_MXRUN_H

struct MxRunState {
  const char *prog;
  int forced;        /* the word being applied began with "+" */
  int warnLevel;     /* -W, clamped to -9..9; kept, no effect */
  int addressings;   /* -ADDRESSING words seen */
  int ending;        /* cleanup runs on the normal path */
};

extern MxRunState mxrun;

/* Resets this module and the image, input/output, operations, checksum and
** log modules. */
void mxrun_reset(void);
/* The whole run; never returns. */
[[noreturn]] void mxrun_main(int argc, char **argv);
/* Frees the image, closes the inputs (adding them to the debug package),
** drops an unfinished output, finishes the package and exits. */
[[noreturn]] void cleanup(int status);
/* The exit routine's part for a run ended by a fatal message: the log this
** run created goes too; then cleanup. */
[[noreturn]] void mxrun_fatalExit(int status);

#endif
