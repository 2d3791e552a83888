// optim18jump: the jump phase of every pass and branch hoisting after the
// passes (see optim18.h).  The phase walks the list once; when a rule
// fires the walk goes on at the node after the point of change.  Every
// node examined steps the assembler-wide guard.
//
// The reference lists stay exact as nodes are freed (op_free takes a jump
// out of its label's list), so no rule rebuilds them.  Rule 3 needs the
// psect's addresses: they are assigned once at the end of the walk for all
// its candidates, and again only when some list changed since the last
// assignment.  Tail merging finds the gotos equal to a goto
// through the reference list of their common target label, which holds
// them in list order after the phase's rebuild, indexed by the instruction
// before them.
//
// Two rules are narrowed where taken literally they would change what the
// program does: the skip deletion of rule 2a does not pair btfsc with btg
// (the toggle is no no-op when the bit is clear), and hoisting only takes
// the run at L when nothing but the branch enters L.  Rules 2e and 2f
// also keep off a skip that is itself skipped: the goto after it is then
// what the skip before it reaches; tail merging takes no goto that a skip
// may pass over.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "astarget.h"
#include "code.h"
#include "keywords.h"
#include "loopguard.h"
#include "optim18.h"
#include "sfr.h"
#include "sym.h"
#include "vector.h"

