// NYX18 start-up code and program end: the clear and copy forms by size and
// bank, their loop numbering, the end of the initialisation, the macro
// block, the scratch names, the table-pointer width and the target keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "alert.h"
#include "alloc.h"
#include "interrupts.h"
#include "bitset.h"
#include "cgen.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "code.h"
#include "main.h"
#include "reg.h"
#include "space.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

std::string gOutText, gMsgs;
size_t count(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) n++;
  return n;
}
void record(const char *text, uint32_t length) { gOutText.append(text, length); }
void capture(const char *line) { gMsgs += line; }

class Nyx18Startup : public ::testing::Test {
 protected:
  ChipArch arch{128, "NYX18"};
  ChipInfo chip{};
  void SetUp() override {
    cgtest::freshModules();
    psect_reset();
    startup_reset();
    end_reset();
    mach_reset();
    cgen_outReset();
    gOut.write = record;
    chip.c_arch = &arch;
    chip.c_chip.ramsize = 0x1000;
    chip.c_chip.romtop = 0x7FFF;
    gCg.chip = &chip;
    suppress_output = 0;
    gOutText.clear();
    gMsgs.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gCg.chip = nullptr;
    gOut.write = nullptr;
  }
  // What was written since the last call, without the cinit directive.
  std::string text() {
    std::string s;
    s.swap(gOutText);
    size_t at = s.find("psect\tcinit\n");
    if (at == 0) s.erase(0, 12);
    return s;
  }
  std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> v;
    size_t a = 0, b;
    while ((b = s.find('\n', a)) != std::string::npos) v.push_back(s.substr(a, b - a)), a = b + 1;
    return v;
  }
};

TEST_F(Nyx18Startup, ClearFormsBySizeAndBank) {
  emitStartup();
  text();
  emitClearObjects("BANK2", "bssBANK2", 2, 6, 0);
  std::vector<std::string> l = lines(text());
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[0], "; Clear objects allocated to BANK2 (6 bytes)");
  EXPECT_EQ(l[1], "\tglobal __pbssBANK2");
  EXPECT_EQ(l[2], "movlb\t2");
  for (int i = 0; i < 6; i++) EXPECT_EQ(l[3 + i], "clrf\t(__pbssBANK2+" + std::to_string(5 - i) + ")&0xffh,b");

  emitClearObjects("COMRAM", "bssCOMRAM", -1, 3, 0);
  EXPECT_EQ(text(), "; Clear objects allocated to COMRAM (3 bytes)\n\tglobal __pbssCOMRAM\n"
                    "clrf\t(__pbssCOMRAM+2)&0xffh,c\nclrf\t(__pbssCOMRAM+1)&0xffh,c\nclrf\t(__pbssCOMRAM+0)&0xffh,c\n");

  emitClearObjects("BANK2", "bssBANK2", 2, 7, 0);
  EXPECT_EQ(text(), "; Clear objects allocated to BANK2 (7 bytes)\n\tglobal __pbssBANK2\nlfsr\t0,__pbssBANK2\n"
                    "movlw\t7\nclear_0:\nclrf\tpostinc0,c\ndecf\twreg\nbnz\tclear_0\n");
  // BIGRAM and bankless spaces always loop; 255 bytes and more count in
  // FSR1 under the compiled model, FSR2 under the reentrant one.
  emitClearObjects("BIGRAM", "bssBIGRAM", -2, 2, 0);
  EXPECT_NE(text().find("clear_1:"), std::string::npos);
  emitClearObjects("BANK3", "bssBANK3", 3, 300, 0);
  EXPECT_EQ(text(), "; Clear objects allocated to BANK3 (300 bytes)\n\tglobal __pbssBANK3\nlfsr\t0,__pbssBANK3\n"
                    "lfsr\t1,300\nclear_2:\nclrf\tpostinc0,c\nmovf\tpostdec1,w\nmovf\tfsr1l,w\nbnz\tclear_2\n"
                    "movf\tfsr1h,w\nbnz\tclear_2\n");
  gCg.stackModel = STACK_REENTRANT;
  emitClearObjects("BITBANK3", "bitbssBANK3", 3, 255, 1);
  std::string bits = text();
  gCg.stackModel = 0;
  EXPECT_NE(bits.find("lfsr\t0,__pbitbssBANK3/8\nlfsr\t2,255\nclear_3:\n"), std::string::npos) << bits;
  emitClearObjects("BANK0", "bssBANK0", 0, 0, 0);
  EXPECT_EQ(text(), "");
}

