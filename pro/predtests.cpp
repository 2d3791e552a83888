/*
** predtests: the small tests the targets' predicate bodies share.  Apart
** from the dispatcher (predicate.cpp), as they ask the front end's type
** queries, which only a program with the front end links.
*/
#include "predicate.h"

#include "trees.h"
#include "treeswalk.h"
#include "types.h"

int pred_isLongLongInt(const Node *node) {
  if (node == nullptr || node->t_type == nullptr || nodeSize(node) != 8) return 0;
  uint32_t arith = typeArith(node->t_type);
  return arith == 1 || arith == 2 || isBoolType(node->t_type);
}
