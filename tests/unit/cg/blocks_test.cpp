// Basic blocks, the per-function optimisation, register variables at
// function entry, the bank state and the block emission.  Programs are read
// from intermediate code, their statements lowered into the functions'
// trees as the reader stores them, and run through the whole-program pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "alloc.h"
#include "bitset.h"
#include "callgraph.h"
#include "dump.h"
#include "fold.h"
#include "frame.h"
#include "func.h"
#include "hash.h"
#include "matrix.h"
#include "interrupts.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "optim.h"
#include "optimfunc.h"
#include "optimwp.h"
#include "ptrset.h"
#include "space.h"
#include "stackmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"

extern int (*cgt_genTreeHook)(Node *tree, uint32_t goal, Bitset *regs);
extern Node *(*cgt_rewriteHook)(Node *tree);
extern void (*cgt_emitHook)(Node *statement);

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

class Blocks : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    cgtest::freshPassModules();
    optim_resetFunc();
    cgt_genTreeHook = nullptr;
    cgtest::beginPass();
    gLines.clear();
    alert_setOutputHook(capture);
    alert_setErrorLimit(100);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    cgt_genTreeHook = nullptr;
    gLex.curFunc = nullptr;
  }
  /* Reads the program; every function's statements become its trees. */
  void read(const char *text) {
    cgtest::readAsTrees(text, 1);
  }
  void autoSpace() {
    VarSpace *s = varspaceMake("BANK0", 8, nullptr, 1, VS_AUTOS);
    s->v_size = 0x100;
    vec_add(gSpace.autos, s);
  }
  /* main's body in intermediate code, with its locals declared first. */
  void program(const char *globals, const char *body) {
    autoSpace();
    std::string t = std::string(globals) + "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n" + body + "[e :UE 99 ]\n}\n";
    read(t.c_str());
  }
  FuncRec *mainRec() { return symFind("_main")->s_func; }
  /* Block i's statements in the dump's form, joined by " | ". */
  std::string stmts(FuncRec *f, uint32_t i) {
    Block *b = (Block *)vec_elementAt(f->f_blocks, i);
    std::string s;
    for (uint32_t k = 0; k < vec_size(b->b_stmts); k++) s += (k ? " | " : "") + std::string(dump_tree((Node *)vec_elementAt(b->b_stmts, k)));
    return s;
  }
  Block *blk(FuncRec *f, uint32_t i) { return (Block *)vec_elementAt(f->f_blocks, i); }
};

TEST_F(Blocks, ConstantsReplacedAndDeadSingleStoresGo) {
  program("[v _g `i ~T0 @X0 1 e ]\n",
          "[v _a `i ~T0 @X0 1 a ]\n[v _b `i ~T0 @X0 1 a ]\n[e = _a -> 5 `i ]\n[e = _b + _a -> 1 `i ]\n[e = _g _b ]\n");
  wholeProgramPass();
  FuncRec *f = mainRec();
  ASSERT_GE(vec_size(f->f_blocks), 1u);
  EXPECT_EQ("= _g 6:i", stmts(f, 0));
  EXPECT_EQ(std::string::npos, gLines.find("(748)")) << gLines;
}

TEST_F(Blocks, RedundantBranchKeepsItsCall) {
  program("[v _f `(i ~T0 @X0 0 ef ]\n[v _x `i ~T0 @X0 1 e ]\n",
          "[e $ ! != ( _f .. -> 0 `i 2 ]\n[e :U 2 ]\n[e = _x -> 1 `i ]\n");
  wholeProgramPass();
  FuncRec *f = mainRec();
  std::string all;
  for (uint32_t i = 0; i < vec_size(f->f_blocks); i++)
    all += std::to_string(blk(f, i)->b_label) + ":" + stmts(f, i) + "\n";
  EXPECT_NE(std::string::npos, all.find("_f")) << all;
  EXPECT_EQ(std::string::npos, all.find("$ ")) << all;

}

TEST_F(Blocks, ReadBeforeAssignmentIsReportedOnce) {
  program("[v _g `i ~T0 @X0 1 e ]\n", "[v _a `i ~T0 @X0 1 a ]\n[e = _g _a ]\n[e = _g _a ]\n");
  wholeProgramPass();
  size_t at = gLines.find("(748)");
  ASSERT_NE(std::string::npos, at) << gLines;

  EXPECT_NE(std::string::npos, gLines.find("\"a\"", at)) << gLines;
  EXPECT_EQ(std::string::npos, gLines.find("(748)", at + 1)) << gLines;
}

TEST_F(Blocks, BlockShapes) {
  /* Only the closing label: one empty block 0. */
  program("", "");
  wholeProgramPass();
  ASSERT_EQ(1u, vec_size(mainRec()->f_blocks));
  EXPECT_EQ(0u, vec_size(blk(mainRec(), 0)->b_stmts));
  EXPECT_EQ(0u, blk(mainRec(), 0)->b_num);
}

