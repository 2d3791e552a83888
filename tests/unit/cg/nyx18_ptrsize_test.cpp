// NYX18 pointer sizes and kinds from what each pointer may reach: pointers
// with hand-made targets in spaces of each kind, under the settings that
// decide between one, two and three bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"
#include "alloc.h"
#include "chipinfo.h"
#include "cmode.h"
#include "cgtest.h"
#include "code.h"
#include "main.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "ptrsize.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "types.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

enum : uint64_t { Q_ROMQ = 0x400000 };

class PtrSize : public ::testing::Test {
 protected:
  VarSpace *common, *bank0, *bank1, *rom;

  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    types_init();
    ptrflags_reset();
    ptrflags_initBanks(4);
    ptrsize_reset();
    psect_reset();
    alloc_reset();
    gPsect.constLowAddr = 0x100;
    gCg.globopt = 9;
    common = space("COMRAM", -1, 1);
    bank0 = space("BANK0", 0, 1);
    bank1 = space("BANK1", 1, 1);
    rom = space("CODE", -3, 0);
    gLines.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gSym.pointGraphCompleted = 0;
  }
  VarSpace *space(const char *name, int32_t bank, int32_t kind) {
    VarSpace *s = varspaceNew(name);
    s->v_bank = bank;
    s->v_space = kind;
    return s;
  }
  Symbol *object(const char *name, VarSpace *where, Type *t = nullptr) {
    Symbol *s = symNewFake();
    s->s_basename = name;
    s->s_type = t != nullptr ? t : gTypes.tUchar;
    s->s_storage = GLOBVAR;
    s->s_space = where;
    return s;
  }
  /* A pointer symbol to `to` whose points-to node reaches the targets. */
  PointNode *pointer(std::initializer_list<Symbol *> targets, Type *to = nullptr) {
    Symbol *p = object("_p", bank0, typeDerive(to != nullptr ? to : gTypes.tUchar, T_PTR));
    PointNode *n = symPointNode(p);
    for (Symbol *t : targets) ptrset_add(n->p_targets, symPointNode(t));
    return n;
  }
  Symbol *constObject(const char *name) {
    Symbol *s = object(name, rom, typeAddQual(gTypes.tUchar, target.qualConst));
    s->s_flags |= SF_STRING;
    return s;
  }
};

// One byte into the common bank only at full global optimisation without
// the "ptr" key; else two bytes of the RAM kind.
TEST_F(PtrSize, CommonBankPointer) {
  struct Case {
    uint8_t globopt;
    int ptrKey;
    uint32_t size, kind;
  } cases[] = {{9, 0, 1, PK_ACCESS}, {1, 0, 2, PK_RAM}, {9, 1, 2, PK_RAM}};
  for (auto &c : cases) {
    gCg.globopt = c.globopt;
    gMach.plainPtr = c.ptrKey;
    PointNode *p = pointer({object("_c", common)});
    EXPECT_EQ(c.size, pointSize(p)) << (int)c.globopt << c.ptrKey;
    EXPECT_EQ(c.kind, pointPtrId(p)) << (int)c.globopt << c.ptrKey;
  }
  /* A variable of bank 1 is not in the access bank: any bank, two bytes. */
  gCg.globopt = 9;
  gMach.plainPtr = 0;
  PointNode *p = pointer({object("_b", bank1)});
  EXPECT_EQ(2u, pointSize(p));
  EXPECT_EQ(PK_RAM, pointPtrId(p));
}

// Constants only: one byte below 254 bytes of constants under 0x10000;
// then two bytes while the medium constants fit, else three.
TEST_F(PtrSize, ConstantPointer) {
  struct Case {
    uint32_t bytes, lowAddr, size, kind;
  } cases[] = {
      {10, 0x100, 1, PK_SMALLCONST},
      {253, 0x100, 1, PK_SMALLCONST},
      {254, 0x100, 2, PK_ROM16},
      {254, 0x10000, 3, PK_ROM24},
  };
  for (auto &c : cases) {
    psect_reset();
    gPsect.constLowAddr = c.lowAddr;
    gAlloc.stringBytes = c.bytes;
    PointNode *p = pointer({constObject("_s1"), constObject("_s2")});
    EXPECT_EQ(c.size, pointSize(p)) << c.bytes;
    EXPECT_EQ(c.kind, pointPtrId(p)) << c.bytes;
  }
  /* The running maximum of the constants is kept: a smaller total later
  ** does not bring one-byte pointers back. */
  gAlloc.stringBytes = 10;
  EXPECT_EQ(3u, pointSize(pointer({constObject("_s3")})));
}

