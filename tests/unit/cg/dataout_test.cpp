// Data output services: position directives (file names the assembler's
// strings cannot hold, the output file itself, unchanged lines), the
// floating constant table and the reading of initialisers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "alert.h"
#include "cgtest.h"
#include "lex.h"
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

std::string gMsgs;
void captureMsg(const char *line) { gMsgs += line; }

/* Initialisers read from intermediate records and written through the
** test target ("init SIZE VALUE" per store, "ds N" for the rest). */
TEST_F(DataOut, InitializersAgainstTheirTypes) {
  struct {
    const char *records, *name, *want;
    uint32_t size;
    const char *msg; /* a message the case must give; null: none */
  } cases[] = {
      {"[v _a `uc ~T0 @X0 -> 10 `x e ]\n[i _a\n:U ..\n-> 1 `uc\n-> 2 `uc\n-> 3 `uc\n-> 4 `uc\n..\n]\n", "_a",
       "\tinit\t1\t1\n\tinit\t1\t2\n\tinit\t1\t3\n\tinit\t1\t4\n\tds\t6\n", 10, nullptr},
      {"[v _b `uc ~T0 @X0 -> 10 `x e ]\n[i _b\n:U ..\n-> 1 `uc\n-> 2 `uc\n-> 3 `uc\n-> 4 `uc\n-> 5 `uc\n-> 6 `uc\n"
       "-> 7 `uc\n-> 8 `uc\n-> 9 `uc\n-> 10 `uc\n-> 11 `uc\n-> 12 `uc\n..\n]\n",
       "_b", nullptr, 12, "(240) too many initializers"},
      /* Two 3-bit fields share one unit: 5 | 2 << 3. */
      {"[s S1 :3 `uc 1 :3 `uc 1 ]\n[n S1 bits f g ]\n[v _s `S1 ~T0 @X0 1 e ]\n[i _s\n:U ..\n:U ..\n-> 5 `uc\n-> 2 `uc\n..\n..\n]\n",
       "_s", "\tinit\t1\t21\n", 1, nullptr},
      /* 9 does not fit 3 bits: reported, its low bits kept. */
      {"[v _t `S1 ~T0 @X0 1 e ]\n[i _t\n:U ..\n:U ..\n-> 9 `uc\n-> 2 `uc\n..\n..\n]\n", "_t", "\tinit\t1\t17\n", 1,
       "(1376) initial value (9) too large for bitfield width (3)"},
      /* A bit-field of a 2-byte type takes the one byte the layout gives it. */
      {"[s S2 `i 1 :3 `ui 1 ]\n[n S2 r id bits ]\n[v _w `S2 ~T0 @X0 1 e ]\n[i _w\n:U ..\n:U ..\n@ `i -> 258 `i\n"
       "@ `ui -> 5 `ui\n..\n..\n]\n",
       "_w", "\tinit\t2\t258\n\tinit\t1\t5\n", 3, nullptr},
      /* A structure's values without their own opening label. */
      {"[v _u `S1 ~T0 @X0 1 e ]\n[i _u\n:U ..\n-> 5 `uc\n..\n]\n", "_u", "\tds\t1\n", 1, "(713) bad initialization list"},
  };
  alert_setOutputHook(captureMsg);
  alert_setErrorLimit(100);
  for (auto &c : cases) {
    gMsgs.clear();
    IcodeReader r;
    lex_initText(&r, c.records);
    lex_begin();
    readIntermediateFile(&r);
    written();
    Symbol *s = symLookup(c.name);
    EXPECT_EQ(c.size, readSymbolInitializer(s, 1)) << c.name;
    std::string out = written();
    if (c.want != nullptr) {
      EXPECT_EQ(c.want, out) << c.name;
    }
    if (c.msg != nullptr) {
      EXPECT_NE(std::string::npos, gMsgs.find(c.msg)) << c.name << ": " << gMsgs;
    } else {
      EXPECT_EQ("", gMsgs) << c.name;
    }
    /* Measuring writes nothing and gives the same size. */
    EXPECT_EQ(c.size, readSymbolInitializer(s, 0)) << c.name;
    EXPECT_EQ("", written()) << c.name;
  }
  alert_setOutputHook(nullptr);
}

}  // namespace
