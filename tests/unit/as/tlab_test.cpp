// The temporary-label table: lookups in both directions from the walk's
// position, 803 and 0xFFFF without a definition, and 840 when a later walk
// meets other definitions than the first.
#include <gtest/gtest.h>

#include "astarget.h"
#include "astest.h"

using astest::numbers;

TEST(AsTlab, LookupAndPhase) {
  astest::start();
  AsmSymbol *ps = sym_lookup("text0", SYM_PSECT);
  ps->s_psect.p_delta = 2;
  OpNode a{}, b{};
  a.op_psect = b.op_psect = ps;
  a.op_address = 0;
  b.op_address = 6;

  // An empty table answers 0xFFFF.
  AsmValue v = tlab_lookup(1, T_BACKLABEL);
  EXPECT_TRUE(expr_isConst(&v));
  EXPECT_EQ(v.v_offs, 0xFFFF);

  tlab_reset();
  tlab_define(1, &a);
  tlab_define(1, &b);
  // Second walk, between the two definitions.
  tlab_reset();
  tlab_define(1, &a);
  struct {
    uint32_t number;
    int dir;
    int64_t offs;  // address units; -1 not found
  } cases[] = {{1, T_BACKLABEL, 0}, {1, T_FWDLABEL, 3}, {2, T_FWDLABEL, -1}, {2, T_BACKLABEL, -1}};
  for (auto &c : cases) {
    v = tlab_lookup(c.number, c.dir);
    if (c.offs < 0) {
      EXPECT_EQ(v.v_offs, 0xFFFF);
    } else {
      EXPECT_EQ(v.v_rtype, AV_PSECT);
      EXPECT_EQ(v.v_base, ps);
      EXPECT_EQ(v.v_offs, c.offs);
    }
  }
  EXPECT_EQ(numbers(), std::vector<int>({803, 803, 803}));

  // A later walk that meets another node is a phase error.
  tlab_define(1, &a);
  EXPECT_EQ(numbers().back(), 840);
}
