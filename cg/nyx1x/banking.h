/*
** banking: the NYX12/NYX14 bank selection.  Data memory is cut into banks
** and an instruction that touches a banked register needs its bank
** selected first; each family selects differently (FSR bits 5-7 on the
** baseline core, RP0/RP1 and IRP of STATUS on mid-range, "movlb" on the
** enhanced cores).  select_bank is the one entry: it resolves a request,
** applies the last-selection memory of __minkvg functions and the banksel
** path, and hands the bank to the family writer (nyx12.cpp, nyx12e.cpp,
** nyx14.cpp, nyx14e.cpp).  Redundant selections are avoided through the
** shared bank-state tracker; under output suppression only the tracker
** moves.  The bank queries and small bank texts serve the template escapes.
**
** Module state: gNyx1xBank (the last-selection memory, the banksel
** record's symbol, the enhanced-baseline remembered bank, the bank the
** last mask text was for); nyx1x_bankingReset (a new run), bank_reset
** (target.h: the core forgot the bank; the memory and the banksel record).
*/
#ifndef ORVIK_CG_NYX1X_BANKING_H
#define ORVIK_CG_NYX1X_BANKING_H

#include <cstdint>

struct Node;
struct Symbol;

/* Request codes of select_bank; 0 and above are bank numbers. */
enum : int32_t {
  NYX1X_BANK_NONE = -1,      /* reached indirectly or in common memory */
  NYX1X_BANK_UNKNOWN = -3,   /* not known here */
  NYX1X_BANK_REMEMBERED = -5,/* forget the banksel record, select the remembered bank */
  NYX1X_BANK_OPERAND = -6,   /* the bank of operand n of the node */
  NYX1X_BANK_ZERO = -7,
  NYX1X_BANK_FRAME = -8      /* the current function's frame bank */
};

/* Tracker bits: FSR5/RP0, FSR6/RP1, FSR7, IRP; the banksel record holds a
** symbol number in the 12 bits from bit 20. */
enum : uint64_t {
  NYX1X_BS_BIT0 = 0x100, NYX1X_BS_BIT1 = 0x200, NYX1X_BS_BIT2 = 0x400, NYX1X_BS_IRP = 0x800,
  NYX1X_BS_BANKSEL = 0xFFFull << 20
};

/* What a bank is attributed to: a symbol, the frame, or nothing direct. */
enum Nyx1xOwnerKind { NYX1X_OWN_NONE, NYX1X_OWN_SYMBOL, NYX1X_OWN_FRAME, NYX1X_OWN_INDIRECT };
struct Nyx1xOwner {
  Nyx1xOwnerKind kind;
  Symbol *sym;
};

struct Nyx1xBankState {
  int32_t lastBank;          /* __minkvg memory: last requested bank, -3 none */
  Nyx1xOwner lastOwner;      /* and what it was for */
  Symbol *bankselSym;        /* the symbol of the banksel record, checked beside it */
  int32_t ebRemembered;      /* enhanced baseline: lives for the run */
  int32_t maskBank;          /* the bank of the last bankMaskText */
};
extern Nyx1xBankState gNyx1xBank;
void nyx1x_bankingReset(void);

/* ---- Queries ---- */
int32_t bank_ofOperand(Node *tree, Nyx1xOwner *owner);
int32_t bankPtrOwnerBank(Symbol *symbol);
int32_t operandBank(Node *node, uint32_t index, Nyx1xOwner *owner);
/* The bank a pointer operand reaches, for the template escapes. */
int32_t bank_ofPointerOperand(Node *node);
/* The bank the tracker knows to be selected, or -3. */
int32_t currentBank(void);
/* 1 when node names a core register present in every bank (never selected). */
int nyx1x_inCoreRegs(Node *node);

/* ---- Writers ---- */
void select_bank(Node *node, uint32_t index, int32_t request);
void irp_select(int32_t bank);
void fsrHighLoad(int32_t bank);
void fsrHighSelect(Node *node, uint32_t index, int32_t bank);
/* The direct-address suffix checking a bank: "&0%xh", "" or "^0%Xh". */
const char *bankMaskText(int32_t bank, int lowByte);

/* The family writers, reached only through select_bank. */
void nyx12_select_bank(int32_t bank);
void nyx12e_select_bank(int32_t bank);
void nyx14_select_bank(int32_t bank, Node *node);
void nyx14e_select_bank(int32_t bank, int force, Node *node);
/* Shared by the writers: the device's bank count, and a selection line
** written unless output is suppressed. */
uint32_t nyx1x_bankCount(void);
void nyx1x_bankLine(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* The movlb writer of both enhanced families; coreRegs: skip an operand in
** the core registers. */
void nyx1x_movlbSelect(int32_t bank, int force, Node *node, int coreRegs);

#endif
