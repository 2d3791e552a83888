// The hex tool's image: blocks kept in address order whatever the order of
// the stores, lookups that see gaps, the store rule's table of who may
// replace whom (with its fatal conflict and forced warning), masks by
// absolute address and the size counter.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "mximage.h"
#include "testutil.h"

namespace {

using testutil::ChildRun;
using testutil::runInChild;

class MxImageTest : public ::testing::Test {
 protected:
  void SetUp() override { mximg_reset(); }
  void TearDown() override { mximg_free(); }
  static std::string bases() {
    std::string s;
    for (MemBlock *b = mximg.first; b != nullptr; b = b->next) {
      s += std::to_string(b->base) + " ";
      if (b->next != nullptr) {
        EXPECT_EQ(b, b->next->prev);
      }
    }
    return s;
  }
};

TEST_F(MxImageTest, BlocksStayInOrderAndGapsAreSeen) {
  EXPECT_EQ("0 ", bases());  // the block at 0 always exists
  for (uint32_t a : {0x1000u, 0xFFFFFFFFu, 0x40u, 0x800u, 0x7FFu, 0x1000u + 63, 0x80u}) store_cell(1, a, MXK_FILL);
  EXPECT_EQ("0 64 128 1984 2048 4096 4294967232 ", bases());
  EXPECT_EQ(mximg.last->base, 0xFFFFFFC0u);
  int i = -1;
  EXPECT_EQ(nullptr, find_cell(0xC0, &i));          // a gap
  EXPECT_EQ(nullptr, find_cell(0x1040, &i));        // past a block
  EXPECT_EQ(-1, i);
  MemBlock *b = find_cell(0x7FF, &i);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(0x7C0u, b->base);
  EXPECT_EQ(63, i);
  EXPECT_EQ(MXK_FILL, b->kind[i]);
  // Descending stores link before their successors.
  for (uint32_t a = 0x20000; a > 0x10000; a -= 64) store_cell(2, a, MXK_FILL);
  uint32_t last = 0;
  int n = 0;
  for (MemBlock *p = mximg.first->next; p != nullptr; p = p->next, n++) {
    EXPECT_LT(last, p->base);
    last = p->base;
  }
  EXPECT_EQ(6 + 1024, n);
}

// Who may replace a cell: old kind, new kind, whether the byte is written,
// and the message (0, 962 forced conflict, 944 fatal conflict).
struct StoreCase {
  uint8_t oldKind, newKind;
  bool written;
  int message;
};

TEST_F(MxImageTest, StoreRuleTable) {
  const uint8_t F = MXK_FORCED;
  const StoreCase cases[] = {
      {MXK_UNUSED, MXK_FILL, true, 0},
      {MXK_INPUT1, MXK_FILL, false, 0},          // fill never replaces
      {MXK_INPUT1, MXK_INPUT2, false, 944},
      {MXK_RESERVED, MXK_SERIAL, false, 944},
      {MXK_INPUT1, MXK_INPUT2 | F, true, 0},     // forced wins silently
      {MXK_INPUT1 | F, MXK_INPUT2, false, 0},    // forced data stay
      {MXK_INPUT1 | F, MXK_SERIAL | F, true, 962},
      {MXK_INPUT1 | F, MXK_RESULT, true, 0},
      {MXK_RESERVED, MXK_RESULT, true, 0},
      {MXK_INPUT1, MXK_REPLACE, true, 0},
      {MXK_INPUT1, MXK_DELETE, true, 0},
  };
  for (const StoreCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "old " << int(c.oldKind) << " new " << int(c.newKind));
    ChildRun r = runInChild([&] {
      mximg.legend[MXK_INPUT1].text = "a.hex";
      mximg.legend[MXK_INPUT2].text = "b.hex";
      store_cell(0x11, 0x10, c.oldKind);
      store_cell(0x22, 0x10, c.newKind);
      int i;
      MemBlock *b = find_cell(0x10, &i);
      exit(b->data[i] == 0x22 && b->kind[i] == c.newKind ? 10 : b->data[i] == 0x11 ? 11 : 12);
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    if (c.message == 944) {
      EXPECT_EQ(1, WEXITSTATUS(r.status));
      EXPECT_NE(std::string::npos, r.err.find("(944) data conflict at address 10h between")) << r.err;
      continue;
    }
    EXPECT_EQ(c.written ? 10 : 11, WEXITSTATUS(r.status));
    EXPECT_EQ(c.message == 962, r.err.find("(962)") != std::string::npos) << r.err;
  }
  // Equal bytes never conflict.
  store_cell(5, 0x20, MXK_INPUT1);
  store_cell(5, 0x20, MXK_INPUT2);
  int i;
  EXPECT_EQ(MXK_INPUT1, find_cell(0x20, &i)->kind[i]);
}

TEST_F(MxImageTest, MasksFollowAbsoluteAddressesAndTheCounterCountsCalls) {
  MaskSpec m{};
  m.start = 0x11;
  m.end = 0x13;
  m.bytes[0] = 0x0F;
  m.bytes[1] = 0xF0;
  m.len = 2;
  mximg.masks[mximg.nMasks++] = m;
  mximg.sizeOn = 1;
  for (uint32_t a = 0x10; a < 0x15; a++) store_cell(0xFF, a, MXK_SERIAL);
  store_cell(0, 0x10, MXK_DELETE);
  store_cell(0xAA, 0x14, MXK_FILL);  // not written, still counted
  int i;
  MemBlock *b = find_cell(0x10, &i);
  EXPECT_EQ(0x00, b->data[0x10]);
  EXPECT_EQ(0xF0, b->data[0x11]);  // 0x11 is odd: mask byte 1
  EXPECT_EQ(0x0F, b->data[0x12]);
  EXPECT_EQ(0xF0, b->data[0x13]);
  EXPECT_EQ(0xFF, b->data[0x14]);
  EXPECT_EQ(5u - 1u + 1u, mximg.size);
}

}  // namespace
