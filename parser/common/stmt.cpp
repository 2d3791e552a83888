// Function bodies and statements, lowered to labels and jumps; asm and
// configuration statements.
#include "stmt.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cmode.h"
#include "config.h"
#include "decl.h"
#include "emit.h"
#include "expr.h"
#include "freecache.h"
#include "lex.h"
#include "main.h"
#include "pragma.h"
#include "stringcache.h"
#include "sym.h"
#include "type.h"
#include "vector.h"

// Parses a function body and writes its code while reading, turning control flow into labels and
// jumps without building a statement tree. function_body sets up the per-function state and reads
// the block; statement dispatches on the first token and calls itself for nested statements,
// handing down the continue and break labels, where 0 means none. Its result has bit 0 set when a
// continue jumped to the label passed in. gDead is carried from one statement to the next to
// report unreachable code and a body that can end without a return.
int gStmtOmitResult;

// Target of the jumps that return statements write; function_body makes it before the first
// statement and places it after the last.
static uint32_t gEndLabel;
static int gDead;                /* the last statement cannot fall through */
static int gMissingBrace;        /* a statement reported 249: the body ends */
static uint32_t gBraceLine;      /* line of the body's opening brace */

void stmt_resetRun(void) {
  gStmtOmitResult = 0;
  gEndLabel = 0;
  gDead = 0;
  gMissingBrace = 0;
  gBraceLine = 0;
  /* A run ended by a fatal message inside a body leaves the function's name
  ** for messages, which the next run's symbols no longer hold. */
  gLexFunction = nullptr;
}

/* ---- Records of the lowered statements ---- */

static uint32_t stmt_newLabel(void) { return next_tag_number(); }

static ExprNode *stmt_number(uint32_t n) {
  ExprNode *e = new_node(OP_ICONST);
  e->ex_val = n;
  return e;
}

// Takes ownership of the tree: it is freed once written, so a caller that needs it again must pass
// a copy.
static void stmt_writeAt(ExprNode *e, uint32_t line) {
  emit_expression_statement_at(e, gEmitBody, line);
  free_tree(e);
}

static void stmt_jumpAt(uint32_t label, uint32_t line) {
  ExprNode *j = new_node(OP_JUMP);
  j->ex_left = stmt_number(label);
  stmt_writeAt(j, line);
}

static void stmt_jump(uint32_t label) { stmt_jumpAt(label, gLexLine); }

static int stmt_isTruth(const ExprNode *c) { return c != nullptr && is_basic(&c->ex_type, TY_BIT); }

/* A condition as a truth value: a comparison keeps its own form (the
** conversion of its result to int is dropped), anything else is compared
** with zero. */
static ExprNode *stmt_truth(ExprNode *c) {
  if (c == nullptr) return nullptr;
  if (c->ex_op == OP_CONV && stmt_isTruth(c->ex_left)) {
    ExprNode *inner = c->ex_left;
    // The operand is detached first, because free_tree on the conversion would otherwise take the
    // comparison with it.
    c->ex_left = nullptr;
    free_tree(c);
    return inner;
  }
  if (stmt_isTruth(c)) return c;
  // The zero gets the type of the operand, so "if (n)" becomes n != 0 compared in the type of n.
  ExprNode *zero = convert(int_node(0, TY_INT), &c->ex_type);
  return build_node(OP_NE, c, zero);
}

static ExprNode *stmt_not(ExprNode *c) {
  c = stmt_truth(c);
  if (c == nullptr) return nullptr;
  ExprNode *n = new_node(OP_NOT);
  n->ex_left = c;
  type_basicType(&n->ex_type, TY_BIT);
  return n;
}

/* Jump to label when c (consumed) is true; nothing when c is missing. */
static void stmt_condJumpAt(ExprNode *c, uint32_t label, uint32_t line) {
  c = stmt_truth(c);
  if (c == nullptr) return;
  ExprNode *j = new_node(OP_CJUMP);
  j->ex_left = c;
  j->ex_right = stmt_number(label);
  stmt_writeAt(j, line);
}

static void stmt_returnJump(void) {
  ExprNode *j = new_node(OP_JUMPEND);
  j->ex_left = stmt_number(gEndLabel);
  stmt_writeAt(j, gLexLine);
}

