/*
** parser (NYX18): the scanner (yylex over the core's input layer) and the
** statement grammar with its directives.  Reads the whole input in one
** pass; every statement that makes code or must survive until output
** becomes an OpNode appended to the current psect's list, and directives
** that only change state change it at once.  Written by hand, one function
** per line form and statement family.  All binary operators of an
** expression have one precedence and group from the left; expressions are
** read by an explicit-stack machine whose nesting is bounded like the parse
** stack of a table-driven parser (PARSE18_MAX_DEPTH), so no input can
** exhaust the C++ stack.
**
** Nodes: op_type the token class, op_subop the opcode bits, op_dest the
** destination token (TK_KW_W or TK_KW_F), op_access TK_KW_B or TK_KW_C,
** op_1 the file register, literal or target (qual bit 0: written c:x),
** op_2 the bit number or the second operand.  op_flags take the comment
** markers of the line (0x01 not listed, ";volatile" 0x02, ";volsfr" 0x42,
** ";#" 0x20) and the running ASMOPT state (0x40 optimisation off, 0x04
** jump-table region); indexed-literal operands add OP18_INDEXED.
**
** Module state (Parse18State): the ASMOPT state and stack, the callstack
** value, the last node, the C position and line mode, the END start
** address, the listing settings directives change, the FNCONF and FNALIGN
** data, the options the grammar reads (set by the driver) and the error
** counts; parse_reset.
*/
#ifndef ORVIK_AS_NYX18_PARSER_H
#define ORVIK_AS_NYX18_PARSER_H

#include <cstdint>

#include "expr.h"

struct OpNode;
struct Vector;

/* Nesting depth of an expression at which the parse gives up with 877. */
#define PARSE18_MAX_DEPTH 10000u

/* Running ASMOPT state bits (ORed into every node) and the node flag of an
** indexed-literal operand. */
enum : uint32_t { ASMOPT18_OFF = 0x40, ASMOPT18_JUMPTABLE = 0x04, OP18_INDEXED = 0x8000 };

struct Parse18State {
  uint32_t asmopt;         /* running ASMOPT state */
  Vector *asmoptStack;     /* saved states (ASMOPT PUSH), made on first use */
  uint32_t callstack;
  OpNode *last;
  const char *cfile;       /* C position from FILE, LINE and line markers, or null */
  uint64_t cline;
  int lineMode;            /* LINE #: the shown line follows the input again */
  AsmValue start;          /* operand of END */
  int hasStart;
  /* settings changed by directives */
  int listFalseBlocks;     /* COND (on at start) */
  int truncate;            /* LIST T=ON */
  uint32_t pageWidth;      /* PAGEWIDTH, LIST C=; 0 the listing's default */
  uint32_t formLength;     /* PAGELENGTH, LIST N= */
  const char *title, *subtitle;
  const char *fnconf[3];   /* FNCONF texts, or null */
  uint32_t fnconfNumber;
  int hasFnconf;
  Vector *fnalign;         /* FNALIGN: one Vector of symbols per directive */
  /* options (set by the driver) */
  int noTrans;             /* -no_trans */
  int xinst;               /* --xinst: the extended instruction set */
  int listAll;             /* -I: NOLIST, NOCOND and NOEXPAND leave listing on */
  uint32_t errata;         /* errata mask */
  /* errors */
  int errors;              /* syntax errors and overflows reported */
  uint64_t tokens;         /* tokens read from the scanner */
  uint64_t recoveredAt;    /* token count at the end of the last error line */
  int recovered;           /* an error line has been completed */
};
extern Parse18State gParse18;

void parse_reset(void);
/* Setters of the options the grammar and the access rule read. */
void parse_setNoTrans(int on);
void parse_setXinst(int on);
void parse_setListAll(int on);
void parse_setErrata(uint32_t mask);
/* The source dialect (a cmode keyword; "vorasm" reads the vorasm forms). */
void parse_setCmode(const char *keyword);
/* Parses the whole input: 0 accepted, 1 stopped at an unfinished line,
** 2 stopped by nesting deeper than PARSE18_MAX_DEPTH (877). */
int yyparse(void);
/* Reports "syntax error" (876) or "yacc stack overflow" (877), each counted
** as an error; any other text is printed as it is. */
void yyerror(const char *text);

#endif
