/*
** trees: the expression-tree nodes, the operator table and the node life
** cycle (free list, serial numbers, copies), tree building, and the node
** sequences of the intermediate code (seqToTree, readTreeRef,
** inline-assembly records).
**
** Every allocation, copy, free and in-place change of a node sets the
** tree-change flag (gTrees.changed); making a TYPE node leaves it as it was.
**
** Every interior node is made by buildtree (treesbuild.cpp): it types the
** node, carries points-to information up from the operands (adding arcs to
** the graph while it is built), checks calls and deprecated names, folds a
** constant condition, drops stores into variables found unused and replaces
** references to objects of known value (buildtreeIdStep).  It owns both
** operands: whatever is not part of its result is freed.  Until the call
** graph exists a call's target is the callee's own symbol, or for a call
** through a pointer the pointer's symbol (before completion) or its first
** function target, and a constant address calls the target's pseudo-object.
**
** Module state: gTrees (free list, serial counter, change flag, current
** source-text annotation, and the settings of the whole-program pass that
** tree building reads); trees_reset.
*/
#ifndef ORVIK_PRO_TREES_H
#define ORVIK_PRO_TREES_H

#include <cstdint>

struct Bitset;
struct IcodeReader;
struct PointNode;
struct Symbol;
struct Type;
struct Vector;

enum {
#define OP(n, text, name, attrs) O_##name = n,
#include "optable.h"
#undef OP
  O_COUNT
};
/* Entries 1 .. OP_TOKENS are intermediate-code tokens. */
enum { OP_TOKENS = 78 };

extern const char *const operatorNames[O_COUNT];
extern const uint64_t dopetab[O_COUNT];

enum : uint64_t {
  ARITY = 0xC, NULLARY = 0, UNARY = 4, BINARY = 8, RESW = 0xC,
  DOPTYPE = 0x30,
  NODEINUSE = 0x2000
};

/* Code selection (cgen): up to NODE_MATCHES matches, match 0 the operator
** row and each further one a chain row above it; per match the row, the
** register allocated for its result and for its second register, and the
** register holding its value.  The four sets belong to the node (freeNode
** releases them); t_goal is the goal of the last attempt that failed for
** want of registers. */
enum { NODE_MATCHES = 9 };

struct Node {
  /* The fields every walk and most visitors read come first, so that a
  ** node's first cache line serves them. */
  uint32_t t_op;
  uint32_t t_flag;
  Node *t_left;
  Node *t_right;
  Vector *t_seq;
  Type *t_type;          /* on the free list: the next free node */
  Symbol *t_sym;
  int64_t t_val;
  PointNode *t_point;
  /* The 32-bit fields side by side: a node is made for every operand of
  ** every statement, and padding between mixed widths would be paid in
  ** each of them. */
  uint32_t t_nmatch;
  uint32_t t_goal;
  uint32_t t_depth;
  uint32_t t_line;
  uint32_t t_plevel;
  /* Register numbers stay below TEMPREG plus the size of a statement's
  ** temporary area, far inside 16 bits: every node carries these arrays,
  ** matched or not, so their width is paid in each. */
  int16_t t_rows[NODE_MATCHES];
  uint16_t t_alloc[NODE_MATCHES];
  uint16_t t_ret[NODE_MATCHES];
  uint16_t t_alloc2[NODE_MATCHES];
  Bitset *t_used;      /* every register the subtree's code uses or destroys */
  Bitset *t_value;     /* the registers holding the subtree's value */
  Bitset *t_keep;      /* further registers the value depends on */
  Bitset *t_regvars;   /* registers of register variables read in the subtree */
  uint64_t t_switch;
  uint64_t t_serial;
  const char *t_file;
  const char *t_text;
  Symbol *t_funptr;
  double t_fval;
  const char *t_asm;
  Symbol *t_member;
  Node *t_partner;
};

struct TreesState {
  Node *freeList;
  uint64_t serial;
  uint8_t changed;
  const char *curText;   /* pending source-text annotation */
  /* Set by the whole-program pass. */
  uint32_t curLevel;     /* interrupt-level mask of the code built: 1 main line */
  uint8_t refCheck;      /* idNode reports locals used before given a value (1257) */
  uint8_t phase2Done;    /* objects never written read as their values */
  Vector **clearedList;  /* the allocation lists, matched against s_datalist */
  Vector **initList;
};
extern TreesState gTrees;

void trees_reset(void);
/* The operator of an intermediate-code token (1-78), or 0. */
uint32_t op_lookup(const char *token);
static inline uint64_t op_arity(uint32_t op) { return dopetab[op] & ARITY; }

Node *newNode(void);
Node *newTypeNode(Type *type);
Node *newLabelConst(int64_t label);
Node *newTypedConst(int64_t value, Type *type);
Node *nodeCopyShallow(const Node *n);
Node *treeCopyNode(const Node *n);
void freeNode(Node *n);
void freeTree(Node *n);
void freeNodePool(void);
uint32_t nodeSize(const Node *n);
uint32_t nodePtrTargetSize(const Node *n);  /* 1 for a node that is no pointer */
int nodeIsPointer(const Node *n);
int nodeIsStruct(const Node *n);            /* through array levels */
int nodeIsNull(const Node *n);              /* CONST 0 or no points-to node, of pointer type */

Node *buildtree(uint32_t op, Node *left, Node *right);
/* An ID of the symbol, or of its copy for the current level. */
Node *idNode(Symbol *sym);
/* A REG node of register reg, made as the ID node of sym. */
Node *regNode(Symbol *sym, int64_t reg);
/* The operand, or what replaces a reference to an object of known value. */
Node *buildtreeIdStep(Node *n);
/* tree converted to the type of like (a constant reduced in place). */
Node *makeConversion(Node *tree, Node *like);
/* Reduces the CONST c to like's type in place (751 when it overflows in a
** 3.2 text) and gives it that type. */
Type *constFitToType(Node *like, Node *c, int flag);

Node *seqToTree(Vector *seq);
Node *seqNextTree(Vector *seq);
Node *readTreeRef(IcodeReader *reader);
Node *readAsmRecord(IcodeReader *reader);
void asmSymbolRef(const char *name);
void emitAsmText(const Node *node);
/* The node comes from an intermediate-code file of version 3.2. */
int nodeFromVersion32(const Node *node);

/* The current tree readTreeRef paths start from (rewrite texts). */
extern Node *gTreeRefCurrent;

#endif
