/*
** cgframe: frame figures shared by the code generators (see cgframe.h).
*/
#include "cgframe.h"

#include "frame.h"
#include "sym.h"
#include "types.h"

/* Returns its object through a return area. */
enum : uint64_t { SF_BIGRETURN = 0x20 };

uint32_t func_bigReturnSize(Symbol *fn) {
  if (!(fn->s_flags & SF_BIGRETURN)) return 0;
  Symbol *r = symPtrTargetSym(fn);
  uint32_t size = r != nullptr && r->s_type != nullptr ? typeSize(r->s_type) : 0;
  return size > 4 ? size : 0;
}

/* argfudge is the return-value extension the parameter layout adds. */
uint32_t func_frameSize(Symbol *fn, int withArgs) {
  uint32_t base = fn->s_autosize + fn->s_tempsize;
  /* A non-variadic callee's value, of any size, lies where its caller's
  ** pushed bytes began (the caller reserves what the value needs beyond
  ** the arguments), as the frame offsets of its parameters assume: its
  ** frame holds no room for the value. */
  if (typeIsVarargFunction(fn->s_type) || !withArgs) return base;
  return base + fn->s_argsize;
}
