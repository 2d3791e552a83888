/*
** nyx18_link: what the NYX18 target adds to the two linker runs, and the
** body of the runtime start-up module between them.
**
** The linker options place the configuration, ID and EEPROM classes, every
** runtime psect, the reset and interrupt vectors, the software stack and,
** at the final link, the absolute psects and parameter banks.  The stack
** takes the largest bank range the prelink left unused (the core keeps it);
** the start-up body declares it and the interrupt flags it finds in the
** prelink's symbols place the vectors.
**
** Module state: the interrupt flags and the mark of the run's first link;
** nyx18link_reset clears them.
*/
#ifndef ORVIK_DRIVER_NYX18_NYX18_LINK_H
#define ORVIK_DRIVER_NYX18_NYX18_LINK_H

#include <cstdint>
#include <cstdio>

struct Vector;

/* Interrupt flags: a low-priority routine, a high-priority routine, a vectored table. */
enum { INTF_LOW = 1, INTF_HIGH = 2, INTF_VECTORED = 4 };
uint32_t nyx18link_intFlags(void);
void nyx18link_setIntFlags(uint32_t flags);

/* add_stack_psect_options' callback: an unused range of a bank class
** joins the STACK class's total. */
void nyx18link_unusedBankRange(const char *cls, uint64_t lo, uint64_t hi, uint32_t delta);

/* Main-line, low-priority and high-priority stack sizes of a --stack size
** list (the text after the model name) over total bytes. */
void stack_split_sizes(const char *sizeList, int total, int sizes[3]);

void nyx18link_reset(void);

#endif
