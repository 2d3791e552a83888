// Structure weights, identity and layout: the average member size, the
// structure hash and the members' offsets and bit positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"

#include "cgtest.h"
#include "func.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

// Rebuilds the type and space modules before each test, so no structure, tag or size carries over.
// Its helper only assembles a structure and never lays it out, so tests built on it see members
// without computed offsets.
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
    // Tag and type point at each other: the hash tests pass only the tag, and the members are
    // reached from it through its type.
    st->t_tag = tag;
    st->t_members = vec_new();
    for (auto &m : members) {
      Symbol *s = symNewFake();
      // A null name stays null instead of becoming an empty string, which is how a test makes an
      // unnamed member.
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
  // The added 1 is half the member count, so the division rounds to nearest: a 4-byte long and a
  // 1-byte char give (4 + 1 + 1) / 2 = 3.
  EXPECT_EQ(typeAvgMemberSize(two), (ls + cs + 1) / 2);
  EXPECT_EQ(two->t_memsize, (ls + cs + 1) / 2);  /* cached */
  Type *nested = structOf("n", {{"x", two}, {"y", c}, {"z", c}});
  // The inner structure counts as one member weighing its own average: (3 + 2 + 1) / 3 = 2.
  EXPECT_EQ(typeAvgMemberSize(nested), ((ls + cs + 1) / 2 + 2 * cs + 1) / 3);
  EXPECT_EQ(typeAvgMemberSize(typeArrayOf(two, 4)), (ls + cs + 1) / 2);  /* arrays looked through */
  // With no members there is nothing to divide by; the result is 1, as for void below.
  EXPECT_EQ(typeAvgMemberSize(structOf("e", {})), 1u);
  EXPECT_EQ(typeAvgMemberSize(l), ls);
  EXPECT_EQ(typeAvgMemberSize(gTypes.tVoid), 1u);
}

TEST_F(Layout, StructureHash) {
  /* h = c + 2h over the tag name, then the first letter of each named member. */
  Type *a = structOf("s", {{"a", gTypes.tInt}, {"c", gTypes.tChar}});
  // The steps run 115, then 97 + 230 = 327, then 99 + 654 = 753.
  uint32_t want = 's';
  want = 'a' + 2 * want;
  want = 'c' + 2 * want;
  EXPECT_EQ(structHash(a->t_tag), want);
  // Same hash despite other types and longer names: only first letters count, and the unnamed
  // member is skipped without even a doubling.
  Type *renamed = structOf("s", {{"alpha", gTypes.tLong}, {nullptr, gTypes.tChar}, {"cc", gTypes.tChar}});
  EXPECT_EQ(structHash(renamed->t_tag), want);
  EXPECT_EQ(structHash(structOf(nullptr, {})->t_tag), 0u);
}

/* One member: its type letters and bit-field width (-1: no bit-field), and
** the offset and bit offset layout must give it. */
struct LaidMember {
  const char *type;
  int width;
  int16_t offset;
  // Compared only for bit-fields; plain members just carry 0 here.
  uint32_t bit;
};

std::string gLines;
void capture(const char *line) { gLines += line; }

