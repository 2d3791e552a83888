/*
** section: the registry of named sections and the pending section of the
** declaration being read.
**
** Module state: the section table and the pending section.  Single-threaded.
*/
#ifndef PARN_SECTION_H
#define PARN_SECTION_H

struct ParseSymbol;
struct Section;

Section *find_section(const char *name);
void clear_pending_section(void);
void take_pending_section(Section **slot);
void set_symbol_section(ParseSymbol *s, Section *section);

#endif
