// expr: relocatable values, their operators and folding (see expr.h).
#include "expr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "lexutil.h"
#include "sym.h"

// Builds, folds, copies and compares the values of assembler expressions. A value is a leaf, such
// as a constant or a symbol, or an operator node over operand values, and its v_offs is an amount
// added on top. expr_unary and expr_binary compute constants at once and otherwise make nodes,
// whose depth is limited. expr_fold later reduces such trees in place once their symbols have
// values, and expr_equal folds both sides before comparing. expr_reset clears the memory of the
// last line on which a node was refused.
int expr_isConst(const AsmValue *v) { return v->v_rtype == AV_CONST || v->v_rtype == AV_CONST3; }

int expr_isUnaryNode(const AsmValue *v) {
  return v->v_rtype == AV_LOW || v->v_rtype == AV_HIGH || v->v_rtype == AV_NOT || v->v_rtype == AV_NEG;
}

// copyexpr, treeDepth, foldTop and sameTree use this list to decide whether a value has two
// operands. A new binary kind belongs here and, unless it is handled apart like AV_ADD and AV_SUB,
// also in nodeKind and nodeOp.
int expr_isBinaryNode(const AsmValue *v) {
  switch (v->v_rtype) {
  case AV_ADD: case AV_SUB: case AV_MUL: case AV_DIV: case AV_SHL: case AV_SHR:
  case AV_AND: case AV_OR: case AV_XOR: case AV_MOD:
    return 1;
  default:
    return 0;
  }
}

// The cleared value already counts as a constant, so the kind is not set; this relies on the zero
// kind being a constant one.
void expr_setConst(AsmValue *v, int64_t n) {
  *v = AsmValue{};
  v->v_offs = n;
}

void expr_setSymbol(AsmValue *v, AsmSymbol *sym, int64_t offs) {
  *v = AsmValue{};
  v->v_rtype = AV_SYMBOL;
  v->v_base = sym;
  v->v_offs = offs;
}

void expr_setPsect(AsmValue *v, AsmSymbol *psect, int64_t offs) {
  *v = AsmValue{};
  v->v_rtype = AV_PSECT;
  v->v_base = psect;
  v->v_offs = offs;
}

// Copies the whole tree, so changes made to the copy in place do not reach src.
static AsmValue *newCopy(const AsmValue *src) {
  AsmValue *n = (AsmValue *)mem_alloc(sizeof(AsmValue));
  copyexpr(n, src);
  return n;
}

/* A new node holding src's value and tree.  The caller overwrites src at
** once, so the tree changes owner instead of being copied: a long chain
** such as x-x-x-... then costs one node a term, not a copy of all before. */
static AsmValue *moveToNew(const AsmValue *src) {
  AsmValue *n = (AsmValue *)mem_alloc(sizeof(AsmValue));
  *n = *src;
  return n;
}

// Leaves count as 0, so a node over two leaves has depth 1 and a further operator on top of it
// makes 2.
static uint32_t treeDepth(const AsmValue *v) {
  return expr_isUnaryNode(v) || expr_isBinaryNode(v) ? v->v_depth : 0;
}

/* Whether a node over operands this deep may be made.  A refused one
** leaves 0 in v, reported once per source line. */
ExprState gExpr;

// UINT64_MAX stands for no line, so the first refusal is reported whatever line it is on.
void expr_reset(void) { gExpr.refusedLine = UINT64_MAX; }

static int depthOk(AsmValue *v, uint32_t depth) {
  if (depth <= EXPR_MAX_DEPTH) return 1;
  if (gExpr.refusedLine != gLex.asmLine) alert_msg(2145);
  gExpr.refusedLine = gLex.asmLine;
  expr_setConst(v, 0);
  return 0;
}

