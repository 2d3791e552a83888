/*
** func: the function records.  For now a record keeps the function's
** statement trees as they were built, in order; the call graph and the
** per-function passes build on it later.
**
** Module state: gFunc (the list of function records); func_reset.
*/
#ifndef ORVIK_PRO_FUNC_H
#define ORVIK_PRO_FUNC_H

struct Symbol;
struct Vector;

struct FuncRec {
  Symbol *f_sym;
  Vector *f_stmts;  /* Node trees in reading order */
};

struct FuncState {
  Vector *funcs;    /* FuncRec, in the order their bodies began */
};
extern FuncState gFunc;

void func_reset(void);
FuncRec *new_func(Symbol *fn);
/* Builds the sequence into a tree and appends it; the sequence is freed. */
void func_addStatementSeq(FuncRec *f, Vector *seq);

#endif
