// Switch lowering: the descriptor, the choice of a strategy, partitioning.
#include "treesswitch.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "../common/alert.h"
#include "../common/vector.h"
#include "lex.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

// Turns a switch node into assembler code: cases are gathered into a descriptor and sorted, each
// registered strategy that takes the width prices its own copy, and the best copy is emitted. When
// none can be used, the descriptor is split into a top-level switch on the high part and
// sub-switches on the low part, and each of these goes through the choice again. Choosing and
// partitioning return new descriptors and leave the one passed in to the caller, so both have to
// be freed. gSwitch holds the strategies, filled on first use, and the serial counter that settles
// ties.
SwitchState gSwitch;

static const char *const kTypeNames[] = {
#define SWITCH_NAME(id, text) text,
    SWITCH_TYPES(SWITCH_NAME)
#undef SWITCH_NAME
};

// Leaves the vector null, which makes the next switchLower register the target's strategies again.
void switch_reset(void) {
  vec_destroy(gSwitch.strategies);
  gSwitch.strategies = nullptr;
  gSwitch.serial = 0;
}

// Keeps the pointer itself, so the strategy must stay alive until switch_reset. Registration order
// counts: candidates are copied in this order, and the lower serial wins a tie in strategyCompare.
void switch_register(const SwitchStrategy *s) {
  if (gSwitch.strategies == nullptr) gSwitch.strategies = vec_new();
  vec_add(gSwitch.strategies, (void *)s);
}

const char *switch_typeName(uint32_t type) { return type < SWT_COUNT ? kTypeNames[type] : "?"; }

// Width 2 gives 0xFFFF. Widths from 8 up are handled apart because shifting a 64-bit value by 64
// is undefined.
static uint64_t sw_mask(uint32_t width) { return width >= 8 ? ~0ull : (1ull << (8 * width)) - 1; }

// Callers rely on the zeroed memory: strategy, sw_subs and sw_comment start null, offset and
// limits start at 0.
static SwitchDesc *sw_new(void) {
  SwitchDesc *d = (SwitchDesc *)calloc(1, sizeof *d);
  d->sw_cases = vec_new();
  d->sw_serial = ++gSwitch.serial;
  return d;
}

// Cuts the value to width bytes, so -1 in one byte is stored as 255. switchPartition uses this to
// drop the high part: 0x1234 added with width 1 becomes 0x34.
static void sw_addCase(SwitchDesc *d, uint64_t value, uint32_t label, uint32_t width) {
  SwitchCase *c = (SwitchCase *)malloc(sizeof *c);
  *c = {value & sw_mask(width), label, width};
  vec_add(d->sw_cases, c);
}

static void sw_setComment(SwitchDesc *d, const std::string &text) {
  free(d->sw_comment);
  d->sw_comment = strdup(text.c_str());
}

// Strategy and node are borrowed and stay untouched. Null is accepted, which switchSelect needs
// when a sub-switch could not be lowered.
void switchFree(SwitchDesc *d) {
  if (d == nullptr) return;
  for (uint32_t i = 0; i < vec_size(d->sw_cases); i++) free(vec_elementAt(d->sw_cases, i));
  vec_destroy(d->sw_cases);
  for (uint32_t i = 0; i < vec_size(d->sw_subs); i++) switchFree((SwitchDesc *)vec_elementAt(d->sw_subs, i));
  vec_destroy(d->sw_subs);
  free(d->sw_comment);
  free(d);
}

// The struct copy shares the owned pointers for a moment, so cases, sub-switches and comment must
// each be replaced, or two descriptors would free the same memory. A new owned field needs the
// same treatment here and in switchFree.
SwitchDesc *switchCopy(const SwitchDesc *d) {
  SwitchDesc *c = (SwitchDesc *)malloc(sizeof *c);
  *c = *d;
  c->sw_serial = ++gSwitch.serial;
  c->sw_cases = vec_new();
  for (uint32_t i = 0; i < vec_size(d->sw_cases); i++) {
    SwitchCase *k = (SwitchCase *)malloc(sizeof *k);
    *k = *(SwitchCase *)vec_elementAt(d->sw_cases, i);
    vec_add(c->sw_cases, k);
  }
  c->sw_subs = nullptr;
  if (d->sw_subs != nullptr) {
    c->sw_subs = vec_new();
    for (uint32_t i = 0; i < vec_size(d->sw_subs); i++)
      vec_add(c->sw_subs, switchCopy((SwitchDesc *)vec_elementAt(d->sw_subs, i)));
  }
  c->sw_comment = d->sw_comment != nullptr ? strdup(d->sw_comment) : nullptr;
  return c;
}

