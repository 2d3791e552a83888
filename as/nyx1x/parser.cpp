// parser: the NYX12/NYX14 scanner and statement grammar (see parser.h).
#include "parser.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "fileutils.h"
#include "grammar.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"

/* ---- Scanner ----
** yylex: the target's own scanner over the core's input layer and its
** punctuation (lexutil), with its token codes. */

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
  return scan_symbolWord(w, wordChar);
}

static int scanString(int quote) {
  uint32_t n = 0;
  gLex.wordCut = 0;
  for (int c; (c = scan_quotedChar(quote)) >= 0;) scan_putWord(&n, c);
  gLex.word[n] = 0;
  gLex.yylval.str = stringcache_add(gLex.word);
  return T_STRING;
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
    case '\t': case '\f': case ' ':
      continue;
    case '"': case '\'':
      return scanString(c);
    case '$':
      if (isHex(scan_peekc())) return scan_number(scan_getc(), 16);
      return T_DOLLAR;
    case '%': case '@':
      if (scan_peekc() >= '0' && scan_peekc() <= '9') return scan_number(scan_getc(), c == '%' ? 2 : 8);
      break;
    case '+': return twoChar('+', T_INC, 0, T_PLUS, EOP_PLUS);
    case '-': return twoChar('-', T_DEC, 0, T_MINUS, EOP_MINUS);
    default: {
      int t = scan_punctuation(c);
      if (t != 0) return t;
      break;
    }
    }
    if (c >= '0' && c <= '9' && gLex.scanState != 5) return scan_number(c, 0);
    int t = scanWord(c);
    if (t != 0) return t;
  }
}

ParseState gParse;

void parse_reset(void) {
  gram_reset(&gParse);
  gParse = ParseState{};
  gParse.listFalseBlocks = 1;
}

namespace {

/* ---- Expressions ----
** The core reads expressions (gram_expression, the right operand of + and -
** a product chain of *, / and mod); this target's own forms are its leaves
** and floating literals, which stand only as a whole expression. */

int endsExpression(int t) { return t == T_RPAREN || t == T_COMMA || t == T_EOL || t == T_COMMENT || t == T_EOF || t == T_RBRACK; }

/* A floating literal as a whole expression: its single-precision bits. */
int floatWhole(int t, AsmValue *out, int negate) {
  if (t != T_FLOAT) return 0;
  double d = strtod(gLex.word, nullptr);
  int after = gram_next();
  if (!endsExpression(after)) gram_syntax();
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
    int n = gram_next();
    int paren = n == T_LPAREN;
    if (paren) n = gram_next();
    if (n != T_STRING && n != T_IDENT) gram_syntax();
    const char *name = n == T_STRING ? gLex.yylval.str : gLex.yylval.sym->s_name;
    if (paren) gram_expect(T_RPAREN);
    *out = AsmValue{};
    out->v_rtype = AV_DEFINED;
    out->v_name = stringcache_add(name);
    return 1;
  }
  default:
    return 0;
  }
}

/* ---- Operands ---- */

/* An operand expression; folded when asked. */
void operand(OpOperand *o, uint32_t kind, int fold) {
  o->kind = kind;
  gram_readExpression(gram_next(), &o->value);
  if (fold) expr_fold(&o->value);
}

/* The optional ", d" destination: w, f, 0 or 1 (absent: f). */
uint32_t destination(void) {
  int t = gram_next();
  if (t != T_COMMA) {
    scan_pushToken(t);
    return TK_F;
  }
  t = gram_next();
  if (t == TK_W || t == TK_F) return (uint32_t)t;
  int64_t d;
  if (gram_constant(t, &d) && (uint32_t)d <= 1) return (uint32_t)d ? TK_F : TK_W;
  alert_msg(876);
  return TK_F;
}

/* ---- Instructions with FSR operands ---- */

/* An FSR keyword (fsr0, fsr1) as the constant operand n. */
void fsrOperand(OpOperand *o) {
  gram_expect(TK_FSR);
  o->kind = OK_LITERAL;
  expr_setConst(&o->value, gLex.yylval.num);
}

