/*
** cgen: transitions and candidate lists of the pattern table.
*/
#include "cgen.h"

int32_t matchTransition(const RuleTable *t, uint32_t state, uint32_t op) {
  if (state >= t->rowStateBase) {
    uint32_t r = state - t->rowStateBase;
    if (r >= t->nrows) return 0;
    uint32_t g = t->rows[r].pr_goal;
    return g == op || g >= t->goalLow ? -(int32_t)r : 0;
  }
  uint32_t slot = (uint32_t)(state * op) % t->nslots;
  /* The generator leaves at least half the slots empty, so the probe ends. */
  for (;;) {
    const PairSlot *s = &t->slots[slot];
    if (s->ps_next == 0) return 0;
    if ((uint16_t)s->ps_state == state && (uint16_t)s->ps_op == op) return s->ps_next;
    if (++slot == t->nslots) slot = 0;
  }
}

uint32_t cgen_nextCandidate(const RuleTable *t, int32_t *at) {
  int32_t v = *at;
  if (v == 0) return 0;
  if (v < 0) {
    *at = 0;
    return (uint32_t)-v;
  }
  int16_t e = t->runs[v];
  if (e < 0) {
    *at = 0;
    return (uint32_t)-e;
  }
  *at = v + 1;
  return (uint32_t)e;
}
