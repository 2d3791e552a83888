#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "matrix.h"
#include "testutil.h"
#include "vector.h"

namespace {

std::vector<uint64_t> valuesOf(Matrix *m) { return testutil::takeVecItems<uint64_t>(matrix_values(m)); }

typedef uint64_t U;

// The cell at the given indices, whatever their integer or pointer types.
template <typename... I>
U get(Matrix *m, I... ix) {
  const U at[] = {(U)ix...};
  return matrix_get(m, sizeof...(ix), at);
}
template <typename... I>
U set(Matrix *m, U value, I... ix) {
  const U at[] = {(U)ix...};
  return matrix_set(m, value, sizeof...(ix), at);
}

}  // namespace

TEST(Matrix, GetSetAndCellOrder) {
  Matrix *m = matrix_new(2);
  EXPECT_EQ(get(m, (U)2, (U)3), 0u);
  EXPECT_EQ(set(m, 7, (U)2, (U)3), 0u);
  EXPECT_EQ(get(m, (U)2, (U)3), 7u);
  EXPECT_EQ(get(m, (U)3, (U)2), 0u);
  EXPECT_EQ(set(m, 8, (U)2, (U)3), 7u);

  // Order: index sum, then the last index, then the earlier ones.
  set(m, 12, (U)1, (U)2);
  set(m, 21, (U)2, (U)1);
  set(m, 99, (U)0, (U)0);
  set(m, 50, (U)5, (U)0);
  set(m, 41, (U)1, (U)4);
  EXPECT_EQ(valuesOf(m), (std::vector<uint64_t>{99, 21, 12, 50, 8, 41}));

  // Setting 0 keeps the cell, which is still listed.
  EXPECT_EQ(set(m, 0, (U)1, (U)2), 12u);
  EXPECT_EQ(valuesOf(m), (std::vector<uint64_t>{99, 21, 0, 50, 8, 41}));

  matrix_clear(m);
  EXPECT_EQ(get(m, (U)2, (U)3), 0u);
  EXPECT_TRUE(valuesOf(m).empty());
  EXPECT_EQ(set(m, 5, (U)2, (U)3), 0u);
  EXPECT_EQ(get(m, (U)2, (U)3), 5u);
  matrix_destroy(m);
  matrix_destroy(nullptr);
}

TEST(Matrix, OtherDimensionCounts) {
  Matrix *one = matrix_new(1);
  set(one, 3, (U)10);
  set(one, 4, (U)2);
  EXPECT_EQ(get(one, (U)10), 3u);
  EXPECT_EQ(valuesOf(one), (std::vector<uint64_t>{4, 3}));
  matrix_destroy(one);

  Matrix *four = matrix_new(4);
  int a, b;
  set(four, 1, (U)(uintptr_t)&a, (U)(uintptr_t)&b, (U)3, (U)4);
  EXPECT_EQ(get(four, (U)(uintptr_t)&a, (U)(uintptr_t)&b, (U)3, (U)4), 1u);
  EXPECT_EQ(get(four, (U)(uintptr_t)&b, (U)(uintptr_t)&a, (U)3, (U)4), 0u);
  EXPECT_EQ(get(four, (U)(uintptr_t)&a, (U)(uintptr_t)&b, (U)4, (U)3), 0u);
  matrix_destroy(four);
}

// Pointer-like indices: far apart in their low 32 bits, or equal in them and
// different above; every cell must stay its own and be found again.
TEST(Matrix, WideIndicesAgainstAReference) {
  Matrix *m = matrix_new(2);
  std::map<std::pair<U, U>, U> ref;
  std::mt19937_64 rng(3);
  const U bases[] = {0x555500000000ull, 0x7fff00000000ull, 0};
  for (int i = 0; i < 3000; i++) {
    U x = bases[rng() % 3] + (rng() % 4) * 0x40000000ull + rng() % 16;
    U y = bases[rng() % 3] + (rng() % 4) * 0x40000000ull + rng() % 16;
    U v = i + 1;
    U prev = ref.count({x, y}) ? ref[{x, y}] : 0;
    EXPECT_EQ(set(m, v, x, y), prev);
    ref[{x, y}] = v;
  }
  for (auto &kv : ref) EXPECT_EQ(get(m, kv.first.first, kv.first.second), kv.second);
  EXPECT_EQ(valuesOf(m).size(), ref.size());
  matrix_destroy(m);
}

// The indices are typed: narrower integers and pointers name the same cells
// as their 64-bit values, and a count that is not the matrix's is caught.
TEST(MatrixDeathTest, TypedIndices) {
  Matrix *m = matrix_new(2);
  int i = 5;
  const U at[2] = {(U)(uintptr_t)&i, 7};
  EXPECT_EQ(set(m, 9, &i, (short)7), 0u);
  EXPECT_EQ(matrix_get(m, 2, at), 9u);
  EXPECT_EQ(get(m, (uintptr_t)&i, 7u), 9u);
  EXPECT_DEATH(matrix_get(m, 3, at), "n == m->dims");
  EXPECT_DEATH(matrix_set(m, 1, 1, at), "n == m->dims");
  matrix_destroy(m);
}
