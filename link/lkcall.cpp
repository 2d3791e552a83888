// lkcall: the call graph and the function data areas (see lkcall.h).
#include "lkcall.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "alert.h"
#include "lkio.h"
#include "lkopt.h"
#include "lksym.h"
#include "objfmt.h"
#include "stringcache.h"

// Builds the call graph from object records and gives the functions' arguments and locals places
// in a shared data area, where functions on separate call paths can overlap. Each function has an
// argument node leading to a function node, and calls link to the callee's argument node. The
// record handlers gather the graph; lkcall_allocate then marks cycles, places nodes with
// cg_assign, aligns groups, renders the printout and defines the area symbols, or just writes the
// graph out again for a relocatable link. The shared state is lkcall and gNodes, which
// lkcall_reset must create first.
LkCallState lkcall;

typedef std::unordered_map<const LinkSymbol *, CgFunc *> FuncMap;
typedef std::unordered_map<uint32_t, CallNode *> GroupMap;

static FuncMap &funcMap(void) { return *(FuncMap *)lkcall.bySym; }
static GroupMap &groupMap(void) { return *(GroupMap *)lkcall.groups; }

/* Every node made, so that reset can free them. */
static std::vector<CallNode *> *gNodes;

static void freeNode(CallNode *n) {
  free(n->kids);
  free(n->ups);
  free(n);
}

// Must run before the graph is built, since funcMap, groupMap and newNode use what it creates.
// Nodes are freed through gNodes because one node can have many callers, and freeing along the
// links would meet it twice.
void lkcall_reset(void) {
  if (gNodes != nullptr) {
    for (CallNode *n : *gNodes) freeNode(n);
    delete gNodes;
  }
  if (lkcall.funcs != nullptr) {
    for (uint32_t i = 0; i < vec_size(lkcall.funcs); i++) {
      CgFunc *f = (CgFunc *)vec_elementAt(lkcall.funcs, i);
      vec_destroy(f->breaks);
      free(f);
    }
    vec_destroy(lkcall.funcs);
  }
  if (lkcall.alignGroups != nullptr) {
    for (uint32_t i = 1; i < vec_size(lkcall.alignGroups); i += 2) vec_destroy((Vector *)vec_elementAt(lkcall.alignGroups, i));
    vec_destroy(lkcall.alignGroups);
  }
  delete (FuncMap *)lkcall.bySym;
  delete (GroupMap *)lkcall.groups;
  free(lkcall.text);
  memset(&lkcall, 0, sizeof lkcall);
  gNodes = new std::vector<CallNode *>;
  lkcall.funcs = vec_new_func(__FILE__, __LINE__);
  lkcall.alignGroups = vec_new_func(__FILE__, __LINE__);
  lkcall.bySym = new FuncMap;
  lkcall.groups = new GroupMap;
}

static CallNode *newNode(LinkSymbol *sym, CgFunc *fn, uint32_t flags) {
  CallNode *n = (CallNode *)calloc(1, sizeof *n);
  n->sym = sym;
  n->fn = fn;
  n->flags = flags;
  gNodes->push_back(n);
  return n;
}

// Links a child once, however often the call is recorded. Insertion order is kept, and for the
// roots node that order gives the root numbers.
void lkcall_addChild(CallNode *parent, CallNode *child) {
  for (uint32_t i = 0; i < parent->nkids; i++)
    if (parent->kids[i] == child) return;
  if (parent->nkids == parent->capkids) {
    parent->capkids += 32;
    parent->kids = (CallNode **)realloc(parent->kids, parent->capkids * sizeof *parent->kids);
  }
  parent->kids[parent->nkids++] = child;
}

// Finds or makes the function's record and its two nodes. The function node is the first child of
// the argument node, so a walk places the arguments first and the function's own data after them.
CgFunc *lkcall_func(LinkSymbol *sym) {
  FuncMap::iterator it = funcMap().find(sym);
  if (it != funcMap().end()) return it->second;
  CgFunc *f = (CgFunc *)calloc(1, sizeof *f);
  f->sym = sym;
  f->arg = newNode(sym, f, CG_ARG);
  f->fn = newNode(sym, f, 0);
  lkcall_addChild(f->arg, f->fn);
  funcMap()[sym] = f;
  vec_add(lkcall.funcs, f);
  return f;
}

/* Any number of signatures has its group: the groups are found through a
** map, not a fixed table. */
CallNode *lkcall_group(uint16_t sig) {
  GroupMap::iterator it = groupMap().find(sig);
  if (it != groupMap().end()) return it->second;
  CallNode *g = newNode(nullptr, nullptr, CG_INDIRECT);
  g->sig = sig;
  groupMap()[sig] = g;
  return g;
}

static LinkSymbol *findFunction(const char *name) {
  LinkSymbol *s = sym_lookup(name, 0);
  return s;
}

