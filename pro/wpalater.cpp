// The steps of the whole-program pass that later work fills in.
#include "wpalater.h"

#include "callgraph.h"
#include "stackmodel.h"
#include "sym.h"
#include "wpa.h"

int func_rebuildTrees(FuncRec *f) { return (void)f, 0; }

void func_optimise(Symbol *fn) {
  if (fn->s_track & ST_REENTRANT) gStack.anyReentrant = 1;
  else gWpa.anyCompiled = 1;
  CallRec *r = (CallRec *)fn->s_calls;
  if (r != nullptr) r->c_flags |= CR_OPTIMISED;
}

int bank_trackingActive(void) { return 0; }
int wpa_trialEmissions(void) { return 0; }
Vector *coverageInstrument(Vector *functions) { return (void)functions, nullptr; }
void emitCoverageRecords(Vector *entries) { (void)entries; }