TEST_F(Blocks, TwoLabelsAndAStatementAfterAJump) {
  program("[v _x `i ~T0 @X0 1 e ]\n",
          "[e :U 5 ]\n[e :U 6 ]\n[e = _x -> 1 `i ]\n[e $U 6 ]\n[e = _x -> 2 `i ]\n");
  FuncRec *f = mainRec();
  wholeProgramPass();
  /* Blocks are built again here without the optimiser, to see them as
  ** construction leaves them. */
  func_buildBlocks(f);
  ASSERT_GE(vec_size(f->f_blocks), 4u);
  Block *b0 = blk(f, 0), *b1 = blk(f, 1), *b2 = blk(f, 2);
  /* The first label's block is empty, the second's ends with the jump;
  ** the statement after it has a fresh label of its own. */
  EXPECT_EQ(0u, vec_size(b0->b_stmts));
  EXPECT_EQ(2u, vec_size(b1->b_stmts));
  Node *jump = (Node *)vec_top(b1->b_stmts);
  ASSERT_EQ(O_JUMP, jump->t_op);
  EXPECT_EQ(b1->b_label, jump->t_left->t_val);
  EXPECT_EQ(1u, vec_size(b2->b_stmts));
  EXPECT_NE(0, b2->b_label);
  EXPECT_NE(b0->b_label, b2->b_label);
  EXPECT_NE(b1->b_label, b2->b_label);
  func_optimiseBlocks(f);
  EXPECT_EQ(blk(f, 1), blk(f, 0)->b_next);
}

TEST_F(Blocks, UseRecordsOfAConstantThenACompoundStore) {
  program("", "[v _x `i ~T0 @X0 1 a ]\n[e = _x -> 3 `i ]\n");
  FuncRec *f = mainRec();
  wholeProgramPass();
  func_buildBlocks(f);
  ASSERT_EQ(1u, vec_size(f->f_locals));
  Symbol *x = (Symbol *)vec_elementAt(f->f_locals, 0);
  BlockVar *v = blk_var(blk(f, 0), x);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(0x21u, v->v_use);
  EXPECT_EQ(0x2u, v->v_state & 0x2);
  EXPECT_EQ(3, v->v_constval);
  EXPECT_EQ(v->v_first, v->v_firstset);
}

TEST_F(Blocks, UseRecordsAfterCompoundAndPointerWrites) {
  /* Each case: main's body, the variables looked at, and the use and state
  ** bits each of them must have and must not have in block 0. */
  struct Want {
    const char *var;
    uint32_t useOn, useOff, stateOn, stateOff;
  };
  struct {
    const char *name, *body;
    std::vector<Want> want;
  } cases[] = {
      {"x = 3 then x += y",
       "[v _x `i ~T0 @X0 1 a ]\n[v _y `i ~T0 @X0 1 a ]\n[e = _y _g ]\n[e = _x -> 3 `i ]\n[e =+ _x _y ]\n[e = _g _x ]\n",
       {{"x", VU_DEADIN | VU_WRITTEN | VU_READ, VU_PARTIAL, 0, VS_CONSTOUT}}},
      {"a write through a pointer to a or b",
       "[v _a `i ~T0 @X0 1 a ]\n[v _b `i ~T0 @X0 1 a ]\n[v _p `*i ~T0 @X0 1 a ]\n[e = _p &U _a ]\n"
       "[e $ _g 1 ]\n[e = _p &U _b ]\n[e :U 1 ]\n[e = _a -> 4 `i ]\n[e = *U _p -> 7 `i ]\n[e = _g + _a _b ]\n",
       {{"a", VU_PARTIAL, VU_WRITTEN, 0, VS_CONSTOUT}, {"b", VU_PARTIAL, VU_WRITTEN, 0, VS_CONSTOUT}}},
  };
  for (auto &c : cases) {
    SetUp();
    program("[v _g `i ~T0 @X0 1 e ]\n", c.body);
    FuncRec *f = mainRec();
    wholeProgramPass();
    func_buildBlocks(f);
    for (const Want &w : c.want) {
      BlockVar *v = nullptr;
      for (uint32_t b = 0; b < vec_size(f->f_blocks) && v == nullptr; b++)
        for (uint32_t i = 0; i < vec_size(f->f_locals); i++) {
          Symbol *s = (Symbol *)vec_elementAt(f->f_locals, i);
          BlockVar *r = blk_var(blk(f, b), s);
          if (r != nullptr && r->v_count != 0 && std::string(s->s_basename) == std::string("main@") + w.var &&
              (r->v_use & (VU_WRITTEN | VU_PARTIAL)))
            v = r;
        }
      ASSERT_NE(nullptr, v) << c.name << " " << w.var;
      EXPECT_EQ(w.useOn, v->v_use & w.useOn) << c.name << " " << w.var;
      EXPECT_EQ(0u, v->v_use & w.useOff) << c.name << " " << w.var;
      EXPECT_EQ(w.stateOn, v->v_state & w.stateOn) << c.name << " " << w.var;
      EXPECT_EQ(0u, v->v_state & w.stateOff) << c.name << " " << w.var;
    }
  }
}

/* Hand-made flow graphs for the reachability test. */
struct Graph {
  std::vector<Block *> b;
  explicit Graph(uint32_t n) {
    for (uint32_t i = 0; i < n; i++) {
      Block *x = new Block{};
      x->b_num = i;
      x->b_preds = vec_new();
      x->b_succ = vec_new();
      b.push_back(x);
    }
  }
  void arc(uint32_t from, uint32_t to) {
    vec_add(b[from]->b_succ, b[to]);
    vec_add(b[to]->b_preds, b[from]);
  }
  ~Graph() {
    for (Block *x : b) {
      vec_destroy(x->b_preds);
      vec_destroy(x->b_succ);
      delete x;
    }
  }
};

