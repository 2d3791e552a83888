// The points-to graph: constraints before and after completion, the
// function-target rule, the NULL rule of dereferencing and node names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "bitset.h"
#include "func.h"
#include "lex.h"
#include "main.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "skiplist.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

class Points : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
  }
  // Symbols are made by hand with just a name and a type. A leading underscore is dropped by
  // pointNodeName(), so _abc is shown as abc.
  Symbol *var(const char *name, Type *t) {
    Symbol *s = symNewFake();
    s->s_basename = stringcache_add(name);
    s->s_type = t;
    return s;
  }
  Type *ptrTo(Type *t) { return typeDerive(t, T_PTR); }
};

// The graph has two phases. Until it is marked complete, arcs are only recorded and no target
// moves; afterwards a new arc is propagated at once and not recorded, which is why the arc count
// is still 3 at the end of the test.
TEST_F(Points, ArcRecordedOnceThenPropagatedAfterCompletion) {
  Symbol *x = var("_x", gTypes.tInt), *y = var("_y", gTypes.tInt);
  Symbol *p = var("_p", ptrTo(gTypes.tInt)), *q = var("_q", ptrTo(gTypes.tInt));
  PointNode *px = symPointNode(x), *pp = symPointNode(p);
  EXPECT_EQ(symPointNode(x), px);
  EXPECT_TRUE(ptrset_contains(px->p_members, px));
  EXPECT_TRUE(pointArcDeref(pp, 1, px, 0));
  EXPECT_FALSE(pointArcDeref(pp, 1, px, 0));
  EXPECT_TRUE(pointArcDeref(pp, 1, px, 1));  /* other counts: another arc */
  EXPECT_TRUE(pointArcNode(symPointNode(q), pp, 1));
  EXPECT_EQ(skiplist_count(gSym.arcs), 3u);
  EXPECT_TRUE(ptrset_isEmpty(pp->p_targets));  /* nothing propagates before completion */

  /* After completion: p points at x and has a dereference node; q -> y. */
  gSym.pointGraphCompleted = 1;
  ptrset_add(pp->p_targets, px);
  PointNode *pq = symPointNode(q);
  ptrset_add(pq->p_targets, symPointNode(y));
  PointNode *d = pointDeref(pp, 1, 0);
  EXPECT_EQ(d->p_parent, pp);
  EXPECT_EQ(ptrset_size(d->p_members), 1u);
  // No arc is stored, hence false, yet q's target reaches p, which now points at x and y, and the
  // dereference node made earlier grows from one member to two.
  EXPECT_FALSE(pointArcNode(pp, pq, 1));
  EXPECT_TRUE(ptrset_contains(pp->p_targets, symPointNode(y)));
  EXPECT_EQ(ptrset_size(d->p_members), 2u);  /* recomputed */
  EXPECT_EQ(pointDeref(pp, 1, 0), d);
  EXPECT_EQ(skiplist_count(gSym.arcs), 3u);
}

