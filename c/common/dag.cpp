#include "dag.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "set.h"
#include "vector.h"
#include "zeldebug.h"

static uint32_t dag_serialCounter;
static uint32_t dag_searchCounter;

static int dag_selects(const DagArc *a, uint32_t mask) { return (a->kind & mask) == mask; }

static void dag_dropCaches(DagNode *n) {
  set_destroy(n->reach);
  n->reach = nullptr;
  n->reachMask = 0;
  vec_destroy(n->walk);
  n->walk = nullptr;
  n->walkMask = 0;
  n->walkDir = 0;
}

/* Drops every node's caches once something changed since they were made. */
static void dag_refresh(DagUniverse *u) {
  if (!u->changed) return;
  for (uint32_t i = 0; i < vec_size(u->nodes); i++) dag_dropCaches((DagNode *)vec_elementAt(u->nodes, i));
  u->changed = 0;
}

DagUniverse *dag_newUniverse(DagArcOrder order) {
  DagUniverse *u = (DagUniverse *)mem_alloc(sizeof(DagUniverse));
  u->nodes = vec_new();
  u->order = order;
  return u;
}

static void dag_freeArcs(DagNode *n) {
  for (uint32_t i = 0; i < vec_size(n->arcs); i++) free(vec_elementAt(n->arcs, i));
  vec_removeAll(n->arcs);
}

void dag_removeAllArcs(DagUniverse *u) {
  if (u == nullptr) return;
  for (uint32_t i = 0; i < vec_size(u->nodes); i++) {
    DagNode *n = (DagNode *)vec_elementAt(u->nodes, i);
    dag_freeArcs(n);
    n->inDegree = 0;
    n->state = 0;
  }
  /* The cached walks describe the arcs just freed. */
  u->changed = 1;
}

void dag_destroy(DagUniverse *u) {
  if (u == nullptr) return;
  dag_removeAllArcs(u);
  for (uint32_t i = 0; i < vec_size(u->nodes); i++) {
    DagNode *n = (DagNode *)vec_elementAt(u->nodes, i);
    dag_dropCaches(n);
    vec_destroy(n->arcs);
    free(n);
  }
  vec_destroy(u->nodes);
  free(u);
}

DagNode *dag_newNode(DagUniverse *u, void *data) {
  DagNode *n = (DagNode *)mem_alloc(sizeof(DagNode));
  n->data = data;
  n->arcs = vec_new();
  n->depth = 1;
  n->universe = u;
  n->serial = ++dag_serialCounter;
  vec_add(u->nodes, n);
  return n;
}

void dag_deleteNode(DagNode *n) {
  if (n == nullptr) return;
  DagUniverse *u = n->universe;
  DB_ASSERT(n->inDegree == 0);
  vec_remove(u->nodes, n);
  u->changed = 1;
  for (uint32_t i = 0; i < vec_size(n->arcs); i++) {
    DagArc *a = (DagArc *)vec_elementAt(n->arcs, i);
    if (a->target->inDegree > 0) a->target->inDegree--;
  }
  dag_freeArcs(n);
  vec_destroy(n->arcs);
  dag_dropCaches(n);
  free(n);
}

void *dag_nodeData(const DagNode *n) { return n->data; }

/* Index of the arc with this target, label and kind, searched from the last. */
static uint32_t dag_findArc(const DagNode *source, const DagNode *target, uint32_t label, uint32_t kind) {
  for (uint32_t i = vec_size(source->arcs); i-- > 0;) {
    const DagArc *a = (const DagArc *)vec_elementAt(source->arcs, i);
    if (a->target == target && a->label == label && a->kind == kind) return i;
  }
  return VEC_NOT_FOUND;
}

int dag_connect(DagNode *source, DagNode *target, uint32_t label, uint32_t kind, uint32_t extra) {
  if (source->universe != target->universe) alert_printf("attempt to mix DAG universes");
  uint32_t i = dag_findArc(source, target, label, kind);
  if (i != VEC_NOT_FOUND) {
    ((DagArc *)vec_elementAt(source->arcs, i))->extra |= extra;
    return 0;
  }
  DagArc *a = (DagArc *)mem_alloc(sizeof(DagArc));
  a->target = target;
  a->source = source;
  a->kind = kind;
  a->label = label;
  a->extra = extra;
  vec_add(source->arcs, a);
  target->inDegree++;
  source->state &= (uint8_t)~DAG_STATE_SORTED;
  source->universe->changed = 1;
  return 1;
}

