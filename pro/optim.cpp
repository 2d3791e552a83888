// The tree optimiser: the driver, the per-node visitor and its rules.
#include "optim.h"

#include <cstdlib>

#include "alert.h"
#include "decl.h"
#include "fold.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

OptimState gOptim;

void optim_reset(void) { gOptim = OptimState{}; }

static Node *og_end(Node *n) {
  gOptim.ended = 1;
  return n;
}

static uint64_t og_attr(const Node *n) { return dopetab[n->t_op]; }
static uint32_t og_arith(const Node *n) { return typeArith(n->t_type); }
static int og_isFloat(const Node *n) { return og_arith(n) == 3; }
static int og_isConst(const Node *n, int64_t v) { return n != nullptr && n->t_op == O_CONST && n->t_val == v; }
static int og_isCompare(const Node *n) { return (og_attr(n) & DOPTYPE) == 0x20 && !(og_attr(n) & 0x200); }
static int og_bitfieldWidth(const Node *n) {
  return n != nullptr && n->t_op == O_BITFIELD && n->t_member != nullptr ? (int)n->t_member->s_bitwidth : -1;
}
static uint32_t og_wideBits(void) { return longlong_enabled() ? 64 : 32; }

int optimisingContext(void) {
  return gCg.globopt >= 2 || (data_stack_model & STACK_REENTRANT) ||
         (gLex.curFunc != nullptr && (gLex.curFunc->s_track & ST_REENTRANT));
}

int tunedContext(void) {
  return (gCg.globopt >= 2 && (gCg.mode & (target.modeSpeedopt | target.modeSpaceopt))) ||
         (data_stack_model & STACK_REENTRANT) || (gLex.curFunc != nullptr && (gLex.curFunc->s_track & ST_REENTRANT));
}

/* convert(tree, like): makeConversion, then the conversions it leaves
** folded as far as they go, so that a rule's result holds no conversion
** that merely undoes another. */
static Node *og_conv(Node *tree, Node *like) {
  Node *r = makeConversion(tree, like);
  for (int i = 0; i < 4 && r->t_op == O_CONV && r->t_right != nullptr; i++) {
    Node *was = r, *operand = r->t_left;
    r = treeFoldVisitor(nullptr, r, 0, 0, 1);
    if (r == was && r->t_op == O_CONV && r->t_left == operand) break;
  }
  return r;
}

/* tree converted to the type t (a TYPE node that does not count as a change). */
static Node *og_convertTo(Node *tree, Type *t) {
  Node *like = newTypeNode(t);
  Node *r = og_conv(tree, like);
  freeNode(like);
  return r;
}

/* The node's value is its left operand converted to the node's type: the
** node and its CONST right operand go. */
static Node *og_toConv(Node *n) {
  Node *l = n->t_left;
  Type *t = typeUnqual(n->t_type);
  freeTree(n->t_right);
  freeNode(n);
  gTrees.changed = 1;
  return og_convertTo(l, t);
}

Node *replaceByZero(Node *n) {
  Node *c = newTypedConst(0, typeUnqual(n->t_type));
  uint64_t arity = op_arity(n->t_op);
  Node *l = arity == UNARY || arity == BINARY ? n->t_left : nullptr;
  Node *r = arity == BINARY ? n->t_right : nullptr;
  int el = l != nullptr && treeEffects(l) != 0, er = r != nullptr && treeEffects(r) != 0;
  if (l != nullptr && !el) freeTree(l);
  if (r != nullptr && !er) freeTree(r);
  freeNode(n);
  if (er) c = buildtree(O_SEMI, r, c);
  if (el) c = buildtree(O_SEMI, l, c);
  gTrees.changed = 1;
  return c;
}

/* Frees the node and its operands but keeps the one given. */
static Node *og_keep(Node *n, Node *kept) {
  if (n->t_left != kept) freeTree(n->t_left);
  if (op_arity(n->t_op) == BINARY && n->t_right != kept) freeTree(n->t_right);
  freeNode(n);
  return kept;
}

/* ---- Steps before the operator ---- */

static Node *og_constAddress(Node *n) {
  Node *c = n->t_left;
  if (c == nullptr || c->t_op != O_CONST || c->t_val == 0 || !tree_absAddrOk(c)) return n;
  Symbol *s = symNewFake();
  s->s_flags |= ABSADDR;
  s->s_storage = 5;
  s->s_addr = (uint64_t)c->t_val;
  s->s_type = n->t_type;
  symFinishDecl(s);
  sym_absAddrComplete(s, c);
  n->t_op = O_ID;
  n->t_sym = s;
  n->t_left = nullptr;
  freeNode(c);
  return og_end(n);
}

static Node *og_hoist(Node *n) {
  uint64_t at = og_attr(n), arity = op_arity(n->t_op);
  if (arity != UNARY && arity != BINARY) return n;
  Node *l = n->t_left;
  uint32_t op = n->t_op;
  if (l != nullptr && l->t_op == O_SEMI && op != O_COMMA && op != O_SEMI && op != O_COLON && op != O_ARGSEQ &&
      ((at & 0xC000) != 0xC000 || op == O_CALL)) {
    n->t_left = l->t_right;
    Node *r = buildtree(O_SEMI, l->t_left, n);
    freeNode(l);
    return og_end(r);
  }
  Node *r = arity == BINARY ? n->t_right : nullptr;
  if (r != nullptr && r->t_op == O_SEMI && op != O_COMMA && op != O_COLON && !(at & 0x100)) {
    n->t_right = r->t_right;
    Node *s = buildtree(O_SEMI, r->t_left, n);
    freeNode(r);
    return og_end(s);
  }
  return n;
}

/* 753: a shift count that is negative or beyond the operand. */
static Node *og_undefinedShift(Node *n) {
  Node *c = n->t_right;
  if (c == nullptr || c->t_op != O_CONST) return n;
  uint32_t size = nodeSize(n);
  if (c->t_val < 0 || (size > 1 && c->t_val >= 8 * (int64_t)size)) {
    alert_msgOnce(753, (long)c->t_val);
    Node *l = n->t_left;
    freeTree(c);
    freeNode(n);
    return og_end(l);
  }
  return n;
}

/* x >> 8k of an unsigned variable reads its upper bytes. */
static Node *og_byteExtract(Node *n) {
  Node *x = n->t_left, *c = n->t_right;
  if (x == nullptr || x->t_op != O_ID || og_arith(x) != 2 || c == nullptr || c->t_op != O_CONST || (c->t_val & 7) ||
      c->t_val < 0)
    return n;
  int64_t k = c->t_val / 8, s = (int64_t)nodeSize(x) - k;
  if (s <= 0) return n;
  Type *t = typeFindBasic((uint32_t)s, 2);
  if (t == nullptr) return n;
  c->t_val = k;
  Node *copy = n->t_op == O_ASSHR ? nodeCopyShallow(x) : nullptr;
  Node *addr = buildtree(O_PLUS, buildtree(O_ADDR, x, nullptr), c);
  Node *r = buildtree(O_CONV, buildtree(O_CONV, buildtree(O_STAR, addr, nullptr), newTypeNode(t)),
                      newTypeNode(n->t_type));
  if (copy != nullptr) r = buildtree(O_ASSIGN, copy, r);
  freeNode(n);
  return og_end(r);
}

static void og_maskBitfieldConst(Node *n) {
  switch (n->t_op) {
  case O_ASAND: case O_ASMUL: case O_ASPLUS: case O_ASMINUS: case O_ASXOR: case O_ASOR: break;
  default: return;
  }
  Node *l = n->t_left, *r = n->t_right;
  if (og_bitfieldWidth(l) < 0 || isBoolType(l->t_type) || r == nullptr || r->t_op != O_CONST) return;
  uint64_t m = nodeValueMask(l);
  if ((uint64_t)r->t_val > m) {
    r->t_val = (int64_t)((uint64_t)r->t_val & m);
    gTrees.changed = 1;
  }
}

/* An operation on two widened operands done in the narrower type. */
static Node *og_narrowWidened(Node *n) {
  uint64_t arity = op_arity(n->t_op);
  int shift = (og_attr(n) & 0x80) != 0;
  Node *a = n->t_left, *b = arity == BINARY && !shift ? n->t_right : a;
  if (a == nullptr || b == nullptr || a->t_op != O_CONV || b->t_op != O_CONV || og_isFloat(n)) return n;
  Node *ai = a->t_left, *bi = b->t_left;
  uint32_t sa = nodeSize(ai), sb = nodeSize(bi), size = nodeSize(n);
  if (sa == 0 || sb == 0 || sa >= size || sb >= size || og_arith(ai) != og_arith(bi)) return n;
  if ((arity == UNARY || shift) && og_isFloat(ai)) return n;
  if (nodeIsPointer(ai) || ai->t_op == O_NEG) return n;
  /* A right shift keeps the wide value only by a constant count within
  ** the narrow operand (beyond it the narrow shift is undefined, the wide
  ** one 0 or -1: a sign-extended one is shifted by the narrow width less
  ** one), and a sign extension only when the wide shift is also
  ** arithmetic: (unsigned long)(int)-1 >> 4 is 0x0FFFFFFF. */
  if (shift) {
    Node *c = n->t_right;
    if (c == nullptr || c->t_op != O_CONST || c->t_val < 0 || c->t_val >= 8 * (int64_t)size ||
        (og_arith(ai) == 1 && og_arith(n) != 1))
      return n;
    if (c->t_val >= 8 * (int64_t)sa) {
      if (og_arith(ai) != 1) return n;
      c->t_val = 8 * (int64_t)sa - 1;
    }
  }
  int wIsB = b != a && sb > sa;
  Node *wi = wIsB ? bi : ai;
  Node *right;
  if (shift) {
    right = n->t_right;
  } else if (arity == UNARY) {
    right = nullptr;
  } else if (wIsB) {
    right = bi;
    freeNode(b->t_right);
    freeNode(b);
  } else {
    right = og_conv(b, ai);
  }
  Node *left = og_conv(treeCopyNode(a), wi);
  freeTree(a);
  Node *r = og_conv(buildtree(n->t_op, left, right), n);
  freeNode(n);
  return og_end(r);
}

