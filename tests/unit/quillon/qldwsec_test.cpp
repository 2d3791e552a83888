// The DWARF section buffer: growth, appends, reservations and the checked
// at-offset writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qlbytes.h"
#include "qldwarf.h"
#include "qldwsec.h"

namespace {

// Each test writes into a small section through the put, reserve and at-offset calls, then
// compares return values and stored bytes with literal ones. The constructor resets the byte
// settings, installs the accessors and only then initialises the section; the destructor releases
// it. Byte settings are shared global state, so a test that wants big-endian output sets it after
// constructing its Section. Misuse is checked as a process exit with code 1 and message 1521.
struct Section {
  DwarfSection s{};
  Section(uint64_t size = 64, uint32_t threshold = 20) {
    quil_bytes_reset();
    dwarf_set_accessors(dwarf_accessor_table());
    dwarf_section_init(&s, size, threshold);
  }
  ~Section() { dwarf_section_release(&s); }
  std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(s.ds_start, s.ds_top); }
};

TEST(QuilDwarfSection, AppendsInOutputOrder) {
  for (int big = 0; big < 2; big++) {
    Section t;
    quil_bytes.bigEndian = big;
    EXPECT_EQ(1u, dwarf_section_put_u8(&t.s, 0x1FF));
    EXPECT_EQ(2u, dwarf_section_put_u16(&t.s, 0x0102));
    EXPECT_EQ(4u, dwarf_section_put_u32(&t.s, 0x03040506));
    EXPECT_EQ(8u, dwarf_section_put_u64(&t.s, 0x0708090A0B0C0D0Eull));
    // 624485 splits into the 7-bit groups 0x65, 0x0E and 0x26, low group first; all but the last
    // get the bit 0x80, giving E5 8E 26.
    EXPECT_EQ(3u, dwarf_section_put_uleb128(&t.s, 624485));
    EXPECT_EQ(1u, dwarf_section_put_sleb128(&t.s, -2));
    EXPECT_EQ(10u, dwarf_section_put_uleb128(&t.s, ~(uint64_t)0));
    std::vector<uint8_t> le = {0xFF, 0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x0E, 0x0D, 0x0C, 0x0B, 0x0A,
                               0x09, 0x08, 0x07, 0xE5, 0x8E, 0x26, 0x7E};
    std::vector<uint8_t> be = {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                               0x0C, 0x0D, 0x0E, 0xE5, 0x8E, 0x26, 0x7E};
    std::vector<uint8_t> want = big ? be : le;
    // 64 one bits make nine full groups of 7 (63 bits), each stored as 0xFF, and one last bit
    // stored as 0x01: ten bytes.
    for (int i = 0; i < 9; i++) want.push_back(0xFF);
    want.push_back(0x01);
    EXPECT_EQ(want, t.bytes());
    EXPECT_EQ(want.size(), dwarf_section_size(&t.s));
  }
}

// The return value is the number of bytes appended. Sizes 1, 2, 4 and 8 are accepted, a narrow
// size keeping the low bytes; any other size tried returns 0 and leaves the section empty.
TEST(QuilDwarfSection, PutValueSizes) {
  struct Case {
    uint32_t size, written;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {1, 1, {0x44}}, {2, 2, {0x44, 0x33}}, {4, 4, {0x44, 0x33, 0x22, 0x11}},
      {8, 8, {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0}}, {3, 0, {}}, {0, 0, {}}, {16, 0, {}},
  };
  for (const Case &c : cases) {
    Section t;
    EXPECT_EQ(c.written, dwarf_section_put_value(&t.s, 0x11223344, c.size)) << c.size;
    EXPECT_EQ(c.bytes, t.bytes()) << c.size;
  }
}

TEST(QuilDwarfSection, GrowthKeepsTheThresholdFree) {
  Section t(16, 12);
  for (int i = 0; i < 1000; i++) {
    dwarf_section_put_u32(&t.s, (uint32_t)i);
    // Room is made before the write: at least 12 bytes are free then, and the 4 just written leave
    // at least 8.
    ASSERT_GE(t.s.ds_alloc_size - dwarf_section_size(&t.s), 12u - 4u);
    uint64_t alloc = t.s.ds_alloc_size;
    EXPECT_EQ(0u, alloc & (alloc - 1)) << "doubling from 16";
  }
  EXPECT_EQ(4000u, dwarf_section_size(&t.s));
  // 1000 values of 4 bytes need 4000. At 4096 there are still 96 bytes free, above the threshold
  // of 12, so no further doubling happens.
  EXPECT_EQ(4096u, t.s.ds_alloc_size);
  // Reading all values back proves that the contents survive each growth.
  for (int i = 0; i < 1000; i++) EXPECT_EQ((uint64_t)i, quil_get32(t.s.ds_start + 4 * i));
}

