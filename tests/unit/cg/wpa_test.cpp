// The whole-program pass and its parts: points-to completion, allocation
// preparation, the start-up assignment pass, argument arcs and nested
// calls, stack models (recursion, per-level copies), overlapping frames and
// the two loop limits.  Programs are read from intermediate code and their
// statements lowered into the functions' trees, as the reader stores them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "alloc.h"
#include "callgraph.h"
#include "dag.h"
#include "fold.h"
#include "frame.h"
#include "func.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "matrix.h"
#include "optim.h"
#include "optimfunc.h"
#include "optimwp.h"
#include "ptrset.h"
#include "space.h"
#include "stackmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"
#include "zeldebug.h"

namespace {

// Alert text piles up here as one string with no separators, so tests search it for substrings,
// and a test that loops over cases must clear it, or call SetUp again, before a search can be tied
// to one case.
std::string gLines;
void capture(const char *line) { gLines += line; }

// Fixture for tests that run single steps of the pass on hand-made symbols as well as the whole
// pass on a program read from text. The expectations look at global tables such as gAlloc, gSpace,
// gCg and gWpa, so each test starts from the state that SetUp leaves.
class Wpa : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again by hand, with no TearDown in between. Symbols are
  // found by name in global tables, so each case calls SetUp before reading its program, and looks
  // its symbols up afterwards instead of keeping pointers from the case before.
  void SetUp() override {
    cgtest::freshModules();
    cgtest::freshPassModules();
    cgtest::beginPass();
    gLines.clear();
    alert_setOutputHook(capture);
    alert_setErrorLimit(100);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    gLex.curFunc = nullptr;
  }
  /* Reads the program; every function's statements become its trees. */
  void read(const char *text) {
    cgtest::readAsTrees(text);
  }
  /* A plain auto space of 256 bytes the frames are placed in. */
  VarSpace *autoSpace() {
    // The space is appended to gSpace.autos, the list the frames are placed from, so a test calls
    // this after SetUp and before wholeProgramPass. The returned pointer lets a test compare where
    // a symbol was placed.
    VarSpace *s = varspaceMake("BANK0", 8, nullptr, 1, VS_AUTOS);
    s->v_size = 0x100;
    vec_add(gSpace.autos, s);
    return s;
  }
  // Calling this twice with one name gives the same symbol again with its type, storage and class
  // overwritten; the object-order test relies on that to make a symbol early and describe it
  // later. Functions are declared through it too, so they also get class VAR and differ by their
  // type.
  static Symbol *var(const char *name, Type *t, uint32_t storage = GLOBVAR) {
    Symbol *s = symLookup(name);
    s->s_type = t;
    s->s_storage = storage;
    s->s_class = VAR;
    return s;
  }
  // Looks for an arc from one function to the other whose kind shares a bit with the mask. Two
  // functions can be joined by several arcs of different kinds, so a match on the target with the
  // wrong kind does not end the scan. A symbol without a call record has no arcs and gives false.
  static bool hasArc(Symbol *from, Symbol *to, uint32_t kind) {
    if (from->s_calls == nullptr || to->s_calls == nullptr) return false;
    DagNode *n = ((CallRec *)from->s_calls)->c_node, *t = ((CallRec *)to->s_calls)->c_node;
    for (uint32_t i = 0; i < vec_size(n->arcs); i++) {
      DagArc *a = (DagArc *)vec_elementAt(n->arcs, i);
      if (a->target == t && (a->kind & kind)) return true;
    }
    return false;
  }
  // Joins the names of the symbols the given one may point to with commas, in the order
  // ptrset_vector returns them, so an expected string such as "RAM,_x" fixes the order as well as
  // the members. A node without a symbol shows as "?". An empty set gives an empty string.
  static std::string targets(Symbol *s) {
    std::string out;
    Vector *v = ptrset_vector(symPointNode(s)->p_targets);
    for (uint32_t i = 0; i < vec_size(v); i++) {
      Symbol *t = ((PointNode *)vec_elementAt(v, i))->p_sym;
      out += (i ? "," : "") + std::string(t ? t->s_basename : "?");
    }
    vec_destroy(v);
    return out;
  }
};

// _f calls itself and _main calls _f. The cycle therefore holds _f alone, and _main must come out
// without a reentrant mark although it calls into the cycle.
const char kRecursive[] =
    "[v _f `(v ~T0 @X0 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e ( _f .. ]\n[e :UE 1 ]\n}\n"
    "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _f .. ]\n[e :UE 2 ]\n}\n";

// _h is called both from _main and from the high-priority interrupt function _isr, so an interrupt
// can enter it while the main program is still inside it. That is the case where one fixed frame
// is not enough and the stack model has to choose a remedy.
const char kTwoLevels[] =
    "[t ~ __interrupt . k ]\n[t T1 __interrupt high_priority  ]\n"
    "[v _g `uc ~T0 @X0 1 e ]\n"
    "[v _h `(v ~T0 @X0 1 ef ]\n{\n[e :U _h ]\n[f ]\n[e ++ _g -> 1 `uc ]\n[e :UE 1 ]\n}\n"
    "[v _isr `(v ~T1 @X0 1 ef ]\n{\n[e :U _isr ]\n[f ]\n[e ( _h .. ]\n[e :UE 2 ]\n}\n"
    "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _h .. ]\n[e :UE 3 ]\n}\n";

// _main calls _a and then _b, and neither calls the other, so their frames are never live
// together. _z is set before both calls and read after them, so the frame of _main must stay clear
// of both. Each function has one auto of one byte, which keeps the expected sizes at 1.
const char kSiblings[] =
    "[v _g `uc ~T0 @X0 1 e ]\n"
    "[v _a `(v ~T0 @X0 1 ef ]\n{\n[e :U _a ]\n[f ]\n[v _x `uc ~T0 @X0 1 a ]\n"
    "[e = _x _g ]\n[e = _g -> + -> _x `i -> 1 `i `uc ]\n[e :UE 1 ]\n}\n"
    "[v _b `(v ~T0 @X0 1 ef ]\n{\n[e :U _b ]\n[f ]\n[v _y `uc ~T0 @X0 1 a ]\n"
    "[e = _y _g ]\n[e = _g -> + -> _y `i -> 2 `i `uc ]\n[e :UE 2 ]\n}\n"
    "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[v _z `uc ~T0 @X0 1 a ]\n"
    "[e = _z _g ]\n[e ( _a .. ]\n[e ( _b .. ]\n[e = _g _z ]\n[e :UE 3 ]\n}\n";

