// The converter's model of C types (see qltype.h).
#include "qltype.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "qlsdb.h"
#include "vector.h"
#include "zeldebug.h"

// Builds C types as arrays of elements, compares and hashes them, and keeps tables from types to
// numbers. The base element sits at index 0 and the outermost one last, so a walk starts at
// type_last and goes inwards through type_inner. Comparing recurses between ty_walkDiffer and
// ty_structEqual, while the two lists in type_state remember the structures already entered. The
// tables use type_hash and type_differ as callbacks, so a key comparison in a table also clears
// those shared lists and must not happen in the middle of another comparison.
TypeState type_state;

static const uint64_t TY_VALUE40 = 0xFFFFFFFFFFull;
enum { TY_GROWTH = 3, TY_TABLE_BUCKETS = 123 };

void type_reset(void) {
  if (type_state.left != nullptr) vec_destroy(type_state.left);
  if (type_state.right != nullptr) vec_destroy(type_state.right);
  type_state.left = vec_new();
  type_state.right = vec_new();
}

// Meant for the start of an outside comparison. The recursive helpers must not call it, or they
// would lose the records already entered.
static void ty_lists(void) {
  if (type_state.left == nullptr) type_reset();
  vec_removeAll(type_state.left);
  vec_removeAll(type_state.right);
}

DebugType *type_new(void) { return (DebugType *)mem_alloc(sizeof(DebugType)); }

// Elements go in from the base outwards. Growth moves the array, so a pointer returned earlier may
// dangle after a later call. The text is kept as a pointer and has to outlive its use in the type.
DebugTypeElem *type_add(DebugType *t, uint32_t kind, const char *text, uint64_t value) {
  if (t->ty_cnt == t->ty_max) {
    uint32_t max = t->ty_max + TY_GROWTH;
    DebugTypeElem *e = (DebugTypeElem *)mem_alloc(mem_mulSize(max, sizeof *e));
    // memcpy must not be given the null array of a type without elements, even for 0 bytes.
    if (t->ty_cnt != 0) memcpy(e, t->ty_elems, t->ty_cnt * sizeof *e);
    free(t->ty_elems);
    t->ty_elems = e;
    t->ty_max = max;
  }
  DebugTypeElem *e = &t->ty_elems[t->ty_cnt];
  e->te_kind = kind;
  e->te_index = t->ty_cnt++;
  e->te_text = text;
  e->te_value = value;
  return e;
}

// Steps back within the array, so e must point at the stored element and not at a copy of it.
const DebugTypeElem *type_inner(const DebugTypeElem *e) {
  return (e == nullptr || e->te_index == 0) ? nullptr : e - 1;
}

SdbSymbol *type_record(const DebugTypeElem *e) { return e == nullptr ? nullptr : (SdbSymbol *)(uintptr_t)e->te_value; }

const DebugTypeElem *type_last(const DebugType *tp) {
  if (tp == nullptr) return nullptr;
  DB_ASSERT(tp->ty_cnt != 0);
  return tp->ty_cnt == 0 ? nullptr : &tp->ty_elems[tp->ty_cnt - 1];
}

int type_has_qualifier_bits(const DebugType *t, uint64_t mask) {
  const DebugTypeElem *e = type_last(t);
  return e != nullptr && e->te_kind == TE_QUAL && (e->te_value & mask) != 0;
}

int type_elem_is_bit(const DebugTypeElem *e) {
  return e != nullptr && e->te_kind == TE_BASIC && (e->te_value & TY_VALUE40) == TB_BIT;
}

uint32_t type_hash(const DebugTypeElem *key) {
  uint32_t s = 0;
  for (const DebugTypeElem *e = key; e != nullptr; e = type_inner(e)) {
    switch (e->te_kind) {
    case TE_BASIC: return s + TYPE_BASIC_CODE(e->te_value) + TYPE_BASIC_SIZE(e->te_value);
    case TE_FUNC:
    case TE_POINTER:
    // The array count is left to the comparison: int[3] and int[4] get the same hash but differ in
    // ty_walkDiffer.
    case TE_ARRAY: s += e->te_kind * 256; break;
    case TE_ENUM:
    // Separate struct records with the same layout can compare equal, so the record's address must
    // stay out of the hash.
    case TE_STRUCT: return e->te_kind * 256 + s;
    case TE_QUAL: s += (uint32_t)e->te_value + 0x700; break;
    default: alert_fatal(623);
    }
  }
  return s;
}

static int ty_structEqual(const SdbSymbol *a, const SdbSymbol *b);

/* 0 when the walks from a and b inwards describe the same type.  A type
** without a base element ends its walk; two that end together are the same. */
static int ty_walkDiffer(const DebugTypeElem *a, const DebugTypeElem *b) {
  if (a == b) return 0;
  if (a == nullptr || b == nullptr || a->te_kind != b->te_kind) return 1;
  for (;;) {
    switch (a->te_kind) {
    case TE_BASIC: return (a->te_value & TY_VALUE40) != (b->te_value & TY_VALUE40);
    case TE_FUNC:
      // A function element refers to a record too, compared like a structure; the walk then goes
      // on to the element inside.
      if (!ty_structEqual(type_record(a), type_record(b))) return 1;
      break;
    case TE_POINTER: break;
    case TE_ENUM: return type_record(a) != type_record(b);
    case TE_STRUCT: return !(type_record(a) == type_record(b) || ty_structEqual(type_record(a), type_record(b)));
    case TE_ARRAY:
    case TE_QUAL:
      if (a->te_value != b->te_value) return 1;
      break;
    default: alert_fatal(624);
    }
    a = type_inner(a);
    b = type_inner(b);
    if (a == nullptr || b == nullptr) return a != b;
    if (a->te_kind != b->te_kind) return 1;
  }
}

