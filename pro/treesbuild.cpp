// Tree building: buildtree with its operator and call rules, the leaves
// made from symbols (idNode, regNode), the replacement of references to
// objects of known value, conversions and the reduction of constants.
#include "trees.h"

#include <cstring>

#include "alert.h"
#include "frame.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

/* A function's copy for an interrupt-level mask, once the graph is complete. */
static Symbol *tb_levelCopy(Symbol *fn, uint32_t level) {
  if (!gSym.pointGraphCompleted || fn->s_levelcopies == nullptr) return fn;
  Symbol *copy = (Symbol *)vec_elementAt(fn->s_levelcopies, levelOfMask(level));
  return copy ? copy : fn;
}

/* The symbol a constant address designates: the target's pseudo-object. */
static Symbol *tb_targetSymbolFor(int64_t value, Type *pointee, Type *pointer, int known) {
  return pointTargetSymbol(pointee, pointer, value, known);
}

/* The function a call goes to: an ID's symbol; through a pointer, its first
** function target once the graph is complete, else the pointer's own node. */
static Symbol *tb_callTarget(Node *callee) {
  if (callee->t_op == O_ID) return callee->t_sym;
  if (callee->t_op != O_STAR || callee->t_left == nullptr) return nullptr;
  PointNode *pn = callPointerNode(callee);
  if (pn == nullptr) return nullptr;
  /* The call stores its arguments for the target found here: the others
  ** must read them from the same block. */
  callTargetAliases(callee);
  if (gSym.pointGraphCompleted && pn->p_targets != nullptr) {
    Symbol *found = nullptr;
    Vector *v = ptrset_vector(pn->p_targets);
    for (uint32_t i = 0; i < vec_size(v) && found == nullptr; i++) {
      Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
      if (s != nullptr && !(s->s_flags & SF_FAKE) && symIsFunction(s)) found = s;
    }
    vec_destroy(v);
    if (found != nullptr) return tb_levelCopy(found, gTrees.curLevel);
  }
  /* The arguments go to the pointer's own parameters until a target is
  ** known; a member's pointer has none until it is first called. */
  if (pn->p_sym != nullptr) symParamListEnsure(pn->p_sym);
  return pn->p_sym;
}

static int tb_isSigned(const Type *t) { return typeArith(t) == 1; }

static int tb_isConst(const Type *t) { return (typeQuals(t) & target.qualConst) != 0; }

static int tb_isStructType(Type *t) {
  Type *u = typeUnqual(t);
  return u != nullptr && u->t_item == T_STRUCT;
}

/* The pointer type below function and array levels, or null. */
static Type *tb_pointerLevel(Type *t) {
  Type *p = typeStripFtnArray(t);
  return typeIs(p, T_PTR) ? p : nullptr;
}

static void tb_resize(Node *n) { n->t_type = typeForPointNode(n->t_type, n->t_point); }

static Node *tb_belowConv(Node *t) {
  while (t != nullptr && t->t_op == O_CONV) t = t->t_left;
  return t;
}

/* ---- Leaves ---- */

/* The symbol of the current level's copy of the function that owns a
** parameter or automatic. */
static Symbol *tb_localCopy(Symbol *sym) {
  Symbol *owner = sym->s_owner;
  if (owner == nullptr) return sym;
  Symbol *copy = tb_levelCopy(owner, gTrees.curLevel);
  if (copy == owner) return sym;
  if (sym == owner->s_parblock) return copy->s_parblock ? copy->s_parblock : sym;
  if (sym == owner->s_autoblock) return copy->s_autoblock ? copy->s_autoblock : sym;
  Vector *lists[3][2] = {{owner->s_autolist, copy->s_autolist},
                         {owner->s_paramlist, copy->s_paramlist},
                         {owner->s_templist, copy->s_templist}};
  for (auto &l : lists) {
    for (uint32_t i = 0; i < vec_size(l[0]); i++) {
      if (vec_elementAt(l[0], i) != sym) continue;
      Symbol *c = (Symbol *)vec_elementAt(l[1], i);
      if (c != nullptr) return c;
    }
  }
  return sym;
}

