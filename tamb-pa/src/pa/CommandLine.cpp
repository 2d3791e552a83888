// tamb-pa's command line, version text, linker identification and analysis
// link command.
#include "pa/CommandLine.h"

#include <tclap/CmdLine.h>

#include <cctype>
#include <cstdlib>
#include <iostream>

#include "pa/PARunner.h"
#include "pa/Settings.h"

#ifndef PA_BUILD_REVISION
// Fallback for builds that do not pass a revision. It must be a string literal or another
// streamable value, since printVersion writes it out.
#define PA_BUILD_REVISION "unknown"
#endif

namespace pa {

// Filled by parseCommandLine, which shares its results between this and gPASettings.
AppOptions gAppOptions;

void printVersion(std::ostream &os) {
  os << "Corvane Zel Procedural Abstraction Tool: " << "tamb-pa" << " (v" << "1.0.364" << ")\n";
  os << "Build revision: " << PA_BUILD_REVISION << "\n";
  os << "Build Date: " << __DATE__ << "\n";
  os << "Copyright (c) Corvane Zel. All rights reserved.\n";
}

namespace {

/* What the options' one-line texts cannot hold: where a link must place
** the outlined code. */
const char kUsageNotes[] =
    "Link script:\n"
    "   Outlined procedures are written to sections named .__pa__RUN_INDEX,\n"
    "   which the default link scripts do not name.  The .text output section\n"
    "   of the link script MUST hold this line:\n"
    "      .text : { ... *(.text) *(.text.*) *(.__pa__*) ... }\n"
    "   Without it each becomes an output section of its own after .text, and\n"
    "   whatever takes the code from .text (a loader, objcopy -j .text) leaves\n"
    "   the outlined code out and puts the load image of .data in its place.\n";

// Replaces TCLAP's version text entirely, but extends its usage text: the base class prints the
// options and the link script notes follow.
class PAOutput : public TCLAP::StdOutput {
 public:
  void version(TCLAP::CmdLineInterface &) override { printVersion(std::cout); }
  void usage(TCLAP::CmdLineInterface &c) override {
    TCLAP::StdOutput::usage(c);
    std::cout << kUsageNotes << std::endl;
  }
};

}  // namespace

// Reads optional white space, one sign and then digits, ignoring whatever follows: "12ab" gives 12
// and "abc" gives 0. The casts to unsigned char are needed because the ctype functions are
// undefined for negative char values.
long parseRunNumber(const char *text) {
  const char *p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  long v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)) && v < 0x7FFFFFFFL; p++) v = v * 10 + (*p - '0');
  return negative ? -v : v;
}

// Derives a link command that reports to standard output. For ld -Map=a.map --gc-sections x.o the
// result is ld --gc-sections x.o --cref --print-gc-sections --print-output-filename --no-demangle.
std::vector<std::string> analysisCommandFor(const std::vector<std::string> &linker) {
  std::vector<std::string> cmd;
  bool gc = false, plugin = false;
  for (size_t i = 0; i < linker.size(); i++) {
    const std::string &a = linker[i];
    // With a map file GNU ld writes the cross reference table there and not to standard output, so
    // both spellings of the option are removed. The separate form also consumes the file name
    // after it.
    if (a.compare(0, 5, "-Map=") == 0) continue;
    if (a == "-Map") {
      i++;
      continue;
    }
    if (a == "-plugin") plugin = true;
    if (a == "--gc-sections" || a == "-gc-sections") gc = true;
    cmd.push_back(a);
  }
  cmd.push_back("--cref");
  if (gc) cmd.push_back("--print-gc-sections");
  cmd.push_back("--print-output-filename");
  // These options are addressed to a linker plugin, so they are added only if the command loads
  // one.
  if (plugin) {
    cmd.push_back("-plugin-opt=-keep-output");
    cmd.push_back("-plugin-opt=-print-claimed-input");
  }
  cmd.push_back("--no-demangle");
  return cmd;
}

