// Page splitting: the score of a cut, the pieces of a psect several pages
// long with their names and symbols, the joining LJMP, and the psects that
// stay whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "code.h"
#include "main.h"
#include "optim.h"
#include "vector.h"

namespace {

// Parses the source on the device and splits; the psect names in order.
std::vector<std::string> split(const std::string &source, const char *device = "NYX14ZQ01", int noSplit = 0) {
  astest::parseText(source + "\n", device);
  code_reset();
  gAsnyx.noSplit = noSplit;
  page_split();
  gAsnyx.noSplit = 0;
  std::vector<std::string> names;
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr && l->pl_psect->s_name[0] != 0) names.push_back(l->pl_psect->s_name);
  }
  return names;
}

// blocks runs of (n - 1) NOPs, each ended by the op given.
std::string body(int blocks, int n, const char *end = "retlw 0", const char *split = "1") {
  std::string s = std::string("psect text0,class=CODE,delta=2,split=") + split + "\n";
  for (int b = 0; b < blocks; b++) {
    for (int i = 0; i < n - 1; i++) s += "nop\n";
    s += std::string(end) + "\n";
  }
  return s;
}

AsmSymbol *psect(const std::string &name) { return sym_lookup(name.c_str(), SYM_PSECT); }

OpNode *lastOp(AsmSymbol *p) {
  OpNode *n = p->s_psect.p_node->pl_tail.op_prev;
  return n->op_type != 0 ? n : nullptr;
}

int64_t value(const char *name) {
  AsmSymbol *s = sym_find(name);
  return s != nullptr && s->s_value.v_rtype == AV_CONST ? s->s_value.v_offs : -1;
}

}  // namespace

TEST(AsSplit, Score) {
  struct {
    uint32_t total, c, top, budget, score;
  } cases[] = {
      {3, 1024, 9000, 4096, 12},  // near the start: scaled by B / c
      {2, 5000, 6000, 4096, 8},   // near the end: scaled by B / (T - c)
      {5, 5000, 10000, 4096, 5},  // in the middle: the total
      {0, 100, 9000, 4096, 0},
      // A cut leaving an empty piece (B / k is 0 under -pylon on 256-word
      // pages) scores worst instead of dividing by zero.
      {1, 0, 9000, 0, UINT32_MAX},
      {0, 0, 9000, 4096, UINT32_MAX},
      {1, 600, 600, 0, UINT32_MAX},
  };
  for (const auto &c : cases)
    EXPECT_EQ(split_score(c.total, c.c, c.top, c.budget), c.score) << c.total << " " << c.c << " " << c.top;
}

TEST(AsSplit, PiecesOfThreePages) {
  // 100 blocks of 60 words: 12000 bytes against pages of 4096.
  std::vector<std::string> names = split(body(100, 60));
  ASSERT_GT(names.size(), 3u);
  EXPECT_EQ(names[0], "text0");
  uint64_t total = 0;
  for (size_t i = 0; i < names.size(); i++) {
    if (i > 0) {
      EXPECT_EQ(names[i], "text0_split_" + std::to_string(i));
    }
    AsmSymbol *p = psect(names[i]);
    EXPECT_LT(p->s_psect.p_top, 4096u) << names[i];
    total += p->s_psect.p_top;
    // Every cut falls after a RETLW: no LJMP joins the pieces.
    EXPECT_EQ(lastOp(p)->op_type, (uint32_t)TK_RETLW) << names[i];
  }
  EXPECT_EQ(total, 12000u);
  // No jump crosses any cut: all scores are equal and the earliest RETLW
  // past B / 16 bytes wins (the third, ending at byte 360).
  EXPECT_EQ(psect("text0")->s_psect.p_top, 360u);
  uint32_t a = psect("text0")->s_psect.p_number + 1, b = psect("text0_split_1")->s_psect.p_number + 1;
  EXPECT_EQ(value("pnum$text0"), a);
  EXPECT_EQ(value("pnum$text0_split_1"), b);
  EXPECT_EQ(value("psplit$0"), (int64_t)a * 65536 + b);
  EXPECT_TRUE(sym_find("pnum$text0")->s_flags & SF_GLOBAL);
}

TEST(AsSplit, CutAfterCallJoinsWithLjmp) {
  // No returns and no jumps: the op after a call is the cut, and control
  // falls through to the moved code by an LJMP.
  std::string s = "psect far,class=CODE,delta=2\nFX: return\n" + body(60, 60, "lcall FX\nnop");
  std::vector<std::string> names = split(s);
  ASSERT_GE(names.size(), 3u);
  OpNode *last = lastOp(psect("text0"));
  ASSERT_EQ(last->op_type, (uint32_t)TK_LJMP);
  OpNode *target = last->op_1.value.v_base->s_label;
  EXPECT_EQ(target->op_psect, psect("text0_split_1"));
}

TEST(AsSplit, PsectsThatStayWhole) {
  struct {
    std::string source;
    const char *device;
    int noSplit;
  } cases[] = {
      {body(32, 64), "NYX14ZQ01", 0},  // exactly 4096 bytes
      {body(100, 60), "NYX14ZQ01", 1}, // -no_split
      {body(100, 60), "NYX12ZQ01", 0}, // no page-select bits
      {body(100, 60, "retlw 0", "0"), "NYX14ZQ01", 0},  // split=0
  };
  for (const auto &c : cases) {
    std::vector<std::string> names = split(c.source, c.device, c.noSplit);
    EXPECT_TRUE(astest::numbers().empty()) << c.device;
    EXPECT_EQ(names.size(), 1u) << c.device << " " << c.noSplit << " " << c.source.substr(0, 40);
    EXPECT_EQ(sym_find("psplit$0"), nullptr);
  }
}