// Makes the function a root and returns its position among the roots, counted from 1; a root
// already there gives its old number. cg_assign and rootNode use the same numbering. An unknown
// name is reported and gives 0, which rootNode treats as no root.
uint32_t cg_add_root(const char *name) {
  LinkSymbol *s = findFunction(name);
  if (s == nullptr) {
    alert_msg(469, name);
    return 0;
  }
  CgFunc *f = lkcall_func(s);
  if (lkcall.roots == nullptr) lkcall.roots = newNode(nullptr, nullptr, CG_SERIAL);
  for (uint32_t i = 0; i < lkcall.roots->nkids; i++)
    if (lkcall.roots->kids[i] == f->arg) return i + 1;
  lkcall_addChild(lkcall.roots, f->arg);
  return lkcall.roots->nkids;
}

/* ---- record handlers ---- */

static const char *takeName(uint32_t *pos) { return lkio_name(pos); }

static int take16(uint32_t *pos, uint32_t *v) {
  if (!lkio_need(*pos, 2)) return 0;
  *v = get16(lkio.rec + *pos);
  *pos += 2;
  return 1;
}

static int take32(uint32_t *pos, uint32_t *v) {
  if (!lkio_need(*pos, 4)) return 0;
  *v = get32(lkio.rec + *pos);
  *pos += 4;
  return 1;
}

// Reads a record as a run of entries, each a kind byte and the names and numbers that kind
// carries. The first switch only decodes, so that an ignored entry still moves pos on to the next;
// the second changes the graph. When a field can't be read the rest of the record is dropped, but
// the entries before it stay applied.
void build_call_graph(void) {
  lkcall.seen = 1;
  for (uint32_t pos = 0; pos < lkio.recLen;) {
    uint32_t kind = lkio.rec[pos++];
    if (kind == 0 || kind > OBJ_FI_FNBREAK) alert_fatal(375, (unsigned)kind);
    int ignored = lkopt.noCallGraph && (kind == OBJ_FI_FNCALL || kind == OBJ_FI_FNARG || kind == OBJ_FI_FNINDIR ||
                                        kind == OBJ_FI_FNROOT || kind == OBJ_FI_FNINDARG);
    const char *a = nullptr, *b = nullptr;
    uint32_t x = 0, y = 0;
    switch (kind) {
    case OBJ_FI_FNCALL:
    case OBJ_FI_FNARG:
    case OBJ_FI_FNBREAK:
      if ((a = takeName(&pos)) == nullptr || (b = takeName(&pos)) == nullptr) return;
      break;
    case OBJ_FI_FNINDIR:
    case OBJ_FI_FNINDARG:
      if ((a = takeName(&pos)) == nullptr || !take16(&pos, &x)) return;
      break;
    case OBJ_FI_FNADDR:
    case OBJ_FI_FNROOT:
      if ((a = takeName(&pos)) == nullptr) return;
      break;
    case OBJ_FI_FNSIZE:
      if ((a = takeName(&pos)) == nullptr || !take32(&pos, &x) || !take32(&pos, &y)) return;
      break;
    case OBJ_FI_FNSIGARG:
      if (!take16(&pos, &x) || !take16(&pos, &y)) return;
      break;
    }
    if (ignored) continue;
    switch (kind) {
    case OBJ_FI_FNCALL:
    case OBJ_FI_FNARG: {
      LinkSymbol *caller = findFunction(a), *callee = findFunction(b);
      if (caller == nullptr || callee == nullptr) {
        alert_msg(468, caller == nullptr ? a : b);
        break;
      }
      CgFunc *from = lkcall_func(caller), *to = lkcall_func(callee);
      // A plain call hangs from the caller's function node, so the callee lies above the caller's
      // locals. An FNARG call hangs from the argument node and may share space with those locals,
      // as both start where the arguments end.
      lkcall_addChild(kind == OBJ_FI_FNCALL ? from->fn : from->arg, to->arg);
      break;
    }
    case OBJ_FI_FNINDIR:
    case OBJ_FI_FNINDARG: {
      LinkSymbol *s = findFunction(a);
      if (s == nullptr) {
        alert_msg(466, (int)kind);
        break;
      }
      CgFunc *f = lkcall_func(s);
      lkcall_addChild(kind == OBJ_FI_FNINDIR ? f->fn : f->arg, lkcall_group((uint16_t)x));
      break;
    }
    case OBJ_FI_FNADDR: {
      LinkSymbol *s = findFunction(a);
      if (s == nullptr) {
        alert_msg(467, a);
        break;
      }
      CgFunc *f = lkcall_func(s);
      lkcall_addChild(lkcall_group(s->sy_sig), f->arg);
      break;
    }
    case OBJ_FI_FNSIZE: {
      LinkSymbol *s = findFunction(a);
      if (s == nullptr) {
        alert_msg(470, a);
        break;
      }
      CgFunc *f = lkcall_func(s);
      if (x > f->fn->size) f->fn->size = x;
      if (y > f->arg->size) f->arg->size = y;
      // With the call links ignored, each sized function becomes a root of its own, and roots are
      // laid end to end instead of overlapping.
      if (lkopt.noCallGraph) cg_add_root(a);
      break;
    }
    case OBJ_FI_FNROOT:
      cg_add_root(a);
      break;
    case OBJ_FI_FNSIGARG:
      lkcall_addChild(lkcall_group((uint16_t)x), lkcall_group((uint16_t)y));
      break;
    case OBJ_FI_FNBREAK: {
      LinkSymbol *s = findFunction(a);
      if (s == nullptr) {
        alert_msg(465, a);
        break;
      }
      CgFunc *f = lkcall_func(s);
      // The listed roots are those under which the function is kept, as breaksOut shows. Naming a
      // known function here also makes it a root.
      uint32_t root = cg_add_root(b);
      if (f->breaks == nullptr) f->breaks = vec_new_func(__FILE__, __LINE__);
      vec_addNotPresent(f->breaks, (void *)(uintptr_t)root);
      break;
    }
    }
  }
}

