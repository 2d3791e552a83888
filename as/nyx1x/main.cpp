// main: the asnyx driver (see main.h).
#include "main.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "asmmain.h"
#include "astarget.h"
#include "cfgdata.h"
#include "chipinfo.h"
#include "cmode.h"
#include "code.h"
#include "merge.h"
#include "inline.h"
#include "config.h"
#include "emasm.h"
#include "emlist.h"
#include "freecache.h"
#include "html.h"
#include "lexutil.h"
#include "lists.h"
#include "list.h"
#include "macro.h"
#include "objout.h"
#include "optim.h"
#include "orvik/pro/chip.h"
#include "osdep.h"
#include "outfile.h"
#include "pa.h"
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

/* Page width and form length below these are reported (the value stays). */
#define ASNYX_MIN_PAGE_WIDTH 60
#define ASNYX_MIN_FORM_LENGTH 15
#define ASNYX_DEFAULT_PAGE_WIDTH 132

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

void optQ(const char *, const char *) { gObj.sourcePositions = gAsmText.sourcePositions = gParse.noMarkers = 1; }
void optA(const char *, const char *) { gAsnyx.asmOutput = 1; }
void optB(const char *value, const char *) {
  if (gAsnyx.keep == nullptr) gAsnyx.keep = vec_new();
  vec_add(gAsnyx.keep, stringcache_add(value));
}
void optF(const char *value, const char *) {
  gListing.formLength = atoi(value);
  if (gListing.formLength < ASNYX_MIN_FORM_LENGTH) alert_msg(835);
}
void optT(const char *value, const char *) {
  gListing.pageWidth = atoi(value);
  if (gListing.pageWidth < ASNYX_MIN_PAGE_WIDTH) alert_msg(834);
}
void optH(const char *, const char *) { gAsmText.hexConstants = 1; }
void optI(const char *, const char *) { gLex.listExpansions = gAsnyx.listForced = gParse.listAll = 1; }
void optInfiniStack(const char *, const char *) { gAsnyx.infiniStack = gCode.infiniStack = 1; }
void optL(const char *value, const char *) {
  gAsnyx.listing = 1;
  if (*value != 0) gAsnyx.listName = stringcache_add(value);
}
void optUdf(const char *value, const char *) { gAsnyx.udfName = stringcache_add(value); }
void optMaxinyx(const char *, const char *) { gAsnyx.maxinyx = 1; }
void optCmode(const char *value, const char *) { cmode_set(value); }

/* --opt=: the goal words may stand anywhere in the text. */
void optGoal(const char *value, const char *) {
  if (strstr(value, "debug") || strstr(value, "DEBUG")) gAsnyx.goal = ASNYX_GOAL_DEBUG;
  if (strstr(value, "speed") || strstr(value, "SPEED")) gAsnyx.goal = ASNYX_GOAL_SPEED;
  if (strstr(value, "space") || strstr(value, "SPACE")) gAsnyx.goal = ASNYX_GOAL_SPACE;
}

/* --prog=: the program-memory class (kind 3), made on first use. */
void optProg(const char *, const char *word) {
  if (gUtil.progClass == nullptr) {
    MemoryClass *c = (MemoryClass *)mem_alloc(sizeof *c);
    c->name = "program";
    c->unit = UNIT_WORD;
    gUtil.progClass = c;
  }
  class_parse_ranges(gUtil.progClass, word);
}

/* Single-dash words compared without regard to case, as prefixes: each
** sets its flag. */
struct FoldedOption {
  const char *name;
  int *flag;
};
void optR(const char *value, const char *) { gUtil.minRom = strtoull(value, nullptr, 16); }
void optV(const char *, const char *) { gParse.sourcePositions = gLex.sourceLines = 1; }
void optX(const char *, const char *) { gObj.noLocals = 1; }