Node *idNode(Symbol *sym) {
  if (gTrees.curLevel > 1 && (sym->s_storage == GLOBVAR || sym->s_storage == STATVAR) &&
      !(tb_isConst(sym->s_type) && sym->s_inittree != nullptr))
    sym->s_track |= ST_VOLATILE;
  Node *n = newNode();
  n->t_op = O_ID;
  if (symIsFunction(sym)) {
    sym = tb_levelCopy(sym, gTrees.curLevel);
  } else if (sym->s_storage == PARVAR || sym->s_storage == AUTOVAR) {
    sym = tb_localCopy(sym);
  } else if (gSym.pointGraphCompleted && (sym->s_storage == GLOBVAR || sym->s_storage == STATVAR)) {
    sym->s_levels |= (uint16_t)gTrees.curLevel;
  }
  n->t_sym = sym;
  n->t_type = sym->s_type;
  n->t_point = symPointNode(sym);
  n->t_plevel = 1;
  Type *p = tb_pointerLevel(sym->s_type);
  if (p != nullptr && !typeIs(p->t_base, T_FTN)) {
    uint32_t size = pointSize(n->t_point);
    if (size != p->t_size) p->t_size = size;
  }
  if (sym->s_storage == GLOBVAR && !(sym->s_flags & SF_REFERENCED) && !(sym->s_track & ST_BUILTIN))
    sym->s_flags |= SF_REFERENCED;
  if (gTrees.refCheck && !(gLex.curFunc && (gLex.curFunc->s_flags & SF_RUNTIME)) && sym->s_storage == AUTOVAR &&
      !nodeIsStruct(n) && !(sym->s_flags & (SF_WHOLE | SF_FAKE | 0x200000)) && !(sym->s_track & 0x100)) {
    alert_msg(1257, symName(sym));
    sym->s_flags |= 0x200000;
  }
  return n;
}

Node *regNode(Symbol *sym, int64_t reg) {
  Node *n = idNode(sym);
  n->t_op = O_REG;
  n->t_sym = nullptr;
  n->t_val = reg;
  return n;
}

/* ---- Objects of known value ---- */

Node *buildtreeIdStep(Node *n) {
  if (gLex.curFunc != nullptr && typeIsMinkvg(gLex.curFunc)) return n;
  if ((gCg.minkvg & 2) || gCg.globopt < 1 || n == nullptr || n->t_op != O_ID) return n;
  Symbol *s = n->t_sym;
  if (s == nullptr || tb_isStructType(n->t_type) || typeIs(n->t_type, T_FTN)) return n;
  if (s->s_storage < GLOBVAR || (s->s_track & ST_VOLATILE)) return n;
  int constInit = tb_isConst(n->t_type) && s->s_inittree != nullptr;
  int addrTaken = (s->s_track & 0x100) != 0;
  if (addrTaken && !constInit) return n;
  if (gSym.pointGraphCompleted && nodeIsPointer(n) &&
      n->t_point != nullptr && n->t_point->p_targets != nullptr && ptrset_size(n->t_point->p_targets) == 1) {
    /* A pointer with exactly one target is that target's address.  Not
    ** for an array, nor for a structure the pointer may point into (the
    ** pointer's declared type is not the structure's: a pointer to a member
    ** has the whole structure as its target), whose address would lose the
    ** offset.  The node's own type may be a member access's cast. */
    Symbol *tg = ((PointNode *)ptrset_anyMember(n->t_point->p_targets))->p_sym;
    if (tg != nullptr && !typeIs(tg->s_type, T_ARRAY) &&
        (!tb_isStructType(tg->s_type) ||
         (typeIs(s->s_type, T_PTR) && typeSame(typeUnqual(typeSub(s->s_type)), typeUnqual(tg->s_type)))) &&
        (gSpace.null == nullptr || tg->s_space != gSpace.null)) {
      s->s_flags |= 0x200000;
      Node *r = makeConversion(buildtree(O_ADDR, idNode(tg), nullptr), n);
      freeNode(n);
      return r;
    }
  }
  if (constInit) {
    freeNode(n);
    s->s_flags |= 0x200000;
    Node *c = treeCopyNode(s->s_inittree);
    if (c->t_op == O_ADDR && c->t_left != nullptr && c->t_left->t_op == O_ID) {
      c->t_point = symPointNodeFinal(c->t_left->t_sym);
      c->t_plevel = 0;
      tb_resize(c);
    }
    return c;
  }
  if (gTrees.phase2Done && s->s_datalist != nullptr && !(s->s_flags & SF_WRITTEN)) {
    if (s->s_datalist == gTrees.clearedList) {
      n->t_op = O_CONST;
      n->t_val = 0;
      n->t_sym = nullptr;
      n->t_flag |= 0x1000000;
      s->s_flags |= 0x400000000ull;
      if (s->s_refcount != 0) s->s_refcount--;
      return n;
    }
    if (s->s_datalist == gTrees.initList && s->s_inittree != nullptr) {
      freeNode(n);
      s->s_flags |= 0x200000;
      Node *c = treeCopyNode(s->s_inittree);
      if (c->t_op != O_ADDR) return c;
      Node *operand = c->t_left;
      freeNode(c);
      return buildtree(O_ADDR, operand, nullptr);
    }
  }
  return n;
}