/* x /= y and x %= y of bytes of different signedness: C works them in int
** (200 / -2 is -100), the byte routines in one signedness; the int
** quotient or remainder is stored into x. */
static Node *og_byteDivSigned(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  if (l == nullptr || r == nullptr || nodeSize(l) != 1 || nodeSize(r) != 1 || treeEffects(l) != 0) return n;
  uint32_t al = og_arith(l), ar = og_arith(r);
  if ((al != 1 && al != 2) || (ar != 1 && ar != 2) || al == ar || isBoolType(l->t_type) || isBoolType(r->t_type))
    return n;
  Type *ti = gTypes.tInt;
  Node *q = buildtree(n->t_op == O_ASDIV ? O_DIV : O_MOD, og_convertTo(treeCopyNode(l), ti), og_convertTo(r, ti));
  n->t_op = O_ASSIGN;
  n->t_right = og_convertTo(q, l->t_type);
  gTrees.changed = 1;
  return og_end(n);
}

/* x /= (W)y with y no wider than x: the division is done in x's width.
** Only when W keeps x's signedness: x /= (unsigned long)y of a signed x and
** a negative y divides by a huge unsigned value (the quotient is 0), not
** by y. */
static Node *og_narrowDivisor(Node *n) {
  Node *r = n->t_right;
  if (r == nullptr || r->t_op != O_CONV || r->t_left == nullptr) return n;
  Node *in = r->t_left;
  if (nodeSize(in) <= nodeSize(n) && nodeSize(r) > nodeSize(n) && og_arith(in) == og_arith(n) &&
      og_arith(r) == og_arith(n)) {
    freeNode(r->t_right);
    freeNode(r);
    n->t_right = og_conv(in, n);
    return og_end(n);
  }
  return n;
}

static void og_nestedShifts(Node *n) {
  Node *l = n->t_left;
  if (l == nullptr || l->t_op != n->t_op || n->t_right == nullptr || n->t_right->t_op != O_CONST ||
      l->t_right == nullptr || l->t_right->t_op != O_CONST)
    return;
  if (n->t_op != O_SHL && og_arith(n) != og_arith(l)) return;
  /* Two shifts each inside the width are defined, their sum may not be:
  ** (x >> 11) >> 12 of an int is 0 or -1, x >> 23 undefined (and dropped). */
  uint32_t size = nodeSize(n);
  int64_t a = l->t_right->t_val, b = n->t_right->t_val;
  if (a < 0 || b < 0 || a + b >= 8 * (int64_t)(size ? size : 1)) return;
  n->t_right->t_val += l->t_right->t_val;
  n->t_left = l->t_left;
  freeNode(l->t_right);
  freeNode(l);
  gTrees.changed = 1;
}

/* "&" done in the width of a zero-extended or truncatable left operand. */
static Node *og_narrowAnd(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  Node *u = narrowUnsignedOperand(l);
  if (u != nullptr && nodeSize(u) != 0) {
    Type *U = typeUnqual(u->t_type);
    Node *like = nodeCopyShallow(n);
    n->t_left = og_conv(l, u);
    n->t_right = og_convertTo(r, U);
    n->t_type = U;
    Node *res = og_conv(n, like);
    freeNode(like);
    return og_end(res);
  }
  if (r->t_op != O_CONST) return n;
  u = narrowOperandForTruncation(l);
  if (u != nullptr && nodeSize(u) != 0 && nodeSize(u) < nodeSize(n) && treeConvInfo(u, r, O_AND)) {
    Node *res = og_conv(buildtree(O_AND, og_conv(l, u), og_conv(r, u)), n);
    freeNode(n);
    return og_end(res);
  }
  return n;
}

/* (narrow)(x >> c) & m: only bits of the narrow part survive the mask. */
static Node *og_maskedShift(Node *n) {
  Node *cv = n->t_left, *m = n->t_right;
  if (m == nullptr || m->t_op != O_CONST || cv == nullptr || cv->t_op != O_CONV) return n;
  Node *sh = cv->t_left;
  if (sh == nullptr || sh->t_op != O_SHR || sh->t_right == nullptr || sh->t_right->t_op != O_CONST) return n;
  uint32_t s = nodeSize(n);
  if (s >= nodeSize(sh) || s == 0) return n;
  int64_t c = sh->t_right->t_val;
  if (c < 0 || c >= 8 * (int64_t)s) return n;
  uint32_t bits = 8 * s - (uint32_t)c;
  if (m->t_val < 0 || (bits < 63 && m->t_val >= ((int64_t)1 << bits))) return n;
  Node *x = sh->t_left, *count = sh->t_right, *ty = cv->t_right;
  freeNode(sh);
  freeNode(cv);
  n->t_left = buildtree(O_SHR, buildtree(O_CONV, x, ty), count);
  return og_end(n);
}

static Node *og_narrowZeroExtended(Node *n) {
  if (!(og_attr(n) & 0x400) || n->t_op == O_OR || og_isFloat(n)) return n;
  Node *l = n->t_left;
  Node *w = narrowUnsignedOperand(l);
  if (w == nullptr || nodeSize(w) == 0) return n;
  uint64_t arity = op_arity(n->t_op);
  int shift = (og_attr(n) & 0x80) != 0;
  if (arity == BINARY) {
    Node *r = n->t_right;
    /* A right shift narrowed keeps its value only by a constant count
    ** within the narrow operand: (long)u24 >> 29 is 0, u24 >> 29
    ** undefined. */
    if (shift && r->t_op == O_CONST && n->t_op == O_SHR && r->t_val >= 8 * (int64_t)nodeSize(w) &&
        r->t_val < 8 * (int64_t)nodeSize(n)) {
      /* Every bit of the zero-extended value is shifted out. */
      Node *z = newTypedConst(0, n->t_type);
      freeTree(r);
      freeNode(n);
      if (treeEffects(l)) return og_end(buildtree(O_SEMI, l, z));
      freeTree(l);
      return og_end(z);
    }
    if (shift && (r->t_op != O_CONST || r->t_val < 0 || r->t_val >= 8 * (int64_t)nodeSize(w))) return n;
    /* The constant is converted to the narrow operand's type, so it must
    ** fit that type, not only the wider one the left operand's operators
    ** work in: (int)uc / -32768 narrowed would divide by 0. */
    int ok = r->t_op == O_CONST && constFitsType(O_CONST, r->t_val, w);
    if (!ok) {
      Node *rw = narrowUnsignedOperand(r);
      ok = rw != nullptr && nodeSize(rw) <= nodeSize(w) && og_arith(rw) == og_arith(w);
    }
    if (!ok) return n;
    if (!shift) n->t_right = og_conv(r, w);
  }
  Node *like = nodeCopyShallow(n);
  n->t_left = og_conv(l, w);
  n->t_type = w->t_type;
  Node *res = og_conv(n, like);
  freeNode(like);
  return res;
}

/* ---- Comparisons: the rules for every comparison operator ---- */

static uint32_t og_mirror(uint32_t op) {
  switch (op) {
  case O_LT: return O_GT;
  case O_GT: return O_LT;
  case O_LE: return O_GE;
  case O_GE: return O_LE;
  default: return op;
  }
}

static uint32_t og_inverse(uint32_t op) {
  switch (op) {
  case O_LT: return O_GE;
  case O_GE: return O_LT;
  case O_LE: return O_GT;
  case O_GT: return O_LE;
  case O_EQ: return O_NE;
  case O_NE: return O_EQ;
  default: return op;
  }
}

/* The truth of x op c for an x out of c's reach. */
static int og_outOfRange(uint32_t op, int64_t c) {
  switch (op) {
  case O_NE: return 1;
  case O_EQ: return 0;
  case O_LT: case O_LE: return c > 0;
  default: return c < 0;
  }
}

/* MIN and MAX of a node's values (of its innermost type for a CONV). */
static void og_range(const Node *x, int64_t *lo, int64_t *hi) {
  uint64_t m = nodeValueMask(x);
  if (og_arith(x) == 1 && !isBoolType(x->t_type)) {
    *hi = (int64_t)(m >> 1);
    *lo = ~*hi;
  } else {
    *lo = 0;
    *hi = (int64_t)m;
  }
}

/* Frees an outer conversion and the conversion it holds, with their TYPE nodes. */
static void og_freeConvPair(Node *outer, Node *inner) {
  freeNode(inner->t_right);
  freeNode(inner);
  freeNode(outer->t_right);
  freeNode(outer);
}

