// The gcc-style option table, its registration, lookup and the translation walk.
#include "gccopt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cmdline.h"
#include "fileutils.h"
#include "hash.h"
#include "osdep.h"
#include "stringcache.h"
#include "translate.h"
#include "vector.h"
#include "zeldebug.h"
#include "zelinstdir.h"

/* The list is included twice: the working table, which the override table
** and the acceptance mask change, and the rows as built, for the reset. */
#define GCCOPT_ROW(flags, name, key, help, fn) {flags, name, key, help, fn},
// Holds the table of gcc-style options and rewrites a command line by it. options_initialize
// applies overrides and the acceptance mask, then registers the accepted rows in a hash.
// options_handler walks the words, finds a row for each with option_lookup and lets its translator
// append to the output; container words are split and walked by the same function under the
// container's key. Translators share gccopt and translate_state with this code, and the defaults
// are added last, when the flags set during the walk are known.
OptionRow gccopt_table[GCCOPT_NROWS + 1] = {
#include "gccopt_rows.h"
    {0, nullptr, nullptr, nullptr, nullptr}};
static const OptionRow kBuiltRows[GCCOPT_NROWS + 1] = {
#include "gccopt_rows.h"
    {0, nullptr, nullptr, nullptr, nullptr}};
#undef GCCOPT_ROW

// gccopt_reset copies one table over the other by the size of the working one, so both need the
// same number of rows.
static_assert(sizeof kBuiltRows / sizeof kBuiltRows[0] == GCCOPT_NROWS + 1, "row count");

GccOptState gccopt;

// The hash is destroyed first because its entries point at rows of gccopt_table. Clearing gccopt
// also drops the initialized flag, without which options_initialize would return at once.
void gccopt_reset(void) {
  if (gccopt.hash != nullptr) hash_destroy(gccopt.hash);
  gccopt = GccOptState{};
  memcpy(gccopt_table, kBuiltRows, sizeof gccopt_table);
}

// The plain exit after cleanExit keeps the noreturn promise even if cleanExit comes back.
[[noreturn]] void gccopt_exit(int status) {
  cleanExit(status);
  exit(status);
}

[[noreturn]] void gccopt_malformed(const char *word) {
  alert_msg(1195, word);
  DB_TRACEF("malformed option: %s\n", word);
  gccopt_exit(1);
}

// Only looks at the following word. A translator that uses it has to return 1 so that
// options_handler steps over it; otherwise the word would be translated again on its own. When the
// option is the last word, the run ends with fatal 2041.
const char *gccopt_nextWord(const char *option, Vector *words, uint32_t index) {
  if (index + 1 >= vec_size(words)) alert_fatal(2041, option);
  return (const char *)vec_elementAt(words, index + 1);
}

// The result points at the "=" and not at the value, so callers add 1 as options_help does. Both
// "--x" and "--x=" count as malformed and end the run.
const char *gccopt_value(const char *word) {
  const char *eq = strchr(word, '=');
  if (eq == nullptr || eq[1] == 0) gccopt_malformed(word);
  return eq;
}

int options_inContainer(void) { return gccopt.containerDepth > 0; }

/* The separators of a container's key (after its colon); a key without any
** is a table fault that ends the run. */
static const char *containerSeparators(const OptionRow *row) {
  const char *colon = row->subKey ? strchr(row->subKey, ':') : nullptr;
  if (colon == nullptr || colon[1] == 0) {
    alert_msg(1195, row->subKey ? row->subKey : "unknown");
    gccopt_exit(1);
  }
  // A key of "ab:,;" gives ",;". The result points into the row's own key, which lets
  // options_handler work out the length of the part before the colon.
  return colon + 1;
}

/* ---- Registration ---- */

static void registerKey(const char *key, const OptionRow *row) { hash_insert(gccopt.hash, key, row); }

