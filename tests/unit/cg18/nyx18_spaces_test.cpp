// NYX18 placement hooks: nesting, qualifier rules of the common bank,
// absolute ranges, BIGRAM and far spaces, the sort order and the banked list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "alert.h"
#include "cgtest.h"
#include "code.h"
#include "main.h"
#include "space.h"
#include "sym.h"
#include "types.h"
#include "vector.h"

namespace {

std::string gMsgs;
void capture(const char *line) { gMsgs += line; }

class Nyx18Spaces : public ::testing::Test {
 protected:
  void SetUp() override {
    gCg.memSpaces = nullptr;
    cgtest::freshModules();
    space_reset();
    code_reset();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    gMsgs.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
  VarSpace *space(const char *name, int32_t bank, uint32_t low, uint32_t size) {
    VarSpace *v = varspaceMake(name, 8, nullptr, 1, 0);
    v->v_bank = bank;
    v->v_low = low;
    v->v_size = size;
    return v;
  }
  Symbol *object(Type *t, uint64_t flags = 0, uint64_t addr = 0) {
    Symbol *s = new Symbol{};
    s->s_basename = s->s_lexname = "x";
    s->s_type = t;
    s->s_flags = flags;
    s->s_addr = addr;
    return s;
  }
};

TEST_F(Nyx18Spaces, OnlyNonBigramSpacesNest) {
  struct {
    const char *a, *b;
    int nest;
  } rows[] = {{"BIGRAM", "RAM", 0}, {"RAM", "BIGRAM2", 0}, {"RAM", "COMRAM", 1}, {"BIGRA", "RAM", 1}};
  for (auto &r : rows) {
    VarSpace a{}, b{};
    a.v_name = r.a;
    b.v_name = r.b;
    EXPECT_EQ(spaceMayNest(&a, &b), r.nest) << r.a << " " << r.b;
  }
}

// The common bank under --minkvg=all and for minkvg objects: near-qualified
// objects enter it unless qualifiers are ignored.
TEST_F(Nyx18Spaces, CommonBankKeepsNearObjectsUnderMinkvg) {
  VarSpace *com = space("COMRAM", -1, 0, 0x60);
  VarSpace *bank1 = space("BANK1", 1, 0x100, 0x100);
  Type *near = typeNewQual(gTypes.tUchar, Q_NEAR);
  Type *mk = typeNewQual(gTypes.tUchar, Q_MINKVG);
  // Placement (accepts) and the qualifier rule (allowed): a near object is
  // allowed only in the common bank, though a bank space would hold it.
  struct {
    uint32_t minkvg, addrqual;
    Type *t;
    int acceptCommon, acceptBank, allowCommon, allowBank;
  } rows[] = {
      {0, 4, gTypes.tUchar, 1, 1, 1, 1}, {2, 4, gTypes.tUchar, 0, 1, 0, 1}, {2, 4, near, 1, 1, 1, 0},
      {2, 1, near, 0, 1, 0, 1},          {0, 4, near, 1, 1, 1, 0},          {0, 4, mk, 0, 1, 0, 1},
      {0, 1, mk, 0, 1, 0, 1},
  };
  for (auto &r : rows) {
    gCg.minkvg = r.minkvg;
    gCg.addrqual = r.addrqual;
    Symbol *s = object(r.t);
    SCOPED_TRACE(testing::Message() << "minkvg " << r.minkvg << " addrqual " << r.addrqual << " quals "
                                    << typeQuals(r.t));
    EXPECT_EQ(spaceAcceptsObject(com, s), r.acceptCommon);
    EXPECT_EQ(spaceAcceptsObject(bank1, s), r.acceptBank);
    EXPECT_EQ(sym_spaceAllowed(com, s), r.allowCommon);
    EXPECT_EQ(sym_spaceAllowed(bank1, s), r.allowBank);
  }
  gCg.minkvg = 0;
  gCg.addrqual = 4;
}

TEST_F(Nyx18Spaces, AbsoluteObjectsLieInTheRange) {
  VarSpace *bank1 = space("BANK1", 1, 0x100, 0x100);
  struct {
    Type *t;
    uint64_t addr;
    int accepted;
  } rows[] = {{gTypes.tUchar, 0x1FF, 1}, {gTypes.tUchar, 0x200, 0}, {gTypes.tUchar, 0x100, 1},
              {gTypes.tUchar, 0xFF, 0},  {gTypes.tBit, 0xFF8, 1},   {gTypes.tBit, 0x1000, 0}};
  for (auto &r : rows) EXPECT_EQ(spaceAcceptsObject(bank1, object(r.t, ABSADDR, r.addr)), r.accepted) << r.addr;
  // The ABS space takes only absolute objects and those marked for it.
  EXPECT_EQ(spaceAcceptsObject(gSpace.abs, object(gTypes.tUchar)), 0);
  EXPECT_EQ(spaceAcceptsObject(gSpace.abs, object(gTypes.tUchar, SF_FAKE)), 1);
}

TEST_F(Nyx18Spaces, BigramAndFarSpaces) {
  VarSpace *big = space("BIGRAM", -2, 0x100, 0x300);
  VarSpace *far = space("FARRAM", -4, 0x10000, 0x1000);
  VarSpace *bank1 = space("BANK1", 1, 0x100, 0x100);
  gCode.largestBank = 256;
  EXPECT_EQ(spaceAcceptsObject(big, object(typeArrayOf(gTypes.tUchar, 8))), 0);
  EXPECT_EQ(spaceAcceptsObject(big, object(typeArrayOf(gTypes.tUchar, 300))), 1);
  Symbol *f = object(typeNewQual(gTypes.tUchar, Q_FAR));
  EXPECT_EQ(spaceAcceptsObject(bank1, f), 0);
  EXPECT_EQ(gFarDataUsed, 0);
  EXPECT_EQ(spaceAcceptsObject(far, object(gTypes.tUchar)), 0);
  EXPECT_EQ(spaceAcceptsObject(far, f), 1);
  EXPECT_EQ(gFarDataUsed, 1);
}

TEST_F(Nyx18Spaces, FarFunctionLosesTheQualifierOnce) {
  VarSpace *bank1 = space("BANK1", 1, 0x100, 0x100);
  Type *ft = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), Q_FAR);
  Symbol *fn = object(ft);
  spaceAcceptsObject(bank1, fn);
  spaceAcceptsObject(bank1, fn);
  EXPECT_EQ(typeQuals(fn->s_type) & Q_FAR, 0u);
  EXPECT_NE(gMsgs.find("(1324)"), std::string::npos) << gMsgs;
  EXPECT_EQ(gMsgs.find("(1324)"), gMsgs.rfind("(1324)")) << gMsgs;
  EXPECT_NE(gMsgs.find("\"far\""), std::string::npos) << gMsgs;
}

