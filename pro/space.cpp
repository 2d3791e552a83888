// Memory spaces: making them, linking each to its parent, the placement
// order and the usage totals.
#include "space.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "dag.h"
#include "decl.h"
#include "hash.h"
#include "lists.h"
#include "main.h"
#include "skiplist.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

// Builds one space per address range of each data class, plus the standard ones, and cuts, links
// and orders them so that placement can try them in turn. spacesInit fills the lists in gSpace.
// varspaceCarveAbsolute then trims the ranges around absolute objects, links each space to its
// parent and builds the graph that varspaceSumUsage walks. The carving comes before the linking
// because parents are found by comparing ranges. Lists, flags and the serial counter all live in
// gSpace.
SpaceState gSpace;

// Drops the pointers without freeing what they point to, and restarts the serial numbers and the
// linked and carved flags.
void space_reset(void) { gSpace = SpaceState{}; }

// Reads the first run of digits in the name: "BANK12X3" gives 12, and a name without digits gives
// -3.
static int32_t bankOfName(const char *name) {
  for (const char *p = name; *p; p++)
    if (*p >= '0' && *p <= '9') {
      int32_t n = 0;
      for (; *p >= '0' && *p <= '9'; p++) n = n * 10 + (*p - '0');
      return n;
    }
  return -3;
}

// Serials start at 1 and rise with each space; the sort orders use them as the last tie-break, so
// a later space goes ahead of an otherwise equal older one.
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

// Returns the first match in the list's current order, which the sorts change; null when there is
// none.
VarSpace *varspaceFind(const char *name) {
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (strcmp(v->v_name, name) == 0) return v;
  }
  return nullptr;
}

// Null flags stay null, which classRangeSpaces uses to tell that the flags are still to be filled
// in.
static PsectDesc *psectNew(const char *name, uint32_t kind, const char *flags, uint32_t number) {
  PsectDesc *d = new PsectDesc{};
  d->pd_name = stringcache_add(name);
  d->pd_kind = kind;
  d->pd_flags = flags ? stringcache_add(flags) : nullptr;
  d->pd_number = number;
  return d;
}

// The copy is shallow: apart from the name and flags, fields such as the kind, number and pd_chain
// are taken over as they are.
PsectDesc *psectDescCloneHigh(const PsectDesc *desc) {
  if (desc == nullptr) return nullptr;
  PsectDesc *d = new PsectDesc(*desc);
  d->pd_name = stringcache_printf("%sh", desc->pd_name);
  if (desc->pd_flags) d->pd_flags = stringcache_add(desc->pd_flags);
  return d;
}

// Also called for a space that has not yet been entered in autos or bits.
static void spaceDrop(VarSpace *v) {
  vec_remove(gSpace.all, v);
  vec_remove(gSpace.autos, v);
  vec_remove(gSpace.bits, v);
}

/* A bit space's psect kinds are its byte space's with this added. */
static const uint32_t kBitPsect = 0x1000;

