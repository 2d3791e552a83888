// Half of the bit-set variant check: code that uses the one-word bit sets.
#include "bitset.h"

int bitsetMixOne(void) {
  Bitset *b = nullptr;
  bitset_add(&b, 3);
  int r = bitset_contains(b, 3);
  bitset_destroy(b);
  return r;
}
