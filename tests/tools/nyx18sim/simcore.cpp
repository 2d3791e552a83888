// simcore: the NYX18 machine (see simcore.h).
#include "simcore.h"

#include <cstdlib>
#include <cstring>

#include "chipinfo.h"
#include "simload.h"
#include "vector.h"

// Interprets a linked image one instruction at a time on a single global machine state that the
// functions here share. sim_setup reads the device description into register addresses, masks and
// a per-cell attribute byte; program bytes then come in through the load functions, and sim_run or
// sim_step executes. exec fetches a word and hands it to a decoder for its opcode range, which
// reaches operands through fileAddr, resolve, rd and wr. The attribute byte sends accesses to core
// registers through rdSpecial and wrSpecial and marks watched cells. sim_setup must succeed before
// the others are used, and requests must be queued before the run.
SimState sim;

/* Kinds of core registers that need work on access; keep in step with
** rdSpecial, wrSpecial and sim_peek.  The indirect kinds come in groups of
** three, one per FSR. */
enum {
  // K_PLAIN must stay 0, since rd and wr take their short path on a zero attribute. An indirect
  // kind is K_INDF + 3 * group + FSR number: POSTDEC1 is 1 + 3 * 2 + 1 = 8, and indirect gets
  // group 2 and FSR 1 back from (8 - 1) / 3 and (8 - 1) % 3.
  K_PLAIN = 0,
  K_INDF = 1,       /* 1-3 */
  K_POSTINC = 4,    /* 4-6 */
  K_POSTDEC = 7,    /* 7-9 */
  K_PREINC = 10,    /* 10-12 */
  K_PLUSW = 13,     /* 13-15 */
  K_INDIRECT_END = 16,
  K_PCL = 16,
  // These four must stay consecutive and in this order, because sim_setup assigns them as K_TOSL +
  // i while it walks its stackRegs table.
  K_TOSL, K_TOSH, K_TOSU,
  K_STKPTR,
  K_BSR,
  K_FSRH,
  K_NULL            /* the cell an indirect access through an indirect register reaches */
};

static const uint32_t PC_MASK = 0x1FFFFE;  /* 21-bit byte address, even */
// One bit wider than the program counter, so the table pointer can also name addresses above the
// largest program memory; table reads there give 0.
static const uint32_t TBL_MASK = 0x3FFFFF;

// Also returns the hooks, the trace stream and the interrupt queue to their defaults, so a caller
// sets those after sim_setup, which calls this first. The first call is harmless because the
// global starts zeroed and free accepts null.
void sim_reset(void) {
  free(sim.prog);
  free(sim.mem);
  free(sim.attr);
  free(sim.irqs);
  sim = SimState{};
}

/* ---- Set-up ---- */

static int64_t sfrAddr(ChipInfo *ci, const char *name) {
  ChipSfr *s = chip_findSfr(ci, name);
  return s ? (int64_t)s->sfr_address : -1;
}

// Falls back to dflt when the device does not list the field, or when a field of that name lies in
// another register or is wider than one bit.
static uint8_t statusBit(ChipInfo *ci, const char *name, uint32_t status, uint8_t dflt) {
  ChipSfrField *f = chip_findField(ci, name);
  if (f == nullptr || f->fld_address != status || f->fld_width != 1) return dflt;
  return (uint8_t)f->fld_mask;
}

