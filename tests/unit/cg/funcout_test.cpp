// Function output over programs read from intermediate code and passed
// through the whole-program pass: the call-graph directives of the main
// line and of an interrupt level, a function reached from two levels
// written once per level, and the signature of a long function.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "alloc.h"
#include "fold.h"
#include "lower.h"
#include "optim.h"
#include "optimfunc.h"
#include "optimout.h"
#include "optimwp.h"
#include "outfile.h"
#include "sdb.h"
#include "space.h"
#include "stackmodel.h"
#include "target.h"
#include "treeswalk.h"
#include "vector.h"
#include "wpa.h"

namespace {

class FuncOut : public ::testing::Test {
 protected:
  char *buf = nullptr;
  size_t len = 0;
  OutFile out{};
  void SetUp() override {
    cgtest::freshModules();
    cgtest::freshPassModules();
    cgtest::beginPass();
    alert_setErrorLimit(100);
    out.fp = open_memstream(&buf, &len);
    gCg.out = &out;
  }
  void TearDown() override {
    gCg.out = nullptr;
    if (out.fp != nullptr) fclose(out.fp);
    free(buf);
    gLex.curFunc = nullptr;
  }
  /* A space for the frames of functions with parameters or autos. */
  void autoSpace() {
    VarSpace *s = varspaceMake("BANK0", 8, nullptr, 1, VS_AUTOS);
    s->v_size = 0x100;
    vec_add(gSpace.autos, s);
  }
  /* Reads the program with its statements as the functions' trees, runs
  ** the pass and gives what it wrote. */
  std::string run(const char *text) {
    /* Numbered as the reader numbers an input file, so that its jumps
    ** find their labels. */
    cgtest::readAsTrees(text, 1);
    wholeProgramPass();
    fflush(out.fp);
    return "\n" + std::string(buf, len);
  }
};

size_t count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

/* The lines appear in this order (others between). */
void inOrder(const std::string &text, std::initializer_list<const char *> lines) {
  size_t at = 0;
  for (const char *l : lines) {
    size_t found = text.find(std::string("\n") + l + "\n", at);
    ASSERT_NE(std::string::npos, found) << "missing after offset " << at << ": " << l << "\n" << text;
    at = found + 1;
  }
}

const char kCalls[] =
    "[v _f `(v ~T0 @X0 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e :UE 1 ]\n}\n"
    "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _f .. ]\n[e :UE 2 ]\n}\n";

const char kTwoLevels[] =
    "[t ~ __interrupt . k ]\n[t T1 __interrupt high_priority  ]\n"
    "[v _g `uc ~T0 @X0 1 e ]\n"
    "[v _h `(v ~T0 @X0 1 ef ]\n{\n[e :U _h ]\n[f ]\n[e ++ _g -> 1 `uc ]\n[e :UE 1 ]\n}\n"
    "[v _isr `(v ~T1 @X0 1 ef ]\n{\n[e :U _isr ]\n[f ]\n[e ( _h .. ]\n[e :UE 2 ]\n}\n"
    "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _h .. ]\n[e :UE 3 ]\n}\n";

TEST_F(FuncOut, CallGraphDirectives) {
  gCg.stackModel = STACK_COMPILED;
  std::string text = run(kCalls);
  inOrder(text, {"\tFNCALL\t_main,_f", "\tFNROOT\t_main", ";; *************** function _main *****************",
                 ";; This function calls:", ";;\t\t_f", ";; *************** function _f *****************",
                 ";; This function is called by:", ";;\t\t_main"});
  // Only main is entered from the start-up code.
  EXPECT_EQ(1u, count(text, "Startup code after reset"));
}

TEST_F(FuncOut, ReentrantModelWritesNoDirectives) {
  gCg.stackModel = STACK_REENTRANT;
  std::string text = run(kCalls);
  EXPECT_EQ(0u, count(text, "\tFNCALL\t"));
  EXPECT_EQ(0u, count(text, "\tFNROOT\t"));
  EXPECT_EQ(1u, count(text, "function _f *"));
}

TEST_F(FuncOut, FunctionOfTwoLevelsWrittenOncePerLevel) {
  gCg.stackModel = STACK_COMPILED;
  std::string text = run(kTwoLevels);
  inOrder(text, {"\tFNCALL\t_main,_h", "\tFNROOT\t_main", "\tFNCALL\tintlevel2,_isr", "\tglobal\tintlevel2",
                 "\tFNROOT\tintlevel2"});
  EXPECT_EQ(1u, count(text, ";; *************** function _h *****************")) << text;
  EXPECT_EQ(1u, count(text, ";; *************** function i2_h *****************")) << text;
  inOrder(text, {";; *************** function _isr *****************", ";; This function is called by:",
                 ";;\t\tInterrupt level 2"});
}

TEST_F(FuncOut, LongFunctionSignature) {
  std::string text = run(
      "[v _g `(l ~T0 @X0 1 ef ]\n{\n[e :U _g ]\n[f ]\n[e ) -> 0 `l ]\n[e $UE 1 ]\n[e :UE 1 ]\n}\n"
      "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _g .. ]\n[e :UE 2 ]\n}\n");
  EXPECT_EQ(1u, count(text, "\n\tsignat\t_g,28\n")) << text;
  EXPECT_EQ(1u, count(text, "\n\tsignat\t_main,25\n"));
}

}  // namespace

