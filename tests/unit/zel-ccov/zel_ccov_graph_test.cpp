/*
** The planner's graph algorithms against plain reference computations:
** both dominator-tree builders (with the virtual edges of both views), the
** component numbering, and both transitive reductions on the same DAGs.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "domtree.h"
#include "superblock.h"

using namespace ccov;

namespace {

/* A random graph of n blocks: edges of every kind, so that some blocks are
** out of the entry's reach and some never reach the exit. */
Cfg randomCfg(std::mt19937 &rnd, uint32_t n, uint32_t edges)
{
  std::uniform_int_distribution<uint32_t> pick(0, n - 1);
  Cfg g = buildCfg(n, pick(rnd), pick(rnd), false);
  for (uint32_t i = 0; i < edges; i++) g.addEdge(pick(rnd), pick(rnd));
  return g;
}

/* Immediate dominators from dominator sets (at most 64 blocks). */
std::vector<uint32_t> referenceIdoms(const RootedView &v)
{
  uint32_t n = v.size(), r = v.root();
  std::vector<uint64_t> dom(n, ~uint64_t(0));
  dom[r] = uint64_t(1) << r;
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t b = 0; b < n; b++) {
      if (b == r) continue;
      uint64_t d = ~uint64_t(0);
      for (uint32_t p : v.in(b)) d &= dom[p];
      d |= uint64_t(1) << b;
      if (d != dom[b]) { dom[b] = d; changed = true; }
    }
  }
  std::vector<uint32_t> idom(n, kNone);
  for (uint32_t b = 0; b < n; b++) {
    if (b == r) continue;
    uint64_t strict = dom[b] & ~(uint64_t(1) << b);
    for (uint32_t d = 0; d < n; d++)
      if ((strict >> d & 1) && dom[d] == strict) idom[b] = d;
  }
  return idom;
}

void expectSameTree(const DomTree &a, const DomTree &b)
{
  EXPECT_EQ(a.root, b.root);
  EXPECT_EQ(a.idom, b.idom);
  EXPECT_EQ(a.children, b.children);
  EXPECT_EQ(a.pre, b.pre);
  EXPECT_EQ(a.post, b.post);
}

}  // namespace

TEST(ZelCcovDomTree, BothBuildersMatchDominatorSetsInBothViews)
{
  std::mt19937 rnd(11);
  for (int round = 0; round < 400; round++) {
    uint32_t n = 1 + rnd() % 64;
    Cfg g = randomCfg(rnd, n, rnd() % (2 * n + 1));
    const Cfg original = g;
    for (bool reverse : {false, true}) {
      RootedView v = addVirtualEdges(g, reverse);
      DomTree chk = buildDomTreeChk(v);
      DomTree lt = buildDomTreeLt(v);
      std::vector<uint32_t> want = referenceIdoms(v);
      ASSERT_EQ(want, chk.idom) << "round " << round << (reverse ? " reverse" : " forward");
      expectSameTree(chk, lt);
      /* Every block hangs from the root, and the numbering nests. */
      for (uint32_t b = 0; b < n; b++) {
        ASSERT_NE(kNone, chk.pre[b]);
        if (chk.idom[b] != kNone) {
          EXPECT_TRUE(chk.inSubtree(b, chk.idom[b]));
        }
      }
      removeVirtualEdges(v);
      EXPECT_EQ(original.succs, g.succs);
      EXPECT_EQ(original.preds, g.preds);
    }
  }
}

TEST(ZelCcovDomTree, BuildersAgreeOnLargeGraphs)
{
  std::mt19937 rnd(5);
  for (uint32_t n : {3000u, 20000u}) {
    Cfg g = randomCfg(rnd, n, n + n / 2);
    for (uint32_t i = 0; i + 1 < n; i += 3) g.addEdge(i, i + 1);  /* long chains */
    for (bool reverse : {false, true}) {
      RootedView v = addVirtualEdges(g, reverse);
      expectSameTree(buildDomTreeChk(v), buildDomTreeLt(v));
      removeVirtualEdges(v);
    }
  }
}

TEST(ZelCcovDomTree, VirtualEdgesGoToTheFirstBlockOfEachRegion)
{
  /* 0 -> 1; 2 -> 3 -> 2; 4 alone; exit 1.  Forward: 2 and 4 get edges from
  ** the entry, 3 none.  Reverse: 4 has no successor, and the cycle 2, 3 gets
  ** its edge at the block where the first-successor walk from 3 repeats. */
  Cfg g = buildCfg(5, 0, 1, false);
  g.addEdge(0, 1);
  g.addEdge(2, 3);
  g.addEdge(3, 2);
  RootedView f = addVirtualEdges(g, false);
  EXPECT_EQ((std::vector<uint32_t>{2, 4}), f.virtuals);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 4}), g.succs[0]);
  removeVirtualEdges(f);
  RootedView r = addVirtualEdges(g, true);
  EXPECT_EQ((std::vector<uint32_t>{3, 4}), r.virtuals);
  EXPECT_EQ((std::vector<uint32_t>{0, 3, 4}), g.preds[1]);
  removeVirtualEdges(r);
  EXPECT_EQ((std::vector<uint32_t>{0}), g.preds[1]);
}

