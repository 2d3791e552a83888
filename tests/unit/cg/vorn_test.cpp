// The Vorn section records: current sections per kind, interned sets
// recorded per position, absolute data sections and their spaces, the
// redefinition error and the records outside the Vorn modes; the section
// that applies to a symbol, section sizes and banks, the absolute-section
// symbols, the inline-assembly scan and the keyword classes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "cmode.h"
#include "hash.h"
#include "lex.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "types.h"
#include "vorn.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

class Vorn : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    vorn_reset();
    spacesInit();
    gLines.clear();
    alert_setOutputHook(capture);
    alert_setErrorLimit(100);
    cmode_set("vorn");
  }
  void TearDown() override {
    cmode_set("mrb");
    alert_setOutputHook(nullptr);
    vorn_reset();
  }
  static void read(const char *text) {
    IcodeReader r;
    lex_initText(&r, text);
    lex_begin();
    readIntermediateFile(&r);
  }
};

TEST_F(Vorn, SectionRecordsSetTheCurrentSectionsAndInternSets) {
  read("[p S u 0 0 fast ]\n[p S r 0 0 tab ]\n[p S u 0 0 ]\n[p S u 0 0 fast ]\n[p S u 1 1 near1 ]\n");
  VornSection *fast = vornSectionFind("fast");
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(fast->sec_kind, (uint32_t)'u');
  EXPECT_FALSE(fast->sec_absolute);
  EXPECT_EQ(vornSectionKind("tab"), 'r');
  EXPECT_EQ(vornSectionKind("nosuch"), 0);
  // The default udata section came back with the bare record, then fast again.
  EXPECT_EQ(gVorn.current[VORN_UDATA], vornSectionFind("near1"));
  EXPECT_TRUE(vornSectionFind("near1")->sec_access);
  EXPECT_NE(gLines.find("Section attribute \"overlay\" is not supported and will be ignored"), std::string::npos);
  // Equal sets are one record: {fast}, {fast, tab}, {tab}, {near1, tab};
  // the fourth record's set is the second's.
  EXPECT_EQ(hash_count(gVorn.sets), 4u);
}

TEST_F(Vorn, AbsoluteDataSectionGetsItsOwnSpace) {
  read("[p S u 0 0 buf @ 256 ]\n");
  VornSection *buf = vornSectionFind("buf");
  ASSERT_NE(buf, nullptr);
  EXPECT_TRUE(buf->sec_absolute);
  EXPECT_EQ(buf->sec_address, 256u);
  ASSERT_NE(buf->sec_varspace, nullptr);
  EXPECT_STREQ(buf->sec_varspace->v_name, "BUF_ABS");
  EXPECT_EQ(buf->sec_varspace->v_low, 256u);
  EXPECT_TRUE(vornHashHasValue("BUF_ABS"));
  Vector *v = vec_new();
  vornGetVarSections(v);
  vornGetVarSections(v);
  EXPECT_EQ(vec_size(v), 1u);
  vec_destroy(v);
}

TEST_F(Vorn, MalformedRecordsAndOtherModes) {
  // A missing address and a record that does not close are 714 and are not used.
  read("[p S u 0 0 bad @ ]\n[p S u 0 0 bad2 @ 5 x ]\n[p I 1 isr ( ) ( ) ( ) ( ) ( ) ]\n");
  EXPECT_EQ(vornSectionFind("bad"), nullptr);
  EXPECT_EQ(vornSectionFind("bad2"), nullptr);
  EXPECT_EQ(gLines.find("715"), std::string::npos);
  cmode_set("mrb");
  gLines.clear();
  read("[p S u 0 0 fast ]\n");
  EXPECT_NE(gLines.find("bad pragma \"S\""), std::string::npos);
  EXPECT_EQ(vornSectionFind("fast"), nullptr);
}

TEST_F(Vorn, RedefinedSectionEndsTheRun) {
  auto run = [] {
    alert_setOutputHook(nullptr);
    read("[p S u 0 0 fast ]\n[p S i 0 0 fast ]\n");
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
              "Section \"fast\" has been redefined");
}

/* A symbol declared by hand at line 10 of t.c, after the records. */
struct DeclCase {
  const char *records;
  const char *name;
  uint32_t storage;
  uint64_t quals;
  int bit, init, function, declOnly;
  int kind;             /* the section that applies: its kind letter, 0 none */
  const char *section;
};

