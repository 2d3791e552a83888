// The Corvane COFF writer's edge cases (names in place and in the string
// table, bit-variable structures, widths from -p, a .file without entries)
// and the reader on a written file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alert.h"
#include "msgcapture.h"
#include "qlbytes.h"
#include "qlcoff.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qlsdbread.h"
#include "qltype.h"
#include "set.h"
#include "vector.h"

namespace {

// Clears the global state that the writer and reader share, then sets up a small processor: code
// space 0, data space 1, number "18A1" and architecture "NYX18". The options are filled in after
// quil_opt_reset, which would otherwise undo them. The global module is the root that addModule
// hangs its modules on.
void freshModel(const char *proc = "NYX18ZQ01") {
  quil_opt_reset();
  quil_bytes_reset();
  quil_model_reset();
  sdb_model_reset();
  sdb_read_reset();
  set_add(quil_model.codeSpaces, (void *)(uintptr_t)0);
  set_add(quil_model.dataSpaces, (void *)(uintptr_t)1);
  quil_opt.procName = proc;
  quil_opt.procNames[0] = "18A1";
  quil_opt.procNames[1] = "NYX18";
  quil_opt.nProcNames = 2;
  sdb_model.global = sdb_new_symbol(sc_module, nullptr, nullptr);
}

// One 20-byte symbol table record. The raw bytes are kept because an auxiliary entry has a
// different layout, and the tests read its fields from there by offset.
struct Entry {
  std::string name;
  uint32_t value;
  int16_t scn;
  uint32_t type;
  uint8_t sclass, naux;
  std::vector<uint8_t> raw;
};

// Because auxiliary entries keep their place in syms, a position in it equals the symbol index
// stored in the file, and tag references can be compared with it directly.
struct Coff {
  std::vector<uint8_t> bytes;
  std::vector<Entry> syms; // auxiliary entries too, with sclass as read
  uint32_t strAt = 0;
};

// Assembles the value from single bytes, so the result does not depend on quil_bytes.bigEndian.
// The top byte is cast before the shift to keep it out of the sign bit of an int.
uint32_t u32(const std::vector<uint8_t> &b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24; }
uint16_t u16(const std::vector<uint8_t> &b, size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); }

// Completes the model, writes it to a temporary file and takes the result apart again. The checks
// are EXPECT and not ASSERT because gtest's fatal assertions need a function returning void.
Coff writeCoff() {
  quil_complete_model();
  FILE *fp = tmpfile();
  EXPECT_EQ(ccoff_write(fp, "t.cof"), 1);
  Coff c;
  fseek(fp, 0, SEEK_END);
  c.bytes.resize((size_t)ftell(fp));
  rewind(fp);
  EXPECT_EQ(fread(c.bytes.data(), 1, c.bytes.size(), fp), c.bytes.size());
  fclose(fp);
  // The file header holds the symbol table's offset at byte 8 and its entry count at byte 12. The
  // string table follows directly, so with 3 entries it starts 60 bytes after symptr.
  uint32_t symptr = u32(c.bytes, 8), nsyms = u32(c.bytes, 12);
  c.strAt = symptr + 20 * nsyms;
  for (uint32_t i = 0; i < nsyms; i++) {
    size_t at = symptr + 20 * i;
    Entry e;
    e.raw.assign(c.bytes.begin() + at, c.bytes.begin() + at + 20);
    // Eight characters stored in place have no NUL, so the buffer has room for one more. For an
    // auxiliary entry the decoded name and fields mean nothing; use raw there.
    char buf[9];
    e.name = ccoff_name(&c.bytes[at], &c.bytes[c.strAt], (uint32_t)(c.bytes.size() - c.strAt), buf);
    e.value = u32(c.bytes, at + 8);
    e.scn = (int16_t)u16(c.bytes, at + 12);
    e.type = u32(c.bytes, at + 14);
    e.sclass = c.bytes[at + 18];
    e.naux = c.bytes[at + 19];
    c.syms.push_back(e);
  }
  return c;
}

void addLabel(const char *file, const char *name, uint64_t value) {
  QuilSymbol s = {};
  s.sy_file = quil_add_file(file);
  s.sy_name = name;
  s.sy_value = value;
  quil_add_symbol(s);
}