// The smallest power of two not below n, so that subtracting 1 gives an address mask: 0x1000 stays
// 0x1000, while 0x1001 becomes 0x2000. Callers pass at most 0x10000, so the shift cannot overflow.
static uint32_t pow2Above(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Replaces only the kind bits, so a watch already set on the cell survives.
static void setKind(uint32_t addr, uint8_t kind) {
  sim.attr[addr & sim.memMask] = (uint8_t)((sim.attr[addr & sim.memMask] & ~SIM_KIND_MASK) | kind);
}

/* The record through which the files and the command line reach this
** machine. */
static const char *refuseByte(uint32_t addr, uint8_t) { return sim_loadable(addr) ? nullptr : "outside program memory"; }
static void storeByte(uint32_t addr, uint8_t value) { sim_loadByte(addr, value); }
static uint32_t watchAddr(uint32_t addr) {
  sim_watch(addr);
  return addr;
}

// Static, so the pointer given to simload_attach stays valid after attachFiles returns.
static SimMachine machine;

static void attachFiles(void) {
  /* A symbol may lie anywhere in the program space (configuration and
  ** device ID included). */
  machine = SimMachine{refuseByte, storeByte, sim_peek, watchAddr, nullptr, 0x3FFFFF, sim.ramSize};
  simload_attach(&machine);
}

// Returns null on success, otherwise a message. Some messages lie in a static buffer that a later
// failure overwrites. After a failure the state is only partly filled and must not be run. The
// order matters: masks before the arrays they size, arrays before setKind, and register addresses
// before sim_powerOn.
const char *sim_setup(ChipInfo *ci, int xinst) {
  sim_reset();
  if (!chip_hasArch(ci, ARCH_NYX18 | ARCH_NYX18X | ARCH_NYX18V)) return "not an NYX18 device";
  const ChipData *c = &ci->c_chip;
  sim.chip = ci;
  sim.romSize = c->romtop + 1;
  sim.ramSize = c->ramsize;
  // The bank bits as a mask: 4 bits give 0x0F, 6 bits give 0x3F, and 8 or more give 0xFF.
  sim.bsrMask = c->bsrbits >= 8 ? 0xFF : (1u << c->bsrbits) - 1;
  sim.stackDepth = c->stackdepth ? c->stackdepth : 31;
  if (sim.stackDepth > 32) sim.stackDepth = 32;
  sim.extended = chip_hasArch(ci, ARCH_NYX18X);
  sim.xinst = xinst;
  sim.trapWord = chip_hasArch(ci, ARCH_NYX18X | ARCH_NYX18V) ? 0x00C0 : 0x00E0;
  if (sim.romSize == 0 || sim.romSize > 0x200000 || sim.ramSize == 0 || sim.ramSize > 0x10000)
    return "program or data memory size out of range";

  // The address space must cover the RAM, each bank BSR can select and the common register range,
  // whichever ends highest. With a bank mask of 0x3F the banks alone need 0x40 << 8 = 0x4000
  // cells, which makes memMask at least 0x3FFF.
  uint32_t top = sim.ramSize;
  if (((sim.bsrMask + 1) << 8) > top) top = (sim.bsrMask + 1) << 8;
  if (c->sfrcommon.hi + 1 > top) top = c->sfrcommon.hi + 1;
  if (top > 0x10000) return "data memory size out of range";
  sim.memMask = pow2Above(top) - 1;
  // Taken from the RAM size alone, so it can be narrower or wider than memMask; code that goes
  // through an FSR therefore applies both masks before it indexes memory.
  sim.fsrMask = pow2Above(sim.ramSize) - 1;

  static const char *const names[][2] = {{"WREG", nullptr}, {"STATUS", nullptr}, {"BSR", nullptr},
                                         {"PCL", nullptr},  {"PCLATH", nullptr}, {"PCLATU", nullptr},
                                         {"TABLAT", nullptr}, {"PRODL", nullptr}, {"PRODH", nullptr}};
  // Runs parallel to names above; an entry added to one needs its partner at the same index in the
  // other.
  uint32_t *slots[] = {&sim.aW, &sim.aStatus, &sim.aBsr, &sim.aPcl, &sim.aPclath, &sim.aPclatu,
                       &sim.aTablat, &sim.aProdl, &sim.aProdh};
  static char missing[64];
  for (uint32_t i = 0; i < sizeof slots / sizeof slots[0]; i++) {
    int64_t a = sfrAddr(ci, names[i][0]);
    if (a < 0) return snprintf(missing, sizeof missing, "device has no %s register", names[i][0]), missing;
    *slots[i] = (uint32_t)a;
  }
  static const char *const tbl[3] = {"TBLPTRL", "TBLPTRH", "TBLPTRU"};
  for (int i = 0; i < 3; i++) {
    int64_t a = sfrAddr(ci, tbl[i]);
    if (a < 0) return snprintf(missing, sizeof missing, "device has no %s register", tbl[i]), missing;
    sim.aTblptr[i] = (uint32_t)a;
  }
  sim.prog = (uint8_t *)malloc(sim.romSize);
  // One cell more than the mask can reach. Index memMask + 1 is the null cell, which no masked
  // address hits and which indirect returns for a forbidden target.
  sim.mem = (uint8_t *)calloc(sim.memMask + 2, 1);
  sim.attr = (uint8_t *)calloc(sim.memMask + 2, 1);
  if (sim.prog == nullptr || sim.mem == nullptr || sim.attr == nullptr) return "out of memory";
  // Program bytes that no file sets keep 0xFF, and the word 0xFFFF falls in the 0xF000 group,
  // which exec runs as a nop. A jump into unfilled memory thus runs on until something else stops
  // it.
  memset(sim.prog, 0xFF, sim.romSize);
  sim.attr[sim.memMask + 1] = K_NULL;

  /* The indirect registers and the FSRs. */
  static const char *const group[5] = {"INDF", "POSTINC", "POSTDEC", "PREINC", "PLUSW"};
  for (int n = 0; n < 3; n++) {
    char name[16];
    for (int g = 0; g < 5; g++) {
      snprintf(name, sizeof name, "%s%d", group[g], n);
      int64_t a = sfrAddr(ci, name);
      if (a < 0) return snprintf(missing, sizeof missing, "device has no %s register", name), missing;
      setKind((uint32_t)a, (uint8_t)(K_INDF + 3 * g + n));
    }
    snprintf(name, sizeof name, "FSR%dL", n);
    int64_t lo = sfrAddr(ci, name);
    snprintf(name, sizeof name, "FSR%dH", n);
    int64_t hi = sfrAddr(ci, name);
    if (lo < 0 || hi < 0) return snprintf(missing, sizeof missing, "device has no FSR%d register", n), missing;
    sim.aFsr[n][0] = (uint32_t)lo;
    sim.aFsr[n][1] = (uint32_t)hi;
    setKind((uint32_t)hi, K_FSRH);
  }
  static const char *const stackRegs[4] = {"TOSL", "TOSH", "TOSU", "STKPTR"};
  for (int i = 0; i < 4; i++) {
    int64_t a = sfrAddr(ci, stackRegs[i]);
    if (a < 0) return snprintf(missing, sizeof missing, "device has no %s register", stackRegs[i]), missing;
    // Needs K_TOSL to K_STKPTR in the same order as stackRegs.
    setKind((uint32_t)a, (uint8_t)(K_TOSL + i));
  }
  setKind(sim.aPcl, K_PCL);
  setKind(sim.aBsr, K_BSR);

  sim.fC = statusBit(ci, "C", sim.aStatus, 0x01);
  sim.fDC = statusBit(ci, "DC", sim.aStatus, 0x02);
  sim.fZ = statusBit(ci, "Z", sim.aStatus, 0x04);
  sim.fOV = statusBit(ci, "OV", sim.aStatus, 0x08);
  sim.fN = statusBit(ci, "N", sim.aStatus, 0x10);

  sim.aIntcon = sfrAddr(ci, "INTCON");
  sim.aRcon = sfrAddr(ci, "RCON");
  ChipSfrField *ipen = chip_findField(ci, "IPEN");
  // The bit counts only if the device places it in RCON. A zero mask makes ipen return 0, and
  // takeInterrupt then treats each request as high level.
  sim.ipenMask = ipen && sim.aRcon >= 0 && ipen->fld_address == (uint32_t)sim.aRcon ? (uint8_t)ipen->fld_mask : 0;
  const ChipIntStat *is = c->nyx1x.intstat;
  sim.aIntstat = is ? (int64_t)is->ist_address : -1;
  if (is) {
    sim.intstatHigh = (uint8_t)(1u << (is->ist_m & 7));
    sim.intstatLow = (uint8_t)(1u << (is->ist_n & 7));
  }
  const ChipIvtBase *ivt = c->nyx1x.ivtbase;
  sim.hasIvt = chip_supportsIVT(ci) && ivt != nullptr;
  if (sim.hasIvt) {
    sim.aIvt[0] = ivt->ivt_lo, sim.aIvt[1] = ivt->ivt_hi, sim.aIvt[2] = ivt->ivt_up;
    sim.ivtReset[0] = (uint8_t)ivt->ivt_loReset, sim.ivtReset[1] = (uint8_t)ivt->ivt_hiReset;
    sim.ivtReset[2] = (uint8_t)ivt->ivt_upReset;
  }

  /* The access bank: COMMON below its end, the SFRCOMMON range above. */
  uint32_t commonEnd = c->common.lo || c->common.hi ? c->common.hi + 1 : 0;
  // With a common range of 0x00-0x5F and a register range starting at 0xF60, operand 0x5F maps to
  // 0x05F, 0x60 to 0xF60 and 0xFF to 0xFFF.
  for (uint32_t f = 0; f < 256; f++)
    sim.access[f] = (f < commonEnd ? c->common.lo + f : c->sfrcommon.lo + (f - commonEnd)) & sim.memMask;
  // Zero turns indexed addressing off, since no operand is below it; fileAddr then needs no
  // separate test of xinst.
  sim.indexedLimit = xinst ? commonEnd : 0;
  sim_powerOn(0xA5);
  attachFiles();
  return nullptr;
}

// Restarts the machine but keeps program memory, watches and the interrupt queue, whose cursor
// goes back to the first request. It can therefore run again after an image is loaded, to choose
// another fill value for the RAM.
void sim_powerOn(uint8_t fill) {
  const ChipData *c = &sim.chip->c_chip;
  memset(sim.mem, fill, sim.memMask + 1);
  sim.mem[sim.memMask + 1] = 0;
  /* The register areas and every listed register start cleared. */
  for (uint32_t a = c->sfrcommon.lo; a <= c->sfrcommon.hi && a <= sim.memMask; a++) sim.mem[a] = 0;
  for (uint32_t i = 0; i < vec_size(c->sfrbanks); i++) {
    const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(c->sfrbanks, i);
    for (uint32_t a = r->lo; a <= r->hi && a <= sim.memMask; a++) sim.mem[a] = 0;
  }
  SfrTable *tab = c->sfrtab;
  for (uint32_t i = 0; tab && i < vec_size(tab->sfrsList); i++) {
    const ChipSfr *s = (const ChipSfr *)vec_elementAt(tab->sfrsList, i);
    for (uint32_t b = 0; b < (s->sfr_width + 7) / 8; b++) sim.mem[(s->sfr_address + b) & sim.memMask] = 0;
  }
  // Must follow the clearing above, which would otherwise wipe the vector table base.
  if (sim.hasIvt)
    for (int i = 0; i < 3; i++) sim.mem[sim.aIvt[i] & sim.memMask] = sim.ivtReset[i];
  memset(sim.stack, 0, sizeof sim.stack);
  sim.sp = 0;
  sim.pc = 0;
  sim.cycles = 0;
  sim.shadowW = sim.shadowStatus = sim.shadowBsr = 0;
  sim.levelCount = 0;
  sim.irqNext = 0;
  sim.pendingHigh = sim.pendingLow = 0;
  sim.stop = SIM_RUNNING;
}

/* ---- Program memory ---- */

static int dropped(uint32_t addr) {
  ChipInfo *ci = sim.chip;
  const DiscreteRange *dev = &ci->c_chip.devidmem;
  return chip_inConfigRange(ci, addr) || chip_inIdLocs(ci, addr) ||
         ((dev->lo || dev->hi) && addr >= dev->lo && addr <= dev->hi);
}

// Covers the addresses sim_loadByte accepts, including those whose bytes it discards.
int sim_loadable(uint32_t addr) { return dropped(addr) || addr < sim.romSize; }

int sim_loadByte(uint32_t addr, uint8_t value) {
  // Configuration, ID and device ID bytes count as loaded although nothing keeps them, so an image
  // that contains them is not refused. Only an address that is neither one of these nor in program
  // memory gives 0.
  if (dropped(addr)) return 1;
  if (addr >= sim.romSize) return 0;
  sim.prog[addr] = value;
  return 1;
}

// Words are stored low byte first, the order fetch expects: 0xEF12 at 0x100 puts 0x12 at 0x100 and
// 0xEF at 0x101. Words outside program memory are passed over silently.
void sim_loadWords(uint32_t addr, const uint16_t *words, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    sim_loadByte(addr + 2 * i, (uint8_t)words[i]);
    sim_loadByte(addr + 2 * i + 1, (uint8_t)(words[i] >> 8));
  }
}