namespace {

int ok(const OpNode *n) { return n != nullptr && n->op_type != 0 && optim18_changeable(n); }

int clean(const OpNode *n) {
  return !(n->op_flags & OP_VOLATILE) && !(n->op_1.kind == OK_FILE && sfr_isIndirect(&n->op_1)) &&
         !(n->op_2.kind == OK_FILE && sfr_isIndirect(&n->op_2));
}

OpNode *direct(const OpNode *n) {
  OpNode *x = n->op_next;
  if (x == nullptr || x->op_type == 0 || optim18_isLabel(x) || optim18_isCondBarrier(x)) return nullptr;
  return x;
}

int isTransfer(const OpNode *n) { return optim18_isReturn(n) || optim18_isGoto(n); }

/* Where deletion after an unconditional transfer ends. */
int endsDeadRun(const OpNode *n) {
  return n->op_type == 0 || optim18_isLabel(n) || n->op_type == TK_ORG || n->op_type == TK_DATA ||
         optim18_isCondBarrier(n);
}

/* Deletes the nodes after n up to the next label, org, data or end; nodes
** that may not be deleted stay.  True when one went. */
int deleteDeadAfter(OpNode *n) {
  int any = 0;
  OpNode *x = n->op_next;
  while (!endsDeadRun(x)) {
    OpNode *next = x->op_next;
    if (ok(x)) {
      optim18_delete(x);
      any = 1;
    }
    x = next;
  }
  return any;
}

/* The first label of the group standing before the instruction that label
** l names. */
OpNode *firstLabel(OpNode *l) {
  while (l->op_prev != nullptr && l->op_prev->op_type != 0 && optim18_isLabel(l->op_prev)) l = l->op_prev;
  return l;
}

/* Writing PCL, PCLATH or PCLATU: tail runs stop there. */
int writesPc(const OpNode *n) {
  return (n->op_dest == TK_KW_F || n->op_type == TK_MOVWF) && n->op_1.kind == OK_FILE && sfr_isPcLatch(&n->op_1);
}

int stopsTail(const OpNode *n) { return n->op_type == TK_CALL || writesPc(n); }

void sizeFor(AsmSymbol *psect) {
  if (gOptim18.sizedPsect == psect && gOptim18.sizedEdits == gOptim18.edits) return;
  size_psect(psect);
  gOptim18.sizedPsect = psect;
  gOptim18.sizedEdits = gOptim18.edits;
}

/* ---- Rule 2: skip pairs ---- */
int skipRules(OpNode *n, OpNode **resume) {
  if (n->op_type != TK_BITSKIP) return 0;
  OpNode *x = direct(n);
  if (x == nullptr || !ok(x) || !(optim18_isReturn(x) || optim18_isGoto(x))) return 0;
  int preceded = optim18_precededBySkip(n);
  OpNode *after = direct(x);
  // a: btfsc F,b ; return ; bcf F,b ; return -> the skip goes
  if (optim18_isReturn(x) && after != nullptr && after->op_type == TK_BITOP && after->op_subop != 0x7000 &&
      optim_sameOperand(&after->op_1, &n->op_1) && optim_sameOperand(&after->op_2, &n->op_2) &&
      ((after->op_subop ^ n->op_subop) & 0x1000) == 0) {
    OpNode *x2 = direct(after);
    if (x2 != nullptr && optim_sameInsn(x, x2)) {
      *resume = n->op_next;
      optim18_delete(n);
      return 1;
    }
  }
  OpNode *t = optim18_isGoto(x) ? optim18_target(x) : nullptr;
  // b: btfsc F,b ; goto L ; L:
  if (t != nullptr && t == x->op_next && clean(n) && !preceded) {
    *resume = t;
    optim18_delete(x);
    optim18_delete(n);
    return 1;
  }
  // c: btfsc F,b ; X ; X
  if (after != nullptr && optim_sameInsn(x, after) && clean(n) && !preceded) {
    *resume = after->op_next;
    optim18_delete(x);
    optim18_delete(n);
    return 1;
  }
  // d: btfsc F,b ; goto L ; Y ; L:
  if (t != nullptr && !preceded) {
    OpNode *y = optim18_nextInsn(x);
    if (y->op_type != 0 && ok(y) && !optim18_isCondBarrier(y)) {
      OpNode *l = y->op_next;
      int found = 0;
      for (; l->op_type != 0 && optim18_isLabel(l); l = l->op_next)
        if (l == t) found = 1;
      if (found && y == x->op_next) {
        *resume = n->op_next->op_next;
        optim18_delete(x);
        n->op_subop ^= 0x1000;
        return 1;
      }
    }
  }
  // e: btfsc A ; goto L ; btfsc B ; goto L (after a skip the first goto
  // is what that skip reaches: deleting it would make it reach btfsc B)
  if (t != nullptr && !preceded && after != nullptr && after->op_type == TK_BITSKIP) {
    OpNode *g2 = direct(after);
    if (g2 != nullptr && optim18_isGoto(g2) && optim_sameOperand(&g2->op_1, &x->op_1)) {
      *resume = after;
      n->op_subop ^= 0x1000;
      optim18_delete(x);
      return 1;
    }
  }
  // f: btfsc F,b ; goto L ; R -> inverted skip ; R ; goto L (with a return
  // as X the exchange would only undo itself on the next run)
  if (optim18_isGoto(x) && !preceded && after != nullptr && optim18_isReturn(after) && ok(after)) {
    op_unlink(after);
    op_link(n, after);
    n->op_subop ^= 0x1000;
    optim18_touch();
    *resume = x->op_next;
    return 1;
  }
  return 0;
}

/* ---- Rule 3: a branch to a goto ---- */

/* The goto label a conditional branch may take instead of its own target,
** or null. */
OpNode *chainedTarget(const OpNode *n) {
  if (n->op_type != TK_BCOND || n->op_serial == 0 || !optim18_changeable(n)) return nullptr;
  OpNode *l = optim18_target(n);
  if (l == nullptr) return nullptr;
  OpNode *g = optim18_insnAt(l);
  if (g->op_type != TK_GOTO) return nullptr;
  OpNode *m = optim18_target(g);
  if (m == nullptr || m == l || m->op_psect != n->op_psect) return nullptr;
  return m;
}

/* The candidates wait for the end of the walk, where one assignment of
** addresses serves them all (a walk that sized the psect again for each
** would be quadratic in a long psect); one whose new target is out of
** reach then is tried again by the next run of the phase, which the
** change of any other repeats. */
void retargetBranches(AsmSymbol *psect, const std::vector<OpNode *> &pending) {
  if (pending.empty()) return;
  sizeFor(psect);
  std::vector<std::pair<OpNode *, OpNode *>> moves;
  for (OpNode *n : pending) {
    OpNode *m = chainedTarget(n);
    if (m == nullptr || n->op_psect != psect) continue;
    int64_t d = (int64_t)m->op_address - (int64_t)n->op_address;
    if (d >= -254 && d <= 256) moves.push_back({n, m});
  }
  for (auto &mv : moves)
    if (chainedTarget(mv.first) == mv.second) optim18_retarget(mv.first, mv.second);
}

/* ---- Rule 4: gotos ---- */
int gotoRules(OpNode *n, OpNode **resume) {
  if (n->op_type != TK_GOTO || optim18_precededBySkip(n)) return 0;
  OpNode *next = optim18_nextInsn(n);
  // a: the same goto follows
  if (next->op_type != 0 && optim_sameInsn(n, next)) {
    *resume = n->op_next;
    optim18_delete(n);
    return 1;
  }
  OpNode *t = optim18_target(n);
  if (t == nullptr) return 0;
  // b: the first of the labels standing together
  OpNode *first = firstLabel(t);
  if (first != t && first->op_type == OPT_LABEL && first->op_label != nullptr && !(t->op_label->s_flags & SF_GLOBAL)) {
    optim18_retarget(n, first);
    *resume = n->op_next;
    return 1;
  }
  OpNode *ti = optim18_insnAt(t);
  int errata = (gCode18.errata & ERRATA18_NOPPASS) != 0;
  // c: a goto to a return becomes the return
  if (!errata && ti->op_type != 0 && optim18_isReturn(ti) && ok(ti)) {
    label_removeUser(n, t);
    n->op_type = ti->op_type;
    n->op_subop = ti->op_subop;
    n->op_1 = ti->op_1;
    copyexpr(&n->op_1.value, &ti->op_1.value);
    n->op_access = ti->op_access;
    n->op_value = 0;
    optim18_touch();
    *resume = n->op_next;
    return 1;
  }
  // d: a goto to a goto
  if (ti->op_type == TK_GOTO && ti != n) {
    OpNode *m = optim18_target(ti);
    if (m != nullptr && m != t && firstLabel(m) != firstLabel(t) && m->op_psect == n->op_psect) {
      optim18_retarget(n, m);
      *resume = n->op_next;
      return 1;
    }
  }
  if (errata) return 0;
  // e: a goto to the label right after it
  for (OpNode *l = n->op_next; l->op_type != 0 && optim18_isLabel(l); l = l->op_next)
    if (l == t) {
      *resume = n->op_next;
      optim18_delete(n);
      return 1;
    }
  // f: an interrupt function's block moves onto the goto that reaches it
  OpNode *p = optim18_prevInsn(first);
  if (p == nullptr || !isTransfer(p) || optim18_precededBySkip(p)) return 0;
  OpNode *l1 = p->op_next, *l2 = l1 != nullptr ? l1->op_next : nullptr;
  auto intFun = [](const OpNode *l) {
    return l != nullptr && l->op_type == OPT_LABEL && l->op_label != nullptr &&
           strncmp(l->op_label->s_name, "int_fun", 7) == 0;
  };
  if (!optim18_isLabel(l1) || !(intFun(l1) || (optim18_isLabel(l2) && intFun(l2)))) return 0;
  // The block runs to the end or to a "save" label after a transfer; it
  // must not hold the goto itself, nor anything that may not move.
  OpNode *last = l1;
  for (OpNode *x = l1->op_next; x->op_type != 0; x = x->op_next) {
    if (x->op_type == OPT_LABEL && x->op_label != nullptr && strncmp(x->op_label->s_name, "save", 4) == 0) {
      const OpNode *before = optim18_prevInsn(x);
      if (before != nullptr && isTransfer(before)) break;
    }
    last = x;
  }
  for (OpNode *x = l1;; x = x->op_next) {
    if (x == n || !optim18_changeable(x) || optim18_isCondBarrier(x)) return 0;
    if (x == last) break;
  }
  // Cut l1..last out, link it after n, delete n.
  OpNode *before = l1->op_prev, *after = last->op_next;
  before->op_next = after;
  after->op_prev = before;
  OpNode *z = n->op_next;
  n->op_next = l1;
  l1->op_prev = n;
  last->op_next = z;
  z->op_prev = last;
  *resume = l1;
  optim18_delete(n);
  return 1;
}

/* ---- Rule 5: tail merging ---- */

/* Steps back from a and b while the instructions before them are equal;
** *count gets the length, the returns the first nodes of both runs. */
struct Run {
  OpNode *a, *b;
  int count;
};

Run commonRun(OpNode *aEnd, OpNode *bEnd) {
  Run r{aEnd, bEnd, 0};
  OpNode *a = aEnd->op_prev;
  OpNode *b = bEnd;
  for (;;) {
    if (a == nullptr || a->op_type == 0 || optim18_isLabel(a)) break;
    // b's side steps over labels.
    b = b->op_prev;
    while (b != nullptr && b->op_type != 0 && optim18_isLabel(b)) b = b->op_prev;
    if (b == nullptr || b->op_type == 0) break;
    if (a == b || b == aEnd || !optim_sameInsn(a, b) || !ok(a) || !ok(b) || stopsTail(a)) break;
    // The runs must not overlap.
    int overlap = 0;
    for (OpNode *x = a; x != aEnd; x = x->op_next)
      if (x == b) overlap = 1;
    for (OpNode *x = b; x != bEnd && x->op_type != 0; x = x->op_next)
      if (x == a) overlap = 1;
    if (overlap) break;
    r.a = a;
    r.b = b;
    r.count++;
    a = a->op_prev;
  }
  return r;
}

/* Replaces the run from first up to and including end (and the dead code
** after it up to the next label or data) by a goto to a label before
** other. */
void mergeInto(OpNode *first, OpNode *end, OpNode *other) {
  OpNode *label = op_labelBefore(other);
  optim18_touch();
  OpNode *g = optim18_newGoto(first->op_prev, label);
  OpNode *x = g->op_next;
  for (;;) {
    OpNode *next = x->op_next;
    int last = x == end;
    optim18_delete(x);
    if (last) break;
    x = next;
  }
  deleteDeadAfter(g);
}

/* A necessary condition of optim_sameInsn on the fields that need no
** expression comparison. */
int quickSame(const OpNode *a, const OpNode *b) {
  if (a->op_type != b->op_type || a->op_subop != b->op_subop || a->op_dest != b->op_dest ||
      a->op_1.kind != b->op_1.kind || a->op_2.kind != b->op_2.kind)
    return 0;
  const AsmValue *x = &a->op_1.value, *y = &b->op_1.value;
  if (expr_isConst(x) && expr_isConst(y) && x->v_offs != y->v_offs) return 0;
  return 1;
}

/* The fields quickSame compares, as one key. */
uint64_t quickKey(const OpNode *a) {
  uint64_t k = ((uint64_t)a->op_type << 48) ^ ((uint64_t)a->op_subop << 32) ^ ((uint64_t)a->op_dest << 16) ^
               ((uint64_t)a->op_1.kind << 8) ^ a->op_2.kind;
  const AsmValue *x = &a->op_1.value;
  if (expr_isConst(x)) k ^= (uint64_t)x->v_offs * 0x9E3779B97F4A7C15ull;
  return k;
}

const OpNode *insnBefore(const OpNode *g) {
  const OpNode *p = g->op_prev;
  while (p->op_type != 0 && optim18_isLabel(p)) p = p->op_prev;
  return p;
}

/* The gotos of each label's reference list by the key of the instruction
** before them, in list order, made when a walk first needs a label's.
** Entries may go stale as the walk rewrites: every use checks them again. */
struct TailIndex {
  std::unordered_map<const OpNode *, std::unordered_map<uint64_t, std::vector<OpNode *>>> byLabel;
};
TailIndex *gTail;

const std::vector<OpNode *> *tailCandidates(OpNode *l, const OpNode *before) {
  auto it = gTail->byLabel.find(l);
  if (it == gTail->byLabel.end()) {
    auto &m = gTail->byLabel[l];
    for (uint32_t i = 0; i < vec_size(l->op_users); i++) {
      OpNode *o = (OpNode *)vec_elementAt(l->op_users, i);
      if (o->op_type == TK_GOTO) m[quickKey(insnBefore(o))].push_back(o);
    }
    it = gTail->byLabel.find(l);
  }
  auto k = it->second.find(quickKey(before));
  return k == it->second.end() ? nullptr : &k->second;
}

int tailRules(OpNode *n, OpNode **resume) {
  // A skipped goto ends no path: the code after it runs when the skip
  // is taken, and a merged run would go on after the other goto instead.
  if (gOptim18.codecov || n->op_type != TK_GOTO || optim18_precededBySkip(n)) return 0;
  OpNode *l = optim18_target(n);
  if (l == nullptr || l->op_psect != n->op_psect) return 0;
  // a: the code before the goto equals the code before L
  Run r = commonRun(n, firstLabel(l));
  if (r.count > 0 && !optim18_precededBySkip(r.a)) {
    *resume = r.a->op_prev;
    mergeInto(r.a, n, r.b);
    *resume = (*resume)->op_next;
    return 1;
  }
  // b: another goto equal to this one, with an equal run before it
  if (l->op_users == nullptr) return 0;
  // The gotos of l's list name l, so they equal n unless they have another
  // form; most differ in the instruction before them, which a test of the
  // plain fields finds without comparing operands.
  const OpNode *mine = n->op_prev;
  if (optim18_isLabel(mine)) return 0;
  const std::vector<OpNode *> *cands = tailCandidates(l, mine);
  if (cands == nullptr) return 0;
  // A merge returns at once, so the vector is not changed while it is read.
  for (OpNode *o : *cands) {
    if (o == n || o->op_serial == 0 || o->op_type != TK_GOTO) continue;
    const OpNode *theirs = insnBefore(o);
    if (!quickSame(mine, theirs) || o->op_subop != n->op_subop || o->op_psect != n->op_psect ||
        o->op_2.kind != n->op_2.kind || optim18_target(o) != l)
      continue;
    Run q = commonRun(n, o);
    if (q.count == 0 || optim18_precededBySkip(q.a)) continue;
    if (q.a->op_trailing != nullptr && strncmp(q.a->op_trailing, ";#", 2) == 0) continue;
    const OpNode *before = optim18_prevInsn(q.a);
    if (before != nullptr && before->op_type == TK_GOTO) {
      OpNode *bt = optim18_target(before);
      int into = 0;
      for (OpNode *x = q.b; x != o; x = x->op_next)
        if (x == bt) into = 1;
      if (bt != nullptr && bt->op_next == q.b) into = 1;
      if (into) continue;
    }
    if (optim18_isReturn(q.b) && q.a->op_1.value.v_rtype != AV_SYMBOL) continue;
    *resume = q.a->op_prev;
    mergeInto(q.a, n, q.b);
    *resume = (*resume)->op_next;
    return 1;
  }
  return 0;
}

/* ---- Hoisting ---- */

int isBarrier(const OpNode *n) {
  switch (n->op_type) {
  case OPT_LABEL: case OPT_TLABEL: case TK_PUSHPOP: case TK_BCOND: case TK_BITSKIP: case TK_DECSKIP:
  case TK_CMPSKIP: case TK_GOTO: case TK_BRA: case TK_RCALL: case TK_CALLW: case TK_RETURN: case TK_RETLW:
  case TK_CALL: case TK_MOVLB: case 0:
    return 1;
  default:
    break;
  }
  if (n->op_type == TK_BITOP && sfr_isBsr(&n->op_1)) return 1;
  if (writesPc(n)) return 1;
  if (!clean(n) || !optim18_changeable(n) || optim18_isCondBarrier(n)) return 1;
  return 0;
}

int hoistable(const OpNode *n) {
  switch (n->op_type) {
  case TK_SUBWF: case TK_ROTATE: case TK_INCDEC: case TK_ADDWF: case TK_TRAP: case TK_DEBUGOP: case TK_SETCNT:
    return 1;
  default:
    return 0;
  }
}

int endsHoist(const OpNode *n) {
  switch (n->op_type) {
  case 0: case OPT_LABEL: case OPT_TLABEL: case TK_BRA: case TK_BCOND: case TK_RCALL: case TK_BITSKIP:
  case TK_MULWF: case TK_MOVFFL: case TK_CALLW: case TK_FSROP: case TK_PUSHPOP: case TK_LFSR: case TK_DATA:
  case TK_TBL:
    return 1;
  default:
    return optim18_isCondBarrier(n);
  }
}

/* Only the branch enters the labels before T. */
int onlyBranchEnters(OpNode *branch, OpNode *t) {
  for (OpNode *l = t->op_prev; l != nullptr && l->op_type != 0 && optim18_isLabel(l); l = l->op_prev) {
    if (l->op_label != nullptr && (l->op_label->s_flags & (SF_GLOBAL | SF_EXTERN))) return 0;
    uint32_t users = l->op_users != nullptr ? vec_size(l->op_users) : 0;
    if (users > 1 || (users == 1 && vec_elementAt(l->op_users, 0) != branch)) return 0;
  }
  return 1;
}

int hoistAt(OpNode *b) {
  OpNode *l = optim18_target(b);
  if (l == nullptr || l->op_psect != b->op_psect) return 0;
  OpNode *t = optim18_insnAt(l);
  OpNode *x = b->op_next;
  OpNode *barrier = x;
  while (!isBarrier(barrier)) barrier = barrier->op_next;
  if (barrier == x) return 0;
  if (barrier->op_type != TK_GOTO && barrier->op_type != TK_BRA) return 0;
  if (optim18_nextInsn(barrier) != t || !onlyBranchEnters(b, t)) return 0;
  uint32_t reads = ops_flagsRead(b);
  OpNode *p = x, *q = t, *lastP = nullptr;
  int count = 0;
  while (p != barrier && q->op_type != 0 && optim_sameInsn(p, q) && hoistable(p) && !(ops_flagsWritten(p) & reads) &&
         !isBarrier(p) && !isBarrier(q) &&
         !(p->op_dest == TK_KW_F && (sfr_isStatus(&p->op_1) || sfr_isIndirect(&p->op_1))) &&
         !endsHoist(p->op_next) && !endsHoist(q->op_next)) {
    lastP = p;
    count++;
    p = p->op_next;
    q = q->op_next;
  }
  if (count == 0) return 0;
  // The branch moves behind the run on the fall-through side; the run at L goes.
  op_unlink(b);
  op_link(lastP, b);
  for (int i = 0; i < count; i++) optim18_delete(optim18_insnAt(l));
  optim18_touch();
  return 1;
}

}  // namespace

