/*
** pending: the records of this target that later work fills in: the
** pattern table (no rows yet) and the expander's hooks.  pending.cpp also
** answers every target hook whose behaviour comes later, plainly: every
** tree selectable with empty register sets, no text.  Module state: the points-to mark of the
** pointer sizes.
*/
#ifndef ORVIK_CG_NYX1X_PENDING_H
#define ORVIK_CG_NYX1X_PENDING_H

#include "cgen.h"

extern RuleTable nyx1x_ruleTable;
/* Fills the pattern table; asked before it is installed. */
void nyx1x_pendingInit(void);
extern const ExpandHooks nyx1x_expandHooks;
/* Selects a bank (or answers a request code) before an access. */
void select_bank(Node *node, uint32_t rule, int32_t request);

#endif
