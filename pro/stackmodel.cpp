// Stack models and frames: reentrancy, per-level copies, parameter
// rebuilding, frame placement and the stack totals.
#include "stackmodel.h"

#include <cstdlib>
#include <unordered_map>

#include "alert.h"
#include "callgraph.h"
#include "dag.h"
#include "frame.h"
#include "func.h"
#include "hash.h"
#include "interrupts.h"
#include "main.h"
#include "matrix.h"
#include "optimwp.h"
#include "ptrset.h"
#include "skiplist.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"
#include "wpa.h"
#include "optimfunc.h"
#include "coverage.h"

StackState gStack;

void stackmodel_reset(void) { gStack = StackState{}; }

static CallRec *sm_rec(const Symbol *s) { return s != nullptr ? (CallRec *)s->s_calls : nullptr; }

static int sm_autoReentrancy(void) { return (data_stack_model & (STACK_REENTRANT | STACK_AUTOHYBRID)) != 0; }

static int sm_isFunc(const Symbol *s) { return s != nullptr && typeIs(s->s_type, T_FTN); }

static int sm_asmCalled(const Symbol *s) {
  return gCg.asmCalled != nullptr && s->s_basename != nullptr && hash_haskey(gCg.asmCalled, s->s_basename);
}

/* ---- Reentrancy marks ---- */

/* Frame blocks made before the mark (a call read before the definition)
** were given a place of their own; those of a reentrant function are on
** the stack, as blocks made after the mark are. */
static void sm_stackBlocks(Symbol *sym, uint64_t mark) {
  Symbol *blocks[2] = {sym->s_parblock, sym->s_autoblock};
  for (Symbol *b : blocks)
    if (b != nullptr && gSpace.stack != nullptr) {
      b->s_track |= mark;
      b->s_space = gSpace.stack;
    }
}

static int sm_setMark(Symbol *sym, uint64_t mark) {
  if ((sym->s_track & ST_EXCLUDED) || (sym->s_flags & SF_ABSARRAY)) return 0;
  int changed = (sym->s_track & mark) != mark;
  sym->s_track |= mark;
  if (gSpace.stack != nullptr && sym->s_space == gSpace.data) sym->s_space = gSpace.stack;
  Vector *locals[2] = {sym->s_paramlist, sym->s_autolist};
  for (Vector *v : locals)
    for (uint32_t i = 0; i < vec_size(v); i++) {
      Symbol *l = (Symbol *)vec_elementAt(v, i);
      l->s_track |= mark;
      l->s_space = sym->s_space;
    }
  sm_stackBlocks(sym, mark);
  gStack.anyReentrant = 1;
  return changed;
}

int symSetReentrant(Symbol *sym) { return sm_setMark(sym, ST_REENTRANT); }
int symSetRecursive(Symbol *sym) { return sm_setMark(sym, ST_RECURSIVE | ST_REENTRANT); }

/* t_attr of a type the reentrancy walk has been through. */
enum : uint64_t { TA_REENTWALKED = 0x1 };

static void sm_markType(Symbol *sym, Type *type) {
  while (type != nullptr && !(type->t_attr & TA_REENTWALKED)) {
    type->t_attr |= TA_REENTWALKED;
    Type *t = type->t_item == T_QUAL ? type->t_base : type;
    if (t == nullptr) return;
    if (t->t_item == T_FTN && !(sym->s_track & ST_EXCLUDED)) {
      gStack.anyReentrant = 1;
      sym->s_track |= ST_REENTRANT;
      sym = symPtrTargetSym(sym);
      type = sym->s_type;
    } else if (t->t_item == T_PTR || t->t_item == T_ARRAY) {
      type = t->t_base;
    } else if (t->t_item == T_STRUCT) {
      for (uint32_t i = 0; i < vec_size(t->t_members); i++) {
        Symbol *m = (Symbol *)vec_elementAt(t->t_members, i);
        sm_markType(m, m->s_type);
      }
      return;
    } else {
      return;
    }
  }
}

void symMarkReentrant(Symbol *sym) {
  /* The walk marks types as visited for good, so a type shared by several
  ** declarations is walked for the first only; the function or local
  ** itself is marked in every case (its frame is on the stack). */
  if ((sm_isFunc(sym) || sym->s_storage == PARVAR || sym->s_storage == AUTOVAR) && !(sym->s_track & ST_EXCLUDED)) {
    gStack.anyReentrant = 1;
    sym->s_track |= ST_REENTRANT;
    if (sm_isFunc(sym)) sm_stackBlocks(sym, ST_REENTRANT);
  }
  sm_markType(sym, sym->s_type);
}

/* ---- Stack-model build ---- */

/* A function found unused before that is reached now must be compiled. */
static void sm_noteReached(Symbol *sym, uint32_t, CallRec *, uint32_t) {
  if (!(sym->s_track & 0x20)) return;
  sym->s_track &= ~(uint64_t)0x20;
  wpa_noteChanged(sym);
}

static Symbol *sm_own(Symbol *fn) { return cg_levelCopy(fn, fn->s_levels); }

/* Function targets of a node, in set order. */
static Vector *sm_funcTargets(PointNode *n) {
  Vector *out = vec_new();
  Vector *v = ptrset_vector(n->p_targets);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
    if (sm_isFunc(s)) vec_add(out, s);
  }
  vec_destroy(v);
  return out;
}

/* The functions reached through argument arcs; c_reach is filled for all
** functions at once (cg_fillReach). */
static void sm_fillArgReach(Symbol *fn) {
  CallRec *r = sm_rec(fn);
  ptrset_empty(r->c_argreach);
  for (uint32_t i = 0; i < vec_size(r->c_node->arcs); i++) {
    DagArc *a = (DagArc *)vec_elementAt(r->c_node->arcs, i);
    if (!(a->kind & CG_ARGUMENT)) continue;
    Vector *w = dag_walk(a->target, 1, CG_CALL);
    for (uint32_t k = 0; k < vec_size(w); k++) ptrset_add(r->c_argreach, dag_nodeData((DagNode *)vec_elementAt(w, k)));
    vec_destroy(w);
  }
}

static int sm_recursionAllowed(Symbol *s) { return sm_autoReentrancy() || (typeQuals(s->s_type) & Q_REENTRANT); }

/* Cycles: the search marks the node where a path closes a cycle. */
static int sm_recursion(void) {
  int changed = 0;
  Symbol *mainSym = symFind("_main");
  Vector *levelFuncs = int_getAllLevelFuncs();
  Vector *arcs = vec_new();
  if (mainSym != nullptr && sm_rec(mainSym) != nullptr) dag_findCycle(sm_rec(mainSym)->c_node, CG_CALL, arcs);
  for (uint32_t i = 0; i < vec_size(levelFuncs); i++) {
    Symbol *root = (Symbol *)vec_elementAt(levelFuncs, i);
    if (sm_rec(root) == nullptr) alert_fatal(4);
    dag_findCycle(sm_rec(root)->c_node, CG_CALL, arcs);
  }
  vec_destroy(arcs);
  Ptrset *seen = ptrset_new(nullptr);
  if (mainSym != nullptr && sm_rec(mainSym) != nullptr) {
    Vector *w = dag_walk(sm_rec(mainSym)->c_node, 1, CG_CALL);
    for (uint32_t i = 0; i < vec_size(w); i++) {
      DagNode *n = (DagNode *)vec_elementAt(w, i);
      Symbol *s = (Symbol *)dag_nodeData(n);
      ptrset_add(seen, s);
      if (!(n->cycleMark & DAG_MARK)) continue;
      if (sm_recursionAllowed(s)) changed |= symSetRecursive(s);
      else symMessageOnce(1089, s, symName(s));
    }
    vec_destroy(w);
  }
  if (sm_autoReentrancy()) {
    for (uint32_t i = 0; i < vec_size(levelFuncs); i++) {
      Symbol *root = (Symbol *)vec_elementAt(levelFuncs, i);
      Vector *w = dag_walk(sm_rec(root)->c_node, 1, CG_CALL);
      for (uint32_t k = 0; k < vec_size(w); k++) {
        DagNode *n = (DagNode *)vec_elementAt(w, k);
        Symbol *s = (Symbol *)dag_nodeData(n);
        if (n->cycleMark & DAG_MARK) changed |= symSetRecursive(s);
        else if (ptrset_contains(seen, s)) changed |= symSetReentrant(s);
        ptrset_add(seen, s);
      }
      vec_destroy(w);
    }
  }
  ptrset_destroy(seen);
  vec_destroy(levelFuncs);
  return changed;
}

