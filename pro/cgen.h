/*
** cgen: the pattern table of code selection as the matcher reads it.
**
** A target hands over its generated table as one RuleTable record: the
** rows, the transition hash of (state, operator) pairs and the candidate
** runs, with the numbers the two code generators differ in (the goal range,
** the statement and rewrite goals, the first row state, the slot count and
** the predicate words per row).  A state in the goal range is a goal; a
** state from rowStateBase on names exactly row (state - rowStateBase).
**
** Module state: none; the table is constant data.
*/
#ifndef ORVIK_PRO_CGEN_H
#define ORVIK_PRO_CGEN_H

#include <cstdarg>
#include <cstdint>

enum { CG_MAXPRED = 4 };

/* Predicate words: the number in the low 13 bits, 0x2000 must be false,
** 0x4000 on the left operand, 0x8000 on the right; a zero word ends them. */
enum { PRED_NUMBER = 0x1FFF, PRED_FALSE = 0x2000, PRED_LEFT = 0x4000, PRED_RIGHT = 0x8000 };

/* Rule bits of pr_rules; bits 0-2 are the result-register kind. */
enum : uint64_t {
  RULE_KIND = 0x7, RULE_SHARETARGET = 0x8, RULE_CALL = 0x10, RULE_SHARELEFT = 0x20,
  RULE_SHARERIGHT = 0x40, RULE_PRESERVE = 0x80, RULE_TEXTREGS = 0x100, RULE_PASSLEFT = 0x200,
  RULE_PASSRIGHT = 0x400, RULE_BELOWRESULT = 0x800, RULE_RIGHTRESULT = 0x1000,
  RULE_ALLOCVALUE = 0x2000, RULE_OWNREG = 0x4000, RULE_CONST = 0x10000, RULE_NOTABLE = 0x20000
};

struct PatternRow {
  uint32_t pr_modes;
  uint32_t pr_pred[CG_MAXPRED];  /* words past the table's predWords are 0 */
  uint32_t pr_leftReg;
  uint32_t pr_rightReg;
  int64_t pr_low;
  int64_t pr_high;
  uint32_t pr_result;
  uint32_t pr_second;
  uint64_t pr_clobber;
  uint32_t pr_goal;      /* below the goal range: the operator; else a chain goal */
  uint32_t pr_left;
  uint32_t pr_right;
  const char *pr_code;
  const char *pr_after;
  uint32_t pr_ntexts;
  const char *const *pr_texts;
  uint64_t pr_rules;
  uint32_t pr_inReg;     /* the result stays in a register (the second build's field) */
};

/* A slot of the transition hash: ps_next 0 empty, above 0 a run index,
** below 0 the negated single candidate row. */
struct PairSlot {
  int16_t ps_state;
  int16_t ps_op;
  int16_t ps_next;
};

struct RuleTable {
  const PatternRow *rows;
  uint32_t nrows;
  const PairSlot *slots;
  uint32_t nslots;
  const int16_t *runs;         /* entry 0 is 0; the last entry of a run is negated */
  uint32_t nruns;
  uint32_t goalLow, goalHigh;  /* the goal range */
  uint32_t stmtGoal, rewriteGoal;
  uint32_t rowStateBase;
  uint32_t predWords;
  const char *const *predicateNames;
  uint32_t npredicateNames;
};

/* An access form and the goal its operands are matched in. */
struct RuleForm {
  const char *rf_name;
  uint32_t rf_goal;
};

/* 0 no candidate, above 0 a run index, below 0 the one candidate row. */
int32_t matchTransition(const RuleTable *table, uint32_t state, uint32_t op);

/* Reads the candidates of a transition value: *at starts at the value;
** each call gives the next row, 0 after the last. */
uint32_t cgen_nextCandidate(const RuleTable *table, int32_t *at);

