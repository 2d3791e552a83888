/*
** cond: conditional values out of expression trees before matching.
**
** Statement lowering passes every node of a kept statement through the
** target's register visitor (regAllocTree); on NYX18 that visitor removes
** conditional values.  A "?:", "&&" or "||" whose value is used becomes
** conditional jumps, labels and plain assignments appended to the
** statement list, and the place of the value then names the variable that
** receives it, so that the matcher never meets a conditional operator in
** value position.  An assignment of a conditional to a plain variable
** assigns the variable itself on both branches instead of a temporary;
** an argument's goes to a temporary, which the argument list stores.
** The visitor also moves into temporaries ahead of the statement what
** would lose its place otherwise: an argument that calls the function it
** is passed to (beyond the one that can go to the block first), and a
** byte returned in W whose value steps a variable with ++ or --.
**
** Module state: none; labels and temporaries come from the front end.
*/
#ifndef ORVIK_CG_NYX18_COND_H
#define ORVIK_CG_NYX18_COND_H

#include <cstdint>

struct Node;
struct Vector;

/* The node that takes node's place (node itself when nothing applies);
** statements made are appended to list.  Message 1096 (fatal) for an
** operand type qualified twice. */
Node *lowerCondOperands(Vector *list, Node *node);
/* op over dest and (cond ? a : b) as two branches, each applying op to
** exactly one of a and b: "$ cond L1; op(dest, b); $U L2; L1: op(dest, a);
** L2:".  For op ")" the branches return the value, and the label L2 is the
** replacement (not appended); otherwise L2 is appended and dest returned. */
Node *lowerQuest(uint32_t op, Node *dest, Node *cond, Node *a, Node *b, Vector *list);

#endif
