/*
** codeawait: weak definitions of the state and services the emitters share
** with the function entry, interrupt, start-up, switch and target-option
** modules.
**
** Those modules own them (code.h lists which); their own definitions
** replace these at link time.  Until then a program sees no saved context,
** no interrupt functions, no table reads, no errata, a table pointer of no
** active bytes, no enabled vector table, no stack adjustment, no large
** returned objects, and a byte switch strategy that is never chosen.
*/
#include "code.h"

__attribute__((weak)) uint32_t gSaveCount;
__attribute__((weak)) Bitset *gSaveSet;
__attribute__((weak)) Symbol *gLowIsr;
__attribute__((weak)) Symbol *gHighIsr;
__attribute__((weak)) int gTblReadUsed;
__attribute__((weak)) int gTblReadFar;
__attribute__((weak)) int gTblRead16;
__attribute__((weak)) uint64_t gErrata;

__attribute__((weak)) uint32_t activeTblptrWidth(void) { return 0; }
__attribute__((weak)) int ivt_enabled(void) { return 0; }
__attribute__((weak)) void emitStackAdjust(int32_t bytes) { (void)bytes; }
__attribute__((weak)) uint32_t func_bigReturnSize(Symbol *function) { return (void)function, 0; }
__attribute__((weak)) int switchSimpleByteCost(SwitchDesc *d) { return (void)d, 0; }
__attribute__((weak)) void switchSimpleByteEmit(SwitchDesc *d) { (void)d; }