/* ---- The tree pattern matcher ----
**
** matchPatterns covers a tree for a goal with rows of the table, first fit
** in candidate order, under three register constraints: avail (what the
** code may use), preserve (what must survive) and target (one of which
** should receive the result; empty is any).  It records its choice in the
** nodes' code-selection fields.  Result 0 is a match; otherwise a mask of
** causes: 1 no row fits the shape or predicates, 2 registers a row needs
** are not available (missingRegs of the register model names them), 4 the
** registers conflict with the target or with each other; 7 when a
** candidate list ran out without a cause.
**
** A run (cgen_matchBegin .. cgen_matchEnd, one per statement tree) owns the
** failure memo, keyed by node serial, goal and the canonical forms of the
** three sets; the call flag; the nesting depth; and the set list, every
** working set made during the run, freed at its end.  Node sets are the
** nodes' own.  Module state: gMatch.  Single-threaded.
*/
struct Bitset;
struct Node;
struct Vector;

/* Node flags the matcher reads and writes. */
enum : uint32_t {
  MATCH_LEFTNOTAFTER = 0x80,     /* the left operand never follows the right */
  MATCH_LEFTNOTBEFORE = 0x100,   /* the left operand never precedes the right */
  MATCH_PUSHREG = 0x1000,        /* a sequence element pushes a register */
  MATCH_LEFTFIRST = 0x80000      /* emit the left operand before the right */
};

/* The target's side of matching.  calleeRegs gives the registers a call's
** callee may use (null hook or null result: every register). */
struct MatchHooks {
  int (*evalPredicate)(Node *node, uint32_t number);
  const Bitset *(*calleeRegs)(Node *call);
};

enum {
  MATCH_DEPTHWARN = 1000,    /* deeper calls report 701 and go on */
  MATCH_DEPTHLIMIT = 10000   /* deeper attempts fail with 1 before the host stack runs out */
};

struct MatchState {
  const RuleTable *table;
  const MatchHooks *hooks;
  uint32_t modeMask;
  uint16_t depth;
  uint8_t callFlag;
  uint8_t memoOff;           /* tests and measurements only: no memo */
  /* The failure memo: open addressing on the five key words over the
  ** first memoCap slots of the memoAlloc allocated, grown at half load.  A
  ** slot belongs to the run whose number it carries, so starting a run
  ** empties the memo without touching the slots; a run starts small again,
  ** as most store a few failures, and its slots stay in the cache. */
  struct MemoSlot {
    uint64_t key[5];
    uint64_t value;
    uint32_t run;
  } *memo;
  uint32_t memoCap, memoAlloc, memoCount, memoRun;
  Vector *sets;
  /* Counts of the run, for measurements. */
  uint64_t memoStores, memoHits, rowsTried, calls;
  /* The same counts summed over every run of the program (cgen_matchEnd),
  ** for the developer trace's closing line. */
  uint64_t sumStores, sumHits, sumRows, sumRuns;
};
extern MatchState gMatch;

/* Starts a run: the memo cleared, missingRegs emptied, the counts zero. */
void cgen_matchBegin(const RuleTable *table, const MatchHooks *hooks, uint32_t modeMask);
/* Ends the run: the working sets are freed, the counts added to the sums. */
void cgen_matchEnd(void);
/* The developer trace's line of the sums so far (runs, memo entries, hits,
** rows tried). */
void cgen_traceMatchSums(void);

int matchPatterns(Node *node, uint32_t goal, const Bitset *avail, const Bitset *preserve, const Bitset *target);
/* The register holding the value of the node's last match, by its row's
** result-register rule (0 none). */
uint32_t applyRowRegRule(Node *node);
/* Recomputes t_value and t_keep for the node's last match. */
void assignMatchRegs(Node *node);
/* A node without matches takes its operands' values and keeps; gives t_value. */
const Bitset *matchResetNode(Node *node);


/* ---- The output line buffer ----
**
** Every line of code goes through one buffer: asmPutc appends (a carriage
** return is stored as a newline without ending the line), a newline ends
** the line, which is handed to the writer after the pending psect
** directive (ensurePsect).  Nothing is buffered while suppress is set.
** The buffer grows by CG_LINESTEP and is never shrunk; asmPrintf formats
** into CG_FORMATMAX bytes (longer results are cut).  Module state: gOut.
*/
enum { CG_LINESTEP = 256, CG_FORMATMAX = 4096 };

