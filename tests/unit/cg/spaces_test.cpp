// Memory spaces: the standard spaces, parent linking (BIGRAM never a
// parent), cost numbering, the qualifier index and the used bytes.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

#include "cgtest.h"
#include "dag.h"
#include "func.h"
#include "lists.h"
#include "target.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

class Spaces : public ::testing::Test {
 protected:
  virtual void device() {}
  void SetUp() override {
    gCg.memSpaces = nullptr;
    cgtest::freshModules();
    space_reset();
    gTypes.longlong = &gCg.longlong;
    device();
    spacesInit();
  }
  VarSpace *ram(const char *name, uint32_t low, uint32_t size) {
    VarSpace *v = varspaceNew(name);
    v->v_low = low;
    v->v_size = size;
    return v;
  }
};

TEST_F(Spaces, StandardSpaces) {
  struct {
    const char *name;
    int32_t space;
    uint32_t flags;
  } rows[] = {{"CODE", 0, 0}, {"DATA", 1, 0}, {"ABS", 1, VS_ABSOK}, {"NULL", -1, 0}, {"STACK", 1, 0}};
  for (auto &r : rows) {
    VarSpace *v = varspaceFind(r.name);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_EQ(v->v_space, r.space) << r.name;
    EXPECT_EQ(v->v_flags, r.flags) << r.name;
    EXPECT_EQ(v->v_unit, 8u);
    EXPECT_EQ(v->v_bank, -3);
  }
  EXPECT_EQ(varspaceFind("STACK")->v_parent, varspaceFind("DATA"));
  EXPECT_EQ(varspaceFind("nothing"), nullptr);
}

TEST_F(Spaces, ParentsCostsAndBigram) {
  VarSpace *big = ram("RAM", 0x000, 0x1000);
  VarSpace *bank1 = ram("BANK1", 0x100, 0x100);
  VarSpace *bank1lo = ram("BANK1l", 0x100, 0x40);
  VarSpace *bigram = ram("BIGRAM", 0x000, 0x2000);
  VarSpace *inBig = ram("BIGRAMX", 0x200, 0x100);  /* inside RAM, but BIGRAM... */
  VarSpace *sfr = ram("SFR", 0xF00, 0x100);
  sfr->v_flags |= VS_REG;
  varspaceLinkParents();
  EXPECT_EQ(bank1->v_parent, big);  /* the largest enclosing one */
  EXPECT_EQ(bank1lo->v_parent, big);
  EXPECT_EQ(big->v_parent, gSpace.data);
  EXPECT_EQ(bigram->v_parent, gSpace.data);
  EXPECT_EQ(inBig->v_parent, gSpace.data);
  EXPECT_EQ(sfr->v_parent, nullptr);
  EXPECT_EQ(sfr->v_size, 0u);
  /* Children are numbered before their parents. */
  EXPECT_LT(bank1->v_cost, big->v_cost);
  EXPECT_LT(big->v_cost, gSpace.data->v_cost);
  for (uint32_t i = 0; i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (v->v_parent) {
      EXPECT_NE(v->v_parent, bigram) << v->v_name;
    }
  }
  /* Once: a later call leaves the links. */
  varspaceLinkParentsOnce();
  bank1->v_parent = nullptr;
  varspaceLinkParentsOnce();
  EXPECT_EQ(bank1->v_parent, nullptr);
}

TEST_F(Spaces, QualifierIndexAndPlacementOrder) {
  VarSpace *a = ram("COMRAM", 0, 0x60), *b = ram("BANK0", 0x60, 0xA0), *c = ram("COMRAM_1", 0xF60, 0xA0);
  a->v_quals = c->v_quals = 8;
  b->v_quals = 4;
  a->v_cost = 2;
  b->v_cost = 1;
  c->v_cost = 0;
  varspaceIndex();
  Vector *near = varspaceForQuals(8);
  ASSERT_NE(near, nullptr);
  ASSERT_EQ(vec_size(near), 2u);
  EXPECT_EQ(vec_elementAt(near, 0), c);  /* placement order: lower cost first */
  EXPECT_EQ(vec_size(varspaceForQuals(4)), 1u);
  EXPECT_EQ(varspaceForQuals(2), nullptr);
  EXPECT_EQ(gSpace.bankQuals, 12u);
  /* A fresh index each time; the mask only grows. */
  b->v_quals = 0;
  varspaceIndex();
  EXPECT_EQ(varspaceForQuals(4), nullptr);
  EXPECT_EQ(gSpace.bankQuals, 12u);
}

