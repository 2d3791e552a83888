/*
** matrix: sparse multi-index table on a skip list.
*/
#include "matrix.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "freecache.h"
#include "skiplist.h"
#include "vector.h"
#include "zassert.h"

struct MatrixCell {
  Matrix *owner;
  uint64_t value;
  uint64_t index[1]; /* one per dimension */
};

static MatrixCell *matrix_newCell(Matrix *m) {
  uint32_t n = m->dims ? m->dims : 1;
  MatrixCell *c = (MatrixCell *)mem_alloc((uint32_t)(sizeof(MatrixCell) + (n - 1) * sizeof(uint64_t)));
  c->owner = m;
  return c;
}

static uint32_t matrix_cellHash(const void *key) {
  const MatrixCell *c = (const MatrixCell *)key;
  uint32_t h = 0;
  for (uint32_t i = 0; i < c->owner->dims; i++) h += (uint32_t)c->index[i];
  return h;
}

/* Indices from the last dimension down; the first pair that differs decides.
   The low 32 bits are compared as unsigned numbers, which orders small
   indices exactly as their difference would while staying a consistent
   order for indices far apart (pointers); indices that share their low 32
   bits are then told apart by their full values, so distinct cells never
   merge. */
static int matrix_cellCompare(const void *a, const void *b) {
  const MatrixCell *x = (const MatrixCell *)a;
  const MatrixCell *y = (const MatrixCell *)b;
  uint32_t n = x->owner->dims;
  for (uint32_t i = n; i-- > 0;) {
    uint32_t p = (uint32_t)x->index[i], q = (uint32_t)y->index[i];
    if (p != q) return p < q ? -1 : 1;
  }
  for (uint32_t i = n; i-- > 0;)
    if (x->index[i] != y->index[i]) return x->index[i] < y->index[i] ? -1 : 1;
  return 0;
}

Matrix *matrix_new(uint32_t dims) {
  Matrix *m = (Matrix *)mem_alloc(sizeof(Matrix));
  m->dims = dims;
  m->cells = skiplist_new(matrix_cellHash, matrix_cellCompare, NULL);
  m->scratch = matrix_newCell(m);
  return m;
}

/* Copies the indices into the scratch cell and returns the stored cell with
   those indices, or null. */
static MatrixCell *matrix_findCell(Matrix *m, uint32_t n, const uint64_t *index) {
  ZASSERT(n == m->dims);
  ZASSERT(index != NULL);
  for (uint32_t i = 0; i < m->dims; i++) m->scratch->index[i] = index[i];
  return (MatrixCell *)skiplist_lookup(m->cells, m->scratch);
}

uint64_t matrix_get(Matrix *m, uint32_t n, const uint64_t *index) {
  ZASSERT(m != NULL);
  MatrixCell *c = matrix_findCell(m, n, index);
  return c ? c->value : 0;
}

uint64_t matrix_set(Matrix *m, uint64_t value, uint32_t n, const uint64_t *index) {
  ZASSERT(m != NULL);
  MatrixCell *c = matrix_findCell(m, n, index);
  if (c) {
    uint64_t old = c->value;
    c->value = value;
    return old;
  }
  c = matrix_newCell(m);
  for (uint32_t i = 0; i < m->dims; i++) c->index[i] = m->scratch->index[i];
  c->value = value;
  skiplist_insert(m->cells, c, c);
  return 0;
}

static int matrix_collect(void *ctx, void *key, void *value) {
  vec_add((Vector *)ctx, (const void *)(uintptr_t)((MatrixCell *)value)->value);
  return 0;
}

Vector *matrix_values(Matrix *m) {
  ZASSERT(m != NULL);
  Vector *v = vec_new();
  skiplist_walk(m->cells, v, matrix_collect);
  return v;
}

static int matrix_freeCell(void *ctx, void *key, void *value) {
  free(value);
  return 0;
}

void matrix_clear(Matrix *m) {
  ZASSERT(m != NULL);
  skiplist_walk(m->cells, NULL, matrix_freeCell);
  skiplist_clear(m->cells);
}

void matrix_destroy(Matrix *m) {
  if (m == NULL) return;
  skiplist_walk(m->cells, NULL, matrix_freeCell);
  skiplist_destroy(m->cells);
  free(m->scratch);
  free(m);
}