// Points-to arcs are added by hand and completed. The answer of pointGraphComplete is what callers
// loop on: true means the call changed something and another is needed, false means the graph has
// settled. A wrong true would keep such a loop running, and a wrong false would end it with
// targets missing.
TEST_F(Wpa, CompletionAnswersWhetherSomethingChanged) {
  Type *pc = typeDerive(gTypes.tUchar, T_PTR);
  Symbol *x = var("_x", gTypes.tUchar), *p = var("_p", pc), *q = var("_q", typeDerive(pc, T_PTR)), *r = var("_r", pc);
  /* p = &x alone: the first call adds x, the second nothing. */
  pointArcNode(symPointNode(p), symPointNode(x), 0);
  EXPECT_TRUE(pointGraphComplete());
  EXPECT_EQ("_x", targets(p));
  EXPECT_FALSE(pointGraphComplete());
  /* q = &p and r = *q: r gains x in the call that sees all three arcs. */
  pointArcNode(symPointNode(q), symPointNode(p), 0);
  // This arc stands for r = *q. With q pointing to p and p pointing to x, reading through q gives
  // what p holds, so r ends up with x and not with p. Its largest target is then an unsigned char,
  // hence the size of 1 checked below.
  pointArcDeref(symPointNode(r), 1, symPointNode(q), 2);
  EXPECT_TRUE(pointGraphComplete());
  EXPECT_EQ("_p", targets(q));
  EXPECT_EQ("_x", targets(r));
  EXPECT_FALSE(pointGraphComplete());
  EXPECT_TRUE(symPointNode(r)->p_hastargets);
  EXPECT_EQ(1u, symPointNode(r)->p_maxsize);
  // The same bit marks _taken in the object-order test: x has had its address taken, and
  // completion is what records it here.
  EXPECT_TRUE(x->s_track & 0x100);
  /* A store through a null pointer gives the null target nothing. */
  Symbol *n = var("_n", pc), *y = var("_y", gTypes.tUchar);
  pointArcNode(symPointNode(n), symPointNode(nullTargetSymbol()), 0);
  pointArcDeref(symPointNode(n), 2, symPointNode(y), 0);
  // The loop has no body because the call does the work and reports whether to go on. Several
  // tests below settle the graph in this way before they look at targets.
  while (pointGraphComplete()) {
  }
  EXPECT_EQ("", targets(nullTargetSymbol()));
}

// Two rules that completion applies besides copying targets: functions reached through one pointer
// come to share a parameter block, and a pointer parameter of a function that assembly calls may
// point to more than the C code shows. A call through a pointer needs one place to put its
// arguments whichever target it reaches.
TEST_F(Wpa, CompletionThroughFunctionPointersAndAssemblyCalls) {
  Type *ft = typeDerive(gTypes.tVoid, T_FTN);
  Symbol *f1 = var("_f1", ft), *f2 = var("_f2", ft), *fp = var("_fp", typeDerive(ft, T_PTR));
  fp->s_paramlist = vec_new();
  for (Symbol *f : {f1, f2}) {
    f->s_levels = 1;
    f->s_paramlist = vec_new();
    symEnsureFrameSyms(f);
  }
  // The two functions start with parameter blocks of their own; without this check the equality
  // after completion would prove nothing.
  ASSERT_NE(f1->s_parblock, f2->s_parblock);
  pointArcNode(symPointNode(fp), symPointNode(f1), 0);
  pointArcNode(symPointNode(fp), symPointNode(f2), 0);
  /* A pointer parameter of a function called from assembly. */
  Type *pc = typeDerive(gTypes.tUchar, T_PTR);
  Symbol *ext = var("_ext", typeDerive(gTypes.tVoid, T_FTN)), *x = var("_x", gTypes.tUchar);
  Symbol *p = var("ext@p", pc, PARVAR);
  p->s_owner = ext;
  ext->s_paramlist = vec_new();
  vec_add(ext->s_paramlist, p);
  // The table is given the address of this record, and the test leaves the table in gCg when it
  // ends. Static storage keeps the record alive beyond the function.
  static AsmCallRec rec = {"_ext", 1, 0, nullptr};
  hash_insert(gCg.asmCalled = hash_new(7, hash_string, hash_stringCompare), "_ext", &rec);
  pointArcNode(symPointNode(p), symPointNode(x), 0);
  while (pointGraphComplete()) {
  }
  /* Both targets of one level share the frame of the first in set order. */
  EXPECT_EQ(f1->s_parblock, f2->s_parblock);
  EXPECT_EQ(f1->s_space, f2->s_space);
  // Only _x was added by an arc. The RAM target comes from completion, since the arguments an
  // assembly caller passes are not visible in the program.
  EXPECT_EQ("RAM,_x", targets(p));
}

TEST_F(Wpa, ObjectOrderAndPackers) {
  // A copy of the type is changed because gTypes.tInt is shared: setting the alignment there would
  // alter the other int objects and spoil the comparison.
  Type *al = typeCopyChain(gTypes.tInt);
  al->t_align = 1;
  struct Row {
    const char *name;
    Type *type;
    uint64_t track;
  } rows[] = {
      /* In the expected order: address not taken first, then larger
      ** alignment, larger size, higher serial. */
      {"_al", al, 0}, {"_big", gTypes.tLong, 0}, {"_c2", gTypes.tUchar, 0}, {"_c1", gTypes.tUchar, 0},
      {"_taken", gTypes.tLong, 0x100},
  };
  // The rows already stand in the expected order, so the vector is filled from the last row to the
  // first and the sort has to move the elements. _al comes before the larger _big because
  // alignment is compared before size, and _taken comes last although it is as large as _big.
  Vector *v = vec_new();
  var("_c1", gTypes.tUchar);  /* made first: the lower serial */
  for (auto &r : rows) {
    Symbol *s = var(r.name, r.type);
    s->s_track |= r.track;
  }
  for (int i = 4; i >= 0; i--) vec_add(v, symFind(rows[i].name));
  vec_sort(v, cmpObjectsBySpace);
  for (uint32_t i = 0; i < 5; i++) EXPECT_STREQ(rows[i].name, ((Symbol *)vec_elementAt(v, i))->s_basename) << i;
  /* Items of size 0 all go into one bin; nothing gives no bin. */
  Vector *zero = vec_new();
  // An array of no elements has size 0 and so never fills a bin. Both items must still be put
  // somewhere, which gives one bin with two items and no bytes used.
  vec_add(zero, var("_e1", typeArrayOf(gTypes.tUchar, 0)));
  vec_add(zero, var("_e2", typeArrayOf(gTypes.tUchar, 0)));
  AllocBin *bin = packSpacesIntoBins(zero);
  ASSERT_NE(nullptr, bin);
  EXPECT_EQ(2u, vec_size(bin->items));
  EXPECT_EQ(0u, bin->used);
  allocBinFree(bin);
  Vector *none = vec_new();
  EXPECT_EQ(nullptr, packSpacesIntoBins(none));
  EXPECT_EQ(nullptr, packSymbolsIntoBins(none));
}

