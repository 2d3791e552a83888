/*
** cfgdata: the configuration database and the #pragma config parser.  See
** cfgdata.h.
*/
#include "cfgdata.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

/* Longest record line, without its line end. */
#define CFG_LINE_MAX 1023

// Set by cfg_set_filename, which does not open the file: the first call that reaches cfg_ensure
// does. While it is null, cfg_read reports that like a file it cannot open.
static const char *cfg_filename;
static int gEnabled = 1;
static int is_ready;
static int gReading;             /* the file is being read: lookups must not start another read */
static Vector *gRegs;            /* CfgRegister, file order (or sorted by address) */
static HashTable *gRegsByAddr;   /* first register of each address */
static HashTable *gRegsByName;   /* made with the first named register */
static Vector *cmsg_list;        /* CfgCmsg */
// The one cursor shared by all callers of cfg_next_reg, so two walks over the registers cannot be
// nested.
static uint32_t gRegPos;
static uint32_t gRegCount;
// Starts at 1: CMSG rules are read and kept but stay silent until cfg_set_ignore_cmsgs(0).
static int gIgnoreCmsgs = 1;

/* ---- freeing ---------------------------------------------------------- */

static void cfg_freeValue(CfgValue *v) {
  vec_destroy(v->cv_names);
  free(v);
}

static void cfg_freeSetting(CfgSetting *s) {
  for (uint32_t i = 0; i < vec_size(s->cs_values); i++) cfg_freeValue((CfgValue *)vec_elementAt(s->cs_values, i));
  vec_destroy(s->cs_values);
  hash_destroy(s->cs_valuesByName);
  vec_destroy(s->cs_names);
  free(s);
}

static void cfg_freeRegister(CfgRegister *r) {
  for (uint32_t i = 0; i < vec_size(r->cr_settings); i++)
    cfg_freeSetting((CfgSetting *)vec_elementAt(r->cr_settings, i));
  vec_destroy(r->cr_settings);
  hash_destroy(r->cr_settingsByName);
  vec_destroy(r->cr_names);
  free(r);
}

// Also runs before the first read, when the pointers are still null. Register, setting and value
// pointers handed out earlier are dead afterwards. Clearing is_ready makes the next cfg_ensure
// read the file again.
static void cfg_freeAll(void) {
  for (uint32_t i = 0; i < vec_size(gRegs); i++) cfg_freeRegister((CfgRegister *)vec_elementAt(gRegs, i));
  vec_destroy(gRegs);
  hash_destroy(gRegsByAddr);
  hash_destroy(gRegsByName);
  for (uint32_t i = 0; i < vec_size(cmsg_list); i++) {
    CfgCmsg *m = (CfgCmsg *)vec_elementAt(cmsg_list, i);
    // A rule borrows its settings and values from the registers freed above, so just its two
    // vectors and the record itself go here.
    vec_destroy(m->settings);
    vec_destroy(m->values);
    free(m);
  }
  vec_destroy(cmsg_list);
  gRegs = NULL;
  gRegsByAddr = NULL;
  gRegsByName = NULL;
  cmsg_list = NULL;
  gRegPos = 0;
  gRegCount = 0;
  is_ready = 0;
}

/* ---- mask arithmetic -------------------------------------------------- */

/* Zero bits below the mask's lowest set bit. */
static unsigned cfg_shift(const CfgSetting *s) { return s->mask ? (unsigned)__builtin_ctzll(s->mask) : 0; }

// Down takes a field from register position to right-aligned form, up does the reverse. With mask
// 0x38 the shift is 3: 0x28 goes down to 5, and 5 goes up to 0x28. Neither applies the mask.
uint64_t cfg_field_down(const CfgSetting *setting, uint64_t v) { return v >> cfg_shift(setting); }
uint64_t cfg_field_up(const CfgSetting *setting, uint64_t v) { return v << cfg_shift(setting); }
uint64_t cfg_field_mask(const CfgSetting *setting, uint64_t v) { return (setting->mask >> cfg_shift(setting)) & v; }

uint64_t cfg_get_setting_value(const CfgSetting *setting) {
  return (setting->cs_register->cr_value & setting->mask) >> cfg_shift(setting);
}

