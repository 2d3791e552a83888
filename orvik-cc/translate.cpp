// Translators of outputs, passes, pass-through words and diagnostics.
#include "translate.h"

#include <cstring>

#include "alert.h"
#include "gccopt.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

TranslateState translate_state;

void translate_reset(void) {
  if (translate_state.libNames != nullptr) vec_destroy(translate_state.libNames);
  if (translate_state.libDirs != nullptr) vec_destroy(translate_state.libDirs);
  translate_state = TranslateState{};
}

static void add(Vector *out, const char *word) { vec_add(out, word); }

static int unsupported(const char *word) {
  alert_msg(1428, word);
  return 0;
}

static int startsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

/* The value of an option that takes it joined ("-ofile") or as the next word;
** *used tells how many following words that took. */
static const char *joinedOrNext(const char *option, const char *word, Vector *words, uint32_t index, int *used) {
  size_t n = strlen(option);
  if (strlen(word) > n) {
    *used = 0;
    return word + n;
  }
  *used = 1;
  return gccopt_nextWord(option, words, index);
}

/* The option word and the next word, as two words (the TAMB form of a separate value). */
static int wordAndNext(const char *option, Vector *out, Vector *words, uint32_t index) {
  const char *next = gccopt_nextWord(option, words, index);
  add(out, option);
  add(out, next);
  return 1;
}

/* ---- Outputs and passes ---- */

int translate_pass(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, word);
  return 0;
}

int translate_compileOnly(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return translate_pass(type, word, out, words, index);
  translate_state.compileOnly = 1;
  return 0;
}

int translate_verbose(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  translate_state.verbose++;
  add(out, word);
  return 0;
}

int translate_preprocessOnly(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "--pre");
  return 0;
}

int translate_output(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  int used;
  const char *name = joinedOrNext("-o", word, words, index, &used);
  if (gccopt_isTamb(type)) {
    add(out, used ? stringcache_printf("-o%s", name) : word);
    return used;
  }
  const char *base = stringcache_basename(name);
  if (strcmp(base, name) == 0) {
    add(out, stringcache_printf("-o%s", name));
    return used;
  }
  const char *dir = stringcache_dirname(name);
  if (*dir == 0) dir = "/"; /* "/name": the directory is the root */
  add(out, stringcache_printf("-o%s", base));
  add(out, stringcache_printf("--objdir=%s", dir));
  add(out, stringcache_printf("--outdir=%s", dir));
  return used;
}

/* The front shows the back end's command line and runs nothing; the
** classic drivers have no option for that. */
int translate_noExecute(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return translate_pass(type, word, out, words, index);
  translate_state.noExecute = 1;
  return 0;
}

int translate_saveTemps(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "--nodel");
  return 0;
}

int translate_version(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "--ver");
  return 0;
}

/* ---- Preprocessor ---- */

/* -D, -U and -I alike in both families: the joined form as given, else the
** option glued to the next word. */
int translate_joinedOrNext(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (strlen(word) > 2) return translate_pass(type, word, out, words, index);
  char option[3] = {word[0], word[1], 0};
  add(out, stringcache_printf("%s%s", option, gccopt_nextWord(option, words, index)));
  return 1;
}

int translate_comments(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return translate_pass(type, word, out, words, index);
  return unsupported(word);
}

int translate_listHeaders(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "-Z-H");
  return 0;
}

int translate_listMacros(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "--info=defvals");
  return 0;
}

/* The -M family, told apart by the characters after "-M" (abbreviated words
** such as -MFdep.d reach here through the -M row).  A joined dependency
** file is taken from the word itself, so the next word stays an input; the
** target options have no classic form but still own their next word, which
** must not become an input file. */
int translate_depend(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) {
    if (strcmp(word, "-MF") == 0) return wordAndNext(word, out, words, index);
    return translate_pass(type, word, out, words, index);
  }
  const char *t = word + 2;
  if (t[0] == 0) {
    add(out, "--dep=+gcc,+stop");
  } else if (t[0] == 'D') {
    add(out, "--dep=+gcc,+sys,-stop");
  } else if (t[0] == 'F') {
    const char *file = t[1] ? t + 1 : gccopt_nextWord("-MF", words, index);
    add(out, "--dep=+gcc");
    add(out, stringcache_printf("--depfile=%s", file));
    return t[1] ? 0 : 1;
  } else if (t[0] == 'M' && t[1] == 0) {
    add(out, "--dep=+gcc,+stop,-sys");
  } else if (t[0] == 'M' && t[1] == 'D') {
    add(out, "--dep=+gcc,-sys,-stop");
  } else if (t[0] == 'T' || t[0] == 'Q') {
    unsupported(word);
    if (t[1] == 0) {
      gccopt_nextWord(word, words, index);
      return 1;
    }
  }
  return 0;
}

