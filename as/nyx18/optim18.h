/*
** optim18 (NYX18): asnyx18's optimizer under -O.  It rewrites each code
** psect's instruction list in place before the final layout: a forward
** peephole walk that tracks what W, the carry and BSR hold and asks how
** long a value is still needed (nxtuse), removal of unreachable code, a
** jump phase (dead code after transfers, skip pairs, jump chains, tail
** merging) and, after the passes, the hoisting of instructions common to
** both successors of a conditional branch.
**
** Files: optim18.cpp the stage (the order of the steps over all psects),
** the per-psect driver and reachability marking; optim18reg.cpp the
** register tracking, operand equality and nxtuse; optim18peep.cpp the
** peephole walk; optim18jump.cpp the jump phase and hoisting.
**
** Invariants: every rewrite leaves the list and the jump reference lists
** (op_users of the label nodes) valid, so a guard may stop the work after
** any rewrite.  A node flagged OP_CLINE (";#") or ASMOPT18_OFF (";volsfr",
** ASMOPT OFF) is never rewritten or deleted; a volatile node (OP_VOLATILE)
** keeps its operands.  IF and ELSIF nodes whose condition is relocatable
** stay in the list for the object's COND_EXPR record: they are barriers,
** so that knowledge ends there and no rule deletes, moves or looks across
** one.
**
** Module state (Optim18State): the tracked register contents, the walk's
** skip flag, nxtuse's two nesting depths, the change flag and edit count,
** the branch-conversion switch, the assembler-wide guard, the sizing the
** jump phase may reuse, and the phase seam tests replace; optim18_reset.
*/
#ifndef ORVIK_AS_NYX18_OPTIM18_H
#define ORVIK_AS_NYX18_OPTIM18_H

#include <cstdint>

#include "list.h"

struct AsmSymbol;
struct Vector;
struct LoopGuard;

/* Optimisation selections of a psect (p_optim), set by the PSECT
** directive's optim list. */
enum : uint32_t {
  PSO_GIVEN = 0x01, PSO_INLINE = 0x08, PSO_CALLS = 0x10, PSO_JUMP = 0x20, PSO_PEEP = 0x40,
  PSO_REMOVE = 0x80, PSO_MINKVG = 0x100, PSO_CODECOV = 0x200
};

/* The values nxtuse asks about besides W (which it names by TK_KW_W): the
** status flags by their bits (keywords.h) and BSR. */
enum : uint32_t { NXT18_C = 1, NXT18_Z = 4, NXT18_N = 16, NXT18_BSR = 0x100 };

/* Bounds of the driver and of nxtuse. */
#define OPTIM18_PASS_LIMIT 10u
#define OPTIM18_STEP_LIMIT 50000u
#define OPTIM18_GLOBAL_LIMIT 500000000u
#define OPTIM18_STAGE_ROUNDS 100u
#define NXT18_WINDOW 41u
#define NXT18_DEPTH 3u

struct Optim18State {
  /* Tracked contents (valid inside one walk). */
  OpOperand wLiteral;        /* kind OK_LITERAL: the value W holds; OK_NONE unknown */
  OpOperand wMirror;         /* kind OK_FILE: the register W equals; OK_NONE unknown */
  int carry;                 /* 1 set, 0 clear, -1 unknown */
  int bsrKnown;
  AsmValue bsr;              /* the operand of the last movlb */
  int afterSkip;             /* the walk's previous instruction was a skip */
  /* nxtuse. */
  uint32_t branchDepth, callDepth;
  /* The driver. */
  int changed;               /* set by every rewrite */
  uint64_t edits;            /* counts every change of any list */
  int branchConversion;      /* rules turning skip + goto into a branch are on */
  int codecov;               /* a code-coverage psect exists: no tail merging */
  LoopGuard *global;         /* the assembler-wide guard, made on first use */
  int started;               /* the program-wide facts below are found */
  AsmSymbol *sizedPsect;     /* the psect sized last, and the edit count then */
  uint64_t sizedEdits;
  /* The forward walk the driver repeats; tests put a stand-in here. */
  int (*walk)(AsmSymbol *psect);
  uint32_t passesRun;        /* passes of the last optim18_run */
};
extern Optim18State gOptim18;

void optim18_reset(void);

