// The exceptions of tamb-pa and the process-wide settings.
#include "pa/PAException.h"

#include <libelf.h>

#include "pa/Settings.h"

namespace pa {

// elf_errno() hands over libelf's pending error and clears it, so the number is stored at
// construction and report() can run after other libelf calls.
ElfErrorExn::ElfErrorExn(const std::string &msg, const char *file, int line, const char *function)
    : PAException(msg, file, line, function), elfErrno_(elf_errno()) {}

std::string PAException::report() const { return "tamb-pa: " + function_ + ": " + what(); }

// Error number 0 prints empty parentheses, since elf_errmsg(0) may return null.
std::string ElfErrorExn::report() const {
  return PAException::report() + " (" + (elfErrno_ ? elf_errmsg(elfErrno_) : "") + ")";
}

PASettings gPASettings = {false, 0, 1};

void settings_reset() { gPASettings = PASettings{false, 0, 1}; }

}  // namespace pa
