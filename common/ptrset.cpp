/*
** ptrset: pointer sets on a skip list, iterated over snapshots.
*/
#include "ptrset.h"

#include <cstddef>
#include <cstdint>

#include "freecache.h"
#include "skiplist.h"
#include "vector.h"
#include "zassert.h"

// Keeps sets of pointers, each in a skip list that is created when the first member is added or
// copied from another set; a null table therefore means an empty set. Bulk operations walk a
// vector taken from the table beforehand, so they can change the table as they go, even when both
// arguments are the same set. Iterations nest: ptrset_iterReset pushes a snapshot on the set's own
// stack, the other iteration calls work on the top one, and ptrset_iterDone pops it. Set and
// iterator records are recycled through two pools shared by all sets.
#define FREE_MAX 8192

// One open iteration, linked into the stack that starts at the set's iterator field. It owns its
// snapshot until ptrset_iterDone or ptrset_destroy releases both.
struct PtrsetIter {
  Vector *snapshot; /* the members when the iteration started, with its own iteration open */
  PtrsetIter *next;
};

// The id for the next set; clones draw a fresh one too.
static uint32_t gPtrsetId;
static Freecache *free_sets;
static Freecache *free_iterators;

// Both pools are made together, so testing one is enough. Sets come from ptrset_new, which calls
// this, so the iterator pool exists before any iteration starts.
static void ptrset_pools(void) {
  if (free_sets == NULL) {
    free_sets = freecache_new(sizeof(Ptrset), FREE_MAX);
    free_iterators = freecache_new(sizeof(PtrsetIter), FREE_MAX);
  }
}

/* The members in table order, or an empty vector. */
static Vector *ptrset_snapshot(const Ptrset *s) {
  // The caller owns the vector in both cases and must destroy it.
  return s->table ? skiplist_values(s->table) : vec_new();
}

static int hasMember(const Ptrset *s, const void *p) { return s->table != NULL && skiplist_haskey(s->table, p); }

static void addMember(Ptrset *s, const void *p) {
  // The set's cmp is not passed on: it orders what ptrset_vector returns and has no part in
  // membership.
  if (s->table == NULL) s->table = skiplist_new(NULL, NULL, NULL);
  // The member is stored as key and value alike, since snapshots are built from the values. Adding
  // a present member changes nothing.
  if (!skiplist_haskey(s->table, p)) skiplist_insert(s->table, p, p);
}

Ptrset *ptrset_new(PtrsetCompare cmp) {
  ptrset_pools();
  // The table and iterator fields are not assigned here, so the record has to arrive with them
  // null.
  Ptrset *s = (Ptrset *)freecache_get(free_sets);
  s->id = gPtrsetId++;
  s->cmp = cmp;
  return s;
}

void ptrset_destroy(Ptrset *s) {
  if (s == NULL) return;
  skiplist_destroy(s->table);
  while (s->iterator) {
    PtrsetIter *it = s->iterator;
    // The link is read before the record goes back to the pool, where it may be reused.
    s->iterator = it->next;
    vec_destroy(it->snapshot);
    freecache_add(free_iterators, it);
  }
  freecache_add(free_sets, s);
}

Ptrset *ptrset_clone(const Ptrset *so) {
  ZASSERT(so != NULL);
  // The copy takes over the comparison function but none of the open iterations.
  Ptrset *c = ptrset_new(so->cmp);
  if (so->table) c->table = skiplist_copy(so->table);
  return c;
}

void ptrset_copy(Ptrset *dest, const Ptrset *src) {
  ZASSERT(src != NULL);
  ZASSERT(dest != NULL);
  // dest must have no open iteration; it keeps its own id and comparison function.
  ZASSERT(dest->iterator == NULL);
  // Copying a set to itself must stop here, or the table would be destroyed before it is read.
  if (dest == src) return;
  skiplist_destroy(dest->table);
  dest->table = src->table ? skiplist_copy(src->table) : NULL;
}

void ptrset_add(Ptrset *sp, const void *p) {
  ZASSERT(sp != NULL);
  addMember(sp, p);
}

int ptrset_remove(Ptrset *sp, const void *p) {
  ZASSERT(sp != NULL);
  if (sp->table == NULL) return 0;
  // Membership shows as a non-null removed value, so removing a null member would report 0.
  return skiplist_remove(sp->table, p) != NULL;
}

