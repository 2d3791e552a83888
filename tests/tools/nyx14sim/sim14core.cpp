// sim14core: the NYX12 and NYX14 machine (see sim14core.h).
#include "sim14core.h"

#include <cstdlib>
#include <cstring>

#include "chipinfo.h"
#include "lists.h"
#include "simload.h"
#include "vector.h"

// The whole machine lives in this one structure. sim14_setup derives masks, register cells and
// arrays from the chip description and must succeed before anything else here is used;
// sim14_powerOn then gives memory and registers their start values. sim14_run and sim14_step call
// exec, which fetches a word, moves the PC past it and hands it to exec12 or exec14. Data accesses
// turn an address into a cell through map, and attr tells whether that cell needs more than a
// plain load or store.
Sim14State sim14;

/* Kinds of core registers that need work on access; keep in step with
** rdCell, wrCell and sim14_peek. */
enum { K_PLAIN = 0, K_INDF, K_INDF1, K_PCL, K_STATUS, K_BSR };

/* What an indirect access reaches besides a cell: nothing (reads 0, a write
** is lost) or, on the enhanced cores, a program word's low byte. */
static const uint32_t T_NONE = 0xFFFFFFFFu;
// The top bit is a tag and the rest is the word address. T_NONE has that bit too, so test for
// T_NONE first; t < T_PROG means a real cell that may index mem and attr.
static const uint32_t T_PROG = 0x80000000u;

/* Set by a write to PCL during an instruction: where it jumps. */
static uint32_t gJumpTo;
// Cleared by exec before each instruction and looked at after it, so the jump wins over a skip
// made by the same instruction.
static int gJumped;

// Frees the arrays of an earlier set-up and zeroes the rest, including onWrite, trace and the
// interrupt requests. These must therefore be set after sim14_setup, which calls this first.
void sim14_reset(void) {
  free(sim14.prog);
  free(sim14.mem);
  free(sim14.attr);
  free(sim14.map);
  free(sim14.irqs);
  sim14 = Sim14State{};
}

/* ---- Set-up ---- */

static char gWhy[96];

// The text sits in one static buffer, so a second call would overwrite the first message. The
// callers format only while *err is still null. fmt must hold exactly one %s.
static const char *why(const char *fmt, const char *name) {
  snprintf(gWhy, sizeof gWhy, fmt, name);
  return gWhy;
}

