// Bitset helpers for unit tests: a set's members as a vector, a range of
// values, and a set made from a vector.
#ifndef ORVIK_TESTS_BITSETTEST_H
#define ORVIK_TESTS_BITSETTEST_H

#include <cstdint>
#include <vector>

#include "bitset.h"

namespace bitsettest {

// The members below 128, in order.
inline std::vector<uint64_t> members(const Bitset *s) {
  std::vector<uint64_t> out;
  for (uint64_t v = 0; v < 128; v++)
    if (bitset_contains(s, v)) out.push_back(v);
  return out;
}
inline std::vector<uint64_t> range(uint64_t lo, uint64_t hi) {
  std::vector<uint64_t> out;
  for (uint64_t v = lo; v <= hi; v++) out.push_back(v);
  return out;
}
inline Bitset *setOf(std::vector<uint64_t> v) {
  Bitset *s = bitset_new();
  for (uint64_t x : v) bitset_add(&s, x);
  return s;
}

}  // namespace bitsettest

#endif
