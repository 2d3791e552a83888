// emobj: NYX12/NYX14 instruction encoding (see emobj.h).
#include "emobj.h"

#include "alert.h"
#include "astarget.h"
#include "code.h"
#include "emlist.h"
#include "freecache.h"
#include "list.h"
#include "optim.h"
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

/* The GOTO word: 14-bit cores 2800 with an 11-bit field, 12-bit cores A00
** with a 9-bit field.  With page-select bits a relocatable target is made
** page-relative (target - ($ & ~mask)), so that one in another page
** overflows the field at link time. */
void gotoWord(AsmValue target, uint32_t pageBits, int is14) {
  uint32_t width = is14 ? 11 : 9;
  uint64_t word = is14 ? 0x2800 : 0xA00;
  uint32_t mask = dev_pageMask();
  if (pageBits != 0 && !expr_isConst(&target)) {
    AsmValue loc = here(), notMask = constant(~(int64_t)mask);
    AsmValue page = node(AV_AND, &loc, &notMask), t = target;
    AsmValue v = node(AV_SUB, &t, &page);
    emit(word, &v, width);
    return;
  }
  emit(word, &target, width);
}

/* BRA: a relative branch to the next word plus the offset. */
void braWord(AsmValue target, int listingMode) {
  AsmValue offset = target;
  if (!expr_isConst(&target)) {
    AsmValue next = here();
    next.v_offs += 1;
    copyexpr(&offset, &target);
    expr_binary(EOP_MINUS, &offset, &next);
    expr_fold(&offset);
  }
  if (expr_isConst(&offset)) {
    if ((uint64_t)offset.v_offs + 256 > 511) alert_msg(1175);
    emit(0x3200 | ((uint64_t)offset.v_offs & 0x1FF), nullptr, 0);
    return;
  }
  if (!listingMode) {
    AsmValue check;
    copyexpr(&check, &offset);
    AsmValue k = constant(256);
    expr_binary(EOP_PLUS, &check, &k);
    check = masked(&check, ~(int64_t)511);
    AsmValue zero = constant(0);
    obj_put_rangecheck(&check, &zero, "Branch");
  }
  AsmValue field = masked(&offset, 511);
  emit(0x3200, &field, 9);
}

/* The page selection for the current location (after a far transfer). */
void pageSelHere(void) {
  AsmValue loc = here();
  encode_pageSel(&loc);
}

/* GOTO and LJMP (and NOP2 and BRA through code_isBra). */
void encodeJump(OpNode *op, AsmValue target, uint32_t pageBits, int is14, int listingMode) {
  encode_resolveValue(&target);
  if (code_isBra(op)) {
    braWord(target, listingMode);
    return;
  }
  int selects = (op->op_flags & (OP_PAGEBEFORE | OP_PAGEAFTER | OP_CJMP)) != 0;
  if (op->op_type == TK_GOTO && ((op->op_flags & OP_CLINE) || gCode.noGotoBits)) selects = 0;
  if (!selects) {
    gotoWord(target, pageBits, is14);
    return;
  }
  if (op->op_flags & OP_PAGEBEFORE) encode_pageSel(&target);
  AsmValue f = masked(&target, dev_pageMask());
  emit(is14 ? 0x2800 : 0xA00, &f, is14 ? 11 : 9);
  if (op->op_flags & OP_PAGEAFTER) pageSelHere();
}

/* The CALL word: 14-bit cores 2000 with 11 bits, 12-bit cores 900 with 8
** bits and half the page mask (a call reaches the first half of a page). */
void callWord(AsmValue target, uint32_t pageBits, int is14, int withinPage) {
  uint32_t width = is14 ? 11 : 8;
  uint64_t word = is14 ? 0x2000 : 0x900;
  uint32_t mask = is14 ? dev_pageMask() : dev_pageMask() >> 1;
  if (withinPage) {
    AsmValue f = masked(&target, mask);
    emit(word, &f, width);
    return;
  }
  if (pageBits != 0 && !expr_isConst(&target)) {
    AsmValue loc = here(), notMask = constant(~(int64_t)mask);
    AsmValue page = node(AV_AND, &loc, &notMask), t = target;
    AsmValue v = node(AV_XOR, &t, &page);
    emit(word, &v, width);
    return;
  }
  emit(word, &target, width);
}

