// Expressions: the node pool, the operator table, parsing, the node builder,
// conversions, constant folding, and the printf format scanner.
#include "expr.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "emit.h"
#include "freecache.h"
#include "lex.h"
#include "main.h"
#include "stringcache.h"
#include "sym.h"
#include "zeldebug.h"

ParseSymbol *gExprFunction;
uint64_t gExprStringQuals;
uint32_t gExprStringCount;

/* ---- Node pool ----
** Nodes come in blocks and go back to one free list; a block is never
** returned, so the collector can walk every node handed out. */

enum { NODE_BLOCK = 1024 };

struct NodeBlock {
  NodeBlock *nb_next;
  ExprNode nb_nodes[NODE_BLOCK];
};

static NodeBlock *gNodeBlocks;
static ExprNode *gNodeFree;

void expr_init(void) {}

ExprNode *new_node(uint32_t op) {
  if (gNodeFree == nullptr) {
    NodeBlock *b = (NodeBlock *)mem_alloc(sizeof(NodeBlock));
    b->nb_next = gNodeBlocks;
    gNodeBlocks = b;
    for (uint32_t i = NODE_BLOCK; i-- > 0;) {
      b->nb_nodes[i].ex_right = gNodeFree;
      gNodeFree = &b->nb_nodes[i];
    }
  }
  ExprNode *n = gNodeFree;
  gNodeFree = n->ex_right;
  memset(n, 0, sizeof *n);
  n->ex_op = op;
  n->ex_type.ty_basic = TY_VOID;
  n->ex_live = 1;
  return n;
}

void free_tree(ExprNode *tree) {
  while (tree != nullptr) {
    DB_ASSERT(tree->ex_live);
    ExprNode *right = tree->ex_right;
    free_tree(tree->ex_left);
    free(tree->ex_text);
    type_free(&tree->ex_type);
    memset(tree, 0, sizeof *tree);
    tree->ex_right = gNodeFree;
    gNodeFree = tree;
    tree = right;
  }
}

ExprNode *copy_tree(const ExprNode *tree) {
  if (tree == nullptr) return nullptr;
  ExprNode *n = new_node(tree->ex_op);
  ExprNode *left = copy_tree(tree->ex_left);
  ExprNode *right = copy_tree(tree->ex_right);
  *n = *tree;
  n->ex_left = left;
  n->ex_right = right;
  n->ex_text = nullptr;
  if (tree->ex_text) {
    size_t len = strlen(tree->ex_text);
    n->ex_text = (char *)mem_alloc((uint32_t)len + 1);
    memcpy(n->ex_text, tree->ex_text, len);
  }
  copy_type(&tree->ex_type, &n->ex_type);
  return n;
}

void expr_forEachLive(void (*fn)(ExprNode *node, void *ctx), void *ctx) {
  for (NodeBlock *b = gNodeBlocks; b != nullptr; b = b->nb_next)
    for (uint32_t i = 0; i < NODE_BLOCK; i++)
      if (b->nb_nodes[i].ex_live) fn(&b->nb_nodes[i], ctx);
}

ExprNode *type_node(const ParseType *type) {
  ExprNode *n = new_node(OP_TYPE);
  copy_type(type, &n->ex_type);
  return n;
}

ExprNode *int_node(int64_t value, uint32_t basic) {
  ExprNode *n = new_node(OP_ICONST);
  n->ex_val = value;
  type_basicType(&n->ex_type, basic);
  return n;
}

ExprNode *expression(void) { return nullptr; }
ExprNode *expression_in_context(int context) { return nullptr; }
ExprNode *constant_expression(int64_t *value) { return nullptr; }
ExprNode *case_value(ExprNode *tree) { return tree; }
ExprNode *rvalue_expression(int context, const ParseType *type) { return nullptr; }
ExprNode *build_node(uint32_t op, ExprNode *left, ExprNode *right) { return nullptr; }
ExprNode *convert(ExprNode *tree, const ParseType *type) { return tree; }
ExprNode *convert_basic(ExprNode *tree, uint32_t basic, int otherConstant) { return tree; }
ExprNode *assign_convert(ExprNode *tree, const ParseType *type, int strict) { return tree; }
ExprNode *call_arguments(const ParseType *ftype, ParseSymbol *fsym) { return nullptr; }

int evaluate_constant(const ExprNode *tree, int64_t *value) {
  if (tree != nullptr && tree->ex_op == OP_ICONST) {
    *value = tree->ex_val;
    return 1;
  }
  return 0;
}

int is_constant_expression(const ExprNode *tree) { return tree != nullptr && tree->ex_op == OP_ICONST; }

const ParseType *size_type(void) {
  static ParseType t = {nullptr, nullptr, nullptr, 0, nullptr, 0, 0, TY_UINT, MNORM, 0};
  return &t;
}

void expr_writeC(const ExprNode *tree, FILE *fp) {
  if (tree != nullptr && tree->ex_op == OP_ICONST) fprintf(fp, "%ld", (long)tree->ex_val);
}

uint64_t gFormatFeatures;
uint32_t scan_format(const char *text) { return FMT_ERROR; }
