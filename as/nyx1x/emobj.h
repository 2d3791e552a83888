/*
** emobj (NYX12/NYX14): the instruction encoder.  Turns one op of a psect's
** list into instruction words and data through the value emitter
** (code_emit_value), with relocations for the parts the linker completes
** and the operand checks that can be made at once.
**
** The encoder reads the selected device (util.h), the driver settings and
** the layout's marks on the ops (code.h): every op takes exactly the words
** the layout gave it, and a difference is message 840 at the next op.
**
** In listing mode the same encoding feeds the listing: the op's address
** (or an equate's value) becomes the line's address, the value emitter
** queues each word for the line instead of writing it, a DS or ORG starts
** a further IDENT in the relocatable listing, and no range check, COND_EXPR
** or phase check is made.
**
** Module state (EmobjState): the operand saved for the listing's value
** column; emobj_reset.
*/
#ifndef ORVIK_AS_NYX1X_EMOBJ_H
#define ORVIK_AS_NYX1X_EMOBJ_H

#include <cstdint>

#include "expr.h"

struct AsmValue;
struct AsmSymbol;
struct OpNode;

/* Opcodes indexed by sub-operation, one column per core: X(subop, name,
** NYX12, NYX12E, NYX12IE, NYX14, NYX14E, NYX14EX); -1 where the core lacks
** the instruction. */
#define NYX1X_OPCODES(X)                                                  \
  X(0, CLRW, 0x040, 0x040, 0x040, 0x0103, 0x0103, 0x0103)                 \
  X(1, CLRWDT, 0x004, 0x004, 0x004, 0x0064, 0x0064, 0x0064)               \
  X(2, NOP, 0x000, 0x000, 0x000, 0x0000, 0x0000, 0x0000)                  \
  X(3, OPTION, 0x002, 0x002, 0x002, -1, -1, -1)                           \
  X(4, SLEEP, 0x003, 0x003, 0x003, 0x0063, 0x0063, 0x0063)                \
  X(5, RETFIE, -1, -1, 0x01F, 0x0009, 0x0009, 0x0009)                     \
  X(6, RETURN, -1, -1, 0x01E, 0x0008, 0x0008, 0x0008)                     \
  X(7, ADDLW, -1, -1, -1, 0x3E00, 0x3E00, 0x3E00)                         \
  X(8, SUBLW, -1, -1, -1, 0x3C00, 0x3C00, 0x3C00)                         \
  X(9, ANDLW, 0xE00, 0xE00, 0xE00, 0x3900, 0x3900, 0x3900)                \
  X(10, IORLW, 0xD00, 0xD00, 0xD00, 0x3800, 0x3800, 0x3800)               \
  X(11, MOVLW, 0xC00, 0xC00, 0xC00, 0x3000, 0x3000, 0x3000)               \
  X(12, XORLW, 0xF00, 0xF00, 0xF00, 0x3A00, 0x3A00, 0x3A00)               \
  X(13, RETLW, 0x800, 0x800, 0x800, 0x3400, 0x3400, 0x3400)               \
  X(15, MOVLB, -1, 0x010, 0x010, -1, 0x0020, 0x0140)                      \
  X(18, ASRF, -1, -1, -1, -1, 0x3700, 0x3700)                             \
  X(19, LSLF, -1, -1, -1, -1, 0x3500, 0x3500)                             \
  X(20, LSRF, -1, -1, -1, -1, 0x3600, 0x3600)                             \
  X(22, MOVLP, -1, -1, -1, -1, 0x3180, 0x3180)                            \
  X(23, BRA, -1, -1, -1, -1, 0x3200, 0x3200)                              \
  X(24, BRW, -1, -1, -1, -1, 0x000B, 0x000B)                              \
  X(25, CALLW, -1, -1, -1, -1, 0x000A, 0x000A)                            \
  X(26, RESET, -1, -1, -1, -1, 0x0001, 0x0001)                            \
  X(27, ADDFSR, -1, -1, -1, -1, 0x3100, 0x3100)                           \
  X(28, MOVIW, -1, -1, -1, -1, 0x0010, 0x0010)                            \
  X(29, MOVWI, -1, -1, -1, -1, 0x0018, 0x0018)

struct EmobjState {
  AsmValue saved;     /* the listing's value column */
  int savedValid;
};
extern EmobjState gEmobj;

void emobj_reset(void);

/* The table word of a sub-operation on the selected core, or -1. */
int32_t emobj_opcode(uint32_t subop);
/* Resolves symbols defined by other values, recursively, and folds. */
void encode_resolveValue(AsmValue *v);
/* The page-selection sequence for a target address value. */
void encode_pageSel(const AsmValue *target);
/* Keeps a copy of the value for the listing's value column. */
void encode_saveOperand(const AsmValue *v);

#endif
