/*
** Fuzz target "mergix": the HEX tool's Intel HEX reader, through a whole run
** that reads the input, fills, checksums and writes the image to /dev/null.
*/
#include "fuzz_harness.h"
#include "fuzz_prog.h"
#include "mxrun.h"

static int entry(int argc, char **argv) { mxrun_main(argc, argv); }
static void exitRoutine(void) { mxrun_fatalExit(1); }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_setResetRoutine(mxrun_reset);
  fuzz_setExitRoutine(exitRoutine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const args[] = {"mergix", "@IN", "-O/dev/null", nullptr};
  fuzzprog_run(entry, args, data, size, ".hex");
  return 0;
}
