// Global allocation: which memory space takes which object.  The target
// has the last word on whether a space may hold an object; this file
// decides the order in which spaces and objects are tried and keeps the
// usage counts of the spaces.
#include "sym.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "alloc.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"

VarSpace sym_noSpaceMarker;

enum : uint64_t {
  SA_ONCE_REFUSED = 0x80000000ull,
  SA_COVERAGE = 0x800000000ull,
  SA_PLACED = 0x4000000ull,    /* s_track: placed by an earlier pass */
  SA_QUAL_FAR = 0x4,
  SA_QUAL_NEAR = 0x8,
  SA_QUAL_VOLATILE = 0x2,
  SA_NOT_PLACEMENT = 0x7ff3    /* qualifier bits that do not place an object */
};

/* The eeprom bit: the target's eeprom qualifier without the volatile
** it implies (a volatile object is no eeprom one). */
static uint64_t sa_eepromBit(void) { return target.qualEeprom & ~(uint64_t)SA_QUAL_VOLATILE; }

/* The qualifier bits of a type that is a wrapper, else 0. */
static uint64_t sa_wrapperQuals(const Type *t) { return t != nullptr && t->t_item == T_QUAL ? t->t_quals : 0; }

static int sa_isBit(const Symbol *s) { return typeIsBit(typeUnqual(s->s_type)); }

static uint32_t sa_need(const Symbol *s) {
  Type *t = typeUnqual(s->s_type);
  if (t != nullptr && t->t_item == T_FTN) return 0;
  if (sa_isBit(s)) return 1;
  return typeSize(s->s_type);
}

static int sa_onList(const Symbol *s, Vector **list) { return s->s_datalist == list; }

/* Whether v and each of its sized ancestors still hold their used bytes
** plus the object; a bit object also fits in a last byte with free bits. */
static int sa_hasRoom(const VarSpace *v, const Symbol *s) {
  if (sa_isBit(s)) {
    uint32_t bits = sa_onList(s, &gAlloc.nvList) ? v->v_nvbits : v->v_globbits;
    if (bits % 8 != 0) return 1;
  }
  uint32_t need = sa_need(s);
  if ((uint64_t)varspaceUsed(v) + need > v->v_size) return 0;
  for (const VarSpace *p = v->v_parent; p != nullptr; p = p->v_parent)
    if (p->v_size != 0 && (uint64_t)varspaceUsed(p) + need > p->v_size) return 0;
  return 1;
}

int varspaceAccepts(VarSpace *v, Symbol *s) {
  if (v == nullptr || v == SYM_NOSPACE) return 0;
  int bit = sa_isBit(s);
  if (!sym_spaceAllowed(v, s) || !spaceAcceptsObject(v, s)) return 0;
  Type *t = typeUnqual(s->s_type);
  if ((s->s_flags & ABSADDR) && !(t != nullptr && t->t_item == T_FTN) && !(v->v_flags & VS_ABSOK)) return 0;
  if (sa_onList(s, &gAlloc.dataList) && v->v_idata == nullptr) return 0;
  if (bit) {
    if (v->v_unit != 1) return 0;
  } else if (v->v_unit < 8) {
    return 0;
  }
  if (v->v_size == 0) return 0;
  return sa_hasRoom(v, s);
}

static PsectDesc *sa_psect(const char *name, uint32_t kind, const char *flags, uint32_t number) {
  PsectDesc *d = new PsectDesc{};
  d->pd_name = stringcache_add(name);
  d->pd_kind = kind;
  d->pd_flags = stringcache_add(flags);
  d->pd_number = number;
  return d;
}

