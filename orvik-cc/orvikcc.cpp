// orvik-cc: the gcc-style front.  It reads its command line, chooses the
// back end from the device option (orvik for NYX devices, the outside
// tamb-gcc for TAMB devices), translates every word into the back end's
// option set and runs the back end through a command file; the back end's
// exit status is its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cmdline.h"
#include "devices.h"
#include "gccopt.h"
#include "hash.h"
#include "osdep.h"
#include "registry.h"
#include "selftests.h"
#include "spawn.h"
#include "stringcache.h"
#include "translate.h"
#include "vector.h"
#include "zeldebug.h"
#include "zelinstdir.h"

/* The product version as the TAMB build's predefined macro gives it. */
enum { kProductVersion = 2310 };

/* The exit hook of the run: the message module and the translators end the
** process here.  The support library's exit handler removes the command
** file and every other temporary. */
[[noreturn]] static void cleanup(int status) {
  DB_TRACEF("Exiting with status: %d", status);
  zeldebug_packageFinish();
  exit(status);
}

void cleanExit(int status) { cleanup(status); }

static int startsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

static const char *exeName(const char *name) {
  return (osdep_hostFlags() & OSDEP_HOST_BACKSLASH) ? stringcache_printf("%s.exe", name) : name;
}

/* dir/name when dir is known and the file exists. */
static const char *programIn(const char *dir, const char *name) {
  if (dir == nullptr) return nullptr;
  const char *path = stringcache_join(dir, exeName(name));
  return osdep_fileExists(path) ? path : nullptr;
}

/* The text after the first "=" of an option word, null when it has none. */
static const char *afterEquals(const char *word) {
  const char *eq = strchr(word, '=');
  return eq ? eq + 1 : nullptr;
}

static int translate_selfinit(int, const char *word, Vector *, Vector *, uint32_t) {
  cleanup(generate_integrity_hashes(afterEquals(word)));
}

static int translate_selftest(int, const char *word, Vector *, Vector *, uint32_t) {
  cleanup(selftest(afterEquals(word)));
}

/* The installation checks live in orvik-cc alone: its rows replace the
** shared table's, which the other fronts do not accept. */
static const OptionRow kOwnRows[] = {
    {0x10540, "--selfinit", nullptr, "generate hashes for compiler installation", translate_selfinit},
    {0x10540, "--selftest", nullptr, "perform basic installation/integrity tests", translate_selftest},
};

static void initOptions(void) {
  HashTable *own = hash_new(7, hash_string, hash_stringCompare);
  for (const OptionRow &row : kOwnRows) hash_insert(own, row.name, &row);
  options_initialize(GCCOPT_ORVIKCC, own);
  hash_destroy(own);
}

static void appendAll(Vector *to, Vector *from) {
  vec_addAll(to, from);
  vec_destroy(from);
}

/* orvik in the nyx tree's bin, else in the version-level bin. */
static Vector *nyxRoad(Vector *words, int type, int version) {
  const char *path = programIn(reg_instdir(REG_BIN), "orvik");
  if (path == nullptr) path = programIn(zelinstdir(ZELINSTDIR_BIN), "orvik");
  if (path == nullptr) alert_fatal(2045, exeName("orvik"));
  Vector *out = vec_new();
  vec_add(out, path);
  vec_add(out, "--orvikcc");
  if (!version) vec_add(out, "-q");
  vec_add(out, "--opt=none");
  orvikcc_nyxLayout();
  initOptions();
  appendAll(out, options_handler(words, type, nullptr, 1, options_process_callback));
  orvikcc_addFormatWords(out);
  return out;
}

static Vector *tambRoad(Vector *words) {
  const char *tamb = zelinstdir(ZELINSTDIR_TAMB);
  const char *path = programIn(tamb ? stringcache_join(tamb, "bin") : nullptr, "tamb-gcc");
  if (path == nullptr) {
    DB_TRACEF("Could not locate driver in path: \"%s\"", tamb ? tamb : "");
    path = programIn(zelinstdir(ZELINSTDIR_BIN), "tamb-gcc");
  }
  if (path == nullptr) {
    DB_TRACEF("Also could not locate driver in path: \"%s\"", zelinstdir(ZELINSTDIR_BIN) ? zelinstdir(ZELINSTDIR_BIN) : "");
    alert_fatal(2045, exeName("tamb-gcc"));
  }
  Vector *out = vec_new();
  vec_add(out, path);
  initOptions();
  appendAll(out, options_handler(words, GCCOPT_TYPE_TAMB, nullptr, 1, options_process_callback));
  vec_add(out, "-D__ZEL");
  vec_add(out, "-D__ORVIK");
  vec_add(out, "-D__ZEL__");
  vec_add(out, "-D__ORVIK__");
  vec_add(out, stringcache_printf("-D__ORVIK_VERSION=%d", (int)kProductVersion));
  if (translate_state.builtins) tamb_builtins();
  return out;
}

/* The back end's vector, element 0 its program; ends the process when no
** back end can be chosen or found. */
static Vector *options_process(Vector *words) {
  int type = GCCOPT_TYPE_NONE, version = 0;
  const char *device = nullptr;
  for (uint32_t i = 0; i < vec_size(words); i++) {
    const char *w = (const char *)vec_elementAt(words, i);
    if (startsWith(w, "--version")) {
      type = GCCOPT_TYPE_NYX;
      version = 1;
      break;
    }
    if (device == nullptr && (startsWith(w, "-mmcu") || startsWith(w, "-mcpu") || startsWith(w, "-mprocessor"))) {
      device = w;
      type = option_DeviceType(w);
    }
  }
  if (gccopt_isNyx(type)) return nyxRoad(words, type, version);
  if (gccopt_isTamb(type)) return tambRoad(words);
  /* Translated for the options that act on their own (--help, the device
  ** lists) and end the run; anything else is an error. */
  initOptions();
  vec_destroy(options_handler(words, GCCOPT_TYPE_NONE, nullptr, 1, options_process_callback));
  alert_fatal(device == nullptr ? 2042 : 2043);
}

int main(int argc, char **argv) {
  osdep_installSignals();
  Vector *words = cmdline_read(argc, argv);
  Vector *backEnd = options_process(words);
  zeldebug_setPackageName("orvik-cc");
  const char *program = (const char *)vec_elementAt(backEnd, 0);
  if (translate_state.noExecute) {
    /* -### on NYX: the command line the back end would get, nothing run. */
    printf("%s %s\n", program, orvikcc_joinWords(backEnd));
    fflush(stdout);
    cleanup(0);
  }
  DB_TRACEF("Executing driver: \"%s\"", program);
  int status = orvikcc_spawn(backEnd, 1);
  DB_TRACEF("Returning status: %d", status);
  cleanup(status & 0xff);
}