// Rounds the bits of a single-precision number to a 24-bit form with 15 mantissa bits, 8 exponent
// bits and the sign on top. For example 0x3F800000 (1.0) has exponent 127 and mantissa 0 and gives
// 0x3F8000.
uint32_t expr_float24(uint64_t c) {
  if ((c & 0x7FFFFF80u) == 0) return 0;
  uint32_t m = (uint32_t)(c & 0x7FFFFFu);
  uint32_t e = (uint32_t)((c >> 23) & 0xFFu);
  uint32_t r;
  // Such a mantissa rounds up past 15 bits, so the carry goes into the exponent: 0x3FFFFF80 gives
  // 0x400000. With exponent 255 there is no next one, and the result is held at 0x7FFFFF.
  if (m > 0x7FFF7Fu)
    r = e < 255 ? (e + 1) << 15 : 0x7FFFFFu;
  else
    r = (((m + 0x800080u) >> 8) & 0x7FFFu) | (e << 15);
  if (c & 0x80000000u) r |= 0x800000u;
  return r;
}

// A zero exponent field means zero or a denormal number; both become plain 0, and the sign is
// dropped too.
uint64_t expr_normalize32(uint64_t c) { return ((c >> 23) & 0xFFu) == 0 ? 0 : c; }

// memcpy takes over the bits without breaking the aliasing rules; 1.0 gives 0x3F800000.
uint32_t expr_singleBits(double d) {
  float f = (float)d;
  uint32_t bits;
  memcpy(&bits, &f, sizeof bits);
  return bits;
}

void expr_unary(int code, AsmValue *v) {
  // Handled ahead of the constant test because it marks the kind itself, whatever the operand is,
  // and drops the offset.
  if (code == EOP_SEG) {
    v->v_offs = 0;
    v->v_rtype |= AV_SEGMENT;
    return;
  }
  if (code == EOP_PLUS) return;
  if (!expr_isConst(v)) {
    int kind;
    switch (code) {
    case EOP_MINUS: kind = AV_NEG; break;
    case EOP_NOT: kind = AV_NOT; break;
    case EOP_LOW: kind = AV_LOW; break;
    case EOP_HIGH: kind = AV_HIGH; break;
    // There is no node kind for this operator, so it is written as a right shift by 16.
    case EOP_HIGHWORD: {
      AsmValue sixteen;
      expr_setConst(&sixteen, 16);
      expr_binary(EOP_SHR, v, &sixteen);
      return;
    }
    case EOP_FLOAT24: alert_msg(786); return;
    case EOP_NORMALIZE32: alert_msg(1494); return;
    default: return;
    }
    uint32_t depth = treeDepth(v) + 1;
    if (!depthOk(v, depth)) return;
    AsmValue *operand = moveToNew(v);
    *v = AsmValue{};
    v->v_rtype = (uint8_t)kind;
    v->v_left = operand;
    v->v_depth = depth;
    return;
  }
  // Unsigned arithmetic makes the negation of INT64_MIN wrap instead of overflowing. As examples,
  // the high byte of 0x1234 is 0x12 and the high word of 0x123456 is also 0x12.
  uint64_t c = (uint64_t)v->v_offs;
  switch (code) {
  case EOP_MINUS: c = 0 - c; break;
  case EOP_NOT: c = ~c; break;
  case EOP_LOW: c &= 0xFF; break;
  case EOP_HIGH: c = (c >> 8) & 0xFF; break;
  case EOP_HIGHWORD: c = (c >> 16) & 0xFFFF; break;
  case EOP_FLOAT24: c = expr_float24(c); break;
  case EOP_NORMALIZE32: c = expr_normalize32(c); break;
  default: break;
  }
  v->v_offs = (int64_t)c;
}

