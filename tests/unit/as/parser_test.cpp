// The statement grammar: labels and the nodes they make, destinations,
// the program-counter write that marks a computed jump's table, FSR
// operands, PSECT flags, the directives and their messages, line markers,
// the nesting bound, and recovery after a syntax error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "parser.h"
#include "set.h"
#include "vector.h"

using astest::gLines;
using astest::numbers;

namespace {

// 0 after an accepted parse and 2 once the nesting bound stops it;
// NestingIsBoundedWithoutRecursion is the test that reads it.
int gResult;  // of the last parse

// Each call starts over with fresh symbols, settings and messages, so names such as x or a can be
// reused between calls, and numbers() and gLines describe the latest call alone.
std::vector<OpNode *> parse(const std::string &text, const char *device = "NYX14ZQ01") {
  return astest::parseText(text, device, &gResult);
}

}  // namespace

// A label makes a node of its own, so "a: b: nop" gives three and the whole source six. The jump
// operand refers to the symbol, and the symbol's s_label points back to the label's node.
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

// Six statements give six nodes although two messages are issued: a complaint about a destination
// does not drop the statement. "movwf x,w" is turned into a MOVF with destination W, told apart by
// its op_subop of 16. A numeric destination of 0 means W and 2 means F.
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

// The flag starts at the addwf to file register 2 and runs on through the retlw entries. The
// labels _t1 and S1 do not end the run, but L1 does, so nodes 0 to 4 carry OP_SWITCH and nodes 5
// and 6 do not.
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
  // The first delta stands: the later delta=1 gives 869 and changes nothing.
  EXPECT_EQ(text->s_psect.p_delta, 2);
  EXPECT_EQ(text->s_psect.p_class, sym_lookup("CODE", SYM_CLASS));
  // Masking with both flags also proves that PF_LOCAL is clear: a psect that names neither is
  // global.
  EXPECT_EQ(text->s_flags & (PF_GLOBAL | PF_LOCAL), (uint64_t)PF_GLOBAL);
  // The nop lands here because the last "psect text" switches back from other.
  EXPECT_FALSE(list_isEmpty(text->s_psect.p_node));
  AsmSymbol *note = sym_lookup("n", SYM_PSECT);
  EXPECT_EQ(note->s_psect.p_noexec, 1);
  EXPECT_EQ(note->s_psect.p_split, 2u);
  AsmSymbol *p = sym_lookup("p", SYM_PSECT), *q = sym_lookup("q", SYM_PSECT);
  // An optim list sets more than its mask: merge:pa also turns on p_keep and p_merge and gives
  // p_split 2, while split gives p_split 1. The two masks, 0x13 and 0x5, share only bit 0x1.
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
  // The last node is "movlw 2", so the nop after END made none. The node between comes from the
  // broken "movlw (1", which leaves one behind in spite of its error.
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0]->op_type, (uint32_t)TK_NOOPER);
  EXPECT_EQ(n[2]->op_1.value.v_offs, 2);
  EXPECT_STREQ(n[2]->op_trailing, "; two");
  EXPECT_EQ(numbers(), std::vector<int>({876, 876}));
  // The operand of END is kept as the start address, as a reference to the symbol and not as a
  // number.
  EXPECT_TRUE(gParse.hasStart);
  EXPECT_STREQ(gParse.start.v_base->s_name, "start");
}

