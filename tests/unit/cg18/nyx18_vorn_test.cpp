// Vorn named sections on the NYX18: the psect rows named after a symbol's
// section, the address line of an absolute section's psect, code sections,
// the spaces of the classes sections are mapped to ("sec="), start-up's
// copy and clear per section, the names of Vorn inline assembly, the order
// of objects by section, and the declaration work for absolute sections
// and rom objects.
#include <gtest/gtest.h>

#include <string>

#include "alert.h"
#include "cgen.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "cmode.h"
#include "code.h"
#include "lex.h"
#include "lists.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "vorn.h"

namespace {

// Drives the Vorn section code from intermediate-file records to assembler text. A test usually
// feeds section records through read(), declares symbols with global(), which raises the
// declaration event, and then calls an emitter or query. Output collects in gOutText until text()
// takes it, and messages collect in gMsgs. Mode, chip, hooks and section tables are global state,
// so SetUp resets them in the "vorn" mode and TearDown returns to "mrb". Several tests switch to
// "mrb" themselves at the end, to show that the same request then ignores sections.
std::string gOutText, gMsgs;
void record(const char *text, uint32_t length) { gOutText.append(text, length); }
void capture(const char *line) { gMsgs += line; }

class Nyx18Vorn : public ::testing::Test {
 protected:
  ChipArch arch{128, "NYX18"};
  ChipInfo chip{};
  MemorySpace data{}, prog{};
  void SetUp() override {
    cgtest::freshModules();
    code_reset();
    psect_reset();
    startup_reset();
    end_reset();
    mach_reset();
    vorn_reset();
    space_reset();
    cgen_outReset();
    chip.c_arch = &arch;
    chip.c_chip.ramsize = 0x1000;
    chip.c_chip.romtop = 0x7FFF;
    chip.c_chip.romsize = 0x8000;
    gCg.chip = &chip;
    setupTarget();
    gOut.write = record;
    data.number = 1;
    prog.number = 0;
    suppress_output = 0;
    gOutText.clear();
    gMsgs.clear();
    // The hook is installed before the mode and the spaces are set up, so a message from those
    // calls would also land in gMsgs.
    alert_setOutputHook(capture);
    alert_setErrorLimit(100);
    cmode_set("vorn");
    spacesInit();
    vornInit();
  }
  void TearDown() override {
    cmode_set("mrb");
    alert_setOutputHook(nullptr);
    vorn_reset();
    gCg.chip = nullptr;
    gOut.write = nullptr;
    gLex.curFunc = nullptr;
  }
  std::string text() {
    std::string s;
    // The swap hands over the text and leaves the buffer empty, so each call returns only what was
    // written since the previous one.
    s.swap(gOutText);
    return s;
  }
  static void read(const char *text) {
    IcodeReader r;
    lex_initText(&r, text);
    lex_begin();
    readIntermediateFile(&r);
  }
  // A global declared at line `line` of t.c, after the records read.
  static Symbol *global(const char *name, Type *type, uint32_t line, int storage = GLOBVAR) {
    Symbol *s = symLookup(name);
    s->s_storage = storage;
    s->s_type = type;
    s->s_filename = stringcache_add("t.c");
    s->s_line = line;
    // The event comes last because name, type, file and line must be in place when the section
    // code looks at the symbol.
    vornDeclEvent(1, s);
    return s;
  }
  // A space made from a data class of that name over [low, low + size).
  VarSpace *classSpace(const char *name, uint32_t low, uint32_t size, MemorySpace *ms, uint64_t flags = 0) {
    MemoryClass *cls = new MemoryClass{};
    cls->name = stringcache_add(name);
    cls->space = ms;
    cls->delta = flags;
    VarSpace *v = varspaceMake(name, 8, nullptr, (int32_t)ms->number, 0);
    v->v_class = cls;
    v->v_low = low;
    v->v_size = size;
    // A start value that no test expects, so a bank of 2 or -2 seen later must come from
    // setupSpaceClasses. The five psects below are all filled in for the same reason: a test can
    // then see which are dropped or replaced.
    v->v_bank = -3;
    v->v_cstack = new PsectDesc{"cstack", 2, nullptr, 34, nullptr, 0, nullptr};
    v->v_bss = new PsectDesc{"bss", 2, nullptr, 35, nullptr, 0, nullptr};
    v->v_data = new PsectDesc{"data", 2, nullptr, 36, nullptr, 0, nullptr};
    v->v_idata = new PsectDesc{"idata", 2, nullptr, 37, nullptr, 0, nullptr};
    v->v_nv = new PsectDesc{"nv", 2, nullptr, 38, nullptr, 0, nullptr};
    EXPECT_EQ(setupSpaceClasses(v, cls), 1);
    return v;
  }
  std::string directive(Symbol *s, PsectDesc *d) {
    // The result is everything pending, not just this directive, so earlier output has to be taken
    // with text() first.
    emitObjectPsect(s, d, 0);
    asmEnsurePsect();
    return text();
  }
};

TEST_F(Nyx18Vorn, DataRowsTakeTheSectionsNameAndClass) {
  vornSectionMapSpace("fast", "FASTRAM");
  vornSectionMapSpace("tab", "TABROM");
  VarSpace *ram = classSpace("FASTRAM", 0x200, 0x100, &data);
  classSpace("TABROM", 0x4000, 0x100, &prog, 0x400000);
  read("\"1 t.c\n[p S u 0 0 fast ]\n[p S r 0 0 tab ]\n");
  Symbol *u = global("_u", gTypes.tUchar, 10);
  // The 0x400000 qualifier makes this a rom object, so it belongs to the section of the "r"
  // record, while _u takes the one of the "u" record.
  Symbol *r = global("_r", typeAddQual(gTypes.tUchar, 0x400000), 11);
  struct {
    // The order of the rows matters. The first request for a section writes the full attributes
    // and its global label, and the second, kind 6, writes only the short form. Kind 9 appends
    // "_i" to the section name and places it in class CODE.
    Symbol *sym;
    uint32_t kind;
    const char *want;
  } rows[] = {
      {u, 5, "psect\tfast,class=FASTRAM,space=1,delta=1,noexec\nglobal __pfast\n__pfast:\n"},
      {u, 6, "psect\tfast\n"},
      {u, 9, "psect\tfast_i,class=CODE,space=0,delta=1,noexec\nglobal __pfast_i\n__pfast_i:\n"},
      {r, 10, "psect\ttab,class=TABROM,space=0,delta=1,reloc=2,noexec\nglobal __ptab\n__ptab:\n"},
  };
  for (auto &row : rows) EXPECT_EQ(directive(row.sym, psect_descriptor(row.kind)), row.want) << row.kind;
  EXPECT_EQ(u->s_space, nullptr);
  EXPECT_EQ(vornSymSectionSpace(u), ram);
  // An absolute romdata section's psect names its address first.
  read("\"20 t.c\n[p S r 0 0 tabs @ 16384 ]\n");
  Symbol *a = global("_a", typeAddQual(gTypes.tUchar, 0x400000), 30);
  ASSERT_STREQ(vornSymSectionName(a), "tabs");
  // The address is written in decimal through an equ before the psect line. Section tabs was never
  // mapped to a class, so it gets CONST instead of a class of its own.
  EXPECT_EQ(directive(a, psect_descriptor(11)),
            "global vornabssec_tabs\nvornabssec_tabs equ 16384\n"
            "psect\ttabs,class=CONST,space=0,delta=1,reloc=2,noexec\nglobal __ptabs\n__ptabs:\n");
}

TEST_F(Nyx18Vorn, CodeSectionsGetTheirOwnPsect) {
  vornSectionMapSpace("fastcode", "FASTROM");
  read("\"1 t.c\n[p S c 0 0 fastcode ]\n");
  Symbol *f = global("_f", typeDerive(gTypes.tVoid, T_FTN), 5);
  read("\"10 t.c\n[p S c 0 0 boot @ 512 ]\n");
  Symbol *g = global("_g", typeDerive(gTypes.tVoid, T_FTN), 15);
  read("\"20 t.c\n[p S c 0 0 ]\n");
  Symbol *h = global("_h", typeDerive(gTypes.tVoid, T_FTN), 25);
  // Only fastcode was mapped, so it gets class FASTROM, while boot falls back to CODE and also has
  // its address written.
  EXPECT_EQ(directive(f, psect_descriptor(1)), "psect\tfastcode,class=FASTROM,space=0,delta=1,reloc=2\n"
                                                "global __pfastcode\n__pfastcode:\n");
  EXPECT_EQ(directive(g, psect_descriptor(1)), "global vornabssec_boot\nvornabssec_boot equ 512\n"
                                                "psect\tboot,class=CODE,space=0,delta=1,reloc=2\n"
                                                "global __pboot\n__pboot:\n");
  // A function in the default code section and the same request outside
  // the Vorn modes keep the text psects.
  EXPECT_EQ(directive(h, psect_descriptor(1)), "psect\ttext0,class=CODE,space=0,reloc=2\nglobal __ptext0\n__ptext0:\n");
  // Requests another psect in between and discards its text. The request after it gets the short
  // form, because text0 was already announced in full for _h.
  directive(nullptr, psect_descriptor(15));
  cmode_set("mrb");
  EXPECT_EQ(directive(f, psect_descriptor(1)), "psect\ttext0\n");
}

TEST_F(Nyx18Vorn, SectionSpacesFromTheTargetKey) {
  Vector *w = vec_new();
  // The second option has no class after a comma and draws message 680. The first one must take
  // effect all the same, as the FASTRAM lookup below shows.
  for (const char *k : {"sec=fast,FASTRAM", "sec=bare"}) vec_add(w, (void *)k);
  parseTargetOptions(w);
  vec_destroy(w);
  EXPECT_NE(gMsgs.find("(680)"), std::string::npos);
  ASSERT_TRUE(vornHashHasValue("FASTRAM"));
  MemoryClass fastCls{}, plainCls{};
  fastCls.name = "FASTRAM";
  plainCls.name = "BANK3";
  fastCls.space = plainCls.space = &data;
  EXPECT_TRUE(spaceClassIsData(&fastCls));
  // Both classes lie in the same data space. Only the one a section is mapped to stops being plain
  // RAM.
  EXPECT_FALSE(spaceClassIsPlainRam(&fastCls));
  EXPECT_TRUE(spaceClassIsPlainRam(&plainCls));
  // The section's space: no stack or persistent psect, the Vorn rows, the
  // bank of its range, listed with the banked spaces; it does not count
  // as the largest bank.
  VarSpace *v = classSpace("FASTRAM", 0x200, 0x100, &data);
  EXPECT_EQ(v->v_cstack, nullptr);
  EXPECT_EQ(v->v_nv, nullptr);
  EXPECT_EQ(psectKind(v->v_bss), 5u);
  EXPECT_EQ(psectKind(v->v_data), 6u);
  EXPECT_EQ(psectKind(v->v_idata), 9u);
  // Addresses 0x200 to 0x2FF fill exactly one 256-byte bank, number 2.
  EXPECT_EQ(v->v_bank, 2);
  EXPECT_EQ(gCode.largestBank, 0u);
  Vector *banked = bankSpacesAll();
  // An index below the vector's size means the space was found in the list.
  EXPECT_LT(vec_indexOf(banked, v), vec_size(banked));
  EXPECT_FALSE(space_notVornNamed(v, nullptr));
  // A section across two banks has no one bank.
  vornSectionMapSpace("wide", "WIDERAM");
  // 0x2F0 plus 0x20 bytes ends at 0x30F, so the range touches banks 2 and 3 and the result is -2.
  EXPECT_EQ(classSpace("WIDERAM", 0x2F0, 0x20, &data)->v_bank, -2);
  // A program-memory class keeps only the romdata row.
  VarSpace *rom = classSpace("ROMCLS", 0x4000, 0x100, &prog, 0x400000);
  EXPECT_EQ(rom->v_bss, nullptr);
  EXPECT_EQ(rom->v_data, nullptr);
  EXPECT_EQ(psectKind(rom->v_idata), 10u);
  // Outside the Vorn modes the class is an ordinary one.
  cmode_set("mrb");
  EXPECT_TRUE(spaceClassIsPlainRam(&fastCls));
}

TEST_F(Nyx18Vorn, ObjectsOfASectionGoOnlyToItsSpace) {
  vornSectionMapSpace("fast", "FASTRAM");
  VarSpace *fast = classSpace("FASTRAM", 0x200, 0x100, &data);
  VarSpace *bank3 = classSpace("BANK3", 0x300, 0x100, &data);
  read("\"1 t.c\n[p S u 0 0 fast ]\n");
  Symbol *in = global("_in", gTypes.tUchar, 10);
  read("\"20 t.c\n[p S u 0 0 ]\n");
  Symbol *out = global("_out", gTypes.tUchar, 25);
  // The rule holds both ways: an object with a section is refused elsewhere, and an object without
  // one is refused by the section's space.
  EXPECT_TRUE(spaceAcceptsObject(fast, in));
  EXPECT_FALSE(spaceAcceptsObject(bank3, in));
  EXPECT_TRUE(spaceAcceptsObject(bank3, out));
  // The section's space takes no object of no section.
  EXPECT_FALSE(spaceAcceptsObject(fast, out));
}

TEST_F(Nyx18Vorn, StartupCopiesAndClearsEachSection) {
  read("\"1 t.c\n[p S u 0 0 buf @ 512 ]\n");
  global("_a", typeArrayOf(gTypes.tUchar, 3), 10);
  global("_b", typeArrayOf(gTypes.tUchar, 5), 11);
  read("\"20 t.c\n[p S i 0 0 ini @ 1024 ]\n");
  Symbol *c = global("_c", gTypes.tUchar, 25);
  c->s_init = vec_new();
  // One empty element is enough to count as an initializer. It has to be there before event 2 is
  // raised, since that event makes the object an initialized one.
  vec_add(c->s_init, vec_new());
  vornDeclEvent(2, c);
  Vector *spaces = vec_new();
  vec_add(spaces, vornSectionFind("buf")->sec_varspace);
  vec_add(spaces, vornSectionFind("ini")->sec_varspace);
  emitVornSectionList(spaces);
  std::string s = text();
  // The section is cleared as one block: 3 bytes of _a and 5 of _b give the count 8.
  EXPECT_NE(s.find("; Clear objects allocated to Vorn Section: buf (8 bytes)\n\tglobal __pbuf\nlfsr\t0,__pbuf\n"
                   "movlw\t8\nclear_0:\n"),
            std::string::npos)
      << s;
  // Each list skips the other's sections: ini is copied from its "_i" psect rather than cleared,
  // and buf is cleared rather than copied.
  EXPECT_EQ(s.find("Vorn Section: ini"), std::string::npos);
  emitVornInitSections(spaces);
  s = text();
  EXPECT_NE(s.find("; Initialize objects allocated to Vorn Section: ini (1 bytes)\n\tglobal __pini_i\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("\tmovff\ttablat, __pini+0\t\t\n"), std::string::npos);
  EXPECT_EQ(s.find("buf"), std::string::npos);
  vec_destroy(spaces);
}

TEST_F(Nyx18Vorn, NamesOfInlineAssembly) {
  emitVornExternRefs();
  EXPECT_EQ(text(), ";;\n;; Vorn inline assembly external references (forward declarations)\n;;\n;; None.\n");
  read("\"1 t.c\n");
  global("_cnt", gTypes.tUchar, 3);
  // Only the names recorded by the scan matter here, so the returned vector is dropped at once.
  // The name cnt resolves to _cnt, while nosuch matches no symbol and therefore yields no line.
  vec_destroy(vornAsmScan("movwf cnt, a"));
  vec_destroy(vornAsmScan("movwf nosuch"));
  emitVornExternRefs();
  EXPECT_EQ(text(), ";;\n;; Vorn inline assembly external references (forward declarations)\n;;\n"
                    "global cnt, _cnt\n");
  emitProgramEnd();
  EXPECT_NE(text().find(";;\n;; Vorn inline assembly external references\n;;\ncnt equ _cnt\n"), std::string::npos);
  cmode_set("mrb");
  emitVornExternRefs();
  EXPECT_EQ(text(), "");
}

TEST_F(Nyx18Vorn, ObjectsOrderBySectionThenDeclaration) {
  read("\"1 t.c\n[p S u 0 0 zed @ 512 ]\n");
  Symbol *z2 = global("_z2", gTypes.tUchar, 10);
  Symbol *z1 = global("_z1", gTypes.tUchar, 5);
  read("\"20 t.c\n[p S u 0 0 alpha ]\n");
  Symbol *a1 = global("_a1", gTypes.tUchar, 25);
  Symbol *a2 = global("_a2", gTypes.tUchar, 26);
  read("\"40 t.c\n[p S u 0 0 ]\n");
  Symbol *none = global("_none", gTypes.tUchar, 45);
  struct {
    Symbol *x, *y;
    int sign;
  } rows[] = {{z1, z2, -1}, {z2, z1, 1}, {a1, z1, -1}, {z1, a1, 1}, {a1, a2, 0}, {none, z1, 0}, {z1, none, 0}};
  for (auto &r : rows) {
    int c = cmpVornSectionSyms(r.x, r.y);
    // Only the sign of the comparison is fixed, so the result is reduced to -1, 0 or 1.
    EXPECT_EQ((c > 0) - (c < 0), r.sign) << symName(r.x) << " " << symName(r.y);
  }
}

TEST_F(Nyx18Vorn, DeclarationsOfAbsoluteSectionsAndRomObjects) {
  read("\"1 t.c\n[p S u 0 0 buf @ 512 ]\n[p S r 0 0 tabs @ 16384 ]\n");
  Symbol *v = global("_v", gTypes.tUchar, 10);
  targetFinishDecl(v);
  // An object of an absolute section gains qualifier bit 0x2. The unsectioned _p further down must
  // not have it.
  EXPECT_TRUE(typeQuals(v->s_type) & 0x2);
  Symbol *r = global("_r", typeAddQual(gTypes.tUchar, 0x400000), 11);
  targetFinishDecl(r);
  EXPECT_EQ(r->s_space, vornSectionFind("tabs")->sec_varspace);
  EXPECT_TRUE(typeQuals(r->s_type) & 0x200000);
  read("\"15 t.c\n[p S r 0 0 ]\n");
  Symbol *plain = global("_p", typeAddQual(gTypes.tUchar, 0x400000), 20);
  targetFinishDecl(plain);
  EXPECT_EQ(plain->s_space, gSpace.code);
  // Without a section the rom object goes to the code space and loses its rom qualifier, whereas
  // _r above moved to its section's space and gained 0x200000.
  EXPECT_FALSE(typeQuals(plain->s_type) & 0x400000);
  EXPECT_FALSE(typeQuals(plain->s_type) & 0x2);
  // vornPlaceRomObject: only rom objects, only in a Vorn mode.
  Symbol *q = global("_q", gTypes.tUchar, 21);
  EXPECT_EQ(vornPlaceRomObject(q), 0);
  Symbol *t = global("_t", typeAddQual(gTypes.tUchar, 0x400000), 22);
  EXPECT_EQ(vornPlaceRomObject(t), 1);
  EXPECT_EQ(t->s_space, gSpace.code);
  cmode_set("mrb");
  // Cleared so that the null found afterwards proves the call assigned nothing.
  t->s_space = nullptr;
  EXPECT_EQ(vornPlaceRomObject(t), 0);
  EXPECT_EQ(t->s_space, nullptr);
}

}  // namespace
