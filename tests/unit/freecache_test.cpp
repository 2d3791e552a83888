#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "freecache.h"

TEST(Freecache, KeepsUpToLimitThenFreesAndReturnsZeroedObjects) {
  Freecache *fc = freecache_new(32, 2);
  char *a = (char *)freecache_get(fc);
  char *b = (char *)freecache_get(fc);
  char *c = (char *)freecache_get(fc);
  for (int i = 0; i < 32; i++) EXPECT_EQ(a[i], 0);
  memset(a, 0x5A, 32);
  memset(b, 0x5A, 32);

  EXPECT_EQ(freecache_add(fc, a), 1u);
  EXPECT_EQ(freecache_add(fc, b), 2u);
  EXPECT_TRUE(freecache_isFull(fc));
  EXPECT_EQ(freecache_add(fc, c), 0u);  // full: c goes back to the heap
  EXPECT_EQ(freecache_numFree(fc), 2u);

  // Most recently kept first, and zero-filled again over the whole object.
  char *again = (char *)freecache_get(fc);
  EXPECT_EQ(again, b);
  for (int i = 0; i < 32; i++) EXPECT_EQ(again[i], 0) << i;
  EXPECT_EQ(freecache_get(fc), a);
  EXPECT_TRUE(freecache_isEmpty(fc));
  free(a);
  free(b);
  EXPECT_EQ(freecache_destroy(fc), 0);
}

TEST(Freecache, NullCacheQueries) {
  EXPECT_EQ(freecache_get(nullptr), nullptr);
  EXPECT_EQ(freecache_numFree(nullptr), 0u);
  EXPECT_EQ(freecache_maxFree(nullptr), 0u);
  EXPECT_TRUE(freecache_isFull(nullptr));
  EXPECT_TRUE(freecache_isEmpty(nullptr));
  EXPECT_EQ(freecache_destroy(nullptr), 0);
}

TEST(FreecacheDeathTest, RejectsObjectsSmallerThanAPointer) {
  EXPECT_DEATH(freecache_new(4, 10), "obj_size >= sizeof");
  EXPECT_DEATH(freecache_new(16, 0), "max_objs != 0");
}

TEST(MemAlloc, StringHelpers) {
  char *s = mem_strcat("ab", "cd");
  EXPECT_STREQ(s, "abcd");
  s = mem_strcatFree(s, "ef");
  EXPECT_STREQ(s, "abcdef");
  free(s);
  char *f = mem_sprintf("%d-%s", 42, "x");
  EXPECT_STREQ(f, "42-x");
  free(f);
}

TEST(MemAlloc, SprintfCutsLongTextWithNote) {
  std::string big(5000, 'q');
  testing::internal::CaptureStderr();
  char *r = mem_sprintf("%s", big.c_str());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "buffer overflow in vsnprintf");
  EXPECT_EQ(std::string(r), big.substr(0, 4095));
  free(r);
}
