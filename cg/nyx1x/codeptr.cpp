/*
** codeptr: pointer target classes, sizes and kinds (see codeptr.h).
**
** pointer_bank_class rewrites a record's flags from its targets on every
** call; the whole-program pass asks pointSize after every completion
** round, so sizes settle together with the graph.
*/
#include "codeptr.h"

#include "alert.h"
#include "chipinfo.h"
#include "code.h"
#include "coderegs.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "psects.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "space.h"
#include "spaces.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

enum { MSG_EEPROM_MIXED = 1402, MSG_ROMRAM = 1513 };
// These masks are tested against typeQuals words: Q_INTERRUPT on the type of the current function,
// Q_ROM and Q_RAM on the type a pointer is declared to point at.
enum : uint64_t { Q_INTERRUPT = 0x10, Q_ROM = 0x1000000, Q_RAM = 0x2000000 };
/* The structure-tag word mark of structures placed in linear memory. */
enum : uint64_t { TAG_LINEAR = 0x10 };

/* ---- Settings ---- */

static int enhanced(void) { return (nyx1x_arch() & NYX1X_ENHANCED) != 0; }
// With no device loaded the architecture code is 0, so neither this test nor enhanced() holds and
// the code takes the remaining path.
static int baseline(void) { return (nyx1x_arch() & NYX1X_BASELINE) != 0; }
static int complete(void) { return gSym.pointGraphCompleted != 0; }
static uint32_t deviceBanks(void) { return gCg.chip != nullptr ? gCg.chip->c_chip.banks : 0; }
// A result of 0 means that neither the declaration nor a target asked for a size, which comes to
// one byte; a size already asked for is kept.
static uint32_t sized(uint32_t result) { return result != 0 ? result : 1; }

uint32_t funcPtrSize(void) { return enhanced() ? 2 : 1; }
uint32_t mach_codePtrSize(void) { return funcPtrSize(); }

int constDataIsSmall(void) { return nyx1x_smallConstModel(); }

/* ---- Symbols and types ---- */

static int has(PointNode *p, uint32_t id) { return ptr_hasFlag(p, id); }

static int isFuncPtrType(Type *t) { return t != nullptr && typeIs(t, T_PTR) && typeIs(typeSub(t), T_FTN); }
static int isFunction(const Symbol *s) { return s != nullptr && s->s_type != nullptr && typeIs(s->s_type, T_FTN); }

/* A pointer to (arrays of) a type of no kind: the program-memory size. */
static int voidArrayPtr(const Symbol *s) {
  if (s == nullptr || s->s_type == nullptr || !typeIs(s->s_type, T_PTR)) return 0;
  Type *t = typeUnqual(typeSub(s->s_type));
  while (t != nullptr && t->t_item == T_ARRAY) t = typeUnqual(t->t_base);
  return t != nullptr && t->t_item == 0;
}
static uint32_t voidArrayResult(void) { return enhanced() ? 2 : 1; }

/* The qualifiers of what a pointer symbol is declared to point at. */
static uint64_t pointeeQuals(const Symbol *s) {
  if (s == nullptr || s->s_type == nullptr || !typeIs(s->s_type, T_PTR)) return 0;
  return typeQuals(typeSub(s->s_type));
}

static int isMember(const Symbol *s) { return s != nullptr && (s->s_flags & SF_MEMBERSYM) != 0; }
/* The outermost object a member lies in; the symbol itself otherwise. */
static Symbol *outermost(Symbol *s) {
  while (isMember(s) && s->s_owner != nullptr) s = s->s_owner;
  // The climb stops at a member without an owner, so the result can still be a member; a null
  // symbol comes back as null.
  return s;
}
static int fixedAddress(const Symbol *s) { return s != nullptr && (s->s_flags & ABSADDR) != 0; }
static int inSection(const Symbol *s) { return s != nullptr && s->s_section != nullptr; }
static int hasInitList(const Symbol *s) { return s != nullptr && s->s_init != nullptr && vec_size(s->s_init) != 0; }
static int undefinedSym(const Symbol *s) { return s != nullptr && (s->s_flags & SF_DECLONLY) != 0; }