int dag_disconnect(DagNode *source, DagNode *target, uint32_t label, uint32_t kind) {
  if (source->universe != target->universe) alert_printf("attempt to mix DAG universes");
  uint32_t i = dag_findArc(source, target, label, kind);
  if (i == VEC_NOT_FOUND) return 0;
  DagArc *a = (DagArc *)vec_elementAt(source->arcs, i);
  vec_removeAt(source->arcs, i);
  free(a);
  if (target->inDegree > 0) target->inDegree--;
  source->state &= (uint8_t)~DAG_STATE_SORTED;
  source->universe->changed = 1;
  return 1;
}

int dag_cmpArcs(const void *a, const void *b) {
  struct ArcSlot {
    DagArc *const *arc;
  } left = {(DagArc *const *)a}, rght = {(DagArc *const *)b};
  const DagArc *l = *left.arc, *r = *rght.arc;
  DB_ASSERT((*left.arc)->source == (*rght.arc)->source);
  int diff = 0;
  DagArcOrder order = l->source->universe->order;
  if (order != nullptr) diff = order(l->target, r->target);
  if (diff == 0) diff = (l->target->serial > r->target->serial) - (l->target->serial < r->target->serial);
  if (diff == 0) diff = (l->label > r->label) - (l->label < r->label);
  if (diff == 0) diff = (l->kind > r->kind) - (l->kind < r->kind);
  DB_ASSERT(diff || *left.arc == *rght.arc);
  return diff;
}

static void dag_sortArcs(DagNode *n) {
  if (n->state & DAG_STATE_SORTED) return;
  vec_sort(n->arcs, dag_cmpArcs);
  n->state |= DAG_STATE_SORTED;
}

Vector *dag_successors(DagNode *n, uint32_t mask) {
  Vector *r = vec_new();
  for (uint32_t i = 0; i < vec_size(n->arcs); i++) {
    const DagArc *a = (const DagArc *)vec_elementAt(n->arcs, i);
    if (dag_selects(a, mask)) vec_add(r, a->target);
  }
  return r;
}

/* ----------------------------------------------------- topological order */

/* Depth along one arc; after a cycle was broken the change is carried on
   below the target, stopping at a node whose own update is in progress.
   The descent keeps its own stack of (from, to, next arc) frames, so a long
   chain does not exhaust the C stack; the visiting order is that of the
   plain recursion. */
struct DagDepthFrame {
  DagNode *from, *to;
  uint32_t next;
};

static void dag_depthUpdate(DagNode *from, DagNode *to, uint32_t mask, int broken) {
  size_t cap = 0, top = 0;
  DagDepthFrame *stack = nullptr;
  for (;;) {
    /* Enter the arc from -> to. */
    if (!(from->state & DAG_STATE_DEPTH) && to->depth < from->depth + 1) {
      to->depth = from->depth + 1;
      if (broken) {
        from->state |= DAG_STATE_DEPTH;
        if (top == cap) {
          size_t bigger = cap ? mem_mulSize(cap, 2) : 16;
          DagDepthFrame *grown = (DagDepthFrame *)mem_alloc(mem_mulSize(bigger, sizeof *grown));
          if (top) memcpy(grown, stack, top * sizeof *stack);
          free(stack);
          stack = grown;
          cap = bigger;
        }
        stack[top++] = {from, to, 0};
      }
    }
    /* The next selected arc below the innermost frame, closing finished ones. */
    DagArc *a = nullptr;
    while (top > 0 && a == nullptr) {
      DagDepthFrame *f = &stack[top - 1];
      if (f->next < vec_size(f->to->arcs)) {
        DagArc *c = (DagArc *)vec_elementAt(f->to->arcs, f->next++);
        if (dag_selects(c, mask)) a = c;
      } else {
        f->from->state &= (uint8_t)~DAG_STATE_DEPTH;
        top--;
      }
    }
    if (a == nullptr) break;
    from = stack[top - 1].to;
    to = a->target;
  }
  free(stack);
}

