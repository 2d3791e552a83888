// The planner's request for hand-made block graphs, the reading of its
// answer (probe block, path, what is ignored) and the probe-bit keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cgtest.h"
#include "coverage.h"
#include "func.h"
#include "hash.h"
#include "sym.h"
#include "uxml2.h"
#include "vector.h"

namespace {

/* A function _name whose blocks are numbered as given; succs[i] lists the
** successors (by position) of block i. */
struct Fn {
  Symbol sym{};
  FuncRec rec{};
  std::vector<Block> blocks;
  Fn(const char *name, std::vector<uint32_t> nums, std::vector<std::vector<int>> succs) : blocks(nums.size()) {
    sym.s_basename = sym.s_lexname = name;
    sym.s_func = &rec;
    rec.f_funcsym = &sym;
    rec.f_blocks = vec_new();
    for (size_t i = 0; i < nums.size(); i++) {
      blocks[i].b_num = nums[i];
      blocks[i].b_succ = vec_new();
      blocks[i].b_stmts = vec_new();
      blocks[i].b_func = &rec;
      vec_add(rec.f_blocks, &blocks[i]);
    }
    for (size_t i = 0; i < succs.size(); i++)
      for (int s : succs[i]) vec_add(blocks[i].b_succ, &blocks[s]);
  }
};

/* "fn NAME: bb[TYPE] IDX>SUCCS ..." for each fn of a request. */
std::string shape(UxmlElement *root) {
  std::string out;
  Vector *fns = uxml_children(root);
  for (uint32_t i = 0; i < vec_size(fns); i++) {
    UxmlElement *fe = (UxmlElement *)vec_elementAt(fns, i);
    out += std::string(i ? "; " : "") + uxml_name(fe) + " " + uxml_attrValue(uxml_findAttribute(fe, "name")) + ":";
    Vector *bbs = uxml_children(fe);
    for (uint32_t k = 0; k < vec_size(bbs); k++) {
      UxmlElement *bb = (UxmlElement *)vec_elementAt(bbs, k);
      UxmlAttribute *t = uxml_findAttribute(bb, "type");
      out += std::string(" ") + uxml_name(bb) + (t ? std::string("[") + uxml_attrValue(t) + "]" : "");
      Vector *parts = uxml_children(bb);
      for (uint32_t p = 0; p < vec_size(parts); p++) {
        UxmlElement *e = (UxmlElement *)vec_elementAt(parts, p);
        out += std::string(strcmp(uxml_name(e), "idx") == 0 ? " " : ">") + uxml_text(e);
      }
    }
  }
  return out;
}

UxmlElement *parse(const char *text) {
  FILE *fp = fmemopen((void *)text, strlen(text), "r");
  UxmlElement *root = uxml_readFile(fp);
  fclose(fp);
  return root;
}

TEST(Coverage, RequestDescribesBlocksEntryExitAndSuccessors) {
  Fn single("_main", {0}, {});
  Fn three("_f", {0, 2, 1}, {{1, 2}, {2}, {}});
  Fn skipped("_lib", {0}, {});
  skipped.sym.s_flags |= SF_RUNTIME;
  Vector *fns = vec_new();
  for (Fn *f : {&single, &three, &skipped}) vec_add(fns, &f->sym);
  HashTable *names = hash_new(127, hash_string, hash_stringCompare);
  UxmlElement *req = cov_request(fns, names);
  EXPECT_STREQ(uxml_name(req), "zelcov");
  EXPECT_EQ(shape(req), "fn _main: bb[entry] 0 bb[exit] 0; fn _f: bb[entry] 0>2 1 bb 2>1 bb[exit] 1");
  EXPECT_EQ(hash_count(names), 2u);
  Vector *byNum = (Vector *)hash_lookup(names, "_f");
  ASSERT_NE(byNum, nullptr);
  EXPECT_EQ(vec_elementAt(byNum, 1), &three.blocks[2]);
  EXPECT_EQ(vec_elementAt(byNum, 2), &three.blocks[1]);
  uxml_freeTree(req);
}

TEST(Coverage, AnswerAttachesFirstPathPerProbeBlock) {
  Fn f("_f", {0, 3, 5}, {{1}, {2}, {}});
  Fn g("_g", {0}, {});
  Vector *fns = vec_new();
  vec_add(fns, &f.sym);
  vec_add(fns, &g.sym);
  HashTable *names = hash_new(127, hash_string, hash_stringCompare);
  uxml_freeTree(cov_request(fns, names));
  // 5 3 0 probes block 5 over [3, 0]; 9 names no block and is skipped; a
  // second path for block 5, an unknown function and a text-less element
  // are ignored.
  UxmlElement *ans = parse(
      "<?xml version=\"1.0\"?>\n<zelcov><fn name=\"_f\"><path>5 9\t3 0</path><path>5 0</path><other></other></fn>"
      "<fn name=\"_h\"><path>0</path></fn><fx name=\"_g\"><path>0</path></fx></zelcov>");
  ASSERT_NE(ans, nullptr);
  EXPECT_EQ(cov_readAnswer(ans, names), 1u);
  Block &b5 = f.blocks[2];
  EXPECT_EQ(b5.b_probestate, 1u);
  ASSERT_EQ(vec_size(b5.b_probepath), 2u);
  EXPECT_EQ(vec_elementAt(b5.b_probepath, 0), &f.blocks[1]);
  EXPECT_EQ(vec_elementAt(b5.b_probepath, 1), &f.blocks[0]);
  EXPECT_EQ(f.blocks[0].b_probestate, 0u);
  EXPECT_EQ(g.blocks[0].b_probestate, 0u);
  uxml_freeTree(ans);
}

TEST(Coverage, ProbeBitKeysDoNotCollide) {
  EXPECT_STRNE(cov_bitKey("_f1", 23), cov_bitKey("_f12", 3));
  EXPECT_STREQ(cov_bitKey("_f1", 23), cov_bitKey("_f1", 23));
}

}  // namespace

