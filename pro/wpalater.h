/*
** wpalater: the steps of the whole-program pass that later work fills in,
** each in the form the pass calls it.  Until then coverage writes
** nothing, the trial emissions do nothing, a function's trees are not
** rebuilt from its node sequences
** (they stay as the last pass left them) and per-function optimisation
** only records the model the function uses and its optimised mark.
**
** Module state: none.
*/
#ifndef ORVIK_PRO_WPALATER_H
#define ORVIK_PRO_WPALATER_H

#include <cstdint>

struct CallRec;
struct Symbol;
struct Vector;

/* The function's trees made again from its node sequences; false when
** they were kept as they are. */
int func_rebuildTrees(struct FuncRec *f);
/* Sets any_compiled (any_reentrant) for a function of the compiled
** (reentrant) model and the function's optimised mark. */
void func_optimise(Symbol *fn);
/* Bank-state tracking is active (trial emissions run). */
int bank_trackingActive(void);
/* One plain and one tracked trial emission of every root; true when some
** block's exit bank state changed. */
int wpa_trialEmissions(void);
/* Instrumented functions (entries of the coverage records), or null. */
Vector *coverageInstrument(Vector *functions);
void emitCoverageRecords(Vector *entries);

#endif
