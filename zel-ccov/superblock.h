/*
** superblock: the alternative probe planner, over super blocks.
**
** Super blocks are the strongly connected components of the dominator
** graph, the union of the dominator-tree and post-dominator-tree edges: the
** blocks of one super block always run together.  A probe is planned for
** each super block the selection rule picks, and its path lists the super
** block's own blocks followed by those of every super block above it in the
** transitive reduction of the super-block graph.
**
** Which reduction runs (bit rows up to kBitRowLimit super blocks, sets
** above) never shows in the result: both give the unique reduction.
*/
#ifndef ZEL_CCOV_SUPERBLOCK_H
#define ZEL_CCOV_SUPERBLOCK_H

#include <string>

#include "cfg.h"

namespace ccov {

constexpr uint32_t kBitRowLimit = 1024;

void runSuperBlockAlgorithm(Cfg &cfg, const PathCallback &emit, const std::string &dotPrefix);

/* Strongly connected components, numbered in the order the path-based
** search completes them (so every edge between two components goes from a
** higher number to a lower one). */
struct Components {
  std::vector<uint32_t> of;  /* component of each node */
  uint32_t count = 0;
};
Components findComponents(const Graph &g);

/* The transitive reduction of an acyclic graph, and its two ways. */
Graph reduceTransitively(const Graph &dag);
Graph reduceWithBitRows(const Graph &dag);  /* at most kBitRowLimit nodes */
Graph reduceWithSets(const Graph &dag);

/* The walk of the selection test: whether start reaches target over the
** walk lists without passing a marked block (start may be marked; target
** counts as reached when it is marked).  Made once per function and
** direction: it keeps a breadth-first tree from the target over the
** opposite lists, so that a walk may stop at the first block whose tree
** path to the target holds no mark, instead of going all the way.  The
** answer is that of the plain walk, which plainReaches gives. */
class ReachWalk {
public:
  ReachWalk(const Graph &walk, const Graph &opposite, uint32_t target);
  bool reaches(uint32_t start, const std::vector<uint32_t> &marks);
private:
  const Graph &walk_;
  uint32_t target_;
  StampSet marked_;
  std::vector<uint32_t> pre_, post_, stack_;  /* tree numbers; kNone off the tree */
};
bool plainReaches(const Graph &walk, uint32_t start, uint32_t target, const std::vector<uint32_t> &marks);

}  // namespace ccov

#endif
