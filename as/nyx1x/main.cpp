// main: the asnyx driver (see main.h).
#include "main.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cfgdata.h"
#include "code.h"
#include "lexutil.h"
#include "list.h"
#include "objout.h"
#include "osdep.h"
#include "parser.h"
#include "registry.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

AsnyxSettings gAsnyx;

void asnyx_reset(void) {
  gAsnyx = AsnyxSettings{};
  gAsnyx.formatDigit = -1;
}

namespace {

/* How an option row matches its word. */
enum {
  OM_LETTER,       /* the letter after '-' (case ignored), any argument */
  OM_PREFIX_CS,    /* the word begins with the name, case counts */
  OM_PREFIX_CI,    /* the word begins with the name, case ignored */
  OM_WHOLE_CI      /* the whole word, case ignored */
};

struct OptionRow {
  const char *name;    /* with its dashes; for OM_LETTER the letter */
  int match;
  void (*apply)(const char *arg);  /* arg: the text after the name */
};

void optDevice(const char *arg) { gAsnyx.device = stringcache_upper(arg); }
void optVersion(const char *) { gAsnyx.version = 1; }
void optCfgdata(const char *arg) {
  if (strcmp(arg, "disabled") == 0)
    cfg_disable();
  else
    cfg_set_filename(arg);
}
void optEdf(const char *arg) {
  if (!alert_loadMsgFile(arg)) alert_printf("Could not open error description file %s\n", arg);
}
void optDisl(const char *arg) { alert_parseStateList(arg); }
void optEmax(const char *arg) { alert_setErrorLimit((uint32_t)strtoul(arg, nullptr, 10)); }
void optZeldebug(const char *arg) { zeldebug_parseOptions(arg); }
void optLib(const char *) { util_setLibMode(1); }
void optPylon(const char *) { gUtil.pylon = 1; }
void optVer(const char *) {}

void optC(const char *arg) {
  if (*arg == 0)
    gAsnyx.crossReference = 1;
  else
    set_user_chipinfo_path(arg);
}

void optE(const char *arg) {
  if (*arg == 0) {
    alert_setFormatMode(1);
  } else if (isdigit((unsigned char)arg[0]) && arg[1] == 0) {
    gAsnyx.formatDigit = arg[0] - '0';
    alert_setFormatMode(gAsnyx.formatDigit);
  } else {
    // Diagnostics are appended to the named file.
    if (freopen(arg, "a", stderr) != nullptr) setvbuf(stderr, nullptr, _IOLBF, 1024);
    alert_setFormatMode(gAsnyx.formatDigit >= 0 ? gAsnyx.formatDigit : 1);
  }
}

void optO(const char *arg) {
  if (*arg == 0)
    gCode.optimize = gParse.optimize = 1;
  else
    gAsnyx.outputName = stringcache_add(arg);
}

void optQ(const char *) { gObj.sourcePositions = 1; }
void optR(const char *arg) { gUtil.minRom = strtoull(arg, nullptr, 16); }
void optV(const char *) { gParse.sourcePositions = gLex.sourceLines = 1; }
void optX(const char *) { gObj.noLocals = 1; }

void optW(const char *arg) {
  alert_setWarnLevel((int32_t)strtol(arg, nullptr, 10));
  if (strchr(arg, '!') != nullptr) alert_setWarningsAsErrors(1);
}

/* The rows in the order they are tried: the long options, the lower-case
** and case-sensitive prefixes, then the letters. */
const OptionRow kOptions[] = {
    {"--ver", OM_WHOLE_CI, optVersion},
    {"--lib", OM_WHOLE_CI, optLib},
    {"--chip=", OM_PREFIX_CI, optDevice},
    {"--cfgdata=", OM_PREFIX_CI, optCfgdata},
    {"--edf=", OM_PREFIX_CI, optEdf},
    {"--disl=", OM_PREFIX_CI, optDisl},
    {"--msgdisable=", OM_PREFIX_CI, optDisl},
    {"--emax=", OM_PREFIX_CI, optEmax},
    {"--zeldebug=", OM_PREFIX_CI, optZeldebug},
    {"-mcpu=", OM_PREFIX_CS, optDevice},
    {"-ver=", OM_PREFIX_CS, optVer},
    {"-pylon", OM_PREFIX_CS, optPylon},
    {"C", OM_LETTER, optC},
    {"E", OM_LETTER, optE},
    {"O", OM_LETTER, optO},
    {"Q", OM_LETTER, optQ},
    {"R", OM_LETTER, optR},
    {"V", OM_LETTER, optV},
    {"W", OM_LETTER, optW},
    {"X", OM_LETTER, optX},
};

int rowMatches(const OptionRow *r, const char *arg) {
  size_t n = strlen(r->name);
  switch (r->match) {
  case OM_LETTER: return toupper((unsigned char)arg[1]) == r->name[0] && arg[1] != 'm';
  case OM_PREFIX_CS: return strncmp(arg, r->name, n) == 0;
  case OM_PREFIX_CI: return strncasecmp(arg, r->name, n) == 0;
  default: return strcasecmp(arg, r->name) == 0;
  }
}

FILE *gOutput;

}  // namespace