int sym_isMemberOfAbsolute(Symbol *symbol) { return isMember(symbol) && fixedAddress(outermost(symbol)); }

static int linearSpace(VarSpace *v) {
  return v != nullptr && gNyx1xSpace.linearSpaces != nullptr && vec_indexOf(gNyx1xSpace.linearSpaces, v) != VEC_NOT_FOUND;
}

/* The tag of the structure a symbol is (through arrays) or is a member of. */
static Symbol *structTag(const Symbol *s) {
  if (s == nullptr) return nullptr;
  Type *t = typeUnqual(s->s_type);
  while (t != nullptr && t->t_item == T_ARRAY) t = typeUnqual(t->t_base);
  if (t != nullptr && t->t_item == T_STRUCT) return t->t_tag;
  // A member that is itself a structure has already given its own type's tag above; only other
  // members fall back to the tag of the structure that holds them.
  return isMember(s) && s->s_struct != nullptr ? s->s_struct->t_tag : nullptr;
}
static void markTagLinear(const Symbol *s) {
  // The mark sits on the tag, not on the pointer record, so it outlives the clearing of flags in
  // pointer_bank_class and reaches every symbol that structTag leads to the same tag.
  Symbol *tag = structTag(s);
  if (tag != nullptr) tag->s_features |= TAG_LINEAR;
}
static int tagLinear(const Symbol *s) {
  Symbol *tag = structTag(s);
  return tag != nullptr && (tag->s_features & TAG_LINEAR) != 0;
}

/* ---- The flags of one target ---- */

static void addBankOf(PointNode *p, int32_t bank) {
  // A negative bank, or one the device does not have, widens the pointer to all banks. Callers
  // that mean common memory by -1 must test for it before they come here, as bankedTarget does.
  if (bank >= 0 && (uint32_t)bank < deviceBanks()) ptr_addBankFlag(p, (uint32_t)bank);
  else ptr_addAllBanks(p);
}

/* Banked data: an object at a fixed address by its address, others by
** their space's bank. */
static void bankedTarget(PointNode *p, Symbol *u, VarSpace *sp) {
  Symbol *top = outermost(u);
  if (fixedAddress(u) || fixedAddress(top)) {
    // A member without an address of its own is placed at the outermost object's address plus its
    // s_membbase. The bank is the address divided by the bank size: with a size of 128, address
    // 0xA0 (160) falls in bank 1. A bank number the device lacks adds no flag.
    uint64_t addr = fixedAddress(u) ? u->s_addr : top->s_addr + u->s_membbase;
    if ((gCg.mode & NYX1X_MODE_NYX12) && addr > 255) return;
    uint32_t size = nyx1x_ptrBankSize(nyx1x_arch());
    uint64_t bank = size != 0 ? addr / size : 0;
    if (bank < deviceBanks()) ptr_addBankFlag(p, (uint32_t)bank);
    return;
  }
  // For objects without a fixed address, a space bank of -1 stands for common memory. An object in
  // a named section, or a member of one, gets all banks instead of its space's bank.
  int32_t bank = sp->v_bank;
  if (bank == -1) {
    ptr_addFlag(p, NYX1X_PF_COMMON);
  } else if (inSection(u)) {
    ptr_addAllBanks(p);
  } else if (isMember(u)) {
    if (inSection(top)) ptr_addAllBanks(p);
    else addBankOf(p, bank);
  } else {
    // Nothing is added for an object owned by a reentrant function, because noteTarget has already
    // recorded its bank or the stack flag before calling here.
    Symbol *owner = symOwnerFunction(u);
    if (owner == nullptr || !(owner->s_track & ST_REENTRANT)) addBankOf(p, bank);
  }
}

