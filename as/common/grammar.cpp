// grammar: the statement handlers both assemblers' grammars share (see grammar.h).
#include "grammar.h"

#include <cstdlib>
#include <cstring>

#include "astarget.h"
#include "config.h"
#include "freecache.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "set.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

// Parses the statements of both assemblers. gram_parse reads the first token of a line and passes
// it to the target's line function, which can call the handlers here; they pull further tokens
// through gram_next, evaluate operands with gram_expression and add nodes to the current psect
// with gram_node. Lookahead is one token: a reader that meets a token it cannot use returns it
// with scan_pushToken. gGram holds the shared parse state and points to the record, so gram_reset
// must run first. A syntax error is thrown from any depth and caught in gram_parse, which drops
// the rest of the line.
GramState gGram;

// The frame array is freed before gGram is cleared, since clearing first would lose its only
// pointer. Of the record, only the asmopt stack is emptied; its other fields keep what the caller
// put there.
void gram_reset(GramRecord *rec) {
  if (rec->asmoptStack != nullptr) vec_destroy(rec->asmoptStack);
  rec->asmoptStack = nullptr;
  free(gGram.frames.f);
  gGram = GramState{};
  gGram.rec = rec;
}

/* ---- Tokens ---- */

int gram_next(void) {
  // Where the target counts a pushed-back token once, reading it again is free.
  if (ASM_RECOUNT_PUSHED || gLex.pushed == 0) gGram.rec->tokens++;
  // lastToken stays behind when a handler throws, and tells gram_parse whether the failing line's
  // end has already been read.
  return gGram.lastToken = yylex();
}

// Does not return, so a function such as gram_nameOf can finish on it without giving a value.
// Scanner modes the caller had switched on are put back by recover.
void gram_syntax(void) { throw GramSyntaxError{}; }

void gram_expect(int want) {
  if (gram_next() != want) gram_syntax();
}

// Tests the token only and consumes nothing more. After T_COMMENT the comment's text is still
// unread, which is why callers go on to scan_skipLine.
int gram_endsLine(int t) { return t == T_EOL || t == T_COMMENT || t == T_EOF; }

/* Whether a comma follows (it is consumed); any other token is pushed back. */
static int comma(void) {
  int t = gram_next();
  if (t == T_COMMA) return 1;
  scan_pushToken(t);
  return 0;
}

// Gives 0 for a token that is no binary operator, which is how gram_expression finds the end of an
// expression. The grouped tokens carry their code in yylval, so this must be called before another
// token is read.
int gram_binaryCode(int t) {
  switch (t) {
  case T_PLUS: return EOP_PLUS;
  case T_MINUS: return EOP_MINUS;
  case T_STAR: return EOP_MUL;
  case T_EQUALS: return EOP_EQ;
  case T_DIV: case T_SHIFT: case T_AND: case T_OR: case T_RELOP: return (int)gLex.yylval.num;
  default: return 0;
  }
}

// Only parentheses and prefix operators count towards depth. A long flat sum such as a+b+c
// therefore never nears GRAM_MAX_DEPTH, while nested parentheses do.
void gram_framePush(int kind, int code) {
  GramFrames *s = &gGram.frames;
  if (kind == GRAM_FR_PAREN || kind == GRAM_FR_UNARY) {
    if (s->depth >= GRAM_MAX_DEPTH) throw GramOverflow{};
    s->depth++;
  }
  if (s->n == s->cap) {
    uint32_t cap = s->cap ? s->cap * 2 : 64;
    // The new address goes into its own variable so that, when realloc fails, s->f still owns the
    // old array and gram_reset can free it. Capacity goes 64, 128, 256 and so on.
    GramFrame *grown = (GramFrame *)realloc(s->f, cap * sizeof(GramFrame));
    if (grown == nullptr) throw GramOverflow{};
    s->f = grown;
    s->cap = cap;
  }
  // Slots are reused after a pop, so the slot is cleared: a leftover has flag would make
  // gram_expression combine the first term with an old value.
  GramFrame *fr = &s->f[s->n++];
  *fr = GramFrame{};
  fr->kind = kind;
  fr->code = code;
}

// The stack must not be empty. The depth count is lowered for the same two kinds that
// gram_framePush raised it for.
void gram_framePop(void) {
  GramFrames *s = &gGram.frames;
  int kind = s->f[--s->n].kind;
  if (kind == GRAM_FR_PAREN || kind == GRAM_FR_UNARY) s->depth--;
}

// The pointer holds only until the next push, because growing the array can move it.
// gram_expression therefore asks again after pushes and pops instead of keeping it.
GramFrame *gram_frameTop(void) { return &gGram.frames.f[gGram.frames.n - 1]; }

/* left = left op right, with the access qualifier: the left operand's, and
** for the logical, relational, shift, divide and add operators also the
** right operand's when that is relocatable. */
static void combine(GramOperand *left, int token, int code, const GramOperand *right) {
  uint32_t qual = left->qual;
  switch (token) {
  case T_OR: case T_AND: case T_RELOP: case T_SHIFT: case T_DIV: case T_PLUS:
    // With a left qualifier of 0 and a symbol qualified 1 on the right, a plus gives 1, but a
    // minus or a multiply leaves 0.
    if (!expr_isConst(&right->v)) qual |= right->qual;
    break;
  default:
    break;
  }
  expr_binary(code, &left->v, &right->v);
  left->qual = qual;
}

