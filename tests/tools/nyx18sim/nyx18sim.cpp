// nyx18sim: runs a linked NYX18 image on the simulator, for the tests.
//
//   nyx18sim -mcpu=DEV [-C<file or dir>] (--hex=FILE | --bin=FILE) [--sym=FILE]
//            [--out=REG]... [--dump=NAME[+OFF]:SIZE]... [--max-cycles=N]
//            [--fill=BYTE] [--irq=CYCLE:high|low[:SOURCE]]... [--xinst] [--trace]
//
// REG and NAME are an SFR name of the device, a symbol of --sym or a
// hexadecimal address; OFF, SIZE, BYTE and N are decimal, or hexadecimal
// after "0x"; SOURCE is an interrupt source of the device, by name or
// number.  Each write to an --out register prints "REG 0xHH @CYCLE" (CYCLE:
// the cycles run before the writing instruction); the last line is "stop
// REASON pc=XXXXXX cycles=N"; then each --dump prints "NAME = hh hh ...".
// Status 0 after halt or sleep, 1 after any other stop, 2 for a usage or
// file error (nothing is run then).
#include <cerrno>
#include <cstdarg>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "chipinfo.h"
#include "osdep.h"
#include "passopt.h"
#include "simcore.h"
#include "simload.h"
#include "stringcache.h"
#include "zeldebug.h"
#include "zelinstdir.h"

enum { MAX_OUTS = 64, MAX_DUMPS = 64, MAX_IRQS = 32 };

/* The command line, then what its names resolved to. */
struct SimOptions {
  const char *cpu, *chipPath, *hex, *bin, *sym;
  const char *outs[MAX_OUTS];
  uint32_t outAddr[MAX_OUTS];
  uint32_t outCount;
  const char *dumps[MAX_DUMPS];
  uint32_t dumpAddr[MAX_DUMPS], dumpSize[MAX_DUMPS];
  uint32_t dumpCount;
  const char *irqs[MAX_IRQS];
  uint32_t irqCount;
  uint64_t maxCycles;
  const char *fill;
  int xinst, trace;
};

static SimOptions opt;

static void finish(int status) {
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "nyx18sim: cannot write the output\n");
    status = 2;
  }
  zeldebug_packageFinish();
  exit(status);
}

/* A fatal report of the support library (a broken device description, a
** failed command file) is a file error: nothing has run. */
void cleanExit(int status) {
  static int exiting;
  if (exiting) exit(2);
  exiting = 1;
  finish(status == 0 ? 0 : 2);
}

[[noreturn]] static void usageError(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] static void usageError(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fprintf(stderr, "nyx18sim: ");
  vfprintf(stderr, fmt, ap);
  fprintf(stderr, "\n");
  va_end(ap);
  finish(2);
  exit(2);
}

static void onCpu(const char *v, const char *) { opt.cpu = v; }
static void onChipPath(const char *v, const char *) { opt.chipPath = v; }
static void onHex(const char *v, const char *) { opt.hex = v; }
static void onBin(const char *v, const char *) { opt.bin = v; }
static void onSym(const char *v, const char *) { opt.sym = v; }
static void onXinst(const char *, const char *) { opt.xinst = 1; }
static void onTrace(const char *, const char *) { opt.trace = 1; }
static void onFill(const char *v, const char *) { opt.fill = v; }

static void onOut(const char *v, const char *w) {
  if (opt.outCount == MAX_OUTS) usageError("too many --out options: %s", w);
  opt.outs[opt.outCount++] = v;
}

static void onDump(const char *v, const char *w) {
  if (opt.dumpCount == MAX_DUMPS) usageError("too many --dump options: %s", w);
  opt.dumps[opt.dumpCount++] = v;
}

static void onIrq(const char *v, const char *w) {
  if (opt.irqCount == MAX_IRQS) usageError("too many --irq options: %s", w);
  opt.irqs[opt.irqCount++] = v;
}

/* A whole number: decimal, or hexadecimal after 0x; 0 when the text is not
** one or exceeds max. */
static int number(const char *text, uint64_t max, uint64_t *out) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) base = 16, text += 2;
  if (text[0] == 0 || text[0] == '-' || text[0] == '+' || text[0] == ' ') return 0;
  char *end;
  errno = 0;
  unsigned long long v = strtoull(text, &end, base);
  if (*end != 0 || errno != 0 || v > max) return 0;
  *out = v;
  return 1;
}

