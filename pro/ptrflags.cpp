/*
** ptrflags: pointer-target flags and their set operations.
*/
#include "ptrflags.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ptrset.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "vector.h"
#include "zeldebug.h"

// Builds one table of flag records from the target's description and treats a flag set as a set of
// pointers to those records. Ids become records through get_flag, so two ids that share a record
// are the same member of a set. The table has to be built before flags are added, as lookups find
// nothing until then. The node forms hand p_flags or p_tflags to the same set helpers.
PtrFlagState gPtrFlags;

// Clearing master also lets ptrflags_initCount build again. Sets that nodes still hold keep
// pointing at the old records, so they do not match flags built later.
void ptrflags_reset(void) {
  if (gPtrFlags.master) vec_destroy(gPtrFlags.master);
  if (gPtrFlags.allBanks) ptrset_destroy(gPtrFlags.allBanks);
  gPtrFlags = PtrFlagState{};
}

static PtrFlag *flagNew(uint32_t id, const char *name) {
  PtrFlag *f = new PtrFlag;
  f->pf_id = id;
  f->pf_name = name;
  return f;
}

// With 5 fixed flags, 4 banks and groups of 2, firstBank is 6 and lastId is 9. Slots 6 and 7 hold
// one record, BANK0/1 with id 6, slots 8 and 9 hold BANK2/3 with id 8, and allBanks has two
// members.
void ptrflags_initCount(uint32_t banks) {
  if (gPtrFlags.master) return;
  DB_ASSERT(banks > 0);
  if (banks == 0) banks = 1;
  uint32_t fixed = target.ptrFlagCount;
  uint32_t group = target.ptrBankGroup ? target.ptrBankGroup : 1;
  gPtrFlags.numBanks = banks;
  gPtrFlags.firstBank = fixed + 1;
  gPtrFlags.lastId = fixed + gPtrFlags.numBanks;
  gPtrFlags.master = vec_newSized(gPtrFlags.lastId + 1);
  gPtrFlags.allBanks = flags_new();
  // Fills the slots first, index 0 included, so that vec_setAt below has elements to replace.
  for (uint32_t id = 0; id <= gPtrFlags.lastId; id++) vec_add(gPtrFlags.master, nullptr);
  for (uint32_t id = 1; id <= fixed; id++)
    vec_setAt(gPtrFlags.master, flagNew(id, target.ptrFlagNames[id - 1]), id);
  for (uint32_t b = 0; b < gPtrFlags.numBanks; b += group) {
    const char *name = group == 1 ? stringcache_printf("BANK%u", b)
                                  : stringcache_printf("BANK%u/%u", b, b + group - 1);
    PtrFlag *f = flagNew(gPtrFlags.firstBank + b, name);
    /* Every bank of the group finds the group's flag through its own id. */
    for (uint32_t k = 0; k < group && b + k < gPtrFlags.numBanks; k++)
      vec_setAt(gPtrFlags.master, f, gPtrFlags.firstBank + b + k);
    ptrset_add(gPtrFlags.allBanks, f);
  }
}

void ptrflags_initBanks(uint32_t bankBits) { ptrflags_initCount(1u << bankBits); }

void ptrflags_init(void) { ptrflags_initCount(mach_numBanks()); }

// A shared bank record comes back with its group's first id, so pf_id can be lower than the id
// asked for. Null stands for an unknown id or a list not yet built.
PtrFlag *get_flag(uint32_t id) {
  if (!gPtrFlags.master || id == 0 || id > gPtrFlags.lastId) return nullptr;
  return (PtrFlag *)vec_elementAt(gPtrFlags.master, id);
}

const char *get_flagName(uint32_t id) {
  PtrFlag *f = get_flag(id);
  return f ? f->pf_name : nullptr;
}

uint32_t ptrflags_bankId(uint32_t bank) { return gPtrFlags.firstBank + bank; }

static int isBankFlag(const PtrFlag *f) { return f->pf_id >= gPtrFlags.firstBank; }

FlagSet *flags_new(void) { return ptrset_new(nullptr); }
void flags_free(FlagSet *set) {
  if (set) ptrset_destroy(set);
}

/* ---- Set primitives; id lists are read from a va_list up to 0 ---- */

void flags_add(FlagSet *set, uint32_t id) {
  PtrFlag *f = get_flag(id);
  if (f) ptrset_add(set, f);
}

