// frontend: preq, clang and parn command lines and the first stage of C.
#include "frontend.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "alert.h"
#include "arglist.h"
#include "chipinfo.h"
#include "config.h"
#include "driver.h"
#include "feature.h"
#include "llist.h"
#include "registry.h"
#include "runtool.h"
#include "stringcache.h"
#include "target.h"
#include "usb.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

/* Settings read here (keep in step with the option table's keywords). */
enum : uint64_t {
  STACK_COMPILED = 1, STACK_HYBRID = 2, STACK_REENTRANT = 4,
  OPT_ASM = 0x1, OPT_LEVEL1 = 0x100, OPT_LEVEL2 = 0x200, OPT_CG = 0x10000, OPT_SPEED = 0x20000, OPT_SPACE = 0x40000,
  OPT_LOCAL = 0x200000, OPT_NONE_MARKER = 0x400000,
  RT_CLIB = 0x4, RT_FLP = 0x100, CCMODE_IAR = 128, PARSER_RICH = 2, CODECOV_RAM = 1
};

// The C standard picks the tools: under C99 clang both preprocesses and compiles, under any other
// value preq and parn share the work.
static int isC99(void) { return co.std == STD_C99; }
// The extension of the preprocessed text. run_preprocessor names its output with it, and
// run_parser and the blendr run in compile_c99_file find their input by it, so the three must keep
// using this function. An object extension of "o" selects "i", anything else "pre".
static const char *preExt(void) { return strcmp(util_objectExt(), "o") == 0 ? "i" : "pre"; }

const char *source_base(const char *source) { return object_file_name(source, ""); }

// A dialect other than the two tested is announced as mrb, an unset one included.
const char *ccmode_option(void) {
  return co.ccmode == CCMODE_QCL ? "--cmode=qcl" : co.ccmode == CCMODE_IAR ? "--cmode=iar" : "--cmode=mrb";
}

void add_clang_language_options(ArgList *list, int isAssembly) {
  arglist_add(list, isAssembly ? "--language=assembler-with-cpp" : "--language=c");
  arglist_add(list, "-std=c99");
  if (co.ccmode == CCMODE_QCL) {
    arglist_add(list, "-Wconversion");
    arglist_add(list, "-pedantic");
  }
  // run_parser hands the same list to parn, so a pass-through option reaches whichever front end
  // the standard selects.
  for (uint32_t i = 0; i < vec_size(co.parserOptions); i++) arglist_add(list, (const char *)vec_elementAt(co.parserOptions, i));
}

static void macro(ArgList *l, const char *name, const char *value = nullptr) { arglist_addMacro(l, name, value); }
static void macroHex(ArgList *l, const char *name, unsigned v) { arglist_addMacro(l, name, stringcache_printf("0x%X", v)); }

