// Evaluation of #if, #elif and #assert expressions.
#include "ppexpr.h"

#include <cctype>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "macro.h"
#include "preq6.h"

// Set by fail and cleared at the start of each eval_if_expression. A failed evaluation returns 1,
// just as a true one does, so a caller must test this to tell the two apart.
int gIfError;

/* Rows in option order: char, short, int, 24-bit integer, long, float,
** double, function pointer. */
static SizeofEntry gSizes[] = {
    {0x1, 1, 8}, {0x10, 2, 8}, {0x2, 4, 8}, {0x400, 6, 8}, {0x20, 8, 8}, {0x4, 4, 8}, {0x8, 8, 8}, {0x200, 0, 8},
};
#define SIZE_ROWS 8

// One type keyword and its bit. sizeofOperator ORs the bits of all the words it reads, so word
// order and repetition do not matter: "long long" gives the same set as "long".
struct TypeWord {
  const char *tw_name;
  uint32_t tw_bit;
};
static const TypeWord kTypeWords[] = {
    {"char", 0x1},     {"int", 0x2},       {"float", 0x4},    {"double", 0x8},     {"short", 0x10},
    {"long", 0x20},    {"signed", 0x40},   {"unsigned", 0x80}, {"__int24", 0x400}, {"__uint24", 0x400},
};

// The values index kOps, so the enum and the table must change together. The table's rows 1, 2 and
// 23 have no enumerator, which is why OP_ADD starts at 3 and OP_PLUS is set to 24.
enum {
  OP_END = 0,
  OP_ADD = 3, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_SHL, OP_SHR, OP_AND, OP_OR, OP_XOR,
  OP_EQ, OP_NE, OP_LT, OP_LE, OP_GE, OP_GT, OP_LAND, OP_LOR, OP_QUEST, OP_COLON,
  OP_PLUS = 24, OP_NEG, OP_COMPL, OP_NOT, OP_LPAREN, OP_RPAREN, OP_NONE
};

struct OpInfo {
  const char *oi_name;
  uint8_t oi_level;
  uint8_t oi_follows;    /* comes after an operand */
};

// A higher level binds tighter. The low levels steer the reduce loop: "end" (0) reduces everything
// down to the "(none)" entry (2), while ")" (1) reduces down to a "(", which is stacked as 1.
static const OpInfo kOps[31] = {
    {"end", 0, 1},  {"val", 0, 0},     {"id", 0, 0},      {"+", 12, 1},      {"-", 12, 1},  {"*", 13, 1},
    {"/", 13, 1},   {"%", 13, 1},      {"<<", 11, 1},     {">>", 11, 1},     {"&", 8, 1},   {"|", 6, 1},
    {"^", 7, 1},    {"==", 9, 1},      {"!=", 9, 1},      {"<", 10, 1},      {"<=", 10, 1}, {">=", 10, 1},
    {">", 10, 1},   {"&&", 5, 1},      {"||", 4, 1},      {"?", 3, 1},       {":", 3, 1},   {",", 0, 0},
    {"unary +", 14, 0}, {"unary -", 14, 0}, {"~", 14, 0}, {"!", 14, 0},     {"(", 15, 0},  {")", 1, 1},
    {"(none)", 2, 0},
};

struct Value {
  uint64_t v_bits;
  int v_signed;
};

struct OpEntry {
  uint8_t oe_code;
  uint8_t oe_level;     /* level as stacked ("(" is stacked as 1) */
  uint8_t oe_skip;      /* operands read after it are not evaluated */
  uint8_t oe_inherit;   /* the skip state it was pushed in */
};

#define STACK_MAX 127

// Operands wait here until reduceTop combines them. The operator stack has one slot more because
// its slot 0 permanently holds the OP_NONE sentinel.
static Value gVals[STACK_MAX];
static int gNVals;
static OpEntry gOps[STACK_MAX + 1];
static int gTopOp;
static jmp_buf gFail;

/* The token being read, and how far. */
static PPToken gTok;
// Characters of gTok already used. A token counts as unread while this is below its length, so
// looking at a token without advancing this leaves it for the next reader.
static uint32_t gTokPos;
static int gHaveTok;