SdbSymbol *addModule(const char *name) {
  SdbSymbol *m = sdb_new_symbol(sc_module, name, sdb_model.global);
  sdb_add_member(sdb_model.global, m);
  return m;
}

// Makes a variable with one absolute location and appends it to the block. For a bit variable addr
// is a bit address and size is 0, as the bit-variable test shows.
SdbSymbol *addVar(SdbSymbol *block, uint32_t sclass, const char *name, DebugType *t, uint64_t addr, uint64_t size) {
  SdbSymbol *v = sdb_new_symbol(sclass, name, block);
  v->sdb_var.va_type = t;
  v->sdb_var.va_size = size;
  SdbLocation loc = {};
  loc.lc_kind = LOC_ABS;
  loc.lc_value = addr;
  loc.lc_file = "nofile";
  sdb_add_location(v, &loc);
  sdb_add_member(block, v);
  return v;
}

// Starts a type chain with its basic element. Tests wrap it by further type_add calls, innermost
// first: a pointer to char is the basic type and then TE_POINTER.
DebugType *basic(uint32_t code, uint32_t size) {
  DebugType *t = type_new();
  type_add(t, TE_BASIC, "t", TYPE_BASIC(code, size));
  return t;
}

// Lists the main entries as name/class, stepping over the auxiliary entries by naux, so one string
// checks order, names and storage classes together.
std::string names(const Coff &c) {
  std::string out;
  for (size_t i = 0; i < c.syms.size(); i += 1 + c.syms[i].naux) out += c.syms[i].name + "/" + std::to_string(c.syms[i].sclass) + " ";
  return out;
}

TEST(Ccoff, NamesInPlaceAndInTheStringTable) {
  freshModel();
  addLabel("a.as", "abcdefgh", 1);
  addLabel("a.as", "abcdefghi", 2);
  addLabel("b.as", "abcdefghi", 3);
  Coff c = writeCoff();
  ASSERT_EQ(c.syms.size(), 3u);
  // Exactly 8 characters: in place, with no NUL after them.
  EXPECT_EQ(std::string(c.syms[0].raw.begin(), c.syms[0].raw.begin() + 8), "abcdefgh");
  EXPECT_EQ(c.syms[0].name, "abcdefgh");
  // Nine: an offset into the string table, one copy for both entries.
  EXPECT_EQ(u32(c.syms[1].raw, 0), 0u);
  // Offsets count from the start of the string table, whose first four bytes hold its size, so the
  // first string is at 4.
  EXPECT_EQ(u32(c.syms[1].raw, 4), 4u);
  EXPECT_EQ(u32(c.syms[2].raw, 4), 4u);
  EXPECT_EQ(c.syms[2].name, "abcdefghi");
  // Four size bytes, nine characters and a NUL make 14. A second copy of the name would make it
  // 24.
  EXPECT_EQ(u32(c.bytes, c.strAt), 4u + 10u);
  EXPECT_EQ(c.bytes.size(), c.strAt + 14u);
}

TEST(Ccoff, BitVariablesOfOneByteMakeOneStructure) {
  freshModel();
  SdbSymbol *m = addModule("m.c");
  sdb_add_filename(m, "/src/m.c", 1);
  // Bit addresses 0x61 and 0x63 are bits 1 and 3 of byte 0x0C, since 0x61 / 8 is 12. That byte is
  // the value expected for _bitvars1 below.
  addVar(m, sc_extern, "_b1", basic(TB_BIT, 0), 0x61, 0);
  addVar(m, sc_extern, "_b3", basic(TB_BIT, 0), 0x63, 0);
  Coff c = writeCoff();
  // With an auxiliary entry after each of them, the main entries sit at even indices: .u0 at 2,
  // the four bit-fields at 4 to 10, .eos at 12 and _bitvars1 at 14.
  EXPECT_EQ(names(c), ".file/103 .u0/10 -/18 _b1/18 -/18 _b3/18 .eos/102 _bitvars1/2 .eof/107 ");
  // Values and widths: pad 0+1, b1 at 1, pad 2+1, b3 at 3.
  const uint32_t at[4] = {4, 6, 8, 10}, value[4] = {0, 1, 2, 3};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(c.syms[at[k]].value, value[k]);
    EXPECT_EQ(c.syms[at[k]].type, 12u);
    EXPECT_EQ(c.syms[at[k]].scn, -2);
    // Bytes 6 and 7 of a field's auxiliary entry hold its width in bits.
    EXPECT_EQ(u16(c.syms[at[k] + 1].raw, 6), 1u);
  }
  const Entry &st = c.syms[14];
  EXPECT_EQ(st.value, 0x0Cu);
  EXPECT_EQ(st.type, 8u);
  EXPECT_EQ(st.scn, 1);
  EXPECT_EQ(u32(c.syms[15].raw, 0), 2u);   // the tag's index
  EXPECT_EQ(u32(c.syms[3].raw, 12), 13u);  // the tag's end: the .eos auxiliary entry
}

