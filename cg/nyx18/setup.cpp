/*
** setup: the NYX18 code generator's set-up.  setupTarget installs the
** register model, the pattern table with the matcher's and the expander's
** hooks, the predicate table, and points the output line buffer at the
** output file.  The auto block name of compiled-stack functions comes with
** the frame output.
*/
#include <cstdio>

#include "bitset.h"
#include "cgen.h"
#include "code.h"
#include "main.h"
#include "matchhooks.h"
#include "nyx18_rules.h"
#include "outfile.h"
#include "pred.h"
#include "predicate.h"
#include "reg.h"
#include "regmodel.h"
#include "target.h"

/* Lines of the line buffer go to the output file, opened after set-up;
** the trial passes over a function (suppress_output) write nothing. */
static void writeOutput(const char *text, uint32_t length) {
  if (suppress_output || gCg.out == nullptr || gCg.out->fp == nullptr) return;
  fwrite(text, 1, length, gCg.out->fp);
}

const MatchHooks nyx18_matchHooks = {nyx18_evalPredicate, nyx18_calleeRegs};

/* E<n> of a template: the extraspecial emitters. */
static uint32_t expandSpecial(uint32_t n, Node *node, uint32_t match, uint32_t offset) {
  return emitSpecial(node, n, offset, match);
}

static const ExpandHooks kExpandHooks = {
    tmplTypeCode, tmplOpText, tmplRegText, nullptr, expandSpecial, fltConstBits, byteSelectorText,
    reportBadPushreg, reportBadPushregPair,
};

void setupTarget(void) {
  reg_setModel(&nyx18_regModel);
  predicate_setTable(&nyx18_predicateTable);
  gNyx18Pred.modeMask = gCg.mode;
  gStmt.table = &nyx18_ruleTable;
  gStmt.hooks = &nyx18_matchHooks;
  gStmt.modeMask = gCg.mode;
  gStmt.allRegs = regSet(NYX18_ALLREG);
  if (regsAll == nullptr) regsAll = bitset_clone(gStmt.allRegs);
  gExpand.table = &nyx18_ruleTable;
  gExpand.hooks = &kExpandHooks;
  gOut.write = writeOutput;
  gStmt.ensurePsect = code_ensurePsect;
  gOut.ensurePsect = asmEnsurePsect;
}
