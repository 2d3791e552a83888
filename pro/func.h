/*
** func: the function records.  Every function with a body has one, owned
** by its symbol and never freed: its statement trees, its basic blocks and
** the working sets of its optimisation, which the block and register passes
** fill.  The reader's statements arrive lowered: each lowered statement is
** kept as a tree (f_stmts) and as its nodes in prefix order (f_seqs), the
** form the whole-program pass rebuilds the trees from.
**
** Module state: gFunc (the list of function records); func_reset.
*/
#ifndef ORVIK_PRO_FUNC_H
#define ORVIK_PRO_FUNC_H

#include <cstdint>

struct Bitset;
struct DagUniverse;
struct Matrix;
struct Node;
struct Symbol;
struct Vector;

/* A basic block of a function: a run of statements entered only at its
** top and left only at its bottom.  Block construction (optimfunc.h)
** fills f_blocks with them each allocation round; the optimiser links them,
** the register-variable and bank-state passes summarise them and the
** emission walks them.  Successor and predecessor lists hold distinct
** blocks in ascending block number, so every walk over them is
** deterministic. */
enum { B_SKIP = 0x1, B_ONPATH = 0x2, B_REMOVED = 0x4 };
struct Block {
  Vector *b_stmts;        /* the block's statements in order */
  Vector *b_succ;         /* Block: where control can go from here */
  Vector *b_preds;        /* Block: where control can come from */
  Block *b_next;          /* reached when the last statement does not branch away */
  Vector *b_vars;         /* BlockVar, one per variable of f_locals, in that order */
  struct HashTable *b_varmap;  /* Symbol -> its BlockVar */
  uint64_t b_inknown, b_invalues;    /* bank state at entry */
  uint64_t b_setknown, b_setvalues;  /* bits the block leaves at a known value */
  uint64_t b_outknown, b_outvalues;  /* bank state at exit */
  uint64_t b_keepmask;    /* bits the block's code does not change */
  Bitset *b_regs;         /* registers the block's code uses */
  struct FuncRec *b_func;
  uint32_t b_num;         /* position in f_blocks when closed; 0 is the entry */
  int64_t b_label;        /* the code label starting the block */
  uint32_t b_stmtidx;     /* statement being walked by the optimiser's use walk */
  uint32_t b_flowpos;     /* 1 + place in the dataflow's work order while it runs, else 0 */
  uint64_t b_lineno;
  const char *b_file;
  const char *b_text;     /* annotation of the label that started the block */
  const char *b_jumptext; /* annotation of the jump taken out of its end */
  uint64_t b_lastline;
  uint8_t b_flags;        /* B_* */
  uint32_t b_hash;        /* hash of the statements, for identical-block grouping */
  /* Coverage: probe state 0 none, 1 planner path attached, 2 instrumented;
  ** the path's other blocks (owned); the start and end labels. */
  uint32_t b_probestate;
  Vector *b_probepath;
  const char *b_startlabel, *b_endlabel;
};

struct FuncRec {
  Vector *f_regcands;     /* register-variable candidates */
  Vector *f_regchosen;
  Vector *f_locals;       /* autos and parameters found used by block construction */
  Matrix *f_mat1;
  Matrix *f_labelblk;     /* label -> the block it starts */
  Matrix *f_mat3;
  DagUniverse *f_flow;    /* the flow graph of the blocks */
  Vector *f_blocks;
  Block *f_curblk;
  Bitset *f_regs;
  Bitset *f_blkregs;
  Symbol *f_funcsym;
  uint16_t f_levels;      /* level masks of the walks that reached the function */
  uint16_t f_decllevels;  /* level mask the intermediate code declared (1 main-line) */
  Vector *f_trees;        /* statement trees after the entry label */
  Node *f_entry;          /* the entry LABEL */
  Vector *f_seqs;         /* per lowered statement its nodes in walk order */
  uint64_t f_blkknown, f_blkvalues;
  uint8_t f_blkbusy;
  uint8_t f_lineinfo;     /* its statements' code carries position directives for the debug file */
  Vector *f_stmts;        /* the lowered statement trees in reading order */
  /* A variadic function read while not reentrant: copies of its statements
  ** before lowering.  Its list built-ins were lowered for a parameter block;
  ** should the function turn reentrant, they must be lowered again for
  ** pushed arguments (func_relowerVariadic).  Null otherwise. */
  Vector *f_vasource;
  /* What the call-arc walk of allocStackModel's pass f_callscan saw of the
  ** trees: f_argcalls is set when some call has arguments or stores its
  ** value.  The argument walks after it do nothing in trees without either
  ** and skip them while the trees are those the pass read. */
  uint32_t f_callscan;
  uint8_t f_argcalls;
  /* The function's temporary count once f_stmts were lowered: f_seqs name
  ** the temporaries below it, so a rebuild of the trees numbers its own
  ** from here (taken again from 0, the register visitor's temporary for a
  ** call in a branch would be one still holding a value). */
  uint32_t f_readtemps;
};

struct FuncState {
  Vector *funcs;    /* FuncRec, in the order their bodies began */
};
extern FuncState gFunc;

void func_reset(void);
/* A new record for fn, registered with its call record and, for an
** interrupt function or one called from assembly, with its interrupt level
** (which may change intlevel; the record and fn take the changed value). */
FuncRec *new_func(Symbol *fn);
/* The first tree must be the entry LABEL; later ones go to f_trees. */
void func_appendTree(FuncRec *f, Node *tree);
/* The first statement of the function's first block becomes the current
** source position; nothing without blocks or statements. */
void func_setPosToStart(Symbol *fn);
/* Each parameter's and auto's reference count is saved (tracking bit 0x1
** when not 0) and added to its function's local references. */
void func_snapshotRefs(Vector *list);
/* The mask with its low byte limited to the declared levels. */
uint32_t func_testFlags(Symbol *fn, uint32_t mask);
/* Builds the sequence into a tree with the pending annotation, lowers it
** onto f_stmts and records each new statement's nodes in f_seqs; the
** sequence is freed. */
void func_addStatementSeq(FuncRec *f, Vector *seq);
/* The same for a statement already built as a tree (which f now owns). */
void func_addStatementTree(FuncRec *f, Node *tree);
/* A variadic function that uses va_start, read as not reentrant and now
** reentrant, gets its statements lowered again from f_vasource (new
** f_stmts and f_seqs; the old lists stay for per-level copies that share
** them).  Nothing for any other function; done once. */
void func_relowerVariadic(FuncRec *f);

#endif
