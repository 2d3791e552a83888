// main: the classic driver's start-up, stage timing and exit.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/time.h>
#include <unistd.h>

#include "alert.h"
#include "chipinfo.h"
#include "chiplist.h"
#include "help.h"
#include "mapinfo.h"
#include "summary.h"
#include "cmdline.h"
#include "compinfo.h"
#include "config.h"
#include "arglist.h"
#include "backend.h"
#include "codegen.h"
#include "frontend.h"
#include "input.h"
#include "interrupts.h"
#include "link.h"
#include "obj.h"
#include "output.h"
#include "driver.h"
#include "freecache.h"
#include "htopt.h"
#include "lists.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"
#include "target.h"
#include "usb.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

// Option values for the whole run. driver_reset clears them with memset, so all-zero bytes are the
// starting state that each member has to tolerate.
DriverOptions co;

struct DriverStage {
  const char *name;
  // Summed over all visits to the stage, in wall-clock milliseconds.
  uint64_t ms;
};

static struct DriverRun {
  int startOut, startErr;     /* descriptors 1 and 2 as the run began */
  const char *argv0;
  struct timeval start;       /* the TOTAL of the --time report */
  const char *version;
  // Set by the first print_banner, which makes later calls do nothing.
  int bannerDone;
  int c99, lkrGiven;          /* pre-scans of the command line */
  int terminal;               /* a terminal option was handled */
  Vector *pending;            /* input words in order, before the device is known */
  Vector *stages;             /* DriverStage records in first-use order */
  // Null while no stage is being timed.
  DriverStage *current;
  struct timeval stageStart;
  const char *tmpAsm, *tmpFunctions, *tmpLinkOut;
  // Index order is search order: 0 and 1 come from the device pack given in co.dfpdir, 2 from the
  // C library, 3 and 4 from the installed include directory. Null slots are skipped.
  const char *includeSlots[5];
  const char *warnOption;     /* "-W<level>" for every pass, or null */
  // Any count above zero turns the exit code nonzero.
  int failedPasses;
} gRun;

/* The summaries trim and define the classes the way the family does. */
static void installSummaryHooks(void) {
  summary_hooks.trimClasses = target_trim_classes;
  summary_hooks.defineClasses = define_psect_classes;
}

// Puts the driver and its modules back to a fresh start. The clearing of co and gRun comes first
// because driver_tableInit rebuilds the option table for the cleared values.
void driver_reset(void) {
  memset(&co, 0, sizeof co);
  memset(&gRun, 0, sizeof gRun);
  driver_tableInit();
  util_reset();
  compinfo_reset();
  mapinfo_reset();
  chiplist_reset();
  summary_reset();
  // Follows summary_reset, so the hooks stand at the end whatever that call leaves in them.
  installSummaryHooks();
  memopt_reset();
  ivt_reset();
  link_reset();
  config_reset();
  input_reset();
  codegen_reset();
  usb_reset();
  target_reset();
}

/* ---- Exit ---- */

void finish_and_exit(int status) {
  /* An interrupt that came while no pass ran, after the last one. */
  int sig = osdep_interrupted();
  // A failure that already has a status keeps it; the signal number is taken only by a run that
  // was otherwise ending with 0.
  if (sig != 0 && status == 0) {
    alert_msg(2251, sig);
    status = sig;
  }
  // Zero needs three things: no status, no failed pass and no reported error. A given status wins
  // over the general 1, so status 0 with two failed passes exits 1, while status 2 exits 2.
  int code = (status == 0 && gRun.failedPasses == 0 && !alert_errorsOccurred()) ? 0 : (status ? status : 1);
  // Removed only on failure; a successful run keeps these files.
  if (code != 0) remove_failure_files();
  remove_temp_files();
  target_cleanup(code);
  zeldebug_packageFinish();
  fflush(nullptr);
  exit(code);
}

/* ---- Stage timing ---- */

