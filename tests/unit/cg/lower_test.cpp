// Tree lowering (calls, members, sizeof, the boolean and logical rewrites)
// and statement lowering into lists, checked in the dump's prefix form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cgtest.h"
#include "alert.h"
#include "dump.h"
#include "fold.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "optim.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

namespace {

using cgtest::gLines;

class Lower : public cgtest::TreeTest {
 protected:
  void SetUp() override {
    freshTrees({fold_reset, optim_reset, lower_reset});
    for (const char *n : {"_x", "_y", "_a", "_b", "_c"}) global(n, gTypes.tInt);
    global("_bt", gTypes.tBit);
    global("_d", gTypes.tD);
    global("_bo", typeFindBasic(1, 4));
    global("_v", typeNewQual(gTypes.tInt, Q_VOLATILE));
    main_ = func("_fn", gTypes.tVoid, {});
    gLex.curFunc = main_;
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    alert_setWarnLevel(0);
    gLex.curFunc = nullptr;
  }
  /* A function of the given parameter types; named ones get parameter
  ** symbols "name@p0", "name@p1", ... as a definition has. */
  Symbol *func(const char *name, Type *ret, std::initializer_list<Type *> params, bool named = false) {
    Type *ft = typeDerive(ret, T_FTN);
    for (Type *p : params) vec_add(ft->t_members, p);
    Symbol *f = global(name, ft);
    f->s_paramlist = vec_new_func(__FILE__, __LINE__);
    uint32_t i = 0;
    for (Type *p : params) {
      if (!named) break;
      Symbol *s = symAlloc();
      std::string pn = std::string(name + 1) + "@" + char('a' + i++);
      s->s_basename = s->s_lexname = s->s_callname = stringcache_add(pn.c_str());
      s->s_type = p;
      s->s_storage = PARVAR;
      s->s_owner = f;
      s->s_class = VAR;
      symEnter(s);
      vec_add(f->s_paramlist, s);
    }
    return f;
  }
  std::string lowered(const char *text) {
    Node *t = treeLower(tr(text));
    std::string s = dump_tree(t);
    freeTree(t);
    return s;
  }
  /* The statements lowerStmt makes, one per line, and its result. */
  std::string stmts(Node *tree, int *result = nullptr) {
    Vector *list = vec_new_func(__FILE__, __LINE__);
    int r = lowerStmt(tree, list);
    if (result) *result = r;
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
  Symbol *main_;
};

/* The message numbers the output holds, in order; the output is cleared. */
std::string numbers() {
  std::string out = cgtest::numbers();
  gLines.clear();
  return out;
}

/* Statements read from prefix texts: the list lowerStmt makes, its result
** and the messages.  Labels are numbered from a fresh counter per row. */
TEST_F(Lower, StatementForms) {
  func("_f", gTypes.tInt, {});
  func("_g", gTypes.tInt, {});
  struct {
    const char *text, *want;
    int result;
    const char *msgs;
  } rows[] = {
      {"_x", "", 1, ""},                                      /* no effect: dropped */
      {"_v", "_v\n", 0, ""},                                  /* volatile: kept */
      {"++ _x -> 1 `i", "=+ _x 1:i\n", 0, ""},
      {"= _y ++ _x -> 1 `i", "= _y _x\n=+ _x 1:i\n", 0, ""},   /* the increment follows */
      {"= _y ++ _d -> 1 `d", "= _y _d\n=+ _d 1:d\n", 0, ""},
      {"= _y -- _bo -> 1 `v", "= _y _bo\n= _bo == _bo 0:a\n", 0, ""},
      {", _x = _y _a", "= _y _a\n", 1, ""},                  /* each part on its own */
      {"$ == = _x -> 5 `i -> 0 `i 7", "= _x 5:i\n", 0, "758"},  /* never taken */
      {"$ != = _x -> 5 `i -> 0 `i 7", "= _x 5:i\n$U 7:l\n", 0, "758"},
      {"$ != = _x -> 0 `i -> 0 `i 7", "= _x 0:i\n", 0, "758"},
      {"$ && _a _b 7", "$ ! _a 2:l\n$ _b 7:l\n:U 2:l\n", 0, ""},
      {"$ || _a _b 7", "$ _a 7:l\n$ _b 7:l\n", 0, ""},
      {"&& _a ( _f ..", "$ ! _a 2:l\n( _f ..\n:U 2:l\n", 0, ""},
      {"|| _a ( _f ..", "$ _a 2:l\n( _f ..\n:U 2:l\n", 0, ""},
      {"? _c : ( _f .. ( _g ..", "$ ! _c 2:l\n( _f ..\n$U 3:l\n:U 2:l\n( _g ..\n:U 3:l\n", 0, ""},
      {"[\\ _x 9", "$U 9:l\n", 1, ""},                          /* default only: the selector goes */
  };
  for (size_t k = 0; k < sizeof rows / sizeof rows[0]; k++) {
    auto &c = rows[k];
    gSym.labelCount = 0;
    gLex.line = (uint32_t)k + 1;
    gLines.clear();
    int result = -1;
    EXPECT_EQ(c.want, stmts(tr(c.text), &result)) << c.text;
    EXPECT_EQ(c.result, result) << c.text;
    EXPECT_EQ(c.msgs, numbers()) << c.text;
  }
}

/* Below a sequencing operator a floating increment saves the old value in a
** temporary before the statement; an integer one is left for code selection. */
TEST_F(Lower, GeneratedIncrements) {
  Node *t = tr("= _y ++ _d -> 1 `d");
  t->t_flag |= TF_GENERATED;
  std::string got = stmts(t);
  size_t nl = got.find('\n');
  ASSERT_NE(std::string::npos, nl);
  std::string first = got.substr(0, nl);  /* = TEMP _d */
  ASSERT_EQ(0u, first.rfind("= _fn$", 0)) << got;
  std::string name = first.substr(2, first.size() - 5);
  EXPECT_EQ("= " + name + " _d\n=+ _d 1:d\n= _y " + name + "\n", got);
  /* The temporary is the function's first one: an auto of it, and the same
  ** record when the function is processed again. */
  ASSERT_EQ(1u, main_->s_tempcount);
  Symbol *temp = (Symbol *)vec_elementAt(main_->s_autolist, vec_size(main_->s_autolist) - 1);
  EXPECT_EQ(name, temp->s_basename);
  main_->s_tempcount = 0;
  t = tr("= _y ++ _d -> 1 `d");
  t->t_flag |= TF_GENERATED;
  EXPECT_EQ(got, stmts(t));
  t = tr("= _y ++ _x -> 1 `i");
  t->t_flag |= TF_GENERATED;
  EXPECT_EQ("= _y ++ _x 1:i\n", stmts(t));
}

/* A bit function returning a comparison: the jump, both FORCE statements
** and the labels; a bit variable is returned as it is. */
TEST_F(Lower, BitValuedReturn) {
  gSym.labelCount = 0;
  Node *cmp = tr("< _a _b");
  cmp->t_type = gTypes.tBit;
  EXPECT_EQ("$ < _a _b 2:l\n) 0:b\n$U 4:l\n:U 2:l\n) 1:b\n:U 4:l\n", stmts(buildtree(O_FORCE, cmp, nullptr)));
  EXPECT_EQ(") _bt\n", stmts(buildtree(O_FORCE, tr("_bt"), nullptr)));
}

TEST_F(Lower, KeepTextMovesTheAnnotation) {
  Vector *list = vec_new_func(__FILE__, __LINE__);
  vec_add(list, tr("= _y _a"));
  Node *t = tr("_x");
  t->t_text = "x;";
  EXPECT_EQ(1, lowerStmtKeepText(t, list));
  ASSERT_EQ(1u, vec_size(list));
  EXPECT_STREQ("x;", ((Node *)vec_elementAt(list, 0))->t_text);  /* the previous statement has it */
  t = tr(", = _a _b = _c _b");
  t->t_text = "a = b, c = b;";
  EXPECT_EQ(0, lowerStmtKeepText(t, list));
  ASSERT_EQ(3u, vec_size(list));
  EXPECT_STREQ("a = b, c = b;", ((Node *)vec_elementAt(list, 1))->t_text);
  EXPECT_EQ(nullptr, ((Node *)vec_elementAt(list, 2))->t_text);
  for (uint32_t i = 0; i < vec_size(list); i++) freeTree((Node *)vec_elementAt(list, i));
  vec_destroy(list);
}

/* One assignment per argument, the last argument first; side effects of an
** argument run before the call; 1464 for arguments to "(void)". */
TEST_F(Lower, Calls) {
  func("_f", gTypes.tInt, {gTypes.tInt, gTypes.tInt, gTypes.tInt}, true);
  func("_g", gTypes.tInt, {});
  Symbol *h = func("_h", gTypes.tInt, {});
  typeUnqual(h->s_type)->t_attr |= TA_VARARG;
  EXPECT_EQ("( _f CALLARGS .. { = *U &U f@c _c = *U &U f@b _b = *U &U f@a _a }", lowered("( _f , , _a _b _c"));
  EXPECT_EQ("; = _x _y ( _f CALLARGS .. { = *U &U f@b _b = *U &U f@a _a }", lowered("( _f , ; = _x _y _a _b"));
  EXPECT_TRUE(symLookup("_f")->s_track & 0x20000000);
  EXPECT_EQ("", numbers());
  EXPECT_EQ("( _g CALLARGS .. { = *U &U ?_g 1:i }", lowered("( _g -> 1 `i"));
  EXPECT_NE(std::string::npos, gLines.find("function \"g\""));
  EXPECT_EQ("1464", numbers());
  lowered("( _g ..");
  lowered("( _h -> 1 `i");
  EXPECT_EQ("", numbers());
  /* A reentrant callee takes its arguments pushed; the parameter size
  ** covers them. */
  Symbol *re = func("_re", gTypes.tInt, {gTypes.tInt, gTypes.tChar});
  re->s_track |= ST_REENTRANT;
  EXPECT_EQ("( _re CALLARGS .. { Push _c Push _a }", lowered("( _re , _a _c"));
  EXPECT_EQ(4, re->s_parsize);  /* by the arguments: two ints */
  /* A call stored by ":=" is marked for the callee's parameter layout. */
  Node *t = treeWalk(WALK_POST, nullptr, tr(":= _x ( _g .."), markStoredCall, 0, 0, 1);
  EXPECT_TRUE(t->t_right->t_flag & 0x2000000);
  freeTree(t);
}

TEST_F(Lower, SizeofAndMembers) {
  global("_s", typeNew(T_STRUCT));  /* incomplete */
  EXPECT_EQ("0:l", lowered("# _s"));
  EXPECT_EQ("761", numbers());
  /* struct { unsigned char c; unsigned char k : 3; }, k moved to bit 6 of
  ** its byte as no layout here places it. */
  IcodeReader rd;
  lex_initText(&rd, "[s S1 `uc 1 :3 `uc 1 ]\n[n S1 pair c k ]\n[v _st `S1 ~T0 @X0 1 e ]\n");
  readIntermediateFile(&rd);
  Symbol *mk = (Symbol *)vec_elementAt(typeUnqual(symFind("_st")->s_type)->t_members, 1);
  ASSERT_EQ(1, mk->s_offset);
  mk->s_bitoffset = 6;
  Node *t = treeLower(buildtree(O_MEMBER, tr("_st"), newLabelConst(1)));
  ASSERT_EQ(O_BITFIELD, t->t_op);
  EXPECT_EQ(mk, t->t_member);
  ASSERT_EQ(O_STAR, t->t_left->t_op);
  EXPECT_EQ(2u, nodeSize(t->t_left));  /* bits 6..8 need two bytes */
  EXPECT_EQ(2u, typeArith(t->t_left->t_type));
  EXPECT_STREQ("+ &U _st 1:ux", dump_tree(t->t_left->t_left));
  freeTree(t);
  mk->s_bitoffset = 2;
  t = treeLower(buildtree(O_MEMBER, tr("_st"), newLabelConst(1)));
  EXPECT_EQ(1u, nodeSize(t->t_left));
  freeTree(t);
}

TEST_F(Lower, LogicalValuesAndBooleanCompounds) {
  gSym.labelCount = 0;
  Vector *l = vec_new_func(__FILE__, __LINE__);
  auto listed = [&]() {
    std::string out;
    for (uint32_t k = 0; k < vec_size(l); k++) {
      out += dump_tree((Node *)vec_elementAt(l, k));
      out += '\n';
      freeTree((Node *)vec_elementAt(l, k));
    }
    vec_removeAll(l);
    return out;
  };
  Node *x = lowerCondAssign(O_ASSIGN, tr("_x"), tr("|| _a _b"), l);
  EXPECT_STREQ("_x", dump_tree(x));
  freeTree(x);
  EXPECT_EQ("= _x 1:i\n$ _a 2:l\n$ _b 2:l\n= _x 0:i\n:U 2:l\n", listed());
  /* x named in the left operand: the general form. */
  x = lowerCondAssign(O_ASSIGN, tr("_x"), tr("&& _x _b"), l);
  freeTree(x);
  EXPECT_EQ("$ ! _x 4:l\n$ ! _b 4:l\n= _x 1:i\n$U 6:l\n:U 4:l\n= _x 0:i\n:U 6:l\n", listed());
  vec_destroy(l);
  Node *b = boolCompoundAssign(tr("=+ _bo _a"));
  EXPECT_STREQ("= _bo -> != + -> _bo `i _a 0:i `a", dump_tree(b));
  freeTree(b);
  b = boolCompoundAssign(tr("=& _bo _a"));
  EXPECT_STREQ("=& _bo _a", dump_tree(b));
  freeTree(b);
  /* The simplifier hands the boolean forms it does not decide over. */
  const char *rows[][2] = {
      {"=- _bo _a", "= _bo -> != - -> _bo `i _a 0:i `a"},
      {"=/ _bo _a", "= _bo -> != / -> _bo `i _a 0:i `a"},
      {"=% _bo _a", "= _bo -> != % -> _bo `i _a 0:i `a"},
  };
  for (auto &r : rows) {
    b = treeOptimize(tr(r[0]));
    EXPECT_STREQ(r[1], dump_tree(b)) << r[0];
    freeTree(b);
  }
}

/* The address and indirection rules, conversions that do nothing, pointer
** arithmetic and the two variadic built-ins. */
TEST_F(Lower, AddressesAndBuiltins) {
  global("_p", typeDerive(gTypes.tInt, T_PTR));
  global("_ap", typeDerive(gTypes.tChar, T_PTR));
  const char *rows[][2] = {
      {"&U *U _p", "_p"},
      {"*U &U _x", "_x"},
      {"+ -> _x `ux _y", "+ _x _y"},  /* same size, integer classes */
  };
  for (auto &r : rows) EXPECT_EQ(r[1], lowered(r[0])) << r[0];
  /* A wider integer off a pointer is read in the pointer's width. */
  Node *t = treeLower(tr("- _p -> _x `l"));
  ASSERT_EQ(O_MINUS, t->t_op);
  EXPECT_EQ(nodeSize(t->t_left), nodeSize(t->t_right));
  freeTree(t);
  global("___va_arg", typeDerive(gTypes.tInt, T_FTN))->s_track |= ST_BUILTIN;
  global("___va_start", typeDerive(gTypes.tVoid, T_FTN))->s_track |= ST_BUILTIN;
  EXPECT_EQ("++ _ap 2:x", lowered("( ___va_arg , (. _ap `i"));  /* the value before the step */
  EXPECT_EQ("&U ?_fn", lowered("( ___va_start .."));
  EXPECT_EQ(1, main_->s_vastart);
}

/* A kept statement's argument assignments are sorted once: those into
** memory in the order they were made, so the arguments run left to right. */
TEST_F(Lower, ArgumentsSortedOnce) {
  func("_f", gTypes.tInt, {gTypes.tInt, gTypes.tInt, gTypes.tInt}, true);
  Vector *list = vec_new_func(__FILE__, __LINE__);
  lowerStmt(treeLower(tr("( _f , , _a _b _c")), list);
  ASSERT_EQ(1u, vec_size(list));
  Node *call = (Node *)vec_elementAt(list, 0);
  EXPECT_STREQ("( _f CALLARGS .. { = *U &U f@a _a = *U &U f@b _b = *U &U f@c _c }", dump_tree(call));
  EXPECT_TRUE(call->t_right->t_flag & 0x40000);
  /* Swapped by hand, the sequence stays as it is on a second pass. */
  vec_move(call->t_right->t_seq, 2, 0);
  LowerIncCtx ctx = {list, 0};
  treeWalk(WALK_POST, &ctx, call, lowerIncDec, 0, 0, 0);
  EXPECT_STREQ("( _f CALLARGS .. { = *U &U f@c _c = *U &U f@a _a = *U &U f@b _b }", dump_tree(call));
  freeTree(call);
  /* A parameter passed in a register is assigned through it, after the
  ** ones into memory. */
  Symbol *r = func("_r", gTypes.tInt, {gTypes.tInt, gTypes.tInt}, true);
  ((Symbol *)vec_elementAt(r->s_paramlist, 0))->s_reg = 3;
  vec_removeAll(list);
  lowerStmt(treeLower(tr("( _r , _a _b")), list);
  ASSERT_EQ(1u, vec_size(list));
  call = (Node *)vec_elementAt(list, 0);
  EXPECT_STREQ("( _r CALLARGS .. { = *U &U r@b _b = REG3 _a }", dump_tree(call));
  freeTree(call);
  vec_destroy(list);
}

/* A program as the parser writes it: each statement the reader keeps,
** lowered as a statement of its function. */
TEST_F(Lower, ReaderStatements) {
  IcodeReader rd;
  lex_initText(&rd,
               "[v _v `Vi ~T0 @X0 1 e ]\n"
               "[v _add `(i ~T0 @X0 1 ef2`i`i ]\n{\n[e :U _add ]\n[v _a `i ~T0 @X0 1 r1 ]\n"
               "[v _b `i ~T0 @X0 1 r2 ]\n[f ]\n[e ) + _a _b ]\n[e $UE 1 ]\n[e :UE 1 ]\n}\n"
               "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n"
               "[e ( _add (2 , -> 1 `i -> 2 `i ]\n[e $ ! != = _x -> 5 `i -> 0 `i 3 ]\n[e ++ _x -> 1 `i ]\n"
               "[e :U 3 ]\n[e ++ _x -> 1 `i ]\n[e = _y ++ _x -> 1 `i ]\n[e _x ]\n[e _v ]\n[e :UE 2 ]\n}\n");
  gLex.curFunc = nullptr;
  gLex.level = 1;  /* file scope, as at the start of a file */
  readIntermediateFile(&rd);
  Symbol *m = symFind("_main");
  ASSERT_NE(nullptr, m);
  ASSERT_NE(nullptr, m->s_func);
  FuncRec *f = m->s_func;
  /* The reader stores the statements lowered; each one's nodes in prefix
  ** order are kept beside it. */
  Vector *list = f->f_stmts;
  ASSERT_EQ(vec_size(list), vec_size(f->f_seqs));
  std::string out;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Node *t = (Node *)vec_elementAt(list, i);
    out += dump_tree(t);
    out += '\n';
    Vector *nodes = (Vector *)vec_elementAt(f->f_seqs, i);
    ASSERT_LT(0u, vec_size(nodes));
    EXPECT_EQ(t, vec_elementAt(nodes, 0));
  }
  /* The arguments after the one-time sort; the constant condition keeps
  ** only its assignment; the plain x; is gone, the volatile v; stays. */
  EXPECT_EQ(":U _main\n"
            "( _add CALLARGS .. { = *U &U add@a 1:i = *U &U add@b 2:i }\n"
            "= _x 5:i\n"
            "=+ _x 1:i\n"
            ":U 14:l\n"
            "=+ _x 1:i\n"
            "= _y _x\n"
            "=+ _x 1:i\n"
            "_v\n"
            ":UE 16:l\n",
            out);
  EXPECT_EQ("758", numbers());
}

/* Each stored statement's nodes are kept in prefix order (node, left,
** then the sequence and right); a direct call of a function declared
** without a prototype has its callee node marked 0x800000. */
TEST_F(Lower, ReaderSequencesMarkUnprototypedCalls) {
  IcodeReader rd;
  lex_initText(&rd,
               "[v _k `(v ~T0 @X0 0 e? ]\n[v _p `(v ~T0 @X0 0 ef ]\n"
               "[v _m `(v ~T0 @X0 1 ef ]\n{\n[e :U _m ]\n[f ]\n[e ( _k .. ]\n[e ( _p .. ]\n"
               "[e = _x + _y _a ]\n[e :UE 1 ]\n}\n");
  gLex.curFunc = nullptr;
  gLex.level = 1;
  readIntermediateFile(&rd);
  Symbol *m = symFind("_m");
  ASSERT_NE(nullptr, m);
  ASSERT_NE(nullptr, m->s_func);
  FuncRec *f = m->s_func;
  ASSERT_EQ(5u, vec_size(f->f_seqs));
  auto ops = [&](uint32_t i) {
    std::string out;
    Vector *v = (Vector *)vec_elementAt(f->f_seqs, i);
    for (uint32_t k = 0; k < vec_size(v); k++) {
      Node *n = (Node *)vec_elementAt(v, k);
      out += n->t_op == O_ID ? n->t_sym->s_basename : std::to_string(n->t_op);
      out += ' ';
    }
    return out;
  };
  EXPECT_EQ(std::to_string(O_ASSIGN) + " _x " + std::to_string(O_PLUS) + " _y _a ", ops(3));
  Node *callK = (Node *)vec_elementAt(f->f_stmts, 1);
  Node *callP = (Node *)vec_elementAt(f->f_stmts, 2);
  ASSERT_EQ(O_CALL, callK->t_op);
  ASSERT_EQ(O_CALL, callP->t_op);
  EXPECT_TRUE(callK->t_left->t_flag & 0x800000);
  EXPECT_FALSE(callP->t_left->t_flag & 0x800000);
  EXPECT_EQ(callK->t_left, vec_elementAt((Vector *)vec_elementAt(f->f_seqs, 1), 1));
}

/* The source text read before a statement is the stored statement's; a
** statement that is not stored leaves its text on the one before it. */
TEST_F(Lower, ReaderStatementText) {
  IcodeReader rd;
  lex_initText(&rd,
               "[v _m `(v ~T0 @X0 1 ef ]\n{\n[e :U _m ]\n[f ]\n[; ; y = a;\n[e = _y _a ]\n"
               "[; ; x;\n[e _x ]\n[e :UE 1 ]\n}\n");
  gLex.curFunc = nullptr;
  gLex.level = 1;
  readIntermediateFile(&rd);
  Symbol *m = symFind("_m");
  ASSERT_NE(nullptr, m);
  ASSERT_NE(nullptr, m->s_func);
  Vector *list = m->s_func->f_stmts;
  ASSERT_EQ(3u, vec_size(list));
  const char *text = ((Node *)vec_elementAt(list, 1))->t_text;
  ASSERT_NE(nullptr, text);
  EXPECT_NE(nullptr, strstr(text, "x;"));
  EXPECT_EQ(nullptr, ((Node *)vec_elementAt(list, 2))->t_text);
  EXPECT_EQ(nullptr, gTrees.curText);
}

}  // namespace
