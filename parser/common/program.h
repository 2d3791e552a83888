/*
** program: the top of the parser: the loop over the translation unit, the
** external declarations, initialisers and the pragma lines.
**
** Module state: the pending placement state and the list of external
** objects of rich mode.  Single-threaded.
*/
#ifndef PARN_PROGRAM_H
#define PARN_PROGRAM_H

#include <cstdio>

struct ParseSymbol;
struct ParseType;

/* Parses the whole translation unit; returns at the end of input. */
void program(void);
void external_declaration(void);
void initialize_symbol(ParseSymbol *s);
/* The text after "#pragma" (also _Pragma strings and -G options). */
void do_pragma(const char *text);

#endif
