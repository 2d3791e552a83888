/*
** skiplist: the ordered map of the support library.
**
** Entries are ordered by a 32-bit sort key computed from the key by a
** callback, then, among equal sort keys only, by a compare callback (called
** with the searched key first and the stored key second; 0 means the same
** key).  Nodes have 1 to 16 levels, each further level with probability 1/4.
** The list owns its nodes (plain heap blocks); keys and values are the
** caller's.  Each search fills the list's own search path, so a callback must
** not operate on the list that calls it.
**
** Module state: the serial counter shared by lists and nodes, the recording
** flag and the master list of debug records (usage statistics printed by the
** trace facility), and the level generator.  Single-threaded.
*/
#ifndef ORVIK_COMMON_SKIPLIST_H
#define ORVIK_COMMON_SKIPLIST_H

#include <cstdint>

struct Vector;
struct SkipNode;
struct SkipDebug;

#define SKIPLIST_MAX_LEVEL 16

typedef uint32_t (*SkiplistHash)(const void *key);
typedef int (*SkiplistCompare)(const void *a, const void *b);
typedef const char *(*SkiplistKeyPrinter)(const void *key);
typedef int (*SkiplistWalkFunc)(void *ctx, void *key, void *value);

struct Skiplist {
  SkipNode *head;                        /* 16 links; its level field is the list's level */
  SkipNode *path[SKIPLIST_MAX_LEVEL];    /* predecessors found by the last search */
  uint32_t count;
  SkiplistHash hash;
  SkiplistCompare compare;
  SkipDebug *debug;                      /* null unless recording was on at creation */
};

/* Null callbacks select the defaults below; the key printer is only kept for statistics. */
Skiplist *skiplist_new_func(SkiplistHash hash, SkiplistCompare compare, SkiplistKeyPrinter printer,
                            const char *file, int line);
#define skiplist_new(h, c, p) skiplist_new_func((h), (c), (p), __FILE__, __LINE__)
void skiplist_destroy(Skiplist *l);
void skiplist_clear(Skiplist *l);
Skiplist *skiplist_copy(Skiplist *l);

/* 1 when added; 0 when the key is present (its value is kept). */
int skiplist_insert_func(Skiplist *l, const void *key, const void *value, const char *file, int line);
#define skiplist_insert(l, k, v) skiplist_insert_func((l), (k), (v), __FILE__, __LINE__)
void *skiplist_remove(Skiplist *l, const void *key);
void *skiplist_lookup(Skiplist *l, const void *key);
int skiplist_haskey(Skiplist *l, const void *key);
/* The key's value, else the value of the nearest entry before the key's place. */
void *skiplist_lookupFloor(Skiplist *l, const void *key);
/* The value of the nearest entry after the key's place (after its own entry). */
void *skiplist_lookupAbove(Skiplist *l, const void *key);
void *skiplist_first(Skiplist *l);
uint32_t skiplist_count(const Skiplist *l);
Vector *skiplist_values(const Skiplist *l);
Vector *skiplist_keys(const Skiplist *l);
/* Calls fn(ctx, key, value) for every entry in order; results are ignored; result 0. */
int skiplist_walk(const Skiplist *l, void *ctx, SkiplistWalkFunc fn);

/* Default callbacks: low 32 bits of the key; full-width comparison; "%p" text (or "NULL"). */
uint32_t skiplist_defaultHash(const void *key);
int skiplist_defaultCompare(const void *a, const void *b);
const char *skiplist_keyToString(const void *key);
/* Sort key for texts: h = 2h + c over every signed character and the terminating zero. */
uint32_t skiplist_hashString(const void *text);

void skiplist_masterListOn(int flag);
void skiplist_dumpMasterList(void);

#endif