namespace {

// The debug records of a function: its record and its body markers.
TEST_F(FuncOut, DebugRecords) {
  char *sbuf = nullptr;
  size_t slen = 0;
  OutFile sdb{};
  sdb.fp = open_memstream(&sbuf, &slen);
  gSdb.file = gCg.sdbFile = &sdb;
  run("[v _x `uc ~T0 @X0 1 e ]\n"
      "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ++ _x -> 1 `uc ]\n[e :UE 1 ]\n}\n");
  fclose(sdb.fp);
  std::string text(sbuf, slen);
  free(sbuf);
  sdb_reset();
  gCg.sdbFile = nullptr;
  EXPECT_NE(std::string::npos, text.find("\n[v _main main `(v  1 e 1 0 ]\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\n{\n")) << text;
  EXPECT_NE(std::string::npos, text.find("\n} 0\n")) << text;
}

}  // namespace

namespace {

// The reports in their order; a pointer's nine targets on three lines of
// at most four; a function that calls itself once in its graph and in its
// table.
TEST_F(FuncOut, Reports) {
  gCg.stackModel = STACK_HYBRID | STACK_AUTOHYBRID;  /* the recursive function becomes reentrant */
  std::string prog = "[v _p `*uc ~T0 @X0 1 e ]\n";
  std::string body;
  for (char c = '1'; c <= '9'; c++) {
    prog += std::string("[v _v") + c + " `uc ~T0 @X0 1 e ]\n";
    body += std::string("[e = _p &U _v") + c + " ]\n";
  }
  prog += "[v _f `(v ~T0 @X0 1 ef ]\n{\n[e :U _f ]\n[f ]\n[e ( _f .. ]\n[e :UE 1 ]\n}\n"
          "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n" + body + "[e ( _f .. ]\n[e :UE 2 ]\n}\n";
  std::string text = run(prog.c_str());
  const char *order[] = {";!Auto Spaces:", ";!Pointer List with Targets:", ";!Call Graph Tables:",
                         ";! Estimated maximum stack depth", ";! Call Graph Graphs:", ";! Address spaces:"};
  size_t at = 0;
  for (const char *h : order) {
    size_t found = text.find(h, at);
    ASSERT_NE(std::string::npos, found) << h << "\n" << text;
    at = found;
  }
  size_t p = text.find(";!    p\t");
  ASSERT_NE(std::string::npos, p) << text;
  std::string entry = text.substr(p, text.find("\n;!\n", p) - p);
  EXPECT_EQ(3u, count(entry, "\n;!\t\t -> ")) << entry;
  EXPECT_EQ(9u, count(entry, "), ")) << entry;
  size_t g = text.find(";! Call Graph Graphs:");
  std::string graphs = text.substr(g, text.find(";! Address spaces:") - g);
  EXPECT_EQ(1u, count(graphs, ";!   _f\n")) << graphs;
  EXPECT_EQ(1u, count(graphs, ";! _main (ROOT)\n")) << graphs;
  size_t t = text.find(";!Call Graph Tables:");
  std::string tables = text.substr(t, g - t);
  EXPECT_EQ(1u, count(tables, ") _f ")) << tables;
}

}  // namespace

extern void (*cgt_stmtHook)(Node *tree);
extern void (*cgt_emitHook)(Node *statement);

