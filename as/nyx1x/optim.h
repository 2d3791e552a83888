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
** Tracking: while the main scan walks a list it keeps what W holds (a
** literal), which register W equals (the mirror), the values of the
** indirect-address registers and the bank-bit states.  nxtuse answers the
** backward question: may a resource be read before it is next written?
** It walks at most NXT_BUDGET nodes per query, following jumps, and nests
** at skipped jumps and calls to at most NXT_DEPTH levels; where nothing can
** be proved it answers 1.
**
** The stage (optimscan.cpp, optjump.cpp) runs under -O after the parse:
** optim_stage picks the psects and hands each to optim_function, which
** repeats its passes (main scan, jump pass, bank rewrites) until one whole
** pass changes nothing.  Every rewrite keeps the users vectors of the
** labels exact, sets the changed flag, and leaves the current node valid:
** a scan that removes its current node goes on with the node that followed
** it.  A node under OP_NOOPT is never changed and never the partner of a
** rewrite.  The conditional directives (IF, ELSIF, ELSE, ENDIF) stay in the
** lists until output and are barriers: knowledge ends at them and no rule
** removes, moves, copies or looks across one.
**
** Module state (OptimState): the cached page-selection cost, the label
** counter of the builders, the tracked contents and the nesting depth of
** nxtuse; the stage's changed flag, current node and the psects given the
** jump-conversion mark; optim_reset.
*/
#ifndef ORVIK_AS_NYX1X_OPTIM_H
#define ORVIK_AS_NYX1X_OPTIM_H

#include <cstdint>

#include "expr.h"

struct AsmSymbol;
struct OpNode;
struct OpOperand;
struct Vector;

/* Resources of nxtuse. */
enum {
  NXT_DC = 304,        /* the second status flag, killed with the carry by clrf */
  NXT_CARRY = 305,
  NXT_ZERO = 306,
  NXT_W = 341,
  NXT_SELECT0 = 343,   /* select bits 0 to 3: 343 to 346 */
  NXT_PAGEREG = 347,   /* the page register's content */
  NXT_PAGESEL = 324    /* the page selection */
};
#define NXT_BUDGET 41
#define NXT_DEPTH 3

/* States of a bank-bit word. */
enum { BANK_UNKNOWN = 0, BANK_CLEAR = 2 };

struct OptimState {
  int32_t pageSelCost;   /* -1 until first computed */
  uint32_t labelNumber;  /* of the "%s%u" labels the builders make; only grows */
  /* W content: kind 0 unknown, 1 a literal (wValue). */
  uint32_t wKind;
  AsmValue wValue;
  /* W mirror: kind 0 unknown, 2 W equals the register mValue. */
  uint32_t mKind;
  AsmValue mValue;
  /* Indirect-address registers: a mask bit per register (1, 2, 4, 8) and its value. */
  uint64_t fsrMask;
  uint8_t fsrValue[4];
  uint32_t bank[2];      /* select bits 0 and 1: BANK_UNKNOWN or BANK_CLEAR */
  uint32_t bankState;    /* the third state word */
  uint32_t depth;        /* nesting of nxtuse queries */
  /* The stage. */
  int changed;           /* set by every rewrite, cleared by the loops that test it */
  OpNode *current;       /* the node a scan handles */
  int restart;           /* a tail call asks the main scan to start again */
  Vector *jumpConverted; /* psects with the jump-conversion mark */
  uint32_t passes;       /* passes of optim_function, over the whole run */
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

/* ---- Tracking ---- */
/* W content and mirror unknown, bank-bit states unknown, third word 0. */
void optim_forgetAll(void);
/* The mirror unknown; with alsoW the W content too. */
void optim_forgetContents(int alsoW);
/* W takes an operand: a literal becomes the content (mirror forgotten); a
** register becomes the mirror (the content forgotten first when asked, as
** after movf x,w); anything else forgets both. */
void optim_setW(const OpOperand *o, int dropFirst);
/* A write to the register: what it invalidates of the mirror and the bank bits. */
void optim_noteWrite(const OpOperand *reg);
/* W holds a plain constant; *value gets it. */
int optim_wConstant(int64_t *value);
/* Stores the bank-bit states and the third word into the node. */
void optim_storeBankState(OpNode *n);

/* Indirect-address register values (register address 4, and 5 to 7 on the
** enhanced cores); other registers are not tracked. */
void optim_fsrSet(const OpOperand *reg, uint8_t value);
int optim_fsrKnown(const OpOperand *reg);
uint8_t optim_fsrValue(const OpOperand *reg);
/* Forgets the registers of the mask bits (0xF all four). */
void optim_fsrForget(uint64_t mask);
/* What an instruction the scan handles does to those values. */
void optim_fsrNote(const OpNode *n, int pendingSkip);

/* 1 when the resource may be read from start on before it is next written
** (or nothing can be proved); 0 when it is surely written first or the walk
** reaches stop, the instruction that asks. */
int nxtuse(uint32_t resource, OpNode *start, const OpNode *stop);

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

/* ---- The stage ---- */
/* The optimizer stage of the driver (-O): every qualifying psect, in psect
** order, through optim_function; then the enhanced-core pagesel removal. */
void optim_stage(void);
void optim_function(AsmSymbol *psect);
void optim_markReachable(OpNode *start);
void optim_fetchInitializers(AsmSymbol *psect);
void optim_dropPagesel(AsmSymbol *psect);
/* The bank rewrites of one pass; 1 when anything changed. */
int optim_selectBank0(AsmSymbol *psect);
int optim_dropDupBankSel(AsmSymbol *psect);
/* The main scan, swept until a sweep changes nothing, and one sweep of the
** jump pass; 1 when anything changed. */
int optim_mainScan(AsmSymbol *psect);
int optim_peephole(AsmSymbol *psect);
int optim_isJumpConverted(const AsmSymbol *psect);
void optim_markJumpConverted(AsmSymbol *psect);

/* Shared by the rewrites. */
int optim_isBarrier(const OpNode *n);
/* The layout may give the instruction more than one word, so a skip would
** skip its first word only. */
int optim_mayTakeWords(const OpNode *n);
/* Removes a node (comments to the next one, out of its label's users);
** the current node is replaced by its predecessor so that the scan goes on
** with the follower. */
void optim_remove(OpNode *n);
/* Points a jump at another label, moving it between the users vectors. */
void optim_retarget(OpNode *jump, OpNode *label);
void optim_invertSkip(OpNode *skip);
/* Moves node to directly after pos. */
void optim_moveAfter(OpNode *node, OpNode *pos);
/* A goto to the label (a user of it, one more use of its symbol). */
OpNode *optim_makeGoto(OpNode *label);
/* The first node of the list and its end node. */
OpNode *optim_first(AsmSymbol *psect);
OpNode *optim_end(AsmSymbol *psect);

#endif