// The 0 is the only end mark; a list without it would be read past its last argument.
static void addList(FlagSet *set, va_list ap) {
  for (uint32_t id; (id = va_arg(ap, uint32_t)) != 0;) flags_add(set, id);
}

static void removeList(FlagSet *set, va_list ap) {
  for (uint32_t id; (id = va_arg(ap, uint32_t)) != 0;) {
    PtrFlag *f = get_flag(id);
    if (f) ptrset_remove(set, f);
  }
}

static FlagSet *listSet(va_list ap) {
  FlagSet *s = flags_new();
  addList(s, ap);
  return s;
}

uint32_t flags_count(FlagSet *set) { return ptrset_size(set); }

int flags_has(FlagSet *set, uint32_t id) {
  PtrFlag *f = get_flag(id);
  return f && ptrset_contains(set, f);
}

static int hasAnyList(FlagSet *set, va_list ap) {
  for (uint32_t id; (id = va_arg(ap, uint32_t)) != 0;)
    if (flags_has(set, id)) return 1;
  return 0;
}

// Removes the listed flags from a clone, so the set under test keeps its members.
static int hasOthersList(FlagSet *set, va_list ap) {
  FlagSet *rest = ptrset_clone(set);
  removeList(rest, ap);
  int others = !ptrset_isEmpty(rest);
  flags_free(rest);
  return others;
}

int flags_hasAny(FlagSet *set, ...) {
  va_list ap;
  va_start(ap, set);
  int r = hasAnyList(set, ap);
  va_end(ap);
  return r;
}

int flags_hasOthers(FlagSet *set, ...) {
  va_list ap;
  va_start(ap, set);
  int r = hasOthersList(set, ap);
  va_end(ap);
  return r;
}

int flags_isOnly(FlagSet *set, uint32_t id) {
  return ptrset_size(set) == 1 && flags_has(set, id);
}

int flags_equal(FlagSet *a, FlagSet *b) { return ptrset_queryEqual(a, b); }

int flags_equalList(FlagSet *set, ...) {
  va_list ap;
  va_start(ap, set);
  FlagSet *want = listSet(ap);
  va_end(ap);
  int r = ptrset_queryEqual(set, want);
  flags_free(want);
  return r;
}

// Walks the ids rather than the set, which fixes the order of the names. Fixed flag 2 with every
// bank flag gives ALLBANKS, then the name of flag 2; with one bank flag missing, those present are
// named singly.
const char *flags_toString(FlagSet *set) {
  std::string text;
  // An empty allBanks would be a subset of any set, so its size is tested first.
  int all = ptrset_size(gPtrFlags.allBanks) > 0 && ptrset_querySubset(set, gPtrFlags.allBanks);
  if (all) text = "ALLBANKS";
  for (uint32_t id = 1; id <= gPtrFlags.lastId; id++) {
    PtrFlag *f = get_flag(id);
    /* A bank group's flag is listed once, at its own id. */
    if (!f || f->pf_id != id || !ptrset_contains(set, f)) continue;
    if (all && isBankFlag(f)) continue;
    if (!text.empty()) text += ',';
    text += f->pf_name;
  }
  return stringcache_add(text.c_str());
}

/* ---- Node forms ---- */

void ptr_addFlag(PointNode *node, uint32_t id) { flags_add(node->p_flags, id); }
void ptr_addTargetFlag(PointNode *node, uint32_t id) { flags_add(node->p_tflags, id); }

void ptr_addFlags(PointNode *node, ...) {
  va_list ap;
  va_start(ap, node);
  addList(node->p_flags, ap);
  va_end(ap);
}

void ptr_addTargetFlags(PointNode *node, ...) {
  va_list ap;
  va_start(ap, node);
  addList(node->p_tflags, ap);
  va_end(ap);
}

void ptr_addBankFlag(PointNode *node, uint32_t bank) {
  flags_add(node->p_flags, ptrflags_bankId(bank));
}

void ptr_addAllBanks(PointNode *node) { ptrset_union(node->p_flags, gPtrFlags.allBanks); }

// The old flags go first, so an id without a record leaves p_flags empty.
void ptr_setFlag(PointNode *node, uint32_t id) {
  ptrset_empty(node->p_flags);
  flags_add(node->p_flags, id);
}

void ptr_setFlags(PointNode *node, ...) {
  ptrset_empty(node->p_flags);
  va_list ap;
  va_start(ap, node);
  addList(node->p_flags, ap);
  va_end(ap);
}

