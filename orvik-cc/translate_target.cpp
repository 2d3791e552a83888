// Translators of the device, language, optimisation, memory, target and
// runtime options.
#include <strings.h>

#include <cstring>

#include "alert.h"
#include "gccopt.h"
#include "stringcache.h"
#include "translate.h"
#include "vector.h"

/* What a TAMB build does with a word its family has no use for. */
enum TambAction { UNSUPPORTED, PASSED, SKIPBUG };

// Case-sensitive, unlike the strcasecmp used for the names of standards; callers lower-case the
// text first where the user's case must not matter.
static int startsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

/* The TAMB side of a row; always consumes nothing. */
static int tambAction(TambAction action, const char *word, Vector *out) {
  // SKIPBUG replaces the whole word, value included, with the fixed -mskip-bug. UNSUPPORTED leaves
  // out untouched, so warning 1428 is the only trace of the word.
  if (action == PASSED) vec_add(out, word);
  else if (action == SKIPBUG) vec_add(out, "-mskip-bug");
  else alert_msg(1428, word);
  return 0;
}

/* ---- Device ---- */

/* The back end was already chosen from this word; here only its value is
** translated, lower-cased (and without the family prefix for the classic
** driver, which names devices without it). */
int translate_cpu(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  // The + 1 steps over the "=" at which the value text starts. Lower-casing comes first so that
  // the prefix test below also strips an upper-case "NYX".
  const char *name = stringcache_lower(gccopt_value(word) + 1);
  if (gccopt_isTamb(type)) {
    vec_add(out, stringcache_printf("-mmcu=%s", name));
    // Set on the TAMB path alone; a NYX build leaves deviceName as it was.
    translate_state.deviceName = name;
    return 0;
  }
  // Skips exactly the three characters of "nyx": nyx16x gives --chip=16x, and a name without the
  // prefix goes through whole.
  if (startsWith(name, "nyx")) name += 3;
  vec_add(out, stringcache_printf("--chip=%s", name));
  return 0;
}

int translate_device(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  // A NYX build drops the word without a warning and without setting deviceGiven.
  if (!gccopt_isTamb(type)) return 0;
  translate_state.deviceGiven = 1;
  vec_add(out, word);
  return 0;
}

int translate_dfp(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) {
    translate_state.dfpGiven = 1;
    vec_add(out, word);
    return 0;
  }
  // The value text still has its "=", so "=v" gives --dfp=v. dfpGiven stays unset on this path.
  vec_add(out, stringcache_printf("--dfp%s", gccopt_value(word)));
  return 0;
}

/* ---- Language ---- */

static const char *const kC99Names[] = {"c99", "c9x", "iso9899:1999", "iso9899:199x"};
// iso9899:199409, the 1994 amendment, still counts as C90 here.
static const char *const kC90Names[] = {"c90", "c89", "iso9899:1990", "iso9899:199409"};

// n is an element count that callers get by dividing sizes, which works only while the lists are
// true arrays and not pointers.
static int inList(const char *value, const char *const *names, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (strcasecmp(value, names[i]) == 0) return 1;
  return 0;
}

int translate_std(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  // Set before the family test, so both families record that a standard was chosen; c90 is set on
  // the NYX path alone.
  translate_state.stdGiven = 1;
  if (gccopt_isTamb(type)) {
    vec_add(out, word);
    return 0;
  }
  // -ansi has no "=" value, so it must be settled before the value is read below.
  if (startsWith(word, "-ansi")) {
    translate_state.c90 = 1;
    vec_add(out, "--std=c90");
    return 0;
  }
  const char *value = gccopt_value(word) + 1;
  if (inList(value, kC90Names, sizeof kC90Names / sizeof kC90Names[0])) {
    translate_state.c90 = 1;
    vec_add(out, "--std=c90");
    return 0;
  }
  // A name in neither list, such as c11, is reported with 2054 and then treated as C99, so the
  // back end gets a standard either way.
  if (!inList(value, kC99Names, sizeof kC99Names / sizeof kC99Names[0])) alert_msg(2054, value);
  vec_add(out, "--std=c99");
  return 0;
}

