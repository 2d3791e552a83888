// The call records, the call graph and its walks.
#include "callgraph.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "alert.h"
#include "bitset.h"
#include "dag.h"
#include "frame.h"
#include "func.h"
#include "interrupts.h"
#include "matrix.h"
#include "ptrset.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

CallGraphState gCallGraph;

void callgraph_reset(void) { gCallGraph = CallGraphState{}; }

static CallRec *cg_rec(const Symbol *sym) { return sym != nullptr ? (CallRec *)sym->s_calls : nullptr; }

/* ---- Reach ---- */

/* The call graph of one fill, reduced to its strongly connected
** components (callees' components numbered before their callers'): the
** nodes' symbols and, for a function with copies for interrupt levels,
** those copies as they were (index by level).  A component's reach is made
** when first asked for and kept. */
struct CgReachTable {
  std::vector<Symbol *> syms;
  std::unordered_map<uint32_t, std::vector<Symbol *>> copies;  /* only nodes with copies */
  std::unordered_map<const Symbol *, std::vector<uint32_t>> mappedFrom;  /* symbol -> nodes that may stand for it */
  uint8_t mapped;                               /* mappedFrom made */
  std::vector<uint32_t> comp;                   /* node -> component */
  /* Component c's nodes are memberNodes[memberStart[c] .. memberStart[c + 1]),
  ** its callee components succNodes[succStart[c] .. succStart[c + 1]). */
  std::vector<uint32_t> memberNodes, memberStart, succNodes, succStart;
  std::vector<uint8_t> cyclic;                  /* a component whose members call each other */
  std::vector<std::vector<uint64_t>> reach;     /* component -> node bits; made when first asked for */
  std::vector<uint8_t> made;
};

struct CgReach {
  std::shared_ptr<CgReachTable> table;
  uint32_t comp;
  uint32_t self;    /* the function's own node, never a member */
  uint16_t levels;  /* its levels when filled */
};

/* The member that node i stands for in a reach of the given levels: its
** copy for that level when it had one (cg_levelCopy at the time). */
static Symbol *cg_reachMember(const CgReachTable &t, uint32_t i, uint32_t levels) {
  Symbol *s = t.syms[i];
  auto it = t.copies.find(i);
  if (it == t.copies.end() || levels == 0 || int_isMultiBit(levels)) return s;
  const std::vector<Symbol *> &c = it->second;
  uint32_t l = int_maskToLevel(levels);
  return l < c.size() && c[l] != nullptr ? c[l] : s;
}

static bool cg_reachOrder(const Symbol *a, const Symbol *b) {
  uint32_t ka = (uint32_t)(uintptr_t)a, kb = (uint32_t)(uintptr_t)b;
  return ka != kb ? ka < kb : (uintptr_t)a < (uintptr_t)b;
}

static bool cg_isCallArc(const DagArc *a) { return (a->kind & CG_CALL) == CG_CALL; }

/* Node -> position in the fill's node list: the pairs sorted by node. */
typedef std::vector<std::pair<DagNode *, uint32_t>> CgNodeIndex;

static uint32_t cg_nodeIndex(const CgNodeIndex &index, DagNode *n) {
  auto it = std::lower_bound(index.begin(), index.end(), std::make_pair(n, (uint32_t)0));
  return it != index.end() && it->first == n ? it->second : UINT32_MAX;
}

/* Tarjan's components of the call arcs, without recursion. */
static void cg_components(CgReachTable &t, const std::vector<DagNode *> &nodes, const CgNodeIndex &index) {
  uint32_t n = (uint32_t)nodes.size(), counter = 0;
  const uint32_t none = UINT32_MAX;
  std::vector<uint32_t> order(n, none), low(n, 0), stack;
  std::vector<uint8_t> onStack(n, 0);
  t.comp.assign(n, none);
  struct Frame {
    uint32_t v, arc;
  };
  std::vector<Frame> work;
  for (uint32_t root = 0; root < n; root++) {
    if (order[root] != none) continue;
    work.push_back({root, 0});
    order[root] = low[root] = counter++;
    stack.push_back(root);
    onStack[root] = 1;
    while (!work.empty()) {
      Frame &f = work.back();
      Vector *arcs = nodes[f.v]->arcs;
      if (f.arc < vec_size(arcs)) {
        DagArc *a = (DagArc *)vec_elementAt(arcs, f.arc++);
        if (!cg_isCallArc(a)) continue;
        uint32_t w = cg_nodeIndex(index, a->target);
        if (w == none) continue;
        if (order[w] == none) {
          order[w] = low[w] = counter++;
          stack.push_back(w);
          onStack[w] = 1;
          work.push_back({w, 0});
        } else if (onStack[w]) {
          low[f.v] = std::min(low[f.v], order[w]);
        }
        continue;
      }
      uint32_t v = f.v;
      work.pop_back();
      if (!work.empty()) low[work.back().v] = std::min(low[work.back().v], low[v]);
      if (low[v] != order[v]) continue;
      uint32_t c = (uint32_t)t.memberStart.size();
      t.memberStart.push_back((uint32_t)t.memberNodes.size());
      for (;;) {
        uint32_t w = stack.back();
        stack.pop_back();
        onStack[w] = 0;
        t.comp[w] = c;
        t.memberNodes.push_back(w);
        if (w == v) break;
      }
    }
  }
  uint32_t nc = (uint32_t)t.memberStart.size();
  t.memberStart.push_back((uint32_t)t.memberNodes.size());
  t.cyclic.assign(nc, 0);
  for (uint32_t c = 0; c < nc; c++) {
    t.succStart.push_back((uint32_t)t.succNodes.size());
    t.cyclic[c] = t.memberStart[c + 1] - t.memberStart[c] > 1;
    for (uint32_t m = t.memberStart[c]; m < t.memberStart[c + 1]; m++) {
      uint32_t v = t.memberNodes[m];
      Vector *arcs = nodes[v]->arcs;
      for (uint32_t k = 0; k < vec_size(arcs); k++) {
        DagArc *a = (DagArc *)vec_elementAt(arcs, k);
        if (!cg_isCallArc(a)) continue;
        uint32_t w = cg_nodeIndex(index, a->target);
        if (w == UINT32_MAX) continue;
        uint32_t d = t.comp[w];
        if (d == c) t.cyclic[c] = 1;
        else t.succNodes.push_back(d);
      }
    }
  }
  t.succStart.push_back((uint32_t)t.succNodes.size());
}

