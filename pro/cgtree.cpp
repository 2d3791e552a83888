/*
** cgtree: the answers of the tree passes both code generators give alike
** (target.h declares them; library orvik_cgout).
*/
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"

/* The operand class the folding steps order commutative operands by:
** through conversions that keep the class and do not widen, 12 for an
** address of an identifier, 0 for a constant, 1 for an operand used
** directly, 2 for an indexed register operand, else the operator's class
** bits. */
uint32_t treeOperandClass(Node *node) {
  Node *t = node;
  while (t != nullptr && t->t_op == O_CONV && t->t_left != nullptr && nodeSize(t) <= nodeSize(t->t_left) &&
         typeArith(t->t_type) == typeArith(t->t_left->t_type))
    t = t->t_left;
  if (t == nullptr) return 0;
  if (t->t_op == O_ADDR && t->t_left != nullptr && t->t_left->t_op == O_ID) return 12;
  if (dopetab[t->t_op] & 0x10) return 0;
  if (treeIsSimple(t)) return 1;
  if (t->t_op == O_STAR && t->t_left != nullptr && t->t_left->t_op == O_PLUS && t->t_left->t_left != nullptr &&
      t->t_left->t_left->t_op == O_REG && t->t_left->t_right != nullptr && t->t_left->t_right->t_op == O_CONST)
    return 2;
  return (uint32_t)(dopetab[t->t_op] & 0xF);
}

int predHookTrue(Node *node) {
  (void)node;
  return 1;
}

/* No register variables beyond those the allocator chooses itself. */
uint32_t regVarsHookNone(Symbol *variable, Bitset *allowed) {
  (void)variable, (void)allowed;
  return 0;
}
