// The message database and diagnostic reporting.
#include "alert.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "freecache.h"
#include "hash.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

#define ALERT_LINE_MAX 8191    /* characters in a finished line, newline included */
#define ALERT_TEXT_MAX 510     /* characters in the text part */
#define ALERT_NUMBER_MAX 10000
#define ALERT_READ_MAX 256     /* database lines are read in pieces of 255 characters */
#define ALERT_ONCE_BUCKETS 199

/* Output kinds; they pick the template and the fixed-layout decorations. */
enum { KIND_FATAL, KIND_ERROR, KIND_MESSAGE, KIND_WARNING };

static const char kErrDefault[] = "%f: %l: (%n) %s (error)";
static const char kWarnDefault[] = "%f: %l: (%n) %s (warning)";
static const char kMsgDefault[] = "%f: %l: %s";
static const char kNoDescription[] = "An error, warning or message was generated, but no description is available";
static const char kNoPosition[] = "Non line specific message";
static const char kMalformed[] = "Malformed error information on line %u, in file %s\n";

static const char *gErrFormat = "%s";
static const char *gWarnFormat = "%s";
static const char *gMsgFormat = "%s";
static int gFormatMode;
static uint32_t gErrorLimit = 20;
static uint32_t gErrorCount;
static uint32_t gWarningCount;
static int32_t gWarnLevel;
static int gWarningsAsErrors;

static const char *gFile;              /* interned; null when none */
static const uint32_t *gLinePtr;
static const uint64_t *gLineStart;
static const uint64_t *gCurrent;
static int gNoPosition;
static int gSavedErrno;

static AlertPreReportHook gPreHook;
static AlertOutputHook gOutHook;
static int gUncomposed;                /* reports counted and acted on, never composed */

static int gInitialised;
static const char *gDefaultPath;       /* the default database tried by initialisation */
static int gDefaultRead;               /* it could be opened */
static Vector *gPrimary;               /* MessageRecord* by number */
static Vector *gOverride;              /* supplies texts only */
static const char *gLastRead;          /* interned name of the database read last */
static uint32_t gHighest;

static Vector *gStates;                /* stack of state tables; top is the last element */
/* alert_pushStates' last table and what it was made from (copies, so a
** change of the caller's list or of the states below is seen). */
static Vector *gPushBase, *gPushNumbers, *gPushMade;
static uint32_t gPushState;
static HashTable *gOnce;

/* Records of the built-in table by number, parsed on first need: a text
** loaded from a file is used only when its conversions fit these, and the
** types and levels are always these. */
static Vector *gBuiltin;
static const char *gBuiltinFile;       /* temporary copy of the built-in table */

static char gOut[ALERT_LINE_MAX + 1];
static uint32_t gOutLen;
static char gText[ALERT_TEXT_MAX + 2];
static int gPending;

/* ---- Output line ---- */

static void lineEmpty(void) {
  gOutLen = 0;
  gOut[0] = 0;
  gPending = 0;
}

static void lineAppend(const char *s) {
  if (s == nullptr) return;
  while (*s && gOutLen < ALERT_LINE_MAX) gOut[gOutLen++] = *s++;
  gOut[gOutLen] = 0;
}

static void lineAppendChar(int c) {
  if (gOutLen < ALERT_LINE_MAX) gOut[gOutLen++] = (char)c;
  gOut[gOutLen] = 0;
}

static void lineVAppendf(const char *fmt, va_list ap) {
  int n = vsnprintf(gOut + gOutLen, sizeof gOut - gOutLen, fmt, ap);
  if (n < 0) n = 0;
  gOutLen += (uint32_t)n < ALERT_LINE_MAX - gOutLen ? (uint32_t)n : ALERT_LINE_MAX - gOutLen;
  gOut[gOutLen] = 0;
}

static void lineAppendf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void lineAppendf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  lineVAppendf(fmt, ap);
  va_end(ap);
}

/* Ends the line with a newline (in place of the last character when full),
** echoes it into the trace log and hands it to the hook or stderr. */
static void lineFinish(void) {
  if (gOutLen < ALERT_LINE_MAX) gOut[gOutLen++] = '\n';
  else gOut[ALERT_LINE_MAX - 1] = '\n';
  gOut[gOutLen] = 0;
  if (zeldebug_flags & ZDB_ALERT) zeldebug_alert(gOut);
  if (gOutHook != nullptr) {
    gOutHook(gOut);
  } else {
    fwrite(gOut, 1, gOutLen, stderr);
    fflush(stderr);
  }
}

