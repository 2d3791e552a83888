/*
** cond: the NYX18 register visitor, lowering conditional values.
**
** Always the two-jump form of lowerQuest: it evaluates exactly one arm on
** every path whatever the arms and the destination are, so no aliasing or
** volatility test is needed to keep it correct.
*/
#include "cond.h"
#include "callval.h"
#include "coderet.h"

#include "lex.h"
#include "lower.h"
#include "sym.h"
#include "target.h"
#include "frame.h"
#include "hooks.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

/* The arithmetic-class query is the type check: it ends the run with 1096
** on a type qualified twice. */
static void cond_checkType(const Node *n) {
  if (n != nullptr) (void)typeArith(n->t_type);
}

static Node *cond_visitor(void *context, Node *node, int cond, int generated, int valueUsed) {
  (void)cond, (void)generated, (void)valueUsed;
  return lowerCondOperands((Vector *)context, node);
}

/* The conditional operands inside a tree lowered with this visitor. */
static Node *cond_walk(Vector *list, Node *tree) { return treeWalk(WALK_PRE, list, tree, cond_visitor, 0, 0, 0); }

static Node *cond_label(uint64_t label) { return buildtree(O_LABEL, newLabelConst((int64_t)label), nullptr); }

static Node *cond_temp(Node *node) { return idNode(newTempVar(gLex.curFunc, node)); }

static int cond_isStep(Node *n, void *arg) {
  (void)arg;
  return n->t_op == O_INCR || n->t_op == O_DECR;
}

/* A returned value to the return place.  A byte is returned in W, and a
** ++ or -- in it steps its operand after the value is taken, with code
** that loads W: the value waits in a temporary until then (its
** conditionals lowered there unless walked is set). */
static Node *cond_toPlace(Vector *list, Node *ret, int walked) {
  Node *v = ret->t_left;
  if (gLex.curFunc != nullptr && v != nullptr && nodeSize(ret) == 1 && treeFind(v, nullptr, cond_isStep) != nullptr) {
    Node *temp = cond_temp(v);
    vec_add(list, buildtree(O_ASSIGN, temp, walked ? v : cond_walk(list, v)));
    ret->t_left = treeCopyNode(temp);
  }
  return ret_toPlace(ret);
}

/* op applied to a copy of dest and the value, or ")" over the value.  A
** returned arm goes to the return place at once, as a plain returned value
** does, under either stack model: left as a return, its rows stored the
** arm at its own narrowed size (one byte of a pointer whose callers read
** the place's two), and a later round took a 4-byte arm for a byte in W. */
static Node *cond_apply(uint32_t op, Node *dest, Node *value, Vector *list) {
  if (op == O_FORCE) {
    /* Not built by buildtree: that links the function's value to the arm
    ** once more, after the return place took its size, and the pointer
    ** sizes then narrowed the value its callers read below the place. */
    Symbol *fn = gLex.curFunc;
    if (fn == nullptr || !typeIs(fn->s_type, T_FTN)) return buildtree(O_FORCE, value, nullptr);
    Node *r = newNode();
    r->t_op = O_FORCE;
    r->t_left = value;
    r->t_type = typeSub(fn->s_type);
    return cond_toPlace(list, r, 1);
  }
  return buildtree(op, treeCopyNode(dest), value);
}

Node *lowerQuest(uint32_t op, Node *dest, Node *cond, Node *a, Node *b, Vector *list) {
  uint64_t L1 = newLabel(), L2 = newLabel();
  lowerStmt(buildtree(O_CBRANCH, cond, newLabelConst((int64_t)L1)), list);
  vec_add(list, cond_apply(op, dest, cond_walk(list, b), list));
  vec_add(list, buildtree(O_JUMP, newLabelConst((int64_t)L2), nullptr));
  vec_add(list, cond_label(L1));
  vec_add(list, cond_apply(op, dest, cond_walk(list, a), list));
  if (op == O_FORCE) return cond_label(L2);
  vec_add(list, cond_label(L2));
  return dest;
}

