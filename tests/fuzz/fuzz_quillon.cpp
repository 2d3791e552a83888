/*
** Fuzz target "quillon": the converter's binary dumps.  Each input is
** offered to every format's identify operation, as the converter does when
** it looks for an input's format, and dumped by each of the ELF, COFF and
** UBROF formats that accepts it, at the highest verbosity so that every
** table, string and byte row is printed (to /dev/null).
*/
#include <cstdio>
#include <initializer_list>

#include "fuzz_harness.h"
#include "qlbytes.h"
#include "qldwarf.h"
#include "qlelfext.h"
#include "qlformat.h"
#include "qlopt.h"

static FILE *input;

static void body(void *path) {
  input = fopen((const char *)path, "rb");
  if (input == nullptr) return;
  int accepted[QUIL_FORMAT_COUNT + 1] = {0};
  for (int i = 1; i <= QUIL_FORMAT_COUNT; i++) {
    rewind(input);
    accepted[i] = quil_format(i)->identify(input);
  }
  for (int i : {(int)QUIL_FMT_elf, (int)QUIL_FMT_ccoff, (int)QUIL_FMT_ubrof})
    if (accepted[i]) {
      rewind(input);
      quil_format(i)->dump(input);
    }
  fclose(input);
  input = nullptr;
}

static void reset(void) {
  if (input != nullptr) fclose(input);
  input = nullptr;
  dwarf_sections_reset();
  elf_ext_reset();
  quil_bytes_reset();
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_setResetRoutine(reset);
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  quil_opt_reset();
  quil_opt.verbosity = 3;
  quil_opt.dump = 1;
  fuzz_tempFile(0, ".elf");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_fill(0, data, size);
  fuzz_run(body, (void *)fuzz_tempFile(0, ".elf"));
  return 0;
}
