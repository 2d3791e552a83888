// lkopt: linkra's command line (see lkopt.h).
#include "lkopt.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "html.h"
#include "lkrange.h"
#include "lksym.h"
#include "passopt.h"
#include "stringcache.h"

// Turns the linker's command line into the fields of lkopt, which other code such as the map
// writer reads directly. lkopt_reset must come first, since handlers add to the vectors it makes.
// lkopt_parse walks the words, and the handler of a letter decides whether the rest of the word is
// more letters or its own argument. Class sizes and deltas are checked while parsing but kept as
// text; lkopt_applyClasses reads them again and stores them in the psect records of the classes.
LkOptions lkopt;

void lkopt_reset(void) {
  memset(&lkopt, 0, sizeof lkopt);
  lkopt.psectClass = vec_new_func(__FILE__, __LINE__);
  lkopt.spaces = vec_new_func(__FILE__, __LINE__);
  lkopt.pspecs = vec_new_func(__FILE__, __LINE__);
  lkopt.aspecs = vec_new_func(__FILE__, __LINE__);
  lkopt.dspecs = vec_new_func(__FILE__, __LINE__);
  lkopt.sspecs = vec_new_func(__FILE__, __LINE__);
  lkopt.usyms = vec_new_func(__FILE__, __LINE__);
  lkopt.pageWidth = 80;
}

static int digitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a number with a 0x prefix, an h, o or q suffix, or plain decimal with an optional d: 0x1F,
// 1Fh and 31 all give 31, and 17o gives 15. It returns 1 and moves the cursor past the number, or
// returns 0 and leaves cursor and out untouched. Values above 32 bits wrap.
int parse_number(const char **cursor, uint32_t *out) {
  const char *p = *cursor;
  uint32_t v = 0;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digitValue(p[2]) >= 0) {
    for (p += 2; digitValue(*p) >= 0; p++) v = v * 16 + (uint32_t)digitValue(*p);
    *cursor = p;
    *out = v;
    return 1;
  }
  if (digitValue(*p) < 0) return 0;
  const char *start = p;
  while (digitValue(*p) >= 0) p++;
  /* A trailing "d" or "D" is a digit while scanning and the decimal suffix
  ** at the end; "b"/"B" likewise stays a digit. */
  int radix = 10;
  const char *end = p;
  // These suffixes are tested before a trailing d, so in 1dh the d is a digit and the value is 29.
  if (*p == 'h' || *p == 'H') {
    radix = 16;
    p++;
  } else if (*p == 'o' || *p == 'O' || *p == 'q' || *p == 'Q') {
    radix = 8;
    p++;
  } else if (end > start && (end[-1] == 'd' || end[-1] == 'D')) {
    end--;
  }
  if (end == start) return 0;
  for (const char *q = start; q < end; q++) {
    int d = digitValue(*q);
    // The scan took hex digits before the radix was known, so 1F without an h fails here, as does
    // 18o.
    if (d >= radix) return 0;
    v = v * (uint32_t)radix + (uint32_t)d;
  }
  *cursor = p;
  *out = v;
  return 1;
}

/* A handler gets the text after the option letter and the whole word; it
** returns where parsing goes on in the word, or null for the word's end. */
typedef const char *(*LkOptFn)(const char *rest, const char *word);

// Flag handlers return r, so more letters may follow in the same word; a handler that takes the
// rest as its argument returns null.
static const char *onFlag8(const char *r, const char *) { lkopt.selOffset = 1; return r; }
static const char *onA(const char *r, const char *) {
  vec_add(lkopt.aspecs, stringcache_add(r));
  return nullptr;
}
static const char *onB(const char *, const char *) { return nullptr; }

