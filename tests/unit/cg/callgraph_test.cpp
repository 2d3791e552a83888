// Call records and the call graph: arcs (one per pair, extra bits OR-ed,
// reference counts), leaves, the root walks with their masks, users, and
// the depth walks checked against the walk that follows every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cgtest.h"
#include "callgraph.h"
#include "dag.h"
#include "func.h"
#include "interrupts.h"
#include "lex.h"
#include "ptrset.h"
#include "trees.h"
#include "main.h"
#include "stringcache.h"
#include "sym.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

namespace {

class CallGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    types_init();
    int_readerReset();  /* function records are made while reading */
  }
  Symbol *fn(const char *name, bool body = false) {
    Symbol *s = symNewFake();
    s->s_basename = s->s_callname = stringcache_add(name);
    s->s_type = typeDerive(gTypes.tVoid, T_FTN);
    s->s_storage = GLOBVAR;
    CallGraph(s);
    if (body) new_func(s);
    return s;
  }
  Symbol *var(const char *name) {
    Symbol *s = symNewFake();
    s->s_basename = stringcache_add(name);
    s->s_type = typeDerive(typeDerive(gTypes.tVoid, T_FTN), T_PTR);
    s->s_storage = GLOBVAR;
    CallGraph(s);
    return s;
  }
  static DagArc *onlyArc(Symbol *s) {
    Vector *arcs = ((CallRec *)s->s_calls)->c_node->arcs;
    return vec_size(arcs) == 1 ? (DagArc *)vec_elementAt(arcs, 0) : nullptr;
  }
};

TEST_F(CallGraphTest, ArcsLeavesAndExternals) {
  Symbol *caller = fn("_caller", true), *f = fn("_f"), *g = fn("_g");
  EXPECT_TRUE(func_isLeaf(caller));
  EXPECT_TRUE(cg_addArc(caller, f, 0, 0));
  EXPECT_FALSE(cg_addArc(caller, f, 1, 0));
  EXPECT_EQ(f->s_refcount, 2u);
  ASSERT_NE(onlyArc(caller), nullptr);
  EXPECT_EQ(onlyArc(caller)->extra, 0u);
  EXPECT_TRUE(((CallRec *)f->s_calls)->c_flags & CR_VALUEUSED);
  EXPECT_TRUE(f->s_flags & 0x20);
  EXPECT_EQ(f->s_extindex, 1u);  /* no body: listed once */
  Symbol *other = fn("_other", true);
  cg_addArc(other, g, 0, 0);
  cg_addArc(other, g, 0, 1);  /* the same callee through a pointer */
  ASSERT_NE(onlyArc(other), nullptr);
  EXPECT_EQ(onlyArc(other)->extra, 1u);
  EXPECT_EQ(g->s_extindex, 2u);
  EXPECT_FALSE(func_isLeaf(caller));
  EXPECT_TRUE(func_isLeaf(f));
  EXPECT_FALSE(func_isLeaf(var("_fp")));
  /* A body-less function met first at a call (one of an assembly module)
  ** gets its record there; a callee that is no function gets none. */
  Symbol *asmfn = symNewFake();
  asmfn->s_type = f->s_type;
  EXPECT_TRUE(cg_addArc(caller, asmfn, 0, 0));
  EXPECT_NE(asmfn->s_calls, nullptr);
  EXPECT_EQ(asmfn->s_extindex, 3u);
  Symbol *norec = symNewFake();
  norec->s_type = gTypes.tVoid;
  EXPECT_FALSE(cg_addArc(caller, norec, 0, 0));
}

std::string gVisits;
/* Names, with "*" on the first visit of each root's walk. */
void note(Symbol *s, uint32_t, CallRec *, uint32_t) {
  gVisits += std::string(s->s_basename) + (gCallGraph.rootStart ? "*" : "") + " ";
}