static void stmt_semi(void) {
  if (!accept(TOK_SEMI)) alert_msg(314);
}

static int stmt_isConstant(const ExprNode *e, int64_t value) {
  int64_t v;
  return e != nullptr && is_constant_expression(e) && evaluate_constant(e, &v) && v == value;
}

/* A condition that is always true: a constant other than 0. */
static int stmt_alwaysTrue(const ExprNode *e) {
  int64_t v;
  return e != nullptr && is_constant_expression(e) && evaluate_constant(e, &v) && v != 0;
}

/* "(" expression ")" of if, while, do and switch; null after an error. */
static ExprNode *stmt_condition(void) {
  if (!accept(TOK_LPAREN)) alert_msg(317);
  ExprNode *c = rvalue_expression(EC_NORMAL, nullptr);
  if (!accept(TOK_RPAREN)) alert_msg(194);
  return c;
}

/* ---- Statements ---- */

static uint32_t stmt_compound(uint32_t cont, uint32_t brk, SwitchTable *sw, int *breakSeen);

// Layout: jump to l1 when the condition is false, the first branch, jump to l2, l1, the else
// branch, l2. Without an else, l1 ends the statement. The result joins the continue bits of both
// branches.
static uint32_t stmt_if(uint32_t cont, uint32_t brk, SwitchTable *sw, int *breakSeen) {
  ExprNode *c = stmt_condition();
  uint32_t l1 = stmt_newLabel();
  if (c != nullptr) stmt_condJumpAt(stmt_not(c), l1, gLexLine);
  uint32_t r = statement(cont, brk, sw, breakSeen);
  // Saved because the else branch overwrites gDead.
  int dead1 = gDead;
  uint32_t endLine = gLexLine;
  if (accept(TOK_ELSE)) {
    uint32_t l2 = stmt_newLabel();
    stmt_jumpAt(l2, endLine);
    emit_label(l1);
    gDead = 0;
    r |= statement(cont, brk, sw, breakSeen);
    emit_label(l2);
    // Code after the statement is unreachable only if neither branch falls through.
    gDead = dead1 && gDead;
  } else {
    emit_label(l1);
    // Without an else the false condition jumps to l1, so what follows can be reached even if the
    // branch ended in a return.
    gDead = 0;
  }
  return r;
}

// The test is placed after the body: jump to lt, lb, the body, lt, jump to lb while true, lx. A
// continue goes to lt, which is written in both forms, so the result of statement is not needed.
// After a faulty condition the loop jumps back without a test.
static void stmt_while(SwitchTable *sw) {
  uint32_t line = gLexLine;
  ExprNode *c = stmt_condition();
  uint32_t lt = stmt_newLabel(), lb = stmt_newLabel(), lx = stmt_newLabel();
  int breakSeen = 0;
  // Must be worked out before the tree is freed or handed to stmt_condJumpAt. It covers constants
  // such as 2, which still take the general form below.
  int forever = stmt_alwaysTrue(c);
  // "while (1)" needs no test and no jump to it: the body is entered directly and lt just leads
  // back to lb.
  if (stmt_isConstant(c, 1)) {
    free_tree(c);
    emit_label(lb);
    gDead = 0; /* the body is reached through its label: one 345 for the loop */
    statement(lt, lx, sw, &breakSeen);
    emit_label(lt);
    stmt_jump(lb);
  } else {
    stmt_jump(lt);
    emit_label(lb);
    gDead = 0;
    statement(lt, lx, sw, &breakSeen);
    emit_label(lt);
    if (c != nullptr) stmt_condJumpAt(c, lb, line);
    else stmt_jumpAt(lb, line);
  }
  emit_label(lx);
  /* Without a break a loop that always runs again cannot fall through. */
  gDead = forever && !breakSeen;
}

static void stmt_do(SwitchTable *sw) {
  uint32_t lc = stmt_newLabel(), lx = stmt_newLabel(), lb = stmt_newLabel();
  int breakSeen = 0;
  emit_label(lb);
  gDead = 0;
  uint32_t r = statement(lc, lx, sw, &breakSeen);
  // The continue label is written only if a continue used it.
  if (r & 1) emit_label(lc);
  if (!accept(TOK_WHILE)) alert_msg(319);
  ExprNode *c = stmt_condition();
  int forever = stmt_alwaysTrue(c);
  // For "do ... while (0)" no jump back is written; the body runs once and the tree is freed here
  // instead of by the jump.
  if (c != nullptr && !stmt_isConstant(c, 0)) stmt_condJumpAt(c, lb, gLexLine);
  else free_tree(c);
  emit_label(lx);
  stmt_semi();
  gDead = forever && !breakSeen;
}

