/*
** lower: bringing trees into the forms code selection accepts.
**
** treeLower rewrites the C-level forms inside one expression tree: three
** post-order walks (the mark of calls stored by ":=", the lowering visitor,
** the folding visitor) and then treeOptimize.  The lowering visitor turns
** sizeof into a constant, member access into address arithmetic (bit-fields
** through a BITFIELD over the access), a call into a CALL whose CALLARGS
** node holds one assignment per argument, the last argument first, and the
** two variadic built-ins into pointer arithmetic.
**
** lowerStmt splits one statement tree into simple statements appended to a
** list: control operators in statement position become conditional jumps
** and labels, comma and sequence lists separate statements, parts without
** effect are dropped, and increments inside an expression move out into
** statements of their own.  Every kept statement passes the target's
** register visitor (regAllocTree), the effect cache and lowerIncDec.
**
** Module state: gLower (the running argument offset of the call being
** lowered; a call's arguments are lowered before the call itself, so one
** offset is live at a time); lower_reset.
*/
#ifndef ORVIK_PRO_LOWER_H
#define ORVIK_PRO_LOWER_H

#include <cstdint>

struct Node;
struct Symbol;
struct Vector;

struct LowerState {
  uint32_t argOffset;   /* bytes of arguments placed in the callee's block */
};
extern LowerState gLower;

void lower_reset(void);

/* Consumes the tree; the lowered and simplified replacement (null for null). */
Node *treeLower(Node *tree);
/* Lowers one statement tree into list; 1 when a part without effect was
** dropped.  The tree is moved into the list or freed. */
int lowerStmt(Node *tree, Vector *list);
/* As lowerStmt; the tree's t_text goes to the first statement made, or to
** the last one of the list when none was made. */
int lowerStmtKeepText(Node *tree, Vector *list);

/* treeWalk visitors. */
Node *treeLowerVisitor(void *context, Node *node, int cond, int generated, int valueUsed);
Node *markStoredCall(void *context, Node *node, int cond, int generated, int valueUsed);
/* context: a LowerIncCtx. */
Node *lowerIncDec(void *context, Node *node, int cond, int generated, int valueUsed);

struct LowerIncCtx {
  Vector *list;
  uint32_t inserted;    /* statements put before the current one */
  Node *stmt;           /* the statement lowered, the list's last */
};

/* Distributes the argument tree args onto callargs, the CALLARGS of call. */
void lowerCallArgs(Node *call, Node *callargs, Node *args);
/* The assignment of one argument, put at the front of callargs' sequence. */
void argAssign(Node *callargs, Symbol *function, Node *argument);
/* A compound assignment to a boolean computed in the operand's type. */
Node *boolCompoundAssign(Node *node);
/* x op c for c a "&&" or "||" (op FORCE for a return value) as branches
** appended to statements; the result stands for the value. */
Node *lowerCondAssign(uint32_t op, Node *target, Node *condition, Vector *statements);

#endif
