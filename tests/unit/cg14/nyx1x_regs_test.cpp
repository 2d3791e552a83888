// The NYX12/NYX14 register model over the shared register module: the
// sets and masks of the numbering, texts of registers and sets, register
// lists, class edits and queries, and temporaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alert.h"
#include "bitset.h"
#include "bitsettest.h"
#include "regmodel.h"
#include "trees.h"
#include "types.h"

// The type queries regTempAlloc asks: every basic type byte aligned.
uint32_t typeSize(const Type *t) { return t ? t->t_size : 0; }
int32_t typeAlignment(const Type *t) { return t ? t->t_align : 0; }
int32_t basicTableMax(uint32_t size) { return (void)size, 0; }

namespace {

std::vector<std::string> gLines;
void collect(const char *line) { gLines.push_back(line); }

using namespace bitsettest;
// Mask with bits lo to hi set, both ends included: bits(10, 21) is 0x3ffc00. A hi of 63 is handled
// apart because a shift by 64 is undefined.
uint64_t bits(unsigned lo, unsigned hi) { return (hi == 63 ? ~0ull : (1ull << (hi + 1)) - 1) & ~((1ull << lo) - 1); }

class Nyx1xRegs : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_setModel(&nyx1x_regModel);
    gLines.clear();
    alert_setOutputHook(collect);
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
};

TEST_F(Nyx1xRegs, NumberingSetsAndMasks) {
  // allreg: every byte register but bsr (8) and pc (55), and cstack (86).
  std::vector<uint64_t> all = range(1, 56);
  // range(1, 56) holds value v at index v - 1. The later entry (55, index 54) goes first, so that
  // 8 is still at index 7 when it is erased. With cstack added, 56 - 2 + 1 gives the 55 members
  // checked below.
  all.erase(all.begin() + 54);
  all.erase(all.begin() + 7);
  all.push_back(86);
  EXPECT_EQ(members(regSet(87)), all);
  EXPECT_EQ(bitset_size(regSet(87)), 55u);
  // Register n has mask bit n - 1, so bits 7 and 54 are out for bsr and pc. cstack does not follow
  // that rule: number 86 has bit 56.
  EXPECT_EQ(gReg.mask[87], (bits(0, 55) & ~(1ull << 7) & ~(1ull << 54)) | (1ull << 56));
  EXPECT_EQ(gReg.mask[86], 1ull << 56);
  EXPECT_EQ(gReg.mask[88], 0u);
  EXPECT_EQ(reg_ncomp(87), 51u);
  EXPECT_EQ(reg_ncomp(11), 0u);
  struct { uint32_t n; std::vector<uint64_t> set; } sets[] = {
      {57, {9, 10}}, {79, {4, 5}}, {80, {6, 7}}, {83, {2, 3, 12}}, {85, {1, 56}}, {73, range(13, 16)},
      {74, range(23, 30)}, {88, {}}, {0, {}}, {100, {100}}, {108, {108}}, {94, {}},
  };
  for (auto &c : sets) EXPECT_EQ(members(regSet(c.n)), c.set) << c.n;
  EXPECT_NE(regSet(79), regSet(80));
  // The masks leave temporaries out: 94, whose one member is TEMPREG8, has mask 0, and 89 shows
  // btemp+0 to btemp+11 but not its TEMPREG1.
  struct { uint32_t n; uint64_t mask; } masks[] = {
      {89, bits(10, 21)}, {90, bits(10, 21)}, {91, bits(10, 21)}, {92, bits(10, 21)}, {99, bits(10, 21)},
      {93, bits(22, 53)}, {94, 0}, {95, bits(1, 2)}, {96, bits(1, 4)}, {97, bits(1, 4)}, {98, bits(0, 4)}};
  for (auto &m : masks) EXPECT_EQ(gReg.mask[m.n], m.mask) << m.n;
  // Selection attributes: the sums of the components' plus the composite's own.
  struct { uint32_t n; int32_t cost; } costs[] = {
      {11, 1}, {23, 2}, {58, 2}, {65, 3}, {70, 4}, {74, 0x10}, {81, 0x80}, {83, 0x81}, {84, 0x81}, {87, 0xcc}, {86, 0x80}};
  for (auto &c : costs) EXPECT_EQ(gReg.cost[c.n], c.cost) << c.n;
  // Temporaries are in every set; below 100 the number's own set.
  Bitset *btemps = setOf(range(11, 22));
  // Registers 23 to 30 of 74 begin just past the end of the set at 22, so neither query holds; 84
  // lies partly inside, so it overlaps without being covered.
  struct { uint32_t n; int covers, overlaps; } q[] = {{100, 1, 1}, {104, 1, 1}, {58, 1, 1}, {64, 1, 1},
                                                      {84, 0, 1}, {1, 0, 0}, {70, 1, 1}, {74, 0, 0}};
  for (auto &c : q) {
    EXPECT_EQ(regSetCovers(btemps, c.n), c.covers) << c.n;
    EXPECT_EQ(regSetOverlapsReg(btemps, c.n), c.overlaps) << c.n;
  }
}

