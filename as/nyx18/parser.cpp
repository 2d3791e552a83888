// parser: the NYX18 scanner and statement grammar (see parser.h).
#include "parser.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "cmode.h"
#include "config.h"
#include "freecache.h"
#include "keywords.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "set.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

Parse18State gParse18;

/* ---- Scanner ----
** yylex and the one pushed-back token over the core's input layer.  Words
** and strings are collected in a buffer that grows with them, so a name or
** a string of any length is kept whole; numbers go through the core's
** number scanner. */

namespace {

struct TextBuf {
  char *p;
  size_t n, cap;
};
TextBuf gText;

void textClear(void) {
  gText.n = 0;
  if (gText.p != nullptr) gText.p[0] = 0;
}

void textPut(int c) {
  if (gText.n + 2 > gText.cap) {
    size_t cap = gText.cap ? gText.cap * 2 : 256;
    char *grown = (char *)realloc(gText.p, cap);
    if (grown == nullptr) alert_msg(296);
    gText.p = grown;
    gText.cap = cap;
  }
  gText.p[gText.n++] = (char)c;
  gText.p[gText.n] = 0;
}

const char *textOf(void) { return gText.p != nullptr ? gText.p : ""; }

int isDigit(int c) { return c >= '0' && c <= '9'; }
int isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int wordStart(int c) { return isLetter(c) || c == '_' || c == '?'; }
/* "?" continues a word too, so that the "??nnnn" names of LOCAL stay words. */
int wordChar(int c) { return isLetter(c) || isDigit(c) || c == '_' || c == '@' || c == '?'; }
int vorasm(void) { return (cmode_get() & CMODE_VORASM) != 0; }

/* The longest keyword of any table; a longer word is never looked up. */
const size_t kLongestKeyword = 15;


int scanString(int quote) {
  textClear();
  for (;;) {
    int c = scan_peekc();
    if (c == 0 || gLex.remaining == 0) {
      alert_msg(968);
      break;
    }
    scan_getc();
    if (c == quote) break;
    textPut(c);
  }
  gLex.yylval.str = stringcache_add(textOf());
  return T_STRING;
}

/* A vorasm number B'1010', D'10', H'1F' or O'17' after its letter. */
int scanQuotedNumber(int radix) {
  scan_getc();
  uint64_t v = 0;
  int bad = 0;
  for (;;) {
    int c = scan_peekc();
    if (c == 0 || gLex.remaining == 0) {
      alert_msg(968);
      break;
    }
    scan_getc();
    if (c == '\'') break;
    int d = isDigit(c) ? c - '0' : isHex(c) ? (c | 0x20) - 'a' + 10 : 99;
    if (d >= radix) bad = 1;
    v = v * (uint64_t)radix + (uint64_t)d;
  }
  gLex.yylval.num = bad ? 0 : (int64_t)v;
  return T_NUMBER;
}

int scanWord(int c) {
  if (vorasm() && scan_peekc() == '\'') {
    switch (c | 0x20) {
    case 'a': scan_getc(); return scanString('\'');
    case 'b': return scanQuotedNumber(2);
    case 'd': return scanQuotedNumber(10);
    case 'h': return scanQuotedNumber(16);
    case 'o': return scanQuotedNumber(8);
    default: break;
    }
  }
  textClear();
  textPut(c);
  while (wordChar(scan_peekc())) textPut(scan_getc());
  const char *w = textOf();
  int t;
  if (gLex.scanState == 6 || gLex.scanState == 10) {
    gLex.yylval.str = stringcache_add(w);
    return T_STRING;
  }
  int probe = gText.n <= kLongestKeyword;
  if (probe && gLex.scanState == 3 && (t = kw_control(w)) >= 0) return t;
  if (probe && gLex.scanState == 4 && (t = list_opt_parse(w)) >= 0) return t;
  if (gLex.scanState == 5) {
    gLex.yylval.str = stringcache_upper(w);
    return T_DEVNAME;
  }
  if (probe && gLex.psectFlags != 0 && (t = kw_psectFlag(w)) >= 0) return t;
  if (probe && gLex.scanState == 11 && (t = kw_asmopt(w)) >= 0) return t;
  // A word with exactly one leading underscore is a C name, never a keyword.
  if (probe && !(w[0] == '_' && w[1] != '_') && (t = kw_main(w)) >= 0) return t;
  AsmSymbol *s = sym_lookup(w, gLex.psectFlags);
  gLex.yylval.sym = s;
  if ((s->s_flags & SF_MACRO) && s->s_macro != nullptr && gLex.psectFlags == 0) {
    int follow = kw_followingKeyword(wordChar);
    if (follow == TK_EQU || follow == TK_SET) {
      alert_msg(843);
      return 0;
    }
    if (follow != TK_MACRO) {
      macro_expand(s->s_macro);
      return 0;
    }
  }
  return T_IDENT;
}

int twoChar(int second, int ifSecond, int64_t subSecond) {
  if (scan_peekc() != second) return 0;
  scan_getc();
  gLex.yylval.num = subSecond;
  return ifSecond;
}

int operatorToken(int token, int64_t code) {
  gLex.yylval.num = code;
  return token;
}

}  // namespace

void scan_pushToken(int token) {
  gLex.pushed = token;
  gLex.pushedVal = gLex.yylval;
}

int scan_popToken(void) {
  if (gLex.pushed == 0) return -1;
  int t = gLex.pushed;
  gLex.pushed = 0;
  gLex.yylval = gLex.pushedVal;
  return t;
}

int yylex(void) {
  if (gLex.pushed != 0) return scan_popToken();
  for (;;) {
    int c = scan_getc();
    int t;
    switch (c) {
    case -1:
      radix_pop();
      return T_EOF;
    case 0:
      radix_pop();
      return T_EOL;
    case '\t': case '\f': case ' ': case '\r':
      continue;
    case '"': case '\'':
      return scanString(c);
    case '#':
      radix_push(10);
      return T_HASH;
    case '$': case '@':
      if (isHex(scan_peekc())) return scan_number(scan_getc(), 16);
      if (c == '$') return T_DOLLAR;
      break;
    case '%':
      if (isDigit(scan_peekc())) return scan_number(scan_getc(), 2);
      break;
    case '.':
      if (vorasm() && isDigit(scan_peekc())) return scan_number(scan_getc(), 10);
      break;
    case '&': return operatorToken(T_ANDOP, EOP_AND);
    case '^': return operatorToken(T_OROP, EOP_XOR);
    case '|': return operatorToken(T_OROP, EOP_OR);
    case '~': return operatorToken(T_NOT, EOP_NOT);
    case '/': return operatorToken(T_DIVOP, EOP_DIV);
    case '*': return operatorToken(T_STAR, EOP_MUL);
    case '+': return operatorToken(T_PLUS, EOP_PLUS);
    case '-': return operatorToken(T_MINUS, EOP_MINUS);
    case '=': return operatorToken(T_EQUALS, EOP_EQ);
    case ',': return T_COMMA;
    case ':': return T_COLON;
    case '(': return T_LPAREN;
    case ')': return T_RPAREN;
    case '[': return T_LBRACK;
    case ']': return T_RBRACK;
    case '<':
      if ((t = twoChar('>', T_RELOP, EOP_NE)) || (t = twoChar('=', T_RELOP, EOP_LE)) ||
          (t = twoChar('<', T_SHIFTOP, EOP_SHL)))
        return t;
      return operatorToken(T_RELOP, EOP_LT);
    case '>':
      if ((t = twoChar('=', T_RELOP, EOP_GE)) || (t = twoChar('>', T_SHIFTOP, EOP_SHR))) return t;
      return operatorToken(T_RELOP, EOP_GT);
    case ';':
      gLex.yylval.pos = gLex.rp - 1;
      return T_COMMENT;
    default:
      if (isDigit(c)) return scan_number(c, 0);
      if (wordStart(c)) {
        t = scanWord(c);
        if (t != 0) return t;
        continue;
      }
      break;
    }
    alert_msg(844);
  }
}

