// The scanner: number notations and their radix rules, temporary-label
// references, floating literals, operators, words that are keywords only
// on some devices or in some states, lines read from a file, and the
// listing flag around macro expansions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include <string>

#include "astarget.h"
#include "astest.h"
#include "parser.h"

using astest::numbers;

namespace {

// Scans text as a one-file input on the device.
void input(const std::string &text, const char *device = "NYX14ZQ01") {
  astest::start(device);
  gLex.fsrKeywords = dev_isEMidrange();
  char path[] = "/tmp/aslexXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  ASSERT_TRUE(scan_include(path));
  unlink(path);
}

struct Tok {
  int t;
  int64_t num;
};

Tok scan() {
  int t = yylex();
  return {t, gLex.yylval.num};
}

}  // namespace

TEST(AsLex, NumberNotations) {
  struct Case {
    const char *text;
    int token;
    int64_t value;
  } cases[] = {
      {"0FFh", T_NUMBER, 255}, {"1Fh", T_NUMBER, 31},   {"$1F", T_NUMBER, 31},     {"%101", T_NUMBER, 5},
      {"@17", T_NUMBER, 15},   {"17Q", T_NUMBER, 15},   {"17o", T_NUMBER, 15},     {"101B", T_NUMBER, 5},
      {"0b101", T_NUMBER, 5},  {"0x1e5", T_NUMBER, 485}, {"12EF", T_NUMBER, 0},    {"19", T_NUMBER, 19},
      {"1b", T_BACKLABEL, 1},  {"1f", T_FWDLABEL, 1},   {"0b", T_BACKLABEL, 0},    {"11b", T_BACKLABEL, 11},
      {"1.5", T_FLOAT, 0},     {"2e3", T_FLOAT, 0},     {"2e-3", T_FLOAT, 0},      {"0X10", T_NUMBER, 16},
      {"0xffh", T_NUMBER, 255}, {"0X1FH", T_NUMBER, 31},
      // A hexadecimal number that starts 0B, as byte values are printed.
      {"0B1h", T_NUMBER, 0xB1}, {"0B0h", T_NUMBER, 0xB0}, {"0b10H", T_NUMBER, 0xB10},
  };
  for (const Case &c : cases) {
    input(std::string(c.text) + "\n");
    Tok t = scan();
    EXPECT_EQ(t.t, c.token) << c.text;
    if (c.token != T_FLOAT) {
      EXPECT_EQ(t.num, c.value) << c.text;
    }
    EXPECT_EQ(scan().t, T_EOL) << c.text;
  }
  input("FFh\n");
  EXPECT_EQ(scan().t, T_IDENT);
  EXPECT_TRUE(numbers().empty());
}

TEST(AsLex, RadixAndHashPrefix) {
  input("19 #19 19\n19\n");
  gLex.radix = 8;
  EXPECT_EQ(scan().num, 0);
  EXPECT_EQ(scan().t, T_HASH);
  EXPECT_EQ(scan().num, 19);
  EXPECT_EQ(scan().num, 19);  // the rest of the line is decimal
  EXPECT_EQ(scan().t, T_EOL);
  EXPECT_EQ(scan().num, 0);   // radix 8 again
  EXPECT_EQ(gLex.radix, 8);
}

