/*
** wpalater: the steps of the whole-program pass that later work fills in,
** each in the form the pass calls it.  Until then global allocation moves
** nothing, the data output and the output-phase writers (function output,
** reports, debug records, coverage) write nothing.
**
** Module state: none.
*/
#ifndef ORVIK_PRO_WPALATER_H
#define ORVIK_PRO_WPALATER_H

#include <cstdint>

struct CallRec;
struct Symbol;
struct Vector;

/* Places the objects of changed (placement-qualified ones only when
** qualifiedOnly), appending what moved to the pass's changed symbols. */
void allocGlobals(Vector *changed, int qualifiedOnly);
void emitDataAndConfig(void);
/* Instrumented functions (entries of the coverage records), or null. */
Vector *coverageInstrument(Vector *functions);
void sdb_emitGlobal(Symbol *sym);
void dumpauto(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
/* The call-graph directives of the graph under fn; true when any was
** written.  Frame objects of compiled functions go to placed. */
int emitFnCalls(Symbol *fn, Vector *placed);
void emitReportTables(void);
void emitCriticalPaths(uint32_t spaceIndex);
void emitCallGraphReport(void);
void emitFunction(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
void emitCoverageRecords(Vector *entries);

#endif