namespace {

std::vector<int64_t> gLabels, gJumps, gBranches;
/* The label and jump statements written for _f. */
void noteStatement(Node *t) {
  if (gLex.curFunc == nullptr || strcmp(symName(gLex.curFunc), "_f") != 0) return;
  if (t->t_op == O_LABEL && t->t_left != nullptr && t->t_left->t_op == O_CONST) gLabels.push_back(t->t_left->t_val);
  if (t->t_op == O_JUMP && t->t_left != nullptr) gJumps.push_back(t->t_left->t_val);
}
void noteEmitted(Node *t) {
  /* The trial emissions (output suppressed) see the trees before output. */
  if (!suppress_output && t->t_op == O_CBRANCH && t->t_right != nullptr) gBranches.push_back(t->t_right->t_val);
}

const char kIfElse[] =
    "[v _x `uc ~T0 @X0 1 e ]\n[v _y `uc ~T0 @X0 1 e ]\n"
    "[v _f `(v ~T0 @X0 1 ef1`uc ]\n{\n[e :U _f ]\n[v _a `uc ~T0 @X0 1 r1 ]\n[f ]\n"
    "[e $ ! != -> _a `i -> 0 `i 2 ]\n[e = _x -> 1 `uc ]\n[e $U 3 ]\n[e :U 2 ]\n[e = _x -> 1 `uc ]\n"
    "[e :U 3 ]\n[e = _y -> 2 `uc ]\n[e :UE 1 ]\n}\n"
    "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _f (1 -> 3 `uc ]\n[e :UE 4 ]\n}\n";

// Every block is written after its label; a conditional jump or a jump
// names the label of a block that is written, and a branch to a block that
// is identical to an earlier one names the earlier one.
TEST_F(FuncOut, BranchTargetsAreLabelsOfWrittenBlocks) {
  gLabels.clear(), gJumps.clear(), gBranches.clear();
  cgt_stmtHook = noteStatement;
  cgt_emitHook = noteEmitted;
  autoSpace();
  gLex.fileNumber = 1;  /* the input's labels are renumbered apart from new ones */
  std::string text = run(kIfElse);
  cgt_stmtHook = nullptr;
  cgt_emitHook = nullptr;
  ASSERT_FALSE(gBranches.empty()) << text;
  for (int64_t l : gBranches)
    EXPECT_NE(gLabels.end(), std::find(gLabels.begin(), gLabels.end(), l)) << "branch to l" << l;
  for (int64_t l : gJumps) EXPECT_NE(gLabels.end(), std::find(gLabels.begin(), gLabels.end(), l)) << "jump to l" << l;
  // _f's blocks: the test, "x = 1" twice, "y = 2", the end.
  ASSERT_LE(4u, gLabels.size());
  EXPECT_EQ(gLabels[1], gBranches[0]) << "the else arm equals the then arm";
}

// A register variable taken at a block's entry is announced with -S only.
TEST_F(FuncOut, RegisterVariableAnnouncedWithS) {
  autoSpace();
  run(kIfElse);
  Symbol *f = symFind("_f");
  ASSERT_NE(nullptr, f);
  ASSERT_NE(nullptr, f->s_func);
  Block *b0 = (Block *)vec_elementAt(f->s_func->f_blocks, 0);
  Symbol *a = (Symbol *)vec_elementAt(f->s_paramlist, 0);
  BlockVar *v = blk_var(b0, a);
  ASSERT_NE(nullptr, v);
  ASSERT_EQ(VAR_NONE, v->v_firstset);
  v->v_reg = 2;
  for (int annotate : {0, 1}) {
    gCg.regAnnotate = (uint8_t)annotate;
    fflush(out.fp);
    size_t before = len;
    func_emitBlocksOutput(f->s_func);
    fflush(out.fp);
    std::string text(buf + before, len - before);
    EXPECT_EQ((size_t)annotate, count(text, std::string(";; ") + symName(a) + " allocated to r2\n")) << text;
  }
  gCg.regAnnotate = 0;
}

// A function copied for an interrupt level lists the callers of its own
// level, and the function it was copied from no longer names them.
TEST_F(FuncOut, CallersOfEachLevel) {
  gCg.stackModel = STACK_COMPILED;
  std::string text = run(kTwoLevels);
  auto callers = [&](const char *fn) {
    size_t at = text.find(std::string(";; *************** function ") + fn + " ");
    EXPECT_NE(std::string::npos, at) << fn;
    if (at == std::string::npos) return std::string();
    size_t from = text.find(";; This function is called by:\n", at);
    size_t to = text.find(";; This function uses", from);
    return text.substr(from, to - from);
  };
  EXPECT_EQ(";; This function is called by:\n;;\t\t_main\n", callers("_h"));
  EXPECT_EQ(";; This function is called by:\n;;\t\t_isr\n", callers("i2_h"));
}

// Calls through a pointer are marked " *" in the tables and the graphs;
// a direct call from the same function is not.
TEST_F(FuncOut, PointerCallsMarked) {
  gCg.stackModel = STACK_COMPILED;
  std::string text = run(
      "[v _fp `*(v ~T0 @X0 1 e ]\n"
      "[v _g `(v ~T0 @X0 1 ef ]\n{\n[e :U _g ]\n[f ]\n[e :UE 1 ]\n}\n"
      "[v _h `(v ~T0 @X0 1 ef ]\n{\n[e :U _h ]\n[f ]\n[e :UE 2 ]\n}\n"
      "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e = _fp &U _g ]\n[e ( *U _fp .. ]\n"
      "[e ( _h .. ]\n[e :UE 3 ]\n}\n");
  size_t t = text.find(";!Call Graph Tables:"), g = text.find(";! Call Graph Graphs:");
  ASSERT_NE(std::string::npos, t);
  ASSERT_NE(std::string::npos, g);
  std::string tables = text.substr(t, g - t), graphs = text.substr(g, text.find(";! Address spaces:") - g);
  char row[64];
  snprintf(row, sizeof row, ";!%36.36s%s\n", "_g", " *");
  EXPECT_EQ(1u, count(tables, row)) << tables;
  snprintf(row, sizeof row, ";!%36.36s%s\n", "_h", "");
  EXPECT_EQ(1u, count(tables, row)) << tables;
  EXPECT_EQ(1u, count(graphs, ";!   _g *\n")) << graphs;
  EXPECT_EQ(1u, count(graphs, ";!   _h\n")) << graphs;
}

}  // namespace