// Each row gives the list an object must land on. s_datalist holds the address of the list
// variable in gAlloc, not the vector itself, so the rows store addresses as well, and the object
// is also searched for in the vector. Messages name the object without its leading underscore,
// hence name + 1.
TEST_F(Wpa, PreparationSortsObjectsOntoTheLists) {
  Type *cuc = typeNewQual(gTypes.tUchar, 0x200000);
  Type *cint = typeNewQual(gTypes.tInt, 0x200000);
  struct Row {
    const char *name;
    Type *type;
    uint64_t flags;
    bool init;
    Vector **list;
    bool msg746;
  } rows[] = {
      {"_k1", cuc, 0, true, &gAlloc.constList, false},
      {"_k2", cint, 0, true, &gAlloc.constList, false},
      {"_bare", cuc, 0, false, &gAlloc.constList, true},        /* const, no initialiser */
      {"_ext", cuc, SF_DECLONLY, false, &gAlloc.constList, false},  /* extern only */
      {"_d", gTypes.tInt, 0, true, &gAlloc.dataList, false},
      {"_z", gTypes.tInt, 0, false, &gAlloc.bssList, false},
      {"_nv", typeNewQual(gTypes.tInt, Q_PERSISTENT), 0, false, &gAlloc.nvList, false},
  };
  for (auto &r : rows) {
    Symbol *s = var(r.name, r.type);
    s->s_flags |= r.flags;
    if (r.init) {
      // One empty entry is enough to make the symbol count as initialised here; the contents of
      // the initialiser play no part in choosing the list.
      s->s_init = vec_new();
      vec_add(s->s_init, vec_new());
    }
    allocationListAdd(s);
  }
  allocPrepare();
  for (auto &r : rows) {
    Symbol *s = symFind(r.name);
    EXPECT_EQ(r.list, s->s_datalist) << r.name;
    EXPECT_NE(VEC_NOT_FOUND, vec_indexOf(*r.list, s)) << r.name;
    std::string want = std::string("object \"") + (r.name + 1) + "\" qualified const but not initialized";
    EXPECT_EQ(r.msg746, gLines.find(want) != std::string::npos) << r.name << ": " << gLines;
  }
  EXPECT_EQ(gSpace.code, symFind("_k1")->s_space);
  /* Sizes 1 and 2 of the defined constants, the uninitialised one included. */
  EXPECT_EQ(4u, gAlloc.constBytes);
  // Preparation empties the list that allocationListAdd filled, so a second allocPrepare has only
  // objects added since then to deal with.
  EXPECT_EQ(0u, vec_size(gAlloc.allocList));
  /* Two defined constants of sizes 1 and 2 alone count 3 bytes. */
  alloc_reset();
  gLines.clear();
  allocationListAdd(var("_o1", cuc));
  allocationListAdd(var("_o2", cint));
  allocPrepare();
  EXPECT_EQ(3u, gAlloc.constBytes);
}

// The reported and dropped columns hold only with the gate open, which takes both the optimisation
// level and the speed mode set below. With it closed even _u stays in the list without a message.
// A reference, volatile, a taken address or an absolute address each keep a variable by
// themselves.
TEST_F(Wpa, UnusedVariablesUnderTheGate) {
  struct Row {
    const char *name;
    Type *type;
    uint32_t refs;
    uint64_t track, flags;
    bool reported, dropped;
  } rows[] = {
      {"_u", gTypes.tInt, 0, 0, 0, true, true},
      {"_used", gTypes.tInt, 1, 0, 0, false, false},
      {"_vol", typeNewQual(gTypes.tInt, Q_VOLATILE), 0, 0, 0, false, false},
      {"_taken", gTypes.tInt, 0, 0x100, 0, false, false},
      {"_abs", gTypes.tInt, 0, 0, ABSADDR, false, false},
      {"_lib", gTypes.tInt, 0, 0, SF_RUNTIME, false, true},  /* unused, not reported */
  };
  for (int gate : {0, 1}) {
    SetUp();
    if (gate) {
      gCg.globopt = 9;
      gCg.mode |= target.modeSpeedopt;
    }
    Vector *list = vec_new();
    for (auto &r : rows) {
      Symbol *s = var(r.name, r.type);
      s->s_refcount = r.refs;
      s->s_track |= r.track;
      s->s_flags |= r.flags;
      vec_add(list, s);
    }
    EXPECT_EQ(gate == 1, warnUnusedVars(list, 1) != 0);
    for (auto &r : rows) {
      std::string text = std::string("variable \"") + (r.name + 1) + "\" is not used";
      EXPECT_EQ(gate && r.reported, gLines.find(text) != std::string::npos) << r.name << " gate " << gate;
      EXPECT_EQ(gate && r.dropped, vec_indexOf(list, symFind(r.name)) == VEC_NOT_FOUND) << r.name << " gate " << gate;
    }
  }
}

