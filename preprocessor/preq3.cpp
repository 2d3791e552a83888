// The preprocessor's options, source files and dependency list.
#include "preq3.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "buffer.h"
#include "cmode.h"
#include "freecache.h"
#include "hash.h"
#include "html.h"
#include "macro.h"
#include "osdep.h"
#include "passopt.h"
#include "ppexpr.h"
#include "preq1.h"
#include "preq6.h"
#include "registry.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Turns command-line options into the gPreq settings, loads source files for the input stack and
// writes the make-style dependency rule. opt_process hands each option to a handler chosen through
// kPreqRows, and the handler fills gPreq. files_openSource reads a file whole, records its path in
// gIncluded and pushes it as the current input; files_writeDependencies later walks that same
// table. files_createTables must come before the first files_openSource, and again after
// files_resetRun.
PreqSettings gPreq;

// Members without an initializer become zero or null, while the names return to "" and
// significance to 31. gIdentMax is a separate copy that this does not touch.
void preq_resetSettings(void) { gPreq = PreqSettings{}; }

HashTable *gIncluded;

static HashTable *gListed;       /* names written by -H */
// Set by depHead so that a second call writes nothing; files_resetRun clears it for the next run.
static int gDepHeadWritten;

/* ---------------------------------------------------------------- options */

static void onMacroDump(const char *v, const char *w) { gPreq.macroDump = 1; }
static void onUdf(const char *v, const char *w) { gPreq.htmlPath = stringcache_add(v); }

static void onCmode(const char *v, const char *w) {
  cmode_set(v);
  // Taken from the mode now in force, not from the option text, so a later --cmode= also switches
  // the flag and the scanner's ";" comments off again.
  gPreq.asmSource = cmode_get() == CMODE_VORASM;
  scan_setVorasm(gPreq.asmSource);
}

static void onDepNoSys(const char *v, const char *w) { gPreq.depNoSys = 1; }

static void onInclude(const char *v, const char *w) {
  // Appends to the earlier text, so a.h and then b.h give two #include lines in command-line
  // order.
  gPreq.includePrefix = stringcache_printf("%s#include <%s>\n", gPreq.includePrefix, v);
}

static void onComments(const char *v, const char *w) { gPreq.keepComments = 1; }
static void onDefine(const char *v, const char *w) { macro_defineOption(v); }

/* The common -E, and a format digit reaches the scanner's source-line display too. */
static void onFormat(const char *v, const char *w) {
  // Must run first, since it records the formatMode read on the next line; a negative value leaves
  // the scanner's mode alone.
  passopt_onFormat(v, w);
  if (passopt.formatMode >= 0) scan_setFormatMode(passopt.formatMode);
}

static void onMainName(const char *v, const char *w) {
  if (v[0] != 0) gPreq.mainName = stringcache_add(v), gPreq.mainNameGiven = 1;
}

static void onListIncludes(const char *v, const char *w) { gPreq.listIncludes = 1; }

static void onIncludeDir(const char *v, const char *w) {
  // Tested before the store: at 255 entries index 254 is taken, and one more would land past the
  // array.
  if (gPreq.includeCount == PREQ_MAX_INCLUDE_DIRS) alert_fatal(147);
  gPreq.includeDirs[gPreq.includeCount++] = stringcache_add(v);
}

static void onDepStyle(const char *v, const char *w) {
  // DEP_NONE is 0, so only an accepted style blocks a later -L; after a rejected value a valid one
  // still counts.
  if (gPreq.depStyle) alert_msg(1447, v);
  else if (v[0] == 0) alert_msg(1448);
  else if (strcmp(v, "gcc") == 0) gPreq.depStyle = DEP_GCC;
  else if (strcmp(v, "list") == 0) gPreq.depStyle = DEP_LIST;
  else alert_msg(1449, v);
}

static void onSignificance(const char *v, const char *w) {
  // strtoul would accept a sign and turn "-5" into a huge number, which would then be cut to 255.
  if (!isdigit((unsigned char)v[0])) return;
  unsigned long n = strtoul(v, nullptr, 10);
  // Clamps to 31..255: 8 gives 31, 40 stays 40, 300 gives 255. The upper limit matters to
  // readIdent, whose callers' buffers are sized for names of at most 255 characters and a
  // terminator.
  gPreq.significance = n <= 30 ? 31 : n >= 256 ? 255 : (uint32_t)n;
}

static void onSizes(const char *v, const char *w) {
  if (v[0] == '*' || v[0] == 'P' || v[0] == 'p') ppexpr_sizeOption(v + 1, 1, w);
  else ppexpr_sizeOption(v, 0, w);
}

static void onUndefine(const char *v, const char *w) { macro_undefineOption(v); }
static void onPrintSearch(const char *v, const char *w) { gPreq.printSearch = 1; }

