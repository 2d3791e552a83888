/*
** lkrange: class address ranges, the free-address list and the allocator.
**
** -A gives a class its ranges (link start, size, load start, overrun).
** Before allocation every ranged class's ranges are copied into one master
** list, which then always holds what is still free: absolute data, psect
** bounds and every placed psect take their load addresses out of it.
** alloc_in_class searches the free ranges of a psect's class for room for
** the psect and its "with" psects; lkrange_allocAll places every psect of
** a ranged class in a fixed order.  All range fields are in words of the
** class's memory.
**
** The allocator changes the master list in place and records every change
** in an undo log, so that a failed attempt (a "with" psect that does not
** fit) is rolled back without copying the list.
**
** Module state: lkrange (LkRangeState): the ranges of each class, the
** master list, the undo log, the space table and the --acfsm= mark.
*/
#ifndef ORVIK_LINK_LKRANGE_H
#define ORVIK_LINK_LKRANGE_H

#include <cstdint>

#include "vector.h"

struct LinkSymbol;
struct LkMapRange;
struct Psect;

struct AddrRange {
  uint32_t link, size, load;
  uint32_t overrun;      /* addresses from the high address to the overrun end */
  LinkSymbol *cls;       /* the owning class */
  int top;               /* placed from the top down */
};

/* A list of ranges, kept in order. */
struct LkRangeList {
  AddrRange *r;
  uint32_t n, cap;
};

/* One entry of the undo log: a range changed or inserted, or a psect's
** placement, or a space-table entry, as it was before the change. */
struct LkUndo {
  int kind;
  uint32_t index;
  AddrRange range;
  Psect *ps;
  uint32_t link, load, chain;
  int state;
};

enum { LKRANGE_SPACES = 16 };

struct LkRangeState {
  Vector *classes;       /* LinkSymbol* of the ranged classes, in order */
  Vector *lists;         /* LkRangeList* of each, same order */
  LkRangeList master;
  LkUndo *undo;
  uint32_t nundo, capundo;
  uint32_t spaceNum[LKRANGE_SPACES], spaceEnd[LKRANGE_SPACES];
  uint32_t nspaces;
  int acfsmShown;
  int built;             /* the master list exists */
  LkMapRange *shown;     /* the free ranges last given to the map */
};

extern LkRangeState lkrange;

void lkrange_reset(void);

/* -A<class>=<ranges>: fatal 441-449 on a bad specification. */
void parse_class_ranges(const char *spec);
/* The class's own range list (null when it has none). */
LkRangeList *lkrange_classList(const LinkSymbol *cls);
/* Appends a range unless one of the same class covers it; cuts it at the
** SPACELIMIT of the class's space and adds its size to the class's total. */
void range_add(LkRangeList *list, LinkSymbol *cls, uint32_t link, uint32_t size, uint32_t overrun, uint32_t load);
/* Removes the load addresses [start, end) (internal units of a psect of
** the given delta) of a space from every range of that space. */
void range_take(LkRangeList *list, uint32_t start, uint32_t end, uint32_t space, uint32_t delta);
/* The master list from every ranged class, TOP marks, absolute data and
** psect bounds removed. */
void build_master_list(void);
/* Places the psect (and its "with" psects) in its class between the link
** addresses low and high (words); 1 on success. */
int alloc_in_class(LinkSymbol *psect, uint32_t low, uint32_t high, int top);
/* The largest free range of the class seen by the last failed search. */
uint32_t lkrange_largest(void);
/* Allocates every unplaced psect of a ranged class in allocation order;
** 1347 for those that fail. */
void lkrange_allocAll(void);
/* Creates or extends the segment of an allocated psect and its "with"
** psects. */
void segment_make(LinkSymbol *psect);
/* Removes a placed psect's load range from the free list. */
void lkrange_takePsect(LinkSymbol *psect);
/* The module-local psects without ranges grouped by name (before
** allocation). */
void group_local_psects(void);
/* Fills out with the master list's free ranges (LkMapRange*, held by
** the module until the next call or reset), for the map and QDB file. */
void lkrange_freeRanges(Vector *out);
/* Room for the common symbols after their psects' contents; 1 when any. */
int alloc_commons(void);

#endif