static inline uint16_t fetch(uint32_t a) {
  /* Unimplemented program memory reads as 0, a nop. */
  if (a + 1 >= sim.romSize) return 0;
  return (uint16_t)(sim.prog[a] | sim.prog[a + 1] << 8);
}

/* ---- Data memory ---- */

static inline void notify(uint32_t a, uint8_t v) {
  if (sim.onWrite) sim.onWrite(sim.hookUser, a, v, sim.cycles);
}

/* A store of the core itself (W, STATUS, PROD, ...): plain memory and the watch. */
static inline void put(uint32_t a, uint8_t v) {
  // Ignores the cell's kind, so none of the cutting in wrSpecial happens here. Callers pass values
  // that already fit, as setFsr does by masking first.
  sim.mem[a] = v;
  if (sim.attr[a] & SIM_WATCH) notify(a, v);
}

static inline uint32_t fsr(int n) {
  return ((uint32_t)sim.mem[sim.aFsr[n][1]] << 8 | sim.mem[sim.aFsr[n][0]]) & sim.fsrMask;
}

// The pointer wraps at the FSR width: with a mask of 0xFFF, 0xFFF + 1 becomes 0x000 and 0x000 - 1
// becomes 0xFFF. Both halves are stored each time, so a watch on either fires even if that half
// did not change.
static inline void setFsr(int n, uint32_t v) {
  v &= sim.fsrMask;
  put(sim.aFsr[n][0], (uint8_t)v);
  put(sim.aFsr[n][1], (uint8_t)(v >> 8));
}

/* The address an indirect register reaches, applying its FSR update once;
** an indirect register reached through an FSR gives the null cell. */
static uint32_t indirect(uint32_t kind) {
  // Undoes the numbering of the kinds. t starts as the old pointer, which is what the INDF,
  // POSTINC and POSTDEC groups access; the other two groups replace it below.
  int n = (int)((kind - 1) % 3);
  uint32_t g = (kind - 1) / 3, f = fsr(n), t = f;
  switch (g) {
  case 0: break;
  case 1: setFsr(n, f + 1); break;
  case 2: setFsr(n, f - 1); break;
  case 3: t = (f + 1) & sim.fsrMask; setFsr(n, t); break;
  // W counts as signed and the FSR stays as it was: with FSR = 0x200 and W = 0xFF the access goes
  // to 0x1FF.
  default: t = (f + (uint32_t)(int8_t)sim.mem[sim.aW]) & sim.fsrMask; break;
  }
  t &= sim.memMask;
  uint32_t k = sim.attr[t] & SIM_KIND_MASK;
  // The FSR update has already happened by now, so it takes effect even when the access itself
  // ends in the null cell.
  return k >= K_INDF && k < K_INDIRECT_END ? sim.memMask + 1 : t;
}

/* Resolves a data address: indirect registers become their targets. */
static inline uint32_t resolve(uint32_t a) {
  // Call this once per operand and reuse the result, because the FSR update happens in here. A
  // read-modify-write on POSTINC0 resolves once, then reads and writes the same cell, and FSR0
  // moves by one; a second call would move it again and write elsewhere.
  uint32_t k = sim.attr[a] & SIM_KIND_MASK;
  return k >= K_INDF && k < K_INDIRECT_END ? indirect(k) : a;
}

static uint8_t rdSpecial(uint32_t a, uint32_t k) {
  switch (k) {
  case K_PCL:
    /* Reading PCL latches the upper bytes of the next instruction's address. */
    put(sim.aPclath, (uint8_t)(sim.pc >> 8));
    put(sim.aPclatu, (uint8_t)(sim.pc >> 16));
    return (uint8_t)sim.pc;
  // push increments before it stores, so an empty stack reads slot 0, which push never fills.
  case K_TOSL: return (uint8_t)sim.stack[sim.sp];
  case K_TOSH: return (uint8_t)(sim.stack[sim.sp] >> 8);
  case K_TOSU: return (uint8_t)(sim.stack[sim.sp] >> 16);
  case K_STKPTR: return (uint8_t)sim.sp;
  case K_NULL: return 0;
  default: return sim.mem[a];
  }
}

// t is the whole attribute byte, kind and watch flag together. A plain cell that is merely watched
// also comes here, takes the default case, and is stored and reported at the end.
static void wrSpecial(uint32_t a, uint8_t v, uint32_t t) {
  uint32_t k = t & SIM_KIND_MASK;
  switch (k) {
  case K_PCL:
    // exec has already advanced the program counter, so this assignment is the final one. With
    // PCLATU = 0 and PCLATH = 0x12, writing 0x35 goes to 0x1234, since the mask drops the low bit.
    sim.pc = ((uint32_t)sim.mem[sim.aPclatu] << 16 | (uint32_t)sim.mem[sim.aPclath] << 8 | v) & PC_MASK;
    // Added to the total directly because wr has no access to the instruction's own cycle count.
    sim.cycles++;  /* a jump; its second cycle */
    break;
  case K_TOSL: sim.stack[sim.sp] = (sim.stack[sim.sp] & 0xFFFF00) | v; break;
  case K_TOSH: sim.stack[sim.sp] = (sim.stack[sim.sp] & 0xFF00FF) | (uint32_t)v << 8; break;
  case K_TOSU: sim.stack[sim.sp] = (sim.stack[sim.sp] & 0x00FFFF) | (uint32_t)(v & 0x1F) << 16; break;
  case K_STKPTR:
    // sim.sp is the real pointer, limited here to the depth so that it stays a valid stack index.
    // Reads of STKPTR come from it and not from the memory cell stored below.
    sim.sp = v & 0x1F;
    if (sim.sp > sim.stackDepth) sim.sp = sim.stackDepth;
    break;
  case K_BSR: v &= (uint8_t)sim.bsrMask; break;
  case K_FSRH: v &= (uint8_t)(sim.fsrMask >> 8); break;
  // Returns before the store, so the null cell keeps its 0 and the hook is not called.
  case K_NULL: return;
  default: break;
  }
  sim.mem[a] = v;
  if (t & SIM_WATCH) notify(a, v);
}

