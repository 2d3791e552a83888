/*
** optimout: writing each function into the assembly output once the
** allocation rounds have settled its frame: the call-graph directives of a
** root's graph, the frame-offset dump of reentrant functions, and the
** function itself (the comment block that documents its frame, its psect,
** size symbols, entry, blocks, exit, end label and signature).
**
** The comment block is also copied to the function-data file (--funcdat=)
** through funcdatPrintf, except for the tracked bank-state values, which go
** to the assembly output only.
**
** Module state: the membership set of the vector of placed frame objects
** (rebuilt whenever that vector is another); the per-function marks
** s_writtenlevels and s_dumpedlevels live on the symbols.
*/
#ifndef ORVIK_PRO_OPTIMOUT_H
#define ORVIK_PRO_OPTIMOUT_H

#include <cstdint>

struct Block;
struct CallRec;
struct FuncRec;
struct Node;
struct Symbol;
struct Vector;

/* Formats once; the text goes to the assembly output and, when open, to
** the function-data file. */
/* The membership set dropped (a new run in the same process). */
void optimout_reset(void);
void funcdatPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

/* The FNCALL directives of the graph under root; frame objects of the
** compiled functions reached go to placed, once each.  True when any node
** of the graph was taken. */
int emitFnCalls(Symbol *root, Vector *placed);
/* Root-walk visitors (mask 14). */
void dumpauto(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
void emitFunction(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
/* After the functions: a global line for each function the program calls
** or names but no module of this run defines, by name; those the walk
** above reached were declared there. */
void out_declareExternals(void);

/* What the final block loop (output on) writes besides the statements:
** at a block's start its coverage start label, source position and label
** statement; the announcement of a register variable taken at block entry
** (-S); an inline-assembly statement; at a block's end the jump to a
** successor it does not fall into and its coverage end label; after the
** last block the end position and end label.  cp is the block that
** follows b, null for the last. */
void out_blockStart(FuncRec *fp, Block *b, Block *cp);
void out_regAllocated(Symbol *var, uint32_t reg);
void out_asmStatement(Node *stmt);
void out_blockEnd(FuncRec *fp, Block *b, Block *cp);
void out_functionEnd(Symbol *fn);
/* Branch targets: every label constant of a block's closing conditional
** jump or switch becomes the label of the block that finally holds it
** (through the label map and the identical-blocks map). */
void out_remapBranchTargets(FuncRec *fp);

#endif
