// The parser driver: options, files, temporaries, signals, the order of
// work that assembles the output, and the exit routine.
#include "main.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "attrib.h"
#include "cfgdata.h"
#include "cmode.h"
#include "config.h"
#include "emit.h"
#include "expr.h"
#include "freecache.h"
#include "html.h"
#include "intspec.h"
#include "lex.h"
#include "osdep.h"
#include "pragma.h"
#include "program.h"
#include "registry.h"
#include "section.h"
#include "stmt.h"
#include "stringcache.h"
#include "sym.h"
#include "type.h"
#include "vector.h"
#include "zeldebug.h"

ParnSettings gParn;
FILE *gXrefFile;
FILE *gProtoFile;

/* Temporaries this process created: their names live in fixed buffers so that
** the signal handler can remove them with unlink alone. */
static const char kTempTemplate[] = "/tmp/zelXXXXXXX";
static char gBodyTemp[sizeof kTempTemplate];
static char gStringTemp[sizeof kTempTemplate];
static volatile sig_atomic_t gBodyTempMade;
static volatile sig_atomic_t gStringTempMade;   /* 0 when the name came from the command line */
static volatile sig_atomic_t gSignalSeen;
/* The header area is kept in memory until the unit is parsed whole, so that
** a run ended by a fatal message or a signal leaves the header line alone,
** never a partial unit that reads as a whole one. */
static char *gHeadArea;
static size_t gHeadAreaLen;

static Vector *gPragmaOptions;  /* -G texts, handled once the output is open */
static int gCfgdataGiven;
static int gExitDone;
static int gHtmlOpen;
static int gStdinGone;      /* a failed reopen left no stream to close */
static int gStdoutGone;

void parn_defaults(void) {
  memset(&gParn, 0, sizeof gParn);
  gParn.kvg = 1;
  gParn.noProtoIsVoid = 1;
  gParn.identLength = 31;
  cmode_set(nullptr);
  qual_init();
}

/* ---- The lexer's hooks ---- */

static void parn_asmLine(const char *text) { emit_asm_line(text, nullptr); }
static void parn_attribute(const char *name) { parse_attribute(name); }
static void parn_section(const char *name) { find_section(name); }

void parn_installLexHooks(void) {
  gLexPragmaHandler = do_pragma;
  gLexAsmHandler = parn_asmLine;
  gLexAttributeHandler = parn_attribute;
  gLexSectionHandler = parn_section;
}

/* ---- Options ---- */

static int optionOn(const char *value) { return value[0] != '0'; }

[[noreturn]] static void parn_unknownOption(const char *arg) {
  alert_msg(168, arg);
  parn_exitRoutine();
  exit(255);
}

/* Comma-separated qualifier names of -A, -H and -I. */
static uint64_t parn_qualifierList(const char *list, uint32_t unknownMsg, uint32_t missingMsg) {
  if (list == nullptr || *list == 0) {
    alert_msg(missingMsg);
    return 0;
  }
  uint64_t mask = 0;
  Vector *names = stringcache_split(list, ",");
  for (uint32_t i = 0; i < vec_size(names); i++) {
    const char *name = (const char *)vec_elementAt(names, i);
    uint64_t q = qualifier_find(name);
    if (q == 0) alert_msg(unknownMsg, name);
    mask |= q;
  }
  vec_destroy(names);
  return mask;
}

