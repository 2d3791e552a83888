#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dag.h"
#include "vector.h"

namespace {

/* A universe whose nodes are named by one character, made in name order. */
struct Graph {
  DagUniverse *u;
  std::map<char, DagNode *> n;

  explicit Graph(const char *names, DagArcOrder order = nullptr) : u(dag_newUniverse(order)) {
    for (const char *p = names; *p; p++) n[*p] = dag_newNode(u, (void *)(uintptr_t)*p);
  }
  ~Graph() { dag_destroy(u); }
  /* "AB BC" adds A->B and B->C with kind 1. */
  void arcs(const char *spec, uint32_t kind = 1) {
    for (const char *p = spec; p[0] && p[1]; p += (p[2] == ' ') ? 3 : 2) dag_connect(n[p[0]], n[p[1]], 0, kind, 0);
  }
  std::string walk(char from, int dir = 1, uint32_t mask = 0) {
    Vector *v = dag_walk(n[from], dir, mask);
    std::string s = names(v);
    vec_destroy(v);
    return s;
  }
  static std::string names(Vector *v) {
    std::string s;
    for (uint32_t i = 0; i < vec_size(v); i++) s += (char)(uintptr_t)dag_nodeData((DagNode *)vec_elementAt(v, i));
    return s;
  }
};

int byNameDescending(const DagNode *a, const DagNode *b) {
  return (int)(uintptr_t)dag_nodeData(b) - (int)(uintptr_t)dag_nodeData(a);
}

}  // namespace

TEST(Dag, ConnectingTheSameArcTwiceKeepsOneAndOrsTheExtraBits) {
  Graph g("AB");
  EXPECT_EQ(dag_connect(g.n['A'], g.n['B'], 7, 1, 0x1), 1);
  EXPECT_EQ(dag_connect(g.n['A'], g.n['B'], 7, 1, 0x4), 0);
  ASSERT_EQ(vec_size(g.n['A']->arcs), 1u);
  EXPECT_EQ(((DagArc *)vec_elementAt(g.n['A']->arcs, 0))->extra, 0x5u);
  EXPECT_EQ(g.n['B']->inDegree, 1u);
  /* Another label or kind is another arc. */
  EXPECT_EQ(dag_connect(g.n['A'], g.n['B'], 8, 1, 0), 1);
  EXPECT_EQ(dag_connect(g.n['A'], g.n['B'], 7, 2, 0), 1);
  EXPECT_EQ(g.n['B']->inDegree, 3u);
  EXPECT_EQ(dag_disconnect(g.n['A'], g.n['B'], 7, 1), 1);
  EXPECT_EQ(dag_disconnect(g.n['A'], g.n['B'], 7, 1), 0);
  EXPECT_EQ(g.n['B']->inDegree, 2u);
  EXPECT_GT(g.n['B']->serial, g.n['A']->serial);
}

TEST(Dag, WalkOrders) {
  struct Case {
    const char *nodes, *arcs, *expect;
    int dir;
  } cases[] = {
      {"ABC", "AB AC", "ACB", 1},          /* the latest released node comes next */
      {"ABC", "AB AC", "BCA", 2},          /* any other direction reverses */
      {"SAB", "SA AB BA", "SBAB", 1},      /* cycle broken at the shallower node, which comes again */
      {"SAB", "SA AB BS", "SABS", 1},      /* a cycle back into the start emits it again */
      {"ABCD", "AB AC BD CD", "ACBD", 1},  /* diamond: D waits for both */
      {"A", "", "A", 1},
  };
  for (const Case &c : cases) {
    Graph g(c.nodes);
    g.arcs(c.arcs);
    EXPECT_EQ(g.walk(c.nodes[0], c.dir), c.expect) << c.arcs;
  }
}

