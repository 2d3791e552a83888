// Allocation preparation: the allocation list onto the four object lists,
// their byte totals and orders.
#include "alloc.h"

#include <cstdlib>

#include "alert.h"
#include "frame.h"
#include "lex.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

// Queues declared objects, then classifies and measures them in one preparation. allocationListAdd
// puts symbols on a waiting list, and allocPrepare drains it through al_sortOne, which picks a
// destination and leaves the move to al_put. The destination lists persist between preparations,
// so totals are recomputed from whole lists rather than added to. The packers stand apart from
// gAlloc: they gather a caller's vector into a single bin.
AllocState gAlloc;

enum : uint64_t { SF_ATFIXED = 0x10000000, ST_ADDRTAKEN = 0x100 };

void alloc_reset(void) { gAlloc = AllocState{}; }

void alloc_begin(void) {
  // allocList stands for all five vectors, which are made together, so repeated calls cost
  // nothing.
  if (gAlloc.allocList != nullptr) return;
  gAlloc.allocList = vec_new();
  gAlloc.constList = vec_new();
  gAlloc.dataList = vec_new();
  gAlloc.bssList = vec_new();
  gAlloc.nvList = vec_new();
}

void allocationListAdd(Symbol *sym) {
  alloc_begin();
  ZASSERT(sym->s_class == VAR && vec_indexOf(gAlloc.allocList, sym) == VEC_NOT_FOUND);
  vec_add(gAlloc.allocList, sym);
}

// s_datalist holds the address of the gAlloc field, not the vector, and keeps a symbol on at most
// one list. An object queued again after gaining an initialiser thus moves from bssList to
// dataList.
static void al_put(Vector **list, Symbol *s) {
  if (s->s_datalist == list) return;
  if (s->s_datalist != nullptr) vec_remove(*s->s_datalist, s);
  vec_add(*list, s);
  s->s_datalist = list;
}

static int al_atFixedAddress(const Symbol *s) { return (s->s_flags & ABSADDR) != 0; }

static void al_sortOne(Symbol *s) {
  Type *t = s->s_type;
  uint64_t q = typeQuals(t);
  int hasInit = s->s_init != nullptr && vec_size(s->s_init) > 0;
  // Constness is tested before the initialiser, so an initialised const object goes to constList
  // and never reaches the dataList branch.
  if (q & target.qualConst) {
    if (q & Q_PERSISTENT) s->s_type = typeRemoveQual(t, Q_PERSISTENT);
    if (!hasInit && !(s->s_flags & (SF_DECLONLY | ABSADDR))) symMessage(746, s, symSourceName(s));
    al_put(&gAlloc.constList, s);
    if (s->s_space == nullptr) s->s_space = gSpace.code;
    return;
  }
  if (hasInit) {
    if (q & Q_PERSISTENT) s->s_type = typeRemoveQual(t, Q_PERSISTENT);
    al_put(&gAlloc.dataList, s);
    return;
  }
  // An object with both ABSADDR and SF_ATFIXED is not fixed here and may join bssList; al_sumSizes
  // still leaves it out of bssBytes, because al_atFixedAddress looks at ABSADDR alone.
  int fixed = (s->s_flags & ABSADDR) && !(s->s_flags & SF_ATFIXED);
  if (!fixed && !(q & Q_PERSISTENT) && !symHasLocal(s, "__noload__")) {
    al_put(&gAlloc.bssList, s);
    Type *p = typeUnqual(t);
    // Arcs are added only while the points-to graph is still open.
    if (!gSym.pointGraphCompleted && p != nullptr && p->t_item == T_PTR) {
      /* A cleared pointer starts out null: it may point at what the null
      ** pointer of its target type designates. */
      Symbol *nul = targetSymbolFor(0, p->t_base, t, 1);
      if (nul != nullptr) pointArcNode(symPointNode(s), symPointNode(nul), 0);
    }
    return;
  }
  al_put(&gAlloc.nvList, s);
}

static int al_cmpStrings(const void *a, const void *b) {
  const StringRec *x = *(StringRec *const *)a, *y = *(StringRec *const *)b;
  if (x->sr_length != y->sr_length) return x->sr_length > y->sr_length ? -1 : 1;
  return x->sr_serial > y->sr_serial ? -1 : x->sr_serial < y->sr_serial;
}

// Plain sum of sizes without alignment padding; fixedCounts nonzero includes objects at absolute
// addresses.
static uint32_t al_sumSizes(Vector *list, int fixedCounts) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    if (!fixedCounts && al_atFixedAddress(s)) continue;
    total += typeSize(s->s_type);
  }
  return total;
}

