// passes: the pass entry points (see passes.h).  Until their modules are
// built, each pass leaves the program as it is.
#include "passes.h"

int optim18_run(AsmSymbol *) { return 0; }

int pa18_pruneLabels(AsmSymbol *) { return 0; }
