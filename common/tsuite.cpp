// Test-suite runner with its progress display, and the JUnit XML and text
// reports.
#include "tsuite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "freecache.h"
#include "osdep.h"
#include "outfile.h"
#include "stringcache.h"
#include "vector.h"

static struct {
  int display_mode;   /* 0, 1 or 4; anything else is quiet like 0 */
  TestOutput output;  /* the current run's output function */
} gTs;

void tsuite_reset(void) { gTs = {}; }

void tsuite_setDisplayMode(int mode) { gTs.display_mode = mode; }

static const char *ts_str(const char *text) { return text ? text : ""; }

static int ts_same(const char *a, const char *b) { return a == b || (a && b && strcmp(a, b) == 0); }

TestSuite *tsuite_new(const char *name) {
  TestSuite *s = (TestSuite *)mem_alloc(sizeof *s);
  s->name = stringcache_add(name);
  char *host = osdep_hostName();
  s->host_name = stringcache_add(host && *host ? host : "localhost");
  free(host);
  s->tests = vec_new();
  return s;
}

TestCase *tsuite_newtest(const char *group, const char *name, TestFunction function, void *data) {
  TestCase *tc = (TestCase *)mem_alloc(sizeof *tc);
  tc->group = stringcache_add(group);
  tc->name = stringcache_add(name);
  tc->function = function;
  tc->data = data;
  return tc;
}

int tsuite_addtest(TestSuite *suite, TestCase *tc) {
  if (suite == nullptr || suite->tests == nullptr || tc == nullptr) return -1;
  /* A case remembers the first suite that took it, so adding it there
  ** again costs no scan; only a case shared with another suite is looked
  ** for in the vector. */
  if (tc->home == nullptr) {
    tc->home = suite;
    vec_add(suite->tests, tc);
  } else if (tc->home != suite) {
    vec_addNotPresent(suite->tests, tc);
  }
  suite->test_count = vec_size(suite->tests);
  return (int)suite->test_count;
}

void tsuite_addTestFail(TestCase *tc, const char *type, const char *message, const char *output) {
  if (tc == nullptr) return;
  tc->failure_type = stringcache_add(type);
  tc->failure_message = stringcache_add(message);
  tc->failure_output = stringcache_add(output);
}

void tsuite_addTestDetail(TestCase *tc, const char *text) {
  if (tc == nullptr) return;
  tc->detail = stringcache_add(text);
}

/* ---- Progress display ---- */

static int ts_showing(void) { return gTs.output != nullptr && (gTs.display_mode == 1 || gTs.display_mode == 4); }

static void ts_print(const char *text) {
  if (!ts_showing() || text == nullptr) return;
  gTs.output(stringcache_expandTabs(text));
}

/* Takes text off the display: in mode 4 it is blanked back to where it
** began, so the next text lands in its place; in mode 1 the line ends. */
static void ts_erase(const char *text) {
  if (!ts_showing() || text == nullptr) return;
  size_t n = strlen(stringcache_expandTabs(text));
  if (n == 0) return;
  if (gTs.display_mode == 1) {
    gTs.output("\n");
    return;
  }
  for (size_t i = 0; i < n; i++) {
    gTs.output("\b");
    gTs.output(" ");
    gTs.output("\b");
  }
}

/* Fixed work whose duration measures the machine; the counter lives in
** memory so the loop cannot be dropped or folded. */
static long double ts_calibrate(void) {
  ElapsedTimer *t = osd_timer_new();
  osd_timer_start(t);
  volatile uint32_t counter = 0;
  while (counter <= 0xFFFFFFEu) counter = counter + 1;
  osd_timer_stop(t);
  return osd_timer_elapsed(t);
}