/* The nodes a component reaches: its callee components with all they
** reach, and its own members when it is a cycle.  Callees are numbered
** lower, so the components below are made first, each once. */
static const std::vector<uint64_t> &cg_componentReach(CgReachTable &t, uint32_t c) {
  if (t.reach.empty()) {
    t.reach.assign(t.cyclic.size(), {});
    t.made.assign(t.cyclic.size(), 0);
  }
  if (t.made[c]) return t.reach[c];
  size_t words = (t.syms.size() + 63) / 64;
  std::vector<uint32_t> todo{c}, post;
  while (!todo.empty()) {
    uint32_t x = todo.back();
    todo.pop_back();
    if (t.made[x] == 2 || t.made[x] == 1) continue;
    t.made[x] = 2;
    post.push_back(x);
    for (uint32_t k = t.succStart[x]; k < t.succStart[x + 1]; k++)
      if (!t.made[t.succNodes[k]]) todo.push_back(t.succNodes[k]);
  }
  std::sort(post.begin(), post.end());
  for (uint32_t x : post) {
    std::vector<uint64_t> &bits = t.reach[x];
    bits.assign(words, 0);
    for (uint32_t k = t.succStart[x]; k < t.succStart[x + 1]; k++) {
      uint32_t d = t.succNodes[k];
      for (uint32_t m = t.memberStart[d]; m < t.memberStart[d + 1]; m++) bits[t.memberNodes[m] / 64] |= 1ull << (t.memberNodes[m] % 64);
      const std::vector<uint64_t> &sub = t.reach[d];
      for (size_t k = 0; k < words; k++) bits[k] |= sub[k];
    }
    if (t.cyclic[x])
      for (uint32_t m = t.memberStart[x]; m < t.memberStart[x + 1]; m++) bits[t.memberNodes[m] / 64] |= 1ull << (t.memberNodes[m] % 64);
    t.made[x] = 1;
  }
  return t.reach[c];
}

void cg_fillReach(Vector *fns) {
  if (gCallGraph.graph == nullptr) CallGraph(nullptr);
  auto table = std::make_shared<CgReachTable>();
  std::vector<DagNode *> nodes;
  CgNodeIndex index;
  Vector *all = gCallGraph.graph->nodes;
  uint32_t n = vec_size(all);
  nodes.reserve(n);
  index.reserve(n);
  table->syms.reserve(n);
  for (uint32_t i = 0; i < n; i++) {
    DagNode *d = (DagNode *)vec_elementAt(all, i);
    index.push_back({d, i});
    nodes.push_back(d);
    Symbol *s = (Symbol *)dag_nodeData(d);
    table->syms.push_back(s);
    if (s != nullptr && s->s_levelcopies != nullptr) {
      std::vector<Symbol *> &c = table->copies[i];
      for (uint32_t k = 0; k < vec_size(s->s_levelcopies); k++) c.push_back((Symbol *)vec_elementAt(s->s_levelcopies, k));
    }
  }
  std::sort(index.begin(), index.end());
  cg_components(*table, nodes, index);
  for (uint32_t i = 0; i < vec_size(fns); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(fns, i);
    CallRec *r = cg_rec(fn);
    if (r == nullptr) continue;
    uint32_t at = cg_nodeIndex(index, r->c_node);
    if (at == UINT32_MAX) continue;
    delete r->c_reach;
    r->c_reach = new CgReach{table, table->comp[at], at, fn->s_levels};
  }
}

