// optim18reg: what W, the carry and BSR hold during the forward walk, the
// operand equality of all rules, and nxtuse, the bounded forward question
// whether a value is still needed (see optim18.h).
//
// nxtuse walks at most NXT18_WINDOW nodes from its start, following jumps;
// where an instruction may not execute (right after a skip) it cannot
// overwrite anything for sure.  Conditional branches and calls nest to at
// most NXT18_DEPTH levels each.  Wherever nothing can be proved it answers
// used.  Besides the answers of its table, a flag an instruction reads by
// the keyword table (rlcf and rrcf read the carry, daw reads W and the
// carry, btg toggles a bit it reads) counts as a use, and a flag counts as
// overwritten only where the keyword table says the instruction writes it
// (setf and mullw leave Z alone), and a scan that starts on the
// instruction right after a skip starts with that instruction conditional:
// a value still needed is never called dead.
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "keywords.h"
#include "optim18.h"
#include "sfr.h"
#include "sym.h"

/* ---- Tracking ---- */

void reg_forgetAll(void) {
  gOptim18.wLiteral = OpOperand{};
  gOptim18.wMirror = OpOperand{};
  gOptim18.carry = -1;
  gOptim18.bsrKnown = 0;
}

void optim_forgetContents(int both) {
  gOptim18.wMirror = OpOperand{};
  if (both) gOptim18.wLiteral = OpOperand{};
}

void reg_setW(const OpOperand *o, int clearMirrorFirst) {
  if (o->kind == OK_LITERAL) {
    gOptim18.wLiteral = *o;
    gOptim18.wMirror = OpOperand{};
  } else if (o->kind == OK_FILE) {
    if (clearMirrorFirst) gOptim18.wMirror = OpOperand{};
    gOptim18.wMirror = *o;
  } else {
    gOptim18.wMirror = OpOperand{};
  }
}

static int isFsrRegister(const OpOperand *o) {
  if (o->kind != OK_FILE || !expr_isConst(&o->value)) return 0;
  int32_t id = sfr_idAt(o->value.v_offs);
  return id == 19 || id == 20 || id == 27 || id == 28 || id == 35 || id == 36;
}

void reg_written(const OpOperand *o) {
  OpOperand *m = &gOptim18.wMirror;
  // Writing WREG changes W itself.
  if (sfr_isWreg(o) || sfr_isPlusw(o)) {
    optim_forgetContents(1);
    return;
  }
  if (m->kind == OK_NONE) return;
  if (optim_sameOperand(m, o) || sfr_isStatus(o)) {
    *m = OpOperand{};
    return;
  }
  // A write through any FSR may reach the mirrored cell, and a new FSR
  // value moves the cell an indirect mirror names.
  if (sfr_isIndirect(o) || (isFsrRegister(o) && sfr_isIndirect(m))) *m = OpOperand{};
}

int reg_wKnownConst(void) {
  return gOptim18.wLiteral.kind == OK_LITERAL && expr_isConst(&gOptim18.wLiteral.value);
}

uint8_t reg_wConstValue(void) { return (uint8_t)gOptim18.wLiteral.value.v_offs; }

int reg_wIs(unsigned k) { return reg_wKnownConst() && reg_wConstValue() == (uint8_t)k; }

static int isStatusBit(const OpNode *n, int bit) {
  return sfr_isStatus(&n->op_1) && expr_isConst(&n->op_2.value) && n->op_2.value.v_offs == bit;
}

void reg_updateCarry(const OpNode *n) {
  int *c = &gOptim18.carry;
  uint16_t op = n->op_subop;
  if (n->op_type == TK_BITOP && isStatusBit(n, 0)) {
    *c = op == 0x8000 ? 1 : op == 0x9000 ? 0 : -1;
    return;
  }
  if (n->op_1.kind == OK_FILE && sfr_isStatus(&n->op_1) && n->op_type != TK_MOVFF) {
    *c = -1;
    return;
  }
  switch (n->op_type) {
  case TK_INHERENT:
    if (op == 0x0007) *c = -1;  // daw
    return;
  case TK_LITOP:
    if (op == 0x0800) {
      // sublw k computes k - W: no borrow exactly when k >= W.
      if (reg_wKnownConst() && expr_isConst(&n->op_1.value))
        *c = (uint8_t)n->op_1.value.v_offs >= reg_wConstValue() ? 1 : 0;
      else
        *c = -1;
    } else if (op == 0x0F00) {
      if (!(*c == 0 && reg_wIs(0))) *c = -1;
    }
    return;
  case TK_INCDEC:
    if (op == 0x0400 || op == 0x2800) *c = -1;
    return;
  case TK_ROTATE:
    if (op == 0x3400 || op == 0x3000) *c = -1;
    return;
  case TK_SUBWF:
  case TK_FAOP:
    if (n->op_type == TK_SUBWF || op == 0x6C00) *c = -1;
    return;
  case TK_ADDWF:
    if (!(*c == 0 && reg_wIs(0))) *c = -1;
    return;
  default:
    return;
  }
}