/* The space of a named section, made with the first object; null when
** the object is of another kind than the section's first (1435). */
static VarSpace *sa_sectionSpace(Symbol *s, int bit) {
  uint32_t kind;
  if (sa_onList(s, &gAlloc.bssList)) kind = 0x1;
  else if (sa_onList(s, &gAlloc.dataList)) kind = 0x20;
  else if (sa_onList(s, &gAlloc.nvList)) kind = 0x40;
  else return nullptr;
  uint64_t q = typeQuals(s->s_type);
  if (q & sa_eepromBit()) kind |= 0x100;
  if (bit) kind |= 0x80;
  if (q & SA_QUAL_FAR) kind |= 0x200;
  /* A section record: its name, its space and its kind word. */
  void **sec = (void **)s->s_section;
  const char *name = (const char *)sec[0];
  if (sec[1] == nullptr) {
    sec[2] = (void *)(uintptr_t)kind;
    VarSpace *v = varspaceMake(name, bit ? 1 : 8, nullptr, 1, VS_SECTION | (bit ? (uint32_t)VS_BIT : 0u));
    vec_remove(gSpace.all, v);
    if (gSpace.sections == nullptr) gSpace.sections = vec_new();
    vec_add(gSpace.sections, v);
    v->v_size = 0x8ffffff;
    v->v_low = 0;
    v->v_quals = 0;
    const char *flags = stringcache_printf("space=%d%s", 1, bit ? ",bit" : "");
    /* The kinds of the device spaces' psects of the same roles. */
    uint32_t pk = bit ? 1u : 2u, base = target.spacePsectKind + (bit ? 0x1000u : 0u);
    if (kind & 0x1) v->v_bss = sa_psect(name, pk, flags, base + 1);
    if (kind & 0x20) {
      v->v_data = sa_psect(name, pk, flags, base + 2);
      v->v_idata = sa_psect(stringcache_printf("i%s", name), pk, "space=0", base + 3);
    }
    if (kind & 0x40) v->v_nv = sa_psect(name, pk, flags, base + 4);
    sec[1] = v;
    codePsectFlags(sec);
    return v;
  }
  uintptr_t had = (uintptr_t)sec[2];
  if (had == kind || had == 0) return (VarSpace *)sec[1];
  alert_msgOnce(1435, s->s_basename, name);
  return nullptr;
}

/* The register spaces of the target, or null when it has none. */
static Vector *sa_regSpaces(void) {
  static Vector *regs;
  if (regs == nullptr) regs = vec_new();
  vec_removeAll(regs);
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (v->v_flags & VS_REG) vec_add(regs, v);
  }
  return vec_size(regs) ? regs : nullptr;
}

static VarSpace *sa_choose(Symbol *s, int report) {
  int bit = sa_isBit(s);
  if (s->s_section != nullptr) {
    VarSpace *v = sa_sectionSpace(s, bit);
    if (v != nullptr) return v;
  }
  Type *t = typeUnqual(s->s_type);
  if (t != nullptr && t->t_item == T_FTN) return nullptr;
  uint64_t wq = sa_wrapperQuals(s->s_type);
  if ((s->s_flags & SF_DECLONLY) && !(s->s_flags & ABSADDR) && !(wq & gSpace.bankQuals)) return nullptr;
  uint32_t mode = gCg.addrqual;
  int global = s->s_storage == GLOBVAR || s->s_storage == STATVAR;
  Vector *list = nullptr;
  if (bit) list = gSpace.bits;
  else if (mode != 1 && (wq & gSpace.bankQuals)) list = varspaceForQuals((uint32_t)(wq & gSpace.bankQuals));
  if (list == nullptr) {
    if (s->s_flags & ABSADDR) list = sa_regSpaces();
    if (list == nullptr) list = global ? bankSpacesAll() : gSpace.autos;
  }
  uint32_t need = sa_need(s);
  for (;;) {
    VarSpace *cur = s->s_space;
    int good = 0;
    /* An object that had to leave a space once keeps the space it has
    ** from then on without the target being asked again, so that it
    ** settles instead of moving between spaces from pass to pass.  It
    ** keeps it only while the space has room for it: otherwise the space
    ** would be filled past its size with no report. */
    if (cur != nullptr && vec_indexOf(list, cur) < vec_size(list)) {
      if ((s->s_flags & SA_ONCE_REFUSED) ? sa_hasRoom(cur, s) : varspaceAccepts(cur, s)) good = 1;
      else s->s_flags |= SA_ONCE_REFUSED;
    }
    for (uint32_t i = 0; i < vec_size(list); i++) {
      VarSpace *v = (VarSpace *)vec_elementAt(list, i);
      if (good) {
        if (v == cur) return cur;
        if (strncmp(cur->v_name, "BIGRAM", 6) != 0 || !(v->v_size < cur->v_size || need > cur->v_size)) continue;
      }
      if (varspaceAccepts(v, s)) return v;
    }
    if (good) return cur;
    if (list == gSpace.all || bit || mode == 4) break;
    Vector *wider = (s->s_storage == AUTOVAR || s->s_storage == PARVAR) ? gSpace.autos : global ? bankSpacesAll() : nullptr;
    if (wider == nullptr || wider == list) break;
    list = wider;
  }
  if ((s->s_flags & ABSADDR) && (s->s_space == nullptr || !(s->s_space->v_flags & VS_ABSOK))) return gSpace.abs;
  if (report) {
    alert_msg(1250, (long)need, need == 1 ? "" : "s", s->s_basename);
    return nullptr;
  }
  return SYM_NOSPACE;
}

