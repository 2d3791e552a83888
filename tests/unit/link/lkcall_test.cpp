// linkra's call-graph walk against a direct walk that descends every node
// each time it is reached (exponential on shared callees, so only for
// small graphs): on generated graphs with shared callees, several roots,
// break lists, argument edges, indirect groups, cycles and aligned groups,
// both give the same offsets, ends, marks, messages and printed forms; and
// the 30-level ladder is walked at once.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "alert.h"
#include "lkcall.h"
#include "lkio.h"
#include "lkopt.h"
#include "lksym.h"
#include "stringcache.h"

namespace {

// Filled by the hook and cleared by run() after the graph is built, so messages from building are
// not compared.
std::string gMessages;
void captureLine(const char *line) { gMessages += line; gMessages += '\n'; }

/* ---- the direct walk ---- */

const char *nameOf(const CallNode *n) { return n != nullptr && n->sym != nullptr ? n->sym->sy_name : ""; }

// Roots count from 1 and 0 stands for none, so root 2 is kids[1]. Numbers out of range give null,
// which nameOf turns into an empty name.
const CallNode *rootNode(uint32_t root) {
  if (lkcall.roots == nullptr || root == 0 || root > lkcall.roots->nkids) return nullptr;
  return lkcall.roots->kids[root - 1];
}

// The list names the roots under which the function is walked: with {2}, root 1 breaks out and
// root 2 does not. A function without a list never breaks out.
bool breaksOut(const CallNode *c, uint32_t root) {
  return c->fn != nullptr && c->fn->breaks != nullptr && vec_indexOf(c->fn->breaks, (void *)(uintptr_t)root) == VEC_NOT_FOUND;
}

// Follows the parent links from n back to itself, so callees print before their callers. A node
// already reported ends the line with "...". Nodes are marked even if the message is not shown,
// since the walk tests that mark.
void directCycle(CallNode *n) {
  int shown = alert_msg(471);
  CallNode *x = n;
  do {
    if (x->flags & CG_REPORTED) {
      if (shown) alert_appendf(0, "%s", "...");
      break;
    }
    x->flags |= CG_REPORTED;
    if (shown) {
      if (x->flags & CG_ARG) alert_appendf(0, "ARG(%s) -> ", nameOf(x));
      else if (x->flags & CG_INDIRECT) alert_appendf(0, "indirect(%d) -> ", x->sig);
      else alert_appendf(0, "%s -> ", nameOf(x));
    }
    x = x->parent;
  } while (x != nullptr && x != n);
  if (shown) alert_appendf(1, "%s", "");
}

// Places n at or after start, walks its callees and returns the highest end reached. The offset is
// the maximum over all callers, which is why a node must be walked again each time it is reached.
uint32_t directAssign(CallNode *n, uint32_t start, uint32_t root, int via_arg) {
  // A node met again on its own path closes a cycle. If it has a size and is unreported, the cycle
  // is reported and the walk turns back. Otherwise it is walked once more with CG_CYCLE set, and
  // since the loop below skips children with that flag, the recursion ends.
  if (n->flags & CG_ON_PATH) {
    if (n->size && !(n->flags & CG_REPORTED)) {
      directCycle(n);
      return 0;
    }
    n->flags |= CG_CYCLE;
  }
  // Offsets only grow: reached at 3, then 5, then 4, the node stays at 5, and with size 2 its e is
  // 7.
  if (start > n->offset) n->offset = start;
  uint32_t e = n->offset + n->size, r = e;
  // Must come before n->root is overwritten, as it compares the root of the earlier visit with the
  // present one.
  if ((n->flags & CG_ASSIGNED) && n->root != root && n->size)
    alert_msg(472, nameOf(n), nameOf(rootNode(root)), nameOf(rootNode(n->root)));
  n->root = root;
  n->flags |= CG_ASSIGNED | CG_ON_PATH;
  if (n->nkids == 0) n->flags |= CG_CRITICAL;
  for (uint32_t i = 0; i < n->nkids; i++) {
    CallNode *c = n->kids[i];
    // A shared callee has several callers, so the link is set anew before each descent;
    // directCycle relies on it to follow the current path.
    c->parent = n;
    uint32_t cr = 0;
    // Children of a serial node are laid end to end, each starting at the r left by the one
    // before, and the child's index plus one becomes the root number. Children of other nodes all
    // start at e and may overlap.
    if (n->flags & CG_SERIAL) {
      if (c->flags & CG_CYCLE) cr = 0;
      else if (breaksOut(c, i + 1)) cr = r;
      else cr = directAssign(c, r, i + 1, 0);
    } else if (via_arg && (c->flags & CG_DESCENDING)) {
      cr = 0;
    } else {
      // Set just while a child is being walked. A walk that came from an argument node of another
      // function skips nodes in this state.
      n->flags |= CG_DESCENDING;
      if (c->flags & CG_CYCLE) cr = 0;
      else if (breaksOut(c, root)) cr = e;
      else cr = directAssign(c, e, root, (n->flags & CG_ARG) && c->fn != n->fn);
      n->flags &= ~(uint32_t)CG_DESCENDING;
    }
    if (cr > r) r = cr;
    // Equality counts too, so several children reaching the same end can each pass on CG_CRITICAL.
    // A child placed beyond e by another caller does not pass it on.
    if (r >= n->end) {
      n->end = r;
      if (c->offset == e && (c->flags & CG_CRITICAL)) n->flags |= CG_CRITICAL;
    }
  }
  n->flags &= ~(uint32_t)CG_ON_PATH;
  return r;
}

/* ---- generated graphs ---- */

struct Shape {
  unsigned seed;
  int funcs, calls, args, backEdges, roots, breaks, groups, aligns;
};

// The graph and its symbols are global, so both walks need this before they build their own copy.
void resetAll() {
  lkopt_reset();
  lkio_reset();
  lksym_reset();
  lkcall_reset();
}

LinkSymbol *fn(int i) { return sym_enter(stringcache_printf("_f%d", i), SY_GLOBAL); }

/* Builds the graph of a shape; the same shape gives the same graph. */
void build(const Shape &s) {
  // A fixed seed and a fixed order of draws make both runs build the same graph; adding or moving
  // a pick() changes all the graphs that follow from it. The argument of pick() must be above 0.
  std::mt19937 rng(s.seed);
  auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
  for (int i = 0; i < s.funcs; i++) {
    CgFunc *f = lkcall_func(fn(i));
    f->fn->size = (uint32_t)pick(5);
    f->arg->size = (uint32_t)pick(3);
  }
  for (int r = 0; r < s.roots; r++) cg_add_root(fn(r)->sy_name);
  // Calls go from lower to higher numbers (shared callees), back edges the
  // other way (cycles).
  for (int k = 0; k < s.calls; k++) {
    // Keeps a below b: with 14 functions and a = 5, b falls in 6 to 13.
    int a = pick(s.funcs - 1), b = a + 1 + pick(s.funcs - a - 1);
    lkcall_addChild(lkcall_func(fn(a))->fn, lkcall_func(fn(b))->arg);
  }
  for (int k = 0; k < s.args; k++) {
    int a = pick(s.funcs - 1), b = a + 1 + pick(s.funcs - a - 1);
    lkcall_addChild(lkcall_func(fn(a))->arg, lkcall_func(fn(b))->arg);
  }
  for (int k = 0; k < s.backEdges; k++) {
    int b = pick(s.funcs - 1), a = b + 1 + pick(s.funcs - b - 1);
    lkcall_addChild(lkcall_func(fn(a))->fn, lkcall_func(fn(b))->arg);
  }
  for (int k = 0; k < s.groups; k++) {
    CallNode *g = lkcall_group((uint16_t)(100 + k));
    lkcall_addChild(lkcall_func(fn(pick(s.funcs)))->fn, g);
    if (k % 3 != 2) lkcall_addChild(g, lkcall_func(fn(pick(s.funcs)))->arg);
  }
  for (int k = 0; k < s.breaks; k++) {
    // Starts behind the roots, so a root function never gets a break list.
    CgFunc *f = lkcall_func(fn(s.roots + pick(s.funcs - s.roots)));
    if (f->breaks == nullptr) f->breaks = vec_new();
    vec_addNotPresent(f->breaks, (void *)(uintptr_t)(1 + pick(s.roots)));
  }
  for (int k = 0; k < s.aligns; k++) {
    Vector *m = vec_new();
    vec_add(m, fn(pick(s.funcs)));
    vec_add(m, fn(pick(s.funcs)));
    // The list is flat, a number followed by its members. Numbers are added in descending order, 2
    // before 1 for two groups.
    vec_add(lkcall.alignGroups, (void *)(uintptr_t)(s.aligns - k));
    vec_add(lkcall.alignGroups, m);
  }
}

struct Result {
  std::vector<std::string> nodes;
  std::string messages, printed[3];
};

/* Walks with the given walk and records every node's state, the
** messages and the three printed forms. */
Result run(const Shape &s, uint32_t (*assign)(CallNode *, uint32_t, uint32_t, int)) {
  resetAll();
  build(s);
  gMessages.clear();
  lkcall_markCycles();
  uint32_t end = lkcall.roots ? assign(lkcall.roots, 0, 0, 0) : 0;
  // Takes the same walk as above, so aligning is compared between the two as well.
  lkcall_align(assign);
  Result r;
  r.nodes.push_back("end " + std::to_string(end));
  // Leaves out the flags that serve only during a walk or a print, such as CG_ON_PATH and
  // CG_EXPANDED.
  const uint32_t kept = CG_REPORTED | CG_ASSIGNED | CG_CYCLE | CG_CRITICAL;
  for (uint32_t i = 0; i < vec_size(lkcall.funcs); i++) {
    CgFunc *f = (CgFunc *)vec_elementAt(lkcall.funcs, i);
    for (CallNode *n : {f->arg, f->fn})
      r.nodes.push_back(std::string(f->sym->sy_name) + (n == f->arg ? " arg" : " fn") + " off " + std::to_string(n->offset) +
                        " end " + std::to_string(n->end) + " root " + std::to_string(n->root) + " flags " +
                        std::to_string(n->flags & kept));
  }
  r.messages = gMessages;
  int forms[3] = {0, 2, 3};
  for (int k = 0; k < 3; k++) {
    for (uint32_t i = 0; i < vec_size(lkcall.funcs); i++) {
      CgFunc *f = (CgFunc *)vec_elementAt(lkcall.funcs, i);
      // Cleared before each form, or the marks of the previous print would affect the next.
      f->arg->flags &= ~(uint32_t)CG_EXPANDED;
      f->fn->flags &= ~(uint32_t)CG_EXPANDED;
    }
    lkcall_render(forms[k]);
    r.printed[k] = std::string(lkcall.text, lkcall.textLen);
  }
  return r;
}

class LkCallTest : public ::testing::Test {
protected:
  void SetUp() override {
    alert_setOutputHook(captureLine);
    alert_setErrorLimit(1u << 30);
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
};

TEST_F(LkCallTest, WalkMatchesDirectWalk) {
  std::vector<Shape> shapes;
  for (unsigned seed = 1; seed <= 60; seed++) {
    int cyc = seed % 3 == 0 ? 1 + (int)(seed % 4) : 0;
    // Seed 7, for example, gives 6 argument edges, no back edges, 2 roots, 2 breaks, 3 groups and
    // 1 align.
    shapes.push_back({seed, 14, 30, (int)(seed % 4) * 2, cyc, 1 + (int)(seed % 3), (int)(seed % 5), (int)(seed % 4), (int)(seed % 3)});
  }
  std::string seen;
  for (const Shape &s : shapes) {
    Result fast = run(s, cg_assign);
    Result direct = run(s, directAssign);
    EXPECT_EQ(direct.nodes, fast.nodes) << "seed " << s.seed;
    EXPECT_EQ(direct.messages, fast.messages) << "seed " << s.seed;
    for (int k = 0; k < 3; k++) EXPECT_EQ(direct.printed[k], fast.printed[k]) << "seed " << s.seed << " form " << k;
    seen += direct.messages;
  }
  // The shapes do reach the walk's messages: cycles, several roots, aligns.
  for (const char *m : {"(471)", "(472)", "(1238)"}) EXPECT_NE(std::string::npos, seen.find(m)) << m;
}

/* The ladder: level i's two functions both call both functions of level
** i + 1. */
void ladder(int levels) {
  // Level l holds functions 2l and 2l + 1. Just function 0 is a root, and each level adds 2 + 1
  // bytes.
  resetAll();
  for (int i = 0; i < 2 * levels; i++) {
    CgFunc *f = lkcall_func(fn(i));
    f->fn->size = 2;
    f->arg->size = 1;
  }
  cg_add_root(fn(0)->sy_name);
  for (int l = 0; l + 1 < levels; l++)
    for (int a = 0; a < 2; a++)
      for (int b = 0; b < 2; b++) lkcall_addChild(lkcall_func(fn(2 * l + a))->fn, lkcall_func(fn(2 * l + 2 + b))->arg);
}

TEST_F(LkCallTest, LadderInLinearTime) {
  // The paths double with each level, 2048 to the last of 12, which the direct walk can still
  // manage.
  for (int levels = 2; levels <= 12; levels++) {
    ladder(levels);
    lkcall_markCycles();
    cg_assign(lkcall.roots, 0, 0, 0);
    std::vector<uint32_t> fast;
    for (uint32_t i = 0; i < vec_size(lkcall.funcs); i++) fast.push_back(((CgFunc *)vec_elementAt(lkcall.funcs, i))->fn->offset);
    // Built anew because offsets and flags of the first walk would carry over into the second.
    ladder(levels);
    directAssign(lkcall.roots, 0, 0, 0);
    for (uint32_t i = 0; i < vec_size(lkcall.funcs); i++)
      EXPECT_EQ(((CgFunc *)vec_elementAt(lkcall.funcs, i))->fn->offset, fast[i]) << levels << " levels";
  }
  // Far too deep for a walk that follows each path, so the time limit fails if shared callees are
  // descended repeatedly.
  ladder(60);
  auto t0 = std::chrono::steady_clock::now();
  lkcall_markCycles();
  uint32_t end = cg_assign(lkcall.roots, 0, 0, 0);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(secs, 1.0);
  EXPECT_EQ(60u * 3, end);  // 60 levels of 3 bytes each
}

}  // namespace
