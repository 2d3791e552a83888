// archon: the librarian.  Creates and maintains libraries of object and
// intermediate-code modules (the format is utils/libfile's): adds or
// replaces modules, deletes, extracts and reorders them, and lists the
// modules with their symbols.
//
//   archon [options] key[subkeys symbol] library [modules ...]
//
// The library is read whole into memory and its directory walked once.  A
// rewrite (keys r, d, o) builds the new library in memory through libfile
// and commits it through the output helper, so the old library stays whole
// until the new one has replaced it, whatever ends the run.  The symbols of
// an added module come from utils/modsyms.
//
// Exit statuses: 0 success, 1 errors were reported, 2 a file cannot be
// opened, 4 hang-up, interrupt or terminate, 5 errors before a rewrite
// (which is then not done), 6 fatal errors.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>

#include <algorithm>

#include "alert.h"
#include "buffer.h"
#include "cmode.h"
#include "fileutils.h"
#include "freecache.h"
#include "hash.h"
#include "libfile.h"
#include "modsyms.h"
#include "osdep.h"
#include "outfile.h"
#include "passopt.h"
#include "registry.h"
#include "zeldebug.h"

/* Exit statuses. */
enum { AR_OK = 0, AR_ERRORS = 1, AR_NOFILE = 2, AR_SIGNAL = 4, AR_NOREWRITE = 5, AR_FATAL = 6 };

/* At most this many module names take part in one command. */
enum { AR_MAXNAMES = 255 };

#define AR_USAGE "Usage: archon [-w][-pwidth] key [subkeys symbol] file.lib [modules ...]"
#define AR_KEYTEXT "Keys: r(eplace), d(elete), (e)x(tract), m(odules), s(ymbols), (re)o(rder)"
#define AR_SUBKEYTEXT "Subkeys: d(defined) u(ndefined)"

struct ArState {
  /* The command. */
  int key;                 /* folded key letter */
  const char *subkeys;     /* after the key letter; "" when none */
  const char *symbol;      /* the m key's symbol, or null */
  const char *lib;
  char **names;            /* the module names, in order */
  int nameCount;
  uint8_t *found;          /* per name: it matched an entry */
  uint8_t *counts;         /* per name: not overridden by a later duplicate */
  HashTable *byName;       /* compare form of a name -> its position + 1 */
  char **keys;             /* compare form of each name (hash keys) */
  /* Settings. */
  int quiet, noWarn, baseNames, descramble;
  unsigned width;
  /* The library. */
  int icode;
  uint32_t runTime;
  Buf image;
  LibfDir dir;
  /* Error count. */
  unsigned errors;
};
static ArState gAr;

static void ar_reset(void) {
  gAr = ArState{};
  gAr.subkeys = "";
  gAr.width = 80;
  gAr.descramble = 1;
}

/* ------------------------------------------------------------- messages */

[[noreturn]] static void ar_cleanup(int status) {
  static int depth;
  if (depth++ == 0) zeldebug_packageFinish();
  fflush(stdout);
  exit(status);
}

/* alert's exit routine: only a fatal numbered message ends the run through
** it, and every such end is a fatal error of the librarian. */
void cleanExit(int status) {
  (void)status;
  ar_cleanup(AR_FATAL);
}

static void ar_passExit(int status) { ar_cleanup(status); }

