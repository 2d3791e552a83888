// cgmatchtime DEPTH RUNS [nomemo]: builds a nested binary tree of DEPTH
// operator levels (the nested operand on the left, a leaf on the right)
// and matches it RUNS times against the measurement rule source.  Prints the
// result, the median time of a run, the time per node, the memo's entries
// and hits and the rows tried per node (times are process CPU time).  With
// "nomemo" the failure memo is
// off.  For bench/cg_match.sh.
//
// Built a second time as cgmatchtime1x (CGMATCH_NYX1X) over cgnyx's own
// table, register model, predicates and hooks on a NYX14 core: the same
// tree of unsigned bytes (global objects at the leaves) matched for a
// byte in W, with + in place of *, for which that table has no byte row.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitset.h"
#include "cgen.h"
#include "regmodel.h"
#include "trees.h"

#ifdef CGMATCH_NYX1X
#include "cgrows.h"
#include "main.h"
#include "matchhooks.h"
#include "nyx1x_rules.h"
#include "pred.h"
#include "predicate.h"
#include "reg.h"
#include "types.h"

/* The -M bits of a NYX14 core, and the goal of a byte in W. */
enum : uint32_t { CM_MODES = 0x1a00, CM_GOAL = 98 };
static const RuleTable *const kTable = &nyx1x_ruleTable;
static const MatchHooks *const kHooks = &nyx1x_matchHooks;
static const uint32_t kOps[] = {O_PLUS, O_MINUS, O_PLUS, O_AND, O_OR, O_XOR};
static void cm_setup(void) {
  gTypes.longlong = &gCg.longlong;
  types_init();
  reg_setModel(&nyx1x_regModel);
  predicate_reset();
  predicate_setTable(&nyx1x_predicateTable);
}
static Bitset *cm_regs(void) { return bitset_clone(regSet(NYX1X_ALLREG)); }
static Node *cm_node(uint32_t op, Node *l, Node *r) { return cgrows::node(op, gTypes.tUchar, l, r); }
static Node *cm_leaf(int i) {
  char name[16];
  snprintf(name, sizeof name, "_a%d", i % 8);
  return cgrows::global(strdup(name), gTypes.tUchar);
}
#else
#include "benchmatch_rules.h"

// The type queries the register module links to; matching asks none.
uint32_t typeSize(const Type *) { return 1; }
int32_t typeAlignment(const Type *) { return 0; }
int32_t basicTableMax(uint32_t) { return 0; }
void cleanExit(int status) { exit(status); }

enum : uint32_t { CM_MODES = 0, CM_GOAL = benchmatch_GOAL_stmt };
static const RuleTable *const kTable = &benchmatch_ruleTable;
static const MatchHooks *const kHooks = nullptr;
static const uint32_t kOps[] = {O_PLUS, O_MINUS, O_MUL, O_AND, O_OR, O_XOR};
static void cm_setup(void) { reg_setModel(&nyx18_regModel); }
static Bitset *cm_regs(void) { return bitset_clone(regSet(NYX18_ALLREG)); }
static Node *cm_node(uint32_t op, Node *l, Node *r) {
  Node *n = new Node{};
  n->t_op = op;
  n->t_left = l;
  n->t_right = r;
  return n;
}
static Node *cm_leaf(int i) { return (void)i, cm_node(O_ID, nullptr, nullptr); }
#endif

static std::vector<Node *> gNodes;
static Node *node(Node *n) {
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
  cm_setup();
  Node *t = node(cm_leaf(0));
  for (int i = 0; i < depth; i++) {
    Node *leaf = node(cm_leaf(i + 1));
    t = node(cm_node(kOps[i % 6], t, leaf));
  }
  Bitset *avail = cm_regs();
  std::vector<double> times;
  int result = -1;
  for (int r = 0; r < runs; r++) {
    cgen_matchBegin(kTable, kHooks, CM_MODES);
    gMatch.memoOff = (uint8_t)nomemo;
    double t0 = now();
    result = matchPatterns(t, CM_GOAL, avail, nullptr, nullptr);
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
