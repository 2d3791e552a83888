// The symbolic debug file's writers: line records, the line sync of a
// store, structure descriptions by scope, and silence while closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cgtest.h"
#include "outfile.h"
#include "sdb.h"
#include "vector.h"

namespace {

class Sdb : public ::testing::Test {
 protected:
  char *buf = nullptr;
  size_t len = 0;
  OutFile out{};
  void SetUp() override {
    cgtest::freshModules();
    sdb_reset();
    lex_begin();
    out.fp = open_memstream(&buf, &len);
    gSdb.file = gCg.sdbFile = &out;
  }
  void TearDown() override {
    sdb_reset();
    gCg.sdbFile = nullptr;
    fclose(out.fp);
    free(buf);
    gLex.curFunc = nullptr;
  }
  std::string text() {
    fflush(out.fp);
    return std::string(buf, len);
  }
};

TEST_F(Sdb, LineRecords) {
  // Not a file on disk, so the name stays as given; the same line again
  // writes nothing, the next line its number alone, a new file both.
  sdb_line("nofile.c", 10);
  sdb_line("nofile.c", 10);
  sdb_line("nofile.c", 11);
  sdb_line("other.c", 11);
  EXPECT_EQ("\"10 nofile.c\n\"11\n\"11 other.c\n", text());
}

TEST_F(Sdb, SyncLine) {
  sdb_line("nofile.c", 10);
  struct { uint32_t cur, after; } cases[] = {{11, 10}, {12, 12}, {10, 10}};
  for (auto c : cases) {
    gLex.line = c.cur;
    EXPECT_EQ(c.cur, sdb_syncLine());
    EXPECT_EQ(c.after, gLex.line) << c.cur;
  }
}

TEST_F(Sdb, StructureDescribedByScope) {
  Type *st = typeNew(T_STRUCT);
  Symbol *tag = symAlloc();
  tag->s_realname = "pt";
  st->t_tag = tag;
  st->t_members = vec_new();
  auto described = [&](Symbol *fn, uint8_t level) {
    Symbol *v = symAlloc();
    v->s_type = st;
    v->s_level = level;
    gLex.curFunc = fn;
    size_t before = text().size();
    sdb_emitStruct(st, v);
    return text().find("[s S", before) != std::string::npos;
  };
  Symbol *f = symAlloc(), *g = symAlloc();
  // In f: level 3 first, then level 2 (outside it) again, level 3 not.
  EXPECT_TRUE(described(f, 3));
  EXPECT_TRUE(described(f, 2));
  EXPECT_FALSE(described(f, 3));
  EXPECT_TRUE(described(g, 2));
  // Once at file scope, never again.
  EXPECT_TRUE(described(nullptr, 1));
  EXPECT_FALSE(described(nullptr, 1));
  EXPECT_FALSE(described(f, 2));
}

// A referenced unsigned char global neither absolute nor in a register.
TEST_F(Sdb, GlobalRecord) {
  types_init();
  Symbol *x = symLookup("_x");
  x->s_type = gTypes.tUchar;
  x->s_storage = GLOBVAR;
  x->s_class = VAR;
  x->s_refcount = 1;
  x->s_filename = "nofile.c";
  x->s_line = 4;
  sdb_emitGlobal(x);
  EXPECT_EQ("\"4 nofile.c\n[v _x x `uc  1 e 1 0 ]\n", text());
  // A compiler-made record is not described.
  Symbol *y = symLookup("_y");
  y->s_type = gTypes.tUchar;
  y->s_storage = GLOBVAR;
  y->s_refcount = 1;
  y->s_flags |= SF_FAKE;
  sdb_emitGlobal(y);
  EXPECT_EQ(std::string::npos, text().find("_y"));
}

TEST_F(Sdb, ClosedWritesNothing) {
  gSdb.file = nullptr;
  sdb_line("nofile.c", 3);
  sdb_printf("x");
  sdb_emitHeader();
  EXPECT_EQ("", text());
}

}  // namespace
