// Points-to completion: the constraints recorded while reading become
// target sets.  One call of pointGraphComplete adds the links of function
// pointers, parameters, member instances and variadic parameter blocks,
// propagates targets along the arcs as they stood when the call began, and
// records each node's summary.  The caller repeats calls until one changes
// nothing; arcs recorded during a call take part from the next call on.
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "alert.h"
#include "frame.h"
#include "hash.h"
#include "main.h"
#include "ptrset.h"
#include "skiplist.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"

/* s_flags of a pointer parameter of a function called from assembly that
** was given the pseudo-object of its pointed-to memory. */
enum : uint64_t { SF_EXTREACHED = 0x800 };

/* Through one qualifier wrapper. */
static Type *pc_unwrap(Type *t) { return t != nullptr && t->t_item == T_QUAL ? t->t_base : t; }

static Type *pc_stripPtrArray(Type *t) {
  for (t = pc_unwrap(t); t != nullptr && (t->t_item == T_PTR || t->t_item == T_ARRAY);) t = pc_unwrap(t->t_base);
  return t;
}

static int pc_isPtrAfterFtnArray(const Symbol *s) {
  Type *t = s != nullptr ? typeStripFtnArray(s->s_type) : nullptr;
  return t != nullptr && typeIs(t, T_PTR);
}

static void pc_link(PointNode *a, PointNode *b, int *changed) {
  int na = pointArcNode(a, b, 1), nb = pointArcNode(b, a, 1);
  if (changed != nullptr && (na || nb)) *changed = 1;
}

static void pc_nodeSetAdd(PointNode *n) {
  if (gSym.pointNodes == nullptr) gSym.pointNodes = ptrset_new(pointCmpSerialUp);
  ptrset_add(gSym.pointNodes, n);
}

void pointCollectAtDepth(Ptrset *set, PointNode *node, uint32_t depth) {
  /* Level by level, each node of a level expanded once. */
  std::vector<PointNode *> level(1, node), next;
  for (uint32_t d = 0; d < depth; d++) {
    Ptrset *seen = ptrset_new(nullptr);
    next.clear();
    for (PointNode *n : level) {
      Vector *v = ptrset_vector(n->p_targets);
      for (uint32_t i = 0; i < vec_size(v); i++) {
        PointNode *t = (PointNode *)vec_elementAt(v, i);
        if (!ptrset_contains(seen, t)) {
          ptrset_add(seen, t);
          next.push_back(t);
        }
      }
      vec_destroy(v);
    }
    ptrset_destroy(seen);
    level.swap(next);
  }
  for (PointNode *n : level) ptrset_add(set, n);
}

static int pc_isNullTargetNode(PointNode *d) {
  Symbol *nul = nullTargetSymbol();
  if (d->p_sym != nullptr) return d->p_sym == nul;
  if (d->p_members != nullptr && ptrset_size(d->p_members) == 1) {
    PointNode *m = (PointNode *)ptrset_anyMember(d->p_members);
    return m->p_sym != nullptr && m->p_sym == nul;
  }
  return 0;
}

static int pc_symIsFunction(const Symbol *s) { return s != nullptr && typeIs(s->s_type, T_FTN); }

int pointAddTarget(PointNode *d, PointNode *s) {
  if (d->p_targets == nullptr) d->p_targets = ptrset_new(ptrset_getCmpFunc(d->p_members));
  if (ptrset_contains(d->p_targets, s)) return 0;
  Symbol *ds = d->p_sym != nullptr ? d->p_sym : pointFirstTarget(d);
  if (!symIsFuncPtr(d) && ds != nullptr) {
    Type *dt = pc_unwrap(typeUnqual(ds->s_type));
    int isUnion = dt != nullptr && dt->t_item == T_STRUCT && (dt->t_attr & TA_UNION);
    Symbol *ss = s->p_sym != nullptr ? s->p_sym : pointFirstTarget(s);
    if (!isUnion && pc_symIsFunction(ss)) return 0;
  }
  ptrset_add(d->p_targets, s);
  if (d->p_sym != nullptr && s->p_sym != nullptr) {
    Type *f = d->p_sym->s_type;
    for (f = pc_unwrap(f); f != nullptr && f->t_item == T_PTR;) f = pc_unwrap(f->t_base);
    if (f != nullptr && f->t_item == T_FTN && typeIs(pc_unwrap(f->t_base), T_PTR) && pc_symIsFunction(s->p_sym)) {
      pc_link(symPointNode(symPtrTargetSym(d->p_sym)), symPointNode(symPtrTargetSym(s->p_sym)), nullptr);
      if (pc_symIsFunction(d->p_sym))
        pc_link(symPointNode(symParamBlock(d->p_sym)), symPointNode(symParamBlock(s->p_sym)), nullptr);
    }
  }
  return 1;
}