void options_initialize(uint64_t mask, HashTable *overrides) {
  // Until gccopt_reset, a second call does nothing, even with another mask or other overrides.
  if (gccopt.initialized) return;
  gccopt.initialized = 1;
  gccopt.hash = hash_new(127, hash_string, hash_stringCompare);
  gccopt.separators = stringcache_add("=");
  for (OptionRow *row = gccopt_table; row->name != nullptr; row++) {
    if (overrides != nullptr) {
      const OptionRow *o = (const OptionRow *)hash_lookup(overrides, row->name);
      // The override replaces the whole row before the mask test, so its flags and not the built
      // ones decide acceptance.
      if (o != nullptr) *row = *o;
    }
    if ((row->flags & mask) == 0) {
      // A refused row is not registered, so its option is looked up as if unknown; the null
      // translator also keeps it out of gccopt_listRows.
      row->translate = nullptr;
      continue;
    }
    const char *prefix = "";
    // The "<key>" prefix keeps a sub-option apart from a top-level option of the same name. probe
    // has to build the same form.
    if (row->flags & GCCOPT_SUBOPTION) prefix = stringcache_printf("<%s>", row->subKey ? row->subKey : "");
    if (row->flags & GCCOPT_CONTAINER) {
      // Each separator joins the shared set once. option_lookup cuts words at any of them,
      // whichever container brought it in.
      for (const char *s = containerSeparators(row); *s; s++)
        if (strchr(gccopt.separators, *s) == nullptr)
          gccopt.separators = stringcache_printf("%s%c", gccopt.separators, *s);
    }
    // Only the all-lower and all-upper spellings are registered; a mixed one is not found by this
    // row.
    if (row->flags & GCCOPT_BOTHCASES) {
      registerKey(stringcache_concat(prefix, stringcache_lower(row->name)), row);
      registerKey(stringcache_concat(prefix, stringcache_upper(row->name)), row);
    } else {
      registerKey(stringcache_concat(prefix, row->name), row);
    }
  }
}

/* ---- Lookup ---- */

static const OptionRow *probe(HashTable *hash, const char *key, const char *text) {
  const char *k = key ? stringcache_printf("<%s>%s", key, text) : text;
  return (const OptionRow *)hash_lookup(hash, k);
}

// Tries the longest form first: the whole word, the part before the first separator, then the
// first two characters. "-DFOO=1" is looked up as itself, as "-DFOO" and as "-D", so an exact row
// wins over a joined one. A word of up to two characters has to match whole.
const OptionRow *option_lookup(HashTable *hash, const char *word, const char *key) {
  if (hash == nullptr || word == nullptr) return nullptr;
  const OptionRow *row = probe(hash, key, word);
  if (row != nullptr || strlen(word) <= 2) return row;
  size_t cut = strcspn(word, gccopt.separators ? gccopt.separators : "=");
  if (cut > 0 && (row = probe(hash, key, stringcache_prefix(word, (uint32_t)cut))) != nullptr) return row;
  return probe(hash, key, stringcache_prefix(word, 2));
}

/* ---- Defaults ---- */

static int fileThere(const char *path) { return path != nullptr && osdep_fileExists(path); }

/* The file a -l name stands for: the first form found in the working
** directory or a -L directory, as an absolute path; else the name itself. */
static const char *findLibrary(const char *name) {
  if (translate_state.libDirs == nullptr || osdep_isAbsPath(name)) return name;
  static const char *const kForms[][2] = {{"", ".a"},   {"lib", ".a"},   {"", ".lpp"},
                                          {"lib", ".lpp"}, {"", ".lib"},   {"lib", ".lib"}};
  // Looked for in the base name only, so that a dot in a directory part does not pass for an
  // extension.
  const char *ext = strrchr(stringcache_basename(name), '.');
  // Directory order outranks form order: for "m", each form is tried in the first directory before
  // the second is looked at.
  for (uint32_t d = 0; d < vec_size(translate_state.libDirs); d++) {
    const char *dir = (const char *)vec_elementAt(translate_state.libDirs, d);
    const char *path = stringcache_absPath(stringcache_join(dir, name));
    if (fileThere(path)) return path;
    // A name with an extension is tried as given and with "lib" in front; the form table would add
    // a second extension, so it is passed over.
    if (ext != nullptr) {
      path = stringcache_absPath(stringcache_join(dir, stringcache_printf("lib%s", name)));
      if (fileThere(path)) return path;
      continue;
    }
    for (const auto &form : kForms) {
      path = stringcache_absPath(stringcache_join(dir, stringcache_printf("%s%s%s", form[0], name, form[1])));
      if (fileThere(path)) return path;
    }
  }
  return name;
}