// A bit-field never straddles a byte: after two 3-bit fields, bits 6 and 7 are left, so the third
// starts at bit 0 of the next byte. A 0-bit field moves on only if the current byte already holds
// bits.
TEST_F(Layout, MembersBitFieldsAndSize) {
  struct {
    const char *what;
    bool isUnion;
    std::vector<LaidMember> members;
    uint32_t size;
  } rows[] = {
      {"three 3-bit fields", false, {{"ui", 3, 0, 0}, {"ui", 3, 0, 3}, {"ui", 3, 1, 0}}, 2},
      {"a 0-bit field closes the byte", false, {{"ui", 3, 0, 0}, {"ui", 0, 1, 0}, {"ui", 3, 1, 0}}, 2},
      {"a 0-bit field at the start does not", false, {{"ui", 0, 0, 0}, {"ui", 3, 0, 0}}, 1},
      {"a full byte of 1-byte fields", false, {{"uc", 4, 0, 0}, {"uc", 4, 0, 4}, {"uc", 1, 1, 0}}, 2},
      {"a full byte of wider fields", false, {{"ui", 4, 0, 0}, {"ui", 4, 0, 4}, {"ui", 1, 1, 0}}, 2},
      {"no padding", false, {{"c", -1, 0, 0}, {"l", -1, 1, 0}, {"i", -1, 5, 0}}, 7},
      {"after bit-fields the next byte", false, {{"c", -1, 0, 0}, {"ui", 3, 1, 0}, {"i", -1, 2, 0}}, 4},
      {"a union: offsets 0, its largest member", true, {{"c", -1, 0, 0}, {"l", -1, 0, 0}, {"i", -1, 0, 0}}, 4},
  };
  for (auto &r : rows) {
    Type *st = typeNew(T_STRUCT);
    // A union is a T_STRUCT with this attribute, not a type kind of its own.
    if (r.isUnion) st->t_attr |= TA_UNION;
    std::vector<Symbol *> ms;
    for (const LaidMember &m : r.members) {
      Symbol *s = symNewFake();
      s->s_type = symFind(m.type)->s_type;
      // Width 0 is still a bit-field, so only the negative marker means a plain member.
      s->s_isbitfield = m.width >= 0;
      s->s_bitwidth = m.width < 0 ? 0 : (uint32_t)m.width;
      // No row expects 99, so an expected offset of 0 proves that layout wrote it.
      s->s_offset = 99;
      vec_add(st->t_members, s);
      ms.push_back(s);
    }
    // The result tells whether the size changed: true for this first layout, false for the repeat
    // at the end of the loop.
    EXPECT_TRUE(typeLayout(st)) << r.what;
    EXPECT_EQ(st->t_size, r.size) << r.what;
    for (size_t k = 0; k < ms.size(); k++) {
      EXPECT_EQ(ms[k]->s_offset, r.members[k].offset) << r.what << " member " << k;
      if (ms[k]->s_isbitfield) {
        EXPECT_EQ(ms[k]->s_bitoffset, r.members[k].bit) << r.what << " member " << k;
      }
      EXPECT_TRUE(ms[k]->s_flags & SF_MEMBERSYM) << r.what;
    }
    EXPECT_FALSE(typeLayout(st)) << r.what << ": laid out again, the size stays";
  }
}

TEST_F(Layout, WideBitFieldAndPointerMembers) {
  gLines.clear();
  alert_setOutputHook(capture);
  alert_setErrorLimit(100);
  Type *st = typeNew(T_STRUCT);
  Symbol *wide = symNewFake();
  wide->s_type = symFind("ui")->s_type;
  wide->s_isbitfield = 1;
  // One bit more than a byte holds, which must raise the alert checked below.
  wide->s_bitwidth = 9;
  vec_add(st->t_members, wide);
  typeLayout(st);
  // Unhooked before the first check that could leave the test early, so the hook can't outlive it.
  alert_setOutputHook(nullptr);
  EXPECT_NE(gLines.find("(741)"), std::string::npos) << gLines;
  EXPECT_NE(gLines.find("9 bits"), std::string::npos) << gLines;

  /* A pointer member's node stands for the member; after completion the
  ** pointer takes the node's size and the structure its new size. */
  Type *ps = typeNew(T_STRUCT);
  Symbol *p = symNewFake();
  p->s_type = typeDerive(gTypes.tChar, T_PTR);
  vec_add(ps->t_members, p);
  PointNode *n = pointNodeNew();
  p->s_point = n;
  Symbol *io = symNewFake();  /* one target, absolute in the first 256 bytes */
  io->s_type = gTypes.tChar;
  io->s_flags |= ABSADDR;
  io->s_addr = 0x20;
  ptrset_add(n->p_targets, symPointNode(io));
  // The graph is not complete yet, so the pointer gets the default size although its only target
  // is already known.
  typeLayout(ps);
  EXPECT_EQ(n->p_sym, p);
  EXPECT_EQ(ps->t_size, mach_ptrDefaultSize());
  gSym.pointGraphCompleted = 1;
  // If both sizes were equal, the checks below would pass without the pointer having been resized.
  ASSERT_NE(pointSize(n), mach_ptrDefaultSize());
  EXPECT_TRUE(typeLayout(ps));
  EXPECT_EQ(p->s_type->t_size, pointSize(n));
  EXPECT_EQ(ps->t_size, pointSize(n));
}

}  // namespace
