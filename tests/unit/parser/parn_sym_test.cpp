// The symbol table: hashing, name spaces, scopes, redeclaration rules,
// end-of-scope reports, code names and the record collector.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "parntest.h"

using parntest::numbers;
using parntest::start;

namespace {

ParseType basic(uint32_t code) {
  ParseType t;
  type_basicType(&t, code);
  return t;
}

// Builds an array of a basic type. A dim of 0 sets no dimension at all, which stands for "[]".
ParseType array(uint32_t code, int64_t dim) {
  ParseType t = basic(code);
  t.ty_modif = MARRAY;
  if (dim > 0) {
    t.ty_dimExpr = int_node(dim, TY_INT);
    t.ty_dim = dim;
  }
  return t;
}

// A function returning int; params null for "()", else the listed codes.
ParseType function(std::initializer_list<uint32_t> *params) {
  // The null pointer and a list are kept apart on purpose: "()" leaves ty_params and ty_fmark as
  // they were, while "(void)" makes a list with one void entry.
  ParseType t = basic(TY_INT);
  t.ty_modif = MFUNC;
  if (params != nullptr) {
    t.ty_params = param_list_new((uint32_t)params->size());
    uint32_t i = 0;
    for (uint32_t c : *params) type_basicType(&t.ty_params->pl_entry[i++], c);
    t.ty_fmark = 1;
  }
  return t;
}

// The lookup comes first, so the name-space mode and the current level in force at the call decide
// which record is declared. The type passed in is released here once the symbol has been declared.
ParseSymbol *declare(const char *name, uint32_t sclass, ParseType t) {
  ParseSymbol *s = declare_symbol(lookup_symbol(name), sclass, &t, nullptr);
  type_free(&t);
  return s;
}

TEST(ParnSym, Hash) {
  // The value is twice 97, the character code of a; an empty name hashes to 0.
  EXPECT_EQ(sym_hash("a"), 194u);
  EXPECT_EQ(sym_hash(""), 0u);
}

TEST(ParnSym, NameSpaces) {
  start("");
  ParseSymbol *v = declare("s", SC_EXTERN, basic(TY_INT));
  // The mode globals choose the name space that a lookup searches. Each one is cleared before the
  // next is set, or the lookups that follow would search the wrong space.
  gSymTagMode = 1;
  ParseSymbol *tag = lookup_symbol("s");
  EXPECT_NE(tag, v);
  declare_symbol(tag, SC_STRUCT, nullptr, nullptr);
  EXPECT_EQ(find_symbol("s"), tag);
  gSymTagMode = 0;
  EXPECT_EQ(find_symbol("s"), v);
  gSymLabelMode = 1;
  // The name exists as a variable and as a tag by now, yet neither is seen as a label or a member.
  EXPECT_EQ(find_symbol("s"), nullptr);
  gSymLabelMode = 0;
  gSymMemberMode = 1;
  EXPECT_EQ(find_symbol("s"), nullptr);
  gSymMemberMode = 0;
  // Declaring the tag as a struct is what gives it a number and a member list.
  EXPECT_NE(tag->sy_tagnum, 0u);
  EXPECT_NE(tag->sy_members, nullptr);
}

TEST(ParnSym, RedeclarationsThatAreAccepted) {
  start("", {"-W-9"});
  ParseSymbol *x = declare("x", SC_EXTERN, basic(TY_INT));
  EXPECT_EQ(declare("x", SC_EXTERN, basic(TY_INT)), x);
  EXPECT_TRUE(numbers().empty());

  // Extern followed by static is accepted here with warning 367, unlike the reverse order, which
  // is a conflict.
  declare("y", SC_EXTERN, basic(TY_INT));
  declare("y", SC_STATIC, basic(TY_INT));
  EXPECT_EQ(numbers(), std::vector<int>{367});

  start("");
  // A later declaration with a size completes the earlier "[]" in the same record, so the pointer
  // a sees the 10.
  ParseSymbol *a = declare("a", SC_EXTERN, array(TY_INT, 0));
  declare("a", SC_EXTERN, array(TY_INT, 10));
  EXPECT_EQ(a->sy_type.ty_dim, 10);
  EXPECT_TRUE(numbers().empty());

  // "()" takes a later "(void)" list.
  std::initializer_list<uint32_t> voidList = {TY_VOID};
  ParseSymbol *f = declare("f", SC_EXTERN, function(nullptr));
  declare("f", SC_EXTERN, function(&voidList));
  ASSERT_NE(f->sy_type.ty_params, nullptr);
  EXPECT_EQ(f->sy_type.ty_params->pl_count, 1u);
  EXPECT_TRUE(numbers().empty());

  // 983 disabled: no conflict.
  start("");
  // State 1 turns message 983 off for the whole process. It is set back to 0 at the end so that
  // other tests get the message again.
  alert_setState(983, 1);
  declare("z", SC_STATIC, basic(TY_INT));
  ParseSymbol *z = lookup_symbol("z");
  z->sy_flags &= ~(uint32_t)SY_TYPED;
  declare("z", SC_EXTERN, basic(TY_INT));
  EXPECT_TRUE(numbers().empty());
  alert_setState(983, 0);
}

TEST(ParnSymDeathTest, ConflictingRedeclarations) {
  struct Case {
    const char *name;
    std::function<void()> run;
    const char *want;
  };
  // The lists are named variables because function takes a pointer to one, and the cases below
  // capture them by reference. They must outlive the loop that runs the cases.
  std::initializer_list<uint32_t> intList = {TY_INT}, longList = {TY_LONG}, twoList = {TY_INT, TY_INT};
  // Each want is a regular expression. The ".*\n.*" in it spans two messages: first the detail,
  // such as 251 for the dimensions, then the general 1098.
  Case cases[] = {
    {"static then extern",
     [] {
       declare("x", SC_STATIC, basic(TY_INT));
       declare("x", SC_EXTERN, basic(TY_INT));
     },
     "\\(983\\).*\n.*\\(1098\\) conflicting declarations for variable \"x\""},
    {"array dimensions",
     [] {
       declare("a", SC_EXTERN, array(TY_INT, 5));
       declare("a", SC_EXTERN, array(TY_INT, 10));
     },
     "\\(251\\) array dimension redeclared.*\n.*\\(1098\\)"},
    {"() then (int)",
     [&] {
       declare("f", SC_EXTERN, function(nullptr));
       declare("f", SC_EXTERN, function(&intList));
     },
     "\\(987\\) arguments redeclared.*\n.*\\(1098\\)"},
    {"(int) then (long)",
     [&] {
       declare("f", SC_EXTERN, function(&intList));
       declare("f", SC_EXTERN, function(&longList));
     },
     "\\(984\\) type redeclared.*\n.*\\(1098\\)"},
    {"(int) then (int, int)",
     [&] {
       declare("f", SC_EXTERN, function(&intList));
       declare("f", SC_EXTERN, function(&twoList));
     },
     "\\(984\\) type redeclared"},
    {"char then int",
     [] {
       declare("c", SC_EXTERN, basic(TY_CHAR));
       declare("c", SC_EXTERN, basic(TY_INT));
     },
     "\\(984\\)"},
    {"parameter as a local",
     [] {
       enter_level();
       declare("p", SC_PARAM, basic(TY_INT));
       declare("p", SC_AUTO, basic(TY_INT));
     },
     "\\(1098\\) conflicting declarations for variable \"p\""},
  };
  for (Case &c : cases) {
    // A conflict ends the process, so each case runs in a child of its own, and what it declares
    // does not come back to the parent. The messages go to standard error because the pattern is
    // matched there.
    start("");
    parntest::toStderr();
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(1), c.want) << c.name;
  }
}