/* ---- Conversions and constants ---- */

Node *makeConversion(Node *tree, Node *like) {
  uint32_t la = typeArith(like->t_type);
  /* An inner conversion of the same kind goes when it keeps its operand's
  ** value (it widens) or when the new one keeps no more than it did; a
  ** narrowing one under a wider result ((short)(long)(signed char)s)
  ** still cuts the value. */
  while (tree->t_op == O_CONV && tree->t_left != nullptr && typeArith(tree->t_type) == typeArith(tree->t_left->t_type) &&
         typeArith(tree->t_type) == la &&
         (nodeSize(tree) >= nodeSize(tree->t_left) || nodeSize(like) <= nodeSize(tree))) {
    Node *o = tree->t_left;
    if (tree->t_right) freeNode(tree->t_right);
    freeNode(tree);
    tree = o;
  }
  if (nodeSize(tree) == nodeSize(like) && typeArith(tree->t_type) == la) {
    tree->t_type = like->t_type;
    tree->t_point = like->t_point;
    return tree;
  }
  if (tree->t_op == O_CONST && la != 3) {
    constFitToType(like, tree, 0);
    return tree;
  }
  Node *c = buildtree(O_CONV, tree, newTypeNode(like->t_type));
  if (like->t_point != nullptr) c->t_point = like->t_point;
  return c;
}

Type *constFitToType(Node *like, Node *c, int flag) {
  (void)flag;
  uint32_t w = nodeSize(like);
  uint32_t wide = longlong_enabled() ? 64 : 32;
  if ((like->t_op == O_BITFIELD && like->t_member != nullptr && like->t_member->s_bitwidth < wide &&
       like->t_member->s_bitwidth == 1) ||
      isBoolType(like->t_type)) {
    c->t_val %= 2;  /* truncating: -1 stays -1 */
  } else if (w >= 1 && w <= 7) {
    uint64_t mask = (1ull << (8 * w)) - 1;
    uint64_t u = (uint64_t)c->t_val & mask;
    Type *lt = typeUnqual(like->t_type);
    int sign = tb_isSigned(like->t_type);
    if (typeArith(like->t_type) == 3) {
      c->t_val = (int64_t)u;
    } else {
      if (!(lt->t_item == T_BASIC && lt->t_name != nullptr && strcmp(lt->t_name, "x") == 0)) {
        int64_t lo = sign ? -((int64_t)1 << (8 * w - 1)) : -((int64_t)1 << (8 * w));
        int64_t hi = sign ? (int64_t)1 << (8 * w - 1) : (int64_t)1 << (8 * w);
        if ((c->t_val < lo || c->t_val >= hi) && !(gLex.curFunc && (gLex.curFunc->s_flags & SF_RUNTIME)) &&
            !(c->t_flag & 0x40) && nodeFromVersion32(c))
          alert_msg(751);
      } else {
        sign = 1;
      }
      if (sign && (u >> (8 * w - 1)) & 1) u |= ~mask;
      c->t_val = (int64_t)u;
    }
  }
  c->t_type = like->t_type;
  return c->t_type;
}

/* ---- buildtree ---- */

static void tb_checkDeprecated(const Node *op) {
  if (op == nullptr || op->t_op != O_ID || op->t_sym == nullptr) return;
  Symbol *s = op->t_sym;
  if (!symHasLocal(s, "__deprecated__")) return;
  const char *declared = s->s_filename ? s->s_filename : "";
  if (strcmp(declared, op->t_file ? op->t_file : "") == 0) return;
  alert_msg(1385, symIsFunction(s) ? "function" : "variable", symName(s), declared, (unsigned)s->s_line);
}

/* The object an assignment writes: through members and bit-fields, and
** through an indirection to the address it uses. */
static Node *tb_storeTarget(Node *t) {
  while (t != nullptr) {
    if (t->t_op == O_MEMBER || t->t_op == O_BITFIELD) {
      t = t->t_left;
    } else if (t->t_op == O_STAR) {
      t = t->t_left;
      while (t != nullptr && (t->t_op == O_CONV || t->t_op == O_PLUS)) t = t->t_left;
      if (t != nullptr && t->t_op == O_ADDR) t = t->t_left;
    } else {
      break;
    }
  }
  return t;
}