TEST(Ccoff, AFileWithoutEntriesLeavesNoTrace) {
  freshModel();
  SdbSymbol *m = addModule("m.c");
  sdb_add_filename(m, "/src/empty.h", 1);
  sdb_add_filename(m, "/src/m.c", 1);
  addVar(m, sc_extern, "_x", basic(TB_UNSIGNED, 1), 0x20, 1);
  Coff c = writeCoff();
  EXPECT_EQ(names(c), ".file/103 _x/2 .eof/107 ");
  // Its name went with it: the string table holds only the kept file's.
  std::string strings(c.bytes.begin() + c.strAt + 4, c.bytes.end());
  // Slashes become backslashes. The name goes to the string table although its eight characters
  // would fit in place as a symbol name. The NUL is appended by hand because building a
  // std::string from a literal drops it.
  EXPECT_EQ(strings, std::string("\\src\\m.c") + '\0');
}

TEST(Ccoff, TargetUnitsFromTheProcessorFields) {
  // The number is read as hexadecimal, and a null or empty one gives 0. With no usable
  // architecture the second character of the name decides: "18ZQ01" gives unit 1 and width 8,
  // while "NYX12A" gives unit 2 and width 0.
  struct Case {
    const char *name, *number, *arch;
    uint32_t romUnit, romWidth, ramWidth, proc;
  } cases[] = {
      {"NYX18ZQ01", "18A1", "NYX18", 1, 8, 8, 0x18A1},
      {"NYX18ZQ01", "18A1", nullptr, 2, 0, 8, 0x18A1}, // second character not "8"
      {"18ZQ01", nullptr, nullptr, 1, 8, 8, 0},
      {"NYX14A", "", "NYX14", 2, 14, 8, 0},
      {"NYX12A", "1", "NYX", 2, 0, 8, 1}, // a third field of 4 characters or fewer is none
  };
  for (const Case &c : cases) {
    // The results land in the global ccoff, so they must be checked before the next case
    // overwrites them.
    ccoff_target_units(c.name, c.number, c.arch);
    EXPECT_EQ(ccoff.romUnit, c.romUnit) << c.name;
    EXPECT_EQ(ccoff.romWidth, c.romWidth) << c.name;
    EXPECT_EQ(ccoff.ramWidth, c.ramWidth) << c.name;
    EXPECT_EQ(ccoff.procNum, c.proc) << c.name;
  }
}

TEST(Ccoff, TheOptionalHeaderCarriesTheWidths) {
  freshModel("NYX18ZQ01");
  // procNames[1] still holds "NYX18", but the count hides it, so the name's second character
  // decides and the ROM width comes out as 0.
  quil_opt.nProcNames = 1; // no third field
  // The output must stay little-endian whatever the flag says, hence the header checks below that
  // go byte by byte or through u16 and u32.
  quil_bytes.bigEndian = 1;
  Coff c = writeCoff();
  EXPECT_EQ(quil_bytes.bigEndian, 1); // restored after the write
  EXPECT_EQ(c.bytes[0], 0x40);
  EXPECT_EQ(c.bytes[1], 0x12);
  // The optional header is 18 bytes long and follows the 20-byte file header, so section headers
  // start at byte 38.
  EXPECT_EQ(u16(c.bytes, 16), 18u);
  EXPECT_EQ(u16(c.bytes, 20), 5000u);
  EXPECT_EQ(u32(c.bytes, 22), 23100u);
  EXPECT_EQ(u32(c.bytes, 26), 0x18A1u);
  EXPECT_EQ(u32(c.bytes, 30), 0u);
  EXPECT_EQ(u32(c.bytes, 34), 8u);
}

