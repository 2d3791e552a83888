// The NYX12/NYX14 register decisions: the temporaries' names and binding,
// their in-use marks and group release, the registers each stack model
// leaves the allocator, banked temporary operands, value widths and the
// bits of constants.
#include <gtest/gtest.h>

#include <string>

#include "alert.h"
#include "bitset.h"
#include "cgen.h"
#include "chipinfo.h"
#include "code.h"
#include "coderegs.h"
#include "main.h"
#include "reg.h"
#include "regmodel.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gText;
void captureText(const char *text, uint32_t length) { gText.append(text, length); }

class Nyx1xRegsets : public ::testing::Test {
 protected:
  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    reg_setModel(&nyx1x_regModel);
    nyx1x_regsReset();
    nyx1x_codeReset();
    cgen_outReset();
    gOut.write = captureText;
    gText.clear();
  }
  // These globals outlive the fixture, so the chip, mode, stack model and temporary bindings set
  // by one test are put back before the next one runs. The bindings point at symbols on the test's
  // own stack and must not outlast it.
  void TearDown() override {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
    gCg.mode = 0;
    gCg.longlong = 0;
    gCg.summary = 0;
    gCg.globopt = 0;
    data_stack_model = STACK_COMPILED;
    nyx1x_regsReset();
  }
  void device(const char *name) {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", name);
    ASSERT_NE(gCg.chip, nullptr) << name;
  }
};

TEST_F(Nyx1xRegsets, TemporaryNames) {
  // The table has entries 0 to 43. Leading zeros are accepted, so 007 is 7, while a sign, a blank,
  // a trailing letter, a missing underscore, a missing number, a number too large for the table
  // and a null name give -1.
  struct {
    const char *name;
    int32_t index;
  } cases[] = {{"___BTEMP0", 0},    {"___BTEMP19", 19},  {"___BTEMP43", 43},  {"___BTEMP007", 7},
               {"___BTEMP44", -1},  {"___BTEMP-1", -1},  {"___BTEMP+1", -1},  {"___BTEMP", -1},
               {"___BTEMP1x", -1},  {"___BTEMP 1", -1},  {"__BTEMP1", -1},    {"___BTEMP99999999999", -1},
               {nullptr, -1}};
  for (auto &c : cases) EXPECT_EQ(nyx1x_btempIndex(c.name), c.index) << (c.name ? c.name : "(null)");
  /* Only a temporary's name binds; a name beyond the table or with a
  ** sign leaves every entry alone. */
  Symbol t19{}, t44{}, neg{}, plain{};
  t19.s_basename = "___BTEMP19";
  t44.s_basename = "___BTEMP44";
  neg.s_basename = "___BTEMP-1";
  plain.s_basename = "_x";
  for (Symbol *s : {&t19, &t44, &neg, &plain}) nyx1x_btempDeclare(s);
  for (int32_t n = 0; n < NYX1X_BTEMPS; n++) EXPECT_EQ(gNyx1xRegs.btemp[n], n == 19 ? &t19 : nullptr) << n;
}

TEST_F(Nyx1xRegsets, InUseMarksAndGroups) {
  Symbol bound[NYX1X_BTEMPS]{};
  std::string names[NYX1X_BTEMPS];
  // names keeps the strings alive because each symbol stores just the pointer; the array has a
  // fixed size, so the pointers stay valid for the whole test.
  for (int32_t n = 12; n < NYX1X_BTEMPS; n++) {
    if (n == 38) continue;  /* an unbound entry of a group is skipped */
    names[n] = "___BTEMP" + std::to_string(n);
    bound[n].s_basename = names[n].c_str();
    nyx1x_btempDeclare(&bound[n]);
  }
  /* An unbound temporary may be dropped; a bound one is kept and marked,
  ** which keeps it out of allocation and data output. */
  Symbol ref38{}, ref19{}, over{}, neg{};
  ref38.s_basename = "___BTEMP38";
  ref19.s_basename = "___BTEMP19";
  over.s_basename = "___BTEMP44";
  neg.s_basename = "___BTEMP-1";
  EXPECT_EQ(btemp_checkUse(&ref38), 1);
  EXPECT_EQ(btemp_filter(&ref19), 1);
  // The order matters: the filter still returns 1 before this call, the call marks the bound
  // symbol rather than the reference passed in, and the filter then returns 0 for the same name.
  EXPECT_EQ(btemp_checkUse(&ref19), 0);
  EXPECT_EQ(bound[19].s_track & NYX1X_ST_BTEMPUSED, NYX1X_ST_BTEMPUSED);
  EXPECT_EQ(ref19.s_track, 0u);
  EXPECT_EQ(btemp_filter(&ref19), 0);
  EXPECT_EQ(btemp_filter(&over), 1);
  EXPECT_EQ(btemp_filter(&neg), 1);
  EXPECT_EQ(btemp_filter(nullptr), 1);
  Symbol unnamed{};
  EXPECT_EQ(btemp_filter(&unnamed), 1);

  for (int32_t n = 12; n < NYX1X_BTEMPS; n++) bound[n].s_track |= NYX1X_ST_BTEMPUSED;
  // Groups are eight entries long and start at 12; 11, 44 and -1 lie outside them and release
  // nothing.
  btemp_releaseGroup(11);
  btemp_releaseGroup(44);
  btemp_releaseGroup(-1);
  for (int32_t n = 12; n < NYX1X_BTEMPS; n++) EXPECT_NE(bound[n].s_track & NYX1X_ST_BTEMPUSED, 0u) << n;
  // 12 + (40 - 12) / 8 * 8 is 36, so the group is 36 to 43. Entry 38 keeps its mark because
  // bound[38] was never declared and the table has no pointer to it.
  btemp_releaseGroup(40);
  for (int32_t n = 12; n < NYX1X_BTEMPS; n++)
    EXPECT_EQ((bound[n].s_track & NYX1X_ST_BTEMPUSED) == 0, n >= 36 && n != 38) << n;
  btemp_releaseGroup(12);
  for (int32_t n = 12; n < 36; n++) EXPECT_EQ((bound[n].s_track & NYX1X_ST_BTEMPUSED) == 0, n < 20) << n;
}