TEST(AsParser, FsrOperandsAndMoviForms) {
  auto n = parse("moviw ++fsr1\nmoviw 3[fsr0]\nmovwi fsr0--\nmovwi [2]fsr1\naddfsr fsr1,3\naddfsr 2,1\n"
                 "movi_op 0,x,y\nmovi_off 1,x,y\nmovi_op 2,x,y\n",
                 "NYX16ZQ01");
  ASSERT_EQ(n.size(), 9u);
  // v1 and fsr are the offsets of op_1 and op_2. For MOVIW and MOVWI that is the mode or offset
  // and then the FSR number; for ADDFSR it is the other way round, so "addfsr fsr1,3" expects 1
  // and then 3. Mode 0 is ++fsr and mode 3 is fsr--.
  struct {
    uint32_t type, kind1;
    int64_t v1, fsr;
    uint32_t dest;
  } want[] = {
      {TK_MOVIW, OK_FSRMODE, 0, 1, TK_W}, {TK_MOVIW, OK_FILE, 3, 0, TK_W},     {TK_MOVWI, OK_FSRMODE, 3, 0, 0},
      {TK_MOVWI, OK_FILE, 2, 1, 0},       {TK_ADDFSR, OK_LITERAL, 1, 3, 0},   {TK_ADDFSR, OK_LITERAL, 2, 1, 0},
  };
  for (size_t i = 0; i < sizeof want / sizeof want[0]; i++) {
    EXPECT_EQ(n[i]->op_type, want[i].type) << i;
    EXPECT_EQ(n[i]->op_1.kind, want[i].kind1) << i;
    EXPECT_EQ(n[i]->op_1.value.v_offs, want[i].v1) << i;
    EXPECT_EQ(n[i]->op_2.value.v_offs, want[i].fsr) << i;
    EXPECT_EQ(n[i]->op_dest, want[i].dest) << i;
  }
  // The movi_op and movi_off forms choose the direction by their first operand: 0 loads W, as
  // MOVIW does, and 1 leaves op_dest at 0, as MOVWI does.
  EXPECT_EQ(n[6]->op_dest, (uint32_t)TK_W);
  EXPECT_EQ(n[7]->op_dest, 0u);
  EXPECT_EQ(n[6]->op_1.kind, (uint32_t)OK_FILE);
  EXPECT_EQ(numbers(), std::vector<int>({847, 1338}));
}

// An instruction the device lacks is reported once, and the nop after it adds nothing.
TEST(AsParser, ChecksTheFamilyOfTheDevice) {
  parse("moviw ++fsr0\nnop\n", "NYX16ZQ01");
  EXPECT_TRUE(numbers().empty());
  parse("movlp 1\nnop\n", "NYX12ZQ01");
  EXPECT_EQ(numbers(), std::vector<int>({849}));
}

// Each case: the source and the messages it gives, in order.
TEST(AsParser, DirectiveMessages) {
  // The empty lists matter as much as the others. Repeating an EQU with the same value is silent,
  // and only a different value gives 845; pad=2 twice is likewise accepted and pad=4 then gives
  // 879.
  struct {
    const char *text;
    std::vector<int> messages;
  } cases[] = {
      {"x equ 1\nx equ 1\n", {}},
      {"x equ 1\nx equ 1\nx equ 2\n", {845}},
      {"x set 1\nx set 2\n", {}},
      {"l: nop\nl equ 3\n", {845}},
      {"org -1\nalign 0\nds -1\nalign 1\norg 0\nds 0\n", {855, 856, 854}},
      {"psect a,local,global\n", {857}},
      {"psect a,pad=2\npsect a,pad=2\npsect a,pad=4\n", {879}},
      {"psect a,size=4,size=8,reloc=2,reloc=4,space=1,space=2,delta=-1\n", {865, 867, 872, 868}},
      {"psect a,merge=2,split=3,group=$,class=A,class=B,with=b,with=c\n", {1415, 1417, 847, 873, 874}},
      {"psect a,merge=1\npsect a,merge=0\n", {1416}},
      {"asmopt pop\n", {1507}},
      {"asmopt push\nasmopt off\nasmopt pop\nasmopt on\n", {}},
      {"processor NYX16ZQ01\nprocessor nyx14zq01\n", {2070}},
      {"list c=40\nlist c=-1\nlist n=10\nlist n=-1\nlist c=80,n=60,t=on,p=x\n", {860, 859, 835, 861}},
      {"list r=hex\n", {2069}},
      {"opt nocond,expand\n$stack 4\n", {2068, 2068, 2068}},
      {"opt list c=80,n=20,nocond,list,asmopt_push\nopt list n=2\n", {2068, 2068, 2068, 2068, 2068, 835}},
      {"fnsize fn,-1,2\nfnsize fn,x,2\n", {853, 853}},
      {"extrn e\npublic e\nl: nop\nextrn l\n", {863, 862}},
      {"db 'ab'\n", {875}},
      {"x equ 1\nx macro\nendm\n", {858}},
      {"m macro\nendm\nm macro\nendm\n", {}},
      {"v equ 0x20\ndabs 1,0x20,2,v\nu equ 1\ndabs 1,0x30,2,u\n", {845}},
      {"endm\nnop\nnop\ndf 1\n", {876, 876}},
      {"config FOSC = HS\n", {1363}},
      {"if 1\nnop\nelsif 2\nelse\nendif\nradix hex\nfile \"a.c\"\nline 4\nline #\ncallstack 3\n", {}},
      {"title \"t\"\nsubtitle (\"s\")\nmessg \"m\"\nerror (\"e\")\npagewidth 80\npagelength 60\n", {}},
  };
  // The vectors are compared whole, so a missing, extra or reordered message fails the case.
  for (auto &c : cases) {
    parse(c.text);
    EXPECT_EQ(numbers(), c.messages) << c.text;
  }
}