// Adds to p what one target t contributes, and marks t itself as ROM or RAM for the later
// qualifier check. The tests run from special symbols to ordinary spaces and most return at once,
// so their order decides which flags a target gives. *result changes only where a target asks for
// a size.
static void noteTarget(PointNode *p, PointNode *t, uint32_t *result) {
  Symbol *s = p->p_sym, *u = t->p_sym;
  if (u == nullptr) return;
  VarSpace *sp = symGetSpace(u);
  if (linearSpace(sp)) {
    ptr_addFlag(p, NYX1X_PF_LINEAR);
    markTagLinear(u);
  }
  if (u == gNyx1xSpace.nullSym) {
    ptr_addFlag(p, NYX1X_PF_NULL);
    if (voidArrayPtr(s)) *result = voidArrayResult();
    return;
  }
  // The default symbol may lie anywhere, so the pointer gets both program memory and all banks,
  // and the target carries both marks.
  if (u == gNyx1xSpace.defaultSym) {
    ptr_addAllBanks(p);
    ptr_addFlag(p, NYX1X_PF_CODEM);
    ptr_addTargetFlags(t, NYX1X_PF_ROMTARGET, NYX1X_PF_RAMTARGET, 0);
    return;
  }
  if (isFunction(u)) {
    // A function target counts if the pointer's type has kind 0 or the stack model is hybrid or
    // reentrant; otherwise it leaves the pointer's flags and size alone.
    int plainType = s != nullptr && s->s_type != nullptr && typeIs(s->s_type, T_PTR) && typeUnqual(s->s_type)->t_ptrkind == 0;
    if (plainType || (data_stack_model & (STACK_HYBRID | STACK_REENTRANT))) {
      ptr_addFlag(p, NYX1X_PF_FUNC);
      *result = funcPtrSize();
    }
    return;
  }
  if ((u->s_track & ST_VOLATILE) && s != nullptr) s->s_track |= NYX1X_ST_VOLTARGET;
  Symbol *owner = symOwnerFunction(u);
  if (owner != nullptr && (owner->s_track & ST_REENTRANT)) {
    ptr_addTargetFlag(t, NYX1X_PF_RAMTARGET);
    // Globals and statics of a reentrant function still have a bank; its other objects live on the
    // stack. The -3 used without a space is no valid bank, so addBankOf turns it into all banks.
    if (u->s_storage == GLOBVAR || u->s_storage == STATVAR) addBankOf(p, sp != nullptr ? sp->v_bank : -3);
    else ptr_addFlag(p, NYX1X_PF_STACKVAR);
  }
  uint32_t size = u->s_type != nullptr ? typeSize(u->s_type) : 0;
  // The largest target size is only ever raised here; sizeOf and pointPtrId compare it with the
  // 255-byte reach of a one-byte offset.
  if (size > p->p_maxsize) p->p_maxsize = size;
  if (u == gNyx1xSpace.ramSym || u == gNyx1xSpace.ramByteSym || sp == nullptr) {
    ptr_addAllBanks(p);
    ptr_addTargetFlag(t, NYX1X_PF_RAMTARGET);
    return;
  }
  if (sp->v_space == 0) {
    Symbol *top = outermost(u);
    ptr_addFlag(p, NYX1X_PF_CODEM);
    ptr_addTargetFlag(t, NYX1X_PF_ROMTARGET);
    // Constants at a fixed address or in a named section are flagged apart, because sizeOf then
    // gives two bytes even under the small constant model. A member takes this from its outermost
    // object.
    if ((fixedAddress(u) && hasInitList(u)) || (isMember(u) && fixedAddress(top) && hasInitList(top)))
      ptr_addFlag(p, NYX1X_PF_ABSCONST);
    if (inSection(u) || (isMember(u) && inSection(top))) ptr_addFlag(p, NYX1X_PF_SECCONST);
    return;
  }
  if (sp == gSpace.null) {
    ptr_addFlag(p, NYX1X_PF_NULL);
    return;
  }
  if (linearSpace(sp)) {
    ptr_addAllBanks(p);
    ptr_addFlag(p, NYX1X_PF_LINEAR);
    ptr_addTargetFlag(t, NYX1X_PF_RAMTARGET);
    markTagLinear(u);
    return;
  }
  // An object that is only declared here has no known place, so all banks are assumed.
  if (undefinedSym(u)) {
    ptr_addAllBanks(p);
    ptr_addTargetFlag(t, NYX1X_PF_RAMTARGET);
    return;
  }
  // The kind of memory is read from the ancestor where the climb ends, at the data space or the
  // root, but bankedTarget still receives the original space, since the bank belongs to that one.
  VarSpace *up = sp;
  while (up->v_parent != nullptr && up != gSpace.data) up = up->v_parent;
  switch (up->v_space) {
  case 1:
    ptr_addTargetFlag(t, NYX1X_PF_RAMTARGET);
    bankedTarget(p, u, sp);
    break;
  case 0:
    ptr_addFlag(p, NYX1X_PF_CODEM);
    ptr_addTargetFlag(t, NYX1X_PF_ROMTARGET);
    break;
  case 3:
    ptr_addFlag(p, NYX1X_PF_EEPROM);
    // With both marks set, an EEPROM target matches whichever wrong kind reportTargets looks for.
    ptr_addTargetFlags(t, NYX1X_PF_ROMTARGET, NYX1X_PF_RAMTARGET, 0);
    break;
  default: break;
  }
}

