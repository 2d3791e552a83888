// Interrupt levels: mask suffixes, registration at the current level (the
// level chosen, the intlevel left behind, the used-levels mask, 692), the
// level queries and the four options.
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "alert.h"
#include "interrupts.h"
#include "main.h"
#include "stringcache.h"
#include "sym.h"
#include "types.h"
#include "vector.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

class Levels : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    gLines.clear();
    alert_setOutputHook(capture);
    alert_setErrorLimit(100);
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
  Symbol *fn(const char *name, uint64_t quals) {
    Symbol *s = symNewFake();
    s->s_basename = stringcache_add(name);
    Type *t = typeDerive(gTypes.tVoid, T_FTN);
    s->s_type = quals ? typeNewQual(t, quals) : t;
    s->s_storage = GLOBVAR;
    return s;
  }
};

TEST_F(Levels, MaskSuffixesAndBounds) {
  EXPECT_STREQ(int_maskSuffix(1), "");
  EXPECT_STREQ(int_maskSuffix(3), "");
  EXPECT_STREQ(int_maskSuffix(2), "i1");
  EXPECT_STREQ(int_maskSuffix(4), "i2");
  EXPECT_TRUE(int_isMultiBit(6));
  EXPECT_FALSE(int_isMultiBit(4));
  Symbol *f = fn("_f", 0);
  f->s_ointlevel = 0x6;
  EXPECT_EQ(int_lowestLevel(f), 2u);
  EXPECT_EQ(int_highestLevel(f), 4u);
  f->s_ointlevel = 0x8;  /* above the two levels */
  EXPECT_EQ(int_lowestLevel(f), 8u);
  /* The current suffix follows intlevel, but not for a reentrant function. */
  gInt.intlevel = 4;
  EXPECT_STREQ(int_curLevelSuffix(), "i2");
  gLex.curFunc = f;
  f->s_track |= ST_REENTRANT;
  EXPECT_STREQ(int_curLevelSuffix(), "");
  gLex.curFunc = nullptr;
}

TEST_F(Levels, RegistrationAtTheCurrentLevel) {
  EXPECT_EQ(int_getLevel(1), nullptr);
  /* A low_priority interrupt function from main-line code: level 1. */
  Symbol *low = fn("_low", 0x10 | 0x2000);
  gInt.intlevel = 1;
  int_addFunc(low);
  EXPECT_EQ(gInt.intlevel, 2u);
  EXPECT_EQ(int_getLevelMask(), 2u);
  EXPECT_EQ(int_getFuncLevel(low), 1u);
  EXPECT_EQ(low->s_refcount, 1u);
  ASSERT_NE(int_getLevel(1), nullptr);
  EXPECT_STREQ(int_getLevel(1)->i_suffix, "i1");
  /* A plain interrupt function: level 2, bit 2. */
  Symbol *high = fn("_high", 0x10);
  gInt.intlevel = 1;
  int_addFunc(high);
  EXPECT_EQ(gInt.intlevel, 4u);
  EXPECT_EQ(int_getLevelMask(), 6u);
  EXPECT_EQ(int_getFuncLevel(high), 2u);
  /* A function that is no interrupt function while intlevel is 4: level 2,
  ** the mask untouched; on both levels its level is the higher one. */
  Symbol *plain = fn("_plain", 0);
  int_addFunc(plain);
  EXPECT_EQ(int_getLevelMask(), 6u);
  gInt.intlevel = 2;
  int_addFunc(plain);
  EXPECT_EQ(int_getFuncLevel(plain), 2u);
  Vector *all = int_getAllLevelFuncs();
  ASSERT_EQ(vec_size(all), 4u);
  EXPECT_EQ(vec_elementAt(all, 0), low);
  EXPECT_EQ(vec_elementAt(all, 1), plain);
  EXPECT_EQ(vec_elementAt(all, 2), high);
  vec_destroy(all);
  /* Main-line code registers a plain function as a level-1 root. */
  gInt.intlevel = 1;
  int_addFunc(fn("_asm", 0));
  EXPECT_EQ(gInt.intlevel, 2u);
  EXPECT_TRUE(gLines.empty()) << gLines;
  /* Several bits: 692, registration goes on at the lowest. */
  gInt.intlevel = 6;
  Symbol *both = fn("_both", 0x10);
  int_addFunc(both);
  EXPECT_NE(gLines.find("(692)"), std::string::npos) << gLines;
  EXPECT_EQ(int_getFuncLevel(both), 1u);
}

TEST_F(Levels, Options) {
  EXPECT_EQ(int_getIvtInit(), IVTBASE_UNKNOWN);
  struct {
    const char *word;
    int32_t ivt;
  } ivt[] = {{"--ivtinit=default", -1}, {"--ivtinit=none", -2}, {"--ivtinit=7F00", 0x7F00}, {"--ivtinit=1fz9", 0x1f}};
  for (auto &c : ivt) {
    cg_option(c.word);
    EXPECT_EQ(int_getIvtInit(), c.ivt) << c.word;
  }
  EXPECT_EQ(int_getUndefHandling(), (uint32_t)UNDEFINTS_UNKNOWN);
  cg_option("--undefints=swbp");
  EXPECT_EQ(int_getUndefHandling(), 3u);
  EXPECT_STREQ(int_getUndefHandlingText(), "software breakpoint instruction");
  cg_option("--undefints=SWBP2");
  cg_option("--undefints=Reset");
  EXPECT_STREQ(int_getUndefHandlingName(), "swbp");
  cg_option("--interrupts=6");
  EXPECT_EQ(int_getLevelMask(), 6u);
  EXPECT_FALSE(int_anyIndirCalls());
  cg_option("--indir_calls");
  EXPECT_TRUE(int_anyIndirCalls());
  EXPECT_TRUE(gLines.empty()) << gLines;
}

}  // namespace