/* preq's own options; the common ones (--edf=, --emax=, --disl=,
** --msgdisable=, --ver, --zeldebug=, -W) come from passopt.  "-dM" stands
** before "-D", being the one option matched in exactly one form; the letters
** of the others match in either case. */
static const PassOptRow kPreqRows[] = {
  {"-dM", PASSOPT_WORD, onMacroDump},
  {"--udf=", PASSOPT_VALUE, onUdf},
  {"--cmode=", PASSOPT_VALUE, onCmode},
  {"--dep_nosys", PASSOPT_WORD, onDepNoSys},
  {"--include=", PASSOPT_VALUE, onInclude},
  {"-C", PASSOPT_VALUE, onComments},
  {"-D", PASSOPT_VALUE, onDefine},
  {"-E", PASSOPT_VALUE, onFormat},
  {"-F", PASSOPT_VALUE, onMainName},
  {"-H", PASSOPT_VALUE, onListIncludes},
  {"-I", PASSOPT_VALUE, onIncludeDir},
  {"-L", PASSOPT_VALUE, onDepStyle},
  {"-N", PASSOPT_VALUE, onSignificance},
  {"-S", PASSOPT_VALUE, onSizes},
  {"-U", PASSOPT_VALUE, onUndefine},
  {"-V", PASSOPT_VALUE, onPrintSearch},
  {nullptr, 0, nullptr},
};

int opt_process(int argc, char **argv, const char **files, int maxFiles) {
  int nfiles = 0;
  // The default is set before the loop so that a --cmode= option can replace it.
  cmode_set("mrb");
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    // A lone "-" is counted as a file argument, not as an option.
    if (a[0] != '-' || a[1] == 0) {
      if (nfiles < maxFiles) files[nfiles] = a;
      // Counts past maxFiles too, so the result can exceed the number of entries filled; a caller
      // must compare before indexing files.
      nfiles++;
      continue;
    }
    if (!passopt_apply(kPreqRows, a)) alert_msg(168, a);
  }
  // Copied after the loop because -N may stand anywhere; the scanner cuts names by gIdentMax, not
  // by the setting.
  gIdentMax = gPreq.significance;
  return nfiles;
}

const char *opt_includePrefix(void) { return gPreq.includePrefix; }

void opt_openHtml(const char *title, int argc, char **argv) {
  if (gPreq.htmlPath == nullptr) return;
  HTML_open(gPreq.htmlPath, "PREQ information for ", title, "udf_styles.css");
  HTML_useTOC(3);
  // The macro table functions and scan_htmlClose do nothing unless this is set; scan_htmlClose
  // clears it.
  gPreq.htmlOpen = 1;
  HTML_heading(1, "PREQ");
  Vector *v = vec_new();
  for (int i = 0; i < argc; i++) vec_add(v, argv[i]);
  HTML_commandLine(v, argc, "PREQ");
  vec_destroy(v);
}

/* ---------------------------------------------------------------- files */

/* The buffer of a whole file: sized in size_t, since a file or stream can
** outgrow 32 bits; running out of memory is fatal 296.  A regular file is
** read into a buffer of its size at once. */
unsigned char *files_readAll(int fd, size_t *size) {
  struct stat st;
  if (fstat(fd, &st) != 0) return nullptr;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return nullptr;
  }
  Buf b = BUF_INIT;
  // Starting size for pipes and for files that report size 0; the loop grows the buffer as needed.
  size_t first = 65536;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    // Keeps the additions to the size below from wrapping around.
    if ((uintmax_t)st.st_size > SIZE_MAX - 2) alert_fatal(296);
    first = (size_t)st.st_size;
  }
  /* One spare byte beyond the terminator the buffer always keeps. */
  buf_reserve(&b, first + 1);
  // The reported size is only a first guess: reading goes on until read returns 0, so a file that
  // grows meanwhile is still taken whole.
  for (;;) {
    // Two bytes stay free for the terminator and the newline prepareData may add. With cap 10 and
    // len 8 the read would ask for 0 bytes, and its 0 result would pass for the end of the file.
    if (b.cap - b.len < 3) buf_reserve(&b, b.cap);
    ssize_t r = read(fd, b.data + b.len, b.cap - b.len - 2);
    if (r < 0) {
      if (errno == EINTR) continue;
      buf_free(&b);
      return nullptr;
    }
    if (r == 0) break;
    b.len += (size_t)r;
    b.data[b.len] = 0;
  }
  *size = b.len;
  // The caller now owns the buffer; once given to push_file, it is freed by scan_popLevel.
  return (unsigned char *)buf_take(&b);
}

static uint32_t includedHash(const void *key) {
  uint32_t h = 0;
  for (const char *s = (const char *)key; *s; s++) {
    // A final ".h" is left out, so "ab" and "ab.h" both hash to 4 * 97 + 98 = 486 and only the key
    // comparison separates them. Each step shifts by two bits, so just the last 16 characters
    // before the suffix count.
    if (strcmp(s, ".h") == 0) break;
    h = (unsigned char)*s + 4 * h;
  }
  return h;
}

void files_createTables(void) {
  gIncluded = hash_new(237, includedHash, hash_stringCompare);
  gListed = hash_new(128, hash_string, hash_stringCompare);
}

void files_resetRun(void) {
  hash_destroy(gIncluded);
  hash_destroy(gListed);
  // With a null table files_isIncluded answers 0 and files_writeDependencies skips its walk.
  gIncluded = nullptr;
  gListed = nullptr;
  gDepHeadWritten = 0;
}