TEST(QuilDwarfSection, Strings) {
  Section t(64, 20);
  std::string longText(1000, 'x');
  EXPECT_EQ(1001u, dwarf_section_put_string(&t.s, longText.c_str()));
  EXPECT_EQ(20u, t.s.ds_realloc_threshold); /* raised for the one string only */
  EXPECT_GE(t.s.ds_alloc_size - dwarf_section_size(&t.s), 20u);
  // A null string is stored like an empty one, as a single zero byte. With the terminator of the
  // long string that makes the three zeros at the end of the expected bytes.
  EXPECT_EQ(1u, dwarf_section_put_string(&t.s, nullptr));
  EXPECT_EQ(1u, dwarf_section_put_string(&t.s, ""));
  std::vector<uint8_t> want(longText.begin(), longText.end());
  want.insert(want.end(), {0, 0, 0});
  EXPECT_EQ(want, t.bytes());
}

TEST(QuilDwarfSection, ReserveAndPatch) {
  Section t(64, 20);
  dwarf_section_put_u8(&t.s, 0xAA);
  EXPECT_EQ(4u, dwarf_section_reserve(&t.s, 4));
  EXPECT_EQ(100u, dwarf_section_reserve(&t.s, 100)); /* longer than the room left */
  EXPECT_EQ(105u, dwarf_section_size(&t.s));
  EXPECT_EQ(4u, dwarf_section_put_value_at(&t.s, 0x01020304, 4, 1));
  // The last place that fits: 103 + 2 is exactly the used size of 105.
  EXPECT_EQ(2u, dwarf_section_put_u16_at(&t.s, 0xBEEF, 103));
  EXPECT_EQ(1u, dwarf_section_put_u8_at(&t.s, 0x77, 5));
  quil_put32(dwarf_section_address_of(&t.s, 6, 4), 0xCAFEF00D);
  std::vector<uint8_t> b = t.bytes();
  // Offsets 1 to 4 hold the patched value, low byte first, 5 the single byte and 6 to 9 the word
  // written through the address. Offset 10 was reserved but not patched and reads as zero.
  EXPECT_EQ((std::vector<uint8_t>{0xAA, 0x04, 0x03, 0x02, 0x01, 0x77, 0x0D, 0xF0, 0xFE, 0xCA, 0}),
            std::vector<uint8_t>(b.begin(), b.begin() + 11));
  EXPECT_EQ(0xEF, b[103]);
  EXPECT_EQ(0xBE, b[104]);
  EXPECT_EQ(0u, dwarf_section_put_value_at(&t.s, 1, 3, 0));
  EXPECT_EQ(105u, dwarf_section_size(&t.s)); /* the patches leave the top */
}

TEST(QuilDwarfSection, WritesOutsideTheUsedPartAreInternalErrors) {
  Section t(64, 20);
  dwarf_section_reserve(&t.s, 4);
  /* Inside the allocation but past the used size: still refused. */
  EXPECT_EXIT(dwarf_section_put_u8_at(&t.s, 1, 4), testing::ExitedWithCode(1), "\\(1521\\)");
  // Starts inside the used part but ends at 5, past the 4 used bytes. EXPECT_EXIT runs the call in
  // a child process, so the section here is unchanged for the next check.
  EXPECT_EXIT(dwarf_section_put_u16_at(&t.s, 1, 3), testing::ExitedWithCode(1), "\\(1521\\)");
  EXPECT_EXIT(dwarf_section_put_value_at(&t.s, 1, 8, 0), testing::ExitedWithCode(1), "\\(1521\\)");
  // Offset plus size wraps round to 0 here, so a bounds check that only compared the sum with the
  // used size would let this through.
  EXPECT_EXIT(dwarf_section_put_value_at(&t.s, 1, 1, ~(uint64_t)0), testing::ExitedWithCode(1), "\\(1521\\)");
  EXPECT_EXIT(dwarf_section_address_of(&t.s, 1, 4), testing::ExitedWithCode(1), "\\(1521\\)");
  EXPECT_EQ(t.s.ds_start, dwarf_section_address_of(&t.s, 0, 4));
}

TEST(QuilDwarfSection, Initialisation) {
  // Zeroed but never initialised: appending has to stop with the internal error instead of
  // allocating a buffer on demand.
  DwarfSection never{};
  EXPECT_EXIT(dwarf_section_put_u8(&never, 0), testing::ExitedWithCode(1), "\\(1521\\)");
  EXPECT_EXIT(dwarf_section_ensure_initalisation_and_enough_memory(&never), testing::ExitedWithCode(1), "\\(1521\\)");
  EXPECT_EXIT(dwarf_section_put_string(&never, "a"), testing::ExitedWithCode(1), "\\(1521\\)");
  Section t(64, 20);
  dwarf_section_put_u8(&t.s, 9);
  dwarf_section_init(&t.s, 2048, 64); /* a second init keeps the contents */
  EXPECT_EQ((std::vector<uint8_t>{9}), t.bytes());
  EXPECT_EQ(64u, t.s.ds_alloc_size);
  EXPECT_EQ(20u, t.s.ds_realloc_threshold);
  uint8_t *start = nullptr;
  uint64_t size = 0;
  // Kept before the hand-over, so the comparison does not depend on what the section holds
  // afterwards.
  uint8_t *buffer = t.s.ds_start;
  dwarf_section_get_contents(&t.s, &start, &size);
  EXPECT_EQ(buffer, start); /* handed over, not copied */
  EXPECT_EQ(1u, size);
  // The caller owns the buffer now and frees it. The destructor of t still runs its release, so
  // the section must no longer hold this pointer.
  free(start);
}

}  // namespace
