// The NYX18 register model: sets, texts, register lists, class edits and
// the choice of class members and temporaries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"
#include "bitset.h"
#include "bitsettest.h"
#include "regmodel.h"
#include "trees.h"
#include "types.h"
#include "zeldebug.h"

// The type queries regTempAlloc asks, over one NYX18-like basic table:
// every basic type byte aligned but the 2-byte one, which this test aligns
// to show the rounding.
uint32_t typeSize(const Type *t) { return t ? t->t_size : 0; }
int32_t typeAlignment(const Type *t) { return t ? t->t_align : 0; }
int32_t basicTableMax(uint32_t size) { return size == 4 ? 1 : 0; }

namespace {

std::vector<std::string> gLines;
void collect(const char *line) { gLines.push_back(line); }

using namespace bitsettest;

class Nyx18Regs : public ::testing::Test {
 protected:
  void SetUp() override {
    reg_setModel(&nyx18_regModel);
    gLines.clear();
    alert_setOutputHook(collect);
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
};

TEST_F(Nyx18Regs, SetsMasksAndCostsFollowTheComponents) {
  struct { uint32_t n; std::vector<uint64_t> set; } cases[] = {
      {58, {4, 5}}, {59, {6, 7}}, {93, range(15, 24)}, {0, {}}, {90, {}}, {103, {103}},
      {85, {1, 10, 11}}, {86, {1, 4, 5, 46}}, {91, range(13, 24)}, {97, {2, 3, 4, 5, 8, 9}},
  };
  for (auto &c : cases) EXPECT_EQ(members(regSet(c.n)), c.set) << c.n;
  EXPECT_EQ(bitset_size(regSet(89)), 53u);
  EXPECT_FALSE(bitset_contains(regSet(89), 50));
  EXPECT_FALSE(bitset_contains(regSet(89), 54));
  EXPECT_NE(regSet(58), regSet(59));
  EXPECT_EQ(regSet(58), regSet(58));

  EXPECT_EQ(gReg.mask[89], 0x5dffffffffffffull);
  struct { uint32_t n; uint64_t mask; } masks[] = {
      {91, 0xfff000}, {92, 0xfff000}, {93, 0xffc000}, {94, 0xfff000}, {95, 0xfff000},
      {96, 0xffffffff000}, {97, 0x19e}, {98, 0x777000}, {99, 0x707000}, {100, 0x303000}};
  for (auto &m : masks) EXPECT_EQ(gReg.mask[m.n], m.mask) << m.n;
  struct { uint32_t n; int32_t cost; } costs[] = {
      {61, 9}, {81, 16}, {82, 13}, {83, 8}, {85, 0x81}, {86, 0x83}, {87, 0x81}, {89, 0x144}, {53, 0x80}};
  for (auto &c : costs) EXPECT_EQ(gReg.cost[c.n], c.cost) << c.n;
  // A mask memo keyed by value: another pointer to an equal mask gets the same set.
  uint64_t m = gReg.mask[57];
  EXPECT_EQ(regMaskSet(&m), regSet(57));
}

TEST_F(Nyx18Regs, Texts) {
  struct { uint64_t n; const char *text; } cases[] = {
      {97, "(fsr0|fsr1|fsr2)"},
      {91, "(btemp|btemp+1|btemp+2|btemp+3|btemp+4|btemp+5|btemp+6|btemp+7|btemp+8|btemp+9|btemp+10|btemp+11|TEMPREG1)"},
      {101, "TEMPREG"}, {103, "TEMPREG2"}, {0x12345, "U12345"}, {0, "0"}, {10, "status,2"}, {59, "fsr1"},
  };
  for (auto &c : cases) EXPECT_STREQ(regText(c.n), c.text) << c.n;
}

TEST_F(Nyx18Regs, RegisterLists) {
  EXPECT_EQ(members(parseRegList("fsr0,wreg]")), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(members(parseRegList("WREG")), (std::vector<uint64_t>{1}));
  EXPECT_TRUE(gLines.empty());
  // fsr1 is the listable 58, not 59 of the same text.
  EXPECT_EQ(members(parseRegList("prod\tfsr1")), (std::vector<uint64_t>{4, 5, 51, 52}));
  EXPECT_EQ(parseRegList("bsr"), nullptr);
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_NE(gLines[0].find("749"), std::string::npos);
  EXPECT_NE(gLines[0].find("unknown register name \"bsr\" used with pragma"), std::string::npos);
  EXPECT_EQ(parseRegList(" ,] "), nullptr);
}

TEST_F(Nyx18Regs, CanonicalSetsAndClassEdits) {
  Bitset *a = setOf({2, 3}), *b = setOf({2, 3});
  EXPECT_EQ(regSetCanon(a), regSetCanon(b));
  EXPECT_NE(regSetCanon(a), regSetCanon(regSet(58)));
  EXPECT_EQ(regSetCanon(nullptr), nullptr);

  EXPECT_TRUE(regClassHasTemp(92));
  EXPECT_EQ(regClassDropTemp(92), 1);
  EXPECT_EQ(regClassDropTemp(92), 1);
  EXPECT_STREQ(regText(92), "(wtemp0|wtemp1|wtemp2|wtemp3|wtemp4|wtemp5)");
  EXPECT_EQ(regClassDropTemp(57), 0);
  EXPECT_FALSE(regClassHasTemp(97));

  EXPECT_EQ(regClassRemove(96, 83), 1);
  EXPECT_STREQ(regText(96), "(lltemp3|lltemp1|lltemp0|TEMPREG8)");
  EXPECT_EQ(regClassRemove(96, 83), 0);
  EXPECT_EQ(regClassRemove(96, 89), 0);
  EXPECT_EQ(regClassRemove(96, 101), 0);
  EXPECT_EQ(regClassRemove(57, 2), 0);
  // A new run finds the lists as the model gives them.
  reg_reset();
  EXPECT_STREQ(regText(96), "(lltemp3|lltemp2|lltemp1|lltemp0|TEMPREG8)");
}

// Each case: the query, its sets, the expected register and missingRegs.
TEST_F(Nyx18Regs, ClassChoice) {
  Bitset *all = regSet(89);
  Bitset *btemps = setOf(range(13, 24));
  Bitset *only2 = setOf({2});
  Bitset *lack3 = bitset_clone(all);
  bitset_remove(&lack3, 3);
  Bitset *none = setOf({1});

  EXPECT_EQ(regClassPick(btemps, 91), 13u);
  gReg.usedRegs = setOf({14});
  EXPECT_EQ(regClassPick(btemps, 91), 14u);
  gReg.usedRegs = nullptr;
  EXPECT_EQ(regClassPick(none, 92), NYX18_TEMPREG + 2u);
  EXPECT_EQ(regClassHas(only2, 57), 0u);
  EXPECT_EQ(regClassHas(all, 57), 57u);
  EXPECT_EQ(regClassHas(none, 104), 104u);
  EXPECT_EQ(regClassChoose(all, 97, setOf({8})), 60u);
  EXPECT_EQ(regClassChoose(all, 97, setOf({4})), 58u);
  EXPECT_EQ(regClassChoose(all, 97, nullptr), 57u);
  EXPECT_EQ(regClassChoose(all, 0, setOf({4})), 0u);

  EXPECT_EQ(regClassSelect(lack3, nullptr, nullptr, 57, 0), 0u);
  EXPECT_EQ(members(gReg.missingRegs), (std::vector<uint64_t>{2, 3}));
  gReg.missingRegs = nullptr;
  EXPECT_EQ(regClassSelect(all, nullptr, setOf({20, 21}), 91, 0), 20u);
  EXPECT_TRUE(bitset_isEmpty(gReg.missingRegs));
  // First fit: the first member meeting the wanted set, unless the first
  // accepted member is strictly cheaper.
  EXPECT_EQ(regClassSelect(all, setOf({8}), nullptr, 97, 0), 60u);
  EXPECT_EQ(regClassSelect(all, setOf({15}), nullptr, 91, 0), 15u);
  EXPECT_EQ(regClassSelect(all, setOf({27}), nullptr, 98, 0), 71u);
  // Cheapest: the least cost, the later on a tie; a temporary costs more
  // than every register.
  EXPECT_EQ(regClassSelect(all, nullptr, nullptr, 97, 1), 60u);
  EXPECT_EQ(regClassSelect(none, nullptr, nullptr, 91, 1), NYX18_TEMPREG + 1u);
  // A within set the allowed set misses goes to missingRegs.
  gReg.missingRegs = nullptr;
  EXPECT_EQ(regClassSelect(none, nullptr, setOf({2, 3}), 97, 0), 0u);
  EXPECT_EQ(members(gReg.missingRegs), (std::vector<uint64_t>{2, 3}));
  gReg.missingRegs = nullptr;
  EXPECT_EQ(regClassSelect(none, nullptr, nullptr, 97, 0), 0u);
  EXPECT_EQ(members(gReg.missingRegs), (std::vector<uint64_t>{2, 3, 4, 5, 8, 9}));
}

TEST_F(Nyx18Regs, Temporaries) {
  Type word{};
  word.t_size = 2;
  Node node{};
  node.t_type = &word;
  EXPECT_EQ(regTempAlloc(&node, NYX18_TEMPREG + 2), NYX18_TEMPREG + 0u);
  EXPECT_EQ(gReg.tempOffset, 2u);
  EXPECT_EQ(regTempAlloc(&node, NYX18_TEMPREG + 1), NYX18_TEMPREG + 2u);
  // The node's own size; then an aligned 4-byte one is rounded up from 5.
  EXPECT_EQ(regTempAlloc(&node, NYX18_TEMPREG), NYX18_TEMPREG + 3u);
  EXPECT_EQ(regTempAlloc(&node, NYX18_TEMPREG + 4), NYX18_TEMPREG + 6u);
  EXPECT_EQ(gReg.tempOffset, 10u);
  Type empty{};
  node.t_type = &empty;
  EXPECT_EQ(regTempAlloc(&node, NYX18_TEMPREG), NYX18_TEMPREG + 10u);
  EXPECT_EQ(gReg.tempOffset, 11u);
}

// With internal checks on, a null set, a number that names no register or
// class, and a cost comparison against a chosen class are reported, and
// the operation goes on.
TEST_F(Nyx18Regs, InternalChecks) {
  Bitset *all = bitset_clone(regSet(NYX18_ALLREG));
  EXPECT_EQ(regClassHas(all, 0), 0u);
  EXPECT_TRUE(gLines.empty());  // not evaluated while checks are off
  zeldebug_assertMode = ZDB_ASSERT_WARNING;
  regSetAddReg(nullptr, 1);
  EXPECT_EQ(regClassHas(all, 0), 0u);
  // A class chosen first, then a register to compare its cost with.
  uint32_t *list = gReg.members[100 - NYX18_CLBASE];
  list[0] = 97, list[1] = 1, list[2] = 0;
  EXPECT_EQ(regClassPick(all, 100), 97u);
  zeldebug_assertMode = ZDB_ASSERT_IGNORE;
  reg_reset();
  ASSERT_EQ(gLines.size(), 3u);
  const char *texts[] = {"assertion failure: rp (", "assertion failure: class > 0 && class < MAXREG (",
                         "assertion failure: x < CLBASE ("};
  for (int i = 0; i < 3; i++) {
    EXPECT_NE(gLines[i].find("1501"), std::string::npos) << gLines[i];
    EXPECT_NE(gLines[i].find(texts[i]), std::string::npos) << gLines[i];
  }
  EXPECT_EQ(regClassPick(all, 100), 64u);
  bitset_destroy(all);
}

}  // namespace
