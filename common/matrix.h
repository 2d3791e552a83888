/*
** matrix: sparse table of 64-bit values addressed by a fixed number of
** 64-bit indices (pointers or integers), for example a value per (caller,
** callee) pair.
**
** Only cells that were ever set exist; any other cell reads as 0, and setting
** 0 keeps a cell.  The cells live in a Skiplist ordered by the sum of the
** indices' low 32 bits, then by the indices from the last dimension down, so
** they can be listed in a fixed order.  A cell is named by an array of
** exactly dims 64-bit indices (pointers cast through uintptr_t); the count is
** passed with it and checked.  Lookups reuse one scratch key per matrix, so
** they allocate nothing and must not be interleaved.  Single-threaded.
*/
#ifndef ORVIK_COMMON_MATRIX_H
#define ORVIK_COMMON_MATRIX_H

#include <cstdint>

struct Vector;
struct Skiplist;
struct MatrixCell;

struct Matrix {
  uint32_t dims;
  Skiplist *cells;     /* key and value are the cell record */
  MatrixCell *scratch; /* lookup key */
};

Matrix *matrix_new(uint32_t dims);
/* The value of the cell at index[0..n-1] (n must be dims); 0 when it was never set. */
uint64_t matrix_get(Matrix *m, uint32_t n, const uint64_t *index);
/* Stores value in the cell at index[0..n-1]; result the previous value, 0 for a new cell. */
uint64_t matrix_set(Matrix *m, uint64_t value, uint32_t n, const uint64_t *index);
/* New Vector of every cell's value in cell order (cells holding 0 included). */
Vector *matrix_values(Matrix *m);
void matrix_clear(Matrix *m);
void matrix_destroy(Matrix *m);

#endif
