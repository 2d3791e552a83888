// Configuration words: the common setting operation and its records, the
// __config statement handlers, configuration variables and the macro map.
#include "config.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cfgdata.h"
#include "emit.h"
#include "expr.h"
#include "freecache.h"
#include "hash.h"
#include "lex.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"
#include "zeldebug.h"

/* ---- Records ---- */

/* A programmed setting's record, once.  A setting its register's value left
** unprogrammed writes nothing and stays unwritten, so that programming it
** later still reaches the output. */
static void config_writeSetting(CfgSetting *s) {
  // The written flag makes repeated programming harmless: a setting that already has its record is
  // passed over, even if its value has changed since.
  if (s->cs_written) return;
  if (s->cs_state == CFG_LITERAL)
    emit_pragma_record(gEmitBody, "x %s=0x%lX", cfg_get_setting_name(s), (unsigned long)s->cs_literal);
  else if (s->cs_state == CFG_NAME && s->cs_current != nullptr)
    emit_pragma_record(gEmitBody, "x %s=%s", cfg_get_setting_name(s), cfg_get_value_name(s->cs_current));
  else
    return;
  s->cs_written = 1;
}

/* The records a programmed register gives: its settings not yet written,
** or, without settings, its value once. */
static void config_writeRegister(CfgRegister *reg) {
  // Writing can be left to the settings because each carries its own written flag; programming the
  // same register twice adds records just for settings that gained a value in between.
  if (cfg_reg_num_settings(reg) > 0) {
    Vector *settings = cfg_reg_settings(reg);
    for (uint32_t i = 0; i < vec_size(settings); i++) config_writeSetting((CfgSetting *)vec_elementAt(settings, i));
    return;
  }
  if (reg->cr_state == CFG_LITERAL && !reg->cr_written) {
    emit_pragma_record(gEmitBody, "x %s=0x%lX", cfg_get_reg_name(reg), (unsigned long)reg->cr_value);
    reg->cr_written = 1;
  }
}

// Registers are looked up before settings, so a name that matches a register never reaches the
// setting lookup, even when its value text is refused. Nothing is written unless cfgdata accepts
// the value.
void config_set(const char *name, const char *value) {
  DB_ASSERT(name != nullptr && value != nullptr);
  if (name == nullptr || value == nullptr) return;
  CfgRegister *reg = cfg_find_reg_by_name(name);
  if (reg != nullptr) {
    if (cfg_set_reg_string(reg, value)) config_writeRegister(reg);
    return;
  }
  CfgSetting *s = cfg_set_by_names(name, value);
  if (s != nullptr) config_writeSetting(s);
}

// Numbers travel as hexadecimal text so that they take the same path as values from source: 255
// arrives in config_set as "0xFF".
static void config_setNumber(const char *name, uint64_t v) { config_set(name, stringcache_printf("0x%lX", (unsigned long)v)); }

/* ---- Macro map ---- */

struct ConfigPair {
  ConfigPair *cp_next;
  const char *cp_setting;
  const char *cp_value;
};

// What one macro name of the map stands for. Several map lines with the same name add to one
// entry, and an entry without pairs is still a known macro that sets nothing.
struct ConfigMacro {
  ConfigPair *cm_pairs;   /* newest first */
  int cm_noSettings;
};

// Null until a map has been loaded. config_load_macro_map takes a non-null table as a sign that
// the work is done, and lookups have to test for null first.
static HashTable *gMacroMap;

// Finds the entry or creates it. No field is set on a new entry, so the pair walk in
// config_macroList relies on mem_alloc handing out zeroed memory.
static ConfigMacro *config_macro(const char *name) {
  ConfigMacro *m = (ConfigMacro *)hash_lookup(gMacroMap, name);
  if (m == nullptr) {
    m = (ConfigMacro *)mem_alloc(sizeof *m);
    hash_insert(gMacroMap, stringcache_add(name), m);
  }
  return m;
}

// Reads one map line of the form MACRO:SETTING=VALUE. "A : B = C" gives macro "A", setting "B" and
// value "C", since every piece is trimmed. Blank lines and lines starting with "#" are ignored.
static void config_mapLine(const char *line) {
  const char *t = stringcache_trim(line);
  if (*t == 0 || *t == '#') return;
  const char *colon = strchr(t, ':');
  const char *eq = strchr(t, '=');
  // A colon wins over an equals sign as the end of the macro name. The equals sign serves as the
  // end when there is no colon, so that the error below can still name the macro.
  const char *end = colon ? colon : eq;
  const char *macro = stringcache_trim(end ? stringcache_prefix(t, (uint32_t)(end - t)) : t);
  if (end == nullptr) {
    // A bare name enters the macro without pairs, which keeps config_macroList from reporting it
    // as unknown.
    config_macro(macro)->cm_noSettings = 1;
    return;
  }
  const char *rest = end + 1;
  const char *eq2 = strchr(rest, '=');
  const char *setting = stringcache_trim(eq2 ? stringcache_prefix(rest, (uint32_t)(eq2 - rest)) : rest);
  const char *value = eq2 ? stringcache_trim(eq2 + 1) : "";
  // "M=ON" has no colon and ends here, as does "M:=ON", whose setting is empty.
  if (colon == nullptr || *setting == 0) {
    alert_typedText("E", "macro (%s) mapping missing pragma config setting", macro);
    return;
  }
  if (*value == 0) {
    alert_typedText("E", "macro (%s) mapping missing pragma config value", macro);
    return;
  }
  ConfigMacro *m = config_macro(macro);
  ConfigPair *p = (ConfigPair *)mem_alloc(sizeof *p);
  p->cp_setting = setting;
  p->cp_value = value;
  // New pairs go in front, so config_macroList applies them in reverse file order: of two lines
  // giving one setting different values, the earlier line is applied last.
  p->cp_next = m->cm_pairs;
  m->cm_pairs = p;
}

