/*
** domtree: rooted views with their virtual edges, and the dominator-tree
** builders.
*/
#include "domtree.h"

#include <algorithm>

namespace ccov {

RootedView::RootedView(Cfg &g, bool rev) : cfg(g), reverse(rev), visited(g.size(), false) {}

void RootedView::addVirtual(uint32_t b)
{
  if (reverse) cfg.addEdge(b, cfg.exit);
  else cfg.addEdge(cfg.entry, b);
  virtuals.push_back(b);
}

/* Marks b and every unmarked block reached from it over the view's edges
** (reverse view: every block that reaches b in the Cfg).  The marked set stays
** closed under the view's edges, so the walk may stop at a marked block. */
static void markFrom(RootedView &v, uint32_t b)
{
  if (v.visited[b]) return;
  std::vector<uint32_t> stack{b};
  v.visited[b] = true;
  while (!stack.empty()) {
    uint32_t x = stack.back();
    stack.pop_back();
    for (uint32_t s : v.out(x))
      if (!v.visited[s]) { v.visited[s] = true; stack.push_back(s); }
  }
}

RootedView addVirtualEdges(Cfg &cfg, bool reverse)
{
  RootedView v(cfg, reverse);
  uint32_t n = cfg.size();
  markFrom(v, v.root());
  if (!reverse) {
    /* Only the lowest block of each region the entry cannot reach gets an
    ** edge; what that edge makes reachable needs none. */
    for (uint32_t b = 0; b < n; b++)
      if (!v.visited[b]) { v.addVirtual(b); markFrom(v, b); }
  } else {
    bool stranded = false;
    for (uint32_t b = n; b-- > 0;) {
      if (cfg.succs[b].empty() && b != cfg.exit) { v.addVirtual(b); markFrom(v, b); }
      else if (!v.visited[b]) stranded = true;
    }
    if (stranded) {
      /* What is still unmarked lies on or leads into cycles that never reach
      ** the exit.  Each such block has a successor and all its successors are
      ** unmarked, so following first successors ends on a repeated block of a
      ** cycle; marking from that block takes in the whole chain walked, so no
      ** chain is walked twice. */
      std::vector<uint32_t> walk(n, kNone);
      for (uint32_t b = n; b-- > 0;) {
        if (v.visited[b]) continue;
        uint32_t x = b;
        while (walk[x] != b) { walk[x] = b; x = cfg.succs[x][0]; }
        v.addVirtual(x);
        markFrom(v, x);
      }
    }
  }
  std::sort(v.virtuals.begin(), v.virtuals.end());
  v.virtuals.erase(std::unique(v.virtuals.begin(), v.virtuals.end()), v.virtuals.end());
  return v;
}

void removeVirtualEdges(RootedView &v)
{
  for (uint32_t t : v.virtuals) {
    if (v.reverse) v.cfg.removeEdge(t, v.cfg.exit);
    else v.cfg.removeEdge(v.cfg.entry, t);
  }
  v.virtuals.clear();
}

DomTree buildDomTree(const RootedView &view)
{
  return view.size() <= kChkLimit ? buildDomTreeChk(view) : buildDomTreeLt(view);
}

/* Cooper, Harvey and Kennedy: iterate over reverse post order until the
** immediate dominators settle. */
DomTree buildDomTreeChk(const RootedView &view)
{
  DomTree t;
  t.n = view.size();
  t.root = view.root();
  std::vector<uint32_t> postnum(t.n, kNone), order;
  order.reserve(t.n);
  {
    /* Post order of a depth-first walk over successors in list order. */
    std::vector<bool> seen(t.n, false);
    std::vector<std::pair<uint32_t, uint32_t>> stack{{t.root, 0}};
    seen[t.root] = true;
    while (!stack.empty()) {
      auto &[x, i] = stack.back();
      const auto &out = view.out(x);
      if (i < out.size()) {
        uint32_t s = out[i++];
        if (!seen[s]) { seen[s] = true; stack.push_back({s, 0}); }
      } else {
        postnum[x] = uint32_t(order.size());
        order.push_back(x);
        stack.pop_back();
      }
    }
  }
  t.idom.assign(t.n, kNone);
  t.idom[t.root] = t.root;
  auto intersect = [&](uint32_t a, uint32_t b) {
    while (a != b) {
      while (postnum[a] < postnum[b]) a = t.idom[a];
      while (postnum[b] < postnum[a]) b = t.idom[b];
    }
    return a;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = order.size() - 1; i-- > 0;) {
      uint32_t b = order[i];
      uint32_t nd = kNone;
      for (uint32_t p : view.in(b)) {
        if (t.idom[p] == kNone) continue;
        nd = nd == kNone ? p : intersect(p, nd);
      }
      if (nd != kNone && t.idom[b] != nd) { t.idom[b] = nd; changed = true; }
    }
  }
  t.idom[t.root] = kNone;
  finishDomTree(t);
  return t;
}

