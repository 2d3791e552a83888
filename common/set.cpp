/*
** set: small values in a bit set, all others in a pointer set.
*/
#include "set.h"

#include <cstddef>
#include <cstdint>

#include "bitset.h"
#include "freecache.h"
#include "vector.h"
#include "zassert.h"

#define FREE_MAX 8192

static uint32_t gSetId;
static Freecache *free_sets;

// A null pointer becomes 0 and is treated as the number 0, not as "no value".
static uint64_t val(const void *v) { return (uint64_t)(uintptr_t)v; }
// The single rule that picks a value's part. Add, remove and contains must all use it, or a value
// stored in one part would be looked for in the other.
static int isSmall(const void *v) { return bitset_canContain(val(v)); }

Set *set_new(PtrsetCompare cmp) {
  // Made on first use; set_destroy can rely on it because a set to destroy has come from set_new.
  if (free_sets == NULL) free_sets = freecache_new(sizeof(Set), FREE_MAX);
  // The record may be a recycled one, so every field is assigned below.
  Set *s = (Set *)freecache_get(free_sets);
  s->bits = bitset_new();
  s->ptrs = ptrset_new(cmp);
  // A recycled record gets a new number, so the id tells apart sets that share an address over
  // time, until the counter wraps.
  s->id = gSetId++;
  return s;
}

void set_destroy(Set *s) {
  if (s == NULL) return;
  bitset_destroy(s->bits);
  ptrset_destroy(s->ptrs);
  freecache_add(free_sets, s);
}

Set *set_clone(const Set *so) {
  ZASSERT(so != NULL);
  // The comparator has to be given at creation, since ptrset_copy leaves the destination's own in
  // place.
  Set *c = set_new(ptrset_getCmpFunc(so->ptrs));
  bitset_copy(&c->bits, so->bits);
  ptrset_copy(c->ptrs, so->ptrs);
  return c;
}

// Only members are carried over: dest keeps its id and comparator, whereas set_clone takes the
// comparator from its source.
void set_copy(Set *dest, const Set *src) {
  ZASSERT(dest != NULL);
  ZASSERT(src != NULL);
  // The address is passed so the call can replace the bit set; do not hold on to an old dest->bits
  // across it.
  bitset_copy(&dest->bits, src->bits);
  ptrset_copy(dest->ptrs, src->ptrs);
}

void set_add(Set *sp, const void *v) {
  ZASSERT(sp != NULL);
  if (isSmall(v))
    bitset_add(&sp->bits, val(v));
  else
    ptrset_add(sp->ptrs, v);
}

int set_remove(Set *sp, const void *v) {
  ZASSERT(sp != NULL);
  return isSmall(v) ? bitset_remove(&sp->bits, val(v)) : ptrset_remove(sp->ptrs, v);
}

int set_contains(const Set *sp, const void *v) {
  ZASSERT(sp != NULL);
  return isSmall(v) ? bitset_contains(sp->bits, val(v)) : ptrset_contains(sp->ptrs, v);
}

void set_empty(Set *sp) {
  ZASSERT(sp != NULL);
  bitset_empty(&sp->bits);
  ptrset_empty(sp->ptrs);
}

// A given value can lie in only one of the two parts, so combining like with like misses no pair.
// The same holds for the three operations below.
void set_union(Set *sd, const Set *ss) {
  ZASSERT(sd != NULL);
  ZASSERT(ss != NULL);
  bitset_union(&sd->bits, ss->bits);
  ptrset_union(sd->ptrs, ss->ptrs);
}

void set_intersect(Set *sd, const Set *ss) {
  ZASSERT(sd != NULL);
  ZASSERT(ss != NULL);
  bitset_intersect(&sd->bits, ss->bits);
  ptrset_intersect(sd->ptrs, ss->ptrs);
}

void set_complement(Set *sd, const Set *ss) {
  ZASSERT(sd != NULL);
  ZASSERT(ss != NULL);
  bitset_complement(&sd->bits, ss->bits);
  ptrset_complement(sd->ptrs, ss->ptrs);
}

void set_difference(Set *s1, const Set *s2) {
  ZASSERT(s1 != NULL);
  ZASSERT(s2 != NULL);
  bitset_difference(&s1->bits, s2->bits);
  ptrset_difference(s1->ptrs, s2->ptrs);
}

// The result takes a's comparator, b is left alone, and the caller owns the new set.
Set *set_unionNew(const Set *a, const Set *b) {
  Set *r = set_clone(a);
  set_union(r, b);
  return r;
}

Set *set_intersectNew(const Set *a, const Set *b) {
  Set *r = set_clone(a);
  set_intersect(r, b);
  return r;
}