void ptr_removeFlag(PointNode *node, uint32_t id) {
  PtrFlag *f = get_flag(id);
  if (f) ptrset_remove(node->p_flags, f);
}

void ptr_removeFlags(PointNode *node, ...) {
  va_list ap;
  va_start(ap, node);
  removeList(node->p_flags, ap);
  va_end(ap);
}

void ptr_clearFlags(PointNode *node) {
  if (node) ptrset_empty(node->p_flags);
}

FlagSet *ptr_copyFlags(PointNode *node) { return ptrset_clone(node->p_flags); }

FlagSet *ptr_flagsAmong(PointNode *node, ...) {
  FlagSet *s = flags_new();
  va_list ap;
  va_start(ap, node);
  for (uint32_t id; (id = va_arg(ap, uint32_t)) != 0;)
    if (flags_has(node->p_flags, id)) flags_add(s, id);
  va_end(ap);
  return s;
}

uint32_t ptr_flagCount(PointNode *node) { return ptrset_size(node->p_flags); }

// Counts flags, not banks: with groups of 2, a node that points at banks 0 and 1 counts as 1.
uint32_t ptr_bankCount(PointNode *node) {
  FlagSet *banks = ptrset_intersectNew(node->p_flags, gPtrFlags.allBanks);
  uint32_t n = ptrset_size(banks);
  flags_free(banks);
  return n;
}

int ptr_hasFlag(PointNode *node, uint32_t id) { return flags_has(node->p_flags, id); }
int ptr_hasTargetFlag(PointNode *node, uint32_t id) { return flags_has(node->p_tflags, id); }

int ptr_hasAnyFlag(PointNode *node, ...) {
  va_list ap;
  va_start(ap, node);
  int r = hasAnyList(node->p_flags, ap);
  va_end(ap);
  return r;
}

int ptr_hasAllFlags(PointNode *node, ...) {
  int r = 1;
  va_list ap;
  va_start(ap, node);
  for (uint32_t id; (id = va_arg(ap, uint32_t)) != 0;)
    if (!flags_has(node->p_flags, id)) r = 0;
  va_end(ap);
  return r;
}

int ptr_hasOtherFlags(PointNode *node, ...) {
  va_list ap;
  va_start(ap, node);
  int r = hasOthersList(node->p_flags, ap);
  va_end(ap);
  return r;
}

int ptr_hasOnlyFlag(PointNode *node, uint32_t id) { return flags_isOnly(node->p_flags, id); }

// True when the set holds a flag other than id, whether or not id is there: the empty set and id
// alone give 0, id with another flag or the other flag alone gives 1.
int ptr_hasFlagAndMore(PointNode *node, uint32_t id) {
  uint32_t n = ptrset_size(node->p_flags);
  return flags_has(node->p_flags, id) ? n > 1 : n > 0;
}

int ptr_flagsExactly(PointNode *node, ...) {
  va_list ap;
  va_start(ap, node);
  FlagSet *rest = ptrset_clone(node->p_flags);
  removeList(rest, ap);
  FlagSet *want = listSet(ap);
  va_end(ap);
  int r = ptrset_queryEqual(rest, want);
  flags_free(rest);
  flags_free(want);
  return r;
}

int ptr_hasAnyBank(PointNode *node) {
  return ptrset_queryIntersect(node->p_flags, gPtrFlags.allBanks);
}

// The second set is the one that must be contained, so fixed flags beside the banks do no harm.
int ptr_hasAllBanks(PointNode *node) {
  return ptrset_querySubset(node->p_flags, gPtrFlags.allBanks);
}

int ptr_hasBankFlag(PointNode *node, uint32_t bank) {
  return flags_has(node->p_flags, ptrflags_bankId(bank));
}

int ptr_sameBanks(PointNode *a, PointNode *b) {
  for (uint32_t bank = 0; bank < gPtrFlags.numBanks; bank++)
    if (ptr_hasBankFlag(a, bank) != ptr_hasBankFlag(b, bank)) return 0;
  return 1;
}

int ptr_sameFlags(PointNode *a, PointNode *b) {
  // Also makes two null sets equal; a single null set is a difference, settled before the set
  // query.
  if (a->p_flags == b->p_flags) return 1;
  if (!a->p_flags || !b->p_flags) return 0;
  return ptrset_queryEqual(a->p_flags, b->p_flags);
}

const char *ptr_flagsString(PointNode *node) { return flags_toString(node->p_flags); }
