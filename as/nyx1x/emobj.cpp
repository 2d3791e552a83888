// emobj: NYX12/NYX14 instruction encoding (see emobj.h).
#include "emobj.h"

#include "alert.h"
#include "astarget.h"
#include "code.h"
#include "emlist.h"
#include "freecache.h"
#include "list.h"
#include "objout.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"
#include "vector.h"

namespace {

struct OpcodeRow {
  int32_t subop;
  int32_t word[6];  /* NYX12, NYX12E, NYX12IE, NYX14, NYX14E, NYX14EX */
};

#define EM_ROW(subop, name, a, b, c, d, e, f) {subop, {a, b, c, d, e, f}},
const OpcodeRow kOpcodes[] = {NYX1X_OPCODES(EM_ROW)};

/* Column of the selected core in kOpcodes. */
int coreColumn(void) {
  uint32_t arch = dev_arch();
  for (int i = 0; i < 6; i++)
    if (arch & (1u << i)) return i;
  return 3;
}

void emit(uint64_t bits, const AsmValue *v, uint32_t width) { code_emit_value(bits, v, width); }

/* The current location as a psect-relative value (address units). */
AsmValue here(void) {
  AsmSymbol *ps = gObj.psect;
  uint32_t delta = ps->s_psect.p_delta ? ps->s_psect.p_delta : 1;
  AsmValue v;
  expr_setPsect(&v, ps, (int64_t)(ps->s_psect.p_curr / delta));
  return v;
}

AsmValue constant(int64_t n) {
  AsmValue v;
  expr_setConst(&v, n);
  return v;
}

/* A binary node over two operands that outlive it (encoder temporaries). */
AsmValue node(int kind, AsmValue *left, AsmValue *right) {
  AsmValue n{};
  n.v_rtype = (uint8_t)kind;
  n.v_left = left;
  n.v_right = right;
  return n;
}

/* v AND k, folded when v is constant. */
AsmValue masked(const AsmValue *v, int64_t k) {
  AsmValue r;
  copyexpr(&r, v);
  AsmValue c = constant(k);
  expr_binary(EOP_AND, &r, &c);
  return r;
}

/* (v >> shift) AND k, or (v << -shift) AND k. */
AsmValue shifted(const AsmValue *v, int shift, int64_t k) {
  AsmValue r;
  copyexpr(&r, v);
  AsmValue s = constant(shift >= 0 ? shift : -shift);
  expr_binary(shift >= 0 ? EOP_SHR : EOP_SHL, &r, &s);
  return masked(&r, k);
}

void encodeGoto(OpNode *op, AsmValue target, uint32_t pageBits, int is14) {
  encode_resolveValue(&target);
  uint32_t width = is14 ? 11 : 9;
  uint64_t word = is14 ? 0x2800 : 0xA00;
  uint32_t mask = dev_pageMask();
  if ((op->op_flags & OP_PAGEBEFORE) && !(op->op_flags & OP_CLINE) && !gCode.noGotoBits) {
    encode_pageSel(&target);
    AsmValue f = masked(&target, mask);
    emit(word, &f, width);
    return;
  }
  if (pageBits != 0 && !expr_isConst(&target)) {
    // target - ($ & ~mask): the node expr_binary would build for a
    // relocatable target, kept on the stack since it lives for one word.
    AsmValue loc = here(), notMask = constant(~(int64_t)mask);
    AsmValue page = node(AV_AND, &loc, &notMask), t = target;
    AsmValue v = node(AV_SUB, &t, &page);
    emit(word, &v, width);
    return;
  }
  emit(word, &target, width);
}

void encodeCall(OpNode *op, uint32_t pageBits, int is14) {
  AsmValue target = op->op_1.value;
  encode_resolveValue(&target);
  uint32_t width = is14 ? 11 : 8;
  uint64_t word = is14 ? 0x2000 : 0x900;
  uint32_t mask = is14 ? dev_pageMask() : dev_pageMask() >> 1;
  if (pageBits != 0 && !expr_isConst(&target)) {
    AsmValue loc = here(), notMask = constant(~(int64_t)mask);
    AsmValue page = node(AV_AND, &loc, &notMask), t = target;
    AsmValue v = node(AV_XOR, &t, &page);
    emit(word, &v, width);
    return;
  }
  emit(word, &target, width);
}

void encodeBit(OpNode *op, uint32_t w) {
  AsmValue f = op->op_1.value, b = op->op_2.value;
  encode_resolveValue(&f);
  encode_resolveValue(&b);
  if (expr_isConst(&b)) {
    if ((uint64_t)b.v_offs > 7) alert_msg(842);
    emit((uint64_t)((op->op_subop * 8) | (b.v_offs & 7)) << w, &f, w);
    return;
  }
  // A relocatable bit number goes into the field above the register; the
  // linker checks that it is at most 7.
  AsmValue seven = constant(7);
  obj_put_rangecheck(&b, &seven, "bit number");
  AsmValue field = shifted(&b, -(int)w, (int64_t)7 << w);
  expr_binary(EOP_PLUS, &field, &f);
  emit((uint64_t)op->op_subop << (w + 3), &field, w + 3);
}

void encodeData(OpNode *op) {
  uint32_t width = op->op_subop * 8;
  for (OpData *d = op->op_data; d != nullptr; d = d->next) {
    AsmValue v = d->value;
    encode_resolveValue(&v);
    emit(0, &v, width);
  }
}

/* DS and ORG: a new TEXT record at the new location; for the listing a
** further IDENT in the relocatable listing. */
void moveLocation(AsmSymbol *ps, uint64_t at, int listingMode) {
  if (listingMode) {
    ps->s_psect.p_curr = at;
    rlf_put_ident(ASM_RLF_MACHINE);
    return;
  }
  obj_flush_text();
  ps->s_psect.p_curr = at;
  obj_start_text();
}

/* The listing's address column: the op's address, or an equate's value. */
void listingAddress(const OpNode *op, AsmSymbol *ps, uint32_t delta) {
  AsmValue a;
  if ((op->op_type == TK_EQU || op->op_type == TK_SET) && op->op_label != nullptr) {
    copyexpr(&a, &op->op_label->s_value);
    encode_resolveValue(&a);
  } else if (psect_isAbsolute(ps)) {
    expr_setConst(&a, (int64_t)(ps->s_psect.p_curr / delta));
  } else {
    expr_setPsect(&a, ps, (int64_t)(ps->s_psect.p_curr / delta));
  }
  listing_setAddress(&a);
}

}  // namespace