// RAM and program memory together: two bytes (by the table-pointer width)
// while the medium constants fit, else three.
TEST_F(PtrSize, MixedPointer) {
  gAlloc.stringBytes = 300;
  struct Case {
    uint32_t lowAddr, width, size, kind;
  } cases[] = {{0x100, 2, 2, PK_MIXED16}, {0x100, 3, 2, PK_MIXED16W3}, {0x10000, 2, 3, PK_MIXED24}};
  for (auto &c : cases) {
    gPsect.constLowAddr = c.lowAddr;
    /* A copy from program memory needs two table-pointer bytes, a read
    ** through a full address all three; constants above 64K need all three
    ** whatever the reads. */
    startup_reset();
    gStartup.tblReadCopy = c.width == 2;
    gStartup.tblReadFar = c.width == 3;
    ASSERT_EQ(c.lowAddr < 0x10000 ? c.width : 3, tblptrWidthForPredicates());
    PointNode *p = pointer({object("_r", bank1), constObject("_k")});
    EXPECT_EQ(c.size, pointSize(p)) << c.width;
    EXPECT_EQ(c.kind, pointPtrId(p)) << c.width;
  }
  startup_reset();
}

// Pointers into program memory and code pointers follow the device's
// program memory, which a NYX18 device record gives by its top address
// (they stayed 2 bytes on a 128K device).
TEST_F(PtrSize, RomPointersFollowTheProgramMemory) {
  ChipArch arch{128, "NYX18"};
  ChipInfo chip{};
  chip.c_arch = &arch;
  gCg.chip = &chip;
  /* Three bytes once the size exceeds 65535 bytes. */
  for (uint32_t top : {0x7FFFu, 0xFFFEu, 0xFFFFu, 0x1FFFFu}) {
    chip.c_chip.romtop = top;
    uint32_t want = top >= 0xFFFF ? 3 : 2;
    EXPECT_EQ(want, mach_codePtrSize()) << top;
    EXPECT_EQ(want, romPointerSize(nullptr)) << top;
  }
  gCg.chip = nullptr;
}

// Constant values: 0 reaches NULL, all ones DEFAULT (program memory, any
// bank, absolute constants: 3 bytes); no node takes the default size.
TEST_F(PtrSize, NullDefaultAndNoNode) {
  Type *pt = typeDerive(gTypes.tUchar, T_PTR);
  pt->t_size = 2;
  EXPECT_EQ(nullTargetSymbol(), pointTargetSymbol(gTypes.tUchar, pt, 0, 1));
  Symbol *def = pointTargetSymbol(gTypes.tUchar, pt, 0xFFFF, 1);
  EXPECT_STREQ("DEFAULT", def->s_basename);
  EXPECT_STREQ("ROM", pointTargetSymbol(typeAddQual(gTypes.tUchar, target.qualConst), pt, 5, 1)->s_basename);
  EXPECT_STREQ("RAM", pointTargetSymbol(gTypes.tUchar, pt, 0xFFFF, 0)->s_basename);

  PointNode *n = pointer({nullTargetSymbol()});
  pointSize(n);
  EXPECT_TRUE(ptr_hasFlag(n, PTRF_NULL));
  EXPECT_FALSE(ptr_hasFlag(n, PTRF_CODEM));

  PointNode *d = pointer({def});
  EXPECT_EQ(3u, pointSize(d));
  EXPECT_TRUE(ptr_hasFlag(d, PTRF_CODEM) && ptr_hasFlag(d, PTRF_ANYBANK) && ptr_hasFlag(d, PTRF_ABSCONST));

  EXPECT_EQ(3u, pointSize(nullptr));
  gSym.pointGraphCompleted = 1;
  EXPECT_EQ(2u, pointSize(nullptr));
  EXPECT_EQ(2u, mach_ptrDefaultSize());
}

// Flags are recomputed from the targets on every call: a target that is
// gone takes its flag with it.
TEST_F(PtrSize, FlagsFollowTheTargets) {
  Symbol *k = constObject("_k");
  PointNode *p = pointer({object("_r", bank1), k});
  pointSize(p);
  EXPECT_TRUE(ptr_hasFlag(p, PTRF_ANYBANK));
  ptrset_remove(p->p_targets, symPointNode(k));
  pointSize(p);
  EXPECT_FALSE(ptr_hasFlag(p, PTRF_CODEM));
}

