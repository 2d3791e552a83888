/*
** nyx1x_startup: the NYX12/NYX14 runtime start-up module's body
** (target_write_startup_body of target.h: the processor line, the fixed
** psects and equates, the configuration, checksum and serial psects, the
** family's writer and the jump into the C runtime's initialisation) and its
** parts: bank selection (movlb or bit instructions), the saving of the reset
** bits, the split of the software stack between the main line and the
** interrupt, and the configuration and ID words (target_write_config_word,
** target_write_config_filler and target_config_layout of target.h).
**
** Module state (one struct, nyx1xstartup_reset clears it): the bank the
** module's code last selected (unknown at first) and the remembered states
** of bits 5, 6 and 7 of the bank register.  It lives for the whole run: the
** final module goes on from the bank the prelink module left.  The writers
** also set the interrupt-present flag of nyx1x_link from the size of the
** prelink's intentry psect (0 while the prelink's own module is written).
*/
#ifndef ORVIK_DRIVER_NYX1X_NYX1X_STARTUP_H
#define ORVIK_DRIVER_NYX1X_NYX1X_STARTUP_H

#include <cstdio>

/* The family writers: the body from the family's equates to its last bank
** selection.  Baseline (NYX12, NYX12E, NYX12IE): the reset vector at the
** last word, with the calibration value, wrapping to reset_wrap at 0.
** Mid-range (NYX14): the calibration RETLW and jumps within the first page.
** Enhanced mid-range: ljmp jumps, the CLOCKSW errata and the FSR1 stack.
** prelink is not used. */
void nyxc_write_startup_baseline(FILE *f, int prelink);
void nyxc_write_startup_midrange(FILE *f, int prelink);
void nyxc_write_startup_enhanced(FILE *f, int prelink);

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