TEST_F(Blocks, LoopEnteredFromNowhereIsUnreachable) {
  Graph g(4);
  g.arc(0, 1);  /* 0 -> 1; 2 <-> 3 a loop nobody enters */
  g.arc(2, 3);
  g.arc(3, 2);
  Vector *proved = vec_new();
  EXPECT_TRUE(blk_predsWithinFrom(g.b[2], 0, g.b[2], proved));
  vec_removeAll(proved);
  g.arc(0, 2);
  EXPECT_FALSE(blk_predsWithinFrom(g.b[2], 0, g.b[2], proved));
  vec_destroy(proved);
}

int failMatch(Node *, uint32_t, Bitset *) { return 0; }

TEST_F(Blocks, FailedTrialMatchRequeuesThenReports) {
  program("[v _x `i ~T0 @X0 1 e ]\n", "[e = _x -> 1 `i ]\n");
  FuncRec *f = mainRec();
  cgt_genTreeHook = failMatch;
  struct Case {
    uint32_t round;
    bool requeued;
    bool reported;
  } cases[] = {{1, true, false}, {3, true, false}, {4, false, true}};
  for (const Case &c : cases) {
    gLines.clear();
    optim_resetFunc();
    gWpa.allocRound = c.round;
    Node *t = (Node *)vec_elementAt(f->f_trees, 0);
    EXPECT_EQ(c.reported ? 0 : 1, stmt_trialMatch(f, t, nullptr)) << c.round;
    EXPECT_EQ(c.requeued, gOptFunc.requeue != nullptr && vec_size(gOptFunc.requeue) == 1) << c.round;
    EXPECT_EQ(c.reported, gLines.find("(712)") != std::string::npos) << c.round << gLines;
  }
}

/* Fails until a register variable gives up register 3, as a selection
** that needs register 3 would. */
int wantsReg3(Node *, uint32_t, Bitset *regs) {
  bitset_empty(&regsWanted);
  if (regs != nullptr && bitset_contains(regs, 3) && !bitset_contains(gFrame.regsHeld, 3)) return 1;
  bitset_add(&regsWanted, 3);
  return 0;
}

TEST_F(Blocks, TrialMatchWantingARegister) {
  program("[v _x `i ~T0 @X0 1 e ]\n", "[e = _x -> 1 `i ]\n");
  FuncRec *f = mainRec();
  Node *t = (Node *)vec_elementAt(f->f_trees, 0);
  cgt_genTreeHook = wantsReg3;
  bitset_add(&regsAll, 3);
  /* Nothing holds register 3 but the selection still fails: queued before
  ** round 4, then 1466 with the backspace as its argument. */
  struct {
    uint32_t round;
    bool requeued, reported;
  } cases[] = {{2, true, false}, {4, false, true}};
  bitset_add(&gFrame.regsHeld, 3);
  for (auto &c : cases) {
    gLines.clear();
    optim_resetFunc();
    gWpa.allocRound = c.round;
    EXPECT_EQ(c.reported ? 0 : 1, stmt_trialMatch(f, t, nullptr)) << c.round;
    EXPECT_EQ(c.requeued, gOptFunc.requeue != nullptr && vec_size(gOptFunc.requeue) == 1) << c.round;
    EXPECT_EQ(c.reported, gLines.find("(1466) registers \b unavailable") != std::string::npos) << c.round << gLines;
    EXPECT_EQ(std::string::npos, gLines.find("(712)")) << c.round;
  }
  /* A register variable in register 3 gives it back: the match succeeds
  ** and the variable is in memory again. */
  gLines.clear();
  optim_resetFunc();
  Symbol *v = symNewFake();
  symSetInReg(v, 3);
  Vector *inregs = vec_new();
  vec_add(inregs, v);
  EXPECT_EQ(1, stmt_trialMatch(f, t, inregs));
  EXPECT_EQ(0u, v->s_reg);
  EXPECT_FALSE(bitset_contains(gFrame.regsHeld, 3));
  EXPECT_EQ(ST_INMEM, v->s_track & (ST_INMEM | ST_ASSIGNED));
  EXPECT_EQ("", gLines);
  vec_destroy(inregs);
  cgt_genTreeHook = nullptr;
}

TEST_F(Blocks, BankStateMerge) {
  uint64_t k, v;
  bankState_merge(0b1111, 0b1010, 0b0111, 0b0011, &k, &v);
  EXPECT_EQ(0b0110u, k);
  EXPECT_EQ(0b1010u, v);
}

