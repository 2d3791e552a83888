// The code generator program: options, start-up steps, the assembly header,
// the interrupt exit and the close check.
#include "main.h"
#include "sdb.h"
#include "ptrflags.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

#include "alert.h"
#include "chipinfo.h"
#include "chip.h"
#include "cfgdata.h"
#include "cmode.h"
#include "config.h"
#include "hash.h"
#include "html.h"
#include "interrupts.h"
#include "lex.h"
#include "lib.h"
#include "lists.h"
#include "osdep.h"
#include "outfile.h"
#include "passopt.h"
#include "registry.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"
#include "dump.h"
#include "func.h"
#include "space.h"
#include "wpa.h"

CgSettings gCg;

void cg_reset(void) {
  gCg = CgSettings{};
  gCg.blockMask = -1;
  gCg.addrqual = 4;
  gCg.c90 = 1;
  gCg.libNotC99 = 1;
  gCg.numFormat = "0%lXh";
}

void cg_exitRoutine(void) { zeldebug_packageFinish(); }

/* ---- Small services ---- */

static const TargetWord kAddrqual[] = {{"require", 4}, {"ignore", 1}, {"request", 2}, {"reject", 8}, {nullptr, 0}};

void setAddrqual(const char *word) {
  const TargetWord *w = kAddrqual;
  while (w->word != nullptr && strcasecmp(w->word, word) != 0) w++;
  if (w->word == nullptr) alert_fatal(923, word);
  gCg.addrqual = w->bits;
  if (gCg.addrqual > gCg.addrqualMax) gCg.addrqualMax = gCg.addrqual;
}

const char *buildOptionString(void) {
  return stringcache_printf("O%s%u%s%s%s", (gCg.mode & target.modeGlobopt) ? "g" : "", (unsigned)gCg.globopt,
                            (gCg.mode & target.modeSpaceopt) ? "s" : "", (gCg.mode & target.modeSpeedopt) ? "f" : "",
                            gCg.kFlag ? "k" : "");
}

void readAddrFile(const char *path, HashTable **table, const char *description) {
  *table = hash_new_func(67, hash_string, hash_stringCompare, __FILE__, __LINE__);
  FILE *fp = fopen(path, "r");
  if (fp == nullptr) alert_fatal(141, description, path);
  /* Names of any length: each line is read whole and split; a line that is
  ** not a name followed by a hexadecimal number ends the reading. */
  for (;;) {
    const char *line = stringcache_readLine(fp);
    if (line == nullptr) break;
    Vector *w = stringcache_split(line, " \t\r\n\f\v");
    uint32_t n = vec_size(w);
    if (n == 0) {
      vec_destroy(w);
      continue;
    }
    const char *name = (const char *)vec_elementAt(w, 0);
    const char *num = (const char *)vec_elementAt(w, 1);
    char *end = nullptr;
    unsigned long long addr = num ? strtoull(num, &end, 16) : 0;
    vec_destroy(w);
    if (num == nullptr || end == num || *end != 0 || n != 2) break;
    if (!hash_haskey(*table, name)) hash_insert_func(*table, name, (void *)(uintptr_t)addr, __FILE__, __LINE__);
  }
  fclose(fp);
}

int isVolatileSfrAccess(const Node *t) {
  if (gCg.nvolsfrs == 0 || t == nullptr) return 0;
  while (t && (t->t_op == O_ADDR || t->t_op == O_BITFIELD || t->t_op == O_STAR || t->t_op == O_PLUS)) t = t->t_left;
  if (t == nullptr || (t->t_op != O_ID && t->t_op != O_CONST) || t->t_sym == nullptr) return 0;
  const Symbol *s = t->t_sym;
  if (s->s_space == nullptr || s->s_space->v_space != 1) return 0;
  if (!(s->s_flags & (ABSADDR | DYNABSADDR))) return 0;
  uint64_t addr = s->s_addr;
  if (typeIsBit(s->s_type)) addr /= 8;
  for (uint32_t i = 0; i < gCg.nvolsfrs && gCg.volsfrs[i].lo <= addr; i++)
    if (addr <= gCg.volsfrs[i].hi) return 1;
  return 0;
}

static const char *const kTestNames[CGTEST_COUNT] = {
#define X(name) #name,
    CG_TEST_SWITCHES
#undef X
};