void funcPtrPtrPropogate(PointNode *node) {
  Vector *v = ptrset_vector(node->p_targets);
  Ptrset *u = ptrset_new(nullptr);
  std::vector<PointNode *> ptrs;
  for (uint32_t i = 0; i < vec_size(v); i++) {
    PointNode *t = (PointNode *)vec_elementAt(v, i);
    if (!pc_isPtrAfterFtnArray(t->p_sym)) continue;
    ptrs.push_back(t);
    ptrset_union(u, t->p_targets);
  }
  vec_destroy(v);
  for (PointNode *t : ptrs) pointArcAdd(t, u, "funcPtrPtrPropogate");
  ptrset_destroy(u);
}

void pointShareTargetFrames(PointNode *node) {
  Vector *v = ptrset_vector(node->p_targets);
  for (uint32_t level = 0; level < 3; level++) {
    Symbol *ref = nullptr;
    for (uint32_t i = 0; i < vec_size(v); i++) {
      Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
      if (!pc_symIsFunction(s) || !(s->s_levels & (1u << level))) continue;
      if ((s->s_flags & ABSADDR) && s->s_addr == 0) continue;
      if (ref == nullptr) {
        ref = s;
      } else {
        s->s_space = ref->s_space;
        s->s_parblock = ref->s_parblock;
      }
    }
  }
  vec_destroy(v);
}

static uint32_t pc_tagSerial(Vector *group) {
  Symbol *tag = (Symbol *)vec_elementAt(group, 0);
  return tag != nullptr ? tag->s_serial : 0;
}

static int pc_cmpGroups(const void *a, const void *b) {
  uint32_t x = pc_tagSerial(*(Vector *const *)a), y = pc_tagSerial(*(Vector *const *)b);
  return x < y ? -1 : x > y;
}

static Vector *pc_members(Vector *group) { return (Vector *)vec_elementAt(group, 1); }

int pointArcMembers(PointArc *arc) {
  Symbol *ss = arc->src->p_sym, *ds = arc->dst->p_sym;
  if (ss == nullptr || ds == nullptr || ss->s_memgroups == nullptr || ds->s_memgroups == nullptr) return 0;
  vec_sort(ss->s_memgroups, pc_cmpGroups);
  vec_sort(ds->s_memgroups, pc_cmpGroups);
  int recorded = 0;
  int pointers = pc_isPtrAfterFtnArray(ss) || pc_isPtrAfterFtnArray(ds);
  for (uint32_t i = 0; i < vec_size(ss->s_memgroups); i++) {
    Vector *sg = (Vector *)vec_elementAt(ss->s_memgroups, i);
    uint32_t k = i;
    while (k < vec_size(ds->s_memgroups) && pc_tagSerial((Vector *)vec_elementAt(ds->s_memgroups, k)) < pc_tagSerial(sg))
      k++;
    if (k >= vec_size(ds->s_memgroups)) break;
    Vector *dg = (Vector *)vec_elementAt(ds->s_memgroups, k);
    if (dg == sg || pc_tagSerial(dg) != pc_tagSerial(sg)) continue;
    Vector *sm = pc_members(sg), *dm = pc_members(dg);
    for (uint32_t m = 0; m < vec_size(sm) && m < vec_size(dm); m++) {
      PointNode *sn = symPointNode((Symbol *)vec_elementAt(sm, m));
      PointNode *dn = symPointNode((Symbol *)vec_elementAt(dm, m));
      if (pointArcNode(dn, sn, 1)) recorded = 1;
      if (pointers && pointArcNode(sn, dn, 1)) recorded = 1;
    }
  }
  return recorded;
}

/* A.2: pointer parameters of a function pointer and of its targets. */
static void pc_linkParams(PointNode *node, Symbol *sym) {
  Vector *params = sym->s_paramlist;
  Vector *targets = ptrset_vector(node->p_targets);
  for (uint32_t i = 0; i < vec_size(params); i++) {
    Symbol *p = (Symbol *)vec_elementAt(params, i);
    if (!typeIs(pc_unwrap(p->s_type), T_PTR)) continue;
    for (uint32_t k = 0; k < vec_size(targets); k++) {
      Symbol *t = ((PointNode *)vec_elementAt(targets, k))->p_sym;
      if (t == nullptr || t->s_paramlist == nullptr || vec_size(t->s_paramlist) <= i || (t->s_flags & SF_ABSARRAY))
        continue;
      pc_link(symPointNode(p), symPointNode((Symbol *)vec_elementAt(t->s_paramlist, i)), nullptr);
    }
  }
  vec_destroy(targets);
}

