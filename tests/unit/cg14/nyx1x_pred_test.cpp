// The NYX12/NYX14 core predicates through the evaluator, over trees built
// here: sizes and classes, the delay counts at their limits, the
// optimisation test, the rotate test, and the numbers the target answers.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "alert.h"
#include "alloc.h"
#include "chipinfo.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "space.h"
#include "cgen.h"
#include "cgrows.h"
#include "lex.h"
#include "frame.h"
#include "main.h"
#include "pred.h"
#include "predicate.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

// Messages are joined with no separator, so the tests look for substrings and count repeats; the
// fixture clears the text before each test.
std::string gMsgs;
void capture(const char *line) { gMsgs += line; }

// Common ground for the predicate tests: it installs the nyx1x predicate table and the message
// capture, and offers builders for small trees. Nodes are made directly rather than parsed, so a
// test sets exactly the type, symbol and operand fields its predicate is about.
class Nyx1xPred : public ::testing::Test {
 protected:
  void SetUp() override {
    // The type module gets a pointer to the setting, not its value, so a later write to
    // gCg.longlong is visible through it without another types_init.
    gTypes.longlong = &gCg.longlong;
    types_init();
    predicate_reset();
    predicate_setTable(&nyx1x_predicateTable);
    gMsgs.clear();
    alert_setOutputHook(capture);
  }
  // gCg, gLex and the hook outlive the test object, so a value left behind here would carry over
  // into the next test run in the same process.
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gCg.mode = 0;
    gCg.globopt = 0;
    gCg.stackModel = 0;
    gLex.curFunc = nullptr;
  }
  static Node *mk(uint32_t op, Type *t, Node *l = nullptr, Node *r = nullptr) {
    return cgrows::node(op, t, l, r);
  }
  static Node *id(const char *name, Type *t) {
    return cgrows::global(name, t);
  }
  // Makes a basic type from a size in bytes and an arithmetic class. As used in these tests, class
  // 1 is signed, 2 unsigned, 3 floating and 4 boolean or bit: basic(3, 2) is an unsigned
  // three-byte type and basic(0, 4) the bit type.
  static Type *basic(uint32_t size, uint32_t arith) {
    Type *t = typeNew(T_BASIC);
    t->t_size = size;
    t->t_arith = (uint8_t)arith;
    return t;
  }
  // Asks a predicate by name, so the tests do not depend on its number. Names are searched from 1
  // to 225 and the first match is evaluated; an unknown name records a failure and returns -1,
  // which equals neither of the expected answers.
  static int P(const char *name, Node *n) {
    for (uint32_t i = 1; i <= 225; i++)
      if (std::string(nyx1x_predicateTable.names[i]) == name) return evalPredicate(n, i, 0);
    ADD_FAILURE() << "no predicate " << name;
    return -1;
  }
  // Returns the first row with this predicate name, so rows can be completed later without relying
  // on their order. A missing name records a failure and returns 0, an index that exists in a
  // non-empty table, so the test can go on and report more.
  template <class Rows>
  static size_t indexOf(const Rows &rows, const char *name) {
    for (size_t i = 0; i < rows.size(); i++)
      if (std::string(rows[i].pred) == name) return i;
    ADD_FAILURE() << "no row " << name;
    return 0;
  }
  // The search restarts one character after the start of a match, not after its end, so
  // overlapping matches count too: "aa" is found twice in "aaa".
  static int count(const std::string &text, const std::string &what) {
    int k = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) k++;
    return k;
  }
  /* A delay call with its count as the right operand. */
  static Node *delay(int64_t count) {
    return mk(O_CALL, gTypes.tVoid, id("__delay", gTypes.tVoid), newTypedConst(count, gTypes.tUlong));
  }
};

// Size and arithmetic class are told apart: a four-byte float is not LONG and an eight-byte float
// is not LLONG, while signed and unsigned eight-byte integers both are. A pointer and a boolean
// count as UNSIGNED. The 33-byte type shows that the LESSTHAN limits are strict.
TEST_F(Nyx1xPred, SizesAndClasses) {
  Type *ptr = typeNew(T_PTR);
  ptr->t_base = gTypes.tUchar;
  ptr->t_size = 2;
  Node *sc = id("_sc", gTypes.tChar), *uc = id("_uc", gTypes.tUchar), *i2 = id("_i", gTypes.tInt);
  Node *l4 = id("_l", gTypes.tLong), *f4 = id("_f4", basic(4, 3)), *u8 = id("_u8", basic(8, 2));
  Node *d8 = id("_d8", basic(8, 3)), *s8 = id("_s8", basic(8, 1)), *b = id("_b", basic(1, 4));
  Type *bt = b->t_type;
  Node *p = id("_p", ptr), *s33 = id("_s33", basic(33, 2));
  struct {
    const char *pred;
    Node *node;
    int want;
  } cases[] = {
      {"ISBYTE", uc, 1},     {"OBJ_1_BYTES", i2, 0},  {"WORD", i2, 1},         {"OBJ_2_BYTES", i2, 1},
      {"DWORD", l4, 1},      {"QWORD", u8, 1},         {"LONG", l4, 1},         {"LONG", f4, 0},
      {"LLONG", u8, 1},      {"LLONG", s8, 1},         {"LLONG", d8, 0},        {"UNSIGNED", p, 1},
      {"UNSIGNED", b, 1},    {"UNSIGNED", sc, 0},      {"UNSIGNED", uc, 1},     {"IS_BOOL", b, 1},
      {"IS_BOOL", uc, 0},    {"OBJ_LESSTHAN_5_BYTES", l4, 1}, {"OBJ_LESSTHAN_5_BYTES", u8, 0},
      {"OBJ_LESSTHAN_3_BYTES", i2, 1}, {"OBJ_LESSTHAN_33_BYTES", s33, 0}, {"OBJ_GREATERTHAN_4_BYTES", u8, 1},
      {"OBJ_GREATERTHAN_31_BYTES", s33, 1}, {"OBJ_GREATERTHAN_4_BYTES", l4, 0},
      {"IS_BOOL_OP", mk(O_LT, bt, uc, uc), 1}, {"IS_BOOL_OP", mk(O_OROR, bt, uc, uc), 1},
      {"IS_BOOL_OP", mk(O_PLUS, gTypes.tUchar, uc, uc), 0}, {"PTR_TO_PTR", mk(O_ASSIGN, ptr, p, p), 1},
      {"PTR_TO_PTR", mk(O_ASSIGN, ptr, p, uc), 0},
  };
  for (auto &c : cases) EXPECT_EQ(c.want, P(c.pred, c.node)) << c.pred << " " << c.node->t_sym;
}

