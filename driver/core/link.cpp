// link: linkra's two runs and the frame of the runtime start-up module.
#include "link.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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
#include "osdep.h"
#include "qdb.h"
#include "registry.h"
#include "runtool.h"
#include "stringcache.h"
#include "sym_table.h"
#include "target.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

enum { TOOL_LINKER = 5, PRAGMACONFIG_DRIVER = 1 };

// haveStack is separate from the bounds because 0 is a possible address and could not mark a range
// as missing.
static struct LinkState {
  const char *symFile, *qdbFile, *mapFile;
  int sawPrelink;
  int haveStack;
  uint32_t stackLo, stackHi;
} gLink;

void link_reset(void) { memset(&gLink, 0, sizeof gLink); }

// Leaves lo and hi untouched when no range has been chosen, so the result must be tested before
// they are read.
int link_stackRange(uint32_t *lo, uint32_t *hi) {
  if (gLink.haveStack) {
    *lo = gLink.stackLo;
    *hi = gLink.stackHi;
  }
  return gLink.haveStack;
}

void link_setStackRange(uint32_t lo, uint32_t hi) {
  gLink.haveStack = 1;
  gLink.stackLo = lo;
  gLink.stackHi = hi;
}

const char *link_stackSizeText(void) {
  // The models are the single bits 1, 2 and 4, standing for entries 0, 1 and 2; zero or a
  // combination of bits gives null.
  switch (co.stack) {
  case 1: return co.stackSizes[0];
  case 2: return co.stackSizes[1];
  case 4: return co.stackSizes[2];
  default: return nullptr;
  }
}

void add_stack_psect_options(Vector *list, UnusedRangeFunc fn) {
  /* The walk first: a family may make the STACK class as it meets the
  ** first unused bank range. */
  for_each_unused_range(fn);
  MemoryClass *stack = find_class_in_spaces(co.spaces, "STACK");
  if (stack == nullptr) return;
  DiscreteRange *free = subtract_discrete_ranges(stack->total, stack->used);
  DiscreteRange *best = nullptr;
  // The strict comparison keeps the first of equally large blocks: of 0x20-0x5F and 0x80-0xBF,
  // both spanning 0x3F, the first one met stays.
  for (DiscreteRange *r = free; r; r = r->next)
    if (best == nullptr || r->hi - r->lo > best->hi - best->lo) best = r;
  if (best) link_setStackRange(best->lo, best->hi);
  // The bounds were copied into gLink above, so the list can go before they are used.
  free_discrete_ranges(free);
  uint32_t lo, hi;
  if (!link_stackRange(&lo, &hi)) return;
  // The class is narrowed to the chosen range alone. The old list is freed and its pointer cleared
  // first, so that the new range is not added to freed memory.
  free_discrete_ranges(stack->total);
  stack->total = nullptr;
  add_class_range_exact(stack, 0, lo, hi);
  // The leading 0 makes each number start with a digit: 0x500 and 0xEFF give
  // "-ASTACK=0500h-0EFFh".
  add_link_option_f(list, "-ASTACK=0%Xh-0%Xh", lo, hi);
  add_link_option_copy(list, "-pstack=STACK");
}

// Must run before run_linker, which puts all three names on the linker's command line and reads
// the symbol and QDB files back under them.
void link_setNames(void) {
  gLink.symFile = co.symfile ? co.symfile : output_file_name("sym");
  gLink.qdbFile = output_file_name("qdb");
  gLink.mapFile = co.mapfile ? co.mapfile : tmp_file_with_ext("map");
}
const char *link_symbolFile(void) { return gLink.symFile; }
const char *link_qdbFile(void) { return gLink.qdbFile; }
const char *link_mapFile(void) { return gLink.mapFile; }

/* ---------------------------------------------------------------- support symbols */

const char *link_featureText(const char *name) {
  size_t n = strlen(name);
  // Each input character yields at most one output character, so the input's length plus the
  // terminator is enough.
  char *out = (char *)malloc(n + 1), *o = out;
  for (const char *p = name; *p; p++) {
    if (*p == '$') {
      // Steps over the "$" and copies its successor as it is, so "a$_b_c" becomes "a_b c". A "$"
      // at the very end is dropped, and the test keeps p from running past the terminator.
      if (p[1]) *o++ = *++p;
      continue;
    }
    *o++ = *p == '_' ? ' ' : *p;
  }
  *o = 0;
  const char *text = stringcache_add(out);
  free(out);
  return text;
}

