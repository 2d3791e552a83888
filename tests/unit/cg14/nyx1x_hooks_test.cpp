// The NYX12/NYX14 answers of the tree optimiser and frame layout: which
// assignments may be rewritten, operand classes, which parameters and
// return values travel in W.
#include <gtest/gtest.h>

#include "cgframe.h"
#include "cgrows.h"
#include "code.h"
#include "frame.h"
#include "main.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

// The fixture builds trees, types and symbols by hand and asks the hooks directly, so neither a
// chip nor pattern rows are set up here.
class Nyx1xHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    sym_reset();
  }
  // Both settings are globals that tests below change. Clearing them here keeps a changed value
  // from reaching the next test.
  void TearDown() override {
    gCg.mode = 0;
    gCg.minkvg = 0;
  }
  static Node *mk(uint32_t op, Type *t, Node *l = nullptr, Node *r = nullptr) { return cgrows::node(op, t, l, r); }
  static Node *id(const char *name, Type *t) { return cgrows::global(name, t); }
  // The second argument goes straight into t_arith; the float rows of this file pass 3, as in
  // basic(4, 3) for a 4-byte float.
  static Type *basic(uint32_t size, uint32_t arith) {
    Type *t = typeNew(T_BASIC);
    t->t_size = size;
    t->t_arith = (uint8_t)arith;
    return t;
  }
  /* A function returning ret with the parameters' types. */
  static Symbol *function(const char *name, std::initializer_list<Type *> params, uint64_t track = 0,
                          Type *ret = gTypes.tUchar) {
    Symbol *f = symLookup(name);
    f->s_type = typeDerive(ret, T_FTN);
    // The flags are ORed in, so any the symbol already carries stay set.
    f->s_track |= track;
    f->s_paramlist = vec_new();
    for (Type *t : params) {
      Symbol *p = symAlloc();
      p->s_type = t;
      // A count of 1 makes the parameter count as used. Tests that need an unused one set it to 0
      // afterwards.
      p->s_refcount = 1;
      vec_add(f->s_paramlist, p);
    }
    return f;
  }
};

// Each row asks about a whole assignment. Size, operator and operand types all matter: a 2- or
// 4-byte integer sum gives 1, while a byte operation, a product or a float sum gives 0. A widening
// conversion gives 1 over a sum but 0 over a plain identifier or a call.
TEST_F(Nyx1xHooks, RewriteOfAssignments) {
  Type *l4 = gTypes.tLong, *uc = gTypes.tUchar, *i2 = gTypes.tInt, *f4 = basic(4, 3);
  Node *a = id("_a", l4), *b = id("_b", l4), *c = id("_c", l4), *w = id("_w", i2), *v = id("_v", i2);
  // The same 4-byte type with qualifier bits added. Its row has the same right side as the plain
  // sum after it, so the left side's qualifiers alone turn the answer from 1 to 0.
  Node *ee = id("_ee", typeNewQual(l4, 0x200002));
  struct {
    const char *what;
    Node *assign;
    int want;
  } cases[] = {
      {"eeprom left", mk(O_ASSIGN, l4, ee, mk(O_PLUS, l4, b, c)), 0},
      {"4-byte sum", mk(O_ASSIGN, l4, a, mk(O_PLUS, l4, b, c)), 1},
      {"4-byte difference", mk(O_ASSIGN, l4, a, mk(O_MINUS, l4, b, c)), 1},
      {"product", mk(O_ASSIGN, l4, a, mk(O_MUL, l4, b, c)), 0},
      {"quotient", mk(O_ASSIGN, i2, w, mk(O_DIV, i2, w, v)), 0},
      {"remainder", mk(O_ASSIGN, i2, w, mk(O_MOD, i2, w, v)), 0},
      {"float sum", mk(O_ASSIGN, f4, id("_f", f4), mk(O_PLUS, f4, id("_g", f4), id("_h", f4))), 0},
      {"byte", mk(O_ASSIGN, uc, id("_x", uc), mk(O_AND, uc, id("_y", uc), id("_z", uc))), 0},
      {"2-byte sum", mk(O_ASSIGN, i2, w, mk(O_PLUS, i2, w, v)), 1},
      {"conversion of an identifier", mk(O_ASSIGN, l4, a, mk(O_CONV, l4, w)), 0},
      {"conversion of a sum", mk(O_ASSIGN, l4, a, mk(O_CONV, l4, mk(O_PLUS, i2, w, v))), 1},
      {"conversion of a call", mk(O_ASSIGN, l4, a, mk(O_CONV, l4, mk(O_CALL, i2, id("_fn", i2)))), 0},
      {"float conversion", mk(O_ASSIGN, l4, a, mk(O_CONV, l4, mk(O_CONV, f4, w))), 0},
  };
  for (auto &k : cases) EXPECT_EQ(k.want, tree_targetRewriteOk(k.assign)) << k.what;
}

