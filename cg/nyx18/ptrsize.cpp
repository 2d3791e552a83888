/*
** ptrsize: pointer sizes and pointer kinds from what each pointer may reach.
**
** pointSize rewrites a pointer's flags from its targets each time it runs;
** the whole-program pass calls it after every round of graph completion,
** so sizes settle together with the graph.  It is called for every pointer
** node of every tree each time the trees are made again, and nearly always
** finds the flags it leaves: so the flags it gives are gathered first and
** the node's set is changed only where it differs.
*/
#include "ptrsize.h"

#include <cstring>

#include "alert.h"
#include "alloc.h"
#include "chip.h"
#include "chipinfo.h"
#include "cmode.h"
#include "code.h"
#include "main.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

// Turns the points-to targets of a pointer into flags, and the flags into a byte size and a kind
// id. pointSize gathers one flag list over all targets through ps_noteTarget, stores it with
// ps_setFlags, and then lets qualifiers, minkvg, Vorn or ps_nativeSize decide the size. pointPtrId
// runs pointSize first because it reads the flags left on the node. ptr_checkRomRam depends on the
// target flags that the same walk leaves on the targets. The pseudo-symbols in gPtrSize are
// compared by address, so they must last as long as the graph that refers to them.
enum { MSG_ADDR0 = 1413, MSG_ROMRAM = 1513 };
// These must equal the bits of the rom and ram qualifier rows in tables.cpp.
enum : uint64_t { Q_ROM = 0x400000, Q_RAM = 0x800000 };

PtrSizeState gPtrSize;

// Dropping the pseudo-symbol pointers makes the next request build new ones, with lengths taken
// from the device then in use.
void ptrsize_reset(void) {
  if (gPtrSize.reported0 != nullptr) vec_destroy(gPtrSize.reported0);
  gPtrSize = PtrSizeState{};
}

/* ---- Settings read here ---- */

static int ps_vorn(void) { return cmode_test(6) != 0; }
static int ps_minkvg(void) { return gCg.minkvg != 0; }
/* The program memory's size from its top address: the device record's
** size field is the other families' and stays 0 for the NYX18 devices. */
static uint64_t ps_romSize(void) { return gCg.chip != nullptr ? (uint64_t)chip_romTop(gCg.chip) + 1 : 0; }
static uint32_t ps_ramSize(void) { return gCg.chip != nullptr ? gCg.chip->c_chip.ramsize : 0; }
// A top address of 0xFFFF gives size 0x10000 and counts as big; 0xFFFE gives 0xFFFF and does not.
// Without a device the size is 0, so not big.
static int ps_bigRom(void) { return ps_romSize() > 0xFFFF; }
static uint32_t ps_max2(uint32_t m) { return m > 2 ? m : 2; }
static uint32_t ps_commonFlag(void) { return ptrflags_bankId(chip_commonBank(gCg.chip)); }
static int ps_commonIsBank0(void) { return ps_commonFlag() == ptrflags_bankId(0); }
/* The "ptr" key or no global optimisation: no one-byte pointers. */
static int ps_noSmall(void) { return gMach.plainPtr || gCg.globopt < 2; }

/* The start-up code's table reads decide the width (activeTblptrWidth);
** under minkvg every byte of the table pointer counts. */
uint32_t tblptrWidthForPredicates(void) { return ps_minkvg() ? 3 : activeTblptrWidth(); }

// Outside the Vorn modes the device decides; inside them the cp= key does, and an unset 0 counts
// as 2.
uint32_t mach_codePtrSize(void) {
  if (!ps_vorn()) return ps_bigRom() ? 3 : 2;
  uint32_t cp = gMach.cpSize != 0 ? gMach.cpSize : 2;
  DB_ASSERT(cp == 2 || cp == 3);
  return cp;
}

