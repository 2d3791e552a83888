/*
** qlopt: the converter's command line and options state.
**
** Words come from passopt_readWords (stdin, an "@" file, or argv).  A word
** without "-" is a file: an input before the first -o (a ".hex" name, in
** either case, goes to the front of the list so hex images are read first),
** afterwards the name of the most recent -o's output.  Single-letter options
** are taken by the letter after "-" in either case; "--" options are matched
** without regard to the case of the option text (the value keeps its case)
** and tried against quillon's rows, then passopt's common rows (--edf=,
** --emax=, --msgdisable=, --zeldebug=, --ver); passopt's --disl= is removed.
** -e alone strips extensions; -e<digit> and -e<file> are passopt's -E.
** Anything else prints "Unrecognized option", the usage text, and ends the
** run with status 1.
**
** Module state: quil_opt (QuilOptState), reset by quil_opt_reset.
*/
#ifndef ORVIK_QUILLON_QLOPT_H
#define ORVIK_QUILLON_QLOPT_H

#include <cstdint>

struct MemorySpace;

enum { QUIL_MAX_FILES = 128, QUIL_MAX_NAMES = 128 };

struct QuilOptState {
  int verbosity;
  int dump;
  int identifyOnly;
  int inputFormat;                    /* 1-based registry number; 0 detect */
  int outFormats[QUIL_MAX_FILES];     /* distinct, in -o order */
  const char *outNames[QUIL_MAX_FILES]; /* the name given, or null */
  int nOut;
  int lastOut;                        /* index in outFormats of the latest -o; -1 none */
  const char *inputs[QUIL_MAX_FILES];
  int nIn;
  int stripUnderscore;
  int stripExtensions;
  int fakeRedefinitions;
  int fakeAbs;
  int fakeLocals;                     /* -f: accepted, no effect */
  const char *procName;
  const char *procNames[QUIL_MAX_NAMES]; /* the further names of -p */
  int nProcNames;
  MemorySpace *spaces;                /* -s lists, kept only */
};
extern QuilOptState quil_opt;

void quil_opt_reset(void);
/* Processes words[1 .. n-1]. */
void quil_opt_parse(int n, char **words);
void quil_usage(void);
void quil_format_list(void);
/* Progress line "==> text" on stderr with verbosity 1 or more. */
void quil_verbose(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#endif