/* Both operands constant: the result, or 0 after message 828 for a zero
** divisor.  INT64_MIN / -1 wraps to INT64_MIN (remainder 0) instead of
** trapping. */
static int64_t constOp(int code, int64_t a, int64_t b) {
  uint64_t ua = (uint64_t)a, ub = (uint64_t)b;
  switch (code) {
  case EOP_AND: return a & b;
  case EOP_DIV:
  case EOP_MOD:
    if (b == 0) {
      alert_msg(828);
      return 0;
    }
    if (b == -1) return code == EOP_DIV ? (int64_t)(0 - ua) : 0;
    return code == EOP_DIV ? a / b : a % b;
  case EOP_EQ: return a == b;
  case EOP_GE: return a >= b;
  case EOP_GT: return a > b;
  case EOP_LE: return a <= b;
  case EOP_LT: return a < b;
  case EOP_MUL: return (int64_t)(ua * ub);
  case EOP_NE: return a != b;
  case EOP_PLUS: return (int64_t)(ua + ub);
  case EOP_MINUS: return (int64_t)(ua - ub);
  // The count is reduced to 0 to 63, since a shift by 64 or more is undefined in C++; a count of
  // 65 shifts by 1.
  case EOP_SHL: return (int64_t)(ua << (ub & 63));
  case EOP_SHR: return a >> (ub & 63);
  case EOP_XOR: return a ^ b;
  case EOP_OR: return a | b;
  case EOP_ROL: {
    unsigned n = (unsigned)(ub & 63);
    // A count of 0 is split off because the opposite shift would then be by 64, which is
    // undefined.
    return n ? (int64_t)((ua << n) | (ua >> (64 - n))) : a;
  }
  case EOP_ROR: {
    unsigned n = (unsigned)(ub & 63);
    return n ? (int64_t)((ua >> n) | (ua << (64 - n))) : a;
  }
  default: return a;
  }
}

/* Node kinds of the binary operators other than + and -; 0 for the
** relational operators and rotates, which need constants. */
static int nodeKind(int code) {
  switch (code) {
  case EOP_AND: return AV_AND;
  case EOP_DIV: return AV_DIV;
  case EOP_MOD: return AV_MOD;
  case EOP_MUL: return AV_MUL;
  case EOP_SHL: return AV_SHL;
  case EOP_SHR: return AV_SHR;
  case EOP_XOR: return AV_XOR;
  case EOP_OR: return AV_OR;
  default: return 0;
  }
}

static void makeNode(int kind, AsmValue *left, const AsmValue *right) {
  // The deeper operand decides: depths 2 and 0 give a node of depth 3.
  uint32_t depth = std::max(treeDepth(left), treeDepth(right)) + 1;
  if (!depthOk(left, depth)) return;
  AsmValue *l = moveToNew(left);
  // right stays with the caller, so its tree is copied, while left's tree moves into the new node.
  // Both happen before *left is cleared.
  AsmValue *r = newCopy(right);
  *left = AsmValue{};
  left->v_rtype = (uint8_t)kind;
  left->v_depth = depth;
  left->v_left = l;
  left->v_right = r;
}

