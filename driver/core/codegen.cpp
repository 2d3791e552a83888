// codegen: cgnyx18's command lines, the feature list and code generation.
#include "codegen.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "alert.h"
#include "arglist.h"
#include "backend.h"
#include "chipinfo.h"
#include "config.h"
#include "driver.h"
#include "frontend.h"
#include "input.h"
#include "interrupts.h"
#include "lists.h"
#include "obj.h"
#include "osdep.h"
#include "registry.h"
#include "runtool.h"
#include "stringcache.h"
#include "target.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

// Filled by read_feature_list after the first code generator run and read by the second. Without
// the C library there is no first run, and the fields stay zero.
DriverFeatures gFeatures;

/* The option texts the objects of the build give the passes, read once
** before code generation: -B for a C symbol the objects reference, -N and
** -Q for the function sizes and calls the assembler recorded. */
static struct {
  int read;
  Vector *referenced;  /* "-B<name>" */
  Vector *fnRecords;   /* "-N<name>:<n>:<n>", then "-Q<caller>:<callee>" */
} gObjNames;

void codegen_reset(void) {
  memset(&gFeatures, 0, sizeof gFeatures);
  vec_destroy(gObjNames.referenced);
  vec_destroy(gObjNames.fnRecords);
  memset(&gObjNames, 0, sizeof gObjNames);
}

/* The objects are read here for their names only; the link reads them
** again for its module order (and its address reservations), so the
** reader's tables are emptied afterwards.  An object that cannot be read
** is left to the link's reader, which reports it. */
void codegen_readObjects(void) {
  if (gObjNames.read) return;
  gObjNames.read = 1;
  gObjNames.referenced = vec_new();
  gObjNames.fnRecords = vec_new();
  if (vec_size(gInputs.objects) == 0) return;
  Vector *libraries = vec_new();
  for (uint32_t i = 0; i < vec_size(gInputs.objects); i++) {
    const char *name = (const char *)vec_elementAt(gInputs.objects, i);
    if (osdep_isReadable(name)) obj_readFile(name, libraries);
  }
  vec_destroy(libraries);
  Vector *symbols = obj_symbols();
  for (uint32_t i = 0; i < vec_size(symbols); i++) {
    const ObjSymbol *sym = (const ObjSymbol *)vec_elementAt(symbols, i);
    // Keeps symbols with flag 2 or flag 4 set whose name has a leading underscore: "_foo" gives
    // "-B_foo". "_main" is left out by name.
    if ((sym->flags & 6) && sym->name[0] == '_' && strcmp(sym->name, "_main") != 0)
      vec_add(gObjNames.referenced, stringcache_printf("-B%s", sym->name));
  }
  vec_destroy(symbols);
  Vector *infos = obj_fnInfos(), *calls = obj_fnCallPairs();
  for (uint32_t i = 0; i < vec_size(infos); i++) {
    const ObjFnInfo *f = (const ObjFnInfo *)vec_elementAt(infos, i);
    vec_add(gObjNames.fnRecords, stringcache_printf("-N%s:%u:%u", f->name, f->first, f->second));
  }
  for (uint32_t i = 0; i < vec_size(calls); i++) {
    const ObjFnCall *c = (const ObjFnCall *)vec_elementAt(calls, i);
    vec_add(gObjNames.fnRecords, stringcache_printf("-Q%s:%s", c->caller, c->callee));
  }
  obj_reset();
}

// The assembler passes 0 and gets only the -B texts; the code generator passes 1 and also gets the
// -N and -Q records. Until codegen_readObjects has run, neither list exists.
void codegen_objectOptions(ArgList *l, int fnRecords) {
  for (uint32_t i = 0; i < vec_size(gObjNames.referenced); i++) arglist_add(l, (const char *)vec_elementAt(gObjNames.referenced, i));
  if (!fnRecords) return;
  for (uint32_t i = 0; i < vec_size(gObjNames.fnRecords); i++) arglist_add(l, (const char *)vec_elementAt(gObjNames.fnRecords, i));
}

/* Settings read here (keep in step with the option table's keywords). */
enum : uint64_t {
  OPT_ASM = 0x1, OPT_ASMFILE = 0x2, OPT_CG = 0x10000, OPT_SPEED = 0x20000, OPT_SPACE = 0x40000, OPT_LOCAL = 0x200000,
  RT_INIT = 0x1, RT_CLEAR = 0x2, RT_CLIB = 0x4, RT_KEEP = 0x10, RT_STACK_CHECK = 0x40, RT_CONFIG = 0x80, RT_FLP = 0x100,
  STACK_COMPILED = 1, STACK_HYBRID = 2, STACK_REENTRANT = 4, PRAGMACONFIG_DRIVER = 1, PRAGMACONFIG_AS = 2,
  CODECOV_RAM = 1
};