/* The compiler macros of the cmacros runtime switch, in their fixed order. */
static void compilerMacros(ArgList *l) {
  macro(l, "_VAST_CODE_");
  macro(l, "__STACK_COMPILED", "1");
  macro(l, "__STACK_HYBRID", "2");
  macro(l, "__STACK_REENTRANT", "4");
  // The value is the name of one of the three macros above, so that a source can test __STACK ==
  // __STACK_HYBRID. This is why all three are defined whatever model is selected.
  macro(l, "__STACK", co.stack == STACK_COMPILED   ? "__STACK_COMPILED"
                      : co.stack == STACK_HYBRID    ? "__STACK_HYBRID"
                      : co.stack == STACK_REENTRANT ? "__STACK_REENTRANT"
                                                    : "0");
  static const char *const addrqual[] = {"__ADDRQUAL_IGNORE", "__ADDRQUAL_REQUEST", "__ADDRQUAL_REQUIRE", "__ADDRQUAL_REJECT"};
  const char *selected = nullptr;
  // Defines the four names as 1, 2, 4 and 8 and remembers the one equal to co.addrqual: 4 selects
  // __ADDRQUAL_REQUIRE. A value with no bit or several bits matches none, and selected stays null.
  for (int i = 0; i < 4; i++) {
    macro(l, addrqual[i], stringcache_printf("%d", 1 << i));
    if (co.addrqual == (uint64_t)1 << i) selected = addrqual[i];
  }
  macro(l, "__ADDRQUAL", selected);
  if (co.ccmode & (CCMODE_MRB | CCMODE_QCL | CCMODE_IAR))
    for (const char *m : {"__ZEL", "__ORVIK", "__ZEL__", "__ORVIK__"}) macro(l, m);
  macro(l, "__ORVIK_VERSION", "2310");
  if (co.ccmode == CCMODE_QCL) macro(l, "__QCL__");
  if (co.ccmode == CCMODE_IAR) {
    macro(l, "__IAR__");
    arglist_add(l, "--include=iar.h");
  }
  if (co.ccmode == CCMODE_MRB) macro(l, "MIRABEL_C");
  if (!isC99()) {
    macro(l, "_MRB_VER_MAJOR_", "11");
    macro(l, "_MRB_VER_MINOR_", "31");
    macro(l, "_MRB_VER_PLVL_", "0");
    macro(l, "_MRB_VER_PATCH_", "48");
  }
  if (co.chip && co.chip->c_make && strcasecmp(co.chip->c_make, "TEST") == 0) macro(l, "_TEST_CHIP_");
  if (co.strict) macro(l, "__STRICT");
  if (co.runtime & RT_FLP) macro(l, "_HAS_FUNCTIONLEVELPROF_");
  macroHex(l, "__CC_NONE", 0);
  macroHex(l, "__CC_RAM", 1);
  macro(l, "__CODECOV", co.codecov == CODECOV_RAM ? "__CC_RAM" : "__CC_NONE");
  uint64_t w = co.opt;
  if (w & OPT_SPEED) macro(l, "__OPTIMIZE_SPEED__");
  if (w & OPT_SPACE) {
    macro(l, "__OPTIMIZE_SIZE__");
    macro(l, "__OPTIMIZE_SPACE__");
  }
  if (w == 0) macro(l, "__OPTIMIZE_NONE__");
  // OPT_CG is masked out, so a co.opt of 0x30000 is reported as 0x20000. The test for
  // __OPTIMIZE_NONE__ above uses the unmasked word: OPT_CG alone suppresses that macro although
  // the flags then read 0x0.
  macro(l, "__OPTIM_FLAGS", stringcache_printf("0x%lX", (unsigned long)(w & ~(uint64_t)OPT_CG)));
  static const struct {
    const char *name;
    unsigned value;
  } optim[] = {{"__OPTIM_NONE", 0},          {"__OPTIM_ASM", 1},          {"__OPTIM_ASMFILE", 2},
               {"__OPTIM_SPEED", 0x20000},   {"__OPTIM_3", 0x20000},      {"__OPTIM_SPACE", 0x40000},
               {"__OPTIM_SIZE", 0x40000},    {"__OPTIM_S", 0x40000},      {"__OPTIM_DEBUG", 0x80000},
               {"__OPTIM_G", 0x80000},       {"__OPTIM_LOCAL", 0x200000}, {"__OPTIM_1", 0x100},
               {"__OPTIM_2", 0x200}};
  for (const auto &o : optim) macroHex(l, o.name, o.value);
  // The order of the tests decides when several bits are set. 0x60000 has both speed and space and
  // gives 3; 0x101 gives 1, but 0x100 without OPT_ASM falls through to 0; the marker bit gives 0
  // whatever else is set.
  int level = (w & OPT_NONE_MARKER)               ? 0
              : ((w & OPT_LEVEL1) && (w & OPT_ASM)) ? 1
              : (w & OPT_LEVEL2)                    ? 2
              : (w & OPT_SPEED)                     ? 3
              : (w & OPT_SPACE)                     ? 4
                                                    : 0;
  macro(l, "__OPTIM_LEVEL", stringcache_printf("%d", level));
  const char *clib = "0";
  // RT_C90LIB wins over the language standard: with it set the answer is 1990 even under C99.
  // RT_CLIB alone follows the standard, and with neither bit the macro stays "0".
  if (co.runtime & ((uint64_t)RT_CLIB | RT_C90LIB)) clib = ((co.runtime & RT_C90LIB) || !isC99()) ? "1990" : "1999";
  macro(l, "_CLIB_VERSION", clib);
}

