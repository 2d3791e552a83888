// The whole-program pass: set-up, the call graph and points-to completion,
// the never-called check, the functions to compile, frames and unused
// variables, the allocation rounds and the output.
#include "wpa.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "alloc.h"
#include "callgraph.h"
#include "dag.h"
#include "dump.h"
#include "frame.h"
#include "func.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "optimwp.h"
#include "ptrset.h"
#include "skiplist.h"
#include "space.h"
#include "stackmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "optimfunc.h"
#include "optimout.h"
#include "reports.h"
#include "sdb.h"
#include "coverage.h"
#include "zeldebug.h"

// Compiles the whole program in phases driven by wholeProgramPass, with gWpa as the shared state.
// The functions gathered in funcList have their pointer targets completed and their references
// counted, and those worth compiling go on workList. The allocation rounds then optimise workList,
// place objects and build the next workList out of what changed, until a round leaves it empty.
// Reference counts are cleared and recounted several times, so each count is valid only up to the
// next clear. Assembly output proper follows only when the rounds end without errors.
WpaState gWpa;

/* Rounds of completion and of allocation that may still report a change. */
enum { WPA_MAX_ROUNDS = 99 };
/* s_track and s_flags bits the pass reads or sets. */
enum : uint64_t {
  ST_UNCOUNTED = 0x20,
  ST_WRITTENVOL = 0x10,
  // The s_track bits compared between allocation rounds; wpa_nextList ignores a change in other
  // s_track bits.
  ST_ROUNDBITS = 0x40000 | 0x8000000 | 0x10000000
};

void wpa_reset(void) { gWpa = WpaState{}; }

// Makes the list on demand, so a change can be noted before wholeProgramPass has run; the pass
// keeps a list that already exists. A symbol noted twice is entered once.
void wpa_noteChanged(Symbol *sym) {
  if (gWpa.changedSyms == nullptr) gWpa.changedSyms = vec_new();
  vec_addNotPresent(gWpa.changedSyms, sym);
}

/* Ends the run: a loop that does not settle leaves no output behind. */
[[noreturn]] static void wpa_giveUp(const char *what) {
  alert_printf("Looping around %s()\n", what);
  cleanExit(1);
  // Reached only if cleanExit returns; it keeps the noreturn promise on which the callers' loops
  // rely to end.
  exit(1);
}

// Returns the symbol of that name, or enters a new one that is only declared. The new symbol
// starts as a global variable without a type; wpa_giveCallRecord turns it into a function.
static Symbol *wpa_makeUndeclared(const char *name) {
  Symbol *s = symFind(name);
  if (s != nullptr) return s;
  s = symAlloc();
  s->s_basename = s->s_callname = s->s_lexname = stringcache_add(name);
  s->s_class = VAR;
  s->s_storage = GLOBVAR;
  s->s_flags |= SF_DECLONLY;
  symEnter(s);
  return s;
}

// A symbol with neither a body nor a function type becomes a function returning void, with empty
// parameter and auto lists where it has none. A symbol that already has a body or a function type
// keeps its type. Either way it then goes through CallGraph, which must happen before an arc is
// added to it.
static void wpa_giveCallRecord(Symbol *s) {
  if (s->s_func == nullptr && !typeIs(s->s_type, T_FTN)) {
    s->s_type = typeDerive(gTypes.tVoid, T_FTN);
    if (s->s_paramlist == nullptr) s->s_paramlist = vec_new();
    if (s->s_autolist == nullptr) s->s_autolist = vec_new();
  }
  CallGraph(s);
}

// Turns one record into a call arc from r->name to r->text: name "_f" with text "_g" makes _f a
// caller of _g. Both symbols are created if unknown, and incomplete records are skipped.
static int wpa_addQArc(void *, void *key, void *value) {
  (void)key;
  AsmCallRec *r = (AsmCallRec *)value;
  if (r == nullptr || r->name == nullptr || r->text == nullptr) return 0;
  Symbol *callee = wpa_makeUndeclared(r->text);
  Symbol *caller = wpa_makeUndeclared(r->name);
  wpa_giveCallRecord(callee);
  wpa_giveCallRecord(caller);
  cg_addArc(caller, callee, 0, 0);
  return 0;
}

void wpa_addOptionArcs(void) {
  if (gCg.asmPairs != nullptr) hash_walk(gCg.asmPairs, nullptr, wpa_addQArc);
}

// Treats the record's a and b as lower limits for the auto and parameter sizes: a parameter size
// of 2 with b = 4 becomes 4, while b = 1 leaves it at 2. Unlike wpa_addQArc, it creates no symbol
// for an unknown name.
static int wpa_raiseSizes(void *, void *key, void *value) {
  (void)key;
  AsmCallRec *r = (AsmCallRec *)value;
  Symbol *fn = r != nullptr && r->name != nullptr ? symFind(r->name) : nullptr;
  if (fn == nullptr) return 0;
  if (r->a > fn->s_autosize) fn->s_autosize = r->a;
  if ((int32_t)r->b > fn->s_parsize) fn->s_parsize = (int32_t)r->b;
  return 0;
}