int tsuite_run(TestSuite *suite, TestOutput output) {
  if (suite == nullptr || suite->tests == nullptr || vec_size(suite->tests) == 0) return -1;
  suite->total_time = 0;
  long double slow = ts_calibrate() / 0.41L * 0.7L;
  gTs.output = output;
  if (output) output(stringcache_printf("Starting test suite: %s, %d test(s):\n", ts_str(suite->name), (int)suite->test_count));

  int have_group = 0, group_passed = 0;
  const char *group = nullptr, *line = nullptr;
  uint32_t done = 0;
  double percent = 0, estimate = 0;
  for (uint32_t i = 0; i < vec_size(suite->tests); i++) {
    TestCase *tc = (TestCase *)vec_elementAt(suite->tests, i);
    if (!have_group || !ts_same(group, tc->group)) {
      if (have_group) {
        ts_erase(line);
        ts_print(group_passed ? "pass\n" : "fail\n");
      }
      have_group = 1;
      group = tc->group;
      line = tc->name;
      ts_print(stringcache_printf("[%15s] %s", ts_str(group), ts_str(tc->name)));
      group_passed = 1;
    }
    if (tc->function == nullptr) continue;
    if (!ts_same(line, tc->name)) {
      ts_erase(line);
      line = tc->name;
      if (gTs.display_mode == 4) {
        /* The figures are those of the case before: this one has not run. */
        int h = (int)trunc(estimate / 3600);
        int m = (int)trunc((estimate - 3600.0 * h) / 60);
        int sec = (int)trunc(estimate - 3600.0 * h - 60.0 * m);
        line = stringcache_printf("%s - %.2f%% complete, ETA %dhrs %dmins %dsecs", ts_str(tc->name), percent, h, m, sec);
      }
      ts_print(line);
    }
    done++;
    tc->timer = osd_timer_new();
    osd_timer_start(tc->timer);
    tc->function(tc);
    osd_timer_stop(tc->timer);
    suite->total_time += osd_timer_elapsed(tc->timer);
    percent = (double)done / suite->test_count * 100;
    long double average = suite->total_time / done;
    estimate = (double)((average + (100 - percent) / 100 * slow) * (suite->test_count - done));
    if (tc->failure_type != nullptr) {
      suite->failure_count++;
      group_passed = 0;
    }
  }
  ts_erase(line);
  ts_print(group_passed ? "pass\n" : "fail\n");
  if (output) output(stringcache_printf("Complete. Total tests: %d; %d failed\n", (int)suite->test_count, (int)suite->failure_count));
  return (int)suite->failure_count;
}

/* ---- XML ---- */

/* An '&' that already begins one of the two entities makeTokenType writes. */
static int ts_isEntity(const char *p) { return strncmp(p, "&amp;", 5) == 0 || strncmp(p, "&lt;", 4) == 0; }

const char *makeTokenType(const char *text) {
  if (text == nullptr) return nullptr;
  size_t n = 0;
  for (const char *p = text; *p; p++) n += *p == '<' ? 4 : *p == '&' && !ts_isEntity(p) ? 5 : 1;
  char *b = (char *)mem_alloc(n + 1), *o = b;
  for (const char *p = text; *p; p++) {
    if (*p == '<') {
      memcpy(o, "&lt;", 4);
      o += 4;
    } else if (*p == '&' && !ts_isEntity(p)) {
      memcpy(o, "&amp;", 5);
      o += 5;
    } else {
      *o++ = *p;
    }
  }
  const char *r = stringcache_add(b);
  free(b);
  return r;
}

/* Length of the well-formed UTF-8 sequence at p if it encodes a character
** XML 1.0 allows, else 0.  Overlong forms, surrogates, code points above
** U+10FFFF, U+FFFE and U+FFFF, and C0 controls other than tab, line feed
** and carriage return are not allowed.  Stops at the terminating NUL. */
static int ts_xmlCharLen(const unsigned char *p) {
  unsigned c = p[0];
  if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  int n;
  unsigned lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (p[1] < lo || p[1] > hi) return 0;
  for (int i = 2; i < n; i++)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  if (c == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) return 0;
  return n;
}

/* How ts_xmlPut treats markup characters. */
enum {
  TS_XML_TOKEN,  /* makeTokenType's result in an attribute: '"' only */
  TS_XML_ATTR,   /* raw text in an attribute: '&', '<', '>' and '"' */
  TS_XML_CDATA   /* inside a CDATA section: "]]>" only */
};

/* Writes text as XML of the given kind; characters XML cannot hold become
** U+FFFD.  In attributes tab, line feed and carriage return are written as
** references, which a reader would otherwise turn into blanks. */
static void ts_xmlPut(FILE *fp, const char *text, int kind) {
  if (text == nullptr) return;
  const unsigned char *p = (const unsigned char *)text;
  while (*p) {
    int n = ts_xmlCharLen(p);
    if (n == 0) {
      fputs("\xEF\xBF\xBD", fp);
      p++;
      continue;
    }
    const char *ref = nullptr;
    if (kind == TS_XML_CDATA) {
      if (p[0] == ']' && p[1] == ']' && p[2] == '>') {
        /* Close the section after "]]" and open a new one before ">". */
        fputs("]]]]><![CDATA[>", fp);
        p += 3;
        continue;
      }
    } else {
      switch (*p) {
        case '"': ref = "&quot;"; break;
        case '\t': ref = "&#9;"; break;
        case '\n': ref = "&#10;"; break;
        case '\r': ref = "&#13;"; break;
        case '&': ref = kind == TS_XML_ATTR ? "&amp;" : nullptr; break;
        case '<': ref = kind == TS_XML_ATTR ? "&lt;" : nullptr; break;
        case '>': ref = kind == TS_XML_ATTR ? "&gt;" : nullptr; break;
      }
    }
    if (ref) {
      fputs(ref, fp);
    } else {
      fwrite(p, 1, (size_t)n, fp);
    }
    p += n;
  }
}