TEST_F(CallGraphTest, RootWalksAndMasks) {
  Symbol *mainFn = fn("_main", true), *a = fn("_a", true), *b = fn("_b", true), *fp = var("_fp");
  mainFn->s_lexname = mainFn->s_basename;
  symEnter(mainFn);
  cg_addArc(mainFn, a, 0, 0);
  cg_addArc(a, b, 0, 0);
  cg_addArc(mainFn, fp, 0, 0);
  Symbol *isr = fn("_isr"), *undef = fn("_undef");
  isr->s_type = typeNewQual(isr->s_type, 0x10);
  undef->s_type = typeNewQual(undef->s_type, 0x10);
  undef->s_flags |= SF_DECLONLY;  /* declared, never defined */
  cg_addArc(isr, b, 0, 0);
  cg_addArc(undef, a, 0, 0);
  gInt.intlevel = 1;
  int_addFunc(isr);
  gInt.intlevel = 1;
  int_addFunc(undef);
  struct {
    uint32_t mask;
    const char *visits;
  } cases[] = {
      {4, "_main* _a _b _isr* _b "},
      {10, "_fp "},
      {14, "_main* _fp _a _b _isr* _b "},
      {30, "_b* _a _fp _main _b* _isr "},  /* deepest first */
  };
  for (auto &c : cases) {
    gVisits.clear();
    gInt.declLevels = 6;
    cg_walkRootsArg(note, c.mask);
    EXPECT_EQ(gVisits, c.visits) << c.mask;
    EXPECT_EQ(gInt.intlevel, 1u);
    EXPECT_EQ(gInt.declLevels, 1u);  /* the reader's level mask is back to main-line code */
  }
  /* Reached symbols marked 0x20 lose the mark and are noted once each, in
  ** the order reached; b, reached from main and from the interrupt, once. */
  b->s_track |= 0x20;
  fp->s_track |= 0x20;
  mainFn->s_track |= 0x20;
  undef->s_track |= 0x20;  /* not walked */
  cg_walkRootsArg(cgv_noteReached, 14);
  cg_walkRootsArg(cgv_noteReached, 14);
  ASSERT_NE(nullptr, gCallGraph.changedSyms);
  std::string noted;
  for (uint32_t i = 0; i < vec_size(gCallGraph.changedSyms); i++)
    noted += std::string(((Symbol *)vec_elementAt(gCallGraph.changedSyms, i))->s_basename) + " ";
  EXPECT_EQ("_main _fp _b ", noted);
  EXPECT_EQ(0u, b->s_track & 0x20);
  EXPECT_EQ(0x20u, undef->s_track & 0x20);
}

/* A function record made while reading: an interrupt function is
** registered at its level, which it and its record take; the declared
** level mask is copied; at the function's end the reader is back at
** main-line code. */
TEST_F(CallGraphTest, RecordsMadeWhileReading) {
  Symbol *isr = fn("_isr");
  isr->s_type = typeNewQual(isr->s_type, 0x10);
  gInt.declLevels = 4;
  FuncRec *f = new_func(isr);
  EXPECT_EQ(4u, f->f_levels);
  EXPECT_EQ(4u, isr->s_createlevel);
  EXPECT_EQ(4u, f->f_decllevels);
  EXPECT_EQ(2u, int_getFuncLevel(isr));
  EXPECT_EQ(isr, f->f_funcsym);
  EXPECT_EQ(f, isr->s_func);
  ASSERT_NE(nullptr, isr->s_calls);
  EXPECT_EQ(CR_FUNCTION, ((CallRec *)isr->s_calls)->c_flags);
  int_readerReset();
  Symbol *plain = fn("_plain");
  f = new_func(plain);
  EXPECT_EQ(1u, f->f_levels);
  EXPECT_EQ(1u, plain->s_createlevel);
  EXPECT_EQ(1u, f->f_decllevels);
  EXPECT_EQ(0u, int_getFuncLevel(plain));
  /* The start of the first block is the function's source position. */
  gLex.line = 7;
  func_setPosToStart(plain);  /* no blocks yet */
  EXPECT_EQ(7u, gLex.line);
  Block b = {vec_new()};
  vec_add(f->f_blocks, &b);
  func_setPosToStart(plain);  /* a block without statements */
  EXPECT_EQ(7u, gLex.line);
  Node *first = newNode();
  first->t_file = stringcache_add("start.c");
  first->t_line = 42;
  vec_add(b.b_stmts, first);
  vec_add(b.b_stmts, newNode());
  func_setPosToStart(plain);
  EXPECT_EQ(42u, gLex.line);
  EXPECT_STREQ("start.c", gLex.file);
  vec_removeAll(f->f_blocks);
  vec_destroy(b.b_stmts);
}

