/*
** flcmp.c: the comparisons of both formats (flt.h); a not-a-number
** operand compares false.
*/
#include "fltcore.h"

/* An ordered key: the magnitude, negated for a negative value; zeros 0. */
static rt_i32 rt_key(rt_u32 b) {
  rt_i32 mag = (rt_i32)(b & 0x7FFFFFFFUL);
  if (((b >> 23) & 255) == 0) return 0;
  return (b >> 31) ? -mag : mag;
}
static rt_u8 rt_isNan(rt_u32 b) { return ((b >> 23) & 255) == 255 && (b & 0x7FFFFFUL) != 0; }

rt_u8 __flge(rt_u32 a, rt_u32 b) { return !rt_isNan(a) && !rt_isNan(b) && rt_key(a) >= rt_key(b); }
rt_u8 __fleq(rt_u32 a, rt_u32 b) { return !rt_isNan(a) && !rt_isNan(b) && rt_key(a) == rt_key(b); }
rt_u8 __ftge(rt_u24 a, rt_u24 b) { return __flge(rt_fttofl(a), rt_fttofl(b)); }