/* Read and write of a resolved address. */
static inline uint8_t rd(uint32_t a) {
  uint32_t k = sim.attr[a] & SIM_KIND_MASK;
  return k ? rdSpecial(a, k) : sim.mem[a];
}

static inline void wr(uint32_t a, uint8_t v) {
  uint32_t t = sim.attr[a];
  if (t == 0)
    sim.mem[a] = v;
  else
    wrSpecial(a, v, t);
}

// Reads a register as a program would see it but without the side effects of rd: no FSR moves and
// PCLATH and PCLATU are not latched. Use it for dumps and other looks from outside.
uint8_t sim_peek(uint32_t addr) {
  uint32_t a = addr & sim.memMask, k = sim.attr[a] & SIM_KIND_MASK;
  if (k >= K_INDF && k < K_INDIRECT_END) {
    int n = (int)((k - 1) % 3);
    uint32_t g = (k - 1) / 3, t = fsr(n);
    if (g == 3) t = t + 1;
    if (g == 4) t = t + (uint32_t)(int8_t)sim.mem[sim.aW];
    t &= sim.fsrMask & sim.memMask;
    uint32_t tk = sim.attr[t] & SIM_KIND_MASK;
    // The target is known not to be indirect here, so the recursion goes one level deep at most.
    return tk >= K_INDF && tk < K_INDIRECT_END ? 0 : sim_peek(t);
  }
  switch (k) {
  case K_PCL: return (uint8_t)sim.pc;
  case K_TOSL: case K_TOSH: case K_TOSU: case K_STKPTR: return rdSpecial(a, k);
  default: return sim.mem[a];
  }
}

// Changes the memory cell alone: no watch fires, and poking PCL or STKPTR moves neither the
// program counter nor the stack pointer, which live outside data memory.
void sim_poke(uint32_t addr, uint8_t value) { sim.mem[addr & sim.memMask] = value; }

void sim_watch(uint32_t addr) { sim.attr[addr & sim.memMask] |= SIM_WATCH; }

uint8_t sim_w(void) { return sim.mem[sim.aW]; }
uint8_t sim_status(void) { return sim.mem[sim.aStatus]; }
uint8_t sim_bsr(void) { return sim.mem[sim.aBsr]; }
uint32_t sim_fsr(int n) { return fsr(n); }

uint32_t sim_tblptr(void) {
  return ((uint32_t)sim.mem[sim.aTblptr[2]] << 16 | (uint32_t)sim.mem[sim.aTblptr[1]] << 8 |
          sim.mem[sim.aTblptr[0]]) & TBL_MASK;
}

static void setTblptr(uint32_t v) {
  v &= TBL_MASK;
  put(sim.aTblptr[0], (uint8_t)v);
  put(sim.aTblptr[1], (uint8_t)(v >> 8));
  put(sim.aTblptr[2], (uint8_t)(v >> 16));
}

/* ---- Interrupt requests ---- */

void sim_addIrq(uint64_t cycle, int high, uint32_t source) {
  // A request's index is its bit number in the 32-bit pending masks, so there is room for 32;
  // further ones are ignored.
  if (sim.irqCount >= 32) return;
  sim.irqs = (SimIrq *)realloc(sim.irqs, (sim.irqCount + 1) * sizeof(SimIrq));
  uint32_t i = sim.irqCount++;
  // Insertion keeps the queue sorted by cycle, as arrive needs, and the strict comparison leaves
  // requests for the same cycle in the order they were added. Entries may shift, so adding one
  // while others are pending would make their mask bits point at the wrong request.
  while (i > 0 && sim.irqs[i - 1].cycle > cycle) {
    sim.irqs[i] = sim.irqs[i - 1];
    i--;
  }
  sim.irqs[i] = SimIrq{cycle, high, source};
}

/* ---- Execution ---- */

static inline uint32_t fileAddr(uint32_t w) {
  uint32_t f = w & 0xFF;
  // Bit 8 set selects the bank from BSR: BSR = 0x0F with operand 0x80 gives 0xF80.
  if (w & 0x100) return ((uint32_t)sim.mem[sim.aBsr] << 8 | f) & sim.memMask;
  // In the extended mode the low operands are offsets from FSR2: with FSR2 = 0x300, operand 0x05
  // reaches 0x305.
  if (f < sim.indexedLimit) return (fsr(2) + f) & sim.fsrMask & sim.memMask;
  return sim.access[f];
}

static inline uint8_t statusWithout(uint8_t bits) { return (uint8_t)(sim.mem[sim.aStatus] & ~bits); }

// Only sets bits, so the caller must pass a status with Z and N already cleared, normally from
// statusWithout.
static inline uint8_t zn(uint8_t s, uint32_t r) {
  if ((r & 0xFF) == 0) s |= sim.fZ;
  if (r & 0x80) s |= sim.fN;
  return s;
}

/* a + b + cin with every arithmetic flag; a subtraction passes ~b, and its
** carry then means no borrow. */
static inline uint8_t addFlags(uint32_t a, uint32_t b, uint32_t cin, uint8_t *status) {
  // For 5 - 3 the call is 0x05 + 0xFC + 1 = 0x102: the result is 2 and carry is set, meaning no
  // borrow. For 0x7F + 0x01 the result is 0x80 with DC, OV and N set and C clear.
  uint32_t r = a + b + cin;
  uint8_t s = statusWithout(sim.fC | sim.fDC | sim.fZ | sim.fOV | sim.fN);
  if (r > 0xFF) s |= sim.fC;
  if ((a & 0xF) + (b & 0xF) + cin > 0xF) s |= sim.fDC;
  // Overflow means both operands have the same sign bit and the result has the other one.
  if (~(a ^ b) & (a ^ r) & 0x80) s |= sim.fOV;
  *status = zn(s, r);
  return (uint8_t)r;
}

static inline uint32_t carry(void) { return (sim.mem[sim.aStatus] & sim.fC) ? 1 : 0; }

// Returns 0 on a full stack and changes nothing; the caller must then stop the machine. sp = 0
// means empty, so entries occupy slots 1 to stackDepth.
static inline int push(uint32_t ret) {
  if (sim.sp >= sim.stackDepth) return 0;
  sim.stack[++sim.sp] = ret & PC_MASK;
  return 1;
}

static inline int pop(uint32_t *ret) {
  if (sim.sp == 0) return 0;
  *ret = sim.stack[sim.sp];
  sim.stack[sim.sp--] = 0;
  return 1;
}

