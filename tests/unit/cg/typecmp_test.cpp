// Type comparison (strict and not, structures once, C90 and C99 unions and
// enums), the identity of structure definitions and the convertibility of
// pointers between structures with its member links.
#include <gtest/gtest.h>

#include <string>

#include "alert.h"
#include "cgtest.h"
#include "main.h"
#include "skiplist.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "types.h"
#include "vector.h"

namespace {

using cgtest::gLines;

// One member for the structure builders. With bits defaulted, {"a", i} describes an ordinary
// member and {"a", i, 3} a bit-field three bits wide. A null name gives a member symbol without a
// name.
struct Memb {
  const char *name;
  Type *type;
  uint32_t bits = 0;  /* bit-field width; 0: no bit-field */
};

// Fixture that builds types by hand, without running a parser. Each builder call creates fresh
// type and symbol objects, so two structures with the same tag name and members are still separate
// objects, and a comparison has to look at their contents to find them equal.
class TypeCmp : public cgtest::DeclTest {
 protected:
  void SetUp() override { freshDecls(); }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    // SelfReferenceAndMemberOrder leaves c90 at 0 after its last round, so the setting is put back
    // to C90 here.
    gCg.c90 = 1;
  }
  /* A laid-out structure (or union) with a tag of that C name. */
  Type *agg(const char *tagName, std::initializer_list<Memb> members, bool isUnion = false) {
    // Opening and filling in one step suits structures that do not refer to themselves. An empty
    // member list still goes through the layout, and the cases below use such a structure as an
    // incomplete one.
    Type *st = open(tagName, isUnion);
    fill(st, members);
    return st;
  }
  // Creates the structure and its tag without members or layout. Self-referring and mutually
  // referring structures need this half on its own: ptr(st) must exist before the member list that
  // contains it can be written. A matching fill() has to follow.
  Type *open(const char *tagName, bool isUnion = false) {
    Type *st = typeNew(T_STRUCT);
    Symbol *tag = symNewFake();
    tag->s_realname = tagName ? stringcache_add(tagName) : nullptr;
    tag->s_type = st;
    st->t_tag = tag;
    if (isUnion) st->t_attr |= TA_UNION;
    return st;
  }
  // Appends the members in list order and then lays out the structure. Order matters because some
  // comparisons go by position, and the layout comes last so that it sees the full list.
  void fill(Type *st, std::initializer_list<Memb> members) {
    for (const Memb &m : members) {
      Symbol *s = symNewFake();
      s->s_realname = m.name ? stringcache_add(m.name) : nullptr;
      s->s_type = m.type;
      // The flag follows from the width: 3 marks a bit-field of width 3, while 0 leaves an
      // ordinary member.
      s->s_isbitfield = m.bits != 0;
      s->s_bitwidth = m.bits;
      s->s_struct = st;
      vec_add(st->t_members, s);
    }
    typeLayout(st);
  }
  Type *ptr(Type *t) { return typeDerive(t, T_PTR); }
  // Size and arithmetic flag are set by hand because no layout runs for an enum. Enumerators
  // differ from structure members in where their data sits: the name goes to s_membname and the
  // value to s_addr.
  Type *enumOf(std::initializer_list<std::pair<const char *, uint64_t>> values) {
    Type *e = typeNew(T_ENUM);
    e->t_size = 1;
    e->t_arith = 1;
    for (auto &v : values) {
      Symbol *s = symNewFake();
      s->s_membname = stringcache_add(v.first);
      s->s_addr = v.second;
      vec_add(e->t_members, s);
    }
    return e;
  }
  // Parameter types go straight into t_members. An empty list leaves a function type without
  // parameters but does not mark it TA_NOPROTO; a case that wants that sets the flag itself.
  Type *ftn(Type *ret, std::initializer_list<Type *> params) {
    Type *f = typeDerive(ret, T_FTN);
    for (Type *p : params) vec_add(f->t_members, p);
    return f;
  }
};

