/*
** dompaths: the default probe planner, over the dominator tree.
**
** A block gets a probe when it is a leaf of the dominator tree, or when it
** has a successor outside its own subtree; its path is the chain of blocks
** from it up to the root, since executing it proves that they ran.  Paths
** come out in pre order of the tree.  An empty dot prefix writes no files.
*/
#ifndef ZEL_CCOV_DOMPATHS_H
#define ZEL_CCOV_DOMPATHS_H

#include <string>

#include "domtree.h"

namespace ccov {

void runDominatorAlgorithm(Cfg &cfg, const PathCallback &emit, const std::string &dotPrefix);
void computeDominatorPaths(const Cfg &cfg, const DomTree &tree, const PathCallback &emit,
                           const std::string &dotPrefix);
/* The walk from block b of the tree, with an explicit stack of the tree path. */
void pathWalk(const Cfg &cfg, const DomTree &tree, uint32_t b, const PathCallback &emit);

}  // namespace ccov

#endif
