// Pragma lines and _asm blocks: the pragma table, the warning-state
// pragmas, the Vorn section and interrupt pragmas, the IAR pragmas, and the
// function attribute table that some pragmas fill.
#include "pragma.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "buffer.h"
#include "cfgdata.h"
#include "cmode.h"
#include "config.h"
#include "emit.h"
#include "expr.h"
#include "freecache.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "section.h"
#include "stringcache.h"
#include "sym.h"
#include "type.h"
#include "vector.h"

/* ---- Function attribute table ---- */

enum {
  FA_FASTCALL16 = 0x01,
  FA_IOPORT = 0x02,
  FA_HANDLER = 0x04,
  FA_INTERRUPT = 0x08,
  FA_LOW = 0x10,
  FA_INLINE = 0x20,
  FA_NUMBER = 0x40     /* fa_number was given */
};

struct FuncAttr {
  uint32_t fa_flags;
  uint32_t fa_number;  /* vector or port address */
};

static HashTable *gFuncAttrs;   /* function name -> FuncAttr */

// Finds or makes the entry for a name, so callers can or flags into the result without a test.
// They do so without setting fa_flags first, which makes zero-filled storage from mem_alloc a
// precondition. The key goes through the string cache, so the table does not depend on the
// caller's text.
static FuncAttr *pragma_funcAttr(const char *name) {
  if (gFuncAttrs == nullptr) gFuncAttrs = hash_new(100, hash_string, hash_stringCompare);
  FuncAttr *fa = (FuncAttr *)hash_lookup(gFuncAttrs, name);
  if (fa == nullptr) {
    fa = (FuncAttr *)mem_alloc(sizeof *fa);
    hash_insert(gFuncAttrs, stringcache_add(name), fa);
  }
  return fa;
}

// Turns the stored flags into qualifier bits by looking each qualifier up by name. FA_HANDLER and
// FA_INTERRUPT both give "interrupt"; an "interruptlow" function has FA_INTERRUPT and FA_LOW and
// so gets "interrupt" together with "low_priority". FA_NUMBER adds no qualifier. A name without an
// entry gives 0.
uint64_t pragma_function_quals(const char *name) {
  if (gFuncAttrs == nullptr || name == nullptr) return 0;
  const FuncAttr *fa = (const FuncAttr *)hash_lookup(gFuncAttrs, name);
  if (fa == nullptr) return 0;
  uint64_t q = 0;
  if (fa->fa_flags & FA_FASTCALL16) q |= qualifier_find("__fastcall16");
  if (fa->fa_flags & FA_IOPORT) q |= qualifier_find("__ioport");
  if (fa->fa_flags & (FA_HANDLER | FA_INTERRUPT)) q |= qualifier_find("interrupt");
  if (fa->fa_flags & FA_LOW) q |= qualifier_find("low_priority");
  if (fa->fa_flags & FA_INLINE) q |= qualifier_find("inline");
  return q;
}

// Works on a symbol that already has its storage class: anything other than extern or static is
// left alone. Applying it twice does no harm, since flags are or'ed and the address is simply
// stored again.
void pragma_apply_function_attributes(ParseSymbol *s) {
  if (s == nullptr || s->sy_name == nullptr || gFuncAttrs == nullptr) return;
  if (s->sy_sclass != SC_EXTERN && s->sy_sclass != SC_STATIC) return;
  const FuncAttr *fa = (const FuncAttr *)hash_lookup(gFuncAttrs, s->sy_name);
  if (fa == nullptr) return;
  /* Or'ed in directly: a declaration that already carries the qualifier is
  ** no duplicate. */
  s->sy_type.ty_qualif |= pragma_function_quals(s->sy_name);
  if ((fa->fa_flags & FA_NUMBER) && (fa->fa_flags & (FA_IOPORT | FA_HANDLER))) {
    s->sy_address = fa->fa_number;
    s->sy_flags |= SY_ABSOLUTE;
  }
}

/* A function the pragma names that is already declared takes its attributes now. */
static void pragma_applyExisting(const char *name) {
  ParseSymbol *s = find_symbol(name);
  if (s != nullptr && s->sy_sclass != SC_NONE && is_function(&s->sy_type)) pragma_apply_function_attributes(s);
}

/* ---- IAR marks ---- */

static int gIarPrintfArgs;
static int gIarInline;

// Hands the waiting marks to one function and clears them, so that they do not reach the one after
// it. A null function leaves them waiting.
void pragma_take_function_marks(ParseSymbol *fn) {
  if (fn == nullptr) return;
  if (gIarPrintfArgs) fn->sy_printf = 1;
  if (gIarInline) fn->sy_type.ty_qualif |= gQualRole.qr_inline;
  gIarPrintfArgs = 0;
  gIarInline = 0;
}

