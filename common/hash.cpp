/*
** hash: chained hash table with caller-supplied hash and compare functions,
** the process-wide spare-entry list and the tables' debug master list.
*/
#include "hash.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "vector.h"
#include "zassert.h"
#include "zeldebug.h"

#define HDBG_ALIVE 1u
#define HDBG_VOIDCMP 2u
#define HDBG_VOIDHASH 4u

struct HashEntry {
  void *value;
  void *key;
  HashEntry *next;
};

struct HashDebug {
  HashTable *table;
  uint32_t flags;
  const char *file;
  int line;
  uint32_t capacity;   /* bucket count at creation */
  uint32_t max_usage;  /* highest entry count */
  uint32_t max_util;   /* highest number of non-empty buckets */
  uint32_t util;       /* non-empty buckets now */
  uint32_t clashes;    /* entries passed over by insertions */
};

/* Freed entries of every table; reused most recently freed first, never returned to the heap. */
static HashEntry *gSpare;
static int gRecording;
static Vector *gMasterList;

static int is_alive(const HashTable *h) { return h->debug == NULL || (h->debug->flags & HDBG_ALIVE) != 0; }

static HashEntry *hash_newEntry(void *key, void *value) {
  HashEntry *e = gSpare;
  if (e)
    gSpare = e->next;
  else
    e = (HashEntry *)mem_alloc(sizeof(HashEntry));
  e->value = value;
  e->key = key;
  e->next = NULL;
  return e;
}

static void hash_spare(HashEntry *e) {
  e->next = gSpare;
  gSpare = e;
}

static HashEntry **hash_newBuckets(uint32_t size) {
  if ((uint64_t)size * sizeof(HashEntry *) > UINT32_MAX) alert_fatal(296);
  return (HashEntry **)mem_alloc((uint32_t)(size * sizeof(HashEntry *)));
}

static void hash_spareAll(HashTable *h) {
  for (uint32_t i = 0; i < h->size; i++) {
    HashEntry *e = h->buckets[i];
    while (e) {
      HashEntry *next = e->next;
      hash_spare(e);
      e = next;
    }
    h->buckets[i] = NULL;
  }
  h->count = 0;
  if (h->debug) h->debug->util = 0;
}

static void hash_record(HashDebug *d) {
  if (gMasterList == NULL) gMasterList = vec_new();
  vec_add(gMasterList, d);
}

HashTable *hash_new_func(uint32_t size, HashFunc hash, HashCompare compare, const char *file, int line) {
  ZASSERT(size != 0);
  HashTable *h = (HashTable *)mem_alloc(sizeof(HashTable));
  h->size = size;
  h->hash = hash ? hash : hash_identity;
  h->compare = compare ? compare : hash_ptrCompare;
  h->buckets = hash_newBuckets(size);
  if (gRecording) {
    HashDebug *d = (HashDebug *)mem_alloc(sizeof(HashDebug));
    d->table = h;
    d->flags = HDBG_ALIVE;
    if (h->compare == hash_ptrCompare) d->flags |= HDBG_VOIDCMP;
    if (h->hash == hash_identity) d->flags |= HDBG_VOIDHASH;
    d->file = file;
    d->line = line;
    d->capacity = size;
    h->debug = d;
    hash_record(d);
  }
  return h;
}

void hash_destroy(HashTable *h) {
  if (h == NULL) return;
  ZASSERT(is_alive(h));
  hash_spareAll(h);
  free(h->buckets);
  if (h->debug) h->debug->flags &= ~HDBG_ALIVE;
  free(h);
}

void hash_clear(HashTable *h) {
  ZASSERT(h != NULL);
  hash_spareAll(h);
}

