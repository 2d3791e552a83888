// orvik: the front with the classic option set.  It chooses the classic
// driver by device family (nyxc18 for NYX18 devices, nyxc for the others),
// rewrites a few older options (language extensions, memory summary, the
// driver's build flavour, the error file), hands every other word on as it
// is, runs the driver and turns the driver's status into 0 or 1.
//
// Its own messages go to the error file when -E names one, else to stdout;
// the driver runs with the standard error the process started with.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cmdline.h"
#include "registry.h"
#include "spawn.h"
#include "stringcache.h"
#include "translate.h"
#include "vector.h"
#include "zeldebug.h"

/* The language-extension table: X(number, name, words added). */
#define ORVIK_EXTENSIONS(X)        \
  X(1, "ORVIK", nullptr)           \
  X(2, "QCL", "--ccmode=qcl")      \
  X(3, "IAR", "--ccmode=iar")

struct Extension {
  int number;
  const char *name;
  const char *word; /* null: nothing added */
};

#define ORVIK_EXTENSION_ROW(n, name, word) {n, name, word},
static const Extension kExtensions[] = {ORVIK_EXTENSIONS(ORVIK_EXTENSION_ROW){0, nullptr, nullptr}};
#undef ORVIK_EXTENSION_ROW

struct OrvikState {
  Vector *out;                 /* the driver's words in command-line order */
  Vector *extensions;          /* requested extension names in order */
  const Extension *selected;   /* null until one is chosen */
  const char *driver;          /* "nyxc" or "nyxc18" */
  const char *suffix;          /* "" or "d" */
  int deviceSeen;
  uint32_t verbose;
  int summaryPending;          /* --memorysummary waits for its file name */
  const char *commandFile;     /* named by an "@" word the reader left */
  const char *errFile;         /* -E's file, or null */
  int errAppend;               /* -E+file: keep what the file holds */
  int errOpened;               /* every opening after the first appends */
  FILE *errFp;
  int savedStderr;             /* the standard error the process started with */
  int fromOrvikcc;             /* --orvikcc: the debug package is orvik-cc's */
};

static OrvikState gOrvik;

static void orvik_reset(void) {
  gOrvik = OrvikState{};
  gOrvik.out = vec_new();
  gOrvik.extensions = vec_new();
  gOrvik.driver = "nyxc";
  gOrvik.suffix = "";
  gOrvik.savedStderr = -1;
}

static void cleanup(int status) {
  DB_TRACEF("Exiting with status: %d", status);
  if (!gOrvik.fromOrvikcc) zeldebug_packageFinish();
}

void cleanExit(int status) {
  cleanup(status);
  exit(status);
}

