// Whole-program tree passes: start-up assignments, unused variables,
// reference counts, parameter corruption, argument arcs, nested calls in
// argument lists, re-lowering and unused return values.
#include "optimwp.h"

#include <cstring>
#include <unordered_map>

#include "alert.h"
#include "alloc.h"
#include "bitset.h"
#include "callgraph.h"
#include "dag.h"
#include "frame.h"
#include "func.h"
#include "hash.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "matrix.h"
#include "optim.h"
#include "passopt.h"
#include "ptrset.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"
#include "zassert.h"

// State shared between the passes: the last pair of functions found to reach each other, the
// temporaries made by ow_reachedTemp and the table filled by funcAddrAssigned.
OptimWpState gOptimWp;

// The ST_ masks are tested against a symbol's s_track, while SIDE_EFFECT is tested against an
// operator's dopetab entry; the two sets of bits must not be mixed.
enum : uint64_t { ST_UNUSED = 0x20, ST_READWRITTEN = 0x2000, ST_ADDRTAKEN = 0x100, SIDE_EFFECT = 0x8000 };

// The tables held here are created on first use, when their pointer is null, so putting back a
// default state is all the preparation the next run needs.
void optimwp_reset(void) { gOptimWp = OptimWpState{}; }

/* ---- Start-up assignments ---- */

static int ow_eligibleCleared(const Symbol *s) {
  // Membership is judged by the address in s_datalist, so any code that moves a symbol to another
  // list has to update that field as well.
  if (s == nullptr || s->s_datalist != &gAlloc.bssList) return 0;
  Type *t = typeUnqual(s->s_type);
  if (t != nullptr && t->t_item == T_QUAL) t = t->t_base;
  if (t != nullptr && (t->t_item == T_STRUCT || t->t_item == T_ARRAY)) return 0;
  // assignFold sets ST_READWRITTEN when an operator such as ++ has changed the object; from then
  // on a store of zero is no longer redundant.
  return !(s->s_track & ST_READWRITTEN) && s->s_section == nullptr;
}

// Follows a chain of assignments to the value at its end: for "a = b = 0" it steps over both
// stores and tests the constant 0.
static int ow_finalValueIsZero(Node *t) {
  while (t != nullptr && t->t_op == O_ASSIGN) t = t->t_right;
  return t != nullptr && t->t_op == O_CONST && t->t_val == 0;
}

// Works down the right-hand side of a chained assignment and returns the tree that should replace
// t, which may be a different node. With start set and both objects cleared, "a = b = 0" loses the
// store to a, then the store to b, and comes back as the constant 0. With "a = 5" the store stays
// and a moves from bssList to nvList, so a later "a = 0" is no longer eligible and is kept.
Node *assignFold(Node *t, int start) {
  if (t == nullptr) return t;
  if (t->t_op != O_ASSIGN) {
    // Plain assignments are handled below; this catches the other operators that modify a cleared
    // object. Without the mark, the store in "x++; x = 0;" would look like a repeat of the
    // start-up clearing and be dropped.
    uint64_t a = op_arity(t->t_op);
    if ((a == UNARY || a == BINARY) && (dopetab[t->t_op] & SIDE_EFFECT) && t->t_left != nullptr &&
        t->t_left->t_op == O_ID && t->t_left->t_sym != nullptr && t->t_left->t_sym->s_datalist == &gAlloc.bssList)
      t->t_left->t_sym->s_track |= ST_READWRITTEN;
    return t;
  }
  Node *l = t->t_left;
  if (l != nullptr && l->t_op == O_ID && ow_eligibleCleared(l->t_sym)) {
    Symbol *x = l->t_sym;
    if (start && ow_finalValueIsZero(t)) {
      /* The object is cleared at start-up already: only the value stays. */
      Node *r = t->t_right;
      // The value has to be detached first, because freeTree would otherwise release it together
      // with the assignment.
      t->t_right = nullptr;
      freeTree(t);
      return assignFold(r, start);
    }
    // Both lists and s_datalist change together; this also happens when start is 0, since a store
    // that stays still takes the object out of the cleared set.
    vec_remove(gAlloc.bssList, x);
    vec_add(gAlloc.nvList, x);
    x->s_datalist = &gAlloc.nvList;
  }
  t->t_right = assignFold(t->t_right, start);
  return t;
}

static int ow_optimiseTrees(FuncRec *fp);

