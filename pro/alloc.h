/*
** alloc: allocation preparation.  Global objects read from the
** intermediate code wait on the allocation list until a preparation sorts
** them onto one of the four object lists that global allocation and the
** data output work from: constants, initialised data, cleared
** (zero-initialised) data and persistent data.  Each preparation also gives
** constants and initialised data their final types, sums the byte totals
** the data-size summary prints and orders every list.
**
** Module state: gAlloc (the allocation list, the four lists, the byte
** totals); alloc_reset.
*/
#ifndef ORVIK_PRO_ALLOC_H
#define ORVIK_PRO_ALLOC_H

#include <cstdint>

struct Symbol;
struct Vector;

/* One group of the packers: its items, their capacity and summed size. */
struct AllocBin {
  Vector *items;
  uint32_t capacity;
  uint32_t used;
};

struct AllocState {
  Vector *allocList;   /* objects declared since the last preparation */
  Vector *constList;   /* the four object lists; each member's s_datalist names its list */
  Vector *dataList;
  Vector *bssList;
  Vector *nvList;
  uint32_t stringBytes;    /* lengths of all string constants */
  uint32_t constBytes;     /* relocatable constants, each at its alignment */
  uint32_t absConstBytes;  /* constants at fixed addresses */
  uint32_t dataBytes;
  uint32_t bssBytes;       /* cleared and persistent objects not at fixed addresses */
  uint32_t nvBytes;
};
extern AllocState gAlloc;

void alloc_reset(void);
/* Makes the four lists (once); the reader's start and every use of them. */
void alloc_begin(void);
/* A global or static object waits for the next preparation. */
void allocationListAdd(Symbol *sym);
/* Sorts the waiting objects onto the lists (746 for a const object without
** an initialiser), then orders every list and recomputes the totals. */
void allocPrepare(void);
/* vec_sort order: space creation order and named-section order when both
** have a space, objects whose address is not taken first, then larger
** alignment, larger size, higher serial. */
int cmpObjectsBySpace(const void *a, const void *b);
/* First-fit groups of capacity 0: one bin holding every item (all of size
** 0), null for an empty list; objects in cmpObjectsBySpace order after a
** sort by size plus alignment, strings (StringRec) in list order.  The
** caller frees the bin with allocBinFree. */
AllocBin *packSpacesIntoBins(Vector *objects);
AllocBin *packSymbolsIntoBins(Vector *strings);
void allocBinFree(AllocBin *bin);

#endif
