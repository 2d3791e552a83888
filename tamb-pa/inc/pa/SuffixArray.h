/*
** SuffixArray: the suffix array of a symbol text by induced sorting (SA-IS)
** and its longest-common-prefix array (Kasai), for the repeated-sequence
** search.  The text holds n >= 1 unsigned 32-bit symbols whose last one is
** 0 and occurs nowhere else (the sentinel); symbols compare as unsigned
** numbers.  Both run in time linear in n; no state is kept between calls.
*/
#ifndef PA_SUFFIXARRAY_H
#define PA_SUFFIXARRAY_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pa {

/* SA[r] is the start of the suffix of rank r; SA[0] is n - 1.  K is the
** alphabet size (largest symbol + 1); an alphabet much larger than the text
** is first renumbered densely, which gives the same order. */
std::vector<int32_t> buildSuffixArray(const uint32_t *text, size_t n, uint64_t K);
inline std::vector<int32_t> buildSuffixArray(const std::vector<uint32_t> &text, uint64_t K) {
  return buildSuffixArray(text.data(), text.size(), K);
}

/* lcp[r]: common prefix length of the suffixes of ranks r and r + 1; the
** last entry is 0. */
std::vector<int32_t> computeLcp(const uint32_t *text, size_t n, const std::vector<int32_t> &sa);
inline std::vector<int32_t> computeLcp(const std::vector<uint32_t> &text, const std::vector<int32_t> &sa) {
  return computeLcp(text.data(), text.size(), sa);
}

}  // namespace pa

#endif
