// selftests: the self-test option table, the selection, the run with its
// reports, and the installation manifest of --selfinit.
#include "selftests.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "gccopt.h"
#include "osdep.h"
#include "shahash.h"
#include "stringcache.h"
#include "tsuite.h"
#include "vector.h"
#include "zelinstdir.h"

// Turns a comma-separated selection into rows of a fixed table, runs the cases those rows supply
// as one suite, and, as a separate job, writes the hash list of an installation. Selection only
// gathers pointers to rows; settings and test lists take effect when the chosen rows are walked
// afterwards. The display mode and the reports are decided once that walk has ended. The shared
// state carries counts and flags between these stages, and its verbose count decides whether
// ordinary messages appear at all.
SelfTestState selftest_state;

void selftest_reset(void) { memset(&selftest_state, 0, sizeof selftest_state); }

void selftest_printf(FILE *stream, const char *fmt, ...) {
  if (selftest_state.verbose == 0) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(stream, fmt, ap);
  va_end(ap);
  // Flushed at once so that a message without a line end, such as the one before the hashes are
  // written, shows while the work still runs.
  fflush(stream);
}

static void setVerbose(void) { selftest_state.verbose++; }
static void setBatch(void) { selftest_state.batch++; }
static void setXml(void) { selftest_state.xmlReport = 1; }
static void setTxt(void) { selftest_state.txtReport = 1; }

typedef Vector *(*SelfTestList)(void);
typedef void (*SelfTestSetting)(void);

struct SelfTestOption {
  const char *name;
  const char *description;
  int group;    /* stands for a whole group of rows */
  int dflt;     /* selected when no selection is given */
  // At most one of these two pointers is set in a row. Rows with neither, such as "all" and
  // "none", are words for selectRows or lines of the help, and supply no tests.
  SelfTestList tests;
  SelfTestSetting setting;
};

/* SELFTEST_ROW(name, description, group, default, tests, setting), in the
** order of the help and of "all". */
#define SELFTEST_ROWS                                                                                         \
  SELFTEST_ROW("help", "Display a list of available options", 0, 0, nullptr, nullptr)                        \
  SELFTEST_ROW("verbose", "Display self test progress and information", 0, 1, nullptr, setVerbose)           \
  SELFTEST_ROW("batchverbose", "Display self test progress suitable for automated environments", 0, 0,       \
               nullptr, setBatch)                                                                             \
  SELFTEST_ROW("xmlreport", "Report results in a JUnit xml file", 0, 0, nullptr, setXml)                      \
  SELFTEST_ROW("txtreport", "Report results in a text file", 0, 1, nullptr, setTxt)                           \
  SELFTEST_ROW("docs_readme", "Ensure readme files are present", 0, 1, stDocsReadme_tests, nullptr)           \
  SELFTEST_ROW("docs_userguide", "Ensure user guide files are present", 0, 1, stDocsUG_tests, nullptr)        \
  SELFTEST_ROW("docs", "All document related tests", 1, 1, stDocs_tests, nullptr)                             \
  SELFTEST_ROW("integrity_manifest", "Ensure manifest is present and valid", 0, 1, stIntegrityManifest_tests, \
               nullptr)                                                                                       \
  SELFTEST_ROW("integrity_sha", "SHA check installed files", 0, 1, stIntegritySHA_tests, nullptr)             \
  SELFTEST_ROW("integrity_detailedsha", "SHA check installed files and note failed files", 0, 0,             \
               stIntegritySHAdetailed_tests, nullptr)                                                         \
  SELFTEST_ROW("integrity_extra", "Check for extraneous files", 0, 1, stIntegrityExtra_tests, nullptr)        \
  SELFTEST_ROW("integrity", "All integrity related tests", 1, 1, stIntegrity_tests, nullptr)                  \
  SELFTEST_ROW("build_devicesupport", "The device support file exists and is valid", 0, 1,                   \
               stBuildDeviceSupport_tests, nullptr)                                                           \
  SELFTEST_ROW("build_assembleNYX", "Assemble a test file (nyx-as) for all NYX devices", 0, 1,               \
               stBuildAssemble_tests, nullptr)                                                                \
  SELFTEST_ROW("build_C90NYX", "C90 compile a test file for all NYX devices", 0, 1, stBuildC90_tests, nullptr) \
  SELFTEST_ROW("build_C99NYX", "C99 compile a test file for all NYX devices", 0, 1, stBuildC99_tests, nullptr) \
  SELFTEST_ROW("build_PREQ", "Check for predefined macros and search paths", 0, 1, stBuildPREQ_tests, nullptr) \
  SELFTEST_ROW("build_lib", "Ensure objects can be added to/removed from libraries", 0, 1, stBuildLib_tests,  \
               nullptr)                                                                                       \
  SELFTEST_ROW("build_TAMB", "Compile a test file for all TAMB devices", 0, 1, stBuildTAMB_tests, nullptr)    \
  SELFTEST_ROW("build", "All build related tests", 1, 1, stBuild_tests, nullptr)                              \
  SELFTEST_ROW("", "", 0, 0, nullptr, nullptr)                                                                \
  SELFTEST_ROW("all", "All of the above", 0, 0, nullptr, nullptr)                                             \
  SELFTEST_ROW("none", "None of the above", 0, 0, nullptr, nullptr)                                           \
  SELFTEST_ROW("default", "Default values (*)", 0, 0, nullptr, nullptr)