struct OutState {
  char *buf;
  uint32_t len, cap;
  uint8_t suppress;
  void (*write)(const char *text, uint32_t length);
  void (*ensurePsect)(void);
};
extern OutState gOut;

void cgen_outReset(void);
void asmPutc(int c);
void asmEndLine(void);
void cgen_vprintf(const char *fmt, va_list ap);
/* Whole lines written before the line being built (an instruction whose
** operand asks for them), which is held back meanwhile. */
void cgen_vprintfBefore(const char *fmt, va_list ap);

/* ---- The template expander ----
**
** A row's templates print through the line buffer for a node and one of
** its matches.  Operand escapes print the result texts of the operands'
** rows, register escapes the matcher's registers, value escapes constants,
** sizes, labels and type codes; E<n> hands over to the target's emitters.
** Multi-byte operands are addressed part by part through partOffset and
** partCount.  The target answers the texts that differ between targets
** through ExpandHooks.  Module state: gExpand, cgen_expandReset.
*/
struct ExpandHooks {
  const char *(*typeCode)(uint32_t size, Node *node);
  const char *(*opText)(uint32_t op, Node *node, uint32_t k);
  const char *(*regShort)(uint32_t reg);
  const char *(*autoBlock)(void);   /* null: the function is reentrant */
  uint32_t (*special)(uint32_t n, Node *node, uint32_t match, uint32_t offset);
  uint64_t (*floatBits)(uint32_t size, int negZero, double value);
  const char *(*byteSelector)(Node *node, uint32_t index, uint32_t size);
  void (*badPush)(void);   /* after an operand that pushes a register */
  void (*badPop)(void);
  /* Frame-relative addresses (C of an automatic): the frame offset of the
  ** node's function and the range check of the whole offset. */
  int32_t (*frameOffset)(Node *node);
  int32_t (*checkStack)(int64_t offset, int fatal);
  /* The byte of a one-bit mask constant (C of any other node). */
  uint32_t (*maskByte)(Node *node);
  /* What differs for the other target; null gives the NYX18 answer: the
  ** operator words of O (cgen_opStem), a register of X and Y by its name
  ** (or short form), a temporary as the auto block and its offset, and
  ** nothing for digit 3 of W in a rewrite text. */
  const char *(*opStem)(uint32_t op);
  void (*regOperand)(Node *node, uint32_t reg, int shortForm);
  void (*stackOperand)(Node *node, uint32_t reg);
  const char *(*treeTypeCode)(Node *node);
  /* The register a stack-based variable is addressed through (G of such
  ** an identifier, which holds no register of its own); null: none. */
  uint32_t (*framePtrReg)(void);
  /* S of a register operand (a register node, or an identifier bound to
  ** a register): the register's name; null gives regText. */
  const char *(*regName)(uint32_t reg);
  /* W of a rewrite text with a digit other than 3 and 9: the type code of
  ** the node's size for that digit; null gives typeCode. */
  const char *(*kindTypeCode)(uint32_t size, uint32_t kind);
};

enum { CG_MAXREPEATS = 8, CG_SAVEDLINE = 99 };

struct ExpandState {
  const RuleTable *table;
  const ExpandHooks *hooks;
  uint16_t partOffset;
  uint16_t partCount;
  int16_t pushOffset, pushMax;
  uint8_t tabDone;
  uint64_t labelCounter;
  uint32_t copyNumber;
  /* node -> its label number: open addressing on the node's address,
  ** grown at half load.  A label stays with the address for the whole
  ** run, so a node made where a freed one lived takes over its label. */
  struct LabelSlot {
    const Node *node;
    uint64_t label;
  } *labels;
  uint32_t labelCap, labelCount;
  const char *comment;        /* printed before the next line end */
  Bitset *printedRegs;
  struct {
    const char *at;
    int64_t count;
  } repeats[CG_MAXREPEATS];
  uint32_t nrepeats;
  /* The line Z+ saved for Z- to replay: its node, match and text (no
  ** saved line while node is null).  It lives until the next Z+. */
  struct {
    Node *node;
    uint32_t match;
    char text[CG_SAVEDLINE + 1];
  } saved;
  /* A Z+ stood alone on the current line: the line prints nothing (1: its
  ** leading tab is in the line buffer, 2: it had none). */
  uint8_t savedOnly;
  uint32_t resultDepth;          /* result texts being expanded: a Z+ in one is no line */
  struct HashTable *warnedPtrs;  /* function pointers 1088 has named */
  /* The matcher's temporaries as they were before emission settled them
  ** in the statement's area, so that a tree emitted again (the trial
  ** emissions, then the output) settles them afresh. */
  struct Settled {
    Node *node;
    uint32_t match, alloc, ret;
  } *settled;
  uint32_t nsettled, capSettled;
};
extern ExpandState gExpand;