// Works as a state machine over gGram.frames instead of recursing, so nesting is bounded by
// GRAM_MAX_DEPTH and not by the C++ stack. t is the first token, already read; the token after the
// expression is pushed back for the caller. Binary operators are taken left to right with no
// precedence, except that ASM_PRODUCT_CHAIN lets multiply, divide and mod bind tighter after a
// plus or minus: 2+3*4 is 14 with it and 20 without.
void gram_expression(int t, GramOperand *out, int prefix) {
  enum { S_EXPR, S_TERM, S_HAVE_TERM, S_CONTINUE, S_DONE };
  // Frames already on the stack are left alone. Coming back to this height is what tells S_DONE
  // that the outermost expression has ended and not one in parentheses.
  const uint32_t base = gGram.frames.n;
  GramOperand v{};
  gram_framePush(GRAM_FR_EXPR, 0);
  int state = S_EXPR;
  if (prefix != 0) {
    // The caller has already consumed the prefix, so parsing starts at a term. The frame is popped
    // after that first term, so an access prefix qualifies it alone.
    gram_framePush(GRAM_FR_UNARY, prefix == GRAM_PREFIX_ACCESS ? GRAM_PREFIX_ACCESS : GRAM_PREFIX_NONE);
    state = S_TERM;
  }
  for (;;) {
    switch (state) {
    case S_EXPR:  // t is the first token of the expression on top
      switch (gram_exprStart(t, &v)) {
      case GRAM_WHOLE:
        // The whole expression is already in v, so the frame pushed for it goes unused.
        gram_framePop();
        state = S_DONE;
        break;
      case GRAM_TERM: state = S_HAVE_TERM; break;
      default: state = S_TERM; break;
      }
      break;
    case S_TERM:  // t is the first token of a term
      if (gram_leaf(t, &v)) {
        state = S_HAVE_TERM;
        break;
      }
      switch (t) {
      case T_LPAREN:
        // Two frames go on: the lower one marks that a closing parenthesis is due and counts the
        // nesting, the upper one gathers the inner expression.
        gram_framePush(GRAM_FR_PAREN, 0);
        gram_framePush(GRAM_FR_EXPR, 0);
        t = gram_next();
        state = S_EXPR;
        break;
      // The state stays S_TERM, so prefixes pile up and are later popped innermost first. They
      // bind tighter than any binary operator: -2+3 gives 1.
      case T_MINUS: gram_framePush(GRAM_FR_UNARY, EOP_MINUS); t = gram_next(); break;
      case T_NOT: gram_framePush(GRAM_FR_UNARY, EOP_NOT); t = gram_next(); break;
      case T_PLUS: gram_framePush(GRAM_FR_UNARY, GRAM_PREFIX_NONE); t = gram_next(); break;
      default:
        // t is passed by address because on GRAM_PREFIX the loop looks at it again as the start of
        // a term.
        switch (gram_exprPrefix(&t, &v)) {
        case GRAM_TERM: state = S_HAVE_TERM; break;
        case GRAM_PREFIX: break;
        default: gram_syntax();
        }
      }
      break;
    case S_HAVE_TERM: {  // v is a complete term
      GramFrame *top = gram_frameTop();
      if (top->kind == GRAM_FR_UNARY) {
        if (top->code == GRAM_PREFIX_ACCESS)
          v.qual |= 1;
        else if (top->code != GRAM_PREFIX_NONE)
          expr_unary(top->code, &v.v);
        // The state is kept, so the next turn applies the prefix frame below, if there is one,
        // before the term reaches its expression.
        gram_framePop();
        break;
      }
      if (top->has)
        combine(&top->acc, top->token, top->code, &v);
      else
        top->acc = v, top->has = 1;
      // In 2+3*4 the expression frame holds 2 and the plus, while the product frame takes 3, then
      // the multiply, then 4, and holds 12. The next token ends the product, and 12 is added to 2.
      if (top->kind == GRAM_FR_PROD) {
        int op = gram_next();
        int code = gram_binaryCode(op);
        if (code == EOP_MUL || code == EOP_DIV || code == EOP_MOD) {
          gram_frameTop()->code = code;
          gram_frameTop()->token = op;
          t = gram_next();
          state = S_TERM;
          break;
        }
        // The operator that ended the product goes back so that S_CONTINUE reads it for the
        // enclosing expression, like the minus in 2+3-1.
        scan_pushToken(op);
        v = gram_frameTop()->acc;
        gram_framePop();
        top = gram_frameTop();  // the expression whose + or - waits for v
        combine(&top->acc, top->token, top->code, &v);
      }
      state = S_CONTINUE;
      break;
    }
    case S_CONTINUE: {  // the expression on top has its left operand
      int op = gram_next();
      int code = gram_binaryCode(op);
      // Anything that is not an operator, such as a comma, a closing parenthesis or the line's
      // end, finishes this expression and is left for whoever reads next.
      if (code == 0) {
        scan_pushToken(op);
        v = gram_frameTop()->acc;
        gram_framePop();
        state = S_DONE;
        break;
      }
      gram_frameTop()->code = code;
      gram_frameTop()->token = op;
      // Pushed only after the plus or minus has been stored, since gram_frameTop must still mean
      // the expression frame at that point.
      if (ASM_PRODUCT_CHAIN && (code == EOP_PLUS || code == EOP_MINUS)) gram_framePush(GRAM_FR_PROD, 0);
      t = gram_next();
      state = S_TERM;
      break;
    }
    case S_DONE:  // v is a complete expression
      if (gGram.frames.n == base) {
        *out = v;
        return;
      }
      gram_expect(T_RPAREN);  // the frame below is the parenthesis
      gram_framePop();
      // The value in parentheses counts as a term again, so prefixes written before the
      // parenthesis apply to all of it: -(1+2) is -3.
      state = S_HAVE_TERM;
      break;
    }
  }
}

// For callers that have no use for the access qualifier, which is dropped here.
void gram_readExpression(int t, AsmValue *out) {
  GramOperand v;
  gram_expression(t, &v, 0);
  *out = v.v;
}

/* ---- Operands ---- */

int gram_constant(int t, int64_t *n) {
  AsmValue v;
  gram_readExpression(t, &v);
  // Folding lets symbols defined by now count as constants. The caller's number is written in
  // either case, but when the result is not constant it is only an addend, so the return value
  // must be checked first.
  expr_fold(&v);
  *n = v.v_offs;
  return expr_isConst(&v);
}

