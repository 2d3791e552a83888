/*
** codeptr: the hand-written move sequences of NYX18 code selection.
**
** Pointer assignments and initialisations between pointers of different
** sizes and kinds, pointer stores into stack-relative places and forced
** registers, the in-place shift of a byte by a constant, the load of a
** constant into a register and the one-bit rotation of a stack-relative
** operand.  Each composes template texts and expands them for the node and
** match, so that operand names, banks and suffixes come from the expander.
**
** Widening a pointer fills its upper bytes by what the source may point
** at: that is the source's pointer class (ptrClassOf).
**
** Module state: none.
*/
#ifndef ORVIK_CG_NYX18_CODEPTR_H
#define ORVIK_CG_NYX18_CODEPTR_H

#include <cstdint>

struct Node;

/* Pointer classes, tested in this order (keep in step with ptrClassOf). */
enum PtrClass : uint32_t {
  PC_OTHER = 0,      /* none of the below: nothing is widened */
  PC_NULL2 = 1,      /* null pointer of 2 bytes */
  PC_NULL3 = 2,      /* null pointer of 3 bytes */
  PC_BANK0 = 3,      /* 1 byte into bank 0 */
  PC_SMALLCONST = 4, /* 1 byte into the small constants */
  PC_RAM2 = 5,       /* 2 bytes of RAM */
  PC_ROM2 = 6,       /* 2 bytes of program memory */
  PC_MIXED2 = 7,     /* 2 bytes of RAM or program memory */
  PC_ROM3 = 8,       /* 3 bytes of program memory */
  PC_ANY3 = 9,       /* any other 3-byte pointer */
  PC_FUNC2 = 10,     /* function pointer of 2 bytes */
  PC_FUNC3 = 11,     /* function pointer of 3 bytes */
  PC_INT1 = 12,      /* integers of 1, 2 and 3 bytes */
  PC_INT2 = 13,
  PC_INT3 = 14
};

uint32_t ptrClassOf(Node *value);
/* A node of a function-pointer kind (classes 10 and 11 before the size). */
int ptr_isFuncPointerNode(Node *value);

/* E100 (constant 0) and E101 (constant 1): `=` or INITOP of a pointer. */
void emitPtrAssign(Node *node, uint32_t match, int constant);
/* E102 and E103: `=` into a stack-relative place, or `)` from one. */
void emitPtrStore(Node *node, uint32_t match, int constant);
/* E16 and E26: `=<<` or `=>>` of one byte by a constant; operand is the
** template text naming it ("(L)E2L" direct, "indf~GL" indirect). */
void emitByteShift(Node *node, uint32_t match, const char *operand);
/* E121: 'Push' of a pointer argument narrower than its parameter, the
** argument in prodl (prodh); in codeptrpush.cpp. */
void emitPtrPush(Node *node, uint32_t match);
/* E110: a CONST into its allocated register.  A size of 5 to 7 or above 8
** is fatal: the free text, no output left, status 1. */
void emitConstLoad(Node *node, uint32_t match);
/* E111: rotation of a stack-relative operand by one bit. */
void emitRotateStack(Node *node, uint32_t match);
/* The template text applying instruction (e.g. "\tclrf ") to byte k of the
** node's allocated register; valid until the next call. */
const char *constByteOperand(const char *instruction, Node *node, uint32_t match, uint32_t k);

#endif
