/*
** qltype: the converter's model of C types for the debug writers.
**
** A DebugType is a counted list of elements from the base type (first) to
** the outermost constructor (last); it grows by 3 elements at a time.  Each
** element knows its position, so a walk that starts at any element ends at
** the base even when the type has no basic, enum or structure element there.
** A type key is a pointer to a finished type's last element; hashing and
** comparison walk from it towards the first element.  Adding an element may
** move the list, so keys are taken only from finished types.
**
** Element values by kind: basic, the code in bits 0-31 and the size in
** bytes in bits 32-39 (TYPE_BASIC); function, the parameter-list record;
** pointer, its size in bytes (0 the target's default); enum and structure
** reference, the SdbSymbol record; array, the element count; qualifier, the
** qualifier bits of the target's letters.
**
** Hashing (type_hash) and comparison (type_differ) ignore pointer sizes, so
** a sized pointer to int and a plain one are the same type.  A kind outside
** 1..7 is a corrupt type: fatal 623 when hashing, 624 when comparing.
**
** Structural equality (struct_equal) of struct or union records: identical
** records are equal; otherwise the union flag, size, member count, C name
** (both absent or equal texts) and every member's name, size, offset, bit
** offset, bit width and type must agree.  Each pair compared is kept in two
** lists of pairs under comparison (emptied by type_differ and by the public
** struct_equal), and a member whose base element references a record in the
** left list (or on the right, one in the right list) makes the records
** unequal unless both reference the same record; so a structure that points
** to itself ends the comparison, as unequal to any other record of it.
**
** DebugTypeTable: a 123-bucket HashTable keyed by type keys (type_hash,
** type_differ) whose values are u32 numbers owned by the table.
**
** Module state: type_state (the two lists), reset by type_reset.
*/
#ifndef ORVIK_QUILLON_QLTYPE_H
#define ORVIK_QUILLON_QLTYPE_H

#include <cstdint>

struct HashTable;
struct Vector;
struct SdbSymbol;

#define TYPE_KINDS(X) \
  X(TE_BASIC, 1)      \
  X(TE_FUNC, 2)       \
  X(TE_POINTER, 3)    \
  X(TE_ENUM, 4)       \
  X(TE_STRUCT, 5)     \
  X(TE_ARRAY, 6)      \
  X(TE_QUAL, 7)

enum {
#define X(name, value) name = value,
  TYPE_KINDS(X)
#undef X
};

/* Basic codes. */
enum { TB_VOID = 0, TB_SIGNED = 1, TB_UNSIGNED = 2, TB_FLOAT = 3, TB_BIT = 4 };

#define TYPE_BASIC(code, size) ((uint64_t)(uint32_t)(code) | ((uint64_t)((size) & 0xFF) << 32))
#define TYPE_BASIC_CODE(v) ((uint32_t)(v))
#define TYPE_BASIC_SIZE(v) ((uint32_t)(((v) >> 32) & 0xFF))
/* The bit offset of a located bit variable (0 to 7), above the 40 bits that
** hashing and comparison look at, so it does not make a distinct type. */
#define TYPE_BASIC_BITOFF(v) ((uint32_t)(((v) >> 40) & 0x7))
#define TYPE_BASIC_WITH_BITOFF(v, off) (((v) & ~((uint64_t)0x7 << 40)) | ((uint64_t)((off) & 0x7) << 40))

struct DebugTypeElem {
  uint32_t te_kind;
  uint32_t te_index; /* position from the base, 0 for the first element */
  const char *te_text;
  uint64_t te_value;
};

struct DebugType {
  uint32_t ty_cnt;
  uint32_t ty_max;
  DebugTypeElem *ty_elems;
};

struct TypeState {
  Vector *left, *right; /* struct records under comparison, pairwise */
};
extern TypeState type_state;
void type_reset(void);

DebugType *type_new(void);
/* Appends an element outside the others; the result is valid until the next add. */
DebugTypeElem *type_add(DebugType *t, uint32_t kind, const char *text, uint64_t value);
/* The element just inside e (towards the base); null at the base. */
const DebugTypeElem *type_inner(const DebugTypeElem *e);
/* The record of a function, enum or structure element. */
SdbSymbol *type_record(const DebugTypeElem *e);

/* Null for no type; an empty type is a failed internal check and gives null. */
const DebugTypeElem *type_last(const DebugType *t);
int type_has_qualifier_bits(const DebugType *t, uint64_t mask);
/* Basic element whose 40-bit value is exactly 4: the bit type of size 0. */
int type_elem_is_bit(const DebugTypeElem *e);

uint32_t type_hash(const DebugTypeElem *key);
int type_differ(const DebugTypeElem *a, const DebugTypeElem *b);
int struct_equal(const SdbSymbol *a, const SdbSymbol *b);

HashTable *type_table_new(void);
void type_table_add(HashTable *table, const DebugTypeElem *key, uint32_t number);
/* The stored number, or null. */
const uint32_t *type_table_find(const HashTable *table, const DebugTypeElem *key);
HashTable *type_table_copy(const HashTable *table);
void type_table_clear(HashTable *table);
void type_table_free(HashTable *table);

#endif