void testoptsParse(const char *list) {
  Vector *w = stringcache_split(list, ",");
  for (uint32_t i = 0; i < vec_size(w); i++) {
    const char *word = (const char *)vec_elementAt(w, i);
    for (uint32_t k = 0; k < CGTEST_COUNT; k++) {
      if (strncasecmp(word, kTestNames[k], strlen(kTestNames[k])) != 0) continue;
      gCg.tests[k].on = 1;
      const char *eq = strchr(word, '=');
      if (eq && eq[1]) gCg.tests[k].param = stringcache_add(eq + 1);
      break;
    }
  }
  vec_destroy(w);
}

int64_t constOperandValue(const Node *node, const char *file, uint32_t line) {
  if (node->t_right && node->t_right->t_op == O_CONST) return node->t_right->t_val;
  if (node->t_left && node->t_left->t_op == O_CONST) return node->t_left->t_val;
  const char *saveFile = gLex.file;
  uint32_t saveLine = gLex.line;
  gLex.file = file;
  gLex.line = line;
  alert_msgOnce(1387);
  gLex.file = saveFile;
  gLex.line = saveLine;
  return 0;
}

/* ---- Options ---- */

static OutFile *cg_create(const char *name, const char *what) {
  OutFile *of = outfile_open(name);
  if (of == nullptr) alert_fatal(378, what, name);
  return of;
}

static void opt_volsfrs(const char *v) {
  Vector *w = stringcache_split(v, ",-");
  uint32_t n = vec_size(w);
  if (n == 0 || n % 2 != 0) {
    vec_destroy(w);
    return;
  }
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    uint32_t lo, hi;
    const char *p = (const char *)vec_elementAt(w, i), *q = (const char *)vec_elementAt(w, i + 1);
    if (getnum(&p, &lo) || getnum(&q, &hi)) continue;
    /* Insert sorted, merging with touching or overlapping ranges. */
    VolRange r = {lo, hi};
    VolRange *out = (VolRange *)calloc(gCg.nvolsfrs + 1, sizeof *out);
    uint32_t m = 0;
    int placed = 0;
    for (uint32_t k = 0; k < gCg.nvolsfrs; k++) {
      VolRange c = gCg.volsfrs[k];
      if (c.hi + 1 < r.lo) out[m++] = c;
      else if (r.hi + 1 < c.lo) {
        if (!placed) out[m++] = r, placed = 1;
        out[m++] = c;
      } else {
        r.lo = c.lo < r.lo ? c.lo : r.lo;
        r.hi = c.hi > r.hi ? c.hi : r.hi;
      }
    }
    if (!placed) out[m++] = r;
    free(gCg.volsfrs);
    gCg.volsfrs = out;
    gCg.nvolsfrs = m;
  }
  vec_destroy(w);
}

static void opt_stack(const char *v) {
  static const TargetWord kStack[] = {{"auto", 10}, {"compiled", 1}, {"hybrid", 2}, {"reentrant", 4}, {nullptr, 0}};
  for (const TargetWord *w = kStack; w->word; w++)
    if (tolower((unsigned char)v[0]) == w->word[0] && strcasecmp(v, w->word) == 0) gCg.stackModel = w->bits;
}

static void opt_runtime(const char *v) {
  for (const TargetWord *w = target.runtimeWords; w->word; w++)
    if (strcmp(w->word, v) == 0) {
      gCg.runtime |= w->bits;
      return;
    }
  alert_printf("Unknown runtime option \"%s\"", v);
}

static void opt_pragmaconfig(const char *v) {
  if (strcmp(v, "driver") == 0) gCg.pragmaconfig = PRAGMA_CONFIG_DRIVER;
  else if (strcmp(v, "as") == 0) gCg.pragmaconfig = PRAGMA_CONFIG_AS;
  else alert_printf("Unknown --pragmaconfig option \"%s\"", v);
}

static void opt_udf(const char *v) {
  /* The HTML writer opens the page under its own name: the frameset's
  ** content and contents pages are named after it ("main_" and "toc_" and
  ** the page's name), so a temporary name would end up in theirs. */
  if (HTML_open(v, "Code generator information for ", v, "udf_styles.css") != nullptr) {
    HTML_useTOC(3);
    gCg.udfOpen = 1;
  }
}

