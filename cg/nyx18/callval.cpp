/*
** callval: the call operands of operators moved into temporaries.
*/
#include "callval.h"

#include "code.h"
#include "frame.h"
#include "lex.h"
#include "sym.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

/* The operators whose operands are values read at once: the arithmetic,
** the relations and the conditions of branches.  A compound assignment
** reads its right operand only (the left is its destination). */
static int callval_operator(uint32_t op) {
  switch (op) {
  case O_PLUS: case O_MINUS: case O_MUL: case O_DIV: case O_MOD: case O_AND: case O_OR: case O_XOR:
  case O_SHL: case O_SHR: case O_EQ: case O_NE: case O_LT: case O_LE: case O_GT: case O_GE:
  case O_NOT: case O_COMPL: case O_NEG: case O_CBRANCH:
    return 1;
  case O_ASPLUS: case O_ASMINUS: case O_ASMUL: case O_ASDIV: case O_ASMOD: case O_ASAND: case O_ASOR:
  case O_ASXOR: case O_ASSHL: case O_ASSHR:
    return 2;
  default: return 0;
  }
}

/* The runtime routines the rewrite rows call: their values are taken where
** they are by the rows that made the calls, and their callees' registers
** are known, so they keep their place (but for a byte value beside another
** call, below). */
static int callval_isRuntime(const Node *call) {
  const Node *f = call->t_left;
  if (f == nullptr || f->t_op != O_ID || f->t_sym == nullptr || f->t_sym->s_basename == nullptr) return 0;
  return code_runtimeIndex(f->t_sym->s_basename) >= 0;
}

/* The place holding a call with a value at *at or below its conversions
** (a runtime routine's too when runtime is set); null when there is none. */
static Node **callval_place(Node **at, int runtime) {
  while (*at != nullptr && (*at)->t_op == O_CONV) at = &(*at)->t_left;
  Node *n = *at;
  if (n == nullptr || n->t_op != O_CALL || n->t_type == nullptr || typeSize(n->t_type) == 0 ||
      (!runtime && callval_isRuntime(n)))
    return nullptr;
  return at;
}

static int callval_isCall(Node *n, void *arg) {
  (void)arg;
  return n->t_op == O_CALL;
}

static void callval_one(Vector *list, Node **at, Node *(*walk)(Vector *, Node *), int runtime) {
  Node **place = callval_place(at, runtime);
  if (place == nullptr) return;
  Node *call = *place;
  Symbol *temp = newTempVar(gLex.curFunc, call);
  *place = idNode(temp);
  vec_add(list, buildtree(O_ASSIGN, idNode(temp), walk(list, call)));
}

void callval_hoist(Vector *list, Node *node, Node *(*walk)(Vector *, Node *)) {
  if (node == nullptr || gLex.curFunc == nullptr) return;
  int kind = callval_operator(node->t_op);
  if (kind == 0) return;
  if (kind == 1) callval_one(list, &node->t_left, walk, 0);
  if (op_arity(node->t_op) != BINARY || node->t_op == O_CBRANCH) return;
  /* A runtime routine's byte value stays where its call leaves it, in W,
  ** only while the other operand calls nothing: with calls on both sides
  ** the right one's value waits in a temporary.  (A wider value is
  ** copied out of the routine's block into a scratch register.) */
  int both = kind == 1 && nodeSize(node) == 1 && node->t_left != nullptr &&
             treeFind(node->t_left, nullptr, callval_isCall) != nullptr;
  callval_one(list, &node->t_right, walk, both);
}
