// zelprobe: a test program that starts like a pass and exercises one support
// service chosen by its first word, so scripts can check install-layout
// discovery, argument reading, temporary files and child programs from
// outside a real process.
//
//   layout                       discovered directories, "(none)" when missing
//   args WORDS...                each word read, one per line, in brackets
//   temp [-d] [-k] [-s SUFFIX] [-n COUNT] [-f | -w]
//                                make temporary files (-d: directories with
//                                nested content) and print their names; -k
//                                keeps them, -f ends by a fatal message, -w
//                                installs the signal handlers and waits
//   run PATH ARGS...             run a child, print "status N"
//   capture PATH ARGS...         run a child with its output captured; print
//                                the captured lines as "| LINE" and "status N"
//   banner                       the version banner
//
// Start-up: no arguments reads argument lines from stdin, a single "@FILE"
// reads them from FILE, anything else is taken from argv.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "osdep.h"
#include "registry.h"
#include "vector.h"
#include "zeldebug.h"
#include "zelinstdir.h"

static const char kToolName[] = "zelprobe";

void cleanExit(int status) {
  zeldebug_packageFinish();
  fflush(stdout);
  exit(status);
}

static void usage(void) {
  fprintf(stderr, "usage: %s layout | args WORDS... | temp [-d] [-k] [-s SUFFIX] [-n COUNT] [-f | -w] |"
                  " run PATH ARGS... | capture PATH ARGS... | banner\n", kToolName);
  cleanExit(2);
}

static const char *orNone(const char *s) { return s ? s : "(none)"; }

static void probeLayout(void) {
  printf("install: %s\n", orNone(zelinstdir(ZELINSTDIR_ORVIK)));
  printf("version: %s\n", orNone(zelinstdir(ZELINSTDIR_VERSION)));
  printf("base: %s\n", orNone(reg_instdir(REG_BASE)));
  printf("dat: %s\n", orNone(reg_instdir(REG_DAT)));
}

static void writeFile(const char *path) {
  FILE *f = fopen(path, "w");
  if (f == nullptr) {
    perror(path);
    cleanExit(2);
  }
  fputs("probe\n", f);
  fclose(f);
}

/* A directory with files at two depths, so removal has to recurse. */
static void fillDir(const char *dir) {
  char path[4096];
  snprintf(path, sizeof path, "%s/a", dir);
  writeFile(path);
  snprintf(path, sizeof path, "%s/sub", dir);
  mkdir(path, 0700);
  snprintf(path, sizeof path, "%s/sub/b", dir);
  writeFile(path);
  snprintf(path, sizeof path, "%s/sub/deeper", dir);
  mkdir(path, 0700);
  snprintf(path, sizeof path, "%s/sub/deeper/c", dir);
  writeFile(path);
}

static void probeTemp(int argc, char **argv) {
  int dirs = 0, keep = 0, fatal = 0, wait = 0, count = 1;
  const char *suffix = nullptr;
  for (int i = 0; i < argc; i++) {
    const char *a = argv[i];
    if (strcmp(a, "-d") == 0) dirs = 1;
    else if (strcmp(a, "-k") == 0) keep = 1;
    else if (strcmp(a, "-f") == 0) fatal = 1;
    else if (strcmp(a, "-w") == 0) wait = 1;
    else if (strcmp(a, "-s") == 0 && i + 1 < argc) suffix = argv[++i];
    else if (strcmp(a, "-n") == 0 && i + 1 < argc) count = atoi(argv[++i]);
    else usage();
  }
  if (keep) osdep_setKeepTemps(1);
  for (int i = 0; i < count; i++) {
    char *name = dirs ? osdep_tempDir() : suffix ? osdep_tempFileSuffix(suffix) : osdep_tempFile();
    if (name == nullptr) {
      fprintf(stderr, "%s: cannot create a temporary %s\n", kToolName, dirs ? "directory" : "file");
      cleanExit(1);
    }
    if (dirs) fillDir(name);
    printf("%s\n", name);
    free(name);
  }
  fflush(stdout);
  if (fatal) {
    alert_msg(4);
    fprintf(stderr, "%s: the fatal message returned\n", kToolName);
    exit(3);
  }
  if (wait) {
    osdep_installSignals();
    printf("waiting\n");
    fflush(stdout);
    for (;;) pause();
  }
}

static void probeRun(int argc, char **argv) {
  if (argc < 1) usage();
  printf("status %d\n", osdep_runCommand(argv[0], argv));
}

static void probeCapture(int argc, char **argv) {
  if (argc < 1) usage();
  Vector *v = vec_new();
  for (int i = 0; i < argc; i++) vec_add(v, argv[i]);
  vec_add(v, nullptr);
  // Left unflushed on purpose: the capture must not swallow what the parent
  // wrote before it.
  printf("before\n");
  FILE *fp = osdep_popen_vecCommand(v);
  if (fp == nullptr) {
    printf("no capture\n");
  } else {
    char *line = nullptr;
    while (osdep_readLineCopy(&line, fp) != nullptr) {
      printf("| %s", line);
      free(line);
    }
    printf("status %d\n", osdep_pclose(fp));
  }
  printf("after\n");
  fprintf(stderr, "after on stderr\n");
}

int main(int argc, char **argv) {
  zeldebug_setTraceName(kToolName);
  int n = argc;
  char **args = argv;
  if (argc == 1 || (argc == 2 && argv[1][0] == '@')) {
    if (argc == 2 && freopen(argv[1] + 1, "r", stdin) == nullptr) {
      alert_msg(141, "command", argv[1] + 1);
      cleanExit(1);
    }
    args = osdep_readArgs(0, kToolName);
    n = osdep_argc;
  }
  if (n < 2) usage();
  const char *what = args[1];
  int rest = n - 2;
  char **restv = args + 2;
  if (strcmp(what, "layout") == 0) {
    probeLayout();
  } else if (strcmp(what, "args") == 0) {
    for (int i = 0; i < rest; i++) printf("[%s]\n", restv[i]);
  } else if (strcmp(what, "temp") == 0) {
    probeTemp(rest, restv);
  } else if (strcmp(what, "run") == 0) {
    probeRun(rest, restv);
  } else if (strcmp(what, "capture") == 0) {
    probeCapture(rest, restv);
  } else if (strcmp(what, "banner") == 0) {
    version_banner();
  } else {
    usage();
  }
  cleanExit(alert_errorsOccurred() ? 1 : 0);
}