// Ends the evaluation from any call depth by jumping to the setjmp in eval_if_expression. The
// caller issues its message first. Since it does not return, code after a call may rely on the
// tested condition.
[[noreturn]] static void fail(void) {
  gIfError = 1;
  longjmp(gFail, 1);
}

// The topmost operator decides whether the operand now being read counts; the sentinel in slot 0
// makes this valid before any operator is stacked.
static int skipping(void) { return gOps[gTopOp].oe_skip; }

// Keeps a partly used token, since one token can yield several items; otherwise takes the next one
// with macros expanded.
static void fetch(void) {
  if (gHaveTok && gTokPos < gTok.tk_len) return;
  int k = macro_next(&gTok);
  gTokPos = 0;
  gHaveTok = 1;
  /* The newline stays for the directive's end-of-line check. */
  if (k == TK_NL) unget_char('\n');
}

static int atEnd(void) { return gTok.tk_kind == TK_NL || gTok.tk_kind == TK_EOF; }

/* Next whole token, which must not be partly read. */
static void fetchToken(void) {
  // An end token is always fetched anew. That works for a newline because fetch has put it back
  // into the input.
  if (gHaveTok && gTokPos < gTok.tk_len && !atEnd()) return;
  gHaveTok = 0;
  fetch();
}

static void pushValue(uint64_t bits, int isSigned) {
  if (gNVals == STACK_MAX) {
    alert_msg(118);
    fail();
  }
  gVals[gNVals].v_bits = bits;
  gVals[gNVals].v_signed = isSigned;
  gNVals++;
}

/* ---------------------------------------------------------------- operands */

static Value number(const char *s, uint32_t len, uint32_t *pos) {
  uint32_t p = *pos;
  int base = 10;
  // The prefix picks the base. In the octal case the leading 0 is not skipped but read as a digit,
  // so a plain "0" gives 0.
  if (s[p] == '0') {
    if (p + 1 < len && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
      base = 16;
      p += 2;
    } else {
      base = 8;
    }
  }
  uint64_t v = 0;
  for (; p < len; p++) {
    int c = (unsigned char)s[p], d;
    if (isdigit(c)) d = c - '0';
    else if (base == 16 && isxdigit(c)) d = tolower(c) - 'a' + 10;
    else break;
    // A digit too large for the base ends the number here and stays in the token for the next
    // readItem.
    if (d >= base) break;
    // Overflow is not reported; the value wraps modulo 2 to the 64th.
    v = v * (uint64_t)base + (uint64_t)d;
  }
  int uns = 0;
  // Suffix letters are taken in any number and order, and only u or U has an effect on the result.
  while (p < len && strchr("uUlL", s[p]) != nullptr) {
    if (s[p] == 'u' || s[p] == 'U') uns = 1;
    p++;
  }
  *pos = p;
  // A constant without u is still unsigned when it needs the top bit: 0x7FFFFFFFFFFFFFFF is
  // signed, 0x8000000000000000 is not.
  Value r = {v, !uns && v < ((uint64_t)1 << 63)};
  return r;
}

// Packs the characters with the first one most significant: 'ab' is 97 * 256 + 98 = 24930. Each
// character counts as 0 to 255, so '\377' is 255 and not -1. Beyond eight characters the earliest
// ones are shifted out.
static Value charConstant(const char *s, uint32_t len) {
  uint64_t v = 0;
  uint32_t p = 1;
  int first = 1;
  while (p < len && s[p] != '\'') {
    int c = (unsigned char)s[p++];
    if (c == '\\' && p < len) {
      int e = (unsigned char)s[p++];
      switch (e) {
      case 'a': c = 7; break;
      case 'b': c = 8; break;
      case 'f': c = 12; break;
      case 'n': c = 10; break;
      case 'r': c = 13; break;
      case 't': c = 9; break;
      case 'v': c = 11; break;
      case 'x': {
        c = 0;
        // At most three hex digits are taken, and the mask below keeps the low eight bits: '\x123'
        // becomes 0x23.
        for (int i = 0; i < 3 && p < len && isxdigit((unsigned char)s[p]); i++, p++)
          c = c * 16 + (isdigit((unsigned char)s[p]) ? s[p] - '0' : tolower((unsigned char)s[p]) - 'a' + 10);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          c = e - '0';
          for (int i = 1; i < 3 && p < len && s[p] >= '0' && s[p] <= '7'; i++, p++) c = c * 8 + (s[p] - '0');
        } else {
          // Other escaped characters stand for themselves. Taking the pair together also keeps an
          // escaped quote from ending the loop.
          c = e;
        }
      }
      c &= 0xFF;
    }
    // Reported once for each character after the first, but not in an operand that is not
    // evaluated.
    if (!first && !skipping()) alert_msg(174, c);
    v = v * 256 + (uint64_t)c;
    first = 0;
  }
  Value r = {v, 1};
  return r;
}