namespace {

// The frame-offset dump of a reentrant function gives offsets to the autos
// that need memory: those a block uses without a register; an auto its
// blocks hold in a register gets none.
TEST_F(FuncOut, ReentrantOffsetsForAutosInMemory) {
  gCg.stackModel = STACK_REENTRANT;
  autoSpace();
  gLex.fileNumber = 1;
  run("[v _g `ui ~T0 @X0 1 e ]\n"
      "[v _f `(v ~T0 @X0 1 ef ]\n{\n[e :U _f ]\n[f ]\n[v _a `uc ~T0 @X0 1 a ]\n[e = _a -> _g `uc ]\n{\n"
      "[v _b `ui ~T0 @X0 1 a ]\n[e = _b + -> _a `ui _g ]\n[e = _g * _b _g ]\n}\n[e = _g -> _a `ui ]\n[e :UE 1 ]\n}\n"
      "[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e ( _f .. ]\n[e :UE 2 ]\n}\n");
  Symbol *f = symFind("_f");
  ASSERT_NE(nullptr, f);
  ASSERT_EQ(2u, vec_size(f->s_autolist));
  Symbol *a = nullptr;
  for (uint32_t i = 0; i < vec_size(f->s_autolist); i++) {
    Symbol *s = (Symbol *)vec_elementAt(f->s_autolist, i);
    if (strcmp(symName(s), "_a") == 0) a = s;
  }
  ASSERT_NE(nullptr, a);
  struct Case {
    uint32_t reg;
    size_t aLines, bLines;
  } cases[] = {{0, 1, 1}, {2, 0, 1}};
  for (const Case &c : cases) {
    for (uint32_t i = 0; i < vec_size(f->s_func->f_blocks); i++) {
      BlockVar *v = blk_var((Block *)vec_elementAt(f->s_func->f_blocks, i), a);
      if (v != nullptr && v->v_count != 0) v->v_reg = c.reg, v->v_use &= ~VU_LOAD, v->v_state &= ~VS_STORE;
    }
    f->s_dumpedlevels = 0;
    fflush(out.fp);
    size_t before = len;
    dumpauto(f, 0, nullptr, 0);
    fflush(out.fp);
    std::string text(buf + before, len - before);
    EXPECT_EQ(c.aLines, count(text, ";;_a\toffset\t")) << c.reg << "\n" << text;
    EXPECT_EQ(c.bLines, count(text, ";;_b\toffset\t0\n")) << c.reg << "\n" << text;
    EXPECT_EQ(c.aLines, (a->s_track & ST_INMEM) != 0) << c.reg;
  }
}

}  // namespace
