/*
** cfgcode (NYX18): the target's part of the configuration words.  The core
** (config.h) walks the programmed registers in programming units and asks
** this module for a register's unit layout and for the nodes that place a
** value or a fill byte.  NYX18 configuration registers and ID locations are
** byte-addressed: a value goes into the absolute psect "config" (space 4,
** class CONFIG) or "idloc" (space 5, class IDLOC), each made on first use
** abs, ovrld and global with delta 1 and no-exec (no line records), as an
** ORG node for its address and a DATA node of one value.
**
** Module state: the two psects, kept in the core's ConfigState.
*/
#ifndef ORVIK_AS_NYX18_CFGCODE_H
#define ORVIK_AS_NYX18_CFGCODE_H

#include "config.h"

/* The fill byte of an unprogrammed address of a unit. */
#define CFG18_FILL 0xFFu

#endif