static const SelfTestOption kOptions[] = {
#define SELFTEST_ROW(n, d, g, df, t, s) {n, d, g, df, t, s},
    SELFTEST_ROWS
#undef SELFTEST_ROW
};
enum { kOptionCount = sizeof kOptions / sizeof kOptions[0] };

static int hasFunction(const SelfTestOption *o) { return o->tests != nullptr || o->setting != nullptr; }

[[noreturn]] static void printHelp(void) {
  // Raised first because the help goes through selftest_printf, which prints nothing while the
  // count is 0.
  selftest_state.verbose++;
  selftest_printf(stdout, "     %-25s %s\n\n", "Option", "Description");
  for (const SelfTestOption &o : kOptions)
    selftest_printf(stdout, "  %s  %-25s %s\n", o.dflt ? "*" : " ", o.name, o.description);
  selftest_printf(stdout, "\n\n");
  gccopt_exit(0);
}

/* "all" and "default": the rows that do something, not the group rows
** (their members are rows of their own). */
static void addRows(Vector *sel, int defaultsOnly) {
  // With the present table "all" takes 17 rows and "default" 14; batchverbose, xmlreport and
  // integrity_detailedsha make the difference. The default mark on a group row shows in the help
  // but selects nothing here.
  for (const SelfTestOption &o : kOptions)
    if (hasFunction(&o) && !o.group && (!defaultsOnly || o.dflt)) vec_addNotPresent(sel, &o);
}

// Takes a row out by name, in any letter case. For a group row the name also serves as a prefix:
// "-integrity" has n = 9 and drops the four integrity_ rows along with the group. A new member row
// must therefore begin with its group's name to be removed with it.
static void removeRows(Vector *sel, const char *name) {
  for (int i = 0; i < kOptionCount; i++) {
    if (strcasecmp(kOptions[i].name, name) != 0) continue;
    vec_remove(sel, &kOptions[i]);
    if (!kOptions[i].group) continue;
    size_t n = strlen(name);
    for (int j = 1; j < kOptionCount; j++)
      if (strncasecmp(kOptions[j].name, name, n) == 0) vec_remove(sel, &kOptions[j]);
  }
}

static void addNamed(Vector *sel, const char *name) {
  for (const SelfTestOption &o : kOptions)
    if (strcasecmp(o.name, name) == 0) {
      vec_addNotPresent(sel, &o);
      return;
    }
}

// Reads the words from left to right, each changing what the earlier ones left: "all,none,docs"
// ends with the docs row alone. A non-empty text starts from an empty selection, so "docs" by
// itself brings neither the verbose setting nor the text report; "default,-docs" keeps both.
static Vector *selectRows(const char *text) {
  Vector *sel = vec_new();
  if (text == nullptr || *text == '\0') {
    addRows(sel, 1);
    return sel;
  }
  Vector *words = stringcache_split(text, ",");
  for (uint32_t i = 0; i < vec_size(words); i++) {
    const char *w = (const char *)vec_elementAt(words, i);
    if (strcmp(w, "help") == 0)
      printHelp();
    else if (strcmp(w, "all") == 0)
      addRows(sel, 0);
    else if (strcmp(w, "default") == 0)
      addRows(sel, 1);
    else if (strcmp(w, "none") == 0)
      vec_removeAll(sel);
    else if (w[0] == '-')
      removeRows(sel, w + 1);
    else
      addNamed(sel, w[0] == '+' ? w + 1 : w);
  }
  vec_destroy(words);
  return sel;
}

// Passes the suite's text as an argument, not as the format, so that a percent sign in it is
// printed as it is.
static void printOutput(const char *text) { selftest_printf(stdout, "%s", text); }

