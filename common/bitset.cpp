/*
** bitset: fixed-width sets of small integers.  The same source serves both
** library builds; BITSET_WORDS selects the width.
*/
#include "bitset.h"

#include <cstddef>
#include <cstdint>

#include "freecache.h"
#include "stringcache.h"
#include "vector.h"
#include "zassert.h"

#ifndef BITSET_WORDS
#error "BITSET_WORDS must be set by the build (1 or 2)"
#endif
#if BITSET_WORDS != 1 && BITSET_WORDS != 2
#error "BITSET_WORDS must be 1 or 2"
#endif

#define NWORDS BITSET_WORDS

/* Link-time guard of the variant: the build makes the linker take this
** object through orvik_bitset_words<N>, and both variants define
** orvik_bitset_variant, so a program holding both widths does not link. */
#define BITSET_MARK2(n) orvik_bitset_words##n
// The extra macro level lets BITSET_WORDS expand to its number before ## pastes it, so a two-word
// build yields orvik_bitset_words2; pasting directly would give orvik_bitset_wordsBITSET_WORDS.
#define BITSET_MARK(n) BITSET_MARK2(n)
extern "C" {
extern const int orvik_bitset_variant;
extern const int BITSET_MARK(BITSET_WORDS);
const int orvik_bitset_variant = BITSET_WORDS;
const int BITSET_MARK(BITSET_WORDS) = BITSET_WORDS;
}
#define CAPACITY ((uint64_t)NWORDS * 64)
#define FREE_MAX 8192

struct BitsetIter {
  uint64_t position; /* next value to look at, 0..C */
  BitsetIter *next;
};

struct Bitset {
  uint64_t words[NWORDS];
  uint32_t id;
  BitsetIter *iterator; /* top of the iterator stack */
};

static uint32_t gBitsetId;
static Freecache *free_sets;
static Freecache *free_iterators;

static int isEmptyRec(const Bitset *b) {
  if (b == NULL) return 1;
  for (int i = 0; i < NWORDS; i++)
    if (b->words[i]) return 0;
  return 1;
}

static int has(const Bitset *b, uint64_t v) { return (b->words[v / 64] >> (v % 64)) & 1; }

/* Smallest member at or after pos; C when none. */
static uint64_t nextFrom(const Bitset *b, uint64_t pos) {
  // Shifting drops the members below pos in its word, and an empty remainder moves on to the start
  // of the next word. With members 3 and 70 in a two-word set and pos 4, word 0 shifted by 4 is 0,
  // pos becomes 64, and bit 6 of word 1 gives 70.
  while (pos < CAPACITY) {
    uint64_t w = b->words[pos / 64] >> (pos % 64);
    if (w) return pos + (uint64_t)__builtin_ctzll(w);
    pos = (pos / 64 + 1) * 64;
  }
  return CAPACITY;
}

Bitset *bitset_new(void) {
  if (free_sets == NULL) {
    free_sets = freecache_new(sizeof(Bitset), FREE_MAX);
    free_iterators = freecache_new(sizeof(BitsetIter), FREE_MAX);
  }
  Bitset *b = (Bitset *)freecache_get(free_sets);
  // Only the id is written here, so the code counts on freecache_get supplying zeroed words and an
  // empty iterator stack. A recycled record gets a fresh id too.
  b->id = ++gBitsetId;
  return b;
}

void bitset_destroy(Bitset *b) {
  if (b == NULL) return;
  ZASSERT(free_sets != NULL);
  // A loop left early leaves its iterator on the stack, so what remains is handed back before the
  // set itself; afterwards the links would be unreachable.
  while (b->iterator) {
    BitsetIter *it = b->iterator;
    b->iterator = it->next;
    freecache_add(free_iterators, it);
  }
  freecache_add(free_sets, b);
}

Bitset *bitset_clone(const Bitset *b) {
  if (isEmptyRec(b)) return NULL;
  Bitset *c = bitset_new();
  for (int i = 0; i < NWORDS; i++) c->words[i] = b->words[i];
  return c;
}

void bitset_copy(Bitset **dest, const Bitset *b) {
  ZASSERT(dest != NULL);
  // An empty source clears an existing destination but doesn't create one, so a null *dest stays
  // null.
  if (isEmptyRec(b)) {
    if (*dest)
      for (int i = 0; i < NWORDS; i++) (*dest)->words[i] = 0;
    return;
  }
  if (*dest == NULL) *dest = bitset_new();
  // Copying over a set that is being iterated is refused, because its positions would then refer
  // to other contents. The empty-source path above returns before this check.
  ZASSERT((*dest)->iterator == NULL);
  for (int i = 0; i < NWORDS; i++) (*dest)->words[i] = b->words[i];
}