TEST_F(CallGraphTest, UsersAndReferencedFunctions) {
  Symbol *a = fn("_a", true), *b = fn("_b", true), *c = fn("_c", true), *ext = fn("_ext");
  cg_addArc(a, b, 0, 0);
  cg_addArc(b, c, 0, 0);
  cg_addArc(b, ext, 0, 0);
  Symbol *x = symNewFake();
  x->s_basename = stringcache_add("_x");
  x->s_type = gTypes.tInt;
  x->s_users = vec_new();
  vec_add(x->s_users, c);  /* appended straight to the vector */
  sym_addUser(x, a);
  sym_addUser(x, b);
  sym_addUser(x, a);
  auto names = [](Vector *v) {
    std::string r;
    for (uint32_t i = 0; i < vec_size(v); i++) r += std::string(((Symbol *)vec_elementAt(v, i))->s_basename) + " ";
    return r;
  };
  EXPECT_EQ(names(x->s_usedby), "_a _b ");
  EXPECT_EQ(names(x->s_users), "_c _a _b ");
  sym_addUser(b, a);  /* a function records only its direct users */
  EXPECT_EQ(names(b->s_users), "_a ");
  Vector *list = vec_new();
  collectReferencedFuncs(list, x);
  EXPECT_EQ(names(list), "_c _a _b ");
  vec_destroy(list);
}

/* ---- The depth walks as stated, every path followed ---- */

struct Oracle {
  uint32_t runBase;
  bool accum;
  std::vector<Symbol *> succ(Symbol *fn) {
    std::vector<Symbol *> out;
    if (!accum && (fn->s_flags & 0x80) && (fn->s_flags & SF_DECLONLY)) return out;
    Vector *v = dag_successors(((CallRec *)fn->s_calls)->c_node, 1);
    for (uint32_t i = 0; i < vec_size(v); i++) {
      Symbol *t = (Symbol *)dag_nodeData((DagNode *)vec_elementAt(v, i));
      CallRec *r = (CallRec *)t->s_calls;
      if (!(r->c_flags & CR_FUNCTION) || (t->s_track & 0x820)) continue;
      if (accum && (t->s_flags & 0x80) && (t->s_flags & SF_DECLONLY)) continue;
      out.push_back(t);
    }
    vec_destroy(v);
    return out;
  }
  static bool visited(Symbol *s) { return ((CallRec *)s->s_calls)->c_flags & CR_VISITED; }
  static void mark(Symbol *s, bool on) {
    CallRec *r = (CallRec *)s->s_calls;
    r->c_flags = on ? (r->c_flags | CR_VISITED) : (r->c_flags & ~CR_VISITED);
  }
  void setDepth(Symbol *fn, uint32_t depth) {
    uint32_t m1 = 0, m2 = 0;
    for (Symbol *t : succ(fn)) {
      if (visited(t)) continue;
      mark(t, true);
      if (depth + 1 > t->s_calllevel) t->s_calllevel = depth + 1;
      t->s_hwbase = runBase;
      setDepth(t, depth + 1);
      m1 = std::max(m1, t->s_hwused + t->s_hwcalled);
      m2 = std::max(m2, t->s_hwused + t->s_hwbase);
    }
    fn->s_hwcalled = std::max(fn->s_hwcalled, m1);
    if (m2 > runBase) fn->s_hwbase = m2;
    mark(fn, false);
  }
  void accumStack(Symbol *fn) {
    for (Symbol *t : succ(fn)) {
      if (visited(t)) continue;
      t->s_hwdepth = fn->s_hwdepth + t->s_hwused;
      mark(t, true);
      accumStack(t);
    }
    mark(fn, false);
  }
};

struct Graph {
  std::vector<Symbol *> f;
};

