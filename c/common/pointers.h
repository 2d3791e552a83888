/*
** pointers: the code generators' pointer kinds and their sizes.
**
** Kinds are numbered PTR_START to PTR_END; row i of orvik_pointers has
** ptr_id i (row 0 is unused).  What each kind stands for is the code
** generators' business; this module fixes only the numbers and sizes.
** No state.
*/
#ifndef ORVIK_C_COMMON_POINTERS_H
#define ORVIK_C_COMMON_POINTERS_H

#include <cstdint>

enum { PTR_START = 1, PTR_END = 55 };

struct PtrKind {
  uint32_t ptr_id;
  uint32_t size;     /* bytes: 1, 2 or 3 */
};

extern const PtrKind orvik_pointers[PTR_END + 1];

/* Size in bytes of a kind; 0 for a kind outside PTR_START to PTR_END. */
uint32_t ptr_getSize(uint32_t ptr_id);
/* 1, 2 or 3 unchanged; any other size gives 0. */
uint32_t ptr_sizeClass(uint32_t size);
/* n below 32: kinds 4 to 19; n from 32 to 63: kinds 40 to 55; otherwise 0. */
uint32_t ptr_idFromHalf(uint32_t n);
/* n below 32: kinds 20 to 23; otherwise 0. */
uint32_t ptr_idFromEighth(uint32_t n);

#endif
