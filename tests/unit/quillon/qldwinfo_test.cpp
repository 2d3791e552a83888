// The .debug_info writer: unit headers, the values of each entry kind in
// abbreviation order, the holes of forward type references, siblings,
// qualifier chains, the program-counter forms and the field limits.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lists.h"
#include "qlbytes.h"
#include "qldwarf.h"
#include "qldwinfo.h"
#include "qldwsmall.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "set.h"

namespace {

typedef std::vector<uint8_t> Bytes;

/* A fresh section with a version 2 unit of address size 2 opened in it. */
DwarfCompileUnitInfo *openUnit(int ranges = DWARF_USE_NEVER, uint8_t addrSize = 2) {
  quil_bytes_reset();
  dwarf_settings_reset();
  // This has to follow dwarf_settings_reset(), which would otherwise discard the mode the test
  // asked for.
  dwarf_settings.useRanges = ranges;
  dwarf_set_accessors(dwarf_accessor_table());
  dwarf_info_reset();
  dwarf_small_reset();
  dwarf_ranges_init(addrSize);
  dwarf_info_init();
  // The unit starts at section offset 0, so section offsets and unit offsets are the same number
  // in this unit. Its header takes 11 bytes, which puts the first entry at offset 11.
  return dwarf_info_start_compile_unit(2, 0, addrSize);
}

// Returns a copy of what has been written so far, so later entries do not change a result already
// taken.
Bytes bytes() { return Bytes(dwarf_info.section.ds_start, dwarf_info.section.ds_top); }
// The offset must not be larger than the section, or the iterator would lie outside the copy.
Bytes from(uint64_t offset) {
  Bytes b = bytes();
  return Bytes(b.begin() + (long)offset, b.end());
}
// The range is half open: the byte at b is not included.
Bytes slice(uint64_t a, uint64_t b) {
  Bytes all = bytes();
  return Bytes(all.begin() + (long)a, all.begin() + (long)b);
}
// Taken just before a start call, this is the offset at which the new entry will begin.
uint64_t size() { return dwarf_section_size(&dwarf_info.section); }
// Reads four bytes in the current byte order with no bounds check, so the caller must name an
// offset that has already been written.
uint64_t word(uint64_t offset) { return quil_get32(dwarf_info.section.ds_start + offset); }

TEST(QuilDwarfInfo, UnitHeader) {
  DwarfCompileUnitInfo *u = openUnit();
  // The fields are a 4-byte length, still zero while the unit is open, then a 2-byte version, a
  // 4-byte abbreviation offset and a 1-byte address size.
  EXPECT_EQ((Bytes{0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 2}), bytes());
  EXPECT_EXIT(dwarf_info_start_compile_unit(2, 0, 2), testing::ExitedWithCode(1), "\\(1521\\)"); /* still open */
  dwarf_info_finish_enumerator_entry(dwarf_info_start_enumerator_entry(u, 7, "A", -1));
  // The enumerator takes 7 bytes: its code, "A" with its zero, and a 4-byte value. The section is
  // then 11 + 7 = 18 bytes, and the unit length leaves out its own 4 bytes, which gives 14.
  EXPECT_EQ(14u, dwarf_info_finish_compile_unit(u));
  // Finishing the unit also stores that length over the zeros at the head of the unit.
  EXPECT_EQ(14u, word(0));
  DwarfCompileUnitInfo *v = dwarf_info_start_compile_unit(3, 0, 4);
  // The next unit starts right where the first one ends, at 4 + 14 = 18.
  EXPECT_EQ(18u, dwarf_info_compile_unit_offset(v));
  EXPECT_EQ((Bytes{0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4}), from(18));
  EXPECT_EQ((Bytes{7, 'A', 0, 0xFF, 0xFF, 0xFF, 0xFF}), slice(11, 18));
  // The reset is not followed by dwarf_info_init(), so the start below fails for a different
  // reason than the one above.
  dwarf_info_reset();
  EXPECT_EXIT(dwarf_info_start_compile_unit(2, 0, 2), testing::ExitedWithCode(1), "\\(1521\\)"); /* not initialised */
}

TEST(QuilDwarfInfo, ForwardTypeReferences) {
  DwarfCompileUnitInfo *u = openUnit();
  uint64_t v1 = size();
  // Type "T" does not exist yet, so its reference is written as four zero bytes and filled in once
  // the type is started.
  dwarf_info_finish_variable_entry(dwarf_info_start_variable_entry_no_location(u, 5, "a", 1, 2, "T", 1, 0));
  uint64_t v2 = size();
  dwarf_info_finish_variable_entry(dwarf_info_start_variable_entry_no_location(u, 5, "b", 1, 3, "T", 1, 0));
  dwarf_info_finish_variable_entry(dwarf_info_start_variable_entry_no_location(u, 6, "c", 1, 4, "Never", 0, 1));
  uint64_t t = size();
  DwarfInfoEntry *e = dwarf_info_start_basic_type_entry(u, 9, "int", "T", 2, 5, 0, 0);
  // The three variables take 11 bytes each, at 11, 22 and 33, so the type lands at 44. The
  // references at 17 and 28 must then both read 44.
  EXPECT_EQ(t, dwarf_info_finish_basic_type_entry(e)); /* its unit offset */
  /* name, file (1 byte), line (2 bytes), then the 4-byte reference. */
  EXPECT_EQ(t, word(v1 + 1 + 2 + 1 + 2));
  // Several references can wait for the same id, and all of those made to "T" are filled, not just
  // the latest.
  EXPECT_EQ(t, word(v2 + 1 + 2 + 1 + 2));
  EXPECT_EQ((Bytes{5, 'a', 0, 1, 2, 0}), slice(v1, v1 + 6));
  EXPECT_EQ(1, bytes()[v1 + 10]); /* external */
  uint64_t v3 = v2 + 11;
  EXPECT_EQ(0u, word(v3 + 6)); /* a type never started stays 0 */
  EXPECT_EQ((Bytes{9, 'i', 'n', 't', 0, 2, 5}), from(t));
  /* A later reference to a written type takes its offset at once. */
  uint64_t v4 = size();
  dwarf_info_finish_variable_entry(dwarf_info_start_variable_entry_no_location(u, 5, "d", 0, 0, "T", 0, 0));
  EXPECT_EQ(t, word(v4 + 6));
  EXPECT_EXIT(dwarf_info_start_basic_type_entry(u, 9, "int", "T", 2, 5, 0, 0), testing::ExitedWithCode(1),
              "\\(1521\\)"); /* registered twice */
}

TEST(QuilDwarfInfo, SiblingsPointPastTheChildren) {
  DwarfCompileUnitInfo *u = openUnit();
  uint64_t s = size();
  // The structure stays open while its members are written, and the sibling reference after its
  // code is a hole until the finish call knows where the members end.
  DwarfInfoEntry *st = dwarf_info_start_compound_type(u, 3, 1, "S", "S", 4, 1, 10);
  dwarf_info_finish_member_entry(dwarf_info_start_member_entry(u, 4, "x", "I", 0, 0, 0, 200, 0));
  // A null name is written as an empty string, and the last argument set to 1 leaves out the
  // location block that the first member has.
  dwarf_info_finish_member_entry(dwarf_info_start_member_entry(u, 5, nullptr, "I", 0, 0, 0, 0, 1));
  dwarf_info_finish_compound_type_entry(st, 1);
  uint64_t after = size();
  // With the structure at 11, the head takes 11 bytes, the members 11 and 6, and the closing zero
  // 1, so the sibling reference must read 40.
  EXPECT_EQ(after, word(s + 1)); /* just past the zero byte that ends the members */
  EXPECT_EQ(0, bytes()[after - 1]);
  Bytes b = from(s);
  Bytes head = {3, 0, 0, 0, 0, 'S', 0, 4, 1, 10, 0};
  // The block is 3 bytes long: opcode 0x23 and 200 as ULEB128, 0x48 + (1 << 7). The four zeros
  // before it are the reference to "I", a type this unit never starts.
  Bytes member = {4, 'x', 0, 0, 0, 0, 0, 0x03, 0x23, 0xC8, 0x01}; /* the location block of offset 200 */
  Bytes unionMember = {5, 0, 0, 0, 0, 0};                         /* empty name, no location */
  Bytes want = head;
  want.insert(want.end(), member.begin(), member.end());
  want.insert(want.end(), unionMember.begin(), unionMember.end());
  want.push_back(0);
  // The sibling value is stored with the same byte-order helper that word() reads with, instead of
  // being spelled out in the expected bytes.
  quil_put32(want.data() + 1, after);
  EXPECT_EQ(want, b);
  /* An array always has a sibling; its subrange is its child. */
  uint64_t a = size();
  DwarfInfoEntry *arr = dwarf_info_start_array_type_entry(u, 6, "A", "S");
  // The subrange is written between the array's start and finish, which is what places it ahead of
  // the array's sibling.
  dwarf_info_finish_subrange_entry(dwarf_info_start_subrange_entry(u, 7, 9));
  EXPECT_EQ(a, dwarf_info_finish_array_type_entry(arr));
  EXPECT_EQ(size(), word(a + 1));
  // The structure's id was registered when it was started, so the array finds its offset directly.
  EXPECT_EQ(s, word(a + 5)); /* the element type */
}

TEST(QuilDwarfInfo, QualifierChains) {
  DwarfCompileUnitInfo *u = openUnit();
  uint64_t i = size();
  dwarf_info_finish_basic_type_entry(dwarf_info_start_basic_type_entry(u, 1, "int", "int", 2, 5, 0, 0));
  uint64_t q = size();
  const uint64_t codes[] = {10, 11}; /* const, volatile: outermost first */
  DwarfInfoEntry *e = dwarf_info_start_qualified_type_entry(u, codes, 2, "cv int", "int");
  // The codes are given outermost first but written innermost first, as each entry refers to one
  // already written. The volatile entry is at q and refers to int; at 1 + 4 bytes an entry, the
  // const entry is at q + 5 and refers to q.
  uint64_t constAt = q + 5;
  EXPECT_EQ(constAt, dwarf_info_finish_qualified_type_entry(e)); /* the id names the const entry */
  Bytes want = {11, 0, 0, 0, 0, 10, 0, 0, 0, 0};
  quil_put32(want.data() + 1, i);
  quil_put32(want.data() + 6, q);
  EXPECT_EQ(want, from(q));
  uint64_t p = size();
  // The pointer names the chain's id and must reach the const entry. A reference to q would lose
  // the const.
  dwarf_info_finish_pointer_type_entry(dwarf_info_start_pointer_type_entry(u, 12, "p", "cv int", 2, 1));
  EXPECT_EQ(constAt, word(p + 1));
  /* A chain without a target: its innermost entry has no type. */
  const uint64_t one[] = {13};
  uint64_t c = size();
  // A null target leaves the reference out altogether, so the entry is a single code byte and not
  // a code with a zero reference.
  dwarf_info_finish_qualified_type_entry(dwarf_info_start_qualified_type_entry(u, one, 1, "const void", nullptr));
  EXPECT_EQ((Bytes{13}), from(c));
}

TEST(QuilDwarfInfo, CompileUnitEntries) {
  // The compilation directory is expected to be the process's own working directory, and only for
  // a source name that is not absolute.
  char cwd[4096];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  DiscreteRange r2 = {0x300, 0x3FF, nullptr}, r1 = {0x100, 0x1FF, &r2};
  struct Case {
    int mode;
    const char *name;
    uint32_t n;
    Bytes pc;
    bool compDir;
  } cases[] = {
      {DWARF_USE_NEVER, "/src/m.c", 1, {}, false},
      {DWARF_USE_NEVER, "m.c", 1, {}, true},
      {DWARF_USE_AUTO, "/m.c", 1, {0x00, 0x01, 0x00, 0x02}, false}, /* high_pc one past the range */
      {DWARF_USE_AUTO, "/m.c", 2, {0, 0, 0, 0}, false},              /* the offset of its list */
      {DWARF_USE_ALWAYS, "/m.c", 1, {0, 0, 0, 0}, false},
      {DWARF_USE_AUTO, "/m.c", 0, {}, false},
  };
  for (const Case &c : cases) {
    // Every row starts from an empty section and empty range lists, so the entry is at offset 11
    // and its first list at offset 0.
    DwarfCompileUnitInfo *u = openUnit(c.mode);
    // The count decides how many ranges are used, not the length of the chain: r1 links to r2 in
    // every row, including those that pass 1 or 0.
    DwarfInfoEntry *e = dwarf_info_start_compile_unit_entry(u, 1, 0x44, "P", 1, c.name, c.n, &r1);
    Bytes want = {1, 0x44, 0, 0, 0, 'P', 0, 1, 0};
    want.insert(want.end(), c.name, c.name + strlen(c.name) + 1);
    if (c.compDir) want.insert(want.end(), cwd, cwd + strlen(cwd) + 1);
    // Range ends are inclusive, so 0x100 to 0x1FF becomes the addresses 0x0100 and 0x0200, two
    // bytes each at address size 2. A list offset takes four bytes whatever the address size.
    want.insert(want.end(), c.pc.begin(), c.pc.end());
    EXPECT_EQ(want, from(11)) << c.mode << " " << c.name << " " << c.n;
    // The second argument says that the entry has children, so finishing it adds the zero byte
    // that ends them.
    dwarf_info_finish_compile_unit_entry(e, 1);
    EXPECT_EQ(0, bytes().back());
  }
}

TEST(QuilDwarfInfo, SubprogramsAndBlocks) {
  DiscreteRange r2 = {0x300, 0x3FF, nullptr}, r1 = {0x100, 0x1FF, &r2};
  struct Case {
    int mode;
    uint8_t inlineCode;
    uint32_t n;
    Bytes pc;
  } cases[] = {
      {DWARF_USE_NEVER, 0, 2, {0x00, 0x01, 0x00, 0x02}},
      {DWARF_USE_AUTO, 0, 1, {0x00, 0x01, 0x00, 0x02}},
      {DWARF_USE_AUTO, 0, 2, {0x0c, 0, 0, 0}}, /* after the 12-byte list written first */
      {DWARF_USE_ALWAYS, 1, 1, {}},             /* inlined: no address attributes */
  };
  for (const Case &c : cases) {
    DwarfCompileUnitInfo *u = openUnit(c.mode);
    // Only r2 is in this list, as its next pointer is null. It moves the subprogram's own list to
    // a nonzero offset, so a writer that stored a constant 0 would be caught.
    if (c.mode != DWARF_USE_NEVER) dwarf_ranges_add_list(&r2); /* 12 bytes ahead of this list */
    uint64_t s = size();
    DwarfInfoEntry *e = dwarf_info_start_subprogram_entry(u, 2, "f", nullptr, 1, 1, 300, 0, c.inlineCode, &r1, c.n, 0);
    Bytes want = {2, 'f', 0, 1, 1, 0xAC, 0x02};
    // Under "never" with two ranges the addresses come from the first range alone, 0x100 and
    // 0x200; the second range's end at 0x3FF plays no part.
    want.insert(want.end(), c.pc.begin(), c.pc.end());
    want.push_back(c.inlineCode);
    EXPECT_EQ(want, from(s)) << c.mode << " " << c.n;
    EXPECT_EQ(s, dwarf_info_finish_subprogram_entry(e, 0));
    SdbSymbol block = {};
    block.sdb_block.bl_ranges = &r1;
    /* (Under "never" a block of several ranges takes its lines' addresses; see below.) */
    block.sdb_block.bl_nranges = c.mode == DWARF_USE_NEVER ? 1 : c.n;
    uint64_t b = size();
    dwarf_info_finish_lexical_block(dwarf_info_start_lexical_block(u, 3, &block, 0, c.inlineCode), 0);
    Bytes blockWant = {3};
    // The subprogram's list of two ranges began at 0x0c and took 16 bytes, so the block's list
    // begins at 0x1c.
    if (c.pc.size() == 4 && c.pc[0] == 0x0c) blockWant.insert(blockWant.end(), {0x1c, 0, 0, 0}); /* after 16 more */
    else blockWant.insert(blockWant.end(), c.pc.begin(), c.pc.end());
    EXPECT_EQ(blockWant, from(b)) << c.mode << " " << c.n;
  }
  /* A frame base: length, DW_OP_addr and the frame pointer's address. */
  DwarfCompileUnitInfo *u = openUnit(DWARF_USE_NEVER);
  sdb_model_reset();
  // The frame base takes its address from this define, so it has to be in the model before the
  // entry is started.
  sdb_add_define("frameptr", "0x1234");
  uint64_t s = size();
  // The entry is left unfinished and "int" is never started in this unit, so both of its 4-byte
  // references are still zero in the bytes compared below.
  dwarf_info_start_subprogram_entry(u, 2, "g", "int", 0, 1, 1, 1, 0, &r1, 1, 1);
  EXPECT_EQ((Bytes{2, 0, 0, 0, 0, 'g', 0, 0, 0, 0, 0, 1, 1, 0x00, 0x01, 0x00, 0x02, 0x03, 0x03, 0x34, 0x12, 0}),
            from(s));
}

TEST(QuilDwarfInfo, LexicalBlockLinesUnderNever) {
  quil_opt_reset();
  quil_model_reset();
  set_add(quil_model.codeSpaces, (void *)(uintptr_t)0);
  set_add(quil_model.dataSpaces, (void *)(uintptr_t)1);
  // The file is added first because every line record stores its index.
  uint32_t f = quil_add_file("m.c");
  for (auto [no, addr] : std::vector<std::pair<uint64_t, uint64_t>>{{10, 0x100}, {20, 0x1C0}, {30, 0x280}}) {
    QuilLine l = {};
    l.ln_file = f;
    l.ln_line = no;
    l.ln_addr = addr;
    l.ln_kind = 2;
    quil_add_line(l);
  }
  // The model is completed only after all three lines are in it.
  quil_complete_model();
  DiscreteRange r2 = {0x280, 0x2FF, nullptr}, r1 = {0x100, 0x1FF, &r2};
  DwarfCompileUnitInfo *u = openUnit(DWARF_USE_NEVER);
  SdbSymbol block = {};
  block.sdb_block.bl_file = "m.c";
  block.sdb_block.bl_first_line = 10;
  block.sdb_block.bl_last_line = 30;
  block.sdb_block.bl_ranges = &r1;
  block.sdb_block.bl_nranges = 2;
  uint64_t b = size();
  dwarf_info_start_lexical_block(u, 3, &block, 0, 0);
  // Nothing is added to the last line's address, unlike an inclusive range end, which is written
  // one higher.
  EXPECT_EQ((Bytes{3, 0x00, 0x01, 0x80, 0x02}), from(b)); /* the lines' addresses as they are */
}

TEST(QuilDwarfInfo, VariablesWithLocations) {
  DwarfCompileUnitInfo *u = openUnit(DWARF_USE_NEVER, 2);
  // The last two arguments, 1 and 3, add two bytes to the entry. With zeros there, as in the
  // earlier tests, it ends after the size and encoding.
  dwarf_info_finish_basic_type_entry(dwarf_info_start_basic_type_entry(u, 1, "int", "int", 2, 5, 1, 3));
  EXPECT_EQ((Bytes{1, 'i', 'n', 't', 0, 2, 5, 1, 3}), from(11)); /* a bit-field base type */
  SdbLocation l = {};
  l.lc_kind = LOC_REG;
  l.lc_value = 5;
  uint64_t v = size();
  // The reference is 11, where "int" starts. No external byte follows it because the flag is 0;
  // next come the 2-byte block length and the opcode for register 5, 0x50 + 5.
  dwarf_info_start_variable_entry_single_location(u, 2, "r", 1, 2, "int", 0, &l);
  EXPECT_EQ((Bytes{2, 'r', 0, 1, 2, 0, 11, 0, 0, 0, 0x01, 0x00, 0x55}), from(v));
  v = size();
  // With several locations the entry holds a 4-byte offset, here 0x20, in place of a block. The
  // external flag is set this time and puts a 1 in front of it.
  dwarf_info_start_variable_entry_multiple_locations(u, 3, "m", 1, 2, "int", 1, 0x20);
  EXPECT_EQ((Bytes{3, 'm', 0, 1, 2, 0, 11, 0, 0, 0, 1, 0x20, 0, 0, 0}), from(v));
  v = size();
  dwarf_info_start_typedef_entry(u, 4, "T", 255, 65535, "int");
  EXPECT_EQ((Bytes{4, 'T', 0, 255, 0xFF, 0xFF, 11, 0, 0, 0}), from(v));
  v = size();
  dwarf_info_start_enum_type_entry(u, 5, "E", "E", 1, 1, 1);
  EXPECT_EQ((Bytes{5, 0, 0, 0, 0, 'E', 0, 1, 1, 1, 0}), from(v));
}

TEST(QuilDwarfInfo, FieldLimits) {
  // Files, sizes, bit sizes and bit offsets must fit one byte and lines two, so 256 and 65536 are
  // the first values refused.
  struct Case {
    const char *what;
    std::function<void(DwarfCompileUnitInfo *)> call;
  } cases[] = {
      {"file 256", [](DwarfCompileUnitInfo *u) { dwarf_info_start_variable_entry_no_location(u, 1, "v", 256, 1, "t", 0, 0); }},
      {"line 65536", [](DwarfCompileUnitInfo *u) { dwarf_info_start_typedef_entry(u, 1, "t", 1, 65536, nullptr); }},
      {"structure line", [](DwarfCompileUnitInfo *u) { dwarf_info_start_compound_type(u, 1, 0, "s", "s", 4, 1, 70000); }},
      {"enumeration size 256", [](DwarfCompileUnitInfo *u) { dwarf_info_start_enum_type_entry(u, 1, "e", "e", 256, 1, 1); }},
      {"enumeration file", [](DwarfCompileUnitInfo *u) { dwarf_info_start_enum_type_entry(u, 1, "e", "e", 1, 300, 1); }},
      {"bit-field size", [](DwarfCompileUnitInfo *u) { dwarf_info_start_member_entry(u, 1, "m", "t", 256, 3, 0, 0, 0); }},
      {"bit size", [](DwarfCompileUnitInfo *u) { dwarf_info_start_member_entry(u, 1, "m", "t", 2, 256, 0, 0, 0); }},
      {"bit offset", [](DwarfCompileUnitInfo *u) { dwarf_info_start_member_entry(u, 1, "m", "t", 2, 3, 256, 0, 0); }},
      {"another unit's entry", [](DwarfCompileUnitInfo *) {
         // A zeroed unit that was never started is not the open one, so an entry for it is refused
         // even though some unit is open.
         DwarfCompileUnitInfo other = {};
         dwarf_info_start_subrange_entry(&other, 1, 3);
       }},
  };
  for (const Case &c : cases) {
    // The unit is opened outside EXPECT_EXIT, so a failure in the setup cannot pass for the exit
    // the row expects.
    DwarfCompileUnitInfo *u = openUnit();
    EXPECT_EXIT(c.call(u), testing::ExitedWithCode(1), "\\(1521\\)") << c.what;
  }
  /* At the limits themselves nothing is refused. */
  DwarfCompileUnitInfo *u = openUnit();
  // These calls run in the test process itself, so a refusal here would end the whole test
  // program.
  dwarf_info_start_variable_entry_no_location(u, 1, "v", 255, 65535, "t", 0, 0);
  dwarf_info_start_member_entry(u, 1, "m", "t", 255, 255, 255, 0, 1);
  dwarf_info_start_enum_type_entry(u, 1, "e", "e", 255, 255, 65535);
}

}  // namespace
