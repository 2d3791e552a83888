/*
** codespace: which memory spaces hold which objects on the NYX18.
**
** The shared allocator of pro/space places every static object; the target
** answers its questions here.  The common (access) bank is bank -1: under
** --minkvg=all, and for minkvg-qualified objects, it is kept for objects
** the user asked to be near, since minkvg code reaches banked objects
** through a forced selection and common ones only through the access bank.
**
** The space set-up hooks run while pro/space makes a space for each range
** of the device's data classes: they give each its bank, order and
** descriptor flags, cut the scratch area btemp from the bottom of COMRAM,
** and note the SFR, BIGRAM and far spaces.
*/
#include <cstring>

#include "alert.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "lists.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "vorn.h"
#include "zeldebug.h"

CodeState gCode;
int gFarDataUsed;

void code_reset(void) {
  vec_destroy(gCode.bankSpaces);
  vec_destroy(gCode.sfrSpaces);
  vec_destroy(gCode.bigramSpaces);
  gCode = CodeState{};
  gFarDataUsed = 0;
}

/* --addrqual=ignore: qualifiers do not decide placement. */
static int cs_addrqualIgnore(void) { return gCg.addrqual == 1; }
static int cs_minkvgAll(void) { return (gCg.minkvg & 2) != 0; }
static int cs_isCommon(const VarSpace *s) { return s->v_bank == -1; }

static void cs_addMissing(Vector *list) {
  if (gSpace.data != nullptr) vec_addNotPresent(list, gSpace.data);
  for (uint32_t i = 0; gSpace.all != nullptr && i < vec_size(gSpace.all); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (s->v_space != 1 || (s->v_flags & VS_REG)) continue;
    if (s->v_bank >= 0 || (s->v_flags & VS_BIGRAM)) vec_addNotPresent(list, s);
  }
  for (uint32_t i = 0; gSpace.sections != nullptr && i < vec_size(gSpace.sections); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(gSpace.sections, i);
    if (s->v_space == 1) vec_addNotPresent(list, s);
  }
  vornGetVarSections(list);
}

Vector *bankSpacesAll(void) {
  if (gCode.bankSpaces == nullptr) gCode.bankSpaces = vec_new();
  cs_addMissing(gCode.bankSpaces);
  return gCode.bankSpaces;
}

static Vector *cs_list(void) {
  if (gCode.bankSpaces == nullptr) bankSpacesAll();
  return gCode.bankSpaces;
}

int bankSpacesAdd(VarSpace *after, VarSpace *space) {
  Vector *v = cs_list();
  uint32_t i = vec_indexOf(v, after);
  if (i >= vec_size(v)) return -1;
  if (vec_indexOf(v, space) < vec_size(v)) return 0;
  vec_insert(v, space, i + 1);
  return 0;
}

void bankSpacesRemove(VarSpace *space) { vec_remove(cs_list(), space); }

/* Nothing is placed at consecutive addresses here. */
void code_reserveAbsData(void) {}

Vector *code_defaultSpace(void) { return gCode.defaultSpace; }

static int cs_bigramName(const VarSpace *s) {
  return s->v_name != nullptr && strncmp(s->v_name, "BIGRAM", 6) == 0;
}

int spaceMayNest(VarSpace *a, VarSpace *b) { return !cs_bigramName(a) && !cs_bigramName(b); }

int sym_spaceAllowed(VarSpace *space, Symbol *symbol) {
  if (space == nullptr || symbol == nullptr) return 0;
  uint64_t q = symbol->s_type != nullptr ? typeQuals(symbol->s_type) : 0;
  if (cs_addrqualIgnore()) {
    if (q & Q_MINKVG) return !cs_isCommon(space);
  } else if (q & Q_NEAR) {
    return cs_isCommon(space) || (q & Q_MINKVG) != 0;
  } else if (q & Q_MINKVG) {
    return !cs_isCommon(space);
  }
  return !cs_minkvgAll() || !cs_isCommon(space);
}

int spaceAcceptsObject(VarSpace *space, Symbol *symbol) {
  if (space == nullptr || symbol == nullptr) return 0;
  Type *t = symbol->s_type;
  uint64_t q = t != nullptr ? typeQuals(t) : 0;
  if (cs_isCommon(space) && ((q & Q_MINKVG) || cs_minkvgAll())) {
    if (!((q & Q_NEAR) && !cs_addrqualIgnore())) return 0;
  }
  if (symbol->s_flags & ABSADDR) {
    uint64_t a = symbol->s_addr;
    if (t != nullptr && typeIsBit(t)) a >>= 3;
    if (a < space->v_low || a >= (uint64_t)space->v_low + space->v_size) return 0;
  } else if (space == gSpace.abs && !(symbol->s_flags & SF_FAKE)) {
    return 0;
  }
  if (t != nullptr && typeIs(t, T_FTN) && (q & Q_FAR)) {
    alert_msgOnce(1324, "far");
    symbol->s_type = typeRemoveQual(t, Q_FAR);
    t = symbol->s_type;
    q = typeQuals(t);
  }
  /* An object of a Vorn section goes only to the space that section's
  ** psect is in. */
  if (code_vornMode()) {
    VornSection *sec = vornSymSection(symbol);
    if (sec != nullptr && sec->sec_varspace != nullptr) return space == sec->sec_varspace;
    /* A section's space holds only its sections' objects: their psects
    ** are named after the object's section. */
    if (vornIsSectionSpace(space) && !(symbol->s_flags & SF_FAKE)) return 0;
  }
  if (space->v_bank == -2 && t != nullptr && typeSize(t) < gCode.largestBank) return 0;
  if (space->v_bank != -4) return (q & Q_FAR) == 0;
  if (!(q & Q_FAR)) return 0;
  gFarDataUsed = 1;
  return 1;
}

