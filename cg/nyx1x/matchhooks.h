/*
** matchhooks: the NYX12/NYX14 answers to the matcher's target hooks.
**
** nyx1x_matchHooks is the record the code generator hands to
** cgen_matchBegin: its predicates are the predicate module's
** (nyx1x_evalPredicate); calleeRegs gives a call's callee registers: the
** called function's register set, for a call through a pointer the sets
** of every function the pointer may reach (pointCallRegs), or allreg's
** set when its targets are not known; null (every register) for a callee
** with no register set.  Module state: none.
*/
#ifndef ORVIK_CG_NYX1X_MATCHHOOKS_H
#define ORVIK_CG_NYX1X_MATCHHOOKS_H

#include "cgen.h"

const Bitset *nyx1x_calleeRegs(Node *call);

extern const MatchHooks nyx1x_matchHooks;

#endif
