// orvik-ar: the ar-style front for libraries.  The target option, or else
// the kind of the first named file that tells, decides whether the library
// is a NYX one, kept by the librarian archon, or a TAMB archive, kept by the
// outside tamb-ar.  For archon the ar operation keys become its own; the
// chosen program is run directly and its exit status is orvik-ar's.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdline.h"
#include "alert.h"
#include "devices.h"
#include "fileutils.h"
#include "gccopt.h"
#include "hash.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"
#include "zelinstdir.h"

enum { AR_NYX = 1, AR_TAMB = 2 };

struct OrvikArState {
  int kind;          /* AR_NYX or AR_TAMB once decided */
  uint32_t verbose;  /* one per -v */
  HashTable *hash;   /* registered name -> row */
};

static OrvikArState gAr;

static void orvikar_reset(void) {
  if (gAr.hash != nullptr) hash_destroy(gAr.hash);
  gAr = OrvikArState{};
}

void cleanExit(int status) {
  DB_TRACEF("Exiting with status: %d", status);
  zeldebug_packageFinish();
  exit(status);
}

/* The operation keys: X(translator, archon's key).  For a TAMB archive the
** word goes on as it is. */
#define ORVIKAR_KEYS(X) \
  X(orvikar_delete, "d")  \
  X(orvikar_move, "o")    \
  X(orvikar_print, "m")   \
  X(orvikar_replace, "r") \
  X(orvikar_list, "s")    \
  X(orvikar_extract, "x")

#define ORVIKAR_KEY_FN(fn, key)                                                     \
  static int fn(int type, const char *word, Vector *out, Vector *words, uint32_t index) { \
    vec_add(out, gAr.kind == AR_NYX ? key : word);                                    \
    return 0;                                                                         \
  }
ORVIKAR_KEYS(ORVIKAR_KEY_FN)
#undef ORVIKAR_KEY_FN

static int orvikar_nothing(int type, const char *word, Vector *out, Vector *words, uint32_t index) { return 0; }

static int orvikar_verbose(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  gAr.verbose++;
  return 0;
}

/* The target decided the kind already; its device name goes with it. */
static int orvikar_target(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  return strchr(word, '=') == nullptr && index + 1 < vec_size(words) ? 1 : 0;
}

static const OptionRow kRows[] = {
    {0x540, "--zeldebug", nullptr, "turns on zel debug features", orvikar_nothing},
    {0x400, "-d", nullptr, "Help", orvikar_delete},
    {0x400, "d", nullptr, "Help", orvikar_delete},
    {0x400, "-m", nullptr, "Help", orvikar_move},
    {0x400, "m", nullptr, "Help", orvikar_move},
    {0x400, "-p", nullptr, "Help", orvikar_print},
    {0x400, "p", nullptr, "Help", orvikar_print},
    {0x400, "-r", nullptr, "Help", orvikar_replace},
    {0x400, "r", nullptr, "Help", orvikar_replace},
    {0x400, "-t", nullptr, "Help", orvikar_list},
    {0x400, "t", nullptr, "Help", orvikar_list},
    {0x400, "-x", nullptr, "Help", orvikar_extract},
    {0x400, "x", nullptr, "Help", orvikar_extract},
    {0x400, "-v", nullptr, "Help", orvikar_verbose},
    {0x600, "--target", nullptr, "Help", orvikar_target},
    {0x500, "--target", nullptr, "Help", orvikar_target},
};

/* The kind a device name tells, or 0. */
static int deviceKind(const char *name) {
  int type = option_DeviceType(name);
  if (gccopt_isTamb(type)) return AR_TAMB;
  return gccopt_isNyx(type) ? AR_NYX : 0;
}

/* fileid's mark, beside FK_OBJECT, of an object file of this system; a
** host object lacks it.  Read from the kind, so that each file is opened
** only by fileid's own tests. */
static const FileKind kNyxObject = 0x10000ull;

