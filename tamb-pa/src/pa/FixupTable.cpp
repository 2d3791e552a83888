// The fixup table: stretches of VMAs whose shrinking moves a symbol or a
// relocation, and the bytes removed inside each.
#include "pa/FixupTable.h"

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

}  // namespace pa