int type_differ(const DebugTypeElem *a, const DebugTypeElem *b) {
  ty_lists();
  return ty_walkDiffer(a, b);
}

static int ty_sameText(const char *a, const char *b) { return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0); }

/* The record a member's base element references when it is a structure
** reference, else null. */
static const SdbSymbol *ty_baseStruct(const DebugType *t) {
  // Element 0 is the base, so this looks through pointers and arrays: a member that points to a
  // struct gives that struct.
  if (t == nullptr || t->ty_cnt == 0 || t->ty_elems[0].te_kind != TE_STRUCT) return nullptr;
  return type_record(&t->ty_elems[0]);
}

static int ty_structEqual(const SdbSymbol *a, const SdbSymbol *b) {
  if (a == b) return 1;
  if (a == nullptr || b == nullptr) return 0;
  const SdbStruct *x = &a->sdb_struct, *y = &b->sdb_struct;
  /* A union never stands for a struct of the same layout. */
  if (x->st_union != y->st_union || x->st_size != y->st_size || x->st_count != y->st_count) return 0;
  if (!ty_sameText(x->st_cname, y->st_cname)) return 0;
  // Entered before the members are compared, so that a member leading back to this record is
  // recognised below instead of recursing without end.
  vec_add(type_state.left, a);
  vec_add(type_state.right, b);
  for (uint32_t i = 0; i < x->st_count; i++) {
    const SdbMember *m = &x->st_members[i], *n = &y->st_members[i];
    if (!ty_sameText(m->sm_name, n->sm_name) || m->sm_size != n->sm_size || m->sm_offset != n->sm_offset ||
        m->sm_bit_offset != n->sm_bit_offset || m->sm_bit_width != n->sm_bit_width)
      return 0;
    const SdbSymbol *l = ty_baseStruct(m->sm_type), *r = ty_baseStruct(n->sm_type);
    // A record met before is not entered again; the member then matches just when both sides name
    // the same record. Two separate copies of a node that points to its own kind therefore count
    // as different.
    if ((l != nullptr && vec_indexOf(type_state.left, l) != VEC_NOT_FOUND) ||
        (r != nullptr && vec_indexOf(type_state.right, r) != VEC_NOT_FOUND)) {
      if (l != nullptr && l == r) continue;
      return 0;
    }
    const DebugTypeElem *ta = m->sm_type != nullptr ? type_last(m->sm_type) : nullptr;
    const DebugTypeElem *tb = n->sm_type != nullptr ? type_last(n->sm_type) : nullptr;
    if (ty_walkDiffer(ta, tb)) return 0;
  }
  return 1;
}

// Gives 1 for equal, the reverse of type_differ, where 0 means equal.
int struct_equal(const SdbSymbol *a, const SdbSymbol *b) {
  ty_lists();
  return ty_structEqual(a, b);
}

/* ---- Tables of type numbers ---- */

static uint32_t ty_hashKey(const void *key) { return type_hash((const DebugTypeElem *)key); }
static int ty_compareKeys(const void *a, const void *b) {
  return type_differ((const DebugTypeElem *)a, (const DebugTypeElem *)b);
}

static uint32_t *ty_number(uint32_t n) {
  uint32_t *p = (uint32_t *)mem_alloc(sizeof *p);
  *p = n;
  return p;
}

HashTable *type_table_new(void) { return hash_new(TY_TABLE_BUCKETS, ty_hashKey, ty_compareKeys); }

void type_table_add(HashTable *table, const DebugTypeElem *key, uint32_t number) {
  uint32_t *p = ty_number(number);
  // A number the table did not take has no other owner, so it is freed here.
  if (!hash_insert(table, key, p)) free(p);
}

const uint32_t *type_table_find(const HashTable *table, const DebugTypeElem *key) {
  return (const uint32_t *)hash_lookup(table, key);
}

// The copy gets numbers of its own, because type_table_clear frees those of the table it is given;
// shared ones would be freed twice.
static int ty_copyEntry(void *ctx, void *key, void *value) {
  hash_insert((HashTable *)ctx, key, ty_number(*(const uint32_t *)value));
  return 0;
}

HashTable *type_table_copy(const HashTable *table) {
  HashTable *t = type_table_new();
  hash_walk(table, t, ty_copyEntry);
  return t;
}

static int ty_freeEntry(void *, void *, void *value) {
  free(value);
  return 0;
}

// The numbers are freed first, while the table still holds the pointers to them.
void type_table_clear(HashTable *table) {
  hash_walk(table, nullptr, ty_freeEntry);
  hash_clear(table);
}

void type_table_free(HashTable *table) {
  type_table_clear(table);
  hash_destroy(table);
}