TEST_F(Points, FunctionTargetsAndUnions) {
  Type *ftn = typeDerive(gTypes.tInt, T_FTN);
  Symbol *f = var("_f", ftn), *x = var("_x", gTypes.tInt);
  Symbol *dp = var("_dp", ptrTo(gTypes.tInt));
  Symbol *fp = var("_fp", ptrTo(ftn));
  Type *un = typeNew(T_STRUCT);
  un->t_attr |= TA_UNION;
  Symbol *u = var("_u", un);
  Ptrset *both = ptrset_new(nullptr);
  ptrset_add(both, symPointNode(f));
  ptrset_add(both, symPointNode(x));
  // A pointer to int drops the function and keeps only _x; a pointer to function and a union,
  // which may hold one, keep both.
  struct {
    Symbol *sym;
    uint32_t targets;
  } rows[] = {{dp, 1}, {fp, 2}, {u, 2}};
  for (auto &r : rows) {
    PointNode *n = symPointNode(r.sym);
    pointArcAdd(n, both, "test");
    EXPECT_EQ(ptrset_size(n->p_targets), r.targets) << r.sym->s_basename;
  }
  EXPECT_TRUE(symIsFuncPtr(symPointNode(fp)));
  EXPECT_FALSE(symIsFuncPtr(symPointNode(dp)));
  /* A node without symbol or targets keeps functions too. */
  PointNode *anon = pointNodeNew();
  pointArcAdd(anon, both, "test");
  EXPECT_EQ(ptrset_size(anon->p_targets), 2u);
  // Dropping functions depends on the kind of node as well: the anonymous node loses _f, the
  // union's node below loses nothing.
  pointTargetsDropFuncs(anon, 0);
  EXPECT_EQ(ptrset_size(anon->p_targets), 1u);
  pointTargetsDropFuncs(symPointNode(u), 0);
  EXPECT_EQ(ptrset_size(symPointNode(u)->p_targets), 2u);
  ptrset_destroy(both);

  // _x is the only target of _dp, so the flag is found through the target and not on the pointer.
  // With 1 as the last argument the target must have s_vastart set too.
  x->s_track = 0x20;
  EXPECT_TRUE(pointSetHasFlag(symPointNode(dp), 0x20, 0));
  EXPECT_FALSE(pointSetHasFlag(symPointNode(dp), 0x20, 1));
  x->s_vastart = 1;
  EXPECT_TRUE(pointSetHasFlag(symPointNode(dp), 0x20, 1));
  EXPECT_FALSE(pointSetHasFlag(nullptr, 0x20, 0));
}

TEST_F(Points, NullOnlyDereferenceUnchanged) {
  Symbol *p = var("_p", ptrTo(gTypes.tInt)), *x = var("_x", gTypes.tInt);
  // The NULL object is given a target of its own, so that a dereference treating NULL as an
  // ordinary target would show: p -> NULL -> x would then yield x.
  PointNode *pn = symPointNode(nullTargetSymbol());
  ptrset_add(pn->p_targets, symPointNode(x));  /* would leak through step 4 */
  PointNode *pp = symPointNode(p);
  ptrset_add(pp->p_targets, pn);
  PointNode *d = pointDeref(pp, 1, 0);
  EXPECT_TRUE(ptrset_isEmpty(d->p_targets));
  /* A deeper count does take the targets. */
  d = pointDeref(pp, 2, 1);
  EXPECT_EQ(ptrset_size(d->p_targets), 1u);
}

TEST_F(Points, NodeNames) {
  EXPECT_STREQ(pointNodeName(symPointNode(var("_abc", gTypes.tInt))), "abc");
  // The text ->(alpha,beta,ga has 16 characters up to the closing parenthesis and is written in
  // full; with gamma it would have 19, so dots replace the third name. A first name that is too
  // long leaves only the dots.
  struct {
    std::initializer_list<const char *> names;  /* in target order */
    const char *text;
  } rows[] = {
      {{"a", "b", "c"}, "->(a,b,c)"},
      {{"alpha", "beta", "gamma"}, "->(alpha,beta,...)"},
      {{"alpha", "beta", "gammadelta"}, "->(alpha,beta,...)"},
      {{"alpha", "beta", "ga"}, "->(alpha,beta,ga)"},  /* exactly 16 */
      {{"averyveryverylongname"}, "->(...)"},
  };
  for (auto &r : rows) {
    PointNode *n = pointNodeNew();
    /* Sets list the newest node first: make the last name first. */
    std::vector<const char *> v(r.names);
    // For a, b, c the nodes are made and added as c, b, a; the newest, a, is then listed first.
    for (auto it = v.rbegin(); it != v.rend(); ++it) ptrset_add(n->p_targets, symPointNode(var(*it, gTypes.tInt)));
    EXPECT_STREQ(pointNodeName(n), r.text);
  }
  /* Without targets the members are listed, without the arrow. */
  PointNode *m = pointNodeNew();
  ptrset_add(m->p_members, symPointNode(var("z", gTypes.tInt)));
  EXPECT_STREQ(pointNodeName(m), "(z)");
}