void config_load_macro_map(FILE *fp) {
  if (gMacroMap != nullptr || fp == nullptr) return;
  gMacroMap = hash_new(233, hash_string, hash_stringCompare);
  enum { LINE_MAX_CHARS = 511 };
  char line[LINE_MAX_CHARS + 1];
  size_t n = 0;
  int c;
  /* The part of a line past 511 characters is dropped, not read as a line of its own. */
  while ((c = getc(fp)) != EOF) {
    if (c == '\n') {
      line[n] = 0;
      config_mapLine(line);
      n = 0;
    } else if (n < LINE_MAX_CHARS) {
      line[n++] = (char)c;
    }
  }
  // The last line may end at the end of the file without a newline.
  if (n > 0) {
    line[n] = 0;
    config_mapLine(line);
  }
}

/* ---- Statement handlers ---- */

/* Tokens up to the ")" that closes the statement, which stays unread. */
static void config_skipToClose(void) {
  for (int depth = 0;;) {
    int t = next_token();
    if (t == TOK_EOF) {
      alert_msg(300);
      return;
    }
    // Nested parentheses are counted: in "(a), b)" the first ")" brings depth from 1 back to 0,
    // and the second, met at depth 0, is the one that closes the statement.
    if (t == TOK_LPAREN) depth++;
    if (t == TOK_RPAREN && depth-- == 0) {
      unget_token(t);
      return;
    }
  }
}

/* An integer constant expression; 0 after error 236 and skipping to ")". */
static int config_constant(int64_t *v) {
  // An assignment expression ends before a comma, which leaves the separator for config_comma.
  ExprNode *e = rvalue_expression(EC_ASSIGNMENT, nullptr);
  int ok = e != nullptr && evaluate_constant(e, v);
  free_tree(e);
  if (!ok) {
    alert_msg(236);
    config_skipToClose();
  }
  return ok;
}

/* The "," between arguments; 0 after error 372 and skipping to ")". */
static int config_comma(void) {
  if (accept(TOK_COMMA)) return 1;
  alert_msg(372);
  config_skipToClose();
  return 0;
}

// Accepts what strtoull reads in base 0, and only if the whole text is used: "0x1F" passes, "12ab"
// does not. The digit test first refuses signs and leading blanks, which strtoull would take.
static int config_isNumber(const char *s) {
  if (!isdigit((unsigned char)*s)) return 0;
  // strtoull sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  char *end;
  strtoull(s, &end, 0);
  return *end == 0 && errno == 0;
}

// Expects one string naming macros separated by "&", blanks or tabs. An unknown name is reported
// and the remaining names are still applied.
static void config_macroList(void) {
  int t = next_token();
  if (t != TOK_STRING) {
    alert_msg(318);
    unget_token(t);
    config_skipToClose();
    return;
  }
  Vector *parts = stringcache_split(gLexValue.lv_text, "& \t");
  for (uint32_t i = 0; i < vec_size(parts); i++) {
    const char *part = (const char *)vec_elementAt(parts, i);
    ConfigMacro *m = gMacroMap ? (ConfigMacro *)hash_lookup(gMacroMap, part) : nullptr;
    if (m == nullptr) {
      if (config_isNumber(part))
        alert_typedText("E", "Cannot use literal values (%s) with __CONFIG(), use __PROG_CONFIG() instead", part);
      else
        alert_typedText("E", "Unknown macro (%s) used in __CONFIG()", part);
      continue;
    }
    for (const ConfigPair *p = m->cm_pairs; p != nullptr; p = p->cp_next) config_set(p->cp_setting, p->cp_value);
  }
  vec_destroy(parts);
}

// The short circuit matters: a failing step has already skipped to the closing ")", so no later
// step may read on.
static int config_wordAndValue(int64_t *n, int64_t *v) { return config_constant(n) && config_comma() && config_constant(v); }

static void config_progWordMissing(int64_t n) {
  alert_typedText("W", "Can't find config word %ld used in in __PROG_CONFIG()", (long)n);
}