TEST_F(Wpa, StartupAssignmentsOfClearedObjects) {
  read("[v _g `uc ~T0 @X0 1 e ]\n[v _h `uc ~T0 @X0 1 e ]\n[v _k `uc ~T0 @X0 1 e ]\n[v _m `uc ~T0 @X0 1 e ]\n"
       "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n"
       "[e = _g -> 0 `uc ]\n[e = _h -> 5 `uc ]\n[e :U 4 ]\n[e = _k -> 0 `uc ]\n"
       "[e $ ! != _g -> 0 `uc 5 ]\n[e = _m -> 5 `uc ]\n[e :U 5 ]\n[e :UE 3 ]\n}\n");
  // Preparation has to run first, because it puts the four cleared objects on bssList. The
  // start-up pass then decides which of them leave that list, and an object that was never placed
  // could not show a move.
  allocPrepare();
  Symbol *g = symFind("_g"), *h = symFind("_h"), *k = symFind("_k"), *m = symFind("_m");
  ASSERT_EQ(&gAlloc.bssList, g->s_datalist);
  FuncRec *f = symFind("_main")->s_func;
  // Kept from before the pass so that the comparison below can tell a replaced statement from one
  // edited in place. It is only compared by address afterwards.
  Node *first = (Node *)vec_elementAt(f->f_trees, 0);
  EXPECT_EQ(0, func_optimiseTrees(f));  /* stops at the branch */
  /* g = 0 before the first label becomes the value alone; g stays cleared. */
  EXPECT_NE(first, vec_elementAt(f->f_trees, 0));
  EXPECT_EQ(O_CONST, ((Node *)vec_elementAt(f->f_trees, 0))->t_op);
  EXPECT_EQ(&gAlloc.bssList, g->s_datalist);
  /* 5 at the start, and 0 after a label, move the object to the persistent list. */
  EXPECT_EQ(&gAlloc.nvList, h->s_datalist);
  EXPECT_EQ(&gAlloc.nvList, k->s_datalist);
  /* Past the branch nothing is looked at. */
  EXPECT_EQ(&gAlloc.bssList, m->s_datalist);
}

// The three stoppers are a conditional branch, a plain jump and a call through a function pointer.
// The store of 5 to _m would move it to the persistent list, as happens to _h in the test above,
// so finding _m still on bssList shows that the pass never reached the store.
TEST_F(Wpa, StartupPassStopsAtTheFirstTransferOfControl) {
  /* Each stopper ends the pass: the store of 5 after it is not looked at. */
  const char *stoppers[] = {"[e $ ! != _g -> 0 `uc 5 ]\n", "[e $U 5 ]\n", "[e ( *U _fp .. ]\n"};
  for (const char *stop : stoppers) {
    SetUp();
    std::string text = std::string("[v _g `uc ~T0 @X0 1 e ]\n[v _m `uc ~T0 @X0 1 e ]\n[v _fp `*(v ~T0 @X0 1 e ]\n"
                                   "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n") +
                       stop + "[e = _m -> 5 `uc ]\n[e :U 5 ]\n[e :UE 3 ]\n}\n";
    read(text.c_str());
    allocPrepare();
    EXPECT_EQ(0, func_optimiseTrees(symFind("_main")->s_func)) << stop;
    EXPECT_EQ(&gAlloc.bssList, symFind("_m")->s_datalist) << stop;
  }
}

TEST_F(Wpa, ArgumentArcClosingACycleIsReversed) {
  Type *ft = typeDerive(gTypes.tVoid, T_FTN);
  Symbol *f = var("_f", ft), *g = var("_g", ft), *h = var("_h", ft);
  // The functions are made by hand, so each needs its call record before arcs can be added. hasArc
  // would otherwise answer false for want of a record, and the check for the missing arc would
  // pass for the wrong reason.
  for (Symbol *s : {f, g, h}) CallGraph(s);
  cg_addArc(g, f, 0, 0);
  // g already reaches f, so an arc from f to g would close the loop f, g, f. The arc is stored as
  // g to f instead, which keeps the graph free of cycles.
  addArgArc(f, g, 0);
  EXPECT_FALSE(hasArc(f, g, CG_ARGUMENT));
  EXPECT_TRUE(hasArc(g, f, CG_ARGUMENT));
  // The pair table is keyed by the two symbol addresses in the direction in which the arc was
  // stored, g before f, and not in the order in which it was asked for.
  uint64_t key[2] = {(uint64_t)(uintptr_t)g, (uint64_t)(uintptr_t)f};
  EXPECT_NE(0u, matrix_get(gCallGraph.pairs, 2, key));
  /* Without a cycle the arc stays as asked. */
  addArgArc(f, h, 1);
  EXPECT_TRUE(hasArc(f, h, CG_ARGUMENT));
}

// _main calls _f with the result of _g as argument, and _g itself calls _f. If _g ran while the
// argument of the outer call was being set up, both calls of _f would want the same parameter, so
// the inner result has to be held elsewhere first.
TEST_F(Wpa, NestedCallReachingTheCalleeMovesIntoATemporary) {
  autoSpace();
  read("[v _f `(v ~T0 @X0 1 ef1`uc ]\n{\n[e :U _f ]\n[v _a `uc ~T0 @X0 1 r1 ]\n[f ]\n[e :UE 1 ]\n}\n"
       "[v _g `(uc ~T0 @X0 1 ef ]\n{\n[e :U _g ]\n[f ]\n[e ( _f (1 -> 1 `uc ]\n[e ) -> 2 `uc ]\n[e :UE 2 ]\n}\n"
       "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _f (1 ( _g .. ]\n[e :UE 3 ]\n}\n");
  Symbol *m = symFind("_main"), *f = symFind("_f"), *g = symFind("_g");
  wholeProgramPass();
  /* g reaches f: no argument arc, g's call is assigned to a temporary
  ** ahead of the call of f. */
  EXPECT_FALSE(hasArc(f, g, CG_ARGUMENT));
  EXPECT_FALSE(hasArc(g, f, CG_ARGUMENT));
  ASSERT_GE(vec_size(m->s_templist), 1u);
  Symbol *t = (Symbol *)vec_elementAt(m->s_templist, 0);
  bool assigned = false;
  for (uint32_t i = 0; i < vec_size(m->s_func->f_trees); i++) {
    Node *s = (Node *)vec_elementAt(m->s_func->f_trees, i);
    if (s->t_op == O_ASSIGN && s->t_left->t_op == O_ID && s->t_left->t_sym == t) {
      assigned = true;
      EXPECT_EQ(O_CALL, s->t_right->t_op);
    }
  }
  EXPECT_TRUE(assigned) << t->s_basename;
}

