/*
** nyx18rest: plain answers of the NYX18 target modules that the placement,
** bank, data and psect modules call, for the unit tests that link those
** modules beside the test target instead of the whole NYX18 target.
**
** No saved context, no interrupt functions, no table reads, a table pointer
** of no active bytes, no enabled vector table, no stack adjustment and no
** large returned objects; the predicates' state starts clear.
*/
#include "code.h"

EntryState gEntry;
StartupState gStartup;
Nyx18PredState gNyx18Pred;
Symbol *gHighIsr, *gLowIsr;

uint32_t activeTblptrWidth(void) { return 0; }
int ivt_enabled(void) { return 0; }
/* Weak: a test that records these defines its own. */
__attribute__((weak)) void emitStackAdjust(int32_t bytes) { (void)bytes; }
__attribute__((weak)) uint32_t func_bigReturnSize(Symbol *function) { return (void)function, 0; }
