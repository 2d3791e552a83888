// The converter's command line and options state.
#include "qlopt.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "lists.h"
#include "passopt.h"
#include "qlbytes.h"
#include "qldwarf.h"
#include "qlformat.h"
#include "qlmodel.h"
#include "set.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Turns the command words into the settings that steer a conversion. quil_opt_parse takes the
// words in order and sends each down one of three paths: a file name into the input or output
// lists, a "--" word through kQuilRows to a handler, or a letter through the switch. Results land
// in quil_opt, but also in dwarf_settings, quil_model, quil_bytes and the alert and passopt state.
// Order counts, because lastOut decides whether a bare word is an input or names an output, so
// quil_opt_reset has to run before parsing.
QuilOptState quil_opt;

void quil_opt_reset(void) {
  memset(&quil_opt, 0, sizeof quil_opt);
  // Zero is a valid index into outFormats, so -1 has to mark that no -o was seen; with 0 here the
  // first input file would be stored as an output name.
  quil_opt.lastOut = -1;
}

void quil_verbose(const char *fmt, ...) {
  if (quil_opt.verbosity < 1) return;
  // Flushed first so that the progress line lands after text already printed when both streams go
  // to the same place.
  fflush(stdout);
  va_list ap;
  va_start(ap, fmt);
  fputs("==> ", stderr);
  vfprintf(stderr, fmt, ap);
  fputc('\n', stderr);
  va_end(ap);
}

/* Ends the run through the program's exit routine; a routine that returns
** (the unit tests' own) still ends it here. */
[[noreturn]] static void qo_exit(int status) {
  cleanExit(status);
  exit(status);
}

/* ---- Usage and the format list ---- */

void quil_usage(void) {
  static const char *const kRows[][2] = {
      {"-v", "verbose"},
      {"-d", "dump input file"},
      {"-c", "identify input files only"},
      {"-f", "fake local symbols as globals"},
      {"-k", "fake variable redefinitions with inner blocks"},
      {"-o<format>", "set output format"},
      {"-i<format>", "set input format"},
      {"-l", "list available formats"},
      {"-b", "specify big-endian byte ordering"},
      {"-m", "strip underscore character"},
      {"-e", "strip file extensions"},
      {"-pname", "set processor name"},
      {"--standard-dwarf", "in case of ELF output format, enforce standard DWARF debugging information (not recommended)"},
      {"--dwarf-addr-size=<value>", "in case of ELF output format, size of addresses in buyes"},
      {"--disable-dwarf", "don't include DWARF info in ELF output"},
      {"--force-emachine=<num>", "Write the e_machine <num> in the ELF header"},
  };
  fprintf(stderr, "Quillon: the symbol file reformatter\n"
                  "Usage: quillon [options] input_files ... -o<format> [-i<format> ... ] output_file\n"
                  "Options:\n");
  for (const auto &r : kRows) {
    /* The colon falls in column 28, one earlier for the last row. */
    int width = strcmp(r[0], "--force-emachine=<num>") == 0 ? 26 : 27;
    fprintf(stderr, "%*s: %s\n", width, r[0], r[1]);
  }
  fprintf(stderr, "\nThe output file type is required.\n"
                  "The input file type(s) will be auto-detected if not specified.\n\n");
}

void quil_format_list(void) {
  fprintf(stderr, "Formats available are:\n\nKey        Name\n\n");
  for (const QuilFormat &f : quil_formats) fprintf(stderr, "%-10s %s\n", f.key, f.name);
  fprintf(stderr, "\nKeys may be unambiguously abbreviated.\n");
}

[[noreturn]] static void qo_unrecognized(const char *word) {
  fprintf(stderr, "Unrecognized option '%s'\n", word);
  quil_usage();
  qo_exit(1);
}

/* ---- The rows of the "--" options ---- */

static void qo_onStandardDwarf(const char *value, const char *word) { dwarf_settings.standard = 1; }
static void qo_onDisableDwarf(const char *value, const char *word) { dwarf_settings.wanted = 0; }
static void qo_onUseRanges(const char *value, const char *word) { dwarf_parse_use_option(&dwarf_settings.useRanges, value); }
static void qo_onUseLoclists(const char *value, const char *word) {
  dwarf_parse_use_option(&dwarf_settings.useLoclists, value);
}

