/*
 * Checks a doubly linked list of untyped data pointers through its public functions, with small
 * integers cast to pointers as most of the data. A test builds a list, changes or walks it, then
 * reads it back with items, which also verifies links, ends and count, so comparing contents
 * doubles as a structure check. Walks are observed through record, which logs what it is handed in
 * a Visit. A list joined into another is not destroyed separately.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "llist.h"
#include "testutil.h"
#include "vector.h"

namespace {

using Items = std::vector<uintptr_t>;

void *P(uintptr_t v) { return (void *)v; }

// The data in order; checks on the way that the back links, the ends and
// the count agree with the forward links.
Items items(const LinkedList *l) {
  Items fwd, back;
  // Stays null for an empty list, so the same comparisons demand a head without predecessor and,
  // when empty, a null tail.
  const ListNode *prev = nullptr;
  for (ListNode *n = list_head(l); n != nullptr; n = list_next(n)) {
    EXPECT_EQ(list_prev(n), prev);
    fwd.push_back((uintptr_t)list_data(n));
    prev = n;
  }
  EXPECT_EQ(list_tail(l), prev);
  // Inserting at the front undoes the reversal of the backward walk, so back compares directly
  // with fwd.
  for (ListNode *n = list_tail(l); n != nullptr; n = list_prev(n)) back.insert(back.begin(), (uintptr_t)list_data(n));
  EXPECT_EQ(fwd, back);
  EXPECT_EQ(list_size(l), fwd.size());
  EXPECT_EQ(list_isEmpty(l) != 0, fwd.empty());
  return fwd;
}

LinkedList *make(const Items &v) {
  LinkedList *l = list_new();
  for (uintptr_t x : v) list_append(l, P(x));
  return l;
}

ListNode *nth(LinkedList *l, int k) {
  ListNode *n = list_head(l);
  while (k-- > 0) n = list_next(n);
  return n;
}

// The callback argument of the walks. A stopAt of 0 means no early stop, so a datum of 0 cannot be
// the stopping point.
struct Visit {
  Items seen;
  uintptr_t stopAt = 0;
};
// Logs x before testing it, so the item that stops the walk is in seen too. The nonzero return
// must come back as the walk's result: with stopAt 3, data 1 to 5 give seen 1, 2, 3 and the result
// 7.
int record(void *arg, void *x) {
  Visit *v = (Visit *)arg;
  v->seen.push_back((uintptr_t)x);
  return v->stopAt != 0 && (uintptr_t)x == v->stopAt ? 7 : 0;
}

// Gets pointers to the data slots, as with qsort, not the data itself. Comparing instead of
// subtracting avoids wraparound of the unsigned values.
int ascending(const void *a, const void *b) {
  uintptr_t x = *(const uintptr_t *)a, y = *(const uintptr_t *)b;
  return x < y ? -1 : x > y;
}

// Data of the merge test: a key and which list it came from.
struct Keyed {
  int key;
  char from;
};
// The slot holds a Keyed pointer, hence two dereferences to reach the key. from takes no part, so
// entries of both lists with the same key compare equal.
int byKey(const void *a, const void *b) { return (*(Keyed *const *)a)->key - (*(Keyed *const *)b)->key; }

}  // namespace

TEST(Llist, InsertRemoveAndEnds) {
  LinkedList *l = list_new();
  EXPECT_EQ(items(l), Items{});
  ListNode *two = list_append(l, P(2));  // first insertion sets head and tail
  EXPECT_EQ(list_head(l), two);
  EXPECT_EQ(list_tail(l), two);
  ListNode *one = list_insertBefore(l, two, P(1));
  EXPECT_EQ(list_head(l), one);
  list_insertAfter(l, two, P(4));
  EXPECT_EQ(list_data(list_tail(l)), P(4));
  list_insertAfter(l, two, P(3));
  list_prepend(l, P(0));
  list_insertBefore(l, list_tail(l), P(9));
  EXPECT_EQ(items(l), (Items{0, 1, 2, 3, 9, 4}));
  // Position 4 is the 9, an inner node; then the head and the tail go, which leaves 1, 2, 3.
  EXPECT_EQ(list_remove(l, nth(l, 4)), P(9));
  EXPECT_EQ(list_remove(l, list_head(l)), P(0));
  EXPECT_EQ(list_remove(l, list_tail(l)), P(4));
  list_setData(list_head(l), P(5));
  EXPECT_EQ(items(l), (Items{5, 2, 3}));
  list_clear(l);
  EXPECT_EQ(items(l), Items{});
  list_destroy(l);

  l = make({8});
  EXPECT_EQ(list_remove(l, list_head(l)), P(8));
  EXPECT_EQ(list_head(l), nullptr);
  EXPECT_EQ(list_tail(l), nullptr);
  EXPECT_EQ(list_size(l), 0u);
  list_destroy(l);
}

TEST(Llist, SpliceSplitAndCopy) {
  LinkedList *l = make({3, 4});
  l = list_appendList(l, make({5, 6}));
  l = list_prependList(l, make({1, 2}));
  l = list_appendList(l, list_new());
  EXPECT_EQ(items(l), (Items{1, 2, 3, 4, 5, 6}));

  // Nothing lies before the head, so the result is an empty list, not null, and l keeps its nodes.
  LinkedList *none = list_splitBefore(l, list_head(l));
  EXPECT_EQ(items(none), Items{});
  EXPECT_EQ(items(l), (Items{1, 2, 3, 4, 5, 6}));
  list_destroy(none);
  // The result takes the nodes before the given one; l then starts at 3, so position 1 below is
  // the 4.
  LinkedList *front = list_splitBefore(l, nth(l, 2));
  EXPECT_EQ(items(front), (Items{1, 2}));
  LinkedList *back = list_splitAfter(l, nth(l, 1));
  EXPECT_EQ(items(back), (Items{5, 6}));
  EXPECT_EQ(items(l), (Items{3, 4}));
  LinkedList *tailEnd = list_splitAfter(l, list_tail(l));
  EXPECT_EQ(items(tailEnd), Items{});
  list_destroy(tailEnd);

  LinkedList *copy = list_copy(front);
  // Gone before copy is read, so copy must have nodes of its own.
  list_destroy(front);
  EXPECT_EQ(items(copy), (Items{1, 2}));
  EXPECT_EQ(testutil::takeVecItems(list_vector(back)), (Items{5, 6}));
  LinkedList *joined = list_prependList(list_new(), copy);  // frees copy's header
  EXPECT_EQ(items(joined), (Items{1, 2}));
  list_destroy(joined);
  list_destroy(back);
  list_destroy(l);
}

// Each case: start and end node (by position), flags, where the callback
// stops the walk, the data seen and the result.
TEST(Llist, Walks) {
  LinkedList *l = make({1, 2, 3, 4, 5});
  struct Case {
    int from, to;
    uint32_t flags;
    uintptr_t stopAt;
    Items seen;
    int result;
  } cases[] = {
      {2, 0, 0, 0, {3, 4, 5, 1}, 0},
      {1, 3, LIST_WALK_BACK, 0, {2, 1, 5, 4}, 0},
      {0, 4, 0, 3, {1, 2, 3}, 7},
      {3, 3, 0, 0, {4}, 0},
      {4, 4, LIST_WALK_BACK, 0, {5}, 0},
      {2, -1, 0, 0, {3, 4, 5, 1, 2}, 0},  // end not in the list: each node once
  };
  for (const Case &c : cases) {
    Visit v;
    v.stopAt = c.stopAt;
    ListNode *to = c.to < 0 ? nullptr : nth(l, c.to);
    EXPECT_EQ(list_walkRange(l, nth(l, c.from), to, &v, record, c.flags), c.result) << c.from << "-" << c.to;
    EXPECT_EQ(v.seen, c.seen) << c.from << "-" << c.to;
  }
  Visit nodes;
  // With LIST_WALK_NODES the callback gets the nodes themselves instead of their data.
  list_walkRange(l, nth(l, 3), nth(l, 4), &nodes, record, LIST_WALK_NODES);
  EXPECT_EQ(nodes.seen, (Items{(uintptr_t)nth(l, 3), (uintptr_t)nth(l, 4)}));

  Visit a, b, c, d;
  EXPECT_EQ(list_walk(l, &a, record), 0);
  EXPECT_EQ(list_walkBack(l, &b, record), 0);
  c.stopAt = 4;
  EXPECT_EQ(list_walkFrom(l, nth(l, 1), &c, record), 7);
  // Unlike list_walkRange, this does not wrap at the end of the list: from position 2 back it sees
  // 3, 2, 1.
  EXPECT_EQ(list_walkBackFrom(l, nth(l, 2), &d, record), 0);
  EXPECT_EQ(a.seen, (Items{1, 2, 3, 4, 5}));
  EXPECT_EQ(b.seen, (Items{5, 4, 3, 2, 1}));
  EXPECT_EQ(c.seen, (Items{2, 3, 4}));
  EXPECT_EQ(d.seen, (Items{3, 2, 1}));
  list_destroy(l);
}

TEST(Llist, SortAndMerge) {
  LinkedList *l = make({5, 1, 4, 2, 3});
  ListNode *first = list_head(l);
  list_sort(l, ascending);
  EXPECT_EQ(items(l), (Items{1, 2, 3, 4, 5}));
  EXPECT_EQ(list_head(l), first);  // the nodes stay, their data moves
  list_destroy(l);

  l = make({1, 3, 5});
  LinkedList *other = make({2, 4, 6});
  list_mergeSorted(l, other, ascending);
  EXPECT_EQ(items(l), (Items{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(items(other), (Items{2, 4, 6}));
  list_destroy(l);
  list_destroy(other);

  Keyed e[] = {{1, 'l'}, {3, 'l'}, {1, 'o'}, {3, 'o'}, {0, 'o'}, {9, 'o'}};
  l = list_new();
  other = list_new();
  list_append(l, &e[0]);
  list_append(l, &e[1]);
  for (int i = 2; i < 6; i++) list_append(other, &e[i]);
  list_mergeSorted(l, other, byKey);
  std::vector<Keyed *> got;
  for (ListNode *n = list_head(l); n != nullptr; n = list_next(n)) got.push_back((Keyed *)list_data(n));
  // Equal keys go after the existing ones; once the list is used up the rest
  // of other is appended as it stands (0 included), since the position only
  // moves forward.
  EXPECT_EQ(got, (std::vector<Keyed *>{&e[0], &e[2], &e[1], &e[3], &e[4], &e[5]}));
  EXPECT_EQ(list_size(l), 6u);
  list_destroy(l);
  list_destroy(other);
}
