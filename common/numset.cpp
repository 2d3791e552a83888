/*
** numset: number sets; n is kept as the pointer-sized value n + 1.
*/
#include "numset.h"

#include <cstddef>
#include <cstdint>

#include "zassert.h"

// Adapts a pointer set to hold 64-bit numbers: single values are shifted up by one on the way in
// and back down on the way out, so 0 is held as 1 and read back as 0. Whole-set operations pass
// straight through, since both operands hold the same shifted form.
static const void *stored(uint64_t n) { return (const void *)(uintptr_t)(n + 1); }
/* A null member pointer (no member) maps back to NUMSET_NONE. */
static uint64_t number(const void *p) { return (uint64_t)(uintptr_t)p - 1; }

Numset *numset_new(void) { return ptrset_new(NULL); }
void numset_destroy(Numset *s) { ptrset_destroy(s); }
void numset_empty(Numset *s) { ptrset_empty(s); }
int numset_isEmpty(const Numset *s) { return ptrset_isEmpty(s); }
Numset *numset_clone(const Numset *s) { return ptrset_clone(s); }
void numset_union(Numset *d, const Numset *s) { ptrset_union(d, s); }
int numset_queryEqual(const Numset *s1, const Numset *s2) { return ptrset_queryEqual(s1, s2); }
int numset_queryIntersect(const Numset *s1, const Numset *s2) { return ptrset_queryIntersect(s1, s2); }
int numset_querySubset(const Numset *s1, const Numset *s2) { return ptrset_querySubset(s1, s2); }

int numset_canContain(uint64_t n) { return n != NUMSET_NONE; }

void numset_add(Numset *s, uint64_t n) {
  // The all-ones number plus 1 wraps to 0, the null value, so it has to be caught before the
  // shift.
  ZASSERT(numset_canContain(n));
  ptrset_add(s, stored(n));
}

int numset_contains(const Numset *s, uint64_t n) {
  // A number that cannot be a member is simply absent: the query answers 0 where numset_add
  // asserts.
  if (!numset_canContain(n)) return 0;
  return ptrset_contains(s, stored(n));
}

uint64_t numset_anyMember(const Numset *s) { return number(ptrset_anyMember(s)); }

// The calls take no separate iterator, so nested loops over one set would share a single position.
void numset_iterReset(Numset *s) { ptrset_iterReset(s); }
int numset_iterHasNext(const Numset *s) { return ptrset_iterHasNext(s); }

uint64_t numset_iterNext(Numset *s) {
  // Testing for the end here keeps the result independent of what ptrset_iterNext does when no
  // member is left.
  if (!ptrset_iterHasNext(s)) return NUMSET_NONE;
  return number(ptrset_iterNext(s));
}

int numset_iterDone(Numset *s, int more) { return ptrset_iterDone(s, more); }
