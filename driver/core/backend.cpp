// backend: asnyx18's command line and the first stage of assembly sources.
#include "backend.h"

#include <cstdlib>
#include <cstring>

#include "arglist.h"
#include "chipinfo.h"
#include "codegen.h"
#include "config.h"
#include "driver.h"
#include "fileutils.h"
#include "freecache.h"
#include "frontend.h"
#include "input.h"
#include "registry.h"
#include "runtool.h"
#include "stringcache.h"
#include "target.h"
#include "util.h"
#include "vector.h"
#include "alert.h"
#include "zeldebug.h"

/* --opt bits and the --codecov value read here (keep in step with the option table). */
enum : uint64_t { OPT_ASM = 0x1, OPT_ASMFILE = 0x2, OPT_SPEED = 0x20000, OPT_SPACE = 0x40000, OPT_DEBUG = 0x80000, CODECOV_RAM = 1 };

static int gccStyle(void) { return strcmp(util_objectExt(), "o") == 0; }

// base must end in its dot, since extensions are joined straight on: "main." gives "main.lst" and,
// with object extension "o", "main.o". False means the pass failed; zeldebug_packageAdd gets the
// names either way.
bool run_assembler(const char *base, const char *source, int flags) {
  stage_timer_switch("Assembler");
  ArgList *l = arglist_new(TOOL_ASSEMBLER);
  arglist_add(l, ccmode_option());
  if (!(flags & (ASM_GENERATED | ASM_STARTUP_NOLIST))) arglist_add(l, "-v");
  if (co.formatmode) arglist_add(l, "-E1");
  if (co.asmOnly) arglist_add(l, "-a");
  codegen_objectOptions(l, 0);
  uint64_t w = co.opt;
  if (!(flags & ASM_STARTUP) && co.codecov != CODECOV_RAM) {
    // Different --opt bits govern -o: generated code and the no-listing start-up module follow
    // OPT_ASM, OPT_SPEED or OPT_SPACE, user and runtime sources only OPT_ASMFILE. With opt 0x1
    // generated code gets -o and a user source does not.
    int generated = (flags & (ASM_GENERATED | ASM_STARTUP_NOLIST)) != 0;
    if ((generated && (w & (OPT_ASM | OPT_SPEED | OPT_SPACE))) || (!generated && (w & OPT_ASMFILE))) arglist_add(l, "-o");
  }
  const char *cfgdata = config_cfgdataPath(nullptr);
  arglist_addf(l, "--cfgdata=%s", cfgdata ? cfgdata : "disabled");
  if (co.maxinyx) arglist_add(l, "--maxinyx");
  if (flags & ASM_USER) arglist_add(l, "-no_trans");
  arglist_addf(l, "-C%s", co.chip->c_file);
  arglist_addf(l, "-ver=V%s", target_version_string());
  if (!(flags & ASM_STARTUP))
    for (uint32_t i = 0; i < vec_size(co.asOptions); i++) arglist_add(l, (const char *)vec_elementAt(co.asOptions, i));
  if (co.asmlist) arglist_addf(l, "-l%slst", base);
  // Space wins when both bits are set: 0xC0000 gives "--opt=debug,space", and 0x60000 gives
  // "--opt=space".
  arglist_addf(l, "--opt=%s%s", (w & OPT_DEBUG) ? "debug," : "", (w & OPT_SPACE) ? "space" : (w & OPT_SPEED) ? "speed" : "");
  target_assembler_options(l, !(flags & (ASM_GENERATED | ASM_STARTUP_NOLIST)), (flags & (ASM_STARTUP | ASM_STARTUP_NOLIST)) != 0);
  const char *out = stringcache_printf("%s%s", base, co.asmOnly ? (gccStyle() ? "s" : "as") : util_objectExt());
  arglist_addf(l, "-o%s", out);
  arglist_add(l, source);
  bool ok = run_tool(l);
  zeldebug_packageAdd(out);
  if (flags & (ASM_STARTUP | ASM_STARTUP_NOLIST)) zeldebug_packageAdd(source);
  zeldebug_packageAdd(stringcache_printf("%slst", base));
  zeldebug_packageAdd(stringcache_printf("%srlf", base));
  if (!ok && !co.asmOnly) remove_temp_file(out);
  return ok;
}

