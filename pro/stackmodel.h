/*
** stackmodel: stack models and frames.  A function's autos, parameters and
** temporaries live either in a frame at a fixed address (the compiled
** model) or on the software stack (the reentrant model).  Fixed frames of
** functions that are never active at once share memory: a frame is placed
** above the frames of every function it calls, so frames of unrelated
** functions overlap.  This module decides which functions are reentrant or
** recursive, copies non-reentrant functions reached from several interrupt
** levels, recomputes parameter sizes and rebuilds the trees around that,
** places the fixed frames in the auto spaces and sums the stack totals.
**
** Module state: gStack (the stack base, the running hardware base, the
** usage of the previously placed root, the any-reentrant and
** any-duplicates flags); stackmodel_reset.
*/
#ifndef ORVIK_PRO_STACKMODEL_H
#define ORVIK_PRO_STACKMODEL_H

#include <cstdint>

struct CallUsage;
struct Symbol;
struct Type;
struct VarSpace;
struct Vector;

/* s_track marks of the stack handling. */
enum : uint64_t {
  ST_EXCLUDED = 0x800,        /* no frame of its own (builtins and the like) */
  ST_PLACED = 0x2000000,      /* frame placed in the current placement */
  ST_FRAMERESET = 0x8000000,  /* cleared when its frame is reset */
  ST_ADDRTAKEN = 0x100
};
/* s_flags of a per-level copy of a function. */
enum : uint64_t { SF_LEVELCOPY = 0x4000000 };

struct StackState {
  uint32_t stackBase;     /* sum of the placed levels' stack totals */
  uint32_t runBase;       /* running hardware base */
  Vector *baseUsage;      /* CallUsage of the root placed last, or null */
  int anyReentrant;       /* some function uses the reentrant model */
  int anyDuplicates;      /* some function was copied per level */
  int quiet;              /* warnings and errors are off while parameters are rebuilt */
  uint32_t callScan;      /* counts allocStackModel's call-arc walks (FuncRec.f_callscan) */
};
extern StackState gStack;

void stackmodel_reset(void);

/* The declaration's reentrancy through its type (a function, or the
** functions its pointers and structures lead to). */
void symMarkReentrant(Symbol *sym);
/* Tracking 0x4000 (0x80004000) on the function, its autos and parameters;
** true when a mark was newly set. */
int symSetReentrant(Symbol *sym);
int symSetRecursive(Symbol *sym);
/* Builds the call graph from the trees and decides reentrancy; true when a
** reentrancy mark changed. */
int allocStackModel(void);
/* Per-level copies of the listed functions (appended to the list and to
** the pass's function list); true when one was made. */
int dupFunctionsForLevels(Vector *list);
void reBuildParams(Vector *list);
void reBuildParamsEx(Vector *list, int keepTrees, int inRound);
/* The in-round part of a required parameter size: a function whose
** s_parmin changes during the allocation rounds is recompiled next round
** (not an internal one, nor one only declared with a prototype or without
** parameters). */
void stack_noteParminChange(Symbol *fn);
/* The whole rule of the parameter size a call requires (doubled: twice
** size, nothing for 0): a variadic function whose smallest size is not
** above it only raises s_parsize; any other takes size as its smallest
** size (noting a change in the rounds) and raises s_parsize to it.  The
** pointer form applies it, once completion is done, to every target whose
** parameter count the call's argument count matches (a variadic target:
** does not exceed).  The reader-time symSetParsize and callPtrSetParsize
** take these bodies. */
void stack_setParsize(Symbol *fn, uint32_t size, int doubled);
void stack_callPtrSetParsize(struct Node *call, uint32_t size);
void computeStackTotals(void);
void func_placeFrame(Symbol *root);
void checkStackFrames(Symbol *fn, uint32_t depth);
/* The first usage record of fn whose space fits size bytes (type's size
** when a type is given), or null. */
VarSpace *frame_chooseSpace(Symbol *fn, uint32_t size, Type *type, uint32_t flagMask, VarSpace *preferred);
CallUsage *call_usageFor(Symbol *fn, VarSpace *space);
int space_hasRoom(VarSpace *space, uint32_t bytes);
void syms_refreshUseMarks(Symbol *fn);
/* The end of a usage record: base plus params, temps and vars. */
uint32_t usage_end(const CallUsage *u);

#endif
