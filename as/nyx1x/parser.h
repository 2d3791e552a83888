/*
** parser (NYX12/NYX14): the scanner (yylex over the core's input layer)
** and the statement grammar with its directives.  Reads the whole input in
** one pass; every statement that makes code or must survive until output
** becomes an OpNode appended to the current psect's list, and directives
** that only change state change it at once.  The parser is written by
** hand: one function per line form and statement family.  Expressions are
** read by the core's explicit-stack machine (left to right, the right
** operand of + and - extending over a chain of *, / and mod) whose nesting
** is bounded like the parse stack of a table-driven parser, so that no input
** can exhaust the C++ stack.
**
** What both assemblers read alike (the expression machine, the shared
** directives, labels, the parse loop) is the core's (grammar.h).
**
** Module state (ParseState): the core's GramRecord (the running op flags
** and the asmopt stack, the callstack value, the last node, the C position
** and line mode, the END start address, the settings directives change for
** the listing and the object, the -I, -V and -Q options, the error counts)
** and the -O option; parse_reset.
*/
#ifndef ORVIK_AS_NYX1X_PARSER_H
#define ORVIK_AS_NYX1X_PARSER_H

#include <cstdint>

#include "astarget.h"
#include "expr.h"
#include "grammar.h"

/* Nesting depth of an expression at which the parse gives up with 877. */
#define PARSE_MAX_DEPTH GRAM_MAX_DEPTH

/* Pending op flag: the assembler's optimisation is off (ASMOPT OFF). */
#define PARSE_ASMOPT_OFF ((uint32_t)ASM_ASMOPT_OFF)

/* The shared part (GramRecord) holds the running flags, the listing
** settings, FNCONF and FNALIGN, the C position, the END address, the -I, -V
** and -Q options and the error counts. */
struct ParseState : GramRecord {
  int optimize;            /* -O */
};
extern ParseState gParse;

void parse_reset(void);
/* Parses the whole input: 0 accepted, 1 stopped at an unfinished line,
** 2 stopped by nesting deeper than PARSE_MAX_DEPTH (877). */
int yyparse(void);
/* Reads one expression whose first token is t; the token after it is pushed back. */
int parse_expression(int t, AsmValue *out);
void yyerror(const char *text);

#endif
