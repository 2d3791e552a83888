#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <functional>
#include <unistd.h>

#include "freecache.h"
#include "testutil.h"

// The exhaustion tests ask for blocks no heap has; the sanitizer's allocator
// must then return null as the plain one does instead of stopping the test.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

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

// A request the heap cannot meet ends the run with fatal 296, and so does a
// size whose computation would wrap; the checked allocator never hands back
// null.  A message file in the working directory that calls 296 a warning
// does not change that: types come from the built-in table.
TEST(MemAllocDeathTest, ExhaustionIsFatal296) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const size_t huge = (size_t)1 << 62;
  struct Case {
    const char *name;
    std::function<void()> run;
  } cases[] = {
      {"alloc", [&] { mem_alloc(huge); }},
      {"add", [] { mem_addSize(SIZE_MAX, 1); }},
      {"mul", [] { mem_mulSize(SIZE_MAX / 2, 3); }},
      {"cwd table", [&] {
         static std::string dir = testutil::makeScratchDir("freecache_test");
         atexit([] { testutil::removeTree(dir); });
         if (chdir(dir.c_str()) != 0) exit(5);
         testutil::writeFile("en_msgs.txt", "296\t1\tout of memory\n");
         mem_alloc(huge);
       }},
  };
  for (auto &c : cases) {
    EXPECT_EXIT(
        {
          c.run();
          exit(0);
        },
        ::testing::ExitedWithCode(1), "\\(296\\) out of memory\n$")
        << c.name;
  }
  EXPECT_EQ(mem_addSize(3, 4), 7u);
  EXPECT_EQ(mem_mulSize(3, 4), 12u);
}
