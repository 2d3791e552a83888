/*
** lists: range-list algebra, memory spaces and classes, their text forms
** and the psect records of a class.
*/
#include "lists.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "freecache.h"
#include "stringcache.h"
#include "vector.h"
#include "zassert.h"
#include "zeldebug.h"

/* ==== Range lists ==== */

/* Copies one range of a class specification may ask for: far more than any
** device has banks, and few enough that "x4294967295" cannot ask for billions
** of list entries. */
#define LIST_REPEAT_MAX 0x10000u

// The node belongs to the list it is linked into and is released with free(). Passing the current
// head as `next` pushes in front of a chain, as keepResult does.
static DiscreteRange *newRange(uint32_t lo, uint32_t hi, DiscreteRange *next) {
  DiscreteRange *r = (DiscreteRange *)mem_alloc(sizeof *r);
  r->lo = lo;
  r->hi = hi;
  r->next = next;
  return r;
}

/* Inserts [lo, hi] into the list at or after the link `from`, which must lie
** at or before the place the range belongs; returns the link of the node that
** now holds it.  A caller adding ascending ranges passes each result back, so
** a run of n inserts costs O(n) instead of walking from the head every time.
** Comparisons run in 64 bits so that hi + 1 of the last address does not wrap. */
static DiscreteRange **rangeInsert(DiscreteRange **from, uint32_t lo, uint32_t hi, int join) {
  ZASSERT(from);
  ZASSERT(hi >= lo);
  // With join set, ranges that merely touch also count as one. Adding [20,2F] to [10,1F],[30,3F]
  // (hex) stops at the first node, since 1F + 1 is not below 20, grows it to [10,2F] and then
  // swallows the third, leaving [10,3F]. Without join the three stay separate nodes, and only real
  // overlaps are merged.
  uint64_t slack = join ? 1 : 0;
  DiscreteRange **pp = from;
  while (*pp != nullptr && (uint64_t)(*pp)->hi + slack < lo) pp = &(*pp)->next;
  DiscreteRange *r = *pp;
  // Nothing overlaps or touches: the new node goes in front of r, or at the end when r is null,
  // which keeps the list ascending.
  if (r == nullptr || r->lo > (uint64_t)hi + slack) {
    *pp = newRange(lo, hi, r);
    return pp;
  }
  if (lo < r->lo) r->lo = lo;
  if (hi > r->hi) r->hi = hi;
  /* The grown range swallows every following range it now overlaps (or,
  ** joining, touches), so the list stays free of overlaps. */
  while (r->next != nullptr && r->next->lo <= (uint64_t)r->hi + slack) {
    DiscreteRange *n = r->next;
    if (n->hi > r->hi) r->hi = n->hi;
    r->next = n->next;
    free(n);
  }
  // The link is still valid because only nodes behind r were freed, never r itself.
  return pp;
}

void add_discrete_range(DiscreteRange **mrp, uint32_t lo, uint32_t hi, int join) {
  ZASSERT(mrp);
  rangeInsert(mrp, lo, hi, join);
}

/* The pieces go in ascending order, each from where the previous one went. */
static DiscreteRange **rangeInsertSplit(DiscreteRange **from, uint32_t lo, uint32_t hi, uint32_t boundary, int join) {
  // A boundary of 0 means no splitting, and it also keeps the division below from dividing by
  // zero.
  if (boundary == 0) return rangeInsert(from, lo, hi, join);
  ZASSERT(hi >= lo);
  uint64_t at = lo;
  while (at <= hi) {
    // Cuts fall on multiples of the boundary, not at distances from lo: [80,280] with boundary 100
    // (hex) becomes [80,FF], [100,1FF], [200,280]. The sum is done in 64 bits, so after a piece
    // ending at the last address `at` passes hi and the loop stops instead of wrapping to 0.
    uint64_t end = (at / boundary + 1) * (uint64_t)boundary - 1;
    if (end > hi) end = hi;
    from = rangeInsert(from, (uint32_t)at, (uint32_t)end, join);
    at = end + 1;
  }
  return from;
}

void add_discrete_range_split(DiscreteRange **mrp, uint32_t lo, uint32_t hi, uint32_t boundary, int join) {
  rangeInsertSplit(mrp, lo, hi, boundary, join);
}

// Both ends are inclusive. The whole list is scanned, so the order of its nodes does not matter
// here.
int in_discrete_range(const DiscreteRange *list, uint32_t addr) {
  for (const DiscreteRange *r = list; r != nullptr; r = r->next)
    if (addr >= r->lo && addr <= r->hi) return 1;
  return 0;
}

/* Results are built in address order, so each piece is appended at the tail. */
static void appendRange(DiscreteRange ***tail, uint32_t lo, uint32_t hi) {
  **tail = newRange(lo, hi, nullptr);
  *tail = &(**tail)->next;
}

// Both lists must be ascending and free of overlaps. The result is a new list owned by the caller,
// and neither input changes. Taking [10,1F],[80,8F] from [0,FF] (hex) gives [0,F],[20,7F],[90,FF].
// Nodes of `a` that touch are not joined, so bank boundaries survive in the result.
DiscreteRange *subtract_discrete_ranges(const DiscreteRange *a, const DiscreteRange *b) {
  DiscreteRange *result = nullptr, **tail = &result;
  // bp only moves past ranges that end below the current `a` node. A range of `b` may reach over
  // several nodes of `a`, so the inner loop walks with its own pointer and leaves bp where it is.
  const DiscreteRange *bp = b;
  for (; a != nullptr; a = a->next) {
    while (bp != nullptr && bp->hi < a->lo) bp = bp->next;
    // The first address of this node not yet dealt with. It has 64 bits because a `b` range ending
    // at the last address moves it to 2^32, which must compare as past a->hi.
    uint64_t at = a->lo;
    for (const DiscreteRange *q = bp; q != nullptr && q->lo <= a->hi; q = q->next) {
      // q->lo - 1 cannot wrap, since q->lo is greater than `at` here and so at least 1.
      if (q->lo > at) appendRange(&tail, (uint32_t)at, q->lo - 1);
      if ((uint64_t)q->hi + 1 > at) at = (uint64_t)q->hi + 1;
    }
    if (at <= a->hi) appendRange(&tail, (uint32_t)at, a->hi);
  }
  return result;
}

