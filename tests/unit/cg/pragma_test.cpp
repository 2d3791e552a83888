// The "[p" records of the intermediate code: the pending switch kind, the
// library numbers of new functions, message states, the interrupt level
// of the function being read and the configuration records.
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "alert.h"
#include "cfgdata.h"
#include "config.h"
#include "interrupts.h"
#include "lex.h"
#include "lib.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

class Pragma : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    gLines.clear();
    alert_setOutputHook(capture);
    alert_setErrorLimit(100);
    alert_setState(0, 8);
  }
  void TearDown() override {
    alert_setState(0, 8);
    alert_setOutputHook(nullptr);
  }
  static void read(const char *text) {
    IcodeReader r;
    lex_initText(&r, text);
    lex_begin();
    readIntermediateFile(&r);
  }
  /* The switch kind a switch node read now gets. */
  static uint64_t switchKind() {
    IcodeReader r;
    lex_initText(&r, "");
    Node *n = readNodeItem("[\\", &r);
    uint64_t k = n->t_switch;
    freeNode(n);
    return k;
  }
  static size_t count(const char *what) {
    size_t n = 0;
    for (size_t at = gLines.find(what); at != std::string::npos; at = gLines.find(what, at + 1)) n++;
    return n;
  }
};

TEST_F(Pragma, PendingSwitchKindNeedsSpeedOrSpace) {
  struct {
    uint32_t mode;
    uint8_t globopt;
    uint64_t first, second;
  } cases[] = {
      {target.modeSpaceopt, 9, 7, 5},  /* the pending kind once, then the default */
      {target.modeSpeedopt, 9, 7, 4},
      {0, 9, 1, 1},
      {target.modeSpaceopt, 1, 1, 1},
  };
  for (auto &c : cases) {
    gCg.mode = c.mode;
    gCg.globopt = c.globopt;
    read("[p w jumptable ]\n");
    EXPECT_EQ(c.first, switchKind()) << c.mode << " " << (int)c.globopt;
    EXPECT_EQ(c.second, switchKind()) << c.mode << " " << (int)c.globopt;
  }
  read("[p w sideways ]\n");
  EXPECT_EQ(1u, count("(737)"));
  EXPECT_NE(std::string::npos, gLines.find("unknown argument \"sideways\" to pragma \"switch\""));
}

TEST_F(Pragma, LibraryNumbers) {
  /* An override holds until the source file changes. */
  setSourceFile("a.c");
  read("[p libnum 5 ]\n");
  EXPECT_EQ(5, nextLibNum());
  EXPECT_EQ(5, nextLibNum());
  setSourceFile("b.c");
  EXPECT_EQ(0, nextLibNum());
  gLib.libNum = 2;
  EXPECT_EQ(2, nextLibNum());
  gLib.libNum = 0;
  /* Subsets cycle over the numbers after the library arguments. */
  gLex.libCount = 2;
  read("[p minkvg_subsets 3 ]\n");
  int32_t got[5];
  for (int32_t &g : got) g = nextLibNum();
  int32_t want[5] = {3, 4, 5, 3, 4};
  for (int i = 0; i < 5; i++) EXPECT_EQ(want[i], got[i]) << i;
  setSourceFile("c.c");
  EXPECT_EQ(0, nextLibNum());
}

TEST_F(Pragma, MessageStatesAndLevels) {
  /* 1372 still sets the level bit (the mask of the function being read). */
  read("[p l 3 ]\n[p l 1 ]\n");
  EXPECT_EQ(1u, count("(1372)"));
  EXPECT_EQ(0xBu, gInt.declLevels);
  /* n silences a warning, e makes it an error, y alone restores all. */
  read("[p n 335,715 ]\n[p d x y ]\n");
  EXPECT_EQ(0u, count("(335)"));
  read("[p y ]\n[p d x y ]\n");
  EXPECT_EQ(1u, count("(335)"));
  read("[p e (335) ]\n[p d x y ]\n");
  EXPECT_EQ(2u, count("(335)"));
  read("[p t ]\n");
  EXPECT_NE(std::string::npos, gLines.find("bad pragma \"t\""));
}

TEST_F(Pragma, SymbolProperties) {
  read("[p f _printf 3 ]\n[p f _printf 4 ]\n[p c _f _f_alt ]\n[p i _g ]\n[p a _h 4 6 ]\n[p a _h 2 2 ]\n");
  EXPECT_EQ(7u, symFind("_printf")->s_features);
  EXPECT_STREQ("_f_alt", symFind("_f")->s_callname);
  EXPECT_TRUE(symFind("_g")->s_track & 0x800);
  EXPECT_EQ(4u, symFind("_h")->s_autosize);
  EXPECT_EQ(6, symFind("_h")->s_parsize);
  EXPECT_EQ("", gLines);
}

TEST_F(Pragma, SectionRenames) {
  setSourceFile("a.c");
  read("[p s data=mydata ]\n[p s data=other ]\n[p s bad ]\n[p s =x ]\n");
  EXPECT_STREQ("mydata", psectNameMap("data"));
  EXPECT_STREQ("bss", psectNameMap("bss"));
  EXPECT_EQ(2u, count("(733)"));
  setSourceFile("b.c");
  EXPECT_STREQ("data", psectNameMap("data"));
}

TEST_F(Pragma, ConfigurationRecords) {
  struct {
    uint32_t major, minor;
    uint8_t legacy;
    const char *tokens;  /* blank-separated; "" none */
    const char *want;    /* the message number reported, or "" */
  } cases[] = {
      {4, 0, 0, "__config", ""},      /* 714 once; nothing else parsed */
      {4, 0, 0, "", "(1361)"},
      {3, 2, 0, "", "(714)"},
      {3, 2, 0, "OSC", "(714)"},
      {4, 0, 1, "OSC", "(714)"},
      {4, 0, 0, "OSC = HS", "(1363)"},   /* no database: no such setting */
      {3, 2, 0, "OSC=HS", "(714)"},
  };
  cfg_disable();
  uint32_t line = 0;
  for (auto &c : cases) {
    gLines.clear();
    alert_setState(0, 8);
    gLex.line = ++line;  /* 714 is reported once per position */
    lex_bindPosition();
    gLex.vmajor = c.major;
    gLex.vminor = c.minor;
    gCg.legacyConfig = c.legacy;
    Vector *v = vec_new();
    std::string t = c.tokens;
    for (size_t at = 0; at < t.size();) {
      size_t end = t.find(' ', at);
      if (end == std::string::npos) end = t.size();
      vec_add(v, (void *)stringcache_add(t.substr(at, end - at).c_str()));
      at = end + 1;
    }
    configRecordsApply(v);
    vec_destroy(v);
    if (*c.tokens != 0 && std::string(c.tokens) == "__config") {
      EXPECT_EQ(1u, count("(714)")) << c.tokens;
      EXPECT_EQ(0u, count("(1363)")) << c.tokens;
    } else {
      EXPECT_NE(std::string::npos, gLines.find(c.want)) << c.major << "." << c.minor << " " << c.tokens << ": " << gLines;
    }
  }
}

}  // namespace