/* ---- Equality ---- */

/* X & 0xFF as X, when the other side is X. */
static const AsmValue *unmasked(const AsmValue *v) {
  if (v->v_rtype == AV_AND && v->v_right != nullptr && expr_isConst(v->v_right) && v->v_right->v_offs == 0xFF &&
      v->v_left != nullptr)
    return v->v_left;
  return v;
}

static int isLeaf(const AsmValue *v) { return v->v_left == nullptr && v->v_right == nullptr; }

static int sameValue(const AsmValue *a, const AsmValue *b) {
  // Constants and plain symbol references compare without copies; a pair
  // that folding might still make equal takes the full comparison.
  if (isLeaf(a) && isLeaf(b) && a->v_rtype == b->v_rtype && (a->v_rtype == AV_CONST || a->v_rtype == AV_SYMBOL)) {
    if (a->v_base == b->v_base && a->v_offs == b->v_offs) return 1;
    if (a->v_rtype == AV_CONST) return 0;
  }
  AsmValue x, y;
  copyexpr(&x, a);
  copyexpr(&y, b);
  if (expr_equal(&x, &y)) return 1;
  const AsmValue *ua = unmasked(a), *ub = unmasked(b);
  if (ua == a && ub == b) return 0;
  copyexpr(&x, ua);
  copyexpr(&y, ub);
  return expr_equal(&x, &y);
}

int optim_sameOperand(const OpOperand *a, const OpOperand *b) {
  if (a == b) return 1;
  if (a->kind == OK_NONE && b->kind == OK_NONE) return 1;
  if (a->kind != b->kind) return 0;
  if (a->kind == OK_FILE && a->qual != 0 && b->qual != 0 && a->qual != b->qual) return 0;
  return sameValue(&a->value, &b->value);
}

int optim_sameInsn(const OpNode *a, const OpNode *b) {
  if (a == nullptr || b == nullptr || a->op_type == 0 || b->op_type == 0) return 0;
  switch (a->op_type) {
  case OPT_LABEL: case OPT_TLABEL: case TK_ORG: case TK_DATA: case TK_INCLUDE:
  case TK_IF: case TK_ELSIF: case TK_ELSE: case TK_ENDIF:
    return 0;
  default:
    break;
  }
  return a->op_type == b->op_type && a->op_subop == b->op_subop && a->op_dest == b->op_dest &&
         optim_sameOperand(&a->op_1, &b->op_1) && optim_sameOperand(&a->op_2, &b->op_2);
}

/* ---- nxtuse ---- */

