/*
** Fuzz target "ccov": the coverage planner's request reader and both of its
** planners, on the input as a request file; the answers go to /dev/null.
** Its errors are exceptions that the planner turns into a status, and its
** messages go to std::cerr, which is muted for the run.
*/
#include <iostream>
#include <sstream>

#include "exchange.h"
#include "fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  fuzz_tempFile(0, ".xml");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_fill(0, data, size);
  std::ostringstream muted;
  std::streambuf *err = std::cerr.rdbuf(muted.rdbuf());
  for (bool superBlocks : {false, true}) {
    ccov::Options opt;
    opt.input = fuzz_tempFile(0, ".xml");
    opt.output = "/dev/null";
    opt.superBlocks = superBlocks;
    ccov::planRequest(opt);
  }
  std::cerr.rdbuf(err);
  return 0;
}
