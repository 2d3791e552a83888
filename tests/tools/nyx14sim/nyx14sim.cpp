// nyx14sim: runs a linked NYX12 or NYX14 image on the simulator, for the tests.
//
//   nyx14sim -mcpu=DEV [-C<file or dir>] (--hex=FILE | --bin=FILE) [--sym=FILE]
//            [--out=REG]... [--dump=NAME[+OFF]:SIZE]... [--max-cycles=N]
//            [--fill=BYTE] [--irq=CYCLE]... [--trace]
//
// The image holds two bytes a word, low first (HEX byte address = 2 x word
// address).  REG and NAME are an SFR name of the device, a symbol of --sym
// (an enhanced core's linear address taken to its banked one) or a
// hexadecimal banked address; OFF, SIZE, BYTE, N and CYCLE are decimal, or
// hexadecimal after "0x".  Each write to an --out register prints "REG 0xHH
// @CYCLE"; the last line is "stop REASON pc=XXXXXX cycles=N" (a word
// address); then each --dump prints "NAME = hh hh ...".  Status 0 after
// sleep, 1 after any other stop, 2 for a usage or file error (nothing is
// run then).
#include "chipinfo.h"
#include "simcli.h"
#include "sim14core.h"

/* CYCLE of each --irq; the core must take interrupts. */
static void resolveIrqs(void) {
  for (uint32_t i = 0; i < simcli.irqCount; i++) {
    uint64_t cycle;
    if (!simcli_number(simcli.irqs[i], UINT64_MAX, &cycle)) simcli_usage("--irq needs CYCLE: --irq=%s", simcli.irqs[i]);
    if (!sim14.interrupts) simcli_usage("%s takes no interrupts: --irq=%s", simcli.cpu, simcli.irqs[i]);
    sim14_addIrq(cycle);
  }
}

int main(int argc, char **argv) {
  simcli_parse("nyx14sim", argc, argv, nullptr);
  ChipInfo *ci = simcli_device();
  const char *err = sim14_setup(ci);
  if (err != nullptr) simcli_usage("%s: %s", simcli.cpu, err);
  sim14_powerOn(simcli_load());
  simcli_resolve(ci);
  resolveIrqs();

  sim14.onWrite = simcli_onWrite;
  sim14.trace = simcli_trace();
  Sim14Stop stop = sim14_run(simcli.maxCycles);
  simcli_finish(sim14_stopText(), sim14.pc, sim14.cycles, stop == SIM14_SLEEP ? 0 : 1);
}