static Node *og_compareAll(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  uint32_t op = n->t_op;
  /* 1: a floating widening against zero. */
  if (l->t_op == O_CONV && og_isFloat(l) && og_isFloat(l->t_left) && treeIsZeroConst(r)) {
    Node *in = l->t_left;
    freeNode(l->t_right);
    freeNode(l);
    n->t_left = l = in;
    r->t_type = in->t_type;
    gTrees.changed = 1;
  }
  /* 2: both operands byte extensions of one kind.  Sign-extended bytes
  ** keep their order in the bytes of the comparison's signedness: an
  ** unsigned test puts -4 above 0 in both widths. */
  if (optimisingContext()) {
    uint32_t e = treeByteExtension(l);
    if (e != 0 && e == treeByteExtension(r)) {
      Type *t1 = typeFindBasic(1, e == 1 && og_arith(l) == 2 ? 2 : e);
      if (t1 != nullptr) {
        n->t_left = l = og_convertTo(l, t1);
        n->t_right = r = og_convertTo(r, t1);
      }
    }
  }
  /* 3: a constant against a widened operand. */
  if (optimisingContext()) {
    int mirrored = r->t_op != O_CONST && l->t_op == O_CONST;
    Node *c = mirrored ? l : r->t_op == O_CONST ? r : nullptr;
    Node *other = mirrored ? r : l;
    if (c != nullptr && other->t_op == O_CONV && other->t_left != nullptr &&
        nodeSize(other->t_left) < nodeSize(other)) {
      Node *x = other->t_left;
      if (!(og_arith(x) == 1 && og_arith(other) != 1) && !constFitsType(O_CONST, c->t_val, x)) {
        int v = og_outOfRange(mirrored ? og_mirror(op) : op, c->t_val);
        alert_msgOnce(og_arith(l) == 2 ? 765 : 766);
        gOptim.deferred = 764;
        return og_end(replaceByConst(n, v));
      }
      if (og_arith(x) == og_arith(other) || (og_arith(x) == 2 && !og_isFloat(other))) {
        c->t_type = x->t_type;
        freeNode(other->t_right);
        freeNode(other);
        Node *res = mirrored ? buildtree(op, c, x) : buildtree(op, x, c);
        freeNode(n);
        return og_end(res);
      }
    }
  }
  /* 4: an unsigned test of a sign-extended byte compares the byte. */
  if (og_arith(l) == 2 && nodeSize(l) > 1 && l->t_op == O_CONV && l->t_left != nullptr && l->t_left->t_op == O_CONV &&
      r->t_op == O_CONST) {
    Node *mid = l->t_left, *x = mid->t_left;
    if (x != nullptr && og_arith(mid) == 1 && nodeSize(mid) == nodeSize(l) && og_arith(x) == 1 &&
        nodeSize(x) < nodeSize(l) && r->t_val >= 0 && (uint64_t)r->t_val <= (nodeValueMask(x) >> 1)) {
      Type *t = typeFindBasic(nodeSize(x), 2);
      if (t != nullptr) {
        og_freeConvPair(l, mid);
        Node *ty = newTypeNode(t);
        n->t_left = l = buildtree(O_CONV, x, ty);
        n->t_right = r = buildtree(O_CONV, r, nodeCopyShallow(ty));
      }
    }
  }
  /* 5: a floating constant against a narrower floating operand: the
  ** comparison is made in the narrow format when the constant is exact
  ** there, and an equality is decided when it is not. */
  if (og_isFloat(l) && nodeSize(l) <= 4 && l->t_op == O_CONV && l->t_left != nullptr && og_isFloat(l->t_left) &&
      nodeSize(l->t_left) < nodeSize(l) && r->t_op == O_FCONST) {
    Node *x = l->t_left;
    uint32_t wide = nodeSize(l), narrow = nodeSize(x);
    uint64_t inNarrow = fltConstBits(narrow, 0, r->t_fval) << (8 * (wide - narrow));
    if (inNarrow == fltConstBits(wide, 0, r->t_fval)) {
      r->t_type = x->t_type;
      freeNode(l->t_right);
      freeNode(l);
      n->t_left = l = x;
      gTrees.changed = 1;
    } else if (op == O_EQ || op == O_NE) {
      gOptim.deferred = 764;
      return og_end(replaceByConst(n, op == O_NE));
    }
  }
  /* 6: an unsigned value above zero. */
  if (op == O_GT && og_arith(l) == 2 && treeIsZeroConst(r)) {
    n->t_op = op = O_NE;
    gTrees.changed = 1;
  }
  /* 7: equality with an increment compares the updated value. */
  if ((op == O_NE || op == O_EQ) && (l->t_op == O_INCR || l->t_op == O_DECR) && l->t_right != nullptr) {
    Node *step = treeCopyNode(l->t_right);
    n->t_right = r = buildtree(O_CONV, buildtree(l->t_op == O_INCR ? O_PLUS : O_MINUS, r, step),
                               newTypeNode(l->t_type));
    l->t_op = l->t_op == O_INCR ? O_ASPLUS : O_ASMINUS;
    gTrees.changed = 1;
  }
  /* 8: a constant against a narrower operand. */
  if (l->t_op == O_CONV && l->t_left != nullptr &&
      (typeIsBit(l->t_left->t_type) || (nodeSize(l->t_left) != 0 && nodeSize(l->t_left) < nodeSize(l)))) {
    Node *x = l->t_left;
    if (treeIsSimple(r)) n->t_right = r = treeExpandPass(r);
    if (r->t_op == O_CONST && (og_arith(l) == 1 || og_arith(x) == 2 || og_arith(x) == 4)) {
      if (!treeConvInfo(l, r, op)) {
        /* Decided by the range the test above found out of the
        ** constant's reach: below the widening there may be more
        ** conversions, and x's own type can be wider than its values. */
        int64_t lo, hi, c = r->t_val;
        treeConvRange(l, &lo, &hi);
        int v = 0;
        switch (op) {
        case O_NE: v = 1; break;
        case O_EQ: v = 0; break;
        case O_LT: v = c > hi; break;
        case O_LE: v = c > hi; break;
        case O_GT: v = c < lo; break;
        default: v = c < lo; break;
        }
        freeTree(r);
        n->t_left = n->t_right = nullptr;
        n->t_op = O_CONST;
        n->t_val = v;
        n->t_depth = 1;
        gOptim.deferred = 764;
        return og_end(buildtree(O_SEMI, l, n));
      }
      freeNode(l->t_right);
      freeNode(l);
      n->t_left = l = x;
      n->t_right = r = makeConversion(r, x);
      gTrees.changed = 1;
    }
  }
  /* 9, 10: equality of single bits. */
  int bw = og_bitfieldWidth(l);
  if ((op == O_EQ || op == O_NE) && ((og_arith(l) == 4 && !isBoolType(l->t_type)) || bw == 1) && treeIsSimple(r) &&
      r->t_op != O_CONV) {
    n->t_right = r = treeExpandPass(r);
    if (r->t_op != O_CONST) return n;
    int64_t v = r->t_val;
    if (v == 0 || v == 1) {
      int negate = (op == O_EQ) == (v == 0);
      freeTree(r);
      freeNode(n);
      return og_end(negate ? buildtree(O_NOT, l, nullptr) : l);
    }
    /* A 1-bit field never holds the value. */
    if (bw == 1) alert_msgOnce(754);
    Node *k = newTypedConst(op == O_NE, gTypes.tLong);
    freeTree(r);
    freeNode(n);
    if (treeEffects(l)) return og_end(buildtree(O_SEMI, l, k));
    freeTree(l);
    return og_end(k);
  }
  /* 11: both widenings to a common smaller type.  Only widenings that
  ** keep the value: a signed operand taken to an unsigned type is no
  ** longer ordered as it was ((unsigned)(signed char)-7 > 0 holds). */
  if (l->t_op == O_CONV && r->t_op == O_CONV && typeIsIntegral(l->t_type) && typeIsIntegral(r->t_type) &&
      l->t_left != nullptr && r->t_left != nullptr && typeIsIntegral(l->t_left->t_type) &&
      typeIsIntegral(r->t_left->t_type) && !(og_arith(l->t_left) == 1 && og_arith(l) != 1) &&
      !(og_arith(r->t_left) == 1 && og_arith(r) != 1)) {
    Type *t = typeIntegralCommon(l->t_left->t_type, r->t_left->t_type);
    if (t != nullptr && typeSize(t) < typeSize(l->t_type)) {
      l->t_type = l->t_right->t_type = t;
      r->t_type = r->t_right->t_type = t;
      gTrees.changed++;
    }
  }
  return n;
}

/* ---- Comparisons: the rules of each operator ---- */

static Node *og_decide(Node *n, int v, uint32_t deferred, uint32_t keep) {
  if (deferred) gOptim.deferred = deferred;
  Node *c = replaceByConst(n, v);
  if (keep && c->t_op == O_CONST) c->t_flag |= keep;
  return og_end(c);
}

static Node *og_equality(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  int eq = n->t_op == O_EQ;
  /* 1: an address against zero; a string literal is never at address 0. */
  if (nodeIsPointer(r) && treeIsZeroConst(l) && r->t_op == O_STRREF) {
    n->t_left = r;
    n->t_right = l;
    l = n->t_left;
    r = n->t_right;
  }
  if (treeIsZeroConst(r) && ((l->t_op == O_ADDR && l->t_left != nullptr && l->t_left->t_op == O_ID) || l->t_op == O_STRREF)) {
    const Symbol *s = l->t_op == O_ADDR ? l->t_left->t_sym : nullptr;
    int zero = s != nullptr && (s->s_flags & ABSADDR) && s->s_addr == 0;
    int v = eq ? zero : !zero;
    freeTree(r);
    freeTree(l);
    n->t_left = n->t_right = nullptr;
    n->t_op = O_CONST;
    n->t_val = v;
    n->t_depth = 1;
    gTrees.changed = 1;
    return og_end(n);
  }
  if (nodeIsPointer(r) && treeIsZeroConst(l)) {
    n->t_left = r;
    n->t_right = l;
    l = n->t_left;
    r = n->t_right;
    gTrees.changed = 1;
  }
  if (nodeIsPointer(l) && treeIsZeroConst(r) && nodeSize(r) != nodeSize(l)) {
    r->t_type = l->t_type;
    r->t_point = l->t_point;
    r->t_plevel = l->t_plevel;
  }
  if (l->t_op == O_COMPL && r->t_op == O_CONST) {
    /* ~x == c is x == ~c in the type of ~x: x may have kept another
    ** signedness when a conversion of its size was dropped as a no-op, and
    ** an int x compared with the unsigned ~c is no longer the same test. */
    n->t_left = og_convertTo(l->t_left, typeUnqual(l->t_type));
    freeNode(l);
    n->t_right = buildtree(O_COMPL, r, nullptr);
    return og_end(n);
  }
  int bitClass = og_arith(l) == 4 && !isBoolType(l->t_type);
  if (bitClass && r->t_op == O_CONST) {
    int64_t v = r->t_val;
    if (v == 0 || v == 1) {
      if (!eq) v = 1 - v;
      freeTree(r);
      freeNode(n);
      return og_end(v == 0 ? buildtree(O_NOT, l, nullptr) : l);
    }
    if (v >= 2) return og_decide(n, !eq, 765, 0);
  }
  if (!bitClass && og_bitfieldWidth(l) == 1 && r->t_op == O_CONST) {
    if (r->t_val == 1) {
      n->t_op = og_inverse(n->t_op);
      r->t_val = 0;
      gTrees.changed = 1;
      return og_end(n);
    }
    if (r->t_val >= 2) {
      alert_msgOnce(754);
      return og_decide(n, !eq, 0, 0);
    }
  }
  if (!bitClass && r->t_op == O_CONST && l->t_op == O_AND && l->t_right != nullptr && treeEqual(l->t_right, r)) {
    uint64_t c = (uint64_t)r->t_val & nodeValueMask(r);
    if (c != 0 && (c & (c - 1)) == 0) {
      r->t_val = 0;
      n->t_op = eq ? O_NE : O_EQ;
      gTrees.changed = 1;
    }
  }
  return og_end(n);
}

/* The deferred 765 of a decided unsigned test against zero, when the
** operand is no enumeration and the zero no constant object. */
static uint32_t og_765if(const Node *l, const Node *r) {
  Type *lt = typeUnqual(l->t_type);
  if (lt != nullptr && lt->t_item == T_ENUM) return 0;
  if (r->t_flag & 0x1000000) return 0;
  return l->t_type == r->t_type ? 765 : 0;
}

static void og_setOp(Node *n, uint32_t op) {
  n->t_op = op;
  gTrees.changed = 1;
}

static void og_swap(Node *n, uint32_t op) {
  Node *t = n->t_left;
  n->t_left = n->t_right;
  n->t_right = t;
  og_setOp(n, op);
}

