/*
** program: the top of the parser: the loop over the translation unit, the
** external declarations with their placements, and the initialisers.
**
** Module state: the list of external objects of rich mode, the source
** file last warned for an IAR "@" placement and the path of tags an
** initialiser is inside.  Single-threaded.
*/
#ifndef ORVIK_PARSER_PROGRAM_H
#define ORVIK_PARSER_PROGRAM_H

#include <cstdint>
#include <cstdio>

struct ParseSymbol;
struct ParseType;
struct ExprNode;

/* Parses the whole translation unit; returns at the end of input. */
void program(void);
/* The list of external object declarations emptied (a new run in the same process). */
void program_resetRun(void);
void external_declaration(void);
void initialize_symbol(ParseSymbol *s);
/* One initialiser for a type, written to fp (none: read and dropped), or as
** assignments to target; the number of elements given, negative after a
** syntax error. */
int parse_initializer(const ParseType *t, ExprNode *target, int nested, FILE *fp);
/* The zero value of a type in initialiser form; element: an array element. */
void zero_initializer(const ParseType *t, FILE *fp, int element);

#endif
