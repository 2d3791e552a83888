// code: NYX18 operand resolution, sizing and value emission (see code.h).
#include "code.h"

#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "chipinfo.h"
#include "emlist.h"
#include "list.h"
#include "objout.h"
#include "parser.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"
#include "vector.h"

// Turns operands into addresses, lays out each psect and writes the resulting words. size_psect
// repeats sizeWalk until no address or transfer form changes; each walk stores label values that
// code_distance then reads through code_resolve to choose the forms. Later the chosen sizes sit in
// op_value. code_emit_value takes finished words and sends them either to the listing or to the
// object's text and relocation records, moving the psect's location counter in both cases. The
// switches in gCode18 steer sizing and emission, so they must be set before either starts.
Code18State gCode18;

void code_reset(void) { gCode18 = Code18State{}; }

static int isX(void) { return (dev_arch() & ARCH_NYX18X) != 0; }

// Works in place, so the sizing code resolves a copy and leaves the node's operand symbolic for
// the next walk. With a null node, or one without a psect, "$" stays as it is.
void code_resolve(AsmValue *v, const OpNode *at) {
  switch (v->v_rtype) {
  case AV_TLABF: case AV_TLABB:
    *v = tlab_lookup((uint32_t)v->v_offs, v->v_rtype == AV_TLABF ? T_FWDLABEL : T_BACKLABEL);
    break;
  case AV_LOCATION:
    if (at != nullptr && at->op_psect != nullptr) {
      int64_t offs = v->v_offs;
      expr_setPsect(v, at->op_psect, (int64_t)at->op_address + offs);
    }
    break;
  case AV_SYMBOL: {
    AsmSymbol *s = v->v_base;
    // A symbol whose value is itself (an external) stays symbolic.
    if (s != nullptr && !(s->s_flags & SF_UNDEFINED) && !(s->s_value.v_rtype == AV_SYMBOL && s->s_value.v_base == s)) {
      // The copy overwrites v, so its offset is saved first and then added to the symbol's own:
      // x+2 with x at 0x10 becomes 0x12. The sum is unsigned because signed overflow is undefined.
      // The recursive call follows a symbol defined by another one and also folds, hence the
      // return.
      int64_t offs = v->v_offs;
      copyexpr(v, &s->s_value);
      v->v_offs = (int64_t)((uint64_t)v->v_offs + (uint64_t)offs);
      code_resolve(v, at);
      return;
    }
    break;
  }
  default:
    if (expr_isUnaryNode(v)) code_resolve(v->v_left, at);
    if (expr_isBinaryNode(v)) {
      code_resolve(v->v_left, at);
      code_resolve(v->v_right, at);
    }
    break;
  }
  // This must come before the fold, which can then compute with the address as with any other
  // constant.
  if ((v->v_rtype & 127) == AV_PSECT && v->v_base != nullptr && psect_isAbsolute(v->v_base)) v->v_rtype = AV_CONST;
  expr_fold(v);
}

int code_distance(const OpNode *op, const AsmValue *target, uint32_t from, int64_t *d) {
  AsmValue t;
  copyexpr(&t, target);
  code_resolve(&t, op);
  AsmSymbol *ps = op->op_psect;
  // Two places in one psect keep their distance even if the psect is moved, while a constant needs
  // a psect that stays put. For a node at 0x100 and from 2, a target at 0x200 gives 254.
  int inPsect = (t.v_rtype & 127) == AV_PSECT && t.v_base == ps;
  int finalConst = t.v_rtype == AV_CONST && ps != nullptr && psect_isAbsolute(ps);
  if (!inPsect && !finalConst) return 0;
  *d = t.v_offs - ((int64_t)op->op_address + (int64_t)from);
  return 1;
}

