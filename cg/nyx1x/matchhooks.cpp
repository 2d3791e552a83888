/*
** matchhooks: the NYX12/NYX14 target hooks of the tree pattern matcher.
*/
#include "matchhooks.h"

#include "pred.h"
#include "reg.h"
#include "regmodel.h"
#include "sym.h"
#include "trees.h"

const Bitset *nyx1x_calleeRegs(Node *call) {
  Node *callee = call->t_left;
  if (callee == nullptr) return nullptr;
  if (callee->t_op == O_ID && callee->t_sym) return callee->t_sym->s_regsused;
  if (callee->t_op == O_STAR) {
    if (callee->t_left && callee->t_left->t_point) return pointCallRegs(callee->t_left->t_point);
    /* A pointer nothing is known of may reach any function. */
    return regSet(NYX1X_ALLREG);
  }
  return nullptr;
}

const MatchHooks nyx1x_matchHooks = {nyx1x_evalPredicate, nyx1x_calleeRegs};
