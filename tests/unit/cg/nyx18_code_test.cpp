// The NYX18 target's answers to the tree passes, the templates and the
// stack addressing, over the front end's types and trees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cg18test.h"
#include "cgtest.h"
#include "alert.h"
#include "banking.h"
#include "bitset.h"
#include "cgen.h"
#include "code.h"
#include "hash.h"
#include "lex.h"
#include "optimfunc.h"
#include "dump.h"
#include "hooks.h"
#include "main.h"
#include "pred.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

// Both strings only ever grow through the callbacks. SetUp empties gLines, while gWritten is
// emptied by the test that uses it.
std::string gLines, gWritten;
void capture(const char *line) { gLines += line; }

// Each test starts from fresh modules and collects the alerts in gLines, so a test can ask whether
// a message was given as well as what a call returned.
class Nyx18Code : public cg18test::SelectionTest {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    // The type code reads the long long setting through this pointer, so a later change of
    // gCg.longlong is seen without another types_init.
    gTypes.longlong = &gCg.longlong;
    types_init();
    nyx18_predReset();
    gLines.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
  // The parentheses are part of the search, so 685 does not match inside a longer number such as
  // 1685. It sees everything reported since gLines was last cleared.
  bool said(uint32_t number) { return gLines.find("(" + std::to_string(number) + ")") != std::string::npos; }
};

// Greater-than and less-or-equal are rewritten by exchanging the operands: a > b becomes b < a,
// and a <= b becomes b >= a. The other two stay as they are, so < and >= are what remains
// afterwards.
TEST_F(Nyx18Code, ComparisonsTurnRound) {
  struct {
    uint32_t op, want;
    bool swapped;
  } rows[] = {{O_GT, O_LT, true}, {O_LE, O_GE, true}, {O_LT, O_LT, false}, {O_GE, O_GE, false}};
  for (auto &r : rows) {
    Node *a = id("_a", gTypes.tInt), *b = id("_b", gTypes.tInt);
    Node *n = mk(r.op, gTypes.tInt, a, b);
    // The node is changed in place and handed back, so pointers held by a parent stay valid.
    EXPECT_EQ(n, tree_swapCompare(n));
    EXPECT_EQ(r.want, n->t_op);
    EXPECT_EQ(r.swapped ? b : a, n->t_left);
    EXPECT_EQ(r.swapped ? a : b, n->t_right);
  }
}

TEST_F(Nyx18Code, OperandClassesAndParametersInW) {
  Type *pi = typeDerive(gTypes.tInt, T_PTR);
  Node *addr = mk(O_ADDR, pi, id("_x", gTypes.tInt));
  EXPECT_EQ(12u, treeOperandClass(addr));
  // The conversion does not hide the address below it: the class is still 12.
  EXPECT_EQ(12u, treeOperandClass(mk(O_CONV, pi, addr)));
  EXPECT_EQ(0u, treeOperandClass(newTypedConst(3, gTypes.tInt)));
  Symbol *fn = symLookup("_f");
  // W takes a parameter only if it is the first, one byte wide and not a pointer, and the function
  // is not reentrant. Each of the next checks breaks one of these conditions.
  EXPECT_EQ(1u, param_inWreg(fn, 0, gTypes.tUchar));
  EXPECT_EQ(0u, param_inWreg(fn, 1, gTypes.tUchar));
  EXPECT_EQ(0u, param_inWreg(fn, 0, gTypes.tInt));
  EXPECT_EQ(0u, param_inWreg(fn, 0, typeDerive(gTypes.tUchar, T_PTR)));
  fn->s_track |= ST_REENTRANT;
  EXPECT_EQ(0u, param_inWreg(fn, 0, gTypes.tUchar));
  /* A function called from assembly (-B) takes its parameters in memory. */
  Symbol *g = symLookup("_g");
  g->s_basename = "_g";
  // Checked before the name enters the table, so that the 0 below can come only from the new
  // entry.
  EXPECT_EQ(1u, param_inWreg(g, 0, gTypes.tUchar));
  if (gCg.asmCalled == nullptr) gCg.asmCalled = hash_new_func(16, hash_string, hash_stringCompare, __FILE__, __LINE__);
  // The table is keyed by the name's text and not by the symbol, which is why g got its s_basename
  // above.
  hash_insert(gCg.asmCalled, "_g", (void *)"_g");
  EXPECT_EQ(0u, param_inWreg(g, 0, gTypes.tUchar));
  hash_remove(gCg.asmCalled, "_g");
}

