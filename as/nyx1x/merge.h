/*
** merge (NYX12/NYX14): joining pairs of small function psects of the CODE
** class, so that the linker places them in one page and the calls and
** jumps between them need no page selection.
**
** psect_merge joins at most one pair per call: a candidate (a named,
** unplaced CODE psect with merge set whose layout reaches other psects)
** with the partner it reaches at the highest cost, when their chains fit
** the page budget less the largest chain of the other word psects.  The
** absorbed psect keeps its symbol with size 0 and no code and leaves the
** psect vector.  The stage calls it until it returns 0, at most
** MERGE_MAX_CALLS times in a row.
**
** Module state (MergeState): the chain size of every psect (the sum of its
** size and the sizes up its "with" links), indexed by psect number;
** merge_reset.
*/
#ifndef ORVIK_AS_NYX1X_MERGE_H
#define ORVIK_AS_NYX1X_MERGE_H

#include <cstdint>

struct AsmSymbol;

#define MERGE_MAX_CALLS 1000
/* Flags that keep a psect out of merging; the last is the mark of a psect
** merged away. */
#define MERGE_EXCLUDED (0x40u | 0x80u | 0x10000u | 0x1000000u)
#define MERGE_GONE 0x1000000u

struct MergeState {
  uint32_t *chain;      /* by psect number */
  uint32_t chainCap;
};
extern MergeState gMerge;

void merge_reset(void);
/* 1 when one pair was merged. */
int psect_merge(void);
/* Moves the absorbed psect's code to the end of the kept one. */
void merge_join(AsmSymbol *keep, AsmSymbol *gone);
/* Recomputes every psect's chain size. */
void merge_layout(void);
uint32_t merge_chainSize(const AsmSymbol *psect);
/* Whether chains of a and p bytes may join under the share s: they fit,
** and are not two halves that together fill between a half and three
** quarters of it. */
int merge_fits(uint32_t a, uint32_t p, uint32_t s);

#endif