void report_unsupported_feature(const char *nosupName, const char *alternative) {
  alert_msg(1374, link_featureText(nosupName), alternative);
}

static const char kNoAlternative[] = "consult the documentation for more details";

// A keyed support symbol whose partner has not turned up yet. The name points into the symbol's
// own string and is not owned by the record.
struct WaitingSymbol {
  uint64_t key;
  const char *name;  /* after its prefix */
};

/* Takes the symbol of key out of list; null when none waits. */
static const char *takeWaiting(Vector *list, uint64_t key) {
  for (uint32_t i = 0; i < vec_size(list); i++) {
    WaitingSymbol *w = (WaitingSymbol *)vec_elementAt(list, i);
    if (w->key != key) continue;
    // Fetched before the record is freed. Removing the record means that each waiting symbol is
    // paired once; with equal keys the one that has waited longest goes first.
    const char *name = w->name;
    free(w);
    vec_removeAt(list, i);
    return name;
  }
  return nullptr;
}

static void wait(Vector *list, uint64_t key, const char *name) {
  WaitingSymbol *w = (WaitingSymbol *)malloc(sizeof *w);
  w->key = key;
  w->name = name;
  vec_add(list, w);
}

// Two symbols belong together when their values are equal, and either may come first in the walk.
// With "nosup@@far_calls" at 7 and "alt@@use_near" at 7, the first one met waits in its list and
// the second completes the pair, reporting "far calls" with "use near". A nosup symbol of value 0
// has no partner and is reported at once with the stock text.
void link_processSupportSymbols(void) {
  Vector *nosup = vec_new(), *alt = vec_new();
  symt_iterSymbols(0);
  for (const char *s; (s = symt_iterSymbols(1)) != nullptr;) {
    uint64_t key = symt_symbolValue(s);
    if (strncmp(s, "nosup@@", 7) == 0) {
      const char *name = s + 7, *other;
      if (key == 0)
        report_unsupported_feature(name, kNoAlternative);
      else if ((other = takeWaiting(alt, key)) != nullptr)
        report_unsupported_feature(name, link_featureText(other));
      else
        wait(nosup, key, name);
    } else if (strncmp(s, "alt@@", 5) == 0) {
      const char *name = s + 5, *other;
      if (key == 0)
        alert_printf("(process_nosup_syms) alternate support sym without key");
      else if ((other = takeWaiting(nosup, key)) != nullptr)
        report_unsupported_feature(other, link_featureText(name));
      else
        wait(alt, key, name);
    }
  }
  symt_iterSymbols(0);
  // What still waits after the whole walk has no partner, so only a count is printed for each
  // list.
  if (vec_size(nosup)) alert_printf("(process_nosup_syms) keyed no support syms (%u) without alternatives", vec_size(nosup));
  if (vec_size(alt)) alert_printf("(process_nosup_syms) orphaned alternative support syms (%u)", vec_size(alt));
  for (Vector *v : {nosup, alt}) {
    // Pairing freed the matched records already; the ones left over are freed here, before their
    // vector.
    for (uint32_t i = 0; i < vec_size(v); i++) free(vec_elementAt(v, i));
    vec_destroy(v);
  }
}

/* ---------------------------------------------------------------- start-up module */

const char *link_commentWord(const char *word) {
  size_t n = strlen(word);
  // The longest replacement, such as "\x1B", takes four characters for one byte, hence the factor
  // 4.
  char *out = (char *)malloc(4 * n + 1), *o = out;
  // Read as unsigned char so that bytes from 0x80 up are copied unchanged; as negative values they
  // would pass the test for control characters.
  for (const unsigned char *p = (const unsigned char *)word; *p; p++) {
    if (*p == '\t')
      o += sprintf(o, "\\t");
    else if (*p == '\n')
      o += sprintf(o, "\\n");
    else if (*p == '\r')
      o += sprintf(o, "\\r");
    else if (*p < 0x20 || *p == 0x7F)
      o += sprintf(o, "\\x%02X", *p);
    else
      *o++ = (char)*p;
  }
  *o = 0;
  const char *text = stringcache_add(out);
  free(out);
  return text;
}

