/*
** div.c: quotients of 1, 2, 3 and 4 bytes.  The signed ones divide the
** magnitudes and negate when the signs differ (truncation toward zero);
** a zero divisor gives all ones for both (see rt.h).
*/
#include "rt.h"

RTI_UDIV(__lbdiv, rti_u8, 8)
RTI_UDIV(__lwdiv, rti_u16, 16)
RTI_UDIV(__ltdiv, rti_u24, 24)
RTI_UDIV(__lldiv, rti_u32, 32)
RTI_SDIV(__abdiv, rti_i8, rti_u8, __lbdiv)
RTI_SDIV(__awdiv, rti_i16, rti_u16, __lwdiv)
RTI_SDIV(__atdiv, rti_i24, rti_u24, __ltdiv)
RTI_SDIV(__aldiv, rti_i32, rti_u32, __lldiv)
