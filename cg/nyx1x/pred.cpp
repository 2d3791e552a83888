/*
** pred: the NYX12/NYX14 predicate table over the shared evaluator.
*/
#include "pred.h"

static int nyx1x_targetPredicate(Node *node, uint32_t number, int64_t arg) {
  (void)node, (void)number, (void)arg;
  return 0;
}

const PredicateTable nyx1x_predicateTable = {nullptr, 0, nullptr, 0, nyx1x_targetPredicate};

int nyx1x_evalPredicate(Node *node, uint32_t number) { return evalPredicate(node, number, 0); }
