// Frame blocks and their names, parameter layout of a compiled frame, call
// targets through pointers (aliases, the absolute function at 0), register
// loads and the reuse of temporaries.
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "frame.h"
#include "main.h"
#include "outfile.h"
#include "ptrset.h"
#include "stringcache.h"
#include "sym.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

// Fixture that resets the modules for each test and offers small builders for functions,
// parameters and tree nodes, so the frame code can be called without reading any input.
class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    // The type module reads the 64-bit setting through this pointer, so it is set before
    // types_init runs.
    gTypes.longlong = &gCg.longlong;
    types_init();
  }
  // All three names are the same string, and SF_FAKE is cleared so that the symbol passes for an
  // ordinary function.
  Symbol *fn(const char *name, Type *t, uint32_t storage = GLOBVAR) {
    Symbol *s = symNewFake();
    s->s_basename = s->s_lexname = s->s_callname = stringcache_add(name);
    s->s_type = t;
    s->s_storage = storage;
    s->s_flags &= ~SF_FAKE;
    return s;
  }
  // Appends to the function's list, making the list on the first call. The order of the calls is
  // therefore the order in which symLayoutParams sees the parameters.
  Symbol *param(Symbol *f, const char *name, Type *t) {
    Symbol *p = symNewFake();
    p->s_basename = stringcache_add(name);
    p->s_type = t;
    p->s_storage = PARVAR;
    p->s_owner = f;
    if (f->s_paramlist == nullptr) f->s_paramlist = vec_new();
    vec_add(f->s_paramlist, p);
    return p;
  }
  // Sets no children; a caller that needs an operand, as for O_STAR below, attaches it itself.
  static Node *leaf(uint32_t op, Symbol *s, Type *t) {
    Node *n = newNode();
    n->t_op = op;
    n->t_sym = s;
    n->t_type = t;
    return n;
  }
};

TEST_F(Frames, BlockNamesAndTheClashRule) {
  Type *ft = typeDerive(gTypes.tInt, T_FTN);
  Symbol *f = fn("_f", ft);
  symMakeFrameSyms(f);
  EXPECT_STREQ(f->s_parblock->s_basename, "?_f");
  EXPECT_STREQ(f->s_autoblock->s_basename, "??_f");
  EXPECT_EQ(f->s_parblock->s_type, gTypes.tInt);  /* the result's type */
  EXPECT_TRUE(f->s_parblock->s_flags & SF_FRAMEBLOCK);
  /* A static function of another file whose "?" name is taken. */
  Symbol *g = fn("_g", ft, STATVAR);
  // Takes the plain block name before the blocks are made, which forces symMakeFrameSyms to pick a
  // longer one.
  clashNameRegister(g, "?_g");
  symMakeFrameSyms(g);
  std::string name = g->s_parblock->s_basename;
  EXPECT_EQ(name.substr(0, 3), "?_g");
  EXPECT_NE(name, "?_g");
  // The longer name is exactly "?" followed by the block's own clash name, so it can be computed
  // again from the symbol.
  EXPECT_STREQ(name.c_str(), stringcache_printf("?%s", symClashName(g->s_parblock)));
}

TEST_F(Frames, CompiledFrameLayout) {
  // A first char goes to a register and takes no frame space, so the int lands at 10 and the size
  // is 2. With the int first, both are in memory: int at 10, char at 10 + 2 = 12, size 3. offFirst
  // is not read when regFirst is set.
  struct {
    Type *first, *second;
    uint32_t regFirst;
    int16_t offFirst, offSecond;
    uint32_t bytes;
  } cases[] = {
      {gTypes.tChar, gTypes.tInt, 1, 0, 10, 2},
      {gTypes.tInt, gTypes.tChar, 0, 10, 12, 3},
  };
  for (auto &c : cases) {
    Symbol *f = fn("_h", typeDerive(gTypes.tVoid, T_FTN));
    Symbol *a = param(f, "h@a", c.first), *b = param(f, "h@b", c.second);
    // The block's offset is set before the layout, because the parameters' offsets are counted
    // from it.
    symParamBlock(f)->s_offset = 10;
    EXPECT_EQ(symLayoutParams(f), c.bytes);
    EXPECT_EQ(a->s_reg, c.regFirst);
    if (c.regFirst) {
      // A parameter passed in a register changes from PARVAR to AUTOVAR, since it no longer has a
      // place in the parameter block.
      EXPECT_EQ(a->s_storage, (uint32_t)AUTOVAR);
      EXPECT_EQ(a->s_track & 0x6, 0x6u);
      EXPECT_EQ(a->s_preg, 1u);
    } else {
      EXPECT_EQ(a->s_storage, (uint32_t)PARVAR);
      EXPECT_EQ(a->s_offset, c.offFirst);
      // Of the three low bits just 0x1 may be set here; the register case above has 0x2 and 0x4.
      EXPECT_EQ(a->s_track & 0x7, 0x1u);
    }
    EXPECT_EQ(b->s_offset, c.offSecond);
    EXPECT_EQ(b->s_reg, 0u);
  }
}

TEST_F(Frames, ReentrantFrameLayoutRunsDownFromTheFrameBase) {
  for (bool variadic : {false, true}) {
    Type *ft = typeDerive(gTypes.tInt, T_FTN);
    if (variadic) ft->t_attr |= TA_VARARG;
    Symbol *f = fn("_r", ft);
    f->s_track |= ST_REENTRANT;
    Symbol *a = param(f, "r@a", gTypes.tInt), *b = param(f, "r@b", gTypes.tLong);
    // A variadic function starts one byte lower. Without it the int sits at 0 - 2 = -2 and the
    // long at -2 - 4 = -6; with it they sit at -3 and -7. The returned size stays 2 + 4 = 6, so
    // the extra byte is not counted.
    int base = variadic ? -1 : 0;
    EXPECT_EQ(symLayoutParams(f), 6u);
    EXPECT_EQ(a->s_offset, base - 2);
    EXPECT_EQ(b->s_offset, base - 6);
    EXPECT_EQ(symParamBlock(f)->s_offset, base - 2);  /* below the int result */
  }
}

