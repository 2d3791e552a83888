/*
** simcore: the NYX18 instruction-set simulator's machine.
**
** Executes the 16-bit instruction words of a program image on the core
** registers and the memory of one device description: program memory of
** ROMSIZE bytes (erased bytes read 0xFF), data memory of RAMSIZE bytes with
** its special-function registers at the device's addresses, a return stack
** of STACKDEPTH levels, and the fast-return shadows of W, STATUS and BSR.
** The decoder is written from the word layouts alone and shares nothing with
** the assembler's encoder, so that each checks the other.
**
** Every data access goes through a per-address attribute byte: 0 for plain
** memory (the fast path), else the kind of core register that needs work on
** a read or write (indirect access, PCL, TOS, STKPTR, BSR, FSRnH) and the
** watch bit that reports writes to the caller's hook.  W, STATUS, BSR, the
** FSRs, PROD, TABLAT and TBLPTR live in data memory at their addresses.
**
** Cycle model: 1 per instruction; 2 for taken jumps, calls, returns, taken
** conditional branches, bra, table reads and writes, two-word moves and
** writes to PCL; 3 for the three-word moves; a skip that skips costs one
** more.  An interrupt's entry costs 2, as a call does.  A stopping word
** (halt, sleep, trap, reset, an undefined word, a call that would overflow
** the stack) is not executed: the machine stays at its address and its
** cycles are not counted.
**
** Module state: sim (SimState), the one machine of the process; sim_reset
** frees it and sim_setup builds it for a device.  Single-threaded.
*/
#ifndef ORVIK_TESTS_NYX18SIM_SIMCORE_H
#define ORVIK_TESTS_NYX18SIM_SIMCORE_H

#include <cstdint>
#include <cstdio>

struct ChipInfo;

/* Stop reasons and their texts.  Status 0 for the first two real ones. */
#define SIM_STOP_LIST(X)                       \
  X(SIM_RUNNING, "running")                    \
  X(SIM_HALT, "halt")                          \
  X(SIM_SLEEP, "sleep")                        \
  X(SIM_CYCLE_LIMIT, "cycle limit")            \
  X(SIM_OVERFLOW, "stack overflow")            \
  X(SIM_UNDERFLOW, "stack underflow")          \
  X(SIM_TRAP, "trap")                          \
  X(SIM_RESET, "reset")                        \
  X(SIM_UNDEFINED, "undefined instruction")

enum SimStop {
#define SIM_STOP_ENUM(name, text) name,
  SIM_STOP_LIST(SIM_STOP_ENUM)
#undef SIM_STOP_ENUM
};

/* Data-address attribute: the low bits name a core register's kind, the top
** bit marks a watched address. */
enum {
  SIM_KIND_MASK = 0x3F,
  SIM_WATCH = 0x80
};

/* An interrupt request of --irq, pending from its cycle until it is taken. */
struct SimIrq {
  uint64_t cycle;
  int high;          /* 1 high level, 0 low level */
  uint32_t source;   /* vector-table entry on a device with a table */
};

typedef void (*SimWriteHook)(void *user, uint32_t addr, uint8_t value, uint64_t cycle);

struct SimState {
  /* The device, fixed by sim_setup. */
  ChipInfo *chip;
  uint32_t romSize;        /* program memory bytes */
  uint32_t ramSize;        /* data memory bytes (RAMSIZE) */
  uint32_t memMask;        /* data addresses are cut to this (a power of two less one) */
  uint32_t fsrMask;        /* the data address width of the FSRs */
  uint32_t bsrMask;        /* BSRBITS */
  uint32_t stackDepth;     /* STACKDEPTH, 31 when the device gives none */
  int extended;            /* NYX18X core: 14-bit lfsr, 6-bit movlb, movffl */
  int xinst;               /* extended instruction set and indexed-literal addressing */
  uint16_t trapWord;       /* 0x00C0 on the X and V cores, 0x00E0 otherwise */
  uint32_t indexedLimit;   /* access addresses below this are [FSR2 + f] (0 without xinst) */
  uint32_t access[256];    /* access-bank address of each f */
  uint32_t aW, aStatus, aBsr, aPcl, aPclath, aPclatu, aTablat, aProdl, aProdh;
  uint32_t aTblptr[3];     /* L, H, U */
  uint32_t aFsr[3][2];     /* L, H of FSR0-2 */
  uint8_t fC, fDC, fZ, fOV, fN;  /* STATUS bits */
  int64_t aIntcon, aRcon;  /* -1 when the device has none */
  uint8_t ipenMask;
  int64_t aIntstat;        /* -1 when none */
  uint8_t intstatHigh, intstatLow;  /* bit masks */
  int hasIvt;
  uint32_t aIvt[3];        /* IVTBASE L, H, U */
  uint8_t ivtReset[3];

