/*
** section: the registry of named sections and the pending section of the
** declaration being read.
**
** Every name used in a __section specifier or a section pragma gets a
** Section, numbered from 1 in order of first use; the writer puts out its
** "[x" record once, the first time a symbol placed in it is written.  The
** section most recently named by a __section specifier stays pending until
** a declaration takes it.
**
** Module state: the section table (57 buckets, made on first use) and the
** pending section.  Single-threaded.
*/
#ifndef ORVIK_PARSER_SECTION_H
#define ORVIK_PARSER_SECTION_H

#include <cstdint>

struct ParseSymbol;

struct Section {
  uint32_t se_number;     /* from 1, in order of first use */
  const char *se_name;    /* interned */
  int se_written;         /* its "[x" record has been written */
};

/* The section of that name (created when missing), made the pending one. */
Section *find_section(const char *name);
void clear_pending_section(void);
/* No section known, numbering from 1 again (a new run in the same process). */
void section_resetRun(void);
/* A pending section goes into *slot (warning 1430 when *slot held another). */
void take_pending_section(Section **slot);
/* Attaches a section to a static or extern symbol; other classes lose it (1431). */
void set_symbol_section(ParseSymbol *s, Section *section);

#endif