/* ---- Classes and sizes ---- */

static int anyRam(PointNode *p) {
  return ptr_hasAnyBank(p) || has(p, NYX1X_PF_COMMON) || has(p, NYX1X_PF_ANYBANK);
}

// The order of the tests is the rule: an EEPROM pointer is settled before the qualifiers and
// minkvg can force two bytes, and linear memory before the bank count. The flags must be fresh, so
// pointer_bank_class calls this last.
static uint32_t sizeOf(PointNode *p, uint32_t result) {
  Symbol *s = p->p_sym;
  if (has(p, NYX1X_PF_EEPROM)) return sized(result);
  if (has(p, NYX1X_PF_LINEAR)) return 2;
  if (has(p, NYX1X_PF_FUNC)) return funcPtrSize();
  if (pointeeQuals(s) & (Q_RAM | Q_ROM)) return 2;
  if (gCg.minkvg != 0 || undefinedSym(s) || has(p, NYX1X_PF_STACKVAR)) return 2;
  if (has(p, NYX1X_PF_CODEM)) {
    if (anyRam(p) || has(p, NYX1X_PF_SECCONST) || has(p, NYX1X_PF_ABSCONST) || !constDataIsSmall()) return 2;
    return sized(result);
  }
  // From here on only data pointers are left; baseline cores need one byte for them whatever the
  // banks or the target size.
  if (baseline()) return 1;
  if (p->p_maxsize > 255) return 2;
  uint32_t n = ptr_bankCount(p);
  // Common memory counts as one more bank unless the only bank held is bank 0. A count of 1 from
  // bank 0 plus common stays 1 and fits one byte; a count of 1 from another bank plus common
  // becomes 2 and needs two.
  if (has(p, NYX1X_PF_COMMON) && !(n == 1 && ptr_hasBankFlag(p, 0))) n++;
  if (n == 1) return sized(result);
  if (n > 1) return 2;
  // No bank is known, as with a pointer that is only null. While the graph is incomplete more
  // targets may come, so two bytes are assumed; afterwards one is enough unless result asks for
  // more.
  uint32_t plain = complete() ? 1 : 2;
  return result > plain ? result : plain;
}

