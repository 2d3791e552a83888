// Function records: each function's statement trees in reading order.
#include "func.h"

#include <cstdlib>

#include "alert.h"
#include "fold.h"
#include "optim.h"
#include "sym.h"
#include "trees.h"
#include "vector.h"

FuncState gFunc;

void func_reset(void) { gFunc = FuncState{}; }

FuncRec *new_func(Symbol *fn) {
  FuncRec *f = (FuncRec *)calloc(1, sizeof *f);
  if (f == nullptr) alert_fatal(296);
  f->f_sym = fn;
  f->f_stmts = vec_new_func(__FILE__, __LINE__);
  fn->s_func = f;
  if (gFunc.funcs == nullptr) gFunc.funcs = vec_new_func(__FILE__, __LINE__);
  vec_add(gFunc.funcs, f);
  return f;
}

void func_addStatementSeq(FuncRec *f, Vector *seq) {
  Node *tree = seqToTree(seq);
  for (uint32_t i = 0; i < vec_size(seq); i++) freeNode((Node *)vec_elementAt(seq, i));
  vec_destroy(seq);
  /* Stored folded and simplified. */
  tree = treeOptimize(treeExpandPass(tree));
  if (tree != nullptr) vec_add(f->f_stmts, tree);
}
