// The hex tool's command line, option rows and the order of its work.
#include "mxrun.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "mxcheck.h"
#include "mxhex.h"
#include "mximage.h"
#include "mxlog.h"
#include "mxops.h"
#include "mxopt.h"
#include "osdep.h"
#include "passopt.h"
#include "stringcache.h"
#include "zeldebug.h"

MxRunState mxrun;

// Run this before any word is applied: option handlers write straight into the module states
// cleared here. Value-initialising the struct zeroes the counters and flags, and prog is then set
// because the banner and the help text are printed with it.
void mxrun_reset(void) {
  mxrun = MxRunState{};
  mxrun.prog = "mergix";
  mximg_reset();
  mxhex_reset();
  mxops_reset();
  mxck_reset();
  mxlog_reset();
}

static void mx_release(void) {
  mxhex_closeAll(1);
  mximg_free();
}

// The static depth counter makes the teardown run once. If a step of it raises a fatal that comes
// back here, the second entry skips the release and the package and goes straight to exit, so the
// process cannot loop.
void cleanup(int status) {
  static int depth;
  if (depth++ == 0) {
    mx_release();
    zeldebug_packageFinish();
  }
  fflush(stdout);
  exit(status);
}

// The ending flag is set just before the normal path calls cleanup. A fatal raised during that
// last cleanup therefore keeps the finished log, while an earlier one discards it.
void mxrun_fatalExit(int status) {
  if (!mxrun.ending) mxlog_discard();
  cleanup(status);
}

static int mx_status(void) { return alert_errorsOccurred() ? 1 : 0; }

/* ---------------------------------------------------------------- options */

static void mx_onAddressing(const char *value, const char *word) {
  // The count is tested before the value, so a second -ADDRESSING is fatal 1198 even when it
  // repeats the first.
  if (++mxrun.addressings > 1) alert_fatal(1198, "-ADDRESSING", 1);
  uint32_t v;
  const char *end;
  // The number must fill the whole value and lie in 1 to 4: "2" and "0x2" both give unit 2, while
  // "2x", "0" and "5" are fatal 928.
  if (!mxopt_number(value, MXNUM_HEX, &v, &end) || *end != 0 || v < 1 || v > 4) alert_fatal(928, "-ADDRESSING");
  mximg.unit = v;
}
static void mx_onBreak(const char *value, const char *word) { mxhex_optBreak(value); }
static void mx_onCk(const char *value, const char *word) { parse_checksum_spec(value, mxrun.forced); }
/* -E<any>: messages in the template layout (the driver's "-E1"). */
static void mx_onE(const char *value, const char *word) {
  passopt.formatMode = 1;
  alert_setFormatMode(1);
}
// The forced flag is passed on here because mxrun.forced describes just the current word and is
// overwritten by the next one.
static void mx_onFill(const char *value, const char *word) { mxops_optFill(value, mxrun.forced); }
static void mx_onFind(const char *value, const char *word) { mxops_optFind(value); }
static void mx_onFormat(const char *value, const char *word) { mxhex_optFormat(value); }
static void mx_onHelp(const char *value, const char *word) {
  // The row has no "=", so the value still carries it: "-HELP" gives "" and "-HELP=CK" gives
  // "=CK". "-HELPX" gives "X", which is reported as unknown, and the run goes on.
  if (value[0] != 0 && value[0] != '=') {
    alert_msg(168, word);
    return;
  }
  mxopt_printHelp(mxrun.prog, value);
  cleanup(mx_status());
}
static void mx_onLogfile(const char *value, const char *word) {
  if (value[0] != '=' || value[1] == 0) usage_error(MXH_LOGFILE);
  mxlog.name = value + 1;
}
static void mx_onMask(const char *value, const char *word) { mxops_optMask(value); }
static void mx_onOutput(const char *value, const char *word) {
  // A bare "-O" turns the output off and "-Oname" turns it on again, so the last one given
  // decides.
  mxhex.noOutput = value[0] == 0;
  mxhex.outName = value[0] != 0 ? value : nullptr;
}
static void mx_onSerial(const char *value, const char *word) { mxops_optSerial(value, mxrun.forced); }
static void mx_onSize(const char *value, const char *word) { mximg.sizeOn = 1; }
static void mx_onString(const char *value, const char *word) { mxops_optString(value, 0, mxrun.forced); }
static void mx_onStrpack(const char *value, const char *word) { mxops_optString(value, 1, mxrun.forced); }
/* -W<level>: a leading signed decimal, clamped; text after it is ignored. */
static void mx_onWarn(const char *value, const char *word) {
  const char *d = value[0] == '-' || value[0] == '+' ? value + 1 : value;
  if (!isdigit((unsigned char)*d)) {
    alert_msg(168, word);
    return;
  }
  // strtol saturates on overflow, so a huge number still clamps: "-W-12" gives -9 and "-W9!" gives
  // 9.
  long level = strtol(value, nullptr, 10);
  mxrun.warnLevel = level < -9 ? -9 : level > 9 ? 9 : (int)level;
}
static void mx_onSla(const char *value, const char *word) { mxhex_optSla(value); }
static void mx_onVersion(const char *value, const char *word) {
  print_version(mxrun.prog);
  cleanup(mx_status());
}

