/*
** flasdiv.c: the "as" forms of division in both formats (flt.h):
** x op= y where x is not a plain variable.  The destination's address
** comes first; the result is stored there and returned.
*/
#include "flt.h"

rt_u32 __asfldiv(rt_u32 *p, rt_u32 b) {
  rt_u32 r;
  r = __fldiv(*p, b);
  *p = r;
  return r;
}

rt_u24 __asftdiv(rt_u24 *p, rt_u24 b) {
  rt_u24 r;
  r = __ftdiv(*p, b);
  *p = r;
  return r;
}