/* addfsr n, e: n is fsr0, fsr1 or a number (above 1: 847, kept). */
void addfsr(OpNode *n) {
  int t = gram_next();
  n->op_1.kind = OK_LITERAL;
  if (t == TK_FSR) {
    expr_setConst(&n->op_1.value, gLex.yylval.num);
  } else {
    gram_readExpression(t, &n->op_1.value);
    expr_fold(&n->op_1.value);
    if (!expr_isConst(&n->op_1.value) || (uint64_t)n->op_1.value.v_offs > 1) alert_msg(847);
  }
  gram_expect(T_COMMA);
  operand(&n->op_2, OK_LITERAL, 0);
}

/* moviw and movwi: ++FSRn, --FSRn, FSRn++, FSRn-- (modes 0 to 3), [e]FSRn
** or e[FSRn]. */
void indirect(OpNode *n) {
  int t = gram_next();
  if (t == T_INC || t == T_DEC) {
    n->op_1.kind = OK_FSRMODE;
    expr_setConst(&n->op_1.value, t == T_INC ? 0 : 1);
    fsrOperand(&n->op_2);
    return;
  }
  if (t == TK_FSR) {
    scan_pushToken(t);
    fsrOperand(&n->op_2);
    t = gram_next();
    if (t != T_INC && t != T_DEC) gram_syntax();
    n->op_1.kind = OK_FSRMODE;
    expr_setConst(&n->op_1.value, t == T_INC ? 2 : 3);
    return;
  }
  n->op_1.kind = OK_FILE;
  if (t == T_LBRACK) {
    gram_readExpression(gram_next(), &n->op_1.value);
    gram_expect(T_RBRACK);
    fsrOperand(&n->op_2);
    return;
  }
  gram_readExpression(t, &n->op_1.value);
  gram_expect(T_LBRACK);
  fsrOperand(&n->op_2);
  gram_expect(T_RBRACK);
}

/* movi_op and movi_off d, e1, e2: d must be the constant 0 or 1 (1338);
** d 0 writes w. */
void moviForm(OpNode *n) {
  int64_t d;
  if (!gram_constant(gram_next(), &d) || (uint64_t)d > 1) alert_msg(1338, 1u);
  n->op_dest = d == 0 ? TK_W : 0;
  gram_expect(T_COMMA);
  operand(&n->op_1, OK_FILE, 0);
  gram_expect(T_COMMA);
  operand(&n->op_2, OK_FILE, 0);
}

/* ---- PSECT ---- */

}  // namespace

/* The flags only this target reads: pad=, merge=, split= and optim=, whose
** merge and split items also set those fields. */
int gram_targetPsectFlag(int f, AsmSymbol *p, int *optimGiven) {
  PsectInfo *ps = &p->s_psect;
  int64_t v;
  switch (f) {
  case TK_PF_PAD:
    if ((v = gram_flagValue(870, 0)) >= 0) gram_setOnce(&ps->p_pad, v, 879);
    return 1;
  case TK_PF_MERGE:
    if ((v = gram_flagValue(1415, 0)) < 0) return 1;
    if (v > 1)
      alert_msg(1415);
    else
      gram_setOnce(&ps->p_merge, v, 1416);
    return 1;
  case TK_PF_SPLIT:
    if ((v = gram_flagValue(1417, 0)) < 0) return 1;
    if (v > 1)
      alert_msg(1417);
    else
      ps->p_split = v == 0 ? 2 : 1;
    return 1;
  case TK_PF_OPTIM: {
    uint32_t bits = gram_optim(ps, optimGiven);
    ps->p_split = (bits & 0x4) ? 1 : 2;
    ps->p_merge = (bits & 0x2) != 0;
    ps->p_inline = (bits & 0x8) != 0;
    return 1;
  }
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
    if (ps->p_optim || ps->p_inline || ps->p_keep || ps->p_group || ps->p_merge || ps->p_split == 1) alert_msg(1519);
    ps->p_optim = ps->p_group = 0;
    ps->p_inline = ps->p_keep = ps->p_merge = 0;
    ps->p_split = 2;
  }
}

/* ---- Conditions and absolute data ---- */

void condition(uint32_t type) {
  OpNode *n = gram_node(type, 0);
  operand(&n->op_1, OK_LITERAL, 1);
}

