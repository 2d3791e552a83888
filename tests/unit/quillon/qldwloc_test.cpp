// Location expressions and lists: the one-operation expressions, the
// .debug_loc lists, and their bounded decoding and dump.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qlbytes.h"
#include "qldwarf.h"
#include "qldwloc.h"
#include "qlsdb.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// This also resets the byte order, so a test that wants big-endian output must set the flag after
// calling it.
void fresh(uint8_t addrSize = 2) {
  quil_bytes_reset();
  dwarf_set_accessors(dwarf_accessor_table());
  dwarf_loc_reset();
  dwarf_loc_init(addrSize);
}

// lc_hi is the last address covered, not the one after it; the list writer adds one when it writes
// the end.
SdbLocation at(uint32_t kind, uint64_t value, uint32_t lo = 0, uint32_t hi = 0) {
  SdbLocation l = {};
  l.lc_kind = kind;
  l.lc_value = value;
  l.lc_lo = lo;
  l.lc_hi = hi;
  l.lc_file = "nofile";
  return l;
}

Bytes bytes(const DwarfSection &s) { return Bytes(s.ds_start, s.ds_top); }

TEST(QuilDwarfLoc, OneOperationBlocks) {
  // A block is a 2-byte length, an opcode and its operand. Registers up to 30 are part of the
  // opcode, 0x50 + n, and from 31 on the number follows regx as ULEB128. Stack offsets are
  // SLEB128: 64 needs the bytes C0 00, because a single byte 0x40 would have its sign bit set and
  // read as -64.
  struct Case {
    uint32_t kind;
    uint64_t value;
    uint8_t addrSize;
    int big;
    Bytes block;
  } cases[] = {
      {LOC_REG, 5, 2, 0, {0x01, 0x00, 0x55}},
      {LOC_REG, 5, 2, 1, {0x00, 0x01, 0x55}}, /* the length in output order */
      {LOC_REG, 0, 2, 0, {0x01, 0x00, 0x50}},
      {LOC_REG, 30, 2, 0, {0x01, 0x00, 0x6e}},
      {LOC_REG, 31, 2, 0, {0x02, 0x00, 0x90, 31}}, /* regx, not reg31 */
      {LOC_REG, 40, 2, 0, {0x02, 0x00, 0x90, 40}},
      {LOC_REG, 200, 2, 0, {0x03, 0x00, 0x90, 0xC8, 0x01}},
      {LOC_REG, 0x100000005ull, 2, 0, {0x01, 0x00, 0x55}}, /* the low 32 bits */
      {LOC_STACK, (uint64_t)-2, 2, 0, {0x02, 0x00, 0x91, 0x7E}},
      {LOC_STACK, 0xFFFFFFFEu, 2, 0, {0x02, 0x00, 0x91, 0x7E}}, /* 32 bits taken as signed */
      {LOC_STACK, 64, 2, 0, {0x03, 0x00, 0x91, 0xC0, 0x00}},
      {LOC_ABS, 0x1234, 2, 0, {0x03, 0x00, 0x03, 0x34, 0x12}},
      {LOC_ABS, 0x1234, 4, 1, {0x00, 0x05, 0x03, 0x00, 0x00, 0x12, 0x34}},
      {LOC_SYMBOL, 0x42, 1, 0, {0x02, 0x00, 0x03, 0x42}},
      {7, 0x42, 1, 0, {0x02, 0x00, 0x03, 0x42}},
  };
  for (const Case &c : cases) {
    fresh();
    // The order is set after fresh(), which would put it back. It affects the block length as well
    // as the address.
    quil_bytes.bigEndian = c.big;
    SdbLocation l = at(c.kind, c.value);
    DwarfSection s{};
    dwarf_section_init(&s, 64, 20);
    // The returned size includes the two length bytes, so the block for register 5 returns 3
    // although its expression is one byte.
    EXPECT_EQ(c.block.size(), dwarf_loc_put_block2_location(&s, &l, c.addrSize)) << c.kind << " " << c.value;
    EXPECT_EQ(c.block, bytes(s)) << c.kind << " " << c.value;
    dwarf_section_release(&s);
  }
  // A section that never went through dwarf_section_init is refused.
  DwarfSection never{};
  SdbLocation l = at(LOC_REG, 1);
  EXPECT_EXIT(dwarf_loc_put_block2_location(&never, &l, 2), testing::ExitedWithCode(1), "\\(1521\\)");
}

// Empties the symbol model and gives it one variable with the locations in the order passed, which
// is also the order of the entries in the list written from it.
SdbSymbol *variable(const std::vector<SdbLocation> &locs) {
  sdb_model_reset();
  SdbSymbol *v = sdb_new_symbol(sc_auto, "v", nullptr);
  for (const SdbLocation &l : locs) sdb_add_location(v, &l);
  return v;
}