TEST_F(Nyx1xHooks, OperandClasses) {
  Type *uc = gTypes.tUchar, *i2 = gTypes.tInt;
  Node *x = id("_x", uc);
  Type *pc = typeDerive(uc, T_PTR);
  Node *fc = mk(O_FCONST, basic(3, 3));
  // Class 12 is an address. Constants, the 3-byte float among them, are class 0.
  EXPECT_EQ(12u, treeOperandClass(mk(O_ADDR, pc, x)));
  EXPECT_EQ(0u, treeOperandClass(newTypedConst(5, uc)));
  EXPECT_EQ(0u, treeOperandClass(fc));
  // Only leaf constants are used directly on these cores: an identifier
  // has its operator's class.
  EXPECT_EQ(dopetab[O_ID] & 0xFu, treeOperandClass(x));
  // A narrowing conversion is passed; a widening one is not.
  EXPECT_EQ(12u, treeOperandClass(mk(O_CONV, uc, mk(O_ADDR, pc, x))));
  EXPECT_EQ(dopetab[O_CONV] & 0xFu, treeOperandClass(mk(O_CONV, i2, x)));
  // The low four bits of an operator's dopetab entry are its class, which is the answer when no
  // special case applies.
  EXPECT_EQ(dopetab[O_MUL] & 0xFu, treeOperandClass(mk(O_MUL, uc, x, x)));
  EXPECT_EQ(1, predHookTrue(x));
  EXPECT_EQ(0u, regVarsHookNone(x->t_sym, nullptr));
}

TEST_F(Nyx1xHooks, ParametersInW) {
  Type *uc = gTypes.tUchar, *i2 = gTypes.tInt, *minkvgByte = typeNewQual(uc, Q_MINKVG);
  Symbol *plain = function("_plain", {uc, uc});
  // Both parameters are one byte, so position decides: index 0 travels in W and index 1 does not.
  EXPECT_EQ(1u, param_inWreg(plain, 0, uc));
  EXPECT_EQ(0u, param_inWreg(plain, 1, uc));
  Symbol *wide = function("_wide", {i2});
  // Even as the first parameter, a 2-byte value is refused.
  EXPECT_EQ(0u, param_inWreg(wide, 0, i2));
  // This differs from the first parameter of _plain by a track flag only, and that flag is enough
  // to refuse W.
  EXPECT_EQ(0u, param_inWreg(function("_addr", {uc}, 0x100), 0, uc));
  EXPECT_EQ(0u, param_inWreg(function("_stk", {uc}, NYX1X_ST_STACKCALL), 0, uc));
  // minkvg: only a parameter that is used.
  Symbol *mk1 = function("_mk", {minkvgByte});
  EXPECT_EQ(1u, param_inWreg(mk1, 0, minkvgByte));
  ((Symbol *)vec_elementAt(mk1->s_paramlist, 0))->s_refcount = 0;
  EXPECT_EQ(0u, param_inWreg(mk1, 0, minkvgByte));
  Symbol *unused = function("_unused", {uc});
  ((Symbol *)vec_elementAt(unused->s_paramlist, 0))->s_refcount = 0;
  // Without the qualifier, an unused parameter still goes in W as long as the global setting is 0.
  // Setting it to 2 below changes the answer for the same symbol.
  EXPECT_EQ(1u, param_inWreg(unused, 0, uc));
  gCg.minkvg = 2;
  EXPECT_EQ(0u, param_inWreg(unused, 0, uc));
  gCg.minkvg = 0;
  // Reentrant: not when undefined, nor variadic without a big return.
  Symbol *re = function("_re", {uc}, ST_REENTRANT);
  EXPECT_EQ(1u, param_inWreg(re, 0, uc));
  re->s_type->t_attr |= TA_VARARG;
  // The function returns one byte, so being variadic now rules W out.
  EXPECT_EQ(0u, param_inWreg(re, 0, uc));
  Symbol *ext = function("_ext", {uc}, ST_REENTRANT);
  ext->s_flags |= SF_DECLONLY;
  EXPECT_EQ(0u, param_inWreg(ext, 0, uc));
  EXPECT_EQ(1u, param_inWreg(function("_nr", {uc}), 0, uc));
}

TEST_F(Nyx1xHooks, ByteReturnValues) {
  Symbol *f = function("_f", {});
  // The function already returns a byte, yet the answer is 0: the type examined is that of the
  // symbol from symPtrTargetSym, which is set only on the next line.
  EXPECT_EQ(0, sym_ptrToByteNonReent(f));
  symPtrTargetSym(f)->s_type = gTypes.tUchar;
  EXPECT_EQ(1, sym_ptrToByteNonReent(f));
  gCg.mode = 0x100;
  EXPECT_EQ(0, sym_ptrToByteNonReent(f));
  // The mode must be cleared before the reentrant check below, which would otherwise get 0 because
  // of the mode.
  gCg.mode = 0;
  f->s_track |= ST_REENTRANT;
  // Despite the function's name, being reentrant does not by itself give 0; adding the variadic
  // attribute does.
  EXPECT_EQ(1, sym_ptrToByteNonReent(f));
  f->s_type->t_attr |= TA_VARARG;
  EXPECT_EQ(0, sym_ptrToByteNonReent(f));
  Symbol *g = function("_g", {}, NYX1X_ST_STACKCALL);
  symPtrTargetSym(g)->s_type = gTypes.tUchar;
  EXPECT_EQ(0, sym_ptrToByteNonReent(g));
  Symbol *h = function("_h", {});
  // A 2-byte target gives 0 with no flag set, so size alone is enough to refuse.
  symPtrTargetSym(h)->s_type = gTypes.tInt;
  EXPECT_EQ(0, sym_ptrToByteNonReent(h));
}

}  // namespace