TEST(ParnSym, ScopesAndHiding) {
  start("", {"-W-9"});
  ParseSymbol *outer = declare("v", SC_EXTERN, basic(TY_INT));
  enter_level();
  // The inner v gets a record of its own at level 1 and hides the outer one, with warning 346.
  // Leaving the level brings the outer v back into view.
  ParseSymbol *inner = declare("v", SC_AUTO, basic(TY_INT));
  EXPECT_NE(inner, outer);
  EXPECT_EQ(inner->sy_lev, 1u);
  EXPECT_EQ(find_symbol("v"), inner);
  EXPECT_EQ(numbers(), std::vector<int>{346});
  leave_level();
  EXPECT_EQ(find_symbol("v"), outer);

  // A label declared deep is moved to level 1 past the deeper entries.
  enter_level();
  enter_level();
  // The label is declared at level 2 and then moved to level 1, so it outlives the first
  // leave_level. It is looked up again in label mode, as the ordinary name space has its own v.
  gSymLabelMode = 1;
  ParseSymbol *l = lookup_symbol("v");
  declare_symbol(l, LABEL, nullptr, nullptr);
  relevel_symbol(l, 1);
  EXPECT_EQ(l->sy_lev, 1u);
  gSymLabelMode = 0;
  leave_level();
  gSymLabelMode = 1;
  EXPECT_EQ(find_symbol("v"), l);
  gSymLabelMode = 0;
  leave_level();
}