Set *set_complementNew(const Set *a, const Set *b) {
  Set *r = set_clone(a);
  set_complement(r, b);
  return r;
}

int set_queryEqual(const Set *s1, const Set *s2) {
  ZASSERT(s1 != NULL);
  ZASSERT(s2 != NULL);
  // Both parts must agree here and in the subset test, while for intersection and complement one
  // hit in either part settles the answer.
  return bitset_queryEqual(s1->bits, s2->bits) && ptrset_queryEqual(s1->ptrs, s2->ptrs);
}

int set_querySubset(const Set *sp1, const Set *sp2) {
  ZASSERT(sp1 != NULL);
  ZASSERT(sp2 != NULL);
  return bitset_querySubset(sp1->bits, sp2->bits) && ptrset_querySubset(sp1->ptrs, sp2->ptrs);
}

int set_queryIntersect(const Set *sp1, const Set *sp2) {
  ZASSERT(sp1 != NULL);
  ZASSERT(sp2 != NULL);
  return bitset_queryIntersect(sp1->bits, sp2->bits) || ptrset_queryIntersect(sp1->ptrs, sp2->ptrs);
}

int set_queryComplement(const Set *s1, const Set *s2) {
  ZASSERT(s1 != NULL);
  ZASSERT(s2 != NULL);
  return bitset_queryComplement(s1->bits, s2->bits) || ptrset_queryComplement(s1->ptrs, s2->ptrs);
}

uint32_t set_hash(const Set *s) {
  ZASSERT(s != NULL);
  // Unsigned addition, so the sum wraps at 32 bits.
  return bitset_hash(s->bits) + ptrset_hash(s->ptrs);
}

Vector *set_vector(const Set *sp) {
  ZASSERT(sp != NULL);
  Vector *v = bitset_vector(sp->bits);
  Vector *p = ptrset_vector(sp->ptrs);
  // The bit set's vector becomes the result and the other is only a temporary: members 5, 3 and a
  // pointer p come out as 3, 5, p.
  vec_addAll(v, p);
  vec_destroy(p);
  return v;
}

// A null set counts as empty, where set_size would assert.
int set_isEmpty(const Set *s) { return s == NULL || (bitset_isEmpty(s->bits) && ptrset_isEmpty(s->ptrs)); }

uint32_t set_size(const Set *sp) {
  ZASSERT(sp != NULL);
  return bitset_size(sp->bits) + ptrset_size(sp->ptrs);
}

void *set_anyMember(const Set *sp) {
  ZASSERT(sp != NULL);
  uint64_t m = bitset_anyMember(sp->bits);
  // Relies on an empty bit set answering with a number outside its capacity; 0 could not signal
  // "none", being a possible member.
  if (bitset_canContain(m)) return (void *)(uintptr_t)m;
  return ptrset_anyMember(sp->ptrs);
}

uint32_t set_id(const Set *sp) {
  ZASSERT(sp != NULL);
  return sp->id;
}

void set_iterReset(Set *sp) {
  ZASSERT(sp != NULL);
  bitset_iterReset(sp->bits);
  ptrset_iterReset(sp->ptrs);
}

// Opens an iteration just as set_iterReset does, so it too has to be ended through set_iterDone.
void *set_iterFirst(Set *sp) {
  ZASSERT(sp != NULL);
  set_iterReset(sp);
  return set_iterNext(sp);
}

int set_iterHasNext(Set *sp) {
  ZASSERT(sp != NULL);
  if (bitset_iterHasNext(sp->bits)) return 1;
  return ptrset_iterHasNext(sp->ptrs);
}

void *set_iterNext(Set *sp) {
  ZASSERT(sp != NULL);
  // Same test as in set_iterLook, so a look shows the value that the next call returns. A null
  // result may be the member 0; use set_iterHasNext to detect the end.
  if (bitset_iterHasNext(sp->bits)) return (void *)(uintptr_t)bitset_iterNext(sp->bits);
  return ptrset_iterNext(sp->ptrs);
}

void *set_iterLook(Set *sp) {
  ZASSERT(sp != NULL);
  if (bitset_iterHasNext(sp->bits)) return (void *)(uintptr_t)bitset_iterLook(sp->bits);
  return ptrset_iterLook(sp->ptrs);
}

// Both parts are told at each step, even though only one is being walked, because set_iterReset
// started both. Returning more lets the call serve as the loop condition; a loop left early has to
// call this with 0 itself.
int set_iterDone(Set *sp, int more) {
  ZASSERT(sp != NULL);
  bitset_iterDone(sp->bits, more);
  ptrset_iterDone(sp->ptrs, more);
  return more;
}