static uint64_t msSince(const struct timeval *t) {
  struct timeval now;
  gettimeofday(&now, nullptr);
  // The microsecond difference may be negative and then corrects the seconds. From 1.9 s to 2.1 s
  // gives 1 * 1000 + (100000 - 900000) / 1000 = 200.
  return (uint64_t)((now.tv_sec - t->tv_sec) * 1000 + (now.tv_usec - t->tv_usec) / 1000);
}

// Charges the time since the last switch to the running stage, then makes the named stage current,
// reusing its record if it has run before. A null name just stops the clock.
void stage_timer_switch(const char *name) {
  // Naming the running stage again leaves its start time alone, so the interval goes on unbroken.
  if (gRun.current && name && strcmp(gRun.current->name, name) == 0) return;
  if (gRun.current) gRun.current->ms += msSince(&gRun.stageStart);
  gettimeofday(&gRun.stageStart, nullptr);
  gRun.current = nullptr;
  if (name == nullptr) return;
  if (gRun.stages == nullptr) gRun.stages = vec_new();
  for (uint32_t i = 0; i < vec_size(gRun.stages); i++) {
    DriverStage *s = (DriverStage *)vec_elementAt(gRun.stages, i);
    if (strcmp(s->name, name) == 0) gRun.current = s;
  }
  // First use of this name: the new record goes to the end of the list, which fixes its place in
  // the report.
  if (gRun.current == nullptr) {
    gRun.current = (DriverStage *)mem_alloc(sizeof *gRun.current);
    gRun.current->name = stringcache_add(name);
    vec_add(gRun.stages, gRun.current);
  }
}

// Stops the clock first, since the running stage has not yet been charged for its last interval.
// TOTAL is measured from the start of driver_main, so it also covers time spent outside the
// stages.
static void timeReport(void) {
  stage_timer_switch(nullptr);
  int width = 0;
  for (uint32_t i = 0; i < vec_size(gRun.stages); i++) {
    int n = (int)strlen(((DriverStage *)vec_elementAt(gRun.stages, i))->name);
    if (n > width) width = n;
  }
  printf("Compilation stage times:\n");
  for (uint32_t i = 0; i < vec_size(gRun.stages); i++) {
    DriverStage *s = (DriverStage *)vec_elementAt(gRun.stages, i);
    printf("%-*s%9.2f\n", width, s->name, (double)s->ms / 1000.0);
  }
  printf("%-*s%9.2f secs\n", width, "TOTAL", (double)msSince(&gRun.start) / 1000.0);
}

/* ---- Messages and banner ---- */

static void toStderr(const char *line) {
  // Flushed line by line so that messages keep their order against output written by other means
  // to the same place.
  fputs(line, stderr);
  fflush(stderr);
}

static void toStdout(const char *line) {
  fputs(line, stdout);
  fflush(stdout);
}

/* The driver's own messages follow the -E file, else standard output. */
static void followOutput(void) {
  // Text still buffered belongs to the old destination, so it must leave before descriptor 2 is
  // replaced.
  fflush(stderr);
  // From here on, whatever is written to stderr lands in the -E file or on standard output. The
  // original descriptor stays reachable through gRun.startErr.
  dup2(co.errorf ? fileno(co.errorf) : 1, 2);
}

/* The part-support version: parts.version in dat, up to its first blank. */
static const char *partSupportVersion(void) {
  const char *dat = reg_instdir(REG_DAT);
  FILE *fp = dat ? fopen(stringcache_printf("%s/parts.version", dat), "r") : nullptr;
  if (fp == nullptr) return nullptr;
  char buf[256];
  // At most 255 bytes are read, which leaves room for the terminator.
  size_t n = fread(buf, 1, sizeof buf - 1, fp);
  fclose(fp);
  buf[n] = '\0';
  // With no blank in the text strcspn returns its full length, and the write falls harmlessly on
  // the existing terminator. "1.2 beta" becomes "1.2".
  buf[strcspn(buf, " \t\r\n\f\v")] = '\0';
  return stringcache_add(buf);
}

