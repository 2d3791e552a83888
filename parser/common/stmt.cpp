// Function bodies and statements.
#include "stmt.h"

void function_body(ParseSymbol *fn) {}
uint32_t statement(uint32_t continueLabel, uint32_t breakLabel, void *switchRecord, int *breakSeen) { return 0; }