/* ---- Words ---- */

struct PragmaLine {
  const char *pl_text;
  size_t pl_pos;
};

// Since brackets, commas and colons count as blanks, "regsused(f) a,b" reads as the words
// regsused, f, a and b. "=" is not in the set, so "inline=forced" stays one word.
static const char kSeparators[] = " ,\r\n\t():";

/* The next word (interned), or null at the end; extra names further separators. */
static const char *pragma_word(PragmaLine *pl, const char *extra) {
  const char *t = pl->pl_text;
  size_t i = pl->pl_pos;
  // strchr also finds the terminating zero of the set, so isSep is true for the end of the text.
  // Both loops below must therefore test for zero before they call it, or the first would run past
  // the end.
  auto isSep = [&](char c) { return strchr(kSeparators, c) != nullptr || (extra != nullptr && strchr(extra, c) != nullptr); };
  while (t[i] != 0 && isSep(t[i])) i++;
  if (t[i] == 0) {
    pl->pl_pos = i;
    return nullptr;
  }
  size_t s = i;
  while (t[i] != 0 && !isSep(t[i])) i++;
  pl->pl_pos = i;
  return stringcache_prefix(t + s, (uint32_t)(i - s));
}

static const char *pragma_peekWord(PragmaLine *pl) {
  size_t save = pl->pl_pos;
  const char *w = pragma_word(pl, nullptr);
  pl->pl_pos = save;
  return w;
}

static void pragma_skipLine(PragmaLine *pl) { pl->pl_pos = strlen(pl->pl_text); }

/* A whole word that is a C integer constant (decimal, 0x hexadecimal, octal). */
static int pragma_number(const char *w, long *out) {
  // Leaves *out untouched when it refuses. "0x10" gives 16 and "010" gives 8, while "12ab" is
  // refused because strtol stops before the end of the word.
  if (w == nullptr || *w == 0) return 0;
  const char *p = w;
  if (*p == '-' || *p == '+') p++;
  // Asking for a digit here keeps out what strtol would otherwise skip or accept as an empty
  // conversion, such as a sign with nothing after it.
  if (!isdigit((unsigned char)*p)) return 0;
  // strtol sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  char *end;
  long v = strtol(w, &end, 0);
  if (*end != 0 || errno != 0) return 0;
  *out = v;
  return 1;
}

/* A word that may stand in a record: one that begins with "[" or "]" would
** end the record or start another, so it is refused with error 1378. */
static int pragma_recordWord(const char *w) {
  if (w[0] == '[' || w[0] == ']') {
    alert_msg(1378, w);
    return 0;
  }
  return 1;
}

/* The remaining words, each checked as a record word; 0 when one was refused. */
static int pragma_restWords(PragmaLine *pl, Vector *out) {
  // A refused word is still added, and reading goes on. Callers can thus tell an empty list from a
  // refused one, every bad word is reported, and the line is used up in either case.
  int ok = 1;
  for (const char *w; (w = pragma_word(pl, nullptr)) != nullptr;) {
    if (!pragma_recordWord(w)) ok = 0;
    vec_add(out, w);
  }
  return ok;
}

// The words a, b, c with "," grow as "a", "a,b", "a,b,c". An empty vector gives an empty string,
// not null, so the result can go straight into a "%s".
static const char *pragma_join(const Vector *words, const char *sep) {
  const char *text = "";
  for (uint32_t i = 0; i < vec_size(words); i++)
    text = i == 0 ? (const char *)vec_elementAt(words, i) : stringcache_printf("%s%s%s", text, sep, (const char *)vec_elementAt(words, i));
  return stringcache_add(text);
}

static int pragma_isIdentifier(const char *s) {
  if (!(isalpha((unsigned char)*s) || *s == '_')) return 0;
  for (; *s; s++)
    if (!(isalnum((unsigned char)*s) || *s == '_')) return 0;
  return 1;
}

// For records that go to gEmitOut rather than to the body. Without that output the record is
// dropped, though the caller has already checked its words.
static void pragma_header(const char *fmt, const char *arg) {
  if (gEmitOut != nullptr) emit_pragma_record(gEmitOut, fmt, arg);
}

/* ---- The warning-state pragmas ---- */

/* The number words after a "warning" sub-pragma, applied with the state;
** the list joined with "," or null when there is none. */
static const char *pragma_warningNumbers(PragmaLine *pl, uint32_t state) {
  Vector *nums = vec_new();
  for (;;) {
    const char *w = pragma_peekWord(pl);
    long n;
    if (w == nullptr || !pragma_number(w, &n) || n < 0) break;
    pragma_word(pl, nullptr);
    alert_setState((uint32_t)n, state);
    vec_add(nums, stringcache_printf("%ld", n));
  }
  const char *list = vec_size(nums) > 0 ? pragma_join(nums, ",") : nullptr;
  vec_destroy(nums);
  return list;
}