// One test governs three things that belong together: the feature run, the compile of doprnt.c and
// the standard library on the code generator's command line.
static int withClib(void) { return (co.runtime & ((uint64_t)RT_CLIB | RT_C90LIB)) != 0; }

/* ---------------------------------------------------------------- formatted output */

/* The macros each bit of the formatted-output mask selects: C99 without the
** C90 library, and C90 (or the C90 library). */
static const char *const kVfpf[32] = {
    "_VFPF_FLAGS", "_VFPF_FLAGS",    "_VFPF_FLAGS",     "_VFPF_FLAGS", "_VFPF_L",     "_VFPF_FLAGS",   "_VFPF_UPCASE",
    "_VFPF_D",     "_VFPF_O",        "_VFPF_N",         "_VFPF_U",     "_VFPF_E",     "_VFPF_G",       "_VFPF_F",
    "_VFPF_P",     "_VFPF_WIDTH",    "_VFPF_PRECISION", "_VFPF_WIDTH", "_VFPF_S",     "_VFPF_C",       "_VFPF_CONVERT",
    "_VFPF_X",     "_VFPF_X",        "_VFPF_CONVERT",   "_VFPF_RETVALUE", "_VFPF_HH", "_VFPF_H",       "_VFPF_LL",
    "_VFPF_J",     "_VFPF_T",        "_VFPF_Z",         "_VFPF_A"};
static const char *const kC90[25] = {
    "SPCSIGN", "MANSIGN", "FILL",   "LEFT",  "LONG",      "ALTERN",  "UPCASE",     "TEN",        "EIGHT",
    "COUNT",   "UNSIGN",  "EFMT",   "GFMT",  "FFMT",      "POINTER", "WIDTH",      "PRECISION",  "STAR",
    "STRING",  "CHAR",    "PERCPERC", "HEXUPCASE", "HEXLOWCASE", "CUSTOM_PRINTF", "RETVALUE"};

// The bit number is the row of the table. Mask 0x90 has bits 4 and 7: _VFPF_L and _VFPF_D in the
// C99 table, LONG and TEN in the C90 one, where bits from 25 up are ignored. The macros go into
// co.ppOptions, so they must be added before doprnt.c is compiled.
static void formattedOutputMacros(uint64_t mask) {
  int vfpf = co.std == STD_C99 && !(co.runtime & RT_C90LIB);
  const char *const *table = vfpf ? kVfpf : kC90;
  unsigned rows = vfpf ? 32 : 25;
  for (unsigned bit = 0; bit < rows; bit++)
    if (mask & ((uint64_t)1 << bit)) vec_add(co.ppOptions, stringcache_printf("-D%s", table[bit]));
}

/* ---------------------------------------------------------------- feature list */

static int notZero(const char *value) { return value[0] != '0'; }

