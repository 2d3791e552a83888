// The QDB and SDB readers through the converter's library, and the two
// range passes over what they read: the regrouping by source file, function
// ranges across a psect split, block pieces, location pieces in the
// location-list modes, and an inlined function left without ranges.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hash.h"
#include "lists.h"
#include "qdb.h"
#include "qldwarf.h"
#include "qlmachine.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlqdb.h"
#include "qlranges.h"
#include "qlsdb.h"
#include "qlsdbread.h"
#include "qltype.h"
#include "set.h"

namespace {

// Has to be an absolute path, because copy() opens the fixtures after the test has moved to its
// scratch directory.
const std::string kFixtures = std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/quillon/";

class RangesTest : public ::testing::Test {
protected:
  // mkdtemp writes the directory's real name over the X's, so this must be a writable array.
  char dir[64] = "/tmp/qlrangesXXXXXX";
  // Stays empty until the working directory is saved, which tells TearDown() whether there is one
  // to return to.
  char old[4096] = {};

  // Writes to the current directory under the same name. It returns void because the ASSERT macros
  // leave a function with a plain return.
  void copy(const char *name) {
    std::string cmd = std::string(kFixtures) + name;
    FILE *in = fopen(cmd.c_str(), "r");
    ASSERT_NE(in, nullptr) << cmd;
    FILE *out = fopen(name, "w");
    ASSERT_NE(out, nullptr);
    // The character is kept in an int, so a byte of FF is not taken for the end of the file.
    for (int c; (c = getc(in)) != EOF;) putc(c, out);
    fclose(in);
    fclose(out);
  }

  /* Reads ranges.qdb (and so r.sdb) in a scratch directory. */
  void read(int loclists) {
    // The directory is made, the old one saved and the change done before any copying, since the
    // files are written and later opened by bare name.
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    copy("ranges.qdb");
    copy("r.sdb");
    quil_opt_reset();
    quil_model_reset();
    machine_reset();
    sdb_model_reset();
    sdb_read_reset();
    quil_qdb_reset();
    type_reset();
    dwarf_settings_reset();
    // Set after the DWARF reset, which would otherwise put the mode back to its default.
    dwarf_settings.useLoclists = loclists;
    set_add(quil_model.codeSpaces, (void *)(uintptr_t)0);
    set_add(quil_model.dataSpaces, (void *)(uintptr_t)1);
    FILE *fp = fopen("ranges.qdb", "r");
    ASSERT_NE(fp, nullptr);
    ASSERT_TRUE(process_qdb_segments(fp, "ranges.qdb"));
    fclose(fp);
  }

  // Runs even when a test stops at a failed ASSERT. It leaves the directory before removing it and
  // deletes both files first, as rmdir takes only an empty directory.
  void TearDown() override {
    if (old[0] != 0) {
      EXPECT_EQ(chdir(old), 0);
    }
    std::string d = dir;
    for (const char *f : {"/ranges.qdb", "/r.sdb"}) unlink((d + f).c_str());
    rmdir(dir);
  }

  // Compares the end of the name, because the names of the regrouped modules begin with the
  // scratch directory, which differs from run to run.
  SdbSymbol *module(const std::string &tail) {
    SdbSymbol *g = sdb_model.global;
    for (uint32_t i = 0; i < g->sdb_block.bl_count; i++) {
      SdbSymbol *m = g->sdb_block.bl_members[i];
      std::string n = m->sdb_name != nullptr ? m->sdb_name : "";
      // The length is tested first: for a shorter name the start position would wrap around and
      // compare would throw.
      if (n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) return m;
    }
    return nullptr;
  }

  // A function's block is recognised by its class and by the name of the variable it points to,
  // not by a name of its own. A null module gives null, so the result of module() can be passed
  // straight in.
  static SdbSymbol *funcBlock(SdbSymbol *mod, const char *name) {
    for (uint32_t i = 0; mod != nullptr && i < mod->sdb_block.bl_count; i++) {
      SdbSymbol *m = mod->sdb_block.bl_members[i];
      if (m->sdb_sclass == sc_func && strcmp(m->sdb_block.bl_func->sdb_name, name) == 0) return m;
    }
    return nullptr;
  }

  // Looks at direct members only and skips those without a name. Null is accepted here too.
  static SdbSymbol *member(SdbSymbol *block, const char *name) {
    for (uint32_t i = 0; block != nullptr && i < block->sdb_block.bl_count; i++) {
      SdbSymbol *m = block->sdb_block.bl_members[i];
      if (m->sdb_name != nullptr && strcmp(m->sdb_name, name) == 0) return m;
    }
    return nullptr;
  }

