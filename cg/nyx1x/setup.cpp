/*
** setup: the NYX12/NYX14 code generator's set-up.  setupTarget installs the
** register model, the pattern table with the matcher's and the expander's
** hooks and the predicate table (cgutils_installTarget), and the target's
** say over which trees are rewritten (code_preGenTree).
**
** Module state: none of its own; regsAll and regsWanted (target.h).
*/
#include "cgutils.h"
#include "banking.h"
#include "code.h"
#include "codehelp.h"
#include "coderegs.h"
#include "escapes.h"
#include "matchhooks.h"
#include "nyx1x_rules.h"
#include "pending.h"
#include "pred.h"
#include "psects.h"
#include "reg.h"
#include "regmodel.h"
#include "spaces.h"
#include "target.h"

/* The registers code selection may use, and those the last failed
** selection lacked. */
Bitset *regsAll;
Bitset *regsWanted;

/* Equal register sets share one copy. */
Bitset *regSetIntern(Bitset *set) { return regSetCanon(set); }

static const CgTargetRecords kRecords = {
    &nyx1x_regModel, &nyx1x_predicateTable, &nyx1x_ruleTable, &nyx1x_matchHooks, &nyx1x_expandHooks, nyx1x_ensurePsect,
};

void setupTarget(void) {
  cgutils_installTarget(&kRecords);
  gStmt.preGenTree = code_preGenTree;
  nyx1x_setupBanks();
}

/* Between two runs in one process: the set-up state and the features; the
** rest is made anew by setupTarget. */
void target_resetAll(void) {
  nyx1x_codeReset();
  nyx1x_spacesReset();
  nyx1x_psectsReset();
  nyx1x_bankingReset();
  nyx1x_regsReset();
  nyx1x_helpReset();
  nyx1x_predReset();
  nyx1x_escapesReset();
}