// Until the graph is complete, targets may still be unknown, so the default is the widest size, 3.
uint32_t mach_ptrDefaultSize(void) {
  if (ps_vorn() && gPtrSize.vornPtrSize != 0) return gPtrSize.vornPtrSize;
  return gSym.pointGraphCompleted ? 2 : 3;
}

/* ---- Pseudo target symbols ---- */

static Symbol *ps_pseudo(Symbol **slot, const char *name, uint64_t quals, uint32_t length, VarSpace *space) {
  // Name, qualifiers and length matter on the first call only; later calls return the symbol
  // already in the slot.
  if (*slot == nullptr) {
    Symbol *s = symNewAbsArray(name, quals, length, 0);
    s->s_storage = STATVAR;
    s->s_space = space;
    *slot = s;
  }
  return *slot;
}

Symbol *nullTargetSymbol(void) { return ps_pseudo(&gPtrSize.nullSym, "NULL", 0, 0, gSpace.null); }

static Symbol *ps_defaultSymbol(void) {
  // Must be read before ps_pseudo fills the slot, so that the flags are added just once, when the
  // symbol is made.
  int made = gPtrSize.defaultSym == nullptr;
  Symbol *s = ps_pseudo(&gPtrSize.defaultSym, "DEFAULT", 0, 0, gSpace.null);
  if (made) ptr_addFlags(symPointNode(s), PTRF_CODEM, PTRF_ANYBANK, PTRF_ABSCONST, 0);
  return s;
}

// Constant 0 goes to NULL, and a constant with all bits of the pointer's width set goes to
// DEFAULT. For a 2-byte pointer m is (1 << 16) - 1 = 0xFFFF, so both 0xFFFF and -1 match. Other
// values fall to ROM or RAM by the pointee's qualifiers.
Symbol *pointTargetSymbol(Type *pointee, Type *pointer, int64_t value, int constant) {
  if (value == 0 && constant) return nullTargetSymbol();
  if (constant && pointer != nullptr) {
    uint32_t size = typeSize(pointer);
    // Sizes of 4 and up share the 32-bit mask, which also keeps the shift below 64 bits.
    uint64_t m = size >= 4 ? 0xFFFFFFFFull : (1ull << (8 * size)) - 1;
    if ((uint64_t)value == m || value == -1) return ps_defaultSymbol();
  }
  uint64_t q = pointee != nullptr ? typeQuals(pointee) : 0;
  // A const pointee means program memory unless it is also __ram, which wins.
  if ((q & (target.qualConst | Q_ROM)) && !(q & Q_RAM))
    return ps_pseudo(&gPtrSize.romSym, "ROM", target.qualConst, (uint32_t)ps_romSize(), gSpace.code);
  return ps_pseudo(&gPtrSize.ramSym, "RAM", 0, ps_ramSize(), gSpace.data);
}

/* ---- What a pointer reaches ---- */

int ptr_isRamOnly(PointNode *p, int allowFar) {
  if (p == nullptr) return 0;
  if (ptr_hasAnyFlag(p, PTRF_CODEM, PTRF_EEPROM, PTRF_ABSCONST, PTRF_SECCONST, PTRF_FUNC, 0)) return 0;
  if (ptr_hasFlag(p, PTRF_FAR) && !allowFar) return 0;
  // A null target counts as RAM here, so a pointer with nothing but the null flag passes.
  if (ptr_hasAnyFlag(p, PTRF_NULL, PTRF_ANYBANK, PTRF_STACKVAR, PTRF_ACCESS, 0)) return 1;
  return ptr_hasAnyBank(p);
}

/* Program memory only; withFar: the far flag also rules it out. */
static int ps_romOnly(PointNode *p, int withFar) {
  if (p == nullptr) return 0;
  // Unlike in ptr_isRamOnly, the null flag fails this test: a pointer to program memory or null is
  // neither RAM only nor ROM only.
  if (ptr_hasAnyFlag(p, PTRF_NULL, PTRF_ANYBANK, PTRF_STACKVAR, PTRF_ACCESS, 0) || ptr_hasAnyBank(p)) return 0;
  if (withFar && ptr_hasFlag(p, PTRF_FAR)) return 0;
  return ptr_hasAnyFlag(p, PTRF_CODEM, PTRF_ABSCONST, PTRF_SECCONST, PTRF_FUNC, 0);
}
int ptr_isRomOnly(PointNode *p) { return ps_romOnly(p, 1); }