void ptrset_empty(Ptrset *sp) {
  ZASSERT(sp != NULL);
  skiplist_destroy(sp->table);
  // Iterations already open stay on the stack: ptrset_iterHasNext then answers 0, while
  // ptrset_iterNext still reads from the snapshot.
  sp->table = NULL;
}

void ptrset_union(Ptrset *sd, const Ptrset *ss) {
  ZASSERT(ss != NULL);
  if (ss->table == NULL) return;
  ZASSERT(sd != NULL);
  Vector *v = ptrset_snapshot(ss);
  for (uint32_t i = 0; i < vec_size(v); i++) addMember(sd, vec_elementAt(v, i));
  vec_destroy(v);
}

// Keeps in sd what ss also holds: {1,2,3} with {2,3,4} loses 1 and becomes {2,3}. An empty sd
// returns before ss is checked.
void ptrset_intersect(Ptrset *sd, const Ptrset *ss) {
  ZASSERT(sd != NULL);
  if (sd->table == NULL || skiplist_count(sd->table) == 0) return;
  ZASSERT(ss != NULL);
  if (ss->table == NULL) {
    ptrset_empty(sd);
    return;
  }
  Vector *v = ptrset_snapshot(sd);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    void *p = vec_elementAt(v, i);
    if (!hasMember(ss, p)) skiplist_remove(sd->table, p);
  }
  vec_destroy(v);
}

// Takes the members of ss out of sd: {1,2,3} with {2,4} leaves {1,3}, the absent 4 having no
// effect.
void ptrset_complement(Ptrset *sd, const Ptrset *ss) {
  ZASSERT(sd != NULL);
  ZASSERT(ss != NULL);
  if (sd->table == NULL || ss->table == NULL) return;
  Vector *v = ptrset_snapshot(ss);
  for (uint32_t i = 0; i < vec_size(v); i++) skiplist_remove(sd->table, vec_elementAt(v, i));
  vec_destroy(v);
}

// Symmetric difference, made by toggling each member of ss in sd: {1,2} with {2,3} drops 2, adds 3
// and leaves {1,3}. A set combined with itself ends up empty.
void ptrset_difference(Ptrset *sd, const Ptrset *ss) {
  ZASSERT(sd != NULL);
  ZASSERT(ss != NULL);
  if (ss->table == NULL) return;
  Vector *v = ptrset_snapshot(ss);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    void *p = vec_elementAt(v, i);
    if (hasMember(sd, p))
      skiplist_remove(sd->table, p);
    else
      addMember(sd, p);
  }
  vec_destroy(v);
}

// The result is a new set that the caller destroys; it has the comparison function of a, which
// must not be null.
Ptrset *ptrset_unionNew(const Ptrset *a, const Ptrset *b) {
  Ptrset *r = ptrset_clone(a);
  ptrset_union(r, b);
  return r;
}

Ptrset *ptrset_intersectNew(const Ptrset *a, const Ptrset *b) {
  Ptrset *r = ptrset_clone(a);
  ptrset_intersect(r, b);
  return r;
}

Ptrset *ptrset_complementNew(const Ptrset *a, const Ptrset *b) {
  Ptrset *r = ptrset_clone(a);
  ptrset_complement(r, b);
  return r;
}

int ptrset_contains(const Ptrset *sp, const void *p) {
  ZASSERT(sp != NULL);
  // Null is answered with 0 without a lookup.
  return p != NULL && hasMember(sp, p);
}

uint32_t ptrset_size(const Ptrset *sp) {
  ZASSERT(sp != NULL);
  return sp->table ? skiplist_count(sp->table) : 0;
}

int ptrset_isEmpty(const Ptrset *s) { return s == NULL || s->table == NULL || skiplist_count(s->table) == 0; }

void *ptrset_anyMember(const Ptrset *s) {
  if (s == NULL || s->table == NULL) return NULL;
  // First in table order, which cmp does not influence.
  return skiplist_first(s->table);
}

/* 1 when every member of sub is in sup. */
static int subsetOf(const Ptrset *sup, const Ptrset *sub) {
  if (sub->table == NULL) return 1;
  Vector *v = ptrset_snapshot(sub);
  int r = 1;
  // Stops at the first member that sup lacks.
  for (uint32_t i = 0; r && i < vec_size(v); i++) r = hasMember(sup, vec_elementAt(v, i));
  vec_destroy(v);
  return r;
}