  /* Memory. */
  uint8_t *prog;           /* romSize bytes */
  uint8_t *mem;            /* memMask + 2 bytes; the last is the null cell */
  uint8_t *attr;           /* one per mem byte */

  /* Machine state. */
  uint32_t pc;
  uint64_t cycles;
  uint32_t stack[33];      /* entries 1..stackDepth; entry 0 reads as an empty TOS */
  uint32_t sp;
  uint8_t shadowW, shadowStatus, shadowBsr;
  uint8_t levels[34];      /* interrupt levels being served, innermost last */
  uint32_t levelCount;

  /* Interrupt requests in cycle order; next is the first not yet pending. */
  SimIrq *irqs;
  uint32_t irqCount, irqNext;
  uint32_t pendingHigh, pendingLow;   /* bit i: request i is pending */

  /* The stop. */
  SimStop stop;
  uint32_t stopPc;
  uint16_t stopWord;

  /* Hooks. */
  SimWriteHook onWrite;
  void *hookUser;
  FILE *trace;             /* one line per instruction when set */
};

extern SimState sim;

/* Frees the machine; the state is as after program start. */
void sim_reset(void);
/* Builds the machine for a device (an NYX18-family record from chip_load).
** Null on success, else the reason (the device lacks a core register, or
** is no NYX18 device). */
const char *sim_setup(ChipInfo *ci, int xinst);
/* Power-on state: general RAM filled with fill, every special-function
** registers 0 (IVTBASE at its reset value), empty stack, pc 0, no cycles. */
void sim_powerOn(uint8_t fill);

/* Program image: 1 when a loaded byte at addr is taken (program memory) or
** dropped (configuration, ID and device-ID addresses), 0 when it lies
** anywhere else; sim_loadByte stores it when it is taken, with the same
** answer. */
int sim_loadable(uint32_t addr);
int sim_loadByte(uint32_t addr, uint8_t value);
/* Stores two words' bytes, low first, at addr (for tests and hand images). */
void sim_loadWords(uint32_t addr, const uint16_t *words, uint32_t count);

/* Data memory as the program sees it, without side effects (peek) and as a
** plain store that bypasses the core registers' behaviour (poke). */
uint8_t sim_peek(uint32_t addr);
void sim_poke(uint32_t addr, uint8_t value);
/* Marks an address watched: each write calls onWrite. */
void sim_watch(uint32_t addr);
/* Adds an interrupt request; requests may be added in any order. */
void sim_addIrq(uint64_t cycle, int high, uint32_t source);

/* Runs until a stop; maxCycles bounds the cycles (the stop is then
** SIM_CYCLE_LIMIT with cycles >= maxCycles). */
SimStop sim_run(uint64_t maxCycles);
/* Executes one instruction (or takes one interrupt); the stop, or SIM_RUNNING. */
SimStop sim_step(void);

/* The stop's text, "undefined instruction 0x0015 at 000010" for an
** undefined word; held in a static buffer. */
const char *sim_stopText(void);

/* Register accessors for the hook and the tests. */
uint8_t sim_w(void);
uint8_t sim_status(void);
uint8_t sim_bsr(void);
uint32_t sim_fsr(int n);
uint32_t sim_tblptr(void);

#endif
