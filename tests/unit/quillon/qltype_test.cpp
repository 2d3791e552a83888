// The debug type model: growth, the element tests, hashing and comparison
// (pointer sizes ignored, corrupt kinds fatal), structural equality of
// struct records with self-reference, and the tables of type numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "freecache.h"
#include "hash.h"
#include "qlsdb.h"
#include "qltype.h"

namespace {

// Exercises debug types as chains of elements: building, walking, hashing, comparing and using
// them as table keys. Small builders make types from (kind, value) pairs and struct records from
// member lists, and the tests pass a type's last element to the functions, which work inwards to
// the base. Hashing and comparison have to agree, because the number tables find a type by both.
// Struct records are compared by content, enum records by identity.
typedef std::pair<uint32_t, uint64_t> El;

// The base type comes first and each later pair wraps what precedes it, so {TE_BASIC},
// {TE_POINTER}, {TE_ARRAY, 3} is an array of three pointers.
DebugType *ty(std::initializer_list<El> elems) {
  DebugType *t = type_new();
  for (const El &e : elems) type_add(t, e.first, "", e.second);
  return t;
}

// A struct or enum element carries the address of its record as its value, so the record must
// outlive the type.
uint64_t rec(const SdbSymbol *s) { return (uint64_t)(uintptr_t)s; }

const uint64_t INT2 = TYPE_BASIC(TB_SIGNED, 2);

/* A struct record with members (name, type, offset), each of size 2. */
SdbSymbol *record(const char *cname, std::initializer_list<std::pair<const char *, DebugType *>> members) {
  // The symbol name is the same "S1" for each record; the tag that comparison looks at is
  // st_cname, which may be null.
  SdbSymbol *s = sdb_new_symbol(sc_struct, "S1", nullptr);
  s->sdb_struct.st_cname = cname;
  s->sdb_struct.st_count = (uint32_t)members.size();
  // The extra byte keeps the request above zero for a record without members, as in the hash test.
  s->sdb_struct.st_members = (SdbMember *)mem_alloc(members.size() * sizeof(SdbMember) + 1);
  uint32_t i = 0;
  for (const auto &m : members) {
    s->sdb_struct.st_members[i].sm_name = m.first;
    s->sdb_struct.st_members[i].sm_type = m.second;
    s->sdb_struct.st_members[i].sm_size = 2;
    // Members are packed two bytes apart: two members lie at 0 and 2, and the total size below
    // becomes 4. Records with equally many members thus agree in layout and differ only where a
    // test makes them.
    s->sdb_struct.st_members[i].sm_offset = 2 * i;
    i++;
  }
  s->sdb_struct.st_size = 2 * i;
  return s;
}

TEST(QuilType, GrowsByThreeFromTheBase) {
  DebugType *t = ty({{TE_BASIC, INT2}, {TE_POINTER, 0}, {TE_POINTER, 0}, {TE_ARRAY, 3}});
  EXPECT_EQ(4u, t->ty_cnt);
  // Four elements do not fit in three places, so capacity goes to the next multiple of three.
  EXPECT_EQ(6u, t->ty_max);
  EXPECT_EQ(TE_ARRAY, type_last(t)->te_kind);
  // The base has nothing inside it; this null is what ends a walk inwards.
  EXPECT_EQ(nullptr, type_inner(&t->ty_elems[0]));
  // The inner element is the neighbour just before in the same array, so a copy of a single
  // element taken out of its array cannot be walked.
  EXPECT_EQ(&t->ty_elems[2], type_inner(type_last(t)));
  EXPECT_EQ(nullptr, type_last(nullptr));
}

TEST(QuilType, ElementTests) {
  EXPECT_TRUE(type_has_qualifier_bits(ty({{TE_BASIC, INT2}, {TE_QUAL, 0x40}}), 0x40));
  // One shared bit is enough: 0x42 and 0x41 have only 0x40 in common, and the answer is still
  // true.
  EXPECT_TRUE(type_has_qualifier_bits(ty({{TE_BASIC, INT2}, {TE_QUAL, 0x42}}), 0x41));
  // Only the outermost element counts; here the qualifier lies beneath a pointer and is not seen.
  EXPECT_FALSE(type_has_qualifier_bits(ty({{TE_BASIC, INT2}, {TE_QUAL, 0x40}, {TE_POINTER, 0}}), 0x40));
  EXPECT_FALSE(type_has_qualifier_bits(ty({{TE_BASIC, INT2}, {TE_QUAL, 0x2}}), 0x40));
  EXPECT_FALSE(type_has_qualifier_bits(nullptr, 0x40));
  // One type serves as a holder for three separate elements, each tested alone; as a chain it has
  // no meaning.
  DebugType *bits = ty({{TE_BASIC, TYPE_BASIC(TB_BIT, 0)}, {TE_BASIC, TYPE_BASIC(TB_BIT, 1)}, {TE_BASIC, TYPE_BASIC(TB_FLOAT, 0)}});
  EXPECT_TRUE(type_elem_is_bit(&bits->ty_elems[0]));
  EXPECT_FALSE(type_elem_is_bit(&bits->ty_elems[1])); /* a bit type with a size */
  EXPECT_FALSE(type_elem_is_bit(&bits->ty_elems[2]));
}

TEST(QuilType, HashValues) {
  SdbSymbol *s = record("s", {});
  // The hash is a sum over the chain. Pointer to INT2 gives 3 * 256 + 3 = 771, and a 0x40
  // qualifier around it adds 0x40 + 0x700 for 2627. Pointer size, array count and record address
  // leave no trace in the sum, so types that compare equal despite different pointer sizes or
  // record addresses still hash alike. The enum row can therefore borrow a struct record.
  struct Case {
    DebugType *t;
    uint32_t hash;
  } cases[] = {
      {ty({{TE_BASIC, INT2}}), 1 + 2},
      {ty({{TE_BASIC, INT2}, {TE_POINTER, 2}}), 3 * 256 + 3},
      {ty({{TE_BASIC, INT2}, {TE_POINTER, 0}, {TE_QUAL, 0x40}}), 0x40 + 0x700 + 3 * 256 + 3},
      {ty({{TE_BASIC, INT2}, {TE_FUNC, 0}, {TE_ARRAY, 9}}), 6 * 256 + 2 * 256 + 3},
      {ty({{TE_STRUCT, rec(s)}, {TE_POINTER, 0}}), 5 * 256 + 3 * 256},
      {ty({{TE_ENUM, rec(s)}}), 4 * 256},
      {ty({{TE_POINTER, 0}}), 3 * 256}, /* no base element: the walk ends */
  };
  for (const Case &c : cases) EXPECT_EQ(c.hash, type_hash(type_last(c.t)));
}

TEST(QuilType, Differ) {
  // Two enums with the same name but separate records: they must count as different, since enums
  // are told apart by address.
  SdbSymbol *e1 = sdb_new_symbol(sc_enum, "E1", nullptr), *e2 = sdb_new_symbol(sc_enum, "E1", nullptr);
  // Rows cover each way a chain can differ: code, size, array count, qualifier bits, kind at the
  // same depth, and length. Pointer size is the exception, so 2 against 0 is no difference. Two
  // chains that run out together without a base are equal.
  struct Case {
    DebugType *a, *b;
    int differ;
  } cases[] = {
      {ty({{TE_BASIC, INT2}, {TE_POINTER, 2}}), ty({{TE_BASIC, INT2}, {TE_POINTER, 0}}), 0},
      {ty({{TE_BASIC, INT2}}), ty({{TE_BASIC, TYPE_BASIC(TB_UNSIGNED, 2)}}), 1},
      {ty({{TE_BASIC, INT2}}), ty({{TE_BASIC, TYPE_BASIC(TB_SIGNED, 1)}}), 1},
      {ty({{TE_BASIC, INT2 | (1ull << 40)}}), ty({{TE_BASIC, INT2}}), 0}, /* bits above 39 are no part of it */
      {ty({{TE_BASIC, INT2}, {TE_ARRAY, 3}}), ty({{TE_BASIC, INT2}, {TE_ARRAY, 4}}), 1},
      {ty({{TE_BASIC, INT2}, {TE_QUAL, 2}}), ty({{TE_BASIC, INT2}, {TE_QUAL, 4}}), 1},
      {ty({{TE_BASIC, INT2}, {TE_POINTER, 0}}), ty({{TE_BASIC, INT2}}), 1},
      {ty({{TE_BASIC, INT2}, {TE_POINTER, 0}}), ty({{TE_BASIC, INT2}, {TE_POINTER, 0}, {TE_POINTER, 0}}), 1},
      {ty({{TE_BASIC, INT2}, {TE_QUAL, 2}, {TE_POINTER, 0}}), ty({{TE_BASIC, INT2}, {TE_ARRAY, 2}, {TE_POINTER, 0}}), 1},
      {ty({{TE_ENUM, rec(e1)}}), ty({{TE_ENUM, rec(e1)}}), 0},
      {ty({{TE_ENUM, rec(e1)}}), ty({{TE_ENUM, rec(e2)}}), 1},
      {ty({{TE_BASIC, INT2}, {TE_FUNC, 0}}), ty({{TE_BASIC, INT2}, {TE_FUNC, 0}}), 0},
      {ty({{TE_POINTER, 0}}), ty({{TE_POINTER, 0}}), 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.differ, type_differ(type_last(c.a), type_last(c.b)));
    // Swapping the sides must not change the answer, which matters most for chains of unequal
    // length, where either side may end first.
    EXPECT_EQ(c.differ, type_differ(type_last(c.b), type_last(c.a)));
    if (!c.differ) {
      // Equal types with different hashes could land in different buckets, and a table lookup
      // would miss the entry.
      EXPECT_EQ(type_hash(type_last(c.a)), type_hash(type_last(c.b)));
    }
  }
}

TEST(QuilType, StructEquality) {
  SdbSymbol *a = record("s", {{"x", ty({{TE_BASIC, INT2}})}, {"y", ty({{TE_BASIC, INT2}, {TE_POINTER, 0}})}});
  // Differs from a only in the size of the pointer in "y", which comparison ignores.
  SdbSymbol *b = record("s", {{"x", ty({{TE_BASIC, INT2}})}, {"y", ty({{TE_BASIC, INT2}, {TE_POINTER, 2}})}});
  EXPECT_TRUE(struct_equal(a, b));
  // Distinct records inside TE_STRUCT elements are compared by content, unlike the enum records
  // above.
  EXPECT_EQ(0, type_differ(type_last(ty({{TE_STRUCT, rec(a)}})), type_last(ty({{TE_STRUCT, rec(b)}}))));

  SdbSymbol *named = record("t", {{"x", ty({{TE_BASIC, INT2}})}, {"y", ty({{TE_BASIC, INT2}})}});
  // Has the same members as the record before it, so the missing tag alone must make the two
  // unequal.
  SdbSymbol *anon = record(nullptr, {{"x", ty({{TE_BASIC, INT2}})}, {"y", ty({{TE_BASIC, INT2}})}});
  SdbSymbol *other = record("s", {{"x", ty({{TE_BASIC, INT2}})}, {"z", ty({{TE_BASIC, INT2}, {TE_POINTER, 0}})}});
  SdbSymbol *uni = record("s", {{"x", ty({{TE_BASIC, INT2}})}, {"y", ty({{TE_BASIC, INT2}, {TE_POINTER, 0}})}});
  uni->sdb_struct.st_union = 1;
  SdbSymbol *bits = record("s", {{"x", ty({{TE_BASIC, INT2}})}, {"y", ty({{TE_BASIC, INT2}, {TE_POINTER, 0}})}});
  bits->sdb_struct.st_members[0].sm_bit_width = 3;
  // Both tag and member name are null here; null against null counts as a match, and must not be
  // read as a string.
  SdbSymbol *unnamed = record(nullptr, {{nullptr, ty({{TE_BASIC, INT2}})}, {"y", ty({{TE_BASIC, INT2}})}});
  SdbSymbol *unnamed2 = record(nullptr, {{nullptr, ty({{TE_BASIC, INT2}})}, {"y", ty({{TE_BASIC, INT2}})}});
  EXPECT_FALSE(struct_equal(a, named));
  EXPECT_FALSE(struct_equal(anon, named));
  EXPECT_FALSE(struct_equal(a, other));
  EXPECT_FALSE(struct_equal(a, uni));
  EXPECT_FALSE(struct_equal(a, bits));
  EXPECT_TRUE(struct_equal(unnamed, unnamed2));
  EXPECT_FALSE(struct_equal(a, nullptr));
  EXPECT_TRUE(struct_equal(a, a));
}

TEST(QuilType, SelfReferenceEndsUnequal) {
  /* struct s { struct s *next; }, read twice into two records. */
  SdbSymbol *a = record("s", {{"next", nullptr}}), *b = record("s", {{"next", nullptr}});
  // The member type needs the record's address, so it can only be filled in once the record
  // exists.
  a->sdb_struct.st_members[0].sm_type = ty({{TE_STRUCT, rec(a)}, {TE_POINTER, 0}});
  b->sdb_struct.st_members[0].sm_type = ty({{TE_STRUCT, rec(b)}, {TE_POINTER, 0}});
  // Comparing a with b leads through "next" to the same pair again. That second meeting is
  // answered "unequal" instead of descending forever, so two readings of one self-referential
  // struct stay distinct types.
  EXPECT_FALSE(struct_equal(a, b));
  EXPECT_EQ(1, type_differ(type_last(ty({{TE_STRUCT, rec(a)}})), type_last(ty({{TE_STRUCT, rec(b)}}))));
  /* Members that point to one shared record are equal. */
  SdbSymbol *c = record("c", {{"p", ty({{TE_STRUCT, rec(a)}, {TE_POINTER, 0}})}});
  // Both members lead to the very same record, which equals itself without a look at its members,
  // so the self-reference inside it does no harm.
  SdbSymbol *d = record("c", {{"p", ty({{TE_STRUCT, rec(a)}, {TE_POINTER, 0}})}});
  EXPECT_TRUE(struct_equal(c, d));
  /* Each comparison starts with empty lists: the same question twice has one answer. */
  EXPECT_TRUE(struct_equal(c, d));
}

TEST(QuilTypeDeathTest, CorruptKindIsFatal) {
  DebugType *bad = ty({{TE_BASIC, INT2}, {99, 0}});
  // Carries the same kind 99 as the other type, because differing kinds would merely be reported
  // as a difference and not reach the fatal branch.
  DebugType *bad2 = ty({{TE_BASIC, INT2}, {99, 0}});
  // The call runs in a child process, so its exit with code 1 does not end the test program. The
  // parentheses are escaped because the text is a regular expression.
  EXPECT_EXIT(type_hash(type_last(bad)), testing::ExitedWithCode(1), "\\(623\\).*bad class in type hashing");
  EXPECT_EXIT(type_differ(type_last(bad), type_last(bad2)), testing::ExitedWithCode(1), "\\(624\\).*bad class in type compare");
}

TEST(QuilType, NumberTables) {
  HashTable *t = type_table_new();
  EXPECT_EQ(123u, t->size);
  DebugType *p2 = ty({{TE_BASIC, INT2}, {TE_POINTER, 2}});
  DebugType *p0 = ty({{TE_BASIC, INT2}, {TE_POINTER, 0}});
  DebugType *u = ty({{TE_BASIC, TYPE_BASIC(TB_UNSIGNED, 1)}});
  // This type and the next differ only in pointer size and are one key. Three additions therefore
  // leave two entries, and looking up either type gives 7.
  type_table_add(t, type_last(p2), 7);
  type_table_add(t, type_last(p0), 8); /* the same type: the first number stays */
  type_table_add(t, type_last(u), 9);
  ASSERT_NE(nullptr, type_table_find(t, type_last(p0)));
  EXPECT_EQ(7u, *type_table_find(t, type_last(p0)));
  EXPECT_EQ(2u, hash_count(t));
  HashTable *c = type_table_copy(t);
  // The addresses must differ: a copy that shared the stored numbers would lose them when the
  // original is cleared below.
  EXPECT_NE(type_table_find(t, type_last(u)), type_table_find(c, type_last(u))); /* numbers of its own */
  EXPECT_EQ(9u, *type_table_find(c, type_last(u)));
  // Clearing empties the table but leaves it usable, so it can still be searched and must still be
  // freed afterwards.
  type_table_clear(t);
  EXPECT_EQ(nullptr, type_table_find(t, type_last(u)));
  EXPECT_EQ(9u, *type_table_find(c, type_last(u)));
  type_table_free(t);
  type_table_free(c);
}

}  // namespace