static int ps_isFuncPtrType(Type *t) { return t != nullptr && typeIs(t, T_PTR) && typeIs(typeSub(t), T_FTN); }

/* The innermost type a pointer symbol (through array levels) points at. */
static Type *ps_innermost(Symbol *sym) {
  if (sym == nullptr || sym->s_type == nullptr) return nullptr;
  Type *t = sym->s_type;
  while (typeIs(t, T_ARRAY)) t = typeSub(t);
  if (!typeIs(t, T_PTR)) return nullptr;
  return typeSub(t);
}
/* A pointee of type kind 0: the pointer takes the program-memory size. */
static int ps_kindZero(Symbol *sym) {
  Type *t = typeUnqual(ps_innermost(sym));
  return t != nullptr && t->t_item == 0;
}
// Array levels are not stripped, unlike in ps_innermost: an array of __ram pointers yields 0 here,
// and its targets decide instead.
static uint64_t ps_pointeeQuals(Symbol *sym) {
  if (sym == nullptr || sym->s_type == nullptr || !typeIs(sym->s_type, T_PTR)) return 0;
  return typeQuals(typeSub(sym->s_type));
}

/* The constant model's running maximum, stored back. */
static uint32_t ps_constMax(void) {
  // Totals of 260 and then 240 both return 260, so a later, smaller total cannot bring one-byte
  // constant pointers back.
  uint32_t t = gAlloc.constBytes + gAlloc.absConstBytes + gAlloc.stringBytes;
  if (t > gPsect.constMaxSize) gPsect.constMaxSize = t;
  return gPsect.constMaxSize;
}

/* The flags one run of pointSize gives its node, each once: at most every
** named flag and two bank flags. */
struct PsFlagList {
  // 14 named flags plus the common bank and bank 0 make 16 slots; ps_give drops duplicates, which
  // keeps the list within them.
  uint32_t id[PTRF_RAMTARGET + 2];
  uint32_t n;
};

static int ps_listed(const PsFlagList *w, uint32_t id) {
  for (uint32_t i = 0; i < w->n; i++)
    if (w->id[i] == id) return 1;
  return 0;
}

static void ps_give(PsFlagList *w, uint32_t id) {
  if (ps_listed(w, id)) return;
  DB_ASSERT(w->n < sizeof w->id / sizeof w->id[0]);
  w->id[w->n++] = id;
}

/* The node's flags become those it had, less the ones pointSize works out
** (the common bank, any bank, program memory, far, warned, null), plus the
** listed ones: the set the removal followed by the additions would leave. */
static void ps_setFlags(PointNode *p, const PsFlagList *w) {
  // PTRF_WARNED is never listed by pointSize, so each run clears it.
  const uint32_t redone[] = {ps_commonFlag(), PTRF_ANYBANK, PTRF_CODEM, PTRF_FAR, PTRF_WARNED, PTRF_NULL};
  for (uint32_t id : redone) {
    int want = ps_listed(w, id), has = ptr_hasFlag(p, id);
    if (has && !want) ptr_removeFlag(p, id);
    else if (want && !has) ptr_addFlag(p, id);
  }
  // Flags outside redone, such as PTRF_STACKVAR or PTRF_ABSCONST, are added but not taken away, so
  // they survive from earlier runs.
  for (uint32_t i = 0; i < w->n; i++) {
    uint32_t id = w->id[i];
    int isRedone = 0;
    for (uint32_t r : redone) isRedone |= r == id;
    if (!isRedone) ptr_addFlag(p, id);
  }
}