TEST(ParnSym, EndOfScopeReports) {
  start("", {"-W-9"});
  enter_level();
  ParseType pint = basic(TY_INT);
  make_pointer(&pint);
  ParseSymbol *p = declare("p", SC_AUTO, pint);
  p->sy_defline = 7;
  // This int is just as unused as p, but the expected list holds a single 350, and that one names
  // p.
  declare("n", SC_AUTO, basic(TY_INT));
  ParseSymbol *used = declare("u", SC_AUTO, pint);
  used->sy_flags |= SY_USED | SY_DEFINED;
  gSymLabelMode = 1;
  ParseSymbol *lab = lookup_symbol("out");
  declare_symbol(lab, LABEL, nullptr, nullptr);
  // Used but not defined: this combination gives the undefined label message 254 when the level
  // ends.
  lab->sy_flags |= SY_USED;
  gSymLabelMode = 0;
  leave_level();
  std::vector<int> got = numbers();
  // Sorting keeps the test independent of the order in which the symbols of the level are visited.
  std::sort(got.begin(), got.end());
  ASSERT_EQ(got, (std::vector<int>{254, 350}));
  std::string all = parntest::gLines[0] + parntest::gLines[1];
  EXPECT_NE(all.find("unused variable declaration \"p\" (from line 7)"), std::string::npos) << all;
  EXPECT_NE(all.find("undefined label: \"out\""), std::string::npos) << all;

  // At file level only static symbols are reported as unused.
  start("", {"-W-9"});
  // Of two unused pointers at file level, the extern q is passed over, since another unit may use
  // it, and the static r is reported.
  declare("q", SC_EXTERN, pint);
  declare("r", SC_STATIC, pint);
  check_scope_end();
  EXPECT_EQ(numbers(), std::vector<int>{350});
  type_free(&pint);
}

TEST(ParnSym, CodeNames) {
  start("");
  ParseSymbol *x = declare("x", SC_EXTERN, basic(TY_INT));
  EXPECT_STREQ(symbol_code_name(x), "_x");
  ParseSymbol *a = new_anonymous_symbol();
  EXPECT_EQ(a->sy_flags, 0x8083u);
  // A symbol without a name is written as F and its serial number, and a null symbol gives an
  // empty text.
  EXPECT_STREQ(symbol_code_name(a), ("F" + std::to_string(a->sy_serial)).c_str());
  EXPECT_STREQ(symbol_code_name(nullptr), "");
  // With --shroud a local name is replaced by its serial number. The extern glob keeps its name
  // although it is declared while level 1 is open, as other units link to it by that name.
  start("", {"--shroud"});
  enter_level();
  ParseSymbol *l = declare("loc", SC_AUTO, basic(TY_INT));
  EXPECT_STREQ(symbol_code_name(l), ("_" + std::to_string(l->sy_serial)).c_str());
  ParseSymbol *g = declare("glob", SC_EXTERN, basic(TY_INT));
  EXPECT_STREQ(symbol_code_name(g), "_glob");
  leave_level();
}

TEST(ParnSym, CollectorRecyclesUnreachableRecords) {
  start("");
  // A file-level object whose type links to an anonymous symbol keeps it.
  ParseType t = basic(TY_INT);
  // The pointer level is pushed into an anonymous symbol that is reachable through ty_link alone.
  // The collector has to follow that link from keep, or it would recycle a record still in use.
  make_pointer(&t);
  type_pushLink(&t);
  t.ty_qualif = 0x1;  // a const pointer keeps its own level
  ParseSymbol *kept = declare("keep", SC_EXTERN, t);
  ParseSymbol *anon = kept->sy_type.ty_link;
  ASSERT_NE(anon, nullptr);
  uint32_t serial = anon->sy_serial;
  // 50 rounds of 200 locals make 10,000 records, all out of scope when the collection runs. A live
  // count under 100 shows that they are reused or released.
  for (int round = 0; round < 50; round++) {
    enter_level();
    for (int i = 0; i < 200; i++) declare(("v" + std::to_string(i)).c_str(), SC_AUTO, basic(TY_INT));
    leave_level();
  }
  sym_collect();
  EXPECT_LT(sym_liveCount(), 100u);
  EXPECT_EQ(find_symbol("keep"), kept);
  EXPECT_EQ(kept->sy_type.ty_link, anon);
  // An equal address would not prove much, since a recycled record can sit at the same place. The
  // unchanged serial number and class show that it is the same symbol.
  EXPECT_EQ(anon->sy_serial, serial);
  EXPECT_EQ(anon->sy_sclass, SC_TYPEDEF);
}

