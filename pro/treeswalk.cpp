// Tree walking, search and equality, the cached effect and overlap
// questions, the recognisers, value masks and ranges, and the two sort
// orders of the passes.
#include "treeswalk.h"

#include "alert.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

// Answers questions about expression trees for the passes: it walks and rewrites them, searches
// and compares them, and tells what they write, touch or can hold. Most recognisers look through
// O_CONV nodes first and work on the operand below. Effects and overlap are cached in t_flag of
// the node, so a pass that changes a tree afterwards would still see the old answer. Questions
// about pointers use the point graph and give coarser answers until gSym.pointGraphCompleted is
// set. gTreeWalk keeps three scratch sets that the overlap test reuses from call to call.
TreeWalkState gTreeWalk;

// Clearing the struct after destroying the sets lets tw_set create them anew on the next use.
void treeswalk_reset(void) {
  ptrset_destroy(gTreeWalk.leftSyms);
  ptrset_destroy(gTreeWalk.rightSyms);
  ptrset_destroy(gTreeWalk.targets);
  gTreeWalk = TreeWalkState{};
}

// Gives null for a null tree and also for a conversion without an operand, so callers test the
// result.
static Node *tw_belowConv(Node *t) {
  while (t != nullptr && t->t_op == O_CONV) t = t->t_left;
  return t;
}

static const Node *tw_belowConvC(const Node *t) {
  while (t != nullptr && t->t_op == O_CONV) t = t->t_left;
  return t;
}

/* ---- Walking and searching ---- */

Node *treeWalk(uint32_t order, void *ctx, Node *tp, TreeVisitor visit, int cond, int generated, int valueUsed) {
  ZASSERT(tp->t_flag & NODEINUSE);
  int gen = generated || (tp->t_flag & TF_GENERATED) != 0;
  // An order is a row of octal digits read from the lowest: 4 visits the node, 2 walks t_seq and
  // the right operand, 1 walks the left operand. Order 0 visits nothing.
  uint32_t o = order;
  if (tp->t_op == O_SEMI) {
    // Statement lists run left before right, so the orders are swapped for them: 161 is octal 241,
    // left, node, right; 273 is octal 421, left, right, node; 140 is octal 214, node, left, right.
    // Children are walked with the caller's order, so the swap is decided afresh at each node.
    if (o == WALK_RNL) o = 161;
    else if (o == WALK_POST) o = 273;
    else if (o == WALK_PRE) o = 140;
  }
  if (o == 0) return tp;
  /* The two common orders unrolled (the loop below takes every order;
  ** these do exactly what it does for them). */
  if (o == WALK_POST || o == WALK_PRE) {
    if (o == WALK_PRE) {
      Node *r = visit(ctx, tp, cond, gen, valueUsed);
      // Null from the visitor keeps the node and skips its operands. A replacement is walked in
      // place of the old node.
      if (r == nullptr) return tp;
      tp = r;
    }
    uint64_t attrs = dopetab[tp->t_op];
    for (uint32_t i = 0; i < vec_size(tp->t_seq); i++) {
      Node *s = (Node *)vec_elementAt(tp->t_seq, i);
      Node *w = treeWalk(order, ctx, s, visit, cond, gen, 1);
      if (w != s) vec_setAt(tp->t_seq, w, i);
    }
    if (op_arity(tp->t_op) == BINARY && tp->t_right != nullptr)
      tp->t_right = treeWalk(order, ctx, tp->t_right, visit, cond || (attrs & 0x300) == 0x300, gen, 1);
    // Read again because a visit below the right operand may have changed this node's operator;
    // the loop further down reads the attributes at each step for the same effect.
    attrs = dopetab[tp->t_op];
    if ((attrs & ARITY) != NULLARY && tp->t_left != nullptr)
      tp->t_left = treeWalk(order, ctx, tp->t_left, visit, cond, gen || (attrs & 0x4000) != 0, tp->t_op != O_SEMI);
    if (o == WALK_POST) {
      Node *r = visit(ctx, tp, cond, gen, valueUsed);
      // Here null merely means no replacement, since the operands have been walked already.
      if (r != nullptr) tp = r;
    }
    return tp;
  }
  for (;;) {
    uint32_t step = o & 7;
    uint64_t attrs = dopetab[tp->t_op];
    if (step & 4) {
      Node *r = visit(ctx, tp, cond, gen, valueUsed);
      // Null drops the remaining steps as well: in an order with the node in the middle, the
      // operands already walked stay rewritten and the others are not visited.
      if (r == nullptr) return tp;
      tp = r;
    } else if (step & 2) {
      for (uint32_t i = 0; i < vec_size(tp->t_seq); i++) {
        Node *s = (Node *)vec_elementAt(tp->t_seq, i);
        Node *w = treeWalk(order, ctx, s, visit, cond, gen, 1);
        if (w != s) vec_setAt(tp->t_seq, w, i);
      }
      if (op_arity(tp->t_op) == BINARY && tp->t_right != nullptr) {
        /* The right operand of "&&", "||" and "?" runs conditionally. */
        int rcond = cond || (attrs & 0x300) == 0x300;
        tp->t_right = treeWalk(order, ctx, tp->t_right, visit, rcond, gen, 1);
      }
    } else if ((step & 1) && op_arity(tp->t_op) != NULLARY && tp->t_left != nullptr) {
      // The flag is inherited downwards: operators with attribute 0x4000 mark what lies below
      // their left operand as generated. The value of a left operand counts as used except under
      // O_SEMI.
      int lgen = gen || (attrs & 0x4000) != 0;
      tp->t_left = treeWalk(order, ctx, tp->t_left, visit, cond, lgen, tp->t_op != O_SEMI);
    }
    // The digit just done was the last one.
    if (o < 8) break;
    o >>= 3;
  }
  return tp;
}