TEST_F(Spaces, UsedBytesAndSubUsage) {
  VarSpace *parent = ram("RAM", 0, 0x100), *child = ram("BANK0", 0, 0x80);
  child->v_globbits = 9;  /* 2 bytes */
  child->v_nvbits = 3;    /* and 1 more, rounded apart */
  EXPECT_EQ(varspaceUsed(child), 3u);
  child->v_globbytes = 4;
  child->v_autos = 2;
  child->v_stackres = 1;
  EXPECT_EQ(varspaceUsed(child), 10u);
  parent->v_globbytes = 5;
  varspaceCarveAbsolute();  /* links the parents and makes the space graph */
  ASSERT_EQ(child->v_parent, parent);
  varspaceSumUsage();
  EXPECT_EQ(parent->v_subuse, 10u);
  EXPECT_EQ(varspaceUsed(parent), 15u);
}

/* A hand-made device: class C with three ranges, a bank with its bit
** space, a big RAM class and a rejected SFR class, all in data memory, and
** a code class that is no data class. */
class ClassSpaces : public Spaces {
 protected:
  void device() override {
    MemorySpace data{}, code{};
    data.name = "data";
    data.number = 1;
    code.name = "code";
    code.number = 0;
    MemorySpace *ms = add_memory_space(&gCg.memSpaces, &data);
    MemorySpace *cs = add_memory_space(&gCg.memSpaces, &code);
    MemoryClass *c = add_class(ms, "C", UNIT_BYTE, 0, 0, 0);
    add_class_range_exact(c, LIST_TOTAL, 0x100, 0x1FF);
    add_class_range_exact(c, LIST_TOTAL, 0x300, 0x37F);
    add_class_range_exact(c, LIST_TOTAL, 0x500, 0x50F);
    add_class_range_exact(add_class(ms, "BANK2", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0x200, 0x2FF);
    add_class_range_exact(add_class(ms, "BIGRAM", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0x000, 0xFFF);
    add_class_range_exact(add_class(ms, "SFR", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0xF00, 0xFFF);
    add_class_range_exact(add_class(cs, "CODE", UNIT_BYTE, 0, 0, 0), LIST_TOTAL, 0, 0x7FFF);
  }
};

TEST_F(ClassSpaces, OneSpacePerRangeWithPsects) {
  struct {
    const char *name;
    uint32_t low, size;
  } rows[] = {{"C", 0x100, 0x100}, {"C_1", 0x300, 0x80}, {"C_2", 0x500, 0x10}};
  for (auto &r : rows) {
    VarSpace *v = varspaceFind(r.name);
    ASSERT_NE(v, nullptr) << r.name;
    EXPECT_EQ(v->v_low, r.low);
    EXPECT_EQ(v->v_size, r.size);
    EXPECT_EQ(v->v_space, 1);
    EXPECT_EQ(v->v_flags & VS_AUTOS, VS_AUTOS);
    EXPECT_STREQ(v->v_cstack->pd_name, (std::string("cstack") + r.name).c_str());
    EXPECT_STREQ(v->v_cstack->pd_flags, "class=C,space=1,noexec");
    EXPECT_STREQ(v->v_idata->pd_flags, "class=CODE,space=0,delta=0,noexec");
    struct {
      PsectDesc *d;
      const char *prefix;
      uint32_t number;
    } ds[] = {{v->v_cstack, "cstack", 34}, {v->v_bss, "bss", 35}, {v->v_data, "data", 36},
              {v->v_idata, "idata", 37}, {v->v_nv, "nv", 38}};
    for (auto &d : ds) {
      EXPECT_STREQ(d.d->pd_name, (std::string(d.prefix) + r.name).c_str());
      EXPECT_EQ(d.d->pd_number, d.number);
      EXPECT_EQ(d.d->pd_kind, 2u);
    }
    EXPECT_EQ(varspaceFind((std::string("BIT") + r.name).c_str()), nullptr);  /* C is no plain RAM */
  }
  EXPECT_EQ(varspaceFind("C")->v_bank, -3);
  EXPECT_EQ(varspaceFind("SFR"), nullptr);
  EXPECT_EQ(varspaceFind("CODE"), gSpace.code);  /* the code class makes no space */
}

TEST_F(ClassSpaces, BitSpaceBesidePlainRam) {
  VarSpace *bank = varspaceFind("BANK2"), *bit = varspaceFind("BITBANK2");
  ASSERT_NE(bank, nullptr);
  ASSERT_NE(bit, nullptr);
  EXPECT_EQ(bank->v_bank, 2);
  EXPECT_EQ(bit->v_bank, 2);
  EXPECT_EQ(bit->v_unit, 1u);
  EXPECT_EQ(bit->v_parent, bank);
  EXPECT_EQ(bit->v_flags, VS_BIT | VS_AUTOS);
  EXPECT_EQ(bit->v_size, bank->v_size);
  EXPECT_STREQ(bit->v_bss->pd_name, "bitbssBANK2");
  EXPECT_STREQ(bit->v_bss->pd_flags, "class=BANK2,bit,space=1,noexec");
  EXPECT_STREQ(bit->v_idata->pd_flags, "class=CODE,space=0,noexec");
  EXPECT_EQ(bit->v_cstack->pd_number, 4130u);
  EXPECT_EQ(bit->v_nv->pd_number, 4134u);
  EXPECT_EQ(bit->v_nv->pd_kind, 1u);
  EXPECT_EQ(bank->v_bss->pd_chain, bit->v_bss);
  EXPECT_EQ(bank->v_nv->pd_chain, bit->v_nv);
  ASSERT_EQ(vec_size(gSpace.bits), 1u);
  EXPECT_EQ(vec_indexOf(gSpace.autos, bit) < vec_size(gSpace.autos), true);

  /* The big RAM encloses every bank, yet parents none. */
  varspaceLinkParents();
  EXPECT_EQ(bank->v_parent, gSpace.data);
  EXPECT_EQ(varspaceFind("BIGRAM")->v_parent, gSpace.data);
}

TEST_F(ClassSpaces, HighHalfOfADescriptor) {
  PsectDesc *d = varspaceFind("C")->v_bss;
  PsectDesc *h = psectDescCloneHigh(d);
  ASSERT_NE(h, d);
  EXPECT_STREQ(h->pd_name, "bssCh");
  EXPECT_STREQ(h->pd_flags, d->pd_flags);
  EXPECT_EQ(h->pd_number, 35u);
  EXPECT_STREQ(d->pd_name, "bssC");
  EXPECT_EQ(psectDescCloneHigh(nullptr), nullptr);
}

TEST_F(ClassSpaces, CarvingAroundAbsoluteObjects) {
  auto object = [](const char *name, Type *t, uint64_t addr) {
    Symbol *s = symNewFake();
    s->s_basename = stringcache_add(name);
    s->s_type = t;
    s->s_flags |= ABSADDR;
    s->s_addr = addr;
    s->s_storage = GLOBVAR;
    return s;
  };
  Symbol *mid = object("_mid", gTypes.tInt, 0x280);           /* inside BANK2 */
  Symbol *all = object("_all", typeArrayOf(gTypes.tUchar, 16), 0x500);  /* all of C_2 */
  Symbol *k = object("_k", typeNewQual(gTypes.tUchar, target.qualConst), 0x300);
  Symbol *placed = symNewFake();  /* an object placed in C_2 before */
  VarSpace *c2 = varspaceFind("C_2");
  placed->s_space = c2;
  gSpace.absObjects = vec_new();
  for (Symbol *s : {mid, all, k, placed}) vec_add(gSpace.absObjects, s);
  uint32_t isz = typeSize(gTypes.tInt);

  varspaceCarveAbsolute();
  VarSpace *lo = varspaceFind("BANK2l"), *hi = varspaceFind("BANK2h");
  ASSERT_NE(lo, nullptr);
  ASSERT_NE(hi, nullptr);
  EXPECT_EQ(varspaceFind("BANK2"), nullptr);
  EXPECT_EQ(mid->s_space, lo);
  EXPECT_EQ(lo->v_low, 0x200u);
  EXPECT_EQ(lo->v_size, 0x80u);
  EXPECT_EQ(hi->v_low, 0x280u + isz);
  EXPECT_EQ(hi->v_low + hi->v_size, 0x300u);
  EXPECT_EQ(lo->v_flags & VS_CARVED, VS_CARVED);
  EXPECT_EQ(hi->v_flags & VS_CARVED, VS_CARVED);
  EXPECT_STREQ(lo->v_bss->pd_name, "bssBANK2l");
  EXPECT_STREQ(hi->v_bss->pd_name, "bssBANK2h");
  EXPECT_STREQ(hi->v_nv->pd_name, "nvBANK2h");
  EXPECT_STREQ(hi->v_bss->pd_flags, lo->v_bss->pd_flags);
  EXPECT_EQ(hi->v_bank, 2);
  /* The bit space beside the bank is cut the same way. */
  EXPECT_NE(varspaceFind("BITBANK2h"), nullptr);
  EXPECT_NE(vec_indexOf(gSpace.bits, varspaceFind("BITBANK2h")), UINT32_MAX);

  /* A covered space goes from every list; what was placed there chooses again. */
  EXPECT_EQ(vec_indexOf(gSpace.all, c2), UINT32_MAX);
  EXPECT_EQ(vec_indexOf(gSpace.autos, c2), UINT32_MAX);
  EXPECT_NE(placed->s_space, c2);
  EXPECT_NE(vec_indexOf(gSpace.autos, placed->s_space), UINT32_MAX);
  /* ... and the covering object takes the other space it lies in (big RAM). */
  ASSERT_NE(all->s_space, nullptr);
  EXPECT_EQ(strncmp(all->s_space->v_name, "BIGRAM", 6), 0) << all->s_space->v_name;
  EXPECT_EQ(k->s_space, gSpace.code);  /* const globals go to program memory */
  EXPECT_EQ(varspaceFind("C_1")->v_low, 0x300u);  /* untouched by the const object */

  /* Parents are linked and sub-space lists filled; a second call does nothing. */
  EXPECT_EQ(gSpace.data->v_size, 0u);
  EXPECT_NE(vec_indexOf(gSpace.data->v_subs, lo), UINT32_MAX);
  /* The space graph has an arc from each parent to each child. */
  for (uint32_t i = 0; i < vec_size(gSpace.all); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(gSpace.all, i);
    ASSERT_NE(v->v_node, nullptr) << v->v_name;
    if (v->v_parent) {
      EXPECT_TRUE(dag_reaches(v->v_parent->v_node, v->v_node, 0)) << v->v_name;
    }
    if (v != gSpace.data) {
      EXPECT_FALSE(dag_reaches(v->v_node, gSpace.data->v_node, 0)) << v->v_name;
    }
  }
  /* The banked-space list: the high half right after the low one, the
  ** covered space gone. */
  Vector *banked = bankSpacesAll();
  uint32_t at = vec_indexOf(banked, lo);
  ASSERT_LT(at + 1, vec_size(banked));
  EXPECT_EQ(vec_elementAt(banked, at + 1), hi);
  EXPECT_EQ(vec_indexOf(banked, c2), UINT32_MAX);
  uint32_t n = vec_size(gSpace.all);
  varspaceCarveAbsolute();
  EXPECT_EQ(vec_size(gSpace.all), n);
}

}  // namespace
