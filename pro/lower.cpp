// Tree lowering: calls, members and built-ins inside an expression, and the
// splitting of a statement tree into simple statements.
#include "lower.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "fold.h"
#include "frame.h"
#include "lex.h"
#include "main.h"
#include "optim.h"
#include "ptrset.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

LowerState gLower;

void lower_reset(void) { gLower = LowerState{}; }

/* The base parameter size of fn: the bytes of its declared parameters
** passed in memory, as the parameter layout places them.  Until the
** whole-program pass sets a return-value extension it is 0. */
static uint32_t lw_baseParsize(Symbol *fn) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    if (p != nullptr && p->s_reg == 0) n += typeSize(p->s_type);
  }
  return n;
}

/* ---- Small builders ---- */

static Node *lw_const(int64_t value, Type *type) {
  Node *c = newLabelConst(value);
  c->t_type = type;
  return c;
}

/* Frees a CONV node and its TYPE operand, giving back the converted tree. */
static Node *lw_unconv(Node *cv) {
  Node *x = cv->t_left;
  if (cv->t_right != nullptr) freeTree(cv->t_right);
  freeNode(cv);
  return x;
}

static Node *lw_convertTo(Node *tree, Type *type) {
  Node *like = newTypeNode(type);
  Node *r = makeConversion(tree, like);
  freeNode(like);
  return r;
}

/* ---- treeLowerVisitor ---- */

/* A CONV between two types of one size in the integer, pointer or void
** classes does nothing and goes, unless it joins incompatible pointers. */
static Node *lw_dropNullConv(Node *op) {
  if (op == nullptr || op->t_op != O_CONV || op->t_left == nullptr) return op;
  Type *to = op->t_type, *from = op->t_left->t_type;
  if (typeSize(to) != typeSize(from) || typeArith(to) > 2 || typeArith(from) > 2) return op;
  if (typeIs(to, T_PTR) && typeIs(from, T_PTR) && !typePtrCompatible(to, from)) return op;
  return lw_unconv(op);
}

/* n becomes a conversion of operand to n's type, the spare node t turned
** into its TYPE operand. */
static void lw_convertWith(Node *n, Node *operand, Node *t) {
  t->t_op = O_TYPE;
  t->t_left = nullptr;
  t->t_type = n->t_type;
  t->t_point = nullptr;
  n->t_op = O_CONV;
  n->t_left = operand;
  n->t_right = t;
}

static Node *lw_sizeof(Node *n) {
  Node *x = n->t_left;
  if (nodeIsPointer(x) && !gSym.pointGraphCompleted) return n;
  uint32_t size = nodeSize(x);
  Node *c = lw_const(size, n->t_type);
  if (size == 0) alert_msg(761);
  freeTree(n);
  return c;
}

static Node *lw_addr(Node *n) {
  Node *x = n->t_left;
  if (x->t_op == O_STAR) {
    Node *p = x->t_left;
    /* A pointer variable's own type is resized in place once its targets
    ** are known; another type given to it here (the address of its target's
    ** first member) would keep the size of a pointer before completion (3
    ** bytes).  It is converted instead, and the fold after completion drops
    ** the conversion and sizes the variable. */
    if (p->t_op == O_ID && !gSym.pointGraphCompleted && nodeIsPointer(p) && !typeSame(n->t_type, p->t_type)) {
      lw_convertWith(n, p, x);
      return n;
    }
    p->t_type = typeForPointNode(n->t_type, p->t_point);
    freeNode(x);
    freeNode(n);
    return p;
  }
  if (x->t_op == O_ID && x->t_sym != nullptr && typeIs(x->t_sym->s_type, T_FTN)) x->t_sym->s_track |= 0x100;
  if (!nodeIsPointer(n) && x->t_op == O_ID && x->t_sym != nullptr && (x->t_sym->s_flags & ABSADDR)) {
    Node *c = lw_const((int64_t)x->t_sym->s_addr, n->t_type);
    freeTree(n);
    return c;
  }
  return n;
}

static int lw_isCallLike(const Node *x) {
  return x->t_op == O_CALL || x->t_op == O_CALLZAP || x->t_op == O_ARGSEQ;
}

/* A constant object with static storage lies in program memory (as the
** allocator places it), unless it was already given a data space. */
static int lw_inProgramMemory(const Node *x) {
  const Symbol *s = x->t_op == O_ID ? x->t_sym : nullptr;
  if (s == nullptr || s->s_type == nullptr || symIsFunction(s)) return 0;
  if (s->s_space != nullptr) return s->s_space->v_space == 0;
  return (typeQuals(s->s_type) & target.qualConst) != 0 && (s->s_storage == GLOBVAR || s->s_storage == STATVAR);
}

static Node *lw_starOfAddr(Node *n) {
  Node *a = n->t_left, *x = a->t_left;
  /* The first element or member of an object in program memory keeps its
  ** indirection, so that it is read through the table pointer as the
  ** others are: the object's name alone would be read as a RAM variable.
  ** Structures are copied from the name (the copy rows walk the table). */
  if (lw_inProgramMemory(x) && !nodeIsStruct(n)) return n;
  if (x->t_op == O_CALL && nodeIsStruct(x) && nodeSize(x) == nodeSize(n)) {
    x->t_type = n->t_type;
    x->t_point = n->t_point;
    x->t_plevel = n->t_plevel;
    freeNode(a);
    freeNode(n);
    return x;
  }
  if (nodeIsStruct(x) && (lw_isCallLike(x) || (x->t_op == O_SEMI && x->t_right && lw_isCallLike(x->t_right)) ||
                          x->t_op == O_QUEST || x->t_op == O_ASSIGN))
    return n;
  if (x->t_op != O_ID && x->t_op != O_STAR) {
    /* The "&U" node becomes the TYPE operand of the conversion. */
    lw_convertWith(n, x, a);
    gTrees.changed = 1;
    return n;
  }
  if (!treeCoversSize(x, nodeSize(n))) return n;
  x->t_point = n->t_point;
  x->t_plevel = n->t_plevel;
  x->t_type = typeForPointNode(n->t_type, n->t_point);
  freeNode(a);
  freeNode(n);
  return x;
}