// Tests the node first, then t_seq, the right operand and the left one, and returns the first hit.
// Following the left operand in the loop keeps the recursion shallow on long left chains, such as
// statement lists.
Node *treeFind(Node *tp, void *arg, TreePredicate pred) {
  while (tp != nullptr) {
    if (pred(tp, arg)) return tp;
    for (uint32_t i = 0; i < vec_size(tp->t_seq); i++) {
      Node *hit = treeFind((Node *)vec_elementAt(tp->t_seq, i), arg, pred);
      if (hit != nullptr) return hit;
    }
    uint64_t a = op_arity(tp->t_op);
    if (a == BINARY) {
      Node *hit = treeFind(tp->t_right, arg, pred);
      if (hit != nullptr) return hit;
    }
    if (a == NULLARY) return nullptr;
    tp = tp->t_left;
  }
  return nullptr;
}

// Compares structure, recursing into t_seq and right operands and looping down the left. Two null
// trees are equal, a null and a non-null one are not.
int treeEqual(const Node *a, const Node *b) {
  for (;;) {
    if (a == nullptr || b == nullptr) return a == b;
    if (a->t_op != b->t_op) return 0;
    if ((a->t_seq != nullptr) != (b->t_seq != nullptr)) return 0;
    if (a->t_seq != nullptr) {
      uint32_t n = vec_size(a->t_seq);
      if (n != vec_size(b->t_seq)) return 0;
      for (uint32_t i = 0; i < n; i++)
        if (!treeEqual((const Node *)vec_elementAt(a->t_seq, i), (const Node *)vec_elementAt(b->t_seq, i))) return 0;
    }
    switch (op_arity(a->t_op)) {
    case UNARY:
      if (a->t_op == O_BITFIELD) {
        const Symbol *ma = a->t_member, *mb = b->t_member;
        if (ma == nullptr || mb == nullptr) {
          if (ma != mb) return 0;
        } else if (ma->s_bitwidth != mb->s_bitwidth || ma->s_bitoffset != mb->s_bitoffset) {
          return 0;
        }
      }
      a = a->t_left;
      b = b->t_left;
      continue;
    case BINARY:
      if (!treeEqual(a->t_right, b->t_right)) return 0;
      a = a->t_left;
      b = b->t_left;
      continue;
    default: break;
    }
    switch (a->t_op) {
    case O_TYPE: return typeSame(a->t_type, b->t_type);
    case O_EMPTY: return 1;
    case O_CONST: return a->t_val == b->t_val;
    case O_ID: {
      const Symbol *sa = a->t_sym, *sb = b->t_sym;
      // The same symbol is not enough: nodes that read it with another size or type are different
      // values.
      if (sa == sb && nodeSize(a) == nodeSize(b) && a->t_type == b->t_type) return 1;
      /* Two names for one absolute object. */
      const uint64_t both = ABSADDR | SF_FAKE;
      return sa != nullptr && sb != nullptr && (sa->s_flags & both) == both && (sb->s_flags & both) == both &&
             sa->s_flags == sb->s_flags && sa->s_addr == sb->s_addr;
    }
    // Operators without a rule of their own count as different, even when a tree is compared with
    // itself.
    default: return 0;
    }
  }
}

/* ---- Effects and overlap ---- */

/* Assignment-type operators write their left operand. */
static int tw_isAssignType(uint32_t op) { return (dopetab[op] & (0x4000 | 0x20 | 0x10)) == 0; }

// True both for a pointer the graph has no node for and for one whose target set is empty.
static int tw_hasNoTargets(const Node *ptr) {
  return ptr->t_point == nullptr || ptr->t_point->p_targets == nullptr || ptrset_isEmpty(ptr->t_point->p_targets);
}

// Returns TF_WRITES and TF_VOLATILE as found in the tree, or 4 for a label, which is not cached.
// The two flags fill the low two bits, hence the masks with 3.
uint32_t treeEffects(Node *tp) {
  if (tp->t_op == O_LABEL) return 4;
  // TF_NOEFFECT records that the tree was examined and found clear; without it a result of 0 could
  // not be told from a node not yet examined.
  if (tp->t_flag & (TF_WRITES | TF_VOLATILE | TF_NOEFFECT)) return tp->t_flag & 3;
  uint32_t own = 0;
  if (tp->t_op == O_ID && tp->t_sym != nullptr) {
    const Symbol *s = tp->t_sym;
    // For objects declared elsewhere or at absolute addresses the tracked ST_VOLATILE counts as
    // well as the type's qualifier; for others the qualifier alone.
    if (((s->s_flags & (SF_DECLONLY | ABSADDR)) && (s->s_track & ST_VOLATILE)) || (typeQuals(s->s_type) & Q_VOLATILE))
      own = TF_VOLATILE;
  } else if (tp->t_op == O_STAR && (typeQuals(tp->t_type) & Q_VOLATILE)) {
    own = TF_VOLATILE;
  }
  uint32_t added = 0;
  if (dopetab[tp->t_op] & 0x8000) {
    added = TF_WRITES;
    const Node *l = tp->t_left;
    if (tw_isAssignType(tp->t_op) && l != nullptr) {
      // Once the graph is complete, a store through a pointer without targets reaches no known
      // object: it is reported and not counted as a write. Effects inside the operands still
      // count.
      if (l->t_op == O_STAR && l->t_left != nullptr && gSym.pointGraphCompleted && tw_hasNoTargets(l->t_left)) {
        const Node *ptr = l->t_left;
        const Symbol *ps = ptr->t_point ? ptr->t_point->p_sym : nullptr;
        if (ps == nullptr && ptr->t_op == O_ID) ps = ptr->t_sym;
        alert_msg(1498, ps ? symName(ps) : "unknown");
        added = 0;
      } else if (l->t_op == O_ID && l->t_sym != nullptr && gSpace.null != nullptr && l->t_sym->s_space == gSpace.null) {
        added = 0;
      }
    }
  }
  uint32_t r = own | added;
  uint64_t a = op_arity(tp->t_op);
  if ((a == UNARY || a == BINARY) && tp->t_left != nullptr) r |= treeEffects(tp->t_left);
  if (a == BINARY && tp->t_right != nullptr) r |= treeEffects(tp->t_right);
  r &= 3;
  tp->t_flag |= r ? r : TF_NOEFFECT;
  return r;
}

