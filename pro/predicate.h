/*
** predicate: the evaluator of the pattern predicates that table rows demand.
**
** A predicate is a number; the target hands over its table of predicate
** bodies (one entry per number, null where the target's own evaluator
** answers) with the predicate names of its pattern table, which is how
** diagnostics speak of a number.  evalPredicate dispatches: a body of the
** table answers; a number from PRED_TARGETLOW to PRED_TARGETHIGH without a
** body goes to the table's target evaluator; any other number is fatal 689
** with its name.  A null node is false.
**
** Module state: gPredicate (the installed table), predicate_reset.
*/
#ifndef ORVIK_PRO_PREDICATE_H
#define ORVIK_PRO_PREDICATE_H

#include <cstdint>

struct Node;

/* The NYX18 table's bounds of the numbers its target evaluator answers. */
enum { PRED_TARGETLOW = 7, PRED_TARGETHIGH = 290 };

/* A predicate body: the node and the caller's argument (the delay tests'). */
typedef int (*PredicateFn)(Node *node, int64_t arg);

struct PredicateTable {
  const PredicateFn *bodies;   /* indexed by number; entry 0 unused */
  uint32_t nbodies;
  const char *const *names;    /* the predicate names of the pattern table */
  uint32_t nnames;
  int (*target)(Node *node, uint32_t number, int64_t arg);
  uint32_t targetLow, targetHigh;  /* the numbers target answers without a body */
};

struct PredicateState {
  const PredicateTable *table;
};
extern PredicateState gPredicate;

void predicate_reset(void);
void predicate_setTable(const PredicateTable *table);

int evalPredicate(Node *node, uint32_t number, int64_t arg);
/* The target's evaluator of the installed table (0 when it has none). */
int evalTargetPredicate(Node *node, uint32_t number, int64_t arg);
/* The shared tests of the predicate bodies: a long long integer (8 bytes,
** not floating; signed, unsigned or boolean). */
int pred_isLongLongInt(const Node *node);

#endif
