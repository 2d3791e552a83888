// Device description files: finding, reading and checking them.
#include "chipinfo.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "matrix.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

ChipinfoNumberHook chipinfo_numberHook;
ChipinfoRangeHook chipinfo_rangeHook;
const char *gChipinfoFile;
uint32_t gChipinfoLine;

/* The file chipinfo_load decided to read (for chip_load's message), and the
** key and line pairs already warned about as unknown. */
static const char *gChipinfoSearched;
static Matrix *gChipinfoUnknown;
/* The record being read and the name of a tail candidate, held here so that a
** report ending the run leaves them reachable. */
static ChipInfo *gChipinfoReading;
static char *gChipinfoTail;

/* A line is read in at most this many characters; a longer one reads as several. */
enum { CHIPINFO_LINE_MAX = 3071 };

enum { KEY_TEXT, KEY_NUMBER, KEY_RANGE };

struct KnownKey {
  const char *name;
  uint8_t kind;
  uint8_t index;   /* number or range index */
};

static const KnownKey knownKeys[] = {
  {"SFRFILE", KEY_TEXT, 0}, {"MODULE", KEY_TEXT, 0}, {"JARS", KEY_TEXT, 0}, {"MANUFACTURER", KEY_TEXT, 0},
  {"COMPILER", KEY_TEXT, 0}, {"DEBUGGER", KEY_TEXT, 0}, {"DEFAULTMEM", KEY_TEXT, 0},
  {"DEFAULTREG", KEY_TEXT, 0}, {"ARCHCLASS", KEY_TEXT, 0}, {"MAKE", KEY_TEXT, 0}, {"ALIAS", KEY_TEXT, 0},
  {"PROCID", KEY_TEXT, 0}, {"START", KEY_TEXT, 0}, {"LIB", KEY_TEXT, 0}, {"ERRATA", KEY_TEXT, 0},
  {"FAMILY", KEY_TEXT, 0}, {"FLASH_EW", KEY_TEXT, 0}, {"PLIB", KEY_TEXT, 0}, {"IVTBASE", KEY_TEXT, 0},
  {"INTSTAT", KEY_TEXT, 0}, {"INTSRC", KEY_TEXT, 0}, {"IVTENABLE", KEY_TEXT, 0}, {"SFR", KEY_TEXT, 0},
  {"SFRFLD", KEY_TEXT, 0}, {"PROGMEM", KEY_TEXT, 0}, {"FLASHTYPE", KEY_TEXT, 0}, {"OSCHOW", KEY_TEXT, 0},
  {"EEPROMINT", KEY_TEXT, 0},
  {"RAMSIZE", KEY_NUMBER, CHIPNUM_RAMSIZE}, {"ROMSIZE", KEY_NUMBER, CHIPNUM_ROMSIZE},
  {"BANKS", KEY_NUMBER, CHIPNUM_BANKS}, {"DATABANK", KEY_NUMBER, CHIPNUM_DATABANK},
  {"SPAREBIT", KEY_NUMBER, CHIPNUM_SPAREBIT}, {"OSCCAL", KEY_NUMBER, CHIPNUM_OSCCAL},
  {"OSCCON", KEY_NUMBER, CHIPNUM_OSCCON}, {"FLASH_READ", KEY_NUMBER, CHIPNUM_FLASH_READ},
  {"FLASH_WRITE", KEY_NUMBER, CHIPNUM_FLASH_WRITE}, {"FLASH_ERASE", KEY_NUMBER, CHIPNUM_FLASH_ERASE},
  {"STACKDEPTH", KEY_NUMBER, CHIPNUM_STACKDEPTH}, {"PAGESIZE", KEY_NUMBER, CHIPNUM_PAGESIZE},
  {"BANKSIZE", KEY_NUMBER, CHIPNUM_BANKSIZE}, {"LINEARBASE", KEY_NUMBER, CHIPNUM_LINEARBASE},
  {"PCBITS", KEY_NUMBER, CHIPNUM_PCBITS}, {"EEADRBITS", KEY_NUMBER, CHIPNUM_EEADRBITS},
  {"BANKSELBITS", KEY_NUMBER, CHIPNUM_BANKSELBITS}, {"BSRBITS", KEY_NUMBER, CHIPNUM_BSRBITS},
  {"RAMBANK", KEY_RANGE, CHIPRANGE_RAMBANK}, {"COMMON", KEY_RANGE, CHIPRANGE_COMMON},
  {"PYLON1RAM", KEY_RANGE, CHIPRANGE_PYLON1RAM}, {"PYLON1ROM", KEY_RANGE, CHIPRANGE_PYLON1ROM},
  {"PYLON2RAM", KEY_RANGE, CHIPRANGE_PYLON2RAM}, {"PYLON2ROM", KEY_RANGE, CHIPRANGE_PYLON2ROM},
  {"PYLON3RAM", KEY_RANGE, CHIPRANGE_PYLON3RAM}, {"PYLON3ROM", KEY_RANGE, CHIPRANGE_PYLON3ROM},
  {"FROSTLINEROM", KEY_RANGE, CHIPRANGE_FROSTLINEROM}, {"FROSTLINERAM", KEY_RANGE, CHIPRANGE_FROSTLINERAM},
  {"FLASHDATA", KEY_RANGE, CHIPRANGE_FLASHDATA}, {"VOLSFRS", KEY_RANGE, CHIPRANGE_VOLSFRS},
  {"EEPROM", KEY_RANGE, CHIPRANGE_EEPROM}, {"CONFIG", KEY_RANGE, CHIPRANGE_CONFIG},
  {"IDLOC", KEY_RANGE, CHIPRANGE_IDLOC}, {"GPRBANKS", KEY_RANGE, CHIPRANGE_GPRBANKS},
  {"SFRBANKS", KEY_RANGE, CHIPRANGE_SFRBANKS}, {"EXTMEM", KEY_RANGE, CHIPRANGE_EXTMEM},
  {"CFGMEM", KEY_RANGE, CHIPRANGE_CFGMEM}, {"USERIDMEM", KEY_RANGE, CHIPRANGE_USERIDMEM},
  {"DEVIDMEM", KEY_RANGE, CHIPRANGE_DEVIDMEM}, {"SFRCOMMON", KEY_RANGE, CHIPRANGE_SFRCOMMON},
};
enum { KNOWN_KEY_COUNT = (int)(sizeof knownKeys / sizeof knownKeys[0]) };
static_assert(KNOWN_KEY_COUNT == 68, "the known-key table has 68 keys");