// Each line is a name and an optional value. Names framed by "any" and "___" are features; other
// names become a macro and add to the printf mask. The list has to be read to its end before stage
// 1 compiles, because the macros and features it sets apply to the runtime sources.
bool read_feature_list(const char *file) {
  FILE *fp = fopen(file, "r");
  if (fp == nullptr) alert_fatal(141, "temp", file);
  char *line = nullptr;
  size_t cap = 0;
  while (getline(&line, &cap, fp) >= 0) {
    char *save = nullptr, *name = strtok_r(line, " \t\n", &save);
    if (name == nullptr) continue;
    char *word = strtok_r(nullptr, " \t\n", &save);
    const char *value = word ? word : "0";
    size_t n = strlen(name);
    if (strcmp(name, "any_reent___") == 0) {
      gFeatures.reentrant = notZero(value);
    } else if (strcmp(name, "any_minkvg___") == 0) {
      gFeatures.minkvg = notZero(value);
      target_set_kvg(gFeatures.minkvg);
    } else if (strcmp(name, "any_indir_calls___") == 0) {
      gFeatures.indirCalls = notZero(value);
    } else if (strcmp(name, "any_duplicates___") == 0) {
      gFeatures.duplicates = notZero(value);
    } else if (strcmp(name, "any_interrupts___") == 0) {
      // Takes one digit only: "2" gives 2, which the second run passes on as --interrupts=2.
      gFeatures.interrupts = (uint32_t)(value[0] - '0');
    } else if (strcmp(name, "any_addrqual___") == 0) {
      gFeatures.addrqual = strtoull(value, nullptr, 16);
    } else if (strcmp(name, "any_longlongs___") == 0) {
      // The value 2 is kept apart from the 1 that run_code_generator adds for C99: both together
      // give --ll=3.
      if (notZero(value)) gFeatures.longlong |= 2;
    } else if (strncmp(name, "any", 3) == 0 && n >= 6 && strcmp(name + n - 3, "___") == 0) {
      target_feature_marker(name, value);
    } else {
      // A line "_foo 128" drops one underscore, gives -DFOO and sets bit 7 of the mask.
      vec_add(co.ppOptions, stringcache_printf("-D%s", stringcache_upper(name[0] == '_' ? name + 1 : name)));
      gFeatures.printfMask |= strtoull(value, nullptr, 10);
    }
  }
  free(line);
  fclose(fp);
  bool ok = compile_first_stage(1);
  // Nothing needs doprnt.c when no formatted output was recorded or the C library is off, so the
  // stage's own result stands.
  if (!ok || gFeatures.printfMask == 0 || !withClib()) return ok;
  formattedOutputMacros(gFeatures.printfMask);
  const char *doprnt = reg_mkpath(REG_SOURCES, "common/doprnt.c");
  if (doprnt == nullptr) doprnt = "common/doprnt.c";
  classify_driver_input(doprnt);
  if (compile_c_file(doprnt))
    run_library_builder(stringcache_printf("%s%s", source_base(doprnt), target_parser_output_suffix()));
  return driver_failedPasses() == 0 && !alert_errorsOccurred();
}

/* ---------------------------------------------------------------- libraries */

const char *resolve_pcode_library(const char *name) {
  if (util_isLibraryFileName(name)) return name;
  // The target may choose another variant; an absolute result is used where it is, a relative one
  // goes under the install's library directory, or under "." without one.
  const char *n = target_library_variant(name);
  if (n[0] != '/') {
    const char *lib = reg_instdir(REG_LIB);
    n = stringcache_printf("%s/%s", lib ? lib : ".", n);
  }
  const char *lpp = stringcache_printf("%s.lpp", n), *a = stringcache_printf("%s.a", n);
  // The extension that suits the style is tried first. When neither file is readable the first
  // choice is returned, so that addLibrary names the expected file in its alert.
  if (strcmp(util_objectExt(), "o") == 0) return osdep_isReadable(a) ? a : osdep_isReadable(lpp) ? lpp : a;
  return osdep_isReadable(lpp) ? lpp : osdep_isReadable(a) ? a : lpp;
}

static void addLibrary(ArgList *l, const char *path) {
  if (!osdep_isReadable(path)) alert_fatal(141, "library", path);
  arglist_add(l, path);
}

/* ---------------------------------------------------------------- code generator */

static const char *volsfrsText(void) {
  // Built on the first call from the chip then selected, and reused after that. A range 0xF80 to
  // 0xFFF is written "F80h-FFFh"; more ranges follow after commas.
  static const char *text;
  if (text == nullptr) {
    std::string s;
    for (const DiscreteRange *r = co.chip->c_chip.volsfrs; r; r = r->next)
      s += std::string(s.empty() ? "" : ",") + stringcache_printf("%Xh-%Xh", r->lo, r->hi);
    text = stringcache_printf("--volsfrs=%s", s.c_str());
  }
  return text;
}