static void confString(const char **slot, const char *s) {
  if (*slot == nullptr) *slot = stringcache_add(s);
  else if (strcmp(*slot, s) != 0) alert_msgOnce(475);
}

void fnconf_record(void) {
  uint32_t pos = 0;
  const char *ps = lkio_name(&pos);
  const char *lp = ps ? lkio_name(&pos) : nullptr;
  const char *ap = lp ? lkio_name(&pos) : nullptr;
  if (ap == nullptr) return;
  confString(&lkcall.psect, ps);
  confString(&lkcall.localPrefix, lp);
  confString(&lkcall.argPrefix, ap);
  lkcall.confSeen = 1;
  const LkModule *m = lksym.cur;
  // The depth word counts only with no current module or with version 3.4 or later: 3.3 is
  // refused, 3.4 and 4.0 pass. A record without the word is accepted and leaves the limit
  // unchanged.
  int versioned = m == nullptr || m->version[0] > 3 || (m->version[0] == 3 && m->version[1] >= 4);
  if (versioned && pos + 2 <= lkio.recLen) lkcall.depthLimit = get16(lkio.rec + pos);
}

// A group may be spread over several records; its members gather in the vector stored right after
// its number. An unknown name is entered as a global, so that the member is held by symbol until
// lkcall_align gives it nodes.
void fnalign_record(void) {
  uint32_t pos = 0, group;
  if (!take16(&pos, &group)) return;
  Vector *members = nullptr;
  for (uint32_t i = 0; i < vec_size(lkcall.alignGroups); i += 2)
    if ((uint32_t)(uintptr_t)vec_elementAt(lkcall.alignGroups, i) == group) members = (Vector *)vec_elementAt(lkcall.alignGroups, i + 1);
  if (members == nullptr) {
    members = vec_new_func(__FILE__, __LINE__);
    vec_add(lkcall.alignGroups, (void *)(uintptr_t)group);
    vec_add(lkcall.alignGroups, members);
  }
  while (pos < lkio.recLen) {
    const char *name = lkio_name(&pos);
    if (name == nullptr) return;
    LinkSymbol *s = lksym_global(name, 0);
    if (s == nullptr) s = sym_enter(name, SY_GLOBAL);
    vec_addNotPresent(members, s);
  }
}

/* ---- the walk ---- */

static const char *nameOf(const CallNode *n) { return n != nullptr && n->sym != nullptr ? n->sym->sy_name : ""; }

static const CallNode *rootNode(uint32_t root) {
  if (lkcall.roots == nullptr || root == 0 || root > lkcall.roots->nkids) return nullptr;
  return lkcall.roots->kids[root - 1];
}

// Nonzero when the walk under this root must pass the function by. Without a list a function is
// open to every root; with one, only to those listed. If breaks holds just 2, root 1 gives 1 and
// root 2 gives 0.
static int breaksOut(const CallNode *c, uint32_t root) {
  if (c->fn == nullptr || c->fn->breaks == nullptr) return 0;
  return vec_indexOf(c->fn->breaks, (void *)(uintptr_t)root) == VEC_NOT_FOUND;
}

/* A change of the node: its callers, and theirs, may now be stale. */
static void touch(CallNode *n) {
  lkcall.changes++;
  std::vector<CallNode *> todo(n->ups, n->ups + n->nups);
  while (!todo.empty()) {
    CallNode *q = todo.back();
    todo.pop_back();
    // A marked node is not climbed again, which also ends the climb where callers form a cycle.
    if (q->dirty) continue;
    q->dirty = 1;
    todo.insert(todo.end(), q->ups, q->ups + q->nups);
  }
}

// Touches only when a bit is new; otherwise repeated visits would keep marking the callers stale
// and defeat the memo in cg_assign.
static void setFlag(CallNode *n, uint32_t f) {
  if ((n->flags & f) != f) {
    n->flags |= f;
    touch(n);
  }
}

