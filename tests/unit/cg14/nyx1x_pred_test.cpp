// The NYX12/NYX14 core predicates through the evaluator, over trees built
// here: sizes and classes, the delay counts at their limits, the
// optimisation test, the rotate test, and the numbers the target answers.
#include <gtest/gtest.h>

#include <string>

#include "alert.h"
#include "cgen.h"
#include "cgrows.h"
#include "lex.h"
#include "main.h"
#include "pred.h"
#include "predicate.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gMsgs;
void capture(const char *line) { gMsgs += line; }

class Nyx1xPred : public ::testing::Test {
 protected:
  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    predicate_reset();
    predicate_setTable(&nyx1x_predicateTable);
    gMsgs.clear();
    alert_setOutputHook(capture);
  }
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
  static Type *basic(uint32_t size, uint32_t arith) {
    Type *t = typeNew(T_BASIC);
    t->t_size = size;
    t->t_arith = (uint8_t)arith;
    return t;
  }
  static int P(const char *name, Node *n) {
    for (uint32_t i = 1; i <= 225; i++)
      if (std::string(nyx1x_predicateTable.names[i]) == name) return evalPredicate(n, i, 0);
    ADD_FAILURE() << "no predicate " << name;
    return -1;
  }
  /* A delay call with its count as the right operand. */
  static Node *delay(int64_t count) {
    return mk(O_CALL, gTypes.tVoid, id("__delay", gTypes.tVoid), newTypedConst(count, gTypes.tUlong));
  }
};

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
  EXPECT_EQ(gMsgs, "");
  EXPECT_EQ(0, P("THREELOOP", delay(50463241)));
  EXPECT_NE(gMsgs.find("1274"), std::string::npos) << gMsgs;
  EXPECT_NE(gMsgs.find("50463240"), std::string::npos) << gMsgs;
  EXPECT_EQ(1, P("DELAY", delay(1)->t_left));
  EXPECT_EQ(0, P("DELAYWDT", delay(1)->t_left));
}

TEST_F(Nyx1xPred, OptimisationOrReentrant) {
  Node *x = id("_x", gTypes.tUchar);
  gCg.globopt = 1;
  gCg.mode = target.modeSpeedopt;
  EXPECT_EQ(0, P("OPTIM_3S_OR_REENT", x));
  gCg.stackModel = 4;
  EXPECT_EQ(1, P("OPTIM_3S_OR_REENT", x));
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

TEST_F(Nyx1xPred, TheRestGoesToTheTarget) {
  EXPECT_EQ(nyx1x_corePredicateCount(), 40u);
  Node *x = id("_x", gTypes.tUchar);
  // Answered by the target (its stand-in answers false), without a fatal
  // message: a target predicate, and numbers past the table.
  for (uint32_t n : {39u, 59u, 226u, 300u, 0x1FFFu}) EXPECT_EQ(0, evalPredicate(x, n, 0)) << n;
  EXPECT_EQ(gMsgs, "");
  for (uint32_t n = 0; n <= 300; n++) EXPECT_EQ(0, evalPredicate(nullptr, n, 0)) << n;
}

}  // namespace