TEST_F(Nyx18Spaces, OrderAndBankedList) {
  VarSpace *a = space("BANK1", 1, 0x100, 0x100);
  VarSpace *b = space("BANK2", 2, 0x200, 0x100);
  VarSpace *c = space("BANK3", 3, 0x300, 0x80);
  EXPECT_LT(spaceOrderCompare(b, a), 0);
  EXPECT_GT(spaceOrderCompare(a, b), 0);
  EXPECT_LT(spaceOrderCompare(a, c), 0);
  EXPECT_EQ(spaceOrderCompare(a, a), 0);
  Vector *list = bankSpacesAll();
  for (VarSpace *s : {a, b, c}) EXPECT_LT(vec_indexOf(list, s), vec_size(list)) << s->v_name;
  EXPECT_EQ(vec_indexOf(list, gSpace.code), UINT32_MAX);
  uint32_t n = vec_size(list);
  bankSpacesAll();
  EXPECT_EQ(vec_size(list), n);
  VarSpace *h = space("BANK1h", -3, 0x180, 0x80);
  bankSpacesAdd(a, h);
  EXPECT_EQ(vec_indexOf(list, h), vec_indexOf(list, a) + 1);
  bankSpacesAdd(a, h);
  EXPECT_EQ(vec_size(list), n + 1);
  bankSpacesRemove(h);
  EXPECT_EQ(vec_indexOf(list, h), UINT32_MAX);
}

}  // namespace
