// emobj: NYX18 instruction encoding (see emobj.h).
#include "emobj.h"

#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "chipinfo.h"
#include "code.h"
#include "emlist.h"
#include "list.h"
#include "objout.h"
#include "parser.h"
#include "sym.h"
#include "util.h"

namespace {

AsmValue constant(int64_t n) {
  AsmValue v;
  expr_setConst(&v, n);
  return v;
}

/* (v >> shift) & mask; folded when v is a constant. */
AsmValue part(const AsmValue *v, int shift, int64_t mask) {
  // The shift and mask are applied to a copy, so a caller can take several parts of one value in
  // turn.
  AsmValue r;
  copyexpr(&r, v);
  if (shift != 0) {
    AsmValue s = constant(shift);
    expr_binary(EOP_SHR, &r, &s);
  }
  AsmValue m = constant(mask);
  expr_binary(EOP_AND, &r, &m);
  return r;
}

// Resolves a copy of the operand, not the node's own value, since the same node is encoded in the
// listing pass and in the object pass.
AsmValue resolved(const OpOperand *o, const OpNode *op) {
  AsmValue v;
  copyexpr(&v, &o->value);
  code_resolve(&v, op);
  return v;
}

void word(uint64_t bits, const AsmValue *v, uint32_t width) { code_emit_value(bits, v, 2, width); }

/* 1339 for a constant outside 0..2^bits-1. */
void checkUnsigned(const AsmValue *v, uint32_t bits) {
  // The sign is tested before the cast to unsigned. With bits = 6, 63 passes while 64 and -1 are
  // reported; a value that is not constant is not checked here.
  if (v->v_rtype == AV_CONST && (v->v_offs < 0 || (uint64_t)v->v_offs >= (1ull << bits)))
    alert_msg(1339, bits, "unsigned");
}

/* An indexed-literal operand above 95 lies outside the access window. */
void checkIndexed(const OpNode *op, const AsmValue *v) {
  if ((op->op_flags & OP18_INDEXED) && v->v_rtype == AV_CONST && v->v_offs > 95) alert_msg(2065);
}

uint64_t accessBit(const OpNode *op) { return op->op_access == TK_KW_C ? 0 : 0x100; }

/* The long goto form to target (two words). */
void longGoto(uint64_t first, const AsmValue *target) {
  // Instructions are addressed in words, so bit 0 of the byte address is dropped. Target 0x12346
  // is word 0x91A3: the first word takes 0xA3, the second 0x91.
  AsmValue lo = part(target, 1, 255), hi = part(target, 9, 0xFFF);
  word(first, &lo, 8);
  word(0xF000, &hi, 12);
}

/* A relative transfer of width bits (in words) from the word at +from:
** d/2 masked into the field, or 1223 when it is out of reach or cannot be
** computed in the object pass. */
void relative(const OpNode *op, uint64_t opcode, uint32_t from, uint32_t bits, int listingMode) {
  int64_t d = 0;
  int known = code_distance(op, &op->op_1.value, from, &d);
  // With bits = 8 the reach is -256 to 255 bytes, or -128 to 127 words. A distance of -6 becomes
  // -3, stored as 0xFD.
  int64_t reach = (int64_t)1 << bits;  // bytes: 2^(bits-1) words each way
  if (!listingMode && (!known || d < -reach || d >= reach)) alert_msg(1223);
  uint64_t mask = (1ull << bits) - 1;
  word(opcode + ((uint64_t)(d / 2) & mask), nullptr, 0);
}

/* Whether the next node does not follow at the branch's own address + 2
** (the branch stands before an ORG): its field is then left to the linker. */
int followsGap(const OpNode *op) {
  // Skipped nodes emit nothing, so they are passed over before the addresses are compared. A
  // branch with no node after it has no gap.
  const OpNode *n = op_nextReal(op);
  while (n != nullptr && (n->op_flags & OP_SKIPPED)) n = op_nextReal(n);
  return n != nullptr && n->op_address != op->op_address + 2;
}

/* bra and rcall with the 11-bit field ((target - (here + 2)) / 2) as a value:
** a constant when the two lie in one layout (checked for reach), else a
** relocation the linker completes. */
void relocatableBranch(const OpNode *op, uint64_t opcode, int listingMode) {
  AsmSymbol *ps = op->op_psect;
  AsmValue t = resolved(&op->op_1, op), here, two = constant(2);
  if (ps == nullptr || psect_isAbsolute(ps))
    expr_setConst(&here, (int64_t)op->op_address + 2);
  else
    expr_setPsect(&here, ps, (int64_t)op->op_address + 2);
  // Subtract, then fold, then test: only folding can turn the difference into a constant. A branch
  // at 0x100 to 0x10A gives 0x10A - 0x102 = 8 bytes, so the field is 4. Otherwise the halving and
  // masking become part of the expression.
  expr_binary(EOP_MINUS, &t, &here);
  expr_fold(&t);
  if (t.v_rtype == AV_CONST) {
    if (!listingMode && (t.v_offs < -2048 || t.v_offs > 2047)) alert_msg(1223);
    word(opcode + ((uint64_t)(t.v_offs / 2) & 0x7FF), nullptr, 0);
    return;
  }
  expr_binary(EOP_DIV, &t, &two);
  AsmValue field = part(&t, 0, 0x7FF);
  word(opcode, &field, 11);
}

void bitOp(OpNode *op, int listingMode) {
  AsmValue f = resolved(&op->op_1, op), b = resolved(&op->op_2, op);
  checkIndexed(op, &f);
  uint64_t bits = op->op_subop + accessBit(op);
  if (b.v_rtype == AV_CONST) {
    // The cast makes a negative bit number huge, so one comparison catches both ends. After the
    // message the number is still masked to 3 bits to keep it out of the opcode; bit 3 adds 0x600.
    if ((uint64_t)b.v_offs > 7) alert_msg(842);
    AsmValue low = f.v_rtype == AV_CONST ? f : part(&f, 0, 255);
    word(bits + ((uint64_t)(b.v_offs & 7) << 9), &low, 8);
    return;
  }
  // A bit number the linker completes: ((b & 7) << 9) + (f & 255) as one
  // 12-bit field, with a check that b is at most 7.
  if (!listingMode) {
    AsmValue seven = constant(7);
    obj_put_rangecheck(&b, &seven, "bit number");
  }
  // Bit 3 of address 0x25 gives 0x600 + 0x25 = 0x625. The field leaves bit 8 zero, so the access
  // bit already held in bits is not disturbed.
  AsmValue field = part(&b, 0, 7), nine = constant(9), low = part(&f, 0, 255);
  expr_binary(EOP_SHL, &field, &nine);
  expr_binary(EOP_PLUS, &field, &low);
  word(bits, &field, 12);
}

// Spreads two 14-bit addresses over three words: 4 + 10 bits of the source, then 2 + 12 bits of
// the destination. Source 0x1234 and destination 0x2345 give 0x0064, 0xF8D2 and 0xF345.
void movffLong(const AsmValue *src, const AsmValue *dst) {
  AsmValue s = part(src, 10, 15);
  word(0x0060, &s, 4);
  AsmValue mid = part(src, 0, 1023), two = constant(2), dhi = part(dst, 12, 3);
  expr_binary(EOP_SHL, &mid, &two);
  expr_binary(EOP_PLUS, &mid, &dhi);
  word(0xF000, &mid, 12);
  AsmValue d = part(dst, 0, 4095);
  word(0xF000, &d, 12);
}

}  // namespace

