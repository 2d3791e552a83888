/*
** fladd.c: addition and subtraction in both formats (flt.h).
*/
#include "fltcore.h"

/* Shifts right by d, keeping what falls out in the sticky bit. */
static rt_u32 rt_shiftSticky(rt_u32 m, rt_i16 d) {
  if (d <= 0) return m;
  /* Mantissas here are below 2^31, so 31 or more places leave only the sticky bit; returning early
     also keeps the shift count below 32. */
  if (d >= 31) return m != 0;
  return (m >> d) | ((m & ((1UL << d) - 1)) != 0);
}

static void rt_add(RtNum *r, RtNum *a, RtNum *b) {
  RtNum *t;
  rt_u32 mb;
  if (a->special == 2 || b->special == 2 || (a->special == 1 && b->special == 1 && a->sign != b->sign)) {
    r->special = 2;
    r->sign = 0;
    return;
  }
  if (a->special == 1 || b->special == 1) {
    *r = a->special == 1 ? *a : *b;
    return;
  }
  if (a->mant == 0 || b->mant == 0) {
    if (a->mant == 0 && b->mant == 0) {
      r->special = 0;
      r->mant = 0;
      /* Two zeros sum to a negative zero only when both are negative. */
      r->sign = (rt_u8)(a->sign & b->sign);
      return;
    }
    *r = a->mant == 0 ? *b : *a;
    return;
  }
  /* The larger exponent goes into a, so b is the one shifted right: exponents 130 and 127 shift b
     by 3. */
  if (a->exp < b->exp) {
    t = a;
    a = b;
    b = t;
  }
  mb = rt_shiftSticky(b->mant, (rt_i16)(a->exp - b->exp));
  r->special = 0;
  r->exp = a->exp;
  if (a->sign == b->sign) {
    r->sign = a->sign;
    r->mant = a->mant + mb;   /* below 2^32: both are below 2^31 */
  } else if (a->mant >= mb) {
    r->sign = a->sign;
    r->mant = a->mant - mb;
  } else {
    /* Reached only with equal exponents, since a shifted b is below a's leading one. */
    r->sign = b->sign;
    r->mant = mb - a->mant;
  }
  /* Exact cancellation, such as 1.5 - 1.5, gives positive zero. */
  if (r->mant == 0) r->sign = 0;
  __rt_normalize(r);
}

/* Subtraction is addition with b's sign flipped after unpacking; the 3-byte forms widen first and
   round once, in the pack. */
static rt_u32 rt_addPatterns(rt_u32 a, rt_u32 b, rt_u8 negate, rt_u8 bits) {
  RtNum x, y, r;
  __rt_unpack(&x, a);
  __rt_unpack(&y, b);
  if (negate) y.sign ^= 1;
  rt_add(&r, &x, &y);
  return __rt_pack(&r, bits);
}

rt_u32 __fladd(rt_u32 a, rt_u32 b) { return rt_addPatterns(a, b, 0, 23); }
rt_u32 __flsub(rt_u32 a, rt_u32 b) { return rt_addPatterns(a, b, 1, 23); }
rt_u24 __ftadd(rt_u24 a, rt_u24 b) { return (rt_u24)rt_addPatterns(rt_fttofl(a), rt_fttofl(b), 0, 15); }
rt_u24 __ftsub(rt_u24 a, rt_u24 b) { return (rt_u24)rt_addPatterns(rt_fttofl(a), rt_fttofl(b), 1, 15); }
