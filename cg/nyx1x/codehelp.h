/*
** codehelp: the hand-written sequences behind a few template escapes of
** the NYX12/NYX14 target: a pointer stored into a pointer of one or two
** bytes (the high byte of a two-byte pointer tells program memory, 0x80,
** from data memory, 0 or the bank bits), one byte of an initialiser in
** program memory, the copy loop through FSR1 of the enhanced mid-range
** cores, and the test for operands whose value the linker settles.  Every
** text goes through the template expander (cgseq.h), which fills in the
** operands, registers, byte selectors, labels and escapes for the node
** each text names; these helpers choose texts and never expand escapes.
**
** Module state: gNyx1xHelp (the copy-loop counter); nyx1x_helpReset.
*/
#ifndef ORVIK_CG_NYX1X_CODEHELP_H
#define ORVIK_CG_NYX1X_CODEHELP_H

#include <cstdint>

struct Node;

/* Access forms of an operand, as the escapes pass them: a named register,
** indirect through an FSR plus an offset, indirect at offset 0
** (sequential or fixed). */
enum : uint32_t { NYX1X_AF_DIRECT = 1, NYX1X_AF_OFFSET = 2, NYX1X_AF_SEQUENTIAL = 3, NYX1X_AF_FIXED = 4 };

struct Nyx1xHelpState {
  uint32_t copyLoops;   /* the copy-loop counter: the escapes advance and name it */
};
extern Nyx1xHelpState gNyx1xHelp;
void nyx1x_helpReset(void);

/* `=` (destination the left operand, source the right) or INITOP (the node
** is the destination, its left operand the source; written as "retlw"
** bytes) of a pointer; type is the destination's access form, kind the
** source's.  Conversions on the source are skipped.  A form outside 1-4
** writes nothing. */
void emitPtrStore(Node *node, uint32_t match, uint32_t type, uint32_t kind);
/* Into W, the high byte of the one-byte pointer `node` widened to two
** bytes: its bank pair (a null data pointer keeps 0) or 0x80 for program
** memory; nothing for a pointer that reaches both. */
void emitPtrHighByte(Node *node, uint32_t match);
/* Byte `byte` of an initialiser in a program-memory psect: a "db" in the
** EEPROM data psect, else a "retlw"; a tree other than a constant is
** selected first (712 when it cannot be). */
void emitInitByte(Node *tree, uint32_t byte);
/* Enhanced mid-range: countBytes (1, else 2) of count bytes copied from
** the source's FSR to the destination's pointer pair, through FSR1, which
** is exchanged with the pair and restored afterwards. */
void emitBlockCopy(Node *node, uint32_t match, Node *source, Node *destination, Node *count, uint32_t countBytes);
/* Whether match `match` of the node (treeIsLinkConst: the tree's last
** match) yields a value the linker knows: an address, a constant or an
** expression of them, taken in no temporary. */
int operandIsLinkConst(Node *node, uint32_t match);
int treeIsLinkConst(Node *tree);

#endif
