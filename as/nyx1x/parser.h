/*
** parser (NYX12/NYX14): the scanner (yylex over the core's input layer)
** and the statement grammar.  Reads the whole input in one pass; every
** statement that makes code or must survive until output becomes an
** OpNode appended to the current psect's list, and directives that only
** change state change it at once.  The parser is written by hand: one
** function per line form and statement family, with expressions read by
** the operand rules of the value module (left to right, the right operand
** of + and - extending over a chain of *, / and mod).
**
** Module state (ParseState): the pending op flags, the callstack value, the
** last node, the C position, the END start address and the options the
** grammar reads; parse_reset.
*/
#ifndef ORVIK_AS_NYX1X_PARSER_H
#define ORVIK_AS_NYX1X_PARSER_H

#include <cstdint>

#include "expr.h"

struct OpNode;

struct ParseState {
  uint32_t pendingFlags;   /* ORed into every new node */
  uint32_t callstack;
  OpNode *last;
  const char *cfile;       /* C position from FILE/LINE, or null */
  uint64_t cline;
  AsmValue start;          /* operand of END */
  int hasStart;
  int sourcePositions;     /* -V: nodes take the source line as their C position */
  int optimize;            /* -O */
  int errors;              /* syntax errors */
};
extern ParseState gParse;

void parse_reset(void);
/* Parses the whole input: 0 accepted, 1 stopped. */
int yyparse(void);
/* Reads one expression whose first token is t; the token after it is pushed back. */
int parse_expression(int t, AsmValue *out);
void yyerror(const char *text);

#endif
