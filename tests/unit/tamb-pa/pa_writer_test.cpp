// The outline writer and the object rewriter: names, the shifts of a
// section's edits, replacing bytes, applying fixups and placing insertions.
#include <gtest/gtest.h>

#include <cstring>

#include "pa/OutlineWriter.h"
#include "pa/PAElf.h"
#include "pa/PAException.h"
#include "pa_testutil.h"

using namespace pa;

namespace {

// Checks the outlining edits in two stages. Section names and shifts are computed in memory,
// without an object file. Replacement, fixups and insertions run through an ElfWriter on objects
// that mkobj builds in a scratch directory. Failures arrive as PAException, which paError turns
// into text, so an empty string means that the call succeeded.
template <class F>
std::string paError(F f) {
  try {
    f();
  } catch (const PAException &e) {
    return e.what();
  }
  return "";
}

// Opens the file anew, so the result is what was saved on disk. The bytes are copied because
// libelf owns the buffer behind d_buf and f goes away on return.
std::vector<uint8_t> sectionBytes(const std::string &path, size_t index) {
  ElfFile f(path, 1);
  ElfSection s = f.GetSection(index);
  Elf_Data *d = elf_getdata(s.scn, nullptr);
  const uint8_t *b = static_cast<const uint8_t *>(d->d_buf);
  return std::vector<uint8_t>(b, b + d->d_size);
}

// Gives 0 where no section has the name; ELF reserves index 0 for the null section, so it cannot
// be a real match.
uint32_t sectionIndex(ElfAccess &a, const char *name) {
  auto s = a.FindFirstSection([&](const ElfSection &x) { return std::strcmp(a.GetSectionName(x), name) == 0; });
  return s ? static_cast<uint32_t>(s->index) : 0;
}

}  // namespace

TEST(PaWriter, Names) {
  // Both numbers appear in lower-case hex without padding: index 26 becomes 1a.
  struct { uint32_t run, index; const char *want; } cases[] = {
    {0, 0, ".__pa__0_0"}, {0, 10, ".__pa__0_a"}, {1, 26, ".__pa__1_1a"}, {0x1f, 0xabc, ".__pa__1f_abc"}};
  for (auto &c : cases) EXPECT_EQ(outlinedSectionName(c.run, c.index), c.want);
}

TEST(PaWriter, Shifts) {
  /* CALL (4 bytes) over occurrences of 10 bytes: each cuts 6.  Edits added
  ** out of order, in two sections. */
  gArch->Init({});
  OutlineEdits e;
  uint8_t body[10] = {};
  InsertionEdit *ins = e.addInsertion(1, 0, body, body + 10);
  struct { uint32_t sec, off; } adds[] = {{1, 40}, {1, 0}, {2, 8}, {1, 20}, {2, 0}};
  for (auto &a : adds) e.addReplacement(ins, 0, 10, Address{1, 0, a.sec, a.off}, {});
  // An edit's shift is the sum of the cuts before it in its own section: offset 40 follows two
  // edits, so 2 * 6 = 12, while section 2 starts again at 0.
  e.computeShifts();
  std::string got;
  for (auto &r : e.replacements)
    got += std::to_string(r.first.sec) + "@" + std::to_string(r.first.off) + ":" + std::to_string(r.second->shift) + " ";
  EXPECT_EQ(got, "1@0:0 1@20:6 1@40:12 2@0:0 2@8:6 ");
  EXPECT_EQ(ins->bytes.size(), 12u);  /* the body and a return */
  EXPECT_EQ(ins->replacements.size(), 5u);
}