static const ChipArch archTable[] = {
  {ARCH_NYX12, "NYX12"},     {ARCH_NYX12E, "NYX12E"}, {ARCH_NYX12IE, "NYX12IE"}, {ARCH_NYX14, "NYX14"},
  {ARCH_NYX14E, "NYX14E"},   {ARCH_NYX14EX, "NYX14EX"}, {ARCH_NYX18, "NYX18"},   {ARCH_NYX18X, "NYX18X"},
  {ARCH_NYX18V, "NYX18V"},   {ARCH_NYX18XV, "NYX18XV"}, {ARCH_ANY, "ANY"},
};

/* ---- Small helpers ---- */

void chipinfo_fatal(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  alert_vfatal(number, ap);
}

static const char *curFile(void) { return gChipinfoFile ? gChipinfoFile : ""; }

void chipinfo_fail(const ChipInfo *ci, const char *text) {
  if (ci != nullptr && ci->c_name != nullptr) text = stringcache_printf("%s for chip %s", text, ci->c_name);
  chipinfo_fatal(919, text, curFile(), (int)gChipinfoLine);
}

static char *copyText(const char *s) {
  size_t n = strlen(s);
  char *p = (char *)mem_alloc(mem_addSize(n, 1));
  memcpy(p, s, n);
  return p;
}

