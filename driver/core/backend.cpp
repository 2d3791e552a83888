// backend: asnyx18's command line and the first stage of assembly sources.
#include "backend.h"

#include <cstring>

#include "arglist.h"
#include "chipinfo.h"
#include "driver.h"
#include "frontend.h"
#include "runtool.h"
#include "stringcache.h"
#include "target.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

/* --opt bits and the --codecov value read here (keep in step with the option table). */
enum : uint64_t { OPT_ASM = 0x1, OPT_ASMFILE = 0x2, OPT_SPEED = 0x20000, OPT_SPACE = 0x40000, OPT_DEBUG = 0x80000, CODECOV_RAM = 1 };

static const char *ccmodeText(void) {
  return co.ccmode == CCMODE_QCL ? "qcl" : co.ccmode == 128 ? "iar" : "mrb";
}

static int gccStyle(void) { return strcmp(util_objectExt(), "o") == 0; }

bool run_assembler(const char *base, const char *source, int flags) {
  stage_timer_switch("Assembler");
  ArgList *l = arglist_new(TOOL_ASSEMBLER);
  arglist_addf(l, "--cmode=%s", ccmodeText());
  if (!(flags & (ASM_GENERATED | ASM_STARTUP_NOLIST))) arglist_add(l, "-v");
  if (co.formatmode) arglist_add(l, "-E1");
  if (co.asmOnly) arglist_add(l, "-a");
  /* -B for the object symbols comes with the object reader. */
  uint64_t w = co.opt;
  if (!(flags & ASM_STARTUP) && co.codecov != CODECOV_RAM) {
    int generated = (flags & (ASM_GENERATED | ASM_STARTUP_NOLIST)) != 0;
    if ((generated && (w & (OPT_ASM | OPT_SPEED | OPT_SPACE))) || (!generated && (w & OPT_ASMFILE))) arglist_add(l, "-o");
  }
  /* The configuration data reaches the assembler once it is loaded. */
  arglist_add(l, "--cfgdata=disabled");
  if (co.maxinyx) arglist_add(l, "--maxinyx");
  if (flags & ASM_USER) arglist_add(l, "-no_trans");
  arglist_addf(l, "-C%s", co.chip->c_file);
  arglist_addf(l, "-ver=V%s", target_version_string());
  if (!(flags & ASM_STARTUP))
    for (uint32_t i = 0; i < vec_size(co.asOptions); i++) arglist_add(l, (const char *)vec_elementAt(co.asOptions, i));
  if (co.asmlist) arglist_addf(l, "-l%slst", base);
  arglist_addf(l, "--opt=%s%s", (w & OPT_DEBUG) ? "debug," : "", (w & OPT_SPACE) ? "space" : (w & OPT_SPEED) ? "speed" : "");
  target_assembler_options(l);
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
