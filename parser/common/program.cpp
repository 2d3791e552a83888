// The top of the parser.  Until the declaration parsers exist the whole
// input is read as tokens, so that the lexer's messages are given.
#include "program.h"

#include "lex.h"
#include "sym.h"

void program(void) {
  while (next_token() != TOK_EOF) {
  }
  check_scope_end();
}

void external_declaration(void) {}
void initialize_symbol(ParseSymbol *s) {}
void do_pragma(const char *text) {}
