// The code generator's option edge cases, one table: the settings each word
// list leaves and the message numbers it reports; isVolatileSfrAccess on the
// --volsfrs= ranges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"
#include "main.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

// Collects the numbers that stand alone in parentheses, joined by blanks. The search goes on one
// character after each opening parenthesis, so with (a (716)) the first try yields "a (716" and is
// refused, and the second finds 716. Empty parentheses are skipped, and one that is not closed
// ends the scan.
std::string msgNumbers() {
  std::string r;
  for (size_t p = 0; (p = gLines.find('(', p)) != std::string::npos; p++) {
    size_t q = gLines.find(')', p);
    if (q == std::string::npos) break;
    std::string n = gLines.substr(p + 1, q - p - 1);
    if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) r += (r.empty() ? "" : " ") + n;
  }
  return r;
}

struct OptCase {
  std::vector<const char *> words;
  // Read on either side of cg_normaliseOpt(): -Og2 followed by -Og5 leaves 2, which then becomes
  // 9.
  unsigned globoptBefore, globoptAfter;
  uint32_t modeSet, modeClear;  /* bits that must be set / clear after normalising */
  uint32_t stack, pragmaconfig;
  const char *msgs;
  const char *text;             /* stderr must hold it, or null */
};

class CgOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    cg_reset();
    gLines.clear();
    alert_setOutputHook(capture);
    // Several cases report errors on purpose; the limit leaves room for them.
    alert_setErrorLimit(100);
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
};

TEST_F(CgOptions, EdgeCases) {
  const uint32_t speed = target.modeSpeedopt, space = target.modeSpaceopt, full = target.modeFullopt;
  // -M4 names a bit: 1 << 4 is 0x10, while 21 is refused with 716. The name of a long option may
  // be in upper case, as --STACK shows, but a shortened value such as hyb changes nothing and
  // gives no message.
  const OptCase cases[] = {
      {{"-Og2", "-Og5"}, 2, 9, target.modeGlobopt, 0, 0, 0, "", nullptr},
      {{"-Og1"}, 1, 1, target.modeGlobopt, full, 0, 0, "", nullptr},
      {{"-Os"}, 0, 9, space | full, 0, 0, 0, "", nullptr},
      {{"-Of", "-q"}, 0, 1, full, speed | space, 0, 0, "", nullptr},
      {{"-O"}, 0, 1, 0, full, 0, 0, "", nullptr},
      {{"-Oq3"}, 0, 1, 0, 0, 0, 0, "747", "unrecognized option \"q\" to -Z"},
      {{"-M21"}, 0, 1, 0, 0, 0, 0, "716", "bad argument to -M option \"21\""},
      {{"-MFOO"}, 0, 1, 0, 0, 0, 0, "716", nullptr},
      {{"-Mspeedopt"}, 0, 9, speed | full, 0, 0, 0, "", nullptr},
      {{"-M4"}, 0, 1, 0x10, 0, 0, 0, "", nullptr},
      {{"--stack=Hybrid"}, 0, 1, 0, 0, 2, 0, "", nullptr},
      {{"--stack=hyb"}, 0, 1, 0, 0, 0, 0, "", nullptr},
      {{"--STACK=auto"}, 0, 1, 0, 0, 10, 0, "", nullptr},
      {{"--pragmaconfig=driver", "--pragmaconfig=as"}, 0, 1, 0, 0, 0, 2, "", nullptr},
      {{"--pragmaconfig=both"}, 0, 1, 0, 0, 0, 0, "2262", "Unknown --pragmaconfig option \"both\""},
      {{"--runtime=nope"}, 0, 1, 0, 0, 0, 0, "2261", "Unknown runtime option \"nope\""},
      {{"--nosuch"}, 0, 1, 0, 0, 0, 0, "717", "illegal switch \"-\""},
      {{"-j"}, 0, 1, 0, 0, 0, 0, "717", "illegal switch \"j\""},
      {{"-d"}, 0, 1, 0, 0, 0, 0, "717", nullptr},  /* D only in upper case */
  };
  for (const OptCase &c : cases) {
    std::string name;
    for (const char *w : c.words) name += std::string(w) + " ";
    SCOPED_TRACE(name);
    // The cases share one test, for which gtest calls SetUp() once, so it is called again to keep
    // the settings and messages of one case out of the next.
    SetUp();
    for (const char *w : c.words) cg_option(w);
    EXPECT_EQ(c.globoptBefore, gCg.globopt);
    cg_normaliseOpt();
    EXPECT_EQ(c.globoptAfter, gCg.globopt);
    // Bits outside the two masks are not judged, and a mask of 0 passes with any mode.
    EXPECT_EQ(c.modeSet, gCg.mode & c.modeSet);
    EXPECT_EQ(0u, gCg.mode & c.modeClear);
    EXPECT_EQ(c.stack, gCg.stackModel);
    EXPECT_EQ(c.pragmaconfig, gCg.pragmaconfig);
    EXPECT_EQ(std::string(c.msgs), msgNumbers()) << gLines;
    if (c.text) {
      EXPECT_NE(std::string::npos, gLines.find(c.text)) << gLines;
    }
  }
}

