// NYX18 function entry and exit: software-stack adjustment, the call-stack
// budget, the return of interrupt functions and the errata padding, over a
// recording output and the devices of the NYX18 database.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alert.h"
#include "bitset.h"
#include "cg18test.h"
#include "cgtest.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "interrupts.h"
#include "intspec.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "ptrset.h"
#include "reg.h"
#include "stackmodel.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"

namespace {

using cg18test::gMsgs;

ChipInfo *device(const char *name) {
  return chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc-18.ini", name);
}

class Nyx18Entry : public cg18test::CodeTest {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    cg18test::freshEntryModules();
    end_reset();
    gCg.chip = device("NYX18ZQT1");
    ASSERT_NE(gCg.chip, nullptr);
    setupTarget();
    openOutput();
    cg18test::captureMessages();
    alert_setWarnLevel(-9);
  }
  void TearDown() override {
    closeOutput();
    gCodeErrata = 0;
    gLex.curFunc = nullptr;
  }
  Symbol *function(const char *name, uint64_t quals = 0) {
    Symbol *f = symLookup(name);
    f->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), quals);
    f->s_storage = GLOBVAR;
    f->s_regsused = bitset_new();
    gLex.curFunc = f;
    symAutoBlock(f);
    // The function's code psect is printed before its entry, as function
    // output does.
    emitObjectPsect(f, target_codePsect(), 0);
    code_ensurePsect(0);
    text();
    return f;
  }
  static int count(const std::string &s, const std::string &what) {
    int n = 0;
    for (size_t i = 0; (i = s.find(what, i)) != std::string::npos; i += what.size()) n++;
    return n;
  }
};

TEST_F(Nyx18Entry, StackAdjustByLinesOrByPair) {
  struct {
    int32_t n;
    const char *want;
  } rows[] = {
      {0, ""},
      {4, "movf postinc1,f\nmovf postinc1,f\nmovf postinc1,f\nmovf postinc1,f\n"},
      {-4, "movf postdec1,f\nmovf postdec1,f\nmovf postdec1,f\nmovf postdec1,f\n"},
      {5, "movlw low(5)\naddwf fsr1l,f\nmovlw high(5)\naddwfc fsr1h,f\n"},
      {-5, "movlw low(-5)\naddwf fsr1l,f\nmovlw high(-5)\naddwfc fsr1h,f\n"},
      {127, "movlw low(127)\naddwf fsr1l,f\nmovlw high(127)\naddwfc fsr1h,f\n"},
      {-128, "movlw low(-128)\naddwf fsr1l,f\nmovlw high(-128)\naddwfc fsr1h,f\n"},
  };
  function("_f");
  for (auto &r : rows) {
    emitStackAdjust(r.n);
    EXPECT_EQ(text(), r.want) << r.n;
  }
  EXPECT_EQ(gMsgs, "");
}

// A frame beyond a signed byte ends the run: 1465 is fatal.
TEST_F(Nyx18Entry, FrameBeyondASignedByteIsFatal) {
  function("_big");
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        emitStackAdjust(200);
      },
      ::testing::ExitedWithCode(1), "1465.*_big.*200 bytes.*127 bytes");
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        emitStackAdjust(-129);
      },
      ::testing::ExitedWithCode(1), "1465.*129 bytes.*128 bytes");
}

// The budget is the device's 31 levels less the function's hardware base:
// the levels the interrupt roots reserve plus those its calls use.  The
// levels below (the same calls again) are not counted a second time.
TEST_F(Nyx18Entry, CallStackBudget) {
  ASSERT_EQ(gCg.chip->c_chip.stackdepth, 31u);
  struct {
    uint32_t base, calls;
    uint64_t track;
    const char *want;
  } rows[] = {
      {30, 30, 0, "\tcallstack 1\n"},
      {31, 31, 0, "\tcallstack 0\n"},
      {31, 30, 0, "\tcallstack 0\n"},
      {16, 16, 0, "\tcallstack 15\n"},
      {32, 32, 0, ";; hardware stack exceeded\n\tcallstack 0\n"},
      {31, 31, 0x10000000, ";; using string table level\n\tcallstack 1\n"},
  };
  for (auto &r : rows) {
    Symbol *f = function("_f");
    f->s_hwbase = r.base;
    f->s_hwcalled = r.calls;
    f->s_track = r.track;
    emitFunctionEntry(f);
    std::string t = text();
    EXPECT_NE(t.find(std::string(";incstack = 0\n") + r.want), std::string::npos) << r.calls << "\n" << t;
    emitFunctionExit(f);
    t = text();
    EXPECT_EQ(t.substr(t.size() - 13), "\tcallstack 0\n") << t;
  }
  EXPECT_EQ(gMsgs, "");
}

