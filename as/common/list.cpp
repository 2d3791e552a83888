// list: instruction nodes and per-psect lists (see list.h).
#include "list.h"

#include "freecache.h"
#include "sym.h"
#include "vector.h"

ListState gList;

void list_reset(void) {
  if (gList.lists != nullptr) vec_destroy(gList.lists);
  gList = ListState{};
}

PsectList *list_newPsectList(AsmSymbol *psect) {
  PsectList *l = (PsectList *)mem_alloc(sizeof(PsectList));
  l->pl_psect = psect;
  l->pl_head.op_psect = psect;
  l->pl_tail.op_psect = psect;
  l->pl_head.op_next = &l->pl_tail;
  l->pl_tail.op_prev = &l->pl_head;
  if (gList.lists == nullptr) gList.lists = vec_new();
  vec_add(gList.lists, l);
  return l;
}

OpNode *op_alloc(void) {
  if (gList.freeList == nullptr) {
    // The first node is used now; the rest go on the free list so that they
    // come off it in address order, as a list being built walks them.
    OpNode *block = (OpNode *)mem_alloc(64 * sizeof(OpNode));
    for (int i = 63; i >= 1; i--) {
      block[i].op_next = gList.freeList;
      gList.freeList = &block[i];
    }
    gList.freeCount += 63;
    OpNode *n = &block[0];
    *n = OpNode{};
    n->op_serial = ++gList.serial;
    return n;
  }
  OpNode *n = gList.freeList;
  gList.freeList = n->op_next;
  gList.freeCount--;
  *n = OpNode{};
  n->op_serial = ++gList.serial;
  return n;
}

void op_link(OpNode *pos, OpNode *node) {
  node->op_next = pos->op_next;
  node->op_prev = pos;
  if (pos->op_next != nullptr) pos->op_next->op_prev = node;
  pos->op_next = node;
  node->op_psect = pos->op_psect;
}

void op_unlink(OpNode *node) {
  if (node->op_prev != nullptr) node->op_prev->op_next = node->op_next;
  if (node->op_next != nullptr) node->op_next->op_prev = node->op_prev;
}

void op_append(AsmSymbol *psect, OpNode *node) {
  PsectList *l = psect->s_psect.p_node;
  op_link(l->pl_tail.op_prev, node);
}

OpNode *list_first(const PsectList *l) {
  OpNode *n = l->pl_head.op_next;
  return n != nullptr && n->op_type != 0 ? n : nullptr;
}

OpNode *op_nextReal(const OpNode *n) {
  OpNode *x = n->op_next;
  return x != nullptr && x->op_type != 0 ? x : nullptr;
}

int list_isEmpty(const PsectList *l) { return list_first(l) == nullptr; }

void op_free(OpNode *node) {
  op_unlink(node);
  if (node->op_comment != nullptr) vec_destroy(node->op_comment);
  node->op_comment = nullptr;
  node->op_serial = 0;
  node->op_next = gList.freeList;
  gList.freeList = node;
  gList.freeCount++;
}
