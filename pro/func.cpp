// Function records: each function's trees, blocks and working sets.
#include "func.h"

#include <cstdlib>

#include "alert.h"
#include "bitset.h"
#include "callgraph.h"
#include "config.h"
#include "dag.h"
#include "fold.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "matrix.h"
#include "optim.h"
#include "sym.h"
#include "trees.h"
#include "types.h"
#include "zeldebug.h"
#include "treeswalk.h"
#include "vector.h"
#include "zassert.h"

// Keeps one record per function and turns the statements read into lowered ones. new_func makes
// the record and enters it in gFunc.funcs; statements then arrive as a node sequence or a tree,
// and both end in func_addStatementTree, which appends to f_stmts and adds a flat node list to
// f_seqs for each new statement, so the two lists run in step. Variadic functions that are not
// reentrant also keep unlowered copies in f_vasource, from which func_relowerVariadic rebuilds
// both lists if the function turns reentrant. The remaining functions set the source position,
// filter level masks and save reference counts.
FuncState gFunc;

void func_reset(void) { gFunc = FuncState{}; }

// Must run while an interrupt level is being walked, as gInt.intlevel is recorded both in the
// record and as the symbol's creation level. The record starts zeroed, so f_entry and f_vasource
// are null until first used; a failed allocation is fatal.
FuncRec *new_func(Symbol *fn) {
  if (gSym.pointGraphCompleted) alert_printf("Internal error - new_func() found pointGraphCompleted");
  FuncRec *f = (FuncRec *)calloc(1, sizeof *f);
  if (f == nullptr) alert_fatal(296);
  f->f_seqs = vec_new();
  f->f_regcands = vec_new();
  f->f_regchosen = vec_new();
  f->f_blocks = vec_new();
  f->f_funcsym = fn;
  f->f_flow = dag_newUniverse(nullptr);
  f->f_mat1 = matrix_new(1);
  f->f_labelblk = matrix_new(1);
  f->f_mat3 = matrix_new(3);
  // Linked before CallGraph and int_addFunc run, so the record can be reached from the symbol by
  // then.
  fn->s_func = f;
  f->f_regs = bitset_new();
  f->f_blkregs = bitset_new();
  bitset_destroy(fn->s_regsused);
  fn->s_regsused = bitset_new();
  f->f_locals = vec_new();
  f->f_decllevels = gInt.declLevels;
  /* The runtime's own sources are not the program's: no line information
  ** ties their code to source lines. */
  f->f_lineinfo = !(fn->s_flags & SF_RUNTIME);
  fn->s_libnum = nextLibNum();
  f->f_stmts = vec_new();
  CallGraph(fn);
  DB_ASSERT(gInt.intlevel != 0);
  // Interrupt functions and global functions named in gCg.asmCalled are entered here, since they
  // can be started without a call in the program's trees.
  if (int_isISR(fn) ||
      (fn->s_storage == GLOBVAR && gCg.asmCalled != nullptr && hash_haskey(gCg.asmCalled, fn->s_basename)))
    int_addFunc(fn);
  f->f_levels = (uint16_t)(f->f_levels | gInt.intlevel);
  fn->s_createlevel = (uint16_t)gInt.intlevel;
  f->f_trees = vec_new();
  if (gFunc.funcs == nullptr) gFunc.funcs = vec_new();
  vec_add(gFunc.funcs, f);
  return f;
}

// The first tree must be the entry label; it goes to f_entry and not into f_trees, which holds
// what follows it.
void func_appendTree(FuncRec *f, Node *tree) {
  if (f->f_entry == nullptr) {
    DB_ASSERT(tree->t_op == O_LABEL && vec_size(f->f_trees) == 0);
    f->f_entry = tree;
    return;
  }
  vec_add(f->f_trees, tree);
}

// Leaves the position alone when the function has no record, no block or an empty first block.
void func_setPosToStart(Symbol *fn) {
  FuncRec *f = fn->s_func;
  if (f == nullptr || vec_size(f->f_blocks) == 0) return;
  Block *b = (Block *)vec_elementAt(f->f_blocks, 0);
  if (b == nullptr || vec_size(b->b_stmts) == 0) return;
  nodeSetCurrentPos((Node *)vec_elementAt(b->b_stmts, 0));
}

