/*
** wpalater: the steps of the whole-program pass that later work fills in,
** each in the form the pass calls it.  Until then coverage instruments
** nothing and writes no records.
**
** Module state: none.
*/
#ifndef ORVIK_PRO_WPALATER_H
#define ORVIK_PRO_WPALATER_H

#include <cstdint>

struct CallRec;
struct Symbol;
struct Vector;

/* Instrumented functions (entries of the coverage records), or null. */
Vector *coverageInstrument(Vector *functions);
void emitCoverageRecords(Vector *entries);

#endif
