/*
** cgframe: the frame figures both code generators answer alike (library
** orvik_cgout): the size of an object a function returns through a return
** area, and the software-stack frame of a reentrant function.
**
** Module state: none.
*/
#ifndef ORVIK_PRO_CGFRAME_H
#define ORVIK_PRO_CGFRAME_H

#include <cstdint>

struct Symbol;

/* The returned object's size when fn returns it through a return area and
** it is larger than 4 bytes, else 0. */
uint32_t func_bigReturnSize(Symbol *fn);
/* Software-stack frame bytes of fn, with or without its argument bytes. */
uint32_t func_frameSize(Symbol *fn, int withArgs);

#endif
