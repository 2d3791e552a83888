/*
** bitset: sets of small non-negative integers held in a fixed array of
** 64-bit words.
**
** The word count is a build setting of the support library (BITSET_WORDS):
** two words (values 0 to 127) in the code generators' build, one word
** (values 0 to 63) everywhere else.  The capacity C (64 times the word count)
** is also what the queries return when there is no member.
**
** A set is used through a reference that may be null, which is the empty set;
** operations that add members take the address of the caller's reference
** (Bitset **) and create the record on demand; read-only operations take the
** reference itself.  Iterations of one set nest: each pushes its own iterator
** record, which holds only a position, so changes during an iteration are
** seen according to the live words.  Records and iterator records are
** recycled through two free-object caches of at most 8192 objects each.
**
** Module state: the id counter and the two caches.  Single-threaded.
*/
#ifndef ORVIK_COMMON_BITSET_H
#define ORVIK_COMMON_BITSET_H

#include <cstdint>

struct Vector;
struct Bitset;

Bitset *bitset_new(void);
void bitset_destroy(Bitset *b);
/* Null for a null or empty b. */
Bitset *bitset_clone(const Bitset *b);
void bitset_copy(Bitset **dest, const Bitset *b);

void bitset_add(Bitset **sp, uint64_t mp);
/* Adds value i for every set bit i of mask. */
void bitset_addMask(Bitset **sp, uint64_t mask);
int bitset_remove(Bitset **sp, uint64_t v);
void bitset_empty(Bitset **sp);

/* In place on *sd: union, intersection, removal of b's members, symmetric difference. */
void bitset_union(Bitset **sd, const Bitset *b);
void bitset_intersect(Bitset **sd, const Bitset *b);
void bitset_complement(Bitset **sd, const Bitset *b);
void bitset_difference(Bitset **s1, const Bitset *b);
/* New records: null when both are (unionNew) or a is (the others) null or empty. */
Bitset *bitset_unionNew(const Bitset *a, const Bitset *b);
Bitset *bitset_intersectNew(const Bitset *a, const Bitset *b);
Bitset *bitset_complementNew(const Bitset *a, const Bitset *b);

int bitset_contains(const Bitset *b, uint64_t v);
int bitset_isEmpty(const Bitset *b);
uint32_t bitset_size(const Bitset *b);
/* Smallest member; C when none. */
uint64_t bitset_anyMember(const Bitset *b);
int bitset_queryEqual(const Bitset *a, const Bitset *b);
int bitset_queryIntersect(const Bitset *a, const Bitset *b);
/* 1 when every member of b is in a. */
int bitset_querySubset(const Bitset *a, const Bitset *b);
/* 1 when a has a member that b lacks. */
int bitset_queryComplement(const Bitset *a, const Bitset *b);
uint32_t bitset_hash(const Bitset *b);
/* New Vector of the members as pointer-sized integers, ascending. */
Vector *bitset_vector(const Bitset *b);
int bitset_canContain(uint64_t v);
uint32_t bitset_id(const Bitset *b);
/* Interned "%p:" then " [%08lX]" per word. */
const char *bitset_toString(const Bitset *b);

/* Iteration: reset; while (bitset_iterDone(b, bitset_iterHasNext(b))) { v = bitset_iterNext(b); ... } */
void bitset_iterReset(Bitset *b);
uint64_t bitset_iterFirst(Bitset *b);
uint64_t bitset_iterNext(Bitset *b);
uint64_t bitset_iterLook(const Bitset *b);
int bitset_iterHasNext(Bitset *b);
int bitset_iterDone(Bitset *b, int more);

#endif