TEST_F(Points, PointerTypeResizedForNode) {
  Symbol *io = var("_io", gTypes.tUchar), *x = var("_x", gTypes.tInt);
  io->s_flags |= ABSADDR;
  io->s_addr = 0x20;
  Type *pt = ptrTo(gTypes.tUchar);
  PointNode *small = pointNodeNew(), *wide = pointNodeNew();
  ptrset_add(small->p_targets, symPointNode(io));
  ptrset_add(wide->p_targets, symPointNode(x));
  EXPECT_EQ(typeForPointNode(pt, small), pt);  /* before completion */
  gSym.pointGraphCompleted = 1;
  // The type may be shared by other symbols, so a smaller pointer must come as a new type, with
  // pt's own size untouched. The object at 0x20 can be reached with one byte.
  uint32_t before = typeSize(pt);
  Type *t1 = typeForPointNode(pt, small);
  ASSERT_NE(t1, pt);
  EXPECT_EQ(typeSize(t1), 1u);
  EXPECT_EQ(typeSize(pt), before);
  // Two bytes is what a pointer to _x needs here, so pt comes back as it is.
  pt->t_size = 2;
  EXPECT_EQ(typeForPointNode(pt, wide), pt);
  /* A pointer to a function keeps its size. */
  Type *fpt = ptrTo(typeDerive(gTypes.tInt, T_FTN));
  EXPECT_EQ(typeForPointNode(fpt, small), fpt);
  EXPECT_EQ(typeForPointNode(pt, nullptr), pt);
}

TEST_F(Points, PointerSizesUpdatedInPlace) {
  Symbol *io = var("_io", gTypes.tUchar), *x = var("_x", gTypes.tInt);
  io->s_flags |= ABSADDR;
  io->s_addr = 0x20;
  gSym.pointNodes = ptrset_new(nullptr);
  /* A node of the set with the given symbol and one target. */
  auto member = [&](Symbol *sym, Symbol *target) {
    PointNode *n = sym ? symPointNode(sym) : pointNodeNew();
    if (target) ptrset_add(n->p_targets, symPointNode(target));
    ptrset_add(gSym.pointNodes, n);
    return n;
  };
  Symbol *p = var("_p", ptrTo(gTypes.tUchar));          /* small target: shrinks */
  Symbol *arr = var("_a", typeArrayOf(ptrTo(gTypes.tUchar), 3));  /* through the array */
  Symbol *same = var("_s", ptrTo(gTypes.tInt));         /* its size already */
  Symbol *none = var("_n", ptrTo(gTypes.tUchar));       /* no targets */
  Symbol *notPtr = var("_i", gTypes.tInt);
  member(p, io);
  member(arr, io);
  member(none, nullptr);
  member(notPtr, io);
  member(nullptr, io);
  gSym.pointGraphCompleted = 1;
  member(same, x);
  // The size is set to what pointSize() gives for the target, so this symbol must not be among the
  // changed ones.
  same->s_type->t_size = pointSize(symPointNode(same));
  uint32_t noneSize = none->s_type->t_size;
  /* A structure holding a pointer member whose node reaches the small object. */
  Type *st = typeNew(T_STRUCT);
  Symbol *m = var("_m", ptrTo(gTypes.tUchar));
  // This node is not put into gSym.pointNodes; the member is reached through its structure in
  // gSym.ptrStructs.
  m->s_point = pointNodeNew();
  ptrset_add(m->s_point->p_targets, symPointNode(io));
  vec_add(st->t_members, m);
  st->t_size = 3;
  gSym.ptrStructs = vec_new();
  vec_add(gSym.ptrStructs, st);

  Vector *changed = pointerSizesUpdate();
  // Just p and the array: the other nodes have no targets, no pointer type, no symbol or the right
  // size already. The structure is not in the list, though its size changes.
  EXPECT_EQ(vec_size(changed), 2u);
  EXPECT_NE(vec_indexOf(changed, p), UINT32_MAX);
  EXPECT_NE(vec_indexOf(changed, arr), UINT32_MAX);
  EXPECT_EQ(p->s_type->t_size, pointSize(symPointNode(p)));
  EXPECT_NE(p->s_type->t_size, mach_ptrDefaultSize());
  EXPECT_EQ(typeStripFtnArray(arr->s_type)->t_size, p->s_type->t_size);
  EXPECT_EQ(none->s_type->t_size, noneSize);
  EXPECT_EQ(st->t_size, p->s_type->t_size);  /* laid out again */
  vec_destroy(changed);
  // A second run finds nothing to change, so the update settles after one pass. The returned
  // vector is again the caller's to destroy.
  changed = pointerSizesUpdate();
  EXPECT_EQ(vec_size(changed), 0u);
  vec_destroy(changed);
}