/* The variable a condition compares, through conversions; null when none. */
static const ParseSymbol *stmt_comparedVariable(const ExprNode *c) {
  while (c != nullptr && c->ex_op == OP_CONV) c = c->ex_left;
  if (c == nullptr) return nullptr;
  switch (c->ex_op) {
  case OP_LT: case OP_GT: case OP_LE: case OP_GE: case OP_EQ: case OP_NE: case OP_LAND: case OP_LOR: break;
  default: return nullptr;
  }
  const ExprNode *l = c->ex_left;
  while (l != nullptr && l->ex_op == OP_CONV) l = l->ex_left;
  if (l == nullptr || l->ex_op != OP_IDENT || l->ex_sym == nullptr || l->ex_sym->sy_sclass == SC_ENUMCONST) return nullptr;
  if (c->ex_right == nullptr || !is_constant_expression(c->ex_right)) return nullptr;
  return l->ex_sym;
}

// Recognises an initial part such as "i = 0", looking through conversions.
static int stmt_assignsConstant(const ExprNode *init) {
  while (init != nullptr && init->ex_op == OP_CONV) init = init->ex_left;
  return init != nullptr && init->ex_op == OP_ASSIGN && init->ex_right != nullptr &&
         is_constant_expression(init->ex_right);
}

// Reads the three head expressions first but writes the step and the repeated test after the body.
// The first test is either copied in front of the loop or reached by a jump to lt at the bottom.
// Without a condition the loop simply jumps back to lb.
static void stmt_for(SwitchTable *sw) {
  // A variable declared in the head belongs to this scope, which closes after the loop.
  enter_scope();
  if (!accept(TOK_LPAREN)) alert_msg(317);
  ExprNode *init = nullptr;
  if (starts_declaration(peek_token())) {
    declaration(DC_AUTO);
  } else {
    if (peek_token() != TOK_SEMI) init = rvalue_expression(EC_NORMAL, nullptr);
    stmt_semi();
  }
  int headTest = 0;
  if (init != nullptr) {
    headTest = stmt_assignsConstant(init);
    // The initial part runs once before everything else, so it can be written and freed right
    // away.
    emit_expression_statement(init, gEmitBody);
    free_tree(init);
  }
  ExprNode *cond = nullptr;
  uint32_t condLine = gLexLine;
  if (peek_token() != TOK_SEMI) {
    // Read again after the peek, which may have moved on to a later line.
    condLine = gLexLine;
    cond = rvalue_expression(EC_NORMAL, nullptr);
  }
  stmt_semi();
  ExprNode *step = nullptr;
  uint32_t stepLine = gLexLine;
  if (peek_token() != TOK_RPAREN) {
    stepLine = gLexLine;
    step = rvalue_expression(EC_NORMAL, nullptr);
  }
  if (!accept(TOK_RPAREN)) alert_msg(194);
  uint32_t lb = stmt_newLabel(), lx = stmt_newLabel(), lc = stmt_newLabel(), lt = 0;
  if (cond != nullptr) {
    const ParseSymbol *v = stmt_comparedVariable(cond);
    int local = v != nullptr && v->sy_sclass != SC_EXTERN && v->sy_sclass != SC_STATIC;
    // The head test is used when a variable is compared with a constant and either the initial
    // part assigns a constant or the variable is neither extern nor static. "for (i = 0; i < 10;
    // i++)" therefore tests i < 10 before the body and again after the step, with no jump to the
    // bottom.
    if (v != nullptr && (headTest || local)) {
      // The jump consumes its condition, and the same tree is needed again below the body.
      stmt_condJumpAt(copy_tree(cond), lb, condLine);
      stmt_jumpAt(lx, condLine);
    } else {
      lt = stmt_newLabel();
      stmt_jumpAt(lt, condLine);
    }
  }
  emit_label(lb);
  int breakSeen = 0;
  gDead = 0;
  uint32_t r = statement(lc, lx, sw, &breakSeen);
  // A continue must still run the step, so its label stands in front of it.
  if (r & 1) emit_label(lc);
  if (step != nullptr) {
    emit_expression_statement_at(step, gEmitBody, stepLine);
    free_tree(step);
  }
  if (cond != nullptr) {
    // lt stays 0 when the test was copied to the head; then nothing jumps to the bottom test.
    if (lt != 0) emit_label(lt);
    stmt_condJumpAt(cond, lb, condLine);
  } else {
    stmt_jumpAt(lb, gLexLine);
  }
  emit_label(lx);
  leave_scope();
  // A constant condition, as in "for (;1;)", is treated as one that can end the loop, unlike in
  // while and do.
  gDead = cond == nullptr && !breakSeen;
}