// Consumes the token only if it is an identifier; otherwise returns null and leaves it unread.
static Atom *nextIdent(void) {
  fetchToken();
  if (gTok.tk_kind != TK_IDENT) return nullptr;
  gTokPos = gTok.tk_len;
  return gTok.tk_atom;
}

// Consumes the token only on a match, so callers can try several characters in turn against the
// same token.
static int nextIsPunct(char c) {
  fetchToken();
  if (gTok.tk_kind == TK_PUNCT && gTok.tk_len == 1 && gTok.tk_text[0] == c) {
    gTokPos = 1;
    return 1;
  }
  return 0;
}

static Value definedOperator(void) {
  // Expansion must be off before the name is fetched, or macro_next would replace a defined macro
  // by its body and the name to test would be lost.
  gNoExpand++;
  Atom *a;
  if (nextIsPunct('(')) {
    a = nextIdent();
    if (a != nullptr && !nextIsPunct(')')) a = nullptr;
  } else {
    a = nextIdent();
  }
  gNoExpand--;
  if (a == nullptr) {
    alert_msg(127);
    fail();
  }
  Value r = {a->at_macro != nullptr ? 1u : 0u, 1};
  return r;
}

static int popcount(uint32_t x) {
  int n = 0;
  for (; x; x &= x - 1) n++;
  return n;
}

// Collects type bits up to the closing parenthesis, checks the combination, then looks the type up
// in gSizes. A "*" must be the last thing before the parenthesis, so "char **" is rejected, while
// "(*)" with an optional "()" marks a function pointer.
static Value sizeofOperator(void) {
  if (!nextIsPunct('(')) {
    alert_msg(134);
    fail();
  }
  uint32_t bits = 0;
  const char *last = nullptr;
  for (;;) {
    fetchToken();
    if (gTok.tk_kind == TK_IDENT) {
      gTokPos = gTok.tk_len;
      uint32_t bit = 0;
      for (const TypeWord &w : kTypeWords)
        if (strcmp(w.tw_name, gTok.tk_text) == 0) bit = w.tw_bit;
      if (bit == 0) {
        alert_msg(130, gTok.tk_text);
        fail();
      }
      bits |= bit;
      last = gTok.tk_text;
      continue;
    }
    if (nextIsPunct(')')) break;
    if (nextIsPunct('(')) {
      if (!nextIsPunct('*') || !nextIsPunct(')')) {
        alert_msg(134);
        fail();
      }
      bits |= 0x200;
      if (nextIsPunct('(') && !nextIsPunct(')')) {
        alert_msg(134);
        fail();
      }
      continue;
    }
    if (nextIsPunct('*')) {
      bits |= 0x100;
      if (!nextIsPunct(')')) {
        alert_msg(134);
        fail();
      }
      break;
    }
    alert_msg(134);
    fail();
  }
  int shortLong = (bits & 0x30) == 0x30;
  // Each mask is a group of words of which only one may appear; "long double" has two bits in 0x3C
  // and fails. Short with long counts as one, because that pair names the 24-bit integer.
  static const uint32_t kMasks[] = {0x3C, 0x0F, 0xCC, 0x31};
  for (uint32_t mask : kMasks) {
    int n = popcount(bits & mask);
    if ((bits & mask & 0x30) == 0x30) n--;
    if (n > 1) {
      alert_msg(131);
      fail();
    }
  }
  // Drops the bits that do not affect the row: "unsigned long int" is 0xA2 and becomes 0x20. A
  // function pointer overrides whatever return type was given.
  uint32_t type;
  if (bits & 0x200) type = 0x200;
  else if (shortLong) type = 0x400;
  else if (bits & 0x30) type = bits & ~(uint32_t)(0x2 | 0x40 | 0x80 | 0x100);
  else type = bits & ~(uint32_t)(0x40 | 0x80 | 0x100);
  if (type == 0) {
    alert_msg(132);
    fail();
  }
  const SizeofEntry *row = nullptr;
  for (const SizeofEntry &e : gSizes)
    if (e.se_type == type) row = &e;
  if (row == nullptr) {
    alert_msg(133, type);
    fail();
  }
  uint32_t size;
  // For a pointer the row of the pointed-to type supplies the pointer size, so "char *" reads the
  // second size of the char row.
  if (bits & 0x300) {
    size = row->se_ptrSize;
    alert_msg(1486, size);
  } else {
    size = row->se_size;
  }
  const char *word = "XXX";
  char upper[32];
  if (shortLong) {
    word = "SHORT_LONG";
  } else if (last != nullptr) {
    size_t i = 0;
    for (; last[i] && i < sizeof upper - 1; i++) upper[i] = (char)toupper((unsigned char)last[i]);
    upper[i] = 0;
    word = upper;
  }
  alert_msg(2035, word);
  // The result is unsigned and makes the other operand unsigned too: with a 4-byte int,
  // sizeof(int) > -1 is 0.
  Value r = {size, 0};
  return r;
}

