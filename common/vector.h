/*
** vector: the growable pointer vector with a stack of iterators.
**
** Elements are pointer-sized (object pointers or small integers).  Each open
** iteration is a record on the vector's iterator stack, so loops over one
** vector nest; inserts and removals adjust every open iterator.  The module
** also owns the vectors' debug master list (switched on by the trace facility).
*/
#ifndef ORVIK_COMMON_VECTOR_H
#define ORVIK_COMMON_VECTOR_H

#include <cstdint>

#include "zassert.h"

struct VecIter;
struct VecDebug;

struct Vector {
  uint32_t count;
  uint32_t capacity;
  uint32_t init_capacity;  /* 10 unless given at creation */
  VecIter *iters;          /* top of the iterator stack, null when none open */
  void **data;             /* null until the first growth */
  uint32_t serial;         /* process-wide creation counter; copies keep it */
  VecDebug *debug;         /* null unless the master list was recording */
};

#define VEC_NOT_FOUND 4294967295u

Vector *vec_new_func(const char *file, int line);
Vector *vec_newSized_func(uint32_t init_capacity, const char *file, int line);
Vector *vec_copy_func(const Vector *v, const char *file, int line);
#define vec_new() vec_new_func(__FILE__, __LINE__)
#define vec_newSized(n) vec_newSized_func((n), __FILE__, __LINE__)
#define vec_copy(v) vec_copy_func((v), __FILE__, __LINE__)
void vec_destroy(Vector *v);

uint32_t vec_add(Vector *v, const void *p);
uint32_t vec_addNotPresent(Vector *v, const void *p);
uint32_t vec_addAll(Vector *v, const Vector *n);
uint32_t vec_addAllNotPresent(Vector *v, const Vector *n);
void vec_insert(Vector *v, const void *p, uint32_t index);
void vec_move(Vector *v, uint32_t from, uint32_t to);
void vec_setAt(Vector *v, const void *p, uint32_t index);
/* p at every index listed in indices (small integers), as vec_setAt at each
** would put it, with one growth for the highest. */
void vec_setEach(Vector *v, const void *p, const Vector *indices);
int vec_remove(Vector *v, const void *p);
int vec_removeAt(Vector *v, uint32_t index);
void vec_removeAll(Vector *v);
void *vec_top(const Vector *v);
void *vec_pop(Vector *v);
/* Inline: the tree walks and block passes call these for every element. */
inline void *vec_elementAt(const Vector *v, uint32_t index) {
  ZASSERT(v != nullptr);
  if (index >= v->count) return nullptr;
  ZASSERT(v->data != nullptr);
  return v->data[index];
}
uint32_t vec_indexOf(const Vector *v, const void *p);
inline uint32_t vec_size(const Vector *v) { return v ? v->count : 0; }
/* In-place sort with osdep_qsort; compare gets pointers to two element slots. */
void vec_sort(Vector *v, int (*compare)(const void *, const void *));

/* Iteration: reset; while (vec_iterDone(v, vec_iterHasNext(v))) { x = vec_iterNext(v); ... } */
void vec_iterReset(Vector *v);
int vec_iterHasNext(const Vector *v);
void *vec_iterNext(Vector *v);
void *vec_iterLook(const Vector *v);
void *vec_iterFirst(Vector *v);
int vec_iterDone(Vector *v, int more);

void vec_masterListOn(int flag);
void vec_dumpMasterList(void);

#endif