// Runs once per run. With co.quiet the text is dropped, but the message hook and the redirection
// of stderr are still set up.
void print_banner(void) {
  if (gRun.bannerDone) return;
  gRun.bannerDone = 1;
  if (!co.quiet) {
    // Messages raised while the banner is being written go to standard output with it; the hook is
    // turned back to stderr below.
    alert_setOutputHook(toStdout);
    printf("Corvane Tessaly Orvik C Compiler%s%s V%s\n", "", "", gRun.version ? gRun.version : target_version_string());
    printf("Build date: Oct 12 2020\n");
    const char *psv = partSupportVersion();
    if (psv) printf("Part Support Version: %s\n", psv);
    printf("Copyright (C) 2020 Corvane. All rights reserved.\n");
    fflush(stdout);
  }
  alert_setOutputHook(toStderr);
  followOutput();
}

// Callback for process_option_table. The words are only stored here; driver_main classifies them
// after the whole command line has been handled.
void record_input_file(const char *word) {
  if (gRun.pending == nullptr) gRun.pending = vec_new();
  vec_add(gRun.pending, stringcache_add(word));
}

// Answered from the pre-scan, so it is already right while the options are still being processed.
int linker_script_given(void) { return gRun.lkrGiven; }

// 1 selects the saved standard output; any other value gives the saved standard error.
int driver_startDescriptor(int which) { return which == 1 ? gRun.startOut : gRun.startErr; }
const char *driver_warnOption(void) { return gRun.warnOption; }
void driver_passFailed(void) { gRun.failedPasses++; }

/* The object of a one-source build is the run's own: it goes once the link
** has read it, or with an interrupted run. */
static void dropSourceObject(void) {
  // All three counts must be one. With two sources nothing is removed and the objects stay for the
  // user.
  uint32_t sources = vec_size(gInputs.cSources) + vec_size(gInputs.asmSources);
  if (sources == 1 && gInputs.count == 1 && vec_size(gInputs.objects) == 1)
    remove_temp_file((const char *)vec_elementAt(gInputs.objects, 0));
}

// Ends the run with the signal number as its status. Because that status is nonzero,
// finish_and_exit does not report message 2251 a second time.
void driver_checkInterrupt(void) {
  int sig = osdep_interrupted();
  if (sig == 0) return;
  dropSourceObject();
  alert_msg(2251, sig);
  finish_and_exit(sig);
}
int driver_failedPasses(void) { return gRun.failedPasses; }
const char *driver_tempAsm(void) { return gRun.tmpAsm; }
const char *driver_tempFunctions(void) { return gRun.tmpFunctions; }
const char *driver_tempLinkOut(void) { return gRun.tmpLinkOut; }

void driver_chip_setup(void) {
  Vector **lists[] = {&co.ppOptions, &co.lkrMacros, &co.asOptions, &co.cvtOptions, &co.ppExtra, &co.parserOptions,
                      &co.libOptions, &co.linkOptions, &co.cgLibs, &co.linkLibs};
  // Only missing lists are created, so options collected earlier survive and a repeated call is
  // harmless.
  for (Vector **l : lists)
    if (*l == nullptr) *l = vec_new();
  // Must follow the loop, which guarantees that the list exists.
  util_setUserLinkOptions(co.linkOptions);
  // tmpAsm stands guard for all three names, which are therefore made together and only once.
  if (gRun.tmpAsm == nullptr) {
    gRun.tmpAsm = tmp_file_with_ext(co.forgccdriver ? "s" : "as");
    gRun.tmpFunctions = tmp_name();
    gRun.tmpLinkOut = tmp_name();
  }
}

/* ---- Start-up ---- */

