// The converter's byte-order accessors (both tables, the flag read at each
// call), LEB128 both ways, the hexadecimal text readers and the
// case-insensitive helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qlbytes.h"

namespace {

// Copies the half-open range from p up to end. The tests pass the pointer a writer returned as
// end, so a wrong reported length fails the comparison too, not just wrong content.
std::vector<uint8_t> bytes(const uint8_t *p, const uint8_t *end) { return std::vector<uint8_t>(p, end); }

TEST(QuilBytes, PutAndGetInEitherOrder) {
  struct Case {
    int big;
    int width;
    uint64_t value;
    std::vector<uint8_t> want;
  } cases[] = {
      {1, 4, 0x102, {0, 0, 1, 2}},
      {0, 4, 0x102, {2, 1, 0, 0}},
      {0, 2, 0xBEEF, {0xEF, 0xBE}},
      {1, 2, 0xBEEF, {0xBE, 0xEF}},
      {0, 8, 0x0102030405060708ull, {8, 7, 6, 5, 4, 3, 2, 1}},
      {1, 8, 0x0102030405060708ull, {1, 2, 3, 4, 5, 6, 7, 8}},
      {0, 4, 0xFFFFFFFF12345678ull, {0x78, 0x56, 0x34, 0x12}}, /* only the low bytes are written */
  };
  for (const Case &c : cases) {
    quil_bytes.bigEndian = c.big;
    uint8_t buf[8] = {};
    uint8_t *end = c.width == 2 ? quil_put16(buf, c.value) : c.width == 4 ? quil_put32(buf, c.value) : quil_put64(buf, c.value);
    EXPECT_EQ(c.want, bytes(buf, end)) << c.big << " " << c.width;
    uint64_t back = c.width == 2 ? quil_get16(buf) : c.width == 4 ? quil_get32(buf) : quil_get64(buf);
    // Width 8 has its own case because shifting a 64-bit value by 64 is undefined. For width 4 the
    // mask is 0xFFFFFFFF, so 0xFFFFFFFF12345678 is expected back as 0x12345678.
    uint64_t mask = c.width == 8 ? ~0ull : (1ull << (8 * c.width)) - 1;
    EXPECT_EQ(c.value & mask, back);
  }
  // The byte order is global state, so it is put back before another test runs.
  quil_bytes_reset();
}

TEST(QuilBytes, OneHundredTwentyEightBitsAndTheFlagAtEachCall) {
  uint8_t buf[16];
  uint64_t lo, hi;
  quil_bytes.bigEndian = 0;
  // In little-endian order the low half comes first: 22 11 from buf[0], 44 33 from buf[8].
  EXPECT_EQ(buf + 16, quil_put128(buf, 0x1122, 0x3344));
  EXPECT_EQ(0x22, buf[0]);
  EXPECT_EQ(0x44, buf[8]);
  quil_bytes.bigEndian = 1; /* the same bytes now read in the other order */
  quil_get128(buf, &lo, &hi);
  // Big-endian order swaps the halves as well as the bytes: lo now comes from bytes 8 to 15, which
  // start with 44 33, and hi from bytes 0 to 7.
  EXPECT_EQ(0x4433000000000000ull, lo);
  EXPECT_EQ(0x2211000000000000ull, hi);
  quil_put128(buf, 0x1122, 0x3344);
  EXPECT_EQ(0x33, buf[6]);
  EXPECT_EQ(0x11, buf[14]);
  quil_get128(buf, &lo, &hi);
  EXPECT_EQ(0x1122u, lo);
  EXPECT_EQ(0x3344u, hi);
  EXPECT_EQ(buf + 1, quil_put8(buf, 0x1FF));
  EXPECT_EQ(0xFFu, quil_get8(buf));
  quil_bytes_reset();
}

// The signed form may stop only when bit 6 of the last byte agrees with the sign. So 64 takes a
// second byte 0x00, because 0x40 alone reads back as -64.
TEST(QuilBytes, Leb128) {
  struct Case {
    int isSigned;
    int64_t value;
    std::vector<uint8_t> want;
  } cases[] = {
      {0, 300, {0xAC, 0x02}},
      {0, 0, {0x00}},
      {0, 127, {0x7F}},
      {0, 128, {0x80, 0x01}},
      {0, -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}}, /* all 64 bits */
      {1, -2, {0x7E}},
      {1, 63, {0x3F}},
      {1, 64, {0xC0, 0x00}},
      {1, -64, {0x40}},
      {1, -65, {0xBF, 0x7F}},
      {1, INT64_MIN, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x7F}},
  };
  for (const Case &c : cases) {
    uint8_t buf[16];
    uint8_t *w = buf;
    uint32_t n = c.isSigned ? sleb128_put(&w, c.value) : uleb128_put(&w, (uint64_t)c.value);
    EXPECT_EQ(c.want.size(), n) << c.value;
    EXPECT_EQ(buf + n, w);
    EXPECT_EQ(c.want, bytes(buf, w)) << c.value;
    const uint8_t *r = buf;
    if (c.isSigned) {
      EXPECT_EQ(c.value, sleb128_get(&r)) << c.value;
    } else {
      EXPECT_EQ((uint64_t)c.value, uleb128_get(&r)) << c.value;
    }
    // The reader must stop exactly where the writer did, neither short nor beyond.
    EXPECT_EQ(w, r);
  }
}

TEST(QuilBytes, HexText) {
  EXPECT_EQ(0u, hex_digit('0'));
  EXPECT_EQ(15u, hex_digit('f'));
  EXPECT_EQ(10u, hex_digit('A'));
  EXPECT_EQ(65535u, hex_digit('g'));
  EXPECT_EQ(65535u, hex_digit(0));
  // A bad pair counts as 65535 and is not cut to a byte inside a word: word is the first pair
  // times 256 plus the second, so "12ZZ" gives 0x12 * 256 + 65535.
  struct Case {
    const char *text;
    uint32_t byte, word;
  } cases[] = {
      {"01A2", 0x01, 0x1A2},
      {"1G00", 65535, 65535u * 256},
      {"ffFF", 0xFF, 0xFFFF},
      {"ZZ12", 65535, 0xFFFF00 + 0x12},
      {"12ZZ", 0x12, 0x12 * 256 + 65535},
      {"1", 65535, 65535u * 256 + 65535}, /* a text cut short is not read past its end */
      {"", 65535, 65535u * 256 + 65535},
  };
  for (const Case &c : cases) {
    /* Exactly the text's bytes, so a read past its end shows under the sanitizer. */
    std::vector<char> t(c.text, c.text + strlen(c.text) + 1);
    EXPECT_EQ(c.byte, hex_byte(t.data())) << c.text;
    EXPECT_EQ(c.word, hex_word(t.data())) << c.text;
  }
}

TEST(QuilBytes, CaseInsensitiveSearch) {
  const char *t = "NYX18F45K";
  EXPECT_EQ(t + 3, stristr(t, "18f"));
  EXPECT_EQ(nullptr, stristr(t, "19"));
  EXPECT_EQ(nullptr, stristr("", "a"));
  EXPECT_EQ(nullptr, stristr(nullptr, "a"));
  EXPECT_EQ(t + 5, strichr(t, 'f'));
  EXPECT_EQ(nullptr, strichr(t, 'z'));
  char s[] = "Mixed 1a";
  EXPECT_STREQ("MIXED 1A", strupper(s));
  EXPECT_STREQ("mixed 1a", strlower(s));
}

}  // namespace
