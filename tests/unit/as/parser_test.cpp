// The statement grammar: labels and the nodes they make, destinations,
// the program-counter write that marks a computed jump's table, PSECT
// flags, and recovery after a syntax error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "parser.h"

using astest::numbers;

namespace {

// Parses text on NYX14ZQ01; the nodes of the current psect afterwards.
std::vector<OpNode *> parse(const std::string &text) {
  astest::start("NYX14ZQ01");
  parse_reset();
  char path[] = "/tmp/asparseXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  EXPECT_TRUE(scan_include(path));
  unlink(path);
  yyparse();
  std::vector<OpNode *> out;
  for (OpNode *n = list_first(gSym.current->s_psect.p_node); n != nullptr; n = op_nextReal(n)) out.push_back(n);
  return out;
}

}  // namespace

TEST(AsParser, LabelsAndJumps) {
  auto n = parse("loop: goto loop\na: b: nop\nalone:\n");
  ASSERT_EQ(n.size(), 6u);
  EXPECT_EQ(n[0]->op_type, (uint32_t)OPT_LABEL);
  EXPECT_EQ(n[1]->op_type, (uint32_t)TK_GOTO);
  EXPECT_EQ(n[1]->op_1.kind, (uint32_t)OK_ADDRESS);
  EXPECT_EQ(n[1]->op_1.value.v_base, n[0]->op_label);
  EXPECT_EQ(n[0]->op_label->s_label, n[0]);
  EXPECT_EQ(n[2]->op_type, (uint32_t)OPT_LABEL);
  EXPECT_EQ(n[3]->op_type, (uint32_t)OPT_LABEL);
  EXPECT_EQ(n[4]->op_type, (uint32_t)TK_NOOPER);
  EXPECT_STREQ(n[5]->op_label->s_name, "alone");
  EXPECT_TRUE(numbers().empty());
}

TEST(AsParser, Destinations) {
  auto n = parse("movwf x,w\nmovwf x\nclrf x,w\naddwf x,2\naddwf x,0\nmovf y\n");
  ASSERT_EQ(n.size(), 6u);
  EXPECT_EQ(n[0]->op_type, (uint32_t)TK_MOVF);
  EXPECT_EQ(n[0]->op_subop, 16);
  EXPECT_EQ(n[0]->op_dest, (uint32_t)TK_W);
  EXPECT_EQ(n[1]->op_type, (uint32_t)TK_MOVWF);
  EXPECT_EQ(n[3]->op_dest, (uint32_t)TK_F);
  EXPECT_EQ(n[4]->op_dest, (uint32_t)TK_W);
  EXPECT_EQ(n[5]->op_dest, (uint32_t)TK_F);
  EXPECT_EQ(numbers(), std::vector<int>({851, 876}));
}

TEST(AsParser, ProgramCounterWritesMarkTheTable) {
  auto n = parse("addwf 2,f\nretlw 1\n_t1:\nS1:\nretlw 2\nL1:\nretlw 3\n");
  ASSERT_EQ(n.size(), 7u);
  for (int i = 0; i < 5; i++) EXPECT_TRUE(n[i]->op_flags & OP_SWITCH) << i;
  EXPECT_FALSE(n[5]->op_flags & OP_SWITCH);
  EXPECT_FALSE(n[6]->op_flags & OP_SWITCH);
}

TEST(AsParser, PsectFlagsAndRedefinitions) {
  parse("psect text,class=CODE,delta=2\npsect text,delta=1\npsect other\npsect text\nnop\n"
        "psect a,local,global\npsect n,note,merge=1\npsect p,optim=merge:pa\npsect q,optim=:split:\n");
  AsmSymbol *text = sym_lookup("text", SYM_PSECT);
  EXPECT_EQ(text->s_psect.p_delta, 2);
  EXPECT_EQ(text->s_psect.p_class, sym_lookup("CODE", SYM_CLASS));
  EXPECT_EQ(text->s_flags & (PF_GLOBAL | PF_LOCAL), (uint64_t)PF_GLOBAL);
  EXPECT_FALSE(list_isEmpty(text->s_psect.p_node));
  AsmSymbol *note = sym_lookup("n", SYM_PSECT);
  EXPECT_EQ(note->s_psect.p_noexec, 1);
  EXPECT_EQ(note->s_psect.p_split, 2u);
  AsmSymbol *p = sym_lookup("p", SYM_PSECT), *q = sym_lookup("q", SYM_PSECT);
  EXPECT_EQ(p->s_psect.p_optim, 0x13u);
  EXPECT_EQ(p->s_psect.p_split, 2u);
  EXPECT_EQ(p->s_psect.p_keep, 1);
  EXPECT_EQ(p->s_psect.p_merge, 1);
  EXPECT_EQ(q->s_psect.p_optim, 0x5u);
  EXPECT_EQ(q->s_psect.p_split, 1u);
  EXPECT_EQ(numbers(), std::vector<int>({869, 857, 1519}));
}

TEST(AsParser, RecoveryAfterASyntaxError) {
  auto n = parse("bogus 1, 2\nnop\nmovlw (1\nmovlw 2 ; two\nend start\nnop\n");
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0]->op_type, (uint32_t)TK_NOOPER);
  EXPECT_EQ(n[2]->op_1.value.v_offs, 2);
  EXPECT_STREQ(n[2]->op_trailing, "; two");
  EXPECT_EQ(numbers(), std::vector<int>({876, 876}));
  EXPECT_TRUE(gParse.hasStart);
  EXPECT_STREQ(gParse.start.v_base->s_name, "start");
}
