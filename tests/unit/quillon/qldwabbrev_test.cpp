// The shared abbreviation table: the shapes of the eighteen entry kinds,
// codes in first-request order, the program-counter and size rules, and
// the bounded decoding and dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qlbytes.h"
#include "qldwabbrev.h"
#include "qldwarf.h"

namespace {

// Attribute and form pairs in table order. Comparing the vectors checks the order as well as the
// content, which matters because an entry's values are laid out in that order.
typedef std::vector<std::pair<uint64_t, uint64_t>> Pairs;

// Starts a new run with an empty table. The ranges mode is stored after the settings reset, which
// would otherwise overwrite it. The default keeps to low/high pairs, so tests that are not about
// ranges see one fixed shape.
void fresh(int rangesMode = DWARF_USE_NEVER) {
  dwarf_settings_reset();
  dwarf_settings.useRanges = rangesMode;
  quil_bytes_reset();
  dwarf_set_accessors(dwarf_accessor_table());
  dwarf_abbrev_reset();
  dwarf_abbrev_init();
}

// The defaults mark an entry that was not found: children is -1, which neither 0 nor 1 can be
// mistaken for.
struct Decoded {
  bool found = false;
  uint32_t tag = 0;
  int children = -1;
  Pairs pairs;
};

// Locates the entry, drains its attributes and releases it. The located entry is allocated for the
// caller, so it must be freed here; a missing code yields null and returns before that.
Decoded decode(const uint8_t *start, uint64_t size, uint64_t code) {
  Decoded d;
  DwarfAbbrevEntry *e = dwarf_abbrev_locate_entry(start, size, code);
  if (e == nullptr) return d;
  d.found = true;
  d.tag = e->tag;
  d.children = e->children;
  uint64_t a, f;
  while (dwarf_abbrev_entry_next_attribute(e, &a, &f)) d.pairs.push_back({a, f});
  EXPECT_EQ(0, dwarf_abbrev_entry_next_attribute(e, &a, &f)); /* exhausted stays exhausted */
  EXPECT_EQ(0u, a);
  free(e);
  return d;
}

// Reads the shared table while it is still being built, so a shape can be checked right after its
// code was handed out, without dwarf_abbrev_finish.
Decoded decode(uint64_t code) { return decode(dwarf_abbrev.section.ds_start, dwarf_section_size(&dwarf_abbrev.section), code); }

// The numbers are spelled out here so that the expected shapes do not lean on the constants of the
// code under test. FILE_ has its underscore because FILE is a type of the C library.
enum : uint64_t {
  SIB = 0x01, LOC = 0x02, NAME = 0x03, BYTE_SIZE = 0x0b, BIT_OFF = 0x0c, BIT_SIZE = 0x0d, STMT = 0x10, LOW = 0x11,
  HIGH = 0x12, LANG = 0x13, COMP_DIR = 0x1b, CONST = 0x1c, INLINE = 0x20, PRODUCER = 0x25, UPPER = 0x2f,
  ADDR_CLASS = 0x33, MEMBER_LOC = 0x38, FILE_ = 0x3a, LINE = 0x3b, DECL = 0x3c, ENC = 0x3e, EXT = 0x3f,
  FRAME = 0x40, TYPE = 0x49, RANGES = 0x55,
};
enum : uint64_t {
  F_ADDR = 0x01, F_BLOCK2 = 0x03, F_DATA2 = 0x05, F_DATA4 = 0x06, F_STRING = 0x08, F_BLOCK1 = 0x0a, F_DATA1 = 0x0b,
  F_FLAG = 0x0c, F_UDATA = 0x0f, F_REF4 = 0x13,
};

TEST(QuilDwarfAbbrev, ShapesOfTheEntryKinds) {
  struct Case {
    const char *what;
    // A callable and not a code, because the array is built before fresh() runs and because each
    // shape is requested twice, once to create it and once to find it again.
    std::function<uint64_t()> get;
    uint32_t tag;
    int children;
    Pairs pairs;
  } cases[] = {
      {"cu", [] { return dwarf_abbrev_get_compile_unit_entry(1, 1, 0); }, 0x11, 1,
       {{STMT, F_DATA4}, {PRODUCER, F_STRING}, {LANG, F_DATA2}, {NAME, F_STRING}, {COMP_DIR, F_STRING}}},
      {"subprogram", [] { return dwarf_abbrev_get_subprogram_entry(1, 1, 1, 1, 0, 1); }, 0x2e, 1,
       {{SIB, F_REF4}, {NAME, F_STRING}, {TYPE, F_REF4}, {EXT, F_FLAG}, {FILE_, F_UDATA}, {LINE, F_UDATA},
        {LOW, F_ADDR}, {HIGH, F_ADDR}, {FRAME, F_BLOCK1}, {INLINE, F_DATA1}}},
      {"inlined subprogram", [] { return dwarf_abbrev_get_subprogram_entry(0, 0, 0, 0, 1, 0); }, 0x2e, 0,
       {{NAME, F_STRING}, {FILE_, F_UDATA}, {LINE, F_UDATA}, {INLINE, F_DATA1}}},
      {"subroutine type", [] { return dwarf_abbrev_get_subroutine_type_entry(1, 1); }, 0x15, 1,
       {{SIB, F_REF4}, {TYPE, F_REF4}}},
      {"void subroutine type", [] { return dwarf_abbrev_get_subroutine_type_entry(0, 0); }, 0x15, 0, {}},
      {"bit-field base type", [] { return dwarf_abbrev_get_basic_type_entry(1); }, 0x24, 0,
       {{NAME, F_STRING}, {BYTE_SIZE, F_DATA1}, {ENC, F_DATA1}, {BIT_SIZE, F_DATA1}, {BIT_OFF, F_DATA1}}},
      {"const", [] { return dwarf_abbrev_get_const_type_entry(1); }, 0x26, 0, {{TYPE, F_REF4}}},
      {"const void", [] { return dwarf_abbrev_get_const_type_entry(0); }, 0x26, 0, {}},
      {"volatile", [] { return dwarf_abbrev_get_volatile_type_entry(1); }, 0x35, 0, {{TYPE, F_REF4}}},
      {"pointer", [] { return dwarf_abbrev_get_pointer_type_entry(1); }, 0x0f, 0,
       {{TYPE, F_REF4}, {BYTE_SIZE, F_DATA1}, {ADDR_CLASS, F_DATA1}}},
      {"array", [] { return dwarf_abbrev_get_array_type_entry(); }, 0x01, 1, {{SIB, F_REF4}, {TYPE, F_REF4}}},
      {"subrange", [] { return dwarf_abbrev_get_subrange_entry(); }, 0x21, 0, {{UPPER, F_DATA4}}},
      {"structure", [] { return dwarf_abbrev_get_structure_type_entry(1, 1, 4); }, 0x13, 1,
       {{SIB, F_REF4}, {NAME, F_STRING}, {BYTE_SIZE, F_DATA1}, {FILE_, F_DATA1}, {LINE, F_DATA2}}},
      {"union", [] { return dwarf_abbrev_get_union_type_entry(0, 0, 300); }, 0x17, 0,
       {{BYTE_SIZE, F_DATA2}, {FILE_, F_DATA1}, {LINE, F_DATA2}}},
      {"bit-field member", [] { return dwarf_abbrev_get_member_entry(1, 0); }, 0x0d, 0,
       {{NAME, F_STRING}, {TYPE, F_REF4}, {BYTE_SIZE, F_DATA1}, {BIT_SIZE, F_DATA1}, {BIT_OFF, F_DATA1},
        {MEMBER_LOC, F_BLOCK1}}},
      {"union member", [] { return dwarf_abbrev_get_member_entry(0, 1); }, 0x0d, 0, {{NAME, F_STRING}, {TYPE, F_REF4}}},
      {"typedef", [] { return dwarf_abbrev_get_typedef_entry(1); }, 0x16, 0,
       {{NAME, F_STRING}, {FILE_, F_DATA1}, {LINE, F_DATA2}, {TYPE, F_REF4}}},
      {"extern declaration", [] { return dwarf_abbrev_get_variable_entry(1, 1, 0); }, 0x34, 0,
       {{NAME, F_STRING}, {FILE_, F_DATA1}, {LINE, F_DATA2}, {TYPE, F_REF4}, {EXT, F_FLAG}, {DECL, F_FLAG}}},
      {"variable with one location", [] { return dwarf_abbrev_get_variable_entry(0, 0, 1); }, 0x34, 0,
       {{NAME, F_STRING}, {FILE_, F_DATA1}, {LINE, F_DATA2}, {TYPE, F_REF4}, {LOC, F_BLOCK2}}},
      {"variable with a list", [] { return dwarf_abbrev_get_variable_entry(1, 0, 3); }, 0x34, 0,
       {{NAME, F_STRING}, {FILE_, F_DATA1}, {LINE, F_DATA2}, {TYPE, F_REF4}, {EXT, F_FLAG}, {LOC, F_DATA4}}},
      /* A formal parameter never carries external or declaration. */
      {"parameter, one location", [] { return dwarf_abbrev_get_parameter_entry(1); }, 0x05, 0,
       {{NAME, F_STRING}, {FILE_, F_DATA1}, {LINE, F_DATA2}, {TYPE, F_REF4}, {LOC, F_BLOCK2}}},
      {"parameter, a list", [] { return dwarf_abbrev_get_parameter_entry(2); }, 0x05, 0,
       {{NAME, F_STRING}, {FILE_, F_DATA1}, {LINE, F_DATA2}, {TYPE, F_REF4}, {LOC, F_DATA4}}},
      {"parameter, none", [] { return dwarf_abbrev_get_parameter_entry(0); }, 0x05, 0,
       {{NAME, F_STRING}, {FILE_, F_DATA1}, {LINE, F_DATA2}, {TYPE, F_REF4}}},
      {"enumeration", [] { return dwarf_abbrev_get_enum_type_entry(1, 1); }, 0x04, 1,
       {{SIB, F_REF4}, {NAME, F_STRING}, {BYTE_SIZE, F_DATA1}, {FILE_, F_DATA1}, {LINE, F_DATA2}}},
      {"anonymous enumeration", [] { return dwarf_abbrev_get_enum_type_entry(0, 0); }, 0x04, 1,
       {{SIB, F_REF4}, {FILE_, F_DATA1}, {LINE, F_DATA2}}},
      {"enumerator", [] { return dwarf_abbrev_get_enumerator_entry(); }, 0x28, 0, {{NAME, F_STRING}, {CONST, F_DATA4}}},
      {"block", [] { return dwarf_abbrev_get_lexical_block_entry(1, 0, 1); }, 0x0b, 1,
       {{SIB, F_REF4}, {LOW, F_ADDR}, {HIGH, F_ADDR}}},
      {"inlined block", [] { return dwarf_abbrev_get_lexical_block_entry(0, 1, 0); }, 0x0b, 0, {}},
  };
  fresh();
  // Codes are handed out from 1 in order of first request, so the n-th row must get code n. Two
  // rows with the same shape would break this count, so a new row needs a shape of its own.
  uint64_t expected = 1;
  for (const Case &c : cases) {
    uint64_t code = c.get();
    EXPECT_EQ(expected++, code) << c.what; /* every shape here is new */
    Decoded d = decode(code);
    // Fatal, since the remaining comparisons say nothing about an entry that is missing.
    ASSERT_TRUE(d.found) << c.what;
    EXPECT_EQ(c.tag, d.tag) << c.what;
    EXPECT_EQ(c.children, d.children) << c.what;
    EXPECT_EQ(c.pairs, d.pairs) << c.what;
  }
  // After the first pass expected is one past the last code. A repeated request that added an
  // entry would return that number or a higher one.
  for (const Case &c : cases) EXPECT_GT(expected, c.get()) << c.what; /* asked again: nothing new */
  EXPECT_EQ(expected, dwarf_abbrev.nextCode);
}

TEST(QuilDwarfAbbrev, SameShapeSameCode) {
  fresh(DWARF_USE_AUTO);
  // The first argument adds the compilation directory and the last is the number of address
  // ranges. In this mode one range gives a low/high pair and two give a range list, so the
  // requests below differ in one attribute choice at a time.
  uint64_t first = dwarf_abbrev_get_compile_unit_entry(1, 0, 1);
  EXPECT_EQ(1u, first);
  uint64_t size = dwarf_section_size(&dwarf_abbrev.section);
  EXPECT_EQ(first, dwarf_abbrev_get_compile_unit_entry(1, 0, 1));
  // An equal code alone would not show that a duplicate had been appended, so the section size is
  // compared too.
  EXPECT_EQ(size, dwarf_section_size(&dwarf_abbrev.section)); /* grown once */
  EXPECT_EQ(2u, dwarf_abbrev_get_compile_unit_entry(0, 0, 1));
  EXPECT_EQ(3u, dwarf_abbrev_get_compile_unit_entry(1, 0, 2)); /* ranges instead of low/high */
  /* A new run numbers from 1 again, whatever the shape. */
  fresh();
  EXPECT_EQ(1u, dwarf_abbrev_get_enumerator_entry());
}

TEST(QuilDwarfAbbrev, EmptyTableIsOneZeroByte) {
  fresh();
  uint8_t *start = nullptr;
  uint64_t size = 0;
  // Hands the finished bytes to the caller, who frees them. Even with no entry requested there is
  // the zero code that ends the table.
  dwarf_abbrev_finish(&start, &size);
  ASSERT_EQ(1u, size);
  EXPECT_EQ(0, start[0]);
  free(start);
  // The exit happens in a child process, so the test itself goes on. The pattern is matched
  // against the child's stderr, with the parentheses escaped because they are special in a regular
  // expression.
  EXPECT_EXIT(dwarf_abbrev_get_array_type_entry(), testing::ExitedWithCode(1), "\\(1521\\)"); /* finished */
}

TEST(QuilDwarfAbbrev, CompoundSizeClasses) {
  // The sizes sit on both sides of each boundary: 255 still fits one byte and 256 takes two, 65535
  // fits two and 65536 takes four. Size 0 stands for an incomplete type and gives a declaration
  // flag in place of a size.
  struct Case {
    uint64_t size;
    uint64_t attribute, form;
  } cases[] = {
      {1, BYTE_SIZE, F_DATA1},      {255, BYTE_SIZE, F_DATA1},     {256, BYTE_SIZE, F_DATA2},
      {65535, BYTE_SIZE, F_DATA2},  {65536, BYTE_SIZE, F_DATA4},   {0xFFFFFFFF, BYTE_SIZE, F_DATA4},
      {0, DECL, F_FLAG},
  };
  for (const Case &c : cases) {
    // Starting afresh makes each request create its entry, and not find one left by the case
    // before.
    fresh();
    Decoded d = decode(dwarf_abbrev_get_structure_type_entry(0, 0, c.size));
    EXPECT_EQ((Pairs{{c.attribute, c.form}, {FILE_, F_DATA1}, {LINE, F_DATA2}}), d.pairs) << c.size;
  }
  fresh();
  testing::internal::CaptureStderr();
  // One more than four bytes can hold. The size is reported and then dropped, so the entry takes
  // the shape of a declaration.
  uint64_t big = dwarf_abbrev_get_union_type_entry(0, 1, 0x100000000ull);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("DWARF: cannot encode structure/union size > 4294967295")) << err;
  EXPECT_EQ((Pairs{{NAME, F_STRING}, {DECL, F_FLAG}, {FILE_, F_DATA1}, {LINE, F_DATA2}}), decode(big).pairs);
  // Getting the same code back shows that the oversized request and a size of 0 share one entry.
  EXPECT_EQ(big, dwarf_abbrev_get_union_type_entry(0, 1, 0)); /* the declaration's shape */
}

