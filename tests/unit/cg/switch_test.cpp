// Switch lowering over the test target's one strategy, simple_byte: its
// costs, the comment of the choice, partitioning of a two-byte switch, a
// requested kind it cannot satisfy (1380), duplicate (695) and
// out-of-range (696) cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "outfile.h"
#include "treesswitch.h"
#include "vector.h"

namespace {

// Each test builds a switch tree by hand, lowers it with switchLower and checks two outputs: the
// assembler comments, written to an in-memory file, and the messages, gathered in this string
// through the alert hook. The fixture sets up both before a test and detaches them afterwards.
// Message tests also set the current line, since a message is reported once per position.
std::string gMsgs;
void capture(const char *line) { gMsgs += line; }

class Switch : public ::testing::Test {
 protected:
  char *buf = nullptr;
  size_t len = 0;
  OutFile out{};
  void SetUp() override {
    cgtest::freshModules();
    switch_reset();
    types_init();
    lex_begin();
    lex_bindPosition();
    gLex.file = "sw.c";
    out.fp = open_memstream(&buf, &len);
    gCg.out = &out;
    gMsgs.clear();
    alert_setOutputHook(capture);
    alert_setErrorLimit(1000);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gCg.out = nullptr;
    // Closing comes before free, because the stream owns and may still move the buffer until it is
    // closed.
    fclose(out.fp);
    free(buf);
    switch_reset();
  }
  std::string text() {
    // buf and len are only brought up to date by a flush or close.
    fflush(out.fp);
    return std::string(buf, len);
  }
  /* A switch on a selector of type sel with these case values (labels from
  ** 10 on, default label 99). */
  static Node *node(Type *sel, const std::vector<int64_t> &values, uint32_t type = SWT_SIMPLE) {
    Node *sw = newNode();
    sw->t_op = O_SWITCH;
    sw->t_switch = type;
    sw->t_left = newTypeNode(sel);
    // Points at the link to fill next. Values {1, 2} give a comma node for 1 to label 10, whose
    // right side is a comma node for 2 to label 11, whose right side is default label 99.
    Node **at = &sw->t_right;
    uint32_t label = 10;
    for (int64_t v : values) {
      Node *br = newNode();
      br->t_op = O_CBRANCH;
      br->t_left = newTypedConst(v, gTypes.tInt);  /* as the source wrote it */
      br->t_right = newLabelConst(label++);
      Node *c = newNode();
      c->t_op = O_COMMA;
      c->t_left = br;
      *at = c;
      at = &c->t_right;
    }
    *at = newLabelConst(99);
    return sw;
  }
};

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

std::string costLine(uint32_t instr, uint32_t cycles) {
  char b[80];
  snprintf(b, sizeof b, "; %-12s%12u%6u (average)\n", "simple_byte", instr, cycles);
  return b;
}

TEST_F(Switch, Costs) {
  // Instructions follow 3n + 1 and cycles 1.5n + 1 rounded up: 10 cases give 31 and 16. All 256
  // byte values cost as much as 255 would: 766 and 384.
  struct { uint32_t n, instr, cycles; } cases[] = {{10, 31, 16}, {256, 766, 384}, {1, 4, 3}};
  for (auto c : cases) {
    std::vector<int64_t> v;
    for (uint32_t i = 0; i < c.n; i++) v.push_back(i);
    // The stream keeps growing over the loop, so only the text after this mark belongs to the
    // present case.
    size_t before = text().size();
    switchLower(node(gTypes.tUchar, v));
    std::string t = text().substr(before);
    EXPECT_EQ(1u, count(t, costLine(c.instr, c.cycles))) << c.n << "\n" << t;
    EXPECT_EQ(1u, count(t, ";\tChosen strategy is simple_byte\n")) << t;
  }
  EXPECT_EQ("", gMsgs);
}

TEST_F(Switch, TwoBytesPartitioned) {
  // Both values have high byte 1, so the top level has one case; the low bytes 2 and 5 make a
  // sub-switch of two.
  switchLower(node(typeFindBasic(2, 2), {0x102, 0x105}));
  std::string t = text();
  const char *lines[] = {
      "; Switch on 2 bytes has been partitioned into a top level switch of size 1, and 1 sub-switches\n",
      "; Switch size 1, requested type \"simple\"\n", "; Number of cases is 1, Range of values is 1 to 1\n",
      nullptr, ";\tChosen strategy is simple_byte\n", "; Number of cases is 2, Range of values is 2 to 5\n", nullptr};
  std::string cost1 = costLine(4, 3), cost2 = costLine(7, 4);
  lines[3] = cost1.c_str();
  lines[6] = cost2.c_str();
  size_t at = 0;
  for (const char *l : lines) {
    // Searching on from the last match also checks the order, and lets the strategy line of the
    // first switch be passed before the second's costs.
    size_t f = t.find(l, at);
    ASSERT_NE(std::string::npos, f) << l << "\n" << t;
    at = f + 1;
  }
}

TEST_F(Switch, Messages) {
  // Three equal labels hold two duplicates, yet one message is expected, as both fall on one
  // position.
  struct { uint32_t type; Type *sel; std::vector<int64_t> values; const char *want; } cases[] = {
      {SWT_DIRECT, gTypes.tUchar, {1, 2}, "(1380) unable to use switch strategy \"direct\""},
      {SWT_TIME, gTypes.tUchar, {1, 2}, "(1380) unable to use switch strategy \"time\""},
      {SWT_SIMPLE, gTypes.tUchar, {3, 3, 3}, "(695) duplicate case label (3)"},
      {SWT_SIMPLE, typeFindBasic(1, 1), {1, 200}, "(696) out-of-range case label (200)"},
  };
  uint32_t line = 1;
  for (auto &c : cases) {
    gMsgs.clear();
    gLex.line = line++;  /* each is reported once per position */
    switchLower(node(c.sel, c.values, c.type));
    EXPECT_EQ(1u, count(gMsgs, c.want)) << gMsgs;
  }
  // The same message again at one position is not repeated.
  gMsgs.clear();
  gLex.line = 1;
  switchLower(node(gTypes.tUchar, {1, 2}, SWT_DIRECT));
  EXPECT_EQ("", gMsgs);
  // simple_byte satisfies "simple": no 1380.
  gLex.line = 9;
  switchLower(node(gTypes.tUchar, {1, 2}, SWT_SIMPLE));
  EXPECT_EQ("", gMsgs);
}

}  // namespace