static Node *lw_minus(Node *n) {
  Node *l = fold_belowConv(n->t_left), *r = fold_belowConv(n->t_right);
  if (gSym.pointGraphCompleted && nodeIsPointer(l) && nodeIsPointer(r) &&
      !pointTargetsMeet(l->t_point, l->t_plevel, r->t_point, r->t_plevel))
    alert_msg(1350);
  if (!nodeIsPointer(l)) return n;
  if (nodeIsPointer(r)) {
    n->t_point = nullptr;
    n->t_plevel = 1;
    Type *t = treePtrTargets(n->t_left, 1);
    Type *former = n->t_type;
    if (t != nullptr && typeSize(t) < typeSize(former)) {
      n->t_left = lw_convertTo(n->t_left, t);
      n->t_right = lw_convertTo(n->t_right, t);
      n->t_type = t;
      gTrees.changed = 1;
      return lw_convertTo(n, former);
    }
    return n;
  }
  if (nodeSize(r) > nodeSize(l)) {
    Type *t = typeFindBasic(nodeSize(l), typeArith(r->t_type));
    if (t != nullptr) n->t_right = lw_convertTo(n->t_right, t);
  }
  return n;
}

static Node *lw_member(Node *n) {
  Symbol *m = n->t_sym;
  Node *x = n->t_left, *idx = n->t_right;
  if (m == nullptr || idx == nullptr || idx->t_op != O_CONST) return n;
  Node *a = buildtree(O_ADDR, x, nullptr);
  a->t_type = typeForPointNode(typeDerive(typeAddQual(m->s_type, typeQuals(x->t_type)), T_PTR), a->t_point);
  /* The walk has passed this node: the address of an inner member's access
  ** cancels here, so nested members add up their offsets. */
  a = lw_addr(a);
  idx->t_type = gTypes.tUX;
  idx->t_val = m->s_offset;
  Node *s = buildtree(O_STAR, buildtree(O_PLUS, a, idx), nullptr);
  s->t_type = n->t_type;
  if (s->t_point != nullptr) {
    s->t_point = pointMemberNode(m, s->t_point, s->t_plevel);
    s->t_plevel = 1;
    if (n->t_point != nullptr && n->t_point->p_targets != nullptr)
      pointArcAdd(s->t_point, n->t_point->p_targets, "membVisitor");
  }
  freeNode(n);
  if (!m->s_isbitfield) return s;
  uint32_t size = nodeSize(s);
  if (m->s_bitwidth >= 2 && m->s_bitoffset + m->s_bitwidth > 8 * size) {
    Type *wide = typeFindBasic(2 * size, 2);
    if (wide != nullptr) s->t_type = wide;
  }
  Node *b = buildtree(O_BITFIELD, s, nullptr);
  b->t_member = m;
  return b;
}

static Node *lw_vaStart(Node *call) {
  Symbol *fn = gLex.curFunc;
  if (fn == nullptr) return call;  /* outside a function there is no block */
  freeTree(call);
  fn->s_vastart = 1;
  Symbol *blk = symParamBlock(fn);
  /* A reentrant function's arguments are pushed, the last first, so the
  ** variable ones lie below the named ones and the list starts at the
  ** lowest named byte, the last named parameter (va_arg steps it down). */
  uint32_t np = vec_size(fn->s_paramlist);
  Symbol *last = np != 0 ? (Symbol *)vec_elementAt(fn->s_paramlist, np - 1) : nullptr;
  if ((fn->s_track & ST_REENTRANT) && last != nullptr) return buildtree(O_ADDR, idNode(last), nullptr);
  int64_t off = (fn->s_track & ST_REENTRANT) ? typeSize(typeSub(fn->s_type)) : lw_baseParsize(fn);
  Node *a = buildtree(O_ADDR, idNode(blk), nullptr);
  return buildtree(O_PLUS, a, lw_const(off, gTypes.tLong));
}

static Node *lw_vaArg(Node *call) {
  Node *c = call->t_right;
  /* Anything but (ARGRV ap, type) is left as it came. */
  if (c == nullptr || c->t_op != O_COMMA || c->t_left == nullptr || c->t_left->t_op != O_ARGRV ||
      c->t_left->t_left == nullptr || c->t_right == nullptr)
    return call;
  Node *rv = c->t_left, *ap = rv->t_left;
  while (ap->t_op == O_CONV) {
    Node *inner = ap->t_left;
    ap->t_left = nullptr;
    freeTree(ap);
    ap = inner;
  }
  rv->t_left = nullptr;
  Node *arg = c->t_right;
  uint32_t size = nodeSize(arg);
  if (nodeIsPointer(arg) && ap->t_point != nullptr) size = pointSize(pointDeref(ap->t_point, 1, 0));
  freeTree(call);
  Node *step = lw_const(size, gTypes.tX);
  Symbol *fn = gLex.curFunc;
  return buildtree(fn != nullptr && (fn->s_track & ST_REENTRANT) ? O_ASMINUS : O_INCR, ap, step);
}

static void lw_freeEmpties(Vector *seq) {
  for (uint32_t i = vec_size(seq); i-- > 0;) {
    Node *e = (Node *)vec_elementAt(seq, i);
    if (e->t_op == O_EMPTY) {
      vec_removeAt(seq, i);
      freeTree(e);
    }
  }
}

/* The room a callee's value needs beyond the pushed arguments, reserved on
** the software stack before them (first in the argument sequence). */
static void lw_reserveValueRoom(Node *call, Node *ca) {
  uint32_t pad = call_retAreaPad(call);
  if (pad == 0) return;
  Node *p = newNode();
  p->t_op = O_PUSHSP;
  p->t_type = gTypes.tVoid;
  p->t_val = pad;
  vec_insert(ca->t_seq, p, 0);
}