TEST_F(Nyx18Startup, CopyFormsAndLoopNumbers) {
  emitStartup();
  text();
  const std::string head = "; Initialize objects allocated to BANK0 (%u bytes)\n\tglobal __pidataBANK0\n"
                           "\t; load TBLPTR registers with __pidataBANK0\n\tmovlw\tlow (__pidataBANK0)\n"
                           "\tmovwf\ttblptrl\n\tmovlw\thigh(__pidataBANK0)\n\tmovwf\ttblptrh\n"
                           "\tmovlw\tlow highword(__pidataBANK0)\n\tmovwf\ttblptru\n";
  auto headOf = [&](unsigned n) {
    std::string h = head;
    h.replace(h.find("%u"), 2, std::to_string(n));
    return h;
  };
  emitInitObjects("BANK0", "idataBANK0", "dataBANK0", 2);
  EXPECT_EQ(text(), headOf(2) + "\ttblrd*+ ;fetch initializer\n\tmovff\ttablat, __pdataBANK0+0\t\t\n"
                                "\ttblrd*+ ;fetch initializer\n\tmovff\ttablat, __pdataBANK0+1\t\t\n");
  // A clear loop first: the two loop counters are apart, both start at 0.
  emitClearObjects("BANK1", "bssBANK1", 1, 7, 0);
  EXPECT_NE(text().find("clear_0:"), std::string::npos);
  emitInitObjects("BANK0", "idataBANK0", "dataBANK0", 300);
  EXPECT_EQ(text(), headOf(300) + "\tlfsr\t0,__pdataBANK0\n\tlfsr\t1,300\n\tcopy_data0:\n\ttblrd\t*+\n"
                                  "\tmovff\ttablat, postinc0\n\tmovf\tpostdec1,w\n\tmovf\tfsr1l,w\n\tbnz\tcopy_data0\n"
                                  "\tmovf\tfsr1h,w\n\tbnz\tcopy_data0\n");
  emitInitObjects("BANK0", "idataBANK0", "dataBANK0", 200);
  std::string s = text();
  EXPECT_NE(s.find("\tbnz\tcopy_data1\n"), std::string::npos);
  EXPECT_EQ(s.find("fsr1h"), std::string::npos);
}

TEST_F(Nyx18Startup, StartAndEndOfInitialisation) {
  emitStartup();
  EXPECT_EQ(gOutText.substr(gOutText.find("global start_initialization")),
            "global start_initialization\nstart_initialization:\n\nglobal __initialization\n__initialization:\n");
  text();
  gCodeErrata = 0x40000;
  emitStartup();
  EXPECT_NE(text().find("; NVMREG Errata\nif nvmcon\n\tbsf (nvmcon & 0xff),7,c\n\tbcf (nvmcon & 0xff),6,c\nendif\n"),
            std::string::npos);
  // Table reads of a 32K part: two bytes of the table pointer, preset.
  gStartup.tblReadUsed = 1;
  const std::string end = "psect cinit,class=CODE,delta=1\nglobal end_of_initialization,__end_of__initialization\n"
                          ";End of C runtime variable initialization code\n\nend_of_initialization:\n"
                          "__end_of__initialization:\n";
  const std::string jump = "movlb 0\ngoto _main\t;jump to C main() function\n";
  emitEndOfInit();
  EXPECT_EQ(text(), end + "\tGLOBAL\t__Lmediumconst\n\tmovlw\tlow highword(__Lmediumconst)\n\tmovwf\ttblptru\n" + jump);
  gCg.minkvg = 1;
  emitEndOfInit();
  gCg.minkvg = 0;
  EXPECT_EQ(text(), end + jump);
}

