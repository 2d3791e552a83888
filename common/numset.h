/*
** numset: sets of 64-bit unsigned numbers, built on a pointer set without
** comparator.
**
** The number n is stored as the value n + 1, so that no member is the null
** value; the all-ones number (NUMSET_NONE) therefore cannot be a member, and
** the queries return it when there is no number.  Members come out in
** ascending order for numbers below 4294967295.  The operations behave as the
** pointer-set operations of the same name.
*/
#ifndef ORVIK_COMMON_NUMSET_H
#define ORVIK_COMMON_NUMSET_H

#include <cstdint>

#include "ptrset.h"

typedef Ptrset Numset;

#define NUMSET_NONE 18446744073709551615ull

Numset *numset_new(void);
void numset_destroy(Numset *s);
void numset_empty(Numset *s);
int numset_isEmpty(const Numset *s);
Numset *numset_clone(const Numset *s);
void numset_union(Numset *d, const Numset *s);
int numset_queryEqual(const Numset *s1, const Numset *s2);
int numset_queryIntersect(const Numset *s1, const Numset *s2);
int numset_querySubset(const Numset *s1, const Numset *s2);

/* 1 when n is not NUMSET_NONE. */
int numset_canContain(uint64_t n);
void numset_add(Numset *s, uint64_t n);
int numset_contains(const Numset *s, uint64_t n);
/* First member in order; NUMSET_NONE when empty. */
uint64_t numset_anyMember(const Numset *s);

/* Iteration: reset; while (numset_iterDone(s, numset_iterHasNext(s))) { n = numset_iterNext(s); ... } */
void numset_iterReset(Numset *s);
int numset_iterHasNext(const Numset *s);
/* NUMSET_NONE when numset_iterHasNext is false. */
uint64_t numset_iterNext(Numset *s);
int numset_iterDone(Numset *s, int more);

#endif
