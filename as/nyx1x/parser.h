/*
** parser (NYX12/NYX14): the scanner (yylex over the core's input layer)
** and the statement grammar with its directives.  Reads the whole input in
** one pass; every statement that makes code or must survive until output
** becomes an OpNode appended to the current psect's list, and directives
** that only change state change it at once.  The parser is written by
** hand: one function per line form and statement family.  Expressions are
** read by an explicit-stack machine (left to right, the right operand of +
** and - extending over a chain of *, / and mod) whose nesting is bounded
** like the parse stack of a table-driven parser, so that no input can
** exhaust the C++ stack.
**
** Module state (ParseState): the pending op flags and the asmopt stack, the
** callstack value, the last node, the C position and line mode, the END
** start address, the settings that directives change for the listing and
** the object (page sizes, titles, FNCONF, FNALIGN), the options the grammar
** reads and the error-recovery count; parse_reset.
*/
#ifndef ORVIK_AS_NYX1X_PARSER_H
#define ORVIK_AS_NYX1X_PARSER_H

#include <cstdint>

#include "expr.h"

struct OpNode;
struct Vector;

/* Nesting depth of an expression at which the parse gives up with 877: the
** parse stack of the table-driven form of this grammar holds 10000 entries. */
#define PARSE_MAX_DEPTH 10000u

/* Pending op flag: the assembler's optimisation is off (ASMOPT OFF). */
#define PARSE_ASMOPT_OFF 0x1000u

struct ParseState {
  uint32_t pendingFlags;   /* ORed into every new node */
  Vector *asmoptStack;     /* saved pending flags (ASMOPT PUSH), made on first use */
  uint32_t callstack;
  OpNode *last;
  const char *cfile;       /* C position from FILE, LINE and line markers, or null */
  uint64_t cline;
  int lineMode;            /* LINE #: every statement takes the input line as its C line */
  AsmValue start;          /* operand of END */
  int hasStart;
  /* settings changed by directives */
  int listFalseBlocks;     /* COND (on at start) */
  uint32_t pageWidth;      /* PAGEWIDTH, LIST C=; 0 the listing's default */
  uint32_t formLength;     /* PAGELENGTH, LIST N= */
  const char *title, *subtitle;
  const char *fnconf[3];   /* FNCONF texts, or null */
  uint32_t fnconfNumber;
  Vector *fnalign;         /* FNALIGN: one Vector of symbols per directive */
  /* options */
  int sourcePositions;     /* -V: nodes take the source line as their C position */
  int optimize;            /* -O */
  int listAll;             /* -I: NOLIST, NOCOND and NOEXPAND leave listing on */
  int noMarkers;           /* -Q: line markers, FILE and LINE n are ignored */
  /* errors */
  int errors;              /* syntax errors reported */
  uint64_t tokens;         /* tokens read from the scanner (pushed-back ones once) */
  uint64_t recoveredAt;    /* token count at the end of the last error line */
  int recovered;           /* an error line has been completed */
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