TEST_F(Nyx18Startup, SpacesLargestFirstFarDataNotCopied) {
  VarSpace small{}, large{}, far{};
  PsectDesc sb{"bssBANK1", 2, nullptr, 35, nullptr, 0, nullptr}, lb{"bssBANK2", 2, nullptr, 35, nullptr, 0, nullptr};
  PsectDesc fd{"dataFARRAM", 2, nullptr, 36, nullptr, 0, nullptr}, fi{"idataFARRAM", 2, nullptr, 37, nullptr, 0, nullptr};
  small.v_name = "BANK1", small.v_bank = 1, small.v_size = 256, small.v_serial = 1, small.v_bss = &sb, small.v_word1 = 2;
  large.v_name = "BANK2", large.v_bank = 2, large.v_size = 512, large.v_serial = 2, large.v_bss = &lb, large.v_word1 = 1;
  far.v_name = "FARRAM", far.v_bank = -4, far.v_size = 1024, far.v_data = &fd, far.v_idata = &fi, far.v_word2 = 4;
  far.v_word1 = 4;
  Vector *v = vec_new();
  vec_add(v, &small);
  vec_add(v, &large);
  vec_add(v, &far);
  emitVornSectionList(v);
  std::string s = text();
  EXPECT_LT(s.find("BANK2"), s.find("BANK1")) << s;
  EXPECT_EQ(s.find("FARRAM"), std::string::npos);
  EXPECT_EQ(vec_elementAt(v, 0), &small);  // the spaces' own list keeps its order
  emitVornInitSections(v);
  EXPECT_EQ(text(), "");
  EXPECT_NE(gMsgs.find("(1408)"), std::string::npos);
  vec_destroy(v);
}

TEST_F(Nyx18Startup, MacroBlockInOrder) {
  emitAsmMacros();
  std::string s = text();
  const char *const parts[] = {
      "getbyte\tmacro\tval,pos\n\t(((val) >> (8 * pos)) and 0xff)\nendm\n",
      "byte0\tmacro\tval\n\t(getbyte(val,0))\nendm\n",
      "byte7\tmacro\tval\n\t(getbyte(val,7))\nendm\n",
      "getword\tmacro\tval,pos\n\t(((val) >> (8 * pos)) and 0xffff)\nendm\n",
      "word3\tmacro\tval\n\t(getword(val,6))\nendm\n",
      "gettword\tmacro\tval,pos\n\t(((val) >> (8 * pos)) and 0xffffff)\nendm\n",
      "tword2\tmacro\tval\n\t(gettword(val,6))\nendm\n",
      "getdword\tmacro\tval,pos\n\t(((val) >> (8 * pos)) and 0xffffffff)\nendm\n",
      "dword1\tmacro\tval\n\t(getdword(val,4))\nendm\n",
      "clrc   macro\n\tbcf\tstatus,0\nendm\nsetc   macro\n\tbsf\tstatus,0\nendm\n"
      "clrz   macro\n\tbcf\tstatus,2\nendm\nsetz   macro\n\tbsf\tstatus,2\nendm\n"
      "skipnz macro\n\tbtfsc\tstatus,2\nendm\nskipz  macro\n\tbtfss\tstatus,2\nendm\n"
      "skipnc macro\n\tbtfsc\tstatus,0\nendm\nskipc  macro\n\tbtfss\tstatus,0\nendm\n"
      "pushw macro\n\tmovwf postinc1\nendm\npushf macro arg1\n\tmovff arg1, postinc1\nendm\n"
      "popw macro\n\tmovf postdec1,f\n\tmovf indf1,w\nendm\npopf macro arg1\n\tmovf postdec1,f\n\tmovff indf1,arg1\nendm\n"
      "popfc macro arg1\n\tmovff plusw1,arg1\n\tdecfsz fsr1,f\nendm\n\tglobal\t__ramtop\n\tglobal\t__accesstop\n",
  };
  size_t at = 0;
  for (const char *p : parts) {
    size_t f = s.find(p, at);
    ASSERT_NE(f, std::string::npos) << p;
    at = f + strlen(p);
  }
  EXPECT_EQ(at, s.size());
  EXPECT_EQ(s.find("byte8"), std::string::npos);
  EXPECT_TRUE(gCg.runtime & 0x80);
}

