// Procedural abstraction: the node hash, the threshold of a candidate, the
// outlining of a block repeated in three function psects, and the
// sequences and settings that leave the code alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "code.h"
#include "main.h"
#include "optim.h"
#include "pa.h"
#include "vector.h"

namespace {

// n pairs "movlw k / movwf 0x20+k", the same in every psect.
std::string block(int pairs) {
  std::string s;
  for (int k = 1; k <= pairs; k++) s += "movlw " + std::to_string(k) + "\nmovwf " + std::to_string(0x20 + k) + "\n";
  return s;
}

// Three function psects f1..f3, each the same block and then its own tail.
std::string program(const std::string &blk, const char *tail = "movwf 0x7%d\nreturn\n") {
  std::string s = "callstack 1\n";
  for (int f = 1; f <= 3; f++) {
    char t[64];
    snprintf(t, sizeof t, tail, f);
    s += "psect f" + std::to_string(f) + ",class=CODE,delta=2,merge=1\n_f" + std::to_string(f) + ":\n" + blk + t;
  }
  return s;
}

struct PaRun {
  uint64_t before = 0, after = 0;
  std::vector<OpNode *> ops;  // every op of f1..f3 and the procedures afterwards
};

// Parses on the device, lays out, runs abstraction over f1..f3.
PaRun abstract(const std::string &source, const char *device = "NYX14ZQ01", int goal = ASNYX_GOAL_SPACE,
               int noPa = 0) {
  astest::parseText(source + "\n", device);
  code_reset();
  optim_reset();
  pa_reset();
  gAsnyx.goal = goal;
  gAsnyx.noPa = noPa;
  PaRun r;
  Vector *ps = vec_new();
  for (int f = 1; f <= 3; f++) {
    AsmSymbol *p = sym_lookup(("f" + std::to_string(f)).c_str(), SYM_PSECT);
    size_psect(p);
    r.before += p->s_psect.p_top;
    vec_add(ps, p);
  }
  Vector *code = vec_copy(ps);
  pa_runGroup(ps, code);
  for (uint32_t k = 0; k < vec_size(code); k++) {
    AsmSymbol *p = (AsmSymbol *)vec_elementAt(code, k);
    if (!list_isEmpty(p->s_psect.p_node)) size_psect(p);
    r.after += p->s_psect.p_top;
    for (OpNode *n = list_first(p->s_psect.p_node); n != nullptr; n = op_nextReal(n)) r.ops.push_back(n);
  }
  vec_destroy(code);
  vec_destroy(ps);
  gAsnyx.goal = 0;
  gAsnyx.noPa = 0;
  return r;
}

int count(const PaRun &r, uint32_t type, const char *trailing = nullptr) {
  int n = 0;
  for (OpNode *o : r.ops)
    n += o->op_type == type && (trailing == nullptr || (o->op_trailing && std::string(o->op_trailing) == trailing));
  return n;
}

}  // namespace

TEST(AsPa, NodeHashIsCrcWithoutFinalInversion) {
  EXPECT_EQ(pa_crc32(0xFFFFFFFFu, "abc", 3), 0xcadbbe3du);
  EXPECT_EQ(pa_crc32(0xFFFFFFFFu, "", 0), 0xFFFFFFFFu);
}

TEST(AsPa, RepeatedBlockBecomesOneProcedure) {
  PaRun r = abstract(program(block(6)));
  EXPECT_TRUE(astest::numbers().empty());
  // One procedure: its label, its end label, its return.
  AsmSymbol *pl = nullptr;
  for (OpNode *o : r.ops)
    if (o->op_type == OPT_LABEL && std::string(o->op_label->s_name).rfind("PL", 0) == 0) pl = o->op_label;
  ASSERT_NE(pl, nullptr);
  EXPECT_NE(sym_find((std::string("__end_of") + pl->s_name).c_str()), nullptr);
  // Each copy is now an fcall to it.
  EXPECT_EQ(count(r, TK_FCALL, ";call to abstracted procedure"), 3);
  EXPECT_EQ(count(r, TK_MOVLW), 6);
  EXPECT_LT(r.after, r.before);
}

TEST(AsPa, BlockEndingInReturnIsJumpedTo) {
  PaRun r = abstract(program(block(6), "return\n"));
  EXPECT_EQ(count(r, TK_LJMP, ";call to abstracted procedure"), 3);
  EXPECT_EQ(count(r, TK_FCALL), 0);
  EXPECT_EQ(count(r, TK_RETURN), 1);
}

TEST(AsPa, CodeLeftAlone) {
  struct {
    std::string source;
    const char *device;
    int goal;
    int noPa;
  } cases[] = {
      // Nine words before an op that is never abstracted: below T.
      {program(block(4) + "movlw 9\n", "clrw\nreturn\n"), "NYX14ZQ01", ASNYX_GOAL_SPACE, 0},
      // Ten words after a skip: the call would be skipped only in part,
      // and the nine after the skipped one are below T.
      {program("btfsc 3,0\n" + block(5), "clrw\nreturn\n"), "NYX14ZQ01", ASNYX_GOAL_SPACE, 0},
      // On a 12-bit core, and with -no_pa.
      {program(block(6), "movwf 0x1%d\nretlw 0\n"), "NYX12ZQ03", ASNYX_GOAL_SPACE, 0},
      {program(block(6)), "NYX14ZQ01", ASNYX_GOAL_SPACE, 1},
      // Without the space goal.
      {program(block(6)), "NYX14ZQ01", ASNYX_GOAL_SPEED, 0},
  };
  for (const auto &c : cases) {
    PaRun r = abstract(c.source, c.device, c.goal, c.noPa);
    EXPECT_EQ(count(r, TK_FCALL) + count(r, TK_LJMP), 0) << c.source;
    EXPECT_EQ(r.after, r.before) << c.source;
  }
}

TEST(AsPa, ExactlyThresholdIsCandidate) {
  // Five pairs: exactly 10 words before an op that is never abstracted.
  PaRun r = abstract(program(block(5), "clrw\nreturn\n"));
  EXPECT_EQ(count(r, TK_FCALL, ";call to abstracted procedure"), 3);
}

TEST(AsPa, SkipStaysOutsideTheProcedure) {
  // The block is followed by a skip: the skip is not taken in, it follows
  // each call.
  PaRun r = abstract(program(block(6) + "btfss 3,2\n"));
  EXPECT_EQ(count(r, TK_FCALL, ";call to abstracted procedure"), 3);
  int skips = 0;
  for (OpNode *o : r.ops)
    if (o->op_type == TK_BTFSC) {
      skips++;
      EXPECT_EQ(o->op_prev->op_type, (uint32_t)TK_FCALL);
    }
  EXPECT_EQ(skips, 3);
}