uint32_t pointer_bank_class(PointNode *p) {
  ptr_clearFlags(p);
  Symbol *s = p->p_sym;
  uint32_t result = 0;
  int skipTargets = 0;
  if (s != nullptr) {
    if (voidArrayPtr(s)) result = voidArrayResult();
    if ((isMember(s) || structTag(s) != nullptr) && tagLinear(s)) ptr_addFlag(p, NYX1X_PF_LINEAR);
    // A pointer whose base name is in intfuncs gets program memory and all banks without a look at
    // its targets, which sizeOf turns into two bytes.
    if (gCg.intfuncs != nullptr && s->s_basename != nullptr && hash_haskey(gCg.intfuncs, s->s_basename)) {
      ptr_addAllBanks(p);
      ptr_addFlag(p, NYX1X_PF_CODEM);
      skipTargets = 1;
    } else if (linearSpace(symGetSpace(s))) {
      ptr_addAllBanks(p);
    }
  }
  if (!skipTargets) {
    if (p->p_targets != nullptr) {
      Vector *targets = ptrset_vector(p->p_targets);
      for (uint32_t i = 0; i < vec_size(targets); i++) noteTarget(p, (PointNode *)vec_elementAt(targets, i), &result);
      vec_destroy(targets);
    }
    // EEPROM may be mixed only with null and the warned mark. The error is fatal, so it waits
    // until the graph is complete.
    if (complete() && has(p, NYX1X_PF_EEPROM) &&
        ptr_hasOtherFlags(p, NYX1X_PF_EEPROM, NYX1X_PF_NULL, NYX1X_PF_WARNED, 0))
      alert_fatal(MSG_EEPROM_MIXED);
  }
  // A record left with no flag is treated as null only, so later tests never meet an empty set.
  if (ptr_flagCount(p) == 0 || ptr_hasOnlyFlag(p, NYX1X_PF_NULL)) ptr_setFlag(p, NYX1X_PF_NULL);
  return sizeOf(p, result);
}

uint32_t pointSize(PointNode *p) {
  if (p == nullptr) return complete() ? 1 : 2;
  // A declared function pointer gets its size from the core alone; its targets are not visited and
  // its other flags stay as they were.
  if (p->p_sym != nullptr && isFuncPtrType(p->p_sym->s_type)) {
    ptr_addFlag(p, NYX1X_PF_FUNC);
    return funcPtrSize();
  }
  return pointer_bank_class(p);
}

// Despite the name this returns a size: the larger of the given one and the pointer's own, so size
// 1 with a two-byte pointer gives 2. The pointer is asked only on enhanced cores, with minkvg set
// or in an interrupt function; otherwise size comes back unchanged.
uint32_t code_ptrTargetFlags(uint32_t size, Node *tree) {
  Symbol *f = gLex.curFunc;
  int asks = enhanced() || gCg.minkvg != 0 || (f != nullptr && f->s_type != nullptr && (typeQuals(f->s_type) & Q_INTERRUPT));
  if (!asks || tree == nullptr) return size;
  uint32_t own = pointSize(tree->t_point);
  return own > size ? own : size;
}

/* ---- Kinds ---- */

static int romKindsOnly(PointNode *p) {
  return !ptr_hasOtherFlags(p, NYX1X_PF_NULL, NYX1X_PF_CODEM, NYX1X_PF_ABSCONST, NYX1X_PF_SECCONST, NYX1X_PF_FUNC, 0);
}
static int ramKindsOnly(PointNode *p) {
  // The four bank flags are named as b0 to b0 + 3, which relies on their ids being consecutive.
  uint32_t b0 = ptrflags_bankId(0);
  return !ptr_hasOtherFlags(p, NYX1X_PF_ANYBANK, NYX1X_PF_EEPROM, NYX1X_PF_STACKVAR, NYX1X_PF_COMMON, b0, b0 + 1, b0 + 2,
                            b0 + 3, 0);
}

/* One-byte data pointers: the kind of the bank group every held bank
** flag names (one group, as the size says). */
static uint32_t bankKind(PointNode *p, uint32_t plain) {
  uint32_t kind = plain;
  for (uint32_t b = 0; b < deviceBanks(); b += 2) {
    if (!ptr_hasBankFlag(p, b)) continue;
    // Bank 4 gives 4 / 2 = 2, the third banked kind, but 4 / 8 = 0, the first baseline kind, on a
    // baseline core. Only even banks are asked, and all that answer must agree on one kind.
    uint32_t k = baseline() ? b / 8 + NYX1X_PK_BASELINE0 : b / 2 + NYX1X_PK_BANK0;
    DB_ASSERT(kind == plain || kind == k);
    kind = k;
  }
  return kind;
}