// Compares every pair, so neither input has to be sorted; add_discrete_range puts the overlaps in
// order. [0,1F] and [10,2F] (hex) share [10,1F]. Join is off, so overlaps that only touch stay
// separate nodes.
DiscreteRange *intersect_discrete_ranges(const DiscreteRange *a, const DiscreteRange *b) {
  DiscreteRange *result = nullptr;
  for (; a != nullptr; a = a->next)
    for (const DiscreteRange *q = b; q != nullptr; q = q->next) {
      uint32_t lo = a->lo > q->lo ? a->lo : q->lo;
      uint32_t hi = a->hi < q->hi ? a->hi : q->hi;
      if (lo <= hi) add_discrete_range(&result, lo, hi, 0);
    }
  return result;
}

// Copies node by node without merging, so touching ranges kept apart in the original stay apart in
// the copy.
DiscreteRange *copy_discrete_ranges(const DiscreteRange *list) {
  DiscreteRange *result = nullptr, **tail = &result;
  for (; list != nullptr; list = list->next) appendRange(&tail, list->lo, list->hi);
  return result;
}

void free_discrete_ranges(DiscreteRange *list) {
  while (list != nullptr) {
    // The link has to be read before the node is freed.
    DiscreteRange *n = list->next;
    free(list);
    list = n;
  }
}

// Consumes the list: the caller must not use or free it afterwards. When hi is the last address,
// hi + 1 wraps to 0 and the subtraction wraps back, so [FFFF0000,FFFFFFFF] (hex) still counts
// 10000h.
uint32_t discrete_ranges_size_free(DiscreteRange *list) {
  uint32_t sum = 0;
  for (const DiscreteRange *r = list; r != nullptr; r = r->next) sum += r->hi + 1 - r->lo;
  free_discrete_ranges(list);
  return sum;
}

/* ==== Classes ==== */

static DiscreteRange **classList(MemoryClass *cp, int which) {
  switch (which) {
  case LIST_TOTAL: return &cp->total;
  case LIST_USED: return &cp->used;
  case LIST_RESERVED: return &cp->reserved;
  }
  DB_ASSERT(0);
  return nullptr;
}

// Returns the existing class when the space already has one of this name; the other arguments are
// then ignored and its old settings stay. A new class goes at the end, which keeps the order of
// creation. Its range lists and psects are not set here, so this relies on mem_alloc returning
// zeroed memory.
MemoryClass *add_class(MemorySpace *ms, const char *name, uint32_t unit, uint32_t load_offset, uint32_t overrun, uint64_t delta) {
  ZASSERT(ms);
  MemoryClass **pp = &ms->classes;
  for (; *pp != nullptr; pp = &(*pp)->next)
    if (strcmp((*pp)->name, name) == 0) return *pp;
  MemoryClass *cp = (MemoryClass *)mem_alloc(sizeof *cp);
  cp->name = stringcache_add(name);
  cp->unit = unit;
  cp->load_offset = load_offset;
  cp->overrun = overrun;
  cp->delta = delta;
  cp->space = ms;
  *pp = cp;
  return cp;
}

// The comparison is case-sensitive, unlike the one in find_memory_space.
MemoryClass *find_class(const MemorySpace *ms, const char *name) {
  if (ms == nullptr || name == nullptr) return nullptr;
  for (MemoryClass *cp = ms->classes; cp != nullptr; cp = cp->next)
    if (strcmp(cp->name, name) == 0) return cp;
  return nullptr;
}

// When several spaces have a class of this name, the first space in list order wins.
MemoryClass *find_class_in_spaces(const MemorySpace *list, const char *name) {
  for (; list != nullptr; list = list->next) {
    MemoryClass *cp = find_class(list, name);
    if (cp != nullptr) return cp;
  }
  return nullptr;
}

// Adds to whatever the vector already holds, which lets find_classes_matching_all gather the
// matches of several spaces into one vector. The vector gets the class records themselves, not
// copies.
void find_classes_matching(const MemorySpace *ms, const char *prefix, Vector *list) {
  DB_ASSERT(list != NULL);
  if (ms == nullptr || prefix == nullptr || list == nullptr) return;
  for (MemoryClass *cp = ms->classes; cp != nullptr; cp = cp->next)
    if (stringcache_hasPrefix(cp->name, prefix)) vec_add(list, cp);
}

void find_classes_matching_all(const MemorySpace *spaces, const char *prefix, Vector *list) {
  DB_ASSERT(list != NULL);
  if (list == nullptr) return;
  for (; spaces != nullptr; spaces = spaces->next) find_classes_matching(spaces, prefix, list);
}

// Without a boundary, touching ranges are merged. With one, the pieces are inserted unjoined,
// because joining would fuse them again at the very boundaries they were cut at.
void add_class_range(MemoryClass *cp, int which, uint32_t lo, uint32_t hi, uint32_t boundary) {
  if (cp == nullptr) return;
  DiscreteRange **list = classList(cp, which);
  if (list == nullptr) return;
  if (boundary == 0)
    add_discrete_range(list, lo, hi, 1);
  else
    add_discrete_range_split(list, lo, hi, boundary, 0);
}

// Merges overlaps only. Two touching banks stay two nodes, and so no later allocation can straddle
// them.
void add_class_range_exact(MemoryClass *cp, int which, uint32_t lo, uint32_t hi) {
  if (cp == nullptr) return;
  DiscreteRange **list = classList(cp, which);
  if (list != nullptr) add_discrete_range(list, lo, hi, 0);
}

/* The top is taken once: blocks added to the total list must not move the
** limit they are checked against, or the repetition would never end. */
void add_class_range_repeat(MemoryClass *cp, int which, uint32_t lo, uint32_t hi, uint32_t stride) {
  DB_ASSERT(stride != 0);
  // An empty total list gives no upper limit to repeat up to, so nothing is added.
  if (cp == nullptr || stride == 0 || cp->total == nullptr) return;
  DiscreteRange **list = classList(cp, which);
  if (list == nullptr) return;
  ZASSERT(hi >= lo);
  uint64_t top = class_top(cp);
  // Each block starts above the previous one, so the search resumes at the last link. With lo 0,
  // hi 7F, stride 100 and top 3FF (hex) the blocks are [0,7F], [100,17F], [200,27F] and [300,37F].
  // A block that crosses a multiple of the stride is also cut there.
  DiscreteRange **from = list;
  for (uint64_t at = lo, end = hi; at < top; at += stride, end += stride)
    from = rangeInsertSplit(from, (uint32_t)at, end > LIST_NO_ADDRESS ? LIST_NO_ADDRESS : (uint32_t)end, stride, 0);
}