// The root's estimated depth beyond the device's reports 1393 once; a
// chain of 16 levels on the 31-level stack does not.
TEST_F(Nyx18Entry, RootBeyondTheDeviceWarns) {
  Symbol *m = function("_main");
  m->s_flags |= 0x40000;
  m->s_hwbase = m->s_hwcalled = 16;
  emitFunctionEntry(m);
  EXPECT_EQ(count(gMsgs, "(1393)"), 0) << gMsgs;
  m->s_hwbase = m->s_hwcalled = 33;
  emitFunctionEntry(m);
  emitFunctionEntry(m);
  EXPECT_EQ(count(gMsgs, "(1393)"), 1) << gMsgs;
  EXPECT_NE(gMsgs.find("estimated stack depth: 33"), std::string::npos) << gMsgs;
  text();
  emitFunctionExit(m);
  EXPECT_EQ(text(), "\tglobal\tstart\n\tgoto\tstart\n\tcallstack 0\n");
}

// Without a vector table a low_priority function has no fast return: it
// restores wreg, bsr and status itself, last saved first, and clears its
// level's flag before "retfie".
TEST_F(Nyx18Entry, LowPriorityInterruptWithoutTableRestoresItself) {
  ASSERT_FALSE(chip_supportsIVT(gCg.chip));
  Symbol *isr = function("_lo", 0x10 | 0x2000);
  gLowIsr = isr;
  gInt.levelMask = 6;
  regSetAddReg(&isr->s_regsused, 1);   // wreg
  regSetAddReg(&isr->s_regsused, 56);  // status
  emitFunctionEntry(isr);
  std::string t = text();
  EXPECT_NE(t.find("\tbsf int$flags,0,c ;set compiler interrupt flag (level 1)\n"), std::string::npos) << t;
  // The save walks the same rows forwards, so the restore reads back each
  // register from where it was put.
  EXPECT_NE(t.find("\tmovff\tstatus+0,??_lo+0\n\tmovff\twreg+0,??_lo+1\n\tmovff\tbsr+0,??_lo+2\n"), std::string::npos)
      << t;
  EXPECT_EQ(isr->s_savesize, 3u);
  emitFunctionExit(isr);
  EXPECT_EQ(text(),
            "\tmovff\t??_lo+2,bsr+0\n"
            "\tmovff\t??_lo+1,wreg+0\n"
            "\tmovff\t??_lo+0,status+0\n"
            "\tbcf int$flags,0,c ;clear compiler interrupt flag (level 1)\n"
            "\tretfie\n"
            "\tcallstack 0\n");
  EXPECT_EQ(gSaveCount, 3u);
}

// A high-priority function returns from the shadow registers: wreg, bsr and
// status are left to the hardware.
TEST_F(Nyx18Entry, HighPriorityInterruptReturnsFast) {
  Symbol *isr = function("_hi", 0x10 | 0x4000);
  gHighIsr = isr;
  regSetAddReg(&isr->s_regsused, 1);
  regSetAddReg(&isr->s_regsused, 2);  // fsr0l
  emitFunctionEntry(isr);
  text();
  gSaveOffset = 4;
  emitFunctionExit(isr);
  EXPECT_EQ(text(), "\tmovff\t??_hi+3,fsr0l+0\n\tretfie f\n\tcallstack 0\n");
}

