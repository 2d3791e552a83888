// Constant folding and the algebraic rewrites of single nodes.
#include "fold.h"

#include <cmath>
#include <cstdlib>

#include "alert.h"
#include "lex.h"
#include "optim.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

// Rewrites expression trees node by node into simpler equal ones: constants are computed,
// conversions dropped or moved inward, sums regrouped and multiplications turned into shifts. The
// rewriting routines take over the node they are given, may free it, and return the node that the
// caller must link in its place. treePreNormalize turns subtraction into addition of a negated
// operand, which lets treeReassociate gather constants, and treeFoldVisitor, run in post-order,
// computes them and restores the subtractions that remain. gFold holds the list of linear terms,
// gTrees.changed reports many of the rewrites, and gOptim.deferred holds the number of a pending
// warning.
FoldState gFold;

void fold_reset(void) {
  // The records are freed one by one before their vector goes, since the vector holds the only
  // pointers to them. The assignment then also restarts the sequence counter.
  fold_clearTerms();
  vec_destroy(gFold.terms);
  gFold = FoldState{};
}

// Looks through any number of nested conversions, so (a)(b)5 yields the node of 5. A null tree
// gives null.
Node *fold_belowConv(Node *t) {
  while (t != nullptr && t->t_op == O_CONV) t = t->t_left;
  return t;
}

int fold_runtimeFunction(void) { return gLex.curFunc != nullptr && (gLex.curFunc->s_flags & SF_RUNTIME) != 0; }

int32_t fold_warnLevel(void) {
  // The setter returns the former level, so the level is read by setting 0 and putting the old
  // value back at once.
  int32_t w = alert_setWarnLevel(0);
  alert_setWarnLevel(w);
  return w;
}

// The arithmetic codes as this code uses them: 3 is floating, 2 is folded as unsigned, 1 and 4 are
// folded as signed.
static uint32_t fd_arith(const Node *n) { return typeArith(n->t_type); }
static int fd_isFloat(const Node *n) { return fd_arith(n) == 3; }
static int fd_isConst(const Node *n) { return n != nullptr && (n->t_op == O_CONST || n->t_op == O_FCONST); }
static int fd_isDiffType(const Type *t) {
  Type *u = typeUnqual((Type *)t);
  return u == typeUnqual(gTypes.tX) || u == typeUnqual(gTypes.tUX);
}
// The type depends on the points-to node, so this must run after t_point or t_type has been
// changed.
static void fd_resize(Node *n) { n->t_type = typeForPointNode(n->t_type, n->t_point); }

/* A conversion node and its TYPE node go; the operand is the caller's. */
static void fd_dropConv(Node *cv) {
  if (cv->t_right != nullptr) freeNode(cv->t_right);
  freeNode(cv);
}

/* A double truncated toward zero, saturating where the host cast would be
** undefined. */
static int64_t fd_truncate(double v) {
  if (std::isnan(v)) return 0;
  // As a double this literal is rounded up to 2 to the power 63, so the test must be >= to catch
  // that value, which int64_t cannot hold. For example 1e19 gives INT64_MAX, while -1.9 passes
  // both bounds and gives -1.
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return (int64_t)v;
}

/* ---- Conversions ---- */

/* (narrow)(x << c) is (narrow)x << c only for a count within the narrow
** width w: (unsigned)(l << 19) is 0, (unsigned)l << 19 undefined (the
** optimiser drops such a shift).  A computed count may move to a byte
** shift: a byte shift is 0 by any count beyond 7, also once the count
** turns out constant. */
static int fd_narrowShiftKeeps(const Node *shl, uint32_t w) {
  const Node *c = shl->t_right;
  if (c == nullptr) return 0;
  if (c->t_op != O_CONST) return w == 1;
  return c->t_val >= 0 && c->t_val < 8 * (int64_t)w;
}

