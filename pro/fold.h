/*
** fold: the local rewrites of single nodes that the reader and the tree
** optimiser build on.  convFold folds or moves a conversion; the visitor
** treeFoldVisitor folds an operator over constant operands (treeExpandPass
** runs it over a whole tree); the rest are the optimiser's algebraic
** building blocks: linear terms of a sum, scaling, strength reduction by
** powers of two, the normalising pre-pass, regrouping of associative chains,
** negation of conditions and replacement of a node by a constant.
**
** Each takes a node and returns the node to use in its place, freeing what
** it drops; every change sets the tree-change flag (gTrees.changed).
** Constants fold in wrapping two's-complement arithmetic: the most negative
** value divided by -1 is itself and its remainder 0.  767 and 768 are only
** made pending (gOptim.deferred, optim.h); 743 and 752 are given at once.
**
** Module state: gFold (the term list of collectLinearTerms and its sequence
** counter); fold_reset.
*/
#ifndef ORVIK_PRO_FOLD_H
#define ORVIK_PRO_FOLD_H

#include <cstdint>

struct Node;
struct Vector;

struct FoldState {
  Vector *terms;    /* TermRec pointers (treeswalk.h), made on first use */
  uint32_t termSeq; /* collection order over the run */
};
extern FoldState gFold;

void fold_reset(void);

Node *convFold(Node *cv);
Node *treeFoldVisitor(void *context, Node *node, int cond, int generated, int valueUsed);
/* The folding visitor over the whole tree, post-order; null for null. */
Node *treeExpandPass(Node *tree);
/* Appends the terms of tree times coefficient to gFold.terms; the nodes it
** decomposes are freed. */
void collectLinearTerms(Node *tree, int64_t coefficient);
/* Frees every term record and empties the list (not the trees). */
void fold_clearTerms(void);
Node *treeScale(Node *tree, int64_t factor);
Node *strengthReduce(Node *node);
Node *treePreNormalize(void *context, Node *node, int cond, int generated, int valueUsed);
Node *treeReassociate(Node *node);
/* The operand of the "!" node, negated; the "!" node itself when it stays. */
Node *treeNegateCond(Node *notNode);
/* A constant of the node's type; operands with effects kept in front. */
Node *replaceByConst(Node *node, int64_t value);

/* Helpers shared with the optimiser. */
Node *fold_belowConv(Node *tree);
int fold_runtimeFunction(void);
int32_t fold_warnLevel(void);

#endif
