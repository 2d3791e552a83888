// The .debug_line writer: the unit header, the order of calls, and the
// encoding chosen for each row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "qlbytes.h"
#include "qldwarf.h"
#include "qldwline.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Copies the section from its first byte up to the current write position.
Bytes bytes() { return Bytes(dwarf_line.section.ds_start, dwarf_line.section.ds_top); }

/* A unit opened up to its statement program, with one directory and one file. */
DwarfLineUnitInfo *openUnit(uint8_t minInst = 2, uint8_t addrSize = 2) {
  quil_bytes_reset();
  dwarf_set_accessors(dwarf_accessor_table());
  dwarf_line_reset();
  dwarf_line_init(addrSize);
  DwarfLineUnitInfo *u = dwarf_line_start_compile_unit_information(2, minInst);
  // The tables must be written in this order, directories before file names, each opened, filled
  // and closed before the statement program starts.
  dwarf_line_start_include_directories_record();
  dwarf_line_add_include_directory("inc");
  dwarf_line_finish_include_directories_record();
  dwarf_line_start_file_names_record();
  dwarf_line_add_file_name("a.c", 1, 2, 300);
  dwarf_line_finish_file_names_record();
  dwarf_line_start_statement_program(u);
  return u;
}

TEST(QuilDwarfLine, Header) {
  DwarfLineUnitInfo *u = openUnit(2);
  Bytes b = bytes();
  // After the 10 bytes of length, version and header_length come the minimum instruction length 2,
  // the default statement flag 1, line base -15 (0xF1), line range 20 and opcode base 10, then the
  // operand counts of the nine standard opcodes. These are the numbers behind every special opcode
  // below.
  Bytes fixed = {0x02, 0x01, 0xF1, 0x14, 0x0A, 0x00, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x01};
  // Stops the test before the iterators below could run past a section that is too short.
  ASSERT_GE(b.size(), 10 + fixed.size());
  EXPECT_EQ(fixed, Bytes(b.begin() + 10, b.begin() + 10 + fixed.size()));
  // A zero byte ends each table. The three numbers after "a.c" are ULEB128 values, so 300 takes
  // the two bytes 0xAC 0x02.
  Bytes tables = {'i', 'n', 'c', 0, 0, 'a', '.', 'c', 0, 1, 2, 0xAC, 0x02, 0};
  EXPECT_EQ(tables, Bytes(b.begin() + 24, b.end()));
  EXPECT_EQ(2u, quil_get16(b.data() + 4));
  // header_length counts from just after its own field, at offset 10, up to the statement program:
  // 38 - 10 = 28 for this unit.
  EXPECT_EQ(b.size() - 10, quil_get32(b.data() + 6)); /* header_length */
  dwarf_line_finish_statement_program();
  // Finishing returns the offset where the unit starts, and stores a unit length that leaves out
  // its own 4 bytes.
  EXPECT_EQ(0u, dwarf_line_finish_compile_unit_information(u));
  b = bytes();
  EXPECT_EQ(b.size() - 4, quil_get32(b.data()));
  EXPECT_EQ(b.size(), dwarf_line_current_offset()); /* where the next unit starts */
  DwarfLineUnitInfo *next = dwarf_line_start_compile_unit_information(3, 1);
  EXPECT_EQ(b.size(), next->lu_start);
  EXPECT_EQ(3u, quil_get16(dwarf_line.section.ds_start + b.size() + 4));
}

TEST(QuilDwarfLine, RowEncodings) {
  struct Case {
    int64_t line;
    uint64_t bytes; /* address delta in bytes; the minimum length is 2 */
    Bytes code;
  } cases[] = {
      {1, 4, {66}},                        /* (1 + 15) + 20 * 2 + 10 */
      {1, 30, {0x08, 86}},                 /* 15 units: const_add_pc, then 16 + 60 + 10 */
      {100, 0, {0x03, 0xE4, 0x00, 0x01}},  /* advance_line 100, copy */
      {-3, 80, {0x02, 40, 22}},            /* 40 units: advance_pc 40, special (-3 + 15) + 10 */
      {0, 0, {0x01}},
      {0, 1, {0x01}},                      /* less than one unit */
      {4, 0, {29}},
      {-15, 0, {10}},
      {5, 2, {0x03, 0x05, 0x14 + 10 + 15}}, /* outside [-15, 4]: advance_line, then a special opcode */
      {-16, 0, {0x03, 0x70, 0x01}},
      {4, 22, {249}},                      /* 11 units: 19 + 220 + 10 */
      {0, 24, {0x08, 25}},                 /* 12 units: 15 + 240 + 10 is past 255 */
      {4, 24, {0x08, 29}},                 /* 12 units with line 4: const_add_pc and line 4 */
      {0, 48, {0x02, 24, 0x01}},           /* 24 units: advance_pc and copy */
      {0, 1u << 20, {0x02, 0x80, 0x80, 0x20, 0x01}},
  };
  for (const Case &c : cases) {
    // openUnit() resets the writer, so each row can start a new unit although the one before it
    // was never finished.
    DwarfLineUnitInfo *u = openUnit(2);
    // Only the bytes added after this point belong to the row; those before it are the header.
    uint64_t before = dwarf_section_size(&dwarf_line.section);
    dwarf_line_advance_line_and_pc(u, c.line, c.bytes);
    Bytes b = bytes();
    EXPECT_EQ(c.code, Bytes(b.begin() + before, b.end())) << c.line << " " << c.bytes;
  }
}

