// mropt: option records and the application of one occurrence.
#include "mropt.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "stringcache.h"

// Looks up option and keyword records in tables and applies one occurrence of an option to the
// variable or handler its record points to. option_process checks the argument against the flags,
// counts the occurrence, acts by o_kind and finally calls the after-option hook. For keyword
// kinds, the KW_DEFAULT marks hold the default value, which option_setValue updates and
// option_applyDefaults turns back into a number, so defaults must be applied before the first
// occurrence is processed. The hook and the display buffer are the shared state.
static struct MroptState {
  OptionAfterHook afterOption;
  char display[256];
} gMropt;

void mropt_reset(void) { memset(&gMropt, 0, sizeof gMropt); }

void mropt_setAfterOption(OptionAfterHook hook) { gMropt.afterOption = hook; }

uint32_t option_getId(const OptionRecord *record) { return record->o_id; }

int option_isLong(const OptionRecord *record) { return record->o_name && strlen(record->o_name) > 1; }

// The result lies in one shared buffer, overwritten by the next call and cut at 255 characters. A
// null name yields just "-".
const char *option_displayName(const OptionRecord *record) {
  const char *name = record->o_name ? record->o_name : "";
  snprintf(gMropt.display, sizeof gMropt.display, "%s%s", option_isLong(record) ? "--" : "-", name);
  return gMropt.display;
}

// Tables end at the first row whose o_priority is 0, so a real row needs a non-zero one. A null
// table counts as empty.
uint32_t option_tableSize(const OptionRecord *table) {
  uint32_t n = 0;
  while (table && table[n].o_priority != 0) n++;
  return n;
}

OptionRecord *option_findByName(OptionRecord *table, const char *name) {
  for (uint32_t i = 0; table && table[i].o_priority != 0; i++)
    if (table[i].o_name && strcasecmp(table[i].o_name, name) == 0) return &table[i];
  return nullptr;
}

OptionRecord *option_findById(OptionRecord *table, uint32_t id) {
  for (uint32_t i = 0; table && table[i].o_priority != 0; i++)
    if (table[i].o_id == id) return &table[i];
  return nullptr;
}

KeywordRecord *keyword_findByValue(KeywordRecord *keywords, uint64_t value) {
  for (KeywordRecord *k = keywords; k && k->k_names; k++)
    if (k->k_value == value) return k;
  return nullptr;
}

// Handler and value kinds are left alone because their o_target is a function, not a variable.
// Flags and numbers are stored as 32 bits, the rest as 64.
void option_setValue(OptionRecord *record, uint64_t value) {
  if (record->o_kind == OPT_FLAG || record->o_kind == OPT_NUMBER)
    *(int32_t *)record->o_target = (int32_t)value;
  else if (record->o_target && record->o_kind != OPT_HANDLER && record->o_kind != OPT_VALUE)
    *(uint64_t *)record->o_target = value;
  // Mirrors the value into the default marks of single-bit keywords: 5 marks those with values 1
  // and 4 and unmarks the one with 2. A keyword whose value has several bits equals no single bit
  // and keeps its mark.
  for (int i = 0; i < 64; i++) {
    uint64_t bit = (uint64_t)1 << i;
    for (KeywordRecord *k = record->o_keywords; k && k->k_names; k++) {
      if (k->k_value != bit) continue;
      if (value & bit)
        k->k_flags |= KW_DEFAULT;
      else
        k->k_flags &= ~(uint64_t)KW_DEFAULT;
    }
  }
}

static uint64_t defaultsFrom(const KeywordRecord *k) {
  uint64_t v = 0;
  for (; k && k->k_names; k++)
    if (k->k_flags & KW_DEFAULT) v |= k->k_value;
  return v;
}

void option_applyDefaults(OptionRecord *record) {
  if (record->o_kind != OPT_KEYWORDS && record->o_kind != OPT_CHOICE) return;
  *(uint64_t *)record->o_target = defaultsFrom(record->o_keywords);
}

// The whole text must be hex digits after an optional 0x, so "0x1F" gives 1 * 16 + 15 = 31, while
// "0x" alone fails. On failure *value is not written.
int mropt_parseHex(const char *text, uint64_t *value) {
  if (text == nullptr) return 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  if (!isxdigit((unsigned char)*text)) return 0;
  uint64_t v = 0;
  for (; *text; text++) {
    if (!isxdigit((unsigned char)*text)) return 0;
    int c = tolower((unsigned char)*text);
    v = v * 16 + (uint64_t)(isdigit(c) ? c - '0' : c - 'a' + 10);
  }
  *value = v;
  return 1;
}