TEST(QuilDwarfLoc, Lists) {
  fresh(2);
  SdbSymbol *v = variable({at(LOC_REG, 5, 0x10, 0x1F), at(LOC_STACK, (uint64_t)-2, 0x30, 0x3F)});
  EXPECT_EQ(0u, dwarf_loc_add_location_list(v));
  // Every entry is a begin address, an end one past lc_hi, a 2-byte length and the expression;
  // 0x1F is therefore written as 0x20. Two zero addresses end the list.
  Bytes want = {0xFF, 0xFF, 0x00, 0x00,                          /* base address selection */
                0x10, 0x00, 0x20, 0x00, 0x01, 0x00, 0x55,        /* [0x10, 0x20) reg5 */
                0x30, 0x00, 0x40, 0x00, 0x02, 0x00, 0x91, 0x7E,  /* [0x30, 0x40) fbreg -2 */
                0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(want, bytes(dwarf_loc.section));
  /* A second list follows the first; its offset is where it starts. */
  SdbSymbol *w = variable({at(LOC_ABS, 0x0102, 0x100, 0x1FF)});
  // The first list takes 4 + 7 + 8 + 4 = 23 bytes, so the second starts at 23.
  EXPECT_EQ(want.size(), dwarf_loc_add_location_list(w));
  Bytes second = {0xFF, 0xFF, 0, 0, 0x00, 0x01, 0x00, 0x02, 0x03, 0x00, 0x03, 0x02, 0x01, 0, 0, 0, 0};
  Bytes all = want;
  all.insert(all.end(), second.begin(), second.end());
  EXPECT_EQ(all, bytes(dwarf_loc.section));

  fresh(8);
  EXPECT_EQ(0u, dwarf_loc_add_location_list(variable({at(LOC_REG, 1, 0x10, 0x1F)})));
  Bytes b = bytes(dwarf_loc.section);
  // At address size 8, the base selection and the end marker take 16 bytes each, and the one entry
  // takes 16 for its addresses and 3 for its block.
  ASSERT_EQ(16u + 16 + 3 + 16, b.size());
  EXPECT_EQ(Bytes(8, 0xFF), Bytes(b.begin(), b.begin() + 8));
  EXPECT_EQ(Bytes(8, 0x00), Bytes(b.begin() + 8, b.begin() + 16));
  // The entry's end address comes after the 16-byte base selection and the 8-byte begin address.
  EXPECT_EQ(0x20u, quil_get64(b.data() + 24));

  dwarf_loc_reset();
  EXPECT_EXIT(dwarf_loc_add_location_list(v), testing::ExitedWithCode(1), "\\(1521\\)");
}

struct Read {
  std::string name;
  int hasOperand;
  std::string text; /* operand as printed */
};

Read readLocation(const Bytes &e, uint8_t addrSize) {
  char name[129], format[16], text[64];
  // Starting at -1 shows that the reader sets the flag itself, also for operations without an
  // operand and for an empty expression.
  int has = -1;
  uint64_t value = 7;
  dwarf_loc_read_location(e.data(), e.size(), addrSize, name, sizeof name, &has, format, sizeof format, &value);
  // The reader picks the format that suits the operation, and the value is printed with it in a
  // second step. An operand that was cut short comes out as "(unknown)".
  dwarf_loc_format_operand(text, sizeof text, format, value);
  return {name, has, has ? text : ""};
}

TEST(QuilDwarfLoc, ReadingOperations) {
  // Operand bytes are read in output order: 01 02 03 04 gives 0x04030201 = 67305985. Each row
  // whose operand lacks a byte still reports that there is one, but with no value. For bregx the
  // register number becomes part of the name and the offset is the operand, so a cut register
  // number leaves the bare name.
  struct Case {
    Bytes expr;
    uint8_t addrSize;
    const char *name;
    int has;
    const char *text;
  } cases[] = {
      {{}, 2, "", 0, ""},
      {{0x55}, 2, "DW_OP_reg5", 0, ""},
      {{0x96}, 2, "DW_OP_nop", 0, ""},
      {{0x03, 0x34, 0x12}, 2, "DW_OP_addr", 1, "0x1234"},
      {{0x03, 0x34, 0x12}, 4, "DW_OP_addr", 1, "(unknown)"},
      {{0x08, 0xFF}, 2, "DW_OP_const1u", 1, "255"},
      {{0x09, 0xFF}, 2, "DW_OP_const1s", 1, "255"}, /* fixed operands are read unsigned */
      {{0x0b, 0x02, 0x01}, 2, "DW_OP_const2s", 1, "258"},
      {{0x0c, 0x01, 0x02}, 2, "DW_OP_const4u", 1, "(unknown)"},
      {{0x0c, 0x01, 0x02, 0x03, 0x04}, 2, "DW_OP_const4u", 1, "67305985"},
      {{0x0e, 1, 0, 0, 0, 0, 0, 0, 0}, 2, "DW_OP_const8u", 1, "0x1"},
      {{0x0f, 1, 0, 0, 0, 0, 0, 0}, 2, "DW_OP_const8s", 1, "(unknown)"},
      {{0x28, 0x02}, 2, "DW_OP_bra", 1, "(unknown)"},
      {{0x10, 0xE5, 0x8E, 0x26}, 2, "DW_OP_constu", 1, "624485"},
      {{0x10, 0xE5, 0x8E}, 2, "DW_OP_constu", 1, "(unknown)"}, /* the ULEB128 runs off the end */
      {{0x90, 40}, 2, "DW_OP_regx", 1, "40"},
      {{0x91, 0x7E}, 2, "DW_OP_fbreg", 1, "-2"},
      {{0x91}, 2, "DW_OP_fbreg", 1, "(unknown)"},
      {{0x75, 0x7F}, 2, "DW_OP_breg5", 1, "-1"},
      {{0x92, 0x05, 0x7E}, 2, "DW_OP_bregx5", 1, "-2"},
      {{0x92, 0x05}, 2, "DW_OP_bregx5", 1, "(unknown)"},
      {{0x92, 0x85}, 2, "DW_OP_bregx", 1, "(unknown)"},
      {{0x23, 0x10}, 2, "DW_OP_plus_uconst", 1, "16"},
      {{0xE0}, 2, "?? 0x000000E0 (user-defined)", 0, ""},
  };
  fresh();
  for (const Case &c : cases) {
    Read r = readLocation(c.expr, c.addrSize);
    EXPECT_EQ(c.name, r.name) << c.name;
    EXPECT_EQ(c.has, r.hasOperand) << c.name;
    EXPECT_EQ(c.text, r.text) << c.name;
  }
}

// The dump goes to standard output, so it is captured and returned as a string.
std::string dump(const Bytes &b, uint8_t addrSize) {
  testing::internal::CaptureStdout();
  dwarf_loc_dump(b.data(), b.size(), addrSize);
  return testing::internal::GetCapturedStdout();
}

TEST(QuilDwarfLoc, Dump) {
  fresh(2);
  dwarf_loc_add_location_list(variable({at(LOC_REG, 5, 0x10, 0x1F), at(LOC_STACK, (uint64_t)-2, 0x30, 0x3F)}));
  dwarf_loc_add_location_list(variable({at(LOC_ABS, 0x0102, 0x40, 0x41)}));
  Bytes b = bytes(dwarf_loc.section);
  // The second list's offset prints as 00000017, the 23 bytes the first list takes. The offset
  // stands only on a list's first line.
  const std::string whole =
      "   Offset   Begin    End      Expression\n"
      "  00000000 0000ffff 00000000 (base address)\n"
      "           00000010 00000020 (DW_OP_reg5)\n"
      "           00000030 00000040 (DW_OP_fbreg: -2)\n"
      "           <End of list>\n"
      "  00000017 0000ffff 00000000 (base address)\n"
      "           00000040 00000042 (DW_OP_addr: 0x102)\n"
      "           <End of list>\n";
  EXPECT_EQ(whole, dump(b, 2));
  /* Cut inside the second list's expression, inside its length, and
     inside an entry's addresses. */
  EXPECT_EQ(whole.substr(0, whole.find("(DW_OP_addr")) + "(DW_OP_addr: (unknown))\n",
            dump(Bytes(b.begin(), b.end() - 5), 2));
  // The section has 40 bytes and this leaves 32, one byte short of the full length field at 31.
  // The addresses are printed, but no expression and no end of list.
  EXPECT_EQ(whole.substr(0, whole.find(" (DW_OP_addr")) + "\n", dump(Bytes(b.begin(), b.end() - 8), 2));
  // Of the entry's four address bytes, starting at 27, only two are left, so the dump stops right
  // after the base address line.
  EXPECT_EQ(whole.substr(0, whole.find("           00000040")), dump(Bytes(b.begin(), b.end() - 11), 2));
  /* The three-byte expression of a const4u with two operand bytes. */
  Bytes odd = {0x10, 0x00, 0x20, 0x00, 0x03, 0x00, 0x0c, 0x01, 0x02, 0, 0, 0, 0};
  EXPECT_EQ("   Offset   Begin    End      Expression\n"
            "  00000000 00000010 00000020 (DW_OP_const4u: (unknown))\n"
            "           <End of list>\n",
            dump(odd, 2));
}

}  // namespace