int space_notVornNamed(VarSpace *space, Symbol *symbol) {
  (void)symbol;
  return space != nullptr && !(space->v_flags & VS_SECTION) && !vornIsSectionSpace(space);
}

int spaceOrderCompare(const VarSpace *a, const VarSpace *b) {
  if (a->v_size != b->v_size) return a->v_size > b->v_size ? -1 : 1;
  if (a->v_serial != b->v_serial) return a->v_serial > b->v_serial ? -1 : 1;
  return 0;
}

/* ---- Space set-up ---- */

enum : uint32_t { KW_CLASSKIND3 = 0x2000, KW_BIGRAM = 0x4000 };
static const char kIdataRom[] = "class=CODE,space=0,delta=1,noexec";

static int cs_prefix(const char *name, const char *prefix) { return strncmp(name, prefix, strlen(prefix)) == 0; }
static uint32_t cs_classKind(const MemoryClass *cls) { return cls->space != nullptr ? cls->space->number : 0; }
static void cs_raiseRam(uint32_t addr) {
  if (addr > gCode.highestRam) gCode.highestRam = addr;
}
static uint32_t cs_last(const VarSpace *v) { return v->v_size != 0 ? v->v_low + v->v_size - 1 : v->v_low; }

/* Appends text to a descriptor's flags. */
static void cs_addFlags(PsectDesc *d, const char *text) {
  if (d == nullptr) return;
  d->pd_flags = stringcache_printf("%s%s", d->pd_flags != nullptr ? d->pd_flags : "", text);
}
/* Data below bank 16 is reached by the short access forms: ",lowdata". */
static void cs_lowdata(VarSpace *v) {
  PsectDesc *d[] = {v->v_bss, v->v_nv, v->v_data, v->v_cstack};
  for (PsectDesc *p : d)
    if (p != nullptr && !(p->pd_number & KW_BIGRAM)) cs_addFlags(p, ",lowdata");
}

uint32_t code_btempSize(void) {
  if (data_stack_model & (STACK_HYBRID | STACK_REENTRANT)) return longlong_enabled() ? 32 : 12;
  /* The compiled model keeps btemp to btemp+7; the compiler's interrupt
  ** flags, when needed, are its first byte. */
  return 8;
}

/* COMRAM: the common bank, first in order; the scratch area comes off its
** bottom, then the two profiling bytes. */
static void cs_commonRam(VarSpace *v) {
  v->v_bank = -1;
  v->v_cost = 0;
  v->v_quals = Q_NEAR;
  uint32_t size = code_btempSize();
  DB_ASSERT(v->v_size >= size);
  if (v->v_size < size) size = v->v_size;
  gCode.btemp = v->v_low;
  gCode.btempSize = size;
  v->v_low += size;
  v->v_size -= size;
  if ((gCg.runtime & target.runtimeFlp) && v->v_size >= 2) {
    gCode.dcDelayAddr = v->v_low;
    gCode.flpWregAddr = v->v_low + 1;
    v->v_low += 2;
    v->v_size -= 2;
  }
  cs_lowdata(v);
}

