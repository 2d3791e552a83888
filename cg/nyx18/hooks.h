/*
** hooks: the NYX18 answers to the questions the front end and the
** whole-program pass ask while they lower, simplify and allocate (the
** target.h services of that kind), and the tests beside them that the
** predicates share.  Each is a pure function of its node or symbol, but
** tree_swapCompare, which turns a comparison round in place.
**
** Apart from pred.cpp because these are target services: a program that
** links them links no other target.  Module state: none.
*/
#ifndef ORVIK_CG_NYX18_HOOKS_H
#define ORVIK_CG_NYX18_HOOKS_H

#include <cstdint>

struct Node;

/* For > and <=: the operands exchanged, the operator < and >=. */
Node *tree_swapCompare(Node *node);
int tree_targetNoHook(Node *node);
/* The size a comparison of two pointer operands is done at, or 0. */
uint32_t ptrCompareSize(Node *node);
/* The identifier names data in RAM. */
int isRamDataId(Node *node);
/* The address lies in the device's common or SFR common area. */
int inAnyCommon(uint64_t address);

#endif
