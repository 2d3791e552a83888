// Configuration words.  The macro map is accepted and not yet read.
#include "config.h"

void config_statement(const char *macro, const char *arch) {}
void config_set(const char *name, const char *value) {}
void config_variable(ParseSymbol *s, ExprNode *init) {}
void config_load_macro_map(FILE *fp) {}