/* Long options: LONGOPT(text, 1 prefix / 0 exact, action on the value v). */
#define CG_LONG_OPTIONS                                                                     \
  LONGOPT("codecov=", 1, gCg.coverage = strcmp(v, "ram") == 0)                              \
  LONGOPT("edf=", 1, passopt_onEdf(v, word))                                                \
  LONGOPT("udf=", 1, opt_udf(v))                                                            \
  LONGOPT("std=", 1, if (strcmp(v, "c99") == 0) gCg.c90 = 0)                                \
  LONGOPT("stdlib=", 1, reg_set_c_stdlib(v); gCg.stdlib = stringcache_add(v); gCg.stdlibGiven = 1; \
          if (strcmp(v, "c99") == 0) gCg.libNotC99 = 0)                                     \
  LONGOPT("msgdisable=", 1, passopt_onStateList(v, word))                                   \
  LONGOPT("addrqual=", 1, setAddrqual(v))                                                   \
  LONGOPT("emax=", 1, alert_setErrorLimit((uint32_t)strtoul(v, nullptr, 10)))               \
  LONGOPT("cfgprefix=", 1, gCg.cfgprefix = stringcache_add(v))                              \
  LONGOPT("runtime=", 1, opt_runtime(v))                                                    \
  LONGOPT("pragmaconfig=", 1, opt_pragmaconfig(v))                                          \
  LONGOPT("ver", 0, version_banner(); cg_exitRoutine(); exit(0))                            \
  LONGOPT("test=", 1, testoptsParse(v))                                                     \
  LONGOPT("sfrs=", 1, readAddrFile(v, &gCg.sfrs, "sfr addresses file"))                     \
  LONGOPT("intfuncs=", 1, readAddrFile(v, &gCg.intfuncs, "interrupt functions file"))       \
  LONGOPT("funcdat=", 1, gCg.funcdat = cg_create(v, "function data"))                       \
  LONGOPT("cfgdata=", 1, if (strcmp(v, "disabled") == 0) cfg_disable(); else { cfg_set_filename(v); gConfig.dbGiven = 1; }) \
  LONGOPT("cmode=", 1, cmode_set(v))                                                        \
  LONGOPT("stack=", 1, opt_stack(v))                                                        \
  LONGOPT("debugflp", 0, gCg.debugflp = 1)                                                  \
  LONGOPT("volsfrs=", 1, opt_volsfrs(v))                                                    \
  LONGOPT("minkvg", 1, gCg.minkvg |= strcasecmp(word + 2, "minkvg=all") == 0 ? 2 : 1)       \
  LONGOPT("maxinyx", 0, gCg.maxinyx = 1)                                                    \
  LONGOPT("duplicates", 0, gCg.duplicates = 1)                                              \
  LONGOPT("indir_calls", 0, int_setIndirCalls())                                            \
  LONGOPT("interrupts=", 1, if (isdigit((unsigned char)v[0])) int_addLevelMask((uint32_t)(v[0] - '0') & ~1u)) \
  LONGOPT("zeldebug=", 1, opt_zeldebug(v, word))                                            \
  LONGOPT("undefints=", 1, int_setUndefHandling(v))                                         \
  LONGOPT("ivtinit=", 1, int_setIvtInit(v))                                                 \
  LONGOPT("ll=", 1, gCg.longlong = isdigit((unsigned char)v[0]) ? (uint32_t)(v[0] - '0') : 0) \
  LONGOPT("legacy_config=", 1, gCg.legacyConfig = v[0] != '0')                              \
  LONGOPT("cgen_inc=", 1, gCg.cgenInc = stringcache_add(v))

static void opt_zeldebug(const char *v, const char *word) {
  zeldebug_parseOptions(word);
  if (zeldebug_flags) {
    if (passopt.commandFile) zeldebug_packageAdd(passopt.commandFile);
    zeldebug_logArgv(gCg.nwords, gCg.words);
  }
}

static void cg_longOption(const char *word) {
  const char *text = word + 2;
#define LONGOPT(name, prefix, action)                                              \
  if (prefix ? strncasecmp(text, name, strlen(name)) == 0 : strcasecmp(text, name) == 0) { \
    const char *v = text + strlen(name);                                           \
    (void)v;                                                                       \
    action;                                                                        \
    return;                                                                        \
  }
  CG_LONG_OPTIONS
#undef LONGOPT
  alert_msg(717, '-');
}