// A constant below min is reported but still returned as it is; only a value that is not constant
// becomes 0.
int64_t gram_positive(int64_t min, uint32_t message) {
  int64_t v;
  int isConst = gram_constant(gram_next(), &v);
  if (!isConst || v < min) alert_msg(message);
  return isConst ? v : 0;
}

// Takes a single number token, not an expression, and keeps its low 32 bits.
uint32_t gram_number(void) {
  if (gram_next() != T_NUMBER) gram_syntax();
  return (uint32_t)gLex.yylval.num;
}

const char *gram_text(void) {
  int t = gram_next();
  int paren = t == T_LPAREN;
  if (paren) t = gram_next();
  if (t != T_STRING) gram_syntax();
  // Saved before the closing parenthesis is read, because each token can overwrite yylval.
  const char *text = gLex.yylval.str;
  if (paren) gram_expect(T_RPAREN);
  return text;
}

AsmSymbol *gram_nameOf(int t) {
  if (t == T_IDENT) return gLex.yylval.sym;
#ifdef ASM_NAME_WORD
  // A name spelt like one of the target's operand words.
  if (ASM_NAME_WORD(t)) return sym_lookup(gram_wordText(), SYM_ORDINARY);
#endif
  gram_syntax();
}

AsmSymbol *gram_name(void) { return gram_nameOf(gram_next()); }

/* ---- Nodes ---- */

OpNode *gram_node(uint32_t type, uint16_t subop) {
  GramRecord *r = gGram.rec;
  if (r->lineMode) r->cline = gLex.asmLine;
  OpNode *n = op_alloc();
  n->op_file = gLex.curFile;
  n->op_line = gLex.asmLine;
  // A file set by a line marker wins; without one, the assembler's own position is used if
  // sourcePositions is on, and otherwise the C position is not set here.
  if (r->cfile != nullptr) {
    n->op_cfile = r->cfile;
    n->op_cline = r->cline;
  } else if (r->sourcePositions) {
    n->op_cfile = gLex.curFile;
    n->op_cline = gLex.debugLine;
  }
  n->op_comment = list_takePending();
  if (!gLex.listing) n->op_flags |= OP_NOLIST;
  if (gLex.volatileMark) n->op_flags |= OP_VOLATILE;
  // Affects this node alone: the optimizer-off bit is not put into the record's asmopt, so later
  // nodes do not inherit it.
  if (gLex.volsfrMark) n->op_flags |= (uint32_t)OP_VOLATILE | (uint32_t)ASM_ASMOPT_OFF;
  if (gLex.clineMark) {
    n->op_flags |= OP_CLINE;
    // The listed position is replaced by the C one only where there is a C file; otherwise the
    // node keeps the assembler's position set above.
    if (n->op_cfile != nullptr) {
      n->op_file = n->op_cfile;
      n->op_line = n->op_cline;
    }
  }
  op_append(gSym.current, n);
  // The state is stamped as it stands now, so a handler that wants a change to apply to its own
  // node must alter asmopt before calling, as gram_label does.
  n->op_flags |= r->asmopt;
  n->op_callstack = r->callstack;
  n->op_type = type;
  n->op_subop = subop;
  r->last = n;
  // open is the node gram_parse unlinks if the statement fails later on; last is the one a
  // trailing comment can attach to.
  gGram.open = n;
  return n;
}

// The bit goes both on this node and into asmopt, so the nodes that follow carry it too, until
// gram_label or gram_tempLabel clears it.
void gram_markJumpTable(OpNode *n) {
  const AsmValue *v = &n->op_1.value;
  if (expr_isConst(v) && v->v_offs == 2) {
    n->op_flags |= OP_SWITCH;
    gGram.rec->asmopt |= OP_SWITCH;
  }
}

/* A label whose name begins with "F", "_" or "S" and a digit stays inside a
** jump table (compiler-made case labels); any other ends it. */
static int keepsJumpTable(const char *name) {
  // The digit is required only after S: "S1" and "FOO" stay inside the table, "START" ends it.
  // name[1] is read only once name[0] is known to be S, so an empty name is not read past its end.
  return name[0] == '_' || name[0] == 'F' || (name[0] == 'S' && name[1] >= '0' && name[1] <= '9');
}

// The jump-table bit is cleared before the node is made so that the label itself is already
// outside the table. The symbol is bound last, when its node is in place.
void gram_label(AsmSymbol *s) {
  if (!keepsJumpTable(s->s_name)) gGram.rec->asmopt &= ~(uint32_t)OP_SWITCH;
  OpNode *label = gram_node(OPT_LABEL, 0);
  label->op_label = s;
  sym_defineLabel(s, label, gSym.current);
}

void gram_tempLabel(int64_t num) {
  gGram.rec->asmopt &= ~(uint32_t)OP_SWITCH;
  gram_node(OPT_TLABEL, 0)->op_tlabel = (uint32_t)num;
}

void gram_equate(AsmSymbol *s, int kind) {
  AsmValue v;
  // The operand is read in full before the symbol changes, so s_value still holds the earlier
  // value during the read.
  gram_readExpression(gram_next(), &v);
  if (kind == TK_EQU) {
    // Defining a name again with EQU is accepted silently when both values fold to the same thing.
    // After message 845 the new value still replaces the old one. SET has no such check.
    if ((s->s_label != nullptr || !(s->s_flags & SF_UNDEFINED)) && !expr_equal(&s->s_value, &v))
      alert_msg(845, s->s_name);
    s->s_value = v;
    s->s_flags = (s->s_flags & ~(uint64_t)SF_UNDEFINED) | SF_EQU;
  } else {
    s->s_value = v;
    s->s_flags = (s->s_flags & ~(uint64_t)SF_UNDEFINED) | SF_SET;
  }
  s->s_refcount++;
  gram_node((uint32_t)kind, 0)->op_label = s;
}