/* 0 when the rest of the line is not taken as further pragmas. */
static int pragma_warning(PragmaLine *pl) {
  const char *sub = pragma_word(pl, nullptr);
  if (sub == nullptr) {
    alert_msg(335, "warning");
    return 0;
  }
  if (strcmp(sub, "push") == 0) {
    alert_setState(0, 5);
    emit_pragma_record(gEmitBody, "k");
    return 1;
  }
  if (strcmp(sub, "pop") == 0) {
    alert_setState(0, 6);
    emit_pragma_record(gEmitBody, "o");
    return 1;
  }
  static const struct {
    const char *name;
    uint32_t state;
    const char *record;
  } kSubs[] = {{"disable", 1, "n %s"}, {"enable", 0, "y %s"}, {"error", 3, "e %s"}, {"warning", 2, "g %s"}};
  for (const auto &k : kSubs) {
    if (strcmp(sub, k.name) != 0) continue;
    const char *list = pragma_warningNumbers(pl, k.state);
    if (list == nullptr) {
      if (k.state == 1) alert_msg(1412);
      else alert_msg(1377, stringcache_printf("warning %s", k.name));
      return 1;
    }
    emit_pragma_record(gEmitBody, k.record, list);
    return 1;
  }
  alert_msg(335, sub);
  return 0;
}

/* ---- kvg, libnum and minkvg_subsets ---- */

static int gSeenKvg, gSeenLibnum, gSeenMinkvg;
static int gToldLibnum, gToldKvg;

static void pragma_kvgConflicts(void) {
  if (gSeenMinkvg && gSeenLibnum && !gToldLibnum) {
    gToldLibnum = 1;
    alert_typedText("E", "#pragma minkvg_subsets and libnum are incompatible");
  }
  if ((gSeenMinkvg || gSeenLibnum) && gSeenKvg && !gToldKvg) {
    gToldKvg = 1;
    alert_typedText("E", "#pragma minkvg_subsets and kvg are incompatible");
  }
}

// Takes the whole line: after "on" or "off" each further word is reported. It counts as seen even
// when its word is missing or wrong.
static void pragma_kvg(PragmaLine *pl) {
  gSeenKvg = 1;
  const char *w = pragma_word(pl, nullptr);
  if (w == nullptr) alert_msg(1377, "kvg");
  else if (strcmp(w, "on") == 0) gParn.kvg = 1;
  else if (strcmp(w, "off") == 0) gParn.kvg = 0;
  else alert_msg(1378, w);
  while ((w = pragma_word(pl, nullptr)) != nullptr) alert_msg(1378, w);
  pragma_kvgConflicts();
}

/* "libnum" and "minkvg_subsets": a number that is not negative. */
static void pragma_counted(PragmaLine *pl, const char *name, int *seen) {
  *seen = 1;
  const char *w = pragma_word(pl, nullptr);
  long n;
  if (w == nullptr || !pragma_number(w, &n)) {
    alert_msg(1377, name);
  } else if (n < 0) {
    alert_msg(1378, w);
  } else {
    if (seen == &gSeenMinkvg) gParn.kvg = n == 0;
    emit_pragma_record(gEmitBody, "%s %ld", name, n);
  }
  pragma_kvgConflicts();
}

/* ---- Configuration words ---- */

/* Unchecked words of the newer form: NAME=VALUE however the blanks around
** "=" were written, so that every word the reader gets is one assignment. */
static void pragma_configUnchecked(Vector *words) {
  // Gluing is decided from the word before: a word joins it if it begins with "=" or the earlier
  // one ends with "=". FOSC, =, HS, WDT=OFF grows as "FOSC", "FOSC=", "FOSC=HS", then "WDT=OFF"
  // starts afresh, giving the record "x FOSC=HS WDT=OFF".
  Vector *joined = vec_new();
  for (uint32_t i = 0; i < vec_size(words); i++) {
    const char *w = (const char *)vec_elementAt(words, i);
    const char *last = (const char *)vec_top(joined);
    if (last != nullptr && (w[0] == '=' || last[strlen(last) - 1] == '=')) vec_setAt(joined, stringcache_concat(last, w), vec_size(joined) - 1);
    else vec_add(joined, w);
  }
  const char *text = "x";
  for (uint32_t i = 0; i < vec_size(joined); i++) text = stringcache_printf("%s %s", text, (const char *)vec_elementAt(joined, i));
  // The text goes in as an argument, not as the format, so a "%" in a word is written as it
  // stands.
  emit_pragma_record(gEmitBody, "%s", text);
  vec_destroy(joined);
}

