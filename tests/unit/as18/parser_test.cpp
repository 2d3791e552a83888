// The NYX18 grammar: the nodes instructions make (class, opcode bits,
// destination, access token, operands, flags), the access-bank rule, the
// numbered messages of statements and directives, the scanner's numbers and
// modes, recovery after a syntax error, and input of any length and depth.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as18test.h"
#include "keywords.h"

using as18test::numbers;
using as18test::Options;

namespace {

Options noTrans() {
  Options o;
  o.noTrans = 1;
  return o;
}

Options onDevice(const char *device, int xinst = 0) {
  Options o;
  o.device = device;
  o.xinst = xinst;
  return o;
}

const int64_t kNoValue = -1;

}  // namespace

TEST(As18Parser, InstructionNodes) {
  struct Case {
    const char *src;
    Options opts;
    uint32_t type, opcode, dest, access;
    int64_t value;  // the constant file operand or literal, or kNoValue
    std::vector<int> msgs;
  } cases[] = {
      {"addwf x", {}, TK_ADDWF, 0x2400, TK_KW_F, TK_KW_B, kNoValue, {}},
      {"addwf 0x22,0,1", {}, TK_ADDWF, 0x2400, TK_KW_W, TK_KW_B, 0x22, {}},
      {"addwf x,2", {}, TK_ADDWF, 0x2400, TK_KW_F, TK_KW_B, kNoValue, {876}},
      {"addwf 0x30,b,w", {}, TK_ADDWF, 0x2400, TK_KW_W, TK_KW_B, 0x30, {}},
      {"movwf x,w", {}, TK_MOVF, 0x5000, TK_KW_W, TK_KW_B, kNoValue, {}},
      {"MOVLW 1+2*3", {}, TK_MOVLW, 0x0E00, 0, 0, 9, {}},
      {"movlw 10-2-3", {}, TK_MOVLW, 0x0E00, 0, 0, 5, {}},
      {"movlw $1F+@10+%101", {}, TK_MOVLW, 0x0E00, 0, 0, 0x1F + 0x10 + 5, {}},
      {"movf 0xF80", {}, TK_MOVF, 0x5000, TK_KW_F, TK_KW_C, 0xF80, {}},
      {"movf 0xF80", noTrans(), TK_MOVF, 0x5000, TK_KW_F, TK_KW_C, 0xF80, {1522}},
      {"movwf 0x21", {}, TK_MOVWF, 0x6E00, TK_KW_F, TK_KW_B, 0x21, {}},
      {"movwf 0x21", noTrans(), TK_MOVWF, 0x6E00, TK_KW_F, TK_KW_C, 0x21, {1522}},
      {"movwf 0x321", noTrans(), TK_MOVWF, 0x6E00, TK_KW_F, TK_KW_B, 0x321, {1522}},
      {"movwf c:x", {}, TK_MOVWF, 0x6E00, TK_KW_F, TK_KW_C, kNoValue, {}},
      {"movwf c:x,b", {}, TK_MOVWF, 0x6E00, TK_KW_F, TK_KW_B, kNoValue, {1224}},
      {"clrf 0x10,1", {}, TK_FAOP, 0x6A00, 0, TK_KW_B, 0x10, {}},
      {"cpfseq 0x10,a", {}, TK_CMPSKIP, 0x6200, 0, TK_KW_C, 0x10, {}},
      {"call g,1", {}, TK_CALL, 0xED00, 0, 0, kNoValue, {}},
      {"call g,f", {}, TK_CALL, 0xED00, 0, 0, kNoValue, {}},
      {"call g,2", {}, TK_CALL, 0xEC00, 0, 0, kNoValue, {876}},
      {"retfie f", {}, TK_RETURN, 0x0011, 0, 0, kNoValue, {}},
      {"return 2", {}, TK_RETURN, 0x0012, 0, 0, kNoValue, {876}},
      {"tblrd+*", {}, TK_TBL, 0x000B, 0, 0, kNoValue, {}},
      {"lfsr 2,0x123", {}, TK_LFSR, 0xEE20, 0, 0, 2, {}},
      {"nop", {}, TK_INHERENT, 0xF000, 0, 0, kNoValue, {}},
      {"nop", noTrans(), TK_INHERENT, 0x0000, 0, 0, kNoValue, {}},
      {"addwf [5],w", onDevice("NYX18J02", 1), TK_ADDWF, 0x2400, TK_KW_W, TK_KW_C, 5, {}},
  };
  for (const Case &c : cases) {
    auto n = as18test::parse(std::string(c.src) + "\n", c.opts);
    ASSERT_EQ(n.size(), 1u) << c.src;
    EXPECT_EQ(n[0]->op_type, c.type) << c.src;
    EXPECT_EQ(n[0]->op_subop, c.opcode) << c.src;
    if (c.dest != 0) {
      EXPECT_EQ(n[0]->op_dest, c.dest) << c.src;
    }
    if (c.access != 0) {
      EXPECT_EQ(n[0]->op_access, c.access) << c.src;
    }
    if (c.value != kNoValue) {
      EXPECT_TRUE(expr_isConst(&n[0]->op_1.value)) << c.src;
      EXPECT_EQ(n[0]->op_1.value.v_offs, c.value) << c.src;
    }
    EXPECT_EQ(numbers(), c.msgs) << c.src;
  }
  // The reason the rule names under -no_trans.
  as18test::parse("movf 0xF80\n", noTrans());
  ASSERT_EQ(as18test::gLines.size(), 1u);
  EXPECT_NE(as18test::gLines[0].find("(1522) RAM access bit operand not specified, assuming access-bank"),
            std::string::npos)
      << as18test::gLines[0];
  as18test::parse("movwf x\n", noTrans());
  ASSERT_EQ(as18test::gLines.size(), 1u);
  EXPECT_NE(as18test::gLines[0].find("assuming banked memory"), std::string::npos) << as18test::gLines[0];
}

