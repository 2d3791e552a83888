// main: the asnyx18 driver (see main.h).
#include "main.h"

#include <cctype>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "asmmain.h"
#include "astarget.h"
#include "cfgdata.h"
#include "chipinfo.h"
#include "cmode.h"
#include "code.h"
#include "config.h"
#include "emasm.h"
#include "emlist.h"
#include "expr.h"
#include "errata.h"
#include "keywords.h"
#include "html.h"
#include "inline18.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "objout.h"
#include "optim18.h"
#include "osdep.h"
#include "outfile.h"
#include "pa.h"
#include "pa18.h"
#include "parser.h"
#include "passopt.h"
#include "sfr.h"
#include "stringcache.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

Asnyx18Settings gAsnyx18;

/* The build stamp joined to the version text. */
#define ASNYX18_BUILD_STAMP "20201012212115"
#define ASNYX18_MIN_PAGE_WIDTH 60
#define ASNYX18_MIN_FORM_LENGTH 15
#define ASNYX18_DEFAULT_PAGE_WIDTH 132
#define ASNYX18_DEFAULT_FORM_LENGTH 66

void asnyx18_reset(void) { gAsnyx18 = Asnyx18Settings{}; }

namespace {

/* The first device named stays: a later one does not replace it. */
void setDevice(const char *name) {
  if (gAsnyx18.device == nullptr) gAsnyx18.device = stringcache_upper(name);
}

void optDevice(const char *value, const char *) { setDevice(value); }
void optVersionText(const char *value, const char *) { gAsnyx18.versionText = stringcache_add(value); }
void optAutoInline(const char *, const char *) { gAsnyx18.autoInline = 1; }
void optNoPa(const char *, const char *) { gAsnyx18.noPa = 1; }
void optNoInline(const char *, const char *) { gAsnyx18.noInline = 1; }
void optNoTrans(const char *, const char *) {
  gCode18.noTrans = 1;
  parse_setNoTrans(1);
}
void optXinst(const char *, const char *) { gAsnyx18.xinst = 1; }
void optErrata(const char *value, const char *) { gCode18.errata = (uint32_t)strtoul(value, nullptr, 10); }
void optLib(const char *, const char *) { util_setLibMode(1); }
void optMaxinyx(const char *, const char *) { gAsnyx18.maxinyx = 1; }
void optUdf(const char *value, const char *) { gAsnyx18.udfName = stringcache_add(value); }
void optCmode(const char *value, const char *) {
  cmode_set(value);
  parse_setCmode(value);
}
void optCfgdata(const char *value, const char *) {
  if (strcmp(value, "disabled") == 0)
    cfg_disable();
  else
    cfg_set_filename(value);
}
void optGoal(const char *value, const char *) {
  if (strstr(value, "debug") || strstr(value, "DEBUG")) gAsnyx18.goalDebug = 1;
  if (strstr(value, "speed") || strstr(value, "SPEED")) gAsnyx18.goalSpeed = 1;
  if (strstr(value, "space") || strstr(value, "SPACE")) gAsnyx18.goalSpace = 1;
}

void optA(const char *, const char *) { gAsnyx18.asmOutput = 1; }
void optB(const char *value, const char *) {
  if (gAsnyx18.keep == nullptr) gAsnyx18.keep = vec_new();
  vec_add(gAsnyx18.keep, stringcache_add(value));
}
void optC(const char *value, const char *) {
  if (*value == 0)
    gAsnyx18.crossReference = 1;
  else
    set_user_chipinfo_path(value);
}
void optF(const char *value, const char *) {
  gAsnyx18.formLength = atoi(value);
  if (gAsnyx18.formLength > 0 && gAsnyx18.formLength < ASNYX18_MIN_FORM_LENGTH) alert_msg(835);
}
void optH(const char *, const char *) { gAsnyx18.hexConstants = 1; }
void optI(const char *, const char *) {
  gLex.listExpansions = 1;
  parse_setListAll(1);
}
void optL(const char *value, const char *) {
  gAsnyx18.listing = 1;
  if (*value != 0) gAsnyx18.listName = stringcache_add(value);
}
void optO(const char *value, const char *) {
  if (*value == 0)
    gCode18.optimize = 1;
  else
    gAsnyx18.outputName = stringcache_add(value);
}
void optR(const char *value, const char *) { (void)strtoull(value, nullptr, 16); }
void optT(const char *value, const char *) {
  gAsnyx18.pageWidth = atoi(value);
  if (gAsnyx18.pageWidth < ASNYX18_MIN_PAGE_WIDTH) alert_msg(834);
}
void optV(const char *, const char *) { gLex.sourceLines = 1; }
void optX(const char *, const char *) { gObj.noLocals = 1; }

/* Whole words first (exact case), then the long options, then the letter.
** The common rows (--edf=, --emax=, --disl=, --msgdisable=, --ver,
** --zeldebug=, -E, -W) come after these. */
const PassOptRow kWholeRows[] = {
    {"-auto_inline", PASSOPT_WORD, optAutoInline},
    {"-no_pa", PASSOPT_WORD, optNoPa},
    {"-no_inline", PASSOPT_WORD, optNoInline},
    {"-no_trans", PASSOPT_WORD, optNoTrans},
    {"-mcpu=", PASSOPT_CASE, optDevice},
    {"-ver=", PASSOPT_CASE, optVersionText},
    {"--xinst", PASSOPT_WORD, optXinst},
    {"--errata=", PASSOPT_VALUE, optErrata},
    {"--lib", PASSOPT_WORD, optLib},
    {"--maxinyx", PASSOPT_WORD, optMaxinyx},
    {"--udf=", PASSOPT_VALUE, optUdf},
    {"--opt=", PASSOPT_VALUE, optGoal},
    {"--cmode=", PASSOPT_VALUE, optCmode},
    {"--cfgdata=", PASSOPT_VALUE, optCfgdata},
    {nullptr, 0, nullptr},
};

/* The letters that are options (both cases); keep in step with kLetterRows. */
const char kLetters[] = "ABCEFHILORTVWX";
const PassOptRow kLetterRows[] = {
    {"-A", PASSOPT_VALUE, optA}, {"-B", PASSOPT_VALUE, optB}, {"-C", PASSOPT_VALUE, optC},
    {"-F", PASSOPT_VALUE, optF}, {"-H", PASSOPT_VALUE, optH}, {"-I", PASSOPT_VALUE, optI},
    {"-L", PASSOPT_VALUE, optL}, {"-O", PASSOPT_VALUE, optO}, {"-R", PASSOPT_VALUE, optR},
    {"-T", PASSOPT_VALUE, optT}, {"-V", PASSOPT_VALUE, optV}, {"-X", PASSOPT_VALUE, optX},
    {nullptr, 0, nullptr},
};

AsmOut gObject18, gXref18, gAsm18, gList18, gRlf18;

/* The relocatable listing and the listing, before the object. */
void writeListing(const char *rlfName) {
  gListing.out = gList18.fp;
  gObj.out = asmmain_open(&gRlf18, rlfName);
  if (gObj.out == nullptr) alert_msg(1221, rlfName);
  gListing.rlf = gObj.out != nullptr;
  rlf_put_ident(ASM_RLF_MACHINE);
  rlf_writeProgram();
  asmmain_listSummary();
  listing18_symtab();
  rlf_put_end();
  gListing.rlf = 0;
  // Both listings are committed after the object, so that an error the
  // object's encoding reports drops them too.
  gRlf18.failed = gObj.writeFailed;
  // The listing's failures are its own: the object starts afresh.
  gObj.writeFailed = 0;
  gObj.out = nullptr;
  gListing.out = nullptr;
}

/* The psects' roles for the passes: the code psects in order, and for
** procedural abstraction the minkvg code psects by group (one list each)
** and all other code psects in one common list. */
/* The classes whose file operand the Vorn dialects take as a full address. */
int isFileClass(uint32_t t) {
  switch (t) {
  case TK_SUBWF: case TK_BITOP: case TK_MOVF: case TK_SWAPF: case TK_ROTATE: case TK_BITSKIP: case TK_DECSKIP:
  case TK_LOGICWF: case TK_INCDEC: case TK_ADDWF: case TK_MULWF: case TK_CMPSKIP: case TK_MOVWF: case TK_FAOP:
    return 1;
  default:
    return 0;
  }
}

/* Wraps in low() every symbol reference reached through binary operators
** only; whether any was wrapped. */
int wrapLow(AsmValue *v) {
  if (v->v_rtype == AV_SYMBOL) {
    expr_unary(EOP_LOW, v);
    return 1;
  }
  if (!expr_isBinaryNode(v)) return 0;
  int l = wrapLow(v->v_left);
  int r = wrapLow(v->v_right);
  return l || r;
}

/* The Vorn dialects write a banked operand and a bank number as whole
** addresses: a node marked ";#" gets low() around the symbols of its
** banked file operand, and movlb high() around its symbol. */
void vornRewrite(Vector *code) {
  if (!cmode_test(CMODE_VORN | CMODE_VORNE | CMODE_VORASM)) return;
  for (uint32_t k = 0; k < vec_size(code); k++) {
    AsmSymbol *p = (AsmSymbol *)vec_elementAt(code, k);
    for (OpNode *op = list_first(p->s_psect.p_node); op != nullptr; op = op_nextReal(op)) {
      if (op->op_trailing == nullptr || strncmp(op->op_trailing, ";#", 2) != 0) continue;
      if (isFileClass(op->op_type) && op->op_access == TK_KW_B) {
        wrapLow(&op->op_1.value);
        op->op_trailing = stringcache_add(";# assembler added low");
      } else if (op->op_type == TK_MOVLB && op->op_1.value.v_rtype == AV_SYMBOL) {
        expr_unary(EOP_HIGH, &op->op_1.value);
        op->op_trailing = stringcache_add(";# assembler added high");
      }
    }
  }
}

/* The code psect lists the -O sequence hands to in-lining and abstraction. */
struct PassLists {
  Vector *code, *common, *groups;
};

void inlineStep(void *ctx) {
  if (!gAsnyx18.noInline && !gAsnyx18.goalDebug) inline18_run(((PassLists *)ctx)->code);
}

void abstractionStep(void *ctx) {
  PassLists *l = (PassLists *)ctx;
  pa18_run(l->common, l->groups, l->code);
}

}  // namespace

