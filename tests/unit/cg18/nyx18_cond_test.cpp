// NYX18 conditional lowering: a conditional value assigned to a variable,
// compound-assigned, with a logical condition, returned, and used inside a
// larger expression; destinations it must leave alone; call values as
// operands.  Statements are checked in the dump's prefix form.
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "cond.h"
#include "dump.h"
#include "lex.h"
#include "lower.h"
#include "sym.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

class Nyx18Cond : public cgtest::TreeTest {
 protected:
  Symbol *fn;
  void SetUp() override {
    freshTrees({fold_reset, optim_reset, lower_reset});
    for (const char *n : {"_x", "_y", "_a", "_b", "_c", "_p", "_q"}) global(n, gTypes.tInt);
    global("_v", typeNewQual(gTypes.tInt, Q_VOLATILE));
    global("_ptr", typeDerive(gTypes.tInt, T_PTR));
    fn = global("_fn", typeDerive(gTypes.tInt, T_FTN));
    fn->s_paramlist = vec_new();
    gLex.curFunc = fn;
    gSym.labelCount = 0;
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    alert_setWarnLevel(0);
    gLex.curFunc = nullptr;
  }
  static std::string dumpList(Vector *list) {
    std::string out;
    for (uint32_t i = 0; i < vec_size(list); i++) {
      Node *t = (Node *)vec_elementAt(list, i);
      out += dump_tree(t);
      out += '\n';
      freeTree(t);
    }
    vec_destroy(list);
    return out;
  }
  /* The text with the name of the function's temporaries written "T". */
  std::string tempsAsT(std::string text) {
    for (uint32_t i = 0; fn->s_autolist != nullptr && i < vec_size(fn->s_autolist); i++) {
      std::string name = ((Symbol *)vec_elementAt(fn->s_autolist, i))->s_basename;
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), "T");
    }
    return text;
  }
  /* The statements statement lowering makes of one prefix text. */
  std::string stmts(const char *text) {
    Vector *list = vec_new();
    lowerStmt(tr(text), list);
    return dumpList(list);
  }
};

TEST_F(Nyx18Cond, ConditionalValuesBecomeBranches) {
  struct {
    const char *text, *want;
  } rows[] = {
      /* x = c ? 1 : 2: the false arm first, each arm assigns x itself */
      {"= _x ? _c : -> 1 `i -> 2 `i", "$ _c 2:l\n= _x 2:i\n$U 4:l\n:U 2:l\n= _x 1:i\n:U 4:l\n"},
      {"=+ _x ? _c : _a _b", "$ _c 2:l\n=+ _x _b\n$U 3:l\n:U 2:l\n=+ _x _a\n:U 3:l\n"},
      {"=| _x ? _c : _a _b", "$ _c 2:l\n=| _x _b\n$U 3:l\n:U 2:l\n=| _x _a\n:U 3:l\n"},
      /* the condition p && q is lowered to branches on the way to L1 */
      {"= _x ? && _p _q : _a _b", "$ ! _p 4:l\n$ _q 2:l\n:U 4:l\n= _x _b\n$U 3:l\n:U 2:l\n= _x _a\n:U 3:l\n"},
      /* a returned conditional: each branch stores its value to the return
      ** place, as a plain return does */
      {") ? _c : _a _b", "$ _c 2:l\n= ?_fn _b\n$U 3:l\n:U 2:l\n= ?_fn _a\n:U 3:l\n"},
      /* a conditional nested in an arm is a value there: its own temporary,
      ** set on the arm's branch */
      {"= _x ? _c : _a ? _p : _b _y",
       "$ _c 2:l\n$ _p 4:l\n= T _y\n$U 5:l\n:U 4:l\n= T _b\n:U 5:l\n= _x T\n$U 3:l\n:U 2:l\n= _x _a\n:U 3:l\n"},
  };
  for (auto &r : rows) {
    gSym.labelCount = 0;
    fn->s_tempcount = 0;
    EXPECT_EQ(r.want, tempsAsT(stmts(r.text))) << r.text;
  }
  EXPECT_EQ("", cgtest::numbers());
}

/* Inside a larger expression the value goes through a temporary of the
** function, set on both branches. */
TEST_F(Nyx18Cond, ValueInsideAnExpressionUsesATemporary) {
  std::string got = stmts("= _y + ? _c : _a _b -> 1 `i");
  ASSERT_EQ(1u, fn->s_tempcount) << got;
  Symbol *temp = (Symbol *)vec_elementAt(fn->s_autolist, vec_size(fn->s_autolist) - 1);
  std::string t = temp->s_basename;
  EXPECT_EQ("$ _c 2:l\n= " + t + " _b\n$U 4:l\n:U 2:l\n= " + t + " _a\n:U 4:l\n= _y + " + t + " 1:i\n", got);
}

/* A destination that is not an identifier, or whose tree has effects, is
** left to the walk: the node stays and nothing is appended. */
TEST_F(Nyx18Cond, OtherDestinationsStay) {
  for (const char *text : {"= * _ptr ? _c : _a _b", "= _v ? _c : _a _b", "= _x + _a _b", "< _a _b"}) {
    Node *n = tr(text);
    Vector *list = vec_new();
    EXPECT_EQ(n, lowerCondOperands(list, n)) << text;
    EXPECT_EQ(0u, vec_size(list)) << text;
    vec_destroy(list);
    freeTree(n);
  }
}

/* A call's value as an operand goes into a temporary assigned first; an
** assignment takes the call as it is, and in "&&" the call stays after the
** branch on the left operand, so that it runs only when that is true. */
TEST_F(Nyx18Cond, CallOperandsUseATemporary) {
  Symbol *f = global("_f", typeDerive(gTypes.tInt, T_FTN));
  f->s_paramlist = vec_new();
  struct {
    const char *text, *want;
  } rows[] = {
      {"= _x + _a ( _f ..", "= T ( _f ..\n= _x + T _a\n"},
      {"=+ _x ( _f ..", "= T ( _f ..\n=+ _x T\n"},
      {"= _x ( _f ..", "= _x ( _f ..\n"},
      {"$ < ( _f .. _a 7:l", "= T ( _f ..\n$ < T _a 7:l\n"},
      {"= _x && _a ( _f ..", "= _x 0:i\n$ ! _a 2:l\n$ ! ( _f .. 2:l\n= _x 1:i\n:U 2:l\n"},
  };
  for (auto &r : rows) {
    gSym.labelCount = 0;
    fn->s_tempcount = 0;
    EXPECT_EQ(r.want, tempsAsT(stmts(r.text))) << r.text;
  }
  EXPECT_EQ("", cgtest::numbers());
}

}  // namespace