/* ---- names ------------------------------------------------------------ */

static const char *cfg_firstName(const Vector *names) {
  return names ? (const char *)vec_elementAt(names, 0) : NULL;
}

const char *cfg_get_reg_name(const CfgRegister *reg) {
  return reg->cr_chosen ? reg->cr_chosen : cfg_firstName(reg->cr_names);
}

const char *cfg_get_setting_name(const CfgSetting *setting) {
  return setting->cs_chosen ? setting->cs_chosen : cfg_firstName(setting->cs_names);
}

const char *cfg_get_value_name(const CfgValue *value) {
  return value->cv_chosen ? value->cv_chosen : cfg_firstName(value->cv_names);
}

/* A register name for messages; registers without names show their address. */
static const char *cfg_regLabel(const CfgRegister *reg) {
  const char *name = cfg_get_reg_name(reg);
  return name ? name : stringcache_printf("0x%lX", (unsigned long)reg->address);
}

/* ---- lookups without reading ------------------------------------------ */

static CfgSetting *cfg_lookupSetting(const char *name) {
  // Searches in the order of gRegs, so a name used in two registers finds the first; cfg_sort_regs
  // can change which one that is. There is no cfg_ensure here because cfg_readCmsg needs this
  // lookup while is_ready is still 0.
  for (uint32_t i = 0; i < vec_size(gRegs); i++) {
    CfgRegister *r = (CfgRegister *)vec_elementAt(gRegs, i);
    if (r->cr_settingsByName == NULL) continue;
    CfgSetting *s = (CfgSetting *)hash_lookup(r->cr_settingsByName, name);
    if (s) return s;
  }
  return NULL;
}

/* ---- reading the file ------------------------------------------------- */

static void cfg_syntaxError(uint32_t line) {
  alert_msg(2258, cfg_filename ? cfg_filename : "", line);
}

/* Next ':'-separated field of *rest (the rest of the text when last); null when none is left. */
static char *cfg_field(char **rest, int last) {
  // Cuts the text in place: "8007:3FFF:x" yields "8007", then "3FFF". With last set, the remaining
  // text comes back with any further colons in it. Once *rest is null, later calls return null,
  // which is how the readers notice missing fields.
  char *start = *rest;
  if (start == NULL) return NULL;
  char *colon = last ? NULL : strchr(start, ':');
  if (colon) {
    *colon = '\0';
    *rest = colon + 1;
  } else {
    *rest = NULL;
  }
  return start;
}

/* A whole field holding one hexadecimal number, "0x" allowed, blanks around it. */
static int cfg_hexField(const char *text, uint64_t *out) {
  if (text == NULL) return 0;
  while (*text == ' ' || *text == '\t') text++;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  const char *p = text;
  uint64_t v = 0;
  for (; *p; p++) {
    int d;
    if (*p >= '0' && *p <= '9')
      d = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      d = *p - 'A' + 10;
    else
      break;
    // With one of the top four bits set, another digit would push it out of 64 bits, so the number
    // is refused instead of wrapping.
    if (v >> 60) return 0;
    v = v * 16 + (uint64_t)d;
  }
  if (p == text) return 0;
  while (*p == ' ' || *p == '\t') p++;
  if (*p) return 0;
  *out = v;
  return 1;
}

/* Comma-separated names, blanks and empty names dropped; null when there are none. */
static Vector *cfg_names(const char *text) {
  if (text == NULL) return NULL;
  Vector *names = stringcache_split(text, ", \t");
  if (vec_size(names) == 0) {
    vec_destroy(names);
    return NULL;
  }
  return names;
}

struct CfgReader {
  uint32_t line;
  CfgRegister *reg;    /* of the last CWORD */
  CfgSetting *setting; /* of the last CSETTING */
};