// A pointer worked out again after its targets changed ends with the size
// and the flags a pointer to the new targets gets at once: the warned mark
// goes, flags the size does not give (set by other passes) stay.
TEST_F(PtrSize, RecomputedFlagsMatchAFreshPointer) {
  Symbol *r1 = object("_r1", bank1), *c = object("_c", common), *k = constObject("_k");
  struct Case {
    std::vector<Symbol *> before, after;
  } cases[] = {
      {{r1, k}, {r1}},
      {{k}, {r1, k}},
      {{c}, {k}},
      {{r1}, {c}},
      {{c, k}, {}},
  };
  for (const Case &t : cases) {
    PointNode *p = pointer({});
    for (Symbol *s : t.before) ptrset_add(p->p_targets, symPointNode(s));
    ptr_addFlags(p, PTRF_EEPROM, PTRF_WARNED, 0);
    pointSize(p);
    ptrset_empty(p->p_targets);
    for (Symbol *s : t.after) ptrset_add(p->p_targets, symPointNode(s));
    uint32_t size = pointSize(p);
    PointNode *fresh = pointer({});
    for (Symbol *s : t.after) ptrset_add(fresh->p_targets, symPointNode(s));
    ptr_addFlag(fresh, PTRF_EEPROM);
    EXPECT_EQ(pointSize(fresh), size) << t.before.size() << "->" << t.after.size();
    EXPECT_TRUE(ptrset_queryEqual(fresh->p_flags, p->p_flags)) << t.before.size() << "->" << t.after.size();
  }
}

// A __rom pointer given a RAM variable's address: 1513 names the variable
// and the qualifier; a __rom pointer to constants only says nothing.
TEST_F(PtrSize, RomQualifierCheck) {
  Type *romChar = typeAddQual(gTypes.tUchar, Q_ROMQ);
  Symbol *ram = object("_buf", bank1);
  ram->s_realname = "buf";
  PointNode *bad = pointer({constObject("_k"), ram}, romChar);
  bad->p_sym->s_realname = "rp";
  PointNode *good = pointer({constObject("_k2")}, romChar);
  pointSize(bad);
  pointSize(good);
  ptr_checkRomRam(bad);
  EXPECT_EQ("", gLines) << "only once the graph is complete";
  gSym.pointGraphCompleted = 1;
  ptr_checkRomRam(bad);
  ptr_checkRomRam(good);
  EXPECT_NE(std::string::npos, gLines.find("(1513)")) << gLines;
  EXPECT_NE(std::string::npos, gLines.find("target \"buf\" of pointer \"rp\" not in the memory space specified by __rom"))
      << gLines;
  EXPECT_EQ(gLines.find("(1513)"), gLines.rfind("(1513)")) << gLines;
}

// An absolute object at address 0 is reported once however often sizes
// are recomputed.
TEST_F(PtrSize, AddressZeroReportedOnce) {
  Symbol *z = object("_z", bank0);
  z->s_flags |= ABSADDR;
  PointNode *p = pointer({z});
  pointSize(p);
  pointSize(p);
  EXPECT_NE(std::string::npos, gLines.find("(1413)")) << gLines;
  EXPECT_EQ(gLines.find("(1413)"), gLines.rfind("(1413)")) << gLines;
}

// Minimal whole-program code and the Vorn modes size by their own rules.
TEST_F(PtrSize, MinkvgAndVornModes) {
  enum { NATIVE, MINKVG, VORN2, VORN3 };
  enum { FAR, ROMONLY, RAMONLY, BOTH };
  struct Case {
    int mode, reach;
    uint32_t size, kind;
  } cases[] = {
      {MINKVG, FAR, 3, PK_MIXED24}, {MINKVG, ROMONLY, 2, PK_ROM16}, {MINKVG, RAMONLY, 2, PK_RAM},
      {MINKVG, BOTH, 3, PK_MIXED24}, {VORN3, ROMONLY, 3, 0},        {VORN2, ROMONLY, 2, 0},
      {VORN3, RAMONLY, 2, 0},        {VORN3, FAR, 3, 0},
  };
  for (auto &c : cases) {
    gCg.minkvg = c.mode == MINKVG;
    cmode_set(c.mode == VORN2 || c.mode == VORN3 ? "vorn" : "none");
    gPtrSize.vornPtrSize = c.mode == VORN3 ? 3 : 2;
    Symbol *far = object("_f", bank1, typeAddQual(gTypes.tUchar, Q_FAR));
    PointNode *p = c.reach == FAR       ? pointer({far})
                   : c.reach == ROMONLY ? pointer({constObject("_k")})
                   : c.reach == RAMONLY ? pointer({object("_r", bank1)})
                                        : pointer({object("_r", bank1), constObject("_k")});
    EXPECT_EQ(c.size, pointSize(p)) << c.mode << " " << c.reach;
    if (c.kind != 0) {
      EXPECT_EQ(c.kind, pointPtrId(p)) << c.mode << " " << c.reach;
    }
  }
  /* The Vorn modes take the configured size before completion too. */
  gPtrSize.vornPtrSize = 2;
  EXPECT_EQ(2u, mach_ptrDefaultSize());
  gCg.minkvg = 0;
  cmode_set("none");
  EXPECT_EQ(3u, mach_ptrDefaultSize());
}

}  // namespace