/* 471: the cycle from the node back to itself through the walk's parents. */
static void reportCycle(CallNode *n) {
  int shown = alert_msg(471);
  CallNode *x = n;
  do {
    // Stopping at a node already reported keeps the loop finite even if the parents lead into
    // another cycle that does not contain n.
    if (x->flags & CG_REPORTED) {
      if (shown) alert_appendf(0, "%s", "...");
      break;
    }
    setFlag(x, CG_REPORTED);
    if (shown) {
      if (x->flags & CG_ARG) alert_appendf(0, "ARG(%s) -> ", nameOf(x));
      else if (x->flags & CG_INDIRECT) alert_appendf(0, "indirect(%d) -> ", x->sig);
      else alert_appendf(0, "%s -> ", nameOf(x));
    }
    x = x->parent;
  } while (x != nullptr && x != n);
  if (shown) alert_appendf(1, "%s", "");
}

// Places n no lower than start, then its children from its end, and returns the highest end found.
// Offsets only rise, so a shared node moves above the highest start any caller asks for. Say main
// has 4 bytes of locals and calls f, with 2 bytes of arguments and 3 of locals, and g, with 1 of
// locals: f's arguments start at 4 and its locals at 6, g reuses 4, and the result is 9, where a
// second root would start. The ups lists and cycleBelow from lkcall_markCycles must be current.
uint32_t cg_assign(CallNode *n, uint32_t start, uint32_t root, int via_arg) {
  // The node is already being visited further up, so the path has closed a cycle. A sized node is
  // reported once and gives 0, which cannot lower the caller's r. An unsized or already reported
  // one is marked CG_CYCLE and walked again; the loop below skips children with that mark, which
  // ends the recursion.
  if (n->flags & CG_ON_PATH) {
    if (n->size && !(n->flags & CG_REPORTED)) {
      reportCycle(n);
      return 0;
    }
    setFlag(n, CG_CYCLE);
  } else if (!n->cycleBelow && !n->dirty && (n->flags & CG_ASSIGNED) && n->root == root && start <= n->offset) {
    /* Nothing has changed below this node since its last visit, and
    ** nothing below it can lead back to the path: a descent would only
    ** repeat that visit. */
    return n->memo;
  }
  if (start > n->offset) {
    n->offset = start;
    touch(n);
  }
  uint32_t e = n->offset + n->size, r = e;
  // A sized node placed under one root is now reached from another. Both roots are named, and the
  // node then counts under the newer one.
  if ((n->flags & CG_ASSIGNED) && n->root != root && n->size)
    alert_msg(472, nameOf(n), nameOf(rootNode(root)), nameOf(rootNode(n->root)));
  if (n->root != root) {
    n->root = root;
    touch(n);
  }
  setFlag(n, CG_ASSIGNED);
  // Set and cleared directly, because setFlag would count a passing path mark as a change and
  // leave the callers stale.
  n->flags |= CG_ON_PATH;
  if (n->nkids == 0) setFlag(n, CG_CRITICAL);
  for (uint32_t i = 0; i < n->nkids; i++) {
    CallNode *c = n->kids[i];
    // Set before the call, since c may already be on the path: reportCycle starts at c and follows
    // the parents back round to it.
    c->parent = n;
    uint32_t cr = 0;
    // The roots node starts each child at the highest end so far, while other nodes start all
    // their children at e and let them overlap. A broken-out root takes no space.
    if (n->flags & CG_SERIAL) {
      if (c->flags & CG_CYCLE) cr = 0;
      else if (breaksOut(c, i + 1)) cr = r;
      else cr = cg_assign(c, r, i + 1, 0);
    } else if (via_arg && (c->flags & CG_DESCENDING)) {
      // A node entered from another function's argument node may link back to one still
      // descending; that link is passed over without a cycle report.
      cr = 0;
    } else {
      n->flags |= CG_DESCENDING;
      if (c->flags & CG_CYCLE) cr = 0;
      else if (breaksOut(c, root)) cr = e;
      else cr = cg_assign(c, e, root, (n->flags & CG_ARG) && c->fn != n->fn);
      n->flags &= ~(uint32_t)CG_DESCENDING;
    }
    if (cr > r) r = cr;
    if (r >= n->end) {
      if (r != n->end) {
        n->end = r;
        touch(n);
      }
      // The mark comes up only from a child that starts exactly at e. With e at 4 and the child
      // pushed to 5 by another caller, this node does not fix the child's place.
      if (c->offset == e && (c->flags & CG_CRITICAL)) setFlag(n, CG_CRITICAL);
    }
  }
  n->flags &= ~(uint32_t)CG_ON_PATH;
  n->memo = r;
  /* Clean when every child it descended into is clean now: a later
  ** sibling's change below an earlier child has marked that child.  Below
  ** a cycle nothing is passed over, so such nodes stay marked. */
  n->dirty = n->cycleBelow;
  for (uint32_t i = 0; i < n->nkids && !n->dirty; i++) {
    CallNode *c = n->kids[i];
    if (!breaksOut(c, (n->flags & CG_SERIAL) ? i + 1 : root)) n->dirty = c->dirty;
  }
  return r;
}