[[noreturn]] static void ar_fatal(int status, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void ar_fatal(int status, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputc('\n', stderr);
  ar_cleanup(status);
}

/* A file that cannot be opened. */
[[noreturn]] static void yy_fatal_error(const char *name) { ar_fatal(AR_NOFILE, "Can't open %s", name); }

static void ar_warn(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void ar_warn(const char *fmt, ...) {
  if (gAr.quiet || gAr.noWarn) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputs(" (warning)\n", stderr);
}

static void ar_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void ar_error(const char *fmt, ...) {
  gAr.errors++;
  if (gAr.quiet) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stderr, fmt, ap);
  va_end(ap);
  fputc('\n', stderr);
}

/* The texts archon adds to its fixed ones live in the message database
** (so they are translated with the rest) but print in archon's own form,
** without their numbers.  The database keeps a text's conversions those
** of the built-in one, so it is a safe format for these arguments. */
enum { AR_MSG_UNSAFE = 2290, AR_MSG_MANYNAMES = 2291 };

static void ar_printNumbered(uint32_t number, va_list ap) {
  alert_loadDefaultMsgs();
  MessageRecord *r = alert_lookup(number);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  vfprintf(stderr, r->text, ap);
#pragma GCC diagnostic pop
  fputc('\n', stderr);
  free(r);
}

/* An error (counted) or a fatal error with a database text. */
static void ar_errorNumbered(uint32_t number, ...) {
  gAr.errors++;
  if (gAr.quiet) return;
  va_list ap;
  va_start(ap, number);
  ar_printNumbered(number, ap);
  va_end(ap);
}

[[noreturn]] static void ar_fatalNumbered(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  ar_printNumbered(number, ap);
  va_end(ap);
  ar_cleanup(AR_FATAL);
}

[[noreturn]] static void ar_badFormat(const char *file, const char *detail) {
  ar_fatal(AR_FATAL, "Bad object code format: %s: %s", file, detail);
}

[[noreturn]] static void ar_usage(void) { ar_fatal(AR_FATAL, AR_USAGE); }

/* --------------------------------------------------------- command line */

static int ar_endsWith(const char *s, const char *end) {
  size_t n = strlen(s), m = strlen(end);
  return n >= m && strcmp(s + n - m, end) == 0;
}

static int ar_long(const char *w, const char *name) { return strncasecmp(w, name, strlen(name)) == 0; }

/* One option argument (it starts with "-"). */
static void ar_option(const char *w) {
  if (strcasecmp(w, "--ver") == 0) {
    version_banner();
    ar_cleanup(AR_OK);
  }
  if (ar_long(w, "--edf=") || ar_long(w, "--emax=") || ar_long(w, "--msgdisable=")) return;
  if (ar_long(w, "--cmode=")) {
    cmode_set(w + 8);
    return;
  }
  if (ar_long(w, "--zeldebug=")) {
    zeldebug_parseOptions(w);
    return;
  }
  for (const char *c = w + (w[1] == '-' ? 2 : 1); *c != '\0'; c++) {
    switch (*c | 0x20) {
      case 'w':
        gAr.noWarn = 1;
        return;
      case 'q':
        gAr.quiet = 1;
        break;
      case 'p':
        if (c[1] < '0' || c[1] > '9') ar_usage();
        gAr.width = (unsigned)strtoul(c + 1, nullptr, 10) & 0xFFFF;
        return;
      case 'i':
        gAr.baseNames = 1;
        break;
      case 'u':
        gAr.descramble = !gAr.descramble;
        break;
      default:
        ar_usage();
    }
  }
}

/* The form in which a module name is compared: folded to lower case. */
static char *ar_compareForm(const char *name) { return osdep_strlwr(mem_strcat(name, "")); }

/* The module name a listed name stands for: its last path component with
** -i. */
static const char *ar_moduleName(const char *listed) { return gAr.baseNames ? osdep_basename(listed) : listed; }

/* The module names: each one's compare form points at its last position. */
static void ar_recordNames(char **names, int n) {
  if (n > AR_MAXNAMES) ar_fatalNumbered(AR_MSG_MANYNAMES, AR_MAXNAMES);
  gAr.names = names;
  gAr.nameCount = n;
  gAr.found = (uint8_t *)calloc((size_t)n + 1, 1);
  gAr.counts = (uint8_t *)calloc((size_t)n + 1, 1);
  gAr.keys = (char **)calloc((size_t)n + 1, sizeof(char *));
  if (gAr.found == nullptr || gAr.counts == nullptr || gAr.keys == nullptr) abort();
  gAr.byName = hash_new(64, hash_string, hash_stringCompare);
  for (int i = 0; i < n; i++) {
    gAr.keys[i] = ar_compareForm(ar_moduleName(names[i]));
    uintptr_t prev = (uintptr_t)hash_lookup(gAr.byName, gAr.keys[i]);
    if (prev != 0) {
      gAr.counts[prev - 1] = 0;
      hash_remove(gAr.byName, gAr.keys[i]);
    }
    hash_put(gAr.byName, gAr.keys[i], (void *)(uintptr_t)(i + 1));
    gAr.counts[i] = 1;
  }
}

/* The list position of the name an entry matches, or -1. */
static int ar_lookup(const char *entryName) {
  if (gAr.nameCount == 0) return -1;
  char *k = ar_compareForm(entryName);
  uintptr_t at = (uintptr_t)hash_lookup(gAr.byName, k);
  free(k);
  return (int)at - 1;
}

/* Each listed name no entry matched is an error. */
static void ar_reportMissing(void) {
  for (int i = 0; i < gAr.nameCount; i++)
    if (gAr.counts[i] && !gAr.found[i]) ar_error("no such module: %s", gAr.names[i]);
}

/* ------------------------------------------------------------ the library */

/* Reads the library whole and walks its directory; 0 when it does not
** exist.  One that exists but cannot be read is never taken for an empty
** library: the key r would replace it and lose its modules. */
static int ar_openLibrary(void) {
  FILE *fp = fopen(gAr.lib, "rb");
  if (fp == nullptr) {
    if (errno != ENOENT || gAr.key != 'r') yy_fatal_error(gAr.lib);
    return 0;
  }
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, fp)) > 0) buf_append(&gAr.image, chunk, n);
  fclose(fp);
  switch (libf_readDir((const unsigned char *)gAr.image.data, gAr.image.len, &gAr.dir)) {
    case LIBF_OK:
      return 1;
    case LIBF_EDIR:
      alert_fatal(300);
    default:
      ar_badFormat(gAr.lib, "unexpected end of file");
  }
}

