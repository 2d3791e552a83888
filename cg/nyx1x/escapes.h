/*
** escapes: the template escapes E<n> of the NYX12/NYX14 build, the
** emitters the first pattern rows use: the literal and operand forms, the
** bank selections and bank texts, the facts of the bank tracker at labels,
** the call bookkeeping (argument blocks, their banks), the level prefix,
** the bank pair and program-memory mark of a pointer's high byte, and an
** initialiser's return literals.  Every other accepted number writes
** nothing for now.
** nyx1x_special is the expander's hook: it answers the part offset it was
** given (no escape moves it).  Module state: the label-facts table;
** nyx1x_escapesReset.
*/
#ifndef ORVIK_CG_NYX1X_ESCAPES_H
#define ORVIK_CG_NYX1X_ESCAPES_H

#include <cstdint>

struct Node;

void nyx1x_escapesReset(void);
uint32_t nyx1x_special(uint32_t number, Node *node, uint32_t match, uint32_t offset);

#endif