TEST_F(Blocks, BankStateAcrossCalls) {
  program("[v _f `(v ~T0 @X0 0 ef ]\n", "");
  Symbol *f = symFind("_f");
  Node *call = buildtree(O_CALL, idNode(f), newNode());
  call->t_right->t_op = O_EMPTY;
  gOptFunc.bankTracking = 1;
  gWpa.optimPhase = 5;
  suppress_output = 1;
  gCg.globopt = 9;
  /* Two callers disagreeing on bit 0 leave it unknown; bit 1 stays. */
  gOptFunc.bankKnown = 0x3, gOptFunc.bankValues = 0x3;
  bankState_noteCall(call);
  gOptFunc.bankKnown = 0x3, gOptFunc.bankValues = 0x2;
  bankState_noteCall(call);
  EXPECT_EQ(0x2u, f->s_inknown);
  EXPECT_EQ(0x2u, f->s_invalues & f->s_inknown);
  /* Without optimisation, a reentrant model or a reentrant callee,
  ** nothing known is passed. */
  gCg.globopt = 1;
  f->s_inset = 0;
  gOptFunc.bankKnown = 0x3;
  bankState_noteCall(call);
  EXPECT_EQ(0u, f->s_inknown);
  /* The callee's exit flows back over the bits it keeps. */
  f->s_keepmask = 0x1, f->s_outknown = 0x4, f->s_outvalues = 0x4;
  gOptFunc.bankKnown = 0x3, gOptFunc.bankValues = 0x1;
  bankState_afterCall(call);
  EXPECT_EQ(0x5u, gOptFunc.bankKnown);
  EXPECT_EQ(0x5u, gOptFunc.bankValues & gOptFunc.bankKnown);
  /* A call through a pointer without targets leaves the state. */
  Symbol *p = symFind("_f");
  Node *ind = buildtree(O_CALL, newNode(), newNode());
  ind->t_left->t_op = O_STAR;
  ind->t_left->t_left = newNode();
  ind->t_left->t_left->t_op = O_ID;
  ind->t_left->t_left->t_sym = p;
  ind->t_left->t_left->t_point = nullptr;
  gOptFunc.bankKnown = 0x3, gOptFunc.bankValues = 0x1;
  bankState_afterCall(ind);
  EXPECT_EQ(0x3u, gOptFunc.bankKnown);
  EXPECT_EQ(0x1u, gOptFunc.bankValues);
  suppress_output = 0;
}

}  // namespace

