// The NYX18 core register table: addresses from the device, the address
// index, the operand queries (plain constants only) and one set-up per run.
#include <gtest/gtest.h>

#include "as18test.h"
#include "hash.h"
#include "orvik/pro/chip.h"
#include "sfr.h"
#include "util.h"

namespace {

// Only the value is set and the other fields stay zero, so the queries have to answer from the
// value alone.
OpOperand constantOperand(int64_t n) {
  OpOperand o{};
  expr_setConst(&o.value, n);
  return o;
}

class Sfr18 : public ::testing::Test {
 protected:
  // The reset is needed because sfr_init leaves a table that is already set up as it is; start()
  // comes first, as it prepares the chip passed here.
  void SetUp() override {
    as18test::start(as18test::Options{});
    sfr_reset();
    sfr_init(gUtil.chip);
  }
};

TEST_F(Sfr18, RowsTakeTheDeviceAddresses) {
  int found = 0;
  for (int id = 1; id <= SFR18_COUNT; id++) {
    // Ids start at 1 and rows at 0, so id 21 is rows[20].
    const SfrEntry &e = gSfr.rows[id - 1];
    EXPECT_EQ(e.id, id);
    ChipSfr *r = chip_findSfr(gUtil.chip, e.name);
    if (r == nullptr) {
      // A register the device lacks has address 0 and cannot be looked up by address.
      EXPECT_EQ(sfr_address(id), 0u) << e.name;
      continue;
    }
    found++;
    EXPECT_EQ(sfr_address(id), r->sfr_address) << e.name;
    EXPECT_STREQ(sfr_nameAt(r->sfr_address), e.name);
    // Looking up by address must give back the same id, which fails if two registers found share
    // an address.
    EXPECT_EQ(sfr_idAt(r->sfr_address), id);
  }
  // Without this the loop would pass even if no register were found.
  EXPECT_GT(found, 30);
  EXPECT_EQ(gSfr.rows[SFR18_COUNT].id, -1);
}

TEST_F(Sfr18, QueriesAnswerPlainConstantsOnly) {
  OpOperand w = constantOperand(sfr_address(21));
  EXPECT_TRUE(sfr_isWreg(&w));
  EXPECT_TRUE(sfr_isKnown(&w));
  EXPECT_FALSE(sfr_isStatus(&w));
  OpOperand ind = constantOperand(sfr_address(24));  // postdec1
  // The index is one above the register's number, so postdec1 gives 2.
  EXPECT_EQ(sfr_fsrIndex(&ind), 2);
  EXPECT_TRUE(sfr_isPostdec(&ind));
  EXPECT_TRUE(sfr_isIndirect(&ind));
  EXPECT_FALSE(sfr_isPostinc(&ind));
  OpOperand pcl = constantOperand(sfr_address(7));
  EXPECT_TRUE(sfr_isPcLatch(&pcl));
  // The same address as a symbol's offset is no plain constant.
  OpOperand sym = w;
  // Only the type changes, so the refusal cannot come from the offset.
  sym.value.v_rtype = AV_SYMBOL;
  EXPECT_FALSE(sfr_isWreg(&sym));
  OpOperand neg = constantOperand(-1);
  EXPECT_FALSE(sfr_isKnown(&neg));
  EXPECT_EQ(sfr_idAt(0x10), 0);
}

TEST_F(Sfr18, SecondInitLeavesTheTable) {
  uint32_t count = hash_count(gSfr.sfrtab);
  uint32_t wreg = sfr_address(21);
  // A null chip shows that the second call returns without needing one.
  sfr_init(nullptr);
  EXPECT_EQ(hash_count(gSfr.sfrtab), count);
  EXPECT_EQ(sfr_address(21), wreg);
}

}  // namespace
