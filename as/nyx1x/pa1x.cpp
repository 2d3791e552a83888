// pa1x: procedural abstraction's parameters on the NYX12/NYX14 cores.  The
// transfers are the jumps and the two skips; a sequence is worth a call
// when it reaches the cost of a page selection; procedures are entered by
// fcall and left by return, and a sequence ending in a return is reached by
// ljmp.  The comparison text is the assembly text of writer mode 2.
#include "pa.h"

#include "code.h"
#include "emasm.h"
#include "main.h"
#include "optim.h"
#include "sym.h"
#include "util.h"

namespace {

/* Off with -no_pa (which the driver also sets without -O) and on the
** 12-bit cores. */
int mayRun(void) { return !gAsnyx.noPa && !dev_isBaseline(); }
int spaceGoal(void) { return gAsnyx.goal == ASNYX_GOAL_SPACE; }
uint32_t threshold(void) { return (uint32_t)(pageSelCost() > 0 ? pageSelCost() : 0); }
const char *text(OpNode *n) { return asm_write_insn(n, 2); }
int isTransfer(const OpNode *n) { return isJumpOp(n) || isSkipOp(n); }

}  // namespace

const PaTarget pa_targetParams = {
    20, 19, 2, PF_NOTE,
    mayRun, spaceGoal, threshold, text,
    isTransfer, isTransfer, branchTarget, isCallOp, isReturnOp,
    isSkipTargetLabel, paMayAbstract, sameInsnLoose, nextInsn, followsSkip,
    makePLLabel, makeLjmp, makeFcall, makeReturn, size_psect,
};
