// nodes: NYX18 node-list helpers (see nodes.h).
#include "nodes.h"

#include "astarget.h"
#include "list.h"
#include "sym.h"
#include "vector.h"

OpNode *branchTarget(const OpNode *n) {
  if (n == nullptr) return nullptr;
  switch (n->op_type) {
  case TK_GOTO: case TK_BRA: case TK_RCALL: case TK_BCOND: case TK_CALL: {
    const AsmValue *v = &n->op_1.value;
    // An operand that is not a plain symbol, such as a number or an expression, has no target node
    // here, so callers must handle null even for a branch.
    if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return nullptr;
    return v->v_base->s_label;
  }
  default:
    return nullptr;
  }
}

void markNew(OpNode *label) {
  // A count above zero is left alone; only an unreferenced label is raised to 1.
  if (label->op_label != nullptr && label->op_label->s_refcount == 0) label->op_label->s_refcount = 1;
  label->op_flags |= OP_REACHED;
}

OpNode *nodes_findBackward(OpNode *from, uint32_t type, const OpNode *limit) {
  for (OpNode *n = from->op_prev; n != nullptr && n->op_type != 0; n = n->op_prev) {
    // The type is tested before the limit, so the limit node itself can still be the match. The
    // search starts at the node before from, and a node of type 0 ends it.
    if (n->op_type == type) return n;
    if (n == limit) return nullptr;
  }
  return nullptr;
}

void nodes_moveRun(OpNode *a, OpNode *b, OpNode *c) {
  // All three neighbours must exist, as they are written through below. With A B C D E, moving
  // B..C after D gives A D B C E.
  OpNode *x = a->op_prev, *y = b->op_next, *z = c->op_next;
  if (b == c) return;
  // Cut a..b out: x now meets y.
  x->op_next = y;
  y->op_prev = x;
  // Link a..b between c and z.
  c->op_next = a;
  a->op_prev = c;
  b->op_next = z;
  z->op_prev = b;
}

OpNode *nodes_make(uint32_t type, uint16_t opcode) {
  OpNode *n = op_alloc();
  n->op_type = type;
  n->op_subop = opcode;
  n->op_flags = OP_REACHED;
  return n;
}

OpNode *nodes_makeTransfer(uint32_t type, uint16_t opcode, OpNode *label) {
  OpNode *n = nodes_make(type, opcode);
  n->op_1.kind = OK_ADDRESS;
  expr_setSymbol(&n->op_1.value, label->op_label, 0);
  // The new reference is counted on the symbol and also recorded in the label's user list, so the
  // two stay in step.
  label->op_label->s_refcount++;
  label_addUser(n, label);
  return n;
}

int nodes_isSkip(const OpNode *n) {
  return n != nullptr && (n->op_type == TK_BITSKIP || n->op_type == TK_DECSKIP || n->op_type == TK_CMPSKIP);
}

int nodes_isInsn(const OpNode *n) {
  return n != nullptr && n->op_type != 0 && n->op_type != OPT_LABEL && n->op_type != OPT_TLABEL &&
         n->op_type != TK_EQU && n->op_type != TK_SET && !(n->op_flags & OP_SKIPPED);
}

OpNode *nodes_nextInsn(OpNode *n) {
  while (n != nullptr && n->op_type != 0 && !nodes_isInsn(n)) n = n->op_next;
  // A node that is already an instruction is returned itself; pass its op_next to move on.
  return n != nullptr && n->op_type != 0 ? n : nullptr;
}