/* An unknown extension is still handed on, so that the back end names it
** in its own report. */
int translate_ext(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  // Rewritten to the -mext form after the report, so the code below handles one spelling and a
  // TAMB build passes on -mext=qcl, not -mqcl.
  if (strcmp(word, "-mqcl") == 0) {
    alert_msg(2050);
    word = "-mext=qcl";
  }
  const char *value = gccopt_value(word) + 1;
  // This name adds no option and matches in any case. The two below are compared exactly, so "QCL"
  // is reported with 2044 and still handed on.
  if (strcasecmp(value, "orvik") == 0) return 0;
  if (strcmp(value, "iar") == 0) {
    alert_msg(2048, value);
    return 0;
  }
  if (strcmp(value, "qcl") != 0) alert_msg(2044, word);
  vec_add(out, gccopt_isTamb(type) ? word : stringcache_printf("--ext=%s", value));
  return 0;
}

int translate_char(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  // On NYX the prefixes decide: -funsigned-char and -fno-signed-char give unsigned, while
  // -fsigned-char and -fno-unsigned-char reach the last branch and give signed.
  if (gccopt_isTamb(type)) vec_add(out, word);
  else if (startsWith(word, "-fun") || startsWith(word, "-fno-sign")) vec_add(out, "--char=unsigned");
  else vec_add(out, "--char=signed");
  return 0;
}

/* -fshort-X gives 24 bits, -fno-short-X 32. */
static int shortType(int type, const char *word, const char *option, Vector *out) {
  if (gccopt_isTamb(type)) return tambAction(UNSUPPORTED, word, out);
  vec_add(out, stringcache_printf("%s=%s", option, startsWith(word, "-fno-") ? "32" : "24"));
  return 0;
}

int translate_shortDouble(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  return shortType(type, word, "--double", out);
}

int translate_shortFloat(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  return shortType(type, word, "--float", out);
}

int translate_c90lib(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return tambAction(UNSUPPORTED, word, out);
  vec_add(out, "--runtime=+c90lib");
  return 0;
}

/* ---- Optimisation ---- */

/* -O0 adds nothing: the level stays at the "--opt=none" the front puts first. */
int translate_optimize(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) {
    vec_add(out, word);
    return 0;
  }
  // Both -f words must be taken before the switch: it looks only at the third character, and their
  // 'l' and 'a' would fall into the default case and add nothing.
  if (strcmp(word, "-flocal") == 0) {
    vec_add(out, "--opt=+local");
    return 0;
  }
  if (strcmp(word, "-fasmfile") == 0) {
    vec_add(out, "--opt=+asmfile");
    return 0;
  }
  // The third character is the level, so -O2 gives --opt=+2. The length test sends a bare -O,
  // which has no third character, to the default case along with -O0.
  switch (strlen(word) > 2 ? word[2] : 0) {
    case '1': vec_add(out, "--opt=+1"); break;
    case '2': vec_add(out, "--opt=+2"); break;
    case '3': vec_add(out, "--opt=+3"); break;
    case 'g': vec_add(out, "--opt=+debug"); break;
    case 's': vec_add(out, "--opt=+s"); break;
    default: break;
  }
  return 0;
}

/* ---- Memory, target and output settings ---- */

#define TRANSLATE_SETTING_DEF(fn, classic, tamb)                                      \
  int fn(int type, const char *word, Vector *out, Vector *words, uint32_t index) {    \
    if (gccopt_isTamb(type)) return tambAction(tamb, word, out);                       \
    vec_add(out, stringcache_printf("%s%s", classic, gccopt_value(word)));             \
    return 0;                                                                          \
  }
// Each table row becomes one function. On NYX the text from "=" on follows the classic name, so
// translate_rom turns "=v" into --rom=v. The header uses only the names of the rows, so the
// TambAction words need to be known only here.
TRANSLATE_SETTINGS(TRANSLATE_SETTING_DEF)
#undef TRANSLATE_SETTING_DEF