/* The boundary rows: "<=" and ">" become "<" and ">=" or are decided. */
static Node *og_relation(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  uint32_t op = n->t_op;
  uint64_t mask = nodeValueMask(l->t_op == O_CONST ? r : l);
  int64_t lo, hi;
  og_range(l->t_op == O_CONST ? r : l, &lo, &hi);
  uint32_t a = og_arith(l->t_op == O_CONST ? r : l);
  int u = a == 2 || ((op == O_LE || op == O_GT) && a == 4);
  int64_t umax = (int64_t)mask;
  if (op == O_LE || op == O_GT) {
    if (l->t_op == O_CONST && r->t_op != O_CONST) {
      og_swap(n, op == O_GT ? O_LT : O_GE);
      return og_end(n);
    }
    if (r->t_op != O_CONST) {
      og_swap(n, op == O_LE ? O_GE : O_LT);
      return og_end(n);
    }
    int64_t c = r->t_val;
    int le = op == O_LE;
    if (u) {
      if (treeIsZeroConst(r)) og_setOp(n, le ? O_EQ : O_NE);
      else if (c == umax) return og_decide(n, le, 765, 0);
      else {
        /* Unsigned: 0x7FFF...F moves on to 0x8000...0, held as negative. */
        r->t_val = (int64_t)((uint64_t)c + 1);
        og_setOp(n, le ? O_LT : O_GE);
      }
    } else {
      if (c == hi) return og_decide(n, le, 766, 0);
      if (c == lo) og_setOp(n, le ? O_EQ : O_NE);
      else {
        r->t_val = c + 1;
        og_setOp(n, le ? O_LT : O_GE);
      }
    }
    return og_end(n);
  }
  int lt = op == O_LT;
  if (u) {
    if (treeIsZeroConst(r)) return og_decide(n, !lt, og_765if(l, r), 0x40);
    if (treeIsZeroConst(l)) {
      og_setOp(n, lt ? O_NE : O_EQ);
      return og_end(n);
    }
    if (r->t_op == O_CONST && r->t_val == umax) {
      og_setOp(n, lt ? O_NE : O_EQ);
      return og_end(n);
    }
    if (og_isConst(r, 1)) {
      r->t_val = 0;
      og_setOp(n, lt ? O_EQ : O_NE);
      return og_end(n);
    }
    if (l->t_op == O_CONST && l->t_val == umax) return og_decide(n, !lt, 765, 0);
    if (l->t_op == O_CONST && l->t_val == umax - 1) {
      l->t_val += 1;
      og_setOp(n, lt ? O_EQ : O_NE);
      return og_end(n);
    }
  } else {
    if (r->t_op == O_CONST && r->t_val == lo) return og_decide(n, !lt, 766, 0);
    if (r->t_op == O_CONST && r->t_val == hi) {
      og_setOp(n, lt ? O_NE : O_EQ);
      return og_end(n);
    }
    if (l->t_op == O_CONST && l->t_val == hi) return og_decide(n, !lt, 766, 0);
    if (l->t_op == O_CONST && l->t_val == hi - 1) {
      l->t_val += 1;
      og_setOp(n, lt ? O_EQ : O_NE);
      return og_end(n);
    }
  }
  if (l->t_op == O_CONST && r->t_op != O_CONST) {
    l->t_val += 1;
    og_swap(n, lt ? O_GE : O_LT);
  }
  return og_end(n);
}

/* ---- Reassociation of sums ---- */

static int og_simpleTerm(Node *t) {
  if (treeIsSimpleTarget(t)) return 1;
  Node *b = fold_belowConv(t);
  return b != nullptr && (dopetab[b->t_op] & 0x10) != 0;
}

/* A partial sum of integers of the sum's size is worked in the sum's
** type: buildtree types it by its operands, and a signed one moved on
** top widened the unsigned sum with its sign. */
static Node *og_sumTyped(Node *sum, Type *type) {
  if (!nodeIsPointer(sum) && typeIsIntegral(type) && typeIsIntegral(sum->t_type) && nodeSize(sum) == typeSize(type))
    sum->t_type = type;
  return sum;
}

static Node *og_sums(Node *n) {
  uint8_t was = gTrees.changed;
  Type *type = n->t_type;
  PointNode *point = n->t_point;
  uint32_t plevel = n->t_plevel;
  fold_clearTerms();
  collectLinearTerms(n, 1);
  Vector *terms = gFold.terms;
  vec_sort(terms, termOrder);
  for (uint32_t i = 0; i < vec_size(terms); i++) {
    TermRec *t = (TermRec *)vec_elementAt(terms, i);
    if (treeEffects(t->tree) == 0) {
      for (uint32_t j = i + 1; j < vec_size(terms);) {
        TermRec *o = (TermRec *)vec_elementAt(terms, j);
        if (treeEqual(t->tree, o->tree)) {
          t->coeff = (int64_t)((uint64_t)t->coeff + (uint64_t)o->coeff);
          freeTree(o->tree);
          free(o);
          vec_removeAt(terms, j);
        } else {
          j++;
        }
      }
    }
    if (t->coeff == 0) {
      freeTree(t->tree);
      free(t);
      vec_removeAt(terms, i);
      i--;
    }
  }
  Node *res;
  if (vec_size(terms) == 0) {
    res = newTypedConst(0, type);
  } else {
    for (uint32_t i = 0; i < vec_size(terms); i++) {
      TermRec *t = (TermRec *)vec_elementAt(terms, i);
      if (!og_simpleTerm(t->tree)) continue;
      Node *sum = treeScale(t->tree, t->coeff);
      while (i + 1 < vec_size(terms)) {
        TermRec *o = (TermRec *)vec_elementAt(terms, i + 1);
        sum = og_sumTyped(buildtree(O_PLUS, sum, treeScale(o->tree, o->coeff)), type);
        free(o);
        vec_removeAt(terms, i + 1);
      }
      t->tree = treeWalk(WALK_POST, nullptr, sum, treeFoldVisitor, 0, 0, 1);
      t->coeff = 1;
      break;
    }
    TermRec *first = (TermRec *)vec_elementAt(terms, 0);
    res = treeScale(first->tree, first->coeff);
    for (uint32_t i = 1; i < vec_size(terms); i++) {
      TermRec *t = (TermRec *)vec_elementAt(terms, i);
      res = treeReassociate(og_sumTyped(buildtree(O_PLUS, res, treeScale(t->tree, t->coeff)), type));
    }
  }
  fold_clearTerms();
  res = treeWalk(WALK_POST, nullptr, res, treeFoldVisitor, 0, 0, 1);
  res->t_type = typeForPointNode(type, res->t_point ? res->t_point : point);
  if (res->t_point == nullptr) {
    res->t_point = point;
    res->t_plevel = plevel;
  }
  gTrees.changed = was;
  return res;
}

static void og_narrowIndex(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  if (l == nullptr || r == nullptr || !nodeIsPointer(l) || nodeIsPointer(r)) return;
  if (r->t_op == O_CONST && nodeSize(r) == nodeSize(l)) return;
  if (r->t_op == O_ID && r->t_sym != nullptr) r->t_sym->s_flags |= 0x20;
  Type *t = r->t_op == O_CALL ? typeFindBasic(nodeSize(l), 1) : treePtrTargets(l, og_arith(r));
  if (t != nullptr && typeSize(t) < nodeSize(r)) n->t_right = og_convertTo(r, t);
}

/* ---- Arithmetic, bitwise and shift operators ---- */

/* The constant rules of "%", "&", "/", "=%", "=&", "=*" and "=/". */
/* A compound assignment to a boolean computed in the operand's type. */
static Node *og_boolCompound(Node *n) {
  Node *r = boolCompoundAssign(n);
  if (r != n) gTrees.changed = 1;
  return og_end(r);
}

static Node *og_constRules(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  uint32_t op = n->t_op;
  if (r->t_op != O_CONST) {
    if (isBoolType(n->t_type) && (op == O_ASMUL || op == O_ASDIV || op == O_ASMOD)) return og_boolCompound(n);
    return og_end(n);
  }
  /* x /= c with c beyond x's range is 0; not a negative c with an
  ** unsigned x, which C converts to a large unsigned c (or, for bytes,
  ** divides as ints: 200 / -91 is -2), nor an unsigned c with a signed
  ** x, which C converts to a large unsigned x (-9 /= 69455U is 241). */
  if (op == O_ASDIV && !constFitsType(O_CONST, r->t_val, n) && (r->t_val >= 0 || og_arith(n) == 1) &&
      !(og_arith(n) == 1 && og_arith(r) == 2)) {
    n->t_op = O_ASSIGN;
    n->t_right = newTypedConst(0, n->t_type);
    freeTree(r);
    return og_end(n);
  }
  int boolNode = isBoolType(n->t_type);
  if (!boolNode) {
    if (r->t_val == 1 && (op == O_DIV || op == O_ASMUL || op == O_ASDIV)) return og_end(og_toConv(n));
    if (op == O_MOD || op == O_ASMOD || op == O_DIV || op == O_ASMUL || op == O_ASDIV) {
      Node *s = strengthReduce(n);
      if (s->t_op != op) return og_end(s);
    }
  } else if (op == O_ASMUL && r->t_val != 0) {
    r->t_val = 1;
    return og_end(og_toConv(n));
  } else if (op == O_ASMUL || op == O_ASDIV) {
    return og_boolCompound(n);
  } else if (op == O_DIV) {
    if (r->t_val == 1) return og_end(og_toConv(n));
    Node *s = strengthReduce(n);
    if (s->t_op != op) return og_end(s);
  }
  uint64_t mask = nodeValueMask(l);
  uint64_t v = (uint64_t)r->t_val;
  if (v == 0) {
    switch (op) {
    case O_MOD: case O_DIV: case O_ASMOD: case O_ASDIV: alert_msgOnce(755); return og_end(n);
    case O_AND: return og_end(replaceByZero(n));
    case O_ASAND: case O_ASMUL: og_setOp(n, O_ASSIGN); return og_end(n);
    default: break;
    }
  }
  if (op == O_AND || op == O_ASAND) {
    v &= mask;
    /* The bits beyond the operand's width go, but a signed constant
    ** stays sign-extended from its own width: the folds that read it
    ** later (a right shift of it, a comparison) take its value so. */
    uint64_t k = v;
    uint32_t rs = nodeSize(r);
    if (og_arith(r) == 1 && rs >= 1 && rs < 8) {
      uint64_t rm = sizeValueMask(rs);
      k &= rm;
      if ((k >> (8 * rs - 1)) & 1) k |= ~rm;
    }
    if ((int64_t)k != r->t_val) {
      r->t_val = (int64_t)k;
      gTrees.changed = 1;
    }
    /* x & all ones is x in the node's type: an operand of the other
    ** signedness (the conversion between them dropped as a no-op) would
    ** otherwise be widened by its own sign. */
    if ((v & mask) == mask && mask != 0 && op == O_AND) return og_end(og_toConv(n));
    if ((v & mask) == mask && mask != 0) {
      freeNode(r);
      freeNode(n);
      return og_end(l);
    }
    if (op == O_AND && !(v & 1) && l->t_op == O_CONV && l->t_left != nullptr && typeIsBit(l->t_left->t_type))
      return og_end(replaceByZero(n));
  }
  return og_end(n);
}

