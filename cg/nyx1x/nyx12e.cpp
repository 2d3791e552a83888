/*
** nyx12e: the enhanced baseline selection.  Banks up to the one holding
** the highest common address are remembered for the whole run; a request
** for no bank (or -5) selects the remembered one again, since on devices
** with banks above it the common addresses are reached only through it.
*/
#include "banking.h"
#include "chip.h"
#include "main.h"

void nyx12e_select_bank(int32_t bank) {
  int32_t commonBank = gCg.chip != nullptr ? (int32_t)chip_commonTopBank(gCg.chip) : 0;
  uint32_t banks = nyx1x_bankCount();
  if (bank == NYX1X_BANK_REMEMBERED) {
    bank = gNyx1xBank.ebRemembered;
  } else if (bank == NYX1X_BANK_NONE) {
    if ((int32_t)banks <= commonBank + 1) return;
    bank = gNyx1xBank.ebRemembered;
  } else {
    if (banks <= 1) return;
    if (bank <= commonBank) gNyx1xBank.ebRemembered = bank;
  }
  nyx1x_movlbSelect(bank, 0, nullptr, 0);
}