// There is a single set of shadows, filled both by a call with the fast bit and by a high-level
// interrupt. Whichever comes later replaces the earlier values.
static inline void saveShadows(void) {
  sim.shadowW = sim.mem[sim.aW];
  sim.shadowStatus = sim.mem[sim.aStatus];
  sim.shadowBsr = sim.mem[sim.aBsr];
}

static inline void restoreShadows(void) {
  put(sim.aW, sim.shadowW);
  put(sim.aStatus, sim.shadowStatus);
  put(sim.aBsr, sim.shadowBsr);
}

// Moves the program counter back to the stopping instruction, since exec has already stepped past
// it, and returns the reason so that a decoder can return the call directly.
static SimStop stopAt(uint32_t at, uint16_t word, SimStop why) {
  sim.pc = at;
  sim.stop = why;
  sim.stopPc = at;
  sim.stopWord = word;
  return why;
}

/* The destination of a byte operation: bit 9 set for the file register. */
static inline void dest(uint32_t w, uint32_t a, uint8_t r) {
  if (w & 0x200)
    wr(a, r);
  else
    put(sim.aW, r);
}

static inline void skip(uint32_t *cyc) {
  // Steps over one word only. If a two-word instruction is skipped, its second word is fetched
  // next and runs as a nop, which accounts for the further cycle.
  sim.pc = (sim.pc + 2) & PC_MASK;
  (*cyc)++;
}

static SimStop retfie(uint32_t at, uint16_t w) {
  uint32_t ret;
  // Popping first means an underflow leaves the shadows, the level stack and the enable bits
  // untouched.
  if (!pop(&ret)) return stopAt(at, w, SIM_UNDERFLOW);
  sim.pc = ret;
  if (w & 1) restoreShadows();
  // The level recorded by takeInterrupt decides which enable and status bits are restored; with no
  // recorded level the return counts as high.
  int high = sim.levelCount ? sim.levels[--sim.levelCount] : 1;
  if (sim.aIntcon >= 0) {
    uint32_t ic = (uint32_t)sim.aIntcon;
    wr(ic, (uint8_t)(sim.mem[ic] | (high ? 0x80 : 0x40)));
  }
  if (sim.aIntstat >= 0) {
    uint32_t ia = (uint32_t)sim.aIntstat;
    wr(ia, (uint8_t)(sim.mem[ia] & ~(high ? sim.intstatHigh : sim.intstatLow)));
  }
  return SIM_RUNNING;
}

/* Words 0x0000-0x00FF. */
static SimStop execControl(uint32_t at, uint16_t w, uint32_t *cyc) {
  uint32_t lo = w & 0xFF, ret;
  // Table reads are 0x08-0x0B and table writes 0x0C-0x0F. The low two bits give the pointer mode:
  // 0 unchanged, 1 increment after, 2 decrement after, 3 increment before. With the pointer at
  // 0x0FFF, word 0x000B reads 0x1000 and leaves the pointer there.
  if (lo >= 0x08 && lo <= 0x0F) {
    uint32_t p = sim_tblptr();
    if ((lo & 3) == 3) p = (p + 1) & TBL_MASK;
    if (lo & 4) {
      // The byte goes straight into program memory and later fetches see it; writes beyond the end
      // are dropped.
      if (p < sim.romSize) sim.prog[p] = sim.mem[sim.aTablat];
    } else {
      put(sim.aTablat, p < sim.romSize ? sim.prog[p] : 0);
    }
    if ((lo & 3) == 1) p++;
    if ((lo & 3) == 2) p--;
    if (lo & 3) setTblptr(p);
    *cyc = 2;
    return SIM_RUNNING;
  }
  if (lo >= 0x60 && lo <= 0x6F && sim.extended) {
    /* movffl: a 14-bit source and destination over three words. */
    uint32_t w2 = fetch((at + 2) & PC_MASK) & 0xFFF, w3 = fetch((at + 4) & PC_MASK) & 0xFFF;
    // The source takes four bits from the first word and ten from the second, the destination two
    // from the second and twelve from the third. Word 0x006F with operand fields 0x181 and 0x234
    // moves 0x3C60 to 0x1234.
    uint32_t src = (lo & 0xF) << 10 | w2 >> 2, dst = (w2 & 3) << 12 | w3;
    // Set before the move, so that reading PCL sees the next instruction and writing PCL as the
    // destination is not undone afterwards.
    sim.pc = (at + 6) & PC_MASK;
    uint8_t v = rd(resolve(src & sim.memMask));
    wr(resolve(dst & sim.memMask), v);
    *cyc = 3;
    return SIM_RUNNING;
  }
  // The trap word depends on the family, so it is tested ahead of the switch. The other family's
  // word has no case below and stops as undefined.
  if (w == sim.trapWord) return stopAt(at, w, SIM_TRAP);
  switch (lo) {
  case 0x00: return SIM_RUNNING;                        /* nop */
  case 0x01: return stopAt(at, w, SIM_HALT);
  case 0x02:
    // Leaving the switch leads to the undefined-instruction stop, as for the other extended
    // instructions when that mode is off.
    if (!sim.xinst) break;
    {
      /* movsfl: [FSR2 + zs] to a 14-bit destination. */
      uint32_t w2 = fetch((at + 2) & PC_MASK) & 0xFFF, w3 = fetch((at + 4) & PC_MASK) & 0xFFF;
      uint32_t src = (fsr(2) + (w2 >> 2 & 0x7F)) & sim.fsrMask, dst = (w2 & 3) << 12 | w3;
      sim.pc = (at + 6) & PC_MASK;
      uint8_t v = rd(resolve(src & sim.memMask));
      wr(resolve(dst & sim.memMask), v);
      *cyc = 3;
      return SIM_RUNNING;
    }
  case 0x03: return stopAt(at, w, SIM_SLEEP);
  case 0x04: return SIM_RUNNING;                        /* clrwdt: no watchdog */
  case 0x05:
    if (!push(sim.pc)) return stopAt(at, w, SIM_OVERFLOW);
    return SIM_RUNNING;
  case 0x06:
    if (!pop(&ret)) return stopAt(at, w, SIM_UNDERFLOW);
    return SIM_RUNNING;
  case 0x07: {
    /* daw: decimal adjust W after a BCD addition. */
    uint32_t v = sim.mem[sim.aW];
    uint8_t s = sim.mem[sim.aStatus];
    // After 0x19 + 0x28 = 0x41 with DC set, this gives 0x47. After 0x99 + 0x01 = 0x9A it gives
    // 0xA0, and the next step makes that 0x100: W becomes 0 and carry is set. The second test uses
    // 0x9F because it sees the value after this correction. Carry is set here but never cleared.
    if ((v & 0xF) > 9 || (s & sim.fDC)) v += 6;
    if (v > 0x9F || (s & sim.fC)) v += 0x60;
    if (v > 0xFF) s |= sim.fC;
    put(sim.aW, (uint8_t)v);
    put(sim.aStatus, s);
    return SIM_RUNNING;
  }
  case 0x10: case 0x11:
    *cyc = 2;
    return retfie(at, w);
  case 0x12: case 0x13:
    if (!pop(&ret)) return stopAt(at, w, SIM_UNDERFLOW);
    sim.pc = ret;
    if (w & 1) restoreShadows();
    *cyc = 2;
    return SIM_RUNNING;
  case 0x14:
    if (!sim.xinst) break;
    /* callw: to PCLATU:PCLATH:W. */
    if (!push(sim.pc)) return stopAt(at, w, SIM_OVERFLOW);
    sim.pc = ((uint32_t)sim.mem[sim.aPclatu] << 16 | (uint32_t)sim.mem[sim.aPclath] << 8 | sim.mem[sim.aW]) & PC_MASK;
    *cyc = 2;
    return SIM_RUNNING;
  case 0x70: case 0x71: case 0x72: case 0x73:         /* debug-executive words: no debugger */
  case 0xE1:                                            /* tret: no trap ever returns here */
    return SIM_RUNNING;
  case 0xFF: return stopAt(at, w, SIM_RESET);
  default: break;
  }
  return stopAt(at, w, SIM_UNDEFINED);
}

