// The back-end run: command file, echo and wait.
#include "spawn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alert.h"
#include "osdep.h"
#include "stringcache.h"
#include "translate.h"
#include "vector.h"
#include "zeldebug.h"

const char *orvikcc_cmdFileWord(const char *word) {
  /* A double quote is escaped wherever it stands: the reader takes a bare
  ** one as the start or end of a quoted part and would drop it. */
  const char *body = cache_escape(word, "\\' ", '\\');
  if (strpbrk(body, " \t\n\r") != nullptr) return stringcache_quote(body, '"');
  return cache_escape(body, "\"", '\\');
}

const char *orvikcc_joinWords(const Vector *v) {
  std::string joined;
  for (uint32_t i = 1; i < vec_size(v); i++) {
    if (i > 1) joined += ' ';
    joined += (const char *)vec_elementAt(v, i);
  }
  return stringcache_add(joined.c_str());
}

static const char kErrFormat[] = "%f:%l:%c: error: (%n) %s";
static const char kWarnFormat[] = "%f:%l:%c: warning: (%n) %s";
static const char kMsgFormat[] = "%f:%l:%c: advisory: (%n) %s";

void orvikcc_nyxLayout(void) {
  /* Every child reports in the same layout, whatever the user's environment says. */
  alert_loadDefaultMsgs();
  alert_setFormats(kErrFormat, kWarnFormat, kMsgFormat);
  alert_setFormatMode(1);
  osdep_setenv("MRB_ERR_FORMAT", kErrFormat);
  osdep_setenv("MRB_WARN_FORMAT", kWarnFormat);
  osdep_setenv("MRB_MSG_FORMAT", kMsgFormat);
}

void orvikcc_addFormatWords(Vector *out) {
  if (!translate_state.errFormat) vec_add(out, stringcache_printf("--errformat=%s", kErrFormat));
  if (!translate_state.warnFormat) vec_add(out, stringcache_printf("--warnformat=%s", kWarnFormat));
  if (!translate_state.msgFormat) vec_add(out, stringcache_printf("--msgformat=%s", kMsgFormat));
}

/* The command file with every word after element 0; its name, or null when
** it cannot be made or written whole (a short file would hand the back end
** part of the words). */
static const char *writeCommandFile(const Vector *v) {
  char *made = osdep_tempFileSuffix(".cmd");
  const char *name = made ? stringcache_add(made) : nullptr;
  free(made);
  FILE *fp = name ? fopen(name, "w") : nullptr;
  if (fp == nullptr) {
    DB_TRACEF("Could not create command file \"%s\"", name ? name : "");
    return nullptr;
  }
  DB_TRACEF("Command file name: \"%s\"", name);
  for (uint32_t i = 1; i < vec_size(v); i++) {
    const char *line = orvikcc_cmdFileWord((const char *)vec_elementAt(v, i));
    DB_TRACEF("Writing option to command file: %s", line);
    fputs(line, fp);
    fputc('\n', fp);
  }
  int bad = ferror(fp);
  if (fclose(fp) != 0 || bad) {
    DB_TRACEF("Could not write command file \"%s\"", name);
    return nullptr;
  }
  return name;
}

int orvikcc_spawn(Vector *v, int force) {
  const char *program = (const char *)vec_elementAt(v, 0);
  const char *joined = orvikcc_joinWords(v);
  Vector *run = v;
  Vector *own = nullptr;
  size_t length = strlen(program) + strlen(joined) + 1;
  if (!force && length <= osdep_maxCmdLine()) {
    if (translate_state.verbose) printf("%s %s\n", program, joined);
    DB_TRACEF("Executing: %s %s", program, joined);
  } else {
    if (force) DB_TRACEF("Forced use of command file");
    else DB_TRACEF("Command line length is too long for OS (%u), using command file", (unsigned)length);
    const char *name = writeCommandFile(v);
    if (name == nullptr) return -1;
    const char *at = stringcache_printf("@%s", name);
    own = run = vec_new();
    vec_add(run, program);
    vec_add(run, at);
    if (translate_state.verbose) printf("%s %s [ %s ]\n", program, at, joined);
    DB_TRACEF("Executing: %s %s [ %s ]", program, at, joined);
  }
  fflush(stdout);
  fflush(stderr);
  int status = zeldebug_launchDebugger(program, run, 0);
  DB_TRACEF("Execution returned %d", status);
  if (own != nullptr) vec_destroy(own);
  return status;
}