static Node *og_shiftLeft(Node *n, int shl) {
  Node *l = n->t_left, *c = n->t_right;
  if (c->t_op == O_CONST && c->t_val >= 8 * (int64_t)nodeSize(n)) {
    Node *z = newTypedConst(0, n->t_type);
    freeTree(c);
    freeNode(n);
    if (treeEffects(l)) return og_end(buildtree(O_SEMI, l, z));
    freeTree(l);
    return og_end(z);
  }
  if (shl && c->t_op == O_CONST && l->t_op == O_CONV && l->t_left != nullptr && og_arith(l->t_left) == 1 &&
      nodeSize(l->t_left) < nodeSize(l) && c->t_val >= 8 * (int64_t)(nodeSize(l) - nodeSize(l->t_left))) {
    Node *x = l->t_left;
    Type *ut = typeFindBasic(nodeSize(x), 2);
    if (ut != nullptr) {
      Node *ty = l->t_right;
      freeNode(l);
      n->t_left = buildtree(O_CONV, og_convertTo(x, ut), ty);
      gTrees.changed = 1;
      l = n->t_left;
    }
  }
  if (shl && c->t_op == O_CONST && (l->t_op == O_XOR || l->t_op == O_OR || l->t_op == O_PLUS) &&
      l->t_right != nullptr && l->t_right->t_op == O_CONST) {
    uint32_t op = l->t_op;
    Node *a = l->t_left, *k = l->t_right;
    freeNode(l);
    Node *c2 = treeCopyNode(c);
    Node *kpart = treeWalk(WALK_POST, nullptr, buildtree(O_SHL, k, c2), treeFoldVisitor, 0, 0, 1);
    Node *res = buildtree(op, buildtree(O_SHL, a, c), kpart);
    freeNode(n);
    return og_end(res);
  }
  if (og_isConst(c, 0)) return og_end(og_toConv(n));
  return og_end(n);
}

static Node *og_shiftRight(Node *n) {
  Node *l = n->t_left, *c = n->t_right;
  /* (x << a) >> c of constants: one shift and a mask.  Any other left
  ** shift goes on to the rules below (a shift by 0 must not stay: the
  ** shift rows repeat their step the count's times). */
  if (c->t_op == O_CONST && l->t_op == O_SHL && l->t_right != nullptr && l->t_right->t_op == O_CONST &&
      og_arith(n) == 2) {
    Node *a = l->t_right;
    Node *x = l->t_left;
    int64_t cc = c->t_val, aa = a->t_val;
    freeNode(l);
    Node *inner;
    if (cc < aa) {
      a->t_val = aa - cc;
      inner = buildtree(O_SHL, x, a);
    } else {
      a->t_val = cc - aa;
      inner = buildtree(O_SHR, x, a);
    }
    Node *m = newTypedConst(-1, x->t_type);
    uint64_t mv = (uint64_t)m->t_val & sizeValueMask(nodeSize(x));
    m->t_val = (int64_t)(mv >> (cc & 63));
    m->t_type = n->t_type;
    freeTree(c);
    freeNode(n);
    return og_end(buildtree(O_AND, inner, m));
  }
  if (c->t_op == O_CONST && l->t_op == O_AND && l->t_right != nullptr && l->t_right->t_op == O_CONST &&
      l->t_right->t_val >= 0) {
    Node *x = l->t_left, *k = l->t_right;
    freeNode(l);
    Node *kpart = treeFoldVisitor(nullptr, buildtree(O_SHR, k, treeCopyNode(c)), 0, 0, 1);
    Node *res = buildtree(O_AND, buildtree(O_SHR, x, c), kpart);
    freeNode(n);
    return og_end(res);
  }
  /* No bit of the inner constant reaches the result within the mask. */
  if (c->t_op == O_CONST && (l->t_op == O_OR || l->t_op == O_XOR || l->t_op == O_AND) && l->t_right != nullptr &&
      l->t_right->t_op == O_CONST && c->t_val >= 0 && c->t_val < 64) {
    uint64_t k = (uint64_t)l->t_right->t_val, m = nodeValueMask(n);
    uint64_t reach = (l->t_op == O_AND ? ~k : k) & sizeValueMask(nodeSize(l));
    if (((reach >> c->t_val) & m) == 0) {
      /* x takes the operator's type: an operand widened with the usual
      ** conversions need not carry a conversion of its own, and shifted
      ** in its narrower signed type it would bring copies of its sign
      ** into the top bits. */
      Node *x = l->t_left;
      Type *lt = typeUnqual(l->t_type);
      freeTree(l->t_right);
      freeNode(l);
      n->t_left = og_convertTo(x, lt);
      gTrees.changed = 1;
      return og_end(n);
    }
  }
  if (og_arith(n) == 2) return og_shiftLeft(n, 0);
  if (og_isConst(c, 0)) return og_end(og_toConv(n));
  return og_end(n);
}

static Node *og_plus(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  if (typeIsBit(n->t_type)) {
    og_setOp(n, O_XOR);
    return og_end(n);
  }
  if (!og_isFloat(n) && l->t_op == O_ID && r->t_op == O_ID && l->t_sym == r->t_sym) {
    r->t_op = O_CONST;
    r->t_val = 2;
    r->t_sym = nullptr;
    og_setOp(n, O_MUL);
    return og_end(n);
  }
  if (l->t_op == O_NEG && r->t_op == O_NEG) {
    n->t_left = l->t_left;
    n->t_right = r->t_left;
    freeNode(l);
    r->t_left = n;
    r->t_type = n->t_type;
    gTrees.changed = 1;
    return og_end(r);
  }
  if (og_isConst(r, 0)) return og_end(og_toConv(n));
  return og_end(n);
}

static Node *og_minus(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  /* 1: a difference of two values converted to one type is taken on the
  ** wider of the two and then converted.  Only when that one is at least
  ** as wide as the node: a difference taken narrower would lose the bits
  ** (the borrow, the sign) the wider type keeps. */
  if (l->t_op == O_CONV && r->t_op == O_CONV && l->t_left != nullptr && r->t_left != nullptr && !nodeIsPointer(l->t_left) &&
      nodeSize(l) == nodeSize(n) && typeSame(l->t_type, r->t_type) && !nodeIsPointer(n) &&
      (nodeSize(l->t_left) >= nodeSize(n) || nodeSize(r->t_left) >= nodeSize(n))) {
    Node *a = l->t_left, *b = r->t_left;
    if (nodeSize(a) < nodeSize(b)) a = og_conv(a, b);
    else if (nodeSize(b) < nodeSize(a)) b = og_conv(b, a);
    Node *ty = l->t_right;
    freeNode(r->t_right);
    freeNode(r);
    freeNode(l);
    freeNode(n);
    return og_end(buildtree(O_CONV, buildtree(O_MINUS, a, b), ty));
  }
  /* 2: two offsets from one base: the bases cancel. */
  if (l->t_op == O_CONV && r->t_op == O_CONV && l->t_left != nullptr && r->t_left != nullptr &&
      nodeIsPointer(l->t_left) && nodeIsPointer(r->t_left) && typeSame(l->t_left->t_type, r->t_left->t_type)) {
    Node *a = l->t_left, *b = r->t_left;
    Node *ba = a->t_op == O_PLUS ? a->t_left : a, *bb = b->t_op == O_PLUS ? b->t_left : b;
    if (ba != nullptr && bb != nullptr && op_arity(ba->t_op) == NULLARY && treeEqual(ba, bb)) {
      ba->t_op = bb->t_op = O_CONST;
      ba->t_val = bb->t_val = 0;
      ba->t_sym = bb->t_sym = nullptr;
      gTrees.changed = 1;
    }
  }
  if (typeIsBit(n->t_type)) {
    og_setOp(n, O_XOR);
    return og_end(n);
  }
  /* 4: a - (b + c) is (a - b) - c. */
  if (r->t_op == O_PLUS && r->t_left != nullptr && r->t_right != nullptr &&
      (!og_isFloat(n) || (nodeSize(n) < 4 && node_isNotWideFloat(n)))) {
    Node *b = r->t_left, *c = r->t_right;
    freeNode(r);
    Node *inner = buildtree(O_MINUS, l, b);
    freeNode(n);
    return og_end(buildtree(O_MINUS, inner, c));
  }
  if (l->t_op == O_NEG) {
    n->t_left = l->t_left;
    n->t_op = O_PLUS;
    l->t_left = n;
    l->t_type = n->t_type;
    gTrees.changed = 1;
    return og_end(l);
  }
  if (r->t_op == O_NEG) {
    n->t_right = r->t_left;
    freeNode(r);
    og_setOp(n, O_PLUS);
    return og_end(n);
  }
  if (l->t_op == O_CONST) {
    int64_t c = l->t_val;
    if ((uint64_t)c == (sizeValueMask(nodeSize(n)) | (og_arith(n) == 1 ? ~sizeValueMask(nodeSize(n)) : 0)) ||
        (uint64_t)c == sizeValueMask(nodeSize(n))) {
      freeNode(l);
      n->t_op = O_COMPL;
      n->t_left = r;
      n->t_right = nullptr;
      gTrees.changed = 1;
      return og_end(n);
    }
    /* m - (wide)x of an unsigned x whose every bit m sets is ~x; not of
    ** a truth value or a bit, which have no size (0 - (unsigned)(a >= b)
    ** is 0 or all ones, and 0 - (unsigned)!b is no ~!b). */
    if (r->t_op == O_CONV && og_arith(r) == 2 && r->t_left != nullptr && nodeSize(r->t_left) != 0 &&
        !typeIsBit(r->t_left->t_type) && (uint64_t)c == sizeValueMask(nodeSize(r->t_left))) {
      Node *in = r->t_left, *ty = r->t_right;
      freeNode(l);
      freeNode(r);
      freeNode(n);
      return og_end(buildtree(O_CONV, buildtree(O_COMPL, in, nullptr), ty));
    }
    if (c == 255 && treeByteExtension(r) == 2) {
      Type *u1 = typeFindBasic(1, 2);
      Type *t = n->t_type;
      freeNode(l);
      freeNode(n);
      return og_end(og_convertTo(buildtree(O_COMPL, og_convertTo(r, u1), nullptr), t));
    }
  }
  if (og_arith(n) == 1 && r->t_op == O_CONST) {
    r->t_val = (int64_t)(0 - (uint64_t)r->t_val);
    og_setOp(n, O_PLUS);
  }
  if (og_isConst(r, 0)) return og_end(og_toConv(n));
  return og_end(n);
}

