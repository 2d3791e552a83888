/*
** predicate: dispatch of predicate numbers to the target's bodies.
*/
#include "predicate.h"

#include "alert.h"

// Answers a predicate number in a fixed order, first the table's body, then the target evaluator,
// then the fatal alert, and folds a non-zero answer to 1. The table is kept by pointer, so it must
// outlive its use.
PredicateState gPredicate;

void predicate_reset(void) { gPredicate = PredicateState{}; }

void predicate_setTable(const PredicateTable *table) { gPredicate.table = table; }

// Passes on the target's raw answer, with neither a range check nor folding to 0 or 1.
int evalTargetPredicate(Node *node, uint32_t number, int64_t arg) {
  const PredicateTable *t = gPredicate.table;
  return t != nullptr && t->target != nullptr ? t->target(node, number, arg) : 0;
}

int evalPredicate(Node *node, uint32_t number, int64_t arg) {
  const PredicateTable *t = gPredicate.table;
  if (node == nullptr) return 0;
  if (t != nullptr && number < t->nbodies && t->bodies[number] != nullptr) return t->bodies[number](node, arg) != 0;
  if (t != nullptr && number >= t->targetLow && number <= t->targetHigh && t->target != nullptr)
    return evalTargetPredicate(node, number, arg) != 0;
  const char *name = t != nullptr && number < t->nnames && t->names[number] != nullptr ? t->names[number] : "?";
  alert_fatal(689, name);
}