// Finds the range by its exact start address. A new_end of 0 keeps the length: [1000,1FFF] moved
// to 3000 (hex) ends at 1FFF + 2000 = 3FFF. The node is changed in place and not re-sorted, while
// subtract_discrete_ranges reads the total list as ascending, so the new addresses must fit
// between the neighbours.
DiscreteRange *remap_class_range(MemoryClass *cp, uint32_t old_start, uint32_t new_start, uint32_t new_end) {
  ZASSERT(cp);
  for (DiscreteRange *r = cp->total; r != nullptr; r = r->next)
    if (r->lo == old_start) {
      r->lo = new_start;
      r->hi = new_end != 0 ? new_end : r->hi + (new_start - old_start);
      return r;
    }
  return nullptr;
}

// Looks at the total list only; an address already used or reserved still belongs to the class.
int class_contains(uint32_t addr, const MemoryClass *cp) {
  return cp != nullptr && in_discrete_range(cp->total, addr);
}

// Reserved addresses still count as free here. The caller must free the returned list.
static DiscreteRange *classFree(const MemoryClass *cp) {
  return subtract_discrete_ranges(cp->total, cp->used);
}

/* Free for allocation: total minus used minus reserved. */
static DiscreteRange *classAllocFree(const MemoryClass *cp) {
  DiscreteRange *f = classFree(cp);
  DiscreteRange *g = subtract_discrete_ranges(f, cp->reserved);
  free_discrete_ranges(f);
  return g;
}

// Tests only the first node of `range`, whose `next` is ignored. It must lie inside a single free
// node: with [0,FF] and [100,1FF] (hex) kept apart, [80,17F] does not fit although all its
// addresses are free. Reservations are not considered.
int class_fits_range(const DiscreteRange *range, const MemoryClass *cp) {
  if (range == nullptr || cp == nullptr) return 0;
  DiscreteRange *f = classFree(cp);
  int fits = 0;
  for (const DiscreteRange *r = f; r != nullptr && !fits; r = r->next)
    fits = range->lo >= r->lo && range->lo <= r->hi && range->hi >= r->lo && range->hi <= r->hi;
  free_discrete_ranges(f);
  return fits;
}

/* The highest address of a range list; 0 for an empty one. */
static uint32_t listTop(const DiscreteRange *list) {
  uint32_t top = 0;
  for (const DiscreteRange *r = list; r != nullptr; r = r->next)
    if (r->hi > top) top = r->hi;
  return top;
}

// The result 0 stands for a null or empty class as well as for one whose highest address is 0.
uint32_t class_top(const MemoryClass *cp) { return cp != nullptr ? listTop(cp->total) : 0; }

uint32_t class_free_top(const MemoryClass *cp) {
  if (cp == nullptr) return 0;
  DiscreteRange *f = classFree(cp);
  uint32_t top = listTop(f);
  free_discrete_ranges(f);
  return top;
}

// Takes the first node without a search, because subtract_discrete_ranges builds its result in
// ascending order. LIST_NO_ADDRESS means that nothing is free.
uint32_t class_free_bottom(const MemoryClass *cp) {
  if (cp == nullptr) return LIST_NO_ADDRESS;
  DiscreteRange *f = classFree(cp);
  uint32_t bottom = f != nullptr ? f->lo : LIST_NO_ADDRESS;
  free_discrete_ranges(f);
  return bottom;
}

uint32_t class_free_size(const MemoryClass *cp) {
  // The temporary free list is handed over and released by the callee.
  return cp != nullptr ? discrete_ranges_size_free(classFree(cp)) : 0;
}

// Widened to 64 bits so that a range covering the whole address space has size 2^32 rather than 0.
static uint64_t rangeSize(const DiscreteRange *r) { return (uint64_t)r->hi - r->lo + 1; }

// The single record behind class_largest_free. Each call overwrites it, so a caller that needs the
// values longer has to copy them.
static DiscreteRange gLargest;

// Unlike class_smallest_free this never returns null: for a null class, or one with nothing left,
// the record holds 0 to LIST_NO_ADDRESS. Reserved addresses are left out, and among equal sizes
// the lowest range wins.
const DiscreteRange *class_largest_free(const MemoryClass *cp) {
  gLargest.lo = 0;
  gLargest.hi = LIST_NO_ADDRESS;
  gLargest.next = nullptr;
  if (cp == nullptr) return &gLargest;
  DiscreteRange *f = classAllocFree(cp);
  const DiscreteRange *best = nullptr;
  for (const DiscreteRange *r = f; r != nullptr; r = r->next)
    if (best == nullptr || rangeSize(r) > rangeSize(best)) best = r;
  if (best != nullptr) {
    gLargest.lo = best->lo;
    gLargest.hi = best->hi;
  }
  free_discrete_ranges(f);
  return &gLargest;
}

/* Results that callers may hold on to: each is a one-range record kept on
** this chain for the rest of the run, so the temporary free list it came
** from can be freed at once. */
static DiscreteRange *gResults;

// The `next` of a result leads to older, unrelated results. Callers should read only lo and hi and
// must not free the record.
static const DiscreteRange *keepResult(uint32_t lo, uint32_t hi) {
  gResults = newRange(lo, hi, gResults);
  return gResults;
}

// Null when nothing is free. Among equal sizes the lowest range wins, as only a strictly smaller
// one replaces it.
const DiscreteRange *class_smallest_free(const MemoryClass *cp) {
  if (cp == nullptr) return nullptr;
  DiscreteRange *f = classAllocFree(cp);
  const DiscreteRange *best = nullptr;
  for (const DiscreteRange *r = f; r != nullptr; r = r->next)
    if (best == nullptr || rangeSize(r) < rangeSize(best)) best = r;
  const DiscreteRange *result = best != nullptr ? keepResult(best->lo, best->hi) : nullptr;
  free_discrete_ranges(f);
  return result;
}

/* Marks [lo, hi] in every class of the space, so that classes sharing addresses agree. */
static void markTaken(MemorySpace *ms, int mode, uint32_t lo, uint32_t hi) {
  if (ms == nullptr) return;
  for (MemoryClass *c = ms->classes; c != nullptr; c = c->next)
    add_class_range(c, mode == ALLOC_USE ? LIST_USED : LIST_RESERVED, lo, hi, 0);
}