TEST(PaWriter, ReplaceData) {
  /* .text of plain.o: 81 e0 92 e0 08 95. */
  struct { uint32_t pos, len; std::vector<uint8_t> with; const char *error; std::vector<uint8_t> after; } cases[] = {
    {0, 4, {0xaa, 0xbb}, nullptr, {0xaa, 0xbb, 0x08, 0x95}},
    {2, 4, {0xcc, 0xdd}, nullptr, {0x81, 0xe0, 0xcc, 0xdd}},          /* ends at the end */
    {4, 4, {0xcc, 0xdd}, "Cannot replace contents past section length", {}},
    {0, 2, {1, 2, 3, 4}, "Replacement cannot be longer than original sequence", {}},
  };
  // .text holds 6 bytes, so position 4 with length 4 would end at 8 and is refused. Each case
  // makes its own object, since a successful one rewrites the file.
  for (auto &c : cases) {
    patest::ScratchDir dir;
    std::string o = patest::mkobj(dir, "plain");
    {
      // The inner block ends the writer's life before sectionBytes opens the same path.
      ElfWriter w(o);
      EXPECT_EQ(paError([&] { w.ReplaceData(1, c.pos, c.len, c.with); }), c.error ? c.error : "");
      if (!c.error) w.Save();
    }
    if (!c.error) {
      EXPECT_EQ(sectionBytes(o, 1), c.after);
    }
  }
}

TEST(PaWriter, ApplyFixups) {
  patest::ScratchDir dir;
  std::string o = patest::mkobj(dir, "rel");
  ElfWriter w(o);
  uint32_t rel = sectionIndex(w, ".rel.text");
  ASSERT_NE(rel, 0u);
  Relocation r;
  r.entry = Address{1, 0, rel, 0};
  r.location = Address{1, 0, 1, 0};
  OutlineWriter ow;
  // Leaves exactly one fixup, filed under the same 1 and 0 that ApplyFixups is given. The entry
  // points at r, which must outlive it.
  auto only = [&](uint32_t kind, uint32_t delta) {
    ow.fixups.clear();
    ow.fixups[1][0].push_back(FixupEntry{kind, 0, 0, delta, &r, nullptr, r.location, true});
    return paError([&] { ow.ApplyFixups(w, 1, 0); });
  };
  /* Nothing moved: a REL entry has no addend to change. */
  EXPECT_EQ(only(FIXUP_RELOC_TARGET, 0), "");
  // A delta of 2 would have to go into an addend, which a REL entry lacks.
  EXPECT_EQ(only(FIXUP_RELOC_TARGET, 2), "address is not in a reloca section");
  EXPECT_EQ(only(5, 0), "Unknown Fixup type");
  /* A cleared keep flag skips even an unknown kind. */
  ow.fixups[1][0].back().keep = false;
  // The entry is still the kind 5 one from the last call of only.
  EXPECT_EQ(paError([&] { ow.ApplyFixups(w, 1, 0); }), "");
}

TEST(PaWriter, InsertionChecks) {
  patest::ScratchDir dir;
  std::string o = patest::mkobj(dir, "plain");
  gArch->Init({});
  OutlineEdits e;
  uint8_t body[4] = {0x81, 0xe0, 0x92, 0xe0};
  InsertionEdit *lonely = e.addInsertion(1, 0, body, body + 4);
  InsertionEdit *elsewhere = e.addInsertion(1, 0, body, body + 4);
  // The sole replacement lies in file 2, while the edits are applied for file 1.
  e.addReplacement(elsewhere, 0, 4, Address{2, 0, 1, 0}, {});
  struct { InsertionEdit *ins; const char *error; } cases[] = {
    {lonely, "Insertion without replacements."},
    {elsewhere, "No ReplacementEdit found in file containing InsertionEdit"},
  };
  for (auto &c : cases) {
    ElfWriter w(o);
    // A new OutlineWriter for each case keeps the first insertion out of the second check.
    OutlineWriter ow;
    ow.sectionType = SHT_PROGBITS;
    ow.sectionFlags = SHF_ALLOC | SHF_EXECINSTR;
    ow.sectionAlign = 2;
    ow.insertions[1][0].push_back(c.ins);
    ow.nameInsertions(0);
    EXPECT_EQ(paError([&] { ow.ApplyInsertionEdits(w, 1); }), c.error);
  }
}