/* The in-place runtime routines ("as" forms: x op= y on a destination
** that is not a plain variable) are called from rewrite rows, written
** once the graph is complete: their pointer parameter reaches any RAM
** object, or it would point at nothing and be sized and read so.  That
** holds for a compiled one's too: its callers write the parameter's own
** size, fixed when they are written, while the routine, written later,
** reads the size its arguments have made it by then (an address in bank 2
** lost its high byte). */
static void wpa_inPlaceRoutineArcs(void) {
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *f = (Symbol *)vec_elementAt(gWpa.funcList, i);
    const char *name = symName(f);
    if (name == nullptr || strncmp(name, "___as", 5) != 0 || f->s_paramlist == nullptr ||
        vec_size(f->s_paramlist) != 2)
      continue;
    /* Their form: T routine(T *destination, T operand). */
    Symbol *p = (Symbol *)vec_elementAt(f->s_paramlist, 0), *b = (Symbol *)vec_elementAt(f->s_paramlist, 1);
    Type *pt = p->s_type != nullptr ? typeUnqual(p->s_type) : nullptr;
    // The shape is checked as well as the name: the target must not be const and must have the
    // operand's size. A routine taking a pointer to 4 bytes and a 1-byte operand, for instance,
    // gets no arc.
    if (pt == nullptr || pt->t_item != T_PTR || pt->t_base == nullptr || b->s_type == nullptr ||
        (typeQuals(pt->t_base) & target.qualConst) || typeSize(pt->t_base) != typeSize(b->s_type))
      continue;
    Symbol *pseudo = pointTargetSymbol(pt->t_base, pt, 0, 0);
    if (pseudo != nullptr) pointArcDeref(symPointNode(p), 1, symPointNode(pseudo), 0);
  }
}

// The caller owns the returned vector in both cases and must destroy it.
static Vector *wpa_nodes(void) { return gSym.pointNodes != nullptr ? ptrset_vector(gSym.pointNodes) : vec_new(); }

static Vector *wpa_lists[4];
// Refills and returns one static array, so a later call overwrites what an earlier caller holds.
// The lists are read from gAlloc each time; the order is data, const, nv, bss.
static Vector **wpa_objectLists(void) {
  wpa_lists[0] = gAlloc.dataList;
  wpa_lists[1] = gAlloc.constList;
  wpa_lists[2] = gAlloc.nvList;
  wpa_lists[3] = gAlloc.bssList;
  return wpa_lists;
}

static void wpa_clearObjectRefs(void) {
  Vector **lists = wpa_objectLists();
  for (int i = 0; i < 4; i++)
    for (uint32_t k = 0; k < vec_size(lists[i]); k++) ((Symbol *)vec_elementAt(lists[i], k))->s_refcount = 0;
}

// Adds the references made by the function's trees to the counts, without clearing them first. A
// function without a record adds nothing.
static void wpa_countTrees(Symbol *fn) {
  FuncRec *f = fn->s_func;
  for (uint32_t k = 0; f != nullptr && k < vec_size(f->f_trees); k++) {
    Node *t = (Node *)vec_elementAt(f->f_trees, k);
    Node *w = treeWalk(WALK_PRE, fn, t, visit_countRefs, 0, 0, 0);
    // The walk may hand back a different root; the list must then hold the new one, or later
    // passes would use the old tree.
    if (w != t) vec_setAt(f->f_trees, w, k);
  }
}

// Zeroes the count of each listed function, then counts again by walking the call graph from its
// roots. A function the walk does not reach stays at 0, which wpa_neverCalled, wpa_buildWorkList
// and the address-taken check take to mean unused. With markFirst the functions are also marked
// ST_UNCOUNTED before the walk.
static void wpa_recountReachable(int markFirst) {
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gWpa.funcList, i);
    if (markFirst) fn->s_track |= ST_UNCOUNTED;
    fn->s_refcount = 0;
  }
  cg_walkRootsArg(cgv_countRefs, 14);
}

/* The inline qualifier, on the function or, as the intermediate code
** writes it, on its return type. */
static int wpa_isInline(Symbol *fn) {
  Type *t = typeUnqual(fn->s_type);
  if (t != nullptr && t->t_item == T_QUAL) t = t->t_base;
  uint64_t q = typeQuals(fn->s_type) | (t != nullptr && t->t_item == T_FTN ? typeQuals(t->t_base) : 0);
  return (q & 0x100) != 0;
}