int optim18_jumps(AsmSymbol *psect) {
  gOptim18.changed = 0;
  std::vector<OpNode *> pending;
  TailIndex tails;
  gTail = &tails;
  OpNode *n = list_first(psect->s_psect.p_node);
  while (n != nullptr && n->op_type != 0) {
    if (!loopguard_step(gOptim18.global)) break;
    if (!optim18_changeable(n) || (n->op_flags & OP_SKIPPED) || optim18_isLabel(n)) {
      n = n->op_next;
      continue;
    }
    OpNode *resume = nullptr;
    // 1: dead code after an unconditional transfer
    if (isTransfer(n) && !optim18_precededBySkip(n) && deleteDeadAfter(n)) {
      n = n->op_next;
      continue;
    }
    if (chainedTarget(n) != nullptr) pending.push_back(n);
    if (skipRules(n, &resume) || gotoRules(n, &resume) || tailRules(n, &resume)) {
      n = resume;
      continue;
    }
    n = n->op_next;
  }
  gTail = nullptr;
  retargetBranches(psect, pending);
  return gOptim18.changed;
}

int optim18_hoist(AsmSymbol *psect) {
  int any = 0;
  gOptim18.changed = 0;
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr && n->op_type != 0; n = n->op_next) {
    if (n->op_type != TK_BCOND || !optim18_changeable(n) || optim18_precededBySkip(n)) continue;
    if (hoistAt(n)) any = 1;
  }
  return any;
}