TEST_F(Wpa, FunctionOfTwoLevelsIsCopiedOrMadeReentrant) {
  /* Compiled: a copy; auto: reentrant; compiled with -B_h: neither. */
  for (uint32_t model : {(uint32_t)STACK_COMPILED, 10u, 0x101u}) {
    SetUp();
    // The low byte is the stack model and bit 0x100 is a switch of this test. 0x101 therefore runs
    // with model 1 and also enters _h in the table of functions called from assembly, and the
    // checks below must test that bit before they compare the model.
    gCg.stackModel = model & 0xFF;
    static AsmCallRec rec = {"_h", 1, 0, nullptr};
    if (model & 0x100) hash_insert(gCg.asmCalled = hash_new(7, hash_string, hash_stringCompare), "_h", &rec);
    read(kTwoLevels);
    Symbol *h = symFind("_h"), *isr = symFind("_isr"), *m = symFind("_main");
    wholeProgramPass();
    const std::string text =
        "non-reentrant function \"_h\" appears in multiple call graphs and has been duplicated by the compiler";
    size_t at = gLines.find(text);
    if (model & 0x100) {
      EXPECT_EQ(std::string::npos, at) << gLines;
      // cg_levelCopy gives back the function itself when the level has no copy of its own, so
      // equality with h means that _h was not duplicated.
      EXPECT_EQ(h, cg_levelCopy(h, 4));
      EXPECT_FALSE(h->s_track & ST_REENTRANT);
    } else if (model == STACK_COMPILED) {
      EXPECT_NE(std::string::npos, at) << gLines;
      EXPECT_EQ(std::string::npos, gLines.find(text, at + 1)) << "once";
      Symbol *copy = cg_levelCopy(h, 4);
      ASSERT_NE(h, copy);
      EXPECT_STREQ("i2_h", copy->s_basename);
      EXPECT_EQ(4u, copy->s_levels);
      EXPECT_FALSE(copy->s_track & ST_REENTRANT);
      EXPECT_TRUE(hasArc(m, h, CG_CALL));
      EXPECT_TRUE(hasArc(isr, copy, CG_CALL));
      EXPECT_FALSE(hasArc(isr, h, CG_CALL));
    } else {
      EXPECT_EQ(std::string::npos, at) << gLines;
      EXPECT_EQ(h, cg_levelCopy(h, 4));
      // Both bits are masked and only one may be set: being entered from two levels makes _h
      // reentrant but does not make it recursive.
      EXPECT_EQ(ST_REENTRANT, h->s_track & (ST_REENTRANT | ST_RECURSIVE));
    }
  }
}

// A node shared between the function and its copy would be freed through one of them while the
// other still used it. That is why every pair of statements is compared, and why the label of the
// copy must name the copy and not _h.
TEST_F(Wpa, PerLevelCopyHasItsOwnTrees) {
  /* The trees are freed and made again at every parameter rebuild: the
  ** copy's entry label and statements are its own nodes, naming it. */
  gCg.stackModel = STACK_COMPILED;
  read(kTwoLevels);
  Symbol *h = symFind("_h");
  wholeProgramPass();
  Symbol *copy = cg_levelCopy(h, 4);
  ASSERT_NE(h, copy);
  FuncRec *a = h->s_func, *b = copy->s_func;
  ASSERT_TRUE(a->f_entry != nullptr && b->f_entry != nullptr);
  EXPECT_NE(a->f_entry, b->f_entry);
  EXPECT_EQ(O_LABEL, b->f_entry->t_op);
  ASSERT_NE(nullptr, b->f_entry->t_left);
  EXPECT_EQ(copy, b->f_entry->t_left->t_sym);
  for (uint32_t i = 0; i < vec_size(b->f_trees); i++)
    for (uint32_t k = 0; k < vec_size(a->f_trees); k++) EXPECT_NE(vec_elementAt(a->f_trees, k), vec_elementAt(b->f_trees, i));
}

TEST_F(Wpa, FramesOfUnrelatedFunctionsOverlap) {
  VarSpace *bank = autoSpace();
  read(kSiblings);
  wholeProgramPass();
  // Returns the usage by value, and a zeroed one if the function has nothing in the bank, so a
  // failed placement shows up as a wrong number and not as a crash.
  auto usage = [&](const char *name) {
    CallRec *r = (CallRec *)symFind(name)->s_calls;
    return call_usageFor(symFind(name), bank) ? *call_usageFor(symFind(name), bank) : CallUsage{};
    (void)r;
  };
  CallUsage a = usage("_a"), b = usage("_b"), m = usage("_main");
  EXPECT_EQ(1u, a.u_vars);
  // _a and _b start at the same base, and _main begins where the frame of _a ends. Callees are
  // placed below their caller, so the caller's variable survives both calls while the two callees
  // reuse the same byte.
  EXPECT_EQ(a.u_base, b.u_base);
  EXPECT_EQ(usage_end(&a), m.u_base);
  EXPECT_EQ(1u, m.u_vars);
  EXPECT_EQ(bank, symFind("_a")->s_autolist ? ((Symbol *)vec_elementAt(symFind("_a")->s_autolist, 0))->s_space : nullptr);
}

TEST_F(Wpa, AutosAreLaidOutByWeightedUse) {
  /* h is declared first but used more: the lighter l comes first. */
  autoSpace();
  read("[v _g `uc ~T0 @X0 1 e ]\n"
       "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[v _h `uc ~T0 @X0 1 a ]\n[v _l `uc ~T0 @X0 1 a ]\n"
       "[e = _h _g ]\n[e = _l _g ]\n[e = _g -> + -> _h `i -> _h `i `uc ]\n"
       "[e = _g -> + -> _h `i -> _l `i `uc ]\n[e :UE 1 ]\n}\n");
  wholeProgramPass();
  Symbol *h = nullptr, *l = nullptr;
  Vector *autos = symFind("_main")->s_autolist;
  for (uint32_t i = 0; i < vec_size(autos); i++) {
    Symbol *a = (Symbol *)vec_elementAt(autos, i);
    // An auto's name carries its owner before the @, so the test goes through the function's own
    // list and matches from the @ on. _h occurs four times in the statements and _l twice, and the
    // count is checked before the offsets so that the order has a reason.
    if (std::string(a->s_basename).find("@h") != std::string::npos) h = a;
    if (std::string(a->s_basename).find("@l") != std::string::npos) l = a;
  }
  ASSERT_TRUE(h != nullptr && l != nullptr);
  ASSERT_GT(h->s_refcount, l->s_refcount);
  EXPECT_EQ(h->s_space, l->s_space);
  EXPECT_LT(l->s_offset, h->s_offset);
}

