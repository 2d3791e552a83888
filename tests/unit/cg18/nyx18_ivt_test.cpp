// NYX18 interrupts: priority classification, one function per level on a
// device without a table, binding to vector tables and their output, the
// base set-up and the compiler interrupt flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "alert.h"
#include "cg18test.h"
#include "cgtest.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "interrupts.h"
#include "intspec.h"
#include "lex.h"
#include "main.h"
#include "numset.h"
#include "outfile.h"
#include "sym.h"
#include "target.h"
#include "types.h"

namespace {

using cgtest::gLines;

enum : uint64_t { Q_INTERRUPT = 0x10, Q_LOW = 0x2000, Q_HIGH = 0x4000 };

// The fixture device: NYX18ZQ03 with sources 0, 1 and 2 and its table at 0x8.
const char *const kIvtDevice = ORVIK_SOURCE_DIR "/tests/fixtures/cg18/ivt18.ini";

class Nyx18Ivt : public cg18test::CodeTest {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    cg18test::freshEntryModules();
    openOutput();
    gLines.clear();
    alert_setOutputHook(cgtest::captureLine);
    alert_setWarnLevel(-1);
  }
  void TearDown() override {
    closeOutput();
  }
  void useDevice(const char *path, const char *name) {
    gCg.chip = chip_find(path, name);
    ASSERT_NE(gCg.chip, nullptr) << name;
    setupTarget();
  }
  void useFixture() { useDevice(kIvtDevice, "NYX18ZQ3T"); }
  void useTableless() { useDevice(ORVIK_SOURCE_DIR "/data/dat/nyxc-18.ini", "NYX18ZQT1"); }
  // An interrupt function as declaration completion leaves it: classified
  // and registered at its level.
  Symbol *isr(const char *name, uint64_t quals, std::initializer_list<uint32_t> irqs = {}, bool dflt = false) {
    Symbol *f = symLookup(name);
    f->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), Q_INTERRUPT | quals);
    f->s_storage = GLOBVAR;
    if (irqs.size() != 0 || dflt) {
      IntSpec *spec = isp_new();
      for (uint32_t q : irqs) numset_add(spec->isp_irqs, q);
      spec->isp_default = dflt;
      f->s_intspec = spec;
    }
    int_classifyISR(f);
    int_readerReset();
    int_addFunc(f);
    return f;
  }
};

// Handlers for sources 0 and 2: entry 1 jumps to the undefined-interrupt
// code, which ends the table.
TEST_F(Nyx18Ivt, UnassignedSourceGoesToTheUndefinedHandler) {
  useFixture();
  int_setUndefHandling("reset");
  isr("_a", 0, {0});
  isr("_b", 0, {2});
  ivt_assignHandlers();
  EXPECT_EQ(gIntUsage, 0x20u);
  ivt_emitTables();
  std::string t = text();
  EXPECT_EQ(t.substr(0, t.find("psect")), ";\n; Interrupt Vector Table @ 0x8\n;\n");
  size_t at = t.find("global\tivt0x8_undefint\n");
  ASSERT_NE(at, std::string::npos) << t;
  EXPECT_EQ(t.substr(at),
            "global\tivt0x8_undefint\n"
            "global\tivt0x8_base\nivt0x8_base:\n"
            "; Vector 0 : SWINT\n\tdw _a >> 2\n"
            "; Vector 1 : HLVD\n\tdw ivt0x8_undefint >> 2\n"
            "; Vector 2 : INT0\n\tdw _b >> 2\n"
            "ivt0x8_undefint:\n\treset\n");
  EXPECT_EQ(cgtest::numbers(), "2020");
  EXPECT_NE(gLines.find("IRQ 1 (HLVD) in vector table @ 0x8 is unassigned, will be programmed with the address of a "
                        "RESET instruction"),
            std::string::npos)
      << gLines;
}

// Ignored undefined interrupts reserve the entry and write no handler.
TEST_F(Nyx18Ivt, IgnoredSourcesReserveTheirEntry) {
  useFixture();
  int_setUndefHandling("ignore");
  isr("_a", 0, {0});
  isr("_b", 0, {2});
  ivt_assignHandlers();
  ivt_emitTables();
  std::string t = text();
  EXPECT_NE(t.find("; Vector 1 : HLVD\n\tds 2\n; Vector 2 : INT0\n\tdw _b >> 2\n"), std::string::npos) << t;
  EXPECT_EQ(t.find("_undefint"), std::string::npos) << t;
  EXPECT_EQ(t.substr(t.size() - 12), "\tdw _b >> 2\n");
  EXPECT_EQ(cgtest::numbers(), "");
}

