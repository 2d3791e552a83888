/*
** spaces: the NYX12/NYX14 memory-space hooks (see spaces.h).
**
** pro/space makes one space per range of every data and EEPROM class of
** the device and asks setupSpaceClasses to configure it; pro/symalloc
** places objects and asks spaceAcceptsObject and sym_spaceAllowed which
** space may take which object.  The temporaries area (btemp) is cut from
** the top of COMMON, the bank every bank selection reaches.
*/
#include "spaces.h"

#include <cstring>

#include "alert.h"
#include "bitset.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "hash.h"
#include "lex.h"
#include "lists.h"
#include "main.h"
#include "pending.h"
#include "ptrflags.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "treesswitch.h"
#include "types.h"
#include "vector.h"

Nyx1xSpaceState gNyx1xSpace = {.constRow = NYX1X_CONSTROW};

void nyx1x_spacesReset(void) {
  vec_destroy(gNyx1xSpace.eeproms);
  vec_destroy(gNyx1xSpace.bigrams);
  vec_destroy(gNyx1xSpace.banked);
  vec_destroy(gNyx1xSpace.bankedEnh);
  vec_destroy(gNyx1xSpace.linearSpaces);
  vec_destroy(gNyx1xSpace.ramAt);
  bitset_destroy(gNyx1xSpace.btempExclude);
  if (gNyx1xSpace.psectNames != nullptr) hash_destroy(gNyx1xSpace.psectNames);
  gNyx1xSpace = Nyx1xSpaceState{};
  gNyx1xSpace.constRow = NYX1X_CONSTROW;
}

/* Qualifier bits these hooks test (tables.cpp's rows). */
enum : uint64_t { QB_NEAR = 0x8, QB_EEPROM = 0x200000, QB_CONST = 0x400000, QB_ROM = 0x1000000, QB_RAM = 0x2000000 };
/* The bank qualifiers: bank n selects QB_BANK0 << n, for banks 0-3. */
enum : uint32_t { QB_BANK0 = 0x10000 };
/* --addrqual settings (gCg.addrqual). */
enum : uint32_t { AQ_IGNORE = 1, AQ_REQUEST = 2, AQ_REQUIRE = 4, AQ_REJECT = 8 };
/* Order keys of COMMON on a device whose COMMON is too small for
** variables, and the rise of a bank past the common bank on NYX12E. */
enum : int32_t { KEY_LAST = 500, KEY_PASTCOMMON = 300 };

static int sp_baseline(void) { return gCg.chip != nullptr && chip_isBaseline(gCg.chip); }
static int sp_enhanced(void) { return (nyx1x_arch() & NYX1X_ENHANCED) != 0; }
static uint32_t sp_classNumber(const MemoryClass *cls) { return cls->space != nullptr ? cls->space->number : 0; }
static int sp_prefix(const char *name, const char *prefix) { return strncmp(name, prefix, strlen(prefix)) == 0; }
static int sp_isCommon(const VarSpace *v) { return v->v_bank == -1; }

/* An internal check made in every build: a failure ends the run (1503)
** before anything is written. */
#define SP_CHECK(e) ((e) ? (void)0 : alert_fatal(1503, #e, __FILE__, __LINE__))

/* NYX12E devices with banks above the one of the highest common address:
** those banks come after every other space. */
static int sp_banksPastCommon(void) {
  ChipInfo *c = gCg.chip;
  return c != nullptr && chip_isNYX12E(c) && c->c_chip.banks > chip_commonTopBank(c) + 1;
}

/* ---- Classes ---- */

int spaceClassIsData(MemoryClass *cls) {
  uint32_t n = sp_classNumber(cls);
  return (n == 1 || n == 3) && strcmp(cls->name, "RAM") != 0;
}

int spaceClassIsPlainRam(MemoryClass *cls) {
  const char *n = cls->name;
  return sp_classNumber(cls) == 1 && strcmp(n, "RAM") != 0 && !sp_prefix(n, "ABS") && !sp_prefix(n, "BIGRAM");
}

int space_isBigram(VarSpace *a, VarSpace *b) { return strcmp(a->v_name, "BIGRAM") != 0 && strcmp(b->v_name, "BIGRAM") != 0; }

/* ---- Space configuration ---- */

static void sp_excludeRange(uint32_t first, uint32_t last) {
  for (uint32_t r = first; r <= last; r++) bitset_add(&gNyx1xSpace.btempExclude, r);
}