/* A "?" node's parts, the "?" and ":" nodes freed; 0 when malformed. */
static int cond_splitQuest(Node *q, Node **c, Node **a, Node **b) {
  Node *colon = q->t_right;
  if (q->t_left == nullptr || colon == nullptr || colon->t_op != O_COLON || colon->t_left == nullptr ||
      colon->t_right == nullptr)
    return 0;
  *c = q->t_left;
  *a = colon->t_left;
  *b = colon->t_right;
  freeNode(colon);
  freeNode(q);
  return 1;
}

static int cond_isAssign(uint32_t op) {
  switch (op) {
  case O_ASSIGN: case O_ASAND: case O_ASPLUS: case O_ASMINUS: case O_ASXOR: case O_ASOR: return 1;
  default: return 0;
  }
}

/* The comparison code is written for ==, !=, < and >= with any constant on
** the right.  A constant on the left changes sides with the relation
** mirrored; then > and <= exchange two variable operands, while against a
** constant they move the constant by one (x > c is x >= c+1), and a
** constant at the top of the left operand's range gives the fixed outcome
** through the bottom of that range (x > max is x < min, never true; x <=
** max is x >= min, always true). */
static void cond_turnCompare(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  if (l == nullptr || r == nullptr || l->t_type == nullptr) return;
  uint32_t arith = typeArith(l->t_type);
  if (arith != 1 && arith != 2) return;
  if (l->t_op == O_CONST && r->t_op != O_CONST) {
    n->t_left = r;
    n->t_right = l;
    l = n->t_left;
    r = n->t_right;
    switch (n->t_op) {
    case O_LT: n->t_op = O_GT; break;
    case O_GT: n->t_op = O_LT; break;
    case O_LE: n->t_op = O_GE; break;
    case O_GE: n->t_op = O_LE; break;
    default: break;
    }
    if (typeArith(l->t_type) != arith) return;
  }
  if (n->t_op != O_GT && n->t_op != O_LE) return;
  if (r->t_op != O_CONST) {
    tree_swapCompare(n);
    return;
  }
  uint32_t size = typeSize(l->t_type);
  if (size == 0 || size > 8) return;
  uint32_t bits = size * 8;
  uint64_t mask = bits == 64 ? ~0ull : (1ull << bits) - 1;
  int atTop;
  int64_t bottom;
  if (arith == 2) {
    atTop = ((uint64_t)r->t_val & mask) == mask;
    bottom = 0;
  } else {
    int64_t top = (int64_t)(mask >> 1);
    atTop = r->t_val >= top;
    bottom = -top - 1;
  }
  int gt = n->t_op == O_GT;
  if (atTop) {
    r->t_val = bottom;
    n->t_op = gt ? O_LT : O_GE;
  } else {
    r->t_val = (int64_t)(((uint64_t)r->t_val + 1) & mask);
    if (arith == 1 && bits < 64 && (r->t_val >> (bits - 1)) != 0) r->t_val -= (int64_t)1 << bits;
    n->t_op = gt ? O_GE : O_LT;
  }
}

/* A pointer pushed for a reentrant callee keeps the size the pointer had
** when the call was lowered, before the pointer sizes were known (3
** bytes), and so may the node of a pointer variable pushed; the variable
** itself has its final size since, which is the parameter's (a pointer of
** another kind would come under a conversion).  Both take it. */
static void cond_pushSizes(Node *args) {
  if (args == nullptr || args->t_seq == nullptr) return;
  for (uint32_t i = 0; i < vec_size(args->t_seq); i++) {
    Node *e = (Node *)vec_elementAt(args->t_seq, i);
    Node *v = e != nullptr && e->t_op == O_PUSH ? e->t_left : nullptr;
    if (v == nullptr || !nodeIsPointer(e) || !nodeIsPointer(v)) continue;
    if (v->t_op == O_ID && v->t_sym != nullptr && typeIs(v->t_sym->s_type, T_PTR) &&
        typeSize(v->t_sym->s_type) < nodeSize(v))
      v->t_type = v->t_sym->s_type;
    if (nodeSize(v) < nodeSize(e)) e->t_type = v->t_type;
  }
}


/* A call of the function whose arguments are built (arg): its own
** arguments go to the same block. */
static int cond_isCallOf(Node *n, void *arg) {
  if (!callIsCounted(n)) return 0;
  const Symbol *f = n->t_funptr;
  if (f == nullptr && n->t_left != nullptr && n->t_left->t_op == O_ID) f = n->t_left->t_sym;
  return f != nullptr && f == (const Symbol *)arg;
}

