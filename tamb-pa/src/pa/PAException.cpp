// The exceptions of tamb-pa and the process-wide settings.
#include "pa/PAException.h"

#include <libelf.h>

#include "pa/Settings.h"

namespace pa {

ElfErrorExn::ElfErrorExn(const std::string &msg, const char *file, int line, const char *function)
    : PAException(msg, file, line, function), elfErrno_(elf_errno()) {}

PASettings gPASettings = {false, 0, 1};

void settings_reset() { gPASettings = PASettings{false, 0, 1}; }

}  // namespace pa
