/*
** codedelay: the in-line delay builtins.
**
** A call of the plain or the watchdog-clearing delay builtin with a
** constant count c expands into code that takes exactly c instruction
** cycles: straight padding up to 8 cycles, else one, two or three nested
** count-down loops (W innermost, then bytes 0 and 1 of the call's
** temporary) with padding inside the innermost body and after the loops.
** The code sits between "asmopt push/off" and "asmopt pop" so that the
** assembler's optimizer leaves the timing alone.
**
** The cycle model: decfsz 1 (2 when it skips), bra 2, nop 1, nop2 2,
** movlw and movwf 1; a bank selection before the counters costs what the
** bank-select hook answers.  Module state: none.
*/
#ifndef ORVIK_CG_NYX18_CODEDELAY_H
#define ORVIK_CG_NYX18_CODEDELAY_H

#include <cstdint>

struct Node;

enum : uint64_t { DELAY_MAX = 50463240 };  /* the longest delay three loops give */

/* Target hooks the delay asks: whether the loop body needs the errata NOP
** word, printing it (1 when printed), and the cycles of selecting the bank
** of the function's temporaries (0 or 1). */
int mach_delayNeedsErrataNop(void);
int mach_emitDelayErrataNop(void);
uint32_t mach_bankSelectCost(void);

/* The delay for the constant under the argument node (the node itself, its
** right or else its left operand); the texts expand for (arg, match), whose
** temporary holds the outer counters.  wdt: clear the watchdog meanwhile.
** No constant: 1387 once and an empty asmopt block; above DELAY_MAX: 1274
** and no code. */
void emitDelay(Node *arg, uint32_t match, int wdt);

#endif