void asnyx_option(const char *arg) {
  for (const OptionRow &r : kOptions) {
    if (!rowMatches(&r, arg)) continue;
    r.apply(arg + (r.match == OM_LETTER ? 2 : strlen(r.name)));
    return;
  }
  if (arg[0] == '-' && arg[1] == '-') alert_msg(168, arg);
  // Any other single-dash option is ignored without a message.
}

void asnyx_exitRoutine(void) {
  if (gOutput != nullptr) fflush(gOutput);
  zeldebug_packageFinish();
}

int asnyx_main(int argc, char **argv) {
  // Every symbol name is interned: a table sized like the symbol table's.
  stringcache_setBuckets(SYM_BUCKETS);
  zeldebug_setTraceName("asnyx");
  asnyx_reset();
  parse_reset();
  code_reset();
  obj_reset();
  util_reset();
  lex_reset();
  sym_reset();
  list_reset();
  alert_setFormats(nullptr, nullptr, nullptr);

  char **args = argv;
  int nargs = argc;
  if (argc == 1 || (argc == 2 && argv[1][0] == '@')) {
    if (argc == 2 && freopen(argv[1] + 1, "r", stdin) == nullptr) alert_msg(141, "command", argv[1] + 1);
    args = osdep_readArgs(0, "ASNYX");
    nargs = osdep_argc;
  }
  lex_installPosition();

  int i = 1;
  for (; i < nargs && args[i] != nullptr && args[i][0] == '-'; i++) asnyx_option(args[i]);
  if (gAsnyx.version) {
    version_banner();
    return 0;
  }
  Vector *inputs = vec_new();
  for (; i < nargs; i++)
    if (args[i] != nullptr) vec_add(inputs, stringcache_add(args[i]));

  if (gAsnyx.device == nullptr) alert_msg(2042);
  util_findChip(gAsnyx.device);
  if (vec_size(inputs) == 0) alert_msg(836);
  gLex.fsrKeywords = dev_isEMidrange();
  lex_setInputFiles(inputs);
  const char *first = (const char *)vec_elementAt(inputs, 0);
  if (gAsnyx.crossReference) {
    const char *xref = stringcache_setExtension(first, "crf");
    gSym.xref = fopen(xref, "w");
    if (gSym.xref == nullptr) alert_msg(461, "cross reference", xref);
  }

  sym_init();
  gLex.radix = 10;
  yyparse();
  gObj.start = gParse.start;
  gObj.hasStart = gParse.hasStart;

  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr) size_psect(l->pl_psect);
  }

  const char *out = gAsnyx.outputName != nullptr ? gAsnyx.outputName : stringcache_setExtension(first, "obj");
  gOutput = fopen(out, "wb");
  if (gOutput == nullptr) alert_msg(378, "output", out);
  obj_write(gOutput, dev_name());
  if (fclose(gOutput) != 0) alert_msg(804);
  gOutput = nullptr;
  if (gSym.xref != nullptr) fclose(gSym.xref);
  zeldebug_packageFinish();
  return alert_errorsOccurred() ? 1 : 0;
}
