/*
 * Checks the pointer-keyed hash table from the outside: what insert, put, remove, walk and copy
 * return, and the exact order in which entries come back. Small integers cast to pointers serve as
 * keys and values, so with no hash and compare functions given, a key's bucket is its number
 * modulo the table size and chain order can be worked out by hand. String tables are covered
 * through the library's own hash and compare functions. The last test runs in a child process,
 * turns tracing on there, and compares the log with text built from the line numbers at which the
 * tables were created.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "hash.h"
#include "vector.h"
#include "testutil.h"
#include "zeldebug.h"

// The table stores these made-up pointers and hands them back; nothing here may dereference one,
// so they suit tables without string functions.
static void *P(uintptr_t n) { return (void *)n; }

static std::vector<uintptr_t> items(Vector *v) { return testutil::takeVecItems(v); }

// Insert returns 1 when it stores the entry and 0 when the key is already there, in which case the
// first value (100, not 200) stays and the count does not grow.
TEST(Hash, InsertNeverReplaces) {
  HashTable *h = hash_new(13, nullptr, nullptr);
  EXPECT_EQ(hash_insert(h, P(1), P(100)), 1);
  EXPECT_EQ(hash_insert(h, P(1), P(200)), 0);
  EXPECT_EQ(hash_lookup(h, P(1)), P(100));
  EXPECT_EQ(hash_count(h), 1u);
  EXPECT_EQ(hash_haskey(h, P(2)), 0);
  EXPECT_EQ(hash_lookup(h, P(2)), nullptr);
  hash_destroy(h);
  hash_destroy(nullptr);
}

TEST(Hash, StringKeysCompareByContent) {
  // Two arrays, since equal string literals may share one address, and then the lookup by pointer
  // in table p would succeed for the wrong reason.
  char a[] = "abc", b[] = "abc";
  HashTable *s = hash_new(7, hash_string, hash_stringCompare);
  hash_insert(s, a, P(1));
  EXPECT_EQ(hash_lookup(s, b), P(1));
  HashTable *p = hash_new(7, nullptr, nullptr);
  hash_insert(p, a, P(1));
  EXPECT_EQ(hash_lookup(p, b), nullptr);
  EXPECT_EQ(hash_lookup(p, a), P(1));
  hash_destroy(s);
  hash_destroy(p);
}

TEST(Hash, StringFunctions) {
  EXPECT_EQ(hash_string(""), 5381u);
  EXPECT_EQ(hash_string("a"), 177670u);
  // The byte 0xE9 is -23 as a signed char, so the result is 177573 - 23 = 177550; read as unsigned
  // it would add 233 instead.
  EXPECT_EQ(hash_string("\xE9"), 5381u * 33 - 23);  // signed character value
  EXPECT_EQ(hash_stringNoCase("HeLLo"), hash_string("hello"));
  EXPECT_EQ(hash_stringNoCase("\xC9"), hash_string("\xC9"));  // only A-Z fold
  EXPECT_GT(hash_stringCompare("\xE9", "a"), 0);              // bytes unsigned
  EXPECT_EQ(hash_stringShiftAdd(""), 0u);
  // The running value doubles before each byte is added: 2 * 97 + 98 = 292.
  EXPECT_EQ(hash_stringShiftAdd("ab"), 2u * 'a' + 'b');
  EXPECT_EQ(hash_stringShiftAdd("\xE9"), 0xE9u);  // unsigned bytes here
  EXPECT_EQ(hash_stringNoCaseCompare("MiXed", "mixED"), 0);
  EXPECT_LT(hash_stringNoCaseCompare("abc", "ABD"), 0);
  // Only the low 32 bits of the pointer survive, so the leading 0x12 is dropped.
  EXPECT_EQ(hash_identity(P(0x1234567890ull)), 0x34567890u);
  EXPECT_EQ(hash_ptrCompare(P(3), P(3)), 0);
  EXPECT_NE(hash_ptrCompare(P(3), P(4)), 0);
}

TEST(Hash, TableOrderIsBucketsThenInsertion) {
  // Identity hash over 3 buckets: 4,1 share bucket 1; 3 in 0; 2 in 2.
  HashTable *h = hash_new(3, nullptr, nullptr);
  for (uintptr_t k : {4, 1, 3, 2}) hash_insert(h, P(k), P(k * 10));
  EXPECT_EQ(items(hash_keys(h)), (std::vector<uintptr_t>{3, 4, 1, 2}));
  EXPECT_EQ(items(hash_values(h)), (std::vector<uintptr_t>{30, 40, 10, 20}));

  // The chain in bucket 1 goes from 4,1 to 1,4, so the values read 30 (bucket 0), 10 and 44
  // (bucket 1), 20 (bucket 2), and the count stays at 4.
  hash_put(h, P(4), P(44));  // replaced entry moves to the chain's end
  EXPECT_EQ(items(hash_values(h)), (std::vector<uintptr_t>{30, 10, 44, 20}));
  EXPECT_EQ(hash_count(h), 4u);

  EXPECT_EQ(hash_remove(h, P(7)), nullptr);
  EXPECT_EQ(hash_count(h), 4u);
  EXPECT_EQ(hash_remove(h, P(1)), P(10));
  EXPECT_EQ(items(hash_keys(h)), (std::vector<uintptr_t>{3, 4, 2}));

  // Clearing drops the entries but leaves the table usable, as the insert that follows shows.
  hash_clear(h);
  EXPECT_EQ(hash_count(h), 0u);
  EXPECT_EQ(hash_lookup(h, P(3)), nullptr);
  hash_insert(h, P(5), P(50));
  EXPECT_EQ(items(hash_values(h)), (std::vector<uintptr_t>{50}));
  hash_destroy(h);
}

// Lookup gives null both for an absent key and for a stored null, so put must not judge presence
// by the value; if it did, key 1 could end up stored twice.
TEST(Hash, PutReplacesStoredNullValue) {
  HashTable *h = hash_new(5, nullptr, nullptr);
  hash_insert(h, P(1), nullptr);
  hash_put(h, P(1), P(9));
  EXPECT_EQ(hash_lookup(h, P(1)), P(9));
  EXPECT_EQ(hash_count(h), 1u);
  hash_put(h, P(2), P(8));  // absent key: inserted
  EXPECT_EQ(hash_lookup(h, P(2)), P(8));
  hash_destroy(h);
}

// With a single bucket the walk follows insertion order. The callback returns 7 on its second
// call, so the walk returns that 7 and key 7 is not visited; a walk whose callback keeps returning
// 0 returns 0.
TEST(Hash, WalkStopsAtFirstNonZero) {
  HashTable *h = hash_new(1, nullptr, nullptr);
  for (uintptr_t k : {5, 6, 7}) hash_insert(h, P(k), P(k));
  std::vector<uintptr_t> seen;
  int r = hash_walk(h, &seen, [](void *ctx, void *key, void *) {
    auto *s = (std::vector<uintptr_t> *)ctx;
    s->push_back((uintptr_t)key);
    return s->size() == 2 ? 7 : 0;
  });
  EXPECT_EQ(r, 7);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{5, 6}));
  EXPECT_EQ(hash_walk(h, nullptr, [](void *, void *, void *) { return 0; }), 0);
  hash_destroy(h);
}

TEST(Hash, CopyKeepsChainsAndOrder) {
  HashTable *src = hash_new(3, nullptr, nullptr);
  for (uintptr_t k : {4, 1, 3, 2}) hash_insert(src, P(k), P(k * 10));

  HashTable *c = hash_copy(nullptr, src);
  EXPECT_EQ(c->size, 3u);
  EXPECT_EQ(hash_count(c), 4u);
  EXPECT_EQ(items(hash_keys(c)), (std::vector<uintptr_t>{3, 4, 1, 2}));
  hash_remove(c, P(4));
  EXPECT_EQ(hash_lookup(src, P(4)), P(40));  // independent entries

  // Copying into an existing table replaces everything in it: the 11 buckets become the source's 3
  // and key 99 disappears, while the same table pointer is returned.
  HashTable *d = hash_new(11, nullptr, nullptr);
  hash_insert(d, P(99), P(1));
  EXPECT_EQ(hash_copy(d, src), d);
  EXPECT_EQ(d->size, 3u);
  EXPECT_EQ(hash_count(d), 4u);
  EXPECT_EQ(hash_lookup(d, P(99)), nullptr);
  EXPECT_EQ(items(hash_values(d)), (std::vector<uintptr_t>{30, 40, 10, 20}));

  EXPECT_EQ(hash_copy(d, nullptr), nullptr);  // destroys d
  EXPECT_EQ(hash_copy(nullptr, nullptr), nullptr);
  hash_destroy(c);
  hash_destroy(src);
}

// Each death statement runs in a child process, so a and b are still intact in the parent and have
// to be destroyed there.
TEST(HashDeathTest, Preconditions) {
  EXPECT_DEATH(hash_new(0, nullptr, nullptr), "size != 0");
  EXPECT_DEATH(hash_lookup(nullptr, P(1)), "h != NULL");
  HashTable *a = hash_new(3, hash_string, hash_stringCompare);
  HashTable *b = hash_new(3, nullptr, nullptr);
  EXPECT_DEATH(hash_copy(b, a), "hash == src->hash");
  hash_destroy(a);
  hash_destroy(b);
}

using testutil::readFile;
using testutil::strprintf;

// Runs in a child: the trace option can be given once per process.
static int dumpMatches(const std::string &log) {
  zeldebug_parseOptions(("--zeldebug=adt,out:" + log).c_str());
  // The log names a table by the line that created it, so each of these __LINE__ + 1 values must
  // stay directly above the call it describes.
  int l1 = __LINE__ + 1;
  HashTable *one = hash_new(1, nullptr, nullptr);
  hash_insert(one, P(1), P(0x11));
  int li = __LINE__ + 1;
  hash_insert(one, P(2), P(0x22));
  hash_insert(one, P(3), P(0x33));
  int l2 = __LINE__ + 1;
  HashTable *str = hash_new(7, hash_string, hash_stringCompare);
  hash_insert(str, "k", P(1));
  // This table is emptied and destroyed before the dump, yet the master list must still show it,
  // with its peak usage of 1 and an N for alive.
  hash_remove(str, "k");
  hash_destroy(str);
  hash_dumpMasterList();

  const char *F = __FILE__;
  std::string got = readFile(log);
  std::string clash = strprintf("HASH @ %s:%d (2/1) clashed 1 times inserting (%p,%p)", F, l1, P(2), P(0x22));
  size_t c = got.find(clash);
  // The trace line carries the inserting caller's position in its prefix.
  std::string prefix = strprintf("hash_test.cpp:%d", li);
  // The nearest caller position before the clash text must be on the same log line, which holds
  // when the first newline after that position comes later than the clash text.
  bool clashOk = c != std::string::npos && got.rfind(prefix, c) != std::string::npos &&
                 got.find('\n', got.rfind(prefix, c)) > c;

  std::string want = "# Hash Table Master List:\n"
                     "# ptr    file:line    max_util/capacity    max_usage/capacity    clashes    voidcmp    voidhash    alive\n";
  // Three entries in one bucket give a usage of 3/1; the Y marks stand for the null compare and
  // hash functions and for a table still alive.
  want += strprintf("# %p    %s:%d    %u/%u    %u/%u    %u    %c    %c    %c\n", (void *)one, F, l1, 1u, 1u, 3u, 1u, 3u, 'Y', 'Y',
              'Y');
  want += strprintf("# %p    %s:%d    %u/%u    %u/%u    %u    %c    %c    %c\n", (void *)str, F, l2, 1u, 7u, 1u, 7u, 0u, 'N', 'N',
              'N');
  size_t at = got.find("# Hash Table Master List:");
  // Everything from the heading to the end of the log is compared, so any output after the dump
  // fails the test. Without a heading the whole log is kept and shown as the mismatch.
  std::string dump = at == std::string::npos ? got : got.substr(at);
  if (!clashOk || dump != want) {
    fprintf(stderr, "GOT:\n%s\nWANT:\n%s\n%s\n", got.c_str(), clash.c_str(), want.c_str());
    return 1;
  }
  hash_destroy(one);
  return 0;
}

TEST(HashDeathTest, MasterListDumpAndClashTrace) {
  std::string dir = testutil::makeScratchDir();
  ASSERT_FALSE(dir.empty());
  std::string log = dir + "/trace.out";
  EXPECT_EXIT(exit(dumpMatches(log)), testing::ExitedWithCode(0), "");
  testutil::removeTree(dir);
}
