// cg_resetAll (see main.h): a source of its own, so that the programs and
// tests that link the shared sources without a whole code generator do not
// need every module it resets.
#include "main.h"

#include "alloc.h"
#include "callgraph.h"
#include "cgen.h"
#include "config.h"
#include "coverage.h"
#include "fold.h"
#include "frame.h"
#include "func.h"
#include "interrupts.h"
#include "lex.h"
#include "lib.h"
#include "lower.h"
#include "optim.h"
#include "optimfunc.h"
#include "optimout.h"
#include "optimwp.h"
#include "predicate.h"
#include "ptrflags.h"
#include "reg.h"
#include "reports.h"
#include "sdb.h"
#include "space.h"
#include "stackmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treesswitch.h"
#include "treeswalk.h"
#include "types.h"
#include "typetext.h"
#include "vorn.h"
#include "wpa.h"

/* The modules' resets: X(reset routine).  The trees go last, with the node
** pool every module's nodes came from. */
#define CG_MODULE_RESETS                                                                              \
  X(cg_reset) X(sdb_reset) X(int_reset) X(int_readerReset) X(config_reset) X(lib_reset) X(lex_reset)  \
  X(alloc_reset) X(callgraph_reset) X(cgen_outReset) X(cgen_expandReset) X(cgen_stmtReset)          \
  X(cov_reset) X(fold_reset) X(frame_reset) X(func_reset) X(lower_reset) X(optim_reset)              \
  X(optim_resetFunc) X(optimout_reset) X(optimwp_reset) X(predicate_reset) X(ptrflags_reset)         \
  X(reg_reset) X(reports_reset) X(space_reset) X(stackmodel_reset) X(sym_reset) X(symdata_reset)     \
  X(switch_reset) X(treeswalk_reset) X(types_reset) X(typetext_reset) X(vorn_reset) X(wpa_reset)     \
  X(target_resetAll) X(trees_reset)

void cg_resetAll(void) {
#define X(fn) fn();
  CG_MODULE_RESETS
#undef X
}
