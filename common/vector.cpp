/*
** vector: growable pointer array with a stack of iterators, and the vectors'
** debug master list.
*/
#include "vector.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "osdep.h"
#include "zassert.h"
#include "zeldebug.h"

// Keeps pointer arrays that start without storage and grow by doubling, with cursors that stay
// usable while the array changes. Additions pass through vec_grow before writing, so data stays
// null until something is stored. Open iterations hang off the vector as a linked stack whose
// records come from one shared pool. Elements are held as bare pointers and are not freed here.
// While recording is on, new vectors also get a debug record that outlives them, and the dump
// sorts and totals those records by creation site.
#define VEC_DEFAULT_CAPACITY 10
#define VEC_ITER_POOL_MAX 8192
#define VDBG_ALIVE 1u

struct VecIter {
  uint32_t next;   /* index the next step reads */
  VecIter *below;
};

// Record kept on the master list after its vector is gone. Once VDBG_ALIVE is cleared, vec points
// to freed memory, so test the flag before using it.
struct VecDebug {
  Vector *vec;
  uint32_t flags;
  const char *file;
  int line;
  uint32_t capacity;
  uint32_t max_count;
};

/* One creation site of the summary; the list ends with the "Total Summary" node. */
struct VecSummary {
  const char *file;
  int line;
  uint64_t living, dead, total;
  uint64_t living_cap, dead_cap, total_cap;
  VecSummary *next;
};

static uint32_t gVecSerial;
static Freecache *gIterPool;
static int gRecording;
static Vector *gMasterList;
static VecSummary gTotalSummary = {"Total Summary", 0, 0, 0, 0, 0, 0, 0, NULL};
static VecSummary *gSummaryList = &gTotalSummary;

// A vector without a debug record counts as alive, so the assertions built on this can fail only
// for recorded vectors.
static int is_alive(const Vector *v) { return v->debug == NULL || (v->debug->flags & VDBG_ALIVE) != 0; }

/* Make index m usable: double from the current (or initial) capacity until it exceeds m. */
static void vec_grow(Vector *v, uint32_t m) {
  // Callers pass the highest index they will touch. With capacity 10 and m = 45 the loop goes 20,
  // 40, 80; with capacity 0 and m = 0 the first block gets the initial capacity.
  if (m < v->capacity) return;
  ZASSERT(is_alive(v));
  /* An initial capacity of 0 would never double; start such vectors at the default. */
  uint64_t cap = v->capacity ? (uint64_t)v->capacity * 2 : (v->init_capacity ? v->init_capacity : VEC_DEFAULT_CAPACITY);
  while (cap <= m) cap *= 2;
  // The size is computed in 64 bits because the allocation below casts it to 32. Starting from 10
  // with 8-byte pointers, 335,544,320 slots is the last size that passes; the next doubling ends
  // here.
  if (cap > UINT32_MAX || cap * sizeof(void *) > UINT32_MAX) alert_fatal(296);
  void **data = (void **)mem_alloc((uint32_t)(cap * sizeof(void *)));
  // On the first growth data is still null and count is 0, so there is nothing to copy.
  if (v->count) memcpy(data, v->data, v->count * sizeof(void *));
  free(v->data);
  v->data = data;
  v->capacity = (uint32_t)cap;
  if (v->debug) v->debug->capacity = v->capacity;
}

static void vec_noteCount(Vector *v) {
  if (v->debug && v->count > v->debug->max_count) v->debug->max_count = v->count;
}

static VecDebug *vec_newDebug(Vector *v, const char *file, int line) {
  VecDebug *d = (VecDebug *)mem_alloc(sizeof(VecDebug));
  d->vec = v;
  d->flags = VDBG_ALIVE;
  d->file = file;
  d->line = line;
  return d;
}

static Vector *vec_make(uint32_t init_capacity, const char *file, int line, int record) {
  // The pool is created with the first vector, so iterator calls on an existing vector can use it
  // without checking.
  if (gIterPool == NULL) gIterPool = freecache_new(sizeof(VecIter), VEC_ITER_POOL_MAX);
  // Just init_capacity and serial are filled in below; count, capacity, data, iters and debug
  // depend on mem_alloc returning zeroed memory.
  Vector *v = (Vector *)mem_alloc(sizeof(Vector));
  v->init_capacity = init_capacity;
  v->serial = ++gVecSerial;
  if (record && gRecording && gMasterList != NULL) {
    v->debug = vec_newDebug(v, file, line);
    vec_add(gMasterList, v->debug);
  }
  return v;
}

