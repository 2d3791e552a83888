/*
** stmt: function bodies and statements.
**
** Module state: the function being defined, its end label and the
** return-seen flag.  Single-threaded.
*/
#ifndef PARN_STMT_H
#define PARN_STMT_H

#include <cstdint>

struct ParseSymbol;

/* The old-style parameter declarations and the body after a function's declarator. */
void function_body(ParseSymbol *fn);
/* One statement; bit 0 of the result: a continue to the given label was written. */
uint32_t statement(uint32_t continueLabel, uint32_t breakLabel, void *switchRecord, int *breakSeen);

#endif