/* Append copies of src's chains to dst's (empty) buckets; both have the same bucket count. */
static void hash_copyChains(HashTable *dst, const HashTable *src) {
  uint32_t used = 0;
  for (uint32_t i = 0; i < src->size; i++) {
    HashEntry **tail = &dst->buckets[i];
    for (const HashEntry *e = src->buckets[i]; e; e = e->next) {
      *tail = hash_newEntry(e->key, e->value);
      tail = &(*tail)->next;
    }
    if (src->buckets[i]) used++;
  }
  dst->count = src->count;
  if (dst->debug) {
    HashDebug *d = dst->debug;
    d->util = used;
    if (d->max_util < used) d->max_util = used;
    if (d->max_usage < dst->count) d->max_usage = dst->count;
  }
}

HashTable *hash_copy_func(HashTable *dst, const HashTable *src, const char *file, int line) {
  if (src == NULL) {
    hash_destroy(dst);
    return NULL;
  }
  if (dst == NULL) {
    dst = (HashTable *)mem_alloc(sizeof(HashTable));
    dst->size = src->size;
    dst->hash = src->hash;
    dst->compare = src->compare;
    dst->buckets = hash_newBuckets(src->size);
    if (src->debug) {
      HashDebug *d = (HashDebug *)mem_alloc(sizeof(HashDebug));
      *d = *src->debug;
      d->table = dst;
      d->file = file;
      d->line = line;
      dst->debug = d;
      hash_record(d);
    }
    hash_copyChains(dst, src);
    return dst;
  }
  /* Chains are placed by the source's hash; a different hash or compare would corrupt lookups. */
  ZASSERT(dst->hash == src->hash && dst->compare == src->compare);
  if (dst == src) return dst;
  hash_spareAll(dst);
  if (dst->size != src->size) {
    free(dst->buckets);
    dst->buckets = hash_newBuckets(src->size);
    dst->size = src->size;
  }
  hash_copyChains(dst, src);
  return dst;
}

int hash_insert_func(HashTable *h, const void *key, const void *value, const char *file, int line) {
  ZASSERT(h != NULL);
  ZASSERT(is_alive(h));
  HashEntry **link = &h->buckets[h->hash(key) % h->size];
  uint32_t passed = 0;
  for (; *link; link = &(*link)->next, passed++)
    if (h->compare(key, (*link)->key) == 0) return 0;
  *link = hash_newEntry((void *)key, (void *)value);
  h->count++;
  if (h->debug) {
    HashDebug *d = h->debug;
    if (passed) {
      zeldebug_tracef(file, line, "HASH @ %s:%d (%u/%u) clashed %d times inserting (%p,%p)", d->file, d->line, h->count,
                      h->size, (int)passed, key, value);
    } else {
      d->util++;
      if (d->max_util < d->util) d->max_util = d->util;
    }
    d->clashes += passed;
    if (d->max_usage < h->count) d->max_usage = h->count;
  }
  return 1;
}

void *hash_remove(HashTable *h, const void *key) {
  ZASSERT(h != NULL);
  ZASSERT(is_alive(h));
  HashEntry **head = &h->buckets[h->hash(key) % h->size];
  for (HashEntry **link = head; *link; link = &(*link)->next) {
    HashEntry *e = *link;
    if (h->compare(key, e->key) != 0) continue;
    *link = e->next;
    void *value = e->value;
    hash_spare(e);
    h->count--;
    if (h->debug && *head == NULL) h->debug->util--;
    return value;
  }
  return NULL;
}

static HashEntry *hash_find(const HashTable *h, const void *key) {
  for (HashEntry *e = h->buckets[h->hash(key) % h->size]; e; e = e->next)
    if (h->compare(key, e->key) == 0) return e;
  return NULL;
}

void hash_put(HashTable *h, const void *key, const void *value) {
  ZASSERT(h != NULL);
  /* Replace by entry, not by looked-up value, so a stored null value is replaced too. */
  if (hash_find(h, key)) hash_remove(h, key);
  hash_insert_func(h, key, value, __FILE__, __LINE__);
}

void *hash_lookup(const HashTable *h, const void *key) {
  ZASSERT(h != NULL);
  HashEntry *e = hash_find(h, key);
  return e ? e->value : NULL;
}

