/*
** cfg: edges of the control-flow graph kept in sorted lists.
*/
#include "cfg.h"

#include <algorithm>

namespace ccov {

bool insertSorted(std::vector<uint32_t> &list, uint32_t v)
{
  // In {2, 5}, 4 goes in before the 5, while 5 is found and changes nothing.
  auto at = std::lower_bound(list.begin(), list.end(), v);
  if (at != list.end() && *at == v) return false;
  list.insert(at, v);
  return true;
}

static bool eraseSorted(std::vector<uint32_t> &list, uint32_t v)
{
  auto at = std::lower_bound(list.begin(), list.end(), v);
  if (at == list.end() || *at != v) return false;
  list.erase(at);
  return true;
}

void Cfg::addEdge(uint32_t a, uint32_t b)
{
  // The lists mirror each other: a successor already present has its predecessor entry too, so the
  // second insert is skipped.
  if (insertSorted(succs[a], b)) insertSorted(preds[b], a);
}

bool Cfg::removeEdge(uint32_t a, uint32_t b)
{
  if (!eraseSorted(succs[a], b)) return false;
  // Reached only when the edge existed, which keeps both lists in step.
  eraseSorted(preds[b], a);
  return true;
}

// Both ends must be below n; they are stored unchecked.
Cfg buildCfg(uint32_t n, uint32_t entry, uint32_t exit, bool fake)
{
  Cfg g;
  g.succs.assign(n, {});
  g.preds.assign(n, {});
  g.entry = entry;
  g.exit = exit;
  g.fake = fake;
  return g;
}

}  // namespace ccov