/* The byte space of one range of a data class, and beside plain RAM its
** bit space. */
static void classRangeSpaces(MemorySpace *ms, MemoryClass *cls, uint32_t index, DiscreteRange *r) {
  // The first range bears the plain class name and later ones a suffix: "RAM", then "RAM_1",
  // "RAM_2".
  const char *name = index == 0 ? stringcache_add(cls->name) : stringcache_printf("%s_%u", cls->name, index);
  int32_t num = (int32_t)ms->number;
  VarSpace *v = varspaceMake(name, 8, nullptr, num, 0);
  v->v_low = r->lo;
  // The range includes its upper bound: 0x20 to 0x7F gives 0x60 bytes.
  v->v_size = r->hi + 1 - r->lo;
  v->v_class = cls;
  // Takes the class name, not the range's name, since the suffix of "RAM_1" would otherwise be
  // read as bank 1.
  v->v_bank = bankOfName(cls->name);
  const char *flags = stringcache_printf("class=%s,space=%d,noexec", cls->name, num);
  v->v_cstack = psectNew(stringcache_printf("cstack%s", name), 2, flags, target.spacePsectKind + 0);
  v->v_bss = psectNew(stringcache_printf("bss%s", name), 2, flags, target.spacePsectKind + 1);
  v->v_data = psectNew(stringcache_printf("data%s", name), 2, flags, target.spacePsectKind + 2);
  v->v_idata = psectNew(stringcache_printf("idata%s", name), 2, nullptr, target.spacePsectKind + 3);
  v->v_nv = psectNew(stringcache_printf("nv%s", name), 2, flags, target.spacePsectKind + 4);
  // Descriptors may be null after this call, so each is tested before use from here on.
  if (!setupSpaceClasses(v, cls)) {
    spaceDrop(v);
    return;
  }
  if (v->v_cstack) {
    v->v_flags |= VS_AUTOS;
    vec_add(gSpace.autos, v);
  }
  // These flags contain pd_delta, which psectNew leaves at zero, so they are built only after
  // setupSpaceClasses has run.
  if (v->v_idata && v->v_idata->pd_flags == nullptr)
    v->v_idata->pd_flags = stringcache_printf("class=CODE,space=%d,delta=%u,noexec", 0, v->v_idata->pd_delta);
  if (!spaceClassIsPlainRam(cls)) return;

  const char *bname = stringcache_printf("BIT%s", name);
  // Covers the same byte range as v; low and size stay in bytes although the unit is 1.
  VarSpace *b = varspaceMake(bname, 1, v, num, VS_BIT);
  b->v_low = v->v_low;
  b->v_size = v->v_size;
  b->v_class = cls;
  b->v_quals = v->v_quals;
  b->v_bank = v->v_bank;
  const char *bflags = stringcache_printf("class=%s,bit,space=%d,noexec", cls->name, num);
  b->v_cstack = psectNew(stringcache_printf("bitcstack%s", name), 1, bflags, kBitPsect + target.spacePsectKind + 0);
  b->v_bss = psectNew(stringcache_printf("bitbss%s", name), 1, bflags, kBitPsect + target.spacePsectKind + 1);
  b->v_data = psectNew(stringcache_printf("bitdata%s", name), 1, bflags, kBitPsect + target.spacePsectKind + 2);
  b->v_idata = psectNew(stringcache_printf("bitidata%s", name), 1, stringcache_printf("class=CODE,space=%d,noexec", 0), kBitPsect + target.spacePsectKind + 3);
  b->v_nv = psectNew(stringcache_printf("bitnv%s", name), 1, bflags, kBitPsect + target.spacePsectKind + 4);
  if (!setupSpaceClasses(b, cls)) {
    spaceDrop(b);
    return;
  }
  /* Each bit psect follows the byte psect of the same role. */
  PsectDesc *byteDesc[] = {v->v_cstack, v->v_bss, v->v_data, v->v_idata, v->v_nv};
  PsectDesc *bitDesc[] = {b->v_cstack, b->v_bss, b->v_data, b->v_idata, b->v_nv};
  // Roles are matched by position in the two arrays, so both must keep the same order. A null bit
  // descriptor ends the chain.
  for (int i = 0; i < 5; i++)
    if (byteDesc[i]) byteDesc[i]->pd_chain = bitDesc[i];
  if (b->v_cstack) {
    b->v_flags |= VS_AUTOS;
    vec_add(gSpace.autos, b);
  }
  vec_add(gSpace.bits, b);
}

// The lists must exist before the class ranges are added, and DATA before STACK, which takes it as
// its parent.
void spacesInit(void) {
  sym_init();
  gSpace.all = vec_new();
  gSpace.autos = vec_new();
  gSpace.bits = vec_new();
  gSpace.sections = vec_new();
  gSpace.graph = dag_newUniverse(nullptr);
  gSpace.code = varspaceMake("CODE", 8, nullptr, 0, 0);
  gSpace.data = varspaceMake("DATA", 8, nullptr, 1, 0);
  gSpace.abs = varspaceMake("ABS", 8, nullptr, 1, VS_ABSOK);
  // Space number -1 keeps it out of the parent linking and the cost numbering.
  gSpace.null = varspaceMake("NULL", 8, nullptr, -1, 0);
  gSpace.stack = varspaceMake("STACK", 8, gSpace.data, 1, 0);
  gTypes.alignCap = 0;  /* members are byte aligned: no padding */
  types_init();
  for (MemorySpace *ms = gCg.memSpaces; ms; ms = ms->next)
    for (MemoryClass *cls = ms->classes; cls; cls = cls->next) {
      if (!spaceClassIsData(cls)) continue;
      // Counts the ranges within one class, so each class starts again with an unsuffixed name.
      uint32_t index = 0;
      for (DiscreteRange *r = cls->total; r; r = r->next) classRangeSpaces(ms, cls, index++, r);
    }
  varspaceIndex();
  initSpaceTypes();
  gSym.stringType = gTypes.tConstUchar ? gTypes.tConstUchar : gTypes.tUchar;
}

