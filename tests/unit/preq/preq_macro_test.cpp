// The preprocessor's macro table and expansion: seams between tokens of
// different places, painted names, argument expansion around # and ##,
// redefinition, bodies stored from a plain line, the dump order, the line
// loop's blanks at seams, and texts long enough to outgrow the first block
// of every growable array.
#include <gtest/gtest.h>

#include "preqtest.h"

using preqtest::expanded;
using preqtest::preprocess;
using preqtest::spellings;

namespace {

TEST(PreqMacro, SeamsMarkTokensFromDifferentPlaces) {
  preprocess("#define SEAM_NEG(x) -x\n#define SEAM_ID(x) x\n#define SEAM_B a-b\n#define SEAM_C(a,b) a##b\n");
  struct Case {
    const char *text;
    const char *want;
    std::vector<bool> seam;  // per token after the first
  } cases[] = {
      {"SEAM_NEG(-1)", "- - 1", {true, false}},
      {"SEAM_ID(x)y", "x y", {true}},
      {"SEAM_B", "a - b", {false, false}},
      {"q SEAM_C(-,>)z", "q -> z", {true, true}},
      {"SEAM_C(,)+SEAM_C(+,)", "+ +", {true}},
  };
  for (const Case &c : cases) {
    std::vector<preqtest::Tok> t = expanded(c.text);
    EXPECT_EQ(spellings(t), c.want) << c.text;
    ASSERT_EQ(t.size(), c.seam.size() + 1) << c.text;
    for (size_t i = 0; i < c.seam.size(); i++)
      EXPECT_EQ((t[i + 1].flags & TF_SEAM) != 0, c.seam[i]) << c.text << " token " << i + 1;
  }
}

TEST(PreqMacro, BlanksAtSeamsOnlyWhereTokensWouldMerge) {
  std::string out = preprocess(
      "#define LL_NEG(x) -x\n#define LL_ID(x) x\n#define LL_H(a,b) a b\n#define LL_C(a,b) a##b\n"
      "LL_NEG(-1) LL_ID(L)\"a\" LL_ID(x)LL_ID(1) LL_ID(1)LL_ID(.2) LL_ID(/)LL_C(,*) LL_ID(+)LL_ID(=)\n"
      "LL_ID(a)LL_ID(+) LL_ID(x)-LL_ID(y) LL_ID(()LL_ID())\n");
  EXPECT_EQ(out, "\n\n\n\n- -1 L \"a\" x 1 1 .2 / * + =\na+ x-y ()\n");
}

TEST(PreqMacro, RescanPaintingAndArguments) {
  struct Case {
    const char *text;
    const char *want;
  } cases[] = {
      {"#define PA_X PA_X+1\nPA_X\n", "PA_X+1"},
      {"#define PA_F(a) a\nPA_F(PA_F(1))\n", "1"},
      {"#define PA_S(x) #x\n#define PA_XS(x) PA_S(x)\n#define PA_V 42\nPA_S(PA_V) PA_XS(PA_V)\n", "\"PA_V\" \"42\""},
      {"#define PA_C(a,b) a##b\n#define PA_W w\nPA_C(PA_W,1)\n", "PA_W1"},
      {"#define PA_G(x) x\nPA_G\n(2)\n", "2"},
      {"#define PA_T(a,b) <a|b>\nPA_T(1,) PA_T(,2)\n", "<1|> <|2>"},
  };
  for (const Case &c : cases) {
    std::string out = preprocess(c.text);
    std::string toks;
    size_t p = 0;
    // The last non-empty line holds the result (markers start with "#").
    for (size_t q; (q = out.find('\n', p)) != std::string::npos; p = q + 1)
      if (q > p && out[p] != '#') toks = out.substr(p, q - p);
    EXPECT_EQ(toks, c.want) << c.text;
  }
  std::vector<preqtest::Tok> t = expanded("PA_X");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(t[0].flags & TF_NOEXPAND);
}

TEST(PreqMacro, RedefinitionWarnsOnlyWhenTheBodyDiffers) {
  preprocess("#define RD_A 1 + 2\n#define RD_A 1 + 2\n");
  EXPECT_EQ(preqtest::numbers(), std::vector<int>{});
  preprocess("#define RD_A 1+2\n");
  EXPECT_EQ(preqtest::numbers(), std::vector<int>{111});
  EXPECT_TRUE(macro_remove("RD_A"));
  EXPECT_FALSE(macro_remove("RD_A"));
}

// A body of names and numbers alone is stored from one pass over its line;
// the same body with a comment after it goes through the token loop.  Both
// must store the same codes and tokens (a difference would be warning 111).
TEST(PreqMacro, PlainBodiesAsTheTokenLoopStoresThem) {
  const char *bodies[] = {
      "",       " 1",          " \tPL_A  B9\t 0 ", " PL_SELF x PL_SELF", " $d _u 08",
      " 3u 9a", " 1.5 0x1F",   " a+b",            " " "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij 7",
  };
  for (const char *b : bodies) {
    std::string plain = std::string("#define PL_SELF") + b + "\n";
    preprocess(plain);
    MacroDef *m = macro_lookup("PL_SELF");
    ASSERT_NE(m, nullptr) << b;
    std::vector<uint32_t> code(m->md_body, m->md_body + m->md_bodyLen);
    std::vector<std::string> texts;
    std::vector<int> kinds, flags;
    for (uint32_t i = 0; i < m->md_ntoks; i++) {
      texts.push_back(std::string(m->md_toks[i].tk_text, m->md_toks[i].tk_len));
      kinds.push_back(m->md_toks[i].tk_kind);
      flags.push_back(m->md_toks[i].tk_flags);
    }
    preprocess(std::string("#define PL_SELF") + b + "/**/\n");
    EXPECT_EQ(preqtest::numbers(), std::vector<int>{}) << b;
    m = macro_lookup("PL_SELF");
    EXPECT_EQ(std::vector<uint32_t>(m->md_body, m->md_body + m->md_bodyLen), code) << b;
    ASSERT_EQ(m->md_ntoks, texts.size()) << b;
    for (uint32_t i = 0; i < m->md_ntoks; i++) {
      EXPECT_EQ(std::string(m->md_toks[i].tk_text, m->md_toks[i].tk_len), texts[i]) << b;
      EXPECT_EQ(m->md_toks[i].tk_kind, kinds[i]) << b;
      EXPECT_EQ(m->md_toks[i].tk_flags, flags[i]) << b;
    }
    EXPECT_TRUE(macro_remove("PL_SELF"));
  }
}

TEST(PreqMacro, OrderedByKeyChainKeyAndName) {
  // Keys: the character sum plus the length.  "ba" and "ab" share one.
  const char *names[] = {"OD_REG000010_BIT", "OD_REG000001_BIT", "OD_ba", "OD_ab", "OD_Z"};
  for (const char *n : names) macro_defineOption(n);
  uint32_t count;
  MacroDef **all = macro_ordered(&count);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < count; i++)
    if (strncmp(all[i]->md_name, "OD_", 3) == 0) got.push_back(all[i]->md_name);
  for (uint32_t i = 1; i < count; i++) {
    uint32_t a = all[i - 1]->md_key, b = all[i]->md_key;
    EXPECT_TRUE(a % MACRO_CHAINS < b % MACRO_CHAINS ||
                (a == b && strcmp(all[i - 1]->md_name, all[i]->md_name) < 0) ||
                (a % MACRO_CHAINS == b % MACRO_CHAINS && a < b))
        << all[i - 1]->md_name << " before " << all[i]->md_name;
  }
  free(all);
  std::vector<std::string> want = {"OD_Z", "OD_ab", "OD_ba", "OD_REG000001_BIT", "OD_REG000010_BIT"};
  EXPECT_EQ(got, want);
  for (const char *n : names) macro_remove(n);
}

