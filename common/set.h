/*
** set: the combined set of pointer-sized values of both kinds the tools mix.
**
** Values below the bit-set capacity (bitset_canContain) live in a Bitset part,
** every other value (in practice an object pointer) in a Ptrset part with the
** comparator given at creation.  Single values go to their part by value;
** everything else is applied part by part, so no value ever moves between
** parts.  Iterations and vectors give the small members ascending, then the
** pointer-set members in that part's order.  Records are recycled through a
** free-object cache of at most 8192.
**
** Module state: the id counter and the record cache.  Single-threaded.
*/
#ifndef ORVIK_COMMON_SET_H
#define ORVIK_COMMON_SET_H

#include <cstdint>

#include "ptrset.h"

struct Bitset;
struct Vector;

struct Set {
  Bitset *bits;   /* small members; made with the set, never null */
  Ptrset *ptrs;   /* all other members */
  uint32_t id;
};

Set *set_new(PtrsetCompare cmp);
void set_destroy(Set *s);
Set *set_clone(const Set *so);
void set_copy(Set *dest, const Set *src);

void set_add(Set *sp, const void *v);
int set_remove(Set *sp, const void *v);
int set_contains(const Set *sp, const void *v);
void set_empty(Set *sp);

/* In place on sd: union, intersection, removal of ss's members, symmetric difference. */
void set_union(Set *sd, const Set *ss);
void set_intersect(Set *sd, const Set *ss);
void set_complement(Set *sd, const Set *ss);
void set_difference(Set *s1, const Set *s2);
/* A clone of a, then the operation with b. */
Set *set_unionNew(const Set *a, const Set *b);
Set *set_intersectNew(const Set *a, const Set *b);
Set *set_complementNew(const Set *a, const Set *b);

int set_queryEqual(const Set *s1, const Set *s2);
/* 1 when every member of sp2 is in sp1. */
int set_querySubset(const Set *sp1, const Set *sp2);
int set_queryIntersect(const Set *sp1, const Set *sp2);
/* 1 when s1 has a member that s2 lacks. */
int set_queryComplement(const Set *s1, const Set *s2);
uint32_t set_hash(const Set *s);
Vector *set_vector(const Set *sp);
int set_isEmpty(const Set *s);
uint32_t set_size(const Set *sp);
/* Smallest small member, else the pointer part's first member, else null. */
void *set_anyMember(const Set *sp);
uint32_t set_id(const Set *sp);

/* Iteration: reset; while (set_iterDone(s, set_iterHasNext(s))) { v = set_iterNext(s); ... } */
void set_iterReset(Set *sp);
void *set_iterFirst(Set *sp);
int set_iterHasNext(Set *sp);
void *set_iterNext(Set *sp);
void *set_iterLook(Set *sp);
int set_iterDone(Set *sp, int more);

#endif
