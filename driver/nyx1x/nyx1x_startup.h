/*
** nyx1x_startup: the NYX12/NYX14 runtime start-up module's parts: bank
** selection (movlb or bit instructions), the saving of the reset bits, the split of the software stack between
** the main line and the interrupt, and the configuration and ID words
** (target_write_config_word, target_write_config_filler and
** target_config_layout of target.h).
**
** Module state (one struct, nyx1xstartup_reset clears it): the bank the
** module's code last selected (unknown at first) and the remembered states
** of bits 5, 6 and 7 of the bank register.  It lives for the whole run: the
** final module goes on from the bank the prelink module left.
*/
#ifndef ORVIK_DRIVER_NYX1X_NYX1X_STARTUP_H
#define ORVIK_DRIVER_NYX1X_NYX1X_STARTUP_H

#include <cstdio>

/* Selects bank 0-3, or indirect bank 0/1 (240, 241) or 2/3 (242, 243), by
** bit instructions on FSR (NYX12) or STATUS; force writes every bit, else
** only those whose remembered state differs.  Another value writes nothing
** but still becomes the current bank. */
void write_bank_select(FILE *f, int bank, int force);

/* Selects bank 0: by movlb on the devices that have it (forced, or when
** the current bank is another or unknown), else by write_bank_select. */
void nyx1xstartup_selectBank0(FILE *f, int force);
/* Keeps STATUS, with its power-down and time-out bits, in the reset-bits
** byte before the program's first clrwdt clears them. */
void write_resetbits_save(FILE *f);

/* The two parts of the software stack. */
struct StackSizes {
  int main, interrupt;
};
/* Divides total bytes by the size list text ("main:interrupt", each a
** decimal number or "auto"; null or empty: both automatic), with
** interrupt telling whether the program has an interrupt function.  Bad
** lists give warnings 1453-1456 and the fallback sizes. */
StackSizes split_stack_sizes(const char *text, int total, int interrupt);

void nyx1xstartup_reset(void);

#endif
