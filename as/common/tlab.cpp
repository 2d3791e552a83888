// tlab: temporary-label resolution in walk order (see tlab.h).
#include "tlab.h"

#include <cstdlib>

#include "alert.h"
#include "astarget.h"
#include "list.h"
#include "sym.h"

// Keeps temporary labels in the order a walk meets their definitions: the first walk appends them,
// and after tlab_reset a later walk must meet the same ones in the same order, so that lookups can
// search ahead of or behind the current position.
TlabState gTlab;

void tlab_init(void) {
  free(gTlab.entries);
  gTlab = TlabState{};
}

void tlab_reset(void) { gTlab.current = 0; }

void tlab_define(uint32_t number, OpNode *node) {
  int16_t n = (int16_t)number;
  if (gTlab.current == gTlab.count) {
    if (gTlab.count == gTlab.cap) {
      gTlab.cap = gTlab.cap ? gTlab.cap * 2 : 64;
      gTlab.entries = (TlabEntry *)realloc(gTlab.entries, gTlab.cap * sizeof(TlabEntry));
      if (gTlab.entries == nullptr) alert_msg(296);
    }
    gTlab.entries[gTlab.count++] = TlabEntry{n, node};
  } else {
    const TlabEntry &e = gTlab.entries[gTlab.current];
    if (e.te_number != n || e.te_node != node) alert_msg(840);
  }
  gTlab.current++;
}

AsmValue tlab_lookup(uint32_t number, int direction) {
  int16_t n = (int16_t)number;
  const TlabEntry *found = nullptr;
  // With definitions 1, 2, 1 and current at 2, a forward search for 1 finds the third entry and a
  // backward one the first.
  if (direction == T_FWDLABEL) {
    for (uint32_t i = gTlab.current; i < gTlab.count && found == nullptr; i++)
      if (gTlab.entries[i].te_number == n) found = &gTlab.entries[i];
  } else {
    for (uint32_t i = gTlab.current < gTlab.count ? gTlab.current : gTlab.count; i > 0 && found == nullptr; i--)
      if (gTlab.entries[i - 1].te_number == n) found = &gTlab.entries[i - 1];
  }
  AsmValue v{};
  if (found == nullptr) {
    alert_msg(803);
    expr_setConst(&v, 0xFFFF);
    return v;
  }
  AsmSymbol *ps = found->te_node->op_psect;
  uint32_t delta = ps->s_psect.p_delta;
  uint64_t at = found->te_node->op_address;
  // An op_address of 10 with a delta of 2 gives offset 5; a delta of 0 leaves it undivided.
  expr_setPsect(&v, ps, (int64_t)(delta != 0 ? at / delta : at));
  return v;
}
