/*
** cmode: dialect table and the current dialect.
*/
#include "cmode.h"

#include <cstring>

#include "alert.h"

// Looks up a dialect keyword in a fixed table and keeps the matching bit in one static word, which
// the mask test and the display name lookup then read.
const CmodeEntry cmode_table[] = {
    {"mrb", "Mirabel C", CMODE_MRB},
    {"vorn", "Tessaly Vorn Traditional", CMODE_VORN},
    {"vorne", "Tessaly Vorn Extended", CMODE_VORNE},
    {"vorasm", "Tessaly Vorasm Toolsuite", CMODE_VORASM},
    {"vorlink", "Tessaly Toolsuite Linker", CMODE_VORLINK},
    {"vorlib", "Tessaly Toolsuite Librarian", CMODE_VORLIB},
    {"qcl", "Quorum C Layer", CMODE_QCL},
    {"iar", "IAR ARM Embedded Workbench Compiler", CMODE_IAR},
};
const uint32_t cmode_tableSize = sizeof cmode_table / sizeof cmode_table[0];

static uint32_t gMode;

uint32_t cmode_set(const char *keyword) {
  // Cleared before the search, so a null or unknown keyword also drops an earlier choice; only the
  // unknown one prints a message.
  gMode = 0;
  if (keyword == nullptr) return 0;
  for (uint32_t i = 0; i < cmode_tableSize; i++)
    if (strcmp(cmode_table[i].keyword, keyword) == 0) return gMode = cmode_table[i].bit;
  alert_printf("Unknown cmode (%s)", keyword);
  return 0;
}

uint32_t cmode_get(void) { return gMode; }

// With mode 4, 0x106 gives 0x104; with mode 0 the low byte always comes out 0.
uint32_t cmode_test(uint32_t word) { return (word & ~0xFFu) | (word & 0xFFu & gMode); }

const char *cmode_name(void) {
  for (uint32_t i = 0; i < cmode_tableSize; i++)
    if (gMode != 0 && cmode_table[i].bit == gMode) return cmode_table[i].display;
  return nullptr;
}