// Allocates within one free node and returns a kept record, or null if no node is large enough. An
// exact fit is preferred, then the lowest larger node. With [100,1FF] and [300,33F] free (hex),
// size 40 takes [300,33F]; size 20 takes [100,11F], or [1E0,1FF] with from_top. That flag picks
// the end of the chosen node, not a higher node. The marks go to the classes of `ms`, so it should
// be the space that holds `cp`.
const DiscreteRange *class_alloc_ex(MemorySpace *ms, MemoryClass *cp, uint32_t size, int mode, int from_top) {
  if (cp == nullptr || size == 0) return nullptr;
  DiscreteRange *f = classAllocFree(cp);
  const DiscreteRange *block = nullptr;
  int exact = 0;
  for (const DiscreteRange *r = f; r != nullptr && block == nullptr; r = r->next)
    if (rangeSize(r) == size) block = r, exact = 1;
  for (const DiscreteRange *r = f; r != nullptr && block == nullptr; r = r->next)
    if (rangeSize(r) > size) block = r;
  if (block == nullptr) {
    free_discrete_ranges(f);
    return nullptr;
  }
  // The mode is checked only once a block is found, so an unknown mode raises the alert only when
  // there was room.
  if (mode != ALLOC_USE && mode != ALLOC_RESERVE && mode != ALLOC_FIND) {
    free_discrete_ranges(f);
    alert_msg(1314);
    return nullptr;
  }
  // Copied out because `block` points into the temporary list freed below.
  uint32_t lo = block->lo, hi = block->hi;
  // ALLOC_FIND marks nothing and returns the whole free node, which may be larger than the size
  // asked for.
  if (mode != ALLOC_FIND) {
    if (!exact) {
      if (from_top)
        lo = hi - size + 1;
      else
        hi = lo + size - 1;
    }
    markTaken(ms, mode, lo, hi);
  }
  DB_TRACEF("class_alloc(%s, %u, %d) -> %X-%X\n", cp->name, size, mode, lo, hi);
  free_discrete_ranges(f);
  return keepResult(lo, hi);
}

const DiscreteRange *class_alloc(MemorySpace *ms, MemoryClass *cp, uint32_t size, int mode) {
  return class_alloc_ex(ms, cp, size, mode, 0);
}

// Returns null and changes nothing when either total is empty. If the two do not overlap, cp ends
// up with an empty total but is still returned. With with_used set, the used list is replaced by a
// copy of the other's, not merged; the reserved list is left alone.
MemoryClass *class_intersect_total(MemoryClass *cp, const MemoryClass *other, int with_used) {
  if (cp == nullptr || other == nullptr || cp->total == nullptr || other->total == nullptr) return nullptr;
  DiscreteRange *t = intersect_discrete_ranges(cp->total, other->total);
  free_discrete_ranges(cp->total);
  cp->total = t;
  if (with_used) {
    free_discrete_ranges(cp->used);
    cp->used = copy_discrete_ranges(other->used);
  }
  return cp;
}

// The heads are reset to null, so calling this again on the same class is harmless;
// space_free_classes relies on that.
void class_free_lists(MemoryClass *cp) {
  if (cp == nullptr) return;
  free_discrete_ranges(cp->total);
  free_discrete_ranges(cp->used);
  free_discrete_ranges(cp->reserved);
  cp->total = cp->used = cp->reserved = nullptr;
}

/* ==== Spaces ==== */

MemorySpace *add_memory_space(MemorySpace **mspp, const MemorySpace *tmpl) {
  ZASSERT(mspp);
  if (tmpl == nullptr) return nullptr;
  MemorySpace **pp = mspp;
  for (; *pp != nullptr; pp = &(*pp)->next)
    if (strcmp((*pp)->name, tmpl->name) == 0) return *pp;
  MemorySpace *ms = (MemorySpace *)mem_alloc(sizeof *ms);
  *ms = *tmpl;
  // The record was copied whole from the template. The strings are interned anew so they do not
  // depend on the template's storage, and the two links are cleared so the new space shares
  // neither its classes nor its place in a list.
  ms->name = stringcache_add(tmpl->name);
  ms->description = tmpl->description != nullptr ? stringcache_add(tmpl->description) : nullptr;
  ms->classes = nullptr;
  ms->next = nullptr;
  *pp = ms;
  return ms;
}

// Ignores case, whereas add_memory_space compares exactly. The const is cast away so that the
// caller can change the space found.
MemorySpace *find_memory_space(const MemorySpace *list, const char *name) {
  if (name == nullptr) return nullptr;
  for (; list != nullptr; list = list->next)
    if (strcasecmp(list->name, name) == 0) return (MemorySpace *)list;
  return nullptr;
}

void space_add_range(MemorySpace *ms, int which, uint32_t lo, uint32_t hi, uint32_t boundary) {
  if (ms == nullptr) return;
  for (MemoryClass *c = ms->classes; c != nullptr; c = c->next) add_class_range(c, which, lo, hi, boundary);
}

// Turns every reservation into use, in all classes of the space. The reserved lists are dropped
// only after the loops, since they are still being walked while the used lists grow.
void space_apply_reserved(MemorySpace *ms) {
  if (ms == nullptr) return;
  for (MemoryClass *c = ms->classes; c != nullptr; c = c->next)
    for (const DiscreteRange *r = c->reserved; r != nullptr; r = r->next)
      for (MemoryClass *d = ms->classes; d != nullptr; d = d->next) add_discrete_range(&d->used, r->lo, r->hi, 1);
  space_drop_reserved(ms);
}

// Gives up the reservations without marking anything as used, which undoes allocations made with
// ALLOC_RESERVE.
void space_drop_reserved(MemorySpace *ms) {
  if (ms == nullptr) return;
  for (MemoryClass *c = ms->classes; c != nullptr; c = c->next) {
    free_discrete_ranges(c->reserved);
    c->reserved = nullptr;
  }
}

// Only the range lists go; the class records stay linked and can be filled again.
void space_clear_lists(MemorySpace *ms) {
  if (ms == nullptr) return;
  for (MemoryClass *c = ms->classes; c != nullptr; c = c->next) class_free_lists(c);
  ms->cleared = 1;
}

