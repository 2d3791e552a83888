/*
** mod.c: remainders of 1, 2, 3 and 4 bytes.  The signed ones take the
** remainder of the magnitudes and give it the dividend's sign; a zero
** divisor leaves the dividend (see rt.h).
*/
#include "rt.h"

RTI_UMOD(__lbmod, rti_u8, 8)
RTI_UMOD(__lwmod, rti_u16, 16)
RTI_UMOD(__ltmod, rti_u24, 24)
RTI_UMOD(__llmod, rti_u32, 32)
RTI_SMOD(__abmod, rti_i8, rti_u8, __lbmod)
RTI_SMOD(__awmod, rti_i16, rti_u16, __lwmod)
RTI_SMOD(__atmod, rti_i24, rti_u24, __ltmod)
RTI_SMOD(__almod, rti_i32, rti_u32, __llmod)