static int parn_longOption(const char *arg) {
  const char *v;
  if (strcmp(arg, "--leanparn") == 0) gParn.rich = 0;
  else if (strcmp(arg, "--richparn") == 0) gParn.rich = 1;
  else if (strcmp(arg, "--constauto") == 0) gParn.constAuto = 1;
  else if (strcmp(arg, "--shroud") == 0) gParn.shroud = 1;
  else if ((v = stringcache_afterPrefix(arg, "--edf=")) != nullptr) {
    if (!alert_loadMsgFile(v)) alert_printf("Could not open error description file %s\n", v);
  } else if ((v = stringcache_afterPrefix(arg, "--udf=")) != nullptr) {
    gParn.udfFile = v;
  } else if ((v = stringcache_afterPrefix(arg, "--disl=")) != nullptr) {
    for (const char *p = v; *p;) {
      char *end;
      unsigned long n = strtoul(p, &end, 10);
      if (n != 0) alert_setState((uint32_t)n, 1);
      if (end == p) end++;
      p = *end == ',' ? end + 1 : end;
    }
  } else if ((v = stringcache_afterPrefix(arg, "--emax=")) != nullptr) {
    alert_setErrorLimit((uint32_t)strtoul(v, nullptr, 10));
  } else if ((v = stringcache_afterPrefix(arg, "--msgdisable=")) != nullptr) {
    alert_parseStateList(v);
  } else if (strcmp(arg, "--ver") == 0) {
    version_banner();
    fflush(stdout);
    parn_exitRoutine();
    /* An error of an earlier option keeps its status. */
    exit(alert_errorsOccurred() ? 1 : 0);
  } else if ((v = stringcache_afterPrefix(arg, "--fipath=")) != nullptr) {
    gParn.fiPath = v;
  } else if ((v = stringcache_afterPrefix(arg, "--cmode=")) != nullptr) {
    cmode_set(v);
  } else if ((v = stringcache_afterPrefix(arg, "--cfgdata=")) != nullptr) {
    gCfgdataGiven = 1;
    if (strcmp(v, "disabled") == 0) cfg_disable();
    else cfg_set_filename(v);
  } else if ((v = stringcache_afterPrefix(arg, "--cfgmap=")) != nullptr) {
    if (strcmp(v, "disabled") == 0) {
      cfg_disable();
    } else {
      FILE *fp = fopen(v, "r");
      if (fp == nullptr) {
        alert_typedText("E", "Can't open configuration macro map file %s", v);
      } else {
        config_load_macro_map(fp);
        fclose(fp);
      }
    }
  } else if (strcmp(arg, "--lib") == 0) gParn.libBuild = 1;
  else if (strcmp(arg, "--minkvg") == 0) gParn.kvg = 0;
  else if ((v = stringcache_afterPrefix(arg, "--bool=")) != nullptr) gParn.boolType = optionOn(v);
  else if ((v = stringcache_afterPrefix(arg, "--longlong=")) != nullptr) gParn.longLong = optionOn(v);
  else if ((v = stringcache_afterPrefix(arg, "--legacy_config=")) != nullptr) gParn.legacyConfig = optionOn(v);
  else if ((v = stringcache_afterPrefix(arg, "--no-prototype-is-void=")) != nullptr) gParn.noProtoIsVoid = optionOn(v);
  else if ((v = stringcache_afterPrefix(arg, "--lextypes=")) != nullptr) gParn.lexTypes = strcmp(v, "on") == 0;
  else if ((v = stringcache_afterPrefix(arg, "--zeldebug=")) != nullptr) zeldebug_parseOptions(v);
  else if ((v = stringcache_afterPrefix(arg, "--ivtbase=")) != nullptr) {
    isp_setDefaultBase((uint32_t)strtoul(v, nullptr, 0));
  } else if ((v = stringcache_afterPrefix(arg, "--irq=")) != nullptr) {
    char *end;
    unsigned long n = strtoul(v, &end, 0);
    if (*end == ',' && end[1] != 0) isp_addINTSRC((uint32_t)n, end + 1);
  } else {
    return 255;
  }
  return 0;
}

static const char *parn_xrefName(const char *input) {
  const char *base = strrchr(input, '/');
  const char *dot = strrchr(base ? base : input, '.');
  if (dot == nullptr) return stringcache_concat(input, ".crf");
  return stringcache_concat(stringcache_prefix(input, (uint32_t)(dot - input)), ".crf");
}

