// pa: procedural abstraction and the coverage psects (see pa.h).
#include "pa.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "astarget.h"
#include "freecache.h"
#include "list.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"

// Finds op sequences that occur more than once in the listed psects and replaces the copies with
// calls or jumps to one shared procedure. pa_runGroup lists the psects and starts pa_run, which
// sizes and hashes the ops, forms candidates, sorts equal ones together, groups them and outlines
// the groups with the largest total first. gPa carries the psect list, threshold, id counter and
// per-op PaNode records between the steps, and tg answers what the target allows. Hashing depends
// on the sizing pass, and the candidate checks on label reference counts gathered over the whole
// hashing pass.
PaState gPa;

namespace {

const PaTarget &tg = pa_targetParams;
// Marks ops already moved, replaced or created by outline. The length and equality checks refuse
// such ops, so a later group cannot take them again.
const uint32_t kDone = PA_DONE;
const char *const kCallComment = ";call to abstracted procedure";

// sum adds the op hashes regardless of order; crc runs over the same hashes in sequence and so
// sorts reordered sequences apart.
struct Candidate {
  OpNode *start;
  uint32_t len, sum, crc;
};

// The Candidates in starts belong to pa_run's own list and must outlive the group. len, saving and
// total are overwritten by each bestCommon.
struct Group {
  Vector *starts;   /* Candidate * */
  uint32_t id;
  uint32_t len, saving;
  uint64_t total;
};

// Collects the pairs of a group that share one common length; saving is per copy, in address
// units.
struct SubRecord {
  uint32_t len, saving, id, pairs;
  uint64_t total;
  OpNode *first;    /* sequence i of the first pair */
};

int isJumpOrSkip(const OpNode *n) { return tg.isTransfer(n); }

int paIsCall(const OpNode *n) { return tg.isCall(n); }

OpNode *targetOf(const OpNode *n) { return tg.target(n); }

// An op of type 0 ends a walk just as a null link does.
OpNode *next(OpNode *n) {
  OpNode *x = n->op_next;
  return x != nullptr && x->op_type != 0 ? x : nullptr;
}

// Converts an address to the psect's units: with a p_delta of 2, address 6 gives 3. A missing
// psect or a delta of 0 counts as 1.
uint32_t unitsOf(const OpNode *n) {
  uint32_t d = n->op_psect != nullptr && n->op_psect->s_psect.p_delta != 0 ? n->op_psect->s_psect.p_delta : 1;
  return n->op_address / d;
}

/* The position of n in the length nodes from start (1 for the start), or 0. */
uint32_t positionIn(OpNode *start, uint32_t length, const OpNode *n) {
  OpNode *x = start;
  for (uint32_t i = 1; x != nullptr && i <= length; i++, x = next(x))
    if (x == n) return i;
  return 0;
}

uint32_t sizeOf(OpNode *start, uint32_t length) {
  uint32_t s = 0;
  OpNode *x = start;
  for (uint32_t i = 0; x != nullptr && i < length; i++, x = next(x)) s += pa_node(x)->pn_size;
  return s;
}

// A jump or skip qualifies by leading to a skip-target label, and such a label by having exactly
// one user or by mayAbstract.
int usable(OpNode *n) {
  if (isJumpOrSkip(n)) return tg.isSkipTargetLabel(targetOf(n));
  return (tg.isSkipTargetLabel(n) && pa_node(n)->pn_refs == 1) || tg.mayAbstract(n);
}

// The size is the distance to the next op: with a delta of 2, addresses 6 and 10 give 5 - 3 = 2.
// The last op, or one followed by a lower address, is measured to p_top instead.
void hashNode(OpNode *n) {
  PaNode *p = pa_node(n);
  p->pn_text = tg.text(n);
  OpNode *nx = n->op_next;
  if (nx != nullptr && nx->op_type != 0 && nx->op_address >= n->op_address)
    p->pn_size = unitsOf(nx) - unitsOf(n);
  else {
    uint32_t d = n->op_psect->s_psect.p_delta != 0 ? n->op_psect->s_psect.p_delta : 1;
    p->pn_size = (uint32_t)(n->op_psect->s_psect.p_top / d) - unitsOf(n);
  }
  p->pn_hash = pa_hashNode(n, p->pn_text);
  // Remembering just the first user is enough, because a label with pn_refs above 1 is refused
  // later.
  OpNode *t = targetOf(n);
  if (t != nullptr && tg.isSkipTargetLabel(t)) {
    PaNode *tp = pa_node(t);
    if (++tp->pn_refs == 1) tp->pn_firstUser = n;
  }
}

// Equal sequences must end up as neighbours, since the grouping loop compares only along the
// sorted array. Line and serial settle the ties qsort would leave open.
int candidateOrder(const void *x, const void *y) {
  const Candidate *a = *(Candidate *const *)x, *b = *(Candidate *const *)y;
  if (a->len != b->len) return a->len > b->len ? -1 : 1;
  if (a->sum != b->sum) return a->sum < b->sum ? -1 : 1;
  if (a->crc != b->crc) return a->crc < b->crc ? -1 : 1;
  if (a->start->op_cline != b->start->op_cline) return a->start->op_cline < b->start->op_cline ? -1 : 1;
  return a->start->op_serial < b->start->op_serial ? -1 : a->start->op_serial > b->start->op_serial;
}

// Of two groups with equal totals, the one with the higher id goes first.
int groupOrder(const void *x, const void *y) {
  const Group *a = *(Group *const *)x, *b = *(Group *const *)y;
  if (a->total != b->total) return a->total > b->total ? -1 : 1;
  return a->id > b->id ? -1 : a->id < b->id;
}

/* Step 5: the candidate starting at s, or null. */
Candidate *candidateAt(OpNode *s, uint32_t t) {
  // Takes the longest run of usable ops within maxWalk, then drops ops from its end until
  // pa_seqCheck accepts the rest.
  uint32_t k = 0, total = 0;
  for (OpNode *x = s; x != nullptr && k < tg.maxWalk && usable(x); x = next(x), k++) total += pa_node(x)->pn_size;
  if (k == 0 || total < t) return nullptr;
  while (k > 1 && !pa_seqCheck(s, k, 0)) k--;
  if (k <= 1 || sizeOf(s, k) < t) return nullptr;
  uint32_t size = 0, sum = 0, crc = 0xFFFFFFFFu, len = k, i = 0;
  uint32_t sumK = 0, crcK = 0;
  // Settles for the shortest accepted prefix larger than the threshold, or the whole run if there
  // is none. With t = 3 and ops of size 1, the prefix of 4 is the first one tried. How far the
  // copies really agree is left to pa_commonLen.
  for (OpNode *x = s; i < k; x = next(x)) {
    i++;
    PaNode *p = pa_node(x);
    size += p->pn_size;
    sum += p->pn_hash;
    unsigned char b[4] = {(unsigned char)p->pn_hash, (unsigned char)(p->pn_hash >> 8),
                          (unsigned char)(p->pn_hash >> 16), (unsigned char)(p->pn_hash >> 24)};
    crc = pa_crc32(crc, b, 4);
    if (size > t && pa_seqCheck(s, i, 0)) {
      len = i;
      break;
    }
    sumK = sum;
    crcK = crc;
  }
  Candidate *c = (Candidate *)mem_alloc(sizeof *c);
  c->start = s;
  c->len = len;
  c->sum = len == i ? sum : sumK;
  c->crc = len == i ? crc : crcK;
  return c;
}

/* Steps 10 a-c for a group: its common length, saving and first copy. */
OpNode *bestCommon(Group *g) {
  Vector *subs = vec_new();
  uint32_t n = vec_size(g->starts);
  // Limiting the first partner of a pair to pairFirst starts bounds the otherwise quadratic work
  // on large groups.
  for (uint32_t i = 0; i < n && i < tg.pairFirst; i++) {
    OpNode *a = ((Candidate *)vec_elementAt(g->starts, i))->start;
    for (uint32_t j = i + 1; j < n; j++) {
      OpNode *b = ((Candidate *)vec_elementAt(g->starts, j))->start;
      uint32_t c = pa_commonLen(a, b, gPa.threshold);
      if (c == 0) continue;
      SubRecord *r = nullptr;
      for (uint32_t k = 0; k < vec_size(subs) && r == nullptr; k++)
        if (((SubRecord *)vec_elementAt(subs, k))->len == c) r = (SubRecord *)vec_elementAt(subs, k);
      if (r == nullptr) {
        // With a threshold of 2 and a common size of 5, size is 6 and the saving 4.
        uint32_t size = sizeOf(a, c) + 1;
        if (size <= gPa.threshold) continue;
        r = (SubRecord *)mem_alloc(sizeof *r);
        r->len = c;
        r->saving = size - gPa.threshold;
        r->id = ++gPa.groupId;
        r->first = a;
        vec_add(subs, r);
      }
      // Counting starts from the fresh record, so mem_alloc has to return zeroed memory. Three
      // pairs with a saving of 4 give a total of 8; a single pair gives 0.
      r->pairs++;
      r->total = (uint64_t)r->saving * (r->pairs - 1);
    }
  }
  SubRecord *best = nullptr;
  for (uint32_t k = 0; k < vec_size(subs); k++) {
    SubRecord *r = (SubRecord *)vec_elementAt(subs, k);
    // The null test lets a record with total 0 win, so a group with just two copies can still be
    // outlined.
    if (best == nullptr || r->total > best->total || (r->total == best->total && r->id > best->id)) best = r;
  }
  OpNode *first = nullptr;
  g->len = g->saving = 0;
  g->total = 0;
  if (best != nullptr) {
    g->len = best->len;
    g->saving = best->saving;
    g->total = best->total;
    first = best->first;
  }
  for (uint32_t k = 0; k < vec_size(subs); k++) free(vec_elementAt(subs, k));
  vec_destroy(subs);
  return first;
}

/* Step 10 f: the psect holding most occurrences; ties to the larger top,
** then the smaller name. */
AsmSymbol *homeOf(Vector *occ) {
  AsmSymbol *best = nullptr;
  uint32_t bestCount = 0;
  for (uint32_t i = 0; i < vec_size(occ); i++) {
    AsmSymbol *p = ((OpNode *)vec_elementAt(occ, i))->op_psect;
    uint32_t count = 0;
    for (uint32_t j = 0; j < vec_size(occ); j++) count += ((OpNode *)vec_elementAt(occ, j))->op_psect == p;
    if (best == nullptr || count > bestCount ||
        (count == bestCount && (p->s_psect.p_top > best->s_psect.p_top ||
                                (p->s_psect.p_top == best->s_psect.p_top && strcmp(p->s_name, best->s_name) < 0)))) {
      best = p;
      bestCount = count;
    }
  }
  return best;
}

// The new op goes in ahead of from, which stays linked until the caller moves or frees it. It
// inherits the file and line, so line information stays with the place of the copy.
OpNode *callTo(OpNode *label, int jump, OpNode *from) {
  OpNode *c = jump ? tg.makeJump(label) : tg.makeCall(label);
  pa_node(c)->pn_flags |= kDone;
  c->op_cfile = from->op_cfile;
  c->op_cline = from->op_cline;
  c->op_trailing = kCallComment;
  op_link(from->op_prev, c);
  return c;
}

void handComments(OpNode *from, OpNode *to) {
  op_appendComments(from, to);
  op_freeComment(from);
}

// Turns f into the body of a new procedure and replaces f and the equal copies with transfers to
// it. g->len and f must come from the same bestCommon call.
void outline(Group *g, OpNode *f) {
  uint32_t L = g->len;
  Vector *occ = vec_new();
  for (uint32_t i = 0; i < vec_size(g->starts); i++) {
    OpNode *s = ((Candidate *)vec_elementAt(g->starts, i))->start;
    if (s != f && pa_seqEqual(f, s, L)) vec_add(occ, s);
  }
  // This test and the next come before the first change to the op lists, so a refusal leaves the
  // code as it was.
  if (vec_size(occ) == 0) {
    vec_destroy(occ);
    return;
  }
  if (!pa_seqCheck(f, L, kDone)) {
    fputs("\tFAILED VERIFY\n", stderr);
    vec_destroy(occ);
    return;
  }
  OpNode *last = f;
  for (uint32_t i = 1; i < L; i++) last = next(last);
  OpNode *P = tg.makeLabel();
  OpNode *E = op_keptLabel(stringcache_printf("__end_of%s", P->op_label->s_name));
  pa_node(P)->pn_flags |= kDone;
  pa_node(E)->pn_flags |= kDone;
  // f is not in occ, so its psect counts only through other copies it holds.
  AsmSymbol *home = homeOf(occ);
  gPa.current = home;
  op_append(home, P);
  op_append(home, E);
  // A final return moves into the procedure and there returns for the surrounding routine, so the
  // copies become jumps. Otherwise control must come back to the copy, which takes a call.
  int jump = tg.isReturn(last);
  OpNode *call = callTo(P, jump, f);
  handComments(f, call);
  // Linking after P puts the body between P and E. The successor is fetched before the unlink,
  // which takes x out of its old list.
  OpNode *at = P, *x = f;
  for (uint32_t i = 0; i < L; i++) {
    OpNode *n = next(x);
    pa_node(x)->pn_flags |= kDone;
    // The body now serves several source places, so it keeps no file or line of its own.
    x->op_cfile = nullptr;
    x->op_cline = 0;
    handComments(x, call);
    op_unlink(x);
    op_link(at, x);
    at = x;
    x = n;
  }
  // A final call becomes a jump to its callee, whose return then leads straight back to the place
  // of the copy: A, call X turns into A, jump X, with no return needed after it.
  if (paIsCall(last)) {
    OpNode *callee = targetOf(last);
    if (callee != nullptr) {
      OpNode *j = tg.makeJump(callee);
      pa_node(j)->pn_flags |= kDone;
      op_link(last, j);
      op_free(last);
    }
  } else if (!tg.isReturn(last)) {
    // Without this return, control would run on past E.
    OpNode *r = tg.makeReturn();
    pa_node(r)->pn_flags |= kDone;
    op_link(last, r);
  }
  for (uint32_t i = 0; i < vec_size(occ); i++) {
    OpNode *s = (OpNode *)vec_elementAt(occ, i);
    // Replacing an earlier copy may have taken ops of this one where the two overlap, so it is
    // checked again right before it is replaced.
    if (!pa_seqCheck(s, L, kDone)) continue;
    OpNode *c = callTo(P, jump, s);
    Vector *labels = vec_new();
    x = s;
    for (uint32_t k = 0; k < L; k++) {
      OpNode *n = next(x);
      handComments(x, c);
      pa_node(x)->pn_flags |= kDone;
      if (x->op_type == OPT_LABEL)
        vec_add(labels, x);
      else
        op_free(x);
      x = n;
    }
    // The labels go last: the jumps of the copy that used them are gone.
    for (uint32_t k = 0; k < vec_size(labels); k++) label_delete((OpNode *)vec_elementAt(labels, k));
    vec_destroy(labels);
  }
  vec_destroy(occ);
}

}  // namespace

