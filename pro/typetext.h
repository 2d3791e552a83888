/*
** typetext: the two renderings of types that leave the code generator: the
** printable text of a type in reports and assembly comments, and the 16-bit
** signature of a function that the linker compares between calls and
** definitions.
**
** The text is built in one process-wide buffer of TYPETEXT_SIZE bytes.  A
** piece goes in only when it fits with its terminating NUL; the first piece
** that does not fit ends the rendering, so a long type is cut after the last
** piece that fits and never overflows.
**
** Module state: gTypeText (the buffer and its write position);
** typetext_reset, which also starts a new text.
*/
#ifndef ORVIK_PRO_TYPETEXT_H
#define ORVIK_PRO_TYPETEXT_H

#include <cstdint>

struct Symbol;
struct Type;

enum { TYPETEXT_SIZE = 1024 };

struct TypeTextState {
  char buf[TYPETEXT_SIZE];
  uint32_t pos;   /* the NUL ending the text so far */
  int full;       /* a piece was dropped: nothing more goes in */
};
extern TypeTextState gTypeText;

void typetext_reset(void);
/* Appends the text of t (null: "(NOTYPE)"); returns the whole buffer. */
const char *typeQualText(Type *t);
/* The signature of a function symbol. */
uint32_t symSignature(Symbol *fn);

#endif
