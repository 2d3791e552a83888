// util: file names, temporary files and linker-option helpers of the driver.
#include "util.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "driver.h"
#include "freecache.h"
#include "hash.h"
#include "lists.h"
#include "osdep.h"
#include "outfile.h"
#include "qdb.h"
#include "stringcache.h"
#include "vector.h"

// Keeps the driver's output and object naming, its temporary and unfinished files, and the filter
// that lets the user's linker options displace generated ones. The setters fill gUtil, and
// output_file_name and object_file_name build paths from it; names are interned, so they can be
// kept and compared by pointer. Temporary names are created in one private run directory and
// recorded, and remove_temp_files deletes them later. Generated linker options all go through
// add_link_option, so the user's list must be set before them.
static struct UtilState {
  const char *outName;
  /* The directories as the user named them (normalised, relative kept so
  ** that the names written into dependency files match the names a
  ** Makefile uses); outDirAbs only decides whether two names agree. */
  const char *outDir, *outDirAbs, *objDir;
  int gccStyle;
  const char *runDir;   /* the private directory of every derived temporary name */
  Vector *temps;        /* names recorded for removal, in order */
  Vector *unfinished;   /* outputs a failed run removes (record_failure_file) */
  Vector *userLink;     /* the user's linker options */
  uint32_t serial;      /* makes the derived names unique within the run */
} gUtil;

// Forgets the recorded names without deleting the files, so the remove functions have to run
// first. userLink is not destroyed, because it belongs to the caller of util_setUserLinkOptions.
void util_reset(void) {
  vec_destroy(gUtil.temps);
  vec_destroy(gUtil.unfinished);
  memset(&gUtil, 0, sizeof gUtil);
}

/* ---- Names ---- */

static const char *absNormal(const char *dir) {
  // If no absolute or normalised form can be had, the name as given is used, so the result is not
  // null.
  char *abs = osdep_absPath(dir);
  char *norm = osdep_pathNormalize(abs ? abs : dir);
  const char *r = stringcache_add(norm ? norm : dir);
  free(abs);
  free(norm);
  return r;
}

/* A directory as named: normalised, without "./" in front or "/" behind;
** the current directory is ".". */
static const char *asNamed(const char *dir) {
  char *norm = osdep_pathNormalize(dir);
  const char *p = norm ? norm : dir;
  while (p[0] == '.' && p[1] == '/') {
    p += 2;
    while (*p == '/') p++;
  }
  // An empty remainder, as from "./", becomes "."; the n > 1 limit keeps the root "/" from being
  // stripped to nothing. p points into norm, so norm is freed only after the text is interned.
  size_t n = strlen(p);
  while (n > 1 && p[n - 1] == '/') n--;
  const char *r = n == 0 ? "." : stringcache_prefix(p, (uint32_t)n);
  free(norm);
  return r;
}

// May be called repeatedly as long as the directories agree in absolute form: "out" and "./out"
// are the same, and the first spelling is kept. A different one is fatal.
void set_output_dir(const char *dir) {
  if (!osdep_isDir(dir)) alert_fatal(1180, dir);
  const char *abs = absNormal(dir);
  if (gUtil.outDirAbs && strcmp(gUtil.outDirAbs, abs) != 0) alert_fatal(1255);
  if (gUtil.outDirAbs) return;
  gUtil.outDirAbs = abs;
  gUtil.outDir = asNamed(dir);
  co.outdir = gUtil.outDir;
}

// "build/app" sets the directory to "build" and the name to "app.hex", or "app.obj" when only
// objects are made ("app.o" in gcc style, which must therefore be set earlier). For "/app" the
// part before the slash is empty, so "/" is passed instead.
void set_output_name(const char *path) {
  const char *slash = strrchr(path, '/');
  if (slash) set_output_dir(slash == path ? "/" : stringcache_prefix(path, (uint32_t)(slash - path)));
  const char *base = slash ? slash + 1 : path;
  /* A name that has an extension keeps it; "app." stays as it is. */
  if (strchr(base, '.') == nullptr) base = stringcache_printf("%s.%s", base, co.objOnly ? util_objectExt() : "hex");
  gUtil.outName = stringcache_add(base);
}

const char *util_outputName(void) { return gUtil.outName; }
const char *util_outputDir(void) { return gUtil.outDir; }
// Null clears the setting. Unlike the output directory, the name is not checked for existence and
// may be replaced.
void util_setObjectDir(const char *dir) { gUtil.objDir = dir ? asNamed(dir) : nullptr; }
const char *util_objectDir(void) { return gUtil.objDir; }
void util_setGccStyle(int on) { gUtil.gccStyle = on; }
const char *util_objectExt(void) { return gUtil.gccStyle ? "o" : "obj"; }

// Drops the directory and the last extension: "src/main.p1.obj" gives "main.p1". The dot is sought
// after the slash, so one in a directory name does no harm.
static const char *withoutExt(const char *name) {
  const char *base = strrchr(name, '/');
  base = base ? base + 1 : name;
  const char *dot = strrchr(base, '.');
  return dot ? stringcache_prefix(base, (uint32_t)(dot - base)) : stringcache_add(base);
}