// Slots of serials without a record are null, which free ignores. The vector goes, but the psect
// symbols in it stay.
void pa_reset(void) {
  for (uint32_t i = 0; i < gPa.nodeCap; i++) free(gPa.nodes[i]);
  free(gPa.nodes);
  if (gPa.psects != nullptr) vec_destroy(gPa.psects);
  gPa = PaState{};
}

// Needs the target's flag as well as one of the two names. A match is remembered for ccov_infoSeen
// until pa_reset.
int ccov_checkPsect(const AsmSymbol *psect) {
  if (psect == nullptr || !(psect->s_flags & tg.ccovFlag) || psect->s_name == nullptr) return 0;
  if (strcmp(psect->s_name, "codecov_info") != 0 && strcmp(psect->s_name, "codecov_info_hdr") != 0) return 0;
  gPa.ccovSeen = 1;
  return 1;
}

int ccov_infoSeen(void) { return gPa.ccovSeen; }

// Hashing the distance lets jumps match although their label names differ: 10 to 13 and 40 to 43
// both give 3. Across psects a distance would mean nothing, so the text is used.
uint32_t pa_hashNode(const OpNode *n, const char *text) {
  OpNode *t = tg.hashesDistance(n) ? targetOf(n) : nullptr;
  if (t != nullptr && t->op_psect == n->op_psect)
    return (unitsOf(t) - unitsOf(n)) | ((uint32_t)n->op_subop << 16) | (n->op_type << 8);
  return pa_crc32(0xFFFFFFFFu, text, strlen(text));
}