void expr_binary(int code, AsmValue *left, const AsmValue *right) {
  if (code == EOP_MINUS) {
    // A constant on the right changes just the offset, whatever left is: sym+5 minus 3 becomes
    // sym+2 without a node.
    if (expr_isConst(right)) {
      left->v_offs = (int64_t)((uint64_t)left->v_offs - (uint64_t)right->v_offs);
    } else if ((right->v_rtype == AV_PSECT || right->v_rtype == AV_SYMBOL) && left->v_rtype == right->v_rtype &&
               left->v_base == right->v_base) {
      // The common base cancels out, so psect+0x20 minus psect+0x08 is the constant 0x18 even
      // though the base address is unknown.
      expr_setConst(left, (int64_t)((uint64_t)left->v_offs - (uint64_t)right->v_offs));
    } else {
      makeNode(AV_SUB, left, right);
    }
    return;
  }
  if (code == EOP_PLUS) {
    if (expr_isConst(left)) {
      // The sum and the marks are taken first because the next assignment overwrites left with
      // right's kind and base. For 4 + (sym+2) the result is sym+6.
      int64_t sum = (int64_t)((uint64_t)left->v_offs + (uint64_t)right->v_offs);
      uint8_t mark = (uint8_t)(left->v_mark[0] | right->v_mark[0]);
      uint8_t mark1 = left->v_mark[1];
      *left = *right;
      left->v_offs = sum;
      left->v_mark[0] = mark;
      left->v_mark[1] = mark1;
    } else if (expr_isConst(right)) {
      left->v_offs = (int64_t)((uint64_t)left->v_offs + (uint64_t)right->v_offs);
    } else {
      makeNode(AV_ADD, left, right);
    }
    return;
  }
  if (expr_isConst(left) && expr_isConst(right)) {
    left->v_offs = constOp(code, left->v_offs, right->v_offs);
    // Sets the plain constant kind even if left was an AV_CONST3.
    left->v_rtype = AV_CONST;
    return;
  }
  int kind = nodeKind(code);
  if (kind == 0) {
    // A relational operator or rotate on a value that is not constant is reported, and left stays
    // unchanged.
    alert_msg(846);
    return;
  }
  makeNode(kind, left, right);
}

// dst may be src itself: the operands are then replaced by copies, which separates the value from
// a tree it shared. Kinds without operands need nothing beyond the assignment, and an unknown kind
// is reported.
void copyexpr(AsmValue *dst, const AsmValue *src) {
  if (dst != src) *dst = *src;
  if (expr_isUnaryNode(src)) {
    dst->v_left = newCopy(src->v_left);
    return;
  }
  if (expr_isBinaryNode(src)) {
    dst->v_right = newCopy(src->v_right);
    dst->v_left = newCopy(src->v_left);
    return;
  }
  switch (src->v_rtype) {
  case AV_CONST: case AV_CONST3: case AV_PSECT: case AV_DEFINED: case AV_SYMBOL: case AV_FLOAT:
  case AV_STRING: case AV_TLABF: case AV_TLABB: case AV_LOCATION: case AV_SEGPSECT: case AV_SEGSYMBOL:
    return;
  default:
    alert_msg(787, src->v_rtype);
  }
}

/* The operator code of a binary node kind, for constOp. */
static int nodeOp(int kind) {
  // AV_SUB is missing because foldTop handles subtraction in a case of its own.
  switch (kind) {
  case AV_ADD: return EOP_PLUS;
  case AV_MUL: return EOP_MUL;
  case AV_DIV: return EOP_DIV;
  case AV_SHL: return EOP_SHL;
  case AV_SHR: return EOP_SHR;
  case AV_AND: return EOP_AND;
  case AV_OR: return EOP_OR;
  case AV_XOR: return EOP_XOR;
  case AV_MOD: return EOP_MOD;
  default: return 0;
  }
}