// Record form: address, mask, default, names. The first three must be valid hexadecimal numbers;
// the names may be missing, and the register is then not entered in gRegsByName.
static int cfg_readCword(CfgReader *rd, char *rest) {
  uint64_t address, mask, defvalue;
  if (!cfg_hexField(cfg_field(&rest, 0), &address) || !cfg_hexField(cfg_field(&rest, 0), &mask)) return 0;
  char *deffield = cfg_field(&rest, 0);
  if (!cfg_hexField(deffield, &defvalue)) return 0;
  CfgRegister *r = (CfgRegister *)mem_alloc(sizeof(CfgRegister));
  r->address = address;
  r->mask = mask;
  r->defvalue = defvalue;
  r->cr_value = defvalue;
  r->cr_settings = vec_new();
  r->cr_state = CFG_UNPROGRAMMED;
  r->cr_names = cfg_names(cfg_field(&rest, 1));
  vec_add(gRegs, r);
  hash_insert(gRegsByAddr, (const void *)(uintptr_t)address, r);
  for (uint32_t i = 0; i < vec_size(r->cr_names); i++) {
    if (gRegsByName == NULL) gRegsByName = hash_new(23, hash_string, hash_stringCompare);
    hash_insert(gRegsByName, vec_elementAt(r->cr_names, i), r);
  }
  rd->reg = r;
  // A CVALUE must not attach to a setting of the previous register, so it is refused until this
  // register has a CSETTING.
  rd->setting = NULL;
  return 1;
}

/* The "names:description" end of a CSETTING or CVALUE record: the names, with
   the trimmed description in *description, or null when either is missing. */
static Vector *cfg_namesAndDescription(char **rest, const char **description) {
  char *names = cfg_field(rest, 0);
  char *text = cfg_field(rest, 1);
  if (text == NULL) return NULL;
  Vector *nameVec = cfg_names(names);
  if (nameVec != NULL) *description = stringcache_trim(text);
  return nameVec;
}

/* Enters record under each of its names. */
static void cfg_indexNames(HashTable *h, const Vector *names, void *record) {
  for (uint32_t i = 0; i < vec_size(names); i++) hash_insert(h, vec_elementAt(names, i), record);
}

static int cfg_readCsetting(CfgReader *rd, char *rest) {
  uint64_t mask;
  // Needs an earlier CWORD. A zero mask is refused because it covers no bits and has no lowest bit
  // to align a field to.
  if (rd->reg == NULL || !cfg_hexField(cfg_field(&rest, 0), &mask) || mask == 0) return 0;
  const char *description;
  Vector *nameVec = cfg_namesAndDescription(&rest, &description);
  if (nameVec == NULL) return 0;
  CfgSetting *s = (CfgSetting *)mem_alloc(sizeof(CfgSetting));
  s->cs_names = nameVec;
  s->cs_description = description;
  s->mask = mask;
  s->cs_valuesByName = hash_new(7, hash_string, hash_stringCompare);
  s->cs_values = vec_new();
  s->cs_state = CFG_UNPROGRAMMED;
  s->cs_register = rd->reg;
  if (rd->reg->cr_settingsByName == NULL) rd->reg->cr_settingsByName = hash_new(31, hash_string, hash_stringCompare);
  cfg_indexNames(rd->reg->cr_settingsByName, nameVec, s);
  vec_add(rd->reg->cr_settings, s);
  rd->setting = s;
  return 1;
}

// The value is kept in register position, as cfg_set_setting ORs it in unshifted: choice 5 under
// mask 0x38 is written as 28 in the file.
static int cfg_readCvalue(CfgReader *rd, char *rest) {
  uint64_t value;
  if (rd->setting == NULL || !cfg_hexField(cfg_field(&rest, 0), &value)) return 0;
  const char *description;
  Vector *nameVec = cfg_namesAndDescription(&rest, &description);
  if (nameVec == NULL) return 0;
  CfgValue *v = (CfgValue *)mem_alloc(sizeof(CfgValue));
  v->cv_names = nameVec;
  v->cv_description = description;
  v->value = value;
  v->cv_setting = rd->setting;
  cfg_indexNames(rd->setting->cs_valuesByName, nameVec, v);
  vec_add(rd->setting->cs_values, v);
  return 1;
}

