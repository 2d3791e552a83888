/*
** coderegs: register sets, the banked temporaries and register operand
** text of the NYX12/NYX14 target (see coderegs.h).
*/
#include "coderegs.h"

#include <cstring>

#include "banking.h"
#include "bitset.h"
#include "chip.h"
#include "chipinfo.h"
#include "cgen.h"
#include "code.h"
#include "frame.h"
#include "lex.h"
#include "main.h"
#include "optimwp.h"
#include "pending.h"
#include "reg.h"
#include "regmodel.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "zeldebug.h"

/* The developer assertions name the condition as the register model's
** own sources spell it. */
#define CR_ASSERT(e, text) ((zeldebug_assertMode != 0 && !(e)) ? db_assert(text, __FILE__, __LINE__) : (void)0)

Nyx1xRegsState gNyx1xRegs;

/* The available set outlives a reset: code selection may still hold it,
** and the next mach_initRegs replaces it only when it differs. */
void nyx1x_regsReset(void) {
  for (Symbol *&s : gNyx1xRegs.btemp) s = nullptr;
}

static const char kBtempPrefix[] = "___BTEMP";

int32_t nyx1x_btempIndex(const char *name) {
  if (name == nullptr || strncmp(name, kBtempPrefix, sizeof kBtempPrefix - 1) != 0) return -1;
  const char *p = name + sizeof kBtempPrefix - 1;
  if (*p == 0) return -1;
  /* Digits only: a sign or trailing text names an ordinary symbol, so no
  ** name reaches an entry outside the table. */
  int32_t n = 0;
  for (; *p; p++) {
    if (*p < '0' || *p > '9') return -1;
    n = n * 10 + (*p - '0');
    if (n >= NYX1X_BTEMPS) return -1;
  }
  return n;
}

void nyx1x_btempDeclare(Symbol *symbol) {
  int32_t n = symbol != nullptr ? nyx1x_btempIndex(symName(symbol)) : -1;
  if (n >= 0) gNyx1xRegs.btemp[n] = symbol;
}

void btemp_releaseGroup(int32_t index) {
  if (index < 12 || index >= NYX1X_BTEMPS) return;
  int32_t first = 12 + (index - 12) / 8 * 8;
  for (int32_t n = first; n < first + 8; n++)
    if (gNyx1xRegs.btemp[n] != nullptr) gNyx1xRegs.btemp[n]->s_track &= ~NYX1X_ST_BTEMPUSED;
}

/* ---- Register sets ---- */

static void cr_dropClassTemps(void) {
  for (uint32_t c = NYX1X_CLASS_FIRST; c <= 93; c++) regClassDropTemp(c);
}

void mach_initRegs(void) {
  Bitset *reserved = nullptr;
  if (data_stack_model & (STACK_HYBRID | STACK_REENTRANT)) {
    /* FSR1 is the software stack pointer. */
    regSetAddReg(&reserved, NYX1X_REG_FSR1L);
    regSetAddReg(&reserved, NYX1X_REG_FSR1H);
    cr_dropClassTemps();
  } else {
    /* The compiled model keeps btemp+0 to btemp+7: the rest of the common
    ** temporaries and every banked one are the frames' to place. */
    for (uint32_t r = NYX1X_REG_BTEMP0 + 8; r <= NYX1X_REG_BANKEDN; r++) regSetAddReg(&reserved, r);
  }
  Bitset *all = regSet(NYX1X_REG_ALL);
  CR_ASSERT(all != nullptr, "setALLREG != NULL");
  if (all == nullptr) return;
  Bitset *avail = bitset_clone(all);
  if (reserved != nullptr) {
    bitset_difference(&avail, reserved);
    bitset_destroy(reserved);
  }
  /* Asked at every function: a set once handed out stays valid, so a new
  ** one is made only when the reservation changed. */
  if (gNyx1xRegs.entryRegs != nullptr && bitset_queryEqual(gNyx1xRegs.entryRegs, avail)) bitset_destroy(avail);
  else gNyx1xRegs.entryRegs = avail;
  gStmt.allRegs = regSetCanon(gNyx1xRegs.entryRegs);
  if (regsAll == nullptr || !bitset_queryEqual(regsAll, gNyx1xRegs.entryRegs)) {
    if (regsAll != nullptr) bitset_destroy(regsAll);
    regsAll = bitset_clone(gNyx1xRegs.entryRegs);
  }
  if (gCg.mode & NYX1X_MODE_NYX12) cr_dropClassTemps();
  else regClassRemove(92, NYX1X_REG_LTEMP3);
}

/* ---- The temporaries' marks ---- */