// Runs the same tool for both purposes. With featureRun 1, outputBase is the complete name of the
// list file; with 0 it is a base ending in its dot, to which extensions are joined. Returns the
// name of the output file, or null when the pass failed.
const char *run_code_generator(const char *outputBase, Vector *inputs, int featureRun) {
  stage_timer_switch("Code generator");
  ArgList *l = arglist_new(TOOL_CODEGEN);
  uint64_t w = co.opt;
  arglist_add(l, ccmode_option());
  /* A family with a stack check turns it on by a letter of its own after the level's. */
  char check[2] = {(co.runtime & RT_STACK_CHECK) ? target_info.stackCheckLetter : '\0', '\0'};
  // OPT_SPACE gives "-Og9s", OPT_CG alone "-Og9", none of the three bits "-Og1"; space wins over
  // speed. An empty check string adds nothing.
  arglist_addf(l, "-Og%ld%s%s", (w & (OPT_CG | OPT_SPEED | OPT_SPACE)) ? 9L : 1L,
               (w & OPT_SPACE) ? "s" : (w & OPT_SPEED) ? "f" : "", check);
  if (co.codecov == CODECOV_RAM) arglist_add(l, "--codecov=ram");
  arglist_add(l, co.std == STD_C99 ? "--std=c99" : "--std=c90");
  if (reg_get_c_stdlib()) arglist_addf(l, "--stdlib=%s", reg_get_c_stdlib());
  if (!(w & (OPT_SPEED | OPT_SPACE))) arglist_add(l, "-q");
  if (co.formatmode) arglist_add(l, "-E1");
  const char *sdb = stringcache_printf("%ssdb", outputBase);
  if (featureRun) {
    arglist_add(l, "-w9");
  } else {
    arglist_addf(l, "-D%s", sdb);
    if (gFeatures.duplicates) arglist_add(l, "--duplicates");
    if (gFeatures.indirCalls) arglist_add(l, "--indir_calls");
    arglist_addf(l, "--interrupts=%u", gFeatures.interrupts);
  }
  if (co.maxinyx) arglist_add(l, "--maxinyx");
  arglist_add(l, ivt_ivtinitOption());
  arglist_addf(l, "-C%s", co.chip->c_file);
  const char *name = co.chip->c_name;
  arglist_addf(l, "-PNYX%s", strncmp(name, "NYX", 3) == 0 ? name + 3 : name);
  for (MemorySpace *s = co.spaces; s; s = s->next)
    for (MemoryClass *c = s->classes; c; c = c->next) {
      const char *ranges = format_class_ranges(c, "", c->name);
      if (ranges && *ranges) arglist_addf(l, "-PMS%d:%s:%lX@%s", (int)s->number, s->name, (unsigned long)c->delta, ranges);
    }
  const char *cfgdata = config_cfgdataPath(nullptr);
  if (cfgdata) {
    arglist_addf(l, "--cfgdata=%s", cfgdata);
    arglist_add(l, "--cfgprefix=__CFG_");
  } else {
    arglist_add(l, "--cfgdata=disabled");
  }
  const char *inc = reg_instdir(REG_INCLUDE);
  arglist_addf(l, "--cgen_inc=%s/proc", inc ? inc : ".");
  // The feature run comes before it is known whether reentrant code exists. For a hybrid stack it
  // runs with auto, and the second run falls back to compiled when none was found; for a compiled
  // stack the second run moves to hybrid when some was.
  if (co.stack == STACK_HYBRID)
    arglist_add(l, featureRun || gFeatures.reentrant ? "--stack=auto" : "--stack=compiled");
  else if (co.stack == STACK_REENTRANT)
    arglist_add(l, "--stack=reentrant");
  else if (co.stack == STACK_COMPILED)
    arglist_add(l, !featureRun && gFeatures.reentrant ? "--stack=hybrid" : "--stack=compiled");
  if (w & OPT_LOCAL)
    arglist_add(l, "--minkvg=all");
  else if (gFeatures.minkvg)
    arglist_add(l, "--minkvg");
  target_codegen_options(l);
  const char *out;
  if (featureRun) {
    arglist_add(l, "-fp");
    out = outputBase;
  } else if ((co.asmOnly && !(w & (OPT_ASM | OPT_ASMFILE))) || (co.runtime & RT_KEEP)) {
    // The generator writes the named assembly file itself when -S style output needs no assembler
    // optimisation, or when RT_KEEP is set; otherwise the text goes to a temporary file for
    // run_assembler.
    out = stringcache_printf("%s%s", outputBase, strcmp(util_objectExt(), "o") == 0 ? "s" : "as");
  } else {
    out = driver_tempAsm();
  }
  arglist_addf(l, "-A%s", out);
  arglist_addf(l, "--funcdat=%s", driver_tempFunctions());
  // A setting of 0 or 1 gives way to the mode in the feature list; 2, 4 and 8 stay. The change is
  // kept in co. Mode 2 then gives --addrqual=request, and 0 gives no option.
  if ((co.addrqual == 0 || co.addrqual == 1) && gFeatures.addrqual) co.addrqual = gFeatures.addrqual;
  static const char *const addrqual[] = {"--addrqual=ignore", "--addrqual=request", "--addrqual=require", "--addrqual=reject"};
  for (int i = 0; i < 4; i++)
    if (co.addrqual == (uint64_t)1 << i) arglist_add(l, addrqual[i]);
  const struct {
    uint64_t bit;
    const char *text;
  } runtime[] = {{RT_KEEP, "--runtime=keep"}, {RT_INIT, "--runtime=init"}, {RT_CLEAR, "--runtime=clear"}, {RT_FLP, "--runtime=flp"}};
  for (const auto &r : runtime)
    if (co.runtime & r.bit) arglist_add(l, r.text);
  if (co.debugflp) arglist_add(l, "--debugflp");
  if (co.runtime & RT_CONFIG) arglist_add(l, "--runtime=config");
  arglist_addf(l, "--ll=%u", gFeatures.longlong | (co.std == STD_C99 ? 1u : 0u));
  if (!featureRun) arglist_add(l, volsfrsText());
  arglist_add(l, ivt_undefintsOption());
  if (co.pragmaconfig == PRAGMACONFIG_DRIVER) arglist_add(l, "--pragmaconfig=driver");
  if (co.pragmaconfig == PRAGMACONFIG_AS) arglist_add(l, "--pragmaconfig=as");
  codegen_objectOptions(l, 1);
  for (uint32_t i = 0; i < vec_size(inputs); i++) arglist_add(l, (const char *)vec_elementAt(inputs, i));
  if (!co.pass1only) {
    // The libraries follow the inputs in a fixed order: the target's list, co.cgLibs, intLibrary,
    // stdLibrary, then the extra inputs. An unreadable one is fatal before the tool starts.
    Vector *libs = target_codegen_libraries();
    for (uint32_t i = 0; i < vec_size(libs); i++) addLibrary(l, (const char *)vec_elementAt(libs, i));
    vec_destroy(libs);
    for (uint32_t i = 0; i < vec_size(co.cgLibs); i++) addLibrary(l, resolve_pcode_library((const char *)vec_elementAt(co.cgLibs, i)));
    addLibrary(l, resolve_pcode_library(target_info.intLibrary));
    if (withClib()) addLibrary(l, resolve_pcode_library(target_info.stdLibrary));
    Vector *extra = target_codegen_extra_inputs();
    for (uint32_t i = 0; i < vec_size(extra); i++) addLibrary(l, (const char *)vec_elementAt(extra, i));
    if (extra) vec_destroy(extra);
  }
  bool ok = run_tool(l);
  zeldebug_packageAdd(sdb);
  zeldebug_packageAdd(out);
  zeldebug_packageAdd(driver_tempFunctions());
  return ok ? out : nullptr;
}

