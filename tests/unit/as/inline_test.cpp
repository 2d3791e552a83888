// In-lining: the copy of a RETLW function in place of its call, copied
// labels, the callees never copied, -auto_inline's size limit, NYX12 and
// recursion, which stays a call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "code.h"
#include "inline.h"
#include "main.h"
#include "optim.h"
#include "vector.h"

namespace {

const char *kMain = "psect text0,class=CODE,delta=2\n_main: call _f\nmovwf 0x20\nreturn\n__end_of_main:\n";

// The text1 psect that holds _f. A body needs no trailing newline, since one is added before
// __end_of_f, and a body that starts with a newline leaves _f on a line of its own. Empty flags
// give a psect without the inline mark, so only autoInline can select it.
std::string callee(const std::string &body, const char *flags = ",inline") {
  return std::string("psect text1,class=CODE,delta=2") + flags + ",merge=1\nglobal _f\n_f: " + body + "\n__end_of_f:\n";
}

// Parses on the device and in-lines into text0 (and text1 when asked).
std::vector<OpNode *> inlined(const std::string &source, const char *device = "NYX14ZQ01", int autoInline = 0) {
  astest::parseText(source + "\n", device);
  code_reset();
  optim_reset();
  inline_reset();
  // Set only around the pass and put back to 0, because gAsnyx is global and the next source must
  // not inherit the setting.
  gAsnyx.autoInline = autoInline;
  optim_inline(sym_lookup("text0", SYM_PSECT));
  gAsnyx.autoInline = 0;
  // Pointers to the nodes in the psect's own list, not copies, so tests can compare them with jump
  // targets.
  std::vector<OpNode *> ops;
  for (OpNode *n = list_first(sym_lookup("text0", SYM_PSECT)->s_psect.p_node); n != nullptr; n = op_nextReal(n))
    ops.push_back(n);
  return ops;
}

int count(const std::vector<OpNode *> &ops, uint32_t type) {
  int n = 0;
  for (OpNode *o : ops) n += o->op_type == type;
  return n;
}

// The symbol has to be defined before it is looked up; -1 means that there is none of that name.
int64_t marker(const char *name) {
  sym_defineInlined();
  AsmSymbol *s = sym_find(name);
  return s != nullptr ? s->s_value.v_offs : -1;
}

}  // namespace