static void qo_onAddrSize(const char *value, const char *word) {
  /* Kept whole (saturated), so 260 is refused as 260 rather than taken as 4. */
  unsigned long long v = strtoull(value, nullptr, 10);
  // A plain cast would turn 4294967300 into 4; here it becomes 4294967295. Text that does not
  // begin with a number gives 0.
  dwarf_settings.addrSize = v > UINT32_MAX ? UINT32_MAX : (uint32_t)v;
  DB_TRACEF("%s: \"dwarf_addr_size\" command line option is specified with value %u", "main",
            (unsigned)dwarf_settings.addrSize);
}

// The value is a comma list of name=flags pairs. A piece without "=" is passed over without a
// message, and the pieces after it still count.
static void qo_onPsectFlags(const char *value, const char *word) {
  Vector *pairs = stringcache_split(value, ",");
  for (uint32_t i = 0; i < vec_size(pairs); i++) {
    const char *pair = (const char *)vec_elementAt(pairs, i);
    const char *eq = strchr(pair, '=');
    if (eq == nullptr) continue;
    // Only the first "=" splits the pair; later ones stay in the flags text.
    quil_note_psect_flags(stringcache_prefix(pair, (uint32_t)(eq - pair)), space_flags_parse(eq + 1));
  }
  vec_destroy(pairs);
  // Set even when no pair was usable: it records that the option was given.
  quil_model.psectFlagsGiven = 1;
}

// Accepts decimal digits only, since strtoul by itself would also take leading blanks, a sign or
// trailing text. An empty or refused text leaves *v unset, so callers must test the result before
// they read it.
static int qo_decimal(const char *text, unsigned long *v) {
  if (*text == 0) return 0;
  for (const char *p = text; *p; p++)
    if (!isdigit((unsigned char)*p)) return 0;
  // strtoul reports overflow through errno and leaves it alone on success, so a stale value has to
  // be cleared first.
  errno = 0;
  *v = strtoul(text, nullptr, 10);
  return errno == 0;
}

static void qo_onCodeDelta(const char *value, const char *word) {
  unsigned long v;
  // The delta must lie in 1 to 4294967295. The range test matters where unsigned long has 64 bits,
  // as the cast below would cut a larger value. A refused value leaves codeDelta as it was.
  if (!qo_decimal(value, &v) || v == 0 || v > 0xFFFFFFFFul) {
    alert_typedText("E", "Invalid code space delta specified (%s)", value);
    return;
  }
  quil_model.codeDelta = (uint32_t)v;
}

// Adds the numbers of a comma list to the set. "0,2,x" stores 0 and 2 and reports x with message
// 1450; a bad item does not stop the ones after it. A trailing comma ends the list quietly, while
// an empty item before a comma is reported.
static void qo_spaces(const char *kind, Set *set, const char *value) {
  const char *p = value;
  while (*p) {
    const char *end = strchr(p, ',');
    const char *item = end ? stringcache_prefix(p, (uint32_t)(end - p)) : stringcache_add(p);
    unsigned long v;
    // The number itself is stored as the pointer value, so elements must never be dereferenced and
    // space 0 becomes a null element.
    if (qo_decimal(item, &v) && v <= 0xFFFFFFFFul) set_add(set, (void *)(uintptr_t)v);
    else alert_msg(1450, kind, item);
    if (end == nullptr) break;
    p = end + 1;
  }
}

static void qo_onCodeSpaces(const char *value, const char *word) { qo_spaces("code", quil_model.codeSpaces, value); }
static void qo_onDataSpaces(const char *value, const char *word) { qo_spaces("data", quil_model.dataSpaces, value); }
static void qo_onEepromSpaces(const char *value, const char *word) {
  qo_spaces("eeprom", quil_model.eepromSpaces, value);
}