/* A function's trees are examined once per top-level call: its answer is
** kept, so that a graph of shared callees (diamonds) costs each function
** once instead of once per path, and a call cycle, met while its function
** is still being examined, stops the scan instead of recursing for ever.
** Examining a function again would change nothing (its assignments are
** folded and its objects moved already), so the answers are those of the
** walk along every path. */
int func_optimiseTrees(FuncRec *fp) {
  // A third value beside the real answers 0 and 1, so that a function still under examination can
  // be told from a finished one.
  enum { OW_BUSY = 2 };
  static std::unordered_map<FuncRec *, int> answers;
  static uint32_t depth;
  // Only the outermost call sees depth 0, so answers are shared within one top-level walk and
  // never carried into the next.
  if (depth == 0) answers.clear();
  auto it = answers.find(fp);
  if (it != answers.end()) return it->second == OW_BUSY ? 0 : it->second;
  // Must be recorded before descending, or a call cycle would not find its own entry and would
  // recurse without end.
  answers[fp] = OW_BUSY;
  depth++;
  int r = ow_optimiseTrees(fp);
  depth--;
  // The entry is looked up afresh, because insertions made by nested calls can rehash the map and
  // invalidate an iterator.
  answers[fp] = r;
  return r;
}

// Goes through the trees in execution order and enters direct callees where they are called. It
// returns 1 when the end was reached, which lets the caller carry on past its call, and 0 when the
// order of execution can no longer be followed. Trees folded before a stop stay folded.
static int ow_optimiseTrees(FuncRec *fp) {
  int start = 1;
  for (uint32_t i = 0; i < vec_size(fp->f_trees); i++) {
    Node *t = (Node *)vec_elementAt(fp->f_trees, i);
    switch (t->t_op) {
    case O_CALL:
    case O_CALLZAP: {
      Node *c = t->t_left;
      // A call through a pointer has no single known callee, so nothing after it can be treated as
      // start-up code.
      if (c == nullptr || c->t_op != O_ID || c->t_sym == nullptr) return 0;
      Symbol *callee = c->t_sym;
      if (callee->s_track & (ST_BUILTIN | ST_RECURSIVE)) return 0;
      // A callee without a function record is stepped over; one whose own scan stopped ends this
      // scan too.
      if (callee->s_func != nullptr && !func_optimiseTrees(callee->s_func)) return 0;
      continue;
    }
    // Beyond a transfer of control, the trees that follow may be skipped or run more than once.
    case O_CBRANCH:
    case O_JUMP:
    case O_SWITCH: return 0;
    // A label can be reached from elsewhere, after the objects have changed, so from here on
    // stores of zero are kept; other folding goes on.
    case O_LABEL: start = 0; break;
    default: break;
    }
    if (t->t_op == O_LABEL) continue;
    Node *n = assignFold(treeOptimize(t), start);
    // Folding can discard the outer assignment, so the slot must be pointed at the surviving node.
    if (n != t) vec_setAt(fp->f_trees, n, i);
  }
  return 1;
}

/* ---- Unused variables ---- */

int wpa_optimMayDrop(const Symbol *s) {
  // Any one of the three tests is enough: optimisation level and mode, a reentrant stack model, or
  // a reentrant owner of this particular symbol.
  if (gCg.globopt > 1 && (gCg.mode & (target.modeSpeedopt | target.modeSpaceopt))) return 1;
  if (data_stack_model & STACK_REENTRANT) return 1;
  return s->s_owner != nullptr && (s->s_owner->s_track & ST_REENTRANT);
}

// Tells which symbols must survive with a reference count of zero, because they can be used in
// ways the count does not show: through their address, as volatile objects, or by a name listed in
// asmCalled.
static int ow_excluded(Symbol *s) {
  if (s->s_track & (0x80 | ST_ADDRTAKEN | 0x200000)) return 1;
  if (s->s_flags & (SF_DECLONLY | ABSADDR)) return 1;
  if (s->s_type != nullptr && s->s_type->t_item == T_QUAL && (s->s_type->t_quals & Q_VOLATILE)) return 1;
  return gCg.asmCalled != nullptr && s->s_basename != nullptr && hash_haskey(gCg.asmCalled, s->s_basename);
}