// A function whose result companion is one byte wide, unless reentrant.
TEST_F(Nyx18Code, BytePointerResults) {
  Symbol *fn = symLookup("_p"), *ret = symLookup("_ret");
  // Without a result companion the answer is 0.
  EXPECT_EQ(0, sym_ptrToByteNonReent(fn));
  fn->s_retsym = ret;
  for (Type *t : {gTypes.tUchar, gTypes.tInt}) {
    ret->s_type = t;
    EXPECT_EQ(t == gTypes.tUchar, sym_ptrToByteNonReent(fn) != 0);
  }
  ret->s_type = gTypes.tUchar;
  fn->s_track |= ST_REENTRANT;
  EXPECT_EQ(0, sym_ptrToByteNonReent(fn));
}

// Labels and calls forget what the tracker knows of BSR and the current
// bank; the bank-select cost; the errata NOP after delays.
TEST_F(Nyx18Code, BankBoundariesAndErrataNop) {
  // The three calls all forget the current bank but differ in what stays known: bank_forgetAll
  // clears the low six bits of bankKnown, code_forgetBank clears all 64, and code_bankReset leaves
  // every bit set.
  struct {
    void (*forget)(void);
    uint64_t known;
  } rows[] = {
      {bank_forgetAll, ~(uint64_t)63},
      {[] { code_forgetBank(nullptr); }, 0},
      {code_bankReset, ~(uint64_t)0},
  };
  for (auto &r : rows) {
    // Both fields are seeded again for every row, because the call before has changed them.
    gOptFunc.bankKnown = ~(uint64_t)0;
    gBank.curBank = 3;
    r.forget();
    EXPECT_EQ(r.known, gOptFunc.bankKnown);
    EXPECT_EQ(BANK_FORGOTTEN, gBank.curBank);
  }
  Symbol *fn = symLookup("_f");
  gLex.curFunc = fn;
  gBank.localBank = 2;
  // A select costs one instruction for an ordinary bank such as 2, and nothing for the access bank
  // or in a reentrant function. The function is taken from gLex.curFunc, the bank from
  // gBank.localBank.
  EXPECT_EQ(1u, mach_bankSelectCost());
  gBank.localBank = BANK_ACCESS;
  EXPECT_EQ(0u, mach_bankSelectCost());
  gBank.localBank = 2;
  fn->s_track |= ST_REENTRANT;
  EXPECT_EQ(0u, mach_bankSelectCost());
  gLex.curFunc = nullptr;

  cgen_outReset();
  gOut.write = [](const char *text, uint32_t length) { gWritten.append(text, length); };
  for (uint64_t errata : {0ull, 0x1ull, 0x4000ull, 0x20ull}) {
    gWritten.clear();
    gNyx18Pred.errata = errata;
    // Either of the bits 0x1 and 0x4000 is enough on its own; 0x20 lies outside the mask and asks
    // for nothing.
    int want = (errata & 0x4001) != 0;
    EXPECT_EQ(want, mach_delayNeedsErrataNop()) << errata;
    // The query above must write nothing itself: the comparison below allows one NOP line for the
    // two calls together.
    EXPECT_EQ(want, mach_emitDelayErrataNop()) << errata;
    EXPECT_EQ(want ? "\tdw\t0FFFFh; errata NOP\n" : "", gWritten) << errata;
  }
  cgen_outReset();
}

