/*
** Fuzz target "tamb": tamb-pa's ELF object reader and its TAMB instruction
** decoder, through a standalone run on the input as one object: the
** sections, symbols and relocations are read, the code is decoded into
** blocks, searched and outlined, and the object rewritten in place (the
** input's temporary copy).  The program's errors are exceptions, which end
** one input; its messages go to std::cout and std::cerr, muted for the run.
*/
#include <iostream>
#include <sstream>
#include <system_error>

#include "fuzz_harness.h"
#include "pa/CommandLine.h"
#include "pa/FileManager.h"
#include "pa/InputList.h"
#include "pa/PAException.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_tempFile(0, ".o");
  static char prog[] = "tamb-pa", mode[] = "-s", file[] = "in.o";
  char *args[] = {prog, mode, file, nullptr};
  pa::parseCommandLine(3, args);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_fill(0, data, size);
  std::ostringstream muted;
  std::streambuf *out = std::cout.rdbuf(muted.rdbuf()), *err = std::cerr.rdbuf(muted.rdbuf());
  try {
    pa::InputList list;
    pa::addInput(list, fuzz_tempFile(0, ".o"), {});
    pa::FileManager fm(list, "", false);
    fm.NewPARun();
  } catch (const pa::PAException &) {
  } catch (const std::system_error &) {
  }
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
  return 0;
}
