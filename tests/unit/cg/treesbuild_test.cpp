// Tree building: the operand order of comparisons, dropped stores into
// unused variables, folded conditionals, conversions and the reduction of
// constants (751 by the text's version), the call rules (1518, the null
// call 1471), the points-to results of the operators, the replacement of
// objects of known value and the messages of the leaves.
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "alert.h"
#include "dump.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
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

class TreeBuild : public cgtest::TreeTest {
 protected:
  void SetUp() override {
    freshTrees();
    global("_x", gTypes.tInt);
    global("_i", gTypes.tInt);
    global("_c", gTypes.tChar);
    global("_sc", gTypes.tChar);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    alert_setWarnLevel(0);
    gSym.pointGraphCompleted = 0;
  }
};

TEST_F(TreeBuild, StoreIntoUnusedVariableKeepsOnlyTheValue) {
  Symbol *u = global("_u", gTypes.tInt);
  u->s_track |= 0x20;
  struct {
    uint32_t globopt, stack;
    uint64_t track;
    const char *text, *want;
  } cases[] = {  /* the value takes the variable's type (the constant reads as a long) */
      {2, 0, 0, "= _u 5", "5:i"},
      {1, 0, 0, "= _u 5", "= _u 5:l"},
      {1, STACK_REENTRANT, 0, "= _u 5", "5:i"},
      {1, 0, ST_REENTRANT, "= _u 5", "5:i"},
      {2, 0, 0, "=+ _u _x", "_x"},  /* compound stores too */
      {2, 0, 0, "+ _u 1", "+ _u 1:l"},  /* no store */
  };
  for (auto &c : cases) {
    gCg.globopt = (uint8_t)c.globopt;
    gCg.stackModel = c.stack;
    u->s_track = 0x20 | c.track;
    Node *t = tr(c.text);
    EXPECT_STREQ(c.want, dump_tree(t)) << c.text << " globopt " << c.globopt;
    freeTree(t);
  }
  /* Through an indirection of the variable's address. */
  gCg.globopt = 2;
  Node *t = tr("= *U &U _u 7");
  EXPECT_STREQ("7:i", dump_tree(t));
  freeTree(t);
  /* Also through the option word. */
  gCg.globopt = 0;
  cg_option("-Og2");
  t = tr("= _u 5");
  EXPECT_STREQ("5:i", dump_tree(t));
  freeTree(t);
}

TEST_F(TreeBuild, OperandOrderFoldsAndRewrites) {
  struct {
    const char *text, *want;
  } cases[] = {
      {"== _c _i", "== _i _c"},              /* the wider operand goes left */
      {"!= _i _c", "!= _i _c"},
      {"< _c _i", "< _c _i"},                /* only equality is reordered */
      {"? 1 : _x _i", "_x"},
      {"? 0 : _x _i", "_i"},
      {"? _c : _x _i", "? _c : _x _i"},
      {"- _x -U _i", "+ _x _i"},
  };
  for (auto &c : cases) {
    Node *t = tr(c.text);
    EXPECT_STREQ(c.want, dump_tree(t)) << c.text;
    freeTree(t);
  }
  Node *q = tr("? _c : _x _i");
  EXPECT_EQ(q->t_right->t_left->t_partner, q->t_right->t_right);
  EXPECT_EQ(q->t_right->t_right->t_partner, q->t_right->t_left);
  EXPECT_EQ(gTypes.tInt, q->t_type);
  freeTree(q);
  /* Inner argument sequences become argument lists. */
  Node *seq = buildtree(O_ARGSEQ, buildtree(O_ARGSEQ, tr("_x"), tr("_i")), tr("_c"));
  EXPECT_EQ(O_COMMA, seq->t_left->t_op);
  EXPECT_EQ(gTypes.tChar, seq->t_type);
  freeTree(seq);
  Node *s = tr("#T _x");
  EXPECT_EQ(typeFindBasic(2, 2), s->t_type);
  freeTree(s);
}