/* The dependency file of a gcc-style run. */
static const char *depFile(const char *base) { return co.depfile ? co.depfile : stringcache_printf("%sd", base); }

ArgList *run_preprocessor(uint32_t tool, const char *base, const char *source, uint64_t dep, const char **out) {
  stage_timer_switch("Preprocessor");
  ArgList *l = arglist_new(tool);
  int clang = tool == TOOL_CLANG, isAsm = is_asm_file(source), userDM = 0, userH = 0;
  for (uint32_t i = 0; i < vec_size(co.ppExtra); i++) {
    const char *o = (const char *)vec_elementAt(co.ppExtra, i);
    // A user's -dM is passed on only under co.preonly, since macro definitions in place of the
    // text would leave the next pass nothing to compile. userDM then keeps the clang branch below
    // from adding a second one.
    if (strcmp(o, "-dM") == 0) {
      userDM = 1;
      if (!co.preonly) continue;
    }
    if (strcmp(o, "-H") == 0) userH = 1;
    arglist_add(l, o);
  }
  if (!userH && (co.info & INFO_HEADERS)) arglist_add(l, "-H");
  if (clang) {
    if (co.preonly && (co.info & (INFO_DEFINES | INFO_DEFVALS)) && !userDM) arglist_add(l, "-dM");
    if (co.runtime & RT_CMACROS) {
      // These come ahead of co.ppOptions on the command line. clang applies -D and -U in order, so
      // a user's own -D__GNUC__ still takes effect.
      arglist_add(l, "-U__GNUC__");
      arglist_addMacro(l, "__CLANG__", nullptr);
    }
    add_clang_language_options(l, isAsm);
  }
  for (uint32_t i = 0; i < vec_size(co.ppOptions); i++) arglist_add(l, (const char *)vec_elementAt(co.ppOptions, i));
  if (dep & (DEP_LIST | DEP_GCC)) {
    if (!clang) {
      if (dep & DEP_LIST) arglist_add(l, "-Llist");
      if (dep & DEP_GCC) {
        arglist_add(l, "-Lgcc");
        // co.depfile is honoured only through depFile in the clang branch. preq's dependency
        // output is named from base further down, so the user is told.
        if (co.depfile) alert_msg(2073);
      }
    } else {
      if (dep & DEP_LIST) printf("list style depency files are not supported with QCL C mode\n");
      if (dep & DEP_GCC) {
        // clang writes the rule file beside its normal output, where preq needs a run of its own.
        // -MD lists system headers too, -MMD leaves them out.
        arglist_add(l, (co.dep & DEP_SYS) ? "-MD" : "-MMD");
        arglist_add(l, stringcache_printf("-MF%s", depFile(base)));
      }
    }
  }
  if (!clang) {
    if (co.formatmode) arglist_add(l, "-E1");
    if (!(co.dep & DEP_SYS) && dep != 0) arglist_add(l, "--dep_nosys");
  }
  if (co.runtime & RT_CMACROS) compilerMacros(l);
  /* The output: a dependency file, standard output under --pre, else the
  ** preprocessed text (or clang's file of the caller's extension). */
  const char *output;
  // The preq tests compare dep for equality because one preq run produces one kind of output. With
  // a base of "foo." they give "foo.dep" and "foo.d"; clang keeps its normal output name, as its
  // rule file is set by -MF.
  if (!clang && dep == DEP_LIST)
    output = stringcache_printf("%sdep", base);
  else if (!clang && dep == DEP_GCC)
    output = stringcache_printf("%sd", base);
  else if (co.preonly && dep == 0)
    output = co.outnamed ? object_file_name(util_outputName(), preExt()) : nullptr;
  else
    output = stringcache_printf("%s%s", base, clang && out && *out ? *out : preExt());
  if (!clang) {
    // preq takes the source and the output by position, so the output must directly follow the
    // source; clang gets its output through -o. Assembly sources get the full 255 significant
    // characters instead of co.identlen.
    arglist_addf(l, "-N%d", isAsm ? 255 : (int)co.identlen);
    target_preq_macros(source, l);
    arglist_add(l, source);
    arglist_add(l, output);
  } else {
    target_clang_macros(source, l);
    arglist_add(l, source);
    if (output) arglist_addf(l, "-o%s", output);
  }
  // Left out for assembly, where the C declarations of a header could not be assembled.
  if (!isAsm) arglist_add(l, "--include=language_support.h");
  if (out) *out = output;
  return l;
}

