/*
** optimwp: the whole-program tree passes.  Between reading and the
** per-function optimisation the whole-program pass and the stack-model build
** run these over the statement trees of all functions: the start-up
** assignment pass over main and the functions it calls first, the
** unused-variable pass (1090), reference counting, the parameter-corruption
** check (1481), the argument arcs (kind 2) of functions passed as
** arguments, the direct-call visitor that moves nested calls out of
** argument lists into temporaries, the re-lowering of a function's trees
** (759, 760), unused return values, and the record of function addresses
** stored into function pointers.
**
** Module state: gOptimWp (the function-address table, the isreached
** record and temporaries); optimwp_reset.
*/
#ifndef ORVIK_PRO_OPTIMWP_H
#define ORVIK_PRO_OPTIMWP_H

#include <cstdint>

struct CallRec;
struct FuncRec;
struct HashTable;
struct Matrix;
struct Node;
struct Symbol;
struct Vector;

struct OptimWpState {
  HashTable *funcAddrs;     /* function s_basename -> Vector of the pointers given its address */
  Symbol *reachedCaller;    /* the pair of the last successful reachability test */
  Symbol *reachedCallee;
  Matrix *reachedTemps;     /* (function, caller, callee, index) -> temporary */
};
extern OptimWpState gOptimWp;

void optimwp_reset(void);

/* 1 when the whole function was examined, 0 when it stopped early. */
int func_optimiseTrees(FuncRec *fp);
Node *assignFold(Node *tree, int start);
/* True when some symbol was found unused; objects: drop those from the list. */
int warnUnusedVars(Vector *list, int objects);
/* Whether optimisation lets an unreferenced variable go: speed or space
** above level 1, the reentrant stack model, or a reentrant owner.  The
** answer of cgnyx18's btemp_checkUse (target.h). */
int wpa_optimMayDrop(const Symbol *s);
Node *visit_countRefs(void *fn, Node *node, int cond, int generated, int valueUsed);
void func_checkParamCorruption(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
void func_addArgArcs(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
Node *visit_callArgs(void *fn, Node *node, int cond, int generated, int valueUsed);
/* F -> G as an argument arc, reversed when it would close a cycle. */
void addArgArc(Symbol *f, Symbol *g, uint32_t viaPointer);
Node *visit_directCall(void *fn, Node *node, int cond, int generated, int valueUsed);
void func_relowerTrees(FuncRec *fp);
void func_lowerReturns(FuncRec *fp, int force);
void funcAddrAssigned(Symbol *func, Symbol *pointerVar);

#endif