// Record form: setting=value pairs, then a decimal message number. The names are resolved at once,
// so a rule must come after the CSETTING and CVALUE records that it mentions.
static int cfg_readCmsg(CfgReader *rd, char *rest) {
  char *pairs = cfg_field(&rest, 0);
  char *number = cfg_field(&rest, 1);
  if (number == NULL) return 0;
  while (*number == ' ' || *number == '\t') number++;
  char *end;
  errno = 0;
  unsigned long msgno = strtoul(number, &end, 10);
  while (*end == ' ' || *end == '\t') end++;
  // strtoul accepts signs, and its result may be wider than 32 bits; both are ruled out, so the
  // cast to uint32_t keeps the number whole.
  if (end == number || *end || errno == ERANGE || msgno > 0xFFFFFFFFul || number[0] == '-' || number[0] == '+')
    return 0;
  // Splitting at "=" as well as "," gives one flat list: "WDT=ON,BOR=OFF" becomes WDT, ON, BOR,
  // OFF. Settings sit at even indexes and values at odd ones, hence the test for an odd count.
  Vector *pieces = stringcache_split(pairs, ",= \t");
  if (vec_size(pieces) % 2 != 0) {
    vec_destroy(pieces);
    return 0;
  }
  CfgCmsg *m = (CfgCmsg *)mem_alloc(sizeof(CfgCmsg));
  m->msgno = (uint32_t)msgno;
  m->settings = vec_new();
  m->values = vec_new();
  int cmsg_ok = 1;
  for (uint32_t i = 0; i + 1 < vec_size(pieces); i += 2) {
    const char *sname = (const char *)vec_elementAt(pieces, i);
    const char *vname = (const char *)vec_elementAt(pieces, i + 1);
    CfgSetting *s = cfg_lookupSetting(sname);
    if (s == NULL) {
      alert_msg(2259, cfg_filename, rd->line, sname);
      cmsg_ok = 0;
      continue;
    }
    DB_TRACEF("setting %s", sname);
    CfgValue *v = cfg_find_value(s, vname);
    if (v == NULL) {
      alert_msg(2260, cfg_filename, rd->line, vname);
      cmsg_ok = 0;
      continue;
    }
    DB_TRACEF("value %s", vname);
    vec_add(m->settings, s);
    vec_add(m->values, v);
  }
  vec_destroy(pieces);
  DB_TRACEF("msg->msgno = %u", m->msgno);
  DB_TRACEF("cmsg_ok = %u", (unsigned)cmsg_ok);
  // A rule with an unknown name is dropped whole, since without that pair it would hold too often.
  // Number 0 drops it as well. The result is still 1: the line was well formed and gets no syntax
  // error on top.
  if (cmsg_ok && m->msgno != 0) {
    vec_add(cmsg_list, m);
  } else {
    vec_destroy(m->settings);
    vec_destroy(m->values);
    free(m);
  }
  return 1;
}

// Skips blank lines and # lines. The tag must match exactly, with no blank before the colon. A
// line that is not understood gets a syntax error, and reading goes on with the next one.
static void cfg_readLine(CfgReader *rd, char *line) {
  while (*line == ' ' || *line == '\t') line++;
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  if (*line == '\0' || *line == '#') return;
  char *colon = strchr(line, ':');
  int ok = 0;
  if (colon) {
    *colon = '\0';
    char *rest = colon + 1;
    if (strcmp(line, "CWORD") == 0)
      ok = cfg_readCword(rd, rest);
    else if (strcmp(line, "CSETTING") == 0)
      ok = cfg_readCsetting(rd, rest);
    else if (strcmp(line, "CVALUE") == 0)
      ok = cfg_readCvalue(rd, rest);
    else if (strcmp(line, "CMSG") == 0)
      ok = cfg_readCmsg(rd, rest);
  }
  if (!ok) cfg_syntaxError(rd->line);
}

static void cfg_read(void) {
  gRegs = vec_new();
  gRegsByAddr = hash_new(23, NULL, NULL);
  cmsg_list = vec_new();
  FILE *fp = cfg_filename ? fopen(cfg_filename, "re") : NULL;
  if (fp == NULL) {
    // No fopen ran, so errno would otherwise hold a leftover from some earlier call.
    if (cfg_filename == NULL) errno = ENOENT;
    alert_msg(141, "configuration registers data", cfg_filename ? cfg_filename : "");
    // Counts as ready, so the missing file is reported once and not at every lookup.
    is_ready = 1;
    return;
  }
  gReading = 1;
  CfgReader rd = {0, NULL, NULL};
  char buf[CFG_LINE_MAX + 2];
  while (fgets(buf, sizeof buf, fp)) {
    rd.line++;
    cfg_readLine(&rd, buf);
  }
  fclose(fp);
  gReading = 0;
  gRegCount = vec_size(gRegs);
  gRegPos = 0;
  is_ready = 1;
}

