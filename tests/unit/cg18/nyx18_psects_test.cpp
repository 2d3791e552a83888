// NYX18 psects: lazy directives, one code psect per function, returns to a
// declared psect, the constant model's limits, the strings psect's table
// label and guard byte, inline functions under coverage, vector and
// floating-constant psects; the code psect by function kind, user sections
// and renames, and the source position restated with a code psect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "cg18test.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "cmode.h"
#include "code.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "sym.h"
#include "target.h"
#include "types.h"

namespace {

using cg18test::gMsgs;

class Nyx18Psects : public cg18test::CodeTest {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    code_reset();
    psect_reset();
    gAlloc = AllocState{};
    chip.c_arch = &arch;
    chip.c_chip.ramsize = 0x1000;
    gCg.chip = &chip;
    openOutput();
    cg18test::captureMessages();
  }
  void TearDown() override {
    closeOutput();
    gCg.coverage = 0;
    gCg.minkvg = 0;
    gLex.curFunc = nullptr;
  }
  Symbol *function(const char *name, uint64_t quals = 0) { return madeFunction(name, quals); }
  std::string request(uint32_t kind) {
    selectPsect(psect_descriptor(kind));
    asmEnsurePsect();
    return text();
  }
};

TEST_F(Nyx18Psects, OneCodePsectPerFunction) {
  gLex.curFunc = function("_main");
  EXPECT_EQ(request(1), "psect\ttext0,class=CODE,space=0,reloc=2,group=0\nglobal __ptext0\n__ptext0:\n");
  EXPECT_EQ(request(1), "");
  EXPECT_EQ(request(15),
            "psect\tstrings,class=CODE,reloc=2,noexec\nglobal __pstrings\n__pstrings:\n"
            "\tglobal    __stringtab\n__stringtab:\n\tdb\t0\n");
  EXPECT_EQ(request(1), "psect\ttext0\n");
  gPsect.newTextPending = 1;
  gLex.curFunc = function("_f");
  EXPECT_EQ(request(1), "psect\ttext1,class=CODE,space=0,reloc=2,group=0\nglobal __ptext1\n__ptext1:\n");
  EXPECT_EQ(request(15), "psect\tstrings\n");
  // Nothing is printed while output is suppressed, and the request stays pending.
  suppress_output = 1;
  selectPsect(psect_descriptor(1));
  asmEnsurePsect();
  suppress_output = 0;
  EXPECT_EQ(text(), "");
  asmEnsurePsect();
  EXPECT_EQ(text(), "psect\ttext1\n");
}

TEST_F(Nyx18Psects, ConstantModelLimits) {
  struct {
    uint32_t bytes, ramsize;
    const char *psect;
  } rows[] = {{253, 0x1000, "smallconst"}, {254, 0x1000, "mediumconst"}, {254, 65281, "const"},
              {0, 0x1000, "const"},       {65534 - 0x1000, 0x1000, "mediumconst"},
              {65535 - 0x1000, 0x1000, "const"}};
  for (auto &r : rows) {
    psect_reset();
    gPsect.constLowAddr = 0x200;  // the constant classes start low
    gAlloc.constBytes = r.bytes;
    chip.c_chip.ramsize = r.ramsize;
    std::string t = request(18);
    EXPECT_EQ(t.substr(0, t.find(',')), std::string("psect\t") + r.psect) << r.bytes << " " << r.ramsize;
  }
  // The largest total seen stays: a later smaller total keeps the model.
  psect_reset();
  gPsect.constLowAddr = 0x200;
  gAlloc.constBytes = 300;
  EXPECT_TRUE(mediumconstFits());
  gAlloc.constBytes = 10;
  EXPECT_FALSE(smallconstFits());
  // The constant classes above 0xFFFF leave the requested kind.
  psect_reset();
  gAlloc.stringBytes = 10;
  gPsect.constLowAddr = 0x10000;
  EXPECT_FALSE(smallconstFits());
  EXPECT_FALSE(mediumconstFits());
}

TEST_F(Nyx18Psects, SmallconstStartsWithAGuardByte) {
  gAlloc.constBytes = 3;
  gPsect.constLowAddr = 0x200;
  EXPECT_EQ(request(18),
            "psect\tsmallconst,class=SMALLCONST,space=0,reloc=2,noexec\nglobal __psmallconst\n__psmallconst:\n"
            "\tdb\t0\n");
  // Reservations in it are bytes of the image; in a bss psect they are not.
  emitSpace(2);
  EXPECT_EQ(text(), "\tdb   0\n\tdb   0\n");
}

TEST_F(Nyx18Psects, InlineFunctionsAndCoverage) {
  Symbol *f = function("_f", 0x100);
  gLex.curFunc = f;
  EXPECT_EQ(request(1).substr(0, 47), "psect\ttext0,class=CODE,space=0,reloc=2,inline,g");
  gCg.coverage = 1;
  Symbol *g = function("_g", 0x100);
  Symbol *h = function("_h", 0x100);
  gPsect.newTextPending = 1;
  gLex.curFunc = g;
  EXPECT_EQ(request(1), "psect\ttext1,class=CODE,space=0,reloc=2,group=0,codecov\nglobal __ptext1\n__ptext1:\n");
  gPsect.newTextPending = 1;
  gLex.curFunc = h;
  EXPECT_EQ(gPsect.curKind, 1u);
  request(1);
  EXPECT_EQ(gPsect.curKind, 1u);
  EXPECT_NE(gMsgs.find("(2058)"), std::string::npos) << gMsgs;
  EXPECT_EQ(gMsgs.find("(2058)"), gMsgs.rfind("(2058)")) << gMsgs;
  EXPECT_NE(gMsgs.find("\"_g\""), std::string::npos) << gMsgs;
}

