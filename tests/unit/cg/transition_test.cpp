// The matcher's transitions over the target's table: a pair found at its
// home slot or after wrapping past the last slot, an empty slot ending the
// probe, and row states that match their own operator or, for an operator
// word in the goal range, any operator.
#include <gtest/gtest.h>

#include "cgen.h"
#include "target.h"

namespace {

TEST(Transition, TargetTable) {
  const RuleTable *t = target_ruleTable();
  ASSERT_NE(nullptr, t);
  struct { uint32_t state, op; int32_t next; } cases[] = {
      {2, 3, 11},   // at its home slot
      {4, 5, -1},   // home slot taken: wraps to slot 0
      {2, 4, 0},    // home slot empty
      {3, 2, 0},    // home slot 6 taken by another pair, then slot 0, then empty slot 1
      {11, 3, -1},  // row 1 for its own operator
      {11, 4, 0},   // row 1, another operator
      {12, 1, -2},  // row 2 matches any operator
      {12, 9, -2},
  };
  for (auto c : cases) EXPECT_EQ(c.next, matchTransition(t, c.state, c.op)) << c.state << "," << c.op;
}

}  // namespace
