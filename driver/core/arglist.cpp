// arglist: the command line of one pass, over the drivers' linked list.
#include "arglist.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "compinfo.h"
#include "freecache.h"
#include "llist.h"
#include "stringcache.h"
#include "zeldebug.h"

// Stores the text pointer without copying, so the text must outlive the entry.
static ArgEntry *newEntry(const char *text, uint32_t flags) {
  ArgEntry *e = (ArgEntry *)mem_alloc(sizeof(ArgEntry));
  e->text = text;
  e->flags = flags;
  return e;
}

ArgList *arglist_new(uint32_t tool) {
  ArgList *list = (ArgList *)mem_alloc(sizeof(ArgList));
  list->tool = tool;
  list->entries = list_new();
  list->launchFlag = 0;
  return list;
}

// Accepts null. Entries are freed before the nodes that lead to them; their texts are not freed
// here.
void arglist_free(ArgList *list) {
  if (!list) return;
  for (ListNode *n = list_head(list->entries); n; n = list_next(n)) free(list_data(n));
  list_destroy(list->entries);
  free(list);
}

// A null text adds nothing.
void arglist_add(ArgList *list, const char *text) {
  if (text) list_append(list->entries, newEntry(stringcache_add(text), 0));
}

void arglist_addf(ArgList *list, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const char *text = stringcache_vprintf(format, ap);
  va_end(ap);
  list_append(list->entries, newEntry(text, 0));
}

// Unlike arglist_add, this keeps the caller's pointer instead of adding the text to the string
// cache.
void arglist_addOwned(ArgList *list, const char *text) { arglist_addFlaggedOwned(list, 0, text); }

void arglist_addFlaggedOwned(ArgList *list, uint32_t flags, const char *text) {
  if (text) list_append(list->entries, newEntry(text, flags));
}

// Macro FOO with value 1 becomes -DFOO=1, and with a null value -DFOO. The name comes bare, since
// the -D is put on here.
void arglist_addMacro(ArgList *list, const char *macro, const char *value) {
  DB_ASSERT(macro != nullptr);
  DB_ASSERT(macro == nullptr || (*macro != 0 && strncmp(macro, "-D", 2) != 0 && !strchr(macro, '=')));
  DB_ASSERT(value == nullptr || (*value != 0 && !strchr(value, '=')));
  if (value)
    arglist_addf(list, "-D%s=%s", macro, value);
  else
    arglist_addf(list, "-D%s", macro);
  // The macro is also recorded outside the list, which adding a ready-made -D text through
  // arglist_add does not do.
  info_recordMacro(macro, value);
}

// Each call puts its text before the earlier ones, so prepending A and then B leaves B first.
void arglist_prepend(ArgList *list, const char *text) {
  if (text) list_prepend(list->entries, newEntry(stringcache_add(text), 0));
}

void arglist_prependOwned(ArgList *list, const char *text) {
  if (text) list_prepend(list->entries, newEntry(text, 0));
}