/* Words 0x0000-0x0FFF. */
static SimStop execLow(uint32_t at, uint16_t w, uint32_t *cyc) {
  if (w < 0x100) return execControl(at, w, cyc);
  uint8_t s;
  if (w < 0x200) {
    // The bank literal has six bits on extended devices and four on the others; words above its
    // range are not movlb.
    if (w < (sim.extended ? 0x140 : 0x110)) {
      wr(sim.aBsr, (uint8_t)(w & 0x3F));                /* movlb, cut to BSRBITS */
      return SIM_RUNNING;
    }
    if (w >= 0x140 && w < 0x180) return SIM_RUNNING;    /* setcnt: no debug counter */
    return stopAt(at, w, SIM_UNDEFINED);
  }
  if (w < 0x400) {                                      /* mulwf */
    uint32_t a = resolve(fileAddr(w));
    uint32_t p = (uint32_t)sim.mem[sim.aW] * rd(a);
    put(sim.aProdl, (uint8_t)p);
    put(sim.aProdh, (uint8_t)(p >> 8));
    return SIM_RUNNING;
  }
  if (w < 0x800) {                                      /* decf */
    uint32_t a = resolve(fileAddr(w));
    // Subtracts 1 by adding its complement 0xFE with a carry in of 1. From 0 the result is 0xFF
    // with carry clear, which signals the borrow.
    uint8_t r = addFlags(rd(a), 0xFE, 1, &s);
    dest(w, a, r);
    put(sim.aStatus, s);
    return SIM_RUNNING;
  }
  uint32_t k = w & 0xFF, W = sim.mem[sim.aW];
  switch (w >> 8) {
  case 0x08: put(sim.aW, addFlags(k, ~W & 0xFF, 1, &s)); put(sim.aStatus, s); break;   /* sublw */
  case 0x09: put(sim.aW, (uint8_t)(W | k)); put(sim.aStatus, zn(statusWithout(sim.fZ | sim.fN), W | k)); break;
  case 0x0A: put(sim.aW, (uint8_t)(W ^ k)); put(sim.aStatus, zn(statusWithout(sim.fZ | sim.fN), W ^ k)); break;
  case 0x0B: put(sim.aW, (uint8_t)(W & k)); put(sim.aStatus, zn(statusWithout(sim.fZ | sim.fN), W & k)); break;
  case 0x0C: {                                          /* retlw */
    uint32_t ret;
    // The pop comes before W is loaded, so an underflow leaves W as it was.
    if (!pop(&ret)) return stopAt(at, w, SIM_UNDERFLOW);
    put(sim.aW, (uint8_t)k);
    sim.pc = ret;
    *cyc = 2;
    break;
  }
  case 0x0D: put(sim.aProdl, (uint8_t)(W * k)); put(sim.aProdh, (uint8_t)((W * k) >> 8)); break;
  case 0x0E: put(sim.aW, (uint8_t)k); break;
  default: put(sim.aW, addFlags(W, k, 0, &s)); put(sim.aStatus, s); break;             /* addlw */
  }
  return SIM_RUNNING;
}

/* Byte operations 0x1000-0x6FFF. */
static SimStop execByte(uint32_t at, uint16_t w, uint32_t *cyc) {
  uint32_t a = resolve(fileAddr(w));
  uint32_t W = sim.mem[sim.aW];
  uint8_t s;
  uint32_t op = w >> 10;  /* six bits: 0x04 iorwf ... 0x1B movwf group */
  if (op >= 0x18) {
    /* 0x6000-0x6FFF: bits 9-11 choose, bit 8 is the access bit. */
    uint32_t v;
    switch ((w >> 9) & 7) {
    case 0: if (rd(a) < W) skip(cyc); break;            /* cpfslt */
    case 1: if (rd(a) == W) skip(cyc); break;           /* cpfseq */
    case 2: if (rd(a) > W) skip(cyc); break;            /* cpfsgt */
    case 3: if (rd(a) == 0) skip(cyc); break;           /* tstfsz */
    case 4: wr(a, 0xFF); break;                         /* setf */
    case 5:                                             /* clrf */
      // Computed before the store and written after it, so clearing STATUS itself keeps its other
      // bits and ends with Z set.
      s = (uint8_t)(statusWithout(sim.fZ) | sim.fZ);
      wr(a, 0);
      put(sim.aStatus, s);
      break;
    case 6:                                             /* negf */
      v = rd(a);
      {
        // 0 - f as an addition: f = 0 gives 0 with carry set, and f = 0x80 gives 0x80 again with
        // OV set.
        uint8_t r = addFlags(0, ~v & 0xFF, 1, &s);
        wr(a, r);
        put(sim.aStatus, s);
      }
      break;
    default: wr(a, (uint8_t)W); break;                  /* movwf */
    }
    return SIM_RUNNING;
  }
  uint32_t f = rd(a), r;
  switch (op) {
  case 0x04: r = f | W; s = zn(statusWithout(sim.fZ | sim.fN), r); break;   /* iorwf */
  case 0x05: r = f & W; s = zn(statusWithout(sim.fZ | sim.fN), r); break;   /* andwf */
  case 0x06: r = f ^ W; s = zn(statusWithout(sim.fZ | sim.fN), r); break;   /* xorwf */
  case 0x07: r = ~f & 0xFF; s = zn(statusWithout(sim.fZ | sim.fN), r); break; /* comf */
  case 0x08: r = addFlags(f, W, carry(), &s); break;                        /* addwfc */
  case 0x09: r = addFlags(f, W, 0, &s); break;                              /* addwf */
  case 0x0A: r = addFlags(f, 1, 0, &s); break;                              /* incf */
  // The skip instructions and swapf return from their case because they leave the flags alone and
  // s is not set for them.
  case 0x0B: r = (f - 1) & 0xFF; dest(w, a, (uint8_t)r); if (r == 0) skip(cyc); return SIM_RUNNING; /* decfsz */
  case 0x0C: r = f >> 1 | carry() << 7;                                     /* rrcf */
    s = zn(statusWithout(sim.fC | sim.fZ | sim.fN) | ((f & 1) ? sim.fC : 0), r); break;
  case 0x0D: r = (f << 1 | carry()) & 0xFF;                                 /* rlcf */
    s = zn(statusWithout(sim.fC | sim.fZ | sim.fN) | ((f & 0x80) ? sim.fC : 0), r); break;
  case 0x0E: dest(w, a, (uint8_t)(f << 4 | f >> 4)); return SIM_RUNNING;    /* swapf */
  case 0x0F: r = (f + 1) & 0xFF; dest(w, a, (uint8_t)r); if (r == 0) skip(cyc); return SIM_RUNNING; /* incfsz */
  case 0x10: r = (f >> 1 | f << 7) & 0xFF; s = zn(statusWithout(sim.fZ | sim.fN), r); break;  /* rrncf */
  case 0x11: r = (f << 1 | f >> 7) & 0xFF; s = zn(statusWithout(sim.fZ | sim.fN), r); break;  /* rlncf */
  case 0x12: r = (f + 1) & 0xFF; dest(w, a, (uint8_t)r); if (r != 0) skip(cyc); return SIM_RUNNING; /* infsnz */
  case 0x13: r = (f - 1) & 0xFF; dest(w, a, (uint8_t)r); if (r != 0) skip(cyc); return SIM_RUNNING; /* dcfsnz */
  case 0x14: r = f; s = zn(statusWithout(sim.fZ | sim.fN), r); break;       /* movf */
  // With W = 5, f = 3 and carry clear this is 0x05 + 0xFC + 0 = 0x101, so the result is 1, that is
  // 5 - 3 - 1.
  case 0x15: r = addFlags(W, ~f & 0xFF, carry(), &s); break;                /* subfwb: W - f - !C */
  case 0x16: r = addFlags(f, ~W & 0xFF, carry(), &s); break;                /* subwfb: f - W - !C */
  default: r = addFlags(f, ~W & 0xFF, 1, &s); break;                        /* subwf: f - W */
  }
  (void)at;
  // The result goes out before the flags, so when the destination is STATUS the computed flags are
  // what remains.
  dest(w, a, (uint8_t)r);
  put(sim.aStatus, s);
  return SIM_RUNNING;
}

