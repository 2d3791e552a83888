// blendr: C listings, and source lines put into intermediate code.
//
//   blendr [-ofile] [-v] files ...        (command files expanded anywhere)
//
// The files take their roles by ending: ".c" the C source, ".i"/".pre" the
// preprocessed source, ".parn"/".bc" the intermediate code, ".lst" the
// listing.  With a C source and no preprocessed one blendr writes the
// numbered listing; with a preprocessed source and intermediate code it
// copies the intermediate code and puts, after every source-position line,
// the preprocessed lines of that file and line as "[; ;" records.  Outputs
// go through the output helper (an exclusive temporary beside the target,
// renamed over it at the end), so an intermediate-code file rewritten in
// place is whole, old or new, whatever ends the run.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cmdline.h"
#include "hash.h"
#include "osdep.h"
#include "outfile.h"
#include "registry.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

/* The file table's bucket count; a file's line table has more, since one
** file (the source itself) may bring hundreds of thousands of lines, and so
** has the string cache, which holds every stored line (tables never grow). */
enum { BL_FILE_BUCKETS = 127, BL_LINE_BUCKETS = 8191, BL_STRING_BUCKETS = 131071 };

enum { BL_PARN, BL_PRE, BL_C, BL_LST, BL_ROLES };

struct BlState {
  const char *files[BL_ROLES];
  const char *output;     /* -o */
  int trace;              /* -v */
  HashTable *byFile;      /* interned file name -> HashTable (line -> Vector of lines) */
  OutFile *out;
};
static BlState gBl;

static void bl_reset(void) { gBl = BlState{}; }

/* Whatever ends the run before the end leaves every target as it was. */
void cleanExit(int status) {
  if (gBl.out != nullptr) {
    OutFile *of = gBl.out;
    gBl.out = nullptr;
    outfile_abort(of);
  }
  zeldebug_packageFinish();
  exit(status);
}

[[noreturn]] static void bl_fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void bl_fail(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  alert_vprintf(fmt, ap);
  va_end(ap);
  cleanExit(1);
  exit(1);
}

static int bl_endsWith(const char *s, const char *end) {
  size_t n = strlen(s), k = strlen(end);
  return n >= k && strcmp(s + n - k, end) == 0;
}

/* The role of a file by its ending, or -1 (ignored). */
static int classify_input_file(const char *name) {
  if (bl_endsWith(name, ".parn") || bl_endsWith(name, ".bc")) return BL_PARN;
  if (bl_endsWith(name, ".i") || bl_endsWith(name, ".pre")) return BL_PRE;
  if (bl_endsWith(name, ".c")) return BL_C;
  if (bl_endsWith(name, ".lst")) return BL_LST;
  return -1;
}

static void bl_addFile(const char *name) {
  static const char *const what[BL_ROLES] = {"parn", "source", "source", "lst"};
  int role = classify_input_file(name);
  if (role < 0) return;
  if (gBl.files[role] != nullptr)
    bl_fail("More than one %s file was provided; \"%s\", \"%s\"", what[role], gBl.files[role], name);
  gBl.files[role] = name;
}

/* One line of fp without its length limit; null at the end. */
static char *bl_getline(FILE *fp, char **buf, size_t *cap, ssize_t *len) {
  *len = getline(buf, cap, fp);
  return *len < 0 ? nullptr : *buf;
}

/* ------------------------------------------------------------ the listing */

static void bl_listing(void) {
  const char *src = gBl.files[BL_C];
  const char *lst = gBl.output != nullptr ? gBl.output : gBl.files[BL_LST];
  if (lst == nullptr) bl_fail("Missing parn file or output lst file");
  FILE *in = fopen(src, "r");
  if (in == nullptr) bl_fail("could not open source file \"%s\"", src);
  gBl.out = outfile_open(lst);
  if (gBl.out == nullptr) bl_fail("could not open lst file \"%s\"", lst);
  char *buf = nullptr;
  size_t cap = 0;
  ssize_t len;
  long number = 0;
  while (bl_getline(in, &buf, &cap, &len) != nullptr) {
    fprintf(gBl.out->fp, "%6ld: ", ++number);
    fwrite(buf, 1, (size_t)len, gBl.out->fp);
  }
  free(buf);
  fclose(in);
  OutFile *of = gBl.out;
  gBl.out = nullptr;
  if (outfile_commit(of) != 0) bl_fail("could not open lst file \"%s\"", lst);
}

/* ------------------------------------------------------------ the annotation */

static Vector *bl_lines(const char *file, int64_t line, int create) {
  HashTable *lines = (HashTable *)hash_lookup(gBl.byFile, file);
  if (lines == nullptr) {
    if (!create) return nullptr;
    lines = hash_new(BL_LINE_BUCKETS, hash_identity, hash_ptrCompare);
    hash_insert(gBl.byFile, file, lines);
  }
  const void *key = (const void *)(intptr_t)line;
  Vector *v = (Vector *)hash_lookup(lines, key);
  if (v == nullptr && create) {
    v = vec_new();
    hash_insert(lines, key, v);
  }
  return v;
}

