/*
** cfg: the control-flow graph of one function as the planner sees it, and
** the small graph types every algorithm of the planner shares.
**
** Blocks are numbered by their position in the request (0..n-1).  Every
** adjacency list is kept ascending and without duplicates; the algorithms
** rely on that order, since it fixes the order in which they visit blocks
** and so the order of the paths they emit.  The module owns no state of its
** own: a Cfg belongs to the function loop and is discarded after it.
*/
#ifndef ZEL_CCOV_CFG_H
#define ZEL_CCOV_CFG_H

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace ccov {

/* Adjacency lists of a graph of nodes 0..n-1, each list ascending. */
using Graph = std::vector<std::vector<uint32_t>>;

/* "None" for an immediate dominator or a block number. */
constexpr uint32_t kNone = 0xFFFFFFFFu;

class Cfg {
public:
  Graph succs;
  Graph preds;
  uint32_t entry = 0;
  uint32_t exit = 0;
  bool fake = false;  /* the entry and the exit exist only to close the graph */

  uint32_t size() const { return uint32_t(succs.size()); }
  /* Adds a -> b at the sorted places of both lists; an edge present already
  ** is left alone, so a successor listed twice counts once. */
  void addEdge(uint32_t a, uint32_t b);
  /* Takes out a -> b; returns false when there was no such edge. */
  bool removeEdge(uint32_t a, uint32_t b);
};

/* n blocks without edges, with the given ends. */
Cfg buildCfg(uint32_t n, uint32_t entry, uint32_t exit, bool fake);

/* Inserts v into the ascending list at its place; false when present. */
bool insertSorted(std::vector<uint32_t> &list, uint32_t v);

/* Called once per probe path with the block positions of the path; the first
** is the block that receives the probe. */
using PathCallback = std::function<void(const std::vector<uint32_t> &)>;

/* A set of small integers with a clear that costs nothing: a slot is a member
** while it carries the current generation.  The selection walks clear their
** set once per super block, so an O(n) clear would make them quadratic. */
class StampSet {
public:
  explicit StampSet(uint32_t n = 0) : stamp_(n, 0) {}
  void resize(uint32_t n) { stamp_.assign(n, 0); gen_ = 1; }
  void clear() {
    if (++gen_ == 0) { std::fill(stamp_.begin(), stamp_.end(), 0); gen_ = 1; }
  }
  bool has(uint32_t v) const { return stamp_[v] == gen_; }
  void add(uint32_t v) { stamp_[v] = gen_; }
private:
  std::vector<uint32_t> stamp_;
  uint32_t gen_ = 1;
};

}  // namespace ccov

#endif