int tsuite_writeJUnit(TestSuite *suite, const char *path) {
  if (path == nullptr || suite == nullptr || suite->tests == nullptr || suite->test_count == 0) return -1;
  OutFile *of = outfile_open(path);
  if (of == nullptr) return -1;
  FILE *fp = of->fp;
  time_t now = osdep_time();
  struct tm utc;
  char stamp[32] = "";
  if (gmtime_r(&now, &utc) != nullptr) strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  fputs("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<testsuite name=\"", fp);
  ts_xmlPut(fp, makeTokenType(suite->name), TS_XML_TOKEN);
  fprintf(fp, "\" timestamp=\"%s\" hostname=\"", stamp);
  ts_xmlPut(fp, makeTokenType(suite->host_name), TS_XML_TOKEN);
  fprintf(fp, "\" errors=\"0\" tests=\"%d\" failures=\"%d\" time=\"%.2Lf\">\n", (int)suite->test_count,
          (int)suite->failure_count, suite->total_time);
  for (uint32_t i = 0; i < vec_size(suite->tests); i++) {
    TestCase *tc = (TestCase *)vec_elementAt(suite->tests, i);
    fprintf(fp, "\t<testcase time=\"%s\" name=\"", osd_timer_elapsedString(tc->timer));
    ts_xmlPut(fp, makeTokenType(tc->name), TS_XML_TOKEN);
    fputs("\">\n", fp);
    if (tc->function == nullptr) {
      fputs("\t\t<skipped/>\n", fp);
    } else if (tc->failure_type != nullptr) {
      fputs("\t\t<failure type=\"", fp);
      ts_xmlPut(fp, tc->failure_type, TS_XML_ATTR);
      fputs("\" message=\"", fp);
      ts_xmlPut(fp, tc->failure_message, TS_XML_ATTR);
      fputs("\"><![CDATA[\n", fp);
      ts_xmlPut(fp, tc->failure_output, TS_XML_CDATA);
      fputs("]]></failure>\n", fp);
    }
    fputs("\t</testcase>\n", fp);
  }
  fputs("</testsuite>\n", fp);
  if (outfile_commit(of) != 0) return -1;
  return (int)suite->test_count;
}

/* ---- Text report ---- */

static void ts_writeText(FILE *fp, const TestSuite *s) {
  fprintf(fp, "Test suite %s results. Total tests: %d; %d failed\n\n", ts_str(s->name), (int)s->test_count,
          (int)s->failure_count);
  fprintf(fp, "%-15s %-70s %-7s %s\n", "GROUP", "TEST NAME", "RESULT", "TIME");
  for (uint32_t i = 0; i < vec_size(s->tests); i++) {
    const TestCase *tc = (const TestCase *)vec_elementAt(s->tests, i);
    /* A case that never ran is neither a pass nor a failure. */
    const char *result = tc->function == nullptr ? "skip" : tc->failure_type ? "fail" : "pass";
    fprintf(fp, "%-15s %-70s %-7s (%s)\n", ts_str(tc->group), ts_str(tc->name), result,
            osd_timer_elapsedString(tc->timer));
    if (tc->function == nullptr || tc->failure_type == nullptr) continue;
    fprintf(fp, "----------%s:%s----------\n", ts_str(tc->group), ts_str(tc->name));
    fprintf(fp, "==> type: %s\n", tc->failure_type);
    if (tc->failure_message) fprintf(fp, "==> message: %s\n", tc->failure_message);
    if (tc->detail) fprintf(fp, "==> details: %s\n", tc->detail);
    if (tc->failure_output) fprintf(fp, "<------Output-Start------>\n%s\n<------Output-End-------->\n", tc->failure_output);
    fputs("\n", fp);
  }
}

int tsuite_failDetails(TestSuite *suite, const char *path) {
  if (suite == nullptr) return 0;
  /* A report that cannot be written to its file still reaches the user. */
  OutFile *of = path ? outfile_open(path) : nullptr;
  if (of != nullptr) {
    ts_writeText(of->fp, suite);
    if (outfile_commit(of) == 0) return (int)suite->failure_count;
  }
  ts_writeText(stderr, suite);
  return (int)suite->failure_count;
}
