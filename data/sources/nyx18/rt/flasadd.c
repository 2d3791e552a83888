/*
** flasadd.c: the "as" forms of addition and subtraction in both formats
** (flt.h): x op= y where x is not a plain variable.  The destination's
** address comes first; the result is stored there and returned.
*/
#include "flt.h"

rt_u32 __asfladd(rt_u32 *p, rt_u32 b) {
  rt_u32 r;
  r = __fladd(*p, b);
  *p = r;
  return r;
}

rt_u24 __asftadd(rt_u24 *p, rt_u24 b) {
  rt_u24 r;
  r = __ftadd(*p, b);
  *p = r;
  return r;
}

rt_u32 __asflsub(rt_u32 *p, rt_u32 b) {
  rt_u32 r;
  r = __flsub(*p, b);
  *p = r;
  return r;
}

rt_u24 __asftsub(rt_u24 *p, rt_u24 b) {
  rt_u24 r;
  r = __ftsub(*p, b);
  *p = r;
  return r;
}