// Adds one target's share to the list w and marks the target itself as ROM or RAM for
// ps_checkTargets. A function target may also set m, the least size the pointer can take.
static void ps_noteTarget(PointNode *p, PointNode *t, uint32_t *m, PsFlagList *w) {
  Symbol *s = t->p_sym;
  if (s == nullptr) return;
  if (s == gPtrSize.nullSym) {
    ps_give(w, PTRF_NULL);
    return;
  }
  // Has to come before the space test: DEFAULT lies in the null space too and would otherwise
  // count as plain null.
  if (s == gPtrSize.defaultSym) {
    ps_give(w, PTRF_CODEM), ps_give(w, PTRF_ANYBANK), ps_give(w, PTRF_ABSCONST);
    ptr_addTargetFlags(t, PTRF_ROMTARGET, PTRF_RAMTARGET, 0);
    return;
  }
  if (s->s_type != nullptr && typeIs(s->s_type, T_FTN)) {
    if ((data_stack_model & (STACK_HYBRID | STACK_REENTRANT)) ||
        (p->p_sym != nullptr && ptr_typeTest(p->p_sym->s_type))) {
      ps_give(w, PTRF_FUNC);
      *m = romPointerSize(p->p_sym);
    }
    return;
  }
  // Non-static locals of a reentrant function count as stack objects whatever their space says, so
  // this returns before the bank is looked at.
  if (s->s_storage != GLOBVAR && s->s_storage != STATVAR && s->s_owner != nullptr &&
      (s->s_owner->s_track & ST_REENTRANT)) {
    ps_give(w, PTRF_STACKVAR);
    ptr_addTargetFlag(t, PTRF_RAMTARGET);
    return;
  }
  VarSpace *sp = s->s_space;
  uint64_t q = s->s_type != nullptr ? typeQuals(s->s_type) : 0;
  if (sp != nullptr && sp == gSpace.null) {
    ps_give(w, PTRF_NULL);
    ptr_addTargetFlag(t, PTRF_NULL);
  } else if (sp == nullptr || sp->v_space != 0) {
    // A const object in a data space still counts as program memory when its storage class is 0 or
    // above 2.
    if ((q & target.qualConst) && (s->s_storage == 0 || s->s_storage > 2)) {
      ps_give(w, PTRF_CODEM);
      ptr_addTargetFlag(t, PTRF_ROMTARGET);
    } else if (q & Q_FAR) {
      // No ROM or RAM mark is set on a far target; ps_checkTargets tests the far qualifier itself.
      ps_give(w, PTRF_FAR);
    } else {
      // Bank -1 is the common bank and 0 has its own flag; every other value, including the -3
      // used when there is no space, becomes any bank.
      int32_t bank = sp != nullptr ? sp->v_bank : -3;
      if (bank == -1) ps_give(w, ps_commonFlag());
      else if (bank == 0) ps_give(w, ptrflags_bankId(0));
      else ps_give(w, PTRF_ANYBANK);
      ptr_addTargetFlag(t, PTRF_RAMTARGET);
    }
  } else {
    ps_give(w, PTRF_CODEM);
    ptr_addTargetFlag(t, PTRF_ROMTARGET);
    if ((s->s_flags & ABSADDR) || s->s_absbase != nullptr) ps_give(w, PTRF_ABSCONST);
    if (s->s_section != nullptr) ps_give(w, PTRF_SECCONST);
  }
  /* An object at address 0 that nothing defines: reported once. */
  if ((s->s_flags & ABSADDR) && s->s_addr == 0 && sp != gSpace.null && !(s->s_flags & SF_ABSARRAY)) {
    if (gPtrSize.reported0 == nullptr) gPtrSize.reported0 = vec_new();
    // The list holds targets, not pointers, so several pointers to one such object give one
    // message, naming the first pointer met.
    if (vec_indexOf(gPtrSize.reported0, s) == VEC_NOT_FOUND) {
      vec_add(gPtrSize.reported0, s);
      alert_msg(MSG_ADDR0, p->p_sym != nullptr ? p->p_sym->s_basename : s->s_basename);
    }
  }
}