/* Tarjan's strongly connected components, without recursion: a node whose
** component has a cycle, or that reaches one, is never passed over. */
void lkcall_markCycles(void) {
  std::vector<CallNode *> &all = *gNodes;
  std::unordered_map<CallNode *, uint32_t> index, low;
  std::unordered_map<CallNode *, int> onStack;
  std::vector<CallNode *> stack;
  struct Frame {
    CallNode *n;
    uint32_t next;
  };
  std::vector<Frame> frames;
  uint32_t counter = 0;
  // The caller lists are rebuilt from kids: cleared, counted into nups, then allocated, with nups
  // reused as the fill position. cg_assign needs them to mark stale callers.
  for (CallNode *n : all) {
    free(n->ups);
    n->ups = nullptr;
    n->nups = 0;
  }
  for (CallNode *n : all)
    for (uint32_t k = 0; k < n->nkids; k++) n->kids[k]->nups++;
  for (CallNode *n : all) {
    n->ups = (CallNode **)malloc((n->nups + 1) * sizeof *n->ups);
    n->nups = 0;
  }
  for (CallNode *n : all)
    for (uint32_t k = 0; k < n->nkids; k++) n->kids[k]->ups[n->kids[k]->nups++] = n;
  for (CallNode *start : all) {
    if (index.count(start)) continue;
    frames.push_back({start, 0});
    index[start] = low[start] = counter++;
    stack.push_back(start);
    onStack[start] = 1;
    while (!frames.empty()) {
      // The reference lasts only until a push_back below moves the frames, so n is copied out and
      // f is not used after one.
      Frame &f = frames.back();
      CallNode *n = f.n;
      if (f.next < n->nkids) {
        CallNode *c = n->kids[f.next++];
        if (!index.count(c)) {
          index[c] = low[c] = counter++;
          stack.push_back(c);
          onStack[c] = 1;
          frames.push_back({c, 0});
        } else if (onStack[c] && index[c] < low[n]) {
          low[n] = index[c];
        }
        continue;
      }
      if (low[n] == index[n]) {
        std::vector<CallNode *> comp;
        CallNode *x;
        do {
          x = stack.back();
          stack.pop_back();
          onStack[x] = 0;
          comp.push_back(x);
        } while (x != n);
        // Components close callees first, so cycleBelow is already settled for children outside
        // this one. If main calls a, and a and b call each other, a and b close together and are
        // marked; main then closes alone and is marked because it reaches a.
        int cyc = comp.size() > 1;
        for (CallNode *m : comp)
          for (uint32_t k = 0; k < m->nkids && !cyc; k++)
            if (m->kids[k] == m || m->kids[k]->cycleBelow) cyc = 1;
        for (CallNode *m : comp) m->cycleBelow = cyc;
      }
      frames.pop_back();
      if (!frames.empty()) {
        CallNode *p = frames.back().n;
        if (low[n] < low[p]) low[p] = low[n];
      }
    }
  }
}

void lkcall_align(uint32_t (*assign)(CallNode *, uint32_t, uint32_t, int)) {
  /* Groups in number order. */
  std::vector<std::pair<uint32_t, Vector *>> groups;
  for (uint32_t i = 0; i + 1 < vec_size(lkcall.alignGroups); i += 2)
    groups.push_back({(uint32_t)(uintptr_t)vec_elementAt(lkcall.alignGroups, i), (Vector *)vec_elementAt(lkcall.alignGroups, i + 1)});
  std::sort(groups.begin(), groups.end(), [](const std::pair<uint32_t, Vector *> &a, const std::pair<uint32_t, Vector *> &b) {
    return a.first < b.first;
  });
  /* Members without nodes get theirs first; the callers' links are then
  ** made again so that the new nodes are among them. */
  size_t before = gNodes->size();
  for (auto &g : groups)
    for (uint32_t k = 0; k < vec_size(g.second); k++) lkcall_func((LinkSymbol *)vec_elementAt(g.second, k));
  if (gNodes->size() != before) lkcall_markCycles();
  for (auto &g : groups) {
    Vector *m = g.second;
    // The group's highest argument offset is the target, as offsets can only rise. Moving one
    // member can push up another through the graph, so a last loop reports those that are not at
    // h.
    uint32_t h = 0;
    for (uint32_t k = 0; k < vec_size(m); k++) {
      CgFunc *f = lkcall_func((LinkSymbol *)vec_elementAt(m, k));
      if (f->arg->offset > h) h = f->arg->offset;
    }
    for (uint32_t k = 0; k < vec_size(m); k++) {
      CgFunc *f = lkcall_func((LinkSymbol *)vec_elementAt(m, k));
      CallNode *a = f->arg;
      if (a->flags & CG_CYCLE) continue;
      if (f->breaks != nullptr && vec_indexOf(f->breaks, (void *)(uintptr_t)a->root) == VEC_NOT_FOUND) continue;
      assign(a, h, a->root, 1);
    }
    for (uint32_t k = 0; k < vec_size(m); k++) {
      CgFunc *f = lkcall_func((LinkSymbol *)vec_elementAt(m, k));
      if (f->arg->offset != h) alert_msg(1238, f->sym->sy_name);
    }
  }
}