static int tb_dropsStore(Node *l) {
  Node *t = tb_storeTarget(l);
  if (t == nullptr || t->t_op != O_ID || t->t_sym == nullptr || !(t->t_sym->s_track & 0x20)) return 0;
  return gCg.globopt >= 2 || (data_stack_model & STACK_REENTRANT) || (t->t_sym->s_track & ST_REENTRANT);
}

static void tb_takePoint(Node *n, const Node *from) {
  n->t_point = from ? from->t_point : nullptr;
  n->t_plevel = from ? from->t_plevel : 0;
}

/* The SIZEOF of a pointer type that scales an index (alone, converted,
** times the index or shifted by a constant index's bit number), or null. */
static Node *tb_scaleSizeof(Node *t) {
  t = tb_belowConv(t);
  if (t != nullptr && t->t_op == O_MUL) {
    Node *a = tb_belowConv(t->t_left), *b = tb_belowConv(t->t_right);
    t = a != nullptr && a->t_op == O_SIZEOF ? a : b;
  } else if (t != nullptr && t->t_op == O_SHL) {
    t = tb_belowConv(t->t_left);
  }
  if (t == nullptr || t->t_op != O_SIZEOF || t->t_left == nullptr || t->t_left->t_op != O_TYPE ||
      !typeIs(t->t_left->t_type, T_PTR))
    return nullptr;
  return t;
}

/* An index into pointers (a sum or difference n of a pointer to pointers
** and an integer) steps by the size the elements have once the pointer
** sizes are known: that of the pointer a dereference of n reads, which is
** also the size the array's layout gives its elements.  The pointer type
** the front end wrote into the scale was sized before (3 bytes). */
static void tb_pointerScale(Node *n, Node *index) {
  if (!gSym.pointGraphCompleted || index == nullptr || !nodeIsPointer(n) || n->t_point == nullptr) return;
  Type *elem = typeSub(n->t_type);
  if (!typeIs(elem, T_PTR)) return;
  Node *z = tb_scaleSizeof(index);
  if (z == nullptr) return;
  z->t_left->t_type = typeForPointNode(elem, pointDerefIfComplete(n->t_point, n->t_plevel, 0));
}

/* The difference of two pointers to pointers is divided by the same
** element size (its operands are converted to integers). */
static void tb_differenceScale(Node *n) {
  Node *d = tb_belowConv(n->t_left);
  if (!gSym.pointGraphCompleted || d == nullptr || d->t_op != O_MINUS) return;
  Node *p = tb_belowConv(d->t_left);
  if (p == nullptr || !nodeIsPointer(p)) p = tb_belowConv(d->t_right);
  if (p != nullptr && nodeIsPointer(p)) tb_pointerScale(p, n->t_right);
}

static void tb_addr(Node *n, Node *l) {
  Type *t = l->t_type;
  if (typeIs(t, T_ARRAY)) {
    uint64_t q = typeQuals(t);
    while (typeIs(t, T_ARRAY)) t = typeSub(t);
    t = typeAddQual(t, q);
  }
  n->t_type = typeDerive(t, T_PTR);
  if (l->t_op == O_ID && l->t_sym != nullptr) {
    n->t_point = symPointNodeFinal(l->t_sym);
    n->t_plevel = 0;
  } else if (l->t_op == O_CALL && l->t_funptr != nullptr && l->t_funptr->s_parblock != nullptr) {
    n->t_point = symPointNodeFinal(l->t_funptr->s_parblock);
    n->t_plevel = 0;
  } else if (l->t_point != nullptr) {
    n->t_point = pointNodeFinal(l->t_point);
    n->t_plevel = l->t_plevel ? l->t_plevel - 1 : 0;
  }
  tb_resize(n);
}

static void tb_star(Node *n, Node *l) {
  n->t_type = typeSub(l->t_type);
  if (l->t_point == nullptr) {
    if (l->t_op == O_ID && l->t_sym != nullptr) {
      alert_msg(1230, symShownName(l->t_sym));
    }
    n->t_point = nullptr;
    n->t_plevel = 0;
    return;
  }
  n->t_point = pointDerefIfComplete(l->t_point, l->t_plevel, 0);
  n->t_plevel = l->t_plevel + 1;
  tb_resize(n);
}