// Arguments, bodies, stringized texts, literals and the blanks read while
// looking for a "(" that are longer than any first block: nothing is lost or
// reordered when the arrays move.
TEST(PreqMacro, TextsThatOutgrowTheFirstBlock) {
  std::string sum;
  for (int i = 0; i < 300; i++) sum += (i ? "+" : "") + std::to_string(i);
  std::string lit = "\"" + std::string(3000, 'a') + "\"";
  struct Case {
    std::string text, want;
  } cases[] = {
      {"#define OG_ID(x) x\nOG_ID(" + sum + ")\n", sum},
      {"#define OG_BODY " + sum + "\nOG_BODY\n", sum},
      {"#define OG_S(x) #x\nOG_S(" + sum + ")\n", "\"" + sum + "\""},
      {"#define OG_P(x) x\nOG_P" + std::string(200, ' ') + "y\n", "OG_P y"},
      {lit + "\n", lit},
  };
  for (const Case &c : cases) {
    std::string out = preprocess(c.text), last;
    size_t p = 0;
    for (size_t q; (q = out.find('\n', p)) != std::string::npos; p = q + 1)
      if (q > p && out[p] != '#') last = out.substr(p, q - p);
    EXPECT_EQ(last, c.want) << c.text.substr(0, 40);
    EXPECT_TRUE(preqtest::numbers().empty()) << c.text.substr(0, 40);
  }
  uint32_t n;
  preqtest::start("");
  PPToken *t = scan_tokenizeText(sum.data(), sum.size(), &n);
  ASSERT_EQ(n, 599u);
  EXPECT_EQ(std::string(t[598].tk_text, t[598].tk_len), "299");
  scan_arenaReset();
}

}  // namespace