// The two bit counts are rounded up to bytes separately: 9 global bits and 1 persistent bit take 2
// + 1 = 3 bytes.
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
    // Each space starts at the end and moves forward only past neighbours it must precede, so ties
    // keep their order.
    size_t at = v.size();
    while (at > 0 && before(s, v[at - 1])) at--;
    v.insert(v.begin() + at, s);
  }
  // Writes back into the same vector, so pointers to the list stay valid.
  for (uint32_t i = 0; i < v.size(); i++) vec_setAt(list, v[i], i);
}

// Selects the spaces whose parent is worked out from their ranges. DATA is left out because it is
// the fallback parent.
static bool isCandidate(const VarSpace *v) {
  return v->v_space == 1 && !(v->v_flags & VS_REG) && v != gSpace.data && v != gSpace.stack;
}

// Goes by the name prefix, not by the VS_BIGRAM flag.
static bool isBigram(const VarSpace *v) { return strncmp(v->v_name, "BIGRAM", 6) == 0; }

// Starts at the parent, so a space does not count as its own ancestor.
static int isAncestor(const VarSpace *a, const VarSpace *of) {
  for (const VarSpace *p = of->v_parent; p; p = p->v_parent)
    if (p == a) return 1;
  return 0;
}

// Largest first, which lets varspaceLinkParents stop at the first enclosing space it meets.
static bool bySizeLowSerial(const VarSpace *a, const VarSpace *b) {
  if (a->v_size != b->v_size) return a->v_size > b->v_size;
  if (a->v_low != b->v_low) return a->v_low > b->v_low;
  return a->v_serial > b->v_serial;
}