static void pragma_config(PragmaLine *pl) {
  Vector *words = vec_new();
  // The double quote is made a separator here, so quoted settings lose their quotes.
  for (const char *w; (w = pragma_word(pl, "\"")) != nullptr;) vec_add(words, w);
  if (vec_size(words) == 0) {
    alert_msg(1361);
  } else if (gParn.legacyConfig) {
    cfg_parse_pragma(words, config_set);
  } else {
    int ok = 1;
    // "&=" does not stop at the first refusal, so each bad word gets its message. One bad word is
    // enough to hold back the whole record.
    for (uint32_t i = 0; i < vec_size(words); i++) ok &= pragma_recordWord((const char *)vec_elementAt(words, i));
    if (ok) pragma_configUnchecked(words);
  }
  vec_destroy(words);
}

/* ---- Vorn section and interrupt pragmas ---- */

/* The rest of a Vorn pragma line as tokens: words, and "=", ",", "(" and
** ")" on their own; a double-quoted text is one token with its quotes. */
static Vector *pragma_vornTokens(PragmaLine *pl, int keepPunct) {
  // With keepPunct, save=section(".tmpdata") splits into save, =, section, (, ".tmpdata" and ).
  // Without it, commas, colons and parentheses are skipped like blanks. Each pass takes at least
  // one character, so the loop ends.
  Vector *toks = vec_new();
  const char *t = pl->pl_text;
  size_t i = pl->pl_pos;
  for (;;) {
    while (t[i] == ' ' || t[i] == '\t' || t[i] == '\r' || t[i] == '\n' || (!keepPunct && strchr(",():", t[i]) && t[i] != 0)) i++;
    if (t[i] == 0) break;
    size_t s = i;
    if (t[i] == '=' || (keepPunct && strchr(",()", t[i]))) {
      i++;
    } else if (t[i] == '"') {
      i++;
      while (t[i] != 0 && t[i] != '"') i++;
      if (t[i] == '"') i++;
    } else {
      while (t[i] != 0 && !strchr(" \t\r\n=\"", t[i]) && !strchr(keepPunct ? ",()" : ",():", t[i])) i++;
    }
    vec_add(toks, stringcache_prefix(t + s, (uint32_t)(i - s)));
  }
  pl->pl_pos = i;
  return toks;
}

// Reads an optional "overlay", an optional "access", an optional name and an optional "= address",
// in that order. "code fast=0x100" gives the name fast and the address 256, written as "S c 0 0
// fast @ 256".
static void pragma_vornSection(PragmaLine *pl, const char *kind) {
  Vector *toks = pragma_vornTokens(pl, 0);
  uint32_t n = vec_size(toks), i = 0;
  // Past the last token this gives null, so each optional part below tests for a token before
  // comparing it.
  auto tok = [&](uint32_t k) { return k < n ? (const char *)vec_elementAt(toks, k) : (const char *)nullptr; };
  int overlay = 0, access = 0, haveAddr = 0, bad = 0;
  long addr = 0;
  const char *name = "";
  if (tok(i) && strcmp(tok(i), "overlay") == 0) overlay = 1, i++;
  if (tok(i) && strcmp(tok(i), "access") == 0) access = 1, i++;
  if (tok(i) && strcmp(tok(i), "=") != 0) name = tok(i++);
  if (tok(i) && strcmp(tok(i), "=") == 0) {
    i++;
    if (tok(i) && pragma_number(tok(i), &addr)) haveAddr = 1, i++;
    else bad = 1;
  }
  // Anything left over means a part was repeated, out of order or unknown.
  if (i < n) bad = 1;
  // name may point at one of the tokens. They are interned, so it stays usable after the vector is
  // gone.
  vec_destroy(toks);
  int rom = strcmp(kind, "code") == 0 || strcmp(kind, "romdata") == 0;
  // The ROM complaint is made only for a line that parsed; a malformed one gets the syntax message
  // instead. Either way nothing is numbered or written.
  if (access && rom && !bad) {
    alert_typedText("E", "access attribute can't be used with a ROM section");
    return;
  }
  if (bad) {
    alert_typedText("E", "Syntax error in section pragma");
    return;
  }
  if (*name != 0 && !pragma_isIdentifier(name)) {
    alert_typedText("E", "section name in pragma (%s) not valid", name);
    return;
  }
  if (*name != 0) {
    /* Numbered like every named section; the record itself places what follows. */
    find_section(name);
    clear_pending_section();
  }
  if (gEmitOut == nullptr) return;
  emit_source_position(gLexFile, gLexLine, gEmitOut);
  emit_pragma_record(gEmitOut, "S %c %d %d %s%s", kind[0], overlay, access, name,
                     haveAddr ? stringcache_printf(" @ %ld", addr) : "");
}

