// Bit sets of the one-word build (values 0 to 63).
#define BITSET_TEST_CAPACITY 64
#include "bitset_cases.inc"
