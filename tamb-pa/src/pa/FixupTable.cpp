// The fixup table: stretches of VMAs whose shrinking moves a symbol or a
// relocation, and the bytes removed inside each.
#include "pa/FixupTable.h"

#include <algorithm>

#include "pa/PAException.h"

namespace pa {

void FixupTable::buildFixupTable(const ObjectInfo &object, const std::set<const Relocation *> &replaced) {
  entries.clear();
  for (const auto &e : object.symbolsByAddress) {
    const SymbolRecord &s = *e.second;
    if (!s.inAccepted || (s.value == 0 && s.size == 0)) continue;
    uint32_t base = s.sectionBase, at = base + s.value;
    add(FixupEntry{FIXUP_SYMBOL_VALUE, base, at, 0, nullptr, &s, s.where(), true});
    if (s.trackSize) add(FixupEntry{FIXUP_SYMBOL_SIZE, at, at + s.size, 0, nullptr, &s, s.where(), true});
  }
  for (const auto &e : object.relocationsByLocation) {
    const Relocation &r = *e.second;
    bool inside = replaced.count(&r) != 0;
    if (!inside && r.inAccepted)
      add(FixupEntry{FIXUP_RELOC_LOCATION, r.sectionBase, r.sectionBase + r.offset(), 0, &r, nullptr, r.location, true});
    if (r.symbol && r.symbol->inAccepted) {
      uint32_t base = r.symbol->sectionBase;
      add(FixupEntry{FIXUP_RELOC_TARGET, base, base + r.symbol->value + r.Addend(), 0, &r, nullptr, r.location, !inside});
    }
  }
}

void FixupTable::AdjustEntries(uint32_t vma, uint32_t replacedLength, uint32_t newLength) {
  uint32_t shrink = replacedLength - newLength;
  for (auto it = entries.upper_bound(vma); it != entries.end(); ++it) {
    FixupEntry &f = it->second;
    if (f.start > vma) continue;
    /* The quantity would lie inside the removed bytes. */
    if (f.end < vma + shrink) PA_THROW("Outlined VMA range spans fixup");
    f.delta += shrink;
  }
}

void FixupTable::AdjustAll(std::vector<Replacement> reps) {
  std::sort(reps.begin(), reps.end(), [](const Replacement &a, const Replacement &b) { return a.vma < b.vma; });
  /* sums[i]: bytes cut by the first i replacements. */
  std::vector<uint64_t> sums(reps.size() + 1, 0);
  uint32_t maxShrink = 0;
  for (size_t i = 0; i < reps.size(); i++) {
    uint32_t shrink = reps[i].replacedLength - reps[i].newLength;
    sums[i + 1] = sums[i] + shrink;
    maxShrink = std::max(maxShrink, shrink);
  }
  auto firstAtOrAbove = [&](uint64_t v) {
    return static_cast<size_t>(std::lower_bound(reps.begin(), reps.end(), v,
                                                [](const Replacement &r, uint64_t x) { return r.vma < x; }) -
                               reps.begin());
  };
  for (auto &e : entries) {
    FixupEntry &f = e.second;
    /* A replacement at vma moves the entry when start <= vma < end. */
    if (f.end <= f.start) continue;
    size_t lo = firstAtOrAbove(f.start), hi = firstAtOrAbove(f.end);
    if (lo >= hi) continue;
    /* Only the replacements within maxShrink of the end can reach past it. */
    uint64_t near = f.end >= maxShrink ? f.end - maxShrink : 0;
    for (size_t i = std::max(lo, firstAtOrAbove(near)); i < hi; i++)
      if (f.end < static_cast<uint64_t>(reps[i].vma) + (reps[i].replacedLength - reps[i].newLength))
        PA_THROW_IN("AdjustEntries", "Outlined VMA range spans fixup");
    f.delta += static_cast<uint32_t>(sums[hi] - sums[lo]);
  }
}

}  // namespace pa
