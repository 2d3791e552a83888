/*
** superblock: super-block probe paths.
*/
#include "superblock.h"

#include <algorithm>
#include <array>

#include "domtree.h"
#include "dotfile.h"

namespace ccov {

Components findComponents(const Graph &g)
{
  uint32_t n = uint32_t(g.size());
  Components c;
  c.of.assign(n, kNone);
  std::vector<uint32_t> visit(n, kNone);
  std::vector<uint32_t> visited, roots;  /* the search's two stacks */
  std::vector<std::pair<uint32_t, uint32_t>> frames;
  uint32_t counter = 0;
  auto enter = [&](uint32_t v) {
    visit[v] = counter++;
    visited.push_back(v);
    roots.push_back(v);
    frames.push_back({v, 0});
  };
  for (uint32_t s = 0; s < n; s++) {
    if (visit[s] != kNone) continue;
    enter(s);
    while (!frames.empty()) {
      auto &[v, i] = frames.back();
      if (i < g[v].size()) {
        uint32_t w = g[v][i++];
        if (visit[w] == kNone) enter(w);
        else if (c.of[w] == kNone)
          while (visit[w] < visit[roots.back()]) roots.pop_back();
        continue;
      }
      if (roots.back() == v) {
        uint32_t x;
        do {
          x = visited.back();
          visited.pop_back();
          c.of[x] = c.count;
        } while (x != v);
        c.count++;
        roots.pop_back();
      }
      frames.pop_back();
    }
  }
  return c;
}

Graph reduceTransitively(const Graph &dag)
{
  return dag.size() <= kBitRowLimit ? reduceWithBitRows(dag) : reduceWithSets(dag);
}

/* Each node's row holds what it reaches; a node is finished after its
** successors, so a direct edge to a node already in the union of the
** successors' rows has a longer way round and is dropped. */
Graph reduceWithBitRows(const Graph &dag)
{
  using Row = std::array<uint64_t, kBitRowLimit / 64>;
  uint32_t n = uint32_t(dag.size());
  std::vector<Row> rows(n, Row{});
  std::vector<bool> done(n, false);
  Graph out(n);
  std::vector<std::pair<uint32_t, uint32_t>> frames;
  for (uint32_t s = 0; s < n; s++) {
    if (done[s]) continue;
    done[s] = true;
    frames.push_back({s, 0});
    while (!frames.empty()) {
      auto &[x, i] = frames.back();
      if (i < dag[x].size()) {
        uint32_t y = dag[x][i++];
        if (!done[y]) { done[y] = true; frames.push_back({y, 0}); }
        continue;
      }
      Row reach{};
      for (uint32_t y : dag[x])
        for (size_t w = 0; w < reach.size(); w++) reach[w] |= rows[y][w];
      Row &row = rows[x];
      row = reach;
      for (uint32_t y : dag[x]) {
        if (reach[y / 64] >> (y % 64) & 1) continue;
        out[x].push_back(y);
        row[y / 64] |= uint64_t(1) << (y % 64);
      }
      frames.pop_back();
    }
  }
  return out;
}

/* For graphs too large for bit rows.  A node y can reach z only when y comes
** before z in a topological order, so a node's successors are taken nearest
** first: one already reached from an earlier successor is dropped, and the
** search from a kept one never goes past the farthest successor.  The reached
** set is a stamp set, so memory stays linear in the graph. */
Graph reduceWithSets(const Graph &dag)
{
  uint32_t n = uint32_t(dag.size());
  std::vector<uint32_t> pos(n, kNone);
  {
    std::vector<uint32_t> order;
    order.reserve(n);
    std::vector<bool> seen(n, false);
    std::vector<std::pair<uint32_t, uint32_t>> frames;
    for (uint32_t s = 0; s < n; s++) {
      if (seen[s]) continue;
      seen[s] = true;
      frames.push_back({s, 0});
      while (!frames.empty()) {
        auto &[x, i] = frames.back();
        if (i < dag[x].size()) {
          uint32_t y = dag[x][i++];
          if (!seen[y]) { seen[y] = true; frames.push_back({y, 0}); }
          continue;
        }
        order.push_back(x);
        frames.pop_back();
      }
    }
    for (uint32_t k = 0; k < n; k++) pos[order[k]] = n - 1 - k;
  }
  Graph out(n);
  StampSet reached(n);
  std::vector<uint32_t> succ, stack;
  for (uint32_t x = 0; x < n; x++) {
    if (dag[x].size() < 2) { out[x] = dag[x]; continue; }
    succ = dag[x];
    std::sort(succ.begin(), succ.end(), [&](uint32_t a, uint32_t b) { return pos[a] < pos[b]; });
    uint32_t limit = pos[succ.back()];
    reached.clear();
    for (uint32_t y : succ) {
      if (reached.has(y)) continue;
      out[x].push_back(y);
      reached.add(y);
      stack.push_back(y);
      while (!stack.empty()) {
        uint32_t z = stack.back();
        stack.pop_back();
        for (uint32_t w : dag[z])
          if (pos[w] <= limit && !reached.has(w)) { reached.add(w); stack.push_back(w); }
      }
    }
    std::sort(out[x].begin(), out[x].end());
  }
  return out;
}

ReachWalk::ReachWalk(const Graph &walk, const Graph &opposite, uint32_t target)
    : walk_(walk), target_(target), marked_(uint32_t(walk.size())),
      pre_(walk.size(), kNone), post_(walk.size(), kNone)
{
  /* A breadth-first tree from the target over the opposite lists: the tree
  ** path from a block back to the root is a walk path from it to the target. */
  uint32_t n = uint32_t(walk.size());
  std::vector<uint32_t> parent(n, kNone), order{target};
  std::vector<bool> seen(n, false);
  seen[target] = true;
  for (size_t i = 0; i < order.size(); i++)
    for (uint32_t y : opposite[order[i]])
      if (!seen[y]) { seen[y] = true; parent[y] = order[i]; order.push_back(y); }
  Graph children(n);
  for (uint32_t y : order)
    if (parent[y] != kNone) children[parent[y]].push_back(y);
  uint32_t counter = 0;
  std::vector<std::pair<uint32_t, uint32_t>> frames{{target, 0}};
  pre_[target] = counter++;
  while (!frames.empty()) {
    auto &[x, i] = frames.back();
    if (i < children[x].size()) {
      uint32_t c = children[x][i++];
      pre_[c] = counter++;
      frames.push_back({c, 0});
    } else {
      post_[x] = counter++;
      frames.pop_back();
    }
  }
}

bool ReachWalk::reaches(uint32_t start, const std::vector<uint32_t> &marks)
{
  marked_.clear();
  for (uint32_t m : marks) marked_.add(m);
  if (marked_.has(target_)) return true;
  /* y's tree path is free when no mark lies on it, that is when no mark is a
  ** tree ancestor of y; then y reaches the target and the walk may stop. */
  auto freePath = [&](uint32_t y) {
    if (pre_[y] == kNone) return false;
    for (uint32_t m : marks)
      if (pre_[m] != kNone && pre_[m] <= pre_[y] && post_[y] <= post_[m]) return false;
    return true;
  };
  const bool upwards = target_ > start;
  stack_.assign(1, start);
  auto visit = [&](uint32_t y) {
    if (marked_.has(y)) return false;
    marked_.add(y);
    stack_.push_back(y);
    return y == target_ || freePath(y);
  };
  while (!stack_.empty()) {
    uint32_t x = stack_.back();
    stack_.pop_back();
    /* The last one pushed is taken first. */
    if (upwards) {
      for (uint32_t y : walk_[x])
        if (visit(y)) return true;
    } else {
      for (auto it = walk_[x].rbegin(); it != walk_[x].rend(); ++it)
        if (visit(*it)) return true;
    }
  }
  return false;
}

bool plainReaches(const Graph &walk, uint32_t start, uint32_t target, const std::vector<uint32_t> &marks)
{
  std::vector<bool> marked(walk.size(), false);
  for (uint32_t m : marks) marked[m] = true;
  std::vector<uint32_t> stack{start};
  while (!stack.empty()) {
    uint32_t x = stack.back();
    stack.pop_back();
    for (uint32_t y : walk[x])
      if (!marked[y]) { marked[y] = true; stack.push_back(y); }
  }
  return marked[target];
}

void runSuperBlockAlgorithm(Cfg &cfg, const PathCallback &emit, const std::string &dotPrefix)
{
  const bool dots = !dotPrefix.empty();
  uint32_t n = cfg.size();
  if (dots) writeDotGraph(cfg.succs, dotPrefix + "0-CFG.dot");

  Graph domGraph(n);
  {
    RootedView fwd = addVirtualEdges(cfg, false);
    DomTree pre = buildDomTree(fwd);
    removeVirtualEdges(fwd);
    RootedView rev = addVirtualEdges(cfg, true);
    DomTree post = buildDomTree(rev);
    removeVirtualEdges(rev);
    if (dots) {
      writeDotGraph(pre.children, dotPrefix + "1-PreDomTree.dot");
      writeDotGraph(post.children, dotPrefix + "2-PostDomTree.dot");
    }
    /* Blocks in ascending order keep every list sorted. */
    for (uint32_t b = 0; b < n; b++) {
      uint32_t d = pre.idom[b], p = post.idom[b];
      if (d != kNone) domGraph[d].push_back(b);
      if (p != kNone && p != d) domGraph[p].push_back(b);
    }
  }
  if (dots) writeDotGraph(domGraph, dotPrefix + "3-DomGraph.dot");

  Components comp = findComponents(domGraph);
  uint32_t m = comp.count;
  Graph members(m), sbGraph(m);
  for (uint32_t b = 0; b < n; b++) {
    uint32_t s = comp.of[b];
    for (uint32_t t : domGraph[b])
      if (comp.of[t] != s) sbGraph[s].push_back(comp.of[t]);
    if (!(cfg.fake && (b == cfg.entry || b == cfg.exit))) members[s].push_back(b);
  }
  domGraph = Graph();
  for (auto &l : sbGraph) {
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
  }
  if (dots) writeDotGraph(sbGraph, dotPrefix + "4-SCCGraph.dot", members);
  Graph sbDom = reduceTransitively(sbGraph);
  sbGraph = Graph();
  if (dots) writeDotGraph(sbDom, dotPrefix + "5-SBDomGraph.dot", members);

  /* Selection.  A super block of fake ends only has no first member to test
  ** from and proves no real block, so it is never selected. */
  std::vector<uint32_t> selected, stack, marks;
  ReachWalk toEntry(cfg.preds, cfg.succs, cfg.entry), toExit(cfg.succs, cfg.preds, cfg.exit);
  for (uint32_t s = 0; s < m; s++) {
    if (members[s].empty()) continue;
    if (sbDom[s].size() <= 1) { selected.push_back(s); continue; }
    uint32_t first = members[s][0];
    marks.assign(1, first);
    for (uint32_t t : sbDom[s])
      if (!members[t].empty()) marks.push_back(members[t][0]);
    if (toEntry.reaches(first, marks) && toExit.reaches(first, marks)) selected.push_back(s);
  }

  Graph sbPreds(m);
  for (uint32_t s = 0; s < m; s++)
    for (uint32_t t : sbDom[s]) sbPreds[t].push_back(s);

  StampSet taken(m);
  std::vector<uint32_t> path;
  for (uint32_t u : selected) {
    path = members[u];
    taken.clear();
    stack.assign(sbPreds[u].begin(), sbPreds[u].end());
    while (!stack.empty()) {
      uint32_t t = stack.back();
      stack.pop_back();
      if (taken.has(t)) continue;  /* cannot happen in a reduced graph; cheap to keep sure */
      taken.add(t);
      path.insert(path.end(), members[t].begin(), members[t].end());
      for (uint32_t p : sbPreds[t])
        if (!taken.has(p)) stack.push_back(p);
    }
    emit(path);
  }
}

}  // namespace ccov
