// Minimal body until the message database is in: only what the containers
// and the OS layer need (out of memory ends the program with status 1).
#include "alert.h"

#include <cstdio>
#include <cstdlib>

static int gErrors;

int alert_vreport(uint32_t number, va_list ap) {
  if (number == 296) {
    fprintf(stderr, "(296) out of memory\n");
    cleanExit(1);
    exit(1);
  }
  fprintf(stderr, "(%u) message %u\n", number, number);
  gErrors++;
  return 1;
}

int alert_msg(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  int r = alert_vreport(number, ap);
  va_end(ap);
  return r;
}

int alert_assertMsg(uint32_t number, ...) {
  va_list ap;
  va_start(ap, number);
  int r = alert_vreport(number, ap);
  va_end(ap);
  return r;
}

int alert_vmsg(uint32_t number, va_list ap) { return alert_vreport(number, ap); }
int alert_errorsOccurred(void) { return gErrors != 0; }

void alert_vprintf(const char *text, va_list ap) {
  vfprintf(stderr, text, ap);
  fputc('\n', stderr);
}

void alert_printf(const char *text, ...) {
  va_list ap;
  va_start(ap, text);
  alert_vprintf(text, ap);
  va_end(ap);
}