// Sorts the list into kept and unused symbols and returns 1 when at least one was unused. With
// objects nonzero, unused symbols leave the list; with objects zero, they are marked and reported
// but stay in it.
int warnUnusedVars(Vector *list, int objects) {
  Vector *kept = vec_new();
  int unused = 0;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    int gate = btemp_checkUse(s);
    if (s->s_refcount != 0 || !gate || ow_excluded(s)) {
      Symbol *o = s->s_owner;
      // A referenced or excluded symbol is still dropped when the function that owns it is itself
      // unused, whatever objects says. Symbols in the owner's s_paramlist are exempt, and the
      // count is cleared to agree with the new mark.
      if (gate && (s->s_storage == PARVAR || s->s_storage == GLOBVAR || s->s_storage == STATVAR) && o != nullptr &&
          (o->s_track & ST_UNUSED) && o->s_paramlist != nullptr && vec_indexOf(o->s_paramlist, s) == VEC_NOT_FOUND) {
        s->s_track |= ST_UNUSED;
        s->s_refcount = 0;
        unused = 1;
        continue;
      }
      vec_add(kept, s);
      continue;
    }
    s->s_track |= ST_UNUSED;
    unused = 1;
    const char *icname = s->s_lexname != nullptr ? s->s_lexname : "";
    // Being quiet suppresses only the message; the symbol has been marked unused already.
    int quiet = icname[0] == 'F' || symHasLocal(s, "__unused__") || (s->s_flags & (0x100 | 0x400 | 0x400200000ull)) ||
                (s->s_owner != nullptr && (s->s_owner->s_flags & 0x100));
    // Parameters are reported only when warnLevel is below -1.
    if (s->s_storage == PARVAR && passopt.warnLevel >= -1) quiet = 1;
    if (!quiet) symMessageOnce(1090, s, symSourceName(s));
    if (!objects) vec_add(kept, s);
  }
  // The caller's vector is refilled in place, so pointers to it stay valid and the kept symbols
  // keep their order.
  if (unused) {
    vec_removeAll(list);
    vec_addAll(list, kept);
  }
  vec_destroy(kept);
  return unused;
}

/* ---- Reference counts ---- */

static void ow_markTargets(Node *l, uint64_t bits) {
  // Without points-to information there is no list of objects to mark, so nothing is done.
  if (l == nullptr || l->t_op != O_STAR || l->t_left == nullptr || l->t_left->t_point == nullptr) return;
  Vector *v = ptrset_vector(l->t_left->t_point->p_targets);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
    // The store may hit any one of the targets, so each of them is marked.
    if (s != nullptr) s->s_flags |= bits;
  }
  vec_destroy(v);
}

/* A store reads what its destination's address is computed from: the
** pointer an indirection goes through and every index added to it.  Only
** the object whose address the destination names is written, not read; so
** "*p = v" and "a[i] = v" count p and i but not a.  Left uncounted, a
** pointer or index parameter would be found unused and the store through it
** dropped as a store into a dead object. */
static void ow_countDestination(void *ctx, Node *l) {
  // Peels the destination from the outside in. For "a[i] = v", seen as an indirection through &a +
  // i, i is counted, then the loop goes on with a, finds a plain name and returns without counting
  // it.
  while (l != nullptr) {
    if (l->t_op == O_MEMBER || l->t_op == O_BITFIELD) {
      l = l->t_left;
      continue;
    }
    if (l->t_op != O_STAR) return;
    Node **a = &l->t_left;
    // The base lies down the left side of the additions and conversions; each right operand passed
    // on the way is an index that is read.
    while (*a != nullptr && ((*a)->t_op == O_CONV || (*a)->t_op == O_PLUS)) {
      if ((*a)->t_op == O_PLUS && (*a)->t_right != nullptr)
        (*a)->t_right = treeWalk(140, ctx, (*a)->t_right, visit_countRefs, 0, 0, 1);
      a = &(*a)->t_left;
    }
    if (*a == nullptr) return;
    // A base that is not an address-of is a pointer value, which the store reads to find its
    // target.
    if ((*a)->t_op != O_ADDR) {
      *a = treeWalk(140, ctx, *a, visit_countRefs, 0, 0, 1);
      return;
    }
    // The base is the address of another destination, which may itself contain an indirection, as
    // in "&p->m"; p still has to be counted.
    l = (*a)->t_left;
  }
}

