// NYX18 declaration checks: qualifiers the target drops, constant objects
// in program space, absolute constants recorded for the table pointer, and
// absolute objects beyond the RAM from a user file and from the install's
// include directory.
#include <gtest/gtest.h>

#include <string>

#include "alert.h"
#include "cgtest.h"
#include "code.h"
#include "main.h"
#include "registry.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "types.h"

namespace {

// Builds symbols by hand, passes them to targetFinishDecl, and checks what it leaves behind: the
// qualifiers on the type, the space chosen, the startup record and the diagnostics. The fixture
// resets the shared module state, describes a small RAM and routes alert output into gMsgs, which
// the tests search by message number. Because gMsgs accumulates within a test, it has to be
// cleared before checking that a message is absent.
std::string gMsgs;
void capture(const char *line) { gMsgs += line; }

class Nyx18Decl : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    space_reset();
    startup_reset();
    gTypes.longlong = &gCg.longlong;
    types_init();
    // COMRAM and one bank: the RAM ends at 0xFF.
    cg_option("-PMS1:data:8@COMRAM=01h-05Fh");
    cg_option("-PMS1:data:0@BANK0=060h-0FFh");
    spacesInit();
    gMsgs.clear();
    alert_setOutputHook(capture);
  }
  // Runs even when an ASSERT ends a test early, so neither the output hook nor the include path
  // set by one test reaches the next.
  void TearDown() override {
    alert_setOutputHook(nullptr);
    reg_set_path(REG_INCLUDE, nullptr);
  }
  // The file name defaults to a user source; a test that needs another origin overwrites it before
  // finishing the declaration.
  Symbol *object(const char *name, Type *t, uint32_t storage) {
    Symbol *s = symLookup(name);
    s->s_type = t;
    s->s_storage = storage;
    s->s_filename = "/home/user/prog.c";
    return s;
  }
  // The parentheses are part of the search, so 1262 matches only "(1262)" and not the same digits
  // inside a longer number or an address.
  bool said(uint32_t number) { return gMsgs.find("(" + std::to_string(number) + ")") != std::string::npos; }
};

TEST_F(Nyx18Decl, FarStaticLocalLosesFar) {
  Symbol *s = object("_v", typeNewQual(gTypes.tUchar, 0x4), STATVAR);
  s->s_level = 2;
  targetFinishDecl(s);
  EXPECT_TRUE(said(1324));
  EXPECT_NE(gMsgs.find("\"far\""), std::string::npos);
  EXPECT_FALSE(typeQuals(s->s_type) & 0x4);
  // A global far object keeps it.
  gMsgs.clear();
  Symbol *g = object("_g", typeNewQual(gTypes.tUchar, 0x4), GLOBVAR);
  targetFinishDecl(g);
  EXPECT_FALSE(said(1324));
  EXPECT_TRUE(typeQuals(g->s_type) & 0x4);
}

TEST_F(Nyx18Decl, ConstObjectsGoToCode) {
  Symbol *c = object("_k", typeNewQual(gTypes.tUchar, 0x200000), GLOBVAR);
  targetFinishDecl(c);
  EXPECT_EQ(c->s_space, gSpace.code);
  Symbol *a = object("_a", typeNewQual(gTypes.tUchar, 0x200000), AUTOVAR);
  targetFinishDecl(a);
  EXPECT_NE(a->s_space, gSpace.code);
  // An absolute constant is recorded, with the highest address.
  for (uint64_t addr : {0x1234u, 0x100u}) {
    // The higher address comes first: if the last constant simply overwrote the record,
    // absConstTop would end as 0x100 instead of 0x1234.
    Symbol *k = object(addr == 0x100 ? "_k2" : "_k1", typeNewQual(gTypes.tUchar, 0x200000), GLOBVAR);
    k->s_flags |= ABSADDR;
    k->s_addr = addr;
    targetFinishDecl(k);
    EXPECT_TRUE(k->s_track & 0x10);
  }
  EXPECT_TRUE(gStartup.absConstSeen);
  EXPECT_EQ(gStartup.absConstTop, 0x1234u);
}

TEST_F(Nyx18Decl, AbsoluteObjectBeyondRam) {
  // These must be assertions, since the table below builds strings from reg_instdir and a null
  // pointer there would be undefined behaviour.
  ASSERT_TRUE(reg_set_path(REG_INCLUDE, ORVIK_STAGE "/nyx"));
  ASSERT_NE(reg_instdir(REG_INCLUDE), nullptr);
  // With RAM ending at 0xFF, 0x5000 warns except for headers directly in the include directory or
  // its proc subdirectory; one level deeper warns again. Address 0x10 is inside RAM and stays
  // silent.
  struct {
    std::string file;
    uint64_t addr;
    bool warns;
  } cases[] = {
      {"/home/user/prog.c", 0x5000, true},
      {std::string(reg_instdir(REG_INCLUDE)) + "/nyx18zqt1.h", 0x5000, false},
      {std::string(reg_instdir(REG_INCLUDE)) + "/sub/nyx18zqt1.h", 0x5000, true},
      {std::string(reg_instdir(REG_INCLUDE)) + "/proc/nyx18zqt1.h", 0x5000, false},
      {std::string(reg_instdir(REG_INCLUDE)) + "/proc/sub/nyx18zqt1.h", 0x5000, true},
      {"/home/user/prog.c", 0x10, false},
  };
  int n = 0;
  for (auto &c : cases) {
    gMsgs.clear();
    // The counter gives each case a fresh symbol, _r0 to _r5, so flags and addresses do not carry
    // over.
    Symbol *s = object(("_r" + std::to_string(n++)).c_str(), gTypes.tUchar, GLOBVAR);
    s->s_filename = c.file.c_str();
    s->s_flags |= ABSADDR;
    s->s_addr = c.addr;
    targetFinishDecl(s);
    EXPECT_EQ(said(1262), c.warns) << c.file << " " << c.addr << gMsgs;
    // n has already been incremented, so this is the first case, _r0, which the message names
    // without its underscore.
    if (n == 1) {
      EXPECT_NE(gMsgs.find("object \"r0\" lies outside available data space"), std::string::npos) << gMsgs;
    }
    // The warning does not change placement: the object stays in data space either way.
    EXPECT_EQ(s->s_space, gSpace.data);
  }
}

TEST_F(Nyx18Decl, UnsupportedQualifiersAndBitAutos) {
  Symbol *o = object("_o", typeNewQual(gTypes.tUchar, 0x1000000), GLOBVAR);
  targetFinishDecl(o);
  EXPECT_TRUE(said(1324));
  EXPECT_FALSE(typeQuals(o->s_type) & 0x1000000);
  // No clearing is needed here, because this qualifier reports 2026 rather than the 1324 already
  // collected.
  Symbol *e = object("_e", typeNewQual(gTypes.tUchar, 0x4000000), GLOBVAR);
  targetFinishDecl(e);
  EXPECT_TRUE(said(2026));
  EXPECT_FALSE(typeQuals(e->s_type) & 0x4000000);
}

}  // namespace
