// The SDB symbol model: the name index, the depth-first and scoped lookups,
// the type and address queries, the define table with the frame pointer
// constant, the global block and the dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "freecache.h"
#include "hash.h"
#include "lists.h"
#include "qlmachine.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qltarget.h"
#include "qltype.h"

namespace {

// An element's kind and its value.
typedef std::pair<uint32_t, uint64_t> El;

// Elements are listed from the base outwards, so the last one is the outermost: a base followed by
// TE_POINTER is a pointer to that base.
DebugType *ty(std::initializer_list<El> elems) {
  DebugType *t = type_new();
  for (const El &e : elems) type_add(t, e.first, "", e.second);
  return t;
}

const uint64_t INT2 = TYPE_BASIC(TB_SIGNED, 2);

void fresh() {
  quil_opt_reset();
  quil_model_reset();
  machine_reset();
  sdb_model_reset();
  type_reset();
}

/* A bare global block, without the target's typedefs. */
SdbSymbol *bareGlobal() {
  // The new module replaces whatever global block there is and becomes the current one as well, so
  // member counts and positions in the tests start from 0.
  fresh();
  sdb_model.global = sdb_model.current = sdb_new_symbol(sc_module, nullptr, nullptr);
  return sdb_model.global;
}

// The member is added before it is indexed. Modules and unnamed symbols are left out of the name
// index.
SdbSymbol *add(SdbSymbol *block, uint32_t sclass, const char *name, DebugType *t = nullptr, uint32_t line = 0) {
  SdbSymbol *s = sdb_new_symbol(sclass, name, block);
  s->sdb_var.va_type = t;
  s->sdb_line = line;
  sdb_add_member(block, s);
  if (name != nullptr && sclass != sc_module) sdb_index_add(block, s);
  return s;
}

// The first line is stored twice, as the symbol's own line and as the block's start. The scope
// searches need both the line span and the place among the parent's members.
SdbSymbol *blk(SdbSymbol *parent, uint32_t sclass, uint32_t first, uint32_t last, const char *name = nullptr) {
  SdbSymbol *b = add(parent, sclass, name, nullptr, first);
  b->sdb_block.bl_first_line = first;
  b->sdb_block.bl_last_line = last;
  return b;
}

// With the default file and line numbers the location is not tied to any source lines, and the
// dump prints it without a bracketed line range.
void loc(SdbSymbol *var, uint32_t kind, uint64_t value, const char *text = nullptr, uint32_t seg = 0, uint32_t first = 0,
         uint32_t last = 0, const char *file = "nofile") {
  SdbLocation l = {};
  l.lc_kind = kind;
  l.lc_value = value;
  l.lc_text = text;
  l.lc_seg = seg;
  l.lc_first_line = first;
  l.lc_last_line = last;
  l.lc_file = file;
  sdb_add_location(var, &l);
}

// The bucket is worked out from the last character to the first, four times the sum so far plus
// the character, modulo 47. For "count" the sums are 116, 574, 2413, 9763 and 39151. One leading
// "_" is dropped unless it is the whole name, so "count" and "_count" share a chain.
TEST(QuilSdb, NameBuckets) {
  EXPECT_EQ(sdb_name_bucket("count"), sdb_name_bucket("_count"));
  EXPECT_EQ(0u, sdb_name_bucket("count")); /* 39151 = 47 * 833 */
  EXPECT_EQ((uint32_t)'_' % 47, sdb_name_bucket("_"));
  EXPECT_EQ((95u + 4 * 120u) % 47, sdb_name_bucket("__x")); /* one "_" comes off */
  EXPECT_EQ((uint32_t)(-23 + 4 * 'a') % 47, sdb_name_bucket("\xE9" "a")); /* last character first, bytes signed */
  EXPECT_EQ((uint32_t)-23 % 47, sdb_name_bucket("\xE9"));

  SdbSymbol *g = bareGlobal();
  SdbSymbol *a = add(g, sc_extern, "count"), *b = add(g, sc_extern, "_count");
  EXPECT_EQ(a, sdb_index_chain(g, "count"));
  EXPECT_EQ(b, a->sdb_chain); /* appended at the end of the chain */
  // The path ends in "count", yet the marker is not chained behind the two symbols. It still takes
  // a place among the members, with index 2.
  SdbSymbol *f = sdb_add_filename(g, "/src/count", 4);
  EXPECT_EQ(3u, g->sdb_block.bl_count);
  EXPECT_EQ(2u, f->sdb_index);
  EXPECT_EQ(nullptr, b->sdb_chain); /* file markers stay out of the index */
}

// The local inside a function of a.c is found before the extern in b.c, because a block is
// searched to the bottom before its next neighbour.
TEST(QuilSdb, FindSymbolIsDepthFirst) {
  SdbSymbol *g = bareGlobal();
  SdbSymbol *m1 = blk(g, sc_module, 1, 20, "a.c");
  SdbSymbol *fn = blk(m1, sc_func, 3, 9);
  SdbSymbol *local = add(fn, sc_auto, "x");
  SdbSymbol *m2 = blk(g, sc_module, 1, 20, "b.c");
  SdbSymbol *ext = add(m2, sc_extern, "x");
  SdbSymbol *marker = sdb_add_filename(m2, "/src/b.c", 1);
  SdbSymbol *inMarker = add(marker, sc_extern, "y");
  EXPECT_EQ(local, sdb_find_symbol("x"));
  // Starts at the second member with one fewer to search, which passes over a.c and reaches the
  // extern.
  EXPECT_EQ(ext, sdb_find_symbol_in(g->sdb_block.bl_count - 1, g->sdb_block.bl_members + 1, "x"));
  EXPECT_EQ(inMarker, sdb_find_symbol("y")); /* file markers are searched inside */
  EXPECT_EQ(m2, sdb_find_symbol("b.c"));
  EXPECT_EQ(nullptr, sdb_find_symbol("z"));
}

// A scope is a block and a position, and the members before that position count as declared. In
// the function "T" is member 0 and the inner block member 1, which is why position 0 still sees
// the global type and position 1 sees the local.
TEST(QuilSdb, FindTypeFromAScope) {
  SdbSymbol *g = bareGlobal();
  SdbSymbol *gt = add(g, sc_typedef, "T");
  SdbSymbol *m = blk(g, sc_module, 1, 30, "a.c");
  SdbSymbol *ut = add(m, sc_typedef, "_U");
  SdbSymbol *fn = blk(m, sc_func, 5, 20);
  SdbSymbol *shadow = add(fn, sc_auto, "T", nullptr, 6); /* a local named like the type */
  SdbSymbol *inner = blk(fn, sc_block, 8, 12);
  SdbSymbol *lt = add(inner, sc_typedef, "L", nullptr, 9);
  add(inner, sc_auto, "x", nullptr, 10);

  EXPECT_EQ(ut, sdb_find_type("U", SdbScope{inner, 2})); /* "_" + name, found outwards */
  EXPECT_EQ(lt, sdb_find_type("L", SdbScope{inner, 2}));
  /* The local is the bucket's record; the backward search over the members
  ** before the position finds it only once it is declared. */
  EXPECT_EQ(shadow, sdb_find_type("T", SdbScope{fn, 1}));
  EXPECT_EQ(gt, sdb_find_type("T", SdbScope{fn, 0}));
  /* From the inner block the function is searched up to the block's own position. */
  EXPECT_EQ(shadow, sdb_find_type("T", SdbScope{inner, 0}));
  EXPECT_EQ(nullptr, sdb_find_type("Q", SdbScope{inner, 2}));

  SdbScope s = sdb_scope_at_line(m, 10);
  EXPECT_EQ(inner, s.block);
  EXPECT_EQ(1u, s.pos); /* "L" at line 9 only */
  s = sdb_scope_at_line(m, 15);
  EXPECT_EQ(fn, s.block);
  EXPECT_EQ(2u, s.pos);
  s = sdb_scope_at_line(m, 25);
  EXPECT_EQ(m, s.block);
  // The marker ties the path to the module. Without one, as for "/src/b.c", the scope has no
  // block.
  sdb_add_filename(m, "/src/a.c", 1);
  s = sdb_scope_of_file("/src/a.c", 10);
  EXPECT_EQ(inner, s.block);
  EXPECT_EQ(nullptr, sdb_scope_of_file("/src/b.c", 10).block);
}

// Position 3 takes in "_a", the nested block and "b", but not "c". The block is passed over
// without output, and the values after "=" are empty. The text is caught from stderr, as the
// function takes no stream.
TEST(QuilSdb, ScopeVariables) {
  fresh();
  const char *words[] = {"LFSROK"};
  ASSERT_TRUE(machine_select(words, 1));
  SdbSymbol *m = blk(sdb_model.global, sc_module, 1, 9, "a.c");
  add(m, sc_extern, "_a", ty({{TE_BASIC, INT2}, {TE_POINTER, 0}}));
  blk(m, sc_block, 2, 3);
  add(m, sc_auto, "b", ty({{TE_BASIC, TYPE_BASIC(TB_UNSIGNED, 1)}}));
  add(m, sc_auto, "c", ty({{TE_BASIC, INT2}}));
  testing::internal::CaptureStderr();
  sdb_print_scope_vars(SdbScope{m, 3});
  EXPECT_EQ("_a: `*i2 = ; b: `u1 = ; ", testing::internal::GetCapturedStderr());
}

// The outermost element decides, with a qualifier on top of it skipped: fn is a function, and a
// pointer to that function is not. Bit 0x40 means reentrant only on a function, so "plain" gives 0
// although it has the bit.
TEST(QuilSdb, TypeTests) {
  DebugType *fn = ty({{TE_BASIC, INT2}, {TE_FUNC, 0}, {TE_QUAL, 0x40}});
  DebugType *ptrFn = ty({{TE_BASIC, INT2}, {TE_FUNC, 0}, {TE_QUAL, 0x40}, {TE_POINTER, 0}});
  DebugType *plain = ty({{TE_BASIC, INT2}, {TE_QUAL, 0x40}});
  DebugType *bit = ty({{TE_BASIC, TYPE_BASIC(TB_BIT, 0)}, {TE_QUAL, 0x2}});
  DebugType *retPtr = ty({{TE_BASIC, INT2}, {TE_QUAL, 0x6}, {TE_POINTER, 0}, {TE_FUNC, 0}, {TE_QUAL, 0x40}});
  EXPECT_TRUE(isfunc(fn));
  EXPECT_FALSE(isfunc(ptrFn));
  EXPECT_FALSE(isfunc(nullptr));
  EXPECT_TRUE(isBitType(bit));
  EXPECT_FALSE(isBitType(plain));
  EXPECT_EQ(1, sdb_is_reentrant(fn));
  EXPECT_EQ(0, sdb_is_reentrant(ptrFn));
  EXPECT_EQ(0, sdb_is_reentrant(plain));
  EXPECT_EQ(1, sdb_is_reentrant(retPtr));
  EXPECT_TRUE(sdb_has_qualifier(plain, 0x40));
  EXPECT_FALSE(sdb_has_qualifier(retPtr, 0x42)); /* the bits below the pointer do not count */
  EXPECT_TRUE(sdb_has_qualifier(ty({{TE_BASIC, INT2}, {TE_QUAL, 0x6}}), 0x6));
  // All the bits asked for must be set; 0x2 alone does not satisfy 0x6.
  EXPECT_FALSE(sdb_has_qualifier(ty({{TE_BASIC, INT2}, {TE_QUAL, 0x2}}), 0x6));
  DebugType *sized = ty({{TE_BASIC, TYPE_BASIC(TB_BIT, 1)}, {TE_BASIC, TYPE_BASIC(TB_BIT, 0)}, {TE_BASIC, INT2}});
  EXPECT_TRUE(sdb_is_sized_bit(&sized->ty_elems[0]));
  EXPECT_FALSE(sdb_is_sized_bit(&sized->ty_elems[1]));
  EXPECT_FALSE(sdb_is_sized_bit(&sized->ty_elems[2]));
}

// Register locations are passed over: the static variable with a register and an absolute place
// gives 0x44, and one held in registers alone has no address. The class matters too, since
// sc_global gives none even with an absolute location.
TEST(QuilSdb, Addresses) {
  SdbSymbol *g = bareGlobal();
  struct Case {
    uint32_t sclass;
    std::initializer_list<std::pair<uint32_t, uint64_t>> locs;
    int found;
    uint64_t value;
  } cases[] = {
      {sc_extern, {{LOC_ABS, 0x20}}, 1, 0x20},
      {sc_reg, {{LOC_REG, 3}, {LOC_REG, 4}}, 0, 0},
      {sc_typedef, {}, 0, 0},
      {sc_static, {{LOC_REG, 3}, {LOC_ABS, 0x44}}, 1, 0x44},
      {sc_auto, {{LOC_STACK, 5}}, 1, 5},
      {sc_extern, {{LOC_SYMBOL, 0}}, 0, 0}, /* unresolved: no address */
      {sc_global, {{LOC_ABS, 0x20}}, 0, 0},
  };
  for (const Case &c : cases) {
    SdbSymbol *v = add(g, c.sclass, "v");
    for (const auto &l : c.locs) loc(v, l.first, l.second, nullptr, 2);
    uint64_t value = 0;
    uint32_t seg = 0;
    EXPECT_EQ(c.found, sdb_var_address(v, &value, &seg)) << c.sclass;
    // Value and segment mean something only when an address was found.
    if (c.found) {
      EXPECT_EQ(c.value, value);
      EXPECT_EQ(2u, seg);
    }
  }
  /* Serial numbers keep counting over every location made. */
  EXPECT_EQ(8u, sdb_model.serial);

  SdbSymbol *fvar = add(g, sc_extern, "_main", ty({{TE_BASIC, INT2}, {TE_FUNC, 0}}));
  loc(fvar, LOC_ABS, 0x100);
  SdbSymbol *fb = blk(g, sc_func, 1, 2);
  fb->sdb_block.bl_func = fvar;
  EXPECT_EQ(0x100u, sdb_func_address(fb));
  // The function's address is known from its variable, but no program symbol matches until one is
  // added to the model below. The failed search is not remembered.
  EXPECT_EQ(nullptr, sdb_func_symbol(fb));
  QuilSymbol rec = {};
  rec.sy_name = "_main";
  rec.sy_value = 0x100;
  QuilSymbol *qs = quil_add_symbol(rec);
  EXPECT_EQ(qs, sdb_func_symbol(fb));
}

// The first definition of a name stays, so the second "chip" changes nothing.
TEST(QuilSdb, Defines) {
  bareGlobal();
  EXPECT_EQ(8u, sdb_model.defines->size);
  EXPECT_FALSE(sdb_has_framptr());
  sdb_add_define("chip", "18ZQ01");
  sdb_add_define("chip", "18ZQ02");
  EXPECT_STREQ("18ZQ01", sdb_define("chip"));
  EXPECT_TRUE(sdb_is_defined("chip"));
  EXPECT_FALSE(sdb_is_defined("version"));
  EXPECT_EQ(nullptr, sdb_define("version"));
  EXPECT_EQ(hash_stringShiftAdd("chip") % 8, sdb_model.defines->hash("chip") % 8);

  // The text is read like a C integer constant: 0x for hexadecimal, a leading 0 for octal, and an
  // optional u, l or ll suffix. The whole text must fit the form and the value must fit 32 bits,
  // or the result is 0. So "08" fails on its digit, "12lL" on its mixed suffix and 4294967296 by
  // one.
  struct Case {
    const char *text;
    uint32_t value;
  } cases[] = {
      {"0x10", 16}, {"010", 8},         {"16", 16},          {"0XfF", 255},      {"12u", 12},       {"12UL", 12},
      {"7ll", 7},   {"0xFFFFFFFF", 0xFFFFFFFFu},             {"0", 0},           {"-1", 0},         {"08", 0},
      {"0x", 0},    {"4294967296", 0},  {"0x100000000", 0},  {"12lL", 0},        {"12 ", 0},        {"abc", 0},
      {"", 0},      {"99999999999999999999999", 0},
  };
  for (const Case &c : cases) {
    // The constant is worked out once per model, so a new model is needed for each text.
    bareGlobal();
    sdb_add_define("frameptr", c.text);
    // Tells whether the name is defined, not whether its text makes a number.
    EXPECT_TRUE(sdb_has_framptr());
    EXPECT_EQ(c.value, sdb_frameptr()) << c.text;
  }
  bareGlobal();
  sdb_add_define("frameptr", "0x10");
  EXPECT_EQ(16u, sdb_frameptr());
  // Even after the table is emptied and another value defined, the first result stands.
  hash_clear(sdb_model.defines);
  sdb_add_define("frameptr", "3");
  EXPECT_EQ(16u, sdb_frameptr()); /* computed once */
}

// Selecting the machine fills the global block with its 19 members. "ul" is found from position 0,
// so the typedefs of the global block do not depend on the position. Naming IEEE_FLT for the
// machine leaves floats at 3 bytes; they become 4 once the prefix is added, in either case of
// letters.
TEST(QuilSdb, GlobalBlockAndFloatSizes) {
  fresh();
  const char *words[] = {"IEEE_FLT", "LFSROK"};
  ASSERT_TRUE(machine_select(words, 2));
  SdbSymbol *g = sdb_model.global;
  ASSERT_NE(nullptr, g);
  EXPECT_EQ(g, sdb_model.current);
  EXPECT_EQ((uint32_t)sc_module, g->sdb_sclass);
  EXPECT_EQ(19u, g->sdb_block.bl_count);
  SdbSymbol *ul = sdb_find_type("ul", SdbScope{g, 0});
  ASSERT_NE(nullptr, ul);
  EXPECT_EQ((uint32_t)sc_typedef, ul->sdb_sclass);
  ASSERT_EQ(1u, ul->sdb_var.va_type->ty_cnt);
  EXPECT_EQ(TYPE_BASIC(TB_UNSIGNED, 4), type_last(ul->sdb_var.va_type)->te_value);
  EXPECT_STREQ("ul", type_last(ul->sdb_var.va_type)->te_text);
  EXPECT_EQ(3u, sdb_float_size()); /* a prefix counts once it is added */
  EXPECT_EQ(3u, sdb_double_size());
  EXPECT_TRUE(prefix_add("ieee_flt"));
  EXPECT_EQ(4u, sdb_float_size());
  EXPECT_TRUE(prefix_add("IEEE_DBL"));
  EXPECT_EQ(4u, sdb_double_size());
}

// The stream is closed before the buffer is read, since buf and len are settled only then. The
// copy is made by length, and the buffer is freed.
std::string dump() {
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  sdb_dump_to(fp);
  fclose(fp);
  std::string out(buf, len);
  free(buf);
  return out;
}

TEST(QuilSdb, DumpLayout) {
  fresh();
  const char *none[] = {"NOTREGPAR", "LFSROK"};
  ASSERT_TRUE(machine_select(none, 2)); /* NYX18: its qualifier names */
  // Replaces the block that machine_select filled, so the dump holds just what is built below.
  SdbSymbol *g = sdb_model.global = sdb_new_symbol(sc_module, nullptr, nullptr);

  SdbSymbol *m = blk(g, sc_module, 1, 20, "m.c");
  sdb_add_filename(m, "/src/m.c", 1);
  SdbSymbol *gv = add(m, sc_extern, "_g", ty({{TE_BASIC, INT2}, {TE_QUAL, 0x2}, {TE_POINTER, 0}}), 2);
  loc(gv, LOC_ABS, 0x20, nullptr, 1);
  SdbSymbol *mainv = add(m, sc_extern, "_main", ty({{TE_BASIC, TYPE_BASIC(TB_VOID, 2)}, {TE_FUNC, 0}}), 3);
  loc(mainv, LOC_ABS, 0x10, "_main", 1);
  SdbSymbol *fn = blk(m, sc_func, 3, 10);
  fn->sdb_block.bl_func = mainv;
  // The list and its count are kept in step by hand. Both ranges are locals of the test and have
  // to last until dump() is called.
  DiscreteRange r2 = {0x30, 0x3F, nullptr}, r1 = {0x10, 0x1F, &r2};
  fn->sdb_block.bl_ranges = &r1;
  fn->sdb_block.bl_nranges = 2;
  SdbSymbol *x = add(fn, sc_auto, "x", ty({{TE_BASIC, INT2}}), 4);
  // The first location has a text and prints as "x" with its lines; the second has none and prints
  // its value 4. A last line of 0 is printed as it is, "5-0".
  loc(x, LOC_STACK, 3, "x", 0, 3, 5, "/src/m.c");
  loc(x, LOC_STACK, 4, nullptr, 0, 5, 0, "/src/m.c");
  SdbSymbol *in = blk(fn, sc_block, 5, 7);
  in->sdb_faked = SDB_FAKED;
  SdbSymbol *st = add(in, sc_static, "_5", ty({{TE_BASIC, TYPE_BASIC(TB_UNSIGNED, 1)}}), 6);
  // The local name is printed before the location's text, so "F12" appears twice in the expected
  // line.
  st->sdb_var.va_local_name = "F12";
  loc(st, LOC_ABS, 0x40, "F12", 2);
  SdbSymbol *reg = add(in, sc_reg, "r", ty({{TE_BASIC, TYPE_BASIC(TB_BIT, 1)}, {TE_ARRAY, 4}}), 6);
  loc(reg, LOC_REG, 3);

  SdbSymbol *s = add(m, sc_struct, "S1", nullptr, 12);
  s->sdb_struct.st_cname = "pt";
  s->sdb_struct.st_count = 2;
  s->sdb_struct.st_members = (SdbMember *)mem_alloc(2 * sizeof(SdbMember));
  s->sdb_struct.st_members[0].sm_name = "x";
  s->sdb_struct.st_members[0].sm_type = ty({{TE_BASIC, TYPE_BASIC(TB_FLOAT, 3)}});
  // The member points back to its own structure. The type prints as "struct pt" without its
  // members, so the dump does not run in circles, and the missing member name prints as a dot.
  s->sdb_struct.st_members[1].sm_type = ty({{TE_STRUCT, (uint64_t)(uintptr_t)s}, {TE_POINTER, 0}});
  SdbSymbol *e = add(m, sc_enum, "E1", nullptr, 13);
  e->sdb_enum.en_cname = "color";
  e->sdb_enum.en_count = 2;
  e->sdb_enum.en_members = (SdbEnumerator *)mem_alloc(2 * sizeof(SdbEnumerator));
  e->sdb_enum.en_members[0] = SdbEnumerator{(char *)"red", 0};
  e->sdb_enum.en_members[1] = SdbEnumerator{(char *)"blue", -2};
  SdbSymbol *s2 = add(m, sc_struct, "S2", nullptr, 14);
  (void)s2;
  blk(g, sc_asmodule, 0, 0, "start.as");
  // The dump has no word for this class and prints its number instead.
  add(g, sc_line, nullptr);

  EXPECT_EQ("\n"
            "Global block:\n"
            "\n"
            "module: \"m.c\" 1-20\n"
            "{\n"
            "    filename: \"/src/m.c\"\n"
            "    extern: _g `*volatile i2 20[1] 2\n"
            "    extern: _main `(v2 _main 3\n"
            "    func: _main() 3-10 ranges: 0x10-0x1F 0x30-0x3F\n"
            "{\n"
            "        auto: x `i2 x[/src/m.c:3-5] 4[/src/m.c:5-0] 4\n"
            "        block: 5-7 (faked) ranges: None\n"
            "{\n"
            "            static: _5 `u1 F12 F12 6\n"
            "            reg: r `[4]b1 R3 6\n"
            "}\n"
            "}\n"
            "    struct: S1(pt) = { x `f3 . `*struct pt }\n"
            "    enum: E1(color) = { red=0 blue=-2 }\n"
            "    struct: S2 = { }\n"
            "}\n"
            "asmodule: \"start.as\" 0-0\n"
            "{\n"
            "}\n"
            "line: sclass?? = 8\n"
            "\n",
            dump());
}

// Types print from the outermost element to the base. The qualifier 0x200002 has two bits set and
// gives two words. An unknown base kind gives "Unknown type", while an unknown outer element gives
// the same words and the printing goes on to "i2". A null type prints nothing.
TEST(QuilSdb, CompactTypes) {
  fresh();
  const char *words[] = {"NYX12"};
  ASSERT_TRUE(machine_select(words, 1));
  SdbSymbol *en = sdb_new_symbol(sc_enum, "E3", nullptr);
  struct Case {
    DebugType *t;
    const char *text;
  } cases[] = {
      {ty({{TE_BASIC, TYPE_BASIC(TB_SIGNED, 4)}, {TE_QUAL, 0x400000}, {TE_POINTER, 2}}), "*const const i4"},
      {ty({{TE_BASIC, TYPE_BASIC(TB_UNSIGNED, 1)}, {TE_QUAL, 0x200002}}), "volatile eeprom u1"},
      {ty({{TE_ENUM, (uint64_t)(uintptr_t)en}, {TE_ARRAY, 2}}), "[2]enum E3"},
      {ty({{TE_BASIC, TYPE_BASIC(9, 1)}}), "Unknown type"},
      {ty({{TE_BASIC, INT2}, {42, 0}}), "Unknown typei2"},
      {nullptr, ""},
  };
  for (const Case &c : cases) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *fp = open_memstream(&buf, &len);
    sdb_print_type(fp, c.t);
    fclose(fp);
    EXPECT_EQ(std::string(c.text), std::string(buf, len));
    free(buf);
  }
}

}  // namespace
