/*
** asmmain: what both assembler drivers do alike: reading the command line,
** opening the assembler information file, and their outputs.  An output
** goes through outfile: it replaces its target (or a device is
** written in place) only when every write and the close succeeded.
**
** Target setting: ASM_OUT_BUFFER, the stdio buffer size of an output
** (0: the default buffering).
**
** Module state: none (an AsmOut belongs to its caller).
*/
#ifndef ORVIK_AS_ASMMAIN_H
#define ORVIK_AS_ASMMAIN_H

#include <cstdio>

struct OutFile;
struct Vector;

struct AsmOut {
  OutFile *of;
  FILE *fp;          /* null while closed or when the open failed */
  const char *name;  /* as given to asmmain_open */
  int failed;        /* a write failed, noted by a caller that closes it later */
};

/* Opens an output; its stream, null when it cannot be made. */
FILE *asmmain_open(AsmOut *o, const char *name);
/* Finishes an output: 0 when every write and the close succeeded; a failed
** output leaves its target as it was.  failed: a write already failed.
** Nothing to do (0) for an output not open.  Once the run has reported an
** error the output is dropped (0): a run that fails leaves no output, and
** what was there before stays. */
int asmmain_close(AsmOut *o, int failed);
/* The summary comment lines onto the listing, and into the relocatable
** listing while one is written. */
void asmmain_listSummary(void);

/* Reads the command line (passopt state reset first, option files read):
** every leading word that starts with '-' goes to option() in order; the
** input names after them come back interned.  The whole word vector in
** *args and *nargs.  While tracing is on, the vector is logged. */
Vector *asmmain_readCommandLine(int argc, char **argv, const char *progName, void (*option)(const char *arg),
                                char ***args, int *nargs);
/* Opens the assembler information file (HTML) with the command line as its
** first section; name, or null when name is null or the file cannot be
** made. */
const char *asmmain_openInfo(const char *name, char **args, int nargs);

#endif