/* Reads the file on first use; false while the database is switched off. */
static int cfg_ensure(void) {
  if (!gEnabled) return 0;
  // While cfg_read runs, the result is 0, so a lookup made from inside the reading finds nothing
  // instead of starting over.
  if (!is_ready && !gReading) cfg_read();
  return is_ready;
}

/* ---- database state --------------------------------------------------- */

void cfg_set_filename(const char *name) {
  cfg_freeAll();
  cfg_filename = name ? stringcache_add(name) : NULL;
}

void cfg_disable(void) { gEnabled = 0; }
int cfg_enabled(void) { return gEnabled; }
int cfg_is_ready(void) { return cfg_ensure(); }
void cfg_set_ignore_cmsgs(int flag) { gIgnoreCmsgs = flag; }

/* ---- registers -------------------------------------------------------- */

uint32_t cfg_num_regs(void) { return cfg_ensure() ? gRegCount : 0; }

void cfg_rewind_regs(void) {
  cfg_ensure();
  gRegPos = 0;
}

CfgRegister *cfg_next_reg(void) {
  if (!cfg_ensure() || gRegPos >= gRegCount) return NULL;
  return (CfgRegister *)vec_elementAt(gRegs, gRegPos++);
}

// The vector holds pointers, so a and b point to its slots and need two steps to reach the record.
// Addresses are compared, not subtracted, because a 64-bit difference may not fit in an int.
static int cfg_addressOrder(const void *a, const void *b) {
  const CfgRegister *ra = *(CfgRegister *const *)a;
  const CfgRegister *rb = *(CfgRegister *const *)b;
  return ra->address < rb->address ? -1 : ra->address > rb->address ? 1 : 0;
}

void cfg_sort_regs(void) {
  if (cfg_ensure()) vec_sort(gRegs, cfg_addressOrder);
}

CfgRegister *cfg_find_reg_by_name(const char *name) {
  if (name == NULL || !cfg_ensure() || gRegsByName == NULL) return NULL;
  return (CfgRegister *)hash_lookup(gRegsByName, name);
}

CfgRegister *cfg_find_reg_by_addr(uint64_t address) {
  if (!cfg_ensure()) return NULL;
  return (CfgRegister *)hash_lookup(gRegsByAddr, (const void *)(uintptr_t)address);
}

/* ---- settings and values ---------------------------------------------- */

CfgSetting *cfg_find_setting(const char *name) {
  if (name == NULL || !cfg_ensure()) return NULL;
  return cfg_lookupSetting(name);
}

// Needs no cfg_ensure, since a setting exists only once its record was read; cfg_readCmsg relies
// on that during the reading. A null setting gives null, so the result of cfg_find_setting can be
// passed straight in.
CfgValue *cfg_find_value(const CfgSetting *setting, const char *name) {
  if (setting == NULL || name == NULL) return NULL;
  return (CfgValue *)hash_lookup(setting->cs_valuesByName, name);
}

// Takes the field right-aligned and lifts it to register position, where the records are: field 5
// under mask 0x38 looks for 0x28. Of two records with the same value, the first in the file wins.
CfgValue *cfg_find_value_by_field(const CfgSetting *setting, uint64_t field) {
  if (setting == NULL) return NULL;
  uint64_t value = cfg_field_up(setting, field);
  for (uint32_t i = 0; i < vec_size(setting->cs_values); i++) {
    CfgValue *v = (CfgValue *)vec_elementAt(setting->cs_values, i);
    if (v->value == value) return v;
  }
  return NULL;
}

Vector *cfg_reg_settings(const CfgRegister *reg) { return reg ? reg->cr_settings : NULL; }
uint32_t cfg_reg_num_settings(const CfgRegister *reg) { return reg ? vec_size(reg->cr_settings) : 0; }
uint32_t cfg_setting_num_values(const CfgSetting *setting) { return setting ? vec_size(setting->cs_values) : 0; }