  // Prints the list in its own order, as hexadecimal pairs with the last address included.
  static std::string ranges(const SdbSymbol *b) {
    std::string s;
    char buf[32];
    for (const DiscreteRange *r = b->sdb_block.bl_ranges; r != nullptr; r = r->next) {
      snprintf(buf, sizeof buf, "%s%X-%X", s.empty() ? "" : " ", r->lo, r->hi);
      s += buf;
    }
    return s;
  }

  static std::string pieces(const SdbSymbol *v) {
    std::string s;
    char buf[48];
    for (uint32_t i = 0; i < sdb_location_count(v); i++) {
      const SdbLocation *l = sdb_location(v, i);
      // The + 1 leaves out the first character of the location's text, so the expected strings
      // begin with the bare name.
      snprintf(buf, sizeof buf, "%s%s:%X-%X", s.empty() ? "" : " ", sdb_location_text(l) + 1, l->lc_lo, l->lc_hi);
      s += buf;
    }
    return s;
  }

  /* As in the DWARF output: after the model is completed. */
  void passes() {
    // The order counts: data is mapped and line ends are settled first, then the modules are
    // regrouped by source file, and the ranges are worked out last on the new modules.
    map_data_list_to_segments();
    quil_complete_model();
    sdb_raise_all_files();
    sdb_calc_ranges();
  }
};

// Before the passes there is one module, named after the object. Afterwards it is gone and two
// modules named by full path stand in its place, with "t" moved to the header and "_sp" to the
// source file.
TEST_F(RangesTest, HeaderAndSourceBecomeTwoModules) {
  read(DWARF_USE_AUTO);
  ASSERT_NE(module("r.obj"), nullptr);
  passes();
  std::string abs = std::string(dir) + "/h.h";
  SdbSymbol *h = module("/h.h");
  SdbSymbol *c = module("/r.c");
  ASSERT_NE(h, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(abs, h->sdb_name);
  EXPECT_EQ(sc_module, h->sdb_sclass);
  EXPECT_EQ(sc_module, c->sdb_sclass);
  EXPECT_EQ(nullptr, module("r.obj"));
  EXPECT_NE(nullptr, member(h, "t"));
  EXPECT_EQ(nullptr, member(c, "t"));
  EXPECT_NE(nullptr, member(c, "_sp"));
  for (SdbSymbol *m : {h, c}) EXPECT_EQ(sdb_model.global, m->sdb_parent);
}

// _pm at 20-2F lies between the two parts of _sp. In the module's list 10-1F and 20-2F touch and
// become 10-2F, while 40-47 stays apart because nothing covers 30-3F.
TEST_F(RangesTest, SplitFunctionBlocksAndModule) {
  read(DWARF_USE_AUTO);
  passes();
  SdbSymbol *c = module("/r.c");
  SdbSymbol *sp = funcBlock(c, "_sp");
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ("10-1F 40-47", ranges(sp));
  EXPECT_EQ(2u, sp->sdb_block.bl_nranges);
  SdbSymbol *inner = nullptr;
  // The inner block has no name to search for, so it is found by its class.
  for (uint32_t i = 0; i < sp->sdb_block.bl_count; i++)
    if (sp->sdb_block.bl_members[i]->sdb_sclass == sc_block) inner = sp->sdb_block.bl_members[i];
  ASSERT_NE(inner, nullptr);
  /* Lines 3 to 7: from line 3's code to the first range's end, then from
  ** the second range's start to line 7's code. */
  EXPECT_EQ("10-1F 40-44", ranges(inner));
  EXPECT_EQ("20-2F", ranges(funcBlock(c, "_pm")));
  /* The module's list merges the touching ranges. */
  EXPECT_EQ("10-2F 40-47", ranges(c));
  EXPECT_EQ(2u, c->sdb_block.bl_nranges);
}

// Both variables begin in a register and move at address 28. The first piece therefore ends at 27,
// and the two together cover all of the function's range 20-2F.
TEST_F(RangesTest, LocationsSplitAtTheLineOfTheMove) {
  read(DWARF_USE_AUTO);
  passes();
  SdbSymbol *pm = funcBlock(module("/r.c"), "_pm");
  /* From the function's start to just before line 12's code, then to its end. */
  EXPECT_EQ("wreg:20-27 q:28-2F", pieces(member(pm, "q")));
  EXPECT_EQ("fsr0l:20-27 l:28-2F", pieces(member(pm, "l")));
}

// Without location lists a variable can have a single place, so the register piece is dropped. Its
// bounds stay 0-0, as no address range is worked out for it.
TEST_F(RangesTest, NeverModeKeepsTheFirstNonRegister) {
  read(DWARF_USE_NEVER);
  passes();
  SdbSymbol *pm = funcBlock(module("/r.c"), "_pm");
  EXPECT_EQ("l:0-0", pieces(member(pm, "l")));
  EXPECT_EQ("q:0-0", pieces(member(pm, "q")));
}

// The function is marked by a nonzero inline address and gets no range of its own. Its variable
// "z" keeps both locations and is given the same inline address.
TEST_F(RangesTest, InlinedFunctionGetsNoRanges) {
  read(DWARF_USE_AUTO);
  passes();
  SdbSymbol *in = funcBlock(module("/r.c"), "_in");
  ASSERT_NE(in, nullptr);
  EXPECT_NE(0u, in->sdb_block.bl_func->sdb_var.va_inline_addr);
  EXPECT_EQ("", ranges(in));
  SdbSymbol *z = member(in, "z");
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(2u, sdb_location_count(z));
  EXPECT_EQ(in->sdb_block.bl_func->sdb_var.va_inline_addr, z->sdb_var.va_inline_addr);
}

// Needs the files read but not the passes. A pair of letter and name that is not known gives -1,
// so 0 is a valid number.
TEST_F(RangesTest, AlmanacNumbering) {
  read(DWARF_USE_AUTO);
  EXPECT_EQ(0, sdb_almanac_number('m', "A"));
  EXPECT_EQ(5, sdb_almanac_number('m', "B"));
  EXPECT_EQ(6, sdb_almanac_number('m', "C"));
  EXPECT_EQ(-1, sdb_almanac_number('r', "A"));
}

// Done before the passes, which would remove the module's object name. The second request must
// return the same record and leave the number of global members unchanged.
TEST_F(RangesTest, ModuleReadOnce) {
  read(DWARF_USE_AUTO);
  SdbSymbol *first = module("r.obj");
  uint32_t n = sdb_model.global->sdb_block.bl_count;
  EXPECT_EQ(first, sdb_read_module("r.obj"));
  EXPECT_EQ(n, sdb_model.global->sdb_block.bl_count);
}

// The string runs from the outside in and the elements from the base out. "`*.2C*i" therefore
// gives i, then the inner pointer, then the qualifier C, then the outer pointer with value 2.
// "[3](uc" gives uc, function, array of 3.
TEST(SdbTypeString, BaseOutwards) {
  quil_opt_reset();
  quil_model_reset();
  machine_reset();
  sdb_model_reset();
  sdb_read_reset();
  const char *words[] = {"SMALL_MODEL"};
  ASSERT_TRUE(machine_select(words, 1));
  DebugType *t = sdb_parse_type("`*.2C*i");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(4u, t->ty_cnt);
  EXPECT_EQ((uint32_t)TE_BASIC, t->ty_elems[0].te_kind);
  EXPECT_EQ((uint32_t)TE_POINTER, t->ty_elems[1].te_kind);
  EXPECT_EQ(0u, t->ty_elems[1].te_value);
  EXPECT_EQ((uint32_t)TE_QUAL, t->ty_elems[2].te_kind);
  EXPECT_STREQ("C", t->ty_elems[2].te_text);
  EXPECT_EQ((uint32_t)TE_POINTER, t->ty_elems[3].te_kind);
  EXPECT_EQ(2u, t->ty_elems[3].te_value);
  EXPECT_STREQ("*.2", t->ty_elems[3].te_text);
  DebugType *a = sdb_parse_type("[3](uc");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(3u, a->ty_cnt);
  EXPECT_EQ((uint32_t)TE_FUNC, a->ty_elems[1].te_kind);
  EXPECT_EQ((uint32_t)TE_ARRAY, a->ty_elems[2].te_kind);
  EXPECT_EQ(3u, a->ty_elems[2].te_value);
  /* A tag not seen yet makes a forward record in the current block. */
  DebugType *s = sdb_parse_type("`S7");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ((uint32_t)TE_STRUCT, s->ty_elems[0].te_kind);
  EXPECT_EQ(sc_struct, type_record(&s->ty_elems[0])->sdb_sclass);
  EXPECT_EQ(sc_enum, type_record(&sdb_parse_type("E2")->ty_elems[0])->sdb_sclass);
  // An unknown word and a bare number are no types and give null.
  EXPECT_EQ(nullptr, sdb_parse_type("`nosuch"));
  EXPECT_EQ(nullptr, sdb_parse_type("`9"));
}

}  // namespace
