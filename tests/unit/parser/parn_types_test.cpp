// Types and sizes, type equality and compatibility, English descriptions,
// constant folding with the types' widths, and the format-string scanner.
#include <gtest/gtest.h>

#include "format.h"
#include "parntest.h"

using parntest::numbers;
using parntest::parse;
using parntest::sym;

namespace {

// An unknown name gives 9999, a size no case expects, so a failed parse shows as a mismatch and
// not a null dereference.
uint64_t sizeOf(const char *decl, const char *name, const std::vector<std::string> &options = {}) {
  parse(decl, options);
  ParseSymbol *s = sym(name);
  return s ? typeSize(&s->sy_type) : 9999;
}

// By default int and pointers take 2 bytes and long takes 4, and the structs here get no padding:
// int a[3][4] is 3 * 4 * 2 = 24, and a char beside a long is 1 + 4 = 5. The third number after -Z
// is the size of int, so -Z1,1,4,4 makes int a[2] 8 bytes.
TEST(ParnTypes, Sizes) {
  struct Case {
    const char *decl;
    const char *name;
    std::vector<std::string> options;
    uint64_t size;
  } cases[] = {
    {"int a[3][4];", "a", {}, 24},
    {"char *p[5];", "p", {}, 10},
    {"struct s { char c; long l; } x;", "x", {}, 5},
    {"union u { char c; long l; } x;", "x", {}, 4},
    {"long long x;", "x", {}, 4},
    {"long long x;", "x", {"--longlong=1"}, 8},
    {"long long x;", "x", {"-Z1,2,2,8", "-O"}, 16 > 8 ? 8 : 16},
    {"struct n { int v; struct n *next; int w; } x;", "x", {}, 6},
    {"int (*f)[5];", "f", {}, 2},
    {"enum e { A } x;", "x", {}, 2},
    {"int a[2];", "a", {"-Z1,1,4,4"}, 8},
    {"char *p;", "p", {"-Z1,2,2,4,8,2,4,8,1,P3"}, 3},
    {"short long x;", "x", {"-J", "-Z1,2,2,3"}, 3},
    {"struct { int a : 3; char b; } x;", "x", {"-W-9"}, 3},
  };
  for (const Case &c : cases) EXPECT_EQ(sizeOf(c.decl, c.name, c.options), c.size) << c.decl;
}

TEST(ParnTypes, SizeListErrors) {
  for (const char *bad : {"-Z0", "-Z1,,2", "-Z9", "-Z1,2,", "-Z1,2,2,4,8,2,4,8,1,P5", "-Z1,2,P0", "-Z1,2,3,4,5,6,7,8,1,2,3"}) {
    parse("", {bad});
    EXPECT_EQ(numbers(), std::vector<int>{210}) << bad;
    // A rejected list must leave the first row at 1. Only -Z0 and -Z9 can show a breach, as the
    // other lists begin with 1 themselves.
    EXPECT_EQ(gSizeTab[0].sz_size, 1u) << bad;
  }
  parse("", {"-Z2"});
  EXPECT_EQ(gSizeTab[0].sz_size, 2u);
  EXPECT_EQ(gSizeTab[0].sz_max, 0x7FFF);
  // The table is global and outlives this test, so the row changed by -Z2 is put back for later
  // tests.
  gSizeTab[0].sz_size = 1;
  gSizeTab[0].sz_max = 0x7F;
}

// Structs are told apart by tag even when their members match, while the two enums compare equal
// and a typedef equals the type it names. For pointer_assignable the target comes first: adding
// const is allowed, dropping it is not.
TEST(ParnTypes, EqualityAndCompatibility) {
  parse("int f(); int g(void); int h(int); int k(); enum a { A } ea; enum b { B } eb;"
        "struct s { int m; } sa; struct t { int m; } sb; char *pc; const char *pcc; int (*fp)(int);"
        "typedef int *IP; IP ip; int *pi;");
  EXPECT_TRUE(types_equal(&sym("f")->sy_type, &sym("g")->sy_type, 1));
  EXPECT_FALSE(types_equal(&sym("h")->sy_type, &sym("g")->sy_type, 0));
  EXPECT_TRUE(types_equal(&sym("f")->sy_type, &sym("k")->sy_type, 0));
  EXPECT_TRUE(types_equal(&sym("ea")->sy_type, &sym("eb")->sy_type, 1));
  EXPECT_FALSE(types_equal(&sym("sa")->sy_type, &sym("sb")->sy_type, 0));
  EXPECT_TRUE(types_equal(&sym("ip")->sy_type, &sym("pi")->sy_type, 1));
  EXPECT_TRUE(pointer_assignable(&sym("pcc")->sy_type, &sym("pc")->sy_type));
  EXPECT_FALSE(pointer_assignable(&sym("pc")->sy_type, &sym("pcc")->sy_type));
  EXPECT_TRUE(is_function(pointed_function(&sym("fp")->sy_type)));
  EXPECT_TRUE(numbers().empty());
}

std::string describe(const char *decl, const char *name) {
  parse(decl);
  char *buf = nullptr;
  size_t len = 0;
  // open_memstream guarantees buf and len only after a flush or close, so the text is copied after
  // fclose; buf must then be freed here.
  FILE *fp = open_memstream(&buf, &len);
  type_setDescribeStream(fp);
  describe_type(&sym(name)->sy_type);
  type_setDescribeStream(nullptr);
  fclose(fp);
  std::string out(buf, len);
  free(buf);
  return out;
}

TEST(ParnTypes, Descriptions) {
  EXPECT_EQ(describe("int (*p)[5];", "p"), "pointer to array[5] of int");
  EXPECT_EQ(describe("char f(void);", "f"), "function with no arguments returning char");
  EXPECT_EQ(describe("unsigned long *g(int, char *);", "g"),
            "function with arguments(int, pointer to char) returning pointer to unsigned long");
  EXPECT_EQ(describe("const volatile struct q { int a; } *x;", "x"), "pointer to const volatile struct q");
}

TEST(ParnTypes, TypeCodes) {
  parse("char const *a; int *const b; unsigned (*f)(void); int m[3]; void (*g(int))(void);"
        "struct s { int x; } st; enum e { E0 } en; _Bool bo;", {"--bool=1"});
  // Codes run from the outermost level inwards, with C before the level it qualifies: a pointer to
  // const char is *Cc, a const pointer to int is C*i.
  EXPECT_STREQ(type_code(&sym("a")->sy_type, 0, 1, 0), "*Cc");
  EXPECT_STREQ(type_code(&sym("b")->sy_type, 0, 1, 0), "C*i");
  EXPECT_STREQ(type_code(&sym("m")->sy_type, 0, 1, 0), "i");
  EXPECT_EQ(std::string(type_code(&sym("f")->sy_type, 0, 1, 0)).substr(0, 2), "*F");
  EXPECT_EQ(std::string(type_code(&sym("st")->sy_type, 0, 1, 0)), "S" + std::to_string(sym("s")->sy_tagnum));
  EXPECT_EQ(std::string(type_code(&sym("en")->sy_type, 0, 1, 0)), "E" + std::to_string(sym("e")->sy_tagnum));
  // The comparison above would also hold for a tag number of 0, so this checks that the enum tag
  // was numbered.
  EXPECT_NE(sym("e")->sy_tagnum, 0u);
  EXPECT_STREQ(type_code(&sym("bo")->sy_type, 0, 1, 0), "a");
  EXPECT_STREQ(type_code(&sym("m")->sy_type, 1, 0, 1), "i[3]");
}

// The writer's stream form of a type token and the interned text the other
// modules take come from one encoder: they agree for every kind of level.
std::string streamCode(const ParseType *t, int quote) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  write_type_code(t, quote, fp);
  fclose(fp);
  std::string out(buf, len);
  free(buf);
  return out;
}

