/*
** codecall: the software stack around a call to a reentrant function.
**
** The caller pushes the arguments through FSR1 (postinc1), the last one
** first, so that the first argument lies right below the callee's frame
** base; a variadic callee also gets the count of the pushed bytes on top
** (E69).  The callee's value of two bytes or more (a structure too) is
** placed below its frame base (its parameter block), over the first
** argument's bytes; a byte comes back in W.  When the value is wider than
** the arguments, the caller first reserves the difference (a Pushsp node,
** call_retAreaPad), so that the value never reaches into the caller's own
** frame.
**
** After the call a non-variadic callee has removed only its own frame:
** FSR1 is back at its frame base, the value is the top bytes of the stack
** and the caller drops the pushed bytes once it has read the value.  A
** variadic callee removes the pushed bytes and the count itself, so the
** value then lies above FSR1.  One whose value is wider than 4 bytes is
** given a count of 0 and so removes only the count: its caller drops the
** pushed bytes right after the call, so that the value lies above FSR1
** as for the other variadic callees.  gPushOffset follows FSR1 throughout, which
** keeps the frame-relative addresses of the caller's own stack objects
** right while arguments are pushed.
**
** Module state: none (the push count is the expander's).
*/
#ifndef ORVIK_CG_NYX18_CODECALL_H
#define ORVIK_CG_NYX18_CODECALL_H

#include <cstdint>

struct Node;

/* E92, at a call to a reentrant function right after the call
** instruction: a variadic callee has removed what the caller pushed (one
** whose value is wider than 4 bytes has not: the caller drops it here). */
void call_afterCall(Node *call);

/* E91: prints the offset from FSR1 of the first byte of the value a
** reentrant callee returned, while the caller has not yet dropped the
** pushed bytes. */
void call_resultOffset(Node *call);

/* E90, once the value is read: drops the bytes the caller pushed for a
** non-variadic callee (W survives, a byte value is in it). */
void call_dropArgs(Node *call);

/* E93, on an assignment between two stack objects of the current
** function: copies the bytes through prodl, from the top byte down when
** the source lies below the destination (a parameter returned in the
** parameter block, which overlaps the first parameter), else upwards. */
void call_stackCopy(Node *assign);

/* E94, on a Push of the value of a reentrant call: moves the value down to
** where the inner call's pushed bytes began and leaves it pushed there (the
** rest of those bytes dropped), so it becomes the outer call's argument. */
void call_pushResult(Node *push);

/* E95, at a call through a pointer to reentrant functions, before the
** call: the count of the pushed bytes on top (as E69 prints it) when the
** target takes variable arguments, nothing otherwise.  The rows then end
** with both E92 and E90, of which only the one for the target's kind acts. */
void call_ptrCallCount(Node *call);

/* The bytes a caller reserves below the arguments of a call to the
** reentrant function fn, whose arguments take args bytes. */
uint32_t call_valuePad(struct Symbol *fn, uint32_t args);

#endif