TEST_F(Points, CallRegistersAfterCompletion) {
  Type *ftn = typeDerive(gTypes.tInt, T_FTN);
  Symbol *f = var("_f", ftn), *g = var("_g", ftn);
  f->s_regsused = bitset_new();
  bitset_add(&f->s_regsused, 3);
  g->s_regsused = bitset_new();
  bitset_add(&g->s_regsused, 5);
  PointNode *n = symPointNode(var("_fp", ptrTo(ftn)));
  ptrset_add(n->p_targets, symPointNode(f));
  ptrset_add(n->p_targets, symPointNode(g));
  gSym.pointGraphCompleted = 1;
  Bitset *regs = pointCallRegs(n);
  EXPECT_TRUE(bitset_contains(regs, 3));
  EXPECT_TRUE(bitset_contains(regs, 5));
  EXPECT_FALSE(bitset_contains(regs, 4));
  // The second call returns the very same set, so it is kept for the node and is not the caller's
  // to free.
  EXPECT_EQ(pointCallRegs(n), regs);
}

TEST_F(Points, MemberNodes) {
  /* struct { int a; int b; } and a union of the same members. */
  auto aggregate = [&](uint64_t tagFlags) {
    Type *st = typeNew(T_STRUCT);
    st->t_tag = var("S1", st);
    st->t_tag->s_flags |= tagFlags;
    st->t_members = vec_new();
    for (uint32_t i = 0; i < 2; i++) {
      Symbol *m = var(i ? "b" : "a", gTypes.tInt);
      m->s_realname = m->s_basename;
      m->s_struct = st;
      m->s_idx = i;
      vec_add(st->t_members, m);
    }
    return st;
  };
  Type *st = aggregate(0), *un = aggregate(0x800);
  Symbol *b = (Symbol *)vec_elementAt(st->t_members, 1);
  Symbol *s1 = var("_s1", st), *s2 = var("_s2", st), *u = var("_u", un);
  PointNode *un_node = symPointNode(u);
  // Members of a union share their storage, so the union's own node stands for the member; in a
  // structure the member gets a node of its own.
  EXPECT_EQ(pointMemberNode((Symbol *)vec_elementAt(un->t_members, 1), un_node, 0), un_node);
  PointNode *mb = pointMemberNode(b, symPointNode(s1), 0);
  EXPECT_STREQ(pointNodeName(mb), "s1.b");
  EXPECT_EQ(pointMemberNode(b, symPointNode(s1), 0), mb);

  /* After completion, a member of what p points at: one node per (member, p). */
  PointNode *p = symPointNode(var("_p", ptrTo(st)));
  ptrset_add(p->p_targets, symPointNode(s1));
  ptrset_add(p->p_targets, symPointNode(s2));
  gSym.pointGraphCompleted = 1;
  PointNode *d = pointDeref(p, 1, 0);
  // d stands for s1 and s2, so the result has the b of both as members, among them the node made
  // above for s1.b. It has a parent, and asking again finds the same node instead of making
  // another.
  PointNode *r = pointMemberNode(b, d, 1);
  ASSERT_NE(r->p_parent, nullptr);
  EXPECT_EQ(ptrset_size(r->p_members), 2u);
  EXPECT_TRUE(ptrset_contains(r->p_members, mb));
  EXPECT_EQ(pointMemberNode(b, d, 1), r);
}

}  // namespace
