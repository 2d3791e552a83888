// Code selection over the NYX12/NYX14 pattern table with this target's
// register model and predicates, on trees built here: the rows a tree
// takes by the core's mode bits, and the statements the rewrite pass
// leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "alert.h"
#include "bitset.h"
#include "cgen.h"
#include "cgrows.h"
#include "code.h"
#include "lex.h"
#include "main.h"
#include "matchhooks.h"
#include "nyx1x_rules.h"
#include "pred.h"
#include "predicate.h"
#include "reg.h"
#include "regmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

enum : uint32_t { NYX12_BITS = 0x20900, NYX14_BITS = 0x1a00 };

class Nyx1xSelect : public ::testing::Test {
 protected:
  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    reg_setModel(&nyx1x_regModel);
    predicate_reset();
    predicate_setTable(&nyx1x_predicateTable);
  }
  void TearDown() override { cgen_matchEnd(); }
  static Node *mk(uint32_t op, Type *t, Node *l = nullptr, Node *r = nullptr) {
    return cgrows::node(op, t, l, r);
  }
  static Node *id(const char *name, Type *t) {
    return cgrows::global(name, t);
  }
  /* The row of the node's own operator among its matches, or null. */
  static const PatternRow *own(const Node *n) {
    for (uint32_t i = 0; i < n->t_nmatch; i++) {
      const PatternRow &p = nyx1x_ruleTable.rows[n->t_rows[i]];
      if (p.pr_goal == n->t_op) return &p;
    }
    return nullptr;
  }
};

// A byte sum with a literal: on NYX12 the literal goes through W (the
// NYX12 row, which comes first, is taken); on NYX14 that row is passed
// over and W adds the literal; 1 is an increment on both.
TEST_F(Nyx1xSelect, RowsByModeBits) {
  Type *uc = gTypes.tUchar;
  struct {
    uint32_t mode;
    int64_t k;
    uint32_t rowModes;
    const char *code;
  } cases[] = {
      {NYX12_BITS, 5, 0x100, "movlw R\nE40LONwf L,w"},
      {NYX14_BITS, 5, 0x200, "addlw R"},
      {NYX12_BITS, 1, 0, "E40Lincf L,w"},
      {NYX14_BITS, 1, 0, "E40Lincf L,w"},
  };
  for (auto &c : cases) {
    cgen_matchBegin(&nyx1x_ruleTable, &nyx1x_matchHooks, c.mode);
    Node *sum = mk(O_PLUS, uc, id("_x", uc), newTypedConst(c.k, uc));
    ASSERT_EQ(matchPatterns(sum, 98, regSet(NYX1X_ALLREG), nullptr, nullptr), 0) << c.mode << " " << c.k;
    const PatternRow *p = own(sum);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pr_modes, c.rowModes) << c.mode << " " << c.k;
    EXPECT_STREQ(p->pr_code, c.code) << c.mode << " " << c.k;
    cgen_matchEnd();
  }
  // Without the bits of either family only the rows of every core are
  // left: the general row takes the literal sum of a banked byte, both
  // operands in temporaries.
  cgen_matchBegin(&nyx1x_ruleTable, &nyx1x_matchHooks, 0);
  Node *sum = mk(O_PLUS, uc, id("_x", uc), newTypedConst(5, uc));
  ASSERT_EQ(matchPatterns(sum, 98, regSet(NYX1X_ALLREG), nullptr, nullptr), 0);
  const PatternRow *p = own(sum);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pr_modes, 0u);
  EXPECT_STREQ(p->pr_code, "movf G0R,w\nONwf G0L,w");
}

// The statement goal takes stores and compound assignments of bytes and
// words; a word store needs no W row.
TEST_F(Nyx1xSelect, Statements) {
  Type *uc = gTypes.tUchar, *ui = gTypes.tUX;
  cgen_matchBegin(&nyx1x_ruleTable, &nyx1x_matchHooks, NYX14_BITS);
  struct {
    Node *tree;
    const char *code;
  } cases[] = {
      {mk(O_ASSIGN, uc, id("_r", uc), mk(O_XOR, uc, id("_x", uc), id("_y", uc))), "E40Lmovwf L"},
      {mk(O_ASPLUS, uc, id("_r", uc), id("_x", uc)), "E40LONwf L,f"},
      {mk(O_ASSIGN, uc, id("_r", uc), newTypedConst(0, uc)), "E40Lclrf L"},
      {mk(O_ASSIGN, ui, id("_w", ui), id("_v", ui)), "E40Rmovf R,w\nE40Lmovwf L\nE40Rmovf R+1,w\nE40Lmovwf L+1"},
      {mk(O_ASMINUS, ui, id("_w", ui), newTypedConst(7, ui)),
       "movlw V0/2R\nE40Lsubwf L,f\nbtfss status,0\ndecf L+1,f\nmovlw V1/2R\nsubwf L+1,f"},
  };
  for (auto &c : cases) {
    ASSERT_EQ(matchPatterns(c.tree, 97, regSet(NYX1X_ALLREG), nullptr, nullptr), 0) << c.code;
    const PatternRow *p = own(c.tree);
    ASSERT_NE(p, nullptr) << c.code;
    EXPECT_STREQ(p->pr_code, c.code);
  }
}

// A tree the target keeps from the rewrite pass (an eeprom bit-field) is
// left as it is, with no match tried.
TEST_F(Nyx1xSelect, EepromIsNeverRewritten) {
  gStmt.table = &nyx1x_ruleTable;
  gStmt.hooks = &nyx1x_matchHooks;
  gStmt.allRegs = regSet(NYX1X_ALLREG);
  gStmt.preGenTree = code_preGenTree;
  Type *ee = typeNewQual(gTypes.tUchar, 0x200002);
  Node *bits = mk(O_BITFIELD, ee, id("_e", ee));
  EXPECT_EQ(rewriteTree(bits), nullptr);
  EXPECT_EQ(bits->t_nmatch, 0u);
  gStmt.preGenTree = nullptr;
  gStmt.table = nullptr;
}

}  // namespace
