// emlist: the NYX18 part of the listing (see emlist.h).
#include "emlist.h"

#include "astarget.h"
#include "code.h"
#include "emasm.h"
#include "list.h"
#include "objout.h"
#include "sym.h"

// A zero byte count stands for a 2-byte word and counts above 8 are capped at 8, so 0 gives 4
// digits and 12 gives 16.
int listing_fieldDigits(const ListWord *w) {
  uint32_t bytes = w->lw_bytes != 0 ? w->lw_bytes : 2;
  return (int)(2 * (bytes > 8 ? 8 : bytes));
}

void listing_symbolValue(AsmValue *v) { code_resolve(v, nullptr); }

void listing18_word(uint64_t bits, const AsmValue *v, uint32_t bytes, uint32_t width) {
  if (v == nullptr || width == 0) {
    listing_queueBytes(bits, nullptr, width, bytes);
    return;
  }
  if (v->v_rtype == AV_CONST) {
    // A shift by 64 is undefined, hence the separate full mask. Masking keeps a negative constant
    // inside its field: -1 in 8 bits adds 0xFF, not a borrow from the opcode.
    uint64_t mask = width >= 64 ? ~0ull : (1ull << width) - 1;
    listing_queueBytes(bits + ((uint64_t)v->v_offs & mask), nullptr, width, bytes);
    return;
  }
  listing_queueBytes(bits, v, width, bytes);
}

void listing18_line(const char *text) { listing_line(text); }

void listing18_symtab(void) { listing_symtab(); }

void encode_saveOperand(const OpNode *op) {
  AsmValue a;
  if ((op->op_type == TK_EQU || op->op_type == TK_SET) && op->op_label != nullptr) {
    copyexpr(&a, &op->op_label->s_value);
    code_resolve(&a, op);
  } else {
    AsmSymbol *ps = op->op_psect;
    // A delta of 0 counts as 1. The shown address is in the psect's own units: op_address 6 with
    // delta 2 is listed as 3.
    uint32_t delta = ps != nullptr && ps->s_psect.p_delta ? ps->s_psect.p_delta : 1;
    int64_t at = (int64_t)(op->op_address / delta);
    if (ps == nullptr || psect_isAbsolute(ps))
      expr_setConst(&a, at);
    else
      expr_setPsect(&a, ps, at);
  }
  listing_setAddress(&a);
}

void rlf_writeProgram(void) {
  listing_takeTime();
  // The hook is set just for this walk and cleared after it.
  gAsmText18.listLine = listing18_line;
  asm_write_psect(EMASM_LISTING);
  gAsmText18.listLine = nullptr;
}