// Needs the counts of wpa_recountReachable. An uncalled function is reported once, with 2053 for
// an inline one and 520 for others; runtime functions, and all functions in summary mode, are
// passed over silently. Functions that are called have the references in their trees counted
// instead.
static void wpa_neverCalled(void) {
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *fn = cg_levelCopy((Symbol *)vec_elementAt(gWpa.funcList, i), ((Symbol *)vec_elementAt(gWpa.funcList, i))->s_levels);
    if (fn->s_refcount == 0) {
      if (gCg.summary || (fn->s_flags & SF_RUNTIME)) continue;
      symMessageOnce(wpa_isInline(fn) ? 2053 : 520, fn, symName(fn));
      continue;
    }
    wpa_countTrees(fn);
  }
}

/* Step 11: a cleared pointer that points nowhere yet takes the constraint
** of an assignment from a temporary of its type. */
static void wpa_clearedPointers(void) {
  for (uint32_t i = 0; i < vec_size(gAlloc.bssList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.bssList, i);
    if (!typeIs(s->s_type, T_PTR) || (s->s_flags & SF_MEMBERSYM) || s->s_class == EDECL || s->s_point == nullptr ||
        !ptrset_isEmpty(s->s_point->p_targets))
      continue;
    Symbol *t = symNewFake();
    t->s_type = s->s_type;
    t->s_storage = AUTOVAR;
    // The assignment is built only for what buildtree records about the pointer, then freed at
    // once, so it never becomes code. The temporary shares the pointer's type, so both sides
    // agree.
    freeTree(buildtree(O_ASSIGN, idNode(s), idNode(t)));
  }
}

// Takes the functions with a nonzero count, so the reachable recount must come first. Uncalled
// functions are taken too when globopt is at most 1, unless the data stack model or the function
// itself is reentrant, or it is a runtime function.
static void wpa_buildWorkList(void) {
  gWpa.workList = vec_new();
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gWpa.funcList, i);
    int take = fn->s_refcount != 0;
    if (!take && gCg.globopt <= 1 && data_stack_model != STACK_REENTRANT && !(fn->s_track & ST_REENTRANT) &&
        !(fn->s_flags & SF_RUNTIME))
      take = 1;
    if (take) vec_addNotPresent(gWpa.workList, fn);
  }
}

static void wpa_warnUnusedLocals(void) {
  for (uint32_t i = 0; i < vec_size(gWpa.workList); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gWpa.workList, i);
    if (fn->s_paramlist != nullptr) warnUnusedVars(fn->s_paramlist, 0);
    if (fn->s_autolist != nullptr) warnUnusedVars(fn->s_autolist, 0);
  }
}

static void wpa_initialiserRefs(void) {
  // Initialisers belong to no function, so the current one is cleared before their trees are built
  // and walked.
  gLex.curFunc = nullptr;
  gLex.funcRec = nullptr;
  Vector *lists[2] = {gAlloc.constList, gAlloc.dataList};
  for (Vector *l : lists)
    for (uint32_t i = 0; i < vec_size(l); i++) {
      Symbol *s = (Symbol *)vec_elementAt(l, i);
      s->s_flags |= 0x40;
      for (uint32_t k = 0; k < vec_size(s->s_init); k++) {
        Vector *seq = (Vector *)vec_elementAt(s->s_init, k);
        if (vec_size(seq) == 0) continue;
        Node *t = seqToTree(seq);
        if (t == nullptr) continue;
        // The walk may replace the root, so its result is the tree to free. The tree serves only
        // to count the references the initialiser makes.
        t = treeWalk(WALK_POST, nullptr, t, visit_countRefs, 0, 0, 0);
        freeTree(t);
      }
    }
}

/* Steps 35 and 36: what the next round must compile again. */
static Vector *wpa_nextList(Vector *ptrsChanged) {
  Vector *next = vec_new();
  for (uint32_t i = 0; i < vec_size(gWpa.workList); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gWpa.workList, i);
    if ((fn->s_flags & (SF_FAKE | SF_DECLONLY)) || (fn->s_track & ST_EXCLUDED)) continue;
    uint64_t old = (uint64_t)(uintptr_t)skiplist_lookup(gWpa.funcTracks, fn);
    // The exclusive or leaves just the bits that differ: 0x40000 set in the old value and clear
    // now gives 0x40000, so the function is handed on. These bits lie below bit 32, so storing
    // s_track as a pointer keeps them even where pointers have 32 bits.
    if ((old ^ fn->s_track) & ST_ROUNDBITS) collectReferencedFuncs(next, fn);
    // The stored value is replaced so that the next round compares with this one, not with the
    // start.
    skiplist_remove(gWpa.funcTracks, fn);
    skiplist_insert(gWpa.funcTracks, fn, (void *)(uintptr_t)fn->s_track);
  }
  for (uint32_t i = 0; i < vec_size(ptrsChanged); i++) collectReferencedFuncs(next, (Symbol *)vec_elementAt(ptrsChanged, i));
  for (uint32_t i = 0; i < vec_size(gWpa.changedSyms); i++)
    collectReferencedFuncs(next, (Symbol *)vec_elementAt(gWpa.changedSyms, i));
  Vector *grown = ptrset_vector(gWpa.parsizeChanged);
  for (uint32_t i = 0; i < vec_size(grown); i++) collectReferencedFuncs(next, (Symbol *)vec_elementAt(grown, i));
  vec_destroy(grown);
  // Keeps the list from becoming empty while loopAllocation is set, so the rounds run on to their
  // limit and end in wpa_giveUp.
  if (gWpa.loopAllocation && vec_size(gWpa.workList) > 0) vec_addNotPresent(next, vec_elementAt(gWpa.workList, 0));
  return next;
}

