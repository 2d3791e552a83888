/*
** passes (NYX18): the entry points of the passes the driver runs between
** parsing and output over the code psects: in-line expansion, the optimizer
** driver, procedural abstraction and the errata workarounds.  The driver
** (main.cpp) decides when each runs; the passes themselves live in their
** own modules.
**
** Module state: none here (each pass keeps its own).
*/
#ifndef ORVIK_AS_NYX18_PASSES_H
#define ORVIK_AS_NYX18_PASSES_H

#include <cstdint>

struct AsmSymbol;
struct HashTable;
struct Vector;

/* In-line expansion of the functions that qualify (-auto_inline, the -B
** names and the inline psects) over the code psects, and the removal of
** the in-lined functions.  byName: every psect by name (127 buckets). */
void inline18_run(HashTable *byName, Vector *codePsects);
/* The optimizer driver once over one code psect; whether it changed it. */
int optim18_run(AsmSymbol *psect);
/* Removes the local labels nothing refers to from one code psect; whether
** any went. */
int pa18_pruneLabels(AsmSymbol *psect);
/* Procedural abstraction over a list of candidate psects; the psects it
** makes are appended to codePsects. */
void pa18_run(Vector *candidates, Vector *codePsects);
/* Inserts the errata NOPs into one code psect; the number inserted. */
uint32_t errata18_insertNops(AsmSymbol *psect);

#endif