Vector *vec_new_func(const char *file, int line) { return vec_make(VEC_DEFAULT_CAPACITY, file, line, 1); }

Vector *vec_newSized_func(uint32_t init_capacity, const char *file, int line) {
  return vec_make(init_capacity, file, line, 1);
}

// The copy shares the element pointers but has its own array of the same capacity. Open iterators
// are not carried over, so its iterator stack starts empty.
Vector *vec_copy_func(const Vector *v, const char *file, int line) {
  if (v == NULL) return NULL;
  ZASSERT(is_alive(v));
  Vector *c = vec_make(v->init_capacity, file, line, 0);
  // vec_make has already advanced the global counter; the copy then takes the source's serial,
  // which leaves a gap in the numbering.
  c->serial = v->serial;
  c->count = v->count;
  c->capacity = v->capacity;
  if (v->capacity) {
    c->data = (void **)mem_alloc((uint32_t)(v->capacity * sizeof(void *)));
    if (v->count) memcpy(c->data, v->data, v->count * sizeof(void *));
  }
  // What decides this is whether the source has a record, not gRecording, so copies of recorded
  // vectors are still listed after recording is switched off.
  if (v->debug) {
    c->debug = vec_newDebug(c, file, line);
    c->debug->capacity = c->capacity;
    c->debug->max_count = v->count;
    if (gMasterList) vec_add(gMasterList, c->debug);
  }
  return c;
}

void vec_destroy(Vector *v) {
  if (v == NULL) return;
  free(v->data);
  // Iterators still open go back to the pool, so a loop that was left early does not lose its
  // records.
  while (v->iters) {
    VecIter *it = v->iters;
    v->iters = it->below;
    freecache_add(gIterPool, it);
  }
  if (v->debug) {
    ZASSERT(is_alive(v));
    // The record stays on the master list, so the dump can count this vector as dead.
    v->debug->flags &= ~VDBG_ALIVE;
  }
  free(v);
}

uint32_t vec_add(Vector *v, const void *p) {
  ZASSERT(v != NULL);
  vec_grow(v, v->count);
  ZASSERT(is_alive(v));
  ZASSERT(v->data != NULL);
  uint32_t index = v->count;
  v->data[v->count++] = (void *)p;
  vec_noteCount(v);
  return index;
}

uint32_t vec_addNotPresent(Vector *v, const void *p) {
  ZASSERT(v != NULL);
  uint32_t i = vec_indexOf(v, p);
  return i != VEC_NOT_FOUND ? i : vec_add(v, p);
}

/* Passes each of n's elements to add; returns the count n had on entry. */
static uint32_t vec_addEach(Vector *v, const Vector *n, uint32_t (*add)(Vector *, const void *)) {
  /* Read the count first: n may be v itself. */
  uint32_t count = n->count;
  // n->data is read afresh on each pass because, when n is v, an add may grow the vector and
  // replace the array.
  for (uint32_t i = 0; i < count; i++) add(v, n->data[i]);
  return count;
}

uint32_t vec_addAll(Vector *v, const Vector *n) {
  ZASSERT(v != NULL);
  ZASSERT(n != NULL);
  return vec_addEach(v, n, vec_add);
}

// Each test sees the earlier additions, so duplicates within n are added once. The result is n's
// size, not the number added.
uint32_t vec_addAllNotPresent(Vector *v, const Vector *n) {
  ZASSERT(v != NULL);
  ZASSERT(n != NULL);
  return vec_addEach(v, n, vec_addNotPresent);
}

// An index past the end appends. An iterator whose next index equals the insertion point moves
// past the new element and will not return it, whereas an element appended with vec_add is still
// visited.
void vec_insert(Vector *v, const void *p, uint32_t index) {
  ZASSERT(v != NULL);
  if (index > v->count) index = v->count;
  vec_grow(v, v->count);
  ZASSERT(is_alive(v));
  ZASSERT(v->data != NULL);
  memmove(v->data + index + 1, v->data + index, (v->count - index) * sizeof(void *));
  v->data[index] = (void *)p;
  v->count++;
  vec_noteCount(v);
  /* The new element sits before these iterators' next index: keep them on their elements. */
  for (VecIter *it = v->iters; it; it = it->below)
    if (it->next >= index) it->next++;
}