// The pairs sit on both sides of a limit: 8 is the last count NOLOOP accepts and 9 the first it
// refuses, and likewise 1792 for ONELOOP and 197126 for TWOLOOP.
TEST_F(Nyx1xPred, DelayCountsAtTheirLimits) {
  struct {
    const char *pred;
    int64_t count;
    int want;
  } cases[] = {
      {"NOLOOP", 8, 1},          {"NOLOOP", 9, 0},          {"ONELOOP", 1792, 1},        {"ONELOOP", 1793, 0},
      {"TWOLOOP", 197126, 1},    {"TWOLOOP", 197127, 0},    {"THREELOOP", 50463240, 1},
  };
  for (auto &c : cases) EXPECT_EQ(c.want, P(c.pred, delay(c.count))) << c.pred << " " << c.count;
  // Checked before the oversized count is asked about, since that call adds to the same text. The
  // top count 50463240 must stay silent; one more is refused with message 1274, which quotes the
  // limit.
  EXPECT_EQ(gMsgs, "");
  EXPECT_EQ(0, P("THREELOOP", delay(50463241)));
  EXPECT_NE(gMsgs.find("1274"), std::string::npos) << gMsgs;
  EXPECT_NE(gMsgs.find("50463240"), std::string::npos) << gMsgs;
  // DELAY and DELAYWDT are asked about the called identifier, the left operand of the call, not
  // about the call node itself.
  EXPECT_EQ(1, P("DELAY", delay(1)->t_left));
  EXPECT_EQ(0, P("DELAYWDT", delay(1)->t_left));
}

TEST_F(Nyx1xPred, OptimisationOrReentrant) {
  Node *x = id("_x", gTypes.tUchar);
  // At level 1 the speed mode alone gives 0; stack model 4 or a reentrant current function turns
  // the answer to 1. At level 9 either the speed or the space mode is enough, and with no mode bit
  // set the level alone gives 0 again.
  gCg.globopt = 1;
  gCg.mode = target.modeSpeedopt;
  EXPECT_EQ(0, P("OPTIM_3S_OR_REENT", x));
  gCg.stackModel = 4;
  EXPECT_EQ(1, P("OPTIM_3S_OR_REENT", x));
  // Put back first, so that the next 1 comes from the reentrant function and not from the stack
  // model.
  gCg.stackModel = 0;
  Symbol *fn = symLookup("_fn");
  fn->s_track |= ST_REENTRANT;
  gLex.curFunc = fn;
  EXPECT_EQ(1, P("OPTIM_3S_OR_REENT", x));
  EXPECT_EQ(1, P("REENT", x));
  gLex.curFunc = nullptr;
  gCg.globopt = 9;
  EXPECT_EQ(1, P("OPTIM_3S_OR_REENT", x));
  gCg.mode = target.modeSpaceopt;
  EXPECT_EQ(1, P("OPTIM_3S_OR_REENT", x));
  gCg.mode = 0;
  EXPECT_EQ(0, P("OPTIM_3S_OR_REENT", x));
}

