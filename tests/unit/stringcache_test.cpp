/*
 * Checks a process-wide string cache and the text helpers that return strings through it. Equal
 * text yields the same pointer, so a pointer comparison here tests interning, while a string
 * comparison tests only the content. Bucket count and entry limit are shared by all tests, so the
 * two tests that change them set them back before going on. The rest covers joining and splitting
 * paths, affixes, formatting and reading lines, with much of it driven by tables.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "stringcache.h"
#include "testutil.h"
#include "vector.h"

// Building a std::string from null is undefined, so null gets a visible marker. It also keeps a
// null result distinct from an empty one.
static std::string S(const char *s) { return s ? s : "<null>"; }

TEST(StringCache, InternsByContent) {
  // Two arrays with the same text have different addresses, so a shared result can only come from
  // comparing content.
  char a[] = "xyz", b[] = "xyz";
  const char *ia = stringcache_add(a);
  EXPECT_NE(ia, a);
  EXPECT_EQ(stringcache_add(b), ia);
  EXPECT_EQ(stringcache_add(ia), ia);
  EXPECT_EQ(stringcache_add(nullptr), nullptr);

  char *own = strdup("adopted-text");
  // Adopting new text hands the block to the cache, so own must not be freed afterwards.
  EXPECT_EQ(stringcache_adopt(own), own);  // miss keeps the block itself
  char *dup = strdup("adopted-text");
  EXPECT_EQ(stringcache_adopt(dup), own);  // hit: block stays the caller's
  free(dup);
}

TEST(StringCache, BucketsZeroSwitchesInterningOff) {
  stringcache_setBuckets(0);
  const char *a = stringcache_add("off-1");
  const char *b = stringcache_add("off-1");
  // Interning is back on from here; the tests that compare pointers rely on it.
  stringcache_setBuckets(5077);
  EXPECT_STREQ(a, b);
  EXPECT_NE(a, b);
  EXPECT_EQ(stringcache_add("off-1"), stringcache_add("off-1"));
  free((void *)a);  // uninterned copies belong to no one
  free((void *)b);
}

TEST(StringCache, LimitAdmitsOneMoreThanItSays) {
  // With a limit of 2, the texts 0, 1 and 2 come back as the same pointer, while the fourth gets a
  // fresh copy on each call.
  stringcache_setMaxEntries(2);
  const char *t[4];
  for (int i = 0; i < 4; i++) t[i] = stringcache_printf("limit-%d", i);
  std::vector<bool> shared;
  const char *again[4];
  for (int i = 0; i < 4; i++) shared.push_back((again[i] = stringcache_printf("limit-%d", i)) == t[i]);
  stringcache_setMaxEntries(0);
  EXPECT_EQ(shared, (std::vector<bool>{true, true, true, false}));
  // Only copies outside the cache may be freed; freeing a shared pointer would leave the cache
  // with a dangling entry.
  if (!shared[3]) {
    free((void *)t[3]);  // uninterned copies belong to no one
    free((void *)again[3]);
  }
}

TEST(StringCache, ConcatAndJoin) {
  const char *x = "x";
  EXPECT_EQ(stringcache_concat(nullptr, x), x);  // as given, not interned
  EXPECT_EQ(stringcache_concat(x, nullptr), x);
  EXPECT_STREQ(stringcache_concat("ab", "cd"), "abcd");
  // An empty side adds no separator, and the other argument comes back as the very same pointer.
  EXPECT_EQ(stringcache_join("", x), x);
  EXPECT_EQ(stringcache_join(x, ""), x);
  struct {
    const char *a, *b, *want;
  } joins[] = {
      {"dir/", "/file", "dir/file"}, {"dir", "file", "dir/file"}, {"dir/", "file", "dir/file"}, {"dir", "//f", "dir//f"},
  };
  // One slash is dropped when both sides supply one, and one is added when neither does. Only a
  // single slash counts, so "dir" with "//f" keeps both.
  for (auto &j : joins) EXPECT_EQ(S(stringcache_join(j.a, j.b)), j.want) << j.a << " + " << j.b;
  EXPECT_STREQ(stringcache_nativeJoin("a\\b", "c\\d"), "a/b/c/d");
  EXPECT_STREQ(stringcache_nativeJoin(nullptr, "c\\d"), "c/d");
}

TEST(StringCache, PathPieces) {
  // A null want means the function must return null: dirname gives null for "name", which has no
  // directory, but "" for "/name". Tabs expand to four spaces whatever the column.
  struct {
    const char *(*fn)(const char *);
    const char *in, *want;
  } cases[] = {
      {stringcache_nativePath, "src\\sub\\f.c", "src/sub/f.c"},
      {stringcache_nativePath, "C:\\x\\y", "C:\\x\\y"},
      {stringcache_dirname, "name", nullptr},
      {stringcache_dirname, "/name", ""},
      {stringcache_dirname, "a/b/c", "a/b"},
      {stringcache_basename, "a/b/", ""},
      {stringcache_basename, "a/b", "b"},
      {stringcache_basename, "plain", "plain"},
      {stringcache_stripExtension, "dir.d/file", "dir.d/file"},
      {stringcache_stripExtension, "dir/file.tar.gz", "dir/file.tar"},
      {stringcache_firstLine, "one\r\ntwo", "one"},
      {stringcache_chomp, "text\r\n\n\r", "text"},
      {stringcache_trim, " \t\v\f\r\nmid dle \n", "mid dle"},
      {stringcache_lower, "MiX-9", "mix-9"},
      {stringcache_upper, "MiX-9", "MIX-9"},
      {stringcache_expandTabs, "a\tb", "a    b"},
  };
  for (auto &c : cases) EXPECT_EQ(S(c.fn(c.in)), S(c.want)) << c.in;
  EXPECT_EQ(stringcache_nativePath(""), std::string(""));
  EXPECT_STREQ(stringcache_setExtension("dir.d/file", "o"), "dir.o");
  EXPECT_STREQ(stringcache_setExtension("f.c", ".obj"), "f.obj");
  EXPECT_STREQ(stringcache_setExtension("f", "obj"), "f.obj");
  EXPECT_STREQ(stringcache_addExtension("f.c", ".d"), "f.c.d");
  EXPECT_STREQ(stringcache_prefix("abcdef", 3), "abc");
  // A length beyond the end of the text gives the whole text.
  EXPECT_STREQ(stringcache_prefix("ab", 9), "ab");
  // When all characters are trimmed the result is empty text, not null.
  EXPECT_STREQ(stringcache_trimChars("xxyx", "xy"), "");
  EXPECT_STREQ(stringcache_trimChars("-+a-b+-", "+-"), "a-b");
  EXPECT_STREQ(stringcache_translate("abcab", "aba", "xyz"), "zyczy");  // last pairing of a wins
}

TEST(StringCache, AffixesAndEscapes) {
  // On a match the result points at the tail of the text itself, which is why the case-blind
  // variant below yields ".C" and not ".c".
  EXPECT_STREQ(stringcache_endsWith("file.C", ".C"), ".C");
  EXPECT_EQ(stringcache_endsWith("file.C", ".c"), nullptr);
  EXPECT_STREQ(stringcache_endsWithNoCase("file.C", ".c"), ".C");
  // A suffix longer than the text cannot match, and the length has to be checked before looking
  // backwards from the end.
  EXPECT_EQ(stringcache_endsWith("c", "abc"), nullptr);
  EXPECT_EQ(stringcache_hasSuffix(nullptr, "x"), 0);
  EXPECT_STREQ(stringcache_afterPrefix("--opt=1", "--opt="), "1");
  EXPECT_STREQ(stringcache_afterPrefixNoCase("--OPT=1", "--opt="), "1");
  EXPECT_EQ(stringcache_afterPrefix("--o", "--opt"), nullptr);
  EXPECT_EQ(stringcache_hasPrefix("--opt", "--o"), 1);
  EXPECT_EQ(stringcache_hasPrefixNoCase("ab", "AC"), 0);

  // Escape character 0 selects the backslash; any character from the second argument gets the
  // escape in front of it.
  EXPECT_STREQ(cache_escape("a\"b c", "\" ", 0), "a\\\"b\\ c");
  EXPECT_STREQ(cache_escape("a-b", "-", '%'), "a%-b");
  EXPECT_STREQ(stringcache_quote("plain", '\''), "'plain'");
  EXPECT_STREQ(stringcache_quote("it's", '\''), "'it\\'s'");
}

TEST(StringCache, Between) {
  const char *text = "f(a, b) g(c)";
  // The junk start values show that both positions are written even when nothing is found.
  const char *o = "junk", *c = "junk";
  EXPECT_STREQ(stringcache_between(text, '(', ')', &o, &c), "a, b");
  // The first pair counts: the brackets sit at offsets 1 and 6, and the later "(c)" is ignored.
  EXPECT_EQ(o, text + 1);
  EXPECT_EQ(c, text + 6);
  const char *open = "x[abc";
  EXPECT_EQ(stringcache_between(open, '[', ']', &o, &c), nullptr);
  // An opening bracket without a closing one still reports where it opened, with the closing
  // position set to null.
  EXPECT_EQ(o, open + 1);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(stringcache_between("none", '[', ']', &o, &c), nullptr);
  EXPECT_EQ(o, nullptr);
  EXPECT_EQ(stringcache_between(nullptr, '[', ']', nullptr, nullptr), nullptr);
}

TEST(StringCache, SplitAndCharVector) {
  // Empty pieces between, before and after separators are dropped, leaving three.
  Vector *v = stringcache_split(",,a,bb,,c,", ",");
  ASSERT_EQ(vec_size(v), 3u);
  EXPECT_STREQ((const char *)vec_elementAt(v, 0), "a");
  EXPECT_STREQ((const char *)vec_elementAt(v, 1), "bb");
  // The pieces are interned, so destroying the vector is enough and the strings must not be freed.
  EXPECT_EQ(vec_elementAt(v, 2), stringcache_add("c"));
  vec_destroy(v);
  v = stringcache_split("", ",");
  EXPECT_EQ(vec_size(v), 0u);
  // Going through unsigned char stops bytes above 127 from being sign-extended into huge pointer
  // values.
  for (char ch : std::string("hi!")) vec_add(v, (void *)(uintptr_t)(unsigned char)ch);
  EXPECT_EQ(stringcache_fromCharVector(v), stringcache_add("hi!"));
  EXPECT_EQ(stringcache_fromCharVector(nullptr), nullptr);
  vec_destroy(v);
}

TEST(StringCache, PrintfOfAnyLength) {
  std::string big(10000, 'z');
  const char *r = stringcache_printf("%s", big.c_str());
  EXPECT_EQ(std::string(r), big);
  EXPECT_EQ(stringcache_printf("%d-%s", 7, "q"), stringcache_add("7-q"));
  EXPECT_STREQ(stringcache_printfTabs("%c\t%c", 'a', 'b'), "a    b");
  std::string fmtlen(500, '.');  // a long format grows the buffer before formatting
  EXPECT_EQ(std::string(stringcache_printf("%s", fmtlen.c_str())), fmtlen);
}

TEST(StringCache, ReadLineJoinsLongLines) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  // 1022 letters and the line feed make 1023 characters, so the line feed is the last character of
  // a full piece. Reading must stop there and not append the following line.
  std::string longLine(3000, 'L'), edge(1022, 'E'), tail = "last";
  fprintf(f, "%s\n%s\nshort\r\n%s", longLine.c_str(), edge.c_str(), tail.c_str());
  rewind(f);
  EXPECT_EQ(S(stringcache_readLine(f)), longLine + "\n");
  EXPECT_EQ(S(stringcache_readLine(f)), edge + "\n");  // one full piece ending in a line feed
  EXPECT_EQ(S(stringcache_readLine(f)), "short\r\n");
  EXPECT_EQ(S(stringcache_readLine(f)), tail);
  EXPECT_EQ(stringcache_readLine(f), nullptr);
  fclose(f);
}

// A long line is gathered once, not interned prefix by prefix: a 20 MB line
// reads in a forked child whose peak size grows by a small multiple of it.
TEST(StringCache, ReadLineMemoryIsLinear) {
  const size_t n = 20u << 20;
  // Peak memory never goes down within a process, so the measurement gets a process of its own.
  // The separate exit codes tell which step failed.
  testutil::ChildRun run = testutil::runInChild([n] {
    FILE *f = tmpfile();
    if (f == nullptr) _exit(3);
    std::string big(n, 'x');
    fputs(big.c_str(), f);
    fputs("\nnext\n", f);
    rewind(f);
    // Releases the source string before measuring, so that its memory can be reused and is not
    // counted as growth.
    big.clear();
    big.shrink_to_fit();
    struct rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    const char *line = stringcache_readLine(f);
    getrusage(RUSAGE_SELF, &after);
    if (line == nullptr || strlen(line) != n + 1 || line[n] != '\n') _exit(4);
    if (strcmp(stringcache_readLine(f), "next\n") != 0) _exit(5);
    long grownKb = after.ru_maxrss - before.ru_maxrss;
    // ru_maxrss is in kilobytes on Linux. The bound is eight times the line: 8 * 20 MB = 163840
    // kB, far below what keeping each growing prefix would take.
    if (grownKb > (long)(8 * n / 1024)) {
      fprintf(stderr, "grew by %ld kB", grownKb);
      _exit(6);
    }
  });
  EXPECT_EQ(testutil::exitCode(run.status), 0) << run.err;
}

TEST(StringCache, AbsPath) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // "." is dropped and "x/.." cancels out, leaving sub/f.c below the working directory.
  const char *r = stringcache_absPath("sub/./x/../f.c");
  EXPECT_EQ(S(r), std::string(cwd) + "/sub/f.c");
  EXPECT_EQ(stringcache_absPath("/abs/f"), stringcache_add("/abs/f"));
}

TEST(StringCacheDeathTest, NullWhereTextRequired) {
  // Unlike stringcache_add, which passes null through, trimming asserts that there is text.
  EXPECT_DEATH(stringcache_trim(nullptr), "text != NULL");
}
