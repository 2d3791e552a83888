/*
** opcover: the operator combinations the lowered trees hold over computed
** operands, one row per combination: COVER(role, text, classes, left,
** right).  The rule-table generator proves at build time that the goal a
** target names for each role derives every row, whatever its operands
** are (tools/cgrules, the %cover lines of a rule source).
**
**   role     VALUE: a value computed into the node's place of its size;
**            COND: a relation that decides a branch
**   text     the operator's text, as in optable.h
**   classes  the node's integer sizes ("1234": 1, 2, 3 and 4 bytes), each
**            signed and unsigned; for COND the operands' sizes
**   left     SAME: any computed value of the node's class; ANYINT: any
**            computed integer of each size (a conversion); BYTE: any
**            computed byte
**   right    the same, or NONE for an operator of one operand
**
** Keep in step with optable.h (the texts), with the simplifier and the
** lowering passes (an operator they make over computed operands needs a
** row here) and with the %cover lines of each target's rule source.
** Products, quotients and remainders are not here: the rewrite goal
** turns them into runtime calls before matching (a byte times a
** constant aside, which has its row).  Leaves (identifiers, constants) are
** not here either: their rows depend on where the object lives, which
** the specialised rows and the coverage test cover.
*/
COVER(VALUE, "+", "1234", SAME, SAME)
COVER(VALUE, "-", "1234", SAME, SAME)
COVER(VALUE, "&", "1234", SAME, SAME)
COVER(VALUE, "|", "1234", SAME, SAME)
COVER(VALUE, "^", "1234", SAME, SAME)
COVER(VALUE, "~", "1234", SAME, NONE)
COVER(VALUE, "-U", "1234", SAME, NONE)
COVER(VALUE, "->", "1234", ANYINT, NONE)
COVER(VALUE, "<<", "1234", SAME, BYTE)
COVER(VALUE, ">>", "1234", SAME, BYTE)
COVER(COND, "==", "1234", SAME, SAME)
COVER(COND, "!=", "1234", SAME, SAME)
COVER(COND, "<", "1234", SAME, SAME)
COVER(COND, ">=", "1234", SAME, SAME)
