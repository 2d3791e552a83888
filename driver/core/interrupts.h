/*
** interrupts: the interrupt-vector options of a build.
**
** Settles --undefints against the selected device, checks the ivt run-time
** sub-option (--runtime=+ivt:<address>), gives the code generator its two
** vector options, and after the prelink turns the program's vector-table
** base symbols (ivt0x<hex>_base) into psect placements for the final link.
**
** Module state: the table base address and the two cached option texts;
** ivt_reset clears them.
*/
#ifndef ORVIK_DRIVER_CORE_INTERRUPTS_H
#define ORVIK_DRIVER_CORE_INTERRUPTS_H

#include <cstdint>

struct ArgList;

/* --undefints values; SELFJMP only results from ivt_checkOptions. */
enum { UNDEFINTS_IGNORE = 1, UNDEFINTS_RESET = 2, UNDEFINTS_SWBP = 4, UNDEFINTS_SELFJMP = 8 };
/* The ivt bit of --runtime. */
enum : uint64_t { RT_IVT = 0x1000000 };

void ivt_checkOptions(void);
/* "--undefints=<keyword>" and "--ivtinit=..." (built once). */
const char *ivt_undefintsOption(void);
const char *ivt_ivtinitOption(void);
uint64_t ivt_baseAddress(void);
int ivt_isBaseSymbol(const char *name);
/* Places each vector table of the prelink's symbols at its own address. */
void write_ivt_options(ArgList *linkArgs);
void ivt_reset(void);

#endif
