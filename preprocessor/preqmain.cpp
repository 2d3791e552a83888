// The preprocessor's driver: one run and the exit routine.
#include "preqmain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "alert.h"
#include "macro.h"
#include "passopt.h"
#include "preq1.h"
#include "preq2.h"
#include "preq3.h"
#include "preq6.h"
#include "registry.h"
#include "stringcache.h"
#include "zeldebug.h"

static const char *gDepStem;   /* target stem of the dependency rule */

/* Set when the line loop has run to the end of the main input: the output
** is whole, even when errors were reported.  An end before that (a fatal
** message, the error limit) keeps no output file, except the dependency
** rule, which is written as far as it was gathered. */
static int gRunComplete;

static int gExitDepth, gExitFinished;

int preq_exitRoutine(int status) {
  if (++gExitDepth == 1) {
    if (gPreq.depStyle && gIncluded != nullptr) {
      gOutDiscard = 0;
      files_writeDependencies(gDepStem);
    }
    scan_htmlClose();
    if (!out_close(gRunComplete || gPreq.depStyle)) status = 1;
  } else {
    /* A fatal message while the output was being closed. */
    out_abandon();
  }
  if (!gExitFinished) {
    gExitFinished = 1;
    zeldebug_packageFinish();
  }
  return status;
}

void preq_resetRun(void) {
  passopt_reset();
  preq_resetSettings();
  out_resetRun();
  cond_resetRun();
  files_resetRun();
  macro_resetRun();
  scan_resetRun();
  gDepStem = nullptr;
  gRunComplete = 0;
  gExitDepth = 0;
  gExitFinished = 0;
}

/* The rule's target stem when no output name (or "-") was given: the
** input's name with the extension of preprocessed text, and "stdin.i" for
** standard input without -F, so that the rule always has a target. */
static const char *derivedStem(void) {
  if (*gPreq.mainName == 0) return "stdin.i";
  const char *slash = strrchr(gPreq.mainName, '/');
  const char *dot = strrchr(slash != nullptr ? slash : gPreq.mainName, '.');
  if (dot == nullptr) return stringcache_concat(gPreq.mainName, ".i");
  return stringcache_printf("%.*s.i", (int)(dot - gPreq.mainName), gPreq.mainName);
}

int preq_main(int argc, char **argv) {
  zeldebug_setTraceName("preprocessor");
  alert_setFormats("%f: %l: (%n) %s (error)", "%f: %l: (%n) %s (warning)", "%f: %l: %s");
  alert_setPreReportHook(source_position_hook);
  alert_setOutputHook(scan_messageOutput);
  reg_set_c_stdlib("c90");

  passopt.progName = "preq";
  passopt.errorFileRequired = 1;
  char **args;
  int nargs = passopt_readWords(argc, argv, &args);

  init_predefined_macros();
  const char *files[2] = {nullptr, nullptr};
  int nfiles = opt_process(nargs, args, files, 2);
  if (zeldebug_flags) {
    if (passopt.commandFile != nullptr) DB_TRACEF("command file %s", passopt.commandFile);
    zeldebug_logArgv(nargs, args);
  }
  const char *in = nfiles > 0 ? files[0] : "-";
  const char *outName = nfiles > 1 ? files[1] : "-";
  opt_openHtml(strcmp(in, "-") != 0 ? in : "stdin", nargs, args);
  if (nfiles > 2) {
    alert_msg(110);
    cleanExit(1);
  }

  /* The input is read whole before the output is opened, so naming one
  ** file as both cannot empty the source before it is read. */
  int infd = 0;
  if (strcmp(in, "-") != 0) {
    infd = open(in, O_RDONLY);
    if (infd < 0) alert_fatal(141, "input", in);
    if (!gPreq.mainNameGiven) gPreq.mainName = stringcache_add(in);
  }
  size_t size;
  unsigned char *data = files_readAll(infd, &size);
  if (data == nullptr) alert_fatal(141, "input", strcmp(in, "-") != 0 ? in : "stdin");
  if (infd != 0) close(infd);

  const char *dumpTarget = nullptr;
  if (gPreq.macroDump && !gPreq.depStyle) {
    /* The preprocessed text is not kept; the dump goes to the output at the end. */
    gOutDiscard = 1;
    dumpTarget = outName;
  } else if (strcmp(outName, "-") != 0) {
    out_openFile(outName);
  }

  if (gPreq.depStyle) {
    alert_setErrorLimit(1);
    alert_setState(0, 7);
    static const uint32_t kKept[] = {109, 110, 140, 141, 146, 147, 168, 1447, 1448, 1449};
    for (uint32_t n : kKept) alert_setState(n, 0);
    gOutDiscard = 1;
    gDepStem = strcmp(outName, "-") != 0 ? stringcache_add(outName) : derivedStem();
  } else {
    alert_setErrorLimit(passopt.errorLimitGiven ? passopt.errorLimit : 10);
    if (gPreq.printSearch) print_include_search_list();
  }

  files_createTables();
  scan_pushMain(gPreq.mainName, data, size, opt_includePrefix());
  gLine = 1;
  gMarkerRequested = 0;

  scan_htmlMacroTableStart();
  gCopyComments = gPreq.keepComments && !gPreq.depStyle;
  if (!gPreq.depStyle) emit_line_sync();
  line_loop();

  if (cond_depth() > 0) {
    scan_reportAtMain(1);
    alert_msg(100, (int)cond_outermostLine());
    scan_reportAtMain(0);
  }
  if (dumpTarget != nullptr) {
    gOutDiscard = 0;
    if (strcmp(dumpTarget, "-") != 0) out_openFile(dumpTarget);
    dump_macros();
  }
  gRunComplete = 1;
  if (alert_errorsOccurred()) return preq_exitRoutine(1);
  scan_popLevel();
  return preq_exitRoutine(0);
}