int hash_haskey(const HashTable *h, const void *key) {
  ZASSERT(h != NULL);
  return hash_find(h, key) != NULL;
}

uint32_t hash_count(const HashTable *h) {
  ZASSERT(h != NULL);
  return h->count;
}

int hash_walk(const HashTable *h, void *ctx, HashWalkFunc fn) {
  ZASSERT(h != NULL);
  for (uint32_t i = 0; i < h->size; i++) {
    for (HashEntry *e = h->buckets[i]; e;) {
      /* Step first, so the function may remove the entry it is given. */
      HashEntry *next = e->next;
      int r = fn(ctx, e->key, e->value);
      if (r) return r;
      e = next;
    }
  }
  return 0;
}

/* New vector of every entry's key (keys != 0) or value, in bucket order. */
static Vector *hash_collect(const HashTable *h, int keys) {
  Vector *v = vec_new();
  for (uint32_t i = 0; i < h->size; i++)
    for (HashEntry *e = h->buckets[i]; e; e = e->next) vec_add(v, keys ? e->key : e->value);
  return v;
}

Vector *hash_values(const HashTable *h) {
  ZASSERT(h != NULL);
  return hash_collect(h, 0);
}

Vector *hash_keys(const HashTable *h) {
  ZASSERT(h != NULL);
  return hash_collect(h, 1);
}

void hash_masterListOn(int flag) { gRecording = flag != 0; }

static int hash_debugCompare(const void *a, const void *b) {
  const HashDebug *x = *(const HashDebug *const *)a;
  const HashDebug *y = *(const HashDebug *const *)b;
  return x->clashes > y->clashes ? -1 : x->clashes < y->clashes;
}

static char hash_yn(uint32_t flags, uint32_t bit) { return (flags & bit) ? 'Y' : 'N'; }

void hash_dumpMasterList(void) {
  if (gMasterList == NULL) return;
  vec_sort(gMasterList, hash_debugCompare);
  zeldebug_puts("# Hash Table Master List:");
  zeldebug_puts("# ptr    file:line    max_util/capacity    max_usage/capacity    clashes    voidcmp    voidhash    alive");
  for (uint32_t i = 0; i < vec_size(gMasterList); i++) {
    const HashDebug *d = (const HashDebug *)vec_elementAt(gMasterList, i);
    zeldebug_printf("# %p    %s:%d    %u/%u    %u/%u    %u    %c    %c    %c", (void *)d->table, d->file, d->line,
                    d->max_util, d->capacity, d->max_usage, d->capacity, d->clashes, hash_yn(d->flags, HDBG_VOIDCMP),
                    hash_yn(d->flags, HDBG_VOIDHASH), hash_yn(d->flags, HDBG_ALIVE));
  }
}

uint32_t hash_string(const void *text) {
  uint32_t h = 5381;
  for (const signed char *s = (const signed char *)text; *s; s++) h = h * 33 + (uint32_t)(int32_t)*s;
  return h;
}

static int hash_fold(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

uint32_t hash_stringNoCase(const void *text) {
  uint32_t h = 5381;
  for (const signed char *s = (const signed char *)text; *s; s++) h = h * 33 + (uint32_t)(int32_t)hash_fold(*s);
  return h;
}

uint32_t hash_stringShiftAdd(const void *text) {
  uint32_t h = 0;
  for (const unsigned char *p = (const unsigned char *)text; *p; p++) h = h * 2 + *p;
  return h;
}

int hash_stringCompare(const void *a, const void *b) { return strcmp((const char *)a, (const char *)b); }

int hash_stringNoCaseCompare(const void *a, const void *b) {
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  for (;; x++, y++) {
    int cx = hash_fold(*x), cy = hash_fold(*y);
    if (cx != cy || cx == 0) return cx - cy;
  }
}

uint32_t hash_identity(const void *key) { return (uint32_t)(uintptr_t)key; }

int hash_ptrCompare(const void *a, const void *b) { return a == b ? 0 : 1; }
