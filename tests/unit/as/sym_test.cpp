// The assembler's symbol table: namespaces, undefined references, the
// predefined entries, sym_define, generated labels, flattening and the
// ordering of psects placed "with" others.
#include <gtest/gtest.h>

#include <cstring>

#include "astest.h"
#include "vector.h"

using astest::numbers;

TEST(AsSym, NamespacesAreApartAndReferencesKeepTheirRecord) {
  astest::start();
  AsmSymbol *label = sym_lookup("text", SYM_ORDINARY);
  AsmSymbol *psect = sym_lookup("text", SYM_PSECT);
  AsmSymbol *cls = sym_lookup("text", SYM_CLASS);
  EXPECT_NE(label, psect);
  EXPECT_NE(label, cls);
  EXPECT_NE(psect, cls);
  EXPECT_EQ(sym_lookup("text", SYM_ORDINARY), label);
  EXPECT_EQ(sym_lookup("text", SYM_PSECT), psect);
  EXPECT_EQ(sym_find("text"), label);
  // Extra flag bits beside the psect kind always make a new psect.
  EXPECT_NE(sym_lookup("text", SYM_PSECT | 0x80), psect);

  EXPECT_EQ(label->s_flags, SF_UNDEFINED);
  EXPECT_EQ(label->s_value.v_rtype, AV_SYMBOL);
  EXPECT_EQ(label->s_value.v_base, label);
  OpNode node{};
  sym_defineLabel(label, &node, psect);
  EXPECT_EQ(label->s_flags & SF_UNDEFINED, 0u);
  EXPECT_EQ(sym_lookup("text", SYM_ORDINARY), label);
  sym_defineLabel(label, &node, psect);
  EXPECT_EQ(numbers(), std::vector<int>({845}));
}

TEST(AsSym, PredefinedEntriesAndCounters) {
  astest::start();
  AsmSymbol *m = sym_find("__MIRABEL__");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->s_serial, 1u);
  EXPECT_EQ(m->s_value.v_rtype, AV_CONST);
  EXPECT_EQ(m->s_value.v_offs, 1);
  EXPECT_EQ(m->s_flags, SF_SET);
  AsmSymbol *d = gSym.defaultPsect;
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->s_name, "");
  EXPECT_EQ(d->s_flags, SYM_PSECT | 0xd0u);
  EXPECT_TRUE(psect_isAbsolute(d));
  EXPECT_EQ(gSym.current, d);
  EXPECT_EQ(d->s_psect.p_number, 0u);
  EXPECT_STREQ(d->s_file, "(command line)");

  // sym_define leaves an existing symbol as it is and does not count.
  uint32_t count = gSym.count;
  EXPECT_EQ(sym_define("__MIRABEL__", 7), m);
  EXPECT_EQ(m->s_value.v_offs, 1);
  AsmSymbol *p = sym_define("__psect_n", 3);
  EXPECT_EQ(p->s_flags, SF_SET | SF_GLOBAL);
  EXPECT_EQ(p->s_refcount, 1u);
  EXPECT_EQ(gSym.count, count);
  EXPECT_EQ(sym_find("__psect_n"), p);

  AsmSymbol *l1 = sym_newLabel(), *l2 = sym_newLabel();
  EXPECT_STREQ(l1->s_name, "L1");
  EXPECT_STREQ(l2->s_name, "L2");
  EXPECT_EQ(l2->s_index, 2u);
  EXPECT_EQ(sym_find("L1"), nullptr);
  EXPECT_EQ(l1->s_value.v_base, l1);
}

