/*
** pred: the NYX12/NYX14 pattern predicates.
**
** nyx1x_predicateTable is the table the code generator installs in the
** predicate evaluator (predicate_setTable).  Until the pattern table of
** this build exists it holds no body: every number goes to the target's
** evaluator, which answers false.  Module state: none.
*/
#ifndef ORVIK_CG_NYX1X_PRED_H
#define ORVIK_CG_NYX1X_PRED_H

#include <cstdint>

#include "predicate.h"

struct Node;

extern const PredicateTable nyx1x_predicateTable;

/* The matcher's predicate hook: evalPredicate without an argument. */
int nyx1x_evalPredicate(Node *node, uint32_t number);

#endif
