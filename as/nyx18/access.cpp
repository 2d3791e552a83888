// access: the rule that chooses the access-bank bit of a file-register
// operand (see access_resolve in keywords.h).  It reads the assembler's
// settings (-no_trans, --xinst), so it lives beside the parser rather than
// with the keyword tables the code generator links.
#include "alert.h"
#include "astarget.h"
#include "keywords.h"
#include "list.h"
#include "parser.h"
#include "util.h"

uint32_t access_resolve(uint32_t written, const OpNode *op, const OpOperand *operand) {
  (void)op;
  if (operand->qual & 1) {
    if (written == TK_KW_B) {
      alert_msg(1224);
      return written;
    }
    return TK_KW_C;
  }
  if (written != TK_NOACCESS) return written;
  AsmValue v;
  copyexpr(&v, &operand->value);
  expr_fold(&v);
  uint32_t token;
  if (!expr_isConst(&v)) {
    token = TK_KW_B;  // a symbol or psect: placed by the linker, assumed banked
  } else if (is_sfrcommon((uint64_t)v.v_offs)) {
    token = TK_KW_C;
  } else if (!gParse18.noTrans) {
    return TK_KW_B;
  } else {
    token = is_accessram((uint64_t)v.v_offs) && !gParse18.xinst ? TK_KW_C : TK_KW_B;
  }
  if (gParse18.noTrans) alert_msg(1522, token == TK_KW_C ? "access-bank" : "banked memory");
  return token;
}