static const char *onC(const char *r, const char *) {
  // One of these letters alone picks a form. With more text after it the other meanings are tried,
  // so -Cstack=X is a psect and class pair.
  if ((r[0] == 's' || r[0] == 'n' || r[0] == 'f' || r[0] == 'c') && r[1] == 0) {
    lkopt.cgForm = r[0] == 's' ? 0 : r[0] == 'n' ? 1 : r[0] == 'f' ? 2 : 3;
    return nullptr;
  }
  const char *eq = strchr(r, '=');
  if (eq != nullptr && eq != r && !isdigit((unsigned char)r[0])) {
    const char *psect = stringcache_prefix(r, (uint32_t)(eq - r));
    const char *cls = stringcache_add(eq + 1);
    // psectClass is a flat list of pairs, with the psect at even positions and its class right
    // after it. A different class for a psect already listed is reported, and the first one stays.
    for (uint32_t i = 0; i + 1 < vec_size(lkopt.psectClass); i += 2) {
      if (strcmp((const char *)vec_elementAt(lkopt.psectClass, i), psect) == 0 &&
          strcmp((const char *)vec_elementAt(lkopt.psectClass, i + 1), cls) != 0) {
        alert_msg(484, psect, (const char *)vec_elementAt(lkopt.psectClass, i + 1), cls);
        return nullptr;
      }
    }
    vec_add(lkopt.psectClass, psect);
    vec_add(lkopt.psectClass, cls);
    return nullptr;
  }
  lkopt.binary = 1;
  const char *p = r;
  uint32_t base = 0;
  if (parse_number(&p, &base)) lkopt.binBase = base;
  return p;
}

static const char *onD(const char *r, const char *) {
  // Tested before the file name case, or -debug would set symName to "ebug". Each -debug raises
  // the level by one.
  if (strcmp(r, "ebug") == 0) {
    lkopt.debug++;
    return nullptr;
  }
  const char *eq = strchr(r, '=');
  if (eq != nullptr) {
    const char *p = eq + 1;
    uint32_t delta;
    // The number is checked here and then dropped; lkopt_applyClasses parses the kept text again
    // without testing the result.
    if (eq == r || !parse_number(&p, &delta) || *p != 0) alert_fatal(440, r);
    vec_add(lkopt.dspecs, stringcache_add(r));
    lkopt.deltasGiven = 1;
    return nullptr;
  }
  if (*r && lkopt.symName != nullptr) alert_fatal(394);
  lkopt.symOn = 1;
  if (*r) lkopt.symName = stringcache_add(r);
  return nullptr;
}

static const char *onE(const char *r, const char *word) {
  passopt_onFormat(r, word);
  if (!(r[0] >= '0' && r[0] <= '9' && r[1] == 0)) alert_setFormatMode(1);
  return nullptr;
}

static const char *onF(const char *r, const char *) { lkopt.symOnly = 1; return r; }
static const char *onG(const char *r, const char *) {
  if (*r == 0 || lkopt.selector != nullptr) alert_fatal(387);
  lkopt.selector = stringcache_add(r);
  return nullptr;
}

static const char *onH(const char *r, const char *) {
  lkopt.symDetailed = 1;
  if (*r == '+') {
    lkopt.symPlus = 1;
    r++;
  }
  // symName is shared with -D, so a name may be given once across the two options.
  if (*r && lkopt.symName != nullptr) alert_fatal(394);
  lkopt.symOn = 1;
  if (*r) lkopt.symName = stringcache_add(r);
  return nullptr;
}