static Node *lw_call(Node *n) {
  Node *callee = n->t_left;
  if (callee->t_op == O_ID && callee->t_sym != nullptr) {
    Symbol *s = callee->t_sym;
    s->s_track |= 0x20000000;
    if (s->s_track & ST_BUILTIN) {
      if (symNameIs(s, "___va_start")) return lw_vaStart(n);
      if (symNameIs(s, "___va_arg")) return lw_vaArg(n);
    }
  }
  Node *empty = newNode();
  empty->t_op = O_EMPTY;
  empty->t_type = gTypes.tVoid;
  Node *ca = buildtree(O_CALLARGS, empty, nullptr);
  ca->t_type = gTypes.tVoid;
  ca->t_funptr = n->t_funptr;
  if (ca->t_seq == nullptr) ca->t_seq = vec_new_func(__FILE__, __LINE__);
  Node *args = n->t_right;
  n->t_right = ca;
  uint32_t saved = gLower.argOffset;
  gLower.argOffset = 0;
  if (n->t_seq == nullptr) n->t_seq = vec_new_func(__FILE__, __LINE__);
  if (n->t_flag & 0x800000) ca->t_flag |= 0x800000;
  if (args != nullptr) lowerCallArgs(n, ca, args);
  lw_freeEmpties(ca->t_seq);
  Symbol *f = callTargetSymbol(callee);
  if (f != nullptr) symSetParsize(f, gLower.argOffset, (n->t_flag & 0x2000000) != 0);
  callPtrSetParsize(n, gLower.argOffset);
  gLower.argOffset = saved;
  Vector *before = n->t_seq;
  n->t_seq = nullptr;
  Node *result = n;
  for (uint32_t i = 0; i < vec_size(before); i++) result = buildtree(O_SEMI, (Node *)vec_elementAt(before, i), result);
  vec_destroy(before);
  if (f != nullptr && !(f->s_flags & SF_ABSARRAY) && vec_size(f->s_paramlist) == 0 && vec_size(ca->t_seq) > 0) {
    Type *ft = typeUnqual(callee->t_op == O_STAR ? callee->t_type : f->s_type);
    if (typeIs(ft, T_PTR)) ft = typeUnqual(typeSub(ft));
    int noParams = ft != nullptr && ft->t_item == T_FTN && vec_size(ft->t_members) == 0 && !(ft->t_attr & TA_NOPROTO);
    if (noParams && callee->t_op == O_ID && !(ft->t_attr & TA_VARARG)) alert_msg(1464, symSourceName(f));
    else if (noParams && callee->t_op == O_STAR) alert_msg(1464, "INDIRECT");
  }
  lw_reserveValueRoom(n, ca);
  return result;
}

/* The position of the parameter an argument assignment of a lowered call
** stores to: its index among its function's parameters, or, for an
** argument beyond them (in the parameter block at a running offset), the
** number of parameters plus that offset.  A register is the first. */
static int64_t lw_argPosition(const Node *assign) {
  const Node *d = assign->t_left;
  int64_t off = 0;
  if (d != nullptr && d->t_op == O_STAR) {
    d = d->t_left;
    if (d != nullptr && d->t_op == O_PLUS && d->t_right != nullptr && d->t_right->t_op == O_CONST) {
      off = d->t_right->t_val;
      d = d->t_left;
    }
    if (d != nullptr && d->t_op == O_ADDR) d = d->t_left;
  }
  const Symbol *p = d != nullptr ? d->t_sym : nullptr;
  const Symbol *o = p != nullptr ? p->s_owner : nullptr;
  uint32_t n = o != nullptr ? vec_size(o->s_paramlist) : 0;
  for (uint32_t i = 0; i < n; i++)
    if (vec_elementAt(o->s_paramlist, i) == p) return i;
  return p == nullptr ? 0 : (int64_t)n + off;
}

/* A call through a pointer is lowered when it is read, with its arguments
** stored to the pointer's own parameters.  Under a fixed frame, once the
** points-to graph names the call's target, the stores to those parameters
** (which no frame holds) go to the target's parameters, whose block the
** functions called through one pointer share. */
static void lw_targetParams(Node *call) {
  Node *ca = call->t_right;
  Symbol *f = call->t_funptr;
  if (f == nullptr || !symIsFunction(f) || (f->s_track & ST_REENTRANT) || ca->t_seq == nullptr) return;
  for (uint32_t i = 0; i < vec_size(ca->t_seq); i++) {
    Node *a = (Node *)vec_elementAt(ca->t_seq, i);
    Node *d = a != nullptr && a->t_op == O_ASSIGN ? a->t_left : nullptr;
    Node *id = d != nullptr && d->t_op == O_ID ? d : nullptr;
    if (d != nullptr && d->t_op == O_STAR && d->t_left != nullptr && d->t_left->t_op == O_ADDR) id = d->t_left->t_left;
    Symbol *p = id != nullptr && id->t_op == O_ID ? id->t_sym : nullptr;
    if (p == nullptr || p->s_owner == f || vec_indexOf(f->s_paramlist, p) < vec_size(f->s_paramlist)) continue;
    int64_t k = lw_argPosition(a);
    if (k < 0 || (uint64_t)k >= vec_size(f->s_paramlist)) continue;
    Symbol *q = (Symbol *)vec_elementAt(f->s_paramlist, (uint32_t)k);
    if (q == nullptr || q->s_reg != 0 || typeSize(q->s_type) != typeSize(p->s_type)) continue;
    id->t_sym = q;
    q->s_flags &= ~(uint64_t)0x20;
    q->s_refcount++;
  }
}

/* The push of an argument for a reentrant callee's parameter, whose
** points-to node pn sizes it. */
static Node *lw_pushArg(Node *value, PointNode *pn) {
  Node *r = buildtree(O_PUSH, value, nullptr);
  r->t_point = pn;
  r->t_plevel = 1;
  r->t_type = typeForPointNode(value->t_type, pn);
  return r;
}