int ptrset_queryEqual(const Ptrset *s1, const Ptrset *s2) {
  ZASSERT(s1 != NULL);
  ZASSERT(s2 != NULL);
  uint32_t n1 = s1->table ? skiplist_count(s1->table) : 0;
  uint32_t n2 = s2->table ? skiplist_count(s2->table) : 0;
  // Members are unique, so equal counts and one inclusion prove equality: {1,2} and {2,3} both
  // count 2, but 3 is missing from the first.
  return n1 == n2 && subsetOf(s1, s2);
}

int ptrset_queryIntersect(const Ptrset *sp1, const Ptrset *sp2) {
  ZASSERT(sp1 != NULL);
  ZASSERT(sp2 != NULL);
  if (sp1->table == NULL || sp2->table == NULL) return 0;
  Vector *v = ptrset_snapshot(sp2);
  int r = 0;
  for (uint32_t i = 0; !r && i < vec_size(v); i++) r = hasMember(sp1, vec_elementAt(v, i));
  vec_destroy(v);
  return r;
}

int ptrset_querySubset(const Ptrset *sp1, const Ptrset *sp2) {
  ZASSERT(sp1 != NULL);
  ZASSERT(sp2 != NULL);
  // The first argument is the larger set: the answer is 1 when sp2 lies within sp1.
  return subsetOf(sp1, sp2);
}

int ptrset_queryComplement(const Ptrset *s1, const Ptrset *s2) {
  ZASSERT(s1 != NULL);
  ZASSERT(s2 != NULL);
  // True when s1 has a member that s2 lacks: {1,2} against {2} gives 1, the reverse gives 0.
  return !subsetOf(s2, s1);
}

uint32_t ptrset_hash(const Ptrset *s) {
  if (s == NULL || s->table == NULL) return 0;
  Vector *v = ptrset_snapshot(s);
  uint32_t h = 0;
  // A sum does not depend on order, so equal sets hash alike. Only the low 32 bits count and the
  // sum wraps; {0x10,0x20} and {0x30} both give 0x30.
  for (uint32_t i = 0; i < vec_size(v); i++) h += (uint32_t)(uintptr_t)vec_elementAt(v, i);
  vec_destroy(v);
  return h;
}

Vector *ptrset_vector(const Ptrset *s) {
  ZASSERT(s != NULL);
  Vector *v = ptrset_snapshot(s);
  if (s->cmp) vec_sort(v, s->cmp);
  return v;
}

PtrsetCompare ptrset_getCmpFunc(const Ptrset *sp) {
  ZASSERT(sp != NULL);
  return sp->cmp;
}

uint32_t ptrset_id(const Ptrset *sp) {
  ZASSERT(sp != NULL);
  return sp->id;
}

void ptrset_iterReset(Ptrset *sp) {
  ZASSERT(sp != NULL);
  if (sp->table == NULL) return;
  PtrsetIter *it = (PtrsetIter *)freecache_get(free_iterators);
  // Members added or removed from here on do not show up in this iteration.
  it->snapshot = ptrset_vector(sp);
  vec_iterReset(it->snapshot);
  it->next = sp->iterator;
  sp->iterator = it;
}

void *ptrset_iterFirst(Ptrset *sp) {
  ZASSERT(sp != NULL);
  if (sp->table) ptrset_iterReset(sp);
  return ptrset_iterNext(sp);
}

int ptrset_iterHasNext(const Ptrset *sp) {
  ZASSERT(sp != NULL);
  if (sp->table == NULL) return 0;
  // A set that has a table needs ptrset_iterReset or ptrset_iterFirst before this call.
  ZASSERT(sp->table == NULL || sp->iterator != NULL);
  return vec_iterHasNext(sp->iterator->snapshot);
}

void *ptrset_iterNext(Ptrset *sp) {
  ZASSERT(sp != NULL);
  if (sp->iterator == NULL) return NULL;
  return vec_iterNext(sp->iterator->snapshot);
}

void *ptrset_iterLook(const Ptrset *sp) {
  ZASSERT(sp != NULL);
  if (sp->iterator == NULL) return NULL;
  return vec_iterLook(sp->iterator->snapshot);
}

// Passes more through, so it can wrap ptrset_iterHasNext in a loop condition and close the
// iteration when that gives 0. A loop left early has to call it with 0 itself, or an enclosing
// iteration over the same set would go on reading the inner snapshot.
int ptrset_iterDone(Ptrset *sp, int more) {
  ZASSERT(sp != NULL);
  if (!more && sp->iterator) {
    PtrsetIter *it = sp->iterator;
    sp->iterator = it->next;
    vec_destroy(it->snapshot);
    freecache_add(free_iterators, it);
  }
  return more;
}