void asnyx18_option(const char *arg) {
  const char *word = arg;
  if (arg[0] == '-' && arg[1] == '-') {
    // Long option names compare without regard to case; the value is kept.
    size_t n = strcspn(arg, "=");
    word = stringcache_concat(stringcache_lower(stringcache_prefix(arg, (uint32_t)n)), arg + n);
  }
  if (passopt_apply(kWholeRows, word)) return;
  if (arg[0] == '-' && arg[1] == '-') {
    alert_msg(168, arg);
    return;
  }
  char letter = (char)toupper((unsigned char)arg[1]);
  if (letter == 0 || strchr(kLetters, letter) == nullptr) {
    if (arg[1] != 0) setDevice(arg + 1);
    return;
  }
  // The letter's row, whatever case it was written in.
  char folded[3] = {'-', letter, 0};
  const char *w = stringcache_concat(folded, arg + 2);
  passopt_apply(kLetterRows, w);
}

void asnyx18_exitRoutine(void) {
  // An object not committed is dropped with the run.
  for (AsmOut *o : {&gObject18, &gXref18, &gAsm18, &gList18, &gRlf18})
    if (o->of != nullptr) outfile_abort(o->of);
  gObject18 = gXref18 = gAsm18 = gList18 = gRlf18 = AsmOut{};
  zeldebug_packageFinish();
}