/* The kind an existing file tells, or 0: intermediate code, NYX objects and
** libraries of either are NYX; any other archive is TAMB. */
static int fileKind(const char *path) {
  if (!osdep_fileExists(path)) return 0;
  FileKind kind = fileid(path);
  if ((kind & FK_PARN) != 0 || fileid_match(kind, FK_OBJECT | kNyxObject)) return AR_NYX;
  if ((kind & FK_LIBRARY) == 0) return 0;
  if ((kind & (FK_LIB_PARN | FK_LIB_OBJ)) != 0) return AR_NYX;
  return (kind & FK_LIB_ARCHIVE) != 0 ? AR_TAMB : 0;
}

/* The first word that tells decides; TAMB when none does. */
static int chooseKind(Vector *words) {
  int pending = 0;
  for (uint32_t i = 0; i < vec_size(words); i++) {
    const char *w = (const char *)vec_elementAt(words, i);
    int kind = 0;
    if (pending && (kind = deviceKind(w)) != 0) return kind;
    if (strncmp(w, "--target", 8) == 0) {
      const char *eq = strchr(w, '=');
      if (eq != nullptr) {
        if ((kind = deviceKind(eq + 1)) != 0) return kind;
        alert_msg(1195, "--target");
      }
      pending = 1;
      continue;
    }
    pending = 0;
    if (w[0] == '-' || strlen(w) == 1) continue;
    if ((kind = fileKind(w)) != 0) return kind;
  }
  return AR_TAMB;
}

static const char *programPath(void) {
  int backslash = (osdep_hostFlags() & OSDEP_HOST_BACKSLASH) != 0;
  if (gAr.kind == AR_NYX) {
    const char *bin = reg_instdir(REG_BIN);
    const char *name = backslash ? "archon.exe" : "archon";
    return bin ? stringcache_join(bin, name) : name;
  }
  const char *tamb = zelinstdir(ZELINSTDIR_TAMB);
  const char *name = backslash ? "tamb-ar.exe" : "tamb-ar";
  return tamb ? stringcache_join(stringcache_join(tamb, "bin"), name) : name;
}

/* The vector to run, element 0 the program. */
static Vector *options_process(Vector *words) {
  gAr.kind = chooseKind(words);
  gAr.hash = hash_new(127, hash_string, hash_stringCompare);
  for (const OptionRow &row : kRows)
    if (row.flags & GCCOPT_ORVIKCC) hash_insert(gAr.hash, row.name, &row);
  Vector *out = vec_new();
  vec_add(out, programPath());
  int type = gAr.kind == AR_NYX ? GCCOPT_TYPE_NYX : GCCOPT_TYPE_TAMB;
  for (uint32_t i = 0; i < vec_size(words); i++) {
    const char *w = (const char *)vec_elementAt(words, i);
    const OptionRow *row = option_lookup(gAr.hash, w, nullptr);
    if (row == nullptr) vec_add(out, w);
    else i += (uint32_t)row->translate(type, w, out, words, i);
  }
  return out;
}

int main(int argc, char **argv) {
  orvikar_reset();
  Vector *words = cmdline_read(argc, argv);
  Vector *run = options_process(words);
  zeldebug_packageFinish();
  if (vec_size(run) < 2) {
    const char *prog = cmdline_progName();
    fprintf(stderr, "%s: fatal error: no input files.\n", prog ? prog : "orvik-ar");
    exit(1);
  }
  const char *program = (const char *)vec_elementAt(run, 0);
  if (gAr.verbose) {
    fprintf(stderr, "%s", program);
    for (uint32_t i = 1; i < vec_size(run); i++) fprintf(stderr, " %s", (const char *)vec_elementAt(run, i));
    fprintf(stderr, "\n");
    fflush(stderr);
  }
  int status = zeldebug_launchDebugger(program, run, 0);
  exit(status & 0xff);
}