/* The call-arc visitor, noting on the walked function's record whether
** some call passes arguments or stores its value (a tree's nodes are
** walked with the function as the context). */
static Node *sm_callArcs(void *ctx, Node *node, int cond, int generated, int valueUsed) {
  FuncRec *f = ((Symbol *)ctx)->s_func;
  if (node != nullptr && (node->t_op == O_STORECALL ||
                          (node->t_op == O_CALL && node->t_right != nullptr && vec_size(node->t_right->t_seq) != 0)))
    f->f_argcalls = 1;
  return visit_addCallArcs(ctx, node, cond, generated, valueUsed);
}

/* True when the trees are those the last call-arc walk read and it met no
** call with arguments and no stored call value: the walks that look only
** at the arguments of calls have nothing to do in them. */
static int sm_noArgCalls(const FuncRec *f) { return f->f_callscan == gStack.callScan && !f->f_argcalls; }

static void sm_addArgArcs(Symbol *sym, uint32_t depthLess1, CallRec *rec, uint32_t depth) {
  if (sym->s_func != nullptr && sm_noArgCalls(sym->s_func)) return;
  func_addArgArcs(sym, depthLess1, rec, depth);
}

int allocStackModel(void) {
  int changed = 0;
  Vector *nodes = gSym.pointNodes != nullptr ? ptrset_vector(gSym.pointNodes) : vec_new();
  /* 1. Targets of one pointer agree on reentrancy. */
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    if (n->p_targets == nullptr || ptrset_size(n->p_targets) < 2) continue;
    Vector *v = ptrset_vector(n->p_targets);
    for (uint32_t k = 0; k < vec_size(v); k++) {
      Symbol *s = ((PointNode *)vec_elementAt(v, k))->p_sym;
      if (s != nullptr) s->s_track |= ST_ADDRTAKEN;
    }
    vec_destroy(v);
    Vector *f = sm_funcTargets(n);
    int some = 0, all = 1;
    for (uint32_t k = 0; k < vec_size(f); k++) {
      Symbol *s = (Symbol *)vec_elementAt(f, k);
      if (s->s_flags & SF_FAKE) continue;
      if (s->s_track & ST_REENTRANT) some = 1;
      else all = 0;
    }
    if (some && !all)
      for (uint32_t k = 0; k < vec_size(f); k++) {
        Symbol *s = (Symbol *)vec_elementAt(f, k);
        if (!(s->s_flags & SF_FAKE)) changed |= symSetReentrant(s);
      }
    vec_destroy(f);
  }
  /* 2. The graph is rebuilt from the trees. */
  CallGraph(nullptr);
  dag_removeAllArcs(gCallGraph.graph);
  matrix_clear(gCallGraph.pairs);
  /* The -Q arcs are not in any tree: they come back with the others. */
  wpa_addOptionArcs();
  /* 3. Call arcs of every function. */
  gStack.callScan++;
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *fn = sm_own((Symbol *)vec_elementAt(gWpa.funcList, i));
    CallGraph(fn);
    FuncRec *f = fn->s_func;
    if (f == nullptr) continue;
    f->f_argcalls = 0;
    for (uint32_t k = 0; k < vec_size(f->f_trees); k++) {
      Node *t = (Node *)vec_elementAt(f->f_trees, k);
      Node *w = treeWalk(WALK_POST, fn, t, sm_callArcs, 0, 0, 0);
      if (w != t) vec_setAt(f->f_trees, w, k);
    }
    f->f_callscan = gStack.callScan;
    if (sm_autoReentrancy() && int_isMultiBit(fn->s_levels)) {
      changed |= symSetReentrant(fn);
      Vector *succ = dag_successors(sm_rec(fn)->c_node, CG_CALL);
      for (uint32_t k = 0; k < vec_size(succ); k++) {
        Symbol *t = (Symbol *)dag_nodeData((DagNode *)vec_elementAt(succ, k));
        if (sm_isFunc(t)) changed |= symSetReentrant(t);
      }
      vec_destroy(succ);
    }
  }
  /* 4. Reached functions, then the argument arcs. */
  cg_walkRootsArg(sm_noteReached, 14);
  cg_walkRootsArg(sm_addArgArcs, 14);
  /* 5. Reach sets. */
  Vector *bodies = vec_new();
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *fn = sm_own((Symbol *)vec_elementAt(gWpa.funcList, i));
    if (fn->s_func == nullptr) continue;
    sm_fillArgReach(fn);
    vec_add(bodies, fn);
  }
  cg_fillReach(bodies);
  vec_destroy(bodies);
  /* 6. Recursion. */
  changed |= sm_recursion();
  /* 7. Function pointers and their targets agree. */
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    Symbol *p = n->p_sym;
    if (p == nullptr || !symIsFuncPtr(n) || sm_isFunc(p)) continue;
    Vector *f = sm_funcTargets(n);
    for (uint32_t k = 0; k < vec_size(f); k++) {
      Symbol *t = (Symbol *)vec_elementAt(f, k);
      if ((t->s_track & ST_RECURSIVE) && !(p->s_track & ST_RECURSIVE)) changed |= symSetRecursive(p);
      if ((t->s_track & ST_REENTRANT) && !(p->s_track & ST_REENTRANT)) changed |= symSetReentrant(p);
      if ((p->s_track & ST_RECURSIVE) && !(t->s_track & ST_RECURSIVE)) changed |= symSetRecursive(t);
      if ((p->s_track & ST_REENTRANT) && !(t->s_track & ST_REENTRANT)) changed |= symSetReentrant(t);
      if (p->s_paramlist != nullptr && t->s_paramlist != nullptr && vec_size(p->s_paramlist) == vec_size(t->s_paramlist))
        for (uint32_t m = 0; m < vec_size(p->s_paramlist); m++)
          pointArcDeref(symPointNode((Symbol *)vec_elementAt(p->s_paramlist, m)), 1,
                        symPointNode((Symbol *)vec_elementAt(t->s_paramlist, m)), 1);
    }
    vec_destroy(f);
  }
  vec_destroy(nodes);
  return changed;
}

/* ---- Per-level copies ---- */