/* The preprocessor leaves its make rule without a final newline; make and
** the tools that join rule files want each file to end its last line. */
static void endLine(const char *path) {
  // Mode "r+b" does not create the file, so a missing one is passed over silently. On an empty
  // file the seek to one byte before the end fails and nothing is written.
  FILE *f = fopen(path, "r+b");
  if (f == nullptr) return;
  if (fseek(f, -1, SEEK_END) == 0 && fgetc(f) != '\n') {
    // The C library requires a repositioning between a read and a write on the same update stream;
    // without it the fputc would be undefined.
    fseek(f, 0, SEEK_END);
    fputc('\n', f);
  }
  fclose(f);
}

/* One preprocessing run with dependency bits dep, as the step needs it. */
static bool preprocessRun(const char *base, const char *source, uint64_t dep) {
  // Completes the list from run_preprocessor with the options that make it a preprocessing run
  // only, then runs it. compile_c99_file uses the same list builder but adds -S instead.
  uint32_t tool = isC99() ? TOOL_CLANG : TOOL_PREQ;
  const char *out = nullptr;
  ArgList *l = run_preprocessor(tool, base, source, dep, &out);
  if (tool == TOOL_CLANG) {
    arglist_add(l, "-E");
    // clang will read this source again in compile_c99_file, so warnings are silenced here to keep
    // them from appearing twice. When preprocessing is the last step they must stay on.
    if (!co.preonly && !(co.dep & DEP_STOP)) arglist_add(l, "-w");
  } else if (co.preonly && (co.info & (INFO_DEFINES | INFO_DEFVALS))) {
    arglist_add(l, "-dM");
  }
  bool ok = run_tool(l);
  // Only a make rule written by preq needs the final newline; the other outputs are left as they
  // are.
  if (ok && tool == TOOL_PREQ && dep == DEP_GCC && out) endLine(out);
  if (out) zeldebug_packageAdd(out);
  return ok;
}

bool run_preprocess_step(const char *base, const char *source) {
  bool ok = true;
  if (!co.scandep) {
    // One clang run covers text and dependencies together, so C99 returns here with co.dep folded
    // in. Otherwise the text is made first with dep 0 and the loop below adds a run per bit: with
    // both DEP_LIST and DEP_GCC set, preq runs three times. co.scandep skips the text and leaves
    // just the dependency runs.
    ok = preprocessRun(base, source, co.preonly || !isC99() ? 0 : co.dep);
    if (isC99()) return ok;
  }
  for (uint64_t bit : {(uint64_t)DEP_LIST, (uint64_t)DEP_GCC})
    if (ok && (co.dep & bit)) ok = preprocessRun(base, source, bit);
  return ok;
}