void gram_endStatement(OpNode *made) {
  int t = gram_next();
  if (t == T_COMMENT) {
    // made may be null, as after a macro definition, and then the comment is attached to nothing
    // unless the target uses the last node.
    OpNode *to = ASM_TRAILING_TO_LAST ? gGram.rec->last : made;
    if (to != nullptr) to->op_trailing = stringcache_add(gLex.yylval.pos);
    scan_skipLine();
    return;
  }
  if (t != T_EOL && t != T_EOF) gram_syntax();
  // Put back so that gram_parse reads it as the next line's first token and ends the parse there.
  if (t == T_EOF) scan_pushToken(T_EOF);
}

/* END [e]: the start address; the rest of the input is not read. */
static void endDirective(void) {
  int n = gram_next();
  if (!gram_endsLine(n)) {
    gram_readExpression(n, &gGram.rec->start);
    gGram.rec->hasStart = 1;
  }
  scan_skipLine();
}

int gram_lineForm(int *t) {
  switch (*t) {
  case T_NUMBER: {
    // Kept now, because reading the colon can overwrite yylval. After the label, t becomes the
    // token behind it, so a statement may follow on the same line.
    int64_t num = gLex.yylval.num;
    gram_expect(T_COLON);
    gram_tempLabel(num);
    *t = gram_next();
    return GRAM_LINE_LABEL;
  }
  case T_IDENT: break;
  case TK_END:
    endDirective();
    return GRAM_LINE_END;
  case T_HASH:
    gram_lineMarker(gram_next());
    scan_skipLine();
    return GRAM_LINE_READ;
  default:
    return GRAM_LINE_OTHER;
  }
  AsmSymbol *s = gLex.yylval.sym;
  int n = gram_next();
  if (n == T_COLON) {
    gram_label(s);
    *t = gram_next();
    return GRAM_LINE_LABEL;
  }
  if (n == TK_MACRO) {
    gram_macroDefinition(s);
    gram_endStatement(nullptr);
    return GRAM_LINE_READ;
  }
  if (n != TK_EQU && n != TK_SET) gram_syntax();
  // Forgets the previous statement's node. Without this, an error in the expression would make
  // gram_parse unlink a node that belongs to an earlier, good line.
  gGram.open = nullptr;
  gram_equate(s, n);
  gram_endStatement(gGram.rec->last);
  return GRAM_LINE_READ;
}

void gram_macroDefinition(AsmSymbol *s) {
  // A macro may be defined again (the macro facility warns when the body
  // differs); any other defined name is taken.
  if ((s->s_flags & (SF_UNDEFINED | SF_MACRO)) == 0) alert_msg(858);
  gram_node(TK_ENDM, 0);
  macro_defineNamed(s);
}

/* ---- PSECT ---- */

int64_t gram_flagValue(uint32_t badMessage, int64_t least) {
  // Returns -1 once the error has been reported. The callers in commonPsectFlag store only values
  // of 0 or more, so a rejected flag leaves its field alone.
  gram_expect(T_EQUALS);
  int64_t v;
  if (!gram_constant(gram_next(), &v) || v < least) {
    alert_msg(badMessage);
    return -1;
  }
  return v;
}

uint32_t gram_optim(PsectInfo *ps, int *optimGiven) {
  gram_expect(T_EQUALS);
  uint32_t bits = 0;
  for (;;) {
    int item = gram_next();
    uint32_t bit = 0;
    switch (item) {
#define ASM_X(name, b) \
  case TK_##name: bit = b; break;
      ASM_OPTIM_ITEMS(ASM_X)
#undef ASM_X
    default: break;
    }
    // An empty item adds nothing.
    if (bit == 0 && item != T_COLON) {
      scan_pushToken(item);
      break;
    }
    bits |= bit;
  }
  // Bit 1 goes in even for an empty list, and bits from repeated optim flags add up. p_keep,
  // however, is set afresh from this list alone: 0 if it has 0x80, else 1. The return value holds
  // just the listed items.
  ps->p_optim |= bits | 1;
  ps->p_keep = !(bits & 0x80);
  *optimGiven = 1;
  return bits;
}

/* One flag both targets read alike; 0 when f is none of them. */
static int commonPsectFlag(int f, AsmSymbol *p, int *optimGiven) {
  PsectInfo *ps = &p->s_psect;
  int64_t v;
  switch (f) {
  case TK_PSECTFLAG: p->s_flags |= (uint64_t)(uint16_t)gLex.yylval.num; break;
  case TK_PF_SIZE: if ((v = gram_flagValue(864, ASM_PSECT_VALUE_LEAST)) >= 0) gram_setOnce(&ps->p_size, v, 865); break;
  case TK_PF_RELOC: if ((v = gram_flagValue(866, ASM_PSECT_VALUE_LEAST)) >= 0) gram_setOnce(&ps->p_reloc, v, 867); break;
  case TK_PF_DELTA: if ((v = gram_flagValue(868, ASM_PSECT_VALUE_LEAST)) >= 0) gram_setOnce(&ps->p_delta, v, 869); break;
  // Space 0 is program memory, the space every code psect names.
  case TK_PF_SPACE: if ((v = gram_flagValue(871, 0)) >= 0) gram_setOnce(&ps->p_space, v, 872); break;
  case TK_PF_CLASS: {
    gram_expect(T_EQUALS);
    // The scanner's mode is changed for this one name, so it is read as a class, and goes back to
    // psect mode before the next flag is scanned.
    gLex.psectFlags = SYM_CLASS;
    int n = gram_next();
    gLex.psectFlags = SYM_PSECT;
    if (n != T_IDENT) gram_syntax();
    // Naming the same class twice is fine; a different one is reported and the first is kept. The
    // with flag below follows the same rule.
    if (ps->p_class != nullptr && ps->p_class != gLex.yylval.sym)
      alert_msg(873);
    else
      ps->p_class = gLex.yylval.sym;
    break;
  }
  case TK_PF_WITH:
    gram_expect(T_EQUALS);
    if (gram_next() != T_IDENT) gram_syntax();
    if (ps->p_with != nullptr && ps->p_with != gLex.yylval.sym)
      alert_msg(874);
    else
      ps->p_with = gLex.yylval.sym;
    break;
  case TK_PF_GROUP:
    gram_expect(T_EQUALS);
    if (!gram_constant(gram_next(), &v))
      alert_msg(847);
    else
      ps->p_group = (uint32_t)v;
    *optimGiven = 1;
    break;
  case TK_PF_INLINE: ps->p_inline = 1; *optimGiven = 1; break;
  case TK_PF_KEEP: ps->p_keep = 1; *optimGiven = 1; break;
  case TK_PF_NOEXEC: ps->p_noexec = 1; break;
  case TK_PF_MINKVG: ps->p_optim |= 0x100; *optimGiven = 1; break;
  case TK_PF_CODECOV: ps->p_optim |= 0x200; *optimGiven = 1; break;
  default: return 0;
  }
  return 1;
}