/* Every module of the program back to its state before a run; a run's
** start does this, and so may a caller that runs the program again. */
void asnyx18_resetAll(void) {
  asnyx18_reset();
  parse_reset();
  config_reset();
  code_reset();
  obj_reset();
  util_reset();
  lex_reset();
  expr_reset();
  macro_reset();
  tlab_init();
  sym_reset();
  list_reset();
  pa_reset();
  inline18_reset();
  errata_reset();
  sfr_reset();
  optim18_reset();
  asmtext_reset();
  listing_reset();
}

int asnyx18_main(int argc, char **argv) {
  stringcache_setBuckets(SYM_BUCKETS);
  zeldebug_setTraceName("asnyx18");
  /* An interrupt or a terminate signal removes the temporaries of the
  ** outputs not yet committed, as an error end does. */
  osdep_cleanOnSignals();
  asnyx18_resetAll();
  alert_setFormats("%f: %l: (%n) %s (error)", "%f: %l: (%n) %s (warning)", "%f: %l: %s");

  char **args = nullptr;
  int nargs = 0;
  Vector *inputs = asmmain_readCommandLine(argc, argv, "ASNYX18", asnyx18_option, &args, &nargs);

  if (gAsnyx18.device == nullptr) alert_msg(2042);
  ChipInfo *chip = util_findChip(gAsnyx18.device);
  sfr_init(chip);
  if (gAsnyx18.maxinyx && chip != nullptr) chip_deriveMemory(chip);
  gAsnyx18.udfName = asmmain_openInfo(gAsnyx18.udfName, args, nargs);
  if (passopt.formatMode >= 0) {
    const char *e = getenv("MRB_ERR_FORMAT"), *w = getenv("MRB_WARN_FORMAT");
    alert_setFormats(e != nullptr ? e : "%f: %l: (%n) %s (error)", w != nullptr ? w : "%f: %l: (%n) %s (warning)",
                     "%f: %l: %s");
  }
  if (vec_size(inputs) == 0) alert_msg(836);
  gAsnyx18.versionText = stringcache_printf("%s build %s ", gAsnyx18.versionText ? gAsnyx18.versionText : "",
                                            ASNYX18_BUILD_STAMP);
  const char *xrefName = stringcache_setExtension((const char *)vec_elementAt(inputs, 0), "crf");
  if (gAsnyx18.crossReference && asmmain_open(&gXref18, xrefName) == nullptr) alert_msg(461, "cross reference", xrefName);
  if (gAsnyx18.xinst) {
    parse_setXinst(1);
    gCode18.optimize = 0;
  }
  parse_setErrata(gCode18.errata);
  lex_setInputFiles(inputs);
  sym_init();
  // Only names read from the source go to the cross reference.
  gSym.xref = gXref18.fp;
  gLex.radix = 10;
  // Lines are listed from the start when a listing is made (NOLIST ends it).
  gLex.listing = gAsnyx18.listing && !gAsnyx18.asmOutput;
  yyparse();
  cfg_make_psects();
  if (gParse18.fnconf[0] != nullptr)
    obj_setFnconf(gParse18.fnconf[0], gParse18.fnconf[1], gParse18.fnconf[2], gParse18.fnconfNumber);
  for (size_t k = 0; gParse18.fnalign != nullptr && k < vec_size(gParse18.fnalign); k++)
    obj_addFnalign((Vector *)vec_elementAt(gParse18.fnalign, k));
  gObj.start = gParse18.start;
  gObj.hasStart = gParse18.hasStart;

  const char *first = (const char *)vec_elementAt(inputs, 0);
  const char *out = gAsnyx18.outputName != nullptr
                        ? gAsnyx18.outputName
                        : stringcache_setExtension(first, gAsnyx18.asmOutput ? "opt" : "obj");
  const char *listName = nullptr;
  if (gAsnyx18.listing && !gAsnyx18.asmOutput) {
    listName = gAsnyx18.listName != nullptr ? gAsnyx18.listName : stringcache_setExtension(first, "lst");
    if (asmmain_open(&gList18, listName) == nullptr) alert_msg(1219, listName);
  }
  gLex.asmLine = 0;
  cond_markAllPsects();
  Vector *code = vec_new(), *common = vec_new(), *groups = vec_new();
  pa18_sortPsects(code, common, groups);
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++)
    ccov_checkPsect(((PsectList *)vec_elementAt(gSym.psects, k))->pl_psect);
  vornRewrite(code);
  if (gCode18.optimize) {
    PassLists lists{code, common, groups};
    Optim18Steps steps{inlineStep, abstractionStep, &lists};
    optim18_stage(code, &steps);
  }
  if (gCode18.errata & ERRATA18_NOPPASS) errata_run(code, gAsnyx18.asmOutput ? nullptr : out);
  pa18_freeGroups(groups);
  vec_destroy(common);
  vec_destroy(code);
  gAsmText18.hexConstants = gAsnyx18.hexConstants;
  gAsmText18.formLength = gParse18.formLength ? (int)gParse18.formLength : gAsnyx18.formLength;
  gAsmText18.pageWidth = gParse18.pageWidth ? (int)gParse18.pageWidth : gAsnyx18.pageWidth;
  if (gAsnyx18.asmOutput) {
    FILE *fp = asmmain_open(&gAsm18, out);
    if (fp == nullptr) alert_msg(1220, out);
    if (fp != nullptr) {
      setvbuf(fp, nullptr, _IOFBF, 1 << 16);
      gAsmText18.out = fp;
      sym_flatten();
      asm_write_globals();
      asm_write_psect(EMASM_TEXT);
      emit_summary_comments(0, fp);
      gAsmText18.out = nullptr;
      if (asmmain_close(&gAsm18, 0)) alert_msg(804);
    }
  } else {
    size_allPsects();
    // Paging: the directives decide over the options; a form length too
    // short for a page header becomes 66.
    gListing.pageWidth = gAsmText18.pageWidth;
    gListing.formLength = gAsmText18.formLength;
    if (gAsnyx18.listing && gListing.pageWidth == 0) gListing.pageWidth = ASNYX18_DEFAULT_PAGE_WIDTH;
    if (gListing.formLength > 0 && gListing.formLength <= ASNYX18_MIN_FORM_LENGTH)
      gListing.formLength = ASNYX18_DEFAULT_FORM_LENGTH;
    gListing.version = gAsnyx18.versionText;
    gListing.title = gParse18.title;
    gListing.subtitle = gParse18.subtitle;
    if (gList18.fp != nullptr) writeListing(stringcache_setExtension(listName, "rlf"));
    FILE *obj = asmmain_open(&gObject18, out);
    if (obj == nullptr) alert_msg(1222, out);
    if (obj != nullptr) {
      setvbuf(obj, nullptr, _IOFBF, 1 << 16);
      obj_write(obj, chip != nullptr ? dev_name() : "");
      if (asmmain_close(&gObject18, gObj.writeFailed) && !gObj.writeFailed) alert_msg(804);
    }
  }
  if (asmmain_close(&gRlf18, 0)) alert_msg(739);
  if (asmmain_close(&gList18, 0)) alert_msg(739);
  gSym.xref = nullptr;
  if (asmmain_close(&gXref18, 0)) alert_msg(739);
  if (gAsnyx18.udfName != nullptr) HTML_close();
  DB_TRACEF("size_psect: at most %u walks over one psect", gCode18.maxWalks);
  zeldebug_packageFinish();
  return alert_errorsOccurred() ? 1 : 0;
}
