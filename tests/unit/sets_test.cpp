/*
 * Checks three set containers: pointer sets, number sets, and a mixed set that keeps small values
 * apart from pointers. Members are mostly addresses inside one static array, so ascending index is
 * also ascending address, which is the default order of results. Vectors returned by the sets are
 * turned into std::vector and compared with hand-written lists. Iteration has a fixed protocol:
 * reset, then loop on the done call wrapped around the has-next call, which closes the iteration
 * once it is given 0. An iteration left early stays open until it is closed by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bitset.h"
#include "numset.h"
#include "ptrset.h"
#include "set.h"
#include "testutil.h"
#include "vector.h"

namespace {

// Distinct objects whose addresses serve as members.
int obj[8];
// Elements of one array have rising addresses, so p(1) < p(2) < p(3) and an expected list can be
// written in index order.
void *p(int i) { return &obj[i]; }

std::vector<void *> vecOf(Vector *v) { return testutil::takeVecItems<void *>(v); }

Ptrset *pset(std::initializer_list<int> ids) {
  Ptrset *s = ptrset_new(nullptr);
  for (int i : ids) ptrset_add(s, p(i));
  return s;
}

// Keeps the ids in the order given, without sorting, so callers must list them in the order the
// set is expected to produce.
std::vector<void *> ptrs(std::initializer_list<int> ids) {
  std::vector<void *> r;
  for (int i : ids) r.push_back(p(i));
  return r;
}

// Descending addresses: the opposite of the table order for the objects above.
int descending(const void *a, const void *b) {
  // The comparator receives pointers to the elements, so each is dereferenced once to reach the
  // member address. Comparing instead of subtracting avoids squeezing a 64-bit difference into an
  // int.
  uintptr_t x = *(const uintptr_t *)a, y = *(const uintptr_t *)b;
  return x < y ? 1 : x > y ? -1 : 0;
}

}  // namespace

TEST(Ptrset, MembershipAndSize) {
  Ptrset *s = ptrset_new(nullptr);
  EXPECT_EQ(ptrset_isEmpty(s), 1);
  // A new set has no table yet; several tests below depend on telling this state from a set that
  // has had members.
  EXPECT_EQ(s->table, nullptr);
  ptrset_add(s, p(1));
  ptrset_add(s, p(1));
  EXPECT_EQ(ptrset_size(s), 1u);
  EXPECT_EQ(ptrset_contains(s, p(1)), 1);
  EXPECT_EQ(ptrset_contains(s, nullptr), 0);
  EXPECT_EQ(ptrset_remove(s, p(2)), 0);
  EXPECT_EQ(ptrset_remove(s, p(1)), 1);
  EXPECT_EQ(ptrset_isEmpty(s), 1);
  EXPECT_EQ(ptrset_anyMember(s), nullptr);
  EXPECT_EQ(ptrset_isEmpty(nullptr), 1);
  EXPECT_EQ(ptrset_anyMember(nullptr), nullptr);
  ptrset_add(s, p(3));
  // Emptying returns the set to the state without a table, and it remains usable.
  ptrset_empty(s);
  EXPECT_EQ(s->table, nullptr);
  EXPECT_EQ(ptrset_size(s), 0u);
  Ptrset *t = ptrset_new(nullptr);
  // Ids are handed out consecutively, so this holds only while no other Ptrset is created between
  // s and t.
  EXPECT_EQ(ptrset_id(t), ptrset_id(s) + 1);
  ptrset_destroy(s);
  ptrset_destroy(t);
  ptrset_destroy(nullptr);
}

TEST(Ptrset, Queries) {
  // Both never and emptied have no members, but one never had any and the other lost its only one.
  // The queries must treat them as equal.
  Ptrset *a = pset({1}), *ab = pset({1, 2}), *never = pset({}), *emptied = pset({3}), *c = pset({4});
  ptrset_remove(emptied, p(3));
  struct {
    Ptrset *x, *y;
    // Argument order matters. Subset is 1 when y lies inside x: ({1,2}, {1}) gives 1 and the
    // reverse gives 0. Complement is 1 when x has a member that y lacks, so ({1}, {4}) gives 1 and
    // ({1}, {1,2}) gives 0.
    int equal, intersect, subset, complement;
  } cases[] = {
      {a, ab, 0, 1, 0, 0},
      {ab, a, 0, 1, 1, 1},
      {never, emptied, 1, 0, 1, 0},
      {a, never, 0, 0, 1, 1},
      {never, a, 0, 0, 0, 0},
      {a, c, 0, 0, 0, 1},
      {ab, ab, 1, 1, 1, 0},
  };
  for (auto &k : cases) {
    // Recovers the row number from the element's address, so that a failure names the row.
    int i = (int)(&k - cases);
    EXPECT_EQ(ptrset_queryEqual(k.x, k.y), k.equal) << i;
    EXPECT_EQ(ptrset_queryIntersect(k.x, k.y), k.intersect) << i;
    EXPECT_EQ(ptrset_querySubset(k.x, k.y), k.subset) << i;
    EXPECT_EQ(ptrset_queryComplement(k.x, k.y), k.complement) << i;
  }
  // The hash is the sum of the low 32 bits of the members, wrapping on overflow. It therefore does
  // not depend on insertion order, and an empty set hashes to 0.
  EXPECT_EQ(ptrset_hash(ab), (uint32_t)(uintptr_t)p(1) + (uint32_t)(uintptr_t)p(2));
  EXPECT_EQ(ptrset_hash(never), 0u);
  for (Ptrset *s : {a, ab, never, emptied, c}) ptrset_destroy(s);
}

TEST(Ptrset, Algebra) {
  struct {
    // u is union, i intersection, c the members of a that are not in b, and d the members in
    // exactly one of the two: {1,2} d {2,3} gives {1,3}.
    char op;
    std::initializer_list<int> a, b;
    std::vector<void *> want;
  } cases[] = {
      {'u', {1, 2}, {2, 3}, ptrs({1, 2, 3})}, {'i', {1, 2, 3}, {2, 3, 4}, ptrs({2, 3})},
      {'i', {1, 2}, {}, ptrs({})},            {'c', {1, 2, 3}, {2, 5}, ptrs({1, 3})},
      {'d', {1, 2}, {2, 3}, ptrs({1, 3})},    {'d', {}, {4}, ptrs({4})},
  };
  for (auto &k : cases) {
    Ptrset *a = pset(k.a), *b = pset(k.b), *fresh = nullptr;
    switch (k.op) {
      // The variant that makes a new set must run first, because the in-place call overwrites a,
      // which both use as input.
      case 'u': fresh = ptrset_unionNew(a, b); ptrset_union(a, b); break;
      case 'i': fresh = ptrset_intersectNew(a, b); ptrset_intersect(a, b); break;
      case 'c': fresh = ptrset_complementNew(a, b); ptrset_complement(a, b); break;
      // Difference is exercised only in place here; cloning the result lets the two checks below
      // serve this case as well.
      default: ptrset_difference(a, b); fresh = ptrset_clone(a); break;
    }
    EXPECT_EQ(vecOf(ptrset_vector(a)), k.want) << k.op;
    EXPECT_EQ(vecOf(ptrset_vector(fresh)), k.want) << k.op << " (new set)";
    for (Ptrset *s : {a, b, fresh}) ptrset_destroy(s);
  }
  // Intersection with a set that never had a member drops the table.
  Ptrset *a = pset({1}), *never = pset({});
  ptrset_intersect(a, never);
  EXPECT_EQ(a->table, nullptr);
  ptrset_destroy(a);
  ptrset_destroy(never);
}

TEST(Ptrset, CloneAndCopy) {
  Ptrset *src = ptrset_new(descending);
  ptrset_add(src, p(1));
  ptrset_add(src, p(2));
  Ptrset *c = ptrset_clone(src);
  EXPECT_EQ(ptrset_getCmpFunc(c), descending);
  // Adding to the clone must leave the source at two members, which shows that they share no
  // table.
  ptrset_add(c, p(3));
  EXPECT_EQ(ptrset_size(src), 2u);

  Ptrset *d = pset({5});
  ptrset_copy(d, src);
  EXPECT_EQ(ptrset_getCmpFunc(d), nullptr);  // keeps its own comparator
  // The old member 5 is gone, and the order is ascending although src sorts descending, because
  // only the members were taken over.
  EXPECT_EQ(vecOf(ptrset_vector(d)), ptrs({1, 2}));
  // Copying a set onto itself must not clear the members before they are read.
  ptrset_copy(d, d);
  EXPECT_EQ(ptrset_size(d), 2u);
  Ptrset *never = pset({});
  ptrset_copy(d, never);
  EXPECT_EQ(d->table, nullptr);
  // The copy above left d without a table, and a reset opens an iteration only when there is one.
  // Without this member the copy below would not hit the assertion.
  ptrset_add(d, p(1));
  ptrset_iterReset(d);
  // The death check runs in a child process, so d and its open iteration are unchanged here
  // afterwards.
  EXPECT_DEATH(ptrset_copy(d, src), "iterator == NULL");
  for (Ptrset *s : {src, c, d, never}) ptrset_destroy(s);  // d still has an open iteration
}

TEST(Ptrset, IterationRunsOverASnapshot) {
  Ptrset *s = pset({1, 2, 3});
  std::vector<void *> outer, inner;
  ptrset_iterReset(s);
  while (ptrset_iterDone(s, ptrset_iterHasNext(s))) {
    // Look shows the next member without advancing. Before the first step outer is empty, so p(1)
    // is expected.
    EXPECT_EQ(ptrset_iterLook(s), p((int)outer.size() + 1));
    void *m = ptrset_iterNext(s);
    outer.push_back(m);
    ptrset_remove(s, m);  // removing the current member does not disturb the iteration
    if (m == p(1)) {
      ptrset_add(s, p(4));  // added after the snapshot: not visited by this iteration
      // A second reset on the same set stacks a new iteration with its own snapshot. When the
      // inner loop finishes, its done call removes that one and the outer iteration continues at
      // p(2).
      ptrset_iterReset(s);
      while (ptrset_iterDone(s, ptrset_iterHasNext(s))) inner.push_back(ptrset_iterNext(s));
    }
  }
  EXPECT_EQ(outer, ptrs({1, 2, 3}));
  // By the inner reset p(1) had been removed and p(4) added, hence 2, 3, 4.
  EXPECT_EQ(inner, ptrs({2, 3, 4}));
  EXPECT_EQ(s->iterator, nullptr);
  EXPECT_EQ(vecOf(ptrset_vector(s)), ptrs({4}));

  // No member table: nothing is pushed and the loop body never runs.
  Ptrset *never = pset({});
  ptrset_iterReset(never);
  EXPECT_EQ(never->iterator, nullptr);
  EXPECT_EQ(ptrset_iterHasNext(never), 0);
  EXPECT_EQ(ptrset_iterFirst(never), nullptr);
  EXPECT_EQ(ptrset_iterNext(never), nullptr);
  EXPECT_EQ(ptrset_iterDone(never, 0), 0);

  EXPECT_EQ(ptrset_iterFirst(s), p(4));
  EXPECT_EQ(ptrset_iterNext(s), nullptr);  // exhausted
  // No loop closed this iteration, so it is closed by hand; otherwise the iterator would still be
  // set.
  EXPECT_EQ(ptrset_iterDone(s, 0), 0);
  EXPECT_EQ(s->iterator, nullptr);
  ptrset_destroy(s);
  ptrset_destroy(never);
}

TEST(Ptrset, ComparatorOrdersIterationsAndVectors) {
  Ptrset *s = ptrset_new(descending);
  for (int i : {2, 1, 3}) ptrset_add(s, p(i));
  EXPECT_EQ(vecOf(ptrset_vector(s)), ptrs({3, 2, 1}));
  std::vector<void *> seen;
  ptrset_iterReset(s);
  while (ptrset_iterDone(s, ptrset_iterHasNext(s))) seen.push_back(ptrset_iterNext(s));
  EXPECT_EQ(seen, ptrs({3, 2, 1}));
  EXPECT_EQ(ptrset_anyMember(s), p(1));  // table order
  ptrset_destroy(s);
}

TEST(Numset, NumbersAreStoredAboveNull) {
  Numset *s = numset_new();
  EXPECT_EQ(numset_anyMember(s), NUMSET_NONE);
  numset_add(s, 0);
  // Number n is stored as the pointer value n + 1, so 0 becomes 1 and never collides with null,
  // which stands for no member in a Ptrset.
  EXPECT_EQ(ptrset_contains(s, (void *)1), 1);
  EXPECT_EQ(numset_contains(s, 0), 1);
  EXPECT_EQ(numset_anyMember(s), 0u);
  EXPECT_EQ(numset_contains(s, NUMSET_NONE), 0);
  // NUMSET_NONE is what lookups return for "nothing there", so it cannot be a member, and adding
  // it trips an assertion.
  EXPECT_EQ(numset_canContain(NUMSET_NONE), 0);
  EXPECT_DEATH(numset_add(s, NUMSET_NONE), "numset_canContain");

  Numset *t = numset_new();
  for (uint64_t n : {7, 3, 5}) numset_add(t, n);
  std::vector<uint64_t> seen;
  numset_iterReset(t);
  while (numset_iterDone(t, numset_iterHasNext(t))) seen.push_back(numset_iterNext(t));
  EXPECT_EQ(seen, (std::vector<uint64_t>{3, 5, 7}));
  numset_iterReset(t);
  // Three steps use up 3, 5 and 7, so a fourth yields NUMSET_NONE. The iteration is still open
  // until the done call.
  for (int i = 0; i < 3; i++) numset_iterNext(t);
  EXPECT_EQ(numset_iterNext(t), NUMSET_NONE);
  numset_iterDone(t, 0);

  Numset *u = numset_clone(t);
  // u becomes {0, 3, 5, 7}: it contains all of t, differs from it by 0, and meets s in 0.
  numset_union(u, s);
  EXPECT_EQ(numset_querySubset(u, t), 1);
  EXPECT_EQ(numset_queryEqual(u, t), 0);
  EXPECT_EQ(numset_queryIntersect(u, s), 1);
  numset_empty(u);
  EXPECT_EQ(numset_isEmpty(u), 1);
  for (Numset *x : {s, t, u}) numset_destroy(x);
}

namespace {

// Makes a pointer-typed value from a plain number; it is only compared, never dereferenced.
void *small(uint64_t v) { return (void *)(uintptr_t)v; }

}  // namespace

TEST(Set, SmallMembersFirstThenPointers) {
  Set *s = set_new(nullptr);
  for (void *v : {small(5), p(1), small(2)}) set_add(s, v);
  std::vector<void *> seen;
  EXPECT_EQ(set_iterFirst(s), small(2));
  EXPECT_EQ(set_iterLook(s), small(5));
  // The first/look pair above opened an iteration that has to be closed before the full loop
  // starts its own.
  set_iterDone(s, 0);
  set_iterReset(s);
  while (set_iterDone(s, set_iterHasNext(s))) seen.push_back(set_iterNext(s));
  EXPECT_EQ(seen, (std::vector<void *>{small(2), small(5), p(1)}));
  EXPECT_EQ(vecOf(set_vector(s)), (std::vector<void *>{small(2), small(5), p(1)}));
  EXPECT_EQ(set_anyMember(s), small(2));
  // The small part contributes one bit per member: 2 gives 0x4 and 5 gives 0x20, together 0x24.
  // The pointer part adds the low 32 bits of its address.
  EXPECT_EQ(set_hash(s), 0x24u + (uint32_t)(uintptr_t)p(1));

  Set *onlyPtrs = set_new(nullptr);
  set_add(onlyPtrs, p(3));
  EXPECT_EQ(set_anyMember(onlyPtrs), p(3));
  Set *none = set_new(nullptr);
  EXPECT_EQ(set_anyMember(none), nullptr);
  EXPECT_EQ(set_isEmpty(none), 1);
  EXPECT_EQ(set_isEmpty(nullptr), 1);
  EXPECT_EQ(set_id(onlyPtrs), set_id(s) + 1);
  for (Set *x : {s, onlyPtrs, none}) set_destroy(x);
  set_destroy(nullptr);
}

TEST(Set, PartByPartAlgebraAndQueries) {
  // three is {3} and threeP is {3, p1}: equal small parts, different pointer parts, so a query
  // that looked at the small part alone would give wrong answers.
  Set *three = set_new(nullptr), *threeP = set_new(nullptr);
  set_add(three, small(3));
  set_add(threeP, small(3));
  set_add(threeP, p(1));
  EXPECT_EQ(set_queryEqual(three, threeP), 0);
  EXPECT_EQ(set_querySubset(threeP, three), 1);
  EXPECT_EQ(set_querySubset(three, threeP), 0);
  EXPECT_EQ(set_queryComplement(threeP, three), 1);
  EXPECT_EQ(set_queryComplement(three, threeP), 0);

  Set *other = set_new(nullptr);
  set_add(other, p(1));
  set_add(other, small(9));
  EXPECT_EQ(set_queryIntersect(three, other), 0);
  EXPECT_EQ(set_queryIntersect(threeP, other), 1);  // through the pointer part only

  Set *u = set_unionNew(threeP, other);
  EXPECT_EQ(vecOf(set_vector(u)), (std::vector<void *>{small(3), small(9), p(1)}));
  // u is {3, 9, p1}, so intersecting it with {9, p1} gives other back, and taking other away from
  // it leaves {3}.
  Set *i = set_intersectNew(u, other);
  EXPECT_EQ(set_queryEqual(i, other), 1);
  Set *c = set_complementNew(u, other);
  EXPECT_EQ(set_queryEqual(c, three), 1);
  set_difference(c, threeP);  // {3} xor {3, p1}
  EXPECT_EQ(vecOf(set_vector(c)), (std::vector<void *>{p(1)}));
  EXPECT_EQ(set_size(u), 3u);

  Set *copy = set_clone(u);
  set_remove(copy, p(1));
  set_remove(copy, small(9));
  EXPECT_EQ(set_size(u), 3u);
  set_copy(copy, other);
  EXPECT_EQ(set_queryEqual(copy, other), 1);
  set_empty(copy);
  EXPECT_EQ(set_isEmpty(copy), 1);
  for (Set *x : {three, threeP, other, u, i, c, copy}) set_destroy(x);
}