/* asnyx's own rows, tried before the common ones (--edf=, --emax=, --disl=,
** --msgdisable=, --ver, --zeldebug=, -W).  Long names arrive lower-cased
** (asnyx_option); "-ver=" and "-pylon" must be written in lower case, and
** "-ver=" comes before the letter V so that "-Ver=1.0" is -V. */
const PassOptRow kAsnyxRows[] = {
    {"--lib", PASSOPT_WORD, optLib},
    {"--maxinyx", PASSOPT_WORD, optMaxinyx},
    {"--chip=", PASSOPT_VALUE, optDevice},
    {"--cfgdata=", PASSOPT_VALUE, optCfgdata},
    {"--udf=", PASSOPT_VALUE, optUdf},
    {"--opt=", PASSOPT_VALUE, optGoal},
    {"--prog=", PASSOPT_VALUE, optProg},
    {"--cmode=", PASSOPT_VALUE, optCmode},
    {"-mcpu=", PASSOPT_CASE, optDevice},
    {"-ver=", PASSOPT_CASE, optVersionText},
    {"-pylon", PASSOPT_CASE, optPylon},
    {"-InfiniStack", PASSOPT_CASE, optInfiniStack},
    {"-A", PASSOPT_VALUE, optA},
    {"-B", PASSOPT_VALUE, optB},
    {"-C", PASSOPT_VALUE, optC},
    {"-E", PASSOPT_VALUE, optE},
    {"-F", PASSOPT_VALUE, optF},
    {"-H", PASSOPT_VALUE, optH},
    {"-I", PASSOPT_VALUE, optI},
    {"-L", PASSOPT_VALUE, optL},
    {"-O", PASSOPT_VALUE, optO},
    {"-Q", PASSOPT_VALUE, optQ},
    {"-R", PASSOPT_VALUE, optR},
    {"-T", PASSOPT_VALUE, optT},
    {"-V", PASSOPT_VALUE, optV},
    {"-X", PASSOPT_VALUE, optX},
    {nullptr, 0, nullptr},
};

const FoldedOption kFoldedOptions[] = {
    {"-auto_inline", &gAsnyx.autoInline}, {"-no_merge", &gAsnyx.noMerge}, {"-no_bankop", &gAsnyx.noBankop},
    {"-no_inline", &gAsnyx.noInline},     {"-no_pa", &gAsnyx.noPa},       {"-no_split", &gAsnyx.noSplit},
    {"-no_gotobits", &gCode.noGotoBits},  {"-no_bra", &gCode.noBra},      {"-no_trans", &gCode.noTrans},
};

int foldedOption(const char *arg) {
  for (const FoldedOption &o : kFoldedOptions)
    if (strncasecmp(arg, o.name, strlen(o.name)) == 0) {
      *o.flag = 1;
      return 1;
    }
  return 0;
}

AsmOut gObject, gAsmFile, gListFile, gRlfFile, gXrefFile;

/* The relocatable listing and the listing, before the object. */
void writeListing(const char *listName, const char *rlfName) {
  if (gListing.pageWidth == 0) gListing.pageWidth = ASNYX_DEFAULT_PAGE_WIDTH;
  gListing.version = gAsnyx.versionText;
  gListing.out = gListFile.fp;
  gObj.out = asmmain_open(&gRlfFile, rlfName);
  if (gObj.out == nullptr) alert_msg(461, "relocatable list", rlfName);
  gListing.rlf = gObj.out != nullptr;
  rlf_put_ident(ASM_RLF_MACHINE);
  rlf_writeProgram();
  asmmain_listSummary();
  listing_symtab();
  rlf_put_end();
  gListing.rlf = 0;
  gObj.listName = listName;
  gObj.rlfName = rlfName;
  // Both listings are committed after the object, so that an error the
  // object's encoding reports drops them too.
  gRlfFile.failed = gObj.writeFailed;
  gObj.out = nullptr;
  gListing.out = nullptr;
}

/* Lays out every psect and fills the temporary-label table in output
** order with the final addresses, so that the encoder's walks find
** forward definitions too. */
void layOut(void) {
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr) size_psect(l->pl_psect);
  }
  tlab_reset();
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect == nullptr) continue;
    for (OpNode *op = list_first(l); op != nullptr; op = op_nextReal(op))
      if (op->op_type == OPT_TLABEL && !(op->op_flags & OP_SKIPPED)) tlab_define(op->op_tlabel, op);
  }
}

}  // namespace