// Takes a conversion with its operand on the left and its TYPE node on the right. Constants are
// tried first, then conversions that change nothing, and last the moves of the conversion into the
// operand. Each path must free or reuse both cv and ty exactly once, and the result may be cv, the
// operand or a new tree.
Node *convFold(Node *cv) {
  Node *x = cv->t_left, *ty = cv->t_right;
  if (x == nullptr || ty == nullptr) return cv;
  Type *T = ty->t_type;
  uint32_t w = typeSize(T), ta = typeArith(T);
  int boolT = isBoolType(T);
  if (ta == 3 && fd_isConst(x)) {
    // An unsigned 8-byte constant is stored in a signed field, so it must be read back as
    // unsigned: all bits set means about 1.8e19, not -1.0.
    double v = x->t_op == O_FCONST ? x->t_fval
               : (nodeSize(x) == 8 && fd_arith(x) == 2) ? (double)(uint64_t)x->t_val
                                                        : (double)x->t_val;
    freeNode(x);
    freeNode(ty);
    // The conversion node itself becomes the constant, so it already has the target type.
    cv->t_op = O_FCONST;
    cv->t_fval = v;
    cv->t_depth = 1;
    cv->t_left = cv->t_right = nullptr;
    gTrees.changed = 1;
    return cv;
  }
  if (x->t_op == O_FCONST) {
    double v = x->t_fval;
    freeNode(x);
    freeNode(ty);
    cv->t_op = O_CONST;
    cv->t_depth = 1;
    cv->t_left = cv->t_right = nullptr;
    // For a bool the test is against zero, not a truncation: 0.5 becomes 1, where fd_truncate
    // would give 0.
    cv->t_val = boolT ? v != 0.0 : fd_truncate(v);
    if (!boolT) constFitToType(cv, cv, 0);
    gTrees.changed = 1;
    return cv;
  }
  if (x->t_op == O_CONST && (typeIsBit(T) || boolT)) {
    // A bool asks for nonzero and a bit type takes the remainder by 2, so the constant 2 becomes 1
    // as a bool but 0 as a bit.
    x->t_val = boolT ? x->t_val != 0 : x->t_val % 2;
    x->t_type = T;
    fd_dropConv(cv);
    return x;
  }
  if (x->t_op == O_CONST && (ta == 1 || ta == 2)) {
    constFitToType(ty, x, 0);
    Type *p = typeStripFtnArray(T);
    if (typeIs(p, T_PTR)) {
      // A constant turned into a pointer may be the address of a known object. If a symbol is
      // found, the constant takes its points-to node, and fd_resize then derives the pointer's
      // type; this order matters.
      Symbol *s = pointTargetSymbol(typeSub(p), x->t_type, x->t_val, 1);
      if (s != nullptr) {
        x->t_point = symPointNodeFinal(s);
        x->t_plevel = 0;
      }
      fd_resize(x);
    }
    fd_dropConv(cv);
    return x;
  }
  if (x->t_op == O_QUEST && x->t_right != nullptr && x->t_right->t_op == O_COLON &&
      treeCoversSize(x->t_right->t_left, w) && treeCoversSize(x->t_right->t_right, w)) {
    Node *colon = x->t_right, *cond = x->t_left;
    // Each arm needs a TYPE node of its own, so the first gets a copy and the second the original.
    Node *a = buildtree(O_CONV, colon->t_left, nodeCopyShallow(ty));
    Node *b = buildtree(O_CONV, colon->t_right, ty);
    freeNode(colon);
    freeNode(x);
    freeNode(cv);
    return buildtree(O_QUEST, cond, buildtree(O_COLON, a, b));
  }
  /* Until the points-to graph is complete every pointer is 3 bytes: a
  ** pointer variable keeps its conversion (taking the converted type would
  ** give it another size than its own once its targets are known). */
  if (x->t_op == O_ID && nodeIsPointer(x) && !gSym.pointGraphCompleted) return cv;
  /* A comma expression is covered when its right operand is; the right
  ** operand takes the conversion (below), the comma's own type alone
  ** would leave that operand's value whole. */
  if (((treeCoversSize(x, w) && x->t_op != O_SEMI) || (x->t_op == O_REG && nodeSize(x) == w)) && ta != 3 &&
      !fd_isFloat(x) && !boolT) {
    // Warning 752 concerns a lost size only: equal or greater width, runtime functions and sizeof
    // are left out.
    if (w < nodeSize(x) && !fold_runtimeFunction() && nodeFromVersion32(x) && x->t_op != O_SIZEOF) alert_msg(752);
    // The operand's own qualifiers are kept when it takes the new type; otherwise a qualified
    // object would lose them with the conversion.
    x->t_type = typeAddQual(T, typeQuals(x->t_type));
    fd_resize(x);
    fd_dropConv(cv);
    gTrees.changed = 1;
    return x;
  }
  int px = nodeIsPointer(x), pt = typeIs(T, T_PTR);
  // The conversion goes when it changes nothing: the same type, two non-pointers of equal size and
  // arithmetic, or compatible pointers.
  if (typeSame(cv->t_type, x->t_type) ||
      (!px && !pt && w == nodeSize(x) && ta == fd_arith(x)) ||
      ((px || pt) && typePtrCompatible(cv->t_type, x->t_type))) {
    fd_resize(x);
    fd_dropConv(cv);
    return x;
  }
  switch (x->t_op) {
  case O_SEMI: {
    // The value of this node is its right operand, so only that one is converted; the left operand
    // stays as it was.
    Node *r = buildtree(O_SEMI, x->t_left, buildtree(O_CONV, x->t_right, ty));
    freeNode(x);
    freeNode(cv);
    return r;
  }
  case O_SHL:
    if (w <= nodeSize(x) && ta != 3 && fd_narrowShiftKeeps(x, w)) {
      // The count keeps its own type. With a target of 1 byte, (narrow)(x << 3) becomes (narrow)x
      // << 3, while a count of 8 fails the test above.
      Node *r = buildtree(O_SHL, buildtree(O_CONV, x->t_left, ty), x->t_right);
      freeNode(x);
      freeNode(cv);
      return r;
    }
    break;
  case O_CONV: {
    Node *u = x->t_left;
    // A widening step in the middle is redundant when the inner operand is extended with zeros: a
    // byte 200 widened to 2 and then to 4 bytes is 200 either way.
    if (u != nullptr && (fd_arith(u) == 2 || fd_arith(u) == 4) && !fd_isFloat(x) && ta != 3 && !px &&
        nodeSize(x) > nodeSize(u)) {
      cv->t_left = u;
      fd_dropConv(x);
      return cv;
    }
    break;
  }
  default: break;
  }
  // Past this line the target is an integer or pointer no wider than the operand, which the moves
  // below rely on.
  if (w > nodeSize(x) || ta == 3 || fd_isFloat(x) || boolT) return cv;
  if (w < nodeSize(x) && !fold_runtimeFunction() && nodeFromVersion32(x) && !fd_isDiffType(x->t_type)) alert_msg(752);
  uint64_t arity = op_arity(x->t_op);
  if (arity == NULLARY) return cv;
  if (pt && w != typeSize(gTypes.tX)) return cv;
  if (x->t_op == O_CONV) {
    Node *u = x->t_left;
    // The middle conversion can go if the target is no wider than the inner operand, or if all
    // three have the same arithmetic. In the first case the low bytes are the same with or without
    // it.
    if (u != nullptr && ((w <= nodeSize(u) && !fd_isFloat(u)) || (ta == fd_arith(x) && ta == fd_arith(u)))) {
      cv->t_left = u;
      fd_dropConv(x);
    }
    return cv;
  }
  uint64_t at = dopetab[x->t_op];
  // Narrowing the operands instead of the result is right where the low bytes depend only on the
  // operands' low bytes. In addition, 300 + 5 = 305 has the low byte 49, and so has 44 + 5.
  if ((at & 0x800) && !(at & 0x8000) && x->t_left != nullptr) {
    if ((at & 0x80) && !fd_narrowShiftKeeps(x, w)) return cv;
    if (pt && nodeIsPointer(x->t_left) && !typePtrCompatible(T, x->t_left->t_type)) return cv;
    if (arity == BINARY && (x->t_right == nullptr || w > nodeSize(x->t_right))) return cv;
    // makeConversion takes its target from ty, so ty must first carry the points-to data of the
    // conversion it stands for. It is still needed for the right operand and is freed only
    // afterwards.
    ty->t_point = cv->t_point;
    ty->t_plevel = cv->t_plevel;
    Node *nl = makeConversion(x->t_left, ty), *nr = nullptr;
    if (arity == BINARY) {
      nr = x->t_right;
      // A shift count and the right operand of a pointer node keep their types.
      if (!(at & 0x80) && !nodeIsPointer(x)) nr = makeConversion(nr, ty);
    }
    // The operator is saved because x is freed before the new node is built.
    uint32_t op = x->t_op;
    freeNode(x);
    freeNode(ty);
    freeNode(cv);
    return buildtree(op, nl, nr);
  }
  if (x->t_op == O_QUEST && x->t_right != nullptr && x->t_right->t_op == O_COLON) {
    Node *colon = x->t_right, *a = colon->t_left, *b = colon->t_right;
    // Both arms already end in a conversion, so the new one replaces these instead of being
    // stacked on them.
    if (a->t_op == O_CONV && b->t_op == O_CONV && !fd_isFloat(a->t_left) && !fd_isFloat(b->t_left)) {
      Node *na = buildtree(O_CONV, a->t_left, nodeCopyShallow(ty));
      Node *nb = buildtree(O_CONV, b->t_left, ty);
      Node *cond = x->t_left;
      fd_dropConv(a);
      fd_dropConv(b);
      freeNode(colon);
      freeNode(x);
      freeNode(cv);
      return buildtree(O_QUEST, cond, buildtree(O_COLON, na, nb));
    }
  }
  return cv;
}