void link_writeOptionComment(FILE *f) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < vec_size(co.cmdline); i++) {
    const char *w = link_commentWord((const char *)vec_elementAt(co.cmdline, i));
    uint32_t len = (uint32_t)strlen(w) + 1;
    // len includes the blank before the word. At count 60 a 12-character word needs 13, which
    // makes 73, so it starts a new line and count becomes 13. The break writes a new ";" because
    // the continuation must remain an assembler comment. A word is never split, so a very long one
    // may exceed the limit.
    if (count + len > 70) {
      fputs(" \\\n\t;", f);
      count = 0;
    }
    count += len;
    fprintf(f, " %s", w);
  }
}

static void writeStartup(FILE *f, int prelink) {
  fprintf(f, "\n\t; Corvane Tessaly Orvik C Compiler V%s\n", target_version_string());
  fputs("\t; Copyright (C) 2020 Corvane. All rights reserved.\n", f);
  fprintf(f, "\n\t; Auto-generated runtime startup code for %s stage.\n\n\t;\n\t; Compiler options:\n\t;\n\t;",
          prelink ? "prelink" : "final link");
  link_writeOptionComment(f);
  fputs("\n\t;\n\n\n", f);
  target_write_startup_body(f, prelink);
  // Left to the final link, because run_linker reads the configuration symbols only there, from
  // the symbol file of the prelink.
  if (!prelink && (co.pragmaconfig & PRAGMACONFIG_DRIVER)) write_config_listing(f);
  MemorySpace *data = find_memory_space(co.spaces, "data");
  if (data) {
    fputc('\n', f);
    // Declares one psect for each class of the data space, named as the class in lower case.
    for (MemoryClass *c = data->classes; c; c = c->next)
      fprintf(f, "psect %s,class=%s,space=1\n", stringcache_lower(c->name), c->name);
    fputc('\n', f);
  }
  fputs("\n\tend\tstart\n", f);
}

/* Writes and assembles the start-up module; a failed assembly ends the run. */
static void startupModule(int prelink, const char *base) {
  int keep = (co.runtime & RT_KEEP) != 0;
  // The source extension follows the object extension: "s" goes with "o", and "as" with anything
  // else.
  const char *sourceExt = strcmp(util_objectExt(), "o") == 0 ? "s" : "as";
  const char *source = stringcache_printf("%s%s", base, sourceExt);
  const char *object = stringcache_printf("%s%s", base, util_objectExt());
  // Both stages use the same base and so overwrite the same two files; recording them in the
  // prelink covers the final link too.
  if (prelink && !keep) {
    record_temp_file(source);
    record_temp_file(object);
  }
  /* A kept module belongs to a finished build only: the files of a run
  ** that fails go with it. */
  if (keep)
    for (const char *ext : {sourceExt, util_objectExt(), "lst", "rlf"})
      record_failure_file(stringcache_printf("%s%s", base, ext));
  FILE *f = fopen(source, "w");
  if (f == nullptr) alert_fatal(141, "runtime startup", source);
  writeStartup(f, prelink);
  // Buffered output may reach the disk only at fclose, so a full disk can show up here first.
  if (fclose(f) != 0) alert_fatal(141, "runtime startup", source);
  int savedList = co.asmlist;
  // The listing setting is borrowed for this one assembly, so that only a kept module gets a
  // listing, and is restored before a failure can end the run.
  co.asmlist = keep;
  bool ok = run_assembler(base, source, keep ? ASM_STARTUP : ASM_STARTUP | ASM_STARTUP_NOLIST);
  co.asmlist = savedList;
  if (!ok) finish_and_exit(1);
}

/* ---------------------------------------------------------------- linker runs */

static void fixed(Vector *list, const char *text) {
  UtilArg *a = (UtilArg *)malloc(sizeof *a);
  a->text = stringcache_add(text);
  a->flags = 0;
  vec_add(list, a);
}