/* ---------------------------------------------------------------- items */

struct Item {
  // Non-zero: only it_value is set; zero: only it_op is.
  int it_isValue;
  Value it_value;
  int it_op;
};

// Prefers the two-character operator and advances the position by its width. "complete" says that
// an operand has just ended, which alone separates binary "+" and "-" from the unary ones.
static int operatorAt(const char *s, uint32_t len, uint32_t *pos, int complete) {
  uint32_t p = *pos;
  int c = (unsigned char)s[p], n = p + 1 < len ? (unsigned char)s[p + 1] : 0;
  int op = -1, w = 1;
  switch (c) {
  case '!': op = n == '=' ? (w = 2, OP_NE) : OP_NOT; break;
  case '~': op = OP_COMPL; break;
  // A single "=" is not an operator here and gets a message of its own.
  case '=':
    if (n != '=') {
      alert_msg(128);
      fail();
    }
    op = OP_EQ;
    w = 2;
    break;
  case '&': op = n == '&' ? (w = 2, OP_LAND) : OP_AND; break;
  case '|': op = n == '|' ? (w = 2, OP_LOR) : OP_OR; break;
  case '<': op = n == '<' ? (w = 2, OP_SHL) : n == '=' ? (w = 2, OP_LE) : OP_LT; break;
  case '>': op = n == '>' ? (w = 2, OP_SHR) : n == '=' ? (w = 2, OP_GE) : OP_GT; break;
  case '^': op = OP_XOR; break;
  case '*': op = OP_MUL; break;
  case '/': op = OP_DIV; break;
  case '%': op = OP_MOD; break;
  case '?': op = OP_QUEST; break;
  case ':': op = OP_COLON; break;
  case '(': op = OP_LPAREN; break;
  case ')': op = OP_RPAREN; break;
  case '+': op = complete ? OP_ADD : OP_PLUS; break;
  case '-': op = complete ? OP_SUB : OP_NEG; break;
  }
  // The character matched no operator, which includes the comma although kOps has a row for it.
  // Its class only selects the message.
  if (op < 0) {
    if (scan_class[c] == CC_OP || scan_class[c] == CC_LPAREN || scan_class[c] == CC_RPAREN) alert_msg(119);
    else if (c >= 32 && c < 127) alert_msg(124, c);
    else alert_msg(125, c);
    fail();
  }
  *pos = p + (uint32_t)w;
  return op;
}

