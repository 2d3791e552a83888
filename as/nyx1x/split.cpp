/*
** Page splitting: cutting code psects longer than a program page into
** pieces that each fit one, so that the linker can place them.  The cut
** goes where the fewest jumps cross it; the pieces are joined by an LJMP
** where control would fall through, and the relation of the pieces is
** published as "pnum$" and "psplit$" symbols for the linker.
*/
#include <cstdlib>
#include <cstring>

#include "code.h"
#include "hash.h"
#include "astarget.h"
#include "list.h"
#include "freecache.h"
#include "main.h"
#include "optim.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

namespace {

/* More candidates than this end the collection of jumps and calls. */
const uint32_t kMaxCandidates = 10;

/* Splits after which the scan no longer restarts at the first psect. */
const uint32_t kRestartSplits = 1024;

/* What one split needs while it is chosen. */
struct SplitScan {
  AsmSymbol *psect;
  uint32_t budget;      /* B */
  uint32_t unit;        /* u */
  uint32_t start, top;  /* S and T */
  Vector *crossing;     /* jumps whose target lies in the psect */
  Vector *cand;         /* candidate ops, each once */
  HashTable *seen;      /* the candidate ops */
  uint32_t used;
};

int isUnconditional(const OpNode *op) {
  return op != nullptr && (op->op_type == TK_GOTO || op->op_type == TK_RETURN || op->op_type == TK_RETLW ||
                           op->op_type == TK_LJMP);
}

int isFarCall(const OpNode *op) { return op != nullptr && (op->op_type == TK_LCALL || op->op_type == TK_FCALL); }

/* The op before, labels included; null at the head. */
OpNode *before(const OpNode *op) {
  OpNode *p = op->op_prev;
  return p != nullptr && p->op_type != 0 ? p : nullptr;
}

/* The window: neither piece may exceed a page, and neither may be tiny. */
int inWindow(const SplitScan *s, uint32_t a, uint32_t k) {
  uint64_t S = s->start, T = s->top, B = s->budget;
  if (a > S + B && T > a + B) return 0;
  return !(a < S + B / k || T < a + B / k);
}

int mayCut(const OpNode *op) {
  const OpNode *p = before(op);
  if ((op->op_flags & OP_CJMP) || (p != nullptr && (p->op_flags & OP_CJMP))) return 0;
  return ccov_canSplit((OpNode *)op, nullptr);
}

void addCandidate(SplitScan *s, OpNode *op) {
  if (hash_haskey(s->seen, op)) return;
  hash_put(s->seen, op, op);
  vec_add(s->cand, op);
  s->used++;
}

OpNode *targetLabel(const OpNode *j) {
  const AsmValue *v = &j->op_1.value;
  if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return nullptr;
  OpNode *l = v->v_base->s_label;
  return l != nullptr && l->op_psect == j->op_psect ? l : nullptr;
}

void collect(SplitScan *s) {
  CodeLayout *l = code_layout(s->psect);
  for (uint32_t i = 0; l->cl_returns != nullptr && i < vec_size(l->cl_returns); i++) {
    OpNode *op = (OpNode *)vec_elementAt(l->cl_returns, i);
    if (inWindow(s, op->op_address, 16) && mayCut(op)) addCandidate(s, op);
  }
  for (uint32_t i = 0; l->cl_jumps != nullptr && i < vec_size(l->cl_jumps) && s->used <= kMaxCandidates; i++) {
    OpNode *op = (OpNode *)vec_elementAt(l->cl_jumps, i);
    if (!inWindow(s, op->op_address, 8)) continue;
    OpNode *t = targetLabel(op);
    if (t == nullptr || t->op_address < s->start || t->op_address > s->top) continue;
    vec_add(s->crossing, op);
    if (mayCut(op)) addCandidate(s, op);
  }
  if (s->used != 0) return;
  for (uint32_t i = 0; l->cl_calls != nullptr && i < vec_size(l->cl_calls) && s->used <= kMaxCandidates; i++) {
    OpNode *call = (OpNode *)vec_elementAt(l->cl_calls, i);
    OpNode *op = op_nextReal(call);
    if (op == nullptr || isSkipOp(op)) continue;
    if (inWindow(s, op->op_address, 16) && mayCut(op)) addCandidate(s, op);
  }
}

/* The jumps crossing a cut at c, each target counted once. */
uint32_t crossingCost(const SplitScan *s, OpNode *cut) {
  uint32_t c = cut->op_address;
  uint64_t forward = 0, backward = isFarCall(cut) ? 2u * s->unit : 0;
  HashTable *counted = hash_new(vec_size(s->crossing) + 1, hash_identity, hash_ptrCompare);
  for (uint32_t i = 0; i < vec_size(s->crossing); i++) {
    OpNode *j = (OpNode *)vec_elementAt(s->crossing, i);
    OpNode *t = targetLabel(j);
    if (hash_haskey(counted, t)) continue;
    uint32_t ja = j->op_address, ta = t->op_address;
    if (!((ja < c && c < ta) || (ta < c && c < ja))) continue;
    uint32_t cost = (j->op_flags & OP_CJMP) ? 2u * s->unit : s->unit;
    if (ja >= c)
      forward += cost;
    else
      backward += cost;
    hash_put(counted, t, t);
  }
  hash_destroy(counted);
  uint64_t total = forward + backward;
  return total > UINT32_MAX ? UINT32_MAX : (uint32_t)total;
}

int psectNamed(const char *name) {
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr && strcmp(l->pl_psect->s_name, name) == 0) return 1;
  }
  return 0;
}