TEST_F(Nyx18Code, TemplateTexts) {
  EXPECT_STREQ("o", tmplTypeCode(8, nullptr));
  EXPECT_STREQ("b", tmplTypeCode(1, nullptr));
  // Shows that sizes 8 and 1 were silent, so the message found below belongs to size 5. That size
  // has no code and gives an empty string, not null.
  EXPECT_FALSE(said(685));
  EXPECT_STREQ("", tmplTypeCode(5, nullptr));
  EXPECT_TRUE(said(685)) << gLines;
  // The number k picks the form of the instruction: O_PLUS gives "inc" for 0 and "addwfc" for 2. A
  // null stands for a form that does not exist, and EXPECT_STREQ accepts it only if the call
  // returns null too.
  struct {
    uint32_t op, k;
    const char *want;
  } ops[] = {{O_PLUS, 2, "addwfc"}, {O_PLUS, 0, "inc"},  {O_ASXOR, 1, "btg"},    {O_ASXOR, 4, nullptr},
             {O_MINUS, 3, "subfwb"}, {O_DECR, 2, "subwfb"}, {O_DECR, 0, "sub"}, {O_ASOR, 1, "bsf"},
             {O_OR, 2, "iorwf"},     {O_AND, 1, nullptr},  {O_EQ, 0, "s"},        {O_MUL, 2, nullptr}};
  for (auto &o : ops) {
    const char *got = tmplOpText(o.op, nullptr, o.k);
    EXPECT_STREQ(o.want, got) << operatorNames[o.op] << " " << o.k;
  }
  // A right shift needs the node, since its type decides: "c" for the unsigned operand, "s" for
  // the signed one.
  Node *ushr = mk(O_SHR, gTypes.tUchar, id("_u", gTypes.tUchar), newTypedConst(1, gTypes.tUchar));
  Node *sshr = mk(O_SHR, gTypes.tChar, id("_c", gTypes.tChar), newTypedConst(1, gTypes.tUchar));
  EXPECT_STREQ("c", tmplOpText(O_SHR, ushr, 0));
  EXPECT_STREQ("s", tmplOpText(O_SHR, sshr, 0));
  // The arguments are the byte and the size of the object. The text opens a parenthesis that the
  // user of the text has to close; for size 8 it is empty.
  EXPECT_STREQ("high(", byteSelectorText(nullptr, 1, 2));
  EXPECT_STREQ("low highword(", byteSelectorText(nullptr, 2, 4));
  EXPECT_STREQ("(", byteSelectorText(nullptr, 0, 1));
  EXPECT_STREQ("", byteSelectorText(nullptr, 0, 8));
  EXPECT_STREQ("wreg", tmplRegText(1));
  EXPECT_STREQ("", tmplRegText(57));
  // Registers 58 and 59 give the same number and 60 the next, so a pair of registers shares one
  // text.
  EXPECT_STREQ("1", tmplRegText(58));
  EXPECT_STREQ("1", tmplRegText(59));
  EXPECT_STREQ("2", tmplRegText(60));
}

TEST_F(Nyx18Code, EnumerationRangesAndMaskBytes) {
  // The smallest size that holds both ends is chosen, with t_arith 1 for signed and 2 for
  // unsigned. For -1..200 the sign is needed and 200 exceeds 127, so it takes two bytes. Two bytes
  // are the limit: 70000 and -40000 do not fit and bring message 700.
  struct {
    int64_t lo, hi;
    uint32_t size, arith;
    bool truncated;
  } rows[] = {{-1, 200, 2, 1, false}, {-128, 127, 1, 1, false}, {0, 255, 1, 2, false},
              {0, 256, 2, 2, false},  {0, 70000, 2, 2, true},   {-40000, 0, 2, 1, true}};
  for (auto &r : rows) {
    // Without this the last row would pass on the message of the row before it.
    gLines.clear();
    Type *t = typeNew(T_ENUM);
    constSetRange(t, r.lo, r.hi);
    EXPECT_EQ(r.size, t->t_size) << r.lo << ".." << r.hi;
    EXPECT_EQ(r.arith, t->t_arith) << r.lo << ".." << r.hi;
    EXPECT_EQ(r.truncated, said(700)) << r.lo << ".." << r.hi;
  }
  // 0x0400 is bit 10, which lies in byte 1.
  EXPECT_EQ(1u, constMaskByteIndex(newTypedConst(0x0400, gTypes.tUX)));
  EXPECT_EQ(0u, constMaskByteIndex(newTypedConst(0x0001, gTypes.tUX)));
  EXPECT_EQ(1u, constMaskByteIndex(newTypedConst(0xFEFF, gTypes.tUX)));  // the one clear bit
  // Two bits are set, so there is no single bit to locate and the answer is 0, although both lie
  // in byte 1.
  EXPECT_EQ(0u, constMaskByteIndex(newTypedConst(0x0300, gTypes.tUX)));
}

