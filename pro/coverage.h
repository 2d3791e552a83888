/*
** coverage: instrumentation for code coverage (--codecov=ram).  The block
** graphs of the functions to compile go to the probe planner zel-ccov as an
** XML request; the planner's answer names, per function, paths of blocks
** of which the first gets a probe: a one-bit global set by a statement
** inserted at the block's start.  Every block gets a start and an end
** label, which function output defines and the coverage records refer to.
**
** Module state: gCov (the label and probe-bit counters and the probe-bit
** table, for the whole run); cov_reset clears it.
*/
#ifndef ORVIK_PRO_COVERAGE_H
#define ORVIK_PRO_COVERAGE_H

#include <cstdint>

struct HashTable;
struct Vector;

/* One probe: its bit and the blocks it covers, the probed block first. */
struct CovEntry {
  struct Symbol *ce_bit;
  Vector *ce_blocks;  /* Block */
};

struct CovState {
  uint32_t labels;      /* blocks labelled so far */
  uint32_t bits;        /* probe bits created so far */
  HashTable *bitTable;  /* "basename:block" -> probe bit */
};

extern CovState gCov;

void cov_reset(void);

/* Instruments functions (Symbol, the list to compile); the probe entries
** (CovEntry), possibly empty.  A failing or missing planner ends the run. */
Vector *coverageInstrument(Vector *functions);
/* The coverage note psects for the entries, when there are any. */
void emitCoverageRecords(Vector *entries);

/* The request document for functions as text (for tests and the planner),
** filling names (basename -> Vector of blocks by number) when not null. */
struct UxmlElement *cov_request(Vector *functions, HashTable *names);
/* Reads an answer document against names; returns the probe paths attached. */
uint32_t cov_readAnswer(struct UxmlElement *root, HashTable *names);
/* Labels every block of functions and instruments the blocks given a path;
** the probe entries.  The planner's part of coverageInstrument. */
Vector *cov_instrument(Vector *functions);
/* The probe-bit table's key for a function's block. */
const char *cov_bitKey(const char *basename, uint32_t block);

#endif
