// simcli: the simulators' shared command line (see simcli.h).
#include "simcli.h"

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "osdep.h"
#include "passopt.h"
#include "simload.h"
#include "stringcache.h"
#include "zeldebug.h"
#include "zelinstdir.h"

// Turns a simulator's command line into a loaded machine and a report. simcli_parse only stores
// the option words in simcli. simcli_load must run before simcli_resolve, because the names of
// --out and --dump may be symbols and are checked against the attached machine. The addresses
// resolved there are what simcli_onWrite compares with during the run and what simcli_finish reads
// at the stop. Errors found on the way go through simcli_usage, which ends the program.
SimCliState simcli;

[[noreturn]] static void finish(int status) {
  // Output is flushed before the exit so that a failed write, such as on a full disk, turns even
  // status 0 into 2.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "%s: cannot write the output\n", simcli.prog);
    status = 2;
  }
  zeldebug_packageFinish();
  exit(status);
}

/* A fatal report of the support library (a broken device description, a
** failed command file) is a file error: nothing has run. */
void cleanExit(int status) {
  // Guards against re-entry: a fatal report raised while finish is already running exits at once
  // instead of recursing.
  static int exiting;
  if (exiting) exit(2);
  exiting = 1;
  finish(status == 0 ? 0 : 2);
}

void simcli_usage(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stderr, "%s: ", simcli.prog);
  vfprintf(stderr, fmt, ap);
  fprintf(stderr, "\n");
  va_end(ap);
  finish(2);
  exit(2);
}

static void onCpu(const char *v, const char *) { simcli.cpu = v; }
static void onChipPath(const char *v, const char *) { simcli.chipPath = v; }
static void onHex(const char *v, const char *) { simcli.hex = v; }
static void onBin(const char *v, const char *) { simcli.bin = v; }
static void onSym(const char *v, const char *) { simcli.sym = v; }
static void onTrace(const char *, const char *) { simcli.trace = 1; }
static void onFill(const char *v, const char *) { simcli.fill = v; }

static void onOut(const char *v, const char *w) {
  // simcli_usage does not return, so the store below stays inside the array; the 65th --out is
  // refused.
  if (simcli.outCount == SIMCLI_MAX_OUTS) simcli_usage("too many --out options: %s", w);
  simcli.outs[simcli.outCount++] = v;
}

static void onDump(const char *v, const char *w) {
  if (simcli.dumpCount == SIMCLI_MAX_DUMPS) simcli_usage("too many --dump options: %s", w);
  simcli.dumps[simcli.dumpCount++] = v;
}

static void onIrq(const char *v, const char *w) {
  if (simcli.irqCount == SIMCLI_MAX_IRQS) simcli_usage("too many --irq options: %s", w);
  simcli.irqs[simcli.irqCount++] = v;
}

// Only the 0x prefix changes the base, so "010" is ten, not octal. On failure *out keeps its old
// value, which lets callers preset a default.
int simcli_number(const char *text, uint64_t max, uint64_t *out) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, text += 2;
  // strtoull would accept a sign or leading blank itself, and would wrap "-1" to a huge value. A
  // bare "0x" is empty by now and is refused too.
  if (text[0] == 0 || text[0] == '-' || text[0] == '+' || text[0] == ' ') return 0;
  char *end;
  errno = 0;
  unsigned long long v = strtoull(text, &end, base);
  // Trailing characters, overflow (errno) and values above max all fail: with max 0xFF, "0xFF"
  // gives 255 and "256" is refused.
  if (*end != 0 || errno != 0 || v > max) return 0;
  *out = v;
  return 1;
}

static void onMaxCycles(const char *v, const char *w) {
  if (!simcli_number(v, UINT64_MAX, &simcli.maxCycles)) simcli_usage("bad cycle count: %s", w);
}