/* Which nodes may stand for a symbol: made when the table is first asked. */
static const std::vector<uint32_t> *cg_mappedFrom(CgReachTable &t, const Symbol *sym) {
  if (!t.mapped) {
    for (uint32_t i = 0; i < t.syms.size(); i++) {
      t.mappedFrom[t.syms[i]].push_back(i);
    }
    for (auto &e : t.copies)
      for (Symbol *c : e.second)
        if (c != nullptr && c != t.syms[e.first]) t.mappedFrom[c].push_back(e.first);
    t.mapped = 1;
  }
  auto it = t.mappedFrom.find(sym);
  return it != t.mappedFrom.end() ? &it->second : nullptr;
}

int cg_reachHas(const CallRec *r, const Symbol *sym) {
  if (r == nullptr || r->c_reach == nullptr || sym == nullptr) return 0;
  const CgReach &c = *r->c_reach;
  const std::vector<uint32_t> *from = cg_mappedFrom(*c.table, sym);
  if (from == nullptr) return 0;
  const std::vector<uint64_t> &bits = cg_componentReach(*c.table, c.comp);
  for (uint32_t i : *from)
    if (i != c.self && (bits[i / 64] >> (i % 64) & 1) && cg_reachMember(*c.table, i, c.levels) == sym) return 1;
  return 0;
}

Vector *cg_reachVector(const CallRec *r) {
  Vector *out = vec_new();
  if (r == nullptr || r->c_reach == nullptr) return out;
  const CgReach &c = *r->c_reach;
  const std::vector<uint64_t> &bits = cg_componentReach(*c.table, c.comp);
  std::vector<Symbol *> m;
  for (size_t x = 0; x < bits.size(); x++)
    for (uint64_t w = bits[x]; w != 0; w &= w - 1) {
      uint32_t i = (uint32_t)(x * 64 + __builtin_ctzll(w));
      if (i != c.self) m.push_back(cg_reachMember(*c.table, i, c.levels));
    }
  std::sort(m.begin(), m.end(), cg_reachOrder);
  m.erase(std::unique(m.begin(), m.end()), m.end());
  for (Symbol *s : m) vec_add(out, s);
  return out;
}

Symbol *cg_reachFirstOf(const CallRec *r, Ptrset *set) {
  Vector *v = ptrset_vector(set);
  Symbol *first = nullptr;
  for (uint32_t i = 0; i < vec_size(v); i++) {
    Symbol *s = (Symbol *)vec_elementAt(v, i);
    if (cg_reachHas(r, s) && (first == nullptr || cg_reachOrder(s, first))) first = s;
  }
  vec_destroy(v);
  return first;
}

static int cg_cmpArcTargets(const DagNode *a, const DagNode *b) {
  return strcmp(symCallName((const Symbol *)dag_nodeData(a)), symCallName((const Symbol *)dag_nodeData(b)));
}

CallRec *CallGraph(Symbol *sym) {
  if (gCallGraph.graph == nullptr) {
    gCallGraph.graph = dag_newUniverse(cg_cmpArcTargets);
    gCallGraph.pairs = matrix_new(2);
  }
  if (sym == nullptr) return nullptr;
  if (sym->s_calls != nullptr) {
    DB_ASSERT((cg_rec(sym)->c_flags & (CR_FUNCTION | CR_VARIABLE)) != 0);
    return cg_rec(sym);
  }
  CallRec *r = (CallRec *)calloc(1, sizeof *r);
  if (r == nullptr) alert_fatal(296);
  r->c_func = sym;
  r->c_flags = typeIs(sym->s_type, T_FTN) ? CR_FUNCTION : CR_VARIABLE;
  r->c_node = dag_newNode(gCallGraph.graph, sym);
  r->c_usage = vec_new();
  r->c_argreach = ptrset_new(nullptr);
  sym->s_calls = r;
  return r;
}

Symbol *cg_levelCopy(Symbol *sym, uint32_t levels) {
  if (sym->s_levelcopies == nullptr || levels == 0 || int_isMultiBit(levels)) return sym;
  Symbol *copy = (Symbol *)vec_elementAt(sym->s_levelcopies, int_maskToLevel(levels));
  return copy != nullptr ? copy : sym;
}

/* The callee's result is used (or it is __minkvg): both marks. */
static void cg_markValueUsed(Symbol *callee, int valueUsed) {
  if (!valueUsed && !(typeQuals(callee->s_type) & Q_MINKVG)) return;
  cg_rec(callee)->c_flags |= CR_VALUEUSED;
  callee->s_flags |= 0x20;
}

static void cg_noteExternal(Symbol *callee) {
  if (!typeIs(callee->s_type, T_FTN) || callee->s_func != nullptr || callee->s_extindex != 0) return;
  CallGraph(callee);
  /* Its register use is unknown (every register) but for those the model
  ** reserves, the software stack pointer under the reentrant model: every
  ** function leaves them as it found them, so a call need not free them. */
  if (callee->s_regsused != nullptr && regsAll != nullptr) bitset_intersect(&callee->s_regsused, regsAll);
  if (gCallGraph.extFuncs == nullptr) gCallGraph.extFuncs = vec_new();
  callee->s_extindex = vec_add(gCallGraph.extFuncs, callee) + 1;
}