int cfg_parse_number(const char *text, uint64_t *out) {
  cfg_ensure();
  /* Only C notation: no blanks or signs, which strtoull would accept. */
  if (text == NULL || text[0] < '0' || text[0] > '9') return 0;
  char *end;
  errno = 0;
  // Base 0 follows C: "31", "0x1F" and "037" each give 31. Reading stops at the first character
  // that is no digit, so a suffix such as U is passed over.
  unsigned long long v = strtoull(text, &end, 0);
  if (end == text || errno == ERANGE) return 0;
  *out = v;
  return 1;
}

/* ---- warning rules ---------------------------------------------------- */

static int cfg_pairHolds(const CfgSetting *s, const CfgValue *v) {
  // A setting that was not programmed satisfies no pair, even when its default bits equal the
  // value.
  DB_TRACEF("%s == %s", cfg_get_setting_name(s), cfg_get_value_name(v));
  if (s->cs_state == CFG_NAME && s->cs_current == v) {
    DB_TRACEF("CFG_NAME match");
    return 1;
  }
  /* A literal is right-aligned; the value record is in register position. */
  if (s->cs_state == CFG_LITERAL && cfg_field_up(s, s->cs_literal) == v->value) {
    DB_TRACEF("CFG_LITERAL match");
    return 1;
  }
  return 0;
}

// Runs at the end of each successful cfg_set_setting. A rule fires when its pairs hold together,
// which may take several calls. Rules that came true while cmsgs were ignored are reported at the
// next programming after the flag is cleared.
static void cfg_do_cmsgs(void) {
  if (gIgnoreCmsgs) {
    DB_TRACEF("ignore cmsgs");
    return;
  }
  for (uint32_t i = 0; i < vec_size(cmsg_list); i++) {
    CfgCmsg *msg = (CfgCmsg *)vec_elementAt(cmsg_list, i);
    if (msg->reported) continue;
    DB_TRACEF("msg->msgno = %u", msg->msgno);
    int holds = 1;
    for (uint32_t j = 0; holds && j < vec_size(msg->settings); j++)
      holds = cfg_pairHolds((const CfgSetting *)vec_elementAt(msg->settings, j),
                            (const CfgValue *)vec_elementAt(msg->values, j));
    if (!holds) continue;
    // A programmed setting keeps its value, so the rule would hold again at every later call.
    msg->reported = 1;
    /* The rule's number comes from the data file; should its text hold
    ** placeholders, they read empty texts instead of whatever lies on the stack. */
    if (zeldebug_flags & ZDB_TRACE)
      zeldebug_alertf(alert_vreportOnce, __FILE__, __LINE__, msg->msgno, "", "", "", "", "", "", "", "");
    else
      alert_msgOnce(msg->msgno, "", "", "", "", "", "", "", "");
  }
}

/* ---- programming ------------------------------------------------------ */

static const char *cfg_showProgramming(uint32_t kind, const CfgValue *value, uint64_t literal) {
  if (kind == CFG_NAME) return cfg_get_value_name(value);
  return stringcache_printf("0x%lX", (unsigned long)literal);
}

// Programs a setting once. The first call writes the bits; a later one with the same kind and
// value succeeds without writing, and a different one reports 1389 and returns 0, keeping the
// first.
int cfg_set_setting(CfgSetting *setting, uint32_t kind, CfgValue *value, uint64_t literal) {
  DB_ASSERT(setting != NULL);
  DB_ASSERT(kind == CFG_LITERAL || (kind == CFG_NAME && value != NULL && value->cv_setting == setting));
  if (setting == NULL || (kind != CFG_NAME && kind != CFG_LITERAL) || (kind == CFG_NAME && value == NULL)) return 0;
  CfgRegister *reg = setting->cs_register;
  unsigned t = cfg_shift(setting);
  /* A literal keeps to its own field, so that it never changes another setting's bits. */
  if (kind == CFG_LITERAL) literal &= setting->mask >> t;
  if (setting->cs_state != CFG_UNPROGRAMMED) {
    // The kind counts too: literal 5 differs from a named value that stands for 5. That is why
    // cfg_set_by_names and cfg_set_reg_value look for a matching record before they fall back to a
    // literal.
    int same = setting->cs_state == kind &&
               (kind == CFG_NAME ? setting->cs_current == value : setting->cs_literal == literal);
    if (!same) {
      const char *oldText = cfg_showProgramming(setting->cs_state, setting->cs_current, setting->cs_literal);
      const char *newText = cfg_showProgramming(kind, value, literal);
      alert_msg(1389, "setting", cfg_get_setting_name(setting), newText, oldText);
      return 0;
    }
  } else {
    // Clear, then set: cr_value 0x3F with mask 0x38 falls to 0x07, and value 0x28, or literal 5
    // shifted by 3, makes it 0x2F. Without the clearing, default bits would show through.
    reg->cr_value &= ~setting->mask;
    reg->cr_value |= kind == CFG_NAME ? value->value : literal << t;
    setting->cs_state = kind;
    setting->cs_current = kind == CFG_NAME ? value : NULL;
    setting->cs_literal = kind == CFG_LITERAL ? literal : 0;
    if (reg->cr_state == CFG_UNPROGRAMMED) reg->cr_state = CFG_NAME;
  }
  cfg_do_cmsgs();
  return 1;
}