static const char *onI(const char *r, const char *) { lkopt.undefWarn = 1; return r; }
static const char *onJ(const char *r, const char *) {
  if (!isdigit((unsigned char)*r)) alert_fatal(395);
  alert_setErrorLimit((uint32_t)strtoul(r, nullptr, 10));
  return nullptr;
}
static const char *onK(const char *r, const char *) { lkopt.noCallGraph = 1; return r; }
static const char *onL(const char *r, const char *) {
  if (*r == 'M' || *r == 'm') {
    lkopt.keepSeg = 1;
    return r + 1;
  }
  lkopt.keepReloc = 1;
  return r;
}
static const char *onM(const char *r, const char *) {
  if (*r) {
    if (lkopt.mapName != nullptr) alert_fatal(388);
    lkopt.mapName = stringcache_add(r);
  }
  lkopt.mapOn = 1;
  return nullptr;
}
static const char *onN(const char *r, const char *) {
  // Each form of -N sorts by value; a lower-case s or c also makes the map group its symbols by
  // space or by class.
  lkopt.mapByValue = 1;
  if (*r == 's') lkopt.mapLayout = 1;
  if (*r == 'c') lkopt.mapLayout = 2;
  return nullptr;
}
static const char *onO(const char *r, const char *) {
  if (*r == 0 || lkopt.outName != nullptr) alert_fatal(389);
  lkopt.outName = stringcache_add(r);
  return nullptr;
}
static const char *onP(const char *r, const char *) {
  if (*r == 0) alert_fatal(390);
  vec_add(lkopt.pspecs, stringcache_add(r));
  return nullptr;
}
static const char *onQ(const char *r, const char *) {
  if (*r == 0) alert_fatal(391);
  lkopt.machine = stringcache_add(r);
  return nullptr;
}
static const char *onR(const char *r, const char *) { lkopt.reloc = 1; return r; }
static const char *onS(const char *r, const char *) {
  // The '=' is searched for in the whole rest of the word, and it separates the plain flag from
  // class=size[,bound[,limit]].
  if (strchr(r, '=') == nullptr) {
    lkopt.noSyms = 1;
    return r;
  }
  const char *eq = strchr(r, '=');
  const char *q = eq + 1;
  uint32_t size, bound = 0, limit = 0;
  if (eq == r) alert_fatal(436, r);
  if (*q == 0) alert_fatal(437);
  if (!parse_number(&q, &size)) alert_fatal(436, r);
  // Refusing 0 leaves it free to mean "no size set yet" in ps_maxsize, as lkopt_applyClasses uses
  // it.
  if (size == 0) alert_fatal(438, stringcache_prefix(r, (uint32_t)(eq - r)));
  if (*q == ',') {
    q++;
    if (!parse_number(&q, &bound)) alert_fatal(439, r);
    if (*q == ',') {
      q++;
      if (!parse_number(&q, &limit)) alert_fatal(439, r);
    }
  }
  if (*q != 0) alert_fatal(439, r);
  vec_add(lkopt.sspecs, stringcache_add(r));
  return nullptr;
}
static const char *onU(const char *r, const char *) {
  if (*r == 0) alert_fatal(392);
  vec_add(lkopt.usyms, stringcache_add(r));
  return nullptr;
}
static const char *onV(const char *r, const char *) {
  if ((r[0] == 'E' || r[0] == 'e') && (r[1] == 'R' || r[1] == 'r') && r[2] == '=') {
    lkopt.verText = stringcache_translate(r + 3, "^", " ");
    return nullptr;
  }
  lkopt.keyFile = stringcache_add(r);
  return nullptr;
}
static const char *onW(const char *r, const char *) {
  if (!isdigit((unsigned char)*r) && *r != '-') alert_fatal(393);
  long n = strtol(r, nullptr, 10);
  if (strchr(r, '!') != nullptr) alert_setWarningsAsErrors(1);
  // One option carries two settings: 10 and up is the page width, -9 to 9 the warning level, and
  // lower values are reported. The map's symbol table subtracts 1 from the unsigned width, so the
  // width must not reach 0.
  if (n >= 10) lkopt.pageWidth = (uint32_t)n;
  else if (n < -9) alert_msg(523, (int)n);
  else alert_setWarnLevel((int32_t)n);
  return nullptr;
}
static const char *onX(const char *r, const char *) { lkopt.noLocals = lkopt.noLabels = 1; return r; }
static const char *onZ(const char *r, const char *) { lkopt.noLabels = 1; return r; }

struct LkOptRow {
  char letter;
  LkOptFn fn;
};

// The letters are upper case because lkopt_parse raises the typed letter before the search; the
// zero row ends it.
static const LkOptRow kLetters[] = {
  {'8', onFlag8}, {'A', onA}, {'B', onB}, {'C', onC}, {'D', onD}, {'E', onE},
  {'F', onF}, {'G', onG}, {'H', onH}, {'I', onI}, {'J', onJ}, {'K', onK},
  {'L', onL}, {'M', onM}, {'N', onN}, {'O', onO}, {'P', onP}, {'Q', onQ},
  {'R', onR}, {'S', onS}, {'U', onU}, {'V', onV}, {'W', onW}, {'X', onX},
  {'Z', onZ}, {0, nullptr}};