namespace {

// Instrumenting: labels for every block in order, one bit per probed block
// named after the run's bit counter and the block number, the entry's
// blocks (the probed block, then its path without repeats) and the probe
// statement first in the block.
class CoverageInstrument : public cgtest::DeclTest {
 protected:
  void SetUp() override {
    freshDecls();
    cov_reset();
  }
  void TearDown() override { cov_reset(); }
};

TEST_F(CoverageInstrument, LabelsBitsAndEntries) {
  Fn f("_f", {0, 3, 5}, {{1}, {2}, {}});
  Fn g("_g", {0, 5}, {{1}, {}});
  Vector *fns = vec_new();
  vec_add(fns, &f.sym);
  vec_add(fns, &g.sym);
  f.blocks[2].b_probestate = 1;
  f.blocks[2].b_probepath = vec_new();
  for (Block *b : {&f.blocks[1], &f.blocks[2], &f.blocks[0]}) vec_add(f.blocks[2].b_probepath, b);
  g.blocks[1].b_probestate = 1;
  Vector *entries = cov_instrument(fns);
  EXPECT_STREQ(f.blocks[0].b_startlabel, "__ccov1_start_blk0");
  EXPECT_STREQ(f.blocks[2].b_endlabel, "__ccov3_end_blk5");
  EXPECT_STREQ(g.blocks[1].b_startlabel, "__ccov5_start_blk5");
  ASSERT_EQ(vec_size(entries), 2u);
  CovEntry *ef = (CovEntry *)vec_elementAt(entries, 0), *eg = (CovEntry *)vec_elementAt(entries, 1);
  // Block 5 of _f and of _g: two bits.
  EXPECT_STREQ(symName(ef->ce_bit), "__ccovbit1_5");
  EXPECT_STREQ(symName(eg->ce_bit), "__ccovbit2_5");
  ASSERT_EQ(vec_size(ef->ce_blocks), 3u);
  EXPECT_EQ(vec_elementAt(ef->ce_blocks, 0), &f.blocks[2]);
  EXPECT_EQ(vec_elementAt(ef->ce_blocks, 1), &f.blocks[1]);
  EXPECT_EQ(vec_elementAt(ef->ce_blocks, 2), &f.blocks[0]);
  EXPECT_EQ(f.blocks[2].b_probestate, 2u);
  EXPECT_EQ(f.blocks[1].b_probestate, 0u);
  ASSERT_EQ(vec_size(f.blocks[2].b_stmts), 1u);
  EXPECT_EQ(vec_size(f.blocks[1].b_stmts), 0u);
  EXPECT_TRUE(ef->ce_bit->s_track & ST_VOLATILE);
}

}  // namespace