TEST(Ccoff, ReadBackGivesSegmentsAndSymbols) {
  freshModel();
  QuilSegment rec = {};
  rec.sg_index = 1;
  rec.sg_name = "code";
  rec.sg_addr = rec.sg_load = 0x100;
  rec.sg_size = 4;
  rec.sg_delta = 1;
  quil_add_segment(&rec);
  // The record is reused: size 4 and delta 1 carry over from "code", while index, name, addresses
  // and space are replaced.
  rec.sg_index = 2;
  rec.sg_name = "ram";
  rec.sg_addr = rec.sg_load = 0x20;
  rec.sg_space = 1;
  quil_add_segment(&rec);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  quil_add_data(0x100, 4, bytes, 0);
  // Runs after both segments and the data exist, since it matches one against the other.
  map_data_list_to_segments();
  addLabel("a.as", "start", 0x100);
  addLabel("a.as", "buffer", 0x20);
  Coff c = writeCoff();
  FILE *fp = tmpfile();
  fwrite(c.bytes.data(), 1, c.bytes.size(), fp);
  rewind(fp);
  // Emptied so that whatever is found afterwards can only come from the file.
  quil_model_reset();
  ASSERT_EQ(ccoff_read(fp, "t.cof"), 1);
  fclose(fp);
  // ABS, the bss section of "ram", the text section of the block.
  ASSERT_EQ(vec_size(quil_model.segments), 3u);
  // Segment indices start at 1. The numbering differs from the one written: "code" was 1 and comes
  // back as 3, behind ABS and "ram".
  EXPECT_EQ(quil_segment(1)->sg_name, std::string("ABS"));
  EXPECT_EQ(quil_segment(2)->sg_name, std::string("ram"));
  EXPECT_EQ(quil_segment(3)->sg_name, std::string("code"));
  EXPECT_EQ(quil_segment(3)->sg_addr, 0x100u);
  ASSERT_EQ(vec_size(quil_model.data), 1u);
  EXPECT_EQ(((QuilData *)vec_elementAt(quil_model.data, 0))->da_data[3], 4);
  EXPECT_EQ(vec_size(quil_model.symbols), 2u);
}

TEST(Ccoff, TypeWordsAndTagsBeforeTheirUse) {
  freshModel();
  SdbSymbol *m = addModule("m.c");
  sdb_add_filename(m, "/src/m.c", 1);
  DebugType *arr = basic(TB_SIGNED, 2);
  // The inner dimension is added first, so this pair builds int[2][3], 2 * 3 * 2 = 12 bytes.
  type_add(arr, TE_ARRAY, "3", 3);
  type_add(arr, TE_ARRAY, "2", 2);
  addVar(m, sc_extern, "_a", arr, 0x20, 12);
  DebugType *ptr = basic(TB_SIGNED, 1);
  type_add(ptr, TE_POINTER, "*", 0);
  addVar(m, sc_static, "_p", ptr, 0x30, 2);
  SdbSymbol *st = sdb_new_symbol(sc_struct, "S1", m);
  st->sdb_struct.st_size = 3;
  st->sdb_struct.st_cname = "pt";
  // Static because st_members points straight at the array, and the symbol stays in the global
  // model after the test returns.
  static SdbMember members[2] = {};
  members[0].sm_name = "x";
  members[0].sm_type = basic(TB_UNSIGNED, 1);
  members[0].sm_size = 1;
  members[1].sm_name = "f";
  members[1].sm_size = 1;
  members[1].sm_offset = 1;
  members[1].sm_bit_width = 3;
  members[1].sm_bit_offset = 2;
  st->sdb_struct.st_members = members;
  st->sdb_struct.st_count = 2;
  DebugType *sty = type_new();
  // The element's value is the address of the structure's symbol, which is how the variable's type
  // leads to its tag.
  type_add(sty, TE_STRUCT, "S1", (uint64_t)(uintptr_t)st);
  addVar(m, sc_extern, "_s", sty, 0x40, 3);
  Coff c = writeCoff();
  EXPECT_EQ(names(c), ".file/103 _a/2 _p/3 pt/10 x/8 f/18 .eos/102 _s/2 .eof/107 ");
  // int[2][3]: int, array, array; dimensions outermost first; 12 bytes.
  EXPECT_EQ(c.syms[2].type, 4u | 3u << 5 | 3u << 8);
  EXPECT_EQ(u16(c.syms[3].raw, 6), 12u);
  EXPECT_EQ(u16(c.syms[3].raw, 8), 2u);
  EXPECT_EQ(u16(c.syms[3].raw, 10), 3u);
  EXPECT_EQ(c.syms[4].type, 2u | 1u << 5); // pointer to char
  EXPECT_EQ(c.syms[4].naux, 0);
  // The tag comes before the variable that needs it, and the variable's
  // auxiliary entry names it; the bit-field's value counts bits.
  EXPECT_EQ(c.syms[8].value, 2u + 8u);
  EXPECT_EQ(u16(c.syms[9].raw, 6), 3u);
  EXPECT_EQ(c.syms[12].type, 8u);
  // Index 5 is the tag "pt": .file takes 0 and 1, _a takes 2 and 3, and _p, with no auxiliary
  // entry, takes 4.
  EXPECT_EQ(u32(c.syms[13].raw, 0), 5u);
  EXPECT_EQ(u16(c.syms[13].raw, 6), 3u);
  EXPECT_EQ(u32(c.syms[6].raw, 12), 11u); // tag end: the .eos auxiliary entry
}