TEST_F(CallGraphTest, LinearDepthWalksAgreeWithEveryPathWalk) {
  std::mt19937 rng(43);
  for (int round = 0; round < 400; round++) {
    int n = 2 + (int)(rng() % 11);
    bool cycles = round % 2;
    uint32_t runBase = rng() % 3;
    std::vector<std::pair<int, int>> arcs;
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++)
        if ((cycles || i < j) && rng() % 100 < 30) arcs.push_back({i, j});
    std::vector<uint32_t> own(n), track(n), flags(n);
    for (int i = 0; i < n; i++) {
      own[i] = rng() % 4;
      track[i] = rng() % 10 == 0 ? 0x20 : 0;
      flags[i] = rng() % 10 == 0 ? 0x10080 : 0;
    }
    Graph g[2];
    for (int k = 0; k < 2; k++) {
      for (int i = 0; i < n; i++) {
        char name[32];
        snprintf(name, sizeof name, "_r%dn%d", round, (i * 7) % n);
        Symbol *s = fn(name);
        s->s_hwused = own[i];
        s->s_track = track[i];
        s->s_flags = flags[i];
        g[k].f.push_back(s);
      }
      for (auto &a : arcs) dag_connect(((CallRec *)g[k].f[a.first]->s_calls)->c_node,
                                       ((CallRec *)g[k].f[a.second]->s_calls)->c_node, 1, 1, 0);
    }
    gCallGraph.runBase = runBase;
    Oracle o{runBase, false};
    o.setDepth(g[0].f[0], 0);
    cg_setDepth(g[1].f[0], 0);
    g[0].f[0]->s_hwdepth = g[1].f[0]->s_hwdepth = 5;
    o.accum = true;
    o.accumStack(g[0].f[0]);
    cg_accumStack(g[1].f[0]);
    for (int i = 0; i < n; i++) {
      Symbol *a = g[0].f[i], *b = g[1].f[i];
      ASSERT_EQ(a->s_calllevel, b->s_calllevel) << "round " << round << " fn " << i;
      ASSERT_EQ(a->s_hwcalled, b->s_hwcalled) << "round " << round << " fn " << i;
      ASSERT_EQ(a->s_hwbase, b->s_hwbase) << "round " << round << " fn " << i;
      ASSERT_EQ(a->s_hwdepth, b->s_hwdepth) << "round " << round << " fn " << i;
      ASSERT_EQ(((CallRec *)b->s_calls)->c_flags & CR_VISITED, 0);
    }
  }
}

