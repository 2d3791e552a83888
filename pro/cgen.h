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

#endif
