// emlist: the NYX12/NYX14 part of the listing (see emlist.h).
#include "emlist.h"

#include "emasm.h"
#include "emobj.h"
#include "objout.h"
#include "sym.h"
#include "util.h"
#include "zeldebug.h"

/* Digits of a code word: 3 on a 12-bit core, 4 otherwise. */
static int codeWordDigits(void) { return dev_isBaseline() ? 3 : 4; }

/* A field of n bits: n / 4 digits in a byte psect, 4 per started 16 bits in
** a word psect, a whole word of the psect for width 0; never fewer digits
** than a code word. */
int listing_fieldDigits(const ListWord *w) {
  const AsmSymbol *ps = gObj.psect;
  uint32_t delta = ps != nullptr && ps->s_psect.p_delta ? ps->s_psect.p_delta : 1;
  int digits;
  if (w->lw_width == 0) {
    digits = (int)(2 * delta);
  } else if (delta == 2) {
    digits = (int)(4 * ((w->lw_width + 15) / 16));
  } else {
    DB_ASSERT(delta == 1);
    digits = (int)(w->lw_width / 4);
  }
  return digits < codeWordDigits() ? codeWordDigits() : digits;
}

void listing_symbolValue(AsmValue *v) { encode_resolveValue(v); }

void rlf_writeProgram(void) {
  listing_takeTime();
  asm_write_program(1);
}