// A function's reach is every node its calls lead to (itself only through
// another), each taken as its copy for the function's level, as the walk
// over the call arcs gives it; argument arcs lead nowhere; the reach stays
// as it was filled when arcs change afterwards.
TEST_F(CallGraphTest, ReachAgreesWithTheWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; round++) {
    int n = 2 + (int)(rng() % 12);
    std::vector<Symbol *> f;
    for (int i = 0; i < n; i++) f.push_back(fn(stringcache_printf("_q%dn%d", round, i)));
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        uint32_t r = rng() % 100;
        if (r < 20) dag_connect(((CallRec *)f[i]->s_calls)->c_node, ((CallRec *)f[j]->s_calls)->c_node, 1, CG_CALL, 0);
        else if (r < 25) dag_connect(((CallRec *)f[i]->s_calls)->c_node, ((CallRec *)f[j]->s_calls)->c_node, 1, CG_ARGUMENT, 0);
      }
    /* Node 0 has a copy for level 1, and the last node reaches for level 1. */
    Symbol *copy = fn(stringcache_printf("i1_q%dn0", round));
    f[0]->s_levelcopies = vec_new();
    vec_add(f[0]->s_levelcopies, f[0]);
    vec_add(f[0]->s_levelcopies, copy);
    copy->s_levelcopies = f[0]->s_levelcopies;
    f[n - 1]->s_levels = 2;
    Vector *list = vec_new();
    for (Symbol *s : f) vec_add(list, s);
    cg_fillReach(list);
    std::vector<std::vector<Symbol *>> want(n);
    for (int i = 0; i < n; i++) {
      Vector *walk = dag_walk(((CallRec *)f[i]->s_calls)->c_node, 1, CG_CALL);
      Ptrset *set = ptrset_new(nullptr);
      for (uint32_t k = 0; k < vec_size(walk); k++) {
        Symbol *s = (Symbol *)dag_nodeData((DagNode *)vec_elementAt(walk, k));
        if (s != f[i]) ptrset_add(set, cg_levelCopy(s, f[i]->s_levels));
      }
      vec_destroy(walk);
      Vector *v = ptrset_vector(set);
      for (uint32_t k = 0; k < vec_size(v); k++) want[i].push_back((Symbol *)vec_elementAt(v, k));
      vec_destroy(v);
      ptrset_destroy(set);
    }
    /* Arcs added after the fill change nothing. */
    for (int i = 0; i < n; i++) dag_connect(((CallRec *)f[i]->s_calls)->c_node, ((CallRec *)f[0]->s_calls)->c_node, 1, CG_CALL, 0);
    for (int i = 0; i < n; i++) {
      CallRec *r = (CallRec *)f[i]->s_calls;
      Vector *got = cg_reachVector(r);
      std::vector<Symbol *> g;
      for (uint32_t k = 0; k < vec_size(got); k++) g.push_back((Symbol *)vec_elementAt(got, k));
      vec_destroy(got);
      ASSERT_EQ(want[i], g) << "round " << round << " fn " << i;
      for (Symbol *s : f)
        EXPECT_EQ(std::find(want[i].begin(), want[i].end(), s) != want[i].end(), cg_reachHas(r, s) != 0)
            << "round " << round << " fn " << i;
      EXPECT_EQ(std::find(want[i].begin(), want[i].end(), copy) != want[i].end(), cg_reachHas(r, copy) != 0);
    }
    vec_destroy(list);
  }
}

TEST_F(CallGraphTest, DiamondChainIsLinear) {
  /* 24 levels of a -> {b, c} -> d: 2^24 paths. */
  Symbol *top = fn("_d0");
  Symbol *cur = top;
  for (int i = 0; i < 24; i++) {
    Symbol *l = fn(stringcache_printf("_l%d", i)), *r = fn(stringcache_printf("_r%d", i));
    Symbol *next = fn(stringcache_printf("_d%d", i + 1));
    for (Symbol *s : {l, r, next}) s->s_hwused = 1;
    cg_addArc(cur, l, 0, 0);
    cg_addArc(cur, r, 0, 0);
    cg_addArc(l, next, 0, 0);
    cg_addArc(r, next, 0, 0);
    cur = next;
  }
  auto start = std::chrono::steady_clock::now();
  cg_setDepth(top, 0);
  cg_accumStack(top);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(secs, 0.5);
  EXPECT_EQ(cur->s_calllevel, 48u);
  EXPECT_EQ(top->s_hwcalled, 48u);
  EXPECT_EQ(cur->s_hwdepth, 48u);
}

}  // namespace

namespace {

TEST_F(CallGraphTest, CallArcsFromTrees) {
  Symbol *caller = fn("_caller", true), *g = fn("_g"), *k = fn("_k"), *fp = var("_fp");
  ptrset_add(symPointNode(fp)->p_targets, symPointNode(g));
  ptrset_add(symPointNode(fp)->p_targets, symPointNode(k));
  auto node = [](uint32_t op, Symbol *s, Node *left) {
    Node *n = newNode();
    n->t_op = op;
    n->t_sym = s;
    n->t_left = left;
    return n;
  };
  Node *direct = node(O_CALL, nullptr, node(O_ID, g, nullptr));
  Node *id = node(O_ID, fp, nullptr);
  id->t_point = symPointNode(fp);
  Node *viaPtr = node(O_CALL, nullptr, node(O_STAR, nullptr, id));
  visit_addCallArcs(caller, direct, 0, 0, 1);
  visit_addCallArcs(caller, viaPtr, 0, 0, 0);
  EXPECT_TRUE(direct->t_flag & 0x200000);
  EXPECT_FALSE(viaPtr->t_flag & 0x200000);
  Vector *arcs = ((CallRec *)caller->s_calls)->c_node->arcs;
  ASSERT_EQ(vec_size(arcs), 2u);
  /* g's one arc was made by the direct call; the call through fp OR-ed 1 in. */
  for (uint32_t i = 0; i < 2; i++) EXPECT_EQ(((DagArc *)vec_elementAt(arcs, i))->extra, 1u);
  EXPECT_EQ(g->s_refcount, 2u);
  EXPECT_EQ(k->s_refcount, 1u);
  EXPECT_TRUE(((CallRec *)g->s_calls)->c_flags & CR_VALUEUSED);
  EXPECT_FALSE(((CallRec *)k->s_calls)->c_flags & CR_VALUEUSED);
}

}  // namespace