TEST_F(Nyx1xRegsets, OtherVariablesByModelAndLevel) {
  Symbol v{}, f{};
  v.s_basename = "_v";
  EXPECT_EQ(btemp_checkUse(&v), 0);
  data_stack_model = STACK_REENTRANT;
  EXPECT_EQ(btemp_checkUse(&v), 1);
  data_stack_model = STACK_COMPILED;
  f.s_track = ST_REENTRANT;
  v.s_owner = &f;
  EXPECT_EQ(btemp_checkUse(&v), 1);
}

TEST_F(Nyx1xRegsets, AvailableRegistersByStackModel) {
  device("NYX14ZQ01");
  mach_initRegs();
  ASSERT_NE(gNyx1xRegs.entryRegs, nullptr);
  for (uint32_t r : {4u, 5u, 11u, 18u}) EXPECT_TRUE(bitset_contains(regsAll, r)) << r;
  for (uint32_t r = 19; r <= 54; r++) EXPECT_FALSE(bitset_contains(regsAll, r)) << r;
  EXPECT_TRUE(bitset_queryEqual(regsAll, gNyx1xRegs.entryRegs));
  /* Outside NYX12 mode ltemp3 leaves class 92. */
  for (uint32_t *p = gReg.members[92 - gReg.model->clbase]; *p; p++) EXPECT_NE(*p, 73u);
  /* A second call with the same reservation keeps the set handed out. */
  const Bitset *first = gNyx1xRegs.entryRegs;
  mach_initRegs();
  EXPECT_EQ(gNyx1xRegs.entryRegs, first);

  data_stack_model = STACK_REENTRANT;
  // The reentrant model turns the choice round: fsr1 (4 and 5) is withheld, and bytes such as 19,
  // 23 and 54, held back before, are free.
  mach_initRegs();
  EXPECT_FALSE(bitset_contains(regsAll, 4));
  EXPECT_FALSE(bitset_contains(regsAll, 5));
  for (uint32_t r : {19u, 23u, 54u}) EXPECT_TRUE(bitset_contains(regsAll, r)) << r;
  for (uint32_t c = 89; c <= 93; c++) EXPECT_FALSE(regClassHasTemp(c)) << c;
  EXPECT_TRUE(regClassHasTemp(94));
}

TEST_F(Nyx1xRegsets, Nyx12ModeDropsClassTemporaries) {
  device("NYX14ZQ01");
  gCg.mode = NYX1X_MODE_NYX12;
  mach_initRegs();
  for (uint32_t c = 89; c <= 93; c++) EXPECT_FALSE(regClassHasTemp(c)) << c;
}

