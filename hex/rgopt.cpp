// romgen's option table, number syntax, file names, combination rules and
// checksum-list text.
#include "rgopt.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "passopt.h"

// Turns romgen's command line into the settings in rgopt. rgopt_reset must come first, since the
// handlers write only what their word changes; rgopt_parse then takes the words from left to
// right, sending lettered options through the table to a handler, and rgopt_checkCombinations
// judges the finished set. Some handlers look at what earlier words set, so option order can
// matter. The checksum parser stands apart: it scans a text into the caller's array and touches no
// option state.
RgOptState rgopt;

void rgopt_reset(void) {
  rgopt = RgOptState{};
  rgopt.objName = "l.obj";
  rgopt.outName = "l.hex";
  rgopt.relocSym = "__Lbss";
}

/* ------------------------------------------------------------ numbers */

static int ro_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Above every base in use, so the caller's digit test rejects it.
  return 99;
}

int rgopt_number(const char *text, uint32_t len, uint32_t *value) {
  // The prefix wins over a suffix, and the last letter is judged before the digits: 1D is decimal
  // 1, 1Dh and 0x1D are both 29, 17q is 15. *value is written only on success.
  uint32_t base = 10;
  if (len >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
    len -= 2;
    /* A hexadecimal suffix after the prefix says nothing new. */
    if (len > 0 && (text[len - 1] == 'h' || text[len - 1] == 'H')) len--;
  } else if (len > 0) {
    switch (toupper((unsigned char)text[len - 1])) {
    case 'H': base = 16, len--; break;
    case 'O': case 'Q': base = 8, len--; break;
    case 'D': base = 10, len--; break;
    }
  }
  if (len == 0) return 0;
  uint64_t v = 0;
  for (uint32_t i = 0; i < len; i++) {
    int d = ro_digit((unsigned char)text[i]);
    if (d >= (int)base) return 0;
    v = v * base + (uint32_t)d;
    // Checked after each digit: v enters a step at no more than 0xFFFFFFFF, so multiplying by 16
    // cannot overflow 64 bits.
    if (v > 0xFFFFFFFFu) return 0;
  }
  *value = (uint32_t)v;
  return 1;
}

static int ro_whole(const char *text, uint32_t *value) { return rgopt_number(text, (uint32_t)strlen(text), value); }

/* ------------------------------------------------------------ handlers */

/* -<n>[,<r>]: the record length and its rounding. */
static void ro_length(const char *word) {
  const char *text = word + 1, *comma = strchr(text, ',');
  uint32_t n, r = 0;
  if (!rgopt_number(text, comma ? (uint32_t)(comma - text) : (uint32_t)strlen(text), &n)) alert_fatal(404);
  // r & (r - 1) clears the lowest set bit, so only 0 and powers of two pass: 8 & 7 is 0, 12 & 11
  // is 8.
  if (comma != nullptr && (!ro_whole(comma + 1, &r) || r > 16 || (r & (r - 1)) != 0)) alert_fatal(405);
  // An explicit 0 becomes 16, because 0 in maxLen means that no length was given.
  rgopt.maxLen = n == 0 ? 16 : n;
  rgopt.rounding = r;
}

static void ro_onA(const char *value, const char *word) {
  // The table is needed as well: ro_segment in the object reader fills it only with segTable set,
  // and the relocation lists hang on its entries.
  rgopt.segExe = rgopt.segTable = 1;
  if (*value && !ro_whole(value, &rgopt.segExeValue)) alert_fatal(406);
}

static void ro_onB(const char *value, const char *word) {
  // The length counts the whole word: -B1000 has six characters and sets the base to 1000, while
  // -BFFFFFF has eight and is ignored.
  size_t n = strlen(word);
  /* The drivers' fill words are sometimes passed on as -B words; such a
  ** word is left alone entirely. */
  if (n > 6 && isxdigit((unsigned char)word[2]) && isxdigit((unsigned char)word[n - 1])) return;
  rgopt.binary = 1;
  if (!rgopt.outNameGiven) rgopt.outName = "l.com";
  if (*value) {
    if (!ro_whole(value, &rgopt.binBase)) alert_fatal(408);
    rgopt.binBaseGiven = 1;
  }
}