static void tb_minus(Node *n) {
  Node *r = n->t_right;
  if (r != nullptr && r->t_op == O_NEG) {
    n->t_op = O_PLUS;
    n->t_right = r->t_left;
    freeNode(r);
  }
  Node *l = n->t_left;
  tb_takePoint(n, l);
  Type *lt = typeUnqual(l->t_type);
  if (!gSym.pointGraphCompleted || lt == nullptr || lt->t_item != T_BASIC || lt->t_name == nullptr ||
      strcmp(lt->t_name, "x") != 0)
    return;
  Node *a = tb_belowConv(l), *b = tb_belowConv(n->t_right);
  if (a == nullptr || b == nullptr || !nodeIsPointer(a) || !nodeIsPointer(b)) return;
  if (!pointTargetsMeet(a->t_point, a->t_plevel, b->t_point, b->t_plevel)) alert_msg(1350);
}

static void tb_conv(Node *n, Node *l, Node *r) {
  n->t_flag |= l->t_flag & 0x40;
  n->t_type = r->t_type;
  if (!typeIs(n->t_type, T_PTR)) {
    tb_takePoint(n, l);
    return;
  }
  if (typeIs(l->t_type, T_PTR)) {
    tb_takePoint(n, l);
    /* A pointer to one structure taken as a pointer to another is checked
    ** (1264 for an unsafe one, once the pass turns the check on). */
    Type *from = typeSub(l->t_type), *to = typeSub(n->t_type);
    if (tb_isStructType(from) && tb_isStructType(to)) typeCheckPtrConversion(from, to);
  } else if (l->t_op == O_STRREF && l->t_point != nullptr) {
    /* A string literal's address (typed as its number) keeps its target. */
    tb_takePoint(n, l);
  } else if (typeIsIntegral(l->t_type)) {
    int known = 0;
    int64_t value = 0;
    if (l->t_op == O_CONST) {
      known = 1;
      value = l->t_val;
    } else if (l->t_op == O_CONV && l->t_left != nullptr && l->t_left->t_op == O_CONST) {
      known = 1;
      value = l->t_left->t_val;
      if (typeArith(l->t_type) == 2 && nodeSize(l) < 8) value &= (int64_t)sizeValueMask(nodeSize(l));
    }
    Symbol *s = tb_targetSymbolFor(value, typeSub(n->t_type), l->t_type, known);
    if (s != nullptr) {
      n->t_point = l->t_point = symPointNodeFinal(s);
      n->t_plevel = l->t_plevel = 0;
    }
  }
  tb_resize(n);
}

/* A MEMBER of a TYPE node is the enumerator's (or member's) value.  A
** member number the type does not have is bad intermediate code. */
static Node *tb_memberValue(Node *n, Node *l, Node *r) {
  Symbol *m = typeMemberAt(l->t_type, (uint32_t)r->t_val);
  if (m == nullptr) alert_msg(714);
  r->t_val = m ? (int64_t)(int16_t)(m->s_addr & 0xFFFF) : 0;
  n->t_left = n->t_right = nullptr;
  freeNode(n);
  Node *v = makeConversion(r, l);
  freeNode(l);
  return v;
}

static void tb_member(Node *n, Node *l, Node *r) {
  Symbol *m = typeMemberAt(l->t_type, (uint32_t)r->t_val);
  if (m == nullptr) {
    alert_msg(714);
    return;
  }
  n->t_sym = m;
  n->t_type = typeAddQual(m->s_type, typeQuals(l->t_type));
  if (l->t_point != nullptr) {
    /* A structure named by its identifier is its symbol's own node: an
    ** identifier built again once the graph is complete carries the node
    ** of its address instead, which has no symbol and no parent. */
    PointNode *of = l->t_point;
    if (l->t_op == O_ID && l->t_sym != nullptr && l->t_plevel == 1) of = symPointNode(l->t_sym);
    /* The node's list keeps the structure types it was accessed as. */
    Type *st = typeUnqual(l->t_type);
    if (vec_indexOf(of->p_list, st) == VEC_NOT_FOUND) vec_add(of->p_list, st);
    n->t_point = pointMemberNode(m, of, l->t_plevel ? l->t_plevel - 1 : 0);
    n->t_plevel = 1;
  }
  tb_resize(n);
}

