// symtrim: makes listed global symbols of object files local.
//
//   symtrim [-name,name ...] [--edf=F] [--disl=L] [--emax=N] [files ...]
//
// Each file is copied record by record, every module of it, with the global
// bit cleared in the SYM entries of the listed names (or "_" and a listed
// name) that define something; every other byte is copied as it was.  The
// copy goes through the output helper: an exclusive temporary beside the
// file, renamed over it once every byte is written, so a fatal message or a
// signal leaves the file as it was and no temporary behind.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "as/common/objfmt.h"
#include "hash.h"
#include "osdep.h"
#include "outfile.h"
#include "passopt.h"
#include "stringcache.h"
#include "zeldebug.h"

struct StState {
  HashTable *names;        /* listed names (interned) -> themselves */
  uint8_t o16[2];          /* 16-bit byte positions of the current module */
  uint8_t body[OBJ_READER_LENGTH_MAX];
  OutFile *out;            /* the copy being written */
};
static StState gSt;

static void st_reset(void) {
  gSt = StState{};
  gSt.o16[1] = 1;
}

/* A fatal message drops the copy: the input stays as it was. */
void cleanExit(int status) {
  if (gSt.out != nullptr) {
    OutFile *of = gSt.out;
    gSt.out = nullptr;
    outfile_abort(of);
  }
  zeldebug_packageFinish();
  exit(status);
}

static void st_passExit(int status) { cleanExit(status); }

/* Adds the comma-separated names of text; empty names add nothing. */
static void st_addNames(const char *text) {
  while (*text) {
    const char *comma = strchr(text, ',');
    size_t n = comma ? (size_t)(comma - text) : strlen(text);
    if (n > 0) {
      const char *name = stringcache_prefix(text, (uint32_t)n);
      if (!hash_haskey(gSt.names, name)) hash_insert(gSt.names, name, name);
    }
    text += n;
    if (*text == ',') text++;
  }
}

static int st_listed(const char *name) {
  if (hash_lookup(gSt.names, name) != nullptr) return 1;
  return name[0] == '_' && hash_lookup(gSt.names, name + 1) != nullptr;
}

/* The SYM entries: value (u32), flags (u16), psect name, symbol name.  The
** global bit goes where the flags AND 22 are 16: a global definition of
** type 0, 1, 8 or 9; externals and commons keep theirs. */
static void st_stripSyms(int type, uint32_t len) {
  uint32_t pos = 0;
  while (pos < len) {
    if (len - pos < 7) alert_fatal(382, type, (int)len);
    uint8_t *flags = gSt.body + pos + OBJ_AT_SYM_FLAGS;
    pos += OBJ_AT_SYM_PSECT;
    const void *nul = memchr(gSt.body + pos, 0, len - pos);
    if (nul == nullptr) alert_fatal(382, type, (int)len);
    pos = (uint32_t)((const uint8_t *)nul - gSt.body) + 1;
    nul = pos < len ? memchr(gSt.body + pos, 0, len - pos) : nullptr;
    if (nul == nullptr) alert_fatal(382, type, (int)len);
    const char *name = (const char *)gSt.body + pos;
    pos = (uint32_t)((const uint8_t *)nul - gSt.body) + 1;
    uint8_t *lo = flags + (gSt.o16[0] & 1), *hi = flags + (gSt.o16[1] & 1);
    uint32_t f = *lo | (uint32_t)*hi << 8;
    if ((f & 22) == OBJ_SYM_GLOBAL && st_listed(name)) {
      f &= ~(uint32_t)OBJ_SYM_GLOBAL;
      *lo = (uint8_t)f;
      *hi = (uint8_t)(f >> 8);
    }
  }
}

static void st_write(const void *p, size_t n) {
  if (n > 0 && fwrite(p, 1, n, gSt.out->fp) != n) alert_fatal(413, gSt.out->temp ? gSt.out->temp : gSt.out->target);
}