/* The table's names are in capitals; the first letters are compared before
** the whole names, so that a key line is not held against most of the
** table (every program that selects a device reads hundreds of lines). */
static const KnownKey *findKnownKey(const char *name) {
  int first = toupper((unsigned char)name[0]);
  for (int i = 0; i < KNOWN_KEY_COUNT; i++)
    if (knownKeys[i].name[0] == first && strcasecmp(knownKeys[i].name, name) == 0) return &knownKeys[i];
  return nullptr;
}

static const ChipArch *findArch(const char *name) {
  for (const ChipArch &a : archTable)
    if (strcasecmp(a.name, name) == 0) return &a;
  return nullptr;
}

/* Next token of *pos after any run of delimiters; the token is cut in place. */
static char *nextToken(char **pos, const char *delims) {
  char *p = *pos;
  if (p == nullptr) return nullptr;
  p += strspn(p, delims);
  if (*p == '\0') {
    *pos = p;
    return nullptr;
  }
  char *end = p + strcspn(p, delims);
  if (*end != '\0') *end++ = '\0';
  *pos = end;
  return p;
}

/* One hexadecimal number filling the whole text, with an optional 0x prefix. */
static int parseHex(const char *s, uint64_t limit, uint64_t *out) {
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && isxdigit((unsigned char)s[2])) s += 2;
  if (!isxdigit((unsigned char)*s)) return 0;
  uint64_t v = 0;
  for (; *s; s++) {
    int c = (unsigned char)*s;
    if (!isxdigit(c)) return 0;
    uint64_t d = (uint64_t)(isdigit(c) ? c - '0' : tolower(c) - 'a' + 10);
    if (v > (limit - d) / 16) return 0;
    v = v * 16 + d;
  }
  *out = v;
  return 1;
}

/* The first token of a number value, read as one hexadecimal number. */
static int parseNumberValue(const char *value, uint64_t *out) {
  size_t skip = strspn(value, "= \t\n,");
  size_t n = strcspn(value + skip, "= \t\n,");
  char token[CHIPINFO_LINE_MAX + 1];
  if (n == 0 || n > CHIPINFO_LINE_MAX) return 0;
  memcpy(token, value + skip, n);
  token[n] = '\0';
  return parseHex(token, UINT64_MAX, out);
}

/* The pairs of a range value; each is passed to fn (when given).  0 when a token is not a
** hexadecimal address, a pair is incomplete or its low is above its high. */
static int forEachRange(const char *value, ChipInfo *ci, uint32_t index,
                        void (*fn)(ChipInfo *, uint32_t, uint32_t, uint32_t)) {
  char *copy = copyText(value);
  char *pos = copy;
  int ok = 1;
  for (char *t; ok && (t = nextToken(&pos, "= \t\n,-")) != nullptr;) {
    uint64_t lo, hi;
    char *u = nextToken(&pos, "= \t\n,-");
    if (u == nullptr || !parseHex(t, 0xFFFFFFFFu, &lo) || !parseHex(u, 0xFFFFFFFFu, &hi) || lo > hi) {
      ok = 0;
      break;
    }
    if (fn != nullptr) fn(ci, index, (uint32_t)lo, (uint32_t)hi);
  }
  free(copy);
  return ok;
}

int chipinfo_isSafeName(const char *name) {
  if (name == nullptr) return 0;
  for (const char *p = name; *p; p++)
    if (!isalnum((unsigned char)*p) && *p != '_' && *p != '+' && *p != '-') return 0;
  return 1;
}

/* ---- Key tables ---- */

static uint32_t keyHash(const void *key) {
  uint32_t h = 0;
  for (const char *p = (const char *)key; *p; p++) h = h * 16 + (uint32_t)tolower((unsigned char)*p);
  return h;
}

static int keyCompare(const void *a, const void *b) { return strcasecmp((const char *)a, (const char *)b); }

static HashTable *newKeyTable(void) { return hash_new(13, keyHash, keyCompare); }

