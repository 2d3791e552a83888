/*
 * Prints the driver's help after its banner, either one option's page or the whole option list.
 * print_option_help cuts an option name out of its argument and looks it up in driver_options; a
 * hit is printed by optionPage and ends the call, while a miss or a null argument goes on to
 * fullList. The list walks a sorted private copy of the table and leaves the rows themselves
 * unchanged. Both forms write straight to standard output, and the synopsis text of a row must be
 * used before the next row is formatted.
 */
#include "help.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver.h"
#include "freecache.h"
#include "mropt.h"

static char gSynopsis[256];

// An optional argument counts as taking one even without the required flag. The "=" appears for
// long options only, and the angle brackets enclose it together with the word, so a long option
// with an optional number ends in "<=number>". Text beyond 255 characters is cut by snprintf.
const char *option_synopsis(const OptionRecord *record) {
  int optional = (record->o_flags & OPT_ARG_OPTIONAL) != 0;
  int takes = optional || (record->o_flags & OPT_ARG_REQUIRED);
  const char *word = record->o_kind == OPT_NUMBER ? "number" : record->o_kind == OPT_VALUE ? "value" : "argument";
  snprintf(gSynopsis, sizeof gSynopsis, "%s%s%s%s%s", option_displayName(record), takes && optional ? "<" : "",
           takes && option_isLong(record) ? "=" : "", takes ? word : "", takes && optional ? ">" : "");
  return gSynopsis;
}

int option_compareForHelp(const void *a, const void *b) {
  const OptionRecord *x = (const OptionRecord *)a, *y = (const OptionRecord *)b;
  if (!x->o_name || !y->o_name) {
    if (x->o_name) return 1;
    if (y->o_name) return -1;
    uint64_t px = (uint64_t)x->o_priority, py = (uint64_t)y->o_priority;
    // Compared instead of subtracted, because a 64-bit difference could lose its sign when
    // narrowed to the int that qsort expects.
    return px < py ? -1 : px > py;
  }
  return strcmp(x->o_name, y->o_name);
}

/* The keyword names as listed: up to a ':' (which ends the list). */
static std::string keywordNames(const KeywordRecord *k) {
  // strcspn stops at the end of the string when there is no colon, so the whole text is then
  // taken; "on:yes" gives "on".
  std::string names(k->k_names, strcspn(k->k_names, ":"));
  if (k->k_argument) names += ":argument";
  return names;
}

static void optionPage(const OptionRecord *row) {
  const OptionHelp *h = row->o_help;
  printf("%s", option_displayName(row));
  if (h && h->h_title) printf(": %s", h->h_title);
  printf("\n\n");
  if (h && h->h_text) printf("%s\n", h->h_text);
  // Only the two kinds with a keyword table go on; for the others the page ends with the help
  // text.
  if (row->o_kind != OPT_KEYWORDS && row->o_kind != OPT_CHOICE) return;
  printf("%s\n\n", row->o_kind == OPT_KEYWORDS ? "This option may have any of the following arguments:"
                                               : "This option may have one of the following arguments:");
  // The table ends at the first record without names, and a null table prints no rows. A record
  // without a description stays out of the listing but does not end it.
  for (const KeywordRecord *k = row->o_keywords; k && k->k_names; k++)
    if (k->k_description)
      printf(" %c  %-20s %s\n", (k->k_flags & KW_DEFAULT) ? '*' : ' ', keywordNames(k).c_str(), k->k_description);
  if (row->o_kind == OPT_KEYWORDS) {
    printf("\n");
    printf("    %-20s %s\n", "all", "All of the above");
    printf("    %-20s %s\n", "none", "None of the above");
    printf("    %-20s %s\n", "default", "Default values (*)");
    printf("\n");
  } else {
    printf("\n");
    printf("    %-20s %s\n\n", "default", "Default value (*)");
  }
}

static void fullList(void) {
  uint32_t n = option_tableSize(driver_options);
  // Asks for at least one row, so that an empty table does not turn into a request for zero bytes.
  OptionRecord *rows = (OptionRecord *)mem_alloc((n ? n : 1) * sizeof *rows);
  memcpy(rows, driver_options, n * sizeof *rows);
  qsort(rows, n, sizeof *rows, option_compareForHelp);
  printf("\nCompiler Options:\n\n");
  for (uint32_t i = 0; i < n; i++) {
    const OptionRecord *r = &rows[i];
    // Nameless rows take part in the sort, where they come first, and are dropped here along with
    // untitled ones.
    if (!r->o_name || !r->o_help || !r->o_help->h_title) continue;
    printf(" %-2s  ", (r->o_flags & OPT_TERMINAL) ? "!" : "");
    printf(" %-30s %s\n", option_synopsis(r), r->o_help->h_title);
  }
  const OptionRecord *help = option_findById(driver_options, 9);
  printf("\n ! Compilation stops after processing this option\n\nHelp for a specific option can be obtained by "
         "specifying an argument to %s.\n\n",
         help ? option_displayName(help) : "--help");
  free(rows);
}

static int nameChar(int c) { return isalpha(c) || c == '_' || c == '1'; }

void print_option_help(OptionRecord *record, const char *argument) {
  print_banner();
  printf("\n");
  if (argument) {
    const char *p = argument;
    while (*p && !isalpha((unsigned char)*p) && *p != '_') p++;
    size_t len = 0;
    while (p[len] && nameChar((unsigned char)p[len])) len++;
    std::string name(p, len);
    // Leading dashes are already skipped, so "--chip" is looked up as "chip". An argument without
    // a usable character gives length 0 and counts as a miss without a lookup.
    const OptionRecord *row = len ? option_findByName(driver_options, name.c_str()) : nullptr;
    if (row) {
      optionPage(row);
      return;
    }
    // Shows the text from the first name character to the end, not just the part that was looked
    // up; the full list follows.
    printf("Bad option: %s\n", p);
  }
  fullList();
}
