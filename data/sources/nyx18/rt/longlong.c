/*
** longlong.c: the 8-byte product, quotients and remainders, as mul.c,
** div.c and mod.c do them at the narrower widths.  Built with long long
** on and NYX18RT_LL defined (as flt.c's 8-byte conversions are); without
** them the module is empty.
*/
#include "rt.h"

#ifdef NYX18RT_LL

RTI_MUL(__omul, rti_u64)
RTI_UDIV(__lodiv, rti_u64, 64)
RTI_UMOD(__lomod, rti_u64, 64)
RTI_SDIV(__aodiv, rti_i64, rti_u64, __lodiv)
RTI_SMOD(__aomod, rti_i64, rti_u64, __lomod)
#endif
