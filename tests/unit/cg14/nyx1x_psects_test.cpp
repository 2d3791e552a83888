// The NYX12/NYX14 psect directives: one directive per change of psect, the
// re-entry form, the function directive's flags and labels, the inline
// rows under coverage, the string-table header and its small-constant
// model, the reservations and the DABS lines of fixed-address objects.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "cgen.h"
#include "chipinfo.h"
#include "code.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "psects.h"
#include "space.h"
#include "spaces.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"

namespace {

// Feeds symbols and psect rows to the psect emitter for a chosen device and compares the assembler
// text and alerts that come back with literal expectations. A scenario runs in a fixed order:
// SetUp(), device(), any global options, then a psect request followed by output.
// emitObjectPsect() selects the psect, and asmEnsurePsect(), reached directly or through line()
// and enter(), puts a due directive into gText. Alerts collect in gMsgs. The emitter's state and
// both strings are global, so tests that loop over rows call SetUp() again for each row to restart
// the psect numbers and the text.
std::string gText, gMsgs;
// Text arrives as a pointer and a length, so exactly that many bytes are appended and no
// terminator is looked for. Pieces accumulate until a test clears gText to examine just what
// follows.
void captureText(const char *text, uint32_t length) { gText.append(text, length); }
void captureMessage(const char *line) { gMsgs += line; }

class Nyx1xPsects : public ::testing::Test {
 protected:
  // Tests also call this by hand between rows, so it must restore whatever a row can disturb. It
  // does not touch gCg.minkvg, gCg.coverage or gLex.curFunc: those keep their values from the
  // previous row until TearDown(), and a row that depends on them has to set them itself.
  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    nyx1x_psectsReset();
    nyx1x_spacesReset();
    alloc_reset();
    alloc_begin();
    cgen_outReset();
    gOut.write = captureText;
    gText.clear();
    gMsgs.clear();
    alert_setOutputHook(captureMessage);
    alert_resetCounts();
  }
  // The hook goes first, so nothing raised during clean-up lands in gMsgs. The chip pointer is
  // nulled after the free because device() and this method both free whatever it still points to.
  void TearDown() override {
    alert_setOutputHook(nullptr);
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
    gCg.coverage = 0;
    gCg.minkvg = 0;
    gLex.curFunc = nullptr;
  }
  // Replaces the current chip, freeing the one before it, so a test may switch devices without a
  // TearDown() in between. It returns void because gtest's ASSERT macros need that. The constant
  // row is derived from the chip just loaded, baseline being tested before the enhanced bit, so it
  // must be worked out again on each switch.
  void device(const char *name, const char *ini = ORVIK_SOURCE_DIR "/data/dat/nyxc.ini") {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = chip_find(ini, name);
    ASSERT_NE(gCg.chip, nullptr) << name;
    // The constant-data row the space set-up chooses.
    gNyx1xSpace.constRow = chip_isBaseline(gCg.chip)            ? NYX1X_CONSTROW_BASELINE
                           : (nyx1x_arch() & NYX1X_ENHANCED) != 0 ? NYX1X_CONSTROW_ENHANCED
                                                                 : NYX1X_CONSTROW;
  }
  // Builds a function returning void; quals go onto the function type, not the symbol. Tests pass
  // 0x100 for an inline function and 0x10 for an interrupt one. The library number 3 matches the
  // group=3 in the expected directives.
  static Symbol *function(const char *name, uint64_t quals = 0) {
    Symbol *s = symAlloc();
    s->s_class = VAR;
    s->s_basename = s->s_lexname = name;
    s->s_type = typeNewQual(typeDerive(gTypes.tVoid, T_FTN), quals);
    s->s_libnum = 3;
    return s;
  }
  // The symbol starts without an address, data list or section, and with a null space unless one
  // is passed. Callers fill in what their case needs before emitting it.
  static Symbol *object(const char *name, Type *t, VarSpace *space = nullptr) {
    Symbol *s = symAlloc();
    s->s_class = VAR;
    s->s_basename = s->s_lexname = name;
    s->s_type = t;
    s->s_storage = GLOBVAR;
    s->s_space = space;
    return s;
  }
  // curFunc is set before the psect is requested, so both name the same function. The directive is
  // flushed here, which means a test sees it even if no line() follows.
  static void enter(Symbol *fn) {
    gLex.curFunc = fn;
    emitObjectPsect(fn, target_codePsect(), 0);
    asmEnsurePsect();
  }
  // An output line, after the pending directive as the core writes it.
  static void line(const char *text) {
    asmEnsurePsect();
    asmPrintf("%s\n", text);
  }
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  static int count(const std::string &text, const std::string &what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
};

TEST_F(Nyx1xPsects, OneDirectivePerChangeAndTheReentryForm) {
  device("NYX14ZQ01");
  Symbol *f = function("_f");
  enter(f);
  line("\tnop");
  // The psect of _f is still open, so this second request must add nothing; the count below stays
  // at 1.
  enter(f);
  line("\tnop");
  EXPECT_EQ(count(gText, "psect\ttext"), 1) << gText;
  std::smatch m;
  // Cut at the first newline, because regex_match has to match the whole string and the label
  // lines follow the directive.
  std::string first = gText.substr(0, gText.find('\n'));
  EXPECT_TRUE(std::regex_match(first, std::regex("psect\ttext[0-9]+,local,class=CODE,delta=2,merge=0,group=[0-9]+")))
      << first;
  ASSERT_TRUE(std::regex_search(gText, m, std::regex("psect\t(text[0-9]+)")));
  std::string name = m[1];
  EXPECT_NE(gText.find("global __p" + name + "\n__p" + name + ":\t;psect for function _f\n"), std::string::npos) << gText;
  // A data psect, then back: the name alone.
  PsectDesc bss{"bssBANK0", 2, "class=BANK0,space=1,delta=1,noexec", 24, nullptr, 1, nullptr};
  gText.clear();
  emitObjectPsect(nullptr, &bss, 0);
  line("\tds\t1");
  enter(f);
  line("\tnop");
  EXPECT_EQ(gText, "psect\tbssBANK0,class=BANK0,space=1,delta=1,noexec\nglobal __pbssBANK0\n__pbssBANK0:\n\tds\t1\n"
                   "psect\t" + name + "\n\tnop\n");
  // A new function gets the next number.
  Symbol *g = function("_g");
  gText.clear();
  enter(g);
  line("\tnop");
  // substr(4) drops "text" and leaves the digits: if _f got text1, then 1 + 1 makes the expected
  // label __ptext2. The bss psect visited in between must not use up a number.
  EXPECT_NE(gText.find("__p" + std::string("text") + std::to_string(std::stoi(name.substr(4)) + 1) + ":\t;psect for function _g"),
            std::string::npos)
      << gText;
}

TEST_F(Nyx1xPsects, CoverageMinkvgAndInline) {
  // {--minkvg bits, coverage, the end of the directive}
  struct {
    uint32_t minkvg;
    uint8_t coverage;
    const char *tail;
  } rows[] = {{0, 1, ",group=3,codecov\n"}, {2, 1, ",group=3,minkvg,codecov\n"}, {2, 0, ",group=3,minkvg\n"},
              {1, 0, ",group=3\n"}};
  // Comparing the tail with its newline pins the order of the last flags and shows that nothing
  // comes after them. The rows with minkvg 2 and 1 differ on purpose: 2 adds the word and 1 does
  // not, so a plain nonzero test would fail the last row.
  for (auto &r : rows) {
    SetUp();
    device("NYX14ZQ01");
    gCg.minkvg = r.minkvg, gCg.coverage = r.coverage;
    enter(function("_f"));
    line("\tnop");
    std::string first = gText.substr(0, gText.find('\n') + 1);
    EXPECT_EQ(first.substr(first.size() - strlen(r.tail)), r.tail) << first;
  }
  // An inline function: row 2, row 3 when its address is taken; with
  // coverage 2058 once and the ordinary row.
  SetUp();
  device("NYX14ZQ01");
  // minkvg is still 1 and coverage 0 from the last row of the loop, a pair that adds no text, so
  // the directive ends at group=3.
  enter(function("_g", 0x100));
  line("\tnop");
  EXPECT_NE(gText.find(",merge=0,inline,group=3\n"), std::string::npos) << gText;
  Symbol *k = function("_k", 0x100);
  // This bit of s_track marks the address as taken. It must be set before enter(), which picks the
  // row and writes the directive at once.
  k->s_track |= 0x100;
  enter(k);
  line("\tnop");
  EXPECT_NE(gText.find(",inline,keep,group=3\n"), std::string::npos) << gText;
  SetUp();
  device("NYX14ZQ01");
  gCg.coverage = 1;
  Symbol *g = function("_g", 0x100);
  enter(g);
  line("\tnop");
  // The second visit checks that alert 2058 is given once per function and not on each entry. The
  // word "inline" may then be searched for in gText, since the alert itself goes to gMsgs.
  enter(g);
  EXPECT_EQ(count(gMsgs, "(2058) function \"_g\" cannot be inlined with code coverage enabled"), 1) << gMsgs;
  EXPECT_EQ(gText.find("inline"), std::string::npos) << gText;
  EXPECT_NE(gText.find(",class=CODE,delta=2,merge=0,group=3,codecov\n"), std::string::npos) << gText;
}

TEST_F(Nyx1xPsects, InterruptMainExitAndSectionRows) {
  // {device, interrupt, main-exit mark: the start of the directive; the
  // interrupt entry is no function psect: no group, a plain label}
  struct {
    const char *dev;
    bool isr, mainexit;
    const char *start;
  } rows[] = {
      {"NYX16ZQ01", true, false, "psect\tintentry,class=CODE,delta=2\nglobal __pintentry\n__pintentry:\n"},
      {"NYX12ZQ03", true, false, "psect\tintentry,class=ENTRY,delta=2\nglobal __pintentry\n__pintentry:\n"},
      {"NYX14ZQ01", true, false, "psect\ttext1,local,class=CODE,delta=2,merge=0,group=3\n"},
      {"NYX16ZQ01", false, true, "psect\tmaintext,global,class=CODE,delta=2,merge=0,split=1,group=3\n"},
      {"NYX14ZQ01", false, true, "psect\tmaintext,global,class=CODE,delta=2,split=1,group=3\n"},
  };
  // Only the start of the text is compared. The two intentry rows extend through the label lines,
  // because their label is plain; the others stop after the directive, where the label would carry
  // a comment with the function's name. NYX14ZQ01 has no special interrupt row and gives _f an
  // ordinary numbered psect.
  for (auto &r : rows) {
    SetUp();
    device(r.dev);
    Symbol *f = function("_f", r.isr ? 0x10 : 0);  // the interrupt qualifier
    if (r.mainexit) f->s_flags |= SF_MAINEXIT;
    enter(f);
    line("\tnop");
    EXPECT_EQ(gText.substr(0, strlen(r.start)), r.start) << r.dev;
  }
  // An object of a named section: the section is the psect, "local" and
  // the merge digit gone.
  SetUp();
  device("NYX14ZQ01");
  // The first element is the section name. It replaces bssBANK0 in the directive and in the __p
  // label, while the class and the remaining flags still come from the row below. The symbol
  // refers to this local array, so it must stay in scope until line() has written the output.
  const void *section[3] = {"mysec", nullptr, nullptr};
  Symbol *o = object("_o", gTypes.tUchar);
  o->s_section = section;
  PsectDesc bss{"bssBANK0", 2, "local,class=BANK0,space=1,delta=1,noexec", 24, nullptr, 1, nullptr};
  emitObjectPsect(o, &bss, 0);
  line("_o:");
  EXPECT_EQ(gText, "psect\tmysec,class=BANK0,space=1,delta=1,noexec\nglobal __pmysec\n__pmysec:\n_o:\n");
}

TEST_F(Nyx1xPsects, EmitSpaceByPsectKind) {
  device("NYX14ZQ01");
  emitObjectPsect(nullptr, target_stringsPsect(), 0);
  asmEnsurePsect();
  // What a reservation looks like depends on the psect that is open. In the string table three
  // units become three retlw 0 lines; in the bss psect further down they become a single "ds 3".
  // The exact count of 3 also proves that emitSpace(0) writes nothing.
  emitSpace(3);
  emitSpace(0);
  EXPECT_EQ(count(gText, "\tretlw\t0\n"), 3) << gText;
  PsectDesc bss{"bssCOMMON", 2, "class=COMMON,space=1,delta=1,noexec", 24, nullptr, 1, nullptr};
  gText.clear();
  emitObjectPsect(nullptr, &bss, 0);
  asmEnsurePsect();
  emitSpace(3);
  EXPECT_EQ(gText, "psect\tbssCOMMON,class=COMMON,space=1,delta=1,noexec\nglobal __pbssCOMMON\n__pbssCOMMON:\n\tds\t3\n");
}

TEST_F(Nyx1xPsects, StringTableHeaders) {
  // {device, string bytes: the lines the header must hold and must not}
  const char *testIni = ORVIK_SOURCE_DIR "/tests/fixtures/cg14/nyx12zq6t.ini";
  struct {
    const char *dev;
    uint32_t strings;
    bool small;
    const char *has, *hasNot;
  } rows[] = {
      {"NYX12ZQ01", 15, true, ";\tString table - string pointers are 1 byte each\n", "stringtext"},
      {"NYX12ZQ01", 15, true, "\tandlw 31\n\taddwf\tpc\n", "psect\tstringtext"},
      {"NYX12ZQ2T", 40, true, "\tandlw 63\n", "psect\tstringtext"},
      {"NYX12ZQ2T", 60, false, "psect\tstringtext1,class=ENTRY,delta=2,noexec\n", "\tretlw\t0\n\tglobal    __end"},
      {"NYX14ZQ01", 15, true, "stringcode:stringdir:\nmovlw high(stringdir)\n", "andlw"},
      {"NYX16ZQ01", 15, false, "psect\tstringtext1,class=STRCODE,delta=2,noexec\n", "stringtab"},
  };
  // The two NYX12ZQ2T rows bracket the switch between models: 40 bytes still fit the small one,
  // with a mask of 63, whereas 60 bytes move to a separate stringtext1 psect. That device comes
  // from the test's own description file, the others from the shipped one.
  for (auto &r : rows) {
    SetUp();
    device(r.dev, strcmp(r.dev, "NYX12ZQ2T") == 0 ? testIni : ORVIK_SOURCE_DIR "/data/dat/nyxc.ini");
    // The byte count has to be in place before the model is queried and before the psect is
    // opened, since the header text differs with it.
    gAlloc.stringBytes = r.strings;
    std::string at = std::string(r.dev) + " " + std::to_string(r.strings);
    EXPECT_EQ(nyx1x_smallConstModel() != 0, r.small) << at;
    emitObjectPsect(nullptr, target_stringsPsect(), 0x200000);
    line("\tretlw\t65");
    line("\tretlw\t0");
    EXPECT_NE(gText.find(r.has), std::string::npos) << at << "\n" << gText;
    EXPECT_EQ(gText.find(r.hasNot), std::string::npos) << at << "\n" << gText;
    // NYX16ZQ01 writes no stringtab at all, as its hasNot entry demands, so the base and end
    // labels are expected just on the other devices.
    if (strcmp(r.dev, "NYX16ZQ01") != 0) {
      EXPECT_EQ(count(gText, "stringtab:\n\tglobal    __stringtab\n__stringtab:\n"), 1) << at;
      EXPECT_NE(gText.find("\tglobal __stringbase\n__stringbase:\n"), std::string::npos) << at;
      EXPECT_NE(gText.find("\tglobal    __end_of__stringtab\n__end_of__stringtab:\n"), std::string::npos) << at;
      EXPECT_EQ(gNyx1xPsect.btempUsed, 1) << at;
    }
    // In the small model the end label follows a retlw 0 and a return to psect strings. The
    // 60-byte row forbids a retlw 0 directly before an end label.
    if (r.small) {
      EXPECT_NE(gText.find("\tretlw\t0\npsect\tstrings\n\tglobal    __end_of__stringtab"), std::string::npos) << gText;
    }
  }
}

TEST_F(Nyx1xPsects, AbsoluteObjectsAndReservations) {
  device("NYX14ZQ01");
  VarSpace data{};
  data.v_space = 1;
  data.v_name = "BANK0";
  Symbol *x = object("_x", gTypes.tUchar, &data);
  x->s_flags |= ABSADDR;
  // 0x20 appears in decimal: the DABS fields are space 1, address 32, size 1 and the name.
  x->s_addr = 0x20;
  emitAbsObject(x);
  EXPECT_EQ(gText, "\tDABS\t1,32,1,_x\n\n");
  EXPECT_NE(x->s_flags & SF_WRITTEN, 0u);
  gText.clear();
  Symbol *b = object("_b", gTypes.tBit, &data);
  b->s_flags |= ABSADDR;
  // A bit object's address counts bits. 0x101 is 257, written first with size 0 and the name; the
  // byte that holds it is 257 / 8 = 32, reserved by a second DABS with the name as a comment.
  b->s_addr = 0x101;
  emitAbsObject(b);
  EXPECT_EQ(gText, "\tDABS\t1,257,0,_b\n\tDABS\t1,32,1\t;_b\n\n");
  // Outside a data space: an equate.  An unused one in a register space:
  // only marked.
  VarSpace sfr{};
  sfr.v_space = 1;
  sfr.v_flags = VS_REG;
  gText.clear();
  Symbol *r = object("_r", gTypes.tUchar, &sfr);
  r->s_flags |= ABSADDR;
  r->s_addr = 5;
  emitAbsObject(r);
  EXPECT_EQ(gText, "");
  EXPECT_NE(r->s_flags & SF_WRITTEN, 0u);
  // The same symbol is emitted again although SF_WRITTEN is already set, so that mark does not
  // stop the output. The reference count decides: 0 gave no text, 1 gives the equate.
  r->s_refcount = 1;
  emitAbsObject(r);
  EXPECT_EQ(gText, "_r\tset\t5\n");
  // An EEPROM object: its psect, its label and a "db 0h" per byte.
  VarSpace ee{};
  ee.v_space = 3;
  PsectDesc eebss{"eeprom_bss", 2, "class=EEDATA,space=3,delta=2,noexec", 24, nullptr, 2, nullptr};
  ee.v_bss = &eebss;
  Symbol *e = object("_e", typeArrayOf(gTypes.tUchar, 2), &ee);
  gText.clear();
  // Membership of bssList selects the space's v_bss row, eebss. The array of two bytes then yields
  // two db lines under the label.
  e->s_datalist = &gAlloc.bssList;
  emitAbsObject(e);
  EXPECT_EQ(gText, "psect\teeprom_bss,class=EEDATA,space=3,delta=2,noexec\nglobal __peeprom_bss\n__peeprom_bss:\n"
                   "_e:\n\tdb 0h\n\tdb 0h\n\n");
  // A large-RAM data object: no psect, the lowest address per psect name.
  VarSpace big{};
  big.v_space = 1;
  big.v_flags = VS_BIGRAM;
  big.v_name = "BIGRAM";
  PsectDesc bigdata{"dataBIGRAM", 2, "class=BIGRAM", 0x4019, nullptr, 1, nullptr};
  big.v_data = &bigdata;
  gText.clear();
  // The lowest address comes second, so neither keeping the first nor keeping the last would pass.
  // All three objects share one psect name and must leave one record holding 0x2050, which is the
  // 8272 in the DABS line.
  for (uint64_t addr : {0x2100u, 0x2050u, 0x2200u}) {
    Symbol *o = object("_g", typeArrayOf(gTypes.tUchar, 100), &big);
    o->s_datalist = &gAlloc.dataList;
    o->s_addr = addr;
    emitAbsObject(o);
  }
  EXPECT_EQ(count(gText, "DABS 1,"), 3);
  EXPECT_NE(gText.find("DABS 1,8272,0,_g\t;BIGRAM\n"), std::string::npos) << gText;
  ASSERT_EQ(vec_size(gNyx1xPsect.bigDataAddrs), 1u);
  EXPECT_EQ(((Nyx1xPsectAddr *)vec_elementAt(gNyx1xPsect.bigDataAddrs, 0))->addr, 0x2050u);
}

TEST_F(Nyx1xPsects, ConstantSizeLimitOnBaseline) {
  // {device, size: reported}
  struct {
    const char *dev;
    uint32_t size;
    bool reported;
  } rows[] = {{"NYX12ZQ03", 256, true}, {"NYX12ZQ03", 255, false}, {"NYX14ZQ01", 256, false}};
  // 255 and 256 sit on either side of the limit, and NYX14ZQ01 shows that the limit is confined to
  // baseline. The label is expected in each row, so the alert does not suppress output.
  for (auto &r : rows) {
    SetUp();
    device(r.dev);
    Symbol *c = object("_big", typeArrayOf(gTypes.tUchar, r.size));
    c->s_datalist = &gAlloc.constList;
    emitObjectLabel(c);
    EXPECT_EQ(gMsgs.find("(1391) constant object size of 256 exceeds the maximum of 255 for this chip") != std::string::npos,
              r.reported)
        << r.dev << " " << r.size << gMsgs;
    EXPECT_NE(gText.find("_big:\n"), std::string::npos);
  }
  // The initialiser's label only in an EEPROM space.
  SetUp();
  device("NYX14ZQ01");
  VarSpace ee{};
  ee.v_space = 3;
  emitConstObjectLabel(object("_c", gTypes.tUchar));
  EXPECT_EQ(gText, "");
  emitConstObjectLabel(object("_e", gTypes.tUchar, &ee));
  EXPECT_EQ(gText, "_e:\n");
}

TEST_F(Nyx1xPsects, NamedRowsCountersAndSuppression) {
  // A constant at a fixed address on NYX14: the string table first (its
  // pointers two bytes), then the constant's own psect, "local" dropped.
  device("NYX14ZQ01");
  VarSpace code{};
  code.v_space = 0;
  Symbol *c = object("_c", gTypes.tUchar, &code);
  c->s_flags |= ABSADDR;
  // The constant is entered by hand into its initialiser list, constList and absConstBytes, since
  // object() does none of this. The list has one element, the symbol itself, and is destroyed
  // after the checks, so c must not be emitted after that.
  c->s_init = vec_new();
  vec_add(c->s_init, c);
  vec_add(gAlloc.constList, c);
  c->s_datalist = &gAlloc.constList;
  gAlloc.absConstBytes = 1;
  emitObjectPsect(c, target_stringsPsect(), 0);
  line("\tretlw\t1");
  EXPECT_EQ(gText.find("psect\tstrings,class=STRING,delta=2,noexec\n"), 0u) << gText;
  EXPECT_NE(gText.find(";\tString table - string pointers are 2 bytes each\n"), std::string::npos) << gText;
  EXPECT_NE(gText.find("__end_of__stringtab:\npsect\t_c_text,class=CODE,delta=2,noexec\nglobal __p_c_text\n__p_c_text:\n\tretlw\t1\n"),
            std::string::npos)
      << gText;
  vec_destroy(c->s_init);
  // Switch tables: a new number only when forced, "local" kept.
  gText.clear();
  PsectDesc *sw = nyx1x_psectRow(10);
  // The first pass opens swtext1. The second asks for the same row unforced and writes nothing.
  // The third forces a change and gets swtext2, with its flags written in full because it is a new
  // psect.
  for (int force : {0, 0, 1}) {
    emitObjectPsect(nullptr, sw, 0);
    nyx1x_ensurePsect(force);
  }
  EXPECT_EQ(gText, "psect\tswtext1,local,class=CONST,delta=2\nglobal __pswtext1\n__pswtext1:\n"
                   "psect\tswtext2,local,class=CONST,delta=2\nglobal __pswtext2\n__pswtext2:\n");
  // The jump table: its function's name off baseline unless its address
  // is taken.
  // {device, address taken: the psect name}
  struct {
    const char *dev;
    bool taken;
    const char *name;
  } rows[] = {{"NYX14ZQ01", false, "jmp_tab__h"}, {"NYX14ZQ01", true, "jmp_tab"}, {"NYX12ZQ03", false, "jmp_tab"}};
  // Only the first row gets a table named after its function. Taking the address, or a baseline
  // device, brings back the common name jmp_tab.
  for (auto &r : rows) {
    SetUp();
    device(r.dev);
    Symbol *h = function("_h");
    if (r.taken) h->s_track |= 0x100;
    emitObjectPsect(h, nyx1x_psectRow(11), 0);
    asmEnsurePsect();
    EXPECT_EQ(gText, std::string("psect\t") + r.name + ",class=ENTRY,delta=2\nglobal __p" + r.name + "\n__p" + r.name + ":\n")
        << r.dev;
  }
  // A function at a fixed address keeps its name, however long.
  SetUp();
  device("NYX14ZQ01");
  // 1 + 199 characters make a name of 200, and the "_text" suffix brings the psect name to 205.
  // The checks need the full length in both the directive and the label, so a shortened name would
  // fail.
  std::string longName = "_" + std::string(199, 'q');
  Symbol *a = function(stringcache_add(longName.c_str()));
  a->s_flags |= ABSADDR;
  enter(a);
  line("\tnop");
  std::string psect = longName + "_text";
  ASSERT_EQ(psect.size(), 205u);
  EXPECT_EQ(gText.find("psect\t" + psect + ",class=CODE,delta=2,group=3\n"), 0u) << gText.substr(0, 300);
  EXPECT_NE(gText.find("__p" + psect + ":\t;psect for function " + longName + "\n"), std::string::npos);
  // Under suppression and in the pre-pass nothing is written.
  for (int prepass : {0, 1}) {
    SetUp();
    device("NYX14ZQ01");
    // Exactly one of the two switches is on in each pass: suppression when prepass is 0, summary
    // when it is 1. Both are cleared before the checks because neither SetUp() nor TearDown()
    // resets them. A null last means the psect was not recorded as open, so a later request would
    // still write its directive.
    suppress_output = !prepass, gCg.summary = (uint8_t)prepass;
    emitObjectPsect(nullptr, target_stringsPsect(), 0);
    asmEnsurePsect();
    suppress_output = 0, gCg.summary = 0;
    EXPECT_EQ(gText, "") << prepass;
    EXPECT_EQ(gNyx1xPsect.last, nullptr) << prepass;
  }
}

}  // namespace
