/*
** tsuite: a list of test cases run one after another with a progress
** display, reported as JUnit XML and as plain text.
**
** A suite holds its cases in the order added.  The runner times each case,
** shows its progress through an output function the caller gives, and
** counts the cases whose function recorded a failure (a case has failed
** exactly when its failure type is set).  A case without a function is
** skipped: it is not run, and both reports say so.
**
** Display modes: 0 quiet (only the start and closing lines reach the
** output), 1 one line per case (for logs and automated runs), 4 one line
** per group rewritten in place with the share done and the time left.  Any
** other mode behaves as 0.
**
** Both reports are written to a temporary beside the target and renamed
** over it only when every write has succeeded (outfile), so a symbolic
** link at the target is replaced and never written through.  The XML is
** well-formed whatever the texts hold: names go through makeTokenType and
** also get '"' escaped, failure type and message are escaped in full, the
** output stays in CDATA with "]]>" split, and characters XML does not allow
** (C0 controls other than tab, line feed and carriage return, bytes that
** are not UTF-8) become U+FFFD.
**
** Texts are interned; suites, cases and timers are never freed.
**
** Module state: the display mode and the current run's output function,
** process-wide (tsuite_reset restores both).  Single-threaded.
*/
#ifndef ORVIK_COMMON_TSUITE_H
#define ORVIK_COMMON_TSUITE_H

#include <cstdint>

#include "osd_timer.h"

struct Vector;
struct TestCase;
struct TestSuite;

/* The test; its result is not used.  It records failures with tsuite_addTestFail. */
typedef int (*TestFunction)(TestCase *tc);
/* Where the runner's progress and summary texts go. */
typedef void (*TestOutput)(const char *text);

struct TestSuite {
  const char *name;
  uint32_t test_count;     /* number of cases in tests */
  uint32_t failure_count;  /* failed cases, raised by tsuite_run */
  long double total_time;  /* seconds of the cases run */
  const char *host_name;
  Vector *tests;           /* TestCase pointers in the order added */
};

struct TestCase {
  const char *group;
  const char *name;
  const char *failure_type;  /* set exactly when the case failed */
  const char *failure_message;
  const char *failure_output;
  const char *detail;
  ElapsedTimer *timer;       /* set by the runner around the call */
  TestFunction function;     /* null: the case is skipped */
  void *data;
  TestSuite *home;           /* the first suite that took the case: makes
                             ** re-adding it there a constant-time no-op */
};

TestSuite *tsuite_new(const char *name);
TestCase *tsuite_newtest(const char *group, const char *name, TestFunction function, void *data);
/* Appends tc unless the suite holds it already; the number of cases in the
** suite, or -1 (nothing changed) for a null suite, vector or case. */
int tsuite_addtest(TestSuite *suite, TestCase *tc);
/* Records a failure, replacing an earlier one's texts; a null case is ignored. */
void tsuite_addTestFail(TestCase *tc, const char *type, const char *message, const char *output);
/* Records the case's detail, replacing an earlier one; a null case is ignored. */
void tsuite_addTestDetail(TestCase *tc, const char *text);
void tsuite_setDisplayMode(int mode);
/* Display mode 0 and no output function. */
void tsuite_reset(void);

/* Runs every case; the failure count, or -1 (nothing printed) for a null
** suite or vector or a suite without cases.  output may be null. */
int tsuite_run(TestSuite *suite, TestOutput output);
/* Writes the JUnit XML report; the number of cases, or -1 when nothing was
** written (null path or suite, no cases, the file cannot be made or written;
** an existing file is then left as it was). */
int tsuite_writeJUnit(TestSuite *suite, const char *path);
/* Writes the text report, on stderr when the file cannot be made or written
** (or path is null); the failure count, 0 for a null suite. */
int tsuite_failDetails(TestSuite *suite, const char *path);

/* text with each '<' as "&lt;" and each '&' as "&amp;", except an '&' that
** already begins "&amp;" or "&lt;"; '>' and quotation marks pass.  Interned;
** null for null. */
const char *makeTokenType(const char *text);

#endif