/* ---- Settings ---- */

void parse_reset(void) {
  if (gParse18.asmoptStack != nullptr) vec_destroy(gParse18.asmoptStack);
  gParse18 = Parse18State{};
  gParse18.listFalseBlocks = 1;
}

void parse_setNoTrans(int on) { gParse18.noTrans = on; }
void parse_setXinst(int on) { gParse18.xinst = on; }
void parse_setListAll(int on) { gParse18.listAll = on; }
void parse_setErrata(uint32_t mask) { gParse18.errata = mask; }
void parse_setCmode(const char *keyword) { cmode_set(keyword); }

namespace {

/* A syntax error unwinds the statement being read; an overflow of the
** nesting bound unwinds the whole parse. */
struct SyntaxError {};
struct NestingOverflow {};

int gLastToken;
/* The node of the statement being read, taken out again when it fails. */
OpNode *gOpen;

int next(void) {
  gParse18.tokens++;
  return gLastToken = yylex();
}

[[noreturn]] void syntax(void) { throw SyntaxError{}; }

void expect(int want) {
  if (next() != want) syntax();
}

int endsLine(int t) { return t == T_EOL || t == T_COMMENT || t == T_EOF; }

/* ---- Expressions ----
** One precedence for every binary operator, grouping from the left.  An
** explicit stack of frames replaces the recursion of the grammar: an
** expression being read (its left operand and pending operator), an open
** parenthesis, a prefix operator.  Indices, never pointers, are kept across
** next(), since reading a token may start a macro expansion. */

struct Operand {
  AsmValue v;
  uint32_t qual;   /* bit 0: access-bank qualified */
};

enum { FR_EXPR, FR_PAREN, FR_UNARY };
/* Prefix operators that are no operator codes: c: and b: (or unary +). */
enum { PREFIX_NONE = 0, PREFIX_ACCESS = -1 };

struct Frame {
  int kind;
  int code;        /* FR_UNARY: operator; FR_EXPR: pending binary operator */
  int token;       /* FR_EXPR: token of the pending operator */
  int has;
  Operand acc;
};

struct FrameStack {
  Frame *f;
  uint32_t n, cap;
  uint32_t depth;
};
FrameStack gFrames;

void framePush(int kind, int code) {
  if (kind != FR_EXPR) {
    if (gFrames.depth >= PARSE18_MAX_DEPTH) throw NestingOverflow{};
    gFrames.depth++;
  }
  if (gFrames.n == gFrames.cap) {
    uint32_t cap = gFrames.cap ? gFrames.cap * 2 : 64;
    Frame *grown = (Frame *)realloc(gFrames.f, cap * sizeof(Frame));
    if (grown == nullptr) throw NestingOverflow{};
    gFrames.f = grown;
    gFrames.cap = cap;
  }
  Frame *fr = &gFrames.f[gFrames.n++];
  *fr = Frame{};
  fr->kind = kind;
  fr->code = code;
}

void framePop(void) {
  if (gFrames.f[--gFrames.n].kind != FR_EXPR) gFrames.depth--;
}

int binaryCode(int t) {
  switch (t) {
  case T_PLUS: return EOP_PLUS;
  case T_MINUS: return EOP_MINUS;
  case T_STAR: return EOP_MUL;
  case T_EQUALS: return EOP_EQ;
  case T_DIVOP: case T_SHIFTOP: case T_ANDOP: case T_OROP: case T_RELOP: return (int)gLex.yylval.num;
  default: return 0;
  }
}

/* left = left op right, with the access qualifier: the left operand's, and
** for the logical, relational, shift, divide and add operators also the
** right operand's when that is relocatable. */
void combine(Operand *left, int token, int code, const Operand *right) {
  uint32_t qual = left->qual;
  switch (token) {
  case T_OROP: case T_ANDOP: case T_RELOP: case T_SHIFTOP: case T_DIVOP: case T_PLUS:
    if (!expr_isConst(&right->v)) qual |= right->qual;
    break;
  default:
    break;
  }
  expr_binary(code, &left->v, &right->v);
  left->qual = qual;
}

void floatValue(Operand *out, int negate) {
  double d = strtod(gLex.word, nullptr);
  expr_setConst(&out->v, (int64_t)expr_singleBits(negate ? -d : d));
  out->qual = 0;
}

/* A term that is a single token (or defined "name"); 0 when t starts none. */
int leaf(int t, Operand *out) {
  out->qual = 0;
  out->v = AsmValue{};
  switch (t) {
  case T_NUMBER:
    expr_setConst(&out->v, gLex.yylval.num);
    return 1;
  case T_STRING: {
    const unsigned char *s = (const unsigned char *)gLex.yylval.str;
    if (s[0] == 0 || s[1] != 0) alert_msg(875);
    expr_setConst(&out->v, s[0]);
    return 1;
  }
  case T_IDENT: {
    AsmSymbol *s = gLex.yylval.sym;
    if (s->s_flags & (SF_EQU | SF_SET))
      copyexpr(&out->v, &s->s_value);
    else
      expr_setSymbol(&out->v, s, 0);
    s->s_refcount++;
    return 1;
  }
  case T_DOLLAR:
    out->v.v_rtype = AV_LOCATION;
    out->v.v_base = gSym.current;
    if (gSym.current != nullptr && (gSym.current->s_flags & 0x200)) out->qual = 1;
    return 1;
  case T_FWDLABEL: case T_BACKLABEL:
    out->v.v_rtype = t == T_FWDLABEL ? AV_TLABF : AV_TLABB;
    out->v.v_offs = gLex.yylval.num;
    return 1;
  case TK_DEFINED:
    if (next() != T_STRING) syntax();
    out->v.v_rtype = AV_DEFINED;
    out->v.v_name = gLex.yylval.str;
    return 1;
  default:
    return 0;
  }
}

/* The expression whose first token is t; prefix is a c: (PREFIX_ACCESS)
** or b: (PREFIX_NONE + 1) already read before t, 0 when none. */
void expression(int t, Operand *out, int prefix = 0) {
  enum { S_EXPR, S_TERM, S_HAVE_TERM, S_CONTINUE, S_DONE };
  const uint32_t base = gFrames.n;
  Operand v{};
  framePush(FR_EXPR, 0);
  int state = S_EXPR;
  if (prefix != 0) {
    framePush(FR_UNARY, prefix == PREFIX_ACCESS ? PREFIX_ACCESS : PREFIX_NONE);
    state = S_TERM;
  }
  for (;;) {
    switch (state) {
    case S_EXPR:  // t is the first token of an expression: a float may stand alone
      if (t == T_FLOAT) {
        floatValue(&v, 0);
        state = S_HAVE_TERM;
        break;
      }
      if (t == T_MINUS) {
        int n = next();
        if (n == T_FLOAT) {
          floatValue(&v, 1);
          state = S_HAVE_TERM;
          break;
        }
        scan_pushToken(n);
      }
      state = S_TERM;
      break;
    case S_TERM:  // t is the first token of a term
      if (leaf(t, &v)) {
        state = S_HAVE_TERM;
        break;
      }
      switch (t) {
      case T_LPAREN:
        framePush(FR_PAREN, 0);
        framePush(FR_EXPR, 0);
        t = next();
        state = S_EXPR;
        break;
      case T_MINUS: framePush(FR_UNARY, EOP_MINUS); t = next(); break;
      case T_NOT: framePush(FR_UNARY, EOP_NOT); t = next(); break;
      case T_PLUS: framePush(FR_UNARY, PREFIX_NONE); t = next(); break;
      case TK_UNARYFN: framePush(FR_UNARY, (int)gLex.yylval.num); t = next(); break;
      case TK_KW_C: case TK_KW_B:
        expect(T_COLON);
        framePush(FR_UNARY, t == TK_KW_C ? PREFIX_ACCESS : PREFIX_NONE);
        t = next();
        break;
      default:
        syntax();
      }
      break;
    case S_HAVE_TERM: {  // v is a complete term
      Frame *top = &gFrames.f[gFrames.n - 1];
      if (top->kind == FR_UNARY) {
        if (top->code == PREFIX_ACCESS)
          v.qual |= 1;
        else if (top->code != PREFIX_NONE)
          expr_unary(top->code, &v.v);
        framePop();
        break;
      }
      if (top->has)
        combine(&top->acc, top->token, top->code, &v);
      else
        top->acc = v, top->has = 1;
      state = S_CONTINUE;
      break;
    }
    case S_CONTINUE: {  // the expression on top has its left operand
      int op = next();
      int code = binaryCode(op);
      if (code == 0) {
        scan_pushToken(op);
        v = gFrames.f[gFrames.n - 1].acc;
        framePop();
        state = S_DONE;
        break;
      }
      gFrames.f[gFrames.n - 1].code = code;
      gFrames.f[gFrames.n - 1].token = op;
      t = next();
      state = S_TERM;
      break;
    }
    case S_DONE:  // v is a complete expression
      if (gFrames.n == base) {
        *out = v;
        return;
      }
      expect(T_RPAREN);  // the frame below is the parenthesis
      framePop();
      state = S_HAVE_TERM;
      break;
    }
  }
}

/* A folded expression; whether it is a constant, with its value in *n. */
int constantOperand(int t, int64_t *n) {
  Operand v;
  expression(t, &v);
  expr_fold(&v.v);
  *n = v.v.v_offs;
  return expr_isConst(&v.v);
}

/* ---- Nodes ---- */

OpNode *newNode(uint32_t type, uint16_t opcode) {
  if (gParse18.lineMode) gParse18.cline = gLex.asmLine;
  OpNode *n = op_alloc();
  n->op_file = gLex.curFile;
  n->op_line = gLex.asmLine;
  if (gParse18.cfile != nullptr) {
    n->op_cfile = gParse18.cfile;
    n->op_cline = gParse18.cline;
  }
  n->op_comment = list_takePending();
  if (!gLex.listing) n->op_flags |= OP_NOLIST;
  if (gLex.volatileMark) n->op_flags |= OP_VOLATILE;
  if (gLex.volsfrMark) n->op_flags |= (uint32_t)OP_VOLATILE | (uint32_t)ASMOPT18_OFF;
  if (gLex.clineMark) {
    n->op_flags |= OP_CLINE;
    if (n->op_cfile != nullptr) {
      n->op_file = n->op_cfile;
      n->op_line = n->op_cline;
    }
  }
  op_append(gSym.current, n);
  n->op_flags |= gParse18.asmopt;
  n->op_callstack = gParse18.callstack;
  n->op_type = type;
  n->op_subop = opcode;
  gParse18.last = n;
  gOpen = n;
  return n;
}

/* An operand slot from an expression whose first token is t. */
void operandFrom(OpOperand *o, uint32_t kind, int t, int prefix = 0) {
  Operand v;
  expression(t, &v, prefix);
  expr_fold(&v.v);
  o->kind = kind;
  o->value = v.v;
  o->qual = v.qual;
}

void operand(OpOperand *o, uint32_t kind) { operandFrom(o, kind, next()); }

/* The extended instruction set is required: 2064 without it. */
void needXinst(void) {
  if (!gParse18.xinst) alert_msg(2064);
}

/* A write of the program counter's low byte marks a computed jump's table. */
void markJumpTable(OpNode *n) {
  const AsmValue *v = &n->op_1.value;
  if (expr_isConst(v) && v->v_offs == 2) {
    n->op_flags |= ASMOPT18_JUMPTABLE;
    gParse18.asmopt |= ASMOPT18_JUMPTABLE;
  }
}

/* A destination or access NUMBER: 0 gives zero, 1 one, anything else 876 and one. */
uint32_t numberChoice(uint32_t zero, uint32_t one) {
  int64_t v = gLex.yylval.num;
  if (v == 0) return zero;
  if (v != 1) alert_msg(876);
  return one;
}

uint32_t accessWord(int t) { return t == TK_KW_B ? (uint32_t)TK_KW_B : (uint32_t)TK_KW_C; }
int isAccessWord(int t) { return t == TK_KW_B || t == TK_KW_C || t == TK_KW_A; }
int isDestWord(int t) { return t == TK_KW_W || t == TK_KW_F; }

/* Fills in the access token from what was written (TK_NOACCESS: nothing). */
void finishAccess(OpNode *n, uint32_t written) {
  n->op_access = written == TK_KW_C ? written : access_resolve(written, n, &n->op_1);
}

/* ", d", ", a", ", d, a", ", a, d" after a file register; absent: f and
** the access rule. */
void destAccess(OpNode *n) {
  uint32_t dest = TK_KW_F, acc = TK_NOACCESS;
  int t = next();
  if (t != T_COMMA) {
    scan_pushToken(t);
  } else {
    t = next();
    if (t == T_NUMBER) {
      dest = numberChoice(TK_KW_W, TK_KW_F);
      if ((t = next()) == T_COMMA) {
        if (next() != T_NUMBER) syntax();
        acc = numberChoice(TK_KW_C, TK_KW_B);
      } else {
        scan_pushToken(t);
      }
    } else if (isDestWord(t)) {
      dest = (uint32_t)t;
      if ((t = next()) == T_COMMA) {
        t = next();
        if (!isAccessWord(t)) syntax();
        acc = accessWord(t);
      } else {
        scan_pushToken(t);
      }
    } else if (isAccessWord(t)) {
      acc = accessWord(t);
      if ((t = next()) == T_COMMA) {
        t = next();
        if (!isDestWord(t)) syntax();
        dest = (uint32_t)t;
      } else {
        scan_pushToken(t);
      }
    } else {
      syntax();
    }
  }
  n->op_dest = dest;
  finishAccess(n, acc);
}

/* ", b", ", c", ", a" or ", n" (0 access, 1 banked); absent: the rule. */
void accessOperand(OpNode *n) {
  uint32_t acc = TK_NOACCESS;
  int t = next();
  if (t == T_COMMA) {
    t = next();
    if (t == T_NUMBER)
      acc = numberChoice(TK_KW_C, TK_KW_B);
    else if (isAccessWord(t))
      acc = accessWord(t);
    else
      syntax();
  } else {
    scan_pushToken(t);
  }
  finishAccess(n, acc);
}

/* '[' e ']': an indexed literal (the '[' has been read). */
void indexedOperand(OpNode *n) {
  needXinst();
  operand(&n->op_1, OK_LITERAL);
  expect(T_RBRACK);
  n->op_flags |= OP18_INDEXED;
  n->op_access = TK_KW_C;
}

/* The byte-oriented instructions with a destination. */
void fileWithDest(int t, uint16_t opcode) {
  OpNode *n = newNode((uint32_t)t, opcode);
  int first = next();
  if (first == T_LBRACK && t != TK_MOVWF) {
    indexedOperand(n);
    n->op_dest = TK_KW_F;
    int c = next();
    if (c == T_COMMA) {
      c = next();
      if (c == T_NUMBER)
        n->op_dest = numberChoice(TK_KW_W, TK_KW_F);
      else if (isDestWord(c))
        n->op_dest = (uint32_t)c;
      else
        syntax();
    } else {
      scan_pushToken(c);
    }
    return;
  }
  if (first == T_LBRACK) {  // movwf [k]
    indexedOperand(n);
    return;
  }
  operandFrom(&n->op_1, OK_FILE, first);
  destAccess(n);
  if (t == TK_MOVWF && n->op_dest == TK_KW_W) {
    n->op_type = TK_MOVF;
    n->op_subop = 0x5000;
    return;
  }
  if (t != TK_DECSKIP && (t == TK_MOVWF || n->op_dest == TK_KW_F)) markJumpTable(n);
}

/* mulwf, cpfseq ..., clrf ...: a file register and an access operand. */
void fileWithAccess(int t, uint16_t opcode) {
  OpNode *n = newNode((uint32_t)t, opcode);
  int first = next();
  if (first == T_LBRACK) {
    indexedOperand(n);
    return;
  }
  operandFrom(&n->op_1, OK_FILE, first);
  accessOperand(n);
}

/* A comma and then either an access word with its comma (the written
** access token), or the first token of an expression, which may begin
** with c: or b: (*prefix). */
uint32_t accessBetween(int *t, int *prefix) {
  *prefix = 0;
  int w = next();
  if (w == TK_KW_C || w == TK_KW_B) {
    int u = next();
    if (u == T_COMMA) {
      *t = next();
      return accessWord(w);
    }
    if (u != T_COLON) syntax();
    *prefix = w == TK_KW_C ? PREFIX_ACCESS : PREFIX_NONE + 1;
    *t = next();
    return TK_NOACCESS;
  }
  *t = w;
  return TK_NOACCESS;
}

/* bcf f, b [, a] | bcf f, c, b | bcf f, b, b | bcf [k], b */
void bitInstruction(int t, uint16_t opcode) {
  OpNode *n = newNode((uint32_t)t, opcode);
  int first = next();
  if (first == T_LBRACK) {
    indexedOperand(n);
    expect(T_COMMA);
    operand(&n->op_2, OK_BIT);
    return;
  }
  operandFrom(&n->op_1, OK_FILE, first);
  expect(T_COMMA);
  int bt, prefix;
  uint32_t acc = accessBetween(&bt, &prefix);
  operandFrom(&n->op_2, OK_BIT, bt, prefix);
  if (acc != TK_NOACCESS) {
    finishAccess(n, acc);
    return;
  }
  accessOperand(n);
}

/* movff s, d [, c|a] | movff s, c, d [, c|a] | movffl s, d [, c|a] */
void moveInstruction(int t, uint16_t opcode) {
  OpNode *n = newNode((uint32_t)t, opcode);
  operand(&n->op_1, OK_FILE);
  expect(T_COMMA);
  int dt, prefix;
  uint32_t between = accessBetween(&dt, &prefix);
  if (between == TK_KW_B || (between == TK_KW_C && t != TK_MOVFF)) syntax();
  operandFrom(&n->op_2, OK_FILE, dt, prefix);
  int c = next();
  if (c == T_COMMA) {
    c = next();
    if (c != TK_KW_C && c != TK_KW_A) syntax();
  } else {
    scan_pushToken(c);
  }
}

/* call e [, f|0|1] */
void callInstruction(uint16_t opcode) {
  OpNode *n = newNode(TK_CALL, opcode);
  operand(&n->op_1, OK_ADDRESS);
  int t = next();
  if (t != T_COMMA) {
    scan_pushToken(t);
    return;
  }
  t = next();
  if (t == TK_KW_F) {
    n->op_subop |= 0x0100;
  } else if (t == T_NUMBER) {
    if (gLex.yylval.num == 1)
      n->op_subop |= 0x0100;
    else if (gLex.yylval.num != 0)
      alert_msg(876);
  } else {
    syntax();
  }
}

/* return and retfie [f|0|1] */
void returnInstruction(uint16_t opcode) {
  OpNode *n = newNode(TK_RETURN, opcode);
  int t = next();
  if (t == TK_KW_F) {
    n->op_subop |= 1;
  } else if (t == T_NUMBER) {
    if (gLex.yylval.num == 1)
      n->op_subop |= 1;
    else if (gLex.yylval.num != 0)
      alert_msg(876);
  } else {
    scan_pushToken(t);
  }
}

/* tblrd and tblwt with *, *+, *- or +* (absent: *). */
void tableInstruction(uint16_t opcode) {
  uint16_t mode = 0;
  int t = next();
  if (t == T_STAR) {
    int u = next();
    if (u == T_PLUS)
      mode = 1;
    else if (u == T_MINUS)
      mode = 2;
    else
      scan_pushToken(u);
  } else if (t == T_PLUS) {
    expect(T_STAR);
    mode = 3;
  } else {
    scan_pushToken(t);
  }
  newNode(TK_TBL, (uint16_t)(opcode | mode));
}

/* lfsr n, k and addfsr/subfsr n, k: n a constant 0-3. */
void fsrInstruction(int t, uint16_t opcode) {
  OpNode *n = newNode((uint32_t)t, opcode);
  operand(&n->op_1, OK_LITERAL);
  const AsmValue *fsr = &n->op_1.value;
  if (!expr_isConst(fsr) || (uint64_t)fsr->v_offs > 3)
    alert_msg(t == TK_LFSR ? 1225 : 1495);
  else if (t == TK_LFSR)
    n->op_subop = (uint16_t)(opcode + (fsr->v_offs << 4));
  expect(T_COMMA);
  operand(&n->op_2, OK_LITERAL);
}

/* movsf [zs], d | movsfl [zs], d | movss [zs], [zd] */
void stackMove(int t, uint16_t opcode) {
  needXinst();
  OpNode *n = newNode((uint32_t)t, opcode);
  expect(T_LBRACK);
  operand(&n->op_1, OK_LITERAL);
  expect(T_RBRACK);
  expect(T_COMMA);
  if (t == TK_MOVSS) {
    expect(T_LBRACK);
    operand(&n->op_2, OK_LITERAL);
    expect(T_RBRACK);
  } else {
    operand(&n->op_2, OK_FILE);
  }
}

/* ---- Symbol declarations ---- */

/* A symbol name, also when it is spelt like an operand word (f, w, b, c, a). */
AsmSymbol *nameOf(int t) {
  if (t == T_IDENT) return gLex.yylval.sym;
  if (isDestWord(t) || isAccessWord(t)) return sym_lookup(textOf(), SYM_ORDINARY);
  syntax();
}

AsmSymbol *nameOperand(void) { return nameOf(next()); }

void nameList(void (*apply)(AsmSymbol *)) {
  for (;;) {
    int t = next();
    if (t == TK_KW_C) {  // the qualifier c: is accepted and ignored
      expect(T_COLON);
      t = next();
    }
    apply(nameOf(t));
    t = next();
    if (t != T_COMMA) {
      scan_pushToken(t);
      return;
    }
  }
}

void declareGlobal(AsmSymbol *s) {
  s->s_flags |= SF_GLOBAL;
  s->s_refcount = SYM_KEEP_COUNT;
}

void declarePublic(AsmSymbol *s) {
  if (s->s_flags & SF_EXTERN) alert_msg(863);
  declareGlobal(s);
}

void declareExtern(AsmSymbol *s) {
  if (!(s->s_flags & SF_UNDEFINED)) alert_msg(862);
  s->s_flags |= SF_EXTERN | SF_GLOBAL;
  s->s_refcount = SYM_KEEP_COUNT;
}

void declareLocal(AsmSymbol *s) {
  s->s_flags |= SF_LOCAL;
  s->s_refcount = SYM_KEEP_COUNT;
}

/* ---- PSECT ---- */

/* A psect flag's constant argument after '=', or -1 after the message. */
int64_t flagValue(uint32_t badMessage, int64_t least = 1) {
  expect(T_EQUALS);
  int64_t v;
  if (!constantOperand(next(), &v) || v < least) {
    alert_msg(badMessage);
    return -1;
  }
  return v;
}

/* A field that takes a value once: a second, different value is the
** message and the old value stays. */
template <typename T>
void setOnce(T *field, int64_t v, uint32_t redefined) {
  if (*field != 0 && *field != (T)v)
    alert_msg(redefined);
  else
    *field = (T)v;
}

/* The optimisation selection of an optim= word, or 0. */
uint32_t optimBit(int token) {
  switch (token) {
  case TK_PF_INLINE: return 0x08;
  case TK_PF_PA: return 0x10;
  case TK_PF_JUMP: return 0x20;
  case TK_PF_PEEP: return 0x40;
  case TK_PF_REMOVE: return 0x80;
  case TK_PF_CODECOV: return 0x200;
  default: return 0;
  }
}

void psectFlagsOf(AsmSymbol *p, int *optimGiven) {
  PsectInfo *ps = &p->s_psect;
  int t;
  for (t = next(); t == T_COMMA; t = next()) {
    int f = next();
    int64_t v;
    switch (f) {
    case TK_PSECTFLAG: p->s_flags |= (uint64_t)(uint16_t)gLex.yylval.num; break;
    case TK_PF_SIZE: if ((v = flagValue(864)) >= 0) setOnce(&ps->p_size, v, 865); break;
    case TK_PF_LIMIT: if ((v = flagValue(1013)) >= 0) setOnce(&ps->p_limit, v, 1014); break;
    case TK_PF_RELOC: if ((v = flagValue(866)) >= 0) setOnce(&ps->p_reloc, v, 867); break;
    case TK_PF_DELTA: if ((v = flagValue(868)) >= 0) setOnce(&ps->p_delta, v, 869); break;
    // Space 0 is program memory, the space every code psect names.
    case TK_PF_SPACE: if ((v = flagValue(871, 0)) >= 0) setOnce(&ps->p_space, v, 872); break;
    case TK_PF_CLASS: {
      expect(T_EQUALS);
      gLex.psectFlags = SYM_CLASS;
      int n = next();
      gLex.psectFlags = SYM_PSECT;
      if (n != T_IDENT) syntax();
      if (ps->p_class != nullptr && ps->p_class != gLex.yylval.sym)
        alert_msg(873);
      else
        ps->p_class = gLex.yylval.sym;
      break;
    }
    case TK_PF_WITH:
      expect(T_EQUALS);
      if (next() != T_IDENT) syntax();
      if (ps->p_with != nullptr && ps->p_with != gLex.yylval.sym)
        alert_msg(874);
      else
        ps->p_with = gLex.yylval.sym;
      break;
    case TK_PF_GROUP:
      expect(T_EQUALS);
      if (!constantOperand(next(), &v))
        alert_msg(847);
      else
        ps->p_group = (uint32_t)v;
      *optimGiven = 1;
      break;
    case TK_PF_OPTIM: {
      // Words separated by colons; an empty word adds nothing.
      expect(T_EQUALS);
      uint32_t bits = 0;
      for (;;) {
        int item = next();
        uint32_t bit = optimBit(item);
        if (bit == 0 && item != T_COLON) {
          scan_pushToken(item);
          break;
        }
        bits |= bit;
      }
      ps->p_optim |= bits | 1;
      if (bits & 0x08) ps->p_inline = 1;
      ps->p_keep = !(bits & 0x80);
      *optimGiven = 1;
      break;
    }
    case TK_PF_INLINE: ps->p_inline = 1; *optimGiven = 1; break;
    case TK_PF_KEEP: ps->p_keep = 1; *optimGiven = 1; break;
    case TK_PF_NOEXEC: ps->p_noexec = 1; break;
    case TK_PF_LOWDATA: ps->p_lowdata = 1; break;
    case TK_PF_MINKVG: ps->p_optim |= 0x100; *optimGiven = 1; break;
    case TK_PF_CODECOV: ps->p_optim |= 0x200; *optimGiven = 1; break;
    default: syntax();
    }
  }
  scan_pushToken(t);
}

void psectDirective(void) {
  gLex.psectFlags = SYM_PSECT;
  int t = next();
  if (t != T_IDENT) syntax();
  AsmSymbol *p = gLex.yylval.sym;
  if (p != gSym.current) {
    if (gSym.current != nullptr) gSym.current->s_psect.p_cline = (uint32_t)gParse18.cline;
    gSym.current = p;
  }
  if (list_isEmpty(p->s_psect.p_node)) gParse18.asmopt |= ASMOPT18_JUMPTABLE;
  int optimGiven = 0;
  psectFlagsOf(p, &optimGiven);
  gLex.psectFlags = 0;
  PsectInfo *ps = &p->s_psect;
  if (!(p->s_flags & PF_LOCAL))
    p->s_flags |= PF_GLOBAL;
  else if (p->s_flags & PF_GLOBAL)
    alert_msg(857);
  if (p->s_flags & PF_NOTE) {
    ps->p_noexec = 1;
    if (optimGiven) alert_msg(1519);
    ps->p_optim = ps->p_group = 0;
    ps->p_inline = ps->p_keep = 0;
  }
}

/* ---- Data, layout and conditions ---- */

void dataDirective(uint16_t width) {
  OpNode *n = newNode(TK_DATA, width);
  OpData **tail = &n->op_data;
  for (;;) {
    OpData *d = (OpData *)mem_alloc(sizeof(OpData));
    Operand v;
    expression(next(), &v);
    d->value = v.v;
    *tail = d;
    tail = &d->next;
    int t = next();
    if (t != T_COMMA) {
      scan_pushToken(t);
      return;
    }
  }
}

/* A constant directive operand at least min, else the message; the value
** as given (0 when not a constant). */
int64_t positiveOperand(int64_t min, uint32_t message) {
  int64_t v;
  int isConst = constantOperand(next(), &v);
  if (!isConst || v < min) alert_msg(message);
  return isConst ? v : 0;
}

void layoutNode(uint32_t type, int64_t v) {
  OpNode *n = newNode(type, 0);
  n->op_value = v;
  n->op_1.kind = OK_LITERAL;
  expr_setConst(&n->op_1.value, v);
}

/* text or (text) */
const char *textOperand(void) {
  int t = next();
  int paren = t == T_LPAREN;
  if (paren) t = next();
  if (t != T_STRING) syntax();
  const char *text = gLex.yylval.str;
  if (paren) expect(T_RPAREN);
  return text;
}

uint32_t numberOperand(void) {
  if (next() != T_NUMBER) syntax();
  return (uint32_t)gLex.yylval.num;
}

/* __badram and __badrom: n or n-m, separated by commas; read and ignored. */
void rangeList(void) {
  for (;;) {
    numberOperand();
    int t = next();
    if (t == T_MINUS) {
      numberOperand();
      t = next();
    }
    if (t != T_COMMA) {
      scan_pushToken(t);
      return;
    }
  }
}

/* ---- Function information ---- */

int bySerial(const void *a, const void *b) {
  uint32_t x = (*(AsmSymbol *const *)a)->s_serial, y = (*(AsmSymbol *const *)b)->s_serial;
  return x < y ? -1 : x > y;
}

/* fncall, fnarg, fnbreak a, b: b joins one of a's sets. */
void functionPair(void **set) {
  expect(T_COMMA);
  AsmSymbol *b = nameOperand();
  if (*set == nullptr) *set = set_new(bySerial);
  set_add((Set *)*set, b);
}

void fnsizeDirective(AsmSymbol *a) {
  int64_t e1, e2;
  expect(T_COMMA);
  int ok = constantOperand(next(), &e1) && e1 >= 0;
  expect(T_COMMA);
  ok = constantOperand(next(), &e2) && e2 >= 0 && ok;
  if (!ok) {
    alert_msg(853);
    return;
  }
  // The first field keeps the largest second size, the second the largest first.
  if ((uint16_t)e2 > a->s_fnsize[0]) a->s_fnsize[0] = (uint16_t)e2;
  if ((uint16_t)e1 > a->s_fnsize[1]) a->s_fnsize[1] = (uint16_t)e1;
  a->s_flags |= SF_FNSIZE;
}

void fnalignDirective(void) {
  Vector *names = vec_new();
  vec_add(names, nameOperand());
  int t;
  for (t = next(); t == T_COMMA; t = next()) vec_add(names, nameOperand());
  scan_pushToken(t);
  if (gParse18.fnalign == nullptr) gParse18.fnalign = vec_new();
  vec_add(gParse18.fnalign, names);
}

/* fnconf text1, text2, text3 [, n]: the texts are read as raw words. */
void fnconfDirective(void) {
  gLex.scanState = 6;
  for (int i = 0; i < 3; i++) {
    if (i > 0) expect(T_COMMA);
    if (next() != T_STRING) syntax();
    gParse18.fnconf[i] = gLex.yylval.str;
  }
  int t = next();
  gParse18.fnconfNumber = 0;
  if (t == T_COMMA) {
    gParse18.fnconfNumber = numberOperand();
  } else {
    scan_pushToken(t);
  }
  gParse18.hasFnconf = 1;
  gLex.scanState = 0;
}

/* dabs space, address, size [, name] */
void dabsDirective(void) {
  uint32_t space = numberOperand();
  expect(T_COMMA);
  uint32_t address = numberOperand();
  expect(T_COMMA);
  uint32_t size = numberOperand();
  AsmSymbol *label = nullptr;
  int t = next();
  if (t == T_COMMA)
    label = nameOperand();
  else
    scan_pushToken(t);
  dabs_add((int32_t)space, address, size, label);
}

/* ---- Source positions ---- */

const char *inputFileName(void) {
  for (uint32_t i = gLex.inputs != nullptr ? vec_size(gLex.inputs) : 0; i > 0; i--) {
    InputRecord *r = (InputRecord *)vec_elementAt(gLex.inputs, i - 1);
    if (r->in_kind == 0) return r->in_name;
  }
  return gLex.curFile;
}

/* A line marker; t is the token after '#'. */
void lineMarker(int t) {
  if (endsLine(t)) {
    gLex.asmLine = gLex.fileLine;
    gLex.curFile = inputFileName();
    gParse18.cfile = nullptr;
    return;
  }
  if (t != T_NUMBER) syntax();
  int64_t n = gLex.yylval.num;
  t = next();
  const char *text = nullptr;
  if (t == T_STRING) {
    text = gLex.yylval.str;
    for (t = next(); t == T_NUMBER; t = next()) {
    }
  }
  if (!endsLine(t)) syntax();
  if (text != nullptr) {
    // The compiler's own pseudo files (<built-in>, <command line>) change nothing.
    size_t len = strlen(text);
    if (text[0] == '<' || (len > 0 && text[len - 1] == '>')) return;
    gLex.curFile = text;
    gParse18.cfile = text;
  }
  gLex.asmLine = (uint64_t)(n - 1);
  gLex.debugLine = (uint64_t)(n - 1);
  gParse18.cline = (uint64_t)(n - 1);
}

void fileDirective(void) {
  if (next() != T_STRING) syntax();
  const char *text = gLex.yylval.str;
  gParse18.cfile = text[0] != 0 ? text : nullptr;
}

void lineDirective(void) {
  int t = next();
  if (t == T_HASH) {
    gParse18.lineMode = 1;
    return;
  }
  if (t != T_NUMBER) syntax();
  gParse18.cline = (uint64_t)gLex.yylval.num;
  gParse18.lineMode = 0;
}

/* ---- Listing controls ---- */

/* A radix value: hex, dec, oct or a number; 2 to 16, else 852. */
void setRadix(int t) {
  if (t != TK_RADIXNAME && t != T_NUMBER) syntax();
  int64_t r = gLex.yylval.num;
  if (r < 2 || r > 16)
    alert_msg(852);
  else
    gLex.radix = (int)r;
}

/* LIST options in scanner mode 4: c=, n=, t=, p=, r=. */
void listOptions(void) {
  int saved = gLex.scanState;
  gLex.scanState = 4;
  int t = next();
  if (endsLine(t) || (saved == 3 && t == T_COMMA)) {
    scan_pushToken(t);
    gLex.scanState = saved;
    return;
  }
  for (;;) {
    int64_t v;
    switch (t) {
    case TK_LO_C:
      expect(T_EQUALS);
      if (!constantOperand(next(), &v) || v <= 0)
        alert_msg(859);
      else if (v < 49)
        alert_msg(860);
      else
        gParse18.pageWidth = (uint32_t)v;
      break;
    case TK_LO_N:
      expect(T_EQUALS);
      if (!constantOperand(next(), &v) || v <= 0)
        alert_msg(861);
      else if (v < 15)
        alert_msg(835);
      else
        gParse18.formLength = (uint32_t)v;
      break;
    case TK_LO_T:
      expect(T_EQUALS);
      t = next();
      if (t != TK_LO_ON && t != TK_LO_OFF) syntax();
      gParse18.truncate = t == TK_LO_ON;
      break;
    case TK_LO_P:
      expect(T_EQUALS);
      gLex.scanState = 5;
      t = next();
      gLex.scanState = 4;
      if (t != T_DEVNAME) syntax();
      break;
    case TK_LO_R:
      expect(T_EQUALS);
      alert_msg(2069);
      setRadix(next());
      break;
    default:
      syntax();
    }
    t = next();
    if (t != T_COMMA) break;
    t = next();
    if (saved == 3 && !(t >= TK_LO_C && t <= TK_LO_OFF)) {
      // In an OPT line the comma may end the options and start a control.
      scan_pushToken(t);
      t = T_COMMA;
      break;
    }
  }
  scan_pushToken(t);
  gLex.scanState = saved;
}

void asmopt(int which) {
  switch (which) {
  case TK_AO_OFF: gParse18.asmopt |= ASMOPT18_OFF; break;
  case TK_AO_ON: gParse18.asmopt &= ~ASMOPT18_OFF; break;
  case TK_AO_PUSH:
    if (gParse18.asmoptStack == nullptr) gParse18.asmoptStack = vec_new();
    vec_add(gParse18.asmoptStack, (void *)(uintptr_t)gParse18.asmopt);
    break;
  default:
    if (gParse18.asmoptStack == nullptr || vec_size(gParse18.asmoptStack) == 0)
      alert_msg(1507);
    else
      gParse18.asmopt = (uint32_t)(uintptr_t)vec_pop(gParse18.asmoptStack);
    break;
  }
}

void includeFile(const char *name) {
  newNode(TK_INCLUDE, 0)->op_text = name;
  scan_skipLine();
  scan_include(name);
}

/* The listing directives and their OPT controls; t is the keyword token,
** sub its value. */
void listingDirective(int t, int sub) {
  switch (t) {
  case TK_COND: gParse18.listFalseBlocks = sub || gParse18.listAll; break;
  case TK_EXPAND: gLex.listExpansions = sub || gParse18.listAll; break;
  case TK_LIST:
    gLex.listing = sub || gParse18.listAll;
    listOptions();
    break;
  case TK_CALLSTACK: gParse18.callstack = numberOperand(); break;
  case TK_PAGELENGTH: gParse18.formLength = numberOperand(); break;
  case TK_PAGEWIDTH: gParse18.pageWidth = numberOperand(); break;
  case TK_TITLE: case TK_SUBTITLE: {
    const char *text = textOperand();
    if (t == TK_TITLE)
      gParse18.title = text;
    else
      gParse18.subtitle = text;
    newNode(TK_TITLE, t == TK_SUBTITLE)->op_text = text;
    break;
  }
  default:
    syntax();
  }
}

/* OPT control, control ... (and '$' control ...): each control warns 2068
** with the word written and acts as its directive. */
void optDirective(void) {
  gLex.scanState = 3;
  for (;;) {
    int t = next();
    if (endsLine(t)) {
      scan_pushToken(t);
      break;
    }
    int sub = (int)gLex.yylval.num;
    alert_msg(2068, stringcache_add(textOf()));
    switch (t) {
    case TK_ASMOPT_ONOFF: asmopt(sub ? TK_AO_ON : TK_AO_OFF); break;
    case TK_ASMOPT_PUSHPOP: asmopt(sub ? TK_AO_PUSH : TK_AO_POP); break;
    case TK_INCLUDE:
      gLex.scanState = 0;
      includeFile(textOperand());
      return;
    case TK_COND: case TK_EXPAND: case TK_LIST: case TK_CALLSTACK: case TK_PAGELENGTH: case TK_PAGEWIDTH:
    case TK_TITLE: case TK_SUBTITLE:
      listingDirective(t, sub);
      break;
    default:
      syntax();
    }
    t = next();
    if (t != T_COMMA) {
      scan_pushToken(t);
      break;
    }
  }
  gLex.scanState = 0;
}

/* CONFIG setting = value, ...: names and value names are raw words. */
void configDirective(void) {
  gLex.scanState = 10;
  for (;;) {
    if (next() != T_STRING) syntax();
    const char *name = gLex.yylval.str;
    expect(T_EQUALS);
    int t = next();
    if (t == T_STRING)
      cfg_prog_with_name(name, gLex.yylval.str);
    else if (t == T_NUMBER)
      cfg_prog_with_value(name, (uint64_t)gLex.yylval.num);
    else
      syntax();
    t = next();
    if (t != T_COMMA) {
      scan_pushToken(t);
      break;
    }
  }
  gLex.scanState = 0;
}

/* ---- Statements ---- */

/* The statement family of an instruction keyword is checked as it is read
** (the family of a later operand word must not hide it): every instruction
** except banksel, and callw, addfsr and subfsr only without the extended set. */
void checkFamily(int t) {
  switch (t) {
  case TK_BANKSEL: return;
  case TK_CALLW: case TK_FSROP:
    if (gParse18.xinst) return;
    break;
  default:
    break;
  }
  kw_check_family();
}

/* One statement whose first token is t. */
void statement(int t) {
  uint16_t sub = (uint16_t)gLex.yylval.num;
  OpNode *n;
  switch (t) {
  case TK_INHERENT:
    checkFamily(t);
    if (gParse18.noTrans && sub == 0xF000) sub = 0;
    newNode(TK_INHERENT, sub);
    return;
  case TK_PUSHPOP: case TK_CALLW: case TK_TRAP: case TK_TRET: case TK_DEBUGOP:
    checkFamily(t);
    newNode((uint32_t)t, sub);
    return;
  case TK_TBLMODE:
    checkFamily(t);
    newNode(TK_TBL, sub);
    return;
  case TK_TBL:
    checkFamily(t);
    tableInstruction(sub);
    return;
  case TK_ROTATE: case TK_SWAPF: case TK_LOGICWF: case TK_SUBWF: case TK_ADDWF: case TK_INCDEC: case TK_MOVF:
  case TK_DECSKIP: case TK_MOVWF:
    checkFamily(t);
    fileWithDest(t, sub);
    return;
  case TK_MULWF: case TK_CMPSKIP: case TK_FAOP:
    checkFamily(t);
    fileWithAccess(t, sub);
    return;
  case TK_BITOP: case TK_BITSKIP:
    checkFamily(t);
    bitInstruction(t, sub);
    return;
  case TK_MOVFF: case TK_MOVFFL:
    checkFamily(t);
    moveInstruction(t, sub);
    return;
  case TK_GOTO: case TK_BRA: case TK_RCALL: case TK_BCOND:
    checkFamily(t);
    operand(&newNode((uint32_t)t, sub)->op_1, OK_ADDRESS);
    return;
  case TK_CALL:
    checkFamily(t);
    callInstruction(sub);
    return;
  case TK_RETURN:
    checkFamily(t);
    returnInstruction(sub);
    return;
  case TK_PAGESEL: {
    checkFamily(t);
    Operand ignored;
    expression(next(), &ignored);
    return;
  }
  case TK_BANKSEL:
    operand(&newNode(TK_BANKSEL, sub)->op_1, OK_FILE);
    return;
  case TK_MOVLW: case TK_MOVLB: case TK_LITOP: case TK_RETLW: case TK_SETCNT:
    checkFamily(t);
    operand(&newNode((uint32_t)t, sub)->op_1, OK_LITERAL);
    return;
  case TK_LFSR: case TK_FSROP:
    checkFamily(t);
    fsrInstruction(t, sub);
    return;
  case TK_ULNK: case TK_PUSHL:
    checkFamily(t);
    needXinst();
    operand(&newNode((uint32_t)t, sub)->op_1, OK_LITERAL);
    return;
  case TK_MOVSF: case TK_MOVSFL: case TK_MOVSS:
    checkFamily(t);
    stackMove(t, sub);
    return;
  case TK_PSECT:
    psectDirective();
    return;
  case TK_REPT: {
    Operand v;
    expression(next(), &v);
    expr_fold(&v.v);
    newNode(TK_ENDM, 0);
    macro_rept(v.v.v_offs, expr_isConst(&v.v));
    return;
  }
  case TK_IRP: case TK_IRPC:
    newNode(TK_ENDM, 0);
    if (t == TK_IRP)
      macro_irp();
    else
      macro_irpc();
    return;
  case TK_GLOBAL: nameList(declareGlobal); return;
  case TK_PUBLIC: nameList(declarePublic); return;
  case TK_EXTRN: nameList(declareExtern); return;
  case TK_LOCAL: nameList(declareLocal); return;
  case TK_DATA: dataDirective(sub); return;
  case TK_DS: layoutNode(TK_DS, positiveOperand(0, 854)); return;
  case TK_ORG: layoutNode(TK_ORG, positiveOperand(0, 855)); return;
  case TK_ALIGN: layoutNode(TK_ALIGN, positiveOperand(1, 856)); return;
  case TK_IF: case TK_ELSIF:
    n = newNode((uint32_t)t, 0);
    operand(&n->op_1, OK_LITERAL);
    return;
  case TK_ELSE: case TK_ENDIF:
    newNode((uint32_t)t, 0);
    return;
  case TK_FNCALL: case TK_FNARG: case TK_FNBREAK: {
    AsmSymbol *a = nameOperand();
    functionPair(t == TK_FNCALL ? &a->s_calls : t == TK_FNARG ? &a->s_args : &a->s_breaks);
    return;
  }
  case TK_FNINDIR: {
    AsmSymbol *a = nameOperand();
    expect(T_COMMA);
    uint32_t signature = numberOperand();
    if (a->s_indirs == nullptr) a->s_indirs = set_new(nullptr);
    set_add((Set *)a->s_indirs, (const void *)(uintptr_t)signature);
    return;
  }
  case TK_FNADDR: nameOperand()->s_flags |= SF_FNADDR; return;
  case TK_FNROOT: nameOperand()->s_flags |= SF_FNROOT; return;
  case TK_FNSIZE: fnsizeDirective(nameOperand()); return;
  case TK_FNALIGN: fnalignDirective(); return;
  case TK_FNCONF: fnconfDirective(); return;
  case TK_SIGNAT: {
    AsmSymbol *a = nameOperand();
    expect(T_COMMA);
    a->s_signat = (uint16_t)numberOperand();
    a->s_flags |= SF_SIGNAT;
    return;
  }
  case TK_DABS: dabsDirective(); return;
  case TK_CONFIG: configDirective(); return;
  case TK_PROCESSOR: {
    gLex.scanState = 5;
    int d = next();
    gLex.scanState = 0;
    if (d != T_DEVNAME) syntax();
    if (gUtil.chip != nullptr && strcmp(gLex.yylval.str, dev_name()) != 0) alert_msg(2070);
    return;
  }
  case TK_RADIX: setRadix(next()); return;
  case TK_MAXRAM: {
    Operand ignored;
    expression(next(), &ignored);
    return;
  }
  case TK_BADRAM: rangeList(); return;
  case TK_FILE: fileDirective(); return;
  case TK_LINE: lineDirective(); return;
  case TK_OPT: optDirective(); return;
  default:
    syntax();
  }
}

void equate(AsmSymbol *s, int kind) {
  Operand v;
  expression(next(), &v);
  if (kind == TK_EQU) {
    if ((s->s_label != nullptr || !(s->s_flags & SF_UNDEFINED)) && !expr_equal(&s->s_value, &v.v))
      alert_msg(845, s->s_name);
    s->s_value = v.v;
    s->s_flags = (s->s_flags & ~(uint64_t)SF_UNDEFINED) | SF_EQU;
  } else {
    s->s_value = v.v;
    s->s_flags = (s->s_flags & ~(uint64_t)SF_UNDEFINED) | SF_SET;
  }
  s->s_refcount++;
  newNode((uint32_t)kind, 0)->op_label = s;
}

/* A label whose name begins with "F", "_" or "S" and a digit stays inside a
** jump table (compiler-made case labels); any other ends it. */
int keepsJumpTable(const char *name) {
  return name[0] == '_' || name[0] == 'F' || (name[0] == 'S' && name[1] >= '0' && name[1] <= '9');
}

/* The end of a statement: end of line, or a comment for the node just made. */
void endOfStatement(OpNode *made) {
  int t = next();
  if (t == T_COMMENT) {
    if (made != nullptr) made->op_trailing = stringcache_add(gLex.yylval.pos);
    scan_skipLine();
    return;
  }
  if (t != T_EOL && t != T_EOF) syntax();
  if (t == T_EOF) scan_pushToken(T_EOF);
}

/* A line-level directive (LIST, MESSG, INCLUDE, COND, TITLE, ASMOPT ...);
** whether t is one.  INCLUDE has consumed its line. */
int lineLevelDirective(int t, int *consumed) {
  int sub = (int)gLex.yylval.num;
  *consumed = 0;
  switch (t) {
  case TK_LIST: case TK_COND: case TK_EXPAND: case TK_TITLE: case TK_SUBTITLE: case TK_CALLSTACK:
  case TK_PAGELENGTH: case TK_PAGEWIDTH:
    listingDirective(t, sub);
    return 1;
  case TK_MESSG: {
    const char *text = textOperand();
    newNode(TK_MESSG, (uint16_t)sub)->op_text = text;
    return 1;
  }
  case TK_INCLUDE:
    includeFile(textOperand());
    *consumed = 1;
    return 1;
  case TK_ASMOPT: {
    gLex.scanState = 11;
    int w = next();
    gLex.scanState = 0;
    if (w < TK_AO_ON || w > TK_AO_POP) syntax();
    asmopt(w);
    return 1;
  }
  default:
    return 0;
  }
}

/* One line whose first token is t; false at END. */
int line(int t) {
  gParse18.last = nullptr;
  for (;;) {
    if (t == T_EOL) return 1;
    if (t == T_COMMENT) {
      init_summary_comments(gLex.yylval.pos);
      scan_skipLine();
      return 1;
    }
    if (t == T_IDENT) {
      AsmSymbol *s = gLex.yylval.sym;
      int n = next();
      if (n == T_COLON) {
        if (!keepsJumpTable(s->s_name)) gParse18.asmopt &= ~ASMOPT18_JUMPTABLE;
        OpNode *label = newNode(OPT_LABEL, 0);
        label->op_label = s;
        sym_defineLabel(s, label, gSym.current);
        t = next();
        continue;
      }
      if (n == TK_MACRO) {
        if ((s->s_flags & (SF_UNDEFINED | SF_MACRO)) == 0) alert_msg(858);
        newNode(TK_ENDM, 0);
        macro_defineNamed(s);
        endOfStatement(nullptr);
        return 1;
      }
      if (n == TK_EQU || n == TK_SET) {
        gOpen = nullptr;
        equate(s, n);
        endOfStatement(gParse18.last);
        return 1;
      }
      syntax();
    }
    if (t == T_NUMBER) {
      int64_t num = gLex.yylval.num;
      expect(T_COLON);
      gParse18.asmopt &= ~ASMOPT18_JUMPTABLE;
      newNode(OPT_TLABEL, 0)->op_tlabel = (uint32_t)num;
      t = next();
      continue;
    }
    if (t == TK_END) {
      int n = next();
      if (!endsLine(n)) {
        Operand v;
        expression(n, &v);
        gParse18.start = v.v;
        gParse18.hasStart = 1;
      }
      scan_skipLine();
      return 0;
    }
    if (t == T_HASH) {
      lineMarker(next());
      scan_skipLine();
      return 1;
    }
    int consumed;
    gOpen = nullptr;
    if (t == T_DOLLAR || lineLevelDirective(t, &consumed)) {
      if (t == T_DOLLAR) {
        optDirective();
        consumed = 0;
      }
      if (consumed) return 1;
      t = next();
      if (!endsLine(t)) syntax();
      if (t == T_COMMENT) scan_skipLine();
      if (t == T_EOF) scan_pushToken(T_EOF);
      return 1;
    }
    OpNode *before = gParse18.last;
    statement(t);
    endOfStatement(gParse18.last != before ? gParse18.last : nullptr);
    return 1;
  }
}

/* Error recovery: the rest of the line is discarded and the scanner's
** modes return to normal. */
void recover(int t) {
  if (t != T_EOL && t != T_COMMENT) gParse18.tokens++;
  gParse18.recoveredAt = gParse18.tokens;
  gParse18.recovered = 1;
  gLex.pushed = 0;
  gLex.scanState = 0;
  gLex.psectFlags = 0;
  gFrames.n = gFrames.depth = 0;
  if (t != T_EOL) scan_skipLine();
}

}  // namespace