TEST_F(TreeBuild, ConstantsReducedToTheirType) {
  /* The same constant made under a 3.2 text and under a 4.0 text. */
  oldAndNewTexts();
  Node *sc = tr("_sc");
  alert_setWarnLevel(-1);
  struct {
    const char *file;
    int64_t value, want;
    bool overflow;
  } cases[] = {{"old.c", 300, 44, true}, {"new.c", 300, 44, false}, {"old.c", -128, -128, false},
               {"old.c", 255, -1, true}, {"old.c", -129, 127, true}};
  for (auto &c : cases) {
    setSourceFile(c.file);
    gLines.clear();
    Node *k = makeConversion(newLabelConst(c.value), sc);
    EXPECT_EQ(O_CONST, k->t_op);
    EXPECT_EQ(c.want, k->t_val) << c.value << " in " << c.file;
    EXPECT_EQ(gTypes.tChar, k->t_type);
    EXPECT_EQ(c.overflow, said(751)) << c.value << " in " << c.file << ": " << gLines;
    freeTree(k);
  }
  /* Folded constants and runtime functions are exempt; below -W-1 nothing shows. */
  setSourceFile("old.c");
  gLines.clear();
  Node *k = newLabelConst(300);
  k->t_flag |= 0x40;
  freeTree(makeConversion(k, sc));
  EXPECT_FALSE(said(751));
  alert_setWarnLevel(0);
  freeTree(makeConversion(newLabelConst(300), sc));
  EXPECT_FALSE(said(751));

  /* A 1-bit field and a boolean keep the remainder modulo 2. */
  Symbol *m = symNewFake();
  m->s_bitwidth = 1;
  Node *bf = newNode();
  bf->t_op = O_BITFIELD;
  bf->t_member = m;
  bf->t_type = gTypes.tInt;
  struct {
    int64_t value, want;
  } bits[] = {{-1, -1}, {3, 1}, {2, 0}};
  for (auto &c : bits) {
    Node *b = newLabelConst(c.value);
    EXPECT_EQ(gTypes.tInt, constFitToType(bf, b, 0));
    EXPECT_EQ(c.want, b->t_val) << c.value;
    freeNode(b);
  }
  freeNode(bf);
  /* The pointer-difference type wraps without a message; a float is masked. */
  Node *like = newTypeNode(gTypes.tX);
  Node *x = makeConversion(newLabelConst(0x18000), like);
  EXPECT_EQ(-0x8000, x->t_val);
  freeNode(like);
  freeNode(x);
  like = newTypeNode(gTypes.tF);
  x = makeConversion(newLabelConst(5), like);
  EXPECT_EQ(O_CONV, x->t_op);
  freeTree(x);
  freeNode(like);
  /* A conversion between types of one class and size is dropped. */
  Node *i = tr("_i");
  x = makeConversion(tr("-> _x `s"), i);
  EXPECT_STREQ("_x", dump_tree(x));
  freeTree(x);
  freeTree(i);
  freeTree(sc);
}

TEST_F(TreeBuild, CallsThroughPointersAndPrototypes) {
  Type *ftn = typeDerive(gTypes.tInt, T_FTN);
  Symbol *f = global("_f", ftn);
  Node *call = buildtree(O_CALL, tr("_f"), tr(".."));
  EXPECT_EQ(f, call->t_funptr);
  EXPECT_EQ(gTypes.tInt, call->t_type);
  EXPECT_TRUE(f->s_track & 0x20000000);
  EXPECT_FALSE(said(1518));
  freeTree(call);

  /* Without prototype: 1518 and the mark on the call. */
  Type *noproto = typeDerive(gTypes.tInt, T_FTN);
  noproto->t_attr |= TA_NOPROTO;
  global("_g", noproto);
  call = buildtree(O_CALL, tr("_g"), tr(".."));
  EXPECT_NE(std::string::npos, gLines.find("direct function call made with an incomplete prototype (g)")) << gLines;
  EXPECT_TRUE(call->t_flag & 0x800000);
  freeTree(call);
  gLines.clear();
  global("_gp", typeDerive(noproto, T_PTR));
  call = buildtree(O_CALL, tr("*U _gp"), tr(".."));
  EXPECT_NE(std::string::npos, gLines.find("indirect function call made with an incomplete prototype (gp)")) << gLines;
  freeTree(call);

  /* A call through the null function-pointer constant: kept before
  ** completion, then 1471 and a constant 0 of the return type. */
  Type *fp = typeDerive(ftn, T_PTR);
  for (int complete = 0; complete < 2; complete++) {
    gSym.pointGraphCompleted = complete;
    gLines.clear();
    gCg.indirCalls = 0;
    Node *k = newLabelConst(0);
    k->t_type = fp;
    Node *star = buildtree(O_STAR, k, nullptr);
    call = buildtree(O_CALL, star, tr(".."));
    EXPECT_EQ(complete != 0, said(1471)) << gLines;
    EXPECT_TRUE(gCg.indirCalls);
    if (complete) {
      EXPECT_EQ(O_CONST, call->t_op);
      EXPECT_EQ(0, call->t_val);
      EXPECT_EQ(gTypes.tInt, call->t_type);
    } else {
      EXPECT_EQ(O_CALL, call->t_op);
      EXPECT_EQ(O_ID, call->t_left->t_op);
    }
    freeTree(call);
  }
}

