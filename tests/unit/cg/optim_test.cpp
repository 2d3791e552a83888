// The tree optimiser and its folding rewrites: trees read from prefix texts,
// simplified and compared in the dump's form, with the messages they give.
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "alert.h"
#include "dump.h"
#include "fold.h"
#include "lex.h"
#include "main.h"
#include "optim.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"

namespace {

using cgtest::gLines;

using cgtest::numbers;

/* One row: the context (0 plain, 1 optimising, 2 tuned), the tree, its
** simplified form and the messages given, in order. */
struct Row {
  int ctx;
  const char *text, *want, *msgs;
};

// Both fields are set on every call, so a row takes nothing over from the row before it. Contexts
// 1 and 2 share globopt 2 and differ in the speed bit of the mode, which is what lets = _x + _x _y
// become =+ in context 2 while it stays as it is in context 1.
void setContext(int ctx) {
  gCg.globopt = ctx ? 2 : 1;
  gCg.mode = ctx == 2 ? target.modeSpeedopt : 0;
}

class Optim : public cgtest::TreeTest {
 protected:
  void SetUp() override {
    freshTrees({fold_reset, optim_reset});
    gCg.globopt = 1;
    global("_x", gTypes.tInt);
    global("_y", gTypes.tInt);
    global("_a", gTypes.tInt);
    global("_b", gTypes.tInt);
    global("_u", gTypes.tUX);
    global("_c", gTypes.tChar);
    global("_uc", gTypes.tUchar);
    global("_uc2", gTypes.tUchar);
    global("_bt", gTypes.tBit);
    global("_bt2", gTypes.tBit);
    global("_d", gTypes.tD);
    global("_l", gTypes.tLong);
    // The rows expect this variable to hold 0 or 1: adding 5 or or-ing 4 becomes a plain
    // assignment of 1, and a right shift by 1 an assignment of 0.
    global("_bo", typeFindBasic(1, 4));
    global("_vp", typeDerive(gTypes.tVoid, T_PTR));
    global("_p", typeDerive(gTypes.tInt, T_PTR));
    global("_f", typeDerive(gTypes.tInt, T_FTN));
    global("_fc", typeDerive(gTypes.tUchar, T_FTN));
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    alert_setWarnLevel(0);
    gCg.globopt = 0;
    gCg.mode = 0;
  }
  // Expansion comes first and the optimiser works on its result. Each pass hands back the root to
  // go on with, so the pointer from the last one is the one to dump and free.
  std::string opt(const char *text) {
    Node *t = treeOptimize(treeExpandPass(tr(text)));
    std::string s = dump_tree(t);
    freeTree(t);
    return s;
  }
  /* Each row simplified in its context, on a line of its own. */
  template <size_t N>
  void checkRows(const Row (&rows)[N]) {
    for (size_t k = 0; k < N; k++) {
      const Row &c = rows[k];
      setContext(c.ctx);
      gLex.line = (uint32_t)k + 1;
      gLines.clear();
      EXPECT_EQ(c.want, opt(c.text)) << c.text << " in context " << c.ctx;
      EXPECT_EQ(c.msgs, numbers()) << c.text;
    }
  }
};

// Some rows pair a rewrite with a near case that must stay. 300 as a char is 300 - 256 = 44.
// Multiplying by 8 becomes a shift by 3, but the signed quotient is kept: -1 / 8 is 0, while -1 >>
// 3 is -1. A comma with a call moves out of a sum or product, but not out of the right side of &&,
// which runs only when _x is not zero.
TEST_F(Optim, FoldingAndRewrites) {
  const Row rows[] = {
      {0, "-> 300 `c", "44:c", ""},
      {0, "/ 7 0", "7:l", "743"},
      {0, "% 7 0", "7:l", "743"},
      {0, "-U -U _x", "_x", ""},
      {0, "* _x -> 8 `i", "<< _x 3:c", ""},
      {0, "/ _x -> 8 `i", "/ _x 8:i", ""},          /* a signed quotient stays */
      {0, "/ _u -> 8 `ux", ">> _u 3:uc", ""},
      {0, "* _uc -> 16 `uc", "* _uc 16:uc", ""},    /* bytes multiply directly */
      {0, "! < _a _b", ">= _a _b", ""},
      {0, "! && _a _b", "|| ! _a ! _b", ""},
      {0, "+ _x -> 0 `i", "_x", ""},
      {0, "- _x -> 0 `i", "_x", ""},
      {0, "- _d -> 0 `d", "_d", ""},
      {0, "+ ~ _x -> 1 `i", "-U _x", ""},
      {0, "+ -> 3 `i _x", "+ _x 3:i", ""},          /* canonical operand order */
      {0, "+ ; ( _f .. _b _x", "; ( _f .. + _b _x", ""},
      {0, "* _x ; ( _f .. _b", "; ( _f .. * _x _b", ""},
      {0, "&& _x ; ( _f .. _b", "&& _x ; ( _f .. _b", ""},
      {0, "=^ _x _x", "= _x 0:i", ""},
      {0, "=| _x _x", "_x", ""},
  };
  checkRows(rows);
  /* A constant address becomes an anonymous absolute variable; address 0
  ** stays an indirection. */
  Type *pi = typeDerive(gTypes.tInt, T_PTR);
  Node *t = treeOptimize(buildtree(O_STAR, newTypedConst(256, pi), nullptr));
  ASSERT_EQ(O_ID, t->t_op);
  EXPECT_EQ(256u, t->t_sym->s_addr);
  EXPECT_TRUE(t->t_sym->s_flags & ABSADDR);
  EXPECT_EQ(gTypes.tInt, t->t_sym->s_type);
  freeTree(t);
  t = treeOptimize(buildtree(O_STAR, newTypedConst(0, pi), nullptr));
  EXPECT_EQ(O_STAR, t->t_op);
  freeTree(t);
  /* The visitor itself turns an added negation into a subtraction. */
  Node *n = buildtree(O_PLUS, tr("_a"), buildtree(O_NEG, newTypedConst(3, gTypes.tInt), nullptr));
  n = treeFoldVisitor(nullptr, n, 0, 0, 1);
  EXPECT_STREQ("- _a 3:i", dump_tree(n));
  freeTree(n);
  // -y + x needs its operands exchanged as well, since the negated one must become the right side
  // of the minus.
  n = treeFoldVisitor(nullptr, buildtree(O_PLUS, buildtree(O_NEG, tr("_y"), nullptr), tr("_x")), 0, 0, 1);
  EXPECT_STREQ("- _x _y", dump_tree(n));
  freeTree(n);
}

TEST_F(Optim, ShorteningConversionsOfOldTexts) {
  oldAndNewTexts();
  struct {
    const char *file, *text, *want, *msgs;
  } rows[] = {
      {"old.c", "-> _x `c", "_x", "752"},
      {"new.c", "-> _x `c", "_x", ""},
      {"old.c", "-> # _x `c", "# _x", ""},   /* a size is exempt */
      {"old.c", "-> 300 `c", "44:c", "751"},
      {"new.c", "-> 300 `c", "44:c", ""},
  };
  for (size_t k = 0; k < sizeof rows / sizeof rows[0]; k++) {
    auto &c = rows[k];
    setSourceFile(c.file);
    gLex.line = (uint32_t)k + 1;
    gLines.clear();
    Node *t = treeExpandPass(tr(c.text));
    EXPECT_STREQ(c.want, dump_tree(t)) << c.text << " in " << c.file;
    // The dump _x does not show the conversion, so the type on the node is what proves that the
    // int is now taken as a char.
    EXPECT_EQ(gTypes.tChar, typeUnqual(t->t_type)) << c.text;
    EXPECT_EQ(c.msgs, numbers()) << c.text << " in " << c.file;
    freeTree(t);
  }
}

TEST_F(Optim, IndexNarrowedToThePointersWidth) {
  Node *t = treeOptimize(tr("+ _p _l"));
  ASSERT_EQ(O_PLUS, t->t_op);
  // _l has four bytes. Equal sizes alone would also hold for a four-byte pointer, so this bound is
  // needed to prove that the index was cut.
  EXPECT_LT(nodeSize(t->t_left), 4u);
  EXPECT_EQ(nodeSize(t->t_left), nodeSize(t->t_right));  /* read in the pointer's width */
  EXPECT_TRUE(symLookup("_l")->s_flags & 0x20);
  freeTree(t);
  t = treeOptimize(tr("+ _p _x"));
  EXPECT_STREQ("+ _p _x", dump_tree(t));
  EXPECT_EQ(2u, nodeSize(t->t_right));
  freeTree(t);
}

TEST_F(Optim, FoldingWrapsInTwosComplement) {
  Type *o = typeFindBasic(8, 1);
  auto k = [&](int64_t v) {
    Node *c = newLabelConst(v);
    c->t_type = o;
    return c;
  };
  // INT64_MAX + 1 and INT64_MIN / -1 overflow in the host's signed arithmetic, which C++ leaves
  // undefined, so the expected values are spelled out. The negation of INT64_MIN is 2^63, which
  // wraps to INT64_MIN again. A shift count is taken modulo 64: 65 acts as 1, and 3 becomes 6.
  struct {
    uint32_t op;
    int64_t a, b, want;
  } cases[] = {
      {O_DIV, INT64_MIN, -1, INT64_MIN}, {O_MOD, INT64_MIN, -1, 0},      {O_MUL, INT64_MIN, -1, INT64_MIN},
      {O_PLUS, INT64_MAX, 1, INT64_MIN}, {O_MINUS, INT64_MIN, 1, INT64_MAX}, {O_SHL, 1, 63, INT64_MIN},
      {O_SHL, 3, 65, 6},                 {O_NEG, INT64_MIN, 0, INT64_MIN},
  };
  for (auto &c : cases) {
    Node *t = buildtree(c.op, k(c.a), op_arity(c.op) == BINARY ? k(c.b) : nullptr);
    t = treeExpandPass(t);
    ASSERT_EQ(O_CONST, t->t_op) << operatorNames[c.op];
    EXPECT_EQ(c.want, t->t_val) << operatorNames[c.op] << " " << c.a << " " << c.b;
    freeTree(t);
  }
}

// A comparison at the end of a type's range is settled or becomes an equality. An unsigned char
// holds 0 to 255, so <= 255 is true, < 255 means != 255 and < 1 means == 0. A char ends at 127, so
// 126 < _c leaves just 127.
TEST_F(Optim, NarrowingAndComparisons) {
  // The mask decides whether the shift of _u can work on one byte: 15 after a shift by 4 needs
  // bits 4 to 7, all in the low byte, while 31 also needs bit 8, so the wide shift stays. (_x & 4)
  // == 4 can be tested against 0 because 4 is a single bit; with 6, an _x of 2 gives 2, which is
  // neither 0 nor 6.
  const Row rows[] = {
      {1, ">> _u -> 8 `i", "-> -> *U + &U _u 1:c `uc `ux", ""},  /* the upper byte */
      {1, ">> _u -> 4 `i", ">> _u 4:c", ""},
      {1, ">> _x -> 8 `i", ">> _x 8:c", ""},
      {0, ">> _u -> 8 `i", ">> _u 8:c", ""},
      {0, "& -> _uc `i -> _uc2 `i", "-> & _uc _uc2 `i", ""},
      {0, "& -> _c `i -> _uc `i", "& -> _c `i -> _uc `i", ""},
      {1, "& -> >> _u -> 4 `c `uc -> 15 `uc", "& >> -> _u `uc 4:c 15:uc", ""},
      {1, "& -> >> _u -> 4 `c `uc -> 31 `uc", "& -> >> _u 4:c `uc 31:uc", ""},
      {1, "<= _uc -> 255 `uc", "1:b", "765"},
      {1, "< _uc -> 255 `uc", "!= _uc 255:uc", ""},
      {1, "< _uc -> 1 `uc", "== _uc 0:uc", ""},
      {1, "< -> 5 `uc _uc", ">= _uc 6:uc", ""},
      {1, "< _uc -> 0 `uc", "0:b", "765"},
      {1, "< _c -> -128 `c", "0:b", "766"},
      {1, "< -> 126 `c _c", "== _c 127:c", ""},
      {1, "< -> 127 `c _c", "0:b", "766"},
      {1, ">= _c -> 127 `c", "== _c 127:c", ""},
      {0, "== & _x -> 4 `i -> 4 `i", "!= & _x 4:i 0:i", ""},
      {0, "== & _x -> 6 `i -> 6 `i", "== & _x 6:i 6:i", ""},
      {1, "== -> ( _fc .. `i -> 300 `i", "; ( _fc .. 0:b", "766 764"},  /* the call stays */
      {0, "== -> ( _fc .. `i -> 300 `i", "; ( _fc .. 0:b", "764"},
      {1, "< -> _uc `i -> 10 `i", "< _uc 10:uc", ""},
  };
  checkRows(rows);
}

TEST_F(Optim, FloatingConstantAgainstANarrowerFloat) {
  // The test target's floats are both 3 bytes; a 4-byte double for this
  // test gives the narrowing its two formats.  0.5 is exact in 24 bits, so
  // the comparison is made on the float; 0.1 is not, so an equality is
  // decided and a relational test stays.
  global("_fl", gTypes.tF);
  // gTypes.tD is shared with the other tests, so its size must be put back. checkRows() checks
  // with EXPECT, which does not leave the function, so the restoring line runs even after a failed
  // row.
  uint32_t size = gTypes.tD->t_size;
  gTypes.tD->t_size = 4;
  const Row rows[] = {
      {0, "== -> _fl `d .0.5", "== _fl 0.5:f", ""},
      {0, "== -> _fl `d .0.1", "0:b", "764"},
      {0, "!= -> _fl `d .0.1", "1:b", "764"},
      {0, "< -> _fl `d .0.1", "< -> _fl `d 0.1:d", ""},
  };
  checkRows(rows);
  gTypes.tD->t_size = size;
  EXPECT_EQ(fltConstBits(4, 0, 1.0), 0x3F800000u);
  EXPECT_EQ(fltConstBits(3, 0, 1.0), 0x3F8000u);
  // 0.1 as a single is 0x3DCCCCCD. The dropped byte 0xCD is more than half of 256, so 0x3DCCCC
  // goes up by one.
  EXPECT_EQ(fltConstBits(3, 0, 0.1), 0x3DCCCDu);  // rounded to nearest
}

TEST_F(Optim, ArithmeticAndAssignments) {
  // Where a shift meets a mask, the bits that survive count. (_u << 4) >> 2 becomes _u << 2 under
  // 16383, since a 16-bit value shifted right by 2 keeps 14 bits. 15 vanishes under >> 4, but 31
  // leaves bit 4 behind; -16 is 0xFFF0, which shifted by 4 is 4095. The byte is rotated by 1
  // because 1 + 7 is its width of 8.
  const Row rows[] = {
      {0, "<< _x -> 16 `c", "_x", "753"},
      {0, "<< _uc -> 8 `c", "0:uc", ""},
      {0, "<< ( _fc .. -> 8 `c", "; ( _fc .. 0:uc", ""},
      {0, "+ - + _a -> 3 `i _a -> 4 `i", "7:i", ""},
      {0, "+ * -> 2 `i _a _a", "* _a 3:i", ""},
      {0, "+ + _p -> 1 `i -> 2 `i", "+ _p 3:*i", ""},
      {0, "* _x -> -4 `i", "-U << _x 2:c", ""},
      {0, "* _x -> 3 `i", "* _x 3:i", ""},
      {0, "% _u -> 16 `ux", "& _u 15:ux", ""},
      {0, "% _x -> 16 `i", "% _x 16:i", ""},  // -1 % 16 is -1: no mask for a signed value
      {0, "/ _x -> 0 `i", "/ _x 0:i", "755"},
      {0, "& ( _f .. -> 0 `i", "; ( _f .. 0:i", ""},
      {0, "& _uc -> 511 `uc", "_uc", ""},
      {0, "| _uc -> 255 `uc", "255:uc", ""},
      {0, "| ( _fc .. -> 255 `uc", "; ( _fc .. 255:uc", ""},
      {0, "^ _uc -> 255 `uc", "~ _uc", ""},
      {0, "- -> 255 `i -> _uc `i", "-> ~ _uc `i", ""},
      {0, ">> << _u -> 4 `c -> 2 `c", "& << _u 2:c 16383:ux", ""},
      {0, ">> & _u -> 240 `ux -> 4 `c", "& >> _u 4:c 15:ux", ""},
      {0, "+ _bt _bt2", "!= _bt _bt2", ""},
      {0, "& _bt _bt2", "&& _bt _bt2", ""},
      {0, "| _bt _bt2", "|| _bt _bt2", ""},
      {0, "^ _bt _bt2", "!= _bt _bt2", ""},
      {2, "= _x + _x _y", "=+ _x _y", ""},
      {2, "= _x + _y _x", "=+ _x _y", ""},
      {2, "= _x - _y _x", "= _x - _y _x", ""},
      {1, "= _x + _x _y", "= _x + _x _y", ""},
      {2, "= _uc | << _uc -> 1 `c >> _uc -> 7 `c", "<<>= _uc 1:c", ""},
      {0, "= _uc | << _uc -> 1 `c >> _uc -> 7 `c", "= _uc | << _uc 1:c >> _uc 7:c", ""},
      {2, "= _x ~ _x", "=^ _x 65535:i", ""},
      {1, "= _x ~ _x", "= _x ~ _x", ""},
      {2, "<< << _x -> 2 `c -> 3 `c", "<< _x 5:c", ""},
      {1, "<< << _x -> 2 `c -> 3 `c", "<< << _x 2:c 3:c", ""},
      {0, "&& 0 ( _f ..", "0:l", "750"},
      {0, "&& ( _f .. 0", "; ( _f .. 0:l", "750"},
      {0, "|| ( _f .. 0", "( _f ..", "750"},
      {0, "? _c : -> 1 `i -> 0 `i", "-> _c `i", ""},
      {0, "? _c : -> 0 `i -> 1 `i", "-> ! _c `i", ""},
      {0, "? _c : -> 1 `i _x", "? _c : 1:i _x", ""},
      {0, "; + _a ( _f .. _b", "; ( _f .. _b", ""},
      {0, "; && _a ( _f .. _b", "; && _a ( _f .. _b", ""},
      {0, "; && _a 1 _b", "_b", "750"},
      {0, "= _x _x", "_x", ""},
      {0, "- _a + _b _c", "- - _a _b _c", ""},
      {0, "# _x", "2:l", ""},
      {0, "(1 ..", "..", ""},
      {0, ">> | _u -> 15 `ux -> 4 `c", ">> _u 4:c", ""},       /* no bit of 15 reaches the result */
      {0, ">> | _u -> 31 `ux -> 4 `c", ">> | _u 31:ux 4:c", ""},
      {0, ">> & _u -> -16 `ux -> 4 `c", "& >> _u 4:c 4095:ux", ""},
      {0, "=+ _bo -> 5 `a", "= _bo 1:a", ""},
      {0, "=<< _bo -> 3 `c", "_bo", ""},
      {0, "=>> _bo -> 1 `c", "= _bo 0:a", ""},
      {0, "=| _bo -> 4 `a", "= _bo 1:a", ""},
      {0, "=& _x -> 0 `i", "= _x 0:i", ""},
      {0, "=* _x -> 0 `i", "= _x 0:i", ""},
      {0, "+ _vp _x", "+ _vp _x", "1496"},
  };
  // Calls decide how much of a tree may go: in && 0 ( _f .. the call would not run and is dropped,
  // in && ( _f .. 0 it runs and stays before the 0. Compound assignments are formed in context 2,
  // and only where _x can be the left operand: _y - _x is not _x - _y.
  checkRows(rows);
}

}  // namespace