/* ---- Folding over constants ---- */

/* The 768 test: a zero compared with something whose value is known. */
static int fd_constLike(Node *t) {
  while (t != nullptr && (t->t_op == O_SEMI || t->t_op == O_ASSIGN || t->t_op == O_ARGSEQ)) t = t->t_right;
  if (t == nullptr) return 0;
  if (t->t_op == O_CONST) return 1;
  if (t->t_op == O_ADDR && t->t_left != nullptr && t->t_left->t_op == O_ID) return 1;
  // A sum with a constant on the right passes whatever its left operand is.
  return t->t_op == O_PLUS && t->t_right != nullptr && t->t_right->t_op == O_CONST;
}

// Only one number is kept: a later call, or the 767 of treePreNormalize, overwrites it.
static void fd_pend768(void) { gOptim.deferred = 768; }

// The result is written into l, and 1 means folded; the caller frees the other nodes. Comparisons
// leave the switch with rel set, the other operators return at once.
static int fd_foldFloat(Node *n, Node *l, Node *r) {
  double a = l->t_fval, b = r ? (r->t_op == O_FCONST ? r->t_fval : (double)r->t_val) : 0.0;
  int rel = -1;
  switch (n->t_op) {
  case O_NE: rel = a != b || std::isnan(a) || std::isnan(b); break;
  case O_EQ: rel = a == b; break;
  case O_LT: rel = a < b; break;
  case O_LE: rel = a <= b; break;
  case O_GT: rel = a > b; break;
  case O_GE: rel = a >= b; break;
  case O_MUL: l->t_fval = a * b; return 1;
  case O_PLUS: l->t_fval = a + b; return 1;
  case O_MINUS: l->t_fval = a - b; return 1;
  case O_DIV:
    // With a zero divisor the alert is given and l keeps the dividend, yet the node still counts
    // as folded.
    if (b == 0.0) alert_msg(743);
    else l->t_fval = a / b;
    return 1;
  case O_NEG: l->t_fval = -a; return 1;
  default: return 0;
  }
  fd_pend768();
  // A comparison of floating values yields an integer, so the node changes its operator as well as
  // its value.
  l->t_op = O_CONST;
  l->t_val = rel;
  return 1;
}

