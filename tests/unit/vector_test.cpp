/*
 * Pins how the pointer vector behaves: growth, gaps that read null, search, removal, moves,
 * copies, and iteration that goes on correctly while elements come and go. The tests store small
 * integers cast to pointers, so contents can be compared with plain lists and nothing stored needs
 * freeing. vec_iterReset pushes an iterator on the vector; then vec_iterHasNext, vec_iterDone and
 * vec_iterNext run in turn, and vec_iterDone pops the iterator once it is told that nothing is
 * left. Failed preconditions and the trace dump end the process, so those tests run in a child.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "vector.h"
#include "testutil.h"
#include "zeldebug.h"

// The result is a number in disguise and must not be dereferenced. P(0) is null and would look the
// same as an empty slot.
static void *P(uintptr_t n) { return (void *)n; }

static std::vector<uintptr_t> contents(const Vector *v) { return testutil::vecItems(v); }

static Vector *fromList(std::initializer_list<uintptr_t> l) {
  Vector *v = vec_new();
  for (uintptr_t x : l) vec_add(v, P(x));
  return v;
}

TEST(Vector, GrowthDoublesFromInitialCapacity) {
  Vector *v = vec_new();
  EXPECT_EQ(v->data, nullptr);
  EXPECT_EQ(v->capacity, 0u);
  for (uintptr_t i = 1; i <= 10; i++) EXPECT_EQ(vec_add(v, P(i)), i - 1);
  // The tenth element still fits the first capacity exactly; the eleventh doubles it.
  EXPECT_EQ(v->capacity, 10u);
  vec_add(v, P(11));
  EXPECT_EQ(v->capacity, 20u);
  vec_destroy(v);

  Vector *s = vec_newSized(3);
  for (uintptr_t i = 1; i <= 7; i++) vec_add(s, P(i));
  EXPECT_EQ(s->capacity, 12u);  // 3, 6, 12
  vec_destroy(s);

  Vector *w = vec_new();
  // Index 25 needs 26 slots, so the capacity goes 10, 20, 40 in one call, and the count becomes
  // the index plus one.
  vec_setAt(w, P(7), 25);
  EXPECT_EQ(w->capacity, 40u);
  EXPECT_EQ(vec_size(w), 26u);
  for (uint32_t i = 0; i < 25; i++) EXPECT_EQ(vec_elementAt(w, i), nullptr);
  EXPECT_EQ(vec_elementAt(w, 25), P(7));
  vec_destroy(w);
}

TEST(Vector, ZeroInitialCapacityStillGrows) {
  Vector *v = vec_newSized(0);
  vec_add(v, P(1));
  EXPECT_GT(v->capacity, 0u);
  // Doubling zero would stay at zero, so the first add has to pick some positive capacity. The
  // test reads that number instead of assuming it. Adding that many more elements gives one too
  // many for it, which forces exactly one doubling.
  uint32_t first = v->capacity;
  for (uint32_t i = 0; i < first; i++) vec_add(v, P(2));
  EXPECT_EQ(v->capacity, first * 2);
  EXPECT_EQ(vec_size(v), first + 1);

  Vector *w = vec_newSized(0);
  vec_setAt(w, P(9), 30);
  EXPECT_GT(w->capacity, 30u);
  EXPECT_EQ(vec_elementAt(w, 30), P(9));
  vec_destroy(v);
  vec_destroy(w);
}

TEST(Vector, SetAtPastCountClearsSlotsOfDroppedElements) {
  Vector *v = fromList({1, 2, 3, 4, 5});
  // vec_pop leaves the old pointers in their slots, so 4 and 5 are still stored behind the count.
  // Storing at index 6 brings these slots back inside the count, and they must read null.
  vec_pop(v);
  vec_pop(v);
  vec_setAt(v, P(9), 6);
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{1, 2, 3, 0, 0, 0, 9}));

  // The same for a whole vector: slots 0 to 3 are in use again after the store at 4, without their
  // earlier contents.
  vec_removeAll(v);
  vec_setAt(v, P(8), 4);
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{0, 0, 0, 0, 8}));

  vec_setAt(v, P(7), 1);  // inside the count: plain store
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{0, 7, 0, 0, 8}));
  vec_destroy(v);
}

TEST(Vector, SetEachStoresAtEveryListedIndex) {
  Vector *v = fromList({1, 2, 3, 4});
  vec_pop(v);
  vec_pop(v);
  Vector *none = vec_new();
  // An empty index list must leave both the contents and the count alone.
  vec_setEach(v, P(9), none);
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{1, 2}));
  // Unordered, inside and past the count; the gap reads null, not the popped 3 and 4.
  Vector *idx = fromList({5, 0, 3});
  vec_setEach(v, P(9), idx);
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{9, 2, 0, 9, 0, 9}));
  vec_destroy(idx);
  // A repeated index is no error; the slot just gets the same value twice.
  idx = fromList({1, 1});
  vec_setEach(v, P(7), idx);  // inside the count: plain stores
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{9, 7, 0, 9, 0, 9}));
  vec_destroy(idx);
  vec_destroy(none);
  vec_destroy(v);
}

TEST(Vector, AccessAndSearch) {
  Vector *v = fromList({5, 6, 5});
  EXPECT_EQ(vec_elementAt(v, 3), nullptr);
  EXPECT_EQ(vec_indexOf(v, P(5)), 0u);
  // 4294967295 is the largest uint32_t and means not found. Index 0 is a real result, so the
  // return value can't be tested as true or false.
  EXPECT_EQ(vec_indexOf(v, P(42)), 4294967295u);
  EXPECT_EQ(vec_size(nullptr), 0u);
  // Returns the index of the element, whether it was there already (6 at 1) or has just been
  // appended (7 at 3).
  EXPECT_EQ(vec_addNotPresent(v, P(6)), 1u);
  EXPECT_EQ(vec_addNotPresent(v, P(7)), 3u);
  EXPECT_EQ(vec_top(v), P(7));

  EXPECT_EQ(vec_remove(v, P(42)), 0);
  // The count is 4 here, so 4 is the first index outside; the call must return 0 and change
  // nothing.
  EXPECT_EQ(vec_removeAt(v, 4), 0);
  EXPECT_EQ(vec_remove(v, P(5)), 1);  // first one only
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{6, 5, 7}));
  EXPECT_EQ(v->data[3], nullptr);  // vacated slot cleared

  EXPECT_EQ(vec_pop(v), P(7));
  // This leftover pointer lies past the count. It is the reason vec_setAt has to clear the slots
  // it skips.
  EXPECT_EQ(v->data[2], P(7));  // pop leaves the slot as it was
  vec_removeAll(v);
  EXPECT_EQ(vec_top(v), nullptr);
  EXPECT_EQ(vec_pop(v), nullptr);
  vec_destroy(v);
}

TEST(Vector, InsertMoveAndAddAll) {
  Vector *v = fromList({1, 2, 3});
  vec_insert(v, P(9), 1);
  vec_insert(v, P(8), 100);  // beyond the count: appended
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{1, 9, 2, 3, 8}));

  // The target is the element's index after the move: 0 to 3 takes out the 1, closes the gap, and
  // leaves it at index 3 of 2 3 4 1 5.
  struct {
    uint32_t from, to;
    std::vector<uintptr_t> want;
  } moves[] = {
      {0, 3, {2, 3, 4, 1, 5}},
      {4, 1, {1, 5, 2, 3, 4}},
      {2, 2, {1, 2, 3, 4, 5}},
      {7, 0, {1, 2, 3, 4, 5}},  // from past the count: nothing
  };
  for (auto &m : moves) {
    Vector *w = fromList({1, 2, 3, 4, 5});
    vec_move(w, m.from, m.to);
    EXPECT_EQ(contents(w), m.want) << m.from << "->" << m.to;
    vec_destroy(w);
  }

  Vector *src = fromList({4, 1, 4, 5});
  EXPECT_EQ(vec_addAllNotPresent(v, src), 4u);  // the source's count, not the number added
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{1, 9, 2, 3, 8, 4, 5}));
  // Source and target are the same vector, so the count must be taken before the first add; a loop
  // up to the growing count would never end.
  EXPECT_EQ(vec_addAll(src, src), 4u);
  EXPECT_EQ(contents(src), (std::vector<uintptr_t>{4, 1, 4, 5, 4, 1, 4, 5}));
  vec_destroy(src);
  vec_destroy(v);
}

TEST(Vector, CopyAndSort) {
  Vector *v = fromList({3, 1, 2});
  // Gives v an active iterator so that the copy can be seen to start without one, while serial and
  // capacity are carried over.
  vec_iterReset(v);
  Vector *c = vec_copy(v);
  EXPECT_EQ(c->serial, v->serial);
  EXPECT_EQ(c->capacity, v->capacity);
  EXPECT_EQ(c->iters, nullptr);
  EXPECT_EQ(contents(c), contents(v));
  EXPECT_EQ(vec_copy(nullptr), nullptr);

  // The comparison gets the addresses of two slots, as with qsort, so one dereference yields the
  // stored number.
  vec_sort(c, [](const void *a, const void *b) {
    uintptr_t x = *(const uintptr_t *)a, y = *(const uintptr_t *)b;
    return x < y ? -1 : x > y;
  });
  EXPECT_EQ(contents(c), (std::vector<uintptr_t>{1, 2, 3}));
  // The copy has its own storage: sorting it leaves the order in v alone.
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{3, 1, 2}));
  vec_destroy(c);
  vec_destroy(v);  // with an iterator still pushed
}

TEST(Vector, IterationFollowsInsertsAndRemovals) {
  // Remove the element just returned: its successor comes next.
  Vector *v = fromList({1, 2, 3, 4});
  std::vector<uintptr_t> seen;
  vec_iterReset(v);
  // vec_iterDone passes on the answer of vec_iterHasNext and pops the iterator when that is 0.
  // Leaving such a loop with break would keep the iterator on the vector.
  while (vec_iterDone(v, vec_iterHasNext(v))) {
    uintptr_t x = (uintptr_t)vec_iterNext(v);
    seen.push_back(x);
    // After 2 is returned the next index is 2, but the removal moves 3 down to index 1. Unless the
    // iterator steps back with it, 3 would be skipped.
    if (x == 2) vec_remove(v, P(2));
  }
  EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 2, 3, 4}));
  EXPECT_EQ(v->iters, nullptr);

  // Insert at the next index: not visited; insert beyond it and append: visited.
  seen.clear();
  vec_iterReset(v);
  while (vec_iterDone(v, vec_iterHasNext(v))) {
    uintptr_t x = (uintptr_t)vec_iterNext(v);
    seen.push_back(x);
    // v is 1 3 4 and the next index is 1. Inserting 10 there pushes the iterator on to 2, still at
    // the 3, so 10 is passed over. 11 lands behind that position and 12 at the end, so both are
    // reached.
    if (x == 1) {
      vec_insert(v, P(10), 1);
      vec_insert(v, P(11), 3);
      vec_add(v, P(12));
    }
  }
  EXPECT_EQ(seen, (std::vector<uintptr_t>{1, 3, 11, 4, 12}));
  EXPECT_EQ(contents(v), (std::vector<uintptr_t>{1, 10, 3, 11, 4, 12}));
  vec_destroy(v);
}

TEST(Vector, NestedIterationsAndEdgeForms) {
  Vector *v = fromList({1, 2, 3});
  std::vector<std::pair<uintptr_t, uintptr_t>> pairs;
  vec_iterReset(v);
  while (vec_iterDone(v, vec_iterHasNext(v))) {
    uintptr_t a = (uintptr_t)vec_iterNext(v);
    // Pushes a second iterator on the same vector. The inner loop pops it when it ends, and the
    // outer loop goes on where it was, so three elements give nine pairs and pairs[3] starts the
    // second outer round.
    vec_iterReset(v);
    while (vec_iterDone(v, vec_iterHasNext(v))) pairs.push_back({a, (uintptr_t)vec_iterNext(v)});
  }
  EXPECT_EQ(pairs.size(), 9u);
  EXPECT_EQ(pairs[3], (std::pair<uintptr_t, uintptr_t>{2, 1}));
  EXPECT_EQ(pairs[8], (std::pair<uintptr_t, uintptr_t>{3, 3}));

  // vec_iterLook gives the next element without moving on, so vec_iterNext returns the same one.
  // vec_iterDone with 0 then pops the iterator although two elements are left, which is how to
  // leave an iteration early.
  vec_iterReset(v);
  EXPECT_EQ(vec_iterLook(v), P(1));
  EXPECT_EQ(vec_iterNext(v), P(1));
  EXPECT_EQ(vec_iterDone(v, 0), 0);
  EXPECT_EQ(v->iters, nullptr);

  EXPECT_EQ(vec_iterDone(nullptr, 0), 0);
  EXPECT_EQ(vec_iterHasNext(nullptr), 0);
  EXPECT_EQ(vec_iterNext(nullptr), nullptr);

  Vector *e = vec_new();
  // Even on an empty vector the iterator is pushed, so the vec_iterDone below is needed to take it
  // off again.
  EXPECT_EQ(vec_iterFirst(e), nullptr);
  EXPECT_NE(e->iters, nullptr);  // stays pushed
  vec_iterDone(e, 0);
  vec_destroy(e);
  vec_destroy(v);
}

TEST(VectorDeathTest, Preconditions) {
  // Each death check runs its statement in a child and looks for the failed condition in what it
  // prints, so v is still intact here afterwards.
  EXPECT_DEATH(vec_add(nullptr, P(1)), "v != NULL");
  Vector *v = vec_new();
  EXPECT_DEATH(vec_addAll(v, nullptr), "n != NULL");
  EXPECT_DEATH(vec_iterNext(v), "iters != NULL");
  EXPECT_DEATH(vec_iterDone(nullptr, 1), "!more");
  vec_destroy(v);
}

using testutil::readFile;
using testutil::strprintf;

// Runs in a child: the trace option can be given once per process.
static int dumpMatches(const std::string &log) {
  zeldebug_parseOptions(("--zeldebug=adt,out:" + log).c_str());
  // The dump names the line on which a vector was made, so each creation must stay on the line
  // right after its __LINE__ + 1. Putting anything between the two, even a comment, makes the
  // expected text wrong.
  int la = __LINE__ + 1;
  Vector *a = vec_new();
  for (uintptr_t i = 1; i <= 11; i++) vec_add(a, P(i));
  int lb = __LINE__ + 1;
  Vector *b = vec_new();
  for (uintptr_t i = 1; i <= 3; i++) vec_add(b, P(i));
  // b is destroyed before the dump: it must be missing from the living list but still be counted
  // as dead in the summary.
  vec_destroy(b);
  int lc = __LINE__ + 1;
  Vector *c = vec_newSized(0);
  int ld = __LINE__ + 1;
  Vector *d = vec_copy(a);
  vec_dumpMasterList();

  const char *F = __FILE__;
  std::string want = "# Living Vector Master List:\n# ptr    file:line    max_count/capacity    alive\n";
  want += strprintf("# %p    %s:%d    %u/%u    %c\n", (void *)a, F, la, 11u, 20u, 'Y');
  want += strprintf("# %p    %s:%d    %u/%u    %c\n", (void *)d, F, ld, 11u, 20u, 'Y');
  want += strprintf("# %p    %s:%d    %u/%u    %c\n", (void *)c, F, lc, 0u, 0u, 'Y');
  want += "# Vector Master List Summary:\n";
  want += "#                                                                  Living              Dead                Total\n";
  want += "#                                file:line                         vectors/capacity    vectors/capacity    vectors/capacity\n";
  // After the place of creation come three pairs of vectors and capacity: living, dead and total.
  // For b that is 0/0, 1/10 and 1/10.
  const char *row = "# %35s:%-5d                        %d/%d    %d/%d    %d/%d\n";
  want += strprintf(row, F, lc, 1, 0, 0, 0, 1, 0);
  want += strprintf(row, F, lb, 0, 0, 1, 10, 1, 10);
  want += strprintf(row, F, ld, 1, 20, 0, 0, 1, 20);
  want += strprintf(row, F, la, 1, 20, 0, 0, 1, 20);
  // The sums of the rows above: a, c and d are alive with 20 + 0 + 20 = 40 slots, b is dead with
  // 10, which makes 4 vectors and 50 slots.
  want += strprintf(row, "Total Summary", 0, 3, 40, 1, 10, 4, 50);

  std::string got = readFile(log);
  size_t at = got.find("# Living Vector Master List:");
  // Drops whatever the trace holds before the list. If the heading is not found, the whole log is
  // kept so that the failure message shows it.
  got = at == std::string::npos ? got : got.substr(at);
  if (got != want) {
    fprintf(stderr, "GOT:\n%s\nWANT:\n%s\n", got.c_str(), want.c_str());
    return 1;
  }
  return 0;
}

TEST(VectorDeathTest, MasterListDump) {
  std::string dir = testutil::makeScratchDir();
  ASSERT_FALSE(dir.empty());
  std::string log = dir + "/trace.out";
  // The child reports through its exit code, 0 when the dump matches. The directory is made and
  // removed by the parent, as the child ends inside exit.
  EXPECT_EXIT(exit(dumpMatches(log)), testing::ExitedWithCode(0), "");
  testutil::removeTree(dir);
}