static void onMaxCycles(const char *v, const char *w) {
  if (!number(v, UINT64_MAX, &opt.maxCycles)) usageError("bad cycle count: %s", w);
}

static const PassOptRow kSimRows[] = {
  {"-mcpu=", PASSOPT_CASE, onCpu},
  {"--hex=", PASSOPT_CASE, onHex},
  {"--bin=", PASSOPT_CASE, onBin},
  {"--sym=", PASSOPT_CASE, onSym},
  {"--out=", PASSOPT_CASE, onOut},
  {"--dump=", PASSOPT_CASE, onDump},
  {"--max-cycles=", PASSOPT_CASE, onMaxCycles},
  {"--fill=", PASSOPT_CASE, onFill},
  {"--irq=", PASSOPT_CASE, onIrq},
  {"--xinst", PASSOPT_WORD, onXinst},
  {"--trace", PASSOPT_WORD, onTrace},
  {"-C", PASSOPT_CASE, onChipPath},
  {nullptr, 0, nullptr}};

/* REG or NAME: an SFR of the device, a symbol, or a hexadecimal address;
** it must lie in data memory. */
static uint32_t dataAddress(ChipInfo *ci, const char *name, const char *word) {
  uint32_t a;
  ChipSfr *s = chip_findSfr(ci, name);
  if (s != nullptr) {
    a = s->sfr_address;
  } else if (!simload_symbol(name, &a)) {
    const char *p = name[0] == '0' && (name[1] == 'x' || name[1] == 'X') ? name + 2 : name;
    char *end;
    errno = 0;
    unsigned long v = *p ? strtoul(p, &end, 16) : 0;
    if (*p == 0 || *end != 0 || errno != 0 || v > 0xFFFFFFFFul)
      usageError("%s names no register, symbol or address: %s", name, word);
    a = (uint32_t)v;
  }
  if (a >= sim.ramSize) usageError("%s (0x%X) lies outside data memory: %s", name, a, word);
  return a;
}

static void resolveOuts(ChipInfo *ci) {
  for (uint32_t i = 0; i < opt.outCount; i++) {
    opt.outAddr[i] = dataAddress(ci, opt.outs[i], opt.outs[i]);
    sim_watch(opt.outAddr[i]);
  }
}

static void resolveDumps(ChipInfo *ci) {
  for (uint32_t i = 0; i < opt.dumpCount; i++) {
    const char *d = opt.dumps[i];
    const char *colon = strrchr(d, ':');
    uint64_t size, off = 0;
    if (colon == nullptr || !number(colon + 1, 0x10000, &size) || size == 0)
      usageError("--dump needs NAME[+OFF]:SIZE: %s", d);
    char name[256];
    size_t n = (size_t)(colon - d);
    if (n == 0 || n >= sizeof name) usageError("--dump needs NAME[+OFF]:SIZE: %s", d);
    memcpy(name, d, n);
    name[n] = 0;
    char *plus = strchr(name, '+');
    if (plus != nullptr) {
      *plus = 0;
      if (!number(plus + 1, 0x10000, &off)) usageError("bad offset in --dump: %s", d);
    }
    uint32_t a = dataAddress(ci, name, d);
    if (a + off + size > sim.ramSize) usageError("--dump runs past data memory: %s", d);
    opt.dumpAddr[i] = (uint32_t)(a + off);
    opt.dumpSize[i] = (uint32_t)size;
    opt.dumps[i] = stringcache_prefix(d, (uint32_t)n);
  }
}

/* SOURCE: a source name of the device, or its number. */
static uint32_t irqSource(ChipInfo *ci, const char *text, const char *word) {
  uint64_t n;
  if (number(text, 0xFFFF, &n)) return (uint32_t)n;
  for (uint32_t i = 0; i <= chip_maxIntSrc(ci); i++) {
    const char *s = chip_hasIntSrc(ci, i) ? chip_intSrcName(ci, i) : nullptr;
    if (s != nullptr && strcasecmp(s, text) == 0) return i;
  }
  usageError("no interrupt source %s: %s", text, word);
}

