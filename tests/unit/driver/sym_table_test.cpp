// The symbol-file reader: symbol lines, psect bounds, functions, segments,
// the queries and both iterators.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "sym_table.h"
#include "testutil.h"
#include "vector.h"

namespace {

// The symbol tables are global to the reader, so each test fills them through load and the fixture
// empties them afterwards.
class SymTable : public testutil::ScratchTest {
 protected:
  // The tables are reset before the base class clears up, so no symbols carry over into the next
  // test.
  void TearDown() override {
    symt_reset();
    ScratchTest::TearDown();
  }
  // Reads text as a fresh symbol file; the free-text errors it prints.
  std::string load(const std::string &text) {
    // symt_init runs on each call, so a test may load twice and see just the second text. Capture
    // starts after the file is written, which keeps the returned text to what the reader prints.
    std::string path = dir + "/p.sym";
    EXPECT_TRUE(testutil::writeFile(path, text));
    symt_init();
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, read_symbol_file(path.c_str()));
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(SymTable, SymbolLineForms) {
  std::string err = load(
      "two 1F\n"
      "neg 10 -1A CODE 3\n"
      "cls 20 ABSX 5\n"
      "pos 30 1a BANK0 1\n"
      "lonely\n"
      "two 99\n");
  // Numbers are hexadecimal with or without capitals. A negative adjustment is kept in an unsigned
  // 64-bit value, so -1A is expected as 0 - 0x1A, which wraps to 0xFFFFFFFFFFFFFFE6.
  struct { const char *name; uint64_t value, adjust; const char *cls; } cases[] = {
      {"two", 0x1F, 0, nullptr},                    // only name and value; the redefinition is dropped
      {"neg", 0x10, (uint64_t)0 - 0x1A, "CODE"},    // "-1A" is an adjustment
      {"cls", 0x20, 0, "ABSX"},                     // a letter beyond F: the class
      {"pos", 0x30, 0x1A, "BANK0"},
      {"lonely", 0, 0, nullptr}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(symt_hasSymbol(c.name));
    EXPECT_EQ(c.value, symt_symbolValue(c.name));
    EXPECT_EQ(c.adjust, symt_symbolAdjust(c.name));
    EXPECT_STREQ(c.cls, symt_symbolClass(c.name));
  }
  // Six lines give five symbols, because the second "two" is refused and the first value, 0x1F,
  // stays.
  EXPECT_EQ(5u, symt_symbolCount());
  EXPECT_NE(std::string::npos, err.find("Error (process_line): symbol (two) redefined in file"));
  EXPECT_FALSE(symt_hasSymbol("missing"));
  // An unknown name gives 0, the same as a symbol whose value is 0 such as "lonely";
  // symt_hasSymbol tells the two apart.
  EXPECT_EQ(0u, symt_symbolValue("missing"));
  EXPECT_EQ(nullptr, symt_symbolClass("missing"));
}

TEST_F(SymTable, PsectBoundsFunctionsAndSegments) {
  // The input deliberately arrives in awkward order, so sizes can be right only if they are
  // settled from both bounds, whichever was read first.
  std::string err = load(
      "__Hcode 200 CODE 0\n"       // the high bound before the low bound
      "__Lcode 100 5 CODE 0\n"
      "__Bcode 80 CODE 0\n"
      "main 100 CODE 0\n"
      "atend 200 CODE 0\n"         // exactly at the end of code
      "__end_ofmain 140 CODE 0\n"
      "__end_ofghost 40 CODE 0\n"  // a function without its own symbol
      "__Ldata 300 BANK 1\n"
      "__Ldata 310 BANK 1\n"
      "__Hdata 320 BANK 1\n"
      "%segments\n"
      "seg 100 1FF CODE 8000 0\n"
      "%locals\n"
      "loc 5 CODE 0\n");
  EXPECT_TRUE(symt_hasPsect("code"));
  EXPECT_EQ(0x100u, symt_psectLow("code"));
  // The high bound is exclusive: 0x200 - 0x100 = 0x100.
  EXPECT_EQ(0x100u, symt_psectSize("code"));
  EXPECT_EQ(0x80u, symt_psectBase("code"));
  EXPECT_STREQ("CODE", symt_psectClass("code"));
  // The 5 on the __Lcode line is not reported as an adjustment of the symbol.
  EXPECT_EQ(0u, symt_symbolAdjust("__Lcode"));
  // A symbol at 0x200 is still attributed to code, although the address test below treats 0x200 as
  // outside. The two queries differ at the end address, and both behaviours are pinned here.
  EXPECT_STREQ("code", symt_symbolPsectName("atend"));
  EXPECT_FALSE(symt_psectContains(0x200, "code"));
  EXPECT_TRUE(symt_psectContains(0x1FF, "code"));
  EXPECT_STREQ("code", symt_symbolPsectName("__Hcode"));
  EXPECT_EQ(0, symt_comparePsect("main", "code"));
  EXPECT_NE(0, symt_comparePsect("main", "data"));
  // A second low bound of the same name is a redefined symbol, dropped whole.
  EXPECT_NE(std::string::npos, err.find("symbol (__Ldata) redefined in file"));
  // 0x320 - 0x300 = 0x20. Had the second low bound replaced the first, the size would be 0x10.
  EXPECT_EQ(0x20u, symt_psectSize("data"));
  EXPECT_EQ(2u, symt_psectCount());

  // A function comes from its __end_of symbol: main runs from 0x100 to 0x140, so its size is 0x40.
  // ghost has no start symbol, so its start is 0 and its size equals its end, 0x40. The total is
  // therefore 0x80.
  ASSERT_EQ(2u, symt_functionCount());
  const SymtFunction *f0 = (const SymtFunction *)vec_elementAt(symt_functions(), 0);
  const SymtFunction *f1 = (const SymtFunction *)vec_elementAt(symt_functions(), 1);
  EXPECT_STREQ("main", f0->name);
  EXPECT_EQ(0x100u, f0->start);
  EXPECT_EQ(0x40u, f0->size);
  EXPECT_STREQ("ghost", f1->name);
  EXPECT_EQ(0u, f1->start);
  EXPECT_EQ(0x40u, f1->size);
  EXPECT_EQ(0x80u, symt_totalFunctionSize());

  ASSERT_EQ(1u, vec_size(symt_segments()));
  const SymtSegment *s = (const SymtSegment *)vec_elementAt(symt_segments(), 0);
  EXPECT_STREQ("seg", s->name);
  EXPECT_EQ(0x100u, s->low);
  // Segment bounds are inclusive, unlike psect bounds: 0x1FF - 0x100 + 1 = 0x100.
  EXPECT_EQ(0x100u, s->size);
  EXPECT_EQ(0x8000u, s->selector);
  // Lines after %locals do not enter the symbol table.
  EXPECT_FALSE(symt_hasSymbol("loc"));
}

TEST_F(SymTable, IteratorsAndPsectFilter) {
  load("__Lp 10\n__Hp 20\n__Lq 40\n__Hq 50\na 12\nb 45\nc 18\n");
  std::set<std::string> all;
  // Command 0 rewinds the iterator and command 1 fetches the next name, with null at the end. The
  // names go into a set, so the test does not depend on the order of the table.
  symt_iterSymbols(0);
  EXPECT_EQ(SYMT_ITER_RESET, symt_symbolIterState());
  for (const char *n; (n = symt_iterSymbols(1));) all.insert(n);
  EXPECT_EQ(7u, all.size());
  EXPECT_EQ(SYMT_ITER_FINISHED, symt_symbolIterState());
  // Stepping past the end keeps giving null until the iterator is rewound.
  EXPECT_EQ(nullptr, symt_iterSymbols(1));

  // Every symbol in p through the filter, the last of the list among them.
  symt_setPsectFilter("p");
  EXPECT_STREQ("p", symt_filterPsect());
  std::set<std::string> inP;
  symt_iterSymbols(0);
  for (const char *n; (n = symt_iterSymbols(1));) inP.insert(n);
  // a at 0x12 and c at 0x18 lie between 0x10 and 0x20, and the two bound symbols count as members
  // too. b at 0x45 belongs to q.
  EXPECT_EQ((std::set<std::string>{"__Lp", "__Hp", "a", "c"}), inP);
  symt_setPsectFilter(nullptr);
  EXPECT_EQ(nullptr, symt_getSymbolFilter());

  std::set<std::string> psects;
  symt_iterPsects(0);
  // Sizes are printed in decimal here, so 0x20 - 0x10 appears as 16.
  for (SymtPsectInfo *p; (p = symt_iterPsects(1));) psects.insert(std::string(p->name) + ":" + std::to_string(p->size));
  EXPECT_EQ((std::set<std::string>{"p:16", "q:16"}), psects);
  EXPECT_EQ(SYMT_ITER_FINISHED, symt_psectIterState());

  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, symt_iterSymbols(7));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Unknown iterator command (7)"));
}

// The last symbol of the iteration order passes the filter: each name in turn
// is made the only one of its psect.
TEST_F(SymTable, FilterKeepsTheLastSymbol) {
  // The first load just discovers which name the iterator gives last. The second uses the same
  // names in the same order and changes only values: 11 puts a symbol inside p, 60 outside it.
  load("__Lp 10\n__Hp 20\nx 11\ny 12\nz 60\n");
  std::string last;
  symt_iterSymbols(0);
  for (const char *n; (n = symt_iterSymbols(1));) last = n;
  load(testutil::strprintf("__Lp 10\n__Hp 20\nx %s\ny %s\nz %s\n", last == "x" ? "11" : "60",
                           last == "y" ? "11" : "60", last == "z" ? "11" : "60"));
  symt_setPsectFilter("p");
  std::set<std::string> got;
  symt_iterSymbols(0);
  for (const char *n; (n = symt_iterSymbols(1));) got.insert(n);
  // This would fail if the iterator stopped on reaching the final entry without testing it against
  // the filter.
  EXPECT_TRUE(got.count(last)) << last;
}

TEST_F(SymTable, VectorQueries) {
  // Vector addresses are written in hexadecimal in the name, and leading zeros do not matter:
  // vector_8 and vector_0008 both stand for 8.
  load("vector_8 8\nvector_18 18\nvector_0008 8\nivt0x8_base 8\n");
  EXPECT_TRUE(symt_hasVector(8));
  EXPECT_TRUE(symt_hasVector(0x18));
  EXPECT_FALSE(symt_hasVector(0x10));
  // Both ends of the range are inclusive: 0 to 8 finds the vector at 8 and 0 to 7 does not. The
  // gap from 9 to 0x17 lies between the vectors at 8 and 0x18.
  struct { uint64_t lo, hi; bool any; } cases[] = {
      {0, 7, false}, {0, 8, true}, {9, 0x17, false}, {9, 0x18, true}, {0x19, ~0ull, false}, {0, ~0ull, true}};
  for (auto &c : cases) EXPECT_EQ(c.any, (bool)symt_has_any_vector_in(c.lo, c.hi)) << c.lo << "-" << c.hi;
  testing::internal::CaptureStderr();
  // A reversed range is reported and answered with false.
  EXPECT_FALSE(symt_has_any_vector_in(9, 8));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("Error (symt_has_any_vector_in): lo (9) must be <= hi (8)"));
}

TEST_F(SymTable, UnopenableFileAndEmptyTables) {
  symt_init();
  EXPECT_EQ(0, read_symbol_file((dir + "/none.sym").c_str()));
  // With no symbols loaded, the first step already ends the iteration.
  EXPECT_EQ(nullptr, symt_iterSymbols(1));
  EXPECT_EQ(SYMT_ITER_FINISHED, symt_symbolIterState());
  symt_reset();
  EXPECT_EQ(0u, symt_symbolCount());
  EXPECT_EQ(0u, symt_functionCount());
}

}  // namespace