// Each row is checked strictly as (a, b) and loosely as (b, a), so a row fits here only if its
// answer depends neither on the direction nor on strictness.
TEST_F(TypeCmp, LevelByLevel) {
  Type *i = gTypes.tInt, *s = symFind("s")->s_type, *ui = symFind("ui")->s_type;
  Type *shortPtr = ptr(i);
  shortPtr->t_size = 1;
  Type *noProto = ftn(i, {gTypes.tChar});
  noProto->t_attr |= TA_NOPROTO;
  Type *vararg = ftn(i, {i});
  vararg->t_attr |= TA_VARARG;
  Type *vararg2 = ftn(i, {i});
  // Only t_dim is changed here and TA_VARARG stays off. Against vararg this type therefore differs
  // in the variadic flag and in t_dim as well, whereas ftn(i, {i}) differs in the flag alone and
  // still compares equal.
  vararg2->t_dim = 7;
  struct {
    const char *what;
    Type *a, *b;
    bool equal;
  } rows[] = {
      {"basic rows of one size and class", i, s, true},
      {"basic classes differ", i, ui, false},
      {"pointer sizes are not compared", ptr(i), shortPtr, true},
      {"pointer targets are", ptr(i), ptr(ui), false},
      {"an open array count", typeArrayOf(i, 3), typeArrayOf(i, 0), true},
      {"array counts differ", typeArrayOf(i, 3), typeArrayOf(i, 4), false},
      {"equal qualifiers", typeNewQual(i, 0x2), typeNewQual(s, 0x2), true},
      {"qualifiers differ", typeNewQual(i, 0x2), typeNewQual(i, 0x4), false},
      {"a wrapper against none", typeNewQual(i, 0x2), i, false},
      {"none against a wrapper", i, typeNewQual(i, 0x2), false},
      {"parameters equal", ftn(i, {i, gTypes.tChar}), ftn(s, {s, gTypes.tChar}), true},
      {"parameter counts differ", ftn(i, {i}), ftn(i, {i, i}), false},
      {"parameter types differ", ftn(i, {i}), ftn(i, {ui}), false},
      {"return types differ", ftn(i, {i}), ftn(ui, {i}), false},
      {"no prototype: parameters not compared", noProto, ftn(i, {i, i}), true},
      {"variadic difference, signatures equal", vararg, ftn(i, {i}), true},
      {"variadic difference, signatures differ", vararg, vararg2, false},
      {"kinds differ", ptr(i), typeArrayOf(i, 2), false},
  };
  for (auto &r : rows) {
    EXPECT_EQ(typeCompare(r.a, r.b, 1), r.equal) << r.what;
    EXPECT_EQ(typeCompare(r.b, r.a, 0), r.equal) << r.what << " (turned round)";
  }
}

