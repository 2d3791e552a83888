/*
** config: configuration words set from C source and the configuration
** macro map of --cfgmap=.
**
** Every setting goes through config_set, which programs the configuration
** data (cfgdata) and writes each programmed setting or register once, as
** an "x NAME=VALUE" pragma record in the body.  The older statement forms
** reach it through config_statement (__config(macro, architecture, ...)),
** the older #pragma config through cfg_parse_pragma, and initialised
** variables named after a configuration register through config_variable.
**
** Module state: the statement table (7 buckets, built on first use) and
** the macro map (233 buckets, read once per run).  Single-threaded.
*/
#ifndef ORVIK_PARSER_CONFIG_H
#define ORVIK_PARSER_CONFIG_H

#include <cstdio>

struct ParseSymbol;
struct ExprNode;

/* The rest of __config( macro , arch , ...): the handler of macro joined
** with arch reads the remaining arguments up to ")" and leaves it unread. */
void config_statement(const char *macro, const char *arch);
/* One NAME=VALUE: a register's value text, or a setting and its value. */
void config_set(const char *name, const char *value);
/* A non-automatic variable named after a register, with a constant initialiser. */
void config_variable(ParseSymbol *s, ExprNode *init);
/* Reads the macro map (the first call only). */
void config_load_macro_map(FILE *fp);

#endif