TEST(ParnTypes, StreamAndInternedTypeCodesAgree) {
  parse("typedef int row[4]; typedef char *str; row *pr; str s; const volatile unsigned char **q;"
        "struct s { int x; } *ps; enum e { E0 } en; int (*f)(int, ...); row m[2]; long double ld;");
  for (const char *name : {"pr", "s", "q", "ps", "en", "f", "m", "ld"}) {
    const ParseType *t = &sym(name)->sy_type;
    // The quote is written first and also selects the form: a backtick matches type_code with 0,
    // 1, 0, an apostrophe matches 1, 0, 1.
    EXPECT_EQ(streamCode(t, '`'), std::string("`") + type_code(t, 0, 1, 0)) << name;
    EXPECT_EQ(streamCode(t, '\''), std::string("'") + type_code(t, 1, 0, 1)) << name;
  }
  // A variable and a struct tag are both called s; sym tries ordinary names first, so this is the
  // char * variable.
  EXPECT_STREQ(type_code(&sym("s")->sy_type, 0, 1, 0), "*c");
  EXPECT_STREQ(type_code(&sym("q")->sy_type, 0, 1, 0), "**CVuc");
}

// Plain char is signed with 8 bits, int has 16 and long 32. So 32767 + 1 wraps to -32768 while the
// (long) cast keeps 32768; 0xFFFF does not fit int and becomes unsigned, so adding 1 gives 0;
// (char)300 is 300 - 256 = 44.
TEST(ParnTypes, ConstantsFoldWithTheWidthsOfTheirTypes) {
  struct Case {
    const char *expr;
    int64_t value;
  } cases[] = {
    {"(unsigned char)0x1FF", 255},
    {"(signed char)0x1FF", -1},
    {"(unsigned)-1 > 0", 1},
    {"-1 < 0u", 0},
    {"0xFFFF + 1", 0},
    {"32767 + 1", -32768},
    {"(long)32767 + 1", 32768},
    {"-1 >> 1", -1},
    {"0xFFFFu >> 1", 0x7FFF},
    {"(unsigned)-2 / 2", 0x7FFF},
    {"-7 / 2", -3},
    {"1 / 0", 1},
    {"sizeof(long)", 4},
    {"sizeof(char) + sizeof(int)", 3},
    {"!0 + ~0", 0},
    {"3 && 0 || 2", 1},
    {"(char)300", 44},
    {"1 << 15", -32768},
    {"'\\377'", -1},
  };
  for (const Case &c : cases) {
    parse(std::string("enum { V = ") + c.expr + " };", {"-W-9"});
    ParseSymbol *v = sym("V");
    ASSERT_NE(v, nullptr) << c.expr;
    EXPECT_EQ(v->sy_value, c.value) << c.expr;
  }
  // The loop compares values only, where 1 / 0 folds to 1; this parse, without -W-9, checks that
  // the division also reports 743.
  parse("enum { V = 1 / 0 };");
  EXPECT_EQ(numbers(), std::vector<int>{743});
}