// Bitwise reflected CRC-32 without the usual final inversion, so a result can be passed back in to
// continue over more data, as candidateAt does op by op. The term 0u - (crc & 1) is all ones or
// zero and applies the polynomial without a branch.
uint32_t pa_crc32(uint32_t crc, const void *data, size_t len) {
  const unsigned char *p = (const unsigned char *)data;
  while (len-- > 0) {
    crc ^= *p++;
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc;
}

PaNode *pa_node(OpNode *n) {
  // Keyed by serial: a node freed and handed out again is a new node to
  // the run.  A freed node (serial 0) reads as one already taken.
  static PaNode dead;
  uint32_t k = n->op_serial;
  if (k == 0) {
    dead = PaNode{};
    dead.pn_flags = kDone;
    return &dead;
  }
  // Doubles until the serial fits: from 1024, serial 5000 gives 8192. The table holds pointers, so
  // a PaNode fetched earlier stays valid when it grows. New slots must come zeroed, as null marks
  // a record not yet made.
  if (k >= gPa.nodeCap) {
    uint32_t cap = gPa.nodeCap ? gPa.nodeCap : 1024;
    while (cap <= k) cap *= 2;
    PaNode **t = (PaNode **)mem_alloc(cap * sizeof *t);
    if (gPa.nodes != nullptr) memcpy(t, gPa.nodes, gPa.nodeCap * sizeof *t);
    free(gPa.nodes);
    gPa.nodes = t;
    gPa.nodeCap = cap;
  }
  if (gPa.nodes[k] == nullptr) gPa.nodes[k] = (PaNode *)mem_alloc(sizeof(PaNode));
  return gPa.nodes[k];
}

// The counter gives each call a psect name of its own. outline later points gPa.current at the
// home of its procedure instead.
void pa_init(void) {
  AsmSymbol *p = sym_lookup(stringcache_printf("pa_nodes%u", gPa.psectCount++), SYM_PSECT);
  p->s_flags |= PF_GLOBAL;
  gPa.current = p;
  if (gPa.psects == nullptr) gPa.psects = vec_new();
}

// A psect listed twice would be hashed twice by pa_run, doubling its label reference counts, and
// labels with one user would then be refused.
void pa_addPsect(AsmSymbol *psect) {
  if (gPa.psects == nullptr) gPa.psects = vec_new();
  for (uint32_t i = 0; i < vec_size(gPa.psects); i++)
    if (vec_elementAt(gPa.psects, i) == psect) return;
  vec_add(gPa.psects, psect);
}

Vector *pa_newPsects(void) { return gPa.psects; }

// Tests whether the ops can move as one block, with their labels and the jumps to them staying
// together. flags holds the pn_flags bits that rule an op out: 0 while candidates are formed,
// kDone afterwards.
int pa_seqCheck(OpNode *start, uint32_t length, uint32_t flags) {
  if (start == nullptr || length == 0) return 0;
  // A skip before the start would skip only the first word of the call
  // that replaces the sequence.
  if (tg.followsSkip(start)) return 0;
  OpNode *x = start, *last = start;
  for (uint32_t i = 0; i < length; i++, x = next(x)) {
    if (x == nullptr) return 0;
    last = x;
    PaNode *p = pa_node(x);
    if (p->pn_flags & flags) return 0;
    // The second op may not follow a skip, so a sequence cannot open with one. Further in, a skip
    // is accepted if its target lies inside.
    if (i == 1 && tg.followsSkip(x)) return 0;
    if (x->op_type == OPT_LABEL && tg.isSkipTargetLabel(x)) {
      // A label may move only together with its user; the jump test below adds that there is no
      // second user, which could be left outside.
      OpNode *u = p->pn_firstUser;
      if (u == nullptr || positionIn(start, length, u) == 0) return 0;
      if (u->op_type == OPT_LABEL && tg.isSkipTargetLabel(u) && pa_node(u)->pn_refs != 1) return 0;
    }
    if (isJumpOrSkip(x)) {
      OpNode *t = targetOf(x);
      if (t == nullptr || positionIn(start, length, t) == 0) return 0;
      if (t->op_type == OPT_LABEL && tg.isSkipTargetLabel(t) && pa_node(t)->pn_refs != 1) return 0;
    }
  }
  // A skip at the end would act on whatever comes next, which after the move is no longer the op
  // it was written for.
  OpNode *after = tg.nextInsn(last->op_next);
  return after == nullptr || !tg.followsSkip(after);
}

// Walks both sequences in step, measuring size on a's side; 0 means no common part that reaches t.
uint32_t pa_commonLen(OpNode *a, OpNode *b, uint32_t t) {
  OpNode *sa = a, *sb = b;
  uint32_t count = 0, size = 0;
  while (a != nullptr && b != nullptr) {
    PaNode *pa = pa_node(a), *pb = pa_node(b);
    if ((pa->pn_flags & kDone) || (pb->pn_flags & kDone)) break;
    int match;
    if (isJumpOrSkip(a) || isJumpOrSkip(b)) {
      OpNode *ta = targetOf(a), *tb = targetOf(b);
      // Distances are compared as signed numbers, so both directions work: 10 to 13 and 40 to 43
      // both give -3.
      match = tg.sameInsnLoose(a, b) && ta != nullptr && tb != nullptr && tg.isSkipTargetLabel(ta) && tg.isSkipTargetLabel(tb) &&
              (int64_t)unitsOf(a) - unitsOf(ta) == (int64_t)unitsOf(b) - unitsOf(tb);
    } else if (a->op_type == OPT_LABEL || b->op_type == OPT_LABEL) {
      match = a->op_type == OPT_LABEL && b->op_type == OPT_LABEL && tg.isSkipTargetLabel(a) && tg.isSkipTargetLabel(b) &&
              pa->pn_refs == 1 && pb->pn_refs == 1;
    } else {
      match = tg.mayAbstract(a) && pa->pn_text == pb->pn_text;
    }
    if (!match) break;
    count++;
    size += pa->pn_size;
    // A call or return is counted and then ends the run, because outline gives special treatment
    // to one in last place. It must be read before a moves on.
    int end = tg.isReturn(a) || paIsCall(a);
    a = next(a);
    b = next(b);
    // Stopping where one sequence reaches the other's start keeps the two from overlapping.
    if (end || a == sb || b == sa) break;
  }
  if (size < t) return 0;
  while (count > 0 && !pa_seqCheck(sa, count, kDone)) count--;
  // Shortening may have gone below the threshold, so the size is measured again. pa_seqCheck has
  // seen a's copy only; outline checks the others.
  return count != 0 && sizeOf(sa, count) >= t ? count : 0;
}

// Compares exactly length ops. A sequence does not count as a copy of itself, and a taken op, an
// overlap or the end of a list gives 0.
int pa_seqEqual(OpNode *a, OpNode *b, uint32_t length) {
  if (length == 0) return 1;
  if (a == b || (pa_node(a)->pn_flags & kDone) || (pa_node(b)->pn_flags & kDone)) return 0;
  OpNode *sa = a, *sb = b;
  for (uint32_t i = 0; i < length; i++) {
    if (a == nullptr || b == nullptr) return 0;
    if ((i > 0 && (a == sb || b == sa)) || (pa_node(a)->pn_flags & kDone) || (pa_node(b)->pn_flags & kDone)) return 0;
    OpNode *ta = targetOf(a), *tb = targetOf(b);
    if ((ta == nullptr) != (tb == nullptr)) return 0;
    if (ta != nullptr) {
      if (!tg.sameInsnLoose(a, b)) return 0;
      // Label names differ between copies, so targets compare by place, the third op of one
      // against the third op of the other. 0 stands for a target outside the copy or a label
      // without exactly one user.
      uint32_t pa_ = ta->op_type == OPT_LABEL && pa_node(ta)->pn_refs != 1 ? 0 : positionIn(sa, length, ta);
      uint32_t pb_ = tb->op_type == OPT_LABEL && pa_node(tb)->pn_refs != 1 ? 0 : positionIn(sb, length, tb);
      if (pa_ != pb_) return 0;
    } else if (a->op_type != OPT_LABEL || b->op_type != OPT_LABEL) {
      if (pa_node(a)->pn_text != pa_node(b)->pn_text) return 0;
    } else {
      // Labels with users match when each has a single user and the two users sit at the same
      // place in their own copies.
      OpNode *ua = pa_node(a)->pn_firstUser, *ub = pa_node(b)->pn_firstUser;
      if ((ua == nullptr) != (ub == nullptr)) return 0;
      if (ua == nullptr) {
        if (pa_node(a)->pn_text != pa_node(b)->pn_text) return 0;
      } else if (pa_node(a)->pn_refs != 1 || pa_node(b)->pn_refs != 1 ||
                 positionIn(sa, length, ua) != positionIn(sb, length, ub)) {
        return 0;
      }
    }
    a = next(a);
    b = next(b);
  }
  return 1;
}

void pa_run(void) {
  if (!tg.spaceGoal() || gPa.psects == nullptr || vec_size(gPa.psects) == 0) return;
  // The threshold: the cost of a call.  The temporary label takes its
  // number from the optimizer's counter as the first procedure would.
  // Its symbol goes with it: a global left without a definition would
  // reach the object as an undefined name.
  OpNode *tmp = tg.makeLabel();
  AsmSymbol *tmpSym = tmp->op_label;
  op_free(tmp);
  if (tmpSym != nullptr) {
    // The label op has just been freed, so the symbol must not point to it any longer.
    tmpSym->s_label = nullptr;
    sym_remove(tmpSym);
  }
  gPa.threshold = tg.threshold();
  // Counts are cleared in the listed psects before hashing starts, since a user may sit in a
  // different psect from its label. pn_flags is left alone, so ops taken by an earlier run stay
  // taken.
  uint32_t n = vec_size(gPa.psects);
  for (uint32_t k = 0; k < n; k++) {
    AsmSymbol *ps = (AsmSymbol *)vec_elementAt(gPa.psects, k);
    if (!list_isEmpty(ps->s_psect.p_node)) tg.sizePsect(ps);
    for (OpNode *x = list_first(ps->s_psect.p_node); x != nullptr; x = next(x))
      if (!(x->op_flags & OP_SKIPPED) && tg.isSkipTargetLabel(x)) {
        pa_node(x)->pn_refs = 0;
        pa_node(x)->pn_firstUser = nullptr;
      }
  }
  for (uint32_t k = 0; k < n; k++) {
    AsmSymbol *ps = (AsmSymbol *)vec_elementAt(gPa.psects, k);
    for (OpNode *x = list_first(ps->s_psect.p_node); x != nullptr; x = next(x))
      if (!(x->op_flags & OP_SKIPPED)) hashNode(x);
  }
  Vector *cands = vec_new();
  for (uint32_t k = 0; k < n; k++) {
    AsmSymbol *ps = (AsmSymbol *)vec_elementAt(gPa.psects, k);
    for (OpNode *x = list_first(ps->s_psect.p_node); x != nullptr; x = next(x)) {
      if (x->op_flags & OP_SKIPPED) continue;
      Candidate *c = candidateAt(x, gPa.threshold);
      if (c != nullptr) vec_add(cands, c);
    }
  }
  uint32_t nc = vec_size(cands);
  // The extra slot keeps the request above zero bytes when there are no candidates.
  Candidate **sorted = (Candidate **)mem_alloc((nc + 1) * sizeof *sorted);
  for (uint32_t i = 0; i < nc; i++) sorted[i] = (Candidate *)vec_elementAt(cands, i);
  qsort(sorted, nc, sizeof *sorted, candidateOrder);
  Vector *groups = vec_new();
  Group *g = nullptr;
  // cur heads a run of equal candidates, and g stays null until the head finds a match, so a lone
  // candidate forms no group. If s1 and s2 match s0, s3 does not and s4 matches s3, the groups are
  // s0 s1 s2 and s3 s4.
  for (uint32_t j = 1, cur = 0; j < nc; j++) {
    Candidate *c = sorted[cur], *d = sorted[j];
    if (d->sum == c->sum && d->len == c->len && pa_seqEqual(c->start, d->start, c->len)) {
      if (g == nullptr) {
        g = (Group *)mem_alloc(sizeof *g);
        g->starts = vec_new();
        g->id = ++gPa.groupId;
        vec_add(g->starts, c);
        vec_add(groups, g);
      }
      vec_add(g->starts, d);
    } else {
      cur = j;
      g = nullptr;
    }
  }
  uint32_t ng = vec_size(groups);
  Group **ranked = (Group **)mem_alloc((ng + 1) * sizeof *ranked);
  for (uint32_t i = 0; i < ng; i++) {
    ranked[i] = (Group *)vec_elementAt(groups, i);
    // Called here for the total that groupOrder needs; the returned start is not used.
    bestCommon(ranked[i]);
  }
  qsort(ranked, ng, sizeof *ranked, groupOrder);
  for (uint32_t i = 0; i < ng; i++) {
    // A group outlined earlier may have taken ops of this one, so length and saving are worked out
    // again. Null means no common sequence is left.
    OpNode *f = bestCommon(ranked[i]);
    if (f != nullptr) outline(ranked[i], f);
  }
  for (uint32_t i = 0; i < ng; i++) {
    vec_destroy(ranked[i]->starts);
    free(ranked[i]);
  }
  free(ranked);
  free(sorted);
  for (uint32_t i = 0; i < nc; i++) free(vec_elementAt(cands, i));
  vec_destroy(cands);
  vec_destroy(groups);
  // current is the home of the last procedure, or still the psect of pa_init if nothing was
  // outlined.
  if (gPa.current != nullptr) pa_addPsect(gPa.current);
}

void pa_runGroup(Vector *psects, Vector *codePsects) {
  if (!tg.mayRun()) return;
  pa_init();
  AsmSymbol *p = gPa.current;
  p->s_psect.p_class = sym_lookup("CODE", SYM_CLASS);
  p->s_psect.p_delta = (uint8_t)tg.psectDelta;
  p->s_psect.p_space = 0;
  // Taken before the group is added, so the last loop visits just the psects newly listed by this
  // call.
  uint32_t before = vec_size(gPa.psects);
  for (uint32_t i = 0; i < vec_size(psects); i++) {
    AsmSymbol *ps = (AsmSymbol *)vec_elementAt(psects, i);
    psect_freeUsers(ps);
    pa_addPsect(ps);
  }
  for (uint32_t i = 0; i < vec_size(psects); i++) psect_buildUsers((AsmSymbol *)vec_elementAt(psects, i));
  pa_run();
  if (codePsects == nullptr) return;
  // If pa_run returned early, the psect of pa_init was not listed and does not reach codePsects.
  for (uint32_t i = before; i < vec_size(gPa.psects); i++) {
    AsmSymbol *ps = (AsmSymbol *)vec_elementAt(gPa.psects, i);
    int known = 0;
    for (uint32_t j = 0; j < vec_size(codePsects) && !known; j++) known = vec_elementAt(codePsects, j) == ps;
    if (!known) vec_add(codePsects, ps);
  }
}