/* dabs and dlabs space, address, size [, name] */
void dabsDirective(int linear) {
  int64_t space, address, size;
  gram_constant(gram_next(), &space);
  gram_expect(T_COMMA);
  gram_constant(gram_next(), &address);
  gram_expect(T_COMMA);
  gram_constant(gram_next(), &size);
  AsmSymbol *label = nullptr;
  int t = gram_next();
  if (t == T_COMMA) {
    label = gram_name();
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

void fileDirective(void) {
  if (gram_next() != T_STRING) gram_syntax();
  const char *text = gLex.yylval.str;
  if (gParse.noMarkers) return;
  gParse.cfile = text[0] != 0 ? text : gram_inputFileName();
}

void lineDirective(void) {
  int t = gram_next();
  if (t == T_HASH) {
    gParse.lineMode = 1;
    return;
  }
  if (t != T_NUMBER) gram_syntax();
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
  int t = gram_next();
  if (t == T_EOL || t == T_COMMENT || t == T_EOF) {
    scan_pushToken(t);
    gLex.scanState = saved;
    return 0;
  }
  for (;;) {
    switch (t) {
    case TK_LO_R:
      gram_expect(T_EQUALS);
      if (gram_next() != TK_RADIXWORD) gram_syntax();
      alert_msg(2069);
      gLex.radix = (int)gLex.yylval.num;
      break;
    default:
      if (!gram_listOption(t)) gram_syntax();
    }
    t = gram_next();
    if (t != T_COMMA) break;
    if (inOpt && !nextIsListOption()) {
      gLex.scanState = saved;
      return 1;
    }
    t = gram_next();
  }
  scan_pushToken(t);
  gLex.scanState = saved;
  return 0;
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
    gram_node((uint32_t)t, sub);
    return;
  case TK_PYLON_IRQ: case TK_SETCNT: case TK_MOVLW: case TK_MOVLP: case TK_MOVLB: case TK_LITOP:
    kw_check_family();
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_LITERAL, 0);
    return;
  case TK_RETLW:
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_LITERAL, 0);
    return;
  case TK_GOTO: case TK_PAGESEL:
    kw_check_family();
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_ADDRESS, 0);
    return;
  case TK_LJMP: case TK_CALL: case TK_FCALL: case TK_LCALL:
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_ADDRESS, 0);
    return;
  case TK_BANKSEL:
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 0);
    return;
  case TK_TRIS:
    kw_check_family();
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 0);
    return;
  case TK_SUBWF: case TK_MOVF: case TK_SWAPF: case TK_RRF: case TK_IORWF: case TK_DECF: case TK_ADDWF:
  case TK_ASRF:
    kw_check_family();
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 1);
    n->op_dest = destination();
    if (n->op_dest == TK_F) gram_markJumpTable(n);
    return;
  case TK_DECFSZ:
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 0);
    n->op_dest = destination();
    return;
  case TK_MOVWF:
    kw_check_family();
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 1);
    n->op_dest = destination();
    if (n->op_dest == TK_W) {
      n->op_type = TK_MOVF;
      n->op_subop = 16;
    } else {
      gram_markJumpTable(n);
    }
    return;
  case TK_CLRF:
    kw_check_family();
    n = gram_node((uint32_t)t, sub);
    operand(&n->op_1, OK_FILE, 0);
    n->op_dest = destination();
    if (n->op_dest != TK_F) alert_msg(851);
    return;
  case TK_BCF: case TK_BTFSC:
    n = gram_node((uint32_t)t, sub);
    // Only a named macro outlives its expansion; a repeat block's record
    // is freed after its last repetition.
    if (gMacro.current != nullptr && gMacro.current->m_sym != nullptr) n->op_macro = gMacro.current;
    operand(&n->op_1, OK_FILE, 0);
    gram_expect(T_COMMA);
    operand(&n->op_2, OK_BIT, 0);
    return;
  case TK_ADDFSR:
    kw_check_family();
    addfsr(gram_node((uint32_t)t, sub));
    return;
  case TK_MOVIW: case TK_MOVWI:
    kw_check_family();
    n = gram_node((uint32_t)t, sub);
    if (t == TK_MOVIW) n->op_dest = TK_W;
    indirect(n);
    return;
  case TK_MOVI_OP: case TK_MOVI_OFF:
    kw_check_family();
    moviForm(gram_node((uint32_t)t, sub));
    return;
  case TK_PSECT:
    psectDirective();
    return;
  case TK_IF: case TK_ELSIF:
    condition((uint32_t)t);
    return;
  case TK_DABS: case TK_DLABS:
    dabsDirective(t == TK_DLABS);
    return;
  case TK_RADIX:
    if (gram_next() != TK_RADIXWORD) gram_syntax();
    gLex.radix = (int)gLex.yylval.num;
    return;
  case TK_FILE: fileDirective(); return;
  case TK_LINE: lineDirective(); return;
  case TK_OPT: gram_opt(); return;
  default:
    if (!gram_directive(t)) gram_syntax();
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
    switch (gram_lineForm(&t)) {
    case GRAM_LINE_LABEL: continue;
    case GRAM_LINE_READ: return 1;
    case GRAM_LINE_END: return 0;
    default: break;
    }
    if (t == TK_INCLUDE) {
      gram_include(gram_text());
      return 1;
    }
    if (t == T_DOLLAR) {
      gram_opt();
      t = gram_next();
      if (!gram_endsLine(t)) gram_syntax();
      if (t == T_EOF) scan_pushToken(T_EOF);
      if (t == T_EOF) return 1;
      continue;
    }
    if (gram_lineDirective(t)) {
      t = gram_next();
      if (!gram_endsLine(t)) gram_syntax();
      if (t == T_EOF) scan_pushToken(T_EOF);
      if (t == T_EOF) return 1;
      continue;
    }
    statement(t);
    gram_endStatement(gParse.last);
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
  const char *name = gram_inputFileName();
  if (name == nullptr || name[0] == 0) return 0;
  FileKind k = fileid(name) & ~FK_MISSING;
  return k == kinds[0] || k == kinds[1];
}

}  // namespace