namespace {

TEST_F(CallGraphTest, Orderings) {
  auto sorted = [](std::vector<Symbol *> v, int (*cmp)(const void *, const void *)) {
    Vector *vec = vec_new();
    for (Symbol *s : v) vec_add(vec, s);
    vec_sort(vec, cmp);
    std::string r;
    for (uint32_t i = 0; i < vec_size(vec); i++) r += std::string(((Symbol *)vec_elementAt(vec, i))->s_basename) + " ";
    vec_destroy(vec);
    return r;
  };
  auto local = [](const char *name, uint32_t preg, uint8_t level, uint32_t scope, Type *t, uint32_t refs) {
    Symbol *s = symNewFake();
    s->s_basename = stringcache_add(name);
    s->s_preg = preg, s->s_level = level, s->s_scopeline = scope, s->s_type = t, s->s_refcount = refs;
    return s;
  };
  /* Register parameter first, then deeper, later scope, larger, more used, newer. */
  Symbol *older = local("older", 0, 2, 5, gTypes.tInt, 1);
  Symbol *newer = local("newer", 0, 2, 5, gTypes.tInt, 1);
  EXPECT_EQ(sorted({older, local("small", 0, 2, 5, gTypes.tChar, 9), local("inner", 0, 3, 1, gTypes.tChar, 0),
                    newer, local("preg", 1, 1, 1, gTypes.tChar, 0), local("late", 0, 2, 7, gTypes.tChar, 0),
                    local("used", 0, 2, 5, gTypes.tInt, 4)},
                   cg_cmpAutos),
            "preg inner late used newer older small ");
  /* Placed frame objects of one space: by offset, blocks first, smaller first. */
  Symbol *blk = local("?_f", 0, 0, 0, gTypes.tLong, 0), *big = local("f@b", 0, 0, 0, gTypes.tLong, 0);
  Symbol *small = local("f@s", 0, 0, 0, gTypes.tChar, 0), *low = local("f@l", 0, 0, 0, gTypes.tLong, 0);
  blk->s_offset = big->s_offset = small->s_offset = 4;
  EXPECT_EQ(sorted({big, small, blk, low}, cg_cmpPlaced), "f@l ?_f f@s f@b ");
}

}  // namespace

/* The reader's consistency checks of a function record are developer
** assertions: silent by default, reported (and the record still made)
** when the developer trace asks for warnings. */
TEST_F(CallGraphTest, RecordChecksAreDeveloperAssertions) {
  Node *notLabel = newNode();
  notLabel->t_op = O_EMPTY;
  for (uint32_t mode : {(uint32_t)ZDB_ASSERT_IGNORE, (uint32_t)ZDB_ASSERT_WARNING}) {
    testing::internal::CaptureStderr();
    zeldebug_assertMode = mode;
    gInt.intlevel = 0;
    FuncRec *f = new_func(fn(mode ? "_w" : "_i"));
    func_appendTree(f, notLabel);
    zeldebug_assertMode = ZDB_ASSERT_IGNORE;
    int_readerReset();
    EXPECT_EQ(notLabel, f->f_entry);
    std::string err = testing::internal::GetCapturedStderr();
    if (mode == ZDB_ASSERT_IGNORE) EXPECT_EQ("", err);
    else {
      EXPECT_NE(std::string::npos, err.find("(1501) assertion failure: gInt.intlevel != 0 ("));
      EXPECT_NE(std::string::npos, err.find("(1501) assertion failure: tree->t_op == O_LABEL"));
    }
  }
}