/* ---- Case orders ---- */

static int sw_duplicate(const SwitchCase *a, const SwitchCase *b, int64_t value) {
  // A sort may compare an element with itself, so only two distinct cases of equal value are
  // reported. Both stay in the list.
  if (a != b) alert_msgOnce(695, (long)value);
  return 0;
}

int caseCompareMasked(const void *pa, const void *pb) {
  const SwitchCase *a = *(const SwitchCase *const *)pa, *b = *(const SwitchCase *const *)pb;
  uint64_t m = sw_mask(a->width), x = a->value & m, y = b->value & m;
  if (x != y) return x < y ? -1 : 1;
  return sw_duplicate(a, b, (int64_t)x);
}

static int64_t sw_signExtend(uint64_t v, uint32_t width) {
  if (width >= 8) return (int64_t)v;
  uint64_t sign = 1ull << (8 * width - 1);
  // Flipping the sign bit and subtracting it extends the sign: in one byte 0xFF becomes 0x7F, less
  // 0x80 is -1, while 0x7F becomes 0xFF, less 0x80 is 127.
  return (int64_t)((v & sw_mask(width)) ^ sign) - (int64_t)sign;
}

int caseCompareSigned(const void *pa, const void *pb) {
  const SwitchCase *a = *(const SwitchCase *const *)pa, *b = *(const SwitchCase *const *)pb;
  int64_t x = sw_signExtend(a->value, a->width), y = sw_signExtend(b->value, b->width);
  if (x != y) return x < y ? -1 : 1;
  return sw_duplicate(a, b, x);
}

// The limits come from the ends of the unsigned order: one-byte cases -1 and 1 give sw_min 1 and
// sw_max 255. Without cases the old limits stay.
void switchSortCases(SwitchDesc *d) {
  vec_sort(d->sw_cases, caseCompareMasked);
  uint32_t n = vec_size(d->sw_cases);
  if (n > 0) {
    d->sw_min = ((SwitchCase *)vec_elementAt(d->sw_cases, 0))->value;
    d->sw_max = ((SwitchCase *)vec_elementAt(d->sw_cases, n - 1))->value;
  }
  for (uint32_t i = 0; i < vec_size(d->sw_subs); i++) switchSortCases((SwitchDesc *)vec_elementAt(d->sw_subs, i));
}

/* ---- Choosing ---- */