static int lowOperand(const OpNode *op, const OpOperand *o) {
  AsmValue v;
  copyexpr(&v, &o->value);
  code_resolve(&v, op);
  // The result is 1 for a constant below 4096, 2 for a place in a lowdata psect and 0 for anything
  // else.
  if (v.v_rtype == AV_CONST) return v.v_offs >= 0 && v.v_offs < 4096 ? 1 : 0;
  AsmSymbol *ps = obj_valuePsect(&v);
  return ps != nullptr && ps->s_psect.p_lowdata ? 2 : 0;
}

int movff_isShort(const OpNode *op) {
  if (!isX()) return 1;
  int a = lowOperand(op, &op->op_1), b = lowOperand(op, &op->op_2);
  // Both operands must qualify in the same way: the constant 0x20 paired with a lowdata symbol
  // takes the long form.
  return (a == 1 && b == 1) || (a == 2 && b == 2);
}

/* ---- The value emitter ---- */

/* An address the access bank maps to an SFR: masked to 8 bits silently. */
static int isAccessSfr(int64_t v) { return v >= 0 && is_sfrcommon((uint64_t)v); }

void code_emit_value(uint64_t bits, const AsmValue *v, uint32_t n, uint32_t width) {
  AsmSymbol *ps = gObj.psect;
  if (gCode18.toListing) {
    listing18_word(bits, v, n, width);
    // The listing pass moves the counter too, so that the words following within one node get
    // their own addresses.
    if (ps != nullptr) ps->s_psect.p_curr += n;
    return;
  }
  // Room for the whole word is made first, so that its bytes are not divided between two records.
  if (obj_textRoom() < n) obj_restartText();
  // Shifting a 64-bit value by 64 is undefined, so the full mask is written out.
  uint64_t mask = width >= 64 ? ~0ull : (1ull << width) - 1;
  uint64_t word = bits;
  if (v != nullptr && width > 0) {
    if (v->v_rtype == AV_CONST) {
      // The value 300 in an 8-bit field gives message 1352 and stores 300 & 255 = 44. A negative
      // value is cut to the field without a message.
      if (v->v_offs >= 0 && ((uint64_t)v->v_offs & ~mask) != 0 && !isAccessSfr(v->v_offs))
        alert_msg(1352, (unsigned long long)v->v_offs, (int)width);
      word += (uint64_t)v->v_offs & mask;
    } else {
      AsmSymbol *base = v->v_base;
      // A simple value is a psect or symbol whose offset fits the field: the entry then holds the
      // name and the word holds the offset. Everything else goes into the entry as an expression.
      int simple = ((v->v_rtype & 127) == AV_PSECT || v->v_rtype == AV_SYMBOL) && v->v_offs >= 0 &&
                   ((uint64_t)v->v_offs & ~mask) == 0;
      uint32_t kind = !simple ? 0xF0u : (v->v_rtype & 127) == AV_PSECT ? 0xD0u : 0xE0u;
      uint32_t size = width;
      if (width % 8 == 0) {
        // The kind fills the high four bits and the size the low four: a symbol in a 12-bit field
        // gives 0xE0 + 12 = 0xEC, in a 16-bit field 0x20 + 2 = 0x22.
        kind &= 0x3F;  // whole bytes: 0x10, 0x20 or 0x30 with a byte count
        size = width / 8;
      }
      if (size > 15) alert_msg(808);
      const char *name = simple && base != nullptr && base->s_name != nullptr ? base->s_name : "";
      uint32_t payload = simple ? (uint32_t)strlen(name) + 1 : complex_size(v) + 1;
      if (payload + 3 > OBJ_RELOC_ENTRY_MAX) {
        alert_msg(839);
      } else {
        // This check must precede obj_textOffset, since a restart begins a new record and an
        // offset taken earlier would refer to the old one. The word's bytes are not written yet,
        // so the offset is that of its first byte.
        if (obj_relocRoom() < payload + 3) obj_restartText();
        uint8_t head[3];
        put_le16(head, obj_textOffset());
        head[2] = (uint8_t)(kind + size);
        obj_relocBytes(head, 3);
        if (simple) {
          obj_relocBytes(name, payload);
          word += (uint64_t)v->v_offs & mask;
        } else {
          putcomplex(v);
          uint8_t zero = 0;
          obj_relocBytes(&zero, 1);
        }
      }
      // An undefined symbol never declared global or local: reported once.
      if (v->v_rtype == AV_SYMBOL && base != nullptr &&
          (base->s_flags & (SF_UNDEFINED | SF_GLOBAL | SF_LOCAL)) == SF_UNDEFINED) {
        alert_msg(800, base->s_name);
        base->s_flags |= SF_GLOBAL;
      }
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    // The low byte goes first. Past eight bytes the shift would reach 64, which is undefined, so
    // zeros follow.
    obj_textByte((uint8_t)(i < 8 ? word >> (8 * i) : 0));
    if (ps != nullptr) ps->s_psect.p_curr++;
  }
  if (ps != nullptr) ps->s_psect.p_hiwater = ps->s_psect.p_curr;
}

/* ---- Sizing ---- */

/* The size of a transfer (BCOND, GOTO, CALL) at its current address. */
static uint32_t transferSize(const OpNode *op) {
  int64_t d = 0;
  int known = code_distance(op, &op->op_1.value, 2, &d);
  int fixed = (op->op_flags & OP_CLINE) != 0;
  switch (op->op_type) {
  case TK_BCOND:
    if (gCode18.noTrans || fixed || (known && d >= -256 && d <= 255)) return 2;
    // A distance that cannot be computed takes the largest form.
    return known && d >= -2044 && d <= 2043 ? 4 : 6;
  case TK_GOTO:
    if (!gCode18.optimize || fixed || (op->op_flags & ASMOPT18_OFF)) return 4;
    return known && d >= -2048 && d <= 2047 ? 2 : 4;
  default:  // TK_CALL
    // A call with bit 0x0100 set keeps 4 bytes at any distance.
    if (gCode18.noTrans || (op->op_subop & 0x0100)) return 4;
    return known && d >= -2048 && d <= 2047 ? 2 : 4;
  }
}

/* One walk; whether any address or form changed.  growOnly: a transfer
** keeps a larger form it already has. */
static int sizeWalk(AsmSymbol *psect, int growOnly) {
  PsectInfo *p = &psect->s_psect;
  // Every NYX18 psect counts in bytes: a delta not given is 1.
  uint32_t delta = p->p_delta ? p->p_delta : 1;
  int changed = 0, orgSeen = 0;
  uint64_t a = 0;
  for (OpNode *op = list_first(p->p_node); op != nullptr; op = op_nextReal(op)) {
    // An ORG node lies at the address it sets (compared before it is
    // stored, so that an ORG does not count as a move at every walk).
    uint64_t at = op->op_type == TK_ORG && !(op->op_flags & OP_SKIPPED) ? (uint64_t)delta * (uint64_t)op->op_value : a;
    if ((uint32_t)at != op->op_address) changed = 1;
    op->op_address = (uint32_t)at;
    if (op->op_flags & OP_SKIPPED) continue;
    uint64_t start = a;
    switch (op->op_type) {
    case OPT_LABEL:
      if (op->op_label != nullptr) {
        // Labels behind the walk hold this walk's addresses and labels ahead of it still hold the
        // previous walk's. That is why one walk is not enough when a form changes.
        int64_t at = (int64_t)(a / delta);
        if (psect_isAbsolute(psect))
          expr_setConst(&op->op_label->s_value, at);
        else
          expr_setPsect(&op->op_label->s_value, psect, at);
      }
      break;
    case TK_SUBWF: case TK_BITOP: case TK_MOVF: case TK_SWAPF: case TK_ROTATE: case TK_CALLW: case TK_FSROP:
    case TK_PUSHPOP: case TK_BRA: case TK_RCALL: case TK_BITSKIP: case TK_DECSKIP: case TK_LOGICWF:
    case TK_INCDEC: case TK_ADDWF: case TK_MULWF: case TK_CMPSKIP: case TK_ULNK: case TK_PUSHL: case TK_LITOP:
    case TK_RETURN: case TK_RETLW: case TK_MOVLW: case TK_BANKSEL: case TK_MOVLB: case TK_MOVWF: case TK_FAOP:
    case TK_TRAP: case TK_TRET: case TK_DEBUGOP: case TK_SETCNT: case TK_TBL:
      a += 2;
      break;
    case TK_LFSR: case TK_MOVSF: case TK_MOVSS:
      a += 4;
      break;
    case TK_MOVFFL: case TK_MOVSFL:
      a += 6;
      break;
    case TK_MOVFF:
      a += movff_isShort(op) ? 4 : 6;
      break;
    case TK_INHERENT:
      a += op->op_subop == 0xFFFF && (gCode18.errata & ERRATA18_NOP2) ? 4 : 2;
      break;
    case TK_BCOND: case TK_GOTO: case TK_CALL: {
      int64_t size = transferSize(op);
      if (growOnly && op->op_value > size) size = op->op_value;
      if (size != op->op_value) changed = 1;
      op->op_value = size;
      a += (uint64_t)size;
      break;
    }
    case TK_DATA:
      // op_subop is the byte width of each value in the list: three values of width 2 add 6.
      for (OpData *d = op->op_data; d != nullptr; d = d->next) a += op->op_subop;
      break;
    case TK_DS:
      a += (uint64_t)delta * (uint64_t)op->op_value;
      break;
    case TK_ORG:
      a = at;
      if (!orgSeen) {
        orgSeen = 1;
        p->p_bound = a;
        psect->s_flags |= PF_BOUNDSET;
      }
      break;
    case TK_ALIGN: {
      uint64_t k = op->op_value > 1 ? (uint64_t)op->op_value : 1;
      // The outer remainder keeps an aligned address in place: with k = 4, address 6 moves by 2 to
      // 8, while 8 moves by (4 - 0) % 4 = 0.
      a += (k - a % k) % k;
      break;
    }
    case TK_ELSE: case TK_ENDIF: case TK_ENDM: case TK_ELSIF: case TK_EQU: case TK_IF: case TK_INCLUDE:
    case TK_MESSG: case TK_SET: case TK_TITLE: case OPT_TLABEL: case TK_DABS:
      break;
    default:
      alert_msg(813, op->op_type);
      break;
    }
    if (a != start && op->op_type != TK_ORG && !(psect->s_flags & PF_BOUNDSET)) {
      p->p_bound = start;
      psect->s_flags |= PF_BOUNDSET;
    } else if (a != start && start < p->p_bound) {
      p->p_bound = start;
    }
  }
  p->p_top = a;
  p->p_curr = 0;
  return changed;
}

void size_psect(AsmSymbol *psect) {
  // Transfers start in their short forms (op_value 0: none chosen yet).
  for (OpNode *op = list_first(psect->s_psect.p_node); op != nullptr; op = op_nextReal(op))
    if (op->op_type == TK_BCOND || op->op_type == TK_GOTO || op->op_type == TK_CALL) op->op_value = 0;
  uint32_t walks = 1;
  int changed = sizeWalk(psect, 0);
  while (changed) {
    // The first ten walks may shrink a transfer as well as grow it. From the eleventh on a size
    // only rises, and 6 is the largest, so the changes of form run out.
    changed = sizeWalk(psect, walks >= CODE18_GROW_ONLY);
    walks++;
  }
  if (walks > gCode18.maxWalks) gCode18.maxWalks = walks;
}

void size_allPsects(void) {
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect == nullptr) continue;
    if (!list_isEmpty(l)) size_psect(l->pl_psect);
  }
}
