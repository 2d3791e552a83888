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
      /* A fake exit proves something only below a block with a single child. */
      bool keep = !path.empty() &&
                  !(cfg.fake && x == cfg.exit && tree.children[path[0]].size() != 1);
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
