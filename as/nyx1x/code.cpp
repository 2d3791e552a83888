// code: value emission and psect layout for NYX12/NYX14 (see code.h).
#include "code.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "emobj.h"
#include "freecache.h"
#include "hash.h"
#include "optim.h"
#include "vector.h"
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

uint32_t code_bankSelWidth(void) {
  if (dev_isNYX12E() || dev_isNYX12IE()) return 3;
  return gUtil.chip != nullptr ? gUtil.chip->c_chip.bankselbits : 0;
}

uint32_t code_bankSelWords(void) {
  if (!dev_isNYX12() && !dev_isNYX14()) return 1;
  uint32_t n = dev_bankCount();
  return n == 2 ? 1 : n == 3 || n == 4 ? 2 : n >= 5 && n <= 8 ? 3 : 0;
}

int code_isBra(const OpNode *op) {
  if (!dev_isEMidrange() || gCode.noBra) return 0;
  if (op->op_type == TK_NOOPER) return op->op_subop == 255;
  return op->op_type == TK_GOTO && op->op_subop == 23 && !gCode.optimize;
}

void code_fsrSplit(int64_t k, int64_t *steps, int64_t *rest) {
  uint64_t m = k < 0 ? 0 - (uint64_t)k : (uint64_t)k;
  uint64_t c = m / 31;
  if (m > 30 && m % 31 == 0) c--;
  uint64_t r = m - 31 * c;
  *steps = k < 0 ? -(int64_t)c : (int64_t)c;
  *rest = k < 0 ? (int64_t)((0 - r) & 63) : (int64_t)r;
}

int code_fsrOutOfRange(const OpNode *op, int64_t *k) {
  const OpOperand *o = nullptr;
  if (op->op_type == TK_ADDFSR) o = &op->op_2;
  else if ((op->op_type == TK_MOVIW || op->op_type == TK_MOVWI) && op->op_1.kind == OK_FILE) o = &op->op_1;
  if (o == nullptr) return 0;
  AsmValue v;
  copyexpr(&v, &o->value);
  expr_fold(&v);
  if (!expr_isConst(&v) || (v.v_offs >= -32 && v.v_offs <= 31)) return 0;
  *k = v.v_offs;
  return 1;
}

CodeLayout *code_layout(AsmSymbol *psect) {
  if (psect->s_psect.p_layout == nullptr) psect->s_psect.p_layout = (CodeLayout *)mem_alloc(sizeof(CodeLayout));
  return psect->s_psect.p_layout;
}

/* The far-transfer slot of target, made when missing; the table stays
** ordered by psect number so that readers walk it in one order. */
static CodeFar *farSlot(CodeLayout *l, AsmSymbol *target, int make) {
  uint32_t lo = 0, hi = l->cl_farUsed;
  uint32_t key = target != nullptr ? target->s_psect.p_number : 0;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    AsmSymbol *p = l->cl_far[mid].cf_psect;
    uint32_t pk = p != nullptr ? p->s_psect.p_number : 0;
    if (pk < key || (pk == key && (uintptr_t)p < (uintptr_t)target))
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < l->cl_farUsed && l->cl_far[lo].cf_psect == target) return &l->cl_far[lo];
  if (!make) return nullptr;
  if (l->cl_farUsed == l->cl_farCap) {
    uint32_t cap = l->cl_farCap ? l->cl_farCap * 2 : 4;
    CodeFar *n = (CodeFar *)mem_alloc(sizeof(CodeFar) * cap);
    for (uint32_t i = 0; i < l->cl_farUsed; i++) n[i] = l->cl_far[i];
    free(l->cl_far);
    l->cl_far = n;
    l->cl_farCap = cap;
  }
  for (uint32_t i = l->cl_farUsed; i > lo; i--) l->cl_far[i] = l->cl_far[i - 1];
  l->cl_farUsed++;
  l->cl_far[lo] = CodeFar{target, 0};
  return &l->cl_far[lo];
}

uint32_t code_farCount(AsmSymbol *psect, const AsmSymbol *target) {
  if (psect->s_psect.p_layout == nullptr) return 0;
  CodeFar *f = farSlot(psect->s_psect.p_layout, (AsmSymbol *)target, 0);
  return f != nullptr ? f->cf_count : 0;
}