TEST(As18Parser, NumbersOfTheScanner) {
  // '#' reads to the line end in radix 10, and the radix comes back after it.
  auto n = as18test::parse("radix hex\nmovlw 10\n# 20\nmovlw 10\n");
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0]->op_1.value.v_offs, 16);
  EXPECT_EQ(n[1]->op_line, 20u);
  EXPECT_EQ(n[1]->op_1.value.v_offs, 16);
  // The vorasm forms are numbers and strings only in that dialect.
  Options v;
  v.cmode = "vorasm";
  n = as18test::parse("movlw B'1010'+H'1F'+O'17'+D'10'+.5\nretlw A'x'\n", v);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0]->op_1.value.v_offs, 10 + 31 + 15 + 10 + 5);
  EXPECT_EQ(n[1]->op_1.value.v_offs, 'x');
  as18test::parse("movlw H'1F'\n");
  EXPECT_EQ(numbers(), std::vector<int>({876}));
}

TEST(As18Parser, BitAndMoveOperands) {
  auto n = as18test::parse("bcf x,c,3\nbsf x,b,4\nbtfss 0xF81,7\nbcf c:x,b,1\nmovff 1,c,2,a\n");
  ASSERT_EQ(n.size(), 5u);
  EXPECT_EQ(n[0]->op_access, (uint32_t)TK_KW_C);
  EXPECT_EQ(n[0]->op_2.kind, (uint32_t)OK_BIT);
  EXPECT_EQ(n[0]->op_2.value.v_offs, 3);
  EXPECT_EQ(n[1]->op_access, (uint32_t)TK_KW_B);
  EXPECT_EQ(n[2]->op_access, (uint32_t)TK_KW_C);  // the SFR part of the access bank
  EXPECT_EQ(n[2]->op_2.value.v_offs, 7);
  EXPECT_EQ(n[3]->op_access, (uint32_t)TK_KW_B);
  EXPECT_EQ(n[4]->op_type, (uint32_t)TK_MOVFF);
  EXPECT_EQ(n[4]->op_1.value.v_offs, 1);
  EXPECT_EQ(n[4]->op_2.value.v_offs, 2);
  EXPECT_EQ(numbers(), std::vector<int>({1224}));
}