// Runs treeEffects just for the flags it leaves on the target, and for its message 1498. Plain
// identifiers, members and bit-fields are passed over. Returning the node rather than null lets a
// walk go on below it.
Node *visit_effectsTargets(void *context, Node *node, int cond, int generated, int valueUsed) {
  (void)context, (void)cond, (void)generated, (void)valueUsed;
  switch (node->t_op) {
  case O_INCR: case O_DECR: case O_ASMOD: case O_ASMUL: case O_ASPLUS: case O_ASMINUS: case O_ASDIV: {
    Node *t = node->t_left;
    if (t != nullptr && t->t_op != O_ID && t->t_op != O_MEMBER && t->t_op != O_BITFIELD) treeEffects(t);
    break;
  }
  default: break;
  }
  return node;
}

/* Notes of an operand scan. */
enum { OV_UNKNOWN = 0x1, OV_CALL = 0x2, OV_FOREIGN = 0x4 };

// Collects the symbols named in the tree into syms and the objects its dereferences may reach into
// targets. The address under an O_STAR is scanned too, so the pointer variable itself lands in
// syms.
static void tw_scan(const Node *t, Ptrset *syms, Ptrset *targets, uint32_t *notes) {
  for (; t != nullptr; t = t->t_left) {
    for (uint32_t i = 0; i < vec_size(t->t_seq); i++) tw_scan((const Node *)vec_elementAt(t->t_seq, i), syms, targets, notes);
    switch (t->t_op) {
    case O_ID: {
      Symbol *s = t->t_sym;
      if (s == nullptr) break;
      ptrset_add(syms, s);
      // A parameter or frame block of another function can be written by a call, which tw_overlap
      // tests with OV_CALL.
      if (((s->s_flags & SF_FRAMEBLOCK) || s->s_storage == PARVAR) && s->s_owner != gLex.curFunc) *notes |= OV_FOREIGN;
      break;
    }
    case O_STAR: {
      const Node *p = t->t_left;
      // Without a complete graph the targets are unknown, and tw_overlap has to assume the worst.
      if (!gSym.pointGraphCompleted) {
        *notes |= OV_UNKNOWN;
      } else if (p != nullptr && p->t_point != nullptr && p->t_point->p_targets != nullptr) {
        Vector *v = ptrset_vector(p->t_point->p_targets);
        for (uint32_t i = 0; i < vec_size(v); i++) {
          Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
          if (s != nullptr) ptrset_add(targets, s);
        }
        vec_destroy(v);
      }
      break;
    }
    case O_CALL: *notes |= OV_CALL; break;
    default: break;
    }
    uint64_t a = op_arity(t->t_op);
    if (a == BINARY) tw_scan(t->t_right, syms, targets, notes);
    if (a == NULLARY) break;
  }
}

// The set is shared and emptied at each request, so an earlier result from the same slot is gone
// once this is called again.
static Ptrset *tw_set(Ptrset **slot) {
  if (*slot == nullptr) *slot = ptrset_new(nullptr);
  ptrset_empty(*slot);
  return *slot;
}

/* A parameter of one set whose owner's parameter block is in the other. */
static int tw_paramBlockIn(Ptrset *params, Ptrset *blocks) {
  int hit = 0;
  Vector *v = ptrset_vector(params);
  for (uint32_t i = 0; i < vec_size(v) && !hit; i++) {
    Symbol *s = (Symbol *)vec_elementAt(v, i);
    hit = s->s_storage == PARVAR && s->s_owner != nullptr && s->s_owner->s_parblock != nullptr &&
          ptrset_contains(blocks, s->s_owner->s_parblock);
  }
  vec_destroy(v);
  return hit;
}

static int tw_hasFrameBlock(Ptrset *set) {
  int hit = 0;
  Vector *v = ptrset_vector(set);
  for (uint32_t i = 0; i < vec_size(v) && !hit; i++) hit = (((Symbol *)vec_elementAt(v, i))->s_flags & SF_FRAMEBLOCK) != 0;
  vec_destroy(v);
  return hit;
}

