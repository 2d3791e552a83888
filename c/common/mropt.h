/*
** mropt: option records and the application of one occurrence.
**
** An option table is a static array of OptionRecord rows, ended by the first
** row whose priority is 0.  A row names an option (or, with no name, a
** pseudo-option that runs once at its place in the priority order), says
** which arguments it takes and how an occurrence is applied: by a handler,
** by a keyword-set or choice parse over the row's KeywordRecord table, or by
** storing a flag, a decimal number or a hexadecimal value.  The table run
** itself (word sources, priorities, matching) is htopt.
**
** Module state: the after-option hook called after every occurrence and the
** buffer of option_displayName.  Single-threaded.
*/
#ifndef ORVIK_C_COMMON_MROPT_H
#define ORVIK_C_COMMON_MROPT_H

#include <cstdint>

/* o_flags bits. */
enum : uint64_t {
  OPT_ARG_REQUIRED = 0x1,
  OPT_ARG_OPTIONAL = 0x2,
  OPT_TERMINAL = 0x100,   /* the table run stops after applying it */
  OPT_DEFUNCT = 0x200     /* warned about (1414), then applied as usual */
};

/* o_kind values; 3, 4 and 6 are not used. */
enum : uint64_t {
  OPT_HANDLER = 0,   /* o_target is an OptionHandler (an OptionPseudo without a name) */
  OPT_KEYWORDS = 1,  /* keyword set into the uint64_t at o_target */
  OPT_CHOICE = 2,    /* one keyword into the uint64_t at o_target */
  OPT_FLAG = 5,      /* the int32_t at o_target becomes 1 */
  OPT_NUMBER = 7,    /* the int32_t at o_target becomes atoi(argument), 0 without one */
  OPT_VALUE = 8      /* hexadecimal argument handed to the OptionValueHandler at o_target */
};

/* k_flags bits. */
enum : uint64_t { KW_DEFAULT = 0x1 };

struct OptionRecord;

/* One keyword of a keyword-set or choice option; a table ends at null names. */
struct KeywordRecord {
  uint64_t k_value;            /* the bits the keyword stands for */
  const char *k_names;         /* "c89;c90"; a ':' ends the list */
  const char *k_description;   /* one --help line, or null (not listed) */
  const char **k_argument;     /* receives the interned text after "keyword:", or null */
  uint64_t k_flags;            /* KW_DEFAULT */
};

struct OptionHelp {
  const char *h_title;   /* short description; null: not listed by --help */
  const char *h_text;    /* long text of --help=<option>, or null */
};

typedef void (*OptionHandler)(OptionRecord *record, const char *argument);
typedef void (*OptionPseudo)(OptionRecord *record);
typedef void (*OptionValueHandler)(OptionRecord *record, uint64_t value);
typedef void (*OptionAfterHook)(uint32_t id);

struct OptionRecord {
  uint32_t o_id;
  const char *o_name;          /* without dashes; null for a pseudo-option */
  int64_t o_priority;          /* compared as unsigned, highest first; 0 ends the table */
  uint64_t o_flags;
  uint64_t o_kind;
  void *o_target;              /* the variable of the kind, or the handler */
  KeywordRecord *o_keywords;   /* kinds 1 and 2 */
  const OptionHelp *o_help;
  uint32_t o_count;            /* occurrences applied so far */
};

/* Applies one occurrence (argument may be null); non-zero for an OPT_TERMINAL row. */
uint64_t option_process(OptionRecord *record, const char *argument);
uint32_t option_getId(const OptionRecord *record);
int option_isLong(const OptionRecord *record);
/* "-X" or "--name", in one static buffer that the next call overwrites. */
const char *option_displayName(const OptionRecord *record);
/* First named row of that name (letter case ignored), or null. */
OptionRecord *option_findByName(OptionRecord *table, const char *name);
/* First row with that id, in table order, or null. */
OptionRecord *option_findById(OptionRecord *table, uint32_t id);
KeywordRecord *keyword_findByValue(KeywordRecord *keywords, uint64_t value);
/* Stores value and makes every single-bit keyword a default exactly when its bit is in value. */
void option_setValue(OptionRecord *record, uint64_t value);
/* Kinds 1 and 2: the variable becomes the OR of the KW_DEFAULT keywords. */
void option_applyDefaults(OptionRecord *record);
/* Number of rows before the ending row. */
uint32_t option_tableSize(const OptionRecord *table);

/* The hook called with o_id after every occurrence; null for none. */
void mropt_setAfterOption(OptionAfterHook hook);
/* Hexadecimal number, optionally "0x"-prefixed, filling the whole text; 1 when read. */
int mropt_parseHex(const char *text, uint64_t *value);
void mropt_reset(void);

#endif