static void ro_onC(const char *value, const char *word) {
  rgopt.checksumGiven = 1;
  rgopt.checksumFile = *value ? value : nullptr;
}

static void ro_onD(const char *value, const char *word) { rgopt.binary = 1; }

/* -E, -E<n> (the MS-DOS header, n its memory size), -E<file> (diagnostics
** appended to the file). */
static void ro_onE(const char *value, const char *word) {
  if (*value == 0) {
    rgopt.exe = 1;
    return;
  }
  // A value that reads as a number is the memory size; only other text is taken as a file name.
  if (ro_whole(value, &rgopt.exeMem)) {
    rgopt.exe = rgopt.exeMemGiven = 1;
    return;
  }
  if (freopen(value, "a", stderr) == nullptr) alert_fatal(403, value);
  // Static because stderr goes on using the buffer after this handler returns.
  static char buf[1024];
  setvbuf(stderr, buf, _IOLBF, sizeof buf);
}

static void ro_onF(const char *value, const char *word) {
  rgopt.fillGiven = 1;
  rgopt.fill = 255;
  if (*value == 0) return;
  const char *comma = strchr(value, ',');
  // -F0x20,1000h gives fill 32 and end 4096; a comma with nothing before or after it is 402.
  if (!rgopt_number(value, comma ? (uint32_t)(comma - value) : (uint32_t)strlen(value), &rgopt.fill)) alert_fatal(402);
  if (comma != nullptr) {
    if (!ro_whole(comma + 1, &rgopt.fillEnd)) alert_fatal(402);
    rgopt.fillEndGiven = 1;
  }
}

static void ro_onG(const char *value, const char *word) { rgopt.segTable = 1; }
static void ro_onH(const char *value, const char *word) {}
static void ro_onI(const char *value, const char *word) { rgopt.intelLinear = 1; }
static void ro_onJ(const char *value, const char *word) {
  passopt.formatMode = 1;
  alert_setFormatMode(1);
}

static void ro_relocSym(const char *value) {
  rgopt.reloc = 1;
  // A bare -R or -L keeps the name in force, __Lbss unless an earlier word changed it.
  if (*value) rgopt.relocSym = value;
}
static void ro_onL(const char *value, const char *word) {
  rgopt.large = 1;
  ro_relocSym(value);
}
static void ro_onR(const char *value, const char *word) { ro_relocSym(value); }

static int ro_unknown(const char *word);

static void ro_onM(const char *value, const char *word) {
  if (*value && strcasecmp(value, "A") != 0) ro_unknown(word);
  rgopt.motorola = 1;
  rgopt.motorolaSyms = *value != 0;
}

static void ro_onN(const char *value, const char *word) {
  rgopt.n64 = rgopt.p68k = 1;
  if (*value) {
    if (!ro_whole(value, &rgopt.n64Value)) alert_fatal(409);
    rgopt.n64Given = 1;
  }
}

static void ro_onP(const char *value, const char *word) {
  rgopt.p68k = 1;
  if (*value) {
    if (!ro_whole(value, &rgopt.p68kValue)) alert_fatal(409);
    rgopt.p68kGiven = 1;
  }
}

/* -S<file>; after -P without -N the word only asks for the symbols. */
static void ro_onS(const char *value, const char *word) {
  // Depends on word order: after -P the text behind -S is dropped, while -S before -P records a
  // file name that rgopt_checkCombinations refuses with 410 unless -N is also present.
  if (rgopt.p68k && !rgopt.n64) {
    rgopt.symIncluded = 1;
    return;
  }
  if (*value == 0) alert_fatal(673, "-S");
  rgopt.symFile = value;
}