static int tw_overlap(const Node *node) {
  Ptrset *ls = tw_set(&gTreeWalk.leftSyms), *rs = tw_set(&gTreeWalk.rightSyms), *tg = tw_set(&gTreeWalk.targets);
  uint32_t ln = 0, rn = 0;
  tw_scan(node->t_left, ls, tg, &ln);
  ptrset_union(ls, tg);
  // The left side's targets must go before the right scan; left in place they would be added to
  // the right set and make the sides appear to meet.
  ptrset_empty(tg);
  tw_scan(node->t_right, rs, tg, &rn);
  ptrset_union(rs, tg);
  // Tested ahead of the notes, so an operand naming no symbol and reaching no target, such as a
  // constant, overlaps nothing even while the graph is incomplete.
  if (ptrset_isEmpty(ls) || ptrset_isEmpty(rs)) return 0;
  if ((ln | rn) & OV_UNKNOWN) return 1;
  // The right side's call may write the other function's frame that the left side uses, though no
  // symbol is shared.
  if ((ln & OV_FOREIGN) && (rn & OV_CALL)) return 1;
  if (ptrset_queryIntersect(ls, rs)) return 1;
  if (tw_paramBlockIn(ls, rs)) return 1;
  return tw_hasFrameBlock(ls) && tw_paramBlockIn(rs, ls);
}

// Keeps the answer in two flags, since one alone could not tell "disjoint" from "not asked yet".
// Other than binary nodes give 0 without being marked.
int treeOperandsOverlap(Node *node) {
  if (node->t_flag & TF_OVERLAP) return 1;
  if (node->t_flag & TF_DISJOINT) return 0;
  if (op_arity(node->t_op) != BINARY) return 0;
  int r = tw_overlap(node);
  node->t_flag |= r ? TF_OVERLAP : TF_DISJOINT;
  return r;
}

/* A member symbol stands for a part of its owning object. */
static const Symbol *tw_aliasOwner(const Symbol *s) {
  while (s != nullptr && (s->s_flags & SF_MEMBERSYM) && s->s_owner != nullptr) s = s->s_owner;
  return s;
}

/* The node whose targets a value at that level points at: a value at level
** 0 (an address) or 1 (an object) points at its node's targets, each
** further level is one dereference. */
static PointNode *tw_atLevel(PointNode *n, uint32_t level) {
  // Levels 0 and 1 leave n as it is and level 3 dereferences twice. A missing node on the way
  // gives null.
  for (uint32_t k = 1; n != nullptr && k < level; k++) n = pointDerefIfComplete(n, 1, 0);
  return n;
}

// Tells whether two pointer values may lead to the same object after the given number of
// dereferences.
int pointTargetsMeet(PointNode *a, uint32_t la, PointNode *b, uint32_t lb) {
  PointNode *da = tw_atLevel(a, la), *db = tw_atLevel(b, lb);
  Ptrset *ta = da ? da->p_targets : nullptr, *tb = db ? db->p_targets : nullptr;
  int ea = ta == nullptr || ptrset_isEmpty(ta), eb = tb == nullptr || ptrset_isEmpty(tb);
  // Two empty sets count as meeting, an empty and a filled one do not.
  if (ea || eb) return ea && eb;
  Vector *va = ptrset_vector(ta), *vb = ptrset_vector(tb);
  int meet = 0;
  for (uint32_t i = 0; i < vec_size(va) && !meet; i++) {
    PointNode *x = (PointNode *)vec_elementAt(va, i);
    for (uint32_t j = 0; j < vec_size(vb) && !meet; j++) {
      PointNode *y = (PointNode *)vec_elementAt(vb, j);
      // Members are compared by their outermost owner, so two members of one struct meet. Nodes
      // without a symbol meet only if they are the same node.
      meet = x == y || (x->p_sym != nullptr && tw_aliasOwner(x->p_sym) == tw_aliasOwner(y->p_sym));
    }
  }
  vec_destroy(va);
  vec_destroy(vb);
  return meet;
}

/* ---- Recognisers ---- */

int isBoolType(const Type *tt) {
  if (tt == nullptr) return 0;
  const Type *t = tt->t_item == T_QUAL ? tt->t_base : tt;
  return t != nullptr && t->t_item == T_BASIC && t->t_arith == 4 && t->t_size != 0;
}

int typeIsMinkvg(const Symbol *sym) {
  return sym != nullptr && sym->s_type != nullptr && sym->s_type->t_item == T_QUAL && (sym->s_type->t_quals & Q_MINKVG);
}

// The function recorded in t_funptr goes before the callee named by the tree. An indirect call
// with neither is not counted, and neither is a call to a reentrant function.
int callIsCounted(const Node *node) {
  if (node == nullptr || node->t_op != O_CALL) return 0;
  const Symbol *f = node->t_funptr;
  if (f == nullptr && node->t_left != nullptr && node->t_left->t_op == O_ID) f = node->t_left->t_sym;
  return f != nullptr && !(f->s_track & ST_REENTRANT);
}

int idRefersTo(const Node *node, const Symbol *sym) {
  if (node == nullptr || node->t_op != O_ID || node->t_sym == nullptr) return 0;
  if (node->t_sym == sym) return 1;
  /* A parameter passed in memory is a part of its frame block. */
  const Symbol *s = node->t_sym;
  // In a block of 6 bytes a parameter at offset 4 belongs to it, one at offset 6 does not.
  return (sym->s_flags & SF_FRAMEBLOCK) && (s->s_flags & 0x4000) && s->s_offset >= 0 &&
         (uint32_t)s->s_offset < typeSize(sym->s_type);
}

int treeIsSimple(Node *tree) {
  Node *t = tw_belowConv(tree);
  if (t == nullptr) return 0;
  return (dopetab[t->t_op] & 0x10) != 0 || treeIsSimpleTarget(t);
}

