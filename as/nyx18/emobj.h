/*
** emobj (NYX18): the instruction encoder.  Turns one node of a psect's
** list into 16-bit instruction words and data through the value emitter
** (code_emit_value), with relocations for the fields the linker completes
** and the operand checks that can be made at once.  Each word is stored low
** byte first.  In the listing pass the same words only advance the location
** (code.h) and no range check, condition record or phase check is made.
**
** The encoder (the core's emobj, objout.h) has no state of its own; it
** reads the selected device, the layout's addresses and the transfer forms
** size_psect chose.
*/
#ifndef ORVIK_AS_NYX18_EMOBJ_H
#define ORVIK_AS_NYX18_EMOBJ_H

struct OpNode;

/* Whether the selected device has the NYX18X instruction forms. */
int emobj_isX(void);

#endif