namespace {

enum { GO_ON = -1, NOT_USED = 0, USED = 1 };

int readsW(const OpOperand *o) { return sfr_isWreg(o) || sfr_isPlusw(o); }

/* A file operand that BSR selects (not in the access bank). */
int banked(const OpNode *n) { return n->op_1.kind == OK_FILE && n->op_access != TK_KW_C; }

int bitOf(const OpNode *n) { return expr_isConst(&n->op_2.value) ? (int)n->op_2.value.v_offs : -1; }

int statusBitOf(uint32_t what) { return what == NXT18_C ? 0 : what == NXT18_Z ? 2 : what == NXT18_N ? 4 : -1; }

int isFlag(uint32_t what) { return what == NXT18_C || what == NXT18_Z || what == NXT18_N; }

/* The answer of a file-register instruction for BSR. */
int bsrAnswer(const OpNode *n) { return banked(n) ? USED : GO_ON; }

int kill(int cond) { return cond ? GO_ON : NOT_USED; }

int zReturn(const OpNode *n) { return n->op_trailing != nullptr && strcmp(n->op_trailing, ";funcret") == 0 ? NOT_USED : USED; }

/* The table's answer for one instruction; GO_ON to continue. */
int answer(uint32_t what, const OpNode *n, int cond) {
  uint32_t type = n->op_type;
  uint16_t op = n->op_subop;
  int w = what == TK_KW_W, destW = n->op_dest == TK_KW_W;
  if (isFlag(what) && (ops_flagsRead(n) & what)) return USED;
  switch (type) {
  case TK_ADDWF: case TK_SUBWF: {
    if (w) return USED;
    int plain = op == 0x2400 || op == 0x5C00;
    if (what == NXT18_C) return plain ? (cond ? USED : NOT_USED) : USED;
    if (isFlag(what)) return kill(cond);
    return bsrAnswer(n);
  }
  case TK_LOGICWF:
    if (w) return USED;
    if (what == NXT18_Z || what == NXT18_N) return kill(cond);
    if (what == NXT18_BSR) return bsrAnswer(n);
    return GO_ON;
  case TK_MOVF: case TK_SWAPF: case TK_ROTATE: case TK_DECSKIP:
    if (w) return readsW(&n->op_1) ? USED : destW ? kill(cond) : GO_ON;
    if (what == NXT18_BSR) return bsrAnswer(n);
    return GO_ON;
  case TK_BITOP: {
    if (w) return readsW(&n->op_1) ? USED : GO_ON;
    if (what == NXT18_BSR) return bsrAnswer(n);
    if (sfr_isStatus(&n->op_1) && bitOf(n) == statusBitOf(what)) return op == 0x7000 ? USED : kill(cond);
    return GO_ON;
  }
  case TK_BITSKIP:
    if (w) return readsW(&n->op_1) ? USED : GO_ON;
    if (what == NXT18_BSR) return bsrAnswer(n);
    return sfr_isStatus(&n->op_1) && bitOf(n) == statusBitOf(what) ? USED : GO_ON;
  case TK_CMPSKIP: case TK_MULWF: case TK_MOVWF:
    if (w) return USED;
    if (what == NXT18_BSR) return bsrAnswer(n);
    return GO_ON;
  case TK_INCDEC:
    if (w) return readsW(&n->op_1) ? USED : destW ? kill(cond) : GO_ON;
    if (what == NXT18_BSR) return bsrAnswer(n);
    if (what == NXT18_C) return op == 0x1C00 ? GO_ON : kill(cond);
    return kill(cond);
  case TK_MOVFF: case TK_MOVFFL:
    if (!w) return GO_ON;
    if (readsW(&n->op_1) || sfr_isPlusw(&n->op_2)) return USED;
    return sfr_isWreg(&n->op_2) ? kill(cond) : GO_ON;
  case TK_FAOP:
    // negf WREG negates W in place: it reads W before it writes it.
    if (w && sfr_isWreg(&n->op_1)) return op == 0x6C00 ? USED : kill(cond);
    if (w) return sfr_isPlusw(&n->op_1) ? USED : GO_ON;
    if (what == NXT18_BSR) return bsrAnswer(n);
    return (ops_flagsWritten(n) & what) && what == NXT18_Z ? kill(cond) : GO_ON;
  case TK_LITOP:
    if (w) return USED;
    if (what == NXT18_BSR) return GO_ON;
    if (what == NXT18_C) return op == 0x0F00 || op == 0x0800 ? kill(cond) : GO_ON;
    return (ops_flagsWritten(n) & what) ? kill(cond) : GO_ON;
  case TK_MOVLW:
    if (w) return kill(cond);
    if (what == NXT18_Z && !cond) {
      const OpNode *x = n->op_next;
      if (x != nullptr && (x->op_type == TK_RETURN || x->op_type == TK_RETLW)) return USED;
    }
    return GO_ON;
  case TK_MOVLB: case TK_BANKSEL:
    return what == NXT18_BSR ? kill(cond) : GO_ON;
  case TK_INHERENT:
    // sleep and daw read W; the other implicit instructions leave it.
    if (w && (op == 0x0003 || op == 0x0007)) return USED;
    return GO_ON;
  case TK_CALLW:
    return w ? USED : NOT_USED;
  case TK_RETURN:
    if (what == NXT18_N) return NOT_USED;
    if (what == NXT18_Z) return zReturn(n);
    return USED;
  case TK_RETLW:
    if (w) return kill(cond);
    if (what == NXT18_N) return NOT_USED;
    if (what == NXT18_Z) return zReturn(n);
    return USED;
  default:
    return GO_ON;
  }
}

/* Nodes the scan steps over without looking; clears: also ends cond. */
int steppedOver(const OpNode *n, int *clears) {
  *clears = 0;
  switch (n->op_type) {
  case OPT_LABEL: case OPT_TLABEL: case TK_IF: case TK_ELSE: case TK_ELSIF: case TK_ENDIF: case TK_ENDM:
  case TK_EQU: case TK_SET: case TK_TRAP: case TK_DEBUGOP: case TK_SETCNT: case TK_TBL: case TK_PAGESEL:
  case TK_LFSR: case TK_FSROP:
    return 1;
  case TK_DATA: case TK_DS: case TK_PUSHPOP:
    *clears = 1;
    return 1;
  default:
    return 0;
  }
}

/* The instruction classes of the table (and the transfers handled apart). */
int isListed(uint32_t type) {
  switch (type) {
  case TK_ADDWF: case TK_SUBWF: case TK_LOGICWF: case TK_MOVF: case TK_SWAPF: case TK_ROTATE: case TK_BITOP:
  case TK_BITSKIP: case TK_DECSKIP: case TK_CMPSKIP: case TK_INCDEC: case TK_MULWF: case TK_MOVFF:
  case TK_MOVFFL: case TK_MOVWF: case TK_FAOP: case TK_LITOP: case TK_MOVLW: case TK_MOVLB: case TK_BANKSEL:
  case TK_INHERENT: case TK_CALLW: case TK_RETURN: case TK_RETLW: case TK_BCOND: case TK_BRA: case TK_GOTO:
  case TK_CALL: case TK_RCALL:
    return 1;
  default:
    return 0;
  }
}

/* Instruction tokens the table does not list draw 982; directives that
** stay in the list (org, align ...) are stepped over quietly. */
int isInstructionToken(uint32_t type) {
  switch (type) {
  case TK_TRET: case TK_ULNK: case TK_MOVSF: case TK_MOVSFL: case TK_MOVSS: case TK_PUSHL:
    return 1;
  default:
    return 0;
  }
}

int nameIsStart(const OpNode *n) {
  const AsmValue *v = &n->op_1.value;
  return v->v_rtype == AV_SYMBOL && v->v_base != nullptr && strcmp(v->v_base->s_name, "start") == 0;
}

}  // namespace

