/*
** flmul.c: multiplication in both formats (flt.h).
*/
#include "fltcore.h"

static void rt_mul(RtNum *r, RtNum *a, RtNum *b) {
  rt_u32 x, y, x1, x0, y1, y0, p00, p01, p11, t;
  r->sign = (rt_u8)(a->sign ^ b->sign);
  r->special = 0;
  r->mant = 0;
  if (a->special == 2 || b->special == 2 || (a->special == 1 && b->mant == 0 && b->special == 0) ||
      (b->special == 1 && a->mant == 0 && a->special == 0)) {
    r->special = 2;
    return;
  }
  if (a->special == 1 || b->special == 1) {
    r->special = 1;
    return;
  }
  if (a->mant == 0 || b->mant == 0) return;
  /* 24-bit significands as 12-bit halves: the 48-bit product's upper 32
  ** bits, and its lower 16 as the sticky bit. */
  x = a->mant >> 7;
  y = b->mant >> 7;
  x1 = x >> 12;
  x0 = x & 0xFFF;
  y1 = y >> 12;
  y0 = y & 0xFFF;
  p00 = x0 * y0;
  /* Each half product is below 2^24, so this sum cannot overflow. */
  p01 = x0 * y1 + x1 * y0;
  p11 = x1 * y1;
  /* Collects the product's low 16 bits; what passes bit 15 is the carry added to the mantissa
     below. */
  t = p00 + ((p01 & 0xF) << 12);
  r->mant = (p11 << 8) + (p01 >> 4) + (t >> 16);
  if ((t & 0xFFFF) != 0) r->mant |= 1;
  /* The leading one lands at bit 30 or 31, and normalizing settles which. For 1.5 * 1.5 the
     mantissa is 0x90000000 with exponent 127; it becomes 0x48000000 with 128, which is 2.25. */
  r->exp = (rt_i16)(a->exp + b->exp - 127);
  __rt_normalize(r);
}

static rt_u32 rt_mulPatterns(rt_u32 a, rt_u32 b, rt_u8 bits) {
  RtNum x, y, r;
  __rt_unpack(&x, a);
  __rt_unpack(&y, b);
  rt_mul(&r, &x, &y);
  return __rt_pack(&r, bits);
}

rt_u32 __flmul(rt_u32 a, rt_u32 b) { return rt_mulPatterns(a, b, 23); }
rt_u24 __ftmul(rt_u24 a, rt_u24 b) { return (rt_u24)rt_mulPatterns(rt_fttofl(a), rt_fttofl(b), 15); }