TEST_F(Nyx18Psects, MinkvgAndAbsoluteFunctions) {
  gCg.minkvg = 2;
  Symbol *f = function("_f");
  f->s_flags |= ABSADDR;
  f->s_libnum = 3;
  gLex.curFunc = f;
  EXPECT_EQ(request(1), "psect\t_f_text,class=CODE,space=0,ovrld,reloc=2,group=3,minkvg\nglobal __p_f_text\n__p_f_text:\n");
}

TEST_F(Nyx18Psects, VectorAndFloatingConstants) {
  emitVectorPsect("ivt0x8");
  EXPECT_EQ(text(), "psect\tivt0x8,class=CODE,space=0,reloc=2,delta=1,noexec,optim=\nglobal __pivt0x8\n__pivt0x8:\n");
  emitFloatConst(1, "1.5000000000000000");
  EXPECT_EQ(text(), "psect\tconst,class=CONST,space=0,reloc=2,noexec\nglobal __pconst\n__pconst:\ne1\n  fcf     1.5000000000000000\n");
  emitFloatConst(2, "2.0000000000000000");
  EXPECT_EQ(text(), "e2\n  fcf     2.0000000000000000\n");
  EXPECT_EQ(request(32), "psect\tcodecov_info_hdr,note,delta=1,reloc=1,abs,space=6\nglobal __pcodecov_info_hdr\n__pcodecov_info_hdr:\n");
}

TEST_F(Nyx18Psects, CodePsectByFunctionKind) {
  static void *section[3] = {(void *)"mysec", nullptr, nullptr};
  struct {
    uint64_t quals, track;
    int isr, named, ivt;
    const char *textname;
    const char *line;  // the directive's first line
  } rows[] = {
      {0x100, 0x100, 0, 0, 0, nullptr, "psect\ttext0,class=CODE,space=0,reloc=2,inline,keep,group=0"},
      {0, 0, 1, 0, 0, nullptr, "psect\tintcode,class=CODE,space=0,reloc=2"},
      {0x2000, 0, 1, 0, 0, nullptr, "psect\tintcodelo,class=CODE,space=0,reloc=2"},
      // An interrupt body of a user section lands in the section.
      {0, 0, 1, 1, 0, nullptr, "psect\tmysec,class=CODE,space=0,reloc=2"},
      // With a vector table (not enabled here) interrupt code is ordinary code.
      {0, 0, 1, 0, 1, nullptr, "psect\ttext0,class=CODE,space=0,reloc=2,group=0"},
      {0, 0, 0, 1, 0, nullptr, "psect\tmysec,class=CODE,space=0,reloc=2,group=0"},
      {0, 0, 0, 0, 0, "mytext", "psect\tmytext,class=CODE,space=0,reloc=2,group=0"},
  };
  for (auto &r : rows) {
    psect_reset();
    arch.bits = r.ivt ? 128 | 512 : 128;
    Symbol *f = function("_f", r.quals);
    f->s_track = r.track;
    f->s_intspec = r.isr ? (void *)&chip : nullptr;
    f->s_section = r.named ? section : nullptr;
    f->s_textname = r.textname;
    gLex.curFunc = f;
    emitObjectPsect(f, psect_descriptor(1), 0);
    asmEnsurePsect();
    std::string t = text();
    EXPECT_EQ(t.substr(0, t.find('\n')), r.line) << r.line;
  }
  // In a Vorn mode a section does not rename the code psect.
  cmode_set("vorn");
  psect_reset();
  Symbol *f = function("_f");
  f->s_section = section;
  gLex.curFunc = f;
  emitObjectPsect(f, psect_descriptor(1), 0);
  asmEnsurePsect();
  EXPECT_EQ(text().substr(0, 11), "psect\ttext0");
  cmode_set("");
}

TEST_F(Nyx18Psects, ConstantsOfASectionAndPositions) {
  static void *section[3] = {(void *)"romsec", nullptr, nullptr};
  Symbol *c = function("_c");
  c->s_type = gTypes.tUchar;
  c->s_section = section;
  emitObjectPsect(c, psect_descriptor(18), 0);
  asmEnsurePsect();
  EXPECT_EQ(text(), "psect\tromsec,class=CODE,space=0,reloc=2,noexec\nglobal __promsec\n__promsec:\n");
  // A code psect restates the source position; interrupt code without a
  // vector table names the output file.
  gLex.file = "a.c";
  gLex.line = 7;
  gLex.curFunc = function("_f");
  EXPECT_EQ(request(1), "psect\ttext0,class=CODE,space=0,reloc=2,group=0\n\tfile\t\"a.c\"\n\tline\t7\nglobal __ptext0\n__ptext0:\n");
  gLex.curFunc->s_intspec = &chip;
  gCg.outName = "t.as";
  EXPECT_EQ(request(1), "psect\tintcode,class=CODE,space=0,reloc=2\n\tfile\t\"t.as\"\n\tline\t#\nglobal __pintcode\n__pintcode:\n");
  gCg.outName = nullptr;
  gLex.file = nullptr;
}

}  // namespace
