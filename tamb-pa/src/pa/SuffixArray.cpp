// SA-IS (induced sorting) and Kasai's LCP.  The recursion keeps the reduced
// text and its suffix array inside the caller's SA array, so the whole
// construction needs SA, one type bit per position and the buckets.
#include "pa/SuffixArray.h"

#include <algorithm>
#include <stdexcept>

#include "pa/PAException.h"

namespace pa {

namespace {

struct TypeBits {
  std::vector<uint64_t> w;
  explicit TypeBits(size_t n) : w((n + 63) / 64, 0) {}
  bool S(size_t i) const { return (w[i >> 6] >> (i & 63)) & 1; }
  void setS(size_t i) { w[i >> 6] |= uint64_t(1) << (i & 63); }
};

template <typename T>
void getBuckets(const T *s, size_t n, std::vector<int32_t> &bkt, bool ends) {
  std::fill(bkt.begin(), bkt.end(), 0);
  for (size_t i = 0; i < n; i++) bkt[static_cast<size_t>(s[i])]++;
  int32_t sum = 0;
  for (int32_t &b : bkt) {
    sum += b;
    b = ends ? sum : sum - b;
  }
}

/* Induction and naming read the text at positions taken from SA: ask for
** them this many entries ahead. */
constexpr size_t ahead = 64;

template <typename T>
void induceSort(const T *s, int32_t *SA, size_t n, const TypeBits &t, std::vector<int32_t> &bkt) {
  getBuckets(s, n, bkt, false);
  for (size_t i = 0; i < n; i++) {
    if (i + ahead < n && SA[i + ahead] > 0) __builtin_prefetch(&s[SA[i + ahead] - 1]);
    int32_t j = SA[i] - 1;
    if (SA[i] > 0 && !t.S(static_cast<size_t>(j))) SA[bkt[static_cast<size_t>(s[j])]++] = j;
  }
  getBuckets(s, n, bkt, true);
  for (size_t i = n; i-- > 0;) {
    if (i >= ahead && SA[i - ahead] > 0) __builtin_prefetch(&s[SA[i - ahead] - 1]);
    int32_t j = SA[i] - 1;
    if (SA[i] > 0 && t.S(static_cast<size_t>(j))) SA[--bkt[static_cast<size_t>(s[j])]] = j;
  }
}

template <typename T>
void sais(const T *s, int32_t *SA, size_t n, size_t K) {
  if (n == 1) {
    SA[0] = 0;
    return;
  }
  TypeBits t(n);
  t.setS(n - 1);  /* the sentinel; n - 2 is L */
  for (size_t i = n - 2; i-- > 0;)
    if (s[i] < s[i + 1] || (s[i] == s[i + 1] && t.S(i + 1))) t.setS(i);
  auto isLMS = [&t](size_t i) { return i > 0 && t.S(i) && !t.S(i - 1); };

  /* Stage 1: sort the LMS substrings. */
  std::vector<int32_t> bkt(K);
  getBuckets(s, n, bkt, true);
  std::fill(SA, SA + n, -1);
  for (size_t i = 1; i < n; i++)
    if (isLMS(i)) SA[--bkt[static_cast<size_t>(s[i])]] = static_cast<int32_t>(i);
  induceSort(s, SA, n, t, bkt);

  /* Compact the sorted LMS positions into SA[0, n1) and name them. */
  size_t n1 = 0;
  for (size_t i = 0; i < n; i++)
    if (isLMS(static_cast<size_t>(SA[i]))) SA[n1++] = SA[i];
  std::fill(SA + n1, SA + n, -1);
  int32_t name = 0;
  size_t prev = SIZE_MAX;
  for (size_t i = 0; i < n1; i++) {
    if (i + ahead < n1) __builtin_prefetch(&s[SA[i + ahead]]);
    size_t pos = static_cast<size_t>(SA[i]);
    bool diff = false;
    for (size_t d = 0; d < n; d++) {
      if (prev == SIZE_MAX || s[pos + d] != s[prev + d] || t.S(pos + d) != t.S(prev + d)) {
        diff = true;
        break;
      }
      if (d > 0 && (isLMS(pos + d) || isLMS(prev + d))) break;
    }
    if (diff) {
      name++;
      prev = pos;
    }
    SA[n1 + pos / 2] = name - 1;  /* LMS positions are at least 2 apart */
  }
  for (size_t i = n, j = n; i-- > n1;)
    if (SA[i] >= 0) SA[--j] = SA[i];

  /* Stage 2: the reduced problem, text in SA[n - n1, n), result in SA[0, n1). */
  int32_t *SA1 = SA, *s1 = SA + n - n1;
  if (static_cast<size_t>(name) < n1)
    sais<int32_t>(s1, SA1, n1, static_cast<size_t>(name));
  else
    for (size_t i = 0; i < n1; i++) SA1[s1[i]] = static_cast<int32_t>(i);

  /* Stage 3: induce the whole array from the sorted LMS suffixes. */
  getBuckets(s, n, bkt, true);
  for (size_t i = 1, j = 0; i < n; i++)
    if (isLMS(i)) s1[j++] = static_cast<int32_t>(i);
  for (size_t i = 0; i < n1; i++) {
    if (i + ahead < n1) __builtin_prefetch(&s1[SA1[i + ahead]]);
    SA1[i] = s1[SA1[i]];
  }
  std::fill(SA + n1, SA + n, -1);
  for (size_t i = n1; i-- > 0;) {
    if (i >= ahead) __builtin_prefetch(&s[SA[i - ahead]]);
    int32_t j = SA[i];
    SA[i] = -1;
    SA[--bkt[static_cast<size_t>(s[j])]] = j;
  }
  induceSort(s, SA, n, t, bkt);
}

}  // namespace

std::vector<int32_t> buildSuffixArray(const uint32_t *text, size_t n, uint64_t K) {
  if (n == 0 || n > 0x7FFFFFFF) PA_THROW("suffix array of an empty or too long text");
  std::vector<int32_t> SA(n);
  /* Small alphabets sort a narrower copy: induction reads the text at
  ** random, and a text a half or a quarter the size stays in the caches. */
  if (K <= 256) {
    std::vector<uint8_t> narrow(text, text + n);
    sais<uint8_t>(narrow.data(), SA.data(), n, static_cast<size_t>(K));
    return SA;
  }
  if (K <= 65536) {
    std::vector<uint16_t> narrow(text, text + n);
    sais<uint16_t>(narrow.data(), SA.data(), n, static_cast<size_t>(K));
    return SA;
  }
  if (K <= 2 * uint64_t(n) + 256) {
    sais<uint32_t>(text, SA.data(), n, static_cast<size_t>(K));
    return SA;
  }
  /* A sparse alphabet: number the distinct symbols in unsigned order, so the
  ** buckets cost O(n) rather than O(K). */
  std::vector<uint32_t> sorted(text, text + n);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<uint32_t> dense(n);
  for (size_t i = 0; i < n; i++)
    dense[i] = static_cast<uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), text[i]) - sorted.begin());
  sais<uint32_t>(dense.data(), SA.data(), n, sorted.size());
  return SA;
}