TEST_F(TreeBuild, PointsToOfOperators) {
  Symbol *a = global("_a", typeArrayOf(gTypes.tInt, 4));
  Symbol *b = global("_b", typeArrayOf(gTypes.tInt, 4));
  Symbol *p = global("_p", typeDerive(gTypes.tInt, T_PTR));
  Symbol *q = global("_q", typeDerive(gTypes.tInt, T_PTR));
  /* &a is a pointer to the element at level 0; p = &a records one arc. */
  Node *t = tr("= _p &U _a");
  EXPECT_TRUE(typeIs(t->t_right->t_type, T_PTR));
  EXPECT_EQ(gTypes.tInt, typeSub(t->t_right->t_type));
  EXPECT_EQ(symPointNode(a), t->t_right->t_point);
  EXPECT_EQ(0u, t->t_right->t_plevel);
  EXPECT_FALSE(pointArcDeref(symPointNode(p), 1, symPointNode(a), 0));  /* already there */
  freeTree(t);
  t = tr("+ 2 _p");  /* the pointer operand's node */
  EXPECT_EQ(symPointNode(p), t->t_point);
  freeTree(t);
  t = tr("*U _p");
  EXPECT_EQ(2u, t->t_plevel);
  EXPECT_EQ(gTypes.tInt, t->t_type);
  freeTree(t);
  /* Two pointers into different arrays: 1350 only once the graph is complete. */
  for (int complete = 0; complete < 2; complete++) {
    gSym.pointGraphCompleted = complete;
    if (complete) {
      ptrset_add(symPointNode(p)->p_targets, symPointNode(a));
      ptrset_add(symPointNode(q)->p_targets, symPointNode(b));
    }
    gLines.clear();
    t = tr("- -> _p `x -> _q `x");
    EXPECT_EQ(complete != 0, said(1350)) << gLines;
    freeTree(t);
  }
  /* Into the same array: no message. */
  ptrset_add(symPointNode(q)->p_targets, symPointNode(a));
  ptrset_remove(symPointNode(q)->p_targets, symPointNode(b));
  gLines.clear();
  t = tr("- -> _p `x -> _q `x");
  EXPECT_FALSE(said(1350));
  freeTree(t);
  gSym.pointGraphCompleted = 0;
  /* A member of a const structure: the member's type made const, the
  ** member's own node, the structure type kept with the object's node. */
  IcodeReader rd;
  lex_initText(&rd, "[s S1 `i 1 `c 1 ]\n[n S1 pair a c ]\n[v _s `CS1 ~T0 @X0 1 e ]\n");
  readIntermediateFile(&rd);
  Symbol *st = symFind("_s");
  ASSERT_NE(nullptr, st);
  t = tr(". _s 1");
  EXPECT_EQ(gTypes.tChar, typeUnqual(t->t_type));
  EXPECT_TRUE(typeQuals(t->t_type) & target.qualConst);
  ASSERT_NE(nullptr, t->t_point);
  EXPECT_STREQ("_s.c", t->t_point->p_sym->s_basename);
  EXPECT_EQ(1u, vec_size(symPointNode(st)->p_list));
  freeTree(t);
  freeTree(tr(". _s 0"));
  EXPECT_EQ(1u, vec_size(symPointNode(st)->p_list));  /* once per type */

  /* A constant address designates the target's pseudo-object. */
  t = tr("-> 4660 `*i");
  ASSERT_NE(nullptr, t->t_point);
  ASSERT_NE(nullptr, t->t_point->p_sym);
  EXPECT_STREQ("RAM", t->t_point->p_sym->s_basename);
  EXPECT_EQ(t->t_point, t->t_left->t_point);
  freeTree(t);
  /* An uninitialised pointer dereferenced. */
  Node *id = tr("_p");
  id->t_point = nullptr;
  gLines.clear();
  freeTree(buildtree(O_STAR, id, nullptr));
  EXPECT_NE(std::string::npos, gLines.find("dereferencing uninitialized pointer \"p\"")) << gLines;
}

