/*
** fldiv.c: division in both formats (flt.h).
*/
#include "fltcore.h"

static void rt_div(RtNum *r, RtNum *a, RtNum *b) {
  rt_u32 x, y, q = 0;
  rt_u8 i;
  r->sign = (rt_u8)(a->sign ^ b->sign);
  r->special = 0;
  r->mant = 0;
  if (a->special == 2 || b->special == 2 || (a->special == 1 && b->special == 1) ||
      (a->mant == 0 && a->special == 0 && b->mant == 0 && b->special == 0)) {
    r->special = 2;
    return;
  }
  /* A zero divisor gives a signed infinity; 0/0 has already left as not a number. */
  if (a->special == 1 || (b->mant == 0 && b->special == 0)) {
    r->special = 1;
    return;
  }
  if (b->special == 1 || a->mant == 0) return;
  x = a->mant >> 7;
  y = b->mant >> 7;
  r->exp = (rt_i16)(a->exp - b->exp + 127);
  /* Doubling a smaller x makes the first quotient bit 1, so the result needs no normalizing. For
     1.0 / 1.5, x goes from 0x800000 to 0x1000000 and the exponent from 127 to 126. */
  if (x < y) {
    x <<= 1;
    r->exp--;
  }
  /* 31 quotient bits, the first of them 1, then the remainder's sticky bit. */
  for (i = 0; i < 31; i++) {
    q <<= 1;
    if (x >= y) {
      x -= y;
      q |= 1;
    }
    /* x stays below 2 * y here, so one subtraction per step is enough. */
    x <<= 1;
  }
  r->mant = q | (x != 0);
}

static rt_u32 rt_divPatterns(rt_u32 a, rt_u32 b, rt_u8 bits) {
  RtNum x, y, r;
  __rt_unpack(&x, a);
  __rt_unpack(&y, b);
  rt_div(&r, &x, &y);
  return __rt_pack(&r, bits);
}

rt_u32 __fldiv(rt_u32 a, rt_u32 b) { return rt_divPatterns(a, b, 23); }
rt_u24 __ftdiv(rt_u24 a, rt_u24 b) { return (rt_u24)rt_divPatterns(rt_fttofl(a), rt_fttofl(b), 15); }