/* LCALL and FCALL: the selection for the target unless it lies in this
** psect's group, the CALL, and the restore of this psect's page. */
void encodeLongCall(OpNode *op, int is14) {
  AsmValue target = op->op_1.value;
  encode_resolveValue(&target);
  int near = sameGroup(op->op_psect, obj_valuePsect(&op->op_1.value));
  if (!near || (op->op_flags & OP_PAGEBEFORE)) encode_pageSel(&target);
  callWord(target, 0, is14, 1);
  if (!near || (op->op_flags & OP_PAGEAFTER)) pageSelHere();
}

void encodeBankSel(OpNode *op) {
  AsmValue a = op->op_1.value;
  encode_resolveValue(&a);
  if (dev_isNYX12E() || dev_isNYX12IE()) {
    AsmValue f = shifted(&a, 5, 7);
    emit(0x010, &f, 3);
    return;
  }
  if (dev_isEMidrange()) {
    uint32_t width = code_bankSelWidth();
    AsmValue f = shifted(&a, 7, (int64_t)((1ull << width) - 1));
    emit(dev_arch() & 32 ? 0x0140 : 0x0020, &f, width);
    return;
  }
  // BCF of the bank bits from the highest down; the field's top bit turns
  // a BCF into a BSF.
  int is14 = dev_isMidrange();
  uint32_t words = code_bankSelWords();
  static const uint32_t k12[] = {0x4A4, 0x4C4, 0x4E4}, k14[] = {0x1283, 0x1303, 0x1383};
  for (uint32_t bit = words; bit >= 1; bit--) {
    AsmValue f = shifted(&a, -(int)(4 - bit), is14 ? 0x400 : 0x100);
    emit(is14 ? k14[bit - 1] : k12[bit - 1], &f, is14 ? 11 : 9);
  }
}

/* An FSR offset for a 6-bit signed field: 1339 outside -32..31. */
void checkSigned6(const AsmValue *k) {
  if (expr_isConst(k) && (k->v_offs < -32 || k->v_offs > 31)) alert_msg(1339, 6u, "signed");
}

/* ADDFSR n,k: 3100 | n << 6 with k in 6 bits. */
void addfsrWord(uint32_t n, int64_t k) { emit(0x3100 | (n << 6) | ((uint64_t)k & 63), nullptr, 0); }

/* The -InfiniStack expansion of an ADDFSR, MOVIW or MOVWI whose offset k
** lies outside -32..31: steps of 31, the op with the rest, and for MOVIW
** and MOVWI the steps back.  After a skip two branches lead a taken skip
** over the whole expansion. */
void expandFsr(OpNode *op, uint32_t n, int64_t k) {
  int64_t c, r;
  code_fsrSplit(k, &c, &r);
  uint64_t steps = (uint64_t)(c < 0 ? -c : c);
  int64_t step = c < 0 ? 33 : 31;
  int isAdd = op->op_type == TK_ADDFSR;
  if (isSkipOp(op->op_prev)) {
    emit(0x3201, nullptr, 0);
    emit(0x3200 | ((isAdd ? steps + 1 : 2 * steps + 1) & 0x1FF), nullptr, 0);
  }
  for (uint64_t i = 0; i < steps; i++) addfsrWord(n, step);
  if (isAdd) {
    addfsrWord(n, r);
    return;
  }
  emit((op->op_type == TK_MOVWI ? 0x3F80 : 0x3F00) | (n << 6) | ((uint64_t)r & 63), nullptr, 0);
  for (uint64_t i = 0; i < steps; i++) addfsrWord(n, 64 - step);
}