/* A.3: the instances of one member position in neighbouring groups. */
static int pc_linkMemberGroups(Symbol *owner) {
  if (owner == nullptr || owner->s_memgroups == nullptr) return 0;
  vec_sort(owner->s_memgroups, pc_cmpGroups);
  int changed = 0;
  for (uint32_t g = 0; g + 1 < vec_size(owner->s_memgroups); g++) {
    Vector *a = pc_members((Vector *)vec_elementAt(owner->s_memgroups, g));
    Vector *b = pc_members((Vector *)vec_elementAt(owner->s_memgroups, g + 1));
    for (uint32_t m = 0; m < vec_size(a) && m < vec_size(b); m++)
      pc_link(symPointNode((Symbol *)vec_elementAt(a, m)), symPointNode((Symbol *)vec_elementAt(b, m)), &changed);
  }
  return changed;
}

static int pc_cmpArcNewest(const void *a, const void *b) {
  uint32_t x = (*(PointArc *const *)a)->serial, y = (*(PointArc *const *)b)->serial;
  return x > y ? -1 : x < y;
}

/* The nodes an arc's end stands for: the end itself, or those `depth`
** target steps below it. */
static void pc_endSet(std::vector<PointNode *> &out, PointNode *end, uint32_t depth) {
  out.clear();
  if (depth == 0) {
    out.push_back(end);
    return;
  }
  Ptrset *set = ptrset_new(pointCmpSerialUp);
  pointCollectAtDepth(set, end, depth);
  Vector *v = ptrset_vector(set);
  for (uint32_t i = 0; i < vec_size(v); i++) out.push_back((PointNode *)vec_elementAt(v, i));
  vec_destroy(v);
  ptrset_destroy(set);
}

/* One arc of the snapshot: true when a target was added or a member arc
** recorded. */
static int pc_applyArc(PointArc *a, std::vector<PointNode *> &S, std::vector<PointNode *> &D) {
  int changed = pointArcMembers(a);
  if (a->ddeg < 1) alert_fatal(4);
  pc_endSet(S, a->src, a->sdeg);
  pc_endSet(D, a->dst, a->ddeg - 1);
  for (PointNode *d : D) {
    if (a->ddeg <= 2 && pc_isNullTargetNode(d)) continue;
    for (PointNode *s : S)
      if (pointAddTarget(d, s)) changed = 1;
  }
  return changed;
}

/* Arc pass in work-list form.  An arc's result can change only when a
** target set it reads grows: the source chain (sdeg steps) and the
** destination chain (ddeg - 1 steps) are read, so each arc registers as a
** reader of every node on those chains, and a node that gains a target
** puts its readers back on the list.  This reaches the same fixed point as
** repeating whole passes over the snapshot, at the cost of the arcs a
** change can affect. */
static int pc_arcPass(Vector *snapshot) {
  uint32_t n = vec_size(snapshot);
  std::unordered_map<PointNode *, std::vector<uint32_t>> readers;
  std::unordered_map<PointNode *, uint32_t> sizes;
  std::vector<char> queued(n, 1);
  std::vector<uint32_t> work;
  for (uint32_t i = n; i-- > 0;) work.push_back(i);  /* popped newest first */
  std::vector<PointNode *> S, D, chain;
  int changed = 0;
  auto noteChain = [&](uint32_t idx, PointNode *end, uint32_t depth) {
    std::vector<PointNode *> level(1, end), next;
    for (uint32_t d = 0; d < depth; d++) {
      next.clear();
      for (PointNode *x : level) {
        std::vector<uint32_t> &r = readers[x];
        if (r.empty() || r.back() != idx) r.push_back(idx);
        Vector *v = ptrset_vector(x->p_targets);
        for (uint32_t i = 0; i < vec_size(v); i++) next.push_back((PointNode *)vec_elementAt(v, i));
        vec_destroy(v);
      }
      level.swap(next);
    }
  };
  while (!work.empty()) {
    uint32_t idx = work.back();
    work.pop_back();
    queued[idx] = 0;
    PointArc *a = (PointArc *)vec_elementAt(snapshot, idx);
    noteChain(idx, a->src, a->sdeg);
    noteChain(idx, a->dst, a->ddeg > 0 ? a->ddeg - 1 : 0);
    /* Remember the sizes of the nodes this arc may grow. */
    pc_endSet(D, a->dst, a->ddeg > 0 ? a->ddeg - 1 : 0);
    for (PointNode *d : D) sizes[d] = d->p_targets ? ptrset_size(d->p_targets) : 0;
    if (!pc_applyArc(a, S, D)) continue;
    changed = 1;
    for (PointNode *d : D) {
      if ((d->p_targets ? ptrset_size(d->p_targets) : 0) == sizes[d]) continue;
      for (uint32_t r : readers[d])
        if (!queued[r]) {
          queued[r] = 1;
          work.push_back(r);
        }
    }
    if (!queued[idx]) {
      /* A member arc recorded or targets added: this arc itself may read
      ** what it wrote (a cycle through its own chains). */
      queued[idx] = 1;
      work.push_back(idx);
    }
  }
  return changed;
}

