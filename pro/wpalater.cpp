// The steps of the whole-program pass that later work fills in.
#include "wpalater.h"

#include "callgraph.h"
#include "stackmodel.h"
#include "sym.h"
#include "wpa.h"

void allocGlobals(Vector *changed, int qualifiedOnly) { (void)changed, (void)qualifiedOnly; }

void emitDataAndConfig(void) {}

Vector *coverageInstrument(Vector *functions) { return (void)functions, nullptr; }
void sdb_emitGlobal(Symbol *sym) { (void)sym; }
void dumpauto(Symbol *, uint32_t, CallRec *, uint32_t) {}
int emitFnCalls(Symbol *fn, Vector *placed) { return (void)fn, (void)placed, 0; }
void emitReportTables(void) {}
void emitCriticalPaths(uint32_t spaceIndex) { (void)spaceIndex; }
void emitCallGraphReport(void) {}
void emitFunction(Symbol *, uint32_t, CallRec *, uint32_t) {}
void emitCoverageRecords(Vector *entries) { (void)entries; }