// In each block the first record with a use count above zero and no register marks its variable,
// and later records of that block are not considered. v0 is passed over in the first block but
// marked by the second, so one block is enough. SF_USED is set on all four beforehand to show that
// the call clears it.
TEST_F(Wpa, UseMarksComeFromTheFirstRecordInMemoryOfEachBlock) {
  read("[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e :UE 1 ]\n}\n");
  Symbol *m = symFind("_main");
  FuncRec *f = m->s_func;
  Symbol *v[4];
  for (Symbol *&s : v) {
    s = symNewFake();
    s->s_storage = AUTOVAR;
    s->s_flags |= SF_USED;
    vec_add(f->f_locals, s);
  }
  /* Per block: {variable, v_count, v_reg}. */
  struct Rec { int var; uint16_t count; uint32_t reg; };
  const std::vector<std::vector<Rec>> blocks = {
      {{0, 0, 0}, {1, 2, 3}, {2, 1, 0}, {3, 1, 0}},  // v2: v0 unused, v1 in a register, v3 after the first
      {{3, 0, 0}, {0, 4, 0}},                        // v0
      {{1, 1, 5}},                                   // nothing
  };
  for (const auto &recs : blocks) {
    Block *b = new Block{};
    b->b_vars = vec_new();
    for (const Rec &r : recs) {
      BlockVar *bv = new BlockVar{};
      bv->v_sym = v[r.var];
      bv->v_count = r.count;
      bv->v_reg = r.reg;
      vec_add(b->b_vars, bv);
    }
    vec_add(f->f_blocks, b);
  }
  syms_refreshUseMarks(m);
  const bool marked[4] = {true, false, true, false};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(marked[i], (v[i]->s_track & ST_INMEM) != 0) << i;
    EXPECT_FALSE(v[i]->s_flags & SF_USED) << i;
  }
}

TEST_F(Wpa, FunctionsSharingAParameterBlockShareItsPlace) {
  VarSpace *bank = autoSpace();
  read("[v _g `i ~T0 @X0 1 e ]\n"
       "[v _b `(v ~T0 @X0 1 ef1`i ]\n{\n[e :U _b ]\n[v _q `i ~T0 @X0 1 r1 ]\n[f ]\n[e = _g _q ]\n[e :UE 2 ]\n}\n"
       "[v _a `(v ~T0 @X0 1 ef1`i ]\n{\n[e :U _a ]\n[v _p `i ~T0 @X0 1 r1 ]\n[f ]\n[e = _g _p ]\n"
       "[e ( _b (1 -> 2 `i ]\n[e :UE 1 ]\n}\n"
       "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _a (1 -> 1 `i ]\n[e :UE 3 ]\n}\n");
  Symbol *a = symFind("_a"), *b = symFind("_b");
  // The sharing group is set by hand and must be mutual, with each function in the set of the
  // other, and it must be in place before the pass places any frame.
  a->s_aliases = ptrset_new(nullptr);
  b->s_aliases = ptrset_new(nullptr);
  ptrset_add(a->s_aliases, b);
  ptrset_add(b->s_aliases, a);
  wholeProgramPass();
  /* b is placed first (a calls it); a's block lies above b's frame and b
  ** takes a's block as its own. */
  ASSERT_GT(a->s_parsize, 0);
  EXPECT_GT(a->s_parblock->s_offset, 0);
  EXPECT_EQ(bank, a->s_parblock->s_space);
  EXPECT_EQ(a->s_parblock->s_space, b->s_parblock->s_space);
  EXPECT_EQ(a->s_parblock->s_offset, b->s_parblock->s_offset);
}

// A format for snprintf with three places that must all get the same type letter: the parameter of
// _b in its prototype, its definition, and the argument _a passes to it. The parameter of _a is
// always an int, so "i" gives both functions equal parameter sizes and "l" makes _b want more than
// _a.
const char kSharing[] =
    "[v _g `i ~T0 @X0 1 e ]\n"
    "[v _b `(v ~T0 @X0 1 ef1`%s ]\n{\n[e :U _b ]\n[v _q `%s ~T0 @X0 1 r1 ]\n[f ]\n[e = _g -> _q `i ]\n[e :UE 2 ]\n}\n"
    "[v _a `(v ~T0 @X0 1 ef1`i ]\n{\n[e :U _a ]\n[v _p `i ~T0 @X0 1 r1 ]\n[f ]\n[e = _g _p ]\n"
    "[e ( _b (1 -> 2 `%s ]\n[e :UE 1 ]\n}\n"
    "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _a (1 -> 1 `i ]\n[e :UE 3 ]\n}\n";

TEST_F(Wpa, StackModelChecksAreDeveloperAssertions) {
  /* Sound programs pass every check; a sharing group whose members want
  ** different parameter sizes fails the one that says so. */
  struct {
    const char *name;
    uint32_t model;
    std::string program;
    bool share;
    const char *broken; /* null: no assertion may fail */
  } cases[] = {
      {"siblings", STACK_COMPILED, kSiblings, false, nullptr},
      {"two levels", STACK_COMPILED, kTwoLevels, false, nullptr},
      {"two levels, auto", 10, kTwoLevels, false, nullptr},
      {"recursion, auto", 10, kRecursive, false, nullptr},
      {"sharing", STACK_COMPILED, "", true, nullptr},
      {"sharing, sizes differ", STACK_COMPILED, "", true, "p->s_parsize == fn->s_parsize"},
  };
  for (auto &c : cases) {
    SetUp();
    gCg.stackModel = c.model;
    autoSpace();
    if (c.share) {
      const char *t = c.broken ? "l" : "i";
      char text[2048];
      snprintf(text, sizeof text, kSharing, t, t, t);
      c.program = text;
    }
    read(c.program.c_str());
    if (c.share) {
      Symbol *a = symFind("_a"), *b = symFind("_b");
      a->s_aliases = ptrset_new(nullptr);
      b->s_aliases = ptrset_new(nullptr);
      ptrset_add(a->s_aliases, b);
      ptrset_add(b->s_aliases, a);
    }
    // Warning mode turns a failed assertion into a message that the hook captures. It is switched
    // on just around the pass and set back to ignore at once, so the mode does not carry over into
    // the next case or test.
    zeldebug_assertMode = ZDB_ASSERT_WARNING;
    wholeProgramPass();
    zeldebug_assertMode = ZDB_ASSERT_IGNORE;
    if (c.broken == nullptr) {
      EXPECT_EQ(std::string::npos, gLines.find("(1501)")) << c.name << ": " << gLines;
    } else {
      EXPECT_NE(std::string::npos, gLines.find(std::string("(1501) assertion failure: ") + c.broken)) << c.name << ": " << gLines;
    }
  }
}