// Counts reads and flags writes; ctx is the function doing the reading, or null. For a plain
// store, or a modifying operator whose value is unused, it walks the operands itself and returns
// null, so an object that only occurs in "x += 1;" keeps a count of zero. When the value of the
// operator is used, the node is returned and the object is left to be counted as read.
Node *visit_countRefs(void *ctx, Node *node, int cond, int generated, int valueUsed) {
  (void)cond, (void)generated;
  Symbol *fn = (Symbol *)ctx;
  uint64_t attrs = dopetab[node->t_op];
  int plain = node->t_op == O_ASSIGN;
  if (plain || (attrs & 0xC00C) == 0x8008) {
    Node *l = node->t_left;
    while (l != nullptr && (l->t_op == O_BITFIELD || l->t_op == O_MEMBER)) l = l->t_left;
    // A plain assignment sets one more flag, 0x40, than an operator that also depends on the old
    // value.
    uint64_t bits = plain ? 0x44 : 0x4;
    if (l != nullptr && l->t_op == O_ID && l->t_sym != nullptr) l->t_sym->s_flags |= bits;
    else if (l != nullptr && l->t_op != O_REG) ow_markTargets(l, bits);
    if (plain || !valueUsed) {
      ow_countDestination(ctx, node->t_left);
      if (node->t_right != nullptr) node->t_right = treeWalk(140, ctx, node->t_right, visit_countRefs, 0, 0, 1);
      return nullptr;
    }
    return node;
  }
  if (node->t_op == O_ID && node->t_sym != nullptr) {
    // With no function as context the reference is still counted, but no user is recorded.
    if (fn != nullptr) sym_addUser(node->t_sym, fn);
    node->t_sym->s_refcount++;
  }
  return node;
}

/* ---- Parameter corruption ---- */

void func_checkParamCorruption(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth) {
  (void)depthLess1, (void)depth;
  // A reentrant function is exempt, as is one with no aliases or no call record. The check looks
  // for one of the aliases among the functions reached from rec.
  if (sym->s_aliases == nullptr || (sym->s_track & ST_REENTRANT) || rec == nullptr) return;
  Symbol *other = cg_reachFirstOf(rec, sym->s_aliases);
  if (other != nullptr) symMessageOnce(1481, sym, symName(sym), symName(other));
}

/* ---- Argument arcs ---- */

static int ow_pair(Symbol *a, Symbol *b) {
  // The key is ordered: (a, b) and (b, a) are separate entries, which is why callers often ask for
  // both directions.
  uint64_t key[2] = {(uint64_t)(uintptr_t)a, (uint64_t)(uintptr_t)b};
  return gCallGraph.pairs != nullptr && matrix_get(gCallGraph.pairs, 2, key) != 0;
}

static void ow_setPair(Symbol *a, Symbol *b) {
  if (gCallGraph.pairs == nullptr) gCallGraph.pairs = matrix_new(2);
  uint64_t key[2] = {(uint64_t)(uintptr_t)a, (uint64_t)(uintptr_t)b};
  matrix_set(gCallGraph.pairs, 1, 2, key);
}

/* Adds F -> H; when a cycle now runs through F the arc is turned round.
** The pair recorded is the arc's direction as it stands; true when it was
** turned. */
static int ow_argArcOnce(Symbol *f, Symbol *h, uint32_t viaPointer) {
  DagNode *fn = CallGraph(f)->c_node, *hn = CallGraph(h)->c_node;
  // The arc goes in before the search, since only then can a cycle that it closes be found.
  dag_connect(fn, hn, 1, CG_ARGUMENT, viaPointer);
  Vector *arcs = vec_new();
  if (!dag_findCycle(fn, 0, arcs)) {
    ow_setPair(f, h);
    vec_destroy(arcs);
    return 0;
  }
  for (uint32_t i = 0; i < vec_size(arcs); i++) {
    DagArc *a = (DagArc *)vec_elementAt(arcs, i);
    // The marks on the cycle's nodes are taken off again so that they do not disturb a later
    // search.
    a->source->cycleMark &= ~DAG_MARK;
    a->target->cycleMark &= ~DAG_MARK;
  }
  vec_destroy(arcs);
  // Count and kind must match the connection made above, so that exactly this arc is undone before
  // the reverse one is added.
  dag_disconnect(fn, hn, 1, CG_ARGUMENT);
  dag_connect(hn, fn, 1, CG_ARGUMENT, viaPointer);
  ow_setPair(h, f);
  return 1;
}