TEST(AsInline, RetlwBecomesMovlwAndJump) {
  std::vector<OpNode *> ops = inlined(std::string(kMain) + callee("retlw 5"));
  EXPECT_TRUE(astest::numbers().empty());
  // _main, iL<n>, the copy of _f, movlw 5, ljmp iL<n+1>, iL<n+1>, ...
  std::vector<uint32_t> want = {OPT_LABEL, OPT_LABEL, OPT_LABEL, TK_MOVLW, TK_LJMP,
                                OPT_LABEL, TK_MOVWF,  TK_RETURN, OPT_LABEL};
  // Nine nodes: the four of _main other than the call, plus five that replace it. The indices used
  // below rely on this count.
  ASSERT_EQ(ops.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(ops[i]->op_type, want[i]) << i;
  EXPECT_EQ(ops[3]->op_1.value.v_offs, 5);
  EXPECT_TRUE(ops[3]->op_flags & OP_INLINED);
  // The jump lands on the label just before movwf, so the code after the old call runs with 5 in
  // W, as it would after the retlw.
  EXPECT_EQ(branchTarget(ops[4]), ops[5]);
  EXPECT_STREQ(ops[2]->op_label->s_name, "i1L_f");
  EXPECT_EQ(marker("_inlined$_f"), 1);
  // The copy in text0 has been checked by now; in text1 only labels may remain, the retlw being
  // gone.
  inline_removeBodies();
  for (OpNode *n = list_first(sym_lookup("text1", SYM_PSECT)->s_psect.p_node); n != nullptr; n = op_nextReal(n))
    EXPECT_EQ(n->op_type, (uint32_t)OPT_LABEL);
}

TEST(AsInline, LabelsCopiedPerCopy) {
  std::string src = "psect text0,class=CODE,delta=2\n_main: call _f\ncall _f\nreturn\n__end_of_main:\n" +
                    callee("\nL: decfsz 0x20,f\ngoto L\nreturn");
  std::vector<OpNode *> ops = inlined(src);
  ASSERT_NE(sym_find("i1LL"), nullptr);
  ASSERT_NE(sym_find("i2LL"), nullptr);
  EXPECT_EQ(count(ops, TK_CALL), 0);
  // Each copy's loop jumps to its own label.
  std::vector<OpNode *> loops;
  // Matches names such as i1LL, so the copy number must be one digit. A return label such as iL3
  // has a digit at index 2 and drops out, and i1L_f fails at index 3.
  for (OpNode *o : ops)
    if (o->op_type == TK_LJMP && branchTarget(o)->op_label->s_name[0] == 'i' &&
        branchTarget(o)->op_label->s_name[2] == 'L' && branchTarget(o)->op_label->s_name[3] == 'L')
      loops.push_back(branchTarget(o));
  ASSERT_EQ(loops.size(), 2u);
  EXPECT_EQ(loops[0], sym_find("i1LL")->s_label);
  EXPECT_EQ(loops[1], sym_find("i2LL")->s_label);
}

TEST(AsInline, CalleesNeverCopied) {
  struct {
    std::string body;
    const char *device;
  } cases[] = {
      {"nop\nretfie", "NYX14ZQ01"},
      {"nop\norg 4\nreturn", "NYX14ZQ01"},
      {"nop\nalign 2\nreturn", "NYX14ZQ01"},
      {"db 1\nreturn", "NYX14ZQ01"},
      {"retlw 5", "NYX12ZQ03"},  // nothing is in-lined on NYX12
      {"call _f\nreturn", "NYX14ZQ01"},  // self-calling
  };
  for (const auto &c : cases) {
    std::vector<OpNode *> ops = inlined(std::string(kMain) + callee(c.body), c.device);
    std::vector<int> n = astest::numbers();
    // The message only has to be among those reported; others do not fail the case.
    EXPECT_NE(std::find(n.begin(), n.end(), 1433), n.end()) << c.body << " " << c.device;
    if (std::string(c.body).rfind("call", 0) == 0) {
      // One copy into text0; the call inside it stays a call.
      EXPECT_EQ(count(ops, TK_CALL), 1) << c.body;
    } else {
      // Here the one call is the original in _main, and no movlw shows that the retlw body was not
      // expanded either.
      EXPECT_EQ(count(ops, TK_CALL), 1) << c.body;
      EXPECT_EQ(count(ops, TK_MOVLW), 0) << c.body;
    }
  }
}

TEST(AsInline, MutualRecursionEnds) {
  std::string src = std::string(kMain) + callee("call _g\nreturn") +
                    "psect text2,class=CODE,delta=2,inline,merge=1\nglobal _g\n_g: call _f\nreturn\n__end_of_g:\n";
  std::vector<OpNode *> ops = inlined(src);
  std::vector<int> n = astest::numbers();
  EXPECT_NE(std::find(n.begin(), n.end(), 1433), n.end());
  // Expanding _f brings in a call of _g, and expanding _g a call of _f again; wherever the chain
  // is cut, exactly one call is left.
  EXPECT_EQ(count(ops, TK_CALL), 1);
}

TEST(AsInline, AutoInlineBySize) {
  struct {
    int words;
    int inlined;
  } cases[] = {{9, 1}, {11, 1}, {12, 0}};
  for (const auto &c : cases) {
    std::string body;
    // Counting from 1 leaves room for the final return: 11 words are ten nops and a return, the
    // largest size here that is still copied.
    for (int i = 1; i < c.words; i++) body += "nop\n";
    std::vector<OpNode *> ops = inlined(std::string(kMain) + callee(body + "return", ""), "NYX14ZQ01", 1);
    EXPECT_EQ(count(ops, TK_CALL), c.inlined ? 0 : 1) << c.words;
  }
}
