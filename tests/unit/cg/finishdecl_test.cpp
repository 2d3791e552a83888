// Declaration completion: the reentrant model's marking, the bit parameter
// message, the interrupt specifier and the target's completion (const to
// CODE, absolute tracking).
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "alert.h"
#include "decl.h"
#include "func.h"
#include "hash.h"
#include "intspec.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

namespace {

using cgtest::gLines;

// Fixture for tests that build symbols by hand, run symFinishDecl on them and read back the fields
// it changed. Messages are checked through gLines, so a test clears that string between two checks
// that must not see each other's text.
class FinishDecl : public cgtest::DeclTest {
 protected:
  void SetUp() override { freshDecls(); }
  void TearDown() override { alert_setOutputHook(nullptr); }
  // Sets just the name, type and storage. Flags, attributes and the specifier are set by the test
  // before it calls symFinishDecl.
  Symbol *sym(const char *name, Type *t, uint32_t storage) {
    Symbol *s = symNewFake();
    s->s_basename = stringcache_add(name);
    s->s_type = t;
    s->s_storage = storage;
    return s;
  }
};

TEST_F(FinishDecl, ReentrantModelMarksFunctionsAndLocals) {
  Type *ftn = typeDerive(gTypes.tInt, T_FTN);
  // The test uses just the address, as a non-null s_intspec. It is static so that the pointer
  // stays valid after the test ends.
  static int dummySpec;
  struct Row {
    const char *name;
    Type *type;
    uint32_t storage;
    bool isr;
    bool marked;          /* with --stack=reentrant */
    bool markedCompiled;  /* with --stack=compiled */
  } rows[] = {
      {"_f", ftn, GLOBVAR, false, true, false},
      {"_isr", ftn, GLOBVAR, true, false, false},
      {"_nr", typeNewQual(ftn, 0x400), GLOBVAR, false, false, false},
      {"_re", typeNewQual(ftn, Q_REENTRANT), GLOBVAR, false, true, true},
      {"f@a", gTypes.tInt, AUTOVAR, false, true, false},
      {"f@p", gTypes.tInt, PARVAR, false, true, false},
      {"_g", gTypes.tInt, GLOBVAR, false, false, false},
      {"f@s", gTypes.tInt, STATVAR, false, false, false},
  };
  // A new symbol is made for each row under each model, so a mark set in the first pass cannot
  // show up in the second.
  for (const char *model : {"--stack=reentrant", "--stack=compiled"}) {
    cg_option(model);
    bool reent = std::string(model) == "--stack=reentrant";
    for (const Row &r : rows) {
      Symbol *s = sym(r.name, r.type, r.storage);
      if (r.isr) s->s_intspec = &dummySpec;
      symFinishDecl(s);
      // The mark is bit 0x4000 of s_track. For example "f@a" expects it with the reentrant model
      // and not with the compiled one, while "_re" expects it with both because its type carries
      // the qualifier.
      EXPECT_EQ((s->s_track & 0x4000) != 0, reent ? r.marked : r.markedCompiled) << model << " " << r.name;
    }
  }
  /* 0x40000 exempts a symbol from the marking. */
  cg_option("--stack=reentrant");
  // Same type and storage as the marked row "f@a", so the missing mark comes from the flag.
  Symbol *x = sym("f@x", gTypes.tInt, AUTOVAR);
  x->s_flags |= 0x40000;
  symFinishDecl(x);
  EXPECT_EQ(x->s_track & 0x4000, 0u);
}

TEST_F(FinishDecl, BitParameterAndTargetCompletion) {
  Symbol *bp = sym("f@b", gTypes.tBit, PARVAR);
  symFinishDecl(bp);
  symFinishDecl(bp);  /* the same place: once */
  EXPECT_NE(gLines.find("(698)"), std::string::npos) << gLines;
  // Equal first and last positions mean one occurrence. They would also be equal with no
  // occurrence at all, which is why the line before checks that the message is there.
  EXPECT_EQ(gLines.find("(698)"), gLines.rfind("(698)")) << gLines;
  gLines.clear();
  Symbol *block = sym("f@blk", gTypes.tBit, PARVAR);
  // Type and storage match bp, so flag 0x8000 alone must suppress the message.
  block->s_flags |= 0x8000;
  symFinishDecl(block);
  EXPECT_EQ(gLines.find("(698)"), std::string::npos) << gLines;

  Symbol *k = sym("_k", typeNewQual(gTypes.tUchar, target.qualConst), GLOBVAR);
  Symbol *a = sym("_a", gTypes.tUchar, AUTOVAR);
  // Gives the local the same const type as k, leaving storage as the difference: the const global
  // goes to code space, the const local gets no space.
  a->s_type = typeNewQual(gTypes.tUchar, target.qualConst);
  Symbol *abs = sym("_io", gTypes.tUchar, GLOBVAR);
  abs->s_flags |= ABSADDR;
  for (Symbol *s : {k, a, abs}) symFinishDecl(s);
  EXPECT_EQ(k->s_space, gSpace.code);
  EXPECT_EQ(a->s_space, nullptr);
  EXPECT_EQ(abs->s_track & 0x10, 0x10u);
  EXPECT_EQ(k->s_track & 0x10, 0u);
}

/* "__interrupt" with these argument tokens (none: no argument list). */
static void interruptAttr(Symbol *s, std::initializer_list<const char *> tokens) {
  // Without tokens ai_values stays an empty vector, which is how an attribute with no argument
  // list looks to symFinishDecl.
  AttrInst *ai = new AttrInst{stringcache_add("__interrupt"), vec_new(), nullptr};
  if (tokens.size() > 0) {
    AttrParam *p = new AttrParam{ATTR_KEYWORD, 1, nullptr};
    // tail points at the link to be filled next, so the tokens keep their order and the first one
    // needs no special case.
    AttrVal **tail = &p->ap_values;
    for (const char *t : tokens) {
      *tail = new AttrVal{0, stringcache_add(t), nullptr, nullptr};
      tail = &(*tail)->av_next;
    }
    vec_add(ai->ai_values, p);
  }
  // Each call installs a new table in place of the old one, so a second call on the same symbol
  // acts as a redeclaration with other arguments.
  s->s_attrs = hash_new(5, hash_string, hash_stringCompare);
  hash_insert(s->s_attrs, ai->ai_name, ai);
}

TEST_F(FinishDecl, InterruptSpecifier) {
  Type *ftn = typeDerive(gTypes.tVoid, T_FTN);
  Symbol *isr = sym("_isr", ftn, GLOBVAR);
  interruptAttr(isr, {"low_priority"});
  symFinishDecl(isr);
  IntSpec *spec = (IntSpec *)isr->s_intspec;
  // Must stop the test on failure, since the next lines read through spec.
  ASSERT_NE(spec, nullptr);
  EXPECT_TRUE(spec->isp_lowPriority);
  EXPECT_FALSE(spec->isp_highPriority);
  /* Completed again (after a parameter, or by a redeclaration that agrees):
  ** the new specifier is merged into the one kept. */
  symFinishDecl(isr);
  interruptAttr(isr, {"__low_priority"});
  symFinishDecl(isr);
  // Compares the pointers: completing three times must keep the first record, and the spelling
  // with underscores must agree with the plain one.
  EXPECT_EQ(isr->s_intspec, spec);
  EXPECT_TRUE(spec->isp_lowPriority);
  EXPECT_FALSE(spec->isp_highPriority);
  Symbol *bare = sym("_bare", ftn, GLOBVAR);
  interruptAttr(bare, {});
  symFinishDecl(bare);
  ASSERT_NE(bare->s_intspec, nullptr);
  // An interrupt function without arguments still gets a specifier record, but an empty one; a
  // null pointer would mean no interrupt function.
  EXPECT_TRUE(isp_isEmpty((IntSpec *)bare->s_intspec));
  EXPECT_EQ(gLines, "");
  /* A token that is no part of a specifier ends the run. */
  Symbol *bad = sym("_bad", ftn, GLOBVAR);
  interruptAttr(bad, {"high_priority", "low"});
  // The error ends the process, so the statement runs in a child. The hook is removed there so
  // that the message reaches stderr, where the pattern is matched. If symFinishDecl returned,
  // exit(0) would give the wrong status and fail the test.
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        symFinishDecl(bad);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "\\(1318\\) invalid argument to attribute/specifier \"__interrupt\"");
}

}  // namespace
