/*
** pred: the NYX12/NYX14 pattern predicates.
**
** nyx1x_predicateTable is the table the code generator installs in the
** predicate evaluator (predicate_setTable): the bodies of the 40 numbers
** the core answers (sizes, signedness, the delay counts, the rotate and
** rewrite tests), the predicate and mode names of the pattern table, and
** the target's evaluator for every other number, above 225 too.  The
** target's evaluator answers false until its predicates come.  Module
** state: none.
*/
#ifndef ORVIK_CG_NYX1X_PRED_H
#define ORVIK_CG_NYX1X_PRED_H

#include <cstdint>

#include "predicate.h"

struct Node;

extern const PredicateTable nyx1x_predicateTable;

/* The number of predicates the core answers itself. */
uint32_t nyx1x_corePredicateCount(void);

/* The matcher's predicate hook: evalPredicate without an argument. */
int nyx1x_evalPredicate(Node *node, uint32_t number);

#endif
