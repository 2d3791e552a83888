// optim: the jump pass, one sweep over a psect's list (see optim.h).
#include <cstdlib>
#include <cstring>

#include "astarget.h"
#include "expr.h"
#include "list.h"
#include "optim.h"
#include "pa.h"
#include "sym.h"
#include "vector.h"

namespace {

enum { SUB_NOP = 2, SUB_BTFSC = 6, SUB_BTFSS = 7, SUB_BCF = 4, SUB_BSF = 5 };

int isEnd(const OpNode *n) { return n == nullptr || n->op_type == 0; }
int isLabel(const OpNode *n) { return n != nullptr && n->op_type == OPT_LABEL; }
int noopt(const OpNode *n) { return n == nullptr || (n->op_flags & OP_NOOPT) != 0; }
int isSwitch(const OpNode *n) { return (n->op_flags & OP_SWITCH) != 0; }
/* goto/bra, return/retfie, retlw, ljmp: control does not fall through. */
int isTransfer(const OpNode *n) {
  uint32_t t = n->op_type;
  return t == TK_GOTO || t == TK_RETURN || t == TK_RETLW || t == TK_LJMP;
}
int isExit(const OpNode *n) { return n != nullptr && (n->op_type == TK_RETURN || n->op_type == TK_RETLW); }
int commentIs(const OpNode *n, const char *text) { return n->op_trailing != nullptr && strcmp(n->op_trailing, text) == 0; }

/* The label a jump names through a plain symbol. */
OpNode *jumpLabel(const OpNode *n) {
  if (!isJumpOp(n)) return nullptr;
  return branchTarget(n);
}

/* The first instruction at or after a label. */
OpNode *firstInsn(OpNode *label) { return nextInsn(label); }

/* ---- The goto index of tail merging against a later copy ----
** Gotos by target symbol, in list order, built once per sweep.  The walk
** meets them in that order, so each bucket is consumed from its front;
** entries are checked again when used (a node freed or rewritten since
** fails the check).  Block motion puts its block right after the walk's
** goto, before every goto the walk has still to meet, so the moved gotos
** leave the index.  Gotos that rewrites insert lie behind the walk. */
struct GotoEntry {
  OpNode *node;
  uint32_t serial;
};
struct GotoBucket {
  AsmSymbol *target;
  GotoEntry *entries;
  uint32_t count, cap, head;
};
struct GotoIndex {
  GotoBucket *buckets;
  uint32_t cap, used;
};
GotoIndex gIndex;

AsmSymbol *gotoKey(const OpNode *n) {
  if (n->op_type != TK_GOTO || n->op_1.value.v_rtype != AV_SYMBOL) return nullptr;
  return n->op_1.value.v_base;
}

GotoBucket *bucketOf(AsmSymbol *target, int create) {
  if (gIndex.cap == 0) {
    if (!create) return nullptr;
    gIndex.cap = 256;
    gIndex.buckets = (GotoBucket *)calloc(gIndex.cap, sizeof(GotoBucket));
  }
  if (create && (gIndex.used + 1) * 2 > gIndex.cap) {
    GotoBucket *old = gIndex.buckets;
    uint32_t oldCap = gIndex.cap;
    gIndex.cap *= 2;
    gIndex.buckets = (GotoBucket *)calloc(gIndex.cap, sizeof(GotoBucket));
    for (uint32_t i = 0; i < oldCap; i++)
      if (old[i].target != nullptr) {
        uint32_t h = (uint32_t)(((uintptr_t)old[i].target >> 4) * 2654435761u) & (gIndex.cap - 1);
        while (gIndex.buckets[h].target != nullptr) h = (h + 1) & (gIndex.cap - 1);
        gIndex.buckets[h] = old[i];
      }
    free(old);
  }
  uint32_t h = (uint32_t)(((uintptr_t)target >> 4) * 2654435761u) & (gIndex.cap - 1);
  while (gIndex.buckets[h].target != nullptr) {
    if (gIndex.buckets[h].target == target) return &gIndex.buckets[h];
    h = (h + 1) & (gIndex.cap - 1);
  }
  if (!create) return nullptr;
  gIndex.buckets[h].target = target;
  gIndex.used++;
  return &gIndex.buckets[h];
}

void indexClear(void) {
  for (uint32_t i = 0; i < gIndex.cap; i++) free(gIndex.buckets[i].entries);
  free(gIndex.buckets);
  gIndex = GotoIndex{};
}

void indexBuild(OpNode *from, OpNode *end) {
  indexClear();
  for (OpNode *n = from; n != end; n = n->op_next) {
    AsmSymbol *k = gotoKey(n);
    if (k == nullptr) continue;
    GotoBucket *b = bucketOf(k, 1);
    if (b->count == b->cap) {
      b->cap = b->cap ? b->cap * 2 : 4;
      b->entries = (GotoEntry *)realloc(b->entries, b->cap * sizeof(GotoEntry));
    }
    b->entries[b->count++] = GotoEntry{n, n->op_serial};
  }
}

int entryLive(const GotoEntry *e) { return e->serial != 0 && e->node->op_serial == e->serial; }

void indexDrop(OpNode *n) {
  AsmSymbol *k = gotoKey(n);
  GotoBucket *b = k != nullptr ? bucketOf(k, 0) : nullptr;
  for (uint32_t i = 0; b != nullptr && i < b->count; i++)
    if (b->entries[i].node == n) b->entries[i].serial = 0;
}

/* ---- Rules ---- */

/* A node is live when the nearest label, switch entry or transfer before
** it is a label or a switch entry, or a transfer that may be skipped. */
int isLive(const OpNode *n) {
  for (const OpNode *p = n->op_prev; !isEnd(p); p = p->op_prev) {
    if (isLabel(p) || isSwitch(p)) return 1;
    if (isTransfer(p)) return followsSkip(p);
  }
  return 0;
}

/* Removes from n up to the next label, org, barrier or end node; nodes
** under OP_NOOPT stay.  The node that ended the removal. */
OpNode *removeUpToLabel(OpNode *n) {
  while (!isEnd(n) && !isLabel(n) && n->op_type != TK_ORG && !optim_isBarrier(n)) {
    OpNode *next = n->op_next;
    if (!noopt(n)) optim_remove(n);
    n = next;
  }
  return n;
}

/* 1: switch padding. */
int switchPadding(OpNode *p) {
  OpNode *g = p->op_prev;
  if (!commentIs(p, ";switch padding") || isEnd(g) || g->op_type != TK_GOTO || noopt(g) || noopt(p)) return 0;
  OpNode *lg = branchTarget(g), *lp = branchTarget(p);
  if (lg != nullptr && (lg == lp || p->op_1.value.v_rtype != AV_SYMBOL)) {
    label_removeUser(g, lg);
    if (lg->op_label->s_refcount > 0 && lg->op_label->s_refcount < SYM_KEEP_COUNT) lg->op_label->s_refcount--;
    g->op_type = TK_NOOPER;
    g->op_subop = SUB_NOP;
    g->op_1 = OpOperand{};
    g->op_trailing = ";switch padding";
    p->op_trailing = nullptr;
    gOptim.changed = 1;
    return 1;
  }
  if (lg == nullptr || lp == nullptr) return 0;
  OpNode *x = lg->op_next;
  if (isEnd(x) || isLabel(x) || noopt(x) || isSkipOp(x) || optim_isBarrier(x) || isTransfer(x) || isCallOp(x))
    return 0;
  OpNode *xg = x->op_next;
  if (isEnd(xg) || xg->op_type != TK_GOTO || branchTarget(xg) != lp || noopt(xg)) return 0;
  AsmSymbol *s = lg->op_label;
  uint32_t count = s->s_refcount;
  label_removeUser(g, lg);
  if (count > 0 && count < SYM_KEEP_COUNT) s->s_refcount--;
  makeDeepCopy(g, x);
  p->op_trailing = nullptr;
  gOptim.changed = 1;
  // The copy at the label goes only when nothing else reaches it.
  if (count < 3 && (lg->op_users == nullptr || vec_size(lg->op_users) == 0) && s->s_refcount <= 1 &&
      !(s->s_flags & (SF_GLOBAL | SF_EXTERN))) {
    optim_remove(xg);
    optim_remove(x);
  }
  return 1;
}

/* The label at the end of the chain of same-type jumps that starts with
** the jump inner, or null when the chain comes back to the jump's own
** label.  Going to the end at once gives what one hop per sweep would,
** without a sweep per hop. */
OpNode *threadEnd(const OpNode *jump, OpNode *inner) {
  OpNode *own = branchTarget(jump);
  OpNode *l = branchTarget(inner);
  for (int hops = 0; hops < 64 && l != nullptr; hops++) {
    if (l == own) return nullptr;
    OpNode *f = firstInsn(l);
    if (f == nullptr || f->op_type != jump->op_type || f->op_subop != jump->op_subop || noopt(f) || isCasmLine(f) ||
        f == inner || f == jump)
      return l;
    OpNode *next = branchTarget(f);
    if (next == nullptr) return l;
    l = next;
  }
  return nullptr;
}

/* 3: the jump rules; 1 when the jump was rewritten. */
int jumpRules(OpNode *g) {
  OpNode *label = jumpLabel(g);
  if (label == nullptr) return 0;
  int skipped = followsSkip(g);
  OpNode *next = nextInsn(g->op_next);
  if (next != nullptr && sameInsn(g, next) && !noopt(next) && !skipped && !isSwitch(g)) {
    optim_remove(g);
    return 1;
  }
  OpNode *first = firstInsn(label);
  if (g->op_type == TK_GOTO && isExit(first) && !noopt(first)) {
    label_removeUser(g, label);
    if (label->op_label->s_refcount > 0 && label->op_label->s_refcount < SYM_KEEP_COUNT) label->op_label->s_refcount--;
    g->op_type = first->op_type;
    g->op_subop = first->op_subop;
    g->op_dest = first->op_dest;
    g->op_1.kind = first->op_1.kind;
    copyexpr(&g->op_1.value, &first->op_1.value);
    gOptim.changed = 1;
    if (g->op_type == TK_RETURN && !skipped && sameInsn(g, g->op_next)) {
      op_freeComment(g);
      optim_remove(g);
    }
    return 1;
  }
  if (first != nullptr && first != g && first->op_type == g->op_type && first->op_subop == g->op_subop &&
      !noopt(first) && !isCasmLine(first)) {
    OpNode *inner = branchTarget(first);
    OpNode *to = inner != nullptr && inner != label ? threadEnd(g, first) : nullptr;
    if (to != nullptr && to != label) {
      optim_retarget(g, to);
      return 1;
    }
  }
  if (isLabel(label->op_next)) {
    OpNode *last = label;
    while (isLabel(last->op_next)) last = last->op_next;
    optim_retarget(g, last);
    return 1;
  }
  if (!skipped && !isSwitch(label)) {
    OpNode *n = g->op_next;
    while (n != label && isLabel(n)) n = n->op_next;
    if (n == label) {
      optim_remove(g);
      return 1;
    }
  }
  return 0;
}

/* 3, block motion: the code at the label, reached only by jumps, moves to
** where the goto was. */
int blockMotion(OpNode *g) {
  OpNode *label = jumpLabel(g);
  if (g->op_type != TK_GOTO || label == nullptr || followsSkip(g) || label->op_psect != g->op_psect) return 0;
  OpNode *p = label->op_prev;
  while (isLabel(p)) p = p->op_prev;
  // The opening of a psect stays where it is: it is the psect's entry.
  if (isEnd(p) || !isTransfer(p) || followsSkip(p)) return 0;
  OpNode *start = p->op_next;  // the first label after P
  OpNode *last = start;
  int count = 1;
  uint32_t sw = start->op_flags & OP_SWITCH;
  for (;;) {
    if (last == g || noopt(last) || optim_isBarrier(last) || (last->op_flags & OP_SWITCH) != sw ||
        last->op_type == TK_ORG)
      return 0;
    OpNode *n = last->op_next;
    if (isEnd(n) || (isLabel(n) && isTransfer(last))) break;
    last = n;
    count++;
  }
  if (count < 2 || !(isTransfer(last) && last->op_type != TK_LJMP) || followsSkip(last)) return 0;
  OpNode *pos = g;
  for (OpNode *n = start;;) {
    OpNode *next = n->op_next;
    op_unlink(n);
    op_link(pos, n);
    indexDrop(n);
    pos = n;
    if (n == last) break;
    n = next;
  }
  optim_remove(g);
  return 1;
}

/* 6: a skip and the goto after it; 1 when rewritten. */
int skipRules(OpNode *s) {
  OpNode *g = s->op_next;
  OpNode *x = isEnd(g) ? nullptr : g->op_next;
  // 6.6: both paths end in the same exit with the bit unchanged.
  if (isExit(g) && !noopt(g) && !isEnd(x) && x->op_type == TK_BCF && !noopt(x) &&
      x->op_subop == (s->op_subop == SUB_BTFSC ? SUB_BCF : SUB_BSF) && sameOperand(&x->op_1, &s->op_1) &&
      sameOperand(&x->op_2, &s->op_2) && sameInsn(g, x->op_next) && !followsSkip(s)) {
    optim_remove(s);
    return 1;
  }
  if (isEnd(g) || g->op_type != TK_GOTO || noopt(g) || branchTarget(g) == nullptr) return 0;
  OpNode *label = branchTarget(g);
  OpNode *target = firstInsn(label);
  // 6.1: the skip skips the instruction the goto jumps over.
  if (!isEnd(x) && !isLabel(x) && !noopt(x) && !optim_mayTakeWords(x) && target != nullptr &&
      target == nextInsn(x->op_next)) {
    int blocked = 0;
    OpNode *b = s->op_prev;
    for (int k = 1; k <= 3 && !isEnd(b); k++, b = b->op_prev) {
      if (k < 2) continue;
      OpNode *t = b->op_type == TK_GOTO ? branchTarget(b) : nullptr;
      OpNode *ti = t != nullptr ? firstInsn(t) : nullptr;
      if (ti != nullptr && ti->op_address >= s->op_address) blocked = 1;
    }
    if (!blocked) {
      optim_remove(g);
      optim_invertSkip(s);
      return 1;
    }
  }
  // 6.2: two tests, one target.
  OpNode *g2 = !isEnd(x) ? x->op_next : nullptr;
  if (!isEnd(x) && x->op_type == TK_BTFSC && !noopt(x) && !isEnd(g2) && g2->op_type == TK_GOTO && !noopt(g2) &&
      sameOperand(&g2->op_1, &g->op_1)) {
    optim_remove(g);
    optim_invertSkip(s);
    return 1;
  }
  // 6.3: the opposite test of the same bit after one instruction.
  OpNode *s2 = g2;
  OpNode *y = !isEnd(s2) ? s2->op_next : nullptr;
  if (!isEnd(x) && !isLabel(x) && !noopt(x) && !optim_mayTakeWords(x) && !(x->op_type == TK_BCF && isBankSelTarget(x)) &&
      !isEnd(s2) && s2->op_type == TK_BTFSC && s2->op_subop != s->op_subop && !noopt(s2) &&
      sameOperand(&s2->op_1, &s->op_1) && sameOperand(&s2->op_2, &s->op_2) && !isEnd(y) && !isLabel(y) &&
      !noopt(y) && !optim_mayTakeWords(y) && target != nullptr && target == nextInsn(y->op_next)) {
    optim_remove(g);
    optim_invertSkip(s);
    return 1;
  }
  // 6.4: the target sets the bit the skip found set.
  if (target != nullptr && target->op_type == TK_BCF && !noopt(target) &&
      target->op_subop == (s->op_subop == SUB_BTFSC ? SUB_BSF : SUB_BCF) && sameOperand(&target->op_1, &s->op_1) &&
      sameOperand(&target->op_2, &s->op_2)) {
    OpNode *after = target->op_next;
    if (!optim_isBarrier(after)) {
      OpNode *l = isLabel(after) ? after : op_labelBefore(after);
      optim_retarget(g, l);
      return 1;
    }
  }
  // 6.5: an exit after the goto moves before it.
  if (isExit(x) && !noopt(x)) {
    optim_invertSkip(s);
    optim_moveAfter(x, s);
    return 1;
  }
  return 0;
}

/* The run shared by the nodes before a and before b, walking back in step:
** *ra and *rb get the earliest shared nodes (a and b when none is). */
void sharedRun(OpNode *a, OpNode *b, int laterCopy, OpNode **ra, OpNode **rb) {
  OpNode *x = a->op_prev, *y = b->op_prev;
  *ra = a;
  *rb = b;
  while (!isEnd(x) && !isEnd(y) && x != b && y != a && x != *rb && y != *ra && sameInsn(x, y) && !noopt(x) && !noopt(y) &&
         !writesPageRegIfPaged(y)) {
    if (laterCopy ? (y->op_type == TK_FCALL || y->op_type == TK_LCALL) : (x->op_type == TK_LCALL)) break;
    *ra = x;
    *rb = y;
    x = x->op_prev;
    y = y->op_prev;
  }
}

/* 8: the run before the goto that also ends the code before its label. */
int mergeWithTarget(OpNode *g) {
  OpNode *label = jumpLabel(g);
  if (g->op_type != TK_GOTO || label == nullptr || followsSkip(g) || isSwitch(g) || ccov_infoSeen()) return 0;
  OpNode *a, *b;
  sharedRun(g, label, 0, &a, &b);
  if (a == g || (a->op_flags & (OP_NOOPTLINE | OP_PAGEKEEP | OP_SWITCH)) || followsSkip(a)) return 0;
  // The runs must not overlap.
  for (OpNode *n = a; n != g; n = n->op_next)
    if (n == b || n == label) return 0;
  OpNode *newLabel = op_labelBefore(b);
  OpNode *jump = optim_makeGoto(newLabel);
  op_link(a->op_prev, jump);
  removeUpToLabel(a);
  gOptim.changed = 1;
  return 1;
}

/* 9: an earlier copy of a run ending in the same goto becomes a goto to the
** later one. */
int mergeWithLater(OpNode *g) {
  if (g->op_type != TK_GOTO || followsSkip(g) || isSwitch(g)) return 0;
  AsmSymbol *key = gotoKey(g);
  if (key == nullptr) return 0;
  GotoBucket *bucket = bucketOf(key, 0);
  if (bucket == nullptr) return 0;
  // Entries up to g lie behind the walk.
  uint32_t i = bucket->head;
  while (i < bucket->count && bucket->entries[i].node != g) i++;
  if (i == bucket->count) i = bucket->head; else bucket->head = ++i;
  for (; i < bucket->count; i++) {
    GotoEntry *e = &bucket->entries[i];
    OpNode *c = e->node;
    if (!entryLive(e) || c == g || !sameInsn(g, c)) continue;
    OpNode *a, *b;
    sharedRun(g, c, 1, &a, &b);
    if (a == g || followsSkip(a) || (!isEnd(a->op_prev) && (a->op_prev->op_flags & OP_PAGEKEEP)) || !isLive(a) ||
        !isLive(b))
      continue;
    OpNode *newLabel = op_labelBefore(b);
    OpNode *jump = optim_makeGoto(newLabel);
    op_link(a->op_prev, jump);
    OpNode *stop = removeUpToLabel(a);
    gOptim.current = stop;
    gOptim.changed = 1;
    return 1;
  }
  return 0;
}

/* 5: a computed jump marks the label before it and its table. */
void computedJump(OpNode *n) {
  uint32_t t = n->op_type;
  int64_t a;
  if (!(t == TK_SUBWF || t == TK_MOVF || t == TK_IORWF || t == TK_DECF || t == TK_ADDWF) || n->op_dest != TK_F ||
      !isAbsolute(&n->op_1, &a) || a != 2)
    return;
  if (isLabel(n->op_prev)) n->op_prev->op_flags |= OP_SWITCH;
  for (OpNode *e = n->op_next; !isEnd(e) && (isTransfer(e) && e->op_type != TK_LJMP); e = e->op_next)
    e->op_flags |= OP_SWITCH;
}

}  // namespace