/* The arguments of a compiled callee go to its block (or W) one after
** the other, and a call of the same callee inside an argument writes that
** block again (the allocator keeps other callees' blocks apart from it):
** such a call runs before the others are stored when it is in the one
** argument to memory that has one (argAssignOrder puts that first).  A
** further argument with one, and one for W while other arguments are
** stored (W is loaded last, and the stores need it), is worked into a
** temporary ahead of the statement. */
static void cond_argCalls(Vector *list, Node *args) {
  Symbol *f = args->t_funptr;
  if (gLex.curFunc == nullptr || args->t_seq == nullptr || f == nullptr) return;
  uint32_t n = vec_size(args->t_seq), assigns = 0;
  Node *kept = nullptr;
  for (uint32_t i = 0; i < n; i++) {
    Node *e = (Node *)vec_elementAt(args->t_seq, i);
    if (e != nullptr && e->t_op == O_ASSIGN) assigns++;
  }
  for (int regs = 0; regs < 2; regs++) {
    for (uint32_t i = 0; i < n; i++) {
      Node *e = (Node *)vec_elementAt(args->t_seq, i);
      if (e == nullptr || e->t_op != O_ASSIGN || e->t_left == nullptr || e->t_right == nullptr) continue;
      if ((e->t_left->t_op == O_REG) != (regs == 1) || treeFind(e->t_right, f, cond_isCallOf) == nullptr) continue;
      if (kept == nullptr && (!regs || assigns == 1)) {
        kept = e;
        continue;
      }
      Node *temp = cond_temp(e->t_right);
      vec_add(list, buildtree(O_ASSIGN, temp, cond_walk(list, e->t_right)));
      e->t_right = treeCopyNode(temp);
    }
  }
  /* The arguments were ordered when the call was made, and a call that
  ** a rewrite made of an operator since (a quotient's routine) was none
  ** then: the kept one goes ahead of every other store to the block. */
  if (kept != nullptr && kept->t_left->t_op != O_REG) {
    uint32_t at = vec_indexOf(args->t_seq, kept);
    for (uint32_t i = 0; i < at; i++) {
      Node *e = (Node *)vec_elementAt(args->t_seq, i);
      if (e == nullptr || e->t_op != O_ASSIGN || e->t_left == nullptr || e->t_left->t_op == O_REG) continue;
      vec_move(args->t_seq, at, i);
      break;
    }
  }
}

static int cond_isLowered(Node *n, void *arg) {
  (void)arg;
  return n->t_op == O_QUEST || n->t_op == O_ANDAND || n->t_op == O_OROR;
}

/* A conditional value of an argument (a "&&" or "||" the optimiser made
** of "&" or "|" over two truth values after the statement was lowered)
** goes to a temporary ahead of the statement, and the argument list
** stores the temporary.  Worked into the parameter itself, as into a
** plain variable, its stores would stand ahead of the statement with the
** argument gone from the list: no code of the caller reads a compiled
** callee's parameter, so the optimiser drops them as dead, and the call
** reads whatever the block held. */
static void cond_argValues(Vector *list, Node *args) {
  if (gLex.curFunc == nullptr || args->t_seq == nullptr) return;
  for (uint32_t i = 0; i < vec_size(args->t_seq); i++) {
    Node *e = (Node *)vec_elementAt(args->t_seq, i);
    if (e == nullptr || e->t_op != O_ASSIGN || e->t_right == nullptr || !cond_isLowered(e->t_right, nullptr)) continue;
    e->t_right = lowerCondOperands(list, e->t_right);
  }
}