/* Signed 64-bit folding in wrapping arithmetic. */
static int fd_foldInt(Node *n, Node *l, Node *r) {
  int64_t a = l->t_val, b = r ? r->t_val : 0;
  uint64_t ua = (uint64_t)a, ub = (uint64_t)b;
  int64_t v;
  switch (n->t_op) {
  case O_NOT: v = a == 0; break;
  // Flag 0x40 marks a constant that came from a negation. It is passed on below from the right
  // operand, and treeFoldVisitor withholds warning 768 for an operand that has it.
  case O_NEG: v = (int64_t)(0 - ua); l->t_flag |= 0x40; break;
  case O_COMPL: v = (int64_t)~ua; break;
  case O_EQ: fd_pend768(); v = a == b; break;
  case O_NE: fd_pend768(); v = a != b; break;
  case O_LT: fd_pend768(); v = a < b; break;
  case O_LE: fd_pend768(); v = a <= b; break;
  case O_GT: fd_pend768(); v = a > b; break;
  case O_GE: fd_pend768(); v = a >= b; break;
  case O_MOD:
    if (b == 0) {
      alert_msg(743);
      v = a;
    } else {
      // The divisor -1 is taken apart because INT64_MIN % -1 and INT64_MIN / -1 overflow on the
      // host. The remainder is 0, and the quotient is a wrapping negation.
      v = b == -1 ? 0 : a % b;
    }
    break;
  case O_DIV:
    if (b == 0) {
      alert_msg(743);
      v = a;
    } else {
      v = b == -1 ? (int64_t)(0 - ua) : a / b;
    }
    break;
  case O_AND: v = (int64_t)(ua & ub); break;
  case O_ANDAND: v = a != 0 && b != 0; break;
  case O_MUL: v = (int64_t)(ua * ub); break;
  case O_PLUS: v = (int64_t)(ua + ub); break;
  case O_MINUS: v = (int64_t)(ua - ub); break;
  // The count is cut to 0..63, as a host shift by 64 or more is undefined; 65 therefore shifts by
  // 1.
  case O_SHL: v = (int64_t)(ua << (ub & 63)); break;
  case O_SHR: v = a >> (ub & 63); break;
  case O_XOR: v = (int64_t)(ua ^ ub); break;
  case O_OR: v = (int64_t)(ua | ub); break;
  case O_OROR: v = a != 0 || b != 0; break;
  default: return 0;
  }
  l->t_val = v;
  if (r != nullptr && (r->t_flag & 0x40)) l->t_flag |= 0x40;
  return 1;
}

// Division, remainder, ordering and right shift depend on the sign and are done here. The other
// operators give the same bits either way and are left to fd_foldInt.
static int fd_foldUnsigned(Node *n, Node *l, Node *r) {
  uint64_t a = (uint64_t)l->t_val, b = r ? (uint64_t)r->t_val : 0;
  switch (n->t_op) {
  case O_MOD: case O_DIV:
    if (b == 0) alert_msg(743);
    else l->t_val = (int64_t)(n->t_op == O_MOD ? a % b : a / b);
    return 1;
  case O_LT: case O_LE: case O_GT: case O_GE:
    fd_pend768();
    l->t_val = n->t_op == O_LT ? a < b : n->t_op == O_LE ? a <= b : n->t_op == O_GT ? a > b : a >= b;
    return 1;
  case O_SHR: {
    uint32_t size = nodeSize(l), bits = 8 * size;
    // Bits above the operand's size are cleared first, or the right shift would bring them down
    // into the value.
    if (size < 8) a &= sizeValueMask(size);
    uint32_t c = (uint32_t)(b & 63);
    uint64_t v = a >> c;
    // A result of signed type needs copies of the sign bit. For size 1, a = 0x80 and c = 1, v
    // starts as 0x40, the fill adds 0x80 to give 0xC0, and the bits above the byte make it -64.
    if (typeArith(n->t_type) == 1 && c != 0 && bits != 0 && ((a >> (bits - 1)) & 1)) {
      uint64_t top = bits >= 64 ? ~0ull : sizeValueMask(size);
      v |= top & ~(top >> c);
      if (bits < 64) v |= ~top;
    }
    l->t_val = (int64_t)v;
    return 1;
  }
  default: return fd_foldInt(n, l, r);
  }
}

