/*
** gccopt: the gcc-style option table and the engine that translates a list
** of gcc-style words into the words of a back end.
**
** Each row of the table (gccopt_rows.h) carries a translator.  The engine
** finds the row of every word (also abbreviated forms, and sub-options packed
** into a container word such as -Wl,-Map=x.map), calls the row's translator
** with the device type and, after a top-level list, appends the defaults the
** back end needs.  orvik-cc registers the rows with mask GCCOPT_ORVIKCC,
** nyx-as with GCCOPT_NYXAS and its override table.
**
** Bad input ends the process through the program's exit routine (cleanExit)
** before anything is made: a malformed "=value" with message 1195 and status
** 1, a missing separate argument with the fatal message 2041.
**
** Module state (gccopt): the table, the option hash and the separator set,
** built once per process by options_initialize; gccopt_reset returns the
** module to its start.  The translators' flags and lists are translate.h's.
** Single-threaded.
*/
#ifndef ORVIK_ORVIKCC_GCCOPT_H
#define ORVIK_ORVIKCC_GCCOPT_H

#include <cstdint>

struct HashTable;
struct Vector;

/* Row flag bits. */
#define GCCOPT_COMMON 0x1ull
#define GCCOPT_OPTIMIZERS 0x2ull
#define GCCOPT_PARAMS 0x4ull
#define GCCOPT_TARGET 0x8ull
#define GCCOPT_WARNINGS 0x10ull
#define GCCOPT_UNDOCUMENTED 0x20ull
#define GCCOPT_HIDDEN 0x40ull        /* never listed */
#define GCCOPT_VALUE 0x80ull         /* informative only */
#define GCCOPT_JOINED 0x100ull       /* value after "=" in the same word */
#define GCCOPT_SEPARATE 0x200ull     /* value may be the next word */
#define GCCOPT_ORVIKCC 0x400ull      /* accepted by orvik-cc */
#define GCCOPT_BOTHCASES 0x1000ull   /* registered in lower and upper case */
#define GCCOPT_CONTAINER 0x2000ull   /* rest of the word is a list of sub-options */
#define GCCOPT_SUBOPTION 0x4000ull   /* found only inside its container */
#define GCCOPT_NYXAS 0x8000ull       /* accepted by nyx-as */
#define GCCOPT_KEEP 0x10000ull       /* keeps its translator in pass-through mode */

/* Device type codes: a set bit 2 or 4 is a NYX build, bit 8 a TAMB build. */
enum { GCCOPT_TYPE_NONE = 0, GCCOPT_TYPE_NYX = 2, GCCOPT_TYPE_NYX18 = 4, GCCOPT_TYPE_TAMB = 8 };

inline int gccopt_isNyx(int type) { return (type & (GCCOPT_TYPE_NYX | GCCOPT_TYPE_NYX18)) != 0; }
inline int gccopt_isTamb(int type) { return (type & GCCOPT_TYPE_TAMB) != 0; }

/* Appends the back end's words for words[index] (== word) to out and returns
** how many following words it consumed (0 or 1). */
typedef int (*OptionTranslator)(int type, const char *word, Vector *out, Vector *words, uint32_t index);

struct OptionRow {
  uint64_t flags;
  const char *name;        /* null ends the table */
  const char *subKey;      /* container: "KEY:separators"; sub-option: "KEY" */
  const char *help;
  OptionTranslator translate;  /* null: not accepted by this tool */
};

#define GCCOPT_NROWS 142
/* The table in registration and listing order, GCCOPT_NROWS rows then a null row. */
extern OptionRow gccopt_table[GCCOPT_NROWS + 1];

struct GccOptState {
  int initialized;
  HashTable *hash;         /* registered key -> row; the first row under a key wins */
  const char *separators;  /* interned: "=" and the containers' separators */
  uint32_t containerDepth; /* > 0 while the pieces of a container are translated */
};
extern GccOptState gccopt;

/* Forgets the hash and restores the table as built, so that options_initialize works again. */
void gccopt_reset(void);

/* Registers the rows sharing a bit with mask; a row named in overrides (name ->
** OptionRow) is replaced by that row first.  Only the first call acts. */
void options_initialize(uint64_t mask, HashTable *overrides);
/* The row of word inside the container with sub-option key (null at top level), or null. */
const OptionRow *option_lookup(HashTable *hash, const char *word, const char *key);
/* New vector of the translated words; at top level (topLevel set, no container)
** the family's defaults follow.  callback sees each word that has no row. */
Vector *options_handler(Vector *words, int type, const OptionRow *container, int topLevel,
                        OptionTranslator callback);
/* orvik-cc's file-kind callback: notes C, assembler and preprocessed-assembler inputs. */
int options_process_callback(int type, const char *word, Vector *out, Vector *words, uint32_t index);
/* --help: lists the rows of the requested classes and ends the process with status 0. */
int options_help(int type, const char *word, Vector *out, Vector *words, uint32_t index);
/* Lists the registered, listed rows of the classes in mask in --help's layout on stdout. */
void gccopt_listRows(uint64_t mask);
/* Ends the process through the program's exit routine with status. */
[[noreturn]] void gccopt_exit(int status);
/* True while a container's translator is called for one of its pieces. */
int options_inContainer(void);

/* Helpers of the translators. */
/* Reports 1195 for word and ends the process with status 1. */
[[noreturn]] void gccopt_malformed(const char *word);
/* The word after words[index]; fatal 2041 naming option when there is none. */
const char *gccopt_nextWord(const char *option, Vector *words, uint32_t index);
/* word from its "=" on; a word without "=" or with nothing after it is malformed. */
const char *gccopt_value(const char *word);

#endif