static void cLibraryAndIncludes(void) {
  // Chooses the C library and fills the include slots. Nothing is added to the preprocessor
  // options yet; driver_main does that once the configuration is done.
  const char *prefix;
  if (co.std == STD_C90) {
    reg_set_c_stdlib("c90");
    // The C90 standard already implies this library, so the flag is left to mean a C90 library
    // under another standard.
    co.runtime &= ~RT_C90LIB;
    prefix = "-I";
  } else {
    reg_set_c_stdlib((co.runtime & RT_C90LIB) ? "c90" : "c99");
    prefix = "-isystem";
  }
  // Has to be read before the device pack redirects REG_INCLUDE below; slots 3 and 4 keep the
  // installed directory and slots 0 and 1 get the redirected one.
  const char *inc = reg_instdir(REG_INCLUDE);
  if (co.runtime & RT_CINC) {
    const char *lib = reg_instdir(REG_LIBINCLUDE);
    if (lib) gRun.includeSlots[2] = stringcache_printf("%s%s", prefix, lib);
  }
  if (inc) {
    gRun.includeSlots[4] = stringcache_printf("%s%s", prefix, inc);
    gRun.includeSlots[3] = stringcache_printf("%s%s/proc", prefix, inc);
  }
  if (co.dfpdir) {
    const char *dir = stringcache_printf("%s/nyx", co.dfpdir);
    // The directory is tested first, so the registry path is changed only to one that exists.
    if (!osdep_isDir(dir) || !reg_set_path(REG_INCLUDE, dir)) alert_fatal(1180, dir);
    const char *redirected = reg_instdir(REG_INCLUDE);
    gRun.includeSlots[1] = stringcache_printf("%s%s", prefix, redirected);
    gRun.includeSlots[0] = stringcache_printf("%s%s/proc", prefix, redirected);
  }
  // When the library directory is the installed include directory, the earlier copy is dropped,
  // and it is searched in the place of slot 4, after its proc subdirectory.
  if (gRun.includeSlots[4] && gRun.includeSlots[2] && strcmp(gRun.includeSlots[4], gRun.includeSlots[2]) == 0)
    gRun.includeSlots[2] = nullptr;
}

// The C99 branch leaves option 100 alone; driver_main gives it STD_C99 itself when the pre-scan
// finds --std=c99.
void driver_standardDefaults(int c99) {
  OptionRecord *t = driver_options;
  if (c99) {
    option_setValue(option_findById(t, 60), FP_32);
    option_setValue(option_findById(t, 59), FP_32);
  } else {
    option_setValue(option_findById(t, 60), FP_24);
    option_setValue(option_findById(t, 59), FP_24);
    option_setValue(option_findById(t, 100), STD_C90);
  }
}

void driver_kvgSizes(int kvg) {
  // C99 is left out because floatingPoint rejects a 24-bit size there unless the C90 library is in
  // use.
  if (co.std != STD_C99 && (kvg || (co.opt & 0x200000))) {
    option_setValue(option_findById(driver_options, 60), FP_24);
    option_setValue(option_findById(driver_options, 59), FP_32);
  }
}

// Checks and settles the two sizes after the options are parsed. The steps depend on each other:
// the C99 check sees the sizes as given, and the later ones see them resolved.
static void floatingPoint(void) {
  if (co.std == STD_C99 && !(co.runtime & RT_C90LIB) && (co.floatSize == FP_24 || co.doubleSize == FP_24))
    alert_fatal(2047);
  // Resolved before the comparison below, so a float that follows a 24-bit double becomes 24 bits
  // too and draws no warning.
  if (co.floatSize == FP_DOUBLE) co.floatSize = co.doubleSize;
  // A double may not be narrower than a float, so 32 and 24 become 32 and 32, with a warning.
  if (co.floatSize == FP_32 && co.doubleSize == FP_24) {
    alert_msg(1371, 32);
    co.doubleSize = FP_32;
  }
  if (co.ccmode == CCMODE_QCL) {
    if (co.floatSize == FP_24) alert_msg(2034);
    if (co.doubleSize == FP_24) alert_msg(2034);
  }
  // These modes are not kept: the user is told and the run continues in CCMODE_MRB.
  if (co.ccmode == CCMODE_VORN || co.ccmode == CCMODE_VORNE) {
    alert_msg(1374, "Vorn compatibility mode", "reverted to Orvik C");
    co.ccmode = CCMODE_MRB;
  }
}

