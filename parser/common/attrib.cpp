// Attribute definitions and instances.  Only the syntax of a use is read
// for now: its argument list is skipped and no instance is kept.
#include "attrib.h"

#include "alert.h"
#include "lex.h"
#include "vector.h"

void attr_register_spec(const char *spec) {}

int parse_attribute(const char *name) {
  int t = next_token();
  if (t != TOK_LPAREN) {
    unget_token(t);
    return 0;
  }
  for (int depth = 1; depth > 0;) {
    t = next_token();
    if (t == TOK_LPAREN) depth++;
    else if (t == TOK_RPAREN) depth--;
    else if (t == TOK_EOF) alert_msg(300);
  }
  return 0;
}

void take_attributes(Vector *vec, uint64_t *quals) {}
void check_function_attributes(ParseSymbol *s) {}
void drop_interrupt_attributes(Vector *vec) {}
void reject_attributes(Vector *vec) {}
int has_attribute(const ParseSymbol *s, const char *name) { return 0; }
void *find_attribute(const ParseSymbol *s, const char *name) { return nullptr; }
