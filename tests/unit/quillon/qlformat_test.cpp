// The format registry: its order and keys, and the name lookup (exact keys,
// prefixes, and the fatal 602, 603 and 604).
#include <gtest/gtest.h>

#include <string>

#include "qlformat.h"

namespace {

TEST(QuilFormat, RegistryOrder) {
  std::string keys;
  for (const QuilFormat &f : quil_formats) keys += std::string(f.key) + " ";
  EXPECT_EQ("quilsym mirabel ihex s19 ccoff elf ubrof ", keys);
  EXPECT_STREQ("hex", quil_format(QUIL_FMT_s19)->ext);
  EXPECT_EQ(1, quil_format(QUIL_FMT_elf)->binary);
  EXPECT_EQ(nullptr, quil_format(0));
}

TEST(QuilFormat, Lookup) {
  EXPECT_EQ(QUIL_FMT_elf, quil_format_lookup("e"));
  EXPECT_EQ(QUIL_FMT_ihex, quil_format_lookup("ihex"));
  EXPECT_EQ(QUIL_FMT_s19, quil_format_lookup("s1"));
  /* Keys that share a first letter, as the registry has none. */
  QuilFormat table[3] = {};
  table[0].key = "abc";
  table[1].key = "ab";
  table[2].key = "abd";
  EXPECT_EQ(2, quil_format_lookupIn(table, 3, "ab")); /* the exact key, after a prefix match */
  EXPECT_EQ(3, quil_format_lookupIn(table, 3, "abd"));
  EXPECT_EXIT(quil_format_lookupIn(table, 3, "a"), testing::ExitedWithCode(1), "\\(603\\).*ambiguous file format name \"a\"");
  EXPECT_EXIT(quil_format_lookup(""), testing::ExitedWithCode(1), "\\(602\\)");
  EXPECT_EXIT(quil_format_lookup("x"), testing::ExitedWithCode(1), "\\(604\\).*\"x\"");
}

}  // namespace
