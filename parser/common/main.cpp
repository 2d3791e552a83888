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
#include "decl.h"
#include "emit.h"
#include "expr.h"
#include "freecache.h"
#include "html.h"
#include "intspec.h"
#include "lex.h"
#include "osdep.h"
#include "passopt.h"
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

/* Temporaries this process created (osdep_tempOpen records them too); the
** names stay allocated while the flags are set, so that the signal handler
** can remove the files with unlink alone. */
static char *gBodyTemp;
static char *gStringTemp;
static volatile sig_atomic_t gBodyTempMade;
static volatile sig_atomic_t gStringTempMade;   /* 0 when the name came from the command line */
/* The string-table temporary named on the command line, once this run has
** created it: a temporary like the other, removed by the exit routine. */
static const char *volatile gStringTempGiven;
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

/* --ver ends the run through the exit routine. */
static void parn_exitAfterVersion(int status) {
  parn_exitRoutine();
  exit(status);
}

void parn_defaults(void) {
  passopt_reset();
  passopt.progName = "parn";
  passopt.exitFn = parn_exitAfterVersion;
  passopt.emptyEMode = 1;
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

/* Each row's handler gets the text after the option's name. */
static void onLean(const char *v, const char *w) { gParn.rich = 0; }
static void onRich(const char *v, const char *w) { gParn.rich = 1; }
static void onConstAuto(const char *v, const char *w) { gParn.constAuto = 1; }
static void onShroud(const char *v, const char *w) { gParn.shroud = 1; }
static void onUdf(const char *v, const char *w) { gParn.udfFile = v; }
static void onFiPath(const char *v, const char *w) { gParn.fiPath = v; }
static void onCmode(const char *v, const char *w) { cmode_set(v); }

static void onCfgdata(const char *v, const char *w) {
  gCfgdataGiven = 1;
  if (strcmp(v, "disabled") == 0) cfg_disable();
  else cfg_set_filename(v);
}

static void onCfgmap(const char *v, const char *w) {
  if (strcmp(v, "disabled") == 0) {
    cfg_disable();
    return;
  }
  FILE *fp = fopen(v, "r");
  if (fp == nullptr) {
    alert_typedText("E", "Can't open configuration macro map file %s", v);
    return;
  }
  config_load_macro_map(fp);
  fclose(fp);
}

static void onLib(const char *v, const char *w) { gParn.libBuild = 1; }
static void onMinKvg(const char *v, const char *w) { gParn.kvg = 0; }
static void onBool(const char *v, const char *w) { gParn.boolType = optionOn(v); }
static void onLongLongValue(const char *v, const char *w) { gParn.longLong = optionOn(v); }
static void onLegacyConfig(const char *v, const char *w) { gParn.legacyConfig = optionOn(v); }
static void onNoProtoIsVoid(const char *v, const char *w) { gParn.noProtoIsVoid = optionOn(v); }
static void onLexTypes(const char *v, const char *w) { gParn.lexTypes = strcmp(v, "on") == 0; }
static void onIvtBase(const char *v, const char *w) { isp_setDefaultBase((uint32_t)strtoul(v, nullptr, 0)); }

static void onIrq(const char *v, const char *w) {
  char *end;
  unsigned long n = strtoul(v, &end, 0);
  if (*end == ',' && end[1] != 0) isp_addINTSRC((uint32_t)n, end + 1);
}

static void parn_protoFile(const char *v, int protoVoid) {
  gParn.protoVoid = protoVoid;
  if (gProtoFile != nullptr) fclose(gProtoFile);
  gProtoFile = *v ? fopen(v, "w") : nullptr;
  /* The prototype file was asked for: not getting it is an error of the run. */
  if (gProtoFile == nullptr) alert_typedText("E", "%s: %m", v);
}

static void onProto(const char *v, const char *w) { parn_protoFile(v, 0); }
static void onProtoVoid(const char *v, const char *w) { parn_protoFile(v, 1); }
static void onStrict(const char *v, const char *w) { gParn.strict = 1; }
static void onFeatureRecords(const char *v, const char *w) { gParn.featureRecords = 1; }
static void onAutoQuals(const char *v, const char *w) { gParn.autoQuals |= parn_qualifierList(v, 229, 230); }
static void onStaticQuals(const char *v, const char *w) { gParn.staticQuals |= parn_qualifierList(v, 229, 230); }

static void onInitQuals(const char *v, const char *w) {
  if (*v == '=') {
    gParn.initAssign = 1;
    v++;
  }
  gParn.initQuals |= parn_qualifierList(v, 231, 232);
}

static void onBitKeyword(const char *v, const char *w) { gParn.bitKeyword = 1; }

static void onXref(const char *v, const char *w) {
  gParn.xref = 1;
  gParn.xrefName = *v ? stringcache_add(v) : nullptr;
}

static void onNothing(const char *v, const char *w) {}

/* The common -E ("-E" alone is style 1 here); the digit is also the style. */
static void onFormat(const char *v, const char *w) {
  passopt_onFormat(v, w);
  if (passopt.formatMode >= 0) gParn.msgStyle = passopt.formatMode;
}

static void onPersistentFar(const char *v, const char *w) { gParn.persistentFar = 1; }

static void onPragma(const char *v, const char *w) {
  if (gPragmaOptions == nullptr) gPragmaOptions = vec_new();
  vec_add(gPragmaOptions, stringcache_add(v));
}

static void onShortLong(const char *v, const char *w) { gParn.shortLong = 1; }
static void onListing(const char *v, const char *w) { gParn.listing = 1; }
static void onMainExit(const char *v, const char *w) { gParn.mainExit = 1; }

static void onIdentLength(const char *v, const char *w) {
  long n = strtol(v, nullptr, 10);
  gParn.identLength = n <= 30 ? 31 : n > 255 ? 255 : (uint32_t)n;
}

static void onLongLong(const char *v, const char *w) { gParn.longLong = 1; }
static void onQualifier(const char *v, const char *w) { qual_option(v); }

static void onInitForm(const char *v, const char *w) {
  if (v[0] == 'I' || v[0] == 'i') gParn.builtins = 1;
  else gParn.assignInit = 1;
}

static void onSourceComments(const char *v, const char *w) { gParn.sourceComments = 1; }
static void onAttribute(const char *v, const char *w) { attr_register_spec(v); }
static void onUnsignedChar(const char *v, const char *w) { gParn.unsignedChar = 1; }
static void onNoTailSharing(const char *v, const char *w) { gParn.noTailSharing = 1; }

/* The level after one optional "!"; the lexer and the type checks read it. */
static void onWarn(const char *v, const char *w) {
  passopt_onWarnAfterBang(v, w);
  gParn.warnLevel = passopt.warnLevel;
}

static void onBitFieldChar(const char *v, const char *w) { gParn.yCount++; }
static void onSizes(const char *v, const char *w) { type_setSizes(v); }

/* parn's options; the common ones (--edf=, --emax=, --msgdisable=, --ver,
** --zeldebug=) come from passopt, with parn's own --disl=, -E and -W.  The
** letters match in either case except "-P"/"-p"; "-strict" and "-fp" are
** matched whole, before "-S" and "-F" take every other word of their letter. */
static const PassOptRow kParnRows[] = {
  {"--leanparn", PASSOPT_WORD, onLean},
  {"--richparn", PASSOPT_WORD, onRich},
  {"--constauto", PASSOPT_WORD, onConstAuto},
  {"--shroud", PASSOPT_WORD, onShroud},
  {"--udf=", PASSOPT_VALUE, onUdf},
  {"--disl=", PASSOPT_VALUE, passopt_onDisableNumbers},
  {"--fipath=", PASSOPT_VALUE, onFiPath},
  {"--cmode=", PASSOPT_VALUE, onCmode},
  {"--cfgdata=", PASSOPT_VALUE, onCfgdata},
  {"--cfgmap=", PASSOPT_VALUE, onCfgmap},
  {"--lib", PASSOPT_WORD, onLib},
  {"--minkvg", PASSOPT_WORD, onMinKvg},
  {"--bool=", PASSOPT_VALUE, onBool},
  {"--longlong=", PASSOPT_VALUE, onLongLongValue},
  {"--legacy_config=", PASSOPT_VALUE, onLegacyConfig},
  {"--no-prototype-is-void=", PASSOPT_VALUE, onNoProtoIsVoid},
  {"--lextypes=", PASSOPT_VALUE, onLexTypes},
  {"--ivtbase=", PASSOPT_VALUE, onIvtBase},
  {"--irq=", PASSOPT_VALUE, onIrq},
  {"-P", PASSOPT_CASE, onProto},
  {"-p", PASSOPT_CASE, onProtoVoid},
  {"-strict", PASSOPT_WORD, onStrict},
  {"-fp", PASSOPT_WORD, onFeatureRecords},
  {"-A", PASSOPT_VALUE, onAutoQuals},
  {"-B", PASSOPT_VALUE, onBitKeyword},
  {"-C", PASSOPT_VALUE, onXref},
  {"-D", PASSOPT_VALUE, onNothing},
  {"-E", PASSOPT_VALUE, onFormat},
  {"-F", PASSOPT_VALUE, onPersistentFar},
  {"-G", PASSOPT_VALUE, onPragma},
  {"-H", PASSOPT_VALUE, onStaticQuals},
  {"-I", PASSOPT_VALUE, onInitQuals},
  {"-J", PASSOPT_VALUE, onShortLong},
  {"-L", PASSOPT_VALUE, onListing},
  {"-M", PASSOPT_VALUE, onMainExit},
  {"-N", PASSOPT_VALUE, onIdentLength},
  {"-O", PASSOPT_VALUE, onLongLong},
  {"-Q", PASSOPT_VALUE, onQualifier},
  {"-R", PASSOPT_VALUE, onInitForm},
  {"-S", PASSOPT_VALUE, onSourceComments},
  {"-T", PASSOPT_VALUE, onAttribute},
  {"-U", PASSOPT_VALUE, onUnsignedChar},
  {"-V", PASSOPT_VALUE, onNoTailSharing},
  {"-W", PASSOPT_VALUE, onWarn},
  {"-Y", PASSOPT_VALUE, onBitFieldChar},
  {"-Z", PASSOPT_VALUE, onSizes},
  {nullptr, 0, nullptr},
};

static const char *parn_xrefName(const char *input) {
  const char *base = strrchr(input, '/');
  const char *dot = strrchr(base ? base : input, '.');
  if (dot == nullptr) return stringcache_concat(input, ".crf");
  return stringcache_concat(stringcache_prefix(input, (uint32_t)(dot - input)), ".crf");
}

int parn_option(const char *arg) {
  if (!passopt_apply(kParnRows, arg)) parn_unknownOption(arg);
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
    if (gStringTempGiven != nullptr) unlink(gStringTempGiven);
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

/* A temporary from osdep's one function (exclusive creation, the name
** recorded before a signal can see the file), opened for update. */
static FILE *parn_makeTemp(char **name, volatile sig_atomic_t *made) {
  int fd = osdep_tempOpen(nullptr, nullptr, name);
  if (fd < 0) return nullptr;
  *made = 1;
  FILE *fp = fdopen(fd, "w+b");
  if (fp == nullptr) close(fd);
  return fp;
}

/* Removes a temporary of parn_makeTemp: the flag goes first, so that the
** signal handler never unlinks a name being freed. */
static void parn_removeTemp(char **name, volatile sig_atomic_t *made) {
  if (!*made) return;
  *made = 0;
  osdep_tempRemove(*name);
  free(*name);
  *name = nullptr;
}

/* ---- Exit routine ---- */

void parn_exitRoutine(void) {
  if (gExitDone) return;
  gExitDone = 1;
  if (!gStdinGone && !passopt.stdinLost) fclose(stdin);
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
    parn_removeTemp(&gStringTemp, &gStringTempMade);
    if (gStringTempGiven != nullptr) {
      const char *given = gStringTempGiven;
      gStringTempGiven = nullptr;
      unlink(given);
    }
  }
  if (gEmitBody != nullptr) {
    fclose(gEmitBody);
    gEmitBody = nullptr;
  }
  parn_removeTemp(&gBodyTemp, &gBodyTempMade);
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
  gStringTempGiven = nullptr;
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
  if (fflush(gEmitBody) != 0 || fseek(gEmitBody, 0, SEEK_SET) != 0) alert_fatal(302, gParn.bodyTempName);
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
  char **args;
  int nargs = passopt_readWords(argc, argv, &args);
  Vector *argVector = vec_new();
  for (int i = 0; i < nargs; i++) vec_add(argVector, args[i] ? stringcache_add(args[i]) : "");

  /* 3. Options up to the first word that does not start with "-". */
  int i = 1;
  for (; i < nargs; i++) {
    const char *a = (const char *)vec_elementAt(argVector, (uint32_t)i);
    if (a[0] != '-') break;
    parn_option(a);
    if (strncmp(a, "--zeldebug=", 11) == 0) {
      if (passopt.commandFile != nullptr) zeldebug_packageAdd(passopt.commandFile);
      zeldebug_logArgv(nargs, args);
    }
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
      alert_fatal(141, "input", files[0]);
    }
    setvbuf(stdin, nullptr, _IOFBF, 1 << 16);
  }
  if (files[1] != nullptr) {
    gParn.outputName = files[1];
    if (freopen(files[1], "w", stdout) == nullptr) {
      gStdoutGone = 1;
      alert_fatal(141, "output", files[1]);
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
    if (gEmitStrings != nullptr) gStringTempGiven = files[2];
  } else {
    gEmitStrings = parn_makeTemp(&gStringTemp, &gStringTempMade);
    gParn.stringTempName = gStringTemp != nullptr ? stringcache_add(gStringTemp) : "/tmp";
  }
  if (gEmitStrings == nullptr) alert_fatal(141, "temporary", gParn.stringTempName);
  gEmitBody = parn_makeTemp(&gBodyTemp, &gBodyTempMade);
  gParn.bodyTempName = gBodyTemp != nullptr ? stringcache_add(gBodyTemp) : "/tmp";
  if (gEmitBody == nullptr) alert_fatal(141, "temporary", gParn.bodyTempName);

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