/* A call through a pointer is lowered when it is read, before the stack
** model has passed the reentrant mark from the pointer's targets to the
** pointer, so its arguments went to the pointer's parameter block (and
** the call keeps them when it later names its one target directly).
** Once the called function is reentrant, the argument assignments become
** the pushes of a direct call of a reentrant function, the last argument
** first (later passes may have reordered the stores, which is harmless
** for stores and not for pushes), and the room a wider value needs is
** reserved as for a direct call. */
static Node *lw_pushPtrArgs(Node *call) {
  Node *ca = call->t_right;
  Symbol *f = call->t_funptr;
  lw_targetParams(call);
  if (f == nullptr || !(f->s_track & ST_REENTRANT) || ca->t_seq == nullptr) return call;
  uint32_t n = vec_size(ca->t_seq);
  for (uint32_t i = 0; i < n; i++) {
    Node *a = (Node *)vec_elementAt(ca->t_seq, i);
    if (a == nullptr || a->t_op != O_ASSIGN || a->t_right == nullptr) return call;
  }
  if (n == 0) return call;
  Node **args = (Node **)calloc(n, sizeof *args);
  int64_t *pos = (int64_t *)calloc(n, sizeof *pos);
  for (uint32_t i = 0; i < n; i++) {
    Node *a = (Node *)vec_elementAt(ca->t_seq, i);
    Node *value = a->t_right;
    PointNode *pn = a->t_point;
    pos[i] = lw_argPosition(a);
    a->t_right = nullptr;
    freeTree(a);
    args[i] = lw_pushArg(value, pn);
  }
  /* Insertion sort, latest position first: a handful of arguments. */
  for (uint32_t i = 1; i < n; i++)
    for (uint32_t k = i; k > 0 && pos[k - 1] < pos[k]; k--) {
      int64_t tp = pos[k];
      pos[k] = pos[k - 1];
      pos[k - 1] = tp;
      Node *ta = args[k];
      args[k] = args[k - 1];
      args[k - 1] = ta;
    }
  for (uint32_t i = 0; i < n; i++) vec_setAt(ca->t_seq, args[i], i);
  free(args);
  free(pos);
  lw_reserveValueRoom(call, ca);
  return call;
}

Node *treeLowerVisitor(void *context, Node *n, int cond, int generated, int valueUsed) {
  (void)context, (void)cond, (void)generated, (void)valueUsed;
  if (dopetab[n->t_op] & 0x800) {
    n->t_left = lw_dropNullConv(n->t_left);
    if (op_arity(n->t_op) == BINARY) n->t_right = lw_dropNullConv(n->t_right);
  }
  switch (n->t_op) {
  case O_SIZEOF: return n->t_left != nullptr ? lw_sizeof(n) : n;
  case O_ADDR: return n->t_left != nullptr ? lw_addr(n) : n;
  case O_STAR:
    if (n->t_left != nullptr && n->t_left->t_op == O_ADDR && n->t_left->t_left != nullptr) return lw_starOfAddr(n);
    return n;
  case O_MINUS: return n->t_left != nullptr && n->t_right != nullptr ? lw_minus(n) : n;
  case O_CONV: return convFold(n);
  case O_MEMBER: return n->t_left != nullptr ? lw_member(n) : n;
  case O_CALL:
    if (n->t_right != nullptr && n->t_right->t_op == O_CALLARGS) return lw_pushPtrArgs(n);
    return lw_call(n);
  default: return n;
  }
}

void lowerCallArgs(Node *call, Node *ca, Node *a) {
  switch (a->t_op) {
  case O_COMMA: {
    Node *l = a->t_left, *r = a->t_right;
    freeNode(a);
    if (l != nullptr) lowerCallArgs(call, ca, l);
    if (r != nullptr) lowerCallArgs(call, ca, r);
    return;
  }
  case O_ARGRV: case O_ARG1: case O_ARG2: case O_ARG3: case O_ARG4: {
    Node *x = a->t_left;
    freeNode(a);
    if (x != nullptr) lowerCallArgs(call, ca, x);
    return;
  }
  case O_SEMI: {
    Node *l = a->t_left, *r = a->t_right;
    freeNode(a);
    if (l != nullptr) vec_add(call->t_seq, l);
    if (r != nullptr) lowerCallArgs(call, ca, r);
    return;
  }
  case O_EMPTY: freeTree(a); return;
  default: argAssign(ca, call->t_funptr, a); return;
  }
}

void argAssign(Node *ca, Symbol *f, Node *a) {
  if (f == nullptr) {
    freeTree(a);
    return;
  }
  uint32_t k = vec_size(ca->t_seq);
  Symbol *p;
  int declared = f->s_paramlist != nullptr && k < vec_size(f->s_paramlist);
  Type *slotType;
  if (declared) {
    p = (Symbol *)vec_elementAt(f->s_paramlist, k);
    if (p == nullptr) {
      freeTree(a);
      return;
    }
    if (a->t_point != nullptr) pointArcDeref(symPointNode(p), 1, a->t_point, a->t_plevel);
    slotType = p->s_type;
  } else {
    p = symParamBlock(f);
    /* A string literal where no parameter type converts it (a variable
    ** argument) is its first character's address, as C has it, not the
    ** number of its label: the block takes a pointer, which its targets
    ** size. */
    if (a->t_op == O_STRREF && a->t_point != nullptr)
      a = lw_convertTo(a, typeDerive(gSym.stringType != nullptr ? gSym.stringType : gTypes.tUchar, T_PTR));
    if (a->t_point != nullptr) {
      pointArcDeref(symPointNode(p), 1, a->t_point, a->t_plevel);
      pointArcDeref(symPointNode(p), 1, symPointNode(p), 0);
    }
    slotType = a->t_type;
  }
  Node *r;
  PointNode *pn = symPointNodeFinal(p);
  /* A reentrant callee takes every argument on the stack, though a
  ** parameter laid out before the callee was marked reentrant (a call read
  ** before the definition) may still name the register W. */
  if (p->s_reg != 0 && !(f->s_track & ST_REENTRANT)) {
    Node *reg = regNode(p, p->s_reg);
    reg->t_type = typeForPointNode(slotType, pn);
    reg->t_point = pn;
    reg->t_plevel = 1;
    r = buildtree(O_ASSIGN, reg, a);
    r->t_point = pn;
    r->t_plevel = 1;
    r->t_type = typeForPointNode(r->t_type, pn);
  } else {
    if (f->s_track & ST_REENTRANT) {
      r = lw_pushArg(a, pn);
    } else {
      Node *adr = buildtree(O_ADDR, idNode(p), nullptr);
      Node *off = lw_const(declared ? 0 : gLower.argOffset, gTypes.tUX);
      Node *s = buildtree(O_STAR, buildtree(O_PLUS, adr, off), nullptr);
      /* Once the graph is complete a node's point is its value's own, as
      ** a dereference then takes it: the parameter's, not that of its
      ** address, whose size (a pointer to the parameter block) would
      ** narrow the store of a call a rewrite row makes then. */
      PointNode *vn = gSym.pointGraphCompleted && declared ? symPointNode(p) : pn;
      s->t_type = slotType;
      s->t_point = vn;
      s->t_plevel = 1;
      if (declared) {
        p->s_flags &= ~(uint64_t)0x20;
        p->s_refcount++;
      }
      r = buildtree(O_ASSIGN, s, a);
      if (r->t_op == O_ASSIGN) {
        r->t_point = vn;
        r->t_plevel = 1;
      }
    }
    gLower.argOffset += nodeSize(r);
  }
  vec_insert(ca->t_seq, r, 0);
}