static void fixedf(Vector *list, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void fixedf(Vector *list, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const char *text = stringcache_vprintf(format, ap);
  va_end(ap);
  fixed(list, text);
}

/* With the classic style <name>.a only when <name>.lib is missing and
** <name>.a is there; with the gcc style <name>.a first. */
static const char *libraryFile(const char *name) {
  if (util_isLibraryFileName(name)) return name;
  const char *n = target_runtime_library_name(name);
  // A relative name is taken from the installation's library directory, or from the current
  // directory if none is known.
  if (n[0] != '/') {
    const char *lib = reg_instdir(REG_LIB);
    n = stringcache_printf("%s/%s", lib ? lib : ".", n);
  }
  const char *dotLib = stringcache_printf("%s.lib", n), *dotA = stringcache_printf("%s.a", n);
  // When neither file is readable a name is still returned, .a for the gcc style and .lib below
  // for the classic one, so the linker always gets a definite file.
  if (strcmp(util_objectExt(), "o") == 0) return osdep_isReadable(dotA) ? dotA : osdep_isReadable(dotLib) ? dotLib : dotA;
  return !osdep_isReadable(dotLib) && osdep_isReadable(dotA) ? dotA : dotLib;
}

static const char *verText(void) {
  // Works on a copy because strings in the cache are shared and must not be changed. Each blank
  // becomes "^", which leaves the version text without blanks.
  char *t = strdup(stringcache_printf("-ver=%s Compiler#%s#%s#V%s", "ORVIK", "PRO", "", target_version_string()));
  for (char *p = t; *p; p++)
    if (*p == ' ') *p = '^';
  const char *text = stringcache_add(t);
  free(t);
  return text;
}

// Runs the linker once for the given stage. The options are collected in a vector first, since the
// target and class helpers append to one, and are then moved into the argument list ahead of the
// object and library files. base may be null only with no_startup, where it is not used.
bool run_linker(int prelink, const char *base) {
  symt_init();
  if (prelink) {
    remove_temp_file(gLink.symFile);
  } else {
    /* A symbol file a skipped prelink did not write reads as empty. */
    read_symbol_file(gLink.symFile);
    // Needs the symbols just read. The configuration symbols must also be in place before
    // startupModule writes the final module.
    link_processSupportSymbols();
    if (co.pragmaconfig & PRAGMACONFIG_DRIVER) config_readSymbols();
  }
  stage_timer_switch("Linker");
  ArgList *l = arglist_new(TOOL_LINKER);
  // Depends on the prelink's symbols loaded above, so it cannot be done for the prelink itself.
  if (!prelink) write_ivt_options(l);
  Vector *v = vec_new();
  static const char *const callgraph[] = {"-cs", "-cn", "-cc", "-cf"};
  // The range test guards the table index; values from 4 up get "-cn".
  fixed(v, co.callgraph < 4 ? callgraph[co.callgraph] : "-cn");
  fixedf(v, "-h+%s", gLink.symFile);
  fixedf(v, "--qdb=%s", gLink.qdbFile);
  fixed(v, "-z");
  if (prelink) {
    fixed(v, "-w9");
    fixed(v, "--disl=596:off");
    if (!co.debugmacro) fixed(v, "--norlf");
  }
  fixedf(v, "-Q%s", co.chip->c_name);
  fixedf(v, "-o%s", driver_tempLinkOut());
  int userVer = 0;
  for (uint32_t i = 0; i < vec_size(co.linkOptions); i++) {
    const char *o = (const char *)vec_elementAt(co.linkOptions, i);
    const char *eq = strchr(o, '=');
    // An option that ends in its first "=", such as "-pfoo=", has no value and is dropped. It is
    // skipped before the "-ver" test, so an empty "-ver=" does not suppress the driver's own
    // version text.
    if (eq && eq[1] == 0) continue;
    UtilArg *a = (UtilArg *)malloc(sizeof *a);
    a->text = o;
    // Only options of the form name=value are marked replaceable; plain switches are passed with
    // no flag.
    a->flags = eq ? ARG_REPLACEABLE : 0;
    vec_add(v, a);
    if (strncmp(o, "-ver", 4) == 0) userVer = 1;
  }
  fixedf(v, "-M%s", gLink.mapFile);
  if (co.formatmode) fixed(v, "-E1");
  if (!userVer) fixed(v, verText());
  if (co.floatSize == 2 || co.doubleSize == 2) fixed(v, "--acfsm=1493");
  target_absolute_psect_options(v);
  MemorySpace *code = find_memory_space(co.spaces, "code"), *data = find_memory_space(co.spaces, "data");
  add_class_options(code, v);
  // Code and data may be the same space, whose classes must not be added twice.
  if (data && data != code) add_class_options(data, v);
  int noStartup = (co.runtime & RT_NO_STARTUP) != 0;
  if (noStartup) {
    target_param_psect_options(v);
  } else {
    // Writes and assembles the module before the linker runs, and does not return if the assembly
    // fails.
    startupModule(prelink, base);
    if (prelink)
      target_linker_options(v);
    else
      target_param_psect_options(v);
  }
  for (uint32_t i = 0; i < vec_size(v); i++) {
    UtilArg *a = (UtilArg *)vec_elementAt(v, i);
    arglist_addFlaggedOwned(l, a->flags, a->text);
    // Frees only the record; its text has just been handed to the argument list.
    free(a);
  }
  vec_destroy(v);
  if (co.runtime && !noStartup) arglist_addf(l, "%s%s", base, util_objectExt());
  for (uint32_t i = 0; i < vec_size(gInputs.objects); i++) arglist_add(l, (const char *)vec_elementAt(gInputs.objects, i));
  for (uint32_t i = 0; i < vec_size(co.linkLibs); i++) arglist_add(l, libraryFile((const char *)vec_elementAt(co.linkLibs, i)));
  // The data of the previous run is dropped only now, after the options have been built, and is
  // loaded afresh below from the file this run writes.
  qdb_free();
  bool ok = run_tool(l);
  // Comes before the test of ok, so the files of a failed run are added as well.
  for (const char *f : {gLink.qdbFile, gLink.symFile, driver_tempLinkOut(), gLink.mapFile}) zeldebug_packageAdd(f);
  for (uint32_t i = 0; i < vec_size(gInputs.objects); i++)
    zeldebug_packageAdd(stringcache_printf("%slst", source_base((const char *)vec_elementAt(gInputs.objects, i))));
  if (!ok) return false;
  /* A QDB file that a skipped linker did not write counts as empty. */
  if (co.getoptions || (co.setoptions && !osdep_isReadable(gLink.qdbFile))) return true;
  // A QDB file that cannot be loaded fails the stage even if the linker itself succeeded.
  return qdb_load(gLink.qdbFile) != 0;
}

/* The kept start-up module is named after the program (<program>.startup.as
** beside its objects): builds of two programs in one directory, as a
** parallel make runs them, never write the same file. */
static const char *startupBase(void) {
  const char *name = util_outputName() ? util_outputName() : "";
  // Cuts at the last dot only, so "prog.v2.hex" gives the stem "prog.v2"; a name without a dot is
  // used whole.
  const char *dot = strrchr(name, '.');
  const char *stem = dot ? stringcache_prefix(name, (uint32_t)(dot - name)) : name;
  // Ends in a dot because the extensions are appended to the base directly.
  return stringcache_printf("%s/%s.startup.", co.objdir ? co.objdir : util_outputDir(), stem);
}

bool link_stage(void) {
  // Stays null with no_startup. Otherwise both runs get the same base, so the final module
  // replaces the provisional one.
  const char *base = nullptr;
  bool ok = true;
  if (!(co.runtime & RT_NO_STARTUP)) {
    if (co.runtime & RT_KEEP)
      base = startupBase();
    else
      base = stringcache_printf("%s.", tmp_name());
    ok = run_linker(1, base);
  }
  // A failed prelink skips the final link, which would have no valid symbols to build on.
  if (ok) ok = run_linker(0, base);
  // Empties the table first, so that symbols loaded for the final run do not mix with the new
  // ones. This happens after a failure too, so the result has to be checked before the symbols are
  // relied on.
  symt_init();
  read_symbol_file(gLink.symFile);
  return ok;
}
