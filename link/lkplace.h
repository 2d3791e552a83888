/*
** lkplace: psect placement, segments, selectors and the linker-defined
** symbols.
**
** place_psects is the end of pass 1: the function data areas are
** allocated (lkcall), the common symbols, module-local groups and free
** list made (lkrange); the -P specifications are read in order and place
** the psects they name at the link and load cursors, the allocator places
** the rest of the ranged classes, and every other psect is placed after
** them by place_default.  Placed psects
** are grouped into segments, each with a selector (its load divided by the
** boundary, or the -G formula).  Then the linker defines __L, __H and __B
** for every global psect and the per-space bounds, and finishes the
** symbols.
**
** Module state: lkplace (LkPlaceState): the cursors, the segment table and
** the per-space bounds.
*/
#ifndef ORVIK_LINK_LKPLACE_H
#define ORVIK_LINK_LKPLACE_H

#include <cstdint>

#include "vector.h"

struct LinkSymbol;

struct Segment {
  uint32_t size;         /* words */
  uint32_t load, link;
  const char *name;
  uint32_t selector;
  const char *className;
  uint32_t space, delta, number;
};

struct LkPlaceState {
  uint32_t linkCur, loadCur, scale, highEnd;
  uint32_t downLink, downLoad;  /* where the last item of a "-" specification began */
  Segment *segs;
  uint32_t nsegs, capsegs;
  Vector *names;         /* every name of the -P specifications, sorted */
  uint32_t spaceLo[5], spaceHi[5];
  uint8_t spaceSeen[5];
};

extern LkPlaceState lkplace;

void lkplace_reset(void);
/* Collects and sorts the names of the -P specifications. */
void lkplace_collectNames(void);
void place_psects(void);
void place_default(LinkSymbol *psect);
/* The selector of segment number n (the count made before it). */
uint32_t eval_selector(uint32_t number, LinkSymbol *psect, uint32_t load, uint32_t link);
Segment *segment_new(LinkSymbol *psect);
void write_segments(void);

#endif
