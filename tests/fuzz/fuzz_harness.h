/*
** fuzz_harness: what the in-process fuzz targets share.
**
** A reader ends the program on a fatal message: alert calls the program's
** cleanExit(1) and then exit(1).  The harness supplies a cleanExit that
** returns to the running input's entry through longjmp, so a fatal is an
** ordinary outcome of one input and the fuzzer carries on.  What the reader
** had open at that moment (its streams) is closed again; what it
** had allocated stays allocated, so targets whose readers can stop half-way
** run with leak detection off (scripts/fuzz.sh knows which).
**
** A watchdog on processor time ends an input that runs for more than 20
** seconds with abort(), which the fuzzer keeps as a crash: the fuzzer's own
** timeout runs on SIGALRM, which the parser takes for itself.
**
** The harness also silences diagnostics (they would cost more than the
** reading; the passes set output hooks of their own, so their targets give
** them a stand-in stderr that discards what it is given instead), lifts
** the error limit and starts each input with alert's counts at zero, so
** that an error of one input neither ends nor changes the next.
**
** Readers that take a path read the input from a private temporary file
** made once per process (in $TMPDIR, which scripts/fuzz.sh points into its
** build directory) and rewritten for each input.
**
** Module state: the jump buffer of the input being run, the streams open
** when it started, the program's exit routine, the watchdog's count and the
** temporary files.  Single-threaded.
*/
#ifndef FUZZ_HARNESS_H
#define FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

/* Once per process, before the first input: quiet diagnostics, no error
** limit, the watchdog. */
void fuzz_init(void);

/* A program's own exit routine, run by cleanExit before it returns to the
** input's entry (the passes close and remove what their run made). */
void fuzz_setExitRoutine(void (*fn)(void));

/* A program's reset, run at the end of every input (returned, exited or
** stopped by a fatal message) before the harness closes the streams the
** input left open: a program that still holds a stream closes it itself
** there, so nothing is closed twice. */
void fuzz_setResetRoutine(void (*fn)(void));

/* Runs body(ctx); 0 when it returned, 1 when a fatal message or the
** program's own exit() ended it (the targets link with --wrap=exit).  The
** message counts start from none for each input, as in a fresh process. */
int fuzz_run(void (*body)(void *ctx), void *ctx);

/* A stream that takes every write and keeps nothing: the stand-in stderr
** of a run (its messages, composed as always, cost no system call).  Each
** call opens a new one; fclose closes it. */
FILE *fuzz_nullStream(void);

/* A private temporary file whose name ends in suffix, made on the first call
** with that slot (0-3) and removed at exit; fuzz_fill replaces its contents. */
const char *fuzz_tempFile(int slot, const char *suffix);
void fuzz_fill(int slot, const uint8_t *data, size_t size);

#endif