TEST(As18Parser, StatementAndDirectiveMessages) {
  struct Case {
    const char *src;
    Options opts;
    std::vector<int> msgs;
  } cases[] = {
      {"lfsr 4,0", {}, {1225}},
      {"addfsr 4,1", onDevice("NYX18J02", 1), {1495}},
      {"addwf [5],w", {}, {2064}},
      {"movwf [5]", {}, {2064}},
      {"pushl 3", {}, {2064}},
      {"movffl 1,2", {}, {849}},
      {"movffl 1,2", onDevice("NYX18J02"), {}},
      {"callw", {}, {849}},
      {"callw", onDevice("NYX18J02", 1), {}},
      {"db 'AB'", {}, {875}},
      {"db 'A',1,2", {}, {}},
      {"L:\nL:", {}, {845}},
      {"x equ 1\nx equ 2", {}, {845}},
      {"extrn E\nE:", {}, {848}},
      {"psect p,local,global", {}, {857}},
      {"psect p,size=0", {}, {864}},
      {"psect p,class=CODE,space=0", {}, {}},
      {"psect p,space=-1", {}, {871}},
      {"psect p,delta=1\npsect p,delta=2", {}, {869}},
      {"psect p,class=CODE\npsect p,class=CONST", {}, {873}},
      {"opt nolist", {}, {2068}},
      {"$list,cond", {}, {2068, 2068}},
      {"list r=16", {}, {2069}},
      {"list c=20", {}, {860}},
      {"radix 17", {}, {852}},
      {"radix hex", {}, {}},
      {"asmopt pop", {}, {1507}},
      {"asmopt push\nasmopt pop", {}, {}},
      {"psect cov,note,optim=jump", {}, {1519}},
      {"processor NYX18J02", {}, {2070}},
      {"processor nyx18zqt1", {}, {}},
      {"fnsize f,-1,2", {}, {853}},
      {"fnsize f,1,2", {}, {}},
      {"ds -1", {}, {854}},
      {"org x", {}, {855}},
      {"align 0", {}, {856}},
      {"extrn y\npublic y", {}, {863}},
      {"x: nop\nextrn x", {}, {862}},
      {"db \"open", {}, {968, 875}},
      {"nop `", {}, {844}},
      // "$" inside a word is part of the name; at a word start it is not.
      {"int$flags equ 0x20\nbcf int$flags,1,c", {}, {}},
      {"global f$intlevel1\nf$intlevel1:\ngoto f$intlevel1", {}, {}},
      {"x: goto $+2\nmovlw $1F", {}, {}},
  };
  for (const Case &c : cases) {
    as18test::parse(std::string(c.src) + "\n", c.opts);
    EXPECT_EQ(numbers(), c.msgs) << c.src;
  }
  as18test::parse("opt nolist\n");
  ASSERT_EQ(as18test::gLines.size(), 1u);
  EXPECT_NE(as18test::gLines[0].find("\"nolist\""), std::string::npos) << as18test::gLines[0];
}

TEST(As18Parser, RecoveryAtTheLineEnd) {
  int r = 0;
  // One syntax error; the next line parses; the scanner's modes of the
  // broken construct end with it (abs and nop are no psect flag or raw word).
  auto n = as18test::parse("movlw (\nmovlw 2\npsect p,size=)\nabs: nop\nconfig =\nnop\n", Options{}, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(numbers(), std::vector<int>({876, 876, 876}));
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0]->op_type, (uint32_t)OPT_LABEL);
  EXPECT_STREQ(n[0]->op_label->s_name, "abs");
  EXPECT_EQ(n[1]->op_type, (uint32_t)TK_INHERENT);
  EXPECT_EQ(n[2]->op_type, (uint32_t)TK_INHERENT);
  AsmSymbol *text = sym_lookup("", SYM_PSECT);
  auto first = as18test::nodesOf(text);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0]->op_1.value.v_offs, 2);
}

TEST(As18Parser, FlagsFromMarkersAndAsmopt) {
  auto n = as18test::parse("movwf 1 ;volatile\nmovwf 5 ;volsfr\nmovwf 3 ;# 12\nasmopt off\nnop\nasmopt on\n"
                           "psect q\nnop\nmovwf 2\n_c: nop\nL1:\nnop\n");
  // The first psect: every node is also outside the listing (none is requested).
  auto top = as18test::nodesOf(sym_lookup("", SYM_PSECT));
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0]->op_flags, 0x03u);
  EXPECT_EQ(top[1]->op_flags, 0x43u);
  EXPECT_EQ(top[2]->op_flags, 0x21u);
  EXPECT_EQ(top[3]->op_flags, 0x41u);
  // A psect whose list is empty starts a jump-table region, a write of the
  // program counter's low byte keeps it, and so do compiler case labels;
  // a plain label ends it.
  ASSERT_EQ(n.size(), 6u);
  for (int i = 0; i < 4; i++) EXPECT_EQ(n[i]->op_flags, 0x05u) << i;
  EXPECT_EQ(n[4]->op_flags, 0x01u);
  EXPECT_EQ(n[5]->op_flags, 0x01u);
  EXPECT_TRUE(numbers().empty());
}

TEST(As18Parser, InputOfAnyLengthAndDepth) {
  // A 100,000-character name is one symbol, a string as long one string.
  std::string name(100000, 'n');
  std::string text(100000, 's');
  auto n = as18test::parse("movwf " + name + "\ndb \"" + text + "\"\n");
  ASSERT_EQ(n.size(), 2u);
  ASSERT_EQ(n[0]->op_1.value.v_rtype, (uint8_t)AV_SYMBOL);
  EXPECT_EQ(strlen(n[0]->op_1.value.v_base->s_name), name.size());
  EXPECT_EQ(numbers(), std::vector<int>({875}));
  // Nesting deeper than the parse stack: one error 877, and the parse stops.
  int r = 0;
  as18test::parse("movlw " + std::string(20000, '(') + "1" + std::string(20000, ')') + "\nnop\n", Options{}, &r);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(numbers(), std::vector<int>({877}));
  EXPECT_EQ(gParse18.errors, 1);
  EXPECT_TRUE(alert_errorsOccurred());
}
