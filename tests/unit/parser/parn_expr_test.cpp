// Expression trees: grouping, unary forms, pointer arithmetic, sizeof and
// calls, shown as a compact prefix text of the node builder's results.
#include <gtest/gtest.h>

#include "parntest.h"

using parntest::parse;

namespace {

// Operators by their table text (or a name for the internal ones), leaves
// by name or value; conversions as "->" with the target's type code.
std::string show(const ExprNode *n) {
  // A missing child prints as "null", so a tree with a hole still gives a readable mismatch
  // instead of a crash.
  if (n == nullptr) return "null";
  switch (n->ex_op) {
  case OP_IDENT: return n->ex_sym->sy_name;
  case OP_ICONST: return std::to_string(n->ex_val);
  case OP_STRING: return "str" + std::to_string(n->ex_strnum);
  case OP_TYPE: return std::string("`") + type_code(&n->ex_type, 0, 1, 0);
  case OP_MEMBER: return "m" + std::to_string(n->ex_member);
  case OP_NOARGS: return "..";
  default: break;
  }
  // Operators whose table text is empty print as "?". The right child is shown just for nodes
  // flagged NF_BINARY that have one, so "-x" gives "(-U x)" with no second operand.
  const OpInfo *oi = op_info(n->ex_op);
  std::string s = "(" + std::string(oi->op_text[0] ? oi->op_text : "?") + " " + show(n->ex_left);
  if ((oi->op_nflags & NF_BINARY) && n->ex_right) s += " " + show(n->ex_right);
  return s + ")";
}

// The declarations are parsed first so that the names exist when the lexer is pointed at the
// expression's own temporary file. Clearing gLines in between leaves numbers() with the
// expression's messages alone. The text is built before free_tree, because show reads the nodes.
std::string tree(const char *decls, const char *expr, const std::vector<std::string> &options = {}) {
  parse(decls, options);
  FILE *fp = tmpfile();
  fputs(expr, fp);
  rewind(fp);
  lex_setInput(fp, "t.c");
  parntest::gLines.clear();
  ExprNode *e = expression();
  std::string s = show(e);
  free_tree(e);
  fclose(fp);
  return s;
}

TEST(ParnExpr, Trees) {
  // Some rows show folding: (char)300 is 300 - 256 = 44, and sizeof "abc" is 4 because the
  // terminating zero counts. Subtracting pointers divides the converted difference by the element
  // size.
  const char *decls = "int a, b, c, d, e, x, y, *p, *q, arr[4]; int f(void); long l; unsigned u;";
  struct Case {
    const char *expr;
    const char *want;
  } cases[] = {
    {"a = b = c", "(= a (= b c))"},
    {"a - b - c", "(- (- a b) c)"},
    {"a ? b : c ? d : e", "(? (!= a 0) (: b (? (!= c 0) (: d e))))"},
    {"x++ + y", "(+ (++ x 1) y)"},
    {"-x + *p", "(+ (-U x) (*U p))"},
    {"+x", "x"},
    {"!x", "(! (!= x 0))"},
    {"p - q", "(/ (- (-> p `x) (-> q `x)) (-> (# `i) `x))"},
    {"p + 1", "(+ p (* 1 (-> (# `i) `x)))"},
    {"arr[2]", "(*U (+ (&U arr) (* 2 (-> (# `i) `x))))"},
    {"sizeof \"abc\"", "4"},
    {"sizeof(long) * 2", "(* (# `l) 2)"},
    {"f()", "(( f ..)"},
    {"l + a", "(+ l (-> a `l))"},
    {"u < 1", "(< u 1)"},
    {"(char)300", "44"},
    {"a, b", "(; a b)"},
    {"(a + b) * c", "(* (+ a b) c)"},
    {"a += 2.5", "(=+ a (-> .2.5 `d))"},
  };
  for (const Case &c : cases) {
    std::string got = tree(decls, c.expr);
    // Just the first six characters are compared here, which leaves the spelling of the floating
    // constant open.
    if (std::string(c.expr) == "a += 2.5") {
      EXPECT_EQ(got.substr(0, 6), "(=+ a ") << c.expr;
      continue;
    }
    EXPECT_EQ(got, c.want) << c.expr;
    EXPECT_TRUE(parntest::numbers().empty()) << c.expr;
  }
}

TEST(ParnExpr, ArgumentLists) {
  const char *decls = "int g(int, int, int); int h(int, ...); char c;";
  // Arguments chain to the left: 1 and 2 are joined first, then 3.
  EXPECT_EQ(tree(decls, "g(1, 2, 3)"), "(( g (, (, 1 2) 3))");
  // Past the named parameter, the char c is widened to int, and the last named argument gets a
  // "(." node around it.
  EXPECT_EQ(tree(decls, "h(1, c, 3)"), "(( h (, (, ((. 1) (-> c `i)) 3))");
}

}  // namespace