static int freeKeyEntry(void *ctx, void *key, void *value) {
  Vector *v = (Vector *)value;
  for (uint32_t i = 0; i < vec_size(v); i++) free(vec_elementAt(v, i));
  vec_destroy(v);
  free(key);
  return 0;
}

static void emptyKeyTable(HashTable *t) {
  if (t == nullptr) return;
  hash_walk(t, nullptr, freeKeyEntry);
  hash_clear(t);
}

/* Adds one line's value (none: the key only) to a key table. */
static void storeKey(HashTable *t, const char *key, const char *value) {
  Vector *v = (Vector *)hash_lookup(t, key);
  if (v == nullptr) {
    v = vec_new();
    hash_insert(t, copyText(key), v);
  }
  if (value != nullptr) vec_add(v, copyText(value));
}

Vector *chip_globalKeyValues(const ChipInfo *ci, const char *key) {
  if (ci == nullptr || ci->c_globals == nullptr || key == nullptr) return nullptr;
  return (Vector *)hash_lookup(ci->c_globals, key);
}

Vector *chip_keyValues(const ChipInfo *ci, const char *key) {
  if (ci == nullptr || key == nullptr) return nullptr;
  Vector *v = ci->c_keys ? (Vector *)hash_lookup(ci->c_keys, key) : nullptr;
  return v ? v : chip_globalKeyValues(ci, key);
}

const char *chip_keyValue(const ChipInfo *ci, const char *key) {
  Vector *v = chip_keyValues(ci, key);
  return vec_size(v) > 0 ? (const char *)vec_elementAt(v, 0) : nullptr;
}

/* ---- Decoding ---- */

static void storeRange(ChipInfo *ci, uint32_t index, uint32_t lo, uint32_t hi) {
  chip_setRangeKey(ci, index, lo, hi);
  if (chipinfo_rangeHook) chipinfo_rangeHook(ci, index, lo, hi);
}

/* Checks a known key's value as it is read, so a bad one names its own line. */
static void checkValue(const KnownKey *k, const char *value) {
  uint64_t n;
  if (k->kind == KEY_NUMBER && !parseNumberValue(value, &n))
    chipinfo_fatal(1021, k->name, curFile(), (int)gChipinfoLine);
  if (k->kind == KEY_RANGE && !forEachRange(value, nullptr, 0, nullptr))
    chipinfo_fatal(1022, k->name, curFile(), (int)gChipinfoLine);
}

static void decodeValue(ChipInfo *ci, const KnownKey *k, const char *value) {
  if (k->kind == KEY_NUMBER) {
    uint64_t n = 0;
    if (!parseNumberValue(value, &n)) chipinfo_fatal(1021, k->name, curFile(), (int)gChipinfoLine);
    if (n > chip_numberLimit(ci, k->index))
      chipinfo_fail(ci, stringcache_printf("%s value %llX out of range", k->name, (unsigned long long)n));
    chip_setNumberKey(ci, k->index, n);
    if (chipinfo_numberHook) chipinfo_numberHook(ci, k->index, n);
  } else if (k->kind == KEY_RANGE) {
    if (!forEachRange(value, ci, k->index, storeRange))
      chipinfo_fatal(1022, k->name, curFile(), (int)gChipinfoLine);
  }
}

static int decodeEntry(void *ctx, void *key, void *value) {
  ChipInfo *ci = (ChipInfo *)ctx;
  const KnownKey *k = findKnownKey((const char *)key);
  Vector *v = (Vector *)value;
  if (k == nullptr || k->kind == KEY_TEXT) return 0;
  for (uint32_t i = 0; i < vec_size(v); i++) decodeValue(ci, k, (const char *)vec_elementAt(v, i));
  return 0;
}

/* The device's decoded fields: the global values first, then the section's, so a
** section's number replaces a global one and global ranges come first. */
static void buildDevice(ChipInfo *ci) {
  chip_clearDecoded(ci);
  hash_walk(ci->c_globals, ci, decodeEntry);
  hash_walk(ci->c_keys, ci, decodeEntry);
}