TEST_F(Wpa, FunctionAddressInAnInitialiserIsRecorded) {
  read("[v F3 `(v ~T0 @X0 1 tf ]\n[v _f `(v ~T0 @X0 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e :UE 1 ]\n}\n"
       "[v _fp `*F3 ~T0 @X0 1 e ]\n[i _fp\n@ `*F3 &U _f\n]\n"
       "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e :UE 2 ]\n}\n");
  Symbol *fp = symFind("_fp"), *f = symFind("_f");
  /* The reader measures the initialiser as it reads it: that records it. */
  ASSERT_NE(nullptr, gOptimWp.funcAddrs);
  // The table is keyed by the name of the function, and its value lists the pointer variables that
  // were given its address. No pass has run at this point.
  Vector *v = (Vector *)hash_lookup(gOptimWp.funcAddrs, "_f");
  ASSERT_NE(nullptr, v);
  ASSERT_EQ(1u, vec_size(v));
  EXPECT_EQ(fp, vec_elementAt(v, 0));
  /* Its checks are developer assertions naming the broken rule; a missing
  ** symbol is then left out of the table rather than crashing it. */
  struct {
    Symbol *func, *ptr;
    const char *broken;
  } bad[] = {
      {nullptr, fp, "func != nullptr"},
      {fp, fp, "typeIs(func->s_type, T_FTN)"},
      {f, nullptr, "pointerVar != nullptr"},
      {f, f, "ow_isFuncPointer(pointerVar->s_type)"},
  };
  zeldebug_assertMode = ZDB_ASSERT_WARNING;
  for (auto &b : bad) {
    gLines.clear();
    funcAddrAssigned(b.func, b.ptr);
    EXPECT_NE(std::string::npos, gLines.find(b.broken)) << b.broken << ": " << gLines;
  }
  zeldebug_assertMode = ZDB_ASSERT_IGNORE;
}

TEST_F(Wpa, MixedReentrancyThroughOnePointerMakesAllTargetsReentrant) {
  Type *ft = typeDerive(gTypes.tVoid, T_FTN);
  Symbol *f1 = var("_f1", ft), *f2 = var("_f2", ft), *fp = var("_fp", typeDerive(ft, T_PTR));
  f1->s_track |= ST_REENTRANT;
  pointArcNode(symPointNode(fp), symPointNode(f1), 0);
  pointArcNode(symPointNode(fp), symPointNode(f2), 0);
  while (pointGraphComplete()) {
  }
  // The whole pass is not run here, so the function list it would have supplied is made by hand.
  // The list is empty, which shows that the mark spreads from f1 to f2 through the targets of the
  // pointer and not by walking functions.
  gWpa.funcList = vec_new();
  EXPECT_TRUE(allocStackModel());
  EXPECT_TRUE(f2->s_track & ST_REENTRANT);
  EXPECT_TRUE(f1->s_track & 0x100);
  EXPECT_TRUE(f2->s_track & 0x100);
}

TEST_F(Wpa, ReturnValueNobodyUsesIsDropped) {
  /* g's value is used by main in one program and dropped in the other. */
  for (int used : {0, 1}) {
    SetUp();
    std::string text = std::string("[v _u `uc ~T0 @X0 1 e ]\n"
                                   "[v _g `(uc ~T0 @X0 1 ef ]\n{\n[e :U _g ]\n[f ]\n[e ) _u ]\n[e :UE 1 ]\n}\n"
                                   "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n") +
                       (used ? "[e = _u ( _g .. ]\n" : "[e ( _g .. ]\n") + "[e :UE 2 ]\n}\n";
    read(text.c_str());
    // The record is fetched before the pass and its statements are read after it. The value
    // survives as an O_FORCE statement if _main uses it; if not, that statement goes and a
    // statement carrying the note must be there instead.
    FuncRec *g = symFind("_g")->s_func;
    wholeProgramPass();
    bool force = false, noted = false;
    for (uint32_t i = 0; i < vec_size(g->f_trees); i++) {
      Node *t = (Node *)vec_elementAt(g->f_trees, i);
      force |= t->t_op == O_FORCE;
      noted |= t->t_text != nullptr && strstr(t->t_text, "Return value of _g is never used") != nullptr;
    }
    EXPECT_EQ(used == 1, force) << used;
    EXPECT_EQ(used == 0, noted) << used;
  }
}

TEST_F(Wpa, LongAssignmentChainsAreCut) {
  std::string decls, chain = "[e ";
  for (char c = 'a'; c <= 'h'; c++) {
    decls += std::string("[v _") + c + " `uc ~T0 @X0 1 e ]\n";
    chain += std::string("= _") + c + " ";
  }
  chain += "-> 7 `uc ]\n";
  read((decls + "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n" + chain + "[e :UE 2 ]\n}\n").c_str());
  FuncRec *f = symFind("_main")->s_func;
  wholeProgramPass();
  /* Eight targets: the innermost ones are split off until 5 nested remain. */
  uint32_t assigns = 0;
  for (uint32_t i = 0; i < vec_size(f->f_trees); i++) {
    Node *t = (Node *)vec_elementAt(f->f_trees, i);
    if (t->t_op != O_ASSIGN) break;
    assigns++;
    uint32_t nested = 0;
    // Counts the assignments below the outermost one. The chain of eight becomes one statement
    // with 5 nested, which covers six targets, and two split-off statements with one target each,
    // so three assignments stand at the front of the function.
    for (Node *r = t->t_right; r != nullptr && r->t_op == O_ASSIGN; r = r->t_right) nested++;
    EXPECT_LE(nested, 5u) << i;
  }
  EXPECT_EQ(3u, assigns);
}

