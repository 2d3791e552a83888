/*
** pointers: pointer-kind table and the kind mappings.
*/
#include "pointers.h"

#include "zeldebug.h"

// Keeps the size of each pointer kind in a table indexed by the kind itself and turns small
// numbers into kinds. Row i must carry ptr_id i, since ptr_getSize reads the row by index and
// asserts the match. The two mappings share kindFrom and differ only in their rows and step.
#define K1(i) {i, 1}
#define K2(i) {i, 2}
#define K3(i) {i, 3}

const PtrKind orvik_pointers[PTR_END + 1] = {
    {0, 0},
    K1(1), K2(2), K3(3),
    K1(4), K1(5), K1(6), K1(7), K1(8), K1(9), K1(10), K1(11), K1(12), K1(13), K1(14),
    K1(15), K1(16), K1(17), K1(18), K1(19), K1(20), K1(21), K1(22), K1(23), K1(24),
    K2(25), K2(26),
    K1(27), K1(28), K1(29), K1(30), K1(31),
    K2(32), K3(33), K2(34), K2(35), K3(36), K2(37), K3(38), K2(39),
    K1(40), K1(41), K1(42), K1(43), K1(44), K1(45), K1(46), K1(47),
    K1(48), K1(49), K1(50), K1(51), K1(52), K1(53), K1(54), K1(55),
};

uint32_t ptr_getSize(uint32_t ptr_id) {
  DB_ASSERT(ptr_id >= PTR_START && ptr_id <= PTR_END);
  if (ptr_id < PTR_START || ptr_id > PTR_END) return 0;
  DB_ASSERT(orvik_pointers[ptr_id].ptr_id == ptr_id);
  return orvik_pointers[ptr_id].size;
}

uint32_t ptr_sizeClass(uint32_t size) {
  if (size >= 1 && size <= 3) return size;
  DB_ASSERT(0);
  return 0;
}

/* A row maps n from first_n on to consecutive kinds, one kind per step of n. */
struct KindRange {
  uint32_t first_kind;
  uint32_t first_n;
  uint32_t last_kind;
};

static const KindRange kHalfRows[] = {{4, 0, 19}, {40, 32, 55}};
static const KindRange kEighthRows[] = {{20, 0, 23}};

static uint32_t kindFrom(const KindRange *rows, uint32_t count, uint32_t step, uint32_t n) {
  for (uint32_t i = 0; i < count; i++) {
    if (n < rows[i].first_n) continue;
    // Past its last kind a row does not match and the next one is tried. With step 2, n = 34 gives
    // 34 / 2 + 4 = 21, beyond 19, so the second row answers (34 - 32) / 2 + 40 = 41.
    uint64_t kind = (uint64_t)(n - rows[i].first_n) / step + rows[i].first_kind;
    if (kind <= rows[i].last_kind) return (uint32_t)kind;
  }
  return 0;
}

uint32_t ptr_idFromHalf(uint32_t n) { return kindFrom(kHalfRows, 2, 2, n); }

uint32_t ptr_idFromEighth(uint32_t n) { return kindFrom(kEighthRows, 1, 8, n); }