/* The pseudo-object of the pointed-to type: "ROM" for const or rom that is
** not ram, else "RAM" (the target decides). */
static PointNode *pc_pseudoFor(Type *pointee) {
  Symbol *s = pointTargetSymbol(pointee, nullptr, 0, 0);
  return s != nullptr ? symPointNode(s) : nullptr;
}

/* D: the summary of every node. */
static void pc_summary(void) {
  Vector *nodes = ptrset_vector(gSym.pointNodes);
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    Symbol *s = n->p_sym;
    if (s != nullptr && typeIs(pc_unwrap(s->s_type), T_PTR) && (s->s_storage == PARVAR || s->s_storage == AUTOVAR) &&
        !(s->s_flags & SF_EXTREACHED) && s->s_owner != nullptr && gCg.asmCalled != nullptr &&
        hash_haskey(gCg.asmCalled, s->s_owner->s_basename) && s->s_owner->s_paramlist != nullptr &&
        vec_indexOf(s->s_owner->s_paramlist, s) != VEC_NOT_FOUND) {
      PointNode *pseudo = pc_pseudoFor(pc_unwrap(s->s_type)->t_base);
      if (pseudo != nullptr) pointArcNode(n, pseudo, 0);
      s->s_flags |= SF_EXTREACHED;
    }
    uint32_t maxsize = 0;
    Vector *t = ptrset_vector(n->p_targets);
    for (uint32_t k = 0; k < vec_size(t); k++) {
      Symbol *ts = ((PointNode *)vec_elementAt(t, k))->p_sym;
      if (ts == nullptr) continue;
      Type *tt = ts->s_type;
      if (tt != nullptr && tt->t_item == T_QUAL && tt->t_base != nullptr && tt->t_base->t_item == T_QUAL)
        alert_fatal(1104);
      if (typeSize(tt) > maxsize) maxsize = typeSize(tt);
      ts->s_track |= 0x100;
    }
    n->p_maxsize = maxsize;
    n->p_hastargets = vec_size(t) > 0;
    vec_destroy(t);
  }
  vec_destroy(nodes);
}

int pointGraphComplete(void) {
  if (gSym.pointNodes == nullptr) gSym.pointNodes = ptrset_new(pointCmpSerialUp);
  int changed = 0;
  /* A. Node pass. */
  Vector *nodes = ptrset_vector(gSym.pointNodes);
  std::vector<PointNode *> varargBlocks;
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    Symbol *s = n->p_sym;
    if (s == nullptr) continue;
    if (pc_isPtrAfterFtnArray(s)) funcPtrPtrPropogate(n);
    Type *f = pc_stripPtrArray(s->s_type);
    if (f != nullptr && f->t_item == T_FTN && s->s_paramlist != nullptr) {
      pc_linkParams(n, s);
      pointShareTargetFrames(n);
    }
    if ((s->s_flags & SF_MEMBERSYM) && pc_linkMemberGroups(s->s_owner)) changed = 1;
    if (s->s_storage == PARVAR && s->s_basename != nullptr && s->s_basename[0] == '?' && s->s_owner != nullptr &&
        s->s_owner->s_vastart)
      varargBlocks.push_back(n);
  }
  vec_destroy(nodes);
  for (size_t i = 0; i < varargBlocks.size(); i++)
    for (size_t k = i + 1; k < varargBlocks.size(); k++) pc_link(varargBlocks[i], varargBlocks[k], nullptr);
  /* B. Arc pass over the arcs as they stand now, newest first. */
  Vector *snapshot = gSym.arcs != nullptr ? skiplist_values(gSym.arcs) : vec_new();
  vec_sort(snapshot, pc_cmpArcNewest);
  if (pc_arcPass(snapshot)) changed = 1;
  /* C. Nodes that may have received targets join the node set. */
  std::vector<PointNode *> D;
  for (uint32_t i = 0; i < vec_size(snapshot); i++) {
    PointArc *a = (PointArc *)vec_elementAt(snapshot, i);
    pc_endSet(D, a->dst, a->ddeg > 0 ? a->ddeg - 1 : 0);
    for (PointNode *d : D) pc_nodeSetAdd(d);
  }
  vec_destroy(snapshot);
  /* D. Summary. */
  pc_summary();
  return changed;
}
