/*
 * Writes a failed check's report to stderr and aborts, flushing stdout first because abort need
 * not flush it.
 */
#include "zassert.h"

#include <cstdio>
#include <cstdlib>

[[noreturn]] void zassert_fail(const char *expr, const char *file, unsigned line, const char *func) {
  extern const char *program_invocation_short_name;
  fflush(stdout);
  fprintf(stderr, "%s: %s:%u: %s: Assertion `%s' failed.\n", program_invocation_short_name, file, line, func, expr);
  fflush(stderr);
  abort();
}