// Frees the classes but keeps the space record itself, now empty and flagged as cleared.
void space_free_classes(MemorySpace *ms) {
  if (ms == nullptr) return;
  space_clear_lists(ms);
  free_classes(ms->classes);
  ms->classes = nullptr;
}

int space_contains(uint32_t addr, const MemorySpace *ms) {
  if (ms == nullptr) return 0;
  for (const MemoryClass *c = ms->classes; c != nullptr; c = c->next)
    if (class_contains(addr, c)) return 1;
  return 0;
}

// Passing LIST_NO_ADDRESS as the number searches all spaces of the list instead of those with one
// number.
int spaces_contain(uint32_t addr, const MemorySpace *list, uint32_t number) {
  for (; list != nullptr; list = list->next)
    if ((number == LIST_NO_ADDRESS || list->number == number) && space_contains(addr, list)) return 1;
  return 0;
}

// Each class is counted on its own, so an address that is free in two classes counts twice.
uint32_t space_free_size(const MemorySpace *ms) {
  uint32_t sum = 0;
  if (ms != nullptr)
    for (const MemoryClass *c = ms->classes; c != nullptr; c = c->next) sum += class_free_size(c);
  return sum;
}

// The class is only taken out of the chain. It is not freed, and the caller owns it from then on.
void space_unlink_class(MemorySpace *ms, MemoryClass *cp) {
  if (ms == nullptr || cp == nullptr) return;
  for (MemoryClass **pp = &ms->classes; *pp != nullptr; pp = &(*pp)->next)
    if (*pp == cp) {
      *pp = cp->next;
      cp->next = nullptr;
      return;
    }
}

// Frees just the space record. Classes still attached to it are not freed, so they must be
// released or moved first.
void space_list_remove(MemorySpace **list, MemorySpace *ms) {
  if (list == nullptr || ms == nullptr) return;
  for (MemorySpace **pp = list; *pp != nullptr; pp = &(*pp)->next)
    if (*pp == ms) {
      *pp = ms->next;
      free(ms);
      return;
    }
}

// The new space takes the old one's place, and its own `next` is overwritten, so it must not be
// the head of a chain that is still needed. Only the old record is freed, not its classes. If
// old_space is not in the list nothing changes.
void space_list_replace(MemorySpace **list, MemorySpace *old_space, MemorySpace *new_space) {
  if (list == nullptr || old_space == nullptr || new_space == nullptr) return;
  for (MemorySpace **pp = list; *pp != nullptr; pp = &(*pp)->next)
    if (*pp == old_space) {
      new_space->next = old_space->next;
      *pp = new_space;
      free(old_space);
      return;
    }
}

static MemoryClass *copyClassesOf(const MemoryClass *list, MemorySpace *space, int keepSpace) {
  MemoryClass *result = nullptr, **tail = &result;
  for (; list != nullptr; list = list->next) {
    MemoryClass *c = (MemoryClass *)mem_alloc(sizeof *c);
    *c = *list;
    // The struct copy above shares its pointers with the original. The range lists get copies of
    // their own, so either class can be freed or changed alone. The psects chain stays shared, and
    // free_classes does not touch it.
    c->total = copy_discrete_ranges(list->total);
    c->used = copy_discrete_ranges(list->used);
    c->reserved = copy_discrete_ranges(list->reserved);
    c->space = keepSpace ? list->space : space;
    c->next = nullptr;
    *tail = c;
    tail = &c->next;
  }
  return result;
}

// The copies keep pointing at the space of their originals, while those made by copy_memory_spaces
// point at the copied space.
MemoryClass *copy_classes(const MemoryClass *list) { return copyClassesOf(list, nullptr, 1); }

MemorySpace *copy_memory_spaces(const MemorySpace *list) {
  MemorySpace *result = nullptr, **tail = &result;
  for (; list != nullptr; list = list->next) {
    MemorySpace *ms = (MemorySpace *)mem_alloc(sizeof *ms);
    *ms = *list;
    ms->classes = copyClassesOf(list->classes, ms, 0);
    ms->next = nullptr;
    *tail = ms;
    tail = &ms->next;
  }
  return result;
}

// Frees each record and its range lists. Psect entries are left alone, because copied classes
// share them, and names are interned.
void free_classes(MemoryClass *list) {
  while (list != nullptr) {
    MemoryClass *n = list->next;
    class_free_lists(list);
    free(list);
    list = n;
  }
}

void free_memory_spaces(MemorySpace *list) {
  while (list != nullptr) {
    MemorySpace *n = list->next;
    free_classes(list->classes);
    free(list);
    list = n;
  }
}

/* ==== Numbers and flags ==== */

uint32_t convert_units(uint32_t value, uint32_t from, uint32_t to) {
  if (from == to || from == UNIT_NONE || to == UNIT_NONE) return value;
  // Conversions to a larger unit round up so that no partial unit is lost: 9 bits give (9 + 7) / 8
  // = 2 bytes, and 3 bytes give 2 words of 16 bits. The wider type keeps the rounding addend from
  // overflowing near the top of the range.
  uint64_t v = value;
  if (from == UNIT_BIT && to == UNIT_BYTE) return (uint32_t)((v + 7) / 8);
  if (from == UNIT_BIT && to == UNIT_WORD) return (uint32_t)((v + 15) / 16);
  if (from == UNIT_BYTE && to == UNIT_BIT) return value * 8;
  if (from == UNIT_BYTE && to == UNIT_WORD) return (uint32_t)((v + 1) / 2);
  if (from == UNIT_WORD && to == UNIT_BIT) return value * 16;
  if (from == UNIT_WORD && to == UNIT_BYTE) return value * 2;
  DB_ASSERT(0);
  return value;
}

double percentage(uint32_t part, uint32_t whole) {
  return whole == 0 ? 0.0 : (double)part / (double)whole * 100.0;
}

// The order here is the order of the letters in the text. A new flag needs an entry here and also
// a place in the mask that space_flags_string checks.
static const struct {
  uint32_t bit;
  char letter;
} kFlagLetters[] = {{SPACE_FLAG_W, 'w'}, {SPACE_FLAG_X, 'x'}, {SPACE_FLAG_S, 's'}, {SPACE_FLAG_F, 'f'}};

