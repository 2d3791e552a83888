// Statement generation: the output line buffer, rewrite texts, statement
// source texts, uncovered statements and the recursive-call check, over a
// small generated table and the NYX18 target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cg18test.h"
#include "cgtest.h"
#include "alert.h"
#include "bitset.h"
#include "cgen.h"
#include "code.h"
#include "fixmatch_rules.h"
#include "fixrewrite_rules.h"
#include "interrupts.h"
#include "func.h"
#include "sdb.h"
#include "lex.h"
#include "main.h"
#include "matchhooks.h"
#include "nyx18_rules.h"
#include "pred.h"
#include "predicate.h"
#include "optimfunc.h"
#include "outfile.h"
#include "reg.h"
#include "regmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treesswitch.h"
#include "types.h"

namespace {

std::vector<std::string> gWrites;
std::string gLines;
void writeLine(const char *text, uint32_t length) { gWrites.emplace_back(text, length); }
void capture(const char *line) { gLines += line; }
int noPredicate(Node *, uint32_t) { return 0; }
const MatchHooks kHooks = {noPredicate, nullptr};
const ExpandHooks kExpand = {tmplTypeCode, tmplOpText, tmplRegText, nullptr, nullptr, fltConstBits, byteSelectorText,
                             nullptr, nullptr};
int calleeRecursive(Node *call) { return call->t_left != nullptr && call->t_left->t_sym != nullptr &&
                                          (call->t_left->t_sym->s_track & ST_RECURSIVE); }

class Cgen : public cg18test::SelectionTest {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    cg18test::freshSelection();
    lex_begin();
    cgen_stmtReset();
    gOut.write = writeLine;
    gExpand.hooks = &kExpand;
    gExpand.table = &fixmatch_ruleTable;
    gWrites.clear();
    gLines.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    cgen_outReset();
    cgen_expandReset();
    cgen_stmtReset();
  }
  int count(const char *number) {
    int k = 0;
    for (size_t i = 0; (i = gLines.find(number, i)) != std::string::npos; i++) k++;
    return k;
  }
};

void printf_(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cgen_vprintf(fmt, ap);
  va_end(ap);
}

TEST_F(Cgen, LineBuffer) {
  printf_("\tmovlw\t%d\r\tmovwf\t_x", 5);
  EXPECT_TRUE(gWrites.empty());  // a carriage return does not end the line
  asmEndLine();
  ASSERT_EQ(1u, gWrites.size());
  EXPECT_EQ("\tmovlw\t5\n\tmovwf\t_x\n", gWrites[0]);
  /* Longer than the first 256 bytes, and cut at 4095 by the format area. */
  std::string wide(5000, 'a');
  printf_("%s\n", wide.c_str());
  EXPECT_EQ(1u, gWrites.size());  // the newline was cut
  asmEndLine();
  ASSERT_EQ(2u, gWrites.size());
  EXPECT_EQ(4096u, gWrites[1].size());
  gOut.suppress = 1;
  printf_("nop\n");
  asmPutc('x');
  asmEndLine();
  EXPECT_EQ(2u, gWrites.size());
}

TEST_F(Cgen, RewriteTexts) {
  Node *x = id("_x", gTypes.tInt);
  Node *n = mk(O_PLUS, gTypes.tInt, x, newTypedConst(1, gTypes.tInt));
  struct {
    const char *text, *want;
  } rows[] = {
      {"$u", "$U"},       {"a,,b", "a;b"},       {"(x .y :z &q", "(X .Y :Z &Q"},
      {"`$u x,y", "`$u x,Y"}, {"ZN ZL", "2 2"}, {"W9N", "i"},  {"W3N", ""}, {"WN", "w"}, {"ON O9N", "add +"},
      {"$A", "$A"},
  };
  for (auto &r : rows) EXPECT_STREQ(r.want, expandRewriteText(n, r.text)) << r.text;
  /* Digit 3 of W is the other target's type code of the tree. */
  ExpandHooks other = kExpand;
  other.treeTypeCode = [](Node *) { return "ui"; };
  gExpand.hooks = &other;
  EXPECT_STREQ("ui w", expandRewriteText(n, "W3N WN"));
  gExpand.hooks = &kExpand;
  /* C9 is refused: 712 and nothing. */
  EXPECT_STREQ("", expandRewriteText(n, "( C9N"));
  EXPECT_EQ(1, count("(712)"));
}