namespace {

/* A function record with n hand-made blocks, each with the records of the
** same vars, falling through from one to the next. */
struct HandFunc {
  FuncRec *f;
  std::vector<Symbol *> vars;
  HandFunc(uint32_t n, uint32_t nvars) {
    f = new FuncRec{};
    f->f_blocks = vec_new();
    f->f_locals = vec_new();
    f->f_regcands = vec_new();
    f->f_regchosen = vec_new();
    f->f_labelblk = matrix_new(1);
    f->f_mat1 = matrix_new(1);
    f->f_mat3 = matrix_new(3);
    f->f_funcsym = symNewFake();
    f->f_funcsym->s_type = typeDerive(gTypes.tVoid, T_FTN);
    f->f_funcsym->s_paramlist = vec_new();
    f->f_funcsym->s_func = f;
    for (uint32_t k = 0; k < nvars; k++) {
      Symbol *s = symNewFake();
      s->s_type = gTypes.tInt;
      s->s_storage = AUTOVAR;
      s->s_refcount = 1;
      vars.push_back(s);
      vec_add(f->f_locals, s);
    }
    for (uint32_t i = 0; i < n; i++) {
      f->f_curblk = nullptr;
      Block *b = new Block{};
      b->b_stmts = vec_new();
      b->b_succ = vec_new();
      b->b_preds = vec_new();
      b->b_vars = vec_new();
      b->b_varmap = hash_new(71, hashSerial, sameSym);
      b->b_func = f;
      b->b_num = i;
      b->b_label = (int64_t)newLabel();
      uint64_t key = (uint64_t)b->b_label;
      matrix_set(f->f_labelblk, (uint64_t)(uintptr_t)b, 1, &key);
      for (Symbol *s : vars) {
        BlockVar *v = new BlockVar{};
        v->v_sym = s;
        v->v_class = AUTOVAR;
        hash_put(b->b_varmap, s, v);
        vec_add(b->b_vars, v);
      }
      vec_add(f->f_blocks, b);
    }
  }
  static uint32_t hashSerial(const void *k) { return ((const Symbol *)k)->s_serial; }
  static int sameSym(const void *a, const void *b) { return a != b; }
  Block *blk(uint32_t i) { return (Block *)vec_elementAt(f->f_blocks, i); }
};

TEST_F(Blocks, ConstantReplacementLimit) {
  struct Case {
    uint32_t blocks, records, kept;  /* kept per block; 0 with every block left out */
  } cases[] = {{2000, 2, 0}, {100, 30, 20}, {100, 20, 20}};
  for (const Case &c : cases) {
    HandFunc h(c.blocks, c.records);
    for (uint32_t i = 0; i < c.blocks; i++) vec_add(h.blk(i)->b_stmts, newTypedConst(1, gTypes.tInt));
    func_optimiseBlocks(h.f);
    ASSERT_EQ(c.blocks, vec_size(h.f->f_blocks));
    Block *b = h.blk(c.blocks / 2);
    uint32_t kept = 0;
    for (uint32_t k = 0; k < c.records; k++) kept += !(((BlockVar *)vec_elementAt(b->b_vars, k))->v_skip & V_SKIP);
    if (c.kept == 0) {
      EXPECT_TRUE(b->b_flags & B_SKIP) << c.blocks;
    } else {
      EXPECT_FALSE(b->b_flags & B_SKIP) << c.blocks;
      EXPECT_EQ(c.kept, kept) << c.blocks << "x" << c.records;
    }
  }
}

TEST_F(Blocks, ThreadingOverEmptyBlocksButNotAroundATwoBlockCycle) {
  /* 0 -> 1 (empty) -> 2: 1's label goes to 2.  3 and 4 empty and pointing
  ** at each other keep their labels. */
  HandFunc h(3, 0);
  Block *e2 = h.blk(2);
  int64_t l1 = h.blk(1)->b_label;  /* block 1 goes as unreachable */
  vec_add(h.blk(0)->b_stmts, newTypedConst(1, gTypes.tInt));
  func_optimiseBlocks(h.f);
  EXPECT_EQ(e2, func_labelBlock(h.f, l1));
  EXPECT_EQ(e2, h.blk(0)->b_next);
  HandFunc c(5, 0);
  Block *b3 = c.blk(3), *b4 = c.blk(4);
  (void)b4;
  /* A statement-free pair that points at each other: jumps made links. */
  Node *j3 = buildtree(O_JUMP, newLabelConst(c.blk(2)->b_label), nullptr);
  vec_add(c.blk(1)->b_stmts, j3);
  Node *j2 = buildtree(O_JUMP, newLabelConst(c.blk(1)->b_label), nullptr);
  vec_add(c.blk(2)->b_stmts, j2);
  func_optimiseBlocks(c.f);
  EXPECT_EQ(c.blk(1), func_labelBlock(c.f, c.blk(1)->b_label));
  (void)b3;
}

TEST_F(Blocks, IdenticalBlocksMergeOnlyWhenAnotherChangeRunsARound) {
  /* 0 branches to 2 or falls to 1; 1 and 2 store the same and go to 3;
  ** 4 is the closing label's. */
  const char *branch = "[e $ != ( _f .. -> 0 `i 3 ]\n[e = _x -> 1 `i ]\n[e $U 4 ]\n[e :U 3 ]\n[e = _x -> 1 `i ]\n[e :U 4 ]\n[e = _y -> 3 `i ]\n";
  struct Case {
    const char *before;
    uint32_t blocks;
  } cases[] = {
      {"", 5},  /* nothing else changes: both stay */
      {"[e = _a -> 2 `i ]\n[e = _y _a ]\n", 4},  /* a replacement runs another round */
  };
  for (const Case &c : cases) {
    SetUp();
    program("[v _f `(i ~T0 @X0 0 ef ]\n[v _x `i ~T0 @X0 1 e ]\n[v _y `i ~T0 @X0 1 e ]\n",
            (std::string("[v _a `i ~T0 @X0 1 a ]\n") + c.before + branch).c_str());
    wholeProgramPass();
    FuncRec *f = mainRec();
    std::string all;
    for (uint32_t i = 0; i < vec_size(f->f_blocks); i++) all += std::to_string(blk(f, i)->b_label) + ":" + stmts(f, i) + "\n";
    EXPECT_EQ(c.blocks, vec_size(f->f_blocks)) << c.before << all;
    if (c.blocks == 5) {
      EXPECT_EQ(blk(f, 1), func_labelBlock(f, blk(f, 2)->b_label));
    }
  }
}

TEST_F(Blocks, BranchToAMergedBlockLeadsToTheKeptOne) {
  /* 1 and 5 store the same and go to 4; 3 branches to 5 or falls to 6, so
  ** its branch stays and still names 5's label once 5 is merged into 1. */
  program("[v _f `(i ~T0 @X0 0 ef ]\n[v _x `i ~T0 @X0 1 e ]\n[v _y `i ~T0 @X0 1 e ]\n",
          "[v _a `i ~T0 @X0 1 a ]\n[e = _a -> 2 `i ]\n[e = _y _a ]\n"
          "[e $ != ( _f .. -> 0 `i 3 ]\n[e = _x -> 1 `i ]\n[e $U 4 ]\n"
          "[e :U 3 ]\n[e $ != ( _f .. -> 0 `i 5 ]\n[e = _y -> 2 `i ]\n[e $U 4 ]\n"
          "[e :U 5 ]\n[e = _x -> 1 `i ]\n[e :U 4 ]\n[e = _y -> 3 `i ]\n");
  wholeProgramPass();
  FuncRec *f = mainRec();
  std::string all;
  int branches = 0;
  for (uint32_t i = 0; i < vec_size(f->f_blocks); i++) all += std::to_string(blk(f, i)->b_label) + ":" + stmts(f, i) + "\n";
  for (uint32_t i = 0; i < vec_size(f->f_blocks); i++) {
    Block *b = blk(f, i);
    Node *last = vec_size(b->b_stmts) > 0 ? (Node *)vec_top(b->b_stmts) : nullptr;
    if (last == nullptr || last->t_op != O_CBRANCH) continue;
    branches++;
    Block *to = func_labelBlock(f, last->t_right->t_val);
    EXPECT_TRUE(to != nullptr && vec_indexOf(f->f_blocks, to) < vec_size(f->f_blocks))
        << "branch in " << b->b_label << " to " << last->t_right->t_val << "\n" << all;
  }
  EXPECT_EQ(2, branches) << all;
  EXPECT_EQ(6u, vec_size(f->f_blocks)) << all;  /* 5 went; the last is the closing label's */
}

TEST_F(Blocks, RegisterParameterStoredAtEntryOnlyWhenLive) {
  for (bool live : {true, false}) {
    HandFunc h(1, 1);
    Symbol *p = h.vars[0];
    p->s_storage = PARVAR;
    p->s_preg = 1;
    vec_add(h.f->f_funcsym->s_paramlist, p);
    BlockVar *r = blk_var(h.blk(0), p);
    r->v_use = live ? VU_READ : VU_DEADIN;
    func_enterRegVars(h.f);
    EXPECT_EQ(live, (p->s_track & 0x10000) != 0) << live;
    blk_loadRegVars(h.f);
    EXPECT_EQ(0u, p->s_track & 0x10000);
  }
}

uint32_t proposeR2(Symbol *, Bitset *allowed) { return bitset_contains(allowed, 2) ? 2 : 0; }

TEST_F(Blocks, NoRegisterVariablesWithoutOptimisation) {
  HandFunc h(1, 1);
  gOptFunc.regHook = proposeR2;
  Bitset *allowed = bitset_new();
  bitset_add(&allowed, 2);
  gCg.globopt = 1;
  data_stack_model = 0;
  EXPECT_EQ(0u, func_regVarsPass(h.blk(0), h.vars[0], allowed));
  gOptFunc.regHook = nullptr;
  bitset_destroy(allowed);
}

TEST_F(Blocks, SwappedParameterRegistersSpillOne) {
  HandFunc h(1, 2);
  Symbol *a = h.vars[0], *b = h.vars[1];
  for (Symbol *s : {a, b}) s->s_storage = PARVAR, vec_add(h.f->f_funcsym->s_paramlist, s);
  a->s_reg = 1, b->s_reg = 2;
  blk_var(h.blk(0), a)->v_reg = 2;
  blk_var(h.blk(0), b)->v_reg = 1;
  blk_loadRegVars(h.f);
  int spilled = ((a->s_track & 0x1000000) != 0) + ((b->s_track & 0x1000000) != 0);
  EXPECT_EQ(1, spilled);
}

TEST_F(Blocks, VarOrderWeights) {
  auto mk = [](uint32_t refs, uint64_t track, uint64_t flags) {
    Symbol *s = symNewFake();
    s->s_type = gTypes.tInt;
    s->s_refcount = refs;
    s->s_track = track;
    s->s_flags = flags;
    return s;
  };
  Symbol *plain = mk(2, 0, 0), *vol = mk(2, 0x10, 0), *absolute = mk(50, 0, ABSADDR), *more = mk(3, 0, 0);
  EXPECT_LT(varOrder(plain, vol), 0);
  EXPECT_LT(varOrder(plain, more), 0);
  EXPECT_LT(varOrder(absolute, plain), 0);
  Symbol *abs2 = mk(9, 0, ABSADDR);
  EXPECT_EQ(varOrder(absolute, abs2) < 0, absolute->s_serial < abs2->s_serial);
}

TEST_F(Blocks, VarOrderWeightTable) {
  /* The weight of each case, read as its order against an absolute symbol
  ** (weight 0): element size x references, x5 near, x5 volatile, +5 off
  ** the persistent list, times 256 per byte of the whole object. */
  Symbol *zero = symNewFake();
  zero->s_type = gTypes.tInt;
  zero->s_flags = ABSADDR;
  zero->s_serial = 0;
  struct {
    const char *name;
    Type *type;
    uint32_t refs;
    bool isVolatile, persistent;
    int32_t weight;
  } cases[] = {
      {"plain", gTypes.tInt, 2, false, false, (2 * 2 + 5) * 256 / 2},
      {"persistent", gTypes.tInt, 2, false, true, 2 * 2 * 256 / 2},
      {"volatile", gTypes.tInt, 2, true, false, (2 * 2 * 5 + 5) * 256 / 2},
      {"near", typeAddQual(gTypes.tInt, 0x8), 2, false, false, (2 * 2 * 5 + 5) * 256 / 2},
      {"near, volatile, persistent", typeAddQual(gTypes.tInt, 0x8), 2, true, true, 2 * 2 * 25 * 256 / 2},
      {"array of 3 bytes", typeArrayOf(gTypes.tUchar, 3), 2, false, false, (1 * 2 + 5) * 256 / 3},
      {"unreferenced", gTypes.tInt, 0, false, false, 5 * 256 / 2},
  };
  for (auto &c : cases) {
    Symbol *s = symNewFake();
    s->s_type = c.type;
    s->s_refcount = c.refs;
    if (c.isVolatile) s->s_track |= ST_VOLATILE;
    if (c.persistent) s->s_datalist = &gAlloc.nvList;
    EXPECT_EQ(c.weight, varOrder(s, zero)) << c.name;
  }
}

TEST_F(Blocks, EmptyTwoBlockCycleIsNotThreaded) {
  /* 0 falls into 1; 1 and 2 are empty, each jumping to the other; 3 ends.
  ** Threading would send each label round the cycle: both stay. */
  HandFunc c(4, 0);
  vec_add(c.blk(0)->b_stmts, newTypedConst(1, gTypes.tInt));
  vec_add(c.blk(1)->b_stmts, buildtree(O_JUMP, newLabelConst(c.blk(2)->b_label), nullptr));
  vec_add(c.blk(2)->b_stmts, buildtree(O_JUMP, newLabelConst(c.blk(1)->b_label), nullptr));
  Block *b1 = c.blk(1), *b2 = c.blk(2);
  func_optimiseBlocks(c.f);
  EXPECT_EQ(b1, func_labelBlock(c.f, b1->b_label));
  EXPECT_EQ(b2, func_labelBlock(c.f, b2->b_label));
  EXPECT_EQ(b2, b1->b_next);
  EXPECT_EQ(b1, b2->b_next);
}

TEST_F(Blocks, BankStateOfAnEmission) {
  HandFunc h(1, 0);
  Symbol *fn = h.f->f_funcsym;
  fn->s_basename = "_isr";
  if (gCg.asmCalled == nullptr) gCg.asmCalled = hash_new(16, hash_string, hash_stringCompare);
  gCg.globopt = 9;
  gOptFunc.bankTracking = 1;
  /* One block: the entry state is block 0's, its exit the function's. */
  fn->s_inknown = 0x3, fn->s_invalues = 0x1;
  emitFunctionBlocksPlain(h.f);
  emitFunctionBlocks(h.f);
  EXPECT_EQ(0x3u, h.blk(0)->b_inknown);
  EXPECT_EQ(0x3u, fn->s_outknown);
  EXPECT_EQ(0x1u, fn->s_outvalues & fn->s_outknown);
  /* Without optimisation the summary is cleared: callers assume nothing. */
  gCg.globopt = 1;
  emitFunctionBlocks(h.f);
  EXPECT_EQ(0u, fn->s_outknown);
  EXPECT_EQ(0u, fn->s_keepmask);
  gCg.globopt = 9;
  /* Inline assembly forgets every bit. */
  Node *asmStmt = newNode();
  asmStmt->t_op = O_ASM;
  vec_add(h.blk(0)->b_stmts, asmStmt);
  emitFunctionBlocks(h.f);
  EXPECT_EQ(0u, fn->s_outknown);
  /* Called from assembly: nothing known at entry. */
  vec_removeAll(h.blk(0)->b_stmts);
  freeTree(asmStmt);
  hash_put(gCg.asmCalled, "_isr", (void *)1);
  emitFunctionBlocksPlain(h.f);
  EXPECT_EQ(0u, fn->s_startknown);
  hash_remove(gCg.asmCalled, "_isr");
  suppress_output = 0;
}

}  // namespace

