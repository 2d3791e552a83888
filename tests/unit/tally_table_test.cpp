/*
 * These tests drive the tally table through its C interface: keys are added, tally_add returns the
 * new count, and the list of the highest counts is read back after it. Most list checks go through
 * one text form that joins key and count. The table hashes and lists key pointers, so equal text
 * at two addresses makes two keys. Each test creates its tables and destroys them itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hash.h"
#include "tally_table.h"
#include "vector.h"

namespace {

// Joins key and count of every listed entry in list order, so a counted 3 times before b counted
// once gives "a3b1". The keys must be C strings.
std::string topKeys(const TallyTable *t) {
  std::string r;
  Vector *v = tally_topList(t);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    const TallyEntry *e = (const TallyEntry *)vec_elementAt(v, i);
    r += (const char *)e->key;
    r += std::to_string(e->count);
  }
  return r;
}

// The arguments point at entry pointers, as in a qsort over an array of pointers, hence the double
// dereference.
int byKeyText(const void *a, const void *b) {
  const TallyEntry *x = *(const TallyEntry *const *)a;
  const TallyEntry *y = *(const TallyEntry *const *)b;
  return strcmp((const char *)x->key, (const char *)y->key);
}

}  // namespace

// Each step adds one key and checks its count and the whole top list after it.
TEST(Tally, TopListAdmissionAndOrder) {
  static const char A[] = "a", B[] = "b", Cc[] = "c";
  struct Step {
    const char *key;
    uint32_t count;
    const char *top;
  };
  struct Case {
    uint32_t topSize;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {1, {{A, 1, "a1"}, {A, 2, "a2"}, {B, 1, "a2"}, {B, 2, "a2"}, {B, 3, "b3"}}},
      // c is refused while its count does not exceed the last entry's, then replaces it
      {2,
       {{A, 1, "a1"}, {A, 2, "a2"}, {A, 3, "a3"}, {B, 1, "a3b1"}, {B, 2, "a3b2"},
        {Cc, 1, "a3b2"}, {Cc, 2, "a3b2"}, {Cc, 3, "a3c3"}}},
      // a listed entry that overtakes another moves up
      {2, {{A, 1, "a1"}, {B, 1, ""}, {B, 2, "b2a1"}}},
  };
  for (const Case &c : cases) {
    TallyTable *t = tally_new(13, c.topSize, nullptr, byKeyText);
    for (const Step &s : c.steps) {
      EXPECT_EQ(tally_add(t, s.key), s.count) << s.key;
      // An empty text skips the list check, as in the step where a and b both stand at 1.
      if (*s.top) {
        EXPECT_EQ(topKeys(t), s.top) << s.key;
      }
    }
    tally_destroy(t);
  }
}

TEST(Tally, TieCompareOrdersEqualCounts) {
  static const char A[] = "a", B[] = "b", Cc[] = "c";
  TallyTable *t = tally_new(13, 3, nullptr, byKeyText);
  for (const char *k : {Cc, B, A}) tally_add(t, k);
  EXPECT_EQ(topKeys(t), "a1b1c1");
  // The count outranks the text compare: c moves from last to first with 2.
  tally_add(t, Cc);
  EXPECT_EQ(topKeys(t), "c2a1b1");
  EXPECT_STREQ((const char *)tally_topKey(t), "c");
  tally_destroy(t);
}

TEST(Tally, KeysAreIdentitiesAndClearResets) {
  char buf1[] = "text", buf2[] = "text";
  TallyTable *t = tally_new(13, 1, hash_string, nullptr);
  EXPECT_EQ(tally_topKey(t), nullptr);
  EXPECT_EQ(tally_add(t, buf1), 1u);
  EXPECT_EQ(tally_add(t, buf2), 1u);  // same text, another key
  EXPECT_EQ(tally_add(t, buf1), 2u);
  EXPECT_EQ(hash_count(tally_table(t)), 2u);
  EXPECT_EQ(tally_topKey(t), buf1);

  tally_clear(t);
  EXPECT_EQ(tally_topKey(t), nullptr);
  EXPECT_EQ(hash_count(tally_table(t)), 0u);
  EXPECT_EQ(vec_size(tally_topList(t)), 0u);
  // Clearing drops the entries but keeps the list's capacity.
  EXPECT_EQ(tally_topListSize(t), 1u);
  EXPECT_EQ(tally_add(t, buf1), 1u);
  EXPECT_EQ(tally_topKey(t), buf1);
  tally_destroy(t);

  EXPECT_EQ(tally_topList(nullptr), nullptr);
  EXPECT_EQ(tally_topListSize(nullptr), 0u);
  EXPECT_EQ(tally_table(nullptr), nullptr);
  tally_clear(nullptr);
  tally_destroy(nullptr);
}