static const char *normalJoin(const char *dir, const char *name) {
  // No directory and "." both give the bare name, "main.d" rather than "./main.d".
  if (dir == nullptr || strcmp(dir, ".") == 0) return asNamed(name);
  char *joined = osdep_pathJoin(dir, name);
  char *norm = osdep_pathNormalize(joined);
  const char *r = stringcache_add(norm);
  free(joined);
  free(norm);
  return r;
}

// With the output name "app.hex" in "build", the extension "map" gives "build/app.map".
const char *output_file_name(const char *ext) {
  return normalJoin(gUtil.outDir, stringcache_printf("%s.%s", withoutExt(gUtil.outName ? gUtil.outName : ""), ext));
}

const char *object_file_name(const char *name, const char *ext) {
  // When a single named object is the output, its companions take the output's name and directory
  // rather than those of the source file.
  if (co.objOnly && co.outnamed && !co.objectsOwnNames) return output_file_name(ext);
  return normalJoin(gUtil.objDir, stringcache_printf("%s.%s", withoutExt(name), ext));
}

int is_asm_file(const char *name) {
  static const char *const kExt[] = {".as", ".asm", ".s", ".sx"};
  for (const char *e : kExt)
    if (stringcache_hasSuffixNoCase(name, e)) return 1;
  return 0;
}

/* ---- Temporary files ---- */

void record_temp_file(const char *name) {
  if (gUtil.temps == nullptr) gUtil.temps = vec_new();
  vec_addNotPresent(gUtil.temps, stringcache_add(name));
}

/* The run directory is made once (mode 0700) by the support library, which
** removes it at exit unless temporaries are kept. */
static const char *runDir(void) {
  if (gUtil.runDir == nullptr) {
    char *d = osdep_tempDir();
    if (d == nullptr) alert_fatal(141, "temporary", "/tmp");
    gUtil.runDir = stringcache_add(d);
    free(d);
  }
  return gUtil.runDir;
}

/* Creates name exclusively (mode 0600, never through a link) and records it. */
static const char *createRecorded(const char *name) {
  // An existing name is fatal and not retried, since the directory is private and the serial is
  // not repeated within a run. Callers pass on only the name, so the descriptor is closed and an
  // empty file left in place.
  int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) alert_fatal(141, "temporary", name);
  close(fd);
  record_temp_file(name);
  return name;
}

// All three name makers share the serial: a first call here gives "zel000001", and a following
// tmp_file_with_ext("s") gives "zel000002.s".
const char *tmp_name(void) { return createRecorded(stringcache_printf("%s/zel%06u", runDir(), ++gUtil.serial)); }

const char *tmp_file_with_ext(const char *ext) {
  return createRecorded(stringcache_printf("%s/zel%06u.%s", runDir(), ++gUtil.serial, ext));
}

const char *tmp_cmd_file(const char *tool) {
  const char *stem = withoutExt(tool);
  return createRecorded(stringcache_printf("%s/%s_zel%06u.cmd", runDir(), stem, ++gUtil.serial));
}

void remove_temp_file(const char *name) {
  if (co.nodel || name == nullptr) return;
  struct stat st;
  // lstat looks at the name itself, so a dangling link is still removed, and a file already gone
  // is passed over without a message.
  if (lstat(name, &st) != 0) return;
  if (co.verbose) printf("rm %s\n", name);
  unlink(name);
}

void remove_temp_files(void) {
  for (uint32_t i = 0; i < vec_size(gUtil.temps); i++) remove_temp_file((const char *)vec_elementAt(gUtil.temps, i));
}

void record_failure_file(const char *name) {
  if (gUtil.unfinished == nullptr) gUtil.unfinished = vec_new();
  vec_addNotPresent(gUtil.unfinished, stringcache_add(name));
}

// Called for an output that is to survive. Interned names are compared by pointer, so the spelling
// must be the one that was recorded.
void forget_failure_file(const char *name) {
  const char *n = stringcache_add(name);
  // The index steps back after a removal because the next name has moved into the freed place. At
  // 0 it wraps, and the loop's increment brings it back to 0.
  for (uint32_t i = 0; i < vec_size(gUtil.unfinished); i++)
    if (vec_elementAt(gUtil.unfinished, i) == n) vec_removeAt(gUtil.unfinished, i--);
}

void remove_failure_files(void) {
  // Since this goes through remove_temp_file, keeping temporaries also keeps unfinished outputs.
  for (uint32_t i = 0; i < vec_size(gUtil.unfinished); i++) remove_temp_file((const char *)vec_elementAt(gUtil.unfinished, i));
}

int util_isLibraryFileName(const char *name) {
  for (const char *ext : {".lpp", ".a", ".lib"})
    if (stringcache_hasSuffixNoCase(name, ext)) return 1;
  return 0;
}

// The prefix goes between directory and file name: "my" and "lib/c.a" give "lib/myc.a".
const char *util_prefixLibraryName(const char *prefix, const char *name) {
  const char *file = strrchr(name, '/');
  file = file ? file + 1 : name;
  return stringcache_printf("%.*s%s%s", (int)(file - name), name, prefix, file);
}