static const unsigned char *ar_body(const LibfEntry *e) { return (const unsigned char *)gAr.image.data + e->bodyAt; }

/* Carries an old entry and its body over into the new library, unchanged. */
static void ar_copyEntry(const LibfEntry *e) {
  if (libf_addModule(e->name, e->timeStamp, ar_body(e), e->size, 0) != 0) alert_fatal(2170, gAr.lib);
  size_t at = e->symAt;
  for (uint32_t k = 0; k < e->symCount; k++) {
    unsigned type;
    const char *name;
    at = libf_symbolAt(&gAr.dir, at, &type, &name);
    if (libf_addSymbol(type, name) != 0) alert_fatal(2170, gAr.lib);
  }
}

/* Adds the listed module file as a new entry with the run's time stamp. */
static void ar_writeDirEntry(int pos) {
  const char *path = gAr.names[pos];
  const char *name = ar_moduleName(path);
  if (gLibf.count >= 0xFFFF) alert_fatal(2170, gAr.lib);
  int scramble = gAr.icode && !fileid_is_obj(path);
  switch (modsyms_addEntry(path, name, gAr.runTime, scramble)) {
    case MODSYMS_OK:
      break;
    case MODSYMS_EOPEN:
      yy_fatal_error(path);
    case MODSYMS_EFORMAT:
      ar_badFormat(path, gModsyms.detail);
    default:
      if (modsyms_count() >= MODSYMS_MAX) ar_fatal(AR_FATAL, "Too many symbols in %s", path);
      alert_fatal(2170, gAr.lib);
  }
  if (!gModsyms.defines) ar_warn("module %s defines no symbols", path);
}

/* Commits the new library, or nothing when an error was counted. */
static void ar_writeLibrary(void) {
  if (gAr.errors) ar_cleanup(AR_NOREWRITE);
  if (libf_writeFile(gAr.lib) != LIBF_OK) ar_fatal(AR_FATAL, "Write error on %s file", "output");
  libf_reset();
}

/* ------------------------------------------------------------------- keys */

static void ar_keyReplace(void) {
  for (uint32_t i = 0; i < gAr.dir.count; i++) {
    const LibfEntry *e = &gAr.dir.entries[i];
    int pos = ar_lookup(e->name);
    if (pos < 0) {
      ar_copyEntry(e);
    } else {
      gAr.found[pos] = 1;
      ar_writeDirEntry(pos);
    }
  }
  for (int i = 0; i < gAr.nameCount; i++)
    if (gAr.counts[i] && !gAr.found[i]) ar_writeDirEntry(i);
  ar_writeLibrary();
}

static void ar_keyDelete(void) {
  if (gAr.nameCount == 0) ar_fatal(AR_FATAL, "delete what ?");
  for (uint32_t i = 0; i < gAr.dir.count; i++) {
    const LibfEntry *e = &gAr.dir.entries[i];
    int pos = ar_lookup(e->name);
    if (pos < 0) ar_copyEntry(e);
    else gAr.found[pos] = 1;
  }
  ar_reportMissing();
  ar_writeLibrary();
}