static void tb_assign(Node *n, Node *l, Node *r) {
  if (l->t_point != nullptr) tb_takePoint(n, l);
  else tb_takePoint(n, r);
  if (l->t_point == nullptr || r->t_point == nullptr) {
    tb_resize(n);
    return;
  }
  pointArcDeref(l->t_point, l->t_plevel, r->t_point, r->t_plevel);
  Type *rp = typeIs(r->t_type, T_PTR) ? typeSub(r->t_type) : nullptr;
  if (rp != nullptr && typeIs(rp, T_FTN) && r->t_point->p_targets != nullptr) {
    /* Every interrupt-level copy of a function it may point at. */
    uint32_t own = levelOfMask(gTrees.curLevel);
    Vector *v = ptrset_vector(r->t_point->p_targets);
    for (uint32_t i = 0; i < vec_size(v); i++) {
      Symbol *f = ((PointNode *)vec_elementAt(v, i))->p_sym;
      if (f == nullptr || !symIsFunction(f) || (f->s_flags & SF_FAKE)) continue;
      for (uint32_t k = 0; k < vec_size(f->s_levelcopies); k++) {
        Symbol *c = (Symbol *)vec_elementAt(f->s_levelcopies, k);
        if (c != nullptr && k != own) pointArcDeref(l->t_point, l->t_plevel, symPointNode(c), 0);
      }
    }
    vec_destroy(v);
  }
  tb_resize(n);
}

static void tb_colon(Node *n, Node *l, Node *r) {
  l->t_partner = r;
  r->t_partner = l;
  tb_takePoint(n, l);
  if (!typeIs(n->t_type, T_PTR) || l->t_point == nullptr || r->t_point == nullptr) return;
  PointNode *pn = symPointNode(symNewFake());
  n->t_point = pn;
  if (!gSym.pointGraphCompleted) {
    if (l->t_point->p_sym != nullptr) ptrset_add(pn->p_targets, l->t_point);
    if (r->t_point->p_sym != nullptr) ptrset_add(pn->p_targets, r->t_point);
    n->t_plevel++;
  }
  pointArcAdd(pn, r->t_point->p_targets, "buildtree (COLON r->tp)");
  pointArcAdd(pn, l->t_point->p_targets, "buildtree (COLON l->tp)");
  tb_resize(n);
}

static Node *tb_quest(Node *n, Node *l, Node *r) {
  if (l->t_op != O_CONST || r == nullptr || r->t_op != O_COLON) {
    if (r != nullptr) {
      n->t_type = r->t_type;
      tb_takePoint(n, r);
    }
    return n;
  }
  Node *keep = l->t_val == 0 ? r->t_right : r->t_left;
  freeTree(l->t_val == 0 ? r->t_left : r->t_right);
  freeTree(l);
  freeNode(r);
  freeNode(n);
  if (keep != nullptr) keep->t_partner = nullptr;
  return keep;
}

static void tb_force(Node *n, Node *l) {
  if (l != nullptr && l->t_op == O_ID && l->t_sym != nullptr) l->t_sym->s_flags |= 0x800000;
  Symbol *fn = gLex.curFunc;
  if (fn == nullptr || !typeIs(fn->s_type, T_FTN)) return;
  n->t_type = typeSub(fn->s_type);
  if (!typeIs(n->t_type, T_PTR)) return;
  n->t_point = fn->s_retsym ? symPointNode(fn->s_retsym) : nullptr;
  n->t_plevel = 1;
  if (n->t_point != nullptr && l != nullptr && l->t_point != nullptr) {
    pointArcDeref(n->t_point, 1, l->t_point, l->t_plevel);
    if (fn->s_parblock != nullptr) pointArcDeref(symPointNode(fn->s_parblock), 1, l->t_point, l->t_plevel);
  }
  tb_resize(n);
}

