// merge: joining pairs of function psects (see merge.h).
#include "merge.h"

#include <cstdlib>
#include <cstring>

#include "astarget.h"
#include "code.h"
#include "freecache.h"
#include "list.h"
#include "main.h"
#include "optim.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

// Joins one pair of function psects per run, so that transfers between the two stay inside one
// psect. psect_merge measures chain sizes, collects candidates with the cost of their best
// partner, sorts them, and takes the first pair whose chains fit the share of the page budget.
// merge_join then moves the code, links to the absorbed psect are turned to the kept one, and the
// chain table is recomputed. gMerge holds that table, and merge_layout has to fill it before
// merge_chainSize, sizeOrder or the fit test can be relied on.
MergeState gMerge;

namespace {

struct Partner {
  AsmSymbol *psect;
  uint64_t cost;
};

int isCodeClass(const AsmSymbol *p) {
  return p->s_psect.p_class != nullptr && strcmp(p->s_psect.p_class->s_name, "CODE") == 0;
}

/* Named, not placed or merged away, not aligned, CODE with merge set. */
int mergeable(const AsmSymbol *p) {
  return p != nullptr && p->s_name[0] != 0 && !(p->s_flags & MERGE_EXCLUDED) && p->s_psect.p_reloc == 0 &&
         isCodeClass(p) && p->s_psect.p_merge != 0;
}

uint32_t *chainSlot(const AsmSymbol *p) {
  uint32_t n = p->s_psect.p_number;
  if (n >= gMerge.chainCap) {
    // Capacity doubles from 64 until n is a valid index: number 200 on an empty table takes 64,
    // 128, 256. The old block is freed after the copy, so a pointer returned earlier dies when a
    // later call grows the table.
    uint32_t cap = gMerge.chainCap ? gMerge.chainCap : 64;
    while (cap <= n) cap *= 2;
    uint32_t *c = (uint32_t *)mem_alloc(cap * sizeof *c);
    if (gMerge.chain != nullptr) memcpy(c, gMerge.chain, gMerge.chainCap * sizeof *c);
    free(gMerge.chain);
    gMerge.chain = c;
    gMerge.chainCap = cap;
  }
  return &gMerge.chain[n];
}

/* Cost highest first; ties to the target created later. */
int partnerOrder(const void *x, const void *y) {
  const Partner *a = (const Partner *)x, *b = (const Partner *)y;
  // Compared rather than subtracted, since the difference of two 64-bit costs may not fit an int.
  // The serial settles ties because qsort promises no order for equal elements.
  if (a->cost != b->cost) return a->cost > b->cost ? -1 : 1;
  uint32_t sa = a->psect->s_serial, sb = b->psect->s_serial;
  return sa > sb ? -1 : sa < sb;
}

struct Candidate {
  AsmSymbol *psect;
  uint64_t maxCross;
};

// Reads the chain table while sorting, so merge_layout must have run before the qsort.
int sizeOrder(const void *x, const void *y) {
  const Candidate *a = (const Candidate *)x, *b = (const Candidate *)y;
  const PsectInfo *pa = &a->psect->s_psect, *pb = &b->psect->s_psect;
  int ma = (pa->p_optim & 0x100) != 0, mb = (pb->p_optim & 0x100) != 0;
  if (ma != mb) return ma ? -1 : 1;
  if (pa->p_group != pb->p_group) return pa->p_group > pb->p_group ? -1 : 1;
  if (a->maxCross != b->maxCross) return a->maxCross > b->maxCross ? -1 : 1;
  uint32_t ca = merge_chainSize(a->psect), cb = merge_chainSize(b->psect);
  if (ca != cb) return ca > cb ? -1 : 1;
  uint32_t sa = a->psect->s_serial, sb = b->psect->s_serial;
  return sa > sb ? -1 : sa < sb;
}

/* The psects the layout of p reaches, in partner order. */
Partner *partnersOf(AsmSymbol *p, uint32_t *count) {
  CodeLayout *l = code_layout(p);
  *count = l->cl_farUsed;
  // The extra element keeps the request above zero bytes when the layout reaches nothing. The
  // caller frees the block even when the count is 0.
  Partner *v = (Partner *)mem_alloc((l->cl_farUsed + 1) * sizeof *v);
  for (uint32_t i = 0; i < l->cl_farUsed; i++) v[i] = Partner{l->cl_far[i].cf_psect, l->cl_far[i].cf_count};
  qsort(v, *count, sizeof *v, partnerOrder);
  return v;
}

}  // namespace

void merge_reset(void) {
  free(gMerge.chain);
  gMerge = MergeState{};
}

uint32_t merge_chainSize(const AsmSymbol *psect) {
  // A number beyond the table reads as 0, and merge_fits turns down a partner of size 0.
  return psect->s_psect.p_number < gMerge.chainCap ? gMerge.chain[psect->s_psect.p_number] : 0;
}

int merge_fits(uint32_t a, uint32_t p, uint32_t s) {
  uint32_t t = a + p, h = s / 2, q = s - s / 4;
  if (t == 0 || p == 0 || t > s) return 0;
  // With s = 1000, h is 500 and q is 750: 300 + 300 is refused, while 200 + 200 and 400 + 400 fall
  // on either side of the band and pass. 600 + 100 passes too, because one part alone exceeds the
  // half.
  return !(a <= h && p <= h && h < t && t <= q);
}

