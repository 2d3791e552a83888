// asnyx_layoutstat DEVICE FILE [-O]: parses an assembly file as asnyx does,
// lays out every psect, and prints the psect count, the layout rounds, the
// layout time, and the time of the page-register use queries the layout
// asks, replayed after the layout as often as the psect's rounds asked
// them (a far jump after a skip asks one from its next op in every round;
// with -O so do LCALL, FCALL and PAGESEL), for bench/asnyx_bench.sh.
#include <chrono>
#include <cstdio>

#include "alert.h"
#include "astarget.h"
#include "code.h"
#include "config.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "objout.h"
#include "optim.h"
#include "parser.h"
#include "stringcache.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"
#include "vector.h"

void cleanExit(int) {}

static double seconds(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: asnyx_layoutstat DEVICE FILE [-O]\n");
    return 2;
  }
  stringcache_setBuckets(SYM_BUCKETS);
  parse_reset();
  config_reset();
  code_reset();
  obj_reset();
  util_reset();
  lex_reset();
  macro_reset();
  tlab_init();
  optim_reset();
  sym_reset();
  list_reset();
  lex_installPosition();
  util_findChip(stringcache_upper(argv[1]));
  gLex.fsrKeywords = dev_isEMidrange();
  Vector *inputs = vec_new();
  vec_add(inputs, stringcache_add(argv[2]));
  lex_setInputFiles(inputs);
  sym_init();
  gLex.radix = 10;
  gCode.optimize = argc == 4;
  yyparse();

  auto t0 = std::chrono::steady_clock::now();
  uint32_t psects = 0;
  Vector *rounds = vec_new();
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    uint64_t before = gCode.rounds;
    if (l->pl_psect != nullptr && !list_isEmpty(l)) {
      size_psect(l->pl_psect);
      psects++;
    }
    vec_add(rounds, (const void *)(uintptr_t)(gCode.rounds - before));
  }
  double layout = seconds(t0);

  auto t1 = std::chrono::steady_clock::now();
  uint64_t queries = 0;
  int sink = 0;
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect == nullptr) continue;
    uint64_t times = (uintptr_t)vec_elementAt(rounds, k);
    for (OpNode *op = list_first(l); op != nullptr; op = op_nextReal(op)) {
      int jump = op->op_type == TK_LJMP || op->op_type == TK_GOTO;
      int asks = (jump && (op->op_flags & OP_CJMP) && !jump_isLocal(op)) ||
                 (gCode.optimize && (op->op_type == TK_LCALL || op->op_type == TK_FCALL || op->op_type == TK_PAGESEL));
      OpNode *next = op_nextReal(op);
      if (!asks || next == nullptr) continue;
      for (uint64_t i = 0; i < times; i++) sink += nxtuse(NXT_PAGEREG, next, op);
      queries += times;
    }
  }
  double nxt = seconds(t1);
  printf("psects %u rounds %llu (%.2f per psect) layout %.4f s nxtuse %llu queries %.4f s (%.1f%% of the layout)\n",
         psects, (unsigned long long)gCode.rounds, psects ? (double)gCode.rounds / psects : 0.0, layout,
         (unsigned long long)queries, nxt, layout > 0 ? 100.0 * nxt / layout : 0.0);
  return alert_errorsOccurred() || sink < 0 ? 1 : 0;
}
