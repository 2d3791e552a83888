/*
** Fuzz target "asnyx18": the NYX18 assembler's scanner and grammar, through a
** whole assembly of the input for one device, the object going to /dev/null.
*/
#include "fuzz_harness.h"
#include "fuzz_prog.h"
#include "lexutil.h"
#include "main.h"
#include "zelinstdir.h"

/* The settings, and the scanner's input stack with the streams it holds
** open (includes), which the next run's start would close again. */
static void resetRoutine(void) {
  asnyx18_reset();
  lex_reset();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  /* The device descriptions come from the staged install tree. */
  zelinstdir_set(ORVIK_STAGE_DIR);
  fuzz_init();
  fuzz_setResetRoutine(resetRoutine);
  fuzz_setExitRoutine(asnyx18_exitRoutine);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const args[] = {"asnyx18", "-mcpu=NYX18ZQ01", "--cfgdata=disabled", "--emax=4294967295",
                                     "-W-9", "-O/dev/null", "@IN", nullptr};
  fuzzprog_run(asnyx18_main, args, data, size, ".as");
  return 0;
}
