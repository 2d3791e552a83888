// A bank tracker for the NYX18 unit tests: which of the six BSR bits are
// known and their values, as the code generator's tracker answers them.
#ifndef ORVIK_TESTS_CG18_TRACKER_H
#define ORVIK_TESTS_CG18_TRACKER_H

#include <cstdint>

namespace tracker {
inline uint32_t gKnown, gOnes;
}

void bankState_set(uint32_t mask, uint32_t value) {
  tracker::gKnown |= mask;
  tracker::gOnes = (tracker::gOnes & ~mask) | (value & mask);
}
void bankState_forget(uint32_t mask) { tracker::gKnown &= ~mask; }
int bankState_isKnown(uint32_t mask) { return (tracker::gKnown & mask) == mask; }
uint32_t bankState_knownOnes(uint32_t mask) { return tracker::gOnes & mask & tracker::gKnown; }

#endif
