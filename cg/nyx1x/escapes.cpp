/*
** escapes: the NYX12/NYX14 template escapes the first pattern rows use.
*/
#include "escapes.h"

#include <cstring>
#include <map>
#include <utility>

#include "banking.h"
#include "cgen.h"
#include "chip.h"
#include "code.h"
#include "codehelp.h"
#include "fold.h"
#include "frame.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "optimfunc.h"
#include "psects.h"
#include "ptrflags.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

/* Every bank-select bit of the tracker, kept apart from the other facts. */
enum : uint64_t { SP_FORGET_BANKS = 0xFFFFFFFFFFF00FFFull };

/* The tracker's facts where a label was placed, by (label number, level):
** a jump back to the label selects the bank those facts give. */
struct Nyx1xLabelFacts {
  uint64_t known, values;
};
struct Nyx1xEscapeState {
  std::map<std::pair<int64_t, uint32_t>, Nyx1xLabelFacts> labels;
};
static Nyx1xEscapeState gEsc;

void nyx1x_escapesReset(void) { gEsc.labels.clear(); }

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

static int sp_reentrant(const Symbol *f) { return f != nullptr && (f->s_track & ST_REENTRANT) != 0; }

/* A label's facts belong to the code of one level: a reentrant function's
** labels are its own wherever it runs. */
static std::pair<int64_t, uint32_t> sp_labelKey(const Node *label) {
  return {label->t_val, sp_reentrant(gLex.curFunc) ? 1u : gInt.intlevel};
}

/* The label a template names: the label constant, or that of a label
** statement. */
static Node *sp_label(Node *node) {
  if (node != nullptr && (node->t_op == O_LABEL || node->t_op == O_LABELE)) node = node->t_left;
  return node != nullptr && node->t_op == O_CONST ? node : nullptr;
}

static void sp_labelPut(Node *node) {
  Node *label = sp_label(node);
  if (label == nullptr || gOut.suppress) return;
  gEsc.labels[sp_labelKey(label)] = Nyx1xLabelFacts{gOptFunc.bankKnown, gOptFunc.bankValues};
}

/* The bank the label's facts give, computed with them installed in the
** tracker; the current facts come back unchanged. */
static void sp_labelGet(Node *node, uint32_t match) {
  Node *label = sp_label(node);
  if (label == nullptr || gOut.suppress) return;
  int32_t now = currentBank();
  auto it = gEsc.labels.find(sp_labelKey(label));
  if (it == gEsc.labels.end()) return;
  uint64_t known = gOptFunc.bankKnown, values = gOptFunc.bankValues;
  gOptFunc.bankKnown = it->second.known;
  gOptFunc.bankValues = it->second.values;
  int32_t then = currentBank();
  gOptFunc.bankKnown = known;
  gOptFunc.bankValues = values;
  if (then != NYX1X_BANK_UNKNOWN && then != now) select_bank(node, match, then);
}

/* The call a call escape names: a CALL, or the call a store of its value
** (":=") stands for. */
static Node *sp_call(Node *node) {
  if (node != nullptr && node->t_op == O_STORECALL) node = node->t_right;
  return node != nullptr && node->t_op == O_CALL ? node : nullptr;
}

static Symbol *sp_callee(Node *call) { return call != nullptr && call->t_left != nullptr ? callTargetSymbol(call->t_left) : nullptr; }

static Symbol *sp_argBlock(Node *call) {
  Symbol *f = sp_callee(call);
  return f != nullptr ? symParamBlock(f) : nullptr;
}

/* E5: the bank of the callee's argument block, which a reentrant callee
** keeps on the software stack instead. */
static void sp_argBank(Node *node, uint32_t match) {
  Node *call = sp_call(node);
  Symbol *f = sp_callee(call);
  if (f == nullptr || sp_reentrant(f)) return;
  Symbol *block = symParamBlock(f);
  if (block == nullptr || block->s_space == nullptr) return;
  sp_select(call, call == node ? match : call->t_nmatch != 0 ? call->t_nmatch - 1u : 0u, NYX1X_BANK_OPERAND);
}