static void nyxDefaults(Vector *out) {
  const TranslateState &s = translate_state;
  if (s.compileOnly) {
    if (s.asmInput) vec_add(out, "-c");
    if (s.cInput) vec_add(out, "--pass1");
  }
  if (s.ppAsmInput) vec_add(out, "-P");
  if (!s.stdGiven) vec_add(out, "--std=c99");
  if (!s.callgraph) vec_add(out, "--callgraph=none");
  if (!s.warnLevel) vec_add(out, "--warn=-3");
  if (s.noWarnings && !s.c90) vec_add(out, "-R-w");
  // Libraries are resolved after the walk, so a directory recorded later than the library name
  // still counts.
  for (uint32_t i = 0; i < vec_size(s.libNames); i++)
    vec_add(out, findLibrary((const char *)vec_elementAt(s.libNames, i)));
}

static void tambDefaults(Vector *out) {
  const TranslateState &s = translate_state;
  vec_add(out, "-Wl,--info-linker");
  if (s.deviceName != nullptr && !s.deviceGiven) vec_add(out, stringcache_printf("-mdevice=%s", s.deviceName));
  if (!s.constDataGiven) vec_add(out, "-mconst-data-in-progmem");
  // A default added below this return would be lost whenever dfpGiven is set.
  if (s.dfpGiven) return;
  const char *version = zelinstdir(ZELINSTDIR_VERSION);
  const char *dfp = stringcache_join(stringcache_join(version ? version : "", "dfp"), "orvik");
  // dfp is built even without a version directory, for the trace below; the null test keeps that
  // path from being used.
  if (version != nullptr && osdep_isDir(dfp)) {
    DB_TRACEF("Using DFP directory \"%s\"", dfp);
    vec_add(out, stringcache_printf("-mdfp=%s", dfp));
  } else {
    DB_TRACEF("Could not find DFP directory \"%s\"", dfp);
  }
}

/* ---- Translation ---- */

Vector *options_handler(Vector *words, int type, const OptionRow *container, int topLevel,
                        OptionTranslator callback) {
  const char *key = nullptr;
  if (container != nullptr) {
    const char *seps = containerSeparators(container);
    // The separators start just past the colon: for "ab:," they are at index 3, so the length is 2
    // and the key is "ab".
    key = stringcache_prefix(container->subKey, (uint32_t)(seps - 1 - container->subKey));
    gccopt.containerDepth++;
  }
  Vector *out = vec_new();
  for (uint32_t i = 0; i < vec_size(words);) {
    const char *w = (const char *)vec_elementAt(words, i);
    const OptionRow *row = option_lookup(gccopt.hash, w, key);
    int skip = 0;
    if (row == nullptr || row->translate == nullptr) {
      if (callback != nullptr) skip = callback(type, w, out, words, i);
      if (container != nullptr) {
        // A piece without a usable sub-option goes to the container's own translator, whose skip
        // count replaces the callback's. Such a piece is not copied to the output by itself.
        if (container->translate != nullptr) skip = container->translate(type, w, out, words, i);
      } else {
        // Only a message: the unknown word is still passed on below.
        if (gccopt_isNyx(type) && w[0] == '-') alert_msg(2044, w);
        vec_add(out, w);
      }
    } else if ((row->flags & GCCOPT_CONTAINER) == 0) {
      skip = row->translate(type, w, out, words, i);
    } else {
      /* The pieces follow the row's name and the one separator after it. */
      size_t n = strlen(row->name);
      // For a row named "-X" with separator ",", the word "-X,a,b" is split from index 3 into "a"
      // and "b". A word no longer than the name gives an empty text, which avoids reading past its
      // end.
      Vector *pieces = stringcache_split(strlen(w) > n ? w + n + 1 : "", containerSeparators(row));
      Vector *sub = options_handler(pieces, type, row, topLevel, callback);
      // When the pieces yield no output, the row's translator gets the whole word instead, and
      // only then can following words be skipped.
      if (vec_size(sub) > 0) vec_addAll(out, sub);
      else skip = row->translate(type, w, out, words, i);
      vec_destroy(sub);
      vec_destroy(pieces);
    }
    // skip is the number of following words used up. A negative one counts as 0, so the walk
    // always moves forward.
    i += 1 + (uint32_t)(skip > 0 ? skip : 0);
  }
  if (container != nullptr) {
    // The nested walk receives the same topLevel, so this branch is what keeps the defaults from
    // being added once for each container.
    gccopt.containerDepth--;
  } else if (topLevel) {
    if (gccopt_isNyx(type)) nyxDefaults(out);
    else if (gccopt_isTamb(type)) tambDefaults(out);
  }
  return out;
}

