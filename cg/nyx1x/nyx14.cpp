/*
** nyx14: the plain mid-range selection through RP0 and RP1 of STATUS.
** At optimisation level 1 a bit the tracker knows is written again when
** the known bits do not form the wanted bank, so the unoptimised code
** never leans on a partly known state.
*/
#include "banking.h"
#include "main.h"
#include "optimfunc.h"

void nyx14_select_bank(int32_t bank, Node *node) {
  uint32_t banks = nyx1x_bankCount();
  if (bank < 0 || banks <= 1 || nyx1x_inCoreRegs(node)) return;
  static const uint64_t kBit[2] = {NYX1X_BS_BIT0, NYX1X_BS_BIT1};
  int32_t knownBank = (int32_t)(bankState_knownOnes(NYX1X_BS_BIT0 | NYX1X_BS_BIT1) >> 8);
  int recheck = gCg.globopt <= 1 && bank != knownBank;
  for (uint32_t k = 0; k < 2 && banks > (1u << k); k++) {
    uint64_t want = ((uint32_t)bank >> k & 1) ? kBit[k] : (uint64_t)0;
    if (!recheck && bankState_isKnown(kBit[k]) && bankState_knownOnes(kBit[k]) == want) continue;
    nyx1x_bankLine("\tb%cf\tstatus, %u\t;RP%u=%d,%s select bank%d\n", want ? 's' : 'c', k + 5, k, want ? 1 : 0, "",
                   bank);
    bankState_set(kBit[k], want);
  }
}
