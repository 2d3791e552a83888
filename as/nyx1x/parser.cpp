// parser: the NYX12/NYX14 scanner and statement grammar (see parser.h).
#include "parser.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "config.h"
#include "fileutils.h"
#include "freecache.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "set.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

/* ---- Scanner ----
** yylex and the one pushed-back token: the target's own scanner over the
** core's input layer (lexutil), with its token codes. */

static int isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static int isHex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

static int wordChar(int c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '$' || c == '?' || c == '_' || c == '@'; }


static int scanWord(int c) {
  uint32_t n = 0;
  gLex.wordCut = 0;
  int starts = isLetter(c) || c == '_' || c == '?' || c == '$' || gLex.scanState == 5;
  scan_putWord(&n, c);
  if (starts || gLex.scanState == 5)
    while (wordChar(scan_peekc())) scan_putWord(&n, scan_getc());
  gLex.word[n] = 0;
  const char *w = gLex.word;
  int t;
  if (gLex.scanState == 6 || gLex.scanState == 10) {
    gLex.yylval.str = stringcache_add(w);
    return T_STRING;
  }
  if (gLex.scanState == 3 && (t = kw_control(w)) >= 0) return t;
  if ((gLex.scanState == 4 || gLex.scanState == 5) && (t = list_opt_parse(w)) >= 0) return t;
  if (gLex.psectFlags != 0 && (t = kw_psectFlag(w)) >= 0) return t;
  if (gLex.scanState == 11 && (t = kw_asmopt(w)) >= 0) return t;
  if (w[0] != '_') {
    uint32_t saveFamily = gLex.family;
    int64_t saveNum = gLex.yylval.num;
    t = kw_main(w);
    if (t == TK_FSR && !gLex.fsrKeywords) {
      t = -1;
      gLex.family = saveFamily;
      gLex.yylval.num = saveNum;
    }
    if (t >= 0) return t;
  }
  if (!starts) {
    alert_msg(844);
    return 0;
  }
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

static int scanString(int quote) {
  uint32_t n = 0;
  gLex.wordCut = 0;
  for (;;) {
    int c = scan_peekc();
    if (c == 0 || gLex.remaining == 0) {
      alert_msg(968);
      break;
    }
    scan_getc();
    if (c == quote) break;
    scan_putWord(&n, c);
  }
  gLex.word[n] = 0;
  gLex.yylval.str = stringcache_add(gLex.word);
  return T_STRING;
}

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

static int twoChar(int second, int ifSecond, int64_t subSecond, int otherwise, int64_t subOther) {
  if (scan_peekc() == second) {
    scan_getc();
    gLex.yylval.num = subSecond;
    return ifSecond;
  }
  gLex.yylval.num = subOther;
  return otherwise;
}

int yylex(void) {
  if (gLex.pushed != 0) return scan_popToken();
  for (;;) {
    int c = scan_getc();
    switch (c) {
    case -1:
      radix_pop();
      return T_EOF;
    case 0:
      radix_pop();
      return T_EOL;
    case '\t': case '\f': case ' ':
      continue;
    case '"': case '\'':
      return scanString(c);
    case '#':
      radix_push(10);
      return T_HASH;
    case '$':
      if (isHex(scan_peekc())) return scan_number(scan_getc(), 16);
      return T_DOLLAR;
    case '%': case '@':
      if (scan_peekc() >= '0' && scan_peekc() <= '9') return scan_number(scan_getc(), c == '%' ? 2 : 8);
      break;
    case '&': gLex.yylval.num = EOP_AND; return T_AND;
    case '^': gLex.yylval.num = EOP_XOR; return T_OR;
    case '|': gLex.yylval.num = EOP_OR; return T_OR;
    case '~': gLex.yylval.num = EOP_NOT; return T_NOT;
    case '(': return T_LPAREN;
    case ')': return T_RPAREN;
    case '[': return T_LBRACK;
    case ']': return T_RBRACK;
    case '*': gLex.yylval.num = EOP_MUL; return T_STAR;
    case ',': return T_COMMA;
    case ':': return T_COLON;
    case '=': gLex.yylval.num = EOP_EQ; return T_EQUALS;
    case '/': gLex.yylval.num = EOP_DIV; return T_DIV;
    case '+': return twoChar('+', T_INC, 0, T_PLUS, EOP_PLUS);
    case '-': return twoChar('-', T_DEC, 0, T_MINUS, EOP_MINUS);
    case '<':
      if (scan_peekc() == '>') { scan_getc(); gLex.yylval.num = EOP_NE; return T_RELOP; }
      if (scan_peekc() == '=') { scan_getc(); gLex.yylval.num = EOP_LE; return T_RELOP; }
      if (scan_peekc() == '<') { scan_getc(); gLex.yylval.num = EOP_SHL; return T_SHIFT; }
      gLex.yylval.num = EOP_LT;
      return T_RELOP;
    case '>':
      if (scan_peekc() == '=') { scan_getc(); gLex.yylval.num = EOP_GE; return T_RELOP; }
      if (scan_peekc() == '>') { scan_getc(); gLex.yylval.num = EOP_SHR; return T_SHIFT; }
      gLex.yylval.num = EOP_GT;
      return T_RELOP;
    case ';':
      gLex.yylval.pos = gLex.rp - 1;
      return T_COMMENT;
    default:
      break;
    }
    if (c >= '0' && c <= '9' && gLex.scanState != 5) return scan_number(c, 0);
    int t = scanWord(c);
    if (t != 0) return t;
  }
}

ParseState gParse;

void parse_reset(void) {
  gParse = ParseState{};
  gParse.listFalseBlocks = 1;
}

namespace {

/* A syntax error unwinds the statement being read; an overflow of the
** nesting bound unwinds the whole parse. */
struct SyntaxError {};
struct NestingOverflow {};

/* The token last returned; it raised the error when a statement fails. */
int gLastToken;

int next(void) {
  if (gLex.pushed == 0) gParse.tokens++;
  return gLastToken = yylex();
}

[[noreturn]] void syntax(void) { throw SyntaxError{}; }

void expect(int want) {
  if (next() != want) syntax();
}

/* ---- Expressions ----
** An explicit stack of frames replaces the recursion of the grammar's
** expression rules: an expression being read, the product chain that is the
** right operand of + or -, an open parenthesis, a unary operator.  Indices,
** never pointers, are kept across next(), since reading a token may start a
** macro expansion and the stack may grow. */

enum { FR_EXPR, FR_PROD, FR_PAREN, FR_UNARY };

struct Frame {
  int kind;
  int code;        /* FR_UNARY: operator (0 for unary +); FR_EXPR, FR_PROD: pending binary operator */
  int has;         /* acc holds the left operand */
  AsmValue acc;
};

struct FrameStack {
  Frame *f;
  uint32_t n, cap;
  uint32_t depth;  /* open parentheses and unary operators */
};
FrameStack gFrames;

void framePush(int kind, int code) {
  if (kind == FR_PAREN || kind == FR_UNARY) {
    if (gFrames.depth >= PARSE_MAX_DEPTH) throw NestingOverflow{};
    gFrames.depth++;
  }
  if (gFrames.n == gFrames.cap) {
    gFrames.cap = gFrames.cap ? gFrames.cap * 2 : 64;
    Frame *grown = (Frame *)realloc(gFrames.f, gFrames.cap * sizeof(Frame));
    if (grown == nullptr) throw NestingOverflow{};
    gFrames.f = grown;
  }
  Frame *fr = &gFrames.f[gFrames.n++];
  fr->kind = kind;
  fr->code = code;
  fr->has = 0;
  fr->acc = AsmValue{};
}

void framePop(void) {
  int kind = gFrames.f[--gFrames.n].kind;
  if (kind == FR_PAREN || kind == FR_UNARY) gFrames.depth--;
}

int binaryCode(int t) {
  switch (t) {
  case T_PLUS: return EOP_PLUS;
  case T_MINUS: return EOP_MINUS;
  case T_STAR: return EOP_MUL;
  case T_EQUALS: return EOP_EQ;
  case T_DIV: case T_SHIFT: case T_AND: case T_OR: case T_RELOP: return (int)gLex.yylval.num;
  default: return 0;
  }
}

int endsExpression(int t) { return t == T_RPAREN || t == T_COMMA || t == T_EOL || t == T_COMMENT || t == T_EOF || t == T_RBRACK; }

/* A floating literal as a whole expression: its single-precision bits. */
int floatWhole(int t, AsmValue *out, int negate) {
  if (t != T_FLOAT) return 0;
  double d = strtod(gLex.word, nullptr);
  int after = next();
  if (!endsExpression(after)) syntax();
  scan_pushToken(after);
  expr_setConst(out, (int64_t)expr_singleBits(negate ? -d : d));
  return 1;
}

/* A term that is a single token (or the defined operator); 0 when t starts
** no leaf. */
int leaf(int t, AsmValue *out) {
  switch (t) {
  case T_NUMBER:
    expr_setConst(out, gLex.yylval.num);
    return 1;
  case T_STRING: {
    const char *s = gLex.yylval.str;
    if (strlen(s) != 1) alert_msg(875);
    expr_setConst(out, (int8_t)(unsigned char)s[0]);
    return 1;
  }
  case T_IDENT: {
    AsmSymbol *s = gLex.yylval.sym;
    if (s->s_flags & (SF_EQU | SF_SET))
      copyexpr(out, &s->s_value);
    else
      expr_setSymbol(out, s, 0);
    s->s_refcount++;
    return 1;
  }
  case T_DOLLAR:
    *out = AsmValue{};
    out->v_rtype = AV_LOCATION;
    out->v_base = gSym.current;
    return 1;
  case T_FWDLABEL:
  case T_BACKLABEL:
    *out = AsmValue{};
    out->v_rtype = t == T_FWDLABEL ? AV_TLABF : AV_TLABB;
    out->v_offs = gLex.yylval.num;
    return 1;
  case TK_DEFINED: {
    int n = next();
    int paren = n == T_LPAREN;
    if (paren) n = next();
    if (n != T_STRING && n != T_IDENT) syntax();
    const char *name = n == T_STRING ? gLex.yylval.str : gLex.yylval.sym->s_name;
    if (paren) expect(T_RPAREN);
    *out = AsmValue{};
    out->v_rtype = AV_DEFINED;
    out->v_name = stringcache_add(name);
    return 1;
  }
  default:
    return 0;
  }
}

void expression(int t, AsmValue *out) {
  enum { S_EXPR, S_TERM, S_HAVE_TERM, S_CONTINUE, S_DONE };
  const uint32_t base = gFrames.n;
  AsmValue v{};
  framePush(FR_EXPR, 0);
  int state = S_EXPR;
  for (;;) {
    switch (state) {
    case S_EXPR:  // t is the first token of the expression on top
      if (floatWhole(t, &v, 0)) {
        framePop();
        state = S_DONE;
        break;
      }
      if (t == T_MINUS) {
        int n = next();
        if (n == T_FLOAT) {
          floatWhole(n, &v, 1);
          framePop();
          state = S_DONE;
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
      case T_MINUS: case T_PLUS: case T_NOT:
        framePush(FR_UNARY, t == T_MINUS ? EOP_MINUS : t == T_NOT ? EOP_NOT : 0);
        t = next();
        break;
      case TK_UNARYFN: {
        int code = (int)gLex.yylval.num;
        t = next();
        if ((code == EOP_FLOAT24 || code == EOP_NORMALIZE32) && t == T_FLOAT) {
          floatWhole(t, &v, 0);
          expr_unary(code, &v);
          state = S_HAVE_TERM;
          break;
        }
        framePush(FR_UNARY, code);
        break;
      }
      default:
        syntax();
      }
      break;
    case S_HAVE_TERM: {  // v is a complete term
      Frame *top = &gFrames.f[gFrames.n - 1];
      if (top->kind == FR_UNARY) {
        if (top->code != 0) expr_unary(top->code, &v);
        framePop();
        break;
      }
      if (top->has)
        expr_binary(top->code, &top->acc, &v);
      else
        top->acc = v, top->has = 1;
      if (top->kind == FR_PROD) {
        int op = next();
        int code = binaryCode(op);
        if (code == EOP_MUL || code == EOP_DIV || code == EOP_MOD) {
          gFrames.f[gFrames.n - 1].code = code;
          t = next();
          state = S_TERM;
          break;
        }
        scan_pushToken(op);
        v = gFrames.f[gFrames.n - 1].acc;
        framePop();
        top = &gFrames.f[gFrames.n - 1];  // the expression whose + or - waits for v
        expr_binary(top->code, &top->acc, &v);
      }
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
      if (code == EOP_PLUS || code == EOP_MINUS) framePush(FR_PROD, 0);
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

/* ---- Nodes ---- */

OpNode *newNode(uint32_t type, uint16_t subop) {
  if (gParse.lineMode) gParse.cline = gLex.asmLine;
  OpNode *n = op_alloc();
  n->op_file = gLex.curFile;
  n->op_line = gLex.asmLine;
  if (gParse.cfile != nullptr) {
    n->op_cfile = gParse.cfile;
    n->op_cline = gParse.cline;
  } else if (gParse.sourcePositions) {
    n->op_cfile = gLex.curFile;
    n->op_cline = gLex.debugLine;
  }
  n->op_comment = list_takePending();
  if (!gLex.listing) n->op_flags |= OP_NOLIST;
  if (gLex.volatileMark) n->op_flags |= OP_VOLATILE;
  if (gLex.volsfrMark) n->op_flags |= OP_VOLATILE | OP_NOOPTLINE;
  if (gLex.clineMark) {
    n->op_flags |= OP_CLINE;
    if (n->op_cfile != nullptr) {
      n->op_file = n->op_cfile;
      n->op_line = n->op_cline;
    }
  }
  op_append(gSym.current, n);
  n->op_flags |= gParse.pendingFlags;
  n->op_callstack = gParse.callstack;
  n->op_type = type;
  n->op_subop = subop;
  gParse.last = n;
  return n;
}

/* An operand expression; folded when asked. */
void operand(OpOperand *o, uint32_t kind, int fold) {
  o->kind = kind;
  expression(next(), &o->value);
  if (fold) expr_fold(&o->value);
}

/* A folded expression; whether it is a constant, with its value in *n. */
int constantOperand(int t, int64_t *n) {
  AsmValue v;
  expression(t, &v);
  expr_fold(&v);
  *n = v.v_offs;
  return expr_isConst(&v);
}

/* The optional ", d" destination: w, f, 0 or 1 (absent: f). */
uint32_t destination(void) {
  int t = next();
  if (t != T_COMMA) {
    scan_pushToken(t);
    return TK_F;
  }
  t = next();
  if (t == TK_W || t == TK_F) return (uint32_t)t;
  int64_t d;
  if (constantOperand(t, &d) && (uint32_t)d <= 1) return (uint32_t)d ? TK_F : TK_W;
  alert_msg(876);
  return TK_F;
}

/* A write of the program counter's low byte marks the computed jump's table. */
void markSwitch(OpNode *n) {
  const AsmValue *v = &n->op_1.value;
  if (expr_isConst(v) && v->v_offs == 2) {
    n->op_flags |= OP_SWITCH;
    gParse.pendingFlags |= OP_SWITCH;
  }
}

/* ---- Instructions with FSR operands ---- */

/* An FSR keyword (fsr0, fsr1) as the constant operand n. */
void fsrOperand(OpOperand *o) {
  expect(TK_FSR);
  o->kind = OK_LITERAL;
  expr_setConst(&o->value, gLex.yylval.num);
}

/* addfsr n, e: n is fsr0, fsr1 or a number (above 1: 847, kept). */
void addfsr(OpNode *n) {
  int t = next();
  n->op_1.kind = OK_LITERAL;
  if (t == TK_FSR) {
    expr_setConst(&n->op_1.value, gLex.yylval.num);
  } else {
    expression(t, &n->op_1.value);
    expr_fold(&n->op_1.value);
    if (!expr_isConst(&n->op_1.value) || (uint64_t)n->op_1.value.v_offs > 1) alert_msg(847);
  }
  expect(T_COMMA);
  operand(&n->op_2, OK_LITERAL, 0);
}

/* moviw and movwi: ++FSRn, --FSRn, FSRn++, FSRn-- (modes 0 to 3), [e]FSRn
** or e[FSRn]. */
void indirect(OpNode *n) {
  int t = next();
  if (t == T_INC || t == T_DEC) {
    n->op_1.kind = OK_FSRMODE;
    expr_setConst(&n->op_1.value, t == T_INC ? 0 : 1);
    fsrOperand(&n->op_2);
    return;
  }
  if (t == TK_FSR) {
    scan_pushToken(t);
    fsrOperand(&n->op_2);
    t = next();
    if (t != T_INC && t != T_DEC) syntax();
    n->op_1.kind = OK_FSRMODE;
    expr_setConst(&n->op_1.value, t == T_INC ? 2 : 3);
    return;
  }
  n->op_1.kind = OK_FILE;
  if (t == T_LBRACK) {
    expression(next(), &n->op_1.value);
    expect(T_RBRACK);
    fsrOperand(&n->op_2);
    return;
  }
  expression(t, &n->op_1.value);
  expect(T_LBRACK);
  fsrOperand(&n->op_2);
  expect(T_RBRACK);
}

/* movi_op and movi_off d, e1, e2: d must be the constant 0 or 1 (1338);
** d 0 writes w. */
void moviForm(OpNode *n) {
  int64_t d;
  if (!constantOperand(next(), &d) || (uint64_t)d > 1) alert_msg(1338, 1u);
  n->op_dest = d == 0 ? TK_W : 0;
  expect(T_COMMA);
  operand(&n->op_1, OK_FILE, 0);
  expect(T_COMMA);
  operand(&n->op_2, OK_FILE, 0);
}

/* ---- Symbol declarations ---- */

void nameList(void (*apply)(AsmSymbol *)) {
  for (;;) {
    int t = next();
    if (t != T_IDENT) syntax();
    apply(gLex.yylval.sym);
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
int64_t flagValue(uint32_t badMessage) {
  expect(T_EQUALS);
  int64_t v;
  if (!constantOperand(next(), &v) || v < 0) {
    alert_msg(badMessage);
    return -1;
  }
  return v;
}

/* The p_optim bit of an optim= item, or 0. */
uint32_t optimItemBit(int token) {
  switch (token) {
  case TK_PF_MERGE: return 0x2;
  case TK_PF_SPLIT: return 0x4;
  case TK_PF_INLINE: return 0x8;
  case TK_PF_PA: return 0x10;
  case TK_PF_JUMP: return 0x20;
  case TK_PF_PEEP: return 0x40;
  case TK_PF_REMOVE: return 0x80;
  case TK_PF_CODECOV: return 0x200;
  default: return 0;
  }
}

/* A field that takes a value once: a second, different non-zero value is
** the message and the old value stays. */
template <typename T>
void setOnce(T *field, int64_t v, uint32_t redefined) {
  if (*field != 0 && *field != (T)v)
    alert_msg(redefined);
  else
    *field = (T)v;
}

void psectDirective(void) {
  gLex.psectFlags = SYM_PSECT;
  int t = next();
  if (t != T_IDENT) syntax();
  AsmSymbol *p = gLex.yylval.sym;
  if (p != gSym.current) {
    gSym.current->s_psect.p_cline = (uint32_t)gParse.cline;
    gSym.current = p;
    if (list_isEmpty(p->s_psect.p_node)) gParse.pendingFlags |= OP_SWITCH;
  }
  PsectInfo *ps = &p->s_psect;
  for (t = next(); t == T_COMMA; t = next()) {
    int f = next();
    int64_t v;
    switch (f) {
    case TK_PSECTFLAG:
      p->s_flags |= (uint64_t)gLex.yylval.num;
      break;
    case TK_PF_SIZE:
      if ((v = flagValue(864)) >= 0) setOnce(&ps->p_size, v, 865);
      break;
    case TK_PF_RELOC:
      if ((v = flagValue(866)) >= 0) setOnce(&ps->p_reloc, v, 867);
      break;
    case TK_PF_DELTA:
      if ((v = flagValue(868)) >= 0) setOnce(&ps->p_delta, v, 869);
      break;
    case TK_PF_SPACE:
      if ((v = flagValue(871)) >= 0) setOnce(&ps->p_space, v, 872);
      break;
    case TK_PF_PAD:
      if ((v = flagValue(870)) >= 0) setOnce(&ps->p_pad, v, 879);
      break;
    case TK_PF_CLASS: {
      expect(T_EQUALS);
      gLex.psectFlags = SYM_CLASS;
      int n = next();
      gLex.psectFlags = SYM_PSECT;
      if (n != T_IDENT) syntax();
      if (ps->p_class && ps->p_class != gLex.yylval.sym)
        alert_msg(873);
      else
        ps->p_class = gLex.yylval.sym;
      break;
    }
    case TK_PF_WITH: {
      expect(T_EQUALS);
      if (next() != T_IDENT) syntax();
      if (ps->p_with && ps->p_with != gLex.yylval.sym)
        alert_msg(874);
      else
        ps->p_with = gLex.yylval.sym;
      break;
    }
    case TK_PF_MERGE:
      if ((v = flagValue(1415)) < 0) break;
      if (v > 1)
        alert_msg(1415);
      else
        setOnce(&ps->p_merge, v, 1416);
      break;
    case TK_PF_SPLIT:
      if ((v = flagValue(1417)) < 0) break;
      if (v > 1)
        alert_msg(1417);
      else
        ps->p_split = v == 0 ? 2 : 1;
      break;
    case TK_PF_GROUP:
      expect(T_EQUALS);
      if (!constantOperand(next(), &v))
        alert_msg(847);
      else
        ps->p_group = (uint32_t)v;
      break;
    case TK_PF_OPTIM: {
      // Items separated by colons; an empty item adds nothing.
      expect(T_EQUALS);
      uint32_t bits = 0;
      for (;;) {
        int item = next();
        uint32_t bit = optimItemBit(item);
        if (bit == 0 && item != T_COLON) {
          scan_pushToken(item);
          break;
        }
        bits |= bit;
      }
      ps->p_optim |= bits | 1;
      ps->p_split = (bits & 0x4) ? 1 : 2;
      ps->p_merge = (bits & 0x2) != 0;
      ps->p_inline = (bits & 0x8) != 0;
      ps->p_keep = !(bits & 0x80);
      break;
    }
    case TK_PF_INLINE: ps->p_inline = 1; break;
    case TK_PF_KEEP: ps->p_keep = 1; break;
    case TK_PF_NOEXEC: ps->p_noexec = 1; break;
    case TK_PF_MINKVG: ps->p_optim |= 0x100; break;
    case TK_PF_CODECOV: ps->p_optim |= 0x200; break;
    default:
      syntax();
    }
  }
  scan_pushToken(t);
  if (!(p->s_flags & PF_LOCAL))
    p->s_flags |= PF_GLOBAL;
  else if (p->s_flags & PF_GLOBAL)
    alert_msg(857);
  if (p->s_flags & PF_NOTE) {
    ps->p_noexec = 1;
    if (ps->p_optim || ps->p_inline || ps->p_keep || ps->p_group || ps->p_merge || ps->p_split == 1) alert_msg(1519);
    ps->p_optim = ps->p_group = 0;
    ps->p_inline = ps->p_keep = ps->p_merge = 0;
    ps->p_split = 2;
  }
  gLex.psectFlags = 0;
}

/* ---- Data, layout and conditions ---- */

void dataDirective(uint16_t bytes) {
  OpNode *n = newNode(TK_DB, bytes);
  OpData **tail = &n->op_data;
  for (;;) {
    OpData *d = (OpData *)mem_alloc(sizeof(OpData));
    expression(next(), &d->value);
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

void condition(uint32_t type) {
  OpNode *n = newNode(type, 0);
  operand(&n->op_1, OK_LITERAL, 1);
}

/* ---- Function information ---- */

int bySerial(const void *a, const void *b) {
  uint32_t x = (*(AsmSymbol *const *)a)->s_serial, y = (*(AsmSymbol *const *)b)->s_serial;
  return x < y ? -1 : x > y;
}

AsmSymbol *nameOperand(void) {
  if (next() != T_IDENT) syntax();
  return gLex.yylval.sym;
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
  if (gParse.fnalign == nullptr) gParse.fnalign = vec_new();
  vec_add(gParse.fnalign, names);
}

/* fnconf text1, text2, text3 [, n]: the texts are read as strings even
** when written as words. */
void fnconfDirective(void) {
  gLex.scanState = 6;
  for (int i = 0; i < 3; i++) {
    if (i > 0) expect(T_COMMA);
    if (next() != T_STRING) syntax();
    gParse.fnconf[i] = gLex.yylval.str;
  }
  int t = next();
  gParse.fnconfNumber = 0;
  if (t == T_COMMA) {
    if (next() != T_NUMBER) syntax();
    gParse.fnconfNumber = (uint32_t)gLex.yylval.num;
  } else {
    scan_pushToken(t);
  }
  gLex.scanState = 0;
}

/* dabs and dlabs space, address, size [, name] */
void dabsDirective(int linear) {
  int64_t space, address, size;
  constantOperand(next(), &space);
  expect(T_COMMA);
  constantOperand(next(), &address);
  expect(T_COMMA);
  constantOperand(next(), &size);
  AsmSymbol *label = nullptr;
  int t = next();
  if (t == T_COMMA) {
    label = nameOperand();
    if (!(label->s_flags & SF_UNDEFINED)) {
      AsmValue at;
      expr_setConst(&at, address);
      if (!expr_equal(&label->s_value, &at)) alert_msg(845, label->s_name);
    }
  } else {
    scan_pushToken(t);
  }
  if (linear)
    dabs_addLinear((int32_t)space, (uint64_t)address, (uint64_t)size, label);
  else
    dabs_add((int32_t)space, (uint64_t)address, (uint64_t)size, label);
}

/* ---- Source positions ---- */

const char *inputFileName(void) {
  for (uint32_t i = gLex.inputs != nullptr ? vec_size(gLex.inputs) : 0; i > 0; i--) {
    InputRecord *r = (InputRecord *)vec_elementAt(gLex.inputs, i - 1);
    if (r->in_kind == 0) return r->in_name;
  }
  return gLex.curFile;
}

/* A preprocessor line marker; t is the token after '#'.  Ignored under -Q. */
void lineMarker(int t) {
  if (t == T_EOL || t == T_COMMENT || t == T_EOF) {
    if (!gParse.noMarkers) {
      gLex.asmLine = gLex.fileLine;
      gLex.curFile = inputFileName();
    }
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
  if (t != T_EOL && t != T_COMMENT && t != T_EOF) syntax();
  if (gParse.noMarkers) return;
  if (text != nullptr) {
    // The compiler's own pseudo files (<built-in>, <command line>) change nothing.
    size_t len = strlen(text);
    if (text[0] == '<' || (len > 0 && text[len - 1] == '>')) return;
    gLex.curFile = text;
    gParse.cfile = text;
  }
  gLex.asmLine = (uint64_t)(n - 1);
  gLex.debugLine = (uint64_t)(n - 1);
  gParse.cline = (uint64_t)(n - 1);
}

void fileDirective(void) {
  if (next() != T_STRING) syntax();
  const char *text = gLex.yylval.str;
  if (gParse.noMarkers) return;
  gParse.cfile = text[0] != 0 ? text : inputFileName();
}

void lineDirective(void) {
  int t = next();
  if (t == T_HASH) {
    gParse.lineMode = 1;
    return;
  }
  if (t != T_NUMBER) syntax();
  int64_t n = gLex.yylval.num;
  if (gParse.noMarkers) return;
  gParse.cline = (uint64_t)n;
  gParse.lineMode = 0;
  if ((uint64_t)n == gLex.asmLine) gLex.asmLine = (uint64_t)(n - 1);
}

/* ---- Listing controls ---- */

/* Whether the rest of the line begins with a LIST option and '=' (read
** without consuming it, as the scan state must be chosen before). */
int nextIsListOption(void) {
  if (gLex.pushed != 0) return 0;
  const char *p = gLex.rp, *end = gLex.rp + gLex.remaining;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  char w[8];
  uint32_t n = 0;
  while (p < end && n < sizeof w - 1 && isLetter((unsigned char)*p)) w[n++] = (char)(*p++ | 0x20);
  w[n] = 0;
  while (p < end && (*p == ' ' || *p == '\t')) p++;
  return n > 0 && p < end && *p == '=' && list_opt_find(w) != nullptr;
}

/* LIST options, in scan state 4: c=, n=, t=, p=, r=.  In an OPT line (scan
** state 3 on entry) a comma may instead end the options and begin the next
** control: then the comma is consumed and 1 returned. */
int listOptions(void) {
  int saved = gLex.scanState;
  int inOpt = saved == 3;
  if (inOpt && !nextIsListOption()) return 0;
  gLex.scanState = 4;
  int t = next();
  if (t == T_EOL || t == T_COMMENT || t == T_EOF) {
    scan_pushToken(t);
    gLex.scanState = saved;
    return 0;
  }
  for (;;) {
    int64_t v;
    switch (t) {
    case TK_LO_C:
      expect(T_EQUALS);
      if (!constantOperand(next(), &v) || v < 0)
        alert_msg(859);
      else if (v < 49)
        alert_msg(860);
      else
        gParse.pageWidth = (uint32_t)v;
      break;
    case TK_LO_N:
      expect(T_EQUALS);
      if (!constantOperand(next(), &v) || v < 0)
        alert_msg(861);
      else if (v < 15)
        alert_msg(835);
      else
        gParse.formLength = (uint32_t)v;
      break;
    case TK_LO_T:
      expect(T_EQUALS);
      t = next();
      if (t != TK_LO_ON && t != TK_LO_OFF) syntax();
      break;
    case TK_LO_P:
      expect(T_EQUALS);
      gLex.scanState = 5;
      t = next();
      gLex.scanState = 4;
      if (t != T_LISTVAL) syntax();
      break;
    case TK_LO_R:
      expect(T_EQUALS);
      if (next() != TK_RADIXWORD) syntax();
      alert_msg(2069);
      gLex.radix = (int)gLex.yylval.num;
      break;
    default:
      syntax();
    }
    t = next();
    if (t != T_COMMA) break;
    if (inOpt && !nextIsListOption()) {
      gLex.scanState = saved;
      return 1;
    }
    t = next();
  }
  scan_pushToken(t);
  gLex.scanState = saved;
  return 0;
}

void asmopt(int which) {
  switch (which) {
  case TK_AO_OFF: gParse.pendingFlags |= PARSE_ASMOPT_OFF; break;
  case TK_AO_ON: gParse.pendingFlags &= ~PARSE_ASMOPT_OFF; break;
  case TK_AO_PUSH:
    if (gParse.asmoptStack == nullptr) gParse.asmoptStack = vec_new();
    vec_add(gParse.asmoptStack, (void *)(uintptr_t)gParse.pendingFlags);
    break;
  default:
    if (gParse.asmoptStack == nullptr || vec_size(gParse.asmoptStack) == 0)
      alert_msg(1507);
    else
      gParse.pendingFlags = (uint32_t)(uintptr_t)vec_pop(gParse.asmoptStack);
    break;
  }
}

uint32_t numberOperand(void) {
  if (next() != T_NUMBER) syntax();
  return (uint32_t)gLex.yylval.num;
}

/* The listing directives and their OPT controls; t is the keyword token,
** sub its sub-code.  1 when the options of a LIST control ended at a comma
** that was consumed. */
int listingDirective(int t, int sub) {
  switch (t) {
  case TK_COND: gParse.listFalseBlocks = sub || gParse.listAll; break;
  case TK_EXPAND: gLex.listExpansions = sub || gParse.listAll; break;
  case TK_LIST:
    gLex.listing = sub || gParse.listAll;
    return listOptions();
  case TK_CALLSTACK: gParse.callstack = numberOperand(); break;
  case TK_PAGELENGTH: gParse.formLength = numberOperand(); break;
  case TK_PAGEWIDTH: gParse.pageWidth = numberOperand(); break;
  case TK_TITLE: case TK_SUBTITLE: {
    const char *text = textOperand();
    if (t == TK_TITLE)
      gParse.title = text;
    else
      gParse.subtitle = text;
    newNode(TK_TITLE, t == TK_SUBTITLE)->op_text = text;
    break;
  }
  default:
    syntax();
  }
  return 0;
}

/* OPT control, control ... (and '$' control ...): each control warns 2068
** with the word written and acts as its directive. */
void optDirective(void) {
  gLex.scanState = 3;
  for (;;) {
    int t = next();
    const char *word = stringcache_add(gLex.word);
    int sub = (int)gLex.yylval.num;
    alert_msg(2068, word);
    switch (t) {
    case TK_ASMOPT_ONOFF: asmopt(sub ? TK_AO_ON : TK_AO_OFF); break;
    case TK_ASMOPT_PUSHPOP: asmopt(sub ? TK_AO_PUSH : TK_AO_POP); break;
    case TK_INCLUDE: {
      const char *name = textOperand();
      newNode(TK_INCLUDE, 0)->op_text = name;
      scan_include(name);
      break;
    }
    case TK_COND: case TK_EXPAND: case TK_LIST: case TK_CALLSTACK: case TK_PAGELENGTH: case TK_PAGEWIDTH:
    case TK_TITLE: case TK_SUBTITLE:
      if (listingDirective(t, sub)) continue;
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

/* CONFIG setting = value, ...: names and value names are read as strings. */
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

/* One statement whose first token is t (a keyword). */
void statement(int t) {
  uint16_t sub = (uint16_t)gLex.yylval.num;
  OpNode *n;
  switch (t) {
  case TK_NOOPER: case TK_TRAP: case TK_PYLON_RET: case TK_PYLON_PUSH: case TK_PYLON_POP: case TK_BRW:
  case TK_CALLW: case TK_RETURN:
    kw_check_family();
    newNode((uint32_t)t, sub);
    return;
  case TK_PYLON_IRQ: case TK_SETCNT: case TK_MOVLW: case TK_MOVLP: case TK_MOVLB: case TK_LITOP:
    kw_check_family();
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_LITERAL, 0);
    return;
  case TK_RETLW:
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_LITERAL, 0);
    return;
  case TK_GOTO: case TK_PAGESEL:
    kw_check_family();
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_ADDRESS, 0);
    return;
  case TK_LJMP: case TK_CALL: case TK_FCALL: case TK_LCALL:
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_ADDRESS, 0);
    return;
  case TK_BANKSEL:
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 0);
    return;
  case TK_TRIS:
    kw_check_family();
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 0);
    return;
  case TK_SUBWF: case TK_MOVF: case TK_SWAPF: case TK_RRF: case TK_IORWF: case TK_DECF: case TK_ADDWF:
  case TK_ASRF:
    kw_check_family();
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 1);
    n->op_dest = destination();
    if (n->op_dest == TK_F) markSwitch(n);
    return;
  case TK_DECFSZ:
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 0);
    n->op_dest = destination();
    return;
  case TK_MOVWF:
    kw_check_family();
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 1);
    n->op_dest = destination();
    if (n->op_dest == TK_W) {
      n->op_type = TK_MOVF;
      n->op_subop = 16;
    } else {
      markSwitch(n);
    }
    return;
  case TK_CLRF:
    kw_check_family();
    n = newNode((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 0);
    n->op_dest = destination();
    if (n->op_dest != TK_F) alert_msg(851);
    return;
  case TK_BCF: case TK_BTFSC:
    n = newNode((uint32_t)t, sub);
    // Only a named macro outlives its expansion; a repeat block's record
    // is freed after its last repetition.
    if (gMacro.current != nullptr && gMacro.current->m_sym != nullptr) n->op_macro = gMacro.current;
    operand(&n->op_1, OK_FILE, 0);
    expect(T_COMMA);
    operand(&n->op_2, OK_BIT, 0);
    return;
  case TK_ADDFSR:
    kw_check_family();
    addfsr(newNode((uint32_t)t, sub));
    return;
  case TK_MOVIW: case TK_MOVWI:
    kw_check_family();
    n = newNode((uint32_t)t, sub);
    if (t == TK_MOVIW) n->op_dest = TK_W;
    indirect(n);
    return;
  case TK_MOVI_OP: case TK_MOVI_OFF:
    kw_check_family();
    moviForm(newNode((uint32_t)t, sub));
    return;
  case TK_PSECT:
    psectDirective();
    return;
  case TK_REPT: {
    AsmValue v;
    expression(next(), &v);
    expr_fold(&v);
    newNode(TK_ENDM, 0);
    macro_rept(v.v_offs, expr_isConst(&v));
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
  case TK_DB:
    dataDirective(sub);
    return;
  case TK_DS: {
    int64_t count = positiveOperand(0, 854);
    n = newNode(TK_DS, 0);
    n->op_value = count;
    n->op_1.kind = OK_LITERAL;
    expr_setConst(&n->op_1.value, count);
    return;
  }
  case TK_ORG: case TK_ALIGN: {
    int64_t v = t == TK_ORG ? positiveOperand(0, 855) : positiveOperand(1, 856);
    n = newNode((uint32_t)t, 0);
    n->op_value = v;
    n->op_1.kind = OK_LITERAL;
    expr_setConst(&n->op_1.value, v);
    return;
  }
  case TK_IF: case TK_ELSIF:
    condition((uint32_t)t);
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
  case TK_DABS: case TK_DLABS:
    dabsDirective(t == TK_DLABS);
    return;
  case TK_CONFIG:
    configDirective();
    return;
  case TK_PROCESSOR: {
    gLex.scanState = 5;
    int n5 = next();
    gLex.scanState = 0;
    if (n5 != T_LISTVAL) syntax();
    const char *name = stringcache_upper(gLex.word);
    if (gUtil.chip != nullptr && strcmp(name, dev_name()) != 0) alert_msg(2070);
    return;
  }
  case TK_RADIX:
    if (next() != TK_RADIXWORD) syntax();
    gLex.radix = (int)gLex.yylval.num;
    return;
  case TK_FILE: fileDirective(); return;
  case TK_LINE: lineDirective(); return;
  case TK_OPT: optDirective(); return;
  default:
    syntax();
  }
}

void equate(AsmSymbol *s, int kind) {
  AsmValue v;
  expression(next(), &v);
  if (kind == TK_EQU) {
    if (!(s->s_flags & SF_UNDEFINED) && !expr_equal(&s->s_value, &v)) alert_msg(845, s->s_name);
    s->s_value = v;
    s->s_flags = (s->s_flags & ~(uint64_t)SF_UNDEFINED) | SF_EQU;
  } else {
    s->s_value = v;
    s->s_flags = (s->s_flags & ~(uint64_t)SF_UNDEFINED) | SF_SET;
  }
  s->s_refcount++;
  OpNode *n = newNode((uint32_t)kind, 0);
  n->op_label = s;
}

int keepsSwitch(const char *name) {
  return name[0] == '_' || name[0] == 'F' || (name[0] == 'S' && name[1] >= '0' && name[1] <= '9');
}

/* The end of a statement: end of line, or a comment that goes to the last node. */
void endOfStatement(void) {
  int t = next();
  if (t == T_COMMENT) {
    if (gParse.last != nullptr) gParse.last->op_trailing = stringcache_add(gLex.yylval.pos);
    scan_skipLine();
    return;
  }
  if (t != T_EOL && t != T_EOF) syntax();
  if (t == T_EOF) scan_pushToken(T_EOF);
}

/* INCLUDE "name" or INCLUDE ("name"): the rest of the line is discarded
** before the file becomes the input, so that its first line is read next. */
void includeDirective(void) {
  const char *name = textOperand();
  if (gSym.current != nullptr) newNode(TK_INCLUDE, 0)->op_text = name;
  scan_skipLine();
  scan_include(name);
}

/* A line-level directive (LIST, MESSG, COND, TITLE, ASMOPT ...): the end of
** line after it is read as a line of its own.  Whether t is one. */
int lineLevelDirective(int t) {
  int sub = (int)gLex.yylval.num;
  switch (t) {
  case TK_LIST: case TK_COND: case TK_EXPAND: case TK_TITLE: case TK_SUBTITLE: case TK_CALLSTACK:
  case TK_PAGELENGTH: case TK_PAGEWIDTH:
    listingDirective(t, sub);
    return 1;
  case TK_MESSG: {
    const char *text = textOperand();
    OpNode *n = newNode(TK_MESSG, (uint16_t)sub);
    n->op_text = text;
    return 1;
  }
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
  for (;;) {
    if (t == T_EOL) return 1;
    if (t == T_COMMENT) {
      const char *text = gLex.yylval.pos;
      static const char kRts[] = ";Optim note: uses rts: ";
      if (gParse.optimize && strncmp(text, kRts, sizeof kRts - 1) == 0) {
        const char *name = lexutil_trimIntern(text + sizeof kRts - 1);
        sym_lookup(name, SYM_ORDINARY)->s_flags |= SF_USESRTS;
      } else {
        init_summary_comments(text);
      }
      scan_skipLine();
      return 1;
    }
    if (t == T_IDENT) {
      AsmSymbol *s = gLex.yylval.sym;
      int n = next();
      if (n == T_COLON) {
        if (!keepsSwitch(s->s_name)) gParse.pendingFlags &= ~(uint32_t)OP_SWITCH;
        OpNode *label = newNode(OPT_LABEL, 0);
        label->op_label = s;
        sym_defineLabel(s, label, gSym.current);
        t = next();
        continue;
      }
      if (n == TK_MACRO) {
        // A macro may be defined again (the macro facility warns when the
        // body differs); any other defined name is taken.
        if ((s->s_flags & (SF_UNDEFINED | SF_MACRO)) == 0) alert_msg(858);
        newNode(TK_ENDM, 0);
        macro_defineNamed(s);
        endOfStatement();
        return 1;
      }
      if (n == TK_EQU || n == TK_SET) {
        equate(s, n);
        endOfStatement();
        return 1;
      }
      syntax();
    }
    if (t == T_NUMBER) {
      int64_t num = gLex.yylval.num;
      expect(T_COLON);
      gParse.pendingFlags &= ~(uint32_t)OP_SWITCH;
      OpNode *n = newNode(OPT_TLABEL, 0);
      n->op_tlabel = (uint32_t)num;
      t = next();
      continue;
    }
    if (t == TK_END) {
      int n = next();
      if (!(n == T_EOL || n == T_COMMENT || n == T_EOF)) {
        expression(n, &gParse.start);
        gParse.hasStart = 1;
      }
      scan_skipLine();
      return 0;
    }
    if (t == TK_INCLUDE) {
      includeDirective();
      return 1;
    }
    if (t == T_HASH) {
      lineMarker(next());
      scan_skipLine();
      return 1;
    }
    if (t == T_DOLLAR) {
      optDirective();
      t = next();
      if (t != T_EOL && t != T_COMMENT && t != T_EOF) syntax();
      if (t == T_EOF) scan_pushToken(T_EOF);
      if (t == T_EOF) return 1;
      continue;
    }
    if (lineLevelDirective(t)) {
      t = next();
      if (t != T_EOL && t != T_COMMENT && t != T_EOF) syntax();
      if (t == T_EOF) scan_pushToken(T_EOF);
      if (t == T_EOF) return 1;
      continue;
    }
    statement(t);
    endOfStatement();
    return 1;
  }
}

/* Whether the current input file holds preprocessed C (the kinds of the
** extensions "i" and "pre"). */
int inPreprocessedC(void) {
  static FileKind kinds[2];
  if (kinds[0] == 0) {
    kinds[0] = fileid("x.i") & ~FK_MISSING;
    kinds[1] = fileid("x.pre") & ~FK_MISSING;
  }
  const char *name = inputFileName();
  if (name == nullptr || name[0] == 0) return 0;
  FileKind k = fileid(name) & ~FK_MISSING;
  return k == kinds[0] || k == kinds[1];
}

/* Error recovery: the rest of the line is discarded.  The end of the error
** line is the token that raised the error when it ends a line, else the one
** that scan_skipLine discards, which is counted here. */
void recover(int t) {
  if (t != T_EOL && t != T_COMMENT) gParse.tokens++;
  gParse.recoveredAt = gParse.tokens;
  gParse.recovered = 1;
  gLex.pushed = 0;
  gLex.scanState = 0;
  gLex.psectFlags = 0;
  gFrames.n = gFrames.depth = 0;
  scan_skipLine();
}

}  // namespace

int parse_expression(int t, AsmValue *out) {
  uint32_t n = gFrames.n, depth = gFrames.depth;
  try {
    expression(t, out);
    return 0;
  } catch (SyntaxError &) {
    yyerror("syntax error");
  } catch (NestingOverflow &) {
    yyerror("yacc stack overflow");
  }
  gFrames.n = n;
  gFrames.depth = depth;
  return 1;
}

void yyerror(const char *text) {
  int stack = strcmp(text, "yacc stack overflow") == 0;
  if (!stack && strcmp(text, "syntax error") != 0) {
    alert_printf("%s", text);
    return;
  }
  gLex.scanState = 0;
  gLex.psectFlags = 0;
  // Syntax errors of in-line C lines and of preprocessed C name the C position.
  const char *file = gLex.curFile;
  uint64_t lineNo = gLex.asmLine;
  if (gParse.cfile != nullptr && (gLex.clineMark || inPreprocessedC())) {
    gLex.curFile = gParse.cfile;
    gLex.asmLine = gParse.cline;
  }
  gParse.errors++;
  alert_msg(stack ? 877 : 876);
  gLex.curFile = file;
  gLex.asmLine = lineNo;
}

int yyparse(void) {
  for (;;) {
    int t = next();
    if (t == T_EOF) return 0;
    try {
      if (!line(t)) return 0;
    } catch (SyntaxError &) {
      // Three tokens (the error line's end among them) must be read after an
      // error before the next one is reported.
      if (!gParse.recovered || gParse.tokens - gParse.recoveredAt >= 3) yyerror("syntax error");
      if (gLastToken == T_EOF) return 1;
      recover(gLastToken);
    } catch (NestingOverflow &) {
      yyerror("yacc stack overflow");
      gFrames.n = gFrames.depth = 0;
      return 2;
    }
  }
}