// Gives the smallest power of two not below n: 0x300 gives 0x400, and 0x400 stays 0x400.
static uint32_t pow2Above(uint32_t n) {
  uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

/* A core register's cell, or a reason in *err. */
static uint32_t reg(ChipInfo *ci, const char *name, const char **err) {
  // An address past data memory is refused because it later indexes map. The 0 returned on failure
  // is also a valid address, so only *err tells the two apart.
  ChipSfr *s = chip_findSfr(ci, name);
  if (s == nullptr || s->sfr_address >= sim14.dataSize) {
    if (*err == nullptr) *err = why("device has no %s register", name);
    return 0;
  }
  return s->sfr_address;
}

/* A one-bit field of a register as a mask; 0 and a reason in *err when the
** device has none and it is needed. */
static uint8_t bit(ChipInfo *ci, const char *name, uint32_t owner, int needed, const char **err) {
  // The field must lie in the owner register, since the mask is applied to that register's cell. A
  // missing optional bit gives mask 0, and every test with it is then false.
  ChipSfrField *f = chip_findField(ci, name);
  if (f == nullptr || f->fld_address != owner || f->fld_width != 1 || f->fld_position > 7) {
    if (needed && *err == nullptr) *err = why("device has no %s bit", name);
    return 0;
  }
  return (uint8_t)f->fld_mask;
}

// Clips each range to the bank before comparing offsets, as a range may cross banks. With 128-byte
// banks, 0x70-0x8F seen from bank 1 starts below the bank, so lo becomes 0, and hi becomes 0x0F.
static int inRanges(const Vector *v, uint32_t bank, uint32_t off) {
  for (uint32_t i = 0; i < vec_size(v); i++) {
    const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(v, i);
    for (; r != nullptr; r = r->next)
      if (r->lo / sim14.bankSize <= bank && bank <= r->hi / sim14.bankSize) {
        uint32_t lo = r->lo / sim14.bankSize == bank ? r->lo % sim14.bankSize : 0;
        uint32_t hi = r->hi / sim14.bankSize == bank ? r->hi % sim14.bankSize : sim14.bankSize - 1;
        if (lo <= off && off <= hi) return 1;
      }
  }
  return 0;
}

/* Whether an offset is bank 0's cell in every bank: the core registers the
** core shares, and COMMON (given for bank 0 or for every bank). */
static int shared(ChipInfo *ci, uint32_t off) {
  switch (sim14.core) {
  case SIM14_BASELINE: if (off < 0x10) return 1; break;
  case SIM14_MIDRANGE:
    if (off == 0x00 || (off >= 0x02 && off <= 0x04) || off == 0x0A || off == 0x0B) return 1;
    break;
  default: if (off <= 0x0B) return 1; break;
  }
  return inRanges(ci->c_chip.common_list, 0, off);
}

static const char *refuseByte(uint32_t addr, uint8_t value);
static void storeByte(uint32_t addr, uint8_t value);
static uint32_t watchAddr(uint32_t addr);
static uint32_t symbolData(uint32_t value);
// Static, because simload_attach is given its address and the pointer has to stay valid after
// sim14_setup returns.
static SimMachine gMachine;

// Returns null on success or the reason for refusal. The core kind comes first since the masks and
// the bank size check depend on it, and dataSize must be known before reg is called. The chip
// description is kept by pointer and its RAM lists are extended in place, so it must outlive the
// machine.
const char *sim14_setup(ChipInfo *ci) {
  sim14_reset();
  if (chip_isBaseline(ci))
    sim14.core = SIM14_BASELINE;
  else if (chip_isEMidrange(ci))
    sim14.core = SIM14_ENHANCED;
  else if (chip_isMidrange(ci))
    sim14.core = SIM14_MIDRANGE;
  else
    return "not an NYX12 or NYX14 device";
  const ChipData *c = &ci->c_chip;
  sim14.chip = ci;
  sim14.movlb = chip_isEBaseline(ci);
  // Without shadows an interrupt saves only the return address, and the program's handler has to
  // keep W, STATUS and the bank itself.
  sim14.shadows = chip_isNYX12IE(ci) || sim14.core == SIM14_ENHANCED;
  sim14.interrupts = chip_hasInterrupts(ci);
  sim14.wordMask = sim14.core == SIM14_BASELINE ? 0xFFF : 0x3FFF;
  sim14.bankSize = c->banksize;
  sim14.banks = c->banks;
  if (c->romsize == 0 || c->romsize > 0x8000) return "program memory size out of range";
  sim14.romSize = (uint32_t)c->romsize;
  // Rounded up to a power of two so that the PC wraps with a mask. With 0x300 words the mask is
  // 0x3FF: the PC can stand on 0x300-0x3FF, where fetch supplies the erased word.
  sim14.pcMask = pow2Above(sim14.romSize) - 1;
  /* The file-register field is 5 bits wide on the 12-bit cores, 7 on the
  ** 14-bit ones: a bank is what it reaches. */
  if (sim14.bankSize != (sim14.core == SIM14_BASELINE ? 32u : 128u)) return "bank size is not the core's";
  // A power of two lets bankMask cut any bank number to an existing one. 12 & 11 is 8 and is
  // refused; 8 & 7 is 0 and passes.
  if (sim14.banks == 0 || sim14.banks > 64 || (sim14.banks & (sim14.banks - 1)) != 0)
    return "bank count out of range";
  sim14.bankMask = sim14.banks - 1;
  sim14.fieldMask = sim14.bankSize - 1;
  sim14.dataSize = sim14.banks * sim14.bankSize;
  sim14.stackDepth = c->stackdepth ? c->stackdepth : 2;
  if (sim14.stackDepth > SIM14_MAX_STACK) sim14.stackDepth = SIM14_MAX_STACK;
  sim14.bsrMask = (uint8_t)sim14.bankMask;
  sim14.pclathMask = sim14.core == SIM14_ENHANCED ? 0x7F : 0x1F;
  sim14.linearBase = c->linearbase ? (uint32_t)c->linearbase : 0x2000;
  sim14.linearSize = sim14.core == SIM14_ENHANCED ? chip_bankGprSize(ci) * sim14.banks : 0;
  // A low bound above the high one is an empty range, so dropped matches no word when the
  // description gives neither address.
  sim14.cfgLo = 1, sim14.cfgHi = 0, sim14.idLo = 1, sim14.idHi = 0;
  if (c->config.lo || c->config.hi) sim14.cfgLo = c->config.lo, sim14.cfgHi = c->config.hi;
  if (c->idloc.lo || c->idloc.hi) sim14.idLo = c->idloc.lo, sim14.idHi = c->idloc.hi;

  /* A description lists the RAM of its first banks only: the lists are
  ** completed to every bank as the assembler completes them, repeating a
  ** bank's chunk (COMMON of the enhanced baseline cores is bank 0's alone). */
  ChipData *cd = &ci->c_chip;
  if (!sim14.movlb && cd->common_list != nullptr) chip_fillBanks(cd->common_list, sim14.banks, sim14.bankSize);
  if (cd->rambank_list != nullptr) chip_fillBanks(cd->rambank_list, sim14.banks, sim14.bankSize);

  // The look-ups below go on after a failure with 0 in place of the address or mask; err keeps the
  // first reason and is checked once, before any array is allocated.
  const char *err = nullptr;
  int enh = sim14.core == SIM14_ENHANCED;
  sim14.aIndf = reg(ci, enh ? "INDF0" : "INDF", &err);
  sim14.aPcl = reg(ci, "PCL", &err);
  sim14.aStatus = reg(ci, "STATUS", &err);
  sim14.aFsr = reg(ci, enh ? "FSR0L" : "FSR", &err);
  if (enh) {
    sim14.aIndf1 = reg(ci, "INDF1", &err);
    sim14.aFsr1 = reg(ci, "FSR1L", &err);
    sim14.aBsr = reg(ci, "BSR", &err);
    sim14.aWreg = reg(ci, "WREG", &err);
    // fsr and setFsr reach the high byte as the cell after the low one, so any other layout would
    // read and write the wrong register.
    if (reg(ci, "FSR0H", &err) != sim14.aFsr + 1 || reg(ci, "FSR1H", &err) != sim14.aFsr1 + 1)
      if (err == nullptr) err = "FSRnH does not follow FSRnL";
  }
  if (sim14.core != SIM14_BASELINE) sim14.aPclath = reg(ci, "PCLATH", &err);
  if (sim14.interrupts) sim14.aIntcon = reg(ci, "INTCON", &err);
  sim14.fC = bit(ci, "C", sim14.aStatus, 1, &err);
  sim14.fDC = bit(ci, "DC", sim14.aStatus, 1, &err);
  sim14.fZ = bit(ci, "Z", sim14.aStatus, 1, &err);
  sim14.fPD = bit(ci, "PD", sim14.aStatus, 1, &err);
  sim14.fTO = bit(ci, "TO", sim14.aStatus, 1, &err);
  if (sim14.core == SIM14_MIDRANGE) {
    // A bank bit is required only when there are enough banks to need it. A two-bank device may
    // lack RP1 and IRP; their masks are then 0 and banks 2 and 3 are never chosen.
    sim14.fRp0 = bit(ci, "RP0", sim14.aStatus, sim14.banks > 1, &err);
    sim14.fRp1 = bit(ci, "RP1", sim14.aStatus, sim14.banks > 2, &err);
    sim14.fIrp = bit(ci, "IRP", sim14.aStatus, sim14.banks > 2, &err);
  }
  if (sim14.core == SIM14_BASELINE) {
    /* The page bits are STATUS bits 5-7, as many as the device names. */
    static const char *const pa[3] = {"PA0", "PA1", "PA2"};
    for (int i = 0; i < 3; i++) sim14.pageBits |= (uint8_t)(bit(ci, pa[i], sim14.aStatus, 0, &err) & 0xE0);
  }
  if (sim14.interrupts) sim14.fGie = bit(ci, "GIE", sim14.aIntcon, 1, &err);
  if (err != nullptr) return err;

  sim14.prog = (uint16_t *)malloc(sim14.romSize * sizeof(uint16_t));
  sim14.mem = (uint8_t *)calloc(sim14.dataSize, 1);
  sim14.attr = (uint8_t *)calloc(sim14.dataSize, 1);
  sim14.map = (uint16_t *)malloc(sim14.dataSize * sizeof(uint16_t));
  if (!sim14.prog || !sim14.mem || !sim14.attr || !sim14.map) return "out of memory";
  // Words the image does not fill stay erased, all ones. storeByte merges into this value, so a
  // word given only one byte keeps ones in its other half.
  for (uint32_t i = 0; i < sim14.romSize; i++) sim14.prog[i] = sim14.wordMask;
  // Copies of a shared offset lead to bank 0's cell: with 128-byte banks, 0x83 and 0x103 both
  // become 0x03. STATUS written in one bank is thus seen in every other.
  for (uint32_t a = 0; a < sim14.dataSize; a++) {
    uint32_t off = a % sim14.bankSize;
    sim14.map[a] = (uint16_t)(shared(ci, off) ? off : a);
  }
  /* The registers' cells: a register above the shared offsets is its
  ** bank's own. */
  sim14.attr[sim14.map[sim14.aIndf]] = K_INDF;
  if (enh) sim14.attr[sim14.map[sim14.aIndf1]] = K_INDF1;
  sim14.attr[sim14.map[sim14.aPcl]] = K_PCL;
  sim14.attr[sim14.map[sim14.aStatus]] = K_STATUS;
  if (enh) sim14.attr[sim14.map[sim14.aBsr]] = K_BSR;
  // From here on the register addresses are cells and index mem directly. This must follow the
  // filling of map. Registers the core lacks are still 0, and map[0] is 0 on every core, so they
  // pass through unchanged.
  sim14.aIndf = sim14.map[sim14.aIndf], sim14.aPcl = sim14.map[sim14.aPcl];
  sim14.aStatus = sim14.map[sim14.aStatus], sim14.aFsr = sim14.map[sim14.aFsr];
  sim14.aIndf1 = sim14.map[sim14.aIndf1], sim14.aFsr1 = sim14.map[sim14.aFsr1];
  sim14.aBsr = sim14.map[sim14.aBsr], sim14.aWreg = sim14.map[sim14.aWreg];
  sim14.aPclath = sim14.map[sim14.aPclath], sim14.aIntcon = sim14.map[sim14.aIntcon];

  /* Symbol values are word addresses of code, the configuration words and
  ** banked or linear data addresses: all below 0x10000. */
  gMachine = SimMachine{refuseByte, storeByte, sim14_peek, watchAddr, symbolData, 0xFFFF, sim14.dataSize};
  simload_attach(&gMachine);
  // Leaves the machine ready to run even if the caller never powers it on; a later sim14_powerOn
  // with another fill replaces this one.
  sim14_powerOn(0xA5);
  return nullptr;
}

// Registers start at 0 and the RAM of the chip's lists at fill, so a program that reads RAM before
// writing it gets fill. Program memory, watches and the interrupt list are left alone: an image
// may be loaded before this call, and a second run meets the same requests again.
void sim14_powerOn(uint8_t fill) {
  const ChipData *c = &sim14.chip->c_chip;
  memset(sim14.mem, 0, sim14.dataSize);
  const Vector *lists[2] = {c->rambank_list, c->common_list};
  for (const Vector *v : lists)
    for (uint32_t i = 0; i < vec_size(v); i++)
      for (const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(v, i); r != nullptr; r = r->next)
        for (uint32_t a = r->lo; a <= r->hi && a < sim14.dataSize; a++) sim14.mem[sim14.map[a]] = fill;
  sim14.mem[sim14.aStatus] = (uint8_t)(sim14.fPD | sim14.fTO);
  sim14.w = 0, sim14.bank = 0, sim14.option = 0;
  memset(sim14.tris, 0, sizeof sim14.tris);
  // The 12-bit cores start at their last word and the PC wraps from there to 0 when the size is a
  // power of two. If that word is erased, 0xFFF runs as an exclusive-or with 0xFF, and W is 0xFF
  // on reaching address 0.
  sim14.pc = sim14.core == SIM14_BASELINE ? sim14.romSize - 1 : 0;
  sim14.cycles = 0;
  sim14.sp = 0;
  sim14.irqNext = 0, sim14.pending = 0;
  sim14.stop = SIM14_RUNNING;
}

/* ---- The image ---- */

static int dropped(uint32_t word) {
  // Configuration and ID words may stand in an image but are not program: they are accepted and
  // then thrown away.
  return (sim14.cfgLo <= word && word <= sim14.cfgHi) || (sim14.idLo <= word && word <= sim14.idHi);
}

/* Image byte 2n is word n's low byte, 2n + 1 its high one. */
static const char *refuseByte(uint32_t addr, uint8_t value) {
  // Null means the byte is accepted. The dropped words are let through first, since the size check
  // would refuse those that lie beyond program memory.
  uint32_t word = addr >> 1;
  if (dropped(word)) return nullptr;
  if (word >= sim14.romSize) return "outside program memory";
  // Only a high byte can make a word too wide. On a 12-bit core 0x1F gives 0x1F00, whose bit 12 is
  // outside 0xFFF, and is refused; 0x0F passes.
  if ((addr & 1) && ((uint32_t)value << 8 & ~(uint32_t)sim14.wordMask) != 0) {
    static char text[64];
    snprintf(text, sizeof text, "makes word 0x%X wider than %d bits", word, sim14.wordMask == 0xFFF ? 12 : 14);
    return text;
  }
  return nullptr;
}

// Each byte replaces its own half of the word, so the two may come in either order: an erased
// 0x3FFF becomes 0x3F05 with low byte 0x05, then 0x3005 with high byte 0x30.
static void storeByte(uint32_t addr, uint8_t value) {
  uint32_t word = addr >> 1;
  if (dropped(word) || word >= sim14.romSize) return;
  uint16_t *p = &sim14.prog[word];
  *p = (uint16_t)((addr & 1) ? (*p & 0x00FF) | value << 8 : (*p & 0xFF00) | value);
}

// Words past the end of program memory are ignored without an error, and bits above the core's
// word width are cut off.
void sim14_loadWords(uint32_t addr, const uint16_t *words, uint32_t count) {
  for (uint32_t i = 0; i < count && addr + i < sim14.romSize; i++) sim14.prog[addr + i] = words[i] & sim14.wordMask;
}

static inline uint16_t fetch(uint32_t a) { return a < sim14.romSize ? sim14.prog[a] : sim14.wordMask; }

/* ---- Data memory ---- */

static inline uint8_t rdW(void) { return sim14.core == SIM14_ENHANCED ? sim14.mem[sim14.aWreg] : sim14.w; }

// exec adds an instruction's cycles after running it, so the cycle passed on is the count at which
// the writing instruction began.
static inline void notify(uint32_t cell, uint8_t v) {
  if (sim14.onWrite) sim14.onWrite(sim14.hookUser, cell, v, sim14.cycles);
}

/* A store of the core itself (W on the enhanced cores, the flags, FSRs
** moved by an instruction): the cell and its watch. */
static inline void put(uint32_t cell, uint8_t v) {
  // Goes around wrSpecial on purpose: the core itself may change PD and TO, which a program's
  // write to STATUS leaves as they were.
  sim14.mem[cell] = v;
  if (sim14.attr[cell] & SIM14_WATCH) notify(cell, v);
}

static inline void wrW(uint8_t v) {
  if (sim14.core == SIM14_ENHANCED)
    put(sim14.aWreg, v);
  else
    sim14.w = v;
}

static inline uint32_t fsr(int n) {
  uint32_t a = n ? sim14.aFsr1 : sim14.aFsr;
  return sim14.core == SIM14_ENHANCED ? (uint32_t)(sim14.mem[a] | sim14.mem[a + 1] << 8) : sim14.mem[a];
}

// For the enhanced cores only. On the others the FSR is a single byte and the next cell belongs to
// another register.
static inline void setFsr(int n, uint32_t v) {
  uint32_t a = n ? sim14.aFsr1 : sim14.aFsr;
  put(a, (uint8_t)v);
  put(a + 1, (uint8_t)(v >> 8));
}

/* The cell of a direct access to field f, in the bank the core selects. */
static inline uint32_t directCell(uint32_t f) {
  uint32_t bank;
  switch (sim14.core) {
  // Without movlb, the top three FSR bits choose the bank of direct accesses too. With four banks
  // and FSR 0x47, field 0x10 is in bank 2, address 0x50 before mapping.
  case SIM14_BASELINE: bank = sim14.movlb ? sim14.bank : (uint32_t)(sim14.mem[sim14.aFsr] >> 5); break;
  case SIM14_MIDRANGE: {
    uint8_t s = sim14.mem[sim14.aStatus];
    bank = ((s & sim14.fRp0) ? 1u : 0u) | ((s & sim14.fRp1) ? 2u : 0u);
    break;
  }
  default: bank = sim14.mem[sim14.aBsr]; break;
  }
  return sim14.map[(bank & sim14.bankMask) * sim14.bankSize + f];
}

/* What an enhanced core's 16-bit FSR value reaches. */
static uint32_t target16(uint32_t v) {
  // Below 0x2000 the value is a banked address, up to 0x7FFF a linear one, and from 0x8000 a
  // program word: 0x8010 reaches the low byte of word 0x10. Unlike a direct access, a bank that
  // does not exist does not wrap but reaches nothing.
  uint32_t a;
  if (v < 0x2000) {
    if ((v >> 7) >= sim14.banks) return T_NONE;
    a = v;
  } else if (v < 0x8000) {
    if (v < sim14.linearBase || v - sim14.linearBase >= sim14.linearSize) return T_NONE;
    a = chip_linearToBanked(sim14.chip, v);
    if (a >= sim14.dataSize) return T_NONE;
  } else {
    return T_PROG | (v - 0x8000);
  }
  return sim14.map[a];
}

/* What INDF (n = 0) or INDF1 reaches: an indirect register reached
** indirectly is no cell. */
static uint32_t indirect(int n) {
  uint32_t t;
  if (sim14.core == SIM14_ENHANCED) {
    t = target16(fsr(n));
  } else if (sim14.core == SIM14_BASELINE) {
    uint32_t v = sim14.mem[sim14.aFsr];
    t = sim14.map[((v >> 5) & sim14.bankMask) * 32 + (v & 31)];
  } else {
    // IRP supplies bit 8 of the address: FSR 0x20 with IRP set is 0x120, offset 0x20 of bank 2.
    uint32_t v = sim14.mem[sim14.aFsr] | ((sim14.mem[sim14.aStatus] & sim14.fIrp) ? 0x100u : 0u);
    t = sim14.map[((v >> 7) & sim14.bankMask) * 128 + (v & 0x7F)];
  }
  // Without this an FSR pointing at INDF would send rdSpecial and rdTarget, or their write
  // counterparts, round without end. The comparison with T_PROG comes first because only a cell
  // may index attr.
  if (t < T_PROG && ((sim14.attr[t] & SIM14_KIND_MASK) == K_INDF || (sim14.attr[t] & SIM14_KIND_MASK) == K_INDF1))
    return T_NONE;
  return t;
}

static uint8_t rdTarget(uint32_t t);

static uint8_t rdSpecial(uint32_t c) {
  switch (sim14.attr[c] & SIM14_KIND_MASK) {
  case K_PLAIN: return sim14.mem[c];
  case K_INDF: return rdTarget(indirect(0));
  case K_INDF1: return rdTarget(indirect(1));
  // exec has already moved the PC on, so an instruction at 0x10 that reads PCL gets 0x11.
  case K_PCL: return (uint8_t)sim14.pc;
  default: return sim14.mem[c];
  }
}

/* Plain memory is the fast path of every access. */
static inline uint8_t rdCell(uint32_t c) {
  return (sim14.attr[c] & SIM14_KIND_MASK) == K_PLAIN ? sim14.mem[c] : rdSpecial(c);
}

static uint8_t rdTarget(uint32_t t) {
  // This test must precede the next one, as T_NONE also carries the T_PROG bit and would otherwise
  // be fetched as a word address.
  if (t == T_NONE) return 0;
  if (t & T_PROG) return (uint8_t)fetch(t & ~T_PROG);
  return rdCell(t);
}

static void wrTarget(uint32_t t, uint8_t v);

static void wrSpecial(uint32_t c, uint8_t v) {
  uint8_t a = sim14.attr[c];
  switch (a & SIM14_KIND_MASK) {
  // The indirect cases return at once: the cell really written reports its own watch, and INDF
  // itself holds no value.
  case K_INDF: wrTarget(indirect(0), v); return;
  case K_INDF1: wrTarget(indirect(1), v); return;
  case K_PCL: {
    /* The jump takes effect when the instruction ends. */
    uint32_t hi = sim14.core == SIM14_BASELINE ? (uint32_t)(sim14.mem[sim14.aStatus] & sim14.pageBits) << 4
                                               : (uint32_t)(sim14.mem[sim14.aPclath] & sim14.pclathMask) << 8;
    // The upper bits come from PCLATH, or from the page bits on the 12-bit cores: PCLATH 0x03 and
    // value 0x20 give 0x0320. The page bits start at 0x200, so bit 8 is 0 there and a write to PCL
    // lands in the first 256 words of a page.
    gJumpTo = (hi | v) & sim14.pcMask;
    gJumped = 1;
    break;
  }
  case K_STATUS:
    /* PD and TO are read-only. */
    v = (uint8_t)((v & ~(sim14.fPD | sim14.fTO)) | (sim14.mem[c] & (sim14.fPD | sim14.fTO)));
    break;
  case K_BSR: v &= sim14.bsrMask; break;
  default: break;
  }
  sim14.mem[c] = v;
  if (a & SIM14_WATCH) notify(c, v);
}

static inline void wrCell(uint32_t c, uint8_t v) {
  // Tests the whole attribute where rdCell tests only the kind, because a watched plain cell has
  // to take the slow path to be reported.
  if (sim14.attr[c] == 0)
    sim14.mem[c] = v;
  else
    wrSpecial(c, v);
}

static void wrTarget(uint32_t t, uint8_t v) {
  /* Program memory is not written through an FSR. */
  if (t == T_NONE || (t & T_PROG)) return;
  wrCell(t, v);
}

uint8_t sim14_peek(uint32_t addr) {
  if (addr >= sim14.dataSize) return 0;
  uint32_t c = sim14.map[addr];
  /* Reading has no side effect on these cores: the machine's own reads serve. */
  return rdCell(c);
}

void sim14_poke(uint32_t addr, uint8_t value) {
  // Stores straight into the cell: no watch is reported, a poke of PCL does not jump, and STATUS
  // and BSR are not masked.
  if (addr < sim14.dataSize) sim14.mem[sim14.map[addr]] = value;
}

// addr must be below dataSize, as it is not checked here. The cell returned is the number that
// onWrite later receives, so a write through another bank's copy of a shared register matches as
// well.
static uint32_t watchAddr(uint32_t addr) {
  uint32_t c = sim14.map[addr];
  sim14.attr[c] |= SIM14_WATCH;
  return c;
}

static uint32_t symbolData(uint32_t value) {
  if (sim14.core == SIM14_ENHANCED && value >= sim14.linearBase) return chip_linearToBanked(sim14.chip, value);
  return value;
}

uint8_t sim14_w(void) { return rdW(); }
void sim14_setW(uint8_t value) { wrW(value); }
uint32_t sim14_fsr(int n) { return fsr(n); }

void sim14_addIrq(uint64_t cycle) {
  // Keeps the list sorted, since sim14_step and sim14_run look only at the next entry: adding 20
  // to 10, 30 gives 10, 20, 30, and equal cycles are all kept. Add requests before running,
  // because irqNext is an index and an earlier cycle would shift entries already taken.
  uint64_t *q = (uint64_t *)realloc(sim14.irqs, (sim14.irqCount + 1) * sizeof *q);
  if (q == nullptr) abort();
  sim14.irqs = q;
  uint32_t i = sim14.irqCount++;
  for (; i > 0 && q[i - 1] > cycle; i--) q[i] = q[i - 1];
  q[i] = cycle;
}

/* ---- Execution ---- */

/* STATUS flags: the bits in mask take the bits of set. */
static inline void flags(uint8_t mask, uint8_t set) {
  uint8_t s = (uint8_t)((sim14.mem[sim14.aStatus] & ~mask) | (set & mask));
  // An unchanged value is stored again only when STATUS is watched, so that each flag update is
  // still reported.
  if (s != sim14.mem[sim14.aStatus] || (sim14.attr[sim14.aStatus] & SIM14_WATCH)) put(sim14.aStatus, s);
}

static inline uint8_t zflag(uint32_t r) { return (r & 0xFF) == 0 ? sim14.fZ : 0; }

static inline uint32_t carry(void) { return (sim14.mem[sim14.aStatus] & sim14.fC) ? 1u : 0u; }

/* a + b + cin with C, DC and Z of the result. */
static inline uint8_t addFlags(uint32_t a, uint32_t b, uint32_t cin, uint8_t *f) {
  // Subtraction uses this as a + ~b + 1, so C and DC set mean no borrow. 5 - 3 is 5 + 0xFC + 1 =
  // 0x102: result 2, C set. 3 - 5 gives 0xFE with C clear.
  uint32_t r = a + b + cin;
  *f = (uint8_t)((r > 0xFF ? sim14.fC : 0) | (((a & 15) + (b & 15) + cin) > 15 ? sim14.fDC : 0) | zflag(r));
  return (uint8_t)r;
}

static inline int push(uint32_t ret) {
  // The pointer moves before the store, so slot 0 is never used and the highest index written is
  // stackDepth. A full stack is refused instead of wrapping.
  if (sim14.sp >= sim14.stackDepth) return 0;
  sim14.stack[++sim14.sp] = ret;
  return 1;
}

static inline int pop(uint32_t *ret) {
  if (sim14.sp == 0) return 0;
  *ret = sim14.stack[sim14.sp--];
  return 1;
}

// Puts the PC back on the instruction that stopped, as exec had already moved it on. The recorded
// stop keeps sim14_step and sim14_run from going further until the next power-on.
static Sim14Stop stopAt(uint32_t at, uint16_t word, Sim14Stop stop) {
  sim14.pc = at;
  sim14.stopPc = at;
  sim14.stopWord = word;
  sim14.stop = stop;
  return stop;
}

static inline void dest(uint32_t d, uint32_t cell, uint8_t r) {
  if (d)
    wrCell(cell, r);
  else
    wrW(r);
}

static inline void skip(uint32_t *cyc) {
  // The PC already points at the next word; this passes over that one too.
  sim14.pc = (sim14.pc + 1) & sim14.pcMask;
  *cyc = 2;
}

static inline uint32_t sext(uint32_t v, int bits) {
  // Flips the sign bit and subtracts it: 0x3F in 6 bits becomes 0x1F - 0x20, which is -1 modulo
  // 2^32. Callers mask the sum to their own width.
  uint32_t m = 1u << (bits - 1);
  return (v ^ m) - m;
}

/* The byte operations, numbered by the 4 bits above d on both cores:
** 2 subwf ... 15 incfsz. */
static inline __attribute__((always_inline)) void byteOp(uint32_t op, uint32_t d, uint32_t cell, uint32_t *cyc) {
  // Both operands are read before anything is stored, so an operation may write over its own
  // source, W included.
  uint8_t fv = rdCell(cell), w = rdW(), f;
  uint8_t czd = (uint8_t)(sim14.fC | sim14.fDC | sim14.fZ);
  uint8_t r;
  switch (op) {
  // The result is stored before the flags here and below, so when STATUS is the destination the
  // computed flags win. The cast keeps ~w to 8 bits; the promoted int would add ones above bit 7
  // and spoil the carry.
  case 0x2: r = addFlags(fv, (uint8_t)~w, 1, &f); dest(d, cell, r); flags(czd, f); break;
  case 0x3: r = (uint8_t)(fv - 1); dest(d, cell, r); flags(sim14.fZ, zflag(r)); break;
  case 0x4: r = w | fv; dest(d, cell, r); flags(sim14.fZ, zflag(r)); break;
  case 0x5: r = w & fv; dest(d, cell, r); flags(sim14.fZ, zflag(r)); break;
  case 0x6: r = w ^ fv; dest(d, cell, r); flags(sim14.fZ, zflag(r)); break;
  case 0x7: r = addFlags(fv, w, 0, &f); dest(d, cell, r); flags(czd, f); break;
  case 0x8: r = fv; dest(d, cell, r); flags(sim14.fZ, zflag(r)); break;
  case 0x9: r = (uint8_t)~fv; dest(d, cell, r); flags(sim14.fZ, zflag(r)); break;
  case 0xA: r = (uint8_t)(fv + 1); dest(d, cell, r); flags(sim14.fZ, zflag(r)); break;
  // The skipping forms leave Z alone; the skip is their only test of the result.
  case 0xB: r = (uint8_t)(fv - 1); dest(d, cell, r); if (r == 0) skip(cyc); break;
  case 0xC:
    // The old carry enters before flags replaces it: 0x01 with C set becomes 0x80, and C stays set
    // from the bit shifted out.
    r = (uint8_t)(fv >> 1 | carry() << 7);
    dest(d, cell, r);
    flags(sim14.fC, (fv & 1) ? sim14.fC : 0);
    break;
  case 0xD:
    r = (uint8_t)(fv << 1 | carry());
    dest(d, cell, r);
    flags(sim14.fC, (fv & 0x80) ? sim14.fC : 0);
    break;
  case 0xE: r = (uint8_t)(fv << 4 | fv >> 4); dest(d, cell, r); break;
  default: r = (uint8_t)(fv + 1); dest(d, cell, r); if (r == 0) skip(cyc); break;
  }
}

/* bcf, bsf, btfsc, btfss. */
static void bitOp(uint32_t op, uint32_t b, uint32_t cell, uint32_t *cyc) {
  // Clearing or setting a bit rewrites the whole byte, so on PCL it causes a jump even if the bit
  // does not change.
  uint8_t v = rdCell(cell), m = (uint8_t)(1u << b);
  switch (op) {
  case 0: wrCell(cell, (uint8_t)(v & ~m)); break;
  case 1: wrCell(cell, (uint8_t)(v | m)); break;
  case 2: if (!(v & m)) skip(cyc); break;
  default: if (v & m) skip(cyc); break;
  }
}

static void setGie(int on) {
  uint8_t v = sim14.mem[sim14.aIntcon];
  put(sim14.aIntcon, (uint8_t)(on ? v | sim14.fGie : v & ~sim14.fGie));
}

static uint8_t bankReg(void) { return sim14.core == SIM14_ENHANCED ? sim14.mem[sim14.aBsr] : sim14.bank; }

static Sim14Stop retfie(uint32_t at, uint16_t w, uint32_t *cyc) {
  uint32_t ret;
  // Popping first means that an empty stack stops the machine with W, STATUS and the other
  // registers still untouched.
  if (!pop(&ret)) return stopAt(at, w, SIM14_UNDERFLOW);
  sim14.pc = ret;
  *cyc = 2;
  if (sim14.shadows) {
    wrW(sim14.shW);
    put(sim14.aStatus, sim14.shStatus);
    if (sim14.core == SIM14_ENHANCED) {
      put(sim14.aBsr, sim14.shBank);
      setFsr(0, (uint32_t)(sim14.shFsr[0] | sim14.shFsr[1] << 8));
      setFsr(1, (uint32_t)(sim14.shFsr[2] | sim14.shFsr[3] << 8));
      put(sim14.aPclath, sim14.shPclath);
    } else {
      sim14.bank = sim14.shBank;
      put(sim14.aFsr, sim14.shFsr[0]);
    }
  }
  // Once GIE is back on, a request still pending is taken by the next step, before another
  // instruction of the interrupted program.
  setGie(1);
  return SIM14_RUNNING;
}

static inline void setPclath(uint8_t v) { put(sim14.aPclath, v); }

/* moviw (write 0) and movwi (write 1) at a 16-bit FSR address. */
static void moveIndirect(int write, uint32_t addr) {
  uint32_t t = target16(addr & 0xFFFF);
  // The same guard as in indirect, needed again because the address here does not come through
  // that function.
  if (t < T_PROG && ((sim14.attr[t] & SIM14_KIND_MASK) == K_INDF || (sim14.attr[t] & SIM14_KIND_MASK) == K_INDF1))
    t = T_NONE;
  if (write) {
    wrTarget(t, rdW());
  } else {
    uint8_t r = rdTarget(t);
    wrW(r);
    flags(sim14.fZ, zflag(r));
  }
}

/* The enhanced cores' moviw/movwi with modes ++FSRn, --FSRn, FSRn++, FSRn--. */
static void moveMode(int write, int n, uint32_t m) {
  // The pre modes move the FSR before the access and the post modes after it. From 0x2000, ++FSRn
  // reaches 0x2001 while FSRn++ reaches 0x2000; both leave 0x2001. The post step starts from the
  // saved v, so it overrides an access that wrote to the FSR itself.
  uint32_t v = fsr(n);
  if (m == 0) v = (v + 1) & 0xFFFF, setFsr(n, v);
  if (m == 1) v = (v - 1) & 0xFFFF, setFsr(n, v);
  moveIndirect(write, v);
  if (m == 2) setFsr(n, (v + 1) & 0xFFFF);
  if (m == 3) setFsr(n, (v - 1) & 0xFFFF);
}

static Sim14Stop call(uint32_t at, uint16_t w, uint32_t to, uint32_t *cyc) {
  // exec has already advanced the PC, so the address pushed is that of the word after the call.
  if (!push(sim14.pc)) return stopAt(at, w, SIM14_OVERFLOW);
  sim14.pc = to & sim14.pcMask;
  *cyc = 2;
  return SIM14_RUNNING;
}

static Sim14Stop ret(uint32_t at, uint16_t w, uint32_t *cyc) {
  uint32_t to;
  if (!pop(&to)) return stopAt(at, w, SIM14_UNDERFLOW);
  sim14.pc = to;
  *cyc = 2;
  return SIM14_RUNNING;
}

/* W takes the literal only when the return is made: a refused one is not
** executed. */
static Sim14Stop retlw(uint32_t at, uint16_t w, uint32_t *cyc) {
  Sim14Stop s = ret(at, w, cyc);
  if (s == SIM14_RUNNING) wrW((uint8_t)w);
  return s;
}

static inline void literalFlags(uint8_t r) { flags(sim14.fZ, zflag(r)); }

/* The PC bits above a goto's or call's 11: PCLATH bits 3-4 (3-6 on the
** enhanced cores). */
static inline uint32_t pageHigh(int enh) { return (uint32_t)(sim14.mem[sim14.aPclath] & (enh ? 0x78 : 0x18)) << 8; }

/* The 14-bit cores' words. */
static Sim14Stop exec14(uint32_t at, uint16_t w, uint32_t *cyc) {
  int enh = sim14.core == SIM14_ENHANCED;
  uint32_t f = w & 0x7F, d = (w >> 7) & 1;
  uint8_t k = (uint8_t)w, r, fl;
  uint8_t czd = (uint8_t)(sim14.fC | sim14.fDC | sim14.fZ);
  // Words are at most 14 bits, so the upper byte is 0 to 0x3F. A case that breaks, as the
  // enhanced-only ones do on a mid-range core, ends at the bottom as an undefined instruction.
  switch (w >> 8) {
  case 0x00:
    if (w & 0x80) {
      wrCell(directCell(f), rdW());
      return SIM14_RUNNING;
    }
    switch (w) {
    case 0x0000: return SIM14_RUNNING;
    case 0x0001: if (enh) return stopAt(at, w, SIM14_RESET); break;
    case 0x0003: return stopAt(at, w, SIM14_TRAP);
    case 0x0008: return ret(at, w, cyc);
    case 0x0009: return retfie(at, w, cyc);
    case 0x000A:
      if (!enh) break;
      return call(at, w, (uint32_t)(sim14.mem[sim14.aPclath] & sim14.pclathMask) << 8 | rdW(), cyc);
    case 0x000B:
      if (!enh) break;
      sim14.pc = (sim14.pc + rdW()) & sim14.pcMask;
      *cyc = 2;
      return SIM14_RUNNING;
    case 0x0063: return stopAt(at, w, SIM14_SLEEP);
    case 0x0064: flags((uint8_t)(sim14.fPD | sim14.fTO), (uint8_t)(sim14.fPD | sim14.fTO)); return SIM14_RUNNING;
    default:
      // Bit 3 is the direction, bit 2 the FSR and the low two bits the mode: 0x1E writes W through
      // FSR1 and then increments it.
      if (enh && w >= 0x10 && w <= 0x1F) {
        moveMode((w >> 3) & 1, (w >> 2) & 1, w & 3);
        return SIM14_RUNNING;
      }
      /* NYX14E: movlb with a field of the bank register's width. */
      if (enh && chip_isNYX14E(sim14.chip) && w >= 0x20 && w <= 0x3F && (w & 0x1F & ~sim14.bsrMask) == 0) {
        put(sim14.aBsr, (uint8_t)(w & 0x1F));
        return SIM14_RUNNING;
      }
      break;
    }
    break;
  case 0x01:
    if (w & 0x80) {
      wrCell(directCell(f), 0);
      flags(sim14.fZ, sim14.fZ);
      return SIM14_RUNNING;
    }
    if (w == 0x0103) {
      wrW(0);
      flags(sim14.fZ, sim14.fZ);
      return SIM14_RUNNING;
    }
    // A bank number wider than the device's bank register is not masked but falls through to
    // undefined.
    if (enh && chip_isNYX14EX(sim14.chip) && (w & 0xC0) == 0x40 && (w & 0x3F & ~sim14.bsrMask) == 0) {
      put(sim14.aBsr, (uint8_t)(w & 0x3F));
      return SIM14_RUNNING;
    }
    break;
  case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09:
  case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x0E: case 0x0F:
    byteOp(w >> 8, d, directCell(f), cyc);
    return SIM14_RUNNING;
  case 0x10: case 0x11: case 0x12: case 0x13: case 0x14: case 0x15: case 0x16: case 0x17:
  case 0x18: case 0x19: case 0x1A: case 0x1B: case 0x1C: case 0x1D: case 0x1E: case 0x1F:
    bitOp((w >> 10) & 3, (w >> 7) & 7, directCell(f), cyc);
    return SIM14_RUNNING;
  case 0x20: case 0x21: case 0x22: case 0x23: case 0x24: case 0x25: case 0x26: case 0x27:
    // The word supplies 11 bits and PCLATH the rest: 0x2123 with PCLATH 0x08 calls 0x0923.
    return call(at, w, pageHigh(enh) | (w & 0x7FF), cyc);
  case 0x28: case 0x29: case 0x2A: case 0x2B: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
    sim14.pc = (pageHigh(enh) | (w & 0x7FF)) & sim14.pcMask;
    *cyc = 2;
    return SIM14_RUNNING;
  case 0x30: wrW(k); return SIM14_RUNNING;
  case 0x31:
    if (!enh) break;
    if (w & 0x80)
      setPclath((uint8_t)(w & 0x7F));
    else
      setFsr((w >> 6) & 1, (fsr((w >> 6) & 1) + sext(w & 0x3F, 6)) & 0xFFFF);
    return SIM14_RUNNING;
  case 0x32: case 0x33:
    if (!enh) break;
    // The offset counts from the next word, so 0x33FF, offset -1, branches to itself.
    sim14.pc = (sim14.pc + sext(w & 0x1FF, 9)) & sim14.pcMask;
    *cyc = 2;
    return SIM14_RUNNING;
  case 0x34: return retlw(at, w, cyc);
  case 0x35: case 0x36: case 0x37: {
    if (!enh) break;
    uint32_t cell = directCell(f);
    uint8_t v = rdCell(cell);
    // C takes the bit shifted out, picked from the old value. The arithmetic right shift keeps bit
    // 7: 0x81 becomes 0xC0 with C set.
    uint8_t c = (w >> 8) == 0x35 ? (v & 0x80) : (v & 1);
    r = (w >> 8) == 0x35 ? (uint8_t)(v << 1) : (w >> 8) == 0x36 ? (uint8_t)(v >> 1) : (uint8_t)((v >> 1) | (v & 0x80));
    dest(d, cell, r);
    flags((uint8_t)(sim14.fC | sim14.fZ), (uint8_t)((c ? sim14.fC : 0) | zflag(r)));
    return SIM14_RUNNING;
  }
  case 0x38: r = rdW() | k; wrW(r); literalFlags(r); return SIM14_RUNNING;
  case 0x39: r = rdW() & k; wrW(r); literalFlags(r); return SIM14_RUNNING;
  case 0x3A: r = rdW() ^ k; wrW(r); literalFlags(r); return SIM14_RUNNING;
  case 0x3B: case 0x3D: {
    if (!enh) break;
    uint32_t cell = directCell(f);
    uint8_t v = rdCell(cell);
    // The carry takes the place of the fixed 1 of a plain subtraction, so a borrow from the lower
    // byte takes one more away: 5 - 3 with C clear is 1.
    r = (w >> 8) == 0x3B ? addFlags(v, (uint8_t)~rdW(), carry(), &fl) : addFlags(v, rdW(), carry(), &fl);
    dest(d, cell, r);
    flags(czd, fl);
    return SIM14_RUNNING;
  }
  // The literal is the minuend: with W 3 and literal 5, W becomes 2 and C is set.
  case 0x3C: r = addFlags(k, (uint8_t)~rdW(), 1, &fl); wrW(r); flags(czd, fl); return SIM14_RUNNING;
  case 0x3E: r = addFlags(k, rdW(), 0, &fl); wrW(r); flags(czd, fl); return SIM14_RUNNING;
  case 0x3F:
    /* 0x3FFF, movwi -1[FSR1] by its fields, is the erased word: a program
    ** running off its code stops on it. */
    if (!enh || w == 0x3FFF) break;
    moveIndirect((w >> 7) & 1, fsr((w >> 6) & 1) + sext(w & 0x3F, 6));
    return SIM14_RUNNING;
  default: break;
  }
  return stopAt(at, w, SIM14_UNDEFINED);
}

/* The 12-bit cores' words. */
static Sim14Stop exec12(uint32_t at, uint16_t w, uint32_t *cyc) {
  uint32_t f = w & 0x1F, d = (w >> 5) & 1;
  uint8_t k = (uint8_t)w, r;
  uint32_t page = (uint32_t)(sim14.mem[sim14.aStatus] & sim14.pageBits) << 4;
  switch (w >> 8) {
  case 0x0: case 0x1: case 0x2: case 0x3: {
    // Operations 2 to 15 have the numbers the 14-bit cores use, so byteOp serves both. 0 and 1
    // hold the store of W, the clears and the control words, and are decoded here.
    uint32_t op = (w >> 6) & 0xF;
    if (op == 0 && d) {
      wrCell(directCell(f), rdW());
      return SIM14_RUNNING;
    }
    if (op == 0) {
      switch (w) {
      case 0x000: return SIM14_RUNNING;
      case 0x002: sim14.option = rdW(); return SIM14_RUNNING;
      case 0x003: return stopAt(at, w, SIM14_SLEEP);
      case 0x004: flags((uint8_t)(sim14.fPD | sim14.fTO), (uint8_t)(sim14.fPD | sim14.fTO)); return SIM14_RUNNING;
      case 0x01E: if (chip_isNYX12IE(sim14.chip)) return ret(at, w, cyc); break;
      case 0x01F: if (chip_isNYX12IE(sim14.chip)) return retfie(at, w, cyc); break;
      default:
        /* tris f: the port registers lie among the shared offsets. */
        if (w >= 0x005 && w <= 0x00F) {
          sim14.tris[w] = rdW();
          return SIM14_RUNNING;
        }
        if (sim14.movlb && w >= 0x010 && w <= 0x017) {
          sim14.bank = (uint8_t)(w & 7 & sim14.bankMask);
          return SIM14_RUNNING;
        }
        break;
      }
      break;
    }
    if (op == 1) {
      if (d) {
        wrCell(directCell(f), 0);
        flags(sim14.fZ, sim14.fZ);
        return SIM14_RUNNING;
      }
      if (w == 0x040) {
        wrW(0);
        flags(sim14.fZ, sim14.fZ);
        return SIM14_RUNNING;
      }
      break;
    }
    byteOp(op, d, directCell(f), cyc);
    return SIM14_RUNNING;
  }
  case 0x4: case 0x5: case 0x6: case 0x7:
    bitOp((w >> 8) & 3, (w >> 5) & 7, directCell(f), cyc);
    return SIM14_RUNNING;
  case 0x8: return retlw(at, w, cyc);
  // The word has only 8 address bits, so a call reaches the first 256 words of a page, while the
  // goto below carries 9 bits and reaches all 512.
  case 0x9: return call(at, w, page | k, cyc);
  case 0xA: case 0xB:
    sim14.pc = (page | (w & 0x1FF)) & sim14.pcMask;
    *cyc = 2;
    return SIM14_RUNNING;
  case 0xC: wrW(k); return SIM14_RUNNING;
  case 0xD: r = rdW() | k; wrW(r); literalFlags(r); return SIM14_RUNNING;
  case 0xE: r = rdW() & k; wrW(r); literalFlags(r); return SIM14_RUNNING;
  default: r = rdW() ^ k; wrW(r); literalFlags(r); return SIM14_RUNNING;
  }
  return stopAt(at, w, SIM14_UNDEFINED);
}

static Sim14Stop exec(void) {
  uint32_t at = sim14.pc;
  uint16_t w = fetch(at);
  // Printed before execution, so a line shows the registers the instruction starts with.
  if (sim14.trace) {
    fprintf(sim14.trace, "%06X %04X W=%02X STATUS=%02X BSR=%02X FSR=%04X", at, w, rdW(), sim14.mem[sim14.aStatus],
            bankReg(), fsr(0));
    if (sim14.core == SIM14_ENHANCED) fprintf(sim14.trace, " FSR1=%04X", fsr(1));
    fputc('\n', sim14.trace);
  }
  // Must come before execution: calls push this value, relative branches add to it and reads of
  // PCL return it.
  sim14.pc = (at + 1) & sim14.pcMask;
  uint32_t cyc = 1;
  gJumped = 0;
  Sim14Stop s = sim14.core == SIM14_BASELINE ? exec12(at, w, &cyc) : exec14(at, w, &cyc);
  // An instruction that stops the machine adds no cycles.
  if (s != SIM14_RUNNING) return s;
  if (gJumped) {
    sim14.pc = gJumpTo;
    cyc = 2;
  }
  sim14.cycles += cyc;
  return SIM14_RUNNING;
}

static Sim14Stop takeInterrupt(void) {
  if (!push(sim14.pc)) return stopAt(sim14.pc, fetch(sim14.pc), SIM14_OVERFLOW);
  // There is one set of shadows, so a handler that sets GIE and is interrupted again loses the
  // first set.
  if (sim14.shadows) {
    sim14.shW = rdW();
    sim14.shStatus = sim14.mem[sim14.aStatus];
    sim14.shBank = bankReg();
    uint32_t f0 = fsr(0), f1 = sim14.core == SIM14_ENHANCED ? fsr(1) : 0;
    sim14.shFsr[0] = (uint8_t)f0, sim14.shFsr[1] = (uint8_t)(f0 >> 8);
    sim14.shFsr[2] = (uint8_t)f1, sim14.shFsr[3] = (uint8_t)(f1 >> 8);
    if (sim14.core == SIM14_ENHANCED) sim14.shPclath = sim14.mem[sim14.aPclath];
  }
  // GIE stays off until retfie or the program sets it, so the handler is not entered again by the
  // next pending request.
  setGie(0);
  sim14.pc = 4 & sim14.pcMask;
  sim14.cycles += 2;
  return SIM14_RUNNING;
}

Sim14Stop sim14_step(void) {
  if (sim14.stop != SIM14_RUNNING) return sim14.stop;
  // Due requests are counted, not merged: two that fall due while GIE is clear cause two
  // interrupts later. Entering the handler is a step of its own, without an instruction.
  while (sim14.irqNext < sim14.irqCount && sim14.irqs[sim14.irqNext] <= sim14.cycles) {
    sim14.irqNext++;
    sim14.pending++;
  }
  if (sim14.pending && sim14.interrupts && (sim14.mem[sim14.aIntcon] & sim14.fGie)) {
    sim14.pending--;
    return takeInterrupt();
  }
  return exec();
}

Sim14Stop sim14_run(uint64_t maxCycles) {
  while (sim14.stop == SIM14_RUNNING) {
    // The limit is checked between instructions, so the count can pass it by one: at 9 of 10
    // cycles a two-cycle instruction still runs and ends at 11.
    if (sim14.cycles >= maxCycles) {
      sim14.stop = SIM14_CYCLE_LIMIT;
      sim14.stopPc = sim14.pc;
      break;
    }
    // While a request waits, every instruction goes through sim14_step, as any of them may set
    // GIE.
    if (sim14.pending || (sim14.irqNext < sim14.irqCount && sim14.irqs[sim14.irqNext] <= sim14.cycles)) {
      sim14_step();
      continue;
    }
    /* Nothing can interrupt before the next request: instructions alone. */
    uint64_t until = maxCycles;
    // The fast loop ends at the next request's cycle. Each instruction that runs on adds at least
    // one cycle, and one that stops has set sim14.stop, so both loops come to an end.
    if (sim14.irqNext < sim14.irqCount && sim14.irqs[sim14.irqNext] < until) until = sim14.irqs[sim14.irqNext];
    while (sim14.cycles < until && exec() == SIM14_RUNNING) {
    }
  }
  return sim14.stop;
}

const char *sim14_stopText(void) {
  static const char *const texts[] = {
#define SIM14_STOP_TEXT(name, text) text,
    SIM14_STOP_LIST(SIM14_STOP_TEXT)
#undef SIM14_STOP_TEXT
  };
  static char buf[64];
  // This reason carries the word and its address, formatted in a static buffer that the next call
  // overwrites. The other texts are indexed by the stop value, so SIM14_STOP_LIST must keep the
  // order of the enumeration.
  if (sim14.stop == SIM14_UNDEFINED) {
    snprintf(buf, sizeof buf, "undefined instruction 0x%04X at %06X", sim14.stopWord, sim14.stopPc);
    return buf;
  }
  return texts[sim14.stop];
}