static Symbol *sm_copyLocal(Symbol *l, Symbol *copy, const char *suffix, uint16_t bit) {
  Symbol *c = symAlloc();
  c->s_basename = c->s_callname = stringcache_printf("%s%s", suffix, l->s_basename);
  c->s_storage = l->s_storage;
  c->s_class = l->s_class;
  c->s_type = typeCopyChain(l->s_type);
  c->s_flags = l->s_flags & 0x2019b8d98ull;
  c->s_realname = l->s_realname;
  c->s_lexname = l->s_lexname;
  c->s_filename = l->s_filename;
  c->s_line = l->s_line;
  c->s_preg = l->s_preg;
  c->s_savedrefs = l->s_savedrefs;
  c->s_owner = copy;
  c->s_levels = copy->s_levels;
  c->s_space = l->s_space;
  c->s_level = l->s_level;
  c->s_parpos = l->s_parpos;
  if (l->s_storage == AUTOVAR) {
    c->s_track = l->s_track & ~(uint64_t)0x1000003;
    c->s_dumpedlevels = (uint16_t)(c->s_dumpedlevels | bit);
  }
  if (l->s_point != nullptr) {
    PointNode *n = symPointNode(c);
    ptrset_union(n->p_targets, l->s_point->p_targets);
    n->p_maxsize = l->s_point->p_maxsize;
    n->p_hastargets = l->s_point->p_hastargets;
    if (gSym.pointNodes != nullptr) ptrset_add(gSym.pointNodes, n);
  }
  return c;
}

/* The copy's trees: the function's own, with every local and every callee
** replaced by its copy for the level. */
static void sm_remapIds(Node *t, std::unordered_map<Symbol *, Symbol *> &map, uint32_t mask) {
  if (t == nullptr) return;
  if (t->t_sym != nullptr) {
    auto it = map.find(t->t_sym);
    if (it != map.end()) t->t_sym = it->second;
    else if (sm_isFunc(t->t_sym)) t->t_sym = cg_levelCopy(t->t_sym, mask);
  }
  for (uint32_t i = 0; i < vec_size(t->t_seq); i++) sm_remapIds((Node *)vec_elementAt(t->t_seq, i), map, mask);
  uint64_t a = op_arity(t->t_op);
  if (a == BINARY) sm_remapIds(t->t_right, map, mask);
  if (a != NULLARY) sm_remapIds(t->t_left, map, mask);
}

static Symbol *sm_makeCopy(Symbol *fn, uint32_t level) {
  DB_ASSERT(level >= 1 && level <= mach_int_numLevels());
  uint32_t mask = 1u << level;
  const char *suffix = int_maskSuffix(mask);
  Symbol *c = symAlloc();
  c->s_basename = c->s_callname = stringcache_printf("%s%s", suffix, fn->s_basename);
  c->s_levels = (uint16_t)mask;
  c->s_type = typeCopyDeep(fn->s_type);
  c->s_class = fn->s_class;
  c->s_storage = fn->s_storage;
  c->s_filename = fn->s_filename;
  c->s_line = fn->s_line;
  c->s_lexname = fn->s_lexname;
  c->s_realname = fn->s_realname;
  c->s_parsize = fn->s_parsize;
  c->s_callparsize = fn->s_callparsize;
  c->s_bigretsize = fn->s_bigretsize;
  c->s_track = fn->s_track & 0x20100;
  c->s_flags = (fn->s_flags & 0x100) | SF_LEVELCOPY;
  c->s_space = fn->s_space;
  c->s_paramlist = vec_new();
  c->s_autolist = vec_new();
  if (gWpa.funcTracks != nullptr) skiplist_insert(gWpa.funcTracks, c, (void *)(uintptr_t)c->s_track);
  if (fn->s_levelcopies == nullptr) {
    fn->s_levelcopies = vec_new();
    for (uint32_t i = 0; i <= mach_int_numLevels(); i++) vec_add(fn->s_levelcopies, nullptr);
    vec_setAt(fn->s_levelcopies, fn, int_maskToLevel(fn->s_levels));
  }
  vec_setAt(fn->s_levelcopies, c, level);
  c->s_levelcopies = fn->s_levelcopies;
  if (!gCg.summary) symMessageOnce(1510, fn, symName(fn));
  std::unordered_map<Symbol *, Symbol *> map;
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    Symbol *pc = sm_copyLocal(p, c, suffix, (uint16_t)mask);
    vec_add(c->s_paramlist, pc);
    map[p] = pc;
  }
  for (uint32_t i = 0; i < vec_size(fn->s_autolist); i++) {
    Symbol *a = (Symbol *)vec_elementAt(fn->s_autolist, i);
    Symbol *ac = sm_copyLocal(a, c, suffix, (uint16_t)mask);
    vec_add(c->s_autolist, ac);
    map[a] = ac;
  }
  if (fn->s_templist != nullptr) {
    c->s_templist = vec_new();
    for (uint32_t i = 0; i < vec_size(fn->s_templist); i++) {
      auto it = map.find((Symbol *)vec_elementAt(fn->s_templist, i));
      if (it != map.end()) vec_add(c->s_templist, it->second);
    }
  }
  /* A record as new_func makes it; the completed graph's notice is meant
  ** for functions read late, not for the copies made here. */
  int completed = gSym.pointGraphCompleted;
  gSym.pointGraphCompleted = 0;
  uint32_t saved = gInt.intlevel;
  FuncRec *f = new_func(c);
  gInt.intlevel = saved;
  gSym.pointGraphCompleted = completed;
  f->f_levels = (uint16_t)mask;
  vec_addAll(f->f_seqs, fn->s_func->f_seqs);
  /* Its own entry label: each function's trees are freed when they are
  ** made again, so none may be shared. */
  if (fn->s_func->f_entry != nullptr) {
    f->f_entry = treeCopyNode(fn->s_func->f_entry);
    sm_remapIds(f->f_entry, map, mask);
  }
  for (uint32_t i = 0; i < vec_size(fn->s_func->f_trees); i++) {
    Node *t = treeCopyNode((Node *)vec_elementAt(fn->s_func->f_trees, i));
    sm_remapIds(t, map, mask);
    vec_add(f->f_trees, t);
  }
  symEnsureFrameSyms(c);
  if (fn->s_retsym != nullptr && fn->s_retsym->s_point != nullptr) {
    PointNode *n = symPointNode(symPtrTargetSym(c));
    ptrset_union(n->p_targets, fn->s_retsym->s_point->p_targets);
  }
  if (gOptimWp.funcAddrs != nullptr) {
    Vector *ptrs = (Vector *)hash_lookup(gOptimWp.funcAddrs, fn->s_basename);
    for (uint32_t i = 0; i < vec_size(ptrs); i++)
      pointArcNode(symPointNode((Symbol *)vec_elementAt(ptrs, i)), symPointNode(c), 0);
  }
  return c;
}

/* A function without a body (one of an assembly module) cannot be copied
** per level, so when code of two levels calls it, both write the one fixed
** parameter block and an interrupt in mid-call overwrites the arguments
** of the interrupted call.  Whether the routine copes with that only its
** writer knows, so it is a warning, not an error. */
static void sm_warnSharedExternals(void) {
  if (gCg.summary) return;
  for (uint32_t i = 0; i < vec_size(gCallGraph.extFuncs); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gCallGraph.extFuncs, i);
    if (fn->s_func != nullptr || (fn->s_track & ((uint64_t)ST_REENTRANT | ST_EXCLUDED)) || (fn->s_flags & ABSADDR)) continue;
    if (!int_isMultiBit(fn->s_levels) || sm_asmCalled(fn)) continue;
    if (fn->s_parsize <= 0 && vec_size(fn->s_paramlist) == 0) continue;  /* no block to share */
    symMessageOnce(2830, fn, symName(fn));
  }
}