/* The FSR number of an op's second operand (0 or 1). */
uint32_t fsrNumber(const OpOperand *o) {
  AsmValue v = o->value;
  encode_resolveValue(&v);
  return (uint32_t)v.v_offs & 1;
}

void encodeAddfsr(OpNode *op) {
  uint32_t n = fsrNumber(&op->op_1);
  int64_t k;
  if (gCode.infiniStack && code_fsrOutOfRange(op, &k)) {
    expandFsr(op, n, k);
    return;
  }
  AsmValue v = op->op_2.value;
  encode_resolveValue(&v);
  checkSigned6(&v);
  if (expr_isConst(&v)) {
    addfsrWord(n, v.v_offs);
    return;
  }
  emit(0x3100 | (n << 6), &v, 6);
}

void encodeIndirect(OpNode *op) {
  uint32_t n = fsrNumber(&op->op_2);
  int wi = op->op_type == TK_MOVWI;
  AsmValue v = op->op_1.value;
  encode_resolveValue(&v);
  if (op->op_1.kind == OK_FSRMODE) {
    emit((wi ? 0x0018 : 0x0010) | (n << 2) | ((uint64_t)v.v_offs & 3), nullptr, 0);
    return;
  }
  if (op->op_1.kind != OK_FILE) {
    alert_msg(809, (int)op->op_1.kind);
    emit(0, nullptr, 0);
    return;
  }
  int64_t k;
  if (gCode.infiniStack && code_fsrOutOfRange(op, &k)) {
    expandFsr(op, n, k);
    return;
  }
  checkSigned6(&v);
  uint64_t word = (wi ? 0x3F80 : 0x3F00) | (n << 6);
  if (expr_isConst(&v)) {
    emit(word | ((uint64_t)v.v_offs & 63), nullptr, 0);
    return;
  }
  emit(word, &v, 6);
}

/* movi_op and movi_off d, n, e: the combined forms of MOVIW (d 0) and
** MOVWI, with the FSR number, the direction and the mode or offset in one
** field. */
void encodeMoviForm(OpNode *op) {
  AsmValue n = op->op_1.value, e = op->op_2.value;
  encode_resolveValue(&n);
  encode_resolveValue(&e);
  int wi = op->op_dest != TK_W;
  if (expr_isConst(&n) && (uint64_t)n.v_offs >= 2) alert_msg(1339, 1u, "unsigned");
  uint64_t fsr = expr_isConst(&n) ? (uint64_t)n.v_offs & 1 : 0;
  int isOp = op->op_type == TK_MOVI_OP;
  if (isOp && expr_isConst(&e) && (uint64_t)e.v_offs >= 8) alert_msg(1339, 3u, "unsigned");
  uint64_t fixed = isOp ? (wi ? 8 : 0) | (fsr << 2) : (wi ? 128 : 0) | (fsr << 6);
  AsmValue f = masked(&e, isOp ? 3 : 63);
  AsmValue c = constant((int64_t)fixed);
  expr_binary(EOP_PLUS, &f, &c);
  emit(isOp ? 0x0010 : 0x3F00, &f, isOp ? 4 : 8);
}

void encodeBit(OpNode *op, uint32_t w, int listingMode) {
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
  if (!listingMode) {
    AsmValue seven = constant(7);
    obj_put_rangecheck(&b, &seven, "bit number");
  }
  AsmValue field = shifted(&b, -(int)w, (int64_t)7 << w);
  expr_binary(EOP_PLUS, &field, &f);
  emit((uint64_t)op->op_subop << (w + 3), &field, w + 3);
}

/* The literal instructions: the table word with k in 8 bits; MOVLB with
** the bank-select width; MOVLP in 7 bits (its table word has bit 7 set). */
void encodeLiteral(OpNode *op, AsmValue *k) {
  int32_t word = emobj_opcode(op->op_subop);
  uint32_t width = 8;
  if (op->op_type == TK_MOVLB) width = code_bankSelWidth();
  if (op->op_type == TK_MOVLP) width = 7;
  emit(word < 0 ? 0 : (uint64_t)word, k, width);
}

