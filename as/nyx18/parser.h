/*
** parser (NYX18): the scanner (yylex over the core's input layer) and the
** statement grammar with its directives.  Reads the whole input in one
** pass; every statement that makes code or must survive until output
** becomes an OpNode appended to the current psect's list, and directives
** that only change state change it at once.  Written by hand, one function
** per line form and statement family.  All binary operators of an
** expression have one precedence and group from the left; expressions are
** read by the core's explicit-stack machine whose nesting is bounded like
** the parse stack of a table-driven parser (PARSE18_MAX_DEPTH), so no input
** can exhaust the C++ stack.
**
** Nodes: op_type the token class, op_subop the opcode bits, op_dest the
** destination token (TK_KW_W or TK_KW_F), op_access TK_KW_B or TK_KW_C,
** op_1 the file register, literal or target (qual bit 0: written c:x),
** op_2 the bit number or the second operand.  op_flags take the comment
** markers of the line (0x01 not listed, ";volatile" 0x02, ";volsfr" 0x42,
** ";#" 0x20) and the running ASMOPT state (0x40 optimisation off, 0x04
** jump-table region); indexed-literal operands add OP18_INDEXED.
**
** What both assemblers read alike (the expression machine, the shared
** directives, labels, the parse loop) is the core's (grammar.h).
**
** Module state (Parse18State): the core's GramRecord (the ASMOPT state and
** stack, the callstack value, the last node, the C position and line mode,
** the END start address, the listing settings directives change, the FNCONF
** and FNALIGN data, -I, the error counts) and -no_trans, --xinst and the
** errata mask (set by the driver); parse_reset.
*/
#ifndef ORVIK_AS_NYX18_PARSER_H
#define ORVIK_AS_NYX18_PARSER_H

#include <cstdint>

#include "astarget.h"
#include "expr.h"
#include "grammar.h"

/* Nesting depth of an expression at which the parse gives up with 877. */
#define PARSE18_MAX_DEPTH GRAM_MAX_DEPTH

/* Running ASMOPT state bits (ORed into every node) and the node flag of an
** indexed-literal operand. */
enum : uint32_t { ASMOPT18_OFF = ASM_ASMOPT_OFF, ASMOPT18_JUMPTABLE = 0x04, OP18_INDEXED = 0x8000 };

/* The shared part (GramRecord) holds the running ASMOPT state and stack,
** the listing settings, FNCONF and FNALIGN, the C position, the END address,
** -I and the error counts. */
struct Parse18State : GramRecord {
  /* options (set by the driver) */
  int noTrans;             /* -no_trans */
  int xinst;               /* --xinst: the extended instruction set */
  uint32_t errata;         /* errata mask */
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