TEST(AsSym, BucketOrderIsHashOrderWithHeadInsertion) {
  astest::start();
  EXPECT_EQ(sym_hash("ext"), 760u);
  EXPECT_EQ(sym_hash("_main"), 3100u);
  // "ab" and "b`" share a bucket (97*2+98 == 98*2+96): the newer comes first.
  EXPECT_EQ(sym_hash("ab"), sym_hash("b`"));
  AsmSymbol *a = sym_lookup("ab", 0), *b = sym_lookup("b`", 0);
  EXPECT_EQ(gSym.buckets[sym_hash("ab")], b);
  EXPECT_EQ(b->s_next, a);
  std::vector<std::string> order;
  sym_forEach([](AsmSymbol *s, void *ctx) { ((std::vector<std::string> *)ctx)->push_back(s->s_name); }, &order);
  auto pos = [&](const char *n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  EXPECT_LT(pos("b`"), pos("ab"));

  sym_lookup("zz", 0);
  sym_lookup("aa", SYM_CLASS);
  sym_flatten();
  order.clear();
  sym_forEach([](AsmSymbol *s, void *ctx) { ((std::vector<std::string> *)ctx)->push_back(s->s_name); }, &order);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  EXPECT_EQ(order.size(), gSym.count);
}

TEST(AsSym, HiddenSymbolsComeBack) {
  astest::start();
  // A symbol hidden while a macro parameter of the same name exists, then
  // restored: lookups find the parameter, then the symbol again.
  AsmSymbol *x = sym_lookup("x", 0);
  sym_remove(x);
  EXPECT_EQ(sym_find("x"), nullptr);
  AsmSymbol *param = sym_lookup("x", 0);
  EXPECT_NE(param, x);
  EXPECT_EQ(sym_lookup("x", 0), param);
  sym_remove(param);
  sym_free(param);
  sym_insert(x);
  EXPECT_EQ(sym_lookup("x", 0), x);
  // Two records of one name in a chain: removing the newer uncovers the older.
  AsmSymbol *copy = sym_copy(x);
  sym_insert(copy);
  EXPECT_EQ(sym_find("x"), copy);
  sym_remove(copy);
  EXPECT_EQ(sym_find("x"), x);
  // Many names: the lookup index grows and keeps every record.
  char name[16];
  for (int i = 0; i < 5000; i++) {
    snprintf(name, sizeof name, "n%d", i);
    sym_lookup(name, i % 2 ? SYM_PSECT : 0);
  }
  for (int i = 0; i < 5000; i++) {
    snprintf(name, sizeof name, "n%d", i);
    AsmSymbol *s = sym_lookup(name, i % 2 ? SYM_PSECT : 0);
    EXPECT_STREQ(s->s_name, name);
    EXPECT_EQ(s->s_flags & SYM_NAMESPACE, i % 2 ? (uint64_t)SYM_PSECT : 0u);
  }
  EXPECT_EQ(gSym.count, 2u + 1 + 5000);
}

TEST(AsSym, PsectsPlacedWithOthersFollowThem) {
  astest::start();
  AsmSymbol *a = sym_lookup("a", SYM_PSECT), *b = sym_lookup("b", SYM_PSECT);
  a->s_psect.p_with = b;
  Vector *v = psect_orderWith();
  ASSERT_EQ(vec_size(v), 3u);
  EXPECT_EQ(vec_elementAt(v, 0), b);
  EXPECT_EQ(vec_elementAt(v, 1), a);
  EXPECT_EQ(vec_elementAt(v, 2), gSym.defaultPsect);  // equal depth: newer first
  vec_destroy(v);
  EXPECT_TRUE(numbers().empty());

  b->s_psect.p_with = a;
  v = psect_orderWith();
  EXPECT_EQ(vec_size(v), 3u);
  vec_destroy(v);
  EXPECT_FALSE(numbers().empty());
  for (int n : numbers()) EXPECT_EQ(n, 783);
}

TEST(AsSymDeath, TheLastBucketsWorthOfSymbolsIsFatal) {
  EXPECT_EXIT(
      {
        astest::start();
        alert_setOutputHook(nullptr);
        char name[16];
        for (uint32_t i = 0; i < SYM_BUCKETS; i++) {
          snprintf(name, sizeof name, "s%u", i);
          sym_lookup(name, 0);
        }
        exit(0);
      },
      ::testing::ExitedWithCode(1), "\\(309\\) too many symbols");
}

TEST(AsSym, InlineMarkersAreDefinedOnceEach) {
  astest::start();
  AsmSymbol *f = sym_lookup("_f", 0), *g = sym_lookup("_g", 0);
  AsmSymbol *keep = sym_lookup("kept", SYM_PSECT), *plain = sym_lookup("plain", SYM_PSECT);
  keep->s_psect.p_keep = 1;
  sym_noteInlined(f, keep, 1);
  sym_noteInlined(f, plain, 5);  // the first record of a name wins
  sym_noteInlined(g, plain, 1);
  sym_defineInlined();
  AsmSymbol *mf = sym_find("_inlined$_f"), *mg = sym_find("_inlined$_g");
  ASSERT_NE(mf, nullptr);
  ASSERT_NE(mg, nullptr);
  EXPECT_EQ(mf->s_value.v_offs, 3);
  EXPECT_EQ(mg->s_value.v_offs, 1);
  EXPECT_EQ(mf->s_flags, SF_SET | SF_GLOBAL);
}
