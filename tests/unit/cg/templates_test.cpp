// The template expander: hand-built matched trees over small row tables,
// with the NYX18 register model and template answers; the output lines as
// the line buffer writes them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cg18test.h"
#include "cgtest.h"
#include "alert.h"
#include "cgen.h"
#include "code.h"
#include "main.h"
#include "optimfunc.h"
#include "reg.h"
#include "regmodel.h"
#include "lex.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gOutText, gLines;
void writeLine(const char *text, uint32_t length) { gOutText.append(text, length); }
void capture(const char *line) { gLines += line; }
const char *autoBlock(void) { return "??a_main"; }

const ExpandHooks kHooks = {tmplTypeCode,          tmplOpText,       tmplRegText,        autoBlock,
                            nullptr,               fltConstBits,     byteSelectorText,   reportBadPushreg,
                            reportBadPushregPair,  func_stackFrameOffset, checkStackOffset, constMaskByteIndex};

/* Rows by index: code, after-text and result texts. */
struct RowSpec {
  const char *code;
  std::vector<const char *> texts;
};

class Templates : public cg18test::SelectionTest {
 protected:
  cg18test::RowTable patterns;

  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    cg18test::freshSelection();
    gOut.write = writeLine;
    gExpand.hooks = &kHooks;
    gOutText.clear();
    gLines.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    cgen_outReset();
    cgen_expandReset();
  }
  /* A row with a main template and result texts; its index. */
  int16_t row(const char *code, std::vector<const char *> results = {}, const char *after = nullptr) {
    PatternRow r{};
    r.pr_code = code;
    r.pr_after = after;
    return patterns.add(r, results);
  }
  /* Gives the node one match of the row. */
  Node *match(Node *n, int16_t r) {
    n->t_rows[n->t_nmatch++] = r;
    return n;
  }
  /* A template expanded as a row's is, from the part offset given. */
  std::string expand(const char *text, Node *n, uint32_t m = 0, uint16_t offset = 0) {
    gOutText.clear();
    gExpand.partOffset = offset;
    gExpand.partCount = 0;
    cgen_expand(text, n, m);
    asmEndLine();
    return gOutText;
  }
  std::string emit(Node *tree) {
    gOutText.clear();
    emitMatchedTree(tree);
    return gOutText;
  }
};

TEST_F(Templates, LinesTabsAndBackspaces) {
  Node *x = match(id("_x", gTypes.tUchar), row("", {"S"}));
  Node *a = match(mk(O_ASSIGN, gTypes.tUchar, x, match(newTypedConst(5, gTypes.tUchar), row("", {"V"}))),
                  row("movlw R\nmovwf L\n\bnop\nclrf L;rest"));
  EXPECT_EQ("\tmovlw\t05h\n\tmovwf\t_x\nnop\n\tclrf\t_x\n", emit(a));
  Node *b = match(mk(O_ASSIGN, gTypes.tUchar, x, a->t_right), row("\bmovff R,L"));
  EXPECT_EQ("movff\t05h,_x\n", emit(b));
  /* ";;" prints one ';' and ends, a backquote prints ';'. */
  EXPECT_EQ("nop\t;\n", expand("nop ;;x", x));
  EXPECT_EQ("a;b\n", expand("a`b", x));
}

TEST_F(Templates, RepeatsAndPartTests) {
  Node *three = match(newTypedConst(3, gTypes.tUchar), row("", {"V"}));
  Node *one = match(newTypedConst(1, gTypes.tUchar), row("", {"V"}));
  Node *x = id("_x", gTypes.tUchar);
  Node *t3 = mk(O_SHL, gTypes.tUchar, x, three);
  Node *t1 = mk(O_SHL, gTypes.tUchar, x, one);
  /* Each repeated line starts as a template line does. */
  EXPECT_EQ("rlncf\n\trlncf\n\trlncf\n", expand("rlncfV--R", t3));
  EXPECT_EQ("rlncf\nrlncf\nrlncf\n", expand("\brlncfV--R", t3));
  EXPECT_EQ("rlncf\n", expand("rlncfV--R", t1));
  /* A line broken by carriage returns repeats whole. */
  EXPECT_EQ("bcf\n\trlcf\n\tbcf\n\trlcf\n\tbcf\n\trlcf\n", expand("bcf\rrlcfV--R", t3));
  /* Z=n keeps its line only at part offset n. */
  for (uint16_t off : {1, 2, 3})
    EXPECT_EQ(off == 2 ? "\tkept\n\tnext\n" : "\tnext\n", expand("Z=2N kept\nnext", x, 0, off)) << off;
}