void allocPrepare(void) {
  alloc_begin();
  // Must run before the waiting list is emptied below.
  absObjectsCollect(gAlloc.allocList);
  varspaceLinkParentsOnce();
  varspaceCarveAbsolute();
  varspaceIndex();
  for (uint32_t i = 0; i < vec_size(gAlloc.allocList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.allocList, i);
    // Functions and symbols of other storage go on no list, and are dropped when the waiting list
    // is cleared.
    if (symIsFunction(s) || (s->s_storage != GLOBVAR && s->s_storage != STATVAR)) continue;
    al_sortOne(s);
  }
  vec_removeAll(gAlloc.allocList);
  gAlloc.stringBytes = 0;
  if (gLex.strings != nullptr) {
    vec_sort(gLex.strings, al_cmpStrings);
    for (uint32_t i = 0; i < vec_size(gLex.strings); i++)
      gAlloc.stringBytes += ((StringRec *)vec_elementAt(gLex.strings, i))->sr_length;
  }
  // Sorted before summing, because the padding counted below depends on the order.
  vec_sort(gAlloc.constList, cmpObjectsBySpace);
  gAlloc.constBytes = gAlloc.absConstBytes = 0;
  for (uint32_t i = 0; i < vec_size(gAlloc.constList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.constList, i);
    uint32_t size = typeSize(s->s_type);
    // Skipped before the alignment step, so such an object adds neither bytes nor padding.
    if ((s->s_flags & SF_DECLONLY) || size == 0) continue;
    if (al_atFixedAddress(s)) {
      gAlloc.absConstBytes += size;
      continue;
    }
    uint32_t align = (uint32_t)typeAlignment(s->s_type);
    // align is a mask, alignment minus one. With 5 bytes so far and a mask of 3, (5 + 3) & ~3
    // gives 8; a 6-byte object then brings the total to 14.
    gAlloc.constBytes = (gAlloc.constBytes + align) & ~align;
    gAlloc.constBytes += size;
  }
  vec_sort(gAlloc.dataList, target_cmpInitData);
  vec_sort(gAlloc.nvList, cmpObjectsBySpace);
  vec_sort(gAlloc.bssList, cmpObjectsBySpace);
  gAlloc.dataBytes = al_sumSizes(gAlloc.dataList, 1);
  gAlloc.nvBytes = al_sumSizes(gAlloc.nvList, 0);
  gAlloc.bssBytes = al_sumSizes(gAlloc.bssList, 0);
}

int cmpObjectsBySpace(const void *pa, const void *pb) {
  const Symbol *a = *(Symbol *const *)pa, *b = *(Symbol *const *)pb;
  // If either symbol lacks a space, the comparison starts at the address-taken test.
  if (a->s_space != nullptr && b->s_space != nullptr) {
    if (a->s_space->v_serial != b->s_space->v_serial) return a->s_space->v_serial < b->s_space->v_serial ? -1 : 1;
    int c = cmpVornSectionSyms(a, b);
    if (c != 0) return c;
  }
  int ta = (a->s_track & ST_ADDRTAKEN) != 0, tb = (b->s_track & ST_ADDRTAKEN) != 0;
  if (ta != tb) return ta ? 1 : -1;
  int32_t la = typeAlignment(a->s_type), lb = typeAlignment(b->s_type);
  if (la != lb) return la > lb ? -1 : 1;
  uint32_t sa = typeSize(a->s_type), sb = typeSize(b->s_type);
  if (sa != sb) return sa > sb ? -1 : 1;
  return a->s_serial > b->s_serial ? -1 : a->s_serial < b->s_serial;
}

static AllocBin *al_bin(void) {
  AllocBin *b = (AllocBin *)calloc(1, sizeof *b);
  if (b == nullptr) alert_fatal(296);
  b->items = vec_new();
  return b;
}

// Larger size plus alignment first: size 6 with mask 3 gives 10 and precedes size 8 with mask 0,
// which gives 9.
static int al_cmpPackOrder(const void *pa, const void *pb) {
  const Symbol *a = *(Symbol *const *)pa, *b = *(Symbol *const *)pb;
  uint32_t ka = typeSize(a->s_type) + (uint32_t)typeAlignment(a->s_type) + 1;
  uint32_t kb = typeSize(b->s_type) + (uint32_t)typeAlignment(b->s_type) + 1;
  if (ka != kb) return ka > kb ? -1 : 1;
  int32_t la = typeAlignment(a->s_type), lb = typeAlignment(b->s_type);
  if (la != lb) return la > lb ? -1 : 1;
  return a->s_serial > b->s_serial ? -1 : a->s_serial < b->s_serial;
}

AllocBin *packSpacesIntoBins(Vector *objects) {
  if (vec_size(objects) == 0) return nullptr;
  // Sorting a copy leaves the caller's vector in its own order.
  Vector *order = vec_copy(objects);
  vec_sort(order, al_cmpPackOrder);
  vec_sort(order, cmpObjectsBySpace);
  AllocBin *bin = al_bin();
  for (uint32_t i = 0; i < vec_size(order); i++) {
    Symbol *s = (Symbol *)vec_elementAt(order, i);
    vec_add(bin->items, s);
    bin->used += typeSize(s->s_type);
  }
  vec_destroy(order);
  return bin;
}

AllocBin *packSymbolsIntoBins(Vector *strings) {
  if (vec_size(strings) == 0) return nullptr;
  AllocBin *bin = al_bin();
  for (uint32_t i = 0; i < vec_size(strings); i++) {
    StringRec *r = (StringRec *)vec_elementAt(strings, i);
    vec_add(bin->items, r);
    bin->used += r->sr_length;
  }
  return bin;
}

// Frees the bin and its vector, not the symbols or strings in it. Null is accepted because the
// packers return it for empty input.
void allocBinFree(AllocBin *bin) {
  if (bin == nullptr) return;
  vec_destroy(bin->items);
  free(bin);
}
