/*
** banking: which bank an operand lies in, and the "movlb" that selects it.
**
** NYX18 data memory is cut into 256-byte banks; an instruction reaches an
** address through the access bank (the common RAM range and the SFR common
** range, suffix ",c") or through the bank BSR selects.  This module finds
** the bank of each operand the templates print, emits a selection only when
** the bank known to be selected differs, and prints the operand suffix.
** Selections go straight to the assembly stream, ahead of any template line
** half built in the line buffer.  Every selection, printed or suppressed,
** updates the bank tracker (the known bits of BSR along the control flow).
**
** Module state: gBank (the bank last selected and what it was selected for,
** the bank of the current function's auto block); bank_reset forgets the
** selection.
*/
#ifndef ORVIK_CG_NYX18_BANKING_H
#define ORVIK_CG_NYX18_BANKING_H

#include <cstdint>

#include "optimfunc.h"

struct Node;
struct Symbol;

/* Bank values; 0 and above are bank numbers (address >> 8). */
enum : int32_t {
  BANK_ACCESS = -1,    /* common or SFR common range, or a register */
  MULTI_BANK = -2,     /* crosses a bank boundary */
  BANK_UNKNOWN = -3,   /* selected at run time from the address */
  BANK_FORGOTTEN = -5  /* state only: no bank known to be selected */
};

/* What the current bank was selected for: a symbol or one of the tokens. */
enum BankOwnerKind { OWNER_NONE_SET, OWNER_SYMBOL, OWNER_TEMP, OWNER_SFR, OWNER_STACK, OWNER_NONE };
struct BankOwner {
  BankOwnerKind kind;  /* OWNER_NONE_SET: no owner at all */
  Symbol *sym;         /* OWNER_SYMBOL */
};

struct BankState {
  int32_t curBank;     /* gCurBank */
  BankOwner curOwner;  /* gCurBankOwner */
  int32_t localBank;   /* bank of the current function's auto block */
};
extern BankState gBank;
#define gCurBank (gBank.curBank)
#define gCurBankOwner (gBank.curOwner)
#define gLocalBank (gBank.localBank)

/* The bank tracker is the code generator's (optimfunc.h, bankState_*);
** mask 63 covers the six BSR bits. */

void bank_reset(void);
/* The owner and bank of the object a node addresses. */
int32_t bankOfNode(Node *node, BankOwner *owner);
/* The bank of operand (node, match i); skip: look through conversions. */
int32_t bankOfOperand(Node *node, uint32_t i, int skip);
/* 1 when a bank was selected or recorded, 0 when none was needed. */
int emitBankSelect(int32_t bank, Node *node, uint32_t i);
void emitAccessSuffix(Node *node, uint32_t i);
int32_t bank_ofRange(uint64_t address, uint32_t size);
/* The six BSR bits when the tracker knows them all, else BANK_UNKNOWN. */
int32_t currentTrackedBank(void);

#endif
