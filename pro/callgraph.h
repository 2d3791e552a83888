/*
** callgraph: the call records and the program's call graph.
**
** Every function, and every variable through which functions are called,
** has a CallRec (its s_calls) that ties the symbol to a node of one graph
** whose arcs are calls (kind 1) and functions passed as arguments (kind 2);
** an arc's extra bit 0 marks a call through a function pointer.  The
** whole-program pass walks the graph from main and from the interrupt
** functions of each level; the depth walks compute call levels and the
** hardware stack figures (own, below, base, depth) of every function.
**
** The depth walks cost time linear in the graph wherever no call cycle is
** reachable: a function from which no cycle can be reached gives the same
** figures along every path, so its subtree is worked out once.  Below a
** reachable cycle the walk follows every path, cutting a cycle where the
** path returns to a function already on it.
**
** Each function's reach (c_reach: the functions it can reach through
** calls, taken as their copies for its interrupt level) is kept as bits
** over the nodes of the graph as it was when the stack model filled it,
** with the level copies of that time: a chain of n calls reaches n^2/2
** functions in all, so sets of symbols would cost time and memory
** quadratic in the program.  cg_reachHas, cg_reachVector and
** cg_reachFirstOf answer as the set of those copies would.
**
** Module state: gCallGraph (the graph, the argument pairs, the functions
** without bodies, the running base of the depth walk, the root-start flag,
** the symbols the walks noted as changed); callgraph_reset.
*/
#ifndef ORVIK_PRO_CALLGRAPH_H
#define ORVIK_PRO_CALLGRAPH_H

#include <cstdint>

struct DagNode;
struct DagUniverse;
struct Matrix;
struct Ptrset;
struct Symbol;
struct Vector;
struct VarSpace;

/* c_flags bits. */
enum : uint16_t {
  CR_VISITED = 0x1,   /* on the path of a depth-first walk */
  CR_VARIABLE = 0x2,  /* a function-pointer variable */
  CR_FUNCTION = 0x4,
  CR_OPTIMISED = 0x20,
  CR_VALUEUSED = 0x80 /* some call uses the result; s_flags 0x20 goes with it */
};

/* Arc kinds and the extra bit of a call through a pointer. */
enum { CG_CALL = 1, CG_ARGUMENT = 2, CG_VIAPOINTER = 1 };

/* Which part of a function's frame lies in one auto space. */
struct CallUsage {
  VarSpace *u_space;
  uint32_t u_base;
  uint32_t u_temps, u_params, u_vars;
};

struct CallRec {
  Symbol *c_func;
  DagNode *c_node;     /* data: the symbol; arcs to the callees */
  uint16_t c_flags;
  uint32_t c_refs;
  Vector *c_usage;     /* CallUsage, in the order of the auto spaces */
  struct CgReach *c_reach;  /* null until filled */
  Ptrset *c_argreach;
  uint32_t c_tempsAbove; /* temporaries of the compiled callers above, in the common bank */
};

struct CallGraphState {
  DagUniverse *graph;   /* arcs ordered by the call names of their targets */
  Matrix *pairs;        /* (function, argument function) pairs with an argument arc */
  Vector *extFuncs;     /* called or referenced functions without a body */
  uint32_t runBase;     /* the pass's running hardware base */
  int rootStart;        /* set before the first visit of each root */
  Vector *changedSyms;  /* symbols the walks noted as changed, once each, in that order */
};
extern CallGraphState gCallGraph;

void callgraph_reset(void);

/* Fills the reach of each function of fns (their call records) from the
** call arcs as they are now. */
void cg_fillReach(Vector *fns);
/* Whether sym is in the reach of r; the members of the reach as new
** vector, in the order of their values' low 32 bits, then their values;
** the first member of set (in that order) that is in the reach, or null. */
int cg_reachHas(const CallRec *r, const Symbol *sym);
Vector *cg_reachVector(const CallRec *r);
Symbol *cg_reachFirstOf(const CallRec *r, Ptrset *set);

/* The symbol's call record, made on first use (function or variable). */
CallRec *CallGraph(Symbol *sym);
/* A call arc; a function callee without a body gets its call record (and
** its place in extFuncs) first; false when the callee still has no call
** record (it is no function) or the arc existed. */
int cg_addArc(Symbol *caller, Symbol *callee, int valueUsed, uint32_t extra);

/* Tree visitor (post order, context the calling function): each CALL node
** notes in flag 0x200000 whether its result is used and gets its arc, a
** call through a pointer one arc with extra 1 to each target's level copy. */
struct Node *visit_addCallArcs(void *caller, struct Node *node, int cond, int generated, int valueUsed);

/* A visitor of the root walks: (symbol, depth - 1, its record, depth). */
typedef void (*CgVisitor)(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
/* From main and then each level's roots, intlevel set for the walk; roots
** declared but not defined (s_flags 0x10000) are skipped.  The mask's bits
** 2 and 4 choose variables and functions; with bit 16 the nodes come
** deepest first, then by node serial. */
void cg_walkRoots(CgVisitor visitor);
void cg_walkRootsArg(CgVisitor visitor, uint32_t mask);
void cg_refreshWalks(void);

/* Call levels, below and base from fn down (returns 1), and the depth of
** every function reached (along the path walked last). */
int cg_setDepth(Symbol *fn, uint32_t depth);
void cg_accumStack(Symbol *fn);

/* The functions that depend on sym, added once each. */
void collectReferencedFuncs(Vector *list, Symbol *sym);
/* fn uses sym: s_usedby and s_users, and for a variable every function with
** a body reachable from fn; each addition is constant time. */
void sym_addUser(Symbol *sym, Symbol *fn);
int func_isLeaf(Symbol *sym);

/* The symbol's copy for a single-level mask (itself when it has none). */
Symbol *cg_levelCopy(Symbol *sym, uint32_t levels);

/* Visitors of the pass. */
void cgv_propagateUsed(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);  /* mask 10 */
void cgv_countRefs(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
/* A symbol with tracking bit 0x20 loses it and joins changedSyms (mask 14). */
void cgv_noteReached(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
void cgv_clearLevels(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);
void cgv_addLevel(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth);

/* Orderings (qsort style over element slots). */
int cg_cmpFuncDepth(const void *a, const void *b);   /* Symbol *: deeper node first, then serial */
int cg_cmpNodeDepth(const void *a, const void *b);   /* DagNode *: the same */
int cg_cmpAutos(const void *a, const void *b);       /* the listing order of autos */
int cg_cmpDebugSyms(const void *a, const void *b);   /* functions first, then file, line, serial */
int cg_cmpPlaced(const void *a, const void *b);      /* placed frame objects */

#endif