int parn_option(const char *arg) {
  if (arg[0] == '-' && arg[1] == '-') {
    if (parn_longOption(arg) != 0) parn_unknownOption(arg);
    return 0;
  }
  const char *rest = arg + 2;
  int letter = arg[1];
  if (letter == 'P' || letter == 'p') {
    gParn.protoVoid = letter == 'p';
    if (gProtoFile != nullptr) fclose(gProtoFile);
    gProtoFile = *rest ? fopen(rest, "w") : nullptr;
    /* The prototype file was asked for: not getting it is an error of the run. */
    if (gProtoFile == nullptr) alert_typedText("E", "%s: %m", rest);
    return 0;
  }
  if (letter == 's' && strcmp(rest, "trict") == 0) {
    gParn.strict = 1;
    return 0;
  }
  if (letter == 'f' && strcmp(rest, "p") == 0) {
    gParn.featureRecords = 1;
    return 0;
  }
  switch (letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter) {
  case 'A': gParn.autoQuals |= parn_qualifierList(rest, 229, 230); break;
  case 'H': gParn.staticQuals |= parn_qualifierList(rest, 229, 230); break;
  case 'I':
    if (*rest == '=') {
      gParn.initAssign = 1;
      rest++;
    }
    gParn.initQuals |= parn_qualifierList(rest, 231, 232);
    break;
  case 'B': gParn.bitKeyword = 1; break;
  case 'C':
    gParn.xref = 1;
    gParn.xrefName = *rest ? stringcache_add(rest) : nullptr;
    break;
  case 'D': break;
  case 'E':
    if (*rest == 0) {
      gParn.msgStyle = 1;
      alert_setFormatMode(1);
    } else if (rest[0] >= '0' && rest[0] <= '9' && rest[1] == 0) {
      gParn.msgStyle = rest[0] - '0';
      alert_setFormatMode(gParn.msgStyle);
    } else if (freopen(rest, "a", stderr) != nullptr) {
      setvbuf(stderr, nullptr, _IOLBF, 0);
    }
    break;
  case 'F': gParn.persistentFar = 1; break;
  case 'G':
    if (gPragmaOptions == nullptr) gPragmaOptions = vec_new();
    vec_add(gPragmaOptions, stringcache_add(rest));
    break;
  case 'J': gParn.shortLong = 1; break;
  case 'L': gParn.listing = 1; break;
  case 'M': gParn.mainExit = 1; break;
  case 'N': {
    long n = strtol(rest, nullptr, 10);
    gParn.identLength = n <= 30 ? 31 : n > 255 ? 255 : (uint32_t)n;
    break;
  }
  case 'O': gParn.longLong = 1; break;
  case 'Q': qual_option(rest); break;
  case 'R':
    if (rest[0] == 'I' || rest[0] == 'i') gParn.builtins = 1;
    else gParn.assignInit = 1;
    break;
  case 'S': gParn.sourceComments = 1; break;
  case 'T': attr_register_spec(rest); break;
  case 'U': gParn.unsignedChar = 1; break;
  case 'V': gParn.noTailSharing = 1; break;
  case 'W': {
    const char *bang = strchr(rest, '!');
    gParn.warnLevel = (int)strtol(rest[0] == '!' ? rest + 1 : rest, nullptr, 10);
    alert_setWarnLevel(gParn.warnLevel);
    if (bang != nullptr) alert_setWarningsAsErrors(1);
    break;
  }
  case 'Y': gParn.yCount++; break;
  case 'Z': type_setSizes(rest); break;
  default: parn_unknownOption(arg);
  }
  return 0;
}

/* ---- Temporaries and signals ---- */

/* How long a signal waits for the lexer's next line before it ends the run
** itself: a long computation between two lines must not outlive it. */
enum { PARN_SIGNAL_GRACE = 1 };

static void parn_signalHandler(int sig) {
  /* A second signal while the first one waits for the exit routine, or the
  ** grace alarm: remove the temporaries with system calls alone and end
  ** now.  The output then holds what was flushed: the header line. */
  if (gSignalSeen || sig == SIGALRM) {
    if (gBodyTempMade) unlink(gBodyTemp);
    if (gStringTempMade) unlink(gStringTemp);
    _exit(4);
  }
  gSignalSeen = sig;
  alarm(PARN_SIGNAL_GRACE);
}

/* The lexer calls this between lines: a pending signal ends the run here,
** where the exit routine can run safely. */
void parn_signalCheck(void) {
  if (gSignalSeen) {
    alarm(0);
    parn_exitRoutine();
    exit(4);
  }
}

static void parn_installSignals(void) {
  static const int kSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGALRM};
  for (int s : kSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = parn_signalHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; /* no restart: a read waiting on the input returns */
    sigaction(s, &sa, nullptr);
  }
}

