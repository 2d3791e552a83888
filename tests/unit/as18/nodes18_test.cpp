// The NYX18 nodes: the marker flags a node takes from its line's comment,
// the pool's blocks and a second free, and label pruning with its count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as18test.h"
#include "pa18.h"
#include "code.h"

TEST(As18Nodes, MarkersOfTheLine) {
  struct Case {
    const char *line;
    uint32_t flags;   // of the mask 0x62
  } cases[] = {
      {"movwf 0x21,c", 0},
      {"movwf 0x21,c ;volatile", 0x02},
      {"movwf 0x21,c ;volsfr", 0x42},
      {"movwf 0x21,c ; x ;volsfr;volatile", 0x42},
      {"movwf 0x21,c ;# from C", 0x20},
  };
  for (const Case &c : cases) {
    std::vector<OpNode *> n = as18test::parse(std::string("psect text,class=CODE\n") + c.line + "\n");
    ASSERT_EQ(n.size(), 1u) << c.line;
    EXPECT_EQ(n[0]->op_flags & 0x62u, c.flags) << c.line;
    // No listing is made: the line is not listed.
    EXPECT_EQ(n[0]->op_flags & OP_NOLIST, (uint32_t)OP_NOLIST) << c.line;
    // A ";volsfr" or ";#" node is one abstraction never takes.
    gCode18.optimize = 1;
    EXPECT_EQ(pa18_mayAbstract(n[0]), (c.flags & PA18_UNCHANGEABLE) == 0) << c.line;
    gCode18.optimize = 0;
  }
}

TEST(As18Nodes, PoolBlocksAndASecondFree) {
  as18test::start(as18test::Options{});
  OpNode *first = op_alloc();
  // One node of a block of 64 is handed out, 63 wait.
  EXPECT_EQ(gList.freeCount, 63u);
  EXPECT_NE(first->op_serial, 0u);
  op_free(first);
  EXPECT_EQ(first->op_serial, 0u);
  EXPECT_EQ(gList.freeCount, 64u);
  op_free(first);
  EXPECT_EQ(gList.freeCount, 64u);
  // Handed out once only.
  OpNode *a = op_alloc(), *b = op_alloc();
  EXPECT_EQ(a, first);
  EXPECT_NE(b, first);
}

TEST(As18Nodes, PruningKeepsEndAndCoverageLabelsAndCountsThem) {
  std::vector<OpNode *> n = as18test::parse(
      "psect text,class=CODE\nlx: movwf 0x21,c\n__ccov_blk1: movwf 0x22,c\n__end_of_f: movwf 0x23,c\n"
      "ly: goto ly\n");
  AsmSymbol *text = sym_lookup("text", SYM_PSECT);
  psect_buildUsers(text);
  // lx is deleted, the other two unused ones stay, ly is used.
  EXPECT_EQ(psect_deleteUnusedLabels(text), 3u);
  std::vector<std::string> labels;
  for (OpNode *x : as18test::nodesOf(text))
    if (x->op_type == OPT_LABEL) labels.push_back(x->op_label->s_name);
  EXPECT_EQ(labels, (std::vector<std::string>{"__ccov_blk1", "__end_of_f", "ly"}));
}