// Judges the constant before any conversion: (char)256 is not taken for zero. The floating
// comparison also accepts -0.0.
int treeIsZeroConst(const Node *tree) {
  const Node *t = tw_belowConvC(tree);
  if (t == nullptr) return 0;
  return (t->t_op == O_CONST && t->t_val == 0) || (t->t_op == O_FCONST && t->t_fval == 0.0);
}

// Strips the conversions only if they end in an identifier of the same size and arithmetic kind;
// otherwise the tree itself comes back, so the result can be used without a test.
Node *treeConvOfId(Node *tree) {
  Node *id = tw_belowConv(tree);
  if (id == nullptr || id->t_op != O_ID) return tree;
  if (nodeSize(id) == nodeSize(tree) && typeArith(id->t_type) == typeArith(tree->t_type)) return id;
  return tree;
}

/* The size of one element of the type. */
static uint32_t tw_elementSize(Type *t) {
  Type *u = typeUnqual(t);
  while (u != nullptr && u->t_item == T_ARRAY) u = typeUnqual(u->t_base);
  return typeSize(u);
}

// Asks whether the tree supplies at least n bytes. For a list of expressions the last one counts,
// as it gives the value.
int treeCoversSize(const Node *tree, uint32_t n) {
  while (tree != nullptr && tree->t_op == O_SEMI) tree = tree->t_right;
  if (tree == nullptr) return 0;
  switch (tree->t_op) {
  // Accepted whatever their own type and n are, so they are sorted out before the size test.
  case O_ANDAND: case O_OROR: case O_SIZEOF: case O_SIZEOFT: case O_CONST: return 1;
  default: break;
  }
  uint32_t s = tw_elementSize(tree->t_type);
  if (s < n || s == 0 || n == 0) return 0;
  switch (tree->t_op) {
  case O_ADDR: case O_STAR: case O_BITFIELD: case O_ID: return 1;
  // A call must match exactly, while the objects above may also be larger than n.
  case O_CALL: return s == n;
  default: return 0;
  }
}

// Looks in turn at the node's own symbol, a called function, that function's parameter block, and
// the targets of the pointer when the left operand is a dereference. variadicOnly matters to the
// last one alone.
int treeSymHasFlag(const Node *node, uint64_t bits, int variadicOnly) {
  if (node == nullptr) return 0;
  if (node->t_sym != nullptr && (node->t_sym->s_track & bits)) return 1;
  if (node->t_op == O_CALL) {
    const Node *callee = node->t_left;
    if (callee != nullptr && callee->t_op == O_ID && callee->t_sym && (callee->t_sym->s_track & bits)) return 1;
    const Symbol *f = node->t_funptr;
    if (f != nullptr && f->s_parblock != nullptr && (f->s_parblock->s_track & bits)) return 1;
  }
  if (op_arity(node->t_op) != NULLARY && node->t_left != nullptr && node->t_left->t_op == O_STAR &&
      node->t_left->t_left != nullptr)
    return pointSetHasFlag(node->t_left->t_left->t_point, bits, variadicOnly);
  return 0;
}

/* The compound assignments: "=%" to "=|" without "==". */
static int tw_isCompound(uint32_t op) { return op >= O_ASMOD && op <= O_ASOR && op != O_EQ; }

// Finds a const-qualified object that a store through a pointer may hit and returns the first one
// met, or null. A store through *& is left out, since it names its object directly.
Symbol *writesToConstTarget(const Node *node) {
  if (node == nullptr) return nullptr;
  uint32_t op = node->t_op;
  if (op != O_INCR && op != O_DECR && op != O_STORECALL && op != O_ASSIGN && !tw_isCompound(op)) return nullptr;
  const Node *l = node->t_left;
  if (l == nullptr || l->t_op != O_STAR || l->t_left == nullptr || l->t_left->t_op == O_ADDR) return nullptr;
  const PointNode *pn = l->t_left->t_point;
  if (pn == nullptr || pn->p_targets == nullptr) return nullptr;
  Symbol *found = nullptr;
  Vector *v = ptrset_vector(pn->p_targets);
  for (uint32_t i = 0; i < vec_size(v) && found == nullptr; i++) {
    Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
    if (s != nullptr && (typeQuals(s->s_type) & target.qualConst)) found = s;
  }
  vec_destroy(v);
  return found;
}

void checkVoidPtrArith(const Node *node) {
  switch (node->t_op) {
  case O_NOT: case O_AND: case O_MUL: case O_PLUS: case O_INCR: case O_MINUS: case O_DECR: case O_NEG:
  case O_DIV: case O_SHL: case O_SHR: case O_XOR: case O_OR: case O_COMPL: break;
  default:
    if (!tw_isCompound(node->t_op)) return;
  }
  // Functions flagged SF_RUNTIME are exempt from the message.
  if (gLex.curFunc != nullptr && (gLex.curFunc->s_flags & SF_RUNTIME)) return;
  if (!typeIs(node->t_type, T_PTR)) return;
  /* The address of a function's parameter block has the function's result
  ** type, void for a void function; the lowering itself offsets it to reach
  ** variable arguments (va_start, arguments beyond the prototype), which is
  ** no arithmetic the program wrote. */
  const Node *l = node->t_left;
  if (node->t_op == O_PLUS && l != nullptr && l->t_op == O_ADDR && l->t_left != nullptr && l->t_left->t_op == O_ID &&
      l->t_left->t_sym != nullptr && (l->t_left->t_sym->s_flags & SF_FRAMEBLOCK))
    return;
  // Qualifiers on the pointed-to type are peeled off, so a pointer to const void is reported like
  // a plain one.
  Type *to = typeSub(node->t_type);
  while (to != nullptr && to->t_item == T_QUAL) to = to->t_base;
  if (to != nullptr && to->t_item == T_BASIC && to->t_arith == 0) alert_msgOnce(1496);
}