TEST(ZelCcovComponents, MutuallyReachableBlocksShareAComponent)
{
  std::mt19937 rnd(3);
  for (int round = 0; round < 200; round++) {
    uint32_t n = 1 + rnd() % 40;
    Cfg g = randomCfg(rnd, n, rnd() % (2 * n + 1));
    Components c = findComponents(g.succs);
    std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
    for (uint32_t s = 0; s < n; s++) {
      std::vector<uint32_t> stack{s};
      reach[s][s] = true;
      while (!stack.empty()) {
        uint32_t x = stack.back();
        stack.pop_back();
        for (uint32_t y : g.succs[x])
          if (!reach[s][y]) { reach[s][y] = true; stack.push_back(y); }
      }
    }
    for (uint32_t a = 0; a < n; a++) {
      ASSERT_LT(c.of[a], c.count);
      for (uint32_t b = 0; b < n; b++) {
        EXPECT_EQ(reach[a][b] && reach[b][a], c.of[a] == c.of[b]);
        /* Completion order: an edge between components goes downwards. */
        if (std::binary_search(g.succs[a].begin(), g.succs[a].end(), b) && c.of[a] != c.of[b]) {
          EXPECT_GT(c.of[a], c.of[b]);
        }
      }
    }
  }
}

namespace {

/* A DAG whose numbering is not a topological order. */
Graph randomDag(std::mt19937 &rnd, uint32_t n, double p, uint32_t span)
{
  std::vector<uint32_t> order(n);
  for (uint32_t i = 0; i < n; i++) order[i] = i;
  std::shuffle(order.begin(), order.end(), rnd);
  std::bernoulli_distribution edge(p);
  Graph g(n);
  for (uint32_t i = 0; i < n; i++)
    for (uint32_t j = i + 1; j < n && j <= i + span; j++)
      if (edge(rnd)) g[order[i]].push_back(order[j]);
  for (auto &l : g) std::sort(l.begin(), l.end());
  return g;
}

/* An edge x -> y stays unless another successor of x reaches y. */
Graph referenceReduction(const Graph &g)
{
  uint32_t n = uint32_t(g.size());
  std::vector<std::vector<bool>> reach(n, std::vector<bool>(n, false));
  for (uint32_t s = 0; s < n; s++) {
    std::vector<uint32_t> stack(g[s]);
    while (!stack.empty()) {
      uint32_t x = stack.back();
      stack.pop_back();
      if (reach[s][x]) continue;
      reach[s][x] = true;
      stack.insert(stack.end(), g[x].begin(), g[x].end());
    }
  }
  Graph out(n);
  for (uint32_t x = 0; x < n; x++)
    for (uint32_t y : g[x]) {
      bool longer = false;
      for (uint32_t z : g[x]) longer = longer || (z != y && reach[z][y]);
      if (!longer) out[x].push_back(y);
    }
  return out;
}

}  // namespace

TEST(ZelCcovReduction, BitRowsAndSetsGiveTheSameReduction)
{
  std::mt19937 rnd(7);
  struct Case { uint32_t n; double p; uint32_t span; };
  const Case cases[] = {
    {1, 0, 1}, {2, 1, 1}, {12, 0.5, 12}, {60, 0.3, 60}, {200, 0.05, 200},
    {500, 0.2, 8}, {1024, 0.01, 1024}, {1024, 0.3, 5},
  };
  for (const Case &c : cases) {
    for (int round = 0; round < 3; round++) {
      Graph dag = randomDag(rnd, c.n, c.p, c.span);
      Graph want = referenceReduction(dag);
      EXPECT_EQ(want, reduceWithBitRows(dag)) << c.n << " nodes";
      EXPECT_EQ(want, reduceWithSets(dag)) << c.n << " nodes";
      EXPECT_EQ(want, reduceTransitively(dag));
    }
  }
}

TEST(ZelCcovReduction, SetsBeyondTheBitRows)
{
  std::mt19937 rnd(9);
  for (double p : {0.05, 0.4}) {
    Graph dag = randomDag(rnd, 3000, p, 30);
    EXPECT_EQ(referenceReduction(dag), reduceTransitively(dag));
  }
}

TEST(ZelCcovSelection, ShortcutWalkAnswersAsThePlainWalk)
{
  /* Graphs with unreachable parts and the ends anywhere, marks from none to
  ** many, the start and the target among them or not, in both directions. */
  std::mt19937 rnd(13);
  int reached = 0, total = 0;
  for (int round = 0; round < 300; round++) {
    uint32_t n = 2 + rnd() % 150;
    Cfg g = randomCfg(rnd, n, rnd() % (3 * n));
    for (uint32_t i = 0; i + 1 < n; i++)
      if (rnd() % 3) g.addEdge(i, i + 1);
    for (bool backward : {false, true}) {
      const Graph &walk = backward ? g.preds : g.succs;
      const Graph &opposite = backward ? g.succs : g.preds;
      uint32_t target = backward ? g.entry : g.exit;
      ReachWalk w(walk, opposite, target);
      for (int q = 0; q < 20; q++) {
        uint32_t start = rnd() % n;
        std::vector<uint32_t> marks{start};
        for (uint32_t k = rnd() % 6; k > 0; k--) marks.push_back(rnd() % n);
        bool want = plainReaches(walk, start, target, marks);
        ASSERT_EQ(want, w.reaches(start, marks)) << "round " << round << " start " << start;
        reached += want;
        total++;
      }
    }
  }
  /* Both answers come up often enough to mean something. */
  EXPECT_GT(reached, total / 5);
  EXPECT_LT(reached, total - total / 5);
}
