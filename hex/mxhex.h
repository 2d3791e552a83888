/*
** mxhex: the hex tool's Intel HEX input files and its output.
**
** Up to five inputs are read, in the order given and each to its end, into
** the image through store_cell (kind: input 1 to 5, plus the forced bit).
** A data record starts at the last type 04 value plus its own address; an
** address carry past 0xFFFF applies only inside the record.  The output
** visits the blocks in order and writes records that never cross a 64 KB
** segment, a gap, a break address or the record length, in one of three
** formats: INHX8M (16-bit addresses only), INHX32 (type 04 records when the
** upper address changes) and INHX032 (a type 04 record before the first
** data record as well).
**
** The output goes to stdout or, with -O<file>, through the output helper:
** a temporary beside the target, renamed over it once every write and the
** close succeeded, so the target may be one of the inputs and a failed run
** leaves it as it was (the helper writes a device or a pipe in place).
** Write errors are fatal 413.
**
** Module state: mxhex (MxHexState): the inputs, the start addresses, the
** output settings and the open output; mxhex_reset.
*/
#ifndef ORVIK_HEX_MXHEX_H
#define ORVIK_HEX_MXHEX_H

#include <cstdint>
#include <cstdio>

struct OutFile;

#define MXHEX_MAX_INPUTS 5

enum MxFormat { MXF_INHX32 = 0, MXF_INHX8M = 1, MXF_INHX032 = 2 };

struct HexInput {
  const char *name;    /* the file name */
  const char *arg;     /* the argument that named it, without "+" */
  uint32_t record;     /* records read: the line number of messages */
  FILE *fp;            /* open while it is read */
  uint32_t upper;      /* the last type 04 value, shifted into bits 16 to 31 */
  uint32_t start, end; /* addresses taken (inclusive) */
  uint32_t offset;     /* added to the stored addresses */
  int forced;
};

struct MxHexState {
  HexInput inputs[MXHEX_MAX_INPUTS];
  int nInputs;
  uint16_t cs, ip;     /* start segment address from type 03 */
  int haveSegment;
  uint32_t sla;        /* --SLA */
  int haveSla;
  int format;          /* MxFormat */
  int recordLength;    /* 1 to 128 */
  uint32_t *breaks;    /* sorted, mem_alloc'd */
  int nBreaks;
  const char *outName; /* -O name; null: stdout */
  int noOutput;        /* -O alone */
  OutFile *out;        /* open output through the helper, or null */
};

extern MxHexState mxhex;

void mxhex_reset(void);
/* An input file argument (without the "+"): fatal 958, 941 as documented. */
void mxhex_addInput(const char *arg, int forced);
/* Reads every input into the image. */
void mxhex_readInputs(void);
/* Writes the image and the closing records; fatal 378 or 413 on failure. */
void mxhex_writeOutput(void);
/* Closes every open input and drops an unfinished output (the target stays
** as it was); with add set each input's name goes to the debug package. */
void mxhex_closeAll(int add);

/* The option values (without the option name and "="). */
void mxhex_optFormat(const char *value);
void mxhex_optBreak(const char *value);
void mxhex_optSla(const char *value);

#endif
