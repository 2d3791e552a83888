// NYX18 comparisons built byte by byte: equality with constants, relations
// with constants (the -128 edge among them), equality with an address and
// between two variables, relations between two variables; each on direct,
// stack-relative, indirect and program-memory operands, as golden texts.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alert.h"
#include "banking.h"
#include "cgen.h"
#include "cg18test.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "code.h"
#include "codecmp.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "reg.h"
#include "space.h"
#include "regmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "tracker.h"
#include "trees.h"
#include "types.h"

/* The target's delay answers, as the delay cases have them. */
int mach_delayNeedsErrataNop(void) { return 0; }
int mach_emitDelayErrataNop(void) { return 0; }
// With a cost of 0 bank selection does not weigh on the choice of a sequence, and the golden texts
// depend on the operand forms alone.
uint32_t mach_bankSelectCost(void) { return 0; }

namespace {

using cg18test::gMsgs;
// The name of the temporary area. Expr::primary() knows this text by its four characters, so the
// two have to change together.
const char *autoBlock(void) { return "??_f"; }
/* Register 6 is the frame pointer of stack-relative operands, any other the
** FSR of indirect ones. */
const char *regShort(uint32_t reg) { return reg == 6 ? "1" : "0"; }
// The hook gets match before offset, while emitSpecial() takes the node first and offset before
// match.
uint32_t special(uint32_t n, Node *node, uint32_t match, uint32_t offset) { return emitSpecial(node, n, offset, match); }
const ExpandHooks kHooks = {nullptr, nullptr, regShort, autoBlock, special, fltConstBits, nullptr, nullptr, nullptr};

/* The goals of the access forms in the rows below. */
enum : uint32_t { G_DIRECT = 108, G_STACK = 114, G_INDIRECT = 150, G_PROGMEM = 129, G_OTHER = 200 };
// The null name ends the table. G_OTHER is left out on purpose: an operand of that goal has no
// known form, which the constants and the UnknownForm test use.
const RuleForm kForms[] = {{"direct", G_DIRECT}, {"stack", G_STACK}, {"indirect", G_INDIRECT}, {"progmem", G_PROGMEM},
                           {nullptr, 0}};

/* ---- A model of the instructions the sequences use ----
** Memory holds _x at 0 and _y at 8, a frame operand at offset 4 of the
** frame (at 0), the temporary at 16; the FSR starts at 0, the table pointer
** at 0 of its own memory.  The run ends at the jump to the true (u11) or
** the false (u10) label. */
struct Machine {
  // Each access masks its address with 31, and table reads use 7, so a wrong address wraps round
  // and shows as a wrong result instead of reading outside the arrays.
  uint8_t mem[32] = {0};
  uint8_t rom[8] = {0};
  // c and z hold 0 or 1. After a subtraction c is 1 when there was no borrow, as the status bit is
  // on this processor family.
  int w = 0, c = 0, z = 0, fsr = 0, tblptr = 0;
  uint8_t tablat = 0;
};

/* Numbers (decimal, 0NNh), names, + - ^ and parentheses. */
struct Expr {
  // The reading position. Each method moves it past what it has read, and text that it cannot use,
  // such as ",c,w", simply ends the expression.
  const char *p;
  int64_t primary() {
    while (*p == ' ') p++;
    // The sign binds tighter than the operators. In -(80h^-3) the inner value is 0x80 ^ -3 = -131,
    // the outer sign makes it 131, and addlw uses the low byte 0x83.
    if (*p == '-') return p++, -primary();
    if (*p == '(') {
      p++;
      int64_t v = sum();
      if (*p == ')') p++;
      return v;
    }
    if (*p == '_') {
      // _x and _y are the two names with an address, and two characters are skipped for either.
      // Another name gives -1000, which no test expects.
      int64_t base = p[1] == 'x' ? 0 : p[1] == 'y' ? 8 : -1000;
      p += 2;
      return base;
    }
    if (*p == '?') {  /* ??_f+2+0: the temporary */
      p += 4;
      return 16 - 2;  /* the "+2+0" that follows adds the rest */
    }
    char *end;
    // Read as decimal first. If that stops at an h or a hex digit, the number is read again as hex
    // and the h is skipped: 80h stops at h and gives 128, 07fh stops at f and gives 127.
    int64_t v = strtoll(p, &end, 10);
    if (*end == 'h' || (end != p && isxdigit((unsigned char)*end))) v = strtoll(p, &end, 16), end++;
    p = end;
    return v;
  }
  // The three operators have equal rank and are applied from left to right, which is enough
  // because the emitted texts use parentheses where the order matters.
  int64_t sum() {
    int64_t v = primary();
    for (;;) {
      while (*p == ' ') p++;
      if (*p == '+') p++, v += primary();
      else if (*p == '-') p++, v -= primary();
      else if (*p == '^') p++, v ^= primary();
      else return v;
    }
  }
};
int64_t evalText(const std::string &t) {
  Expr e{t.c_str()};
  return e.sum();
}

/* Runs the text; 1 true, 0 false, -1 an instruction outside the model. */
int runCompare(const std::string &code, Machine m) {
  struct Line {
    std::string op, arg;
  };
  std::vector<Line> lines;
  std::map<std::string, size_t> labels;
  std::istringstream in(code);
  // Splits at white space into the instruction and one argument. This works because the emitted
  // operands contain no blanks.
  for (std::string l; std::getline(in, l);) {
    std::istringstream words(l);
    Line x;
    words >> x.op >> x.arg;
    lines.push_back(x);
  }
  for (size_t pc = 0; pc < lines.size();) {
    // pc already points to the next line while this one runs, so a skip instruction just adds one
    // more.
    const Line &l = lines[pc++];
    std::string a = l.arg;
    /* The operand before the access suffix, and a bit number or ",w". */
    std::string file = a.substr(0, a.find('^') != std::string::npos ? a.find('^') : a.find(','));
    // A digit after the last comma is the bit number: "(_x+1)^00h,c,7" gives 7 and "status,2"
    // gives 2, while ",w" gives -1.
    int bit = a.size() > 2 && a[a.size() - 2] == ',' && isdigit((unsigned char)a.back()) ? a.back() - '0' : -1;
    // Gives the register itself, so that the same path serves reading and writing. Naming postinc0
    // moves the FSR, so an instruction may resolve its operand just once.
    auto at = [&](const std::string &f) -> uint8_t & {
      if (f == "tablat") return m.tablat;
      if (f == "postinc0") return m.mem[m.fsr++ & 31];
      if (f == "indf0") return m.mem[m.fsr & 31];
      if (f == "plusw0") return m.mem[(m.fsr + m.w) & 31];
      if (f == "plusw1") return m.mem[m.w & 31];  /* the frame pointer */
      return m.mem[evalText(f) & 31];
    };
    // Resolved on demand. If it were looked up ahead for each line, an instruction without a
    // register operand would be treated as a memory access.
    auto mem = [&]() -> uint8_t & { return at(file); };
    auto setZ = [&](int v) { m.z = (v & 0xFF) == 0; };
    if (l.op == "goto" || l.op == "bnz") {
      // bnz falls through when the last result was zero. pc has moved on already, so continue is
      // enough.
      if (l.op == "bnz" && m.z) continue;
      if (l.arg == "u11") return 1;
      if (l.arg == "u10") return 0;
      return -1;
    }
    // With *+ the pointer moves after the read, so repeated reads walk up the bytes; with * it
    // stays.
    if (l.op == "tblrd") m.tablat = m.rom[(a == "*+" ? m.tblptr++ : m.tblptr) & 7];
    else if (l.op == "movff") {
      std::string src = a.substr(0, a.find(',')), dst = a.substr(a.find(',') + 1);
      // The source is read into a copy before the destination is resolved, and neither W nor the
      // flags change. The stack sequences need this, because W holds the frame offset.
      uint8_t v = at(src);
      at(dst) = v;
    } else if (l.op == "andlw") m.w &= (int)evalText(a), setZ(m.w);
    else if (l.op == "movlw") m.w = (int)(evalText(a) & 0xFF);
    else if (l.op == "xorlw") m.w = (m.w ^ (int)evalText(a)) & 0xFF, setZ(m.w);
    else if (l.op == "addlw") {
      // The sum is kept wider than a byte so that the carry can be seen. For signed x >= -3, x =
      // -3 gives 0x7D + 0x83 = 0x100 with carry set; x = -4 gives 0xFF and no carry.
      int v = m.w + (int)(evalText(a) & 0xFF);
      m.c = v > 0xFF, m.w = v & 0xFF, setZ(m.w);
    } else if (l.op == "movwf") {
      mem() = (uint8_t)m.w;
    } else if (l.op == "movf" || l.op == "iorwf" || l.op == "andwf" || l.op == "xorwf" || l.op == "decf" ||
               l.op == "incf" || l.op == "subwf" || l.op == "subwfb") {
      /* One read (a post-incrementing operand moves once); the result to
      ** W with ",w", else back to the register. */
      uint8_t &reg = mem();
      // The signed v keeps the borrow visible: f = 1 and W = 3 give -2, so carry is cleared. decf
      // sets carry unless f was 0, incf when f was 0xFF. movf and the logic operations leave the
      // carry alone, which multi-byte subtractions depend on.
      int f = reg, v;
      if (l.op == "movf") v = f;
      else if (l.op == "iorwf") v = m.w | f;
      else if (l.op == "andwf") v = m.w & f;
      else if (l.op == "xorwf") v = m.w ^ f;
      else if (l.op == "decf") v = f - 1, m.c = f != 0;
      else if (l.op == "incf") v = f + 1, m.c = f == 0xFF;
      else v = f - m.w - (l.op == "subwfb" && !m.c ? 1 : 0), m.c = v >= 0;
      setZ(v);
      // Anything but a closing ",w" writes back to the register. That includes ",f" and an operand
      // that ends in its access suffix ",c".
      if (a.size() > 2 && a.compare(a.size() - 2, 2, ",w") == 0) m.w = v & 0xFF;
      else reg = (uint8_t)v;
    } else if (l.op == "cpfsgt" || l.op == "cpfslt" || l.op == "tstfsz") {
      int f = mem();
      // The compared values are unsigned bytes, and a true condition skips one line. After "movlw
      // 5-1", cpfsgt skips the jump to u11 for x = 5 and takes it for x = 4, which is x < 5.
      if (l.op == "cpfsgt" ? f > m.w : l.op == "cpfslt" ? f < m.w : f == 0) pc++;
    } else if (l.op == "btfsc" || l.op == "btfss") {
      // Of the status register, bit 2 is zero and any other bit is taken as carry. btfsc skips on
      // a 0 bit, btfss on a 1 bit.
      int v = file == "status" ? (bit == 2 ? m.z : m.c) : (mem() >> bit) & 1;
      if (v == (l.op == "btfsc" ? 0 : 1)) pc++;
    } else {
      // An instruction the model lacks gives -1, which equals neither true nor false. The calling
      // test then fails and prints the code, so a new instruction in the emitters has to be added
      // here too.
      return -1;
    }
  }
  return -1;
}

class Nyx18Cmp : public cg18test::CodeTest {
 protected:
  // The rows behind the nodes' matches. They live as long as the fixture, and gExpand.table points
  // into them during an expansion.
  cg18test::RowTable patterns;
  VarSpace *common = nullptr;
  void SetUp() override {
    cgtest::freshModules();
    cg18test::freshSelection();
    special_reset();
    cmp_reset();
    // Set after cmp_reset(), which puts the module back to its starting state. Without this table
    // the goals of the rows would not be recognised as forms.
    gCmp.forms = kForms;
    madeUpDevice(false, true);
    openOutput();
    gOut.write = cg18test::writeToOutput;
    gExpand.hooks = &kHooks;
    tracker::gKnown = tracker::gOnes = 0;
    bank_reset();
    // The local bank and the space of the variables are both the access bank. That is why the
    // golden texts have the ",c" suffix and no movlb.
    gLocalBank = BANK_ACCESS;
    cg18test::captureMessages();
    common = varspaceMake("COMRAM", 8, nullptr, 1, 0);
    common->v_bank = BANK_ACCESS;
  }
  void TearDown() override {
    cgen_outReset();
    cgen_expandReset();
    closeOutput();
    gCg.stdlibGiven = 0;
  }
  /* A matched operand: a row of the goal with one result text. */
  Node *matched(Node *n, uint32_t goal, const char *text) {
    PatternRow r{};
    r.pr_goal = goal;
    // The row index is stored at the old count and the count then goes up, so the first call on a
    // new node fills match 0, the match that the tests expand.
    n->t_rows[n->t_nmatch++] = patterns.add(r, {text});
    return n;
  }
  /* An operand of the type in the form: a common-bank variable _x, a frame
  ** offset, an FSR or the table pointer. */
  Node *var(Type *t, uint32_t goal, const char *name = "_x") {
    // The lookup goes by name, so repeated calls for "_x" set up the same symbol again with the
    // new type. A pair therefore uses two names.
    Symbol *s = symLookup(name);
    s->s_type = t;
    s->s_storage = GLOBVAR;
    s->s_basename = stringcache_add(name);
    s->s_space = common;
    Node *n = newNode();
    n->t_op = O_ID;
    n->t_type = t;
    n->t_sym = s;
    // Register 6 makes regShort() print "1", which gives plusw1; register 5 prints "0" and gives
    // postinc0.
    n->t_ret[0] = goal == G_STACK ? 6 : 5;
    n->t_alloc[0] = nyx18_regModel.tempreg;
    // A stack operand's text is its frame offset, so byte 1 becomes 4+1. The other forms use the
    // symbol's name.
    return matched(n, goal, goal == G_STACK ? "4" : "SN");
  }
  Node *konst(int64_t v, Type *t) { return matched(newTypedConst(v, t), G_OTHER, "SN"); }
  Node *fkonst(double v, Type *t) {
    Node *n = newNode();
    n->t_op = O_FCONST;
    n->t_type = t;
    n->t_fval = v;
    return matched(n, G_OTHER, "SN");
  }
  Node *cmp(uint32_t op, Node *l, Node *r) {
    Node *n = newNode();
    n->t_op = op;
    n->t_type = gTypes.tBit;
    n->t_left = l;
    n->t_right = r;
    n->t_nmatch = 1;
    n->t_alloc[0] = nyx18_regModel.tempreg + 2;
    return n;
  }
  std::string equalConst(Node *node) {
    // The reset also clears the hooks and the table, so both are put in again before each
    // expansion. relConst() and the tests that call an emitter directly do the same.
    cgen_expandReset();
    gExpand.hooks = &kHooks;
    gExpand.table = &patterns.table;
    cmp_equalConstOf(node, 0);
    return text();
  }
  std::string relConst(Node *node) {
    cgen_expandReset();
    gExpand.hooks = &kHooks;
    gExpand.table = &patterns.table;
    cmp_relConstOf(node, 0);
    return text();
  }
};

// The jumps that close a comparison. Zero set means equal: btfsc does not skip and the jump to
// u11, true, is taken.
const std::string kEnd2 = "\tbtfsc\tstatus,2\n\tgoto\tu11\n\tgoto\tu10\n";   /* == */
// A clear carry is a borrow from x - constant, so x was smaller and the jump to u11 is taken. The
// next text tests the same bit the other way round.
const std::string kEnd0 = "\tbtfss\tstatus,0\n\tgoto\tu11\n\tgoto\tu10\n";   /* < */
const std::string kEnd0ge = "\tbtfsc\tstatus,0\n\tgoto\tu11\n\tgoto\tu10\n"; /* >= */

/* Equality with constants: the edge cases of byte tests, in every form. */
TEST_F(Nyx18Cmp, EqualityWithConstants) {
  // Size 2 and arithmetic class 2, the unsigned two-byte type; class 1 is the signed one.
  Type *u2 = typeFindBasic(2, 2);
  struct {
    const char *what;
    uint32_t op, goal;
    Type *type;
    // The bytes of the constant choose the instructions. For 0x0100, high - 1 OR low is zero just
    // for high 1 and low 0. For 0x01FF, incf turns a low byte of 0xFF into zero, and decf does the
    // same for a high byte of 1. Other values need movlw and xorwf.
    int64_t value;
    // The tstfsz texts end without jumps, since the emitter leaves these to the row that called
    // it.
    std::string want;
  } rows[] = {
      {"x != 0, one byte", O_NE, G_DIRECT, gTypes.tUchar, 0, "\ttstfsz\t(_x)^00h,c\n"},
      {"x != 0, stack", O_NE, G_STACK, gTypes.tUchar, 0, "\tmovlw\t4\n\ttstfsz\tplusw1\n"},
      {"x != 0, table", O_NE, G_PROGMEM, gTypes.tUchar, 0, "\ttblrd\t*\n\ttstfsz\ttablat\n"},
      {"x == 0, one byte", O_EQ, G_DIRECT, gTypes.tUchar, 0, "\tmovf\t(_x)^00h,c,w\n" + kEnd2},
      {"x == 0x0100", O_EQ, G_DIRECT, u2, 0x100, "\tdecf\t(_x+1)^00h,c,w\n\tiorwf\t(_x)^00h,c,w\n" + kEnd2},
      {"x == 0x01FF", O_EQ, G_DIRECT, u2, 0x1FF, "\tincf\t(_x)^00h,c,w\n\tbnz\tu10\n\tdecf\t(_x+1)^00h,c,w\n" + kEnd2},
      {"x != 0x1234", O_NE, G_DIRECT, u2, 0x1234,
       "\tmovlw\t52\n\txorwf\t(_x)^00h,c,w\n\tbnz\tu11\n\tmovlw\t18\n\txorwf\t(_x+1)^00h,c,w\n"
       "\tbtfss\tstatus,2\n\tgoto\tu11\n\tgoto\tu10\n"},
      {"x == 0x01FF, stack", O_EQ, G_STACK, u2, 0x1FF,
       "\tmovlw\t4+0\n\tincf\tplusw1,w\n\tbnz\tu10\n\tmovlw\t4+1\n\tdecf\tplusw1,w\n" + kEnd2},
      {"x == 0x01FF, indirect", O_EQ, G_INDIRECT, u2, 0x1FF,
       "\tincf\tpostinc0,w\n\tbnz\tu10\n\tdecf\tpostinc0,w\n" + kEnd2},
      {"x == 0x01FF, table", O_EQ, G_PROGMEM, u2, 0x1FF,
       "\ttblrd\t*+\n\tincf\ttablat,w\n\tbnz\tu10\n\ttblrd\t*+\n\tdecf\ttablat,w\n" + kEnd2},
      {"x == 0x0300, indirect: zero bytes OR-ed", O_EQ, G_INDIRECT, u2, 0x300,
       "\tmovf\tpostinc0,w\n\tbnz\tu10\n\tmovlw\t3\n\txorwf\tpostinc0,w\n" + kEnd2},
      {"x == 0x0003, stack: the byte through the temporary", O_EQ, G_STACK, u2, 3,
       "\tmovlw\t4+0\n\tmovff\tplusw1,??_f+0+0\n\tmovlw\t3\n\txorwf\t(??_f+0+0)^00h,c,w\n\tbnz\tu10\n\tmovlw\t4+1\n"
       "\tmovf\tplusw1,w\n" + kEnd2},
  };
  for (auto &r : rows) {
    EXPECT_EQ(r.want, equalConst(cmp(r.op, var(r.type, r.goal), konst(r.value, r.type)))) << r.what;
    /* The constant on the left compares the right operand. */
    EXPECT_EQ(r.want, equalConst(cmp(r.op, konst(r.value, r.type), var(r.type, r.goal)))) << r.what << ", swapped";
  }
  // An empty text shows that each operand form was recognised; an unknown one raises an alert.
  EXPECT_EQ("", gMsgs);
}

/* A float against 0.0: every bit by default (only +0.0 matches); with
** --stdlib=c99 the sign bit of the top byte is left out (so -0.0 matches). */
TEST_F(Nyx18Cmp, FloatZeroAndTheSignBit) {
  struct {
    uint32_t goal;
    std::string all, noSign;
  } rows[] = {
      {G_DIRECT, "\tmovf\t(_x)^00h,c,w\n\tiorwf\t(_x+1)^00h,c,w\n\tiorwf\t(_x+2)^00h,c,w\n",
       "\tmovlw\t07fh\n\tandwf\t(_x+2)^00h,c,w\n\tiorwf\t(_x)^00h,c,w\n\tiorwf\t(_x+1)^00h,c,w\n"},
      {G_INDIRECT, "\tmovf\tpostinc0,w\n\tiorwf\tpostinc0,w\n\tiorwf\tpostinc0,w\n",
       "\tmovf\tpostinc0,w\n\tiorwf\tpostinc0,w\n\tmovwf\t(??_f+2+0)^00h,c\n\tmovf\tpostinc0,w\n\tandlw\t07fh\n"
       "\tiorwf\t(??_f+2+0)^00h,c,w\n"},
      {G_PROGMEM, "\ttblrd\t*+\n\tmovf\ttablat,w\n\ttblrd\t*+\n\tiorwf\ttablat,w\n\ttblrd\t*+\n\tiorwf\ttablat,w\n",
       "\ttblrd\t*+\n\tmovf\ttablat,w\n\ttblrd\t*+\n\tiorwf\ttablat,w\n\tmovwf\t(??_f+2+0)^00h,c\n\ttblrd\t*+\n"
       "\tmovf\ttablat,w\n\tandlw\t07fh\n\tiorwf\t(??_f+2+0)^00h,c,w\n"},
      {G_STACK, "\tmovlw\t4+0\n\tmovf\tplusw1,w\n\tbnz\tu10\n\tmovlw\t4+1\n\tmovf\tplusw1,w\n\tbnz\tu10\n\tmovlw\t4+2\n"
                "\tmovf\tplusw1,w\n",
       "\tmovlw\t4+0\n\tmovf\tplusw1,w\n\tbnz\tu10\n\tmovlw\t4+1\n\tmovf\tplusw1,w\n\tbnz\tu10\n\tmovlw\t4+2\n"
       "\tmovf\tplusw1,w\n\tandlw\t07fh\n"},
  };
  for (auto &r : rows) {
    gCg.stdlibGiven = 0;
    EXPECT_EQ(1, cmp_negZero());
    EXPECT_EQ(r.all + kEnd2, equalConst(cmp(O_EQ, var(gTypes.tF, r.goal), fkonst(0.0, gTypes.tF)))) << r.goal;
    // A library that is given but is not c99 still compares all bits. The option has to be given
    // and be "c99" before the sign is left out.
    gCg.stdlibGiven = 1;
    gCg.stdlib = "c90";
    EXPECT_EQ(r.all + kEnd2, equalConst(cmp(O_EQ, var(gTypes.tF, r.goal), fkonst(0.0, gTypes.tF)))) << r.goal;
    gCg.stdlib = "c99";
    EXPECT_EQ(0, cmp_negZero());
    EXPECT_EQ(r.noSign + kEnd2, equalConst(cmp(O_EQ, var(gTypes.tF, r.goal), fkonst(0.0, gTypes.tF)))) << r.goal;
  }
}

/* Relations with constants: single gotos where the outcome is fixed, the
** sign test, skipped and subtracted bytes, in every form. */
TEST_F(Nyx18Cmp, RelationsWithConstants) {
  Type *u2 = typeFindBasic(2, 2);
  struct {
    const char *what;
    uint32_t op, goal;
    Type *type;
    // The value decides how much code is needed. An unsigned x < 0 and a signed byte x < -128 are
    // fixed and become one jump. For 0x0300 the low byte is zero and cannot change the outcome, so
    // the direct form subtracts 3 from the high byte alone.
    int64_t value;
    // The indirect form still has to read a skipped low byte, because this read is what moves the
    // FSR to the high byte. For x >= 1, a high byte other than 0 settles the matter, and decf then
    // leaves carry set unless the low byte is 0.
    std::string want;
  } rows[] = {
      {"unsigned x < 5", O_LT, G_DIRECT, gTypes.tUchar, 5, "\tmovlw\t5-1\n\tcpfsgt\t(_x)^00h,c\n\tgoto\tu11\n\tgoto\tu10\n"},
      {"unsigned x >= 5", O_GE, G_DIRECT, gTypes.tUchar, 5, "\tmovlw\t5-0\n\tcpfslt\t(_x)^00h,c\n\tgoto\tu11\n\tgoto\tu10\n"},
      {"unsigned x < 5, table", O_LT, G_PROGMEM, gTypes.tUchar, 5,
       "\tmovlw\t5-1\n\ttblrd\t*\n\tcpfsgt\ttablat\n\tgoto\tu11\n\tgoto\tu10\n"},
      {"signed x >= -3", O_GE, G_DIRECT, gTypes.tChar, -3,
       "\tmovf\t(_x)^00h,c,w\n\txorlw\t80h\n\taddlw\t-(80h^-3)\n" + kEnd0ge},
      {"signed x < -128: never", O_LT, G_DIRECT, gTypes.tChar, -128, "\tgoto\tu10\n"},
      {"signed x >= -128: always", O_GE, G_DIRECT, gTypes.tChar, -128, "\tgoto\tu11\n"},
      {"signed x < -128, stack", O_LT, G_STACK, gTypes.tChar, -128, "\tgoto\tu10\n"},
      {"signed x < -127", O_LT, G_DIRECT, gTypes.tChar, -127,
       "\tmovf\t(_x)^00h,c,w\n\txorlw\t80h\n\taddlw\t-(80h^-127)\n" + kEnd0},
      {"signed two-byte x < 0", O_LT, G_DIRECT, gTypes.tInt, 0, "\tbtfsc\t(_x+1)^00h,c,7\n\tgoto\tu11\n\tgoto\tu10\n"},
      {"signed two-byte x >= 0, stack", O_GE, G_STACK, gTypes.tInt, 0,
       "\tmovlw\t4+1\n\tbtfsc\tplusw1,7\n\tgoto\tu10\n\tgoto\tu11\n"},
      {"signed byte x < 0, table", O_LT, G_PROGMEM, gTypes.tChar, 0,
       "\ttblrd\t*\n\tbtfsc\ttablat,7\n\tgoto\tu11\n\tgoto\tu10\n"},
      {"unsigned x < 0", O_LT, G_DIRECT, u2, 0, "\tgoto\tu10\n"},
      {"unsigned x >= 0", O_GE, G_DIRECT, u2, 0, "\tgoto\tu11\n"},
      {"unsigned x < 0x0300", O_LT, G_DIRECT, u2, 0x300, "\tmovlw\t3\n\tsubwf\t(_x+1)^00h,c,w\n" + kEnd0},
      {"unsigned x < 0x0300, stack", O_LT, G_STACK, u2, 0x300,
       "\tmovlw\t4+1\n\tmovff\tplusw1,??_f+0+0\n\tmovlw\t3\n\tsubwf\t(??_f+0+0)^00h,c\n" + kEnd0},
      {"unsigned x < 0x0300, indirect", O_LT, G_INDIRECT, u2, 0x300,
       "\tmovf\tpostinc0,f\n\tmovlw\t3\n\tsubwf\tpostinc0,w\n" + kEnd0},
      {"unsigned x < 0x0300, table", O_LT, G_PROGMEM, u2, 0x300,
       "\ttblrd\t*+\n\tmovlw\t0\n\tsubwf\ttablat,f\n\ttblrd\t*+\n\tmovlw\t3\n\tsubwfb\ttablat,f\n" + kEnd0},
      {"unsigned x >= 0x0001: a zero top byte, decf", O_GE, G_DIRECT, u2, 1,
       "\tmovf\t(_x+1)^00h,c,w\n\tbnz\tu11\n\tdecf\t(_x)^00h,c,w\n" + kEnd0ge},
      {"signed x < 0x01FF", O_LT, G_DIRECT, gTypes.tInt, 0x1FF,
       "\tbtfsc\t(_x+1)^00h,c,7\n\tgoto\tu11\n\tincf\t(_x)^00h,c,w\n\tmovlw\t1\n\tsubwfb\t(_x+1)^00h,c,w\n" + kEnd0},
      {"signed x >= -2 on two bytes", O_GE, G_DIRECT, gTypes.tInt, -2,
       "\tbtfss\t(_x+1)^00h,c,7\n\tgoto\tu11\n\tmovlw\t254\n\tsubwf\t(_x)^00h,c,w\n\tmovlw\t255\n"
       "\tsubwfb\t(_x+1)^00h,c,w\n" + kEnd0ge},
  };
  // For signed x < 0x01FF a set sign bit gives true at once, and the rest is an unsigned
  // comparison. There incf sets carry just when the low byte is 0xFF, the same carry as
  // subtracting 0xFF, and subwfb goes on from it.
  for (auto &r : rows) EXPECT_EQ(r.want, relConst(cmp(r.op, var(r.type, r.goal), konst(r.value, r.type)))) << r.what;
  EXPECT_EQ("", gMsgs);
}

/* Two variables, and an address: byte pairs by form. */
TEST_F(Nyx18Cmp, TwoOperands) {
  Type *u2 = typeFindBasic(2, 2);
  // Expands a node with the given emitter and returns its text; the reset keeps the expansions
  // independent of each other.
  auto run = [&](void (*emit)(Node *, uint32_t), Node *n) {
    cgen_expandReset();
    gExpand.hooks = &kHooks;
    gExpand.table = &patterns.table;
    emit(n, 0);
    return text();
  };
  EXPECT_EQ("\tmovf\t(_y)^00h,c,w\n\txorwf\t(_x)^00h,c,w\n\tbnz\tu10\n\tmovf\t(_y+1)^00h,c,w\n\txorwf\t(_x+1)^00h,c,w\n" +
                kEnd2,
            run(emitEqualVar, cmp(O_EQ, var(u2, G_DIRECT), var(u2, G_DIRECT, "_y"))));
  // Both indirect bytes are read once and in rising order, as the post-increment demands. For !=
  // the first differing byte leaves to the true label.
  EXPECT_EQ("\tmovlw\t4+0\n\tmovf\tplusw1,w\n\txorwf\tpostinc0,w\n\tbnz\tu11\n\tmovlw\t4+1\n\tmovf\tplusw1,w\n"
            "\txorwf\tpostinc0,w\n\tbtfss\tstatus,2\n\tgoto\tu11\n\tgoto\tu10\n",
            run(emitEqualVar, cmp(O_NE, var(u2, G_STACK), var(u2, G_INDIRECT, "_y"))));
  /* Sizes the two sides do not share compare no bytes. */
  EXPECT_EQ(kEnd2, run(emitEqualVar, cmp(O_EQ, var(u2, G_DIRECT), var(gTypes.tUchar, G_DIRECT, "_y"))));
  EXPECT_EQ("\tmovf\t(_y)^00h,c,w\n\tsubwf\t(_x)^00h,c,w\n\tmovf\t(_x+1)^00h,c,w\n\txorlw\t80h\n"
            "\tmovwf\t(??_f+2+0)^00h,c\n\tmovf\t(_y+1)^00h,c,w\n\txorlw\t80h\n\tsubwfb\t(??_f+2+0)^00h,c,w\n" +
                kEnd0,
            run(emitRelVar, cmp(O_LT, var(gTypes.tInt, G_DIRECT), var(gTypes.tInt, G_DIRECT, "_y"))));
  EXPECT_EQ("\tmovlw\t4+0\n\tmovff\tplusw1,??_f+0+0\n\tmovf\t(_y)^00h,c,w\n\tsubwf\t(??_f+0+0)^00h,c,w\n"
            "\tmovlw\t4+1\n\tmovff\tplusw1,??_f+0+0\n\tmovf\t(_y+1)^00h,c,w\n\tsubwfb\t(??_f+0+0)^00h,c,w\n" +
                kEnd0ge,
            run(emitRelVar, cmp(O_GE, var(u2, G_STACK), var(u2, G_DIRECT, "_y"))));
  /* The address is the right operand; byte k of it is an immediate. */
  Node *addr = newNode();
  addr->t_op = O_ADDR;
  addr->t_type = u2;
  PatternRow ar{};
  ar.pr_goal = G_OTHER;
  // One row with two result texts: byte 0 of the address uses the first and byte 1 the second.
  addr->t_rows[addr->t_nmatch++] = patterns.add(ar, {"low(_y)", "high(_y)"});
  EXPECT_EQ("\tmovlw\t(low(_y))\n\txorwf\t(_x)^00h,c,w\n\tbnz\tu10\n\tmovlw\t(high(_y))\n\txorwf\t(_x+1)^00h,c,w\n" + kEnd2,
            run(emitEqualAddr, cmp(O_EQ, var(u2, G_DIRECT), addr)));
  EXPECT_EQ("", gMsgs);
}

/* The direct-form sequences compute the comparison, run on the model for
** every byte value and many two-byte values, signed and unsigned, against
** constants (-128 among them) and against a second variable. */
TEST_F(Nyx18Cmp, DirectSequencesComputeTheComparison) {
  auto want = [](uint32_t op, int64_t a, int64_t b) {
    return op == O_EQ ? a == b : op == O_NE ? a != b : op == O_LT ? a < b : a >= b;
  };
  // Cuts v to n bytes and, for a signed type, extends the sign: 0xFE in one byte becomes 254 - 255
  // - 1 = -2.
  auto value = [](int64_t v, uint32_t n, int isSigned) {
    int64_t m = (int64_t)((1ull << (8 * n)) - 1);
    v &= m;
    return isSigned && (v >> (8 * n - 1)) ? v - m - 1 : v;
  };
  auto load = [](Machine &m, uint32_t at, int64_t v, uint32_t n) {
    // Lowest byte first, the order in which the sequences address _x and _x+1.
    for (uint32_t k = 0; k < n; k++) m.mem[at + k] = (uint8_t)(v >> (8 * k));
  };
  // One byte is tried with all 256 values. For two bytes there is a choice of edges: bytes of 0, 1
  // and 0xFF that select special instructions, and both sides of the sign change at 0x8000.
  std::vector<int64_t> bytes, words;
  for (int64_t v = 0; v < 256; v++) bytes.push_back(v);
  for (int64_t v : {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x101, 0x1FF, 0x200, 0x2FF, 0x300, 0x301, 0x7FFF, 0x8000,
                    0x8001, 0xFEFF, 0xFF00, 0xFFFE, 0xFFFF, 0x1234, 0x8080, 0x7F7F, 0x00FF, 0xFF7F})
    words.push_back(v);
  const uint32_t ops[] = {O_EQ, O_NE, O_LT, O_GE};
  for (uint32_t n : {1u, 2u})
    for (int isSigned : {0, 1}) {
      Type *t = typeFindBasic(n, isSigned ? 1 : 2);
      const std::vector<int64_t> &values = n == 1 ? bytes : words;
      for (uint32_t op : ops)
        for (int64_t cv : values) {
          int64_t c = value(cv, n, isSigned);
          Node *node = cmp(op, var(t, G_DIRECT), konst(c, t));
          // The code is made once for each constant and then run for each x, since the sequence
          // depends on the constant and not on the variable's value.
          std::string code = op == O_EQ || op == O_NE ? equalConst(node) : relConst(node);
          if (code.rfind("\ttstfsz", 0) == 0) code += "\tgoto\tu11\n\tgoto\tu10\n";  /* the row goes on so */
          for (int64_t xv : values) {
            Machine m;
            load(m, 0, xv, n);
            int64_t x = value(xv, n, isSigned);
            ASSERT_EQ(want(op, x, c), runCompare(code, m))
                << n << "-byte " << (isSigned ? "signed " : "unsigned ") << x << " op " << op << " " << c << "\n" << code;
          }
        }
      /* Two variables. */
      for (uint32_t op : ops) {
        Node *node = cmp(op, var(t, G_DIRECT), var(t, G_DIRECT, "_y"));
        cgen_expandReset();
        gExpand.hooks = &kHooks;
        gExpand.table = &patterns.table;
        if (op == O_EQ || op == O_NE) emitEqualVar(node, 0);
        else emitRelVar(node, 0);
        std::string code = text();
        for (int64_t xv : values)
          for (int64_t yv : values) {
            // Keeps a pair when x is a multiple of 7 or y a multiple of 5. That is 20860 of the
            // 65536 pairs, with 0 included on both sides.
            if (n == 1 && (xv % 7 != 0 && yv % 5 != 0)) continue;  /* a sample of the byte pairs */
            Machine m;
            load(m, 0, xv, n);
            // Address 8 has to agree with the base that Expr::primary() gives for _y.
            load(m, 8, yv, n);
            ASSERT_EQ(want(op, value(xv, n, isSigned), value(yv, n, isSigned)), runCompare(code, m))
                << n << "-byte " << (isSigned ? "signed " : "unsigned ") << value(xv, n, isSigned) << " op " << op << " "
                << value(yv, n, isSigned) << "\n" << code;
          }
      }
    }
}

/* The stack-relative, indirect and table-read sequences likewise, on two
** bytes, and a float against 0.0 in every form with and without the sign
** bit. */
TEST_F(Nyx18Cmp, PointerFormSequencesComputeTheComparison) {
  Type *u2 = typeFindBasic(2, 2);
  const int64_t values[] = {0, 1, 0xFF, 0x100, 0x1FF, 0x200, 0x2FF, 0x300, 0x301, 0x7FFF, 0x8000, 0xFFFF, 0x1234};
  auto place = [](Machine &m, uint32_t goal, int64_t v, uint32_t n) {
    for (uint32_t k = 0; k < n; k++) {
      uint8_t b = (uint8_t)(v >> (8 * k));
      // Offset 4 is the text that var() gives a stack operand, on a frame that starts at 0. Direct
      // and indirect operands share address 0, where _x lies and the FSR starts.
      if (goal == G_STACK) m.mem[4 + k] = b;
      else if (goal == G_PROGMEM) m.rom[k] = b;
      else m.mem[k] = b;
    }
  };
  // For two-byte values: 0x8000 becomes -32768 and 0xFFFF becomes -1.
  auto asSigned = [](int64_t v, int isSigned) { return isSigned && v >= 0x8000 ? v - 0x10000 : v; };
  for (int isSigned : {0, 1}) {
    for (uint32_t goal : {G_DIRECT, G_STACK, G_INDIRECT, G_PROGMEM})
      for (uint32_t op : {O_EQ, O_NE, O_LT, O_GE})
        for (int64_t cv : values) {
          int64_t c = asSigned(cv, isSigned);
          Type *t = isSigned ? gTypes.tInt : u2;
          Node *node = cmp(op, var(t, goal), konst(c, t));
          std::string code = op == O_EQ || op == O_NE ? equalConst(node) : relConst(node);
          for (int64_t xv : values) {
            Machine m;
            place(m, goal, xv, 2);
            int64_t x = asSigned(xv, isSigned);
            bool want = op == O_EQ ? x == c : op == O_NE ? x != c : op == O_LT ? x < c : x >= c;
            ASSERT_EQ(want, runCompare(code, m))
                << "form " << goal << (isSigned ? " signed " : " ") << x << " op " << op << " " << c << "\n" << code;
          }
        }
  }
  /* One byte: every value against a few constants. */
  for (int isSigned : {0, 1}) {
    Type *t = isSigned ? gTypes.tChar : gTypes.tUchar;
    for (uint32_t goal : {G_STACK, G_INDIRECT, G_PROGMEM})
      for (uint32_t op : {O_EQ, O_NE, O_LT, O_GE})
        for (int64_t cv : {0, 1, 5, 0x7F, 0x80, 0xFE, 0xFF}) {
          int64_t c = isSigned && cv >= 0x80 ? cv - 0x100 : cv;
          Node *node = cmp(op, var(t, goal), konst(c, t));
          std::string code = op == O_EQ || op == O_NE ? equalConst(node) : relConst(node);
          // Searched in the whole text and not just at its start, because the stack form begins
          // with movlw and the table form with tblrd.
          if (code.find("tstfsz") != std::string::npos) code += "\tgoto\tu11\n\tgoto\tu10\n";
          for (int64_t xv = 0; xv < 256; xv++) {
            Machine m;
            place(m, goal, xv, 1);
            int64_t x = isSigned && xv >= 0x80 ? xv - 0x100 : xv;
            bool want = op == O_EQ ? x == c : op == O_NE ? x != c : op == O_LT ? x < c : x >= c;
            ASSERT_EQ(want, runCompare(code, m))
                << "form " << goal << (isSigned ? " signed " : " ") << x << " op " << op << " " << c << "\n" << code;
          }
        }
  }
  // Three-byte floats with the sign in bit 23. 0x800000 is -0.0, the one value whose answer
  // changes with c99; 0x000001 and 0x800001 differ from zero in the lowest bit, so a skipped low
  // byte would show.
  const int64_t floats[] = {0x000000, 0x800000, 0x3F8000, 0xBF8000, 0x000001, 0x800001, 0x010000, 0x7F0000};
  for (int c99 : {0, 1}) {
    // The library name stays "c99" in both rounds. It counts only in the round where it is marked
    // as given.
    gCg.stdlibGiven = c99;
    gCg.stdlib = "c99";
    for (uint32_t goal : {G_DIRECT, G_STACK, G_INDIRECT, G_PROGMEM})
      for (uint32_t op : {O_EQ, O_NE}) {
        std::string code = equalConst(cmp(op, var(gTypes.tF, goal), fkonst(0.0, gTypes.tF)));
        for (int64_t x : floats) {
          Machine m;
          place(m, goal, x, 3);
          bool zero = c99 ? (x & 0x7FFFFF) == 0 : x == 0;
          ASSERT_EQ(op == O_EQ ? zero : !zero, runCompare(code, m))
              << "form " << goal << (c99 ? " c99 " : " ") << std::hex << x << " op " << op << "\n" << code;
        }
      }
  }
}

/* Two operands of different forms: one of them direct (_y at 8, or _x at
** 0), the other stack-relative, indirect (the FSR at 20) or in the table. */
TEST_F(Nyx18Cmp, MixedFormPairsComputeTheComparison) {
  const int64_t values[] = {0, 1, 0xFF, 0x100, 0x1FF, 0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x1234};
  // direct is the address for a direct operand, 0 on the left for _x and 8 on the right for _y.
  // The other forms have places of their own, so the two operands do not overlap.
  auto place = [](Machine &m, uint32_t goal, uint32_t direct, int64_t v) {
    for (uint32_t k = 0; k < 2; k++) {
      uint8_t b = (uint8_t)(v >> (8 * k));
      if (goal == G_STACK) m.mem[4 + k] = b;
      else if (goal == G_PROGMEM) m.rom[k] = b;
      else if (goal == G_INDIRECT) m.mem[20 + k] = b;
      else m.mem[direct + k] = b;
    }
  };
  auto asSigned = [](int64_t v, int isSigned) { return isSigned && v >= 0x8000 ? v - 0x10000 : v; };
  for (int isSigned : {0, 1}) {
    Type *t = isSigned ? gTypes.tInt : typeFindBasic(2, 2);
    for (uint32_t other : {G_STACK, G_INDIRECT, G_PROGMEM})
      for (int otherLeft : {0, 1})
        for (uint32_t op : {O_EQ, O_NE, O_LT, O_GE}) {
          // Exactly one side is direct. Trying the other form on the left and on the right matters
          // because x - y is not symmetric: the left operand is the one subtracted from.
          uint32_t lg = otherLeft ? other : G_DIRECT, rg = otherLeft ? G_DIRECT : other;
          Node *node = cmp(op, var(t, lg), var(t, rg, "_y"));
          cgen_expandReset();
          gExpand.hooks = &kHooks;
          gExpand.table = &patterns.table;
          if (op == O_EQ || op == O_NE) emitEqualVar(node, 0);
          else emitRelVar(node, 0);
          std::string code = text();
          for (int64_t xv : values)
            for (int64_t yv : values) {
              Machine m;
              // The FSR starts at 20, beyond the variables, the frame bytes and the temporaries at
              // 14 and 16. Each run needs it set again, since postinc0 moves it.
              m.fsr = 20;
              place(m, lg, 0, xv);
              place(m, rg, 8, yv);
              int64_t x = asSigned(xv, isSigned), y = asSigned(yv, isSigned);
              bool want = op == O_EQ ? x == y : op == O_NE ? x != y : op == O_LT ? x < y : x >= y;
              ASSERT_EQ(want, runCompare(code, m)) << "forms " << lg << "/" << rg << (isSigned ? " signed " : " ") << x
                                                   << " op " << op << " " << y << "\n" << code;
            }
        }
  }
}

/* An operand of no known form: the free text, no loads, the final jumps. */
TEST_F(Nyx18Cmp, UnknownForm) {
  Type *u2 = typeFindBasic(2, 2);
  // No byte is compared, so the closing jumps are all that is left. The order of the checks
  // matters little here, as the alert text is searched at the end.
  EXPECT_EQ(kEnd2, equalConst(cmp(O_EQ, var(u2, G_OTHER), konst(3, u2))));
  EXPECT_EQ(kEnd0ge, relConst(cmp(O_GE, var(u2, G_OTHER), konst(3, u2))));
  EXPECT_NE(std::string::npos, gMsgs.find("Use of comparison extraspecials with unknown templates")) << gMsgs;
}

/* The extraspecials reach the emitters: E21 and E49 on the node. */
TEST_F(Nyx18Cmp, ExtraspecialsCallTheEmitters) {
  Type *u2 = typeFindBasic(2, 2);
  cgen_expandReset();
  gExpand.hooks = &kHooks;
  gExpand.table = &patterns.table;
  Node *eq = cmp(O_EQ, var(u2, G_DIRECT), konst(0x100, u2));
  // Number 21 leads to the equality with a constant and 49, below, to the relation. Both answer 0,
  // and the texts are those of the same comparisons in the tables above.
  EXPECT_EQ(0u, emitSpecial(eq, 21, 0, 0));
  EXPECT_EQ("\tdecf\t(_x+1)^00h,c,w\n\tiorwf\t(_x)^00h,c,w\n" + kEnd2, text());
  Node *lt = cmp(O_LT, var(u2, G_DIRECT), konst(0x300, u2));
  // The first expansion is over, so the expansion state is reset and its hooks and table are put
  // in again for the second node.
  cgen_expandReset();
  gExpand.hooks = &kHooks;
  gExpand.table = &patterns.table;
  EXPECT_EQ(0u, emitSpecial(lt, 49, 0, 0));
  EXPECT_EQ("\tmovlw\t3\n\tsubwf\t(_x+1)^00h,c,w\n" + kEnd0, text());
}

}  // namespace
