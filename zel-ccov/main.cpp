/*
** zel-ccov: the coverage probe planner.  A code generator runs it once per
** build on the block graphs of all instrumented functions and reads back
** where to place the probes.  It prints fixed texts of its own and exits
** with 0 when the answer was written, 1 otherwise.
*/
#include <cstring>
#include <iostream>
#include <string>

#include "ccov_build.h"
#include "exchange.h"

namespace {

void printVersion()
{
  std::cout << "Corvane Zel Code Coverage Tool: zel-ccov (v1.00)\n"
            << "Build revision: " << ZEL_CCOV_REVISION << "\n"
            << "Build Date: " << ZEL_CCOV_BUILD_DATE << "\n"
            << "Copyright (C) Corvane. All rights reserved.\n";
}

void printUsage()
{
  std::cout << "Usage: zel-ccov [options] [in-file]\n"
               "CRVN ZEL-CCOV tool\n"
               "If an input file is not specified, the input is read from stdin.\n"
               "Options:\n"
               "  -o <out-file>            specifies the output file; if missing, stdout is used\n"
               "  -sb                      use alternate algorithm\n"
               "  -dots                    produce .dot files\n"
               "  -h, -help, --help        display this help message and exit\n"
               "  -V, -version, --version  output version information and exit\n";
}

/* Replaces a file name given before and says so. */
void supersede(std::string &slot, const std::string &name, const char *what)
{
  if (!slot.empty())
    std::cerr << "'" << slot << "' superseded by '" << name << "' as the " << what << " filename\n";
  slot = name;
}

}  // namespace

int main(int argc, char **argv)
{
  /* Version and help count only as the first argument, before anything else
  ** is looked at. */
  if (argc > 1 && argv[1][0] == '-') {
    std::string w = argv[1] + 1;
    if (w == "V" || w == "version" || w == "-version") { printVersion(); return 0; }
    if (w == "h" || w == "help" || w == "-help") { printUsage(); return 0; }
  }
  ccov::Options opt;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-o") {
      if (i + 1 == argc) {
        std::cerr << "Error: '-o' is not followed by an output filename\n";
        return 1;
      }
      supersede(opt.output, argv[++i], "output");
    } else if (a == "-sb") {
      opt.superBlocks = true;
    } else if (a == "-dots") {
      opt.dots = true;
    } else if (a[0] == '-') {
      std::cerr << "Warning: Unknown option (" << a << ") ignored.\n";
    } else {
      supersede(opt.input, a, "input");
    }
  }
  return ccov::planRequest(opt);
}