TEST_F(Cgen, StatementTextsAndUncoveredStatements) {
  /* A source text without a final newline gets one; suppressed, nothing is
  ** written and the registers used still count. */
  Node *t = mk(O_PLUS, gTypes.tInt, id("_a", gTypes.tInt), id("_b", gTypes.tInt));
  t->t_text = "x = a + b;";
  bitset_union(&t->t_used, regSet(1));
  cgen_emitTreeText(t);
  ASSERT_EQ(1u, gWrites.size());
  EXPECT_EQ("x = a + b;\n", gWrites[0]);
  EXPECT_EQ(nullptr, t->t_text);
  gOut.suppress = 1;
  Node *u = mk(O_PLUS, gTypes.tInt, id("_a", gTypes.tInt), id("_b", gTypes.tInt));
  u->t_text = "y;\n";
  bitset_union(&u->t_used, regSet(2));
  cgen_emitTreeText(u);
  gOut.suppress = 0;
  EXPECT_EQ(1u, gWrites.size());
  EXPECT_TRUE(bitset_contains(gStmt.usedRegs, 1));
  EXPECT_TRUE(bitset_contains(gStmt.usedRegs, 2));

  /* No row of the table covers a division: one 712 per position. */
  gStmt.table = &fixmatch_ruleTable;
  gStmt.hooks = &kHooks;
  gStmt.allRegs = regSet(NYX18_ALLREG);
  for (uint32_t line : {7u, 7u, 8u}) {
    Node *d = mk(O_DIV, gTypes.tInt, id("_a", gTypes.tInt), id("_b", gTypes.tInt));
    d->t_file = "m.c";
    d->t_line = line;
    genStatement(d);
  }
  EXPECT_EQ(2, count("(712) can't generate code for this expression")) << gLines;
  EXPECT_TRUE(gWrites.size() == 1u);
}

// A statement's temporaries start at offset 0; the function's maximum keeps
// the largest area any statement used; a tree emitted again (trial
// emissions, then the output) settles its temporaries afresh.
TEST_F(Cgen, TemporaryAreaMaximum) {
  static const char *const none[] = {""};
  static const PatternRow rows[] = {{}};
  PatternRow r = rows[0];
  r.pr_code = "movwf XN";
  r.pr_texts = none;
  r.pr_ntexts = 1;
  RuleTable t{};
  t.rows = &r;
  t.nrows = 1;
  gExpand.table = &t;
  gOptFunc.tempMax = 0;
  gReg.tempOffset = 7;
  for (Type *type : {gTypes.tLong, gTypes.tInt}) {
    Node *n = mk(O_PLUS, type);
    n->t_rows[0] = 0;
    n->t_nmatch = 1;
    n->t_alloc[0] = NYX18_TEMPREG;
    cgen_emitTreeText(n);
    EXPECT_EQ(0u, gReg.tempOffset);
  }
  EXPECT_EQ(4u, gOptFunc.tempMax);
  Node *a = mk(O_PLUS, gTypes.tInt), *b = mk(O_PLUS, gTypes.tInt);
  Node *sum = mk(O_PLUS, gTypes.tInt, a, b);
  sum->t_flag = MATCH_LEFTFIRST;
  for (Node *n : {a, b}) {
    n->t_rows[0] = 0;
    n->t_nmatch = 1;
    n->t_alloc[0] = NYX18_TEMPREG;
  }
  a->t_alloc[0] = NYX18_TEMPREG + 4;  // four bytes, wider than its type
  std::vector<std::string> texts;
  for (int pass = 0; pass < 2; pass++) {
    gWrites.clear();
    cgen_emitTreeText(sum);
    std::string out;
    for (auto &w : gWrites) out += w;
    texts.push_back(out);
  }
  EXPECT_EQ("\tmovwf\t0+0\n\tmovwf\t4+0\n", texts[0]);
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_EQ((uint32_t)NYX18_TEMPREG + 4, a->t_alloc[0]);
}

