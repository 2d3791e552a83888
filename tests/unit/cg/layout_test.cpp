// Structure weights and identity: the average member size and the
// structure hash.
#include <gtest/gtest.h>

#include "cgtest.h"
#include "func.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

class Layout : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    space_reset();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
  }
  /* A structure of members of the given types and names. */
  Type *structOf(const char *tagName, std::initializer_list<std::pair<const char *, Type *>> members) {
    Type *st = typeNew(T_STRUCT);
    Symbol *tag = symNewFake();
    tag->s_realname = tagName ? stringcache_add(tagName) : nullptr;
    tag->s_type = st;
    st->t_tag = tag;
    st->t_members = vec_new();
    for (auto &m : members) {
      Symbol *s = symNewFake();
      s->s_realname = m.first ? stringcache_add(m.first) : nullptr;
      s->s_type = m.second;
      vec_add(st->t_members, s);
    }
    return st;
  }
};

TEST_F(Layout, AverageMemberSize) {
  Type *l = gTypes.tLong, *c = gTypes.tChar;
  uint32_t ls = typeSize(l), cs = typeSize(c);
  Type *two = structOf("s", {{"a", l}, {"b", c}});
  EXPECT_EQ(typeAvgMemberSize(two), (ls + cs + 1) / 2);
  EXPECT_EQ(two->t_memsize, (ls + cs + 1) / 2);  /* cached */
  Type *nested = structOf("n", {{"x", two}, {"y", c}, {"z", c}});
  EXPECT_EQ(typeAvgMemberSize(nested), ((ls + cs + 1) / 2 + 2 * cs + 1) / 3);
  EXPECT_EQ(typeAvgMemberSize(typeArrayOf(two, 4)), (ls + cs + 1) / 2);  /* arrays looked through */
  EXPECT_EQ(typeAvgMemberSize(structOf("e", {})), 1u);
  EXPECT_EQ(typeAvgMemberSize(l), ls);
  EXPECT_EQ(typeAvgMemberSize(gTypes.tVoid), 1u);
}

TEST_F(Layout, StructureHash) {
  /* h = c + 2h over the tag name, then the first letter of each named member. */
  Type *a = structOf("s", {{"a", gTypes.tInt}, {"c", gTypes.tChar}});
  uint32_t want = 's';
  want = 'a' + 2 * want;
  want = 'c' + 2 * want;
  EXPECT_EQ(structHash(a->t_tag), want);
  Type *renamed = structOf("s", {{"alpha", gTypes.tLong}, {nullptr, gTypes.tChar}, {"cc", gTypes.tChar}});
  EXPECT_EQ(structHash(renamed->t_tag), want);
  EXPECT_EQ(structHash(structOf(nullptr, {})->t_tag), 0u);
}

}  // namespace