int32_t emobj_opcode(uint32_t subop) {
  int col = coreColumn();
  for (const OpcodeRow &r : kOpcodes)
    if ((uint32_t)r.subop == subop) return r.word[col];
  return -1;
}

void encode_resolveValue(AsmValue *v) {
  if (v->v_rtype == AV_TLABF || v->v_rtype == AV_TLABB) {
    *v = tlab_lookup((uint32_t)v->v_offs, v->v_rtype == AV_TLABF ? T_FWDLABEL : T_BACKLABEL);
    return;
  }
  if (v->v_rtype == AV_SYMBOL) {
    AsmSymbol *s = v->v_base;
    if (s != nullptr && !(s->s_flags & SF_UNDEFINED) &&
        !(s->s_value.v_rtype == AV_SYMBOL && s->s_value.v_base == s)) {
      int64_t offs = v->v_offs;
      copyexpr(v, &s->s_value);
      v->v_offs = (int64_t)((uint64_t)v->v_offs + (uint64_t)offs);
      s->s_refcount++;
      encode_resolveValue(v);
      return;
    }
  }
  if (expr_isUnaryNode(v)) encode_resolveValue(v->v_left);
  if (expr_isBinaryNode(v)) {
    encode_resolveValue(v->v_left);
    encode_resolveValue(v->v_right);
  }
  expr_fold(v);
}

void encode_pageSel(const AsmValue *target) {
  if (dev_isEMidrange()) {
    AsmValue f = shifted(target, 8, 127);
    emit(0x3180, &f, 7);
    return;
  }
  uint32_t n = dev_pageSelBits();
  if (dev_isBaseline()) {
    static const uint32_t words[] = {0x4A3, 0x4C3, 0x4E3};
    if (n < 1 || n > 3) return;
    for (uint32_t bit = n; bit >= 1; bit--) {
      AsmValue f = shifted(target, (int)bit, 0x100);
      emit(words[bit - 1], &f, 9);
    }
    return;
  }
  static const uint32_t words[] = {0x118A, 0x120A, 0x128A, 0x130A, 0x138A};
  if (n < 1 || n > 5) return;
  for (uint32_t bit = n; bit >= 1; bit--) {
    AsmValue f = shifted(target, (int)bit, 0x400);
    emit(words[bit - 1], &f, 11);
  }
}

