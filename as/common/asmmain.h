/*
** asmmain: what both assembler drivers do alike with their outputs.  An
** output goes through outfile: it replaces its target (or a device is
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

struct AsmOut {
  OutFile *of;
  FILE *fp;          /* null while closed or when the open failed */
  const char *name;  /* as given to asmmain_open */
};

/* Opens an output; its stream, null when it cannot be made. */
FILE *asmmain_open(AsmOut *o, const char *name);
/* Finishes an output: 0 when every write and the close succeeded; a failed
** output leaves its target as it was.  failed: a write already failed.
** Nothing to do (0) for an output not open. */
int asmmain_close(AsmOut *o, int failed);
/* The summary comment lines onto the listing, and into the relocatable
** listing while one is written. */
void asmmain_listSummary(void);

#endif
