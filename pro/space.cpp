// Memory spaces: making them, linking each to its parent, the placement
// order and the usage totals.
#include "space.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "skiplist.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

SpaceState gSpace;

void space_reset(void) { gSpace = SpaceState{}; }

static int32_t bankOfName(const char *name) {
  for (const char *p = name; *p; p++)
    if (*p >= '0' && *p <= '9') {
      int32_t n = 0;
      for (; *p >= '0' && *p <= '9'; p++) n = n * 10 + (*p - '0');
      return n;
    }
  return -3;
}

VarSpace *varspaceMake(const char *name, uint32_t unit, VarSpace *parent, int32_t space, uint32_t flags) {
  if (gSpace.all == nullptr) gSpace.all = vec_new();
  VarSpace *v = new VarSpace{};
  v->v_name = stringcache_add(name);
  v->v_bank = -3;
  v->v_unit = unit ? unit : 8;
  v->v_parent = parent;
  v->v_space = space;
  v->v_flags = flags;
  v->v_subs = vec_new();
  v->v_list1 = vec_new();
  v->v_list2 = vec_new();
  v->v_serial = ++gSpace.serial;
  vec_add(gSpace.all, v);
  return v;
}

VarSpace *varspaceNew(const char *name) { return varspaceMake(name, 8, nullptr, 1, 0); }

VarSpace *varspaceFind(const char *name) {
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (strcmp(v->v_name, name) == 0) return v;
  }
  return nullptr;
}

void spacesInit(void) {
  sym_init();
  gSpace.all = vec_new();
  gSpace.autos = vec_new();
  gSpace.bits = vec_new();
  gSpace.sections = vec_new();
  gSpace.code = varspaceMake("CODE", 8, nullptr, 0, 0);
  gSpace.data = varspaceMake("DATA", 8, nullptr, 1, 0);
  gSpace.abs = varspaceMake("ABS", 8, nullptr, 1, VS_ABSOK);
  gSpace.null = varspaceMake("NULL", 8, nullptr, -1, 0);
  gSpace.stack = varspaceMake("STACK", 8, gSpace.data, 1, 0);
  (void)bankOfName;
  types_init();
  varspaceIndex();
  initSpaceTypes();
  gSym.stringType = gTypes.tConstUchar ? gTypes.tConstUchar : gTypes.tUchar;
}

uint32_t varspaceUsed(const VarSpace *v) {
  return v->v_autos + v->v_globbytes + v->v_stackres + v->v_use2 + v->v_subuse +
         (v->v_globbits + 7) / 8 + (v->v_nvbits + 7) / 8;
}

/* A stable insertion sort: the orders put a child before its ancestors,
** which is no strict weak order a library sort may rely on; the lists are
** short. */
static void sortSpaces(Vector *list, bool (*before)(const VarSpace *, const VarSpace *)) {
  if (list == nullptr) return;
  std::vector<VarSpace *> v;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(list, i);
    size_t at = v.size();
    while (at > 0 && before(s, v[at - 1])) at--;
    v.insert(v.begin() + at, s);
  }
  for (uint32_t i = 0; i < v.size(); i++) vec_setAt(list, v[i], i);
}

static bool isCandidate(const VarSpace *v) {
  return v->v_space == 1 && !(v->v_flags & VS_REG) && v != gSpace.data && v != gSpace.stack;
}

static bool isBigram(const VarSpace *v) { return strncmp(v->v_name, "BIGRAM", 6) == 0; }

static int isAncestor(const VarSpace *a, const VarSpace *of) {
  for (const VarSpace *p = of->v_parent; p; p = p->v_parent)
    if (p == a) return 1;
  return 0;
}

static bool bySizeLowSerial(const VarSpace *a, const VarSpace *b) {
  if (a->v_size != b->v_size) return a->v_size > b->v_size;
  if (a->v_low != b->v_low) return a->v_low > b->v_low;
  return a->v_serial > b->v_serial;
}

static bool byChildCostLowSerial(const VarSpace *a, const VarSpace *b) {
  if (isAncestor(b, a)) return true;
  if (isAncestor(a, b)) return false;
  if (a->v_cost != b->v_cost) return a->v_cost < b->v_cost;
  if (a->v_low != b->v_low) return a->v_low > b->v_low;
  return a->v_serial > b->v_serial;
}

