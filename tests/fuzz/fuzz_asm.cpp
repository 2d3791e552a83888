/*
** Fuzz targets "asnyx" and "asnyx18": an assembler's scanner and grammar,
** through a whole assembly of the input for one device, the object going
** to /dev/null.  One source for both assemblers: FUZZ_ASM names the
** program (its entry, exit routine and reset are FUZZ_ASM_main, _exitRoutine
** and _resetAll) and FUZZ_ASM_DEVICE the device it assembles for.
*/
#include "fuzz_harness.h"
#include "fuzz_prog.h"
#include "main.h"
#include "zelinstdir.h"

#define FUZZ_JOIN2(a, b) a##b
#define FUZZ_JOIN(a, b) FUZZ_JOIN2(a, b)
#define FUZZ_TEXT2(a) #a
#define FUZZ_TEXT(a) FUZZ_TEXT2(a)

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  /* The device descriptions come from the staged install tree. */
  zelinstdir_set(ORVIK_STAGE_DIR);
  fuzz_init();
  fuzz_setResetRoutine(FUZZ_JOIN(FUZZ_ASM, _resetAll));
  fuzz_setExitRoutine(FUZZ_JOIN(FUZZ_ASM, _exitRoutine));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const char *const args[] = {FUZZ_TEXT(FUZZ_ASM), "-mcpu=" FUZZ_ASM_DEVICE, "--cfgdata=disabled",
                                     "--emax=4294967295", "-W-9", "-O/dev/null", "@IN", nullptr};
  fuzzprog_run(FUZZ_JOIN(FUZZ_ASM, _main), args, data, size, ".as");
  return 0;
}