bool run_parser(const char *base) {
  stage_timer_switch("Parser");
  ArgList *l = arglist_new(TOOL_PARN);
  arglist_add(l, ccmode_option());
  // The rich parser takes precedence when both it and co.leanparn are requested; parn receives one
  // of the two options at most.
  if (co.parser & PARSER_RICH)
    arglist_add(l, "--richparn");
  else if (co.leanparn)
    arglist_add(l, "--leanparn");
  for (const char *o : {"-Tunsupported,s", "-Tdeprecated", "-Taddress,i", "--longlong=0"}) arglist_add(l, o);
  add_feature_options(l, 0);
  arglist_add(l, "-v");
  arglist_addf(l, "-N%d", (int)co.identlen);
  if (co.formatmode) arglist_add(l, "-E1");
  if (co.shroud)
    arglist_add(l, "--shroud");
  else if (co.asmOnly || co.asmlist)
    arglist_add(l, "-S");
  if (co.strict) arglist_add(l, "-strict");
  // The same name is built again after the run for write_prototype_file, so the two formats must
  // stay equal.
  if (co.proto) arglist_addf(l, "-p%spro", base);
  if (co.ccmode & (CCMODE_MRB | CCMODE_QCL | CCMODE_IAR)) arglist_add(l, "-u");
  arglist_add(l, "-fp");
  const char *cfgdata = config_cfgdataPath(nullptr);
  // The map is looked up only when the data file was found; both options are sent either way, as
  // paths or as "disabled".
  if (cfgdata) {
    arglist_addf(l, "--cfgdata=%s", cfgdata);
    arglist_addf(l, "--cfgmap=%s", config_cfgmapPath(nullptr));
  } else {
    arglist_add(l, "--cfgdata=disabled");
    arglist_add(l, "--cfgmap=disabled");
  }
  for (uint32_t i = 0; i < vec_size(co.parserOptions); i++) arglist_add(l, (const char *)vec_elementAt(co.parserOptions, i));
  if (co.opt & OPT_LOCAL) arglist_add(l, "--minkvg");
  target_parser_options(l);
  const char *parn = stringcache_printf("%s%s", base, target_parser_output_suffix());
  const char *tmp = tmp_name();
  // Three positional names end the command line: the preprocessed input, the intermediate-code
  // output and a temporary file. Their order matters, and base plus preExt() must be what
  // run_preprocess_step wrote.
  arglist_add(l, stringcache_printf("%s%s", base, preExt()));
  arglist_add(l, parn);
  arglist_add(l, tmp);
  bool ok = run_tool(l);
  zeldebug_packageAdd(parn);
  zeldebug_packageAdd(tmp);
  // When the first pass is the last one, its output is the user's result, so a failed run must not
  // leave a partial file behind.
  if (!ok && co.pass1only) remove_temp_file(parn);
  if (ok && co.proto && !co.getoptions) write_prototype_file(stringcache_printf("%spro", base), stringcache_basename(base));
  return ok;
}

/* ---------------------------------------------------------------- prototypes */

/* A prototype line with its parameter list emptied: from the "(" that opens
** the last parenthesised group before the last ";", the text becomes "();". */
static std::string withoutParameters(const std::string &line) {
  // Scans backwards counting parentheses, so nested groups are skipped. "extern int f(int
  // (*cb)(int));" becomes "extern int f();", while "int (*f(int))(char);" loses only its last
  // group and becomes "int (*f(int))();". A line without ";" or a balanced group is returned
  // unchanged.
  size_t semi = line.rfind(';');
  if (semi == std::string::npos) return line;
  size_t close = line.rfind(')', semi);
  if (close == std::string::npos) return line;
  int depth = 0;
  // Decrementing inside the condition lets the unsigned index reach 0 and still end the loop.
  for (size_t i = close + 1; i-- > 0;) {
    if (line[i] == ')') depth++;
    if (line[i] == '(' && --depth == 0) return line.substr(0, i) + "();\n";
  }
  return line;
}

static void block(FILE *o, const std::vector<std::string> &lines) {
  fputs("#if        PROTOTYPES\n", o);
  for (const std::string &l : lines) fputs(l.c_str(), o);
  fputs("#else /* PROTOTYPES */\n", o);
  for (const std::string &l : lines) fputs(withoutParameters(l).c_str(), o);
  fputs("#endif /* PROTOTYPES */\n\n", o);
}