int emobj_isX(void) { return (dev_arch() & ARCH_NYX18X) != 0; }

void emobj(OpNode *op, int listingMode) {
  if (op->op_flags & OP_SKIPPED) return;
  AsmSymbol *ps = gObj.psect;
  uint32_t delta = ps->s_psect.p_delta ? ps->s_psect.p_delta : 1;
  // Set for this node only and cleared at the end of the function, so a case must leave by break,
  // not return; a return would also miss encode_saveOperand.
  gCode18.toListing = listingMode;
  // The layout's address must equal the current output position. Only an ORG may differ: text
  // gathered so far is flushed before p_curr moves, because it belongs to the old address. For
  // other nodes a difference means layout and encoding disagree on a size.
  if (!listingMode && op->op_address != ps->s_psect.p_curr) {
    if (op->op_type == TK_ORG) {
      obj_flush_text();
      ps->s_psect.p_curr = op->op_address;
      obj_start_text();
    } else {
      alert_msg(840);
    }
  }
  int x = emobj_isX();
  uint64_t sub = op->op_subop;
  switch (op->op_type) {
  case TK_SUBWF: case TK_MOVF: case TK_SWAPF: case TK_ROTATE: case TK_DECSKIP: case TK_LOGICWF: case TK_INCDEC:
  case TK_ADDWF: {
    AsmValue f = resolved(&op->op_1, op);
    checkIndexed(op, &f);
    // Bit 9 selects the file register as destination and bit 8 is the access bit; both are added
    // to an opcode that has them clear.
    word(sub + (op->op_dest == TK_KW_F ? 0x200 : 0) + accessBit(op), &f, 8);
    break;
  }
  case TK_MULWF: case TK_CMPSKIP: case TK_MOVWF: case TK_FAOP: {
    AsmValue f = resolved(&op->op_1, op);
    checkIndexed(op, &f);
    word(sub + accessBit(op), &f, 8);
    break;
  }
  case TK_BITOP: case TK_BITSKIP:
    bitOp(op, listingMode);
    break;
  case TK_DATA:
    for (OpData *d = op->op_data; d != nullptr; d = d->next) {
      AsmValue v;
      copyexpr(&v, &d->value);
      code_resolve(&v, op);
      // Here op_subop is the size of one item in bytes, so 2 emits each value as a full 16-bit
      // field.
      code_emit_value(0, &v, op->op_subop, op->op_subop * 8u);
    }
    break;
  case TK_MOVFF: case TK_MOVFFL: {
    AsmValue s = resolved(&op->op_1, op), d = resolved(&op->op_2, op);
    // The short form takes 4 bytes and the long one 6. The choice has to match the one the layout
    // used, or the addresses of later nodes no longer agree.
    if (op->op_type == TK_MOVFF && movff_isShort(op)) {
      word(0xC000, &s, 12);
      word(0xF000, &d, 12);
    } else {
      movffLong(&s, &d);
    }
    break;
  }
  case TK_CALLW: case TK_PUSHPOP: case TK_RETURN: case TK_TRET: case TK_DEBUGOP: case TK_TBL:
    word(sub, nullptr, 0);
    break;
  case TK_FSROP: {
    AsmValue n = resolved(&op->op_1, op), k = resolved(&op->op_2, op);
    checkUnsigned(&k, 6);
    // The register number goes in bits 6 and 7, above the 6-bit literal: register 2 with literal 5
    // adds 0x85.
    uint64_t fsr = n.v_rtype == AV_CONST ? (uint64_t)(n.v_offs & 3) : 0;
    word(sub + (fsr << 6), &k, 6);
    break;
  }
  case TK_LFSR: {
    // The operand is split over the two words: each takes its own part.
    AsmValue k = resolved(&op->op_2, op);
    // The split depends on the device: 4 + 10 bits with the NYX18X forms, else 4 + 8. For 0x123
    // the parts are 0 and 0x123, or 1 and 0x23.
    AsmValue hi = x ? part(&k, 10, 15) : part(&k, 8, 15), lo = x ? part(&k, 0, 1023) : part(&k, 0, 255);
    word(sub, &hi, 6);
    word(0xF000, &lo, x ? 10 : 8);
    break;
  }
  case TK_BCOND: {
    // op_value is the size in bytes of the chosen form. Up to 2, the conditional branch reaches
    // the target itself. The longer forms flip the condition with 0x0100 and hop over an
    // unconditional transfer: one word over a bra, two over a goto. The bra is the second word, so
    // its distance counts from +4.
    if (op->op_value <= 2) {
      relative(op, sub, 2, 8, listingMode);
    } else if (op->op_value == 4) {
      word((sub + 1) ^ 0x0100, nullptr, 0);
      relative(op, 0xD000, 4, 11, listingMode);
    } else {
      AsmValue t = resolved(&op->op_1, op);
      word((sub + 2) ^ 0x0100, nullptr, 0);
      longGoto(0xEF00, &t);
    }
    break;
  }
  case TK_ULNK: {
    AsmValue k = resolved(&op->op_1, op);
    checkUnsigned(&k, 6);
    word(sub, &k, 6);
    break;
  }
  case TK_MOVSF: {
    AsmValue z = resolved(&op->op_1, op), d = resolved(&op->op_2, op);
    checkUnsigned(&z, 7);
    word(sub, &z, 7);
    word(0xF000, &d, 12);
    break;
  }
  case TK_MOVSFL: {
    AsmValue z = resolved(&op->op_1, op), d = resolved(&op->op_2, op);
    checkUnsigned(&z, 7);
    word(0x0002, nullptr, 0);
    // The 7-bit offset sits above the top 2 bits of the destination, 9 bits in all. Offset 5 and
    // destination 0x2345 give 0xF016, then 0xF345.
    AsmValue mid = part(&z, 0, 127), two = constant(2), dhi = part(&d, 12, 3);
    expr_binary(EOP_SHL, &mid, &two);
    expr_binary(EOP_PLUS, &mid, &dhi);
    word(0xF000, &mid, 9);
    AsmValue lo = part(&d, 0, 4095);
    word(0xF000, &lo, 12);
    break;
  }
  case TK_MOVSS: {
    AsmValue zs = resolved(&op->op_1, op), zd = resolved(&op->op_2, op);
    checkUnsigned(&zs, 7);
    checkUnsigned(&zd, 7);
    word(sub, &zs, 7);
    word(0xF000, &zd, 7);
    break;
  }
  case TK_PUSHL: {
    AsmValue k = resolved(&op->op_1, op);
    checkUnsigned(&k, 8);
    word(sub, &k, 8);
    break;
  }
  case TK_GOTO:
    // Size 2 means the layout found the target near enough for a one-word relative transfer. Its
    // opcode replaces sub, and relative() reports a target out of reach.
    if (op->op_value == 2) {
      relative(op, 0xD000, 2, 11, listingMode);
    } else {
      AsmValue t = resolved(&op->op_1, op);
      longGoto(0xEF00, &t);
    }
    break;
  case TK_CALL:
    if (op->op_value == 2) {
      relative(op, 0xD800, 2, 11, listingMode);
    } else {
      AsmValue t = resolved(&op->op_1, op);
      longGoto(sub, &t);
    }
    break;
  case TK_BRA: case TK_RCALL:
    if (followsGap(op))
      relocatableBranch(op, sub, listingMode);
    else
      relative(op, sub, 2, 11, listingMode);
    break;
  case TK_LITOP: case TK_RETLW: case TK_MOVLW: {
    AsmValue k = resolved(&op->op_1, op);
    word(sub, &k, 8);
    break;
  }
  case TK_MOVLB: {
    AsmValue k = resolved(&op->op_1, op);
    word(0x0100, &k, x ? 6 : 4);
    break;
  }
  case TK_BANKSEL: {
    AsmValue v = resolved(&op->op_1, op);
    // The bank is the address above its low 8 bits: 0x345 selects bank 3. The mask and the field
    // width must change together.
    AsmValue bank = part(&v, 8, x ? 63 : 15);
    word(0x0100, &bank, x ? 6 : 4);
    break;
  }
  case TK_INHERENT:
    // 0xFFFF is a marker, not the word to emit. The errata form takes 4 bytes, the other 2.
    if (sub == 0xFFFF) {  // nop2
      if (gCode18.errata & ERRATA18_NOP2) {
        word(0xF000, nullptr, 0);
        word(0xF000, nullptr, 0);
      } else {
        word(0xD000, nullptr, 0);  // a branch to the next instruction
      }
      break;
    }
    word(sub, nullptr, 0);
    break;
  case TK_TRAP:
    word(dev_arch() & (ARCH_NYX18X | ARCH_NYX18V) ? 0x00C0 : 0x00E0, nullptr, 0);
    break;
  case TK_SETCNT: {
    AsmValue k = resolved(&op->op_1, op);
    word(0x0140, &k, 6);
    break;
  }
  case TK_ALIGN: {
    // A value of 1 or less becomes 1, which avoids a modulo by zero and pads nothing. The loop
    // ends because each emitted byte advances p_curr, in the listing pass too: from 5 with k = 4
    // it writes three zeros.
    uint64_t k = op->op_value > 1 ? (uint64_t)op->op_value : 1;
    while (ps->s_psect.p_curr % k != 0) code_emit_value(0, nullptr, 1, 0);
    break;
  }
  case TK_DS:
    // The count is in address units and delta turns it into bytes. DS moves on from the current
    // position, whereas ORG sets an absolute one: ORG 0x10 with delta 2 goes to byte 0x20.
    obj_moveLocation(ps, ps->s_psect.p_curr + (uint64_t)delta * (uint64_t)op->op_value, listingMode);
    break;
  case TK_ORG:
    obj_moveLocation(ps, (uint64_t)delta * (uint64_t)op->op_value, listingMode);
    break;
  case TK_IF: case TK_ELSIF: {
    // A condition the assembler could not decide goes to the linker.
    AsmValue c = resolved(&op->op_1, op);
    if (!listingMode && c.v_rtype != AV_CONST) obj_put_condexpr(&c);
    break;
  }
  case TK_MESSG:
    if (!listingMode) alert_msg(op->op_subop ? 2067 : 2066, op->op_text);
    break;
  case TK_EQU: case TK_SET: case TK_DABS: case TK_ELSE: case TK_ENDIF: case TK_ENDM: case TK_INCLUDE:
  case TK_TITLE: case OPT_LABEL: case OPT_TLABEL:
    break;
  default:
    alert_msg(812, op->op_type);
    break;
  }
  if (listingMode) encode_saveOperand(op);
  gCode18.toListing = 0;
}

