/*
** coderet: the place of a returned value.
**
** A function returns a byte in W (the parameter block may have no room
** for it: a byte parameter came in W), and a value of two to four bytes in
** the first bytes of its parameter block (the block's type is the function's result, laid out by
** the front end): upwards from the block's start under the compiled stack
** model, below the frame base under the reentrant one.  A caller reads the
** value there after the call.  The return statement ")" of such a value is
** turned into a plain assignment to the block before matching, so that the
** store rows of every size and operand place serve returns too; a byte
** becomes an assignment to W, so that the value counts as used.
**
** Module state: none.
*/
#ifndef ORVIK_CG_NYX18_CODERET_H
#define ORVIK_CG_NYX18_CODERET_H

struct Node;

/* The assignment that takes the place of the return statement ret (ret
** itself for a structure, a value wider than four bytes, no value
** or no current function); ret is freed when replaced. */
Node *ret_toPlace(Node *ret);

/* The argument assignments of a call (a CALLARGS node) to a parameter the
** callee takes in W become assignments to W, whatever the parameter's own
** register state is when the call is matched and printed. */
void ret_argsInW(Node *args);

#endif