// Bits above the low eight pass unchanged; the low eight pass only where the function's
// f_decllevels has them too. A mask of 0x103 with f_decllevels 0x01 gives 0x101, and without a
// record 0x100.
uint32_t func_testFlags(Symbol *fn, uint32_t mask) {
  uint32_t declared = fn->s_func != nullptr ? fn->s_func->f_decllevels : 0;
  return (mask & ~0xFFu) | (mask & declared & 0xFFu);
}

void func_snapshotRefs(Vector *list) {
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(list, i);
    Vector *locals[2] = {fn->s_paramlist, fn->s_autolist};
    for (Vector *v : locals)
      for (uint32_t k = 0; k < vec_size(v); k++) {
        Symbol *s = (Symbol *)vec_elementAt(v, k);
        s->s_savedrefs = s->s_refcount;
        if (s->s_refcount != 0) s->s_track |= ST_INMEM;
        // Added to the running total, which is not cleared here.
        fn->s_localrefs += s->s_refcount;
      }
  }
}

/* Collects a lowered statement's nodes in prefix order (walk order 140:
** node, left operand, then sequence and right operand), the form the trees
** are rebuilt from.  A direct call of a function declared without a
** prototype has its callee node marked 0x800000. */
static Node *fn_collectNode(void *context, Node *n, int cond, int generated, int valueUsed) {
  (void)cond, (void)generated, (void)valueUsed;
  if (n->t_op == O_CALL && n->t_left != nullptr && n->t_left->t_op == O_ID && n->t_left->t_sym != nullptr &&
      gLex.callNames != nullptr && hash_haskey(gLex.callNames, symCallName(n->t_left->t_sym)))
    n->t_left->t_flag |= 0x800000;
  vec_add((Vector *)context, n);
  return n;
}

// Takes over the sequence: its nodes and the vector are freed, so the caller must not use them
// afterwards.
void func_addStatementSeq(FuncRec *f, Vector *seq) {
  Node *tree = seqToTree(seq);
  if (tree != nullptr) {
    tree->t_text = gTrees.curText;
    // Cleared so that the text goes to one statement only. When the sequence yields no tree, it
    // stays pending for the next.
    gTrees.curText = nullptr;
  }
  for (uint32_t i = 0; i < vec_size(seq); i++) freeNode((Node *)vec_elementAt(seq, i));
  vec_destroy(seq);
  func_addStatementTree(f, tree);
}

void func_addStatementTree(FuncRec *f, Node *tree) {
  if (tree == nullptr) return;
  /* Lowered into the function's statement list, so that a statement that
  ** yields nothing leaves its annotation on the one before it. */
  Symbol *fn = f->f_funcsym;
  if (fn != nullptr && !(fn->s_track & ST_REENTRANT) && typeIsVarargFunction(fn->s_type)) {
    if (f->f_vasource == nullptr) f->f_vasource = vec_new();
    // Copied before lowering, which works on the tree itself.
    vec_add(f->f_vasource, treeCopyNode(tree));
  }
  // One tree may lower to no statement or to several, so the nodes are collected for everything
  // added from this index on.
  uint32_t n = vec_size(f->f_stmts);
  lowerStmtKeepText(treeLower(tree), f->f_stmts);
  if (fn != nullptr) f->f_readtemps = fn->s_tempcount;
  for (uint32_t i = n; i < vec_size(f->f_stmts); i++) {
    Vector *nodes = vec_new();
    treeWalk(140, nodes, (Node *)vec_elementAt(f->f_stmts, i), fn_collectNode, 0, 0, 0);
    vec_add(f->f_seqs, nodes);
  }
}

// Does nothing unless copies were kept, the function has s_vastart set and it is now reentrant. A
// second call finds f_vasource null and returns.
void func_relowerVariadic(FuncRec *f) {
  Symbol *fn = f->f_funcsym;
  Vector *src = f->f_vasource;
  if (src == nullptr || !fn->s_vastart || !(fn->s_track & ST_REENTRANT)) return;
  f->f_vasource = nullptr;
  f->f_stmts = vec_new();
  f->f_seqs = vec_new();
  Symbol *reading = gLex.curFunc;
  FuncRec *readingRec = gLex.funcRec;
  // Lowering must see this function as the current one, not the one being read; both values are
  // put back after the loop.
  gLex.curFunc = fn;
  gLex.funcRec = f;
  for (uint32_t i = 0; i < vec_size(src); i++) {
    func_addStatementTree(f, (Node *)vec_elementAt(src, i));
  }
  gLex.curFunc = reading;
  gLex.funcRec = readingRec;
  // Only the list is destroyed here, as the trees were handed to func_addStatementTree.
  vec_destroy(src);
}