// Fills gPASettings and gAppOptions from the arguments and the PA_RUN environment variable. The
// option objects register themselves with cmd as they are constructed, so they must all exist
// before parse.
void parseCommandLine(int argc, char **argv) {
  TCLAP::CmdLine cmd("Corvane Zel Procedural Abstraction Tool", ' ', "1.0.364");
  PAOutput output;
  cmd.setOutput(&output);
  TCLAP::MultiArg<std::string> ignore("i", "pa-ignore", "Ignore the file from procedural abstraction", false,
                                      "ignored_file", cmd);
  TCLAP::MultiArg<std::string> ignoreFn("f", "pa-ignore-function",
                                        "Ignore the function symbol from procedural abstraction", false,
                                        "ignored_function_sym", cmd);
  TCLAP::SwitchArg standalone("s", "standalone", "Run Procedural Abstraction as a standalone application", cmd);
  TCLAP::SwitchArg verboseArg("v", "verbose", "Enable diagnostic output", cmd);
  TCLAP::MultiArg<std::string> debug("d", "debug", "Enable debugging output for given scope", false, "scope", cmd);
  TCLAP::MultiArg<std::string> archOpt("a", "arch-option",
      "Arch specific options: 'shortcall' writes every call to outlined code as a 2-byte RCALL, which "
      "reaches only 4 KB either way and is not range-checked, so the final link of a program over 8 KB "
      "may fail with relocations truncated to fit; 'callcost-shortcall' only counts calls as 2 bytes "
      "and writes the 4-byte CALL",
      false, "option", cmd);
  TCLAP::MultiArg<int> iterations("n", "iterations", "Number of PA iterations to run", false, "iterations", cmd);
  TCLAP::SwitchArg keep("k", "keep", "Keep the temporary files generated", cmd);
  TCLAP::UnlabeledMultiArg<std::string> linker(
      "linker_command",
      "The object/archive files to process (in standalone mode) or the full linker command line", true,
      "files or \"-- linker command\"", cmd);
  cmd.parse(argc, argv);

  // Any debug scope switches on verbose output as well; the scope names themselves are not stored.
  gPASettings.verbose = verboseArg.getValue() || !debug.getValue().empty();
  int64_t maxRun = 1;
  // The last -n counts and is turned into the highest run index: -n 3 allows runs 0, 1 and 2.
  // Without the option the limit is 1, which means two runs. The 64-bit type keeps the subtraction
  // from overflowing at the lowest int.
  if (!iterations.getValue().empty()) maxRun = static_cast<int64_t>(iterations.getValue().back()) - 1;
  if (maxRun < 0) {
    std::cout << "Invalid value for PA_MAX_RUN; setting it to the default value (" << 1 << ")" << std::endl;
    maxRun = 1;
  }
  gPASettings.paMaxRun = static_cast<int32_t>(maxRun);
  long run = 0;
  if (const char *env = std::getenv("PA_RUN")) run = parseRunNumber(env);
  // The run index is checked against the limit settled just above, so paMaxRun has to be set
  // first.
  if (run < 0 || run > gPASettings.paMaxRun) {
    std::cout << "Invalid value for PA_RUN; setting it to the default value (0)" << std::endl;
    run = 0;
  }
  gPASettings.paRun = static_cast<int32_t>(run);

  AppOptions &o = gAppOptions;
  o.args = linker.getValue();
  o.ignoredFiles = ignore.getValue();
  o.ignoredFunctions = ignoreFn.getValue();
  o.archOptions = archOpt.getValue();
  o.keep = keep.getValue();
  o.analysisCommand.clear();
  // Standalone mode takes the remaining arguments as input files, so no linker is started and
  // analysisCommand stays empty.
  if (standalone.getValue()) {
    o.mode = MODE_STANDALONE;
    return;
  }
  o.mode = MODE_LINKER;
  std::vector<char> out, err;
  int status;
  {
    PARunner runner;
    // Asks the linker to identify itself. args[0] exists because the unlabeled argument is
    // required. A failed run, or output without "GNU ld", is reported as a TCLAP argument error,
    // and analysisCommand is then left empty.
    status = runner.Run({o.args[0], "--version"}, out, err);
  }
  if (status != 0 || std::string(out.data()).find("GNU ld") == std::string::npos)
    throw TCLAP::ArgException("Invalid linker command line", o.args[0], "Generic ArgException");
  o.analysisCommand = analysisCommandFor(o.args);
}

}  // namespace pa
