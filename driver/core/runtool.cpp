// runtool: the command file, the launch and the exit status of one pass.
#include "runtool.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

#include "alert.h"
#include "arglist.h"
#include "driver.h"
#include "llist.h"
#include "registry.h"
#include "stringcache.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

/* The longest word the passes' argument reader takes. */
enum { RUNTOOL_WORD_MAX = 2047 };

/* The reader splits words at blanks outside quotes and at tabs and line
** feeds everywhere, and a backslash escapes the next character.  So every
** backslash and quote is escaped, an argument with a blank (or a carriage
** return, kept for readers of the file) is put in double quotes, and an
** argument with a tab or line feed has no form at all. */
const char *runtool_commandLine(const char *argument) {
  size_t n = strlen(argument);
  if (n > RUNTOOL_WORD_MAX || strpbrk(argument, "\t\n")) return nullptr;
  int quoted = strpbrk(argument, " \r") != nullptr;
  char *out = (char *)malloc(2 * n + 3), *o = out;
  if (quoted) *o++ = '"';
  for (const char *p = argument; *p; p++) {
    if (*p == '\\' || *p == '\'' || *p == '"') *o++ = '\\';
    *o++ = *p;
  }
  if (quoted) *o++ = '"';
  *o = '\0';
  const char *r = stringcache_add(out);
  free(out);
  return r;
}

/* An argument as message 898 shows it: control characters written out. */
static const char *shown(const char *argument) {
  std::string s;
  for (const char *p = argument; *p; p++) {
    if (*p == '\t')
      s += "\\t";
    else if (*p == '\n')
      s += "\\n";
    else if (*p == '\r')
      s += "\\r";
    else
      s += *p;
  }
  return stringcache_add(s.c_str());
}

static ArgEntry *newEntry(const char *text) {
  ArgEntry *e = (ArgEntry *)calloc(1, sizeof *e);
  if (e == nullptr) alert_fatal(296);
  e->text = stringcache_add(text);
  return e;
}

/* Get mode: the replaceable options go to the tool's option file. */
static void writeOptionFile(const ArgList *list, const char *tool, const char *file) {
  FILE *fp = fopen(file, "w+");
  if (fp == nullptr) alert_fatal(899, file, tool);
  for (ListNode *n = list_head(list->entries); n; n = list_next(n)) {
    const ArgEntry *e = (const ArgEntry *)list_data(n);
    if (e->flags & ARG_REPLACEABLE) fprintf(fp, "%s\n", e->text);
  }
  if (fclose(fp) != 0) alert_fatal(899, file, tool);
}

/* Set mode: the lines of the option file replace the replaceable options in
** order; surplus options go, surplus lines follow the last one replaced
** (or lead the list when none was).  Lines are taken whole. */
static void replaceOptions(ArgList *list, const char *tool, const char *file) {
  FILE *fp = fopen(file, "r");
  if (fp == nullptr) alert_fatal(899, file, tool);
  Vector *lines = vec_new();
  char *buf = nullptr;
  size_t cap = 0;
  ssize_t len;
  while ((len = getline(&buf, &cap, fp)) >= 0) {
    if (len > 0 && buf[len - 1] == '\n') buf[len - 1] = '\0';
    vec_add(lines, stringcache_add(buf));
  }
  free(buf);
  fclose(fp);
  uint32_t used = 0;
  ListNode *last = nullptr;
  for (ListNode *n = list_head(list->entries), *next; n; n = next) {
    next = list_next(n);
    ArgEntry *e = (ArgEntry *)list_data(n);
    if (!(e->flags & ARG_REPLACEABLE)) continue;
    if (used < vec_size(lines)) {
      e->text = (const char *)vec_elementAt(lines, used++);
      e->flags = 0;
      last = n;
    } else {
      free(list_remove(list->entries, n));
    }
  }
  if (last) {
    for (uint32_t i = vec_size(lines); i > used; i--)
      list_insertAfter(list->entries, last, newEntry((const char *)vec_elementAt(lines, i - 1)));
  } else {
    for (uint32_t i = vec_size(lines); i > 0; i--) list_prepend(list->entries, newEntry((const char *)vec_elementAt(lines, i - 1)));
  }
  vec_destroy(lines);
}

static void prependText(ArgList *list, const char *text) {
  if (text) list_prepend(list->entries, newEntry(text));
}

