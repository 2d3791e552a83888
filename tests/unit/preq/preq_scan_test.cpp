// The preprocessor's character reader and tokenizer: punctuators by longest
// match, preprocessing numbers, literals, comments, splices, trigraphs,
// carriage returns, and the line count they keep.
#include <gtest/gtest.h>

#include "preqtest.h"

using preqtest::scanned;
using preqtest::spellings;

namespace {

TEST(PreqScan, TokensByLongestMatch) {
  struct Case {
    const char *text;
    const char *want;
  } cases[] = {
      {"a+++b", "a ++ + b"},
      {"x<<=y>>=z", "x <<= y >>= z"},
      {"p->q...r..s", "p -> q ... r . . s"},
      {"a##b#c", "a ## b # c"},
      {"1.0f 0x1Fu 1e+5 .5 1ul 08", "1.0 f 0x1Fu 1e+5 .5 1ul 08"},
      {"0x1e+1", "0x1e + 1"},
      {"'a' \"b\\\"c\" L\"w\"", "'a' \"b\\\"c\" L \"w\""},
      {"@ ` \\ x", "@ ` \\ x"},
  };
  for (const Case &c : cases) {
    std::vector<preqtest::Tok> toks = scanned(c.text);
    ASSERT_FALSE(toks.empty()) << c.text;
    toks.pop_back();  // the newline every file ends with
    EXPECT_EQ(spellings(toks), c.want) << c.text;
  }
}

TEST(PreqScan, KindsAndSpaceFlags) {
  std::vector<preqtest::Tok> t = scanned("a /**/b/**/c 1'x'\"s\"+");
  ASSERT_EQ(t.size(), 8u);
  int kinds[] = {TK_IDENT, TK_IDENT, TK_IDENT, TK_NUMBER, TK_CHAR, TK_STRING, TK_PUNCT, TK_NL};
  for (size_t i = 0; i < t.size(); i++) EXPECT_EQ(t[i].kind, kinds[i]) << i;
  // A comment stands for a blank, once, whether or not blanks are beside it.
  EXPECT_TRUE(t[1].flags & TF_SPACE);
  EXPECT_TRUE(t[2].flags & TF_SPACE);
  EXPECT_TRUE(t[3].flags & TF_SPACE);
  EXPECT_FALSE(t[4].flags & TF_SPACE);
}

TEST(PreqScan, LiteralsKeepCommentOpenersAndMarkTheirEnd) {
  std::vector<preqtest::Tok> t = scanned("\"/* x */\" '//' \"open\n");
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].text, "\"/* x */\"");
  EXPECT_EQ(t[1].text, "'//'");
  EXPECT_EQ(t[2].text, "\"open");
  EXPECT_TRUE(t[2].flags & TF_UNTERMINATED);
  EXPECT_FALSE(t[0].flags & TF_UNTERMINATED);
}

TEST(PreqScan, SplicesTrigraphsAndLineEnds) {
  struct Case {
    const char *text;
    const char *want;
  } cases[] = {
      {"ab\\\ncd", "abcd"},          // a splice inside a name joins it
      {"ab\\  \ncd", "abcd"},        // blanks before the newline still splice (warning 1342)
      {"?\?=define ?\?( ?\?)", "# define [ ]"},
      {"a\r\nb\r\n", "a \n b \n"},
      {"x // c \\\n still comment\ny", "x \n y \n"},
      {"a/* 1\n2 */b", "a b \n"},
      {"last", "last \n"},           // a missing final newline is added
  };
  for (const Case &c : cases) {
    std::string got;
    for (const preqtest::Tok &t : scanned(c.text)) got += (got.empty() ? "" : " ") + t.text;
    if (std::string(c.want).find('\n') == std::string::npos) got = got.substr(0, got.rfind(" \n"));
    EXPECT_EQ(got, c.want) << c.text;
  }
  EXPECT_EQ(preqtest::numbers(), std::vector<int>{});
  scanned("ab\\  \ncd");
  EXPECT_EQ(preqtest::numbers(), std::vector<int>{1342});
}

TEST(PreqScan, TheLineCountFollowsNewlinesSplicesAndComments) {
  preqtest::start("a\nb\\\nc /* x\ny */ d\ne\n");
  // "bc" is one name over the splice; it is read on line 3.
  PPToken t;
  std::vector<std::pair<std::string, uint32_t>> got;
  for (int k; (k = scan_token(&t)) != TK_EOF;)
    if (k != TK_NL) got.push_back({std::string(t.tk_text, t.tk_len), gLine});
  std::vector<std::pair<std::string, uint32_t>> want = {{"a", 1}, {"bc", 3}, {"d", 4}, {"e", 5}};
  EXPECT_EQ(got, want);
}

TEST(PreqScan, TokenizingATextOnItsOwn) {
  preqtest::start("");
  uint32_t n;
  PPToken *t = scan_tokenizeText("x+=1", 4, &n);
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(std::string(t[1].tk_text, t[1].tk_len), "+=");
  EXPECT_EQ(t[2].tk_kind, TK_NUMBER);
}

}  // namespace