/* False when an error ended the rounds. */
static int wpa_allocationRounds(void) {
  gWpa.funcTracks = skiplist_new(nullptr, nullptr, nullptr);
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gWpa.funcList, i);
    skiplist_insert(gWpa.funcTracks, fn, (void *)(uintptr_t)fn->s_track);
  }
  gWpa.parsizeChanged = ptrset_new(nullptr);
  gWpa.allocRound = 1;
  for (;;) {
    // Emptied at the start of a round, since wpa_nextList reads it at the end; changedSyms is
    // emptied after that reading instead.
    ptrset_empty(gWpa.parsizeChanged);
    reBuildParamsEx(gWpa.workList, 0, 1);
    cg_refreshWalks();
    vec_sort(gWpa.workList, cg_cmpFuncDepth);
    for (uint32_t i = 0; i < vec_size(gWpa.workList); i++) func_optimise((Symbol *)vec_elementAt(gWpa.workList, i));
    if (alert_errorsOccurred()) return 0;
    gWpa.optimPhase = 5;
    bank_propagate();
    gTrees.refCheck = 0;
    gTypes.unsafeConvCheck = 0;
    cg_walkRootsArg(cgv_clearLevels, 14);
    cg_walkRootsArg(cgv_addLevel, 14);
    allocPrepare();
    // Globals are placed in two calls around the stack totals: this one passes 1, the later one
    // passes 0. The auto totals are zeroed between them so that computeStackTotals does not start
    // from the previous round's figures.
    allocGlobals(gWpa.changedSyms, 1);
    gWpa.lateAlloc = 1;
    for (uint32_t i = 0; i < vec_size(gSpace.autos); i++) ((VarSpace *)vec_elementAt(gSpace.autos, i))->v_autos = 0;
    computeStackTotals();
    gWpa.stackSize = gSpace.data != nullptr ? gSpace.data->v_autos : 0;
    allocGlobals(gWpa.changedSyms, 0);
    Vector *ptrs = pointerSizesUpdate();
    Vector *next = wpa_nextList(ptrs);
    // Functions queued by the optimiser itself join the next round; the queue is then emptied so
    // that they are not taken again in every later round.
    if (gOptFunc.requeue != nullptr) vec_addAllNotPresent(next, gOptFunc.requeue), vec_removeAll(gOptFunc.requeue);
    vec_destroy(gWpa.workList);
    vec_destroy(ptrs);
    vec_removeAll(gWpa.changedSyms);
    if (vec_size(next) == 0) {
      gWpa.workList = next;
      return 1;
    }
    // Rounds 1 to 99 may run. If work is left after round 99, the counter becomes 100 and the run
    // is given up.
    if (++gWpa.allocRound == WPA_MAX_ROUNDS + 1) wpa_giveUp("allocGlobals");
    gWpa.workList = next;
  }
}

/* ---- Output ---- */

static int wpa_cmpPlacedOrder(const void *pa, const void *pb) {
  const Symbol *a = *(Symbol *const *)pa, *b = *(Symbol *const *)pb;
  const VarSpace *sa = a->s_space, *sb = b->s_space;
  if (sa != sb) {
    if (sa->v_low != sb->v_low) return sa->v_low > sb->v_low ? -1 : 1;
    return sa->v_serial > sb->v_serial ? -1 : 1;
  }
  if (a->s_offset != b->s_offset) return a->s_offset < b->s_offset ? -1 : 1;
  int fa = a->s_basename[0] == '?', fb = b->s_basename[0] == '?';
  if (fa != fb) return fa ? -1 : 1;
  uint32_t za = typeSize(a->s_type), zb = typeSize(b->s_type);
  if (za != zb) return za < zb ? -1 : 1;
  return a->s_serial < b->s_serial ? -1 : a->s_serial > b->s_serial;
}