void encodeData(OpNode *op) {
  uint32_t width = op->op_subop * 8;
  for (OpData *d = op->op_data; d != nullptr; d = d->next) {
    AsmValue v = d->value;
    encode_resolveValue(&v);
    emit(0, &v, width);
  }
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

EmobjState gEmobj;

void emobj_reset(void) { gEmobj = EmobjState{}; }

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

void encode_saveOperand(const AsmValue *v) {
  copyexpr(&gEmobj.saved, v);
  gEmobj.savedValid = 1;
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
    if (op->op_type == TK_DECFSZ && (op->op_flags & OP_PAGEBEFORE) && op->op_cjump != nullptr) {
      AsmValue t = op->op_cjump->op_1.value;
      encode_resolveValue(&t);
      encode_pageSel(&t);
    }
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
    if (op->op_type == TK_BTFSC && (op->op_flags & OP_PAGEBEFORE) && op->op_cjump != nullptr) {
      AsmValue t = op->op_cjump->op_1.value;
      encode_resolveValue(&t);
      encode_pageSel(&t);
    }
    encodeBit(op, w, listingMode);
    break;
  case TK_LITOP: case TK_MOVLW: case TK_RETLW: case TK_MOVLP: case TK_MOVLB:
    encode_resolveValue(&f);
    encodeLiteral(op, &f);
    break;
  case TK_BRW:
    if (gCode.noBra) alert_msg(1484);
    emit((uint64_t)emobj_opcode(op->op_subop), nullptr, 0);
    break;
  case TK_NOOPER: case TK_RETURN: case TK_CALLW: {
    if (op->op_subop == 255) {  // nop2: a jump to the next word
      AsmValue next = here();
      next.v_offs += 1;
      if (code_isBra(op))
        emit(0x3200, nullptr, 0);
      else
        gotoWord(next, pageBits, is14);
      break;
    }
    int32_t word = emobj_opcode(op->op_subop);
    emit(word < 0 ? 0 : (uint64_t)word, nullptr, 0);
    break;
  }
  case TK_TRAP: case TK_PYLON_RET: case TK_PYLON_PUSH: case TK_PYLON_POP:
    emit(op->op_subop, nullptr, 0);
    break;
  case TK_PYLON_IRQ:
    encode_resolveValue(&f);
    emit(2, &f, 1);
    break;
  case TK_SETCNT:
    encode_resolveValue(&f);
    if (dev_arch() & 32)
      emit(0x0020, &f, 5);
    else
      emit(0x0140, &f, 6);
    break;
  case TK_GOTO: case TK_LJMP:
    encodeJump(op, op->op_1.value, pageBits, is14, listingMode);
    break;
  case TK_CALL:
    encode_resolveValue(&f);
    callWord(f, pageBits, is14, 0);
    break;
  case TK_LCALL: case TK_FCALL:
    encodeLongCall(op, is14);
    break;
  case TK_PAGESEL:
    if ((op->op_flags & OP_PAGEAFTER) && !(op->op_flags & OP_FPTABLE)) {
      encode_resolveValue(&f);
      encode_pageSel(&f);
    }
    break;
  case TK_BANKSEL:
    encodeBankSel(op);
    break;
  case TK_ADDFSR:
    encodeAddfsr(op);
    break;
  case TK_MOVIW: case TK_MOVWI:
    encodeIndirect(op);
    break;
  case TK_MOVI_OP: case TK_MOVI_OFF:
    encodeMoviForm(op);
    break;
  case TK_DB:
    encodeData(op);
    break;
  case TK_DS:
    obj_moveLocation(ps, ps->s_psect.p_curr + (uint64_t)delta * (uint64_t)op->op_value, listingMode);
    break;
  case TK_ORG:
    obj_moveLocation(ps, (uint64_t)delta * (uint64_t)op->op_value, listingMode);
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
