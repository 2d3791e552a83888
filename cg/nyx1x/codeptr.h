/*
** codeptr: the NYX12/NYX14 pointer classes.  After the points-to graph
** is built every pointer's record is turned into its target flags (what
** it may reach: banks, common memory, program memory, EEPROM, functions,
** frames of reentrant functions), its size (one byte: an offset whose bank
** the bank code selects; or two bytes) and its pointer kind (the row of
** the shared pointer-kind table).  Pointers declared to __ram or __rom
** are checked against what they reach (1513).
**
** pointSize, pointPtrId, ptr_checkRomRam and mach_codePtrSize are the
** target services of pro/target.h; the rest is declared here.
**
** Module state: none; the placeholders the records name are spaces.cpp's.
*/
#ifndef ORVIK_CG_NYX1X_CODEPTR_H
#define ORVIK_CG_NYX1X_CODEPTR_H

#include <cstdint>

struct Node;
struct PointNode;
struct Symbol;

/* Pointer-target flag ids (tables.cpp's names); bank flags follow them. */
enum : uint32_t {
  NYX1X_PF_ANYBANK = 1, NYX1X_PF_CODEM, NYX1X_PF_EEPROM, NYX1X_PF_WARNED, NYX1X_PF_NULL, NYX1X_PF_ABSCONST,
  NYX1X_PF_SECCONST, NYX1X_PF_STACKVAR, NYX1X_PF_INSTRINVAR, NYX1X_PF_FUNC, NYX1X_PF_FAR, NYX1X_PF_COMMON,
  NYX1X_PF_LINEAR, NYX1X_PF_ROMTARGET, NYX1X_PF_RAMTARGET
};

/* Pointer kinds (rows of the shared pointer-kind table). */
enum : uint32_t {
  NYX1X_PK_PLAIN1 = 1, NYX1X_PK_PLAIN2 = 2, NYX1X_PK_BANK0 = 4, NYX1X_PK_BASELINE0 = 20, NYX1X_PK_ROM8 = 24,
  NYX1X_PK_ROM16 = 25, NYX1X_PK_MIXED = 26, NYX1X_PK_FUNC8 = 27, NYX1X_PK_EEPROM = 28, NYX1X_PK_FUNC16 = 37,
  NYX1X_PK_RAM16 = 39
};

/* s_track mark of a pointer that may reach a volatile object. */
enum : uint64_t { NYX1X_ST_VOLTARGET = 0x200000 };

/* Fills the record's flags from its targets and answers the size, 1 or 2. */
uint32_t pointer_bank_class(PointNode *node);
/* The running size raised to the size of the tree's pointer, where the
** size can differ by tree: enhanced cores, minkvg, a minkvg function. */
uint32_t code_ptrTargetFlags(uint32_t size, Node *tree);
/* The size of a function pointer: a code address on the enhanced cores,
** else an index into the function-pointer table. */
uint32_t funcPtrSize(void);
/* A structure member whose outermost parent has a fixed address. */
int sym_isMemberOfAbsolute(Symbol *symbol);
/* The small-constant model: constants reached by one-byte pointers. */
int constDataIsSmall(void);

#endif