/* Creates a temporary from the fixed template with exclusive creation and
** keeps its descriptor; the name is recorded before signals can see it. */
static FILE *parn_makeTemp(char *name, volatile sig_atomic_t *made) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  memcpy(name, kTempTemplate, sizeof kTempTemplate);
  int fd = mkstemp(name);
  if (fd >= 0) *made = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) return nullptr;
  FILE *fp = fdopen(fd, "w+b");
  if (fp == nullptr) close(fd);
  return fp;
}

/* ---- Exit routine ---- */

void parn_exitRoutine(void) {
  if (gExitDone) return;
  gExitDone = 1;
  if (!gStdinGone) fclose(stdin);
  gStdinGone = 1;
  if (!gStdoutGone) fflush(stdout);
  /* A header area not yet copied belongs to an unfinished unit: dropped. */
  if (gEmitOut != nullptr && gEmitOut != stdout) {
    fclose(gEmitOut);
    gEmitOut = nullptr;
    free(gHeadArea);
    gHeadArea = nullptr;
  }
  if (gEmitStrings != nullptr) {
    fclose(gEmitStrings);
    gEmitStrings = nullptr;
  }
  if (gParn.stringTempName != nullptr) {
    zeldebug_packageAdd(gParn.stringTempName);
    if (gStringTempMade) {
      unlink(gStringTemp);
      gStringTempMade = 0;
    }
  }
  if (gEmitBody != nullptr) {
    fclose(gEmitBody);
    gEmitBody = nullptr;
  }
  if (gBodyTempMade) {
    unlink(gBodyTemp);
    gBodyTempMade = 0;
  }
  if (gXrefFile != nullptr) {
    fclose(gXrefFile);
    gXrefFile = nullptr;
  }
  if (gProtoFile != nullptr) {
    fclose(gProtoFile);
    gProtoFile = nullptr;
  }
  if (gHtmlOpen) {
    HTML_close();
    gHtmlOpen = 0;
  }
  zeldebug_packageFinish();
}

void parn_resetRun(void) {
  gExitDone = 0;
  gStdinGone = 0;
  gStdoutGone = 0;
  gHtmlOpen = 0;
  gCfgdataGiven = 0;
  gSignalSeen = 0;
  vec_destroy(gPragmaOptions);
  gPragmaOptions = nullptr;
  free(gHeadArea);
  gHeadArea = nullptr;
  gHeadAreaLen = 0;
  attr_resetRun();
  decl_resetRun();
  pragma_resetRun();
  program_resetRun();
  section_resetRun();
  stmt_resetRun();
}

/* ---- The run ---- */

static void parn_copyBody(FILE *out) {
  if (fflush(gEmitBody) != 0 || fseek(gEmitBody, 0, SEEK_SET) != 0) alert_msg(302, gParn.bodyTempName);
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, gEmitBody)) > 0) fwrite(buf, 1, n, out);
  if (ferror(gEmitBody)) alert_msg(302, gParn.bodyTempName);
}