/* -B, -N, -Q: a record under the name, which is also referenced from assembly. */
static void cg_nameRecord(HashTable *h, const char *spec, int kind) {
  Vector *w = stringcache_split(spec, ":");
  const char *name = (const char *)vec_elementAt(w, 0);
  if (name != nullptr) {
    AsmCallRec *r = (AsmCallRec *)calloc(1, sizeof *r);
    r->name = name;
    const char *a = (const char *)vec_elementAt(w, 1), *b = (const char *)vec_elementAt(w, 2);
    if (kind == 'B') {
      r->a = a ? (uint32_t)strtoul(a, nullptr, 10) : 0;
      if (r->a == 0) r->a = 1;
    } else if (kind == 'N') {
      r->a = a ? (uint32_t)strtoul(a, nullptr, 10) : 0;
      r->b = b ? (uint32_t)strtoul(b, nullptr, 10) : 0;
    } else {
      const char *colon = strchr(spec, ':');
      r->text = colon ? stringcache_add(colon + 1) : nullptr;
    }
    if (!hash_haskey(h, name)) hash_insert_func(h, name, r, __FILE__, __LINE__);
    else free(r);
    asmRefNameAdd(name);
  }
  vec_destroy(w);
}

static void cg_optLetters(const char *p) {
  while (*p) {
    char c = *p++;
    int64_t num = 0;
    int hasNum = 0;
    if (isdigit((unsigned char)*p)) {
      hasNum = 1;
      if (p[1] == 'x' || p[1] == 'X') {
        num = (int64_t)strtoull(p + 2, (char **)&p, 16);
      } else {
        num = (int64_t)strtoull(p, (char **)&p, 10);
      }
      num = (int8_t)(num & 0xFF);
    }
    switch (c) {
    case 'A': case 'a': gCg.mode |= target.modeAutostatic; break;
    case 'F': case 'f': gCg.mode |= target.modeSpeedopt | target.modeFullopt; break;
    case 'S': case 's': gCg.mode |= target.modeSpaceopt | target.modeFullopt; break;
    case 'G': case 'g': case 'U': case 'u':
      gCg.mode |= target.modeGlobopt;
      if (gCg.globopt == 0 && hasNum && num >= 1) gCg.globopt = (uint8_t)num;
      break;
    case 'K': case 'k': gCg.kFlag = 1; break;
    case 'L': case 'l': break;
    case 'V': case 'v':
      if (num != 0) gCg.blockMask = num;
      break;
    default: alert_msg(747, c); break;
    }
  }
}

static void cg_modeOption(const char *v) {
  if (isdigit((unsigned char)v[0])) {
    char *end;
    unsigned long n = strtoul(v, &end, 10);
    if (*end == 0 && n < target.modeCount) {
      gCg.mode |= 1u << n;
      return;
    }
  } else {
    const char *up = stringcache_upper(v);
    for (uint32_t i = 0; i < target.modeCount; i++)
      if (target.modeNames[i] && strcmp(target.modeNames[i], up) == 0) {
        gCg.mode |= 1u << i;
        return;
      }
  }
  alert_msg(716, v);
}

static void cg_chipOption(const char *word) {
  const char *spec = word + 2;
  if (spec[0] == 'M' && spec[1] == 'S') {
    parse_memory_space(spec + 2, &gCg.memSpaces);
    return;
  }
  Vector *w = stringcache_split(spec, ",");
  for (uint32_t i = 0; i < vec_size(w); i++) {
    const char *p = (const char *)vec_elementAt(w, i);
    if (strncmp(p, "NYX", 3) == 0) {
      if (gCg.chipWord != nullptr) alert_typedText("F", "chip (%s) redefined by %s", gCg.chipWord + 3, word);
      gCg.chipWord = p;
    } else if (strncmp(p, "sec=", 4) == 0 && i + 1 < vec_size(w)) {
      /* "sec=SECTION,SPACE" holds a comma of its own: it takes the next
      ** word as its second part. */
      i++;
      vec_add(gCg.targetWords, (void *)stringcache_printf("%s,%s", p, (const char *)vec_elementAt(w, i)));
    } else {
      vec_add(gCg.targetWords, p);
    }
  }
  vec_destroy(w);
}