static void readItem(Item *it, int complete) {
  it->it_isValue = 0;
  fetch();
  const char *s = gTok.tk_text;
  uint32_t len = gTok.tk_len;
  switch (gTok.tk_kind) {
  case TK_NL:
  case TK_EOF:
    it->it_op = OP_END;
    return;
  case TK_IDENT:
    // The word must be marked as used before the operators run, since they fetch the tokens after
    // it.
    gTokPos = len;
    it->it_isValue = 1;
    if (strcmp(s, "defined") == 0) it->it_value = definedOperator();
    else if (strcmp(s, "sizeof") == 0) it->it_value = sizeofOperator();
    else it->it_value = Value{0, 1};
    return;
  case TK_CHAR:
    gTokPos = len;
    it->it_isValue = 1;
    it->it_value = charConstant(s, len);
    return;
  case TK_STRING:
    alert_msg(126);
    fail();
  default:
    break;
  }
  /* Numbers and punctuators are read character by character, so "08" is
  ** 0 followed by a misplaced constant and "<<=" is "<<" then "=". */
  int c = (unsigned char)s[gTokPos];
  if (isdigit(c)) {
    it->it_isValue = 1;
    it->it_value = number(s, len, &gTokPos);
    return;
  }
  // Letters left over from a number token, as the "abc" of "12abc", form a separate value 0. The
  // evaluator then sees two operands in a row and reports it.
  if (scan_class[c] == CC_IDENT) {
    while (gTokPos < len && (scan_class[(unsigned char)s[gTokPos]] == CC_IDENT || isdigit((unsigned char)s[gTokPos]))) gTokPos++;
    it->it_isValue = 1;
    it->it_value = Value{0, 1};
    return;
  }
  if (c == '\\') {
    alert_msg(129);
    fail();
  }
  it->it_op = operatorAt(s, len, &gTokPos, complete);
}

/* ---------------------------------------------------------------- evaluation */

static Value popValue(void) {
  if (gNVals == 0) {
    alert_msg(119);
    fail();
  }
  return gVals[--gNVals];
}

// Pops the top operator, applies it to the topmost values and pushes the result. Once it is
// popped, gOps[gTopOp] is the operator beneath, which the "?" and ":" cases inspect.
static void reduceTop(void) {
  OpEntry e = gOps[gTopOp--];
  int code = e.oe_code;
  if (code >= OP_PLUS && code <= OP_NOT) {
    Value a = popValue();
    switch (code) {
    case OP_PLUS: break;
    case OP_NEG: a.v_bits = 0 - a.v_bits; break;
    case OP_COMPL: a.v_bits = ~a.v_bits; break;
    case OP_NOT: a.v_bits = a.v_bits == 0; a.v_signed = 1; break;
    }
    pushValue(a.v_bits, a.v_signed);
    return;
  }
  if (code == OP_QUEST) {
    alert_msg(123, kOps[gOps[gTopOp].oe_code].oi_name);
    fail();
  }
  // The "?" must lie directly beneath and leaves with the ":". Values come off in reverse order:
  // last arm, first arm, condition. The result is signed only if both arms are, whichever is
  // chosen.
  if (code == OP_COLON) {
    if (gOps[gTopOp].oe_code != OP_QUEST) {
      alert_msg(123, kOps[gOps[gTopOp].oe_code].oi_name);
      fail();
    }
    gTopOp--;
    Value f = popValue(), t = popValue(), cond = popValue();
    Value r = cond.v_bits ? t : f;
    pushValue(r.v_bits, t.v_signed && f.v_signed);
    return;
  }
  if (code < OP_ADD || code > OP_LOR) {
    alert_msg(135, code);
    fail();
  }
  Value b = popValue(), a = popValue();
  // One unsigned operand makes the operation unsigned, so "-1 < 0u" compares 2 to the 64th minus 1
  // with 0 and gives 0.
  int both = a.v_signed && b.v_signed;
  int64_t sa = (int64_t)a.v_bits, sb = (int64_t)b.v_bits;
  uint64_t r = 0;
  int rs = both;
  switch (code) {
  // Sums, differences and products are formed on the unsigned bits: the low 64 bits are the same
  // for signed operands, and signed overflow, undefined in C++, cannot occur.
  case OP_ADD: r = a.v_bits + b.v_bits; break;
  case OP_SUB: r = a.v_bits - b.v_bits; break;
  case OP_MUL: r = a.v_bits * b.v_bits; break;
  case OP_DIV:
  case OP_MOD:
    if (b.v_bits == 0) {
      // In "0 && 1/0" the "&&" is stacked with skip set, the "/" inherits it, and the division
      // quietly yields 0.
      if (!e.oe_skip) alert_msg(code == OP_DIV ? 175 : 990);
      r = 0;
    } else if (both) {
      /* The one quotient that does not fit wraps. */
      if (sa == INT64_MIN && sb == -1) r = code == OP_DIV ? a.v_bits : 0;
      else r = (uint64_t)(code == OP_DIV ? sa / sb : sa % sb);
    } else {
      r = code == OP_DIV ? a.v_bits / b.v_bits : a.v_bits % b.v_bits;
    }
    break;
  // The count is reduced modulo 64, as C++ leaves larger shifts undefined: 1 << 64 is 1. The left
  // operand alone decides the signedness of a shift.
  case OP_SHL: r = a.v_bits << (b.v_bits & 63); rs = a.v_signed; break;
  case OP_SHR:
    r = a.v_signed ? (uint64_t)(sa >> (b.v_bits & 63)) : a.v_bits >> (b.v_bits & 63);
    rs = a.v_signed;
    break;
  case OP_AND: r = a.v_bits & b.v_bits; break;
  case OP_OR: r = a.v_bits | b.v_bits; break;
  case OP_XOR: r = a.v_bits ^ b.v_bits; break;
  case OP_EQ: r = a.v_bits == b.v_bits; rs = 1; break;
  case OP_NE: r = a.v_bits != b.v_bits; rs = 1; break;
  case OP_LT: r = both ? sa < sb : a.v_bits < b.v_bits; rs = 1; break;
  case OP_LE: r = both ? sa <= sb : a.v_bits <= b.v_bits; rs = 1; break;
  case OP_GE: r = both ? sa >= sb : a.v_bits >= b.v_bits; rs = 1; break;
  case OP_GT: r = both ? sa > sb : a.v_bits > b.v_bits; rs = 1; break;
  case OP_LAND: r = a.v_bits && b.v_bits; rs = 1; break;
  case OP_LOR: r = a.v_bits || b.v_bits; rs = 1; break;
  }
  pushValue(r, rs);
}

