// Pointer-target flags of cgnyx's build: one flag per bank pair, found
// under both banks' ids, over a device's bank count.
#include <gtest/gtest.h>

#include <string>

#include "chipinfo.h"
#include "main.h"
#include "ptrflags.h"
#include "sym.h"
#include "target.h"

namespace {

enum { CODEM = 2, COMMON = 12, RAMTARGET = 15, BANKS = 16 };

class PairFlags : public ::testing::Test {
 protected:
  void SetUp() override {
    sym_reset();
    ptrflags_reset();
  }
  void TearDown() override {
    ptrflags_reset();
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
  }
  /* The flags of a description-file device, as set-up builds them. */
  void device(const char *name) {
    gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", name);
    ASSERT_NE(gCg.chip, nullptr);
    ptrflags_init();
  }
};

TEST_F(PairFlags, FourBanks) {
  ptrflags_initCount(4);
  EXPECT_STREQ(get_flagName(RAMTARGET), "RAMTARGET");
  EXPECT_STREQ(get_flagName(BANKS), "BANK0/1");
  EXPECT_EQ(get_flag(BANKS + 1), get_flag(BANKS));
  EXPECT_STREQ(get_flagName(BANKS + 2), "BANK2/3");
  EXPECT_EQ(get_flag(BANKS + 3), get_flag(BANKS + 2));
  EXPECT_EQ(get_flag(BANKS + 4), nullptr);

  PointNode *p = pointNodeNew();
  ptr_addBankFlag(p, 3);
  EXPECT_TRUE(ptr_hasBankFlag(p, 2));
  EXPECT_FALSE(ptr_hasBankFlag(p, 1));
  EXPECT_EQ(ptr_bankCount(p), 1u);
  EXPECT_TRUE(ptr_hasAnyBank(p));
  EXPECT_FALSE(ptr_hasAllBanks(p));
  EXPECT_STREQ(ptr_flagsString(p), "BANK2/3");
  PointNode *q = pointNodeNew();
  ptr_addBankFlag(q, 2);
  EXPECT_TRUE(ptr_sameBanks(p, q));
  ptr_addBankFlag(p, 0);
  EXPECT_TRUE(ptr_hasAllBanks(p));
  EXPECT_EQ(ptr_bankCount(p), 2u);
  EXPECT_FALSE(ptr_sameBanks(p, q));
  EXPECT_STREQ(ptr_flagsString(p), "ALLBANKS");
  ptr_addFlag(p, COMMON);
  EXPECT_STREQ(ptr_flagsString(p), "ALLBANKS,COMMON");
  ptr_removeFlag(p, BANKS + 1);
  EXPECT_STREQ(ptr_flagsString(p), "COMMON,BANK2/3");
}

/* Each device: its flag names past the fixed ones, and the text of a
** pointer to bank 0 alone. */
TEST_F(PairFlags, DevicesByBankCount) {
  struct {
    const char *device;
    std::vector<std::string> names;
    const char *bank0;
  } cases[] = {
      {"NYX12ZQ01", {"BANK0/1"}, "ALLBANKS"},
      {"NYX14ZQ01", {"BANK0/1", "BANK0/1", "BANK2/3", "BANK2/3"}, "BANK0/1"},
  };
  for (auto &c : cases) {
    SetUp();
    device(c.device);
    std::vector<std::string> names;
    for (uint32_t id = BANKS; get_flag(id) != nullptr; id++) names.push_back(get_flagName(id));
    EXPECT_EQ(names, c.names) << c.device;
    PointNode *p = pointNodeNew();
    ptr_addBankFlag(p, 0);
    EXPECT_STREQ(ptr_flagsString(p), c.bank0) << c.device;
    TearDown();
  }
}

}  // namespace