// Expects operands that are already folded, which the post-order walk provides. It returns either
// n or the node that replaces it.
Node *treeFoldVisitor(void *context, Node *n, int cond, int generated, int valueUsed) {
  (void)context, (void)cond, (void)generated, (void)valueUsed;
  if (n->t_op == O_CONV && n->t_left != nullptr && n->t_right != nullptr) {
    if (!nodeIsPointer(n) && !nodeIsPointer(n->t_left)) n = convFold(n);
    if (n->t_op == O_CONV && n->t_left->t_op == O_FCONST && fd_isFloat(n)) {
      Node *f = n->t_left;
      f->t_type = n->t_type;
      fd_dropConv(n);
      n = f;
    }
  }
  uint64_t arity = op_arity(n->t_op);
  if (n->t_op == O_PLUS && n->t_left != nullptr && n->t_right != nullptr) {
    Node *l = n->t_left, *r = n->t_right;
    // Undoes the form made by treePreNormalize: a + -b becomes a - b, and -a + b becomes b - a,
    // with the operands exchanged.
    if (r->t_op == O_NEG && r->t_left != nullptr) {
      n->t_op = O_MINUS;
      n->t_right = r->t_left;
      freeNode(r);
    } else if (l->t_op == O_NEG && l->t_left != nullptr) {
      n->t_op = O_MINUS;
      n->t_left = r;
      n->t_right = l->t_left;
      freeNode(l);
    }
  }
  // Looks for an equality test against zero whose other side has a known value. It only notes the
  // warning and must run before folding, which would remove the comparison.
  if ((n->t_op == O_EQ || n->t_op == O_NE) && fold_warnLevel() < 0 && n->t_left != nullptr &&
      treeIsZeroConst(n->t_right) && !(fold_belowConv(n->t_right)->t_flag & 0x1000000) &&
      !(n->t_left->t_flag & 0x40) && fd_constLike(n->t_left))
    fd_pend768();
  if ((arity != UNARY && arity != BINARY) || n->t_op == O_CONV) return n;
  Node *l = n->t_left, *r = arity == BINARY ? n->t_right : nullptr;
  if (!fd_isConst(l) || (arity == BINARY && !fd_isConst(r))) return n;
  int folded;
  if (l->t_op == O_FCONST) {
    if (r != nullptr && r->t_op != O_FCONST) return n;
    folded = fd_foldFloat(n, l, r);
  } else {
    if (r != nullptr && r->t_op != O_CONST) return n;
    uint32_t a = fd_arith(l);
    // An operand with any other arithmetic code is not folded.
    folded = a == 2 ? fd_foldUnsigned(n, l, r) : (a == 1 || a == 4) ? fd_foldInt(n, l, r) : 0;
  }
  if (!folded) return n;
  int floatNode = fd_isFloat(n);
  if (r == nullptr) {
    if (!floatNode) constFitToType(n, l, 0);
  } else {
    int pl = nodeIsPointer(l), pr = nodeIsPointer(r);
    // With a pointer on the right only, the result takes the pointer's type; a left pointer keeps
    // its own. Two plain integers are fitted to the node's type, so 200 + 100 in an unsigned byte
    // ends as 44.
    if (pr && !pl) {
      l->t_type = r->t_type;
      l->t_point = r->t_point;
      l->t_plevel = r->t_plevel;
    } else if (!pl && !floatNode) {
      constFitToType(n, l, 0);
    }
    freeNode(r);
  }
  // The surviving constant replaces n, so it takes over n's points-to data if it has none.
  if (l->t_point == nullptr) {
    l->t_point = n->t_point;
    l->t_plevel = n->t_plevel;
  }
  freeNode(n);
  return l;
}

Node *treeExpandPass(Node *tree) {
  if (tree == nullptr) return nullptr;
  return treeWalk(WALK_POST, nullptr, tree, treeFoldVisitor, 0, (tree->t_flag & TF_GENERATED) != 0, 1);
}

/* ---- Linear terms, scaling and strength reduction ---- */

static void fd_addTerm(Node *tree, int64_t c) {
  TermRec *t = (TermRec *)malloc(sizeof *t);
  if (t == nullptr) alert_fatal(296);
  t->tree = tree;
  t->coeff = c;
  t->seq = ++gFold.termSeq;
  // The vector is made on first use. fold_clearTerms empties it but keeps it for the next
  // collection.
  if (gFold.terms == nullptr) gFold.terms = vec_new_func(__FILE__, __LINE__);
  vec_add(gFold.terms, t);
}

void fold_clearTerms(void) {
  for (uint32_t i = 0; i < vec_size(gFold.terms); i++) free(vec_elementAt(gFold.terms, i));
  if (gFold.terms != nullptr) vec_removeAll(gFold.terms);
}

// Splits a sum into terms with coefficients in gFold.terms and frees the operator nodes on the
// way, so t must not be used afterwards. With c = 2 and operands of equal size, a * 4 - b gives a
// with 8 and b with -2.
void collectLinearTerms(Node *t, int64_t c) {
  if (fd_isFloat(t)) {
    fd_addTerm(t, c);
    return;
  }
  uint64_t arity = op_arity(t->t_op);
  /* A shift count is a byte whatever the operand's size. */
  if (arity == BINARY && (t->t_left == nullptr || t->t_right == nullptr ||
                          (!(dopetab[t->t_op] & 0x80) && nodeSize(t->t_left) != nodeSize(t->t_right)))) {
    fd_addTerm(t, c);
    return;
  }
  switch (t->t_op) {
  case O_MUL: case O_SHL: {
    // A constant factor may still sit under a conversion; folding it first lets the test below see
    // it.
    if (t->t_right->t_op == O_CONV) t->t_right = treeExpandPass(t->t_right);
    Node *k = t->t_right;
    if (k->t_op != O_CONST) break;
    // A shift is a multiplication by a power of two: a count of 3 gives the factor 8. The factor
    // is read before k is freed.
    uint64_t f = t->t_op == O_MUL ? (uint64_t)k->t_val : 1ull << ((uint64_t)k->t_val & 63);
    Node *l = t->t_left;
    freeNode(k);
    freeNode(t);
    collectLinearTerms(l, (int64_t)((uint64_t)c * f));
    return;
  }
  case O_PLUS: case O_MINUS: {
    Node *l = t->t_left, *r = t->t_right;
    // The coefficient is negated as unsigned, so even INT64_MIN wraps instead of overflowing.
    int64_t rc = t->t_op == O_PLUS ? c : (int64_t)(0 - (uint64_t)c);
    freeNode(t);
    collectLinearTerms(l, c);
    collectLinearTerms(r, rc);
    return;
  }
  case O_NEG: {
    Node *l = t->t_left;
    freeNode(t);
    collectLinearTerms(l, (int64_t)(0 - (uint64_t)c));
    return;
  }
  default: break;
  }
  fd_addTerm(t, c);
}

