/*
 * Checks the table of pointer kinds against ranges that must join without a gap from PTR_START to
 * PTR_END, and the id mappings against sample values around their limits.
 */
#include <gtest/gtest.h>

#include "pointers.h"

TEST(Pointers, SizesByKind) {
  struct Span {
    uint32_t first, last, size;
  } spans[] = {{1, 1, 1},   {2, 2, 2},   {3, 3, 3},   {4, 24, 1},  {25, 26, 2}, {27, 31, 1}, {32, 32, 2},
               {33, 33, 3}, {34, 35, 2}, {36, 36, 3}, {37, 37, 2}, {38, 38, 3}, {39, 39, 2}, {40, 55, 1}};
  uint32_t next = PTR_START;
  for (const Span &s : spans) {
    EXPECT_EQ(s.first, next);
    for (uint32_t id = s.first; id <= s.last; id++) {
      EXPECT_EQ(ptr_getSize(id), s.size) << id;
      EXPECT_EQ(orvik_pointers[id].ptr_id, id);
    }
    next = s.last + 1;
  }
  EXPECT_EQ(next, (uint32_t)PTR_END + 1);
  EXPECT_EQ(ptr_getSize(0), 0u);
  EXPECT_EQ(ptr_getSize(56), 0u);
}

// Below 32 the rows fit 4 + n/2 and 20 + n/8, so 31 gives 19 and 23. From 32 the half ids restart
// at 40: 63 gives 40 + 31/2 = 55.
TEST(Pointers, SizeClassAndKindMappings) {
  struct Case {
    uint32_t n, size, half, eighth;
  } cases[] = {
      {0, 0, 4, 20},  {1, 1, 4, 20},  {2, 2, 5, 20},   {3, 3, 5, 20},  {4, 0, 6, 20},  {8, 0, 8, 21},
      {31, 0, 19, 23}, {32, 0, 40, 0}, {33, 0, 40, 0}, {63, 0, 55, 0}, {64, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ptr_sizeClass(c.n), c.size) << c.n;
    EXPECT_EQ(ptr_idFromHalf(c.n), c.half) << c.n;
    EXPECT_EQ(ptr_idFromEighth(c.n), c.eighth) << c.n;
  }
}