/* linkra's long options; the shared rows (--edf=, --emax=, --disl=,
** --msgdisable=, --ver, --zeldebug=) follow them in passopt_apply. */
static void onUdf(const char *v, const char *) {
  lkopt.udfName = stringcache_add(v);
  HTML_open(v, "Linker information for ", v, "udf_styles.css");
  HTML_useTOC(3);
}
static void onNorlf(const char *, const char *) { lkopt.norlf = 1; }
static void onMs(const char *v, const char *) { vec_add(lkopt.spaces, stringcache_add(v)); }
static void onQdb(const char *v, const char *) {
  if (*v == 0) alert_typedText("F", "Missing argument to --qdb option");
  lkopt.qdbName = stringcache_add(v);
}
static void onAcfsm(const char *v, const char *) { lkopt.acfsm = (uint32_t)strtoul(v, nullptr, 10); }

static const PassOptRow kLongRows[] = {
  {"--udf=", PASSOPT_VALUE, onUdf},
  {"--norlf", PASSOPT_WORD, onNorlf},
  {"--ms=", PASSOPT_VALUE, onMs},
  {"--qdb=", PASSOPT_VALUE, onQdb},
  {"--acfsm=", PASSOPT_VALUE, onAcfsm},
  {"-E", PASSOPT_VALUE, nullptr},
  {"-W", PASSOPT_VALUE, nullptr},
  {nullptr, 0, nullptr}};

/* Long option names compare without regard to case; the shared rows are
** lower case, so the word's name part is lowered before it is applied. */
static const char *lowerName(const char *word) {
  const char *eq = strchr(word, '=');
  if (eq == nullptr) return stringcache_lower(word);
  // The value after '=' keeps its case: --MS=Rom,0 becomes --ms=Rom,0, so the space name is stored
  // as typed.
  return stringcache_concat(stringcache_lower(stringcache_prefix(word, (uint32_t)(eq - word))), eq);
}

// Returns the index of the first word that does not start with '-', or n if none is left; options
// after that word are not read here.
int lkopt_parse(int n, char **words) {
  int i = 1;
  for (; i < n; i++) {
    const char *w = words[i];
    if (w[0] != '-') break;
    if (w[1] == '-') {
      passopt_apply(kLongRows, lowerName(w));
      continue;  /* any other long word is ignored */
    }
    const char *p = w + 1;
    while (p != nullptr && *p) {
      int c = toupper((unsigned char)*p);
      const LkOptRow *row = kLetters;
      while (row->letter && row->letter != c) row++;
      if (row->letter == 0) {
        alert_msg(168, p);
        p++;
        continue;
      }
      // In -8Mout.map the 8 returns "Mout.map"; M then takes "out.map" and returns null, which
      // ends the word.
      p = row->fn(p + 1, w);
    }
  }
  return i;
}

void lkopt_applyClasses(void) {
  for (uint32_t i = 0; i < vec_size(lkopt.aspecs); i++) parse_class_ranges((const char *)vec_elementAt(lkopt.aspecs, i));
  for (uint32_t i = 0; i < vec_size(lkopt.sspecs); i++) {
    const char *r = (const char *)vec_elementAt(lkopt.sspecs, i);
    const char *eq = strchr(r, '=');
    const char *q = eq + 1;
    uint32_t size = 0, bound = 0, limit = 0;
    parse_number(&q, &size);
    if (*q == ',') {
      q++;
      parse_number(&q, &bound);
      if (*q == ',') {
        q++;
        parse_number(&q, &limit);
      }
    }
    Psect *c = sym_enter(stringcache_prefix(r, (uint32_t)(eq - r)), SY_ISGROUP | SY_GLOBAL)->sy_ps;
    // When several -S options name one class, the smallest size and the largest bound and limit
    // win: sizes 100 and 80 leave 80.
    if (c->ps_maxsize == 0 || size < c->ps_maxsize) c->ps_maxsize = size;
    if (bound > c->ps_reloc) c->ps_reloc = bound;
    if (limit > c->ps_limit) c->ps_limit = limit;
  }
  for (uint32_t i = 0; i < vec_size(lkopt.dspecs); i++) {
    const char *r = (const char *)vec_elementAt(lkopt.dspecs, i);
    const char *eq = strchr(r, '=');
    const char *q = eq + 1;
    uint32_t delta = 1;
    parse_number(&q, &delta);
    // The map divides by ps_delta, so a delta of 0 becomes 1. The last -D for a class wins.
    sym_enter(stringcache_prefix(r, (uint32_t)(eq - r)), SY_ISGROUP | SY_GLOBAL)->sy_ps->ps_delta = delta ? delta : 1;
  }
}