// Splits the value over a low and a high register: number 1 with 0x1234 sets CONFIG1L to 0x34 and
// CONFIG1H to 0x12. One of the two is enough; if neither exists, CONFIG1 takes the low byte.
static void config_progConfig18(void) {
  int64_t n, v;
  if (!config_wordAndValue(&n, &v)) return;
  const char *lo = stringcache_printf("CONFIG%ldL", (long)n), *hi = stringcache_printf("CONFIG%ldH", (long)n);
  int haveLo = cfg_find_reg_by_name(lo) != nullptr, haveHi = cfg_find_reg_by_name(hi) != nullptr;
  if (haveLo) config_setNumber(lo, (uint64_t)v & 0xFF);
  if (haveHi) config_setNumber(hi, (uint64_t)v >> 8);
  if (haveLo || haveHi) return;
  const char *whole = stringcache_printf("CONFIG%ld", (long)n);
  if (cfg_find_reg_by_name(whole) != nullptr) config_setNumber(whole, (uint64_t)v & 0xFF);
  else config_progWordMissing(n);
}

static void config_progConfig(void) {
  int64_t n, v;
  if (!config_wordAndValue(&n, &v)) return;
  const char *name = stringcache_printf("CONFIG%ld", (long)n);
  // The value goes in whole here. Word 1 may also be a register called plain "CONFIG", tried after
  // "CONFIG1".
  if (cfg_find_reg_by_name(name) != nullptr) config_setNumber(name, (uint64_t)v);
  else if (n == 1 && cfg_find_reg_by_name("CONFIG") != nullptr) config_setNumber("CONFIG", (uint64_t)v);
  else config_progWordMissing(n);
}

static void config_idloc(void) {
  int t = next_token();
  if (t != TOK_STRING) {
    alert_msg(318);
    unget_token(t);
    config_skipToClose();
    return;
  }
  const char *text = stringcache_add(gLexValue.lv_text);
  // One character per register: "1F" sets IDLOC0 to 0x1 and IDLOC1 to 0xF. A character that is no
  // hex digit is reported and stored as 0, so later characters keep their places.
  for (uint32_t i = 0; text[i] != 0; i++) {
    const char *reg = stringcache_printf("IDLOC%u", (unsigned)i);
    unsigned char c = (unsigned char)text[i];
    if (isxdigit(c)) {
      config_set(reg, stringcache_printf("0x%c", c));
    } else {
      alert_msg(1436, c);
      config_set(reg, "0");
    }
  }
}

// Takes four values, each cut to seven bits, so 0xFF is stored as 0x7F. An error ends the
// statement, but values read before it stay set.
static void config_idloc7(void) {
  for (uint32_t i = 0; i < 4; i++) {
    int64_t v;
    if (i > 0 && !config_comma()) return;
    if (!config_constant(&v)) return;
    config_setNumber(stringcache_printf("IDLOC%u", (unsigned)i), (uint64_t)v & 0x7F);
  }
}

typedef void (*ConfigHandler)(void);

// Keys are the macro name joined directly with the architecture, so "__CONFIG" and "nyx18" select
// "__CONFIGnyx18".
static HashTable *gStatements;

static void config_statementTable(void) {
  static const struct {
    const char *key;
    ConfigHandler fn;
  } kHandlers[] = {
      {"__CONFIGnyx18", config_macroList}, {"__CONFIGnyx", config_macroList},
      {"__PROG_CONFIGnyx18", config_progConfig18}, {"__PROG_CONFIGnyx", config_progConfig},
      {"__IDLOCnyx18", config_idloc}, {"__IDLOCnyx", config_idloc},
      {"__IDLOC7nyx", config_idloc7},
  };
  gStatements = hash_new(7, hash_string, hash_stringCompare);
  for (const auto &h : kHandlers) hash_insert(gStatements, h.key, (const void *)h.fn);
}

void config_statement(const char *macro, const char *arch) {
  if (gStatements == nullptr) config_statementTable();
  const char *key = stringcache_concat(macro ? macro : "", arch ? arch : "");
  ConfigHandler fn = (ConfigHandler)hash_lookup(gStatements, key);
  if (fn == nullptr) {
    alert_typedText("E", "Unknown config statement (%s, %s)", macro ? macro : "", arch ? arch : "");
    // The arguments are skipped so that the caller finds the ")" just as after a handler that
    // succeeded.
    config_skipToClose();
    return;
  }
  /* The "," after the architecture may still be unread. */
  accept(TOK_COMMA);
  fn();
}

/* ---- Configuration variables ---- */

void config_variable(ParseSymbol *s, ExprNode *init) {
  if (s == nullptr || init == nullptr || s->sy_name == nullptr) return;
  // Automatic variables and parameters may share a register's name without programming it.
  if (s->sy_sclass == SC_AUTO || s->sy_sclass == SC_PARAM) return;
  CfgRegister *reg = cfg_find_reg_by_name(s->sy_name);
  if (reg == nullptr) return;
  int64_t v;
  // An initialiser that is not constant leaves the register alone, without a message.
  if (!is_constant_expression(init) || !evaluate_constant(init, &v)) return;
  if (cfg_set_reg_value(reg, (uint64_t)v)) config_writeRegister(reg);
}
