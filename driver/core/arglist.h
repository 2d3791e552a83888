/*
** arglist: the command line of one pass, built entry by entry.
**
** An ArgList holds the tool index of the pass, its entries in command-line
** order and the launch flag handed to the child launcher.  Each entry
** remembers whether the user may read and replace it (--getoption and
** --setoption).  Entry texts are interned unless added by an "Owned"
** operation, which keeps the caller's string itself; the list owns its
** entries but never frees their texts.  No module state.
*/
#ifndef ORVIK_DRIVER_CORE_ARGLIST_H
#define ORVIK_DRIVER_CORE_ARGLIST_H

#include <cstdint>

struct LinkedList;

/* Entry flag: the user may replace the entry. */
enum { ARG_REPLACEABLE = 1 };

struct ArgEntry {
  const char *text;
  uint32_t flags;
};

struct ArgList {
  uint32_t tool;          /* row of the tool table */
  LinkedList *entries;    /* ArgEntry records in command-line order */
  uint64_t launchFlag;    /* 0 when created */
};

ArgList *arglist_new(uint32_t tool);
/* Frees the entries and the list (not the texts); null is ignored. */
void arglist_free(ArgList *list);
/* Appends with flags 0; a null text appends nothing. */
void arglist_add(ArgList *list, const char *text);
void arglist_addf(ArgList *list, const char *format, ...) __attribute__((format(printf, 2, 3)));
void arglist_addOwned(ArgList *list, const char *text);
void arglist_addFlaggedOwned(ArgList *list, uint32_t flags, const char *text);
/* Appends "-Dmacro" or "-Dmacro=value" and records the macro for --info.
** macro: non-empty, without a leading "-D" and without "="; a value given
** is non-empty and without "=" (checked under the developer checks). */
void arglist_addMacro(ArgList *list, const char *macro, const char *value);
/* Inserts at the front with flags 0; a null text inserts nothing. */
void arglist_prepend(ArgList *list, const char *text);
void arglist_prependOwned(ArgList *list, const char *text);

#endif