/* ---- Reading ---- */

struct ChipReader {
  FILE *fp;
  char *text;                          /* the current line after its leading blanks */
  char buf[CHIPINFO_LINE_MAX + 1];
};

/* Next line that is neither empty nor a comment; 0 at the end of the file. */
static int readLine(ChipReader *r) {
  while (fgets(r->buf, sizeof r->buf, r->fp) != nullptr) {
    gChipinfoLine++;
    size_t n = strlen(r->buf);
    /* Line ends belong to no token, whichever part of the file is read. */
    while (n > 0 && (r->buf[n - 1] == '\n' || r->buf[n - 1] == '\r')) r->buf[--n] = '\0';
    char *p = r->buf + strspn(r->buf, " \t\n\v\f\r");
    if (*p == '\0' || *p == '#') continue;
    r->text = p;
    return 1;
  }
  return 0;
}

static int isHeader(const ChipReader *r) { return r->text[0] == '['; }

/* The name of a section header; an empty one is a syntax error. */
static char *headerName(ChipReader *r) {
  char *name = r->text + 1;
  name[strcspn(name, "[]")] = '\0';
  if (*name == '\0') chipinfo_fatal(1024, curFile(), (int)gChipinfoLine);
  return name;
}

static const ChipArch *archLine(const char *value, int *seen) {
  if (value == nullptr) chipinfo_fatal(1024, curFile(), (int)gChipinfoLine);
  const ChipArch *a = findArch(value);
  if (a == nullptr) chipinfo_fatal(1025, curFile(), (int)gChipinfoLine);
  if (*seen) alert_msg(816, curFile(), (int)gChipinfoLine);
  *seen = 1;
  return a;
}

/* A key line other than ARCH: unknown keys are warned about once per key and line and
** dropped; known ones are checked and kept. */
static void keyLine(HashTable *t, const char *key, const char *value) {
  const KnownKey *k = findKnownKey(key);
  if (k == nullptr) {
    if (gChipinfoUnknown == nullptr) gChipinfoUnknown = matrix_new(2);
    const char *ikey = stringcache_add(key);
    const uint64_t at[2] = {(uint64_t)(uintptr_t)ikey, gChipinfoLine};
    if (matrix_get(gChipinfoUnknown, 2, at) == 0) {
      matrix_set(gChipinfoUnknown, 1, 2, at);
      alert_assertMsg(1020, key, curFile(), (int)gChipinfoLine);
    }
    return;
  }
  if (value != nullptr) checkValue(k, value);
  storeKey(t, key, value);
}

struct ReadState {
  ChipReader r;
  ChipInfo *ci;
  const ChipArch *globalArch;
  int have;          /* r.text holds a section header not yet handled */
};

/* Reads the next line of the current section; 0 at the end of the file or at
** the next section header, which is then kept for the caller (have). */
static int sectionLine(ReadState *s) {
  if (!readLine(&s->r)) return 0;
  if (isHeader(&s->r)) {
    s->have = 1;
    return 0;
  }
  return 1;
}

static void readGlobals(ReadState *s) {
  int seen = 0;
  s->have = 0;
  while (sectionLine(s)) {
    char *pos = s->r.text;
    char *key = nextToken(&pos, "=: \t");
    char *value = nextToken(&pos, ":= \t\n");
    if (key == nullptr) continue;
    if (strcasecmp(key, "ARCH") == 0)
      s->globalArch = archLine(value, &seen);
    else
      keyLine(s->ci->c_globals, key, value);
  }
}