void varspaceLinkParents(void) {
  Vector *all = gSpace.all;
  for (uint32_t i = 0; i < vec_size(all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(all, i);
    if (isCandidate(v)) v->v_parent = nullptr;
  }
  sortSpaces(all, bySizeLowSerial);
  for (uint32_t i = 0; i < vec_size(all); i++) {
    VarSpace *c = (VarSpace *)vec_elementAt(all, i);
    if (!isCandidate(c)) continue;
    for (uint32_t j = 0; j < vec_size(all) && c->v_parent == nullptr; j++) {
      VarSpace *p = (VarSpace *)vec_elementAt(all, j);
      if (p == c || !isCandidate(p) || p->v_space != c->v_space || p->v_unit < c->v_unit) continue;
      if (isBigram(p) || isBigram(c)) continue;
      /* Bounds in 64 bits: a range may end at the top of the address space. */
      uint64_t cEnd = (uint64_t)c->v_low + c->v_size, pEnd = (uint64_t)p->v_low + p->v_size;
      /* A space of the same range as its candidate parent is taken only
      ** when that one has no parent yet in this pass, so two equal spaces
      ** never become each other's parent. */
      if (p->v_low <= c->v_low && cEnd <= pEnd && !isAncestor(c, p) && p->v_parent != c) c->v_parent = p;
    }
    if (c->v_parent == nullptr) c->v_parent = gSpace.data;
  }
  sortSpaces(all, byChildCostLowSerial);
  int32_t cost = 0;
  for (uint32_t i = 0; i < vec_size(all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(all, i);
    if (v->v_space != 1) continue;
    if (v->v_flags & VS_REG)
      v->v_size = 0;
    else
      v->v_cost = cost++;
  }
}

void varspaceLinkParentsOnce(void) {
  if (gSpace.linked) return;
  varspaceLinkParents();
  gSpace.linked = 1;
}

static bool placementOrder(const VarSpace *a, const VarSpace *b) {
  if (a->v_cost != b->v_cost) return a->v_cost < b->v_cost;
  if (isAncestor(b, a)) return true;
  if (isAncestor(a, b)) return false;
  if ((a->v_parent != nullptr) != (b->v_parent != nullptr)) return a->v_parent != nullptr;
  if (a->v_size != b->v_size) return a->v_size > b->v_size;
  return a->v_serial > b->v_serial;
}

void varspaceIndex(void) {
  sortSpaces(gSpace.all, placementOrder);
  sortSpaces(gSpace.bits, placementOrder);
  sortSpaces(gSpace.autos, placementOrder);
  if (gSpace.qualIndex) {
    Vector *lists = skiplist_values(gSpace.qualIndex);
    for (uint32_t i = 0; i < vec_size(lists); i++) vec_destroy((Vector *)vec_elementAt(lists, i));
    vec_destroy(lists);
    skiplist_destroy(gSpace.qualIndex);
  }
  gSpace.qualIndex = skiplist_new(nullptr, nullptr, nullptr);
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (v->v_quals == 0) continue;
    const void *key = (const void *)(uintptr_t)v->v_quals;
    Vector *list = (Vector *)skiplist_lookup(gSpace.qualIndex, key);
    if (list == nullptr) {
      list = vec_new();
      skiplist_insert(gSpace.qualIndex, key, list);
    }
    vec_add(list, v);
    gSpace.bankQuals |= v->v_quals;
  }
}

Vector *varspaceForQuals(uint32_t quals) {
  if (gSpace.qualIndex == nullptr || quals == 0) return nullptr;
  return (Vector *)skiplist_lookup(gSpace.qualIndex, (const void *)(uintptr_t)quals);
}

/* Children first, so a parent's total includes its sub-spaces' own totals. */
static void sumUnder(VarSpace *v, int depth) {
  ZASSERT(depth < 64);
  v->v_subuse = 0;
  for (uint32_t i = 0; i < vec_size(v->v_subs); i++) sumUnder((VarSpace *)vec_elementAt(v->v_subs, i), depth + 1);
  for (uint32_t i = 0; i < vec_size(v->v_subs); i++) v->v_subuse += varspaceUsed((VarSpace *)vec_elementAt(v->v_subs, i));
}

void varspaceSumUsage(void) {
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (v->v_parent == nullptr && vec_size(v->v_subs) > 0) sumUnder(v, 0);
  }
}
