/*
** ptrsize: the sizes and kinds of NYX18 pointers.
**
** After points-to analysis every pointer gets the smallest size (1, 2 or 3
** bytes) and the pointer kind that cover all it may point at: RAM of one
** bank, the common bank, any bank, program memory, absolute or section
** constants, functions, far data, the stack.  Before the graph is complete
** pointers are taken as 3 bytes.  The module also answers the code and
** default pointer sizes, makes the pseudo-symbols that constant pointer
** values point at ("NULL", "DEFAULT", "ROM", "RAM"), and checks the
** __ram and __rom pointer qualifiers (1513).
**
** Module state: gPtrSize (the pseudo-symbols, made once; the target
** options that size pointers; the symbols already reported for address 0);
** ptrsize_reset.
*/
#ifndef ORVIK_CG_NYX18_PTRSIZE_H
#define ORVIK_CG_NYX18_PTRSIZE_H

#include <cstdint>

#include "types.h"

struct Node;
struct PointNode;
struct Symbol;
struct Type;
struct Vector;

/* Pointer-target flag ids (keep in step with the target's flag names). */
enum : uint32_t {
  PTRF_ANYBANK = 1, PTRF_CODEM, PTRF_EEPROM, PTRF_WARNED, PTRF_NULL, PTRF_ABSCONST, PTRF_SECCONST,
  PTRF_STACKVAR, PTRF_INSTRINVAR, PTRF_FUNC, PTRF_FAR, PTRF_ACCESS, PTRF_ROMTARGET, PTRF_RAMTARGET
};

/* Pointer-kind ids chosen here. */
enum : uint32_t {
  PK_ROM16 = 25, PK_ACCESS = 30, PK_SMALLCONST = 31, PK_ROM16W3 = 32, PK_ROM24 = 33,
  PK_MIXED16W3 = 34, PK_MIXED16 = 35, PK_MIXED24 = 36, PK_FUNC16 = 37, PK_FUNC24 = 38, PK_RAM = 39
};

struct PtrSizeState {
  Symbol *nullSym, *defaultSym, *romSym, *ramSym;
  uint32_t vornPtrSize;   /* the configured data pointer size of the Vorn modes */
  Vector *reported0;      /* targets already reported at address 0 (1413) */
};
extern PtrSizeState gPtrSize;
void ptrsize_reset(void);

/* The pointer-type test: the pointer type record's kind word is 0, as in
** every pointer type the type constructor makes. */
inline int ptr_typeTest(Type *pointer) {
  Type *u = typeUnqual(pointer);
  return u != nullptr && u->t_ptrkind == 0;
}
/* 3 in minkvg mode, else the active table-pointer width. */
uint32_t tblptrWidthForPredicates(void);
/* Reaches only RAM (far RAM only when allowFar). */
int ptr_isRamOnly(PointNode *node, int allowFar);
/* Reaches only program memory. */
int ptr_isRomOnly(PointNode *node);
/* A symbol the node's pointer may reach in program memory becomes const
** and is placed in the code space. */
void constTargetToRom(Symbol *symbol, Node *node);
int ptrNotBank0Ram(Node *node);

/* mach_codePtrSize, mach_ptrDefaultSize, pointSize, pointPtrId,
** pointTargetSymbol, nullTargetSymbol and ptr_checkRomRam are the target
** services of pro/target.h. */

#endif