/* A call through a pointer with as many parameters as the callee: the
** callee's parameters receive what the pointer's parameters point to. */
static void cg_linkParams(Symbol *caller, Symbol *callee) {
  if (!(cg_rec(caller)->c_flags & CR_VARIABLE)) return;
  Vector *pp = caller->s_paramlist, *cp = callee->s_paramlist;
  if (pp == nullptr || cp == nullptr || vec_size(pp) != vec_size(cp)) return;
  for (uint32_t i = 0; i < vec_size(cp); i++)
    pointArcDeref(symPointNode((Symbol *)vec_elementAt(cp, i)), 1, symPointNode((Symbol *)vec_elementAt(pp, i)), 1);
}

int cg_addArc(Symbol *caller, Symbol *callee, int valueUsed, uint32_t extra) {
  /* A function without a body (one of an assembly module) gets its record
  ** here, before the test: it has had none until its first call, and
  ** without an arc the call would have no FNCALL line, no share of the
  ** stack depth and no callee frame for the reentrant call's rows. */
  cg_noteExternal(callee);
  if (cg_rec(callee) == nullptr) return 0;
  cg_markValueUsed(callee, valueUsed);
  callee->s_refcount++;
  if (!dag_connect(CallGraph(caller)->c_node, cg_rec(callee)->c_node, 1, CG_CALL, extra)) return 0;
  cg_linkParams(caller, callee);
  return 1;
}

enum : uint32_t { NF_VALUEUSED = 0x200000 };

Node *visit_addCallArcs(void *context, Node *node, int cond, int generated, int valueUsed) {
  (void)cond, (void)generated;
  if (node == nullptr || node->t_op != O_CALL) return node;
  Symbol *caller = (Symbol *)context;
  node->t_flag = valueUsed ? node->t_flag | NF_VALUEUSED : node->t_flag & ~NF_VALUEUSED;
  int used = (node->t_flag & NF_VALUEUSED) != 0;
  Node *callee = node->t_left;
  DB_ASSERT(node->t_funptr != nullptr && node->t_right != nullptr && node->t_right->t_op == O_CALLARGS);
  if (callee == nullptr) return node;
  if (callee->t_op == O_ID && callee->t_sym != nullptr) {
    cg_addArc(caller, cg_levelCopy(callee->t_sym, caller->s_levels), used, 0);
  } else if (callPointerNode(callee) != nullptr) {
    Vector *targets = ptrset_vector(callPointerNode(callee)->p_targets);
    for (uint32_t i = 0; i < vec_size(targets); i++) {
      Symbol *t = ((PointNode *)vec_elementAt(targets, i))->p_sym;
      DB_ASSERT(t != nullptr);
      if (t != nullptr) cg_addArc(caller, cg_levelCopy(t, caller->s_levels), used, CG_VIAPOINTER);
    }
    vec_destroy(targets);
  }
  return node;
}

/* ---- Root walks ---- */

static void cg_walkFrom(Symbol *root, CgVisitor visitor, uint32_t mask) {
  CallRec *rr = cg_rec(root);
  if (rr == nullptr || (root->s_flags & SF_DECLONLY)) return;
  Vector *order = dag_walk(rr->c_node, (mask & 16) ? -1 : 1, CG_CALL);
  if (mask & 16) vec_sort(order, cg_cmpNodeDepth);
  for (uint32_t i = 0; i < vec_size(order); i++) {
    DagNode *n = (DagNode *)vec_elementAt(order, i);
    Symbol *s = cg_levelCopy((Symbol *)dag_nodeData(n), gInt.intlevel);
    CallRec *r = cg_rec(s);
    if (r != nullptr && (r->c_flags & mask & 6)) visitor(s, n->depth - 1, r, n->depth);
    gCallGraph.rootStart = 0;
  }
  vec_destroy(order);
}

void cg_walkRootsArg(CgVisitor visitor, uint32_t mask) {
  gInt.intlevel = 1;
  gInt.declLevels = 1;
  gCallGraph.rootStart = 1;
  Symbol *mainSym = symFind("_main");
  if (mainSym != nullptr) cg_walkFrom(mainSym, visitor, mask);
  for (uint32_t level = 1; level <= mach_int_numLevels(); level++) {
    Vector *roots = int_getLevelFuncs(level);
    if (roots == nullptr) continue;
    gInt.intlevel = 1u << level;
    for (uint32_t i = 0; i < vec_size(roots); i++) {
      gCallGraph.rootStart = 1;
      cg_walkFrom((Symbol *)vec_elementAt(roots, i), visitor, mask);
    }
  }
  gInt.intlevel = 1;
}

void cg_walkRoots(CgVisitor visitor) { cg_walkRootsArg(visitor, CR_FUNCTION); }