/* One level of folding; deep says whether the operands fold first. */
static void foldTop(AsmValue *v, int deep) {
  switch (v->v_rtype) {
  case AV_SYMBOL: {
    AsmSymbol *s = v->v_base;
    if (s == nullptr || (s->s_flags & SF_UNDEFINED)) return;
    const AsmValue *sv = &s->s_value;
    // A symbol whose value is itself or an address in a psect stays a symbol reference.
    if ((sv->v_rtype == AV_SYMBOL && sv->v_base == s) || sv->v_rtype == AV_PSECT) return;
    // Saved because copyexpr overwrites v. If s stands for bar+2, then s+4 becomes bar+6.
    int64_t offs = v->v_offs;
    copyexpr(v, sv);
    v->v_offs = (int64_t)((uint64_t)v->v_offs + (uint64_t)offs);
    return;
  }
  case AV_DEFINED:
    // A name not found leaves the test unfolded, so a later fold can still turn it into 1.
    if (v->v_name != nullptr && sym_find(v->v_name) != nullptr) expr_setConst(v, 1);
    return;
  case AV_LOW: case AV_HIGH: case AV_NOT: case AV_NEG: {
    if (deep) expr_fold(v->v_left);
    if (!expr_isConst(v->v_left)) return;
    uint64_t c = (uint64_t)v->v_left->v_offs, f;
    switch (v->v_rtype) {
    case AV_LOW: f = c & 0xFF; break;
    case AV_HIGH: f = (c >> 8) & 0xFF; break;
    case AV_NOT: f = ~c; break;
    default: f = 0 - c; break;
    }
    // The node's own offset is added after the operator: low 0x1234 with offset 2 gives 0x34 + 2 =
    // 0x36.
    expr_setConst(v, (int64_t)((uint64_t)v->v_offs + f));
    return;
  }
  case AV_SUB: {
    if (deep) {
      expr_fold(v->v_left);
      expr_fold(v->v_right);
    }
    AsmValue *l = v->v_left, *r = v->v_right;
    int sameBase = (l->v_rtype == AV_PSECT || l->v_rtype == AV_SYMBOL) && l->v_rtype == r->v_rtype &&
                   l->v_base == r->v_base;
    if (!expr_isConst(r) && !sameBase) return;
    // All three offsets count: (sym+10) - (sym+4) in a node with offset 1 gives 1 + 10 - 4 = 7.
    int64_t offs = (int64_t)((uint64_t)v->v_offs + (uint64_t)l->v_offs - (uint64_t)r->v_offs);
    // Equal kinds here mean two constants or one shared base, so no base remains. Otherwise the
    // result keeps the left operand's kind and tree, as in psect+8 minus 3, which gives psect+5.
    int becomesConst = l->v_rtype == r->v_rtype || (expr_isConst(l) && expr_isConst(r));
    AsmValue nv = *l;
    nv.v_offs = offs;
    if (becomesConst) expr_setConst(&nv, offs);
    *v = nv;
    return;
  }
  default:
    if (expr_isBinaryNode(v)) {
      if (deep) {
        expr_fold(v->v_left);
        expr_fold(v->v_right);
      }
      // Both operands must be constant; with one still symbolic the node stays, though its
      // operands may have been folded.
      if (expr_isConst(v->v_left) && expr_isConst(v->v_right)) {
        int64_t r = constOp(nodeOp(v->v_rtype), v->v_left->v_offs, v->v_right->v_offs);
        expr_setConst(v, (int64_t)((uint64_t)v->v_offs + (uint64_t)r));
      }
    }
    return;
  }
}

void expr_fold(AsmValue *v) { foldTop(v, 1); }

static int sameTree(const AsmValue *a, const AsmValue *b) {
  // The loop follows the left operands and recurses for the right ones, so a long chain such as
  // a+b+c+d, which grows to the left, does not deepen the stack.
  for (;;) {
    // Offsets are compared at every node reached, and operands by position, so a*b and b*a are not
    // equal.
    if (a->v_rtype != b->v_rtype || a->v_offs != b->v_offs) return 0;
    switch (a->v_rtype) {
    case AV_CONST: case AV_CONST3: return 1;
    case AV_SYMBOL: return a->v_base == b->v_base;
    case AV_FLOAT: return a->v_float == b->v_float;
    case AV_STRING: return a->v_name != nullptr && b->v_name != nullptr && strcmp(a->v_name, b->v_name) == 0;
    default: break;
    }
    if (expr_isBinaryNode(a)) {
      if (!sameTree(a->v_right, b->v_right)) return 0;
    } else if (!expr_isUnaryNode(a)) {
      return 0;  // psect addresses, defined tests, temporary labels, $ and segments never compare equal
    }
    a = a->v_left;
    b = b->v_left;
  }
}

int expr_equal(AsmValue *a, AsmValue *b) {
  // The folding is done in place, so the caller's two values may come back simplified.
  foldTop(a, 1);
  foldTop(b, 1);
  return sameTree(a, b);
}
