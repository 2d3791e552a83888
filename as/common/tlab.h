/*
** tlab: the table that resolves temporary-label references.
**
** A numeric label ("1:") may be defined any number of times; "1f" names
** the next definition of 1 and "1b" the previous one.  The parser only
** records them.  A walk over all instruction lists in output order calls
** tlab_reset before its first list and tlab_define at every definition it
** reaches, so that the table lists the definitions in walk order and the
** current index says how many lie behind the walk; tlab_lookup then
** searches forward or backward from there, across psects.
**
** Module state (TlabState): the table, filled by the first walk and then
** fixed (a later walk that meets other definitions is a phase error), and
** the current index; tlab_init empties it.
*/
#ifndef ORVIK_AS_TLAB_H
#define ORVIK_AS_TLAB_H

#include <cstdint>

#include "expr.h"

struct OpNode;

struct TlabEntry {
  int16_t te_number;
  OpNode *te_node;
};

struct TlabState {
  TlabEntry *entries;
  uint32_t count, cap;
  uint32_t current;   /* definitions passed in the current walk */
};
extern TlabState gTlab;

void tlab_init(void);
void tlab_reset(void);
void tlab_define(uint32_t number, OpNode *node);
/* The value of a reference (token T_FWDLABEL or T_BACKLABEL) at the
** current point of the walk; 803 and the constant 0xFFFF when none. */
AsmValue tlab_lookup(uint32_t number, int direction);

#endif
