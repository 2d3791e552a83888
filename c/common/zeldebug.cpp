/*
** zeldebug: the developer trace facility.
**
** Everything here is process-wide state that lives for the whole run.  The
** log is flushed after every call so that it survives a crash; the debug
** package is opened, written and closed for every file added so that it is a
** complete archive after each add.
*/
#include "zeldebug.h"

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "osdep.h"
#include "skiplist.h"
#include "stringcache.h"
#include "vector.h"

#include <zip.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The option keywords OR their bits in here. A set bit also makes zeldebug_parseOptions open a
// default log when "out" gave none, and makes genNum number the logs of children.
uint32_t zeldebug_flags;
// Serves as an index into gAssertNames and into the message table of db_assert, so the mode values
// and both tables must keep the same order.
uint32_t zeldebug_assertMode;
int gInDebugger;  /* set only by the debugger command file, never by the program */

#define ZDB_DEFAULT_TRACE_WIDTH 20u
#define ZDB_DEFAULT_ZIP "orvik_package.zip"
#define ZDB_ARCHIVE_ROOT "SYSTEM_ROOT"

static const char *gTraceName = "orvik";
static const char *gPackageName = "orvik";

static FILE *gFile;             /* the open log, null until opened */
static const char *gFilePath;   /* interned path of the log */
static int gDefaultName = 1;    /* 0 once "out" named the log */
static FILE *gTty;              /* terminal copy while gInDebugger is set */
static int gTtyFailed;

static const char *gZipPath;    /* interned; null until "zip" */
static HashTable *gDebugSet;    /* names of children to run under the debugger */
static HashTable *gStartCounts; /* callee name -> number of starts (as an integer) */
static uint32_t gLogNum = 1;

static uint32_t gIndentLevel;
static uint32_t gIndentStep = 4;
// Kept equal to gIndentLevel times gIndentStep, at most UINT32_MAX. The functions that change
// either factor recompute it, so a new one must do so too.
static uint32_t gIndentWidth;
static uint32_t gTraceWidth = ZDB_DEFAULT_TRACE_WIDTH;

static const char *gAlertSrc;   /* set only while zeldebug_alertf runs */
static int gAlertLine;

static int gParsed;
static int gAppLinePending = 1;
static int gDebuggerAvail = -1; /* -1 not tested yet, 0 missing, 1 present */
static int gFinished;
static const char *gDebuggerPath = "/usr/bin/lldb";

static const char *const gAssertNames[] = {"ignore", "fatal", "error", "warning"};

/* ---------------------------------------------------------------- names */

void zeldebug_setTraceName(const char *name) { gTraceName = name ? stringcache_add(name) : "orvik"; }
const char *zeldebug_traceName(void) { return gTraceName; }
void zeldebug_setPackageName(const char *name) { gPackageName = stringcache_add(name ? name : ""); }

// The cached answer about the debugger belongs to the old path, so it goes back to -1 and
// zeldebug_launchDebugger tests again.
void zeldebug_setDebuggerPath(const char *path) {
  gDebuggerPath = path ? stringcache_add(path) : "/usr/bin/lldb";
  gDebuggerAvail = -1;
}

/* ---------------------------------------------------------------- output */

static FILE *ttyCopy(void) {
  if (!gInDebugger) return nullptr;
  // A failed open is remembered, so a process without a terminal tries /dev/tty once and not for
  // each piece of output. The "e" in the mode closes the stream when a child program is executed.
  if (!gTty && !gTtyFailed) {
    gTty = fopen("/dev/tty", "we");
    if (!gTty) gTtyFailed = 1;
  }
  return gTty;
}

// Writes to gFile without testing it, as outText and outFlush do. The public functions return
// early while no log is open, and a new one must do the same.
static void outv(const char *fmt, va_list ap) {
  FILE *tty = ttyCopy();
  if (tty) {
    // vfprintf uses up its argument list, so the terminal gets a copy and the log gets the
    // original.
    va_list cp;
    va_copy(cp, ap);
    vfprintf(tty, fmt, cp);
    va_end(cp);
  }
  vfprintf(gFile, fmt, ap);
}

