// main: the asnyx driver (see main.h).
#include "main.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "cfgdata.h"
#include "code.h"
#include "config.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "objout.h"
#include "optim.h"
#include "parser.h"
#include "passopt.h"
#include "stringcache.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

AsnyxSettings gAsnyx;

/* The build stamp of the version text: year to second, 14 digits. */
#define ASNYX_BUILD_STAMP "20261226000000"

void asnyx_reset(void) { gAsnyx = AsnyxSettings{}; }

namespace {

void optDevice(const char *value, const char *) { gAsnyx.device = stringcache_upper(value); }

void optCfgdata(const char *value, const char *) {
  if (strcmp(value, "disabled") == 0)
    cfg_disable();
  else
    cfg_set_filename(value);
}

void optLib(const char *, const char *) { util_setLibMode(1); }
void optPylon(const char *, const char *) { gUtil.pylon = 1; }
void optVersionText(const char *value, const char *) { gAsnyx.versionText = stringcache_add(value); }

void optC(const char *value, const char *) {
  if (*value == 0)
    gAsnyx.crossReference = 1;
  else
    set_user_chipinfo_path(value);
}

/* -E as the common row reads it; a file of diagnostics also gets the format
** of an earlier one-digit -E, else format 1. */
void optE(const char *value, const char *word) {
  passopt_onFormat(value, word);
  if (value[0] != 0 && !(isdigit((unsigned char)value[0]) && value[1] == 0))
    alert_setFormatMode(passopt.formatMode >= 0 ? passopt.formatMode : 1);
}

void optO(const char *value, const char *) {
  if (*value == 0)
    gCode.optimize = gParse.optimize = 1;
  else
    gAsnyx.outputName = stringcache_add(value);
}

void optQ(const char *, const char *) { gObj.sourcePositions = gParse.noMarkers = 1; }
void optR(const char *value, const char *) { gUtil.minRom = strtoull(value, nullptr, 16); }
void optV(const char *, const char *) { gParse.sourcePositions = gLex.sourceLines = 1; }
void optX(const char *, const char *) { gObj.noLocals = 1; }

/* asnyx's own rows, tried before the common ones (--edf=, --emax=, --disl=,
** --msgdisable=, --ver, --zeldebug=, -W).  Long names arrive lower-cased
** (asnyx_option); "-ver=" and "-pylon" must be written in lower case, and
** "-ver=" comes before the letter V so that "-Ver=1.0" is -V. */
const PassOptRow kAsnyxRows[] = {
    {"--lib", PASSOPT_WORD, optLib},
    {"--chip=", PASSOPT_VALUE, optDevice},
    {"--cfgdata=", PASSOPT_VALUE, optCfgdata},
    {"-mcpu=", PASSOPT_CASE, optDevice},
    {"-ver=", PASSOPT_CASE, optVersionText},
    {"-pylon", PASSOPT_CASE, optPylon},
    {"-C", PASSOPT_VALUE, optC},
    {"-E", PASSOPT_VALUE, optE},
    {"-O", PASSOPT_VALUE, optO},
    {"-Q", PASSOPT_VALUE, optQ},
    {"-R", PASSOPT_VALUE, optR},
    {"-V", PASSOPT_VALUE, optV},
    {"-X", PASSOPT_VALUE, optX},
    {nullptr, 0, nullptr},
};

FILE *gOutput;

}  // namespace

void asnyx_option(const char *arg) {
  // Long option names compare without regard to case: the name (up to its
  // "=") is lower-cased, the value is kept as written.
  const char *word = arg;
  if (arg[0] == '-' && arg[1] == '-') {
    size_t n = strcspn(arg, "=");
    word = stringcache_concat(stringcache_lower(stringcache_prefix(arg, (uint32_t)n)), arg + n);
  }
  if (passopt_apply(kAsnyxRows, word)) return;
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
  config_reset();
  code_reset();
  obj_reset();
  util_reset();
  lex_reset();
  macro_reset();
  tlab_init();
  optim_reset();
  sym_reset();
  list_reset();
  alert_setFormats(nullptr, nullptr, nullptr);

  passopt_reset();
  passopt.progName = "ASNYX";
  passopt.emptyEMode = 1;
  char **args = nullptr;
  int nargs = passopt_readWords(argc, argv, &args);
  lex_installPosition();

  int i = 1;
  for (; i < nargs && args[i] != nullptr && args[i][0] == '-'; i++) asnyx_option(args[i]);
  Vector *inputs = vec_new();
  for (; i < nargs; i++)
    if (args[i] != nullptr) vec_add(inputs, stringcache_add(args[i]));

  if (gAsnyx.device == nullptr) alert_msg(2042);
  util_findChip(gAsnyx.device);
  if (vec_size(inputs) == 0) alert_msg(836);
  gLex.fsrKeywords = dev_isEMidrange();
  gAsnyx.versionText = stringcache_printf("%s build %s ", gAsnyx.versionText ? gAsnyx.versionText : "", ASNYX_BUILD_STAMP);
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
  cfg_make_psects();
  gObj.start = gParse.start;
  gObj.hasStart = gParse.hasStart;

  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr) size_psect(l->pl_psect);
  }
  // The table of temporary labels is filled in output order with the final
  // addresses, so that the encoder's walk finds forward definitions too.
  tlab_reset();
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect == nullptr) continue;
    for (OpNode *op = list_first(l); op != nullptr; op = op_nextReal(op))
      if (op->op_type == OPT_TLABEL && !(op->op_flags & OP_SKIPPED)) tlab_define(op->op_tlabel, op);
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
