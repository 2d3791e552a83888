// Data output services: position directives (file names the assembler's
// strings cannot hold, the output file itself, unchanged lines) and the
// floating constant table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "cgtest.h"
#include "main.h"
#include "outfile.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

class DataOut : public ::testing::Test {
 protected:
  OutFile of{};
  void SetUp() override {
    cgtest::freshModules();
    symdata_reset();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    of.fp = tmpfile();
    gCg.out = &of;
  }
  void TearDown() override {
    gCg.out = nullptr;
    fclose(of.fp);
  }
  std::string written() {
    std::string s;
    fflush(of.fp);
    rewind(of.fp);
    int c;
    while ((c = getc(of.fp)) != EOF) s += (char)c;
    rewind(of.fp);
    if (ftruncate(fileno(of.fp), 0) != 0) ADD_FAILURE();
    return s;
  }
};

TEST_F(DataOut, PositionDirectives) {
  gCg.outName = stringcache_add("out.as");
  struct {
    int32_t line;
    const char *file;
    int force;
    const char *want;
  } cases[] = {
      {3, "a.c", 0, "\tfile\t\"a.c\"\n\tline\t3\n"},
      {3, "a.c", 0, ""},                              /* nothing changed */
      {4, "a.c", 0, "\tline\t4\n"},
      {4, "a.c", 1, "\tfile\t\"a.c\"\n\tline\t4\n"},  /* forced */
      {5, "say \"hi\".c", 0, "\tfile\t'say \"hi\".c'\n\tline\t5\n"},
      {6, "it's \"x\".c", 0, "\tline\t6\n"},          /* both quotes: no file directive */
      {7, "tab\there.c", 0, "\tline\t7\n"},           /* a control character */
      {0, "out.as", 0, "\tfile\t\"out.as\"\n\tline\t#\n"},
  };
  for (auto &c : cases) {
    emitFileLine(c.line, c.file, c.force);
    EXPECT_EQ(c.want, written()) << c.file << " " << c.line;
  }
  gCg.outName = nullptr;
}

TEST_F(DataOut, FloatConstantsAreNumberedOnce) {
  auto fconst = [](double v, Type *t) {
    Node *n = newNode();
    n->t_op = O_FCONST;
    n->t_fval = v;
    n->t_type = t;
    return n;
  };
  Node *a = fconst(1.5, gTypes.tD), *b = fconst(2.0, gTypes.tD), *c = fconst(1.5, gTypes.tF);
  Node *again = fconst(1.5, gTypes.tD);
  EXPECT_EQ(1u, floatConstIndex(a));
  EXPECT_EQ(2u, floatConstIndex(b));
  EXPECT_EQ(typeSize(gTypes.tD) == typeSize(gTypes.tF) ? 1u : 3u, floatConstIndex(c));
  EXPECT_EQ(1u, floatConstIndex(again));
  /* The table grows past its first 20 entries. */
  uint32_t next = gSymData.floatCount + 1;
  for (uint32_t i = 0; i < 25; i++) {
    Node *n = fconst(100.0 + i, gTypes.tD);
    EXPECT_EQ(next + i, floatConstIndex(n));
    freeNode(n);
  }
  EXPECT_EQ(2u, floatConstIndex(b));
  for (Node *n : {a, b, c, again}) freeNode(n);
}

}  // namespace