TEST_F(TreeBuild, PointerConversionsBetweenStructures) {
  /* S1 is a prefix of S3 but not of S2 (its member is wider). */
  IcodeReader rd;
  lex_initText(&rd, "[s S1 `i 1 ]\n[n S1 one a ]\n[s S2 `l 1 ]\n[n S2 two a ]\n"
                    "[s S3 `i 1 `c 1 ]\n[n S3 three a b ]\n"
                    "[v _p1 `*S1 ~T0 @X0 1 e ]\n[v _pi `*i ~T0 @X0 1 e ]\n");
  readIntermediateFile(&rd);
  struct {
    int check, complete;
    const char *text;
    bool warned;
  } cases[] = {
      {1, 0, "-> _p1 `*S2", true},
      {0, 0, "-> _p1 `*S2", false},  /* the check is off until the pass turns it on */
      {1, 1, "-> _p1 `*S2", false},  /* not after completion */
      {1, 0, "-> _p1 `*S3", false},  /* S3 begins with an S1 */
      {1, 0, "-> _p1 `*l", false},   /* not between structures */
      {1, 0, "-> _pi `*S2", false},
  };
  for (auto &c : cases) {
    gTypes.unsafeConvCheck = c.check;
    gSym.pointGraphCompleted = c.complete;
    gLines.clear();
    Node *t = tr(c.text);
    EXPECT_EQ(O_CONV, t->t_op) << c.text;
    EXPECT_EQ(c.warned, said(1264)) << c.text << " check " << c.check << " complete " << c.complete << ": " << gLines;
    freeTree(t);
  }
  gTypes.unsafeConvCheck = 0;
}

TEST_F(TreeBuild, ObjectsOfKnownValue) {
  /* A const object with an initialiser reads as a copy of its value. */
  Symbol *k = global("_k", typeNewQual(gTypes.tInt, target.qualConst));
  k->s_inittree = newLabelConst(12);
  gCg.globopt = 1;
  Node *t = tr("+ _k _x");
  EXPECT_STREQ("+ 12:l _x", dump_tree(t));
  EXPECT_TRUE(k->s_flags & 0x200000);
  freeTree(t);
  /* Not without optimisation, not for the object written, not in a
  ** minimal-generation build. */
  struct {
    uint8_t globopt;
    uint32_t minkvg;
    const char *text, *want;
  } cases[] = {{0, 0, "+ _k _x", "+ _k _x"}, {1, 0, "= _k _x", "= _k _x"}, {1, 2, "+ _k _x", "+ _k _x"}};
  for (auto &c : cases) {
    gCg.globopt = c.globopt;
    gCg.minkvg = c.minkvg;
    t = tr(c.text);
    EXPECT_STREQ(c.want, dump_tree(t)) << c.text;
    freeTree(t);
  }
  gCg.minkvg = 0;
  gCg.globopt = 1;
  /* After the second phase a cleared object never written reads as 0. */
  static Vector *cleared;
  Symbol *z = global("_z", gTypes.tInt);
  z->s_datalist = &cleared;
  gTrees.clearedList = &cleared;
  t = tr("+ _z _x");
  EXPECT_STREQ("+ _z _x", dump_tree(t));
  freeTree(t);
  gTrees.phase2Done = 1;
  t = tr("+ _z _x");
  EXPECT_EQ(O_CONST, t->t_left->t_op);
  EXPECT_TRUE(t->t_left->t_flag & 0x1000000);
  EXPECT_TRUE(z->s_flags & 0x400000000ull);
  freeTree(t);
}

