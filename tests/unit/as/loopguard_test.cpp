// The loop guard: the step that passes the limit fails, a limit of 0
// allows the fresh guard only, reset gives the whole limit back, and a
// null guard never allows a round.
#include <gtest/gtest.h>

#include "loopguard.h"

TEST(AsLoopGuard, StepsTestsAndReset) {
  LoopGuard *g = loopguard_new(2);
  EXPECT_TRUE(loopguard_step(g));
  EXPECT_TRUE(loopguard_step(g));
  EXPECT_FALSE(loopguard_step(g));
  EXPECT_EQ(loopguard_value(g), 3u);
  EXPECT_FALSE(loopguard_test(g));
  EXPECT_EQ(loopguard_reset(g), g);
  EXPECT_EQ(loopguard_value(g), 0u);
  EXPECT_TRUE(loopguard_step(g));
  EXPECT_TRUE(loopguard_step(g));
  EXPECT_FALSE(loopguard_step(g));
  loopguard_free(g);

  LoopGuard *zero = loopguard_new(0);
  EXPECT_TRUE(loopguard_test(zero));
  EXPECT_FALSE(loopguard_step(zero));
  EXPECT_FALSE(loopguard_test(zero));
  loopguard_free(zero);

  EXPECT_FALSE(loopguard_test(nullptr));
  EXPECT_FALSE(loopguard_step(nullptr));
}
