/*
** matchhooks: the NYX18 answers to the matcher's target hooks.
**
** nyx18_matchHooks is the record the code generator hands to
** cgen_matchBegin; its calleeRegs gives a call's callee registers: the
** called function's register set, for a call through a pointer the sets of
** every function the pointer may reach (pointCallRegs), and null (every
** register) when neither is known; its predicates are the predicate
** module's (nyx18_evalPredicate).  The record is defined with the set-up
** (setup.cpp), so that the matcher's own tests link calleeRegs without
** the predicates.  Module state: none.
*/
#ifndef ORVIK_CG_NYX18_MATCHHOOKS_H
#define ORVIK_CG_NYX18_MATCHHOOKS_H

#include "cgen.h"

const Bitset *nyx18_calleeRegs(Node *call);

extern const MatchHooks nyx18_matchHooks;

#endif