static void ro_onT(const char *value, const char *word) {
  if (*value && strcasecmp(value, "E") != 0) ro_unknown(word);
  rgopt.tek = 1;
  rgopt.tekExt = *value != 0;
}

static void ro_onU(const char *value, const char *word) {
  if (strcasecmp(value, "B") == 0) {
    rgopt.ubrof = 1;
    return;
  }
  rgopt.coff = 1;
  if (strcasecmp(value, "T") == 0) {
    rgopt.coffUT = 1;
  } else if (*value) {
    if (!ro_whole(value, &rgopt.coffMagic)) alert_fatal(407);
    rgopt.coffMagicGiven = 1;
  }
}

static void ro_onV(const char *value, const char *word) { rgopt.reverse = 1; }

/* -W<n>: a level (a leading "-" allowed), "!" anywhere for warnings as
** errors; a level below -9 is ignored with 523. */
static void ro_onW(const char *value, const char *word) {
  if (strchr(word, '!') != nullptr) alert_setWarningsAsErrors(1);
  // Only leading marks need skipping, as strtol stops at a trailing one: -W!3 and -W3! both set
  // level 3.
  const char *p = value;
  while (*p == '!') p++;
  if (!isdigit((unsigned char)*p) && *p != '-') alert_fatal(393);
  long level = strtol(p, nullptr, 10);
  if (level < -9) {
    // Leaves the level as it was, but a "!" in the word has already taken effect.
    alert_msg(523, (int)level);
    return;
  }
  passopt.warnLevel = (int)level;
  alert_setWarnLevel((int32_t)level);
}

static void ro_onX(const char *value, const char *word) {
  rgopt.xout = rgopt.segTable = 1;
  rgopt.xoutCpu = value;
}

/* romgen's letters; the common rows of passopt (--edf=, --emax=,
** --msgdisable=, --ver, --zeldebug=) follow them.  -E and -W replace the
** common rows of those letters; --disl= is not romgen's. */
static const PassOptRow kRows[] = {
    {"-A", PASSOPT_VALUE, ro_onA},
    {"-B", PASSOPT_VALUE, ro_onB},
    {"-C", PASSOPT_VALUE, ro_onC},
    {"-D", PASSOPT_VALUE, ro_onD},
    {"-E", PASSOPT_VALUE, ro_onE},
    {"-F", PASSOPT_VALUE, ro_onF},
    {"-g", PASSOPT_CASE, ro_onG},
    {"-H", PASSOPT_VALUE, ro_onH},
    {"-I", PASSOPT_VALUE, ro_onI},
    {"-J", PASSOPT_VALUE, ro_onJ},
    {"-L", PASSOPT_VALUE, ro_onL},
    {"-M", PASSOPT_VALUE, ro_onM},
    {"-N", PASSOPT_VALUE, ro_onN},
    {"-P", PASSOPT_VALUE, ro_onP},
    {"-R", PASSOPT_VALUE, ro_onR},
    {"-S", PASSOPT_VALUE, ro_onS},
    {"-T", PASSOPT_VALUE, ro_onT},
    {"-U", PASSOPT_VALUE, ro_onU},
    {"-V", PASSOPT_VALUE, ro_onV},
    {"-W", PASSOPT_VALUE, ro_onW},
    {"-x", PASSOPT_CASE, ro_onX},
    {"--disl=", PASSOPT_VALUE, nullptr},
    {nullptr, 0, nullptr},
};

static int ro_unknown(const char *word) {
  alert_msg(168, word);
  alert_fatal(529);
}