/* The lines of the section whose header was just read, up to the next header or the end. */
static void readSection(ReadState *s, const char *name) {
  ChipInfo *ci = s->ci;
  int seen = 0;
  free(ci->c_name);
  ci->c_name = copyText(name);
  ci->c_alias = nullptr;
  ci->c_make = nullptr;
  ci->c_arch = s->globalArch;
  s->have = 0;
  while (sectionLine(s)) {
    char *pos = s->r.text;
    char *key = nextToken(&pos, "= \t\n");
    char *value = nextToken(&pos, ":= \t\n");
    if (key == nullptr) continue;
    if (strcasecmp(key, "ARCH") == 0) {
      ci->c_arch = archLine(value, &seen);
    } else if (strcasecmp(key, "ALIAS") == 0) {
      if (value != nullptr) ci->c_alias = stringcache_add(value);
    } else {
      if (strcasecmp(key, "MAKE") == 0 && value != nullptr) ci->c_make = stringcache_add(value);
      keyLine(ci->c_keys, key, value);
    }
  }
  if (ci->c_arch == nullptr) chipinfo_fatal(1026, curFile(), (int)gChipinfoLine);
  buildDevice(ci);
  nyx1x_chip_post(ci);
}

static void skipSection(ReadState *s) {
  s->have = 0;
  while (sectionLine(s)) continue;
}

/* Opens the file and makes the record; fatal when there is no file, it cannot be
** opened or it is empty. */
static ChipInfo *openFile(ReadState *s, const char *path) {
  if (path == nullptr) chipinfo_fatal(2043);
  gChipinfoFile = stringcache_add(path);
  gChipinfoLine = 0;
  s->r.fp = fopen(path, "re");
  if (s->r.fp == nullptr) chipinfo_fatal(141, "chip info", path);
  int c = fgetc(s->r.fp);
  if (c == EOF) chipinfo_fatal(920);
  ungetc(c, s->r.fp);
  ChipInfo *ci = (ChipInfo *)mem_alloc(sizeof(ChipInfo));
  ci->c_file = gChipinfoFile;
  ci->c_globals = newKeyTable();
  ci->c_keys = newKeyTable();
  s->ci = ci;
  s->globalArch = nullptr;
  gChipinfoReading = ci;
  return ci;
}

/* Selects one section: an empty name takes the first, an exact match wins at once,
** and a name that is the tail of exactly one section name selects that section. */
static ChipInfo *selectDevice(ReadState *s, const char *wanted) {
  size_t wlen = strlen(wanted);
  uint32_t tails = 0;
  long tailPos = 0;
  uint32_t tailLine = 0;
  free(gChipinfoTail);
  gChipinfoTail = nullptr;
  readGlobals(s);
  while (s->have) {
    char *name = headerName(&s->r);
    size_t nlen = strlen(name);
    if (wlen == 0 || strcasecmp(wanted, name) == 0) {
      readSection(s, name);
      return s->ci;
    }
    if (wlen < nlen && strcasecmp(wanted, name + nlen - wlen) == 0 && ++tails == 1) {
      gChipinfoTail = copyText(name);
      tailPos = ftell(s->r.fp);
      tailLine = gChipinfoLine;
    }
    skipSection(s);
  }
  if (tails == 1 && fseek(s->r.fp, tailPos, SEEK_SET) == 0) {
    gChipinfoLine = tailLine;
    readSection(s, gChipinfoTail);
    return s->ci;
  }
  return nullptr;
}

ChipInfo *chipinfo_read(const char *path, const char *name, void *user, ChipinfoCallback callback) {
  if (name == nullptr && callback == nullptr) return nullptr;
  ReadState s;
  memset(&s, 0, sizeof s);
  ChipInfo *ci = openFile(&s, path);
  if (callback == nullptr) {
    ChipInfo *found = selectDevice(&s, name);
    fclose(s.r.fp);
    gChipinfoReading = nullptr;
    if (found == nullptr) chip_free(ci);
    return found;
  }
  readGlobals(&s);
  while (s.have) {
    char *sect = headerName(&s.r);
    chip_clearDecoded(ci);
    readSection(&s, sect);
    if (callback(user, ci) != 0) break;
    emptyKeyTable(ci->c_keys);
  }
  fclose(s.r.fp);
  gChipinfoReading = nullptr;
  chip_free(ci);
  return nullptr;
}