namespace {

int gRewrites;
Node *alwaysRewrites(Node *tree) {
  gRewrites++;
  gTrees.changed = 1;
  return tree;
}

TEST_F(Blocks, TreesFromSequencesStopARewriteThatNeverSettles) {
  program("[v _x `i ~T0 @X0 1 e ]\n", "[e = _x -> 1 `i ]\n");
  FuncRec *f = mainRec();
  for (uint32_t i = 0; i < vec_size(f->f_trees); i++) freeTree((Node *)vec_elementAt(f->f_trees, i));
  vec_removeAll(f->f_trees);
  f->f_entry = nullptr;
  cgt_rewriteHook = alwaysRewrites;
  gRewrites = 0;
  EXPECT_EQ(1, func_rebuildTrees(f));
  cgt_rewriteHook = nullptr;
  ASSERT_NE(nullptr, f->f_entry);
  EXPECT_EQ(O_LABEL, f->f_entry->t_op);
  ASSERT_EQ(vec_size(f->f_seqs) - 1, vec_size(f->f_trees));
  EXPECT_EQ(std::string("= _x 1:i"), dump_tree((Node *)vec_elementAt(f->f_trees, 0)));
  /* Each statement stops at the bound. */
  EXPECT_EQ((int)(vec_size(f->f_seqs) * OPTIM_REWRITELIMIT), gRewrites);
  /* Trees already there are kept. */
  EXPECT_EQ(0, func_rebuildTrees(f));
}

}  // namespace

