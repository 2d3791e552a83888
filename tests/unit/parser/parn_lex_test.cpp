// The parser's lexer: line markers, tokens, constants and strings with their
// messages, directives and source comments.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "parntest.h"

using parntest::numbers;
using parntest::start;

namespace {

// Restarts the lexer on the text and drains it, so messages raised anywhere in the text are in
// numbers() afterwards. TOK_EOF is left out of the result, and gLexValue can no longer be used to
// check an earlier token's value.
std::vector<int> tokens(const std::string &text, const std::vector<std::string> &options = {}) {
  start(text, options);
  std::vector<int> out;
  for (int t = next_token(); t != TOK_EOF; t = next_token()) out.push_back(t);
  return out;
}

TEST(ParnLex, MarkersSetFileAndLine) {
  start("\n# 12 \"a.c\" 1 3\nx\n\n# 40\ny\n# 7 \"\"\nz\n# 2 \"<built-in>\"\nw\n");
  EXPECT_EQ(next_token(), TOK_IDENT);
  EXPECT_STREQ(gLexFile, "a.c");
  EXPECT_EQ(gLexLine, 12u);
  EXPECT_EQ(next_token(), TOK_IDENT);
  EXPECT_STREQ(gLexFile, "a.c");
  EXPECT_EQ(gLexLine, 40u);
  EXPECT_EQ(next_token(), TOK_IDENT);
  EXPECT_STREQ(gLexFile, "t.c");  // an empty name is the input's own
  EXPECT_EQ(next_token(), TOK_IDENT);
  EXPECT_STREQ(gLexFile, "");
  EXPECT_TRUE(numbers().empty());
}

TEST(ParnLex, MarkerNamesHaveTheirEscapesUndone) {
  // After the C++ escapes the lexer sees \\, \", \011 and \7 inside the name. They become a
  // backslash, a quote, a tab and a bell; the short octal form ends at the dot.
  start("# 3 \"dir\\\\a\\\"b\\011c\\7.c\" 2\nx\n");
  EXPECT_EQ(next_token(), TOK_IDENT);
  EXPECT_STREQ(gLexFile, "dir\\a\"b\tc\a.c");
  EXPECT_EQ(gLexLine, 3u);
}

TEST(ParnLex, OperatorsByLongestMatch) {
  // A compound assignment may have blanks before its "=", so "* =" is one token and "<<  ="
  // another. The same does not hold for "< =", which stays two tokens, nor for "* ==", where the
  // second "=" makes an equality operator.
  struct Case {
    const char *text;
    std::vector<int> want;
  } cases[] = {
    {"x * = 2", {TOK_IDENT, TOK_MUL_ASSIGN, TOK_ICONST}},
    {"x <<  = 2", {TOK_IDENT, TOK_SHL_ASSIGN, TOK_ICONST}},
    {"a < = b", {TOK_IDENT, TOK_LT, TOK_ASSIGN, TOK_IDENT}},
    {"a * == b", {TOK_IDENT, TOK_STAR, TOK_EQ, TOK_IDENT}},
    {"p->q.r", {TOK_IDENT, TOK_ARROW, TOK_IDENT, TOK_DOT, TOK_IDENT}},
    {"x-- >y", {TOK_IDENT, TOK_DEC, TOK_GT, TOK_IDENT}},
    {"a&&b||!c", {TOK_IDENT, TOK_ANDAND, TOK_IDENT, TOK_OROR, TOK_NOT, TOK_IDENT}},
    {"f(...)", {TOK_IDENT, TOK_LPAREN, TOK_ELLIPSIS, TOK_RPAREN}},
    {"@ 5", {TOK_AT, TOK_ICONST}},
    {"__at(5)", {TOK_AT, TOK_LPAREN, TOK_ICONST, TOK_RPAREN}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tokens(c.text), c.want) << c.text;
    EXPECT_TRUE(numbers().empty()) << c.text;
  }
  // Two dots still give an ellipsis token, together with message 227, so parsing can go on.
  EXPECT_EQ(tokens("f(..)"), (std::vector<int>{TOK_IDENT, TOK_LPAREN, TOK_ELLIPSIS, TOK_RPAREN}));
  EXPECT_EQ(numbers(), std::vector<int>{227});
}

TEST(ParnLex, Keywords) {
  // A keyword must match the whole word, so whilex is an identifier. Without -B, bit is one too.
  EXPECT_EQ(tokens("int static if sizeof whilex bit"),
            (std::vector<int>{TOK_TYPE, TOK_SCLASS, TOK_IF, TOK_SIZEOF, TOK_IDENT, TOK_IDENT}));
  EXPECT_EQ(tokens("bit __bit", {"-B"}), (std::vector<int>{TOK_TYPE, TOK_TYPE}));
  // Under -strict the bare spelling stays an identifier even though -B is given.
  EXPECT_EQ(tokens("bit", {"-B", "-strict"}), (std::vector<int>{TOK_IDENT}));
  EXPECT_EQ(tokens("_Bool sfr __builtin_unique_id"), (std::vector<int>{TOK_IDENT, TOK_IDENT, TOK_IDENT}));
  // The same kind of words become keywords once their options are present. Registering __sfr with
  // -Q also makes the plain sfr a TOK_SFR, and the two __builtin type words share one token.
  EXPECT_EQ(tokens("_Bool sfr __builtin_unique_id __builtin_bittype __builtin_ittype",
                   {"--bool=1", "-QS0,__sfr", "-RI"}),
            (std::vector<int>{TOK_TYPE, TOK_SFR, TOK_UNIQUE_ID, TOK_ITTYPE, TOK_ITTYPE}));
  EXPECT_EQ(tokens("const volatile near __near", {"-QNx_,near"}),
            (std::vector<int>{TOK_QUAL, TOK_QUAL, TOK_QUAL, TOK_QUAL}));
}

// Every keyword of the table lexes to its own row: its token, its sub-code,
// and the spelling messages give it.
TEST(ParnLex, KeywordTableRoundTrips) {
  // The rows are expanded from the lexer's own keyword list, so a keyword added there is tested
  // here without an edit. They are read with no extra options, which means a row that depends on
  // an option would fail.
  struct Row {
    const char *text;
    int tok;
    int sub;
  } rows[] = {
#define KEYWORD_ROW(text, tok, sub) {text, tok, sub},
    LEX_KEYWORDS(KEYWORD_ROW)
#undef KEYWORD_ROW
  };
  for (const Row &r : rows) {
    start(r.text);
    EXPECT_EQ(next_token(), r.tok) << r.text;
    // The sub-code is compared just for types and storage classes, where the lexer hands it over
    // in lv_type.
    if (r.tok == TOK_TYPE || r.tok == TOK_SCLASS) {
      EXPECT_EQ(gLexValue.lv_type, r.sub) << r.text;
    }
    EXPECT_STREQ(token_text(r.tok), r.text);
    EXPECT_EQ(next_token(), TOK_EOF) << r.text;
    EXPECT_TRUE(numbers().empty()) << r.text;
  }
}

// The text of every punctuator and operator token lexes back to that token,
// and no two tokens share a text.
TEST(ParnLex, TokenTextsLexBackToTheirTokens) {
  struct Row {
    int tok;
    const char *text;
  } rows[] = {
#define TOKEN_ROW(name, code, text) {name, text},
    LEX_TOKENS(TOKEN_ROW)
#undef TOKEN_ROW
  };
  std::set<std::string> seen;
  for (const Row &r : rows) {
    // insert reports false in second when the text is already in the set, which is how a duplicate
    // shows up.
    EXPECT_TRUE(seen.insert(r.text).second) << r.text;
    // Texts that begin like a word are checked for uniqueness and then skipped, since they need
    // not lex back as punctuation. The cast matters because isalpha is undefined for negative char
    // values.
    if (isalpha((unsigned char)r.text[0]) || r.text[0] == '_') continue;
    std::vector<int> got = tokens(r.text);
    EXPECT_EQ(got, std::vector<int>{r.tok}) << r.text;
    EXPECT_STREQ(token_text(r.tok), r.text);
  }
}

TEST(ParnLex, IntegerConstantsTakeTheFirstTypeThatHolds) {
  // With a 16-bit int, a decimal constant without a suffix skips the unsigned types: 32768 becomes
  // long, while 0x8000 has the same value and becomes unsigned int. A U suffix keeps to unsigned
  // types, so 70000U is unsigned long. The character '\377' is sign-extended from 8 bits to -1.
  struct Case {
    const char *text;
    int64_t value;
    int type;
  } cases[] = {
    {"32767", 32767, TY_INT},      {"32768", 32768, TY_LONG},     {"0x7FFF", 0x7FFF, TY_INT},
    {"0x8000", 0x8000, TY_UINT},   {"0xFFFF", 0xFFFF, TY_UINT},   {"0x10000", 0x10000, TY_LONG},
    {"0xFFFFFFFF", 0xFFFFFFFFll, TY_ULONG}, {"40000u", 40000, TY_UINT}, {"70000U", 70000, TY_ULONG},
    {"1L", 1, TY_LONG},            {"017", 15, TY_INT},           {"0b101", 5, TY_INT},
    {"5lu", 5, TY_ULONG},          {"'\\377'", -1, TY_INT},       {"'\\n'", 10, TY_INT},
    {"'\\x41'", 0x41, TY_INT},     {"'a'", 'a', TY_INT},
  };
  for (const Case &c : cases) {
    start(c.text);
    EXPECT_EQ(next_token(), TOK_ICONST) << c.text;
    EXPECT_EQ(gLexValue.lv_int, c.value) << c.text;
    EXPECT_EQ(gLexValue.lv_type, c.type) << c.text;
    EXPECT_TRUE(numbers().empty()) << c.text;
  }
  // With -U the same character constant is zero-extended to 255 and has an unsigned type.
  start("'\\377'", {"-U"});
  next_token();
  EXPECT_EQ(gLexValue.lv_int, 255);
  EXPECT_EQ(gLexValue.lv_type, TY_UINT);
}

TEST(ParnLex, LongLongNeedsSixtyFourBitIntegers) {
  // 3000000000 is above 2147483647, the top of a 32-bit long, so it needs long long. The first
  // line holds two such constants but gives one message; 5LL on the next line gives the second.
  // With -O neither is reported.
  start("3000000000 1LL\n5LL");
  EXPECT_EQ(next_token(), TOK_ICONST);
  EXPECT_EQ(gLexValue.lv_type, TY_LLONG);
  next_token();
  next_token();
  EXPECT_EQ(numbers(), (std::vector<int>{1516, 1516}));  // once per line
  start("3000000000 1LL", {"-O"});
  next_token();
  next_token();
  EXPECT_TRUE(numbers().empty());
}

TEST(ParnLex, NumberAndCharacterMessages) {
  // A prefix without digits, an exponent without digits and an octal constant with an 8 each have
  // their message. "08.5" passes because the point makes it a floating constant, where the leading
  // zero means nothing.
  struct Case {
    const char *text;
    std::vector<int> want;
  } cases[] = {
    {"0x;", {221}},    {"0b;", {222}},  {"08", {223}},   {"0b102", {223}}, {"1.0e;", {220}},
    {"1e+;", {220}},   {"1f", {1499}},  {"'';", {225}},  {"'ab';", {226}}, {"'a\n", {311}},
    {"x $ y", {228}},  {"08.5 1.5f .5", {}},
  };
  for (const Case &c : cases) {
    tokens(c.text);
    EXPECT_EQ(numbers(), c.want) << c.text;
  }
  // Floating constants keep their spelling in lv_text instead of a converted value, and the f
  // suffix is dropped from it: "1.5f" leaves "1.5" with type float.
  start("1.5f 2.0 .5e3");
  EXPECT_EQ(next_token(), TOK_FCONST);
  EXPECT_EQ(gLexValue.lv_type, TY_FLOAT);
  EXPECT_STREQ(gLexValue.lv_text, "1.5");
  EXPECT_EQ(next_token(), TOK_FCONST);
  EXPECT_EQ(gLexValue.lv_type, TY_DOUBLE);
  EXPECT_EQ(next_token(), TOK_FCONST);
  EXPECT_STREQ(gLexValue.lv_text, ".5e3");
}

TEST(ParnLex, StringsJoinAndKeepTheirBytes) {
  // Two strings on one line join without a message, even at this warning level.
  start("\"ab\" \"cd\" ;", {"-W-9"});
  EXPECT_EQ(next_token(), TOK_STRING);
  EXPECT_EQ(std::string(gLexValue.lv_text, gLexValue.lv_len), "abcd");
  EXPECT_EQ(next_token(), TOK_SEMI);
  EXPECT_TRUE(numbers().empty());

  // Joining also works across line ends and a line marker. Three pieces on three lines give a
  // single 336.
  start("\"ab\"\n\n# 7\n\"cd\"\n\"ef\"", {"-W-9"});
  EXPECT_EQ(next_token(), TOK_STRING);
  EXPECT_EQ(std::string(gLexValue.lv_text, gLexValue.lv_len), "abcdef");
  EXPECT_EQ(numbers(), std::vector<int>{336});

  // \101 is octal for A and \x42 hexadecimal for B. A backslash at the line end vanishes with the
  // newline, and the unknown escape \q leaves its letter.
  start("\"a\\tb\\101\\x42\\\nc\\q\"");
  next_token();
  EXPECT_EQ(std::string(gLexValue.lv_text, gLexValue.lv_len), "a\tbABcq");

  // The first line has three bytes above 127 and the second has one, which makes two messages, yet
  // all 4 bytes stay in the string.
  start("\"\xe9\xe9\" \"\xe9\"\n\"\x81\"");
  next_token();
  EXPECT_EQ(numbers(), (std::vector<int>{228, 228}));  // once per line
  EXPECT_EQ(gLexValue.lv_len, 4u);

  start("#pragma jis\n\"\x81\\\"", {});
  // With this flag on, the byte 0x81 takes the following backslash as its second half. Otherwise
  // that backslash would escape the closing quote and the string would not end there. The flag is
  // global, so it is cleared right after the read.
  gLexShiftJis = 1;
  next_token();
  gLexShiftJis = 0;
  EXPECT_EQ(std::string(gLexValue.lv_text, gLexValue.lv_len), "\x81\\");
  EXPECT_TRUE(numbers().empty());

  // A newline ends an unfinished string with message 311.
  tokens("\"abc\n");
  EXPECT_EQ(numbers(), std::vector<int>{311});
}

// Lines, strings and marker names longer than their buffers' first sizes
// grow and read whole: a line of 30,000 characters holding a string of
// 20,000 bytes with a zero byte among them, and a 500-byte file name.
TEST(ParnLex, LongLinesStringsAndMarkerNamesReadWhole) {
  std::string name(500, 'n');
  std::string body(10000, 'a');
  // The escape \0 is followed by b, which is no octal digit, so it yields one zero byte. The body
  // is then 10000 + 1 + 9999 = 20000 bytes.
  body += "\\0" + std::string(9999, 'b');
  std::string text = "# 9 \"" + name + "\"\n" + std::string(10000, ' ') + "\"" + body + "\" ;";
  start(text, {"-W-9"});
  EXPECT_EQ(next_token(), TOK_STRING);
  std::string want = std::string(10000, 'a') + std::string(1, '\0') + std::string(9999, 'b');
  // The length has to be passed, because a plain C string comparison would stop at the zero byte
  // in the middle.
  EXPECT_EQ(std::string(gLexValue.lv_text, gLexValue.lv_len), want);
  EXPECT_EQ(gLexFile, name);
  EXPECT_EQ(gLexLine, 9u);
  EXPECT_EQ(next_token(), TOK_SEMI);
  EXPECT_EQ(next_token(), TOK_EOF);
}

TEST(ParnLex, SignificantLength) {
  // The three names agree in their first 31 characters and so share one symbol. Just one 1390 is
  // expected for all of them.
  std::string a(31, 'a');
  start(a + "x " + a + "y " + a + "z", {"-N31"});
  next_token();
  ParseSymbol *first = gLexValue.lv_sym;
  next_token();
  EXPECT_EQ(gLexValue.lv_sym, first);
  next_token();
  EXPECT_EQ(numbers(), std::vector<int>{1390});
  EXPECT_EQ(strlen(first->sy_name), 31u);

  // The length is held within 31 to 255: -N10 still keeps 31 characters and -N300 keeps 255.
  start(std::string(40, 'b'), {"-N10"});
  next_token();
  EXPECT_EQ(strlen(gLexValue.lv_sym->sy_name), 31u);
  start(std::string(300, 'c'), {"-N300"});
  next_token();
  EXPECT_EQ(strlen(gLexValue.lv_sym->sy_name), 255u);
}

std::vector<std::string> gPragmas;
std::vector<std::string> gAsm;
void pragmaSink(const char *t) { gPragmas.push_back(t); }
void asmSink(const char *t) { gAsm.push_back(t); }

TEST(ParnLex, DirectiveLines) {
  // The hooks are globals, so the old ones are saved here and put back at the end; otherwise later
  // tests would still feed these sinks. The checks in between are EXPECT forms, which do not
  // return early and skip that.
  LexPragmaHandler savedP = gLexPragmaHandler;
  LexAsmHandler savedA = gLexAsmHandler;
  gLexPragmaHandler = pragmaSink;
  gLexAsmHandler = asmSink;
  gPragmas.clear();
  gAsm.clear();
  std::vector<int> toks = tokens("#pragma regarg jis\n#pragma\nx\n#asm rest\n movlw 1\n\tnop\n  #endasm  x\n#line 5\n"
                                 "_Pragma(\"inline f\") y\n#define Z 1\n");
  EXPECT_EQ(toks, (std::vector<int>{TOK_IDENT, TOK_IDENT}));
  EXPECT_EQ(gPragmas, (std::vector<std::string>{"regarg jis", "", "inline f"}));
  EXPECT_EQ(gAsm, (std::vector<std::string>{" movlw 1", "\tnop"}));
  EXPECT_EQ(numbers(), (std::vector<int>{224, 224}));
  gLexPragmaHandler = savedP;
  gLexAsmHandler = savedA;
}

std::vector<std::string> gAttributes;
std::vector<std::string> gSections;
void attributeSink(const char *name) { gAttributes.push_back(name); }
void sectionSink(const char *name) { gSections.push_back(name); }

// Attribute and section names reach the modules only through the hooks; an
// invalid section name is reported and not handed on.
TEST(ParnLex, AttributesAndSectionsGoThroughTheHooks) {
  LexAttributeHandler savedA = gLexAttributeHandler;
  LexSectionHandler savedS = gLexSectionHandler;
  gLexAttributeHandler = attributeSink;
  gLexSectionHandler = sectionSink;
  gAttributes.clear();
  gSections.clear();
  // A section name that is refused still yields its TOK_SECTION, so the token stream is the same
  // either way. Without a parenthesis after it, __interrupt is a qualifier.
  std::vector<int> toks = tokens("__attribute__((a, b)) __section(\"s1\") __section(\"1x\") __interrupt x");
  EXPECT_EQ(toks, (std::vector<int>{TOK_ATTRIBUTE, TOK_SECTION, TOK_SECTION, TOK_QUAL, TOK_IDENT}));
  EXPECT_EQ(gAttributes, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(gSections, std::vector<std::string>{"s1"});
  EXPECT_EQ(numbers(), std::vector<int>{1432});
  gAttributes.clear();
  // The parenthesis turns __interrupt into an attribute, and its own name goes to the hook.
  EXPECT_EQ(tokens("__interrupt(1)"), (std::vector<int>{TOK_ATTRIBUTE, TOK_LPAREN, TOK_ICONST, TOK_RPAREN}));
  EXPECT_EQ(gAttributes, std::vector<std::string>{"__interrupt"});
  gLexAttributeHandler = savedA;
  gLexSectionHandler = savedS;
}

TEST(ParnLex, BuiltinWordMessages) {
  // A bad __section name does not disturb the good one after it, which adds no message. "a @ b" is
  // reported in the qcl mode alone, hence the same text with and without the option.
  struct Case {
    const char *text;
    std::vector<std::string> options;
    std::vector<int> want;
  } cases[] = {
    {"_Pragma x", {}, {317}},
    {"_Pragma(1)", {}, {318}},
    {"_Pragma(\"regarg\" x", {}, {194}},
    {"__attribute__ x", {}, {317}},
    {"__attribute__((1))", {}, {1323}},
    {"__section(\"1x\") __section(\"ok\")", {}, {1432}},
    {"__section(x)", {}, {318}},
    {"a @ b", {"--cmode=qcl"}, {2036}},
    {"a @ b", {}, {}},
  };
  for (const Case &c : cases) {
    tokens(c.text, c.options);
    EXPECT_EQ(numbers(), c.want) << c.text;
  }
}

TEST(ParnLexDeathTest, EndOfFileInAsm) {
  // End of input inside #asm ends the process, so the call runs in a child. The empty pattern
  // accepts any output.
  EXPECT_EXIT(tokens("#asm\n nop\n"), testing::ExitedWithCode(1), "");
}

TEST(ParnLex, SourceComments) {
  start("int a;\n\n#pragma x\nint b;\n# 9 \"sub/f.c\"\nchar c;\n", {"-S"});
  while (next_token() != TOK_EOF) {
  }
  char *buf = nullptr;
  size_t len = 0;
  FILE *fp = open_memstream(&buf, &len);
  gLexLine = 100;
  emit_source_comment(fp);
  fclose(fp);
  // The buffer of open_memstream is complete after the fclose above, and the caller has to free
  // it.
  EXPECT_STREQ(buf, "[; ;t.c: 1: int a;\n[; ;t.c: 4: int b;\n[; ;f.c: 9: char c;\n");
  free(buf);
}

TEST(ParnLex, PushBackKeepsTheValue) {
  start("abc 12");
  EXPECT_EQ(next_token(), TOK_IDENT);
  ParseSymbol *s = gLexValue.lv_sym;
  // Just the token code is passed back; the value stays in gLexValue. A token must therefore be
  // pushed back before another one is read over it.
  unget_token(TOK_IDENT);
  EXPECT_EQ(next_token(), TOK_IDENT);
  EXPECT_EQ(gLexValue.lv_sym, s);
  EXPECT_EQ(peek_token(), TOK_ICONST);
  EXPECT_EQ(next_token(), TOK_ICONST);
  EXPECT_EQ(gLexValue.lv_int, 12);
}

}  // namespace