// Records that survived a collection at file scope are not walked again,
// unless the parser may have changed them: one looked up and then given a new
// anonymous level keeps it; file-scope records left unreachable are released
// once the old generation has doubled; a lookup finds the innermost record of
// a name among many of one chain.
TEST(ParnSym, CollectorGenerations) {
  start("");
  // Makes garbage: each round declares 200 locals and drops them by leaving the level.
  auto churn = [](int rounds) {
    for (int round = 0; round < rounds; round++) {
      enter_level();
      for (int i = 0; i < 200; i++) declare(("v" + std::to_string(i)).c_str(), SC_AUTO, basic(TY_INT));
      leave_level();
    }
  };
  // x goes through one collection before it is changed, so that it counts as an old record. The
  // find_symbol after it is the lookup that tells the collector x may change.
  ParseSymbol *x = declare("x", SC_EXTERN, basic(TY_INT));
  churn(10);
  sym_collect();
  ASSERT_EQ(find_symbol("x"), x);
  ParseType t = basic(TY_INT);
  make_pointer(&t);
  type_pushLink(&t);
  t.ty_qualif = 0x1;
  // The old type is released before it is overwritten. From here x owns the new type, so t must
  // not be freed as well.
  type_free(&x->sy_type);
  x->sy_type = t;
  ParseSymbol *anon = x->sy_type.ty_link;
  uint32_t serial = anon->sy_serial;
  churn(50);
  sym_collect();
  EXPECT_EQ(x->sy_type.ty_link, anon);
  EXPECT_EQ(anon->sy_serial, serial);
  EXPECT_EQ(anon->sy_sclass, SC_TYPEDEF);
  EXPECT_FALSE(anon->sy_free);

  // Many file-scope names, then each taken off its chain: garbage of the old
  // generation, released by the collection that finds it has grown.
  for (int i = 0; i < 3000; i++) declare(("g" + std::to_string(i)).c_str(), SC_EXTERN, basic(TY_INT));
  sym_collect();
  EXPECT_GE(sym_liveCount(), 3000u);
  // Unlinking takes the 3000 records off their chains without releasing them; that is left to the
  // collector. The 2000 new names then make the old generation grow.
  for (int i = 0; i < 3000; i++) unlink_symbol(find_symbol(("g" + std::to_string(i)).c_str()));
  for (int i = 0; i < 2000; i++) declare(("h" + std::to_string(i)).c_str(), SC_EXTERN, basic(TY_INT));
  churn(20);
  sym_collect();
  // The 2000 h records, x, its anonymous level and a few others stay below 2100. The bound would
  // fail if the 3000 unlinked records were still held.
  EXPECT_LT(sym_liveCount(), 2100u);
  EXPECT_EQ(find_symbol("g1"), nullptr);
  EXPECT_EQ(find_symbol("x"), x);
  EXPECT_EQ(x->sy_type.ty_link, anon);

  // Names of one chain (the 8-bit hash of "ab" and "b`" agree): the lookup
  // finds the record of its own name, the innermost first.
  ASSERT_EQ(sym_hash("ab"), sym_hash("b`"));
  ParseSymbol *ab = declare("ab", SC_EXTERN, basic(TY_INT));
  ParseSymbol *bq = declare("b`", SC_EXTERN, basic(TY_LONG));
  enter_level();
  // This makes three records on one chain, two of them named ab. The lookup has to compare names
  // as well as hashes, and it must meet the inner ab before the outer one.
  ParseSymbol *inner = declare("ab", SC_AUTO, basic(TY_CHAR));
  EXPECT_EQ(find_symbol("ab"), inner);
  EXPECT_EQ(find_symbol("b`"), bq);
  leave_level();
  EXPECT_EQ(find_symbol("ab"), ab);
  // Taking ab out must leave the rest of the chain joined, so the other name is looked up once
  // more.
  unlink_symbol(ab);
  EXPECT_EQ(find_symbol("ab"), nullptr);
  EXPECT_EQ(find_symbol("b`"), bq);
}

}  // namespace