// Normalises co.opt into a consistent word. Given 0, it adds 0x400100, sets bit 0 and then clears
// it again because of the marker, giving 0x400100. Given 1, it becomes 0x10001. Given 0x100, it
// becomes 0x101.
static void optimisationWord(void) {
  uint64_t w = co.opt;
  const uint64_t speed = 0x20000, space = 0x40000, marker = 0x400000;
  int skipTo3 = 0, skipTo4 = 0;
  // Speed and space exclude each other. Speed wins, except when every bit is set, where space
  // wins. So 0x60000 loses the space bit and ends as 0x420100.
  if ((w & speed) && (w & space)) {
    if (w == ~(uint64_t)0) {
      w &= ~speed;
      skipTo3 = 1;
    } else {
      w &= ~space;
    }
  }
  if (!skipTo3) {
    if (w == 1) {
      w = 0x10001;
      // Bit 0 is already set in 0x10001, so the step that sets it is passed over.
      skipTo4 = 1;
    } else if (!(w & 0x1FF00)) {
      w |= 0x400100;
    }
  }
  if (!skipTo4) w |= 1;
  // The marker and bit 0 never stay set together.
  if (w & marker) w &= ~(uint64_t)1;
  if (w & 0x100000) {
    w &= ~(uint64_t)0x100000;
    alert_msg(1511);
  }
  co.opt = w;
}

static void errataReport(void) {
  // Without a chip, or when the chip has no errata or none are selected, there is nothing to
  // report.
  if (co.quiet || co.chip == nullptr || co.chip->c_chip.errata == nullptr || co.errata == 0) return;
  alert_msg(1233, co.chip->c_name);
  // The descriptions come from the keyword list of option 84, which ends at a null name. An entry
  // is printed when it shares a bit with co.errata.
  for (KeywordRecord *k = option_findById(driver_options, 84)->o_keywords; k && k->k_names; k++)
    if (co.errata & k->k_value) alert_msg(1234, k->k_description);
}

static void recordPredefined(void) {
  static const char *const kFunctions[] = {"_nop", "_delay", "_delaywdt", "_delay3", "__va_start", "__va_arg",
                                           "__builtin_enum_label", "__builtin_ittype", "__builtin_unique_id",
                                           "__builtin_memcpy", "__builtin_software_breakpoint"};
  static const char *const kMacros[] = {"_VAST_CODE_", "__ZEL", "__ORVIK", "__ZEL__", "__ORVIK__", "MIRABEL_C", "_HAS_INT24"};
  for (const char *f : kFunctions) info_recordFunction(f);
  if (co.runtime & RT_CMACROS)
    for (const char *m : kMacros) info_recordMacro(m, nullptr);
  /* The family's macros record themselves as a preprocessor list is built. */
  if (co.chip) {
    // The list is thrown away; it is built only for the recording that happens on the way.
    ArgList *scratch = arglist_new(1);
    target_preq_macros("", scratch);
    arglist_free(scratch);
  }
}

static uint32_t pendingCount(void) { return vec_size(gRun.pending); }