/* E6: the argument block's name; a function at a fixed address called
** through a fake block is named by that address once the points-to graph
** is complete. */
static void sp_argBlockName(Node *node) {
  Node *call = sp_call(node);
  Symbol *f = sp_callee(call), *block = sp_argBlock(call);
  if (block == nullptr) return;
  if ((f->s_flags & (ABSADDR | SF_FAKE)) == (ABSADDR | SF_FAKE) && gSym.pointGraphCompleted && !gOut.suppress &&
      strcmp(symName(block), "?Fake") == 0) {
    asmPrintf("0x%lX", (unsigned long)f->s_addr);
    return;
  }
  asmPrintf("%s", symName(block));
}

/* E7: the bank bits of a banked argument block's address, which the
** selection made the bank's (a reentrant callee's block has no bank). */
static void sp_argBankSuffix(Node *node) {
  Node *call = sp_call(node);
  if (gOut.suppress || sp_reentrant(sp_callee(call))) return;
  Symbol *block = sp_argBlock(call);
  if (block == nullptr || block->s_space == nullptr || gCg.chip == nullptr) return;
  int32_t bank = block->s_space->v_bank;
  if (bank >= 1) asmPrintf("^0%Xh", chip_bankBase(gCg.chip, (uint32_t)bank));
}

/* E52: the bank pair ("0x%X", bank / 2) of the operand; for a pointer,
** of what it reaches.  A one-byte data pointer reaches banks of one pair
** only, so its lowest bank flag names the pair even when the bank itself
** is not known.  Baseline cores and places in no bank give 0. */
static void sp_bankPair(Node *node, uint32_t match) {
  if (gOut.suppress || node == nullptr) return;
  int32_t bank = NYX1X_BANK_NONE;
  Node *n = fold_belowConv(node);
  if (nyx1x_arch() & NYX1X_BASELINE) {
    bank = NYX1X_BANK_NONE;
  } else if (n != nullptr && n->t_op != O_ADDR && n->t_op != O_CONST && typeIs(n->t_type, T_PTR)) {
    bank = bank_ofPointerOperand(n);
    if (bank < 0 && n->t_point != nullptr)
      for (uint32_t b = 0; b < gPtrFlags.numBanks; b++)
        if (ptr_hasBankFlag(n->t_point, b)) {
          bank = (int32_t)b;
          break;
        }
  } else if (n != nullptr && (n->t_op == O_ADDR || n->t_op == O_CONST)) {
    bank = bank_ofPointerOperand(n);
  } else {
    bank = operandBank(node, match, nullptr);
  }
  if (bank < 0) sp_text("0x00");
  else asmPrintf("0x%X", (unsigned)(bank / 2));
}

/* E72: the operand's bytes as return literals; an initialisation of a
** pointer goes through the pointer store, which gives a widened one-byte
** pointer the high byte of what it reaches. */
static void sp_retlwBytes(Node *node, uint32_t match) {
  if (node == nullptr) return;
  if (node->t_op == O_INITOP && typeIs(node->t_type, T_PTR)) {
    emitPtrStore(node, match, NYX1X_AF_DIRECT, NYX1X_AF_DIRECT);
    return;
  }
  uint32_t size = nodeSize(node);
  if (size == 0) return;
  if (size == 1) {
    emitInitByte(node, 0);
    return;
  }
  if (size <= 4 || size == 8)
    for (uint32_t k = 0; k < size; k++) {
      if (k > 0) sp_text("\n\t");
      emitInitByte(node, k);
    }
  sp_text("\n");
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
  case 52: sp_bankPair(node, match); break;
  case 57: emitPtrHighByte(node, match); break;
  case 72: sp_retlwBytes(node, match); break;
  /* Banks.  A label keeps the facts in force where it is placed, for the
  ** jumps back to it (E9), and then forgets the bank: a jump placed before
  ** the label knows no facts to select for, so nothing is assumed where
  ** paths meet. */
  case 8:
    sp_labelPut(node);
    bank_reset();
    bankState_forget(SP_FORGET_BANKS);
    break;
  case 9: sp_labelGet(node, match); break;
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
  case 5: sp_argBank(node, match); break;
  case 6: sp_argBlockName(node); break;
  case 7: sp_argBankSuffix(node); break;
  case 97: gNyx1xPsect.btempUsed = 1; break;
  case 13: bankState_noteCall(node); break;
  case 14: bankState_afterCall(node); break;
  case 18: sp_text(int_curLevelSuffix()); break;
  default: break;
  }
  return offset;
}
