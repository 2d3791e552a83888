/*
** ptrset: sets of pointer-sized values (object pointers, or numbers stored as
** pointer-sized values) kept in a skip list.
**
** Membership is by identity of the value.  The member table is a Skiplist
** with the default callbacks (members ordered by their low 32 bits, then by
** their full value); it is made by the first addition and dropped again by
** ptrset_empty.  An optional comparator (qsort-style: it receives pointers to
** two vector slots) only decides the order of iterations and of
** ptrset_vector.  Each iteration runs over its own snapshot of the members,
** so the set may change freely while it is iterated; iterations nest.
** Records and iterator records are recycled through two free-object caches
** of at most 8192 objects each.
**
** Module state: the id counter and the two caches.  Single-threaded.
*/
#ifndef ORVIK_COMMON_PTRSET_H
#define ORVIK_COMMON_PTRSET_H

#include <cstdint>

struct Vector;
struct Skiplist;
struct PtrsetIter;

typedef int (*PtrsetCompare)(const void *slotA, const void *slotB);

struct Ptrset {
  Skiplist *table;       /* null until the first addition and after ptrset_empty */
  PtrsetIter *iterator;  /* top of the iterator stack */
  uint32_t id;
  PtrsetCompare cmp;
};

Ptrset *ptrset_new(PtrsetCompare cmp);
void ptrset_destroy(Ptrset *s);
Ptrset *ptrset_clone(const Ptrset *so);
/* Replaces dest's members by src's; dest keeps its comparator. */
void ptrset_copy(Ptrset *dest, const Ptrset *src);

void ptrset_add(Ptrset *sp, const void *p);
int ptrset_remove(Ptrset *sp, const void *p);
void ptrset_empty(Ptrset *sp);

/* In place on d: union, intersection, removal of s's members, symmetric difference. */
void ptrset_union(Ptrset *sd, const Ptrset *ss);
void ptrset_intersect(Ptrset *sd, const Ptrset *ss);
void ptrset_complement(Ptrset *sd, const Ptrset *ss);
void ptrset_difference(Ptrset *sd, const Ptrset *ss);
/* A clone of a, then the operation with b. */
Ptrset *ptrset_unionNew(const Ptrset *a, const Ptrset *b);
Ptrset *ptrset_intersectNew(const Ptrset *a, const Ptrset *b);
Ptrset *ptrset_complementNew(const Ptrset *a, const Ptrset *b);

int ptrset_contains(const Ptrset *sp, const void *p);
uint32_t ptrset_size(const Ptrset *sp);
int ptrset_isEmpty(const Ptrset *s);
/* First member in table order; null when none. */
void *ptrset_anyMember(const Ptrset *s);
int ptrset_queryEqual(const Ptrset *s1, const Ptrset *s2);
int ptrset_queryIntersect(const Ptrset *sp1, const Ptrset *sp2);
/* 1 when every member of sp2 is in sp1. */
int ptrset_querySubset(const Ptrset *sp1, const Ptrset *sp2);
/* 1 when s1 has a member that s2 lacks. */
int ptrset_queryComplement(const Ptrset *s1, const Ptrset *s2);
/* Sum of the members' low 32 bits. */
uint32_t ptrset_hash(const Ptrset *s);
/* New Vector of the members, in comparator order when there is one, else table order. */
Vector *ptrset_vector(const Ptrset *s);
PtrsetCompare ptrset_getCmpFunc(const Ptrset *sp);
uint32_t ptrset_id(const Ptrset *sp);

/* Iteration: reset; while (ptrset_iterDone(s, ptrset_iterHasNext(s))) { p = ptrset_iterNext(s); ... }
   A set without a member table pushes no iteration. */
void ptrset_iterReset(Ptrset *sp);
void *ptrset_iterFirst(Ptrset *sp);
int ptrset_iterHasNext(const Ptrset *sp);
void *ptrset_iterNext(Ptrset *sp);
void *ptrset_iterLook(const Ptrset *sp);
int ptrset_iterDone(Ptrset *sp, int more);

#endif