static int pragma_isNosave(const char *name) {
  static const char *const kNosave[] = {"TBLPTR", "TBLPTRU", "TABLAT", "PCLATH", "PCLATU", "PROD",
                                        ".tmpdata", "MATH_DATA", "WREG", "BSR", "STATUS", "FSR0"};
  for (const char *k : kNosave)
    if (strcmp(k, name) == 0) return 1;
  return 0;
}

/* A quoted section name that a record can carry inside its parenthesised list. */
static const char *pragma_sectionName(const char *quoted) {
  size_t len = strlen(quoted);
  // Two quotes with nothing between them have length 2 and are refused. For ".tmpdata" with its
  // quotes the length is 10, and the 8 characters inside are taken.
  if (len < 3 || quoted[0] != '"' || quoted[len - 1] != '"') return nullptr;
  const char *name = stringcache_prefix(quoted + 1, (uint32_t)(len - 2));
  for (const char *p = name; *p; p++)
    if (isspace((unsigned char)*p) || *p == '(' || *p == ')' || *p == ',') return nullptr;
  if (name[0] == '[' || name[0] == ']') return nullptr;
  return name;
}

// Reads the function, an optional second name, then "save=" and "nosave=" lists. The line
// "interruptlow isr save=PROD,section(".tmpdata")" gives "I 0 isr () (PROD) (.tmpdata) () ()":
// high is 0, there is no second name, and the nosave lists are empty.
static void pragma_vornInterrupt(PragmaLine *pl, int high) {
  Vector *toks = pragma_vornTokens(pl, 1);
  uint32_t n = vec_size(toks), i = 0;
  auto tok = [&](uint32_t k) { return k < n ? (const char *)vec_elementAt(toks, k) : ""; };
  auto is = [&](uint32_t k, const char *s) { return k < n && strcmp(tok(k), s) == 0; };
  Vector *lists[4] = {vec_new(), vec_new(), vec_new(), vec_new()};  /* save, save sections, nosave, nosave sections */
  const char *fn = nullptr, *tmp = "";
  int bad = 0, badNosave = 0;
  if (pragma_isIdentifier(tok(i))) fn = tok(i++);
  else bad = 1;
  // A word followed by "=" starts a save or nosave list, so it is not taken as the second name.
  if (!bad && i < n && !is(i + 1, "=") && pragma_isIdentifier(tok(i))) tmp = tok(i++);
  while (!bad && i < n) {
    int nosave = is(i, "nosave");
    if (!(nosave || is(i, "save")) || !is(i + 1, "=")) {
      bad = 1;
      break;
    }
    i += 2;
    for (;;) {
      // The closing parenthesis is looked for at i + 3, so a match also proves that the token at i
      // + 2 exists.
      if (is(i, "section") && is(i + 1, "(") && is(i + 3, ")")) {
        const char *sec = pragma_sectionName(tok(i + 2));
        if (sec == nullptr) bad = 1;
        else if (nosave && !pragma_isNosave(sec)) badNosave = 1;
        else vec_add(lists[nosave ? 3 : 1], sec);
        i += 4;
      } else if (i < n && (pragma_isIdentifier(tok(i)) || (nosave && pragma_isNosave(tok(i))))) {
        if (nosave && !pragma_isNosave(tok(i))) badNosave = 1;
        else vec_add(lists[nosave ? 2 : 0], tok(i));
        i++;
      } else {
        // Chooses the message for an item that fits no form. "nosave=5" names a place that may not
        // be listed, while "save=5", a stray comma or a quoted text outside section() is a syntax
        // error.
        if (nosave && i < n && tok(i)[0] != '"' && !strchr("=,()", tok(i)[0])) badNosave = 1;
        else bad = 1;
        i++;
      }
      // A bad nosave name does not stop the scan, so a syntax error later in the line is still
      // found and takes precedence below.
      if (bad || !is(i, ",")) break;
      i++;
    }
  }
  vec_destroy(toks);
  if (bad) {
    alert_typedText("E", "Syntax error in interrupt pragma");
  } else if (badNosave) {
    alert_typedText("E", "Invalid nosave location");
  } else {
    emit_pragma_record(gEmitBody, "I %d %s (%s) (%s) (%s) (%s) (%s)", high, fn, tmp, pragma_join(lists[0], ","),
                       pragma_join(lists[1], ","), pragma_join(lists[2], ","), pragma_join(lists[3], ","));
    FuncAttr *fa = pragma_funcAttr(fn);
    fa->fa_flags |= FA_INTERRUPT;
    if (!high) fa->fa_flags |= FA_LOW;
    pragma_applyExisting(fn);
  }
  for (Vector *v : lists) vec_destroy(v);
}

/* ---- IAR message ---- */