TEST(Ccoff, RomWidth12FunctionsTakeTheirEntrySymbol) {
  freshModel("NYX12A");
  quil_opt.procNames[1] = "NYX12";
  SdbSymbol *m = addModule("m.c");
  sdb_add_filename(m, "/src/m.c", 1);
  DebugType *fn = basic(TB_VOID, 0);
  type_add(fn, TE_FUNC, "(", 0);
  addVar(m, sc_extern, "_f", fn, 0x100, 0);
  addVar(m, sc_extern, "_g", fn, 0x180, 0);
  // The label is "entry_" followed by the function's name "_f". Its address 0x200 replaces 0x100
  // in the written symbol, while _g has no such label and keeps 0x180.
  addLabel("m.as", "entry__f", 0x200);
  Coff c = writeCoff();
  EXPECT_EQ(c.syms[2].name, "_f");
  EXPECT_EQ(c.syms[2].value, 0x200u);
  EXPECT_EQ(c.syms[3].name, "_g");
  EXPECT_EQ(c.syms[3].value, 0x180u);
  EXPECT_EQ(u32(c.bytes, 30), 12u); // ROM width
}

TEST(Ccoff, ASectionKeepsAtMost65535LineEntries) {
  freshModel();
  // Captured messages are collected in a global list, so lines left by an earlier test are dropped
  // before the hook goes in.
  msgcapture::gLines.clear();
  alert_setOutputHook(msgcapture::capture);
  QuilSegment rec = {};
  rec.sg_index = 1;
  rec.sg_name = "code";
  rec.sg_addr = rec.sg_load = 1;
  rec.sg_size = 70000;
  rec.sg_delta = 1;
  quil_add_segment(&rec);
  std::vector<uint8_t> image(70000);
  quil_add_data(1, image.size(), image.data(), 0);
  map_data_list_to_segments();
  uint32_t f = quil_add_file("big.as");
  // One entry per address, 70000 in all, with line numbers cycling through 1 to 1000. That is 4465
  // more than a 16-bit count can hold.
  for (uint32_t i = 0; i < 70000; i++) {
    QuilLine l = {};
    l.ln_file = f;
    l.ln_seg = 1;
    l.ln_line = 1 + i % 1000;
    l.ln_addr = 1 + i;
    quil_add_line(l);
  }
  Coff c = writeCoff();
  alert_setOutputHook(nullptr);
  // ABS, then the text section of the block.
  EXPECT_EQ(u16(c.bytes, 38 + 40 + 34), 65535u);
  EXPECT_EQ(msgcapture::numbers(), std::vector<int>{2440});
  // The symbol table starts right after the entries written.
  EXPECT_EQ(u32(c.bytes, 8), u32(c.bytes, 38 + 40 + 28) + 16u * 65535u);
}

} // namespace