int files_isIncluded(const char *path) { return gIncluded != nullptr && hash_lookup(gIncluded, path) != nullptr; }

static int openRead(const char *path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

int files_openSource(const char *path) {
  const char *opened = stringcache_add(path);
  int fd = openRead(opened);
  if (fd < 0) {
    const char *lower = stringcache_lower(path);
    // The lower-case name is tried only when it differs and the exact one failed. From then on it
    // is the recorded name: "Foo.h" opened as "foo.h" is listed as "foo.h".
    if (strcmp(lower, path) != 0 && (fd = openRead(lower)) >= 0) {
      alert_msg(164, path);
      alert_msg(165, path);
      opened = lower;
    }
  }
  if (fd < 0) return 0;
  size_t size;
  unsigned char *data = files_readAll(fd, &size);
  close(fd);
  if (data == nullptr) return 0;
  // A file included repeatedly is pushed each time but entered once, so the rule names it once.
  if (!hash_haskey(gIncluded, opened)) hash_insert(gIncluded, opened, opened);
  if (gPreq.listIncludes && !hash_haskey(gListed, opened)) {
    hash_insert(gListed, opened, opened);
    fprintf(stderr, "%s\n", opened);
    fflush(stderr);
  }
  push_file(opened, data, size);
  return 1;
}

/* ---------------------------------------------------------------- dependencies */

/* A path as make reads it: "\" as "/", and blanks, "#", ":" and "$" escaped. */
static void depPath(const char *p) {
  // The leading blank separates names in the rule; list-style lines start with it too.
  out_char(' ');
  for (; *p; p++) {
    switch (*p) {
    case '\\': out_char('/'); break;
    case ' ': out_str("\\ "); break;
    case '#': out_str("\\#"); break;
    case ':': out_str("\\:"); break;
    case '$': out_str("$$"); break;
    default: out_char((unsigned char)*p); break;
    }
  }
}

/* The extension after the last "." of the last path component, or null. */
static const char *extensionOf(const char *p) {
  const char *slash = strrchr(p, '/');
  // Searching from the last slash keeps a directory's dot out: "v1.2/main" has no extension.
  const char *dot = strrchr(slash != nullptr ? slash : p, '.');
  return dot != nullptr ? dot + 1 : nullptr;
}

static const char *withoutExtension(const char *p) {
  const char *ext = extensionOf(p);
  // The length excludes the dot: in "src/main.c" the extension starts at 9, so 8 characters,
  // "src/main", remain.
  return ext != nullptr ? stringcache_prefix(p, (uint32_t)(ext - 1 - p)) : p;
}

static void depHead(const char *stem) {
  if (gDepHeadWritten) return;
  gDepHeadWritten = 1;
  if (gPreq.depStyle != DEP_GCC) return;
  const char *ext = extensionOf(gPreq.mainName);
  const char *target = "obj";
  if (ext != nullptr && strcmp(ext, "c") == 0) target = (cmode_get() & (CMODE_MRB | CMODE_QCL)) ? "parn" : "o";
  // Both the stem as given and the object name become targets: stem "out.d", main input "main.c"
  // and target "parn" give " out.d  out.parn:  main.c".
  depPath(stem);
  out_char(' ');
  depPath(withoutExtension(stem));
  out_char('.');
  out_str(target);
  out_str(": ");
  /* Standard input has no name to depend on; the head still has its targets. */
  if (*gPreq.mainName == 0) return;
  depPath(withoutExtension(gPreq.mainName));
  if (ext != nullptr) {
    out_char('.');
    out_str(ext);
  }
}

static int underInstallation(const char *path) {
  const char *dir = reg_instdir(REG_BASE);
  if (dir == nullptr) return 0;
  char *d = osdep_absPath(dir), *p = osdep_absPath(path);
  int under = 0;
  if (d != nullptr && p != nullptr) {
    size_t n = strlen(d);
    while (n > 1 && d[n - 1] == '/') n--;
    // The character after the prefix must end a component; otherwise "/opt/tool2/x.h" would count
    // as under "/opt/tool".
    under = strncmp(p, d, n) == 0 && (p[n] == '/' || p[n] == 0);
  }
  free(d);
  free(p);
  return under;
}

void write_dependency_rule(const char *path) {
  // A newline would break the rule in two, so the name is reported with "?" in its place and
  // skipped.
  if (strchr(path, '\n') != nullptr) {
    alert_typedText("0", "include file name \"%s\" holds a newline; left out of the dependency rule",
                    stringcache_translate(path, "\n", "?"));
    return;
  }
  if (gPreq.depNoSys && underInstallation(path)) return;
  depPath(path);
  if (gPreq.depStyle == DEP_LIST) out_char('\n');
}

static int writeEntry(void *ctx, void *key, void *value) {
  write_dependency_rule((const char *)key);
  return 0;
}

void files_writeDependencies(const char *stem) {
  // The head carries the targets, so it must precede the entries; list style has none.
  if (gPreq.depStyle == DEP_GCC) depHead(stem);
  if (gIncluded != nullptr) hash_walk(gIncluded, nullptr, writeEntry);
}