ChipInfo *chipinfo_readChip(const char *path, const char *name) {
  if (name == nullptr) return nullptr;
  return chipinfo_read(path, name, nullptr, nullptr);
}

static int compareNames(const void *a, const void *b) {
  return strcmp(*(const char *const *)a, *(const char *const *)b);
}

/* Interned paths of the description files of a directory, sorted by name. */
static Vector *descriptionFiles(const char *dir) {
  Vector *names = vec_new();
  DIR *d = opendir(dir);
  if (d == nullptr) return names;
  for (struct dirent *e; (e = readdir(d)) != nullptr;) {
    size_t n = strlen(e->d_name);
    if (n < 3 || strcasecmp(e->d_name + n - 3, "ini") != 0) continue;
    const char *path = stringcache_printf("%s/%s", dir, e->d_name);
    if (!osdep_isDir(path)) vec_add(names, stringcache_add(e->d_name));
  }
  closedir(d);
  vec_sort(names, compareNames);
  for (uint32_t i = 0; i < vec_size(names); i++)
    vec_setAt(names, stringcache_printf("%s/%s", dir, (const char *)vec_elementAt(names, i)), i);
  return names;
}

void chipinfo_forEach(const char *path, void *user, ChipinfoCallback callback) {
  if (path == nullptr) return;
  if (!osdep_isDir(path)) {
    chipinfo_read(path, "", user, callback);
    return;
  }
  Vector *files = descriptionFiles(path);
  for (uint32_t i = 0; i < vec_size(files); i++)
    chipinfo_read((const char *)vec_elementAt(files, i), "", user, callback);
  vec_destroy(files);
}

/* "%s.ini" of the lower-cased name. */
static const char *iniName(const char *name) { return stringcache_printf("%s.ini", stringcache_lower(name)); }

ChipInfo *chipinfo_load(const char *path, const char *name) {
  gChipinfoSearched = nullptr;
  if (name == nullptr || !chipinfo_isSafeName(name)) return nullptr;
  if (name[0] == '\0') {
    /* The first device of a file, or a check of the first device of every file. */
    if (path == nullptr || !osdep_fileExists(path)) path = reg_instdir(REG_DAT);
    if (path != nullptr && osdep_isDir(path)) {
      Vector *files = descriptionFiles(path);
      for (uint32_t i = 0; i < vec_size(files); i++) chip_free(chipinfo_readChip((const char *)vec_elementAt(files, i), ""));
      vec_destroy(files);
      gChipinfoSearched = path;
      return nullptr;
    }
    gChipinfoSearched = path;
    return chipinfo_readChip(path, "");
  }
  if (path == nullptr || !osdep_fileExists(path)) {
    const char *ini = chip_iniPath(name);
    path = ini ? stringcache_dirname(ini) : nullptr;
  }
  const char *file = path;
  if (path != nullptr && osdep_isDir(path)) {
    const char *own = stringcache_printf("%s/%s", path, iniName(name));
    file = osdep_fileExists(own) ? own : chip_iniPath(name);
  }
  gChipinfoSearched = file;
  DB_TRACEF("chipinfo_load: reading \"%s\" for \"%s\"", file ? file : "(none)", name);
  return chipinfo_readChip(file, name);
}

ChipInfo *chip_find(const char *path, const char *name) { return chipinfo_load(path, name); }

/* The file a name would be looked up in when no file was read for it: the given
** path, else the family file of the data directory. */
static const char *familyFile(const char *path, const char *name) {
  if (path != nullptr) return path;
  const char *tail = name && strncasecmp(name, "nyx", 3) == 0 ? name + 3 : name;
  const char *file = tail && strncmp(tail, "18", 2) == 0 ? "nyxc-18.ini" : "nyxc.ini";
  const char *full = reg_mkpath(REG_DAT, file);
  return full ? full : file;
}

