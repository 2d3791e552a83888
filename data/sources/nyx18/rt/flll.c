/*
** flll.c: long long to the formats (flt.h), built only where long long
** is 64 bits wide.
*/
#include "fltcore.h"

#if defined(NYX18RT_HOST) || defined(NYX18RT_LL)
/* A 64-bit magnitude brought below 2^32, what falls out kept as sticky. */
static rt_u32 rt_from64(rt_u8 sign, rt_u64 mag, rt_u8 bits) {
  RtNum n;
  n.sign = mag == 0 ? 0 : sign;
  n.special = 0;
  n.exp = 127 + 30;
  while (mag >> 32) {
    /* In place: an 8-byte value op an 8-byte value needs two 8-byte
    ** temporaries. */
    if ((rt_u8)mag & 1) {
      mag >>= 1;
      mag |= 1;
    } else {
      mag >>= 1;
    }
    n.exp++;
  }
  n.mant = (rt_u32)mag;
  return __rt_pack(&n, bits);
}
static rt_u64 rt_mag64(rt_i64 v) { return v < 0 ? (rt_u64)0 - (rt_u64)v : (rt_u64)v; }

rt_u32 __xotofl(rt_i64 v) { return rt_from64(v < 0, rt_mag64(v), 23); }
rt_u24 __aotoft(rt_i64 v) { return (rt_u24)rt_from64(v < 0, rt_mag64(v), 15); }
rt_u24 __lotoft(rt_u64 v) { return (rt_u24)rt_from64(0, v, 15); }
#endif
