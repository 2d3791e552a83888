// The assembly text and the listing: operand values, psect lines with their
// flags, "file" and "line" lines, labels with comments, and the listing's
// line forms (comment lines, long lines, pages).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "emasm.h"
#include "emlist.h"
#include "objout.h"
#include "vector.h"

namespace {

// Resets the object, text and listing output on top of the core tables, which astest::start does
// not do. Settings such as hexConstants or pageWidth must therefore be made after this call.
void begin(void) {
  astest::start("NYX14ZQ01");
  obj_reset();
  asmtext_reset();
  listing_reset();
}

// The expression goes into the shared output buffer; clearing it first keeps text left by earlier
// writes out of the result.
std::string exprText(const AsmValue &v) {
  asmout_clear();
  asm_write_expr(&v);
  return asmout_take();
}

// Everything written to a stream by fn.
template <typename F>
std::string captured(FILE **where, F fn) {
  FILE *f = tmpfile();
  *where = f;
  // The stream is in place only while fn runs. It is taken away again before the file is closed,
  // so the writer is never left with a closed stream.
  fn();
  *where = nullptr;
  fflush(f);
  rewind(f);
  std::string s;
  // c is an int so that EOF stays distinct from a byte of 0xFF.
  for (int c; (c = fgetc(f)) != EOF;) s += (char)c;
  fclose(f);
  return s;
}

// Builds the statement directly, without the parser, and adds it at the end of the psect, so the
// order of calls is the order in the text.
OpNode *movlw(AsmSymbol *psect, int64_t k) {
  OpNode *n = op_alloc();
  n->op_type = TK_MOVLW;
  n->op_subop = 11;
  n->op_1.kind = OK_LITERAL;
  expr_setConst(&n->op_1.value, k);
  op_append(psect, n);
  return n;
}

AsmSymbol *psect(const char *name) {
  AsmSymbol *p = sym_lookup(name, SYM_PSECT);
  // Made only when missing, so a second call with the same name keeps the nodes already there.
  if (p->s_psect.p_node == nullptr) p->s_psect.p_node = list_newPsectList(p);
  return p;
}

}  // namespace

TEST(AsEmasm, OperandValues) {
  begin();
  AsmValue v;
  expr_setConst(&v, 65);
  EXPECT_EQ(exprText(v), "65");
  gAsmText.hexConstants = 1;
  EXPECT_EQ(exprText(v), "0x41");
  gAsmText.hexConstants = 0;

  AsmValue s{};
  s.v_rtype = AV_STRING;
  s.v_name = "AB\n";
  // Printable characters stay in quotes; the newline leaves them and follows as its decimal code,
  // 10.
  EXPECT_EQ(exprText(s), "\"AB\",10");

  AsmSymbol *l = sym_newLabel();
  l->s_name = "";
  l->s_index = 5;
  AsmValue ref;
  expr_setSymbol(&ref, l, 3);
  // A label from sym_newLabel is written as L and its index, then the offset.
  EXPECT_EQ(exprText(ref), "L5+3");

  AsmValue fwd{};
  fwd.v_rtype = AV_TLABF;
  fwd.v_offs = 1;
  EXPECT_EQ(exprText(fwd), "1f");

  // An operator node: operands that are not plain get parentheses, an
  // offset on the node wraps it.
  AsmSymbol *x = sym_lookup("x", 0);
  AsmValue sum, lo{}, three;
  expr_setSymbol(&sum, x, 0);
  expr_setConst(&three, 3);
  AsmValue node{};
  node.v_rtype = AV_SHL;
  node.v_left = &sum;
  node.v_right = &three;
  lo.v_rtype = AV_LOW;
  lo.v_left = &node;
  lo.v_offs = 1;
  // Read from inside: x shl 3 is an operator node, so it gets parentheses as the operand of low;
  // the offset 1 belongs to the low node and brings the outer pair.
  EXPECT_EQ(exprText(lo), "(low (x shl 3)+1)");
}

TEST(AsEmasm, ProgramLinesAndPsectFlags) {
  begin();
  AsmSymbol *q = psect("q");
  q->s_flags |= PF_LOCAL;
  q->s_psect.p_class = sym_lookup("DATA", SYM_CLASS);
  q->s_psect.p_space = 1;
  q->s_psect.p_delta = 1;
  q->s_psect.p_pad = 4;
  AsmSymbol *p = psect("p");
  p->s_flags |= PF_GLOBAL;
  p->s_psect.p_optim = 1 | 0x2 | 0x10;  // optim=merge:pa
  // The stored number is not the printed one: 2 comes out as split=0, while p_merge 1 comes out as
  // merge=1. Psect q sets neither and its line shows neither.
  p->s_psect.p_split = 2;
  p->s_psect.p_merge = 1;
  movlw(q, 0x41);
  std::string text = captured(&gAsmText.out, [] { asm_write_program(0); });
  // Both psects are declared at the top in the order they were made, but only q, which has a
  // statement, gets a section of its own.
  EXPECT_EQ(text,
            "\tprocessor\tNYX14ZQ01\n"
            "\tpsect\tq,local,class=DATA,space=1,delta=1,pad=4\n"
            "\tpsect\tp,global,merge=1,split=0,optim=merge:pa\n"
            "\n\tpsect\tq\n"
            "\tmovlw\t65\n");
}

