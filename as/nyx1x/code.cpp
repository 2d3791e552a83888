// code: value emission and psect layout for NYX12/NYX14 (see code.h).
#include "code.h"

#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "emlist.h"
#include "list.h"
#include "objout.h"
#include "sym.h"
#include "util.h"
#include "zeldebug.h"

CodeState gCode;

void code_reset(void) { gCode = CodeState{}; }

static uint32_t bytesOf(uint32_t bits) { return (bits + 7) / 8; }

void code_emit_value(uint64_t bits, const AsmValue *v, uint32_t width) {
  AsmSymbol *ps = gObj.psect;
  uint32_t delta = ps != nullptr ? ps->s_psect.p_delta : 1;
  DB_ASSERT(delta == 1 || delta == 2 || width == 0);
  if (delta != 2 && !(delta == 0 && width == 0)) delta = 1;

  // Bytes this value writes: whole 16-bit words (at least one) in a program
  // psect, whole bytes (at least one) otherwise.
  uint32_t written = 0;
  if (delta == 2) {
    uint32_t words = (width + 15) / 16;
    written = (words ? words : 1) * 2;
  } else if (delta == 1) {
    written = width ? bytesOf(width) : 1;
  }
  if (gCode.toListing) {
    uint64_t mask = width == 0 || width >= 64 ? ~0ull : (1ull << width) - 1;
    if (v == nullptr || v->v_rtype == AV_CONST)
      listing_queueWord(bits + (v != nullptr ? (uint64_t)v->v_offs & mask : 0), nullptr, width);
    else
      listing_queueWord(bits, v, width);
    if (ps != nullptr) ps->s_psect.p_curr += written;
    return;
  }
  // Room: the field's bytes (one more in a word psect), but never less than
  // what is written, so that no word runs past the 512-byte record.
  uint32_t room = bytesOf(width) + (delta == 2 ? 1 : 0);
  if (room < written) room = written;
  if (obj_textRoom() < room) obj_restartText();

  uint64_t word = bits;
  uint64_t mask = width >= 64 ? ~0ull : (1ull << width) - 1;
  int addField = 1;
  if (v != nullptr && v->v_rtype != AV_CONST) {
    AsmSymbol *base = v->v_base;
    int simple = ((v->v_rtype & 127) == AV_PSECT ||
                  (v->v_rtype == AV_SYMBOL && base != nullptr && (base->s_flags & SF_UNDEFINED))) &&
                 ((uint64_t)v->v_offs & ~mask) == 0;
    uint32_t type = simple ? (uint32_t)(v->v_rtype | 0xC0) : 0xF0;
    uint32_t size;
    if (width % 8 == 0) {
      type &= 0x3F;
      size = width / 8;
    } else {
      size = width;
    }
    if (size > 15) alert_msg(808);
    type = (type + size) & 0xFF;
    const char *name = base != nullptr && base->s_name != nullptr ? base->s_name : "";
    uint32_t payload = simple ? (uint32_t)strlen(name) + 1 : complex_size(v) + 1;
    if ((simple ? payload : payload + 1) > OBJ_RELOC_ENTRY_MAX) {
      alert_msg(839);
      addField = 0;
    } else {
      if (obj_relocRoom() < payload + 3) obj_restartText();
      uint8_t head[3];
      put_le16(head, obj_textOffset());
      head[2] = (uint8_t)type;
      obj_relocBytes(head, 3);
      if (simple) {
        obj_relocBytes(name, payload);
        if (v->v_rtype == AV_SYMBOL && (base->s_flags & (SF_UNDEFINED | SF_GLOBAL | SF_LOCAL)) == SF_UNDEFINED) {
          alert_msg(800, base->s_name);
          base->s_flags |= SF_GLOBAL;
        }
      } else {
        putcomplex(v);
        uint8_t zero = 0;
        obj_relocBytes(&zero, 1);
        addField = 0;
      }
    }
  }
  if (addField && v != nullptr) {
    if (v->v_offs >= 0 && ((uint64_t)v->v_offs & ~mask) != 0)
      alert_msg(1352, (unsigned long long)v->v_offs, (int)width);
    word = bits + ((uint64_t)v->v_offs & mask);
  }
  for (uint32_t i = 0; i < written; i++) {
    obj_textByte((uint8_t)(i < 8 ? word >> (8 * i) : 0));
    if (ps != nullptr) ps->s_psect.p_curr++;
  }
  if (ps != nullptr) ps->s_psect.p_hiwater = ps->s_psect.p_curr;
}

void psect_padTop(AsmSymbol *psect) {
  PsectInfo *p = &psect->s_psect;
  if (p->p_pad != 0 && p->p_top % p->p_pad != 0) p->p_top += p->p_pad - p->p_top % p->p_pad;
  if (p->p_top <= p->p_hiwater) return;
  size_t n = strlen(psect->s_name);
  uint8_t b[OBJ_RECORD_SIZE];
  uint32_t len = (uint32_t)n + 5;
  if (len > OBJ_BODY_MAX) return;
  put_le16(b, len);
  b[2] = OBJ_TEXT;
  put_le32(b + 3, p->p_top);
  memcpy(b + 7, psect->s_name, n + 1);
  if (gObj.out == nullptr || fwrite(b, 1, len + 3, gObj.out) != len + 3) alert_msg(804);
}