static void cg_dropWalk(Symbol *root) {
  CallRec *r = cg_rec(root);
  if (r == nullptr) return;
  vec_destroy(r->c_node->walk);
  r->c_node->walk = nullptr;
  vec_destroy(dag_walk(r->c_node, 1, CG_CALL));
}

void cg_refreshWalks(void) {
  Symbol *mainSym = symFind("_main");
  if (mainSym != nullptr) cg_dropWalk(mainSym);
  for (uint32_t level = 1; level <= mach_int_numLevels(); level++) {
    Vector *roots = int_getLevelFuncs(level);
    for (uint32_t i = 0; i < vec_size(roots); i++) cg_dropWalk((Symbol *)vec_elementAt(roots, i));
  }
}

/* ---- Depth walks ----
** The walk as stated follows every path (the visited mark is cleared on
** return), which is exponential in a chain of diamonds.  Functions from
** which no cycle is reachable (class A) give the same figures on every
** path, so their subtree is worked out once; the others (class C) are
** walked path by path as stated, cutting a cycle where it returns to a
** function on the path. */

struct CgDepthWalk {
  int accum;                                  /* the arcs of cg_accumStack, else cg_setDepth's */
  std::unordered_map<Symbol *, int> acyclic;  /* every function reached: 1 in class A */
  std::unordered_map<Symbol *, int> done;     /* class A figures worked out */
  std::unordered_map<Symbol *, uint32_t> entry;  /* class A: the deepest call level seen */
};

/* The call arcs a depth walk follows from fn, in arc order. */
static void cg_depthSucc(CgDepthWalk *w, Symbol *fn, std::vector<Symbol *> &out) {
  out.clear();
  CallRec *r = cg_rec(fn);
  if (r == nullptr) return;
  if (!w->accum && (fn->s_flags & 0x80) && (fn->s_flags & SF_DECLONLY)) return;
  Vector *succ = dag_successors(r->c_node, CG_CALL);
  for (uint32_t i = 0; i < vec_size(succ); i++) {
    Symbol *t = cg_levelCopy((Symbol *)dag_nodeData((DagNode *)vec_elementAt(succ, i)), fn->s_levels);
    CallRec *tr = cg_rec(t);
    if (tr == nullptr || !(tr->c_flags & CR_FUNCTION) || (t->s_track & 0x820)) continue;
    if (w->accum && (t->s_flags & 0x80) && (t->s_flags & SF_DECLONLY)) continue;
    out.push_back(t);
  }
  vec_destroy(succ);
}

/* Tarjan's components over the arcs the walk follows; a function is in
** class A when no component with a cycle is reachable from it. */
struct CgTarjan {
  CgDepthWalk *w;
  std::unordered_map<Symbol *, uint32_t> index, low;
  std::unordered_map<Symbol *, int> onStack;
  std::vector<Symbol *> stack;
  uint32_t next = 0;
};

static void cg_tarjan(CgTarjan *t, Symbol *v) {
  t->index[v] = t->low[v] = t->next++;
  t->stack.push_back(v);
  t->onStack[v] = 1;
  std::vector<Symbol *> succ;
  cg_depthSucc(t->w, v, succ);
  int selfLoop = 0;
  for (Symbol *s : succ) {
    if (s == v) selfLoop = 1;
    if (!t->index.count(s)) {
      cg_tarjan(t, s);
      if (t->low[s] < t->low[v]) t->low[v] = t->low[s];
    } else if (t->onStack[s] && t->index[s] < t->low[v]) {
      t->low[v] = t->index[s];
    }
  }
  if (t->low[v] != t->index[v]) return;
  std::vector<Symbol *> comp;
  Symbol *m;
  do {
    m = t->stack.back();
    t->stack.pop_back();
    t->onStack[m] = 0;
    comp.push_back(m);
  } while (m != v);
  /* Components finish callees first, so every other component reached
  ** from this one is already classified. */
  int cyclic = comp.size() > 1 || selfLoop;
  for (size_t i = 0; i < comp.size() && !cyclic; i++) {
    cg_depthSucc(t->w, comp[i], succ);
    for (Symbol *s : succ)
      if (t->w->acyclic.count(s) && !t->w->acyclic[s]) cyclic = 1;
  }
  for (Symbol *c : comp) t->w->acyclic[c] = !cyclic;
}

static void cg_classify(CgDepthWalk *w, Symbol *root) {
  CgTarjan t;
  t.w = w;
  cg_tarjan(&t, root);
}

static int cg_visited(Symbol *s) { return (cg_rec(s)->c_flags & CR_VISITED) != 0; }
static void cg_setVisited(Symbol *s, int on) {
  CallRec *r = cg_rec(s);
  r->c_flags = (uint16_t)(on ? r->c_flags | CR_VISITED : r->c_flags & ~CR_VISITED);
}

