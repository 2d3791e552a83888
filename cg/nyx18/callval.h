/*
** callval: call values as operands, worked into temporaries before
** matching.
**
** A call's value lands where the call rows put it (W for a byte, the
** callee's parameter block or the top of the software stack for wider
** values), and the callee may use every scratch register, so an operator
** whose other operand is already loaded cannot take the value there.  The
** register visitor therefore gives each call that is the operand of an
** operator a temporary of the call's type: "t = f();" goes to the
** statement list ahead of the statement, and the operator reads t, which
** the rows of a local variable of either stack model take.  C leaves the
** order of an operator's operands open, so moving the call ahead of the
** other operand changes no defined result; the operands of "&&", "||" and
** "?:" are not touched (cond lowers them into branches first).  A runtime
** routine's call keeps its place, unless its value is a byte (in W) on
** the right of an operator whose left operand calls too.
**
** Module state: none; temporaries come from the front end.
*/
#ifndef ORVIK_CG_NYX18_CALLVAL_H
#define ORVIK_CG_NYX18_CALLVAL_H

struct Node;
struct Vector;

/* Replaces each call operand of node (through its conversions) with a
** temporary assigned ahead in list; walk lowers the call's own tree (its
** arguments) before the assignment is appended.  Node is changed in place;
** nothing happens outside a function. */
void callval_hoist(Vector *list, Node *node, Node *(*walk)(Vector *list, Node *tree));

#endif
