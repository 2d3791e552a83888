/*
** hash: the chained hash table and the string hash and compare callbacks.
**
** The bucket count is fixed at creation (no rehashing); chains keep insertion
** order and insertion never replaces an equal key.  Table order (buckets from
** 0, chains head to tail) is visible in tools' outputs, so the hash functions
** and bucket counts are part of the observable behaviour.  Entries are
** recycled through one process-wide spare list.
*/
#ifndef ORVIK_COMMON_HASH_H
#define ORVIK_COMMON_HASH_H

#include <cstdint>

struct Vector;
struct HashEntry;
struct HashDebug;

typedef uint32_t (*HashFunc)(const void *key);
typedef int (*HashCompare)(const void *a, const void *b);
typedef int (*HashWalkFunc)(void *ctx, void *key, void *value);

struct HashTable {
  uint32_t size;        /* bucket count, never 0 */
  uint32_t count;
  HashFunc hash;
  HashCompare compare;
  HashEntry **buckets;
  HashDebug *debug;
};

HashTable *hash_new_func(uint32_t size, HashFunc hash, HashCompare compare, const char *file, int line);
#define hash_new(n, h, c) hash_new_func((n), (h), (c), __FILE__, __LINE__)
void hash_destroy(HashTable *h);
void hash_clear(HashTable *h);
HashTable *hash_copy_func(HashTable *dst, const HashTable *src, const char *file, int line);
#define hash_copy(d, s) hash_copy_func((d), (s), __FILE__, __LINE__)
int hash_insert_func(HashTable *h, const void *key, const void *value, const char *file, int line);
#define hash_insert(h, k, v) hash_insert_func((h), (k), (v), __FILE__, __LINE__)
void hash_put(HashTable *h, const void *key, const void *value);
void *hash_remove(HashTable *h, const void *key);
void *hash_lookup(const HashTable *h, const void *key);
int hash_haskey(const HashTable *h, const void *key);
uint32_t hash_count(const HashTable *h);
int hash_walk(const HashTable *h, void *ctx, HashWalkFunc fn);
Vector *hash_values(const HashTable *h);
Vector *hash_keys(const HashTable *h);
void hash_masterListOn(int flag);
void hash_dumpMasterList(void);

/* djb2 over signed chars; the NoCase forms fold A-Z first. */
uint32_t hash_string(const void *text);
uint32_t hash_stringNoCase(const void *text);
int hash_stringCompare(const void *a, const void *b);
int hash_stringNoCaseCompare(const void *a, const void *b);
/* The assembler's symbol hash, also the converter's define table's:
** h = 2h + byte over unsigned bytes from 0, so the empty text gives 0. */
uint32_t hash_stringShiftAdd(const void *text);
uint32_t hash_identity(const void *key);
int hash_ptrCompare(const void *a, const void *b);

#endif
