/*
** loopguard: a bound on an iteration that could otherwise run for ever.
** The loop counts its rounds in the guard and stops once the guard says
** the limit is exceeded.  asnyx carries the module without calling it;
** asnyx18 bounds its optimizer's passes and steps with guards.
**
** A guard owns nothing but its count and limit; the module has no state.
*/
#ifndef ORVIK_AS_LOOPGUARD_H
#define ORVIK_AS_LOOPGUARD_H

#include <cstdint>

struct LoopGuard {
  uint64_t lg_count;
  uint64_t lg_limit;
};

/* A new guard with count 0. */
LoopGuard *loopguard_new(uint64_t limit);
/* Count back to 0; the guard is returned.  The guard must not be null. */
LoopGuard *loopguard_reset(LoopGuard *loopguard);
/* True while count <= limit; false for a null guard.  Counts nothing. */
int loopguard_test(const LoopGuard *loopguard);
/* Counts one round; true while the new count <= limit, false for null. */
int loopguard_step(LoopGuard *loopguard);
/* The count.  The guard must not be null. */
uint64_t loopguard_value(const LoopGuard *loopguard);
void loopguard_free(LoopGuard *loopguard);

#endif