// With either errata bit of 0x4001 every return is followed by the NOP
// word; the root's jump to start is not a return.
TEST_F(Nyx18Entry, ErrataNopAfterEveryReturn) {
  const char *nop = "\tdw\t0FFFFh; errata NOP\n";
  for (uint64_t errata : {0x1ull, 0x4000ull, 0x4001ull, 0x2ull}) {
    gCodeErrata = errata;
    bool padded = (errata & 0x4001) != 0;
    Symbol *f = function("_f");
    emitFunctionEntry(f);
    text();
    emitFunctionExit(f);
    EXPECT_EQ(text(), std::string("\treturn\t;funcret\n") + (padded ? nop : "") + "\tcallstack 0\n") << errata;
    Symbol *isr = function("_lo", 0x10 | 0x2000);
    gLowIsr = isr;
    emitFunctionEntry(isr);
    text();
    gSaveOffset = 1;
    emitFunctionExit(isr);
    std::string t = text();
    EXPECT_NE(t.find(std::string("\tretfie\n") + (padded ? nop : "") + "\tcallstack 0\n"), std::string::npos)
        << errata << "\n" << t;
    Symbol *m = function("_main");
    m->s_flags |= 0x40000;
    emitFunctionEntry(m);
    text();
    emitFunctionExit(m);
    EXPECT_EQ(count(text(), "errata NOP"), 0);
  }
}

// A reentrant function moves FSR1 over its frame at entry and back at exit.
TEST_F(Nyx18Entry, ReentrantFrame) {
  Symbol *f = function("_r");
  f->s_track |= ST_REENTRANT;
  f->s_autosize = 3;
  f->s_tempsize = 3;
  f->s_argsize = 2;
  emitFunctionEntry(f);
  std::string t = text();
  EXPECT_NE(t.find("movlw low(6)\naddwf fsr1l,f\nmovlw high(6)\naddwfc fsr1h,f\n;incstack = 0\n"),
            std::string::npos)
      << t;
  EXPECT_EQ(gEnd.paramBank, -1);
  emitFunctionExit(f);
  t = text();
  EXPECT_NE(t.find("movlw low(-8)\naddwf fsr1l,f\nmovlw high(-8)\naddwfc fsr1h,f\n\treturn\t;funcret\n"),
            std::string::npos)
      << t;
}

// The profiling probe holds interrupts off below the high-priority level,
// keeping INTCON in PRODH (low priority) or PRODL (main line).
TEST_F(Nyx18Entry, ProfilingProbeByLevel) {
  gCg.runtime |= target.runtimeFlp;
  struct {
    uint32_t level;
    const char *want;
  } rows[] = {
      {1, "asmopt push\nasmopt off\nmovff\tintcon, prodl\nbcf\tintcon & 0xff, 7, c\nbcf\tintcon & 0xff, 6, c\n"
          "global ___flp_send_entry\ncall ___flp_send_entry\nmovff\tprodl, intcon\nasmopt pop\n"},
      {2, "asmopt push\nasmopt off\nmovff\tintcon, prodh\nbcf\tintcon & 0xff, 7, c\n"
          "global ___flp_send_entry\ncall ___flp_send_entry\nmovff\tprodh, intcon\nasmopt pop\n"},
      {4, "asmopt push\nasmopt off\nglobal ___flp_send_entry\ncall ___flp_send_entry\nasmopt pop\n"},
  };
  Symbol *f = function("_f");
  for (auto &r : rows) {
    gInt.intlevel = r.level;
    emitFlpProbe(f, 1);
    EXPECT_EQ(text(), r.want) << r.level;
  }
  // No room on the hardware stack: 1461 once, and no probe.
  f->s_hwprofile = 31;
  emitFlpProbe(f, 1);
  emitFlpProbe(f, 1);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(count(gMsgs, "(1461)"), 1) << gMsgs;
  gCg.runtime = 0;
  gInt.intlevel = 0;
}

