/*
** domtree: dominator trees of a control-flow graph seen from one end.
**
** A RootedView looks at a Cfg from its entry (forward: successor lists are
** the edges) or from its exit (reverse: predecessor lists are the edges, so
** the tree is the post-dominator tree).  So that every block hangs from the
** root, the view adds virtual edges to the Cfg's own lists while a tree is
** built; removeVirtualEdges takes them out again.  A virtual edge never
** duplicates a real one, so removing it never loses a request edge.
**
** buildDomTree picks the iterative Cooper-Harvey-Kennedy algorithm up to
** kChkLimit blocks and Lengauer-Tarjan (path compression and balanced
** linking) above.  Both give the unique dominator tree, so the choice never
** shows in a result.  Every walk here uses an explicit stack: request graphs
** can be long chains, deeper than the machine stack.
*/
#ifndef ZEL_CCOV_DOMTREE_H
#define ZEL_CCOV_DOMTREE_H

#include "cfg.h"

namespace ccov {

constexpr uint32_t kChkLimit = 9999;

class RootedView {
public:
  RootedView(Cfg &cfg, bool reverse);
  Cfg &cfg;
  bool reverse;                  /* root = exit, walking predecessor lists */
  std::vector<uint32_t> virtuals; /* targets of the added edges, ascending */
  std::vector<bool> visited;

  uint32_t root() const { return reverse ? cfg.exit : cfg.entry; }
  const std::vector<uint32_t> &out(uint32_t b) const { return reverse ? cfg.preds[b] : cfg.succs[b]; }
  const std::vector<uint32_t> &in(uint32_t b) const { return reverse ? cfg.succs[b] : cfg.preds[b]; }
  uint32_t size() const { return cfg.size(); }
  /* Adds the view edge root -> b (in the reverse view the Cfg edge b -> exit). */
  void addVirtual(uint32_t b);
};

class DomTree {
public:
  uint32_t n = 0;
  uint32_t root = 0;
  std::vector<uint32_t> idom;   /* kNone for the root */
  Graph children;               /* ascending */
  std::vector<uint32_t> pre, post;

  /* d lies in the subtree of b (b itself included). */
  bool inSubtree(uint32_t d, uint32_t b) const { return pre[d] >= pre[b] && post[d] <= post[b]; }
};

/* Makes the view of cfg and adds its virtual edges. */
RootedView addVirtualEdges(Cfg &cfg, bool reverse);
void removeVirtualEdges(RootedView &view);

/* The dominator tree of the view's graph, virtual edges included. */
DomTree buildDomTree(const RootedView &view);
/* The two algorithms behind buildDomTree, open to the tests. */
DomTree buildDomTreeChk(const RootedView &view);
DomTree buildDomTreeLt(const RootedView &view);
/* Children lists and the pre/post numbering from idom. */
void finishDomTree(DomTree &t);

}  // namespace ccov

#endif