/* A class A function's below and base, worked out once. */
static void cg_depthOnce(CgDepthWalk *w, Symbol *x, int isRoot) {
  if (w->done[x]) return;
  if (!isRoot) x->s_hwbase = gCallGraph.runBase;
  uint32_t m1 = 0, m2 = 0;
  std::vector<Symbol *> succ;
  cg_depthSucc(w, x, succ);
  for (Symbol *t : succ) {
    cg_depthOnce(w, t, 0);
    if (t->s_hwused + t->s_hwcalled > m1) m1 = t->s_hwused + t->s_hwcalled;
    if (t->s_hwused + t->s_hwbase > m2) m2 = t->s_hwused + t->s_hwbase;
  }
  if (m1 > x->s_hwcalled) x->s_hwcalled = m1;
  if (m2 > gCallGraph.runBase) x->s_hwbase = m2;
  w->done[x] = 1;
}

static void cg_depthPaths(CgDepthWalk *w, Symbol *x, uint32_t depth) {
  uint32_t m1 = 0, m2 = 0;
  std::vector<Symbol *> succ;
  cg_depthSucc(w, x, succ);
  for (Symbol *t : succ) {
    if (cg_visited(t)) continue;
    if (w->acyclic[t]) {
      if (depth + 1 > w->entry[t]) w->entry[t] = depth + 1;
      cg_depthOnce(w, t, 0);
    } else {
      cg_setVisited(t, 1);
      if (depth + 1 > t->s_calllevel) t->s_calllevel = depth + 1;
      t->s_hwbase = gCallGraph.runBase;
      cg_depthPaths(w, t, depth + 1);
    }
    if (t->s_hwused + t->s_hwcalled > m1) m1 = t->s_hwused + t->s_hwcalled;
    if (t->s_hwused + t->s_hwbase > m2) m2 = t->s_hwused + t->s_hwbase;
  }
  if (m1 > x->s_hwcalled) x->s_hwcalled = m1;
  if (m2 > gCallGraph.runBase) x->s_hwbase = m2;
  cg_setVisited(x, 0);
}

/* Class A call levels: the longest path from where the walk entered. */
static void cg_levelOrder(CgDepthWalk *w, Symbol *x, std::unordered_map<Symbol *, int> &seen,
                          std::vector<Symbol *> &post) {
  if (seen[x]) return;
  seen[x] = 1;
  std::vector<Symbol *> succ;
  cg_depthSucc(w, x, succ);
  for (Symbol *t : succ) cg_levelOrder(w, t, seen, post);
  post.push_back(x);
}

int cg_setDepth(Symbol *fn, uint32_t depth) {
  if (cg_rec(fn) == nullptr) return 1;
  CgDepthWalk w;
  w.accum = 0;
  cg_classify(&w, fn);
  std::vector<Symbol *> succ;
  if (w.acyclic[fn]) {
    cg_depthSucc(&w, fn, succ);
    for (Symbol *t : succ)
      if (depth + 1 > w.entry[t]) w.entry[t] = depth + 1;
    cg_depthOnce(&w, fn, 1);
    cg_setVisited(fn, 0);
  } else {
    cg_depthPaths(&w, fn, depth);
  }
  std::unordered_map<Symbol *, int> seen;
  std::vector<Symbol *> post;
  for (auto &e : w.entry) cg_levelOrder(&w, e.first, seen, post);
  for (size_t i = post.size(); i-- > 0;) {
    Symbol *x = post[i];
    uint32_t level = w.entry[x];
    if (level > x->s_calllevel) x->s_calllevel = level;
    cg_depthSucc(&w, x, succ);
    for (Symbol *t : succ)
      if (level + 1 > w.entry[t]) w.entry[t] = level + 1;
  }
  return 1;
}

/* From a class A function whose depth is set: the depth along the last
** path the stated walk would take to each function below, which is the
** path a walk in reverse arc order finds first. */
static void cg_accumOnce(CgDepthWalk *w, Symbol *x, std::unordered_map<Symbol *, int> &found) {
  std::vector<Symbol *> succ;
  cg_depthSucc(w, x, succ);
  for (size_t i = succ.size(); i-- > 0;) {
    Symbol *t = succ[i];
    if (found[t]) continue;
    found[t] = 1;
    t->s_hwdepth = x->s_hwdepth + t->s_hwused;
    cg_accumOnce(w, t, found);
  }
}

static void cg_accumPaths(CgDepthWalk *w, Symbol *x) {
  std::vector<Symbol *> succ;
  cg_depthSucc(w, x, succ);
  for (Symbol *t : succ) {
    if (cg_visited(t)) continue;
    t->s_hwdepth = x->s_hwdepth + t->s_hwused;
    if (w->acyclic[t]) {
      std::unordered_map<Symbol *, int> found;
      found[t] = 1;
      cg_accumOnce(w, t, found);
    } else {
      cg_setVisited(t, 1);
      cg_accumPaths(w, t);
    }
  }
  cg_setVisited(x, 0);
}

void cg_accumStack(Symbol *fn) {
  if (cg_rec(fn) == nullptr) return;
  CgDepthWalk w;
  w.accum = 1;
  cg_classify(&w, fn);
  if (w.acyclic[fn]) {
    std::unordered_map<Symbol *, int> found;
    found[fn] = 1;
    cg_accumOnce(&w, fn, found);
    cg_setVisited(fn, 0);
  } else {
    cg_accumPaths(&w, fn);
  }
}