Node *lowerCondOperands(Vector *list, Node *node) {
  if (node == nullptr) return node;
  callval_hoist(list, node, cond_walk);
  Node *c, *a, *b;
  switch (node->t_op) {
  case O_SEMI: case O_COMMA: {
    /* A conditional right of a comma is worked ahead of the statement:
    ** the left goes there first, or "(s = 1, s ^= k ? a : b)" worked the
    ** "^=" before "s = 1". */
    Node *l = node->t_left, *r = node->t_right;
    if (gLex.curFunc == nullptr || l == nullptr || r == nullptr || !treeEffects(l) ||
        treeFind(r, nullptr, cond_isLowered) == nullptr)
      return node;
    vec_add(list, cond_walk(list, l));
    freeNode(node);
    return lowerCondOperands(list, r);
  }
  case O_LT: case O_LE: case O_GT: case O_GE:
    cond_checkType(node->t_left);
    cond_turnCompare(node);
    return node;
  case O_NE: case O_CONV: case O_EQ:
    cond_checkType(node->t_left);
    return node;
  case O_ANDAND: case O_OROR:
    if (gLex.curFunc == nullptr) return node;
    return lowerCondAssign(O_ASSIGN, cond_temp(node), node, list);
  case O_QUEST: {
    if (gLex.curFunc == nullptr) return node;
    Node *temp = cond_temp(node);
    if (!cond_splitQuest(node, &c, &a, &b)) {
      freeTree(temp);
      return node;
    }
    return lowerQuest(O_ASSIGN, temp, c, a, b, list);
  }
  case O_CALLARGS:
    ret_argsInW(node);
    cond_pushSizes(node);
    cond_argCalls(list, node);
    cond_argValues(list, node);
    return node;
  case O_SWITCH: {
    /* The switch code reads its selector once per tested byte and prints
    ** no code for it: a selector with code of its own (a call) is worked
    ** into a temporary first. */
    Node *sel = node->t_left;
    if (gLex.curFunc == nullptr || sel == nullptr || sel->t_op == O_ID || sel->t_op == O_CONST || sel->t_op == O_REG)
      return node;
    Node *temp = cond_temp(sel);
    vec_add(list, buildtree(O_ASSIGN, temp, cond_walk(list, sel)));
    node->t_left = treeCopyNode(temp);
    return node;
  }
  case O_FORCE: {
    Node *v = node->t_left;
    if (v == nullptr) return node;
    if (op_arity(v->t_op) == UNARY || op_arity(v->t_op) == BINARY) cond_checkType(v);
    if (v->t_op == O_CONV) {
      cond_checkType(v->t_left);
      /* A reentrant function's value of 2 to 4 bytes has no return rows
      ** of its own: the converted value goes to its parameter block as a
      ** plain one does (the compiled model's returns are assignments to
      ** the block already). */
      Symbol *fn = gLex.curFunc;
      if (fn != nullptr && (fn->s_track & ST_REENTRANT) && nodeSize(node) >= 2) return ret_toPlace(node);
      /* A call's value converted to another size (a runtime routine's int
      ** quotient returned as a byte, a 3-byte one as a long) goes to its
      ** place as a plain value does, by the assignment rows, which convert
      ** it: the return rows copy the call's block at the function's size,
      ** the byte of a quotient to the parameter block instead of W. */
      Node *in = v;
      while (in->t_op == O_CONV && in->t_left != nullptr) in = in->t_left;
      if (fn != nullptr && in->t_op == O_CALL && nodeSize(in) != nodeSize(node)) return ret_toPlace(node);
      return node;
    }
    if (v->t_op == O_ANDAND || v->t_op == O_OROR) {
      Node *r = lowerCondAssign(O_FORCE, node, v, list);
      freeNode(node);
      return r;
    }
    if (v->t_op == O_QUEST && cond_splitQuest(v, &c, &a, &b)) {
      Node *r = lowerQuest(O_FORCE, node, c, a, b, list);
      freeNode(node);
      return r;
    }
    return cond_toPlace(list, node, 0);
  }
  default: break;
  }
  if (!cond_isAssign(node->t_op)) return node;
  Node *dest = node->t_left, *v = node->t_right;
  if (dest == nullptr || dest->t_op != O_ID || treeEffects(dest) != 0 || v == nullptr) return node;
  uint32_t op = node->t_op;
  if (v->t_op == O_CONV) {
    cond_checkType(v->t_left);
    return node;
  }
  if (v->t_op == O_ANDAND || v->t_op == O_OROR) {
    freeNode(node);
    return lowerCondAssign(op, dest, v, list);
  }
  if (v->t_op == O_QUEST) {
    Node *q = v;
    if (!cond_splitQuest(q, &c, &a, &b)) return node;
    freeNode(node);
    return lowerQuest(op, dest, c, a, b, list);
  }
  return node;
}

Node *regAllocTree(Vector *list, Node *node) { return lowerCondOperands(list, node); }