VarSpace *varspaceAddSym(Symbol *s, int report) {
  const char *file = gLex.file;
  uint32_t line = gLex.line;
  if (s->s_filename != nullptr) {
    gLex.file = s->s_filename;
    gLex.line = s->s_line;
    lex_bindPosition();
  }
  VarSpace *v = sa_choose(s, report);
  if (s->s_filename != nullptr) {
    gLex.file = file;
    gLex.line = line;
    lex_bindPosition();
  }
  return v;
}

/* Without a data space of the device (no memory classes described) there
** is nothing to place objects in: they are left without a space rather
** than each reported. */
static int sa_haveDataSpaces(void) {
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++)
    if (((VarSpace *)vec_elementAt(gSpace.all, i))->v_class != nullptr) return 1;
  return 0;
}

void symAssignSpace(Symbol *s) {
  if (target.vornSteps && vornPlaceRomObject(s)) return;
  Symbol *owner = s->s_owner;
  while (owner != nullptr && !symIsFunction(owner)) owner = owner->s_owner;
  int global = s->s_storage == GLOBVAR || s->s_storage == STATVAR;
  int isConst = (typeQuals(s->s_type) & target.qualConst) != 0;
  if (owner != nullptr && (owner->s_track & ST_REENTRANT) && !global) {
    s->s_space = gSpace.stack;
    return;
  }
  if (global && isConst) s->s_space = gSpace.code;
  else if (sa_haveDataSpaces()) s->s_space = varspaceAddSym(s, 1);
}

uint64_t allocPlacementWeight(Symbol *s, int sizeOrder) {
  if (s->s_flags & ABSADDR) return 0;
  uint64_t size = typeSize(s->s_type);
  uint64_t w, div;
  if (sizeOrder) {
    w = size ? size : 1;
    div = 1;
  } else {
    w = (uint32_t)(s->s_savedrefs * typeAvgMemberSize(s->s_type));
    div = size ? size : 1;
  }
  uint64_t wq = sa_wrapperQuals(s->s_type);
  uint32_t mode = gCg.addrqual;
  if (mode == 4 || mode == 2) {
    if (wq & ~(uint64_t)SA_NOT_PLACEMENT) {
      if (mode == 4) return 0x3fffffffull + (w < 0x3fffffffull ? w : 0x3fffffffull);
      w *= 3;
    } else if (wq & SA_QUAL_NEAR) {
      if (mode == 4) return 0x3fffffffull + (w < 0x3fffffffull ? w : 0x3fffffffull);
      w *= 3;
    }
  } else if (wq & SA_QUAL_NEAR) {
    w *= 3;
  }
  if (sa_isBit(s)) w = 2 * w + 5;
  if (wq & SA_QUAL_VOLATILE) w *= 2;
  if (!sa_onList(s, &gAlloc.nvList)) w += 5;
  return w * 256 / div;
}

static int sa_compare(const Symbol *a, const Symbol *b, int sizeOrder) {
  int ca = (a->s_flags & SA_COVERAGE) != 0, cb = (b->s_flags & SA_COVERAGE) != 0;
  if (ca != cb) return ca - cb;
  if (!ca) {
    uint64_t wa = allocPlacementWeight((Symbol *)a, sizeOrder), wb = allocPlacementWeight((Symbol *)b, sizeOrder);
    if (wa != wb) return wa > wb ? -1 : 1;
  }
  return a->s_serial < b->s_serial ? -1 : a->s_serial > b->s_serial ? 1 : 0;
}

int allocCompareByWeight(const void *a, const void *b) {
  return sa_compare(*(Symbol *const *)a, *(Symbol *const *)b, 0);
}

int allocCompareBySize(const void *a, const void *b) {
  return sa_compare(*(Symbol *const *)a, *(Symbol *const *)b, 1);
}

static void sa_collect(Vector *out, Vector *list, int qualifiedOnly) {
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    uint64_t wq = sa_wrapperQuals(s->s_type);
    if ((s->s_flags & SF_DECLONLY) && !(s->s_flags & ABSADDR)) {
      if (!(wq & gSpace.bankQuals)) alert_msgOnce(2028, s->s_basename);
      continue;
    }
    if (s->s_flags & ABSADDR) continue;
    if (qualifiedOnly && !(wq & ~(uint64_t)SA_NOT_PLACEMENT)) continue;
    vec_add(out, s);
  }
}