// The target is the element's final index: in A B C D, moving 1 to 3 gives A C D B, and moving 3
// to 1 gives A D B C. Open iterators keep their indexes.
void vec_move(Vector *v, uint32_t from, uint32_t to) {
  ZASSERT(v != NULL);
  if (from >= v->count || from == to) return;
  vec_grow(v, to > v->count ? to : v->count);
  ZASSERT(v->data != NULL);
  void *p = v->data[from];
  if (from < to)
    memmove(v->data + from, v->data + from + 1, (to - from) * sizeof(void *));
  else
    memmove(v->data + to + 1, v->data + to, (from - to) * sizeof(void *));
  v->data[to] = p;
}

void vec_setAt(Vector *v, const void *p, uint32_t index) {
  ZASSERT(v != NULL);
  vec_grow(v, index > v->count ? index : v->count);
  ZASSERT(is_alive(v));
  ZASSERT(v->data != NULL);
  if (index >= v->count) {
    /* Slots between the old count and index may still hold elements dropped
       by vec_pop or vec_removeAll; they must read as null. */
    memset(v->data + v->count, 0, (index - v->count) * sizeof(void *));
    // With count 3 and index 6, slots 3 to 5 are cleared and the count becomes 7.
    v->count = index + 1;
  }
  v->data[index] = (void *)p;
  vec_noteCount(v);
}

void vec_setEach(Vector *v, const void *p, const Vector *indices) {
  ZASSERT(v != NULL);
  uint32_t n = vec_size(indices), top = 0;
  if (n == 0) return;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t x = (uint32_t)(uintptr_t)indices->data[i];
    if (x > top) top = x;
  }
  // Storing null at the highest index grows the array and clears the gap in one step, so the
  // writes below are all within count.
  if (top >= v->count) vec_setAt(v, NULL, top);
  for (uint32_t i = 0; i < n; i++) v->data[(uint32_t)(uintptr_t)indices->data[i]] = (void *)p;
}

// Removes the first occurrence only, matched by pointer; returns 1 if one was found, otherwise 0.
int vec_remove(Vector *v, const void *p) {
  ZASSERT(v != NULL);
  uint32_t i = vec_indexOf(v, p);
  return i != VEC_NOT_FOUND ? vec_removeAt(v, i) : 0;
}

// An iterator whose next index equals the removed one needs no change, since the successor slides
// into that slot. Removing the element just returned from slot 1 takes next from 2 back to 1.
int vec_removeAt(Vector *v, uint32_t index) {
  ZASSERT(v != NULL);
  if (index >= v->count) return 0;
  ZASSERT(v->data != NULL);
  memmove(v->data + index, v->data + index + 1, (v->count - index - 1) * sizeof(void *));
  v->data[--v->count] = NULL;
  /* An iterator past the removed slot steps back so it does not skip the successor. */
  for (VecIter *it = v->iters; it; it = it->below)
    if (it->next > index) it->next--;
  return 1;
}

void vec_removeAll(Vector *v) {
  ZASSERT(v != NULL);
  // The array, its old pointers and the open iterators are left as they are.
  v->count = 0;
}

void *vec_top(const Vector *v) {
  ZASSERT(v != NULL);
  if (v->count == 0) return NULL;
  ZASSERT(v->data != NULL);
  return v->data[v->count - 1];
}

// Unlike vec_removeAt, this leaves the pointer in its slot and does not adjust iterators; one now
// past the end simply reports no more elements.
void *vec_pop(Vector *v) {
  ZASSERT(v != NULL);
  if (v->count == 0) return NULL;
  ZASSERT(v->data != NULL);
  return v->data[--v->count];
}

uint32_t vec_indexOf(const Vector *v, const void *p) {
  ZASSERT(v != NULL);
  for (uint32_t i = 0; i < v->count; i++)
    if (v->data[i] == p) return i;
  return VEC_NOT_FOUND;
}

void vec_sort(Vector *v, int (*compare)(const void *, const void *)) {
  ZASSERT(v != NULL);
  if (v->count > 1) osdep_qsort(v->data, v->count, sizeof(void *), compare);
}

// Pushes a new cursor rather than rewinding the current one, so an inner loop over the same vector
// leaves the outer position intact. Each reset needs a vec_iterDone with 0 to pop it.
void vec_iterReset(Vector *v) {
  if (v == NULL) return;
  VecIter *it = (VecIter *)freecache_get(gIterPool);
  it->next = 0;
  it->below = v->iters;
  v->iters = it;
}

int vec_iterHasNext(const Vector *v) {
  if (v == NULL) return 0;
  ZASSERT(v->iters != NULL);
  return v->iters->next < v->count;
}