static void out(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void out(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  outv(fmt, ap);
  va_end(ap);
}

static void outText(const char *text) {
  FILE *tty = ttyCopy();
  if (tty) fputs(text, tty);
  fputs(text, gFile);
}

static void outFlush(void) {
  if (gTty) fflush(gTty);
  fflush(gFile);
}

// A width passed for * is an int, and a negative one means left-justified. Holding the unsigned
// widths at INT_MAX keeps a large one from turning negative.
static int clampInt(uint32_t v) { return v > (uint32_t)INT_MAX ? INT_MAX : (int)v; }

static const char *lastComponent(const char *path) {
  if (!path) return "";
  const char *s = strrchr(path, '/');
  return s ? s + 1 : path;
}

/* "file:line" padded to the trace width, "> ", then the indentation. */
static void outPrefix(const char *file, int line) {
  char pos[4096];
  snprintf(pos, sizeof pos, "%s:%d", lastComponent(file), line);
  out("%-*s> %*s", clampInt(gTraceWidth), pos, clampInt(gIndentWidth), "");
}

/* ---------------------------------------------------------------- warnings */

void zeldebug_warning(const char *fmt, ...) {
  char *full = mem_strcat("ZELDEBUG (warning): ", fmt ? fmt : "");
  va_list ap;
  va_start(ap, fmt);
  alert_vprintf(full, ap);
  va_end(ap);
  free(full);
}

/* ---------------------------------------------------------------- indentation */

static uint32_t satMul(uint32_t a, uint32_t b) {
  // Two 32-bit factors cannot overflow in 64 bits, so the product is exact before it is limited:
  // 0x80000000 times 4 gives UINT32_MAX, where 32-bit arithmetic would give 0 and lose the
  // indentation.
  uint64_t p = (uint64_t)a * b;
  return p > UINT32_MAX ? UINT32_MAX : (uint32_t)p;
}

void zeldebug_setIndent(uint32_t level) {
  gIndentLevel = level;
  gIndentWidth = satMul(gIndentLevel, gIndentStep);
}

// At the upper limit the level stays where it is, as wrapping to 0 would lose the nesting.
// zeldebug_indentOut treats 0 the same way.
uint32_t zeldebug_indentIn(void) {
  if (gIndentLevel == UINT32_MAX)
    zeldebug_warning("max debug-out indent level readched");
  else
    gIndentLevel++;
  gIndentWidth = satMul(gIndentLevel, gIndentStep);
  return gIndentWidth;
}

uint32_t zeldebug_indentOut(void) {
  if (gIndentLevel == 0)
    zeldebug_warning("min debug-out indent level reached");
  else
    gIndentLevel--;
  gIndentWidth = satMul(gIndentLevel, gIndentStep);
  return gIndentWidth;
}

void zeldebug_setIndentStep(uint32_t step) {
  gIndentStep = step;
  gIndentWidth = satMul(gIndentStep, gIndentLevel);
}

uint32_t zeldebug_indentLevel(void) { return gIndentLevel; }
uint32_t zeldebug_indentStep(void) { return gIndentStep; }
uint32_t zeldebug_indentWidth(void) { return gIndentWidth; }
uint32_t zeldebug_traceWidth(void) { return gTraceWidth; }

void zeldebug_setTraceWidth(uint32_t width) {
  DB_ASSERT(width != 0);
  if (width <= 3) zeldebug_warning("desired trace width (%u) is < default (%u)", width, ZDB_DEFAULT_TRACE_WIDTH);
  gTraceWidth = width;
}

/* ---------------------------------------------------------------- trace lines */

/* Each non-empty piece of text between newlines becomes one prefixed line;
** only the first piece is formatted, so conversions in later ones stay as written. */
static int traceLines(const char *file, int line, const char *fmt, va_list *ap) {
  // A null ap means plain text: zeldebug_trace passes it so that even the first piece goes out
  // unformatted and percent signs in it are kept.
  Vector *pieces = stringcache_split(fmt ? fmt : "", "\n");
  uint32_t n = vec_size(pieces);
  for (uint32_t i = 0; i < n; i++) {
    const char *piece = (const char *)vec_elementAt(pieces, i);
    outPrefix(file, line);
    // The first piece uses up the argument list, so it cannot be read again for later ones.
    // "x=%d\ny=%d" with 5 and 6 is logged as "x=5" and then "y=%d".
    if (i == 0 && ap)
      outv(piece, *ap);
    else
      outText(piece);
    outText("\n");
  }
  vec_destroy(pieces);
  return n != 0;
}

void zeldebug_tracef(const char *file, int line, const char *fmt, ...) {
  if (!gFile) return;
  va_list ap;
  va_start(ap, fmt);
  int any = traceLines(file, line, fmt, &ap);
  va_end(ap);
  outFlush();
  if (!any) zeldebug_warning("tracef (at %s:%d) contains no lines", file ? file : "", line);
}

void zeldebug_trace(const char *file, int line, const char *text) {
  if (!gFile) return;
  int any = traceLines(file, line, text, nullptr);
  outFlush();
  if (!any) zeldebug_warning("trace (at %s:%d) contains no lines", file ? file : "", line);
}

void zeldebug_enter(const char *file, int line, const char *func, const char *fmt, ...) {
  if (!gFile) return;
  outPrefix(file, line);
  out("ENTER %s(", func ? func : "");
  if (fmt) {
    va_list ap;
    va_start(ap, fmt);
    outv(fmt, ap);
    va_end(ap);
  }
  outText(")\n");
  outFlush();
  // The ENTER line is written before the level rises, and zeldebug_exit lowers the level before it
  // writes, so the two lines of a call align. Neither touches the level while no log is open.
  zeldebug_indentIn();
}

void zeldebug_exit(const char *file, int line, const char *func, const char *fmt, ...) {
  if (!gFile) return;
  zeldebug_indentOut();
  outPrefix(file, line);
  out("EXIT %s()", func ? func : "");
  if (fmt) {
    outText(" -> ");
    va_list ap;
    va_start(ap, fmt);
    outv(fmt, ap);
    va_end(ap);
  }
  outText("\n");
  outFlush();
}

static void hexBytes(const unsigned char *p, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) out(" %02X", p[i]);
}

