/*
** pending: the expander's hooks of this target, which later work
** completes (the escape emitters).  pending.cpp also answers every target
** hook whose behaviour comes later, plainly: every tree selectable with
** empty register sets, no text.  Module state: none.
*/
#ifndef ORVIK_CG_NYX1X_PENDING_H
#define ORVIK_CG_NYX1X_PENDING_H

#include "cgen.h"

extern const ExpandHooks nyx1x_expandHooks;

#endif