/* The temporaries' size on a baseline device, and the register bytes
** beyond it excluded from allocation. */
static uint32_t sp_baselineBtemp(VarSpace *v) {
  uint32_t size = v->v_size, take;
  if (size >= 8) {
    take = 8;
  } else if (size >= 5) {
    int small = gCg.summary || gCg.addrqual == AQ_REQUEST || gCg.addrqual == AQ_REQUIRE;
    take = small ? 4 : size;
  } else {
    take = size;
    if (size < 4) v->v_cost = KEY_LAST;
  }
  if (sp_banksPastCommon()) v->v_cost = KEY_LAST;
  sp_excludeRange(NYX1X_BTEMP_REG0 + take, NYX1X_BTEMP_REGLAST);
  return take;
}

/* COMMON: first in order, reached from every bank; the temporaries come
** off its top, the profiling bytes directly below them. */
static void sp_common(VarSpace *v) {
  v->v_cost = 0;
  v->v_bank = -1;
  v->v_quals = QB_NEAR;
  /* The bit space of COMMON is made from the byte space already cut. */
  if (v->v_unit != 8) return;
  uint32_t take, below = 0;
  if (sp_baseline()) {
    take = sp_baselineBtemp(v);
  } else if (data_stack_model & (STACK_HYBRID | STACK_REENTRANT)) {
    take = 12;
  } else {
    take = 2;
    bitset_add(&gNyx1xSpace.btempExclude, NYX1X_BTEMP_REG0);
    sp_excludeRange(NYX1X_BTEMP_REG0 + 2, NYX1X_BTEMP_REGLAST);
    if (sp_enhanced()) bitset_add(&gNyx1xSpace.btempExclude, NYX1X_BTEMP_REG0 + 1);
  }
  if (!sp_baseline() && (gCg.runtime & target.runtimeFlp)) below = 4;
  /* A description whose COMMON is smaller than what is taken would put the
  ** temporaries below the range. */
  SP_CHECK(v->v_size >= take + below);
  gNyx1xSpace.btempSize = take;
  gNyx1xSpace.btempAddr = v->v_low + v->v_size - take;
  gNyx1xSpace.hasBtemp = 1;
  if (below) gNyx1xSpace.flpAddr = gNyx1xSpace.btempAddr - below;
  v->v_size -= take + below;
}

/* A bank space: its order key and the qualifier that selects it. */
static void sp_bank(VarSpace *v) {
  int32_t bank = v->v_bank;
  v->v_cost = bank + 1;
  if (!sp_enhanced() && bank == 2) {
    v->v_cost = 5;
    v->v_quals = QB_BANK0 << 2;
  } else if (bank >= 0 && bank <= 3) {
    v->v_quals = QB_BANK0 << bank;
  }
  if (sp_banksPastCommon() && bank > (int32_t)chip_commonTopBank(gCg.chip)) v->v_cost += KEY_PASTCOMMON;
}

static void sp_eeprom(VarSpace *v, MemoryClass *cls) {
  v->v_cstack = nullptr;
  const char *flags = stringcache_printf("class=%s,space=%d,delta=%d,noexec", cls->name, 3, 2);
  PsectDesc *d[] = {v->v_bss, v->v_data, v->v_nv};
  for (PsectDesc *p : d) {
    if (p == nullptr) continue;
    p->pd_number |= NYX1X_PD_CODESPACE;
    p->pd_delta = 2;
    p->pd_flags = flags;
  }
  if (v->v_idata != nullptr) v->v_idata->pd_number |= NYX1X_PD_CODESPACE;
  v->v_quals |= QB_EEPROM;
  if (gNyx1xSpace.eeproms == nullptr) gNyx1xSpace.eeproms = vec_new();
  vec_add(gNyx1xSpace.eeproms, v);
  gNyx1xSpace.hasEeprom = 1;
}

/* Larger first, then the later-created space first. */
static int sp_bigramBefore(const VarSpace *a, const VarSpace *b) {
  if (a->v_size != b->v_size) return a->v_size > b->v_size;
  return a->v_serial > b->v_serial;
}

static void sp_bigram(VarSpace *v, MemoryClass *cls) {
  v->v_flags |= VS_BIGRAM;
  v->v_cstack = nullptr;
  v->v_parent = gSpace.data;
  PsectDesc *d[] = {v->v_bss, v->v_data, v->v_idata, v->v_nv};
  for (PsectDesc *p : d)
    if (p != nullptr) p->pd_number |= NYX1X_PD_BIGRAM;
  if (gNyx1xSpace.bigrams == nullptr) {
    gNyx1xSpace.bigrams = vec_new();
    gNyx1xSpace.bigramClass = cls;
    vec_add(gNyx1xSpace.bigrams, v);
    return;
  }
  uint32_t at = 0;
  while (at < vec_size(gNyx1xSpace.bigrams) && !sp_bigramBefore(v, (VarSpace *)vec_elementAt(gNyx1xSpace.bigrams, at))) at++;
  vec_insert(gNyx1xSpace.bigrams, v, at);
  /* The first large-RAM class takes the later one's range, so the linker
  ** sees one class for all of large RAM. */
  if (v->v_size != 0) add_class_range(gNyx1xSpace.bigramClass, LIST_TOTAL, v->v_low, v->v_low + v->v_size - 1, 0);
}