// The NYX18 label row prints a code label as "l" and its number.
TEST_F(Cgen, CodeLabelRowsPrintTheLabel) {
  predicate_setTable(&nyx18_predicateTable);
  gStmt.table = gExpand.table = &nyx18_ruleTable;
  gStmt.hooks = &nyx18_matchHooks;
  gStmt.allRegs = regSet(NYX18_ALLREG);
  /* Code written for an interrupt level names its labels with the
  ** level's prefix (E18), as its jumps and switch cases do. */
  ExpandHooks withSpecials = kExpand;
  withSpecials.special = [](uint32_t n, Node *node, uint32_t m, uint32_t offset) {
    return emitSpecial(node, n, offset, m);
  };
  gExpand.hooks = &withSpecials;
  struct {
    uint32_t level;
    const char *label, *jump;
  } levels[] = {{1, "\nl5:", "goto\tl5\n"}, {4, "\ni2l5:", "goto\ti2l5\n"}};
  for (auto &lv : levels) {
    gInt.intlevel = lv.level;
    for (uint32_t op : {O_LABEL, O_LABELE}) {
      gWrites.clear();
      genStatement(mk(op, gTypes.tVoid, newTypedConst(5, gTypes.tInt)));
      std::string out;
      for (auto &w : gWrites) out += w;
      EXPECT_NE(std::string::npos, out.find(lv.label)) << out;
    }
    gWrites.clear();
    genStatement(mk(O_JUMP, gTypes.tVoid, newTypedConst(5, gTypes.tInt)));
    std::string out;
    for (auto &w : gWrites) out += w;
    EXPECT_NE(std::string::npos, out.find(lv.jump)) << out;
  }
  gInt.intlevel = 0;
  gExpand.hooks = &kExpand;
  EXPECT_EQ("", gLines);
}

// With the debug file written, a function with line information gets the
// position directives before each statement; the runtime's functions have
// none, and inline assembly marked 0x100000 writes its own.
TEST_F(Cgen, PositionDirectivesForTheDebugFile) {
  char *buf = nullptr;
  size_t len = 0;
  OutFile sdb{};
  sdb.fp = open_memstream(&buf, &len);
  gInt.intlevel = 1;
  Symbol *plain = symLookup("_f"), *runtime = symLookup("_rt");
  runtime->s_flags |= SF_RUNTIME;
  new_func(plain);
  new_func(runtime);
  ASSERT_TRUE(plain->s_func->f_lineinfo);
  ASSERT_FALSE(runtime->s_func->f_lineinfo);
  struct {
    Symbol *func;
    int open;
    uint32_t op, flag;
    int written;
  } cases[] = {
      {plain, 1, O_PLUS, 0, 1},        {runtime, 1, O_PLUS, 0, 0}, {plain, 0, O_PLUS, 0, 0},
      {plain, 1, O_ASM, 0x100000, 0}, {plain, 1, O_ASM, 0, 1},
  };
  uint32_t line = 10;
  for (auto &c : cases) {
    gLex.curFunc = c.func;
    gSdb.file = gCg.sdbFile = c.open ? &sdb : nullptr;
    setSourceFile("m.c");
    gLex.line = ++line;
    Node *t = mk(c.op, gTypes.tInt, id("_a", gTypes.tInt), id("_b", gTypes.tInt));
    t->t_flag = c.flag;
    if (c.op == O_ASM) t->t_asm = t->t_text = ";x";
    gWrites.clear();
    cgen_emitTreeText(t);
    std::string out;
    for (auto &w : gWrites) out += w;
    std::string want = "\tline\t" + std::to_string(line) + "\n";
    EXPECT_EQ(c.written, out.find(want) != std::string::npos) << out << " case " << line;
  }
  gSdb.file = gCg.sdbFile = nullptr;
  gLex.curFunc = nullptr;
  fclose(sdb.fp);
  free(buf);
}

// genTree answers nonzero for a covered tree, as the block trial match
// reads it; a failure leaves the registers it missed in regsWanted, none
// when no row fits the shape.
TEST_F(Cgen, GenTreeCoverAndMissedRegisters) {
  gStmt.table = &fixmatch_ruleTable;
  gStmt.hooks = &kHooks;
  Bitset *all = bitset_clone(regSet(NYX18_ALLREG)), *none = bitset_new();
  Node *k = mk(O_CONST, gTypes.tInt);
  k->t_val = 5;
  EXPECT_NE(0, genTree(k, 96, all));
  EXPECT_EQ(0, genTree(k, 96, none));  // the row clobbers wreg
  ASSERT_NE(nullptr, regsWanted);
  EXPECT_TRUE(bitset_contains(regsWanted, 1));
  Node *d = mk(O_DIV, gTypes.tInt, id("_a", gTypes.tInt), id("_b", gTypes.tInt));
  EXPECT_EQ(0, genTree(d, 96, all));
  EXPECT_TRUE(bitset_isEmpty(regsWanted));
  bitset_destroy(all);
  bitset_destroy(none);
}