/* ---- Stage and driver (optim18.cpp) ---- */
/* A code psect: not a note psect, a name not beginning with "swtext" and
** either beginning with "intcode" or containing "text". */
int optim18_isCodePsect(const AsmSymbol *psect);
/* The passes of other modules that the -O sequence runs between its own
** steps: in-lining after the first layout, procedural abstraction after the
** optimizer and the label pruning have come to rest (the psects it makes
** are appended to the code list and optimised with the rest).  Either may
** be null. */
struct Optim18Steps {
  void (*inlining)(void *ctx);
  void (*abstraction)(void *ctx);
  void *ctx;
};
/* The whole -O sequence over the code psects (a Vector of AsmSymbol, in
** creation order). */
void optim18_stage(Vector *code, const Optim18Steps *steps);
/* Optimises one psect's list (its reference lists rebuilt first); true
** when a pass changed it.  Skip and goto pairs become conditional branches
** only once gOptim18.branchConversion is set (from the first label pruning
** of the stage on). */
int optim18_run(AsmSymbol *psect);
/* Marks the nodes reachable from n (OP_REACHED), within n's psect. */
void optim_markReachable(OpNode *n);
/* Marks from the psect's root labels (global with a node, or used more than
** once), then from its first node. */
void optim_markFromSymbols(AsmSymbol *psect);

/* ---- Node tests and edits shared by the phases (optim18.cpp) ---- */
int optim18_isLabel(const OpNode *n);
int optim18_isSkip(const OpNode *n);
int optim18_changeable(const OpNode *n);
int optim18_isCondBarrier(const OpNode *n);
/* A return, retfie or retlw; a goto or ljmp. */
int optim18_isReturn(const OpNode *n);
int optim18_isGoto(const OpNode *n);
/* The nearest node before n that is not a label (null at the head). */
OpNode *optim18_prevInsn(const OpNode *n);
/* The first node after n that is not a label (the end node at the end). */
OpNode *optim18_nextInsn(const OpNode *n);
/* The first node at or after n that is not a label. */
OpNode *optim18_insnAt(OpNode *n);
int optim18_precededBySkip(const OpNode *n);
/* The label node of a transfer's symbol operand, or null. */
OpNode *optim18_target(const OpNode *n);
/* Same page setting: calls and gotos between the psects need no change. */
int optim18_samePage(const AsmSymbol *a, const AsmSymbol *b);
/* Deletes a node (its comments go to the next node, its reference leaves
** its label's list). */
void optim18_delete(OpNode *n);
/* Points a transfer at another label, keeping the reference lists. */
void optim18_retarget(OpNode *jump, OpNode *label);
/* Counts a rewrite: the change flag and the edit count. */
void optim18_touch(void);
/* A new goto to label after pos (reached, a user of the label). */
OpNode *optim18_newGoto(OpNode *pos, OpNode *label);

/* ---- Tracking and liveness (optim18reg.cpp) ---- */
void reg_forgetAll(void);
void optim_forgetContents(int both);
void reg_setW(const OpOperand *o, int clearMirrorFirst);
void reg_written(const OpOperand *o);
int reg_wKnownConst(void);
uint8_t reg_wConstValue(void);
/* W is known to hold the constant k (low byte compared). */
int reg_wIs(unsigned k);
void reg_updateCarry(const OpNode *n);
int optim_sameOperand(const OpOperand *a, const OpOperand *b);
/* Same family, opcode bits, destination and operands; never labels, org,
** data or include. */
int optim_sameInsn(const OpNode *a, const OpNode *b);
/* True when what may be used at or after from (see the file's notes). */
int nxtuse(uint32_t what, OpNode *from, const OpNode *stop1, const OpNode *stop2);
/* dead after n: nxtuse from the node after n answers not used. */
int optim18_deadAfter(uint32_t what, OpNode *n);

/* ---- Phases (optim18peep.cpp, optim18jump.cpp) ---- */
/* One forward walk; true when it changed the list. */
int optim18_peephole(AsmSymbol *psect);
/* The walk's tracking update of a node no rule rewrote. */
void optim18_track(const OpNode *n);
/* One run of the jump phase; true when it changed the list. */
int optim18_jumps(AsmSymbol *psect);
/* Branch hoisting; true when it changed the list. */
int optim18_hoist(AsmSymbol *psect);

#endif
