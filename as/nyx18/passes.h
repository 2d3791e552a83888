/*
** passes (NYX18): the entry points of the passes the driver runs between
** parsing and output over the code psects that have no module of their
** own yet: the optimizer driver and the pruning of unused labels (in-lining,
** abstraction and the errata workarounds are inline18, pa18 and errata).  The driver
** (main.cpp) decides when each runs; the passes themselves live in their
** own modules.
**
** Module state: none here (each pass keeps its own).
*/
#ifndef ORVIK_AS_NYX18_PASSES_H
#define ORVIK_AS_NYX18_PASSES_H

#include <cstdint>

struct AsmSymbol;

/* The optimizer driver once over one code psect; whether it changed it. */
int optim18_run(AsmSymbol *psect);
/* Removes the local labels nothing refers to from one code psect; whether
** any went. */
int pa18_pruneLabels(AsmSymbol *psect);

#endif