void cg_option(const char *word) {
  const char *v = word + 2;
  char c = word[1];
  if (c == '-') {
    cg_longOption(word);
    return;
  }
  switch (toupper((unsigned char)c)) {
  case 'A':
    gCg.aGiven = 1;
    if (v[0] != '-') {
      gCg.out = cg_create(v, "output");
      gCg.outName = stringcache_add(v);
    }
    return;
  case 'B': if (v[0]) cg_nameRecord(gCg.asmCalled, v, 'B'); return;
  case 'C': gCg.chipFile = stringcache_add(v); return;
  case 'E': passopt_onFormat(v, word); return;
  case 'F': gCg.summary = 1; return;
  case 'P': cg_chipOption(word); return;
  case 'W': passopt_onWarn(v, word); return;
  default: break;
  }
  switch (c) {
  case 'D':
    gCg.sdb = 1;
    sdbOpen(v);
    return;
  case 'M': cg_modeOption(v); return;
  case 'N': cg_nameRecord(gCg.sizeFloors, v, 'N'); return;
  case 'O': case 'Z': cg_optLetters(v); return;
  case 'Q': cg_nameRecord(gCg.asmPairs, v, 'Q'); return;
  case 'R':
    if (v[0] == 'D') gCg.numFormat = "%ld";
    return;
  case 'S': gCg.regAnnotate = 1; return;
  case 'q': gCg.mode &= ~(target.modeSpeedopt | target.modeSpaceopt); return;
  default: alert_msg(717, c); return;
  }
}

void cg_normaliseOpt(void) {
  uint32_t fast = gCg.mode & (target.modeSpeedopt | target.modeSpaceopt);
  if (gCg.globopt == 0 || gCg.globopt == 1) gCg.globopt = fast ? 9 : 1;
  else gCg.globopt = 9;
  if (fast) gCg.mode |= target.modeFullopt;
}

/* ---- Assembly header ---- */

static int cg_sfrEquate(void *ctx, void *key, void *value) {
  Vector *v = (Vector *)ctx;
  vec_add(v, key);
  return 0;
}

static int cg_strcmp(const void *a, const void *b) { return strcmp(*(const char *const *)a, *(const char *const *)b); }

void cg_emitHeader(void) {
  asmPrintf("\tsubtitle \"Orvik C Compiler %s %s\"\n\n", version_string(), buildOptionString());
  asmPrintf("pagewidth 120\n");
  asmPrintf("\tprocessor\t%s\n", gCg.chip->c_name);
  const char *dev = stringcache_lower(gCg.chip->c_alias ? gCg.chip->c_alias : gCg.chip->c_name);
  const char *dir = gCg.cgenInc ? gCg.cgenInc : stringcache_join(reg_instdir(REG_INCLUDE) ? reg_instdir(REG_INCLUDE) : "", "proc");
  asmPrintf("include \"%s\"\n", stringcache_join(dir, stringcache_printf("%s.cgen.inc", dev)));
  emitAsmMacros();
  if (gCg.sfrs != nullptr) {
    Vector *keys = vec_new_func(__FILE__, __LINE__);
    hash_walk(gCg.sfrs, keys, cg_sfrEquate);
    vec_sort(keys, cg_strcmp);
    for (uint32_t i = 0; i < vec_size(keys); i++) {
      const char *name = (const char *)vec_elementAt(keys, i);
      size_t n = strlen(name);
      if (n < 3 || (n >= 4 && strcasecmp(name + n - 4, "bits") == 0)) continue;
      asmPrintf("%s equ 0x%lX\n", name + 1, (unsigned long)(uintptr_t)hash_lookup(gCg.sfrs, name));
    }
    vec_destroy(keys);
  }
}

/* ---- The interrupt signal ---- */

static void cg_onInterrupt(int sig) {
  /* Only async-signal-safe calls: the temporaries of the open outputs go,
  ** so no half-written output is ever left behind. */
  OutFile *open[] = {gCg.out, gCg.sdbFile, gCg.funcdat};
  for (OutFile *of : open)
    if (of != nullptr && of->temp != nullptr) unlink(of->temp);
  _exit(151);
}

