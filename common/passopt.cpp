// Start-up of a pass program: its command words and the options all passes share.
#include "passopt.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "alert.h"
#include "osdep.h"
#include "registry.h"
#include "zeldebug.h"

// Turns arguments, stdin or a command file into words and runs the handler for each option word a
// pass hands over. Settings and results are kept in the one global passopt, which holds its
// defaults before main starts. A pass stores its own settings first, then reads the words and
// applies them one by one, because handlers consult those settings as they run. Handlers take
// effect at once, so a later -E digit or -W level replaces an earlier one.
PassOptState passopt;

/* stderr's buffer after -E names a file; it must outlive every message. */
static char gErrFileBuf[1024];

// The exit call ends the run even if cleanExit returns.
static void po_defaultExit(int status) {
  cleanExit(status);
  exit(status);
}

// Wipes the whole state, so a pass that calls it must do so before storing its own settings. What
// was already passed on to the alert module is not undone.
void passopt_reset(void) {
  passopt = PassOptState{};
  passopt.progName = "pass";
  passopt.exitFn = po_defaultExit;
  passopt.emptyEMode = -1;
  passopt.errorLimit = 10;
  passopt.formatMode = -1;
}

/* Starts out reset, so that a pass that sets nothing gets the defaults. */
static struct PassOptInit {
  PassOptInit() { passopt_reset(); }
} gInit;

int passopt_readWords(int argc, char **argv, char ***words) {
  // The count is tested first, so "@cmds" names a command file only when it is the sole argument.
  if (argc > 2 || (argc == 2 && argv[1][0] != '@')) {
    *words = argv;
    return argc;
  }
  if (argc == 2) {
    // Points into argv just past the "@"; no copy is made.
    passopt.commandFile = argv[1] + 1;
    if (freopen(passopt.commandFile, "r", stdin) == nullptr) {
      passopt.stdinLost = 1;
      alert_fatal(141, "command", passopt.commandFile);
    }
  }
  return osdep_readWords(0, passopt.progName, words);
}

static int po_matches(const PassOptRow *r, const char *word) {
  size_t n = strlen(r->name);
  if (r->takesValue == PASSOPT_WORD) return strcmp(word, r->name) == 0;
  // A lone "-" has no letter and is rejected here, while "-E" alone matches with an empty value.
  // PASSOPT_CASE rows and longer names such as "--edf=" go on to the exact prefix test below.
  if (r->takesValue == PASSOPT_VALUE && n == 2 && r->name[0] == '-' && r->name[1] != '-')
    return word[0] == '-' && word[1] != 0 && toupper((unsigned char)word[1]) == toupper((unsigned char)r->name[1]);
  return strncmp(word, r->name, n) == 0;
}

/* The matching row of rows, or null. */
static const PassOptRow *po_find(const PassOptRow *rows, const char *word) {
  // The first match wins, so a row whose name extends another's must stand before the shorter one
  // to be reached.
  for (const PassOptRow *r = rows; r != nullptr && r->name != nullptr; r++)
    if (po_matches(r, word)) return r;
  return nullptr;
}

int passopt_apply(const PassOptRow *passRows, const char *word) {
  const PassOptRow *r = po_find(passRows, word);
  if (r == nullptr) r = po_find(passopt_commonRows, word);
  if (r == nullptr || r->fn == nullptr) return 0;
  // The value is a pointer into word: "-E3" less the two characters of the name gives "3".
  r->fn(r->takesValue == PASSOPT_WORD ? "" : word + strlen(r->name), word);
  return 1;
}

void passopt_onEdf(const char *value, const char *word) {
  if (!alert_loadMsgFile(value)) alert_printf("Could not open error description file %s\n", value);
}

void passopt_onEmax(const char *value, const char *word) {
  // Text without leading digits gives a limit of 0.
  passopt.errorLimit = (uint32_t)strtoul(value, nullptr, 10);
  passopt.errorLimitGiven = 1;
  alert_setErrorLimit(passopt.errorLimit);
}

void passopt_onStateList(const char *value, const char *word) { alert_parseStateList(value); }

void passopt_onVersion(const char *value, const char *word) {
  version_banner();
  // The banner is pushed out first because exitFn may end the process without flushing stdio.
  fflush(stdout);
  passopt.exitFn(alert_errorsOccurred() ? 1 : 0);
  exit(alert_errorsOccurred() ? 1 : 0); /* an exitFn that returns */
}

void passopt_onZeldebug(const char *value, const char *word) {
  passopt.zeldebugSeen = 1;
  zeldebug_parseOptions(word);
}

static void po_setFormat(int mode) {
  passopt.formatMode = mode;
  alert_setFormatMode(mode);
}

void passopt_onFormat(const char *value, const char *word) {
  // Only a single digit is a mode: "-E2" selects mode 2, but "-E12" names a file called "12".
  if (isdigit((unsigned char)value[0]) && value[1] == 0) {
    po_setFormat(value[0] - '0');
    return;
  }
  if (value[0] == 0) {
    if (passopt.emptyEMode >= 0) po_setFormat(passopt.emptyEMode);
    return;
  }
  /* stderr changes only once the file is open, so no message is lost. */
  int fd = open(value, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (passopt.errorFileRequired) alert_msg(141, "error", value);
    return;
  }
  // Text still buffered must reach the old destination before descriptor 2 is switched.
  fflush(stderr);
  // The duplicate does not inherit O_CLOEXEC, so programs started later still write to the error
  // file.
  dup2(fd, 2);
  close(fd);
  setvbuf(stderr, gErrFileBuf, _IOLBF, sizeof gErrFileBuf);
}

static void po_setWarn(int level, const char *value) {
  // A "!" only switches this on; a later "-W2" changes the level and leaves it set.
  if (strchr(value, '!') != nullptr) alert_setWarningsAsErrors(1);
  passopt.warnLevel = level;
  alert_setWarnLevel(level);
}

void passopt_onWarn(const char *value, const char *word) {
  int level = 0;
  if (isdigit((unsigned char)value[0]) || value[0] == '-') level = (int)strtol(value, nullptr, 10);
  po_setWarn(level, value);
}

void passopt_onWarnAfterBang(const char *value, const char *word) {
  // The "!" is skipped for the number only; po_setWarn gets the full value and still finds it.
  po_setWarn((int)strtol(value[0] == '!' ? value + 1 : value, nullptr, 10), value);
}

void passopt_onDisableNumbers(const char *value, const char *word) {
  for (const char *p = value; *p;) {
    char *end;
    unsigned long n = strtoul(p, &end, 10);
    if (n != 0) alert_setState((uint32_t)n, 1);
    // Without digits strtoul does not advance, so one character is skipped to keep the loop
    // moving. "12,,x7" disables 12, steps over the second comma and the "x", then disables 7.
    if (end == p) end++;
    p = *end == ',' ? end + 1 : end;
  }
}

/* Keep in step with the list of common options in passopt.h. */
const PassOptRow passopt_commonRows[] = {
  {"--edf=", PASSOPT_VALUE, passopt_onEdf},
  {"--emax=", PASSOPT_VALUE, passopt_onEmax},
  {"--disl=", PASSOPT_VALUE, passopt_onStateList},
  {"--msgdisable=", PASSOPT_VALUE, passopt_onStateList},
  {"--ver", PASSOPT_WORD, passopt_onVersion},
  {"--zeldebug=", PASSOPT_VALUE, passopt_onZeldebug},
  {"-E", PASSOPT_VALUE, passopt_onFormat},
  {"-W", PASSOPT_VALUE, passopt_onWarn},
  {nullptr, 0, nullptr},
};