static void sp_idataFlags(VarSpace *v) {
  PsectDesc *d = v->v_idata;
  if (d == nullptr || (d->pd_number & ~(NYX1X_PD_CODESPACE | NYX1X_PD_BIGRAM)) != NYX1X_PK_IDATA) return;
  d->pd_delta = 2;
  if (sp_baseline()) d->pd_flags = stringcache_printf("class=ENTRY,space=%d,delta=%d", 0, 2);
  else if (d->pd_number & NYX1X_PD_CODESPACE) d->pd_flags = stringcache_printf("class=EEDATA,space=%d,delta=%d,noexec", 3, 2);
  else d->pd_flags = stringcache_printf("class=CODE,space=%d,delta=%d,noexec", 0, 2);
}

int setupSpaceClasses(VarSpace *v, MemoryClass *cls) {
  const char *name = cls->name;
  uint32_t number = sp_classNumber(cls);
  if (number == 3) sp_eeprom(v, cls);
  if (sp_prefix(name, "SFR") || sp_prefix(name, "BITSFR")) {
    v->v_flags |= VS_REG | VS_ABSOK;
    v->v_cstack = nullptr;
    v->v_parent = gSpace.data;
  }
  if (v->v_unit == 1) v->v_cstack = nullptr;
  if (sp_prefix(name, "BIGRAM")) sp_bigram(v, cls);
  if (number == 1) {
    if (sp_prefix(name, "ABS") || strcmp(name, "RAM") == 0) return 0;
    if (strcmp(name, "COMMON") == 0) sp_common(v);
    else sp_bank(v);
  }
  if (v->v_size != 0 && v->v_bank >= -1 && !(v->v_flags & VS_REG)) {
    if (v->v_size > gNyx1xSpace.largestSize) gNyx1xSpace.largestSize = v->v_size;
    if (gNyx1xSpace.topBank == nullptr || v->v_bank > gNyx1xSpace.topBank->v_bank) gNyx1xSpace.topBank = v;
  }
  if (number == 0) v->v_quals = (uint32_t)QB_CONST;
  sp_idataFlags(v);
  return 1;
}

/* ---- Placement ---- */

int sym_spaceAllowed(VarSpace *space, Symbol *symbol) {
  if (space == nullptr || symbol == nullptr) return 0;
  if (!sp_isCommon(space)) return 1;
  uint64_t q = symbol->s_type != nullptr ? typeQuals(symbol->s_type) : 0;
  if (!(q & Q_MINKVG) && !(gCg.minkvg & 2)) return 1;
  int nearCounts = gCg.addrqual != AQ_IGNORE && gCg.addrqual != AQ_REJECT;
  return nearCounts && (q & QB_NEAR) != 0;
}

int spaceAcceptsObject(VarSpace *space, Symbol *symbol) {
  if (!sym_spaceAllowed(space, symbol)) return 0;
  Type *t = symbol->s_type;
  uint64_t q = t != nullptr ? typeQuals(t) : 0;
  if (t != nullptr && typeIs(t, T_FTN) && (q & Q_FAR)) {
    alert_msgOnce(1324, "far");
    symbol->s_type = t = typeRemoveQual(t, Q_FAR);
    q = typeQuals(t);
  }
  if (q & QB_EEPROM) {
    if (symbol->s_storage == AUTOVAR) alert_msgOnce(1406);
    if (typeIsBit(t)) alert_msgOnce(1407);
    return space->v_space == 3 && !sp_baseline();
  }
  if (space->v_space == 3) return 0;
  int big = t != nullptr && typeSize(t) > gNyx1xSpace.largestSize && !(symbol->s_flags & SF_FAKE);
  return big == ((space->v_flags & VS_BIGRAM) != 0);
}

/* ---- The banked-space list ---- */

/* The lists belong to one list of all spaces: a new one is a new run. */
static void sp_bankedFresh(void) {
  if (gNyx1xSpace.bankedRun == gSpace.all) return;
  vec_destroy(gNyx1xSpace.banked);
  vec_destroy(gNyx1xSpace.bankedEnh);
  gNyx1xSpace.banked = gNyx1xSpace.bankedEnh = nullptr;
  gNyx1xSpace.bankedRun = gSpace.all;
}