void nodeSetCurrentPos(const Node *node) {
  // A node without a file keeps the position set before it, which is usually closer than none at
  // all.
  if (node->t_file == nullptr) return;
  setSourceFile(node->t_file);
  gLex.line = node->t_line;
}

// Number of the highest set bit, counted from 0: 8 and 12 both give 3. Masks 0 and 1 both give 0.
uint32_t levelOfMask(uint32_t i) {
  uint32_t n = 0;
  while (i > 1) i >>= 1, n++;
  return n;
}

/* ---- Values and ranges ---- */

static uint32_t tw_wideLimit(void) { return longlong_enabled() ? 8 : 4; }

// Size 1 gives 0xFF and size 0 gives 0. Size 8 is taken apart because a shift by 64 is undefined.
uint64_t sizeValueMask(uint32_t size) {
  return size < 8 ? (1ull << (8 * size)) - 1 : ~0ull;
}

uint64_t typeValueMask(const Type *type) { return sizeValueMask(typeSize(type)); }

// The bits a value of the node can have set: a bit-field of 3 bits gives 7, a boolean or a bit
// gives 1, and a node without size otherwise 0.
uint64_t nodeValueMask(const Node *node) {
  if (node->t_op == O_BITFIELD && node->t_member != nullptr) {
    uint32_t w = node->t_member->s_bitwidth;
    return w >= 8 * tw_wideLimit() ? ~0ull : (1ull << w) - 1;
  }
  if (isBoolType(node->t_type)) return 1;
  uint32_t size = nodeSize(node);
  if (size == 0) return typeIsBit(node->t_type) ? 1 : 0;
  return sizeValueMask(size);
}

// Takes the operator separately and answers 0 for anything but a constant.
int constFitsType(uint32_t op, int64_t v, const Node *node) {
  if (op != O_CONST) return 0;
  int sign = typeArith(node->t_type) == 1;
  if (nodeSize(node) < tw_wideLimit()) {
    if (!sign && v < 0) return 0;
    uint64_t m = nodeValueMask(node);
    // The signed limits come from halving the mask: 0xFF gives 127, so a signed byte takes -128 to
    // 127, and a signed bit-field of 3 bits takes -4 to 3.
    if (sign) return v >= -(int64_t)(m / 2) - 1 && v <= (int64_t)(m / 2);
    return (uint64_t)v <= m;
  }
  // At full width the only misfit looked for is a negative constant in an unsigned type.
  return v >= 0 || sign;
}

// Gives the position, counted from 1, of the only set bit, or 0 if there is none or more than one:
// 4 gives 3, and -128 in a one-byte node is cut to 0x80 and gives 8.
uint32_t constBitNumber(int64_t value, const Node *node) {
  uint32_t w = 8 * nodeSize(node);
  if (w == 0) return 0;
  uint64_t u = (uint64_t)value;
  if (w < 64) u &= (1ull << w) - 1;
  // The top bit is tested first because at 64 bits it makes the signed value negative, and the
  // next test would reject it.
  if (u == 1ull << (w - 1)) return w;
  if ((int64_t)u <= 0 || (u & (u - 1)) != 0) return 0;
  uint32_t n = 1;
  while (u > 1) u >>= 1, n++;
  return n;
}

// Tells how the bytes above the lowest one are filled: 1 for copies of its sign, 2 for zeros, 0 if
// unknown or if the node has fewer than two bytes.
uint32_t treeByteExtension(const Node *t) {
  if (t == nullptr || nodeSize(t) < 2) return 0;
  switch (t->t_op) {
  case O_SHR:
    // The shift must leave no more than the old top byte: at least 8 for a two-byte node, at least
    // 24 for a four-byte one. The type then says whether zeros or signs moved in.
    if (t->t_right != nullptr && t->t_right->t_op == O_CONST && t->t_right->t_val >= 8 * ((int64_t)nodeSize(t) - 1)) {
      uint32_t a = typeArith(t->t_type);
      return a == 1 || a == 2 ? a : 0;
    }
    return 0;
  case O_OR: {
    uint32_t a = treeByteExtension(t->t_left), b = treeByteExtension(t->t_right);
    return a == b ? a : 0;
  }
  case O_AND: {
    /* One zero-extended operand clears the upper bytes; the upper bytes
    ** of two sign-extended ones are the sign of the low byte's "&"; with
    ** an operand of unknown upper bytes they are unknown. */
    uint32_t a = treeByteExtension(t->t_left);
    if (a == 2) return 2;
    uint32_t b = treeByteExtension(t->t_right);
    if (b == 2) return 2;
    return a == b ? a : 0;
  }
  case O_CONST:
    if (t->t_val >= 0 && t->t_val < 256) return 2;
    return typeArith(t->t_type) == 1 && t->t_val >= -128 && t->t_val <= -1 ? 1 : 0;
  case O_CONV: {
    const Node *o = t->t_left;
    if (o == nullptr) return 0;
    uint32_t s = nodeSize(o);
    // Only a one-byte operand is extended by this conversion itself; a wider one already has upper
    // bytes, so the question moves down to it.
    if (s == 0 || s >= 2) return treeByteExtension(o);
    uint32_t a = typeArith(o->t_type);
    return a == 4 ? 2 : a == 1 || a == 2 ? a : 0;
  }
  default: return 0;
  }
}

