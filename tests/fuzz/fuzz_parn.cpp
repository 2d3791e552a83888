/*
** Fuzz target "parn": the parser on a preprocessed text.  The input is the
** source file; the pass runs as the program would, through its entry routine,
** with a small configuration-data file (so #pragma config finds registers)
** and its output thrown away.  Its standard input and output are stand-ins
** on /dev/null opened for each run (the pass reopens and closes them) and
** its stderr a stream that discards what reaches it.  Its reports are
** counted and act as always (the error limit, a fatal end) but are not
** composed: every line would be thrown away, and composing them took half
** of the parser's time on garbled inputs.  The error limit is the program's own 20, as
** the counts start from none for each input: a text of garbage ends at its
** twentieth error, through the fatal path, as a user's run would, instead of
** costing a message for every token.
** The fuzzer's own reports go to the real stderr.  The exit routine of the pass
** runs before a fatal message returns here, and parn_resetRun puts the
** driver's own state back for the next input.
*/
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "alert.h"
#include "fuzz_harness.h"
#include "main.h"

#define FUZZ_PARN_CFGDATA ORVIK_SOURCE_DIR "/tests/fixtures/parn_config/tiny.cfgdata"

static void body(void *path) {
  stdin = fopen("/dev/null", "r");
  stdout = fopen("/dev/null", "w");
  static char cfg[] = "--cfgdata=" FUZZ_PARN_CFGDATA;
  static char prog[] = "parn", emax[] = "--emax=20", out[] = "/dev/null";
  char *argv[] = {prog, emax, cfg, (char *)path, out, nullptr};
  parn_main(5, argv);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  if (access(FUZZ_PARN_CFGDATA, R_OK) != 0) {
    perror(FUZZ_PARN_CFGDATA);
    abort();
  }
  fuzz_init();
  alert_setUncomposed(1);
  fuzz_setExitRoutine(parn_exitRoutine);
  fuzz_tempFile(0, ".i");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_fill(0, data, size);
  FILE *in = stdin, *out = stdout, *err = stderr;
  /* Opened outside the run, so that a fatal end does not count it as the pass's. */
  stderr = fuzz_nullStream();
  parn_resetRun();
  fuzz_run(body, (void *)fuzz_tempFile(0, ".i"));
  fclose(stderr);
  stdin = in;
  stdout = out;
  stderr = err;
  return 0;
}