static void hexText(const unsigned char *p, uint32_t n) {
  outText(" |");
  // Bytes outside printable ASCII are shown as a dot, so a control character in the data cannot
  // break up the log line.
  for (uint32_t i = 0; i < n; i++) out(" %c", (p[i] >= 0x20 && p[i] <= 0x7E) ? p[i] : '.');
}

void zeldebug_hexdump(const char *name, const void *addr, uint32_t count, uint32_t perLine, int text,
                      const char *file, int line) {
  if (!gFile) return;
  const unsigned char *bytes = (const unsigned char *)addr;
  outPrefix(file, line);
  out("Hexdump: %s (%p)", name ? name : "", addr);
  if (count == 0 || !bytes) {
    outText(" zero bytes\n");
    outFlush();
    return;
  }
  /* A line width of 0 would never advance: show everything on one line. */
  if (perLine == 0 || count <= perLine) {
    outText(" |");
    hexBytes(bytes, count);
    if (text) hexText(bytes, count);
  } else {
    // off is below count inside the loop, so count - off cannot wrap. A dump of 20 bytes at 16 per
    // line runs with n = 16 and then n = 4.
    for (uint32_t off = 0; off < count; off += perLine) {
      uint32_t n = count - off < perLine ? count - off : perLine;
      outText("\n");
      outPrefix(file, line);
      out("%p |", (const void *)(bytes + off));
      hexBytes(bytes + off, n);
      if (text) {
        // A missing byte is padded with three spaces, the width of " %02X", so the text of a short
        // last line stands under that of the others. With 4 of 16 bytes that is 36 spaces.
        for (uint32_t k = n; k < perLine; k++) outText("   ");
        hexText(bytes + off, n);
      }
    }
  }
  outText("\n");
  outFlush();
}

void zeldebug_vprintf(const char *fmt, va_list ap) {
  if (!gFile) return;
  outv(fmt ? fmt : "", ap);
  outText("\n");
  outFlush();
}

void zeldebug_printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  zeldebug_vprintf(fmt, ap);
  va_end(ap);
}

void zeldebug_puts(const char *text) {
  if (!gFile) return;
  outText(text ? text : "");
  outText("\n");
  outFlush();
}

void zeldebug_alert(const char *text) {
  if (!gFile) return;
  // A line number other than 0 means that zeldebug_alertf is running, and the text is then marked
  // with the position it was given. No newline is added here, so the text has to bring its own.
  if (gAlertLine != 0)
    outPrefix(gAlertSrc, gAlertLine);
  else
    outText("ALERT> ");
  outText(text ? text : "");
  outFlush();
}

int zeldebug_alertf(int (*alert_func)(uint32_t, va_list), const char *file, int line, uint32_t number, ...) {
  // alert_func takes only the number and the arguments, so the position travels in file-level
  // variables that zeldebug_alert reads. Setting gAlertLine back to 0 makes later alerts print
  // without a position.
  gAlertSrc = file;
  gAlertLine = line;
  va_list ap;
  va_start(ap, number);
  int r = alert_func(number, ap);
  va_end(ap);
  gAlertLine = 0;
  return r;
}

/* ---------------------------------------------------------------- command line */