/* The frame objects as one overlay per psect: a label at each offset and
** space reserved up to the next, covering the largest object seen. */
static void wpa_emitPlacedFrames(Vector *placed) {
  vec_sort(placed, wpa_cmpPlacedOrder);
  PsectDesc *cur = nullptr;
  // offset is the position reached in the psect, and pending the bytes still to be reserved from
  // there. With a 4-byte object at 0 and a 2-byte one at 2, the second label comes after 2 bytes
  // of space and pending drops from 4 to 2; the final 2 bytes make 4 in all.
  uint32_t offset = 0, pending = 0;
  for (uint32_t i = 0; i < vec_size(placed); i++) {
    Symbol *s = (Symbol *)vec_elementAt(placed, i);
    if (!(s->s_track & 0x1000001) && !(s->s_flags & SF_FRAMEBLOCK)) continue;
    Symbol *owner = s->s_owner;
    if (owner != nullptr && (owner->s_flags & ABSADDR) && (owner->s_flags & SF_DECLONLY)) continue;
    PsectDesc *ps = s->s_space != nullptr ? s->s_space->v_cstack : nullptr;
    if (ps == nullptr) {
      // Without a psect, an SF_FAKE symbol closes the running overlay and starts again at 0; other
      // symbols carry on in the current one.
      if (s->s_flags & SF_FAKE) {
        if (pending != 0) emitSpace(pending);
        cur = nullptr;
        offset = pending = 0;
      }
    } else if (ps != cur) {
      // Space still pending belongs to the old psect, so it must be written before the switch.
      if (pending != 0) emitSpace(pending);
      emitObjectPsect(s, ps, 0);
      asmEnsurePsect();
      cur = ps;
      offset = pending = 0;
    }
    uint32_t at = (uint32_t)(uint16_t)s->s_offset;
    if (at != offset) {
      uint32_t diff = at - offset;
      emitSpace(diff);
      // A step beyond the pending bytes leaves a gap between objects, and nothing of the earlier
      // ones remains to be covered.
      pending = diff <= pending ? pending - diff : 0;
      offset = at;
    }
    emitAbsConstSym(s);
    uint32_t size = typeSize(s->s_type);
    // The parameter and auto blocks take their sizes from the owner's totals rather than from
    // their types.
    if (owner != nullptr && s == owner->s_parblock) size = (uint32_t)owner->s_parsize + owner->s_argsize;
    else if (owner != nullptr && s == owner->s_autoblock) size = owner->s_tempsize + owner->s_savesize;
    if (typeIsBit(s->s_type)) asmPrintf("%s:\t; 1 bit \n", symName(s));
    else if ((s->s_track & ST_INMEM) || (s->s_flags & SF_FRAMEBLOCK))
      asmPrintf("%s:\t; %u bytes @ 0x%X\n", symName(s), (unsigned)size, (unsigned)at);
    else asmPrintf("%s: ;@ 0x%X\n", symName(s), (unsigned)at);
    if (size > pending) pending = size;
  }
  if (pending != 0) emitSpace(pending);
}

// Dereferences s_calls, so callers must first check that the symbol has a call record.
static int wpa_visited(Symbol *s) { return ((CallRec *)s->s_calls)->c_flags & CR_VISITED; }
static void wpa_visit(Symbol *s) { ((CallRec *)s->s_calls)->c_flags |= CR_VISITED; }

/* The stack-depth estimate; the largest depth seen. */
static uint32_t wpa_stackDepth(void) {
  uint32_t base = 0;
  for (uint32_t level = mach_int_numLevels(); level >= 1; level--) {
    IntLevel *lv = int_getLevel(level);
    if (lv == nullptr) continue;
    // intlevel is a mask with one bit per level: level 2 gives 4, and the value 1, restored
    // afterwards, is bit 0, which no interrupt level uses.
    gInt.intlevel = 1u << level;
    lv->i_total2 = lv->i_total3 = 0;
    for (uint32_t i = 0; i < vec_size(lv->i_funcs); i++) {
      Symbol *r = (Symbol *)vec_elementAt(lv->i_funcs, i);
      if (r->s_calls == nullptr || wpa_visited(r)) continue;
      wpa_visit(r);
      r->s_hwbase = base;
      cg_setDepth(r, 0);
      if (r->s_hwused + r->s_hwbase > lv->i_total2) lv->i_total2 = r->s_hwused + r->s_hwbase;
      if (r->s_hwused + r->s_hwcalled > lv->i_total3) lv->i_total3 = r->s_hwused + r->s_hwcalled;
    }
    base += lv->i_total2;
  }
  gInt.intlevel = 1;
  if (int_getLevel(1) != nullptr) base = int_getLevel(1)->i_total2;
  uint32_t maxDepth = 0;
  Symbol *m = symFind("_main");
  if (m != nullptr && m->s_calls != nullptr && !wpa_visited(m)) {
    wpa_visit(m);
    m->s_hwbase = base;
    cg_setDepth(m, 0);
    m->s_hwdepth = m->s_hwused;
    cg_accumStack(m);
    base = m->s_hwcalled;
    if (m->s_hwdepth > maxDepth) maxDepth = m->s_hwdepth;
  }
  for (uint32_t level = 1; level <= mach_int_numLevels(); level++) {
    IntLevel *lv = int_getLevel(level);
    if (lv == nullptr) continue;
    gInt.intlevel = 1u << level;
    for (uint32_t i = 0; i < vec_size(lv->i_funcs); i++) {
      Symbol *r = (Symbol *)vec_elementAt(lv->i_funcs, i);
      if (r->s_calls == nullptr || wpa_visited(r)) continue;
      wpa_visit(r);
      r->s_hwdepth = base + r->s_hwused;
      cg_accumStack(r);
      if (r->s_hwdepth > maxDepth) maxDepth = r->s_hwdepth;
    }
    base += lv->i_total3;
  }
  gInt.intlevel = 1;
  return maxDepth;
}

