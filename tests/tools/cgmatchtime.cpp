// cgmatchtime DEPTH RUNS [nomemo]: builds a nested binary tree of DEPTH
// operator levels (the nested operand on the left, a leaf on the right)
// and matches it RUNS times against the measurement rule source.  Prints the
// result, the median time of a run, the time per node, the memo's entries
// and hits and the rows tried per node (times are process CPU time).  With
// "nomemo" the failure memo is
// off.  For bench/cg_match.sh.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitset.h"
#include "cgen.h"
#include "benchmatch_rules.h"
#include "regmodel.h"
#include "trees.h"

// The type queries the register module links to; matching asks none.
uint32_t typeSize(const Type *) { return 1; }
int32_t typeAlignment(const Type *) { return 0; }
int32_t basicTableMax(uint32_t) { return 0; }
void cleanExit(int status) { exit(status); }

static std::vector<Node *> gNodes;
static Node *node(uint32_t op, Node *l, Node *r) {
  Node *n = new Node{};
  n->t_op = op;
  n->t_left = l;
  n->t_right = r;
  n->t_serial = gNodes.size() + 1;
  gNodes.push_back(n);
  return n;
}

static double now(void) {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: cgmatchtime DEPTH RUNS [nomemo]\n");
    return 2;
  }
  int depth = atoi(argv[1]), runs = atoi(argv[2]);
  int nomemo = argc > 3 && strcmp(argv[3], "nomemo") == 0;
  static const uint32_t ops[] = {O_PLUS, O_MINUS, O_MUL, O_AND, O_OR, O_XOR};
  Node *t = node(O_ID, nullptr, nullptr);
  for (int i = 0; i < depth; i++) {
    Node *leaf = node(O_ID, nullptr, nullptr);
    t = node(ops[i % 6], t, leaf);
  }
  reg_setModel(&nyx18_regModel);
  Bitset *avail = bitset_clone(regSet(NYX18_ALLREG));
  std::vector<double> times;
  int result = -1;
  for (int r = 0; r < runs; r++) {
    cgen_matchBegin(&benchmatch_ruleTable, nullptr, 0);
    gMatch.memoOff = (uint8_t)nomemo;
    double t0 = now();
    result = matchPatterns(t, benchmatch_GOAL_stmt, avail, nullptr, nullptr);
    times.push_back(now() - t0);
    if (r + 1 < runs) cgen_matchEnd();
  }
  std::sort(times.begin(), times.end());
  double med = times[times.size() / 2];
  size_t nodes = gNodes.size();
  printf("depth %d nodes %zu result %d median_ms %.3f per_node_us %.3f memo_entries %llu memo_hits %llu rows_per_node %.2f calls %llu\n",
         depth, nodes, result, med * 1e3, med * 1e6 / (double)nodes, (unsigned long long)gMatch.memoStores,
         (unsigned long long)gMatch.memoHits, (double)gMatch.rowsTried / (double)nodes, (unsigned long long)gMatch.calls);
  cgen_matchEnd();
  return result == 0 ? 0 : 1;
}