/* Adds one case value (converted to the switch expression's type). */
static void stmt_addCase(SwitchTable *sw, ExprNode *v, uint32_t label) {
  if (sw->sw_count >= SWITCH_CASES) {
    /* Fatal; should the message table make it less, the value is dropped. */
    alert_msg(308);
    free_tree(v);
    return;
  }
  // From here the table owns the converted value; switch_statement frees it.
  if (sw->sw_expr != nullptr) v = convert(v, &sw->sw_expr->ex_type);
  sw->sw_value[sw->sw_count] = v;
  sw->sw_label[sw->sw_count] = label;
  sw->sw_count++;
}

// Handles the part after the case keyword, with an optional range. "case 1 ... 3:" adds the values
// 1, 2 and 3, all with the same label. A range that is refused, such as "5 ... 2" (1381), leaves
// its first value as a single case.
static void stmt_case(SwitchTable *sw) {
  ExprNode *v = case_value(expression_in_context(EC_CONSTANT));
  ExprNode *w = nullptr;
  int64_t from = 0, to = 0;
  int range = 0;
  if (accept(TOK_ELLIPSIS)) {
    w = case_value(expression_in_context(EC_CONSTANT));
    // In this mode a range is reported and dropped, and the first value is kept.
    if (cmode_get() & CMODE_QCL) {
      alert_msg(1423);
    } else if (v != nullptr && evaluate_constant(v, &from) && w != nullptr && evaluate_constant(w, &to) && to >= from) {
      range = 1;
    } else {
      alert_msg(1381);
    }
  }
  if (!accept(TOK_COLON)) alert_msg(320);
  uint32_t label = stmt_newLabel();
  emit_label(label);
  if (sw == nullptr) {
    alert_msg(246);
  } else if (v != nullptr) {
    if (range) {
      ParseType vt;
      // The type is copied so that the values made in the loop are converted to it just as the
      // written one was.
      copy_type(&v->ex_type, &vt);
      for (int64_t k = from; k <= to; k++) {
        ExprNode *c = int_node(k, TY_INT);
        c = convert(c, &vt);
        stmt_addCase(sw, c, label);
      }
      type_free(&vt);
      free_tree(v);
    } else {
      stmt_addCase(sw, v, label);
    }
    // The value was freed or given to the table above, so the common cleanup must not free it
    // again.
    v = nullptr;
  }
  free_tree(v);
  free_tree(w);
}

static void stmt_default(SwitchTable *sw) {
  if (!accept(TOK_COLON)) alert_msg(320);
  if (sw == nullptr) {
    alert_msg(245);
    return;
  }
  // 0 stands for no default so far. A second one is reported and gets no label, so the first stays
  // in force.
  if (sw->sw_default != 0) {
    alert_msg(244);
    return;
  }
  uint32_t label = stmt_newLabel();
  sw->sw_default = label;
  emit_label(label);
}

