/*
** ptrflags: the pointer-target flags, the named classes of what a pointer
** may point at (a data bank, any bank, program memory, a function, null ...).
**
** The fixed flags come from the target's table (TargetParams: names by id
** from 1); after them comes one BANK flag per data-memory bank of the
** device, or one per group of banks where the target shares a flag between
** neighbouring banks.  Looking up a bank always goes through its own id
** (first bank id + bank), which finds its group's flag, so callers never
** need to know the grouping.
**
** A flag set is a Ptrset of PtrFlag records; each PointNode owns two of
** them, p_flags (what the pointer may point at) and p_tflags (the node's own
** target kinds).  Id lists end with 0; an id without a record is skipped
** when adding and never matches when testing.
**
** Module state: gPtrFlags (the master list and the set of all bank flags),
** built once by ptrflags_init after the device is loaded; ptrflags_reset.
*/
#ifndef ORVIK_PRO_PTRFLAGS_H
#define ORVIK_PRO_PTRFLAGS_H

#include <cstdint>

struct PointNode;
struct Ptrset;
struct Vector;

struct PtrFlag {
  uint32_t pf_id;
  const char *pf_name;
};

typedef Ptrset FlagSet;

struct PtrFlagState {
  Vector *master;       /* PtrFlag by id; index 0 empty; a bank group's flag at each of its ids */
  FlagSet *allBanks;    /* every BANK flag */
  uint32_t firstBank;   /* id of the flag of bank 0 */
  uint32_t numBanks;    /* banks of the device */
  uint32_t lastId;      /* highest id in the master list */
};

extern PtrFlagState gPtrFlags;

/* Forgets the flags (the records stay allocated); for tests and a new run. */
void ptrflags_reset(void);
/* Builds the master list for a device of `banks` banks (at least one);
** nothing when built. */
void ptrflags_initCount(uint32_t banks);
/* ptrflags_initCount(1 << bankBits). */
void ptrflags_initBanks(uint32_t bankBits);
/* ptrflags_initCount with the target's bank count (mach_numBanks). */
void ptrflags_init(void);
PtrFlag *get_flag(uint32_t id);
const char *get_flagName(uint32_t id);
/* The id of bank b's flag lookup. */
uint32_t ptrflags_bankId(uint32_t bank);

FlagSet *flags_new(void);
void flags_free(FlagSet *set);

/* Operations on a node's p_flags (the Target forms: p_tflags). */
void ptr_addFlag(PointNode *node, uint32_t id);
void ptr_addFlags(PointNode *node, ...);
void ptr_addTargetFlag(PointNode *node, uint32_t id);
void ptr_addTargetFlags(PointNode *node, ...);
void ptr_addBankFlag(PointNode *node, uint32_t bank);
void ptr_addAllBanks(PointNode *node);
void ptr_setFlag(PointNode *node, uint32_t id);
void ptr_setFlags(PointNode *node, ...);
void ptr_removeFlag(PointNode *node, uint32_t id);
void ptr_removeFlags(PointNode *node, ...);
void ptr_clearFlags(PointNode *node);
FlagSet *ptr_copyFlags(PointNode *node);
FlagSet *ptr_flagsAmong(PointNode *node, ...);
uint32_t ptr_flagCount(PointNode *node);
uint32_t ptr_bankCount(PointNode *node);
int ptr_hasFlag(PointNode *node, uint32_t id);
int ptr_hasTargetFlag(PointNode *node, uint32_t id);
int ptr_hasAnyFlag(PointNode *node, ...);
int ptr_hasAllFlags(PointNode *node, ...);
int ptr_hasOtherFlags(PointNode *node, ...);
int ptr_hasOnlyFlag(PointNode *node, uint32_t id);
int ptr_hasFlagAndMore(PointNode *node, uint32_t id);
/* Two lists: p_flags without the first list's flags equals the second list's set. */
int ptr_flagsExactly(PointNode *node, ...);
int ptr_hasAnyBank(PointNode *node);
int ptr_hasAllBanks(PointNode *node);
int ptr_hasBankFlag(PointNode *node, uint32_t bank);
int ptr_sameBanks(PointNode *a, PointNode *b);
int ptr_sameFlags(PointNode *a, PointNode *b);
const char *ptr_flagsString(PointNode *node);

/* Operations on a flag set. */
void flags_add(FlagSet *set, uint32_t id);
uint32_t flags_count(FlagSet *set);
int flags_has(FlagSet *set, uint32_t id);
int flags_hasAny(FlagSet *set, ...);
int flags_hasOthers(FlagSet *set, ...);
int flags_isOnly(FlagSet *set, uint32_t id);
int flags_equalList(FlagSet *set, ...);
int flags_equal(FlagSet *a, FlagSet *b);
/* Member names in ascending id order joined by ","; "ALLBANKS" stands for
** every bank flag, followed by the fixed flags.  Interned. */
const char *flags_toString(FlagSet *set);

#endif
