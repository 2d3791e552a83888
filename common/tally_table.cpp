/*
** tally_table: key counts with a sorted top list.
*/
#include "tally_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "freecache.h"
#include "hash.h"
#include "vector.h"
#include "zeldebug.h"

/* Tie compare of the table being sorted; vec_sort's callback has no context. */
static TallyTieCompare gTie;

static int tally_order(const void *a, const void *b) {
  const TallyEntry *x = *(const TallyEntry *const *)a;
  const TallyEntry *y = *(const TallyEntry *const *)b;
  // Comparing instead of subtracting keeps the unsigned counts from wrapping: counts 5 and 3 give
  // -1, so the 5 sorts first.
  if (x->count != y->count) return x->count > y->count ? -1 : 1;
  return gTie ? gTie(a, b) : 0;
}

static void tally_sort(TallyTable *t) {
  TallyTieCompare saved = gTie;
  gTie = t->tie;
  vec_sort(t->top_list, tally_order);
  // Putting the earlier value back leaves no tie compare behind once the sort is done.
  gTie = saved;
}

TallyTable *tally_new(uint32_t size, uint32_t top_list_size, HashFunc hash, TallyTieCompare tie) {
  DB_ASSERT(size);
  DB_ASSERT(top_list_size);
  TallyTable *tab = (TallyTable *)mem_alloc(sizeof(TallyTable));
  DB_ASSERT(tab != NULL);
  tab->table = hash_new(size, hash, NULL);
  DB_ASSERT(tab->table);
  /* A top list needs room for one entry; a zero size would leave no last entry to compare with. */
  tab->top_list_size = top_list_size ? top_list_size : 1;
  tab->top_list = vec_new();
  tab->tie = tie;
  return tab;
}

uint32_t tally_add(TallyTable *t, const void *key) {
  DB_ASSERT(t != NULL);
  if (t == NULL) return 0;
  TallyEntry *te = (TallyEntry *)hash_lookup(t->table, key);
  if (te) {
    te->count++;
  } else {
    // in_top is not set here, so the test below relies on mem_alloc returning zeroed memory. The
    // key pointer is stored as given and must stay valid while the table holds it.
    te = (TallyEntry *)mem_alloc(sizeof(TallyEntry));
    DB_ASSERT(te);
    te->key = key;
    te->count = 1;
    hash_insert(t->table, key, te);
  }
  DB_ASSERT(te->count != 0);

  // A listed entry's count has just grown, so it may have to move ahead of others.
  if (te->in_top) {
    tally_sort(t);
  } else if (vec_size(t->top_list) < t->top_list_size) {
    vec_add(t->top_list, te);
    te->in_top = 1;
    tally_sort(t);
  } else {
    // The list is sorted, so its last entry has the lowest count. With listed counts 5 and 3, a
    // key reaching 3 stays out and at 4 takes the last slot. The displaced entry keeps its count
    // in the table and can return later.
    uint32_t lastAt = vec_size(t->top_list) - 1;
    TallyEntry *last = (TallyEntry *)vec_elementAt(t->top_list, lastAt);
    if (last->count < te->count) {
      last->in_top = 0;
      vec_setAt(t->top_list, te, lastAt);
      te->in_top = 1;
      tally_sort(t);
    }
  }
  return te->count;
}

const void *tally_topKey(const TallyTable *t) {
  DB_ASSERT(t != NULL);
  if (t == NULL || vec_size(t->top_list) == 0) return NULL;
  return ((const TallyEntry *)vec_elementAt(t->top_list, 0))->key;
}

// This is the live list, not a copy: later adds reorder it and tally_clear empties it.
Vector *tally_topList(const TallyTable *t) { return t ? t->top_list : NULL; }

uint32_t tally_topListSize(const TallyTable *t) { return t ? t->top_list_size : 0; }

HashTable *tally_table(const TallyTable *t) { return t ? t->table : NULL; }

static int tally_freeEntry(void *ctx, void *key, void *value) {
  free(value);
  return 0;
}

void tally_clear(TallyTable *t) {
  if (t == NULL) return;
  // Entries are freed through the table, which holds each one; the top list only borrows some of
  // them, so it is emptied without freeing.
  hash_walk(t->table, NULL, tally_freeEntry);
  hash_clear(t->table);
  vec_removeAll(t->top_list);
}

void tally_destroy(TallyTable *t) {
  if (t == NULL) return;
  hash_walk(t->table, NULL, tally_freeEntry);
  hash_destroy(t->table);
  vec_destroy(t->top_list);
  free(t);
}
