/*
** Fuzz target "qdb": the QDB reader, loading the input into a fresh model and
** writing that model back out to /dev/null, so that every record the reader
** accepts also passes through the writer.
*/
#include "fuzz_harness.h"
#include "qdb.h"

static void body(void *path) {
  if (qdb_load((const char *)path)) qdb_write("/dev/null");
}

static void exitRoutine(void) { qdb_reset(); }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_setExitRoutine(exitRoutine);
  fuzz_tempFile(0, ".qdb");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_fill(0, data, size);
  fuzz_run(body, (void *)fuzz_tempFile(0, ".qdb"));
  qdb_reset();
  return 0;
}