// Continues past the first line only when the arc stands reversed, as G -> F, either from an
// earlier call or from this one. F is then also tied to the functions G reaches, because the
// direct arc could not run from F to G.
void addArgArc(Symbol *f, Symbol *g, uint32_t viaPointer) {
  if (!ow_pair(g, f) && !ow_argArcOnce(f, g, viaPointer)) return;
  CallRec *gr = CallGraph(g);
  Vector *reach = cg_reachVector(gr);
  for (uint32_t i = 0; i < vec_size(reach); i++) {
    Symbol *h = (Symbol *)vec_elementAt(reach, i);
    // Skips the two functions themselves and those already paired with G in either direction.
    if (h == f || h == g || ow_pair(h, g) || ow_pair(g, h)) continue;
    ow_argArcOnce(f, h, viaPointer);
  }
  vec_destroy(reach);
}

// Symmetric: true when either function reaches the other. Functions without trees or a call record
// count as not reaching.
static int ow_reaches(Symbol *a, Symbol *b) {
  CallRec *ra = (CallRec *)a->s_calls, *rb = (CallRec *)b->s_calls;
  if (a->s_func == nullptr || b->s_func == nullptr || ra == nullptr || rb == nullptr) return 0;
  return cg_reachHas(ra, b) || cg_reachHas(rb, a);
}

static void ow_argCallTo(Symbol *f, Symbol *g, uint32_t viaPointer) {
  if (g == nullptr || g == f) return;
  if ((f->s_flags & ABSADDR) && f->s_addr == 0) return;
  // Functions that reach each other get no arc; the pair is noted in gOptimWp instead, a later
  // find replacing an earlier one.
  if (ow_reaches(f, g)) {
    gOptimWp.reachedCaller = f;
    gOptimWp.reachedCallee = g;
    return;
  }
  if (!ow_pair(f, g)) addArgArc(f, g, viaPointer);
}

// Here ctx is the function whose arguments are being evaluated, not the one containing the code.
// For "f(g(1))", f is the context and g the call found, which asks for an arc from f to g. The
// tree is left unchanged.
static Node *visit_argCall(void *ctx, Node *node, int cond, int generated, int valueUsed) {
  (void)cond, (void)generated, (void)valueUsed;
  Symbol *f = (Symbol *)ctx;
  if (node->t_op != O_CALL || node->t_left == nullptr) return node;
  Node *c = node->t_left;
  if (c->t_op == O_ID) {
    ow_argCallTo(f, c->t_sym, 0);
  } else if (c->t_op == O_STAR && c->t_left != nullptr && c->t_left->t_point != nullptr) {
    Vector *v = ptrset_vector(c->t_left->t_point->p_targets);
    for (uint32_t i = 0; i < vec_size(v); i++) ow_argCallTo(f, ((PointNode *)vec_elementAt(v, i))->p_sym, 1);
    vec_destroy(v);
  }
  return node;
}

static void ow_argCallWalk(Node *callee, Node *args, Symbol *g) {
  if (args == nullptr || vec_size(args->t_seq) == 0 || g == nullptr || g->s_func == nullptr) return;
  int any = 0;
  // At least one argument must have a destination other than a register; if none has, no arcs are
  // needed for this call.
  for (uint32_t i = 0; i < vec_size(args->t_seq) && !any; i++) {
    Node *s = (Node *)vec_elementAt(args->t_seq, i);
    any = op_arity(s->t_op) == BINARY && s->t_left != nullptr && s->t_left->t_op != O_REG;
  }
  if (!any) return;
  // For a call through a pointer, calls made while computing the function's address are searched
  // as well.
  if (callee->t_op == O_STAR && callee->t_left != nullptr) treeWalk(140, g, callee->t_left, visit_argCall, 0, 0, 1);
  for (uint32_t i = 0; i < vec_size(args->t_seq); i++) {
    Node *s = (Node *)vec_elementAt(args->t_seq, i);
    // For an argument stored into a destination, only the value on the right is searched; other
    // entries are searched whole.
    Node *w = s->t_op != O_SEMI && op_arity(s->t_op) == BINARY && s->t_right != nullptr ? s->t_right : s;
    treeWalk(140, g, w, visit_argCall, 0, 0, 1);
  }
}

