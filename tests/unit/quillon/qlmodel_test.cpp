// The converter's program model: segments cut at flag changes, data blocks
// split at segment bounds, stray segments, the "$k" pieces, segments grown
// down to their first block, duplicate names, line ends with warning 1289,
// and the search for a source line's address.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "alert.h"
#include "hash.h"
#include "lists.h"
#include "msgcapture.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "set.h"
#include "vector.h"

namespace {

// Messages are collected through the hook instead of being printed, and the list is emptied so
// that numbers from an earlier case do not count. The spaces are added after the model reset
// because the reset empties both sets.
void freshModel() {
  quil_opt_reset();
  quil_model_reset();
  set_add(quil_model.codeSpaces, (void *)(uintptr_t)0);
  set_add(quil_model.dataSpaces, (void *)(uintptr_t)1);
  msgcapture::gLines.clear();
  alert_setOutputHook(msgcapture::capture);
}

// Builds a writable segment with separate link and load addresses, without adding it to the model.
QuilSegment seg(const char *name, uint64_t addr, uint64_t load, uint64_t size, uint32_t space = 0) {
  QuilSegment s = {};
  s.sg_name = name;
  s.sg_addr = addr;
  s.sg_load = load;
  s.sg_size = size;
  s.sg_space = space;
  s.sg_flags = PDB_WRITE;
  s.sg_delta = 1;
  // The position the segment gets if it is the next one added. Two segments built before either is
  // added receive the same number, so the callers correct the second one by hand.
  s.sg_index = vec_size(quil_model.segments) + 1;
  return s;
}

// Each byte holds the low eight bits of its own address, so a block at 0x1FE holds FE FF 00 01.
// That lets render() tell whether the bytes still sit at the right addresses after blocks are
// split or joined.
void addData(uint64_t addr, uint64_t len, uint32_t segment = 0) {
  std::vector<uint8_t> b(len);
  for (uint64_t i = 0; i < len; i++) b[i] = (uint8_t)(addr + i);
  quil_add_data(addr, len, b.data(), segment);
}

// "name#index addr/load+size flags" per segment, then "addr+len@seg" per block.
std::string render() {
  std::string out;
  char buf[160];
  for (uint32_t i = 0; i < vec_size(quil_model.segments); i++) {
    // Segments are numbered from 1, with 0 for none, while the vector counts from 0.
    const QuilSegment *s = quil_segment(i + 1);
    snprintf(buf, sizeof buf, "%s#%u %lX/%lX+%lX f%u; ", s->sg_name, s->sg_index, (unsigned long)s->sg_addr,
             (unsigned long)s->sg_load, (unsigned long)s->sg_size, s->sg_flags);
    out += buf;
  }
  out += "|";
  for (uint32_t i = 0; i < vec_size(quil_model.data); i++) {
    const QuilData *d = (const QuilData *)vec_elementAt(quil_model.data, i);
    snprintf(buf, sizeof buf, " %lX+%lX@%u", (unsigned long)d->da_addr, (unsigned long)d->da_len, d->da_seg);
    out += buf;
    // Checks the pattern written by addData(). A wrong byte adds a text that no expected string
    // contains, so the comparison in the test fails.
    for (uint64_t k = 0; k < d->da_len; k++)
      if (d->da_data[k] != (uint8_t)(d->da_addr + k)) out += "(bytes moved)";
  }
  return out;
}

// The cases compare the whole rendered model, so an extra segment or block fails as well as a
// wrong one. The expected message lists are all empty: none of these repairs may raise a message.
TEST(QuilModel, EdgeCases) {
  struct Case {
    const char *what;
    std::function<void()> setup;
    std::string want;
    std::vector<int> msgs;
  } cases[] = {
      {"a flag change cuts a segment; the new piece takes a free name",
       [] {
         // Flags are noted by psect name before the psect exists. B differs from A by PDB_EXEC,
         // which is what makes the cut at 0x10 necessary.
         quil_note_psect_flags("B", PDB_WRITE | PDB_EXEC);
         QuilPsect *a = quil_add_psect("A", 0, 1), *b = quil_add_psect("B", 0, 1);
         quil_add_psect_range(a, 0, 0x10, 0, "m");
         quil_add_psect_range(b, 0x10, 0x20, 0x10, "m");
         // Holds the name "B" already, so the piece cut from "code" has to become "B_1". The
         // pieces cover just the two psects: "code" shrinks from 0x100 to 0x10 bytes and B_1 gets
         // the next 0x10.
         QuilSegment taken = seg("B", 0x1000, 0x1000, 0, 5);
         quil_add_segment(&taken);
         QuilSegment code = seg("code", 0, 0, 0x100);
         quil_add_segment(&code);
       },
       "B#1 1000/1000+0 f1; code#2 0/0+10 f1; B_1#3 10/10+10 f3; |",
       {}},
      {"a straddling block is split; strays are made and grown",
       [] {
         QuilSegment s1 = seg("S1", 0, 0, 0x10), s2 = seg("S2", 0x10, 0x10, 0x10);
         quil_add_segment(&s1);
         // Both segments were built before the first was added, so seg() numbered both 1.
         s2.sg_index = 2;
         quil_add_segment(&s2);
         // These 0x20 bytes fill S1 and S2 exactly and are cut at 0x10. The two blocks after it
         // touch at 0x34, so they end up as one block of 8 bytes in a single stray segment.
         addData(0x0, 0x20);
         addData(0x30, 4);
         addData(0x34, 4);
         map_data_list_to_segments();
       },
       "S1#1 0/0+10 f1; S2#2 10/10+10 f1; _stray_data_0_#3 30/30+8 f1; | 0+10@1 10+10@2 30+8@3",
       {}},
      {"bytes below the first segment and above the last land in strays",
       [] {
         QuilSegment s = seg("S", 0x10, 0x10, 0x10);
         quil_add_segment(&s);
         // The block runs from 8 to 27 and S from 10 to 1F. The middle part stays with S, and the
         // 8 bytes on either side get a stray segment of their own.
         addData(0x8, 0x20);
         map_data_list_to_segments();
       },
       "S#1 10/10+10 f1; _stray_data_0_#2 8/8+8 f1; _stray_data_1_#3 20/20+8 f1; | 10+10@1 8+8@2 20+8@3",
       {}},
      {"two blocks in one segment give S$0 in its place and S$1 at the end",
       [] {
         // S is linked at 0x1000 but loaded at 0, and blocks are matched by load address. The
         // block at 0x10 therefore gives the link address 0x1010 and the one at 0x40 gives 0x1040.
         // The second piece goes to the end so that T keeps number 2.
         QuilSegment s = seg("S", 0x1000, 0, 0x100), t = seg("T", 0x200, 0x200, 4);
         quil_add_segment(&s);
         t.sg_index = 2;
         quil_add_segment(&t);
         addData(0x10, 4);
         addData(0x40, 4);
         addData(0x200, 4);
         map_data_list_to_segments();
       },
       "S$0#1 1010/10+4 f1; T#2 200/200+4 f1; S$1#3 1040/40+4 f1; | 10+4@1 40+4@3 200+4@2",
       {}},
      {"a block below the load address moves the segment down",
       [] {
         QuilSegment s = seg("S", 0x1100, 0x100, 0x10);
         quil_add_segment(&s);
         // The block names its segment, since 0xF0 lies below the segment's load address. Both
         // addresses move down by 0x10, and the size grows from 0x10 to 0x20 to keep the old end.
         addData(0xF0, 0x20, 1);
         map_data_list_to_segments();
       },
       "S#1 10F0/F0+20 f1; | F0+20@1",
       {}},
      {"a segment named twice is kept once, as first defined",
       [] {
         QuilSegment a = seg("S", 0, 0, 0x10), b = seg("S", 0x80, 0x80, 0x20);
         quil_add_segment(&a);
         quil_add_segment(&b);
       },
       "S#1 0/0+10 f1; |",
       {}},
      {"data-space psects and NOSPACE segments take no data",
       [] {
         QuilPsect *d = quil_add_psect("bss", 1, 1);
         quil_add_psect_range(d, 0, 0x10, 0, "");
         QuilSegment s = seg("ram", 0, 0, 0x10, 1);
         quil_add_segment(&s);
         // The load range of "ram" covers this address, but the segment is in data space, so the
         // bytes go to a stray segment instead.
         addData(0, 4);
         map_data_list_to_segments();
       },
       "ram#1 0/0+10 f5; _stray_data_0_#2 0/0+4 f1; | 0+4@2",
       {}},
  };
  for (const Case &c : cases) {
    freshModel();
    c.setup();
    EXPECT_EQ(c.want, render()) << c.what;
    EXPECT_EQ(c.msgs, msgcapture::numbers()) << c.what;
  }
  alert_setOutputHook(nullptr);
}

// The block added after the first mapping lies inside S and still keeps segment 0, because the
// second call does nothing. Data therefore has to be complete before the first call.
TEST(QuilModel, MappingRunsOnce) {
  freshModel();
  QuilSegment s = seg("S", 0, 0, 0x10);
  quil_add_segment(&s);
  addData(0, 4);
  map_data_list_to_segments();
  addData(8, 4);
  map_data_list_to_segments();
  EXPECT_EQ("S#1 0/0+10 f1; | 0+4@1 8+4@0", render());
}

QuilLine line(uint32_t file, uint64_t no, uint64_t addr) {
  QuilLine l = {};
  l.ln_file = file;
  l.ln_line = no;
  l.ln_addr = addr;
  l.ln_kind = 2;
  return l;
}

// A line ends one byte before the next line of the same file: 0x310 - 1 = 0x30F. With no such next
// line, or one too far away, the end is the line's own address. The gap of 0x12C, or 300 bytes, is
// also the one reported.
TEST(QuilModel, LineEndsAndWarning1289) {
  freshModel();
  uint32_t a = quil_add_file("a.c"), b = quil_add_file("b.c");
  EXPECT_EQ(a, quil_add_file("A.C")); /* names are compared without regard to case */
  // The returned pointers are kept and read after further lines are added and the model is
  // completed, so the records must stay where they are.
  QuilLine *l1 = quil_add_line(line(a, 1, 0x0));
  QuilLine *l2 = quil_add_line(line(a, 2, 0x12C)); /* 300 bytes on: 1289 */
  QuilLine *l3 = quil_add_line(line(b, 7, 0x300)); /* another file: no warning */
  QuilLine *l4 = quil_add_line(line(b, 8, 0x310));
  quil_complete_model();
  EXPECT_EQ(0x0u, l1->ln_end);
  EXPECT_EQ(0x12Cu, l2->ln_end);
  EXPECT_EQ(0x30Fu, l3->ln_end);
  EXPECT_EQ(0x310u, l4->ln_end);
  EXPECT_EQ(std::vector<int>{1289}, msgcapture::numbers());
  EXPECT_EQ(2u, quil_file(a)->sf_nlines);
  // The file's table points at the same record as the model, not at a copy.
  EXPECT_EQ(l2, quil_file(a)->sf_lines[1]);
  alert_setOutputHook(nullptr);
}

TEST(QuilModel, FindLineAddress) {
  freshModel();
  uint32_t f = quil_add_file("dir/m.c"), one = quil_add_file("one.c");
  quil_add_line(line(f, 10, 0x100));
  quil_add_line(line(f, 20, 0x200));
  quil_add_line(line(f, 30, 0x300));
  quil_add_line(line(one, 5, 0x500));
  quil_complete_model();
  // A list of one range, both ends included. A null list in the cases means that the address is
  // not restricted.
  DiscreteRange high = {0x300, 0x3FF, nullptr};
  struct Case {
    const char *file;
    uint64_t line;
    const DiscreteRange *ranges;
    int any;
    int want;
    uint64_t addr;
  } cases[] = {
      {"dir/m.c", 20, nullptr, 0, 1, 0x200},
      {"dir/m.c", 15, nullptr, 0, -1, 0x200},
      {"dir/m.c", 40, nullptr, 0, 0, 0},
      {"dir/m.c", 20, &high, 0, -1, 0x300}, /* line 20's code lies outside the ranges */
      {"dir/m.c", 30, &high, 0, 1, 0x300},
      {"one.c", 5, nullptr, 0, 0, 0},       /* one entry never matches */
      {"other/m.c", 20, nullptr, 0, 0, 0},
      {"other/m.c", 20, nullptr, 1, 1, 0x200}, /* by base name */
  };
  for (const Case &c : cases) {
    uint64_t addr = 0;
    int r = c.any ? quil_find_line_address_any(c.file, c.line, c.ranges, &addr)
                  : quil_find_line_address(c.file, c.line, c.ranges, &addr);
    EXPECT_EQ(c.want, r) << c.file << ":" << c.line;
    // With a result of 0 the address is not compared, as the cases have no meaningful value for
    // it.
    if (r != 0) {
      EXPECT_EQ(c.addr, addr) << c.file << ":" << c.line;
    }
  }
  alert_setOutputHook(nullptr);
}

// One record is changed and added three times, which works because it is passed by value. The two
// symbols named "x" both stay in the model; the lookup by name gives the newer.
TEST(QuilModel, SymbolsAndNames) {
  freshModel();
  uint32_t f = quil_add_file("m.c");
  QuilSymbol s = {};
  s.sy_file = f;
  s.sy_name = "x";
  s.sy_value = 0x40;
  quil_add_symbol(s);
  s.sy_value = 0x50;
  QuilSymbol *later = quil_add_symbol(s); /* hides the first by name */
  s.sy_name = "Fmain";
  s.sy_value = 0x60;
  quil_add_symbol(s);
  EXPECT_EQ(later, quil_find_symbol("x"));
  EXPECT_EQ(nullptr, quil_find_symbol_at(0x60)); /* names beginning with F are not in the value hash */
  // The file's symbol count and the lookup within a file are checked after completion, and there
  // "Fmain" is found although the search by value passes over it.
  quil_complete_model();
  EXPECT_EQ(3u, quil_file(f)->sf_nsyms);
  uint64_t v = 0;
  EXPECT_TRUE(quil_file_symbol_value("m.c", "Fmain", &v, nullptr));
  EXPECT_EQ(0x60u, v);
  // The table remembers the names handed out. The first "v" comes back unchanged, and repeated
  // requests get the next free number at the end.
  HashTable *names = hash_new(17, hash_string, hash_stringCompare);
  EXPECT_STREQ("v", quil_unique_symbol_name(names, "v"));
  EXPECT_STREQ("v1", quil_unique_symbol_name(names, "v"));
  EXPECT_STREQ("v2", quil_unique_symbol_name(names, "v"));
  alert_setOutputHook(nullptr);
}

}  // namespace