void yyerror(const char *text) {
  int stack = strcmp(text, "yacc stack overflow") == 0;
  if (!stack && strcmp(text, "syntax error") != 0) {
    alert_printf("%s", text);
    return;
  }
  gLex.scanState = 0;
  gLex.psectFlags = 0;
  gParse18.errors++;
  alert_msg(stack ? 877 : 876);
}

int yyparse(void) {
  for (;;) {
    int t = next();
    if (t == T_EOF) return 0;
    try {
      if (!line(t)) return 0;
    } catch (SyntaxError &) {
      // A statement that fails makes no node.
      if (gOpen != nullptr) op_unlink(gOpen);
      gOpen = nullptr;
      gParse18.last = nullptr;
      // Three tokens (the error line's end among them) must be read after an
      // error before the next one is reported.
      if (!gParse18.recovered || gParse18.tokens - gParse18.recoveredAt >= 3) yyerror("syntax error");
      if (gLastToken == T_EOF) return 1;
      recover(gLastToken);
    } catch (NestingOverflow &) {
      // The parse stack is full: an error of its own, never free text.
      yyerror("yacc stack overflow");
      gFrames.n = gFrames.depth = 0;
      gLex.pushed = 0;
      gLex.scanState = 0;
      gLex.psectFlags = 0;
      return 2;
    }
  }
}