// Finds the values tree can take as seen from the type it was converted from. Returns 0 and sets
// nothing if the operand is of full width or has no known size.
int treeConvRange(const Node *tree, int64_t *lo, int64_t *hi) {
  /* The innermost operand below the conversions.  A narrowing conversion
  ** cuts the value to its own width: the range is that conversion's,
  ** whatever it converts. */
  uint32_t minSignedConv = ~0u;
  int unsignedConv = 0;
  const Node *in = tree;
  while (in->t_op == O_CONV && in->t_left != nullptr) {
    uint32_t a = typeArith(in->t_type), s = nodeSize(in);
    if (a == 1) {
      if (s < minSignedConv) minSignedConv = s;
    } else {
      unsignedConv = 1;
    }
    // In (int)(unsigned char)i the walk stops at the inner conversion and gives 0 to 255; going on
    // to i would lose the cut.
    if (s != 0 && nodeSize(in->t_left) > s) break;
    in = in->t_left;
  }
  uint32_t s = nodeSize(in);
  if (typeIsBit(in->t_type) && s == 0) {
    *lo = 0;
    *hi = 1;
  } else {
    if (8 * s >= 8 * tw_wideLimit() || s == 0) return 0;
    /* A signed operand keeps its sign through signed widenings; an unsigned
    ** one becomes signed only through a signed conversion as wide as it. */
    int sign = typeArith(tree->t_type) == 1 && !unsignedConv &&
               (typeArith(in->t_type) == 1 || minSignedConv == ~0u || s >= minSignedConv);
    // A widened signed char gives -128 to 127 and a widened unsigned char 0 to 255. The latter
    // converted to signed char on the way gives -128 to 127, as that conversion is no wider than
    // the operand.
    if (sign) {
      *lo = -((int64_t)1 << (8 * s - 1));
      *hi = ((int64_t)1 << (8 * s - 1)) - 1;
    } else {
      *lo = 0;
      *hi = ((int64_t)1 << (8 * s)) - 1;
    }
  }
  return 1;
}

// Returns 0 if comparing tree with the constant has the same outcome for every value in the tree's
// range, and 1 if it can go either way or nothing is known.
int treeConvInfo(const Node *tree, const Node *constant, uint32_t op) {
  /* The constant as the comparison sees it. */
  uint32_t minw = 8;
  int unsignedMet = 0;
  const Node *c = constant;
  for (;;) {
    uint32_t s = nodeSize(c);
    // The narrowest conversion decides which bits of the constant survive: 300 passed through one
    // byte is compared as 44.
    if (s != 0 && s < minw) minw = s;
    if (typeArith(c->t_type) != 1) unsignedMet = 1;
    if (c->t_op != O_CONV || c->t_left == nullptr) break;
    c = c->t_left;
  }
  if (c->t_op != O_CONST) return 1;
  int64_t v = c->t_val;
  if (minw < 8) {
    uint64_t m = (1ull << (8 * minw)) - 1, u = (uint64_t)v & m;
    // The sign is restored only if each type on the way was signed; one unsigned type leaves the
    // cut value positive.
    if (typeArith(constant->t_type) == 1 && !unsignedMet && (u >> (8 * minw - 1)) & 1) u |= ~m;
    v = (int64_t)u;
  }
  int64_t lo, hi;
  if (!treeConvRange(tree, &lo, &hi)) return 1;
  // For a range of 0 to 255, "< 0" and "< 256" are settled while "< 255" is open; for O_GT the
  // limits are mirrored, so "> 255" is settled.
  if (op == O_LT) return lo < v && v <= hi;
  if (op == O_GT) return lo <= v && v < hi;
  return lo <= v && v <= hi;
}

// Picks an integer type just wide enough to reach the last byte of the largest object the pointer
// may target. Before the graph is complete it falls back to the pointer's own size.
Type *treePtrTargets(const Node *ptr, uint32_t arith) {
  if (gSym.pointGraphCompleted && nodeIsPointer(ptr) && ptr->t_point != nullptr) {
    uint32_t m = 0;
    Vector *v = ptrset_vector(ptr->t_point->p_targets);
    for (uint32_t i = 0; i < vec_size(v); i++) {
      const Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
      if (s == nullptr) continue;
      uint32_t size = typeSize(s->s_type);
      // An object declared without a size may be of any length, so a large one is assumed.
      if (size == 0 && (s->s_flags & SF_DECLONLY)) size = 65535;
      if (size > m) m = size;
    }
    vec_destroy(v);
    uint32_t width = 0;
    if (m > 0) {
      // The largest offset is m - 1; a signed type needs a bit more for the sign. For 200 bytes
      // this is 199, one byte unsigned, but 399, two bytes signed.
      uint64_t need = arith == 1 ? 2ull * m - 1 : (uint64_t)m - 1;
      width = need < 0x100 ? 1 : need < 0x10000 ? 2 : need < 0x1000000 ? 3 : 4;
      // The type never grows past the pointer itself; when it would, the pointer's width is used
      // as unsigned.
      if (width > nodeSize(ptr)) {
        arith = 2;
        width = nodeSize(ptr);
      }
    }
    uint32_t own = pointSize(ptr->t_point);
    // The width the graph gives for the pointer is the lower limit, and without any target it
    // alone decides.
    if (width < own) width = own;
    return typeFindBasic(width ? width : 1, arith);
  }
  uint32_t own = nodeSize(ptr);
  return typeFindBasic(own ? own : 1, arith);
}