static void wpa_output(void) {
  freeNodePool();
  gTrees.refCheck = 1;
  gWpa.optimPhase = 6;
  gWpa.mainexit = 0;
  Vector *dbg = vec_new();
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gWpa.funcList, i);
    fn->s_track |= ST_UNCOUNTED;
    vec_add(dbg, fn);
  }
  Vector **lists = wpa_objectLists();
  Vector *order[4] = {lists[0], lists[1], lists[2], lists[3]};
  for (Vector *l : order) vec_addAll(dbg, l);
  vec_sort(dbg, cg_cmpDebugSyms);
  suppress_output = 0;
  emitVornExternRefs();
  for (uint32_t i = 0; i < vec_size(dbg); i++) {
    Symbol *s = (Symbol *)vec_elementAt(dbg, i);
    if ((s->s_storage & 5) && s->s_level > 1) continue;
    if (symIsFunction(s)) gLex.curFunc = s;
    sdb_emitGlobal(s);
  }
  cg_walkRootsArg(dumpauto, 14);
  gInt.intlevel = 1;
  if (alert_errorsOccurred()) return;
  // Filled through the emitFnCalls calls below and written out by wpa_emitPlacedFrames; it stays
  // empty when nothing was compiled.
  Vector *placed = vec_new();
  if (gWpa.anyCompiled) {
    Symbol *m = symFind("_main");
    if (m != nullptr && emitFnCalls(m, placed)) asmPrintf("\tFNROOT\t%s\n", symName(m));
    for (uint32_t level = 1; level <= mach_int_numLevels(); level++) {
      Vector *roots = int_getLevelFuncs(level);
      if (roots == nullptr) continue;
      gInt.intlevel = 1u << level;
      int any = 0;
      for (uint32_t i = 0; i < vec_size(roots); i++) {
        Symbol *r = (Symbol *)vec_elementAt(roots, i);
        if (emitFnCalls(r, placed)) {
          asmPrintf("\tFNCALL\tintlevel%u,%s\n", (unsigned)level, symCallName(r));
          any = 1;
        }
      }
      // The level's root is declared only if one of its functions was emitted. For level 1 and
      // _isr this gives an FNCALL from intlevel1 to _isr, then FNROOT intlevel1.
      if (any) asmPrintf("\tglobal\tintlevel%u\n\tFNROOT\tintlevel%u\n", (unsigned)level, (unsigned)level);
    }
  }
  gInt.intlevel = 1;
  gLex.curFunc = nullptr;
  emitDataAndConfig();
  wpa_emitPlacedFrames(placed);
  vec_destroy(placed);
  VarSpace *stack = gSpace.stack;
  if (stack != nullptr && stack->v_cstack != nullptr && varspaceUsed(stack) != 0) {
    emitObjectPsect(nullptr, stack->v_cstack, 0);
    asmPrintf("\tglobal\tstackbase\nstackbase:");
    emitSpace(varspaceUsed(stack));
  }
  asmPrintf(";!\n;!Data Sizes:\n;!    Strings     %u\n;!    Constant    %u\n;!    Data        %u\n;!    BSS         %u\n"
            ";!    Persistent  %u\n;!    Stack       %u\n",
            (unsigned)gAlloc.stringBytes, (unsigned)gAlloc.constBytes, (unsigned)gAlloc.dataBytes,
            (unsigned)gAlloc.bssBytes, (unsigned)gAlloc.nvBytes, (unsigned)gWpa.stackSize);
  emitReportTables(dbg);
  vec_destroy(dbg);
  asmPrintf(";!\n;!Auto Spaces:\n;!    Space          Size  Autos    Used\n");
  for (uint32_t i = 0; i < vec_size(gSpace.autos); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(gSpace.autos, i);
    asmPrintf(";!    %-14.14s%5u  %5u   %5u\n", s->v_name, (unsigned)s->v_size, (unsigned)s->v_autos,
              (unsigned)varspaceUsed(s));
  }
  emitPointerList();
  for (uint32_t i = 0; i < vec_size(gSpace.autos); i++) emitCriticalPaths(i);
  emitCriticalPathsEnd();
  asmPrintf("\n");
  uint32_t depth = wpa_stackDepth();
  Symbol *m = symFind("_main");
  if (m != nullptr)
    asmPrintf(";;\n;;Main: autosize = %u, tempsize = %u, incstack = %u, save=%u\n;;\n\n", (unsigned)m->s_autosize,
              (unsigned)m->s_tempsize, (unsigned)m->s_incstack, (unsigned)m->s_savesize);
  asmPrintf(";!\n;!Call Graph Tables:\n;!\n");
  emitCallGraphReport();
  asmPrintf(";! ---------------------------------------------------------------------------------\n");
  asmPrintf(";! Estimated maximum stack depth %d\n", (int)depth);
  asmPrintf(";! ---------------------------------------------------------------------------------\n");
  emitCallGraphGraphs();
  asmPrintf("\n;! Address spaces:\n;!Name               Size   Autos  Total    Cost      Usage\n");
  for (uint32_t i = 0; i < vec_size(gSpace.all); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(gSpace.all, i);
    uint32_t used = varspaceUsed(s);
    // A space of size 0 shows 0.0 instead of dividing by zero; 64 bytes used of 256 show 25.0.
    double usage = s->v_size != 0 ? 100.0 * used / s->v_size : 0.0;
    asmPrintf(";!%-15.15s %6X  %5X  %6X    %4u      %5.1f%%\n", s->v_name, (unsigned)s->v_size, (unsigned)s->v_autos,
              (unsigned)used, (unsigned)(s->v_cost < 0 ? 0 : s->v_cost), usage);
  }
  asmPrintf("\n");
  cg_walkRootsArg(emitFunction, 14);
  out_declareExternals();
  gInt.intlevel = 1;
  emitFunctionTables();
}

