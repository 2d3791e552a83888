/*
** pred: the NYX18 pattern predicates.
**
** nyx18_predicateTable is the table the code generator installs in the
** predicate evaluator (predicate_setTable): the bodies by number, from the
** one list preds.def, and the names of the predicates and mode bits in the
** numbering of the pattern table (a mode bit b is entry 292 + b).  Numbers
** of the list without a body here are answered by nyx18_targetPredicate:
** the pointer kinds.  The bank tests read the banks bankOfNode gives
** (banking.h).
**
** Besides the tree the tests read the code generator's own state: the
** function being generated (gLex.curFunc), whether a statement is being
** rewritten (gStmt), the optimisation level, the data stack model and the
** device (gCg), the late allocation (gWpa), the table-pointer width of the
** pointer sizes (tblptrWidthForPredicates, ptrsize.h).  Module state:
** gNyx18Pred (the mode mask and the errata word), nyx18_predReset.
*/
#ifndef ORVIK_CG_NYX18_PRED_H
#define ORVIK_CG_NYX18_PRED_H

#include <cstdint>

#include "predicate.h"

struct Node;
struct PointNode;
struct Symbol;

enum {
#define PRED(n, name) NYX18_P_##name = n,
#define MODE(bit, name) NYX18_M_##name = 292 + bit,
#include "preds.def"
#undef PRED
#undef MODE
  NYX18_NNAMES
};

/* Bits of the errata word (the "errata=" target key). */
enum : uint64_t {
  ERRATA_NOPWORD = 0x4001,   /* either bit: an errata NOP after returns and delays */
  ERRATA_BSR15 = 0x20,       /* selecting bank 15 needs the workaround */
  ERRATA_BSR63 = 0x80000     /* selecting bank 63 needs the workaround */
};

struct Nyx18PredState {
  uint32_t modeMask;
  uint64_t errata;        /* the errata word */
};
extern Nyx18PredState gNyx18Pred;

void nyx18_predReset(void);
extern const PredicateTable nyx18_predicateTable;
int nyx18_targetPredicate(Node *node, uint32_t number, int64_t arg);
/* Pointer kinds: each needs a pointer node with points-to information of
** the size named (ptrIsRam: the set has a bank, ACCESS or ANYBANK). */
int nyx18_ptrIsRam(PointNode *p);
int nyx18_ptr1Bank0(const Node *n);
int nyx18_ptr1Rom(const Node *n);
int nyx18_ptr2Ram(const Node *n);
int nyx18_ptr2Rom(const Node *n);
int nyx18_ptr2Mixed(const Node *n);
int nyx18_ptr3Rom(const Node *n);
int nyx18_ptr3Mixed(const Node *n);
int nyx18_ptrOnlyNull(const Node *n);

/* The matcher's form of the evaluator (no argument). */
int nyx18_evalPredicate(Node *node, uint32_t number);

#endif
