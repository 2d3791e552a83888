/*
** simcli: the command line the simulators share.
**
**   PROG -mcpu=DEV [-C<file or dir>] (--hex=FILE | --bin=FILE) [--sym=FILE]
**        [--out=REG]... [--dump=NAME[+OFF]:SIZE]... [--max-cycles=N]
**        [--fill=BYTE] [--irq=TEXT]... [--trace]  plus the program's own
**
** REG and NAME are an SFR name of the device, a symbol of --sym or a
** hexadecimal address; OFF, SIZE, BYTE and N are decimal, or hexadecimal
** after "0x".  The --irq texts are kept for the program to read.  Each
** write to an --out register prints "REG 0xHH @CYCLE" (simcli_onWrite is
** the machine's write hook); the stop prints "stop REASON pc=XXXXXX
** cycles=N", then each --dump "NAME = hh hh ...".  A usage or file error
** is status 2 with nothing run.  The machine is reached through the record
** that simload holds.
**
** Module state: simcli (SimCliState), the command line and what its names
** resolved to.  Single-threaded.
*/
#ifndef ORVIK_TESTS_SIMCOMMON_SIMCLI_H
#define ORVIK_TESTS_SIMCOMMON_SIMCLI_H

#include <cstdint>
#include <cstdio>

struct ChipInfo;
struct PassOptRow;

enum { SIMCLI_MAX_OUTS = 64, SIMCLI_MAX_DUMPS = 64, SIMCLI_MAX_IRQS = 32 };

struct SimCliState {
  const char *prog;       /* the program's name, before each message */
  const char *cpu, *chipPath, *hex, *bin, *sym, *fill;
  const char *outs[SIMCLI_MAX_OUTS];
  uint32_t outAddr[SIMCLI_MAX_OUTS];   /* as the machine reports writes */
  uint32_t outCount;
  const char *dumps[SIMCLI_MAX_DUMPS];
  uint32_t dumpAddr[SIMCLI_MAX_DUMPS], dumpSize[SIMCLI_MAX_DUMPS];
  uint32_t dumpCount;
  const char *irqs[SIMCLI_MAX_IRQS];
  uint32_t irqCount;
  uint64_t maxCycles;     /* [100000000] */
  int trace;
};

extern SimCliState simcli;

/* Reads the command words (passopt start-up) with the shared rows and the
** program's rows (extra, may be null; a name of both is the program's);
** a device and exactly one image must be given. */
void simcli_parse(const char *prog, int argc, char **argv, const PassOptRow *extra);
/* "PROG: message" on stderr and status 2. */
[[noreturn]] void simcli_usage(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* A whole number: decimal, or hexadecimal after 0x; 0 when the text is not
** one or exceeds max. */
int simcli_number(const char *text, uint64_t max, uint64_t *out);
/* The device of -mcpu= in -C or the staged descriptions. */
ChipInfo *simcli_device(void);
/* The image and the symbols into the attached machine, then the --fill
** byte [0xA5]. */
uint8_t simcli_load(void);
/* The --out and --dump names, once the machine holds its power-on state. */
void simcli_resolve(ChipInfo *ci);
/* The write hook: a line for each --out register written. */
void simcli_onWrite(void *user, uint32_t addr, uint8_t value, uint64_t cycle);
/* stderr, buffered, for --trace lines; null without --trace. */
FILE *simcli_trace(void);
/* The stop line and the dumps, then the exit with status. */
[[noreturn]] void simcli_finish(const char *stopText, uint32_t pc, uint64_t cycles, int status);

#endif
