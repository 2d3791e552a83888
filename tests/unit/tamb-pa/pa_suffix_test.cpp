// Suffix array and LCP: the small texts with known arrays, and random texts
// (byte, 16-bit, wide and sparse alphabets, symbols at and above 2^31)
// against a naive suffix sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "pa/SuffixArray.h"

using namespace pa;

namespace {

// Widens before adding 1, so a largest symbol of 0xFFFFFFFF gives 2^32 instead of 0. The text must
// not be empty.
uint64_t alphabet(const std::vector<uint32_t> &t) { return uint64_t(*std::max_element(t.begin(), t.end())) + 1; }

std::vector<int32_t> naiveSuffixArray(const std::vector<uint32_t> &t) {
  std::vector<int32_t> sa(t.size());
  std::iota(sa.begin(), sa.end(), 0);
  std::sort(sa.begin(), sa.end(), [&t](int32_t a, int32_t b) {
    return std::lexicographical_compare(t.begin() + a, t.end(), t.begin() + b, t.end());
  });
  return sa;
}

// Entry r is the common prefix length of the suffixes at ranks r and r + 1, and the last entry
// stays 0. For {5, 5, 5, 0} the suffixes 1 and 0 at ranks 2 and 3 share two symbols, so lcp[2] is
// 2.
std::vector<int32_t> naiveLcp(const std::vector<uint32_t> &t, const std::vector<int32_t> &sa) {
  std::vector<int32_t> lcp(t.size(), 0);
  for (size_t r = 0; r + 1 < sa.size(); r++) {
    size_t a = sa[r], b = sa[r + 1], h = 0;
    while (a + h < t.size() && b + h < t.size() && t[a + h] == t[b + h]) h++;
    lcp[r] = static_cast<int32_t>(h);
  }
  return lcp;
}

}  // namespace

TEST(PaSuffixArray, KnownTexts) {
  // Each text ends in its only 0, the smallest symbol, so the suffix made of that 0 alone comes
  // first in every expected array.
  struct { std::vector<uint32_t> text; std::vector<int32_t> sa, lcp; } cases[] = {
    {{0}, {0}, {0}},
    {{5, 5, 5, 0}, {3, 2, 1, 0}, {0, 1, 2, 0}},
    {{1, 2, 1, 2, 0}, {4, 2, 0, 3, 1}, {0, 2, 0, 1, 0}},
    {{7, 0}, {1, 0}, {0, 0}},
    /* Symbols above 2^31 order as unsigned values. */
    {{0x80000001u, 3, 0xFFFFFFFFu, 0x80000001u, 0}, {4, 1, 3, 0, 2}, {0, 0, 1, 0, 0}},
  };
  for (auto &c : cases) {
    std::vector<int32_t> sa = buildSuffixArray(c.text, alphabet(c.text));
    EXPECT_EQ(sa, c.sa);
    EXPECT_EQ(computeLcp(c.text, sa), c.lcp);
  }
}

TEST(PaSuffixArray, RandomTextsMatchNaiveSort) {
  std::mt19937 rng(38);
  struct { size_t n; uint32_t sigma; uint32_t offset; } shapes[] = {
    {1, 2, 0}, {2, 2, 0}, {17, 2, 0}, {500, 2, 0}, {5000, 2, 0}, {5000, 4, 0}, {3000, 1000, 0},
    {5000, 1000, 0}, {40000, 70000, 0}, {4000, 30, 0x80000000u}, {5000, 1000, 0x80000000u}, {2000, 7, 0xFFFFF000u},
  };
  for (auto &s : shapes) {
    for (int round = 0; round < 3; round++) {
      std::vector<uint32_t> t(s.n);
      // Drawing from 1 keeps 0 free for the end of the text. The largest sum, 0xFFFFF000 + 7,
      // still fits in 32 bits, so the offset cannot wrap a symbol round to 0.
      std::uniform_int_distribution<uint32_t> d(1, s.sigma);
      for (size_t i = 0; i + 1 < s.n; i++) t[i] = d(rng) + s.offset;
      /* Periodic stretches give long repeats and deep recursion. */
      if (round == 2)
        for (size_t i = s.n / 3; i + 1 < s.n && i < 2 * s.n / 3; i++) t[i] = t[i % 5 + 1 < s.n ? i % 5 : 0] | 1;
      // Written last, after the periodic stretch, whose values are made odd and therefore cannot
      // be 0 either. For a text of length 1 this is the whole content.
      t[s.n - 1] = 0;
      std::vector<int32_t> sa = buildSuffixArray(t, alphabet(t));
      std::vector<int32_t> want = naiveSuffixArray(t);
      ASSERT_EQ(sa, want) << "n " << s.n << " sigma " << s.sigma << " offset " << s.offset << " round " << round;
      EXPECT_EQ(computeLcp(t, sa), naiveLcp(t, want));
    }
  }
}