Vector *bankSpacesAll(void) {
  sp_bankedFresh();
  if (gNyx1xSpace.banked == nullptr) {
    gNyx1xSpace.banked = gSpace.autos != nullptr ? vec_copy(gSpace.autos) : vec_new();
    if (gNyx1xSpace.eeproms != nullptr) vec_addAll(gNyx1xSpace.banked, gNyx1xSpace.eeproms);
  }
  if (!sp_enhanced()) return gNyx1xSpace.banked;
  if (!gNyx1xSpace.linearReserved) {
    if (gNyx1xSpace.bankedEnh == nullptr) {
      gNyx1xSpace.bankedEnh = vec_copy(gNyx1xSpace.banked);
      if (gNyx1xSpace.bigrams != nullptr) vec_addAll(gNyx1xSpace.bankedEnh, gNyx1xSpace.bigrams);
    }
    return gNyx1xSpace.bankedEnh;
  }
  if (gNyx1xSpace.linearSpaces != nullptr) vec_addAllNotPresent(gNyx1xSpace.banked, gNyx1xSpace.linearSpaces);
  return gNyx1xSpace.banked;
}

int bankSpacesAdd(VarSpace *like, VarSpace *space) {
  Vector *v = bankSpacesAll();
  if (vec_indexOf(v, like) >= vec_size(v)) return -1;
  vec_addNotPresent(v, space);
  return 0;
}

/* pro/space may take a space out before any placement asked for the
** list: the list is made first, so the space leaves it for good. */
void bankSpacesRemove(VarSpace *space) { vec_remove(bankSpacesAll(), space); }

/* ---- Pointers ---- */

/* Data pointers are two bytes until the points-to graph is complete; the
** graph then gives each its size, one byte by default. */
uint32_t mach_ptrDefaultSize(void) { return gSym.pointGraphCompleted ? 1 : 2; }

uint32_t nyx1x_ptrBankSize(uint32_t arch) {
  switch (arch) {
  case ARCH_NYX14: case ARCH_NYX14E: case ARCH_NYX14EX: return 128;
  case ARCH_NYX12: case ARCH_NYX12E: case ARCH_NYX12IE: return 32;
  default: return 0;
  }
}

enum { PF_CODEM = 2 };

static Symbol *sp_pseudo(Symbol **slot, const char *name, uint64_t quals, uint32_t length, uint64_t addr, VarSpace *space) {
  if (*slot == nullptr) {
    Symbol *s = symNewAbsArray(name, quals, length, addr);
    s->s_storage = STATVAR;
    s->s_space = space;
    *slot = s;
  }
  return *slot;
}

Symbol *nullTargetSymbol(void) { return sp_pseudo(&gNyx1xSpace.nullSym, "NULL", 0, 0, 0, gSpace.null); }

Symbol *pointTargetSymbol(Type *pointee, Type *pointer, int64_t value, int isConstant) {
  if (isConstant && value == 0) return nullTargetSymbol();
  uint64_t q = pointee != nullptr ? typeQuals(pointee) : 0;
  if ((q & (QB_CONST | QB_ROM)) && !(q & QB_RAM)) {
    int made = gNyx1xSpace.romSym == nullptr;
    uint32_t rom = gCg.chip != nullptr ? chip_romTop(gCg.chip) + 1 : 0;
    Symbol *s = sp_pseudo(&gNyx1xSpace.romSym, "ROM", QB_CONST, rom, 0, gSpace.code);
    if (made) ptr_setFlag(symPointNode(s), PF_CODEM);
    return s;
  }
  uint32_t bankSize = nyx1x_ptrBankSize(nyx1x_arch());
  SP_CHECK(bankSize != 0);
  uint32_t length = bankSize * mach_numBanks();
  uint32_t width = pointer != nullptr ? typeSize(pointer) : 0;
  int byteSubst = width == 1 && length % 256 != 0;
  if (byteSubst) length = bankSize == 128 ? 256 : 64;
  if (isConstant) {
    uint64_t ones = width >= 8 ? ~0ull : width == 0 ? 0 : (1ull << (8 * width)) - 1;
    if (width != 0 && ((uint64_t)value & ones) == ones) {
      int made = gNyx1xSpace.defaultSym == nullptr;
      Symbol *s = sp_pseudo(&gNyx1xSpace.defaultSym, "DEFAULT", 0, 0, 0, gSpace.null);
      if (made) {
        ptr_addAllBanks(symPointNode(s));
        ptr_addFlag(symPointNode(s), PF_CODEM);
      }
      return s;
    }
    if (gNyx1xSpace.ramAt == nullptr) gNyx1xSpace.ramAt = vec_new();
    for (uint32_t i = 0; i < vec_size(gNyx1xSpace.ramAt); i++) {
      Symbol *s = (Symbol *)vec_elementAt(gNyx1xSpace.ramAt, i);
      if (s->s_addr == (uint64_t)value && typeSize(s->s_type) == length) return s;
    }
    Symbol *s = nullptr;
    sp_pseudo(&s, "RAM", 0, length, (uint64_t)value, gSpace.data);
    vec_add(gNyx1xSpace.ramAt, s);
    return s;
  }
  return sp_pseudo(byteSubst ? &gNyx1xSpace.ramByteSym : &gNyx1xSpace.ramSym, "RAM", 0, length, 0, gSpace.data);
}