/* ---- Users ---- */

/* An open-addressing set of pointers kept in step with a vector: the
** elements appended to the vector since the last test are taken in first,
** so appends made straight to the vector are seen too. */
struct UserSet {
  const void **slots;
  uint32_t cap, count;
  uint32_t taken;  /* vector elements already in the set */
};

static uint32_t us_hash(const void *p) {
  uint64_t v = (uint64_t)(uintptr_t)p;
  v ^= v >> 33;
  v *= 0xff51afd7ed558ccdull;
  v ^= v >> 33;
  return (uint32_t)v;
}

static int us_insert(UserSet *s, const void *p);
static void us_grow(UserSet *s) {
  const void **old = s->slots;
  uint32_t oldCap = s->cap;
  s->cap = oldCap ? oldCap * 2 : 16;
  s->slots = (const void **)calloc(s->cap, sizeof *s->slots);
  if (s->slots == nullptr) alert_fatal(296);
  s->count = 0;
  for (uint32_t i = 0; i < oldCap; i++)
    if (old[i] != nullptr) us_insert(s, old[i]);
  free(old);
}
/* 1 when p was not yet a member. */
static int us_insert(UserSet *s, const void *p) {
  if ((s->count + 1) * 2 > s->cap) us_grow(s);
  uint32_t i = us_hash(p) & (s->cap - 1);
  while (s->slots[i] != nullptr) {
    if (s->slots[i] == p) return 0;
    i = (i + 1) & (s->cap - 1);
  }
  s->slots[i] = p;
  s->count++;
  return 1;
}

static UserSet *us_sync(UserSet **sp, Vector *v) {
  if (*sp == nullptr) {
    *sp = (UserSet *)calloc(1, sizeof **sp);
    if (*sp == nullptr) alert_fatal(296);
  }
  UserSet *s = *sp;
  for (; s->taken < vec_size(v); s->taken++) us_insert(s, vec_elementAt(v, s->taken));
  return s;
}

/* Appends fn to the vector unless the set holds it; 1 when appended. */
static int us_addTo(UserSet **sp, Vector *v, Symbol *fn) {
  UserSet *s = us_sync(sp, v);
  if (!us_insert(s, fn)) return 0;
  vec_add(v, fn);
  s->taken++;
  return 1;
}

void sym_addUser(Symbol *sym, Symbol *fn) {
  if (sym->s_usedby == nullptr) sym->s_usedby = vec_new();
  if (sym->s_users == nullptr) sym->s_users = vec_new();
  if (!us_addTo(&sym->s_usedbyset, sym->s_usedby, fn)) return;
  DB_ASSERT(vec_indexOf(sym->s_usedby, fn) != VEC_NOT_FOUND);
  us_addTo(&sym->s_usersset, sym->s_users, fn);
  if (symIsFunction(sym) || cg_rec(fn) == nullptr) return;
  Vector *reach = dag_walk(cg_rec(fn)->c_node, 1, CG_CALL);
  for (uint32_t i = 0; i < vec_size(reach); i++) {
    Symbol *f = (Symbol *)dag_nodeData((DagNode *)vec_elementAt(reach, i));
    if (f->s_func != nullptr) us_addTo(&sym->s_usersset, sym->s_users, f);
  }
  vec_destroy(reach);
}

static int cg_addNew(Vector *list, Symbol *s) {
  if (vec_indexOf(list, s) < vec_size(list)) return 0;
  vec_add(list, s);
  return 1;
}

void collectReferencedFuncs(Vector *list, Symbol *sym) {
  if (symIsFunction(sym) && sym->s_refcount != 0) cg_addNew(list, sym);
  Symbol *owner = sym->s_owner;
  while (owner != nullptr && !symIsFunction(owner)) owner = owner->s_owner;
  if (owner != nullptr && owner != sym) collectReferencedFuncs(list, owner);
  Vector *lists[2] = {sym->s_users, sym->s_usedby};
  for (Vector *v : lists)
    for (uint32_t i = 0; i < vec_size(v); i++) {
      Symbol *f = (Symbol *)vec_elementAt(v, i);
      if (cg_addNew(list, f)) collectReferencedFuncs(list, f);
    }
}

int func_isLeaf(Symbol *sym) {
  if (!symIsFunction(sym) || sym->s_class == TDECL) return 0;
  CallRec *r = cg_rec(sym);
  return r == nullptr || vec_size(r->c_node->arcs) == 0;
}

/* ---- Visitors of the pass ---- */

void cgv_propagateUsed(Symbol *sym, uint32_t, CallRec *rec, uint32_t) {
  if (!(rec->c_flags & CR_VARIABLE) || !(rec->c_flags & CR_VALUEUSED) || sym->s_point == nullptr) return;
  Vector *targets = ptrset_vector(symPointNodeFinal(sym)->p_targets);
  for (uint32_t i = 0; i < vec_size(targets); i++) {
    Symbol *t = ((PointNode *)vec_elementAt(targets, i))->p_sym;
    if (t == nullptr || (t->s_flags & (SF_DECLONLY | SF_FAKE))) continue;
    t->s_flags |= 0x20;
    CallGraph(t)->c_flags |= CR_VALUEUSED;
  }
  vec_destroy(targets);
}

