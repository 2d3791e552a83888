/*
** macro: the preprocessor's macro table, #define and macro expansion.
**
** The table holds the built-in macros, the -D macros and those of #define
** on one unordered list; a name is found through its atom, so defining and
** removing are constant time.  The order of the -dM dump and of the HTML
** table is that of 8192 chains keyed by the sum of a name's character codes
** plus its length, each in ascending key and name order: macro_ordered sorts
** into it when it is needed.  Each record keeps its body twice: as the
** stored character string with marks (compared on redefinition, dumped and
** shown in the HTML file) and as the replacement tokens that expansion uses.
**
** Expansion works on tokens through a stack of contexts.  A macro is
** disabled while its context is on the stack, and an identifier of a
** disabled macro is painted so that it is never expanded again.  Arguments
** are collected unexpanded, fully expanded on their own before they are
** substituted (except as operands of # and ##), and the result is rescanned
** together with the text that follows it.
**
** Module state: the macro list, the record and body blocks, the context
** stack and its free list, the no-expansion counter and the pending-space
** flag.
*/
#ifndef PREQ_MACRO_H
#define PREQ_MACRO_H

#include <cstdint>

#include "preq6.h"

/* Marks in a stored body. */
enum {
  MARK_STRINGIZE = 0x7F1C,
  MARK_NOEXPAND = 0x7F1D,
  MARK_PASTE = 0x7F1E,
  MARK_END = 0x7F1F,
  MARK_PARAM = 0x7F7F    /* + parameter number, 0 to 32 */
};

/* Parameter counts below 0. */
enum { MACRO_OBJECT = -1, MACRO_LINE = -2, MACRO_FILE = -3 };

#define MACRO_CHAINS 8192   /* of the dump order */
#define MACRO_MAX_PARAMS 31

struct MacroDef {
  MacroDef *md_next;     /* the list of every macro (the free list while unused) */
  MacroDef *md_prev;
  uint32_t *md_body;     /* stored body, 0-terminated; null for __LINE__ and __FILE__ */
  uint32_t md_bodyLen;
  uint32_t md_key;
  int md_nparams;
  int md_active;         /* contexts of this macro on the stack */
  const char *md_file;   /* place of the first definition ("" and 0 for built-ins and options) */
  uint32_t md_line;
  uint32_t md_blockSize;  /* bytes of the block that holds the body and the tokens */
  const char *md_name;
  Atom *md_atom;
  PPToken *md_toks;      /* replacement tokens */
  uint32_t md_ntoks;
};

/* Non-zero: macro_next hands identifiers back without expanding them. */
extern int gNoExpand;

void init_predefined_macros(void);
MacroDef *macro_insert(const char *name);
int macro_remove(const char *name);
MacroDef *macro_lookup(const char *name);
/* Every macro in dump order, in a new array (the caller frees it). */
MacroDef **macro_ordered(uint32_t *count);
/* -D text: name up to the first "=", body after it (or "1"). */
void macro_defineOption(const char *text);
/* -U name; warning 177 when it was not defined. */
void macro_undefineOption(const char *name);
void define_macro(void);
void undef_directive(void);

/* The next token with macros expanded; TK_NL and TK_EOF come from the reader.
** TF_SEAM is set on a token that an expansion boundary separates from the
** token before it. */
int macro_next(PPToken *t);
int expand_macro(MacroDef *m, PPToken *name);
/* Tokens left in expansion contexts are dropped (end of a directive). */
int macro_dropContexts(void);
int macro_contextsEmpty(void);
/* Name of the macro whose expansion is being read, or null. */
const char *macro_currentName(void);
/* Every macro undefined and every context dropped (a new run in the same process). */
void macro_resetRun(void);

#endif