TEST_F(Vorn, TheSectionThatAppliesToASymbol) {
  const DeclCase cases[] = {
      {"[p S u 0 0 plain ]", "_p", GLOBVAR, 0, 0, 0, 0, 0, 'u', "plain"},
      {"[p S u 0 0 plain ]", "_n", GLOBVAR, Q_NEAR, 0, 0, 0, 0, 0, nullptr},
      {"[p S u 0 1 acc ]", "_n", GLOBVAR, Q_NEAR, 0, 0, 0, 0, 'u', "acc"},
      {"[p S u 0 1 acc ]", "_p", GLOBVAR, 0, 0, 0, 0, 0, 0, nullptr},
      {"[p S u 0 0 plain ]\n[p S i 0 0 idat ]", "_i", GLOBVAR, 0, 0, 1, 0, 0, 'i', "idat"},
      {"[p S i 0 0 idat ]", "_u", GLOBVAR, 0, 0, 0, 0, 0, 0, nullptr},
      {"[p S u 0 0 plain ]\n[p S r 0 0 rd ]", "_r", GLOBVAR, 0x400000, 0, 1, 0, 0, 'r', "rd"},
      {"[p S u 0 0 plain ]", "_bit", GLOBVAR, 0, 1, 0, 0, 0, 0, nullptr},
      {"[p S u 0 0 plain ]", "_loc", AUTOVAR, 0, 0, 0, 0, 0, 0, nullptr},
      {"[p S u 0 0 plain ]", "_x", GLOBVAR, 0, 0, 0, 0, 1, 0, nullptr},
      {"[p S u 0 0 plain ]", "_s", STATVAR, 0, 0, 0, 0, 0, 'u', "plain"},
      // A code section applies when it is absolute or mapped to a space.
      {"[p S c 0 0 cs ]", "_f", GLOBVAR, 0, 0, 0, 1, 0, 0, nullptr},
      {"[p S c 0 0 cs @ 512 ]", "_f", GLOBVAR, 0, 0, 0, 1, 0, 'c', "cs"},
      {"[p S c 0 0 mapped ]", "_f", GLOBVAR, 0, 0, 0, 1, 0, 'c', "mapped"},
  };
  for (const DeclCase &c : cases) {
    SetUp();
    vornSectionMapSpace("mapped", "BANK0");
    read((std::string("\"2 t.c\n") + c.records + "\n").c_str());
    Symbol *s = symLookup(c.name);
    s->s_storage = c.storage;
    Type *t = c.function ? typeDerive(gTypes.tVoid, T_FTN) : c.bit ? gTypes.tBit : gTypes.tUchar;
    s->s_type = c.quals ? typeAddQual(t, c.quals) : t;
    s->s_filename = stringcache_add("t.c");
    s->s_line = 10;
    if (c.declOnly) s->s_flags |= SF_DECLONLY;
    vornDeclEvent(1, s);
    if (c.init) {
      s->s_init = vec_new();
      vec_add(s->s_init, vec_new());
      vornDeclEvent(2, s);
    }
    EXPECT_EQ(vornSymSectionKind(s), c.kind) << c.records << " " << c.name;
    EXPECT_STREQ(vornSymSectionName(s), c.section) << c.records << " " << c.name;
    if (c.kind != 0 && c.kind != 'c') {
      // Noted, so the section's list holds it.
      Vector *syms = vornSectionSymbols(c.section);
      EXPECT_EQ(vec_size(syms), 1u) << c.name;
    }
  }
  // Outside the Vorn modes no section applies.
  SetUp();
  read("\"2 t.c\n[p S u 0 0 plain ]\n");
  Symbol *s = symLookup("_p");
  s->s_storage = GLOBVAR;
  s->s_type = gTypes.tUchar;
  s->s_filename = stringcache_add("t.c");
  s->s_line = 10;
  vornDeclEvent(1, s);
  cmode_set("mrb");
  EXPECT_EQ(vornSymSectionKind(s), 0);
  EXPECT_EQ(vornSymSection(s), nullptr);
}

TEST_F(Vorn, AnInitialisedStaticJoinsItsIdataSection) {
  // The set of its declaration holds only an idata section, which applies
  // once the initial value is read.
  read("\"2 t.c\n[p S i 0 0 idat ]\n");
  Symbol *s = symLookup("_s");
  s->s_storage = STATVAR;
  s->s_type = gTypes.tUchar;
  s->s_filename = stringcache_add("t.c");
  s->s_line = 3;
  vornDeclEvent(1, s);
  s->s_init = vec_new();
  vec_add(s->s_init, vec_new());
  vornDeclEvent(2, s);
  EXPECT_EQ(vornSectionSize("idat"), 1u);
}