int translate_wp(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return translate_pass(type, word, out, words, index);
  if (strlen(word) <= 3) return 0;
  Vector *pieces = stringcache_split(word + 4, ",");
  for (uint32_t i = 0; i < vec_size(pieces); i++)
    add(out, stringcache_printf("-Z%s", (const char *)vec_elementAt(pieces, i)));
  vec_destroy(pieces);
  return 0;
}

int translate_xpreprocessor(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return wordAndNext(word, out, words, index);
  add(out, stringcache_printf("-Z%s", gccopt_nextWord(word, words, index)));
  return 1;
}

int translate_nostdinc(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "--runtime=-cinc");
  return 0;
}

/* -x LANG (also joined, -xc, so that the next word stays an input). */
int translate_language(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) {
    if (strlen(word) > 2) return translate_pass(type, word, out, words, index);
    return wordAndNext(word, out, words, index);
  }
  int used;
  const char *lang = joinedOrNext("-x", word, words, index, &used);
  if (strcmp(lang, "assembler-with-cpp") == 0) add(out, "-P");
  else if (strcmp(lang, "assembler") != 0 && strcmp(lang, "c") != 0) unsupported("-x");
  return used;
}

int translate_asmWithCpp(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "-P");
  return 0;
}

/* ---- Assembler ---- */

/* -Wa: called for a piece without a row, and for the whole word when no
** piece produced anything. */
int translate_assembler(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (options_inContainer()) {
    if (!gccopt_isTamb(type)) add(out, stringcache_printf("-A%s", word));
  } else if (gccopt_isTamb(type)) {
    add(out, word);
  }
  return 0;
}

int translate_asmList(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (!gccopt_isTamb(type)) add(out, "--asmlist");
  return 0;
}

int translate_xassembler(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return wordAndNext(word, out, words, index);
  const char *next = gccopt_nextWord(word, words, index);
  add(out, startsWith(next, "-a") ? "--asmlist" : stringcache_printf("-A%s", next));
  return 1;
}

/* ---- Linker ---- */

/* -Wl: as -Wa. */
int translate_linker(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (options_inContainer()) {
    if (!gccopt_isTamb(type)) add(out, stringcache_printf("-L%s", word));
  } else if (gccopt_isTamb(type)) {
    add(out, word);
  }
  return 0;
}

/* --memorysummary [FILE], --memorysummary=FILE, and inside -Wl the piece
** after it as FILE.  A next word that is an option is not a file name. */
int translate_memorySummary(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  static const char kName[] = "--memorysummary";
  const char *name = nullptr;
  int used = 0;
  const char *rest = strncmp(word, kName, sizeof kName - 1) == 0 ? word + sizeof kName - 1 : "";
  if (*rest == 0) {
    if (index + 1 < vec_size(words)) {
      const char *next = (const char *)vec_elementAt(words, index + 1);
      if (next[0] != '-') {
        name = next;
        used = 1;
      }
    }
  } else if (*rest == '=') {
    name = gccopt_value(word) + 1;
  }
  if (gccopt_isTamb(type)) {
    add(out, stringcache_printf("-Wl,--memorysummary,%s", name ? name : "memoryfile.xml"));
  } else if (name == nullptr) {
    unsupported(kName);
  } else {
    add(out, "--summary=+xml");
    add(out, stringcache_printf("--summarydir=%s", name));
  }
  return used;
}

int translate_dataInit(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) {
    add(out, stringcache_printf("-Wl,%s", word));
    return 0;
  }
  char sign = startsWith(word, "--no") ? '-' : '+';
  add(out, stringcache_printf("--runtime=%cclear", sign));
  add(out, stringcache_printf("--runtime=%cinit", sign));
  return 0;
}

/* -Map FILE (inside -Wl the next piece) or -Map=FILE; a next word that is an
** option leaves the name empty but is still taken. */
int translate_map(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  const char *name;
  int used = 0;
  if (strcmp(word, "-Map") == 0) {
    const char *next = gccopt_nextWord(word, words, index);
    name = next[0] == '-' ? "" : next;
    used = 1;
  } else {
    name = gccopt_value(word) + 1;
  }
  add(out, stringcache_printf(gccopt_isTamb(type) ? "-Wl,-Map=%s" : "-M%s", name));
  return used;
}