/* Down operators carrying attr (a binary one with a CONST right operand)
** to the first CONV; that CONV must widen a non-floating unsigned operand. */
/* For a zero-extended operand (attr 0x400), a constant passed on the way
** down must keep the upper bytes zero: "|" and "^" only with a constant that
** fits the narrow unsigned operand (x | -19 sets them all), "/" and "%" only
** with a positive one (x / -1 is negative); "&" and ">>" keep them with any. */
static int tw_keepsZeroExtension(const Node *op, uint32_t size) {
  int64_t c = op->t_right->t_val;
  switch (op->t_op) {
  case O_OR:
  // Over a one-byte operand 255 passes and 256 does not. The size test comes first to avoid a
  // shift by 64.
  case O_XOR: return c >= 0 && (size >= 8 || (uint64_t)c < ((uint64_t)1 << (8 * size)));
  case O_DIV:
  case O_MOD: return c > 0;
  default: return 1;
  }
}

// Returns the narrow operand itself, or null if the tree has another shape: for (int)c | 15 with
// an unsigned char c it returns c.
static Node *tw_narrowed(Node *t, uint64_t attr) {
  enum { PASSED_MAX = 16 };
  const Node *passed[PASSED_MAX];
  int npassed = 0;
  while (t != nullptr && t->t_op != O_CONV) {
    uint64_t a = op_arity(t->t_op);
    if (a == NULLARY || a == RESW || !(dopetab[t->t_op] & attr)) return nullptr;
    if (a == BINARY && (t->t_right == nullptr || t->t_right->t_op != O_CONST)) return nullptr;
    if (a == BINARY) {
      // More constants than the buffer holds means giving up, which merely leaves the tree as it
      // is.
      if (npassed == PASSED_MAX) return nullptr;
      passed[npassed++] = t;
    }
    t = t->t_left;
  }
  if (t == nullptr || t->t_left == nullptr) return nullptr;
  Node *o = t->t_left;
  if (nodeIsPointer(o) && nodeSize(o) < mach_ptrDefaultSize()) return nullptr;
  uint32_t so = nodeSize(o);
  if (so == 0 || so >= nodeSize(t) || typeArith(o->t_type) != 2) return nullptr;
  // The operand may hold a further widening, and the narrowest one wins.
  Node *deeper = tw_narrowed(o, attr);
  Node *found = deeper ? deeper : o;
  // The constants are tested against the operand finally found, not the first one: 0x1FF fits a
  // two-byte operand but not a one-byte one below it.
  if (attr == 0x400)
    for (int i = 0; i < npassed; i++)
      if (!tw_keepsZeroExtension(passed[i], nodeSize(found))) return nullptr;
  return found;
}

Node *narrowUnsignedOperand(Node *tree) { return tw_narrowed(tree, 0x400); }
// The constants passed are not tested here, as that is done for 0x400 alone; the result says
// nothing about the upper bytes.
Node *narrowOperandForTruncation(Node *tree) { return tw_narrowed(tree, 0x800); }

/* ---- Sort orders ---- */

static int tw_simpleTerm(Node *t) {
  if (treeIsSimpleTarget(t)) return 1;
  Node *b = tw_belowConv(t);
  return b != nullptr && (dopetab[b->t_op] & 0x10) != 0;
}

// Pointers come first, then complex terms before simple ones, then larger coefficients. The
// sequence number settles the rest and keeps the result independent of the sort method.
int termOrder(const void *pa, const void *pb) {
  const TermRec *a = *(const TermRec *const *)pa, *b = *(const TermRec *const *)pb;
  int ptrA = nodeIsPointer(a->tree), ptrB = nodeIsPointer(b->tree);
  if (ptrA != ptrB) return ptrA ? -1 : 1;
  int sa = tw_simpleTerm(a->tree), sb = tw_simpleTerm(b->tree);
  if (sa != sb) return sa ? 1 : -1;
  if (a->coeff != b->coeff) return a->coeff > b->coeff ? -1 : 1;
  return a->seq < b->seq ? -1 : a->seq > b->seq ? 1 : 0;
}

static int tw_isCountedCall(Node *n, void *arg) {
  (void)arg;
  return callIsCounted(n);
}

// Arguments stored in memory come before those put in registers, so no memory argument is
// evaluated after a register has been loaded.
int argAssignOrder(const void *pa, const void *pb) {
  Node *a = *(Node *const *)pa, *b = *(Node *const *)pb;
  int ra = a->t_left != nullptr && a->t_left->t_op == O_REG, rb = b->t_left != nullptr && b->t_left->t_op == O_REG;
  if (ra != rb) return ra ? 1 : -1;
  int ca = treeFind(a->t_right, nullptr, tw_isCountedCall) != nullptr;
  int cb = treeFind(b->t_right, nullptr, tw_isCountedCall) != nullptr;
  if (ra) {
    // Among register arguments those containing a counted call go last, the reverse of the memory
    // rule below; then the lower register number leads.
    if (ca != cb) return ca ? 1 : -1;
    if (a->t_left->t_val != b->t_left->t_val) return a->t_left->t_val < b->t_left->t_val ? -1 : 1;
  } else if (ca != cb) {
    /* An argument with a call goes to the callee's block first: the
    ** call may write that block (the same callee, or one whose block
    ** shares its place), so an argument stored before it would be lost. */
    return ca ? -1 : 1;
  }
  // Serial numbers keep arguments that are otherwise equal in a fixed order.
  return a->t_serial < b->t_serial ? -1 : a->t_serial > b->t_serial ? 1 : 0;
}