TEST_F(Nyx18Code, StackOffsets) {
  Symbol *fn = symLookup("_rec");
  fn->s_autosize = 10;
  fn->s_tempsize = 2;
  gLex.curFunc = fn;
  EXPECT_EQ(0, func_stackFrameOffset(nullptr));
  fn->s_track |= ST_REENTRANT;
  // The frame is the autos plus the temporaries, 10 + 2, counted downwards from the stack pointer.
  // The same function gave 0 before it was marked reentrant.
  EXPECT_EQ(-12, func_stackFrameOffset(nullptr));
  // The offset comes back with 128 added, so the range -128..127 maps to 0..255 and both ends pass
  // silently.
  EXPECT_EQ(0, checkStackOffset(-128, 0));
  EXPECT_EQ(255, checkStackOffset(127, 0));
  EXPECT_EQ("", gLines);
  // With 0 as second argument an offset out of range is reported and the run goes on; with 1, as
  // below, it ends.
  checkStackOffset(128, 0);
  EXPECT_NE(std::string::npos, gLines.find("(1488)")) << gLines;
  EXPECT_NE(std::string::npos, gLines.find("127 bytes")) << gLines;
  // The block runs in a child process. It drops the hook so that the message reaches stderr, where
  // the pattern is matched, and exit(0) makes the test fail if the call returns.
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        checkStackOffset(-129, 1);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "\\(1465\\).*_rec.*129 bytes.*128 bytes");
}

TEST_F(Nyx18Code, FloatConstantBits) {
  union {
    float f;
    uint32_t b;
  } u;
  // The union sets the exact bits. Here the dropped low byte is 0x7F, just under half, so
  // 0x3FFFFF7F is cut to 0x3FFFFF.
  u.b = 0x3F800000u | 0x7FFF7F;
  EXPECT_EQ(0x3FFFFFu, fltConstBits(3, 0, u.f));
  u.b = 0x3F800000u | 0x7FFF80;
  // With a low byte of 0x80 the value rounds up, and the carry runs through the whole mantissa
  // into the exponent: 0x3FFFFF becomes 0x400000.
  EXPECT_EQ(0x400000u, fltConstBits(3, 0, u.f));
  EXPECT_EQ(0xBF8000u, fltConstBits(3, 0, -1.0));
  // The second argument decides whether negative zero keeps its sign bit.
  EXPECT_EQ(0x80000000u, fltConstBits(4, 1, -0.0));
  EXPECT_EQ(0u, fltConstBits(4, 0, -0.0));
  EXPECT_EQ(0x3F800000u, fltConstBits(4, 0, 1.0));
}

// The writers and registers the front end asks of the target: an
// initialised object at a fixed address is reported, equal register sets
// share one copy, and the type text starts afresh at every call.
TEST_F(Nyx18Code, FrontEndServices) {
  Node *x = id("_x", gTypes.tUchar);
  x->t_sym->s_flags |= ABSADDR;
  x->t_sym->s_addr = 0x60;
  emitEepromData(x->t_sym);
  EXPECT_TRUE(said(1349)) << gLines;

  Bitset *a = bitset_new(), *b = bitset_new();
  bitset_add(&a, 3);
  bitset_add(&b, 3);
  // The sets are two separate objects, so equal pointers show that the contents are compared.
  EXPECT_EQ(regSetIntern(a), regSetIntern(b));
  bitset_add(&b, 4);
  EXPECT_NE(regSetIntern(a), regSetIntern(b));

  // Copied into a string at once, so that the comparison does not depend on what later calls do
  // with their text.
  std::string first = typeText(typeParse("*uc"));
  EXPECT_EQ(first, typeText(typeParse("*uc")));
  EXPECT_NE(first, typeText(gTypes.tUchar));
}

}  // namespace