void zeldebug_logRun(const Vector *argv) {
  if (!gFile) return;
  // The APP line appears once per process, ahead of the first ARGS line. The flag is cleared only
  // when a log is open, so a call made too early does not use it up.
  if (gAppLinePending) {
    gAppLinePending = 0;
    out("\nAPP: %s\n", stringcache_upper(gTraceName));
  }
  outText("ARGS:");
  uint32_t n = vec_size(argv);
  if (n == 0) outText(" None");
  for (uint32_t i = 0; i < n; i++) {
    const char *a = (const char *)vec_elementAt(argv, i);
    out(" %s", a ? a : "");
  }
  outText("\n");
  outFlush();
}

void zeldebug_logArgv(int count, char **argv) {
  Vector *v = vec_new();
  for (int i = 0; argv && i < count && argv[i]; i++) vec_add(v, stringcache_add(argv[i]));
  zeldebug_logRun(v);
  vec_destroy(v);
}

/* ---------------------------------------------------------------- checks */

void db_assert(const char *cond, const char *file, int line) {
  // Indexed by the assert mode: fatal gives 1503, error 1502 and warning 1501. Entry 0 is not
  // read, because the ignore mode returns first.
  static const uint32_t number[] = {0, 1503, 1502, 1501};
  if (zeldebug_assertMode == ZDB_ASSERT_IGNORE || zeldebug_assertMode > ZDB_ASSERT_WARNING) return;
  alert_assertMsg(number[zeldebug_assertMode], cond ? cond : "", file ? file : "", line);
}

/* ---------------------------------------------------------------- option parsing */

static FILE *openLog(const char *path, int append) {
  FILE *f = fopen(path, append ? "ae" : "we");
  if (!f) alert_msgOnceNoLine(141, "debug-out", path);
  return f;
}

// A leading + asks for appending: "+a.log" sets plus and gives "a.log", while "a.log" comes back
// as it is with plus 0.
static const char *stripPlus(const char *name, int *plus) {
  *plus = name[0] == '+';
  return *plus ? stringcache_add(name + 1) : name;
}

/* Warns about arguments after the first; returns the first or null when there is none. */
static const char *firstArg(const Vector *args, const char *missing) {
  if (vec_size(args) == 0) {
    if (missing) zeldebug_warning("%s", missing);
    return nullptr;
  }
  return (const char *)vec_elementAt(args, 0);
}

static void extraArgs(const Vector *args, const char *keyword, const char *using_) {
  if (vec_size(args) > 1)
    zeldebug_warning("ignoring extraneous arguments with \"%s\" option, using \"%s\"", keyword, using_);
}

static void optNum(Vector *args) {
  const char *a = firstArg(args, "option \"num\", must have an argument");
  if (!a) return;
  extraArgs(args, "num", a);
  // strtoll reports an out-of-range value through errno but does not clear it on success, so an
  // old error has to be removed first. A rejected value leaves gLogNum unchanged.
  errno = 0;
  long long v = strtoll(a, nullptr, 10);
  if (v <= 0 || v > (long long)UINT32_MAX || errno == ERANGE) {
    zeldebug_warning("\"num\" option must be a decimal integer > 0, using \"%u\"", gLogNum);
    return;
  }
  gLogNum = (uint32_t)v;
}

static void optDebug(Vector *args) {
  uint32_t n = vec_size(args);
  if (n == 0) {
    zeldebug_warning("option \"debug\", must have at least one argument");
    return;
  }
  // Created on first use, so a null set means that no "debug" option named a child; genDebug and
  // zeldebug_launchDebugger test for that.
  if (!gDebugSet) gDebugSet = hash_new(13, hash_stringNoCase, hash_stringNoCaseCompare);
  for (uint32_t i = 0; i < n; i++) {
    const char *name = (const char *)vec_elementAt(args, i);
    hash_insert(gDebugSet, name, name);
  }
}

static void optAssert(Vector *args) {
  const char *a = firstArg(args, "option \"assert\", must have an argument");
  if (!a) return;
  a = stringcache_lower(a);
  extraArgs(args, "assert", a);
  for (uint32_t m = 0; m < 4; m++) {
    if (strcmp(a, gAssertNames[m]) == 0) {
      zeldebug_assertMode = m;
      return;
    }
  }
  zeldebug_warning("unknown argument (%s) given to assert option", a);
}