static void resolveIrqs(ChipInfo *ci) {
  for (uint32_t i = 0; i < opt.irqCount; i++) {
    const char *q = opt.irqs[i];
    char buf[128];
    if (strlen(q) >= sizeof buf) usageError("--irq needs CYCLE:high|low[:SOURCE]: %s", q);
    strcpy(buf, q);
    char *level = strchr(buf, ':');
    if (level == nullptr) usageError("--irq needs CYCLE:high|low[:SOURCE]: %s", q);
    *level++ = 0;
    char *source = strchr(level, ':');
    if (source != nullptr) *source++ = 0;
    uint64_t cycle;
    if (!number(buf, UINT64_MAX, &cycle) || (strcmp(level, "high") != 0 && strcmp(level, "low") != 0))
      usageError("--irq needs CYCLE:high|low[:SOURCE]: %s", q);
    if (source == nullptr && sim.hasIvt) usageError("--irq needs a SOURCE on a device with a vector table: %s", q);
    uint32_t src = source ? irqSource(ci, source, q) : 0;
    sim_addIrq(cycle, strcmp(level, "high") == 0, src);
  }
}

static void onWrite(void *, uint32_t addr, uint8_t value, uint64_t cycle) {
  for (uint32_t i = 0; i < opt.outCount; i++)
    if (opt.outAddr[i] == addr) printf("%s 0x%02X @%" PRIu64 "\n", opt.outs[i], value, cycle);
}

int main(int argc, char **argv) {
  passopt_reset();
  passopt.progName = "nyx18sim";
  passopt.exitFn = finish;
  zeldebug_setTraceName("nyx18sim");
  opt.maxCycles = 100000000;
  char **words;
  int n = passopt_readWords(argc, argv, &words);
  for (int i = 1; i < n; i++)
    if (!passopt_apply(kSimRows, words[i])) usageError("unknown option %s", words[i]);
  if (opt.cpu == nullptr || opt.cpu[0] == 0) usageError("no device given (-mcpu=DEV)");
  if ((opt.hex == nullptr) == (opt.bin == nullptr)) usageError("give one of --hex=FILE and --bin=FILE");

  const char *path = opt.chipPath;
  if (path == nullptr) {
    const char *nyx = zelinstdir(ZELINSTDIR_NYX);
    if (nyx == nullptr) usageError("no install tree found for the device descriptions; give -C");
    path = stringcache_printf("%s/dat", nyx);
  }
  if (!osdep_fileExists(path)) usageError("no device description file or directory %s", path);
  ChipInfo *ci = chip_find(path, opt.cpu);
  if (ci == nullptr) usageError("unknown device %s", opt.cpu);
  const char *err = sim_setup(ci, opt.xinst);
  if (err != nullptr) usageError("%s: %s", opt.cpu, err);

  err = opt.hex ? simload_hex(opt.hex) : simload_bin(opt.bin);
  if (err == nullptr && opt.sym) err = simload_sym(opt.sym);
  if (err != nullptr) usageError("%s", err);
  uint64_t fill = 0xA5;
  if (opt.fill && !number(opt.fill, 0xFF, &fill)) usageError("bad fill byte: --fill=%s", opt.fill);
  sim_powerOn((uint8_t)fill);
  resolveOuts(ci);
  resolveDumps(ci);
  resolveIrqs(ci);

  sim.onWrite = onWrite;
  if (opt.trace) {
    static char traceBuf[1 << 16];
    setvbuf(stderr, traceBuf, _IOFBF, sizeof traceBuf);
    sim.trace = stderr;
  }
  SimStop stop = sim_run(opt.maxCycles);
  printf("stop %s pc=%06X cycles=%" PRIu64 "\n", sim_stopText(), sim.pc, sim.cycles);
  for (uint32_t i = 0; i < opt.dumpCount; i++) {
    printf("%s =", opt.dumps[i]);
    for (uint32_t b = 0; b < opt.dumpSize[i]; b++) printf(" %02x", sim_peek(opt.dumpAddr[i] + b));
    printf("\n");
  }
  if (opt.trace) fflush(stderr);
  finish(stop == SIM_HALT || stop == SIM_SLEEP ? 0 : 1);
}