// A factor of 1 costs no node and -1 becomes a negation. Any other factor becomes a
// multiplication, which strengthReduce may turn into a shift: 8 can end as a shift by 3.
Node *treeScale(Node *tree, int64_t factor) {
  if (factor == 1) return tree;
  if (factor == -1) return buildtree(O_NEG, tree, nullptr);
  Type *t = tree->t_type;
  Node *p = buildtree(O_MUL, tree, newTypedConst(factor, t));
  if (constBitNumber(factor, p) != 0) p = strengthReduce(p);
  return p;
}

Node *strengthReduce(Node *n) {
  uint32_t op = n->t_op;
  if (op != O_MOD && op != O_MUL && op != O_DIV && op != O_ASMOD && op != O_ASMUL && op != O_ASDIV) return n;
  Node *k = n->t_right;
  if (k == nullptr || k->t_op != O_CONST) return n;
  /* x /= c and x %= c divide by c's own value (in the type C's
  ** conversions give both): cut to x's width it may look a power of two
  ** (a byte /= -32767 is no shift by 0). */
  if ((op == O_ASDIV || op == O_ASMOD) && !constFitsType(O_CONST, k->t_val, n)) return n;
  // The bit number counts from one and is 0 if the constant is no power of two: 8 gives 4, from
  // which the shift count 3 follows below.
  uint32_t bit = constBitNumber(k->t_val, n), width = 8 * nodeSize(n);
  if (bit == 0) return n;
  uint32_t size = nodeSize(n);
  int byteWide = size == 1 || (size == 2 && n->t_left != nullptr && n->t_left->t_op == O_CONV &&
                               n->t_left->t_left != nullptr && nodeSize(n->t_left->t_left) == 1);
  // Multiplications of byte width stay multiplications, except by 256 and 65536. A 2-byte node
  // whose left operand was widened from a byte counts as byte width too.
  if ((op == O_MUL || op == O_ASMUL) && byteWide && k->t_val != 256 && k->t_val != 65536) return n;
  uint64_t v = (uint64_t)k->t_val & sizeValueMask(size);
  int unsignedNode = typeArith(n->t_type) == 2;
  switch (op) {
  case O_MOD: case O_ASMOD:
    /* A mask is the remainder only of a value that cannot be negative:
    ** -1 % 2 is -1, -1 & 1 is 1. */
    if (!unsignedNode) return n;
    n->t_op = op == O_MOD ? O_AND : O_ASAND;
    // The remainder by a power of two is a mask of the bits below it: x % 8 becomes x & 7.
    k->t_val = (int64_t)(v - 1);
    gTrees.changed = 1;
    return n;
  case O_MUL: n->t_op = O_SHL; break;
  case O_ASMUL: n->t_op = O_ASSHL; break;
  case O_DIV:
    // A signed quotient is rounded toward zero but a shift rounds down: -1 / 2 is 0, -1 >> 1 is
    // -1. Signed nodes are therefore refused, except those of type tX.
    if (!unsignedNode && typeUnqual(n->t_type) != typeUnqual(gTypes.tX)) return n;
    n->t_op = O_SHR;
    break;
  default:
    if (!unsignedNode) return n;
    n->t_op = O_ASSHR;
    break;
  }
  k->t_val = bit == width ? width - 1 : bit - 1;
  // The count takes a one-byte type with the arithmetic it had, the form treePreNormalize also
  // gives to shift counts.
  Type *t1 = typeFindBasic(1, typeArith(k->t_type));
  if (t1 != nullptr) k->t_type = t1;
  gTrees.changed = 1;
  return n;
}

/* ---- The normalising pre-pass ---- */