static void optZip(Vector *args) {
  if (gZipPath) {
    zeldebug_warning("Zip file already set to \"%s\", ignoring addtional zip options", gZipPath);
    return;
  }
  const char *name = firstArg(args, nullptr);
  if (!name) name = ZDB_DEFAULT_ZIP;
  extraArgs(args, "zip", name);
  int plus;
  name = stripPlus(name, &plus);
  // Without a + an existing package is removed, with it the package is added to. genZip hands
  // children the + form, so a child does not delete the package its parent has begun.
  if (!plus && osdep_fileExists(name)) {
    zeldebug_warning("Package zip \"%s\" already exists and will be over-written", name);
    if (remove(name) != 0) zeldebug_warning("Unable to remove \"%s\", it will be updated if possible", name);
  }
  gZipPath = stringcache_add(name);
}

static void optOut(Vector *args) {
  const char *a = firstArg(args, "option \"out\", must have a filename argument");
  if (!a) return;
  gDefaultName = 0;
  extraArgs(args, "out", a);
  if (gFilePath) zeldebug_warning("debug-out file was set to \"%s\", resetting to \"%s\"", gFilePath, a);
  int append;
  const char *name = stripPlus(a, &append);
  // The new log is opened before the old one is closed, so the old one stays in use when the open
  // fails.
  FILE *f = openLog(name, append);
  if (!f) return;
  if (gFile) fclose(gFile);
  gFile = f;
  gFilePath = stringcache_add(name);
}

/* ---------------------------------------------------------------- child option text */

struct DbOption;
typedef void (*DboHandler)(Vector *args);
typedef const char *(*DboGenerator)(int caller, const char *callee, const DbOption *opt);

// One row ties a keyword to the bits it sets, to the handler for its arguments and to the function
// that writes it out again for a child. The handler may be null, but the generator is called
// without a test and must be set.
struct DbOption {
  uint32_t dbo_bits;
  const char *dbo_keyword;
  DboHandler dbo_handler;
  DboGenerator dbo_optGenerator;
};

static const char *genBits(int caller, const char *callee, const DbOption *opt) {
  return (zeldebug_flags & opt->dbo_bits) ? opt->dbo_keyword : nullptr;
}

static const char *genOut(int caller, const char *callee, const DbOption *opt) {
  // A default log is not passed on, because a child opens its own. A log named by "out" is shared,
  // and the + makes the child append to it instead of emptying it.
  if (gDefaultName || !gFilePath) return nullptr;
  return stringcache_printf("%s:+%s", opt->dbo_keyword, gFilePath);
}

static const char *genZip(int caller, const char *callee, const DbOption *opt) {
  return gZipPath ? stringcache_printf("%s:+%s", opt->dbo_keyword, gZipPath) : nullptr;
}

static const char *genAssert(int caller, const char *callee, const DbOption *opt) {
  if (zeldebug_assertMode == ZDB_ASSERT_IGNORE || zeldebug_assertMode > ZDB_ASSERT_WARNING) return nullptr;
  return stringcache_printf("%s:%s", opt->dbo_keyword, gAssertNames[zeldebug_assertMode]);
}

/* The drivers themselves are never handed to the debugger by the front end's list. */
static const char *genDebug(int caller, const char *callee, const DbOption *opt) {
  if (caller != DBC_ORVIK || !gDebugSet) return nullptr;
  Vector *names = hash_keys(gDebugSet);
  const char *text = opt->dbo_keyword;
  int any = 0;
  for (uint32_t i = 0; i < vec_size(names); i++) {
    const char *name = (const char *)vec_elementAt(names, i);
    // With nyxc and as1 in the set the result is "debug:as1". If all names are skipped, any stays
    // 0 and no option is made, since a bare "debug" would only draw a warning from the child.
    if (strncasecmp(name, "nyxc", 4) == 0) continue;
    text = stringcache_printf("%s:%s", text, name);
    any = 1;
  }
  vec_destroy(names);
  return any ? text : nullptr;
}

/* Each start of a child gets its own log number, so repeated passes keep separate default logs. */
static const char *genNum(int caller, const char *callee, const DbOption *opt) {
  if (zeldebug_flags == 0) return nullptr;
  if (!gStartCounts) gStartCounts = hash_new(13, hash_stringNoCase, hash_stringNoCaseCompare);
  // The count itself is stored in the value pointer, with no memory behind it. A null from
  // hash_remove counts as 0, so the first start of a callee gets 1 and the next gets 2.
  uintptr_t n = (uintptr_t)hash_remove(gStartCounts, callee) + 1;
  hash_insert(gStartCounts, callee, (const void *)n);
  return stringcache_printf("%s:%u", opt->dbo_keyword, (unsigned)n);
}