TEST_F(Vorn, ANewFileStartsInTheDefaultSections) {
  read("\"2 a.c\n[p S u 0 0 fast ]\n\"3 b.c\n[p S i 0 0 ini ]\n");
  EXPECT_EQ(gVorn.current[VORN_UDATA], nullptr);
  EXPECT_EQ(gVorn.current[VORN_IDATA], vornSectionFind("ini"));
  // Back in a.c past its records: nothing is reset.
  read("\"4 a.c\n");
  EXPECT_EQ(gVorn.current[VORN_IDATA], vornSectionFind("ini"));
  VornSet *b = (VornSet *)(uintptr_t)fileLineMarkFind("b.c", 9);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->vs_sec[VORN_UDATA], nullptr);
  EXPECT_EQ(((VornSet *)(uintptr_t)fileLineMarkFind("a.c", 9))->vs_sec[VORN_UDATA], vornSectionFind("fast"));
}

TEST_F(Vorn, AbsoluteSectionSizeBankAndSymbol) {
  struct {
    unsigned address;
    int32_t bank;
  } cases[] = {{0x100, 1}, {0x1FC, -2}, {0x1F8, 1}};
  for (auto &c : cases) {
    SetUp();
    char text[400];
    snprintf(text, sizeof text,
             "\"2 t.c\n[p S u 0 0 buf @ %u ]\n\"3 t.c\n[v _a `uc ~T0 @X0 -> 3 `x e ]\n\"4\n"
             "[v _b `uc ~T0 @X0 -> 5 `x e ]\n[v _c `uc ~T0 @X0 0 e ]\n",
             c.address);
    read(text);
    // The extern _c is no part of the section.
    EXPECT_EQ(vornSectionSize("buf"), 8u) << c.address;
    EXPECT_EQ(vornSectionBank("buf"), c.bank) << c.address;
    Vector *syms = vornAbsSectionSymbols();
    ASSERT_EQ(vec_size(syms), 1u);
    EXPECT_EQ(vornAbsSectionSymbols(), syms);
    Symbol *s = (Symbol *)vec_elementAt(syms, 0);
    EXPECT_STREQ(s->s_basename, "vornabssec_buf");
    EXPECT_EQ(s->s_storage, (uint32_t)GLOBVAR);
    EXPECT_EQ(s->s_addr, c.address);
    EXPECT_EQ(s->s_flags & (ABSADDR | SF_FAKE), ABSADDR | SF_FAKE);
    EXPECT_TRUE(s->s_track & ST_VOLATILE);
    EXPECT_EQ(typeSize(s->s_type), 8u);
    EXPECT_TRUE(typeQuals(s->s_type) & Q_VOLATILE);
  }
  // Names that are no section, and sections without a bank.
  SetUp();
  read("[p S r 0 0 tab @ 4096 ]\n[p S c 0 0 cs @ 512 ]\n[p S u 0 0 plain ]\n");
  EXPECT_EQ(vornSectionSize("nosuch"), 0u);
  for (const char *name : {"nosuch", "tab", "cs", "plain"}) EXPECT_EQ(vornSectionBank(name), -3) << name;
  // Absolute rom and code sections get no symbol.
  EXPECT_EQ(vec_size(vornAbsSectionSymbols()), 0u);
}

TEST_F(Vorn, InlineAssemblyNamesItsOperands) {
  struct {
    const char *text;
    const char *names;  /* blank-separated */
  } cases[] = {
      {"movff a, b", "_a _b"},         {"movwf x,a", "_x"},          {"movlw low buf", ""},
      {"goto main", ""},               {"lfsr 0, tab", "_tab"},      {"MOVWF Port", "_Port"},
      {"clrf cnt ; clrf b", "_cnt"},   {"lbl: bsf flags, 3", "_lbl _flags"},
      {"movff 0x10, y", "_y"},         {"call f", ""},               {"\tmovf\tv1,w\n", "_v1"},
      {"movwf w", "_w"},               {"a: clrf c", "_a _c"},
  };
  for (auto &c : cases) {
    Vector *v = vornAsmScan(c.text);
    std::string got;
    for (uint32_t i = 0; i < vec_size(v); i++) got += std::string(i ? " " : "") + (const char *)vec_elementAt(v, i);
    vec_destroy(v);
    EXPECT_EQ(got, c.names) << c.text;
  }
  // An inline-assembly record in Vorn mode refers to what the scan finds.
  Symbol *a = symLookup("_a"), *b = symLookup("_b");
  gCg.asmCalled = hash_new(16, hash_string, hash_stringCompare);
  IcodeReader r;
  lex_initText(&r, "<\" movff a, b ;# \">\n");
  freeTree(readAsmRecord(&r));
  EXPECT_TRUE((a->s_track & ST_VOLATILE) && (b->s_track & ST_VOLATILE));
  EXPECT_EQ(hash_count(gCg.asmCalled), 2u);
  hash_destroy(gCg.asmCalled);
  gCg.asmCalled = nullptr;
  // The written name is known once the symbol exists.
  EXPECT_EQ(vornAsmSymLookup("_Port"), nullptr);
  symLookup("_Port");
  EXPECT_STREQ(vornAsmSymLookup("_Port"), "Port");
  EXPECT_EQ(vornAsmSymLookup("_never"), nullptr);
}