// Contrasts two questions. typeCompare asks whether the types match, and a renamed member or
// another tag name does not disturb that; structDiffers asks whether the definitions are the same,
// and there both count. Strictness shows only with incomplete structures: two with different tags
// match only loosely, a complete and an incomplete one of the same tag only strictly.
TEST_F(TypeCmp, StructuresAndTheirDefinitions) {
  Type *i = gTypes.tInt, *c = gTypes.tChar, *l = gTypes.tLong;
  Type *a = agg("s", {{"a", i}, {"c", c}});
  Type *same = agg("s", {{"a", i}, {"c", c}});
  Type *renamed = agg("s", {{"b", i}, {"c", c}});
  Type *otherTag = agg("t", {{"a", i}, {"c", c}});
  Type *retyped = agg("s", {{"a", symFind("ui")->s_type}, {"c", c}});
  Type *longer = agg("s", {{"a", i}, {"c", c}, {"d", c}});
  Type *bitsA = agg("s", {{"a", i, 3}, {"c", c}});
  Type *bitsB = agg("s", {{"a", i, 4}, {"c", c}});
  Type *inc = agg("s", {}), *incSame = agg("s", {}), *incOther = agg("t", {});
  Type *asUnion = agg("s", {{"a", i}, {"c", c}}, true);
  /* A structure holding pointers with a volatile member: the reader wraps it. */
  Type *held = agg("h", {{"p", ptr(c)}});
  held->t_attr |= TA_DATAPTR;
  Type *heldTwin = agg("h", {{"p", ptr(c)}});
  struct {
    const char *what;
    Type *a, *b;
    bool strict, loose, differs;  /* typeCompare strict, not strict; structDiffers */
  } rows[] = {
      {"identical definitions", a, same, true, true, false},
      {"a member renamed", a, renamed, true, true, true},
      {"another tag name", a, otherTag, true, true, true},
      {"a member retyped", a, retyped, false, false, true},
      {"a member more", a, longer, false, false, true},
      {"bit-field widths differ", bitsA, bitsB, false, false, true},
      {"a union and a structure", a, asUnion, false, false, true},
      {"incomplete, same tag", inc, incSame, true, true, false},
      {"incomplete, another tag", inc, incOther, false, true, true},
      {"complete against incomplete of its tag", a, inc, true, false, true},
      {"volatile-wrapped structure with pointers", heldTwin, typeNewQual(held, Q_VOLATILE), true, true, false},
      {"volatile-wrapped structure without", same, typeNewQual(a, Q_VOLATILE), false, false, false},
  };
  for (auto &r : rows) {
    EXPECT_EQ(typeCompare(r.a, r.b, 1), r.strict) << r.what;
    EXPECT_EQ(typeCompare(r.a, r.b, 0), r.loose) << r.what;
    // The wrapper is removed first because the tag belongs to the structure type. That is why the
    // last row reports no difference in definition although typeCompare rejects the pair.
    EXPECT_EQ(structDiffers(r.a->t_tag, typeUnqual(r.b)->t_tag), r.differs ? 1 : 0) << r.what;
  }
  // Definitions that structDiffers calls identical must also hash alike. Nothing is asked of the
  // hashes of different definitions.
  EXPECT_EQ(structHash(a->t_tag), structHash(same->t_tag));
  /* Nested structures are compared member by member too. */
  Type *outer = agg("o", {{"in", a}, {"x", l}});
  // The rename sits one level down, in the type of "in". The outer types still compare as the
  // same, but the outer definitions count as different; with "same" inside, a separate but
  // identical structure, they do not.
  Type *outerRenamed = agg("o", {{"in", renamed}, {"x", l}});
  EXPECT_TRUE(typeSame(outer, outerRenamed));
  EXPECT_EQ(structDiffers(outer->t_tag, outerRenamed->t_tag), 1);
  EXPECT_EQ(structDiffers(outer->t_tag, agg("o", {{"in", same}, {"x", l}})->t_tag), 0);
}

// Runs every check under C90 and C99 rules. Under C90 members and enumerators are paired by
// position, under C99 union members and enumerators by name.
TEST_F(TypeCmp, SelfReferenceAndMemberOrder) {
  Type *i = gTypes.tInt, *c = gTypes.tChar;
  for (int c90 : {1, 0}) {
    gCg.c90 = (uint8_t)c90;
    for (bool isUnion : {false, true}) {
      /* struct n { struct n *next; int v; } twice, and once with a renamed member. */
      Type *x = open("n", isUnion), *y = open("n", isUnion), *z = open("n", isUnion);
      fill(x, {{"next", ptr(x)}, {"v", i}});
      fill(y, {{"next", ptr(y)}, {"v", i}});
      fill(z, {{"link", ptr(z)}, {"v", i}});
      EXPECT_TRUE(typeSame(x, y)) << c90 << isUnion;
      EXPECT_TRUE(typeSame(x, z)) << "names count only for a C99 union, where one without a namesake does not" << c90 << isUnion;
      // The comparison marks structures while it is inside them, which ends the recursion through
      // "next". The mark must be gone afterwards, whichever way the comparison went through the
      // members.
      for (Type *t : {x, y, z}) EXPECT_EQ(t->t_attr & TA_COMPARING, 0u) << c90 << isUnion;
    }
    Type *u = agg("u", {{"a", i}, {"c", c}}, true), *swapped = agg("u", {{"c", c}, {"a", i}}, true);
    EXPECT_EQ(typeSame(u, swapped), !c90) << "union members in another order, c90 " << c90;
    // By position this pairs int with int twice, so C90 finds the unions equal. Under C99 the
    // first "a" takes the only "a" of the other union, and the second one finds its namesake
    // already used.
    Type *twice = agg("u", {{"a", i}, {"a", i}}, true);
    EXPECT_EQ(typeSame(twice, agg("u", {{"a", i}, {"c", i}}, true)), c90 != 0) << "a namesake matched once, c90 " << c90;
    // BLUE is 0x10002, whose low 16 bits are 2, so it equals the BLUE of value 2. Only the order
    // then separates the two enums, and that matters under C90 alone.
    Type *e = enumOf({{"RED", 1}, {"BLUE", 0x10002}}), *reordered = enumOf({{"BLUE", 2}, {"RED", 1}});
    EXPECT_EQ(typeSame(e, reordered), !c90) << "enumerators by name, low 16 bits, c90 " << c90;
    EXPECT_FALSE(typeSame(e, enumOf({{"RED", 1}, {"BLUE", 3}}))) << c90;
    EXPECT_TRUE(typeSame(e, enumOf({{"RED", 1}, {"BLUE", 2}}))) << c90;
  }
}