TEST(QuilDwarfAbbrev, ProgramCounterAttributes) {
  const Pairs none, lowHigh = {{LOW, F_ADDR}, {HIGH, F_ADDR}}, ranges = {{RANGES, F_DATA4}};
  // n is the number of address ranges. The unit and scope columns differ in NEVER mode, where a
  // unit gets no address attributes but a subprogram or block still gets its low/high pair. ALWAYS
  // takes a range list even for a single range, while AUTO does so from two on.
  struct Case {
    int mode;
    uint32_t n;
    Pairs unit, scope;
  } cases[] = {
      {DWARF_USE_NEVER, 0, none, lowHigh},     {DWARF_USE_NEVER, 1, none, lowHigh},
      {DWARF_USE_NEVER, 2, none, lowHigh},     {DWARF_USE_AUTO, 0, none, ranges},
      {DWARF_USE_AUTO, 1, lowHigh, lowHigh},   {DWARF_USE_AUTO, 2, ranges, ranges},
      {DWARF_USE_ALWAYS, 1, ranges, ranges},   {DWARF_USE_ALWAYS, 3, ranges, ranges},
  };
  const Pairs unitHead = {{STMT, F_DATA4}, {PRODUCER, F_STRING}, {LANG, F_DATA2}, {NAME, F_STRING}};
  const Pairs subHead = {{NAME, F_STRING}, {FILE_, F_UDATA}, {LINE, F_UDATA}};
  for (const Case &c : cases) {
    fresh(c.mode);
    Pairs unit = unitHead, sub = subHead, block;
    unit.insert(unit.end(), c.unit.begin(), c.unit.end());
    sub.insert(sub.end(), c.scope.begin(), c.scope.end());
    // The inline attribute comes after the address attributes, so it is added once those are in
    // place.
    sub.push_back({INLINE, F_DATA1});
    block = c.scope;
    EXPECT_EQ(unit, decode(dwarf_abbrev_get_compile_unit_entry(0, 0, c.n)).pairs) << c.mode << " " << c.n;
    if (c.n == 0) continue; /* a subprogram or block that is not inlined has a range */
    EXPECT_EQ(sub, decode(dwarf_abbrev_get_subprogram_entry(0, 0, 0, 0, 0, c.n)).pairs) << c.mode << " " << c.n;
    EXPECT_EQ(block, decode(dwarf_abbrev_get_lexical_block_entry(0, 0, c.n)).pairs) << c.mode << " " << c.n;
  }
}

