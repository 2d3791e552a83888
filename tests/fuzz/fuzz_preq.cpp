/*
** Fuzz target "preq": the preprocessor on a C text.  The input is the source
** file; the pass runs as the program would, through its driver, with the
** include directories of the test fixtures (so #include finds headers) and
** its output written to /dev/null.  preq_resetRun puts every module back
** before each input; the exit routine of the pass runs before a fatal
** message returns here.  The error limit is lifted on the command line,
** since the pass sets its own; the messages go to a stand-in stderr that
** discards them, as writing them would cost more than the preprocessing
** (the fuzzer's own reports go to the real stderr).
*/
#include <cstdint>
#include <cstdio>

#include "fuzz_harness.h"
#include "preqmain.h"

static void body(void *path) {
  static char prog[] = "preq", emax[] = "--emax=4294967295", out[] = "/dev/null";
  static char inc[] = "-I" ORVIK_SOURCE_DIR "/tests/fixtures/preq/inc";
  static char sys[] = "-I" ORVIK_SOURCE_DIR "/tests/fixtures/preq/sys";
  char *argv[] = {prog, emax, inc, sys, (char *)path, out, nullptr};
  preq_main(6, argv);
}

static void exitRoutine(void) { preq_exitRoutine(1); }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_setExitRoutine(exitRoutine);
  fuzz_tempFile(0, ".c");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_fill(0, data, size);
  FILE *err = stderr;
  /* Opened outside the run, so that a fatal end does not count it as the pass's. */
  stderr = fuzz_nullStream();
  preq_resetRun();
  fuzz_run(body, (void *)fuzz_tempFile(0, ".c"));
  fclose(stderr);
  stderr = err;
  return 0;
}
