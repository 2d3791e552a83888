/*
** Fuzz target "romgen": the image maker's object reader, through a whole run
** that turns the input (an absolute object, as the linker writes it) into an Intel
** HEX image on /dev/null.
*/
#include "fuzz_harness.h"
#include "fuzz_prog.h"
#include "rgrun.h"

static int entry(int argc, char **argv) { rgrun_main(argc, argv); }
static void exitRoutine(void) { rgrun_cleanup(1); }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_setResetRoutine(rgrun_reset);
  fuzz_setExitRoutine(exitRoutine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const args[] = {"romgen", "-i", "-16,1", "@IN", "/dev/null", nullptr};
  fuzzprog_run(entry, args, data, size, ".obj");
  return 0;
}