uint32_t pointPtrId(PointNode *p) {
  if (p == nullptr) return complete() ? NYX1X_PK_PLAIN1 : NYX1X_PK_PLAIN2;
  Symbol *s = p->p_sym;
  if (s != nullptr && isFuncPtrType(s->s_type)) {
    ptr_addFlag(p, NYX1X_PF_FUNC);
    return enhanced() ? NYX1X_PK_FUNC16 : NYX1X_PK_FUNC8;
  }
  // This call must come before the flag tests below, since it rebuilds the flags they read; its
  // size also chooses the plain kind.
  uint32_t d = pointer_bank_class(p);
  uint32_t plain = d == 1 ? NYX1X_PK_PLAIN1 : NYX1X_PK_PLAIN2;
  if (voidArrayPtr(s)) return plain;
  if (has(p, NYX1X_PF_FUNC)) return enhanced() ? NYX1X_PK_FUNC16 : NYX1X_PK_FUNC8;
  if (has(p, NYX1X_PF_EEPROM)) return NYX1X_PK_EEPROM;
  uint64_t q = pointeeQuals(s);
  if (q & Q_RAM) return NYX1X_PK_RAM16;
  if (q & Q_ROM) return NYX1X_PK_ROM16;
  if (undefinedSym(s)) return NYX1X_PK_MIXED;
  if (gCg.minkvg != 0) {
    if (romKindsOnly(p)) return NYX1X_PK_ROM16;
    if (ramKindsOnly(p)) return NYX1X_PK_RAM16;
    return NYX1X_PK_MIXED;
  }
  uint32_t d2 = baseline() && deviceBanks() < 9 ? NYX1X_PK_BASELINE0 : NYX1X_PK_RAM16;
  if (has(p, NYX1X_PF_CODEM)) {
    if (anyRam(p) || has(p, NYX1X_PF_SECCONST) || has(p, NYX1X_PF_STACKVAR)) return NYX1X_PK_MIXED;
    // One-byte program pointers need the small constant model and no fixed-address constant among
    // the targets.
    return constDataIsSmall() && !has(p, NYX1X_PF_ABSCONST) ? NYX1X_PK_ROM8 : NYX1X_PK_ROM16;
  }
  // The size test matters on baseline cores, where sizeOf answers 1 before it looks at p_maxsize:
  // a 300-byte target has d == 1 and still takes d2.
  if (has(p, NYX1X_PF_STACKVAR) || p->p_maxsize >= 256 || d == 2) return d2;
  DB_ASSERT(d == 1);
  return bankKind(p, plain);
}

/* ---- The __ram and __rom qualifiers ---- */

static const char *sourceName(const Symbol *s) {
  const char *n = symSourceName(s);
  return n != nullptr ? n : s->s_basename != nullptr ? s->s_basename : "";
}

static void reportTargets(PointNode *p, uint32_t wrongKind, const char *qual) {
  if (p->p_targets == nullptr) return;
  Vector *targets = ptrset_vector(p->p_targets);
  for (uint32_t i = 0; i < vec_size(targets); i++) {
    PointNode *t = (PointNode *)vec_elementAt(targets, i);
    // The marks were left on the targets by noteTarget, so each target of the wrong kind gives its
    // own message; targets without a symbol are passed over.
    if (t->p_sym != nullptr && ptr_hasTargetFlag(t, wrongKind))
      symMessage(MSG_ROMRAM, p->p_sym, sourceName(t->p_sym), sourceName(p->p_sym), qual);
  }
  vec_destroy(targets);
}

// Reads the flags of the last classification and does not renew them, so the pointer must have
// been classified after the graph was completed. Pointers whose pointee type is not directly
// qualified are skipped.
void ptr_checkRomRam(PointNode *p) {
  if (p == nullptr || !complete()) return;
  Symbol *s = p->p_sym;
  if (s == nullptr || s->s_type == nullptr || !typeIs(s->s_type, T_PTR) || typeSub(s->s_type)->t_item != T_QUAL) return;
  uint64_t q = pointeeQuals(s);
  if ((q & Q_RAM) && !ramKindsOnly(p)) reportTargets(p, NYX1X_PF_ROMTARGET, "__ram");
  if ((q & Q_ROM) && !romKindsOnly(p)) reportTargets(p, NYX1X_PF_RAMTARGET, "__rom");
}
