/*
** code: the NYX18 target's placement hooks and data-object output.
**
** The shared allocator asks these hooks which spaces hold banked data,
** which space is the default, whether one space may nest in another and
** whether a space may hold a given object; the data writer calls the
** object primitives (labels, reservations, string bytes, absolute objects)
** to put each object into the assembly output.  The declarations the front
** end calls are in pro/target.h; this header adds what the target's own
** modules and the tests use besides.
**
** Module state: gCode (the banked-space list, the default space, the
** largest bank size and the current psect kind); code_reset.  gFarDataUsed
** is raised when the far space accepts an object.
*/
#ifndef ORVIK_CG_NYX18_CODE_H
#define ORVIK_CG_NYX18_CODE_H

#include <cstdint>

struct Symbol;
struct VarSpace;
struct Vector;

struct CodeState {
  Vector *bankSpaces;      /* the banked-space list, made on first use */
  Vector *defaultSpace;    /* the default data space chosen at set-up */
  uint32_t largestBank;    /* the largest bank size of the device */
  uint32_t psectKind;      /* kind of the psect output is in (1-38) */
};
extern CodeState gCode;
extern int gFarDataUsed;

void code_reset(void);

/* ---- Space hooks ---- */
/* The banked-space list; every call adds whatever space it misses. */
Vector *bankSpacesAll(void);
/* Adds space after `after` when `after` is listed and space is not. */
void bankSpacesAdd(VarSpace *after, VarSpace *space);
void bankSpacesRemove(VarSpace *space);
Vector *code_defaultSpace(void);
/* Spaces named "BIGRAM..." never nest. */
int spaceMayNest(VarSpace *a, VarSpace *b);
int sym_spaceAllowed(VarSpace *space, Symbol *symbol);
int spaceAcceptsObject(VarSpace *space, Symbol *symbol);
int space_notVornNamed(VarSpace *space, Symbol *symbol);
/* Larger spaces first; of equal sizes the later-created one. */
int spaceOrderCompare(const VarSpace *a, const VarSpace *b);

/* ---- Data objects ---- */
void emitObjectLabel(Symbol *object);
void emitSpace(uint32_t bytes);
void emitStringBytes(const unsigned char *bytes, uint32_t length);
void emitAbsObject(Symbol *object);
void reportAbsInit(Symbol *object);
uint32_t symSmallSize(Symbol *symbol);
int sym_inBigram(Symbol *symbol, VarSpace *space);
/* Whether a psect kind's contents are stored in program memory. */
int code_kindInRom(uint32_t kind);

#endif