/* Tie-break order: by depth, then serial, both descending (the last is taken first). */
static int dag_cmpTieBreak(const void *a, const void *b) {
  const DagNode *l = *(DagNode *const *)a, *r = *(DagNode *const *)b;
  if (l->depth != r->depth) return l->depth > r->depth ? -1 : 1;
  if (l->serial != r->serial) return l->serial > r->serial ? -1 : 1;
  return 0;
}

/* The nodes reachable from start over selected arcs, each after every node
   that reaches it; a blocked cycle releases the shallowest remaining node
   (the highest serial among equals) and the walk goes on. */
static Vector *dag_order(DagNode *start, uint32_t mask) {
  Vector *reached = vec_new();
  Vector *todo = vec_new();
  vec_add(todo, start);
  while (vec_size(todo) > 0) {
    DagNode *n = (DagNode *)vec_pop(todo);
    if (n->inWalk) continue;
    n->depth = 1;
    n->pending = 0;
    n->searchMark = 0;
    n->inWalk = 1;
    vec_add(reached, n);
    dag_sortArcs(n);
    for (uint32_t i = 0; i < vec_size(n->arcs); i++) {
      DagArc *a = (DagArc *)vec_elementAt(n->arcs, i);
      if (dag_selects(a, mask) && !a->target->inWalk) vec_add(todo, a->target);
    }
  }
  vec_destroy(todo);
  for (uint32_t i = 0; i < vec_size(reached); i++) {
    DagNode *n = (DagNode *)vec_elementAt(reached, i);
    for (uint32_t j = 0; j < vec_size(n->arcs); j++) {
      DagArc *a = (DagArc *)vec_elementAt(n->arcs, j);
      if (dag_selects(a, mask)) a->target->pending++;
    }
  }
  uint32_t left = vec_size(reached);
  Vector *order = vec_new();
  Vector *ready = vec_new();
  Vector *tieBreak = nullptr;
  int broken = 0;
  vec_add(ready, start);
  for (;;) {
    if (vec_size(ready) == 0) {
      if (left == 0) break;
      if (tieBreak == nullptr) {
        tieBreak = vec_new();
        for (uint32_t i = 0; i < vec_size(reached); i++) {
          DagNode *n = (DagNode *)vec_elementAt(reached, i);
          if (n->inWalk) vec_add(tieBreak, n);
        }
        vec_sort(tieBreak, dag_cmpTieBreak);
      }
      if (vec_size(tieBreak) == 0) break;
      vec_add(ready, vec_pop(tieBreak));
      broken = 1;
    }
    DagNode *n = (DagNode *)vec_pop(ready);
    if (n->inWalk) {
      n->inWalk = 0;
      left--;
    }
    vec_add(order, n);
    for (uint32_t i = 0; i < vec_size(n->arcs); i++) {
      DagArc *a = (DagArc *)vec_elementAt(n->arcs, i);
      DagNode *t = a->target;
      if (t->pending == 0 || !dag_selects(a, mask)) continue;
      t->pending--;
      dag_depthUpdate(n, t, mask, broken);
      if (t->pending == 0) vec_add(ready, t);
    }
  }
  /* Every reached node has been emitted by now; clear the marks regardless. */
  for (uint32_t i = 0; i < vec_size(reached); i++) ((DagNode *)vec_elementAt(reached, i))->inWalk = 0;
  vec_destroy(tieBreak);
  vec_destroy(ready);
  vec_destroy(reached);
  return order;
}

Vector *dag_walk(DagNode *n, int direction, uint32_t mask) {
  dag_refresh(n->universe);
  if (n->walk == nullptr || n->walkDir != direction || n->walkMask != mask) {
    vec_destroy(n->walk);
    n->walk = dag_order(n, mask);
    n->walkDir = direction;
    n->walkMask = mask;
  }
  Vector *r = vec_newSized(vec_size(n->walk) ? vec_size(n->walk) : 1);
  if (direction == 1) {
    vec_addAll(r, n->walk);
  } else {
    for (uint32_t i = vec_size(n->walk); i-- > 0;) vec_add(r, vec_elementAt(n->walk, i));
  }
  return r;
}

