/*
** dump: the check aid of the reader.  With --zeldebug=on,out:FILE the
** developer log gets, once all input is read, the symbols, strings,
** initialisers and functions as the reader left them, between the lines
** "=== dump read ===" and "=== end ===":
**
**   sym NAME CLASS STORAGE LEVEL SIZE TYPE
**       every symbol left in the global table, in serial order, basic
**       types left out; CLASS is G, D, >, P or -; TYPE is the type in the
**       type-string grammar with "[n]" per array level and "{hex}" for the
**       bits of a qualifier wrapper
**   str NAME BYTES            a kept string constant, bytes in decimal
**   tail NAME PARENT+OFFSET   a string that is the tail of a kept one
**   init NAME TREE            an object's single-value initialiser
**   func NAME                 then, indented by two blanks:
**     par NAME TYPE / auto NAME TYPE / static NAME TYPE
**     LINE TREE               each statement tree (the entry label first)
**
** Trees are written in prefix form with the operator texts: ID as the
** symbol's s_basename, CONST as value:type, FCONST as %g:type, TYPE as a
** backquote and the type, EMPTY as "..", REG as REGn, inline assembly as
** "[;" and the quoted text (a line end as \n); a node sequence follows its node in braces.
**
** Module state: none.
*/
#ifndef ORVIK_PRO_DUMP_H
#define ORVIK_PRO_DUMP_H

struct Node;

/* Writes the dump when the developer log is on. */
void dump_read(void);
/* The whole-program pass's dump after the allocation rounds, between
** "=== dump wpa ===" and "=== end ===":
**
**   fn NAME LEVELS MODEL PARSIZE AUTOSIZE TEMPSIZE REFS
**       per function of the pass's list; MODEL c compiled, r reentrant,
**       R recursive
**   arc CALLER CALLEE KIND EXTRA        per call-graph arc
**   frame NAME SPACE BASE PARAMS TEMPS VARS   per non-empty usage record
**   ptr NAME SIZE TARGETS               per points-to node of a pointer;
**       the targets' names joined by "," in set order
**   obj NAME LIST SPACE SIZE            per object of the four lists (LIST
**       const, data, bss or nv; SPACE "-" without one), " @0x%X" added
**       for an object at a fixed address
**   space NAME 0xLOW SIZE USED          per space of the list of all spaces
**       and of the named-section spaces
**   block FUNC NUM LABEL NEXT           per basic block of each function of
**       the pass's list (NEXT the number of the block control falls to,
**       or "-"), followed by "  s TREE" per statement of the block */
void dump_wpa(void);
/* The tree in the dump's prefix form; interned. */
const char *dump_tree(const Node *tree);

#endif