// Returns a new vector that the caller destroys, with the files ahead of the libraries; a list not
// yet created is skipped.
static Vector *codegenInputs(void) {
  Vector *v = vec_new();
  for (Vector *list : {gInputs.parnFiles, gInputs.parnLibs})
    if (list) vec_addAll(v, list);
  return v;
}

void codegen_stage(void) {
  if (driver_failedPasses() || alert_errorsOccurred() || co.preonly || (co.dep & DEP_STOP) || vec_size(gInputs.parnFiles) == 0)
    return;
  if (co.pass1only) return;
  // Has to come before this build's own object is put into gInputs.objects below, so that the
  // reader does not look for it.
  codegen_readObjects();
  const char *outputBase = output_file_name("");
  bool go = true;
  if (withClib()) {
    Vector *in = codegenInputs();
    const char *list = run_code_generator(driver_tempAsm(), in, 1);
    vec_destroy(in);
    go = list && read_feature_list(list);
  }
  if (go) {
    // The inputs are gathered again because read_feature_list can add libraries to them.
    Vector *in = codegenInputs();
    const char *assembly = run_code_generator(outputBase, in, 0);
    vec_destroy(in);
    // No assembler pass for intermediate libraries, or when the code generator's own file is
    // already the assembly output asked for.
    if (assembly && !(co.output & (OUT_LPP | OUT_A)) && !(co.asmOnly && !(co.opt & (OPT_ASM | OPT_ASMFILE)))) {
      /* Short of -c the object is a step to the image: a build that fails
      ** later does not leave it. */
      if (!co.objOnly && !co.asmOnly) record_failure_file(output_file_name(util_objectExt()));
      run_assembler(outputBase, assembly, ASM_GENERATED);
    }
  }
  if (gInputs.objects == nullptr) gInputs.objects = vec_new();
  vec_insert(gInputs.objects, output_file_name(util_objectExt()), 0);
}