struct Scan {
  const char *format;
  std::vector<uint32_t> results;
  uint64_t features;
  std::vector<int> messages;
};

// A star yields a result of its own before its conversion, so %*d gives 8, 8, 0. Feature bits
// found before an error stay: %5-d returns 127 but keeps 0x8000 for its width.
TEST(ParnFormat, Scanner) {
  Scan cases[] = {
    {"%d %s\n", {8, 0x84, 0}, 0x80 | 0x40000, {}},
    {"%-08.3lx", {12, 0}, 0x8 | 0x4 | 0x8000 | 0x10000 | 0x10 | 0x400000, {}},
    {"%*d", {8, 8, 0}, 0x28000 | 0x80, {}},
    {"%.*f", {8, 20, 0}, 0x30000 | 0x2000, {}},
    {"%hhd", {4, 0}, 0x80, {}},
    {"%bd", {4, 0}, 0x2000000 | 0x80, {1299}},
    {"%hd %ld %lld %lu", {6, 12, 14, 13 - 1, 0}, 0x80 | 0x10 | 0x400, {}},
    {"%hld", {127}, 0, {974}},
    {"%lc", {8, 0}, 0x10 | 0x80000, {}},
    {"%hs", {127}, 0, {971}},
    {"%Lf", {127}, 0, {975}},
    {"%", {127}, 0, {969}},
    {"100%%", {0}, 0x100000, {}},
    {"%n %ln %p", {0x88, 0x8c, 33, 0}, 0x200 | 0x10 | 0x4000, {}},
    {"%E %G %e %g", {20, 20, 20, 20, 0}, 0x40 | 0x800 | 0x1000, {}},
    {"%X %o %c", {8, 8, 8, 0}, 0x200000 | 0x100 | 0x80000, {}},
    {"%5-d", {127}, 0x8000, {970}},
    {"%hf", {127}, 0, {971}},
    {"%hn", {127}, 0, {973}},
    {"%*5d", {8, 127}, 0x28000, {975}},
    {"% +#d", {8, 0}, 0x1 | 0x2 | 0x20 | 0x80, {}},
  };
  for (const Scan &c : cases) {
    parntest::start("");
    gFormatFeatures = 0;
    std::vector<uint32_t> got;
    uint32_t r = scan_format(c.format);
    for (;;) {
      got.push_back(r);
      // The limit ends a scan that never returns 0 or 127, so it fails the comparison below
      // instead of hanging the test.
      if (r == 0 || r == 127 || got.size() > 10) break;
      r = scan_format(nullptr);
    }
    EXPECT_EQ(got, c.results) << c.format;
    EXPECT_EQ(gFormatFeatures, c.features) << c.format;
    EXPECT_EQ(numbers(), c.messages) << c.format;
  }
  parntest::start("");
  EXPECT_EQ(scan_format("%"), 127u);
  EXPECT_EQ(scan_format(nullptr), 127u);  // no current scan after an error
}

}  // namespace

