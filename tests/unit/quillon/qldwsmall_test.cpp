// The small DWARF sections: the .debug_pubnames, .debug_aranges and
// .debug_ranges writers, and the bounded dumps of those and of .debug_str
// and .debug_macinfo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lists.h"
#include "qlbytes.h"
#include "qldwarf.h"
#include "qldwsmall.h"

namespace {

// The writers build sections from hand-made input and the results are compared byte by byte; the
// dumps print to standard output, which is captured and compared as text. Writers and dumps share
// global state: the byte order, the DWARF settings and the sections in dwarf_small. A test
// therefore starts with fresh(), then calls the init of its section, and brackets entries between
// the start and finish of a unit. Malformed input checks that a dump warns, stops or stays within
// the bytes it was given.
typedef std::vector<uint8_t> Bytes;

// The range setting is assigned after the settings reset, which would otherwise undo it. Byte
// order also goes back to its default here, so a test sets its own only after this call.
void fresh(int ranges = DWARF_USE_NEVER) {
  quil_bytes_reset();
  dwarf_settings_reset();
  dwarf_settings.useRanges = ranges;
  dwarf_set_accessors(dwarf_accessor_table());
  dwarf_small_reset();
}

Bytes bytes(const DwarfSection &s) { return Bytes(s.ds_start, s.ds_top); }

// Fits dumps that take just a pointer and a size. The dump of .debug_ranges also needs an address
// size, so its test captures the output itself.
std::string out(void (*dump)(const uint8_t *, uint64_t), const Bytes &b) {
  testing::internal::CaptureStdout();
  dump(b.data(), b.size());
  return testing::internal::GetCapturedStdout();
}

TEST(QuilDwarfSmall, Pubnames) {
  fresh(DWARF_USE_ALWAYS);
  dwarf_pubnames_init();
  // A unit is given up when it is finished without names, so the header costs nothing and the
  // section stays at size 0.
  dwarf_pubnames_finish_unit(dwarf_pubnames_start_unit(0), 100); /* no names: no byte */
  EXPECT_EQ(0u, dwarf_section_size(&dwarf_small.pubnames));
  DwarfPubnamesUnit *u = dwarf_pubnames_start_unit(0x40);
  dwarf_pubnames_add_name(u, 0x2b, "main");
  dwarf_pubnames_add_name(u, 0x51, "counter");
  dwarf_pubnames_finish_unit(u, 0x77);
  // The length leaves out its own 4 bytes: 10 for the rest of the header, 9 for the "main" entry,
  // 12 for "counter" and 4 for the closing zero offset make 35.
  Bytes want = {35, 0, 0, 0, 2, 0, 0x40, 0, 0, 0, 0x77, 0, 0, 0, /* version 2 also with ranges on */
                0x2b, 0, 0, 0, 'm', 'a', 'i', 'n', 0,
                0x51, 0, 0, 0, 'c', 'o', 'u', 'n', 't', 'e', 'r', 0, 0, 0, 0, 0};
  EXPECT_EQ(want, bytes(dwarf_small.pubnames));
  EXPECT_EQ("\n"
            "  Length:                              35\n"
            "  Version:                             2\n"
            "  Offset into .debug_info section:     0x40\n"
            "  Size of area in .debug_info section: 119\n"
            "\n"
            "      Offset    Name\n"
            "    0x0000002B: \"main\"\n"
            "    0x00000051: \"counter\"\n",
            out(dwarf_pubnames_dump, want));
  dwarf_small_reset();
  // The reset also drops the initialised section, so a unit cannot be started until
  // dwarf_pubnames_init has run again.
  EXPECT_EXIT(dwarf_pubnames_start_unit(0), testing::ExitedWithCode(1), "\\(1521\\)");
}

TEST(QuilDwarfSmall, PubnamesDumpChecks) {
  fresh();
  /* A unit whose entries end before its length does, with two non-zero words
     in the rest: one warning, and the next unit is read. */
  Bytes padded = {26, 0, 0, 0, 2, 0, 0, 0, 0, 0, 9, 0, 0, 0, 5, 0, 0, 0, 'a', 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0};
  Bytes next = {18, 0, 0, 0, 3, 0, 0, 0, 0, 0, 9, 0, 0, 0, 6, 0, 0, 0, 'b', 0, 0, 0, 0, 0};
  Bytes both = padded;
  both.insert(both.end(), next.begin(), next.end());
  std::string text = out(dwarf_pubnames_dump, both);
  EXPECT_NE(std::string::npos, text.find("\"a\"\n WARNING: non zero padding at the end of current unit...\n\n  Length:"))
      << text;
  // First and last match at the same place mean one warning, although the rest of the unit has
  // more than one non-zero value.
  EXPECT_EQ(text.find("WARNING"), text.rfind("WARNING"));
  EXPECT_NE(std::string::npos, text.find("  Version:                             3\n"));
  EXPECT_NE(std::string::npos, text.find("    0x00000006: \"b\"\n"));
  // 10 bytes of header follow the length field, so a length of 9 is refused before the version is
  // read, while 10 gets as far as the version check. Version 4 then ends the dump; 2 and 3 are
  // read above.
  struct Case {
    Bytes b;
    const char *tail;
  } cases[] = {
      {{9, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0}, "  Length:                              9\n WARNING: Length is too small, can not continue...\n"},
      {{10, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "  Version:                             4\n WARNING: Unsupported DWARF version (4), can not continue...\n"},
  };
  for (const Case &c : cases) {
    std::string t = out(dwarf_pubnames_dump, c.b);
    EXPECT_EQ(c.tail, t.substr(t.size() - std::string(c.tail).size())) << t;
  }
  /* A name running to the section end, longer than is shown. */
  Bytes longName = {200, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  // No terminating zero, and the length of 200 claims more than the 168 bytes present, so the dump
  // has to stop at the section end. It shows at most 127 characters of the name.
  longName.insert(longName.end(), 150, 'n');
  std::string t = out(dwarf_pubnames_dump, longName);
  EXPECT_NE(std::string::npos, t.find("    0x00000001: \"" + std::string(127, 'n') + "\"\n")) << t;
}

TEST(QuilDwarfSmall, Aranges) {
  fresh(DWARF_USE_ALWAYS);
  dwarf_aranges_init();
  DwarfArangesUnit *u = dwarf_aranges_start_unit(0x10);
  EXPECT_EQ(16u, dwarf_section_size(&dwarf_small.aranges)); /* 12 header bytes and 4 of padding */
  // Takes start and end but no unit, so it has to be called between the start and finish of the
  // unit it belongs to. The end is exclusive and a length is stored: 0x200 - 0x100 = 0x100.
  dwarf_aranges_add_range(0x100, 0x200);
  dwarf_aranges_finish_unit(u);
  // 28 is the 32 bytes of the unit without the length field: 8 of header, 4 of padding, 8 for the
  // range and 8 for the closing pair of zeros.
  Bytes want = {28, 0, 0, 0, 2, 0, 0x10, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(want, bytes(dwarf_small.aranges));
  /* The next unit starts at 32: padding is measured on the section size. */
  DwarfArangesUnit *v = dwarf_aranges_start_unit(0x80);
  EXPECT_EQ(32u + 12 + 4, dwarf_section_size(&dwarf_small.aranges));
  dwarf_aranges_add_range(0x300, 0x310);
  dwarf_aranges_finish_unit(v);
  Bytes all = bytes(dwarf_small.aranges);
  // The end shown is start plus stored length, and the closing zero pair is not printed as a
  // range.
  EXPECT_EQ("  Length:                   28\n"
            "  Version:                  2\n"
            "  Offset into .debug_info:  0x10\n"
            "  Pointer Size:             4\n"
            "  Segment Size:             0 (flat)\n"
            "\n"
            " [0] start: 0x00000100   end: 0x00000200   length:   256 (0x100)\n"
            "\n"
            "  Length:                   28\n"
            "  Version:                  2\n"
            "  Offset into .debug_info:  0x80\n"
            "  Pointer Size:             4\n"
            "  Segment Size:             0 (flat)\n"
            "\n"
            " [0] start: 0x00000300   end: 0x00000310   length:    16 (0x10)\n"
            "\n",
            out(dwarf_aranges_dump, all));
}

TEST(QuilDwarfSmall, ArangesDumpChecks) {
  fresh();
  // The third case has a non-zero segment size, so "(flat)" is missing and nothing follows. In the
  // last, the zero pair ends the ranges at byte 32 but the length reaches 36, leaving a 7 in the
  // rest.
  struct Case {
    Bytes b;
    const char *tail;
  } cases[] = {
      {{5, 0, 0, 0, 2, 0, 0, 0, 0}, "  Length:                   5\n WARNING: Length is too small, can not continue...\n"},
      {{12, 0, 0, 0, 2, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0},
       "  Pointer Size:             9\n WARNING: Pointer size is too big, can not continue...\n"},
      {{12, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 1, 0, 0, 0, 0}, "  Segment Size:             1 \n"},
      {{32, 0, 0, 0, 2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0},
       " [0] start: 0x00000100   end: 0x00000200   length:   256 (0x100)\n"
       " WARNING: non zero padding at the end of current unit...\n\n"},
  };
  for (const Case &c : cases) {
    std::string t = out(dwarf_aranges_dump, c.b);
    // Checked first because the subtraction below is unsigned: with shorter output it would wrap
    // round and substr would throw.
    ASSERT_GE(t.size(), std::string(c.tail).size()) << t;
    EXPECT_EQ(c.tail, t.substr(t.size() - std::string(c.tail).size())) << t;
  }
}

TEST(QuilDwarfSmall, Ranges) {
  // Linked through the third member, first to second. The upper bounds are inclusive, so 0x1F is
  // written as the exclusive end 0x20 and 0x4F as 0x50.
  DiscreteRange second = {0x40, 0x4F, nullptr}, first = {0x10, 0x1F, &second};
  for (int big = 0; big < 2; big++) {
    fresh(DWARF_USE_AUTO);
    quil_bytes.bigEndian = big;
    dwarf_ranges_init(2);
    EXPECT_EQ(0u, dwarf_ranges_add_list(&first));
    // The return value is the offset of the list. The first list took four pairs of two 2-byte
    // words, 16 bytes; a null list still gets its base address pair and its end pair.
    EXPECT_EQ(16u, dwarf_ranges_add_list(nullptr));
    std::vector<uint16_t> words = {0xFFFF, 0, 0x10, 0x20, 0x40, 0x50, 0, 0, 0xFFFF, 0, 0, 0};
    Bytes want;
    for (uint16_t w : words) {
      want.push_back(big ? w >> 8 : w & 0xFF);
      want.push_back(big ? w & 0xFF : w >> 8);
    }
    EXPECT_EQ(want, bytes(dwarf_small.ranges));
  }
  // The last pass of the loop left big-endian order set, and the bytes below are little-endian.
  quil_bytes.bigEndian = 0;
  Bytes b = {0xFF, 0xFF, 0, 0, 0x10, 0, 0x20, 0, 0, 0, 0, 0, 0x33};
  testing::internal::CaptureStdout();
  dwarf_ranges_dump(b.data(), b.size(), 2); /* the odd last byte is left */
  EXPECT_EQ("      Offset        Begin          End\n"
            "           0         ffff            0 (base address)\n"
            "           4           10           20\n"
            "           8            0            0 (end of list)\n",
            testing::internal::GetCapturedStdout());
  dwarf_small_reset();
  EXPECT_EXIT(dwarf_ranges_add_list(&first), testing::ExitedWithCode(1), "\\(1521\\)");
}

TEST(QuilDwarfSmall, StringsAndMacros) {
  fresh();
  Bytes s = {'a', 'b', 0, 0};
  s.insert(s.end(), 130, 'x');
  s.push_back(0);
  s.insert(s.end(), {'e', 'n', 'd'}); /* unterminated at the section end */
  // Offsets are printed in hexadecimal. The long string is cut to 127 characters on output but
  // skipped in full: 4 + 130 + 1 = 135, which is 0x87.
  EXPECT_EQ("  <0>: \"ab\"\n  <3>: \"\"\n  <4>: \"" + std::string(127, 'x') + "\"\n  <87>: \"end\"\n",
            out(dwarf_str_dump, s));
  // Codes and numbers are ULEB128: 0x81 0x01 is 1 + 128 = 129, and 0xff 0x01 is the vendor code
  // 255. The 0 after the 4 prints nothing and does not end the dump. The unknown codes 9 and 5
  // take no operands, so reading goes on with the next byte.
  Bytes m = {1, 3, 'X', ' ', '1', 0, 2, 0x81, 0x01, 'X', 0, 3, 0, 2, 4, 0, 0xff, 0x01, 7, 'v', 0, 9, 5, 3, 1};
  EXPECT_EQ("  DW_MACINFO_define - lineno : 3   macro : X 1\n"
            "  DW_MACINFO_undef - lineno : 129   macro : X\n"
            "  DW_MACINFO_start_file - lineno : 0   file : 2\n"
            "  DW_MACINFO_end_file - \n"
            "  DW_MACINFO_vendor_ext - first operand : 7   second operand : v\n"
            "  ?? 0x00000009 - \n"
            "  ?? 0x00000005 - \n"
            "  DW_MACINFO_start_file - \n", /* its second operand is past the end */
            out(dwarf_macinfo_dump, m));
}

}  // namespace