int dupFunctionsForLevels(Vector *list) {
  cg_walkRootsArg(cgv_clearLevels, 14);
  cg_walkRootsArg(cgv_addLevel, 14);
  sm_warnSharedExternals();
  int made = 0;
  uint32_t n = vec_size(list);
  for (uint32_t i = 0; i < n; i++) {
    Symbol *fn = (Symbol *)vec_elementAt(list, i);
    if ((fn->s_track & ((uint64_t)ST_REENTRANT | ST_EXCLUDED)) || (fn->s_flags & ((uint64_t)SF_DECLONLY | SF_LEVELCOPY))) continue;
    if (fn->s_func == nullptr || !int_isMultiBit(fn->s_levels) || sm_asmCalled(fn)) continue;
    gStack.anyDuplicates = 1;
    uint16_t levels = fn->s_levels;
    int own = 1;
    for (uint32_t bit = 0; bit < 16; bit++) {
      if (!(levels & (1u << bit))) continue;
      if (own) {
        fn->s_ointlevel = levels;
        fn->s_levels = fn->s_func->f_levels = (uint16_t)(1u << bit);
        fn->s_createlevel = (uint16_t)gInt.intlevel;
        own = 0;
        continue;
      }
      uint16_t decl = fn->s_func->f_decllevels;
      if (decl >= 2 && (decl & (1u << bit))) continue;
      if (fn->s_levelcopies != nullptr && vec_elementAt(fn->s_levelcopies, bit) != nullptr) continue;
      Symbol *c = sm_makeCopy(fn, bit);
      vec_add(list, c);
      if (list != gWpa.funcList) vec_add(gWpa.funcList, c);
      made = 1;
    }
  }
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(list, i);
    if (fn->s_levelcopies == nullptr) continue;
    uint32_t count = 0;
    for (uint32_t k = 0; k < vec_size(fn->s_levelcopies); k++) count += vec_elementAt(fn->s_levelcopies, k) != nullptr;
    if (count <= 1) {
      vec_destroy(fn->s_levelcopies);
      fn->s_levelcopies = nullptr;
    }
  }
  return made;
}

/* ---- Parameter rebuilding ---- */

static Type *sm_returnType(Symbol *fn) {
  Type *t = typeUnqual(fn->s_type);
  if (t != nullptr && t->t_item == T_QUAL) t = t->t_base;
  return t != nullptr && t->t_item == T_FTN ? t->t_base : nullptr;
}

static void sm_layout(Symbol *fn) {
  /* A compiled variadic function's block must hold the arguments of its
  ** largest call, which only the lowering of that call raises it to; a
  ** re-lowered call is lowered already and raises nothing, and a caller
  ** left out of the rebuild list is not lowered again at all.  So the
  ** size the calls required is kept: it only grows, and a block of fixed
  ** size keeps the allocation rounds from moving the locals to and fro.
  ** Only the calls' size is kept: a size floor given for the function
  ** (raised into s_parsize before the first layout) yields to the layout
  ** here as it does for any other function with a body. */
  int32_t called = typeIsVarargFunction(fn->s_type) && !(fn->s_track & ST_REENTRANT) ? fn->s_callparsize : 0;
  fn->s_retext = 0;
  uint32_t base = symLayoutParams(fn);
  fn->s_parbase = base;
  fn->s_parsize = (int32_t)base > called ? (int32_t)base : called;
  CallRec *r = sm_rec(fn);
  Type *rt = sm_returnType(fn);
  if (r != nullptr && (r->c_flags & CR_VALUEUSED) && rt != nullptr && typeSize(rt) != 0 && typeNeedsMultiReg(rt, fn)) {
    uint32_t rsize = typeSize(rt);
    if (fn->s_track & ST_REENTRANT) {
      if (fn->s_parmin < 0) fn->s_parmin = (int32_t)fn->s_parbase;
      if ((int32_t)rsize > fn->s_parmin) {
        fn->s_retext = rsize - (uint32_t)fn->s_parmin;
        fn->s_parbase = rsize;
        symLayoutParams(fn);
      }
    }
    if ((int32_t)rsize > fn->s_parsize) fn->s_parsize = (int32_t)rsize;
    Symbol *pb = fn->s_parblock;
    if (pb != nullptr && typeIs(pb->s_type, T_PTR) && pb->s_point != nullptr &&
        (int32_t)pointSize(pb->s_point) > fn->s_parsize)
      fn->s_parsize = (int32_t)pointSize(pb->s_point);
    fn->s_argsize = (uint32_t)fn->s_parsize - fn->s_parbase;
  } else {
    fn->s_argsize = 0;
  }
}

/* Assignment chains longer than 5 in the leading run of assignments are
** cut: the innermost assignment becomes a statement of its own. */
static void sm_splitChains(FuncRec *f) {
  for (uint32_t i = 0; i < vec_size(f->f_trees); i++) {
    Node *t = (Node *)vec_elementAt(f->f_trees, i);
    if (t->t_op != O_ASSIGN) break;
    for (;;) {
      uint32_t depth = 0;
      Node *parent = t, *inner = nullptr;
      for (Node *r = t->t_right; r != nullptr && r->t_op == O_ASSIGN; r = r->t_right) {
        depth++;
        if (r->t_right == nullptr || r->t_right->t_op != O_ASSIGN) inner = r;
        else parent = r;
      }
      if (depth <= 5 || inner == nullptr) break;
      while (parent->t_right != inner) parent = parent->t_right;
      Node *v = inner->t_right, *l = inner->t_left;
      Node *stand = nullptr;
      if (v != nullptr && (v->t_op == O_CONST || (v->t_op == O_ID && !symIsVolatile(v->t_sym)))) stand = treeCopyNode(v);
      else if (l != nullptr && l->t_op == O_ID && !symIsVolatile(l->t_sym)) stand = treeCopyNode(l);
      if (stand == nullptr) break;
      parent->t_right = stand;
      vec_insert(f->f_trees, inner, i);
      i++;
    }
  }
}

void stack_noteParminChange(Symbol *fn) {
  if (gWpa.allocRound == 0 || gWpa.parsizeChanged == nullptr) return;
  if (fn->s_flags & SF_FAKE) return;
  if ((fn->s_flags & SF_DECLONLY) &&
      ((fn->s_type != nullptr && (typeUnqual(fn->s_type)->t_attr & 0x1)) || vec_size(fn->s_paramlist) == 0))
    return;
  ptrset_add(gWpa.parsizeChanged, fn);
}

void stack_setParsize(Symbol *fn, uint32_t size, int doubled) {
  if (doubled) {
    size *= 2;
    if (size == 0) return;
  }
  if (typeIsVarargFunction(fn->s_type) && (int32_t)size > fn->s_callparsize) fn->s_callparsize = (int32_t)size;
  if (typeIsVarargFunction(fn->s_type) && fn->s_parmin <= (int32_t)size) {
    if ((int32_t)size > fn->s_parsize) fn->s_parsize = (int32_t)size;
    return;
  }
  if (fn->s_parmin != (int32_t)size) stack_noteParminChange(fn);
  fn->s_parmin = (int32_t)size;
  if ((int32_t)size > fn->s_parsize) fn->s_parsize = (int32_t)size;
}

void stack_callPtrSetParsize(Node *call, uint32_t size) {
  if (!gSym.pointGraphCompleted || call->t_left == nullptr || call->t_left->t_op != O_STAR ||
      call->t_left->t_left == nullptr || call->t_left->t_left->t_point == nullptr)
    return;
  uint32_t args = call->t_right != nullptr ? vec_size(call->t_right->t_seq) : 0;
  Vector *v = ptrset_vector(call->t_left->t_left->t_point->p_targets);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    Symbol *f = ((PointNode *)vec_elementAt(v, i))->p_sym;
    if (f == nullptr || !sm_isFunc(f)) continue;
    uint32_t params = vec_size(f->s_paramlist);
    if (typeIsVarargFunction(f->s_type) ? params > args : params != args) continue;
    stack_setParsize(f, size, (call->t_flag & 0x2000000) != 0);
  }
  vec_destroy(v);
}