// Expects the node's flags to be up to date. The pure cases come first, and mixtures of RAM, far
// and program memory fall through to the last two returns.
static uint32_t ps_nativeSize(PointNode *p, uint32_t m) {
  uint32_t common = ps_commonFlag();
  int hc = ptr_hasFlag(p, common), ha = ptr_hasFlag(p, PTRF_ANYBANK);
  int hcm = ptr_hasFlag(p, PTRF_CODEM), hf = ptr_hasFlag(p, PTRF_FAR);
  if (hf && !hc && !ha && !hcm) return 3;
  // With m 0, a pointer to common-bank objects takes 1 byte if that bank is bank 0 and small
  // pointers are allowed. A possible null target alone raises it to 2.
  if (hc && !ha && !hcm && !hf) {
    if (ps_noSmall() || ptr_hasAnyFlag(p, PTRF_STACKVAR, PTRF_INSTRINVAR, PTRF_NULL, 0) || !ps_commonIsBank0())
      return ps_max2(m);
    return m != 0 ? m : 1;
  }
  if (ha && !hcm && !hf) return ps_max2(m);
  if (!hc && !ha && !hcm && !hf) {
    Type *in = typeUnqual(ps_innermost(p->p_sym));
    // Arithmetic class 0 is that of the "v" row in tables.cpp. Such a pointer, when null is among
    // several flags, takes the code pointer size.
    if (in != nullptr && in->t_item == T_BASIC && typeArith(in) == 0 && ptr_hasFlag(p, PTRF_NULL) &&
        ptr_hasFlagAndMore(p, PTRF_NULL)) {
      uint32_t r = romPointerSize(p->p_sym);
      return ptr_hasAnyFlag(p, PTRF_STACKVAR, PTRF_INSTRINVAR, 0) ? ps_max2(r) : r;
    }
    uint32_t d = mach_ptrDefaultSize();
    return m > d ? m : d;
  }
  if (hcm && !hc && !ha && !hf && !ps_noSmall()) {
    uint32_t M = ps_constMax();
    // With 253 bytes of constants the pointer can take 1 byte; with 254 it needs 2 or 3, as
    // mediumconstFits answers. pointPtrId tests the same limit, so change both together.
    if (M != 0 && M <= 253 && gPsect.constLowAddr < 0x10000 && !ptr_hasAnyFlag(p, PTRF_ABSCONST, PTRF_SECCONST, 0)) {
      if (ptr_hasAnyFlag(p, PTRF_STACKVAR, PTRF_INSTRINVAR, 0)) return ps_max2(m);
      return m != 0 ? m : 1;
    }
  }
  if (ptr_hasAnyFlag(p, PTRF_ABSCONST, PTRF_SECCONST, PTRF_FAR, 0)) return 3;
  return mediumconstFits() ? ps_max2(m) : 3;
}