/* Words 0xE000-0xEFFF. */
static SimStop execE(uint32_t at, uint16_t w, uint32_t *cyc) {
  uint32_t sub = (w >> 8) & 0xF;
  if (sub < 8) {
    uint8_t st = sim.mem[sim.aStatus];
    // Pointers rather than values, because sim_setup fills in the flag masks for each device. Each
    // entry serves a pair of opcodes, branch if set and branch if clear.
    static const uint8_t *const bits[4] = {&sim.fZ, &sim.fC, &sim.fOV, &sim.fN};
    int set = (st & *bits[sub >> 1]) != 0;
    if (set != (int)(sub & 1)) {  /* even codes branch when the flag is set */
      // The offset counts words from the next instruction: 0xE0FE at 0x100 has offset -2 and goes
      // to 0x102 - 4 = 0x0FE.
      sim.pc = (sim.pc + 2 * (uint32_t)(int32_t)(int8_t)(w & 0xFF)) & PC_MASK;
      *cyc = 2;
    }
    return SIM_RUNNING;
  }
  uint32_t w2 = fetch((at + 2) & PC_MASK) & 0xFFF, ret;
  switch (sub) {
  case 0x8: case 0x9: {
    if (!sim.xinst) break;
    // Values 0 to 2 name an FSR; 3 selects the form that moves FSR2 and returns.
    uint32_t n = (w >> 6) & 3, k = w & 0x3F;
    int add = sub == 0x8;
    if (n < 3) {                                        /* addfsr, subfsr */
      setFsr((int)n, add ? fsr((int)n) + k : fsr((int)n) - k);
      return SIM_RUNNING;
    }
    /* addulnk, subulnk: move FSR2, then return. */
    setFsr(2, add ? fsr(2) + k : fsr(2) - k);
    if (!pop(&ret)) return stopAt(at, w, SIM_UNDERFLOW);
    sim.pc = ret;
    *cyc = 2;
    return SIM_RUNNING;
  }
  case 0xA:
    if (!sim.xinst) break;
    /* pushl: the literal to [FSR2], then FSR2 down. */
    wr(resolve(fsr(2) & sim.memMask), (uint8_t)w);
    setFsr(2, fsr(2) - 1);
    return SIM_RUNNING;
  case 0xB: {
    if (!sim.xinst) break;
    uint32_t src = (fsr(2) + (w & 0x7F)) & sim.fsrMask;
    uint32_t dst = w & 0x80 ? (fsr(2) + (w2 & 0x7F)) & sim.fsrMask : w2;   /* movss : movsf */
    sim.pc = (at + 4) & PC_MASK;
    uint8_t v = rd(resolve(src & sim.memMask));
    wr(resolve(dst & sim.memMask), v);
    *cyc = 2;
    return SIM_RUNNING;
  }
  case 0xC: case 0xD: {                                 /* call, call with the fast bit */
    // The return address lies past both words. Pushing first means an overflow leaves the shadows
    // unchanged.
    if (!push((at + 4) & PC_MASK)) return stopAt(at, w, SIM_OVERFLOW);
    if (sub == 0xD) saveShadows();
    // The first word holds the low eight bits of the word address and the second the rest: 0xEC34
    // followed by 0xF012 gives 0x2400 | 0x68 = 0x2468.
    sim.pc = (w2 << 9 | (w & 0xFF) << 1) & PC_MASK;
    *cyc = 2;
    return SIM_RUNNING;
  }
  case 0xE: {                                           /* lfsr */
    uint32_t n = (w >> 4) & 0xF;
    if (n > 2) break;
    // The split differs by family: 0xEE03 followed by 0xF123 loads 0xD23 on an extended device,
    // and 0x323 on the others.
    uint32_t k = sim.extended ? (w & 0xF) << 10 | (w2 & 0x3FF) : (w & 0xF) << 8 | (w2 & 0xFF);
    setFsr((int)n, k);
    sim.pc = (at + 4) & PC_MASK;
    *cyc = 2;
    return SIM_RUNNING;
  }
  default:                                              /* goto */
    sim.pc = (w2 << 9 | (w & 0xFF) << 1) & PC_MASK;
    *cyc = 2;
    return SIM_RUNNING;
  }
  return stopAt(at, w, SIM_UNDEFINED);
}