// The dispatch follows the body, because the cases are known only once the body has been read:
// jump to ls, the body with its case labels, jump to lx, ls, the dispatch, lx. A condition that is
// not integral is reported, and the body is still read but no dispatch is written.
uint32_t switch_statement(uint32_t cont) {
  uint32_t line = gLexLine;
  const char *file = gLexFile;
  ExprNode *e = stmt_condition();
  if (e != nullptr && !is_integral(&e->ex_type)) {
    alert_msg(242);
    free_tree(e);
    e = nullptr;
  }
  // The case count and the default label are not set here: the code relies on mem_alloc returning
  // zeroed memory.
  SwitchTable *sw = (SwitchTable *)mem_alloc(sizeof(SwitchTable));
  sw->sw_expr = e;
  sw->sw_file = file;
  sw->sw_line = line;
  uint32_t lx = stmt_newLabel(), ls = stmt_newLabel();
  stmt_jump(ls);
  int breakSeen = 0;
  // Nothing reaches the body except through a case or default label, so a statement in front of
  // the first one gets 345.
  gDead = 1;
  // A continue inside belongs to the enclosing loop, hence the outer label and the result passed
  // back. A break gets its own label and flag, so it does not count as leaving that loop.
  uint32_t r = statement(cont, lx, sw, &breakSeen);
  int bodyDead = gDead;
  int hasDefault = sw->sw_default != 0;
  // Without a default, unmatched values go behind the switch. hasDefault has to be taken first,
  // since this hides the difference.
  if (!hasDefault) sw->sw_default = lx;
  stmt_jump(lx);
  emit_label(ls);
  if (e != nullptr) emit_switch(sw);
  emit_label(lx);
  for (uint32_t i = 0; i < sw->sw_count; i++) free_tree(sw->sw_value[i]);
  free_tree(e);
  free(sw);
  // What follows is unreachable only when a default catches unmatched values, no break leads to lx
  // and the end of the body cannot be reached.
  gDead = hasDefault && !breakSeen && bodyDead;
  return r;
}

static void stmt_return(void) {
  int t = peek_token();
  if (t == TOK_SEMI) {
    if (!gStmtOmitResult) alert_msg(344);
  } else if (t == TOK_ASM) {
    next_token();
    // asm_statement reads its own closing semicolon, so this branch returns without asking for
    // another.
    asm_statement();
    stmt_returnJump();
    gDead = 1;
    return;
  } else {
    ExprNode *v = rvalue_expression(EC_NORMAL, nullptr);
    if (v != nullptr) {
      ExprNode *r = build_node(OP_RETURN, v, nullptr);
      if (r != nullptr) stmt_writeAt(r, gLexLine);
    }
  }
  // Returns do not leave directly: they jump to the common end label that function_body places.
  stmt_returnJump();
  stmt_semi();
  gDead = 1;
}

// Finds or creates the label for a name, for goto and for the definition alike. The number is
// assigned on first mention, so a forward goto and the later definition agree on it. Null comes
// back if there is no symbol or it cannot be declared.
ParseSymbol *label_symbol(ParseSymbol *s) {
  if (s == nullptr) return nullptr;
  ParseSymbol *l = s;
  if (l->sy_sclass != LABEL) {
    /* The name was read as an ordinary identifier: a symbol the lexer made
    ** for it alone would hide the label of that name in label mode. */
    if (s->sy_sclass == SC_NONE && !s->sy_declared && !(s->sy_flags & FAKE)) unlink_symbol(s);
    gSymLabelMode = 1;
    l = lookup_symbol(s->sy_name);
    gSymLabelMode = 0;
  }
  if (l->sy_sclass == SC_NONE) {
    l = declare_symbol(l, LABEL, nullptr, nullptr);
    if (l == nullptr) return nullptr;
    // Labels belong to the whole function: one first mentioned in an inner block is moved to level
    // 1 so that it outlives that block.
    if (l->sy_lev != 1 && gSymLevel >= 1) relevel_symbol(l, 1);
    l->sy_tagnum = stmt_newLabel();
  }
  return l;
}

static void stmt_goto(void) {
  // Label mode covers just this one token, so that the name is looked up as a label; left on, it
  // would affect later identifiers.
  gSymLabelMode = 1;
  int t = next_token();
  gSymLabelMode = 0;
  if (t != TOK_IDENT) {
    alert_msg(321);
    unget_token(t);
    skip_to();
    gDead = 1;
    return;
  } else {
    ParseSymbol *l = label_symbol(gLexValue.lv_sym);
    if (l != nullptr) {
      l->sy_flags |= SY_USED;
      stmt_jump(l->sy_tagnum);
    }
  }
  stmt_semi();
  gDead = 1;
}

