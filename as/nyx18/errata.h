/*
** errata (NYX18): the errata NOPs.  On devices whose silicon needs it
** (errata mask bits 0x4001), a NOP word (dw 0xFFFF) stands at every place a
** change of program flow reaches: after the label a goto or call names,
** after every return, and after every global label that no jump of the
** module names (an entry from outside).  A skip whose skipped instruction
** thereby became the NOP is repaired: btfsc/btfss and the decrement and
** increment skips are inverted over a bra around the old instruction;
** cpfseq, cpfsgt, cpfslt and tstfsz, which have no inverse, take two bras.
** A dw 0xFFFF already written counts as a NOP.  The number of NOPs in the
** module becomes the absolute global symbol "__cntErrataNOP_<object>".
**
** Module state (ErrataState): the count of NOPs; errata_reset.
*/
#ifndef ORVIK_AS_NYX18_ERRATA_H
#define ORVIK_AS_NYX18_ERRATA_H

#include <cstdint>

struct AsmSymbol;
struct OpNode;
struct Vector;

#define ERRATA_NOP_COMMENT "; assembler added errata NOP"

struct ErrataState {
  uint32_t count;    /* NOPs of the module */
};
extern ErrataState gErrata;

void errata_reset(void);
/* The node is an errata NOP: dw with the single constant 0xFFFF. */
int errata_isNop(const OpNode *n);
/* Inserts the NOPs into one code psect and counts those it holds. */
void errata_nops(AsmSymbol *psect);
/* Every code psect (their reference lists built first, so that an entry
** label is known by having no jump), then the count's symbol for the
** object file name.  With no object name (the output is assembly text) no
** symbol is made: the text carries the NOPs as dw 0xFFFF, and assembling
** it with the same errata bits counts them and names the symbol after
** that object, while a name with the object's "." would not read back. */
void errata_run(Vector *codePsects, const char *objectName);

#endif
