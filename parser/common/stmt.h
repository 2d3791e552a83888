/*
** stmt: function bodies and statements.
**
** Every control statement is lowered into labels, jumps, conditional jumps,
** return jumps and switch tables written as expression records; the module
** also reads asm statements and the configuration statement, and tells the
** writer where each function body starts and ends (function-information
** files of --fipath=).
**
** Module state: the end label of the function being defined, the
** return-seen and result-omission flags, and the line of its opening brace.
** Single-threaded.
*/
#ifndef ORVIK_PARSER_STMT_H
#define ORVIK_PARSER_STMT_H

#include <cstdint>

struct ParseSymbol;
struct ExprNode;

enum { SWITCH_CASES = 511 };

/* One switch: its expression, its cases (values converted to the
** expression's type) and their labels, and the default label (0 for none). */
struct SwitchTable {
  ExprNode *sw_expr;
  uint32_t sw_count;
  uint32_t sw_default;
  const char *sw_file;        /* position of the switch keyword */
  uint32_t sw_line;
  ExprNode *sw_value[SWITCH_CASES];
  uint32_t sw_label[SWITCH_CASES];
};

/* One operand of an extended asm statement. */
struct AsmOperand {
  int ao_output;
  const char *ao_name;        /* symbolic name, or null */
  const char *ao_constraint;
  const char *ao_expr;        /* the operand's expression text */
};

struct ExtAsm {
  const char *ea_template;
  uint32_t ea_count;
  AsmOperand *ea_operands;
  uint32_t ea_clobbers;
  const char **ea_clobber;
};

/* Set by the declaration code for the function being defined: it returns
** int, void or a type named by a type symbol, and no pointer. */
extern int gStmtOmitResult;

/* The old-style parameter declarations and the body after a function's declarator. */
void function_body(ParseSymbol *fn);
/* One statement; bit 0 of the result: a continue to the given label was written. */
uint32_t statement(uint32_t continueLabel, uint32_t breakLabel, SwitchTable *sw, int *breakSeen);
/* A switch after its keyword; bit 0 as for statement. */
uint32_t switch_statement(uint32_t continueLabel);
void asm_statement(void);
void parse_config_statement(void);
ParseSymbol *label_symbol(ParseSymbol *s);

#endif