/* __builtin_enum_label ( "prefix" , number ) */
static void stmt_enumLabel(void) {
  if (!accept(TOK_LPAREN)) {
    alert_msg(317);
    return;
  }
  int t = next_token();
  if (t != TOK_STRING) {
    alert_msg(318);
    unget_token(t);
    return;
  }
  // Interned now, because the next token overwrites gLexValue.
  const char *prefix = stringcache_add(gLexValue.lv_text);
  if (!accept(TOK_COMMA)) {
    alert_msg(372);
    return;
  }
  t = next_token();
  if (t != TOK_ICONST) {
    alert_msg(265);
    unget_token(t);
    return;
  }
  int64_t n = gLexValue.lv_int;
  if (!accept(TOK_RPAREN)) alert_msg(194);
  emit_global_label(prefix, (uint32_t)n);
  accept(TOK_SEMI);
}

/* Statements that a "{" holds; declarations may stand between them.  At the
** function's outermost level declarations come first: a type after a
** statement there is taken as the next declaration (249). */
static uint32_t stmt_compound(uint32_t cont, uint32_t brk, SwitchTable *sw, int *breakSeen) {
  uint32_t r = 0;
  for (;;) {
    int t = peek_token();
    if (t == TOK_RBRACE) {
      next_token();
      break;
    }
    if (t == TOK_EOF) alert_fatal(300);
    if (starts_declaration(t) && gSymLevel > 1) {
      declaration(DC_AUTO);
      continue;
    }
    r |= statement(cont, brk, sw, breakSeen);
    // After 249 the block ends without reading a brace, and the pending type is left for the next
    // declaration.
    if (gMissingBrace) break;
  }
  return r;
}

uint32_t statement(uint32_t cont, uint32_t brk, SwitchTable *sw, int *breakSeen) {
  emit_source_comment(gEmitBody);
  int t = next_token();
  if (t == TOK_IDENT && !lex_isTypedefName()) {
    /* A label: the identifier and ":"; otherwise both are given back. */
    LexValue ident = gLexValue;
    int u = next_token();
    if (u == TOK_COLON) {
      ParseSymbol *l = label_symbol(ident.lv_sym);
      // A goto may arrive here, so the statement is reachable whatever came before.
      gDead = 0;
      if (l != nullptr) {
        if (define_symbol(l)) {
          alert_msg(247, l->sy_name);
        } else {
          /* The definition's place, for 350 and 254. */
          l->sy_deffile = gLexFile;
          l->sy_defline = gLexLine;
          emit_label(l->sy_tagnum);
        }
      }
      // A label is a prefix: the statement behind it is read by the same function, which also
      // allows several labels in a row.
      return statement(cont, brk, sw, breakSeen);
    }
    unget_token(u);
    gLexValue = ident;
  }
  // A block is exempt because its inner statements are checked themselves; case and default make
  // the code reachable again.
  if (gDead && t != TOK_SEMI && t != TOK_LBRACE && t != TOK_CASE && t != TOK_DEFAULT && t != TOK_RBRACE)
    alert_msg(345);
  switch (t) {
  case TOK_SEMI: return 0;
  case TOK_LBRACE: {
    enter_scope();
    uint32_t r = stmt_compound(cont, brk, sw, breakSeen);
    leave_scope();
    return r;
  }
  case TOK_BREAK:
    if (brk == 0) {
      alert_msg(243);
    } else {
      stmt_jump(brk);
      if (breakSeen) *breakSeen = 1;
    }
    stmt_semi();
    gDead = 1;
    return 0;
  case TOK_CONTINUE: {
    uint32_t r = 0;
    if (cont == 0) {
      alert_msg(243);
    } else {
      stmt_jump(cont);
      // Tells an enclosing do or for that its continue label is needed.
      r = 1;
    }
    stmt_semi();
    gDead = 1;
    return r;
  }
  case TOK_RETURN: stmt_return(); return 0;
  case TOK_GOTO: stmt_goto(); return 0;
  case TOK_IF: return stmt_if(cont, brk, sw, breakSeen);
  case TOK_ELSE:
    alert_msg(248);
    return statement(cont, brk, sw, breakSeen);
  case TOK_WHILE: stmt_while(sw); return 0;
  case TOK_DO: stmt_do(sw); return 0;
  case TOK_FOR: stmt_for(sw); return 0;
  case TOK_SWITCH: return switch_statement(cont);
  case TOK_CASE:
    gDead = 0;
    stmt_case(sw);
    // Consecutive cases are taken in a loop, so a long run such as "case 1: case 2: case 3:" does
    // not nest a call for each one.
    while (peek_token() == TOK_CASE) {
      next_token();
      stmt_case(sw);
    }
    return statement(cont, brk, sw, breakSeen);
  case TOK_DEFAULT:
    gDead = 0;
    stmt_default(sw);
    return statement(cont, brk, sw, breakSeen);
  case TOK_ASM:
    asm_statement();
    gDead = 0;
    return 0;
  case TOK_ENUM_LABEL:
    stmt_enumLabel();
    gDead = 0;
    return 0;
  case TOK_ASM_BEGIN:
    if (cmode_get() & (CMODE_VORN | CMODE_VORNE)) {
      read_c_asm_block();
      gDead = 0;
      return 0;
    }
    break;
  case TOK_RBRACE:
    /* A statement was required: the brace is left for the block. */
    unget_token(t);
    alert_msg(195);
    return 0;
  case TOK_EOF: alert_msg(300); return 0;
  default: break;
  }
  if (starts_declaration(t)) {
    unget_token(t);
    // Level 1 is the function's own scope, where a type after a statement is taken to mean that
    // the closing brace was forgotten.
    if (gSymLevel <= 1) {
      alert_msg(249);
      gMissingBrace = 1;
      return 0;
    }
    declaration(DC_AUTO);
    gDead = 0;
    return 0;
  }
  unget_token(t);
  ExprNode *e = rvalue_expression(EC_NORMAL, nullptr);
  if (e != nullptr) {
    emit_expression_statement(e, gEmitBody);
    free_tree(e);
  }
  expect(TOK_SEMI, ";");
  // Also limits 345 after a return to one report for a run of expression statements: the first is
  // reported and clears the flag.
  gDead = 0;
  return 0;
}

