// errata: the errata NOPs of NYX18 (see errata.h).
#include "errata.h"

#include "astarget.h"
#include "freecache.h"
#include "list.h"
#include "nodes.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"

ErrataState gErrata;

namespace {

const uint16_t kDw = 2;
const uint16_t kBra = 0xD000;
const uint16_t kBitInvert = 0x1000;

/* The first node after n that is not an equ, set or label node (the tail
** sentinel at the end). */
OpNode *pastLabels(OpNode *n) {
  OpNode *x = n->op_next;
  while (x->op_type != 0 && (x->op_type == OPT_LABEL || x->op_type == OPT_TLABEL || x->op_type == TK_EQU ||
                             x->op_type == TK_SET))
    x = x->op_next;
  return x;
}

OpNode *newNop(void) {
  OpNode *n = nodes_make(TK_DATA, kDw);
  n->op_data = (OpData *)mem_alloc(sizeof(OpData));
  expr_setConst(&n->op_data->value, 0xFFFF);
  n->op_trailing = ERRATA_NOP_COMMENT;
  return n;
}

/* The instruction before a label node (labels, equ and set stepped over). */
OpNode *insnBefore(OpNode *label) {
  OpNode *p = label->op_prev;
  while (p != nullptr && p->op_type != 0 && !nodes_isInsn(p)) p = p->op_prev;
  return p != nullptr && p->op_type != 0 ? p : nullptr;
}

/* The label in front of n (n may be the tail sentinel). */
OpNode *labelAt(OpNode *n) { return op_labelBefore(n); }

/* The NOP now stands between skip S and the instruction it used to skip,
** Y: S must skip Y again.  L2 labels the instruction after Y. */
void repairSkip(OpNode *s, OpNode *nop) {
  OpNode *y = nodes_nextInsn(nop->op_next);
  if (y == nullptr) return;
  OpNode *after = nodes_nextInsn(y->op_next);
  OpNode *l2 = labelAt(after != nullptr ? after : &y->op_psect->s_psect.p_node->pl_tail);
  uint16_t op = s->op_subop;
  switch (s->op_type) {
  case TK_BITSKIP:
    s->op_subop = op ^ kBitInvert;
    break;
  case TK_DECSKIP:
    // decfsz <-> dcfsnz, incfsz <-> infsnz.
    s->op_subop = op == 0x2C00 ? 0x4C00 : op == 0x4C00 ? 0x2C00 : op == 0x3C00 ? 0x4800 : 0x3C00;
    break;
  default: {
    // No inverse: S skips a bra to Y, and falls on a bra past it.
    OpNode *toL2 = nodes_makeTransfer(TK_BRA, kBra, l2);
    op_link(s, toL2);
    op_link(s, nodes_makeTransfer(TK_BRA, kBra, labelAt(y)));
    return;
  }
  }
  op_link(s, nodes_makeTransfer(TK_BRA, kBra, l2));
}

/* A goto or call: a NOP after its target label unless one stands there. */
void atTarget(OpNode *jump) {
  OpNode *label = branchTarget(jump);
  if (label == nullptr || label->op_type != OPT_LABEL) return;
  if (errata_isNop(pastLabels(label))) return;
  OpNode *nop = newNop();
  op_link(label, nop);
  if (jump->op_type != TK_GOTO) return;
  OpNode *s = insnBefore(label);
  if (nodes_isSkip(s)) repairSkip(s, nop);
}

/* A NOP in front of the first node after n's labels unless one stands there. */
void after(OpNode *n) {
  OpNode *x = pastLabels(n);
  if (!errata_isNop(x)) op_link(x->op_prev, newNop());
}

int isEntry(const OpNode *n) {
  return n->op_type == OPT_LABEL && n->op_label != nullptr && (n->op_label->s_flags & SF_GLOBAL) &&
         (n->op_users == nullptr || vec_size(n->op_users) == 0);
}

}  // namespace

void errata_reset(void) { gErrata = ErrataState{}; }

int errata_isNop(const OpNode *n) {
  return n != nullptr && n->op_type == TK_DATA && n->op_subop == kDw && n->op_data != nullptr &&
         n->op_data->next == nullptr && n->op_data->value.v_rtype == AV_CONST && n->op_data->value.v_offs == 0xFFFF;
}

void errata_nops(AsmSymbol *psect) {
  if (psect == nullptr || psect->s_psect.p_node == nullptr) return;
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) {
    if (n->op_flags & OP_SKIPPED) continue;
    switch (n->op_type) {
    case TK_GOTO: case TK_CALL:
      atTarget(n);
      break;
    case TK_RETURN: case TK_RETLW:
      after(n);
      break;
    case OPT_LABEL:
      if (!isEntry(n)) break;
      // An entry at the end of the list has nothing to protect.
      if (pastLabels(n)->op_type == 0) return;
      after(n);
      break;
    default:
      break;
    }
  }
  // Counted over the finished list: a NOP put behind the walk, at the
  // target of a backward jump, counts as well as one ahead of it.
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n))
    if (!(n->op_flags & OP_SKIPPED) && errata_isNop(n)) gErrata.count++;
}

void errata_run(Vector *codePsects, const char *objectName) {
  gErrata.count = 0;
  uint32_t n = codePsects != nullptr ? vec_size(codePsects) : 0;
  for (uint32_t i = 0; i < n; i++) {
    psect_freeUsers((AsmSymbol *)vec_elementAt(codePsects, i));
  }
  for (uint32_t i = 0; i < n; i++) psect_buildUsers((AsmSymbol *)vec_elementAt(codePsects, i));
  for (uint32_t i = 0; i < n; i++) errata_nops((AsmSymbol *)vec_elementAt(codePsects, i));
  if (objectName != nullptr) sym_define(stringcache_printf("__cntErrataNOP_%s", objectName), gErrata.count);
}