/* ---- Boolean compound assignment ---- */

static uint32_t lw_plainOf(uint32_t op) {
  switch (op) {
  case O_ASMOD: return O_MOD;
  case O_ASMUL: return O_MUL;
  case O_ASPLUS: return O_PLUS;
  case O_ASMINUS: return O_MINUS;
  case O_ASDIV: return O_DIV;
  case O_ASSHL: return O_SHL;
  default: return 0;
  }
}

/* ((T)old op (T)right != 0) converted to the target's type. */
static Node *lw_boolValue(uint32_t op, Node *old, Node *right, Type *target) {
  Type *t = isBoolType(right->t_type) ? gTypes.tInt : right->t_type;
  Node *v = buildtree(op, lw_convertTo(old, t), lw_convertTo(right, t));
  Node *ne = buildtree(O_NE, v, lw_const(0, t));
  return lw_convertTo(ne, target);
}

Node *boolCompoundAssign(Node *n) {
  if (n == nullptr || !isBoolType(n->t_type)) return n;
  uint32_t op = lw_plainOf(n->t_op);
  if (op == 0) return n;
  Node *l = n->t_left, *r = n->t_right;
  Type *target = l->t_type;
  if (treeEffects(l) == 0) {
    Node *value = lw_boolValue(op, treeCopyNode(l), r, target);
    freeNode(n);
    return buildtree(O_ASSIGN, l, value);
  }
  Node *star = l->t_op == O_BITFIELD ? l->t_left : l;
  if (star == nullptr || star->t_op != O_STAR) return n;
  Symbol *fn = gLex.curFunc;
  if (fn == nullptr) return n;  /* no function to hold the temporaries */
  Node *addr = star->t_left;
  Symbol *t1 = newTempVar(fn, addr), *t2 = newTempVar(fn, l);
  /* t1 = address; t2 = old value through t1; the store through t1. */
  Node *s1 = buildtree(O_ASSIGN, idNode(t1), addr);
  star->t_left = idNode(t1);
  Node *s2 = buildtree(O_ASSIGN, idNode(t2), treeCopyNode(l));
  Node *s3 = buildtree(O_ASSIGN, l, lw_boolValue(op, idNode(t2), r, target));
  freeNode(n);
  return buildtree(O_SEMI, s1, buildtree(O_SEMI, s2, s3));
}

/* ---- Values of "&&" and "||" as branches ---- */

struct LwSymArg {
  Symbol *sym;
};
static int lw_refersTo(Node *node, void *arg) { return idRefersTo(node, ((LwSymArg *)arg)->sym); }

static Node *lw_branch(Node *c, uint64_t label) { return buildtree(O_CBRANCH, c, newLabelConst((int64_t)label)); }

/* The front end writes an operand of "&&" and "||" as its comparison with
** 0, and "!" over such an operand: (a && b) != 0 stands for a && b, == 0
** and "!" for its negation (a "&&" or "||" is 0 or 1, so widening it keeps
** its truth).  The condition c with those steps taken. */
static Node *lw_plainCond(Node *c) {
  if ((c->t_op == O_NE || c->t_op == O_EQ) && c->t_right != nullptr && c->t_right->t_op == O_CONST &&
      c->t_right->t_val == 0 && c->t_left != nullptr) {
    Node *x = c->t_left;
    while (x->t_op == O_CONV && x->t_left != nullptr) x = x->t_left;
    if (x->t_op != O_ANDAND && x->t_op != O_OROR) return c;
    Node *v = c->t_left;
    while (v->t_op == O_CONV) v = lw_unconv(v);
    int negate = c->t_op == O_EQ;
    c->t_left = nullptr;
    freeTree(c);
    return negate ? lw_plainCond(buildtree(O_NOT, v, nullptr)) : v;
  }
  if (c->t_op == O_NOT && c->t_left != nullptr) {
    Node *x = lw_plainCond(c->t_left);
    c->t_left = x;
    if (x->t_op == O_ANDAND || x->t_op == O_OROR) {
      /* De Morgan: the negated operands under the other operator. */
      freeNode(c);
      x->t_left = lw_plainCond(buildtree(O_NOT, x->t_left, nullptr));
      x->t_right = lw_plainCond(buildtree(O_NOT, x->t_right, nullptr));
      x->t_op = x->t_op == O_ANDAND ? O_OROR : O_ANDAND;
      return x;
    }
    if (x->t_op == O_NOT && x->t_left != nullptr) {
      Node *v = x->t_left;
      freeNode(x);
      freeNode(c);
      return v;
    }
  }
  return c;
}

/* A "&&", "||" or "?:" whose value is an operand inside a branch
** condition ("(a && b) % c"): the register visitor works it into a
** temporary ahead of the branch.  The branches of lw_jumpWhen go to the
** list as they are, so nothing else lowers what is inside them.  A comma
** over one goes there too, which puts its left ahead of the value's code:
** left in the branch, it ran after it ("g && (s = 1, s += k) && x" added
** k to the s before 1 was stored). */
static Node *lw_condValueVisitor(void *context, Node *node, int cond, int generated, int valueUsed) {
  (void)cond, (void)generated, (void)valueUsed;
  if (node->t_op != O_ANDAND && node->t_op != O_OROR && node->t_op != O_QUEST && node->t_op != O_SEMI &&
      node->t_op != O_COMMA)
    return node;
  return regAllocTree((Vector *)context, node);
}