/* ---- Function bodies ---- */

void function_body(ParseSymbol *fn) {
  emit_fiFunction(fn);
  gExprFunction = fn;
  gLexFunction = fn->sy_name;
  gMissingBrace = 0;
  gDead = 0;
  if (gParn.mainExit && is_main(fn)) emit_pragma_record(gEmitOut, "mainexit");
  /* The parameters' level is the function's one scope. */
  emit_block_brace(1);
  emit_entry_label(fn);
  if (gParn.shroud) emit_asm_line("opt nolist", nullptr);
  declarations(DC_PARAM);
  print_prototype();
  if (!accept(TOK_LBRACE)) alert_msg(315);
  emit_body_marker();
  gBraceLine = gLexLine;
  emit_fiBodyStart(gBraceLine);
  gEndLabel = stmt_newLabel();
  /* Declarations first; the statements follow up to the closing brace. */
  while (starts_declaration(peek_token())) declaration(DC_AUTO);
  // No loop or switch surrounds the body: a break or continue here gives 243 and a case gives 246.
  stmt_compound(0, 0, nullptr, nullptr);
  // The end can be reached without a return; functions that may omit their result are exempt, as
  // they are for "return;" with 344.
  if (!gDead && !gStmtOmitResult) alert_msg(343);
  if (gParn.shroud) emit_asm_line("opt list", nullptr);
  emit_end_label(gEndLabel);
  emit_fiBodyEnd(gLexLine);
  leave_scope();
  /* The function's own record may change up to here (the collector walks it
  ** again). */
  sym_touch(gDeclFunction);
  gDeclFunction = nullptr;
  gDeclParams = nullptr;
  emit_source_comment(gEmitBody);
  emit_fiFunction(nullptr);
  gExprFunction = nullptr;
  gLexFunction = nullptr;
  gMissingBrace = 0;
  gDead = 0;
}

/* ---- asm and configuration statements ---- */

static const char *stmt_exprText(void) {
  /* The operand's expression: an identifier in parentheses. */
  if (!accept(TOK_LPAREN)) return nullptr;
  int t = next_token();
  if (t != TOK_IDENT) {
    unget_token(t);
    return nullptr;
  }
  const char *name = gLexValue.lv_name;
  if (!accept(TOK_RPAREN)) return nullptr;
  return name;
}