// Records the kinds of input that nyxDefaults reads after the walk. The 0 it returns skips
// nothing, so options_handler goes on with the word itself.
int options_process_callback(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (!gccopt_isNyx(type) || word[0] == '-') return 0;
  FileKind kind = fileid(word);
  if (fileid_is_c_fid(kind)) {
    translate_state.cInput = 1;
  } else if (fileid_is_asm_fid(kind)) {
    translate_state.asmInput = 1;
    if (kind & FK_PREPROCESSABLE) translate_state.ppAsmInput = 1;
  }
  return 0;
}

/* ---- Help ---- */

struct HelpClass {
  const char *name;
  uint64_t bit;
};

static const HelpClass kHelpClasses[] = {
    {"common", GCCOPT_COMMON},   {"optimizers", GCCOPT_OPTIMIZERS},     {"params", GCCOPT_PARAMS},
    {"target", GCCOPT_TARGET},   {"warnings", GCCOPT_WARNINGS},         {"undocumented", GCCOPT_UNDOCUMENTED},
    {"joined", GCCOPT_JOINED},   {"separate", GCCOPT_SEPARATE},
};

void gccopt_listRows(uint64_t mask) {
  for (const OptionRow *row = gccopt_table; row->name != nullptr; row++) {
    if (row->translate == nullptr || (row->flags & (GCCOPT_HIDDEN | GCCOPT_SUBOPTION)) != 0) continue;
    if ((row->flags & (GCCOPT_ORVIKCC | GCCOPT_NYXAS)) == 0 || (row->flags & mask) == 0) continue;
    // A name over 25 characters takes a line of its own, and its help starts in the usual column
    // on the next.
    if (strlen(row->name) <= 25) printf("  %-25s %s\n", row->name, row->help);
    else printf("  %s\n  %-25s %s\n", row->name, "", row->help);
  }
}

int options_help(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) {
    vec_add(out, word);
    return 0;
  }
  uint64_t mask = GCCOPT_COMMON | GCCOPT_OPTIMIZERS | GCCOPT_PARAMS | GCCOPT_TARGET | GCCOPT_WARNINGS;
  if (strlen(word) > strlen("--help")) {
    // A class name that is not in kHelpClasses adds no bit, so a list of only such names prints
    // the usage lines and no options. A longer word without a value ends the run in gccopt_value.
    Vector *names = stringcache_split(gccopt_value(word) + 1, ",");
    mask = 0;
    for (uint32_t i = 0; i < vec_size(names); i++)
      for (const HelpClass &c : kHelpClasses)
        if (strcmp((const char *)vec_elementAt(names, i), c.name) == 0) mask |= c.bit;
    vec_destroy(names);
  }
  const char *prog = cmdline_progName();
  printf("Usage: %s [options] file...\nOptions:\n", prog ? prog : "orvik-cc");
  gccopt_listRows(mask);
  fflush(stdout);
  gccopt_exit(0);
}