TEST(AsEmasm, FileLineAndLabelLines) {
  begin();
  AsmSymbol *p = psect("text0");
  OpNode *a = movlw(p, 1), *b = movlw(p, 2);
  a->op_cfile = b->op_cfile = "a.c";
  a->op_cline = 3;
  b->op_cline = 4;
  EXPECT_STREQ(asm_write_insn(a, ASMW_PLAIN), "\tfile\t\"a.c\"\n\tline\t3\n\tmovlw\t1\n");
  // The writer remembers the position last written: the file is still a.c, so only the line
  // changes. These calls depend on their order.
  EXPECT_STREQ(asm_write_insn(b, ASMW_PLAIN), "\tline\t4\n\tmovlw\t2\n");
  EXPECT_STREQ(asm_write_insn(b, ASMW_COMPARE), "\tmovlw\t2\n");

  OpNode *l = op_alloc();
  l->op_type = OPT_LABEL;
  l->op_label = sym_lookup("start", 0);
  l->op_comment = vec_new();
  vec_add(l->op_comment, "\n");  // comment lines as the parser keeps them
  vec_add(l->op_comment, ";first\n");
  op_append(p, l);
  // Comments are added as they stand after the label's tab, so the lone newline entry is what ends
  // the label's line. The compare form drops them.
  EXPECT_STREQ(asm_write_insn(l, ASMW_PLAIN), "start:\t\n;first\n");
  EXPECT_STREQ(asm_write_insn(l, ASMW_COMPARE), "start:\n");

  // An operand kind above 4 is 809, a statement without a row 810; the
  // text goes on.
  OpNode *odd = movlw(p, 1);
  odd->op_1.kind = 7;
  EXPECT_STREQ(asm_write_insn(odd, ASMW_COMPARE), "\tmovlw\t\n");
  OpNode *df = movlw(p, 1);
  df->op_type = TK_DF;
  df->op_subop = 4;
  asm_write_insn(df, ASMW_COMPARE);
  // Covers everything since begin(), so it also shows that the earlier writes reported nothing.
  EXPECT_EQ(astest::numbers(), std::vector<int>({809, 810}));
  EXPECT_NE(astest::gLines.back().find("unknown op \"df\" in emasm()"), std::string::npos);
}

TEST(AsEmlist, LineForms) {
  begin();
  gListing.pageWidth = 132;
  std::string out = captured(&gListing.out, [] {
    listing_line(";; a comment");
    listing_line(std::string(200, 'x').c_str());
  });
  // Skips the page header by starting at the first numbered line.
  size_t body = out.find("     1");
  ASSERT_NE(body, std::string::npos);
  std::vector<std::string> lines;
  for (size_t p = body; p < out.size();) {
    size_t nl = out.find('\n', p);
    lines.push_back(out.substr(p, nl - p));
    p = nl + 1;
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "     1 ;; a comment");
  // The width of 132 is 6 for the number, 26 blanks and 100 characters of text, so 200 characters
  // take two lines. The second has a + in place of a number.
  EXPECT_EQ(lines[1], "     2" + std::string(26, ' ') + std::string(100, 'x'));
  EXPECT_EQ(lines[2], "      +" + std::string(25, ' ') + std::string(100, 'x'));

  // Form length 20: a form feed after every 16th line of a page, the five
  // header lines included.
  begin();
  gListing.pageWidth = 132;
  gListing.formLength = 20;
  out = captured(&gListing.out, [] {
    for (int i = 0; i < 30; i++) listing_line("\tnop");
  });
  std::vector<size_t> linesPerPage;
  size_t start = 0;
  for (size_t ff; (ff = out.find('\f', start)) != std::string::npos; start = ff + 1) {
    size_t n = 0;
    for (size_t k = start; k < ff; k++) n += out[k] == '\n';
    linesPerPage.push_back(n);
  }
  // Five header lines leave 11 of the 16 for text, so 30 lines fall into 11, 11 and 8. The last
  // page is not full, has no form feed after it and is not counted.
  EXPECT_EQ(linesPerPage, std::vector<size_t>({16, 16}));
  EXPECT_NE(out.find("Page 2"), std::string::npos);
}