// Runs the dump with both streams captured and returns stdout, with stderr going through err. Both
// captures have to be ended before the next call, because gtest allows one capture per stream at a
// time.
std::string dump(const std::vector<uint8_t> &bytes, std::string *err) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  dwarf_abbrev_dump(bytes.data(), bytes.size());
  *err = testing::internal::GetCapturedStderr();
  return testing::internal::GetCapturedStdout();
}

TEST(QuilDwarfAbbrev, Dump) {
  fresh();
  std::string err;
  // Multi-byte numbers carry seven bits a byte, lowest first. The attribute 0x81 0x40 is 1 + (0x40
  // << 7) = 0x2001, and the tag 0x80 0x81 0x01 is 0x80 + 0x4000 = 0x4080. The last entry's
  // children byte of 2 is neither yes nor no and prints as not known.
  const std::vector<uint8_t> table = {1, 0x11, 1, 0x03, 0x08, 0x10, 0x06, 0, 0,
                                      2, 0x34, 0, 0x81, 0x40, 0x0b, 0x3f, 0x02, 0, 0,  /* user attribute, unknown form */
                                      0, 3, 0x80, 0x81, 0x01, 2, 0, 0};               /* a zero code, an unknown tag */
  EXPECT_EQ("\n  Number TAG\n"
            "   1      DW_TAG_compile_unit       [has children]\n"
            "    DW_AT_name           DW_FORM_string\n"
            "    DW_AT_stmt_list      DW_FORM_data4\n"
            "   2      DW_TAG_variable           [no children]\n"
            "    ?? 0x00002001 (user-defined) DW_FORM_data1\n"
            "    DW_AT_external       ?? 0x00000002\n"
            "   3      ?? 0x00004080 (user-defined) [not known]\n",
            dump(table, &err));
  EXPECT_EQ("", err);
  // The entry lies behind the zero code, so the scan must step over that byte and not stop there.
  EXPECT_TRUE(decode(table.data(), table.size(), 3).found);
  EXPECT_FALSE(decode(table.data(), table.size(), 4).found);
  // Zero bytes occur in the table, but code 0 must not match as an entry.
  EXPECT_FALSE(decode(table.data(), table.size(), 0).found);
}

