/*
** optim: the tree optimiser.  treeOptimize rewrites a whole tree bottom-up
** to a fixed point (at most 9 rounds, each a post-order walk with the
** per-node visitor treeSimplify, a round repeated while it changed the
** tree) after one normalising pre-pass; it then reports the one deferred
** message a rule recorded and applies the statement-level rules on the
** root (a conditional jump on a constant, the store of 0 or all ones into a
** bit-field).  treeSimplify tries its rules in a fixed order: folding,
** identities, sequence hoisting, canonical operand order, operand
** narrowing, the comparison rules, reassociation of sums and then, by one
** dispatch on the operator, the operator's own rules.  General rules select
** nodes by the operator's attribute word before looking at operands.
**
** Rules call treeOptimize again; a deferred message is cleared only on the
** outermost entry, so an inner call's message may be reported again by the
** outer call, where the once-per-position rule of the messages drops it.
**
** Module state: gOptim (nesting depth, the deferred message and the
** visitor's end-of-visit mark);
** optim_reset.
*/
#ifndef ORVIK_PRO_OPTIM_H
#define ORVIK_PRO_OPTIM_H

#include <cstdint>

struct Node;

struct OptimState {
  uint32_t depth;     /* nesting of treeOptimize calls */
  uint32_t deferred;  /* message reported when treeOptimize returns, or 0 */
  uint8_t ended;      /* the rule just tried ends the visit of its node */
};
extern OptimState gOptim;

void optim_reset(void);

/* Consumes the tree; returns its replacement (null for null), carrying the
** root's t_text. */
Node *treeOptimize(Node *tree);
Node *treeSimplify(void *context, Node *node, int cond, int generated, int valueUsed);
Node *replaceByZero(Node *node);
/* -O above 1, or the reentrant model, or a reentrant current function. */
int optimisingContext(void);
/* Speed or space selected with -O above 1, or reentrancy as above. */
int tunedContext(void);

#endif