TEST(QuilDwarfLine, Sequences) {
  struct Case {
    int64_t line;
    uint8_t addrSize;
    Bytes code;
  } cases[] = {
      {0, 2, {0x00, 0x03, 0x02, 0x34, 0x12, 0x01}},
      {3, 2, {0x00, 0x03, 0x02, 0x34, 0x12, 28}},
      {7, 4, {0x00, 0x05, 0x02, 0x34, 0x12, 0x00, 0x00, 0x03, 0x07, 0x01}},
  };
  for (const Case &c : cases) {
    DwarfLineUnitInfo *u = openUnit(1, c.addrSize);
    uint64_t before = dwarf_section_size(&dwarf_line.section);
    // The sequence opens with an extended opcode: 0x00, a length of 1 plus the address size, 0x02
    // and the address. The line change then follows the usual rules: 3 fits the special opcode 3 +
    // 15 + 10 = 28, while 7 is above 4 and needs advance_line and a copy.
    dwarf_line_start_sequence(u, c.line, 0x1234);
    Bytes b = bytes();
    EXPECT_EQ(c.code, Bytes(b.begin() + before, b.end())) << c.line;
  }
  DwarfLineUnitInfo *u = openUnit(1);
  uint64_t before = dwarf_section_size(&dwarf_line.section);
  dwarf_line_set_file(2);
  // Before the end marker 00 01 01 the address moves on by one unit, advance_pc 1, so the end lies
  // past the last row.
  dwarf_line_end_sequence(u);
  Bytes b = bytes();
  EXPECT_EQ((Bytes{0x04, 0x02, 0x02, 0x01, 0x00, 0x01, 0x01}), Bytes(b.begin() + before, b.end()));
}

TEST(QuilDwarfLine, CallsOutOfOrderAreInternalErrors) {
  // Each function makes its earlier calls in a valid order, so that the last one is the call out
  // of place.
  struct Case {
    const char *what;
    std::function<void()> call;
  } cases[] = {
      {"a file name before the file table",
       [] {
         dwarf_line_init(2);
         dwarf_line_start_compile_unit_information(2, 1);
         dwarf_line_start_include_directories_record();
         dwarf_line_add_file_name("a.c", 0, 0, 0);
       }},
      {"a directory after its table",
       [] {
         dwarf_line_init(2);
         dwarf_line_start_compile_unit_information(2, 1);
         dwarf_line_start_include_directories_record();
         dwarf_line_finish_include_directories_record();
         dwarf_line_add_include_directory("x");
       }},
      {"a row before the program", [] {
         dwarf_line_init(2);
         DwarfLineUnitInfo *u = dwarf_line_start_compile_unit_information(2, 1);
         dwarf_line_advance_line_and_pc(u, 1, 1);
       }},
      {"a second unit before the first is finished",
       [] {
         openUnit();
         dwarf_line_start_compile_unit_information(2, 1);
       }},
      {"a unit finished before its program", [] {
         DwarfLineUnitInfo *u = openUnit();
         dwarf_line_finish_compile_unit_information(u);
       }},
      {"another unit's record", [] {
         openUnit();
         // A separate, zeroed unit object is refused, although the program of another unit is open
         // at that moment.
         DwarfLineUnitInfo other{};
         dwarf_line_end_sequence(&other);
       }},
      {"a write before init", [] {
         dwarf_line_reset();
         dwarf_line_start_compile_unit_information(2, 1);
       }},
      {"a minimum length of 0", [] { dwarf_line_advance_line_and_pc(openUnit(0), 1, 4); }},
  };
  quil_bytes_reset();
  dwarf_set_accessors(dwarf_accessor_table());
  for (const Case &c : cases) {
    // The calls run in a child process and leave nothing behind here; the reset gives each row a
    // writer that has not been initialised, so the rows do their own init.
    dwarf_line_reset();
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), "\\(1521\\)") << c.what;
  }
}

}  // namespace
