// The map read back into the memory model and the reports printed from it,
// on small map texts in the linker's layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compinfo.h"
#include "lists.h"
#include "mapinfo.h"

namespace {

// The leading newline leaves a blank line after any banner put in front of it. The psect rows of
// the tests follow the four number columns named here, in this order: link, load, length and
// space.
const char *kHeading = "\nTOTAL           Name                               Link     Load   Length     Space\n";

// The rewind is needed because fputs leaves the position at the end, where a reader would find
// nothing. The caller closes the stream, and tmpfile then deletes the file.
FILE *textFile(const std::string &text) {
  FILE *f = tmpfile();
  fputs(text.c_str(), f);
  rewind(f);
  return f;
}

// Closes the stream as well, so f must not be used afterwards. The character is held in an int
// because a char could not tell a byte of FFh from EOF.
std::string contents(FILE *f) {
  std::string r;
  rewind(f);
  for (int c; (c = fgetc(f)) != EOF;) r += (char)c;
  fclose(f);
  return r;
}

MemorySpace *space(MemorySpace **list, const char *name, uint32_t number, const char *desc, uint32_t unit) {
  MemorySpace tmpl = {name, number, desc, nullptr, unit, nullptr, 0, 0, {0, 0}};
  return add_memory_space(list, &tmpl);
}

// The range includes both ends, so its capacity is hi - lo + 1: 0 to 0xFF counts as 100h bytes in
// the summaries below.
MemoryClass *klass(MemorySpace *ms, const char *name, uint32_t unit, uint32_t lo, uint32_t hi) {
  MemoryClass *c = add_class(ms, name, unit, 0, 0, 0);
  add_class_range(c, LIST_TOTAL, lo, hi, 0);
  return c;
}

// Mode 0 prints the usage class by class, mode 1 the Memory Summary with one line for a whole
// space. The tests read both from the same model, since printing leaves it ready for another call.
std::string summary(MemorySpace *spaces, int mode) {
  FILE *out = tmpfile();
  print_memory_summary(out, spaces, mode);
  return contents(out);
}

TEST(MapInfo, HeadingColumnsAndSpaceSix) {
  MemorySpace *spaces = nullptr;
  MemoryClass *code = klass(space(&spaces, "code", 0, "Program space", UNIT_BYTE), "CODE", UNIT_BYTE, 0, 0xFFFF);
  FILE *map = textFile(std::string("banner\n") + kHeading + "        CLASS   CODE\n" +
                       "                text                                 0        0       10         0\n" +
                       "                skipped                            100      100       20         6\n\n");
  char line[1024];
  ASSERT_NE(nullptr, find_map_line(map, "TOTAL", "Name", line, sizeof line));
  const char *words[] = {"TOTAL", "Name", "Link", "Load", "Length", "Space"};
  for (uint32_t i = 0; i < 6; i++) EXPECT_EQ(i, map_column_index(line, words[i])) << words[i];
  // An unknown word gives 0, the same index as the first column, so a result of 0 does not tell
  // TOTAL from a column that is absent.
  EXPECT_EQ(0u, map_column_index(line, "Selector"));
  read_map_file(map, &spaces);
  fclose(map);
  ASSERT_NE(nullptr, code->psects);
  EXPECT_STREQ("text", code->psects->name);
  EXPECT_EQ(0u, code->psects->link_addr);
  EXPECT_EQ(0u, code->psects->load_addr);
  // The map's numbers are read as hexadecimal: the row says 10 and the psect is 16 units long.
  EXPECT_EQ(0x10u, code->psects->size);
  EXPECT_EQ(nullptr, code->psects->next);  // the space 6 line is ignored
}

TEST(MapInfo, UnknownClassIsExtraSpaceAndSegmentsEndsReading) {
  MemorySpace *spaces = nullptr;
  MemoryClass *code = klass(space(&spaces, "code", 0, "Program space", UNIT_BYTE), "CODE", UNIT_BYTE, 0, 0xFF);
  FILE *map = textFile(std::string(kHeading) + "        CLASS   CODE\n" +
                       "                text                                 0        0        4         0\n\n" +
                       "        CLASS   ODD\n" +
                       "                odd                                 10       10        3         0\n" +
                       "SEGMENTS        Name\n" +
                       "                late                                20       20        5         0\n");
  read_map_file(map, &spaces);
  fclose(map);
  EXPECT_EQ(nullptr, code->psects->next);
  // ODD is in no space of the model, so the reader makes the OTHER space and puts the class there.
  // With no total range behind it, its usage line has neither a capacity nor a percentage.
  MemorySpace *other = find_memory_space(spaces, "OTHER");
  ASSERT_NE(nullptr, other);
  MemoryClass *odd = find_class(other, "ODD");
  ASSERT_NE(nullptr, odd);
  EXPECT_STREQ("odd", odd->psects->name);
  EXPECT_EQ(nullptr, odd->psects->next);  // "late" comes after SEGMENTS

  std::string usage = summary(spaces, 0);
  EXPECT_NE(std::string::npos, usage.find("Extra space:\n    ODD                  used     3h (     3)\n")) << usage;
  std::string mem = summary(spaces, 1);
  // 4 of 100h bytes is 4 / 256 = 1.5625 %, printed as 1.6. ODD's three bytes stand on their own
  // line and do not enter the program space's figure, nor the 4 that mapinfo_programUsage gives.
  EXPECT_EQ("\nMemory Summary:\n"
            "    Program space        used     4h (     4) of   100h bytes   (  1.6%)\n"
            "    Extra sections       used     3h (     3)\n\n",
            mem);
  EXPECT_EQ(4u, mapinfo_programUsage());
}

TEST(MapInfo, OverlapOnceWordUnitsAndCapacityZero) {
  MemorySpace *spaces = nullptr;
  MemorySpace *data = space(&spaces, "data", 1, "Data space", UNIT_BYTE);
  // The two banks share 0x80 to 0xFF. Adding their sizes would give 200h, while the merged range 0
  // to 0x17F holds 180h, which is what the space's capacity must show.
  MemoryClass *a = klass(data, "BANK0", UNIT_BYTE, 0, 0xFF), *b = klass(data, "BIGRAM", UNIT_BYTE, 0x80, 0x17F);
  MemoryClass *full = klass(data, "FULL", UNIT_BYTE, 0x200, 0x20F);
  add_class_range(full, LIST_USED, 0x200, 0x20F, 0);  // capacity 0: no line, used still counts
  add_psect(a, "a", UNIT_BYTE, nullptr, 0, 0, 0x10);
  add_psect(b, "b", UNIT_BYTE, nullptr, 0x80, 0x80, 0x20);
  add_psect(full, "f", UNIT_BYTE, nullptr, 0x200, 0x200, 2);
  MemorySpace *code = space(&spaces, "code", 0, "Program space", UNIT_WORD);
  MemoryClass *w = klass(code, "WCODE", UNIT_WORD, 0, 0x1FF);
  // Sizes go in as addresses of the class and come out in its unit: 0x40 becomes 20h words, and
  // the range 0 to 0x1FF becomes 100h words, hence 32 / 256 = 12.5 %.
  add_psect(w, "w", UNIT_WORD, nullptr, 0, 0, 0x40);

  std::string usage = summary(spaces, 0);
  EXPECT_EQ(std::string::npos, usage.find("FULL")) << usage;
  EXPECT_NE(std::string::npos, usage.find("    WCODE                used    20h (    32) of   100h words   ( 12.5%)\n"))
      << usage;
  // 0-0x17F merged once: 0x180 of the two banks plus 0x10 of FULL; used 0x10 + 0x20 + 2.
  EXPECT_NE(std::string::npos,
            summary(spaces, 1).find("    Data space           used    32h (    50) of   190h bytes   ( 12.5%)\n"));
  // A hidden class gets no line of its own; its space's figures stay as they were.
  b->hidden = 1;
  usage = summary(spaces, 0);
  EXPECT_EQ(std::string::npos, usage.find("BIGRAM")) << usage;
  EXPECT_NE(std::string::npos, usage.find("    BANK0  ")) << usage;
  EXPECT_NE(std::string::npos,
            summary(spaces, 1).find("    Data space           used    32h (    50) of   190h bytes   ( 12.5%)\n"));
}

TEST(MapInfo, HexLogAndRules) {
  struct {
    const char *log, *want;
  } cases[] = {
      {"", "\n\n"},
      {"no legend here\n", "\n\n"},
      {"noise\n Legend: x\nrow 1\n Legend: y\nrow 2\n",
       "HEX File Usage Map:\n\n Legend: x\nrow 1\nHEX File Usage Map:\n\n Legend: y\nrow 2\n\n\n"},
  };
  // Text before the first legend is dropped, and each legend line brings a new heading with it. A
  // log without a legend, empty or not, still gives the two closing newlines.
  for (auto &c : cases) {
    FILE *log = textFile(c.log), *out = tmpfile();
    print_hex_usage_map(out, log);
    fclose(log);
    EXPECT_EQ(c.want, contents(out)) << c.log;
  }
  FILE *out = tmpfile();
  // The list of column widths ends at 0. Widths 3, 1 and 2 give three groups with a bar between
  // neighbours and none after the last.
  const uint32_t groups[] = {3, 1, 2, 0};
  print_rule(out, '-', groups);
  print_blank_rule(out, groups);
  EXPECT_EQ("---|-|--\n   | |  \n", contents(out));
}

TEST(MapInfo, PsectUsageMapWidths) {
  MemorySpace *spaces = nullptr;
  MemorySpace *code = space(&spaces, "code", 0, "Program space", UNIT_BYTE);
  add_psect(klass(code, "CODE", UNIT_BYTE, 0, 0xFFFF), "text", UNIT_BYTE, nullptr, 0, 0, 2);
  add_psect(klass(code, "CONST", UNIT_BYTE, 0, 0xFFFF), "averyverylongname", UNIT_BYTE, nullptr, 0x100, 0x100, 1);
  FILE *out = tmpfile();
  // The name column holds ten characters, so averyverylongname is cut to averyveryl. The range's
  // end is the last address used: two bytes at 0 run to 0001h, and one byte at 0100h starts and
  // ends there.
  print_psect_usage_map(out, spaces);
  EXPECT_EQ("\nPsect Usage Map:\n\n"
            " Psect      | Contents | Memory Range  | Size\n"
            "------------|----------|---------------|-----------\n"
            " text       |          | 0000h - 0001h | 2 bytes  \n"
            "            |          |               |           \n"
            " averyveryl |          | 0100h - 0100h | 1 byte   \n"
            "------------|----------|---------------|-----------\n\n",
            contents(out));
}

}  // namespace