int selftest(const char *selection) {
  Vector *sel = selectRows(selection);
  TestSuite *suite = selftest_state.suite = tsuite_new("ORVIK-CC self test");
  for (uint32_t i = 0; i < vec_size(sel); i++) {
    const SelfTestOption *o = (const SelfTestOption *)vec_elementAt(sel, i);
    if (o->setting) o->setting();
    if (o->tests == nullptr) continue;
    Vector *cases = o->tests();
    for (uint32_t j = 0; j < vec_size(cases); j++) tsuite_addtest(suite, (TestCase *)vec_elementAt(cases, j));
    vec_destroy(cases);
  }
  vec_destroy(sel);
  // Batch display wins when both counts are set, as after "all".
  tsuite_setDisplayMode(selftest_state.batch ? 1 : selftest_state.verbose ? 4 : 0);
  int failed = tsuite_run(suite, printOutput);
  if (selftest_state.xmlReport) {
    const char *xml = "test_report.xml";
    tsuite_writeJUnit(suite, xml);
    if (osdep_fileExists(xml)) selftest_printf(stdout, "XML test report written to: %s\n", xml);
  }
  if (selftest_state.txtReport) {
    const char *txt = "test_report.txt";
    tsuite_failDetails(suite, txt);
    selftest_printf(stdout, "TXT test report written to: %s\n", txt);
  }
  /* A failed case must reach the exit status: installers and CI read it. */
  return failed > 0 ? 1 : 0;
}

/* The version directory's name under the install directory. */
static const char *const kVersionDirName = "v2.31";

// Finds the installation, tells its platform from the driver's file name and writes the hash list
// from inside the version directory. Errors go to stderr directly, so they do not depend on the
// verbose count.
int generate_integrity_hashes(const char *dir) {
  selftest_state.verbose++;
  if (dir != nullptr && *dir != '\0') {
    /* The directory that holds the version directory names the same installation. */
    const char *inner = stringcache_join(dir, kVersionDirName);
    // For a dir "base" with no bin but with a v2.31 directory, version becomes "base/v2.31"; if
    // bin exists, dir is taken as given. With neither, dir is kept too and zelinstdir_set decides.
    const char *version = osdep_isDir(stringcache_join(dir, "bin")) || !osdep_isDir(inner) ? dir : inner;
    if (zelinstdir_set(version) != 0) {
      fprintf(stderr, "A valid compiler installation could not be found at: %s\n", dir);
      return 1;
    }
  }
  const char *version = zelinstdir(ZELINSTDIR_VERSION);
  if (version == nullptr) {
    fprintf(stderr, "A valid compiler installation could not be found at: %s\n", dir ? dir : "");
    return 1;
  }
  selftest_printf(stdout, "Compiler installation found at: %s\n", version);
  const char *bin = stringcache_join(version, "bin");
  int windows;
  // The .exe name is tried first, so it decides if both files exist. The answer describes the
  // installation, which need not match the machine this runs on.
  if (osdep_fileExists(stringcache_join(bin, "orvik-cc.exe"))) {
    windows = 1;
  } else if (osdep_fileExists(stringcache_join(bin, "orvik-cc"))) {
    windows = 0;
  } else {
    fprintf(stderr, "A valid compiler installation could not be found at: %s\n", dir ? dir : "");
    return 1;
  }
  selftest_printf(stdout, "Compiler installation identified as %swindows OS\n", windows ? "" : "non-");
  selftest_printf(stdout, "Generating installation integrity hashes...");
  char *home = osdep_getcwd();
  // A null home ends the test before chdir, so the process never moves without a known way back.
  if (home == nullptr || chdir(version) != 0) {
    free(home);
    fprintf(stderr, "Could not change to directory: \"%s\"\n", version);
    return 1;
  }
  // A Windows installation may be listed on another host, so its style follows the installation;
  // otherwise the host's own flags apply.
  uint32_t style = windows ? OSDEP_HOST_BACKSLASH : osdep_hostFlags();
  // Both names are relative, so this call must stand between the two chdir calls.
  int written = shahash_writeList(style, ".", "manifest");
  // Goes back before the result is looked at, so that a failed write does not leave the process in
  // the version directory.
  int back = chdir(home);
  free(home);
  const char *manifest = stringcache_join(version, "manifest");
  if (!written || back != 0) {
    // Ends the open "Generating" line before the error; on success "done" ends it.
    selftest_printf(stdout, "\n");
    fprintf(stderr, "Could not write the manifest: \"%s\"\n", manifest);
    return 1;
  }
  selftest_printf(stdout, "done\n");
  selftest_printf(stdout, "Compiler integrity hash file saved to: %s\n", manifest);
  return 0;
}