std::vector<int32_t> computeLcp(const uint32_t *text, size_t n, const std::vector<int32_t> &sa) {
  std::vector<int32_t> rank(n), lcp(n, 0);
  for (size_t r = 0; r < n; r++) rank[static_cast<size_t>(sa[r])] = static_cast<int32_t>(r);
  size_t h = 0;
  /* Positions come from rank in text order, so what they point at is
  ** asked for ahead: the neighbour's start two steps out, its text one. */
  constexpr size_t far = 2 * ahead;
  for (size_t i = 0; i < n; i++) {
    if (i + far < n) {
      size_t rf = static_cast<size_t>(rank[i + far]);
      __builtin_prefetch(&sa[rf + 1 < n ? rf + 1 : rf]);
      __builtin_prefetch(&lcp[rf]);
    }
    if (i + ahead < n) {
      size_t ra = static_cast<size_t>(rank[i + ahead]);
      if (ra + 1 < n) __builtin_prefetch(&text[sa[ra + 1]]);
    }
    size_t r = static_cast<size_t>(rank[i]);
    if (r + 1 == n) {
      h = 0;
      continue;
    }
    size_t j = static_cast<size_t>(sa[r + 1]);
    while (i + h < n && j + h < n && text[i + h] == text[j + h]) h++;
    lcp[r] = static_cast<int32_t>(h);
    if (h > 0) h--;
  }
  return lcp;
}

}  // namespace pa