[[noreturn]] static void alert_exit(void) {
  cleanExit(1);
  exit(1);
}

/* ---- Composing a line ---- */

/* The message text with each %m replaced by the saved system error text
** (nothing for 0); the inserted text's own % signs are doubled so that the
** caller's arguments are not matched against them.  The result is in buf
** when it fits (so that reporting "out of memory" needs no memory), else in
** a new block the caller frees. */
static char *expandErrno(const char *text, char *buf, size_t bufSize) {
  const char *err = gSavedErrno != 0 ? strerror(gSavedErrno) : "";
  size_t errPct = 0, errLen = strlen(err), need = 1;
  for (const char *p = err; *p; p++) errPct += *p == '%';
  for (const char *p = text; *p; p++) {
    if (p[0] == '%' && p[1] == 'm') { need += errLen + errPct; p++; }
    else if (p[0] == '%' && p[1] != 0) { need += 2; p++; }
    else need++;
  }
  char *out = need <= bufSize ? buf : (char *)mem_alloc(need);
  char *o = out;
  for (const char *p = text; *p; p++) {
    if (p[0] == '%' && p[1] == 'm') {
      for (const char *e = err; *e; e++) {
        if (*e == '%') *o++ = '%';
        *o++ = *e;
      }
      p++;
    } else if (p[0] == '%' && p[1] != 0) {
      *o++ = *p++;
      *o++ = *p;
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
  return out;
}

static void alert_format(uint32_t number, int kind, const char *text, va_list ap) {
  /* The trace log echoes every line, so it still gets them. */
  if (gUncomposed && !(zeldebug_flags & ZDB_ALERT)) return;
  int n = 0;
  if (!gFormatMode && kind != KIND_MESSAGE) n = snprintf(gText, ALERT_TEXT_MAX + 1, "(%u) ", number);
  char local[1024];
  char *fmt = expandErrno(text != nullptr ? text : "", local, sizeof local);
  vsnprintf(gText + n, ALERT_TEXT_MAX + 1 - n, fmt, ap);
  if (fmt != local) free(fmt);

  if (!gFormatMode) {
    if (gFile != nullptr) {
      lineAppend(gNoPosition ? kNoPosition : gFile);
      lineAppend(": ");
    }
    if (gLinePtr != nullptr && !gNoPosition) lineAppendf("%u: ", *gLinePtr);
    lineAppend(gText);
    if (kind == KIND_WARNING) lineAppend(" (warning)");
  } else {
    const char *tmpl = kind == KIND_FATAL || kind == KIND_ERROR ? gErrFormat
                       : kind == KIND_MESSAGE                    ? gMsgFormat
                                                                 : gWarnFormat;
    for (const char *p = tmpl; *p; p++) {
      if (*p != '%') {
        lineAppendChar(*p);
        continue;
      }
      if (*++p == 0) break;
      switch (*p) {
      case 'f':
        if (gNoPosition) lineAppend(kNoPosition);
        else lineAppend(gFile);
        break;
      case 'l':
        if (!gNoPosition && gLinePtr != nullptr) lineAppendf("%u", *gLinePtr);
        break;
      case 'c':
        if (gLineStart != nullptr && gCurrent != nullptr)
          lineAppendf("%llu", (unsigned long long)(*gCurrent - *gLineStart));
        break;
      case 'n': lineAppendf("%u", number); break;
      case 's': lineAppend(gText); break;
      case 'a': lineAppend(zeldebug_traceName()); break;
      case 'm': lineAppend(strerror(gSavedErrno)); break;
      default: lineAppendChar(*p); break;
      }
    }
  }
  lineFinish();
}

/* ---- Printf conversions of database texts ---- */

/* The argument kinds a printf format consumes, one character each, in order:
** i int, l long, q long long, j intmax_t, z size_t, t ptrdiff_t, w wint_t,
** d double, D long double, s char *, S wchar_t *, p pointer.  %% and %m take
** none.  Returns the count, or -1 for a format that must not be used (%n,
** positional arguments, an unknown or unfinished conversion). */
static int fmtKinds(const char *fmt, char *kinds, int max) {
  int count = 0;
  for (const char *p = fmt; *p; p++) {
    if (*p != '%') continue;
    p++;
    if (*p == '%') continue;
    while (*p && strchr("-+ #0'I", *p)) p++;
    if (*p == '*') {
      if (count >= max) return -1;
      kinds[count++] = 'i';
      p++;
    } else {
      while (isdigit((unsigned char)*p)) p++;
    }
    if (*p == '$') return -1;
    if (*p == '.') {
      p++;
      if (*p == '*') {
        if (count >= max) return -1;
        kinds[count++] = 'i';
        p++;
      } else {
        while (isdigit((unsigned char)*p)) p++;
      }
      if (*p == '$') return -1;
    }
    char len = 0;
    if (p[0] == 'h') { p += p[1] == 'h' ? 2 : 1; }
    else if (p[0] == 'l' && p[1] == 'l') { len = 'q'; p += 2; }
    else if (*p == 'l' || *p == 'q' || *p == 'j' || *p == 'z' || *p == 't' || *p == 'L') len = *p++;
    char kind;
    switch (*p) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      kind = len == 'L' ? 'q' : len ? len : 'i';
      break;
    case 'c': kind = len == 'l' ? 'w' : 'i'; break;
    case 'C': kind = 'w'; break;
    case 's': kind = len == 'l' ? 'S' : 's'; break;
    case 'S': kind = 'S'; break;
    case 'p': kind = 'p'; break;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
      kind = len == 'L' ? 'D' : 'd';
      break;
    case 'm': kind = 0; break;
    default: return -1;   /* %n, an unknown letter, or the end of the text */
    }
    if (kind != 0) {
      if (count >= max) return -1;
      kinds[count++] = kind;
    }
  }
  return count;
}

/* A loaded text may replace the built-in one when it consumes the same
** arguments, or only a leading part of them (the built-in text itself is
** trusted as it is). */
static int fmtFits(const char *loaded, const char *builtin) {
  if (builtin != nullptr && strcmp(loaded, builtin) == 0) return 1;
  char want[ALERT_READ_MAX * 2], got[ALERT_READ_MAX * 2];
  int nGot = fmtKinds(loaded, got, (int)sizeof got);
  if (nGot < 0) return 0;
  if (nGot == 0) return 1;
  if (builtin == nullptr) return 0;
  int nWant = fmtKinds(builtin, want, (int)sizeof want);
  return nWant >= nGot && memcmp(want, got, (size_t)nGot) == 0;
}

/* ---- Database lines ---- */

struct MsgLine {
  int hasNumber;
  uint32_t number;
  int malformed;      /* reported; the record is still kept when text is set */
  uint32_t type;
  int32_t level;
  const char *text;   /* null: missing, the record is dropped */
};

/* Splits one database line (modified in place); 0 for a comment. */
static int splitLine(char *s, MsgLine *ml) {
  memset(ml, 0, sizeof *ml);
  if (s[0] == '#') return 0;
  char *save = nullptr;
  char *num = strtok_r(s, " \t", &save);
  if (num == nullptr) {
    ml->malformed = 1;
    return 1;
  }
  long n = strtol(num, nullptr, 10);
  if (n < 0 || n > ALERT_NUMBER_MAX) {
    ml->malformed = 1;
    return 1;
  }
  ml->hasNumber = 1;
  ml->number = (uint32_t)n;
  char *type = strtok_r(nullptr, " \t", &save);
  if (type == nullptr) {
    ml->malformed = 1;
    return 1;
  }
  switch (type[0]) {
  case 'F': case 'f': ml->type = ALERT_FATAL; break;
  case 'E': case 'e': ml->type = ALERT_ERROR; break;
  case 'M': case 'm': ml->type = ALERT_MESSAGE; break;
  default:
    if (isdigit((unsigned char)type[0]) || type[0] == '-') {
      ml->type = ALERT_WARNING;
      ml->level = (int32_t)strtol(type, nullptr, 10);
    } else {
      ml->type = 0;   /* shown like a warning, never counted or hidden */
      ml->malformed = 1;
    }
    break;
  }
  ml->text = strtok_r(nullptr, "\n", &save);
  if (ml->text == nullptr) ml->malformed = 1;
  return 1;
}

/* Next piece of at most 255 characters up to and including a newline, as
** fgets would read it from the same text. */
static int nextPiece(const char *data, uint32_t len, uint32_t *pos, char *buf) {
  if (*pos >= len) return 0;
  uint32_t n = 0;
  while (*pos < len && n < ALERT_READ_MAX - 1) {
    char c = data[(*pos)++];
    buf[n++] = c;
    if (c == '\n') break;
  }
  buf[n] = 0;
  return 1;
}

static const char *builtinData(uint32_t *len) {
  const unsigned char *b = alert_builtinMsgs;
  *len = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
  return (const char *)b + 4;
}

/* The built-in record of a number (null when the table has none). */
static const MessageRecord *builtinRecord(uint32_t number) {
  if (gBuiltin == nullptr) {
    gBuiltin = vec_new();
    uint32_t len, pos = 0;
    const char *data = builtinData(&len);
    char buf[ALERT_READ_MAX];
    MsgLine ml;
    while (nextPiece(data, len, &pos, buf)) {
      if (splitLine(buf, &ml) && ml.hasNumber && ml.text != nullptr) {
        MessageRecord *r = (MessageRecord *)mem_alloc(sizeof *r);
        r->number = ml.number;
        r->type = ml.type;
        r->level = ml.level;
        r->text = stringcache_add(ml.text);
        free(vec_elementAt(gBuiltin, ml.number));
        vec_setAt(gBuiltin, r, ml.number);
      }
    }
  }
  return (const MessageRecord *)vec_elementAt(gBuiltin, number);
}

static const char *builtinText(uint32_t number) {
  const MessageRecord *r = builtinRecord(number);
  return r != nullptr ? r->text : nullptr;
}

static void freeTable(Vector *t) {
  if (t == nullptr) return;
  for (uint32_t i = 0; i < vec_size(t); i++) free(vec_elementAt(t, i));
  vec_destroy(t);
}

/* Reads a database file; it becomes the override table, and the primary
** table when there is none.  Null when the file cannot be opened. */
static Vector *alert_readMsgFile(const char *path) {
  if (path == nullptr) return nullptr;
  FILE *fp = fopen(path, "re");
  if (fp == nullptr) return nullptr;
  rewind(fp);
  gHighest = 0;
  const char *name = stringcache_add(path);
  Vector *table = vec_new();
  char buf[ALERT_READ_MAX];
  uint32_t lineNo = 0, last = 0;
  MsgLine ml;
  while (fgets(buf, sizeof buf, fp) != nullptr) {
    lineNo++;
    if (!splitLine(buf, &ml)) continue;
    if (ml.hasNumber) last = ml.number;
    if (ml.text != nullptr && !fmtFits(ml.text, builtinText(ml.number))) {
      ml.text = builtinText(ml.number);
      ml.malformed = 1;
    }
    if (ml.malformed) alert_typed(3, "M", kMalformed, lineNo, name);
    if (!ml.hasNumber || ml.text == nullptr) continue;
    /* A file supplies texts only: callers rely on a fatal ending the run, so
    ** a number the built-in table knows keeps the type and level it has there. */
    const MessageRecord *b = builtinRecord(ml.number);
    if (b != nullptr) {
      ml.type = b->type;
      ml.level = b->level;
    }
    MessageRecord *r = (MessageRecord *)mem_alloc(sizeof *r);
    r->number = ml.number;
    r->type = ml.type;
    r->level = ml.level;
    r->text = stringcache_add(ml.text);
    free(vec_elementAt(table, ml.number));
    vec_setAt(table, r, ml.number);
  }
  fclose(fp);
  gHighest = last;
  if (gOverride != gPrimary) freeTable(gOverride);
  gOverride = table;
  if (gPrimary == nullptr) gPrimary = table;
  gLastRead = name;
  return table;
}

/* ---- Finding the database ---- */

/* A file this process wrote earlier is reused only while it is still a
** regular file (not a link put in its place) owned by this user. */
static int ownRegularFile(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

/* Writes the built-in table into a newly created temporary file (exclusive
** creation, owner-only, removed at exit); null when that fails. */
static const char *writeBuiltinFile(void) {
  if (gBuiltinFile != nullptr && ownRegularFile(gBuiltinFile)) return gBuiltinFile;
  gBuiltinFile = nullptr;
  char *name = osdep_tempFile();
  if (name == nullptr) return nullptr;
  int fd = open(name, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  int ok = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
  if (ok) {
    uint32_t len;
    const char *data = builtinData(&len);
    while (len > 0) {
      ssize_t n = write(fd, data, len);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = 0;
        break;
      }
      data += n;
      len -= (uint32_t)n;
    }
  }
  if (fd >= 0 && close(fd) != 0) ok = 0;
  if (ok) gBuiltinFile = stringcache_add(name);
  free(name);
  return gBuiltinFile;
}

const char *alert_findMsgFile(void) {
  const char *name = stringcache_printf("%s_msgs.txt", lang_code(lang_default()));
  const char *path = reg_mkpath(REG_DAT, name);
  if (path != nullptr && osdep_fileExists(path)) return path;

  char *exe = osdep_exePath();
  char *dir = exe != nullptr ? osdep_dirname(exe) : nullptr;
  if (dir != nullptr) {
    size_t n = strlen(dir);
    while (n > 0 && (dir[n - 1] == '.' || dir[n - 1] == '/')) dir[--n] = 0;
    char *parent = n > 0 ? osdep_dirname(dir) : nullptr;
    if (parent != nullptr) {
      path = stringcache_printf("%s/dat/%s", parent, name);
      free(parent);
    } else {
      path = nullptr;
    }
  }
  free(dir);
  free(exe);
  if (path != nullptr && osdep_fileExists(path)) return path;

  if (osdep_fileExists(name)) return name;
  const char *tmp = writeBuiltinFile();
  return tmp != nullptr ? tmp : name;
}

/* ---- Initialisation and settings ---- */

static const char *envOr(const char *var, const char *fallback) {
  const char *v = getenv(var);
  return stringcache_add(v != nullptr ? v : fallback);
}

static void alert_init(void) {
  if (gInitialised) return;
  /* Marked first: a report raised while the database is read must not start
  ** a second initialisation. */
  gInitialised = 1;
  gErrFormat = envOr("MRB_ERR_FORMAT", kErrDefault);
  gWarnFormat = envOr("MRB_WARN_FORMAT", kWarnDefault);
  gMsgFormat = envOr("MRB_MSG_FORMAT", kMsgDefault);
  gDefaultPath = alert_findMsgFile();
  gDefaultRead = alert_readMsgFile(gDefaultPath) != nullptr;
}

uint32_t alert_setErrorLimit(uint32_t n) {
  alert_init();
  uint32_t prev = gErrorLimit;
  gErrorLimit = n;
  return prev;
}

void alert_setFormats(const char *err, const char *warn, const char *msg) {
  alert_init();
  gErrFormat = envOr("MRB_ERR_FORMAT", err != nullptr ? err : kErrDefault);
  gWarnFormat = envOr("MRB_WARN_FORMAT", warn != nullptr ? warn : kWarnDefault);
  gMsgFormat = envOr("MRB_MSG_FORMAT", msg != nullptr ? msg : kMsgDefault);
}

void alert_setFormatMode(int mode) { gFormatMode = mode; }

int32_t alert_setWarnLevel(int32_t level) {
  int32_t prev = gWarnLevel;
  gWarnLevel = level;
  return prev;
}

void alert_setWarningsAsErrors(int flag) { gWarningsAsErrors = flag; }

void alert_setPosition(const char *file, const uint32_t *line, const uint64_t *lineStart, const uint64_t *current) {
  /* The position moves often within one file: the interned name given
  ** again needs no new lookup. */
  if (file == nullptr || file != gFile) gFile = file != nullptr && *file ? stringcache_add(file) : nullptr;
  gLinePtr = line;
  gLineStart = lineStart;
  gCurrent = current;
}

void alert_setPreReportHook(AlertPreReportHook fn) { gPreHook = fn; }
AlertPreReportHook alert_getPreReportHook(void) { return gPreHook; }
void alert_setOutputHook(AlertOutputHook fn) { gOutHook = fn; }
void alert_setUncomposed(int on) { gUncomposed = on; }

int alert_loadMsgFile(const char *path) {
  if (path == nullptr || !osdep_fileExists(path)) return 0;
  if (gLastRead != nullptr && strcmp(gLastRead, path) == 0) return 1;
  alert_init();
  return alert_readMsgFile(path) != nullptr;
}

void alert_loadDefaultMsgs(void) {
  alert_init();
  if (gDefaultRead) return;
  alert_printf("Could not open message file %s\n", gDefaultPath != nullptr ? gDefaultPath : "");
  alert_exit();
}

const char *alert_msgFileName(void) { return gLastRead; }
int alert_isValidMsgNum(uint32_t n) { return n <= gHighest; }
int alert_errorsOccurred(void) { return gErrorCount > 0 || (gWarningsAsErrors && gWarningCount > 0); }


/* ---- Per-message states ---- */

static Vector *topStates(void) {
  if (gStates == nullptr) {
    gStates = vec_new();
    vec_add(gStates, vec_new());
  }
  return (Vector *)vec_top(gStates);
}

void alert_setState(uint32_t number, uint32_t state) {
  if (state > 8) return;
  Vector *top = topStates();
  switch (state) {
  case 5:
    vec_add(gStates, vec_copy(top));
    break;
  case 6:
    if (vec_size(gStates) > 1) vec_destroy((Vector *)vec_pop(gStates));
    break;
  case 7:
    /* Needs the primary table, so the database is read first. */
    alert_init();
    for (uint32_t i = 0; i < vec_size(gPrimary); i++) {
      MessageRecord *r = (MessageRecord *)vec_elementAt(gPrimary, i);
      if (r != nullptr && (r->type == ALERT_MESSAGE || r->type == ALERT_WARNING)) vec_setAt(top, (void *)1, i);
    }
    break;
  case 8:
    /* A new table: emptied storage would keep old states in its slots. */
    vec_destroy((Vector *)vec_pop(gStates));
    vec_add(gStates, vec_new());
    break;
  default:
    if (number <= ALERT_NUMBER_MAX) vec_setAt(top, (void *)(uintptr_t)state, number);
    break;
  }
}

static int sameElements(const Vector *a, const Vector *b) {
  uint32_t n = vec_size(a);
  if (n != vec_size(b)) return 0;
  for (uint32_t i = 0; i < n; i++)
    if (vec_elementAt(a, i) != vec_elementAt(b, i)) return 0;
  return 1;
}

/* The same table is pushed over and over (for every function a pass
** handles), so the last one made is copied while its inputs are equal. */
void alert_pushStates(const Vector *numbers, uint32_t state) {
  if (state > 4) return;
  Vector *base = topStates();
  if (gPushMade == nullptr || state != gPushState || !sameElements(base, gPushBase) ||
      !sameElements(numbers, gPushNumbers)) {
    vec_destroy(gPushBase);
    vec_destroy(gPushNumbers);
    vec_destroy(gPushMade);
    gPushBase = vec_copy(base);
    gPushNumbers = numbers != nullptr ? vec_copy(numbers) : vec_new();
    gPushMade = vec_copy(base);
    Vector *valid = vec_new();
    for (uint32_t i = 0; i < vec_size(numbers); i++) {
      uintptr_t n = (uintptr_t)vec_elementAt(numbers, i);
      if (n <= ALERT_NUMBER_MAX) vec_add(valid, (void *)n);
    }
    vec_setEach(gPushMade, (void *)(uintptr_t)state, valid);
    vec_destroy(valid);
    gPushState = state;
  }
  vec_add(gStates, vec_copy(gPushMade));
}

uint32_t alert_getState(uint32_t number) {
  if (gStates == nullptr) return 0;
  return (uint32_t)(uintptr_t)vec_elementAt((Vector *)vec_top(gStates), number);
}

void alert_parseStateList(const char *text) {
  if (text == nullptr || *text == 0) return;
  if (text[0] == '0') {
    alert_setState(0, 7);
    return;
  }
  for (const char *item = text;;) {
    char *end;
    long n = strtol(item, &end, 10);
    if (n >= 0 && n <= ALERT_NUMBER_MAX) alert_setState((uint32_t)n, strncmp(end, ":off", 4) == 0 ? 4 : 1);
    const char *comma = strchr(item, ',');
    if (comma == nullptr) break;
    item = comma + 1;
  }
}

/* ---- Lookup and numbered reports ---- */

/* Fills r; the reports use a record on the stack, so that reporting "out of
** memory" allocates nothing. */
static void lookupInto(uint32_t number, MessageRecord *r) {
  r->type = ALERT_ERROR;
  r->number = number;
  r->text = kNoDescription;
  r->level = 0;
  MessageRecord *p = gPrimary != nullptr ? (MessageRecord *)vec_elementAt(gPrimary, number) : nullptr;
  if (p != nullptr) {
    r->type = p->type;
    r->text = p->text;
    r->level = p->level;
    MessageRecord *o = gOverride != nullptr ? (MessageRecord *)vec_elementAt(gOverride, number) : nullptr;
    if (o != nullptr) r->text = o->text;
  }
  switch (alert_getState(number)) {
  case 1:
    if (r->type == ALERT_MESSAGE || r->type == ALERT_WARNING) r->type = ALERT_SUPPRESSED;
    break;
  case 2:
    if (r->type == ALERT_ERROR) {
      r->type = ALERT_WARNING;
      r->level = gWarnLevel;
    }
    break;
  case 3:
    if (r->type == ALERT_WARNING) {
      r->type = ALERT_ERROR;
      r->level = 0;
    }
    break;
  case 4:
    if (r->type != ALERT_FATAL) r->type = ALERT_SUPPRESSED;
    break;
  }
}

MessageRecord *alert_lookup(uint32_t number) {
  MessageRecord *r = (MessageRecord *)mem_alloc(sizeof *r);
  lookupInto(number, r);
  if (r->text == kNoDescription) r->text = stringcache_add(kNoDescription);
  return r;
}

static int hidden(const MessageRecord *r) {
  return r->type == ALERT_SUPPRESSED || (r->type == ALERT_WARNING && r->level < gWarnLevel);
}

static int kindOfType(uint32_t type) {
  switch (type) {
  case ALERT_FATAL: return KIND_FATAL;
  case ALERT_ERROR: return KIND_ERROR;
  case ALERT_MESSAGE: return KIND_MESSAGE;
  default: return KIND_WARNING;
  }
}

[[noreturn]] static void tooManyErrors(void) {
  alert_typed(1, "M", "too many errors (%u)", gErrorCount + 1);
  alert_exit();
}

void alert_vfatal(uint32_t number, va_list ap) {
  alert_vreport(number, ap);
  /* Reached only when the database does not give the number as fatal. */
  alert_exit();
}

void alert_fatal(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  alert_vfatal(number, ap);
}

int alert_vreport(uint32_t number, va_list ap) {
  int saved = errno;
  alert_init();
  MessageRecord r;
  lookupInto(number, &r);
  if (hidden(&r)) {
    errno = saved;
    return 0;
  }
  if (gPreHook != nullptr) gPreHook();
  lineEmpty();
  if (r.type == ALERT_ERROR) {
    if (gErrorCount >= gErrorLimit) tooManyErrors();
    gErrorCount++;
  } else if (r.type == ALERT_WARNING) {
    gWarningCount++;
  }
  gSavedErrno = saved;
  alert_format(r.number, kindOfType(r.type), r.text, ap);
  if (r.type == ALERT_FATAL) alert_exit();
  errno = saved;
  return 1;
}

int alert_vmsg(uint32_t number, va_list ap) {
  int prev = gNoPosition;
  gNoPosition = 1;
  int r = alert_vreport(number, ap);
  gNoPosition = prev;
  return r;
}

struct OnceKey {
  uint32_t number;
  uint32_t line;
  char *file;
};

static uint32_t onceHash(const void *key) {
  const OnceKey *k = (const OnceKey *)key;
  return hash_string(k->file) ^ (k->line << 16) ^ k->number;
}

static int onceCompare(const void *a, const void *b) {
  const OnceKey *x = (const OnceKey *)a, *y = (const OnceKey *)b;
  return !(x->number == y->number && x->line == y->line && strcmp(x->file, y->file) == 0);
}

static int freeOnceKey(void *ctx, void *key, void *value) {
  OnceKey *k = (OnceKey *)key;
  free(k->file);
  free(k);
  return 0;
}

void alert_resetCounts(void) {
  gErrorCount = 0;
  gWarningCount = 0;
  if (gOnce == nullptr) return;
  hash_walk(gOnce, nullptr, freeOnceKey);
  hash_clear(gOnce);
}

static int onceReport(uint32_t number, va_list ap, int noPosition) {
  int saved = errno;
  if (gPreHook != nullptr) gPreHook();
  OnceKey key = {number, gLinePtr != nullptr ? *gLinePtr : 0, (char *)(gFile != nullptr ? gFile : "")};
  if (gOnce == nullptr) gOnce = hash_new(ALERT_ONCE_BUCKETS, onceHash, onceCompare);
  if (hash_haskey(gOnce, &key)) return 0;
  alert_init();
  MessageRecord r;
  lookupInto(number, &r);
  if (!hidden(&r)) {
    OnceKey *k = (OnceKey *)mem_alloc(sizeof *k);
    *k = key;
    k->file = (char *)mem_alloc(mem_addSize(strlen(key.file), 1));
    strcpy(k->file, key.file);
    hash_insert(gOnce, k, k);
  }
  errno = saved;
  return noPosition ? alert_vmsg(number, ap) : alert_vreport(number, ap);
}

int alert_vreportOnce(uint32_t number, va_list ap) { return onceReport(number, ap, 0); }
int alert_vreportOnceNoLine(uint32_t number, va_list ap) { return onceReport(number, ap, 1); }

int alert_msg(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  int r = alert_vreport(number, ap);
  va_end(ap);
  return r;
}

int alert_assertMsg(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  int r = alert_vmsg(number, ap);
  va_end(ap);
  return r;
}

int alert_msgOnce(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  int r = onceReport(number, ap, 0);
  va_end(ap);
  return r;
}

int alert_msgOnceNoLine(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  int r = onceReport(number, ap, 1);
  va_end(ap);
  return r;
}

/* ---- Typed reports ---- */

static int typedReport(uint32_t number, const char *type, const char *text, va_list ap, int callHook) {
  if (type == nullptr) type = "";
  int32_t level = 10;
  if (isdigit((unsigned char)type[0]) || (type[0] == '-' && isdigit((unsigned char)type[1])))
    level = (int32_t)strtol(type, nullptr, 10);
  int c = tolower((unsigned char)type[0]);
  int kind = c == 'f' ? KIND_FATAL : c == 'e' ? KIND_ERROR : c == 'm' ? KIND_MESSAGE : KIND_WARNING;
  if (kind == KIND_ERROR) {
    if (gErrorCount >= gErrorLimit) tooManyErrors();
    gErrorCount++;
  }
  /* The threshold hides warnings only: a fatal report always ends the
  ** program and an error is always shown. */
  if (kind == KIND_WARNING && level < gWarnLevel) return 0;
  lineEmpty();
  if (callHook && gPreHook != nullptr) gPreHook();
  alert_format(number, kind, text, ap);
  if (kind == KIND_FATAL) alert_exit();
  return 1;
}

int alert_typed(uint32_t number, const char *type, const char *text, ...) {
  int saved = errno;
  gSavedErrno = saved;
  va_list ap;
  va_start(ap, text);
  int r = typedReport(number, type, text, ap, 0);
  va_end(ap);
  errno = saved;
  return r;
}

int alert_typedText(const char *type, const char *text, ...) {
  int saved = errno;
  gSavedErrno = saved;
  va_list ap;
  va_start(ap, text);
  int r = typedReport(0, type, text, ap, 1);
  va_end(ap);
  errno = saved;
  return r;
}

/* ---- Free text ---- */

void alert_vprintf(const char *text, va_list ap) {
  int saved = errno;
  gSavedErrno = saved;
  lineEmpty();
  lineVAppendf(text, ap);
  lineFinish();
  errno = saved;
}

void alert_printf(const char *text, ...) {
  va_list ap;
  va_start(ap, text);
  alert_vprintf(text, ap);
  va_end(ap);
}

void alert_appendf(int flush, const char *text, ...) {
  if (!gPending) {
    lineEmpty();
    lineAppendChar('\t');
  }
  va_list ap;
  va_start(ap, text);
  lineVAppendf(text, ap);
  va_end(ap);
  gPending = 1;
  if (flush == 1) {
    lineFinish();
    gPending = 0;
  }
}