// A switch statement is not matched: the target's switch strategies write
// it, after the comment that lists them.
TEST_F(Cgen, SwitchStatementGoesToTheStrategies) {
  gStmt.table = &fixmatch_ruleTable;
  gStmt.hooks = &kHooks;
  gStmt.allRegs = regSet(NYX18_ALLREG);
  Node *cases = mk(O_COMMA, gTypes.tUchar, mk(O_CBRANCH, gTypes.tUchar, newTypedConst(3, gTypes.tUchar), newLabelConst(10)),
                   newLabelConst(20));
  Node *sw = mk(O_SWITCH, gTypes.tUchar, id("_v", gTypes.tUchar), cases);
  sw->t_switch = SWT_SIMPLE;
  genStatement(sw);
  std::string text;
  for (const std::string &w : gWrites) text += w;
  EXPECT_NE(std::string::npos, text.find("; Switch size 1, requested type \"simple\"\n")) << text;
  EXPECT_NE(std::string::npos, text.find(";\tChosen strategy is simple_byte\n")) << text;
  EXPECT_EQ(0, count("(712)")) << gLines;
}

// A statement after inline assembly asks for its psect directive again,
// once; after an assembly comment it does not.
std::vector<int> gPsectForce;
void recordPsect(int force) { gPsectForce.push_back(force); }
TEST_F(Cgen, PsectAgainAfterInlineAssembly) {
  gStmt.ensurePsect = recordPsect;
  gPsectForce.clear();
  auto asmTree = [&](const char *text) {
    Node *a = mk(O_ASM, gTypes.tVoid);
    a->t_asm = text;
    return a;
  };
  auto stmt = [&] { return mk(O_PLUS, gTypes.tInt, id("_a", gTypes.tInt), id("_b", gTypes.tInt)); };
  for (Node *t : {stmt(), asmTree("\tnop\n"), stmt(), stmt(), asmTree("; note\n"), stmt()}) cgen_emitTreeText(t);
  EXPECT_EQ((std::vector<int>{0, 0, 1, 0, 0, 0}), gPsectForce);
}

TEST_F(Cgen, RecursiveCallsClobberingRegisters) {
  Symbol *f = symLookup("_rec");
  f->s_track |= ST_RECURSIVE;
  struct {
    bool leftFirst, callRight, bothInRegs;
    int warn;
  } rows[] = {
      {false, false, true, 1},  // the left operand is emitted second and calls
      {true, true, true, 1},    // the right one is emitted second and calls
      {true, false, true, 0},   // the call is emitted first
      {false, false, false, 0}, // a value not in a register
  };
  int line = 20;
  setSourceFile("r.c");
  for (auto &r : rows) {
    gLines.clear();
    gLex.line = (uint32_t)++line;
    Node *call = mk(O_CALL, gTypes.tInt, id("_rec", gTypes.tInt));
    Node *other = id("_a", gTypes.tInt);
    Node *n = r.callRight ? mk(O_PLUS, gTypes.tInt, other, call) : mk(O_PLUS, gTypes.tInt, call, other);
    if (r.leftFirst) n->t_flag |= MATCH_LEFTFIRST;
    bitset_union(&n->t_left->t_value, regSet(1));
    if (r.bothInRegs) bitset_union(&n->t_right->t_value, regSet(13));
    gStmt.calleeRecursive = calleeRecursive;
    checkRecursiveClobber(n);
    EXPECT_TRUE(n->t_flag & MATCH_RECCALL);
    EXPECT_EQ(r.warn, count("(2033)")) << line;
  }
}