// The option texts are in lower case to agree with the folded word from qo_foldOption. Keep the
// "=" on rows that take a value, and the null row at the end.
static const PassOptRow kQuilRows[] = {
    {"--standard-dwarf", PASSOPT_WORD, qo_onStandardDwarf},
    {"--disable-dwarf", PASSOPT_WORD, qo_onDisableDwarf},
    {"--dwarf-use-ranges=", PASSOPT_VALUE, qo_onUseRanges},
    {"--dwarf-use-loclists=", PASSOPT_VALUE, qo_onUseLoclists},
    {"--dwarf-addr-size=", PASSOPT_VALUE, qo_onAddrSize},
    {"--psect-flags=", PASSOPT_VALUE, qo_onPsectFlags},
    {"--code-delta=", PASSOPT_VALUE, qo_onCodeDelta},
    {"--code-spaces=", PASSOPT_VALUE, qo_onCodeSpaces},
    {"--data-spaces=", PASSOPT_VALUE, qo_onDataSpaces},
    {"--eeprom-spaces=", PASSOPT_VALUE, qo_onEepromSpaces},
    {"--disl=", PASSOPT_VALUE, nullptr}, /* not one of this program's options */
    {nullptr, 0, nullptr},
};

/* A "--" word with its option text (up to and with the "=") in lower case. */
static const char *qo_foldOption(const char *word) {
  const char *eq = strchr(word, '=');
  // The count includes the "=", and what follows keeps its case: "--PSECT-FLAGS=Text=r" becomes
  // "--psect-flags=Text=r".
  size_t n = eq ? (size_t)(eq - word + 1) : strlen(word);
  char *copy = strdup(word);
  if (copy == nullptr) alert_fatal(296);
  for (size_t i = 0; i < n; i++) copy[i] = (char)tolower((unsigned char)copy[i]);
  // The cached string is returned because the working buffer is freed right after.
  const char *r = stringcache_add(copy);
  free(copy);
  return r;
}

/* ---- Single-letter options ---- */

static void qo_onE(const char *value) {
  if (value[0] == 0) {
    quil_opt.stripExtensions = 1;
    passopt_onFormat(value, "-e");
    return;
  }
  // Exactly one digit counts as a number: "-e2" skips the alert_setFormatMode call below, while
  // "-e12" and "-efile" both make it.
  int digit = isdigit((unsigned char)value[0]) && value[1] == 0;
  passopt_onFormat(value, "-e");
  if (!digit) alert_setFormatMode(1);
}

// A "!" anywhere in the word turns warnings into errors, and strtol stops at the first character
// after the digits, so "-w-3!" gives level -3 as well as that setting. A word with no number after
// the letter, such as "-w!", ends in alert 393.
static void qo_onW(const char *word) {
  const char *v = word + 2;
  if (strchr(word, '!') != nullptr) alert_setWarningsAsErrors(1);
  if (!(isdigit((unsigned char)v[0]) || (v[0] == '-' && isdigit((unsigned char)v[1])))) alert_fatal(393);
  long level = strtol(v, nullptr, 10);
  // A level below -9 leaves the current one in force. The clamp keeps the number in the message
  // within int where long is wider.
  if (level < -9) {
    alert_msg(523, (int)(level < -2147483647L ? -2147483647L : level));
    return;
  }
  if (level > 2147483647L) level = 2147483647L;
  passopt.warnLevel = (int)level;
  alert_setWarnLevel((int32_t)level);
}

// The first field becomes procName and the rest go to procNames: "-pabc,,x" gives abc, then an
// empty name and x. A second -p replaces procName but adds to procNames. Names beyond
// QUIL_MAX_NAMES are not stored.
static void qo_onP(const char *value) {
  if (value[0] == 0) alert_fatal(609);
  /* The fields are positional (name, number, architecture), so an empty
  ** one stays in its place instead of moving the next one up. */
  for (const char *p = value, *comma;; p = comma + 1) {
    comma = strchr(p, ',');
    const char *n = stringcache_prefix(p, (uint32_t)(comma != nullptr ? comma - p : strlen(p)));
    if (p == value) quil_opt.procName = n;
    else if (quil_opt.nProcNames < QUIL_MAX_NAMES) quil_opt.procNames[quil_opt.nProcNames++] = n;
    if (comma == nullptr) break;
  }
}