Node *treePreNormalize(void *context, Node *n, int cond, int generated, int valueUsed) {
  (void)context, (void)cond, (void)generated, (void)valueUsed;
  uint64_t at = dopetab[n->t_op];
  Node *l = op_arity(n->t_op) == NULLARY ? nullptr : n->t_left;
  Node *r = op_arity(n->t_op) == BINARY ? n->t_right : nullptr;
  // Shift counts wider than a byte are converted to one byte. The TYPE node serves only as a
  // pattern for makeConversion and is freed here.
  if ((at & 0x80) && r != nullptr && nodeSize(r) > 1) {
    Type *t1 = typeFindBasic(1, typeArith(r->t_type));
    if (t1 != nullptr) {
      Node *like = newTypeNode(t1);
      n->t_right = makeConversion(r, like);
      freeNode(like);
    }
    return n;
  }
  switch (n->t_op) {
  case O_MINUS: {
    if (l == nullptr || r == nullptr) return n;
    Node *b = fold_belowConv(r);
    // The mark is set before the negation is built, so a constant that stems from a subtraction
    // can be told apart later.
    if (b != nullptr && (dopetab[b->t_op] & 0x10)) r->t_flag |= 0x40;
    // The operand must be widened before it is negated. An unsigned byte 1 negated as a byte is
    // 255, which added to a 2-byte pointer would move it forward instead of back by one.
    if (nodeIsPointer(n) && nodeSize(n) > nodeSize(r)) {
      Type *wide = typeFindBasic(nodeSize(n), typeArith(r->t_type));
      if (wide != nullptr) {
        Node *like = newTypeNode(wide);
        r = makeConversion(r, like);
        freeNode(like);
      }
    }
    n->t_op = O_PLUS;
    // The new negation is normalised at once, so a - -b comes out as a + b.
    n->t_right = treePreNormalize(context, buildtree(O_NEG, r, nullptr), cond, generated, valueUsed);
    return n;
  }
  case O_NEG: {
    if (l == nullptr) return n;
    if (l->t_op == O_NEG) {
      Node *x = l->t_left;
      freeNode(l);
      freeNode(n);
      return x;
    }
    if (l->t_op == O_FCONST) {
      l->t_fval = -l->t_fval;
      freeNode(n);
      return l;
    }
    if (fd_arith(l) == 4) {
      freeNode(n);
      return l;
    }
    return n;
  }
  case O_ASAND: case O_ASOR: case O_ASXOR: {
    if (l == nullptr || r == nullptr) return n;
    // The shortcut is limited to a plain name: a &= a and a |= a are just a, and a ^= a stores 0.
    if (l->t_op == O_ID && treeEqual(l, r)) {
      if (n->t_op == O_ASXOR) {
        n->t_op = O_ASSIGN;
        freeTree(r);
        n->t_right = newTypedConst(0, n->t_type);
        return n;
      }
      freeTree(r);
      freeNode(n);
      return l;
    }
    if (n->t_op == O_ASXOR && treeIsZeroConst(r)) {
      freeTree(r);
      freeNode(n);
      return l;
    }
    if (l->t_op == O_BITFIELD && l->t_member != nullptr && r->t_op == O_CONST) {
      uint32_t w = l->t_member->s_bitwidth, wide = longlong_enabled() ? 64 : 32;
      uint64_t mask = w < 64 ? (1ull << w) - 1 : ~0ull;
      // Constant bits beyond the field's width cannot reach the field and are cut: for a width of
      // 3, 0x1F becomes 7. The mask is built without shifting by 64, which the host leaves
      // undefined.
      if (w < wide && ((uint64_t)r->t_val & ~mask) != 0) {
        if (fold_warnLevel() < 0) gOptim.deferred = 767;
        r->t_val = (int64_t)((uint64_t)r->t_val & mask);
        gTrees.changed = 1;
      }
    }
    return n;
  }
  default: return n;
  }
}

/* ---- Regrouping, negation and constants ---- */

static void fd_depth(Node *n) {
  uint32_t dl = n->t_left ? n->t_left->t_depth : 0;
  uint32_t dr = op_arity(n->t_op) == BINARY && n->t_right ? n->t_right->t_depth : 0;
  n->t_depth = 1 + (dr > dl ? dr : dl);
}

/* The node takes the type of a pointer operand.  A node of pointer type
** left with two integer operands (the inner sum of "p + i + j" regrouped)
** becomes an unsigned integer of the pointer's size (two constants fold
** into a constant offset of the pointer's type): the sum of the two
** indexes at the width the pointer adds them, which no later resizing of
** the pointer may widen (an index sum taken for a pointer of 2 bytes
** would carry into the address's high byte). */
static void fd_pointerType(Node *n) {
  Node *p = nodeIsPointer(n->t_left) ? n->t_left : nodeIsPointer(n->t_right) ? n->t_right : nullptr;
  if (p != nullptr) {
    n->t_type = p->t_type;
    n->t_point = p->t_point;
    n->t_plevel = p->t_plevel;
  } else if (nodeIsPointer(n) && !(n->t_left->t_op == O_CONST && n->t_right->t_op == O_CONST)) {
    Type *t = typeFindBasic(nodeSize(n), 2);
    if (t != nullptr) {
      n->t_type = t;
      n->t_point = nullptr;
      n->t_plevel = 0;
    }
  }
}

static int fd_constOrTarget(Node *t) {
  Node *b = fold_belowConv(t);
  return b != nullptr && ((dopetab[b->t_op] & 0x10) || treeIsSimpleTarget(b));
}

