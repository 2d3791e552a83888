// Function bodies and statements.
#include "stmt.h"

int gStmtOmitResult;

void function_body(ParseSymbol *fn) {}
uint32_t statement(uint32_t continueLabel, uint32_t breakLabel, SwitchTable *sw, int *breakSeen) { return 0; }
void switch_statement(uint32_t continueLabel) {}
void asm_statement(void) {}
void parse_config_statement(void) {}
ParseSymbol *label_symbol(ParseSymbol *s) { return s; }
void write_function_info(const char *callee, uint32_t line) {}
void stmt_init(void) {}