// The high-priority function of a device without a table, beside a
// low-priority one, jumps from its fixed vector to its body "int_func";
// the shadow-register refresh calls instead and pops the dummy address.
TEST_F(Nyx18Entry, HighPriorityVectorJumpsToItsBody) {
  struct {
    uint64_t errata;
    uint32_t model;
    const char *want;
  } rows[] = {
      {0, STACK_COMPILED,
       "\tglobal\tint_func\n\tgoto\tint_func\n"
       "psect\tintcode_body,class=CODE,space=0,reloc=2\nglobal __pintcode_body\n__pintcode_body:\n"
       "int_func:\n"},
      {2, STACK_COMPILED,
       "\tglobal\tint_func\n\tcall\tint_func,f\t;refresh shadow registers\n"
       "psect\tintcode_body,class=CODE,space=0,reloc=2\nglobal __pintcode_body\n__pintcode_body:\n"
       "int_func:\n\n\tpop\t; remove dummy address from shadow register refresh\n"},
      {0x4001, STACK_REENTRANT,
       "\tglobal\tint_func\n\tgoto\tint_func\n"
       "psect\tintcode_body,class=CODE,space=0,reloc=2\nglobal __pintcode_body\n__pintcode_body:\n"
       "int_func:\n\tdw\t0FFFFh; errata NOP\n"
       "\tmovff\tfsr1l+0,??_hi+0\n\tmovff\tfsr1h+0,??_hi+1\n"
       "global ___inthi_sp\n\tmovlw low(___inthi_sp)\n\tmovwf fsr1l\n\tmovlw high(___inthi_sp)\n\tmovwf fsr1h\n"},
  };
  for (auto &r : rows) {
    psect_reset();
    gCodeErrata = r.errata;
    data_stack_model = r.model;
    gLowIsr = function("_lo", 0x10 | 0x2000);
    Symbol *hi = function("_hi", 0x10 | 0x4000);
    gHighIsr = hi;
    emitFunctionEntry(hi);
    std::string t = text();
    size_t at = t.find("\tglobal\tint_func\n");
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_EQ(t.substr(at), r.want) << r.errata;
    EXPECT_STREQ(symCallName(hi), "int_func");
    // Under the software-stack models the stack pointer is restored
    // whether or not the body used it.
    bool reentrant = r.model != STACK_COMPILED;
    gSaveOffset = reentrant ? 2 : 0;
    emitFunctionExit(hi);
    EXPECT_EQ(text(), std::string(reentrant ? "\tmovff\t??_hi+1,fsr1h+0\n\tmovff\t??_hi+0,fsr1l+0\n" : "") +
                          "\tretfie f\n" + (r.errata & 0x4001 ? "\tdw\t0FFFFh; errata NOP\n" : "") +
                          "\tcallstack 0\n");
  }
  data_stack_model = STACK_COMPILED;
}