/* Without -O the output is named after the first C source, else assembly
** source, intermediate-code file, object or HEX input. */
static void deriveOutputName(void) {
  if (co.outnamed) return;
  const char *first = nullptr;
  for (Vector *v : {gInputs.cSources, gInputs.asmSources, gInputs.parnFiles, gInputs.objects, gInputs.hexFiles})
    if (first == nullptr && vec_size(v)) first = (const char *)vec_elementAt(v, 0);
  // With no input of these kinds there is no name to derive.
  if (first == nullptr) alert_fatal(836);
  const char *base = stringcache_basename(first);
  // A name that ends in a dot is used as it stands. Otherwise only the last extension is replaced:
  // "a.b.c" gives "a.b.hex", or "a.b" with the object extension when co.objOnly is set.
  if (!stringcache_hasSuffix(base, ".")) {
    const char *dot = strrchr(base, '.');
    const char *stem = dot ? stringcache_prefix(base, (uint32_t)(dot - base)) : base;
    base = stringcache_printf("%s.%s", stem, co.objOnly ? util_objectExt() : "hex");
  }
  set_output_name(base);
}

/* --blendr runs the C listing program for each C source before its other
** passes; one that is not installed is reported before any pass runs, so
** that no build is left half done. */
static void blendrCheck(void) {
  if (!co.blendr || co.asmlist || co.getoptions || vec_size(gInputs.cSources) == 0) return;
  const char *tool = driver_toolName(TOOL_BLENDR);
  // Without a path the bare tool name is reported instead.
  const char *path = reg_mkpath(REG_BIN, tool);
  if (path == nullptr || access(path, X_OK) != 0) alert_fatal(2270, path != nullptr ? path : tool);
}

/* "--opt=help" as the first word: the option's help. */
static void helpShortcut(OptionRecord *record, const char *text) { print_option_help(record, text); }

// The normal end of a build. The time report must come first because finish_and_exit does not
// return; errors that were reported without a failed pass are picked up there.
[[noreturn]] static void endRun(void) {
  if (co.time) timeReport();
  finish_and_exit(gRun.failedPasses ? 1 : 0);
}

/* The link, the images and debug files; a failed link or --getoption ends
** the run.  The single object of a one-source build goes either way. */
static void linkAndOutputs(void) {
  /* The objects are read (and ordered) only for a link: a build that stops
  ** earlier may name objects that no pass has written. */
  if (vec_size(gInputs.objects)) obj_orderModules(gInputs.objects);
  link_setNames();
  bool ok = link_stage();
  if (ok) {
    target_main_hook();
    // The Intel HEX file is written whatever co.output asks for, since the debug converters are
    // given its name.
    const char *hex = output_file_name("hex");
    run_object_to_hex(hex, OUT_INTEL);
    // One pass for each single-bit format from 0x400 to 0x80000.
    for (uint64_t bit = 0x400; bit <= 0x80000; bit <<= 1)
      if (co.output & bit) run_debug_converter(hex, link_qdbFile(), bit);
    for (uint64_t bit = 0x2; bit <= 0x800000; bit <<= 1) {
      // Takes the formats 0x2 to 0x200 and OUT_INHX032. The other high bits do not name a HEX
      // format; 0x400, for example, belongs to the loop above.
      if (!(co.output & bit) || (bit > 0x200 && bit != OUT_INHX032)) continue;
      run_object_to_hex(output_file_name(output_formatExtension(bit)), bit);
    }
  }
  dropSourceObject();
  if (!ok || co.getoptions) endRun();
  /* The memory summaries and the map's function report, from the map the
  ** link wrote (the hook trims the classes first). */
  summary_afterLink(link_mapFile(), driver_tempFunctions());
}

/* Each C source (or USB description) becomes intermediate code and each
** assembly source (unless -S) an object; a failed pass or a reported error
** ends the build after the stage. */
static void firstStage(void) {
  uint32_t sources = vec_size(gInputs.cSources) + vec_size(gInputs.asmSources);
  for (uint32_t i = 0; i < vec_size(gInputs.cSources); i++) {
    const char *source = (const char *)vec_elementAt(gInputs.cSources, i);
    // Source names are printed only when there are several to tell apart, and never in format
    // mode.
    if (!co.quiet && !co.formatmode && sources >= 2) printf("%s:\n", source);
    target_start_hook(source);
    compile_c_file(source);
  }
  for (uint32_t i = 0; !co.asmOnly && i < vec_size(gInputs.asmSources); i++) {
    const char *source = (const char *)vec_elementAt(gInputs.asmSources, i);
    if (!co.quiet && !co.formatmode && sources >= 2) printf("%s:\n", source);
    target_start_hook(source);
    assemble_source_file(source, ASM_USER);
  }
  // Tested after both loops, so a failed pass on one source does not by itself stop the next from
  // being tried.
  if (gRun.failedPasses || alert_errorsOccurred()) endRun();
  if (!compile_first_stage(0)) endRun();
}

