/*
** skiplist: ordered map with 1 to 16 levels per node.
*/
#include "skiplist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "freecache.h"
#include "stringcache.h"
#include "vector.h"
#include "zassert.h"
#include "zeldebug.h"

// Implements a map whose nodes sit on several linked chains at once: the bottom chain holds each
// entry in order, and the higher chains skip ahead. Insertion, removal and both neighbour lookups
// run a full search, which leaves the predecessor at each level in the list's path array, and use
// that array straight away, since the next search overwrites it. Plain lookups share the search
// but stop at the first match. Lists created while recording is on also get a SkipDebug record,
// which insertion updates and which outlives the list, so that the master list dump can still
// report it.
struct SkipNode {
  void *value;
  const void *key;
  uint32_t hash;     /* sort key, computed once at insertion */
  uint32_t level;    /* 1..16; for the head, the list's current level */
  uint32_t serial;
  SkipNode *next[1]; /* level links (16 for the head) */
};

enum { SLD_ALIVE = 1, SLD_VOIDCMP = 2, SLD_VOIDHASH = 4 };

struct SkipDebug {
  // Only an address to print once SLD_ALIVE is cleared; it must not be followed then.
  Skiplist *list;
  uint32_t flags;
  const char *file;
  int line;
  uint32_t max_usage;
  uint32_t clashes;
  uint32_t inserts;
  // Highest number of entries with one sort key that an insertion met, counting the new entry: two
  // met and a new key give 3.
  uint32_t max_chain;
  SkiplistKeyPrinter key_tostring;
};

static uint32_t gSerial;
static int gRecording;
static Vector *gMasterList;

/* Level generator: a private xorshift sequence with a fixed seed, so that
   the list shapes (and so the statistics) repeat from run to run. */
static uint64_t gRandState;

static uint32_t skiplist_random(void) {
  // Zero marks the unseeded state. A xorshift step never turns a nonzero state into zero, so this
  // branch runs once.
  if (gRandState == 0) {
    gRandState = 0x9E3779B97F4A7C15ull;
    (void)skiplist_random(); /* the first value is discarded */
  }
  uint64_t x = gRandState;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  gRandState = x;
  return (uint32_t)((x * 0x2545F4914F6CDD1Dull) >> 32);
}

static SkipNode *skiplist_newNode(uint32_t level) {
  // SkipNode already contains one link, so only level - 1 more are added: a node of level 3 gets
  // room for two extra pointers. The links are not set here, and the code counts on mem_alloc
  // returning zeroed memory.
  SkipNode *n = (SkipNode *)mem_alloc((uint32_t)(sizeof(SkipNode) + (level - 1) * sizeof(SkipNode *)));
  n->level = level;
  n->serial = ++gSerial;
  return n;
}

static int isalive(const Skiplist *h) { return (h->debug->flags & SLD_ALIVE) != 0; }

// On 64-bit hosts, keys that differ only in their upper half get the same sort key, and the
// compare callback tells them apart.
uint32_t skiplist_defaultHash(const void *key) { return (uint32_t)(uintptr_t)key; }

/* Full-width order of the key values.  Taken as a comparison rather than a
   subtraction so that the order stays consistent for keys more than 2^63 apart. */