static void countFar(CodeLayout *l, AsmSymbol *psect, AsmSymbol *target, uint32_t n) {
  if (target == psect || n == 0) return;
  farSlot(l, target, 1)->cf_count += n;
}

/* The psect of a transfer's target.  A temporary-label reference is not
** registered while the layout runs: it is in this psect when its
** definition is met walking this psect's list in its direction. */
static AsmSymbol *targetPsect(const OpNode *op) {
  const AsmValue *v = &op->op_1.value;
  if (v->v_rtype == AV_TLABB || v->v_rtype == AV_TLABF) {
    uint32_t number = (uint32_t)v->v_offs;
    for (const OpNode *n = v->v_rtype == AV_TLABB ? op->op_prev : op->op_next; n != nullptr && n->op_type != 0;
         n = v->v_rtype == AV_TLABB ? n->op_prev : n->op_next)
      if (n->op_type == OPT_TLABEL && n->op_tlabel == number && !(n->op_flags & OP_SKIPPED)) return op->op_psect;
    return nullptr;
  }
  return obj_valuePsect(v);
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

static OpNode *prevOp(const OpNode *op) {
  OpNode *p = op->op_prev;
  return p != nullptr && p->op_type != 0 ? p : nullptr;
}

/* A call, an FCALL or a write of the page register follows before the next
** return: the page register is read (by the next far call's selection)
** before the function ends. */
static int callFollows(const OpNode *op) {
  for (OpNode *n = op_nextReal(op); n != nullptr; n = op_nextReal(n)) {
    if (n->op_flags & OP_SKIPPED) continue;
    if (isReturnOp(n)) return 0;
    if (n->op_type == TK_CALL || n->op_type == TK_FCALL || writesPageReg(n)) return 1;
  }
  return 0;
}

/* The page register may be read after op. */
static int pageRead(OpNode *op) {
  OpNode *next = op_nextReal(op);
  return next != nullptr && nxtuse(NXT_PAGEREG, next, op);
}

/* Step 2 of the layout: the three transfer lists, and the links from skip
** instructions to the transfers they guard. */
static void collectTransfers(AsmSymbol *psect, CodeLayout *l) {
  Vector **lists[] = {&l->cl_jumps, &l->cl_returns, &l->cl_calls};
  for (Vector **v : lists) {
    if (*v == nullptr) *v = vec_new();
    vec_removeAll(*v);
  }
  for (OpNode *op = list_first(psect->s_psect.p_node); op != nullptr; op = op_nextReal(op)) {
    if (isSkipOp(op)) {
      op->op_flags &= ~OP_GUARD;
      op->op_cjump = nullptr;
      continue;
    }
    Vector *into = nullptr;
    if (isJumpOp(op)) into = l->cl_jumps;
    else if (isReturnOp(op)) into = l->cl_returns;
    else if (op->op_type == TK_LCALL || op->op_type == TK_FCALL) into = l->cl_calls;
    if (into == nullptr) continue;
    vec_add(into, op);
    op->op_flags &= ~(OP_AFTERPLAIN | OP_CJMP);
    OpNode *p = prevOp(op);
    if (p == nullptr || p->op_type == OPT_LABEL) continue;
    if (isSkipOp(p)) {
      op->op_flags |= OP_AFTERPLAIN | OP_CJMP;
      for (OpNode *q = prevOp(p); isSkipOp(q); q = prevOp(q)) p = q;
      p->op_flags |= OP_GUARD;
      p->op_cjump = op;
    } else {
      op->op_flags |= OP_AFTERPLAIN;
    }
  }
}

namespace {

/* The state of one layout round. */
struct Round {
  AsmSymbol *psect;
  CodeLayout *l;
  uint32_t delta, pageBits, p;
  uint64_t a;
  AsmSymbol *k;      /* psect whose page is known selected, or null */
  int changed;
  int orgSeen;
  int report;        /* the first round reports the messages */
};

/* An LJMP, or a GOTO laid out as one: the page selections it needs. */
void sizeLongJump(Round *r, OpNode *op) {
  r->a += r->delta;
  if (r->pageBits == 0) return;
  int forced = gCode.noTrans || (op->op_flags & OP_CLINE);
  if (jump_isLocal(op) && !forced) return;
  countFar(r->l, r->psect, targetPsect(op), 1);
  if (forced) {
    op->op_flags |= OP_PAGEBEFORE | OP_PAGEAFTER;
  } else if (!(op->op_flags & OP_CJMP)) {
    op->op_flags |= OP_PAGEBEFORE;
  } else if (pageRead(op)) {
    op->op_flags |= OP_PAGEAFTER;
  }
  if (op->op_flags & OP_PAGEAFTER) r->k = r->psect;
  if (op->op_flags & OP_PAGEBEFORE) r->a += r->p;
  if (op->op_flags & OP_PAGEAFTER) r->a += r->p;
}

void sizeCall(Round *r, OpNode *op) {
  r->a += r->delta;
  AsmSymbol *tp = targetPsect(op);
  int forced = gCode.noTrans || (op->op_flags & OP_CLINE);
  int before = 1, after = 1;
  if (gCode.optimize && !forced) {
    int noopt = (op->op_flags & OP_NOOPT) != 0;
    OpNode *p = prevOp(op);
    before = noopt || (p != nullptr && (p->op_flags & OP_FPTABLE)) || (tp != r->psect && r->pageBits) ||
             (op->op_flags & OP_PAGEKEEP);
    if (r->pageBits == 0)
      after = 0;
    else
      after = noopt || dev_isBaseline() || (before && callFollows(op)) || pageRead(op);
    if (!sameGroup(r->psect, tp)) before = after = 1;
  }
  if (before) op->op_flags |= OP_PAGEBEFORE;
  if (after) op->op_flags |= OP_PAGEAFTER;
  r->a += (uint64_t)r->p * (uint64_t)(before + after);
  countFar(r->l, r->psect, tp, forced ? 2 : (uint32_t)(before + after));
  r->k = after ? r->psect : nullptr;
}

void sizePagesel(Round *r, OpNode *op) {
  if (op->op_flags & OP_FPTABLE) return;
  int emit = dev_isEMidrange() || !gCode.optimize || (op->op_flags & OP_NOOPT) || r->pageBits == 0 ||
             callFollows(op) || pageRead(op);
  if (!emit) return;
  op->op_flags |= OP_PAGEAFTER;
  r->a += r->p;
  r->k = targetPsect(op);
}

/* One op of a round. */
void sizeOp(Round *r, OpNode *op) {
  const uint32_t delta = r->delta;
  switch (op->op_type) {
  case OPT_LABEL: {
    AsmSymbol *s = op->op_label;
    if ((r->psect->s_psect.p_optim & 0x200) && s != nullptr) {
      int kind = ccov_labelKind(s);
      if (kind == 1 || kind == 2) r->l->cl_coverage = 1;
    }
    if (s != nullptr) {
      if (psect_isAbsolute(r->psect))
        expr_setConst(&s->s_value, (int64_t)(r->a / delta));
      else
        expr_setPsect(&s->s_value, r->psect, (int64_t)(r->a / delta));
    }
    if (r->k != r->psect) r->k = op->op_page = nullptr;
    break;
  }
  case OPT_TLABEL: case TK_IF: case TK_ELSIF: case TK_ELSE: case TK_ENDIF: case TK_ENDM: case TK_EQU:
  case TK_SET: case TK_INCLUDE: case TK_MESSG: case TK_TITLE:
    break;
  case TK_ORG: {
    r->a = (uint64_t)delta * (uint64_t)op->op_value;
    // The first ORG sets the start bound (code placed before it may have
    // set it lower); later ones only move the addresses.
    PsectInfo *ps = &r->psect->s_psect;
    if (!r->orgSeen && (!(r->psect->s_flags & PF_BOUNDSET) || r->a < ps->p_bound)) ps->p_bound = r->a;
    if (!r->orgSeen) r->psect->s_flags |= PF_BOUNDSET;
    r->orgSeen = 1;
    op->op_address = (uint32_t)r->a;
    break;
  }
  case TK_DB:
    for (OpData *d = op->op_data; d != nullptr; d = d->next) r->a += op->op_subop >= delta ? op->op_subop : delta;
    break;
  case TK_DS:
    r->a += (uint64_t)delta * (uint64_t)op->op_value;
    break;
  case TK_ALIGN: {
    // An alignment below 1 was refused by the grammar and aligns nothing.
    // Filled unit by unit as the encoder fills it.
    uint64_t k = op->op_value > 1 ? (uint64_t)op->op_value : 1;
    if (k % delta == 0 && r->a % delta == 0)
      r->a += (k - r->a % k) % k;
    else
      while (r->a % k != 0) r->a += delta;
    break;
  }
  case TK_BRW:
    if (gCode.noBra && r->report) alert_msg(1484);
    r->a += delta;
    break;
  case TK_ADDFSR: case TK_MOVIW: case TK_MOVWI: {
    int64_t k, c, rest;
    r->a += delta;
    if (!gCode.infiniStack || !code_fsrOutOfRange(op, &k)) break;
    // The encoder reports 1339 for the offset when the expansion is off.
    code_fsrSplit(k, &c, &rest);
    uint64_t steps = (uint64_t)(c < 0 ? -c : c);
    r->a += (uint64_t)delta * (op->op_type == TK_ADDFSR ? steps : 2 * steps);
    if (isSkipOp(prevOp(op))) r->a += 2ull * delta;
    break;
  }
  case TK_BANKSEL:
    r->a += (uint64_t)delta * code_bankSelWords();
    break;
  case TK_RETURN: case TK_RETLW:
    r->a += delta;
    break;
  case TK_BTFSC: case TK_DECFSZ: {
    r->a += delta;
    // A target in no known psect (an external) is never the known page.
    // Only a guarded jump has a target to select: a return or call after a
    // skip needs no selection before it.
    OpNode *j = (op->op_flags & OP_GUARD) ? op->op_cjump : nullptr;
    if (j != nullptr && isJumpOp(j) && !jump_isLocal(j) && (targetPsect(j) == nullptr || targetPsect(j) != r->k)) {
      op->op_flags |= OP_PAGEBEFORE;
      r->a += r->p;
      r->k = targetPsect(j);
    }
    break;
  }
  case TK_GOTO:
    if (code_isBra(op) || (op->op_flags & OP_CLINE) || gCode.noGotoBits) {
      r->a += delta;
      break;
    }
    sizeLongJump(r, op);
    break;
  case TK_LJMP:
    sizeLongJump(r, op);
    break;
  case TK_PAGESEL:
    sizePagesel(r, op);
    break;
  case TK_LCALL: case TK_FCALL:
    sizeCall(r, op);
    break;
  case TK_SUBWF: case TK_BCF: case TK_MOVF: case TK_SWAPF: case TK_RRF: case TK_IORWF: case TK_DECF:
  case TK_ADDWF: case TK_ASRF: case TK_MOVLP: case TK_CALLW: case TK_MOVI_OP: case TK_MOVI_OFF: case TK_LITOP:
  case TK_CALL: case TK_MOVLW: case TK_NOOPER: case TK_MOVLB: case TK_TRIS: case TK_MOVWF: case TK_CLRF:
  case TK_TRAP: case TK_SETCNT: case TK_PYLON_IRQ: case TK_PYLON_RET: case TK_PYLON_PUSH: case TK_PYLON_POP:
    r->a += delta;
    break;
  default:
    if (r->report) alert_msg(813, op->op_type);
    r->a += delta;
    break;
  }
}

/* One layout round; whether an address changed. */
int layoutRound(Round *r) {
  AsmSymbol *psect = r->psect;
  r->a = 0;
  r->k = nullptr;
  r->changed = 0;
  r->orgSeen = 0;
  // The counts describe the last round's decisions.
  r->l->cl_farUsed = 0;
  psect->s_psect.p_bound = 0;
  psect->s_flags &= ~(uint64_t)PF_BOUNDSET;
  for (OpNode *op = list_first(psect->s_psect.p_node); op != nullptr; op = op_nextReal(op)) {
    if ((uint32_t)r->a != op->op_address) r->changed = 1;
    op->op_address = (uint32_t)r->a;
    if (op->op_flags & OP_SKIPPED) continue;
    op->op_flags &= ~(OP_PAGEAFTER | OP_PAGEBEFORE);
    op->op_page = r->k;
    uint64_t at = r->a;
    sizeOp(r, op);
    // Code and data lower the start bound to where they are placed; an ORG
    // has set it already.
    if (r->a != at && op->op_type != TK_ORG) {
      PsectInfo *ps = &psect->s_psect;
      if (!(psect->s_flags & PF_BOUNDSET) || at < ps->p_bound) ps->p_bound = at;
      psect->s_flags |= PF_BOUNDSET;
    }
  }
  psect->s_psect.p_top = r->a;
  psect->s_psect.p_curr = 0;
  gCode.rounds++;
  return r->changed;
}

/* Moves the ordinary labels before an end-block label to just after it, so
** that a block's end label is placed before the labels of what follows. */
void ccovRearrangeLabels(AsmSymbol *psect) {
  OpNode *run = nullptr, *last = nullptr;
  for (OpNode *op = list_first(psect->s_psect.p_node); op != nullptr;) {
    OpNode *next = op_nextReal(op);
    int kind = op->op_type == OPT_LABEL ? ccov_labelKind(op->op_label) : -1;
    if (kind == 0) {
      // A run is the labels directly following its first one.
      if (run == nullptr || last != op->op_prev) run = op;
      last = op;
    } else if (kind == 2 && run != nullptr && last == op->op_prev) {
      OpNode *pos = op;
      for (OpNode *m = run; m != op;) {
        OpNode *after = m->op_next;
        op_unlink(m);
        op_link(pos, m);
        pos = m;
        m = after;
      }
      run = last = nullptr;
    } else {
      run = last = nullptr;
    }
    op = next;
  }
}

}  // namespace

void size_psect(AsmSymbol *psect) {
  Round r{};
  r.psect = psect;
  r.l = code_layout(psect);
  r.delta = psect->s_psect.p_delta ? psect->s_psect.p_delta : 1;
  r.pageBits = gUtil.chip != nullptr ? dev_pageSelBits() : 0;
  r.p = gUtil.chip != nullptr ? code_pageSelSize(r.delta) : 0;
  if (psect->s_psect.p_optim & 0x200) ccovRearrangeLabels(psect);
  const char *name = psect->s_name != nullptr ? psect->s_name : "";
  if (r.pageBits != 0 && !list_isEmpty(psect->s_psect.p_node) && strncmp(name, "fpp_", 4) != 0 &&
      strncmp(name, "string", 6) != 0)
    collectTransfers(psect, r.l);
  r.l->cl_coverage = 0;
  r.report = 1;
  layoutRound(&r);
  r.report = 0;
  // Decisions only add selections as addresses grow, so the rounds settle;
  // the bound is a guard against a cycle between two decisions.
  for (int round = 0; round < 1000 && layoutRound(&r); round++) {
  }
}

/* ---- Coverage labels ---- */

static int digitsThen(const char **p) {
  const char *s = *p;
  while (*s >= '0' && *s <= '9') s++;
  int any = s != *p;
  *p = s;
  return any;
}

int ccov_labelKind(const AsmSymbol *sym) {
  if (sym == nullptr || sym->s_name == nullptr) return 8;
  const char *n = sym->s_name;
  if (strncmp(n, "__end_of_", 9) == 0) return 4;
  if (strncmp(n, "__ccov", 6) != 0) return 0;
  const char *p = n + 6;
  if (!digitsThen(&p)) return 0;
  int kind;
  if (strncmp(p, "_start_blk", 10) == 0) {
    kind = 1;
    p += 10;
  } else if (strncmp(p, "_end_blk", 8) == 0) {
    kind = 2;
    p += 8;
  } else {
    return 0;
  }
  return digitsThen(&p) && *p == 0 ? kind : 0;
}

static int isUnconditionalTransfer(const OpNode *op) {
  return op != nullptr && (op->op_type == TK_GOTO || op->op_type == TK_RETURN || op->op_type == TK_RETLW ||
                           op->op_type == TK_LJMP);
}

static int labelKindOf(const OpNode *op) {
  return op != nullptr && op->op_type == OPT_LABEL ? ccov_labelKind(op->op_label) : -1;
}

int ccov_canSplit(OpNode *op, OpNode **out) {
  OpNode *end = op;
  OpNode *p = prevOp(op);
  if (!isUnconditionalTransfer(op) && p != nullptr && (p->op_type == TK_LCALL || p->op_type == TK_FCALL)) end = p;
  AsmSymbol *psect = op->op_psect;
  OpNode *n = op_nextReal(end);
  if (psect == nullptr || !(psect->s_psect.p_optim & 0x200)) {
    // The labels after the cut stay with the first piece, up to an
    // "__end_of_" label, which ends it.
    while (n != nullptr && n->op_type == OPT_LABEL && labelKindOf(n) != 4) n = op_nextReal(n);
    if (out != nullptr) *out = n;
    return 1;
  }
  OpNode *first = n;
  OpNode *found = nullptr;
  int seenEnd = 0;
  for (; n != nullptr && n->op_type == OPT_LABEL; n = op_nextReal(n)) {
    int kind = labelKindOf(n);
    if (kind == 0) continue;
    if (!seenEnd) {
      if (kind != 2) break;
      seenEnd = 1;
      found = n;
      continue;
    }
    if (kind == 1) break;
    if (kind == 4) {
      found = n;
      continue;
    }
    found = nullptr;
    seenEnd = 0;
    break;
  }
  if (found == nullptr || !seenEnd) {
    if (out != nullptr) *out = first;
    return 0;
  }
  if (out != nullptr) *out = found;
  return 1;
}

/* ---- Far-jump sharing ---- */

namespace {

/* The label op a jump targets, when known. */
OpNode *jumpLabel(const OpNode *j) {
  const AsmValue *v = &j->op_1.value;
  if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return nullptr;
  return v->v_base->s_label;
}

/* Points a jump at the label (made when missing) before the op. */
void retarget(OpNode *jump, OpNode *at) {
  OpNode *label = at->op_type == OPT_LABEL ? at : op_labelBefore(at);
  OpNode *old = jumpLabel(jump);
  if (old != nullptr) label_removeUser(jump, old);
  expr_setSymbol(&jump->op_1.value, label->op_label, 0);
  label_addUser(jump, label);
}

}  // namespace

void split_shareFarJumps(AsmSymbol *psect) {
  CodeLayout *l = psect->s_psect.p_layout;
  if (l == nullptr || l->cl_jumps == nullptr) return;
  // Each target label's representative jump: first the unconditional jumps
  // that follow a label, then any unconditional one, then any.
  Vector *jumps = vec_copy(l->cl_jumps);
  HashTable *rep = hash_new(vec_size(jumps) + 1, hash_identity, hash_ptrCompare);
  for (int pass = 0; pass < 3; pass++) {
    for (uint32_t i = 0; i < vec_size(jumps); i++) {
      OpNode *j = (OpNode *)vec_elementAt(jumps, i);
      OpNode *label = jumpLabel(j);
      if (label == nullptr || jump_isLocal(j) || hash_haskey(rep, label)) continue;
      int cond = (j->op_flags & OP_CJMP) != 0;
      OpNode *p = prevOp(j);
      if (pass == 0 && (cond || p == nullptr || p->op_type != OPT_LABEL)) continue;
      if (pass == 1 && cond) continue;
      hash_put(rep, label, j);
    }
  }
  for (uint32_t i = 0; i < vec_size(jumps); i++) {
    OpNode *j = (OpNode *)vec_elementAt(jumps, i);
    OpNode *label = jumpLabel(j);
    OpNode *r = label != nullptr && !jump_isLocal(j) ? (OpNode *)hash_lookup(rep, label) : nullptr;
    if (r == nullptr) continue;
    if ((r->op_flags & OP_CJMP) && (r != j || (r->op_flags & OP_PAGEAFTER))) {
      // A conditional jump is no place to share: one LJMP at the end of
      // the psect becomes the target's representative.
      OpNode *ljmp = makeLjmp(label);
      op_insertAfter(psect->s_psect.p_node->pl_tail.op_prev, ljmp);
      retarget(r, ljmp);
      hash_put(rep, label, ljmp);
      r = ljmp;
    }
    if (j != r) retarget(j, r);
  }
  hash_destroy(rep);
  vec_destroy(jumps);
  if (!list_isEmpty(psect->s_psect.p_node)) size_psect(psect);
}