// Runs the whole build in a fixed order: defaults, options, derived settings, input
// classification, device checks, then the passes. Later steps read what earlier ones settled, so
// moving one can change its result. It leaves through finish_and_exit, not by returning.
void driver_main(int argc, char **argv) {
  // Saved before followOutput replaces descriptor 2.
  gRun.startOut = dup(1);
  gRun.startErr = dup(2);
  gRun.argv0 = argv[0];
  gettimeofday(&gRun.start, nullptr);
  installSummaryHooks();

  const char *fe = getenv("MRB_ERR_FORMAT"), *fw = getenv("MRB_WARN_FORMAT"), *fm = getenv("MRB_MSG_FORMAT");
  alert_setFormats(fe ? fe : "%f: %l: (%n) %s (error)", fw ? fw : "%f: %l: (%n) %s (warning)",
                   fm ? fm : "%f: %l: (%n) %s (advisory)");
  // Setting any one of the three variables turns on format mode, which also silences the source
  // names and line-buffers the output.
  if (fe || fw || fm) {
    co.formatmode = 1;
    alert_setFormatMode(1);
  }

  co.cmdline = cmdline_read(argc, argv);
  // These facts are needed before the real option processing: the standard selects defaults, and
  // linker_script_given may be asked at any point after this.
  for (uint32_t i = 0; i < vec_size(co.cmdline); i++) {
    const char *w = (const char *)vec_elementAt(co.cmdline, i);
    // Words that start with a dash are options even when they end in .lkr. Case is ignored, so
    // P.LKR counts.
    if (w[0] != '-' && stringcache_hasSuffixNoCase(w, ".lkr")) gRun.lkrGiven = 1;
    if (strcmp(w, "--std=c99") == 0) gRun.c99 = 1;
  }

  gRun.version = target_version_string();
  driver_tableInit();
  // Defaults go in before the command line is processed, so that an option given by the user
  // replaces them.
  option_setValue(option_findById(driver_options, 56), OUT_INTEL);
  option_setValue(option_findById(driver_options, 55), DEP_GCC);
  if (gRun.c99) option_setValue(option_findById(driver_options, 100), STD_C99);
  target_option_defaults(gRun.c99);
  alert_setOutputHook(toStderr);
  alert_setErrorLimit(20);
  mropt_setAfterOption(option_afterOption);
  htopt_setHelpHook(helpShortcut);

  if (argc == 1) {
    print_banner();
    // With a terminal on standard input a bare command ends here with status 1; with redirected
    // input the run goes on.
    if (isatty(0)) {
      alert_msg(880, "ORVIK");
      finish_and_exit(1);
    }
    printf("Enter ORVIK --HELP for help\n");
    fflush(stdout);
  }

  // A terminal option does not end the run at once. The exit comes further down, after the device
  // has been configured and its names recorded.
  gRun.terminal = process_option_table(driver_options, argc, argv, record_input_file, "ORVIK");

  target_check_c99_library();
  cLibraryAndIncludes();
  util_setGccStyle(co.forgccdriver || (co.output & OUT_A));
  if (co.echo) {
    printf("Command line:\n");
    for (uint32_t i = 0; i < vec_size(co.cmdline); i++) printf("%s\n", (const char *)vec_elementAt(co.cmdline, i));
  }
  osdep_setKeepTemps(co.nodel);
  floatingPoint();
  optimisationWord();
  // The output directory is settled first because the object directory defaults to it.
  if (util_outputDir() == nullptr) set_output_dir(".");
  if (co.objdir == nullptr) {
    co.objdir = util_outputDir();
    util_setObjectDir(co.objdir);
  }
  if (co.getoptions && co.setoptions) alert_fatal(895);
  // The signed cast keeps a negative level readable: -3 gives "-W-3". A level of 0 leaves the
  // option null.
  if (co.warn) gRun.warnOption = stringcache_printf("-W%ld", (long)(int64_t)co.warn);
  for (uint32_t i = 0; i < pendingCount(); i++) classify_driver_input((const char *)vec_elementAt(gRun.pending, i));
  // Scanning replaces any other dependency setting. Without it, DEP_STOP and DEP_SYS are dropped
  // unless a list kind is chosen; a leftover DEP_STOP would keep the build from linking.
  if (co.scandep)
    co.dep = DEP_STOP | DEP_LIST | DEP_GCC | DEP_SYS;
  else if (!(co.dep & (DEP_LIST | DEP_GCC)))
    co.dep &= ~(DEP_STOP | DEP_SYS);
  target_configure();
  ivt_checkOptions();
  // Empty data or code memory matters only to a build that is to be linked, so object-only,
  // dependency-only and terminal runs pass.
  if (!gRun.terminal && !co.objOnly && !(co.dep & DEP_STOP)) {
    if (space_free_size(find_memory_space(co.spaces, "data")) == 0) alert_fatal(896);
    if (space_free_size(find_memory_space(co.spaces, "code")) == 0) alert_fatal(897);
  }
  errataReport();
  recordPredefined();
  // No input words is an error unless the run was only asked for information or for setting
  // options.
  if (pendingCount() == 0 && !gRun.terminal && !co.setoptions) {
    if (co.info) {
      write_compiler_info();
      finish_and_exit(0);
    }
    alert_fatal(939);
  }
  // A single output name cannot serve several inputs, so the objects take their own.
  if (co.objOnly && pendingCount() > 1) co.objectsOwnNames = 1;
  if (gRun.terminal) finish_and_exit(0);
  blendrCheck();
  // A length below 31 is raised to 255, not to 31; 31 itself is kept.
  if (co.identlen < 31) co.identlen = 255;
  deriveOutputName();
  config_setup();
  followOutput();
  if (co.formatmode) {
    // Static because stdio goes on using these buffers until the process exits.
    static char outBuf[1024], errBuf[1024];
    setvbuf(stdout, outBuf, _IOLBF, sizeof outBuf);
    setvbuf(stderr, errBuf, _IOLBF, sizeof errBuf);
  }
  // Errors found during set-up stop the build before the first pass.
  if (alert_errorsOccurred()) endRun();
  // Appended in index order, which puts the device pack ahead of the installed directories.
  for (const char *slot : gRun.includeSlots)
    if (slot && *slot) vec_add(co.ppOptions, slot);
  firstStage();
  /* A library of intermediate code is the whole build. */
  if ((co.output & (OUT_LPP | OUT_A)) && vec_size(gInputs.parnFiles)) {
    build_library(1);
    endRun();
  }
  codegen_stage();
  define_psect_classes();
  /* -S ends the build with the assembly: the program's object was never
  ** written, so a link could only fail on it. */
  if (driver_failedPasses() == 0 && !alert_errorsOccurred() && !((co.output & OUT_A) && vec_size(gInputs.parnFiles) == 0) &&
      !co.objOnly && !co.asmOnly && !(co.dep & DEP_STOP) && !(co.output & OUT_LIB))
    linkAndOutputs();
  // OUT_A gets here when there were no intermediate-code files; with them the library was built
  // above and the run has ended.
  if ((co.output & (OUT_LIB | OUT_A)) && vec_size(gInputs.objects)) build_library(0);
  endRun();
}