TEST(QuilDwarfAbbrev, TruncatedTables) {
  fresh();
  // Entry 1 takes bytes 0 to 6 and entry 2 bytes 7 to 13. The lengths below cut the second entry
  // at successive places, apart from length 1, which leaves nothing but the first code.
  const std::vector<uint8_t> whole = {1, 0x11, 0, 0x03, 0x08, 0, 0, 2, 0x24, 0, 0x0b, 0x0b, 0, 0};
  struct Case {
    size_t length;
    size_t lines; /* output lines after the heading */
  } cases[] = {
      {13, 4}, /* the last entry lacks its (0, 0) pair */
      {12, 4}, {11, 3}, /* ends inside a pair */
      {10, 3}, /* ends after the children byte */
      {9, 2},  /* ends before it */
      {8, 2},  {1, 0},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> t(whole.begin(), whole.begin() + c.length);
    // err is declared first, so it already exists when dump fills it in the initializer of out.
    std::string err, out = dump(t, &err);
    // Compared whole and not searched, so a warning printed twice would fail as well.
    EXPECT_EQ("WARNING: content of .dwarf_abbrev goes beyond the section limit.\n", err) << c.length;
    size_t lines = 0;
    for (char ch : out) lines += ch == '\n';
    // The heading contributes two newlines, an empty line and the column titles. At length 11 the
    // attribute has lost its form, so the dump ends with the line of entry 2.
    EXPECT_EQ(c.lines + 2, lines) << c.length << out;
    // Code 3 does not exist, which drives the search through the cut entry up to the limit.
    EXPECT_FALSE(decode(t.data(), t.size(), 3).found);
  }
  /* A ULEB128 code whose continuation runs off the end. */
  std::vector<uint8_t> cut = {0x81};
  std::string err;
  dump(cut, &err);
  EXPECT_NE("", err);
  EXPECT_FALSE(decode(cut.data(), cut.size(), 1).found);
  // The uncut table must pass without a warning, although it ends right after an entry with no
  // closing zero code.
  std::string out = dump(whole, &err);
  EXPECT_EQ("", err);
}

}  // namespace