/* ---- Types, switch strategies and runtime names ---- */

/* Until their code exists no strategy applies. */
static int sp_switchNotYet(SwitchDesc *d) { return (void)d, 0; }
static void sp_switchNone(SwitchDesc *d) { (void)d; }

/* STRATEGY(name, sizes, requests satisfied, fixed, table, listed, inline-safe) */
#define NYX1X_SWITCH_ROWS                         \
  STRATEGY(simple_byte, 1, 0x2, 0, 0, 1, 1)       \
  STRATEGY(direct_byte, 1, 0x8, 1, 0, 1, 0)       \
  STRATEGY(search_byte, 1, 0x4, 0, 0, 1, 1)       \
  STRATEGY(jumptable, 1, 0x80, 1, 1, 1, 0)        \
  STRATEGY(rangetable, 1, 0x100, 1, 1, 0, 0)      \
  STRATEGY(spacedrange, 1, 0x200, 1, 1, 0, 0)     \
  STRATEGY(locatedrange, 1, 0x400, 1, 1, 0, 0)

static const SwitchStrategy kStrategies[] = {
#define STRATEGY(name, sizes, types, fixed, last, listed, inl) \
  {#name, sizes, types, fixed, last, sp_switchNotYet, sp_switchNone, listed, inl},
    NYX1X_SWITCH_ROWS
#undef STRATEGY
};

void target_registerSwitchStrategies(void) {
  for (const SwitchStrategy &s : kStrategies) switch_register(&s);
}

/* The runtime routines the code calls from templates, which the library
** scan does not read (runtime.def): the 3-byte float ones when float is 3
** bytes, the 4-byte double ones when double is 4 bytes, and the others. */
struct SpRuntime {
  const char *name;
  uint32_t group;
};
static const SpRuntime kRuntimeNames[] = {
#define RUNTIME(name, group) {#name, group},
#include "runtime.def"
#undef RUNTIME
};

static void sp_runtimeNames(uint32_t group) {
  for (const SpRuntime &r : kRuntimeNames)
    if (r.group == group) asmRefNameAdd(r.name);
}

/* -M bits of the 32-bit floating-point libraries. */
enum : uint32_t { MODE_IEEE_DBL = 0x20, MODE_IEEE_FLT = 0x40 };

void initSpaceTypes(void) {
  gTypes.tConstUchar = typeNewQual(gTypes.tUchar, target.qualConst);
  target_registerSwitchStrategies();
  uint32_t ieee = gCg.mode & (MODE_IEEE_DBL | MODE_IEEE_FLT);
  if (ieee) {
    if (gTypes.tD != nullptr) gTypes.tD->t_size = 4;
    if ((ieee & MODE_IEEE_FLT) && gTypes.tF != nullptr) gTypes.tF->t_size = 4;
    if (!gCg.summary && !gCg.c90) alert_msgOnceNoLine(1492);
  }
  if (gTypes.tF != nullptr && gTypes.tF->t_size == 3) sp_runtimeNames(1);
  if (gTypes.tD != nullptr && gTypes.tD->t_size == 4) sp_runtimeNames(2);
  sp_runtimeNames(0);
  if (gSpace.code != nullptr) {
    gSpace.code->v_space = 0;
    gSpace.code->v_quals = (uint32_t)QB_CONST;
    gSpace.code->v_idata = target_stringsPsect();
  }
  gNyx1xSpace.constRow = sp_baseline() ? NYX1X_CONSTROW_BASELINE : sp_enhanced() ? NYX1X_CONSTROW_ENHANCED : NYX1X_CONSTROW;
  if (gNyx1xSpace.psectNames != nullptr) hash_destroy(gNyx1xSpace.psectNames);
  gNyx1xSpace.psectNames = hash_new(127, hash_string, hash_stringCompare);
}