TEST(AsParser, DirectiveEffects) {
  auto n = parse("x set 1\nmovlw x\nx set 2\nmovlw x\npsect text0,class=CODE,delta=2\npsect text0,delta=1\n"
                 "psect p,pad=2\npsect p,pad=4\nfnsize fn,2,4\nfnsize fn,3,1\nfncall fn,g\nfncall fn,h\nfnindir fn,7\n"
                 "signat fn,4660\nfnaddr fn\nfnroot fn\nfnconf s,\"l\",a,3\nfnalign fn,g\n");
  ASSERT_GE(n.size(), 0u);
  AsmSymbol *text0 = sym_lookup("text0", SYM_PSECT), *f = sym_lookup("fn", SYM_ORDINARY);
  EXPECT_EQ(text0->s_psect.p_delta, 2);
  EXPECT_EQ(sym_lookup("p", SYM_PSECT)->s_psect.p_pad, 2);
  // Repeated FNSIZE directives keep the larger of each number. The first argument goes to index 1
  // and the second to index 0: from 2,4 and 3,1 come max(2,3) = 3 and max(4,1) = 4.
  EXPECT_EQ(f->s_fnsize[1], 3);
  EXPECT_EQ(f->s_fnsize[0], 4);
  EXPECT_EQ(f->s_signat, 4660);
  EXPECT_EQ(f->s_flags & (SF_FNSIZE | SF_SIGNAT | SF_FNADDR | SF_FNROOT),
            (uint64_t)(SF_FNSIZE | SF_SIGNAT | SF_FNADDR | SF_FNROOT));
  ASSERT_NE(f->s_calls, nullptr);
  EXPECT_EQ(set_size((Set *)f->s_calls), 2u);
  EXPECT_TRUE(set_contains((Set *)f->s_calls, sym_lookup("h", SYM_ORDINARY)));
  // The set holds the number 7 itself, cast to a pointer; such an element must not be
  // dereferenced.
  EXPECT_TRUE(set_contains((Set *)f->s_indirs, (const void *)(uintptr_t)7));
  EXPECT_STREQ(gParse.fnconf[0], "s");
  EXPECT_STREQ(gParse.fnconf[1], "l");
  EXPECT_EQ(gParse.fnconfNumber, 3u);
  // One FNALIGN gives one inner vector that holds its two names.
  ASSERT_EQ(vec_size(gParse.fnalign), 1u);
  EXPECT_EQ(vec_size((Vector *)vec_elementAt(gParse.fnalign, 0)), 2u);
  // SET values are copied into each operand when it is read.
  auto movlw = parse("x set 1\nmovlw x\nx set 2\nmovlw x\n");
  // SET makes a node too, so the two movlw are at indexes 1 and 3.
  ASSERT_EQ(movlw.size(), 4u);
  EXPECT_EQ(movlw[1]->op_1.value.v_offs, 1);
  EXPECT_EQ(movlw[3]->op_1.value.v_offs, 2);
  EXPECT_EQ(numbers(), std::vector<int>());
}