void merge_layout(void) {
  for (uint32_t k = 0; gSym.psects != nullptr && k < vec_size(gSym.psects); k++) {
    AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, k))->pl_psect;
    if (p == nullptr) continue;
    uint64_t sum = 0;
    uint32_t steps = 0;
    // A cycle of "with" links is cut after as many steps as there are psects.
    for (AsmSymbol *x = p; x != nullptr && steps <= vec_size(gSym.psects); x = x->s_psect.p_with, steps++)
      sum += x->s_psect.p_top;
    steps = 0;
    // The total is known once the first walk has ended, so a second one over the same links stores
    // it. A psect reached from several starting points keeps the total written last.
    for (AsmSymbol *x = p; x != nullptr && steps <= vec_size(gSym.psects); x = x->s_psect.p_with, steps++)
      *chainSlot(x) = (uint32_t)sum;
  }
}

void merge_join(AsmSymbol *keep, AsmSymbol *gone) {
  PsectList *to = keep->s_psect.p_node, *from = gone->s_psect.p_node;
  OpNode *first = from->pl_head.op_next;
  // In an empty list head and tail point at each other, and splicing it would hang gone's own end
  // nodes into keep's list. After a splice gone is put back into that empty state.
  if (first != &from->pl_tail) {
    OpNode *last = from->pl_tail.op_prev;
    OpNode *end = to->pl_tail.op_prev;
    end->op_next = first;
    first->op_prev = end;
    last->op_next = &to->pl_tail;
    to->pl_tail.op_prev = last;
    from->pl_head.op_next = &from->pl_tail;
    from->pl_tail.op_prev = &from->pl_head;
  }
  for (OpNode *n = to->pl_head.op_next; n != &to->pl_tail; n = n->op_next) {
    n->op_psect = keep;
    if (n->op_type != OPT_LABEL || n->op_label == nullptr) continue;
    // The label's symbol may still name gone as its base or defining psect. Offsets are not
    // touched here; psect_merge calls size_psect right after the join.
    AsmValue *v = &n->op_label->s_value;
    if ((v->v_rtype & 127) == AV_PSECT && v->v_base == gone) v->v_base = keep;
    if (n->op_label->s_defpsect == gone) n->op_label->s_defpsect = keep;
  }
}

int psect_merge(void) {
  if (gAsnyx.noMerge || dev_pageSelBits() == 0 || gSym.psects == nullptr) return 0;
  uint32_t budget = dev_codeBudget();
  // Baseline devices give up 128 of the budget, 512 becoming 384. The test against 129 leaves at
  // least 1 and keeps the unsigned value from wrapping.
  if (dev_isBaseline() && budget >= 129) budget -= 128;
  uint32_t n = vec_size(gSym.psects);
  Candidate *cands = (Candidate *)mem_alloc((n + 1) * sizeof *cands);
  uint32_t used = 0;
  merge_layout();
  uint32_t M = 0;
  for (uint32_t k = 0; k < n; k++) {
    AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, k))->pl_psect;
    if (p == nullptr) continue;
    if (mergeable(p)) {
      if (!list_isEmpty(p->s_psect.p_node)) size_psect(p);
      uint32_t count;
      Partner *v = partnersOf(p, &count);
      if (count != 0) cands[used++] = Candidate{p, v[0].cost};
      free(v);
    } else if (!(p->s_flags & MERGE_EXCLUDED) && p->s_psect.p_delta == 2) {
      // Chains that fill the budget or exceed it are ignored, so M stays below it: a budget of
      // 2048 and M = 500 leave S = 1548.
      uint32_t c = merge_chainSize(p);
      if (c < budget && c > M) M = c;
    }
  }
  // Run again because size_psect in the loop above may have changed sizes that sizeOrder and the
  // fit test depend on.
  merge_layout();
  uint32_t S = M < budget ? budget - M : budget;
  qsort(cands, used, sizeof *cands, sizeOrder);
  int merged = 0;
  for (uint32_t i = 0; i < used && !merged; i++) {
    AsmSymbol *A = cands[i].psect;
    uint32_t count;
    Partner *v = partnersOf(A, &count);
    for (uint32_t j = 0; j < count && !merged; j++) {
      AsmSymbol *P = v[j].psect;
      if (P == A || !mergeable(P) || !sameGroup(A, P)) continue;
      // mergeable compared the class by name; the pair must also share one class symbol.
      if (A->s_psect.p_class != P->s_psect.p_class) continue;
      if (!merge_fits(merge_chainSize(A), merge_chainSize(P), S)) continue;
      merge_join(A, P);
      size_psect(A);
      // Links have to name A before the layout below sums them. n was read on entry, so this walk
      // also comes before P leaves the vector.
      for (uint32_t k = 0; k < n; k++) {
        AsmSymbol *x = ((PsectList *)vec_elementAt(gSym.psects, k))->pl_psect;
        if (x != nullptr && x->s_psect.p_with == P) x->s_psect.p_with = A;
      }
      merge_layout();
      P->s_psect.p_merge = 0;
      vec_remove(gSym.psects, P->s_psect.p_node);
      P->s_flags |= MERGE_GONE;
      P->s_psect.p_top = 0;
      *chainSlot(P) = 0;
      // Ends both loops, since the candidate order and costs describe the psects as they stood
      // before A grew.
      merged = 1;
    }
    free(v);
  }
  free(cands);
  return merged;
}
