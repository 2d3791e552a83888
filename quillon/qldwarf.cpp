// The DWARF settings the command line gives the DWARF writers.
#include "qldwarf.h"

#include <cstring>

#include "zeldebug.h"

DwarfSettings dwarf_settings;

void dwarf_settings_reset(void) {
  dwarf_settings.useRanges = DWARF_USE_NEVER;
  dwarf_settings.useLoclists = DWARF_USE_NEVER;
  dwarf_settings.addrSize = 0;
  dwarf_settings.wanted = 1;
  dwarf_settings.standard = 0;
}

void dwarf_parse_use_option(int *mode, const char *word) {
  static const char *const kWords[] = {"never", "auto", "always"};
  for (int i = 0; i < 3; i++)
    if (strcmp(word, kWords[i]) == 0) {
      *mode = i;
      return;
    }
  DB_ASSERT(0);
}

const DwarfAccessors *dwarf_accessor_table(void) { return nullptr; }