// Preprocessing runs for ppAsm or preonly, and its output, "x.pre" or "x.i" for base "x.", then
// replaces the source. On this road DEP_STOP is tested after that step, so the step still runs
// before the stop; without preprocessing a stop returns true at once.
bool assemble_source_file(const char *source, int flags) {
  const char *base = source_base(source);
  if (!co.ppAsm && !co.preonly) {
    if (co.dep & DEP_STOP) return true;
    return run_assembler(base, source, flags);
  }
  if (!run_preprocess_step(base, source)) return false;
  if (co.preonly || (co.dep & DEP_STOP)) return true;
  return run_assembler(base, stringcache_printf("%s%s", base, gccStyle() ? "i" : "pre"), flags);
}

bool run_library_builder(const char *file) {
  stage_timer_switch("Library builder");
  const char *library = tmp_file_with_ext("a");
  ArgList *l = arglist_new(9);
  arglist_add(l, ccmode_option());
  arglist_add(l, "r");
  arglist_add(l, library);
  arglist_add(l, file);
  bool ok = run_tool(l);
  classify_driver_input(library);
  zeldebug_packageAdd(library);
  return ok;
}

bool build_library(int fromIntermediate) {
  stage_timer_switch("Library builder");
  // archive opens both member loops below, whatever fromIntermediate says; otherwise
  // fromIntermediate picks one: 1 takes gInputs.parnFiles, 0 takes gInputs.objects.
  int archive = gccStyle() || (co.output & OUT_A);
  const char *library = output_file_name(archive ? "a" : fromIntermediate ? "lpp" : "lib");
  ArgList *l = arglist_new(9);
  arglist_add(l, ccmode_option());
  for (uint32_t i = 0; i < vec_size(co.libOptions); i++) arglist_add(l, (const char *)vec_elementAt(co.libOptions, i));
  arglist_add(l, "r");
  arglist_add(l, library);
  if (archive || fromIntermediate)
    for (uint32_t i = 0; i < vec_size(gInputs.parnFiles); i++) arglist_add(l, (const char *)vec_elementAt(gInputs.parnFiles, i));
  if (archive || !fromIntermediate)
    for (uint32_t i = 0; i < vec_size(gInputs.objects); i++) arglist_add(l, (const char *)vec_elementAt(gInputs.objects, i));
  bool ok = run_tool(l);
  zeldebug_packageAdd(library);
  return ok;
}

// The record belongs to the vector and is released by compile_first_stage with free; its path is
// not released with it. library 0 makes the source an input of its own instead of a member for
// run_library_builder.
void add_runtime_source(Vector *sources, const char *relative) {
  TargetSource *s = (TargetSource *)mem_alloc(sizeof *s);
  const char *path = reg_mkpath(REG_SOURCES, relative);
  s->path = path ? path : stringcache_add(relative);
  s->library = 0;
  vec_add(sources, s);
}

bool compile_first_stage(uint32_t stage) {
  Vector *sources = target_runtime_sources(stage);
  bool ok = true;
  // Runtime sources are compiled only when the build goes past a library: OUT_LIB alone leaves no
  // bit after the mask and skips them, while output 0 or a further bit lets them through. Skipping
  // is not a failure, so ok stays true.
  if (vec_size(sources) && !(co.output && !(co.output & ~(OUT_LIB | OUT_LPP | OUT_A))) && !co.preonly && !(co.dep & DEP_STOP) &&
      !co.pass1only && vec_size(gInputs.parnFiles)) {
    // co.opt is shared with the user's own passes, so the saved word must go back after the loop;
    // an early return in between would leave the bit cleared for them.
    uint64_t savedOpt = co.opt;
    co.opt &= ~(uint64_t)0x200000;  /* no local optimisation for the runtime */
    for (uint32_t i = 0; i < vec_size(sources); i++) {
      const TargetSource *s = (const TargetSource *)vec_elementAt(sources, i);
      const char *base = source_base(s->path);
      if (!s->library) classify_driver_input(s->path);
      FileKind kind = fileid(s->path);
      if (fileid_is_asm_fid(kind)) {
        if (assemble_source_file(s->path, ASM_RUNTIME) && s->library)
          run_library_builder(stringcache_printf("%s%s", base, util_objectExt()));
      } else if (fileid_is_c_fid(kind)) {
        if (compile_c_file(s->path) && s->library)
          run_library_builder(stringcache_printf("%s%s", base, target_parser_output_suffix()));
      } else {
        DB_ASSERT(!"runtime source of no known kind");
      }
    }
    co.opt = savedOpt;
    // Results of single passes are not collected in the loop; the driver's failure count and the
    // alert state give the verdict, so a failure from before this stage also makes it false.
    ok = driver_failedPasses() == 0 && !alert_errorsOccurred();
  }
  for (uint32_t i = 0; i < vec_size(sources); i++) free(vec_elementAt(sources, i));
  vec_destroy(sources);
  return ok;
}