/* The named modules first, in list order, then the rest in their old
** order: one stable sort of the entries by their place. */
static void ar_keyReorder(void) {
  uint32_t n = gAr.dir.count;
  uint32_t *order = (uint32_t *)calloc(n ? n : 1, sizeof *order);
  int *place = (int *)calloc(n ? n : 1, sizeof *place);
  if (order == nullptr || place == nullptr) abort();
  for (uint32_t i = 0; i < n; i++) {
    int pos = ar_lookup(gAr.dir.entries[i].name);
    place[i] = pos < 0 ? gAr.nameCount : pos;
    order[i] = i;
  }
  std::stable_sort(order, order + n, [place](uint32_t a, uint32_t b) { return place[a] < place[b]; });
  for (uint32_t i = 0; i < n; i++) ar_copyEntry(&gAr.dir.entries[order[i]]);
  free(order);
  free(place);
  ar_writeLibrary();
}

/* Whether the selection (the list, or every module when it is empty)
** takes the entry; marks the name found. */
static int ar_selected(const LibfEntry *e) {
  if (gAr.nameCount == 0) return 1;
  int pos = ar_lookup(e->name);
  if (pos < 0) return 0;
  gAr.found[pos] = 1;
  return 1;
}

/* A module name that would write outside the working directory. */
static int ar_unsafeName(const char *name) {
  if (name[0] == '/' || name[0] == '\0') return 1;
  for (const char *p = name; *p != '\0';) {
    const char *end = strchr(p, '/');
    size_t len = end ? (size_t)(end - p) : strlen(p);
    if (len == 2 && p[0] == '.' && p[1] == '.') return 1;
    if (end == nullptr) break;
    p = end + 1;
  }
  return 0;
}

static int ar_objectName(const char *name) { return ar_endsWith(name, ".obj") || ar_endsWith(name, ".o"); }

static void ar_extractModule(const LibfEntry *e) {
  const char *slash = strrchr(e->name, '/');
  if (slash != nullptr && slash != e->name) {
    char *dir = osdep_dirname(e->name);
    int r = osdep_mkdirs(dir);
    free(dir);
    if (r != 0) yy_fatal_error(e->name);
  }
  Buf body = BUF_INIT;
  buf_append(&body, ar_body(e), e->size);
  if (gAr.icode && gAr.descramble && !ar_objectName(e->name)) {
    LibfScrambler s{};
    libf_scramble(&s, (unsigned char *)body.data, body.len);
  }
  /* A link in the way is replaced, never written through: a library's
  ** names must not reach a file elsewhere. */
  OutFile *of = outfile_openReplacing(e->name);
  if (of == nullptr) yy_fatal_error(e->name);
  int bad = body.len > 0 && fwrite(body.data, 1, body.len, of->fp) != body.len;
  buf_free(&body);
  if (bad) {
    outfile_abort(of);
    ar_fatal(AR_FATAL, "Write error on %s file", "output");
  }
  if (outfile_commit(of) != 0) ar_fatal(AR_FATAL, "Write error on %s file", "output");
}

static void ar_keyExtract(void) {
  for (uint32_t i = 0; i < gAr.dir.count; i++) {
    const LibfEntry *e = &gAr.dir.entries[i];
    if (!ar_selected(e)) continue;
    if (ar_unsafeName(e->name)) {
      ar_errorNumbered(AR_MSG_UNSAFE, e->name);
      continue;
    }
    ar_extractModule(e);
  }
  ar_reportMissing();
}

static char ar_typeLetter(unsigned type) { return type > 6 ? '?' : LIBF_TYPE_LETTERS[type]; }

/* Key m: the modules, or those defining or using the symbol. */
static void ar_keyModules(void) {
  int wantDefined = strchr(gAr.subkeys, 'd') != nullptr;
  int wantUsed = gAr.descramble;
  uint32_t lastTime = 0;
  for (uint32_t i = 0; i < gAr.dir.count; i++) {
    const LibfEntry *e = &gAr.dir.entries[i];
    if (!ar_selected(e)) continue;
    int letter = 0;
    if (gAr.symbol != nullptr) {
      size_t at = e->symAt;
      for (uint32_t k = 0; k < e->symCount; k++) {
        unsigned type;
        const char *name;
        at = libf_symbolAt(&gAr.dir, at, &type, &name);
        int same = strcmp(name, gAr.symbol) == 0 || (name[0] == '_' && strcmp(name + 1, gAr.symbol) == 0);
        if (same && (type == LIBF_DEFINED ? wantDefined : wantUsed)) letter = ar_typeLetter(type);
      }
      if (letter == 0) continue;
    }
    if (e->timeStamp != 0 && e->timeStamp != lastTime) {
      time_t t = (time_t)e->timeStamp;
      fputs(ctime(&t), stdout);
      lastTime = e->timeStamp;
    }
    printf("%16s%s\n", "", e->name);
    if (letter != 0) printf("%16s %c\n", "", letter);
  }
}