static const PassOptRow kSharedRows[] = {
  {"-mcpu=", PASSOPT_CASE, onCpu},
  {"--hex=", PASSOPT_CASE, onHex},
  {"--bin=", PASSOPT_CASE, onBin},
  {"--sym=", PASSOPT_CASE, onSym},
  {"--out=", PASSOPT_CASE, onOut},
  {"--dump=", PASSOPT_CASE, onDump},
  {"--max-cycles=", PASSOPT_CASE, onMaxCycles},
  {"--fill=", PASSOPT_CASE, onFill},
  {"--irq=", PASSOPT_CASE, onIrq},
  {"--trace", PASSOPT_WORD, onTrace},
  {"-C", PASSOPT_CASE, onChipPath},
  {nullptr, 0, nullptr}};

// Counts the closing null row: 31 rows are usable and the shared table takes 11, leaving 20 for
// the program's own.
enum { MAX_ROWS = 32 };

void simcli_parse(const char *prog, int argc, char **argv, const PassOptRow *extra) {
  simcli = SimCliState{};
  // Set before any option is read, since the error messages print it.
  simcli.prog = prog;
  simcli.maxCycles = 100000000;
  passopt_reset();
  passopt.progName = prog;
  passopt.exitFn = finish;
  zeldebug_setTraceName(prog);
  /* One table, the program's rows first, so that passopt_apply tries the
  ** common pass options only after all of them. */
  static PassOptRow rows[MAX_ROWS];
  uint32_t n = 0;
  for (const PassOptRow *r = extra; r != nullptr && r->name != nullptr && n + 1 < MAX_ROWS; r++) rows[n++] = *r;
  for (const PassOptRow *r = kSharedRows; r->name != nullptr && n + 1 < MAX_ROWS; r++) rows[n++] = *r;
  rows[n] = PassOptRow{nullptr, 0, nullptr};
  char **words;
  int count = passopt_readWords(argc, argv, &words);
  for (int i = 1; i < count; i++)
    if (!passopt_apply(rows, words[i])) simcli_usage("unknown option %s", words[i]);
  if (simcli.cpu == nullptr || simcli.cpu[0] == 0) simcli_usage("no device given (-mcpu=DEV)");
  // True when both are null or both are given, so exactly one image passes.
  if ((simcli.hex == nullptr) == (simcli.bin == nullptr)) simcli_usage("give one of --hex=FILE and --bin=FILE");
}

ChipInfo *simcli_device(void) {
  const char *path = simcli.chipPath;
  if (path == nullptr) {
    const char *nyx = zelinstdir(ZELINSTDIR_NYX);
    if (nyx == nullptr) simcli_usage("no install tree found for the device descriptions; give -C");
    path = stringcache_printf("%s/dat", nyx);
  }
  if (!osdep_fileExists(path)) simcli_usage("no device description file or directory %s", path);
  ChipInfo *ci = chip_find(path, simcli.cpu);
  if (ci == nullptr) simcli_usage("unknown device %s", simcli.cpu);
  return ci;
}

uint8_t simcli_load(void) {
  const char *err = simcli.hex ? simload_hex(simcli.hex) : simload_bin(simcli.bin);
  if (err == nullptr && simcli.sym) err = simload_sym(simcli.sym);
  if (err != nullptr) simcli_usage("%s", err);
  uint64_t fill = 0xA5;
  // The limit of 0xFF makes the narrowing cast below lossless.
  if (simcli.fill && !simcli_number(simcli.fill, 0xFF, &fill)) simcli_usage("bad fill byte: --fill=%s", simcli.fill);
  return (uint8_t)fill;
}

/* REG or NAME: an SFR of the device, a symbol, or a hexadecimal address;
** it must lie in data memory. */
static uint32_t dataAddress(ChipInfo *ci, const char *name, const char *word) {
  const SimMachine *m = simload.machine;
  uint32_t a;
  // The order decides clashes: a register hides a symbol of the same name, and hexadecimal comes
  // last, so "ADD" is address 0xADD only when neither lookup knows it.
  ChipSfr *s = chip_findSfr(ci, name);
  if (s != nullptr) {
    a = s->sfr_address;
  } else if (simload_symbol(name, &a)) {
    // Only symbol values pass through this optional hook; register and typed addresses are used as
    // they are.
    if (m->symbolData) a = m->symbolData(a);
  } else {
    const char *p = name[0] == '0' && (name[1] == 'x' || name[1] == 'X') ? name + 2 : name;
    char *end;
    errno = 0;
    unsigned long v = *p ? strtoul(p, &end, 16) : 0;
    // *p is tested first because end is unset for empty text. The 32-bit limit matters where
    // unsigned long is wider than the cast below.
    if (*p == 0 || *end != 0 || errno != 0 || v > 0xFFFFFFFFul)
      simcli_usage("%s names no register, symbol or address: %s", name, word);
    a = (uint32_t)v;
  }
  if (a >= m->dataSize) simcli_usage("%s (0x%X) lies outside data memory: %s", name, a, word);
  return a;
}

