/*
** sim14core: the NYX12 and NYX14 instruction-set simulator's machine.
**
** Executes the 12- or 14-bit instruction words of a program image on the
** core registers and memory of one device description: ROMSIZE words of
** program memory (an erased word reads as all ones), BANKS x BANKSIZE bytes
** of data memory whose shared offsets (the core registers, and COMMON) are
** bank 0's cells in every bank, a return stack of STACKDEPTH levels, and on
** the cores that have them the interrupt shadows.  The decoder is written
** from the word layouts alone and shares nothing with the assembler's
** encoder, so that each checks the other.
**
** Addresses.  A data address is banked: bank x BANKSIZE + offset, below
** BANKS x BANKSIZE (sim14.dataSize).  map takes it to its cell: a shared
** offset to bank 0's.  Every cell has an attribute byte: 0 for plain memory
** (the fast path), else the kind of core register that needs work on a read
** or write (INDF, PCL, STATUS, BSR, PCLATH) and the watch bit that reports
** writes to the caller's hook, with the cell as the address.  W is a field
** of the machine on the baseline and NYX14 cores and WREG's cell on the
** enhanced ones; the MOVLB bank register of the enhanced baseline cores,
** OPTION and the TRIS registers are fields too.
**
** Cycle model: 1 per instruction; 2 for goto, call, return, retlw, retfie,
** bra, brw, callw, a write to PCL, a skip that skips and an interrupt's
** entry.  A stopping word (sleep, trap, reset, an undefined word, a call or
** return the stack refuses) is not executed: the machine stays at its
** address and its cycles are not counted.
**
** Module state: sim14 (Sim14State), the one machine of the process;
** sim14_reset frees it and sim14_setup builds it for a device.
** Single-threaded.
*/
#ifndef ORVIK_TESTS_NYX14SIM_SIM14CORE_H
#define ORVIK_TESTS_NYX14SIM_SIM14CORE_H

#include <cstdint>
#include <cstdio>

struct ChipInfo;

/* Stop reasons and their texts.  Status 0 for sleep only. */
#define SIM14_STOP_LIST(X)                     \
  X(SIM14_RUNNING, "running")                  \
  X(SIM14_SLEEP, "sleep")                      \
  X(SIM14_CYCLE_LIMIT, "cycle limit")          \
  X(SIM14_OVERFLOW, "stack overflow")          \
  X(SIM14_UNDERFLOW, "stack underflow")        \
  X(SIM14_TRAP, "trap")                        \
  X(SIM14_RESET, "reset")                      \
  X(SIM14_UNDEFINED, "undefined instruction")

enum Sim14Stop {
#define SIM14_STOP_ENUM(name, text) name,
  SIM14_STOP_LIST(SIM14_STOP_ENUM)
#undef SIM14_STOP_ENUM
};

/* The core families, by their word layouts. */
enum { SIM14_BASELINE = 1, SIM14_MIDRANGE = 2, SIM14_ENHANCED = 3 };

enum { SIM14_KIND_MASK = 0x0F, SIM14_WATCH = 0x80, SIM14_MAX_STACK = 32 };

typedef void (*Sim14WriteHook)(void *user, uint32_t cell, uint8_t value, uint64_t cycle);

struct Sim14State {
  /* The device, fixed by sim14_setup. */
  ChipInfo *chip;
  int core;                /* SIM14_BASELINE ... SIM14_ENHANCED */
  int movlb;               /* NYX12E and NYX12IE: a MOVLB bank register */
  int shadows;             /* NYX12IE and the enhanced cores: interrupt shadows */
  int interrupts;          /* the core takes interrupts */
  uint32_t romSize;        /* program memory words */
  uint32_t pcMask;         /* the program counter's bits */
  uint16_t wordMask;       /* 0xFFF or 0x3FFF */
  uint32_t banks, bankSize, bankMask, dataSize;
  uint32_t fieldMask;      /* the file-register field: bank size - 1 */
  uint32_t stackDepth;
  uint32_t linearBase, linearSize;  /* enhanced: the linear view of general RAM */
  uint32_t cfgLo, cfgHi, idLo, idHi;  /* words dropped from an image (hi < lo: none) */
  /* Core registers' cells, and their bits (masks). */
  uint32_t aIndf, aIndf1, aPcl, aStatus, aFsr, aFsr1, aBsr, aWreg, aPclath, aIntcon;
  uint8_t fC, fDC, fZ, fPD, fTO, fRp0, fRp1, fIrp, fGie;
  uint8_t pageBits;        /* baseline: the STATUS page bits (bits 5-7) */
  uint8_t bsrMask;         /* the bank register's width */
  uint8_t pclathMask;      /* the PCLATH bits that reach the PC */

  /* Memory. */
  uint16_t *prog;          /* romSize words */
  uint8_t *mem;            /* the cells */
  uint8_t *attr;           /* one per cell */
  uint16_t *map;           /* banked data address -> cell */

  /* Machine state. */
  uint8_t w, bank, option, tris[16];
  uint32_t pc;
  uint64_t cycles;
  uint32_t stack[SIM14_MAX_STACK + 1];  /* entries 1..stackDepth */
  uint32_t sp;
  /* The interrupt shadows: W, STATUS, the bank register, FSR0L/H and
  ** FSR1L/H (the one FSR of the baseline cores in shFsr[0]), PCLATH. */
  uint8_t shW, shStatus, shBank, shFsr[4], shPclath;

  /* Interrupt requests (--irq) in cycle order; next is the first not yet pending. */
  uint64_t *irqs;
  uint32_t irqCount, irqNext, pending;

  /* The stop. */
  Sim14Stop stop;
  uint32_t stopPc;
  uint16_t stopWord;

  /* Hooks. */
  Sim14WriteHook onWrite;
  void *hookUser;
  FILE *trace;             /* one line per instruction when set */
};

extern Sim14State sim14;

/* Frees the machine; the state is as after program start. */
void sim14_reset(void);
/* Builds the machine for an NYX12 or NYX14 family device and attaches it to
** simload.  Null on success, else the reason (no such core, a core register
** missing). */
const char *sim14_setup(ChipInfo *ci);
/* Power-on state: RAMBANK and COMMON filled with fill, the other cells 0,
** STATUS 0x18 (PD and TO), W 0, empty stack; pc at the reset word (the last
** word on the baseline cores, else 0), no cycles. */
void sim14_powerOn(uint8_t fill);

/* Stores words at a word address (for tests and hand images); no checks
** beyond the memory's size. */
void sim14_loadWords(uint32_t addr, const uint16_t *words, uint32_t count);

/* Data memory by banked address, as the program reads it but without side
** effects (peek), and as a plain store (poke). */
uint8_t sim14_peek(uint32_t addr);
void sim14_poke(uint32_t addr, uint8_t value);
/* W, and the two FSRs of the enhanced cores (16 bits; the one FSR of the
** others in FSR0), for the tests. */
uint8_t sim14_w(void);
void sim14_setW(uint8_t value);
uint32_t sim14_fsr(int n);
/* Adds an interrupt request at a cycle; requests may come in any order. */
void sim14_addIrq(uint64_t cycle);

/* Runs until a stop; maxCycles bounds the cycles (the stop is then
** SIM14_CYCLE_LIMIT with cycles >= maxCycles). */
Sim14Stop sim14_run(uint64_t maxCycles);
/* Executes one instruction (or takes one interrupt); the stop, or SIM14_RUNNING. */
Sim14Stop sim14_step(void);
/* The stop's text, "undefined instruction 0x3FFF at 000123" for an
** undefined word; held in a static buffer. */
const char *sim14_stopText(void);

#endif
