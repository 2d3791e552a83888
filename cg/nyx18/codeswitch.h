/*
** codeswitch: the NYX18 switch strategy "simple_byte".
**
** The shared switch lowering asks every registered strategy for its cost
** and lets the cheapest write the dispatch.  NYX18 has one strategy: a
** chain of exclusive-or tests of W, which holds the tested byte of the
** selector, each followed by a skip and a jump to its case label.  Each
** test turns W from (selector ^ previous value) into (selector ^ value), so
** the jump is taken exactly when the selector equals the case value.
**
** Module state: the two table-read flags the dispatch raises (owned by the
** start-up code, which reads them); the strategy row itself is constant.
*/
#ifndef ORVIK_CG_NYX18_CODESWITCH_H
#define ORVIK_CG_NYX18_CODESWITCH_H

struct SwitchDesc;
struct SwitchStrategy;

#include "code.h"

/* A copy from program memory was emitted; on a device whose program memory
** exceeds 65535 bytes also gTblReadBigRom.  The start-up code reads both
** (the table-pointer width). */
#define gTblReadCopy (gStartup.tblReadCopy)
#define gTblReadBigRom (gStartup.tblReadBigRom)

/* The row the target registers: "simple_byte", one-byte selectors. */
extern const SwitchStrategy nyx18_simpleByte;

/* Size 3n + 1 and time (3n + 1) / 2 + 1 for the n cases tested (at most
** 255: with 256 cases the last needs no test).  Always applies. */
int switchSimpleByteCost(SwitchDesc *d);
/* Writes the test chain and the default jump (none with 256 cases). */
void switchSimpleByteEmit(SwitchDesc *d);

#endif
