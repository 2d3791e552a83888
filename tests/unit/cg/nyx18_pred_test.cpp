// The NYX18 pattern predicates through the evaluator, over trees built here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "main.h"
#include "pred.h"
#include "ptrflags.h"
#include "predicate.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

class Nyx18Pred : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    types_init();
    predicate_reset();
    nyx18_predReset();
    predicate_setTable(&nyx18_predicateTable);
    gLines.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gCg.longlong = 0;
  }
  Node *mk(uint32_t op, Type *t, Node *l = nullptr, Node *r = nullptr) {
    Node *n = newNode();
    n->t_op = op;
    n->t_type = t;
    n->t_left = l;
    n->t_right = r;
    return n;
  }
  Node *cnst(int64_t v, Type *t) { return newTypedConst(v, t); }
  Node *fcnst(double v, uint32_t size) {
    Type *t = typeNew(T_BASIC);
    t->t_size = size;
    t->t_arith = 3;
    Node *n = mk(O_FCONST, t);
    n->t_fval = v;
    return n;
  }
  Node *id(const char *name, Type *t) {
    Symbol *s = symLookup(name);
    s->s_type = t;
    s->s_storage = GLOBVAR;
    Node *n = mk(O_ID, t);
    n->t_sym = s;
    return n;
  }
  Node *bitfield(uint32_t offset, uint32_t width) {
    Symbol *m = symNewFake();
    m->s_bitoffset = offset;
    m->s_bitwidth = width;
    m->s_type = gTypes.tUchar;
    Node *n = mk(O_BITFIELD, gTypes.tUchar, id("_bits", gTypes.tUchar));
    n->t_member = m;
    return n;
  }
  Type *basic(uint32_t size, uint32_t arith) {
    Type *t = typeNew(T_BASIC);
    t->t_size = size;
    t->t_arith = arith;
    return t;
  }
  int P(const char *name, Node *n) {
    for (uint32_t i = 1; i < nyx18_predicateTable.nnames; i++)
      if (nyx18_predicateTable.names[i] && std::string(nyx18_predicateTable.names[i]) == name)
        return evalPredicate(n, i, 0);
    ADD_FAILURE() << "no predicate " << name;
    return -1;
  }
};

struct Case {
  const char *pred;
  Node *node;
  int want;
};