/* ---- Linker options ---- */

void util_setUserLinkOptions(Vector *userOptions) { gUtil.userLink = userOptions; }

static void appendArg(Vector *list, const char *text) {
  UtilArg *a = (UtilArg *)mem_alloc(sizeof *a);
  a->text = stringcache_add(text);
  a->flags = 1;
  vec_add(list, a);
}

// Takes an unsigned char value, as isalnum is undefined for other negative numbers than EOF.
static int nameChar(int c) { return isalnum(c) || c == '$' || c == '?' || c == '_'; }
static size_t nameLen(const char *p) {
  size_t n = 0;
  while (nameChar((unsigned char)p[n])) n++;
  return n;
}

/* The user option (after its letter) names key: its first name or a name after a ",". */
static int userNames(const char *user, const char *key, size_t keyLen) {
  // Starts past the dash and letter, so user must have at least two characters. Lengths are
  // compared first, which keeps "text" from matching "text1".
  for (const char *p = user + 2;; p++) {
    if (nameLen(p) == keyLen && strncmp(p, key, keyLen) == 0) return 1;
    p = strchr(p, ',');
    if (p == nullptr) return 0;
  }
}

// Adds a generated option unless the user has set the same name with the same letter, in either
// case. For "-pa=1,b=2" and a user option "-pb=5", the first key is free, the second matches, and
// "-pa=1" is added. Everything from the matching key on is dropped. Options without "=" are added
// unchanged.
void add_link_option(Vector *list, const char *option) {
  if (strchr(option, '=') == nullptr || vec_size(gUtil.userLink) == 0 || strlen(option) < 2) {
    appendArg(list, option);
    return;
  }
  int letter = tolower((unsigned char)option[1]);
  for (const char *key = option + 2; key;) {
    size_t keyLen = nameLen(key);
    for (uint32_t i = 0; keyLen && i < vec_size(gUtil.userLink); i++) {
      const char *user = (const char *)vec_elementAt(gUtil.userLink, i);
      if (strlen(user) < 2 || tolower((unsigned char)user[1]) != letter || !userNames(user, key, keyLen)) continue;
      /* Cut just before the key, without the separating ","; a cut at the
      ** first key leaves only the option letter, so the option goes. */
      if (key != option + 2) appendArg(list, stringcache_prefix(option, (uint32_t)(key - option - 1)));
      return;
    }
    // Only "p" options are searched for further names after commas; for the others the first name
    // decides.
    if (letter != 'p') break;
    key = strchr(key, ',');
    if (key) key++;
  }
  appendArg(list, option);
}

void add_link_option_copy(Vector *list, const char *option) { add_link_option(list, stringcache_add(option)); }

void add_link_option_f(Vector *list, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const char *text = stringcache_vprintf(format, ap);
  va_end(ap);
  add_link_option(list, text);
}

// A null space adds nothing, and neither does a class without range text. A class the user has
// placed with his own option is left to him by add_link_option.
void add_class_options(MemorySpace *space, Vector *list) {
  for (MemoryClass *c = space ? space->classes : nullptr; c; c = c->next) {
    const char *text = format_class_ranges(c, "-A", c->name);
    if (text && *text) add_link_option(list, text);
  }
}

// Calls fn once per range, in list order, with the class and delta of the entry the range belongs
// to.
void for_each_unused_range(UnusedRangeFunc fn) {
  Vector *all = qdb_get_unused();
  for (uint32_t i = 0; i < vec_size(all); i++) {
    QdbUnused *u = (QdbUnused *)vec_elementAt(all, i);
    for (uint32_t j = 0; j < vec_size(u->qdbun_ranges); j++) {
      QdbRange *r = (QdbRange *)vec_elementAt(u->qdbun_ranges, j);
      fn(u->qdbun_class, r->qdbr_low, r->qdbr_high, u->qdbun_delta);
    }
  }
}

// Each record must begin with its name pointer, which is read through the record's address. The
// first record whose name starts with name wins: "app" finds "apple". Records with a null name are
// skipped.
void *find_record_by_prefix(Vector *records, const char *name) {
  size_t n = strlen(name);
  for (uint32_t i = 0; i < vec_size(records); i++) {
    void *r = vec_elementAt(records, i);
    const char *rn = *(const char *const *)r;
    if (rn && strncmp(rn, name, n) == 0) return r;
  }
  return nullptr;
}

// Works on any record whose first member is its name. It pairs with util_recordKeyHash, and both
// must use that same member so that equal records hash alike.
int util_recordKeyEqual(const void *a, const void *b) {
  return hash_stringCompare(*(const char *const *)a, *(const char *const *)b);
}

uint32_t util_recordKeyHash(const void *a) { return hash_string(*(const char *const *)a); }

/* ---- Output files ---- */

OutFile *util_outputOpen(const char *name) { return outfile_open(name); }

// The result of the commit is checked here because a failed write may show only at this point. A
// null name stands for standard output in the message.
void util_outputClose(OutFile *of, const char *name) {
  if (outfile_commit(of) != 0) alert_fatal(413, name ? name : "(stdout)");
}
