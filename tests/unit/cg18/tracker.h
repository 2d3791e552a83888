// The bank tracker as the NYX18 unit tests read it: which of the six BSR
// bits are known and their values, the code generator's own tracker state.
#ifndef ORVIK_TESTS_CG18_TRACKER_H
#define ORVIK_TESTS_CG18_TRACKER_H

#include <cstdint>

#include "optimfunc.h"

namespace tracker {
inline uint64_t &gKnown = gOptFunc.bankKnown;
inline uint64_t &gOnes = gOptFunc.bankValues;
}

#endif