TEST_F(Nyx18Pred, SizeAndClassFamiliesAtTheirBoundaries) {
  Type *u3 = basic(3, 2), *s3 = basic(3, 1), *d8 = basic(8, 3), *u8 = basic(8, 2);
  Node *c1 = id("_c", gTypes.tChar), *uc = id("_uc", gTypes.tUchar), *i2 = id("_i", gTypes.tInt);
  Node *l4 = id("_l", gTypes.tLong), *t3 = id("_t", u3), *st3 = id("_st", s3), *dd = id("_d8", d8);
  Node *uo = id("_uo", u8), *big = id("_big", basic(257, 2)), *k256 = id("_k", basic(256, 2));
  const Case cases[] = {
      {"ISBYTE", uc, 1},           {"ISBYTE", i2, 0},          {"WORD", i2, 1},
      {"TRIWORD", t3, 1},          {"DWORD", l4, 1},           {"QWORD", dd, 1},
      {"LONG", l4, 1},             {"LLONG", uo, 1},           {"LLONG", dd, 0},
      {"WORD_OR_MORE", uc, 0},     {"WORD_OR_MORE", i2, 1},    {"OBJ_LESSTHAN_5_BYTES", l4, 1},
      {"OBJ_LESSTHAN_5_BYTES", dd, 0}, {"OBJ_GREATERTHAN_4_BYTES", dd, 1}, {"OBJ_GREATERTHAN_2_BYTES", i2, 0},
      {"OBJ_GREATERTHAN_2_BYTES", t3, 1}, {"OBJ_LESSTHAN_256_BYTES", k256, 0}, {"OBJ_LARGERTHAN_256", k256, 0},
      {"OBJ_LARGERTHAN_256", big, 1}, {"OBJ_3_BYTES_UNSIGN", t3, 1}, {"OBJ_3_BYTES_UNSIGN", st3, 0},
      {"OBJ_3_BYTES_SIGN", st3, 1}, {"SIGNBYTE", c1, 1},        {"SIGNBYTE", uc, 0},
      {"UNSBYTE", uc, 1},          {"UNSBYTE", c1, 0},         {"SIGNWORD", i2, 1},
      {"ISFLOAT", dd, 1},          {"NOTFLOAT", dd, 0},        {"NOTBYTE", uc, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.want, P(c.pred, c.node)) << c.pred;
  /* Operand forms read the left and right operands. */
  Node *conv = mk(O_CONV, gTypes.tLong, c1);
  EXPECT_EQ(1, P("LSIGNBYTE", conv));
  EXPECT_EQ(1, P("SIGNBYTE_TO_LONG", conv));
  EXPECT_EQ(0, P("SIGNWORD_TO_LONG", conv));
  EXPECT_EQ(1, P("WORD_TO_BYTE", mk(O_CONV, gTypes.tUchar, i2)));
  EXPECT_EQ(1, P("RWORD", mk(O_PLUS, gTypes.tInt, i2, i2)));
  EXPECT_EQ(0, P("ISBYTE", nullptr));
}

TEST_F(Nyx18Pred, ConstantBitTests) {
  Type *ul = gTypes.tUlong, *uo = gTypes.tUO;
  Node *top32 = cnst(0x80000000ll, ul);
  Node *top64 = cnst((int64_t)0x8000000000000000ull, uo);
  EXPECT_EQ(1, P("ONEBIT", top32));
  EXPECT_EQ(0, P("ONEBIT", cnst(0x0300, ul)));
  EXPECT_EQ(1, P("TWOBIT", cnst(0x0300, ul)));
  EXPECT_EQ(1, P("ONEBIT_8", cnst(0x0400, ul)));
  EXPECT_EQ(0, P("ONEBIT_16", cnst(0x0400, ul)));
  EXPECT_EQ(0, P("ONEBIT_56", top64));  // only 32 bits are scanned without long long
  gCg.longlong = 1;
  EXPECT_EQ(1, P("ONEBIT_56", top64));
  EXPECT_EQ(1, P("ONEBIT", top64));
  gCg.longlong = 0;
  EXPECT_EQ(1, P("ONEBITCOMP", cnst(0xFE, gTypes.tUchar)));
  EXPECT_EQ(1, P("ONEBITCOMP_8", cnst(0xFBFF, gTypes.tUX)));
  EXPECT_EQ(1, P("MINUS_ONE", cnst(0xFFFF, gTypes.tUX)));
  EXPECT_EQ(0, P("MINUSONE", cnst(0xFFFF, gTypes.tUX)));
  EXPECT_EQ(1, P("BYTE_FF00", cnst(0xFF00, gTypes.tUX)));
  EXPECT_EQ(1, P("SECONDBYTE", cnst(0, gTypes.tUX)));
  EXPECT_EQ(1, P("ISZERO", fcnst(-0.0, 4)));
  EXPECT_EQ(1, P("ISFLNEGZERO", fcnst(-0.0, 4)));
  EXPECT_EQ(0, P("ISFLNEGZERO", fcnst(0.0, 4)));
  EXPECT_EQ(0, P("ISZERO", fcnst(1.5, 4)));
}

TEST_F(Nyx18Pred, BitFieldsAndTreeShapes) {
  Node *bf3 = bitfield(3, 1);
  /* The bit offset is found below conversions and other operators. */
  EXPECT_EQ(1, P("BITOFF_3", mk(O_CONV, gTypes.tInt, mk(O_AND, gTypes.tUchar, bf3, cnst(1, gTypes.tUchar)))));
  EXPECT_EQ(0, P("BITOFF_2", bf3));
  EXPECT_EQ(0, P("BITOFF_0", mk(O_CONV, gTypes.tInt, id("_uc", gTypes.tUchar))));
  EXPECT_EQ(1, P("ONEBITF", bf3));
  EXPECT_EQ(1, P("BITF_GE_5BIT", bitfield(0, 6)));
  EXPECT_EQ(0, P("BITF_GE_5BIT", bitfield(0, 4)));

  Node *x = id("_x", gTypes.tInt), *y = id("_y", gTypes.tInt);
  Node *x2 = id("_x", gTypes.tInt), *x3 = id("_x", gTypes.tInt);
  EXPECT_EQ(1, P("SAME_SUBTREES", mk(O_PLUS, gTypes.tInt, mk(O_NEG, gTypes.tInt, x), mk(O_NEG, gTypes.tInt, x2))));
  EXPECT_EQ(0, P("SAME_SUBTREES", mk(O_PLUS, gTypes.tInt, x, y)));
  /* x = x + 1 and x = 1 + x. */
  EXPECT_EQ(1, P("SAMEID", mk(O_ASSIGN, gTypes.tInt, x, mk(O_PLUS, gTypes.tInt, x2, cnst(1, gTypes.tInt)))));
  EXPECT_EQ(0, P("SAMEID", mk(O_ASSIGN, gTypes.tInt, x, mk(O_PLUS, gTypes.tInt, y, cnst(1, gTypes.tInt)))));
  EXPECT_EQ(1, P("X_EQ_CONST_OP_X", mk(O_ASSIGN, gTypes.tInt, x, mk(O_PLUS, gTypes.tInt, cnst(1, gTypes.tInt), x3))));
  EXPECT_EQ(0, P("X_EQ_CONST_OP_X", mk(O_ASSIGN, gTypes.tInt, x, mk(O_PLUS, gTypes.tInt, x3, cnst(1, gTypes.tInt)))));

  Node *m = mk(O_PLUS, gTypes.tInt, x, y);
  m->t_nmatch = 1;
  EXPECT_EQ(0, P("HAS_RETURN_REG", m));
  m->t_ret[1] = 2;
  EXPECT_EQ(1, P("HAS_RETURN_REG", m));
}

TEST_F(Nyx18Pred, PointerKindsByTargetFlags) {
  ptrflags_reset();
  ptrflags_initBanks(4);
  enum { ANYBANK = 1, CODEM = 2, NUL = 5, ABSCONST = 6, FAR = 11, BANK0 = 15, BANK1 = 16 };
  struct Row {
    uint32_t size;
    std::vector<uint32_t> flags;
    const char *pred;
    int want;
  } rows[] = {
      {1, {BANK0}, "BANK0_8_PTR", 1},      {1, {NUL, BANK0}, "BANK0_8_PTR", 1}, {1, {BANK0, BANK1}, "BANK0_8_PTR", 0},
      {2, {BANK0}, "BANK0_8_PTR", 0},      {1, {CODEM}, "CODE_8_PTR", 1},       {1, {CODEM, FAR}, "CODE_8_PTR", 0},
      {2, {CODEM}, "CODE_16_PTR", 1},      {2, {CODEM, ANYBANK}, "CODE_16_PTR", 0},
      {2, {CODEM, ANYBANK}, "MIXED_16_PTR", 1}, {2, {BANK1}, "DATA_16_PTR", 1}, {2, {FAR}, "DATA_16_PTR", 0},
      {3, {ABSCONST}, "CODE_24_PTR", 1},   {3, {}, "MIXED_24_PTR", 1},          {3, {FAR, BANK0}, "MIXED_24_PTR", 1},
      {3, {FAR}, "MIXED_24_PTR", 0},       {3, {FAR}, "FAR_24_PTR", 1},         {2, {FAR}, "FAR_24_PTR", 0},
      {2, {BANK0}, "ANY_RAM_PTR", 1},      {3, {BANK0}, "ANY_RAM_PTR", 0},      {2, {CODEM}, "CODE_PTR", 1},
  };
  for (const Row &r : rows) {
    Type *pt = typeDerive(gTypes.tUchar, T_PTR);
    pt->t_size = r.size;
    Node *n = mk(O_ID, pt);
    n->t_point = pointNodeNew();
    for (uint32_t f : r.flags) ptr_addFlag(n->t_point, f);
    EXPECT_EQ(r.want, P(r.pred, n)) << r.pred << " " << ptr_flagsString(n->t_point) << " size " << r.size;
  }
  ptrflags_reset();
}

TEST_F(Nyx18Pred, DelayLimitsAndUnknownNumbers) {
  Type *ul = gTypes.tUlong;
  EXPECT_EQ(1, P("NOLOOP", cnst(8, ul)));
  EXPECT_EQ(0, P("NOLOOP", cnst(9, ul)));
  EXPECT_EQ(1, P("THREELOOP", cnst(50463240, ul)));
  EXPECT_EQ("", gLines);
  EXPECT_EQ(0, P("THREELOOP", cnst(50463241, ul)));
  EXPECT_NE(std::string::npos, gLines.find("(1274) delay exceeds maximum limit of 50463240 cycles")) << gLines;
  Node *n = cnst(1, ul);
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        evalPredicate(n, 295, 0);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "\\(689\\) unknown predicate \"AVOCET\"");
}

}  // namespace