static SimStop exec(void) {
  uint32_t at = sim.pc;
  uint16_t w = fetch(at);
  uint32_t cyc = 1;
  SimStop r = SIM_RUNNING;
  // Advanced before decoding, because relative branches, pushed return addresses and PCL reads
  // count from the next instruction. Longer instructions and jumps overwrite it.
  sim.pc = (at + 2) & PC_MASK;
  switch (w >> 12) {
  case 0x0: r = execLow(at, w, &cyc); break;
  case 0x1: case 0x2: case 0x3: case 0x4: case 0x5: case 0x6: r = execByte(at, w, &cyc); break;
  case 0x7: case 0x8: case 0x9: {                       /* btg, bsf, bcf */
    uint32_t a = resolve(fileAddr(w));
    uint8_t m = (uint8_t)(1u << ((w >> 9) & 7)), v = rd(a);
    wr(a, (uint8_t)((w >> 12) == 7 ? v ^ m : (w >> 12) == 8 ? v | m : v & ~m));
    break;
  }
  case 0xA: case 0xB: {                                 /* btfss, btfsc */
    uint32_t a = resolve(fileAddr(w));
    int set = (rd(a) >> ((w >> 9) & 7)) & 1;
    // 0xA skips when the bit is set and 0xB when it is clear, so one comparison serves both.
    if (set == ((w >> 12) == 0xA)) skip(&cyc);
    break;
  }
  case 0xC: {                                           /* movff */
    uint32_t w2 = fetch((at + 2) & PC_MASK) & 0xFFF;
    sim.pc = (at + 4) & PC_MASK;
    uint8_t v = rd(resolve((w & 0xFFF) & sim.memMask));
    wr(resolve(w2 & sim.memMask), v);
    cyc = 2;
    break;
  }
  case 0xD: {                                           /* bra, rcall */
    int32_t d = (int32_t)(w & 0x7FF);
    // Extends the sign of the 11-bit offset: 0xD7FF has d = -1, which cancels the advance and
    // branches to itself.
    if (d & 0x400) d -= 0x800;
    if (w & 0x800) {
      if (!push(sim.pc)) { r = stopAt(at, w, SIM_OVERFLOW); break; }
    }
    sim.pc = (sim.pc + 2 * (uint32_t)d) & PC_MASK;
    cyc = 2;
    break;
  }
  case 0xE: r = execE(at, w, &cyc); break;
  default: break;                                       /* a second word alone: nop */
  }
  // An instruction that stops the machine adds no cycles here and gets no trace line.
  if (r != SIM_RUNNING) return r;
  sim.cycles += cyc;
  if (sim.trace)
    fprintf(sim.trace, "%06X %04X W=%02X STATUS=%02X BSR=%02X\n", at, w, sim.mem[sim.aW],
            sim.mem[sim.aStatus], sim.mem[sim.aBsr]);
  return SIM_RUNNING;
}

/* ---- Interrupts ---- */

static int levelEnabled(int high) {
  if (sim.aIntcon < 0) return 0;
  uint8_t ic = sim.mem[sim.aIntcon];
  if (!(ic & 0x80)) return 0;  /* GIE, or GIEH: with it clear nothing is taken */
  if (high) return 1;
  return (ic & 0x40) != 0;
}

static int ipen(void) { return sim.aRcon >= 0 && (sim.mem[sim.aRcon] & sim.ipenMask) != 0; }

/* Takes one pending request when its level is enabled: 1 when taken (or
** when the push stopped the machine). */
static int takeInterrupt(void) {
  // Works on a combined mask because the level is decided again below: with priorities off, a
  // request queued as low is taken as high.
  uint32_t pending = sim.pendingHigh | sim.pendingLow;
  if (pending == 0) return 0;
  int prio = ipen();
  /* High-level requests first, then low, each in cycle order. */
  for (int pass = 1; pass >= 0; pass--) {
    for (uint32_t i = 0; i < sim.irqCount; i++) {
      if (!(pending >> i & 1)) continue;
      int high = !prio || sim.irqs[i].high;
      if (high != pass || !levelEnabled(high)) continue;
      // Returning 1 with the stop recorded lets sim_step report the overflow through sim.stop.
      if (!push(sim.pc)) {
        stopAt(sim.pc, fetch(sim.pc), SIM_OVERFLOW);
        return 1;
      }
      sim.pendingHigh &= ~(1u << i);
      sim.pendingLow &= ~(1u << i);
      if (high) saveShadows();
      uint32_t ic = (uint32_t)sim.aIntcon;
      // Blocks further requests of this level until retfie sets the same bit again. Clearing 0x80
      // for a high interrupt also holds back low ones, as levelEnabled requires that bit for both.
      wr(ic, (uint8_t)(sim.mem[ic] & ~(high ? 0x80 : 0x40)));
      if (sim.aIntstat >= 0) {
        uint32_t ia = (uint32_t)sim.aIntstat;
        wr(ia, (uint8_t)(sim.mem[ia] | (high ? sim.intstatHigh : sim.intstatLow)));
      }
      // Remembers the level for retfie; a low handler interrupted by a high one leaves two
      // entries, taken off in reverse order.
      if (sim.levelCount < sizeof sim.levels) sim.levels[sim.levelCount++] = (uint8_t)high;
      if (sim.hasIvt) {
        uint32_t base = ((uint32_t)sim.mem[sim.aIvt[2] & sim.memMask] << 16 |
                         (uint32_t)sim.mem[sim.aIvt[1] & sim.memMask] << 8 | sim.mem[sim.aIvt[0] & sim.memMask]);
        // Table entries are two bytes, one per source, and hold the handler address divided by 4.
        // With base 0x0008 and source 5 the entry is at 0x0012, and a word of 0x0400 there starts
        // the handler at 0x1000.
        uint32_t entry = base + 2 * sim.irqs[i].source;
        sim.pc = ((uint32_t)fetch(entry & PC_MASK) << 2) & PC_MASK;
      } else {
        sim.pc = high ? 0x08 : 0x18;
      }
      sim.cycles += 2;
      return 1;
    }
  }
  return 0;
}

/* Requests whose cycle has come become pending. */
static void arrive(void) {
  // Relies on the queue being sorted: the cursor stops at the first request still in the future
  // and never goes back during a run.
  while (sim.irqNext < sim.irqCount && sim.irqs[sim.irqNext].cycle <= sim.cycles) {
    if (sim.irqs[sim.irqNext].high)
      sim.pendingHigh |= 1u << sim.irqNext;
    else
      sim.pendingLow |= 1u << sim.irqNext;
    sim.irqNext++;
  }
}

SimStop sim_step(void) {
  if (sim.irqCount) {
    arrive();
    // Taking an interrupt is a step of its own, and the handler's first instruction runs in the
    // next one. sim.stop holds the overflow reason if the push failed.
    if (takeInterrupt()) return sim.stop;
  }
  return sim.stop = exec();
}

// maxCycles is compared with the total since power-on, not with the cycles of this call. The test
// falls between instructions, so a two-cycle instruction begun at maxCycles - 1 ends one past the
// limit.
SimStop sim_run(uint64_t maxCycles) {
  sim.stop = SIM_RUNNING;
  // Decided once on entry, so requests and the trace must be in place before the call. Watches
  // work in both loops, since the stores themselves report them.
  if (sim.irqCount == 0 && sim.trace == nullptr) {
    /* The fast loop: nothing to look at between instructions. */
    while (sim.cycles < maxCycles) {
      SimStop r = exec();
      if (r != SIM_RUNNING) return sim.stop = r;
    }
  } else {
    while (sim.cycles < maxCycles) {
      SimStop r = sim_step();
      if (r != SIM_RUNNING) return r;
    }
  }
  sim.stopPc = sim.pc;
  sim.stopWord = fetch(sim.pc);
  return sim.stop = SIM_CYCLE_LIMIT;
}

const char *sim_stopText(void) {
  static const char *const texts[] = {
#define SIM_STOP_TEXT(name, text) text,
    SIM_STOP_LIST(SIM_STOP_TEXT)
#undef SIM_STOP_TEXT
  };
  // Static because the text is returned; a later call for an undefined instruction overwrites it.
  static char buf[64];
  if (sim.stop == SIM_UNDEFINED) {
    snprintf(buf, sizeof buf, "undefined instruction 0x%04X at %06X", sim.stopWord, sim.stopPc);
    return buf;
  }
  // Indexed by the stop code, so the order of the list must match the values of SimStop.
  return texts[sim.stop];
}