int dag_reaches(DagNode *n, DagNode *other, uint32_t mask) {
  DagUniverse *u = n->universe;
  /* A cached answer is only good while the graph is as it was. */
  dag_refresh(u);
  if (n->reach != nullptr && n->reachMask == mask) return set_contains(n->reach, other);
  set_destroy(n->reach);
  n->reach = nullptr;
  for (uint32_t i = 0; i < vec_size(u->nodes); i++) {
    DagNode *m = (DagNode *)vec_elementAt(u->nodes, i);
    m->cycleMark = 0;
    m->depth = 1;
    m->searchMark = 0;
    m->pending = 0;
  }
  Vector *order = dag_order(n, mask);
  Set *s = set_new(nullptr);
  for (uint32_t i = 0; i < vec_size(order); i++) set_add(s, vec_elementAt(order, i));
  vec_destroy(order);
  n->reach = s;
  n->reachMask = mask;
  return set_contains(s, other);
}

/* ----------------------------------------------------------- cycle search */

/* Depth-first over every path.  A node whose whole search found no cycle is
   remembered for the rest of this search: it cannot reach a node of any
   later path (that would close a cycle below it), so searching it again
   would only repeat the work, exponentially on chains of diamonds.

   The path is an explicit stack of frames (node, next arc, found), so a long
   path does not exhaust the C stack.  The arcs into the cycle are gathered
   innermost first and put at the front of the caller's vector at the end,
   which gives the order the recursive form's front insertions gave. */
struct DagCycleFrame {
  DagNode *n;
  uint32_t next;
  int found;
};

/* 1 or 0 when n answers at once, -1 when its arcs are to be searched. */
static int dag_cycleEnter(DagNode *n, uint32_t search) {
  if (n->searchMark & DAG_MARK) {
    n->cycleMark |= DAG_MARK;
    return 1;
  }
  if (n->cleanSearch == search) return 0;
  n->searchMark |= DAG_MARK;
  return -1;
}

static int dag_cycleFrom(DagNode *start, uint32_t mask, Vector *arcs, uint32_t search) {
  int r = dag_cycleEnter(start, search);
  if (r >= 0) return r;
  size_t cap = 16, top = 0;
  DagCycleFrame *stack = (DagCycleFrame *)mem_alloc(mem_mulSize(cap, sizeof *stack));
  Vector *gathered = arcs != nullptr ? vec_new() : nullptr;
  stack[top++] = {start, 0, 0};
  for (;;) {
    DagCycleFrame *f = &stack[top - 1];
    DagArc *a = nullptr;
    if (f->next < vec_size(f->n->arcs)) {
      a = (DagArc *)vec_elementAt(f->n->arcs, f->next++);
      if (!dag_selects(a, mask)) continue;
      r = dag_cycleEnter(a->target, search);
      if (r < 0) {
        if (top == cap) {
          size_t bigger = mem_mulSize(cap, 2);
          DagCycleFrame *grown = (DagCycleFrame *)mem_alloc(mem_mulSize(bigger, sizeof *grown));
          memcpy(grown, stack, top * sizeof *stack);
          free(stack);
          stack = grown;
          cap = bigger;
        }
        stack[top++] = {a->target, 0, 0};
        continue;
      }
    } else {
      /* The node's search is over: its answer goes to the arc that led here. */
      f->n->searchMark &= ~DAG_MARK;
      if (!f->found) f->n->cleanSearch = search;
      r = f->found;
      if (--top == 0) break;
      f = &stack[top - 1];
      a = (DagArc *)vec_elementAt(f->n->arcs, f->next - 1);
    }
    if (r) {
      if (!f->found && gathered != nullptr) vec_add(gathered, a);
      f->found = 1;
    }
  }
  free(stack);
  if (gathered != nullptr) {
    Vector *joined = vec_new();
    for (uint32_t i = vec_size(gathered); i-- > 0;) vec_add(joined, vec_elementAt(gathered, i));
    vec_addAll(joined, arcs);
    vec_removeAll(arcs);
    vec_addAll(arcs, joined);
    vec_destroy(joined);
    vec_destroy(gathered);
  }
  return r;
}

int dag_findCycle(DagNode *n, uint32_t mask, Vector *arcs) {
  uint32_t search = ++dag_searchCounter;
  if (search == 0) search = ++dag_searchCounter; /* 0 means never searched */
  return dag_cycleFrom(n, mask, arcs, search);
}