// Stacks an operator together with the skip state for the operands after it. The caller must have
// reduced the left side first, because the top value is taken as the finished left operand of
// "&&", "||" or "?".
static void pushOp(int code) {
  if (gTopOp == STACK_MAX) {
    alert_msg(121, kOps[code].oi_name);
    fail();
  }
  int ctx = gOps[gTopOp].oe_skip;
  int skip = ctx;
  uint64_t top = gNVals > 0 ? gVals[gNVals - 1].v_bits : 0;
  if (code == OP_LAND || code == OP_QUEST) skip = ctx || top == 0;
  else if (code == OP_LOR) skip = ctx || top != 0;
  else if (code == OP_COLON) {
    // The second arm starts from the state outside the "?", not from that of the first arm. In "1
    // ? 2 : 3/0" the condition lies below the 2 and is non-zero, so the division is skipped. The
    // count test covers a ":" without "?", which can arrive with a single value.
    ctx = gOps[gTopOp].oe_inherit;
    skip = ctx || (gNVals >= 2 && gVals[gNVals - 2].v_bits != 0);
  }
  gTopOp++;
  gOps[gTopOp].oe_code = (uint8_t)code;
  gOps[gTopOp].oe_level = code == OP_LPAREN ? 1 : kOps[code].oi_level;
  gOps[gTopOp].oe_skip = (uint8_t)skip;
  gOps[gTopOp].oe_inherit = (uint8_t)ctx;
}

