// Global allocation over a small device: the reporting pass, the object
// orders, bank qualifiers under "require" and "ignore", the last byte of a
// full bit space, named sections and moving out of the big RAM.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "alloc.h"
#include "lists.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

class GlobAlloc : public ::testing::Test {
 protected:
  void SetUp() override {
    gCg.memSpaces = nullptr;
    cgtest::freshModules();
    space_reset();
    alloc_reset();
    gTypes.longlong = &gCg.longlong;
    MemorySpace data{};
    data.name = "data";
    data.number = 1;
    MemorySpace *ms = add_memory_space(&gCg.memSpaces, &data);
    add_class_range_exact(add_class(ms, "COMRAM", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0x000, 0x00F);
    add_class_range_exact(add_class(ms, "BANK1", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0x100, 0x13F);
    add_class_range_exact(add_class(ms, "BIGRAM", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0x100, 0x2FF);
    spacesInit();
    alloc_begin();
    gLines.clear();
    alert_setOutputHook(capture);
    alert_setErrorLimit(100);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gCg.memSpaces = nullptr;
  }
  static Symbol *object(const char *name, Type *t, Vector **list) {
    Symbol *s = symNewFake();
    s->s_basename = stringcache_add(name);
    s->s_type = t;
    s->s_storage = GLOBVAR;
    s->s_class = VAR;
    s->s_datalist = list;
    vec_add(*list, s);
    return s;
  }
  static Type *bytes(uint32_t n) { return typeArrayOf(gTypes.tUchar, n); }
  static size_t count(const char *what) {
    size_t n = 0;
    for (size_t at = gLines.find(what); at != std::string::npos; at = gLines.find(what, at + 1)) n++;
    return n;
  }
};

TEST_F(GlobAlloc, ReportingPassNamesTheFirstMisfit) {
  Symbol *a = object("_a", bytes(10), &gAlloc.bssList);
  Symbol *big1 = object("_big1", bytes(600), &gAlloc.bssList);
  Symbol *big2 = object("_big2", bytes(600), &gAlloc.bssList);
  Vector *changed = vec_new();
  allocGlobals(changed, 0);
  EXPECT_EQ(1u, count("(1250)"));
  EXPECT_NE(std::string::npos, gLines.find("could not find space (600 bytes) for variable _big1")) << gLines;
  EXPECT_EQ(nullptr, big1->s_space);
  EXPECT_EQ(nullptr, big2->s_space);
  (void)a;
  /* Alone, the small object is placed and noted as changed once. */
  gLines.clear();
  vec_remove(gAlloc.bssList, big1);
  vec_remove(gAlloc.bssList, big2);
  allocGlobals(changed, 0);
  allocGlobals(changed, 0);
  EXPECT_EQ("", gLines);
  ASSERT_NE(nullptr, a->s_space);
  EXPECT_EQ(1u, vec_size(changed));
  EXPECT_EQ(10u, a->s_space->v_globbytes);
  vec_destroy(changed);
}

TEST_F(GlobAlloc, OrdersByWeightThenSerial) {
  Symbol *x = object("_x", gTypes.tUchar, &gAlloc.bssList);
  Symbol *y = object("_y", gTypes.tUchar, &gAlloc.bssList);
  Symbol *z = object("_z", gTypes.tUchar, &gAlloc.nvList);
  x->s_savedrefs = y->s_savedrefs = z->s_savedrefs = 2;
  Vector *v = vec_new();
  for (Symbol *s : {z, y, x}) vec_add(v, s);
  vec_sort(v, allocCompareByWeight);
  /* Equal weights in serial order; the persistent one lacks the +5. */
  EXPECT_EQ(x, vec_elementAt(v, 0));
  EXPECT_EQ(y, vec_elementAt(v, 1));
  EXPECT_EQ(z, vec_elementAt(v, 2));
  EXPECT_EQ((2u + 5u) * 256u, allocPlacementWeight(x, 0));
  EXPECT_EQ((1u + 5u) * 256u, allocPlacementWeight(x, 1));
  /* Coverage objects come last whatever they weigh. */
  x->s_flags |= 0x800000000ull;
  vec_sort(v, allocCompareByWeight);
  EXPECT_EQ(x, vec_elementAt(v, 2));
  vec_destroy(v);
}

TEST_F(GlobAlloc, BankQualifierUnderRequireAndIgnore) {
  VarSpace *com = varspaceFind("COMRAM");
  ASSERT_NE(nullptr, com);
  ASSERT_EQ(8u, com->v_quals);
  /* Too big for the qualifier's space, which "require" alone allows. */
  Symbol *q = object("_q", typeNewQual(bytes(20), 8), &gAlloc.bssList);
  Symbol *small = object("_s", typeNewQual(gTypes.tUchar, 8), &gAlloc.bssList);
  struct {
    uint32_t mode;
    bool fits;
  } cases[] = {{4, false}, {1, true}};
  for (auto &c : cases) {
    gCg.addrqual = c.mode;
    q->s_space = nullptr;
    VarSpace *v = varspaceAddSym(q, 0);
    if (c.fits) {
      ASSERT_NE(SYM_NOSPACE, v) << c.mode;
      EXPECT_NE(com, v) << c.mode;
    } else {
      EXPECT_EQ(SYM_NOSPACE, v) << c.mode;
    }
  }
  gCg.addrqual = 4;
  EXPECT_EQ(com, varspaceAddSym(small, 0));
  /* "ignore" does not select by the qualifier: the general order applies. */
  gCg.addrqual = 1;
  VarSpace *general = varspaceAddSym(object("_g", gTypes.tUchar, &gAlloc.bssList), 0);
  EXPECT_EQ(general, varspaceAddSym(small, 0));
  gCg.addrqual = 4;
}

TEST_F(GlobAlloc, BitTakesTheLastByteOfAFullBitSpace) {
  ASSERT_GT(vec_size(gSpace.bits), 0u);
  VarSpace *bits = (VarSpace *)vec_elementAt(gSpace.bits, 0);
  Symbol *b = object("_b", gTypes.tBit, &gAlloc.bssList);
  bits->v_globbytes = bits->v_size;  /* full */
  EXPECT_FALSE(varspaceAccepts(bits, b));
  bits->v_globbits = 5;              /* three bits of its last byte free */
  EXPECT_TRUE(varspaceAccepts(bits, b));
  /* The persistent bits are counted apart. */
  Symbol *n = object("_n", gTypes.tBit, &gAlloc.nvList);
  EXPECT_FALSE(varspaceAccepts(bits, n));
}

TEST_F(GlobAlloc, NamedSectionKeepsOneKind) {
  void *sec[3] = {(void *)stringcache_add("mysec"), nullptr, nullptr};
  Symbol *c = object("_c", gTypes.tUchar, &gAlloc.bssList);
  Symbol *d = object("_d", gTypes.tUchar, &gAlloc.dataList);
  Symbol *e = object("_e", gTypes.tUchar, &gAlloc.bssList);
  c->s_section = d->s_section = e->s_section = sec;
  VarSpace *v = varspaceAddSym(c, 1);
  ASSERT_NE(nullptr, v);
  EXPECT_STREQ("mysec", v->v_name);
  EXPECT_EQ(VS_SECTION, v->v_flags & VS_SECTION);
  EXPECT_EQ(0x8ffffffu, v->v_size);
  ASSERT_NE(nullptr, v->v_bss);
  EXPECT_STREQ("space=1", v->v_bss->pd_flags);
  EXPECT_EQ(35u, v->v_bss->pd_number);
  EXPECT_NE(vec_indexOf(gSpace.sections, v), UINT32_MAX);
  EXPECT_EQ(vec_indexOf(gSpace.all, v), UINT32_MAX);
  EXPECT_EQ(v, varspaceAddSym(e, 1));
  VarSpace *w = varspaceAddSym(d, 1);
  EXPECT_EQ(1u, count("(1435)"));
  EXPECT_NE(std::string::npos, gLines.find("variable \"_d\" is incompatible with other objects in section \"mysec\""));
  ASSERT_NE(nullptr, w);
  EXPECT_NE(v, w);
}

TEST_F(GlobAlloc, LeavesBigramForASmallerSpace) {
  VarSpace *big = varspaceFind("BIGRAM"), *bank1 = varspaceFind("BANK1");
  ASSERT_NE(nullptr, big);
  ASSERT_NE(nullptr, bank1);
  Symbol *o = object("_o", bytes(8), &gAlloc.bssList);
  /* The big RAM last: the smaller spaces before it are tried. */
  Vector *l = bankSpacesAll();
  vec_remove(l, big);
  vec_add(l, big);
  o->s_space = big;
  EXPECT_EQ(bank1, varspaceAddSym(o, 1));
  /* Elsewhere an object stays while its space takes it. */
  o->s_space = bank1;
  EXPECT_EQ(bank1, varspaceAddSym(o, 1));
}

// An object that had to leave a space once keeps the one it has without
// being tested again, but only while that space (and every sized ancestor)
// still has room for it: a full space is left, and with no room anywhere
// the reporting choice gives 1250.
TEST_F(GlobAlloc, OnceRefusedObjectStaysOnlyWhileItFits) {
  VarSpace *bank1 = varspaceFind("BANK1");
  ASSERT_NE(nullptr, bank1);
  Symbol *o = object("_o", bytes(8), &gAlloc.bssList);
  VarSpace *first = varspaceAddSym(o, 0);
  ASSERT_NE(SYM_NOSPACE, first);
  ASSERT_NE(bank1, first) << "the case needs a first fit other than BANK1";
  o->s_flags |= 0x80000000ull;
  o->s_space = bank1;
  EXPECT_EQ(bank1, varspaceAddSym(o, 0));
  bank1->v_globbytes = bank1->v_size - 7;
  EXPECT_EQ(first, varspaceAddSym(o, 0));
  bank1->v_globbytes = 0;
  /* The space has room but its sized ancestor has not. */
  VarSpace parent{};
  parent.v_size = 100;
  parent.v_globbytes = 93;
  bank1->v_parent = &parent;
  EXPECT_EQ(first, varspaceAddSym(o, 0));
  parent.v_globbytes = 92;
  EXPECT_EQ(bank1, varspaceAddSym(o, 0));
  bank1->v_parent = nullptr;
  Vector *all = bankSpacesAll();
  for (uint32_t i = 0; i < vec_size(all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(all, i);
    v->v_globbytes = v->v_size;
  }
  EXPECT_EQ(nullptr, varspaceAddSym(o, 1));
  EXPECT_EQ(1u, count("(1250)")) << gLines;
}

// The sums of the spaces that hold others, kept as each object is placed,
// are those a full recount gives; a space is full when what its
// sub-spaces hold leaves no room.
TEST_F(GlobAlloc, RunningSumsMatchARecount) {
  for (uint32_t n : {20u, 30u, 9u, 1u}) object(stringcache_printf("_o%u", n), bytes(n), &gAlloc.bssList);
  for (int i = 0; i < 10; i++) object(stringcache_printf("_b%d", i), gTypes.tBit, &gAlloc.bssList);
  Vector *changed = vec_new();
  allocGlobals(changed, 0);
  EXPECT_EQ("", gLines);
  std::vector<uint32_t> kept;
  for (uint32_t i = 0; i < vec_size(gSpace.all); i++) kept.push_back(((VarSpace *)vec_elementAt(gSpace.all, i))->v_subuse);
  varspaceSumUsage();
  uint32_t nested = 0;
  for (uint32_t i = 0; i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    EXPECT_EQ(kept[i], v->v_subuse) << v->v_name;
    nested += v->v_subuse;
  }
  EXPECT_NE(0u, nested) << "no object went into a space inside another";
  vec_destroy(changed);
}

}  // namespace