// The whole list is read into memory and the file closed before the same path is reopened for
// writing, which truncates it.
void write_prototype_file(const char *raw, const char *sourceBase) {
  FILE *in = fopen(raw, "r");
  if (in == nullptr) {
    alert_printf("%s: %s", raw, strerror(errno));
    return;
  }
  std::vector<std::string> lines;
  char *buf = nullptr;
  size_t cap = 0;
  ssize_t n;
  while ((n = getline(&buf, &cap, in)) >= 0) {
    std::string l(buf, (size_t)n);
    // A last line without a newline would run into its neighbour once sorting moves it. It also
    // means that no stored line is empty, which the l[0] test below depends on.
    if (l.empty() || l.back() != '\n') l += '\n';
    lines.push_back(l);
  }
  free(buf);
  fclose(in);
  std::sort(lines.begin(), lines.end());
  // Sorting puts "extern" lines ahead of "static" ones, so the first line starting with "s" splits
  // the list in two. Without such a line the static block is written with empty branches.
  auto firstStatic = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return l[0] == 's'; });
  std::string stem = sourceBase;
  // source_base can leave the dot before the extension in place: "foo." is cut to "foo" so that
  // the heading reads "foo.c".
  if (!stem.empty() && stem.back() == '.') stem.pop_back();
  FILE *o = fopen(raw, "w");
  if (o == nullptr) {
    alert_printf("%s: %s", raw, strerror(errno));
    return;
  }
  fprintf(o, "/* Prototypes from %s.c */\n\n", stem.c_str());
  fputs("/* extern functions - include these in a header file */\n\n", o);
  block(o, std::vector<std::string>(lines.begin(), firstStatic));
  fprintf(o, "/* static functions - include these in %s.c only */\n\n", stem.c_str());
  block(o, std::vector<std::string>(firstStatic, lines.end()));
  // Buffered text may first reach the disk at fclose, so a full disk can show up only here.
  if (fclose(o) != 0) alert_printf("%s: %s", raw, strerror(errno));
}

/* ---------------------------------------------------------------- first stage */

bool compile_c99_file(const char *base, const char *source) {
  // On entry this names the extension run_preprocessor gives clang's output; on return it holds
  // the file name itself. One clang run then preprocesses, compiles and writes the dependency
  // rule.
  const char *out = target_parser_output_suffix();
  ArgList *l = run_preprocessor(TOOL_CLANG, base, source, co.dep, &out);
  arglist_add(l, "-S");
  if (co.opt & OPT_LOCAL) {
    // -Xclang forwards just the one argument after it, so each option needs its own.
    arglist_add(l, "-Xclang");
    arglist_add(l, "--minkvg");
  }
  if (co.shroud) {
    arglist_add(l, "-Xclang");
    arglist_add(l, "--shroud");
  }
  add_feature_options(l, 1);
  target_source_hook(l);
  bool ok = run_tool(l);
  // blendr reads the preprocessed text as well as the compiled file. compile_c_file therefore
  // forces a preprocessing step whenever co.asmlist is set, since clang's compile run does not
  // leave that text.
  if (ok && co.asmlist) {
    ArgList *b = arglist_new(TOOL_BLENDR);
    arglist_add(b, stringcache_printf("%s%s", base, preExt()));
    arglist_add(b, stringcache_printf("%s%s", base, target_parser_output_suffix()));
    ok = run_tool(b);
  }
  return ok;
}

bool compile_c_file(const char *source) {
  // Taken before source may be replaced by the generated C file, so that the outputs of a USB
  // description are named after the description and not after the temporary.
  const char *base = source_base(source);
  int c99 = isC99(), preprocessOnly;
  if (stringcache_hasSuffixNoCase(source, ".usb")) {
    const char *c = tmp_file_with_ext("c");
    if (!generate_usb_descriptors(source, c)) return false;
    source = c;
    preprocessOnly = co.asmlist || !c99;
  } else if (co.asmlist) {
    preprocessOnly = 1;
  } else if (co.blendr) {
    if (!run_c_listing(base, source)) return false;
    preprocessOnly = co.asmlist || !c99;
  } else {
    preprocessOnly = !c99;
  }
  // The short road: C99 with no need for separate text goes straight to clang. Everything else
  // preprocesses first, and stops there under co.preonly or DEP_STOP.
  if (!preprocessOnly && !co.preonly && !(co.dep & DEP_STOP) && !co.scandep) return compile_c99_file(base, source);
  if (!run_preprocess_step(base, source)) return false;
  if (co.preonly || (co.dep & DEP_STOP)) return true;
  return c99 ? compile_c99_file(base, source) : run_parser(base);
}