/* The preprocessed source: "#" lines set the current line and file, every
** other line is stored under them. */
static void process_source_file(const char *pre) {
  FILE *in = fopen(pre, "r");
  if (in == nullptr) bl_fail("could not open source file \"%s\"", pre);
  const char *file = stringcache_add(pre);
  int64_t line = 0;
  char *buf = nullptr;
  size_t cap = 0;
  ssize_t len;
  while (bl_getline(in, &buf, &cap, &len) != nullptr) {
    if (gBl.trace) DB_TRACEF("blendr: read %s", buf);
    if (buf[0] == '#') {
      const char *p = buf + 1;
      while (*p == ' ' || *p == '\t') p++;
      if (buf[1] == '\n' || buf[1] == 0) alert_printf("error reading input source file");
      char *end;
      long long v = strtoll(p, &end, 10);
      line = end != p ? (int64_t)v : -1;
      const char *q1 = strchr(buf, '"');
      if (q1 != nullptr) {
        const char *q2 = strrchr(buf, '"');
        const char *stop = q2 != q1 ? q2 : buf + strcspn(buf, "\r\n");
        if (stop > q1 + 1) file = stringcache_prefix(q1 + 1, (uint32_t)(stop - q1 - 1));
      }
      if (gBl.trace) DB_TRACEF("blendr: file %s line %lld", file, (long long)line);
      continue;
    }
    while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r')) buf[--len] = 0;
    vec_add(bl_lines(file, line, 1), stringcache_add(buf));
    line++;
  }
  free(buf);
  fclose(in);
}

/* The intermediate code, each line as it was, with the stored lines of a
** position line's file and line after it. */
static void process_parn_file(const char *parn, const char *output) {
  FILE *in = fopen(parn, "r");
  if (in == nullptr) bl_fail("could not open parn file \"%s\"", parn);
  gBl.out = outfile_open(output);
  if (gBl.out == nullptr) bl_fail("could not create output file \"%s\"", output);
  FILE *out = gBl.out->fp;
  const char *file = "";
  int64_t line = -1;
  char *buf = nullptr;
  size_t cap = 0;
  ssize_t len;
  while (bl_getline(in, &buf, &cap, &len) != nullptr) {
    fwrite(buf, 1, (size_t)len, out);
    const char *p = buf;
    while (*p == ' ' || *p == '\t') p++;
    if (*p != '"') continue;
    p++;
    char *end;
    long long v = strtoll(p, &end, 10);
    if (*p == '\n' || *p == '\r' || *p == 0) alert_printf("error processing input PARN");
    else if (end != p) line = (int64_t)v;
    const char *q = end;
    while (*q == ' ' || *q == '\t' || *q == '"' || (*q >= '0' && *q <= '9')) q++;
    const char *e = q + strlen(q);
    while (e > q && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\n' || e[-1] == '\r')) e--;
    if (e > q) file = stringcache_prefix(q, (uint32_t)(e - q));
    if (gBl.trace) DB_TRACEF("blendr: position %s %lld", file, (long long)line);
    Vector *lines = bl_lines(file, line, 0);
    for (uint32_t i = 0; i < vec_size(lines); i++)
      fprintf(out, "[; ;%s: %ld: %s\n", file, (long)line, (const char *)vec_elementAt(lines, i));
  }
  free(buf);
  fclose(in);
  OutFile *of = gBl.out;
  gBl.out = nullptr;
  if (outfile_commit(of) != 0) bl_fail("could not create output file \"%s\"", output);
}

static void bl_annotate(void) {
  const char *parn = gBl.files[BL_PARN];
  if (parn == nullptr) bl_fail("Missing parn file or output lst file");
  /* Without another output the intermediate-code file itself is replaced. */
  const char *output = gBl.output != nullptr ? gBl.output : parn;
  gBl.byFile = hash_new(BL_FILE_BUCKETS, hash_string, hash_stringCompare);
  process_source_file(gBl.files[BL_PRE]);
  process_parn_file(parn, output);
}

static void blendr_main(void) {
  if (gBl.files[BL_PRE] != nullptr) {
    if (gBl.files[BL_PARN] == nullptr && gBl.files[BL_LST] == nullptr && gBl.output == nullptr)
      bl_fail("Missing parn file or output lst file");
    if (gBl.files[BL_C] != nullptr) bl_listing();
    else bl_annotate();
    return;
  }
  if (gBl.files[BL_C] == nullptr) bl_fail("Missing source file");
  if (gBl.files[BL_PARN] == nullptr && gBl.files[BL_LST] == nullptr && gBl.output == nullptr)
    bl_fail("Missing parn file or output lst file");
  bl_listing();
}

int main(int argc, char **argv) {
  stringcache_setBuckets(BL_STRING_BUCKETS);
  bl_reset();
  zeldebug_setTraceName("blendr");
  osdep_cleanOnSignals();
  Vector *args = cmdline_read(argc, argv);
  if (vec_size(args) == 0) bl_fail("%s: fatal error: no input files.", cmdline_progName());
  for (uint32_t i = 0; i < vec_size(args); i++) {
    const char *w = (const char *)vec_elementAt(args, i);
    if (w[0] != '-') bl_addFile(w);
    else if (w[1] == 'o') gBl.output = w[2] ? w + 2 : gBl.output;
    else if (w[1] == 'v' && w[2] == 0) gBl.trace = 1;
    else if (w[1] != '-') bl_fail("invalid option");
  }
  blendr_main();
  zeldebug_packageFinish();
  return 0;
}