TEST(Dag, WalkFollowsOnlyArcsHoldingTheMaskAndTheArcOrderCallback) {
  Graph g("ABC");
  dag_connect(g.n['A'], g.n['B'], 0, 0x1, 0);
  dag_connect(g.n['A'], g.n['C'], 0, 0x3, 0);
  EXPECT_EQ(g.walk('A', 1, 0), "ACB");
  EXPECT_EQ(g.walk('A', 1, 0x1), "ACB");
  EXPECT_EQ(g.walk('A', 1, 0x2), "AC");
  EXPECT_EQ(g.walk('A', 1, 0x4), "A");
  Vector *s = dag_successors(g.n['A'], 0x2);
  EXPECT_EQ(Graph::names(s), "C");
  vec_destroy(s);

  Graph r("ABC", byNameDescending);
  r.arcs("AB AC");
  EXPECT_EQ(r.walk('A'), "ABC");
}

TEST(Dag, DepthIsTheLongestPathFromTheStart) {
  Graph g("SABC");
  g.arcs("SA AB SB BC SC");
  EXPECT_EQ(g.walk('S'), "SABC");
  EXPECT_EQ(g.n['S']->depth, 1u);
  EXPECT_EQ(g.n['A']->depth, 2u);
  EXPECT_EQ(g.n['B']->depth, 3u);
  EXPECT_EQ(g.n['C']->depth, 4u);
}

TEST(Dag, WalksAreCachedUntilTheUniverseChanges) {
  Graph g("ABCDE");
  g.arcs("AB BC");
  EXPECT_EQ(g.walk('A'), "ABC");
  Vector *cached = g.n['A']->walk;
  EXPECT_EQ(g.walk('A'), "ABC");
  EXPECT_EQ(g.n['A']->walk, cached);
  g.arcs("DE"); /* elsewhere in the universe */
  g.arcs("CD");
  EXPECT_EQ(g.walk('A'), "ABCDE");
  /* Removing every arc must also drop the cached walks. */
  dag_removeAllArcs(g.u);
  EXPECT_EQ(g.walk('A'), "A");
  EXPECT_EQ(g.n['C']->inDegree, 0u);
}

TEST(Dag, ReachesSeesEveryChange) {
  Graph g("ABC");
  g.arcs("AB");
  EXPECT_EQ(dag_reaches(g.n['A'], g.n['A'], 0), 1);
  EXPECT_EQ(dag_reaches(g.n['A'], g.n['B'], 0), 1);
  EXPECT_EQ(dag_reaches(g.n['A'], g.n['C'], 0), 0);
  g.arcs("BC");
  EXPECT_EQ(dag_reaches(g.n['A'], g.n['C'], 0), 1);
  EXPECT_EQ(dag_reaches(g.n['A'], g.n['C'], 0x2), 0);
  dag_disconnect(g.n['B'], g.n['C'], 0, 1);
  EXPECT_EQ(dag_reaches(g.n['A'], g.n['C'], 0), 0);
  dag_removeAllArcs(g.u);
  EXPECT_EQ(dag_reaches(g.n['A'], g.n['B'], 0), 0);
  EXPECT_EQ(dag_reaches(g.n['A'], g.n['A'], 0), 1);
}

TEST(Dag, DeletedNodeLeavesTheWalks) {
  Graph g("ABC");
  g.arcs("AB BC");
  EXPECT_EQ(g.walk('A'), "ABC");
  dag_disconnect(g.n['B'], g.n['C'], 0, 1);
  dag_deleteNode(g.n['C']);
  g.n.erase('C');
  EXPECT_EQ(g.walk('A'), "AB");
  EXPECT_EQ(vec_size(g.u->nodes), 2u);
}

