/*
** cmdline: command-file expansion, empty-word dropping and unescaping.
*/
#include "cmdline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "freecache.h"
#include "osdep.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

/* One command file being expanded; the frames live on the C stack of the
** nested cmdline_parse calls and are linked innermost first. */
struct CmdFrame {
  dev_t dev;
  ino_t ino;
  CmdFrame *outer;
};

struct CmdlineState {
  const char *progName;  /* interned; null until the first parse with argc > 0 */
  int debugGiven;
  CmdFrame *expanding;   /* innermost command file being expanded, null when none */
};

static CmdlineState gCmd;

void cmdline_reset(void) {
  gCmd.progName = nullptr;
  gCmd.debugGiven = 0;
  gCmd.expanding = nullptr;
}

/* Copy of arg without the backslashes that escape a blank, a quote or a
** backslash; the escaped character is taken as it is.  Interned. */
static const char *cmd_unescape(const char *arg) {
  size_t n = strlen(arg);
  char *copy = (char *)mem_alloc((uint32_t)n + 1);
  char *w = copy;
  for (const char *p = arg; *p; p++) {
    if (*p == '\\' && (p[1] == ' ' || p[1] == '"' || p[1] == '\'' || p[1] == '\\')) p++;
    *w++ = *p;
  }
  *w = 0;
  const char *r = stringcache_add(copy);
  free(copy);
  return r;
}

/* Expands the command file name into out; 0 when it cannot be expanded (a
** missing or unreadable file, or one already being expanded further out),
** so that the caller keeps the "@file" word. */
static int cmd_expandFile(const char *name, Vector *out, CmdlineCallback callback) {
  struct stat st;
  if (stat(name, &st) != 0) return 0;
  for (CmdFrame *f = gCmd.expanding; f != nullptr; f = f->outer)
    if (f->dev == st.st_dev && f->ino == st.st_ino) return 0;
  /* freopen closes standard input even when it fails, so make sure first
  ** that the file opens. */
  FILE *probe = fopen(name, "r");
  if (probe == nullptr) return 0;
  fclose(probe);
  if (freopen(name, "r", stdin) == nullptr) return 0;

  /* osdep_readArgs reuses its array on the next call, which a nested
  ** command file makes: take the words out first. */
  char **words = osdep_readArgs(0, gCmd.progName);
  int count = osdep_argc;
  char **copy = (char **)mem_alloc((uint32_t)(count + 1) * (uint32_t)sizeof(char *));
  for (int i = 0; i < count; i++) copy[i] = (char *)stringcache_add(words[i] != nullptr ? words[i] : "");

  CmdFrame frame = {st.st_dev, st.st_ino, gCmd.expanding};
  gCmd.expanding = &frame;
  Vector *inner = cmdline_parse(count, copy, callback);
  gCmd.expanding = frame.outer;
  vec_addAll(out, inner);
  vec_destroy(inner);
  free(copy);
  return 1;
}

Vector *cmdline_parse(int argc, char **argv, CmdlineCallback callback) {
  Vector *out = vec_new();
  if (argc <= 0 || argv == nullptr) return out;
  if (gCmd.progName == nullptr && argv[0] != nullptr) gCmd.progName = stringcache_add(osdep_basename(argv[0]));
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    if (a == nullptr) break;
    if (callback != nullptr) callback(a);
    if (a[0] == '@') {
      if (a[1] == 0 || !cmd_expandFile(a + 1, out, callback)) vec_add(out, a);
      continue;
    }
    if (a[0] == 0) continue;
    if (strncmp(a, "--zeldebug", 10) == 0) {
      zeldebug_parseOptions(a);
      gCmd.debugGiven = 1;
    }
    vec_add(out, cmd_unescape(a));
  }
  return out;
}

Vector *cmdline_parseLogged(int argc, char **argv, CmdlineCallback callback) {
  Vector *v = cmdline_parse(argc, argv, callback);
  if (zeldebug_flags != 0) zeldebug_logArgv(argc, argv);
  return v;
}

Vector *cmdline_read(int argc, char **argv) { return cmdline_parseLogged(argc, argv, nullptr); }

int cmdline_debugGiven(void) { return gCmd.debugGiven; }

const char *cmdline_progName(void) { return gCmd.progName; }