// The scratch names of a program end: between "btemp:" and the last line.
std::string scratchNames(const std::string &s) {
  std::string names;
  size_t at = 0;
  while ((at = s.find("\tglobal\t", at)) != std::string::npos) {
    at += 8;
    std::string n = s.substr(at, s.find('\n', at) - at);
    if (n.find("temp") != std::string::npos && n != "btemp") names += n + " ";
  }
  return names;
}

TEST_F(Nyx18Startup, ProgramEndScratchAreaAndLastLine) {
  gCode.btempSize = 12;
  emitProgramEnd();
  std::string s = text();
  EXPECT_EQ(scratchNames(s), "wtemp0 wtemp1 wtemp2 wtemp3 wtemp4 wtemp5 wtemp8 ttemp0 ttemp1 ttemp2 ttemp3 "
                             "ttemp5 ttemp6 ttemp7 ltemp0 ltemp1 ltemp2 lltemp0 ");
  EXPECT_NE(s.find("       psect   temp,common,ovrld,class=COMRAM,space=1\n\tglobal\tbtemp\nbtemp:\n\tds\t12\n"),
            std::string::npos);
  EXPECT_NE(s.find("\tglobal\tttemp7\n\tttemp7 set btemp+8\n"), std::string::npos);
  EXPECT_NE(s.find("\tglobal\tlltemp0\n\tlltemp0 set btemp+0\n"), std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 5), "\tend\n");
  EXPECT_NE(s.find("\tGLOBAL\t__activetblptr\n__activetblptr\tEQU\t0\n"), std::string::npos);
  EXPECT_NE(s.find("\tpsect\tintsave_regs,class=BIGRAM,space=1,noexec\n"), std::string::npos);
  // No function entry recorded a bank: the parameters are in COMRAM.
  EXPECT_NE(s.find("\tPSECT\trparam,class=COMRAM,space=1,noexec\n\tGLOBAL\t__Lrparam\n\tFNCONF\trparam,??,?\n"
                   "\tGLOBAL\t___rparam_used\n\t___rparam_used EQU 1\n\tGLOBAL\t___param_bank\n\t___param_bank EQU 0\n"),
            std::string::npos);
  // Small constants: the constant psect closes with a dummy byte, and the
  // table pointer needs one byte.
  gCode.btempSize = 1;
  gEnd.paramBank = 2;
  gAlloc.constBytes = 3;
  gPsect.constLowAddr = 0xF00;
  emitProgramEnd();
  gAlloc.constBytes = 0;
  s = text();
  EXPECT_EQ(s.find("psect\tsmallconst,class=SMALLCONST,space=0,reloc=2,noexec\nglobal __psmallconst\n__psmallconst:\n"
                   "\tdb\t0\n\tdb 0\t; dummy byte at the end\n\tglobal\t__smallconst\n\tglobal\t__mediumconst\n"
                   "\tGLOBAL\t__activetblptr\n__activetblptr\tEQU\t1\n"),
            0u) << s;
  EXPECT_EQ(scratchNames(s), "wtemp8 ttemp5 ttemp6 ttemp7 ");
  EXPECT_NE(s.find("\tPSECT\tparam2,class=BANK2,space=1,noexec\n\tGLOBAL\t__Lparam2\n\tFNCONF\tparam2,??,?\n"
                   "\tGLOBAL\t___rparam_used\n\t___rparam_used EQU 0\n\tGLOBAL\t___param_bank\n\t___param_bank EQU 2\n"
                   "GLOBAL\t__Lparam, __Hparam\nGLOBAL\t__Lparam2, __Hparam2\n__Lparam\tEQU\t__Lparam2\n"
                   "__Hparam\tEQU\t__Hparam2\n"),
            std::string::npos);
}

