/*
** ppexpr: evaluation of #if, #elif and #assert expressions.
**
** An operator-precedence evaluator over 64-bit values with a signed flag,
** reading the rest of the directive line with macros expanded; it knows
** defined, character constants and sizeof with the basic type names, whose
** sizes come from the -S and -SP lists.
**
** Module state: the size table (SizeofEntry rows).
*/
#ifndef PREQ_PPEXPR_H
#define PREQ_PPEXPR_H

#include <cstdint>

struct SizeofEntry {
  uint32_t se_type;
  uint32_t se_size;
  uint32_t se_ptrSize;
};

/* Reads the rest of the line; 1 when true.  After an error the result is 1
** and the rest of the line is left for the caller. */
int eval_if_expression(void);
/* Set by eval_if_expression: an error ended the evaluation. */
extern int gIfError;
/* -S (pointers 0) or -S* / -SP (pointers 1) list; option is the whole option text. */
void ppexpr_sizeOption(const char *list, int pointers, const char *option);

#endif