AsmSymbol *gram_psect(int *optimGiven) {
  // Must be set before the name is read, since the scanner resolves the identifier while scanning
  // it. It stays on through the flags and is cleared after the last one.
  gLex.psectFlags = SYM_PSECT;
  if (gram_next() != T_IDENT) gram_syntax();
  AsmSymbol *p = gLex.yylval.sym;
  int switched = p != gSym.current;
  if (switched) {
    // The C line reached so far is saved in the psect being left, and must be stored before
    // current moves on.
    if (gSym.current != nullptr) gSym.current->s_psect.p_cline = (uint32_t)gGram.rec->cline;
    gSym.current = p;
  }
  // A psect that has no code yet starts in a jump table (where the target
  // says so, only when it becomes the current one).
  if ((switched || !ASM_PSECT_JUMPTABLE_ON_SWITCH) && list_isEmpty(p->s_psect.p_node)) gGram.rec->asmopt |= OP_SWITCH;
  *optimGiven = 0;
  int t;
  for (t = gram_next(); t == T_COMMA; t = gram_next()) {
    int f = gram_next();
    if (!commonPsectFlag(f, p, optimGiven) && !gram_targetPsectFlag(f, p, optimGiven)) gram_syntax();
  }
  scan_pushToken(t);
  gLex.psectFlags = 0;
  // A psect is global unless a flag made it local; having both flags is reported. Flags last
  // across statements, so an earlier directive for the same psect counts as well.
  if (!(p->s_flags & PF_LOCAL))
    p->s_flags |= PF_GLOBAL;
  else if (p->s_flags & PF_GLOBAL)
    alert_msg(857);
  return p;
}

/* ---- Symbol declarations ---- */

void gram_nameList(void (*apply)(AsmSymbol *)) {
  // Each name is applied as soon as it is read, so names ahead of a syntax error stay declared.
  for (;;) {
    int t = gram_next();
#ifdef ASM_NAME_QUALIFIER
    if (t == ASM_NAME_QUALIFIER) {  // the qualifier is accepted and ignored
      gram_expect(T_COLON);
      t = gram_next();
    }
#endif
    apply(gram_nameOf(t));
    if (!comma()) return;
  }
}

// The count is assigned, not raised, so declaring a name twice gives the same result as once.
void gram_declareGlobal(AsmSymbol *s) {
  s->s_flags |= SF_GLOBAL;
  s->s_refcount = SYM_KEEP_COUNT;
}

// The conflict with an earlier extern is reported, but the symbol is made global all the same.
void gram_declarePublic(AsmSymbol *s) {
  if (s->s_flags & SF_EXTERN) alert_msg(863);
  gram_declareGlobal(s);
}

// An already defined symbol is reported and still gets the extern flag. Extern implies global
// here.
void gram_declareExtern(AsmSymbol *s) {
  if (!(s->s_flags & SF_UNDEFINED)) alert_msg(862);
  s->s_flags |= SF_EXTERN | SF_GLOBAL;
  s->s_refcount = SYM_KEEP_COUNT;
}

void gram_declareLocal(AsmSymbol *s) {
  s->s_flags |= SF_LOCAL;
  s->s_refcount = SYM_KEEP_COUNT;
}

/* ---- Function information ---- */

static int bySerial(const void *a, const void *b) {
  uint32_t x = (*(AsmSymbol *const *)a)->s_serial, y = (*(AsmSymbol *const *)b)->s_serial;
  // Compares instead of subtracting: the serials are unsigned, and 1 - 3 would wrap to a huge
  // value.
  return x < y ? -1 : x > y;
}

/* fncall, fnarg, fnbreak a, b: b joins one of a's sets. */
static void functionPair(void **set) {
  gram_expect(T_COMMA);
  AsmSymbol *b = gram_name();
  if (*set == nullptr) *set = set_new(bySerial);
  set_add((Set *)*set, b);
}

static void fnsizeDirective(AsmSymbol *a) {
  int64_t e1, e2;
  gram_expect(T_COMMA);
  int ok = gram_constant(gram_next(), &e1) && e1 >= 0;
  gram_expect(T_COMMA);
  // gram_constant stands first in the condition so that the second size is read even when the
  // first was bad; otherwise its tokens would be left over.
  ok = gram_constant(gram_next(), &e2) && e2 >= 0 && ok;
  if (!ok) {
    alert_msg(853);
    return;
  }
  // The first field keeps the largest second size, the second the largest first.
  if ((uint16_t)e2 > a->s_fnsize[0]) a->s_fnsize[0] = (uint16_t)e2;
  // Sizes "2, 10" and later "5, 4" leave 10 in the first field and 5 in the second. Values are cut
  // to 16 bits before the comparison, so 65536 counts as 0.
  if ((uint16_t)e1 > a->s_fnsize[1]) a->s_fnsize[1] = (uint16_t)e1;
  a->s_flags |= SF_FNSIZE;
}