ChipInfo *chip_load(const char *path, const char *name) {
  ChipInfo *ci = chipinfo_load(path, name);
  if (ci == nullptr) {
    const char *file = gChipinfoSearched ? gChipinfoSearched : familyFile(path, name);
    chipinfo_fatal(922, name ? name : "", file);
  }
  return ci;
}

/* ---- Key checks ---- */

void chip_checkKeys(const ChipInfo *ci, int required, uint32_t expected, ...) {
  va_list ap;
  va_start(ap, expected);
  const char *names = nullptr;
  uint32_t keys = 0, values = 0;
  for (const char *k; (k = va_arg(ap, const char *)) != nullptr;) {
    names = names ? stringcache_printf("%s/%s", names, k) : stringcache_add(k);
    Vector *v = chip_keyValues(ci, k);
    if (v != nullptr) {
      keys++;
      values += vec_size(v);
    }
  }
  va_end(ap);
  if (names == nullptr) names = "";
  int line = (int)gChipinfoLine;
  if (required && keys == 0) chipinfo_fatal(1015, names, curFile(), line);
  if (expected == CHIP_ANY_COUNT || keys == 0 || values == expected) return;
  if (values == 0) chipinfo_fatal(1016, expected == 1 ? "" : "s", names, curFile(), line);
  if (expected == 0) chipinfo_fatal(1017, values == 1 ? "" : "s", names, curFile(), line);
  if (expected == 1 && values == 2) chipinfo_fatal(1019, names, curFile(), line);
  chipinfo_fatal(1018, names, values == 1 ? "" : "s", values, expected, curFile(), line);
}

/* ---- Record ---- */

int chip_hasArch(const ChipInfo *ci, uint32_t mask) {
  DB_ASSERT(ci != nullptr);
  return ci != nullptr && ci->c_arch != nullptr && (ci->c_arch->bits & mask) != 0;
}

const char *chipinfo_archName(uint32_t bits) {
  for (const ChipArch &a : archTable)
    if (a.bits == bits) return a.name;
  return nullptr;
}

int chip_isTestDevice(const ChipInfo *ci) {
  return ci != nullptr && ci->c_make != nullptr && strcasecmp(ci->c_make, "test") == 0;
}

void chip_free(ChipInfo *ci) {
  if (ci == nullptr) return;
  chip_clearDecoded(ci);
  emptyKeyTable(ci->c_globals);
  emptyKeyTable(ci->c_keys);
  hash_destroy(ci->c_globals);
  hash_destroy(ci->c_keys);
  free(ci->c_name);
  free(ci);
}

/* ---- Range lists of the drivers ---- */

static int rangeNumber(const char **pos, uint32_t *out) {
  const char *p = *pos;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2])) p += 2;
  if (!isxdigit((unsigned char)*p)) return 0;
  uint64_t v = 0;
  for (; isxdigit((unsigned char)*p); p++) {
    int c = (unsigned char)*p;
    v = v * 16 + (uint64_t)(isdigit(c) ? c - '0' : tolower(c) - 'a' + 10);
    if (v > 0xFFFFFFFFu) return 0;
  }
  *out = (uint32_t)v;
  *pos = p;
  return 1;
}

int parse_range_spec(const char *text, void *context, ChipRangeFunc add, ChipRangeFunc remove) {
  if (text == nullptr || *text == '\0') return 0;
  const char *p = text;
  for (;;) {
    int minus = 0;
    if (*p == '+' || *p == '-') minus = *p++ == '-';
    uint32_t lo, hi;
    if (!rangeNumber(&p, &lo) || *p++ != '-' || !rangeNumber(&p, &hi) || lo > hi) return 0;
    if (*p != '\0' && *p != ',') return 0;
    ChipRangeFunc fn = minus ? remove : add;
    if (fn != nullptr) fn(context, lo, hi);
    if (*p++ == '\0') return 1;
  }
}
