// Bit sets of the code generators' two-word build (values 0 to 127).
#define BITSET_TEST_CAPACITY 128
#include "bitset_cases.inc"

// Puts values on both sides of the step from 63 to 64 and checks that size, hash and the set
// operations handle the two words together.
TEST(BitsetWide, WordBoundary) {
  Bitset *b = nullptr;
  for (uint64_t v : {62, 63, 64, 65, 127}) bitset_add(&b, v);
  EXPECT_EQ(bitset_size(b), 5u);
  Bitset *hi = nullptr;
  bitset_add(&hi, 64);
  EXPECT_EQ(bitset_hash(hi), 2u);  // twice the second word, xor the first
  Bitset *both = nullptr;
  bitset_add(&both, 0);
  bitset_add(&both, 64);
  EXPECT_EQ(bitset_hash(both), 3u);
  bitset_add(&both, 1);
  EXPECT_EQ(bitset_hash(both), 1u);  // (2 * 1) ^ 3
  Bitset *x = bitset_intersectNew(b, hi);
  EXPECT_EQ(bitset_anyMember(x), 64u);
  // x is {64} and b holds five values. What remains is whatever lies in just one of the two sets,
  // 62, 63, 65 and 127; plain removal would leave x empty.
  bitset_difference(&x, b);
  EXPECT_EQ(bitset_size(x), 4u);
  EXPECT_EQ(bitset_contains(x, 64), 0);
  EXPECT_EQ(bitset_contains(x, 127), 1);
  bitset_complement(&x, hi);
  EXPECT_EQ(bitset_querySubset(b, x), 1);
  EXPECT_EQ(bitset_queryComplement(b, x), 1);
  for (Bitset *p : {b, hi, both, x}) bitset_destroy(p);
}
