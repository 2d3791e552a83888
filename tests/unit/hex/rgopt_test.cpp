// romgen's number syntax (prefix, suffixes, bases, bad digits) and the
// checksum-list text (fields, comments, the entry limit, syntax errors).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rgopt.h"

namespace {

// A number is decimal unless a prefix or suffix says otherwise: 17o is 1 * 8 + 7 = 15, and FF
// without a mark is bad. After 0x a final D is a digit, not the decimal suffix, so 0x1D is 29. The
// whole text must belong to the number, and 2^32 is refused with 0.
TEST(RgOptNumber, TheLinkersSyntax) {
  struct Case {
    const char *text;
    int ok;
    uint32_t value;
  } cases[] = {
      {"100", 1, 100},     {"100h", 1, 0x100},    {"100H", 1, 0x100}, {"0x100", 1, 0x100}, {"0X1f", 1, 0x1F},
      {"0FFFFh", 1, 0xFFFF}, {"17o", 1, 15},      {"17Q", 1, 15},     {"19d", 1, 19},      {"0x1Dh", 1, 0x1D},
      {"0x1D", 1, 0x1D},   {"FF", 0, 0},          {"18o", 0, 0},      {"", 0, 0},          {"h", 0, 0},
      {"0x", 0, 0},        {"00x12h", 0, 0},      {"12 ", 0, 0},      {"4294967295", 1, 0xFFFFFFFFu},
      {"4294967296", 0, 0},
  };
  for (const Case &c : cases) {
    // No case expects 12345, so a success that leaves v unwritten is noticed.
    uint32_t v = 12345;
    EXPECT_EQ(c.ok, rgopt_number(c.text, (uint32_t)strlen(c.text), &v)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.value, v) << c.text;
    }
  }
}

TEST(RgOptChecksums, EntriesFieldsAndComments) {
  static RgChecksum list[RGOPT_CHECKSUMS];
  // Numbers here are hex with or without 0x. A single destination address sets both dfirst and
  // dlast, a missing + field leaves init at 0, and an entry may start on the same line as the one
  // before it, as 5-6 20 does.
  ASSERT_EQ(4u, rgopt_parseChecksums("0-FF 100\n /* two\nlines */ 0x10-1F 200-201\n0-3 10-13 +7 5-6 20", list));
  EXPECT_EQ(0u, list[0].first);
  EXPECT_EQ(0xFFu, list[0].last);
  EXPECT_EQ(0x100u, list[0].dfirst);
  EXPECT_EQ(0x100u, list[0].dlast);
  EXPECT_EQ(0u, list[0].init);
  EXPECT_EQ(0x10u, list[1].first);
  EXPECT_EQ(0x201u, list[1].dlast);
  EXPECT_EQ(7u, list[2].init);
  EXPECT_EQ(0x13u, list[2].dlast);
  EXPECT_EQ(0x20u, list[3].dfirst);
  EXPECT_EQ(0u, rgopt_parseChecksums("  /* only a comment */\n", list));
  std::string full;
  // A list filled exactly to the limit is accepted.
  for (int i = 0; i < RGOPT_CHECKSUMS; i++) full += "0-0 1\n";
  EXPECT_EQ((uint32_t)RGOPT_CHECKSUMS, rgopt_parseChecksums(full.c_str(), list));
}

TEST(RgOptChecksums, SyntaxErrorsAre427) {
  static RgChecksum list[RGOPT_CHECKSUMS];
  std::string over;
  // The <= makes one entry more than the array holds, which must end the run like a syntax error.
  for (int i = 0; i <= RGOPT_CHECKSUMS; i++) over += "0-0 1\n";
  for (const char *text : {"0-FF", "0 100", "x", "0-FF 100 junk", over.c_str()})
    EXPECT_EXIT(rgopt_parseChecksums(text, list), testing::ExitedWithCode(1), "\\(427\\)") << text;
}

}  // namespace