void cgv_countRefs(Symbol *sym, uint32_t, CallRec *, uint32_t) {
  sym->s_refcount++;
  sym->s_track &= ~(uint64_t)0x20;
}

void cgv_noteReached(Symbol *sym, uint32_t, CallRec *, uint32_t) {
  if (!(sym->s_track & 0x20)) return;
  sym->s_track &= ~(uint64_t)0x20;
  if (gCallGraph.changedSyms == nullptr) gCallGraph.changedSyms = vec_new();
  vec_addNotPresent(gCallGraph.changedSyms, sym);
}

void cgv_clearLevels(Symbol *sym, uint32_t, CallRec *, uint32_t) { sym->s_levels = 0; }

void cgv_addLevel(Symbol *sym, uint32_t, CallRec *, uint32_t) {
  sym->s_levels = (uint16_t)(sym->s_levels | gInt.intlevel);
  sym->s_createlevel = (uint16_t)gInt.intlevel;
}

/* ---- Orderings ---- */

static int cg_cmpNodes(const DagNode *a, const DagNode *b) {
  if (a->depth != b->depth) return a->depth > b->depth ? -1 : 1;
  return a->serial < b->serial ? -1 : a->serial > b->serial;
}

int cg_cmpNodeDepth(const void *a, const void *b) {
  return cg_cmpNodes(*(DagNode *const *)a, *(DagNode *const *)b);
}

int cg_cmpFuncDepth(const void *a, const void *b) {
  const CallRec *ra = cg_rec(*(Symbol *const *)a), *rb = cg_rec(*(Symbol *const *)b);
  if (ra == nullptr || rb == nullptr) return (ra == nullptr) - (rb == nullptr);
  return cg_cmpNodes(ra->c_node, rb->c_node);
}

int cg_cmpAutos(const void *a, const void *b) {
  const Symbol *x = *(Symbol *const *)a, *y = *(Symbol *const *)b;
#define CG_LARGER_FIRST(f) \
  if ((f(x)) != (f(y))) return (f(x)) > (f(y)) ? -1 : 1;
#define CG_PREG(s) (s)->s_preg
#define CG_LEVEL(s) (s)->s_level
#define CG_SCOPE(s) (s)->s_scopeline
#define CG_SIZE(s) typeSize((s)->s_type)
#define CG_REFS(s) (s)->s_refcount
#define CG_SERIAL(s) (s)->s_serial
  CG_LARGER_FIRST(CG_PREG)
  CG_LARGER_FIRST(CG_LEVEL)
  CG_LARGER_FIRST(CG_SCOPE)
  CG_LARGER_FIRST(CG_SIZE)
  CG_LARGER_FIRST(CG_REFS)
  CG_LARGER_FIRST(CG_SERIAL)
  return 0;
}

int cg_cmpDebugSyms(const void *a, const void *b) {
  const Symbol *x = *(Symbol *const *)a, *y = *(Symbol *const *)b;
  int fx = symIsFunction(x), fy = symIsFunction(y);
  if (fx != fy) return fx ? -1 : 1;
  int c = strcmp(x->s_filename ? x->s_filename : "", y->s_filename ? y->s_filename : "");
  if (c != 0) return c;
  if (x->s_line != y->s_line) return x->s_line < y->s_line ? -1 : 1;
  return x->s_serial < y->s_serial ? -1 : x->s_serial > y->s_serial;
}

/* In one space by offset, frame blocks ("?" names) first, smaller first,
** then serial; across spaces the higher first address first, then the
** higher space serial. */
int cg_cmpPlaced(const void *a, const void *b) {
  const Symbol *x = *(Symbol *const *)a, *y = *(Symbol *const *)b;
  if (x->s_space != y->s_space) {
    uint32_t lx = x->s_space ? x->s_space->v_low : 0, ly = y->s_space ? y->s_space->v_low : 0;
    if (lx != ly) return lx > ly ? -1 : 1;
    uint32_t sx = x->s_space ? x->s_space->v_serial : 0, sy = y->s_space ? y->s_space->v_serial : 0;
    if (sx != sy) return sx > sy ? -1 : 1;
    return 0;
  }
  if (x->s_offset != y->s_offset) return x->s_offset < y->s_offset ? -1 : 1;
  int bx = x->s_basename && x->s_basename[0] == '?', by = y->s_basename && y->s_basename[0] == '?';
  if (bx != by) return bx ? -1 : 1;
  uint32_t zx = typeSize(x->s_type), zy = typeSize(y->s_type);
  if (zx != zy) return zx < zy ? -1 : 1;
  return x->s_serial < y->s_serial ? -1 : x->s_serial > y->s_serial;
}