TEST(AsLex, OperatorsAndWords) {
  input("a<>b a<<2 a=b <= >= >> & | ^ ~ ++ -- and mod eq _movwf MOVWF fsr0 'x' \"ab\" ; rest\n");
  struct Want {
    int t;
    int64_t num;
  } want[] = {{T_IDENT, -1}, {T_RELOP, EOP_NE}, {T_IDENT, -1}, {T_IDENT, -1}, {T_SHIFT, EOP_SHL}, {T_NUMBER, 2},
              {T_IDENT, -1}, {T_EQUALS, -1},    {T_IDENT, -1}, {T_RELOP, EOP_LE}, {T_RELOP, EOP_GE},
              {T_SHIFT, EOP_SHR}, {T_AND, EOP_AND}, {T_OR, EOP_OR}, {T_OR, EOP_XOR}, {T_NOT, EOP_NOT},
              {T_INC, -1}, {T_DEC, -1}, {T_AND, 1}, {T_DIV, 10}, {T_RELOP, 3}, {T_IDENT, -1}, {TK_MOVWF, 1},
              {T_IDENT, -1}, {T_STRING, -1}, {T_STRING, -1}, {T_COMMENT, -1}};
  for (const Want &w : want) {
    Tok t = scan();
    EXPECT_EQ(t.t, w.t);
    if (w.num >= 0) {
      EXPECT_EQ(t.num, w.num) << w.t;
    }
  }
  EXPECT_TRUE(numbers().empty());

  // fsr0 is a keyword on the enhanced cores only.
  input("fsr0\n", "NYX16ZQ01");
  EXPECT_EQ(scan().t, TK_FSR);
  // A backspace between tokens is a lexical error; scanning goes on.
  input("nop \b nop\n");
  EXPECT_EQ(scan().t, TK_NOOPER);
  EXPECT_EQ(scan().t, TK_NOOPER);
  EXPECT_EQ(numbers(), std::vector<int>({844}));
}

TEST(AsLex, LinesAndPositions) {
  input("a\r\nb\n\"open\nc");
  EXPECT_EQ(scan().t, T_IDENT);
  EXPECT_EQ(gLex.asmLine, 1u);
  EXPECT_EQ(scan().t, T_EOL);  // the carriage return before the newline is dropped
  EXPECT_EQ(scan().t, T_IDENT);
  EXPECT_EQ(scan().t, T_EOL);
  EXPECT_EQ(scan().t, T_STRING);
  EXPECT_STREQ(gLex.yylval.str, "open");
  EXPECT_EQ(scan().t, T_EOL);
  alert_setWarnLevel(-1);
  EXPECT_EQ(scan().t, T_IDENT);  // a last line without a newline gets one
  EXPECT_EQ(gLex.asmLine, 4u);
  EXPECT_EQ(scan().t, T_EOL);
  EXPECT_EQ(scan().t, T_EOF);
  EXPECT_EQ(numbers(), std::vector<int>({968, 337}));
}

TEST(AsLex, CarriageReturnAndLongWords) {
  // A carriage return between tokens is a lexical error, not white space.
  input("nop \r nop\n");
  EXPECT_EQ(scan().t, TK_NOOPER);
  EXPECT_EQ(scan().t, TK_NOOPER);
  EXPECT_EQ(numbers(), std::vector<int>({844}));

  // A word, string or number past the word buffer is cut after one 829
  // and consumed whole: the next token follows it.
  const char *kinds[] = {"w", "\"s", "1"};
  for (const char *k : kinds) {
    std::string text = std::string(k) + std::string(2000, k[0] == '"' ? 'x' : k[0]);
    if (k[0] == '"') text += '"';
    input(text + " ,\n");
    int t = scan().t;
    EXPECT_NE(t, T_COMMA) << k;
    EXPECT_EQ(strlen(gLex.word), (size_t)LEX_WORD_MAX) << k;
    EXPECT_EQ(scan().t, T_COMMA) << k;
    EXPECT_EQ(numbers(), std::vector<int>({829})) << k;
  }
}

TEST(AsLex, ListingAroundExpansions) {
  // Expansions are listed only under EXPAND (or -I); either way the lines
  // after a block of three repetitions are listed again.  The REPT line
  // itself leaves a marker node, listed either way.
  for (int expand : {0, 1}) {
    input("nop\nrept 3\nnop\nendm\nclrw\n");
    parse_reset();
    gLex.listing = 1;
    gLex.listExpansions = expand;
    yyparse();
    std::vector<int> listed;
    for (OpNode *n = list_first(gSym.current->s_psect.p_node); n != nullptr; n = op_nextReal(n))
      listed.push_back(!(n->op_flags & OP_NOLIST));
    EXPECT_EQ(listed, expand ? std::vector<int>({1, 1, 1, 1, 1, 1}) : std::vector<int>({1, 1, 0, 0, 0, 1})) << expand;
    EXPECT_EQ(gLex.listing, 1) << expand;
  }
}
