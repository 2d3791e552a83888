/*
** lkcall: the call graph of the compiled functions and the allocation of
** their argument and automatic-variable areas.
**
** FNINFO records give calls, argument passing, indirect calls through
** signatures, sizes and roots; FNCONF names the data psect and the area
** symbols' prefixes; FNALIGN lists functions whose argument areas must
** coincide.  Every function has two nodes: its argument node, whose first
** child is its function node.  lkcall_allocate gives every node an offset
** such that areas that can be live at once never overlap (each node starts
** at the largest end its callers ask for), defines the area symbols, sizes
** the data psect and renders the printed call graph; with -R it writes the
** graph to the output instead.
**
** The walk (cg_assign) descends a node again only when that can change
** something: a node met again under the same root, at no larger start, with
** nothing changed below it since its last visit and no cycle below it,
** gives back the result of that visit.  A node's change marks its callers,
** and theirs, dirty up to the first one marked already.  So shared callees
** cost one descent per change below them instead of one per path, and
** offsets, ends, marks and messages stay those of a full descent.
**
** Module state: lkcall (LkCallState): the nodes of each function, the
** signature groups, the root list, the FNCONF and FNALIGN data and the
** rendered call graph.
*/
#ifndef ORVIK_LINK_LKCALL_H
#define ORVIK_LINK_LKCALL_H

#include <cstdint>
#include <cstdio>

#include "vector.h"

struct LinkSymbol;

/* CallNode flags. */
enum {
  CG_ARG = 1 << 0,          /* an argument node */
  CG_ON_PATH = 1 << 1,      /* being walked */
  CG_REPORTED = 1 << 2,     /* printed in a cycle */
  CG_INDIRECT = 1 << 3,     /* the group of one signature */
  CG_SERIAL = 1 << 4,       /* the root list */
  CG_ASSIGNED = 1 << 5,
  CG_DEFINED = 1 << 6,      /* area symbol made */
  CG_CYCLE = 1 << 7,        /* met again while on the path */
  CG_CRITICAL = 1 << 8,     /* its subgraph reaches the largest end */
  CG_DESCENDING = 1 << 9,   /* its children are being assigned */
  CG_EXPANDED = 1 << 10     /* printed already (short form) */
};

struct CgFunc;

struct CallNode {
  LinkSymbol *sym;          /* the function (null for group and root nodes) */
  CgFunc *fn;               /* its function's record */
  CallNode **kids;
  uint32_t nkids, capkids;
  CallNode *parent;         /* on the current walk */
  uint32_t flags;
  uint32_t size, offset, end;
  uint16_t sig;
  uint32_t root;
  /* The walk's memory of the last visit: its result, and dirty when
  ** something below has changed since (marked through the callers, ups);
  ** cycleBelow: a cycle is reachable from the node. */
  uint32_t memo;
  int dirty, cycleBelow;
  CallNode **ups;
  uint32_t nups;
};

/* One function of the graph. */
struct CgFunc {
  LinkSymbol *sym;
  CallNode *arg, *fn;
  Vector *breaks;           /* root numbers (as uintptr_t) it may be walked under */
};

struct LkCallState {
  Vector *funcs;            /* CgFunc* in creation order */
  void *bySym;              /* LinkSymbol* -> CgFunc* */
  void *groups;             /* signature -> group CallNode* */
  CallNode *roots;          /* the SERIAL root list, or null */
  int seen;                 /* any FNINFO read */
  const char *psect, *localPrefix, *argPrefix;
  uint32_t depthLimit;
  int confSeen;
  Vector *alignGroups;      /* (group number, Vector* of LinkSymbol*) pairs, as read */
  uint64_t changes;         /* the changes the walk made */
  uint32_t largest;         /* the largest end found */
  char *text;               /* the rendered call graph for the map */
  size_t textLen;
  int indeterminate;
};

extern LkCallState lkcall;

void lkcall_reset(void);

/* Record handlers of pass 0. */
void build_call_graph(void);
void fnconf_record(void);
void fnalign_record(void);

/* The function record of a symbol, made with its two nodes when absent. */
CgFunc *lkcall_func(LinkSymbol *sym);
/* The group node of a signature. */
CallNode *lkcall_group(uint16_t sig);
/* Makes child a child of parent unless it is one already. */
void lkcall_addChild(CallNode *parent, CallNode *child);
/* The root number (1 up) of a function, adding it to the root list. */
uint32_t cg_add_root(const char *name);

/* Assigns offsets in the subgraph and returns its end. */
uint32_t cg_assign(CallNode *node, uint32_t start, uint32_t root, int via_arg);
/* Before the walk: marks each node whose subgraph holds a cycle and links
** every node to its callers. */
void lkcall_markCycles(void);
/* The FNALIGN step after the walk. */
void lkcall_align(uint32_t (*assign)(CallNode *, uint32_t, uint32_t, int));
/* Renders the call graph in the form of -C into lkcall.text. */
void lkcall_render(int form);
/* The whole allocation of place_psects' first step (or the -R output). */
void lkcall_allocate(void);
/* Writes the rendered call graph (the map's call-graph section). */
void print_call_graph(FILE *out);

#endif