void bitset_add(Bitset **sp, uint64_t mp) {
  ZASSERT(sp != NULL);
  // A value outside the range is a caller error here, while bitset_remove and bitset_contains just
  // answer 0 for it.
  ZASSERT(bitset_canContain(mp));
  if (*sp == NULL) *sp = bitset_new();
  (*sp)->words[mp / 64] |= (uint64_t)1 << (mp % 64);
}

// The mask reaches only the first word, so values from 64 up need bitset_add.
void bitset_addMask(Bitset **sp, uint64_t mask) {
  ZASSERT(sp != NULL);
  if (mask == 0) return;
  if (*sp == NULL) *sp = bitset_new();
  (*sp)->words[0] |= mask;
}

int bitset_remove(Bitset **sp, uint64_t v) {
  if (!bitset_canContain(v)) return 0;
  ZASSERT(sp != NULL);
  Bitset *b = *sp;
  if (b == NULL || !has(b, v)) return 0;
  b->words[v / 64] &= ~((uint64_t)1 << (v % 64));
  return 1;
}

void bitset_empty(Bitset **sp) {
  ZASSERT(sp != NULL);
  if (*sp)
    for (int i = 0; i < NWORDS; i++) (*sp)->words[i] = 0;
}

void bitset_union(Bitset **sd, const Bitset *b) {
  if (isEmptyRec(b)) return;
  ZASSERT(sd != NULL);
  if (*sd == NULL) *sd = bitset_new();
  for (int i = 0; i < NWORDS; i++) (*sd)->words[i] |= b->words[i];
}

void bitset_intersect(Bitset **sd, const Bitset *b) {
  ZASSERT(sd != NULL);
  if (*sd == NULL) return;
  if (isEmptyRec(b)) {
    for (int i = 0; i < NWORDS; i++) (*sd)->words[i] = 0;
    return;
  }
  for (int i = 0; i < NWORDS; i++) (*sd)->words[i] &= b->words[i];
}

void bitset_complement(Bitset **sd, const Bitset *b) {
  ZASSERT(sd != NULL);
  if (*sd == NULL || b == NULL) return;
  for (int i = 0; i < NWORDS; i++) (*sd)->words[i] &= ~b->words[i];
}

void bitset_difference(Bitset **s1, const Bitset *b) {
  ZASSERT(s1 != NULL);
  if (isEmptyRec(b)) return;
  if (*s1 == NULL) *s1 = bitset_new();
  // Exclusive or keeps what is in just one of the two: {1, 2} with {2, 3} is 6 ^ 12 = 10, which is
  // {1, 3}.
  for (int i = 0; i < NWORDS; i++) (*s1)->words[i] ^= b->words[i];
}

Bitset *bitset_unionNew(const Bitset *a, const Bitset *b) {
  if (isEmptyRec(a) && isEmptyRec(b)) return NULL;
  Bitset *r = bitset_new();
  for (int i = 0; i < NWORDS; i++) r->words[i] = (a ? a->words[i] : 0) | (b ? b->words[i] : 0);
  return r;
}

Bitset *bitset_intersectNew(const Bitset *a, const Bitset *b) {
  if (isEmptyRec(a)) return NULL;
  Bitset *r = bitset_new();
  // Only an empty a gives null. Disjoint sets such as {1} and {2} give a new record without
  // members, so a caller must test with bitset_isEmpty and still destroy it.
  for (int i = 0; i < NWORDS; i++) r->words[i] = a->words[i] & (b ? b->words[i] : 0);
  return r;
}

Bitset *bitset_complementNew(const Bitset *a, const Bitset *b) {
  if (isEmptyRec(a)) return NULL;
  Bitset *r = bitset_new();
  for (int i = 0; i < NWORDS; i++) r->words[i] = a->words[i] & ~(b ? b->words[i] : 0);
  return r;
}

int bitset_contains(const Bitset *b, uint64_t v) {
  if (b == NULL || !bitset_canContain(v)) return 0;
  return (int)has(b, v);
}

int bitset_isEmpty(const Bitset *b) { return isEmptyRec(b); }

uint32_t bitset_size(const Bitset *b) {
  if (b == NULL) return 0;
  uint32_t n = 0;
  for (int i = 0; i < NWORDS; i++) n += (uint32_t)__builtin_popcountll(b->words[i]);
  return n;
}

uint64_t bitset_anyMember(const Bitset *b) {
  if (b == NULL) return CAPACITY;
  return nextFrom(b, 0);
}

// Reads a null set as zero words, so the queries below treat null and an empty record alike.
static uint64_t word(const Bitset *b, int i) { return b ? b->words[i] : 0; }

