// Psect merging: the size rule, a merge of two function psects, and the
// devices and psects that merge nothing.
#include <gtest/gtest.h>

#include <string>

#include "astarget.h"
#include "astest.h"
#include "code.h"
#include "main.h"
#include "merge.h"
#include "vector.h"

namespace {

int merge(const std::string &source, const char *device = "NYX14ZQ01") {
  astest::parseText(source + "\n", device);
  code_reset();
  merge_reset();
  return psect_merge();
}

AsmSymbol *psect(const char *name) { return sym_lookup(name, SYM_PSECT); }

const char *kCaller = "psect a,class=CODE,delta=2,merge=1\n_a: lcall _b\nnop\nreturn\n";

}  // namespace

TEST(AsMerge, SizeRule) {
  struct {
    uint32_t a, p, s;
    int fits;
  } cases[] = {
      {30, 40, 100, 0},  // two halves filling 70 of 100: between H = 50 and Q = 75
      {30, 50, 100, 1},  // 80 is above Q
      {60, 10, 100, 1},  // the first is above H
      {50, 25, 100, 0},  // 75 is Q itself
      {50, 51, 100, 0},  // over S
      {40, 0, 100, 0},   // an empty partner
      {20, 20, 100, 1},  // 40 is at most H
  };
  for (const auto &c : cases) EXPECT_EQ(merge_fits(c.a, c.p, c.s), c.fits) << c.a << "+" << c.p << " of " << c.s;
}

TEST(AsMerge, CallerAbsorbsCallee) {
  ASSERT_EQ(merge(std::string(kCaller) + "psect b,class=CODE,delta=2,merge=1\n_b: nop\nreturn\n"), 1);
  EXPECT_TRUE(astest::numbers().empty());
  AsmSymbol *a = psect("a"), *b = psect("b");
  EXPECT_TRUE(b->s_flags & MERGE_GONE);
  EXPECT_EQ(b->s_psect.p_top, 0u);
  EXPECT_TRUE(list_isEmpty(b->s_psect.p_node));
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) EXPECT_NE(vec_elementAt(gSym.psects, k), b->s_psect.p_node);
  EXPECT_EQ(sym_find("_b")->s_label->op_psect, a);
  // The kept psect grows by the absorbed one's code: 14 bytes and 4.
  EXPECT_EQ(a->s_psect.p_top, 18u);
  EXPECT_EQ(psect_merge(), 0);
}

TEST(AsMerge, NothingMerged) {
  struct {
    std::string source;
    const char *device;
  } cases[] = {
      {std::string(kCaller) + "psect b,class=CODE,delta=2,merge=1\n_b: nop\nretlw 0\n", "NYX12ZQ01"},
      {std::string(kCaller) + "psect b,class=CODE,delta=2,merge=0\n_b: nop\nreturn\n", "NYX14ZQ01"},
      {std::string(kCaller) + "psect b,class=CODE,delta=2,merge=1,reloc=4\n_b: nop\nreturn\n", "NYX14ZQ01"},
      {"psect a,class=CODE,delta=2,merge=0\n_a: lcall _b\nreturn\npsect b,class=CODE,delta=2,merge=1\n_b: return\n",
       "NYX14ZQ01"},
  };
  for (const auto &c : cases) EXPECT_EQ(merge(c.source, c.device), 0) << c.device << "\n" << c.source;
}
