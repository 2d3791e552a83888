/*
** codecmp: comparisons built by hand, a byte at a time.
**
** Comparisons of values wider than one byte, and byte comparisons in the
** operand forms the templates do not cover, compose small template texts
** and hand each to the expander for the comparison node, so that operand
** names, bank selection and suffixes are filled in there.  Every
** comparison ends in a two-way jump to the node's local labels: the one
** ending in 1 when the comparison is true, the one ending in 0 when it is
** false; early exits reach one of them with "bnz".  The node's operator is
** ==, !=, < or >= (the rows turn > and <= into these).
**
** An operand's access form is read from the goal of the row of its last
** match: 1 direct, 2 stack-relative (movlw offset, plusw), 3 indirect
** through a post-incrementing FSR, 4 program memory through the table
** latch, 0 unknown (a free-text report, and that operand's loads left out).
**
** Module state: gCmp (the goals of the access forms, the generated table's
** by default); cmp_reset.
*/
#ifndef ORVIK_CG_NYX18_CODECMP_H
#define ORVIK_CG_NYX18_CODECMP_H

#include <cstdint>

struct Node;
struct RuleForm;

enum CmpForm { CMP_UNKNOWN, CMP_DIRECT, CMP_STACK, CMP_INDIRECT, CMP_PROGMEM };

struct CmpState {
  const RuleForm *forms;   /* name and goal of each form; a null name ends it */
};
extern CmpState gCmp;

void cmp_reset(void);
/* The access form of an operand by the goal of its last match. */
CmpForm cmp_operandForm(const Node *operand);
/* Whether a floating operand compared for equality with 0.0 keeps the sign
** bit: yes unless the code generator was given --stdlib=c99. */
int cmp_negZero(void);

/* ==/!= of an operand of n bytes with a CONST or FCONST on the other side
** (constRight: on the right, so the variable is the left operand). */
void emitEqualConst(Node *node, uint32_t match, int constRight, uint32_t n, CmpForm form);
/* </>= of the left operand of n bytes with a constant, a floating constant
** or an operand a row admits only when it is zero. */
void emitRelConst(Node *node, uint32_t match, uint32_t n, CmpForm form);
/* ==/!= of an operand with an address expression. */
void emitEqualAddr(Node *node, uint32_t match);
/* ==/!= and </>= of two variable operands. */
void emitEqualVar(Node *node, uint32_t match);
void emitRelVar(Node *node, uint32_t match);

/* The extraspecials' entries: the variable side and its size and form. */
void cmp_equalConstOf(Node *node, uint32_t match);
void cmp_relConstOf(Node *node, uint32_t match);

#endif
