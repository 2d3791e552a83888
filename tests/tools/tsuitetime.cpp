// Times the test-suite framework for bench/tsuite.sh: adds N cases with
// empty functions, runs them in display mode 0 and writes both reports into
// a directory.  The runner's fixed speed calibration is timed apart from the
// rest: it ends when the start line reaches the output function.
//
//   tsuitetime N DIR    prints the calibration, each step and the rest (seconds)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "alert.h"
#include "tsuite.h"

void cleanExit(int status) { exit(status); }

static double now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static double gStartLine;
static void output(const char *text) {
  if (gStartLine == 0) gStartLine = now();
}

static int empty(TestCase *) { return 0; }

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: tsuitetime N DIR\n");
    return 2;
  }
  long n = strtol(argv[1], nullptr, 10);
  std::string dir = argv[2];
  double t0 = now();
  TestSuite *s = tsuite_new("bench");
  for (long i = 0; i < n; i++) {
    char name[32];
    snprintf(name, sizeof name, "case %ld", i);
    char group[32];
    snprintf(group, sizeof group, "group%ld", i / 100);
    tsuite_addtest(s, tsuite_newtest(group, name, empty, nullptr));
  }
  double added = now();
  tsuite_setDisplayMode(0);
  tsuite_run(s, output);
  double ran = now();
  if (tsuite_writeJUnit(s, (dir + "/test_report.xml").c_str()) != (int)n) return 1;
  double xml = now();
  tsuite_failDetails(s, (dir + "/test_report.txt").c_str());
  double written = now();
  printf("calibration %.3f\n", gStartLine - added);
  printf("add %.3f run %.3f xml %.3f text %.3f\n", added - t0, ran - gStartLine, xml - ran, written - xml);
  printf("rest %.3f\n", (added - t0) + (ran - gStartLine) + (written - ran));
  return 0;
}