int translate_nostdlib(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return translate_pass(type, word, out, words, index);
  add(out, "--runtime=-clib");
  add(out, "--runtime=+no_startup");
  return 0;
}

int translate_nodefaultlibs(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "--runtime=-clib");
  return 0;
}

int translate_nostartfiles(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  add(out, gccopt_isTamb(type) ? word : "--runtime=+no_startup");
  return 0;
}

/* -Xlinker WORD.  "-Map" and "--memorysummary" without their file have
** nothing to hand on. */
int translate_xlinker(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return wordAndNext(word, out, words, index);
  const char *next = gccopt_nextWord(word, words, index);
  if (startsWith(next, "-Map")) {
    if (next[4] == 0) unsupported(next);
    else add(out, stringcache_printf("-M%s", next + 5));
  } else if (startsWith(next, "--memorysummary")) {
    if (next[15] == 0) {
      unsupported(next);
    } else {
      add(out, "--summary=+xml");
      add(out, stringcache_printf("--summarydir=%s", next + 16));
    }
  } else {
    add(out, stringcache_printf("-L%s", next));
  }
  return 1;
}

/* -l NAME: resolved against the -L directories by the defaults. */
int translate_library(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  int used;
  const char *name = joinedOrNext("-l", word, words, index, &used);
  if (gccopt_isTamb(type)) {
    add(out, used ? stringcache_printf("-l%s", name) : word);
    return used;
  }
  if (translate_state.libNames == nullptr) translate_state.libNames = vec_new();
  vec_add(translate_state.libNames, stringcache_add(name));
  return used;
}

/* -L DIR: searched for the -l names after the working directory; never passed on. */
int translate_libraryDir(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  int used;
  const char *dir = joinedOrNext("-L", word, words, index, &used);
  if (gccopt_isTamb(type)) {
    add(out, used ? stringcache_printf("-L%s", dir) : word);
    return used;
  }
  if (translate_state.libDirs == nullptr) {
    translate_state.libDirs = vec_new();
    vec_add(translate_state.libDirs, stringcache_add(""));
  }
  vec_add(translate_state.libDirs, stringcache_add(dir));
  return used;
}

/* ---- Pass-through ---- */

int translate_xparser(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return unsupported(word);
  add(out, stringcache_printf("-R%s", gccopt_nextWord(word, words, index)));
  return 1;
}

int translate_xorvik(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return unsupported(word);
  const char *next = gccopt_nextWord(word, words, index);
  if (startsWith(next, "--errformat")) translate_state.errFormat = 1;
  else if (startsWith(next, "--warnformat")) translate_state.warnFormat = 1;
  else if (startsWith(next, "--msgformat")) translate_state.msgFormat = 1;
  add(out, next);
  return 1;
}

int translate_pragmaconfig(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (!gccopt_isTamb(type)) add(out, word);
  return 0;
}

/* The trace option the programs started by orvik need, made from this run's own. */
int translate_zeldebug(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return 0;
  const char *option = zeldebug_optionString(DBC_ORVIK, "driver");
  if (option != nullptr) add(out, option);
  return 0;
}

/* ---- Output formats and diagnostics ---- */

struct DebugFormat {
  const char *name;
  const char *nyx;
  int tambPasses;
};

static const DebugFormat kDebugFormats[] = {
    {"-gdwarf-3", "--output=+elf:multilocs", 1},
    {"-gcoff", "--output=+ccof", 1},
    {"-ginhx32", "--output=+inhx32", 0},
    {"-ginhx032", "--output=+inhx032", 0},
};

int translate_debugFormat(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  for (const DebugFormat &f : kDebugFormats) {
    if (strcmp(word, f.name) != 0) continue;
    if (!gccopt_isTamb(type)) add(out, f.nyx);
    else if (f.tambPasses) add(out, word);
    else unsupported(word);
    return 0;
  }
  return 0;
}

int translate_noWarnings(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return translate_pass(type, word, out, words, index);
  translate_state.noWarnings = 1;
  add(out, "--msgdisable=0");
  return 0;
}

int translate_pedantic(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return translate_pass(type, word, out, words, index);
  if (!translate_state.strict) add(out, "--strict");
  translate_state.strict = 1;
  return 0;
}

int translate_warnLevel(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return unsupported(word);
  add(out, stringcache_printf("--warn%s", gccopt_value(word)));
  translate_state.warnLevel = 1;
  return 0;
}

int translate_maxErrors(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return translate_pass(type, word, out, words, index);
  add(out, stringcache_printf("--errors%s", gccopt_value(word)));
  return 0;
}