TEST_F(Templates, SavedLineReplays) {
  Node *y = match(id("_y", gTypes.tInt), row("", {"SN"}));
  Node *n = mk(O_ASSIGN, gTypes.tInt, y, y);
  /* Z+ prints nothing and keeps the rest of its line with its node; Z-
  ** replays it, from the part offset in force, Z-! from none. */
  EXPECT_EQ("_y+1\n", expand("Z+NL\nZ-N", n, 0, 1));
  EXPECT_EQ("_y\n", expand("Z-!N", n, 0, 1));
  EXPECT_EQ("_y+1\n", expand("Z-N", n, 0, 1));
  /* A ';' ends the saved text. */
  EXPECT_EQ("\n", expand("Z+N~1/2L;x", n));
  EXPECT_EQ("_y+1\n", expand("Z-N", n));
  /* A row line holding only a Z+ prints no line, whatever follows it. */
  struct {
    const char *code, *out;
  } lines[] = {
      {"Z+NL\nmovf Z-N", "\tmovf\t_y\n"},
      {"Z+NL\n\bnop", "nop\n"},
      {"Z+NL", ""},
      {"nop\nZ+NL", "\tnop\n"},
      {"\bZ+NL\nnop", "\tnop\n"},
  };
  for (auto &l : lines) EXPECT_EQ(l.out, emit(match(mk(O_ASSIGN, gTypes.tInt, y, y), row(l.code)))) << l.code;
}

// S on an automatic or parameter of a reentrant function reports 707 and
// prints nothing; of a function with a compiled frame, its name.
TEST_F(Templates, StackVariableHasNoName) {
  Symbol *fn = symLookup("_f");
  Node *a = id("_a", gTypes.tUchar), *p = id("_p", gTypes.tUchar), *g = id("_g", gTypes.tUchar);
  a->t_sym->s_storage = AUTOVAR;
  p->t_sym->s_storage = PARVAR;
  gLex.curFunc = fn;
  struct {
    Node *n;
    uint64_t track;
    const char *out;
    int msgs;
  } rows[] = {
      {a, ST_REENTRANT, "\n", 1}, {p, ST_REENTRANT, "\n", 1}, {g, ST_REENTRANT, "_g\n", 0}, {a, 0, "_a\n", 0},
  };
  for (auto &r : rows) {
    gLines.clear();
    fn->s_track = r.track;
    EXPECT_EQ(r.out, expand("SN", r.n)) << r.out;
    EXPECT_EQ(r.msgs != 0, gLines.find("(707) bad SX") != std::string::npos) << gLines;
  }
  gLex.curFunc = nullptr;
}

// G of an operand that holds no register: a stack-based variable of a
// reentrant function is addressed through the frame pointer the target
// names (FSR1, short form "1"); any other variable, or a target without
// the hook, prints nothing.
TEST_F(Templates, StackVariableIsReachedThroughTheFramePointer) {
  Symbol *fn = symLookup("_f");
  Node *a = match(id("_a", gTypes.tUchar), row("", {"CN"})), *g = match(id("_g", gTypes.tUchar), row("", {"SN"}));
  a->t_sym->s_storage = AUTOVAR;
  gLex.curFunc = fn;
  ExpandHooks withFrame = kHooks;
  withFrame.framePtrReg = [](void) -> uint32_t { return NYX18_FSR1; };
  struct {
    Node *n;
    uint64_t track;
    const ExpandHooks *hooks;
    const char *out;
  } rows[] = {
      {a, ST_REENTRANT, &withFrame, "plusw1\n"}, {a, ST_REENTRANT, &kHooks, "plusw\n"},
      {g, ST_REENTRANT, &withFrame, "plusw\n"},  {a, 0, &withFrame, "plusw\n"},
  };
  for (auto &r : rows) {
    fn->s_track = r.track;
    gExpand.hooks = r.hooks;
    EXPECT_EQ(r.out, expand("plusw~GL", mk(O_ASSIGN, gTypes.tUchar, r.n, r.n))) << r.out;
  }
  fn->s_track = 0;
  gExpand.hooks = &kHooks;
  gLex.curFunc = nullptr;
}