const char *space_flags_string(uint32_t flags) {
  // One character for each table entry plus the terminator, so the buffer grows along with the
  // table.
  char text[sizeof kFlagLetters / sizeof kFlagLetters[0] + 1];
  size_t n = 0;
  for (const auto &f : kFlagLetters)
    if (flags & f.bit) text[n++] = f.letter;
  text[n] = 0;
  if (flags & ~(uint32_t)(SPACE_FLAG_W | SPACE_FLAG_X | SPACE_FLAG_S | SPACE_FLAG_F)) DB_ASSERT(0);
  return stringcache_add(text);
}

// Letters may come in any order and may repeat; unknown ones are skipped without a message.
uint32_t space_flags_parse(const char *str) {
  DB_ASSERT(str != NULL);
  uint32_t flags = 0;
  if (str == nullptr) return 0;
  for (; *str; str++)
    for (const auto &f : kFlagLetters)
      if (*str == f.letter) flags |= f.bit;
  return flags;
}

/* ==== Psect records ==== */

/* Length of a psect name's stem: trailing decimal digits are dropped unless
** they follow an underscore.  Measured rather than copied, so names of any
** length are served. */
static size_t stemLength(const char *name) {
  size_t n = strlen(name), k = n;
  while (k > 0 && isdigit((unsigned char)name[k - 1])) k--;
  // The underscore makes the number part of the name: "text12" has a stem of 4 characters, while
  // "bank_3" keeps all 6.
  if (k < n && k > 0 && name[k - 1] == '_') return n;
  return k;
}

// Takes the first entry whose name begins with the stem, so "text12" can use the description of
// "text" or "text3". The search ends at that entry even if its description is null.
const char *psect_stem_description(const MemoryClass *cp, const char *name) {
  if (cp == nullptr || name == nullptr) return nullptr;
  size_t n = stemLength(name);
  for (const PsectEntry *e = cp->psects; e != nullptr; e = e->next)
    if (strncmp(e->name, name, n) == 0) return e->description;
  return nullptr;
}

// Adds or updates a psect. A size of 0 means not placed yet, and the addresses are then ignored.
// An unplaced entry of the same name is filled in, while a second placement gets an entry of its
// own. The walk stops at the first instance, so placements of sizes 10, 20 and 30 under one name
// end up in the order 10, 30, 20.
PsectEntry *add_psect(MemoryClass *cp, const char *name, uint32_t unit, const char *description, uint32_t link_addr, uint32_t load_addr, uint32_t size) {
  if (cp == nullptr || name == nullptr) return nullptr;
  PsectEntry **pp = &cp->psects;
  while (*pp != nullptr && strcmp((*pp)->name, name) != 0) pp = &(*pp)->next;
  PsectEntry *e = *pp;
  if (e == nullptr || (e->size != 0 && size != 0)) {
    /* A new entry: at the end, or right after a placed instance of the same name. */
    PsectEntry *n = (PsectEntry *)mem_alloc(sizeof *n);
    // Has to run before n is linked in: the search compares the names of all entries, and n has
    // none yet.
    if (description == nullptr) n->description = psect_stem_description(cp, name);
    if (e == nullptr) {
      *pp = n;
    } else {
      n->next = e->next;
      e->next = n;
    }
    e = n;
  }
  e->name = stringcache_add(name);
  // The first nonzero unit stays; later calls do not replace it. A later description, in contrast,
  // does replace the earlier one.
  if (e->unit == 0) e->unit = unit;
  if (description != nullptr) e->description = stringcache_add(description);
  if (size != 0) {
    e->link_addr = link_addr;
    e->load_addr = load_addr;
    e->size = size;
  }
  return e;
}

PsectEntry *find_psect(const MemoryClass *cp, const char *psect_name) {
  DB_ASSERT(cp);
  DB_ASSERT(psect_name);
  return find_psect_by_name(cp, psect_name);
}

// Returns the first instance when a name was placed more than once.
PsectEntry *find_psect_by_name(const MemoryClass *cp, const char *name) {
  if (cp == nullptr || name == nullptr) return nullptr;
  for (PsectEntry *e = cp->psects; e != nullptr; e = e->next)
    if (strcmp(e->name, name) == 0) return e;
  return nullptr;
}

// Joins the chains without copying, so `b` becomes part of `a`. The result must be used as the
// head, because `a` may be null.
PsectEntry *psect_list_append(PsectEntry *a, PsectEntry *b) {
  if (a == nullptr) return b;
  PsectEntry *e = a;
  while (e->next != nullptr) e = e->next;
  e->next = b;
  return a;
}

// Sort keys: 1 is the link address, 2 the load address and anything else the size. sort_psects
// lets only 1 to 3 through.
static uint32_t psectKey(const PsectEntry *e, int mode) {
  return mode == 1 ? e->link_addr : mode == 2 ? e->load_addr : e->size;
}

/* Insertion sort on the chain: an entry moves only past entries with a greater key, so equal keys keep their order. */
void sort_psects(MemoryClass *cp, int mode) {
  ZASSERT(cp);
  if (mode < 1 || mode > 3) return;
  PsectEntry *sorted = nullptr;
  for (PsectEntry *e = cp->psects; e != nullptr;) {
    // Saved first, because inserting e into the sorted chain overwrites its link.
    PsectEntry *next = e->next;
    PsectEntry **pp = &sorted;
    while (*pp != nullptr && psectKey(*pp, mode) <= psectKey(e, mode)) pp = &(*pp)->next;
    e->next = *pp;
    *pp = e;
    e = next;
  }
  cp->psects = sorted;
}

/* Each entry counts only its addresses above the highest end seen so far,
** so an entry lying inside an earlier one adds nothing and no address is
** counted twice. */
uint64_t sum_psect_usage(MemoryClass *cp, const MemoryUnit *units) {
  if (cp == nullptr || cp->psects == nullptr || units == nullptr) return 0;
  uint32_t rows = 0;
  while (units[rows].name != nullptr) rows++;
  // The extra element keeps the request above zero when the unit table is empty. The totals are
  // added to without being set first, so this depends on zeroed memory.
  uint64_t *acc = (uint64_t *)mem_alloc((rows + 1) * (uint32_t)sizeof *acc);
  // The sweep below needs ascending link addresses. The sort stays in effect: the class's psects
  // remain in this order after the call.
  sort_psects(cp, 1);
  uint64_t highest = 0;
  int seen = 0;
  for (const PsectEntry *e = cp->psects; e != nullptr; e = e->next) {
    DB_ASSERT(e->unit < rows);
    if (e->unit >= rows || e->size == 0) continue;
    uint64_t start = e->link_addr, end = (uint64_t)e->link_addr + e->size;
    // With 40h bytes at 100h and 40h at 120h, the second entry starts counting at 140h and adds
    // 20h, for a total of 60h. Shared addresses go to the unit of the earlier entry.
    if (seen && highest > start) start = highest;
    if (end > start) acc[e->unit] += end - start;
    if (!seen || end > highest) highest = end;
    seen = 1;
  }
  uint64_t sum = 0;
  for (uint32_t i = 0; i < rows; i++) sum += acc[i];
  free(acc);
  return sum;
}