/* Appends the branches to label when c holds, one per operand of every
** "&&" and "||" in c, so that no branch condition keeps one. */
static void lw_jumpWhen(Vector *stmts, Node *c, uint64_t label) {
  c = lw_plainCond(c);
  if (c->t_op != O_OROR && c->t_op != O_ANDAND) {
    vec_add(stmts, treeWalk(WALK_PRE, stmts, lw_branch(c, label), lw_condValueVisitor, 0, 0, 0));
    return;
  }
  Node *a = c->t_left, *b = c->t_right;
  int isOr = c->t_op == O_OROR;
  freeNode(c);
  uint64_t past = isOr ? label : newLabel();
  /* a || b: either one reaches label; a && b: a false goes past b. */
  lw_jumpWhen(stmts, isOr ? a : buildtree(O_NOT, a, nullptr), past);
  lw_jumpWhen(stmts, b, label);
  if (!isOr) vec_add(stmts, buildtree(O_LABEL, newLabelConst((int64_t)past), nullptr));
}

static Node *lw_valueStmt(uint32_t op, Node *x, int64_t v, Type *type) {
  Node *c = newTypedConst(v, type);
  if (op == O_FORCE) return buildtree(O_FORCE, c, nullptr);
  return buildtree(op, treeCopyNode(x), c);
}

Node *lowerCondAssign(uint32_t op, Node *x, Node *c, Vector *stmts) {
  int isOr = c->t_op == O_OROR;
  Node *a = c->t_left, *b = c->t_right;
  freeNode(c);
  Type *type = x->t_type;  /* a FORCE node has the return type */
  int shortForm = op == O_ASSIGN && !(typeQuals(x->t_type) & Q_VOLATILE);
  if (shortForm && x->t_op == O_ID) {
    LwSymArg arg = {x->t_sym};
    shortForm = treeFind(a, &arg, lw_refersTo) == nullptr;
  }
  if (shortForm) {
    uint64_t L = newLabel();
    vec_add(stmts, lw_valueStmt(O_ASSIGN, x, isOr ? 1 : 0, type));
    lw_jumpWhen(stmts, isOr ? a : buildtree(O_NOT, a, nullptr), L);
    lw_jumpWhen(stmts, isOr ? b : buildtree(O_NOT, b, nullptr), L);
    vec_add(stmts, lw_valueStmt(O_ASSIGN, x, isOr ? 0 : 1, type));
    vec_add(stmts, buildtree(O_LABEL, newLabelConst((int64_t)L), nullptr));
    return x;
  }
  uint64_t L1 = newLabel(), L2 = newLabel();
  lw_jumpWhen(stmts, isOr ? a : buildtree(O_NOT, a, nullptr), L1);
  lw_jumpWhen(stmts, isOr ? b : buildtree(O_NOT, b, nullptr), L1);
  vec_add(stmts, lw_valueStmt(op, x, isOr ? 0 : 1, type));
  vec_add(stmts, buildtree(O_JUMP, newLabelConst((int64_t)L2), nullptr));
  vec_add(stmts, buildtree(O_LABEL, newLabelConst((int64_t)L1), nullptr));
  vec_add(stmts, lw_valueStmt(op, x, isOr ? 1 : 0, type));
  Node *end = buildtree(O_LABEL, newLabelConst((int64_t)L2), nullptr);
  if (op == O_FORCE) return end;
  vec_add(stmts, end);
  return x;
}

Node *markStoredCall(void *context, Node *n, int cond, int generated, int valueUsed) {
  (void)context, (void)cond, (void)generated, (void)valueUsed;
  if (n->t_op == O_STORECALL && n->t_right != nullptr && n->t_right->t_op == O_CALL) n->t_right->t_flag |= 0x2000000;
  return n;
}

/* ---- treeLower ---- */

Node *treeLower(Node *tree) {
  if (tree == nullptr) return nullptr;
  const char *text = tree->t_text;  /* the root may be replaced */
  tree = treeWalk(WALK_POST, nullptr, tree, markStoredCall, 0, 0, 1);
  tree = treeWalk(WALK_POST, nullptr, tree, treeLowerVisitor, 0, 0, 1);
  tree = treeWalk(WALK_POST, nullptr, tree, treeFoldVisitor, 0, 0, 1);
  if (tree->t_text == nullptr) tree->t_text = text;
  return treeOptimize(tree);
}

/* ---- Statement lowering ---- */

static Node *lw_regVisitor(void *context, Node *node, int cond, int generated, int valueUsed) {
  (void)cond, (void)generated, (void)valueUsed;
  return regAllocTree((Vector *)context, node);
}

/* Finishes a kept statement: the register visitor, the effect cache, the
** deferred increments; the statement is dropped when it has no effect. */
static int lw_finish(Node *t, Vector *list, int result) {
  t = treeWalk(WALK_PRE, list, t, lw_regVisitor, 0, 0, 0);
  treeWalk(WALK_PRE, nullptr, t, visit_effectsTargets, 0, 0, 0);
  uint32_t n = vec_size(list);
  vec_add(list, t);
  LowerIncCtx ctx = {list, 0, t};
  t = treeWalk(WALK_POST, &ctx, t, lowerIncDec, 0, (t->t_flag & TF_GENERATED) != 0, 0);
  uint32_t at = n + ctx.inserted;
  if (treeEffects(t) != 0) {
    vec_setAt(list, t, at);
    return result;
  }
  vec_removeAt(list, at);
  freeTree(t);
  return vec_size(list) == 0 ? 1 : result;
}

static Node *lw_label(uint64_t label) { return buildtree(O_LABEL, newLabelConst((int64_t)label), nullptr); }

