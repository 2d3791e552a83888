/*
** FixupTable: what must move when outlining shrinks code.  For every symbol
** value and size, relocation location and relocation target in an accepted
** section it records the stretch of VMAs whose shrinking moves it, and adds
** up the bytes removed inside that stretch as the replacements are applied;
** the object rewriter then subtracts each total.
**
** State: the table of one run (entries by the end of their stretch).
*/
#ifndef PA_FIXUPTABLE_H
#define PA_FIXUPTABLE_H

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "pa/Blocks.h"

namespace pa {

enum FixupKind : uint32_t {
  FIXUP_RELOC_LOCATION = 0,
  FIXUP_RELOC_TARGET = 1,
  FIXUP_SYMBOL_VALUE = 2,
  FIXUP_SYMBOL_SIZE = 3
};

struct FixupEntry {
  uint32_t kind;
  uint32_t start, end;          /* the stretch [start, end] */
  uint32_t delta;               /* bytes removed inside it so far */
  const Relocation *reloc;      /* owner of kinds 0 and 1 */
  const SymbolRecord *symbol;   /* owner of kinds 2 and 3 */
  Address owner;                /* copy of the owner's Address */
  bool keep;                    /* the relocation stays where it is */
};

class FixupTable {
 public:
  /* Clears the table and fills it from the run's model; replaced holds the
  ** relocations that lie inside replaced occurrences. */
  void buildFixupTable(const ObjectInfo &object, const std::set<const Relocation *> &replaced);
  /* One replacement: replacedLength bytes at vma become newLength bytes. */
  void AdjustEntries(uint32_t vma, uint32_t replacedLength, uint32_t newLength);
  /* The same for every replacement of a run at once (in any order), in time
  ** proportional to entries and replacements rather than their product. */
  struct Replacement {
    uint32_t vma, replacedLength, newLength;
  };
  void AdjustAll(std::vector<Replacement> replacements);

  /* Entries with equal ends keep their insertion order. */
  std::multimap<uint32_t, FixupEntry> entries;

 private:
  void add(const FixupEntry &e) { entries.emplace(e.end, e); }
};

}  // namespace pa

#endif
