/*
** nyx12: the plain baseline selection: bank bits 0-2 are FSR bits 5-7,
** each written only when the tracker does not know its value.
*/
#include "banking.h"
#include "optimfunc.h"

void nyx12_select_bank(int32_t bank) {
  uint32_t banks = nyx1x_bankCount();
  if (bank < 0 || banks <= 1) return;
  static const uint64_t kBit[3] = {NYX1X_BS_BIT0, NYX1X_BS_BIT1, NYX1X_BS_BIT2};
  for (uint32_t k = 0; k < 3 && banks > (1u << k); k++) {
    uint64_t want = ((uint32_t)bank >> k & 1) ? kBit[k] : (uint64_t)0;
    if (bankState_isKnown(kBit[k]) && bankState_knownOnes(kBit[k]) == want) continue;
    nyx1x_bankLine("\tb%cf\tfsr,%u\t;FSR%u=%d,%s select bank%d\n", want ? 's' : 'c', k + 5, k + 5, want ? 1 : 0, "",
                   bank);
    bankState_set(kBit[k], want);
  }
}