/* Matching order and the order of the text handed to children. */
static const DbOption gOptions[] = {
    {ZDB_TRACE, "default", nullptr, genBits},
    {ZDB_TRACE, "on", nullptr, genBits},
    {0, "out", optOut, genOut},
    {ZDB_SDB, "sdb", nullptr, genBits},
    {ZDB_DWARF, "dwarf", nullptr, genBits},
    {0, "zip", optZip, genZip},
    {ZDB_ALERT, "alerts", nullptr, genBits},
    {0, "assert", optAssert, genAssert},
    {0, "debug", optDebug, genDebug},
    {ZDB_MASTERLISTS, "adt", nullptr, genBits},
    {0, "num", optNum, genNum},
};
#define ZDB_NOPTIONS (sizeof gOptions / sizeof gOptions[0])

// A call has a side effect: genNum counts a start, so call this once for each child started. With
// only "alerts" given, the first call for as1 returns "--zeldebug=alerts,num:1". Null means there
// is nothing to pass on.
const char *zeldebug_optionString(int caller, const char *callee) {
  DB_ASSERT(caller == DBC_ORVIK || caller == DBC_DRIVER);
  const char *name = stringcache_add(callee ? callee : "");
  const char *joined = nullptr;
  for (size_t i = 0; i < ZDB_NOPTIONS; i++) {
    const char *s = gOptions[i].dbo_optGenerator(caller, name, &gOptions[i]);
    if (!s || !*s) continue;
    joined = joined ? stringcache_printf("%s,%s", joined, s) : s;
  }
  return joined ? stringcache_concat("--zeldebug=", joined) : nullptr;
}

void zeldebug_parseOptions(const char *option) {
  if (gParsed) {
    zeldebug_warning("Ignoring extra --zeldebug options");
    return;
  }
  gParsed = 1;
  if (!option) option = "";
  const char *eq = strchr(option, '=');
  Vector *items = stringcache_split(eq ? eq + 1 : option, ",");
  for (uint32_t i = 0; i < vec_size(items); i++) {
    const char *item = (const char *)vec_elementAt(items, i);
    const DbOption *opt = nullptr;
    for (size_t k = 0; k < ZDB_NOPTIONS && !opt; k++) {
      const char *kw = gOptions[k].dbo_keyword;
      // Only the length of the keyword is compared, so "out:x.log" finds "out". The first matching
      // row wins, so a keyword that begins with another one would have to stand before it in
      // gOptions.
      if (strncmp(item, kw, strlen(kw)) == 0) opt = &gOptions[k];
    }
    if (!opt) {
      zeldebug_warning("unknown option \"%s\"", item);
      continue;
    }
    zeldebug_flags |= opt->dbo_bits;
    if (opt->dbo_handler) {
      // What follows the first colon is split into arguments: "debug:as1:ld1" gives as1 and ld1.
      // An item without a colon hands its handler a null vector.
      const char *colon = strchr(item, ':');
      Vector *args = colon ? stringcache_split(colon + 1, ":") : nullptr;
      opt->dbo_handler(args);
      vec_destroy(args);
    }
  }
  vec_destroy(items);

  // This waits until the whole list is read, because "num" may come after the keyword that sets a
  // flag. "--zeldebug=on,num:3" with the trace name orvik opens orvik-3.out, emptied if it exists.
  if (zeldebug_flags != 0 && !gFile) {
    gFilePath = stringcache_printf("%s-%u.out", gTraceName, gLogNum);
    gFile = openLog(gFilePath, 0);
  }
  if (zeldebug_flags & ZDB_MASTERLISTS) {
    hash_masterListOn(1);
    skiplist_masterListOn(1);
    vec_masterListOn(1);
  }
}

/* ---------------------------------------------------------------- debug package */

