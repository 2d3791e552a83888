/*
** lkmap: the map file and the HTML memory map.
**
** The map is written in pieces as the link goes: the header at start-up,
** the object version and machine at the first IDENT, the call graph, the
** memory spaces and the psect table heading once placement is done, one
** block of module lines at each module's END in pass 2, and at the end of
** pass 2 the class totals, the segments, the unused ranges and the symbol
** table.  The module lines are made whenever a map or a QDB file is
** written (they are also the QDB psect records); they are printed only
** with a map.  With --udf= and --ms= the HTML page gets a bar chart of the
** memory use of every space.
**
** The call graph and the free ranges belong to the allocator: the map
** prints them through the two hooks below, which the allocator sets (a null
** hook prints nothing).
**
** Module state: lkmap (LkMapState): the map stream and the memory spaces of
** --ms=.
*/
#ifndef ORVIK_LINK_LKMAP_H
#define ORVIK_LINK_LKMAP_H

#include <cstdint>
#include <cstdio>

#include "vector.h"

/* One memory space of --ms=: its addresses end one past the last. */
struct LkMapSpace {
  const char *name;
  uint32_t low, end, page;
};

/* One free range as the map's unused table shows it: the address printed,
** the load address it is sorted by, size and overrun in words, and its
** class's delta. */
struct LkMapRange {
  const char *cls;
  uint32_t start, load, size, overrun, delta;
};

struct LkMapState {
  FILE *fp;              /* the map, or null */
  Vector *spaces;        /* LkMapSpace* by space number */
  int valueW;            /* hex digits of the largest listed symbol value */
};

extern LkMapState lkmap;

/* Prints the call graph on the map (end of pass 1). */
extern void (*lkmap_callGraphHook)(FILE *map);
/* Fills out with the free list's ranges (LkMapRange*, owned by the caller
** of the hook until the next call). */
extern void (*lkmap_freeRangesHook)(Vector *out);

void lkmap_reset(void);
/* The map's stream (null: no map); reads the --ms= records. */
void lkmap_setFile(FILE *fp);
/* Start-up: banner and command line (words[1..n-1]). */
void lkmap_header(int n, char **words);
/* The first IDENT record. */
void lkmap_ident(uint32_t major, uint32_t minor, const char *machine);
/* Pass 2: a library's name before its modules. */
void lkmap_library(const char *name);
/* End of pass 1: call graph, memory spaces and the psect table heading. */
void lkmap_placed(void);
/* Pass 2, at a module's END: its lines (and QDB psect records). */
void cmap_add_psect(void);
/* End of pass 2: totals, segments, unused ranges, symbol table; the QDB
** line table; the HTML memory map. */
void write_map(void);
/* The unused-range table of ranges (LkMapRange*; sorted here). */
void lkmap_unused(Vector *ranges);

#endif
