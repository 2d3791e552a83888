// The NYX12/NYX14 build's qualifier and basic-type rows as the shared
// readers see them, the default pointer sizes, and the const and eeprom
// bits the shared allocator tests on placed objects.
#include <gtest/gtest.h>

#include <string>

#include "alloc.h"
#include "chipinfo.h"
#include "cmode.h"
#include <cstring>
#include "lex.h"
#include "main.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"

namespace {

class Nyx1xTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    cg_reset();
    sym_reset();
    types_reset();
    space_reset();
    alloc_reset();
    target_resetAll();
    gTypes.longlong = &gCg.longlong;
  }
  void TearDown() override {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
    gSym.pointGraphCompleted = 0;
    cmode_set("");
  }
  void device(const char *name) {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", name);
    ASSERT_NE(gCg.chip, nullptr) << name;
  }
  static std::string listed(uint64_t quals) {
    Symbol *s = symAlloc();
    s->s_type = typeNewQual(gTypes.tUchar, quals);
    testing::internal::CaptureStderr();
    symDescribeType(s);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(Nyx1xTypes, QualifierLetters) {
  // A letter stands for its first row with bits, on every device.
  struct {
    char letter;
    uint64_t bits;
  } rows[] = {{'T', 0x100}, {'R', 0x40}, {'C', 0x400000}, {'D', 0x400000}, {'E', 0x200002},
              {'S', 0x20},  {'J', 0x400}, {'I', 0x10},    {'W', 0x8000},   {'0', 0}};
  for (const char *dev : {"NYX12ZQ01", "NYX16ZQ01"}) {
    device(dev);
    for (auto &r : rows) EXPECT_EQ(get_qual(r.letter), r.bits) << dev << " " << r.letter;
  }
}

TEST_F(Nyx1xTypes, QualifierNamesListed) {
  types_init();
  // {device, qualifier word, listing}
  struct {
    const char *dev;
    uint64_t quals;
    const char *text;
  } rows[] = {{"NYX14ZQ01", 0x400000, "const"},     {"NYX14ZQ01", 0x40, "<none>"},
              {"NYX16ZQ01", 0x40, "reentrant"},     {"NYX16ZQ02", 0x40, "reentrant"},
              {"NYX12ZQ01", 0x100000, "fastcall"},  {"NYX14ZQ01", 0x100000, "<none>"},
              {"NYX14ZQ01", 0x200002, "volatile eeprom"}, {"NYX14ZQ01", 0x400, "nonreentrant compiled"}};
  for (auto &r : rows) {
    device(r.dev);
    EXPECT_EQ(listed(r.quals).substr(0, strlen(r.text)), r.text) << r.dev << " " << r.quals;
    EXPECT_EQ(listed(r.quals).find(std::string(r.text) + " " + r.text), std::string::npos);
  }
}

TEST_F(Nyx1xTypes, BasicTypesAndPointers) {
  types_init();
  // {letters, size, arithmetic class}
  struct {
    const char *name;
    uint32_t size, arith;
  } rows[] = {{"i", 2, 1}, {"c", 1, 1}, {"l", 4, 1}, {"uc", 1, 2}, {"f", 3, 3}, {"d", 3, 3},
              {"m", 3, 1}, {"um", 3, 2}, {"a", 1, 4}, {"b", 0, 4}, {"v", 1, 0}};
  for (auto &r : rows) {
    Type *t = typeParse(r.name);
    EXPECT_EQ(typeSize(t), r.size) << r.name;
    EXPECT_EQ(typeArith(t), r.arith) << r.name;
  }
  EXPECT_EQ(types_basicCount(), 21u);
  EXPECT_STREQ(types_basicRow(20)->name, "um");
  EXPECT_EQ(typeFindBasic(3, 1), typeParse("m"));
  // Data pointers: 2 bytes before the points-to graph is complete, 1 after.
  device("NYX14ZQ01");
  EXPECT_EQ(typeSize(typeDerive(gTypes.tUchar, T_PTR)), 2u);
  EXPECT_EQ(typeSize(typeParse("*uc")), 2u);
  gSym.pointGraphCompleted = 1;
  EXPECT_EQ(typeSize(typeDerive(gTypes.tUchar, T_PTR)), 1u);
  cmode_set("vorn");
  EXPECT_EQ(typeSize(typeDerive(gTypes.tInt, T_PTR)), 1u);
  // Function pointers until their classes exist: 1 byte, 2 on enhanced cores.
  EXPECT_EQ(typeSize(typeDerive(typeDerive(gTypes.tVoid, T_FTN), T_PTR)), 1u);
  device("NYX16ZQ01");
  EXPECT_EQ(typeSize(typeDerive(typeDerive(gTypes.tVoid, T_FTN), T_PTR)), 2u);
}

// Objects placed by the shared allocator: const by the target's const bit,
// eeprom by its eeprom bit without volatile.
class Nyx1xLiterals : public Nyx1xTypes {
 protected:
  void SetUp() override {
    Nyx1xTypes::SetUp();
    device("NYX14ZQ01");
    spacesInit();
  }
  static Symbol *global(Type *t, int initialised) {
    Symbol *s = symAlloc();
    s->s_class = VAR;
    s->s_basename = s->s_lexname = "_t";
    s->s_storage = GLOBVAR;
    s->s_type = t;
    if (initialised) {
      s->s_init = vec_new();
      vec_add(s->s_init, (void *)"1");
    }
    allocationListAdd(s);
    return s;
  }
};

TEST_F(Nyx1xLiterals, ConstAndEepromObjects) {
  Symbol *table = global(typeArrayOf(typeNewQual(gTypes.tUchar, target.qualConst), 3), 1);
  Symbol *ee = global(typeNewQual(gTypes.tUchar, target.qualEeprom), 0);
  Symbol *vol = global(typeNewQual(gTypes.tUchar, Q_VOLATILE), 0);
  allocPrepare();
  EXPECT_EQ(table->s_datalist, &gAlloc.constList);
  EXPECT_EQ(table->s_space, gSpace.code);
  EXPECT_EQ(ee->s_datalist, &gAlloc.bssList);
  EXPECT_EQ(vol->s_datalist, &gAlloc.bssList);
  Symbol *c = symAlloc();
  c->s_type = typeNewQual(gTypes.tUchar, target.qualConst);
  c->s_storage = GLOBVAR;
  symAssignSpace(c);
  EXPECT_EQ(c->s_space, gSpace.code);
}

TEST_F(Nyx1xLiterals, NamedSectionKinds) {
  // A named section's kind word: 0x100 for eeprom objects only; its psects
  // take this build's kinds.
  struct {
    uint64_t quals;
    uintptr_t kind;
  } rows[] = {{0x200002, 0x101}, {Q_VOLATILE, 0x1}, {0, 0x1}};
  for (auto &r : rows) {
    void *sec[3] = {(void *)"mysec", nullptr, nullptr};
    Symbol *s = symAlloc();
    s->s_class = VAR;
    s->s_basename = s->s_lexname = "_s";
    s->s_storage = GLOBVAR;
    s->s_type = r.quals ? typeNewQual(gTypes.tUchar, r.quals) : gTypes.tUchar;
    s->s_section = sec;
    s->s_datalist = &gAlloc.bssList;
    VarSpace *v = varspaceAddSym(s, 0);
    EXPECT_EQ((uintptr_t)sec[2], r.kind) << r.quals;
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->v_bss->pd_number, 24u);
  }
}

}  // namespace
