/*
** CommandLine: tamb-pa's command line (TCLAP), the settings it makes (the
** verbose flag and the run numbers of Settings, and the one AppOptions
** record), the version text, the check that the linker is a GNU ld and the
** analysis link command: the user's linker command without its map-file
** options and with the options that make the linker report what the
** optimizer reads back.
**
** State: gAppOptions, filled by parseCommandLine.
*/
#ifndef PA_COMMANDLINE_H
#define PA_COMMANDLINE_H

#include <iosfwd>
#include <string>
#include <vector>

namespace pa {

enum AppMode { MODE_LINKER = 0, MODE_STANDALONE = 1 };

struct AppOptions {
  AppMode mode;
  std::vector<std::string> args;              /* files, or the whole linker command */
  std::vector<std::string> analysisCommand;   /* linker mode only */
  std::vector<std::string> ignoredFiles;      /* -i */
  std::vector<std::string> ignoredFunctions;  /* -f */
  std::vector<std::string> archOptions;       /* -a */
  bool keep;                                  /* -k */
};

extern AppOptions gAppOptions;

/* Parses argv into the settings and gAppOptions; in linker mode identifies
** the linker (TCLAP::ArgException when it is no GNU ld) and builds the
** analysis command.  Help, version and command-line errors end the process. */
void parseCommandLine(int argc, char **argv);

/* The analysis link command made from a linker command. */
std::vector<std::string> analysisCommandFor(const std::vector<std::string> &linker);

/* The four version lines. */
void printVersion(std::ostream &os);

/* PA_RUN's text read as a decimal number with optional sign; 0 without digits. */
long parseRunNumber(const char *text);

}  // namespace pa

#endif