/* ---- Layout ---- */

uint32_t code_pageSelSize(uint32_t delta) {
  if (dev_isEMidrange()) return delta;
  return dev_pageSelBits() * delta;
}

/* The psect a transfer's target lies in, or null when not known. */
static AsmSymbol *targetPsect(const OpNode *op) {
  const AsmValue *t = &op->op_1.value;
  if ((t->v_rtype & 127) == AV_PSECT) return t->v_base;
  if (t->v_rtype == AV_SYMBOL && t->v_base != nullptr) {
    const AsmSymbol *s = t->v_base;
    if ((s->s_value.v_rtype & 127) == AV_PSECT) return s->s_value.v_base;
    if (s->s_label != nullptr) return s->s_label->op_psect;
  }
  return nullptr;
}

int jump_isLocal(const OpNode *op) {
  const char *name = op->op_psect != nullptr ? op->op_psect->s_name : "";
  if (strncmp(name, "fpp_", 4) == 0) return 0;
  if (gCode.optimize && !(op->op_flags & OP_NOOPT)) {
    const char *u = strchr(name, '_');
    if (u != nullptr && strcmp(u, "_text") == 0) return 0;
  }
  if (dev_pageSelBits() == 0) return 1;
  if (op->op_flags & OP_PAGEKEEP) return 0;
  return targetPsect(op) == op->op_psect;
}

/* One layout round; whether an address changed. */
static int layoutRound(AsmSymbol *psect, uint32_t delta, uint32_t pageBits) {
  int changed = 0;
  uint64_t a = 0;
  int orgSeen = 0;
  uint32_t p = code_pageSelSize(delta);
  for (OpNode *op = list_first(psect->s_psect.p_node); op != nullptr; op = op_nextReal(op)) {
    if ((uint32_t)a != op->op_address) changed = 1;
    op->op_address = (uint32_t)a;
    if (op->op_flags & OP_SKIPPED) continue;
    op->op_flags &= ~(OP_PAGEAFTER | OP_PAGEBEFORE);
    switch (op->op_type) {
    case OPT_LABEL: {
      AsmSymbol *s = op->op_label;
      if (s != nullptr) {
        if (psect_isAbsolute(psect))
          expr_setConst(&s->s_value, (int64_t)(a / delta));
        else
          expr_setPsect(&s->s_value, psect, (int64_t)(a / delta));
      }
      break;
    }
    case OPT_TLABEL: case TK_IF: case TK_ELSIF: case TK_ELSE: case TK_ENDIF: case TK_ENDM: case TK_EQU:
    case TK_SET: case TK_INCLUDE: case TK_MESSG: case TK_TITLE:
      break;
    case TK_ORG:
      a = (uint64_t)delta * (uint64_t)op->op_value;
      if (!orgSeen) {
        orgSeen = 1;
        psect->s_psect.p_bound = a;
        psect->s_flags |= PF_BOUNDSET;
      }
      op->op_address = (uint32_t)a;
      break;
    case TK_DB:
      for (OpData *d = op->op_data; d != nullptr; d = d->next) a += op->op_subop >= delta ? op->op_subop : delta;
      break;
    case TK_DS:
      a += (uint64_t)delta * (uint64_t)op->op_value;
      break;
    case TK_ALIGN: {
      // An alignment below 1 was refused by the grammar and aligns nothing.
      // Filled unit by unit as the encoder fills it.
      uint64_t k = op->op_value > 1 ? (uint64_t)op->op_value : 1;
      if (k % delta == 0 && a % delta == 0)
        a += (k - a % k) % k;
      else
        while (a % k != 0) a += delta;
      break;
    }
    case TK_GOTO:
    case TK_LJMP:
      a += delta;
      if (op->op_type == TK_GOTO && (op->op_subop == 23 || (op->op_flags & OP_CLINE) || gCode.noGotoBits)) break;
      if (pageBits == 0 || (jump_isLocal(op) && !gCode.noTrans && !(op->op_flags & OP_CLINE))) break;
      op->op_flags |= OP_PAGEBEFORE;
      a += p;
      break;
    default:
      a += delta;
      break;
    }
  }
  psect->s_psect.p_top = a;
  psect->s_psect.p_curr = 0;
  return changed;
}

void size_psect(AsmSymbol *psect) {
  uint32_t delta = psect->s_psect.p_delta ? psect->s_psect.p_delta : 1;
  uint32_t pageBits = gUtil.chip != nullptr ? dev_pageSelBits() : 0;
  layoutRound(psect, delta, pageBits);
  for (int round = 0; round < 64 && layoutRound(psect, delta, pageBits); round++) {
  }
}
