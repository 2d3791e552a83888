/*
** config: configuration words set from C source and the configuration
** macro map of --cfgmap=.
**
** Module state: the statement table and the macro map.  Single-threaded.
*/
#ifndef PARN_CONFIG_H
#define PARN_CONFIG_H

#include <cstdio>

struct ParseSymbol;
struct ExprNode;

void config_statement(const char *macro, const char *arch);
void config_set(const char *name, const char *value);
void config_variable(ParseSymbol *s, ExprNode *init);
void config_load_macro_map(FILE *fp);

#endif
