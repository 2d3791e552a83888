/*
** optimfunc: a function's basic blocks, their per-function optimisation,
** register variables, bank-state tracking and block emission.
**
** Each allocation round the whole-program pass hands every function to
** func_optimise: its statement trees are copied, lowered and cut into
** blocks (optimblocks.cpp), the blocks are linked, threaded, pruned,
** merged and their constants propagated (optimfunc.cpp), register
** variables are chosen (optimregvars.cpp) and a trial emission leaves the
** function's bank-state summary and stack figures (optimbank.cpp).  The
** same block loop emits the function for real later, with output on.
**
** Code selection is reached only through target.h.  The bank state is 64
** tracked bits, each unknown or known 0 or 1, as a pair (known mask,
** values); code selection sets, forgets and consults them while it emits.
**
** The free and held register sets are the frame module's (gFrame).
**
** Module state: gOptFunc (the bank state
** and its flags, the functions a failed trial match queued for another
** round, the test hooks); optim_resetFunc.
*/
#ifndef ORVIK_PRO_OPTIMFUNC_H
#define ORVIK_PRO_OPTIMFUNC_H

#include <cstdint>

struct Bitset;
struct Block;
struct FuncRec;
struct Node;
struct Symbol;
struct Vector;

/* v_use bits of a BlockVar. */
enum : uint32_t {
  VU_DEADIN = 0x1,    /* the value on entry is dead */
  VU_CONSTIN = 0x2,   /* holds v_inval on entry */
  VU_LOAD = 0x4,      /* loaded into its register at block start */
  VU_ARRIVES = 0x8,   /* arrives in its register */
  VU_READ = 0x10,
  VU_WRITTEN = 0x20,  /* written directly */
  VU_CAND = 0x40,     /* constant-meet candidate (transient) */
  VU_PARTIAL = 0x80,  /* written through a pointer or partially */
  VU_WAITING = 0x100  /* waiting for its first predecessor (transient) */
};
/* v_state bits. */
enum : uint32_t {
  VS_DEADOUT = 0x1,   /* dead at exit */
  VS_CONSTOUT = 0x2,  /* holds v_constval at exit */
  VS_STORE = 0x4,     /* stored from its register at block end */
  VS_INCAND = 0x10,   /* belongs to a register candidate here */
  VS_SDB = 0x20,
  VS_STORED = 0x40,   /* store already emitted in this block */
  VS_FREEAFTER = 0x80 /* register free after the last access */
};
enum { V_SKIP = 0x1 };
enum { VAR_NONE = 0xFFFF };

/* One block's record of one variable. */
struct BlockVar {
  Symbol *v_sym;
  int64_t v_inval;
  int64_t v_constval;
  int32_t v_gain;
  uint32_t v_reg;
  uint16_t v_count;
  uint16_t v_first, v_last, v_firstset, v_lastset;
  uint32_t v_class;   /* s_storage, parameters counted as autos */
  uint32_t v_use;     /* VU_* */
  uint32_t v_state;   /* VS_* */
  uint8_t v_skip;     /* V_SKIP */
};

/* A register candidate: one variable over a set of blocks, one register. */
struct RegCand {
  Symbol *rc_sym;
  Vector *rc_blocks;  /* Block, ascending block number */
  Bitset *rc_regs;
  uint16_t rc_count;
  uint16_t rc_gain;
  int16_t rc_net;
  uint16_t rc_cost;
  uint32_t rc_reg;
  uint32_t rc_pref;
  uint8_t rc_flags;
  FuncRec *rc_func;
  uint32_t rc_serial;
};

/* The limit on blocks x records of constant replacement. */
enum { OPTIM_CONSTLIMIT = 2000 };
/* Bounds that stop a pass that would not come to rest. */
enum { OPTIM_REWRITELIMIT = 64, OPTIM_EMITLIMIT = 64, OPTIM_BANKROUNDS = 5 };

struct OptFuncState {
  uint64_t bankKnown, bankValues, bankChanged, bankUsed;
  uint8_t bankTracking;      /* once set, stays set for the run */
  uint8_t bankStateChanged;  /* a block exit changed in this propagation round */
  Vector *requeue;      /* functions a failed trial match wants compiled again */
  uint32_t candSerial;
  struct Ptrset *warned;  /* variables already reported as read before set */
  uint32_t hwInc;       /* hardware-stack increment of the emission (code selection's counter) */
  uint32_t tempMax;     /* temporaries maximum of the emission */
  uint32_t emitPasses;  /* passes of the last emitFunctionBlocks */
  struct BankMemo *bankMemo;  /* the emissions of the current propagation (optimbank) */
  /* Test hooks: a register proposal for register variables (null: the
  ** target's), and the trace of constant replacement. */
  uint32_t (*regHook)(Symbol *variable, Bitset *allowed);
  int traceConst;
};
extern OptFuncState gOptFunc;