// The default handler takes every entry without its own; a second default,
// a taken source and a function with no source are errors.
TEST_F(Nyx18Ivt, BindingConflicts) {
  useFixture();
  int_setUndefHandling("reset");
  isr("_d", 0, {}, true);
  isr("_a", 0, {1});
  isr("_a2", 0, {1});
  isr("_d2", 0, {}, true);
  Symbol *none = isr("_none", 0);
  ASSERT_NE(none->s_intspec, nullptr);  // classification gave it the device's base
  ivt_assignHandlers();
  EXPECT_EQ(cgtest::numbers(), "2015 2014 2016") << gLines;
  EXPECT_NE(gLines.find("already has an ISR (_a) to service IRQ 1 (HLVD)"), std::string::npos) << gLines;
  ivt_emitTables();
  std::string t = text();
  EXPECT_NE(t.find("\tdw _d >> 2\n; Vector 1 : HLVD\n\tdw _a >> 2\n; Vector 2 : INT0\n\tdw _d >> 2\n"),
            std::string::npos)
      << t;
}

// Start-up points IVTBASE at the table; the registers lie in access RAM.
TEST_F(Nyx18Ivt, BaseSetupSelectsTheTable) {
  useFixture();
  int_setUndefHandling("reset");
  isr("_a", 0, {0});
  ivt_assignHandlers();
  int_setIvtInit("none");
  ivt_emitBaseInit();
  EXPECT_EQ(text(), "");
  int_setIvtInit("default");
  ivt_emitBaseInit();
  std::string t = text();
  EXPECT_EQ(t.substr(0, t.find("psect")), ";\n; Setup IVTBASE\n;\n");
  size_t at = t.find("global  IVTBASEL");
  ASSERT_NE(at, std::string::npos) << t;
  EXPECT_EQ(t.substr(at),
            "global  IVTBASEL, IVTBASEH, IVTBASEU\n"
            "IVTBASEL equ 0xF7B\nIVTBASEH equ 0xF7C\nIVTBASEU equ 0xF7D\n"
            "\tmovlw\t(ivt0x8_base >> 0) & 0xff\n\tmovwf\t(IVTBASEL & 0xff),c\n"
            "\tmovlw\t(ivt0x8_base >> 8) & 0xff\n\tmovwf\t(IVTBASEH & 0xff),c\n"
            "\tmovlw\t(ivt0x8_base >> 16) & 0xff\n\tmovwf\t(IVTBASEU & 0xff),c\n");
  EXPECT_EQ(cgtest::numbers(), "");
  int_setIvtInit("100");
  ivt_emitBaseInit();
  EXPECT_EQ(cgtest::numbers(), "2024");
  EXPECT_NE(gLines.find("(@ 0x100) that has not been defined"), std::string::npos) << gLines;
}

// Without a table each level holds one interrupt function.
TEST_F(Nyx18Ivt, TwoFunctionsAtOneLevelWithoutATable) {
  useTableless();
  isr("_one", 0);
  isr("_two", 0);
  EXPECT_EQ(cgtest::numbers(), "1506") << gLines;
  EXPECT_NE(gLines.find("multiple interrupt functions (_one and _two) defined at interrupt level 2"),
            std::string::npos)
      << gLines;
  EXPECT_EQ(gIntUsage, 0x5u);
  isr("_low", Q_LOW);
  EXPECT_EQ(cgtest::numbers(), "1506");
  EXPECT_EQ(gIntUsage, 0x7u);
}

TEST_F(Nyx18Ivt, PriorityQualifierConflicts) {
  useTableless();
  struct {
    uint64_t quals;
    bool isr;
    const char *numbers;
  } rows[] = {
      {Q_LOW | Q_HIGH, true, "1206 1324 1324"},
      {Q_LOW, true, ""},
      {Q_HIGH, true, ""},
      {Q_LOW, false, "1324"},
      {Q_HIGH, false, "1324"},
  };
  for (auto &r : rows) {
    gLines.clear();
    Symbol *f = symLookup("_f");
    f->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), (r.isr ? (uint64_t)Q_INTERRUPT : 0) | r.quals);
    f->s_intspec = nullptr;
    int_classifyISR(f);
    EXPECT_EQ(cgtest::numbers(), r.numbers) << r.quals << " " << r.isr << "\n" << gLines;
    if (r.isr && *r.numbers == '\0') {
      IntSpec *spec = (IntSpec *)f->s_intspec;
      ASSERT_NE(spec, nullptr);
      EXPECT_EQ(spec->isp_lowPriority != 0, (r.quals & Q_LOW) != 0);
      EXPECT_TRUE(numset_contains(spec->isp_bases, 8));
    }
  }
  // The conflicting function keeps high_priority only.
  Symbol *f = symLookup("_g");
  f->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), Q_INTERRUPT | Q_LOW | Q_HIGH);
  int_classifyISR(f);
  EXPECT_EQ(typeQuals(f->s_type) & (Q_LOW | Q_HIGH), Q_HIGH);
}