int parn_main(int argc, char **argv) {
  zeldebug_setTraceName("parser");
  parn_defaults();

  /* 1. Templates and the standard library's name. */
  alert_setFormats(nullptr, nullptr, nullptr);
  reg_set_c_stdlib("c90");

  /* 2. Arguments from stdin, a command file, or argv. */
  char **args = argv;
  int nargs = argc;
  const char *commandFile = nullptr;
  if (argc == 1 || (argc == 2 && argv[1][0] == '@')) {
    if (argc == 2) {
      commandFile = argv[1] + 1;
      if (freopen(commandFile, "r", stdin) == nullptr) {
        gStdinGone = 1;
        alert_msg(141, "command", commandFile);
      }
    }
    args = osdep_readArgs(0, "parn");
    nargs = osdep_argc;
  }
  Vector *argVector = vec_new();
  for (int i = 0; i < nargs; i++) vec_add(argVector, args[i] ? stringcache_add(args[i]) : "");

  /* 3. Options up to the first word that does not start with "-". */
  int i = 1;
  for (; i < nargs; i++) {
    const char *a = (const char *)vec_elementAt(argVector, (uint32_t)i);
    if (a[0] != '-') break;
    if (strncmp(a, "--zeldebug=", 11) == 0) {
      parn_option(a);
      if (commandFile != nullptr) zeldebug_packageAdd(commandFile);
      zeldebug_logArgv(nargs, args);
      continue;
    }
    parn_option(a);
  }
  const char *files[3] = {nullptr, nullptr, nullptr};
  for (int k = 0; k < 3 && i < nargs; k++, i++) files[k] = (const char *)vec_elementAt(argVector, (uint32_t)i);

  /* 4. Configuration data that is wanted but missing; on stderr, so that the
  ** first line of an output on stdout stays the header line. */
  if (cfg_enabled() && !gCfgdataGiven) {
    fputs("No cfgdata available, use --cfgdata\n", stderr);
    fflush(stderr);
  }

  /* 5. The built-in attribute. */
  attr_register_spec("__interrupt,.k");

  /* 6. Line buffer and message position hook (the identifier buffer too),
  ** and the hooks that hand pragmas, asm lines, attributes and sections on. */
  lex_init();
  parn_installLexHooks();

  /* 7. HTML information file. */
  gParn.inputName = files[0] ? files[0] : "(stdin)";
  if (gParn.udfFile != nullptr) {
    HTML_open(gParn.udfFile, "Parser information for ", gParn.inputName, "udf_styles.css");
    HTML_useTOC(3);
    gHtmlOpen = 1;
    HTML_commandLine(argVector, nargs, "PARN");
  }

  /* 8. Tables. */
  init_symbols();
  expr_init();
  emit_init();

  /* 9. Files. */
  if (files[0] != nullptr) {
    if (freopen(files[0], "r", stdin) == nullptr) {
      gStdinGone = 1;
      alert_msg(141, "input", files[0]);
    }
    setvbuf(stdin, nullptr, _IOFBF, 1 << 16);
  }
  if (files[1] != nullptr) {
    gParn.outputName = files[1];
    if (freopen(files[1], "w", stdout) == nullptr) {
      gStdoutGone = 1;
      alert_msg(141, "output", files[1]);
    }
  }
  lex_setInput(stdin, gParn.inputName);

  /* 10. Cross-reference file. */
  if (gParn.xref) {
    const char *name = gParn.xrefName ? gParn.xrefName : parn_xrefName(gParn.inputName);
    gXrefFile = fopen(name, "a");
    if (gXrefFile == nullptr) alert_msg(338, "xref", name);
    else fprintf(gXrefFile, "~%s\n", gParn.inputName);
  }

  /* 11. Signals. */
  parn_installSignals();

  /* 12. Temporaries. */
  if (files[2] != nullptr) {
    gParn.stringTempName = files[2];
    gEmitStrings = fopen(files[2], "w+b");
  } else {
    gEmitStrings = parn_makeTemp(gStringTemp, &gStringTempMade);
    gParn.stringTempName = gStringTemp;
  }
  if (gEmitStrings == nullptr) alert_msg(141, "temporary", gParn.stringTempName);
  gEmitBody = parn_makeTemp(gBodyTemp, &gBodyTempMade);
  gParn.bodyTempName = gBodyTemp;
  if (gEmitBody == nullptr) alert_msg(141, "temporary", gBodyTemp);

  /* 13. Header line, flushed so that it is all an interrupted run leaves;
  ** the header area goes to memory (to the output when that fails). */
  emit_header(stdout);
  fflush(stdout);
  gEmitOut = open_memstream(&gHeadArea, &gHeadAreaLen);
  if (gEmitOut == nullptr) gEmitOut = stdout;

  /* 14. The program. */
  for (uint32_t k = 0; k < vec_size(gPragmaOptions); k++) do_pragma((const char *)vec_elementAt(gPragmaOptions, k));
  program();
  parn_signalCheck();

  /* 15. Header area, then the body. */
  if (gEmitOut != stdout) {
    fclose(gEmitOut);
    gEmitOut = stdout;
    fwrite(gHeadArea, 1, gHeadAreaLen, stdout);
    free(gHeadArea);
    gHeadArea = nullptr;
  }
  parn_copyBody(stdout);

  /* 16. String table. */
  emit_string_table(stdout, gParn.stringTempName, gParn.noTailSharing);

  /* 17. Close and finish. */
  gStdoutGone = 1;
  if (fclose(stdout) != 0) alert_msg(234);
  int status = alert_errorsOccurred() ? 1 : 0;
  parn_exitRoutine();
  vec_destroy(argVector);
  return status;
}
