// Helpers of the code generator's unit tests: the front-end modules reset
// as a new run of the program finds them.
#ifndef ORVIK_TESTS_CGTEST_H
#define ORVIK_TESTS_CGTEST_H

#include "callgraph.h"
#include "config.h"
#include "frame.h"
#include "func.h"
#include "interrupts.h"
#include "lib.h"
#include "lex.h"
#include "main.h"
#include "sym.h"
#include "trees.h"
#include "types.h"

namespace cgtest {

inline void freshModules() {
  cg_reset();
  lex_reset();
  trees_reset();
  sym_reset();
  types_reset();
  func_reset();
  int_reset();
  callgraph_reset();
  frame_reset();
  config_reset();
  lib_reset();
}

}  // namespace cgtest

#endif
