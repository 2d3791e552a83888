// parser: the NYX18 scanner and statement grammar (see parser.h).
#include "parser.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "cmode.h"
#include "grammar.h"
#include "keywords.h"
#include "lexutil.h"
#include "list.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"

Parse18State gParse18;
/* The core marks a computed jump's table with the list's switch flag. */
static_assert(ASMOPT18_JUMPTABLE == (uint32_t)OP_SWITCH, "the jump-table bit is the node flag OP_SWITCH");

/* ---- Scanner ----
** yylex over the core's input layer and its punctuation (lexutil).  Words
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
/* "?" continues a word too, so that the "??nnnn" names of LOCAL stay words.
** "$" continues one but never starts one: the code generator's names
** "int$flags" and "f$intlevelN" are words, while a "$" at a word start is
** still the location counter or a hexadecimal prefix. */
int wordChar(int c) { return isLetter(c) || isDigit(c) || c == '_' || c == '@' || c == '?' || c == '$'; }
int vorasm(void) { return (cmode_get() & CMODE_VORASM) != 0; }

/* The longest keyword of any table; a longer word is never looked up. */
const size_t kLongestKeyword = 15;


int scanString(int quote) {
  textClear();
  for (int c; (c = scan_quotedChar(quote)) >= 0;) textPut(c);
  gLex.yylval.str = stringcache_add(textOf());
  return T_STRING;
}

/* A vorasm number B'1010', D'10', H'1F' or O'17' after its letter. */
int scanQuotedNumber(int radix) {
  scan_getc();
  uint64_t v = 0;
  int bad = 0;
  for (int c; (c = scan_quotedChar('\'')) >= 0;) {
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
  return scan_symbolWord(w, wordChar);
}

}  // namespace

