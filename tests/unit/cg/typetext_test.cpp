// Type text (pieces, qualifiers, the cut of a long type at the buffer's
// end) and function signatures.
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "main.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "typetext.h"
#include "types.h"
#include "vector.h"

namespace {

// Fixture with fresh modules and type tables for each case. gTypes.longlong is pointed at the gCg
// setting before types_init runs.
class TypeText : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    types_init();
    typetext_reset();
  }
  // Resets the text buffer first, so each result starts from empty, and returns a copy that
  // outlives the next reset.
  std::string text(Type *t) {
    typetext_reset();
    return typeQualText(t);
  }
  // With quals the function type sits below a qualifier wrapper, so adding parameters has to go
  // through typeUnqual.
  Symbol *fn(Type *result, uint64_t quals) {
    Symbol *s = symNewFake();
    s->s_basename = stringcache_add("_h");
    Type *t = typeDerive(result, T_FTN);
    s->s_type = quals ? typeNewQual(t, quals) : t;
    return s;
  }
};

TEST_F(TypeText, Pieces) {
  Type *ftn = typeDerive(gTypes.tInt, T_FTN);
  vec_add(ftn->t_members, gTypes.tInt);
  Type *vft = typeDerive(gTypes.tVoid, T_FTN);
  vec_add(vft->t_members, gTypes.tChar);
  vft->t_attr |= TA_VARARG;
  // Pieces run from the outer type inwards, except that an array bound follows its element. Each
  // parameter brings its own comma, hence "int ,)".
  struct {
    Type *type;
    const char *text;
  } cases[] = {
      {typeDerive(ftn, T_PTR), "PTR FTN(int ,)int "},
      {typeArrayOf(gTypes.tUchar, 10), "unsigned char [10]"},
      {vft, "FTN(char ,...)void "},
      {typeNewQual(gTypes.tLong, 0x2), "volatile long "},
      {typeNewQual(gTypes.tInt, Q_MINKVG), " int "},
      {typeDerive(gTypes.tBit, T_PTR), "PTR bit "},
      {nullptr, "(NOTYPE)"},
  };
  for (auto &c : cases) EXPECT_EQ(text(c.type), c.text);
}

TEST_F(TypeText, LongTypeIsCutAtTheLastPieceThatFits) {
  Type *t = gTypes.tUchar;
  for (int i = 0; i < 300; i++) t = typeDerive(t, T_PTR);  /* 300 x "PTR " */
  std::string s = text(t);
  // A 256th piece would make 1024 characters and leave no room for the NUL, so the text stops at a
  // whole piece and never reaches the base type.
  EXPECT_EQ(s.size(), 1020u);  /* 255 pieces of 4 with the NUL in 1024 */
  EXPECT_EQ(s.substr(s.size() - 4), "PTR ");
  EXPECT_EQ(s.find("char"), std::string::npos);
}

TEST_F(TypeText, Signatures) {
  Type *rec = typeNew(T_STRUCT);
  rec->t_size = 12;
  Symbol *h = fn(gTypes.tInt, 0);
  Type *ht = typeUnqual(h->s_type);
  vec_add(ht->t_members, gTypes.tInt);
  ht->t_attr |= TA_FMARK;  /* the descriptor "f1" */
  ht->t_dim = 1;
  EXPECT_EQ(symSignature(fn(gTypes.tLong, 0)), 28u);
  EXPECT_EQ(symSignature(fn(gTypes.tChar, 0)), 25u);
  EXPECT_EQ(symSignature(fn(rec, 0)), 31u);
  EXPECT_EQ(symSignature(h), 4154u);
  EXPECT_EQ(symSignature(fn(gTypes.tChar, Q_NEAR)), 25u + 0x80);
  // Set last because the mode changes later signatures: the same char function goes from 25 to 25
  // + 0x40 = 89.
  gCg.mode |= target.modeAutostatic;
  EXPECT_EQ(symSignature(fn(gTypes.tChar, 0)), 25u + 0x40);
}

}  // namespace
