/*
** codedelay: counts and padding of the in-line delays.
**
** One iteration of the innermost loop costs k = e + 3 cycles (e of padding,
** decfsz and bra); a middle round 256 k + 2, an outer one 256 (256 k + 2)
** + 2.  A count of 0 runs 256 times.  The starting offset s and the
** adjustments of base below make the load, the loops and the tail add up
** to exactly c; a loop count that would come out as 0 is taken from the
** next outer count instead, with two cycles of tail padding per loop level
** it moves.
*/
#include "codedelay.h"

#include "alert.h"
#include "cgseq.h"
#include "target.h"
#include "trees.h"

enum { MSG_DELAY_TOO_LONG = 1274, MSG_DELAY_NOTCONST = 1387 };

static const Node *dl_constant(const Node *arg) {
  if (arg == nullptr) return nullptr;
  if (arg->t_op == O_CONST) return arg;
  if (arg->t_right != nullptr && op_arity(arg->t_op) == BINARY && arg->t_right->t_op == O_CONST) return arg->t_right;
  if (arg->t_left != nullptr && op_arity(arg->t_op) != NULLARY && arg->t_left->t_op == O_CONST) return arg->t_left;
  return nullptr;
}

/* cycles of filler: two-cycle fillers, then one one-cycle filler. */
static void dl_pad(uint64_t cycles, int wdt, const char *comment) {
  for (; cycles >= 2; cycles -= 2) seq_print("\t%s%s\n", wdt ? "clrwdt\n\tnop" : "nop2", comment);
  if (cycles == 1) seq_print("\t%s\n", wdt ? "clrwdt" : "nop");
}

void emitDelay(Node *arg, uint32_t match, int wdt) {
  if (suppress_output) return;
  const Node *cn = dl_constant(arg);
  if (cn == nullptr) {
    alert_msgOnce(MSG_DELAY_NOTCONST);
    seq_print("\tasmopt push\n\tasmopt off\n\tasmopt pop\n");
    return;
  }
  uint64_t c = (uint64_t)cn->t_val;
  if (c > DELAY_MAX) {
    alert_msg(MSG_DELAY_TOO_LONG, (unsigned long)DELAY_MAX);
    return;
  }
  if (c <= 8) {
    seq_print("\tasmopt push\n\tasmopt off\n");
    dl_pad(c, wdt, "\t;2 cycle nop");
    seq_print("\tasmopt pop\n");
    return;
  }
  int errata = mach_delayNeedsErrataNop() != 0;
  int64_t d, e;
  if (c <= 1792) {
    d = 1;
    e = c < 771 ? errata + wdt : c < 1280 ? 2 : 4;
  } else {
    d = c <= 197126 ? 2 : 3;
    e = errata + wdt;
  }
  int64_t k = e + 3, M2 = 256 * e + 770, M3 = 65536 * e + 197122;
  int64_t s = d == 1 ? 1 : d == 2 ? 256 * e + 769 : 65792 * e + 197889;
  int64_t B = mach_bankSelectCost(), b = d >= 2 ? B : 0;
  int64_t T = (int64_t)c + 1 - 2 * d - b + s;
  int64_t outer = 0, mid = 0, inner, base = 0;
  if (d == 1) {
    inner = T / k;
    base = inner == 0 ? 2 : 0;
  } else {
    if (d == 3) {
      outer = T / M3;
      if (outer == 256) outer = 0;
      T %= M3;
    }
    mid = T / M2;
    T %= M2;
    inner = T / k;
    if (mid != 0 && mid != 256) {
      if (inner == 0) {
        if (mid == 1) outer--, base = 4;
        else base = 2;
        mid--;
      }
    } else if (mid == 256) {
      mid = inner != 0 ? 0 : -1;
      base = inner != 0 ? 0 : 2;
    } else {
      outer--;
      mid = inner != 0 ? 0 : -1;
      base = inner != 0 ? 2 : 4;
    }
  }
  if (inner == 256) inner = 0;
  seq_print("\tasmopt push\n\tasmopt off\n");
  if (B == 1) bank_forgetAll();  /* the counters' bank is selected anew */
  if (d == 3) {
    seq_print("\tmovlw\t%lu\n", (unsigned long)(outer & 0xFF));
    seq_expand(arg, match, "E3Nmovwf (XN+1)E4N,f\n");
  }
  if (d >= 2) {
    seq_print("\tmovlw\t%lu\n", (unsigned long)(mid & 0xFF));
    seq_expand(arg, match, "E3Nmovwf (XN)E4N,f\n");
  }
  seq_print("\tmovlw\t%lu\n", (unsigned long)(inner & 0xFF));
  seq_expand(arg, match, "\bE18NuNN7:\n");
  int64_t body = e;
  if (errata) body -= mach_emitDelayErrataNop();
  if (wdt && body > 0) {
    seq_print("\tclrwdt\n");
    body--;
  }
  for (; body >= 2; body -= 2) seq_print("\tnop2\n");
  if (body == 1) seq_print("\t%s\n", wdt ? "clrwdt" : "nop");
  static const char *const kChain[] = {"decfsz wreg,f\nbra E18NuNN7\n",
                                       "decfsz wreg,f\nbra E18NuNN7\ndecfsz (XN)E4N,f\nbra E18NuNN7\n",
                                       "decfsz wreg,f\nbra E18NuNN7\ndecfsz (XN)E4N,f\nbra E18NuNN7\n"
                                       "decfsz (XN+1)E4N,f\nbra E18NuNN7\n"};
  seq_expand(arg, match, "%s", kChain[d - 1]);
  dl_pad((uint64_t)(base + T % k), wdt, "");
  seq_print("\tasmopt pop\n");
}
