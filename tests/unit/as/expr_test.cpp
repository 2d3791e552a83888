// Relocatable values: the operators on constants and references, folding
// once symbols are known, equality, copying and the float helpers.
#include <gtest/gtest.h>

#include <climits>

#include "astest.h"

using astest::numbers;

static AsmValue k(int64_t n) {
  AsmValue v;
  expr_setConst(&v, n);
  return v;
}

static AsmValue ref(AsmSymbol *s, int64_t offs = 0) {
  AsmValue v;
  expr_setSymbol(&v, s, offs);
  return v;
}

TEST(AsExpr, ConstantOperators) {
  astest::start();
  struct Case {
    int op;
    int64_t a, b, want;
  } cases[] = {
      {EOP_MINUS, 3, 5, -2},        {EOP_PLUS, 2, 3, 5},       {EOP_MUL, 6, 7, 42},
      {EOP_DIV, -7, 2, -3},         {EOP_MOD, 7, -2, 1},       {EOP_MOD, -7, 2, -1},
      {EOP_SHR, -1, 1, -1},         {EOP_SHL, 1, 64, 1},       {EOP_SHL, 1, 65, 2},
      {EOP_AND, 12, 10, 8},         {EOP_OR, 12, 10, 14},      {EOP_XOR, 12, 10, 6},
      {EOP_EQ, 4, 4, 1},            {EOP_NE, 4, 4, 0},         {EOP_LT, -1, 0, 1},
      {EOP_GE, -1, 0, 0},           {EOP_GT, 1, 0, 1},         {EOP_LE, 1, 1, 1},
      {EOP_ROL, (int64_t)0x8000000000000001ull, 1, 3},          {EOP_ROR, 3, 1, (int64_t)0x8000000000000001ull},
      {EOP_ROL, 5, 64, 5},          {EOP_DIV, LLONG_MIN, -1, LLONG_MIN}, {EOP_MOD, LLONG_MIN, -1, 0},
  };
  for (const Case &c : cases) {
    AsmValue a = k(c.a), b = k(c.b);
    expr_binary(c.op, &a, &b);
    EXPECT_EQ(a.v_rtype, AV_CONST) << c.op;
    EXPECT_EQ(a.v_offs, c.want) << "op " << c.op << " on " << c.a << ", " << c.b;
  }
  EXPECT_TRUE(numbers().empty());

  // A zero divisor is an error with the value 0, never a trap.
  for (int op : {EOP_DIV, EOP_MOD}) {
    AsmValue a = k(10), b = k(0);
    expr_binary(op, &a, &b);
    EXPECT_EQ(a.v_offs, 0);
  }
  EXPECT_EQ(numbers(), std::vector<int>({828, 828}));
}

TEST(AsExpr, UnaryOperatorsAndFloats) {
  astest::start();
  struct Case {
    int op;
    int64_t a, want;
  } cases[] = {
      {EOP_HIGHWORD, 0x12345678, 0x1234}, {EOP_HIGH, 0x1234, 0x12}, {EOP_LOW, -1, 0xFF},
      {EOP_MINUS, 5, -5},                 {EOP_NOT, 0, -1},
      {EOP_FLOAT24, 0x3F800000, 0x3F8000}, {EOP_FLOAT24, (int64_t)0x80000000u, 0},
      {EOP_FLOAT24, (int64_t)0xBF800000u, 0xBF8000}, {EOP_FLOAT24, 0x3FFFFFFF, 0x400000},
      {EOP_FLOAT24, 0x7FFFFFFF, 0x7FFFFF},
      {EOP_NORMALIZE32, 0x007FFFFF, 0},   {EOP_NORMALIZE32, 0x3F800001, 0x3F800001},
  };
  for (const Case &c : cases) {
    AsmValue a = k(c.a);
    expr_unary(c.op, &a);
    EXPECT_EQ(a.v_offs, c.want) << "op " << c.op << " on " << std::hex << c.a;
  }
  EXPECT_EQ(expr_singleBits(1.0), 0x3F800000u);
  EXPECT_EQ(expr_singleBits(-2.5), 0xC0200000u);

  AsmSymbol *x = sym_lookup("x", 0);
  AsmValue r = ref(x);
  expr_unary(EOP_FLOAT24, &r);
  AsmValue r2 = ref(x);
  expr_unary(EOP_NORMALIZE32, &r2);
  EXPECT_EQ(numbers(), std::vector<int>({786, 1494}));
  AsmValue hw = ref(x);
  expr_unary(EOP_HIGHWORD, &hw);
  EXPECT_EQ(hw.v_rtype, AV_SHR);
  EXPECT_EQ(hw.v_right->v_offs, 16);
  AsmValue s = ref(x, 5);
  expr_unary(EOP_SEG, &s);
  EXPECT_EQ(s.v_rtype, AV_SEGSYMBOL);
  EXPECT_EQ(s.v_offs, 0);
}