int asnyx_isCodePsect(const AsmSymbol *psect) {
  if (psect == nullptr || psect->s_name == nullptr) return 0;
  const char *n = psect->s_name;
  if (strncmp(n, "swtext", 6) == 0 || strncmp(n, "string", 6) == 0) return 0;
  if (strstr(n, "text") != nullptr) return 1;
  if (gUtil.chip == nullptr) {
    alert_msg(814);
    return 0;
  }
  return dev_isEMidrange() && strcmp(n, "intentry") == 0;
}

void asnyx_buildPsectLists(void) {
  gAsnyx.codePsects = vec_new();
  gAsnyx.paPsects = vec_new();
  gAsnyx.groups = vec_new();
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, i))->pl_psect;
    if (p == nullptr) continue;
    ccov_checkPsect(p);
    if (!(p->s_flags & PF_NOTE) && asnyx_isCodePsect(p)) {
      vec_add(gAsnyx.codePsects, p);
      if (p->s_psect.p_optim & 0x100) {  // minkvg: grouped by its group number
        uint32_t g = p->s_psect.p_group;
        while (vec_size(gAsnyx.groups) <= g) vec_add(gAsnyx.groups, nullptr);
        Vector *v = (Vector *)vec_elementAt(gAsnyx.groups, g);
        if (v == nullptr) {
          v = vec_new();
          vec_setAt(gAsnyx.groups, v, g);
        }
        vec_add(v, p);
        continue;
      }
    }
    if (psect_isFuncCode(p)) vec_add(gAsnyx.paPsects, p);
  }
}

void asnyx_option(const char *arg) {
  // Long option names compare without regard to case: the name (up to its
  // "=") is lower-cased, the value is kept as written.
  const char *word = arg;
  if (arg[0] == '-' && arg[1] == '-') {
    size_t n = strcspn(arg, "=");
    word = stringcache_concat(stringcache_lower(stringcache_prefix(arg, (uint32_t)n)), arg + n);
  }
  if (arg[0] == '-' && arg[1] != '-' && foldedOption(arg)) return;
  if (passopt_apply(kAsnyxRows, word)) return;
  if (arg[0] == '-' && arg[1] == '-') alert_msg(168, arg);
  // Any other single-dash option is ignored without a message.
}

void asnyx_exitRoutine(void) {
  // Outputs not committed are dropped with the run (the temporaries go).
  zeldebug_packageFinish();
}

/* Every module of the program back to its state before a run; a run's
** start does this, and so may a caller that runs the program again. */
void asnyx_resetAll(void) {
  asnyx_reset();
  parse_reset();
  config_reset();
  code_reset();
  obj_reset();
  util_reset();
  lex_reset();
  expr_reset();
  macro_reset();
  tlab_init();
  optim_reset();
  sym_reset();
  list_reset();
  listing_reset();
  asmtext_reset();
  pa_reset();
  merge_reset();
  inline_reset();
}

