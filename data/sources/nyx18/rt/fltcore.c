/*
** fltcore.c: the unpacked value of the floating-point routines
** (fltcore.h), and the conversions between the two formats (flt.h).
*/
#include "fltcore.h"

/* A pattern with exponent 0 keeps mantissa 0, so subnormals count as zeros, with their sign kept. */
void __rt_unpack(RtNum *n, rt_u32 b) {
  rt_u16 e = (rt_u16)((b >> 23) & 255);
  n->sign = (rt_u8)(b >> 31);
  n->special = 0;
  n->exp = (rt_i16)e;
  n->mant = 0;
  if (e == 255) {
    n->special = (b & 0x7FFFFFUL) != 0 ? 2 : 1;
  } else if (e != 0) {
    n->mant = ((b & 0x7FFFFFUL) | 0x800000UL) << 7;
  }
}

void __rt_normalize(RtNum *n) {
  if (n->mant == 0) return;
  while (n->mant < RT_LEAD) {
    n->mant <<= 1;
    n->exp--;
  }
  while (n->mant >= 2 * RT_LEAD) {
    /* The bit shifted out is ORed back into bit 0, so rounding still sees an inexact value. */
    n->mant = (n->mant >> 1) | (n->mant & 1);
    n->exp++;
  }
}

rt_u32 __rt_pack(RtNum *n, rt_u8 bits) {
  rt_u32 signbit = (rt_u32)n->sign << (bits + 8);
  rt_u32 expinf = 255UL << bits;
  /* 23 bits drop 7 and 15 bits drop 15, counted from the leading one at bit 30. */
  rt_u8 drop = (rt_u8)(30 - bits);
  rt_u32 keep, rem, half = 1UL << (drop - 1);
  rt_i16 e;
  if (n->special == 2) return signbit | expinf | (1UL << (bits - 1));
  if (n->special == 1) return signbit | expinf;
  if (n->mant == 0) return signbit;
  __rt_normalize(n);
  keep = n->mant >> drop;
  rem = n->mant & ((1UL << drop) - 1);
  if (bits == 23 ? rem > half || (rem == half && (keep & 1)) : rem >= half) keep++;
  e = n->exp;
  /* Rounding up an all-ones mantissa carries into a new top bit, so it is halved and the exponent
     raised. */
  if (keep >= (2UL << bits)) {
    keep >>= 1;
    e++;
  }
  if (e >= 255) return signbit | expinf;
  /* Results below the smallest normal value become signed zeros. */
  if (e <= 0) return signbit;
  return signbit | ((rt_u32)e << bits) | (keep & ((1UL << bits) - 1));
}

rt_i32 __rt_toLong(rt_u32 b) {
  RtNum n;
  rt_u32 m;
  __rt_unpack(&n, b);
  if (n.special != 0) return n.special == 2 ? 0 : n.sign ? (rt_i32)(-0x7FFFFFFFL - 1) : (rt_i32)0x7FFFFFFFL;
  if (n.mant == 0 || n.exp < 127) return 0;
  /* Exponent 157 is the last whose value fits; -2^31 has 158 and gets the right minimum from this
     saturation. */
  if (n.exp > 127 + 30) return n.sign ? (rt_i32)(-0x7FFFFFFFL - 1) : (rt_i32)0x7FFFFFFFL;
  /* For 5.0 the exponent is 129, so 0x50000000 >> 28 gives 5. */
  m = n.mant >> (30 - (n.exp - 127));
  return n.sign ? -(rt_i32)m : (rt_i32)m;
}

rt_u32 __rt_fromMag(rt_u8 sign, rt_u32 mag, rt_u8 bits) {
  RtNum n;
  n.sign = sign;
  n.special = 0;
  n.mant = mag;
  /* With this exponent bit 30 weighs 2^30, so the mantissa is the integer itself; packing
     normalizes it. */
  n.exp = 127 + 30;
  if (mag == 0) n.sign = 0;
  return __rt_pack(&n, bits);
}
rt_u32 __rt_fromLong(rt_i32 v, rt_u8 bits) {
  /* Negating as unsigned turns the minimum into 0x80000000 without signed overflow. */
  rt_u32 mag = v < 0 ? (rt_u32)0 - (rt_u32)v : (rt_u32)v;
  return __rt_fromMag(v < 0, mag, bits);
}

/* Widening appends a zero low byte; narrowing rounds as constants round. */
rt_u32 rt_fttofl(rt_u24 a) { return ((rt_u32)a & 0xFFFFFFUL) << 8; }
rt_u24 rt_fltoft(rt_u32 a) {
  RtNum n;
  __rt_unpack(&n, a);
  return (rt_u24)__rt_pack(&n, 15);
}