/* -mreserve=SPACE@START:END reserves the range, so that the linker places
** nothing there.  A word that does not say all of that ends the run: going
** on would drop a reservation the user asked for. */
int translate_reserve(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return tambAction(UNSUPPORTED, word, out);
  const char *value = gccopt_value(word) + 1;
  const char *at = strchr(word, '@');
  // The code after each gccopt_malformed call counts on it not returning: at or first would be
  // null, or space unset.
  if (at == nullptr || at[1] == 0) gccopt_malformed(word);
  const char *range = at + 1;
  // With a single ":" both pointers meet on it: "ram@20:7F" has start 20 and last + 1 at 7F, and
  // gives --ram=-20-7F.
  const char *first = strchr(range, ':'), *last = strrchr(range, ':');
  if (first == nullptr) gccopt_malformed(word);
  const char *start = stringcache_prefix(range, (uint32_t)(first - range));
  const char *space;
  if (startsWith(value, "ram@")) space = "--ram";
  else if (startsWith(value, "rom@")) space = "--rom";
  else gccopt_malformed(word);
  vec_add(out, stringcache_printf("%s=-%s-%s", space, start, last + 1));
  return 0;
}

int translate_isa(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  // A type without the NYX18 bit takes the TAMB path too, even when it is a NYX type or 0, and so
  // gets warning 1428 instead of an --isa option.
  if ((type & GCCOPT_TYPE_NYX18) == 0 || gccopt_isTamb(type)) return tambAction(UNSUPPORTED, word, out);
  vec_add(out, stringcache_printf("--isa%s", gccopt_value(word)));
  return 0;
}

int translate_callgraph(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return tambAction(UNSUPPORTED, word, out);
  vec_add(out, stringcache_printf("--callgraph%s", gccopt_value(word)));
  // A TAMB build has returned above, so the flag means that --callgraph was really added.
  translate_state.callgraph = 1;
  return 0;
}

int translate_maxinyx(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return tambAction(UNSUPPORTED, word, out);
  vec_add(out, "--maxinyx");
  return 0;
}

int translate_shroud(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) return tambAction(UNSUPPORTED, word, out);
  vec_add(out, "--shroud");
  return 0;
}

/* ---- Runtime features ---- */

static int runtimeFeature(int type, const char *word, Vector *out, const char *feature, TambAction tamb,
                          int takesValue) {
  if (gccopt_isTamb(type)) return tambAction(tamb, word, out);
  // Only these two prefixes negate: a "-mno" word for download gives --runtime=-download, and
  // other words give +download.
  char sign = startsWith(word, "-mno") || startsWith(word, "-fno") ? '-' : '+';
  // Only rows with the value flag, ivt and oscval, look for "=". A word ending in "=800" then
  // gives --runtime=+ivt:800; without "=" the short form is used.
  const char *eq = takesValue ? strchr(word, '=') : nullptr;
  if (eq != nullptr) vec_add(out, stringcache_printf("--runtime=%c%s:%s", sign, feature, eq + 1));
  else vec_add(out, stringcache_printf("--runtime=%c%s", sign, feature));
  return 0;
}

#define TRANSLATE_RUNTIME_DEF(fn, feature, tamb, value)                            \
  int fn(int type, const char *word, Vector *out, Vector *words, uint32_t index) { \
    return runtimeFeature(type, word, out, feature, tamb, value);                   \
  }
// The rows differ only in data, so a change to the sign or value rule in runtimeFeature reaches
// each of these functions.
TRANSLATE_RUNTIME(TRANSLATE_RUNTIME_DEF)
#undef TRANSLATE_RUNTIME_DEF

/* Constant data stays in program memory on NYX devices; they cannot copy it. */
int translate_constData(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (gccopt_isTamb(type)) {
    translate_state.constDataGiven = 1;
    vec_add(out, word);
    return 0;
  }
  // The positive word asks for what already holds and is dropped silently; only the negated one is
  // reported.
  if (startsWith(word, "-mno-")) alert_msg(1428, word);
  return 0;
}