int cfg_set_setting_by_name(CfgSetting *setting, const char *name) {
  CfgValue *v = cfg_find_value(setting, name);
  if (v == NULL) return 0;
  return cfg_set_setting(setting, CFG_NAME, v, 0);
}

int cfg_set_setting_literal(CfgSetting *setting, uint64_t number) {
  return cfg_set_setting(setting, CFG_LITERAL, NULL, number);
}

int cfg_set_reg_value(CfgRegister *reg, uint64_t number) {
  DB_ASSERT(reg != NULL);
  if (reg == NULL) return 0;
  if (number & ~reg->mask) {
    alert_msg(1388, cfg_regLabel(reg), (unsigned long)number, (unsigned long)reg->mask);
    number &= reg->mask;
  }
  // With no settings there is no cfg_set_setting to notice a second, different value, so the
  // register compares for itself.
  if (reg->cr_state != CFG_UNPROGRAMMED && vec_size(reg->cr_settings) == 0 && reg->cr_value != number) {
    alert_msg(1389, "register", cfg_regLabel(reg), stringcache_printf("0x%lX", (unsigned long)number),
              stringcache_printf("0x%lX", (unsigned long)reg->cr_value));
    return 0;
  }
  reg->cr_value = number;
  reg->cr_state = CFG_LITERAL;
  for (uint32_t i = 0; i < vec_size(reg->cr_settings); i++) {
    CfgSetting *s = (CfgSetting *)vec_elementAt(reg->cr_settings, i);
    uint64_t field = number & s->mask;
    CfgValue *match = NULL;
    for (uint32_t j = 0; match == NULL && j < vec_size(s->cs_values); j++) {
      CfgValue *v = (CfgValue *)vec_elementAt(s->cs_values, j);
      if (v->value == field) match = v;
    }
    // A field with a record is programmed by name. One without becomes a literal with warning
    // 1386, unless it equals the default and is left alone. With mask 0x30, default 0x30 and no
    // record for 0x20, number 0x2B gives field 0x20 and literal 2.
    if (match) {
      cfg_set_setting(s, CFG_NAME, match, 0);
    } else if (field != (reg->defvalue & s->mask)) {
      alert_msg(1386, cfg_get_setting_name(s), cfg_regLabel(reg));
      cfg_set_setting(s, CFG_LITERAL, NULL, cfg_field_down(s, field));
    }
  }
  return 1;
}

int cfg_set_reg_string(CfgRegister *reg, const char *text) {
  cfg_ensure();
  DB_ASSERT(reg != NULL && text != NULL);
  if (reg == NULL || text == NULL) return 0;
  uint64_t number;
  if (!cfg_parse_number(text, &number)) {
    alert_msgOnce(1363, cfg_regLabel(reg), text);
    return 0;
  }
  return cfg_set_reg_value(reg, number);
}