int yylex(void) {
  if (gLex.pushed != 0) return scan_popToken();
  for (;;) {
    int c = scan_getc();
    int t;
    switch (c) {
    case '\t': case '\f': case ' ': case '\r':
      continue;
    case '"': case '\'':
      return scanString(c);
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
    default:
      if ((t = scan_punctuation(c)) != 0) return t;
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
  gram_reset(&gParse18);
  gParse18 = Parse18State{};
  gParse18.listFalseBlocks = 1;
}

void parse_setNoTrans(int on) { gParse18.noTrans = on; }
void parse_setXinst(int on) { gParse18.xinst = on; }
void parse_setListAll(int on) { gParse18.listAll = on; }
void parse_setErrata(uint32_t mask) { gParse18.errata = mask; }
void parse_setCmode(const char *keyword) { cmode_set(keyword); }

namespace {

/* ---- Expressions ----
** The core reads expressions (gram_expression: one precedence for every
** binary operator, grouping from the left); this target's own forms are its
** leaves, floating literals as terms and the c: and b: prefixes.  An operand
** carries its access qualifier (qual bit 0: access-bank qualified). */

typedef GramOperand Operand;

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
    if (gram_next() != T_STRING) gram_syntax();
    out->v.v_rtype = AV_DEFINED;
    out->v.v_name = gLex.yylval.str;
    return 1;
  default:
    return 0;
  }
}


/* ---- Operands ---- */

/* An operand slot from an expression whose first token is t. */
void operandFrom(OpOperand *o, uint32_t kind, int t, int prefix = 0) {
  Operand v;
  gram_expression(t, &v, prefix);
  expr_fold(&v.v);
  o->kind = kind;
  o->value = v.v;
  o->qual = v.qual;
}

void operand(OpOperand *o, uint32_t kind) { operandFrom(o, kind, gram_next()); }

/* The extended instruction set is required: 2064 without it. */
void needXinst(void) {
  if (!gParse18.xinst) alert_msg(2064);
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
  int t = gram_next();
  if (t != T_COMMA) {
    scan_pushToken(t);
  } else {
    t = gram_next();
    if (t == T_NUMBER) {
      dest = numberChoice(TK_KW_W, TK_KW_F);
      if ((t = gram_next()) == T_COMMA) {
        if (gram_next() != T_NUMBER) gram_syntax();
        acc = numberChoice(TK_KW_C, TK_KW_B);
      } else {
        scan_pushToken(t);
      }
    } else if (isDestWord(t)) {
      dest = (uint32_t)t;
      if ((t = gram_next()) == T_COMMA) {
        t = gram_next();
        if (!isAccessWord(t)) gram_syntax();
        acc = accessWord(t);
      } else {
        scan_pushToken(t);
      }
    } else if (isAccessWord(t)) {
      acc = accessWord(t);
      if ((t = gram_next()) == T_COMMA) {
        t = gram_next();
        if (!isDestWord(t)) gram_syntax();
        dest = (uint32_t)t;
      } else {
        scan_pushToken(t);
      }
    } else {
      gram_syntax();
    }
  }
  n->op_dest = dest;
  finishAccess(n, acc);
}

/* ", b", ", c", ", a" or ", n" (0 access, 1 banked); absent: the rule. */
void accessOperand(OpNode *n) {
  uint32_t acc = TK_NOACCESS;
  int t = gram_next();
  if (t == T_COMMA) {
    t = gram_next();
    if (t == T_NUMBER)
      acc = numberChoice(TK_KW_C, TK_KW_B);
    else if (isAccessWord(t))
      acc = accessWord(t);
    else
      gram_syntax();
  } else {
    scan_pushToken(t);
  }
  finishAccess(n, acc);
}

/* '[' e ']': an indexed literal (the '[' has been read). */
void indexedOperand(OpNode *n) {
  needXinst();
  operand(&n->op_1, OK_LITERAL);
  gram_expect(T_RBRACK);
  n->op_flags |= OP18_INDEXED;
  n->op_access = TK_KW_C;
}

/* The byte-oriented instructions with a destination. */
void fileWithDest(int t, uint16_t opcode) {
  OpNode *n = gram_node((uint32_t)t, opcode);
  int first = gram_next();
  if (first == T_LBRACK && t != TK_MOVWF) {
    indexedOperand(n);
    n->op_dest = TK_KW_F;
    int c = gram_next();
    if (c == T_COMMA) {
      c = gram_next();
      if (c == T_NUMBER)
        n->op_dest = numberChoice(TK_KW_W, TK_KW_F);
      else if (isDestWord(c))
        n->op_dest = (uint32_t)c;
      else
        gram_syntax();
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
  if (t != TK_DECSKIP && (t == TK_MOVWF || n->op_dest == TK_KW_F)) gram_markJumpTable(n);
}

/* mulwf, cpfseq ..., clrf ...: a file register and an access operand. */
void fileWithAccess(int t, uint16_t opcode) {
  OpNode *n = gram_node((uint32_t)t, opcode);
  int first = gram_next();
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
  int w = gram_next();
  if (w == TK_KW_C || w == TK_KW_B) {
    int u = gram_next();
    if (u == T_COMMA) {
      *t = gram_next();
      return accessWord(w);
    }
    if (u != T_COLON) gram_syntax();
    *prefix = w == TK_KW_C ? GRAM_PREFIX_ACCESS : GRAM_PREFIX_NONE + 1;
    *t = gram_next();
    return TK_NOACCESS;
  }
  *t = w;
  return TK_NOACCESS;
}

/* bcf f, b [, a] | bcf f, c, b | bcf f, b, b | bcf [k], b */
void bitInstruction(int t, uint16_t opcode) {
  OpNode *n = gram_node((uint32_t)t, opcode);
  int first = gram_next();
  if (first == T_LBRACK) {
    indexedOperand(n);
    gram_expect(T_COMMA);
    operand(&n->op_2, OK_BIT);
    return;
  }
  operandFrom(&n->op_1, OK_FILE, first);
  gram_expect(T_COMMA);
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
  OpNode *n = gram_node((uint32_t)t, opcode);
  operand(&n->op_1, OK_FILE);
  gram_expect(T_COMMA);
  int dt, prefix;
  uint32_t between = accessBetween(&dt, &prefix);
  if (between == TK_KW_B || (between == TK_KW_C && t != TK_MOVFF)) gram_syntax();
  operandFrom(&n->op_2, OK_FILE, dt, prefix);
  int c = gram_next();
  if (c == T_COMMA) {
    c = gram_next();
    if (c != TK_KW_C && c != TK_KW_A) gram_syntax();
  } else {
    scan_pushToken(c);
  }
}

/* call e [, f|0|1] */
void callInstruction(uint16_t opcode) {
  OpNode *n = gram_node(TK_CALL, opcode);
  operand(&n->op_1, OK_ADDRESS);
  int t = gram_next();
  if (t != T_COMMA) {
    scan_pushToken(t);
    return;
  }
  t = gram_next();
  if (t == TK_KW_F) {
    n->op_subop |= 0x0100;
  } else if (t == T_NUMBER) {
    if (gLex.yylval.num == 1)
      n->op_subop |= 0x0100;
    else if (gLex.yylval.num != 0)
      alert_msg(876);
  } else {
    gram_syntax();
  }
}

/* return and retfie [f|0|1] */
void returnInstruction(uint16_t opcode) {
  OpNode *n = gram_node(TK_RETURN, opcode);
  int t = gram_next();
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
  int t = gram_next();
  if (t == T_STAR) {
    int u = gram_next();
    if (u == T_PLUS)
      mode = 1;
    else if (u == T_MINUS)
      mode = 2;
    else
      scan_pushToken(u);
  } else if (t == T_PLUS) {
    gram_expect(T_STAR);
    mode = 3;
  } else {
    scan_pushToken(t);
  }
  gram_node(TK_TBL, (uint16_t)(opcode | mode));
}

/* lfsr n, k and addfsr/subfsr n, k: n a constant 0-3. */
void fsrInstruction(int t, uint16_t opcode) {
  OpNode *n = gram_node((uint32_t)t, opcode);
  operand(&n->op_1, OK_LITERAL);
  const AsmValue *fsr = &n->op_1.value;
  if (!expr_isConst(fsr) || (uint64_t)fsr->v_offs > 3)
    alert_msg(t == TK_LFSR ? 1225 : 1495);
  else if (t == TK_LFSR)
    n->op_subop = (uint16_t)(opcode + (fsr->v_offs << 4));
  gram_expect(T_COMMA);
  operand(&n->op_2, OK_LITERAL);
}

/* movsf [zs], d | movsfl [zs], d | movss [zs], [zd] */
void stackMove(int t, uint16_t opcode) {
  needXinst();
  OpNode *n = gram_node((uint32_t)t, opcode);
  gram_expect(T_LBRACK);
  operand(&n->op_1, OK_LITERAL);
  gram_expect(T_RBRACK);
  gram_expect(T_COMMA);
  if (t == TK_MOVSS) {
    gram_expect(T_LBRACK);
    operand(&n->op_2, OK_LITERAL);
    gram_expect(T_RBRACK);
  } else {
    operand(&n->op_2, OK_FILE);
  }
}

/* ---- PSECT ---- */

}  // namespace

/* The flags only this target reads: limit=, lowdata and optim=. */
int gram_targetPsectFlag(int f, AsmSymbol *p, int *optimGiven) {
  PsectInfo *ps = &p->s_psect;
  int64_t v;
  switch (f) {
  case TK_PF_LIMIT:
    if ((v = gram_flagValue(1013, 1)) >= 0) gram_setOnce(&ps->p_limit, v, 1014);
    return 1;
  case TK_PF_LOWDATA: ps->p_lowdata = 1; return 1;
  case TK_PF_OPTIM:
    if (gram_optim(ps, optimGiven) & 0x08) ps->p_inline = 1;
    return 1;
  default:
    return 0;
  }
}

namespace {

/* A note psect is no code: it takes no optimisation (1519). */
void psectDirective(void) {
  int optimGiven;
  AsmSymbol *p = gram_psect(&optimGiven);
  PsectInfo *ps = &p->s_psect;
  if (p->s_flags & PF_NOTE) {
    ps->p_noexec = 1;
    if (optimGiven) alert_msg(1519);
    ps->p_optim = ps->p_group = 0;
    ps->p_inline = ps->p_keep = 0;
  }
}

/* ---- Ranges and absolute data ---- */

/* __badram and __badrom: n or n-m, separated by commas; read and ignored. */
void rangeList(void) {
  for (;;) {
    gram_number();
    int t = gram_next();
    if (t == T_MINUS) {
      gram_number();
      t = gram_next();
    }
    if (t != T_COMMA) {
      scan_pushToken(t);
      return;
    }
  }
}

/* dabs space, address, size [, name] */
void dabsDirective(void) {
  uint32_t space = gram_number();
  gram_expect(T_COMMA);
  uint32_t address = gram_number();
  gram_expect(T_COMMA);
  uint32_t size = gram_number();
  AsmSymbol *label = nullptr;
  int t = gram_next();
  if (t == T_COMMA)
    label = gram_name();
  else
    scan_pushToken(t);
  dabs_add((int32_t)space, address, size, label);
}

/* ---- Source positions ---- */

void fileDirective(void) {
  if (gram_next() != T_STRING) gram_syntax();
  const char *text = gLex.yylval.str;
  gParse18.cfile = text[0] != 0 ? text : nullptr;
}

void lineDirective(void) {
  int t = gram_next();
  if (t == T_HASH) {
    gParse18.lineMode = 1;
    return;
  }
  if (t != T_NUMBER) gram_syntax();
  gParse18.cline = (uint64_t)gLex.yylval.num;
  gParse18.lineMode = 0;
}

/* ---- Listing controls ---- */

/* A radix value: hex, dec, oct or a number; 2 to 16, else 852. */
void setRadix(int t) {
  if (t != TK_RADIXNAME && t != T_NUMBER) gram_syntax();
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
  int t = gram_next();
  if (gram_endsLine(t) || (saved == 3 && t == T_COMMA)) {
    scan_pushToken(t);
    gLex.scanState = saved;
    return;
  }
  for (;;) {
    switch (t) {
    case TK_LO_R:
      gram_expect(T_EQUALS);
      alert_msg(2069);
      setRadix(gram_next());
      break;
    default:
      if (!gram_listOption(t)) gram_syntax();
    }
    t = gram_next();
    if (t != T_COMMA) break;
    t = gram_next();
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
    gram_node(TK_INHERENT, sub);
    return;
  case TK_PUSHPOP: case TK_CALLW: case TK_TRAP: case TK_TRET: case TK_DEBUGOP:
    checkFamily(t);
    gram_node((uint32_t)t, sub);
    return;
  case TK_TBLMODE:
    checkFamily(t);
    gram_node(TK_TBL, sub);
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
    operand(&gram_node((uint32_t)t, sub)->op_1, OK_ADDRESS);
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
    gram_expression(gram_next(), &ignored, 0);
    return;
  }
  case TK_BANKSEL:
    operand(&gram_node(TK_BANKSEL, sub)->op_1, OK_FILE);
    return;
  case TK_MOVLW: case TK_MOVLB: case TK_LITOP: case TK_RETLW: case TK_SETCNT:
    checkFamily(t);
    operand(&gram_node((uint32_t)t, sub)->op_1, OK_LITERAL);
    return;
  case TK_LFSR: case TK_FSROP:
    checkFamily(t);
    fsrInstruction(t, sub);
    return;
  case TK_ULNK: case TK_PUSHL:
    checkFamily(t);
    needXinst();
    operand(&gram_node((uint32_t)t, sub)->op_1, OK_LITERAL);
    return;
  case TK_MOVSF: case TK_MOVSFL: case TK_MOVSS:
    checkFamily(t);
    stackMove(t, sub);
    return;
  case TK_PSECT:
    psectDirective();
    return;
  case TK_IF: case TK_ELSIF:
    n = gram_node((uint32_t)t, 0);
    operand(&n->op_1, OK_LITERAL);
    return;
  case TK_DABS: dabsDirective(); return;
  case TK_RADIX: setRadix(gram_next()); return;
  case TK_MAXRAM: {
    Operand ignored;
    gram_expression(gram_next(), &ignored, 0);
    return;
  }
  case TK_BADRAM: rangeList(); return;
  case TK_FILE: fileDirective(); return;
  case TK_LINE: lineDirective(); return;
  case TK_OPT: gram_opt(); return;
  default:
    if (!gram_directive(t)) gram_syntax();
  }
}

/* A line-level directive (LIST, MESSG, INCLUDE, COND, TITLE, ASMOPT ...);
** whether t is one.  INCLUDE has consumed its line. */
int lineLevelDirective(int t, int *consumed) {
  *consumed = t == TK_INCLUDE;
  if (t != TK_INCLUDE) return gram_lineDirective(t);
  gram_include(gram_text());
  return 1;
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
    switch (gram_lineForm(&t)) {
    case GRAM_LINE_LABEL: continue;
    case GRAM_LINE_READ: return 1;
    case GRAM_LINE_END: return 0;
    default: break;
    }
    int consumed;
    gGram.open = nullptr;
    if (t == T_DOLLAR || lineLevelDirective(t, &consumed)) {
      if (t == T_DOLLAR) {
        gram_opt();
        consumed = 0;
      }
      if (consumed) return 1;
      t = gram_next();
      if (!gram_endsLine(t)) gram_syntax();
      if (t == T_COMMENT) scan_skipLine();
      if (t == T_EOF) scan_pushToken(T_EOF);
      return 1;
    }
    OpNode *before = gParse18.last;
    statement(t);
    gram_endStatement(gParse18.last != before ? gParse18.last : nullptr);
    return 1;
  }
}

}  // namespace