static Node *og_mul(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  if (og_arith(n) == 2 && nodeSize(n) > 2) {
    Node *a = narrowUnsignedOperand(l), *b = narrowUnsignedOperand(r);
    Type *u2 = typeFindBasic(2, 2);
    if (a != nullptr && b != nullptr && nodeSize(a) <= 1 && nodeSize(b) <= 1 && u2 != nullptr) {
      Type *t = n->t_type;
      n->t_left = n->t_right = nullptr;
      freeNode(n);
      return og_end(og_convertTo(buildtree(O_MUL, og_convertTo(l, u2), og_convertTo(r, u2)), t));
    }
  }
  if (r->t_op != O_CONST) return og_end(n);
  int64_t v = r->t_val;
  uint32_t size = nodeSize(r);
  if (og_arith(r) == 2 && size < 8 && size > 0 && ((uint64_t)v >> (8 * size - 1)) & 1)
    v = (int64_t)((uint64_t)v | ~sizeValueMask(size));
  if (v < 0 && v != INT64_MIN) {
    uint64_t p = (uint64_t)(-v);
    if ((p & (p - 1)) == 0) {
      r->t_val = (int64_t)p;
      Node *s = strengthReduce(n);
      if (s->t_op != O_MUL) {
        Node *neg = buildtree(O_NEG, s, nullptr);
        return og_end(neg);
      }
      r->t_val = v;
    }
    return og_end(n);
  }
  return og_end(strengthReduce(n));
}

static int og_bitSized(const Node *cv) {
  return cv->t_op == O_CONV && cv->t_left != nullptr && typeIsBit(cv->t_left->t_type);
}

static Node *og_andOr(Node *n, uint32_t logical) {
  Node *l = n->t_left, *r = n->t_right;
  if (og_bitSized(l) && og_bitSized(r) && (logical == O_ANDAND || !treeEffects(r))) {
    l->t_left = buildtree(logical, l->t_left, r->t_left);
    freeNode(r->t_right);
    freeNode(r);
    freeNode(n);
    gTrees.changed = 1;
    return og_end(l);
  }
  return n;
}

static Node *og_and(Node *n) {
  Node *r = n->t_right;
  if (treeEffects(r)) return og_constRules(n);
  if (nodeSize(n) == 0) {
    if (r->t_op == O_CONST && (r->t_val & 1)) {
      Node *l = n->t_left;
      freeNode(r);
      freeNode(n);
      return og_end(l);
    }
    og_setOp(n, O_ANDAND);
    return og_end(n);
  }
  Node *res = og_andOr(n, O_ANDAND);
  if (gOptim.ended) return res;
  return og_constRules(n);
}

/* "|" and "^" with a constant, and "=|" and "=^" (mask of the target). */
static Node *og_orXorConst(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  uint32_t op = n->t_op;
  int compound = op == O_ASOR || op == O_ASXOR;
  if (r->t_op != O_CONST) return og_end(n);
  if (compound && isBoolType(n->t_type) && (op == O_ASOR ? r->t_val != 0 : ((uint64_t)r->t_val >> 1) != 0)) {
    n->t_op = O_ASSIGN;
    freeTree(r);
    n->t_right = newTypedConst(1, n->t_type);
    gTrees.changed = 1;
    return og_end(n);
  }
  uint64_t mask = nodeValueMask(compound ? l : n);
  uint64_t v = (uint64_t)r->t_val & mask;
  if (v != (uint64_t)r->t_val) {
    r->t_val = (int64_t)v;
    gTrees.changed = 1;
  }
  /* x | 0 and x ^ 0 are x in the node's type: an operand of the other
  ** signedness (its conversion dropped as a no-op) would otherwise be
  ** widened later by its own sign. */
  if (v == 0 && !compound) return og_end(og_toConv(n));
  if (v == 0) {
    freeNode(r);
    freeNode(n);
    return og_end(l);
  }
  if (v == mask) {
    if (op == O_ASOR) {
      /* x |= all ones stores all ones of x's type, -1 when it is signed
      ** (the mask above left 0xFF, and "(long)(s |= -1)" took that
      ** constant as the value, zero-extended). */
      int neg = og_arith(l) == 1 && mask != ~0ull;
      n->t_right = newTypedConst(neg ? (int64_t)(v | ~mask) : (int64_t)v, typeUnqual(l->t_type));
      freeTree(r);
      og_setOp(n, O_ASSIGN);
      return og_end(n);
    }
    if (op == O_OR) {
      /* The value is all ones at the node's type: a signed one is -1 (the
      ** mask above left it 0xFFFF, zero-extended when widened). */
      if (og_arith(n) == 1 && mask != ~0ull) r->t_val = (int64_t)(v | ~mask);
      freeNode(n);
      if (treeEffects(l)) return og_end(buildtree(O_SEMI, l, r));
      freeTree(l);
      return og_end(r);
    }
    if (op == O_XOR) {
      freeNode(r);
      n->t_op = O_COMPL;
      n->t_right = nullptr;
      gTrees.changed = 1;
      return og_end(n);
    }
  }
  return og_end(n);
}

static Node *og_or(Node *n) {
  if (!treeEffects(n->t_right)) {
    if (nodeSize(n) == 0) {
      og_setOp(n, O_OROR);
      n->t_flag |= 0x40;
      return og_end(n);
    }
    Node *res = og_andOr(n, O_OROR);
    if (gOptim.ended) return res;
  }
  return og_orXorConst(n);
}

static Node *og_xor(Node *n) {
  Node *l = n->t_left;
  if (og_arith(n) == 4 || og_bitfieldWidth(l) == 1) {
    Type *was = n->t_type;
    n->t_op = O_NE;
    n->t_type = gTypes.tBit;
    gTrees.changed++;
    if (isBoolType(l->t_type)) return og_end(og_convertTo(n, was));
    return og_end(n);
  }
  return og_orXorConst(n);
}

static Node *og_compoundShift(Node *n) {
  Node *c = n->t_right;
  int unsignedNode = og_arith(n) == 2;
  int boolNode = isBoolType(n->t_type);
  if ((n->t_op == O_ASSHL || unsignedNode) && c->t_op == O_CONST && c->t_val >= 8 * (int64_t)nodeSize(n) &&
      !boolNode) {
    c->t_val = 0;
    og_setOp(n, O_ASSIGN);
    return og_end(n);
  }
  if (boolNode && n->t_op == O_ASSHL) {
    freeTree(c);
    n->t_right = c = newTypedConst(0, n->t_type);
  } else if (boolNode && n->t_op == O_ASSHR && c->t_op == O_CONST && c->t_val != 0) {
    freeTree(c);
    n->t_right = newTypedConst(0, n->t_type);
    og_setOp(n, O_ASSIGN);
    return og_end(n);
  }
  if (og_isConst(c, 0)) return og_end(og_toConv(n));
  return og_end(n);
}

static Node *og_compoundAdd(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  if (n->t_op == O_ASMINUS && og_arith(n) == 1 && r->t_op == O_CONST) {
    r->t_val = (int64_t)(0 - (uint64_t)r->t_val);
    og_setOp(n, O_ASPLUS);
  }
  if (og_isConst(r, 0)) return og_end(og_toConv(n));
  if (og_bitfieldWidth(l) == 1 && !og_isFloat(r) && !isBoolType(l->t_type)) {
    og_setOp(n, O_ASXOR);
    return og_end(n);
  }
  if (isBoolType(n->t_type) && n->t_op == O_ASPLUS && (r->t_op == O_CONST || r->t_op == O_FCONST)) {
    double v = r->t_op == O_CONST ? (double)r->t_val : r->t_fval;
    if (v != -1.0 && v != 0.0) {
      freeTree(r);
      n->t_right = newTypedConst(1, n->t_type);
      og_setOp(n, O_ASSIGN);
      return og_end(n);
    }
  }
  if (isBoolType(n->t_type) && (n->t_op == O_ASPLUS || n->t_op == O_ASMINUS)) return og_boolCompound(n);
  return og_end(n);
}

/* ---- Assignments, sequences and control operators ---- */

static uint32_t og_compoundOf(uint32_t op) {
  switch (op) {
  case O_MOD: return O_ASMOD;
  case O_AND: return O_ASAND;
  case O_MUL: return O_ASMUL;
  case O_PLUS: return O_ASPLUS;
  case O_MINUS: return O_ASMINUS;
  case O_DIV: return O_ASDIV;
  case O_SHL: return O_ASSHL;
  case O_SHR: return O_ASSHR;
  case O_XOR: return O_ASXOR;
  case O_OR: return O_ASOR;
  default: return 0;
  }
}

/* A store target whose address is fixed: an ID, or a STAR down to "&U" of an
** ID through offsets the target uses directly. */
static int og_plainTarget(Node *t) {
  if (t->t_op == O_ID) return 1;
  if (t->t_op != O_STAR) return 0;
  Node *a = t->t_left;
  for (;;) {
    if (a == nullptr) return 0;
    if (a->t_op == O_ADDR) return a->t_left != nullptr && (a->t_left->t_op == O_ID || og_plainTarget(a->t_left));
    if (a->t_op == O_STAR) return og_plainTarget(a);
    if ((a->t_op == O_PLUS || a->t_op == O_MINUS) && a->t_right != nullptr &&
        ((dopetab[fold_belowConv(a->t_right)->t_op] & 0x10) || treeIsSimpleTarget(a->t_right))) {
      a = a->t_left;
      continue;
    }
    return 0;
  }
}

/* An operator worked in its target as a compound assignment takes the
** target's signedness: a right shift, a quotient or a remainder of signed
** operands stored into an unsigned target (the same size, the conversion
** dropped) must stay as it is. */
static int og_signDiffers(const Node *op, const Node *target) {
  return (op->t_op == O_SHR || op->t_op == O_DIV || op->t_op == O_MOD) &&
         (og_arith(op) == 1) != (og_arith(target) == 1);
}