/* One of the ';'-separated names before an optional ':' equals token. */
static int keywordNamed(const char *names, const char *token) {
  size_t n = strlen(token);
  const char *p = names;
  for (;;) {
    size_t len = strcspn(p, ";:");
    // Lengths are compared first, so a token that is only the beginning of a name does not match.
    if (len == n && strncasecmp(p, token, n) == 0) return 1;
    if (p[len] != ';') return 0;
    p += len + 1;
  }
}

/* Keyword parse of kinds 1 (set) and 2 (choice); o_count already counts this occurrence. */
static void keywordParse(OptionRecord *record, const char *argument, int choice) {
  uint64_t *var = (uint64_t *)record->o_target;
  if (record->o_count == 1) {
    if (argument == nullptr) {
      *var = 0;
      return;
    }
    // A first argument opening with a sign or comma edits the value already there; otherwise it
    // replaces it. With a default of 3 and a keyword of value 1, "-name" leaves 2 but "name" gives
    // 1. Later occurrences build on the current value.
    if (argument[0] != '+' && argument[0] != '-' && argument[0] != ',') *var = 0;
  } else if (argument == nullptr) {
    return;
  }
  // strtok_r and the cut at ':' write into the text, so they work on a copy.
  char *copy = strdup(argument);
  char *save = nullptr;
  for (char *tok = strtok_r(copy, ",\n", &save); tok; tok = strtok_r(nullptr, ",\n", &save)) {
    char *sub = strchr(tok, ':');
    if (sub) *sub++ = '\0';
    int op = 0;
    if (!choice && (tok[0] == '+' || tok[0] == '-')) op = *tok++;
    KeywordRecord *found = nullptr;
    int special = 0, negated = 0;
    uint64_t value = 0;
    for (KeywordRecord *k = record->o_keywords; k && k->k_names; k++) {
      if (!choice && (tok[0] == '+' || tok[0] == '-')) negated = *tok++ == '-';
      if (keywordNamed(k->k_names, tok)) {
        found = k;
        break;
      }
      if (!choice && strcasecmp(tok, "all") == 0) {
        special = 1, value = ~(uint64_t)0;
        break;
      }
      if (!choice && strcasecmp(tok, "none") == 0) {
        special = 1, value = 0;
        break;
      }
      if (strcasecmp(tok, "default") == 0) {
        // Reached while k is still the first record, so the defaults of the whole table are
        // collected.
        special = 1, value = defaultsFrom(k);
        break;
      }
    }
    if (!found && !special) {
      // tok points into copy, so the name for the message is taken before copy is freed.
      const char *name = stringcache_add(tok);
      free(copy);
      alert_fatal(923, name);
    }
    if (found) {
      if (sub) {
        if (found->k_argument)
          *found->k_argument = stringcache_add(sub);
        else
          alert_msg(1313, tok, sub);
      }
      value = negated ? 0 : found->k_value;
    }
    if (choice) {
      *var = value;
      // A choice is settled by its first token; the rest of the argument is not looked at.
      break;
    }
    if (op == '-')
      *var &= ~value;
    else
      *var |= value;
  }
  free(copy);
}

uint64_t option_process(OptionRecord *record, const char *argument) {
  if (record->o_name && (record->o_flags & OPT_DEFUNCT)) alert_msg(1414, option_displayName(record));
  if ((record->o_flags & OPT_ARG_REQUIRED) && argument == nullptr)
    alert_fatal(924, option_displayName(record));
  if (!(record->o_flags & (OPT_ARG_REQUIRED | OPT_ARG_OPTIONAL)) && argument != nullptr)
    alert_fatal(925, option_displayName(record));
  // Must come before the dispatch, as keywordParse recognises the first occurrence by a count of
  // 1.
  record->o_count++;
  switch (record->o_kind) {
  case OPT_HANDLER:
    if (record->o_target == nullptr)
      break; /* a placeholder row */
    // A record without a name has the other handler signature, which receives no argument.
    if (record->o_name == nullptr)
      ((OptionPseudo)record->o_target)(record);
    else
      ((OptionHandler)record->o_target)(record, argument);
    break;
  case OPT_KEYWORDS:
  case OPT_CHOICE:
    keywordParse(record, argument, record->o_kind == OPT_CHOICE);
    break;
  case OPT_FLAG:
    *(int32_t *)record->o_target = 1;
    break;
  case OPT_NUMBER:
    *(int32_t *)record->o_target = argument ? atoi(argument) : 0;
    break;
  case OPT_VALUE: {
    uint64_t value = 0;
    if (!mropt_parseHex(argument, &value)) alert_fatal(928, option_displayName(record));
    ((OptionValueHandler)record->o_target)(record, value);
    break;
  }
  default:
    break;
  }
  // Runs after the value is stored or the handler has returned, for placeholder rows too.
  if (gMropt.afterOption) gMropt.afterOption(record->o_id);
  // Non-zero means terminal; the result is the flag bit itself, not necessarily 1.
  return record->o_flags & OPT_TERMINAL;
}
