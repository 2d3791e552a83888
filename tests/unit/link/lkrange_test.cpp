// linkra's class ranges and allocator: -A ranges (plain, banked copies,
// repeated options), the cut at a space limit, removing used addresses,
// the allocation order and placement with "with" psects, and that a failed
// attempt leaves the free list as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lkio.h"
#include "lkopt.h"
#include "lkplace.h"
#include "lkrange.h"
#include "lksym.h"

namespace {

void resetAll() {
  lkopt_reset();
  lkio_reset();
  lksym_reset();
  lkplace_reset();
  lkrange_reset();
}

struct R {
  uint32_t link, size, load, overrun;
};

std::vector<R> rangesOf(const LkRangeList *l) {
  std::vector<R> v;
  for (uint32_t i = 0; i < l->n; i++) v.push_back({l->r[i].link, l->r[i].size, l->r[i].load, l->r[i].overrun});
  return v;
}

bool operator==(const R &a, const R &b) {
  return a.link == b.link && a.size == b.size && a.load == b.load && a.overrun == b.overrun;
}

LinkSymbol *cls(const char *name) { return lksym_global(name, SY_ISGROUP); }

TEST(LkRange, ClassRanges) {
  struct Case {
    std::vector<const char *> specs;
    std::vector<R> want;
  } cases[] = {
    {{"CODE=0-7FFh"}, {{0, 0x800, 0, 0}}},
    {{"CODE=0-FFh/1000hx4"}, {{0, 0x100, 0x1000, 0}, {0, 0x100, 0x1100, 0}, {0, 0x100, 0x1200, 0}, {0, 0x100, 0x1300, 0}}},
    {{"CODE=0-FFh,100h-1FFh", "CODE=0-FFh,100h-1FFh"}, {{0, 0x100, 0, 0}, {0x100, 0x100, 0x100, 0}}},
    {{"CODE=0-FFh*3"}, {{0, 0x100, 0, 0}, {0x100, 0x100, 0x100, 0}, {0x200, 0x100, 0x200, 0}}},
    {{"CODE=10h-1Fh-2Fh"}, {{0x10, 0x10, 0x10, 0x10}}},
    {{"CODE=0-FFh", "CODE=10h-1Fh"}, {{0, 0x100, 0, 0}}},  // covered by the first
  };
  for (const Case &c : cases) {
    resetAll();
    for (const char *s : c.specs) parse_class_ranges(s);
    LinkSymbol *code = cls("CODE");
    ASSERT_NE(nullptr, code);
    EXPECT_TRUE(code->sy_flags & SY_RANGED);
    EXPECT_EQ(c.want, rangesOf(lkrange_classList(code))) << c.specs[0];
  }
}

TEST(LkRange, SpaceLimitDropsAndCuts) {
  resetAll();
  parse_class_ranges("CODE=0-FFh,100h-2FFh,400h-4FFh");
  lksym.spaceLimit[0] = 0x200;
  lksym.spaceLimitSet[0] = 1;
  build_master_list();
  std::vector<R> want = {{0, 0x100, 0, 0}, {0x100, 0x100, 0x100, 0}};
  EXPECT_EQ(want, rangesOf(&lkrange.master));
  EXPECT_EQ(0x200u, cls("CODE")->sy_ps->ps_rangetotal);
}

TEST(LkRange, MasterListMarksTopAndTakesAbsoluteData) {
  // A class whose range runs past another's end is placed from the top;
  // so is one that holds another class's range inside it.  Absolute data
  // is taken out of every range of its space.
  resetAll();
  parse_class_ranges("CODE=0-FFh");
  parse_class_ranges("CONST=80h-17Fh");
  parse_class_ranges("SMALL=10h-1Fh");
  LkDabs d = {0, 0x140, 0x10, "", 0};
  vec_add(lksym.dabs, &d);
  build_master_list();
  const LkRangeList *m = &lkrange.master;
  ASSERT_EQ(4u, m->n);
  EXPECT_EQ(std::string("CODE"), m->r[0].cls->sy_name);
  EXPECT_TRUE(m->r[0].top);   // holds SMALL
  EXPECT_EQ(std::string("CONST"), m->r[1].cls->sy_name);
  EXPECT_TRUE(m->r[1].top);   // runs past CODE's end
  EXPECT_FALSE(m->r[3].top);  // SMALL
  std::vector<R> want = {{0x150, 0x30, 0x150, 0}, {0x80, 0xC0, 0x80, 0}};
  std::vector<R> all = rangesOf(m);
  EXPECT_EQ(want, std::vector<R>(all.begin() + 1, all.begin() + 3));
  vec_removeAll(lksym.dabs);
}

TEST(LkRange, TakeSplitsAndTrims) {
  resetAll();
  parse_class_ranges("CODE=0-FFh-10Fh");
  build_master_list();
  range_take(&lkrange.master, 0x10, 0x20, 0, 1);  // inside: upper part first
  std::vector<R> want = {{0x20, 0xE0, 0x20, 0x10}, {0, 0x10, 0, 0}};
  EXPECT_EQ(want, rangesOf(&lkrange.master));
  range_take(&lkrange.master, 0x105, 0x200, 0, 1);  // in the overrun area
  range_take(&lkrange.master, 0, 0x8, 0, 1);        // over the lower end
  want = {{0x20, 0xE0, 0x20, 0x5}, {0x8, 0x8, 0x8, 0}};
  EXPECT_EQ(want, rangesOf(&lkrange.master));
  range_take(&lkrange.master, 0xF0, 0x105, 0, 1);  // over the upper end
  want = {{0x20, 0xD0, 0x20, 0}, {0x8, 0x8, 0x8, 0}};
  EXPECT_EQ(want, rangesOf(&lkrange.master));
}

LinkSymbol *psectOf(const char *name, const char *className, uint32_t size, uint32_t maxsize = 0) {
  LinkSymbol *p = sym_enter(name, SY_ISPSECT | SY_GLOBAL);
  p->sy_ps->ps_class = cls(className);
  p->sy_ps->ps_size = size;
  p->sy_ps->ps_maxsize = maxsize;
  return p;
}

TEST(LkRange, WithPsectMovesItsOwner) {
  // Two ranges; the owner fits the first, but its "with" psect must share
  // its 0x10-word block and there is no room for it there.
  resetAll();
  parse_class_ranges("CODE=0-Fh,10h-1Fh");
  LinkSymbol *owner = psectOf("owner", "CODE", 0xC, 0x10);
  LinkSymbol *with = psectOf("with", "CODE", 0x4, 0x10);
  vec_add(owner->sy_ps->ps_with, with);
  LinkSymbol *blocker = psectOf("blocker", "CODE", 0x2);
  build_master_list();
  blocker->sy_ps->ps_load = blocker->sy_ps->ps_link = 0xE;
  blocker->sy_ps->ps_state = PS_PLACED;
  lkrange_takePsect(blocker);
  std::vector<R> before = rangesOf(&lkrange.master);
  ASSERT_TRUE(alloc_in_class(owner, 0, ~0u, 0));
  EXPECT_EQ(0x10u, owner->sy_ps->ps_load);
  EXPECT_EQ(0x1Cu, with->sy_ps->ps_load);
  EXPECT_EQ(PS_TENTATIVE, with->sy_ps->ps_state);
  // The first range was tried and rolled back: it is whole again.
  EXPECT_EQ(before[0], rangesOf(&lkrange.master)[0]);
}

TEST(LkRange, OrderAndFailure) {
  // Equal psects of one class: the later-created one is placed first.
  resetAll();
  parse_class_ranges("CODE=0-1Fh");
  LinkSymbol *a = psectOf("a", "CODE", 0x10);
  LinkSymbol *b = psectOf("b", "CODE", 0x10);
  LinkSymbol *c = psectOf("c", "CODE", 0x10);
  build_master_list();
  lkrange_allocAll();
  EXPECT_EQ(0x10u, b->sy_ps->ps_load);
  EXPECT_EQ(0u, c->sy_ps->ps_load);
  EXPECT_EQ(PS_SEGMENT, b->sy_ps->ps_state);
  EXPECT_TRUE(a->sy_state & ST_FAILED);
  EXPECT_EQ(PS_UNPLACED, a->sy_ps->ps_state);
  EXPECT_EQ(1u, lkplace.nsegs);  // b follows c in one segment
  EXPECT_EQ(0x20u, lkplace.segs[0].size);
}

TEST(LkRange, SpaceTableHoldsSixteenSpaces) {
  // Psects of 17 spaces: higher spaces are allocated first, so space 0
  // finds the table full (525) and is left out of it; it is placed all
  // the same.
  resetAll();
  std::vector<LinkSymbol *> ps;
  for (uint32_t sp = 0; sp < 17; sp++) {
    std::string c = "C" + std::to_string(sp);
    parse_class_ranges((c + "=0-FFh").c_str());
    cls(c.c_str())->sy_ps->ps_space = sp;
    ps.push_back(psectOf(("p" + std::to_string(sp)).c_str(), c.c_str(), 2 + sp));
    ps.back()->sy_ps->ps_space = ps.back()->sy_ps->ps_space0 = sp;
  }
  build_master_list();
  lkrange_allocAll();
  ASSERT_EQ(16u, lkrange.nspaces);
  for (uint32_t i = 0; i < 16; i++) {
    EXPECT_EQ(16 - i, lkrange.spaceNum[i]);
    EXPECT_EQ(2 + 16 - i, lkrange.spaceEnd[i]);
  }
  for (LinkSymbol *p : ps) EXPECT_EQ(PS_SEGMENT, p->sy_ps->ps_state) << p->sy_name;
}

}  // namespace