static void pragma_iarMessage(PragmaLine *pl) {
  // Works on the raw text, because reading by words would lose the blanks and punctuation inside
  // the message.
  const char *t = pl->pl_text + pl->pl_pos;
  while (*t && strchr(kSeparators, *t)) t++;
  const char *close = *t == '"' ? strchr(t + 1, '"') : nullptr;
  if (close == nullptr) alert_msg(1378, "message");
  else alert_msg(1439, stringcache_prefix(t + 1, (uint32_t)(close - t - 1)));
  pragma_skipLine(pl);
}

/* ---- The pragma table ---- */

/* A function named by a pragma for a record: declared, else error 254. */
static ParseSymbol *pragma_declaredFunction(const char *name) {
  ParseSymbol *s = find_symbol(name);
  if (s == nullptr || s->sy_sclass == SC_NONE || !is_function(&s->sy_type)) {
    alert_msg(254, "function", name);
    return nullptr;
  }
  return s;
}

/* "regsused", "callname", "callsizes": a function and its words. */
static void pragma_functionWords(PragmaLine *pl, const char *name, char letter, const char *sep) {
  const char *fn = pragma_word(pl, nullptr);
  Vector *words = vec_new();
  int ok = pragma_restWords(pl, words);
  // A missing function or word is reported first. The function is looked up before ok is tested,
  // so an undeclared one is reported even when a word was refused. "regsused f a b" gives "u _f
  // a,b".
  if (fn == nullptr || vec_size(words) == 0) alert_msg(1377, name);
  else if (pragma_recordWord(fn) && pragma_declaredFunction(fn) != nullptr && ok)
    emit_pragma_record(gEmitBody, "%c _%s %s", letter, fn, pragma_join(words, sep));
  vec_destroy(words);
}

/* The attribute-table pragmas: a function and an optional number. */
static void pragma_attrFunction(PragmaLine *pl, const char *name, uint32_t flag) {
  const char *fn = pragma_word(pl, nullptr);
  if (fn == nullptr) {
    alert_msg(1377, name);
    return;
  }
  FuncAttr *fa = pragma_funcAttr(fn);
  fa->fa_flags |= flag;
  long n;
  const char *w = pragma_peekWord(pl);
  if ((flag & (FA_IOPORT | FA_HANDLER)) && w != nullptr && pragma_number(w, &n)) {
    pragma_word(pl, nullptr);
    fa->fa_number = (uint32_t)n;
    fa->fa_flags |= FA_NUMBER;
  }
  pragma_applyExisting(fn);
}

static int pragma_dialect(const char *name, PragmaLine *pl) {
  uint32_t mode = cmode_get();
  if (mode == CMODE_VORN || mode == CMODE_VORNE) {
    if (strcmp(name, "varlocate") == 0 || strcmp(name, "tmpdata") == 0) {
      alert_msgOnce(1403, name);
      return 0;
    }
    if (strcmp(name, "code") == 0 || strcmp(name, "romdata") == 0 || strcmp(name, "udata") == 0 || strcmp(name, "idata") == 0) {
      pragma_vornSection(pl, name);
      return 0;
    }
    if (strcmp(name, "interrupt") == 0 || strcmp(name, "interruptlow") == 0) {
      pragma_vornInterrupt(pl, strcmp(name, "interrupt") == 0);
      return 0;
    }
  } else if (mode == CMODE_IAR) {
    /* IAR pragmas write their options after "=": "inline=forced", "location=0x100". */
    const char *eq = strchr(name, '=');
    int optioned = eq != nullptr;
    // Cuts the option off so that the name can be compared: "inline=forced" becomes "inline" with
    // optioned set. The option itself is not kept.
    if (eq != nullptr) name = stringcache_prefix(name, (uint32_t)(eq - name));
    static const char *const kIgnored[] = {
        "object_attribute", "location", "data_alignment", "pack", "segment", "section", "bitfields",
        "optimize", "language", "required", "rtmodel", "__scanf_args", "swi_number", "type_attribute",
        "weak", "diag_default", "diag_error", "diag_remark", "diag_suppress", "diag_warning", "include_alias"};
    if (strcmp(name, "__printf_args") == 0) {
      gIarPrintfArgs = 1;
      return 1;
    }
    if (strcmp(name, "inline") == 0) {
      gIarInline = 1;
      // The mark is set with or without an option. The message covers both spellings,
      // "inline=forced" and "inline = forced".
      if (optioned || pragma_peekWord(pl) != nullptr) alert_msg(1438, name);
      return 0;
    }
    if (strcmp(name, "message") == 0) {
      pragma_iarMessage(pl);
      return 0;
    }
    for (const char *k : kIgnored) {
      if (strcmp(k, name) == 0) {
        alert_msg(1403, name);
        return 0;
      }
    }
  }
  /* The rest of an unknown pragma's line is its arguments, not more pragmas. */
  alert_msg(335, name);
  return 0;
}