// On a device without interrupts an interrupt function is compiled as an
// ordinary one: its priority is reported as ignored, then 1505.
TEST_F(Nyx18Ivt, DeviceWithoutInterrupts) {
  ChipArch arch{1, "NYX12"};
  ChipInfo chip{};
  chip.c_arch = &arch;
  gCg.chip = &chip;
  Symbol *f = symLookup("_f");
  f->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), Q_INTERRUPT | Q_LOW);
  int_classifyISR(f);
  EXPECT_EQ(cgtest::numbers(), "1324 1505") << gLines;
  EXPECT_NE(gLines.find("interrupts not supported by this device"), std::string::npos) << gLines;
  EXPECT_EQ(typeQuals(f->s_type) & (Q_INTERRUPT | Q_LOW | Q_HIGH), 0u);
  EXPECT_FALSE(int_isISR(f));
}

// The flag of a level is the level's bit of int$flags, or the device's
// INTSTAT bit when INTSTAT lies in access RAM.
TEST_F(Nyx18Ivt, CompilerInterruptFlags) {
  useTableless();
  int_emitFlagOp(4, 1);
  int_emitFlagOp(2, 0);
  EXPECT_EQ(text(),
            "\tbsf int$flags,1,c ;set compiler interrupt flag (level 2)\n"
            "\tbcf int$flags,0,c ;clear compiler interrupt flag (level 1)\n");
  EXPECT_EQ(std::string(mach_intStatOperand(0, 1)), "btfss int$flags,1,c");
  gInt.levelMask = 4;
  EXPECT_TRUE(int_flagsNeeded());
  ivt_reset();
  useFixture();
  EXPECT_FALSE(int_flagsNeeded());
  int_emitFlagOp(4, 1);
  int_emitFlagOp(2, 1);
  EXPECT_EQ(text(),
            "global INTSTAT_ADDR\nINTSTAT_ADDR equ (0xf7a & 0xff)\n"
            "\tbsf INTSTAT_ADDR,1,c ;set compiler interrupt flag (level 2)\n"
            "\tbsf INTSTAT_ADDR,0,c ;set compiler interrupt flag (level 1)\n");
}

// A table the configuration leaves disabled keeps the two fixed vectors:
// sources are dropped (2017), each priority takes one function (2018), and
// an empty vector gets the undefined-interrupt instruction (2019).
TEST_F(Nyx18Ivt, DisabledTableKeepsTwoFixedVectors) {
  useFixture();
  gIvt.enabled = 0;  // as a configuration setting turning the table off answers
  int_setUndefHandling("reset");
  Symbol *h = isr("_h", Q_HIGH, {0});
  isr("_h2", Q_HIGH);
  ivt_assignHandlers();
  EXPECT_EQ(cgtest::numbers(), "2017 2018") << gLines;
  EXPECT_TRUE(numset_isEmpty(((IntSpec *)h->s_intspec)->isp_irqs));
  EXPECT_EQ(gIntUsage, 0u);
  gLines.clear();
  ivt_emitTables();
  std::string t = text();
  size_t at = t.find("global\tivt0x8_base\n");
  ASSERT_NE(at, std::string::npos) << t;
  EXPECT_EQ(t.substr(at),
            "global\tivt0x8_base\nivt0x8_base:\n"
            "; high-priority vector\n\tglobal\t_h\n\tgoto\t_h\n"
            "org 0x10\n"
            "; low-priority vector\n\treset\n");
  EXPECT_EQ(cgtest::numbers(), "2019");
  EXPECT_NE(gLines.find("low-priority interrupt vector in table @ 0x8 is unassigned, will be programmed with a "
                        "RESET instruction"),
            std::string::npos)
      << gLines;
}

// The fast return is the coverage build's, for the high-priority function
// that has its vector jump to a body.
TEST_F(Nyx18Ivt, FastReturnUnderCoverageOnly) {
  useTableless();
  Symbol *h = symLookup("_h"), *l = symLookup("_l");
  struct {
    uint8_t coverage;
    Symbol *low;
    uint64_t errata;
    bool want;
  } rows[] = {{1, l, 0, true}, {1, nullptr, 2, true}, {1, nullptr, 0, false}, {0, l, 2, false}};
  for (auto &r : rows) {
    gCg.coverage = r.coverage;
    gHighIsr = h;
    gLowIsr = r.low;
    gCodeErrata = r.errata;
    EXPECT_EQ(isr_useFastReturn(h) != 0, r.want) << (int)r.coverage << " " << r.errata;
    EXPECT_FALSE(isr_useFastReturn(l));
  }
  gCg.coverage = 0;
  gCodeErrata = 0;
}

// The instruction of an undefined interrupt, by the --undefints handling;
// it is chosen once.
TEST_F(Nyx18Ivt, UndefinedInterruptInstruction) {
  useFixture();
  struct {
    const char *handling, *insn;
  } rows[] = {{"reset", "reset"}, {"swbp", "trap"}, {"selfjmp", "goto $"}, {"ignore", ""}};
  for (auto &r : rows) {
    ivt_reset();
    int_setUndefHandling(r.handling);
    EXPECT_STREQ(undefIntInstruction(), r.insn) << r.handling;
  }
  int_setUndefHandling("reset");
  EXPECT_STREQ(undefIntInstruction(), "");
}

}  // namespace