int setupSpaceClasses(VarSpace *v, MemoryClass *cls) {
  const char *name = cls->name;
  uint32_t kind = cs_classKind(cls);
  int sfr = 0, vornSection = 0;
  if (kind == 3) {
    PsectDesc *d[] = {v->v_bss, v->v_data, v->v_idata, v->v_nv};
    for (PsectDesc *p : d)
      if (p != nullptr) p->pd_number |= KW_CLASSKIND3;
    v->v_cstack = nullptr;
  }
  if (cs_prefix(name, "SFR") || cs_prefix(name, "BITSFR")) {
    sfr = 1;
    v->v_flags |= VS_REG;
    v->v_cstack = nullptr;
    v->v_parent = gSpace.data;
    if (gCode.sfrSpaces == nullptr) gCode.sfrSpaces = vec_new();
    vec_add(gCode.sfrSpaces, v);
  } else if (cs_prefix(name, "BIGRAM")) {
    cs_raiseRam(cs_last(v));
    v->v_flags |= VS_BIGRAM;
    v->v_cstack = nullptr;
    v->v_bank = -2;
    v->v_parent = gSpace.data;
    PsectDesc *d[] = {v->v_bss, v->v_data, v->v_idata, v->v_nv};
    for (PsectDesc *p : d)
      if (p != nullptr) p->pd_number |= KW_BIGRAM;
    if (gCode.bigramSpaces == nullptr) gCode.bigramSpaces = vec_new();
    VarSpace *first = vec_size(gCode.bigramSpaces) != 0 ? (VarSpace *)vec_elementAt(gCode.bigramSpaces, 0) : nullptr;
    /* A later BIGRAM class lends its range to the first one's class. */
    if (first != nullptr && first->v_class != nullptr && first->v_class != cls && v->v_size != 0)
      add_class_range(first->v_class, LIST_TOTAL, v->v_low, cs_last(v), 0);
    uint32_t at = 0;
    while (at < vec_size(gCode.bigramSpaces) &&
           spaceOrderCompare((VarSpace *)vec_elementAt(gCode.bigramSpaces, at), v) <= 0)
      at++;
    vec_insert(gCode.bigramSpaces, v, at);
  } else if (kind == 1) {
    if (cs_prefix(name, "ABS") || cs_prefix(name, "RAM")) return 0;
    cs_raiseRam(cs_last(v));
    if (strcmp(name, "COMRAM") == 0 && !(v->v_flags & VS_BIT)) {
      cs_commonRam(v);
    } else if (vornSetupSpace(v, cls)) {
      vornSection = 1;
    } else {
      if (v->v_bank < 16) cs_lowdata(v);
      if (v->v_bank >= -1 && v->v_bank <= 15) v->v_cost = v->v_bank + 1;
      else if (v->v_bank >= 16) v->v_cost = v->v_bank + 101;
      else v->v_cost = 200;
    }
  }
  if (v->v_size != 0 && v->v_bank >= 0 && !sfr && !vornSection) {
    if (v->v_size > gCode.largestBank) gCode.largestBank = v->v_size;
    if (gCode.topBankSpace == nullptr || v->v_bank > gCode.topBankSpace->v_bank) gCode.topBankSpace = v;
  }
  if (strcmp(name, "FARRAM") == 0) {
    v->v_bank = -4;
    v->v_cstack = nullptr;
    if (!(v->v_flags & VS_BIT)) gCode.farSpace = v;
    PsectDesc *d[] = {v->v_bss, v->v_nv, v->v_data};
    for (PsectDesc *p : d) cs_addFlags(p, ",reloc=2,delta=1");
  }
  vornSetupRomSpace(v, cls);
  if (v->v_idata != nullptr && psectKind(v->v_idata) == 37) {
    v->v_idata->pd_delta = 1;
    v->v_idata->pd_flags = stringcache_add(kIdataRom);
  }
  return 1;
}

int spaceClassIsData(MemoryClass *cls) {
  const char *name = cls->name;
  if (strcmp(name, "RAM") == 0) return 0;
  uint32_t kind = cs_classKind(cls);
  if (vornSpaceClass(name) || kind == 1 || kind == 3 || strcmp(name, "FARRAM") == 0) return 1;
  if (strcmp(name, "CONST") == 0 || strcmp(name, "SMALLCONST") == 0 || strcmp(name, "MEDIUMCONST") == 0)
    psect_noteConstClass(class_free_bottom(cls));
  return 0;
}

int spaceClassIsPlainRam(MemoryClass *cls) {
  const char *name = cls->name;
  return cs_classKind(cls) == 1 && !cs_prefix(name, "ABS") && !cs_prefix(name, "BIGRAM") && strcmp(name, "RAM") != 0 &&
         !vornSpaceClass(name);
}

/* Program-space initial values (0x20 without 0x200) live in the code
** space; a far section (0x200) makes its space the far one. */
void sectionSpaceFlags(VarSpace *v, uint32_t placement) {
  if (v == nullptr) return;
  if ((placement & 0x20) && !(placement & 0x200) && v->v_idata != nullptr) {
    v->v_idata->pd_delta = 1;
    v->v_idata->pd_flags = stringcache_add(kIdataRom);
  }
  if (!(placement & 0x200)) return;
  v->v_bank = -4;
  gFarDataUsed = 1;
  PsectDesc *d = (placement & 0x20) ? v->v_data : (placement & 0x40) ? v->v_nv : (placement & 0x1) ? v->v_bss : nullptr;
  cs_addFlags(d, ",reloc=2,delta=1,noexec");
}

/* A section record: {name, its space, its placement bits}. */
void codePsectFlags(void *section) {
  void **sec = (void **)section;
  if (sec != nullptr) sectionSpaceFlags((VarSpace *)sec[1], (uint32_t)(uintptr_t)sec[2]);
}