int optim_peephole(AsmSymbol *psect) {
  OpNode *end = optim_end(psect);
  int any = 0;
  gOptim.changed = 0;
  indexBuild(optim_first(psect), end);
  for (gOptim.current = optim_first(psect); gOptim.current != end && gOptim.current != nullptr;
       gOptim.current = gOptim.current->op_next) {
    OpNode *n = gOptim.current;
    if (isLabel(n)) {
      if (!noopt(n) && (n->op_users == nullptr || vec_size(n->op_users) == 0) && n->op_label != nullptr &&
          !(n->op_label->s_flags & SF_UNDEFINED))
        optim_remove(n);
      continue;
    }
    if (noopt(n) || optim_isBarrier(n)) continue;
    if (n->op_type == TK_GOTO && switchPadding(n)) continue;
    if (n->op_type == TK_BTFSC) {
      skipRules(n);
      continue;
    }
    computedJump(n);
    if (isJumpOp(n)) {
      if (jumpRules(n) || blockMotion(n)) continue;
      if (mergeWithTarget(n)) continue;
      if (mergeWithLater(n)) continue;
    }
    if (isTransfer(n) && !followsSkip(n) && !isSwitch(n) && !isEnd(n->op_next) && !isLabel(n->op_next))
      removeUpToLabel(n->op_next);
  }
  gOptim.current = nullptr;
  indexClear();
  any = gOptim.changed;
  gOptim.changed = 0;
  return any;
}