// Moves constants and simple operands to the right and groups them, so that they can be folded
// together. Its result may be a different node from n.
Node *treeReassociate(Node *n) {
  if (op_arity(n->t_op) != BINARY || n->t_left == nullptr || n->t_right == nullptr) return n;
  Node *l = n->t_left, *r = n->t_right;
  // A pointer goes left, and otherwise the operand of the higher class does. The swap does not
  // look at the operator, so the node passed must be one whose operands may change places.
  if (nodeSize(l) == nodeSize(r) && !nodeIsPointer(l) &&
      (nodeIsPointer(r) || treeOperandClass(l) < treeOperandClass(r))) {
    n->t_left = r;
    n->t_right = l;
    gTrees.changed = 1;
    l = n->t_left;
    r = n->t_right;
  }
  if (!node_isNotWideFloat(n) || !(dopetab[n->t_op] & 0x2000) || l->t_op != n->t_op) return n;
  Node *a = l->t_left, *b = l->t_right, *c = r;
  int cSimple = fd_constOrTarget(c);
  int regroup = cSimple && treeIsSimple(b);
  // With an address on the left, c is converted to the type of b, so that the new inner operation
  // is done at the width of b.
  if (!regroup && a->t_op == O_ADDR && treeIsSimple(c)) {
    c = makeConversion(c, b);
    regroup = 1;
  }
  if (regroup) {
    Type *outer = n->t_type;
    // (a op b) op c becomes a op (b op c), so (x + 2) + 3 becomes x + 5 after folding. The nodes
    // are reused: n becomes the inner one and l the top. n must be finished first, since type and
    // depth of l are taken from it.
    n->t_left = b;
    n->t_right = c;
    fd_pointerType(n);
    fd_depth(n);
    l->t_left = a;
    l->t_right = n;
    fd_pointerType(l);
    fd_depth(l);
    /* The node on top now keeps the type the whole had: an inner sum of
    ** a signed operand moved up made "(ul)(u24 + (m)s)" sign-extend. */
    if (!nodeIsPointer(l) && typeIsIntegral(outer) && typeIsIntegral(l->t_type) && typeSize(outer) == nodeSize(l))
      l->t_type = outer;
    gTrees.changed = 1;
    return treeWalk(WALK_POST, nullptr, l, treeFoldVisitor, 0, 0, 1);
  }
  // Without a regrouping, b and c change places if c has the higher class, so the simpler operand
  // moves outward. The inner node has then changed and is arranged again.
  if (!fd_constOrTarget(a) && treeOperandClass(c) > treeOperandClass(b)) {
    l->t_right = c;
    n->t_right = b;
    gTrees.changed = 1;
    n->t_left = treeReassociate(l);
  }
  return n;
}

static uint32_t fd_inverse(uint32_t op) {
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

// Removes a logical not by pushing it into its operand and returns the tree to use instead. If no
// form fits, the not stays.
Node *treeNegateCond(Node *notNode) {
  Node *x = notNode->t_left;
  if (x == nullptr) return notNode;
  uint64_t at = dopetab[x->t_op];
  if ((at & DOPTYPE) == 0x20 && !(at & 0x200)) {
    // The comparison is inverted in place: !(a < b) becomes a >= b.
    x->t_op = fd_inverse(x->t_op);
    freeNode(notNode);
    return x;
  }
  switch (x->t_op) {
  case O_NOT: {
    Node *v = x->t_left;
    freeNode(x);
    freeNode(notNode);
    // The result is right as a truth value only: !!5 gives 5, not 1.
    return v;
  }
  case O_SEMI:
    // The not node moves below the sequence, onto the operand that gives its value. The recursion
    // may replace it, so the type is read from the new right operand.
    notNode->t_left = x->t_right;
    x->t_right = treeNegateCond(notNode);
    x->t_type = x->t_right->t_type;
    gTrees.changed = 1;
    return x;
  case O_ANDAND: case O_OROR:
    // Both operands are negated and the operator exchanged: !(a && b) becomes !a || !b. Each side
    // gains one node, hence the depth of one more.
    x->t_left = buildtree(O_NOT, x->t_left, nullptr);
    x->t_right = buildtree(O_NOT, x->t_right, nullptr);
    x->t_op = x->t_op == O_ANDAND ? O_OROR : O_ANDAND;
    x->t_depth += 1;
    freeNode(notNode);
    return x;
  default: break;
  }
  if (isBoolType(x->t_type)) {
    freeNode(notNode);
    return buildtree(O_EQ, x, newTypedConst(0, x->t_type));
  }
  return notNode;
}

// Replaces n by a constant of n's type but keeps operands that have side effects. f() * 0 becomes
// a sequence of f() and 0, while an operand without effects is freed. The type and the operands
// are read before n is freed.
Node *replaceByConst(Node *n, int64_t value) {
  Node *c = newTypedConst(value, n->t_type);
  uint64_t arity = op_arity(n->t_op);
  Node *l = arity == UNARY || arity == BINARY ? n->t_left : nullptr;
  Node *r = arity == BINARY ? n->t_right : nullptr;
  int el = l != nullptr && treeEffects(l) != 0, er = r != nullptr && treeEffects(r) != 0;
  if (l != nullptr && !el) freeTree(l);
  if (r != nullptr && !er) freeTree(r);
  freeNode(n);
  if (el) c = buildtree(O_SEMI, l, c);
  if (er) c = buildtree(O_SEMI, r, c);
  return c;
}