int btemp_checkUse(const Symbol *variable) {
  int32_t n = variable != nullptr ? nyx1x_btempIndex(symName(variable)) : -1;
  if (n >= 0) {
    Symbol *bound = gNyx1xRegs.btemp[n];
    if (bound == nullptr) return 1;
    bound->s_track |= NYX1X_ST_BTEMPUSED;
    return 0;
  }
  return variable != nullptr && wpa_optimMayDrop(variable);
}

int btemp_filter(Symbol *object) {
  int32_t n = object != nullptr ? nyx1x_btempIndex(symName(object)) : -1;
  if (n < 0) return 1;
  const Symbol *bound = gNyx1xRegs.btemp[n];
  return bound == nullptr || (bound->s_track & NYX1X_ST_BTEMPUSED) == 0;
}

/* ---- Operand text ---- */

void emitRegOperand(Node *node, uint32_t reg, int shortForm) {
  if (reg >= NYX1X_REG_BANKED0 && reg <= NYX1X_REG_BANKEDN) {
    int32_t n = (int32_t)reg - NYX1X_REG_BTEMP0;
    const Symbol *bound = gNyx1xRegs.btemp[n];
    if (bound != nullptr && bound->s_space != nullptr) {
      select_bank(node, 0, bound->s_space->v_bank);
      btemp_releaseGroup(n);
      /* The address's bank bits are the selection's. */
      asmPrintf("(%s&7fh)", regText(reg));
      return;
    }
  }
  CR_ASSERT(!(reg >= NYX1X_REG_LLTEMP0 && reg <= NYX1X_REG_LLTEMP3), "!((reg >= LLTEMP0) && (reg <= LLTEMP3))");
  const ExpandHooks *h = gExpand.hooks;
  if (shortForm && h != nullptr && h->regShort != nullptr) asmPrintf("%s", h->regShort(reg));
  else asmPrintf("%s", regText(reg));
}

/* A frame operand: on the software stack in a reentrant function (and
** outside any function, where no frame is placed), else the function's
** auto block in its frame bank.  The bank bits of a banked frame's address
** are flipped off by the suffix, as the selection made them the bank's. */
void emitStackOperand(Node *node, uint32_t reg) {
  Symbol *f = gLex.curFunc;
  if (f == nullptr || (f->s_track & ST_REENTRANT)) {
    cgen_emitAutoOffset(reg);
    return;
  }
  /* An enhanced-baseline frame in no fixed bank: the remembered bank,
  ** unless every bank lies in common memory. */
  if (nyx1x_arch() == ARCH_NYX12E && gNyx1x.frameBank == NYX1X_BANK_NONE && gCg.chip != nullptr &&
      nyx1x_bankCount() > chip_commonTopBank(gCg.chip) + 1)
    select_bank(node, 0, NYX1X_BANK_REMEMBERED);
  select_bank(node, 0, NYX1X_BANK_FRAME);
  if (suppress_output) return;
  Symbol *block = symAutoBlock(f);
  asmPrintf("(%s+%ld)", block != nullptr ? symName(block) : "", (long)reg - (long)NYX1X_TEMPREG);
  if (gNyx1x.frameBank >= 1 && gCg.chip != nullptr)
    asmPrintf("^0%Xh", chip_bankBase(gCg.chip, (uint32_t)gNyx1x.frameBank));
}

/* ---- Answer hooks ---- */

int typeNeedsMultiReg(Type *type, Symbol *function) {
  uint32_t size = typeSize(type);
  if ((nyx1x_arch() & NYX1X_ENHANCED) && function != nullptr && (function->s_track & ST_REENTRANT)) return size >= 5;
  if ((gCg.mode & NYX1X_MODE_NYX12) || (function != nullptr && (function->s_track & NYX1X_ST_STACKCALL)))
    return size != 0;
  return size >= 2;
}

int sym_inBigram(Symbol *symbol, VarSpace *space) { return (void)symbol, (void)space, 0; }

uint32_t constBitInfo(int64_t value, uint32_t *position) {
  uint32_t width = longlong_enabled() ? 64 : 32;
  uint64_t v = width == 64 ? (uint64_t)value : (uint64_t)(uint32_t)value;
  uint64_t sign = 1ull << (width - 1);
  int64_t sv = width == 64 ? value : (int64_t)(int32_t)(uint32_t)value;
  if (v == sign) {
    *position = width - 1;
    return 1;
  }
  if (sv <= 0) {
    *position = width - 1;
    return width;
  }
  uint32_t count = 0, low = 0;
  for (int32_t b = (int32_t)width - 1; b >= 0; b--)
    if (v & (1ull << b)) {
      count++;
      low = (uint32_t)b;
    }
  *position = low;
  return count;
}
