/*
** qldwarf: the DWARF settings the command line gives the DWARF writers.
**
** The ranges and location-list modes are never (0, the default), auto (1)
** or always (2); dwarf_parse_use_option takes those words exactly and leaves
** the mode as it was for any other word.  The address size is 0 when it was
** not given.  --standard-dwarf is recorded; nothing depends on it.
**
** Module state: dwarf_settings (DwarfSettings), reset by dwarf_settings_reset.
*/
#ifndef ORVIK_QUILLON_QLDWARF_H
#define ORVIK_QUILLON_QLDWARF_H

#include <cstdint>

enum { DWARF_USE_NEVER = 0, DWARF_USE_AUTO = 1, DWARF_USE_ALWAYS = 2 };

struct DwarfSettings {
  int useRanges;    /* [never] */
  int useLoclists;  /* [never] */
  uint8_t addrSize; /* [0] */
  int wanted;       /* [1]; --disable-dwarf clears it */
  int standard;     /* [0] */
};
extern DwarfSettings dwarf_settings;

void dwarf_settings_reset(void);
void dwarf_parse_use_option(int *mode, const char *word);

/* The value accessors the ELF extensions install for the DWARF writers and
** dumps; no table is built yet, so this is null. */
struct DwarfAccessors;
const DwarfAccessors *dwarf_accessor_table(void);

#endif
