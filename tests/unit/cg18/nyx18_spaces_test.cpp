// NYX18 placement hooks: nesting, qualifier rules of the common bank,
// absolute ranges, BIGRAM and far spaces, the sort order and the banked list;
// the spaces the set-up hooks make from a device's memory classes, and the
// types and names the set-up ends with.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "alert.h"
#include "cgtest.h"
#include "code.h"
#include "hash.h"
#include "lex.h"
#include "lists.h"
#include "main.h"
#include "treesswitch.h"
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

// An object of a named section is declared before it is sorted into the
// cleared, initialised or persistent objects, so its section has no space
// for it yet: an ordinary bank takes it until the section's space does.
TEST_F(Nyx18Spaces, NamedSectionObjectFirstTakesAnOrdinaryBank) {
  static void *sec[3] = {(void *)"mysec", nullptr, nullptr};
  VarSpace *bank1 = space("BANK1", 1, 0x100, 0x100);
  Symbol *s = object(gTypes.tUchar);
  s->s_section = sec;
  EXPECT_EQ(spaceAcceptsObject(bank1, s), 1);
  EXPECT_EQ(sym_spaceAllowed(bank1, s), 1);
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

// Spaces made from the classes of a device as the driver passes them.
class Nyx18DeviceSpaces : public Nyx18Spaces {
 protected:
  void SetUp() override {}
  void make(std::initializer_list<const char *> classes) {
    // The options the set-up reads outlive the reset of the run.
    uint32_t model = gCg.stackModel, ll = gCg.longlong, runtime = gCg.runtime, mode = gCg.mode;
    gCg.memSpaces = nullptr;
    cgtest::freshModules();
    gCg.stackModel = model, gCg.longlong = ll, gCg.runtime = runtime, gCg.mode = mode;
    space_reset();
    code_reset();
    psect_reset();
    switch_reset();
    gTypes.longlong = &gCg.longlong;
    for (const char *c : classes) parse_memory_space(c, &gCg.memSpaces);
    gMsgs.clear();
    alert_setOutputHook(capture);
    spacesInit();
  }
  void TearDown() override {
    Nyx18Spaces::TearDown();
    gCg.memSpaces = nullptr;
    gCg.stackModel = 0;
    gCg.runtime = 0;
  }
};

TEST_F(Nyx18DeviceSpaces, ScratchAreaOffTheCommonBank) {
  // {stack model, long long, profiling, COMRAM's first address and size after}
  struct {
    uint32_t model, ll, flp, low, size;
  } rows[] = {{STACK_COMPILED, 0, 0, 8, 0x58}, {STACK_REENTRANT, 0, 0, 12, 0x54}, {STACK_HYBRID, 1, 0, 32, 0x40},
              {STACK_COMPILED, 0, 8, 10, 0x56}};
  for (auto &r : rows) {
    gCg.stackModel = r.model;
    gCg.longlong = r.ll;
    gCg.runtime = r.flp;
    make({"1:data:0@COMRAM=0h-05Fh", "1:data:0@BANK0=060h-0FFh"});
    VarSpace *com = varspaceFind("COMRAM");
    ASSERT_NE(com, nullptr) << r.model;
    EXPECT_EQ(com->v_low, r.low) << r.model;
    EXPECT_EQ(com->v_size, r.size) << r.model;
    EXPECT_EQ(gCode.btemp, 0u);
    EXPECT_EQ(com->v_bank, -1);
    EXPECT_NE(std::string(com->v_bss->pd_flags).find(",lowdata"), std::string::npos);
  }
  EXPECT_EQ(gCode.dcDelayAddr, 8u);
  EXPECT_EQ(gCode.flpWregAddr, 9u);
  gCg.longlong = 0;
}

TEST_F(Nyx18DeviceSpaces, ClassesGiveBanksOrderAndFlags) {
  make({"1:data:0@COMRAM=0h-05Fh", "1:data:0@BANK0=060h-0FFh", "1:data:0@BANK1=100h-1FFh",
        "1:data:0@BANK20=1400h-14FFh", "1:data:0@BIGRAM=100h-2FFh", "1:data:0@SFR15=0F60h-0FFFh",
        "1:data:0@ABS1=0h-0FFFh", "1:data:0@RAM=0h-0FFFh", "1:data:0@FARRAM=10000h-1FFFFh",
        "3:eeprom:0@EEDATA=0h-0FFh", "0:code:0@SMALLCONST=0400h-0FFFFh"});
  // No space for ABS1 and RAM; BANK and COMRAM spaces have bit twins.
  EXPECT_EQ(varspaceFind("ABS1"), nullptr);
  EXPECT_EQ(varspaceFind("RAM"), nullptr);
  EXPECT_NE(varspaceFind("BITBANK1"), nullptr);
  EXPECT_EQ(varspaceFind("BITBIGRAM"), nullptr);
  VarSpace *b1 = varspaceFind("BANK1"), *b20 = varspaceFind("BANK20"), *big = varspaceFind("BIGRAM");
  VarSpace *sfr = varspaceFind("SFR15"), *far = varspaceFind("FARRAM"), *ee = varspaceFind("EEDATA");
  ASSERT_TRUE(b1 && b20 && big && sfr && far && ee);
  EXPECT_EQ(b1->v_bank, 1);
  EXPECT_NE(std::string(b1->v_data->pd_flags).find(",lowdata"), std::string::npos);
  EXPECT_EQ(std::string(b20->v_data->pd_flags).find(",lowdata"), std::string::npos);
  EXPECT_EQ(big->v_bank, -2);
  EXPECT_TRUE(big->v_flags & VS_BIGRAM);
  EXPECT_EQ(big->v_cstack, nullptr);
  EXPECT_EQ(big->v_bss->pd_number & 0x4000, 0x4000u);
  EXPECT_EQ(std::string(big->v_bss->pd_flags).find(",lowdata"), std::string::npos);
  EXPECT_TRUE(sfr->v_flags & VS_REG);
  EXPECT_EQ(vec_size(gCode.sfrSpaces), 2u);  // with its bit twin
  EXPECT_EQ(far->v_bank, -4);
  EXPECT_EQ(gCode.farSpace, far);
  EXPECT_NE(std::string(far->v_bss->pd_flags).find(",reloc=2,delta=1"), std::string::npos);
  EXPECT_EQ(ee->v_bss->pd_number & 0x2000, 0x2000u);
  EXPECT_EQ(ee->v_cstack, nullptr);
  EXPECT_STREQ(b1->v_idata->pd_flags, "class=CODE,space=0,delta=1,noexec");
  EXPECT_EQ(b1->v_idata->pd_delta, 1u);
  // The largest bank, the highest bank, the highest RAM address, the
  // constant classes' lowest free address.
  EXPECT_EQ(gCode.largestBank, 0x100u);
  EXPECT_EQ(gCode.topBankSpace, b20);
  EXPECT_EQ(gCode.highestRam, 0x1FFFFu);
  EXPECT_EQ(gPsect.constLowAddr, 0x400u);
}

TEST_F(Nyx18DeviceSpaces, SetUpEndsWithTypesNamesAndTheSwitchStrategy) {
  gCg.mode = 1u << 10;  // 32-bit double
  make({"1:data:0@COMRAM=0h-05Fh"});
  EXPECT_EQ(gTypes.tD->t_size, 4u);
  EXPECT_EQ(gTypes.tF->t_size, 3u);
  EXPECT_NE(gMsgs.find("using updated 32-bit floating-point libraries"), std::string::npos) << gMsgs;
  ASSERT_EQ(vec_size(gSwitch.strategies), 1u);
  auto *st = (const SwitchStrategy *)vec_elementAt(gSwitch.strategies, 0);
  EXPECT_STREQ(st->name, "simple_byte");
  EXPECT_EQ(st->types, 2u);
  for (const char *name : {"___aslmul", "___ftoa", "___xotofl"})
    EXPECT_TRUE(gLex.asmRefs != nullptr && hash_haskey(gLex.asmRefs, name)) << name;
  // Constants go to the const psect until the model says smaller.
  ASSERT_NE(gSpace.code->v_idata, nullptr);
  EXPECT_EQ(psectKind(gSpace.code->v_idata), 18u);
  gCg.mode = 0;
}

TEST_F(Nyx18DeviceSpaces, SectionPlacementFlags) {
  make({"1:data:0@COMRAM=0h-05Fh"});
  VarSpace *v = space("mysec", -3, 0, 0x100);
  v->v_data = new PsectDesc{"mysec", 2, "space=1", 36, nullptr, 0, nullptr};
  v->v_idata = new PsectDesc{"imysec", 2, "space=0", 37, nullptr, 0, nullptr};
  sectionSpaceFlags(v, 0x20);
  EXPECT_STREQ(v->v_idata->pd_flags, "class=CODE,space=0,delta=1,noexec");
  EXPECT_EQ(gFarDataUsed, 0);
  sectionSpaceFlags(v, 0x220);
  EXPECT_EQ(v->v_bank, -4);
  EXPECT_EQ(gFarDataUsed, 1);
  EXPECT_STREQ(v->v_data->pd_flags, "space=1,reloc=2,delta=1,noexec");
}

}  // namespace