// Writes a text record that has an offset and a name but no data, placed at the psect's top, so
// that the object file shows the full size even where nothing was emitted up to it.
void psect_padTop(AsmSymbol *psect) {
  PsectInfo *p = &psect->s_psect;
  uint64_t size = p->p_top;
  // Rounds an odd size up to a whole instruction word, 7 to 8.
  if (p->p_space == 0 && p->p_reloc == 2 && (size & 1)) size++;
  // Spaces 1 and 2 get the record in any case; others only when emitted text stopped short of the
  // size.
  if (!(p->p_space == 1 || p->p_space == 2) && p->p_hiwater >= size) return;
  size_t n = strlen(psect->s_name);
  // The body is the 4-byte offset, the name and its terminating zero. Name "code" gives len 9, and
  // 12 bytes are written with the 2-byte length and the type byte.
  uint32_t len = (uint32_t)n + 5;
  if (len > OBJ_BODY_MAX) return;
  uint8_t b[OBJ_RECORD_SIZE];
  put_le16(b, len);
  b[2] = OBJ_TEXT;
  put_le32(b + 3, size);
  memcpy(b + 7, psect->s_name, n + 1);
  if (gObj.out == nullptr || fwrite(b, 1, len + 3, gObj.out) != len + 3) {
    // writeFailed makes 804 appear once, however many writes fail.
    if (!gObj.writeFailed) alert_msg(804);
    gObj.writeFailed = 1;
  }
}
