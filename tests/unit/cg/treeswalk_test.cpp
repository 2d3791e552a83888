// Tree walking and the tree queries over trees read from prefix texts:
// walking orders and stops, equality, the effect and overlap caches, the
// value helpers at the byte boundaries and the sort orders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "dump.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

namespace {

using cgtest::gLines;

class TreeQueries : public cgtest::TreeTest {
 protected:
  void SetUp() override {
    freshTrees();
    /* Globals of each width the cases use. */
    global("_x", gTypes.tInt);
    global("_y", gTypes.tInt);
    global("_a", gTypes.tInt);
    global("_b", gTypes.tInt);
    global("_uc", gTypes.tUchar);
    global("_sc", gTypes.tChar);
    global("_ui", typeParse("ui"));
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gSym.pointGraphCompleted = 0;
  }
};

/* Records the operand names in visiting order. */
Node *recordIds(void *ctx, Node *n, int, int, int) {
  if (n->t_op == O_ID) *(std::string *)ctx += n->t_sym->s_basename;
  return n;
}

struct StopCtx {
  std::string seen;
  Node *stopAt;
};
Node *stopAtNode(void *ctx, Node *n, int, int, int) {
  StopCtx *c = (StopCtx *)ctx;
  if (n == c->stopAt) return nullptr;
  if (n->t_op == O_ID) c->seen += n->t_sym->s_basename;
  return n;
}

/* Flags the visitor sees, per operand name. */
Node *recordFlags(void *ctx, Node *n, int cond, int gen, int used) {
  if (n->t_op == O_ID)
    *(std::string *)ctx += std::string(n->t_sym->s_basename) + ":" + char('0' + cond) + char('0' + gen) + char('0' + used) + " ";
  return n;
}

TEST_F(TreeQueries, WalkOrdersStopsAndFlags) {
  struct {
    const char *text;
    uint32_t order;
    const char *want;
  } cases[] = {
      {"; _a _b", WALK_POST, "_a_b"}, /* a sequence keeps its order */
      {"+ _a _b", WALK_POST, "_b_a"},
      {"+ _a _b", WALK_PRE, "_b_a"},
      {"; _a _b", WALK_PRE, "_a_b"},
      {"+ _a _b", 0, ""},
      {"+ _a _b", 1, ""}, /* the left operand, never visited */
  };
  for (auto &c : cases) {
    Node *t = tr(c.text);
    std::string seen;
    EXPECT_EQ(t, treeWalk(c.order, &seen, t, recordIds, 0, 0, 1));
    EXPECT_EQ(c.want, seen) << c.text << " order " << c.order;
    freeTree(t);
  }
  /* A null result stops that subtree: its operands are not walked and it stays. */
  Node *t = tr("+ * _a _b _x");
  StopCtx stop{"", t->t_left};
  EXPECT_EQ(t, treeWalk(WALK_PRE, &stop, t, stopAtNode, 0, 0, 1));
  EXPECT_EQ("_x", stop.seen);
  EXPECT_EQ(O_MUL, t->t_left->t_op);
  freeTree(t);
  /* The right operand of "&&" runs conditionally, its operands count as
  ** generated (sequencing), and ";" drops the left value. */
  t = tr("; && _a _b _x");
  std::string flags;
  treeWalk(WALK_POST, &flags, t, recordFlags, 0, 0, 1);
  EXPECT_EQ("_b:101 _a:011 _x:001 ", flags);
  freeTree(t);
}

/* Replaces every ID of _a by a CONST 7. */
Node *replaceA(void *, Node *n, int, int, int) {
  if (n->t_op != O_ID || strcmp(n->t_sym->s_basename, "_a") != 0) return n;
  freeNode(n);
  return newLabelConst(7);
}

TEST_F(TreeQueries, WalkInstallsReplacementsAndFindSearches) {
  Node *t = tr("= _x + _a _b");
  t = treeWalk(WALK_POST, nullptr, t, replaceA, 0, 0, 1);
  EXPECT_STREQ("= _x + 7:l _b", dump_tree(t));
  auto isId = [](Node *n, void *name) -> int { return n->t_op == O_ID && strcmp(n->t_sym->s_basename, (const char *)name) == 0; };
  EXPECT_EQ(t->t_right->t_right, treeFind(t, (void *)"_b", isId));
  EXPECT_EQ(nullptr, treeFind(t, (void *)"_a", isId));
  freeTree(t);
}

TEST_F(TreeQueries, Equality) {
  struct {
    const char *a, *b;
    bool equal;
  } cases[] = {
      {"+ _a 1", "+ _a 1", true},
      {"+ _a 1", "+ _a 2", false},
      {"+ _a 1", "- _a 1", false},
      {"+ _a _b", "+ _a _x", false},
      {".1.5", ".1.5", false}, /* floating constants never compare equal */
      {"-> _a `uc", "-> _a `uc", true},
      {"-> _a `uc", "-> _a `c", false},
      {"..", "..", true},
  };
  for (auto &c : cases) {
    Node *a = tr(c.a), *b = tr(c.b);
    EXPECT_EQ(c.equal, treeEqual(a, b) != 0) << c.a << " vs " << c.b;
    freeTree(a);
    freeTree(b);
  }
}

TEST_F(TreeQueries, EffectsAndOverlapAreCached) {
  Node *t = tr("= _x _y");
  EXPECT_FALSE(treeOperandsOverlap(t));
  EXPECT_EQ(TF_DISJOINT, t->t_flag & (TF_OVERLAP | TF_DISJOINT));
  t->t_left->t_sym = t->t_right->t_sym;  /* a stale cache keeps its answer */
  EXPECT_FALSE(treeOperandsOverlap(t));
  freeTree(t);
  t = tr("= _x + _x 1");
  EXPECT_TRUE(treeOperandsOverlap(t));
  EXPECT_EQ(TF_OVERLAP, t->t_flag & (TF_OVERLAP | TF_DISJOINT));
  freeTree(t);
  /* Before completion a STAR is an unknown access. */
  Symbol *p = global("_p", typeDerive(gTypes.tInt, T_PTR));
  t = tr("= *U _p _y");
  EXPECT_TRUE(treeOperandsOverlap(t));
  EXPECT_EQ(TF_WRITES, treeEffects(t));
  freeTree(t);

  /* A volatile object is a volatile access; a plain read has no effect. */
  global("_v", typeNewQual(gTypes.tInt, Q_VOLATILE));
  t = tr("+ _v _a");
  EXPECT_EQ(TF_VOLATILE, treeEffects(t));
  freeTree(t);
  t = tr("+ _a 1");
  EXPECT_EQ(0u, treeEffects(t));
  EXPECT_TRUE(t->t_flag & TF_NOEFFECT);
  freeTree(t);

  /* The lowering pre-pass caches the effects of indirect targets only. */
  t = tr("; =+ *U _p 1 ++ _x 1");
  treeWalk(WALK_POST, nullptr, t, visit_effectsTargets, 0, 0, 1);
  EXPECT_TRUE(t->t_left->t_left->t_flag & (TF_WRITES | TF_VOLATILE | TF_NOEFFECT));
  EXPECT_FALSE(t->t_right->t_left->t_flag & (TF_WRITES | TF_VOLATILE | TF_NOEFFECT));
  EXPECT_FALSE(t->t_left->t_flag & (TF_WRITES | TF_VOLATILE | TF_NOEFFECT));
  freeTree(t);

  /* Once the graph is complete, a store through a pointer without targets
  ** is reported and counts as no write. */
  gSym.pointGraphCompleted = 1;
  t = tr("= *U _p _y");
  gLines.clear();
  EXPECT_EQ(0u, treeEffects(t));
  EXPECT_NE(std::string::npos, gLines.find("(1498)")) << gLines;
  EXPECT_NE(std::string::npos, gLines.find("pointer (_p)")) << gLines;
  gLines.clear();
  EXPECT_EQ(0u, treeEffects(t));  /* cached: no second message */
  EXPECT_EQ(std::string::npos, gLines.find("(1498)"));
  freeTree(t);
  (void)p;
}

TEST_F(TreeQueries, ValueHelpersAtByteBoundaries) {
  Node *uc = tr("_uc"), *sc = tr("_sc"), *ui = tr("_ui");
  struct {
    int64_t v;
    Node *like;
    bool fits;
  } fit[] = {{255, uc, true},  {256, uc, false}, {-1, uc, false},  {127, sc, true},    {128, sc, false},
             {-128, sc, true}, {-129, sc, false}, {65535, ui, true}, {65536, ui, false}, {-1, ui, false}};
  for (auto &c : fit) EXPECT_EQ(c.fits, constFitsType(O_CONST, c.v, c.like) != 0) << c.v;
  EXPECT_FALSE(constFitsType(O_ID, 1, uc));

  struct {
    int64_t v;
    uint32_t bit;
  } bits[] = {{0x80, 8}, {4, 3}, {6, 0}, {1, 1}, {0, 0}, {-1, 0}, {0x180, 8}};
  for (auto &c : bits) EXPECT_EQ(c.bit, constBitNumber(c.v, uc)) << c.v;

  struct {
    const char *text;
    uint32_t ext;
  } exts[] = {{"-> _uc `i", 2}, {"-> _sc `i", 1}, {"-> _ui `l", 0}, {"-> 255 `ui", 2},
              {"-> -128 `i", 1}, {"-> -129 `i", 0}, {"| -> _uc `i -> _sc `i", 0}, {"& -> _sc `i 255", 2},
              {">> _ui 8", 2},   {">> _ui 7", 0},   {"_uc", 0}};
  for (auto &c : exts) {
    Node *t = tr(c.text);
    if (t->t_op == O_CONV && t->t_left->t_op == O_CONST) {  /* a typed constant */
      Node *k = t->t_left;
      k->t_type = t->t_type;
      t->t_left = nullptr;
      freeTree(t);
      t = k;
    }
    EXPECT_EQ(c.ext, treeByteExtension(t)) << c.text;
    freeTree(t);
  }

  /* Whether a comparison with a constant can go either way. */
  struct {
    const char *tree, *constant;
    uint32_t op;
    bool either;
  } conv[] = {
      {"-> _uc `i", "255", O_LT, true},   {"-> _uc `i", "256", O_LT, false}, {"-> _uc `i", "0", O_LT, false},
      {"-> _uc `i", "254", O_GT, true},   {"-> _uc `i", "255", O_GT, false}, {"-> _uc `i", "-1", O_EQ, false},
      {"-> _sc `i", "0", O_LT, true},     {"-> _sc `i", "-128", O_LT, false}, {"-> _sc `i", "127", O_GT, false},
      {"-> _sc `i", "-128", O_EQ, true},  {"-> _ui `l", "65535", O_EQ, true}, {"-> _ui `l", "65536", O_EQ, false},
      {"-> _ui `i", "-1", O_EQ, true},    /* a signed conversion as wide as the operand */
  };
  for (auto &c : conv) {
    Node *t = tr(c.tree), *k = tr(c.constant);
    k->t_type = t->t_type;
    EXPECT_EQ(c.either, treeConvInfo(t, k, c.op) != 0) << c.tree << " " << operatorNames[c.op] << " " << c.constant;
    freeTree(t);
    freeTree(k);
  }
  EXPECT_EQ(0xFFull, nodeValueMask(uc));
  EXPECT_EQ(0xFFFFull, sizeValueMask(2));
  EXPECT_EQ(~0ull, sizeValueMask(8));
  freeTree(uc);
  freeTree(sc);
  freeTree(ui);
}

TEST_F(TreeQueries, NarrowedOperandsAndOffsetTypes) {
  struct {
    const char *text;
    int unsignedOp, truncation;  /* 1: the innermost ID is found */
  } cases[] = {
      {"& -> _uc `ui 15", 1, 1}, {"+ -> _uc `ui 1", 0, 1}, {"& -> _sc `i 15", 0, 0},
      {"& -> _uc `ui _x", 0, 0}, {"-> _uc `ui", 1, 1},     {"-> _ui `uc", 0, 0},
  };
  for (auto &c : cases) {
    Node *t = tr(c.text);
    Node *id = t;
    while (id->t_op != O_ID) id = id->t_left;
    EXPECT_EQ(c.unsignedOp ? id : nullptr, narrowUnsignedOperand(t)) << c.text;
    EXPECT_EQ(c.truncation ? id : nullptr, narrowOperandForTruncation(t)) << c.text;
    freeTree(t);
  }
  /* Offsets within what a pointer points at: the pointer's width before
  ** completion; after it the smallest width for the largest target, no
  ** narrower than the pointer. */
  Symbol *a = global("_arr", typeArrayOf(gTypes.tInt, 4));
  global("_q", typeDerive(gTypes.tInt, T_PTR));
  Node *q = tr("_q");
  EXPECT_EQ(typeFindBasic(3, 2), treePtrTargets(q, 2));
  ptrset_add(q->t_point->p_targets, symPointNode(a));
  gSym.pointGraphCompleted = 1;
  EXPECT_EQ(typeFindBasic(2, 2), treePtrTargets(q, 2));
  EXPECT_EQ(typeFindBasic(2, 1), treePtrTargets(q, 1));
  freeTree(q);
}

TEST_F(TreeQueries, RecognisersAndLevels) {
  EXPECT_TRUE(isBoolType(typeParse("a")));
  EXPECT_FALSE(isBoolType(typeParse("b")));  /* the bit type is no boolean */
  EXPECT_FALSE(isBoolType(gTypes.tUchar));
  uint32_t masks[] = {0, 1, 2, 3, 4, 7, 8}, levels[] = {0, 0, 1, 1, 2, 2, 3};
  for (int i = 0; i < 7; i++) EXPECT_EQ(levels[i], levelOfMask(masks[i])) << masks[i];
  struct {
    const char *text;
    uint32_t n;
    bool covers;
  } covers[] = {{"_x", 2, true}, {"_x", 3, false}, {"_uc", 1, true}, {"; _uc _x", 2, true},
                {"+ _x 1", 2, false}, {"5", 8, true}, {"_x", 0, false}};
  for (auto &c : covers) {
    Node *t = tr(c.text);
    EXPECT_EQ(c.covers, treeCoversSize(t, c.n) != 0) << c.text << " " << c.n;
    freeTree(t);
  }
  Node *t = tr("-> -> _x `i `i");
  EXPECT_EQ(t->t_left->t_left, treeConvOfId(t));
  freeTree(t);
  t = tr("-> _uc `i");
  EXPECT_EQ(t, treeConvOfId(t));
  freeTree(t);
  t = tr("-> 0 `i");
  EXPECT_TRUE(treeIsZeroConst(t));
  freeTree(t);
  /* Arithmetic on a pointer to void, once per position. */
  global("_vp", typeDerive(gTypes.tVoid, T_PTR));
  t = tr("+ _vp 1");
  checkVoidPtrArith(t);
  checkVoidPtrArith(t);
  size_t first = gLines.find("(1496)");
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, gLines.find("(1496)", first + 1));
  freeTree(t);
}

TEST_F(TreeQueries, AssignmentOrder) {
  /* Memory targets first, then registers without counted calls by number. */
  Symbol *f = global("_f", typeDerive(gTypes.tInt, T_FTN));
  std::vector<Node *> v;
  auto assign = [&](Node *lhs, Node *rhs) { v.push_back(buildtree(O_ASSIGN, lhs, rhs)); };
  Node *call = buildtree(O_CALL, idNode(f), newNode());
  call->t_right->t_op = O_EMPTY;
  assign(regNode(f, 2), call);
  assign(regNode(f, 3), newLabelConst(1));
  assign(regNode(f, 1), newLabelConst(2));
  assign(tr("_x"), newLabelConst(3));
  Vector *vec = vec_new();
  for (Node *n : v) vec_add(vec, n);
  vec_sort(vec, argAssignOrder);
  EXPECT_EQ(v[3], vec_elementAt(vec, 0));
  EXPECT_EQ(v[2], vec_elementAt(vec, 1));
  EXPECT_EQ(v[1], vec_elementAt(vec, 2));
  EXPECT_EQ(v[0], vec_elementAt(vec, 3));
  vec_destroy(vec);
  for (Node *n : v) freeTree(n);
}

}  // namespace