/* The warnings and errors, switched off together while parameters are
** rebuilt outside the rounds: repeated tree processing reports nothing
** twice.  The message states are pushed and popped around it. */
static void sm_quiet(int on) {
  static Vector *numbers;
  if (!on) {
    alert_setState(0, 6);
    return;
  }
  if (numbers == nullptr) {
    numbers = vec_new();
    for (uint32_t n = 1; alert_isValidMsgNum(n); n++) {
      MessageRecord *r = alert_lookup(n);
      if (r->type == ALERT_WARNING || r->type == ALERT_ERROR) vec_add(numbers, (void *)(uintptr_t)n);
      free(r);
    }
  }
  /* In one step: this runs for every function in every round. */
  alert_pushStates(numbers, 4);
}

/* The trees made again from the node lists.  They are the reader's
** statements once more: what their building says was said when they were
** first made (so it is said with messages off, in the rounds too), and what
** their assignments add to the points-to graph is in it already. */
static void sm_remakeTrees(FuncRec *f, int mute) {
  if (vec_size(f->f_seqs) == 0) return;
  if (f->f_entry != nullptr) freeTree(f->f_entry);
  f->f_entry = nullptr;
  for (uint32_t i = 0; i < vec_size(f->f_trees); i++) freeTree((Node *)vec_elementAt(f->f_trees, i));
  vec_removeAll(f->f_trees);
  int kept = gSym.arcsKept;
  uint32_t level = gTrees.curLevel;
  gSym.arcsKept = gSym.pointGraphCompleted;
  /* A per-level copy shares the node lists: its identifiers and calls
  ** become its own through the level the trees are built at. */
  gTrees.curLevel = gInt.intlevel;
  if (mute) sm_quiet(1);
  func_rebuildTrees(f);
  if (mute) sm_quiet(0);
  gTrees.curLevel = level;
  gSym.arcsKept = kept;
}

/* The rebuild; plain is the form without options (unused return values
** are then always kept as assignments). */
static void sm_rebuild(Vector *list, int keepTrees, int inRound, int plain) {
  if (gSym.pointGraphCompleted) dupFunctionsForLevels(list);
  int wasQuiet = gStack.quiet;
  if (!inRound && !wasQuiet) {
    gStack.quiet = 1;
    sm_quiet(1);
  }
  for (uint32_t i = 0; i < vec_size(list); i++) sm_layout(sm_own((Symbol *)vec_elementAt(list, i)));
  allocStackModel();
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *fn = sm_own((Symbol *)vec_elementAt(list, i));
    FuncRec *f = fn->s_func;
    if (f == nullptr) continue;
    uint32_t saved = gInt.intlevel;
    gInt.intlevel = fn->s_levels != 0 ? fn->s_levels : 1;
    /* The temporaries kept for the whole function go with the trees they
    ** served; the direct-call visitor below takes them again.  Those the
    ** statements were read with stay theirs. */
    for (uint32_t k = 0; k < vec_size(fn->s_templist); k++) vec_remove(fn->s_autolist, vec_elementAt(fn->s_templist, k));
    if (fn->s_templist != nullptr) vec_removeAll(fn->s_templist);
    fn->s_tempcount = f->f_readtemps;
    func_relowerVariadic(f);
    sm_remakeTrees(f, inRound && !gStack.quiet);
    func_lowerReturns(f, plain ? 1 : keepTrees);
    func_relowerTrees(f);
    if (inRound) sm_splitChains(f);
    gInt.intlevel = saved;
  }
  allocStackModel();
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *fn = sm_own((Symbol *)vec_elementAt(list, i));
    FuncRec *f = fn->s_func;
    if (f == nullptr) continue;
    uint32_t saved = gInt.intlevel;
    gInt.intlevel = fn->s_levels != 0 ? fn->s_levels : 1;
    Vector *out = vec_new();
    int direct = !sm_noArgCalls(f);
    for (uint32_t k = 0; k < vec_size(f->f_trees); k++) {
      Node *t = (Node *)vec_elementAt(f->f_trees, k);
      if (direct) t = treeWalk(WALK_POST, fn, t, visit_directCall, 0, 0, 0);
      if (fn->s_nodes != nullptr) vec_addAll(out, fn->s_nodes);
      if (fn->s_nodes != nullptr) vec_removeAll(fn->s_nodes);
      vec_add(out, t);
    }
    vec_destroy(f->f_trees);
    f->f_trees = out;
    if (!keepTrees)
      for (uint32_t k = 0; k < vec_size(f->f_trees); k++) {
        Node *t = (Node *)vec_elementAt(f->f_trees, k);
        Node *w = treeWalk(WALK_PRE, fn, t, visit_countRefs, 0, 0, 0);
        if (w != t) vec_setAt(f->f_trees, w, k);
      }
    gInt.intlevel = saved;
  }
  func_snapshotRefs(list);
  if (gCg.asmCalled != nullptr)
    for (uint32_t i = 0; i < vec_size(list); i++) {
      Symbol *fn = (Symbol *)vec_elementAt(list, i);
      AsmCallRec *r = (AsmCallRec *)hash_lookup(gCg.asmCalled, fn->s_basename);
      if (r != nullptr) fn->s_refcount += r->a;
    }
  if (!inRound && !wasQuiet) {
    sm_quiet(0);
    gStack.quiet = 0;
  }
}

void reBuildParamsEx(Vector *list, int keepTrees, int inRound) { sm_rebuild(list, keepTrees, inRound, 0); }
void reBuildParams(Vector *list) { sm_rebuild(list, 0, 0, 1); }

/* ---- Frames ---- */

uint32_t usage_end(const CallUsage *u) { return u->u_base + u->u_params + u->u_temps + u->u_vars; }