TEST_F(Nyx1xRegsets, BankedTemporaryOperand) {
  device("NYX14ZQ01");
  VarSpace bank2{};
  bank2.v_bank = 2;
  Symbol var{}, other{}, next{};
  var.s_basename = "___BTEMP19";
  var.s_space = &bank2;
  nyx1x_btempDeclare(&var);
  other.s_basename = "___BTEMP12";
  other.s_track = NYX1X_ST_BTEMPUSED;
  nyx1x_btempDeclare(&other);
  next.s_basename = "___BTEMP20";
  next.s_track = NYX1X_ST_BTEMPUSED;
  nyx1x_btempDeclare(&next);
  var.s_track = NYX1X_ST_BTEMPUSED;
  // Register 30 is 11 + 19, so it names ___BTEMP19. Bank 2 is binary 10, which clears RP0 and sets
  // RP1, and &7fh leaves the offset within the bank. Emitting the operand also ends the use of its
  // group, 12 to 19, which the marks below show.
  emitRegOperand(nullptr, 30, 0);
  asmPrintf("\n");
  /* The temporary's bank is selected first (RP0/RP1 on NYX14). */
  EXPECT_EQ(gText,
            "\tbcf\tstatus, 5\t;RP0=0, select bank2\n\tbsf\tstatus, 6\t;RP1=1, select bank2\n(___BTEMP19&7fh)\n");
  EXPECT_EQ(var.s_track & NYX1X_ST_BTEMPUSED, 0u);
  EXPECT_EQ(other.s_track & NYX1X_ST_BTEMPUSED, 0u);
  EXPECT_EQ(next.s_track & NYX1X_ST_BTEMPUSED, NYX1X_ST_BTEMPUSED);  /* the next group */
  /* Unbound, or bound without a space: the register's own name. */
  gText.clear();
  // Register 31 is ___BTEMP20, bound without a space, so no bank is selected; 11 and 1 print as
  // btemp+0 and wreg.
  emitRegOperand(nullptr, 31, 0);
  asmPrintf(",");
  emitRegOperand(nullptr, 11, 0);
  emitRegOperand(nullptr, 1, 0);
  asmPrintf("\n");
  EXPECT_EQ(gText, "___BTEMP20,btemp+0wreg\n");
}

TEST_F(Nyx1xRegsets, MultiRegisterTypes) {
  device("NYX14ZQ01");
  Type &byte = *gTypes.tUchar, &word = *gTypes.tInt, &four = *gTypes.tLong, &none = *typeArrayOf(gTypes.tUchar, 0);
  Type &five = *typeArrayOf(gTypes.tUchar, 5);
  Symbol plain{}, stackcall{}, reent{};
  stackcall.s_track = NYX1X_ST_STACKCALL;
  reent.s_track = ST_REENTRANT;
  // On this core a byte fits one register and two bytes do not. The stack call mark makes even a
  // byte count as several, while a type of size zero still gives 0.
  EXPECT_EQ(typeNeedsMultiReg(&byte, &plain), 0);
  EXPECT_EQ(typeNeedsMultiReg(&word, &plain), 1);
  EXPECT_EQ(typeNeedsMultiReg(&byte, &stackcall), 1);
  EXPECT_EQ(typeNeedsMultiReg(&none, &stackcall), 0);
  EXPECT_EQ(typeNeedsMultiReg(&byte, &reent), 0);  /* only the enhanced cores differ */
  gCg.mode = NYX1X_MODE_NYX12;
  EXPECT_EQ(typeNeedsMultiReg(&byte, &plain), 1);
  EXPECT_EQ(typeNeedsMultiReg(&none, &plain), 0);
  gCg.mode = 0;
  device("NYX16ZQ01");
  // With a reentrant symbol this core's limit is 4 bytes, so 4 gives 0 and 5 gives 1; without the
  // mark a word still gives 1.
  EXPECT_EQ(typeNeedsMultiReg(&four, &reent), 0);
  EXPECT_EQ(typeNeedsMultiReg(&five, &reent), 1);
  EXPECT_EQ(typeNeedsMultiReg(&word, &plain), 1);
  EXPECT_EQ(sym_inBigram(&plain, nullptr), 0);
}

TEST_F(Nyx1xRegsets, ConstantBits) {
  // The position is that of the lowest set bit: 0x11 has 2 bits from bit 0. Zero and negative
  // values give the full width and the top bit, so -2 yields 64 and 63 although it has 63 set
  // bits. The sign bit alone is counted as an ordinary single bit.
  struct {
    int wide;
    int64_t value;
    uint32_t count, position;
  } cases[] = {
      {0, 0x10, 1, 4},
      {0, 0x11, 2, 0},
      {0, 0x80000000, 1, 31},
      {0, 0x7fffffff, 31, 0},
      {0, 0, 32, 31},
      {0, -1, 32, 31},
      {0, 0x100000010ll, 1, 4},  /* the bits above 32 are not the constant's */
      {1, 0x80000000, 1, 31},
      {1, (int64_t)0x8000000000000000ull, 1, 63},
      {1, 0x100000010ll, 2, 4},
      {1, 0, 64, 63},
      {1, -2, 64, 63},
  };
  for (auto &c : cases) {
    gCg.summary = 1;
    gCg.longlong = c.wide ? 1 : 0;
    // 99 is no valid position, so a call that leaves pos unwritten fails the check.
    uint32_t pos = 99;
    EXPECT_EQ(constBitInfo(c.value, &pos), c.count) << c.wide << ":" << c.value;
    EXPECT_EQ(pos, c.position) << c.wide << ":" << c.value;
  }
}

}  // namespace