// A compiled-model program with interrupts and no scratch area of its own
// still gets a 1-byte area: the compiler interrupt flags live in it.
TEST_F(Nyx18Startup, InterruptFlagsAloneMakeAOneByteScratchArea) {
  data_stack_model = STACK_COMPILED;
  gCode.btempSize = 0;
  gInt.levelMask = 4;
  emitProgramEnd();
  gInt.levelMask = 0;
  std::string s = text();
  EXPECT_NE(s.find("       psect   temp,common,ovrld,class=COMRAM,space=1\n\tglobal\tbtemp\nbtemp:\n\tds\t1\n"
                   "\tglobal\tint$flags\n\tint$flags\tset btemp\n"),
            std::string::npos)
      << s;
  EXPECT_EQ(scratchNames(s), "wtemp8 ttemp5 ttemp6 ttemp7 ");
  // Without interrupts there is no area at all.
  emitProgramEnd();
  s = text();
  EXPECT_EQ(s.find("btemp"), std::string::npos);
}

TEST_F(Nyx18Startup, TargetKeys) {
  Vector *w = vec_new();
  for (const char *k : {"cp=3", "foo", "errata=0x4001", "romsize=0x20000", "FROSTLINE=12", "sec=_x", "ptr"})
    vec_add(w, (void *)k);
  parseTargetOptions(w);
  vec_destroy(w);
  // The unknown key and the section key without a section report 680; the
  // others apply.
  EXPECT_EQ(count(gMsgs, "(680)"), 2u);
  EXPECT_EQ(gMach.cpSize, 3u);
  EXPECT_EQ(gCodeErrata, 0x4001u);
  EXPECT_EQ(chip.c_chip.romtop, 0x1FFFFu);
  EXPECT_EQ(gMach.emulatorValue, 12u);
  EXPECT_TRUE(gMach.plainPtr);
  // Table reads above 64K of ROM need the whole table pointer.
  gStartup.tblReadUsed = 1;
  emitProgramEnd();
  std::string s = text();
  EXPECT_NE(s.find("__activetblptr\tEQU\t3\n"), std::string::npos);
  EXPECT_NE(s.find("GLOBAL\t___IT\n___IT\tEQU\t12\n"), std::string::npos);
  EXPECT_EQ(romPointerSize(nullptr), 3u);
}

// Without table reads the width follows the constant model alone, and a
// code space that has no constant psect yet is given the model's psect, so
// the objects land where the preset table pointer reaches.
TEST_F(Nyx18Startup, TablePointerWidthFollowsTheConstantModel) {
  struct Case {
    uint32_t constBytes, lowAddr;
    int absConst;
    uint32_t width, kind;  // kind 0: the code space keeps no psect
  } cases[] = {
      {0, 0xF00, 0, 0, 0},       // no constant data: nothing decided
      {3, 0xF00, 0, 1, 16},      // smallconst
      {300, 0xF00, 0, 2, 17},    // mediumconst
      {3, 0x10000, 0, 3, 18},    // constant classes above 64K: const
      {3, 0xF00, 1, 2, 16},      // absolute constants on a 32K part
  };
  for (const Case &c : cases) {
    psect_reset();
    startup_reset();
    VarSpace code{};
    gSpace.code = &code;
    gAlloc.constBytes = c.constBytes;
    gPsect.constLowAddr = c.lowAddr;
    gStartup.absConstSeen = c.absConst;
    gStartup.absConstTop = 0x7000;
    EXPECT_EQ(activeTblptrWidth(), c.width) << c.constBytes << " bytes at " << c.lowAddr;
    EXPECT_EQ(psectKind(code.v_idata), c.kind) << c.constBytes << " bytes at " << c.lowAddr;
    gSpace.code = nullptr;
    gAlloc.constBytes = 0;
  }
}