static int startsWithNoCase(const char *text, const char *prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

/* A device word of the NYX18 family: the short form "18..." and the name as
** the device database spells it, "NYX18...". */
static int isNyx18Chip(const char *text) {
  return startsWithNoCase(text, "--chip=18") || startsWithNoCase(text, "--chip=nyx18");
}

static void add(const char *word) { vec_add(gOrvik.out, word); }

/* The -E forms: no file for "-E" and "-E+", an appended file for "-E+F", a
** truncated one for "-EF", which the driver gets as "-E+F" so that it adds
** its messages after orvik's. */
static void errorFileWord(const char *word) {
  const char *f = word + 2;
  if (f[0] == 0 || strcmp(f, "+") == 0) {
    gOrvik.errFile = nullptr;
    add("-E");
  } else if (f[0] == '+') {
    gOrvik.errFile = stringcache_add(f + 1);
    gOrvik.errAppend = 1;
    add(word);
  } else {
    gOrvik.errFile = stringcache_add(f);
    gOrvik.errAppend = 0;
    add(stringcache_printf("-E+%s", f));
  }
}

static void readWord(const char *w) {
  if (strncmp(w, "--zeldebug=", 11) == 0) return;
  if (strcmp(w, "--orvikcc") == 0) {
    zeldebug_setPackageName("orvik-cc");
    gOrvik.fromOrvikcc = 1;
  }
  if (isNyx18Chip(w)) {
    gOrvik.driver = "nyxc18";
    gOrvik.deviceSeen = 1;
  }
  if (gOrvik.summaryPending && w[0] == '-') gOrvik.summaryPending = 0;
  if (gOrvik.summaryPending) {
    add(stringcache_printf("--summarydir=%s", w));
    gOrvik.summaryPending = 0;
  } else if (startsWithNoCase(w, "--bins=debug")) {
    gOrvik.suffix = "d";
  } else if (startsWithNoCase(w, "--bins=release")) {
    gOrvik.suffix = "";
  } else if (startsWithNoCase(w, "--chip=")) {
    add(w);
    gOrvik.deviceSeen = 1;
  } else if (strcasecmp(w, "-v") == 0) {
    gOrvik.verbose++;
    add(w);
  } else if (strcasecmp(w, "-q") == 0 || strcasecmp(w, "--ver") == 0) {
    gOrvik.verbose = 0;
    add(w);
  } else if (strcasecmp(w, "--memorysummary") == 0) {
    add("--summary=+xml");
    gOrvik.summaryPending = 1;
  } else if (strcasecmp(w, "--qcl") == 0) {
    vec_add(gOrvik.extensions, "qcl");
  } else if (startsWithNoCase(w, "--ext=")) {
    vec_add(gOrvik.extensions, stringcache_add(w + 6));
  } else if (startsWithNoCase(w, "--std=")) {
    add(w);
  } else if (w[0] == '@') {
    add(w);
    gOrvik.commandFile = stringcache_add(w + 1);
  } else if (startsWithNoCase(w, "-E")) {
    errorFileWord(w);
  } else {
    add(w);
  }
}

/* Standard error to the error file (truncated at its first opening unless
** appending was asked for, appended to after that), or to stdout. */
static void redirectStderr(void) {
  if (gOrvik.savedStderr < 0) gOrvik.savedStderr = dup(STDERR_FILENO);
  fflush(stderr);
  if (gOrvik.errFile == nullptr) {
    dup2(STDOUT_FILENO, STDERR_FILENO);
    return;
  }
  FILE *fp = nullptr;
  if (gOrvik.errOpened) {
    fp = fopen(gOrvik.errFile, "a");
  } else if (gOrvik.errAppend) {
    fp = fopen(gOrvik.errFile, "r+");
    if (fp != nullptr) fseek(fp, 0, SEEK_END);
    else fp = fopen(gOrvik.errFile, "w");
  } else {
    fp = fopen(gOrvik.errFile, "w");
  }
  if (fp == nullptr) alert_fatal(141, "error", gOrvik.errFile);
  gOrvik.errOpened = 1;
  gOrvik.errFp = fp;
  dup2(fileno(fp), STDERR_FILENO);
}

/* The driver gets the standard error the process started with. */
static void restoreStderr(void) {
  fflush(stderr);
  if (gOrvik.savedStderr >= 0) dup2(gOrvik.savedStderr, STDERR_FILENO);
  if (gOrvik.errFp != nullptr) fclose(gOrvik.errFp);
  gOrvik.errFp = nullptr;
}

static void chooseExtensions(void) {
  for (uint32_t i = 0; i < vec_size(gOrvik.extensions); i++) {
    const char *name = (const char *)vec_elementAt(gOrvik.extensions, i);
    const Extension *row = kExtensions;
    while (row->name != nullptr && strcasecmp(row->name, name) != 0) row++;
    if (row->name == nullptr) alert_fatal(1443, name);
    if (gOrvik.selected == nullptr) {
      gOrvik.selected = row;
      if (row->word != nullptr) add(row->word);
    } else if (gOrvik.selected != row) {
      alert_fatal(1444, gOrvik.selected->name, row->name);
    }
  }
}

/* A command file the reader did not expand still names the device: its
** first line with "--chip" decides.  A file that cannot be read decides
** nothing. */
static void deviceFromCommandFile(void) {
  FILE *fp = fopen(gOrvik.commandFile, "r");
  if (fp == nullptr) return;
  char *line = nullptr;
  size_t cap = 0;
  while (getline(&line, &cap, fp) >= 0) {
    const char *lower = stringcache_lower(line);
    if (strstr(lower, "--chip") == nullptr) continue;
    gOrvik.driver = (strstr(lower, "--chip=18") || strstr(lower, "--chip=nyx18")) ? "nyxc18" : "nyxc";
    break;
  }
  free(line);
  fclose(fp);
}

static int runDriver(void) {
  const char *name = stringcache_printf("%s%s", gOrvik.driver, gOrvik.suffix);
  const char *path = reg_mkpath(REG_BIN, name);
  if (path == nullptr) path = name;
  Vector *run = vec_new();
  vec_add(run, path);
  vec_addAll(run, gOrvik.out);
  restoreStderr();
  translate_state.verbose = gOrvik.verbose;
  int status = orvikcc_spawn(run, 0);
  vec_destroy(run);
  redirectStderr();
  /* Line buffering keeps orvik's lines in order with the driver's when both go to one file. */
  static char outBuf[1024], errBuf[1024];
  setvbuf(stdout, outBuf, _IOLBF, sizeof outBuf);
  setvbuf(stderr, errBuf, _IOLBF, sizeof errBuf);
  if (status == 0) return 1;
  if (status == -1) alert_fatal(900, path);
  alert_msg(908, status);
  return 0;
}

int main(int argc, char **argv) {
  orvik_reset();
  Vector *words = cmdline_read(argc, argv);
  for (uint32_t i = 0; i < vec_size(words); i++) readWord((const char *)vec_elementAt(words, i));
  redirectStderr();
  chooseExtensions();
  if (!gOrvik.deviceSeen && gOrvik.commandFile != nullptr) deviceFromCommandFile();
  if (gOrvik.selected == nullptr) gOrvik.selected = &kExtensions[0];
  const char *trace = zeldebug_optionString(DBC_ORVIK, "driver");
  if (trace != nullptr) vec_insert(gOrvik.out, trace, 0);
  int ok = runDriver();
  cleanExit(ok ? 0 : 1);
}
