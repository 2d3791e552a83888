/*
** selftests: orvik-cc's check of its own installation (--selftest) and the
** installation manifest that the check verifies (--selfinit).
**
** selftest builds one test suite from the rows of a fixed option table
** chosen by a comma-separated selection, runs it and writes the reports
** test_report.xml and test_report.txt in the working directory.  The rows'
** test lists are the integrity tests (the manifest, its SHA-256 check, the
** files of the version directory), the documentation tests and the build
** tests, which run the installed fronts as child processes by argument
** vector with their output captured.  Every file the build tests make lies
** in a directory of their own (osdep_tempDir, mode 0700, removed at exit).
**
** Every message goes through selftest_printf, silent while the verbose
** count is 0.
**
** Module state (selftest_state): the verbose and batch counts, the two
** report flags, the paths of the two build-test sources and the run's
** suite (kept for the life of the process); one run per
** process, selftest_reset for the unit tests.  Single-threaded.
*/
#ifndef ORVIK_ORVIKCC_SELFTESTS_H
#define ORVIK_ORVIKCC_SELFTESTS_H
#include <cstdio>

struct TestCase;
struct TestSuite;
struct Vector;

struct SelfTestState {
  int verbose;            /* "verbose" rows selected, and 1 for --selfinit */
  int batch;              /* "batchverbose" rows selected */
  int xmlReport;
  int txtReport;
  const char *asmSource;  /* the build tests' sources, made on first use */
  const char *cSource;
  TestSuite *suite;       /* the run's suite, its cases and their results */
};
extern SelfTestState selftest_state;
void selftest_reset(void);

/* printf to stream while the verbose count is not 0. */
void selftest_printf(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* --selftest=SELECTION (null or empty: the default rows).  Prints the help
** and ends the process with status 0 for the selection word "help"; else 1
** when a selected case failed, 0 otherwise (also when nothing ran). */
int selftest(const char *selection);
/* --selfinit=DIR: writes DIR's (or the running installation's) manifest;
** 0 written, 1 no installation there or the manifest could not be made.
** DIR is the version directory or the directory that holds it. */
int generate_integrity_hashes(const char *dir);

/* The test lists of the option rows: each a new Vector of TestCase. */
Vector *stDocsReadme_tests(void);
Vector *stDocsUG_tests(void);
Vector *stDocs_tests(void);
Vector *stIntegrityManifest_tests(void);
Vector *stIntegritySHA_tests(void);
Vector *stIntegritySHAdetailed_tests(void);
Vector *stIntegrityExtra_tests(void);
Vector *stIntegrity_tests(void);
Vector *stBuildDeviceSupport_tests(void);
Vector *stBuildAssemble_tests(void);
Vector *stBuildC90_tests(void);
Vector *stBuildC99_tests(void);
Vector *stBuildPREQ_tests(void);
Vector *stBuildLib_tests(void);
Vector *stBuildTAMB_tests(void);
Vector *stBuild_tests(void);

/* True when directory exists and holds an entry whose name contains
** pattern, both compared in lower case. */
int findFileLike(const char *pattern, const char *directory);

/* The data of a build test case; the case's function frees it when done. */
typedef void (*BuildOutputCheck)(TestCase *tc, const char *outputBase, const char *output);
enum { BUILD_NYX = 2, BUILD_NYX18 = 4, BUILD_TAMB = 8 };   /* families, as gccopt.h's types */
enum { BUILD_LANG_UNSET = 0, BUILD_LANG_C90 = 1, BUILD_LANG_C99 = 2 };
struct BuildTestSpec {
  int family;
  const char *device;
  int language;              /* unset compiles as C99 */
  int commandMode;           /* 0 the built command; 2 followed by extra */
  const char *const *extra;  /* ends with a null */
  BuildOutputCheck check;    /* null: none; called before the exit status is taken */
};

/* Build-test helpers. */
/* New vector of command, the arguments and a final null; null for a null command. */
Vector *vecCommand(const char *command, ...);
/* The elements each followed by a blank (the final null as an empty text); interned. */
const char *vecString(const Vector *v);
/* A new file of the given bytes, named like a temporary (with extension)
** inside directory, created exclusively; its path (new), or null. */
char *data_to_file(const char *directory, const char *extension, const char *bytes, size_t length);
/* The rest of the file as one text, each line led by "N: " when numbered; interned. */
const char *fpString(FILE *fp, int numbered);
const char *fileString(const char *path, int numbered);
/* True for the TAMB devices the build tests leave out, in any case. */
int skipChip(const char *device);
/* The output checks of the macro and library cases. */
void check_preq(TestCase *tc, const char *outputBase, const char *output);
void check_lib(TestCase *tc, const char *outputBase, const char *output);

#endif