void rgopt_parse(int count, char **words) {
  int names = 0;
  for (int i = 0; i < count; i++) {
    const char *w = words[i];
    // Options end at the first file name: a later word starting with "-" counts as a name. A lone
    // "-" is a name too.
    if (names == 0 && w[0] == '-' && w[1] != 0) {
      // Compared whole, so -80 is a record length of 80 and -08 a length of 8.
      if (strcmp(w, "-8") == 0)
        rgopt.cpm = 1;
      else if (isdigit((unsigned char)w[1]))
        ro_length(w);
      else if (!passopt_apply(kRows, w))
        ro_unknown(w);
      continue;
    }
    if (++names > 2) alert_fatal(529);
    if (names == 1) {
      // Kept as a pointer, so the words must outlive rgopt.
      rgopt.objName = w;
    } else {
      rgopt.outName = w;
      rgopt.outNameGiven = 1;
    }
  }
}

void rgopt_checkCombinations(void) {
  int dos = rgopt.intelLinear || rgopt.exe || rgopt.cpm;
  int header = rgopt.segExe || rgopt.p68k || rgopt.n64 || rgopt.coff;
  int symBad = rgopt.motorolaSyms || rgopt.segExe || rgopt.coff || (rgopt.p68k && !rgopt.n64) || (rgopt.n64 && rgopt.coff);
  if ((dos && header) || (rgopt.segExe && (rgopt.p68k || rgopt.n64)) || (rgopt.symFile != nullptr && symBad))
    alert_fatal(410);
  // Lifts the 16-bit address limit that ro_reloc applies without large; done after parsing so that
  // -P and -R work in either order.
  if (rgopt.p68k && rgopt.reloc) rgopt.large = 1;
}

/* ------------------------------------------------------------ checksum list */

struct RoScan {
  const char *p;
};

static void ro_skipBlanks(RoScan *s) {
  while (isspace((unsigned char)*s->p)) s->p++;
}

/* White space and comments before an entry. */
static void ro_skipFiller(RoScan *s) {
  // Blanks and comments may alternate, hence the loop; an unclosed comment runs to the end of the
  // text, which then counts as the end of the list.
  for (;;) {
    ro_skipBlanks(s);
    if (s->p[0] != '/' || s->p[1] != '*') return;
    const char *end = strstr(s->p + 2, "*/");
    s->p = end != nullptr ? end + 2 : s->p + strlen(s->p);
  }
}

/* One "%x": blanks, an optional 0x, hexadecimal digits. */
static int ro_hex(RoScan *s, uint32_t *v) {
  ro_skipBlanks(s);
  const char *p = s->p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2])) p += 2;
  if (!isxdigit((unsigned char)*p)) return 0;
  uint32_t x = 0;
  while (isxdigit((unsigned char)*p)) x = x * 16 + (uint32_t)ro_digit(*p++);
  *v = x;
  s->p = p;
  return 1;
}

/* One literal of the format, blanks before it. */
static int ro_lit(RoScan *s, char c) {
  ro_skipBlanks(s);
  if (*s->p != c) return 0;
  s->p++;
  return 1;
}

uint32_t rgopt_parseChecksums(const char *text, RgChecksum *list) {
  RoScan s = {text};
  uint32_t count = 0;
  for (;;) {
    ro_skipFiller(&s);
    if (*s.p == 0) return count;
    RgChecksum e = {};
    // Counts the numbers matched before the chain stops. "0-7FFF 8000" stops at 3 and gives dfirst
    // = dlast = 0x8000 with init 0; a "+" needs the fourth number before it.
    int fields = 0;
    /* "%x -%x%x -%x +%x" */
    if (ro_hex(&s, &e.first) && ++fields && ro_lit(&s, '-') && ro_hex(&s, &e.last) && ++fields &&
        ro_hex(&s, &e.dfirst) && ++fields && ro_lit(&s, '-') && ro_hex(&s, &e.dlast) && ++fields &&
        ro_lit(&s, '+') && ro_hex(&s, &e.init))
      fields++;
    // The count test comes before the store, so list needs room for RGOPT_CHECKSUMS entries and no
    // more.
    if (fields < 3 || count == RGOPT_CHECKSUMS) alert_fatal(427);
    if (fields == 3) e.dlast = e.dfirst;
    list[count++] = e;
  }
}
