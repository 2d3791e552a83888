// The string table written after the body: used strings only, sorted so that
// a string can end in the one after it, tail sharing and -V.
#include <gtest/gtest.h>

#include "parntest.h"

namespace {

struct Str {
  const char *text;
  bool used;
  uint64_t quals;
};

std::string table(const std::vector<Str> &strings, bool noTail = false) {
  parntest::start("");
  gEmitStrings = tmpfile();
  for (const Str &s : strings) {
    uint32_t n = record_string(s.text, (uint32_t)strlen(s.text), s.quals);
    if (s.used) emit_markStringUsed(n);
  }
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  emit_string_table(fp, "strings", noTail);
  fclose(fp);
  fclose(gEmitStrings);
  gEmitStrings = nullptr;
  std::string out(buf, len);
  free(buf);
  return out;
}

TEST(ParnStrings, TailSharing) {
  EXPECT_EQ(table({{"abc", true, 0}, {"bc", true, 0}}), "[a 1 97 ]\n[a 2 98 99 0 ]\n");
  EXPECT_EQ(table({{"bc", true, 0}, {"abc", true, 0}}), "[a 2 97 ]\n[a 1 98 99 0 ]\n");
  EXPECT_EQ(table({{"abc", true, 0}, {"bc", true, 0}}, true), "[a 1 97 98 99 0 ]\n[a 2 98 99 0 ]\n");
  EXPECT_EQ(table({{"x", true, 0}, {"x", true, 0}}), "[a 1 ]\n[a 2 120 0 ]\n");
  // Empty strings sort last; a tail may cross a qualifier group.
  EXPECT_EQ(table({{"", true, 0}, {"ab", true, 0}, {"b", true, 1}}), "[a 3C 98 0 ]\n[a 2 97 98 ]\n[a 1 0 ]\n");
  EXPECT_EQ(table({{"ab", true, 1}, {"b", true, 0}}), "[a 1C 97 ]\n[a 2 98 0 ]\n");
  // Greater last bytes first; bytes compare as signed values.
  EXPECT_EQ(table({{"a", true, 0}, {"c", true, 0}, {"\xff", true, 0}}), "[a 2 99 0 ]\n[a 1 97 0 ]\n[a 3 255 0 ]\n");
}

TEST(ParnStrings, OnlyUsedStrings) {
  EXPECT_EQ(table({{"one", false, 0}, {"two", true, 0}, {"three", false, 0}}), "[a 2 116 119 111 0 ]\n");
  EXPECT_EQ(table({{"one", false, 0}, {"two", false, 0}}), "");
  EXPECT_EQ(table({}), "");
  // A single string recorded and used is written as it stands, with an empty line.
  EXPECT_EQ(table({{"hi", true, 2}}), "[a 1V 104 105 0 ]\n\n");
}

}  // namespace