/* One pragma and its words; 1 when the next word names a further pragma. */
static int pragma_one(const char *name, PragmaLine *pl) {
  const char *w;
  long n;
  int iar = cmode_get() == CMODE_IAR;
  if (gQualFastcall16) {
    if (strcmp(name, "fastcall16") == 0) return pragma_attrFunction(pl, name, FA_FASTCALL16), 1;
    if (strcmp(name, "ioport") == 0) return pragma_attrFunction(pl, name, FA_IOPORT), 1;
    if (strcmp(name, "interrupt_handler") == 0) return pragma_attrFunction(pl, name, FA_HANDLER), 1;
    if (strcmp(name, "abs_address") == 0) {
      /* Ignored with its address. */
      if ((w = pragma_peekWord(pl)) != nullptr && pragma_number(w, &n)) pragma_word(pl, nullptr);
      return 1;
    }
    if (strcmp(name, "end_abs_address") == 0) return 1;
  }
  if (strcmp(name, "warning") == 0) return pragma_warning(pl);
  if (strcmp(name, "pack") == 0 && !iar) {
    if ((w = pragma_word(pl, nullptr)) == nullptr || !pragma_number(w, &n)) alert_msg(212);
    else emit_pragma_record(gEmitBody, "p %ld", n);
    return 1;
  }
  if (strcmp(name, "return_offset") == 0) {
    if ((w = pragma_word(pl, nullptr)) == nullptr || !pragma_number(w, &n)) alert_msg(213);
    else emit_pragma_record(gEmitBody, "r %ld", n);
    return 1;
  }
  if (strcmp(name, "interrupt_level") == 0) {
    int any = 0;
    while ((w = pragma_peekWord(pl)) != nullptr && pragma_number(w, &n)) {
      pragma_word(pl, nullptr);
      any = 1;
      if (n < 0 || n > 7) alert_msg(332);
      emit_pragma_record(gEmitBody, "l %ld", n);
    }
    if (!any) alert_msg(214);
    return 1;
  }
  if (strcmp(name, "regarg") == 0 || strcmp(name, "noregarg") == 0) return gSymRegArgs = name[0] == 'r', 1;
  if (strcmp(name, "jis") == 0 || strcmp(name, "nojis") == 0) return gLexShiftJis = name[0] == 'j', 1;
  if (strcmp(name, "strings") == 0) {
    if ((w = pragma_word(pl, nullptr)) == nullptr) {
      gExprStringQuals = 0;
    } else {
      uint64_t q = qualifier_find(w);
      if (q == 0) alert_msg(333);
      gExprStringQuals |= q;
    }
    return 1;
  }
  // These three return 0 because they have read every word of the line.
  if (strcmp(name, "regsused") == 0) return pragma_functionWords(pl, name, 'u', ","), 0;
  if (strcmp(name, "callname") == 0) return pragma_functionWords(pl, name, 'c', " "), 0;
  if (strcmp(name, "callsizes") == 0) return pragma_functionWords(pl, name, 'a', " "), 0;
  if (strcmp(name, "varregs") == 0) {
    Vector *words = vec_new();
    if (pragma_restWords(pl, words))
      emit_pragma_record(gEmitBody, "v %s", vec_size(words) ? pragma_join(words, ",") : ",");
    vec_destroy(words);
    return 0;
  }
  if (strcmp(name, "switch") == 0) {
    if ((w = pragma_word(pl, nullptr)) == nullptr) alert_msg(215);
    else if (pragma_recordWord(w)) emit_pragma_record(gEmitBody, "w %s", w);
    return 1;
  }
  if (strcmp(name, "text") == 0 || strcmp(name, "psect") == 0) {
    if ((w = pragma_word(pl, nullptr)) == nullptr) alert_msg(216);
    else if (pragma_recordWord(w)) pragma_header(name[0] == 't' ? "s text=%s" : "s %s", w);
    return 1;
  }
  if (strcmp(name, "addrqual") == 0) {
    if ((w = pragma_word(pl, nullptr)) == nullptr) {
      alert_msg(1377, name);
    } else if (pragma_recordWord(w)) {
      if (strcmp(w, "ignore") != 0 && strcmp(w, "request") != 0 && strcmp(w, "require") != 0 && strcmp(w, "reject") != 0)
        alert_msg(1378, w);
      pragma_header("addrqual %s", w);
    }
    return 1;
  }
  if (strcmp(name, "stack_size") == 0) {
    if ((w = pragma_word(pl, nullptr)) == nullptr || !pragma_number(w, &n)) alert_msg(217);
    else pragma_header("b %s", w);
    // Writes the word as spelled, not its value: "stack_size 0x100" gives "b 0x100".
    return 1;
  }
  if (strcmp(name, "zel") == 0) {
    Vector *words = vec_new();
    int ok = pragma_restWords(pl, words);
    if (vec_size(words) == 0) alert_msg(1378, name);
    else if (ok) pragma_header("z %s", pragma_join(words, " "));
    vec_destroy(words);
    return 0;
  }
  if (strcmp(name, "intrinsic") == 0) {
    if ((w = pragma_word(pl, nullptr)) == nullptr) alert_msg(1434);
    else lookup_symbol(w)->sy_intrinsic = 1;
    return 1;
  }
  if (strcmp(name, "inline") == 0 && !iar) {
    if ((w = pragma_word(pl, nullptr)) == nullptr) {
      alert_msg(218);
    } else {
      pragma_funcAttr(w)->fa_flags |= FA_INLINE;
      pragma_applyExisting(w);
    }
    return 1;
  }
  if (strcmp(name, "printf_check") == 0) {
    if ((w = pragma_word(pl, nullptr)) == nullptr) {
      alert_msg(219);
      return 1;
    }
    ParseSymbol *s = lookup_symbol(w);
    s->sy_printf = 1;
    if ((w = pragma_word(pl, nullptr)) != nullptr) {
      uint64_t q = qualifier_find(w);
      if (q == 0) alert_msg(334);
      s->sy_printfQual = q;
    }
    return 1;
  }
  if (strcmp(name, "config") == 0) {
    // With configuration words not enabled, the rest of the line is dropped without a message.
    if (cfg_enabled()) pragma_config(pl);
    return 0;
  }
  if (strcmp(name, "kvg") == 0) return pragma_kvg(pl), 0;
  if (strcmp(name, "dump") == 0) {
    // The two initialisers run in order, so a is the first word and b the second.
    const char *a = pragma_word(pl, nullptr), *b = pragma_word(pl, nullptr);
    if (a == nullptr || b == nullptr) alert_msg(1377, name);
    else if (pragma_recordWord(a) && pragma_recordWord(b)) emit_pragma_record(gEmitBody, "d %s %s", a, b);
    return 1;
  }
  if (strcmp(name, "libnum") == 0) return pragma_counted(pl, name, &gSeenLibnum), 1;
  if (strcmp(name, "minkvg_subsets") == 0) return pragma_counted(pl, name, &gSeenMinkvg), 1;
  return pragma_dialect(name, pl);
}