int skiplist_defaultCompare(const void *a, const void *b) {
  uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

const char *skiplist_keyToString(const void *key) {
  if (key == NULL) return "NULL";
  return stringcache_printf("%p", key);
}

uint32_t skiplist_hashString(const void *text) {
  const signed char *s = (const signed char *)text;
  uint32_t h = 0;
  for (;;) {
    // "ab" gives 97, then 2*97+98 = 292, then 584 at the terminating zero; "b`" also ends at 584,
    // so equal sort keys do not mean equal texts. The sum wraps at 32 bits, and a character
    // followed by 31 or more others no longer affects it.
    h = 2 * h + (uint32_t)(int32_t)*s;
    if (*s == 0) break;
    s++;
  }
  return h;
}

Skiplist *skiplist_new_func(SkiplistHash hash, SkiplistCompare compare, SkiplistKeyPrinter printer,
                            const char *file, int line) {
  Skiplist *l = (Skiplist *)mem_alloc(sizeof(Skiplist));
  l->head = skiplist_newNode(SKIPLIST_MAX_LEVEL);
  // The head keeps room for 16 links, but searches start at this level, so an empty list looks at
  // one chain only.
  l->head->level = 1;
  l->hash = hash ? hash : skiplist_defaultHash;
  l->compare = compare ? compare : skiplist_defaultCompare;
  if (gRecording) {
    SkipDebug *d = (SkipDebug *)mem_alloc(sizeof(SkipDebug));
    d->list = l;
    d->flags = SLD_ALIVE;
    // Tested after the defaults are filled in, so a null callback and an explicitly passed default
    // are recorded alike.
    if (l->compare == skiplist_defaultCompare) d->flags |= SLD_VOIDCMP;
    if (l->hash == skiplist_defaultHash) d->flags |= SLD_VOIDHASH;
    d->file = file;
    d->line = line;
    d->key_tostring = printer ? printer : skiplist_keyToString;
    if (gMasterList == NULL) gMasterList = vec_new();
    vec_add(gMasterList, d);
    l->debug = d;
  }
  return l;
}

// Walks the bottom chain, which links every node exactly once. The head's links still point at
// freed nodes afterwards, so the caller has to free the head or reset them.
static void skiplist_freeNodes(Skiplist *l) {
  SkipNode *n = l->head->next[0];
  while (n) {
    SkipNode *nx = n->next[0];
    free(n);
    n = nx;
  }
}

void skiplist_destroy(Skiplist *l) {
  if (l == NULL) return;
  skiplist_freeNodes(l);
  free(l->head);
  if (l->debug) {
    Skiplist *h = l;
    ZASSERT(isalive(h));
    // The record stays in the master list with its counters; only the flag changes.
    l->debug->flags &= ~(uint32_t)SLD_ALIVE;
  }
  free(l);
}

void skiplist_clear(Skiplist *l) {
  ZASSERT(l != NULL);
  skiplist_freeNodes(l);
  // Both arrays would otherwise keep pointers to freed nodes. The head, the callbacks and any
  // debug record are kept, so the list can be filled again at once.
  for (int i = 0; i < SKIPLIST_MAX_LEVEL; i++) {
    l->head->next[i] = NULL;
    l->path[i] = NULL;
  }
  l->head->level = 1;
  l->count = 0;
}

/* Fills the search path; stops at the first match unless full is set.
   Result: the node holding the key, or null.  When chain is given, it
   receives the number of entries with the key's sort key met at the bottom. */
static SkipNode *skiplist_search(Skiplist *l, const void *key, int full, uint32_t *chain) {
  uint32_t h = l->hash(key);
  SkipNode *x = l->head;
  SkipNode *found = NULL;
  uint32_t met = 0;
  /* The levels in use are all set below; those above stay null. */
  if (full)
    for (int i = (int)l->head->level; i < SKIPLIST_MAX_LEVEL; i++) l->path[i] = NULL;
  // Each level resumes from the node the level above reached. With sort keys 5, 9 and 12, where
  // only 9 has two levels, a search for 12 moves from the head to 9 on level 1 and then needs one
  // step on level 0; path holds 9 for both levels.
  for (int i = (int)l->head->level - 1; i >= 0; i--) {
    SkipNode *n;
    while ((n = x->next[i]) != NULL) {
      if (n->hash < h) {
        x = n;
        continue;
      }
      if (n->hash > h) break;
      int c = l->compare(key, n->key);
      if (i == 0) met++;
      if (c > 0) {
        x = n;
        continue;
      }
      // In a full search a match only ends the current level. x stays in front of the match, so
      // the lower levels find their own predecessors of the same node, which removal needs to
      // unlink it everywhere.
      if (c == 0) {
        found = n;
        if (!full) {
          l->path[i] = x;
          return found;
        }
      }
      break;
    }
    l->path[i] = x;
  }
  if (chain) *chain = met;
  return found;
}

static void skiplist_printNode(const Skiplist *l, const SkipNode *n) {
  SkiplistKeyPrinter key_tostring = l->debug ? l->debug->key_tostring : NULL;
  // Printing works only for lists with a debug record, because the key printer is stored nowhere
  // else.
  ZASSERT(key_tostring != NULL);
  /* The head has no key; it prints as the default printer shows a null key. */
  zeldebug_printf("KEY: %s", n == l->head ? "NULL" : key_tostring(n->key));
  zeldebug_printf("    number: %u", n->serial);
  zeldebug_printf("    hash:   %X", n->hash);
  zeldebug_printf("    order:  %u", n->level);
  for (int i = (int)n->level - 1; i >= 0; i--) {
    const SkipNode *nx = n->next[i];
    zeldebug_printf("        %u) %s", (unsigned)i, nx ? key_tostring(nx->key) : "Nil");
  }
}

static void skiplist_printList(const Skiplist *l) {
  zeldebug_printf("HEAD(%4d)", (int)l->count);
  for (const SkipNode *n = l->head; n; n = n->next[0]) skiplist_printNode(l, n);
}

/* Every chain must be in sort-key order; a violation is written to the log and aborts. */
static void skiplist_checkOrder(const Skiplist *l, const char *file, int line) {
  for (uint32_t i = 0; i < l->head->level; i++) {
    for (const SkipNode *n = l->head->next[i]; n && n->next[i]; n = n->next[i]) {
      // Equal sort keys pass; the order that the compare callback gives among them is not checked.
      if (n->hash > n->next[i]->hash) {
        zeldebug_printf("SKIPLIST Node out-of-order: @ %s:%d", file, line);
        skiplist_printNode(l, n->next[i]);
        zeldebug_puts("List AFTER:");
        skiplist_printList(l);
        ZASSERT(0);
      }
    }
  }
}

// Searches first, so a duplicate key returns before anything is allocated or linked. Key and value
// are stored as bare pointers, and later searches read the key again, so it must stay valid and
// keep its order while it is in the list.
int skiplist_insert_func(Skiplist *l, const void *key, const void *value, const char *file, int line) {
  ZASSERT(l != NULL);
  Skiplist *h = l;
  ZASSERT(h->debug == NULL || isalive(h));
  uint32_t chain = 0;
  SkipNode *found = skiplist_search(l, key, 1, &chain);
  if (l->debug) {
    uint32_t c = chain + (found ? 0 : 1);
    if (c > l->debug->max_chain) l->debug->max_chain = c;
  }
  if (found) return 0;

  uint32_t level = 1;
  for (;;) {
    if ((skiplist_random() & 3) != 0) break;
    // Lets a new node rise at most one level above the list's current one. At list level 1 the cap
    // is 1, so the node can reach 2 and then stops; at 15 or 16 the cap is 15, so 16 is the
    // highest result.
    uint32_t cap = l->head->level < SKIPLIST_MAX_LEVEL - 1 ? l->head->level : SKIPLIST_MAX_LEVEL - 1;
    if (level > cap) break;
    level++;
  }
  if (level > l->head->level) {
    l->head->level = level;
    // The search set path only for the levels in use and nulled the rest. The one level just
    // opened has no nodes yet, so its predecessor is the head.
    l->path[level - 1] = l->head;
  }

  SkipNode *n = skiplist_newNode(level);
  n->value = (void *)value;
  n->key = key;
  // The hash callback runs a second time here and must return what it gave the search, or the node
  // lands out of order.
  n->hash = l->hash(key);
  for (int i = (int)level - 1; i >= 0; i--) {
    SkipNode *op = l->path[i];
    ZASSERT(op);
    n->next[i] = op->next[i];
    op->next[i] = n;
  }
  uint32_t before = l->count++;

  if (l->debug) {
    SkipDebug *d = l->debug;
    SkipNode *pred = l->path[0];
    uint32_t predHash = pred == l->head ? 0 : pred->hash;
    if (predHash == n->hash || (n->next[0] && n->next[0]->hash == n->hash)) {
      d->clashes++;
      zeldebug_tracef(file, line, "SKIPLIST @ %s:%d (#%u) clashed %d times inserting (%p,%p)", d->file, d->line,
                      before, 1, key, value);
    }
    d->inserts++;
    if (l->count > d->max_usage) d->max_usage = l->count;
    // Walks all chains after each insertion, which makes insertion linear in the list's size while
    // the list is recorded.
    skiplist_checkOrder(l, file, line);
  }
  return 1;
}

// Returns the value that was stored, so a null value looks the same as a missing key. The list's
// level is not lowered, even when the top chain becomes empty.
void *skiplist_remove(Skiplist *l, const void *key) {
  ZASSERT(l != NULL);
  /* Nothing reads path but after a search of its own. */
  if (l->count == 0) return NULL;
  SkipNode *n = skiplist_search(l, key, 1, NULL);
  if (n == NULL) return NULL;
  for (uint32_t i = 0; i < n->level; i++) {
    SkipNode *op = l->path[i];
    ZASSERT(op);
    if (op->next[i] == n) op->next[i] = n->next[i];
  }
  l->count--;
  void *v = n->value;
  free(n);
  return v;
}

// A stored null value cannot be told from a missing key here; skiplist_haskey can tell them apart.
void *skiplist_lookup(Skiplist *l, const void *key) {
  ZASSERT(l != NULL);
  SkipNode *n = skiplist_search(l, key, 0, NULL);
  return n ? n->value : NULL;
}

int skiplist_haskey(Skiplist *l, const void *key) {
  if (l == NULL) return 0;
  return skiplist_search(l, key, 0, NULL) != NULL;
}

void *skiplist_lookupFloor(Skiplist *l, const void *key) {
  ZASSERT(l != NULL);
  SkipNode *n = skiplist_search(l, key, 1, NULL);
  if (n) return n->value;
  // After a full search without a match, path[0] is the last entry before the key's place. With
  // entries 10 and 20, 15 yields the value of 10, while 5 ends at the head and yields null.
  SkipNode *pred = l->path[0];
  return pred == l->head ? NULL : pred->value;
}

void *skiplist_lookupAbove(Skiplist *l, const void *key) {
  ZASSERT(l != NULL);
  SkipNode *n = skiplist_search(l, key, 1, NULL);
  // Without a match, the successor of path[0] is the first entry past the key's place, and the
  // head serves as predecessor too: with entries 10 and 20, both 10 and 15 yield 20's value, 5
  // yields 10's and 20 yields null.
  SkipNode *after = n ? n->next[0] : l->path[0]->next[0];
  return after ? after->value : NULL;
}

void *skiplist_first(Skiplist *l) {
  ZASSERT(l != NULL);
  SkipNode *n = l->head->next[0];
  return n ? n->value : NULL;
}

uint32_t skiplist_count(const Skiplist *l) {
  ZASSERT(l != NULL);
  return l->count;
}

/* New vector of every node's key (keys != 0) or value, in list order. */
static Vector *skiplist_collect(const Skiplist *l, int keys) {
  Vector *v = vec_new();
  for (const SkipNode *n = l->head->next[0]; n; n = n->next[0]) vec_add(v, keys ? n->key : n->value);
  return v;
}

Vector *skiplist_values(const Skiplist *l) {
  ZASSERT(l != NULL);
  return skiplist_collect(l, 0);
}

Vector *skiplist_keys(const Skiplist *l) {
  ZASSERT(l != NULL);
  return skiplist_collect(l, 1);
}

int skiplist_walk(const Skiplist *l, void *ctx, SkiplistWalkFunc fn) {
  ZASSERT(l != NULL);
  for (const SkipNode *n = l->head->next[0]; n;) {
    // The link is read before fn runs, so the walk does not touch n again and carries on even if
    // fn removes that very entry.
    const SkipNode *nx = n->next[0];
    fn(ctx, (void *)n->key, n->value);
    n = nx;
  }
  return 0;
}

Skiplist *skiplist_copy(Skiplist *l) {
  ZASSERT(l != NULL);
  Skiplist *c = skiplist_new(l->hash, l->compare, NULL);
  // Inserting anew gives the copy its own nodes and freshly drawn levels; keys and values are
  // shared with the source.
  for (const SkipNode *n = l->head->next[0]; n; n = n->next[0]) skiplist_insert(c, n->key, n->value);
  return c;
}

// Affects only lists created afterwards; a list that already has a record goes on updating it.
void skiplist_masterListOn(int flag) { gRecording = flag != 0; }

/* Most clashes first, then most inserts, then highest usage. */
static int skiplist_debugOrder(const void *a, const void *b) {
  const SkipDebug *x = *(const SkipDebug *const *)a;
  const SkipDebug *y = *(const SkipDebug *const *)b;
  // Compared rather than subtracted, because a difference of unsigned counters could wrap and give
  // the wrong sign.
  if (x->clashes != y->clashes) return x->clashes > y->clashes ? -1 : 1;
  if (x->inserts != y->inserts) return x->inserts > y->inserts ? -1 : 1;
  if (x->max_usage != y->max_usage) return x->max_usage > y->max_usage ? -1 : 1;
  return 0;
}

void skiplist_dumpMasterList(void) {
  zeldebug_puts("# Skiplist Master List:");
  if (gMasterList == NULL || vec_size(gMasterList) == 0) {
    zeldebug_puts("# None.");
    return;
  }
  // Sorts the master list in place, so the order of creation is lost after the first dump.
  vec_sort(gMasterList, skiplist_debugOrder);
  zeldebug_puts("# ptr    file:line    max_usage    clashes/inserts    max_chain    voidcmp    voidhash    alive");
  for (uint32_t i = 0; i < vec_size(gMasterList); i++) {
    const SkipDebug *d = (const SkipDebug *)vec_elementAt(gMasterList, i);
    zeldebug_printf("# %p    %s:%d    %u    %u/%u    %u    %c    %c    %c", (void *)d->list, d->file, d->line,
                    d->max_usage, d->clashes, d->inserts, d->max_chain, (d->flags & SLD_VOIDCMP) ? 'Y' : 'N',
                    (d->flags & SLD_VOIDHASH) ? 'Y' : 'N', (d->flags & SLD_ALIVE) ? 'Y' : 'N');
  }
}