/* mergix's rows; the common rows of passopt (--edf=, --emax=, --disl=,
** --msgdisable=, --zeldebug=) follow them.  Names are in the spelling the
** word is rewritten to before passopt_apply matches it. */
static const PassOptRow kRows[] = {
    {"-ADDRESSING=", PASSOPT_VALUE, mx_onAddressing},
    {"-BREAK=", PASSOPT_VALUE, mx_onBreak},
    {"-CK=", PASSOPT_VALUE, mx_onCk},
    {"-E", PASSOPT_VALUE, mx_onE},
    {"-FILL=", PASSOPT_VALUE, mx_onFill},
    {"-FIND=", PASSOPT_VALUE, mx_onFind},
    {"-FORMAT=", PASSOPT_VALUE, mx_onFormat},
    {"-HELP", PASSOPT_VALUE, mx_onHelp},
    {"-LOGFILE", PASSOPT_VALUE, mx_onLogfile},
    {"-MASK=", PASSOPT_VALUE, mx_onMask},
    {"-O", PASSOPT_VALUE, mx_onOutput},
    {"-SERIAL=", PASSOPT_VALUE, mx_onSerial},
    {"-SIZE", PASSOPT_WORD, mx_onSize},
    {"-STRING", PASSOPT_VALUE, mx_onString},
    {"-STRPACK", PASSOPT_VALUE, mx_onStrpack},
    {"-W", PASSOPT_VALUE, mx_onWarn},
    {"--SLA=", PASSOPT_VALUE, mx_onSla},
    {"--VER", PASSOPT_WORD, mx_onVersion},
    {nullptr, 0, nullptr},
};

// The first match wins. A value row matches as a prefix, so a row name that begins another must
// come after it; a PASSOPT_WORD row needs the whole word, so "-SIZEX" does not match "-SIZE".
static const PassOptRow *mx_rowIn(const PassOptRow *rows, const char *word) {
  for (const PassOptRow *r = rows; r->name != nullptr; r++) {
    size_t n = strlen(r->name);
    if (r->takesValue == PASSOPT_WORD ? strcasecmp(word, r->name) == 0 : strncasecmp(word, r->name, n) == 0)
      return r;
  }
  return nullptr;
}

/* The row of an option word (without "+"), or null. */
static const PassOptRow *mx_row(const char *word) {
  const PassOptRow *r = mx_rowIn(kRows, word);
  return r != nullptr ? r : mx_rowIn(passopt_commonRows, word);
}

/* The word with its name in the row's spelling, handed to passopt; it is
** interned, since handlers keep pointers into their values. */
static void mx_apply(const PassOptRow *r, const char *word) {
  // Only the name is respelled and the value keeps its case: "-fill=0xAb" becomes "-FILL=0xAb".
  const char *canonical = stringcache_concat(r->name, word + strlen(r->name));
  if (!passopt_apply(kRows, canonical)) alert_msg(168, word);
}

static int mx_isRow(const PassOptRow *r, const char *name) { return r != nullptr && strcasecmp(r->name, name) == 0; }

/* ---------------------------------------------------------------- the run */

void mxrun_main(int argc, char **argv) {
  /* An interrupt or a terminate signal removes the temporary of the output
  ** not yet committed, as an error end does. */
  osdep_cleanOnSignals();
  // This comes before the passopt setup, which copies mxrun.prog.
  mxrun_reset();
  passopt_reset();
  passopt.progName = mxrun.prog;
  passopt.exitFn = cleanup;
  char **words;
  int n = passopt_readWords(argc, argv, &words);
  if (n <= 1) {
    print_version(mxrun.prog);
    alert_msg(1034, mxrun.prog);
    cleanup(0);
  }
  for (int pass = 1; pass <= 3; pass++) {
    for (int i = 1; i < n; i++) {
      const char *w = words[i];
      mxrun.forced = w[0] == '+';
      if (mxrun.forced) w++;
      if (w[0] != '-') {
        if (pass == 3) mxhex_addInput(w, mxrun.forced);
        continue;
      }
      const PassOptRow *r = mx_row(w);
      // Each word gets exactly one pass, so its handler runs once; otherwise a single -ADDRESSING
      // would be counted three times and end as a duplicate. An unknown word has a null row, falls
      // to pass 3 and is reported once.
      int early = mx_isRow(r, "--edf=") ? 1 : mx_isRow(r, "-ADDRESSING=") || mx_isRow(r, "--zeldebug=") ? 2 : 3;
      if (early != pass) continue;
      if (r == nullptr) alert_msg(168, w);
      else mx_apply(r, w);
    }
  }
  // Clears what the last word left behind, so a trailing "+" word does not mark later work as
  // forced.
  mxrun.forced = 0;
  if (zeldebug_flags) zeldebug_logArgv(n, words);

  mxhex_readInputs();
  mxlog_header();
  mxops_runFinds();
  mxops_runSerials();
  mxops_runStrings();
  mxck_reserve();
  mxops_runFills();
  // Runs after the fills, so the checksums are taken over an image that already holds them.
  mxck_compute();
  mxhex_writeOutput();
  if (mximg.sizeOn) {
    printf("Total data: %u (%Xh) bytes\n", mximg.size, mximg.size);
    // Output to stdout is buffered, so a failed write may show up only at the flush; ferror also
    // catches one that failed earlier.
    if (fflush(stdout) != 0 || ferror(stdout)) alert_fatal(413, "stdout");
  }
  write_memory_report();
  mxrun.ending = 1;
  cleanup(mx_status());
}
