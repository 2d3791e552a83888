/*
** fltol.c: both formats to a signed 32-bit integer (flt.h), truncated
** toward zero.
*/
#include "fltcore.h"

rt_i32 __fltol(rt_u32 a) { return __rt_toLong(a); }
rt_i32 __fttol(rt_u24 a) { return __rt_toLong(rt_fttofl(a)); }