static int lw_cbranch(Node *t, Vector *list) {
  int result = 0;
  while (t->t_left != nullptr && t->t_left->t_op == O_SEMI) {
    Node *s = t->t_left;
    result |= lowerStmt(s->t_left, list);
    t->t_left = s->t_right;
    freeNode(s);
  }
  Node *c = t->t_left;
  if (c == nullptr) return lw_finish(t, list, result);
  if ((c->t_op == O_NE || c->t_op == O_EQ) && c->t_right != nullptr && c->t_right->t_op == O_CONST &&
      c->t_right->t_val == 0 && c->t_left != nullptr && c->t_left->t_op == O_ASSIGN && c->t_left->t_right != nullptr &&
      c->t_left->t_right->t_op == O_CONST) {
    alert_msgOnce(758);
    Node *as = c->t_left;
    int taken = (as->t_right->t_val != 0) != (c->t_op == O_EQ);
    c->t_left = nullptr;
    freeTree(c);
    t->t_left = nullptr;
    result = lowerStmt(as, list);
    if (!taken) {
      freeTree(t);
      return result;
    }
    t->t_op = O_JUMP;
    t->t_left = t->t_right;
    t->t_right = nullptr;
    gTrees.changed = 1;
    return lw_finish(t, list, result);
  }
  if (c->t_op == O_ANDAND) {
    uint64_t M = newLabel();
    lowerStmt(lw_branch(buildtree(O_NOT, c->t_left, nullptr), M), list);
    lowerStmt(buildtree(O_CBRANCH, c->t_right, t->t_right), list);
    lowerStmt(lw_label(M), list);
    freeNode(c);
    freeNode(t);
    return result;
  }
  if (c->t_op == O_OROR) {
    lowerStmt(buildtree(O_CBRANCH, c->t_left, treeCopyNode(t->t_right)), list);
    lowerStmt(buildtree(O_CBRANCH, c->t_right, t->t_right), list);
    freeNode(c);
    freeNode(t);
    return result;
  }
  return lw_finish(t, list, result);
}

/* An arm of "?" lowered without its conversion. */
static int lw_arm(Node *x, Vector *list) {
  if (x->t_op == O_CONV) x = lw_unconv(x);
  return lowerStmt(x, list);
}

static int lw_force(Node *t, Vector *list) {
  Node *v = t->t_left;
  /* A bit variable is returned as it is; only a computed bit value needs
  ** the branches. */
  if (v == nullptr || typeArith(v->t_type) != 4 || isBoolType(v->t_type) || treeIsSimple(v) || v->t_op == O_CONV ||
      v->t_op == O_ID)
    return lw_finish(t, list, 0);
  uint64_t M1 = newLabel(), M2 = newLabel();
  Node *one = newTypedConst(1, v->t_type);
  Type *oneType = one->t_type;
  t->t_left = nullptr;
  freeNode(t);
  v = treeOptimize(treeWalk(WALK_POST, nullptr, v, treeFoldVisitor, 0, 0, 1));
  lowerStmt(lw_branch(v, M1), list);
  vec_add(list, buildtree(O_FORCE, newTypedConst(0, oneType), nullptr));
  vec_add(list, buildtree(O_JUMP, newLabelConst((int64_t)M2), nullptr));
  vec_add(list, lw_label(M1));
  vec_add(list, buildtree(O_FORCE, one, nullptr));
  vec_add(list, lw_label(M2));
  return 0;
}

/* Lowers the operands of a node without effect; the node goes. */
static int lw_drop(Node *t, Vector *list) {
  Node *l = op_arity(t->t_op) != NULLARY ? t->t_left : nullptr;
  Node *r = op_arity(t->t_op) == BINARY ? t->t_right : nullptr;
  t->t_left = t->t_right = nullptr;
  freeNode(t);
  if (l != nullptr) lowerStmt(l, list);
  if (r != nullptr) lowerStmt(r, list);
  return 1;
}

int lowerStmt(Node *tree, Vector *list) {
  int result = 0;
  Node *t = treeOptimize(tree);
  if (t == nullptr) return 0;
  nodeSetCurrentPos(t);
  switch (t->t_op) {
  case O_CBRANCH: return lw_cbranch(t, list);
  case O_ANDAND: case O_OROR: {
    if (t->t_left == nullptr || t->t_right == nullptr) return lw_drop(t, list);
    uint64_t M = newLabel();
    Node *a = t->t_left, *b = t->t_right;
    if (t->t_op == O_ANDAND) a = buildtree(O_NOT, a, nullptr);
    freeNode(t);
    result |= lowerStmt(lw_branch(a, M), list);
    result |= lowerStmt(b, list);
    return lw_finish(lw_label(M), list, result);
  }
  case O_QUEST: {
    Node *c = t->t_left, *colon = t->t_right;
    if (c == nullptr || colon == nullptr || colon->t_op != O_COLON || colon->t_left == nullptr ||
        colon->t_right == nullptr)
      return lw_finish(t, list, 0);
    uint64_t M1 = newLabel(), M2 = newLabel();
    Node *x = colon->t_left, *y = colon->t_right;
    freeNode(colon);
    freeNode(t);
    result |= lowerStmt(lw_branch(buildtree(O_NOT, c, nullptr), M1), list);
    result |= lw_arm(x, list);
    vec_add(list, buildtree(O_JUMP, newLabelConst((int64_t)M2), nullptr));
    vec_add(list, lw_label(M1));
    result |= lw_arm(y, list);
    return lw_finish(lw_label(M2), list, result);
  }
  case O_FORCE: return lw_force(t, list);
  case O_STAR:
    if (typeQuals(t->t_type) & Q_VOLATILE) return lw_finish(t, list, 0);
    return lw_drop(t, list);
  case O_ID:
    if ((t->t_sym != nullptr && (t->t_sym->s_track & ST_VOLATILE)) || (typeQuals(t->t_type) & Q_VOLATILE))
      return lw_finish(t, list, 0);
    return lw_drop(t, list);
  case O_INCR: case O_DECR:
    if (t->t_left != nullptr && !isBoolType(t->t_left->t_type)) {
      t->t_op = t->t_op == O_INCR ? O_ASPLUS : O_ASMINUS;
      gTrees.changed = 1;
    }
    return lw_finish(t, list, 0);
  case O_COMMA: case O_SEMI: {
    Node *l = t->t_left, *r = t->t_right;
    freeNode(t);
    result = l != nullptr ? lowerStmt(l, list) : 0;
    if (r != nullptr) result |= lowerStmt(r, list);
    return result;
  }
  case O_SWITCH:
    if (t->t_left != nullptr && t->t_left->t_op != O_COMMA && t->t_right != nullptr && t->t_right->t_op == O_CONST) {
      Node *label = t->t_right;
      result = lowerStmt(t->t_left, list);
      t->t_left = label;
      t->t_right = nullptr;
      t->t_op = O_JUMP;
      gTrees.changed = 1;
      return lw_finish(t, list, result);
    }
    return lw_finish(t, list, 0);
  default:
    if (!(dopetab[t->t_op] & 0xC000)) return lw_drop(t, list);
    return lw_finish(t, list, 0);
  }
}