static void fnalignDirective(void) {
  Vector *names = vec_new();
  vec_add(names, gram_name());
  int t;
  for (t = gram_next(); t == T_COMMA; t = gram_next()) vec_add(names, gram_name());
  scan_pushToken(t);
  GramRecord *r = gGram.rec;
  if (r->fnalign == nullptr) r->fnalign = vec_new();
  // The list joins the record only when it has been read to its end, so a syntax error part-way
  // adds nothing.
  vec_add(r->fnalign, names);
}

/* fnconf text1, text2, text3 [, n]: the texts are read as strings even
** when written as words. */
static void fnconfDirective(void) {
  GramRecord *r = gGram.rec;
  // This mode makes plain words arrive as strings. It is switched off at the end, or by recover
  // after a syntax error.
  gLex.scanState = 6;
  for (int i = 0; i < 3; i++) {
    if (i > 0) gram_expect(T_COMMA);
    if (gram_next() != T_STRING) gram_syntax();
    r->fnconf[i] = gLex.yylval.str;
  }
  int t = gram_next();
  r->fnconfNumber = 0;
  if (t == T_COMMA)
    r->fnconfNumber = gram_number();
  else
    scan_pushToken(t);
  r->hasFnconf = 1;
  gLex.scanState = 0;
}

/* The function information directives; whether t is one. */
static int functionDirective(int t) {
  AsmSymbol *a;
  switch (t) {
  case TK_FNCALL: case TK_FNARG: case TK_FNBREAK:
    a = gram_name();
    functionPair(t == TK_FNCALL ? &a->s_calls : t == TK_FNARG ? &a->s_args : &a->s_breaks);
    return 1;
  case TK_FNINDIR: {
    a = gram_name();
    gram_expect(T_COMMA);
    uint32_t signature = gram_number();
    if (a->s_indirs == nullptr) a->s_indirs = set_new(nullptr);
    // The number itself is stored in the pointer, so there is no separate object behind a member
    // of this set.
    set_add((Set *)a->s_indirs, (const void *)(uintptr_t)signature);
    return 1;
  }
  case TK_FNADDR: gram_name()->s_flags |= SF_FNADDR; return 1;
  case TK_FNROOT: gram_name()->s_flags |= SF_FNROOT; return 1;
  case TK_FNSIZE: fnsizeDirective(gram_name()); return 1;
  case TK_FNALIGN: fnalignDirective(); return 1;
  case TK_FNCONF: fnconfDirective(); return 1;
  case TK_SIGNAT:
    a = gram_name();
    gram_expect(T_COMMA);
    a->s_signat = (uint16_t)gram_number();
    a->s_flags |= SF_SIGNAT;
    return 1;
  default:
    return 0;
  }
}

/* ---- Listing and configuration ---- */

void gram_asmopt(int which) {
  GramRecord *r = gGram.rec;
  switch (which) {
  case TK_AO_OFF: r->asmopt |= ASM_ASMOPT_OFF; break;
  case TK_AO_ON: r->asmopt &= ~(uint32_t)ASM_ASMOPT_OFF; break;
  case TK_AO_PUSH:
    if (r->asmoptStack == nullptr) r->asmoptStack = vec_new();
    // The whole option word is saved, the jump-table bit included, so a later pop brings back that
    // state along with optimizer on or off.
    vec_add(r->asmoptStack, (void *)(uintptr_t)r->asmopt);
    break;
  default:
    if (r->asmoptStack == nullptr || vec_size(r->asmoptStack) == 0)
      alert_msg(1507);
    else
      r->asmopt = (uint32_t)(uintptr_t)vec_pop(r->asmoptStack);
    break;
  }
}

int gram_listing(int t, int sub) {
  GramRecord *r = gGram.rec;
  switch (t) {
  // listAll overrides the "no" form of these controls, so turning them off has no effect while it
  // is set.
  case TK_COND: r->listFalseBlocks = sub || r->listAll; break;
  case TK_EXPAND: gLex.listExpansions = sub || r->listAll; break;
  case TK_LIST:
    gLex.listing = sub || r->listAll;
    // The result matters to gram_opt, which on non-zero reads the next control without asking for
    // a comma; gram_lineDirective ignores it.
    return gram_listOptions();
  case TK_CALLSTACK: r->callstack = gram_number(); break;
  case TK_PAGELENGTH: r->formLength = gram_number(); break;
  case TK_PAGEWIDTH: r->pageWidth = gram_number(); break;
  case TK_TITLE: case TK_SUBTITLE: {
    const char *text = gram_text();
    if (t == TK_TITLE)
      r->title = text;
    else
      r->subtitle = text;
    // Titles and subtitles share one node type; sub-code 1 marks the subtitle.
    gram_node(TK_TITLE, t == TK_SUBTITLE)->op_text = text;
    break;
  }
  default:
    gram_syntax();
  }
  return 0;
}

/* "= size" of c= or n=: bad when it is no constant or below the target's
** least, small when below min; the field keeps its value after either. */
static void listSize(uint32_t *field, uint32_t bad, uint32_t small, int64_t min) {
  int64_t v;
  gram_expect(T_EQUALS);
  if (!gram_constant(gram_next(), &v) || v < ASM_LIST_SIZE_LEAST)
    alert_msg(bad);
  else if (v < min)
    alert_msg(small);
  else
    *field = (uint32_t)v;
}

int gram_listOption(int t) {
  GramRecord *r = gGram.rec;
  switch (t) {
  // 49 and, below, 15 are the lower limits: c=48 or n=14 draws a message and leaves the size as it
  // was.
  case TK_LO_C: listSize(&r->pageWidth, 859, 860, 49); return 1;
  case TK_LO_N: listSize(&r->formLength, 861, 835, 15); return 1;
  case TK_LO_T:
    gram_expect(T_EQUALS);
    t = gram_next();
    if (t != TK_LO_ON && t != TK_LO_OFF) gram_syntax();
    r->truncate = t == TK_LO_ON;
    return 1;
  case TK_LO_P:
    gram_expect(T_EQUALS);
    // State 5 covers just the value, and 4 is set again for the options after it. The value is
    // checked for its token kind and not stored.
    gLex.scanState = 5;
    t = gram_next();
    gLex.scanState = 4;
    if (t != T_LISTVAL) gram_syntax();
    return 1;
  default:
    return 0;
  }
}

