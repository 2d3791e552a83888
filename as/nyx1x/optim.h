/*
** optim (NYX12/NYX14): the tests on instruction nodes that the optimizer's
** rewrites, the encoder, the page splitter and procedural abstraction
** share: what an instruction is, which registers it names, whether two
** instructions are the same; and the page-selection cost tables.
**
** Registers are named by absolute operands: kind OK_FILE (or OK_BIT for a
** bit number) with a constant value.  The device facts come from the
** device queries of util.h.
**
** The builders make the nodes that rewrites insert; each comes from the
** node pool with OP_REACHED, and a jump or call is a user of its label.
**
** Module state (OptimState): the cached page-selection cost and the label
** counter of the builders; optim_reset.
*/
#ifndef ORVIK_AS_NYX1X_OPTIM_H
#define ORVIK_AS_NYX1X_OPTIM_H

#include <cstdint>

struct OpNode;
struct OpOperand;

struct OptimState {
  int32_t pageSelCost;   /* -1 until first computed */
  uint32_t labelNumber;  /* of the "%s%u" labels the builders make; only grows */
};
extern OptimState gOptim;

void optim_reset(void);

/* Register classes of an absolute file address. */
int isBankReg(uint64_t address);
int isCoreReg(uint64_t address);
int isFsrReg(uint64_t address);
int fsrIndex(uint64_t address);
int isIndfReg(uint64_t address);
int isWregOperand(const OpOperand *o);
/* The operand names a constant (kinds OK_FILE and OK_BIT); *value gets it. */
int isAbsolute(const OpOperand *o, int64_t *value);

int isSelectBit(const OpNode *n, uint32_t k);
int isBankSel(const OpNode *n);
int writesPageReg(const OpNode *n);
int writesPageRegIfPaged(const OpNode *n);
int isBranchOp(uint32_t type, uint16_t subop);
int isCallOp(const OpNode *n);
int isJumpOp(const OpNode *n);
int isReturnOp(const OpNode *n);
int isSkipOp(const OpNode *n);
OpNode *nextInsn(OpNode *n);
OpNode *prevInsn(OpNode *n);
int followsSkip(const OpNode *n);
int isGlobalLabel(const OpNode *n);
int sameOperand(const OpOperand *a, const OpOperand *b);
int sameInsn(const OpNode *a, const OpNode *b);
int sameInsnLoose(const OpNode *a, const OpNode *b);
/* The label node a jump or call refers to, or for a skip the first
** instruction after the one it skips; null otherwise. */
OpNode *branchTarget(const OpNode *n);
/* A bit operation on a bank-select bit (operands of the node). */
int isBankSelTarget(const OpNode *n);
/* 1 when instruction b leaves alone what instruction a reads, so that a may
** move across b; 0 otherwise. */
int independentOf(const OpNode *a, const OpNode *b);

/* A candidate record of the page splitter: its sort key and its op. */
struct InsnCost {
  uint32_t ic_key;
  OpNode *ic_node;
};
/* qsort order of InsnCost records: by key, then by the op's serial number. */
int insnCostCompare(const void *a, const void *b);

struct AsmSymbol;
int isCasmLine(const OpNode *n);
int sameGroup(const AsmSymbol *a, const AsmSymbol *b);
/* The first instruction after the jump's target is the first at or after n. */
int sameTarget(const OpNode *jump, OpNode *n);
int isSkipTargetLabel(const OpNode *n);
/* The page splitter may move the psect's code into another. */
int psect_isMergeable(const AsmSymbol *psect);
/* A function code psect: one that procedural abstraction may work on. */
int psect_isFuncCode(const AsmSymbol *psect);
/* Procedural abstraction may take the node into an outlined sequence. */
int paMayAbstract(const OpNode *n);

/* ---- Builders ---- */
OpNode *makeLjmp(OpNode *label);
OpNode *makeFcall(OpNode *label);
OpNode *makeReturn(void);
/* A label "PL<n>" that stays: global, seen, and with the keep count. */
OpNode *makePLLabel(void);
/* A label node made by a rewrite counts as used and reached. */
void markNew(OpNode *label);
/* dst becomes a copy of src with its own expression trees and data list. */
void makeDeepCopy(OpNode *dst, const OpNode *src);

/* Cost of a page selection in address units, and the size it adds. */
int32_t pageSelCost(void);
int32_t pageSelWords(void);

#endif
