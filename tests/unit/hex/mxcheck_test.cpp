// The hex tool's checksum algorithms: each code against known values, code
// 9 agreeing with code 7 (it folds without losing carries), and the
// destination layout with trailing codes and byte order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "mxcheck.h"
#include "mximage.h"

namespace {

/* The value of code over bytes stored from address 0, little-endian from
** the result buffer. */
uint64_t checksum(int code, int width, uint32_t init, uint32_t poly, const std::vector<uint8_t> &bytes) {
  CkSpec s{};
  s.code = code;
  s.width = width;
  s.init = init;
  s.poly = poly;
  uint8_t result[32] = {};
  s.result = result;
  MxCkAcc acc;
  mxck_begin(&s, &acc);
  for (size_t i = 0; i < bytes.size(); i++) mxck_add(&s, &acc, bytes[i], (uint32_t)i);
  mxck_finish(&s, &acc);
  uint64_t v = 0;
  for (int l = width < 8 ? width : 8; l-- > 0;) v = v << 8 | result[l];
  return v;
}

const std::vector<uint8_t> kText = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

struct AlgCase {
  int code, width;
  uint32_t init, poly;
  std::vector<uint8_t> bytes;
  uint64_t want;
};

TEST(MxCheck, AlgorithmsGiveKnownValues) {
  const AlgCase cases[] = {
      {1, 2, 0x10, 0, {1, 2, 3}, 0x0016},
      {-1, 2, 0, 0, {1, 2, 3, 4}, 0xFFF6},
      {2, 2, 0, 0, {1, 2, 3, 4}, 0x0604},          // 0x0201 + 0x0403
      {3, 4, 0, 0, {1, 2, 3, 4}, 0x030205},        // 4 counts at X mod 3 = 0
      {4, 4, 0, 0, {1, 2, 3, 4}, 0x04030201},
      {-4, 4, 0, 0, {1, 2, 3, 4}, 0xFBFCFDFF},
      {5, 2, 0xFFFF, 0x1021, kText, 0x29B1},       // CRC-16/CCITT-FALSE
      {5, 2, 0, 0x1021, kText, 0x31C3},            // XMODEM
      {-5, 2, 0, 0x1021, kText, 0x2189},           // KERMIT: 0x8408 reflected
      {-5, 4, 0xFFFFFFFF, 0x04C11DB7, kText, 0x340BC6D9},  // CRC-32 before its final XOR
      {5, 1, 0, 0x07, kText, 0xF4},                // CRC-8
      {-7, 2, 0, 0, kText, 0x15DD},
      {7, 2, 0, 0, kText, 0x1EDE},                 // Fletcher-16: 0xDE = 477 mod 255
      {9, 2, 0, 0, kText, 0x1EDE},
      {-8, 4, 0, 0, {1, 2, 3, 4}, 0x08050604},
      {8, 4, 0, 0, {1, 2, 3, 4}, 0x08050604},
  };
  for (const AlgCase &c : cases)
    EXPECT_EQ(c.want, checksum(c.code, c.width, c.init, c.poly, c.bytes)) << "code " << c.code;

  CkSpec s{};
  s.code = 10;
  s.width = 32;
  uint8_t digest[32];
  s.result = digest;
  MxCkAcc acc;
  mxck_begin(&s, &acc);
  for (uint8_t b : kText) mxck_add(&s, &acc, b, 0);
  mxck_finish(&s, &acc);
  EXPECT_EQ(0x15, digest[0]);  // 15e2b0d3...448eb225, in its published order
  EXPECT_EQ(0xE2, digest[1]);
  EXPECT_EQ(0x25, digest[31]);
}

TEST(MxCheck, Code9AgreesWithCode7) {
  std::mt19937 rng(1234);
  std::vector<uint8_t> random(1000), high(4000, 0xFF);
  for (uint8_t &b : random) b = (uint8_t)rng();
  for (const std::vector<uint8_t> *v : {&random, &high}) {
    uint64_t seven = checksum(7, 2, 0, 0, *v);
    EXPECT_EQ(seven, checksum(9, 2, 0, 0, *v));
    // Against the sums modulo 255 themselves (255 and 0 both stand for 0).
    uint64_t a = 0, b = 0;
    for (uint8_t x : *v) {
      a = (a + x) % 255;
      b = (b + a) % 255;
    }
    EXPECT_EQ(a, (seven & 0xFF) % 255);
    EXPECT_EQ(b, (seven >> 8) % 255);
  }
}

class MxCheckLayout : public ::testing::Test {
 protected:
  void SetUp() override {
    mximg_reset();
    mxck_reset();
  }
  void TearDown() override {
    mxck_reset();
    mximg_free();
  }
  static std::string cells(uint32_t from, int n) {
    std::string s;
    for (int k = 0; k < n; k++) {
      int i;
      MemBlock *b = find_cell(from + (uint32_t)k, &i);
      char buf[8];
      snprintf(buf, sizeof buf, "%c%02X ", mximg.legend[MXK_WHO(b->kind[i])].symbol, b->data[i]);
      s += buf;
    }
    return s;
  }
};

TEST_F(MxCheckLayout, TrailingCodesAndByteOrder) {
  for (uint32_t a = 0; a < 3; a++) store_cell((uint8_t)(a + 1), a, MXK_INPUT1);
  parse_checksum_spec("0-2@10+10w4t34", 0);
  parse_checksum_spec("0-2@20+10w-4t3412.2", 0);
  mxck_reserve();
  EXPECT_EQ("R00 T34 R00 T34 R00 T34 R00 T34 ", cells(0x10, 8));
  EXPECT_EQ("R00 R00 T34 T12 R00 R00 T34 T12 ", cells(0x20, 8));
  mxck_compute();
  EXPECT_EQ("C00 T34 C00 T34 C00 T34 C16 T34 ", cells(0x10, 8));  // most significant first
  EXPECT_EQ("C16 C00 T34 T12 C00 C00 T34 T12 ", cells(0x20, 8));  // w-4: buffer order
  EXPECT_EQ(MXCK_STORED, mxck.specs[0].state);
}

}  // namespace