// Here the entry's name must be a prefix of the given name, the reverse of psect_stem_description:
// "text12" finds the entry "text". The first match in the chain wins, and 0 is returned if there
// is none.
uint32_t find_psect_unit(const MemoryClass *cp, const char *name) {
  if (cp == nullptr || name == nullptr) return 0;
  for (const PsectEntry *e = cp->psects; e != nullptr; e = e->next)
    if (strncmp(name, e->name, strlen(e->name)) == 0) return e->unit;
  return 0;
}

/* ==== Text forms ==== */

static uint32_t digitValue(int c) {
  ZASSERT(isxdigit(c));
  return isdigit(c) ? (uint32_t)(c - '0') : (uint32_t)(tolower(c) - 'a' + 10);
}

// Returns 0 on success and 1 on failure, in which case neither *pos nor *value is changed. All hex
// digits are gathered first and the suffix then decides the radix: "10h" and "0x10" are 16, "17o"
// is 15 and plain "10" is ten. "1F" without prefix or suffix is rejected.
int getnum(const char **pos, uint32_t *value) {
  const char *p = *pos;
  int prefixed = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (prefixed) p += 2;
  if (!isxdigit((unsigned char)*p)) return 1;
  const char *digits = p;
  while (isxdigit((unsigned char)*p)) p++;
  const char *end = p;
  uint32_t radix;
  if (*p == 'H' || *p == 'h') {
    radix = 16;
    p++;
  } else if (*p == 'O' || *p == 'o' || *p == 'Q' || *p == 'q') {
    radix = 8;
    p++;
  } else if (prefixed) {
    radix = 16;
  } else {
    radix = 10;
    // D is itself a hex digit, so a decimal suffix was already swallowed by the digit run and is
    // taken off again here. After an 0x prefix it stays a digit: "0x10D" is 269.
    if (end[-1] == 'D' || end[-1] == 'd') end--;
  }
  // A lone "D" leaves no digits once the suffix is removed.
  if (end == digits) return 1;
  uint32_t v = 0;
  for (const char *q = digits; q < end; q++) {
    uint32_t d = digitValue((unsigned char)*q);
    // Catches digits too large for the radix, such as 9 in "19o".
    if (d >= radix) return 1;
    v = v * radix + d;
  }
  *value = v;
  *pos = p;
  return 0;
}

// Reads low-high, then optionally "-overrun" and "x" or "*" with a count, further ranges after
// commas and at last "/load". "CODE=0-0FFFhx4/8000h" adds four ranges of 1000h bytes from 0 to
// 3FFFh and sets the load offset to 8000h. Ranges read before an error stay in the class.
void class_parse_ranges(MemoryClass *cp, const char *text) {
  if (cp == nullptr || text == nullptr) return;
  const char *p = strchr(text, '=');
  if (p == nullptr) {
    alert_msg(442);
    return;
  }
  for (;;) {
    p++; /* past "=" or "," */
    if (*p == 0) {
      alert_msg(442);
      return;
    }
    uint32_t lo, hi, overrun = 0, count = 1;
    if (getnum(&p, &lo)) {
      alert_msg(443, text);
      return;
    }
    if (*p != '-') {
      alert_msg(444);
      return;
    }
    p++;
    /* A high address below the low one names no range at all. */
    if (getnum(&p, &hi) || hi < lo) {
      alert_msg(445, text);
      return;
    }
    if (*p == '-') {
      p++;
      if (getnum(&p, &overrun)) {
        alert_msg(446, text);
        return;
      }
    }
    if (*p == 'x' || *p == 'X' || *p == '*') {
      p++;
      // In 64 bits the check below cannot overflow, as the count is at most 10000h. A count of 0
      // is accepted and adds no range; it is exempt from the check because lo + 0 - 1 would wrap
      // for lo 0.
      uint64_t span = (uint64_t)hi - lo + 1;
      /* Every copy must stay inside the 32-bit address space. */
      if (getnum(&p, &count) || count > LIST_REPEAT_MAX || (count != 0 && lo + span * count - 1 > LIST_NO_ADDRESS)) {
        alert_msg(448, text);
        return;
      }
    }
    // For 0-0FFFFFFFFh this wraps to 0, which does no harm: the check above lets no count beyond 1
    // through for such a range.
    uint32_t span = hi - lo + 1;
    // Every comma-separated range starts again from the head, since the ranges may be given in any
    // order; only the copies of one range are known to ascend. They are not joined, so each copy
    // remains a bank of its own.
    DiscreteRange **from = &cp->total;
    for (uint32_t i = 0; i < count; i++) from = rangeInsert(from, lo + i * span, hi + i * span, 0);
    // The class has one overrun value. Every range sets it again, to 0 when it names none, so the
    // last range decides.
    cp->overrun = overrun;
    if (*p != ',') break;
  }
  if (*p == '/') {
    p++;
    uint32_t load;
    if (getnum(&p, &load)) {
      alert_msg(447, text);
      return;
    }
    cp->load_offset = load;
  }
  if (*p != 0) alert_msg(449, p);
}