int gram_lineDirective(int t) {
  // Read at once, because the sub-code belongs to the directive's own token and the handlers read
  // further tokens.
  int sub = (int)gLex.yylval.num;
  switch (t) {
  case TK_LIST: case TK_COND: case TK_EXPAND: case TK_TITLE: case TK_SUBTITLE: case TK_CALLSTACK:
  case TK_PAGELENGTH: case TK_PAGEWIDTH:
    gram_listing(t, sub);
    return 1;
  case TK_MESSG: {
    const char *text = gram_text();
    gram_node(TK_MESSG, (uint16_t)sub)->op_text = text;
    return 1;
  }
  case TK_ASMOPT: {
    gLex.scanState = 11;
    int w = gram_next();
    gLex.scanState = 0;
    // A range test, so it depends on the four option tokens being numbered in a row, with TK_AO_ON
    // first and TK_AO_POP last.
    if (w < TK_AO_ON || w > TK_AO_POP) gram_syntax();
    gram_asmopt(w);
    return 1;
  }
  default:
    return 0;
  }
}

void gram_include(const char *name) {
  // Before the first psect there is no list to append to, so the include is carried out without a
  // node.
  if (gSym.current != nullptr) gram_node(TK_INCLUDE, 0)->op_text = name;
  // The rest of the line must go before the new input is opened, so that the skip applies to the
  // including line and not to the included text.
  scan_skipLine();
  scan_include(name);
}

void gram_opt(void) {
  gLex.scanState = 3;
  for (;;) {
    int t = gram_next();
    if (ASM_OPT_MAY_BE_EMPTY && gram_endsLine(t)) {
      scan_pushToken(t);
      break;
    }
    int sub = (int)gLex.yylval.num;
    // Each control in the list draws this message before it is carried out. The word is copied
    // now, while it is still the scanner's current one.
    alert_msg(2068, stringcache_add(gram_wordText()));
    switch (t) {
    case TK_ASMOPT_ONOFF: gram_asmopt(sub ? TK_AO_ON : TK_AO_OFF); break;
    case TK_ASMOPT_PUSHPOP: gram_asmopt(sub ? TK_AO_PUSH : TK_AO_POP); break;
    case TK_INCLUDE: {
      if (ASM_OPT_INCLUDE_ENDS_LINE) {
        gLex.scanState = 0;
        gram_include(gram_text());
        return;
      }
      const char *name = gram_text();
      gram_node(TK_INCLUDE, 0)->op_text = name;
      scan_include(name);
      break;
    }
    case TK_COND: case TK_EXPAND: case TK_LIST: case TK_CALLSTACK: case TK_PAGELENGTH: case TK_PAGEWIDTH:
    case TK_TITLE: case TK_SUBTITLE:
      // Goes straight to the next control when the list options report non-zero, skipping the
      // comma test at the bottom of the loop.
      if (gram_listing(t, sub)) continue;
      break;
    default:
      gram_syntax();
    }
    if (!comma()) break;
  }
  gLex.scanState = 0;
}

/* CONFIG setting = value, ...: names and value names are read as strings. */
static void configDirective(void) {
  // The mode must cover the entire list, as every setting name after a comma has to arrive as a
  // string too.
  gLex.scanState = 10;
  for (;;) {
    if (gram_next() != T_STRING) gram_syntax();
    const char *name = gLex.yylval.str;
    gram_expect(T_EQUALS);
    int t = gram_next();
    if (t == T_STRING)
      cfg_prog_with_name(name, gLex.yylval.str);
    else if (t == T_NUMBER)
      cfg_prog_with_value(name, (uint64_t)gLex.yylval.num);
    else
      gram_syntax();
    if (!comma()) break;
  }
  gLex.scanState = 0;
}

/* ---- Statement directives ---- */

static void dataDirective(uint16_t width) {
  OpNode *n = gram_node(TK_DB, width);
  // tail points at the link to fill next, so items keep their source order without a walk. An item
  // is linked only after its expression has been read. The last item's next is not written here,
  // so the list's end relies on mem_alloc returning zeroed memory.
  OpData **tail = &n->op_data;
  for (;;) {
    OpData *d = (OpData *)mem_alloc(sizeof(OpData));
    gram_readExpression(gram_next(), &d->value);
    *tail = d;
    tail = &d->next;
    if (!comma()) return;
  }
}

static void layoutNode(uint32_t type, int64_t v) {
  // The value is stored twice: as the plain op_value and as a literal first operand.
  OpNode *n = gram_node(type, 0);
  n->op_value = v;
  n->op_1.kind = OK_LITERAL;
  expr_setConst(&n->op_1.value, v);
}

int gram_directive(int t) {
  uint16_t sub = (uint16_t)gLex.yylval.num;
  switch (t) {
  case TK_REPT: {
    AsmValue v;
    gram_readExpression(gram_next(), &v);
    // Folded before the macro facility sees it, because the count is needed now. Whether it came
    // out constant is passed along, and macro_rept has to judge that.
    expr_fold(&v);
    gram_node(TK_ENDM, 0);
    macro_rept(v.v_offs, expr_isConst(&v));
    return 1;
  }
  case TK_IRP: case TK_IRPC:
    gram_node(TK_ENDM, 0);
    if (t == TK_IRP)
      macro_irp();
    else
      macro_irpc();
    return 1;
  case TK_GLOBAL: gram_nameList(gram_declareGlobal); return 1;
  case TK_PUBLIC: gram_nameList(gram_declarePublic); return 1;
  case TK_EXTRN: gram_nameList(gram_declareExtern); return 1;
  case TK_LOCAL: gram_nameList(gram_declareLocal); return 1;
  case TK_DB: dataDirective(sub); return 1;
  // gram_positive runs before layoutNode is entered, so a syntax error in the operand leaves no
  // node behind. The same holds for the next two directives, where ALIGN alone requires at least
  // 1.
  case TK_DS: layoutNode(TK_DS, gram_positive(0, 854)); return 1;
  case TK_ORG: layoutNode(TK_ORG, gram_positive(0, 855)); return 1;
  case TK_ALIGN: layoutNode(TK_ALIGN, gram_positive(1, 856)); return 1;
  case TK_ELSE: case TK_ENDIF:
    gram_node((uint32_t)t, 0);
    return 1;
  case TK_CONFIG: configDirective(); return 1;
  case TK_PROCESSOR: {
    gLex.scanState = 5;
    int d = gram_next();
    gLex.scanState = 0;
    if (d != T_LISTVAL) gram_syntax();
    // Only checks the name against the chip already chosen and never selects one. The written name
    // is put in upper case first, so its case does not matter.
    if (gUtil.chip != nullptr && strcmp(stringcache_upper(gram_wordText()), dev_name()) != 0) alert_msg(2070);
    return 1;
  }
  default:
    return functionDirective(t);
  }
}