void do_pragma(const char *text) {
  if (text == nullptr) return;
  PragmaLine pl = {text, 0};
  for (const char *name = pragma_word(&pl, nullptr); name != nullptr; name = pragma_word(&pl, nullptr))
    if (!pragma_one(name, &pl)) break;
}

/* ---- _asm blocks ---- */

static int pragma_isIdentChar(int c) { return isalnum(c) || c == '_'; }

/* One line of the block, written unless it is blank. */
static void pragma_asmPart(const Buf *line) {
  for (size_t i = 0; i < line->len; i++) {
    if (!isspace((unsigned char)line->data[i])) {
      emit_asm_line(line->data, nullptr);
      return;
    }
  }
}

// Copies raw characters into a line buffer and writes it out at each newline, until "_endasm" or
// the end of the input. The buffer is freed on both ways out.
void read_c_asm_block(void) {
  static const char kEnd[] = "_endasm";
  Buf line = BUF_INIT;
  // Starts as a blank so that an end marker in the very first position is recognised.
  int prev = ' ';
  for (;;) {
    int c = lex_rawChar();
    if (c == EOF) {
      pragma_asmPart(&line);
      buf_free(&line);
      alert_msg(298);
      return;
    }
    // The marker must begin a word: in "my_endasm" the "_" follows a "y" and is copied as text.
    if (c == '_' && !pragma_isIdentChar(prev)) {
      int got[sizeof kEnd];
      size_t k = 1;
      got[0] = c;
      while (k < sizeof kEnd - 1 && (got[k] = lex_rawChar()) == kEnd[k]) k++;
      // On a mismatch got[k] holds the character that differed. For "_end:" k stops at 4, and
      // got[4] down to got[1] go back, so they are read again in their first order.
      if (k == sizeof kEnd - 1) {
        // What stood before the marker on its line still belongs to the block and is written.
        pragma_asmPart(&line);
        buf_free(&line);
        return;
      }
      /* Not the end: the characters go back, the first one is kept. */
      for (size_t j = k + 1; j-- > 1;) lex_rawUnget(got[j]);
    }
    if (c == '\n') {
      pragma_asmPart(&line);
      buf_clear(&line);
    } else {
      buf_putc(&line, c);
    }
    prev = c;
  }
}