int bitset_queryEqual(const Bitset *a, const Bitset *b) {
  for (int i = 0; i < NWORDS; i++)
    if (word(a, i) != word(b, i)) return 0;
  return 1;
}

int bitset_queryIntersect(const Bitset *a, const Bitset *b) {
  for (int i = 0; i < NWORDS; i++)
    if (word(a, i) & word(b, i)) return 1;
  return 0;
}

int bitset_querySubset(const Bitset *a, const Bitset *b) {
  for (int i = 0; i < NWORDS; i++)
    if (word(b, i) & ~word(a, i)) return 0;
  return 1;
}

int bitset_queryComplement(const Bitset *a, const Bitset *b) {
  for (int i = 0; i < NWORDS; i++)
    if (word(a, i) & ~word(b, i)) return 1;
  return 0;
}

uint32_t bitset_hash(const Bitset *b) {
  if (b == NULL) return 0;
#if NWORDS == 2
  // Equal sets hash alike, an empty record giving 0 as null does. The high word is doubled before
  // mixing, so {0, 64} gives 2 ^ 1 = 3 where a plain exclusive or would cancel to 0; the cast
  // keeps the low 32 bits.
  return (uint32_t)((b->words[1] * 2) ^ b->words[0]);
#else
  return (uint32_t)b->words[0];
#endif
}

Vector *bitset_vector(const Bitset *b) {
  Vector *v = vec_new();
  if (b == NULL) return v;
  for (uint64_t i = 0; i < CAPACITY; i++)
    if (has(b, i)) vec_add(v, (const void *)(uintptr_t)i);
  return v;
}

int bitset_canContain(uint64_t v) { return v < CAPACITY; }

uint32_t bitset_id(const Bitset *b) { return b ? b->id : 0; }

const char *bitset_toString(const Bitset *b) {
  if (b == NULL) return stringcache_printf("%p: empty NULL set", (const void *)b);
#if NWORDS == 2
  return stringcache_printf("%p: [%08lX] [%08lX]", (const void *)b, (unsigned long)b->words[0],
                            (unsigned long)b->words[1]);
#else
  return stringcache_printf("%p: [%08lX]", (const void *)b, (unsigned long)b->words[0]);
#endif
}

void bitset_iterReset(Bitset *b) {
  if (b == NULL) return;
  if (free_iterators == NULL) free_iterators = freecache_new(sizeof(BitsetIter), FREE_MAX);
  BitsetIter *it = (BitsetIter *)freecache_get(free_iterators);
  it->position = 0;
  // Pushed on top, so an inner loop over the same set runs on its own position and the outer one
  // resumes once bitset_iterDone pops it. A reset therefore needs its matching pop.
  it->next = b->iterator;
  b->iterator = it;
}

uint64_t bitset_iterFirst(Bitset *b) {
  if (b == NULL) return CAPACITY;
  bitset_iterReset(b);
  return bitset_iterNext(b);
}

uint64_t bitset_iterNext(Bitset *b) {
  if (b == NULL) return CAPACITY;
  Bitset *sp = b;
  ZASSERT(sp->iterator != NULL);
  uint64_t v = nextFrom(sp, sp->iterator->position);
  // Stepping past the returned value makes the next call go on after it; at the end the position
  // stays at CAPACITY, so further calls keep returning CAPACITY.
  sp->iterator->position = v < CAPACITY ? v + 1 : CAPACITY;
  return v;
}

uint64_t bitset_iterLook(const Bitset *b) {
  if (b == NULL) return CAPACITY;
  const Bitset *sp = b;
  ZASSERT(sp->iterator != NULL);
  return nextFrom(sp, sp->iterator->position);
}

int bitset_iterHasNext(Bitset *b) {
  if (b == NULL) return 0;
  Bitset *sp = b;
  ZASSERT(sp->iterator != NULL);
  if (nextFrom(sp, sp->iterator->position) < CAPACITY) return 1;
  // Parking at the end makes the finish final: a member added later isn't picked up by this
  // iteration.
  sp->iterator->position = CAPACITY;
  return 0;
}

int bitset_iterDone(Bitset *b, int more) {
  // The pop happens only when more is 0; more is passed through as the loop condition. Leaving the
  // loop by break skips it, and the record then stays until bitset_destroy or an explicit call
  // with 0.
  if (!more && b != NULL) {
    Bitset *sp = b;
    ZASSERT(sp->iterator != NULL);
    ZASSERT(free_iterators != NULL);
    BitsetIter *it = sp->iterator;
    sp->iterator = it->next;
    freecache_add(free_iterators, it);
  }
  return more;
}