// The text is a decimal number, one separator character, the space name, ":", a hex delta, "@" and
// then a class specification. "1,ram:0@DATA=0-0FFh" gives space "ram" with number 1 and class
// "DATA" with delta 0. Existing spaces and classes are reused with their old number and delta, and
// only ranges are added. The class is returned even if its ranges were reported as faulty.
MemoryClass *parse_memory_space(const char *text, MemorySpace **mspp) {
  ZASSERT(mspp);
  if (text == nullptr) return nullptr;
  uint32_t number = 0;
  const char *p = text;
  for (; isdigit((unsigned char)*p); p++) number = number * 10 + (uint32_t)(*p - '0');
  /* The separators are found before anything is created, so a broken
  ** specification neither adds a space nor reads past its end. */
  const char *name = *p != 0 ? p + 1 : p;
  const char *colon = strchr(name, ':');
  const char *at = colon != nullptr ? strchr(colon + 1, '@') : nullptr;
  if (*p == 0 || colon == nullptr || at == nullptr) {
    alert_msg(449, text);
    return nullptr;
  }
  const char *className = at + 1;
  const char *eq = strchr(className, '=');
  if (eq == nullptr) {
    alert_msg(442);
    return nullptr;
  }
  uint64_t delta = 0;
  // Reading stops at the first character that is not a hex digit, or at the "@"; an empty field
  // leaves 0.
  for (const char *q = colon + 1; q < at && isxdigit((unsigned char)*q); q++) delta = delta * 16 + digitValue((unsigned char)*q);

  const char *spaceName = stringcache_prefix(name, (uint32_t)(colon - name));
  MemorySpace *ms = nullptr;
  MemorySpace **pp = mspp;
  for (; *pp != nullptr; pp = &(*pp)->next)
    if (strcmp((*pp)->name, spaceName) == 0) break;
  ms = *pp;
  if (ms == nullptr) {
    ms = (MemorySpace *)mem_alloc(sizeof *ms);
    ms->number = number;
    ms->name = spaceName;
    ms->description = spaceName;
    ms->unit = UNIT_BYTE;
    *pp = ms;
  }
  const char *cname = stringcache_prefix(className, (uint32_t)(eq - className));
  MemoryClass *cp = add_class(ms, cname, UNIT_BYTE, 0, 0, delta);
  // Starts at the class name, so that the "=" found there is the one checked above and not one
  // from an earlier field.
  class_parse_ranges(cp, className);
  return cp;
}

/* A growing text buffer for the range printer. */
struct TextBuf {
  char *data;
  // len leaves out the terminating zero, while cap has to leave room for it.
  size_t len, cap;
};

static void textAppendf(TextBuf *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
static void textAppendf(TextBuf *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // A dry run that only measures the text. It uses up the argument list, which is why va_start is
  // called again before the real output.
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (b->len + (size_t)n + 1 > b->cap) {
    size_t cap = b->cap != 0 ? b->cap : 64;
    // Doubles the capacity from 64 until the text and its terminator fit: 60 characters plus 10
    // more need 71, so the buffer becomes 128.
    size_t need = mem_addSize(mem_addSize(b->len, (size_t)n), 1);
    while (need > cap) cap = mem_mulSize(cap, 2);
    char *grown = (char *)mem_alloc(cap);
    if (b->data != nullptr) memcpy(grown, b->data, b->len);
    free(b->data);
    b->data = grown;
    b->cap = cap;
  }
  va_start(ap, fmt);
  vsnprintf(b->data + b->len, b->cap - b->len, fmt, ap);
  va_end(ap);
  // The next append starts on the terminator and overwrites it.
  b->len += (size_t)n;
}

// Prints what is left of the class, total minus used, as interned text the caller must not free;
// it is empty when nothing is free. Free ranges [0,FF], [100,1FF] and [300,37F] (hex) of CODE give
// "CODE=00h-0FFhx2,0300h-037Fh". The leading 0 makes each hex number start with a digit.
const char *format_class_ranges(const MemoryClass *cp, const char *prefix, const char *name) {
  if (cp == nullptr) return stringcache_add("");
  DiscreteRange *f = classFree(cp);
  if (f == nullptr) return stringcache_add("");
  TextBuf b = {nullptr, 0, 0};
  uint32_t load = cp->load_offset;
  textAppendf(&b, "%s%s=0%Xh-", prefix != nullptr ? prefix : "", name != nullptr ? name : "", f->lo);
  for (const DiscreteRange *r = f; r != nullptr;) {
    uint32_t lo = r->lo;
    int repeated = 0;
    const DiscreteRange *next = r->next;
    // Each range is written by itself here, without folding repeats. With overrun 10h, [100,1FF]
    // (hex) becomes "0100h-010Fh-01FFh".
    if (cp->overrun != 0) {
      textAppendf(&b, "0%Xh-0%Xh", lo + cp->overrun - 1, r->hi);
    } else {
      uint64_t size = rangeSize(r);
      int n = 0;
      const DiscreteRange *last = r;
      // Collects following ranges of equal size that touch the previous one. The test against
      // LIST_NO_ADDRESS comes first because hi + 1 would wrap to 0 at the last address.
      while (next != nullptr && last->hi != LIST_NO_ADDRESS && next->lo == last->hi + 1 && rangeSize(next) == size) {
        last = next;
        next = next->next;
        n++;
      }
      if (n > 0) {
        repeated = 1;
        if (load != 0)
          textAppendf(&b, "0%Xh/0%Xhx%d", (uint32_t)(lo + size - 1), lo + load, n + 1);
        else
          textAppendf(&b, "0%Xhx%d", (uint32_t)(lo + size - 1), n + 1);
      } else {
        textAppendf(&b, "0%Xh", r->hi);
      }
    }
    if (load != 0 && !repeated) textAppendf(&b, "/0%Xh", lo + load);
    // `next` is already past a folded run, so this opens the first range not yet printed.
    if (next != nullptr) textAppendf(&b, ",0%Xh-", next->lo);
    r = next;
  }
  free_discrete_ranges(f);
  const char *text = stringcache_add(b.data);
  free(b.data);
  return text;
}

// Writes an assembler symbol pair for each range, numbered from 0. The __H value is one past the
// end: range 256 to 511 with tag "X" gives __LX0 = 256 and __HX0 = 512. It is computed in 64 bits
// so that a range ending at the last address prints 4294967296 and not 0.
void print_class_bounds(const DiscreteRange *list, const char *tag) {
  if (tag == nullptr) tag = "";
  int i = 0;
  for (const DiscreteRange *r = list; r != nullptr; r = r->next, i++) {
    printf("\tGLOBAL\t__L%s%d\n", tag, i);
    printf("__L%s%d\tEQU\t%u\n", tag, i, r->lo);
    printf("\tGLOBAL\t__H%s%d\n", tag, i);
    printf("__H%s%d\tEQU\t%llu\n", tag, i, (unsigned long long)r->hi + 1);
  }
}