int asnyx_main(int argc, char **argv) {
  // Every symbol name is interned: a table sized like the symbol table's.
  stringcache_setBuckets(SYM_BUCKETS);
  zeldebug_setTraceName("asnyx");
  /* An interrupt or a terminate signal removes the temporaries of the
  ** outputs not yet committed, as an error end does. */
  osdep_cleanOnSignals();
  asnyx_resetAll();
  alert_setFormats(nullptr, nullptr, nullptr);

  char **args = nullptr;
  int nargs = 0;
  Vector *inputs = asmmain_readCommandLine(argc, argv, "ASNYX", asnyx_option, &args, &nargs);

  if (gAsnyx.device == nullptr) alert_msg(2042);
  ChipInfo *chip = util_findChip(gAsnyx.device);
  if (gAsnyx.maxinyx && chip != nullptr) chip_deriveMemory(chip);
  gAsnyx.udfName = asmmain_openInfo(gAsnyx.udfName, args, nargs);
  if (vec_size(inputs) == 0) alert_msg(836);
  gLex.fsrKeywords = dev_isEMidrange();
  lex_setInputFiles(inputs);
  gAsnyx.versionText = stringcache_printf("%s build %s ", gAsnyx.versionText ? gAsnyx.versionText : "", ASNYX_BUILD_STAMP);
  if (!gParse.optimize || dev_isBaseline()) gAsnyx.noPa = 1;
  const char *first = (const char *)vec_elementAt(inputs, 0);
  const char *xrefName = stringcache_setExtension(first, "crf");
  if (gAsnyx.crossReference && asmmain_open(&gXrefFile, xrefName) == nullptr) alert_msg(461, "cross reference", xrefName);

  // The listing flag follows -L from the start, so that LIST and NOLIST in
  // the source act on it.
  gLex.listing = gAsnyx.listing && !gAsnyx.asmOutput;
  sym_init();
  // Only names read from the source go to the cross reference, not the
  // predefined entries.
  gSym.xref = gXrefFile.fp;
  gLex.radix = 10;
  yyparse();
  cfg_make_psects();
  // What the directives decided for the object and the listing; the
  // directives override the page sizes given on the command line.
  if (gParse.fnconf[0] != nullptr)
    obj_setFnconf(gParse.fnconf[0], gParse.fnconf[1], gParse.fnconf[2], gParse.fnconfNumber);
  for (size_t k = 0; gParse.fnalign != nullptr && k < vec_size(gParse.fnalign); k++)
    obj_addFnalign((Vector *)vec_elementAt(gParse.fnalign, k));
  if (gParse.pageWidth != 0) gListing.pageWidth = (int32_t)gParse.pageWidth;
  if (gParse.formLength != 0) gListing.formLength = (int32_t)gParse.formLength;
  if (gParse.title != nullptr) gListing.title = gParse.title;
  if (gParse.subtitle != nullptr) gListing.subtitle = gParse.subtitle;
  gObj.start = gParse.start;
  gObj.hasStart = gParse.hasStart;

  const char *out = gAsnyx.outputName != nullptr ? gAsnyx.outputName
                                                 : stringcache_setExtension(first, gAsnyx.asmOutput ? "opt" : "obj");
  const char *listName = nullptr, *rlfName = nullptr;
  if (gAsnyx.listing && !gAsnyx.asmOutput) {
    listName = gAsnyx.listName != nullptr ? gAsnyx.listName : stringcache_setExtension(first, "lst");
    rlfName = stringcache_setExtension(listName, "rlf");
    if (asmmain_open(&gListFile, listName) == nullptr) alert_msg(461, "assembler list", listName);
  }
  gLex.asmLine = 0;

  asnyx_buildPsectLists();
  if (gParse.optimize) optim_stage();

  if (gAsnyx.asmOutput) {
    gAsmText.out = asmmain_open(&gAsmFile, out);
    if (gAsmText.out == nullptr) alert_msg(378, "output", out);
    sym_flatten();
    asm_write_globals();
    asm_write_program(0);
    emit_summary_comments(0, gAsmText.out);
    if (asmmain_close(&gAsmFile, 0)) alert_msg(739);
    gAsmText.out = nullptr;
  } else {
    cond_markAllPsects();
    page_split();
    layOut();
    if (gListFile.fp != nullptr) writeListing(listName, rlfName);
    FILE *obj = asmmain_open(&gObject, out);
    if (obj == nullptr) alert_msg(378, "output", out);
    obj_write(obj, dev_name());
    if (asmmain_close(&gObject, gObj.writeFailed) && !gObj.writeFailed) alert_msg(805);
  }
  if (asmmain_close(&gRlfFile, 0)) alert_msg(739);
  if (asmmain_close(&gListFile, 0)) alert_msg(739);
  gSym.xref = nullptr;
  if (asmmain_close(&gXrefFile, 0)) alert_msg(739);
  if (gAsnyx.udfName != nullptr) HTML_close();
  zeldebug_packageFinish();
  return alert_errorsOccurred() ? 1 : 0;
}