// The accepted shape swaps the halves of a byte as (x << 4) | (x >> 4): for 0xA5 the shifts give
// 0x50 and 0x0A, together 0x5A. The refused trees break one condition apiece: the result goes to
// another variable, both shifts go left, the shifts read different variables, the type is not
// unsigned char, or the halves are joined by AND.
TEST_F(Nyx1xPred, RotateByShifts) {
  Type *uc = gTypes.tUchar, *ui = gTypes.tUX;
  auto shift = [&](uint32_t op, Node *v) { return mk(op, v->t_type, v, newTypedConst(4, uc)); };
  Node *x = id("_x", uc), *y = id("_y", uc), *w = id("_w", ui);
  Node *rot = mk(O_OR, uc, shift(O_SHL, x), shift(O_SHR, x));
  struct {
    Node *node;
    int want;
  } cases[] = {
      {rot, 1},
      {mk(O_ASSIGN, uc, x, rot), 1},
      {mk(O_ASSIGN, uc, y, rot), 0},
      {mk(O_OR, uc, shift(O_SHL, x), shift(O_SHL, x)), 0},
      {mk(O_OR, uc, shift(O_SHL, x), shift(O_SHR, y)), 0},
      {mk(O_OR, ui, shift(O_SHL, w), shift(O_SHR, w)), 0},
      {mk(O_ASSIGN, uc, x, mk(O_AND, uc, shift(O_SHL, x), shift(O_SHR, x))), 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) EXPECT_EQ(cases[i].want, P("USE_SWAPF", cases[i].node)) << i;
}

// The null test has to come before the number is looked up: the range up to 300 includes numbers
// such as 246 that end the run when the node is not null.
TEST_F(Nyx1xPred, CoreCountAndNullNodes) {
  EXPECT_EQ(nyx1x_corePredicateCount(), 40u);
  // A null node is false for every number, known or not, with no message.
  for (uint32_t n = 0; n <= 300; n++) EXPECT_EQ(0, evalPredicate(nullptr, n, 0)) << n;
  EXPECT_EQ(gMsgs, "");
}

// Numbers the target does not answer end the run naming their row of the
// name table: the empty rows, the mode names, and past the table the
// number itself (never a read past the table's end).
TEST_F(Nyx1xPred, UnknownNumbersAreFatal) {
  // The exit check matches what the child process writes to its error stream. With the capture
  // hook still in place the text would go to gMsgs in the child and leave nothing to match.
  alert_setOutputHook(nullptr);
  Node *x = id("_x", gTypes.tUchar);
  struct {
    uint32_t number;
    const char *text;
  } cases[] = {
      {226, "\\(689\\) unknown predicate \"\"\n"},
      {227, "\\(689\\) unknown predicate \"\"\n"},
      {230, "\\(689\\) unknown predicate \"FULLOPT\""},
      {245, "\\(689\\) unknown predicate \"NYX12COM\""},
      {246, "\\(689\\) unknown predicate \"#246\""},
      {4000, "\\(689\\) unknown predicate \"#4000\""},
      {0xFFFFFFFFu, "\\(689\\) unknown predicate \"#4294967295\""},
  };
  // EXPECT_EXIT evaluates the call in a child process, so the exit does not stop this loop. The
  // texts are regular expressions, hence the escaped parentheses, and the exit code must be 1.
  for (auto &c : cases) EXPECT_EXIT(evalPredicate(x, c.number, 0), testing::ExitedWithCode(1), c.text) << c.number;
}

// One node each predicate holds for and one it does not, for every number
// the target answers; the table must name each of them.
class Nyx1xTargetPred : public Nyx1xPred {
 protected:
  // Runs the base set-up first, then resets the symbols and pointer flags and loads a chip. If the
  // chip is not found, the fatal assertion keeps the test body from running, but TearDown still
  // runs, which is why it checks gCg.chip for null.
  void SetUp() override {
    Nyx1xPred::SetUp();
    sym_reset();
    ptrflags_reset();
    ptrflags_initCount(4);
    gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", "NYX14ZQ01");
    ASSERT_NE(gCg.chip, nullptr);
  }
  // Undoes the settings the base class leaves alone and frees the chip record held in gCg.chip.
  // The pointer is cleared so that no later test reads freed memory. The base part comes last, in
  // the reverse order of SetUp.
  void TearDown() override {
    gSym.pointGraphCompleted = 0;
    gCg.longlong = 0;
    gCg.minkvg = 0;
    ptrflags_reset();
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
    Nyx1xPred::TearDown();
  }
  static Node *c(int64_t v, Type *t = gTypes.tLong) { return newTypedConst(v, t); }
  // The value is stored as a double whatever the size, which goes into the type alone: fc(1e-30,
  // 3) is a three-byte constant whose stored value has not been rounded to three bytes.
  static Node *fc(double v, uint32_t size = 4) {
    Node *n = mk(O_FCONST, basic(size, 3));
    n->t_fval = v;
    return n;
  }
  // Pointers are two bytes wide unless a size is given. The difference matters for IS_DATA_8_PTR,
  // which must accept the one-byte p1 and refuse the two-byte pbank2 although both carry the same
  // flag.
  static Type *ptr(Type *to, uint32_t size = 2) {
    Type *t = typeDerive(to, T_PTR);
    t->t_size = size;
    return t;
  }
  static Type *strct(uint32_t size) {
    Type *t = typeNew(T_STRUCT);
    t->t_size = size;
    return t;
  }
  static Type *qual(Type *t, uint64_t bits) { return typeNewQual(t, bits); }
  /* A pointer identifier whose record holds the flags (0-ended). */
  static Node *pt(const char *name, std::initializer_list<uint32_t> flags, uint32_t size = 2, Type *to = nullptr) {
    Node *n = id(name, ptr(to != nullptr ? to : gTypes.tUchar, size));
    n->t_point = pointNodeNew();
    // The length of the list ends the loop, so callers pass just the flags they want.
    for (uint32_t f : flags) ptr_addFlag(n->t_point, f);
    return n;
  }
  static Node *reg(uint32_t r, Type *t = gTypes.tUchar) {
    Node *n = mk(O_REG, t);
    n->t_val = r;
    return n;
  }
  // The bank is not among the arguments of varspaceMake, so it is set afterwards. Numbered banks
  // start at 0; other spaces use negative values here, such as -1 for COMMON and -3 for CODE.
  static VarSpace *space(const char *name, int32_t kind, int32_t bank, uint32_t flags = 0) {
    VarSpace *v = varspaceMake(name, 8, nullptr, kind, flags);
    v->v_bank = bank;
    return v;
  }
  // The space is stored on the symbol, not on the node, so other nodes that point to the same
  // symbol see the change too. Returning the node lets the call be nested in a larger tree.
  static Node *in(Node *n, VarSpace *v) {
    n->t_sym->s_space = v;
    return n;
  }
  // The track bits are ORed in, so a second call for an existing name adds bits and clears none,
  // while its type is replaced.
  static Symbol *function(const char *name, uint64_t track = 0, Type *ret = gTypes.tUchar) {
    Type *ft = typeDerive(ret, T_FTN);
    Symbol *f = symLookup(name);
    f->s_type = ft;
    f->s_track |= track;
    return f;
  }
  // The type of the call is passed separately from the return type of the function. The
  // RETV_IN_WREG row relies on this: call(plain, si) is a two-byte call of a function declared to
  // return one byte, and must give 0.
  static Node *call(Symbol *f, Type *t = gTypes.tUchar) {
    Node *fn = mk(O_ID, f->s_type);
    fn->t_sym = f;
    return mk(O_CALL, t, fn);
  }
  // The member symbol is allocated for each node, so fields with different widths and offsets can
  // exist side by side although they share the base name _bfs.
  static Node *bitfield(uint32_t width, uint32_t offset) {
    Node *n = mk(O_BITFIELD, gTypes.tUchar, id("_bfs", gTypes.tUchar));
    n->t_member = symAlloc();
    n->t_member->s_bitwidth = width;
    n->t_member->s_bitoffset = offset;
    return n;
  }
  static Node *conv(Type *to, Node *from) { return mk(O_CONV, to, from); }
  static Node *fnid(Symbol *f) {
    Node *n = mk(O_ID, f->s_type);
    n->t_sym = f;
    return n;
  }
};

// Asks each listed predicate about a node that must give 1 and a node that must give 0, then
// compares the list with the predicate table, so a bodiless number with no row here fails the
// test. Rows whose answer depends on a setting carry a function that switches it.
TEST_F(Nyx1xTargetPred, EveryNumberOneTrueOneFalse) {
  enum { ANYBANK = 1, CODEM = 2, EEPROM = 3, NUL = 5, COMMON = 12, BANK0 = 16, BANK2 = 18 };
  Type *uc = gTypes.tUchar, *sc = gTypes.tChar, *si = gTypes.tInt, *ui = basic(2, 2), *sl = gTypes.tLong;
  Type *ul = gTypes.tUlong, *s3 = basic(3, 1), *u3 = basic(3, 2), *s8 = basic(8, 1), *u8 = basic(8, 2);
  Type *f3 = basic(3, 3), *f4 = basic(4, 3), *f2 = basic(2, 3), *bit = basic(0, 4), *boo = basic(1, 4);
  Type *vol = qual(uc, 0x2), *eep = qual(uc, 0x200002);
  VarSpace *common = space("COMMON", 1, -1), *bank1 = space("BANK1", 1, 1), *code = space("CODE", 0, -3);
  VarSpace *ee = space("EEDATA", 3, -3), *sfr = space("SFR0", 1, 0, VS_REG), *bank0 = space("BANK0", 1, 0);
  Node *x = id("_x", uc), *y = id("_y", uc), *w = id("_w", si);
  // pmix carries both a code flag and a RAM flag. It must fail CONSTPTR, which pcode passes, and
  // yet satisfy PTR_TO_CONST, which pram fails.
  Node *pcode = pt("_pc", {CODEM}), *pram = pt("_pr", {BANK0}), *pmix = pt("_pm", {CODEM, BANK0});
  Node *p1 = pt("_p1", {BANK2}, 1), *pee = pt("_pe", {EEPROM}), *pnull = pt("_pn", {NUL});
  Node *pbank2 = pt("_pb2", {BANK2}), *pany = pt("_pa", {ANYBANK});
  Symbol *reent = function("_reent", ST_REENTRANT), *plain = function("_plain");
  Symbol *stackcall = function("_stkc", 0x8000000), *entry = function("_ent", 0x20000000);
  Symbol *addrTaken = function("_at", 0x100), *bigret = function("_big", ST_REENTRANT, strct(8));
  // bigret and reent are both reentrant, but one returns an eight-byte structure and the other a
  // single byte. They form the RETV_ON_STACK row, so being reentrant must not be enough by itself.
  bigret->s_flags |= 0x20;
  symPtrTargetSym(bigret)->s_type = strct(8);
  // A call through the pointer _fp: the callee is a dereference, so no function symbol sits
  // directly under the call. t_funptr supplies the target instead, here a symbol flagged both
  // ABSADDR and SF_FAKE, for which INVALID_TARG must answer 1 and report 1088.
  Node *fpcall = mk(O_CALL, uc, mk(O_STAR, plain->s_type, id("_fp", ptr(plain->s_type))));
  Symbol *nowhere = symLookup("_nowhere");
  nowhere->s_flags |= ABSADDR | SF_FAKE;
  fpcall->t_funptr = nowhere;
  Node *regvar = id("_rv", uc);
  // An identifier whose symbol holds register 70 must satisfy HASLTEMP just as an O_REG node with
  // the value 70 does.
  regvar->t_sym->s_reg = 70;
  Node *absId = id("_abs", uc);
  absId->t_sym->s_flags |= ABSADDR;
  absId->t_sym->s_track |= ST_VOLATILE;
  // Both have the same qualifier and the ABSADDR flag; address 6 is given to ctrl alone, and that
  // separates the IS_CTRL row from the IS_OPTION row.
  Node *ctrl = id("_ctrl", qual(uc, 0x8000)), *option = id("_opt", qual(uc, 0x8000));
  ctrl->t_sym->s_flags |= ABSADDR, ctrl->t_sym->s_addr = 6;
  option->t_sym->s_flags |= ABSADDR;
  Node *memcpyFn = id("___builtin_memcpy", uc), *mcDest = id("___builtin_memcpy$0", uc);
  Node *mcSrc = id("___builtin_memcpy$1", uc), *mcSz = id("___builtin_memcpy$2", uc);
  Node *eeId = in(id("_ee", eep), ee), *codeId = in(id("_cd", qual(uc, 0x400000)), code);
  Node *big8 = in(id("_b8", strct(8)), code), *ram8 = in(id("_r8", strct(8)), bank1);
  // In each of these groups of three, numbers 0 and 1 lie in bank 1 and number 2 in bank 0.
  // Assigning 1 to 0 is the yes side of a same-bank row and assigning 2 to 0 the no side; there is
  // a group per size because each size has its own predicate.
  Node *l0 = in(id("_l0", sl), bank1), *l1 = in(id("_l1", sl), bank1), *l2 = in(id("_l2", sl), bank0);
  Node *q0 = in(id("_q0", s8), bank1), *q1 = in(id("_q1", s8), bank1), *q2 = in(id("_q2", s8), bank0);
  Node *t0 = in(id("_t0", s3), bank1), *t1 = in(id("_t1", s3), bank1), *t2 = in(id("_t2", s3), bank0);
  Node *starRam = mk(O_STAR, uc, pram), *starEe = mk(O_STAR, uc, pee);
  Node *commonPtr = pt("_pcm", {COMMON});
  ptrset_add(commonPtr->t_point->p_targets, symPointNode(in(id("_cm", uc), common)->t_sym));

  // Settings a row needs while its predicate is asked.
  auto complete = [](bool on) { gSym.pointGraphCompleted = on; };
  auto longlong = [](bool on) { gCg.longlong = on ? 3 : 0; };
  // yes must give 1 and no must give 0. set may be empty; otherwise it is told which of the two is
  // about to be asked.
  struct Row {
    const char *pred;
    Node *yes, *no;
    std::function<void(bool)> set;
  };
  // A null yes marks a row that is completed further down; left null it would answer 0 and fail.
  // Constants sit close to the deciding bit: SECONDBYTE takes 0x1200 but not 0x1201, whose low
  // byte is not zero, and ONEBITCOMP takes 0xFB, whose byte complement 0x04 is a single bit, but
  // not 0xFA, whose complement 0x05 has two.
  std::vector<Row> rows = {
      {"RETV_IN_WREG", call(plain), call(plain, si)},
      {"ISPTR", pram, x},
      {"ISQBIT", id("_bit", bit), x},
      {"STRUCT8", id("_s8", strct(8)), id("_s7", strct(7))},
      {"MEMCPY", memcpyFn, x},
      {"MEMCPY_DEST", mcDest, mcSrc},
      {"MEMCPY_SRC", mcSrc, mcSz},
      {"MEMCPY_SZ", mcSz, mcDest},
      {"IS_DATA_8_PTR", p1, pbank2},
      {"CONSTPTR", pcode, pmix},
      {"SMALLCONST", c(255), c(256)},
      {"NOOP", id("___nop", uc), x},
      {"BREAKPOINT", id("___builtin_software_breakpoint", uc), x},
      {"REENT_CALL", call(reent), call(plain)},
      {"IS_VOLAT", absId, x},
      {"BIG_OBJ_LIN_ID", ram8, in(id("_r4", sl), bank1)},
      {"SHLONG", id("_s3", s3), id("_f3", f3)},
      {"SIGNSHLONG", id("_s3", s3), id("_u3", u3)},
      {"CODE_BIG_OBJ", big8, ram8},
      {"RAM_BIG_OBJ", ram8, big8},
      {"BIG_OBJ", ram8, id("_cs8", qual(strct(8), 0x400000))},
      {"ANY_BIG_OBJ", id("_m255", strct(255)), id("_m256", strct(256))},
      {"COMMONMEM", in(id("_com", uc), common), in(id("_bk", uc), bank1)},
      {"ONEBITF", bitfield(1, 3), bitfield(2, 3)},
      {"SAMEID", mk(O_ASSIGN, uc, x, mk(O_PLUS, uc, x, c(1))), mk(O_ASSIGN, uc, x, mk(O_PLUS, uc, y, c(1)))},
      {"NOTFLOAT", x, id("_f4", f4)},
      {"BITOFF_0", mk(O_ASSIGN, uc, bitfield(1, 0), x), bitfield(1, 1)},
      {"BITOFF_1", bitfield(1, 1), bitfield(1, 2)},
      {"BITOFF_2", mk(O_NOT, uc, bitfield(1, 2)), bitfield(1, 3)},
      {"BITOFF_3", bitfield(1, 3), mk(O_NOT, uc, bitfield(1, 4))},
      {"BITOFF_4", bitfield(2, 4), bitfield(2, 5)},
      {"BITOFF_5", bitfield(1, 5), x},
      {"BITOFF_6", bitfield(1, 6), bitfield(1, 7)},
      {"BITOFF_7", bitfield(1, 7), bitfield(1, 6)},
      {"WORD_TO_BYTE", conv(uc, w), conv(uc, id("_l", sl))},
      {"ISBANKPTR", pnull, pmix},
      {"EEPROMPTR", pee, pram},
      {"ISEEPROM", eeId, x},
      {"LISEEPROM", mk(O_ASSIGN, uc, starEe, x), mk(O_ASSIGN, uc, starRam, x)},
      {"LISBYTE", conv(si, x), conv(sl, w)},
      {"LWORD", conv(sl, w), conv(si, x)},
      {"LTRIWORD", conv(sl, id("_s3", s3)), conv(sl, w)},
      {"LSHLONG", conv(sl, id("_u3", u3)), conv(sl, x)},
      {"IS_BOOLEAN_BIT", bitfield(1, 0), bitfield(3, 0)},
      {"ISUNSBYTE", id("_bool", boo), id("_sc", sc)},
      {"LUNSBYTE", conv(si, x), conv(si, id("_sc", sc))},
      {"ISFLOAT", id("_f3", f3), x},
      {"LISFLOAT", conv(sl, id("_f4", f4)), conv(sl, w)},
      {"ISSIGNBYTE", id("_sc", sc), x},
      {"LSIGNBYTE", conv(si, id("_sc", sc)), conv(si, x)},
      {"USE_HWSTACK", call(plain), call(stackcall)},
      {"MINUSONE", c(-1), c(0xFFFF)},
      {"HEXFFFFFFFFFFFFFFFF", c(-1, s8), c(1, s8)},
      {"SECONDBYTE", c(0x1200), c(0x1201)},
      {"THIRDBYTE", c(0x340000), c(0x1340000)},
      {"FOURTHBYTE", c(0x56000000), c(0x56000100)},
      {"BYTE256", c(256), c(255)},
      {"BYTE65536", c(65536), c(65535)},
      {"BYTE16777216", c(16777216), c(16777217)},
      {"SAMESAME", conv(ui, w), conv(f2, w)},
      {"SAMESIZE", conv(f2, w), conv(sl, w)},
      {"ISFTN", fnid(plain), x},
      {"LPTR", conv(ui, pram), conv(ui, w)},
      {"ISDOUBLE", id("_f4", f4), id("_f3", f3)},
      {"LISDOUBLE", conv(f3, id("_f4", f4)), conv(f4, id("_f3", f3))},
      {"TRIFLOAT", id("_f3", f3), id("_f4", f4)},
      {"ISCODE", codeId, in(id("_bk", uc), bank1)},
      {"SIGNWORD", w, id("_ui", ui)},
      {"LSIGNWORD", conv(sl, w), conv(sl, id("_ui", ui))},
      {"SIGNLONG", id("_sl", sl), id("_ul", ul)},
      {"SIGNLLONG", id("_s8", s8), id("_u8", u8)},
      {"LUNSWORD", conv(sl, id("_ui", ui)), conv(sl, w)},
      {"UNSLONG", id("_ul", ul), id("_sl", sl)},
      {"UNSLLONG", id("_u8", u8), id("_s8", s8)},
      {"UNSSHLONG", id("_u3", u3), id("_s3", s3)},
      {"UNSWORD", id("_ui", ui), w},
      {"LUNSSHLONG", conv(sl, id("_u3", u3)), conv(sl, id("_s3", s3))},
      {"NULLPTR", pnull, pram, complete},
      {"EIGHTBIT", c(255), c(-1)},
      {"BMULOP", id("_x___lbmod", uc), id("___lbmodx", uc)},
      {"REENT_FUNC", fnid(reent), fnid(plain)},
      {"RETV_ON_STACK", call(bigret, strct(8)), call(reent)},
      {"INVALID_TARG", fpcall, call(plain), complete},
      {"REENT_VA_FUNC", nullptr, fnid(reent)},
      {"INDIRFUNC", fnid(addrTaken), fnid(plain)},
      {"STACK_FUNC", fnid(entry), fnid(plain)},
      {"ABSFUNC", fnid(nowhere), fnid(plain)},
      {"IS_CTRL", ctrl, option},
      {"IS_OPTION", option, ctrl},
      {"HEX800000", c(0x800000), c(0x8000)},
      {"HEX8000", c(0x8000), c(0x800000)},
      {"HEXFFFF", c(0xFFFF), c(-1)},
      {"HEXKK00000000000000", c(0x2A00000000000000, s8), c(0x2A00000000000001, s8)},
      {"ONEBIT_56", c(0x0100000000000000, s8), c(0x0080000000000000, s8), longlong},
      {"ONEBIT_48", c(0x0001000000000000, s8), c(0x0003000000000000, s8), longlong},
      {"ONEBIT_40", c(0x0000800000000000, s8), c(0x0000010000000000 >> 1, s8), longlong},
      {"ONEBIT_32", c(0x100000000, s8), c(0x80000000, s8), longlong},
      {"ONEBIT_24", c(0x1000000), c(0x800000)},
      {"ONEBIT_16", c(0x10000), c(0x18000)},
      {"ONEBIT_8", c(0x100), c(0x80)},
      {"SIGNBYTE_TO_LONG", conv(sl, id("_sc", sc)), conv(sl, x)},
      {"SIGNBYTE_TO_LLONG", conv(s8, id("_sc", sc)), conv(s8, x)},
      {"SIGNSHLONG_TO_LONG", conv(sl, id("_s3", s3)), conv(sl, id("_u3", u3))},
      {"SIGNSHLONG_TO_LLONG", conv(s8, id("_s3", s3)), conv(sl, id("_s3", s3))},
      {"SIGNWORD_TO_LONG", conv(ul, w), conv(ul, id("_ui", ui))},
      {"SIGNWORD_TO_LLONG", conv(s8, w), conv(f4, w)},
      {"UNSWORD_TO_LONG", conv(sl, id("_ui", ui)), conv(sl, w)},
      {"UNSWORD_TO_LLONG", conv(u8, id("_ui", ui)), conv(u8, w)},
      {"UNSSHLONG_TO_LONG", conv(sl, id("_u3", u3)), conv(sl, id("_s3", s3))},
      {"UNSSHLONG_TO_LLONG", conv(u8, id("_u3", u3)), conv(u8, id("_s3", s3))},
      {"SIGNBYTE_TO_SHLONG", conv(s3, id("_sc", sc)), conv(s3, x)},
      {"SIGNWORD_TO_SHLONG", conv(s3, w), conv(s3, id("_ui", ui))},
      {"UNSWORD_TO_SHLONG", conv(u3, id("_ui", ui)), conv(u3, w)},
      {"SIGNLONG_TO_LLONG", conv(s8, id("_sl", sl)), conv(s8, id("_ul", ul))},
      {"UNSLONG_TO_LLONG", conv(u8, id("_ul", ul)), conv(u8, id("_sl", sl))},
      {"SMALL_CONST_DATA", nullptr, x},
      {"TRI_TO_DOUBLE", conv(f4, id("_f3", f3)), conv(f4, id("_s3", s3))},
      {"WORD_TO_TRI", conv(f3, id("_f2", f2)), conv(f3, w)},
      {"DOUBLE_TO_TRI", conv(f3, id("_f4", f4)), conv(s3, id("_f4", f4))},
      {"LONG_TO_SHLONG", conv(s3, id("_sl", sl)), conv(f3, id("_sl", sl))},
      {"LONG_TO_WORD", conv(si, id("_sl", sl)), conv(si, id("_f4", f4))},
      {"LONG_TO_BYTE", conv(uc, id("_sl", sl)), conv(uc, w)},
      {"SHLONG_TO_WORD", conv(si, id("_s3", s3)), conv(si, id("_f3", f3))},
      {"SHLONG_TO_BYTE", conv(uc, id("_u3", u3)), conv(uc, id("_sl", sl))},
      {"LLONG_TO_WORD", conv(si, id("_s8", s8)), conv(si, id("_sl", sl))},
      {"LLONG_TO_LONG", conv(sl, id("_s8", s8)), conv(f4, id("_s8", s8))},
      {"LLONG_TO_BYTE", conv(uc, id("_u8", u8)), conv(uc, id("_d8", basic(8, 3)))},
      {"LLONG_TO_SHLONG", conv(u3, id("_u8", u8)), conv(u3, id("_ul", ul))},
      {"BSF_SHIFT", mk(O_ASSIGN, uc, x, mk(O_OR, uc, mk(O_SHL, uc, x, c(2)), c(1))),
       mk(O_ASSIGN, uc, x, mk(O_OR, uc, mk(O_SHR, uc, x, c(2)), c(1)))},
      {"DIRECT_PTR", mk(O_STAR, uc, pbank2), mk(O_STAR, uc, pany)},
      {"DIRECT_ADDR", in(id("_da", uc), bank1), codeId},
      {"SFRMEM", in(id("_sfr", uc), sfr), in(id("_bk", uc), bank1)},
      {"SMALLSTRUCT", id("_s4", strct(4)), id("_s5", strct(5))},
      {"STRUCT_HUGE_COPY", id("_s16", strct(16)), id("_s15", strct(15))},
      {"INDEX_OBJ", id("_s63", strct(63)), id("_s64", strct(64))},
      {"COMPILED_STACK", nullptr, x},
      {"OK_PTR_ASSIGN", mk(O_ASSIGN, ptr(uc), pram, pcode), mk(O_ASSIGN, ptr(uc), pram, p1)},
      {"ISBYTE_NONVOL", x, id("_vol", vol)},
      {"WORD_NONVOL", w, x},
      {"SHLONG_NONVOL", id("_s3", s3), id("_f3", f3)},
      {"LONG_NONVOL", id("_sl", sl), id("_f4", f4)},
      {"LLONG_NONVOL", id("_u8", u8), id("_d8", basic(8, 3))},
      {"OPTIM_3S_OR_NYX12_OR_REENT", nullptr, x},
      {"SAMEBANKPTR", mk(O_MINUS, si, pram, pt("_pr0", {BANK0})), mk(O_MINUS, si, pram, pbank2)},
      {"SIGNCONV", conv(si, id("_sc", sc)), conv(si, x)},
      {"NOVERLAP", mk(O_ASSIGN, uc, x, y), mk(O_ASSIGN, uc, x, x)},
      {"LONG_NOVERVOL", mk(O_ASSIGN, sl, l0, l1), mk(O_ASSIGN, uc, x, y)},
      {"PARAMRET", nullptr, mk(O_ASSIGN, uc, x, y)},
      {"LONG_SAME_BANK", mk(O_ASSIGN, sl, l0, l1), mk(O_ASSIGN, sl, l0, l2)},
      {"LLONG_SAME_BANK", mk(O_ASSIGN, s8, q0, q1), mk(O_ASSIGN, s8, q0, q2)},
      {"SHLONG_SAME_BANK", mk(O_ASSIGN, s3, t0, t1), mk(O_ASSIGN, s3, t0, t2)},
      {"SMALLNEG", c(-256), c(-257)},
      {"CONST_LOW_ZERO", c(0x300), c(0x301)},
      {"ONEBIT_IN_1ST", c(0x80), c(0x100)},
      {"ONEBIT_IN_2ND", c(0x100), c(0x80)},
      {"ONEBIT", c(0x4000), c(0x4001)},
      {"ONEBITCOMP", c(0xFB, uc), c(0xFA, uc)},
      {"FIVEBIT", c(31), c(32)},
      {"POSITIVE", c(0), c(-1)},
      {"DWORDSAMEBYTECONST", c(0x5A5A5A5A), c(0x5A5A5A5B)},
      {"QWORDSAMEBYTECONST", c(0x1111111111111111, s8), c(0x11111111, s8)},
      {"HASWREG", reg(1), reg(2)},
      {"HASMREG", reg(79), reg(80)},
      {"HASBTEMP", reg(22), reg(23)},
      {"HASWTEMP", reg(58, si), reg(57, si)},
      {"HASTTEMP", reg(69, s3), reg(70, s3)},
      {"HASLTEMP", regvar, reg(73, sl)},
      {"HASLLTEMP", reg(74, s8), reg(73, s8)},
      {"PTR_TO_CONST", pmix, pram},
      {"STRUCT2", id("_s2", strct(2)), id("_s3s", strct(3))},
      {"STRUCT3", id("_s3s", strct(3)), id("_s2", strct(2))},
      {"STRUCT4", id("_s4", strct(4)), id("_s5", strct(5))},
      {"STRUCT5", id("_s5", strct(5)), id("_s6", strct(6))},
      {"STRUCT6", id("_s6", strct(6)), id("_s7", strct(7))},
      {"UNSCONV_NOT_PTR", conv(si, x), conv(ptr(uc), x)},
      {"UNSCONV", conv(ptr(uc), x), conv(uc, w)},
      {"NIBBLE", c(15), c(16)},
      {"ISZERO", fc(-0.0), fc(1e-30, 3)},
      {"ISFLNEGZERO", fc(-0.0), fc(0.0)},
      {"SIGNED", w, pram},
      {"RIGHTUSELEFT", mk(O_ASSIGN, uc, x, mk(O_MINUS, uc, c(3), x)), mk(O_ASSIGN, uc, x, mk(O_MINUS, uc, x, c(3)))},
      {"SIDE_EFFECT", mk(O_ASSIGN, uc, x, y), mk(O_PLUS, uc, x, y)},
      {"INDEXED", c(31), c(32)},
      {"ISWRITTEN", mk(O_INCR, uc, x, c(1)), x},
  };
  // Rows whose truth is a setting or the current function.
  Symbol *va = function("_va", ST_REENTRANT);
  va->s_type->t_attr |= TA_VARARG;
  rows[indexOf(rows, "REENT_VA_FUNC")].yes = fnid(va);
  // Both sides of these three rows ask about the same node x, so the setting switched by set is
  // the sole difference between 1 and 0.
  for (const char *name : {"SMALL_CONST_DATA", "COMPILED_STACK", "OPTIM_3S_OR_NYX12_OR_REENT"})
    rows[indexOf(rows, name)].yes = x;
  rows[indexOf(rows, "COMPILED_STACK")].set = [](bool on) { gCg.stackModel = on ? STACK_COMPILED : STACK_REENTRANT; };
  // The level is 1 on both sides, which leaves mode bit 0x100 to decide.
  rows[indexOf(rows, "OPTIM_3S_OR_NYX12_OR_REENT")].set = [](bool on) { gCg.mode = on ? 0x100 : 0; gCg.globopt = 1; };
  rows[indexOf(rows, "SMALL_CONST_DATA")].set = [](bool on) { gAlloc.stringBytes = on ? 10 : 0; };
  Symbol *fn = function("_cur", 0, sl);
  // PARAMRET and RETCOPY look at the parameter block of the current function. The alias carries
  // flag 0x4000 and offset 2, against offset 0 for the block: assigning the alias to the block is
  // PARAMRET, while assigning the block to itself is RETCOPY.
  fn->s_parblock = symLookup("__Lcur");
  fn->s_parblock->s_offset = 0;
  Node *block = id("__Lcur", sl), *alias = id("_cur$arg", uc);
  alias->t_sym->s_flags |= 0x4000;
  alias->t_sym->s_offset = 2;
  alias->t_sym->s_owner = block->t_sym->s_owner = nullptr;
  rows[indexOf(rows, "PARAMRET")].yes = mk(O_ASSIGN, sl, block, alias);
  // The argument is ignored because the no side needs the current function as well; without it, a
  // 0 could come from there being no function at all.
  rows[indexOf(rows, "PARAMRET")].set = [fn](bool) { gLex.curFunc = fn; };
  rows.push_back({"RETCOPY", mk(O_ASSIGN, sl, block, block), mk(O_ASSIGN, sl, block, alias),
                  [fn](bool) { gLex.curFunc = fn; }});

  std::set<std::string> named;
  for (auto &r : rows) {
    named.insert(r.pred);
    for (int want : {1, 0}) {
      Node *n = want ? r.yes : r.no;
      if (r.set) r.set(want != 0);
      EXPECT_EQ(want, P(r.pred, n)) << r.pred;
      // Cleared after each question, not just where set ran, so one row's settings cannot decide
      // the answer of the next and a row without set starts from the same zeros.
      gLex.curFunc = nullptr;
      gSym.pointGraphCompleted = 0;
      gCg.longlong = 0, gCg.mode = 0, gCg.globopt = 0, gCg.stackModel = 0;
      gAlloc.stringBytes = 0;
    }
  }
  // Counts the numbers whose body is null in the predicate table; those with a body are skipped.
  // The 185 found here and the 40 of nyx1x_corePredicateCount add up to the 225 numbers. This
  // local hides the global target for the rest of the test.
  uint32_t target = 0;
  for (uint32_t n = 1; n <= 225; n++) {
    if (nyx1x_predicateTable.bodies[n] != nullptr) continue;
    target++;
    EXPECT_EQ(named.count(nyx1x_predicateTable.names[n]), 1u) << n << " " << nyx1x_predicateTable.names[n];
  }
  EXPECT_EQ(target, 185u);
  // 1088 once for the pointer, however often the call is asked about.
  EXPECT_EQ(count(gMsgs, "(1088)"), 1) << gMsgs;
  EXPECT_NE(gMsgs.find("\"_fp\""), std::string::npos) << gMsgs;
  // The loop left this at 0. It is switched on again so that the repeated question meets the same
  // condition as the first, and the answer must still be 1 with no second report.
  gSym.pointGraphCompleted = 1;
  EXPECT_EQ(1, P("INVALID_TARG", fpcall));
  EXPECT_EQ(count(gMsgs, "(1088)"), 1) << gMsgs;
}

// The edges: the sign bit alone by the width of long long, the float
// zeros, the ends of the small ranges, the register groups' ends, and a
// large-RAM object on an enhanced core.
TEST_F(Nyx1xTargetPred, Edges) {
  Type *s8 = basic(8, 1);
  // Limits shown here: SMALLNEG starts at -256 and excludes 0, INDEXED runs from -32 to 31,
  // HASLTEMP takes 70 and 72 but not 73, and HASBTEMP takes 11 but not 10. The eight-byte constant
  // with just its top bit set is negative in a signed type; ONEBIT_56 accepts it with longlong on
  // and refuses it with longlong off. 1e-40 is below the smallest normal four-byte float, about
  // 1.18e-38, and counts as zero.
  struct {
    const char *pred;
    Node *node;
    int longlong;
    int want;
  } cases[] = {
      {"ONEBIT_56", c((int64_t)0x8000000000000000ull, s8), 1, 1},
      {"ONEBIT_56", c((int64_t)0x8000000000000000ull, s8), 0, 0},
      {"ONEBIT_24", c(0x80000000, gTypes.tUlong), 1, 1},
      {"ONEBIT_24", c(0x80000000, gTypes.tUlong), 0, 1},
      {"ONEBIT_24", c(-2, gTypes.tLong), 0, 0},
      {"ONEBIT_8", c(0, gTypes.tLong), 0, 0},
      {"ISZERO", fc(-0.0), 0, 1},
      {"ISFLNEGZERO", fc(-0.0), 0, 1},
      {"ISFLNEGZERO", fc(0.0), 0, 0},
      {"ISZERO", fc(1e-40), 0, 1},
      {"ISZERO", c(0), 0, 1},
      {"SMALLNEG", c(-256), 0, 1},
      {"SMALLNEG", c(-257), 0, 0},
      {"SMALLNEG", c(0), 0, 0},
      {"INDEXED", c(31), 0, 1},
      {"INDEXED", c(32), 0, 0},
      {"INDEXED", c(-32), 0, 1},
      {"INDEXED", c(-33), 0, 0},
      {"HASLTEMP", reg(70, gTypes.tLong), 0, 1},
      {"HASLTEMP", reg(72, gTypes.tLong), 0, 1},
      {"HASLTEMP", reg(73, gTypes.tLong), 0, 0},
      {"HASBTEMP", reg(11), 0, 1},
      {"HASBTEMP", reg(10), 0, 0},
  };
  for (auto &k : cases) {
    // Written for each row, so no row inherits the setting of the one before; 1 in the table
    // becomes 3 here, the value the longlong function of the previous test also uses.
    gCg.longlong = k.longlong ? 3 : 0;
    EXPECT_EQ(k.want, P(k.pred, k.node)) << k.pred << " " << k.longlong << " " << k.node->t_val;
  }
  // OPTIM_3S_OR_NYX12_OR_REENT: NYX12 mode at level 1; the optimiser
  // settings only above level 1.
  Node *x = id("_x", gTypes.tUchar);
  gCg.longlong = 0;
  gCg.globopt = 1;
  // Bit 8, the position of NYX12 among the mode names.
  gCg.mode = 0x100;
  EXPECT_EQ(1, P("OPTIM_3S_OR_NYX12_OR_REENT", x));
  gCg.mode = target.modeSpeedopt;
  EXPECT_EQ(0, P("OPTIM_3S_OR_NYX12_OR_REENT", x));
  gCg.globopt = 2;
  EXPECT_EQ(1, P("OPTIM_3S_OR_NYX12_OR_REENT", x));
  // DIRECT_ADDR: a BIGRAM object is not addressed directly on NYX16ZQ01,
  // a bank object is; on NYX14 a space of that name is plain banked data.
  chip_free(gCg.chip);
  // The old record was freed just above, because this assignment overwrites the pointer to it. If
  // the new chip is missing, the assertion ends the test before DIRECT_ADDR is asked, and TearDown
  // copes with the null pointer.
  gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", "NYX16ZQ01");
  ASSERT_NE(gCg.chip, nullptr);
  VarSpace *bigram = space("BIGRAM", 1, -2), *bank = space("BANK3", 1, 3);
  EXPECT_EQ(0, P("DIRECT_ADDR", in(id("_big", gTypes.tUchar), bigram)));
  EXPECT_EQ(1, P("DIRECT_ADDR", in(id("_bk3", gTypes.tUchar), bank)));
  chip_free(gCg.chip);
  // The space bigram is reused unchanged, so the answer moving from 0 to 1 is due to the chip
  // alone. TearDown frees this last record.
  gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", "NYX14ZQ01");
  EXPECT_EQ(1, P("DIRECT_ADDR", in(id("_big", gTypes.tUchar), bigram)));
}

}  // namespace
