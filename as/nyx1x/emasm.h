/*
** emasm (NYX12/NYX14): the program written back as assembly text.
**
** asm_write_insn gives the text of one instruction node in one of three
** writer modes: 0 plain, 1 debug (annotations), 2 the comparison text of
** procedural abstraction (no comments, no "file"/"line" lines, nothing after
** a label's name).  The texts are built in objout's assembly-text line
** buffer.  In -A output (listing mode off) the texts go to the output
** stream; in listing mode every text is split at newlines and each line goes
** to the listing (emlist), and each node is encoded for the listing after
** its text, so that the listing line shows its address and code words.
**
** Module state (AsmTextState): the output stream, the listing-mode flag,
** the last "file" and "line" values written and the -H and -Q settings;
** asmtext_reset.
*/
#ifndef ORVIK_AS_NYX1X_EMASM_H
#define ORVIK_AS_NYX1X_EMASM_H

#include <cstdint>
#include <cstdio>

struct AsmSymbol;
struct AsmValue;
struct OpNode;

enum { ASMW_PLAIN = 0, ASMW_DEBUG = 1, ASMW_COMPARE = 2 };

struct AsmTextState {
  FILE *out;                /* -A output */
  int listingMode;
  const char *lastFile;     /* C position of the last "file" and "line" lines */
  uint64_t lastLine;
  int hexConstants;         /* -H */
  int sourcePositions;      /* -Q */
};
extern AsmTextState gAsmText;

void asmtext_reset(void);

void asm_write_expr(const AsmValue *v);
void asm_write_exprTerm(const AsmValue *v);
/* The node's text (interned); in listing mode the node is also encoded for
** the listing. */
const char *asm_write_insn(OpNode *op, int mode);
void asm_write_psectBody(AsmSymbol *psect, int mode);
void asm_write_psectIfAny(AsmSymbol *psect, int mode);
void asm_write_program(int listingMode);
void asm_write_globals(void);

#endif