static void resolveOuts(ChipInfo *ci) {
  for (uint32_t i = 0; i < simcli.outCount; i++)
    simcli.outAddr[i] = simload.machine->watch(dataAddress(ci, simcli.outs[i], simcli.outs[i]));
}

static void resolveDumps(ChipInfo *ci) {
  for (uint32_t i = 0; i < simcli.dumpCount; i++) {
    const char *d = simcli.dumps[i];
    // Splits at the last colon, so "buf+4:8" with buf at 0x200 gives name "buf", offset 4 and size
    // 8, and dumps 0x204 to 0x20B.
    const char *colon = strrchr(d, ':');
    uint64_t size, off = 0;
    if (colon == nullptr || !simcli_number(colon + 1, 0x10000, &size) || size == 0)
      simcli_usage("--dump needs NAME[+OFF]:SIZE: %s", d);
    char name[256];
    size_t n = (size_t)(colon - d);
    if (n == 0 || n >= sizeof name) simcli_usage("--dump needs NAME[+OFF]:SIZE: %s", d);
    memcpy(name, d, n);
    name[n] = 0;
    char *plus = strchr(name, '+');
    if (plus != nullptr) {
      *plus = 0;
      if (!simcli_number(plus + 1, 0x10000, &off)) simcli_usage("bad offset in --dump: %s", d);
    }
    uint32_t a = dataAddress(ci, name, d);
    // off and size are 64-bit, so the sum cannot wrap past the check.
    if (a + off + size > simload.machine->dataSize) simcli_usage("--dump runs past data memory: %s", d);
    simcli.dumpAddr[i] = (uint32_t)(a + off);
    simcli.dumpSize[i] = (uint32_t)size;
    // The entry becomes its printed label, "buf+4" without the size, so the names are to be
    // resolved once per parse.
    simcli.dumps[i] = stringcache_prefix(d, (uint32_t)n);
  }
}

void simcli_resolve(ChipInfo *ci) {
  resolveOuts(ci);
  resolveDumps(ci);
}

void simcli_onWrite(void *, uint32_t addr, uint8_t value, uint64_t cycle) {
  // No break at a match: a register named by two --out options prints two lines, each with the
  // name as typed.
  for (uint32_t i = 0; i < simcli.outCount; i++)
    if (simcli.outAddr[i] == addr) printf("%s 0x%02X @%" PRIu64 "\n", simcli.outs[i], value, cycle);
}

FILE *simcli_trace(void) {
  if (!simcli.trace) return nullptr;
  // Static because stderr goes on using the buffer after this function returns. setvbuf has to
  // precede other output on the stream, so call this before writing trace lines.
  static char traceBuf[1 << 16];
  setvbuf(stderr, traceBuf, _IOFBF, sizeof traceBuf);
  return stderr;
}

void simcli_finish(const char *stopText, uint32_t pc, uint64_t cycles, int status) {
  printf("stop %s pc=%06X cycles=%" PRIu64 "\n", stopText, pc, cycles);
  for (uint32_t i = 0; i < simcli.dumpCount; i++) {
    printf("%s =", simcli.dumps[i]);
    // Reads the memory as it stands at the stop; resolveDumps has already checked that the range
    // fits.
    for (uint32_t b = 0; b < simcli.dumpSize[i]; b++) printf(" %02x", simload.machine->peek(simcli.dumpAddr[i] + b));
    printf("\n");
  }
  if (simcli.trace) fflush(stderr);
  finish(status);
}