static Node *tb_call(Node *n, Node *l, Node *r) {
  Symbol *called = nullptr;
  if (l->t_op == O_STAR && l->t_left != nullptr) {
    Node *o = l->t_left;
    if (o->t_op == O_ADDR && o->t_left != nullptr && o->t_left->t_op == O_ID && (o->t_left->t_sym->s_flags & SF_FAKE)) {
      called = o->t_left->t_sym;
      gCg.indirCalls = 1;
    } else if (o->t_op == O_CONST) {
      Type *ot = typeIs(o->t_type, T_PTR) ? o->t_type : typeDerive(l->t_type, T_PTR);
      called = tb_targetSymbolFor(o->t_val, typeSub(ot), ot, 1);
      o->t_op = O_ID;
      o->t_sym = called;
      o->t_type = l->t_type;
      l->t_left = nullptr;
      freeNode(l);
      n->t_left = l = o;
      gCg.indirCalls = 1;
    }
  }
  if (gLex.curFunc != nullptr) gLex.curFunc->s_track &= ~(uint64_t)ST_LEAF;
  Type *ft = typeUnqual(l->t_type);
  if (ft != nullptr && (ft->t_attr & TA_NOPROTO)) l->t_flag |= 0x800000;
  if (l->t_op == O_ID) {
    if (l->t_sym != nullptr) l->t_sym->s_track |= 0x20000000;
    if (l->t_flag & 0x800000) {
      alert_msg(1518, "direct", l->t_sym ? symSourceName(l->t_sym) : "unknown");
      n->t_flag |= 0x800000;
    }
  } else if (l->t_flag & 0x800000) {
    PointNode *pn = l->t_left ? l->t_left->t_point : nullptr;
    const char *name = pn && pn->p_sym ? symSourceName(pn->p_sym) : "unknown pointer";
    alert_msg(1518, "indirect", name ? name : "unknown pointer");
    n->t_flag |= 0x800000;
  }
  n->t_type = typeIs(l->t_type, T_FTN) || typeIs(l->t_type, T_PTR) ? typeSub(l->t_type) : l->t_type;
  n->t_funptr = l->t_funptr = called ? called : tb_callTarget(l);
  Symbol *f = n->t_funptr;
  if (f != nullptr && (f->s_flags & (ABSADDR | SF_FAKE)) == (ABSADDR | SF_FAKE) && f->s_addr == 0 &&
      gSym.pointGraphCompleted) {
    alert_msg(1471);
    Type *rt = n->t_type;
    freeTree(n);
    Node *like = newTypeNode(rt);
    Node *z = makeConversion(newLabelConst(0), like);
    freeNode(like);
    if (typeIs(rt, T_PTR)) {
      z->t_point = symPointNodeFinal(nullTargetSymbol());
      z->t_plevel = 0;
    }
    return z;
  }
  if (l->t_op == O_ID && l->t_sym != nullptr && (l->t_sym->s_track & ST_BUILTIN) && symNameIs(l->t_sym, "___va_start")) {
    Symbol *fn = gLex.curFunc;
    if (fn != nullptr && fn->s_parblock != nullptr) {
      n->t_point = symPointNodeFinal(fn->s_parblock);
      n->t_plevel = 0;
      tb_resize(n);
    }
    return n;
  }
  if (l->t_op == O_ID && l->t_sym != nullptr && (l->t_sym->s_track & ST_BUILTIN) && symNameIs(l->t_sym, "___va_arg")) {
    if (r != nullptr && r->t_op == O_COMMA && r->t_left != nullptr) tb_takePoint(n, r->t_left);
    return n;
  }
  n->t_point = f != nullptr && f->s_retsym != nullptr ? symPointNode(f->s_retsym) : nullptr;
  n->t_plevel = 1;
  if (typeIs(n->t_type, T_PTR)) tb_resize(n);
  return n;
}