namespace {

/* Tag, children byte and attribute pairs of an entry, or "none". */
std::string entryText(DwarfAbbrevEntry *e) {
  // An absent entry becomes text too, so two lookups that both find nothing compare equal. The
  // text also makes a mismatch readable in the failure output. The entry is freed here, so callers
  // must not use it afterwards.
  if (e == nullptr) return "none";
  std::string s = std::to_string(e->tag) + "/" + std::to_string(e->children);
  uint64_t a, f;
  while (dwarf_abbrev_entry_next_attribute(e, &a, &f)) s += " " + std::to_string(a) + ":" + std::to_string(f);
  free(e);
  return s;
}

/* The index answers every code as the scan from the unit's offset does:
** codes of the unit's own table, a code only a later table has, a code
** given twice (the first wins), absent codes and cut tables. */
TEST(QuilDwarfAbbrev, IndexAgreesWithTheScan) {
  fresh();
  const std::vector<uint8_t> whole = {1, 0x11, 1, 0x03, 0x08, 0, 0,   /* 1 compile unit */
                                      2, 0x24, 0, 0x0b, 0x0b, 0, 0,   /* 2 base type */
                                      2, 0x34, 0, 0, 0,               /* 2 again: never found */
                                      0,                              /* end of the unit's table */
                                      3, 0x0b, 1, 0, 0, 0,            /* 3 of the next table */
                                      1, 0x2e, 0, 0, 0};              /* 1 again, shadowed */
  // Takes each prefix from the empty one to the full 31 bytes, so every possible cut is tried.
  // Offset 20 is where the second table starts; from there code 1 is the entry with tag 0x2e,
  // which the compile unit shadows when starting from 0.
  for (size_t length = 0; length <= whole.size(); length++)
    for (size_t from : {(size_t)0, (size_t)20}) {
      // The lengths are unsigned, so length - from would wrap to a huge size. Equality is let
      // through and tests an index over zero bytes.
      if (from > length) continue;
      const uint8_t *t = whole.data() + from;
      DwarfAbbrevIndex *index = dwarf_abbrev_index_build(t, length - from);
      // Codes 0 and 4 are in none of the tables and check that both ways agree on absence as well.
      for (uint64_t code = 0; code <= 4; code++)
        EXPECT_EQ(entryText(dwarf_abbrev_locate_entry(t, length - from, code)),
                  entryText(dwarf_abbrev_index_locate(index, code)))
            << "length " << length << " from " << from << " code " << code;
      // Freed after the last lookup through it. The entries it returned were separate allocations,
      // which entryText has already released.
      dwarf_abbrev_index_free(index);
    }
}

}  // namespace