TEST_F(Frames, CallTargetsThroughPointers) {
  Type *ft = typeDerive(gTypes.tInt, T_FTN);
  Type *pft = typeDerive(ft, T_PTR);
  Symbol *g = fn("_g", ft), *k = fn("_k", ft), *fp = fn("_fp", pft);
  // Builds the callee of an indirect call, a dereference of the pointer's identifier. t_point ties
  // the identifier to the pointer's node, whose target set holds the candidates.
  auto call = [&](Symbol *ptr) {
    Node *id = leaf(O_ID, ptr, pft);
    id->t_point = symPointNode(ptr);
    Node *star = leaf(O_STAR, nullptr, ft);
    star->t_left = id;
    return star;
  };
  Node *direct = leaf(O_ID, g, ft);
  EXPECT_EQ(callTargetSymbol(direct), g);
  ptrset_add(symPointNode(fp)->p_targets, symPointNode(g));
  EXPECT_EQ(callTargetSymbol(call(fp)), g);
  ptrset_add(symPointNode(fp)->p_targets, symPointNode(k));
  // With the graph marked complete, a call through a pointer with two targets also records them as
  // aliases of each other, each set holding its own function too.
  gSym.pointGraphCompleted = 1;
  Symbol *t = callTargetSymbol(call(fp));
  // Either target is accepted, so nothing may depend on which one is returned.
  EXPECT_TRUE(t == g || t == k);
  ASSERT_NE(g->s_aliases, nullptr);
  EXPECT_TRUE(ptrset_contains(g->s_aliases, k));
  EXPECT_TRUE(ptrset_contains(k->s_aliases, g));
  EXPECT_TRUE(ptrset_contains(g->s_aliases, g));
  /* No known target once the graph is complete: the function at 0. */
  Symbol *none = fn("_none", pft);
  Symbol *abs = callTargetSymbol(call(none));
  EXPECT_STREQ(abs->s_basename, "Absolute function");
  EXPECT_EQ(abs->s_addr, 0u);
  // The stand-alone target at address 0 is made once and shared by later calls.
  EXPECT_EQ(callTargetSymbol(call(none)), abs);
}

TEST_F(Frames, RegisterLoadsAndTemporaries) {
  Symbol *f = fn("_f", typeDerive(gTypes.tVoid, T_FTN));
  Symbol *x = param(f, "f@x", gTypes.tChar);
  // Marks x as already held in register 1, so that the first load below has nothing to do and
  // yields an O_EMPTY node.
  symSetInReg(x, 1);
  x->s_reg = 1;
  /* With -S the comment is written only for a load that is made. */
  char *text = nullptr;
  size_t size = 0;
  OutFile out = {open_memstream(&text, &size), nullptr, nullptr};
  gCg.out = &out;
  gCg.regAnnotate = 1;
  Node *same = symLoadTree(x, 1);
  EXPECT_EQ(same->t_op, (uint32_t)O_EMPTY);
  // A memory stream updates text and size on a flush or close, so size cannot be read before this.
  fflush(out.fp);
  EXPECT_EQ(0u, size);
  // The cast widens the constant before it is inverted, so the mask also keeps the bits above the
  // low 32.
  x->s_track &= ~(uint64_t)ST_INREG;
  Node *load = symLoadTree(x, 1);
  EXPECT_EQ(load->t_op, (uint32_t)O_ASSIGN);
  // Closing completes the text. The buffer stays allocated and is freed below; gCg.out is cleared
  // because it points at a local.
  fclose(out.fp);
  gCg.out = nullptr;
  gCg.regAnnotate = 0;
  EXPECT_STREQ("; f@x loaded to r1\n", text);
  free(text);
  Node *n = leaf(O_ID, x, gTypes.tInt);
  Symbol *first[3], *second[3];
  for (Symbol *&t : first) t = newTempVar(f, n);
  // Setting the count back hands out the same temporaries in the same order, so second[2] equals
  // first[2] and the list ends with 3 entries, not 6.
  f->s_tempcount = 0;  /* the function is processed again */
  for (Symbol *&t : second) t = newTempVar(f, n);
  EXPECT_EQ(first[2], second[2]);
  EXPECT_NE(first[1], first[2]);
  EXPECT_EQ(first[2]->s_storage, (uint32_t)AUTOVAR);
  EXPECT_EQ(vec_size(f->s_autolist), 3u);
}

/* A call raises its callee's parameter size; a call whose result ":="
** stores counts double, and a doubled 0 changes nothing. */
TEST_F(Frames, ParameterSizesOfCalls) {
  // The new size is the larger of the old one and the call's, doubled if asked: 5 against 3 stays
  // 5, and 0 against 3 doubled becomes 6.
  struct { int32_t before; uint32_t size; int doubled; int32_t after; } rows[] = {
      {0, 3, 0, 3}, {5, 3, 0, 5}, {0, 3, 1, 6}, {4, 0, 1, 4}, {4, 0, 0, 4},
  };
  for (auto &r : rows) {
    Symbol *f = fn("_f", typeDerive(gTypes.tVoid, T_FTN));
    f->s_parsize = r.before;
    symSetParsize(f, r.size, r.doubled);
    EXPECT_EQ(r.after, f->s_parsize) << r.before << " " << r.size << " " << r.doubled;
  }
}

}  // namespace