void emobj(OpNode *op, int listingMode) {
  if (op->op_flags & OP_SKIPPED) return;
  AsmSymbol *ps = gObj.psect;
  uint32_t w = dev_fileAddrBits();
  int is14 = dev_isMidrange();
  int enh = dev_isEMidrange();
  uint32_t pageBits = dev_pageSelBits();
  uint32_t d = op->op_dest == TK_W ? 0 : 1;
  uint32_t delta = ps->s_psect.p_delta ? ps->s_psect.p_delta : 1;
  AsmValue f = op->op_1.value;
  if (listingMode) listingAddress(op, ps, delta);
  gCode.toListing = listingMode;
  switch (op->op_type) {
  case TK_SUBWF: case TK_MOVF: case TK_SWAPF: case TK_RRF: case TK_DECFSZ: case TK_IORWF: case TK_DECF:
  case TK_ADDWF: case TK_ASRF: {
    encode_resolveValue(&f);
    uint64_t word;
    if (op->op_type == TK_SUBWF && op->op_subop == 2)
      word = 0x3B00 + ((uint64_t)d << w);
    else if (op->op_type == TK_ADDWF && op->op_subop == 16)
      word = 0x3D00 + ((uint64_t)d << w);
    else if (op->op_type == TK_ASRF)
      word = (uint64_t)emobj_opcode(op->op_subop) + ((uint64_t)d << w);
    else
      word = (uint64_t)(op->op_subop | d) << w;
    emit(word, &f, w);
    break;
  }
  case TK_MOVWF:
    encode_resolveValue(&f);
    emit(1ull << w, &f, w);
    break;
  case TK_CLRF:
    encode_resolveValue(&f);
    emit(3ull << w, &f, w);
    break;
  case TK_TRIS:
    encode_resolveValue(&f);
    emit(0, &f, w);
    break;
  case TK_BCF: case TK_BTFSC:
    encodeBit(op, w);
    break;
  case TK_LITOP: case TK_MOVLW: case TK_RETLW: case TK_MOVLP: {
    encode_resolveValue(&f);
    int32_t word = emobj_opcode(op->op_subop);
    emit(word < 0 ? 0 : (uint64_t)word, &f, 8);
    break;
  }
  case TK_NOOPER: case TK_RETURN: case TK_BRW: case TK_CALLW: {
    if (op->op_subop == 255) {  // nop2: a jump to the next word
      AsmValue next = here();
      next.v_offs += 1;
      if (enh && !gCode.noBra)
        emit(0x3200, nullptr, 0);
      else
        encodeGoto(op, next, pageBits, is14);
      break;
    }
    int32_t word = emobj_opcode(op->op_subop);
    emit(word < 0 ? 0 : (uint64_t)word, nullptr, 0);
    break;
  }
  case TK_TRAP: case TK_PYLON_RET: case TK_PYLON_PUSH: case TK_PYLON_POP:
    emit(op->op_subop, nullptr, 0);
    break;
  case TK_GOTO:
    if (op->op_subop == 23) {  // bra: relative branches are not encoded yet
      alert_msg(812, op->op_type);
      emit(0, nullptr, 0);
      break;
    }
    encodeGoto(op, op->op_1.value, pageBits, is14);
    break;
  case TK_CALL:
    encodeCall(op, pageBits, is14);
    break;
  case TK_DB:
    encodeData(op);
    break;
  case TK_DS:
    moveLocation(ps, ps->s_psect.p_curr + (uint64_t)delta * (uint64_t)op->op_value, listingMode);
    break;
  case TK_ORG:
    moveLocation(ps, (uint64_t)delta * (uint64_t)op->op_value, listingMode);
    break;
  case TK_IF: case TK_ELSIF:
    // A condition the assembler could not decide goes to the linker.
    encode_resolveValue(&f);
    if (!listingMode && !expr_isConst(&f)) obj_put_condexpr(&f);
    break;
  case TK_ALIGN: {
    // One unit of zero (a word of 0 in program psects) per missing unit.
    uint64_t k = op->op_value > 1 ? (uint64_t)op->op_value : 1;
    while (ps->s_psect.p_curr % k != 0) emit(0, nullptr, 0);
    break;
  }
  case TK_MESSG:
    if (!listingMode) alert_msg(op->op_subop ? 2067 : 2066, op->op_text);
    break;
  case OPT_LABEL: case OPT_TLABEL: case TK_ELSE: case TK_ENDIF: case TK_ENDM:
  case TK_INCLUDE: case TK_TITLE: case TK_EQU: case TK_SET:
    break;
  default:
    // The layout gave the op one word; it keeps it so that the addresses
    // after it stay right.
    alert_msg(812, op->op_type);
    emit(0, nullptr, 0);
    break;
  }
  gCode.toListing = 0;
  if (!listingMode) {
    OpNode *next = op_nextReal(op);
    if (next != nullptr && next->op_type != TK_ORG && !(next->op_flags & OP_SKIPPED) &&
        next->op_address != ps->s_psect.p_curr)
      alert_msg(840);
  }
}