TEST(AsParser, ListingAndOptimizerControls) {
  parse("asmopt off\nnop\nasmopt push\nasmopt on\nnop\nasmopt pop\nnop\nnolist\nnocond\ntitle \"T\"\n"
        "list c=100,n=20\ncallstack 5\nnop\n");
  std::vector<OpNode *> n;
  for (OpNode *o = list_first(gSym.current->s_psect.p_node); o != nullptr; o = op_nextReal(o)) n.push_back(o);
  // Three nops and the title, then the final nop: the other controls make no node but show in the
  // state of those that follow.
  ASSERT_EQ(n.size(), 5u);
  EXPECT_TRUE(n[0]->op_flags & PARSE_ASMOPT_OFF);
  EXPECT_FALSE(n[1]->op_flags & PARSE_ASMOPT_OFF);
  // Push saved the "off" state, so pop brings it back even though "asmopt on" came between.
  EXPECT_TRUE(n[2]->op_flags & PARSE_ASMOPT_OFF);
  EXPECT_EQ(n[3]->op_type, (uint32_t)TK_TITLE);
  EXPECT_TRUE(n[3]->op_flags & OP_NOLIST);
  EXPECT_EQ(n[4]->op_callstack, 5u);
  // The LIST statement turned listing on again after NOLIST, which still covered the title.
  EXPECT_FALSE(n[4]->op_flags & OP_NOLIST);
  EXPECT_EQ(gParse.listFalseBlocks, 0);
  EXPECT_EQ(gParse.pageWidth, 100u);
  EXPECT_EQ(gParse.formLength, 20u);
  EXPECT_STREQ(gParse.title, "T");
}

// The parser chooses no branch; it keeps the nodes of all three, and the conditions stay as
// operands. Here nop, clrw and sleep share the type TK_NOOPER.
TEST(AsParser, ConditionalBranchesAreBothKept) {
  auto n = parse("if 1+1\nnop\nelsif x\nclrw\nelse\nsleep\nendif\n");
  ASSERT_EQ(n.size(), 7u);
  uint32_t types[] = {TK_IF, TK_NOOPER, TK_ELSIF, TK_NOOPER, TK_ELSE, TK_NOOPER, TK_ENDIF};
  for (size_t i = 0; i < 7; i++) EXPECT_EQ(n[i]->op_type, types[i]) << i;
  EXPECT_EQ(n[0]->op_1.kind, (uint32_t)OK_LITERAL);
  EXPECT_EQ(n[0]->op_1.value.v_offs, 2);
  // x is undefined, so this condition cannot be folded as 1+1 was, and stays symbolic.
  EXPECT_FALSE(expr_isConst(&n[2]->op_1.value));
}

TEST(AsParser, LineMarkersMoveThePosition) {
  parse("# 12 \"<built-in>\"\nbogus\n");
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_NE(gLines[0].find(": 2: (876) syntax error"), std::string::npos) << gLines[0];
  auto n = parse("# 12 \"a.c\"\nbogus\nnop\n# 40\nnop\n");
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_NE(gLines[0].find("a.c: 12: (876) syntax error"), std::string::npos) << gLines[0];
  ASSERT_EQ(n.size(), 2u);
  EXPECT_STREQ(n[0]->op_file, "a.c");
  EXPECT_EQ(n[0]->op_line, 13u);
  EXPECT_STREQ(n[0]->op_cfile, "a.c");
  EXPECT_EQ(n[1]->op_line, 40u);
}

TEST(AsParser, FileAndLineDirectives) {
  // LINE # gives each statement its input line as C line; LINE n sets it
  // once (and steps the input line back when they are equal).
  auto n = parse("file \"c.c\"\nline #\nnop\nnop\nline 9\nnop\nline 7\nnop\n");
  ASSERT_EQ(n.size(), 4u);
  EXPECT_STREQ(n[0]->op_cfile, "c.c");
  EXPECT_EQ(n[0]->op_cline, 3u);
  EXPECT_EQ(n[1]->op_cline, 4u);
  EXPECT_EQ(n[2]->op_cline, 9u);
  EXPECT_EQ(n[3]->op_cline, 7u);
  EXPECT_EQ(n[3]->op_line, 7u);  // not 8: LINE 7 stood on line 7
  // Under -Q markers, FILE and LINE n change nothing.
  parse("");
  // This must come after parse(""), which resets gParse; parseMore then reads on with the setting
  // in force.
  gParse.noMarkers = 1;
  astest::parseMore("# 40 \"a.c\"\nfile \"b.c\"\nline 3\nbogus\n");
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_NE(gLines[0].find(": 4: (876)"), std::string::npos) << gLines[0];
  EXPECT_EQ(gParse.cfile, nullptr);
}