// A function that names a section has its code there: the entry saves in
// the section's psect, the fixed vector only jumps (with the shadow-refresh
// errata it calls, and the body pops the dummy address first), and the body
// and the return go on in the section's psect.
TEST_F(Nyx18Entry, InterruptInASectionJumpsFromItsFixedVector) {
  static void *sec[3] = {(void *)"isrsec", nullptr, nullptr};
  const char *lowSave = "\tmovff\tstatus+0,??_v+0\n\tmovff\twreg+0,??_v+1\n\tmovff\tbsr+0,??_v+2\n";
  const char *lowRestore = "\tmovff\t??_v+2,bsr+0\n\tmovff\t??_v+1,wreg+0\n\tmovff\t??_v+0,status+0\n\tretfie\n";
  struct {
    uint64_t quals, errata;
    const char *save, *vector, *jump, *restore;
  } rows[] = {
      {0x4000, 0, "", "intcode", "\tglobal\t_v\n\tgoto\t_v\n", "\tretfie f\n"},
      {0x4000, 0x4003, "\n\tpop\t; remove dummy address from shadow register refresh\n", "intcode",
       "\tdw\t0FFFFh; errata NOP\n\tglobal\t_v\n\tcall\t_v,f\t;refresh shadow registers\n", "\tretfie f\n"},
      {0x2000, 0, lowSave, "intcodelo", "\tglobal\t_v\n\tgoto\t_v\n", lowRestore},
      // The refresh is the high-priority vector's alone.
      {0x2000, 0x4003, lowSave, "intcodelo", "\tdw\t0FFFFh; errata NOP\n\tglobal\t_v\n\tgoto\t_v\n", lowRestore},
  };
  for (auto &r : rows) {
    psect_reset();
    gCodeErrata = r.errata;
    bool high = r.quals == 0x4000;
    Symbol *v = symLookup("_v");
    v->s_section = sec;
    Symbol *other = function(high ? "_lo" : "_hi", 0x10 | (high ? 0x2000 : 0x4000));
    (high ? gLowIsr : gHighIsr) = other;
    function("_v", 0x10 | r.quals);
    (high ? gHighIsr : gLowIsr) = v;
    regSetAddReg(&v->s_regsused, 1);   // wreg
    regSetAddReg(&v->s_regsused, 56);  // status
    emitFunctionEntry(v);
    EXPECT_EQ(text(), std::string(";incstack = 0\n\tcallstack 31\n") + r.save + "psect\t" + r.vector +
                          ",class=CODE,space=0,reloc=2\n\tfile\t\"stdout\"\n\tline\t#\nglobal __p" + r.vector +
                          "\n__p" + r.vector + ":\n" + r.jump + "psect\tisrsec\n")
        << r.quals << " " << r.errata;
    EXPECT_STREQ(symCallName(v), "_v");
    gSaveOffset = high ? 0 : 3;
    emitFunctionExit(v);
    EXPECT_EQ(text(), std::string(r.restore) + (r.errata & 0x4001 ? "\tdw\t0FFFFh; errata NOP\n" : "") + "\tcallstack 0\n")
        << r.quals << " " << r.errata;
    v->s_section = nullptr;
    gHighIsr = gLowIsr = nullptr;
  }
}

// Entry notes: an absolute function's address label, rounded down to even,
// and the address-taken list.
TEST_F(Nyx18Entry, AbsoluteAndAddressTakenFunctions) {
  Symbol *f = function("_at");
  f->s_flags |= ABSADDR;
  f->s_addr = 0x1001;
  f->s_track |= ST_ADDRTAKEN;
  emitFunctionEntry(f);
  EXPECT_EQ(text(), ";incstack = 0\n\tcallstack 31\n\tglobal _at_absaddr\n\t_at_absaddr equ 0x1000\n");
  ASSERT_NE(gEnd.addrTaken, nullptr);
  EXPECT_EQ(vec_size(gEnd.addrTaken), 1u);
  // Trial emissions add nothing.
  suppress_output = 1;
  emitFunctionEntry(f);
  suppress_output = 0;
  EXPECT_EQ(vec_size(gEnd.addrTaken), 1u);
}

// A function copied for two levels tests, in its lowest level's copy, the
// higher level's flag and jumps to that level's copy while it is set.
TEST_F(Nyx18Entry, LevelDispatchOfACopiedFunction) {
  Symbol *f = function("_shared");
  f->s_track |= ST_ADDRTAKEN;
  f->s_ointlevel = 0x6;
  f->s_levelcopies = vec_new();
  vec_add(f->s_levelcopies, f);
  gInt.intlevel = 2;
  emitFunctionEntry(f);
  EXPECT_EQ(text(),
            ";Skip over the trampoline to the duplicate function for level 2\n"
            "\tbtfss int$flags,1,c\n"
            "global _shared$intlevel1\n"
            "\tgoto _shared$intlevel1\n"
            "\tljmp i2_shared\n"
            "_shared$intlevel1:\n"
            ";incstack = 0\n\tcallstack 31\n");
  // The higher level's copy does not dispatch.
  gInt.intlevel = 4;
  emitFunctionEntry(f);
  EXPECT_EQ(text(), ";incstack = 0\n\tcallstack 31\n");
  gInt.intlevel = 0;
}