TEST_F(Nyx1xRegs, Texts) {
  std::string y = "(";
  for (int k = 0; k < 12; k++) y += "btemp+" + std::to_string(k) + "|";
  y += "TEMPREG1)";
  struct { uint64_t n; std::string text; } cases[] = {
      {94, "(TEMPREG8)"}, {100, "TEMPREG"}, {103, "TEMPREG3"}, {89, y}, {9, "status,2"}, {23, "___BTEMP12"},
      {54, "___BTEMP43"}, {86, "cstack"}, {87, "allreg"}, {80, "fsr1"}, {6, "fsr1l"}, {97, "(fsr1|fsr0)"},
      {0x12345, "U12345"}, {0, "0"},
  };
  for (auto &c : cases) EXPECT_EQ(regText(c.n), c.text) << c.n;

  // A set that is exactly one composite prints that composite's name; otherwise neighbouring
  // numbers join into a run with a dash, and the parts are joined by a plus. {1, 11, 12, 13}
  // therefore gives wreg and the run btemp+0-btemp+2.
  struct { std::vector<uint64_t> set; const char *text; } sets[] = {
      {{11, 12, 13, 14}, "[ltemp0]"},
      {{1, 11}, "[wregbtemp0]"},
      {{1, 11, 12, 13}, "[wreg+btemp+0-btemp+2]"},
      {{}, "[]"},
      {{4, 5}, "[fsr1]"},
      {{6, 7}, "[fsr1]"},
      {{1, 3, 100, 101}, "[wreg+fsr0h+TEMPREG-TEMPREG1]"},
      {{55}, "[pc]"},
  };
  for (auto &c : sets) EXPECT_STREQ(regSetText(setOf(c.set)), c.text);
  EXPECT_STREQ(regSetText(regSet(87)), "[allreg]");
  EXPECT_EQ(regFromSet(setOf({4, 5})), 79u);
  EXPECT_EQ(regFromSet(setOf({1, 2})), 0u);

  // Every other btemp byte and temporary: the text stops past 328 characters.
  std::vector<uint64_t> many;
  // Steps of two leave no neighbours, so no run shortens the text and the limit is passed.
  for (uint64_t v = 11; v < 128; v += 2)
    if (v <= 54 || v >= 100) many.push_back(v);
  std::string t = regSetText(setOf(many));
  ASSERT_GT(t.size(), 336u);
  EXPECT_LT(t.size(), 378u);
  EXPECT_EQ(t.substr(t.size() - 8), "+more...");
  EXPECT_EQ(t.find(']'), std::string::npos);
  // The part that crosses the limit is still written whole, so up to 12 characters of a plus sign
  // and a name may lie beyond it.
  EXPECT_LE(t.size() - 8, 328u + 12u);
}

TEST_F(Nyx1xRegs, RegisterLists) {
  // Each refused word raises alert 749 and parsing goes on, so the last word still yields
  // registers 4 and 5.
  EXPECT_EQ(members(parseRegList("allreg cstack wregfsr0 fsr1")), (std::vector<uint64_t>{4, 5}));
  ASSERT_EQ(gLines.size(), 3u);
  const char *words[] = {"allreg", "cstack", "wregfsr0"};
  for (int i = 0; i < 3; i++) {
    EXPECT_NE(gLines[i].find("749"), std::string::npos) << gLines[i];
    EXPECT_NE(gLines[i].find(std::string("\"") + words[i] + "\""), std::string::npos) << gLines[i];
  }
  gLines.clear();
  // The first register of a shared name; a composite adds its components.
  EXPECT_EQ(members(parseRegList("fsr1l,fsr1h")), (std::vector<uint64_t>{4, 5}));
  EXPECT_EQ(members(parseRegList("status ltemp3 btemp+0")), (std::vector<uint64_t>{9, 10, 11, 13, 14, 15, 16}));
  EXPECT_TRUE(gLines.empty());
  // With no usable word the result is null rather than an empty set. The lines are cleared per
  // word so that the count of 1 belongs to that word alone.
  for (const char *w : {"wregfsr1", "fsr0btemp1", "wregbtemp0", "pclathwreg", "btemp"}) {
    gLines.clear();
    EXPECT_EQ(parseRegList(w), nullptr) << w;
    EXPECT_EQ(gLines.size(), 1u) << w;
  }
}

