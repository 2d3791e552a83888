/*
** longlong.c: the 8-byte product, quotients and remainders, as mul.c,
** div.c and mod.c do them at the narrower widths, and the 8-byte "as"
** product.  The library compiles this module with long long on and
** NYX18RT_LL defined in every variant (as flll.c), so that a program
** built with long long finds them; without them the module is empty.
*/
#include "rt.h"

#ifdef NYX18RT_LL

RTI_MUL(__omul, rti_u64)
RTI_UDIV(__lodiv, rti_u64, 64)
RTI_UMOD(__lomod, rti_u64, 64)
RTI_SDIV(__aodiv, rti_i64, rti_u64, __lodiv)
RTI_SMOD(__aomod, rti_i64, rti_u64, __lomod)

/* The "as" product (asmul.c has the 4-byte one). */
rti_u64 __asomul(rti_u64 *p, rti_u64 b) {
  rti_u64 r;
  r = __omul(*p, b);
  *p = r;
  return r;
}
#endif
