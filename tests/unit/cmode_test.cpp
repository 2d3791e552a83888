/*
 * Runs keywords through cmode_set and checks that the getter, name and mask test all follow the
 * latest one. Alert text is hooked into gOut for comparison. A second pass checks the keyword
 * table itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alert.h"
#include "cmode.h"

namespace {

std::string gOut;
void capture(const char *line) { gOut += line; }

}  // namespace

// Each step sets a keyword and checks the mode, the tests and the name after it.
TEST(Cmode, SetTestAndName) {
  alert_setOutputHook(capture);
  struct Case {
    const char *keyword;
    uint32_t mode;
    const char *name;
    // Mask and expected result: with mode 4, 0x1FF gives 0x104, so 0x100 is reported although
    // cmode_get() returns just 4.
    uint32_t test, tested;
    const char *printed;
  } cases[] = {
      {"vorne", 4, "Tessaly Vorn Extended", 6, 4, ""},
      {"vorne", 4, "Tessaly Vorn Extended", 1, 0, ""},
      {"vorne", 4, "Tessaly Vorn Extended", 0x100, 0x100, ""},
      {"vorne", 4, "Tessaly Vorn Extended", 0x1FF, 0x104, ""},
      {"mrb", 1, "Mirabel C", 1, 1, ""},
      {"iar", 128, "IAR ARM Embedded Workbench Compiler", 0xFF, 128, ""},
      {"VORN", 0, nullptr, 0xFF, 0, "Unknown cmode (VORN)\n"},
      {"qcl", 64, "Quorum C Layer", 64, 64, ""},
      {"", 0, nullptr, 0x200, 0x200, "Unknown cmode ()\n"},
  };
  for (const Case &c : cases) {
    // capture appends, so text left from an earlier step would break the comparison below.
    gOut.clear();
    EXPECT_EQ(cmode_set(c.keyword), c.mode) << c.keyword;
    EXPECT_EQ(cmode_get(), c.mode);
    if (c.name) {
      EXPECT_STREQ(cmode_name(), c.name);
    } else {
      EXPECT_EQ(cmode_name(), nullptr) << c.keyword;
    }
    EXPECT_EQ(cmode_test(c.test), c.tested) << c.keyword << " " << c.test;
    EXPECT_EQ(gOut, c.printed);
  }
  // The two unknown keywords printed messages but must not count as errors.
  EXPECT_FALSE(alert_errorsOccurred());

  // Keywords, names and bits as the table lists them.
  const char *keywords[] = {"mrb", "vorn", "vorne", "vorasm", "vorlink", "vorlib", "qcl", "iar"};
  // Must stop on mismatch, since the loop indexes keywords by the table's size.
  ASSERT_EQ(cmode_tableSize, 8u);
  for (uint32_t i = 0; i < cmode_tableSize; i++) {
    EXPECT_STREQ(cmode_table[i].keyword, keywords[i]);
    EXPECT_EQ(cmode_table[i].bit, 1u << i);
    EXPECT_EQ(cmode_set(keywords[i]), 1u << i);
  }
  alert_setOutputHook(nullptr);
}