TEST(Dag, FindCycleRecordsThePathIntoTheCycle) {
  Graph acyclic("ABCD");
  acyclic.arcs("AB AC BD CD");
  Vector *v = vec_new();
  vec_add(v, (void *)1);
  EXPECT_EQ(dag_findCycle(acyclic.n['A'], 0, v), 0);
  EXPECT_EQ(vec_size(v), 1u);
  vec_destroy(v);

  Graph g("SABC");
  g.arcs("SA AB BA BC");
  v = vec_new();
  EXPECT_EQ(dag_findCycle(g.n['S'], 0, v), 1);
  ASSERT_EQ(vec_size(v), 3u);
  const char *expect[3] = {"SA", "AB", "BA"};
  for (uint32_t i = 0; i < 3; i++) {
    DagArc *a = (DagArc *)vec_elementAt(v, i);
    char got[3] = {(char)(uintptr_t)a->source->data, (char)(uintptr_t)a->target->data, 0};
    EXPECT_STREQ(got, expect[i]);
  }
  EXPECT_EQ(g.n['A']->cycleMark, DAG_MARK);
  EXPECT_EQ(g.n['B']->cycleMark, 0u);
  EXPECT_EQ(g.n['A']->searchMark, 0u);
  /* The arcs of another kind hold no cycle. */
  EXPECT_EQ(dag_findCycle(g.n['S'], 0x2, nullptr), 0);
  vec_destroy(v);
}

TEST(Dag, CycleSearchOverManyDiamondsFinishesAtOnce) {
  /* 40 diamonds in a chain hold 2^40 paths; the search must not walk them. */
  alarm(20);
  DagUniverse *u = dag_newUniverse(nullptr);
  DagNode *top = dag_newNode(u, nullptr);
  DagNode *root = top;
  for (int i = 0; i < 40; i++) {
    DagNode *l = dag_newNode(u, nullptr), *r = dag_newNode(u, nullptr), *b = dag_newNode(u, nullptr);
    dag_connect(top, l, 0, 1, 0);
    dag_connect(top, r, 0, 1, 0);
    dag_connect(l, b, 0, 1, 0);
    dag_connect(r, b, 0, 1, 0);
    top = b;
  }
  EXPECT_EQ(dag_findCycle(root, 0, nullptr), 0);
  /* A cycle above the chain is found and the clean chain below is searched once. */
  DagNode *head = dag_newNode(u, nullptr);
  dag_connect(head, root, 0, 1, 0);
  dag_connect(root, head, 0, 1, 0);
  EXPECT_EQ(dag_findCycle(head, 0, nullptr), 1);
  EXPECT_EQ(head->cycleMark, DAG_MARK);
  /* A second search starts afresh and sees the same graph. */
  EXPECT_EQ(dag_findCycle(root, 0, nullptr), 1);
  dag_destroy(u);
  alarm(0);
}

/* Searches and depth updates keep their own stacks: a 200,000-node chain that
   closes a cycle back to its first node walks, finds its cycle and records
   the whole path into it without exhausting the C stack. */
TEST(Dag, LongChainsNeedNoDeepRecursion) {
  alarm(60);
  const uint32_t count = 200000;
  DagUniverse *u = dag_newUniverse(nullptr);
  DagNode *start = dag_newNode(u, nullptr);
  std::vector<DagNode *> chain;
  for (uint32_t i = 0; i < count; i++) {
    chain.push_back(dag_newNode(u, (void *)(uintptr_t)(i + 1)));
    dag_connect(i ? chain[i - 1] : start, chain[i], 0, 1, 0);
  }
  EXPECT_EQ(dag_findCycle(start, 0, nullptr), 0);
  dag_connect(chain.back(), chain.front(), 0, 1, 0);

  Vector *order = dag_walk(start, 1, 0);
  ASSERT_GE(vec_size(order), count + 1);
  EXPECT_EQ(vec_elementAt(order, 0), start);
  vec_destroy(order);
  /* Once the cycle is broken, the depth is carried down the whole chain. */
  EXPECT_EQ(chain.back()->depth, count - 1);

  Vector *path = vec_new();
  EXPECT_EQ(dag_findCycle(start, 0, path), 1);
  ASSERT_EQ(vec_size(path), count + 1);
  EXPECT_EQ(((DagArc *)vec_elementAt(path, 0))->source, start);
  EXPECT_EQ(((DagArc *)vec_elementAt(path, count))->source, chain.back());
  EXPECT_EQ(((DagArc *)vec_elementAt(path, count))->target, chain.front());
  EXPECT_EQ(chain.front()->cycleMark, DAG_MARK);
  vec_destroy(path);
  dag_destroy(u);
  alarm(0);
}