Node *visit_callArgs(void *ctx, Node *node, int cond, int generated, int valueUsed) {
  (void)ctx, (void)cond, (void)generated, (void)valueUsed;
  if (node->t_op == O_CALL && node->t_left != nullptr && node->t_right != nullptr && node->t_right->t_op == O_CALLARGS) {
    Node *c = node->t_left;
    if (c->t_op == O_ID) {
      // When t_funptr is set, it takes precedence over the name in the call.
      ow_argCallWalk(c, node->t_right, node->t_funptr != nullptr ? node->t_funptr : c->t_sym);
    } else if (c->t_op == O_STAR && c->t_left != nullptr && c->t_left->t_point != nullptr) {
      Vector *v = ptrset_vector(c->t_left->t_point->p_targets);
      for (uint32_t i = 0; i < vec_size(v); i++) ow_argCallWalk(c, node->t_right, ((PointNode *)vec_elementAt(v, i))->p_sym);
      vec_destroy(v);
    }
  } else if (node->t_op == O_STORECALL && node->t_right != nullptr && node->t_right->t_op == O_CALL &&
             node->t_left != nullptr) {
    // The destination of a stored call result is treated like an argument: calls within it are
    // paired with the function that gives the result.
    Symbol *g = callTargetSymbol(node->t_right);
    if (g != nullptr) treeWalk(140, g, node->t_left, visit_argCall, 0, 0, 1);
  }
  return node;
}

// Visits each statement for calls; the arcs themselves go into the call graph and its pair table,
// so the trees serve only as input.
void func_addArgArcs(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth) {
  (void)depthLess1, (void)rec, (void)depth;
  FuncRec *f = sym->s_func;
  if (f == nullptr) return;
  for (uint32_t i = 0; i < vec_size(f->f_trees); i++) {
    Node *t = (Node *)vec_elementAt(f->f_trees, i);
    Node *w = treeWalk(WALK_POST, sym, t, visit_callArgs, 0, 0, 0);
    if (w != t) vec_setAt(f->f_trees, w, i);
  }
}

/* ---- Nested calls in argument lists ---- */

struct OwCallSearch {
  // Filled in by the searching code, while found is set by ow_isReachedCall when it accepts a
  // call.
  Symbol *f;
  Symbol *found;
};

// Test for treeFind that accepts a direct call whose target reaches f or is reached by it. The
// pair is noted with the inner function as caller, the opposite way round from ow_argCallTo.
static int ow_isReachedCall(Node *n, void *arg) {
  OwCallSearch *cs = (OwCallSearch *)arg;
  if (n->t_op != O_CALL || n->t_left == nullptr || n->t_left->t_op != O_ID || n->t_left->t_sym == nullptr) return 0;
  Symbol *g = n->t_left->t_sym;
  if (!ow_reaches(cs->f, g)) return 0;
  gOptimWp.reachedCaller = g;
  gOptimWp.reachedCallee = cs->f;
  cs->found = g;
  return 1;
}

static Symbol *ow_reachedTemp(Symbol *fn, Symbol *g, Symbol *f, uint32_t index, Node *value) {
  if (gOptimWp.reachedTemps == nullptr) gOptimWp.reachedTemps = matrix_new(4);
  // The index is the number of assignments already moved out, so two nested calls to the same
  // function get temporaries of their own, while an identical key gets the earlier one back.
  uint64_t key[4] = {(uint64_t)(uintptr_t)fn, (uint64_t)(uintptr_t)g, (uint64_t)(uintptr_t)f, index};
  Symbol *t = (Symbol *)(uintptr_t)matrix_get(gOptimWp.reachedTemps, 4, key);
  if (t == nullptr) {
    t = symNewAnon(fn, value, 1);
    matrix_set(gOptimWp.reachedTemps, (uint64_t)(uintptr_t)t, 4, key);
  }
  if (fn->s_autolist == nullptr) fn->s_autolist = vec_new();
  if (fn->s_templist == nullptr) fn->s_templist = vec_new();
  // A temporary found in the table may be in these lists already, hence the check for presence.
  vec_addNotPresent(fn->s_autolist, t);
  vec_addNotPresent(fn->s_templist, t);
  return t;
}

