// The steps of the whole-program pass that later work fills in.
#include "wpalater.h"

#include "callgraph.h"
#include "stackmodel.h"
#include "sym.h"
#include "wpa.h"

Vector *coverageInstrument(Vector *functions) { return (void)functions, nullptr; }
void emitCoverageRecords(Vector *entries) { (void)entries; }
