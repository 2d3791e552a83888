// Named sections.  Names are accepted; no section is kept yet.
#include "section.h"

Section *find_section(const char *name) { return nullptr; }
void clear_pending_section(void) {}
void take_pending_section(Section **slot) {}
void set_symbol_section(ParseSymbol *s, Section *section) {}