/* The keyword classes and their names, as the assembler's table must give
** them: every word of the NYX18 assembler's main keyword table. */
const char kClasses[] =
    "1 subfwb subwf subwfb;2 bcf bsf btg;3 cond nocond;5 db ddw dw;6 df;8 movf;9 swapf;"
    "10 rlcf rlncf rrcf rrncf;11 movff;12 movffl;13 callw;14 addfsr subfsr;15 pop push;16 lfsr;17 bra;"
    "18 bc bmi bn bnc bnn bnov bnv bnz bov bz;19 b;20 c;21 a;23 rcall;24 btfsc btfss;"
    "25 dcfsnz decfsz incfsz infsnz;26 andwf iorwf xorwf;27 comf decf incf;28 addwf addwfc;29 mulwf;"
    "30 cpfseq cpfsgt cpfslt tstfsz;31 addulnk subulnk;32 movsf;33 movsfl;34 movss;35 pushl;"
    "36 ds;37 dabs;38 else;39 endif;40 endm;41 end;42 elsif;43 equ;44 exitm;45 extrn;46 file;47 fnaddr;"
    "48 fnarg;49 fncall;50 fnconf;51 fnindir;52 fnroot;53 fnsize;54 f;55 fnbreak;56 fnalign;"
    "57 expand noexpand;58 if;59 include;60 irp;64 irpc;65 line;66 list nolist;67 error messg;"
    "68 goto ljmp;69 addlw andlw iorlw mullw sublw xorlw;70 local;71 retfie return;72 call fcall;73 retlw;"
    "74 movlw;75 macro;76 clrw clrwdt daw halt nop nop2 reset sleep;77 nul;79 pagesel;80 banksel;81 movlb;"
    "82 org;83 pagelength;84 pagewidth;86 psect;88 public;89 rept;91 set;92 signat;94 subtitle;95 title;"
    "96 w;99 callstack;101 processor;102 movwf;103 clrf negf setf;104 trap;105 tret;"
    "106 dbin dboff dbout extexit;107 setcnt;108 global;110 radix;111 dec hex oct;122 tblrd tblwt;"
    "124 tblrdpostdec tblrdpostinc tblrdpreinc tblwtpostdec tblwtpostinc tblwtpreinc;127 opt;132 asmopt;"
    "137 align;138 __badram __badrom;139 __maxram __maxrom;140 config;144 & ^ | and;145 not;"
    "146 < <= <> = > >= eq ge gt le lt ne;148 rol ror shl shr;151 mod;"
    "154 float24 high highword low normalize32 seg;155 defined";

TEST_F(Vorn, KeywordClassesFollowTheAssemblersTable) {
  std::stringstream groups(kClasses);
  std::string group;
  unsigned names = 0;
  while (std::getline(groups, group, ';')) {
    std::stringstream words(group);
    int cls;
    words >> cls;
    std::string w;
    while (words >> w) {
      names++;
      EXPECT_EQ(asmKeywordClass(w.c_str()), cls) << w;
    }
  }
  EXPECT_EQ(names, 200u);
  EXPECT_EQ(asmKeywordClass(""), 22);
  struct {
    const char *name;
    int cls;
  } more[] = {{"MOVWF", 102}, {"MoVwF", 102}, {"movwfx", -1}, {"tblrdpostdecx", -1}, {"TBLRDPOSTDEC", 124},
              {"buf", -1},    {"main", -1},   {"_a", -1},     {"movw", -1},          {"abs", -1}};
  for (auto &m : more) EXPECT_EQ(asmKeywordClass(m.name), m.cls) << m.name;
}

}  // namespace
