/*
 * Checks a skip list that orders entries first by a 32-bit sort key and then by a comparison
 * callback. Small integers cast to pointers serve as keys and values, and expected orders are
 * compared as plain numbers. The first test plays random operations against a std::set with the
 * same order; the others use small hand-checked lists. The last test sends debug output to a
 * temporary file and searches it for clash messages and the master-list dump, so it depends on
 * exact source positions.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "skiplist.h"
#include "testutil.h"
#include "vector.h"
#include "zeldebug.h"

namespace {

void *P(uint64_t v) { return (void *)(uintptr_t)v; }
uint64_t N(const void *p) { return (uint64_t)(uintptr_t)p; }

std::vector<uint64_t> keysOf(const Skiplist *l) { return testutil::takeVecItems<uint64_t>(skiplist_keys(l)); }

// Sort key with many ties, and a reversed tie order, so both stages of the order are exercised.
uint32_t mod7(const void *k) { return (uint32_t)(N(k) % 7); }
int reversed(const void *a, const void *b) { return N(a) < N(b) ? 1 : N(a) > N(b) ? -1 : 0; }

// Must give the same order as mod7 followed by reversed. For example 7, 8, 1: 7 has remainder 0,
// while 8 and 1 tie at remainder 1 and the larger comes first.
struct Mod7Order {
  bool operator()(uint64_t a, uint64_t b) const { return a % 7 != b % 7 ? a % 7 < b % 7 : a > b; }
};

}  // namespace

// Random insertions and removals against a reference ordered set.
TEST(Skiplist, OrderLookupAndRemovalMatchAReference) {
  Skiplist *l = skiplist_new(mod7, reversed, nullptr);
  std::set<uint64_t, Mod7Order> ref;
  // The fixed seed repeats the same sequence of operations on each run.
  std::mt19937 rng(7);
  for (int i = 0; i < 4000; i++) {
    // Keys start at 1, so no stored value k * 10 is null and a null result can only mean "absent".
    // With 4000 operations on 3000 keys, repeated inserts and removals of present keys both occur.
    uint64_t k = rng() % 3000 + 1;
    if (rng() % 3 == 0) {
      void *got = skiplist_remove(l, P(k));
      EXPECT_EQ(N(got), ref.erase(k) ? k * 10 : 0u);
    } else {
      EXPECT_EQ(skiplist_insert(l, P(k), P(k * 10)), ref.insert(k).second ? 1 : 0);
    }
  }
  ASSERT_EQ(skiplist_count(l), ref.size());
  EXPECT_EQ(keysOf(l), std::vector<uint64_t>(ref.begin(), ref.end()));
  for (uint64_t k = 1; k <= 3000; k++) {
    bool in = ref.count(k) != 0;
    EXPECT_EQ(skiplist_haskey(l, P(k)), in ? 1 : 0);
    EXPECT_EQ(N(skiplist_lookup(l, P(k))), in ? k * 10 : 0u);
  }
  EXPECT_EQ(N(skiplist_first(l)), *ref.begin() * 10);

  // A copy keeps the callbacks and the entries, and is independent.
  Skiplist *c = skiplist_copy(l);
  EXPECT_EQ(keysOf(c), keysOf(l));
  // Removing from the copy must leave the original one entry larger.
  skiplist_remove(c, P(*ref.begin()));
  EXPECT_EQ(skiplist_count(c), skiplist_count(l) - 1);
  skiplist_destroy(c);
  skiplist_destroy(l);
}

TEST(Skiplist, DefaultsOrderByLow32BitsThenFullValue) {
  Skiplist *l = skiplist_new(nullptr, nullptr, nullptr);
  // 0x100000005 and 5 share the low 32 bits 5, so the full value decides and 5 comes first.
  // 0x200000003 lands before 4 because its low bits are 3.
  for (uint64_t k : {0x100000005ull, 5ull, 0x200000003ull, 3ull, 4ull}) skiplist_insert(l, P(k), P(k));
  EXPECT_EQ(keysOf(l), (std::vector<uint64_t>{3, 0x200000003ull, 4, 5, 0x100000005ull}));
  skiplist_destroy(l);
}

TEST(Skiplist, InsertKeepsFirstValueAndRemoveOfAbsentKey) {
  Skiplist *l = skiplist_new(nullptr, nullptr, nullptr);
  EXPECT_EQ(skiplist_insert(l, P(1), P(100)), 1);
  EXPECT_EQ(skiplist_insert(l, P(1), P(200)), 0);
  EXPECT_EQ(N(skiplist_lookup(l, P(1))), 100u);
  EXPECT_EQ(skiplist_remove(l, P(2)), nullptr);
  EXPECT_EQ(skiplist_count(l), 1u);
  EXPECT_EQ(skiplist_haskey(nullptr, P(1)), 0);
  skiplist_destroy(nullptr);
  skiplist_destroy(l);
}

TEST(Skiplist, FloorAndAbove) {
  Skiplist *l = skiplist_new(nullptr, nullptr, nullptr);
  for (uint64_t k : {30, 10, 20}) skiplist_insert(l, P(k), P(k + 1));
  // Both lookups return values, which are key + 1, and 0 means no such entry. Floor accepts an
  // equal key, above does not: key 10 gives 11 and 21, and key 15 gives the same pair.
  struct {
    uint64_t key, floor, above;
  } cases[] = {{5, 0, 11}, {10, 11, 21}, {15, 11, 21}, {25, 21, 31}, {30, 31, 0}, {35, 31, 0}};
  for (auto &c : cases) {
    EXPECT_EQ(N(skiplist_lookupFloor(l, P(c.key))), c.floor) << c.key;
    EXPECT_EQ(N(skiplist_lookupAbove(l, P(c.key))), c.above) << c.key;
  }
  skiplist_destroy(l);
}

TEST(Skiplist, EmptyClearedAndWalked) {
  Skiplist *l = skiplist_new(nullptr, nullptr, nullptr);
  EXPECT_EQ(skiplist_first(l), nullptr);
  Vector *v = skiplist_values(l);
  // An empty list yields an empty vector, not null, and the caller destroys it.
  EXPECT_EQ(vec_size(v), 0u);
  vec_destroy(v);
  for (uint64_t k = 1; k <= 500; k++) skiplist_insert(l, P(k), P(k));
  skiplist_clear(l);
  EXPECT_EQ(skiplist_count(l), 0u);
  EXPECT_EQ(skiplist_first(l), nullptr);
  // Inserting after a clear shows that no old entry is still found: 7, 8 and 9 were present
  // before, yet each insert reports a new key.
  for (uint64_t k : {9, 8, 7}) EXPECT_EQ(skiplist_insert(l, P(k), P(k * 2)), 1);
  EXPECT_EQ(skiplist_count(l), 3u);

  std::vector<std::pair<uint64_t, uint64_t>> seen;
  // The lambda captures nothing, so it can be passed as a plain function pointer; the result
  // vector travels through ctx.
  auto fn = [](void *ctx, void *k, void *val) {
    static_cast<std::vector<std::pair<uint64_t, uint64_t>> *>(ctx)->push_back({N(k), N(val)});
    return 1;  // results are ignored
  };
  EXPECT_EQ(skiplist_walk(l, &seen, fn), 0);
  EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, uint64_t>>{{7, 14}, {8, 16}, {9, 18}}));
  skiplist_destroy(l);
}

TEST(Skiplist, HashString) {
  EXPECT_EQ(skiplist_hashString(""), 0u);
  // Each character is added and the sum doubled: (0 + 97) * 2 = 194.
  EXPECT_EQ(skiplist_hashString("a"), 194u);
  EXPECT_EQ(skiplist_hashString("ab"), 584u);             // ((97 * 2) + 98) * 2
  EXPECT_EQ(skiplist_hashString("\xE9"), 0xFFFFFFD2u);    // signed: -23 * 2
  EXPECT_STREQ(skiplist_keyToString(nullptr), "NULL");
  // The text of %p differs between C libraries, so the expected string is made with the same
  // format.
  char want[32];
  snprintf(want, sizeof want, "%p", P(0x1234));
  EXPECT_STREQ(skiplist_keyToString(P(0x1234)), want);
}

namespace {

// Gives all keys the same sort key, so each insert after the first meets a clash.
uint32_t constantHash(const void *) { return 7; }

}  // namespace

// Statistics: clash trace lines at the caller's position and the master-list dump.
TEST(Skiplist, MasterListStatistics) {
  const std::string path = testutil::makeTempFile();
  ASSERT_FALSE(path.empty());
  zeldebug_parseOptions(("--zeldebug=out:" + path).c_str());

  // Recording is decided when a list is created, so the switch must be on before busy and quiet
  // are made.
  skiplist_masterListOn(1);
  Skiplist *busy = skiplist_new(constantHash, nullptr, nullptr);
  // Log lines name the place where a list was created. insertLine - 2 is the line creating busy
  // and insertLine + 1 the line creating quiet, so these statements must stay on adjacent lines in
  // this order.
  int insertLine = __LINE__ + 1;
  for (uint64_t k = 1; k <= 3; k++) skiplist_insert(busy, P(k), P(k + 100));
  Skiplist *quiet = skiplist_new(nullptr, nullptr, nullptr);
  skiplist_insert(quiet, P(1), P(1));
  skiplist_masterListOn(0);
  Skiplist *unrecorded = skiplist_new(nullptr, nullptr, nullptr);
  EXPECT_EQ(unrecorded->debug, nullptr);
  // The address is saved because the dump still has to show it after the list is gone.
  void *busyAddr = busy;
  // Destroyed before the dump on purpose: its statistics must survive it and show the list as no
  // longer alive.
  skiplist_destroy(busy);
  skiplist_dumpMasterList();

  std::string log = testutil::readFile(path);
  unlink(path.c_str());
  char line[256];
  // Numbering starts at 0, so #1 is the second insert, key 2 with value 102.
  snprintf(line, sizeof line, "SKIPLIST @ %s:%d (#1) clashed 1 times inserting (%p,%p)", __FILE__,
           insertLine - 2, P(2), P(102));
  EXPECT_NE(log.find(line), std::string::npos) << log;
  EXPECT_NE(log.find("(#2) clashed 1 times"), std::string::npos);
  EXPECT_EQ(log.find("(#0) clashed"), std::string::npos);  // the first entry met no equal sort key

  size_t head = log.find("# Skiplist Master List:\n"
                         "# ptr    file:line    max_usage    clashes/inserts    max_chain    voidcmp    voidhash    alive\n");
  ASSERT_NE(head, std::string::npos) << log;
  // Three entries at most, and two clashes in three inserts. The text stops before the chain
  // length, which is therefore not checked.
  snprintf(line, sizeof line, "# %p    %s:%d    3    2/3    ", busyAddr, __FILE__, insertLine - 2);
  size_t busyAt = log.find(line, head);
  ASSERT_NE(busyAt, std::string::npos) << log;
  EXPECT_NE(log.find("    Y    N    N\n", busyAt), std::string::npos);  // default compare, own hash, dead
  snprintf(line, sizeof line, "# %p    %s:%d    1    0/1    1    Y    Y    Y\n", (void *)quiet, __FILE__,
           insertLine + 1);
  size_t quietAt = log.find(line, head);
  ASSERT_NE(quietAt, std::string::npos) << log;
  EXPECT_LT(busyAt, quietAt);  // most clashes first
  skiplist_destroy(quiet);
  skiplist_destroy(unrecorded);
}