void cgen_expandReset(void);
/* Expands a template for the node and match (without the line's tab). */
void cgen_expand(const char *text, Node *node, uint32_t match);
/* A temporary's frame operand: the auto block's "name+" (none in a
** reentrant function) and the temporary's number; reg is TEMPREG or above. */
void cgen_emitAutoOffset(uint32_t reg);
/* The label number of a node, assigned on first use. */
uint64_t cgen_nodeLabel(Node *node);
/* The tree after matching: templates in evaluation order, then after-texts. */
void emitMatchedTree(Node *tree);
/* Gives the emitted nodes back the temporaries the matcher chose. */
void cgen_unsettleTemporaries(void);
void emitRowAfterTexts(Node *node);
/* The operator's instruction stem of O. */
const char *cgen_opStem(uint32_t op);
/* The target's operator word: its hook's, else the stem. */
const char *cgen_opWord(uint32_t op);

/* ---- Statement generation ----
**
** genStatement matches one statement tree for the statement goal with every
** allocatable register and has it emitted; a statement no row covers gives
** 712 once per position and produces nothing.  Rewrite rows (the rewrite
** goal) turn a tree into another written as intermediate code:
** expandRewriteText fills their escapes into a shared buffer.  The target
** sets table, hooks, allRegs and statementGoal before the first statement.
** Module state: gStmt, cgen_stmtReset.
*/
enum { CG_REWRITESTEP = 256, CG_REWRITELIMIT = 30 };

struct StmtState {
  const RuleTable *table;
  const MatchHooks *hooks;
  uint32_t modeMask;
  const Bitset *allRegs;
  uint8_t asmWritten;    /* inline assembly written: the next statement reprints its psect */
  uint8_t inRewrite;
  uint8_t recursiveFunc; /* the current function is called recursively */
  Bitset *usedRegs;      /* registers the current function has used */
  char *rewriteBuf;
  uint32_t rewriteCap;
  /* Prints the pending psect directive (force: again). */
  void (*ensurePsect)(int force);
  /* The callee of a call is called recursively. */
  int (*calleeRecursive)(Node *call);
  /* Whether a tree may be rewritten at all (null: always). */
  int (*preGenTree)(Node *tree);
};
extern StmtState gStmt;

void cgen_stmtReset(void);
/* Fills t_regvars and the depth number t_depth over a tree. */
void nodeRegNeeds(Node *tree);
const char *expandRewriteText(Node *node, const char *text);
/* One rewrite step (the right operand, the sequence, then the left one
** when the node itself has no rewrite row); the replacement or null. */
Node *rewriteTree(Node *node);
/* Bottom-up visitor: marks calls of recursive functions (MATCH_RECCALL) and
** reports 2033 where the operand emitted second holds one while both
** operands are in registers. */
void checkRecursiveClobber(Node *node);
/* The function being generated has line information (f_lineinfo): with
** the debug file written, each statement is preceded by its position
** directives. */
int cgen_lineInfoOn(void);

enum : uint32_t { MATCH_RECCALL = 0x400000 };
/* Visitor: adds the registers a call node's callee may use to *set (the
** hooks' calleeRegs; every allocatable register when it has no answer). */
void collectCallRegs(Bitset **set, Node *node);

#endif