// A syntax error names the C position on a ";#" line and in preprocessed
// C, else the assembly line.  Each case: the file's suffix, the source and
// the start of the message.
TEST(AsParser, SyntaxErrorsOfCLines) {
  struct {
    const char *suffix, *text, *where;
  } cases[] = {
      {".as", "file \"x.c\"\nline 7\nbogus ;# in-line\n", "x.c: 7: (876)"},
      {".i", "file \"x.c\"\nline 7\nbogus\n", "x.c: 7: (876)"},
      {".as", "file \"x.c\"\nline 7\nbogus\n", ": 3: (876)"},
  };
  for (auto &c : cases) {
    astest::parseText(c.text, "NYX14ZQ01", nullptr, nullptr, c.suffix);
    ASSERT_EQ(gLines.size(), 1u) << c.text;
    EXPECT_NE(gLines[0].find(c.where), std::string::npos) << c.suffix << ": " << gLines[0];
    // The position must open the message exactly when the C file is expected; otherwise the
    // assembly file's name comes before ": 3:".
    EXPECT_EQ(gLines[0].find("x.c: 7:") == 0, c.where[0] == 'x') << gLines[0];
  }
}

TEST(AsParser, NestingIsBoundedWithoutRecursion) {
  // Just inside the bound the expression is read; past it the parse stops
  // with 877, as a table-driven parser's stack would.
  std::string deep = "movlw " + std::string(9990, '(') + "7" + std::string(9990, ')') + "\nnop\n";
  auto n = parse(deep);
  EXPECT_EQ(gResult, 0);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0]->op_1.value.v_offs, 7);
  std::string unary = "movlw " + std::string(9990, '~') + "3\n";
  // The count is even, so the complements cancel and 3 comes back; an odd count would give -4.
  n = parse(unary);
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]->op_1.value.v_offs, 3);
  std::string over = "movlw " + std::string(12000, '(') + "1" + std::string(12000, ')') + "\nnop\n";
  parse(over);
  EXPECT_EQ(gResult, 2);
  EXPECT_EQ(numbers(), std::vector<int>({877}));
}

TEST(AsParser, ThreeGoodTokensBeforeTheNextError) {
  // The second line's error comes one token after the error line and is
  // not reported; the fourth line's is.
  auto n = parse("bogus\nbogus 2\nnop\nmovlw )\n");
  // After the second line, nop, its line end and movlw are the three good tokens that let the
  // error at ")" be reported.
  EXPECT_EQ(numbers(), std::vector<int>({876, 876}));
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0]->op_type, (uint32_t)TK_NOOPER);
}

TEST(AsParser, ExpressionPrecedence) {
  auto n = parse("movlw 10-2*3\nmovlw 2*3+1\nmovlw 1+2&6\nmovlw 8-(1+2)*2\nmovlw -(2)\n");
  ASSERT_EQ(n.size(), 5u);
  // The third case shows that & binds more loosely than +: (1+2)&6 is 2, where 1+(2&6) would be 3.
  int64_t want[] = {4, 7, 2, 2, -2};
  for (size_t i = 0; i < 5; i++) EXPECT_EQ(n[i]->op_1.value.v_offs, want[i]) << i;
}

TEST(AsParser, RtsNoteMarksTheSymbolUnderTheOptimizer) {
  const char *text = ";Optim note: uses rts: _f\n; plain\nnop\n";
  auto n = parse(text);
  AsmSymbol *f = sym_find("_f");
  // Without the optimizer the note is an ordinary comment, so _f may be absent altogether or
  // present without the flag.
  EXPECT_TRUE(f == nullptr || !(f->s_flags & SF_USESRTS));
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(vec_size(n[0]->op_comment), 3u);  // a blank line, then both comments
  parse("");
  // Set after the empty parse for the same reason as noMarkers above: a further parse() would
  // clear it.
  gParse.optimize = 1;
  astest::parseMore(text);
  ASSERT_NE(sym_find("_f"), nullptr);
  EXPECT_TRUE(sym_find("_f")->s_flags & SF_USESRTS);
  OpNode *nop = list_first(gSym.current->s_psect.p_node);
  ASSERT_NE(nop, nullptr);
  EXPECT_EQ(vec_size(nop->op_comment), 2u);  // the note is not kept
}