// Ancestry outranks cost here, whereas placementOrder compares cost first.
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
    // Old links are cleared first, so the ancestor tests below see only parents chosen in this
    // pass, besides the fixed link of STACK.
    if (isCandidate(v)) v->v_parent = nullptr;
  }
  sortSpaces(all, bySizeLowSerial);
  for (uint32_t i = 0; i < vec_size(all); i++) {
    VarSpace *c = (VarSpace *)vec_elementAt(all, i);
    if (!isCandidate(c)) continue;
    for (uint32_t j = 0; j < vec_size(all) && c->v_parent == nullptr; j++) {
      VarSpace *p = (VarSpace *)vec_elementAt(all, j);
      // The unit test lets a bit space lie under a byte space but not the reverse, which matters
      // because the two share one range.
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
  // Costs are numbered without gaps in the new order. Register spaces take no number and get size
  // 0.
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

// A direct call of varspaceLinkParents does not set the flag, so it does not use up this single
// run.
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

// Sorting comes first because the index lists are filled in list order, so each of them is in
// placement order too.
void varspaceIndex(void) {
  sortSpaces(gSpace.all, placementOrder);
  sortSpaces(gSpace.bits, placementOrder);
  // sm_resetFrame creates a function's usage records in the order of autos, and frame_chooseSpace
  // tries them in that order.
  sortSpaces(gSpace.autos, placementOrder);
  if (gSpace.qualIndex) {
    Vector *lists = skiplist_values(gSpace.qualIndex);
    // The index holds the only use of these vectors made here, so they are destroyed before it.
    for (uint32_t i = 0; i < vec_size(lists); i++) vec_destroy((Vector *)vec_elementAt(lists, i));
    vec_destroy(lists);
    skiplist_destroy(gSpace.qualIndex);
  }
  gSpace.qualIndex = skiplist_new(nullptr, nullptr, nullptr);
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    // Spaces without qualifiers are not indexed, which matches the null that varspaceForQuals
    // returns for 0.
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

// Matches the whole value, not a subset: asking for 0x1 does not find a space whose qualifiers are
// 0x3.
Vector *varspaceForQuals(uint32_t quals) {
  if (gSpace.qualIndex == nullptr || quals == 0) return nullptr;
  return (Vector *)skiplist_lookup(gSpace.qualIndex, (const void *)(uintptr_t)quals);
}

/* Children first (the reversed walk of the space graph), so a parent's
** total includes its sub-spaces' own totals. */
void varspaceSumUsage(void) {
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++) {
    VarSpace *top = (VarSpace *)vec_elementAt(gSpace.all, i);
    // Nodes are made by varspaceCarveAbsolute, so a space without one has no graph to walk yet.
    if (top->v_parent != nullptr || vec_size(top->v_subs) == 0 || top->v_node == nullptr) continue;
    Vector *order = dag_walk(top->v_node, -1, 0);
    for (uint32_t k = 0; k < vec_size(order); k++) {
      VarSpace *v = (VarSpace *)dag_nodeData((DagNode *)vec_elementAt(order, k));
      // Cleared before summing, so repeated calls do not add up. With 10 bytes in a parent, 4 in
      // its child and 3 in the grandchild, the child totals 7 and the parent 17.
      v->v_subuse = 0;
      for (uint32_t j = 0; j < vec_size(v->v_subs); j++) v->v_subuse += varspaceUsed((VarSpace *)vec_elementAt(v->v_subs, j));
    }
    vec_destroy(order);
  }
}

/* Takes a space out of every list; the objects placed in it choose again. */
static void spaceRemove(VarSpace *v) {
  spaceDrop(v);
  bankSpacesRemove(v);
  if (gSpace.qualIndex && v->v_quals) {
    Vector *list = (Vector *)skiplist_lookup(gSpace.qualIndex, (const void *)(uintptr_t)v->v_quals);
    if (list) vec_remove(list, v);
  }
  Vector *syms = gSym.table ? hash_values(gSym.table) : vec_new();
  // Absolute objects are added only when the symbol table did not yield them already, so none is
  // handled twice here.
  vec_addAllNotPresent(syms, gSpace.absObjects);
  for (uint32_t i = 0; i < vec_size(syms); i++)
    for (Symbol *s = (Symbol *)vec_elementAt(syms, i); s; s = s->s_shadow)
      if (s->s_space == v) {
        // Cleared first, so the symbol does not still point to the removed space when it is
        // assigned again.
        s->s_space = nullptr;
        symAssignSpace(s);
      }
  vec_destroy(syms);
}

static void renameLow(VarSpace *v) {
  v->v_name = stringcache_printf("%sl", v->v_name);
  PsectDesc *ds[] = {v->v_cstack, v->v_bss, v->v_data, v->v_idata, v->v_nv};
  for (PsectDesc *d : ds)
    if (d) d->pd_name = stringcache_printf("%sl", d->pd_name);
}

/* The part of v above [addr, end) as a space of its own. */
static void splitHigh(VarSpace *v, uint32_t end) {
  // Inherits the flags, VS_AUTOS and VS_BIT among them, which is why the list membership is copied
  // below as well.
  VarSpace *h = varspaceMake(stringcache_printf("%sh", v->v_name), v->v_unit, v->v_parent, v->v_space, v->v_flags | VS_CARVED);
  h->v_bank = v->v_bank;
  h->v_quals = v->v_quals;
  h->v_class = v->v_class;
  h->v_cstack = psectDescCloneHigh(v->v_cstack);
  h->v_bss = psectDescCloneHigh(v->v_bss);
  h->v_data = psectDescCloneHigh(v->v_data);
  h->v_idata = psectDescCloneHigh(v->v_idata);
  h->v_nv = psectDescCloneHigh(v->v_nv);
  h->v_cost = v->v_cost;
  h->v_low = end;
  // Relies on v still having its full size. For v at 0x20 with 0x60 bytes and end 0x44, the high
  // part gets 0x3C bytes.
  h->v_size = v->v_low + v->v_size - end;
  if (vec_indexOf(gSpace.autos, v) < vec_size(gSpace.autos)) vec_add(gSpace.autos, h);
  if (vec_indexOf(gSpace.bits, v) < vec_size(gSpace.bits)) vec_add(gSpace.bits, h);
  bankSpacesAdd(v, h);
}

static void carveOne(Symbol *o) {
  if (typeIs(o->s_type, T_FTN) || !(o->s_flags & ABSADDR)) return;
  // Constant objects of these storage classes go to program memory, so no data space is cut for
  // them.
  if ((typeQuals(o->s_type) & target.qualConst) && o->s_storage >= GLOBVAR) {
    o->s_space = gSpace.code;
    return;
  }
  int bit = typeIsBit(o->s_type);
  // A bit object's address counts bits: 0x103 lies in byte 0x20, and that whole byte is cut out.
  uint64_t addr = bit ? o->s_addr / 8 : o->s_addr;
  uint64_t end = addr + (bit ? 1 : typeSize(o->s_type));
  if (o->s_space == nullptr || !(o->s_space->v_flags & VS_ABSOK)) o->s_space = gSpace.abs;
  // Walks a copy because splitHigh and spaceRemove change the list. A new high part starts at the
  // object's end, so it need not be visited.
  Vector *snap = vec_copy_func(gSpace.all, __FILE__, __LINE__);
  for (uint32_t i = 0; i < vec_size(snap); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(snap, i);
    if (v->v_space != 1 || (v->v_flags & VS_REG) || !sym_spaceAllowed(v, o)) continue;
    uint64_t lo = v->v_low, hi = (uint64_t)v->v_low + v->v_size;
    // Both ranges exclude their end, so an object that merely touches a space does not cut it.
    if (!(addr < hi && end > lo)) continue;
    if (addr > lo) {
      o->s_space = v;
      if (end < hi) {
        // Must come before the renaming and the new size: the high part takes its name from the
        // unsuffixed one ("RAMh", not "RAMlh") and its size from the old extent.
        splitHigh(v, (uint32_t)end);
        renameLow(v);
      }
      v->v_size = (uint32_t)(addr - lo);
      v->v_flags |= VS_CARVED;
      continue;
    }
    if (addr == lo) o->s_space = v;
    // The object covers the start of the space: what lies above it remains, or the space goes when
    // nothing does.
    if (end < hi) {
      v->v_low = (uint32_t)end;
      v->v_size = (uint32_t)(hi - end);
      v->v_flags |= VS_CARVED;
    } else {
      spaceRemove(v);
    }
  }
  vec_destroy(snap);
  // spaceRemove may have cleared the object's own space on the way; ABS takes it if the new
  // assignment found none.
  if (o->s_space == nullptr) o->s_space = gSpace.abs;
}

void varspaceCarveAbsolute(void) {
  if (gSpace.carved) return;
  gSpace.carved = 1;
  for (uint32_t i = 0; gSpace.absObjects && i < vec_size(gSpace.absObjects); i++)
    carveOne((Symbol *)vec_elementAt(gSpace.absObjects, i));
  code_reserveAbsData();
  varspaceLinkParentsOnce();
  // Size 0 means no limit where space_hasRoom and frame_chooseSpace check the parents, so DATA
  // itself does not restrict its sub-spaces.
  gSpace.data->v_size = 0;
  for (uint32_t i = 0; i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    // Nodes are made in a pass of their own, so the arcs below find both ends whatever the list
    // order.
    if (v->v_node == nullptr) v->v_node = dag_newNode(gSpace.graph, v);
  }
  for (uint32_t i = 0; i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (v->v_parent == nullptr) continue;
    vec_addNotPresent(v->v_parent->v_subs, v);
    // Covers a parent that is not in the list of all spaces and so got no node above.
    if (v->v_parent->v_node == nullptr) v->v_parent->v_node = dag_newNode(gSpace.graph, v->v_parent);
    dag_connect(v->v_parent->v_node, v->v_node, 0, 0, 0);
  }
}
