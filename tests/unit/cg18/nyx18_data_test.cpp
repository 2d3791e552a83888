// NYX18 data objects: string bytes, reservations by psect kind, labels,
// absolute objects inside and outside BIGRAM, far objects, the reports
// of absolute objects with initial values, the linker names of absolute
// objects and the rom objects of the Vorn modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "alert.h"
#include "cg18test.h"
#include "cgtest.h"
#include "cmode.h"
#include "code.h"
#include "lists.h"
#include "main.h"
#include "outfile.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "types.h"

namespace {

using cg18test::gMsgs;

// Checks the assembler text and messages produced for data objects. SetUp rebuilds the module
// state, then the memory spaces, and opens the output; a test builds symbols with object(), passes
// them to an emitter and compares text() with the exact lines expected. Reading text() also
// empties it, so each comparison covers just what was written since the previous one. Messages are
// gathered separately in gMsgs, and TearDown closes the output and drops the device's memory
// spaces.
class Nyx18Data : public cg18test::CodeTest {
 protected:
  MemorySpace *ms = nullptr;
  void SetUp() override {
    // The space list hangs off the global gCg, so it is cleared before setup as well as after; a
    // device added by bigramDevice() must not reach the next test.
    gCg.memSpaces = nullptr;
    cgtest::freshModules();
    space_reset();
    code_reset();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    openOutput();
    cg18test::captureMessages();
  }
  void TearDown() override {
    closeOutput();
    gCg.memSpaces = nullptr;
  }
  /* A device whose BIGRAM class covers 0x100-0x4FF. */
  void bigramDevice() {
    // Must run before the emitter under test, since the BIGRAM range is looked up through
    // gCg.memSpaces. Tests that skip it run with no device range.
    MemorySpace tmpl{};
    tmpl.name = "RAM";
    tmpl.number = 1;
    tmpl.unit = 8;
    ms = add_memory_space(&gCg.memSpaces, &tmpl);
    MemoryClass *c = add_class(ms, "BIGRAM", 8, 0, 0, 0);
    add_class_range(c, LIST_TOTAL, 0x100, 0x4FF, 0);
  }
  // Leaves s_space null; a test that needs a placed object sets the space itself. The address
  // matters only together with ABSADDR in the flags.
  Symbol *object(const char *name, Type *t, uint32_t storage, uint64_t flags = 0, uint64_t addr = 0) {
    Symbol *s = new Symbol{};
    s->s_basename = s->s_lexname = name;
    s->s_type = t;
    s->s_storage = storage;
    s->s_flags = flags;
    s->s_addr = addr;
    return s;
  }
};

// Bytes print as signed values, so 128 becomes -128. Only letters and digits get a character
// comment: '/' (47) and '{' (123) lie just outside '0'..'9' and 'a'..'z' and get none. The length
// decides the end, so the final zero is written as data.
TEST_F(Nyx18Data, StringBytesAreSignedWithCharacterComments) {
  const unsigned char bytes[] = {65, 128, '0', 'z', '/', '{', 0};
  emitStringBytes(bytes, sizeof bytes);
  EXPECT_EQ(text(), "\tdb\t65\t;'A'\n\tdb\t-128\n\tdb\t48\t;'0'\n\tdb\t122\t;'z'\n\tdb\t47\n\tdb\t123\n\tdb\t0\n");
  emitStringBytes(bytes, 0);
  EXPECT_EQ(text(), "");
}

// Kinds 10 and 37 write one zero byte per line, while kind 1 reserves the whole count with a
// single ds. A count of 0 writes nothing, not even an empty ds.
TEST_F(Nyx18Data, SpaceByPsectKind) {
  struct {
    uint32_t kind, count;
    const char *text;
  } rows[] = {{10, 3, "\tdb   0\n\tdb   0\n\tdb   0\n"}, {37, 1, "\tdb   0\n"}, {1, 3, "\tds   3\n"},
              {10, 0, ""}, {2, 0, ""}};
  for (auto &r : rows) {
    gCode.psectKind = r.kind;
    emitSpace(r.count);
    EXPECT_EQ(text(), r.text) << r.kind << " " << r.count;
  }
}

TEST_F(Nyx18Data, LabelsOfGlobalsAndLocals) {
  Symbol *g = object("_g", gTypes.tUchar, GLOBVAR);
  Symbol *l = object("_l", gTypes.tUchar, GLOBVAR, SF_REFERENCED);
  Symbol *s = object("_s", gTypes.tUchar, STATVAR);
  emitObjectLabel(g);
  emitObjectLabel(l);
  emitObjectLabel(s);
  EXPECT_EQ(text(), "\tglobal\t_g\n_g:\n\tglobal\t_l\n_l:\n_s:\n");
  // Emitting a label also sets flag 0x1 on the symbol, whatever its storage.
  for (Symbol *o : {g, l, s}) EXPECT_TRUE(o->s_flags & 0x1);
}

// Inside BIGRAM a DABS line gives space, address, size and name. A static keeps its equ there,
// while the global _c gets the DABS alone. The bit _e has a bit address: 0x908 is 2312, and 2312 /
// 8 = 289, which falls in 0x100-0x4FF, so a second DABS reserves that byte.
TEST_F(Nyx18Data, AbsoluteObjectsAndBigram) {
  bigramDevice();
  struct {
    const char *name;
    Type *t;
    uint32_t storage;
    uint64_t addr;
    const char *text;
  } rows[] = {
      {"_a", gTypes.tUchar, STATVAR, 0x50, "_a  equ     80\n"},
      {"_b", gTypes.tUchar, STATVAR, 0x120, "_b  equ     288\n\n\tDABS\t1,288,1,_b\n"},
      {"_c", gTypes.tInt, GLOBVAR, 0x120, "\n\tDABS\t1,288,2,_c\n"},
      {"_d", gTypes.tUchar, GLOBVAR, 0x50, "\tglobal\t_d\n_d  equ     80\n"},
      {"_e", gTypes.tBit, STATVAR, 0x908, "_e  equ     2312\n\n\tDABS\t1,2312,0,_e\n\n\tDABS\t1,289,1\t;_e\n"},
  };
  for (auto &r : rows) {
    Symbol *o = object(r.name, r.t, r.storage, ABSADDR, r.addr);
    emitAbsObject(o);
    EXPECT_EQ(text(), r.text) << r.name;
    EXPECT_TRUE(o->s_flags & 0x1) << r.name;
  }
  // Flag 0x400: not looked up in BIGRAM.
  emitAbsObject(object("_f", gTypes.tUchar, STATVAR, ABSADDR | 0x400, 0x120));
  // Same address as _b, yet only the equ appears.
  EXPECT_EQ(text(), "_f  equ     288\n");
}

TEST_F(Nyx18Data, RelocatableObjectsReserveTheirBytes) {
  VarSpace *far = varspaceMake("FARRAM", 8, nullptr, 1, 0);
  // The bank number -4 selects the rept block of zero bytes in place of ds.
  far->v_bank = -4;
  VarSpace *ram = varspaceMake("BANK0", 8, nullptr, 1, 0);
  ram->v_bank = 0;
  Symbol *f = object("_f", typeArrayOf(gTypes.tUchar, 3), STATVAR);
  f->s_space = far;
  emitAbsObject(f);
  EXPECT_EQ(text(), "_f:\n\trept 3\n\t\tdb\t0\n\tendm\n");
  Symbol *v = object("_v", gTypes.tInt, GLOBVAR);
  v->s_space = ram;
  emitAbsObject(v);
  EXPECT_EQ(text(), "\tglobal\t_v\n_v:\n       ds      2\n");
  // A bit object with no space still reserves 1 unit; the function type after it writes nothing at
  // all.
  Symbol *b = object("_b", gTypes.tBit, STATVAR);
  emitAbsObject(b);
  EXPECT_EQ(text(), "_b:\n       ds      1\n");
  emitAbsObject(object("_fn", typeDerive(gTypes.tVoid, T_FTN), GLOBVAR));
  EXPECT_EQ(text(), "");
}

// An object without a space is reported as RAM under 1349, one in EEDATA as EEPROM under 2027.
// Both reports collect in gMsgs, so the checks search for parts of it.
TEST_F(Nyx18Data, AbsoluteInitialisationReports) {
  VarSpace *ee = varspaceMake("EEDATA", 8, nullptr, 3, 0);
  Symbol *r = object("_r", gTypes.tUchar, GLOBVAR, ABSADDR, 0x60);
  Symbol *e = object("_e", gTypes.tUchar, GLOBVAR, ABSADDR, 0x10);
  e->s_space = ee;
  reportAbsInit(r);
  reportAbsInit(e);
  EXPECT_NE(gMsgs.find("(1349)"), std::string::npos) << gMsgs;
  EXPECT_NE(gMsgs.find("\"_r\" in RAM"), std::string::npos) << gMsgs;
  EXPECT_NE(gMsgs.find("(2027)"), std::string::npos) << gMsgs;
  EXPECT_NE(gMsgs.find("\"_e\" in EEPROM"), std::string::npos) << gMsgs;
}

// Sizes 1 to 3 are returned as they are; a long gives 0, meaning not small. sym_inBigram gives 1
// just for an object placed in BIGRAM and compared with a different space; the same space, an
// unplaced object or a null argument gives 0.
TEST_F(Nyx18Data, SmallSizesAndBigramMembership) {
  struct {
    Type *t;
    uint32_t small;
  } rows[] = {{gTypes.tUchar, 1}, {gTypes.tInt, 2}, {typeArrayOf(gTypes.tUchar, 3), 3}, {gTypes.tLong, 0}};
  for (auto &r : rows) EXPECT_EQ(symSmallSize(object("_x", r.t, GLOBVAR)), r.small);
  VarSpace *big = varspaceMake("BIGRAM", 8, nullptr, 1, 0);
  big->v_size = 0x400;
  VarSpace *bank = varspaceMake("BANK1", 8, nullptr, 1, 0);
  bank->v_size = 0x100;
  Symbol *o = object("_o", typeArrayOf(gTypes.tUchar, 8), GLOBVAR);
  EXPECT_EQ(sym_inBigram(o, bank), 0);
  o->s_space = big;
  EXPECT_EQ(sym_inBigram(o, bank), 1);
  EXPECT_EQ(sym_inBigram(o, big), 0);
  o->s_space = bank;
  EXPECT_EQ(sym_inBigram(o, nullptr), 0);
  EXPECT_EQ(sym_inBigram(nullptr, bank), 0);
}

// Without ABSADDR nothing is written. Flag 0x10000 adds a set of the name to its address, 0x1F0.
// In code space the address goes to a second symbol with the suffix _absconstaddr, and _a itself
// is only declared global.
TEST_F(Nyx18Data, LinkerNamesOfAbsoluteObjects) {
  VarSpace *ram = varspaceMake("BANK1", 8, nullptr, 1, 0);
  struct {
    uint64_t flags;
    VarSpace *space;
    const char *text;
  } rows[] = {
      {0, ram, ""},
      {ABSADDR, ram, "\tglobal\t_a\n"},
      {ABSADDR | 0x10000, ram, "\tglobal\t_a\n_a\tset\t0x1F0\n"},
      {ABSADDR, gSpace.code, "\tglobal\t_a\n\tglobal\t_a_absconstaddr\n_a_absconstaddr\tset\t0x1F0\n"},
  };
  for (auto &r : rows) {
    Symbol *a = object("_a", gTypes.tUchar, GLOBVAR, r.flags, 0x1F0);
    a->s_space = r.space;
    emitAbsConstSym(a);
    EXPECT_EQ(text(), r.text) << r.text;
  }
}

TEST_F(Nyx18Data, RomObjectsOfTheVornModes) {
  Symbol *r = object("_r", typeNewQual(gTypes.tUchar, 0x400000), GLOBVAR);
  Symbol *plain = object("_p", gTypes.tUchar, GLOBVAR);
  // The same qualified object is refused before the mode is set and accepted after, so both the
  // mode and the 0x400000 qualifier are required.
  EXPECT_EQ(vornPlaceRomObject(r), 0);
  cmode_set("vorn");
  EXPECT_EQ(vornPlaceRomObject(plain), 0);
  EXPECT_EQ(plain->s_space, nullptr);
  EXPECT_EQ(vornPlaceRomObject(r), 1);
  EXPECT_EQ(r->s_space, gSpace.code);
  // TearDown does not restore the mode, so the test does it here.
  cmode_set("");
}

}  // namespace