// Each format has one slot. Repeating an -o only moves lastOut back to the earlier slot, so a file
// name that follows replaces the name held there.
static void qo_addOutput(const char *formatName) {
  int f = quil_format_lookup(formatName);
  for (int i = 0; i < quil_opt.nOut; i++)
    if (quil_opt.outFormats[i] == f) {
      quil_opt.lastOut = i;
      return;
    }
  // Stops one short of the array size, so at most 127 formats fit in the 128 entries.
  if (quil_opt.nOut + 1 >= QUIL_MAX_FILES) alert_fatal(612);
  quil_opt.lastOut = quil_opt.nOut;
  quil_opt.outFormats[quil_opt.nOut] = f;
  quil_opt.outNames[quil_opt.nOut++] = nullptr;
}

// Once an -o was seen, a bare word names the latest output and a second one overwrites the first,
// so inputs have to come before the first -o.
static void qo_addFile(const char *name) {
  name = stringcache_add(name);
  if (quil_opt.lastOut >= 0) {
    quil_opt.outNames[quil_opt.lastOut] = name;
    return;
  }
  if (quil_opt.nIn + 1 >= QUIL_MAX_FILES) alert_fatal(611);
  if (stringcache_hasSuffixNoCase(name, ".hex")) {
    // The limit test above guarantees room for the shift. Several hex files end up in reverse
    // order: a.hex then b.hex gives b.hex, a.hex.
    memmove(&quil_opt.inputs[1], &quil_opt.inputs[0], sizeof quil_opt.inputs[0] * (size_t)quil_opt.nIn);
    quil_opt.inputs[0] = name;
  } else {
    quil_opt.inputs[quil_opt.nIn] = name;
  }
  quil_opt.nIn++;
}

void quil_opt_parse(int n, char **words) {
  for (int i = 0; i < n; i++) {
    const char *w = words[i];
    if (w[0] != '-') {
      qo_addFile(w);
      continue;
    }
    if (w[1] == '-') {
      // The folded word is used for matching and the original for the error text, so the user sees
      // what was typed.
      if (!passopt_apply(kQuilRows, qo_foldOption(w))) qo_unrecognized(w);
      continue;
    }
    // For a lone "-" this points just past the terminator, but such a word goes to the default
    // case, which does not read it.
    const char *value = w + 2;
    switch (tolower((unsigned char)w[1])) {
      case 'a': quil_opt.fakeAbs = 1; break;
      case 'b': quil_bytes.bigEndian = 1; break;
      case 'c':
        quil_opt.identifyOnly = 1;
        quil_opt.verbosity++;
        break;
      case 'd': quil_opt.dump = 1; break;
      case 'e': qo_onE(value); break;
      case 'f': quil_opt.fakeLocals = 1; break;
      case 'h':
        quil_usage();
        // qo_exit does not return, so control cannot run on into the next case; the same holds for
        // 'l'.
        qo_exit(1);
      case 'i': quil_opt.inputFormat = quil_format_lookup(value); break;
      case 'k': quil_opt.fakeRedefinitions = 1; break;
      case 'l':
        quil_format_list();
        qo_exit(0);
      case 'm': quil_opt.stripUnderscore = 1; break;
      case 'o':
        // The format may be a word of its own, as in "-o key out". Advancing i keeps that word
        // from being taken as a file name on the next turn. If the next word starts with "-", the
        // lookup gets the empty text.
        if (value[0] == 0 && i + 1 < n && words[i + 1][0] != '-') value = words[++i];
        qo_addOutput(value);
        break;
      case 'p': qo_onP(value); break;
      case 's': parse_memory_space(value, &quil_opt.spaces); break;
      case 'v': quil_opt.verbosity++; break;
      case 'w': qo_onW(w); break;
      default: qo_unrecognized(w);
    }
  }
}
