/*
** fltcore.h: what the floating-point routines of the NYX18 runtime
** (flt.h) share: the unpacked value they compute on and the steps in and
** out of it, defined in fltcore.c.
**
** An unpacked value has a sign, the biased exponent and a significand
** with its leading one at bit 30, so that 7 bits below a single's
** mantissa take the rounding and bit 0 keeps whether anything non-zero
** was shifted out (the sticky bit).  A significand of 0 is zero.  The
** names start with two underscores so that no program's names meet them.
*/
#ifndef NYX18RT_FLTCORE_H
#define NYX18RT_FLTCORE_H

#include "flt.h"

#define RT_LEAD 0x40000000UL   /* the significand's leading one */

typedef struct RtNum {
  rt_u8 sign;
  rt_u8 special;    /* 0 finite, 1 infinity, 2 not a number */
  rt_i16 exp;       /* biased as the single's exponent */
  rt_u32 mant;      /* leading one at bit 30, sticky bit 0; 0 is zero */
} RtNum;

/* The single's pattern b unpacked. */
void __rt_unpack(RtNum *n, rt_u32 b);
/* Brings the leading one to bit 30; bits shifted out join the sticky bit. */
void __rt_normalize(RtNum *n);
/* The pattern of n with a mantissa of bits (23 or 15) bits, rounded once:
** ties to even for 23 bits, ties away from zero for 15. */
rt_u32 __rt_pack(RtNum *n, rt_u8 bits);
/* The single b truncated toward zero, saturating; not a number is 0. */
rt_i32 __rt_toLong(rt_u32 b);
/* The pattern (bits as for __rt_pack) of a sign and a 32-bit magnitude,
** and of a signed 32-bit value. */
rt_u32 __rt_fromMag(rt_u8 sign, rt_u32 mag, rt_u8 bits);
rt_u32 __rt_fromLong(rt_i32 v, rt_u8 bits);

#endif