TEST_F(Templates, OperandPartsAndRegisters) {
  Node *y = match(id("_y", gTypes.tInt), row("", {"SN"}));
  Node *n = mk(O_ASSIGN, gTypes.tInt, y, y);
  EXPECT_EQ("_y+1\n", expand("~1/2L", n));
  EXPECT_EQ("_y\n", expand("L", n));
  /* A value in a register pair: part 1 of 2 is its second register. */
  Node *pair = match(mk(O_PLUS, gTypes.tInt), row("", {"GN"}));
  pair->t_ret[0] = 64;  // wtemp0: btemp, btemp+1
  Node *m = mk(O_ASSIGN, gTypes.tInt, pair, pair);
  EXPECT_EQ("btemp+1\n", expand("~1/2L", m));
  EXPECT_EQ("wtemp0\n", expand("L", m));
  /* A result text ends at ';'. */
  Node *z = match(id("_z", gTypes.tUchar), row("", {"SN;wreg"}));
  EXPECT_EQ("_z!\n", expand("L!", mk(O_NOT, gTypes.tUchar, z)));
  /* A temporary at offset 4 of a two-byte value and a component path. */
  Node *t = mk(O_PLUS, gTypes.tInt);
  t->t_alloc[0] = NYX18_TEMPREG + 4;
  EXPECT_EQ("??a_main+4+0+1\n", expand("X1N", t));
  EXPECT_EQ("??a_main+4+0\n", expand("X0N", t));
  /* Short forms of registers. */
  t->t_alloc[0] = 1;
  t->t_alloc2[0] = 60;
  EXPECT_EQ("wreg,2\n", expand("~XN,~YN", t));
}

// A symbol's byte offset spends the part, as a register does: each part
// escape of a line then names its byte by itself, whatever came before it
// (three-byte operands were printed at the wrong offsets).
TEST_F(Templates, EachPartEscapeNamesItsByte) {
  Type *t24 = typeFindBasic(3, 1);
  ASSERT_NE(nullptr, t24);
  struct {
    Type *type;
    const char *text, *out;
  } cases[] = {
      {t24, "~0/3L,~1/3R,~2/3L", "_a,_b+1,_a+2\n"},
      {t24, "~2/3R,~1/3L", "_b+2,_a+1\n"},
      {gTypes.tInt, "~1/2L,~1/2R", "_a+1,_b+1\n"},
      {gTypes.tLong, "~3/4R,~2/4L,~1/4R", "_b+3,_a+2,_b+1\n"},
  };
  for (auto &c : cases) {
    Node *a = match(id("_a", c.type), row("", {"SN"}));
    Node *b = match(id("_b", c.type), row("", {"SN"}));
    EXPECT_EQ(c.out, expand(c.text, mk(O_ASSIGN, c.type, a, b))) << c.text;
    EXPECT_EQ(0, gExpand.partOffset + gExpand.partCount) << c.text;
  }
}