/* ---- Deferred increments ---- */

static Node *lw_insertBefore(LowerIncCtx *ctx, Node *stmt) {
  vec_insert(ctx->list, stmt, vec_size(ctx->list) - 1);
  ctx->inserted++;
  return stmt;
}

/* The statement stores a pointer to the current function's return place in
** a reentrant function: there a pointer narrowed to one byte is returned in
** W, which a step made after the store would change. */
static int lw_storesReturnedPointer(const Node *stmt, const Node *l) {
  Symbol *fn = gLex.curFunc;
  if (fn == nullptr || stmt == nullptr || stmt->t_op != O_ASSIGN || !typeIs(l->t_type, T_PTR)) return 0;
  if (!(data_stack_model & STACK_REENTRANT) && !(fn->s_track & ST_REENTRANT)) return 0;
  const Node *d = stmt->t_left;
  const Symbol *r = d != nullptr && d->t_op == O_ID ? d->t_sym : nullptr;
  return r != nullptr && r->s_storage == PARVAR && r->s_basename != nullptr && r->s_basename[0] == '?' &&
         fn->s_basename != nullptr && strcmp(r->s_basename + 1, fn->s_basename) == 0;
}

static Node *lw_incDec(LowerIncCtx *ctx, Node *x, int generated) {
  Node *l = x->t_left, *s = x->t_right;
  int isIncr = x->t_op == O_INCR;
  if (!generated && l->t_op != O_STAR && lw_storesReturnedPointer(ctx->stmt, l)) {
    /* The value goes to a temporary and the step before the store. */
    Symbol *t = newTempVar(gLex.curFunc, l);
    lw_insertBefore(ctx, buildtree(O_ASSIGN, idNode(t), treeCopyNode(l)));
    lw_insertBefore(ctx, buildtree(isIncr ? O_ASPLUS : O_ASMINUS, l, s));
    freeNode(x);
    gTrees.changed = 1;
    return idNode(t);
  }
  if (!generated && l->t_op != O_STAR) {
    Node *value = treeCopyNode(l);
    if (isBoolType(l->t_type)) {
      x->t_op = O_ASSIGN;
      if (!isIncr) {
        freeTree(s);
        Node *like = newTypeNode(x->t_type);
        x->t_right = buildtree(O_NOT, makeConversion(treeCopyNode(l), like), nullptr);
        freeNode(like);
      }
    } else {
      x->t_op = isIncr ? O_ASPLUS : O_ASMINUS;
    }
    gTrees.changed = 1;
    lowerStmt(x, ctx->list);
    return value;
  }
  Symbol *fn = gLex.curFunc;
  if (!tree_isFloatOrBool(l) || fn == nullptr) return x;
  Node *lv = l;
  Symbol *tempptr = nullptr;
  if (l->t_op == O_STAR) {
    Node *p = l->t_left;
    tempptr = newTempVar(fn, p);
    l->t_left = nullptr;
    freeNode(l);
    lw_insertBefore(ctx, buildtree(O_ASSIGN, idNode(tempptr), p));
    lv = buildtree(O_STAR, idNode(tempptr), nullptr);
  }
  Symbol *t = newTempVar(fn, lv);
  lw_insertBefore(ctx, buildtree(O_ASSIGN, idNode(t), treeCopyNode(lv)));
  lw_insertBefore(ctx, buildtree(isIncr ? O_ASPLUS : O_ASMINUS, lv, s));
  freeNode(x);
  return idNode(t);
}

Node *lowerIncDec(void *context, Node *node, int cond, int generated, int valueUsed) {
  (void)cond, (void)valueUsed;
  LowerIncCtx *ctx = (LowerIncCtx *)context;
  Node *r = node;
  if ((node->t_op == O_INCR || node->t_op == O_DECR) && node->t_left != nullptr && node->t_right != nullptr)
    r = lw_incDec(ctx, node, generated);
  if (r->t_seq != nullptr && !(r->t_flag & 0x40000)) {
    Vector *seq = r->t_seq, *assigns = vec_new_func(__FILE__, __LINE__);
    for (uint32_t i = vec_size(seq); i-- > 0;) {
      Node *e = (Node *)vec_elementAt(seq, i);
      if (e->t_op == O_ID) {
        vec_removeAt(seq, i);
        freeTree(e);
      }
    }
    for (uint32_t i = 0; i < vec_size(seq);) {
      Node *e = (Node *)vec_elementAt(seq, i);
      if ((dopetab[e->t_op] & 0x800C) == 0x8008 && e->t_op != O_PUSH && e->t_op != O_PUSHSP) {
        vec_removeAt(seq, i);
        vec_add(assigns, e);
      } else {
        i++;
      }
    }
    vec_sort(assigns, argAssignOrder);
    vec_addAll(seq, assigns);
    vec_destroy(assigns);
    r->t_flag |= 0x40000;
  }
  return r;
}

int lowerStmtKeepText(Node *tree, Vector *list) {
  if (tree == nullptr) return 0;
  nodeSetCurrentPos(tree);
  const char *text = tree->t_text;
  tree->t_text = nullptr;
  uint32_t n = vec_size(list);
  int result = lowerStmt(tree, list);
  if (text != nullptr && vec_size(list) != 0) {
    Node *at = (Node *)vec_elementAt(list, vec_size(list) == n ? n - 1 : n);
    at->t_text = text;
  }
  return result;
}