int nxtuse(uint32_t what, OpNode *from, const OpNode *stop1, const OpNode *stop2) {
  // A start right after a skip may itself be skipped.
  const OpNode *before = from != nullptr && from->op_type != 0 ? optim18_prevInsn(from) : nullptr;
  int cond = before != nullptr && optim18_isSkip(before);
  OpNode *n = from;
  const OpNode *second = stop2;
  for (uint32_t seen = 0;; seen++) {
    if (n == nullptr || n->op_type == 0) return USED;
    if (seen > 0 && (n == stop1 || n == second)) return NOT_USED;
    if (seen >= NXT18_WINDOW) return USED;
    OpNode *next = n->op_next;
    if (n->op_flags & OP_SKIPPED) {
      n = next;
      continue;
    }
    if (optim18_isCondBarrier(n)) return USED;
    int clears;
    if (steppedOver(n, &clears)) {
      if (clears) cond = 0;
      n = next;
      continue;
    }
    if (!isListed(n->op_type)) {
      if (isInstructionToken(n->op_type)) {
        const KeywordEntry *row = ops_find(n);
        alert_msg(982, row != nullptr ? row->kw_name : "?");
      }
      n = next;
      continue;
    }
    switch (n->op_type) {
    case TK_BCOND: {
      uint32_t reads = ops_flagsRead(n);
      if (isFlag(what) && (reads & what)) return USED;
      if (gOptim18.branchDepth > NXT18_DEPTH) return USED;
      gOptim18.branchDepth++;
      int r = nxtuse(what, next, stop1, second);
      OpNode *t = r ? nullptr : optim18_target(n);
      if (!r) r = t == nullptr ? USED : nxtuse(what, t, stop1, second);
      gOptim18.branchDepth--;
      return r;
    }
    case TK_BRA: case TK_GOTO: {
      if (n->op_1.value.v_rtype != AV_SYMBOL) return what == TK_KW_W || what == NXT18_BSR ? USED : NOT_USED;
      OpNode *t = optim18_target(n);
      if (cond) {
        cond = 0;
        if (gOptim18.branchDepth > NXT18_DEPTH) {
          n = next;
          continue;
        }
        gOptim18.branchDepth++;
        int r = nxtuse(what, next, stop1, second);
        gOptim18.branchDepth--;
        if (r || t == nullptr) return USED;
        second = n;
        n = t;
        continue;
      }
      if (nameIsStart(n)) return NOT_USED;
      if (t == nullptr) return USED;
      n = t;
      continue;
    }
    case TK_CALL: case TK_RCALL: {
      if (what == NXT18_BSR) return USED;
      OpNode *t = optim18_target(n);
      if (t == nullptr || !optim18_samePage(t->op_psect, n->op_psect) || gOptim18.callDepth > NXT18_DEPTH)
        return USED;
      gOptim18.callDepth++;
      int r = nxtuse(what, t, stop1, second);
      gOptim18.callDepth--;
      if (r) return USED;
      if (!cond) return NOT_USED;
      cond = 0;
      n = next;
      continue;
    }
    default: {
      int a = answer(what, n, cond);
      if (a != GO_ON) return a;
      cond = optim18_isSkip(n);
      n = next;
      continue;
    }
    }
  }
}

int optim18_deadAfter(uint32_t what, OpNode *n) { return !nxtuse(what, n->op_next, n, nullptr); }