// s_parmin follows the smallest size asked for and s_parsize the largest, with -1 meaning that no
// size has been set yet. In these rows a function is noted exactly when s_parmin changes: 4 and 4
// asked for 2 gives 2 and 4 and is noted, while a variadic 1 and 1 asked for 6 gives 1 and 6 and
// is not.
TEST_F(Wpa, RequiredParameterSizes) {
  struct Row {
    bool varargs;
    int32_t parmin, parsize;
    uint32_t size;
    int doubled;
    int32_t wantMin, wantSize;
    bool noted;  /* in the rounds */
  } rows[] = {
      {false, -1, 0, 3, 0, 3, 3, true},
      {false, 4, 4, 2, 0, 2, 4, true},   /* the smallest size may shrink */
      {false, 2, 2, 2, 0, 2, 2, false},  /* unchanged */
      {false, -1, 0, 2, 1, 4, 4, true},  /* doubled */
      {false, 5, 5, 0, 1, 5, 5, false},  /* doubled 0: nothing */
      {true, 1, 1, 6, 0, 1, 6, false},   /* variadic above its smallest size */
      {true, 8, 8, 6, 0, 6, 8, true},
  };
  for (auto &r : rows) {
    SetUp();
    Type *ft = typeDerive(gTypes.tVoid, T_FTN);
    if (r.varargs) ft->t_attr |= TA_VARARG;
    Symbol *f = var("_f", ft);
    f->s_paramlist = vec_new();
    f->s_parmin = r.parmin;
    f->s_parsize = r.parsize;
    gWpa.parsizeChanged = ptrset_new(nullptr);
    // Noting depends on the round number. The last check of this test sets it back to 0 and sees
    // the set stay without the function.
    gWpa.allocRound = 1;
    stack_setParsize(f, r.size, r.doubled);
    EXPECT_EQ(r.wantMin, f->s_parmin) << r.size;
    EXPECT_EQ(r.wantSize, f->s_parsize) << r.size;
    EXPECT_EQ(r.noted, ptrset_contains(gWpa.parsizeChanged, f) != 0) << r.size;
  }
  /* Through a pointer: only targets whose parameter count is the call's
  ** argument count. */
  Type *ft = typeDerive(gTypes.tVoid, T_FTN);
  Symbol *one = var("_one", ft), *two = var("_two", ft), *fp = var("_fp", typeDerive(ft, T_PTR));
  one->s_paramlist = vec_new();
  vec_add(one->s_paramlist, var("one@a", gTypes.tInt, PARVAR));
  two->s_paramlist = vec_new();
  vec_add(two->s_paramlist, var("two@a", gTypes.tInt, PARVAR));
  vec_add(two->s_paramlist, var("two@b", gTypes.tInt, PARVAR));
  pointArcNode(symPointNode(fp), symPointNode(one), 0);
  pointArcNode(symPointNode(fp), symPointNode(two), 0);
  while (pointGraphComplete()) {
  }
  // The loop above completed the graph in place of the pass, so the flag that says so is set by
  // hand.
  gSym.pointGraphCompleted = 1;
  // Builds the call (*fp)(1) node by node. It has one argument, so the size of 2 goes to _one,
  // which takes one parameter, and _two keeps its -1 although the pointer may reach it as well.
  Node *id = idNode(fp), *star = newNode(), *call = newNode(), *args = newNode();
  id->t_point = symPointNode(fp);
  star->t_op = O_STAR;
  star->t_left = id;
  args->t_op = O_CALLARGS;
  args->t_seq = vec_new();
  vec_add(args->t_seq, newTypedConst(1, gTypes.tInt));
  call->t_op = O_CALL;
  call->t_left = star;
  call->t_right = args;
  stack_callPtrSetParsize(call, 2);
  EXPECT_EQ(2, one->s_parmin);
  EXPECT_EQ(-1, two->s_parmin);
  /* Outside the rounds nothing is noted. */
  Symbol *g = var("_g", typeDerive(gTypes.tVoid, T_FTN));
  gWpa.allocRound = 0;
  stack_setParsize(g, 3, 0);
  EXPECT_FALSE(ptrset_contains(gWpa.parsizeChanged, g));
}

TEST_F(Wpa, LoopsThatDoNotSettleEndTheRun) {
  struct Row {
    int *hook;
    const char *text;
  } rows[] = {{&gWpa.loopCompletion, "Looping around pointGraphComplete\\(\\)"},
              {&gWpa.loopAllocation, "Looping around allocGlobals\\(\\)"}};
  for (auto &r : rows) {
    SetUp();
    // The exit is checked in a child process by matching its error output, so the capturing hook
    // has to be removed: text collected in gLines would stay in the child. The patterns are
    // regular expressions, hence the escaped parentheses.
    alert_setOutputHook(nullptr);
    read("[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e :UE 1 ]\n}\n");
    *r.hook = 1;
    EXPECT_EXIT(wholeProgramPass(), ::testing::ExitedWithCode(1), r.text);
  }
}

/* Last: the error of the compiled model stays counted for the process,
** and the pass stops at its first checkpoint once an error was reported. */
TEST_F(Wpa, RecursionUnderEachStackModel) {
  struct Row {
    uint32_t model;
    bool error;
    uint64_t marks;
  } rows[] = {{STACK_HYBRID | STACK_AUTOHYBRID, false, ST_RECURSIVE | ST_REENTRANT}, {STACK_COMPILED, true, 0}};
  // The row that reports an error has to come second, since a counted error makes a later pass
  // stop early and the hybrid row needs a full pass to set its marks. Under the compiled model _f
  // gets the message and neither mark.
  for (auto &r : rows) {
    SetUp();
    gCg.stackModel = r.model;
    read(kRecursive);
    wholeProgramPass();
    EXPECT_EQ(r.error, gLines.find("(1089) recursive function call to \"_f\"") != std::string::npos)
        << r.model << ": " << gLines;
    EXPECT_EQ(r.marks, symFind("_f")->s_track & (ST_RECURSIVE | ST_REENTRANT)) << r.model;
    EXPECT_FALSE(symFind("_main")->s_track & ST_REENTRANT);
  }
  /* A cycle of two functions under the compiled model: the start-up pass
  ** meets f again while examining it and stops there. */
  SetUp();
  gCg.stackModel = STACK_COMPILED;
  // _g is declared before _f because _f calls it ahead of its definition. The walk from _main goes
  // to _f, to _g and back to _f, and a result of 0 shows that it returned instead of following the
  // circle.
  read("[v _g `(v ~T0 @X0 0 e ]\n"
       "[v _f `(v ~T0 @X0 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e ( _g .. ]\n[e :UE 1 ]\n}\n"
       "[v _g `(v ~T0 @X0 1 ef ]\n{\n[e :U _g ]\n[f ]\n[e ( _f .. ]\n[e :UE 2 ]\n}\n"
       "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _f .. ]\n[e :UE 3 ]\n}\n");
  EXPECT_EQ(0, func_optimiseTrees(symFind("_main")->s_func));
  wholeProgramPass();
  /* The pass ends (1089 was reported at this position by the case above,
  ** and is reported once per position); no function became recursive. */
  EXPECT_FALSE(symFind("_f")->s_track & ST_RECURSIVE);
  EXPECT_FALSE(symFind("_g")->s_track & ST_RECURSIVE);
}

}  // namespace