namespace {

class OptimStatements : public Optim {
 protected:
  /* A field of the given width in _uc. */
  Node *field(uint32_t width) {
    Symbol *m = symNewFake();
    m->s_bitwidth = width;
    Node *bf = newNode();
    bf->t_op = O_BITFIELD;
    bf->t_left = tr("_uc");
    bf->t_member = m;
    bf->t_type = gTypes.tUchar;
    return bf;
  }
  // Takes over the tree and frees it, so a caller must build a new one for each call.
  std::string optTree(Node *t) {
    t = treeOptimize(treeExpandPass(t));
    std::string s = dump_tree(t);
    freeTree(t);
    return s;
  }
};

TEST_F(OptimStatements, JumpsFieldsAndRuntimeFunctions) {
  // With a function marked SF_RUNTIME as the current one, the messages are withheld while the tree
  // is simplified as usual: $ 1 7 gives $U 7:l either way, with 757 only outside the runtime.
  Symbol *rt = global("_rt", typeDerive(gTypes.tVoid, T_FTN));
  rt->s_flags |= SF_RUNTIME;
  // A field of 3 bits holds 0 to 7, so 9 is stored as 9 & 7 = 1 and 12 is or-ed as 4. Storing 0
  // clears its bits and 7 sets them all, which =& and =| do; 5 needs a real store. A field of 1
  // bit cannot equal 2, and == 1 is the field itself. The warning level can silence a message: 762
  // is given at 0 but not at 1, 767 at -9 but not at 0.
  struct {
    bool runtime;
    int32_t warn;
    uint32_t width;  /* 0: no field, the tree is the text */
    uint32_t op;
    const char *text, *want, *msgs;
  } rows[] = {
      {false, -9, 0, 0, "$ 1 7", "$U 7:l", "757"},
      {false, -9, 0, 0, "$ 0 7", "0:l", "757"},
      {true, -9, 0, 0, "$ 1 7", "$U 7:l", ""},
      {true, -9, 0, 0, "< _c -> -128 `c", "0:b", ""},        /* no deferred message either */
      {false, -9, 3, O_ASSIGN, "-> 0 `uc", "=& BITFIELD _uc 0:uc", ""},
      {false, -9, 3, O_ASSIGN, "-> 7 `uc", "=| BITFIELD _uc 7:uc", ""},
      {false, -9, 3, O_ASSIGN, "-> 5 `uc", "= BITFIELD _uc 5:uc", ""},
      {false, 0, 3, O_ASSIGN, "-> 9 `uc", "= BITFIELD _uc 1:uc", "762"},
      {false, 1, 3, O_ASSIGN, "-> 9 `uc", "= BITFIELD _uc 1:uc", ""},
      {false, -9, 1, O_EQ, "-> 2 `uc", "0:l", "754"},
      {false, -9, 1, O_EQ, "-> 1 `uc", "BITFIELD _uc", ""},
      {false, -9, 8, O_ASPLUS, "-> 1 `uc", "=+ _uc 1:uc", ""},  /* a whole byte */
      {false, -9, 3, O_ASOR, "-> 12 `uc", "=| BITFIELD _uc 4:uc", "767"},
      {false, 0, 3, O_ASOR, "-> 12 `uc", "=| BITFIELD _uc 4:uc", ""},
  };
  for (size_t k = 0; k < sizeof rows / sizeof rows[0]; k++) {
    auto &c = rows[k];
    gLex.curFunc = c.runtime ? rt : nullptr;
    alert_setWarnLevel(c.warn);
    setContext(1);
    gLex.line = (uint32_t)k + 1;
    gLines.clear();
    Node *t = c.width ? buildtree(c.op, field(c.width), tr(c.text)) : tr(c.text);
    EXPECT_EQ(c.want, optTree(t)) << c.text << " width " << c.width;
    EXPECT_EQ(c.msgs, numbers()) << c.text << " width " << c.width;
  }
  // TearDown() leaves curFunc alone, so it is cleared here whatever the last row was.
  gLex.curFunc = nullptr;
}

}  // namespace