// Null means that the name or the text was not understood; a conflict refused by cfg_set_setting
// still returns the setting. Names are tried before numbers, so a value whose name is made of
// digits is found by name.
CfgSetting *cfg_set_by_names(const char *name, const char *text) {
  DB_ASSERT(name != NULL && text != NULL);
  if (name == NULL || text == NULL) return NULL;
  CfgSetting *s = cfg_find_setting(name);
  if (s == NULL) {
    alert_msgOnce(1363, name, text);
    return NULL;
  }
  // Stored before the value is checked, so that messages 1386, 1388 and 1389 below use this
  // spelling.
  s->cs_chosen = stringcache_add(name);
  CfgValue *v = cfg_find_value(s, text);
  if (v) {
    v->cv_chosen = stringcache_add(text);
    cfg_set_setting(s, CFG_NAME, v, 0);
    return s;
  }
  uint64_t number;
  if (!cfg_parse_number(text, &number)) {
    alert_msgOnce(1363, name, text);
    return NULL;
  }
  // The number is right-aligned: mask 0x38 leaves room for 0 to 7, so 9 is reported and cut to 1.
  uint64_t fieldMask = s->mask >> cfg_shift(s);
  if (number & ~fieldMask) {
    alert_msg(1388, cfg_get_setting_name(s), (unsigned long)number, (unsigned long)fieldMask);
    number &= fieldMask;
  }
  // A number with a record is programmed by name, so writing 5 and later the name of the record
  // for 5 agree instead of colliding.
  v = cfg_find_value_by_field(s, number);
  if (v)
    cfg_set_setting(s, CFG_NAME, v, 0);
  else if (cfg_set_setting(s, CFG_LITERAL, NULL, number))
    alert_msg(1386, cfg_get_setting_name(s), cfg_regLabel(s->cs_register));
  return s;
}

/* ---- #pragma config --------------------------------------------------- */

/* Each token cut at every "=": the non-empty pieces and each "=" in order. */
static Vector *lex_pragma_config(Vector *tokens) {
  // "WDT=OFF" becomes "WDT", "=", "OFF", whether or not the caller's tokens were split there
  // already. "==" yields two "=" pieces, which cfg_parse_pragma then reports.
  Vector *out = vec_new();
  for (uint32_t i = 0; i < vec_size(tokens); i++) {
    const char *tok = (const char *)vec_elementAt(tokens, i);
    if (tok == NULL) continue;
    DB_TRACEF("old tok: %s", tok);
    const char *p = tok;
    for (;;) {
      const char *eq = strchr(p, '=');
      size_t len = eq ? (size_t)(eq - p) : strlen(p);
      if (len > 0) {
        const char *piece = stringcache_prefix(p, (uint32_t)len);
        DB_TRACEF("  new tok: %s", piece);
        vec_add(out, piece);
      }
      if (eq == NULL) break;
      DB_TRACEF("  new tok: =");
      vec_add(out, stringcache_add("="));
      p = eq + 1;
    }
  }
  return out;
}

enum { PRAGMA_NAME, PRAGMA_EQUALS, PRAGMA_VALUE };

// Hands a pair to cb as soon as its value is read, so earlier pairs take effect even when a later
// token is wrong. An unexpected token is reported and dropped while the state stays: "WDT x = OFF"
// reports x and still delivers WDT with OFF.
void cfg_parse_pragma(Vector *tokens, CfgPragmaCallback cb) {
  DB_ASSERT(cb != NULL);
  Vector *toks = lex_pragma_config(tokens);
  int state = PRAGMA_NAME;
  const char *name = NULL;
  for (uint32_t i = 0; i < vec_size(toks); i++) {
    const char *tok = (const char *)vec_elementAt(toks, i);
    int isEquals = strcmp(tok, "=") == 0;
    DB_TRACEF("token %s", tok);
    switch (state) {
      case PRAGMA_NAME:
        if (isEquals) {
          alert_msg(1361);
        } else {
          name = tok;
          state = PRAGMA_EQUALS;
        }
        break;
      case PRAGMA_EQUALS:
        if (isEquals)
          state = PRAGMA_VALUE;
        else
          alert_msg(1361);
        break;
      default:
        if (isEquals) {
          alert_msg(1361);
        } else {
          if (cb) cb(name, tok);
          state = PRAGMA_NAME;
        }
        break;
    }
  }
  if (state != PRAGMA_NAME) alert_msg(1361);
  vec_destroy(toks);
}
