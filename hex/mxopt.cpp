// The hex tool's help table, number syntaxes, usage errors and banner.
#include "mxopt.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "alert.h"

const MxHelpRow mxopt_help[MXH_COUNT] = {
#define MXOPT_ROW(id, name, syntax, example, text) {name, syntax, example, text},
    MXOPT_HELP_ROWS(MXOPT_ROW)
#undef MXOPT_ROW
};

void usage_error(MxHelpId row) {
  const MxHelpRow *r = &mxopt_help[row];
  if (row == MXH_INPUT) alert_fatal(941, r->name, r->syntax, r->name);
  alert_fatal(941, r->name, r->name, r->syntax);
}

void print_version(const char *prog) {
  alert_msg(1030, MXOPT_BUILD);
  alert_printf("Copyright (C) 2020 Corvane. All rights reserved.");
  alert_msg(1031, prog);
}

/* Help goes to stdout; it is flushed before each numbered line (stderr) so
** that the two streams keep their order when they share a file. */
void mxopt_printHelp(const char *prog, const char *value) {
  if (value[0] == 0) {
    print_version(prog);
    alert_msg(1032);
    alert_msg(1033);
    for (int i = 0; i < MXH_COUNT; i++) printf("  %-*s : %s\n", 9, mxopt_help[i].name, mxopt_help[i].text);
    fflush(stdout);
    return;
  }
  const char *want = value[0] == '=' ? value + 1 : value;
  for (int i = 0; i < MXH_COUNT; i++) {
    const MxHelpRow *r = &mxopt_help[i];
    if (strcasecmp(r->name, want) != 0 && strcasecmp(r->name + 1, want) != 0) continue;
    printf(" %s : %s\n", r->name, r->text);
    if (i == MXH_INPUT) {
      printf("  USAGE: %s%s\n", r->syntax, r->name);
      printf("  Example: %s%s\n", r->example, r->name);
    } else {
      printf("  USAGE: %s%s\n", r->name, r->syntax);
      printf("  Example: %s%s\n", r->name, r->example);
    }
    fflush(stdout);
    return;
  }
  alert_fatal(953, want);
}

static int mx_digit(int c, int base) {
  int v = isdigit(c) ? c - '0' : isxdigit(c) ? tolower(c) - 'a' + 10 : 99;
  return v < base ? v : -1;
}

/* Digits of base from s on (at least one); the value, with 2032 past 32 bits. */
static int mx_digits(const char *s, int base, uint32_t *out, const char **end) {
  uint64_t v = 0;
  const char *p = s;
  for (int d; (d = mx_digit((unsigned char)*p, base)) >= 0; p++) {
    v = v * (uint64_t)base + (uint64_t)d;
    if (v > 0xFFFFFFFFu) alert_fatal(2032, 32);
  }
  if (p == s) return 0;
  *out = (uint32_t)v;
  *end = p;
  return 1;
}

int mxopt_number(const char *s, int syntax, uint32_t *out, const char **end) {
  int prefixed = s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (syntax == MXNUM_HEX) return mx_digits(prefixed ? s + 2 : s, 16, out, end);
  /* The whole run of letters and digits is the number's text. */
  const char *stop = s;
  while (isalnum((unsigned char)*stop)) stop++;
  if (stop == s || (s[0] == '0' && (s[1] == 'b' || s[1] == 'B'))) return 0;
  const char *digits = prefixed ? s + 2 : s;
  int base = prefixed ? 16 : s[0] == '0' ? 8 : 10;
  const char *e;
  if (!mx_digits(digits, base, out, &e) || e != stop) return 0;
  *end = e;
  return 1;
}

int mxopt_signedNumber(const char *s, int syntax, uint32_t *out, const char **end) {
  int neg = s[0] == '-';
  if (s[0] == '-' || s[0] == '+') s++;
  if (!mxopt_number(s, syntax, out, end)) return 0;
  if (neg) *out = 0u - *out;
  return 1;
}

uint32_t mxopt_wholeNumber(const char *s, int syntax, MxHelpId row) {
  uint32_t v;
  const char *end;
  if (!mxopt_number(s, syntax, &v, &end) || *end != 0) usage_error(row);
  return v;
}