/* ---- Source positions ---- */

const char *gram_inputFileName(void) {
  // Searches from the innermost input outwards, passing over records whose in_kind is not 0.
  // Counting down with i - 1 as the index keeps the unsigned counter from wrapping, and no inputs
  // at all means no turns.
  for (uint32_t i = gLex.inputs != nullptr ? vec_size(gLex.inputs) : 0; i > 0; i--) {
    InputRecord *r = (InputRecord *)vec_elementAt(gLex.inputs, i - 1);
    if (r->in_kind == 0) return r->in_name;
  }
  return gLex.curFile;
}

void gram_lineMarker(int t) {
  GramRecord *r = gGram.rec;
  if (gram_endsLine(t)) {
    // A marker without a number returns to the input file's own position.
    if (!r->noMarkers) {
      gLex.asmLine = gLex.fileLine;
      gLex.curFile = gram_inputFileName();
      if (ASM_MARKER_ENDS_CPOSITION) r->cfile = nullptr;
    }
    return;
  }
  if (t != T_NUMBER) gram_syntax();
  int64_t n = gLex.yylval.num;
  t = gram_next();
  const char *text = nullptr;
  if (t == T_STRING) {
    text = gLex.yylval.str;
    // Numbers after the file name are read so that the line's syntax can be checked, and then
    // dropped.
    for (t = gram_next(); t == T_NUMBER; t = gram_next()) {
    }
  }
  if (!gram_endsLine(t)) gram_syntax();
  // Placed after the syntax checks, so a malformed marker is still an error when markers are
  // turned off.
  if (r->noMarkers) return;
  if (text != nullptr) {
    // The compiler's own pseudo files (<built-in>, <command line>) change nothing.
    size_t len = strlen(text);
    if (text[0] == '<' || (len > 0 && text[len - 1] == '>')) return;
    gLex.curFile = text;
    r->cfile = text;
  }
  // The marker gives the number of the line after it, so one less is stored and the step to the
  // next line makes it n: marker 10 stores 9.
  gLex.asmLine = (uint64_t)(n - 1);
  gLex.debugLine = (uint64_t)(n - 1);
  r->cline = (uint64_t)(n - 1);
}

/* ---- The parse ---- */

uint32_t gram_errorMessage(const char *text) {
  // Only these two exact texts count as errors and get a number. Any other text is printed as it
  // is, and 0 tells the caller that no numbered message follows.
  int stack = strcmp(text, "yacc stack overflow") == 0;
  if (!stack && strcmp(text, "syntax error") != 0) {
    alert_printf("%s", text);
    return 0;
  }
  gLex.scanState = 0;
  gLex.psectFlags = 0;
  gGram.rec->errors++;
  return stack ? 877 : 876;
}

/* Error recovery: the rest of the line is discarded and the scanner's modes
** return to normal.  The end of the error line is the token that raised the
** error when it ends a line, else the one that scan_skipLine discards, which
** is counted here. */
static void recover(int t) {
  GramRecord *r = gGram.rec;
  if (t != T_EOL && t != T_COMMENT) r->tokens++;
  r->recoveredAt = r->tokens;
  r->recovered = 1;
  // Drops any token pushed back from the failed line, which would otherwise be read as the start
  // of the next one.
  gLex.pushed = 0;
  gLex.scanState = 0;
  gLex.psectFlags = 0;
  // The throw left gram_expression in mid-work with its frames still stacked. They are emptied
  // here, while the array is kept for reuse.
  gGram.frames.n = gGram.frames.depth = 0;
  // After T_EOL the line is already used up, and skipping would lose the following one, so this is
  // done only where the target asks for it.
  if (ASM_RECOVER_SKIPS_AT_EOL || t != T_EOL) scan_skipLine();
}

// Returns 0 at the end of input or when the line function asks to stop, 1 when a syntax error
// falls on the end of input, and 2 when the frame stack overflows.
int gram_parse(int (*line)(int)) {
  GramRecord *r = gGram.rec;
  for (;;) {
    int t = gram_next();
    if (t == T_EOF) return 0;
    try {
      if (!line(t)) return 0;
    } catch (GramSyntaxError &) {
      if (ASM_UNLINK_FAILED) {
        // A statement that fails makes no node.
        if (gGram.open != nullptr) op_unlink(gGram.open);
        gGram.open = nullptr;
        r->last = nullptr;
      }
      // Three tokens (the error line's end among them) must be read after an
      // error before the next one is reported.
      if (!r->recovered || r->tokens - r->recoveredAt >= 3) yyerror("syntax error");
      if (gGram.lastToken == T_EOF) return 1;
      recover(gGram.lastToken);
    } catch (GramOverflow &) {
      // The parse stack is full: an error of its own, never free text.
      yyerror("yacc stack overflow");
      // Overflow ends the parse without recovery, so the frames are emptied here instead.
      gGram.frames.n = gGram.frames.depth = 0;
      return 2;
    }
  }
}