bool run_tool(ArgList *list) {
  const char *tool = driver_toolName(list->tool);
  const char *optionFile = list->tool < TOOL_COUNT ? co.optionfiles[list->tool] : nullptr;
  if (co.getoptions) {
    if (optionFile) writeOptionFile(list, tool, optionFile);
    arglist_free(list);
    return true;
  }
  int skip = 0;
  if (co.setoptions && optionFile) {
    if (strcasecmp(optionFile, "off") == 0)
      skip = 1;
    else
      replaceOptions(list, tool, optionFile);
  }

  /* The shared options, so that the list reads: tool, trace option, -W,
  ** --edf, --msgdisable, --emax, then the stage's own arguments. */
  if (list->tool != 0 && list->tool != 12) {
    if (co.errors) prependText(list, stringcache_printf("--emax=%d", (int)co.errors));
    if (co.msgdisable) prependText(list, stringcache_printf("--msgdisable=%s", co.msgdisable));
    if (alert_msgFileName()) prependText(list, stringcache_printf("--edf=%s", alert_msgFileName()));
    prependText(list, driver_warnOption());
  }
  if (list->tool != 12) prependText(list, zeldebug_optionString(DBC_DRIVER, tool));
  prependText(list, tool);

  /* Every argument must come back from the command file as it was: check
  ** them all before anything is written or started. */
  Vector *lines = vec_new();
  for (ListNode *n = list_next(list_head(list->entries)); n; n = list_next(n)) {
    const char *text = ((const ArgEntry *)list_data(n))->text;
    const char *line = runtool_commandLine(text);
    if (line == nullptr) alert_fatal(898, tool, shown(text));
    vec_add(lines, line);
  }

  const char *cmdFile = tmp_cmd_file(tool);
  FILE *fp = fopen(cmdFile, "w");
  if (fp == nullptr) alert_fatal(141, stringcache_printf("%s command", tool), cmdFile);
  if (skip) {
    fclose(fp);
    vec_destroy(lines);
    arglist_free(list);
    return true;
  }
  std::string echo = " [ ";
  for (uint32_t i = 0; i < vec_size(lines); i++) {
    const char *line = (const char *)vec_elementAt(lines, i);
    fprintf(fp, "%s\n", line);
    echo += std::string(i ? " " : "") + line;
  }
  echo += " ]";
  vec_destroy(lines);
  if (fclose(fp) != 0) alert_fatal(141, stringcache_printf("%s command", tool), cmdFile);
  zeldebug_packageAddWithComment(cmdFile, stringcache_upper(tool));
  int force = list->launchFlag != 0;  /* a list may ask for the debugger */
  arglist_free(list);

  const char *at = stringcache_printf("@%s", cmdFile);
  const char *path = reg_mkpath(REG_BIN, tool);
  if (path == nullptr) path = tool;
  if (co.verbose) {
    printf("%s %s%s\n", path, at, echo.c_str());
    fflush(stdout);
  }

  /* A pass the user gave options of its own writes to the descriptors the
  ** run began with, unless an error file collects the messages. */
  driver_checkInterrupt();
  int swap = co.errorf == nullptr && (vec_size(co.ppExtra) || vec_size(co.parserOptions));
  int savedOut = -1, savedErr = -1;
  if (swap) {
    fflush(stdout);
    fflush(stderr);
    savedOut = dup(1);
    savedErr = dup(2);
    dup2(driver_startDescriptor(1), 1);
    dup2(driver_startDescriptor(2), 2);
  }
  Vector *argv = vec_new();
  vec_add(argv, tool);
  vec_add(argv, at);
  int status = zeldebug_launchDebugger(path, argv, force);
  vec_destroy(argv);
  if (swap) {
    fflush(stdout);
    fflush(stderr);
    dup2(savedOut, 1);
    dup2(savedErr, 2);
    close(savedOut);
    close(savedErr);
  }
  driver_checkInterrupt();

  if (status == 0) return true;
  if (co.exefailmsg) {
    printf("%s-FAILED[ %s %s]\n", stringcache_upper(tool), tool, at);
    fflush(stdout);
  }
  if (status == -1) alert_fatal(900, path);
  driver_passFailed();
  if (!co.formatmode) alert_msg(908, status);
  return false;
}

bool run_c_listing(const char *base, const char *source) {
  ArgList *list = arglist_new(0);
  const char *listing = stringcache_printf("%slst", base);
  arglist_add(list, source);
  arglist_add(list, listing);
  bool ok = run_tool(list);
  zeldebug_packageAdd(listing);
  return ok;
}