// Moves values containing calls that reach f out of f's argument list. If g calls f, "f(1, g(2))"
// with its first parameter in memory becomes "t = g(2)" in s_nodes and "f(1, t)"; otherwise the
// inner call to f could overwrite the parameter already stored.
static void ow_directCallTo(Symbol *fn, Symbol *f, Node *args, const char *text) {
  if (f == nullptr || args == nullptr) return;
  for (uint32_t i = 0; i < vec_size(args->t_seq); i++) {
    Node *a = (Node *)vec_elementAt(args->t_seq, i);
    if (a->t_op != O_ASSIGN || a->t_left == nullptr || a->t_left->t_op == O_REG) continue;
    // The search begins at the argument itself, so the lone value in "f(g(2))" is moved as well.
    // Each pass moves at most one value; a moved one is now a plain temporary and is not found
    // again by the next pass.
    for (uint32_t k = i; k < vec_size(args->t_seq); k++) {
      Node *s = (Node *)vec_elementAt(args->t_seq, k);
      OwCallSearch cs = {f, nullptr};
      if (s->t_op != O_ASSIGN || s->t_right == nullptr || treeFind(s->t_right, &cs, ow_isReachedCall) == nullptr) continue;
      if (fn->s_nodes == nullptr) fn->s_nodes = vec_new();
      Node *value = s->t_right;
      Symbol *t = ow_reachedTemp(fn, cs.found, f, vec_size(fn->s_nodes), value);
      const char *file = value->t_file;
      uint32_t line = value->t_line;
      Node *assign = buildtree(O_ASSIGN, idNode(t), value);
      assign->t_file = file;
      assign->t_line = line;
      assign->t_text = text;
      vec_add(fn->s_nodes, assign);
      s->t_right = idNode(t);
      break;
    }
  }
}

// Here ctx is the function containing the call, which will own the temporaries.
Node *visit_directCall(void *ctx, Node *node, int cond, int generated, int valueUsed) {
  (void)cond, (void)generated, (void)valueUsed;
  if (node->t_op != O_CALL || node->t_right == nullptr || node->t_right->t_op != O_CALLARGS || node->t_left == nullptr)
    return node;
  Symbol *fn = (Symbol *)ctx;
  Node *c = node->t_left;
  if (c->t_op == O_ID) {
    ow_directCallTo(fn, c->t_sym, node->t_right, node->t_text);
  } else if (c->t_op == O_STAR && c->t_left != nullptr && c->t_left->t_point != nullptr) {
    Vector *v = ptrset_vector(c->t_left->t_point->p_targets);
    // The targets share one argument list, so a value moved for one target is already a temporary
    // when the next is examined.
    for (uint32_t i = 0; i < vec_size(v); i++)
      ow_directCallTo(fn, ((PointNode *)vec_elementAt(v, i))->p_sym, node->t_right, node->t_text);
    vec_destroy(v);
  }
  return node;
}

/* ---- Re-lowering and return values ---- */

void func_relowerTrees(FuncRec *fp) {
  Symbol *fn = fp->f_funcsym;
  Vector *locals[2] = {fn->s_paramlist, fn->s_autolist};
  for (Vector *v : locals)
    for (uint32_t i = 0; i < vec_size(v); i++) ((Symbol *)vec_elementAt(v, i))->s_track &= ~(uint64_t)0x6;
  // Register bookkeeping left from another function would influence the lowering, so it starts
  // afresh here.
  bitset_empty(&gFrame.regsHeld);
  if (regsAll != nullptr) bitset_copy(&gFrame.regsFree, regsAll);
  Vector *out = vec_new();
  int said = 0;
  /* The register visitor's temporaries belong to the function whose trees
  ** are lowered, which the reader's current function no longer names. */
  Symbol *reading = gLex.curFunc;
  gLex.curFunc = fn;
  for (uint32_t i = 0; i < vec_size(fp->f_trees); i++) {
    Node *t = (Node *)vec_elementAt(fp->f_trees, i);
    // Tells the two messages apart: 759 when the dropped statement added nothing to out, 760 when
    // part of it remained.
    uint32_t before = vec_size(out);
    Node *r = lowerAndRewrite(treeOptimize(t));
    int dropped = r != nullptr ? lowerStmtKeepText(r, out) : 0;
    if (dropped && !said && !(fn->s_flags & SF_RUNTIME)) {
      alert_msgOnce(vec_size(out) == before ? 759 : 760);
      said = 1;
    }
  }
  gLex.curFunc = reading;
  // The old vector is gone after this, so a pointer to f_trees taken before the call must not be
  // used.
  vec_destroy(fp->f_trees);
  fp->f_trees = out;
}

static Type *ow_returnType(Symbol *fn) {
  Type *t = typeUnqual(fn->s_type);
  if (t != nullptr && t->t_item == T_QUAL) t = t->t_base;
  return t != nullptr && t->t_item == T_FTN ? t->t_base : nullptr;
}