// Null can mean the end or a stored null element; vec_iterHasNext tells them apart.
void *vec_iterNext(Vector *v) {
  if (v == NULL) return NULL;
  ZASSERT(v->iters != NULL);
  if (v->iters->next >= v->count) return NULL;
  return v->data[v->iters->next++];
}

void *vec_iterLook(const Vector *v) {
  if (v == NULL) return NULL;
  ZASSERT(v->iters != NULL);
  if (v->iters->next >= v->count) return NULL;
  return v->data[v->iters->next];
}

void *vec_iterFirst(Vector *v) {
  vec_iterReset(v);
  return vec_iterNext(v);
}

// Passes its argument through so it can serve as the loop condition, popping the cursor when that
// is 0. A loop left by break must call it with 0, or the enclosing loop would continue on the
// inner cursor.
int vec_iterDone(Vector *v, int more) {
  if (v == NULL) {
    ZASSERT(!more);
    return more;
  }
  ZASSERT(v->iters != NULL);
  if (!more) {
    VecIter *it = v->iters;
    v->iters = it->below;
    freecache_add(gIterPool, it);
  }
  return more;
}

void vec_masterListOn(int flag) {
  if (flag) {
    /* The list itself is not recorded. */
    gMasterList = vec_make(VEC_DEFAULT_CAPACITY, __FILE__, __LINE__, 0);
    gRecording = 1;
  } else {
    // The list is kept so that it can still be dumped.
    gRecording = 0;
  }
}

/* Capacity descending, then max_count ascending, file, line. */
static int vec_debugCompare(const void *a, const void *b) {
  // The sort hands over addresses of slots, hence the double indirection.
  const VecDebug *x = *(const VecDebug *const *)a;
  const VecDebug *y = *(const VecDebug *const *)b;
  // The fields are unsigned, so they are compared rather than subtracted, which would wrap.
  if (x->capacity != y->capacity) return x->capacity > y->capacity ? -1 : 1;
  if (x->max_count != y->max_count) return x->max_count < y->max_count ? -1 : 1;
  int c = strcmp(x->file, y->file);
  if (c) return c;
  return x->line < y->line ? -1 : x->line > y->line;
}

static VecSummary *vec_summaryFor(const char *file, int line) {
  for (VecSummary *s = gSummaryList; s; s = s->next)
    if (s != &gTotalSummary && s->line == line && strcmp(s->file, file) == 0) return s;
  VecSummary *s = (VecSummary *)mem_alloc(sizeof(VecSummary));
  s->file = file;
  s->line = line;
  // New sites go in front, which keeps the total node last.
  s->next = gSummaryList;
  gSummaryList = s;
  return s;
}

static void vec_summaryCount(VecSummary *s, const VecDebug *d) {
  if (d->flags & VDBG_ALIVE) {
    s->living++;
    s->living_cap += d->capacity;
  } else {
    s->dead++;
    s->dead_cap += d->capacity;
  }
  s->total++;
  s->total_cap += d->capacity;
}

void vec_dumpMasterList(void) {
  if (gMasterList == NULL) return;
  vec_sort(gMasterList, vec_debugCompare);
  zeldebug_puts("# Living Vector Master List:");
  zeldebug_puts("# ptr    file:line    max_count/capacity    alive");
  for (uint32_t i = 0; i < gMasterList->count; i++) {
    const VecDebug *d = (const VecDebug *)gMasterList->data[i];
    // Each record is tallied twice, under its site and in the total; dead ones appear only in
    // these figures.
    vec_summaryCount(vec_summaryFor(d->file, d->line), d);
    vec_summaryCount(&gTotalSummary, d);
    if (d->flags & VDBG_ALIVE)
      zeldebug_printf("# %p    %s:%d    %u/%u    %c", (void *)d->vec, d->file, d->line, d->max_count, d->capacity, 'Y');
  }
  zeldebug_puts("# Vector Master List Summary:");
  zeldebug_puts("#                                                                  Living              Dead                Total");
  zeldebug_puts("#                                file:line                         vectors/capacity    vectors/capacity    vectors/capacity");
  for (const VecSummary *s = gSummaryList; s; s = s->next)
    zeldebug_printf("# %35s:%-5d                        %ju/%ju    %ju/%ju    %ju/%ju", s->file, s->line,
                    (uintmax_t)s->living, (uintmax_t)s->living_cap, (uintmax_t)s->dead, (uintmax_t)s->dead_cap,
                    (uintmax_t)s->total, (uintmax_t)s->total_cap);
}