static Node *og_assign(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  if (treeEqual(l, r) && !treeEffects(l)) {
    freeTree(r);
    freeNode(n);
    return og_end(l);
  }
  if (r->t_op == O_CONV && r->t_left != nullptr && nodeSize(r->t_left) == nodeSize(n) && !og_isFloat(n) &&
      !isBoolType(r->t_type) && !og_isFloat(r->t_left) && !nodeIsPointer(n) && !nodeIsPointer(r)) {
    n->t_right = r->t_left;
    freeNode(r->t_right);
    freeNode(r);
    gTrees.changed = 1;
    return og_end(n);
  }
  if (optimisingContext() && r->t_op == O_CONV && r->t_left != nullptr && r->t_left->t_op == O_CONV &&
      nodeSize(r) == nodeSize(r->t_left) && (og_arith(r) == 1 || og_arith(r) == 2) &&
      (og_arith(r->t_left) == 1 || og_arith(r->t_left) == 2)) {
    n->t_right = r->t_left;
    freeNode(r->t_right);
    freeNode(r);
    gTrees.changed = 1;
    return og_end(n);
  }
  uint32_t cop = op_arity(r->t_op) == BINARY ? og_compoundOf(r->t_op) : 0;
  if (tunedContext() && cop != 0 && og_plainTarget(l) && r->t_left != nullptr && r->t_right != nullptr &&
      !treeOperandsOverlap(r)) {
    if (treeEqual(r->t_left, l) && !og_signDiffers(r, l)) {
      n->t_op = cop;
      n->t_right = r->t_right;
      freeTree(r->t_left);
      freeNode(r);
      n->t_depth = n->t_right->t_depth + 1;
      gTrees.changed = 1;
      return og_end(n);
    }
    if ((og_attr(r) & 0x40) && treeEqual(r->t_right, l)) {
      n->t_op = cop;
      n->t_right = r->t_left;
      freeTree(r->t_right);
      freeNode(r);
      n->t_depth = n->t_right->t_depth + 1;
      gTrees.changed = 1;
      return og_end(n);
    }
    int byteShift = (og_attr(r) & 0x80) && r->t_right->t_op == O_CONST && (r->t_right->t_val % 8) == 0;
    if (!treeIsSimple(r) && tree_targetRewriteOk(n) && r->t_depth > 2 && !treeEffects(l) && !treeOperandsOverlap(n) &&
        !byteShift && !og_signDiffers(r, l)) {
      Node *first = buildtree(O_ASSIGN, l, r->t_left);
      Node *second = buildtree(cop, treeCopyNode(l), r->t_right);
      freeNode(r);
      freeNode(n);
      Node *s = buildtree(O_SEMI, first, second);
      s->t_depth = second->t_depth + 1;
      return og_end(s);
    }
  }
  int w = og_bitfieldWidth(l);
  if (w >= 0 && r->t_op == O_CONST) {
    if ((uint32_t)w >= og_wideBits()) return og_end(n);
    uint64_t m = (1ull << w) - 1;
    if (((uint64_t)r->t_val & ~m) != 0) {
      r->t_val = (int64_t)((uint64_t)r->t_val & m);
      gTrees.changed = 1;
      if (fold_warnLevel() < 1) gOptim.deferred = 762;
    }
    return og_end(n);
  }
  if (tunedContext() && r->t_op == O_COMPL && treeEqual(r->t_left, l) && !treeEffects(l)) {
    freeTree(r);
    n->t_right = newTypedConst(-1, n->t_type);
    og_setOp(n, O_ASXOR);
    return og_end(n);
  }
  if (optimisingContext() && og_arith(l) == 2 && !treeEffects(l) &&
      (r->t_op == O_XOR || r->t_op == O_OR || r->t_op == O_PLUS)) {
    Node *a = r->t_left, *b = r->t_right;
    if (a != nullptr && b != nullptr && a->t_op != b->t_op && (a->t_op == O_SHL || a->t_op == O_SHR) &&
        (b->t_op == O_SHL || b->t_op == O_SHR) && a->t_right->t_op == O_CONST && b->t_right->t_op == O_CONST &&
        a->t_right->t_val + b->t_right->t_val == 8 * (int64_t)nodeSize(n) && treeEqual(treeConvOfId(a->t_left), l) &&
        treeEqual(treeConvOfId(b->t_left), l)) {
      Node *kept = b->t_right->t_val < a->t_right->t_val ? b : a;
      Node *drop = kept == a ? b : a;
      freeTree(drop);
      freeTree(kept->t_left);
      Node *count = kept->t_right;
      uint32_t rot = kept->t_op == O_SHL ? O_ROTL : O_ASRROTATE;
      freeNode(kept);
      freeNode(r);
      n->t_right = count;
      og_setOp(n, rot);
      return og_end(n);
    }
  }
  return og_end(n);
}

/* The operand that stands for a "&&" or "||" is a truth value; as the
** value of a wider node it is converted to the node's type. */
static Node *og_logicalValue(Node *n, Node *kept) {
  if (n->t_type == nullptr || kept->t_type == nullptr || typeSize(kept->t_type) != 0 || typeSize(n->t_type) == 0)
    return kept;
  return makeConversion(kept, n);
}

/* The constant that decides a "&&" or "||" (c) becomes its value, 1 or 0
** at the node's type: the node may have been given a wider one (as the
** operand of "~" or "-"), and c's own may be a truth value's. */
static Node *og_knownLogical(Type *ty, Node *c, int v) {
  c->t_val = v;
  if (ty == nullptr || typeSize(ty) == 0) return c;
  Node *like = newTypeNode(ty);
  c = makeConversion(c, like);
  freeNode(like);
  return c;
}

static Node *og_logical(Node *n) {
  Node *l = n->t_left, *r = n->t_right;
  int oror = n->t_op == O_OROR;
  Node *c = l->t_op == O_CONST ? l : r->t_op == O_CONST ? r : nullptr;
  if (c == nullptr) return og_end(n);
  if (!(n->t_flag & 0x40) && !(c->t_flag & 0x40) && !fold_runtimeFunction()) alert_msgOnce(750);
  int nz = c->t_val != 0;
  if (c == l) {
    if (nz != oror) {
      Node *v = og_logicalValue(n, r);
      og_keep(n, r);
      return og_end(v);
    }
    Type *ty = n->t_type;
    return og_end(og_knownLogical(ty, og_keep(n, l), oror));
  }
  if (nz != oror) {
    Node *v = og_logicalValue(n, l);
    freeNode(r);
    freeNode(n);
    return og_end(v);
  }
  Type *ty = n->t_type;
  Node *v = og_knownLogical(ty, r, oror);
  freeNode(n);
  Node *s = buildtree(O_SEMI, l, v);
  s->t_type = ty;
  return og_end(s);
}

static Node *og_quest(Node *n) {
  Node *cond = n->t_left, *colon = n->t_right;
  if (colon == nullptr || colon->t_op != O_COLON) return og_end(n);
  Node *a = colon->t_left, *b = colon->t_right;
  if (cond->t_op == O_CONST) {
    if (fold_warnLevel() < 0 && !(cond->t_flag & 0x40)) gOptim.deferred = 763;
    Node *res = cond->t_val ? a : b;
    freeTree(cond->t_val ? b : a);
    freeTree(cond);
    freeNode(colon);
    freeNode(n);
    return og_end(res);
  }
  if (a->t_op == O_CONST && b->t_op == O_CONST &&
      ((a->t_val == 1 && b->t_val == 0) || (a->t_val == 0 && b->t_val == 1))) {
    if (a->t_val == 0) cond = treeOptimize(buildtree(O_NOT, cond, nullptr));
    freeNode(a);
    freeNode(b);
    colon->t_op = O_TYPE;
    colon->t_left = colon->t_right = nullptr;
    n->t_op = O_CONV;
    n->t_left = cond;
    n->t_type = colon->t_type;
    gTrees.changed = 1;
    return og_end(n);
  }
  /* Both arms read through pointers: one read through the chosen
  ** pointer.  A read narrowed by a cast (its type no longer the pointer's
  ** target) keeps its own type, so both arms must have the same one. */
  if (a->t_op == O_STAR && b->t_op == O_STAR && a->t_left != nullptr && b->t_left != nullptr &&
      nodeSize(a->t_left) == nodeSize(b->t_left) && typeQuals(a->t_left->t_type) == typeQuals(b->t_left->t_type) &&
      typeSame(a->t_type, b->t_type)) {
    Node *pa = a->t_left, *pb = b->t_left;
    Type *ty = a->t_type;
    freeNode(a);
    freeNode(b);
    freeNode(colon);
    freeNode(n);
    Node *star = buildtree(O_STAR, buildtree(O_QUEST, cond, buildtree(O_COLON, pa, pb)), nullptr);
    star->t_type = ty;
    return og_end(star);
  }
  return og_end(n);
}

static Node *og_sequence(Node *n) {
  for (;;) {
    Node *l = n->t_left;
    if (l == nullptr || (og_attr(l) & 0x8000) || (typeQuals(l->t_type) & Q_VOLATILE)) break;
    uint64_t arity = op_arity(l->t_op);
    if (arity == UNARY) {
      n->t_left = l->t_left;
      freeNode(l);
      continue;
    }
    if (arity == NULLARY) {
      Node *r = n->t_right;
      if (r == nullptr) break;
      freeNode(l);
      freeNode(n);
      n = r;
      if (n->t_op == O_SEMI || n->t_op == O_ARGSEQ) continue;
      return og_end(n);
    }
    if (arity != BINARY) break;
    int conditional = l->t_op == O_ANDAND || l->t_op == O_OROR || l->t_op == O_QUEST;
    if (!conditional && l->t_left != nullptr && op_arity(l->t_left->t_op) == NULLARY) {
      n->t_left = l->t_right;
      freeNode(l->t_left);
      freeNode(l);
      continue;
    }
    if (l->t_right != nullptr && op_arity(l->t_right->t_op) == NULLARY) {
      n->t_left = l->t_left;
      freeNode(l->t_right);
      freeNode(l);
      continue;
    }
    if (!(og_attr(l) & 0x100)) {
      og_setOp(l, O_SEMI);
      break;
    }
    if (treeEffects(l->t_right)) break;
    n->t_left = l->t_left;
    freeTree(l->t_right);
    freeNode(l);
  }
  if ((n->t_op == O_SEMI || n->t_op == O_ARGSEQ) && n->t_left != nullptr &&
      (n->t_left->t_op == O_INCR || n->t_left->t_op == O_DECR))
    og_setOp(n->t_left, n->t_left->t_op == O_INCR ? O_ASPLUS : O_ASMINUS);
  return og_end(n);
}

