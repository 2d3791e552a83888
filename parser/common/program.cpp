// The top of the parser: the translation unit, external declarations and
// initialisers.  Records are not written yet; declarations, initialisers and
// function bodies are read and checked.
#include "program.h"

#include "alert.h"
#include "expr.h"
#include "lex.h"
#include "main.h"
#include "stmt.h"
#include "sym.h"
#include "type.h"

/* An initialiser: a brace list (nested to any depth) or one assignment
** expression converted to the object's type. */
static void program_initializer(const ParseType *t) {
  if (accept(TOK_LBRACE)) {
    ParseType element;
    int aggregate = is_array(t) || is_struct_or_union(t);
    if (is_array(t)) type_element(t, &element);
    else copy_type(t, &element);
    for (;;) {
      if (accept(TOK_RBRACE)) break;
      if (aggregate && is_array(t)) program_initializer(&element);
      else if (aggregate) program_initializer(&element);
      else program_initializer(t);
      int sep = next_token();
      if (sep == TOK_COMMA) continue;
      if (sep != TOK_RBRACE) {
        alert_msg(316);
        unget_token(sep);
      }
      break;
    }
    type_free(&element);
    return;
  }
  ExprNode *e = rvalue_expression(EC_ASSIGNMENT, nullptr);
  if (e != nullptr && is_scalar(t)) e = assign_convert(e, t, 1);
  free_tree(e);
}

void initialize_symbol(ParseSymbol *s) {
  if (s == nullptr) {
    program_initializer(nullptr);
    return;
  }
  program_initializer(&s->sy_type);
}

void external_declaration(void) {
  gDeclDepth++;
  DeclSpec ds;
  declaration_specifiers(&ds, DC_EXTERN, nullptr);
  if (accept(TOK_SEMI)) {
    type_free(&ds.ds_type);
    type_free(&ds.ds_lextype);
    gDeclDepth--;
    return;
  }
  for (;;) {
    Declarator dr;
    declarator(&ds.ds_type, &dr, DC_EXTERN);
    ParseSymbol *s = declare_declarator(&ds, &dr, nullptr, nullptr);
    int defScope = dr.dr_defScope, oldStyle = dr.dr_oldStyle;
    type_free(&dr.dr_type);
    type_free(&dr.dr_lextype);
    int t = peek_token();
    if (s != nullptr && is_function(&s->sy_type)) {
      if (defScope && ds.ds_class != SC_TYPEDEF && (t == TOK_LBRACE || starts_declaration(t))) {
        if (define_symbol(s)) report_conflicting_declaration(s);
        gDeclDepth--;
        function_body(s);
        type_free(&ds.ds_type);
        type_free(&ds.ds_lextype);
        return;
      }
      if (defScope) close_parameter_scope();
      if (oldStyle) alert_msg(313);
    } else {
      if (defScope) close_parameter_scope();
      if (accept(TOK_ASSIGN)) {
        if (s != nullptr && ds.ds_class == SC_TYPEDEF) {
          alert_msg(238);
          initialize_symbol(nullptr);
        } else {
          if (s != nullptr && !(ds.ds_flags & DS_DEFINING)) alert_msg(339);
          if (s != nullptr && define_symbol(s) && !is_function(&s->sy_type)) report_conflicting_declaration(s);
          initialize_symbol(s);
        }
      } else if (s != nullptr && (ds.ds_flags & DS_DEFINING) && ds.ds_class != SC_TYPEDEF) {
        define_symbol(s);
      }
    }
    t = next_token();
    if (t == TOK_COMMA) continue;
    if (t == TOK_SEMI) break;
    if (t == TOK_IDENT || t == TOK_STAR) {
      alert_msg(372);
      unget_token(t);
      continue;
    }
    alert_msg(314);
    unget_token(t);
    skip_to();
    break;
  }
  type_free(&ds.ds_type);
  type_free(&ds.ds_lextype);
  gDeclDepth--;
}

void program(void) {
  for (;;) {
    int t = next_token();
    if (t == TOK_EOF) break;
    if (t == TOK_SEMI || t == TOK_EXTENSION || t == TOK_RBRACE) continue;
    if (t == TOK_LBRACE) {
      /* A block where a declaration should be (after an error): skip it. */
      for (int depth = 1; depth > 0;) {
        t = next_token();
        if (t == TOK_LBRACE) depth++;
        else if (t == TOK_RBRACE) depth--;
        else if (t == TOK_EOF) break;
      }
      continue;
    }
    unget_token(t);
    external_declaration();
  }
  check_scope_end();
}