namespace {

/* Statement 1 turns bit 1 on when bit 0 is known, statement 2 turns bit 0
** off when bit 1 is known: around a loop the exits never settle. */
void oscillate(Node *s) {
  if (s->t_val == 1) {
    if (bankState_isKnown(1)) bankState_set(2, 2);
    else bankState_forget(2);
  } else {
    if (bankState_isKnown(2)) bankState_forget(1);
    else bankState_set(1, 1);
  }
}

/* main sets bit 1 before its two calls of f; f turns bit 1 the other way
** from what it finds at its entry.  f's summary and its entry then chase
** each other round after round. */
void chase(Node *s) {
  if (s->t_op == O_CALL) return;
  if (gLex.curFunc == symFind("_main") || !bankState_isKnown(2)) bankState_set(2, 2);
  else bankState_forget(2);
}

TEST_F(Blocks, PropagationStopsAfterAnUnchangedRoundAndRunsAtMostFive) {
  struct {
    void (*hook)(Node *);
    uint32_t globopt;
    uint32_t rounds;
  } cases[] = {{nullptr, 1, 1}, {chase, 9, (uint32_t)OPTIM_BANKROUNDS}};
  for (auto &c : cases) {
    SetUp();
    gCg.globopt = c.globopt;
    program("[v _g `i ~T0 @X0 1 e ]\n[v _f `(v ~T0 @X0 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e = _g -> 2 `i ]\n[e :UE 1 ]\n}\n",
            "[e = _g -> 1 `i ]\n[e ( _f .. ]\n[e ( _f .. ]\n");
    wholeProgramPass();
    ASSERT_TRUE(gOptFunc.bankTracking);
    cgt_emitHook = c.hook;
    EXPECT_EQ(c.rounds, bank_propagate());
    cgt_emitHook = nullptr;
    suppress_output = 0;
  }
}

/* main sets bit 1; f sets bit 2 when it finds bit 1 known; h changes
** nothing. */
uint32_t gEmitted;
void settle(Node *s) {
  gEmitted++;
  if (s->t_op == O_CALL) return;
  if (gLex.curFunc == symFind("_main")) bankState_set(2, 2);
  else if (gLex.curFunc == symFind("_f")) {
    if (bankState_isKnown(2)) bankState_set(4, 4);
    else bankState_forget(4);
  }
}

TEST_F(Blocks, PropagationReemitsOnlyWhatChangedAndReachesTheSameStates) {
  gCg.globopt = 9;
  program("[v _g `i ~T0 @X0 1 e ]\n"
          "[v _f `(v ~T0 @X0 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e = _g -> 2 `i ]\n[e :UE 1 ]\n}\n"
          "[v _h `(v ~T0 @X0 1 ef ]\n{\n[e :U _h ]\n[f ]\n[e = _g -> 3 `i ]\n[e :UE 2 ]\n}\n",
          "[e = _g -> 1 `i ]\n[e ( _f .. ]\n[e ( _h .. ]\n");
  wholeProgramPass();
  cgt_emitHook = settle;
  auto states = [] {
    std::vector<uint64_t> all;
    for (const char *name : {"_main", "_f", "_h"}) {
      Symbol *fn = symFind(name);
      all.insert(all.end(), {fn->s_inknown, fn->s_invalues, fn->s_keepmask, fn->s_outknown, fn->s_outvalues});
      for (uint32_t i = 0; i < vec_size(fn->s_func->f_blocks); i++) {
        Block *b = (Block *)vec_elementAt(fn->s_func->f_blocks, i);
        all.insert(all.end(), {b->b_inknown, b->b_invalues, b->b_outknown, b->b_outvalues, b->b_keepmask});
      }
    }
    return all;
  };
  /* Exits that differ from the entries mark every round changed, so all
  ** five run; the functions whose inputs stood still are not emitted again. */
  gEmitted = 0;
  uint32_t rounds = bank_propagate();
  uint32_t remembered = gEmitted;
  EXPECT_EQ(6u, symFind("_f")->s_outknown & 6);
  std::vector<uint64_t> settled = states();
  gEmitted = 0;
  wpa_trialEmissions();
  uint32_t fullRound = gEmitted;
  /* A round of full emissions from there changes no state. */
  EXPECT_EQ(settled, states());
  EXPECT_LT(remembered, rounds * fullRound) << rounds;
  cgt_emitHook = nullptr;
  suppress_output = 0;
}

TEST_F(Blocks, OscillatingExitsStopWithNothingKnown) {
  HandFunc h(3, 0);
  Symbol *fn = h.f->f_funcsym;
  gCg.globopt = 9;
  gOptFunc.bankTracking = 1;
  for (uint32_t i = 1; i < 3; i++) vec_add(h.blk(i)->b_stmts, newTypedConst(i, gTypes.tInt));
  /* 0 -> 1 -> 2 -> 1 */
  auto arc = [&](uint32_t a, uint32_t b) {
    vec_add(h.blk(a)->b_succ, h.blk(b));
    vec_add(h.blk(b)->b_preds, h.blk(a));
  };
  arc(0, 1), arc(1, 2), arc(2, 1);
  fn->s_inknown = 1, fn->s_invalues = 1;
  cgt_emitHook = oscillate;
  emitFunctionBlocksPlain(h.f);
  emitFunctionBlocks(h.f);
  cgt_emitHook = nullptr;
  suppress_output = 0;
  EXPECT_EQ((uint32_t)OPTIM_EMITLIMIT, gOptFunc.emitPasses);
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(0u, h.blk(i)->b_inknown) << i;
  /* The summary comes from that emission: block 1 left bit 1 unknown. */
  EXPECT_EQ(0u, h.blk(1)->b_setknown & 2);
}

}  // namespace