TEST_F(Nyx1xRegs, ClassEditsAndQueries) {
  EXPECT_FALSE(regClassHasTemp(88));
  EXPECT_TRUE(regClassHasTemp(100));
  EXPECT_TRUE(regClassHasTemp(89));
  EXPECT_TRUE(regClassHasTemp(94));
  EXPECT_FALSE(regClassHasTemp(95));
  // 99 has the same mask as 89 and still no temporary: the mask alone cannot answer this query.
  EXPECT_FALSE(regClassHasTemp(99));

  EXPECT_EQ(regClassDropTemp(89), 1);
  EXPECT_EQ(members(regSet(89)), range(11, 22));
  std::string y = "(";
  for (int k = 0; k < 12; k++) y += (k ? "|btemp+" : "btemp+") + std::to_string(k);
  EXPECT_EQ(regText(89), y + ")");
  EXPECT_EQ(regClassDropTemp(94), 1);
  EXPECT_STREQ(regText(94), "()");
  EXPECT_EQ(regClassDropTemp(87), 0);

  // allreg is never removed, nor is anything removed from it.
  EXPECT_EQ(regClassRemove(87, 1), 0);
  EXPECT_EQ(members(regSet(87)).size(), 55u);
  EXPECT_EQ(regClassRemove(98, 87), 0);
  EXPECT_EQ(regClassRemove(98, 0), 0);
  EXPECT_EQ(regClassRemove(98, 100), 0);
  // Here a member is really taken out, hence 1; 0 and 100 above are not members of 98. Without 81
  // just wregfsr1 is left.
  EXPECT_EQ(regClassRemove(98, 81), 1);
  EXPECT_STREQ(regText(98), "(wregfsr1)");
  reg_reset();
  EXPECT_STREQ(regText(98), "(wregfsr0|wregfsr1)");

  Bitset *s = nullptr;
  regClassSet(&s, 98);
  EXPECT_EQ(members(s), range(1, 5));
  s = nullptr;
  regClassSet(&s, 94);
  EXPECT_TRUE(bitset_isEmpty(s));

  // Classes first, then registers.
  struct { uint32_t number, position, owner; } owners[] = {
      {11, 0, 89}, {78, 0, 95}, {79, 0, 97}, {12, 0, 64}, {86, 49, 87}, {80, 50, 87}, {9, 1, 57}, {88, 0, 0}, {0, 0, 0}};
  for (auto &o : owners) EXPECT_EQ(regComponentOwner(o.number, o.position), o.owner) << o.number << "@" << o.position;

  // Class choice reads the bounds of this model.
  Bitset *all = regSet(87), *none = setOf({1});
  EXPECT_EQ(regClassPick(all, 95), 78u);
  // Register 1 is no member of class 89, so the choice falls to the class's temporary: TEMPREG1,
  // number 101. In the same way class 90 ends at 102 below.
  EXPECT_EQ(regClassPick(none, 89), 101u);
  EXPECT_EQ(regClassHas(none, 104), 104u);
  EXPECT_EQ(regClassChoose(all, 97, setOf({2})), 78u);
  EXPECT_EQ(regClassSelect(all, nullptr, nullptr, 96, 0), 78u);
  EXPECT_EQ(regClassSelect(none, nullptr, nullptr, 90, 1), 102u);
}

TEST_F(Nyx1xRegs, Temporaries) {
  Type word{};
  word.t_size = 2;
  Node node{};
  node.t_type = &word;
  // The first two requests take 2 bytes each, so the numbers advance from 100 to 102 to 104.
  // TEMPREG + 1 takes 1 byte although the node's type has 2, which brings the offset to 5.
  EXPECT_EQ(regTempAlloc(&node, NYX1X_TEMPREG + 2), 100u);
  EXPECT_EQ(regTempAlloc(&node, NYX1X_TEMPREG), 102u);
  EXPECT_EQ(regTempAlloc(&node, NYX1X_TEMPREG + 1), 104u);
  EXPECT_EQ(gReg.tempOffset, 5u);
}

}  // namespace
