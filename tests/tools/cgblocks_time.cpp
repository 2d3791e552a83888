// Runs the code generator's whole-program pass over one intermediate-code
// file with every function's statements taken as its trees and one large
// auto space, as the unit tests of the blocks do; for bench/cg_blocks.sh.
// Prints the pass's seconds and the number of blocks of every function.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "callgraph.h"
#include "fold.h"
#include "frame.h"
#include "func.h"
#include "interrupts.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "optim.h"
#include "optimfunc.h"
#include "optimwp.h"
#include "space.h"
#include "stackmodel.h"
#include "sym.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"

// Reads one intermediate-code file, lowers its functions' statements into trees and times the
// whole-program pass over them. main resets the modules' global state first, then sets up the
// spaces, the lexer and the allocator, and only then reads the file into gFunc. The trees must
// hang on every function before the pass starts, since the block counts printed at the end are
// read from the same function records afterwards.
void cleanExit(int status) { exit(status); }

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: cgblocks_time FILE.parn\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  cg_reset(), lex_reset(), trees_reset(), sym_reset(), types_reset(), func_reset(), int_reset();
  callgraph_reset(), frame_reset(), treeswalk_reset(), space_reset(), fold_reset(), optim_reset();
  lower_reset(), alloc_reset(), wpa_reset(), stackmodel_reset(), optimwp_reset(), optim_resetFunc();
  gTypes.longlong = &gCg.longlong;
  spacesInit();
  lex_begin();
  alloc_begin();
  alert_setErrorLimit(1000);
  VarSpace *s = varspaceMake("BANK0", 8, nullptr, 1, VS_AUTOS);
  // 0x10000 is 65536, the size the single auto space is given.
  s->v_size = 0x10000;
  vec_add(gSpace.autos, s);
  IcodeReader rd;
  lex_initText(&rd, body.c_str());
  gLex.fileNumber = 1;
  gLex.level = 1;
  gInt.intlevel = 1;
  readIntermediateFile(&rd);
  for (uint32_t i = 0; i < vec_size(gFunc.funcs); i++) {
    FuncRec *f = (FuncRec *)vec_elementAt(gFunc.funcs, i);
    // Lowering runs with the current function set to the one that owns the statement; it is
    // cleared again before the pass.
    gLex.curFunc = f->f_funcsym;
    for (uint32_t k = 0; k < vec_size(f->f_stmts); k++) {
      Vector *list = vec_new();
      // The statement's node is copied before it is lowered. One statement can yield several
      // trees, so they are collected in a list and appended in that order.
      lowerStmtKeepText(treeLower(treeCopyNode((Node *)vec_elementAt(f->f_stmts, k))), list);
      for (uint32_t m = 0; m < vec_size(list); m++) func_appendTree(f, (Node *)vec_elementAt(list, m));
      vec_destroy(list);
    }
  }
  gLex.curFunc = nullptr;
  // The clock starts after reading and lowering, so only the pass is measured.
  auto t0 = std::chrono::steady_clock::now();
  wholeProgramPass();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  printf("pass %.3f\n", secs);
  for (uint32_t i = 0; i < vec_size(gFunc.funcs); i++) {
    FuncRec *f = (FuncRec *)vec_elementAt(gFunc.funcs, i);
    printf("blocks %s %u\n", f->f_funcsym->s_basename, (unsigned)vec_size(f->f_blocks));
  }
  return 0;
}