void wholeProgramPass(void) {
  if (gWpa.funcList == nullptr) gWpa.funcList = vec_new();
  /* Once each, without a search of the list per function. */
  Ptrset *listed = ptrset_new(nullptr);
  // Functions already on the list keep their places at the front; the set only answers whether one
  // is listed.
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) ptrset_add(listed, vec_elementAt(gWpa.funcList, i));
  for (uint32_t i = 0; i < vec_size(gFunc.funcs); i++) {
    Symbol *fn = ((FuncRec *)vec_elementAt(gFunc.funcs, i))->f_funcsym;
    if (ptrset_contains(listed, fn)) continue;
    ptrset_add(listed, fn);
    vec_add(gWpa.funcList, fn);
  }
  ptrset_destroy(listed);
  alloc_begin();
  /* Set-up. */
  if (gCg.addrqual == 1 || gCg.addrqual == 8) gWpa.lateAlloc = 1;
  ivt_assignHandlers();
  if (gWpa.changedSyms == nullptr) gWpa.changedSyms = vec_new();
  Symbol *mainSym = symFind("_main");
  // With no auto space set up, the data space becomes the only one, so that the loops over
  // gSpace.autos have something to work on.
  if (vec_size(gSpace.autos) == 0 && gSpace.data != nullptr) {
    vec_add(gSpace.autos, gSpace.data);
    gSpace.data->v_flags |= VS_AUTOS;
  }
  if (mainSym == nullptr || mainSym->s_func == nullptr) {
    // Summary mode returns quietly without a defined _main; otherwise its absence ends the run
    // with message 1091.
    if (gCg.summary) return;
    alert_msgOnceNoLine(1091, "_main");
    cleanExit(1);
    exit(1);
  }
  if (gWpa.mainexit) {
    mainSym->s_flags |= SF_MAINEXIT;
    mainSym->s_refcount = 1;
  }
  wpa_addOptionArcs();
  if (gCg.sizeFloors != nullptr) hash_walk(gCg.sizeFloors, nullptr, wpa_raiseSizes);
  /* Phase 1: call graph, points-to completion, never-called functions. */
  gWpa.optimPhase = 1;
  reBuildParams(gWpa.funcList);
  allocStackModel();
  for (uint32_t i = 0; i < vec_size(gCallGraph.extFuncs); i++) {
    Symbol *f = (Symbol *)vec_elementAt(gCallGraph.extFuncs, i);
    Type *rt = typeUnqual(f->s_type);
    if (rt != nullptr && rt->t_item == T_QUAL) rt = rt->t_base;
    rt = rt != nullptr && rt->t_item == T_FTN ? typeUnqual(rt->t_base) : nullptr;
    if (rt == nullptr || rt->t_item != T_PTR) continue;
    Symbol *pseudo = pointTargetSymbol(rt->t_base, rt, 0, 0);
    // Gives the pointer result of a function in extFuncs the same kind of arc that
    // wpa_inPlaceRoutineArcs gives a parameter, before completion begins.
    if (pseudo != nullptr) pointArcDeref(symPointNode(symPtrTargetSym(f)), 1, symPointNode(pseudo), 0);
  }
  wpa_inPlaceRoutineArcs();
  func_optimiseTrees(mainSym->s_func);
  wpa_clearedPointers();
  // New targets can reveal further ones, so parameters and targets are rebuilt until a round
  // changes nothing. A change still reported in round 99 gives up, as does loopCompletion, which
  // reports one every time.
  for (uint32_t round = 1;; round++) {
    reBuildParams(gWpa.funcList);
    int changed = pointGraphComplete();
    gWpa.completionCalls = round;
    if (gWpa.loopCompletion) changed = 1;
    if (!changed) break;
    if (round == WPA_MAX_ROUNDS) wpa_giveUp("pointGraphComplete");
  }
  Vector *nodes = wpa_nodes();
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    pointTargetsDropFuncs(n, 1);
    if (n->p_sym != nullptr) symSetCurrentPos(n->p_sym);
    pointSize(n);
  }
  gSym.pointGraphCompleted = 1;
  // A separate loop, because the ROM and RAM check runs only once every node has been sized and
  // the graph is marked complete.
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    if (n->p_sym != nullptr) symSetCurrentPos(n->p_sym);
    ptr_checkRomRam(n);
  }
  vec_destroy(nodes);
  reBuildParams(gWpa.funcList);
  gWpa.paramsFinal = 1;
  cg_walkRootsArg(cgv_propagateUsed, 10);
  cg_walkRootsArg(func_checkParamCorruption, 14);
  wpa_recountReachable(1);
  wpa_neverCalled();
  if (gCg.summary) {
    dump_wpa();
    return;
  }
  /* Unused functions and global references. */
  reBuildParams(gWpa.funcList);
  wpa_recountReachable(0);
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gWpa.funcList, i);
    if (fn->s_refcount == 0 && (fn->s_track & ST_ADDRTAKEN)) {
      const char *n = symName(fn);
      // The address of an unused function may still be referred to, so its name is defined as 0 to
      // keep such references resolvable.
      asmPrintf(";; Function %s is unused but had its address taken\nglobal %s\n%s equ 0\n", n, n, n);
    }
  }
  // The tree walks in wpa_neverCalled have already counted objects; without this clear those
  // references would be counted again.
  wpa_clearObjectRefs();
  for (uint32_t i = 0; i < vec_size(gAlloc.nvList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.nvList, i);
    if (s->s_track & ST_WRITTENVOL) s->s_flags |= 0x44;
  }
  for (uint32_t i = 0; i < vec_size(gAlloc.bssList); i++) {
    Symbol *s = (Symbol *)vec_elementAt(gAlloc.bssList, i);
    s->s_flags |= 0x40;
    if ((s->s_flags & (ABSADDR | SF_DECLONLY)) || (s->s_track & ST_WRITTENVOL)) s->s_flags |= 0x44;
  }
  wpa_initialiserRefs();
  wpa_buildWorkList();
  /* Phases 2 and 3: frames and unused variables. */
  gWpa.optimPhase = 2;
  reBuildParamsEx(gWpa.workList, 0, 0);
  Vector **lists = wpa_objectLists();
  for (int i = 0; i < 4; i++) warnUnusedVars(lists[i], 1);
  wpa_warnUnusedLocals();
  gTrees.phase2Done = 1;
  gWpa.optimPhase = 3;
  reBuildParamsEx(gWpa.workList, 0, 0);
  // Counts restart here, now from the trees of the work list alone, so references made only by
  // functions left off the list no longer keep an object in use.
  wpa_clearObjectRefs();
  for (uint32_t i = 0; i < vec_size(gWpa.workList); i++) {
    Symbol *fn = (Symbol *)vec_elementAt(gWpa.workList, i);
    wpa_countTrees(cg_levelCopy(fn, fn->s_levels));
  }
  warnUnusedVars(gAlloc.dataList, 1);
  warnUnusedVars(gAlloc.nvList, 1);
  warnUnusedVars(gAlloc.bssList, 1);
  Vector *saved[3] = {gAlloc.bssList, gAlloc.nvList, gAlloc.dataList};
  for (Vector *l : saved)
    for (uint32_t i = 0; i < vec_size(l); i++) {
      Symbol *s = (Symbol *)vec_elementAt(l, i);
      // Keeps the counts as they stand before the allocation rounds begin to change the trees.
      s->s_savedrefs = s->s_refcount;
    }
  func_snapshotRefs(gWpa.workList);
  gTrees.refCheck = 1;
  gTypes.unsafeConvCheck = 1;
  vec_removeAll(gWpa.changedSyms);
  allocPrepare();
  // Called for its effect on the pointer sizes; the list of changed pointers is not needed yet,
  // but it is the caller's to destroy.
  vec_destroy(pointerSizesUpdate());
  computeStackTotals();
  if (!wpa_allocationRounds()) return;
  /* Coverage. */
  Vector *covered = gCg.coverage ? coverageInstrument(gWpa.funcList) : nullptr;
  if (covered != nullptr) bank_propagate();
  dump_wpa();
  zeldebug_printf("wpa: %u completion calls, %u allocation rounds", (unsigned)gWpa.completionCalls,
                  (unsigned)gWpa.allocRound);
  skiplist_destroy(gWpa.funcTracks);
  gWpa.funcTracks = nullptr;
  wpa_output();
  if (gCg.coverage && covered != nullptr && vec_size(covered) > 0) emitCoverageRecords(covered);
  gInt.intlevel = 1;
}
