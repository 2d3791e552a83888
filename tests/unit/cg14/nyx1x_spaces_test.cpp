// The NYX12/NYX14 memory spaces made from each device's memory classes
// (tests/fixtures/cg14/<device>.pms): the temporaries cut from COMMON, the
// bank keys and qualifiers, the EEPROM and large-RAM rules of placement,
// the banked list, the pointer-target pseudo-symbols, the floating-point
// sizes, and the qualifier literals of the shared allocator.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "bitset.h"
#include "chipinfo.h"
#include "code.h"
#include "config.h"
#include "frame.h"
#include "func.h"
#include "interrupts.h"
#include "lex.h"
#include "lib.h"
#include "hash.h"
#include "lists.h"
#include "ptrflags.h"
#include "main.h"
#include "space.h"
#include "spaces.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treesswitch.h"
#include "types.h"
#include "callgraph.h"
#include "../cg/cgtest.h"
#include "vector.h"

namespace {

// The alert lines run together here without separators, so the tests look for substrings. make()
// empties it just before spacesInit(), and from then on it grows until the next make().
std::string gMsgs;
void capture(const char *line) { gMsgs += line; }
bool asmRefNameHas(const char *name) { return gLex.asmRefs != nullptr && hash_haskey(gLex.asmRefs, name); }

class Nyx1xSpaces : public ::testing::Test {
 protected:
  // The hook and the chip are global and outlive the fixture. chip is set to null after
  // chip_free() because make() and the next TearDown() free whatever pointer they still find
  // there.
  void TearDown() override {
    alert_setOutputHook(nullptr);
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
    gCg.memSpaces = nullptr;
  }
  // The device's spaces under the settings set before the call: a fresh
  // run apart from the options the set-up reads.
  void make(const char *dev, const char *ini = ORVIK_SOURCE_DIR "/data/dat/nyxc.ini") {
    // Taken before freshModules(), because the options are put back from this copy further down.
    // The copy is shallow: keep.chip still points to the chip freed on the next line, so single
    // option fields are copied back and not the whole struct.
    CgSettings keep = gCg;
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    cgtest::freshModules();
    space_reset();
    alloc_reset();
    switch_reset();
    target_resetAll();
    alert_resetCounts();
    gCg.summary = keep.summary, gCg.addrqual = keep.addrqual, gCg.stackModel = keep.stackModel;
    gCg.runtime = keep.runtime, gCg.mode = keep.mode, gCg.c90 = keep.c90, gCg.minkvg = keep.minkvg;
    gTypes.longlong = &gCg.longlong;
    gCg.chip = chip_find(ini, dev);
    // An ASSERT leaves its function by a plain return, so make() has to return void. It ends
    // make() and not the test that called it.
    ASSERT_NE(gCg.chip, nullptr) << dev;
    ptrflags_reset();
    ptrflags_init();
    std::string name(dev);
    // The fixture files have lower-case names while the tests write the device in capitals. The
    // cast is needed because tolower() is undefined for a negative char.
    for (char &c : name) c = (char)tolower((unsigned char)c);
    std::ifstream in(std::string(ORVIK_SOURCE_DIR "/tests/fixtures/cg14/") + name + ".pms");
    ASSERT_TRUE(in.good()) << dev;
    // rfind with position 0 is a prefix test. The four characters of "-PMS" are cut off and the
    // rest of the line goes to the parser, which adds to gCg.memSpaces; other lines are skipped.
    for (std::string line; std::getline(in, line);)
      if (line.rfind("-PMS", 0) == 0) parse_memory_space(line.c_str() + 4, &gCg.memSpaces);
    // Emptied and hooked up this late so that the counts in the tests cover spacesInit() and what
    // follows, not alerts raised while the chip and the memory classes were read.
    gMsgs.clear();
    alert_setOutputHook(capture);
    spacesInit();
  }
  // Call it before make(), which carries these four fields into the fresh run. runtime falls back
  // to 0 when it is left out, so an earlier row's profiling setting does not stay on; mode, c90
  // and minkvg are not touched here.
  static void settings(uint32_t addrqual, uint8_t prepass, uint32_t model, uint32_t runtime = 0) {
    gCg.addrqual = addrqual, gCg.summary = prepass, gCg.stackModel = model, gCg.runtime = runtime;
  }
  // A variable ready for the placement rules. The symbols share the name "_x" and are told apart
  // by pointer; flags are added to what symAlloc() set.
  static Symbol *object(Type *t, uint32_t storage = GLOBVAR, uint64_t flags = 0) {
    Symbol *s = symAlloc();
    s->s_class = VAR;
    s->s_basename = s->s_lexname = "_x";
    s->s_type = t;
    s->s_storage = storage;
    s->s_flags |= flags;
    return s;
  }
  // Each register number is followed by a blank, the last one too, so expected texts end in a
  // blank and an empty text means that no register is excluded.
  static std::string excluded() {
    std::string r;
    for (uint32_t k = NYX1X_BTEMP_REG0; k <= NYX1X_BTEMP_REGLAST; k++)
      if (bitset_contains(gNyx1xSpace.btempExclude, k)) r += std::to_string(k) + " ";
    return r;
  }
  // The search goes on one character after each hit. A result of 1 therefore proves that a message
  // came exactly once, which a plain find() could not.
  static int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
};

const char *kTestIni = ORVIK_SOURCE_DIR "/tests/fixtures/cg14/nyx12zq6t.ini";

TEST_F(Nyx1xSpaces, TemporariesFromTheTopOfCommon) {
  // {device, --addrqual, -F, stack model, profiling: temporaries' size and
  // address, what COMMON keeps, its order key, the excluded registers}
  struct {
    const char *dev;
    uint32_t addrqual;
    uint8_t prepass;
    uint32_t model, runtime;
    // In each row at + btemp is the end of COMMON: 0x0C + 4 and 0x0A + 6 give 0x10, 0x7E + 2 and
    // 0x74 + 12 give 0x80. A larger temporary area thus starts lower and leaves less for
    // variables: on NYX14ZQ01 2 bytes leave 14, and 12 bytes leave 4.
    uint32_t btemp, at, keeps;
    int32_t key;
    const char *excl;
  } rows[] = {
      {"NYX12ZQ02", 1, 0, STACK_COMPILED, 0, 4, 0x0C, 0, 500, "15 16 17 18 19 20 21 22 "},
      {"NYX12ZQ6T", 1, 0, STACK_COMPILED, 0, 6, 0x0A, 0, 0, "17 18 19 20 21 22 "},
      {"NYX12ZQ6T", 1, 1, STACK_COMPILED, 0, 4, 0x0C, 2, 0, "15 16 17 18 19 20 21 22 "},
      {"NYX12ZQ6T", 4, 0, STACK_COMPILED, 0, 4, 0x0C, 2, 0, "15 16 17 18 19 20 21 22 "},
      {"NYX12ZQ6T", 2, 0, STACK_COMPILED, 0, 4, 0x0C, 2, 0, "15 16 17 18 19 20 21 22 "},
      {"NYX14ZQ01", 1, 0, STACK_COMPILED, 0, 2, 0x7E, 14, 0, "11 13 14 15 16 17 18 19 20 21 22 "},
      {"NYX14ZQ01", 1, 0, STACK_COMPILED, 8, 2, 0x7E, 10, 0, "11 13 14 15 16 17 18 19 20 21 22 "},
      {"NYX16ZQ01", 1, 0, STACK_COMPILED, 0, 2, 0x7E, 14, 0, "11 12 13 14 15 16 17 18 19 20 21 22 "},
      {"NYX16ZQ01", 1, 0, STACK_REENTRANT, 0, 12, 0x74, 4, 0, ""},
      {"NYX14ZQ01", 1, 0, STACK_HYBRID, 0, 12, 0x74, 4, 0, ""},
  };
  for (auto &r : rows) {
    // The settings have to come first, since spacesInit() at the end of make() sizes the
    // temporaries from them.
    settings(r.addrqual, r.prepass, r.model, r.runtime);
    make(r.dev, strcmp(r.dev, "NYX12ZQ6T") == 0 ? kTestIni : ORVIK_SOURCE_DIR "/data/dat/nyxc.ini");
    std::string at = std::string(r.dev) + " addrqual " + std::to_string(r.addrqual) + " -F " + std::to_string(r.prepass);
    VarSpace *com = varspaceFind("COMMON");
    ASSERT_NE(com, nullptr) << at;
    EXPECT_EQ(gNyx1xSpace.btempSize, r.btemp) << at;
    EXPECT_EQ(gNyx1xSpace.btempAddr, r.at) << at;
    EXPECT_EQ(com->v_size, r.keeps) << at;
    // What COMMON keeps ends right below the temporaries, or 4 bytes lower with profiling. For
    // NYX14ZQ01 with runtime 8 that is 0x7E - 10 - 4 = 0x70, the same start as 0x7E - 14 without
    // it.
    EXPECT_EQ(com->v_low, r.at - r.keeps - (r.runtime ? 4u : 0u)) << at;
    EXPECT_EQ(com->v_cost, r.key) << at;
    EXPECT_EQ(com->v_bank, -1) << at;
    EXPECT_EQ(com->v_quals, 0x8u) << at;
    EXPECT_EQ(excluded(), r.excl) << at;
    // The four profiling bytes sit between the variables and the temporaries: with the temporaries
    // at 0x7E they start at 0x7A. Without profiling the address is not checked.
    if (r.runtime) {
      EXPECT_EQ(gNyx1xSpace.flpAddr, r.at - 4) << at;
    }
  }
}

TEST_F(Nyx1xSpaces, BankKeysAndQualifiers) {
  // {device, space, order key, qualifier bits}
  struct {
    const char *dev, *space;
    // The order does not simply follow the bank number: on NYX14ZQ01 BANK3 has key 4 and BANK2 key
    // 5, while on NYX16ZQ01 BANK2 has 3 and BANK5 has 6, the number plus one.
    int32_t key;
    // Banks 0 to 3 take the bit 0x10000 shifted left by the bank number, so BANK2 gives 0x40000.
    // BANK5 shows that a higher bank has no qualifier of its own.
    uint32_t quals;
  } rows[] = {
      {"NYX14ZQ01", "BANK0", 1, 0x10000},  {"NYX14ZQ01", "BANK1", 2, 0x20000},   {"NYX14ZQ01", "BANK2", 5, 0x40000},
      {"NYX14ZQ01", "BANK3", 4, 0x80000},  {"NYX16ZQ01", "BANK2", 3, 0x40000},   {"NYX16ZQ01", "BANK5", 6, 0},
      {"NYX12ZQ03", "BANK2", 5, 0x40000},  {"NYX12ZQ02", "BANK0", 1, 0x10000},   {"NYX12ZQ02", "BANK1", 302, 0x20000},
  };
  for (auto &r : rows) {
    settings(1, 0, STACK_COMPILED);
    make(r.dev);
    VarSpace *v = varspaceFind(r.space);
    ASSERT_NE(v, nullptr) << r.dev << " " << r.space;
    EXPECT_EQ(v->v_cost, r.key) << r.dev << " " << r.space;
    EXPECT_EQ(v->v_quals, r.quals) << r.dev << " " << r.space;
    EXPECT_EQ(v->v_bss->pd_number, 24u) << r.dev;
    // Each bank has a companion space for bit objects, found under "BIT" plus the bank's name. Its
    // bss number is the bank's 24 (0x18) with 0x1000 added.
    VarSpace *bits = varspaceFind((std::string("BIT") + r.space).c_str());
    ASSERT_NE(bits, nullptr) << r.space;
    EXPECT_EQ(bits->v_bss->pd_number, 0x1018u);
    EXPECT_EQ(bits->v_cstack, nullptr);
  }
  // RAM and the ABS classes make no space; the largest ordinary space is
  // a bank, the highest bank the last one.
  EXPECT_EQ(varspaceFind("RAM"), nullptr);
  EXPECT_EQ(varspaceFind("ABS1"), nullptr);
  // The spaces looked at here are those of the last row, NYX12ZQ02. The calls after
  // make("NYX16ZQ01") need no new settings(), because make() keeps the options.
  EXPECT_EQ(gNyx1xSpace.largestSize, 16u);
  ASSERT_NE(gNyx1xSpace.topBank, nullptr);
  EXPECT_STREQ(gNyx1xSpace.topBank->v_name, "BANK1");
  make("NYX16ZQ01");
  EXPECT_EQ(gNyx1xSpace.largestSize, 80u);
  EXPECT_STREQ(gNyx1xSpace.topBank->v_name, "BANK31");
}

TEST_F(Nyx1xSpaces, EepromSpaceAndItsObjects) {
  settings(1, 0, STACK_COMPILED);
  make("NYX14ZQ01");
  VarSpace *ee = varspaceFind("EEDATA");
  ASSERT_NE(ee, nullptr);
  EXPECT_EQ(ee->v_cstack, nullptr);
  EXPECT_STREQ(ee->v_data->pd_flags, "class=EEDATA,space=3,delta=2,noexec");
  EXPECT_STREQ(ee->v_idata->pd_flags, "class=EEDATA,space=3,delta=2,noexec");
  EXPECT_EQ(ee->v_data->pd_number, 0x2000u + 25);
  EXPECT_EQ(ee->v_quals, 0x200000u);
  // The test for presence is an index below the vector's size, here and in the large-RAM test.
  EXPECT_EQ(vec_indexOf(bankSpacesAll(), ee) < vec_size(bankSpacesAll()), true);
  // Other spaces' initial values lie in the code class.
  EXPECT_STREQ(varspaceFind("BANK0")->v_idata->pd_flags, "class=CODE,space=0,delta=2,noexec");

  Type *eeType = typeNewQual(gTypes.tUchar, target.qualEeprom);
  Symbol *x = object(eeType);
  // The rule holds in both directions: the eeprom object is taken by EEDATA and refused by the
  // banks and COMMON, and EEDATA refuses a plain object.
  EXPECT_EQ(spaceAcceptsObject(ee, x), 1);
  EXPECT_EQ(spaceAcceptsObject(varspaceFind("BANK0"), x), 0);
  EXPECT_EQ(spaceAcceptsObject(varspaceFind("COMMON"), x), 0);
  EXPECT_EQ(spaceAcceptsObject(ee, object(gTypes.tUchar)), 0);
  EXPECT_EQ(gMsgs, "");
  EXPECT_EQ(varspaceAddSym(x, 1), ee);

  // An auto or bit eeprom variable is reported once at its position.
  gLex.file = "t.c";
  gLex.line = 4;
  lex_bindPosition();
  // The two spaces asked in turn share one report, so the mark that it was given does not depend
  // on the space. The bit case below asks the same space twice.
  Symbol *a = object(eeType, AUTOVAR);
  spaceAcceptsObject(ee, a);
  spaceAcceptsObject(varspaceFind("BANK0"), a);
  EXPECT_EQ(count(gMsgs, "(1406) auto eeprom variables are not supported"), 1) << gMsgs;
  Symbol *b = object(typeNewQual(gTypes.tBit, target.qualEeprom));
  spaceAcceptsObject(ee, b);
  spaceAcceptsObject(ee, b);
  EXPECT_EQ(count(gMsgs, "(1407) bit eeprom variables are not supported"), 1) << gMsgs;

  // A baseline device has no space for eeprom objects.
  make("NYX12ZQ03");
  // Built again rather than reusing x, because make() has reset the modules that x and its type
  // came from.
  Symbol *y = object(typeNewQual(gTypes.tUchar, target.qualEeprom));
  for (uint32_t i = 0; i < vec_size(gSpace.all); i++)
    EXPECT_EQ(spaceAcceptsObject((VarSpace *)vec_elementAt(gSpace.all, i), y), 0)
        << ((VarSpace *)vec_elementAt(gSpace.all, i))->v_name;
}

TEST_F(Nyx1xSpaces, LargeObjectsGoToLargeRam) {
  settings(1, 0, STACK_COMPILED);
  make("NYX16ZQ01");
  VarSpace *big = varspaceFind("BIGRAM"), *bank = varspaceFind("BANK0");
  ASSERT_NE(big, nullptr);
  EXPECT_NE(big->v_flags & VS_BIGRAM, 0u);
  EXPECT_EQ(big->v_cstack, nullptr);
  EXPECT_EQ(big->v_bss->pd_number, 0x4000u + 24);
  EXPECT_EQ(space_isBigram(big, bank), 0);
  EXPECT_EQ(space_isBigram(bank, varspaceFind("BANK1")), 1);
  // The largest ordinary space of this device holds 80 bytes. 100 bytes go to large RAM, exactly
  // 80 still go to a bank, and a symbol with SF_FAKE stays in the banks whatever its size of 100
  // says.
  Symbol *arr = object(typeArrayOf(gTypes.tUchar, 100));
  Symbol *made = object(typeArrayOf(gTypes.tUchar, 100), GLOBVAR, SF_FAKE);
  Symbol *small = object(typeArrayOf(gTypes.tUchar, 80));
  EXPECT_EQ(spaceAcceptsObject(big, arr), 1);
  EXPECT_EQ(spaceAcceptsObject(bank, arr), 0);
  EXPECT_EQ(spaceAcceptsObject(big, made), 0);
  EXPECT_EQ(spaceAcceptsObject(bank, made), 1);
  EXPECT_EQ(spaceAcceptsObject(big, small), 0);
  EXPECT_EQ(spaceAcceptsObject(bank, small), 1);
  // Before the linear reservation the enhanced banked list holds large RAM.
  Vector *banked = bankSpacesAll();
  EXPECT_LT(vec_indexOf(banked, big), vec_size(banked));
  EXPECT_EQ(varspaceAddSym(arr, 1), big);
  // On NYX14 the banked list is the data spaces and the EEPROM ones.
  make("NYX14ZQ01");
  banked = bankSpacesAll();
  EXPECT_EQ(vec_size(banked), vec_size(gSpace.autos) + 1);
  VarSpace *extra = varspaceMake("X", 8, nullptr, 1, 0);
  // At this point BANK0 is in the list and extra is not. The call with the unlisted space first
  // answers -1; with BANK0 first it answers 0 and puts extra at the end.
  EXPECT_EQ(bankSpacesAdd(extra, varspaceFind("BANK0")), -1);
  EXPECT_EQ(bankSpacesAdd(varspaceFind("BANK0"), extra), 0);
  EXPECT_EQ(vec_elementAt(banked, vec_size(banked) - 1), extra);
  // Adding it a second time also answers 0 but leaves no second entry: after one removal the size
  // is back to the data spaces plus EEDATA.
  EXPECT_EQ(bankSpacesAdd(varspaceFind("BANK0"), extra), 0);
  bankSpacesRemove(extra);
  EXPECT_EQ(vec_size(banked), vec_size(gSpace.autos) + 1);
}

TEST_F(Nyx1xSpaces, CommonAndTheMinimalWholeProgramRule) {
  // {--addrqual, --minkvg=all, qualifiers: allowed in COMMON}
  struct {
    uint32_t addrqual, minkvg;
    uint64_t quals;
    // The minimal rule covers an object with Q_MINKVG, or each object when minkvg is 2. Such an
    // object may enter COMMON just when it is near and addrqual is 2 or 4. So near with minkvg 2
    // is allowed under addrqual 4 and refused under 1; an object outside the rule is allowed.
    int allowed;
  } rows[] = {{1, 0, 0, 1},         {1, 0, Q_MINKVG, 0},         {4, 0, Q_MINKVG | Q_NEAR, 1}, {2, 0, Q_MINKVG | Q_NEAR, 1},
              {1, 0, Q_MINKVG | Q_NEAR, 0}, {8, 0, Q_MINKVG | Q_NEAR, 0}, {4, 2, 0, 0},           {4, 2, Q_NEAR, 1},
              {1, 2, Q_NEAR, 0}};
  settings(1, 0, STACK_COMPILED);
  make("NYX14ZQ01");
  VarSpace *com = varspaceFind("COMMON"), *bank = varspaceFind("BANK1");
  for (auto &r : rows) {
    // Changed after make() on purpose: the placement rule reads both options at the time of the
    // call, so one set-up serves all rows.
    gCg.addrqual = r.addrqual, gCg.minkvg = r.minkvg;
    Symbol *s = object(r.quals ? typeNewQual(gTypes.tUchar, r.quals) : gTypes.tUchar);
    EXPECT_EQ(sym_spaceAllowed(com, s), r.allowed) << r.addrqual << " " << r.minkvg << " " << r.quals;
    EXPECT_EQ(spaceAcceptsObject(com, s), r.allowed) << r.addrqual << " " << r.minkvg << " " << r.quals;
    EXPECT_EQ(sym_spaceAllowed(bank, s), 1);
  }
  EXPECT_EQ(sym_spaceAllowed(nullptr, object(gTypes.tUchar)), 0);
  EXPECT_EQ(sym_spaceAllowed(com, nullptr), 0);
  // The last row left 2 here, and make() would carry it into later set-ups.
  gCg.minkvg = 0;
  // A far function: 1324 once, and the qualifier is gone.
  Symbol *fn = object(typeNewQual(typeDerive(gTypes.tVoid, T_FTN), Q_FAR));
  spaceAcceptsObject(bank, fn);
  spaceAcceptsObject(bank, fn);
  EXPECT_EQ(count(gMsgs, "(1324) qualifier \"far\" ignored"), 1) << gMsgs;
  EXPECT_EQ(typeQuals(fn->s_type) & Q_FAR, 0u);
}

TEST_F(Nyx1xSpaces, PointerTargetSymbols) {
  settings(1, 0, STACK_COMPILED);
  make("NYX14ZQ01");
  Type *p2 = typeDerive(gTypes.tUchar, T_PTR), *p1 = typeDerive(gTypes.tUchar, T_PTR);
  // The size is set by hand to get a one-byte pointer. p1 and p2 come from separate typeDerive()
  // calls, so p2 keeps its two bytes.
  p1->t_size = 1;
  Type *constChar = typeNewQual(gTypes.tUchar, target.qualConst);
  // The last argument tells whether the address counts. Address 0 with 1 is the null target, while
  // 0 with 0, further down, stands for all of RAM.
  EXPECT_EQ(pointTargetSymbol(gTypes.tUchar, p2, 0, 1), nullTargetSymbol());
  EXPECT_STREQ(nullTargetSymbol()->s_basename, "NULL");
  Symbol *rom = pointTargetSymbol(constChar, p2, 0x10, 1);
  EXPECT_STREQ(rom->s_basename, "ROM");
  EXPECT_EQ(rom->s_space, gSpace.code);
  EXPECT_EQ(ptr_flagCount(symPointNode(rom)), 1u);
  EXPECT_NE(ptr_hasFlag(symPointNode(rom), 2), 0);
  // The extra bit 0x2000000 on the same const type moves the target from ROM to RAM.
  EXPECT_EQ(pointTargetSymbol(typeNewQual(constChar, 0x2000000), p2, 0x10, 1)->s_basename, std::string("RAM"));
  // All ones in the pointer's own width give the DEFAULT target: 0xFFFF for two bytes here, 0xFF
  // for the one-byte pointer below.
  Symbol *def = pointTargetSymbol(gTypes.tUchar, p2, 0xFFFF, 1);
  EXPECT_STREQ(def->s_basename, "DEFAULT");
  EXPECT_NE(ptr_hasFlag(symPointNode(def), 2), 0);
  EXPECT_GT(ptr_bankCount(symPointNode(def)), 0u);
  // RAM: 4 banks of 128 bytes; one symbol per (length, address).
  Symbol *at20 = pointTargetSymbol(gTypes.tUchar, p2, 0x20, 1);
  EXPECT_STREQ(at20->s_basename, "RAM");
  EXPECT_EQ(typeSize(at20->s_type), 512u);
  EXPECT_EQ(at20->s_addr, 0x20u);
  EXPECT_EQ(at20->s_space, gSpace.data);
  EXPECT_EQ(pointTargetSymbol(gTypes.tUchar, p2, 0x20, 1), at20);
  EXPECT_NE(pointTargetSymbol(gTypes.tUchar, p2, 0x21, 1), at20);
  Symbol *any = pointTargetSymbol(gTypes.tUchar, p2, 0, 0);
  EXPECT_EQ(typeSize(any->s_type), 512u);
  EXPECT_EQ(any->s_addr, 0u);
  EXPECT_EQ(pointTargetSymbol(gTypes.tUchar, nullptr, 0, 0), any);
  // Baseline: 4 banks of 32 bytes = 128, not a multiple of 256: a one-byte
  // pointer reaches 64 bytes.
  make("NYX12ZQ03");
  Symbol *narrow = pointTargetSymbol(gTypes.tUchar, p1, 0, 0);
  EXPECT_EQ(typeSize(narrow->s_type), 64u);
  EXPECT_EQ(typeSize(pointTargetSymbol(gTypes.tUchar, p2, 0, 0)->s_type), 128u);
  EXPECT_EQ(pointTargetSymbol(gTypes.tUchar, p1, 0xFF, 1)->s_basename, std::string("DEFAULT"));
  EXPECT_EQ(nyx1x_ptrBankSize(ARCH_NYX18), 0u);
}

TEST_F(Nyx1xSpaces, TypesAndNamesOfTheSetUp) {
  // {-M bits, -F, C99: float and double sizes, 1492 printed}
  struct {
    uint32_t mode;
    uint8_t prepass, c99;
    // The float routines follow the sizes: ___ftadd is referenced when float has 3 bytes, ___fladd
    // when double has 4. Mode 0x20 has sizes 3 and 4 and so needs both.
    uint32_t f, d;
    // The notice needs three things together: a mode bit that enlarges a type, no -F, and C99. The
    // last two rows each take one of them away.
    int msg;
  } rows[] = {{0, 0, 1, 3, 3, 0}, {0x20, 0, 1, 3, 4, 1}, {0x40, 0, 1, 4, 4, 1}, {0x20, 1, 1, 3, 4, 0}, {0x20, 0, 0, 3, 4, 0}};
  for (auto &r : rows) {
    gCg.mode = r.mode, gCg.c90 = !r.c99;
    settings(1, r.prepass, STACK_COMPILED);
    make("NYX14ZQ01");
    EXPECT_EQ(gTypes.tF->t_size, r.f) << r.mode;
    EXPECT_EQ(gTypes.tD->t_size, r.d) << r.mode;
    EXPECT_EQ(count(gMsgs, "using updated 32-bit floating-point libraries"), r.msg) << r.mode << gMsgs;
    EXPECT_EQ(asmRefNameHas("___ftadd"), r.f == 3) << r.mode;
    EXPECT_EQ(asmRefNameHas("___fladd"), r.d == 4) << r.mode;
    EXPECT_TRUE(asmRefNameHas("___otoee"));
  }
  // These values take effect with the next make(). The checks up to the switch strategies still
  // look at the set-up of the last row.
  gCg.mode = 0, gCg.c90 = 1;
  EXPECT_EQ(typeQuals(gTypes.tConstUchar), 0x400000u);
  EXPECT_EQ(gSpace.code->v_quals, 0x400000u);
  EXPECT_EQ(gSpace.code->v_idata->pd_number, 7u);
  EXPECT_EQ(gNyx1xSpace.constRow, 17u);
  ASSERT_NE(gNyx1xSpace.psectNames, nullptr);
  const char *names[] = {"simple_byte", "direct_byte", "search_byte", "jumptable", "rangetable", "spacedrange", "locatedrange"};
  ASSERT_EQ(vec_size(gSwitch.strategies), 7u);
  for (uint32_t i = 0; i < 7; i++) {
    const SwitchStrategy *s = (const SwitchStrategy *)vec_elementAt(gSwitch.strategies, i);
    EXPECT_STREQ(s->name, names[i]);
    // The cost functions are called with a null argument and have to answer 0 without reading
    // through it.
    EXPECT_EQ(s->cost(nullptr), 0) << names[i];
  }
  make("NYX12ZQ03");
  EXPECT_EQ(gSpace.code->v_idata->pd_number, 13u);
  EXPECT_EQ(gNyx1xSpace.constRow, 18u);
  make("NYX16ZQ01");
  EXPECT_EQ(gNyx1xSpace.constRow, 19u);
}

}  // namespace
