/*
** emasm (NYX18): the program held in the psect lists written back as NYX18
** assembly source.
**
** Three writer modes: 0 assembly text (-A, the optimised program, which
** assembles again to the same code); 1 listing, in which every line goes to
** the listing line writer (listing18_line) after the node has been encoded
** in the listing pass, so that the line shows its words; 2 one line without
** file and line markers and without the comment, the text by which
** procedural abstraction compares instructions.  Every line is built in the
** core's assembly-text line buffer (asmout_*).
**
** Register-address operands that are plain constants are written by the
** name the core register table (sfr.h) knows for the address.  Under -H
** constants are written "$%lX".
**
** Module state (AsmText18State): the -A stream, the mode of the whole-program
** walk, the last file and line markers written, the -H setting and the
** listing's line hook; asmtext_reset.
*/
#ifndef ORVIK_AS_NYX18_EMASM_H
#define ORVIK_AS_NYX18_EMASM_H

#include <cstdint>
#include <cstdio>

struct AsmValue;
struct OpNode;

enum { EMASM_TEXT = 0, EMASM_LISTING = 1, EMASM_COMPARE = 2 };

struct AsmText18State {
  FILE *out;              /* mode 0 output */
  int mode;               /* mode of asm_write_psect */
  const char *lastFile;   /* file and line markers written last (mode 0) */
  uint64_t lastLine;
  int hexConstants;       /* -H */
  int formLength, pageWidth;  /* written as pagelength and pagewidth when set */
  /* The listing's line writer (mode 1); null while no listing is made. */
  void (*listLine)(const char *text);
};
extern AsmText18State gAsmText18;

void asmtext_reset(void);

/* Appends an operand expression to the line buffer. */
void asm_write_expr(const AsmValue *v);
/* Writes one node as one line: in mode 0 onto the output, in mode 1 to the
** listing.  In mode 2 nothing is written and the line (interned, without
** its newline) is returned; null in the other modes. */
const char *emasm(OpNode *op, int mode);
/* The symbol declarations and function information (run before
** asm_write_psect in mode 0). */
void asm_write_globals(void);
/* The whole program: processor line, psect and DABS declarations, every
** psect's list, and the core registers as EQU lines. */
void asm_write_psect(int mode);

#endif
