// nodes: NYX18 node-list helpers (see nodes.h).
#include "nodes.h"

#include "astarget.h"
#include "list.h"
#include "sym.h"

OpNode *branchTarget(const OpNode *n) {
  if (n == nullptr) return nullptr;
  switch (n->op_type) {
  case TK_GOTO: case TK_BRA: case TK_RCALL: case TK_BCOND: case TK_CALL: {
    const AsmValue *v = &n->op_1.value;
    if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return nullptr;
    return v->v_base->s_label;
  }
  default:
    return nullptr;
  }
}

void markNew(OpNode *label) {
  if (label->op_label != nullptr && label->op_label->s_refcount == 0) label->op_label->s_refcount = 1;
  label->op_flags |= OP_REACHED;
}

OpNode *nodes_findBackward(OpNode *from, uint32_t type, const OpNode *limit) {
  for (OpNode *n = from->op_prev; n != nullptr && n->op_type != 0; n = n->op_prev) {
    if (n->op_type == type) return n;
    if (n == limit) return nullptr;
  }
  return nullptr;
}

void nodes_moveRun(OpNode *a, OpNode *b, OpNode *c) {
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
