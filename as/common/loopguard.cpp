// loopguard: bounded iteration counts (see loopguard.h).
#include "loopguard.h"

#include <cstddef>
#include <cstdlib>

#include "freecache.h"
#include "zassert.h"

// Counts a loop's rounds against a limit: loopguard_step adds one and says whether the count is
// still within it, so a limit of 3 lets three steps pass and stops at the fourth.
LoopGuard *loopguard_new(uint64_t limit) {
  LoopGuard *g = (LoopGuard *)mem_alloc(sizeof(LoopGuard));
  g->lg_count = 0;
  g->lg_limit = limit;
  return g;
}

LoopGuard *loopguard_reset(LoopGuard *loopguard) {
  ZASSERT(loopguard != NULL);
  loopguard->lg_count = 0;
  return loopguard;
}

int loopguard_test(const LoopGuard *loopguard) {
  return loopguard != nullptr && loopguard->lg_count <= loopguard->lg_limit;
}

int loopguard_step(LoopGuard *loopguard) {
  // A null guard reads as exhausted, so the loop stops at once.
  if (loopguard == nullptr) return 0;
  loopguard->lg_count++;
  return loopguard->lg_count <= loopguard->lg_limit;
}

uint64_t loopguard_value(const LoopGuard *loopguard) {
  ZASSERT(loopguard != NULL);
  return loopguard->lg_count;
}

void loopguard_free(LoopGuard *loopguard) { free(loopguard); }
