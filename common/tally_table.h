/*
** tally_table: counts how often each key is presented and keeps the most
** frequent keys in a short top list, always sorted (highest count first).
**
** Keys are compared by identity (the same key is the same value); callers
** that count texts pass interned texts.  Between equal counts the optional
** tie compare decides: it receives pointers to two top-list slots (each
** holding a TallyEntry *), as vec_sort passes them; without one, equal counts
** keep no defined order.  A key whose count only ties the last listed entry
** is not admitted.  The table owns its entries; keys are the caller's.
**
** Module state: the slot through which a sort reaches the tie compare of
** the table being sorted (so a tie compare must not add to a tally table).
*/
#ifndef ORVIK_COMMON_TALLY_TABLE_H
#define ORVIK_COMMON_TALLY_TABLE_H

#include <cstdint>

#include "hash.h"

struct Vector;

typedef int (*TallyTieCompare)(const void *slotA, const void *slotB);

struct TallyEntry {
  const void *key;
  uint32_t count;    /* at least 1 */
  uint8_t in_top;    /* listed in the top list */
};

struct TallyTable {
  HashTable *table;          /* key to TallyEntry */
  uint32_t top_list_size;    /* at least 1 */
  Vector *top_list;          /* TallyEntry *, most frequent first */
  TallyTieCompare tie;
};

/* A null hash function means the key's identity. */
TallyTable *tally_new(uint32_t size, uint32_t top_list_size, HashFunc hash, TallyTieCompare tie);
/* Counts the key once more; result its new count. */
uint32_t tally_add(TallyTable *t, const void *key);
const void *tally_topKey(const TallyTable *t);
Vector *tally_topList(const TallyTable *t);
uint32_t tally_topListSize(const TallyTable *t);
HashTable *tally_table(const TallyTable *t);
void tally_clear(TallyTable *t);
void tally_destroy(TallyTable *t);

#endif