// Operator-precedence evaluation on two stacks. Returns 1 for a non-zero result and also after an
// error. An empty expression is an error, since "end" must follow an operand.
int eval_if_expression(void) {
  gIfError = 0;
  gNVals = 0;
  gTopOp = 0;
  gOps[0].oe_code = OP_NONE;
  gOps[0].oe_level = kOps[OP_NONE].oi_level;
  gOps[0].oe_skip = 0;
  gOps[0].oe_inherit = 0;
  gHaveTok = 0;
  gTokPos = 0;
  // Saved before setjmp and not changed afterwards, so it still holds its value after the longjmp.
  int noExpand = gNoExpand;
  if (setjmp(gFail)) {
    gNoExpand = noExpand;
    return 1;
  }
  int complete = 0;
  for (;;) {
    Item it;
    readItem(&it, complete);
    if (it.it_isValue) {
      if (complete) {
        alert_msg(117);
        fail();
      }
      pushValue(it.it_value.v_bits, it.it_value.v_signed);
      complete = 1;
      continue;
    }
    int op = it.it_op;
    // Catches an operator out of place: a binary one without a left operand, or "(" or "!"
    // directly after an operand.
    if (kOps[op].oi_follows != complete) {
      alert_msg(120, kOps[op].oi_name);
      fail();
    }
    // Prefix operators and "(" reduce nothing, as their operand is still to come. In "!~0" the "~"
    // is therefore applied first.
    if (!kOps[op].oi_follows) {
      pushOp(op);
      continue;
    }
    // Reduces stacked operators that bind at least as tightly. For "1 + 2 * 3" the "*" (13) leaves
    // the "+" (12) stacked, so 6 is formed before 7; for "8 - 3 - 2" the equal level reduces first
    // and gives 3.
    int level = kOps[op].oi_level;
    for (;;) {
      OpEntry *top = &gOps[gTopOp];
      int reduce;
      // A "?" leaves earlier conditionals stacked, which groups them to the right. A ":" completes
      // inner conditionals until it meets its own "?": in "1 ? 0 ? 3 : 4 : 5" the second ":" first
      // reduces the inner one to 4.
      if (op == OP_QUEST) reduce = top->oe_level > 3;
      else if (op == OP_COLON) reduce = top->oe_level > 3 || top->oe_code == OP_COLON;
      else reduce = top->oe_level >= level;
      if (!reduce) break;
      if (top->oe_code == OP_NONE) {
        if (op == OP_END) {
          Value v = gNVals > 0 ? gVals[gNVals - 1] : Value{0, 1};
          return v.v_bits != 0;
        }
        break;  /* an unmatched ")" is dropped */
      }
      // Only ")" and "end" have a level low enough to get here; "end" means the parenthesis was
      // never closed.
      if (top->oe_code == OP_LPAREN) {
        if (op == OP_RPAREN) {
          gTopOp--;
          break;
        }
        alert_msg(122, kOps[op].oi_name);
        fail();
      }
      reduceTop();
    }
    // The ")" itself is not stacked; the group now counts as a finished operand.
    if (op == OP_RPAREN) {
      complete = 1;
      continue;
    }
    pushOp(op);
    complete = 0;
  }
}

/* ---------------------------------------------------------------- -S lists */

void ppexpr_sizeOption(const char *list, int pointers, const char *option) {
  static const int kRowsFull[] = {0, 1, 2, 3, 4, 5, 6, 7};
  static const int kRowsShort[] = {0, 1, 2, 4, 5, 6, 7};
  uint32_t values[64];
  const char *rest[64];
  uint32_t n = 0;
  // Anything but a digit separates numbers, and strtoul moves p past each one. Numbers after the
  // 64th are ignored.
  for (const char *p = list; *p && n < 64;) {
    if (!isdigit((unsigned char)*p)) {
      p++;
      continue;
    }
    rest[n] = p;
    values[n++] = (uint32_t)strtoul(p, (char **)&p, 10);
  }
  // The 24-bit row may be left out. For sizes, seven numbers fill rows 0 to 6, whereas six go to
  // char, short, int, long, float and double and leave the 24-bit size as it was. Pointer lists
  // have one more entry, for function pointers.
  uint32_t full = pointers ? 8 : 7;
  const int *rows = n >= full ? kRowsFull : kRowsShort;
  uint32_t nrows = n >= full ? full : full - 1;
  for (uint32_t i = 0; i < n && i < nrows; i++) {
    if (pointers) gSizes[rows[i]].se_ptrSize = values[i];
    else gSizes[rows[i]].se_size = values[i];
  }
  // With too few numbers those given have still been stored; with too many, the message gets the
  // text from the first surplus number on.
  if (n < nrows) alert_msg(166, option);
  else if (n > nrows) alert_msg(167, rest[nrows]);
}
