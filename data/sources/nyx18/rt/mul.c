/*
** mul.c: products of 1, 2, 3 and 4 bytes.
** Shift and add over the multiplier's set bits; the low bits of a product
** are the same for signed and unsigned operands, so one routine serves both.
*/
#include "rt.h"

RTI_MUL(__bmul, rti_u8)
RTI_MUL(__wmul, rti_u16)
RTI_MUL(__tmul, rti_u24)
RTI_MUL(__lmul, rti_u32)
