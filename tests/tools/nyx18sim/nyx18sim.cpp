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
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "chipinfo.h"
#include "passopt.h"
#include "simcli.h"
#include "simcore.h"
#include "simload.h"

static int xinst;

static void onXinst(const char *, const char *) { xinst = 1; }

static const PassOptRow kRows[] = {{"--xinst", PASSOPT_WORD, onXinst}, {nullptr, 0, nullptr}};

/* SOURCE: a source name of the device, or its number. */
static uint32_t irqSource(ChipInfo *ci, const char *text, const char *word) {
  uint64_t n;
  if (simcli_number(text, 0xFFFF, &n)) return (uint32_t)n;
  for (uint32_t i = 0; i <= chip_maxIntSrc(ci); i++) {
    const char *s = chip_hasIntSrc(ci, i) ? chip_intSrcName(ci, i) : nullptr;
    if (s != nullptr && strcasecmp(s, text) == 0) return i;
  }
  simcli_usage("no interrupt source %s: %s", text, word);
}

static void resolveIrqs(ChipInfo *ci) {
  for (uint32_t i = 0; i < simcli.irqCount; i++) {
    const char *q = simcli.irqs[i];
    char buf[128];
    if (strlen(q) >= sizeof buf) simcli_usage("--irq needs CYCLE:high|low[:SOURCE]: %s", q);
    strcpy(buf, q);
    char *level = strchr(buf, ':');
    if (level == nullptr) simcli_usage("--irq needs CYCLE:high|low[:SOURCE]: %s", q);
    *level++ = 0;
    char *source = strchr(level, ':');
    if (source != nullptr) *source++ = 0;
    uint64_t cycle;
    if (!simcli_number(buf, UINT64_MAX, &cycle) || (strcmp(level, "high") != 0 && strcmp(level, "low") != 0))
      simcli_usage("--irq needs CYCLE:high|low[:SOURCE]: %s", q);
    if (source == nullptr && sim.hasIvt) simcli_usage("--irq needs a SOURCE on a device with a vector table: %s", q);
    uint32_t src = source ? irqSource(ci, source, q) : 0;
    sim_addIrq(cycle, strcmp(level, "high") == 0, src);
  }
}

int main(int argc, char **argv) {
  simcli_parse("nyx18sim", argc, argv, kRows);
  ChipInfo *ci = simcli_device();
  const char *err = sim_setup(ci, xinst);
  if (err != nullptr) simcli_usage("%s: %s", simcli.cpu, err);
  sim_powerOn(simcli_load());
  simcli_resolve(ci);
  resolveIrqs(ci);

  sim.onWrite = simcli_onWrite;
  sim.trace = simcli_trace();
  SimStop stop = sim_run(simcli.maxCycles);
  simcli_finish(sim_stopText(), sim.pc, sim.cycles, stop == SIM_HALT || stop == SIM_SLEEP ? 0 : 1);
}
