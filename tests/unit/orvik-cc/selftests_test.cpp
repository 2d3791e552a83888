// The self-tests' helpers: command vectors and their text, files read whole
// and numbered, the temporary test file, the TAMB skip list, the document
// search and the preprocessor-output check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "selftests.h"
#include "testutil.h"
#include "tsuite.h"
#include "vector.h"

namespace {

using testutil::ScratchTest;

TEST(SelfTestHelpers, CommandVectorAndItsText) {
  // The closing null is stored as an element of its own, so three words give a size of 4.
  Vector *v = vecCommand("/bin/cc", "-v", "a b", nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(vec_size(v), 4u);
  EXPECT_EQ(vec_elementAt(v, 3), nullptr);
  // Every element is followed by a blank, the closing null too.
  EXPECT_STREQ(vecString(v), "/bin/cc -v a b  ");
  vec_destroy(v);
  // A null first word gives no vector at all, whatever follows it, and vecString turns that null
  // into an empty string, so the two calls can be chained.
  EXPECT_EQ(vecCommand(nullptr, "-v", nullptr), nullptr);
  EXPECT_STREQ(vecString(nullptr), "");
}

// skipChip ignores case but compares the whole name: "tambzq" is one character short and
// "tambzq01" one too long, so a prefix match in either direction would fail here.
TEST(SelfTestHelpers, SkipList) {
  struct Case {
    const char *device;
    int skipped;
  } cases[] = {{"tambzq0", 1}, {"TAMBZQ1", 1}, {"TambZq2", 1}, {"tambzq3", 0}, {"tambzq", 0}, {"tambzq01", 0}, {"", 0}};
  for (const Case &c : cases) EXPECT_EQ(skipChip(c.device), c.skipped) << c.device;
}

class SelfTestFiles : public ScratchTest {};

TEST_F(SelfTestFiles, FileTextPlainAndNumbered) {
  // The text has an empty third line and no newline after the last one. Numbering has to count the
  // empty line and must not add a newline at the end.
  std::string p = put("f", "one\ntwo\n\nlast");
  EXPECT_STREQ(fileString(p.c_str(), 0), "one\ntwo\n\nlast");
  EXPECT_STREQ(fileString(p.c_str(), 1), "1: one\n2: two\n3: \n4: last");
  // An empty file has no line to number, so the result is "" and not "1: ". Null is kept for a
  // file that can't be read, which lets a caller tell the two apart.
  EXPECT_STREQ(fileString(put("e", "").c_str(), 1), "");
  EXPECT_EQ(fileString(path("missing").c_str(), 0), nullptr);
}

TEST_F(SelfTestFiles, DataFileIsNewPrivateAndExact) {
  // The zero byte in the middle shows that the length argument decides how much is written: a copy
  // that stopped at the end of the string would leave one byte instead of four.
  const char bytes[] = "a\0b\n";
  char *a = data_to_file(dir.c_str(), ".sx", bytes, 4);
  char *b = data_to_file(dir.c_str(), ".sx", bytes, 4);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Equal arguments must still give two different files, so one test's source can't overwrite
  // another's.
  EXPECT_STRNE(a, b);
  EXPECT_EQ(std::string(a).rfind(dir + "/", 0), 0u) << a;
  EXPECT_EQ(std::string(a).substr(std::string(a).size() - 3), ".sx");
  EXPECT_EQ(testutil::readFile(a), std::string(bytes, 4));
  struct stat st;
  ASSERT_EQ(stat(a, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The returned names are heap strings that the caller has to free.
  free(a);
  free(b);
  EXPECT_EQ(data_to_file(path("no/such").c_str(), ".c", "x", 1), nullptr);
}

// The wanted text may stand anywhere in an entry's name and in any case, and a directory counts as
// well as a file.
TEST_F(SelfTestFiles, FindFileLike) {
  put("My_ReadMe.TXT", "r");
  mkdir(path("Orvik_User_Guide").c_str(), 0755);
  EXPECT_EQ(findFileLike("readme", dir.c_str()), 1);
  EXPECT_EQ(findFileLike("README", dir.c_str()), 1);
  EXPECT_EQ(findFileLike("user_guide", dir.c_str()), 1);
  EXPECT_EQ(findFileLike("release", dir.c_str()), 0);
  // A missing directory and a null one both count as "not found" and are not errors of their own.
  EXPECT_EQ(findFileLike("readme", path("none").c_str()), 0);
  EXPECT_EQ(findFileLike("readme", nullptr), 0);
}

// check_preq on the text of a compile: the failure it leaves (the last one
// recorded), message and output, or none.
TEST_F(SelfTestFiles, PreprocessorOutputCheck) {
  std::string good = "#define __ORVIK__ 1\n#define __ZEL 1\n";
  // The scratch directory is listed twice, once after a blank and once after a tab and with a
  // carriage return at the end. Both must be stripped before the path is looked up, or the
  // existing directory would seem to be missing.
  std::string list = "#include <...> search starts here:\n " + dir + "\n\t" + dir + "\r\nEnd of search list.\n";
  struct Case {
    std::string output;
    const char *message;  // null: passes
    std::string failOutput;
  } cases[] = {
      {good + list, nullptr, ""},
      {"#define __ZEL 1\n" + list, "failed predefined macros for d1", "__ORVIK__ not defined\n#define __ZEL 1\n" + list},
      {"#define __ORVIK__ 1\n" + list, "failed predefined macros for d1", "__ZEL not defined\n#define __ORVIK__ 1\n" + list},
      {good, "failed include search path for d1", "no include search path found\n" + good},
      {good + "#include <...> search starts here:\n /no/such/dir\n" + dir + "\nEnd of search list.\n",
       "failed include search path for d1", "include search path does not exists: /no/such/dir"},
      {good + "#include <...> search starts here:\n /last/missing", "failed include search path for d1",
       "include search path does not exists: /last/missing"},
      // The list ends at its closing line: what follows is not a path.
      {good + list + "/after/the/list\n", nullptr, ""},
  };
  BuildTestSpec spec = {BUILD_NYX, "d1", BUILD_LANG_UNSET, 2, nullptr, check_preq};
  for (const Case &c : cases) {
    // A new test case for each row keeps a failure recorded by one row from showing up in the
    // next.
    TestCase *tc = tsuite_newtest("build", "t", nullptr, &spec);
    check_preq(tc, nullptr, c.output.c_str());
    if (c.message == nullptr) {
      EXPECT_EQ(tc->failure_type, nullptr) << c.output << tc->failure_output;
      continue;
    }
    ASSERT_NE(tc->failure_type, nullptr) << c.output;
    EXPECT_STREQ(tc->failure_type, "build test");
    EXPECT_STREQ(tc->failure_message, c.message) << c.output;
    // A missing macro or list puts the whole compile text after its own line, while a missing
    // directory gives just the line that names it.
    EXPECT_EQ(tc->failure_output, c.failOutput) << c.output;
  }
  TestCase *tc = tsuite_newtest("build", "t", nullptr, &spec);
  check_preq(tc, nullptr, nullptr);
  EXPECT_STREQ(tc->failure_message, "failed preprocess test for d1");
  EXPECT_STREQ(tc->failure_output, "no compiler output found");
  // The output base and its ".i" add their text to the compiler's.
  std::string base = put("out", "#define __ORVIK__ 1\n");
  // No single text would pass: the base file has one macro, the ".i" file the other, and the
  // compiler's text just the search list. The check succeeds only when all three are read
  // together.
  put("out.i", "#define __ZEL 1\n");
  tc = tsuite_newtest("build", "t", nullptr, &spec);
  check_preq(tc, base.c_str(), list.c_str());
  EXPECT_EQ(tc->failure_type, nullptr) << tc->failure_output;
}

}  // namespace