/* One operand list of an extended asm statement, up to ":" or ")". */
static int stmt_asmOperands(int output, Vector *ops) {
  int t = peek_token();
  if (t == TOK_COLON || t == TOK_RPAREN) return 1;
  for (;;) {
    AsmOperand *o = (AsmOperand *)mem_alloc(sizeof(AsmOperand));
    o->ao_output = output;
    // Added before it is filled in, so that the caller frees it even when the operand turns out to
    // be faulty.
    vec_add(ops, o);
    if (accept(TOK_LBRACKET)) {
      t = next_token();
      if (t != TOK_IDENT || !accept(TOK_RBRACKET)) {
        alert_msg(1383);
        return 0;
      }
      o->ao_name = gLexValue.lv_name;
    }
    t = next_token();
    if (t != TOK_STRING) {
      alert_msg(1384);
      return 0;
    }
    o->ao_constraint = stringcache_add(gLexValue.lv_text);
    o->ao_expr = stmt_exprText();
    if (o->ao_expr == nullptr) {
      alert_msg(1384);
      return 0;
    }
    if (!accept(TOK_COMMA)) return 1;
  }
}

// Reads the parenthesised text and the closing semicolon. A colon after the text starts the
// extended form, with outputs, inputs and clobbers in that order; later lists may be left out. The
// extended form is written only if its operand lists were read without error.
void asm_statement(void) {
  if (!accept(TOK_LPAREN)) {
    alert_msg(317);
    skip_to();
    return;
  }
  int t = next_token();
  if (t != TOK_STRING) {
    alert_msg(318);
    unget_token(t);
    skip_to();
    return;
  }
  // Interned because reading the operands overwrites gLexValue.
  const char *text = stringcache_add(gLexValue.lv_text);
  if (accept(TOK_COLON)) {
    alert_msg(1382);
    Vector *ops = vec_new();
    Vector *clobbers = vec_new();
    int ok = stmt_asmOperands(1, ops);
    if (ok && accept(TOK_COLON)) ok = stmt_asmOperands(0, ops);
    if (ok && accept(TOK_COLON)) {
      while (peek_token() == TOK_STRING) {
        next_token();
        vec_add(clobbers, stringcache_add(gLexValue.lv_text));
        if (!accept(TOK_COMMA)) break;
      }
    }
    if (ok) {
      ExtAsm a;
      a.ea_template = text;
      a.ea_count = vec_size(ops);
      // One element more than needed keeps the size above zero when there are no operands.
      a.ea_operands = (AsmOperand *)mem_alloc((uint32_t)sizeof(AsmOperand) * (a.ea_count + 1));
      for (uint32_t i = 0; i < a.ea_count; i++) a.ea_operands[i] = *(AsmOperand *)vec_elementAt(ops, i);
      a.ea_clobbers = vec_size(clobbers);
      a.ea_clobber = (const char **)mem_alloc((uint32_t)sizeof(char *) * (a.ea_clobbers + 1));
      for (uint32_t i = 0; i < a.ea_clobbers; i++) a.ea_clobber[i] = (const char *)vec_elementAt(clobbers, i);
      emit_extended_asm(&a);
      free(a.ea_operands);
      free(a.ea_clobber);
    }
    // The operands belong to this function; the clobbers are interned strings, so just their
    // vector is destroyed.
    for (uint32_t i = 0; i < vec_size(ops); i++) free(vec_elementAt(ops, i));
    vec_destroy(ops);
    vec_destroy(clobbers);
    if (!ok) {
      skip_to();
      accept(TOK_SEMI);
      return;
    }
  } else {
    emit_asm_line(text, nullptr);
  }
  if (!accept(TOK_RPAREN)) alert_msg(194);
  expect(TOK_SEMI, ";");
}

// Passes two words to config_statement. A word that is not an identifier, such as a keyword, is
// passed by its token text. The closing semicolon is optional here.
void parse_config_statement(void) {
  if (!accept(TOK_LPAREN)) {
    alert_msg(317);
    skip_to();
    return;
  }
  int t = next_token();
  const char *first = t == TOK_IDENT ? gLexValue.lv_name : token_text(t);
  if (!accept(TOK_COMMA)) alert_msg(372);
  t = next_token();
  const char *second = t == TOK_IDENT ? gLexValue.lv_name : token_text(t);
  config_statement(first, second);
  if (!accept(TOK_RPAREN)) alert_msg(194);
  accept(TOK_SEMI);
}