Node *buildtree(uint32_t op, Node *l, Node *r) {
  if ((op == O_EQ || op == O_NE) && l != nullptr && r != nullptr && nodeSize(l) < nodeSize(r)) {
    Node *t = l;
    l = r;
    r = t;
  }
  Node *n = newNode();
  n->t_op = op;
  if (l && l->t_text) {
    n->t_text = l->t_text;
    l->t_text = nullptr;
  } else if (r && r->t_text) {
    n->t_text = r->t_text;
    r->t_text = nullptr;
  }
  if (l && l->t_point) tb_takePoint(n, l);
  else if (r && r->t_point) tb_takePoint(n, r);
  /* The object being written and the object whose address is taken stay. */
  if (op != O_ADDR && !(dopetab[op] & 0x8000)) l = buildtreeIdStep(l);
  r = buildtreeIdStep(r);
  n->t_left = l;
  n->t_right = r;
  uint32_t dl = l ? l->t_depth : 0, dr = r ? r->t_depth : 0;
  n->t_depth = 1 + (op_arity(op) == BINARY && dr > dl ? dr : dl);
  tb_checkDeprecated(l);
  tb_checkDeprecated(r);
  switch (dopetab[op] & DOPTYPE) {
  case 0x20:
    n->t_type = gTypes.tBit;
    if (l) n->t_flag |= l->t_flag & 0x40;
    break;
  case 0x30: n->t_type = gTypes.tVoid; break;
  case 0x10: n->t_type = gTypes.tLong; break;
  default:
    if (op == O_SIZEOF) {
      n->t_type = gTypes.tLong;
      return n;
    }
    n->t_type = l ? l->t_type : gTypes.tVoid;
    break;
  }
  if ((dopetab[op] & 0xC00C) == 0x8008 && tb_dropsStore(l)) {
    /* The value of a dropped assignment is still that of its destination:
    ** the right side converted to the destination's type (lowering may
    ** have left it of another signedness, as for "u = (int)c"). */
    int conv = op == O_ASSIGN && r != nullptr && typeIsIntegral(l->t_type) && typeIsIntegral(r->t_type) &&
               !typeSame(l->t_type, r->t_type);
    freeTree(l);
    n->t_left = n->t_right = nullptr;
    if (conv) r = makeConversion(r, n);
    freeNode(n);
    return r;
  }
  /* A call with nothing to call, or a conversion without its value or its
  ** type, is a record cut short: no front end writes one, and every later
  ** pass takes the callee, the value and the type from these operands. */
  if ((op == O_CALL && l == nullptr) || (op == O_CONV && (l == nullptr || r == nullptr))) alert_fatal(714);
  if (l == nullptr && op_arity(op) != NULLARY) return n;
  switch (op) {
  case O_SIZEOFT: n->t_type = typeFindBasic(2, 2); break;
  case O_ADDR: tb_addr(n, l); break;
  case O_STRREF:
    /* A string literal's address points at its STR_n symbol. */
    if (l->t_op == O_CONST) {
      n->t_point = symPointNodeFinal(stringLabelSym((uint32_t)l->t_val));
      n->t_plevel = 0;
      tb_resize(n);
    }
    break;
  case O_STAR: tb_star(n, l); break;
  case O_PLUS:
    if (!nodeIsPointer(l) && r != nullptr && nodeIsPointer(r) && r->t_point != nullptr) {
      tb_takePoint(n, r);
      tb_pointerScale(n, l);
    } else {
      tb_takePoint(n, l);
      tb_pointerScale(n, r);
    }
    break;
  case O_INCR: case O_DECR: case O_ASPLUS: case O_ASMINUS:
    tb_takePoint(n, l);
    tb_pointerScale(n, r);
    break;
  case O_DIV:
    if (r != nullptr) tb_differenceScale(n);
    break;
  case O_MINUS:
    tb_minus(n);
    tb_pointerScale(n, n->t_right);
    break;
  case O_CONV:
    if (r != nullptr) tb_conv(n, l, r);
    break;
  case O_MEMBER:
    if (r == nullptr) break;
    if (l->t_op == O_TYPE) return tb_memberValue(n, l, r);
    if (tb_isStructType(n->t_type)) tb_member(n, l, r);
    break;
  case O_ASSIGN:
    if (r != nullptr) tb_assign(n, l, r);
    break;
  case O_COLON:
    if (r != nullptr) tb_colon(n, l, r);
    break;
  case O_QUEST: return tb_quest(n, l, r);
  case O_LABEL: case O_LABELE:
    if (l->t_op == O_ID && l->t_sym != nullptr && (l->t_sym->s_storage == PARVAR || l->t_sym->s_storage == AUTOVAR)) {
      Symbol *fn = gLex.curFunc;
      if (fn != nullptr && l->t_sym->s_lexname && fn->s_lexname && strcmp(l->t_sym->s_lexname, fn->s_lexname) == 0) {
        l->t_sym = fn;
        if (fn->s_storage == GLOBVAR && !(fn->s_flags & SF_REFERENCED) && !(fn->s_track & ST_BUILTIN))
          fn->s_flags |= SF_REFERENCED;
      }
    }
    break;
  case O_FORCE: tb_force(n, l); break;
  case O_SEMI: case O_ARGSEQ:
    if (r != nullptr) {
      n->t_type = r->t_type;
      tb_takePoint(n, r);
    }
    if (op == O_ARGSEQ) {
      if (l->t_op == O_ARGSEQ) l->t_op = O_COMMA;
      if (r != nullptr && r->t_op == O_ARGSEQ) r->t_op = O_COMMA;
    }
    break;
  case O_SWITCH:
    if (nodeSize(l) == 0) {
      Type *t1 = typeFindBasic(1, typeArith(l->t_type));
      if (t1 != nullptr) {
        n->t_left = buildtree(O_CONV, l, newTypeNode(t1));
        n->t_type = t1;
      }
    }
    break;
  case O_CALLARGS: n->t_seq = vec_new_func(__FILE__, __LINE__); break;
  case O_CALL: return tb_call(n, l, r);
  default: break;
  }
  return n;
}