/* ---- the printed call graph ---- */

static std::string *gText;

static void emit(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void emit(const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if ((size_t)n < sizeof buf) {
    gText->append(buf, (size_t)n);
    return;
  }
  std::string big((size_t)n + 1, '\0');
  // The first vsnprintf used up the list, so it is started again for text of 1024 characters or
  // more, now that the length is known.
  va_start(ap, fmt);
  vsnprintf(&big[0], big.size(), fmt, ap);
  va_end(ap);
  gText->append(big.c_str(), (size_t)n);
}

static uint32_t gMaxDepth;

static int starred(const CallNode *n, int64_t crit) {
  if (!(n->flags & CG_CRITICAL) || crit < 0) return 0;
  // cg_assign sets end only while going through children, so a leaf keeps 0 there and is judged by
  // its own offset plus size.
  if ((int64_t)n->offset + n->size >= crit) return 1;
  if ((int64_t)n->end != crit) return 0;
  for (uint32_t i = 0; i < n->nkids; i++)
    if (n->kids[i]->offset != n->offset + n->size) return 0;
  return 1;
}

// Prints the node, then its callees indented below. An argument node whose sole child is its own
// function node shares one line with it, and the walk goes on from the function node. Form 0
// expands a node at its first appearance only; form 3 drops unstarred nodes with everything below
// them.
static void printNode(CallNode *n, uint32_t level, int64_t crit, uint32_t depth, int form) {
  if (n->flags & CG_ON_PATH) return;
  int star = starred(n, crit);
  if (form == 3 && !star) return;
  CallNode *skip = nullptr;
  emit("%c%*s", star ? '*' : ' ', (int)(4 * level), "");
  if (n->flags & CG_INDIRECT) {
    emit("INDIRECT %d", n->sig);
    if (n->nkids == 0) lkcall.indeterminate = 1;
  } else if (!(n->flags & CG_ARG)) {
    emit("%s %ssize %ld offset %ld", nameOf(n), "", (long)n->size, (long)n->offset);
  } else if (n->nkids == 1 && n->fn != nullptr && n->kids[0] == n->fn->fn) {
    skip = n->kids[0];
    emit("%s size %ld,%ld offset %ld", nameOf(n), (long)n->size, (long)skip->size, (long)n->offset);
  } else {
    emit("%s %ssize %ld offset %ld", nameOf(n), "ARG ", (long)n->size, (long)n->offset);
  }
  if (lkcall.depthLimit != 0 && lkcall.depthLimit < depth) {
    emit(" *** OVERDEEP ***\n");
    alert_msg(521, nameOf(n));
  } else {
    emit("\n");
  }
  // A function counts one level whether it prints as one line or two: a separate argument line
  // adds nothing and leaves the count to the function line.
  int fnLine = skip != nullptr || !(n->flags & (CG_ARG | CG_INDIRECT));
  uint32_t childDepth = depth + (fnLine ? 1 : 0);
  if (childDepth > gMaxDepth) gMaxDepth = childDepth;
  if (n->flags & CG_EXPANDED) return;
  if (form == 0) {
    n->flags |= CG_EXPANDED;
    if (skip != nullptr) skip->flags |= CG_EXPANDED;
  }
  CallNode *from = skip != nullptr ? skip : n;
  n->flags |= CG_ON_PATH;
  if (skip != nullptr) skip->flags |= CG_ON_PATH;
  // An unstarred node passes -1 down, so stars form an unbroken chain from the root.
  for (uint32_t i = 0; i < from->nkids; i++) printNode(from->kids[i], level + 1, star ? crit : -1, childDepth, form);
  n->flags &= ~(uint32_t)CG_ON_PATH;
  if (skip != nullptr) skip->flags &= ~(uint32_t)CG_ON_PATH;
}

void lkcall_render(int form) {
  if (gText == nullptr) gText = new std::string;
  gText->clear();
  static const char *const kHeads[4] = {"Call graph: (short form)\n", "", "Call graph: (fully expanded)\n",
                                        "Call graph (critical paths only):\n"};
  emit("%s\n", kHeads[form]);
  CallNode *roots = lkcall.roots;
  for (uint32_t i = 0; roots != nullptr && i < roots->nkids; i++) {
    CallNode *r = roots->kids[i];
    lkcall.indeterminate = 0;
    gMaxDepth = 0;
    printNode(r, 0, r->end, 0, form);
    const char *name = nameOf(r);
    uint32_t est = gMaxDepth;
    // Where a root function calls a single leaf, gMaxDepth is 2: for _main or an intlevel name 1
    // is printed, for another root 2.
    if (strcmp(name, "_main") != 0 && strncmp(name, "intlevel", 8) != 0) est++;
    emit("\nEstimated maximum call depth: %d\n%s\n", (int)est - 1,
         lkcall.indeterminate ? "\tindeterminate indirect call(s) detected -- this may increase call depth" : "");
  }
  emit("\n");
  free(lkcall.text);
  lkcall.textLen = gText->size();
  lkcall.text = (char *)malloc(lkcall.textLen + 1);
  memcpy(lkcall.text, gText->c_str(), lkcall.textLen + 1);
}

void print_call_graph(FILE *out) {
  if (lkcall.text != nullptr && lkcall.textLen) fwrite(lkcall.text, 1, lkcall.textLen, out);
}

/* ---- area symbols ---- */

/* Where the areas start in the data psect: after its contents, rounded up
** to its boundary (the areas are its next module part). */
static uint32_t gAreaBase;

static void defineArea(CallNode *n, LinkSymbol *data, uint32_t offset) {
  const char *prefix = (n->flags & CG_ARG) ? lkcall.argPrefix : lkcall.localPrefix;
  /* The prefix stands in for the leading "_" of the function's name. */
  const char *fname = nameOf(n);
  const char *name = stringcache_concat(prefix, fname[0] == '_' ? fname + 1 : fname);
  LinkSymbol *fs = n->sym;
  LinkSymbol *s = lksym_global(name, 0);
  if (s == nullptr) {
    /* A module-local one, in the function's own module. */
    for (uint32_t i = 0; i < vec_size(lksym.modules) && s == nullptr; i++) {
      LkModule *m = (LkModule *)vec_elementAt(lksym.modules, i);
      if (m->file != fs->sy_file || m->index != fs->sy_module) continue;
      for (uint32_t k = 0; k < vec_size(m->syms); k++) {
        LinkSymbol *q = (LinkSymbol *)vec_elementAt(m->syms, k);
        if (strcmp(q->sy_name, name) == 0) {
          s = q;
          break;
        }
      }
    }
  }
  // Only a symbol still external gets a definition here; a missing or already defined one is left
  // as it is.
  if (s == nullptr || (s->sy_flags & SY_TYPE) != SY_EXTERN) return;
  if (s->sy_inTable && lksym.undefined > 0) lksym.undefined--;
  s->sy_flags = (s->sy_flags & ~(uint32_t)SY_TYPE) | SY_PLAIN;
  // The offset is scaled to the psect's units, the base is not: base 16, offset 5 and ps_delta 2
  // give 26.
  s->sy_value = gAreaBase + offset * data->sy_ps->ps_delta;
  s->sy_psect = data;
  s->sy_file = fs->sy_file;
  s->sy_module = fs->sy_module;
}

static void defineSymbols(CallNode *n, LinkSymbol *data) {
  /* Explicit stack: the graph may be deep. */
  std::vector<CallNode *> todo;
  for (uint32_t i = n->nkids; i-- > 0;) todo.push_back(n->kids[i]);
  while (!todo.empty()) {
    CallNode *c = todo.back();
    todo.pop_back();
    // CG_DEFINED stops the walk at shared nodes and cycles. Nodes without CG_ASSIGNED were not
    // placed by cg_assign and are left to unreached.
    if (!(c->flags & CG_ASSIGNED) || (c->flags & CG_DEFINED)) continue;
    if (c->flags & CG_SERIAL) alert_fatal(376);
    c->flags |= CG_DEFINED;
    if (!(c->flags & CG_INDIRECT)) defineArea(c, data, c->offset);
    for (uint32_t i = c->nkids; i-- > 0;) todo.push_back(c->kids[i]);
  }
}

// Gives symbols to a function with a node that was not placed. Each such node with a size is put
// at offset 0, sharing the start of the areas, and largest is raised if the node is longer.
static void unreached(LinkSymbol *s, LinkSymbol *data) {
  FuncMap::iterator it = funcMap().find(s);
  if (it == funcMap().end()) return;
  CgFunc *f = it->second;
  if ((f->arg->flags & CG_ASSIGNED) && (f->fn->flags & CG_ASSIGNED)) return;
  if (f->breaks != nullptr) alert_msg(473, s->sy_name);
  else alert_msg(520, s->sy_name);
  CallNode *nodes[2] = {f->arg, f->fn};
  for (CallNode *n : nodes) {
    if ((n->flags & CG_ASSIGNED) || n->size == 0) continue;
    defineArea(n, data, 0);
    if (n->size > lkcall.largest) lkcall.largest = n->size;
  }
}

/* ---- -R: the graph as records ---- */

static void putEntry(uint32_t kind, const char *a, const char *b, int width, uint32_t x, uint32_t y) {
  // The layout is the one build_call_graph reads: kind, names with their closing zeros, then 0, 2
  // or 8 bytes. A call from _a to _b takes 1 + 3 + 3 = 7.
  uint32_t la = (uint32_t)strlen(a) + 1, lb = b ? (uint32_t)strlen(b) + 1 : 0;
  uint32_t need = 1 + la + lb + (uint32_t)width;
  uint8_t *p = out_begin(OBJ_FNINFO, need);
  p[0] = (uint8_t)kind;
  memcpy(p + 1, a, la);
  if (b) memcpy(p + 1 + la, b, lb);
  uint8_t *q = p + 1 + la + lb;
  if (width == 2) put16(q, x);
  if (width == 8) {
    put32(q, x);
    put32(q + 4, y);
  }
  out_advance(need);
}

static void writeGraph(void) {
  if (lkcall.confSeen) {
    const char *parts[3] = {lkcall.psect, lkcall.localPrefix, lkcall.argPrefix};
    uint32_t need = 0;
    for (const char *s : parts) need += (uint32_t)strlen(s) + 1;
    uint8_t *p = out_begin(OBJ_FNCONF, need);
    for (const char *s : parts) {
      uint32_t n = (uint32_t)strlen(s) + 1;
      memcpy(p, s, n);
      p += n;
    }
    out_advance(need);
    out_flush();
  }
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s == nullptr || (s->sy_flags & SY_KIND)) continue;
    FuncMap::iterator it = funcMap().find(s);
    if (it == funcMap().end()) continue;
    CgFunc *f = it->second;
    if (f->fn->size || f->arg->size) putEntry(OBJ_FI_FNSIZE, s->sy_name, nullptr, 8, f->fn->size, f->arg->size);
    CallNode *from[2] = {f->fn, f->arg};
    for (CallNode *n : from)
      for (uint32_t k = 0; k < n->nkids; k++) {
        CallNode *c = n->kids[k];
        if (c->fn == f) continue;
        int arg = n == f->arg;
        if (c->flags & CG_INDIRECT) putEntry(arg ? OBJ_FI_FNINDARG : OBJ_FI_FNINDIR, s->sy_name, nullptr, 2, c->sig, 0);
        else putEntry(arg ? OBJ_FI_FNARG : OBJ_FI_FNCALL, s->sy_name, nameOf(c), 0, 0, 0);
      }
  }
  for (uint32_t i = 0; lkcall.roots != nullptr && i < lkcall.roots->nkids; i++)
    putEntry(OBJ_FI_FNROOT, nameOf(lkcall.roots->kids[i]), nullptr, 0, 0, 0);
  out_flush();
}