uint32_t pointSize(PointNode *p) {
  if (p == nullptr) return mach_ptrDefaultSize();
  /* Nothing below reads the node's flags until they are set. */
  PsFlagList given{};
  Symbol *sym = p->p_sym;
  // m is a lower bound that the later rules raise but do not undercut.
  uint32_t m = ps_kindZero(sym) ? romPointerSize(sym) : 0;
  // A declared function pointer ignores its targets: its size is the code pointer size whatever
  // they are.
  if (sym != nullptr && ps_isFuncPtrType(sym->s_type)) {
    ps_give(&given, PTRF_FUNC);
    ps_setFlags(p, &given);
    return romPointerSize(sym);
  }
  if (p->p_targets != nullptr) {
    Vector *targets = ptrset_vector(p->p_targets);
    for (uint32_t i = 0; i < vec_size(targets); i++) ps_noteTarget(p, (PointNode *)vec_elementAt(targets, i), &m, &given);
    vec_destroy(targets);
  }
  // Must precede the size choice, since the tests below read the flags from the node.
  ps_setFlags(p, &given);
  uint64_t q = ps_pointeeQuals(sym);
  uint32_t size;
  if (q & Q_RAM) size = ps_max2(m);
  else if (q & Q_ROM) size = ps_bigRom() ? 3 : ps_max2(m);
  else if (ps_minkvg()) {
    // No flags, null only or program memory only follow the ROM size; RAM only takes at least 2
    // bytes; a mixture takes 3.
    if (ptr_hasFlag(p, PTRF_FAR)) size = 3;
    else if (ptr_flagCount(p) != 0 && !ptr_hasOnlyFlag(p, PTRF_NULL) && !ps_romOnly(p, 1))
      size = ptr_isRamOnly(p, 0) ? ps_max2(m) : 3;
    else size = ps_bigRom() ? 3 : ps_max2(m);
  } else if (ps_vorn()) {
    if (ptr_hasFlag(p, PTRF_FAR)) size = 3;
    else if (ptr_hasFlag(p, PTRF_CODEM)) size = m > gPtrSize.vornPtrSize ? m : (gPtrSize.vornPtrSize ? gPtrSize.vornPtrSize : 2);
    else size = ps_max2(m);
  } else {
    size = ps_nativeSize(p, m);
  }
  DB_ASSERT(size != 0);
  return size;
}

// The plain size d doubles as the kind id when no PK_ value applies; those start at 25, so they
// cannot clash with sizes 1 to 3.
uint32_t pointPtrId(PointNode *p) {
  uint32_t s = pointSize(p), d = s, w = tblptrWidthForPredicates();
  if (p == nullptr) return d;
  Symbol *sym = p->p_sym;
  if ((sym != nullptr && ps_isFuncPtrType(sym->s_type)) || ptr_hasFlag(p, PTRF_FUNC)) return s == 2 ? PK_FUNC16 : PK_FUNC24;
  if (ps_kindZero(sym)) return d;
  uint64_t q = ps_pointeeQuals(sym);
  if (q & Q_RAM) return PK_RAM;
  if (q & Q_ROM) return ps_romSize() < 0x10000 ? PK_ROM16 : PK_ROM24;
  if (ps_minkvg()) {
    if (ptr_flagCount(p) == 0 || ptr_hasOnlyFlag(p, PTRF_NULL)) return d;
    // Far is let through here, unlike in pointSize, and then selects the 24-bit kind.
    if (ps_romOnly(p, 0)) return ptr_hasFlag(p, PTRF_FAR) || ps_romSize() >= 0x10000 ? PK_ROM24 : PK_ROM16;
    if (ptr_hasAnyFlag(p, PTRF_CODEM, PTRF_EEPROM, PTRF_ABSCONST, PTRF_SECCONST, PTRF_FUNC, PTRF_FAR, 0)) return PK_MIXED24;
    if (ptr_hasAnyFlag(p, PTRF_NULL, PTRF_ANYBANK, PTRF_STACKVAR, PTRF_ACCESS, 0)) return PK_RAM;
    return ptr_hasAnyBank(p) ? PK_RAM : PK_MIXED24;
  }
  uint32_t common = ps_commonFlag();
  int hc = ptr_hasFlag(p, common), ha = ptr_hasFlag(p, PTRF_ANYBANK), hst = ptr_hasFlag(p, PTRF_STACKVAR);
  int hcm = ptr_hasFlag(p, PTRF_CODEM), hf = ptr_hasFlag(p, PTRF_FAR);
  int ram = hc || ha || hst;
  if (hc && !ha && !hst && !hcm && !hf)
    return ps_noSmall() || ptr_hasFlag(p, PTRF_NULL) || !ps_commonIsBank0() ? PK_RAM : PK_ACCESS;
  if (ram && !hcm && !hf) return PK_RAM;
  if (hf && !ram && !hcm) return PK_ROM24;
  if (!ram && !hcm && !hf) return d;
  if (hcm && !ram && !hf) {
    if (ptr_hasAnyFlag(p, PTRF_ABSCONST, PTRF_SECCONST, 0)) return PK_ROM24;
    uint32_t M = ps_constMax();
    if (M != 0 && M < 254 && gPsect.constLowAddr < 0x10000)
      return gCg.globopt > 1 && !gMach.plainPtr ? PK_SMALLCONST : (w == 2 ? PK_ROM16 : PK_ROM16W3);
    if (!mediumconstFits()) return PK_ROM24;
    return w == 2 ? PK_ROM16 : PK_ROM16W3;
  }
  // Only mixtures get this far. Program memory plus any bank at size 2 gives PK_MIXED16, or
  // PK_MIXED16W3 when the table pointer is 3 wide.
  if (s == 2) return w == 3 ? PK_MIXED16W3 : PK_MIXED16;
  if (s == 3) return PK_MIXED24;
  return d;
}

