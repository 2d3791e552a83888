/*
** treeswalk: walking expression trees and the read-only questions the
** passes ask about them.
**
** treeWalk runs a visitor over a tree in an order given as a small program
** of 3-bit steps, consumed from the least significant end: 4 visits the
** node, 2 walks its right side (the node sequence, then the right operand),
** 1 its left operand.  So 266 (0412) is post-order right to left, 84 (0124)
** pre-order and 98 (0142) right side, node, left.  A ";" node runs the three
** standard orders left first (273, 140, 161) so that a sequence keeps its
** order; its children still get the order the caller gave.  What the
** visitor returns takes the node's place; null stops that subtree.
**
** The queries change nothing but two caches in t_flag: treeEffects (0x1
** write, 0x2 volatile, 0x8 computed without effect) and treeOperandsOverlap
** (0x200 overlap, 0x400 disjoint).  Neither cache is ever invalidated: a
** rewrite that changes a node's operands makes a new node.
**
** Module state: gTreeWalk (the three symbol sets of treeOperandsOverlap,
** made on first use); treeswalk_reset.
*/
#ifndef ORVIK_PRO_TREESWALK_H
#define ORVIK_PRO_TREESWALK_H

#include <cstdint>

struct Node;
struct PointNode;
struct Ptrset;
struct Symbol;
struct Type;

/* The standard walking orders. */
enum { WALK_RNL = 98, WALK_POST = 266, WALK_PRE = 84 };

/* t_flag caches of the queries. */
enum : uint32_t {
  TF_WRITES = 0x1,
  TF_VOLATILE = 0x2,
  TF_NOEFFECT = 0x8,
  TF_OVERLAP = 0x200,
  TF_DISJOINT = 0x400,
  TF_GENERATED = 0x8000
};

typedef Node *(*TreeVisitor)(void *context, Node *node, int cond, int generated, int valueUsed);
typedef int (*TreePredicate)(Node *node, void *argument);

struct TreeWalkState {
  Ptrset *leftSyms, *rightSyms, *targets;
};
extern TreeWalkState gTreeWalk;

void treeswalk_reset(void);

Node *treeWalk(uint32_t order, void *context, Node *tree, TreeVisitor visitor, int cond, int generated, int valueUsed);
/* The first node, in the order node, sequence, right, left, the predicate accepts. */
Node *treeFind(Node *tree, void *argument, TreePredicate predicate);
int treeEqual(const Node *a, const Node *b);
/* 0x1 writes memory other than the current function's locals, 0x2 touches
** volatile memory; 4 for a LABEL.  Cached. */
uint32_t treeEffects(Node *tree);
/* Visitor of statement lowering: caches treeEffects of the target of every
** "++", "--", "=%", "=*", "=+", "=-" and "=/" that is not an ID, MEMBER or
** BITFIELD. */
Node *visit_effectsTargets(void *context, Node *node, int cond, int generated, int valueUsed);
/* Whether the two operands of a binary node may share memory.  Cached. */
int treeOperandsOverlap(Node *node);
int pointTargetsMeet(PointNode *a, uint32_t levelA, PointNode *b, uint32_t levelB);

/* Recognisers. */
int isBoolType(const Type *type);
int typeIsMinkvg(const Symbol *sym);
int callIsCounted(const Node *node);
int idRefersTo(const Node *node, const Symbol *sym);
int treeIsSimple(Node *tree);
int treeIsZeroConst(const Node *tree);
Node *treeConvOfId(Node *tree);
int treeCoversSize(const Node *tree, uint32_t n);
int treeSymHasFlag(const Node *node, uint64_t bits, int variadicOnly);
/* The const-qualified target written through a STAR, or null. */
Symbol *writesToConstTarget(const Node *node);
/* 1496 for arithmetic on a pointer to void, once per position. */
void checkVoidPtrArith(const Node *node);
void nodeSetCurrentPos(const Node *node);
uint32_t levelOfMask(uint32_t mask);

/* Values and ranges. */
uint64_t sizeValueMask(uint32_t size);
uint64_t typeValueMask(const Type *type);
uint64_t nodeValueMask(const Node *node);
int constFitsType(uint32_t op, int64_t value, const Node *node);
/* w for the top bit of a w-bit node, bit number + 1 for another power of
** two, else 0. */
uint32_t constBitNumber(int64_t value, const Node *node);
/* 1 the value is its low byte sign-extended, 2 zero-extended, 0 unknown. */
uint32_t treeByteExtension(const Node *tree);
/* Whether comparing tree with the CONST constant by op can go either way. */
int treeConvInfo(const Node *tree, const Node *constant, uint32_t op);
/* The values tree (a chain of conversions) can have, MIN and MAX: those of
** the innermost operand, or of the first narrowing conversion from the
** top; 0 when unknown (wider than the target's widest integer). */
int treeConvRange(const Node *tree, int64_t *lo, int64_t *hi);
Type *treePtrTargets(const Node *pointer, uint32_t arith);
Node *narrowUnsignedOperand(Node *tree);
Node *narrowOperandForTruncation(Node *tree);

/* Sort orders for vec_sort: the arguments point at the vector's elements,
** TermRec pointers for termOrder and Node pointers for argAssignOrder
** (argument assignments: those to memory first, an argument with a call
** leading them; those to registers last, one with a call after the rest). */
struct TermRec {
  Node *tree;
  int64_t coeff;
  uint32_t seq;
};
int termOrder(const void *a, const void *b);
int argAssignOrder(const void *a, const void *b);

#endif