static Node *og_other(Node *n) {
  switch (n->t_op) {
  case O_CBRANCH: case O_JUMP:
    if (n->t_left != nullptr && n->t_left->t_op == O_SEMI) {
      Node *s = n->t_left;
      n->t_left = s->t_right;
      Node *res = buildtree(O_SEMI, s->t_left, n);
      freeNode(s);
      return og_end(res);
    }
    return og_end(n);
  case O_SIZEOF: {
    Type *t = typeStripFtnArray(n->t_left->t_type);
    t = typeUnqual(t);
    if (t == nullptr || t->t_item != T_BASIC) return og_end(n);
    uint32_t size = nodeSize(n->t_left);
    if (size == 0) alert_msgOnce(761);
    Node *c = newTypedConst(size, n->t_type);
    freeTree(n);
    return og_end(c);
  }
  case O_FORCE: {
    Node *cv = n->t_left;
    if (cv != nullptr && cv->t_op == O_CONV && cv->t_left != nullptr && nodeSize(cv->t_left) == nodeSize(n) &&
        !og_isFloat(n) && !og_isFloat(cv->t_left) && !nodeIsPointer(n) && !nodeIsPointer(cv)) {
      n->t_left = cv->t_left;
      n->t_type = cv->t_left->t_type;
      freeNode(cv->t_right);
      freeNode(cv);
      gTrees.changed = 1;
    }
    return og_end(n);
  }
  case O_ARG1: case O_ARG2: case O_ARG3: case O_ARG4:
    if (n->t_left != nullptr && n->t_left->t_op == O_EMPTY) {
      Node *e = n->t_left;
      freeNode(n);
      return og_end(e);
    }
    return og_end(n);
  case O_ID:
    if (n->t_sym != nullptr) sym_noteSpecialUse(n->t_sym);
    return og_end(n);
  case O_BITFIELD:
    if (og_bitfieldWidth(n) == 8) {
      Node *l = n->t_left;
      /* The field is the byte itself, though its declared type (an int,
      ** say) is wider: read or written at that width it would reach the
      ** next byte's fields. */
      if (l != nullptr && nodeSize(l) != 1) {
        Type *b = typeFindBasic(1, typeArith(l->t_type) == 1 ? 1 : 2);
        if (b != nullptr) l->t_type = b;
      }
      freeNode(n);
      return og_end(l);
    }
    return og_end(n);
  default: return og_end(n);
  }
}

static Node *og_operator(Node *n) {
  switch (n->t_op) {
  case O_NOT: return og_end(treeNegateCond(n));
  case O_EQ: case O_NE: return og_equality(n);
  case O_LT: case O_LE: case O_GT: case O_GE: return og_relation(n);
  case O_PLUS: return og_plus(n);
  case O_UPLUS: {
    Node *l = n->t_left;
    freeNode(n);
    return og_end(l);
  }
  case O_MINUS: return og_minus(n);
  case O_MUL: return og_mul(n);
  case O_DIV:
    /* -x / c is x / -c when the quotient is signed (it is truncated
    ** towards zero); an unsigned -x is a large value, not a sign. */
    if (n->t_left->t_op == O_NEG && n->t_right->t_op == O_CONST && og_arith(n) == 1) {
      Node *neg = n->t_left;
      n->t_left = neg->t_left;
      freeNode(neg);
      n->t_right->t_val = (int64_t)(0 - (uint64_t)n->t_right->t_val);
      return og_end(n);
    }
    if (n->t_right->t_op == O_CONST && !constFitsType(O_CONST, n->t_right->t_val, n))
      return og_end(replaceByZero(n));
    return og_constRules(n);
  case O_ASMOD: {
    Node *r = og_constRules(n);
    if (r->t_op == O_ASMOD && isBoolType(r->t_type)) return og_boolCompound(r);
    return r;
  }
  case O_MOD: case O_ASAND: case O_ASMUL: case O_ASDIV: return og_constRules(n);
  case O_AND: return og_and(n);
  case O_OR: return og_or(n);
  case O_ASOR: case O_ASXOR: return og_orXorConst(n);
  case O_XOR: return og_xor(n);
  case O_COMPL:
    if (og_arith(n->t_left) == 4) {
      n->t_op = O_NOT;
      gTrees.changed = 1;
      return og_end(treeNegateCond(n));
    }
    return og_end(n);
  case O_SHL: return og_shiftLeft(n, 1);
  case O_SHR: return og_shiftRight(n);
  case O_ASSHL: case O_ASSHR: return og_compoundShift(n);
  case O_ASPLUS: case O_ASMINUS: return og_compoundAdd(n);
  case O_ASSIGN: return og_assign(n);
  case O_ANDAND: case O_OROR: return og_logical(n);
  case O_QUEST: return og_quest(n);
  case O_SEMI: case O_ARGSEQ: return og_sequence(n);
  default: return og_other(n);
  }
}

/* ---- The visitor and the driver ---- */

Node *treeSimplify(void *context, Node *n, int cond, int generated, int valueUsed) {
  (void)context, (void)cond, (void)generated, (void)valueUsed;
  gOptim.ended = 0;
  if (n->t_op == O_STAR) {
    n = og_constAddress(n);
    if (gOptim.ended) return n;
  }
  uint32_t op = n->t_op;
  if ((op == O_PLUS || op == O_MINUS) && n->t_left != nullptr && n->t_right != nullptr) {
    Node *z = n->t_right;
    while (z->t_op == O_CONV && z->t_left != nullptr) z = z->t_left;
    if ((z->t_op == O_CONST && z->t_val == 0) || (z->t_op == O_FCONST && z->t_fval == 0.0)) {
      /* x + 0 is x in the sum's type: an int x under "+ 0U" compares
      ** unsigned. */
      if (!nodeIsPointer(n) && !typeSame(typeUnqual(n->t_type), typeUnqual(n->t_left->t_type)))
        return og_toConv(n);
      Node *l = n->t_left;
      freeTree(n->t_right);
      freeNode(n);
      return l;
    }
  }
  if (gSym.pointGraphCompleted && (op == O_INCR || op == O_DECR || op == O_STORECALL || op == O_ASSIGN ||
                                   (op >= O_ASMOD && op <= O_ASOR && op != O_EQ))) {
    Node *t = n->t_left;
    if (t != nullptr && t->t_op == O_STAR && t->t_left != nullptr && t->t_left->t_op != O_ADDR) {
      Symbol *s = writesToConstTarget(n);
      if (s != nullptr) alert_msgOnce(1467, s->s_basename);
    }
  }
  checkVoidPtrArith(n);
  if (treeIsSimple(n)) n = treeWalk(WALK_POST, nullptr, n, treeFoldVisitor, 0, 0, 1);
  if (n->t_op == O_PLUS && og_isConst(n->t_right, 1) && n->t_left != nullptr && n->t_left->t_op == O_COMPL) {
    Node *c = n->t_left;
    c->t_op = O_NEG;
    freeNode(n->t_right);
    freeNode(n);
    gTrees.changed = 1;
    return c;
  }
  n->t_nmatch = 0;
  n = og_hoist(n);
  if (gOptim.ended) return n;
  uint64_t at = og_attr(n);
  if (at & 0x40) {
    n = treeReassociate(n);
    at = og_attr(n);
  }
  op = n->t_op;
  uint64_t arity = op_arity(op);
  if (arity != BINARY && arity != UNARY) return og_operator(n);
  if (arity == BINARY && (n->t_left == nullptr || n->t_right == nullptr)) return n;
  if (n->t_left == nullptr) return n;
  if (op == O_SHL || op == O_ASSHL || op == O_SHR || op == O_ASSHR) {
    n = og_undefinedShift(n);
    if (gOptim.ended) return n;
    if ((op == O_SHR || op == O_ASSHR) && optimisingContext()) {
      n = og_byteExtract(n);
      if (gOptim.ended) return n;
    }
  }
  og_maskBitfieldConst(n);
  if (at & 0x400) {
    n = og_narrowWidened(n);
    if (gOptim.ended) return n;
  }
  if (op == O_ASDIV || op == O_ASMOD) {
    n = og_byteDivSigned(n);
    if (gOptim.ended) return n;
    n = og_narrowDivisor(n);
    if (gOptim.ended) return n;
  }
  if ((at & 0x80) && tunedContext()) og_nestedShifts(n);
  if (op == O_AND) {
    n = og_narrowAnd(n);
    if (gOptim.ended) return n;
    if (optimisingContext()) {
      n = og_maskedShift(n);
      if (gOptim.ended) return n;
    }
  }
  if (optimisingContext()) {
    n = og_narrowZeroExtended(n);
    if (n->t_op == O_CONV || gOptim.ended) return n;
  }
  if (og_isCompare(n)) {
    n = og_compareAll(n);
    if (gOptim.ended) return n;
  }
  if (n->t_op == O_PLUS || n->t_op == O_MINUS) {
    n = og_sums(n);
    if (n->t_op != O_PLUS && n->t_op != O_MINUS) return n;
  }
  if (n->t_op == O_PLUS || n->t_op == O_MINUS || n->t_op == O_ASPLUS || n->t_op == O_ASMINUS) og_narrowIndex(n);
  return og_operator(n);
}

/* The statement-level rules of the root. */
static Node *og_statement(Node *t) {
  if (t->t_op == O_CBRANCH && t->t_left != nullptr && t->t_left->t_op == O_CONST) {
    if (!(t->t_flag & 0x40) && !fold_runtimeFunction()) alert_msgOnce(757);
    Node *c = t->t_left, *label = t->t_right;
    if (c->t_val == 0) {
      freeTree(label);
      freeNode(t);
      return c;
    }
    freeNode(c);
    t->t_op = O_JUMP;
    t->t_left = label;
    t->t_right = nullptr;
    gTrees.changed = 1;
    return t;
  }
  if (t->t_op == O_ASSIGN && og_bitfieldWidth(t->t_left) >= 0 && t->t_right != nullptr &&
      t->t_right->t_op == O_CONST) {
    uint32_t w = (uint32_t)og_bitfieldWidth(t->t_left);
    uint64_t ones = w < og_wideBits() ? (1ull << w) - 1 : ~0ull;
    uint64_t v = (uint64_t)t->t_right->t_val;
    if (v == 0) og_setOp(t, O_ASAND);
    else if (v == ones) og_setOp(t, O_ASOR);
  }
  return t;
}

Node *treeOptimize(Node *tree) {
  if (gOptim.depth == 0) gOptim.deferred = 0;
  if (tree == nullptr) return nullptr;
  gOptim.depth++;
  const char *text = tree->t_text;
  tree = treeWalk(WALK_POST, nullptr, tree, treePreNormalize, 0, 0, 1);
  for (int round = 0; round < 9; round++) {
    if (tree->t_file != nullptr) nodeSetCurrentPos(tree);
    gTrees.changed = 0;
    tree = treeWalk(WALK_POST, nullptr, tree, treeSimplify, 0, 0, 1);
    if (!gTrees.changed) break;
  }
  if (gOptim.deferred != 0 && !fold_runtimeFunction()) alert_msgOnce(gOptim.deferred);
  tree = og_statement(tree);
  gOptim.depth--;
  tree->t_text = text;
  return tree;
}