const char *gram_wordText(void) { return gLex.word; }
int gram_listOptions(void) { return listOptions(); }

int gram_leaf(int t, GramOperand *out) {
  out->qual = 0;
  return leaf(t, &out->v);
}

int gram_exprStart(int t, GramOperand *v) {
  if (floatWhole(t, &v->v, 0)) return GRAM_WHOLE;
  if (t == T_MINUS) {
    int n = gram_next();
    if (n == T_FLOAT) {
      floatWhole(n, &v->v, 1);
      return GRAM_WHOLE;
    }
    scan_pushToken(n);
  }
  return GRAM_NOTHING;
}

/* An operator function; float24 and normalize32 of a floating literal
** convert its single-precision bits. */
int gram_exprPrefix(int *t, GramOperand *v) {
  if (*t != TK_UNARYFN) return GRAM_NOTHING;
  int code = (int)gLex.yylval.num;
  *t = gram_next();
  if ((code == EOP_FLOAT24 || code == EOP_NORMALIZE32) && *t == T_FLOAT) {
    floatWhole(*t, &v->v, 0);
    expr_unary(code, &v->v);
    return GRAM_TERM;
  }
  gram_framePush(GRAM_FR_UNARY, code);
  return GRAM_PREFIX;
}

int parse_expression(int t, AsmValue *out) {
  uint32_t n = gGram.frames.n, depth = gGram.frames.depth;
  try {
    gram_readExpression(t, out);
    return 0;
  } catch (GramSyntaxError &) {
    yyerror("syntax error");
  } catch (GramOverflow &) {
    yyerror("yacc stack overflow");
  }
  gGram.frames.n = n;
  gGram.frames.depth = depth;
  return 1;
}

void yyerror(const char *text) {
  uint32_t message = gram_errorMessage(text);
  if (message == 0) return;
  // Syntax errors of in-line C lines and of preprocessed C name the C position.
  const char *file = gLex.curFile;
  uint64_t lineNo = gLex.asmLine;
  if (gParse.cfile != nullptr && (gLex.clineMark || inPreprocessedC())) {
    gLex.curFile = gParse.cfile;
    gLex.asmLine = gParse.cline;
  }
  alert_msg(message);
  gLex.curFile = file;
  gLex.asmLine = lineNo;
}

int yyparse(void) { return gram_parse(line); }