TEST_F(Cgen, RewritingIntoItselfStopsAtTheThirtiethRewrite) {
  gStmt.table = &fixrewrite_ruleTable;
  gStmt.hooks = &kHooks;
  gStmt.allRegs = regSet(NYX18_ALLREG);
  /* 29 rewrites are accepted: the table's row then stops applying. */
  Node *x = id("_x", gTypes.tInt);
  Node *once = rewriteTree(mk(O_NEG, gTypes.tInt, x));
  ASSERT_NE(nullptr, once);
  EXPECT_EQ(O_NEG, once->t_op);
  ASSERT_NE(nullptr, once->t_left);
  EXPECT_EQ(x->t_sym, once->t_left->t_sym);
  EXPECT_EQ(nullptr, rewriteTree(id("_y", gTypes.tInt)));  // no rewrite row
  /* 29 double complements are 29 rewrites; 30 are one too many. */
  for (int pairs : {29, 30}) {
    Node *c = id("_c", gTypes.tInt);
    for (int i = 0; i < 2 * pairs; i++) c = mk(O_COMPL, gTypes.tInt, c);
    if (pairs == 29) {
      Node *r = lowerAndRewrite(c);
      EXPECT_EQ(O_ID, r->t_op);
    } else {
      EXPECT_EXIT(
          {
            alert_setOutputHook(nullptr);
            lowerAndRewrite(c);
            exit(0);
          },
          ::testing::ExitedWithCode(1), "\\(1059\\) rewrite loop");
    }
  }
  /* A tree the target keeps from rewriting is left as it is. */
  gStmt.preGenTree = [](Node *) { return 0; };
  EXPECT_EQ(nullptr, rewriteTree(mk(O_NEG, gTypes.tInt, x)));
  gStmt.preGenTree = nullptr;
  Node *t = mk(O_NEG, gTypes.tInt, id("_z", gTypes.tInt));
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        lowerAndRewrite(t);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "\\(1059\\) rewrite loop");
}

// A rewrite row's code and after-text are intermediate code, expanded for
// the node and read: here each declares a variable named by the node's
// label, the code's before the replacement is made, the after-text's once
// it is.
// Labels are numbered in the order nodes first ask for one and stay with
// their node while the table widens.
TEST_F(Cgen, NodeLabelsStayWithTheirNodes) {
  std::vector<Node> nodes(2000);
  uint64_t first = cgen_nodeLabel(&nodes[0]);
  for (size_t i = 1; i < nodes.size(); i++) EXPECT_EQ(first + i, cgen_nodeLabel(&nodes[i]));
  for (size_t i = 0; i < nodes.size(); i++) EXPECT_EQ(first + i, cgen_nodeLabel(&nodes[i]));
}

TEST_F(Cgen, RewriteCodeIsReadAsIntermediateCode) {
  gStmt.table = &fixrewrite_ruleTable;
  gStmt.hooks = &kHooks;
  gStmt.allRegs = regSet(NYX18_ALLREG);
  Node *x = id("_x", gTypes.tInt);
  Node *n = mk(O_NOT, gTypes.tInt, x);
  std::string label = std::to_string(cgen_nodeLabel(n));
  ASSERT_EQ(nullptr, symFind(("_rw" + label).c_str()));
  Node *r = rewriteTree(n);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(O_ID, r->t_op);
  EXPECT_EQ(x->t_sym, r->t_sym);
  for (const char *prefix : {"_rw", "_rwa"}) {
    Symbol *s = symFind((prefix + label).c_str());
    ASSERT_NE(nullptr, s) << prefix;
    EXPECT_EQ(2u, typeSize(s->s_type)) << prefix;
  }
  EXPECT_EQ("", gLines);
}

const Bitset *calleeSet(Node *call) { return call->t_left->t_sym != nullptr ? call->t_left->t_sym->s_regsused : nullptr; }

TEST_F(Cgen, CallRegistersOfCallees) {
  const MatchHooks hooks = {noPredicate, calleeSet};
  gStmt.hooks = &hooks;
  gStmt.allRegs = regSet(NYX18_ALLREG);
  Node *f = id("_f", gTypes.tInt);
  bitset_union(&f->t_sym->s_regsused, regSet(13));
  Bitset *set = bitset_new();
  collectCallRegs(&set, mk(O_PLUS, gTypes.tInt, f, f));  // not a call
  EXPECT_TRUE(bitset_isEmpty(set));
  collectCallRegs(&set, mk(O_CALL, gTypes.tInt, f));
  EXPECT_TRUE(bitset_contains(set, 13));
  EXPECT_FALSE(bitset_contains(set, 1));
  Node *g = mk(O_STAR, gTypes.tInt);  // through a pointer without targets
  collectCallRegs(&set, mk(O_CALL, gTypes.tInt, g));
  EXPECT_TRUE(bitset_querySubset(set, regSet(NYX18_ALLREG)));
  bitset_destroy(set);
}

}  // namespace
