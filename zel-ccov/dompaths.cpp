/*
** dompaths: dominator-tree probe paths.
*/
#include "dompaths.h"

#include "dotfile.h"

namespace ccov {

void runDominatorAlgorithm(Cfg &cfg, const PathCallback &emit, const std::string &dotPrefix)
{
  RootedView view = addVirtualEdges(cfg, false);
  DomTree tree = buildDomTree(view);
  /* The successor test of pathWalk must see the request's edges only. */
  removeVirtualEdges(view);
  computeDominatorPaths(cfg, tree, emit, dotPrefix);
}

void computeDominatorPaths(const Cfg &cfg, const DomTree &tree, const PathCallback &emit,
                           const std::string &dotPrefix)
{
  if (!dotPrefix.empty()) {
    writeDotGraph(cfg.succs, dotPrefix + "0-CFG.dot");
    writeDotGraph(tree.children, dotPrefix + "1-DomTree.dot");
  }
  pathWalk(cfg, tree, tree.root, emit);
}

static bool emits(const Cfg &cfg, const DomTree &tree, uint32_t b)
{
  if (tree.children[b].empty()) return true;
  if (cfg.succs[b].empty()) return false;
  for (uint32_t s : cfg.succs[b])
    if (!tree.inSubtree(s, b)) return true;
  return false;
}

/* The probe below d proves d on a path to the fake exit x only when that path
** meets an emitting block of d's subtree after its last visit of d; a path
** that leaves the subtree comes back only through d, so it is enough to look
** for a way from d to x inside the subtree that meets no emitting block.
** When there is one, d needs the exit's path as its own probe. */
static bool exitUnproven(const Cfg &cfg, const DomTree &tree, uint32_t d, uint32_t x)
{
  if (emits(cfg, tree, d)) return false;
  std::vector<bool> seen(tree.n, false);
  std::vector<uint32_t> stack{d};
  seen[d] = true;
  while (!stack.empty()) {
    uint32_t y = stack.back();
    stack.pop_back();
    for (uint32_t s : cfg.succs[y]) {
      if (seen[s] || !tree.inSubtree(s, d)) continue;
      seen[s] = true;
      if (s == x) return true;
      if (!emits(cfg, tree, s)) stack.push_back(s);
    }
  }
  return false;
}

void pathWalk(const Cfg &cfg, const DomTree &tree, uint32_t b, const PathCallback &emit)
{
  std::vector<uint32_t> chain;                         /* the tree path, root first */
  std::vector<uint32_t> next;                          /* next child to visit, per level */
  std::vector<uint32_t> path;
  chain.push_back(b);
  next.push_back(0);
  bool entering = true;
  while (!chain.empty()) {
    uint32_t x = chain.back();
    if (entering && emits(cfg, tree, x)) {
      path.clear();
      for (size_t i = chain.size(); i-- > 0;) {
        uint32_t y = chain[i];
        if (cfg.fake && (y == cfg.entry || y == cfg.exit)) continue;
        path.push_back(y);
      }
      /* A fake exit's path puts its probe on the exit's dominator: needed
      ** when that block has no other child, or when some way from it to the
      ** exit meets no other probe. */
      bool keep = !path.empty() &&
                  !(cfg.fake && x == cfg.exit && tree.children[path[0]].size() != 1 &&
                    !exitUnproven(cfg, tree, path[0], x));
      if (keep) emit(path);
    }
    uint32_t &i = next.back();
    if (i < tree.children[x].size()) {
      uint32_t c = tree.children[x][i++];
      chain.push_back(c);
      next.push_back(0);
      entering = true;
    } else {
      chain.pop_back();
      next.pop_back();
      entering = false;
    }
  }
}

}  // namespace ccov