/* Entry name of a file in the package.  Names never leave the archive root:
** "." and empty components are dropped and ".." is resolved lexically; an
** absolute path goes below SYSTEM_ROOT, and a relative one that climbs out
** of the working directory is made absolute first, so that two different
** files cannot share one name. */
static const char *entryName(const char *path) {
  const char *slashed = stringcache_translate(path, "\\", "/");
  int absolute = slashed[0] == '/';
  Vector *parts = stringcache_split(slashed, "/");
  Vector *kept = vec_new();
  int escaped = 0;
  for (uint32_t i = 0; i < vec_size(parts); i++) {
    const char *c = (const char *)vec_elementAt(parts, i);
    if (strcmp(c, ".") == 0) continue;
    // src/../a.c becomes a.c, and /../a.c becomes SYSTEM_ROOT/a.c because the root has no parent.
    // Only a relative path with nothing left to pop counts as escaped.
    if (strcmp(c, "..") == 0) {
      if (vec_size(kept) != 0)
        vec_pop(kept);
      else if (!absolute)
        escaped = 1;
      continue;
    }
    vec_add(kept, c);
  }
  const char *name = nullptr;
  if (escaped) {
    char *cwd = osdep_getcwd();
    // In /w/p the path ../a.c becomes /w/p/../a.c and then SYSTEM_ROOT/w/a.c. The joined path is
    // absolute, so the inner call cannot escape and does not recurse again. Without a usable
    // working directory the name is built from the kept parts below.
    if (cwd && cwd[0] == '/') name = entryName(stringcache_printf("%s/%s", cwd, slashed));
    free(cwd);
  }
  if (!name) {
    name = absolute ? ZDB_ARCHIVE_ROOT : "";
    for (uint32_t i = 0; i < vec_size(kept); i++) {
      const char *c = (const char *)vec_elementAt(kept, i);
      name = *name ? stringcache_printf("%s/%s", name, c) : c;
    }
  }
  vec_destroy(kept);
  vec_destroy(parts);
  return name;
}

const char *zeldebug_packageEntryName(const char *path) { return path ? entryName(path) : nullptr; }

void zeldebug_packageAddWithComment(const char *path, const char *comment) {
  if (!gZipPath || !path || !osdep_fileExists(path)) return;
  const char *entry = entryName(path);
  struct stat st;
  int regular = stat(path, &st) == 0 && S_ISREG(st.st_mode);

  zip_t *za;
  int err = 0;
  if (osdep_fileExists(gZipPath)) {
    za = zip_open(gZipPath, 0, &err);
    if (!za) {
      zeldebug_warning("Unable to open package zip file (%s) for reading to append \"%s\"", gZipPath, path);
      return;
    }
  } else {
    za = zip_open(gZipPath, ZIP_CREATE | ZIP_EXCL, &err);
    if (!za) {
      zeldebug_warning("Unable to init package zip file (%s) to add \"%s\"", gZipPath, path);
      return;
    }
  }

  /* Only plain files are packed: a directory or device would make the whole close fail. */
  zip_int64_t idx = -1;
  // libzip reads the file when the archive is closed and not here, so the file must stay in place
  // until zip_close has run.
  zip_source_t *src = (regular && *entry) ? zip_source_file(za, path, 0, -1) : nullptr;
  if (src) {
    idx = zip_file_add(za, entry, src, ZIP_FL_OVERWRITE);
    // zip_file_add takes over the source when it succeeds, so it may be freed here only after a
    // failure.
    if (idx < 0) zip_source_free(src);
  }
  if (idx >= 0 && zip_set_file_compression(za, (zip_uint64_t)idx, ZIP_CM_DEFLATE, 6) != 0) idx = -1;
  if (idx >= 0 && comment && zip_file_set_comment(za, (zip_uint64_t)idx, comment, (zip_uint16_t)strlen(comment), 0) != 0)
    idx = -1;
  if (idx < 0) zeldebug_warning("Unable to add archive \"%s\" (from \"%s\") to package zip (%s)", entry, path, gZipPath);

  /* zip_close writes a new archive and renames it into place, so a failure
  ** leaves the package as the last successful add left it. */
  if (zip_close(za) != 0) {
    zeldebug_warning("Unable to finalize package zip (%s) after adding \"%s\"", gZipPath, path);
    // A failed zip_close leaves the archive open, so it still has to be discarded to free its
    // memory.
    zip_discard(za);
  }
}

void zeldebug_packageAdd(const char *path) { zeldebug_packageAddWithComment(path, nullptr); }

void zeldebug_packageFinish(void) {
  /* Once only: a fatal report from in here would come back through cleanExit. */
  if (gFinished) return;
  gFinished = 1;
  /* The master lists go into the log before it is packed, so the package holds the whole log. */
  if (zeldebug_flags & ZDB_MASTERLISTS) {
    hash_dumpMasterList();
    skiplist_dumpMasterList();
    vec_dumpMasterList();
  }
  // A log named by "out" may be shared with children, so it is packed only by the process whose
  // package name equals its trace name. A default log is packed by the process that opened it.
  int owner = strcmp(gPackageName, gTraceName) == 0;
  if ((owner || gDefaultName) && gFilePath) zeldebug_packageAdd(gFilePath);
}