namespace {

TEST_F(Blocks, CandidateBlockBenefit) {
  /* Block 1 of a static accessed once: with a load (block 0 is outside
  ** the candidate) and a store (written, nowhere to go) it earns -1 and
  ** is dropped; without either it earns 1 and stays. */
  struct Case {
    bool loadAndStore;
    int32_t gain;
    uint32_t blocksLeft;
  } cases[] = {{true, -1, 0}, {false, 1, 1}};
  for (const Case &c : cases) {
    HandFunc h(2, 1);
    Symbol *v = h.vars[0];
    v->s_storage = STATVAR;
    v->s_smallsize = 2;
    Block *b = h.blk(1);
    BlockVar *r = blk_var(b, v);
    r->v_class = STATVAR;
    r->v_count = 1;
    if (c.loadAndStore) {
      r->v_use = VU_WRITTEN;
      vec_add(b->b_preds, h.blk(0));
      vec_add(h.blk(0)->b_succ, b);
    } else {
      r->v_use = VU_READ;
    }
    RegCand *cand = new RegCand{};
    cand->rc_sym = v;
    cand->rc_func = h.f;
    cand->rc_blocks = vec_new();
    cand->rc_regs = bitset_new();
    vec_add(cand->rc_blocks, b);
    r->v_state |= VS_INCAND;
    EXPECT_EQ(c.loadAndStore, regCand_resolve(cand) != 0);
    EXPECT_EQ(c.gain, r->v_gain);
    EXPECT_EQ(c.blocksLeft, vec_size(cand->rc_blocks));
    regCand_release(cand);
  }
}

}  // namespace