/* A psect for the code after a cut, named after the base of the old one. */
AsmSymbol *newPiece(AsmSymbol *old) {
  const char *name = old->s_name;
  const char *cut = strstr(name, "_split_");
  size_t baseLen = cut != nullptr ? (size_t)(cut - name) : strlen(name);
  const char *pname;
  // A name the source already uses is passed over: its code is not ours.
  do {
    pname = stringcache_printf("%.*s_split_%u", (int)baseLen, name, ++gCode.splitPsects);
  } while (psectNamed(pname));
  AsmSymbol *p = sym_lookup(pname, SYM_PSECT);
  p->s_flags = old->s_flags;
  PsectInfo *n = &p->s_psect;
  const PsectInfo *o = &old->s_psect;
  n->p_class = o->p_class;
  n->p_with = o->p_with;
  n->p_size = o->p_size;
  n->p_space = o->p_space;
  n->p_delta = o->p_delta;
  n->p_reloc = o->p_reloc;
  n->p_optim = o->p_optim;
  n->p_merge = o->p_merge;
  n->p_split = o->p_split;
  n->p_group = o->p_group;
  n->p_inline = o->p_inline;
  n->p_keep = o->p_keep;
  n->p_noexec = o->p_noexec;
  n->p_pad = o->p_pad;
  n->p_limit = o->p_limit;
  return p;
}

void publishPieces(AsmSymbol *old, AsmSymbol *piece) {
  uint32_t a = (uint32_t)old->s_psect.p_number + 1, b = (uint32_t)piece->s_psect.p_number + 1;
  if (a > 0xffff || b > 0xffff) return;
  psect_defineNumber(old->s_name, a);
  psect_defineNumber(piece->s_name, b);
  const char *name = stringcache_printf("psplit$%u", gCode.splitSymbols++);
  if (sym_find(name) == nullptr) sym_define(name, (int64_t)a * 65536 + b);
}

void layoutPiece(AsmSymbol *p) {
  if (list_isEmpty(p->s_psect.p_node)) return;
  size_psect(p);
  if (!code_layout(p)->cl_coverage) split_shareFarJumps(p);
}

/* Cuts the psect after cut: the rest moves to a new psect. */
void cutAfter(AsmSymbol *psect, OpNode *cut) {
  AsmSymbol *piece = newPiece(psect);
  publishPieces(psect, piece);
  OpNode *out = nullptr;
  ccov_canSplit(cut, &out);
  OpNode *last = out != nullptr && out->op_type == OPT_LABEL ? out : cut;
  PsectList *from = psect->s_psect.p_node, *to = piece->s_psect.p_node;
  OpNode *first = last->op_next;
  if (first != &from->pl_tail) {
    // Relink the whole run at once; each moved op then takes the new psect.
    OpNode *end = from->pl_tail.op_prev;
    last->op_next = &from->pl_tail;
    from->pl_tail.op_prev = last;
    first->op_prev = &to->pl_head;
    end->op_next = &to->pl_tail;
    to->pl_head.op_next = first;
    to->pl_tail.op_prev = end;
    for (OpNode *op = first; op != &to->pl_tail; op = op->op_next) {
      op->op_psect = piece;
      if (op->op_type != OPT_LABEL || op->op_label == nullptr) continue;
      AsmValue *v = &op->op_label->s_value;
      if ((v->v_rtype & 127) == AV_PSECT && v->v_base == psect) v->v_base = piece;
      if (op->op_label->s_defpsect == psect) op->op_label->s_defpsect = piece;
    }
    if (!isUnconditional(cut)) {
      OpNode *label = first->op_type == OPT_LABEL ? first : op_labelBefore(first);
      op_link(from->pl_tail.op_prev, makeLjmp(label));
    }
  }
  layoutPiece(psect);
  layoutPiece(piece);
}

/* Data and no-operand ops that come in runs, which a split node never parts. */
int isRunKind(const OpNode *op) {
  switch (op->op_type) {
  case TK_DB:
  case TK_DF:
  case TK_TRAP:
  case TK_SETCNT:
  case TK_PYLON_IRQ:
    return 1;
  default:
    return op->op_type != OPT_LABEL && op->op_type != OPT_TLABEL && op->op_1.kind == OK_NONE &&
           op->op_text == nullptr && op->op_data == nullptr;
  }
}