TEST_F(TreeBuild, LeavesAndTheirMessages) {
  /* A member of a TYPE node is the enumerator's value. */
  Type *en = typeNew(T_ENUM);
  en->t_size = 1;
  en->t_arith = 1;
  en->t_members = vec_new();
  Symbol *e0 = symNewFake(), *e1 = symNewFake();
  e0->s_addr = 3;
  e1->s_addr = 0xFFFE;  /* -2 in its low 16 bits */
  vec_add(en->t_members, e0);
  vec_add(en->t_members, e1);
  Node *v = buildtree(O_MEMBER, newTypeNode(en), newLabelConst(1));
  EXPECT_EQ(O_CONST, v->t_op);
  EXPECT_EQ(-2, v->t_val);
  EXPECT_EQ(en, v->t_type);
  freeTree(v);

  /* A local used before it is given a value, once, while checking is on. */
  Symbol *fn = global("_main", typeDerive(gTypes.tInt, T_FTN));
  gLex.curFunc = fn;
  Symbol *loc = symNewFake();
  loc->s_flags &= ~(uint64_t)SF_FAKE;
  loc->s_basename = stringcache_add("main@n");
  loc->s_storage = AUTOVAR;
  loc->s_type = gTypes.tInt;
  freeNode(idNode(loc));
  EXPECT_FALSE(said(1257));
  gTrees.refCheck = 1;
  freeNode(idNode(loc));
  freeNode(idNode(loc));
  size_t at = gLines.find("(1257)");
  ASSERT_NE(std::string::npos, at) << gLines;
  EXPECT_EQ(std::string::npos, gLines.find("(1257)", at + 1));
  gTrees.refCheck = 0;
  gLex.curFunc = nullptr;

  /* Globals read in interrupt code become externally visible. */
  Symbol *g = global("_g", gTypes.tInt);
  freeNode(idNode(g));
  EXPECT_FALSE(g->s_track & ST_VOLATILE);
  EXPECT_TRUE(g->s_flags & SF_REFERENCED);
  gTrees.curLevel = 2;
  freeNode(idNode(g));
  EXPECT_TRUE(g->s_track & ST_VOLATILE);
  gTrees.curLevel = 1;

  /* A REG node names the register and no symbol. */
  Node *r = regNode(g, 5);
  EXPECT_EQ(O_REG, r->t_op);
  EXPECT_EQ(nullptr, r->t_sym);
  EXPECT_EQ(5, r->t_val);
  freeNode(r);

  /* A deprecated object used in another file than its declaration's. */
  static AttrInst dep = {"__deprecated__", nullptr, nullptr};
  Symbol *old = global("_old", gTypes.tInt);
  old->s_filename = stringcache_add("lib.h");
  old->s_line = 7;
  old->s_attrs = hash_new(5, hash_string, hash_stringCompare);
  hash_insert(old->s_attrs, stringcache_add("__deprecated__"), &dep);
  setSourceFile("lib.h");
  gLines.clear();
  freeTree(tr("+ _old 1"));
  EXPECT_FALSE(said(1385));
  setSourceFile("main.c");
  freeTree(tr("+ _old 1"));
  EXPECT_NE(std::string::npos, gLines.find("variable \"_old\" is deprecated (declared at lib.h:7)")) << gLines;

  /* A bit switch selector is widened to a byte. */
  global("_bit", gTypes.tBit);
  Node *sw = tr("[\\ _bit 1");
  EXPECT_EQ(O_CONV, sw->t_left->t_op);
  EXPECT_EQ(1u, nodeSize(sw));
  freeTree(sw);
}

}  // namespace