/* ---------------------------------------------------------------- children */

static const char *childName(const char *path) {
  // The directory and the last suffix are dropped, so /opt/bin/as1.exe gives as1 and lib.so.1
  // gives lib.so. The result is looked up among the "debug" names.
  const char *base = lastComponent(path);
  const char *dot = strrchr(base, '.');
  if (!dot) return stringcache_add(base);
  char *stem = mem_sprintf("%.*s", (int)(dot - base), base);
  const char *r = stringcache_add(stem);
  free(stem);
  return r;
}

// The debugger numbers breakpoints from 1 in the order they are set, so "add 2" means main and the
// first two lines must keep their order. Reaching main sets gInDebugger, which turns on the
// terminal copy of the log.
static const char *const gDebuggerCommands =
    "break set --name db_assert\n"
    "break set --name main\n"
    "break command add 2\n"
    "expr gInDebugger=1\n"
    "DONE\n"
    "run";

/* The command file is a registered temporary, so a signal while the debugger
** runs does not leave it behind. */
static char *writeDebuggerCommands(void) {
  char *name;
  int fd = osdep_tempOpen(nullptr, nullptr, &name);
  if (fd < 0) return nullptr;
  size_t len = strlen(gDebuggerCommands), done = 0;
  // A write may store only part of the text or be interrupted by a signal, so it goes on from
  // done. The result of close is tested as well, since an error can first show up there.
  while (done < len) {
    ssize_t w = write(fd, gDebuggerCommands + done, len - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += (size_t)w;
  }
  if (close(fd) != 0 || done != len) {
    osdep_tempRemove(name);
    free(name);
    return nullptr;
  }
  return name;
}

static int runDirect(const char *path, const Vector *argv) {
  uint32_t n = vec_size(argv);
  const char **a = (const char **)mem_alloc(mem_mulSize((size_t)n + 1, sizeof *a));
  for (uint32_t i = 0; i < n; i++) a[i] = (const char *)vec_elementAt(argv, i);
  a[n] = nullptr;
  int status = osdep_runCommand(path, a);
  free(a);
  return status;
}

/* The caller's vector is never changed; the argument arrays are built here. */
int zeldebug_launchDebugger(const char *path, Vector *argv, int force) {
  Vector *own = nullptr;
  if (!argv) {
    own = vec_new();
    if (path) vec_add(own, stringcache_add(path));
    argv = own;
  }
  // Noted before path is filled in from argv, because a launch without an explicit path goes to
  // the debugger only when forced.
  int pathGiven = path != nullptr;
  if (!path) path = (const char *)vec_elementAt(argv, 0);
  int status = -1;
  if (!path) goto done;

  if (!force && (!pathGiven || !gDebugSet)) {
    status = runDirect(path, argv);
    goto done;
  }
  {
    // The enclosing braces give these variables their own scope, because C++ does not let the
    // earlier jumps to done pass over initialised declarations.
    const char *name = childName(path);
    if (gDebuggerAvail < 0) {
      gDebuggerAvail = osdep_fileExists(gDebuggerPath) ? 1 : 0;
      if (!gDebuggerAvail) zeldebug_warning("Debugger \"%s\" is not available", gDebuggerPath);
    }
    // A forced launch can get here with gDebugSet still null; testing force first keeps
    // hash_haskey from being called then.
    if (!gDebuggerAvail || (!force && !hash_haskey(gDebugSet, name))) {
      status = runDirect(path, argv);
      goto done;
    }
    char *cmdFile = writeDebuggerCommands();
    if (!cmdFile) {
      zeldebug_warning("Unable to create a debugger command file, starting \"%s\" directly", path);
      status = runDirect(path, argv);
      goto done;
    }
    const char *prog = stringcache_add(path);
    Vector *dbv = vec_new();
    vec_add(dbv, prog);
    vec_add(dbv, "-s");
    vec_add(dbv, stringcache_add(cmdFile));
    vec_add(dbv, "--");
    vec_add(dbv, prog);
    for (uint32_t i = 1; i < vec_size(argv); i++) vec_add(dbv, vec_elementAt(argv, i));
    status = runDirect(gDebuggerPath, dbv);
    vec_destroy(dbv);
    // The command file has to last until the debugger run has returned. Its name came from
    // writeDebuggerCommands and is owned here, so it is freed after the removal.
    osdep_tempRemove(cmdFile);
    free(cmdFile);
  }
done:
  vec_destroy(own);
  return status;
}
