/*
** fltoft.c: integers of 1 to 4 bytes to the formats (flt.h), rounded once.
*/
#include "fltcore.h"

/* The signed routine serves every type whose values fit a signed 32-bit integer, the unsigned 1-
   and 2-byte ones included. */
rt_u32 __xxtofl(rt_i32 v) { return __rt_fromLong(v, 23); }
rt_u24 __abtoft(rt_i8 v) { return (rt_u24)__rt_fromLong(v, 15); }
rt_u24 __lbtoft(rt_u8 v) { return (rt_u24)__rt_fromLong(v, 15); }
rt_u24 __awtoft(rt_i16 v) { return (rt_u24)__rt_fromLong(v, 15); }
rt_u24 __lwtoft(rt_u16 v) { return (rt_u24)__rt_fromLong(v, 15); }
rt_u24 __attoft(rt_i24 v) { return (rt_u24)__rt_fromLong(v, 15); }
rt_u24 __lttoft(rt_u24 v) { return (rt_u24)__rt_fromMag(0, (rt_u32)v & 0xFFFFFFUL, 15); }
rt_u24 __altoft(rt_i32 v) { return (rt_u24)__rt_fromLong(v, 15); }
/* Passed as a magnitude, because values from 0x80000000 up would turn negative in __rt_fromLong. */
rt_u24 __lltoft(rt_u32 v) { return (rt_u24)__rt_fromMag(0, v, 15); }