/* Key s: the modules with their symbols, in (width - 32) / 36 columns. */
static void ar_keySymbols(void) {
  int cols = ((int)gAr.width - 32) / 36;
  if (cols <= 0) cols = 1;
  for (uint32_t i = 0; i < gAr.dir.count; i++) {
    const LibfEntry *e = &gAr.dir.entries[i];
    if (!ar_selected(e)) continue;
    printf("%s\n%16s", e->name, "");
    int col = 0;
    size_t at = e->symAt;
    for (uint32_t k = 0; k < e->symCount; k++) {
      unsigned type;
      const char *name;
      at = libf_symbolAt(&gAr.dir, at, &type, &name);
      if (col == cols) {
        printf("%16s", "");
        col = 0;
      }
      printf("%c %s", ar_typeLetter(type), name);
      if (++col < cols) fputs("  ", stdout);
      else fputc('\n', stdout);
    }
    /* An empty list ends its line too, so the next name starts one. */
    if (col < cols) fputc('\n', stdout);
  }
  ar_reportMissing();
}

/* ------------------------------------------------------------------- main */

int main(int argc, char **argv) {
  ar_reset();
  libf_reset();
  modsyms_reset();
  zeldebug_setTraceName("archon");
  osdep_setInterruptStatus(AR_SIGNAL);
  osdep_installSignals();
  passopt_reset();
  passopt.progName = "archon";
  passopt.exitFn = ar_passExit;
  char **words;
  int n = passopt_readWords(argc, argv, &words);

  int sawParn = 0;
  for (int i = 1; i < n; i++)
    if (words[i][0] != '-' && libf_isIcodeName(words[i])) sawParn = 1;

  int a = 1;
  for (; a < n && words[a][0] == '-'; a++) ar_option(words[a]);
  if (zeldebug_flags) zeldebug_logArgv(n, words);

  if (n - a < 2) ar_usage();
  const char *keyArg = words[a++];
  gAr.key = keyArg[0] >= 'A' && keyArg[0] <= 'Z' ? keyArg[0] | 0x20 : keyArg[0];
  if (gAr.key == 0 || strchr("rdxmso", gAr.key) == nullptr) ar_fatal(AR_FATAL, AR_KEYTEXT);
  if (keyArg[1] != '\0') {
    gAr.subkeys = keyArg + 1;
    if (n - a < 2) ar_usage();
    gAr.symbol = words[a++];
    if (gAr.key == 'm')
      for (const char *c = gAr.subkeys; *c != '\0'; c++)
        if (*c != 'd' && *c != 'u') ar_fatal(AR_FATAL, AR_SUBKEYTEXT);
    if (gAr.key == 'm' && strchr(gAr.subkeys, 'u') != nullptr) gAr.descramble = 1;
  }
  gAr.lib = words[a++];
  if (gAr.key != 'm') gAr.symbol = nullptr;

  gAr.icode = ar_endsWith(gAr.lib, ".lpp") ||
              (ar_endsWith(gAr.lib, ".a") && (sawParn || fileid_is_library(gAr.lib) == 2));
  if (!ar_openLibrary()) {
    if (!ar_endsWith(gAr.lib, ".lib") && !ar_endsWith(gAr.lib, ".lpp") && !ar_endsWith(gAr.lib, ".a"))
      ar_warn("library file names should have .lib, .lpp or .a extension: %s", gAr.lib);
  }
  gAr.runTime = (uint32_t)osdep_time();

  if (gAr.key != 'r') gAr.baseNames = 0;
  ar_recordNames(words + a, n - a);
  switch (gAr.key) {
    case 'r': ar_keyReplace(); break;
    case 'd': ar_keyDelete(); break;
    case 'o': ar_keyReorder(); break;
    case 'x': ar_keyExtract(); break;
    case 'm': ar_keyModules(); break;
    default: ar_keySymbols(); break;
  }
  ar_cleanup(gAr.errors ? AR_ERRORS : AR_OK);
}
