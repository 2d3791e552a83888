// nyx-as: the gcc-style front for assembler-only projects on NYX devices.
// It translates its words with orvik-cc's table and engine (the rows meant
// for it, three of them replaced by its own), refuses C and intermediate
// code inputs, and runs orvik with the runtime start-up code and the C
// library switched off, so that the classic driver only assembles, links
// and writes its outputs.  The back end's exit status is its own.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cmdline.h"
#include "devices.h"
#include "fileutils.h"
#include "gccopt.h"
#include "hash.h"
#include "spawn.h"
#include "stringcache.h"
#include "translate.h"
#include "vector.h"
#include "zeldebug.h"

enum { kProductVersion = 2310, kVersionMajor = 2, kVersionMinor = 31 };

/* The exit hook of the run: the message module and the translators end the
** process here. */
[[noreturn]] static void cleanup(int status) {
  DB_TRACEF("Returning status: %d", status);
  zeldebug_packageFinish();
  exit(status);
}

void cleanExit(int status) { cleanup(status); }

static int startsWith(const char *text, const char *prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

/* --version: the banner on stderr; nothing is run. */
static int nyxas_version(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  fprintf(stderr, "Corvane Tessaly Orvik NYX Assembler V%d.%d\n", (int)kVersionMajor, (int)kVersionMinor);
  fprintf(stderr, "Build date: Oct 12 2020\n");
  fprintf(stderr, "Copyright (C) 2020 Corvane. All rights reserved.\n");
  fflush(stderr);
  gccopt_exit(0);
}

/* The rows that replace the shared table's rows of the same name. */
static const OptionRow kOwnRows[] = {
    {0x18001, "--version", nullptr, "Display version and immediately exit", nyxas_version},
    {0x8001, "-c", nullptr, "Assemble to object file", translate_compileOnly},
    {0x18001, "-mprint-devices", nullptr, "List supported devices", translate_printNyxDevices},
};

/* The runtime settings of an assembler-only build: no start-up code, no C library. */
static const char *const kRuntimeWords[] = {
    "--runtime=-clear", "--runtime=-init", "--runtime=-clib",   "--runtime=+no_startup",
    "--runtime=-cinc",  "--runtime=-clink", "--runtime=-cmacros",
};

/* C sources and intermediate code cannot be assembled; objects and
** libraries go on to the link. */
static int fileHandler(int type, const char *word, Vector *out, Vector *words, uint32_t index) {
  if (word[0] == '-') {
    DB_TRACEF("parameter \"%s\" appears to be an option", word);
    return 0;
  }
  if (gccopt_isNyx(type) && !fileid_is_asm(word) && (fileid_is_c(word) || fileid_is_parn(word)))
    alert_fatal(894, word);
  return options_process_callback(type, word, out, words, index);
}

/* The back end's vector, element 0 the path of orvik. */
static Vector *options_process(Vector *words) {
  int type = GCCOPT_TYPE_NONE, version = 0, callgraph = 0, deviceSeen = 0;
  for (uint32_t i = 0; i < vec_size(words); i++) {
    const char *w = (const char *)vec_elementAt(words, i);
    if (startsWith(w, "--version")) {
      type = GCCOPT_TYPE_NYX;
      version = 1;
      break;
    }
    if (!deviceSeen && (startsWith(w, "-mmcu") || startsWith(w, "-mcpu") || startsWith(w, "-mprocessor"))) {
      deviceSeen = 1;
      type = option_DeviceType(w);
    }
    if (startsWith(w, "-mcallgraph")) callgraph = 1;
  }
  Vector *out = vec_new();
  if (gccopt_isNyx(type)) {
    const char *orvik = getDriverPath(DRIVER_ORVIK);
    if (orvik == nullptr) alert_fatal(2045, "orvik");
    vec_add(out, orvik);
    vec_add(out, "--orvikcc");
    if (!version) vec_add(out, "-q");
    vec_add(out, "--opt=none");
    orvikcc_nyxLayout();
    /* The call graph goes into the map file unless the user chose a style. */
    if (!callgraph) vec_add(words, "-mcallgraph=std");
  } else if (gccopt_isTamb(type)) {
    alert_fatal(2043);
  }
  HashTable *own = hash_new(127, hash_string, hash_stringCompare);
  for (const OptionRow &row : kOwnRows) hash_insert(own, row.name, &row);
  options_initialize(GCCOPT_NYXAS, own);
  hash_destroy(own);
  Vector *translated = options_handler(words, type, nullptr, 1, fileHandler);
  vec_addAll(out, translated);
  vec_destroy(translated);
  for (const char *w : kRuntimeWords) vec_add(out, w);
  vec_add(out, "-D__NYXAS");
  vec_add(out, stringcache_printf("-D__NYXAS_VERSION=%d", (int)kProductVersion));
  vec_add(out, stringcache_printf("-L-ver=ORVIK^NYX(R)^Assembler##%s#V%d.%d", "", (int)kVersionMajor,
                                  (int)kVersionMinor));
  if (type == GCCOPT_TYPE_NONE) alert_fatal(deviceSeen ? 2043 : 2042);
  orvikcc_addFormatWords(out);
  return out;
}

int main(int argc, char **argv) {
  Vector *words = cmdline_read(argc, argv);
  Vector *backEnd = options_process(words);
  zeldebug_setPackageName("nyx-as");
  const char *program = (const char *)vec_elementAt(backEnd, 0);
  if (translate_state.noExecute) {
    /* -###: the command line orvik would get, nothing run. */
    printf("%s %s\n", program, orvikcc_joinWords(backEnd));
    fflush(stdout);
    cleanup(0);
  }
  DB_TRACEF("Executing driver: \"%s\"", program);
  int status = orvikcc_spawn(backEnd, 0);
  cleanup(status & 0xff);
}