static int sw_cmp(uint64_t a, uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Puts the preferred candidate first. Strategies marked last follow all others; for types up to
// SWT_DIRECT those satisfying the type lead. Then costs decide: 10 instructions and 30 cycles
// beats 14 and 12 by default, but loses under SWT_SPEED. The serial makes the order total, so the
// result does not depend on the sort being stable.
int strategyCompare(const void *pa, const void *pb) {
  const SwitchDesc *a = *(const SwitchDesc *const *)pa, *b = *(const SwitchDesc *const *)pb;
  const SwitchStrategy *sa = a->sw_strategy, *sb = b->sw_strategy;
  if (sa->last != sb->last) return sa->last ? 1 : -1;
  if (sa->last) return sw_cmp(a->sw_serial, b->sw_serial);
  uint32_t t = a->sw_type;
  int r = 0;
  int fixed = sa->fixed == sb->fixed ? 0 : sa->fixed ? -1 : 1;
  if (t <= SWT_DIRECT) {
    int ha = (sa->types >> t) & 1, hb = (sb->types >> t) & 1;
    if (ha != hb) return ha ? -1 : 1;
  }
  if (t == SWT_SPEED) {
    if ((r = sw_cmp(a->sw_cycles, b->sw_cycles)) || (r = sw_cmp(a->sw_instr, b->sw_instr)) || (r = fixed)) return r;
  } else if (t == SWT_TIME) {
    if ((r = fixed) || (r = sw_cmp(a->sw_instr, b->sw_instr)) || (r = sw_cmp(a->sw_cycles, b->sw_cycles))) return r;
  } else {
    if ((r = sw_cmp(a->sw_instr, b->sw_instr)) || (r = sw_cmp(a->sw_cycles, b->sw_cycles)) || (r = fixed)) return r;
  }
  return sw_cmp(a->sw_serial, b->sw_serial);
}

// Sub-switches carry the node of the whole switch, so this is the full selector's size even where
// sw_width is smaller.
static uint32_t sw_selectorSize(const SwitchDesc *d) {
  return d->sw_node != nullptr && d->sw_node->t_left != nullptr ? nodeSize(d->sw_node->t_left) : d->sw_width;
}

/* Types that name a kind of strategy. */
static int sw_namesKind(uint32_t t) { return t == 1 || t == 2 || t == 3 || (t >= 7 && t <= 10); }

// Null means that the width does not divide the selector or that no strategy can be used;
// switchSelect answers it by partitioning. Otherwise the result is a new descriptor with strategy,
// costs and comment filled in.
SwitchDesc *switchChooseStrategy(SwitchDesc *d) {
  if (d->sw_width == 0 || sw_selectorSize(d) % d->sw_width != 0) return nullptr;
  vec_sort(d->sw_cases, caseCompareSigned);
  // The copies below inherit this unsigned order and the limits, so it has to run before any cost
  // is asked.
  switchSortCases(d);
  Vector *cands = vec_new();
  for (uint32_t i = 0; i < vec_size(gSwitch.strategies); i++) {
    const SwitchStrategy *s = (const SwitchStrategy *)vec_elementAt(gSwitch.strategies, i);
    if (d->sw_width > 32 || !((s->sizes >> (d->sw_width - 1)) & 1)) continue;
    // One copy per strategy, because cost writes its figures into the descriptor.
    SwitchDesc *c = switchCopy(d);
    c->sw_strategy = s;
    if (s->cost(c)) vec_add(cands, c);
    else switchFree(c);
  }
  if (vec_size(cands) == 0) {
    vec_destroy(cands);
    return nullptr;
  }
  uint32_t t = d->sw_type;
  std::string text = d->sw_comment != nullptr ? d->sw_comment : "";
  char buf[512];
  snprintf(buf, sizeof buf,
           "; Switch size %d, requested type \"%s\"\n; Number of cases is %u, Range of values is %ld to %ld\n"
           "; switch strategies available:\n; Name         Instructions Cycles\n",
           (int)d->sw_width, switch_typeName(t), (unsigned)vec_size(d->sw_cases), (long)d->sw_min, (long)d->sw_max);
  text += buf;
  vec_sort(cands, strategyCompare);
  SwitchDesc *chosen = nullptr;
  for (uint32_t i = 0; i < vec_size(cands); i++) {
    SwitchDesc *c = (SwitchDesc *)vec_elementAt(cands, i);
    const SwitchStrategy *s = c->sw_strategy;
    // Candidates are in order of preference, so the first match is the best of the requested kind.
    // Types 7 to 10 depend on this test, since strategyCompare does not move them forward.
    if (chosen == nullptr && ((sw_namesKind(t) && ((s->types >> t) & 1)) || (t == SWT_TIME && s->fixed))) chosen = c;
    if (s->shown) {
      snprintf(buf, sizeof buf, s->fixed ? "; %-12s%12u%6u (fixed)\n" : "; %-12s%12u%6u (average)\n", s->name,
               (unsigned)c->sw_instr, (unsigned)c->sw_cycles);
      text += buf;
    }
  }
  // Nothing matched the request, or it named no kind: the cheapest candidate is taken. Types 1 to
  // 3 and "time" then raise 1380 if unmet; types 7 to 10 fall back silently.
  if (chosen == nullptr) chosen = (SwitchDesc *)vec_elementAt(cands, 0);
  if (t >= 1 && t <= 3 && !((chosen->sw_strategy->types >> t) & 1)) alert_msgOnce(1380, switch_typeName(t));
  if (t == SWT_TIME && !chosen->sw_strategy->fixed) alert_msgOnce(1380, "time");
  for (uint32_t i = 0; i < vec_size(cands); i++)
    if (vec_elementAt(cands, i) != chosen) switchFree((SwitchDesc *)vec_elementAt(cands, i));
  vec_destroy(cands);
  text += std::string(";\tChosen strategy is ") + chosen->sw_strategy->name + "\n\n";
  sw_setComment(chosen, text);
  return chosen;
}

// Builds a new descriptor and leaves d as it is. A width of 1 cannot be split, and the null
// returned for it ends the recursion in switchSelect.
SwitchDesc *switchPartition(SwitchDesc *d) {
  if (d->sw_width <= 1) return nullptr;
  SwitchDesc *top = sw_new();
  top->sw_node = d->sw_node;
  top->sw_type = d->sw_type;
  top->sw_default = d->sw_default;
  top->sw_label = d->sw_label;
  top->sw_subs = vec_new();
  for (uint32_t i = 0; i < vec_size(d->sw_subs); i++) vec_add(top->sw_subs, switchCopy((SwitchDesc *)vec_elementAt(d->sw_subs, i)));
  uint32_t w = d->sw_width, size = sw_selectorSize(d), subWidth, subBase, subOffset;
  if (w & 1) {
    // An odd width gives up its top byte. For a three-byte selector the top tests part 2 of 3 and
    // the sub-switch has width 2; as 2 does not divide 3, that one is split again into parts 1 and
    // 0.
    top->sw_width = 1;
    top->sw_base = size;
    top->sw_offset = (w - 1) + d->sw_offset;
    subWidth = w - 1;
    subBase = w;
    subOffset = d->sw_offset;
  } else {
    top->sw_width = w / 2;
    top->sw_base = size / (w / 2);
    // Parts half as large double the index, and the odd one is the high half: part 1 of 2 in a
    // four-byte selector splits into parts 3 and 2 of 4.
    top->sw_offset = 2 * d->sw_offset + 1;
    subWidth = w - w / 2;
    subBase = size / subWidth;
    subOffset = 2 * d->sw_offset;
  }
  /* High part -> its sub-switch, in order of first appearance. */
  Vector *highs = vec_new();
  Vector *subs = vec_new();
  for (uint32_t i = 0; i < vec_size(d->sw_cases); i++) {
    SwitchCase *c = (SwitchCase *)vec_elementAt(d->sw_cases, i);
    // Values 0x10002, 0x10003 and 0x20002 in four bytes have the high parts 1, 1 and 2: two top
    // cases, the first leading to a sub-switch on 2 and 3.
    uint64_t h = subWidth >= 8 ? 0 : c->value >> (8 * subWidth);
    SwitchDesc *s = nullptr;
    for (uint32_t k = 0; k < vec_size(subs) && s == nullptr; k++)
      if (*(uint64_t *)vec_elementAt(highs, k) == h) s = (SwitchDesc *)vec_elementAt(subs, k);
    if (s == nullptr) {
      s = sw_new();
      s->sw_width = subWidth;
      s->sw_base = subBase;
      s->sw_offset = subOffset;
      // The top case jumps to this label, and switchEmit places it before the sub-switch's code.
      s->sw_label = (uint32_t)newLabel();
      s->sw_default = d->sw_default;
      s->sw_type = d->sw_type;
      s->sw_node = d->sw_node;
      vec_add(top->sw_subs, s);
      uint64_t *key = (uint64_t *)malloc(sizeof *key);
      *key = h;
      vec_add(highs, key);
      vec_add(subs, s);
      sw_addCase(top, h, s->sw_label, top->sw_width);
    }
    sw_addCase(s, c->value, c->label, subWidth);
  }
  for (uint32_t k = 0; k < vec_size(highs); k++) free(vec_elementAt(highs, k));
  vec_destroy(highs);
  vec_destroy(subs);
  char buf[200];
  snprintf(buf, sizeof buf,
           "; Switch on %d bytes has been partitioned into a top level switch of size %d, and %d sub-switches\n",
           (int)w, (int)top->sw_width, (int)vec_size(top->sw_subs));
  sw_setComment(top, buf);
  // Also sorts the new sub-switches and sets their limits, which sw_addCase leaves alone.
  switchSortCases(top);
  return top;
}

// Returns a descriptor with a strategy at each level, or null if some part cannot be lowered.
// Partitioning narrows the width each time, so the recursion ends. The caller still owns d.
SwitchDesc *switchSelect(SwitchDesc *d) {
  SwitchDesc *c = switchChooseStrategy(d);
  if (c == nullptr) {
    SwitchDesc *p = switchPartition(d);
    if (p == nullptr) return nullptr;
    c = switchSelect(p);
    switchFree(p);
    return c;
  }
  for (uint32_t i = 0; i < vec_size(c->sw_subs); i++) {
    SwitchDesc *old = (SwitchDesc *)vec_elementAt(c->sw_subs, i);
    SwitchDesc *n = switchSelect(old);
    switchFree(old);
    // The slot is overwritten even with null, because the old sub-switch is already freed and
    // switchFree(c) below would free it again.
    vec_setAt(c->sw_subs, n, i);
    if (n == nullptr) {
      switchFree(c);
      return nullptr;
    }
  }
  return c;
}

/* ---- Emission ---- */

void switchEmit(SwitchDesc *d) {
  if (d->sw_comment != nullptr) asmPrintf("%s", d->sw_comment);
  if (d->sw_strategy != nullptr && d->sw_strategy->emit != nullptr) d->sw_strategy->emit(d);
  for (uint32_t i = 0; i < vec_size(d->sw_subs); i++) {
    SwitchDesc *s = (SwitchDesc *)vec_elementAt(d->sw_subs, i);
    // The top switch reaches its sub-switches by these labels, so each must come directly before
    // its own code.
    if (!suppress_output) {
      Node *label = newNode();
      label->t_op = O_LABEL;
      label->t_left = newLabelConst(s->sw_label);
      genStatement(label);
    }
    switchEmit(s);
  }
}

static int sw_anyNotInlinable(const SwitchDesc *d) {
  if (d->sw_strategy != nullptr && !d->sw_strategy->inlinable) return 1;
  for (uint32_t i = 0; i < vec_size(d->sw_subs); i++)
    if (sw_anyNotInlinable((const SwitchDesc *)vec_elementAt(d->sw_subs, i))) return 1;
  return 0;
}

// One strategy that is not inlinable, at any depth, is enough to mark the function.
void switchMarkInline(SwitchDesc *d, Symbol *fn) {
  if (fn != nullptr && sw_anyNotInlinable(d)) fn->s_flags |= 0x40000000;
}

void switchLower(Node *node) {
  if (gSwitch.strategies == nullptr) target_registerSwitchStrategies();
  SwitchDesc *d = sw_new();
  d->sw_type = (uint32_t)node->t_switch;
  d->sw_node = node;
  uint32_t w = nodeSize(node->t_left);
  d->sw_width = w;
  int isSigned = typeArith(node->t_left->t_type) == 1;
  // Case values are range-checked for widths 1 to 3 and 5 to 7; a signed byte takes -128 to 127,
  // an unsigned one 0 to 255.
  int checked = w != 4 && w < 8 && w > 0;
  int64_t lo = isSigned ? -(int64_t)(1ull << (8 * w - 1)) : 0;
  int64_t hi = isSigned ? (int64_t)((1ull << (8 * w - 1)) - 1) : (int64_t)((1ull << (8 * w)) - 1);
  Node *x = node->t_right;
  // The cases hang as left operands on a chain of O_COMMA nodes; whatever ends the chain carries
  // the default label. Cases that are not constant or out of range are reported and dropped.
  for (; x != nullptr && x->t_op == O_COMMA; x = x->t_right) {
    Node *br = x->t_left;
    if (br == nullptr || br->t_op != O_CBRANCH || br->t_right == nullptr) continue;
    Node *v = br->t_left;
    if (v == nullptr || v->t_op != O_CONST) {
      alert_msg(697);
      continue;
    }
    if (checked && (v->t_val < lo || v->t_val > hi)) {
      alert_msg(696, (long)v->t_val);
      continue;
    }
    sw_addCase(d, (uint64_t)v->t_val, (uint32_t)br->t_right->t_val, w);
  }
  d->sw_default = x != nullptr ? (uint32_t)x->t_val : 0;
  if (node->t_file != nullptr) {
    // Moves the current position to the switch before the sorting and choosing that may raise
    // messages.
    gLex.file = node->t_file;
    gLex.line = node->t_line;
  }
  // One part with index 0: the descriptor tests the whole selector.
  d->sw_base = 1;
  d->sw_offset = 0;
  switchSortCases(d);
  SwitchDesc *c = switchSelect(d);
  if (c == nullptr) {
    alert_msgOnce(1379);
    switchFree(d);
    return;
  }
  switchMarkInline(c, gLex.curFunc);
  switchEmit(c);
  switchFree(c);
  switchFree(d);
}