CallUsage *call_usageFor(Symbol *fn, VarSpace *space) {
  if (fn->s_flags & (SF_DECLONLY | SF_FAKE)) return nullptr;
  CallRec *r = sm_rec(fn);
  for (uint32_t i = 0; r != nullptr && i < vec_size(r->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(r->c_usage, i);
    if (u->u_space == space) return u;
  }
  return nullptr;
}

int space_hasRoom(VarSpace *space, uint32_t bytes) {
  for (VarSpace *s = space; s != nullptr; s = s->v_parent)
    if (s->v_size != 0 && varspaceUsed(s) + bytes > s->v_size) return 0;
  return 1;
}

/* fn's own record for the space (call_usageFor answers for callees). */
static CallUsage *sm_usage(Symbol *fn, VarSpace *space) {
  CallRec *r = sm_rec(fn);
  for (uint32_t i = 0; r != nullptr && i < vec_size(r->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(r->c_usage, i);
    if (u->u_space == space) return u;
  }
  return nullptr;
}

static int sm_isAutoSpace(VarSpace *s) { return vec_indexOf(gSpace.autos, s) != VEC_NOT_FOUND; }

/* The byte space of the common bank (bank -1) the function may place its
** frame in, or null. */
static VarSpace *sm_commonAutoSpace(Symbol *fn) {
  CallRec *r = sm_rec(fn);
  for (uint32_t i = 0; r != nullptr && i < vec_size(r->c_usage); i++) {
    VarSpace *s = ((CallUsage *)vec_elementAt(r->c_usage, i))->u_space;
    if (s->v_bank == -1 && !(s->v_flags & VS_BIT) && (s->v_flags & VS_AUTOS) && sym_spaceAllowed(s, fn)) return s;
  }
  return nullptr;
}

/* The bytes of the common bank that temporaries still need above what
** is placed now: those of the callers, and unless the temporaries
** themselves are placed (forTemps), the function's own. */
static uint32_t sm_commonReserve(Symbol *fn, CallRec *r, VarSpace *s, int forTemps) {
  if (s->v_bank != -1 || (s->v_flags & VS_BIT)) return 0;
  uint32_t own = (fn->s_track & ST_REENTRANT) || forTemps ? 0 : fn->s_savesize + fn->s_tempsize;
  return r->c_tempsAbove + own;
}

VarSpace *frame_chooseSpace(Symbol *fn, uint32_t size, Type *type, uint32_t flagMask, VarSpace *preferred) {
  int bit = type != nullptr && typeIsBit(type);
  if (type != nullptr) size = bit ? 1 : typeSize(type);
  CallRec *r = sm_rec(fn);
  if (r == nullptr || vec_size(r->c_usage) == 0) alert_fatal(4);
  int prefer = preferred != nullptr && sym_spaceAllowed(preferred, fn) && sm_isAutoSpace(preferred);
  for (uint32_t i = 0; i < vec_size(r->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(r->c_usage, i);
    VarSpace *s = u->u_space;
    if (!sym_spaceAllowed(s, fn)) continue;
    if (prefer && s != preferred) continue;
    int ok = (bit ? (s->v_flags & VS_BIT) != 0 : (s->v_flags & VS_BIT) == 0) && (s->v_flags & flagMask) == flagMask;
    /* Only the temporaries' request asks for VS_AUTOS. */
    uint32_t reserve = sm_commonReserve(fn, r, s, (flagMask & VS_AUTOS) != 0);
    /* The frames of the call graphs placed before this one (those of the
    ** other interrupt levels) are the space's autos, and this frame's base
    ** already lies above them: they count once, or the common bank ran
    ** out for the temporaries of the second level with room to spare. */
    uint32_t end = u->u_base + u->u_params + u->u_temps + u->u_vars + size;
    if (end < s->v_autos) end = s->v_autos;
    ok = ok && varspaceUsed(s) - s->v_autos + end + reserve <= s->v_size;
    for (VarSpace *p = s->v_parent; ok && p != nullptr; p = p->v_parent)
      if (p->v_size != 0 && varspaceUsed(p) + size > p->v_size) ok = 0;
    if (ok) return s;
    prefer = 0;
  }
  return nullptr;
}

void syms_refreshUseMarks(Symbol *fn) {
  FuncRec *f = fn->s_func;
  if (f == nullptr) return;
  for (uint32_t i = 0; i < vec_size(f->f_locals); i++) {
    Symbol *s = (Symbol *)vec_elementAt(f->f_locals, i);
    if (s->s_storage == AUTOVAR) s->s_flags &= ~(uint64_t)SF_USED;
  }
  /* Each block marks referenced the variable of its first record that is
  ** accessed and kept in memory there; the later records of the block are
  ** not looked at. */
  for (uint32_t i = 0; i < vec_size(f->f_blocks); i++) {
    Block *b = (Block *)vec_elementAt(f->f_blocks, i);
    for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
      BlockVar *v = (BlockVar *)vec_elementAt(b->b_vars, k);
      if (v->v_count == 0 || v->v_reg != 0) continue;
      v->v_sym->s_track |= ST_INMEM;
      break;
    }
  }
}

static void sm_resetFrame(Symbol *fn) {
  CallRec *r = sm_rec(fn);
  if (vec_size(r->c_usage) == 0)
    for (uint32_t i = 0; i < vec_size(gSpace.autos); i++) {
      CallUsage *u = (CallUsage *)calloc(1, sizeof *u);
      if (u == nullptr) alert_fatal(296);
      u->u_space = (VarSpace *)vec_elementAt(gSpace.autos, i);
      vec_add(r->c_usage, u);
    }
  for (uint32_t i = 0; i < vec_size(r->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(r->c_usage, i);
    u->u_base = u->u_temps = u->u_params = u->u_vars = 0;
  }
  r->c_tempsAbove = 0;
  r->c_refs = fn->s_localrefs;
  fn->s_track &= ~(ST_PLACED | ST_FRAMERESET);
  fn->s_stackcallee = gStack.stackBase;
  fn->s_hwbase = gStack.runBase;
}

static int sm_excludedCallee(const Symbol *t) {
  return t == nullptr || (t->s_flags & SF_DECLONLY) || (t->s_track & ST_EXCLUDED) || sm_rec(t) == nullptr ||
         !(sm_rec(t)->c_flags & CR_FUNCTION);
}

static Vector *sm_callees(Symbol *fn, uint32_t mask) {
  Vector *out = vec_new();
  Vector *succ = dag_successors(sm_rec(fn)->c_node, mask);
  for (uint32_t i = 0; i < vec_size(succ); i++)
    vec_addNotPresent(out, cg_levelCopy((Symbol *)dag_nodeData((DagNode *)vec_elementAt(succ, i)), fn->s_levels));
  vec_destroy(succ);
  return out;
}

static DagNode *sm_node(Symbol *s) { return sm_rec(s)->c_node; }

/* Step 3 of a frame: in each auto space the frame starts above the root
** placed before, above every function fn calls and, for a compiled frame,
** above the functions reached from its argument arcs at its depth or
** deeper (each must have been placed). */
static void sm_bases(Symbol *fn, int reentrant) {
  CallRec *r = sm_rec(fn);
  Vector *callees = sm_callees(fn, CG_CALL);
  Vector *argReach = ptrset_vector(r->c_argreach);
  for (uint32_t i = 0; i < vec_size(r->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(r->c_usage, i);
    uint32_t base = 0;
    if (gStack.baseUsage != nullptr && i < vec_size(gStack.baseUsage))
      base = usage_end((CallUsage *)vec_elementAt(gStack.baseUsage, i));
    for (uint32_t k = 0; k < vec_size(callees); k++) {
      Symbol *t = (Symbol *)vec_elementAt(callees, k);
      if (t == fn || sm_rec(t) == nullptr || !(sm_rec(t)->c_flags & CR_FUNCTION)) continue;
      CallUsage *tu = call_usageFor(t, u->u_space);
      if (tu != nullptr && usage_end(tu) > base) base = usage_end(tu);
    }
    if (!reentrant)
      for (uint32_t k = 0; k < vec_size(argReach); k++) {
        Symbol *a = (Symbol *)vec_elementAt(argReach, k);
        if (sm_rec(a) == nullptr || sm_node(a)->depth < sm_node(fn)->depth) continue;
        if (!(a->s_track & ST_PLACED)) {
          alert_printf("Internal error - no stack allocated to function");
          cleanExit(1);
          exit(1);
        }
        CallUsage *au = call_usageFor(a, u->u_space);
        if (au != nullptr && usage_end(au) > base) base = usage_end(au);
      }
    u->u_base = base;
  }
  vec_destroy(callees);
  vec_destroy(argReach);
}

/* A frame starts at or above the end of every placed callee's frame. */
static void sm_checkBases(Symbol *fn) {
  if (zeldebug_assertMode == ZDB_ASSERT_IGNORE) return;
  Vector *callees = sm_callees(fn, CG_CALL);
  for (uint32_t k = 0; k < vec_size(callees); k++) {
    Symbol *t = (Symbol *)vec_elementAt(callees, k);
    if (t == fn || sm_rec(t) == nullptr || !(sm_rec(t)->c_flags & CR_FUNCTION) || !(t->s_track & ST_PLACED)) continue;
    for (uint32_t i = 0; i < vec_size(sm_rec(fn)->c_usage); i++) {
      CallUsage *u = (CallUsage *)vec_elementAt(sm_rec(fn)->c_usage, i), *tu = call_usageFor(t, u->u_space);
      DB_ASSERT(tu == nullptr || usage_end(tu) <= u->u_base);
    }
  }
  vec_destroy(callees);
}

/* The frame order of autos: by weighted use per byte. */
static int sm_varOrder(const void *a, const void *b) {
  return varOrder(*(Symbol *const *)a, *(Symbol *const *)b);
}

void checkStackFrames(Symbol *fn, uint32_t depth) {
  CallRec *r = sm_rec(fn);
  Vector *argReach = ptrset_vector(r->c_argreach);
  for (uint32_t i = 0; i < vec_size(argReach); i++) {
    Symbol *a = (Symbol *)vec_elementAt(argReach, i);
    if (sm_rec(a) != nullptr && !(a->s_track & ST_PLACED) && sm_node(a)->depth == depth) checkStackFrames(a, depth);
  }
  if (fn->s_func != nullptr) {
    uint32_t lv = (fn->s_func->f_decllevels | fn->s_createlevel) & ~1u;
    if (lv >= 2) {
      uint32_t top = 1u << (31 - __builtin_clz(lv));
      if (!(top & gInt.intlevel)) {
        vec_destroy(argReach);
        return;
      }
    }
  }
  fn->s_track |= ST_PLACED;
  fn->s_levels = (uint16_t)(fn->s_levels | gInt.intlevel);
  syms_refreshUseMarks(fn);
  if ((fn->s_track & ST_EXCLUDED) || ((fn->s_flags & ABSADDR) && (fn->s_flags & SF_DECLONLY)) ||
      (data_stack_model == STACK_REENTRANT && !gWpa.anyCompiled)) {
    vec_destroy(argReach);
    return;
  }
  int reentrant = (fn->s_track & ST_REENTRANT) != 0;
  sm_bases(fn, reentrant);
  vec_destroy(argReach);
  sm_checkBases(fn);
  int shares = fn->s_aliases != nullptr && !ptrset_isEmpty(fn->s_aliases);
  if (reentrant && !shares) return;
  /* Functions called through the same pointers share one parameter block:
  ** a placed partner lends its space and its large-return bytes, an
  ** unplaced one has its bases worked out, and every partner's bases are
  ** raised into this function's records. */
  Vector *partners = shares ? ptrset_vector(fn->s_aliases) : vec_new();
  VarSpace *lent = nullptr;
  for (uint32_t i = 0; i < vec_size(partners); i++) {
    Symbol *p = (Symbol *)vec_elementAt(partners, i);
    if (p == fn || sm_rec(p) == nullptr) continue;
    if (p->s_track & ST_PLACED) {
      if (p->s_parblock != nullptr && p->s_parblock->s_space != nullptr) lent = p->s_parblock->s_space;
      if (p->s_bigretsize > fn->s_bigretsize) fn->s_bigretsize = p->s_bigretsize;
    } else if (vec_size(sm_rec(p)->c_usage) == vec_size(r->c_usage)) {
      sm_bases(p, (p->s_track & ST_REENTRANT) != 0);
    }
    Vector *pu = sm_rec(p)->c_usage;
    for (uint32_t k = 0; k < vec_size(r->c_usage) && k < vec_size(pu); k++) {
      CallUsage *u = (CallUsage *)vec_elementAt(r->c_usage, k), *q = (CallUsage *)vec_elementAt(pu, k);
      if (q->u_base > u->u_base) u->u_base = q->u_base;
    }
  }
  uint32_t parBytes = fn->s_bigretsize + (uint32_t)(fn->s_parsize > 0 ? fn->s_parsize : 0);
  int placedBlock = !reentrant && !((fn->s_flags & ABSADDR) && (fn->s_flags & SF_DECLONLY)) &&
                    !(fn->s_flags & SF_ABSARRAY) && parBytes != 0;
  if (placedBlock) {
    Symbol *pb = symParamBlock(fn);
    VarSpace *old = pb->s_space;
    VarSpace *s = frame_chooseSpace(fn, parBytes, nullptr, 0, lent != nullptr ? lent : old);
    if (s == nullptr) {
      alert_msgOnceNoLine(1359, symName(fn));
      cleanExit(1);
      exit(1);
    }
    if (s != old) {
      wpa_noteChanged(fn);
      CallUsage *ou = old != nullptr ? sm_usage(fn, old) : nullptr;
      if (ou != nullptr) ou->u_params = 0;
    }
    CallUsage *u = sm_usage(fn, s);
    u->u_params = parBytes;
    fn->s_offset = (int16_t)u->u_base;
    pb->s_space = s;
    pb->s_offset = (int16_t)u->u_base;
    symLayoutParams(fn);
    for (uint32_t i = 0; i < vec_size(partners); i++) {
      Symbol *p = (Symbol *)vec_elementAt(partners, i);
      if (p == fn || !(p->s_track & ST_PLACED) || sm_rec(p) == nullptr) continue;
      CallUsage *q = sm_usage(p, s);
      if (q == nullptr) continue;
      q->u_base = u->u_base;
      q->u_params = parBytes;
      p->s_offset = fn->s_offset;
      Symbol *ppb = symParamBlock(p);
      ppb->s_space = s;
      ppb->s_offset = pb->s_offset;
      symLayoutParams(p);
    }
  }
  /* One block for the whole group: one size, one place. */
  for (uint32_t i = 0; placedBlock && i < vec_size(partners); i++) {
    Symbol *p = (Symbol *)vec_elementAt(partners, i);
    if (p == fn || !(p->s_track & ST_PLACED) || sm_rec(p) == nullptr) continue;
    DB_ASSERT(p->s_parsize == fn->s_parsize);
    DB_ASSERT(p->s_parblock == nullptr || fn->s_parblock == nullptr ||
              (p->s_parblock->s_space == fn->s_parblock->s_space && p->s_parblock->s_offset == fn->s_parblock->s_offset));
  }
  vec_destroy(partners);
  if (reentrant) return;
  if (!((fn->s_flags & ABSADDR) && (fn->s_flags & SF_FAKE))) {
    Symbol *ab = symAutoBlock(fn);
    uint32_t size = fn->s_savesize + fn->s_tempsize;
    /* The code reaches its temporaries through the access bank (the
    ** templates name them with ",c"): where the target has a common bank,
    ** they lie there or nowhere. */
    VarSpace *common = size != 0 ? sm_commonAutoSpace(fn) : nullptr;
    VarSpace *want = common != nullptr ? common : gWpa.allocRound >= 6 ? ab->s_space : nullptr;
    VarSpace *s = frame_chooseSpace(fn, size, nullptr, VS_AUTOS, want);
    if (common != nullptr && s != common) s = nullptr;
    if (s == nullptr) alert_fatal(1358, symName(fn), (unsigned)size);
    CallUsage *u = sm_usage(fn, s);
    u->u_temps = size;
    if (ab->s_space != s) wpa_noteChanged(fn);
    ab->s_space = s;
    ab->s_offset = (int16_t)(u->u_base + u->u_params);
    /* The referenced autos, one space for all when they fit together. */
    Vector *autos = vec_new();
    uint32_t total = 0;
    /* Referenced autos, and parameters passed in a register that are
    ** referenced: those are kept in the frame as autos are. */
    Vector *lists[2] = {fn->s_autolist, fn->s_paramlist};
    for (int l = 0; l < 2; l++)
      for (uint32_t i = 0; i < vec_size(lists[l]); i++) {
        Symbol *a = (Symbol *)vec_elementAt(lists[l], i);
        if (!(a->s_track & ST_INMEM)) continue;
        if (l == 1 && (a->s_savedrefs == 0 || a->s_preg == 0)) continue;
        vec_add(autos, a);
        if (!typeIsBit(a->s_type)) total += typeSize(a->s_type);
      }
    vec_sort(autos, sm_varOrder);
    VarSpace *last = vec_size(autos) > 0 ? ((Symbol *)vec_top(autos))->s_space : nullptr;
    VarSpace *together = frame_chooseSpace(fn, total, nullptr, 0, gWpa.allocRound >= 6 ? last : nullptr);
    for (uint32_t i = 0; i < vec_size(autos); i++) {
      Symbol *a = (Symbol *)vec_elementAt(autos, i);
      VarSpace *pref = together != nullptr && !typeIsBit(a->s_type) ? together : a->s_space;
      VarSpace *as = frame_chooseSpace(fn, 0, a->s_type, 0, pref);
      if (as == nullptr) alert_fatal(1360, symName(a));
      if (as != a->s_space) wpa_noteChanged(a);
      a->s_space = as;
      CallUsage *au = sm_usage(fn, as);
      a->s_offset = (int16_t)(au->u_base + au->u_params + au->u_temps + au->u_vars);
      au->u_vars += typeIsBit(a->s_type) ? 1 : typeSize(a->s_type);
    }
    vec_destroy(autos);
  }
}

void func_placeFrame(Symbol *root) {
  if (root->s_flags & SF_DECLONLY) return;
  CallRec *rr = sm_rec(root);
  if (rr == nullptr) return;
  Vector *order = dag_walk(rr->c_node, -1, CG_CALL);
  vec_sort(order, cg_cmpNodeDepth);
  for (uint32_t i = 0; i < vec_size(order); i++) {
    Symbol *s = cg_levelCopy((Symbol *)dag_nodeData((DagNode *)vec_elementAt(order, i)), gInt.intlevel);
    if (sm_rec(s) != nullptr) sm_resetFrame(s);
  }
  /* The temporaries of every compiled function lie in the common bank
  ** above those of its callees and of the functions its arguments call
  ** (whose frames its own lies above): callers first, each of them learns
  ** the bytes its callers' temporaries need above its own frame.  A
  ** function reached through an argument may come before the caller in
  ** the order (the same depth), so the pass runs until nothing grows
  ** (at most once per function: a longer chain would be a cycle). */
  for (uint32_t pass = 0, grown = 1; grown && pass <= vec_size(order); pass++) {
    grown = 0;
    for (uint32_t i = vec_size(order); i-- > 0;) {
      Symbol *s = cg_levelCopy((Symbol *)dag_nodeData((DagNode *)vec_elementAt(order, i)), gInt.intlevel);
      CallRec *r = sm_rec(s);
      if (r == nullptr || !(r->c_flags & CR_FUNCTION)) continue;
      uint32_t above = r->c_tempsAbove + ((s->s_track & ST_REENTRANT) ? 0 : s->s_savesize + s->s_tempsize);
      Vector *below = sm_callees(s, CG_CALL);
      Vector *argReach = ptrset_vector(r->c_argreach);
      for (uint32_t k = 0; k < vec_size(argReach); k++) vec_add(below, vec_elementAt(argReach, k));
      vec_destroy(argReach);
      for (uint32_t k = 0; k < vec_size(below); k++) {
        Symbol *t = (Symbol *)vec_elementAt(below, k);
        CallRec *tr = t == s || sm_excludedCallee(t) ? nullptr : sm_rec(t);
        if (tr != nullptr && tr->c_tempsAbove < above) {
          tr->c_tempsAbove = above;
          grown = 1;
        }
      }
      vec_destroy(below);
    }
  }
  for (uint32_t i = 0; i < vec_size(order); i++) {
    Symbol *s = cg_levelCopy((Symbol *)dag_nodeData((DagNode *)vec_elementAt(order, i)), gInt.intlevel);
    CallRec *r = sm_rec(s);
    if (r == nullptr || !(r->c_flags & CR_FUNCTION)) continue;
    s->s_stackcallee = gStack.stackBase;
    s->s_hwbase = gStack.runBase;
    Vector *callees = sm_callees(s, CG_CALL);
    for (uint32_t k = 0; k < vec_size(callees); k++) {
      Symbol *t = (Symbol *)vec_elementAt(callees, k);
      if (sm_excludedCallee(t)) continue;
      r->c_refs += sm_rec(t)->c_refs;
      if (t->s_stackown + t->s_stackcallee > s->s_stackcallee) s->s_stackcallee = t->s_stackown + t->s_stackcallee;
      if (t->s_hwused + t->s_hwbase > s->s_hwbase) s->s_hwbase = t->s_hwused + t->s_hwbase;
    }
    vec_destroy(callees);
    func_frameExtras(s);
    s->s_stackown = s->s_incstack + s->s_incstack2 + ((s->s_track & ST_REENTRANT) ? s->s_reentextra : 0);
  }
  vec_destroy(order);
  if (gWpa.lateAlloc) {
    Vector *all = dag_walk(rr->c_node, -1, 0);
    for (uint32_t i = 0; i < vec_size(all); i++) {
      DagNode *n = (DagNode *)vec_elementAt(all, i);
      Symbol *s = (Symbol *)dag_nodeData(n);
      if (s->s_aliases == nullptr) continue;
      Vector *al = ptrset_vector(s->s_aliases);
      for (uint32_t k = 0; k < vec_size(al); k++) {
        CallRec *ar = sm_rec((Symbol *)vec_elementAt(al, k));
        if (ar == nullptr) continue;
        uint32_t d = ar->c_node->depth > n->depth ? ar->c_node->depth : n->depth;
        ar->c_node->depth = n->depth = d;
      }
      vec_destroy(al);
    }
    vec_sort(all, cg_cmpNodeDepth);
    for (uint32_t i = 0; i < vec_size(all); i++) {
      DagNode *n = (DagNode *)vec_elementAt(all, i);
      Symbol *s = cg_levelCopy((Symbol *)dag_nodeData(n), gInt.intlevel);
      CallRec *r = sm_rec(s);
      if (r != nullptr && (r->c_flags & CR_FUNCTION) && !(s->s_track & ST_PLACED)) checkStackFrames(s, n->depth);
    }
    vec_destroy(all);
  }
  for (uint32_t i = 0; i < vec_size(rr->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(rr->c_usage, i);
    DB_ASSERT(u->u_space->v_size == 0 || usage_end(u) <= u->u_space->v_size);
    if (usage_end(u) > u->u_space->v_autos) u->u_space->v_autos = usage_end(u);
  }
}

void computeStackTotals(void) {
  DB_ASSERT((data_stack_model & ~(uint32_t)(STACK_COMPILED | STACK_HYBRID | STACK_REENTRANT | STACK_AUTOHYBRID)) == 0);
  DB_ASSERT(!sm_autoReentrancy() || get_qual('R') != 0);
  gStack.stackBase = 0;
  gStack.runBase = 0;
  gStack.baseUsage = nullptr;
  for (uint32_t level = mach_int_numLevels(); level >= 1; level--) {
    IntLevel *lv = int_getLevel(level);
    if (lv == nullptr) continue;
    gInt.intlevel = 1u << level;
    uint32_t first = 0, second = 0;
    for (uint32_t i = 0; i < vec_size(lv->i_funcs); i++) {
      Symbol *root = (Symbol *)vec_elementAt(lv->i_funcs, i);
      func_placeFrame(root);
      if (sm_rec(root) != nullptr) gStack.baseUsage = sm_rec(root)->c_usage;
      if (root->s_stackcallee > first) first = root->s_stackcallee + root->s_stackown;
      if (root->s_hwbase > second) second = root->s_hwbase + root->s_hwused;
    }
    gStack.stackBase += first;
    gStack.runBase += second;
    lv->i_total1 = first;
    lv->i_total2 = second;
  }
  gInt.intlevel = 1;
  Symbol *mainSym = symFind("_main");
  if (mainSym != nullptr) {
    func_placeFrame(mainSym);
    if (gSpace.stack != nullptr) gSpace.stack->v_stackres = mainSym->s_stackown + mainSym->s_stackcallee + gStack.stackBase;
  }
}
