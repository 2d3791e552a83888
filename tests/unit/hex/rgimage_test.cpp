// romgen's paged image: pages past the 150 resident buffers go through the
// swap file and come back with the same bytes and written flags, the swap
// file is gone after the image is freed, the page limit is fatal 418, the
// store rule warns once per run, and new pages take the fill pattern.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "alert.h"
#include "rgimage.h"

namespace {

class RgImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rgimg_reset();
    rgimg_init();
  }
  void TearDown() override { rgimg_free(); }
  static void storeOne(uint32_t address, unsigned char v) { rgimg_store(&v, address, 1); }
};

TEST_F(RgImageTest, PagesPastTheBuffersSwapOutAndComeBack) {
  const uint32_t pages = 400;
  for (uint32_t p = 0; p < pages; p++) storeOne(p * RGIMG_PAGE + p % RGIMG_PAGE, (unsigned char)(p * 3));
  EXPECT_EQ(RGIMG_BUFFERS, rgimg.buffers);
  ASSERT_NE(nullptr, rgimg.swap);
  std::string swapName = rgimg.swapName;
  EXPECT_EQ(0, access(swapName.c_str(), F_OK));
  uint32_t resident = 0;
  for (uint32_t p = 0; p < pages; p++) resident += rgimg.pages[p].buf != nullptr;
  EXPECT_EQ(RGIMG_BUFFERS, resident);
  // Read every page back twice, in two orders: bytes, flags and ranges hold.
  for (int round = 0; round < 2; round++)
    for (uint32_t i = 0; i < pages; i++) {
      uint32_t p = round == 0 ? i : pages - 1 - i;
      RgPage *pg = rgimg_load(p);
      uint32_t at = p % RGIMG_PAGE;
      EXPECT_EQ((unsigned char)(p * 3), pg->buf[at]) << p;
      EXPECT_EQ(1, pg->buf[RGIMG_PAGE + at]) << p;
      EXPECT_EQ(0, pg->buf[RGIMG_PAGE + (at + 1) % RGIMG_PAGE]) << p;
      EXPECT_EQ(p * RGIMG_PAGE + at, pg->lo);
      EXPECT_EQ(p * RGIMG_PAGE + at + 1, pg->hi);
    }
  rgimg_free();
  EXPECT_NE(0, access(swapName.c_str(), F_OK));
}

TEST_F(RgImageTest, ThePageLimitIsFatal418) {
  for (uint32_t p = 0; p < RGIMG_PAGES; p++) rgimg_load(p * 2);
  EXPECT_EQ(RGIMG_PAGES, rgimg.count);
  EXPECT_EXIT(rgimg_load(1), testing::ExitedWithCode(1), "\\(418\\) image too big");
}

TEST_F(RgImageTest, StoreRunsSplitAtPagesAndWarnOncePerRun) {
  unsigned char a[4] = {1, 2, 3, 4}, b[4] = {1, 9, 9, 4};
  rgimg_store(a, RGIMG_PAGE - 2, 4);
  EXPECT_EQ(2u, rgimg.count);
  EXPECT_EQ(RGIMG_PAGE + 2, rgimg.highest);
  testing::internal::CaptureStderr();
  rgimg_store(b, RGIMG_PAGE - 2, 4);  // two runs: one differs in the first page, one in the second
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("address 0x3FF (0x02) overwritten with 0x09")) << err;
  EXPECT_NE(std::string::npos, err.find("address 0x400 (0x03) overwritten with 0x09")) << err;
  EXPECT_EQ(9, rgimg_byte(RGIMG_PAGE));
  testing::internal::CaptureStderr();
  rgimg_store(b, RGIMG_PAGE - 2, 4);
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

TEST_F(RgImageTest, NewPagesTakeTheFillPattern) {
  struct Case {
    uint32_t fill;
    unsigned char want[4];
  } cases[] = {
      {0x00, {0, 0, 0, 0}}, {0xFF, {0xFF, 0xFF, 0xFF, 0xFF}}, {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x1234, {0x34, 0x12, 0x34, 0x12}}, {0x563412, {0x12, 0x34, 0x12, 0x56}},
  };
  uint32_t page = 0;
  for (const Case &c : cases) {
    rgimg.fill = c.fill;
    RgPage *p = rgimg_load(page++);
    for (int i = 0; i < 4; i++) EXPECT_EQ(c.want[i], p->buf[i]) << std::hex << c.fill << " byte " << i;
    EXPECT_GE(p->lo, p->hi);  // nothing written yet
  }
}

}  // namespace
