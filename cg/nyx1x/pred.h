/*
** pred: the NYX12/NYX14 pattern predicates.
**
** nyx1x_predicateTable is the table the code generator installs in the
** predicate evaluator (predicate_setTable): the bodies of the 40 numbers
** the core answers (sizes, signedness, the delay counts, the rotate and
** rewrite tests), the predicate and mode names of the pattern table, and
** the target's evaluator for every other number, above 225 too.  The
** target's evaluator answers the 185 numbers of the table the core leaves
** (1 to 223); any other number ends the run with 689 naming its row of
** the name table, or "#" and the number where the table has no row.
**
** Module state: gNyx1xPred (the pointers already warned of as never
** assigned, 1088); nyx1x_predReset.
*/
#ifndef ORVIK_CG_NYX1X_PRED_H
#define ORVIK_CG_NYX1X_PRED_H

#include <cstdint>

#include "predicate.h"

struct Node;
struct Vector;

struct Nyx1xPredState {
  Vector *warned;   /* pointer symbols 1088 named */
};
extern Nyx1xPredState gNyx1xPred;
void nyx1x_predReset(void);

extern const PredicateTable nyx1x_predicateTable;

/* The number of predicates the core answers itself. */
uint32_t nyx1x_corePredicateCount(void);

/* The target's evaluator (the table's target entry). */
int nyx1x_targetPredicate(Node *node, uint32_t number, int64_t arg);

/* The matcher's predicate hook: evalPredicate without an argument. */
int nyx1x_evalPredicate(Node *node, uint32_t number);

#endif