// Treats each O_FORCE in one of three ways: an unused value is reduced to its operand's
// statements, a value returned through the parameter block becomes an assignment, and the others
// stay as they are.
void func_lowerReturns(FuncRec *fp, int force) {
  Symbol *fn = fp->f_funcsym;
  Type *rt = ow_returnType(fn);
  if (rt == nullptr || (typeArith(rt) == 0 && typeSize(rt) == 0)) return;
  if ((typeQuals(fn->s_type) & Q_MINKVG) || (gCg.minkvg & 2)) force = 1;
  CallRec *rec = (CallRec *)fn->s_calls;
  for (uint32_t i = 0; i < vec_size(fp->f_trees); i++) {
    Node *t = (Node *)vec_elementAt(fp->f_trees, i);
    if (t->t_op != O_FORCE) continue;
    // Assembler code may use the result of a global function without CR_VALUEUSED being set, so
    // its name is looked up separately.
    int asmCalled = fn->s_storage == GLOBVAR && gCg.asmCalled != nullptr && hash_haskey(gCg.asmCalled, fn->s_basename);
    if (!force && (rec == nullptr || !(rec->c_flags & CR_VALUEUSED)) && !asmCalled) {
      const char *text = stringcache_printf("%s;\tReturn value of %s is never used\n", t->t_text ? t->t_text : "",
                                            symName(fn));
      Vector *stmts = vec_new();
      Node *operand = t->t_left;
      // The operand is detached so that it outlives the node and can be lowered as a statement of
      // its own.
      t->t_left = nullptr;
      if (operand != nullptr) lowerStmtKeepText(operand, stmts);
      freeNode(t);
      vec_removeAt(fp->f_trees, i);
      // Inserting at i + k keeps the statements in the order in which they were lowered.
      for (uint32_t k = 0; k < vec_size(stmts); k++) vec_insert(fp->f_trees, vec_elementAt(stmts, k), i + k);
      if (vec_size(stmts) > 0) {
        ((Node *)vec_elementAt(stmts, 0))->t_text = text;
      } else if (i < vec_size(fp->f_trees)) {
        // No statement is left to carry the text, so it is put in front of the following tree's
        // text.
        Node *next = (Node *)vec_elementAt(fp->f_trees, i);
        next->t_text = next->t_text ? stringcache_printf("%s%s", text, next->t_text) : text;
      }
      i += vec_size(stmts);
      vec_destroy(stmts);
      // Makes up for the loop's increment: with i at 4 and two statements inserted, 4 + 2 - 1 + 1
      // gives 6, the first tree not yet examined. With none inserted at index 0, the unsigned
      // value wraps and the increment brings it back to 0.
      i--;
      continue;
    }
    /* A reentrant function's structure of 2 to 4 bytes goes to its
    ** parameter block as a wider one does: no register holds it. */
    int block = typeNeedsMultiReg(rt, fn) ||
                ((fn->s_track & ST_REENTRANT) && typeIs(rt, T_STRUCT) && typeSize(rt) >= 2);
    if (block) {
      Node *operand = t->t_left;
      t->t_left = nullptr;
      const char *text = t->t_text;
      freeNode(t);
      // The assignment takes over the old operand and text and goes into the same slot, so the
      // index needs no correction.
      Node *a = buildtree(O_ASSIGN, idNode(symParamBlock(fn)), operand);
      a->t_flag |= 0x8000;
      a->t_text = text;
      vec_setAt(fp->f_trees, a, i);
    }
  }
}

/* A pointer to a function, below its qualifier wrappers. */
static int ow_isFuncPointer(Type *t) { return typeIs(t, T_PTR) && typeIs(typeSub(t), T_FTN); }

void funcAddrAssigned(Symbol *func, Symbol *pointerVar) {
  DB_ASSERT(func != nullptr);
  DB_ASSERT(func == nullptr || typeIs(func->s_type, T_FTN));
  DB_ASSERT(pointerVar != nullptr);
  DB_ASSERT(pointerVar == nullptr || ow_isFuncPointer(pointerVar->s_type));
  // Repeats the asserted conditions for builds in which DB_ASSERT does not stop the program.
  if (func == nullptr || pointerVar == nullptr) return;
  if (gOptimWp.funcAddrs == nullptr) gOptimWp.funcAddrs = hash_new(13, hash_string, hash_stringCompare);
  // Entries are keyed by s_basename, so functions with equal base names share one vector.
  Vector *v = (Vector *)hash_lookup(gOptimWp.funcAddrs, func->s_basename);
  if (v == nullptr) {
    v = vec_new();
    hash_insert(gOptimWp.funcAddrs, func->s_basename, v);
  }
  // There is no check for duplicates: a variable assigned the same function twice appears twice.
  vec_add(v, pointerVar);
}