void optim_resetFunc(void);

/* ---- Blocks ---- */
/* Rebuilds f_blocks from f_trees. */
void func_buildBlocks(FuncRec *fp);
/* Closes the current block and starts a new one. */
void func_newBlock(FuncRec *fp);
/* 1 when code can be selected for tree (or the function was queued for
** another round), 0 when an error was reported; inregs may give back
** their registers. */
int stmt_trialMatch(FuncRec *fp, Node *tree, Vector *inregs);
/* True when b cannot be reached from the entry except through blocks
** numbered at or after start's. */
int blk_predsWithinFrom(Block *b, uint32_t depth, Block *start, Vector *proved);
/* Marks the path from tree's root to the call or control operator in it. */
Node *tree_findAssocChain(Node *tree);
/* The trees made from the node sequences when the function has none yet;
** false when they were kept as they are. */
int func_rebuildTrees(FuncRec *fp);
BlockVar *blk_var(Block *b, Symbol *sym);
/* Records a write of the whole variable at statement i (asg the assignment,
** plain for "="): its first write, and the constant it holds after a plain
** store of a constant, else that nothing constant is known. */
void blk_noteWholeWrite(BlockVar *v, Node *asg, Symbol *sym, int plain, uint16_t i);
void blk_freeBlock(Block *b);
/* The resolved block of a label: through f_labelblk, then the identical
** blocks' map. */
Block *func_labelBlock(FuncRec *fp, int64_t label);

/* ---- Per-function optimisation ---- */
void func_optimise(Symbol *sym);
/* Replaces the reads of var in tree by value; 1 when one was replaced. */
int repltree(FuncRec *fp, Node *tree, Symbol *var, int64_t value);
/* Links, threads, prunes, merges and propagates; the main loop of
** func_optimise on blocks already built. */
void func_optimiseBlocks(FuncRec *fp);

/* ---- Register variables ---- */
uint32_t func_regVarsPass(Block *b, Symbol *var, Bitset *allowed);
int func_allocRegVars(Block *b, Symbol *var);
int stmt_trialMatchInBlock(FuncRec *fp, Node *tree, Vector *inregs, Block *b);
void regCand_update(RegCand *c);
int regCand_resolve(RegCand *c);
void regCand_release(RegCand *c);
/* Candidate creation, choosing and splitting: f_regchosen. */
void func_chooseRegVars(FuncRec *fp);
void func_enterRegVars(FuncRec *fp);
void blk_loadRegVars(FuncRec *fp);
void blk_placeRegVars(Block *b, uint32_t i);
int varOrder(const Symbol *a, const Symbol *b);
/* The variable leaves its register: it lives in memory again (the
** in-register marks off, the in-memory marks on), so the frame layout
** gives it a place. */
void optim_leaveReg(Symbol *sym);
/* Register variables apply to fn (optimisation level or reentrancy). */
int optim_appliesTo(const Symbol *fn);

/* ---- Bank state ---- */
void bankState_set(uint64_t mask, uint64_t values);
void bankState_forget(uint64_t mask);
int bankState_isKnown(uint64_t mask);
uint64_t bankState_knownOnes(uint64_t mask);
void bankState_setEntry(Symbol *sym, uint64_t mask, uint64_t values);
void bankState_setExit(Symbol *sym, uint64_t mask, uint64_t values);
/* K = K1 & K2 & the bits where V1 and V2 agree; V = V1. */
void bankState_merge(uint64_t k1, uint64_t v1, uint64_t k2, uint64_t v2, uint64_t *k, uint64_t *v);
void bankState_noteCall(Node *call);
void bankState_afterCall(Node *call);
int bank_trackingActive(void);
/* One propagation round over the call graph; true when some block exit
** changed (the pass runs at most OPTIM_BANKROUNDS of them). */
int wpa_trialEmissions(void);
/* The rounds of trial emissions between functions while bank state is
** tracked: at most OPTIM_BANKROUNDS, ending after the first round in which
** no block exit changed; the number of rounds run. */
uint32_t bank_propagate(void);
/* Forgets the emissions remembered by the current propagation. */
void bank_memoFree(void);

/* ---- Block emission ---- */
void emitFunctionBlocksPlain(FuncRec *fp);
void emitFunctionBlocks(FuncRec *fp);
void func_emitBlocksPlain(Symbol *sym);
void func_emitBlocks(Symbol *sym);
/* The function's blocks with output on: the prologue and the block loop
** as the trial forms run them, with what function output writes around
** each block (optimout.h). */
void func_emitBlocksOutput(FuncRec *fp);

#endif
