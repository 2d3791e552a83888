/*
** matrix: sparse table of 64-bit values addressed by a fixed number of
** 64-bit indices (pointers or integers), for example a value per (caller,
** callee) pair.
**
** Only cells that were ever set exist; any other cell reads as 0, and setting
** 0 keeps a cell.  The cells live in a Skiplist ordered by the sum of the
** indices' low 32 bits, then by the indices from the last dimension down, so
** they can be listed in a fixed order.  The indices follow the fixed
** arguments as exactly one variable argument per dimension, each passed as a
** 64-bit value (cast pointers and narrower integers to uint64_t).  Lookups
** reuse one scratch key per matrix, so they allocate nothing and must not be
** interleaved.  Single-threaded.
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
/* The cell's value; 0 when it was never set. */
uint64_t matrix_get(Matrix *m, ...);
/* Stores value; result the previous value, 0 for a new cell. */
uint64_t matrix_set(Matrix *m, uint64_t value, ...);
/* New Vector of every cell's value in cell order (cells holding 0 included). */
Vector *matrix_values(Matrix *m);
void matrix_clear(Matrix *m);
void matrix_destroy(Matrix *m);

#endif