/* The space a user function of the object already offers it. */
static VarSpace *sa_userSpace(Symbol *s) {
  for (uint32_t i = 0; i < vec_size(s->s_users); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(s->s_users, i);
    if (fn->s_parsize != 0 && varspaceAccepts(fn->s_space, s)) return fn->s_space;
    for (uint32_t k = 0; k < vec_size(fn->s_autolist); k++) {
      Symbol *a = (Symbol *)vec_elementAt(fn->s_autolist, k);
      if (!(a->s_track & ST_INMEM)) continue;
      if (varspaceAccepts(a->s_space, s)) return a->s_space;
      break;
    }
  }
  return nullptr;
}

/* The spaces form a tree through v_parent, and a parent's sub-space sum
** is the usage of its children: what v grew by, each ancestor's sum grows
** by too.  Only the trees varspaceSumUsage walks (under a space of the
** list of all spaces) keep sums. */
static void sa_raiseSums(VarSpace *v, uint32_t before) {
  uint32_t grown = varspaceUsed(v) - before;
  if (grown == 0 || v->v_parent == nullptr) return;
  VarSpace *root = v->v_parent;
  while (root->v_parent != nullptr) root = root->v_parent;
  if (root->v_node == nullptr || gSpace.all == nullptr || vec_indexOf(gSpace.all, root) >= vec_size(gSpace.all)) return;
  for (VarSpace *p = v->v_parent; p != nullptr; p = p->v_parent) p->v_subuse += grown;
}

int allocGlobalsPass(Vector *changed, int qualifiedOnly, int report, int (*order)(const void *, const void *)) {
  for (uint32_t i = 0; gSpace.all && i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    v->v_globbytes = v->v_globbits = v->v_nvbits = 0;
  }
  allocPrepare();
  Vector *objs = vec_new();
  sa_collect(objs, gAlloc.nvList, qualifiedOnly);
  sa_collect(objs, gAlloc.bssList, qualifiedOnly);
  sa_collect(objs, gAlloc.dataList, qualifiedOnly);
  vec_sort(objs, order);
  int ok = 1;
  for (uint32_t i = 0; i < vec_size(objs) && ok; i++) {
    Symbol *s = (Symbol *)vec_elementAt(objs, i);
    /* An object the target binds itself (a temporary of its own) takes
    ** no space here. */
    if (!btemp_filter(s)) continue;
    VarSpace *v = qualifiedOnly || (s->s_track & SA_PLACED) ? nullptr : sa_userSpace(s);
    if (v == nullptr) v = varspaceAddSym(s, report);
    if (v == nullptr || v == SYM_NOSPACE) {
      ok = 0;
      break;
    }
    if (v != s->s_space) {
      s->s_space = v;
      if (!(s->s_flags & SF_PROPAGATING)) symPropagateSpace(s);
      if (vec_indexOf(changed, s) >= vec_size(changed)) vec_add(changed, s);
    }
    s->s_track |= SA_PLACED;
    uint32_t before = varspaceUsed(v);
    if (sa_isBit(s)) {
      if (sa_onList(s, &gAlloc.nvList)) v->v_nvbits++;
      else v->v_globbits++;
    } else {
      v->v_globbytes += typeSize(s->s_type);
    }
    /* The first placement brings every sub-space sum up to date; later
    ** ones only add what the space grew by to its ancestors. */
    if (i == 0) varspaceSumUsage();
    else sa_raiseSums(v, before);
  }
  vec_destroy(objs);
  return ok || report;
}

void allocGlobals(Vector *changed, int qualifiedOnly) {
  if (!sa_haveDataSpaces()) return;
  if (!qualifiedOnly) {
    if (!allocGlobalsPass(changed, 0, 0, allocCompareByWeight)) allocGlobalsPass(changed, 0, 1, allocCompareBySize);
    return;
  }
  uint32_t mode = gCg.addrqual;
  auto wanted = [mode]() { return mode == 4 || (mode == 2 && !gWpa.lateAlloc); };
  if (!wanted()) return;
  if (!allocGlobalsPass(changed, 1, 0, allocCompareByWeight) && wanted())
    allocGlobalsPass(changed, 1, 1, allocCompareBySize);
}
