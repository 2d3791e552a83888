// The fixup table: which entries a model gives, and how replacements move
// them (inside, behind, before and spanning an occurrence).
#include <gtest/gtest.h>

#include "pa/FixupTable.h"
#include "pa/PAException.h"
#include "pa_model.h"

using namespace pa;

namespace {

/* A section based at 0x100 with symbols s (value), a sized function f at 0
** and, optionally, relocations. */
patest::Model model(uint32_t symValue, const std::vector<patest::RelSpec> &rels = {}) {
  std::vector<uint16_t> words(0x30 / 2, 0x0000);
  words.back() = 0x9508;
  return patest::Model(words, {{"f", 1, 0, 0x30, true}, {"s", 1, symValue, 0, false}}, rels, 0x100);
}

const FixupEntry *entryOf(const FixupTable &t, uint32_t kind, const char *symbol) {
  for (const auto &e : t.entries)
    if (e.second.kind == kind && e.second.symbol && std::string(e.second.symbol->name) == symbol) return &e.second;
  return nullptr;
}

}  // namespace

TEST(PaFixup, SymbolValues) {
  struct { uint32_t value, edit, replaced, now; const char *error; uint32_t delta; } cases[] = {
    {0x20, 0x110, 8, 4, nullptr, 4},   /* behind the occurrence */
    {0x12, 0x110, 8, 4, "Outlined VMA range spans fixup", 0},  /* inside the removed bytes */
    {0x14, 0x110, 8, 4, nullptr, 4},   /* just after them */
    {0x20, 0x120, 8, 4, nullptr, 0},   /* at the entry's end */
    {0x20, 0x128, 8, 4, nullptr, 0},   /* beyond it */
  };
  for (auto &c : cases) {
    patest::Model m = model(c.value);
    FixupTable t;
    t.buildFixupTable(m.info, {});
    const FixupEntry *e = entryOf(t, FIXUP_SYMBOL_VALUE, "s");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->start, 0x100u);
    EXPECT_EQ(e->end, 0x100u + c.value);
    try {
      t.AdjustEntries(c.edit, c.replaced, c.now);
      EXPECT_EQ(c.error, nullptr);
    } catch (const PAException &ex) {
      EXPECT_STREQ(ex.what(), c.error);
      EXPECT_EQ(ex.function(), "AdjustEntries");
    }
    if (!c.error) {
      EXPECT_EQ(e->delta, c.delta) << std::hex << c.value;
    }
  }
  /* An edit before an entry's start leaves it alone: f's size runs [0x100, 0x130]. */
  patest::Model m = model(0x20);
  FixupTable t;
  t.buildFixupTable(m.info, {});
  const FixupEntry *size = entryOf(t, FIXUP_SYMBOL_SIZE, "f");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->start, 0x100u);
  EXPECT_EQ(size->end, 0x130u);
  const FixupEntry *fValue = entryOf(t, FIXUP_SYMBOL_VALUE, "f");
  ASSERT_NE(fValue, nullptr);
  EXPECT_EQ(fValue->end, 0x100u);
  t.AdjustEntries(0x110, 8, 4);
  EXPECT_EQ(size->delta, 4u);
  EXPECT_EQ(fValue->delta, 0u);  /* the edit lies beyond its end */
}

TEST(PaFixup, Relocations) {
  patest::Model m = model(0x20, {{0x10, 6, "s", 0, true}, {0x24, 6, "s", 2, true}});
  const Relocation *inside = nullptr, *kept = nullptr;
  for (auto &e : m.info.relocationsByLocation) (e.first.off == 0x10 ? inside : kept) = e.second.get();
  FixupTable t;
  t.buildFixupTable(m.info, {inside});
  int locations = 0;
  for (auto &e : t.entries) {
    const FixupEntry &f = e.second;
    if (f.kind == FIXUP_RELOC_LOCATION) {
      locations++;
      EXPECT_EQ(f.reloc, kept);
      EXPECT_EQ(f.end, 0x124u);
      EXPECT_TRUE(f.keep);
    }
    if (f.kind == FIXUP_RELOC_TARGET) {
      EXPECT_EQ(f.keep, f.reloc == kept);
      EXPECT_EQ(f.end, f.reloc == kept ? 0x122u : 0x120u);
    }
  }
  EXPECT_EQ(locations, 1);  /* none for the relocation inside the occurrence */
  t.AdjustEntries(0x110, 8, 4);
  for (auto &e : t.entries)
    if (e.second.reloc) {
      EXPECT_EQ(e.second.delta, 4u);
    }
}

/* All replacements at once give the deltas and the error of one call each. */
TEST(PaFixup, AdjustAllMatchesOneByOne) {
  struct { std::vector<FixupTable::Replacement> reps; bool spans; } cases[] = {
    {{{0x110, 8, 4}}, false},
    {{{0x128, 8, 4}, {0x100, 6, 4}, {0x110, 8, 4}}, false},  /* out of order, before and behind s */
    {{{0x11c, 8, 4}}, false},                                /* ends just at s (0x120) */
    {{{0x11e, 8, 4}}, true},                                 /* s would lie in the cut bytes */
    {{}, false},
  };
  for (auto &c : cases) {
    patest::Model m = model(0x20, {{0x24, 6, "s", 2, true}});
    FixupTable one, all;
    one.buildFixupTable(m.info, {});
    all.buildFixupTable(m.info, {});
    std::string e1, e2;
    try {
      for (auto &r : c.reps) one.AdjustEntries(r.vma, r.replacedLength, r.newLength);
    } catch (const PAException &ex) {
      e1 = ex.what();
    }
    try {
      all.AdjustAll(c.reps);
    } catch (const PAException &ex) {
      e2 = ex.what();
    }
    EXPECT_EQ(e1, c.spans ? "Outlined VMA range spans fixup" : "");
    EXPECT_EQ(e2, e1);
    if (c.spans) continue;
    ASSERT_EQ(one.entries.size(), all.entries.size());
    for (auto a = one.entries.begin(), b = all.entries.begin(); a != one.entries.end(); ++a, ++b)
      EXPECT_EQ(a->second.delta, b->second.delta) << a->second.kind << " " << std::hex << a->second.end;
  }
}