namespace {

/* Lengauer-Tarjan with path compression and balanced linking.  Vertices are
** block + 1 so that 0 is the empty sentinel the linking relies on. */
class LengauerTarjan {
public:
  explicit LengauerTarjan(uint32_t n)
      : parent(n + 1, 0), semi(n + 1, 0), vertex(n + 1, 0), label(n + 1, 0), ancestor(n + 1, 0),
        child(n + 1, 0), size(n + 1, 0), dom(n + 1, 0), bucketHead(n + 1, 0), bucketNext(n + 1, 0) {}
  std::vector<uint32_t> parent, semi, vertex, label, ancestor, child, size, dom;
  std::vector<uint32_t> bucketHead, bucketNext;  /* buckets as linked lists */
  std::vector<uint32_t> path;                    /* scratch of compress */

  void compress(uint32_t v)
  {
    path.clear();
    for (uint32_t x = v; ancestor[ancestor[x]] != 0; x = ancestor[x]) path.push_back(x);
    while (!path.empty()) {
      uint32_t x = path.back();
      path.pop_back();
      uint32_t a = ancestor[x];
      if (semi[label[a]] < semi[label[x]]) label[x] = label[a];
      ancestor[x] = ancestor[a];
    }
  }
  uint32_t eval(uint32_t v)
  {
    if (ancestor[v] == 0) return label[v];
    compress(v);
    return semi[label[ancestor[v]]] >= semi[label[v]] ? label[v] : label[ancestor[v]];
  }
  void link(uint32_t v, uint32_t w)
  {
    uint32_t s = w;
    while (semi[label[w]] < semi[label[child[s]]]) {
      if (size[s] + size[child[child[s]]] >= 2 * size[child[s]]) {
        ancestor[child[s]] = s;
        child[s] = child[child[s]];
      } else {
        size[child[s]] = size[s];
        s = ancestor[s] = child[s];
      }
    }
    label[s] = label[w];
    size[v] += size[w];
    if (size[v] < 2 * size[w]) std::swap(s, child[v]);
    while (s != 0) { ancestor[s] = v; s = child[s]; }
  }
};

}  // namespace

DomTree buildDomTreeLt(const RootedView &view)
{
  DomTree t;
  t.n = view.size();
  t.root = view.root();
  LengauerTarjan lt(t.n);
  uint32_t count = 0;
  auto enter = [&](uint32_t v) {
    lt.semi[v] = ++count;
    lt.vertex[count] = v;
    lt.label[v] = v;
    lt.size[v] = 1;
  };
  {
    std::vector<std::pair<uint32_t, uint32_t>> stack{{t.root + 1, 0}};
    enter(t.root + 1);
    while (!stack.empty()) {
      auto &[v, i] = stack.back();
      const auto &out = view.out(v - 1);
      if (i < out.size()) {
        uint32_t w = out[i++] + 1;
        if (lt.semi[w] == 0) { lt.parent[w] = v; enter(w); stack.push_back({w, 0}); }
      } else {
        stack.pop_back();
      }
    }
  }
  for (uint32_t i = count; i >= 2; i--) {
    uint32_t w = lt.vertex[i];
    for (uint32_t p : view.in(w - 1)) {
      uint32_t v = p + 1;
      if (lt.semi[v] == 0) continue;  /* not reached from the root */
      uint32_t u = lt.eval(v);
      if (lt.semi[u] < lt.semi[w]) lt.semi[w] = lt.semi[u];
    }
    uint32_t sv = lt.vertex[lt.semi[w]];
    lt.bucketNext[w] = lt.bucketHead[sv];
    lt.bucketHead[sv] = w;
    uint32_t pw = lt.parent[w];
    lt.link(pw, w);
    for (uint32_t v = lt.bucketHead[pw]; v != 0; v = lt.bucketNext[v]) {
      uint32_t u = lt.eval(v);
      lt.dom[v] = lt.semi[u] < lt.semi[v] ? u : pw;
    }
    lt.bucketHead[pw] = 0;
  }
  for (uint32_t i = 2; i <= count; i++) {
    uint32_t w = lt.vertex[i];
    if (lt.dom[w] != lt.vertex[lt.semi[w]]) lt.dom[w] = lt.dom[lt.dom[w]];
  }
  t.idom.assign(t.n, kNone);
  for (uint32_t i = 2; i <= count; i++) {
    uint32_t w = lt.vertex[i];
    t.idom[w - 1] = lt.dom[w] - 1;
  }
  finishDomTree(t);
  return t;
}

void finishDomTree(DomTree &t)
{
  t.children.assign(t.n, {});
  for (uint32_t b = 0; b < t.n; b++)
    if (t.idom[b] != kNone) t.children[t.idom[b]].push_back(b);
  t.pre.assign(t.n, kNone);
  t.post.assign(t.n, kNone);
  uint32_t counter = 0;
  std::vector<std::pair<uint32_t, uint32_t>> stack{{t.root, 0}};
  t.pre[t.root] = counter++;
  while (!stack.empty()) {
    auto &[b, i] = stack.back();
    if (i < t.children[b].size()) {
      uint32_t c = t.children[b][i++];
      t.pre[c] = counter++;
      stack.push_back({c, 0});
    } else {
      t.post[b] = counter++;
      stack.pop_back();
    }
  }
}

}  // namespace ccov
