/*
** asmul.c: the "as" product of 4 bytes (rt.h): x *= y where x is not a
** plain variable.  The destination's address comes first; the product is
** stored there and returned.
*/
#include "rt.h"

rti_u32 __aslmul(rti_u32 *p, rti_u32 b) {
  rti_u32 r;
  r = __lmul(*p, b);
  *p = r;
  return r;
}