/* ---- The __ram and __rom qualifiers ---- */

static const char *ps_cName(const Symbol *s) { return s->s_realname != nullptr ? s->s_realname : s->s_basename; }

static void ps_checkTargets(PointNode *p, uint32_t wrongKind, const char *qual) {
  if (p->p_targets == nullptr) return;
  Vector *targets = ptrset_vector(p->p_targets);
  for (uint32_t i = 0; i < vec_size(targets); i++) {
    PointNode *t = (PointNode *)vec_elementAt(targets, i);
    Symbol *s = t->p_sym;
    if (s == nullptr) continue;
    int far = s->s_type != nullptr && (typeQuals(s->s_type) & Q_FAR);
    if (far || ptr_hasTargetFlag(t, wrongKind)) symMessage(MSG_ROMRAM, p->p_sym, ps_cName(s), ps_cName(p->p_sym), qual);
  }
  vec_destroy(targets);
}

// Relies on pointSize having run, as it sets both the node's flags and the marks on the targets. A
// __rom pointer that may be null fails ps_romOnly, yet the NULL target bears no RAM mark and so
// gives no message.
void ptr_checkRomRam(PointNode *p) {
  if (p == nullptr || !gSym.pointGraphCompleted || ps_vorn()) return;
  Symbol *sym = p->p_sym;
  if (sym == nullptr || sym->s_type == nullptr || !typeIs(sym->s_type, T_PTR)) return;
  uint64_t q = typeQuals(typeSub(sym->s_type));
  if ((q & Q_RAM) && !ptr_isRamOnly(p, 0)) ps_checkTargets(p, PTRF_ROMTARGET, "__ram");
  if ((q & Q_ROM) && !ps_romOnly(p, 1)) ps_checkTargets(p, PTRF_RAMTARGET, "__rom");
}

/* ---- Tree simplification ---- */

void constTargetToRom(Symbol *symbol, Node *node) {
  if (node->t_point == nullptr || !ptr_hasFlag(node->t_point, PTRF_CODEM)) return;
  symbol->s_type = typeAddQual(symbol->s_type, target.qualConst);
  symbol->s_space = gSpace.code;
}

// Returns 0 only when the node has bank 0 or any bank together with program memory or far. Bank 0
// alone gives 1, as does a missing node.
int ptrNotBank0Ram(Node *node) {
  PointNode *p = node->t_point;
  if (p == nullptr) return 1;
  if (!ptr_hasBankFlag(p, 0) && !ptr_hasFlag(p, PTRF_ANYBANK)) return 1;
  return !ptr_hasFlag(p, PTRF_CODEM) && !ptr_hasFlag(p, PTRF_FAR);
}

int tree_absAddrOk(Node *constant) { return ptrNotBank0Ram(constant); }
void sym_absAddrComplete(Symbol *symbol, Node *constant) { constTargetToRom(symbol, constant); }
