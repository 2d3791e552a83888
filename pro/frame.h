/*
** frame: the compiler's own symbols for the data of functions.
**
** Each function has a parameter block ("?" and its call name) and an auto
** block ("??" and its call name); function types without declared
** parameters (pointers to functions, absolute functions) get parameter
** symbols named "owner$index"; temporaries and anonymous locals are locals
** of their function; an "sp_" companion stands for what a pointer or a
** function result points to; one function symbol stands for each absolute
** call address.  The module also lays parameters out in their block (a
** compiled frame upwards from the block's offset, a reentrant one downwards
** from the target's frame base), finds the function a call goes to, and
** builds the trees that move a variable between memory and a register.
**
** Module state: gFrame (the temporaries of each function, the absolute
** functions by address, the free and held register sets, the functions
** whose parameter spaces changed); frame_reset.
*/
#ifndef ORVIK_PRO_FRAME_H
#define ORVIK_PRO_FRAME_H

#include <cstdint>

struct Bitset;
struct HashTable;
struct Matrix;
struct Node;
struct PointNode;
struct Symbol;
struct Type;
struct Vector;

struct FrameState {
  Matrix *temps;        /* (function, number) -> the temporary */
  HashTable *absFuncs;  /* call address -> its function symbol (128) */
  Bitset *regsFree;
  Bitset *regsHeld;
  Vector *spaceChanged; /* functions whose parameters moved to the block's space */
};
extern FrameState gFrame;

void frame_reset(void);

void symMakeFrameSyms(Symbol *fn);
void symEnsureFrameSyms(Symbol *fn);
Symbol *symParamBlock(Symbol *fn);
Symbol *symAutoBlock(Symbol *fn);
void symBuildParamList(Symbol *ptr);
void symMakeParamSyms(Symbol *fn);
void symParamListEnsure(Symbol *ptr);
Symbol *symNthParam(Symbol *sym, uint32_t index);
/* Registers or offsets for every parameter; the bytes laid out. */
uint32_t symLayoutParams(Symbol *fn);
Symbol *symPtrTargetSym(Symbol *sym);
Symbol *symNewAnon(Symbol *fn, Node *node, int keep);
/* The function's next temporary: the n-th of a run is the n-th of every run. */
Symbol *newTempVar(Symbol *fn, Node *node);
void initNodeTempVar(Symbol *temp, Symbol *fn, Node *node, int keep);
Symbol *absFunctionSymbol(uint64_t address, Type *type);
/* A function type's absolute function, else the target's pointer pseudo-target. */
Symbol *targetSymbolFor(uint64_t address, Type *type, Type *pointer, int nullOrDefault);
Symbol *callTargetSymbol(Node *callee);
/* The points-to node whose targets are the functions a call through the
** callee (a "*U" node) may reach, or null. */
PointNode *callPointerNode(const Node *callee);
/* Once the points-to graph is complete, the functions of the callee's type
** that a call through the pointer may reach become each other's aliases
** (s_aliases): they share one parameter block, so that the arguments the
** call stores are where every one of them reads its parameters.  Every
** call built through a pointer goes through here. */
void callTargetAliases(Node *callee);
/* reg = sym (EMPTY when sym is in reg already) and sym = reg. */
Node *symLoadTree(Symbol *sym, uint32_t reg);
Node *symStoreTree(Symbol *sym, uint32_t reg);

#endif