// The part of an operand whose text does not spend it (a frame address, a
// label) is that operand's alone: the plain operand after it is whole
// (the high byte of a 300-byte table's address came out 150 bytes on).
TEST_F(Templates, PartEndsWithItsOperand) {
  Symbol *fn = symLookup("_f");
  gLex.curFunc = fn;
  Node *s = match(id("_s", gTypes.tInt), row("", {"CN"}));
  s->t_sym->s_storage = AUTOVAR;
  s->t_sym->s_offset = 3;
  Type *big = typeArrayOf(gTypes.tUchar, 300);
  ASSERT_NE(nullptr, big);
  Node *tab = match(id("_big", big), row("", {"SN"}));
  Node *lab = match(mk(O_PLUS, gTypes.tInt), row("", {"N"}));
  std::string l = expand("N", lab);
  l.pop_back();
  struct {
    Node *part;
    const char *text;
    std::string out;
  } cases[] = {
      {s, "~1/2R,high(L)", "(0)+3+1,high(_big)\n"},
      {s, "~0/2R,~1/2R,L", "(0)+3,(0)+3+1,_big\n"},
      {lab, "~1/2R,L", l + ",_big\n"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(c.out, expand(c.text, mk(O_ASSIGN, gTypes.tInt, tab, c.part))) << c.text;
    EXPECT_EQ(0, gExpand.partOffset + gExpand.partCount) << c.text;
  }
  gLex.curFunc = nullptr;
}

TEST_F(Templates, LabelsStemsAndFragments) {
  Node *a = mk(O_PLUS, gTypes.tInt), *b = mk(O_PLUS, gTypes.tInt);
  std::string first = expand("N", a);
  EXPECT_EQ(first, expand("N", a));
  EXPECT_EQ(std::to_string(std::stoul(first) + 1) + "\n", expand("N", b));
  gExpand.copyNumber = 2;
  EXPECT_EQ(std::to_string(std::stoul(first)) + "_2\n", expand("N", a));
  gExpand.copyNumber = 0;
  EXPECT_EQ("addwfc\n", expand("Q2N", a));
  EXPECT_EQ("btg\n", expand("Q1N", mk(O_ASXOR, gTypes.tUchar)));
  EXPECT_EQ("mul\n", expand("Q1N", mk(O_MUL, gTypes.tUchar)));  // no fragment: the stem
  struct {
    uint32_t op;
    const char *stem;
  } stems[] = {{O_NE, "s"},     {O_LT, "s"},     {O_MOD, "mod"},  {O_ASMOD, "mod"}, {O_AND, "and"},  {O_ASAND, "and"},
               {O_MUL, "mul"},  {O_ASMUL, "mul"}, {O_PLUS, "add"}, {O_ASPLUS, "add"}, {O_INCR, "inc"}, {O_MINUS, "sub"},
               {O_ASMINUS, "sub"}, {O_DECR, "dec"}, {O_DIV, "div"}, {O_ASDIV, "div"}, {O_SHL, "l"},   {O_ASSHL, "l"},
               {O_ROTL, "l"},   {O_EQ, "c"},     {O_GE, "c"},     {O_SHR, "r"},     {O_ASSHR, "r"},   {O_ASRROTATE, "r"},
               {O_XOR, "xor"},  {O_ASXOR, "xor"}, {O_OR, "ior"},   {O_ASOR, "ior"},  {O_COMPL, "com"}, {O_ASSIGN, ""}};
  for (auto &s : stems) EXPECT_EQ(std::string(s.stem) + "\n", expand("ON", mk(s.op, gTypes.tUchar))) << operatorNames[s.op];
  EXPECT_EQ("w\tb\n", expand("WN PN", mk(O_PLUS, gTypes.tInt)));
  EXPECT_EQ("0FFh 0\n", expand("V0N V1N", newTypedConst(0xFF, gTypes.tInt)));
  EXPECT_EQ("-1\n", expand("V1N", newTypedConst(-1, gTypes.tInt)));
}

// C: a bit-field's offset, an automatic's frame-relative address checked
// against the reach of an indexed access, a one-bit mask's byte as the part.
TEST_F(Templates, FrameAddressesAndMaskBytes) {
  Symbol *fn = symLookup("_f");
  fn->s_autosize = 100;
  fn->s_tempsize = 20;
  gLex.curFunc = fn;
  Node *a = id("_a", gTypes.tInt);
  a->t_sym->s_storage = AUTOVAR;
  a->t_sym->s_offset = 3;
  struct {
    uint64_t track;
    int16_t offset;
    uint16_t part;
    const char *out;
    int warned;
  } rows[] = {
      {0, 3, 0, "(0)+3\n", 0},
      {0, 3, 1, "(0)+3+1\n", 0},
      {ST_REENTRANT, 3, 0, "(-120)+3\n", 0},
      {ST_REENTRANT, -10, 0, "(-120)+-10\n", 1},
  };
  for (auto &r : rows) {
    gLines.clear();
    cgen_expandReset();
    gExpand.hooks = &kHooks;
    gExpand.table = &patterns.table;
    fn->s_track = r.track;
    a->t_sym->s_offset = r.offset;
    gExpand.partCount = 0;
    EXPECT_EQ(r.out, expand("CN", a, 0, r.part)) << r.out;
    EXPECT_EQ(r.warned != 0, gLines.find("(1488)") != std::string::npos) << gLines;
  }
  fn->s_track = 0;
  gLex.curFunc = nullptr;
  /* The mask's byte becomes the part: V then prints that byte. */
  EXPECT_EQ("04h\n", expand("CNVN", newTypedConst(0x0400, gTypes.tUX)));
  EXPECT_EQ("0FEh\n", expand("CNVN", newTypedConst(0xFEFF, gTypes.tUX)));
  EXPECT_EQ("01h\n", expand("CNVN", newTypedConst(0x0001, gTypes.tUX)));
}

// I< and I> reach from the frame top less the pushes (I> not), IN from the
// frame plus the pushes; the auto block prefix only for a compiled frame.
TEST_F(Templates, PushReach) {
  Symbol *fn = symLookup("_f");
  fn->s_autosize = 6;
  fn->s_tempsize = 2;
  gLex.curFunc = fn;
  Node *n = mk(O_PLUS, gTypes.tInt);
  gExpand.pushOffset = 3;
  EXPECT_EQ("??a_main+5\t??a_main+8 ??a_main+11\n", expand("I<N I>N IN", n));
  fn->s_track = ST_REENTRANT;
  gExpand.tabDone = 0;
  EXPECT_EQ("5\t8 11\n", expand("I<N I>N IN", n));
  /* Pushes move the offset and raise the maximum; I+2 then I-N. */
  gExpand.pushMax = 0;
  EXPECT_EQ("\n", expand("I+2NI-N", n));
  EXPECT_EQ(3, gExpand.pushOffset);
  EXPECT_EQ(5, gExpand.pushMax);
  gOut.suppress = 1;
  expand("I<N", n);
  gOut.suppress = 0;
  EXPECT_EQ("", gOutText);
  fn->s_track = 0;
  gLex.curFunc = nullptr;
}

// S of a function's argument block and of a call.
TEST_F(Templates, ArgumentBlocksAndCalls) {
  Symbol *fn = symLookup("_g");
  fn->s_type = typeDerive(gTypes.tUchar, T_FTN);
  fn->s_basename = "_g";
  fn->s_storage = GLOBVAR;
  Node *block = id("?_g", gTypes.tUchar);
  block->t_sym->s_storage = PARVAR;
  block->t_sym->s_flags |= SF_FRAMEBLOCK;
  block->t_sym->s_owner = fn;
  EXPECT_EQ("?_g+1\n", expand("SN", block, 0, 1));
  Node *callee = mk(O_ID, fn->s_type);
  callee->t_sym = fn;
  EXPECT_EQ("_g\n", expand("SN", mk(O_CALL, gTypes.tUchar, callee)));
  EXPECT_EQ("\n", expand("SN", mk(O_CALL, gTypes.tUchar, mk(O_STAR, fn->s_type))));
}

// Emission of a whole tree: the matcher's temporaries become the
// statement's, the arms of ':' share one, alternatives meet their bank
// states, and a call through a never-assigned function pointer is named.
uint32_t setBank(uint32_t n, Node *, uint32_t, uint32_t offset) {
  gOptFunc.bankKnown = 63;
  gOptFunc.bankValues = n;
  return offset;
}
const ExpandHooks kBankHooks = {tmplTypeCode, tmplOpText, tmplRegText, autoBlock, setBank};

TEST_F(Templates, TemporariesAndAlternatives) {
  int16_t temp = row("movwf XN");
  auto tempNode = [&] {
    Node *n = match(mk(O_PLUS, gTypes.tInt), temp);
    n->t_alloc[0] = NYX18_TEMPREG;
    return n;
  };
  /* Two operands take two places of the area; the arms of ':' one. */
  struct {
    uint32_t op;
    uint32_t alloc;
    const char *out;
    uint16_t end;
  } trees[] = {
      {O_PLUS, 0, "\tmovwf\t??a_main+0+0\n\tmovwf\t??a_main+2+0\n", 4},
      {O_COLON, 0, "\tmovwf\t??a_main+0+0\n\tmovwf\t??a_main+2+0\n", 4},
      {O_COLON, NYX18_TEMPREG, "\tmovwf\t??a_main+0+0\n\tmovwf\t??a_main+0+0\n", 2},
  };
  for (auto &t : trees) {
    gReg.tempOffset = 0;
    Node *n = mk(t.op, gTypes.tInt, tempNode(), tempNode());
    n->t_alloc[0] = t.alloc;
    EXPECT_EQ(t.out, emit(n)) << operatorNames[t.op];
    EXPECT_EQ(t.end, gReg.tempOffset) << operatorNames[t.op];
  }
  /* The arm of ':' emitted second starts from the state before the first;
  ** the state after alternatives is their meet. */
  gExpand.hooks = &kBankHooks;
  int16_t one = row("E1N"), three = row("E3N"), none = row("nop");
  struct {
    uint32_t op;
    uint32_t flag;
    int16_t left, right;
    uint64_t known;
  } banks[] = {
      {O_COLON, 0, none, one, 0},
      {O_ANDAND, MATCH_LEFTFIRST, one, none, 63},
      {O_OROR, MATCH_LEFTFIRST, one, three, 61},
      {O_PLUS, MATCH_LEFTFIRST, one, three, 63},
  };
  for (auto &b : banks) {
    gOptFunc.bankKnown = gOptFunc.bankValues = 0;
    Node *n = mk(b.op, gTypes.tInt, match(mk(O_PLUS, gTypes.tInt), b.left), match(mk(O_PLUS, gTypes.tInt), b.right));
    n->t_flag = b.flag;
    emit(n);
    EXPECT_EQ(b.known, gOptFunc.bankKnown) << operatorNames[b.op];
  }
  gExpand.hooks = &kHooks;
  /* 1088 once per pointer, not for a pointer carrying flag 0x10. */
  Symbol *zero = symLookup("_abs0");
  zero->s_flags = ABSADDR | SF_FAKE;
  zero->s_addr = 0;
  auto call = [&](Symbol *ptr) {
    Node *p = id(ptr->s_basename, gTypes.tUX);
    PointNode *pn = (PointNode *)calloc(1, sizeof(PointNode));
    pn->p_sym = ptr;
    p->t_point = pn;
    Node *c = mk(O_CALL, gTypes.tUchar, mk(O_STAR, gTypes.tUchar, p));
    c->t_funptr = zero;
    return c;
  };
  Symbol *fp = symLookup("_fp"), *quiet = symLookup("_quiet");
  fp->s_basename = "_fp";
  quiet->s_basename = "_quiet";
  quiet->s_flags |= 0x10;
  gLines.clear();
  for (Symbol *s : {fp, fp, quiet}) emit(call(s));
  size_t at = gLines.find("(1088) function pointer \"_fp\" is never assigned");
  EXPECT_NE(std::string::npos, at) << gLines;
  EXPECT_EQ(std::string::npos, gLines.find("(1088)", at + 1)) << gLines;
}

// The other target replaces the operator words and the writers of
// register and temporary operands; S of a register keeps the name.
const char *otherStem(uint32_t op) { return op == O_PLUS ? "ADD" : ""; }
void otherReg(Node *, uint32_t reg, int shortForm) { asmPutc(shortForm ? 'r' : 'R'), asmPutc('0' + (int)(reg % 10)); }
void otherStack(Node *, uint32_t reg) { asmPutc('T'), asmPutc('0' + (int)((reg - NYX18_TEMPREG) % 10)); }

TEST_F(Templates, TargetWritersOfOperands) {
  ExpandHooks other = kHooks;
  other.opStem = otherStem;
  other.regOperand = otherReg;
  other.stackOperand = otherStack;
  Node *n = mk(O_PLUS, gTypes.tInt);
  n->t_alloc[0] = 1;
  n->t_alloc2[0] = NYX18_TEMPREG + 3;
  EXPECT_EQ("add\twreg ??a_main+3+0 addwfc\n", expand("ON ~XN YN Q2N", n));
  gExpand.hooks = &other;
  gExpand.tabDone = 0;
  EXPECT_EQ("ADD\tr1 T3+0 addwfc\n", expand("ON ~XN YN Q2N", n));
  gExpand.hooks = &kHooks;
}

TEST_F(Templates, ErrorRowsAreFatal) {
  Node *n = match(mk(O_PLUS, gTypes.tInt), row("#error - a function cannot return a copy of structure which resides in rom"));
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        emitMatchedTree(n);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "\\(1137\\) match\\(\\) error: #error - a function cannot return a copy");
}

}  // namespace