TEST_F(CgOptions, RuntimeAndTestSwitches) {
  cg_option("--runtime=flp");
  cg_option("--runtime=keep");
  EXPECT_EQ(9u, gCg.runtime);
  // A test name is matched without regard to case, and stackx still switches CGTEST_stack on. The
  // = after banks has nothing behind it, so that parameter ends up null, not an empty string.
  cg_option("--test=OLDbanking=2,stackx,none,banks=");
  EXPECT_TRUE(gCg.tests[CGTEST_oldbanking].on);
  EXPECT_STREQ("2", gCg.tests[CGTEST_oldbanking].param);
  EXPECT_TRUE(gCg.tests[CGTEST_stack].on);
  EXPECT_TRUE(gCg.tests[CGTEST_banks].on);
  EXPECT_EQ(nullptr, gCg.tests[CGTEST_banks].param);
  EXPECT_FALSE(gCg.tests[CGTEST_nowreg].on);
  gCg.mode = target.modeGlobopt | target.modeSpaceopt;
  gCg.globopt = 9;
  gCg.kFlag = 1;
  EXPECT_STREQ("Og9sk", buildOptionString());
}

TEST_F(CgOptions, VolatileSfrRanges) {
  spacesInit();
  cg_option("--volsfrs=0xF80-0xF8F,0xFA0-0xFAF");
  ASSERT_EQ(2u, gCg.nvolsfrs);
  EXPECT_EQ(0xF80u, gCg.volsfrs[0].lo);
  EXPECT_EQ(0xFAFu, gCg.volsfrs[1].hi);
  cg_option("--volsfrs=F90h-F9Fh");  /* touches both: one range */
  EXPECT_EQ(1u, gCg.nvolsfrs);
  // The merged range would cover 0xF90; starting again with two ranges restores the gap that the
  // last case needs.
  cg_reset();
  cg_option("--volsfrs=0xF80-0xF8F,0xFA0-0xFAF");
  VarSpace data{};
  data.v_space = 1;
  data.v_name = "DATA";
  // A bit's address counts bits: 0x7C28 / 8 is 0xF85, the same byte as in the first case, so both
  // lie in the first range.
  struct Case {
    uint64_t addr;
    Type *type;
    int want;
  } cases[] = {{0xF85, gTypes.tUchar, 1}, {0x7C28, gTypes.tBit, 1}, {0xF90, gTypes.tUchar, 0}};
  for (const Case &c : cases) {
    Symbol *s = symAlloc();
    s->s_type = c.type;
    s->s_space = &data;
    s->s_flags |= ABSADDR;
    s->s_addr = c.addr;
    Node *id = idNode(s);
    Node *addr = buildtree(O_ADDR, id, nullptr);
    EXPECT_EQ(c.want, isVolatileSfrAccess(addr)) << std::hex << c.addr;
    freeTree(addr);
  }
  EXPECT_EQ(0, isVolatileSfrAccess(nullptr));
}

}  // namespace
