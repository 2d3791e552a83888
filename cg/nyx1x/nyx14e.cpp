/*
** nyx14e: the enhanced mid-range selection, one "movlb".  A forced
** selection (the __minkvg functions) is wrapped so that the assembler's
** optimizer keeps it.
*/
#include "banking.h"
#include "code.h"
#include "optimfunc.h"

void nyx1x_movlbSelect(int32_t bank, int force, Node *node, int coreRegs) {
  if (bank < 0 || nyx1x_bankCount() <= 1 || (coreRegs && nyx1x_inCoreRegs(node))) return;
  uint64_t mask = gNyx1x.bsrBits;
  if (force) {
    nyx1x_bankLine("asmopt push\nasmopt off\n\tmovlb %d\t;%s select bank%d\nasmopt pop\n", bank, " force", bank);
  } else if (!bankState_isKnown(mask) || bankState_knownOnes(mask) != (uint64_t)bank) {
    nyx1x_bankLine("\tmovlb %d\t;%s select bank%d\n", bank, "", bank);
  }
  bankState_set(mask, (uint64_t)bank);
}

void nyx14e_select_bank(int32_t bank, int force, Node *node) { nyx1x_movlbSelect(bank, force, node, 1); }
