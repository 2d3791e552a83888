/*
** flneg.c: negation in both formats (flt.h): the sign bit flips, zeros
** and not-a-number patterns too.
*/
#include "flt.h"

rt_u32 __flneg(rt_u32 a) { return a ^ 0x80000000UL; }
rt_u24 __ftneg(rt_u24 a) { return (rt_u24)(a ^ 0x800000UL); }