// On a device with a vector table every interrupt function saves the core
// registers; a high-priority one leaves wreg, bsr and status to the fast
// return, a low-priority one restores them too.  Under the software-stack
// models it runs on its level's interrupt stack.
TEST_F(Nyx18Entry, InterruptOnAVectoredDevice) {
  gCg.chip = chip_find(ORVIK_SOURCE_DIR "/tests/fixtures/cg18/ivt18.ini", "NYX18ZQ3T");
  ASSERT_NE(gCg.chip, nullptr);
  ASSERT_TRUE(chip_supportsIVT(gCg.chip));
  const char *core =
      "\tmovff\t??_v+12,prodh+0\n\tmovff\t??_v+11,prodl+0\n\tmovff\t??_v+10,fsr2h+0\n\tmovff\t??_v+9,fsr2l+0\n"
      "\tmovff\t??_v+8,fsr1h+0\n\tmovff\t??_v+7,fsr1l+0\n\tmovff\t??_v+6,fsr0h+0\n\tmovff\t??_v+5,fsr0l+0\n"
      "\tmovff\t??_v+4,pclath+1\n\tmovff\t??_v+3,pclath+0\n";
  // Only the high-priority entry loads the shadow registers: the
  // low-priority function restores W, BSR and STATUS and returns without
  // the fast return.
  struct {
    uint64_t quals;
    uint8_t high;
    const char *stack, *restore;
  } rows[] = {
      {0x4000, 1, "global ___inthi_sp\n\tlfsr\t1,___inthi_sp\n", "\tretfie f\n"},
      {0x2000, 0, "global ___intlo_sp\n\tlfsr\t1,___intlo_sp\n",
       "\tmovff\t??_v+2,bsr+0\n\tmovff\t??_v+1,wreg+0\n\tmovff\t??_v+0,status+0\n\tretfie\n"},
  };
  gCodeErrata = 2;  // the refresh's pop belongs to the fixed vectors only
  gCg.mode |= 0x800;
  for (auto &r : rows) {
    data_stack_model = STACK_REENTRANT;
    Symbol *v = function("_v", 0x10 | r.quals);
    IntSpec *spec = isp_new();
    spec->isp_highPriority = r.high;
    spec->isp_lowPriority = !r.high;
    v->s_intspec = spec;
    emitFunctionEntry(v);
    std::string t = text();
    EXPECT_EQ(t.find("pop"), std::string::npos) << t;
    EXPECT_EQ(t.substr(t.size() - strlen(r.stack)), r.stack) << t;
    gSaveOffset = 13;
    emitFunctionExit(v);
    EXPECT_EQ(text(), std::string(core) + r.restore + "\tcallstack 0\n") << r.quals;
  }
  gCg.mode = 0;
  data_stack_model = STACK_COMPILED;
}

// Frame rules of the stack models: the frame is autos and temporaries, with
// the argument bytes on request; each function's own call takes one
// hardware level (the root, entered by a jump, none), and the functions
// one pointer call may reach share the shared-frame mark.
TEST_F(Nyx18Entry, FrameRules) {
  Symbol *f = function("_f");
  f->s_autosize = 2;
  f->s_tempsize = 3;
  f->s_argsize = 4;
  EXPECT_EQ(func_frameSize(f, 0), 5u);
  EXPECT_EQ(func_frameSize(f, 1), 9u);
  EXPECT_EQ(func_bigReturnSize(f), 0u);
  EXPECT_EQ(func_reentNoBigReturn(f), 0);
  Symbol *g = function("_g");
  g->s_track |= 0x8000000;
  f->s_aliases = ptrset_new(symCompareSerialNameRef);  // as a pointer call's targets get it
  ptrset_add(f->s_aliases, f);
  ptrset_add(f->s_aliases, g);
  g->s_hwused = 5;
  func_frameExtras(f);
  EXPECT_EQ(f->s_hwused, 1u);
  EXPECT_EQ(g->s_hwused, 1u);
  EXPECT_NE(f->s_track & 0x8000000, 0u);
  Symbol *m = function("_main");
  m->s_flags |= 0x40000;
  m->s_hwused = 3;
  func_frameExtras(m);
  EXPECT_EQ(m->s_hwused, 0u);
}

}  // namespace
