/*
** htopt: the classic driver's table run over its option words.
**
** Gathers the option words of three sources (the <PREFIX>_OPTIONS
** environment variable, the .<PREFIX>_OPTIONS file of the working
** directory, then the command line or the command file it names), takes the
** input-file words out (refusing two inputs whose outputs would collide),
** and applies the rows of an option table (mropt) by priority: every
** occurrence of one row is applied together, in source order, before the
** next row.  Unknown words are errors; input files go to the caller's
** callback once every option was applied.
**
** Module state: the help hook of the "-opt=help" shortcut.  Single-threaded.
*/
#ifndef ORVIK_C_COMMON_HTOPT_H
#define ORVIK_C_COMMON_HTOPT_H

#include "mropt.h"

struct Vector;

typedef void (*OptionFileCallback)(const char *name);
/* Prints the help of one option, or (no record) of the option named in text. */
typedef void (*OptionHelpHook)(OptionRecord *record, const char *text);

/* The whole run; 1 when a terminal option or the help shortcut stopped it,
** else 0.  A null prefix disables the environment, the options file and the
** command-file word. */
int process_option_table(OptionRecord *table, int argc, char **argv, OptionFileCallback file_callback,
                         const char *prefix);

/* Words of a text split by the support library's argument reader (quotes and
** backslash escapes honoured), interned, in a new Vector. */
Vector *htopt_splitText(const char *text);
/* 1 when the input names a and b would give the same output (message 1296). */
int htopt_inputsConflict(const char *a, const char *b);

void htopt_setHelpHook(OptionHelpHook hook);
void htopt_reset(void);

#endif