TEST_F(Nyx18Startup, SetjmpAndErrataLinesOfTheSummary) {
  Symbol ext{}, local{};
  ext.s_basename = local.s_basename = "_setjmp";
  ext.s_flags = SF_DECLONLY;
  noteSetjmp(&ext);
  EXPECT_TRUE(gMach.setjmpReferenced && gMach.setjmpAllExtern);
  noteSetjmp(&local);
  noteSetjmp(&ext);
  EXPECT_FALSE(gMach.setjmpAllExtern);
}

TEST_F(Nyx18Startup, OnlySetjmpAndLongjmpAreNoted) {
  static const struct {
    const char *name;
    bool noted;
  } cases[] = {
      {"_setjmp", true}, {"_longjmp", true}, {"setjmp", false},  {"_setjm", false}, {"_setjmpx", false},
      {"_longjm", false}, {"_s", false},     {"_l", false},      {"_", false},      {"", false},
      {"__setjmp", false}, {"_xetjmp", false},
  };
  for (const auto &c : cases) {
    gMach.setjmpReferenced = 0;
    Symbol s{};
    s.s_basename = c.name;
    noteSetjmp(&s);
    EXPECT_EQ(gMach.setjmpReferenced != 0, c.noted) << c.name;
  }
  Symbol unnamed{};
  gMach.setjmpReferenced = 0;
  noteSetjmp(&unnamed);
  EXPECT_EQ(gMach.setjmpReferenced, 0);
}

}  // namespace

namespace {

// The register reservations: the software stack pointer under the
// reentrant model; under the compiled one the scratch bytes past btemp+7
// leave the byte temporaries, and the allocatable set keeps fsr1.
TEST_F(Nyx18Startup, RegisterReservationsByStackModel) {
  setupTarget();
  Bitset *fsr1l = regSet(4), *btemp8 = regSet(21);
  gCg.stackModel = STACK_COMPILED;
  mach_initRegs();
  EXPECT_TRUE(regSet_intersects(gStmt.allRegs, fsr1l));
  Bitset *free = bitset_clone(gStmt.allRegs);
  bitset_difference(&free, btemp8);
  EXPECT_EQ(regClassPick(free, 91), regClassPick(gStmt.allRegs, 91));
  // Taking the byte registers away one by one, no pick is past btemp+7.
  Bitset *left = bitset_clone(gStmt.allRegs);
  for (int k = 0; k < 8; k++) {
    uint32_t r = regClassPick(left, 91);
    ASSERT_TRUE(r >= 13 && r < 21) << r;
    bitset_difference(&left, regSet(r));
  }
  uint32_t last = regClassPick(left, 91);
  EXPECT_TRUE(last == 0 || last > 100) << last;
  bitset_destroy(left);
  bitset_destroy(free);
  gCg.stackModel = STACK_REENTRANT;
  mach_initRegs();
  EXPECT_FALSE(regSet_intersects(gStmt.allRegs, fsr1l));
  EXPECT_FALSE(regSet_intersects(regsAll, fsr1l));
  gCg.stackModel = 0;
}

}  // namespace

namespace {

// Runtime routine prefixes by arithmetic class, and which long long option
// values turn 64-bit long long on in the summary pre-pass and after it.
TEST_F(Nyx18Startup, ArithmeticPrefixesAndLongLong) {
  gTypes.longlong = &gCg.longlong;
  types_init();
  struct {
    Type *type;
    const char *prefix;
  } rows[] = {{gTypes.tInt, "a"}, {gTypes.tUlong, "l"}, {gTypes.tF, "f"}, {gTypes.tD, "f"}, {gTypes.tVoid, ""}};
  for (auto &r : rows) {
    Node n{};
    n.t_type = r.type;
    EXPECT_STREQ(arithHelperName(&n), r.prefix);
  }
  struct {
    uint8_t summary;
    uint32_t value;
    int on;
  } ll[] = {{1, 1, 1}, {1, 2, 0}, {0, 1, 0}, {0, 3, 1}};
  for (auto &c : ll) {
    gCg.summary = c.summary;
    gCg.longlong = c.value;
    EXPECT_EQ(longlong_enabled(), c.on) << int(c.summary) << " " << c.value;
  }
  gCg.summary = 0;
  gCg.longlong = 0;
}

}  // namespace