TEST(AsExpr, ReferencesStaySymbolicUntilFolded) {
  astest::start();
  AsmSymbol *x = sym_lookup("x", 0), *y = sym_lookup("y", 0);
  AsmSymbol *l1 = sym_lookup("label1", 0), *l2 = sym_lookup("label2", 0);
  AsmSymbol *text = sym_lookup("text", SYM_PSECT);

  AsmValue v = k(2), rx = ref(x);
  expr_binary(EOP_PLUS, &v, &rx);  // 2 + x
  EXPECT_EQ(v.v_rtype, AV_SYMBOL);
  EXPECT_EQ(v.v_base, x);
  EXPECT_EQ(v.v_offs, 2);
  AsmValue w = ref(x), two = k(2);
  expr_binary(EOP_PLUS, &w, &two);  // x + 2
  EXPECT_TRUE(v.v_rtype == w.v_rtype && v.v_base == w.v_base && v.v_offs == w.v_offs);
  AsmValue sum = ref(x), ry = ref(y);
  expr_binary(EOP_PLUS, &sum, &ry);
  EXPECT_EQ(sum.v_rtype, AV_ADD);

  AsmValue minus3 = ref(l1), three = k(3);
  expr_binary(EOP_MINUS, &minus3, &three);
  EXPECT_EQ(minus3.v_rtype, AV_SYMBOL);
  EXPECT_EQ(minus3.v_offs, -3);

  AsmValue diff = ref(l2), r1 = ref(l1);
  expr_binary(EOP_MINUS, &diff, &r1);
  EXPECT_EQ(diff.v_rtype, AV_SUB);
  expr_fold(&diff);
  EXPECT_EQ(diff.v_rtype, AV_SUB);
  // Once both labels are addresses in one psect the difference is a constant.
  l1->s_flags &= ~SF_UNDEFINED;
  l2->s_flags &= ~SF_UNDEFINED;
  expr_setPsect(&l1->s_value, text, 4);
  expr_setPsect(&l2->s_value, text, 10);
  // Psect addresses are not substituted for references; the subtraction
  // sees them as they stand in the labels' records.
  AsmValue p2, p1;
  expr_setPsect(&p2, text, 10);
  expr_setPsect(&p1, text, 4);
  AsmValue node = p2;
  expr_binary(EOP_MINUS, &node, &p1);
  EXPECT_EQ(node.v_rtype, AV_CONST);
  EXPECT_EQ(node.v_offs, 6);

  // Relational operators and rotates need constants.
  AsmValue eq = ref(x), one = k(1);
  expr_binary(EOP_EQ, &eq, &one);
  AsmValue rot = ref(x);
  expr_binary(EOP_ROL, &rot, &one);
  EXPECT_EQ(numbers(), std::vector<int>({846, 846}));

  // An EQU symbol substitutes its value once defined.
  AsmSymbol *e = sym_lookup("e", 0);
  AsmValue re = ref(e, 1), mul = k(4);
  expr_binary(EOP_MUL, &re, &mul);  // (e + 1) * 4
  EXPECT_EQ(re.v_rtype, AV_MUL);
  e->s_flags = SF_EQU;
  e->s_value = k(9);
  expr_fold(&re);
  EXPECT_EQ(re.v_rtype, AV_CONST);
  EXPECT_EQ(re.v_offs, 40);

  // defined folds to 1 once the name has been met anywhere.
  AsmValue d{};
  d.v_rtype = AV_DEFINED;
  d.v_name = "later";
  expr_fold(&d);
  EXPECT_EQ(d.v_rtype, AV_DEFINED);
  sym_lookup("later", 0);
  expr_fold(&d);
  EXPECT_EQ(d.v_rtype, AV_CONST);
  EXPECT_EQ(d.v_offs, 1);
}

TEST(AsExpr, CopiesAreDeepAndEqualityFolds) {
  astest::start();
  AsmSymbol *x = sym_lookup("x", 0), *y = sym_lookup("y", 0);
  AsmValue a = ref(x), b = ref(y);
  expr_binary(EOP_AND, &a, &b);
  expr_unary(EOP_LOW, &a);
  AsmValue c;
  copyexpr(&c, &a);
  EXPECT_NE(c.v_left, a.v_left);
  EXPECT_NE(c.v_left->v_left, a.v_left->v_left);
  EXPECT_TRUE(expr_equal(&a, &c));
  c.v_left->v_right->v_offs = 1;
  EXPECT_FALSE(expr_equal(&a, &c));

  AsmValue p1, p2;
  expr_setPsect(&p1, gSym.defaultPsect, 0);
  p2 = p1;
  EXPECT_FALSE(expr_equal(&p1, &p2));  // psect addresses never compare equal
  AsmValue f1{}, f2{};
  f1.v_rtype = f2.v_rtype = AV_FLOAT;
  f1.v_float = f2.v_float = __builtin_nan("");
  EXPECT_FALSE(expr_equal(&f1, &f2));
  f1.v_float = f2.v_float = 1.5;
  EXPECT_TRUE(expr_equal(&f1, &f2));

  AsmValue bad{};
  bad.v_rtype = 99;
  AsmValue out;
  copyexpr(&out, &bad);
  EXPECT_EQ(numbers(), std::vector<int>({787}));
}

TEST(AsExpr, OperatorChainsAreBoundedAndLinear) {
  // A chain of operators on undefined symbols builds one node a term; past
  // the depth the walks can recurse to, the line draws one 2145 and the
  // value restarts from 0, so a 30,000-term chain is neither quadratic nor
  // a stack overflow.
  astest::start();
  expr_reset();
  AsmSymbol *x = sym_lookup("x", 0);
  AsmValue v = ref(x);
  for (int i = 0; i < EXPR_MAX_DEPTH; i++) {
    AsmValue r = ref(x);
    expr_binary(EOP_MUL, &v, &r);
  }
  EXPECT_TRUE(numbers().empty());
  EXPECT_EQ(v.v_depth, (uint32_t)EXPR_MAX_DEPTH);
  for (int i = 0; i < 20000; i++) {
    AsmValue r = ref(x);
    expr_binary(EOP_MUL, &v, &r);
  }
  EXPECT_EQ(numbers(), std::vector<int>({2145}));
  AsmValue u = v;
  expr_unary(EOP_NOT, &u);
  EXPECT_LE(u.v_depth, (uint32_t)EXPR_MAX_DEPTH);
}
