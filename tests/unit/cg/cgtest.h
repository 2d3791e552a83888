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

// Fixtures of the tree and declaration tests: the modules reset, the test
// target's spaces made and every message captured into cgtest::gLines.
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "fold.h"
#include "lower.h"
#include "optim.h"
#include "optimwp.h"
#include "space.h"
#include "stackmodel.h"
#include "treeswalk.h"
#include "vector.h"
#include "wpa.h"

namespace cgtest {

inline std::string gLines;
inline void captureLine(const char *line) { gLines += line; }

/* Declarations and types: no trees read, so the reader stays closed; the
** error limit is raised so that one case's errors never stop the next. */
class DeclTest : public ::testing::Test {
 protected:
  void freshDecls() {
    freshModules();
    space_reset();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    gLines.clear();
    alert_setOutputHook(captureLine);
    alert_setErrorLimit(100);
  }
};

/* Trees read from prefix texts over globals the test declares.  `more`
** resets the modules a group adds on top of the tree walker, in order,
** before the spaces are made; every warning is shown. */
class TreeTest : public ::testing::Test {
 protected:
  void freshTrees(std::initializer_list<void (*)()> more = {}) {
    freshModules();
    treeswalk_reset();
    space_reset();
    for (void (*reset)() : more) reset();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    lex_begin();
    gLines.clear();
    alert_setOutputHook(captureLine);
    alert_setWarnLevel(-9);
  }
  Symbol *global(const char *name, Type *t) {
    Symbol *s = symLookup(name);
    s->s_type = t;
    s->s_storage = GLOBVAR;
    return s;
  }
  /* The tree of one prefix text, as a tree reference reads it. */
  Node *tr(const char *text) {
    IcodeReader r;
    lex_initText(&r, text);
    return readTreeRef(&r);
  }
  bool said(uint32_t number) { return gLines.find("(" + std::to_string(number) + ")") != std::string::npos; }
  /* Two source files known to the reader: "old.c" from a 3.2 text and
  ** "new.c" from a 4.0 text, the latter current. */
  void oldAndNewTexts() {
    gLex.vmajor = 3;
    gLex.vminor = 2;
    setSourceFile("old.c");
    gLex.vmajor = 4;
    gLex.vminor = 0;
    setSourceFile("new.c");
  }
};

/* The message numbers the captured output holds, in order, blank-separated. */
inline std::string numbers() {
  std::string out;
  for (size_t i = 0; (i = gLines.find('(', i)) != std::string::npos; i++) {
    size_t j = i + 1;
    while (j < gLines.size() && isdigit((unsigned char)gLines[j])) j++;
    if (j == i + 1 || j >= gLines.size() || gLines[j] != ')') continue;
    if (!out.empty()) out += ' ';
    out += gLines.substr(i + 1, j - i - 1);
  }
  return out;
}

/* The modules of the whole-program pass back to their start, for tests that
** run it; beginPass then makes the memory spaces and starts the reader. */
inline void freshPassModules() {
  treeswalk_reset();
  space_reset();
  fold_reset();
  optim_reset();
  lower_reset();
  alloc_reset();
  wpa_reset();
  stackmodel_reset();
  optimwp_reset();
}
inline void beginPass() {
  gTypes.longlong = &gCg.longlong;
  spacesInit();
  lex_begin();
  alloc_begin();
}

/* Reads the intermediate code at main-line level; every function's stored
** statements, lowered again, become its trees.  fileNumber, when not 0, is
** the input's number (labels are numbered per input file). */
inline void readAsTrees(const char *text, uint32_t fileNumber = 0) {
  IcodeReader rd;
  lex_initText(&rd, text);
  if (fileNumber != 0) gLex.fileNumber = fileNumber;
  gLex.curFunc = nullptr;
  gLex.level = 1;
  gInt.intlevel = 1;
  readIntermediateFile(&rd);
  for (uint32_t i = 0; i < vec_size(gFunc.funcs); i++) {
    FuncRec *f = (FuncRec *)vec_elementAt(gFunc.funcs, i);
    gLex.curFunc = f->f_funcsym;
    for (uint32_t k = 0; k < vec_size(f->f_stmts); k++) {
      Node *t = treeLower(treeCopyNode((Node *)vec_elementAt(f->f_stmts, k)));
      Vector *list = vec_new();
      lowerStmtKeepText(t, list);
      for (uint32_t m = 0; m < vec_size(list); m++) func_appendTree(f, (Node *)vec_elementAt(list, m));
      vec_destroy(list);
    }
  }
  gLex.curFunc = nullptr;
}

}  // namespace cgtest

#endif