/* With no cut point, a GOTO before a suitable instruction makes one for the
** next scan. */
void insertSplitNode(SplitScan *s) {
  AsmSymbol *psect = s->psect;
  if (psect->s_psect.p_optim & 0x200) return;
  PsectList *l = psect->s_psect.p_node;
  OpNode *lastInsn = nullptr;
  for (OpNode *op = list_first(l); op != nullptr; op = op_nextReal(op))
    if (op->op_type != OPT_LABEL && op->op_type != OPT_TLABEL) lastInsn = op;
  if (lastInsn == nullptr) return;
  uint64_t S = s->start, B = s->budget, last = lastInsn->op_address;
  uint64_t sel = pageSelWords() > 0 ? (uint64_t)pageSelWords() * (psect->s_psect.p_delta != 0 ? psect->s_psect.p_delta : 1) : 0;
  OpNode *prev = nullptr;
  for (OpNode *op = list_first(l); op != nullptr; op = op_nextReal(op)) {
    if (op->op_type == OPT_LABEL || op->op_type == OPT_TLABEL) continue;
    OpNode *p = prev;
    prev = op;
    uint64_t a = op->op_address;
    if (a > S + B && last > a + B) continue;
    if (a < S + 7 * B / 8) continue;
    if (a - S <= sel || last < a || last - a <= sel) continue;
    if (p != nullptr && (isCallOp(p) || isSkipOp(p) || isJumpOp(p) || isReturnOp(p))) continue;
    if (isCallOp(op)) continue;
    if (p != nullptr && isCasmLine(p) && isCasmLine(op)) continue;
    if (p != nullptr && p->op_type == op->op_type && isRunKind(op)) continue;
    OpNode *label = op_labelBefore(op);
    OpNode *g = makeLjmp(label);
    g->op_type = TK_GOTO;
    op_link(label->op_prev, g);
    return;
  }
}

/* Cuts the psect once when it exceeds the budget; 1 when it counted a split. */
int splitOnce(AsmSymbol *psect, uint32_t budget) {
  PsectInfo *p = &psect->s_psect;
  SplitScan s{};
  s.psect = psect;
  s.budget = budget;
  uint32_t bits = dev_pageSelBits();
  // A psect without delta counts as delta 1; its record keeps the 0 it
  // was given, which the object writes.
  uint32_t delta = p->p_delta != 0 ? p->p_delta : 1;
  s.unit = dev_isEMidrange() ? (bits != 0 ? 2u : 1u) * delta : (bits + 1) * delta;
  if (!list_isEmpty(p->p_node)) size_psect(psect);
  if (gAsnyx.noSplit || bits == 0 || p->p_top <= budget || !psect_isMergeable(psect)) return 0;
  s.start = (uint32_t)p->p_bound;
  s.top = (uint32_t)p->p_top;
  if (s.top - s.start < budget) return 0;
  s.crossing = vec_new();
  s.cand = vec_new();
  s.seen = hash_new(64, hash_identity, hash_ptrCompare);
  collect(&s);
  OpNode *cut = nullptr;
  if (s.used != 0) {
    InsnCost *cost = (InsnCost *)mem_alloc(s.used * sizeof *cost);
    for (uint32_t i = 0; i < s.used; i++) {
      OpNode *op = (OpNode *)vec_elementAt(s.cand, i);
      cost[i] = InsnCost{split_score(crossingCost(&s, op), op->op_address, s.top, s.budget), op};
    }
    qsort(cost, s.used, sizeof *cost, insnCostCompare);
    cut = cost[0].ic_node;
    free(cost);
  }
  hash_destroy(s.seen);
  vec_destroy(s.cand);
  vec_destroy(s.crossing);
  if (cut == nullptr)
    insertSplitNode(&s);
  else
    cutAfter(psect, cut);
  return 1;
}

}  // namespace

uint32_t split_score(uint32_t total, uint32_t c, uint32_t top, uint32_t budget) {
  uint64_t t = total, B = budget;
  uint64_t score;
  if (c <= budget) {
    // A cut at the psect's start leaves an empty first piece: worst.
    if (c == 0) return UINT32_MAX;
    score = t * B / c;
  } else if (top - c <= budget) {
    if (top == c) return UINT32_MAX;
    score = t * B / (top - c);
  } else {
    score = t;
  }
  return score > UINT32_MAX ? UINT32_MAX : (uint32_t)score;
}

void psect_defineNumber(const char *name, uint32_t number) {
  const char *sym = stringcache_printf("pnum$%s", name);
  if (sym_find(sym) == nullptr) sym_define(sym, number);
}

void page_split(void) {
  if (gSym.psects == nullptr) return;
  // From here on a psect that named no delta has delta 1: the encoder fills
  // alignments and reserves space in whole units of it.
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, k))->pl_psect;
    if (p != nullptr && p->s_psect.p_delta == 0) p->s_psect.p_delta = 1;
  }
  uint32_t budget = dev_codeBudget();
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect == nullptr || !splitOnce(l->pl_psect, budget)) continue;
    // The psects before this one are unchanged and fit: the scan resumes at
    // the psect just cut, whose pieces follow it in the list.
    if (++gCode.splits <= kRestartSplits) k--;
  }
}