namespace {

// Calls of a function marked for printf checks, in an initialiser after its declaration.
void parseMore(const std::string &text) {
  // parntest::parse would set up fresh symbol tables and lose the marked function, so the text
  // goes straight to the lexer and the tables are kept.
  FILE *fp = tmpfile();
  fputs(text.c_str(), fp);
  rewind(fp);
  lex_setInput(fp, "t.c");
  parntest::gLines.clear();
  for (int t = next_token(); t != TOK_EOF; t = next_token()) {
    // The token was read only to test for the end; external_declaration needs it as the start of
    // the declaration.
    unget_token(t);
    external_declaration();
  }
  fclose(fp);
}

// Surplus arguments give 324 and missing ones 331; a lone % gives the scanner's 969 and then 325.
// With fmt there is no literal to scan, so the features follow the argument types: 1 and 2.0 set
// the same bits as %d and %f.
TEST(ParnFormat, PrintfCallsAgainstTheirFormat) {
  struct Case {
    const char *call;
    std::vector<int> messages;
    uint32_t features;
  } cases[] = {
    {"pf(\"%d %s\\n\", 1, \"x\")", {}, 0x800000 | 0x80 | 0x40000},
    {"pf(\"%c%u%5.2f\", 'a', 2u, 1.0)", {}, 0x800000 | 0x80000 | 0x400 | 0x2000 | 0x8000 | 0x10000},
    {"pf(\"%d\", 1, 2)", {324}, 0x800000 | 0x80},
    {"pf(\"%d %d\", 1)", {331}, 0x800000 | 0x80},
    {"pf(\"%ld\", 1)", {326}, 0x800000 | 0x80 | 0x10},
    {"pf(\"%lld\", 1)", {327}, 0x800000 | 0x80 | 0x10},
    {"pf(\"%d\", 1.0)", {328}, 0x800000 | 0x80},
    {"pf(\"%f\", 1)", {329}, 0x800000 | 0x2000},
    {"pf(\"%s\", 1)", {330}, 0x800000 | 0x40000},
    {"pf(\"%n\", \"x\")", {330}, 0x800000 | 0x200},
    {"pf(\"%\", 1)", {969, 325}, 0x800000},
    {"pf(fmt, 1, 2.0)", {}, 0x800000 | 0x80 | 0x2000},
  };
  for (const Case &c : cases) {
    parse("int pf(const char *, ...); char *fmt;", {"-W-9"});
    // The mark has to be set after the declaration creates the symbol and before the call is
    // parsed. Each case declares pf anew, so sy_features covers one call.
    sym("pf")->sy_printf = 1;
    parseMore(std::string("int r = ") + c.call + ";");
    EXPECT_EQ(numbers(), c.messages) << c.call;
    EXPECT_EQ(sym("pf")->sy_features, c.features) << c.call;
  }
}

}  // namespace