static void cg_routeInterrupt(void) {
  struct sigaction old;
  if (sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = cg_onInterrupt;
  sigfillset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

/* ---- main ---- */

static int cg_commit(OutFile **of) {
  if (*of == nullptr) return 0;
  int rc = outfile_commit(*of);
  *of = nullptr;
  return rc;
}

int cg_main(int argc, char **argv) {
  /* Names, file names and type texts of every module of a program are
  ** interned: a table for programs of thousands of functions. */
  stringcache_setBuckets(1u << 16);
  cg_reset();
  sdb_reset();
  int_reset();
  config_reset();
  lib_reset();
  passopt_reset();
  passopt.progName = target.prompt;
  passopt.emptyEMode = 1;
  zeldebug_setTraceName(stringcache_lower(target.prompt));
  char **words;
  int n = passopt_readWords(argc, argv, &words);
  gCg.words = words;
  gCg.nwords = n;
  /* Before the options. */
  gCg.targetWords = vec_new_func(__FILE__, __LINE__);
  alert_setErrorLimit(10);
  gCg.addrqual = 4;
  gCg.asmCalled = hash_new_func(128, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gCg.sizeFloors = hash_new_func(128, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gCg.asmPairs = hash_new_func(128, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gCg.blockMask = -1;
  gTypes.longlong = &gCg.longlong;
  int i = 1;
  for (; i < n && words[i][0] == '-'; i++) cg_option(words[i]);
  gCg.inputs = vec_new_func(__FILE__, __LINE__);
  for (; i < n; i++) vec_add(gCg.inputs, words[i]);

  if (gCg.chipWord == nullptr) alert_typedText("F", "no chip specified, use -P<chip> option");
  gCg.chip = chip_load(gCg.chipFile, gCg.chipWord);
  if (gCg.maxinyx) chip_deriveMemory(gCg.chip);
  ptrflags_init();
  setupTarget();
  parseTargetOptions(gCg.targetWords);
  vec_destroy(gCg.targetWords);
  gCg.targetWords = nullptr;
  if (!gCg.stdlibGiven) reg_set_c_stdlib(gCg.c90 ? "c90" : "c99");
  if (gCg.summary) gCg.regAnnotate = 0;
  lex_bindPosition();
  if (!gCg.aGiven && vec_size(gCg.inputs) > 0) {
    const char *in = (const char *)vec_elementAt(gCg.inputs, 0);
    if (freopen(in, "r", stdin) == nullptr) alert_fatal(141, "input", in);
    const char *outw = (const char *)vec_elementAt(gCg.inputs, 1);
    if (outw != nullptr) {
      gCg.out = cg_create(outw, "output");
      gCg.outName = stringcache_add(outw);
    }
  }
  if (gCg.out == nullptr) gCg.out = outfile_open(nullptr);
  if (gCg.udfOpen) {
    HTML_anchor("CGEN");
    Vector *wv = vec_new_func(__FILE__, __LINE__);
    for (int k = 0; k < n; k++) vec_add(wv, words[k]);
    HTML_commandLine(wv, n, "Code generator");
    vec_destroy(wv);
  }
  cg_normaliseOpt();
  if (!gCg.summary) {
    cg_emitHeader();
    sdb_emitHeader();
  }
  spacesInit();
  cg_routeInterrupt();
  readIntermediateFiles(gCg.aGiven ? gCg.inputs : nullptr);
  dump_read();
  if (!alert_errorsOccurred()) wholeProgramPass();
  if (!alert_errorsOccurred() && gCg.summary) pfDump();
  if (!alert_errorsOccurred() && !gCg.summary) finishOutput();
  if (gCg.udfOpen) {
    if (!HTML_close()) alert_msg(739);
    gCg.udfOpen = 0;
  }
  /* A run that reported an error wrote no program: what it wrote (an empty
  ** main after input cut short, say) is dropped, and the files stay as
  ** they were. */
  if (alert_errorsOccurred())
    for (OutFile **of : {&gCg.out, &gCg.sdbFile, &gCg.funcdat}) {
      outfile_abort(*of);
      *of = nullptr;
    }
  if (cg_commit(&gCg.out) != 0) alert_msg(739);
  /* A full disk must not leave a truncated debug or function-data file
  ** behind a status of 0. */
  if (cg_commit(&gCg.sdbFile) != 0) alert_msg(739);
  if (cg_commit(&gCg.funcdat) != 0) alert_msg(739);
  cg_exitRoutine();
  return alert_errorsOccurred() ? 1 : 0;
}