// The order of steps matters. Cycles are marked before cg_assign relies on them, groups are
// aligned before offsets are printed or become addresses, and unreached runs last because it goes
// by the CG_ASSIGNED marks the walks leave and may still raise largest.
void lkcall_allocate(void) {
  if (!lkcall.seen) return;
  if (lkopt.reloc) {
    writeGraph();
    return;
  }
  if (lkcall.psect == nullptr) {
    alert_msg(474);
    return;
  }
  lkcall_markCycles();
  lkcall.largest = 0;
  if (lkcall.roots != nullptr) lkcall.largest = cg_assign(lkcall.roots, 0, 0, 0);
  lkcall_align(cg_assign);
  if (lkopt.mapOn && lkopt.cgForm != 1) lkcall_render(lkopt.cgForm);
  LinkSymbol *data = lksym_global(lkcall.psect, SY_ISPSECT);
  if (data == nullptr) data = sym_enter(lkcall.psect, SY_ISPSECT | SY_GLOBAL);
  Psect *ps = data->sy_ps;
  uint32_t bound = ps->ps_reloc ? ps->ps_reloc : 1;
  // Rounds up to the boundary: size 10 with bound 4 gives 12. A ps_reloc of 0 counts as 1, which
  // also avoids dividing by zero.
  ps->ps_size = (ps->ps_size + bound - 1) / bound * bound;
  gAreaBase = ps->ps_size;
  if (lkcall.roots != nullptr) defineSymbols(lkcall.roots, data);
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s != nullptr && !(s->sy_flags & SY_KIND)) unreached(s, data);
  }
  for (uint32_t i = 0; i < vec_size(lksym.modules); i++) {
    LkModule *m = (LkModule *)vec_elementAt(lksym.modules, i);
    for (uint32_t k = 0; k < vec_size(m->syms); k++) unreached((LinkSymbol *)vec_elementAt(m->syms, k), data);
  }
  uint32_t grow = lkcall.largest * ps->ps_delta;
  ps->ps_common += grow;
  ps->ps_size += grow;
}
