/*
** dag: directed graphs of user records.
**
** A universe holds nodes; arcs carry a kind bit set, so one universe can hold
** several graphs at once and every walk names the kinds it follows (a mask
** selects an arc when the arc's kind holds every bit of the mask; mask 0
** selects every arc).  Walks give the nodes reachable from a node in
** topological order, cycles broken by a fixed rule, and are cached per node
** until the universe changes.  The code generators build their call graph
** and each function's block graph on it, the drivers the module graph.
**
** Module state: the process-wide node serial counter and the cycle-search
** counter.  Single-threaded.
*/
#ifndef ORVIK_C_COMMON_DAG_H
#define ORVIK_C_COMMON_DAG_H

#include <cstdint>

struct Vector;
struct Set;
struct DagNode;

/* Orders two arc targets (negative, zero, positive); zero defers to the serials. */
typedef int (*DagArcOrder)(const DagNode *a, const DagNode *b);

struct DagUniverse {
  Vector *nodes;        /* DagNode, creation order */
  uint8_t changed;      /* arcs or nodes changed since the caches were made */
  DagArcOrder order;    /* optional */
};

#define DAG_MARK 0x8000u        /* cycle mark and on-path search mark */
#define DAG_STATE_SORTED 0x01u  /* out-arcs are in arc order */
#define DAG_STATE_DEPTH 0x02u   /* a depth update runs from this node */

struct DagNode {
  void *data;
  Vector *arcs;          /* out-arcs (DagArc) */
  uint32_t depth;        /* longest path found from the start of the last walk; start is 1 */
  uint32_t cycleMark;    /* DAG_MARK where dag_findCycle saw a path close a cycle */
  uint32_t inDegree;
  DagUniverse *universe;
  uint32_t searchMark;   /* DAG_MARK while on the current cycle-search path */
  Set *reach;            /* cached reachable set and its mask */
  uint32_t reachMask;
  Vector *walk;          /* cached topological order, its mask and direction */
  uint32_t walkMask;
  int walkDir;
  uint32_t serial;       /* 1 for the first node of the process */
  uint32_t pending;      /* working count of a walk */
  uint8_t state;         /* DAG_STATE_* */
  uint8_t inWalk;        /* reached by the walk in progress and not yet emitted */
  uint32_t cleanSearch;  /* number of the cycle search that found no cycle below it */
};

struct DagArc {
  DagNode *target;
  DagNode *source;
  uint32_t kind;
  uint32_t label;
  uint32_t extra;        /* OR-ed together when the same arc is added again */
};

DagUniverse *dag_newUniverse(DagArcOrder order);
/* Frees every arc, node and cache, the node list and the universe. */
void dag_destroy(DagUniverse *u);
DagNode *dag_newNode(DagUniverse *u, void *data);
/* The arcs into the node must have been removed first. */
void dag_deleteNode(DagNode *n);
void *dag_nodeData(const DagNode *n);
/* 1 for a new arc; 0 when the same target, label and kind exist (extra is OR-ed in). */
int dag_connect(DagNode *source, DagNode *target, uint32_t label, uint32_t kind, uint32_t extra);
int dag_disconnect(DagNode *source, DagNode *target, uint32_t label, uint32_t kind);
void dag_removeAllArcs(DagUniverse *u);
/* Arc order for vec_sort: the universe's callback, target serials, labels, kinds. */
int dag_cmpArcs(const void *a, const void *b);
/* New vectors owned by the caller. */
Vector *dag_successors(DagNode *n, uint32_t mask);
/* Direction 1: topological order; any other value: reversed. */
Vector *dag_walk(DagNode *n, int direction, uint32_t mask);
int dag_reaches(DagNode *n, DagNode *other, uint32_t mask);
/* 1 when a cycle is reachable; arcs of the path into it go to the front of arcs. */
int dag_findCycle(DagNode *n, uint32_t mask, Vector *arcs);

#endif
