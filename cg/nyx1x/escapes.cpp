/*
** escapes: the NYX12/NYX14 template escapes the first pattern rows use.
*/
#include "escapes.h"

#include "banking.h"
#include "cgen.h"
#include "code.h"
#include "codehelp.h"
#include "interrupts.h"
#include "optimfunc.h"
#include "target.h"
#include "trees.h"

/* Every bank-select bit of the tracker, kept apart from the other facts. */
enum : uint64_t { SP_FORGET_BANKS = 0xFFFFFFFFFFF00FFFull };

/* A literal operand: a value the linker knows (a constant, an address or
** an expression of them) that the instruction takes as its literal. */
static int sp_literal(Node *node, uint32_t match) { return operandIsLinkConst(node, match); }

static void sp_text(const char *text) {
  if (!gOut.suppress) asmPrintf("%s", text);
}

/* A selection writes whole lines of its own.  At the start of a template
** line it takes the place of the line's tab and gives the tab back to the
** instruction that follows. */
static void sp_select(Node *node, uint32_t match, int32_t request) {
  int atStart = !gOut.suppress && gOut.len == 1 && gOut.buf[0] == '\t';
  if (atStart) gOut.len = 0;
  select_bank(node, match, request);
  if (atStart && gOut.len == 0) asmPutc('\t');
}

uint32_t nyx1x_special(uint32_t number, Node *node, uint32_t match, uint32_t offset) {
  int lit = (number >= 32 && number <= 38) || number == 66 ? sp_literal(node, match) : 0;
  switch (number) {
  /* Operand and literal forms. */
  case 32: sp_text(lit ? "lw" : "wf"); break;
  case 33: sp_text(lit ? "lw" : "f"); break;
  case 34: sp_text(lit ? "" : ",w"); break;
  case 35: sp_text(lit ? "" : ",f"); break;
  case 37: sp_text(lit ? "movlw" : "incf"); break;
  case 38: sp_text(lit ? "+1" : ""); break;
  case 46: sp_text("&0ffh"); break;
  case 61: sp_text("\n"); break;
  /* Banks.  A label forgets the bank: every jump to it may come with its
  ** own, so nothing is assumed where paths meet, and a jump needs no
  ** selection of its own. */
  case 8:
    bank_reset();
    bankState_forget(SP_FORGET_BANKS);
    break;
  case 40: sp_select(node, match, NYX1X_BANK_OPERAND); break;
  case 42: bank_reset(); break;
  case 44:
    if (gNyx1x.frameBank == -1) sp_select(node, match, NYX1X_BANK_OPERAND);
    break;
  case 45:
  case 56:
    if (!gOut.suppress && node != nullptr) sp_text(bankMaskText(operandBank(node, match, nullptr), number == 56));
    break;
  case 60:
    bank_reset();
    bankState_forget(SP_FORGET_BANKS);
    break;
  case 66:
    if (!lit) sp_select(node, match, NYX1X_BANK_OPERAND);
    break;
  case 119: sp_select(nullptr, match, NYX1X_BANK_FRAME); break;
  /* Calls. */
  case 13: bankState_noteCall(node); break;
  case 14: bankState_afterCall(node); break;
  case 18: sp_text(int_curLevelSuffix()); break;
  default: break;
  }
  return offset;
}