const char *gram_wordText(void) { return textOf(); }

int gram_listOptions(void) {
  listOptions();
  return 0;
}

int gram_leaf(int t, GramOperand *out) { return leaf(t, out); }

/* A floating literal, also negated, is a term. */
int gram_exprStart(int t, GramOperand *v) {
  if (t == T_FLOAT) {
    floatValue(v, 0);
    return GRAM_TERM;
  }
  if (t == T_MINUS) {
    int n = gram_next();
    if (n == T_FLOAT) {
      floatValue(v, 1);
      return GRAM_TERM;
    }
    scan_pushToken(n);
  }
  return GRAM_NOTHING;
}

/* An operator function, and the c: and b: qualifiers. */
int gram_exprPrefix(int *t, GramOperand *v) {
  switch (*t) {
  case TK_UNARYFN:
    gram_framePush(GRAM_FR_UNARY, (int)gLex.yylval.num);
    break;
  case TK_KW_C: case TK_KW_B:
    gram_expect(T_COLON);
    gram_framePush(GRAM_FR_UNARY, *t == TK_KW_C ? GRAM_PREFIX_ACCESS : GRAM_PREFIX_NONE);
    break;
  default:
    return GRAM_NOTHING;
  }
  *t = gram_next();
  return GRAM_PREFIX;
}

void yyerror(const char *text) {
  uint32_t message = gram_errorMessage(text);
  if (message != 0) alert_msg(message);
}

int yyparse(void) {
  int r = gram_parse(line);
  // A stop at the nesting bound leaves no token pushed back.
  if (r == 2) gLex.pushed = 0;
  return r;
}
