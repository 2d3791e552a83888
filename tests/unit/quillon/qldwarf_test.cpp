// The shared DWARF definitions: settings and version, the accessor table,
// LEB128 reads bounded by a section's end, and the constant names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qlbytes.h"
#include "qldwarf.h"

namespace {

// Puts the settings, the byte-order state and the accessor table back to a known start. Reads and
// writes through dwarf_get and dwarf_put need an installed table: with a null one the process
// exits, as the end of AccessorsFollowByteOrder shows.
void fresh() {
  dwarf_settings_reset();
  quil_bytes_reset();
  dwarf_set_accessors(dwarf_accessor_table());
}

TEST(QuilDwarf, UseOptionsAndVersion) {
  struct Case {
    const char *ranges[2];
    const char *loclists;
    int rangesMode, version;
  } cases[] = {
      {{"always", "never"}, nullptr, DWARF_USE_NEVER, 2},   /* back to version 2 */
      {{"always", "never"}, "auto", DWARF_USE_NEVER, 3},    /* unless location lists are on */
      {{"auto", nullptr}, nullptr, DWARF_USE_AUTO, 3},
      {{"always", "Never"}, nullptr, DWARF_USE_ALWAYS, 3},  /* words are exact: the mode stays */
      {{"always", "never "}, nullptr, DWARF_USE_ALWAYS, 3},
      {{"", nullptr}, nullptr, DWARF_USE_NEVER, 2},
  };
  for (const Case &c : cases) {
    fresh();
    // The words act one after the other on the same setting, so the second meets the mode the
    // first one left. "always" then "never" ends in DWARF_USE_NEVER, while "always" then "Never"
    // stays at DWARF_USE_ALWAYS. A null entry means there is no second word.
    for (const char *w : c.ranges)
      if (w != nullptr) dwarf_parse_use_option(&dwarf_settings.useRanges, w);
    if (c.loclists != nullptr) dwarf_parse_use_option(&dwarf_settings.useLoclists, c.loclists);
    EXPECT_EQ(c.rangesMode, dwarf_settings.useRanges) << c.ranges[0];
    // The version follows from both settings together: it is 2 only while ranges and location
    // lists are both off, and either one alone raises it to 3.
    EXPECT_EQ(c.version, dwarf_version()) << c.ranges[0];
  }
  // The rows sit on both sides of the accepted pair 2 and 3, and add 0 and the largest 32-bit
  // value.
  struct {
    uint32_t v;
    int ok;
  } versions[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {0xFFFFFFFF, 0}};
  for (auto &v : versions) EXPECT_EQ(v.ok, dwarf_version_supported(v.v)) << v.v;
}

TEST(QuilDwarf, SectionTable) {
  // The position in this array is the section index, so the order matters. Its size is
  // DWARF_SECTION_COUNT: if a section were added without a name here, the last element would be
  // null and the comparison would fail.
  const char *names[DWARF_SECTION_COUNT] = {".debug_str", ".debug_abbrev", ".debug_info", ".debug_line",
                                            ".debug_frame", ".debug_pubnames", ".debug_pubtypes", ".debug_aranges",
                                            ".debug_macinfo", ".debug_loc", ".debug_ranges"};
  for (uint32_t i = 0; i < DWARF_SECTION_COUNT; i++) EXPECT_STREQ(names[i], dwarf_section_name(i));
  EXPECT_STREQ("name lookup table", dwarf_section_description(DWARF_SEC_PUBTYPES));
  EXPECT_STREQ("location lists", dwarf_section_description(DWARF_SEC_LOC));
  // The count itself is the first index out of range, and it gives null instead of reading past
  // the table.
  EXPECT_EQ(nullptr, dwarf_section_name(DWARF_SECTION_COUNT));
  dwarf_sections_reset();
  EXPECT_EQ(nullptr, dwarf_section_get(DWARF_SEC_INFO));
  // The bytes can stay uninitialised because only the entry's name and offset are read back.
  uint8_t *bytes = (uint8_t *)malloc(4);
  dwarf_section_set(DWARF_SEC_INFO, 4, 0x40, bytes);
  ASSERT_NE(nullptr, dwarf_section_get(DWARF_SEC_INFO));
  EXPECT_STREQ(".debug_info", dwarf_section_get(DWARF_SEC_INFO)->name);
  EXPECT_EQ(0x40u, dwarf_section_get(DWARF_SEC_INFO)->offset);
  dwarf_sections_reset();
  EXPECT_EQ(nullptr, dwarf_section_get(DWARF_SEC_INFO));
}

TEST(QuilDwarf, AccessorsFollowByteOrder) {
  fresh();
  EXPECT_EQ(dwarf_accessor_table(), dwarf_accessors());
  uint8_t b[8] = {};
  // The same accessor table serves both passes; only the bigEndian flag changes. A round trip
  // alone would pass even if the flag were ignored, so b[0] is checked too: 0x1234 must begin with
  // 0x34 in little-endian and with 0x12 in big-endian order.
  for (int big = 0; big < 2; big++) {
    quil_bytes.bigEndian = big;
    dwarf_put(b, 0x1234, 2);
    EXPECT_EQ(big ? 0x12 : 0x34, b[0]);
    EXPECT_EQ(0x1234u, dwarf_get(b, 2));
    dwarf_put(b, 0x0102030405060708ull, 8);
    EXPECT_EQ(big ? 0x01 : 0x08, b[0]);
    EXPECT_EQ(0x0102030405060708ull, dwarf_get(b, 8));
    dwarf_put(b, 0xAABBCCDD, 4);
    EXPECT_EQ(0xAABBCCDDu, dwarf_get(b, 4));
  }
  // The 0x55 fill differs from the 0xFF bytes of the value, so a single stray write shows up in
  // the loop below.
  memset(b, 0x55, sizeof b);
  dwarf_put(b, 0xFFFFFF, 3); /* an unsupported size writes nothing */
  for (uint8_t x : b) EXPECT_EQ(0x55, x);
  EXPECT_EQ(0u, dwarf_scale_offset(0));
  EXPECT_EQ(77u, dwarf_scale_down_offset(77));
  char s[8];
  // The write and string_size count the terminating zero and give 4 for "abc"; string_length
  // leaves it out and gives 3.
  EXPECT_EQ(4u, dwarf_write_string(s, "abc"));
  EXPECT_EQ(3u, dwarf_string_length("abc"));
  EXPECT_EQ(4u, dwarf_string_size("abc"));
  EXPECT_EQ(3u, dwarf_read_string_n(s, "abcdef", 2)); /* two bytes copied, result length + 1 */
  EXPECT_EQ(0, memcmp(s, "ab", 2));
  // Unlike the write, a read of an unsupported size ends the process. EXPECT_EXIT runs the call in
  // a child process, so the test itself carries on.
  EXPECT_EXIT(dwarf_get(b, 3), testing::ExitedWithCode(1), "\\(1521\\).*internal error encountered creating DWARF");
  // The null table stays installed when this test ends, so a test that needs accessors has to call
  // fresh() first.
  dwarf_set_accessors(nullptr);
  EXPECT_EXIT(dwarf_get8(b), testing::ExitedWithCode(1), "\\(1521\\)");
}

TEST(QuilDwarf, Leb128WithinTheEnd) {
  fresh();
  struct Case {
    // These strings are built from C literals and would stop at a zero byte, so an encoding that
    // contains 0x00 would need the constructor that takes a length.
    std::string bytes;
    int ok;
    uint64_t u;
    int64_t s;
    size_t used;
  } cases[] = {
      {"\x7e", 1, 0x7e, -2, 1},
      {"\xe5\x8e\x26", 1, 624485, 624485, 3},
      {"\xe5\x8e", 0, 0, 0, 0},          /* ends inside the value */
      {"", 0, 0, 0, 0},
      {"\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80", 0, 0, 0, 0}, /* never ends */
  };
  // Each row is decoded as unsigned and as signed. 0x7e has bit 6 set, so signed it is 126 - 128 =
  // -2. The bytes e5 8e 26 give 0x65 + (0x0e << 7) + (0x26 << 14) = 624485 both ways, as bit 6 of
  // the last byte is clear.
  for (const Case &c : cases) {
    const uint8_t *start = (const uint8_t *)c.bytes.data(), *end = start + c.bytes.size();
    const uint8_t *p = start;
    uint64_t u = 99;
    EXPECT_EQ(c.ok, dwarf_uleb128_in(&p, end, &u));
    // A failed read leaves the cursor at the start, which is why the failing rows expect 0 bytes
    // used.
    EXPECT_EQ(c.used, (size_t)(p - start));
    if (c.ok) {
      EXPECT_EQ(c.u, u);
    }
    p = start;
    int64_t s = 99;
    EXPECT_EQ(c.ok, dwarf_sleb128_in(&p, end, &s));
    if (c.ok) {
      EXPECT_EQ(c.s, s);
    }
  }
}

TEST(QuilDwarf, ConstantNames) {
  struct Case {
    const DwarfNameTable *table;
    uint64_t value;
    int prefix;
    const char *text;
  } cases[] = {
      {&dwarf_names_at, 0x01, 0, "sibling"},
      {&dwarf_names_at, 0x01, 1, "DW_AT_sibling"},
      {&dwarf_names_at, 0x2000, 1, "?? 0x00002000 (user-defined)"},
      {&dwarf_names_at, 0x3FFF, 1, "?? 0x00003FFF (user-defined)"},
      {&dwarf_names_at, 0x4000, 1, "?? 0x00004000"},
      {&dwarf_names_at, 0x55, 1, "DW_AT_ranges"},       /* DWARF 3 */
      {&dwarf_names_at, 0x2e, 1, "DW_AT_stride_size"},  /* the DWARF 2 name stays */
      {&dwarf_names_at, 0x69, 1, "?? 0x00000069"},
      {&dwarf_names_tag, 0, 1, "DW_TAG_padding"},
      {&dwarf_names_tag, 0x2f, 0, "template_type_param"},
      {&dwarf_names_tag, 0x40, 0, "shared_type"},
      {&dwarf_names_tag, 0x4080, 0, "?? 0x00004080 (user-defined)"},
      {&dwarf_names_tag, 0x407F, 0, "?? 0x0000407F"},
      {&dwarf_names_form, 0x16, 1, "DW_FORM_indirect"},
      {&dwarf_names_form, 0x02, 1, "?? 0x00000002"},
      {&dwarf_names_op, 0x30, 1, "DW_OP_lit0"},
      {&dwarf_names_op, 0x6f, 1, "DW_OP_reg31"},
      {&dwarf_names_op, 0x8f, 0, "breg31"},
      {&dwarf_names_op, 0x9d, 0, "bit_piece"},
      {&dwarf_names_op, 0xE0, 0, "?? 0x000000E0 (user-defined)"},
      {&dwarf_names_op, 0x9e, 0, "?? 0x0000009E"},
      {&dwarf_names_lns, 12, 1, "DW_LNS_set_isa"},
      {&dwarf_names_lne, 3, 1, "DW_LNE_define_file"},
      {&dwarf_names_macinfo, 0xff, 1, "DW_MACINFO_vendor_ext"},
      {&dwarf_names_cfa, 0x40, 1, "DW_CFA_advance_loc"},
      {&dwarf_names_cfa, 0x16, 1, "DW_CFA_val_expression"},
      {&dwarf_names_cfa, 0x1C, 1, "?? 0x0000001C (user-defined)"},
  };
  // A value without a name prints as eight hex digits, and the user-defined note depends on the
  // table's own range: for attributes 0x3FFF has it and 0x4000 does not, for tags 0x4080 has it
  // and 0x407F does not.
  for (const Case &c : cases) EXPECT_STREQ(c.text, dwarf_name_of(c.table, c.value, c.prefix)) << c.text;
}

TEST(QuilDwarf, PaddedNamesStayInTheirBuffer) {
  struct Case {
    uint32_t width;
    size_t length;
  } cases[] = {{0, 19}, {19, 19}, {25, 25}, {128, 128}, {129, 128}, {100000, 128}};
  // The full name is 19 characters long. A smaller width does not cut it, width 25 adds six
  // spaces, and widths above 128 stop at 128.
  for (const Case &c : cases) {
    std::string t = dwarf_name_padded(&dwarf_names_tag, 0x11, 1, c.width);
    EXPECT_EQ(c.length, t.size()) << c.width;
    EXPECT_EQ("DW_TAG_compile_unit" + std::string(c.length - 19, ' '), t);
  }
}

}  // namespace