// Convertibility has a direction, so each row is tested one way only: x converts to the longer y,
// whose first members match, but y does not convert to x.
TEST_F(TypeCmp, PointerConvertibility) {
  Type *i = gTypes.tInt, *c = gTypes.tChar, *l = gTypes.tLong;
  Type *x = agg("x", {{"a", i}, {"p", ptr(c)}});
  Type *y = agg("y", {{"a", i}, {"q", ptr(c)}, {"more", l}});
  Type *starts = agg("w", {{"head", x}, {"tail", l}});
  Type *other = agg("o", {{"a", l}});
  Type *ftnT = ftn(i, {});
  struct {
    const char *what;
    Type *a, *b;
    bool ok;
  } rows[] = {
      {"a prefix of b", x, y, true},
      {"b a prefix of a", y, x, false},
      {"b begins with an a", x, starts, true},
      {"member sizes differ", x, other, false},
      {"a without members", agg("e", {}), x, true},
      {"b without members", x, agg("e", {}), false},
      {"a structure to a basic type", x, i, false},
      {"a basic type to a structure", i, x, false},
      {"pointer levels are stepped through", ptr(ptr(x)), ptr(ptr(y)), true},
      {"functions to functions", ftnT, ftn(c, {c}), true},
      {"a function to a structure", ftnT, x, false},
      {"sizes and classes", i, symFind("s")->s_type, true},
      {"classes differ", i, symFind("ui")->s_type, false},
  };
  for (auto &r : rows) EXPECT_EQ(typePtrConvertible(r.a, r.b), r.ok) << r.what;
  /* The pointer member of y received the targets of x's: the arc is stored. */
  Symbol *xp = (Symbol *)vec_elementAt(x->t_members, 1), *yq = (Symbol *)vec_elementAt(y->t_members, 1);
  // Index 1 selects the pointer members p and q. Adding the arc again returns false because it is
  // already there, which relies on the rows pairing x with y having run first.
  EXPECT_FALSE(pointArcNode(symPointNode(yq), symPointNode(xp), 1));
  /* Structures that reach each other through pointers end the recursion. */
  Type *a1 = open("a"), *b1 = open("b"), *a2 = open("a"), *b2 = open("b");
  fill(a1, {{"b", ptr(b1)}, {"k", c}});
  fill(b1, {{"a", ptr(a1)}, {"k", c}});
  fill(a2, {{"b", ptr(b2)}, {"k", i}});  /* differs, so no strict equality cuts it short */
  fill(b2, {{"a", ptr(a2)}, {"k", i}});
  EXPECT_FALSE(typePtrConvertible(a1, a2));
}

// Walks through the conditions for message 1264: the check is switched on, the structures are not
// convertible, and the pointer graph is not yet complete.
TEST_F(TypeCmp, UnsafeConversionWarning) {
  Type *x = agg("x", {{"a", gTypes.tInt}}), *o = agg("o", {{"a", gTypes.tLong}});
  typeCheckPtrConversion(x, o);
  EXPECT_EQ(gLines.find("(1264)"), std::string::npos) << "off until the pass turns it on";
  gTypes.unsafeConvCheck = 1;
  typeCheckPtrConversion(x, x);
  EXPECT_EQ(gLines.find("(1264)"), std::string::npos) << gLines;
  typeCheckPtrConversion(x, o);
  EXPECT_NE(gLines.find("(1264)"), std::string::npos) << gLines;
  // Without this the message from the call before would still be found and the last check would
  // fail.
  gLines.clear();
  gSym.pointGraphCompleted = 1;
  typeCheckPtrConversion(x, o);
  EXPECT_EQ(gLines.find("(1264)"), std::string::npos) << "not after completion";
}

}  // namespace
