/*
** pragma: the "#pragma" lines (also _Pragma strings and -G options) and
** the _asm ... _endasm blocks of C code.
**
** A pragma line is split into words at blanks, tabs, carriage returns,
** commas, parentheses and colons; the first word names the pragma and,
** after most pragmas, the next remaining word names a further one.  Most
** pragmas become pragma records of the intermediate code; some change the
** parser's settings, some give functions attributes through the function
** attribute table, and the Vorn and IAR dialects add their own.  No word
** that begins with "[" or "]" is ever written into a record (error 1378):
** it would end the record or start another.
**
** Module state: the function attribute table (100 buckets), the IAR marks
** for the next function declarator, and which of the kvg, libnum and
** minkvg_subsets pragmas were seen with their incompatibility reports.
** Single-threaded.
*/
#ifndef ORVIK_PARSER_PRAGMA_H
#define ORVIK_PARSER_PRAGMA_H

#include <cstdint>

struct ParseSymbol;

/* The text after "#pragma" (also _Pragma strings and -G options). */
void do_pragma(const char *text);
/* The text after the keyword _asm up to _endasm, as assembly records; the
** caller calls it right after reading the keyword, with nothing peeked. */
void read_c_asm_block(void);
/* The function attribute table emptied and the dialect marks and the kvg,
** libnum and minkvg_subsets memory cleared (a new run in the same process). */
void pragma_resetRun(void);
/* Qualifier bits the function attribute table gives a function of that name. */
uint64_t pragma_function_quals(const char *name);
/* Gives a function declared extern or static what the table holds for its
** name: the qualifiers and, when one was given, the vector or port address. */
void pragma_apply_function_attributes(ParseSymbol *s);
/* IAR dialect: the marks "#pragma __printf_args" and "#pragma inline" left
** for the next function declarator go to fn and are cleared. */
void pragma_take_function_marks(ParseSymbol *fn);

#endif