static void st_file(const char *name) {
  FILE *in = fopen(name, "rb");
  if (in == nullptr) alert_fatal(141, "input", name);
  gSt.out = outfile_open(name);
  if (gSt.out == nullptr) alert_fatal(378, "temporary", name);
  gSt.o16[0] = 0;
  gSt.o16[1] = 1;
  uint8_t head[OBJ_HEAD_SIZE];
  size_t got;
  while ((got = fread(head, 1, OBJ_HEAD_SIZE, in)) == OBJ_HEAD_SIZE) {
    uint32_t len = head[0] | (uint32_t)head[1] << 8;
    int type = head[2];
    if (type == 0 || type > OBJ_PSECTBOUND) alert_fatal(380, type, (int)len);
    if (len > OBJ_READER_LENGTH_MAX) alert_fatal(381, obj_recordTypeText(type), (int)len);
    if (fread(gSt.body, 1, len, in) != len) alert_fatal(382, type, (int)len);
    if (type == OBJ_IDENT && len >= OBJ_AT_IDENT_MACHINE) {
      gSt.o16[0] = gSt.body[OBJ_AT_IDENT_ORDER16];
      gSt.o16[1] = gSt.body[OBJ_AT_IDENT_ORDER16 + 1];
    } else if (type == OBJ_SYM) {
      st_stripSyms(type, len);
    }
    st_write(head, OBJ_HEAD_SIZE);
    st_write(gSt.body, len);
  }
  /* One or two bytes after the last record are copied as they are. */
  st_write(head, got);
  if (ferror(in)) alert_fatal(141, "input", name);
  fclose(in);
  OutFile *of = gSt.out;
  if (fflush(of->fp) != 0 || ferror(of->fp)) alert_fatal(413, of->temp ? of->temp : of->target);
  gSt.out = nullptr;
  if (outfile_commit(of) != 0) {
    int e = errno;
    alert_fatal(460, e, strerror(e));
  }
}

/* symtrim's rows: of the common set no warning level, no format mode and
** no second spelling of --disl= (those words are names); --ver, --edf=,
** --emax=, --disl= and --zeldebug= as every pass has them. */
static const PassOptRow kStRows[] = {
  {"--msgdisable=", PASSOPT_VALUE, nullptr},
  {"-E", PASSOPT_VALUE, nullptr},
  {"-W", PASSOPT_VALUE, nullptr},
  {nullptr, 0, nullptr},
};

/* The long options match in any case: the word with its name spelled as in
** the common rows. */
static const char *st_canonical(const char *w) {
  static const char *const longNames[] = {"--edf=", "--emax=", "--disl=", "--zeldebug="};
  if (strcasecmp(w, "--ver") == 0) return "--ver";
  for (const char *n : longNames)
    if (strncasecmp(w, n, strlen(n)) == 0) return stringcache_concat(n, w + strlen(n));
  return w;
}

int main(int argc, char **argv) {
  st_reset();
  gSt.names = hash_new(1021, hash_string, hash_stringCompare);
  zeldebug_setTraceName("symtrim");
  osdep_cleanOnSignals();
  passopt_reset();
  passopt.progName = "symtrim";
  passopt.exitFn = st_passExit;
  /* Arguments come from stdin only when there are none at all; a single
  ** "@" word is a file name like any other. */
  char **words = argv;
  int n = argc;
  if (argc <= 1) n = passopt_readWords(argc, argv, &words);
  int a = 1;
  for (; a < n && words[a][0] == '-'; a++) {
    const char *w = st_canonical(words[a]);
    if (w[1] == 0) continue;
    if (w[1] == '-' && passopt_apply(kStRows, w)) continue;
    /* "-a,b" lists a and b; any other "--x" word lists "-x" first. */
    st_addNames(w + 1);
  }
  if (zeldebug_flags) zeldebug_logArgv(n, words);
  if (a == n) st_file("l.obj");
  for (; a < n; a++) st_file(words[a]);
  zeldebug_packageFinish();
  return 0;
}
