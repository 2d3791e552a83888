/*
** nodes (NYX18): the node-list helpers the core and the optimizer call on
** NYX18 instruction lists: the label node a transfer names (branchTarget,
** list.h), a label made by a rewrite (markNew, list.h), the search
** backwards for a node of a class, the move of a run of nodes behind
** another node, and the builders of the nodes that the later passes insert
** (in-lining, abstraction, the errata NOPs).
**
** Module state: none.
*/
#ifndef ORVIK_AS_NYX18_NODES_H
#define ORVIK_AS_NYX18_NODES_H

#include <cstdint>

struct OpNode;

/* The nearest node before `from` (not `from` itself) whose op_type is
** `type`, following the previous links; null when the walk reaches the
** list's head or passes `limit` (which is itself looked at). */
OpNode *nodes_findBackward(OpNode *from, uint32_t type, const OpNode *limit);

/* Cuts the run a..b out of its list and links it after c, where a comes
** before b and c after b in the same list:
** ... x, a..b, y..c, z ...  becomes  ... x, y..c, a..b, z ... */
void nodes_moveRun(OpNode *a, OpNode *b, OpNode *c);

/* A node from the pool with the class and opcode bits, flagged reached. */
OpNode *nodes_make(uint32_t type, uint16_t opcode);
/* A transfer (goto, bra, call ...) to the label node: a user of it and one
** more use of its symbol. */
OpNode *nodes_makeTransfer(uint32_t type, uint16_t opcode, OpNode *label);
/* The skip instructions: btfsc/btfss, decfsz/dcfsnz/incfsz/infsnz and
** cpfseq/cpfsgt/cpfslt/tstfsz. */
int nodes_isSkip(const OpNode *n);
/* Label, temporary label, equ and set nodes (and nodes of a false
** conditional block) are no instructions. */
int nodes_isInsn(const OpNode *n);
/* The first instruction at or after n; null at the list's end. */
OpNode *nodes_nextInsn(OpNode *n);

#endif
